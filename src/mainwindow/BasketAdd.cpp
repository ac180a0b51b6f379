// Adding files to the basket from the window: the folder list's selection
// (Add, a drop) and the one job every adder runs (fncMakeBasketRows on a
// worker, the rows appended here as each file is done).
#include "basket/BasketIntake.h"
#include "basket/BasketItem.h"
#include "basket/BasketList.h"
#include "basket/JobRunner.h"
#include "controls/ListViewHelpers.h"
#include "foundation/ErrorHandling.h"
#include "mainwindow/BasketPane.h"
#include "mainwindow/BasketView.h"
#include "mainwindow/FolderPane.h"
#include "mainwindow/frmMain.h"
#include "metadata/MetadataServices.h"
#include "platform/FolderTreeview.h"
#include "platform/UiService.h"

#include <QItemSelectionModel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QTreeWidget>

namespace {
QString rowTag(const QTreeWidgetItem* row) { return row->data(0, TagRole).toString(); }

bool inBasket(const BasketList* basket, const QString& sourcePath)
{
    for (const BasketItem& row : basket->rows())
        if (row.SourcePath == sourcePath)
            return true;
    return false;
}
} // namespace

int BasketPane::basketRowCount() const { return basket->size(); }

void BasketPane::subShowBasketCount()
{
    form_->setPanelText(QStringLiteral("queue"),
                        QString::number(basketRowCount()) + QStringLiteral(" file(s) in basket"));
}

QModelIndex BasketPane::addBasketRow(const QImage& thumbnail, const BasketItem& item)
{
    ilPages.append(thumbnail);
    lvPages->setIconSize(QSize(BasketThumbWidth, BasketThumbHeight));
    return basket->append(item, thumbnail, int(ilPages.size()));
}

void BasketPane::addBasketRow(const QImage& thumbnail, const QString& fileName, const QString& pageFile,
                              const QString& resolution, const QString& sizeText, const QString& typeText,
                              const QString& sourcePath)
{
    addBasketRow(thumbnail, BasketItem{fileName, pageFile, resolution, sizeText, typeText, sourcePath, QString()});
}

namespace {

// The folder rows an adder takes, read once as it starts: the job works on
// these values while the list may be listed anew.
struct FolderPick {
    std::vector<BasketSource> sources;
    std::vector<QPersistentModelIndex> rows; // to fill a blank resolution, while the row lives
    std::vector<int> progress;               // the progress value after each source
};

// A folder row as a source: its page count as the listing found it, its
// texts, and its folder thumbnail when the list shows thumbnails.
BasketSource folderSource(const QTreeWidgetItem* row, bool folderThumbs)
{
    BasketSource source;
    source.path = rowTag(row);
    source.name = row->text(0);
    source.pages = row->data(0, FolderPagesRole).toInt();
    source.resolution = row->text(1);
    source.factsFromFile = false;
    source.sizeText = row->text(2);
    source.typeText = row->text(4);
    if (folderThumbs)
        source.picture = row->data(0, FolderThumbnailRole).value<QImage>();
    return source;
}

// The selected rows of list whose files are not in the basket yet. progress
// after each is its row number (byRow) or its place among the selected rows.
FolderPick pickFolderRows(QTreeWidget* list, const BasketList* basket, bool folderThumbs, bool byRow)
{
    FolderPick pick;
    int selected = 0;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = list->topLevelItem(i);
        if (!row->isSelected())
            continue;
        ++selected;
        if (inBasket(basket, rowTag(row)))
            continue;
        pick.sources.push_back(folderSource(row, folderThumbs));
        pick.rows.emplace_back(list->indexFromItem(row));
        pick.progress.push_back(byRow ? i + 1 : selected);
    }
    return pick;
}

// A folder row whose resolution was blank shows the size its thumbnail was made at.
void fillFolderResolution(QTreeWidget* list, const QPersistentModelIndex& row, const BasketSourceRows& done)
{
    if (done.measuredResolution.isEmpty() || !row.isValid())
        return;
    if (QTreeWidgetItem* item = list->topLevelItem(row.row()); item && item->text(1).trimmed().isEmpty())
        item->setText(1, done.measuredResolution);
}

QString extractingText(const QString& what, const QString& name, int page, int pages)
{
    return QStringLiteral("Please wait... extracting multipage ") + what + QStringLiteral(" - '") + name +
           QStringLiteral("' Pages ") + QString::number(page) + QStringLiteral(" of ") + QString::number(pages);
}

} // namespace

void BasketPane::subSayBasketAddRunning()
{
    form_->setPanelText(QStringLiteral("queue"),
                        QStringLiteral("Files are still being added to the basket: try again when they are in."));
}

void BasketPane::subTakeIntoBasket(const std::vector<BasketSource>& sources, BasketWay way, const BasketAddView& view)
{
    if (sources.empty())
        return;
    // Put back as it was: a capture during a long add leaves that add marked.
    const auto restore = qScopeGuard([this, was = bBasketAddRunning] {
        bBasketAddRunning = was;
        form_->subBasketAddEnded();
    });
    bBasketAddRunning = true;
    BasketIntakeHooks hooks;
    if (view.sourceStarting)
        hooks.sourceStarting = [&](int source) { subOnWindowThread([&] { view.sourceStarting(source); }); };
    if (view.pageStarting)
        hooks.pageStarting = [&](int source, int page, int pages) {
            subOnWindowThread([&] { view.pageStarting(source, page, pages); });
        };
    hooks.sourceDone = [&](int source, BasketSourceRows& done) {
        subOnWindowThread([&] {
            QPersistentModelIndex last;
            for (const BasketPageRow& row : done.rows)
                last = addBasketRow(row.thumbnail, row.item);
            for (const std::exception_ptr& error : done.thumbnailErrors)
                reportException(error, QStringLiteral("modBitmapBasicFree_LoadPic"));
            const QString skipped = fncSkippedPagesMessage(sources[size_t(source)].name, done);
            if (!skipped.isEmpty())
                MsgBox(skipped, vbExclamation, AppTitle, form_);
            if (view.sourceAdded)
                view.sourceAdded(source, done, last);
        });
    };
    const QSize thumbSize(BasketThumbWidth, BasketThumbHeight);
    std::vector<BasketSourceRows> made;
    subRunJob([&] { made = fncMakeBasketRows(sources, way, thumbSize, hooks); });
    for (const BasketSourceRows& done : made)
        if (done.error)
            std::rethrow_exception(done.error);
}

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
        const int rows = form_->folderPane()->lvFolder->topLevelItemCount();
        if (rows > 0) {
            pbQueue->setValue(0);
            pbQueue->setMaximum(rows);
            pbQueue->show();
            const FolderPick pick =
                pickFolderRows(form_->folderPane()->lvFolder, basket, !form_->folderPane()->ilFolder.isEmpty(), true);
            BasketAddView view;
            view.sourceStarting = [&](int source) {
                form_->setPanelText(QStringLiteral("folder"), QStringLiteral("Adding file to basket - '") +
                                                                  pick.sources[size_t(source)].name +
                                                                  QLatin1Char('\''));
            };
            view.pageStarting = [&](int source, int page, int pages) {
                pbQueue->setMaximum(pages);
                pbQueue->setValue(page - 1);
                form_->setPanelText(
                    QStringLiteral("folder"),
                    extractingText(QStringLiteral("file"), pick.sources[size_t(source)].name, page, pages));
            };
            view.sourceAdded = [&](int source, const BasketSourceRows& done, const QModelIndex&) {
                fillFolderResolution(form_->folderPane()->lvFolder, pick.rows[size_t(source)], done);
                pbQueue->setMaximum(rows);
                pbQueue->setValue(pick.progress[size_t(source)]);
            };
            subTakeIntoBasket(pick.sources, BasketWay::Add, view);
            form_->setPanelText(QStringLiteral("folder"), form_->folderPane()->ftvBrowse->SelectedFolder());
            pbQueue->hide();
            subShowBasketCount();
        }
        lvPages->clearSelection();
    });
}

void BasketPane::subAddSelectedToBasket()
{
    pbQueue->setValue(0);
    if (bBasketAddRunning)
        subSayBasketAddRunning();
    if (!form_->folderPane()->lvFolder->currentItem() || bBasketAddRunning)
        return;
    // The rows selected now; the list may change while pages are extracted.
    const FolderPick pick =
        pickFolderRows(form_->folderPane()->lvFolder, basket, !form_->folderPane()->ilFolder.isEmpty(), false);
    const int chosen = int(form_->folderPane()->lvFolder->selectedItems().size());
    pbQueue->setValue(0);
    pbQueue->setMaximum(chosen);
    pbQueue->show();
    BasketAddView view;
    view.pageStarting = [&](int source, int page, int pages) {
        pbQueue->setMaximum(pages);
        pbQueue->setValue(page - 1);
        form_->setPanelText(QStringLiteral("folder"),
                            extractingText(QStringLiteral("document"), pick.sources[size_t(source)].name, page, pages));
    };
    view.sourceAdded = [&](int source, const BasketSourceRows& done, const QModelIndex& last) {
        fillFolderResolution(form_->folderPane()->lvFolder, pick.rows[size_t(source)], done);
        if (pick.sources[size_t(source)].pages > 1)
            form_->subResize();
        // Commands may run meanwhile: select the row only while it still exists.
        if (last.isValid())
            lvPages->selectionModel()->select(last, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        pbQueue->setMaximum(chosen);
        pbQueue->setValue(pick.progress[size_t(source)]);
    };
    subTakeIntoBasket(pick.sources, BasketWay::Drop, view);
    form_->setPanelText(QStringLiteral("folder"), QString());
    pbQueue->hide();
}
