#include "platform/FolderTreeview.h"

#include <QAbstractFileIconProvider>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIcon>
#include <QScrollBar>
#include <QTimer>

namespace {

// The model asks its icon provider for the picture and the type of every entry
// of every folder it lists, files included, on the window's thread: a MIME
// lookup and an icon theme search each. The tree shows folders alone, and the
// provider gives every folder (and every root) the same picture, so those are
// asked once and the files not at all.
class FolderIcons : public QObject, public QAbstractFileIconProvider {
public:
    FolderIcons(QObject* parent, const QAbstractFileIconProvider* shown) : QObject(parent), shown_(shown) {}
    QIcon icon(IconType type) const override { return shown_->icon(type); }
    QIcon icon(const QFileInfo& info) const override
    {
        if (!info.isDir())
            return {};
        QIcon& known = info.isRoot() ? root_ : folder_;
        if (known.isNull())
            known = shown_->icon(info);
        return known;
    }
    QString type(const QFileInfo& info) const override { return info.isDir() ? shown_->type(info) : QString(); }

private:
    const QAbstractFileIconProvider* shown_;
    mutable QIcon root_, folder_;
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
    setModel(model_);
    // Name only: size, type and date columns mean nothing for a folder tree.
    for (int c = 1; c < model_->columnCount(); ++c)
        hideColumn(c);
    header()->hide();
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformRowHeights(true);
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
