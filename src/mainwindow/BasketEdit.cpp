// Basket editing: the list's own events (preview, keys, context menu, drops),
// removing rows, reordering them by drag and drop, and New Basket.
#include "basket/BasketItem.h"
#include "basket/BasketList.h"
#include "controls/CopyOnlyDrag.h"
#include "controls/ListViewEvents.h"
#include "controls/ListViewHelpers.h"
#include "foundation/ErrorHandling.h"
#include "mainwindow/BasketPane.h"
#include "mainwindow/BasketView.h"
#include "mainwindow/PreviewPane.h"

#include <QAction>
#include <QHeaderView>
#include <QListView>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

void BasketPane::subWireBasket()
{
    if (mnuContextBasket)
        return;
    cmdAddToQueue->setToolTip(QStringLiteral("Add the selected files from the folder view to the image basket"));
    connect(cmdPagesNew, &QPushButton::clicked, this, [this] { cmdPagesNew_Click(); });
    connect(cmdPagesDelete, &QPushButton::clicked, this, [this] { cmdPagesDelete_Click(); });
    connect(cmdPagesOpen, &QPushButton::clicked, this, [this] { cmdPagesOpen_Click(); });
    connect(cmdPagesSave, &QPushButton::clicked, this, [this] { cmdPagesSave_Click(); });

    // Rows are dragged within the basket (its view takes drops); the folder list's come in too.
    new CopyOnlyDrag(lvPages, [this] { lvPages_ItemClick(); });
    // The count follows the rows, whichever way they came or went.
    connect(basket, &QAbstractItemModel::rowsInserted, this, [this] { subShowBasketCount(); });
    connect(basket, &QAbstractItemModel::rowsRemoved, this, [this] { subShowBasketCount(); });
    connect(basket, &QAbstractItemModel::modelReset, this, [this] { subShowBasketCount(); });

    new ListViewEvents(lvPages, this,
                       {[this] { lvPages_GotFocus(); }, [this] { lvPages_LostFocus(); },
                        [this](int code) { lvPages_KeyUp(code); }, [this](int ascii) { lvPages_KeyPress(ascii); },
                        [this](int button) { lvPages_MouseUp(button); },
                        [this](QPoint at) { lvPages_OLEDragDrop(at.x(), at.y()); }});
    // Pressing precedes the release that previews, as an item click precedes the mouse-up.
    connect(lvPages, &QAbstractItemView::pressed, this, [this] { lvPages_ItemClick(); });
    connect(lvPages, &QAbstractItemView::clicked, this, [this] { lvPages_MouseUp(1); });
    connect(lvPages->header(), &QHeaderView::sectionClicked, this, [this](int c) { lvPages_ColumnClick(c); });

    mnuContextBasket = new QMenu(QStringLiteral("Context Basket"), host_->basketWindow());
    mnuContextBasket->setObjectName(QStringLiteral("mnuContextBasket"));
    const QString captions[3] = {QStringLiteral("Save As"), QStringLiteral("Rename title"),
                                 QStringLiteral("Remove from basket")};
    for (int i = 0; i < 3; ++i) {
        mnuContext[i] = mnuContextBasket->addAction(captions[i]);
        mnuContext[i]->setObjectName(QStringLiteral("mnuContext%1").arg(i));
        connect(mnuContext[i], &QAction::triggered, this, [this, i] { mnuContext_Click(i); });
    }
}

void BasketPane::lvPages_ColumnClick(int column)
{
    trapErrors(QStringLiteral("FrmMain.lvPages_ColumnClick"), [&] { subSortByColumn(lvPages, column); });
}

void BasketPane::lvPages_ItemClick()
{
    SelectedItemCount = qint16(std::min(fncSelectedRowCount(lvPages), 32767));
    if (SelectedItemCount < 2)
        host_->previewPane()->bSuppressPreview = false;
}

void BasketPane::lvPages_KeyPress(int keyAscii)
{
    if (basketRowCount() > 0 && keyAscii == 1)
        trapErrors(QStringLiteral("FrmMain.lvPages_KeyPress"), [&] { lvPages->selectAll(); });
}

void BasketPane::lvPages_KeyUp(int keyCode)
{
    if (basketRowCount() == 0)
        return;
    if (keyCode == 46) {
        trapErrors(QStringLiteral("FrmMain.lvPages_KeyUp"), [&] { cmdPagesDelete_Click(); });
    } else if (keyCode >= 37 && keyCode <= 40 && !host_->previewPane()->bSuppressPreview) {
        trapErrors(QStringLiteral("FrmMain.lvPages_KeyUp"),
                   [&] { host_->previewPane()->subShowItem(lvPages->currentIndex()); });
        trapErrors(QStringLiteral("FrmMain.lvPages_KeyUp"), [&] { host_->subResize(); });
    }
}

void BasketPane::lvPages_MouseUp(int button)
{
    if (basketRowCount() == 0)
        return;
    if (button == 2) {
        const bool single = SelectedItemCount < 2;
        mnuContext[0]->setEnabled(single);
        mnuContext[1]->setEnabled(single);
        mnuContext[2]->setEnabled(true);
        mnuContextBasket->popup(QCursor::pos());
        return;
    }
    if (host_->previewPane()->bSuppressPreview) {
        lvPages->setFocus();
        return;
    }
    if (SelectedItemCount < 2) {
        trapErrors(QStringLiteral("FrmMain.lvPages_MouseUp"),
                   [&] { host_->previewPane()->subShowItem(lvPages->currentIndex()); });
        trapErrors(QStringLiteral("FrmMain.lvPages_MouseUp"), [&] { host_->subResize(); });
        lvPages->setFocus();
    }
}

void BasketPane::lvPages_OLEDragDrop(int x, int y)
{
    host_->previewPane()->bSuppressPreview = true;
    if (host_->activeListName() == QLatin1String("lvFolder")) {
        try {
            subAddSelectedToBasket();
        } catch (...) {
            // The rows added so far stay; the file that failed is named in the report.
            pbQueue->hide();
            host_->setPanelText(QStringLiteral("folder"), QString());
            reportException(std::current_exception(), QStringLiteral("modListViewDrapDrop.subAddSelectedToBasket"));
        }
        subShowBasketCount();
    } else if (host_->activeListName() == QLatin1String("lvPages")) {
        trapErrors(QStringLiteral("FrmMain.lvPages_OLEDragDrop"),
                   [&] { subDropReorder(x, y, basket->columnCount() - 1); });
    }
}

void BasketPane::lvPages_GotFocus() { host_->setActiveListName(QStringLiteral("lvPages")); }

void BasketPane::lvPages_LostFocus() { host_->previewPane()->bSuppressPreview = true; }

void BasketPane::subDropReorder(int x, int y, int subItemCount)
{
    Q_UNUSED(subItemCount); // rows move whole: every column and role goes with them
    const QModelIndex target = lvPages->indexAt(QPoint(x, y));
    const QModelIndex anchor = lvPages->currentIndex();
    if (!target.isValid() || !anchor.isValid())
        return;
    // Upward the rows go before the target, downward (or onto the anchor) after it.
    const int k = target.row() < anchor.row() ? target.row() : target.row() + 1;

    // The moved rows go as one block, in their order, between the unmoved
    // rows before position k and those from k on.
    std::vector<int> moved;
    for (int i = 0; i < basket->size(); ++i)
        if (lvPages->selectionModel()->isSelected(basket->index(i, 0)))
            moved.push_back(i);
    if (moved.empty())
        return;
    // A position given by the user replaces a column sort.
    lvPages->setSortingEnabled(false);
    lvPages->header()->setSortIndicatorShown(false);
    const QPersistentModelIndex current(anchor);
    std::vector<QPersistentModelIndex> movedRows;
    for (int r : moved)
        movedRows.emplace_back(basket->index(r, 0));
    basket->placeRows(moved, k);
    lvPages->clearSelection();
    for (const QPersistentModelIndex& row : movedRows)
        lvPages->selectionModel()->select(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    lvPages->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
}

void BasketPane::cmdPagesDelete_Click()
{
    cmdPagesDelete->repaint();
    // Rows only: the page files stay (New Basket and exit clear them), source files are never touched.
    subDeleteSelectedItems(lvPages, nullptr);
    subShowBasketCount();
}

void BasketPane::subDeletePageFiles() { subDeleteBasketPageFiles(basket->rows()); }

void BasketPane::cmdPagesNew_Click()
{
    // A save, append or print running now reads these page files; an add writes them.
    if (bBasketAddRunning)
        subSayBasketAddRunning();
    if (bBasketOutputRunning || bBasketAddRunning)
        return;
    trapErrors(QStringLiteral("FrmMain.cmdPagesNew_Click"), [&] { subDeletePageFiles(); });
    trapErrors(QStringLiteral("FrmMain.cmdPagesNew_Click"), [&] { basket->clear(); });
    trapErrors(QStringLiteral("FrmMain.cmdPagesNew_Click"), [&] { ilPages.clear(); });
    trapErrors(QStringLiteral("FrmMain.cmdPagesNew_Click"),
               [&] { host_->setPanelText(QStringLiteral("queue"), QStringLiteral("New Basket")); });
}

void BasketPane::mnuContext_Click(int index)
{
    const QModelIndex current = lvPages->currentIndex().siblingAtColumn(kBasketFileName);
    switch (index) {
    case 0:
        if (!current.isValid())
            return;
        if (host_->previewPane()->PreviewedFilePath != current.data(TagRole).toString()) {
            host_->previewPane()->subShowItem(current);
            host_->subResize();
        }
        host_->previewPane()->mnuSavePreviewAs_Click(0);
        break;
    case 1:
        if (current.isValid())
            lvPages->edit(current);
        break;
    case 2:
        cmdPagesDelete_Click();
        break;
    default:
        break;
    }
}
