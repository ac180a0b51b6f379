#include "platform/FolderTreeview.h"

#include <QAbstractFileIconProvider>
#include <QAbstractItemDelegate>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <functional>
#include <memory>

namespace {

// The theme's picture of a folder, searched for when first drawn. The first
// theme search reads the theme's index (thousands of lines in hicolor); asked
// while the model is made, it held the window back by about 10 ms.
class PictureWhenDrawn : public QIconEngine {
public:
    struct Source {
        std::function<QIcon()> search;
        QIcon found;
        bool searched = false;
        const QIcon& icon()
        {
            if (!searched) {
                searched = true;
                found = search();
            }
            return found;
        }
    };
    explicit PictureWhenDrawn(std::shared_ptr<Source> source) : source_(std::move(source)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        source_->icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return source_->icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return source_->icon().pixmap(size, scale, mode, state);
    }
    // Laying rows out asks for the size; the size asked for is what the row gets.
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return source_->searched ? source_->found.actualSize(size, mode, state) : size;
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return source_->icon().availableSizes(mode, state);
    }
    QString iconName() override { return source_->icon().name(); }
    QIconEngine* clone() const override { return new PictureWhenDrawn(source_); }

private:
    std::shared_ptr<Source> source_;
};

// The model asks its icon provider for the picture and the type of every entry
// of every folder it lists, files included, on the window's thread: a MIME
// lookup and an icon theme search each. The tree shows folders alone, and the
// provider gives every folder (and every root) the same picture, so those are
// asked once, when first drawn, and the files not at all. The pictures come
// from a provider of their own: drawn after the model is gone (a copy held
// elsewhere), they must not reach into it.
class FolderIcons : public QObject, public QAbstractFileIconProvider {
public:
    FolderIcons(QObject* parent, const QAbstractFileIconProvider* shown)
        : QObject(parent), shown_(shown), searcher_(std::make_shared<QAbstractFileIconProvider>())
    {
        root_ = pictureOf(QAbstractFileIconProvider::Drive);
        folder_ = pictureOf(QAbstractFileIconProvider::Folder);
    }
    QIcon icon(IconType type) const override { return shown_->icon(type); }
    QIcon icon(const QFileInfo& info) const override
    {
        if (!info.isDir())
            return {};
        return info.isRoot() ? root_ : folder_;
    }
    QString type(const QFileInfo& info) const override { return info.isDir() ? shown_->type(info) : QString(); }

private:
    // What the provider gives a root and a folder in the theme.
    QIcon pictureOf(IconType type) const
    {
        auto source = std::make_shared<PictureWhenDrawn::Source>();
        source->search = [searcher = searcher_, type] { return searcher->icon(type); };
        return QIcon(new PictureWhenDrawn(std::move(source)));
    }

    const QAbstractFileIconProvider* shown_;
    std::shared_ptr<QAbstractFileIconProvider> searcher_;
    QIcon root_, folder_;
};

} // namespace

FolderTreeview::FolderTreeview(QWidget* parent, const QString& name) : QTreeView(parent)
{
    if (!name.isEmpty())
        setObjectName(name);
    model_ = new QFileSystemModel(this);
    model_->setFilter(QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot | QDir::Hidden);
    // Made after the model, so deleted after it; the model's own provider lives as long as the model.
    if (const QAbstractFileIconProvider* own = model_->iconProvider())
        model_->setIconProvider(new FolderIcons(this, own));
    model_->setRootPath(QDir::rootPath());
    setUniformRowHeights(true);
    setModel(model_);
    // Name only: size, type and date columns mean nothing for a folder tree.
    // Hidden in the header: hideColumn lays every row out again, each time.
    for (int c = 1; c < model_->columnCount(); ++c)
        header()->hideSection(c);
    header()->hide();
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) { onCurrentChanged(current); });
    // Folders arrive and are sorted after the choice; keep the chosen one in view meanwhile.
    auto reveal = [this] {
        if (revealPending_)
            QTimer::singleShot(0, this, [this] { revealChosenFolder(); });
    };
    connect(model_, &QFileSystemModel::directoryLoaded, this, reveal);
    connect(verticalScrollBar(), &QScrollBar::sliderPressed, this, [this] { revealPending_ = false; });
    connect(model_, &QAbstractItemModel::rowsInserted, this, reveal);
    connect(model_, &QAbstractItemModel::layoutChanged, this, reveal);
}

void FolderTreeview::revealChosenFolder()
{
    if (revealPending_ && currentIndex().isValid())
        scrollTo(currentIndex(), QAbstractItemView::PositionAtCenter);
}

int FolderTreeview::sizeHintForRow(int row) const
{
    if (row < 0 || !model())
        return -1;
    ensurePolished();
    const QModelIndex name = model()->index(row, 0, rootIndex());
    QAbstractItemDelegate* delegate = itemDelegateForIndex(name);
    if (!name.isValid() || !delegate)
        return -1;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    return delegate->sizeHint(option, name).height();
}

void FolderTreeview::resizeEvent(QResizeEvent* event)
{
    QTreeView::resizeEvent(event);
    // The window lays the tree out after the folder was chosen.
    if (revealPending_)
        QTimer::singleShot(0, this, [this] { revealChosenFolder(); });
}

void FolderTreeview::keyPressEvent(QKeyEvent* event)
{
    revealPending_ = false;
    ++inUserEvent_;
    QTreeView::keyPressEvent(event);
    --inUserEvent_;
}

void FolderTreeview::mousePressEvent(QMouseEvent* event)
{
    revealPending_ = false;
    ++inUserEvent_;
    QTreeView::mousePressEvent(event);
    --inUserEvent_;
}

void FolderTreeview::wheelEvent(QWheelEvent* event)
{
    revealPending_ = false;
    QTreeView::wheelEvent(event);
}

QString FolderTreeview::SelectedFolder() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? model_->filePath(current) : QString();
}

bool FolderTreeview::setSelectedFolder(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isDir())
        return false;
    const QModelIndex index = model_->index(QDir::cleanPath(info.absoluteFilePath()));
    if (!index.isValid())
        return false;
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
        expand(up);
    // Before the choice is handled: its handler may let the tree fill and resize meanwhile.
    revealPending_ = true;
    setCurrentIndex(index);
    scrollTo(index, QAbstractItemView::PositionAtCenter);
    return true;
}

void FolderTreeview::onCurrentChanged(const QModelIndex& current)
{
    if (!current.isValid())
        return;
    const QString path = model_->filePath(current);
    // Re-selecting the same folder (a refresh of the model) is no new choice.
    if (path == lastEmitted_)
        return;
    lastEmitted_ = path;
    // The view highlights a clicked row only after this signal's handlers return;
    // they may run long (a folder listing), so the highlight moves first.
    selectionModel()->select(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (inUserEvent_ == 0) {
        Q_EMIT FolderSelected(path);
        return;
    }
    // A click or key: the view finishes handling it before the folder is listed,
    // so a later click during that listing is not undone when this one returns.
    QTimer::singleShot(0, this, [this, path] {
        if (SelectedFolder() == path)
            Q_EMIT FolderSelected(path);
    });
}
