// The window's side of the preview: the status bar, the metadata pane and
// the list Previous and Next walk, as the preview pane asks for them.
#include "mainwindow/BasketPane.h"
#include "mainwindow/FolderPane.h"
#include "mainwindow/MetadataPane.h"
#include "mainwindow/PackageCommands.h"
#include "mainwindow/frmMain.h"

#include <QLabel>
#include <QStatusBar>
#include <QTreeWidget>

QLabel* frmMain::panelIcon(const QString& key) const
{
    return sbMain_->findChild<QLabel*>(QStringLiteral("sbIcon_") + key);
}

void frmMain::previewMetadataCleared() { metadataPane_->subClearLists(); }

void frmMain::previewMetadataToShow(ImageCore* box, const QString& path)
{
    metadataPane_->subShowFileMetadata(box, path);
}

QTreeView* frmMain::previewStepList() const
{
    return activeListName_ == QLatin1String("lvPages") ? basketPane_->lvPages : folderPane_->lvFolder;
}

void frmMain::previewSaveAsGreeting() { subSaveAsGreeting(this); }
