#pragma once
// The folder tree: every folder of the file system in a tree, files left out.
// Choosing a folder, by the user or through setSelectedFolder, raises
// FolderSelected with its path.
#include <QString>
#include <QTreeView>

class QFileSystemModel;

class FolderTreeview : public QTreeView {
    Q_OBJECT
public:
    explicit FolderTreeview(QWidget* parent = nullptr, const QString& name = QString());

    // The chosen folder's path ("/" separated, no trailing separator except the root); empty when none.
    QString SelectedFolder() const;
    // Chooses the folder, expanding the tree down to it. False (and no change)
    // when path names no folder.
    bool setSelectedFolder(const QString& path);

    QFileSystemModel* folderModel() const { return model_; }

    // A row's height from the name alone, the only column shown: the hidden
    // size, type and date columns would each be formatted to size it.
    int sizeHintForRow(int row) const override;

Q_SIGNALS:
    void FolderSelected(const QString& path);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void onCurrentChanged(const QModelIndex& current);
    void revealChosenFolder();

    QFileSystemModel* model_ = nullptr;
    QString lastEmitted_;
    // Set by setSelectedFolder until the user works the tree: the model fills
    // the folders around the chosen one later, which pushes it out of view.
    bool revealPending_ = false;
    // Inside the view's handling of a click or key.
    int inUserEvent_ = 0;
};
