// The window's side of the preview: the status bar, the metadata pane and
// the list Previous and Next walk, as the preview pane asks for them.
#include "controls/Splitter.h"
#include "engine/FileKinds.h"
#include "engine/ImageCore.h"
#include "foundation/ErrorHandling.h"
#include "foundation/FileSystem.h"
#include "mainwindow/BasketPane.h"
#include "mainwindow/PackageCommands.h"
#include "mainwindow/frmMain.h"
#include "metadata/MetadataLists.h"

#include <QLabel>
#include <QStatusBar>
#include <QTabBar>
#include <QTreeWidget>

QLabel* frmMain::panelIcon(const QString& key) const
{
    return sbMain->findChild<QLabel*>(QStringLiteral("sbIcon_") + key);
}

void frmMain::previewMetadataCleared()
{
    trapErrors(QStringLiteral("FrmMain.subShowItem"), [&] {
        lvExif->clear();
        lvIPTC->clear();
    });
}

void frmMain::previewMetadataToShow(ImageCore* box, const QString& shownPath)
{
    trapErrors(QStringLiteral("FrmMain.subShowItem"), [&] {
        const QString ext = fncGetExtension(shownPath).toLower();
        const QString shown = shownPath;
        if (fncIsTiffExtension(ext) || fncIsJpegExtension(ext)) {
            subShowMetadataPane(true, true);
            ReadFileEXIFInfo(box, lvExif, shown);
            ReadFileIPTCInfo(box, lvIPTC, shown);
            tbsMetadata->setCurrentIndex(0);
            tbsMetadata->setEnabled(true);
        } else if (ext == QLatin1String("psd")) {
            subShowMetadataPane(false, true);
            ReadFileIPTCInfo(box, lvIPTC, shown);
            tbsMetadata->setCurrentIndex(1);
            tbsMetadata->setEnabled(false);
        } else {
            subShowMetadataPane(false, false);
            tbsMetadata->setEnabled(true);
        }
    });
    trapErrors(QStringLiteral("FrmMain.subShowItem"), [&] {
        QString text = QStringLiteral("Metadata - ");
        bool any = false;
        if (lvExif->topLevelItemCount() > 0) {
            text += QStringLiteral("EXIF");
            any = true;
        }
        if (box->HasIptc()) {
            text += QStringLiteral(" IPTC");
            any = true;
        }
        setPanelText(QStringLiteral("metadata"), any ? text : QStringLiteral("No metadata"));
    });
}

QTreeView* frmMain::previewStepList() const
{
    return ActiveListName == QLatin1String("lvPages") ? basketPane_->lvPages : lvFolder;
}

void frmMain::previewSaveAsGreeting() { subSaveAsGreeting(this); }

void frmMain::subShowMetadataPane(bool exifCapable, bool iptcCapable)
{
    if (exifCapable || iptcCapable) {
        if (!splView->LeftOrTopControl() && !splView->RightOrBottomControl()) {
            splView->setLeftOrTopControl(previewPane_->picView);
            splView->setRightOrBottomControl(PicMetadata);
        }
    } else if (splView->LeftOrTopControl() && splView->RightOrBottomControl()) {
        splView->setLeftOrTopControl(nullptr);
        splView->setRightOrBottomControl(nullptr);
        PicMetadata->hide();
    }
    if (splView->RightOrBottomControl())
        PicMetadata->show();
    subResize();
}
