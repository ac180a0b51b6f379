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

Q_SIGNALS:
    void FolderSelected(const QString& path);

private:
    void onCurrentChanged(const QModelIndex& current);

    QFileSystemModel* model_ = nullptr;
    QString lastEmitted_;
};
