// Basket editing: the list's own events (preview, keys, context menu, drops),
// removing rows, reordering them by drag and drop, and New Basket.
#include "basket/BasketItem.h"
#include "basket/BasketList.h"
#include "controls/ListViewHelpers.h"
#include "engine/AppPaths.h"
#include "engine/FileReplace.h"
#include "foundation/ErrorHandling.h"
#include "mainwindow/BasketPane.h"
#include "mainwindow/BasketView.h"
#include "mainwindow/frmMain.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTreeWidget>
#include <functional>

namespace {

// The basket's key, focus, mouse and drop events, forwarded to the window's handlers.
class BasketListEvents : public QObject {
public:
    explicit BasketListEvents(frmMain* form) : QObject(form), form_(form) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::FocusIn:
            if (watched == form_->basketPane()->lvPages)
                form_->lvPages_GotFocus();
            break;
        case QEvent::FocusOut:
            if (watched == form_->basketPane()->lvPages)
                form_->lvPages_LostFocus();
            break;
        case QEvent::KeyRelease: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (!key->isAutoRepeat())
                form_->lvPages_KeyUp(fncListKeyCode(key->key()));
            break;
        }
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_A && (key->modifiers() & Qt::ControlModifier))
                form_->lvPages_KeyPress(1);
            break;
        }
        case QEvent::MouseButtonRelease: {
            // The left button is handled after the view has updated its selection (clicked).
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::RightButton)
                form_->lvPages_MouseUp(2);
            break;
        }
        case QEvent::Drop: {
            // The basket does the move itself; the view must neither move nor remove rows.
            auto* drop = static_cast<QDropEvent*>(event);
            const QPoint at = drop->position().toPoint();
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(watched, &leave);
            form_->lvPages_OLEDragDrop(at.x(), at.y());
            return true;
        }
        default:
            break;
        }
        return false;
    }

private:
    frmMain* form_;
};

// Starts the drags of a list view itself, offering copying only: a drop
// target outside the window that chose "move" would otherwise make the view
// delete the dragged rows. Moves with the button held after a press on a row
// are kept from the view, so that it never starts a drag of its own.
// A view that can drag keeps several selected rows at a press on one of them
// and selects that row alone only at the release; that selection is made
// here just before the view's click, and settled() told, so that the list's
// click handlers count the rows as they end up.
class CopyOnlyDrag : public QObject {
public:
    CopyOnlyDrag(QAbstractItemView* view, std::function<void()> settled)
            : QObject(view), view_(view), settled_(std::move(settled))
    {
        view->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            pressPos_ = mouse->position().toPoint();
            pressIndex_ = view_->indexAt(pressPos_);
            armed_ = mouse->button() == Qt::LeftButton && pressIndex_.isValid();
            pressedSelected_ = armed_ && view_->selectionModel()->isSelected(pressIndex_) &&
                               !(mouse->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier));
            break;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (armed_ && pressedSelected_ && mouse->button() == Qt::LeftButton && pressIndex_.isValid() &&
                view_->indexAt(mouse->position().toPoint()) == pressIndex_) {
                view_->selectionModel()->select(pressIndex_,
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                if (settled_)
                    settled_();
            }
            armed_ = false;
            break;
        }
        case QEvent::MouseMove: {
            if (!armed_)
                break;
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (!(mouse->buttons() & Qt::LeftButton)) {
                armed_ = false;
                break;
            }
            if ((mouse->position().toPoint() - pressPos_).manhattanLength() < QApplication::startDragDistance())
                return true;
            armed_ = false;
            const QModelIndexList indexes = view_->selectionModel()->selectedIndexes();
            if (indexes.isEmpty())
                return true;
            auto* drag = new QDrag(view_);
            drag->setMimeData(view_->model()->mimeData(indexes));
            drag->exec(Qt::CopyAction, Qt::CopyAction);
            return true;
        }
        default:
            break;
        }
        return false;
    }

private:
    QAbstractItemView* view_;
    std::function<void()> settled_;
    QPoint pressPos_;
    QPersistentModelIndex pressIndex_;
    bool armed_ = false;
    bool pressedSelected_ = false;
};

} // namespace

void frmMain::subWireBasket()
{
    if (basketPane_->mnuContextBasket)
        return;
    basketPane_->cmdAddToQueue->setToolTip(
        QStringLiteral("Add the selected files from the folder view to the image basket"));
    connect(basketPane_->cmdPagesNew, &QPushButton::clicked, this, [this] { cmdPagesNew_Click(); });
    connect(basketPane_->cmdPagesDelete, &QPushButton::clicked, this, [this] { cmdPagesDelete_Click(); });
    connect(basketPane_->cmdPagesOpen, &QPushButton::clicked, this, [this] { basketPane_->cmdPagesOpen_Click(); });
    connect(basketPane_->cmdPagesSave, &QPushButton::clicked, this, [this] { basketPane_->cmdPagesSave_Click(); });

    // Rows are dragged within the basket and from the folder list onto it.
    basketPane_->lvPages->setEditTriggers(QAbstractItemView::NoEditTriggers);
    basketPane_->lvPages->setDragEnabled(true);
    basketPane_->lvPages->setAcceptDrops(true);
    basketPane_->lvPages->viewport()->setAcceptDrops(true);
    basketPane_->lvPages->setDragDropMode(QAbstractItemView::DragDrop);
    basketPane_->lvPages->setDefaultDropAction(Qt::CopyAction);
    basketPane_->lvPages->setDropIndicatorShown(true);
    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(lvFolder), static_cast<QAbstractItemView*>(lvFolderThumbs)}) {
        view->setDragEnabled(true);
        view->setDragDropMode(QAbstractItemView::DragOnly);
        view->setDefaultDropAction(Qt::CopyAction);
        new CopyOnlyDrag(view, [this] { lvFolder_ItemClick(); });
    }
    new CopyOnlyDrag(basketPane_->lvPages, [this] { lvPages_ItemClick(); });
    // The count follows the rows, whichever way they came or went.
    connect(basketPane_->basket, &QAbstractItemModel::rowsInserted, this, [this] { subShowBasketCount(); });
    connect(basketPane_->basket, &QAbstractItemModel::rowsRemoved, this, [this] { subShowBasketCount(); });
    connect(basketPane_->basket, &QAbstractItemModel::modelReset, this, [this] { subShowBasketCount(); });

    auto* events = new BasketListEvents(this);
    basketPane_->lvPages->installEventFilter(events);
    basketPane_->lvPages->viewport()->installEventFilter(events);
    // Pressing precedes the release that previews, as an item click precedes the mouse-up.
    connect(basketPane_->lvPages, &QAbstractItemView::pressed, this, [this] { lvPages_ItemClick(); });
    connect(basketPane_->lvPages, &QAbstractItemView::clicked, this, [this] { lvPages_MouseUp(1); });
    connect(basketPane_->lvPages->header(), &QHeaderView::sectionClicked, this,
            [this](int c) { lvPages_ColumnClick(c); });

    basketPane_->mnuContextBasket = new QMenu(QStringLiteral("Context Basket"), this);
    basketPane_->mnuContextBasket->setObjectName(QStringLiteral("mnuContextBasket"));
    const QString captions[3] = {QStringLiteral("Save As"), QStringLiteral("Rename title"),
                                 QStringLiteral("Remove from basket")};
    for (int i = 0; i < 3; ++i) {
        basketPane_->mnuContext[i] = basketPane_->mnuContextBasket->addAction(captions[i]);
        basketPane_->mnuContext[i]->setObjectName(QStringLiteral("mnuContext%1").arg(i));
        connect(basketPane_->mnuContext[i], &QAction::triggered, this, [this, i] { mnuContext_Click(i); });
    }
}

void frmMain::lvPages_ColumnClick(int column)
{
    trapErrors(QStringLiteral("FrmMain.lvPages_ColumnClick"), [&] { subSortByColumn(basketPane_->lvPages, column); });
}

void frmMain::lvPages_ItemClick()
{
    // Rows with any cell selected.
    QSet<int> rows;
    for (const QModelIndex& cell : basketPane_->lvPages->selectionModel()->selectedIndexes())
        rows.insert(cell.row());
    SelectedItemCount = qint16(std::min<qsizetype>(rows.size(), 32767));
    if (SelectedItemCount < 2)
        bSuppressPreview = false;
}

void frmMain::lvPages_KeyPress(int keyAscii)
{
    if (basketRowCount() > 0 && keyAscii == 1)
        trapErrors(QStringLiteral("FrmMain.lvPages_KeyPress"), [&] { basketPane_->lvPages->selectAll(); });
}

void frmMain::lvPages_KeyUp(int keyCode)
{
    if (basketRowCount() == 0)
        return;
    if (keyCode == 46) {
        trapErrors(QStringLiteral("FrmMain.lvPages_KeyUp"), [&] { cmdPagesDelete_Click(); });
    } else if (keyCode >= 37 && keyCode <= 40 && !bSuppressPreview) {
        trapErrors(QStringLiteral("FrmMain.lvPages_KeyUp"), [&] { subShowItem(basketPane_->lvPages->currentIndex()); });
        trapErrors(QStringLiteral("FrmMain.lvPages_KeyUp"), [&] { subResize(); });
    }
}

void frmMain::lvPages_MouseUp(int button)
{
    if (basketRowCount() == 0)
        return;
    if (button == 2) {
        const bool single = SelectedItemCount < 2;
        basketPane_->mnuContext[0]->setEnabled(single);
        basketPane_->mnuContext[1]->setEnabled(single);
        basketPane_->mnuContext[2]->setEnabled(true);
        basketPane_->mnuContextBasket->popup(QCursor::pos());
        return;
    }
    if (bSuppressPreview) {
        basketPane_->lvPages->setFocus();
        return;
    }
    if (SelectedItemCount < 2) {
        trapErrors(QStringLiteral("FrmMain.lvPages_MouseUp"),
                   [&] { subShowItem(basketPane_->lvPages->currentIndex()); });
        trapErrors(QStringLiteral("FrmMain.lvPages_MouseUp"), [&] { subResize(); });
        basketPane_->lvPages->setFocus();
    }
}

void frmMain::lvPages_OLEDragDrop(int x, int y)
{
    bSuppressPreview = true;
    if (ActiveListName == QLatin1String("lvFolder")) {
        try {
            subAddSelectedToBasket();
        } catch (...) {
            // The rows added so far stay; the file that failed is named in the report.
            basketPane_->pbQueue->hide();
            setPanelText(QStringLiteral("folder"), QString());
            reportException(std::current_exception(), QStringLiteral("modListViewDrapDrop.subAddSelectedToBasket"));
        }
        subShowBasketCount();
    } else if (ActiveListName == QLatin1String("lvPages")) {
        trapErrors(QStringLiteral("FrmMain.lvPages_OLEDragDrop"),
                   [&] { subDropReorder(x, y, basketPane_->basket->columnCount() - 1); });
    }
}

void frmMain::lvPages_GotFocus() { ActiveListName = QStringLiteral("lvPages"); }

void frmMain::lvPages_LostFocus() { bSuppressPreview = true; }

void frmMain::subDropReorder(int x, int y, int subItemCount)
{
    Q_UNUSED(subItemCount); // rows move whole: every column and role goes with them
    const QModelIndex target = basketPane_->lvPages->indexAt(QPoint(x, y));
    const QModelIndex anchor = basketPane_->lvPages->currentIndex();
    if (!target.isValid() || !anchor.isValid())
        return;
    // Upward the rows go before the target, downward (or onto the anchor) after it.
    const int k = target.row() < anchor.row() ? target.row() : target.row() + 1;

    // The moved rows go as one block, in their order, between the unmoved
    // rows before position k and those from k on.
    std::vector<int> moved;
    for (int i = 0; i < basketPane_->basket->size(); ++i)
        if (basketPane_->lvPages->selectionModel()->isSelected(basketPane_->basket->index(i, 0)))
            moved.push_back(i);
    if (moved.empty())
        return;
    // A position given by the user replaces a column sort.
    basketPane_->lvPages->setSortingEnabled(false);
    basketPane_->lvPages->header()->setSortIndicatorShown(false);
    const QPersistentModelIndex current(anchor);
    std::vector<QPersistentModelIndex> movedRows;
    for (int r : moved)
        movedRows.emplace_back(basketPane_->basket->index(r, 0));
    basketPane_->basket->placeRows(moved, k);
    basketPane_->lvPages->clearSelection();
    for (const QPersistentModelIndex& row : movedRows)
        basketPane_->lvPages->selectionModel()->select(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    basketPane_->lvPages->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
}

void frmMain::cmdPagesDelete_Click()
{
    basketPane_->cmdPagesDelete->repaint();
    // Rows only: the page files stay (New Basket and exit clear them), source files are never touched.
    subDeleteSelectedItems(basketPane_->lvPages, nullptr);
    subShowBasketCount();
}

void frmMain::subDeletePageFiles()
{
    // A file the user added from the work folder itself is a source, not a page file.
    QSet<QString> sources;
    for (const BasketItem& row : basketPane_->basket->rows())
        sources.insert(QDir::cleanPath(row.SourcePath));
    QDir temp(AppPath() + QStringLiteral("/temp"));
    for (const QString& name : temp.entryList({QStringLiteral("*.tif")}, QDir::Files | QDir::Hidden)) {
        const QString path = QDir::cleanPath(temp.filePath(name));
        if (!sources.contains(path))
            filereplace::removeOwnFile(path);
    }
}

void frmMain::cmdPagesNew_Click()
{
    // A save, append or print running now reads these page files; an add writes them.
    if (basketPane_->bBasketAddRunning)
        subSayBasketAddRunning();
    if (basketPane_->bBasketOutputRunning || basketPane_->bBasketAddRunning)
        return;
    trapErrors(QStringLiteral("FrmMain.cmdPagesNew_Click"), [&] { subDeletePageFiles(); });
    trapErrors(QStringLiteral("FrmMain.cmdPagesNew_Click"), [&] { basketPane_->basket->clear(); });
    trapErrors(QStringLiteral("FrmMain.cmdPagesNew_Click"), [&] { basketPane_->ilPages.clear(); });
    trapErrors(QStringLiteral("FrmMain.cmdPagesNew_Click"),
               [&] { setPanelText(QStringLiteral("queue"), QStringLiteral("New Basket")); });
}

void frmMain::mnuContext_Click(int index)
{
    const QModelIndex current = basketPane_->lvPages->currentIndex().siblingAtColumn(kBasketFileName);
    switch (index) {
    case 0:
        if (!current.isValid())
            return;
        if (PreviewedFilePath != current.data(TagRole).toString()) {
            subShowItem(current);
            subResize();
        }
        mnuSavePreviewAs_Click(0);
        break;
    case 1:
        if (current.isValid())
            basketPane_->lvPages->edit(current);
        break;
    case 2:
        cmdPagesDelete_Click();
        break;
    default:
        break;
    }
}
