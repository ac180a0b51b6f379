/*
 * Answers the panes' host calls by passing them on to the window, to another pane or to the
 * package commands, so that panes reach each other without holding pointers of their own. Most
 * calls are plain forwards that look the target pane up at the time of the call. Two hold
 * decisions: which list the preview steps through, and whether the metadata pane is linked into
 * the view splitter.
 */
#include "mainwindow/PaneLinks.h"

#include "controls/Splitter.h"
#include "mainwindow/BasketPane.h"
#include "mainwindow/FolderPane.h"
#include "mainwindow/PackageCommands.h"
#include "mainwindow/frmMain.h"

#include <QLabel>
#include <QStatusBar>
#include <QTreeWidget>

void PaneLinks::setPanelText(const QString& key, const QString& text) { w_.setPanelText(key, text); }
QLabel* PaneLinks::panel(const QString& key) const { return w_.panel(key); }

QLabel* PaneLinks::panelIcon(const QString& key) const
{
    // The icon label is found by object name, "sbIcon_" followed by the key; a key without such a
    // label gives null, so callers must check.
    return w_.sbMain()->findChild<QLabel*>(QStringLiteral("sbIcon_") + key);
}

void PaneLinks::subShowUnreadableFiles(const QString& folderPath, const QString& description)
{
    w_.subShowUnreadableFiles(folderPath, description);
}

void PaneLinks::subResize() { w_.subResize(); }
void PaneLinks::subUpdateForm() { w_.subUpdateForm(); }
bool PaneLinks::inEditMode() const { return w_.inEditMode(); }
void PaneLinks::CmdPreviewEdit_Click() { w_.CmdPreviewEdit_Click(); }
QWidget* PaneLinks::folderWindow() { return &w_; }
QLabel* PaneLinks::pictureBox(const QString& name) const { return w_.pictureBox(name); }
void PaneLinks::setActiveListName(const QString& name) { w_.setActiveListName(name); }
EditPane* PaneLinks::editPane() const { return w_.editPane(); }
BasketPane* PaneLinks::basketPane() const { return w_.basketPane(); }
QWidget* PaneLinks::basketWindow() { return &w_; }
FolderPane* PaneLinks::folderPane() const { return w_.folderPane(); }
PreviewPane* PaneLinks::previewPane() const { return w_.previewPane(); }
const QString& PaneLinks::activeListName() const { return w_.activeListName(); }
// May be called at any time: the command itself returns at once when the basket is empty or its
// output is running.
void PaneLinks::saveBasketAsScreensaver() { subSaveAsScreensaver(&w_); }
void PaneLinks::subSetBasketJobRunning(bool running) { w_.subSetBasketJobRunning(running); }
void PaneLinks::subBasketAddEnded() { w_.subBasketAddEnded(); }

void PaneLinks::previewFolderRow(QTreeWidgetItem* item) { w_.previewPane()->subShowItem(item); }
QString PaneLinks::previewedFilePath() const { return w_.previewPane()->PreviewedFilePath; }
void PaneLinks::forgetPreview() { w_.previewPane()->subForgetPreview(); }
bool PaneLinks::previewSuppressed() const { return w_.previewPane()->bSuppressPreview; }
void PaneLinks::setPreviewSuppressed(bool suppressed) { w_.previewPane()->bSuppressPreview = suppressed; }

QTreeView* PaneLinks::previewStepList() const
{
    // Only the exact name "lvPages" selects the basket's list; any other active name, an empty one
    // included, falls back to the folder list.
    if (w_.activeListName() == QLatin1String("lvPages"))
        return w_.basketPane()->lvPages;
    return w_.folderPane()->lvFolder;
}

void PaneLinks::previewSaveAsGreeting() { subSaveAsGreeting(&w_); }
void PaneLinks::previewMetadataCleared() { w_.metadataPane()->subClearLists(); }

void PaneLinks::previewMetadataToShow(ImageCore* box, const QString& path)
{
    w_.metadataPane()->subShowFileMetadata(box, path);
}

// Box and file name come from the same preview pane, but separately: the file name alone does not
// prove that the box holds that file's image.
ImageBox* PaneLinks::metadataBox() const { return w_.previewPane()->ibMain; }
QString PaneLinks::metadataFile() const { return w_.previewPane()->PreviewedFilePath; }

void PaneLinks::showMetadataBeside(bool show)
{
    Splitter* const view = w_.splitters().splView;
    QWidget* const pane = w_.metadataPane()->PicMetadata;
    if (show) {
        // Links only when both sides are free, so a repeated show leaves the existing arrangement
        // alone.
        if (!view->LeftOrTopControl() && !view->RightOrBottomControl()) {
            view->setLeftOrTopControl(w_.previewPane()->picView);
            view->setRightOrBottomControl(pane);
        }
    } else if (view->LeftOrTopControl() && view->RightOrBottomControl()) {
        // Both sides are released together, which lets the next show find the splitter empty and
        // link again. Only the metadata pane is hidden; the preview stays visible.
        view->setLeftOrTopControl(nullptr);
        view->setRightOrBottomControl(nullptr);
        pane->hide();
    }
    // Tested after the change above: following a hide that unlinked the pane the right side is
    // null, so the pane is not shown again.
    if (view->RightOrBottomControl())
        pane->show();
    // Runs even when the links did not change, so every call ends with a fresh layout.
    w_.subResize();
}
