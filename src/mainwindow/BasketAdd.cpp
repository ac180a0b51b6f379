// Adding files to the basket from the window: the folder list's selection
// (Add, a drop) and the one job every adder runs (fncMakeBasketRows on a
// worker, the rows appended here as each file is done).
#include "basket/BasketItem.h"
#include "basket/BasketList.h"
#include "basket/FolderSources.h"
#include "basket/JobRunner.h"
#include "foundation/ErrorHandling.h"
#include "mainwindow/BasketPane.h"
#include "mainwindow/BasketView.h"
#include "mainwindow/FolderPane.h"
#include "metadata/MetadataServices.h"
#include "platform/FolderTreeview.h"
#include "platform/UiService.h"

#include <QItemSelectionModel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTreeWidget>

// Files picked in the folder list reach the basket here, by the Add button or by a drop. Both take
// a fixed pick of the selected rows and hand its sources to subTakeIntoBasket, which has the page
// rows made in a job and appends them as each source is done. The job's hooks go over to the
// window thread before they touch the basket, the progress bar or the status bar.
// bBasketAddRunning is the shared mark: both ways in refuse to start while it is set, and
// subTakeIntoBasket sets it and puts it back.
int BasketPane::basketRowCount() const { return basket->size(); }

// Counts rows, not files: one source that gives 5 page rows adds 5 to the number shown.
void BasketPane::subShowBasketCount()
{
    host_->setPanelText(QStringLiteral("queue"),
                        QString::number(basketRowCount()) + QStringLiteral(" file(s) in basket"));
}

// The thumbnail is stored first, so the size handed to append is the new picture's position
// counted from 1: with 4 pictures held, the next row gets 5. Reversing the two steps would give
// the row its neighbour's number.
QModelIndex BasketPane::addBasketRow(const QImage& thumbnail, const BasketItem& item)
{
    ilPages.append(thumbnail);
    lvPages->setIconSize(QSize(BasketThumbWidth, BasketThumbHeight));
    return basket->append(item, thumbnail, int(ilPages.size()));
}

// For callers that hold the texts singly. The item's last field stays empty, and the new row's
// index is dropped.
void BasketPane::addBasketRow(const QImage& thumbnail, const QString& fileName, const QString& pageFile,
                              const QString& resolution, const QString& sizeText, const QString& typeText,
                              const QString& sourcePath)
{
    addBasketRow(thumbnail, BasketItem{fileName, pageFile, resolution, sizeText, typeText, sourcePath, QString()});
}

namespace {

// For "file", "a.tif", 2 and 5 the text ends in "multipage file - 'a.tif' Pages 2 of 5".
QString extractingText(const QString& what, const QString& name, int page, int pages)
{
    return QStringLiteral("Please wait... extracting multipage ") + what + QStringLiteral(" - '") + name +
           QStringLiteral("' Pages ") + QString::number(page) + QStringLiteral(" of ") + QString::number(pages);
}

} // namespace

// Uses the same panel as the basket count, so the next row that arrives replaces this text.
void BasketPane::subSayBasketAddRunning()
{
    host_->setPanelText(QStringLiteral("queue"),
                        QStringLiteral("Files are still being added to the basket: try again when they are in."));
}

// Returns when the job is over, which is why the hooks may hold the locals and the caller's view
// by reference. A failed thumbnail is only reported, but a failed source is thrown to the caller.
// With no sources it returns before the mark is touched, and the host is not told of an ended add.
void BasketPane::subTakeIntoBasket(const std::vector<BasketSource>& sources, BasketWay way, const BasketAddView& view)
{
    if (sources.empty())
        return;
    // Put back as it was: a capture during a long add leaves that add marked.
    const auto restore = qScopeGuard([this, was = bBasketAddRunning] {
        // The mark goes back before the host hears of the end, so a close that waited for the add
        // finds the mark as it was before this call. In a nested call that value is still true.
        bBasketAddRunning = was;
        host_->subBasketAddEnded();
    });
    bBasketAddRunning = true;
    BasketIntakeHooks hooks;
    // An optional hook is set only when the view has the matching callback; calling an empty one
    // would throw.
    if (view.sourceStarting)
        hooks.sourceStarting = [&](int source) { subOnWindowThread([&] { view.sourceStarting(source); }); };
    if (view.pageStarting)
        hooks.pageStarting = [&](int source, int page, int pages) {
            subOnWindowThread([&] { view.pageStarting(source, page, pages); });
        };
    hooks.sourceDone = [&](int source, BasketSourceRows& done) {
        subOnWindowThread([&] {
            // A persistent index, because the message box below lets events run and the row may be
            // removed by then. It stays invalid when the source gave no rows.
            QPersistentModelIndex last;
            for (const BasketPageRow& row : done.rows)
                last = addBasketRow(row.thumbnail, row.item);
            // The rows are in already, so a page whose thumbnail failed keeps its row.
            for (const std::exception_ptr& error : done.thumbnailErrors)
                reportException(error, QStringLiteral("modBitmapBasicFree_LoadPic"));
            const QString skipped = fncSkippedPagesMessage(sources[size_t(source)].name, done);
            if (!skipped.isEmpty())
                MsgBox(skipped, vbExclamation, AppTitle, host_->basketWindow());
            // Comes last, once the rows are in and the messages are closed, so the view can set
            // its bar and texts for the next source.
            if (view.sourceAdded)
                view.sourceAdded(source, done, last);
        });
    };
    const QSize thumbSize(BasketThumbWidth, BasketThumbHeight);
    std::vector<BasketSourceRows> made;
    subRunJob([&] { made = fncMakeBasketRows(sources, way, thumbSize, hooks); });
    // Source errors wait until the job has ended, so the rows of finished sources are in the
    // basket by then. The first error in source order is thrown and ends the loop.
    for (const BasketSourceRows& done : made)
        if (done.error)
            std::rethrow_exception(done.error);
}

// Unlike the drop, this traps its own errors, and its bar runs over the whole folder list rather
// than the selected rows.
void BasketPane::cmdAddToQueue_Click()
{
    trapErrors(QStringLiteral("FrmMain.cmdAddToQueue_Click"), [&] {
        TrappingString = QStringLiteral("Adding selected files to basket!");
        cmdAddToQueue->repaint();
        // One add at a time: the one running already tests its files against the basket.
        if (bBasketAddRunning) {
            subSayBasketAddRunning();
            return;
        }
        const int rows = host_->folderPane()->lvFolder->topLevelItemCount();
        if (rows > 0) {
            pbQueue->setValue(0);
            pbQueue->setMaximum(rows);
            pbQueue->show();
            // The pick is kept for the whole add. The callbacks index its sources, rows and
            // progress with the same source number.
            const FolderPick pick =
                pickFolderRows(host_->folderPane()->lvFolder, basket, !host_->folderPane()->ilFolder.isEmpty(), true);
            BasketAddView view;
            view.sourceStarting = [&](int source) {
                host_->setPanelText(QStringLiteral("folder"), QStringLiteral("Adding file to basket - '") +
                                                                  pick.sources[size_t(source)].name +
                                                                  QLatin1Char('\''));
            };
            view.pageStarting = [&](int source, int page, int pages) {
                pbQueue->setMaximum(pages);
                // Shows the pages finished, not the one being worked on: at page 3 of 8 the bar
                // stands at 2 of 8.
                pbQueue->setValue(page - 1);
                host_->setPanelText(
                    QStringLiteral("folder"),
                    extractingText(QStringLiteral("file"), pick.sources[size_t(source)].name, page, pages));
            };
            view.sourceAdded = [&](int source, const BasketSourceRows& done, const QModelIndex&) {
                fillFolderResolution(host_->folderPane()->lvFolder, pick.rows[size_t(source)], done);
                // The page callback may have changed the bar's range to a page count, so the range
                // in rows is put back before the value is set.
                pbQueue->setMaximum(rows);
                pbQueue->setValue(pick.progress[size_t(source)]);
            };
            subTakeIntoBasket(pick.sources, BasketWay::Add, view);
            host_->setPanelText(QStringLiteral("folder"), host_->folderPane()->ftvBrowse->SelectedFolder());
            pbQueue->hide();
            subShowBasketCount();
        }
        // Reached with an empty folder list too, but not after a refused add, whose return leaves
        // the whole lambda.
        lvPages->clearSelection();
    });
}

// Lets errors out to the drop handler, which hides the bar, clears the folder text and reports
// them.
void BasketPane::subAddSelectedToBasket()
{
    pbQueue->setValue(0);
    if (bBasketAddRunning)
        subSayBasketAddRunning();
    if (!host_->folderPane()->lvFolder->currentItem() || bBasketAddRunning)
        return;
    // The rows selected now; the list may change while pages are extracted.
    const FolderPick pick =
        pickFolderRows(host_->folderPane()->lvFolder, basket, !host_->folderPane()->ilFolder.isEmpty(), false);
    // The bar's range for a drop: with 3 rows selected it runs to 3, however long the list is.
    const int chosen = int(host_->folderPane()->lvFolder->selectedItems().size());
    pbQueue->setValue(0);
    pbQueue->setMaximum(chosen);
    pbQueue->show();
    BasketAddView view;
    view.pageStarting = [&](int source, int page, int pages) {
        pbQueue->setMaximum(pages);
        pbQueue->setValue(page - 1);
        host_->setPanelText(QStringLiteral("folder"),
                            extractingText(QStringLiteral("document"), pick.sources[size_t(source)].name, page, pages));
    };
    view.sourceAdded = [&](int source, const BasketSourceRows& done, const QModelIndex& last) {
        fillFolderResolution(host_->folderPane()->lvFolder, pick.rows[size_t(source)], done);
        // The layout is redone only for a source of more than one page.
        if (pick.sources[size_t(source)].pages > 1)
            host_->subResize();
        // Commands may run meanwhile: select the row only while it still exists.
        if (last.isValid())
            lvPages->selectionModel()->select(last, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        pbQueue->setMaximum(chosen);
        pbQueue->setValue(pick.progress[size_t(source)]);
    };
    subTakeIntoBasket(pick.sources, BasketWay::Drop, view);
    host_->setPanelText(QStringLiteral("folder"), QString());
    pbQueue->hide();
}
