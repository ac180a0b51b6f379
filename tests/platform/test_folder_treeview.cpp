// The folder tree: folders only, the chosen path and its signal.
#include "platform/FolderTreeview.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <set>

namespace {

TEST(FolderTreeview, ChoosingAFolderSelectsItAndSaysSoOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("a/b"));
    FolderTreeview tree(nullptr, "ftvBrowse");
    EXPECT_EQ(tree.objectName(), "ftvBrowse");
    QSignalSpy spy(&tree, &FolderTreeview::FolderSelected);
    const QString target = dir.filePath("a/b");
    ASSERT_TRUE(tree.setSelectedFolder(target));
    EXPECT_EQ(tree.SelectedFolder(), target);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), target);
    EXPECT_TRUE(tree.isExpanded(tree.folderModel()->index(dir.filePath("a"))));
    // The same folder again is no new choice.
    tree.setSelectedFolder(target);
    EXPECT_EQ(spy.count(), 1);
    ASSERT_TRUE(tree.setSelectedFolder(dir.filePath("a")));
    EXPECT_EQ(spy.count(), 2);
}

TEST(FolderTreeview, AFileOrAMissingFolderIsRefused)
{
    QTemporaryDir dir;
    QFile f(dir.filePath("x.jpg"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    FolderTreeview tree;
    QSignalSpy spy(&tree, &FolderTreeview::FolderSelected);
    EXPECT_FALSE(tree.setSelectedFolder(dir.filePath("x.jpg")));
    EXPECT_FALSE(tree.setSelectedFolder(dir.filePath("nothing")));
    EXPECT_FALSE(tree.setSelectedFolder(QString()));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(tree.SelectedFolder().isEmpty());
}

TEST(FolderTreeview, ListsFoldersOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("sub"));
    QFile f(dir.filePath("x.jpg"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    FolderTreeview tree;
    QFileSystemModel* model = tree.folderModel();
    EXPECT_FALSE(model->index(dir.filePath("sub")).data().isNull());
    // A file is no node of the tree, whatever the model found on disk.
    EXPECT_FALSE(model->filter() & QDir::Files);
    // Names only, without a heading: size, type and dates mean nothing for a folder.
    tree.resize(300, 200);
    tree.show();
    ASSERT_GT(model->columnCount(), 1);
    EXPECT_FALSE(tree.isColumnHidden(0));
    for (int c = 1; c < model->columnCount(); ++c)
        EXPECT_TRUE(tree.isColumnHidden(c)) << c;
    EXPECT_TRUE(tree.header()->isHidden());
    EXPECT_GT(tree.columnWidth(0), 0);
}

} // namespace

namespace {

// Lets the model's worker fill the folder until it holds `count` rows.
bool waitForRows(FolderTreeview& tree, const QString& folder, int count)
{
    QFileSystemModel* model = tree.folderModel();
    for (int i = 0; i < 2000; ++i) {
        if (model->rowCount(model->index(folder)) >= count) {
            // Rows are sorted after they arrive: let that run too.
            for (int j = 0; j < 50; ++j) {
                QCoreApplication::processEvents();
                QThread::msleep(2);
            }
            return true;
        }
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    return false;
}

// Folders a, b and c under root, shown in tree with chosen chosen and every row arrived.
bool showThreeFolders(FolderTreeview& tree, const QString& root, const char* chosen)
{
    for (const char* name : {"a", "b", "c"})
        if (!QDir(root).mkpath(name))
            return false;
    tree.resize(300, 300);
    tree.show();
    return tree.setSelectedFolder(QDir(root).filePath(chosen)) && waitForRows(tree, root, 3);
}

TEST(FolderTreeview, TheChosenFolderStaysInViewWhileItsNeighboursArrive)
{
    QTemporaryDir dir;
    // Many neighbours before and after the chosen folder push it about as the model fills.
    for (int i = 0; i < 120; ++i)
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("d%1").arg(i, 3, 10, QLatin1Char('0'))));
    ASSERT_TRUE(QDir(dir.path()).mkpath("d090x/inner"));
    FolderTreeview tree;
    tree.resize(220, 160);
    tree.show();
    const QString target = dir.filePath("d090x/inner");
    ASSERT_TRUE(tree.setSelectedFolder(target));
    ASSERT_TRUE(waitForRows(tree, dir.path(), 121));
    EXPECT_EQ(tree.SelectedFolder(), target);
    const QRect shown = tree.visualRect(tree.currentIndex());
    EXPECT_TRUE(tree.viewport()->rect().contains(shown)) << shown.y();
}

} // namespace

namespace {

TEST(FolderTreeview, AClickedFolderIsTheHighlightedOneWhileItsChoiceIsHandled)
{
    QTemporaryDir dir;
    FolderTreeview tree;
    ASSERT_TRUE(showThreeFolders(tree, dir.path(), "a"));
    // The handler of a choice may run long (a folder listing lets the window repaint meanwhile).
    QStringList highlighted;
    QObject::connect(&tree, &FolderTreeview::FolderSelected, &tree, [&] {
        for (const QModelIndex& i : tree.selectionModel()->selectedRows())
            highlighted << tree.folderModel()->filePath(i);
    });
    const QModelIndex b = tree.folderModel()->index(dir.filePath("b"));
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, tree.visualRect(b).center());
    // The choice is handled once the view has finished with the click.
    QCoreApplication::processEvents();
    EXPECT_EQ(tree.SelectedFolder(), dir.filePath("b"));
    EXPECT_EQ(highlighted, QStringList{dir.filePath("b")});
}

TEST(FolderTreeview, AClickDuringTheHandlingOfAnEarlierOneLeavesTheLaterFolderHighlightedAndChosen)
{
    QTemporaryDir dir;
    FolderTreeview tree;
    ASSERT_TRUE(showThreeFolders(tree, dir.path(), "a"));
    const QModelIndex b = tree.folderModel()->index(dir.filePath("b"));
    const QModelIndex c = tree.folderModel()->index(dir.filePath("c"));
    QStringList chosen;
    QObject::connect(&tree, &FolderTreeview::FolderSelected, &tree, [&](const QString& path) {
        chosen << path;
        // The listing of b lets events run; the user clicks c meanwhile.
        if (path == dir.filePath("b")) {
            QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, tree.visualRect(c).center());
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
        }
    });
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, tree.visualRect(b).center());
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(chosen, (QStringList{dir.filePath("b"), dir.filePath("c")}));
    EXPECT_EQ(tree.SelectedFolder(), dir.filePath("c"));
    QStringList highlighted;
    for (const QModelIndex& i : tree.selectionModel()->selectedRows())
        highlighted << tree.folderModel()->filePath(i);
    EXPECT_EQ(highlighted, QStringList{dir.filePath("c")});
}

} // namespace

namespace {

// An icon theme of one-colour pictures, so that the tree's pictures can be told apart.
QString writeIconTheme(const QString& root)
{
    const QString theme = root + QStringLiteral("/plain");
    QDir().mkpath(theme + QStringLiteral("/16"));
    QFile index(theme + QStringLiteral("/index.theme"));
    if (!index.open(QIODevice::WriteOnly))
        return {};
    index.write("[Icon Theme]\nName=plain\nDirectories=16\n\n[16]\nSize=16\nType=Fixed\n");
    index.close();
    const std::pair<const char*, QRgb> pictures[] = {{"folder", qRgb(255, 0, 0)}, {"drive-harddisk", qRgb(0, 0, 255)}};
    for (const auto& [name, colour] : pictures) {
        QImage img(16, 16, QImage::Format_RGB32);
        img.fill(colour);
        if (!img.save(theme + QStringLiteral("/16/") + QLatin1String(name) + QStringLiteral(".png")))
            return {};
    }
    return root;
}

// The columns a row's height is asked of.
class ColumnsAsked : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        columns.insert(index.column());
        return QStyledItemDelegate::sizeHint(option, index);
    }
    mutable std::set<int> columns;
};

// Rows take the height of their names (the only column shown), without the
// hidden size, type and date columns being formatted for it: as tall as a
// line of the tree's font, every row alike, and no height for a row that is
// not there.
TEST(FolderTreeview, RowsAreAsTallAsTheirNames)
{
    QTemporaryDir dir;
    FolderTreeview tree;
    ASSERT_TRUE(showThreeFolders(tree, dir.path(), "b"));
    QFileSystemModel* model = tree.folderModel();
    auto* asked = new ColumnsAsked(&tree);
    tree.setItemDelegate(asked);
    const int row = tree.sizeHintForRow(0);
    EXPECT_EQ(asked->columns, std::set<int>{0});
    EXPECT_GE(row, tree.fontMetrics().height());
    for (const char* name : {"a", "b", "c"})
        EXPECT_EQ(tree.visualRect(model->index(dir.filePath(name))).height(), row) << name;
    EXPECT_EQ(tree.sizeHintForRow(-1), -1);
    EXPECT_EQ(tree.sizeHintForRow(model->rowCount(tree.rootIndex())), -1);
}

QRgb centreOf(const QIcon& icon) { return icon.pixmap(16, 16).toImage().pixel(8, 8); }

TEST(FolderTreeview, FoldersAndTheRootKeepTheirThemePictures)
{
    QTemporaryDir themes, dir;
    ASSERT_FALSE(writeIconTheme(themes.path()).isEmpty());
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString themeName = QIcon::themeName();
    QIcon::setThemeSearchPaths({themes.path()});
    QIcon::setThemeName(QStringLiteral("plain"));
    for (const char* name : {"a", "b"})
        ASSERT_TRUE(QDir(dir.path()).mkpath(name));
    QFile f(dir.filePath("notes.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    {
        FolderTreeview tree;
        ASSERT_TRUE(tree.setSelectedFolder(dir.filePath("a")));
        ASSERT_TRUE(waitForRows(tree, dir.path(), 2));
        QFileSystemModel* model = tree.folderModel();
        EXPECT_EQ(centreOf(model->fileIcon(model->index(dir.filePath("a")))), qRgb(255, 0, 0));
        EXPECT_EQ(centreOf(model->fileIcon(model->index(dir.filePath("b")))), qRgb(255, 0, 0));
        EXPECT_EQ(centreOf(model->fileIcon(model->index(QDir::rootPath()))), qRgb(0, 0, 255));
    }
    QIcon::setThemeName(themeName);
    QIcon::setThemeSearchPaths(searchPaths);
}

} // namespace
