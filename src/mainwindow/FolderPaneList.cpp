// The folder list: choosing a folder lists its image files into lvFolder as
// thumbnails or details; the list's events preview a row or add the
// selection to the basket.
#include "controls/CopyOnlyDrag.h"
#include "controls/ListViewHelpers.h"
#include "engine/AppPaths.h"
#include "engine/FileNames.h"
#include "foundation/ErrorHandling.h"
#include "foundation/SettingsRecord.h"
#include "mainwindow/BasketPane.h"
#include "mainwindow/FolderListing.h"
#include "mainwindow/FolderPane.h"
#include "metadata/MetadataServices.h"
#include "platform/FolderTreeview.h"
#include "platform/ImageBox.h"
#include "platform/UiService.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>

namespace {

// Role of a row's thumbnail, so that each row keeps its own picture whatever the sort order.
constexpr int ThumbnailRole = FolderThumbnailRole;

// The list's key, mouse, focus and drop events, forwarded to the pane's handlers.
// Both views of the folder list (details and thumbnails) are watched.
class FolderListEvents : public QObject {
public:
    explicit FolderListEvents(FolderPane* pane) : QObject(pane), pane_(pane) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::FocusIn:
            pane_->lvFolder_GotFocus();
            break;
        case QEvent::KeyRelease: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (!key->isAutoRepeat())
                pane_->lvFolder_KeyUp(fncListKeyCode(key->key()));
            break;
        }
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
                pane_->lvFolder_KeyPress(13);
            else if (key->key() == Qt::Key_A && (key->modifiers() & Qt::ControlModifier))
                pane_->lvFolder_KeyPress(1);
            break;
        }
        case QEvent::MouseButtonRelease: {
            // The left button is handled after the view has updated its selection (clicked).
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::RightButton)
                pane_->lvFolder_MouseUp(2);
            else if (mouse->button() == Qt::MiddleButton)
                pane_->lvFolder_MouseUp(4);
            break;
        }
        case QEvent::Drop:
            pane_->lvFolder_Drop();
            break;
        default:
            break;
        }
        return false;
    }

private:
    FolderPane* pane_;
};

// The details view's one file picture, read from the style when a row first needs it
// (an empty folder at start-up needs none).
const QIcon& fileRowIcon(QIcon& icon)
{
    if (icon.isNull())
        icon = QFileIconProvider().icon(QFileIconProvider::File);
    return icon;
}

} // namespace

void FolderPane::ftvBrowse_FolderSelected(const QString& path)
{
    if (path.isEmpty())
        return;
    try {
        bCancelListing = true;
        // The hidden file list points at the folder: a folder that cannot be read stops here.
        fncRequireListableFolder(path);
        // The preview and its panels follow the list: a file of the folder left is no longer shown.
        // The same folder listed again (a refresh, the other view) or a first listing keeps what is shown.
        const QString folder = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        if (!CurrentFolder.isEmpty() && folder != QDir::cleanPath(QFileInfo(CurrentFolder).absoluteFilePath()) &&
            !host_->previewedFilePath().isEmpty() && !host_->inEditMode() &&
            QDir::cleanPath(QFileInfo(fncShownPath(host_->previewedFilePath())).absolutePath()) != folder) {
            host_->forgetPreview();
            host_->subResize();
        }
        CurrentFolder = path;
        subShowFilesInFolder(path);
    } catch (const RuntimeError& e) {
        MsgBox(fncFolderFailureMessage(path, e.number(), e.description()),
               e.number() == kErrPathNotFound ? vbInformation : vbExclamation, AppTitle, host_->folderWindow());
    } catch (const std::bad_alloc&) {
        MsgBox(fncFolderFailureMessage(path, kErrTooLarge, QStringLiteral("There is not enough memory.")),
               vbExclamation, AppTitle, host_->folderWindow());
    } catch (...) {
        // A fault of the program: reported as such.
        reportException(std::current_exception(), QStringLiteral("FrmMain.ftvBrowse_FolderSelected"));
    }
}

void FolderPane::subSetFolderStatus(const QString& text) { host_->setPanelText(QStringLiteral("folder"), text); }

void FolderPane::subShowFilesInFolder(const QString& folderPath)
{
    // A listing started meanwhile (a newer folder choice) makes this one stop adding rows.
    const quint64 generation = ++listingGeneration_;
    if (currentProducer_)
        currentProducer_->cancel();
    currentProducer_ = nullptr;
    auto current = [&] { return generation == listingGeneration_; };
    try {
        TrappingString = QStringLiteral("Showing files from selected folder");
        AppTempFolder();
        host_->setPanelText(QStringLiteral("folder"), QStringLiteral("Current Folder - ") + folderPath);
        host_->panel(QStringLiteral("folder"))->setToolTip(QString());
        subShowFolderView();
        lvFolder->clear();
        ilFolder.clear();
        QCoreApplication::processEvents();
        if (!current())
            return;

        const QStringList paths = fncFolderFilePaths(folderPath, FolderFilePattern);
        if (paths.isEmpty()) {
            // This listing is the current one now: a listing it cut short leaves no progress or stop flag behind.
            host_->basketPane()->pbQueue->hide();
            bCancelListing = false;
            return;
        }
        bCancelListing = false;
        host_->basketPane()->pbQueue->setMaximum(int(paths.size()));
        host_->basketPane()->pbQueue->setValue(0);
        host_->basketPane()->pbQueue->show();

        FolderListOptions options;
        options.viewMode = SettingsRecord.FolderViewOptions.ViewMode;
        options.thumbWidth = std::max(1, int(FolderThumbWidth));
        options.thumbHeight = std::max(1, int(FolderThumbHeight));
        options.sizeStyle = SettingsRecord.FolderViewOptions.FileSizeStyle;
        const bool thumbnails = options.thumbnails();
        lvFolderThumbs->setIconSize(QSize(options.thumbWidth, options.thumbHeight));

        FolderRowProducer producer(paths, options);
        currentProducer_ = &producer;
        FolderListErrors errors;
        auto wanted = [&] { return current() && !bCancelListing; };
        // Rows go into the list in batches, the view laid out once per batch:
        // a batch grows with the list, so the layouts stay linear in the files.
        QList<QTreeWidgetItem*> batch;
        QElapsedTimer sinceFlush;
        sinceFlush.start();
        auto flush = [&](int done) {
            if (!batch.isEmpty())
                lvFolder->addTopLevelItems(batch);
            batch.clear();
            host_->basketPane()->pbQueue->setValue(done);
            sinceFlush.restart();
        };
        int i = 0;
        while (i < producer.count()) {
            TrappingString = QStringLiteral("Looping through all available files");
            QCoreApplication::processEvents();
            if (!wanted())
                break;
            const std::optional<FolderRow> row = producer.take(i, wanted);
            if (!row)
                break;
            ++i;
            errors.add(*row);
            if (row->listed)
                batch << makeFolderRow(*row, thumbnails);
            const int shown = lvFolder->topLevelItemCount();
            if (i == producer.count() || batch.size() >= std::max(16, shown) ||
                (!producer.ready(i) && sinceFlush.elapsed() >= 200) || sinceFlush.elapsed() >= 1000)
                flush(i);
        }
        // Rows read before a stop belong to this folder and are shown only if it is still the current one.
        if (current())
            flush(i);
        else
            qDeleteAll(batch);
        if (currentProducer_ == &producer)
            currentProducer_ = nullptr;
        // A newer listing owns the rows, the progress bar and the flag now.
        if (!current())
            return;
        host_->basketPane()->pbQueue->hide();
        bCancelListing = false;
        // Files the user put there that cannot be read are named once, beside the folder; their
        // names are under the pointer. Not the program's fault, so no report.
        if (!errors.empty())
            host_->subShowUnreadableFiles(folderPath, errors.description());
    } catch (...) {
        currentProducer_ = nullptr;
        if (!current())
            return;
        bCancelListing = false;
        host_->basketPane()->pbQueue->hide();
        reportException(std::current_exception(), QStringLiteral("FrmMain.subShowFilesInFolder"));
    }
}

void FolderPane::subAddFolderRow(const FolderRow& row, bool thumbnails)
{
    lvFolder->addTopLevelItem(makeFolderRow(row, thumbnails));
}

QTreeWidgetItem* FolderPane::makeFolderRow(const FolderRow& row, bool thumbnails)
{
    auto* item = new ListViewItem();
    item->setText(0, row.displayName);
    item->setData(0, TagRole, row.path);
    item->setText(1, row.resolution);
    item->setText(2, row.sizeText);
    setSortValue(item, 2, row.sizeBytes);
    item->setText(3, QString::number(row.pages));
    item->setData(0, FolderPagesRole, row.pages);
    setSortValue(item, 3, row.pages);
    item->setText(4, row.typeName);
    item->setText(5, row.dateCreated);
    setSortValue(item, 5, row.created);
    item->setText(6, row.dateModified);
    setSortValue(item, 6, row.modified);
    item->setText(7, row.dateAccessed);
    setSortValue(item, 7, row.accessed);
    item->setToolTip(0, row.path);
    if (thumbnails && !row.thumbnail.isNull()) {
        ilFolder.append(row.thumbnail);
        item->setData(0, ThumbnailRole, row.thumbnail);
        item->setIcon(0, QIcon(QPixmap::fromImage(row.thumbnail)));
    } else {
        item->setIcon(0, fileRowIcon(illvFolder));
    }
    return item;
}

void FolderPane::subShowFolderView()
{
    const bool thumbnails = SettingsRecord.FolderViewOptions.ViewMode == 0;
    QAbstractItemView* shown = thumbnails ? static_cast<QAbstractItemView*>(lvFolderThumbs) : lvFolder;
    QAbstractItemView* hidden = thumbnails ? static_cast<QAbstractItemView*>(lvFolder) : lvFolderThumbs;
    // Keys stay with the files (Ctrl+A, Delete): hidden with the focus, the
    // view would hand it on to the next button in the window.
    const QWidget* focused = QApplication::focusWidget();
    const bool keysInList = focused && (focused == hidden || hidden->isAncestorOf(focused));
    lvFolderThumbs->setGeometry(lvFolder->geometry());
    shown->show();
    if (keysInList)
        shown->setFocus(Qt::OtherFocusReason);
    hidden->hide();
    if (thumbnails)
        lvFolderThumbs->raise();
}

void FolderPane::cmdThumbnailFolder_Click()
{
    SettingsRecord.FolderViewOptions.ViewMode = 0;
    subShowFolderView();
    if (ilFolder.isEmpty()) {
        // Listed in the details view: the thumbnails have to be made.
        subShowFilesInFolder(CurrentFolder);
        return;
    }
    lvFolderThumbs->setIconSize(QSize(std::max(1, int(FolderThumbWidth)), std::max(1, int(FolderThumbHeight))));
    for (int i = 0; i < lvFolder->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = lvFolder->topLevelItem(i);
        const QImage thumb = item->data(0, ThumbnailRole).value<QImage>();
        item->setIcon(0, thumb.isNull() ? fileRowIcon(illvFolder) : QIcon(QPixmap::fromImage(thumb)));
    }
}

void FolderPane::cmdDetailFolder_Click()
{
    SettingsRecord.FolderViewOptions.ViewMode = 3;
    subShowFolderView();
    for (int i = 0; i < lvFolder->topLevelItemCount(); ++i)
        lvFolder->topLevelItem(i)->setIcon(0, fileRowIcon(illvFolder));
}

void FolderPane::lvFolder_ColumnClick(int column) { subSortByColumn(lvFolder, column); }

void FolderPane::lvFolder_ItemClick()
{
    if (lvFolder->selectedItems().size() < 2)
        host_->setPreviewSuppressed(false);
}

void FolderPane::lvFolder_GotFocus() { host_->setActiveListName(QStringLiteral("lvFolder")); }

void FolderPane::lvFolder_KeyUp(int keyCode)
{
    if (keyCode < 37 || keyCode > 40 || host_->previewSuppressed())
        return;
    if (QTreeWidgetItem* item = lvFolder->currentItem()) {
        host_->previewFolderRow(item);
        host_->subResize();
    }
}

void FolderPane::subAddSelectionToBasket() { host_->basketPane()->cmdAddToQueue_Click(); }

void FolderPane::lvFolder_KeyPress(int keyAscii)
{
    if (lvFolder->topLevelItemCount() == 0)
        return;
    if (keyAscii == 13)
        subAddSelectionToBasket();
    else if (keyAscii == 1)
        lvFolder->selectAll();
}

void FolderPane::lvFolder_MouseUp(int button)
{
    if (lvFolder->topLevelItemCount() == 0)
        return;
    if (button == 2) {
        mnuContextFolder->popup(QCursor::pos());
        return;
    }
    if (!host_->previewSuppressed()) {
        if (QTreeWidgetItem* item = lvFolder->currentItem()) {
            host_->previewFolderRow(item);
            host_->subResize();
        }
    }
    if (lvFolderThumbs->isVisible())
        lvFolderThumbs->setFocus();
    else
        lvFolder->setFocus();
}

void FolderPane::lvFolder_DblClick() { subAddSelectionToBasket(); }

void FolderPane::lvFolder_Drop() { host_->setPreviewSuppressed(true); }

// ---- Wiring

void FolderPane::subWireFolder()
{
    if (wired_)
        return;
    wired_ = true;

    connect(ftvBrowse, &FolderTreeview::FolderSelected, this,
            [this](const QString& path) { ftvBrowse_FolderSelected(path); });
    connect(cmdThumbnailFolder, &QPushButton::clicked, this, [this] { cmdThumbnailFolder_Click(); });
    connect(cmdDetailFolder, &QPushButton::clicked, this, [this] { cmdDetailFolder_Click(); });

    // Both views of the folder list raise the same events.
    auto* events = new FolderListEvents(this);
    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(lvFolder), static_cast<QAbstractItemView*>(lvFolderThumbs)}) {
        view->installEventFilter(events);
        view->viewport()->installEventFilter(events);
        // Pressing precedes the release that previews, as an item click precedes the mouse-up.
        connect(view, &QAbstractItemView::pressed, this, [this] { lvFolder_ItemClick(); });
        connect(view, &QAbstractItemView::clicked, this, [this] { lvFolder_MouseUp(1); });
        connect(view, &QAbstractItemView::doubleClicked, this, [this] { lvFolder_DblClick(); });
    }
    connect(lvFolder->header(), &QHeaderView::sectionClicked, this, [this](int c) { lvFolder_ColumnClick(c); });
    mnuContextFolder = new QMenu(QStringLiteral("Context Folder"), host_->folderWindow());
    mnuContextFolder->setObjectName(QStringLiteral("mnuContextFolder"));
    QAction* add = mnuContextFolder->addAction(QStringLiteral("Add to basket"));
    add->setObjectName(QStringLiteral("mnuAddToBasket"));
    connect(add, &QAction::triggered, this, [this] { subAddSelectionToBasket(); });
    // Rows are dragged from either view onto the basket, copied, never moved;
    // this filter comes last so it sees a press before the list's events do.
    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(lvFolder), static_cast<QAbstractItemView*>(lvFolderThumbs)}) {
        view->setDragEnabled(true);
        view->setDragDropMode(QAbstractItemView::DragOnly);
        view->setDefaultDropAction(Qt::CopyAction);
        new CopyOnlyDrag(view, [this] { lvFolder_ItemClick(); });
    }
    subShowFolderView();
}
