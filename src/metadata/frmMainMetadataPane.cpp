// The metadata pane's page switch between the EXIF and the IPTC list.
#include "mainwindow/frmMain.h"
#include "metadata/MetadataServices.h"

#include <QTabBar>
#include <QTreeWidget>

void frmMain::tbsMetadata_Click()
{
    const bool exif = tbsMetadata->currentIndex() == 0;
    lvExif->setVisible(exif);
    picEXIFBar->setVisible(exif);
    lvIPTC->setVisible(!exif);
    picIPTCBar->setVisible(!exif);
    MetadataTab = exif ? 0 : 1;
}
