// Opening the program on files and folders: its command line at start, and
// the arguments of a second start handed over to this window.
#include "controls/ListViewHelpers.h"
#include "mainwindow/FolderPane.h"
#include "mainwindow/StartArguments.h"
#include "mainwindow/frmMain.h"
#include "metadata/MetadataServices.h"
#include "platform/FolderTreeview.h"
#include "platform/UiService.h"

#include <QFileInfo>
#include <QListView>
#include <QSignalBlocker>
#include <QTreeWidget>

namespace {

// The folder list's row of a file; nullptr when the list does not show it.
QTreeWidgetItem* fncFolderRowOf(QTreeWidget* list, const QString& file)
{
    const QString name = QFileInfo(file).fileName();
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = list->topLevelItem(i);
        const QString path = row->data(0, TagRole).toString();
        if (path == file || QFileInfo(path).fileName() == name)
            return row;
    }
    return nullptr;
}

} // namespace

bool frmMain::subOpenPaths(const QStringList& paths)
{
    QStringList problems;
    const bool listed = subOpenPathsQuietly(paths, problems);
    subTellOpenProblems(problems);
    return listed;
}

bool frmMain::subOpenPathsQuietly(const QStringList& paths, QStringList& problems)
{
    const StartRequest request = fncStartRequest(paths);
    problems += request.problems;
    return !request.folder.isEmpty() && subShowFolderWith(request.folder, request.files, problems);
}

void frmMain::subTellOpenProblems(const QStringList& problems)
{
    if (!problems.isEmpty() && !ended_)
        MsgBox(problems.join(QStringLiteral("\n\n")), vbInformation, AppTitle, this);
}

bool frmMain::subShowFolderWith(const QString& folder, const QStringList& files, QStringList& problems)
{
    bool rowsThere = folderPane_->CurrentFolder == folder && !folderPane_->listingRunning();
    for (const QString& f : files)
        rowsThere = rowsThere && fncFolderRowOf(folderPane_->lvFolder, f);
    if (!rowsThere) {
        const quint64 before = folderPane_->listingGeneration();
        {
            // The tree shows the folder; it is listed below, once, whatever the tree had chosen.
            const QSignalBlocker quiet(folderPane_->ftvBrowse);
            folderPane_->ftvBrowse->setSelectedFolder(folder);
        }
        folderPane_->ftvBrowse_FolderSelected(folder);
        // Refused (and reported), or a newer choice took the list over meanwhile.
        if (folderPane_->CurrentFolder != folder || folderPane_->listingGeneration() != before + 1)
            return folderPane_->CurrentFolder == folder;
    }
    folderPane_->lvFolder->clearSelection();
    QTreeWidgetItem* first = nullptr;
    for (const QString& f : files) {
        QTreeWidgetItem* row = fncFolderRowOf(folderPane_->lvFolder, f);
        if (!row) {
            problems << QStringLiteral("Not an image file the folder list shows: ") + f;
            continue;
        }
        row->setSelected(true);
        if (!first)
            first = row;
    }
    if (first) {
        folderPane_->lvFolder->setCurrentItem(first, 0, QItemSelectionModel::NoUpdate);
        folderPane_->lvFolder->scrollToItem(first);
        folderPane_->lvFolderThumbs->scrollTo(
            folderPane_->lvFolderThumbs->model()->index(folderPane_->lvFolder->indexOfTopLevelItem(first), 0));
        previewPane_->bSuppressPreview = false;
        previewPane_->subShowItem(first);
        subResize();
    }
    return true;
}
