#include "AppInfo.h"
#include "FakeUi.h"
#include "controls/FontList.h"
#include "controls/ListViewHelpers.h"
#include "engine/RuntimeError.h"

#include <QComboBox>
#include <QDateTime>
#include <QFontDatabase>
#include <QHeaderView>
#include <QImage>
#include <QListWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>
#include <set>

namespace {

QStringList treeNames(const QTreeWidget& tree)
{
    QStringList out;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        out << tree.topLevelItem(i)->text(0);
    return out;
}

QStringList listNames(const QListWidget& list)
{
    QStringList out;
    for (int i = 0; i < list.count(); ++i)
        out << list.item(i)->text();
    return out;
}

QStringList scratchTexts(const QListWidget& scratch) { return listNames(scratch); }

} // namespace

TEST(ListViewHelpers, DeleteSelectedRemovesExactlyTheSelectedRows)
{
    struct Case {
        std::set<int> selected; // 1-based
        QStringList remaining;
        QStringList scratch;
    };
    const Case cases[] = {
        {{2, 3, 5}, {"r1", "r4", "r6"}, {"2", "3", "5"}},
        {{}, {"r1", "r2", "r3", "r4", "r5", "r6"}, {}},
        {{1, 6}, {"r2", "r3", "r4", "r5"}, {"1", "6"}},
        {{1, 2, 3, 4, 5, 6}, {}, {"1", "2", "3", "4", "5", "6"}},
    };
    for (const Case& c : cases) {
        QTreeWidget tree;
        tree.setColumnCount(2);
        tree.setSelectionMode(QAbstractItemView::MultiSelection);
        QListWidget icons;
        icons.setSelectionMode(QAbstractItemView::MultiSelection);
        for (int i = 1; i <= 6; ++i) {
            auto* row = new QTreeWidgetItem(&tree, {QString("r%1").arg(i), QString::number(i)});
            auto* icon = new QListWidgetItem(QString("r%1").arg(i), &icons);
            row->setSelected(c.selected.count(i) > 0);
            icon->setSelected(c.selected.count(i) > 0);
        }
        QListWidget scratch;
        scratch.addItem("left over");
        subDeleteSelectedItems(&tree, &scratch);
        EXPECT_EQ(treeNames(tree), c.remaining);
        EXPECT_EQ(scratchTexts(scratch), c.scratch);
        subDeleteSelectedItems(&icons);
        EXPECT_EQ(listNames(icons), c.remaining);
    }
}

TEST(ListViewHelpers, DeleteOnAMissingListRaisesToTheCaller)
{
    try {
        subDeleteSelectedItems(nullptr);
        FAIL() << "no error raised";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), 91);
    }
}

TEST(ListViewHelpers, DeleteOnAnEmptyListDoesNothing)
{
    QTreeWidget tree;
    QListWidget scratch;
    scratch.addItem("kept");
    subDeleteSelectedItems(&tree, &scratch);
    EXPECT_EQ(scratchTexts(scratch), QStringList{"kept"});
}

namespace {

// Name, size and date columns, the size and date texts deliberately out of
// order when read as text.
std::unique_ptr<QTreeWidget> makeFileList()
{
    auto tree = std::make_unique<QTreeWidget>();
    tree->setHeaderLabels({"File Name", "Size", "Date"});
    struct Row {
        const char* name;
        const char* size;
        qint64 bytes;
        const char* date;
        QDateTime when;
    };
    const Row rows[] = {
        {"beta.jpg", "9 KB", 9 * 1024, "03/01/2026", QDateTime(QDate(2026, 1, 3), QTime(8, 0))},
        {"Alpha.png", "10 KB", 10 * 1024, "01/02/2025", QDateTime(QDate(2025, 2, 1), QTime(8, 0))},
        {"gamma.tif", "100 KB", 100 * 1024, "02/01/2026", QDateTime(QDate(2026, 1, 2), QTime(8, 0))},
        {"delta.bmp", "2 KB", 2 * 1024, "12/12/2024", QDateTime(QDate(2024, 12, 12), QTime(8, 0))},
    };
    for (const Row& r : rows) {
        auto* item = new ListViewItem(tree.get(), {r.name, r.size, r.date});
        setSortValue(item, 1, r.bytes);
        setSortValue(item, 2, r.when);
    }
    return tree;
}

} // namespace

TEST(ListViewHelpers, SortByColumnUsesValuesAndFlipsOnTheSameColumn)
{
    struct Case {
        std::vector<int> clicks;
        QStringList order;
        int sortOrder;
    };
    const Case cases[] = {
        {{1}, {"delta.bmp", "beta.jpg", "Alpha.png", "gamma.tif"}, 0},
        {{1, 1}, {"gamma.tif", "Alpha.png", "beta.jpg", "delta.bmp"}, 1},
        {{1, 1, 1}, {"delta.bmp", "beta.jpg", "Alpha.png", "gamma.tif"}, 0},
        {{2}, {"delta.bmp", "Alpha.png", "gamma.tif", "beta.jpg"}, 0},
        {{2, 1}, {"delta.bmp", "beta.jpg", "Alpha.png", "gamma.tif"}, 0},
        // The list starts with column 0 as its key, ascending: a first click there flips it.
        {{0}, {"gamma.tif", "delta.bmp", "beta.jpg", "Alpha.png"}, 1},
        {{1, 0}, {"Alpha.png", "beta.jpg", "delta.bmp", "gamma.tif"}, 0},
    };
    for (const Case& c : cases) {
        auto tree = makeFileList();
        for (int column : c.clicks)
            subSortByColumn(tree.get(), column);
        EXPECT_EQ(treeNames(*tree), c.order) << c.clicks.size() << " clicks, last " << c.clicks.back();
        EXPECT_EQ(tree->property("SortKey").toInt(), c.clicks.back());
        EXPECT_EQ(tree->property("SortOrder").toInt(), c.sortOrder);
    }
}

TEST(ListViewHelpers, SortedListKeepsNewRowsInOrder)
{
    auto tree = makeFileList();
    subSortByColumn(tree.get(), 1);
    auto* late = new ListViewItem({"epsilon.gif", "50 KB", "01/01/2026"});
    setSortValue(late, 1, 50 * 1024);
    tree->addTopLevelItem(late);
    EXPECT_EQ(treeNames(*tree), QStringList({"delta.bmp", "beta.jpg", "Alpha.png", "epsilon.gif", "gamma.tif"}));
}

TEST(ListViewHelpers, SortIgnoresAColumnThatDoesNotExist)
{
    auto tree = makeFileList();
    const QStringList before = treeNames(*tree);
    subSortByColumn(tree.get(), 7);
    subSortByColumn(nullptr, 0);
    EXPECT_EQ(treeNames(*tree), before);
    EXPECT_FALSE(tree->isSortingEnabled());
}

namespace {

// Colour of a point near the right end of a cell of the first row.
QColor cellColor(QTreeWidget& tree, int column)
{
    tree.viewport()->repaint();
    const QImage shot = tree.viewport()->grab().toImage();
    const QRect cell = tree.visualRect(tree.model()->index(0, column));
    return shot.pixelColor(cell.right() - 3, cell.center().y());
}

} // namespace

TEST(ListViewHelpers, FullRowSelectChangesOnlyTheHighlight)
{
    QTreeWidget tree;
    tree.resize(400, 200);
    tree.setHeaderLabels({"File Name", "Size", "Type"});
    QPalette pal = tree.palette();
    for (auto group : {QPalette::Active, QPalette::Inactive})
        pal.setColor(group, QPalette::Highlight, Qt::red);
    tree.setPalette(pal);
    tree.setAlternatingRowColors(true);
    tree.setSelectionMode(QAbstractItemView::ExtendedSelection);
    QStyledItemDelegate ownDelegate;
    tree.setItemDelegateForColumn(2, &ownDelegate);
    new QTreeWidgetItem(&tree, {"a.jpg", "1 KB", "JPEG"});
    new QTreeWidgetItem(&tree, {"b.jpg", "2 KB", "JPEG"});
    tree.show();
    tree.topLevelItem(0)->setSelected(true);

    ASSERT_TRUE(fncListViewFullRowSelect(&tree, true, false));
    EXPECT_EQ(cellColor(tree, 0), QColor(Qt::red));
    EXPECT_EQ(cellColor(tree, 1), QColor(Qt::red));

    ASSERT_TRUE(fncListViewFullRowSelect(&tree, false, false));
    EXPECT_FALSE(listViewFullRowSelect(&tree));
    EXPECT_EQ(cellColor(tree, 0), QColor(Qt::red));
    EXPECT_NE(cellColor(tree, 1), QColor(Qt::red));
    // The row is still one selection, and nothing else of the list changed.
    EXPECT_TRUE(tree.topLevelItem(0)->isSelected());
    EXPECT_EQ(tree.selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(tree.selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_TRUE(tree.alternatingRowColors());
    EXPECT_EQ(tree.itemDelegateForColumn(2), &ownDelegate);

    ASSERT_TRUE(fncListViewFullRowSelect(&tree, true, false));
    EXPECT_TRUE(listViewFullRowSelect(&tree));
    EXPECT_EQ(cellColor(tree, 1), QColor(Qt::red));
    EXPECT_EQ(tree.itemDelegateForColumn(2), &ownDelegate);
    tree.setItemDelegateForColumn(2, nullptr);
}

TEST(ListViewHelpers, FullRowSelectErrorIsShownOnlyWhenAsked)
{
    EXPECT_FALSE(fncListViewFullRowSelect(nullptr, true, false));
    EXPECT_TRUE(fakeUi().messages.empty());

    EXPECT_FALSE(fncListViewFullRowSelect(nullptr, true, true));
    ASSERT_EQ(fakeUi().messages.size(), 1u);
    EXPECT_TRUE(fakeUi().messages[0].prompt.startsWith("Error91\t")) << fakeUi().messages[0].prompt.toStdString();
    EXPECT_EQ(fakeUi().messages[0].style, vbInformation);
    EXPECT_EQ(fakeUi().messages[0].title, "Error in Function : fncListViewFullRowSelect");
}

TEST(FontList, FillsTheComboInEnumerationOrder)
{
    QComboBox combo;
    combo.setEditable(true);
    combo.addItem("stale");
    const bool ok = FillFontCombo(&combo, -1, [] { return QStringList{"", "Zeta Sans", "Alpha Serif", "Zeta Sans"}; });
    EXPECT_TRUE(ok);
    QStringList items;
    for (int i = 0; i < combo.count(); ++i)
        items << combo.itemText(i);
    EXPECT_EQ(items, QStringList({"Zeta Sans", "Alpha Serif", "Zeta Sans"}));
    EXPECT_EQ(combo.currentText(), "Zeta Sans");
    EXPECT_TRUE(fakeUi().messages.empty());
}

TEST(FontList, FailedEnumerationSaysSoAndLeavesTheComboEmpty)
{
    QComboBox combo;
    combo.addItem("stale");
    EXPECT_FALSE(FillFontCombo(&combo, 0, [] { return QStringList{}; }));
    EXPECT_EQ(combo.count(), 0);
    ASSERT_EQ(fakeUi().messages.size(), 1u);
    EXPECT_EQ(fakeUi().messages[0].prompt, "Failed to get font info");
    EXPECT_EQ(fakeUi().messages[0].style, vbOKOnly);
    EXPECT_EQ(fakeUi().messages[0].title, APP_TITLE);
}

TEST(FontList, InstalledFontsAreUsableNames)
{
    QComboBox combo;
    const bool ok = FillFontCombo(&combo, -1);
    if (QFontDatabase::families().isEmpty()) {
        EXPECT_FALSE(ok);
        return;
    }
    ASSERT_TRUE(ok);
    ASSERT_GT(combo.count(), 0);
    EXPECT_EQ(combo.currentText(), combo.itemText(0));
    EXPECT_TRUE(fakeUi().messages.empty());
    // Every listed name is an installed family as fontconfig reports it.
    QProcess fcList;
    fcList.start("fc-list", {":", "family"});
    if (!fcList.waitForFinished() || fcList.exitCode() != 0)
        GTEST_SKIP() << "fc-list not available";
    QSet<QString> installed;
    for (const QString& line : QString::fromUtf8(fcList.readAllStandardOutput()).split('\n'))
        for (const QString& name : line.split(','))
            installed.insert(name.trimmed());
    // Qt tells apart same-named families of two foundries as "Name [foundry]".
    static const QRegularExpression foundry(" \\[[^\\]]*\\]$");
    for (int i = 0; i < combo.count(); ++i) {
        const QString family = combo.itemText(i).remove(foundry);
        EXPECT_TRUE(installed.contains(family)) << combo.itemText(i).toStdString();
    }
}
