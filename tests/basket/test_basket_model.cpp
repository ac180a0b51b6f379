// The basket's model: its rows as values follow every change, each change is
// told, a column sort orders the rows as the view shows them, and a block of
// rows moves whole with the view's selection following it.
#include "basket/BasketList.h"

#include <QItemSelectionModel>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Only the name varies: both paths are built from it and the other fields are fixed, so a test can
// rebuild the row it expects and compare it whole. The fixed resolution text also gives the sort
// test a column in which all cells are equal.
BasketItem item(const QString& name)
{
    return BasketItem{name,
                      QStringLiteral("/work/") + name,
                      QStringLiteral("4 X 3"),
                      QStringLiteral("1 KB"),
                      QStringLiteral("JPEG"),
                      QStringLiteral("/photos/") + name,
                      QString()};
}

// Reads the stored values directly, while shownNames goes through index and data; comparing both
// to one list shows that the two stay in step.
QStringList names(const BasketList& basket)
{
    QStringList out;
    for (const BasketItem& row : basket.rows())
        out << row.FileName;
    return out;
}

// Names as the model hands them to a view.
QStringList shownNames(const BasketList& basket)
{
    QStringList out;
    for (int i = 0; i < basket.rowCount(); ++i)
        out << basket.index(i, kBasketFileName).data().toString();
    return out;
}

// Clears first, so the rows given are the whole content, and returns the same basket so that a
// sort can be chained to the call.
BasketList& fill(BasketList& basket, const QStringList& rows)
{
    basket.clear();
    for (const QString& name : rows)
        basket.append(item(name), QImage(), 0);
    return basket;
}

} // namespace

TEST(BasketModel, RowsFollowEachChangeAndEachChangeIsTold)
{
    BasketList basket;
    basket.append(item(QStringLiteral("a")), QImage(), 1);
    ASSERT_EQ(basket.rows(), std::vector<BasketItem>{item(QStringLiteral("a"))});
    // Created after the first append, so the spy holds only signals sent from here on.
    QSignalSpy told(&basket, &BasketList::changed);

    struct Step {
        const char* what;
        std::function<void()> change;
        QStringList rows;
    };
    // The steps build on each other: each list of rows is what the step before left, changed once.
    // Removing row 0 of a, b, c leaves b, c, so the rename of row 1 turns c into z. Reordering the
    // steps would break the expected lists.
    const Step steps[] = {
        {"rows added",
         [&] {
             basket.append(item(QStringLiteral("b")), QImage(), 2);
             basket.append(item(QStringLiteral("c")), QImage(), 3);
         },
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {"a row removed", [&] { basket.removeRow(0); }, {QStringLiteral("b"), QStringLiteral("c")}},
        {"a row renamed",
         [&] { basket.setData(basket.index(1, kBasketFileName), QStringLiteral("z")); },
         {QStringLiteral("b"), QStringLiteral("z")}},
        {"sorted",
         [&] { basket.sort(kBasketFileName, Qt::DescendingOrder); },
         {QStringLiteral("z"), QStringLiteral("b")}},
        {"moved", [&] { basket.placeRows({1}, 0); }, {QStringLiteral("b"), QStringLiteral("z")}},
        {"cleared", [&] { basket.clear(); }, {}},
    };
    for (const Step& s : steps) {
        told.clear();
        s.change();
        // Asks for at least one signal, not an exact count, since a step may make several changes;
        // the first one appends twice.
        EXPECT_FALSE(told.isEmpty()) << s.what;
        EXPECT_EQ(names(basket), s.rows) << s.what;
        EXPECT_EQ(shownNames(basket), s.rows) << s.what;
    }
    // The fields of a renamed row other than its name stay as they were.
    basket.append(item(QStringLiteral("d")), QImage(), 4);
    // The last step emptied the basket, so the row just appended is row 0.
    ASSERT_TRUE(basket.rename(0, QStringLiteral("e")));
    BasketItem renamed = item(QStringLiteral("d"));
    renamed.FileName = QStringLiteral("e");
    EXPECT_EQ(basket.rows(), std::vector<BasketItem>{renamed});
    EXPECT_EQ(basket.index(0, 0).data(TagRole).toString(), renamed.PageFile);
    EXPECT_EQ(basket.index(0, 0).data(BasketSourceRole).toString(), renamed.SourcePath);
    EXPECT_EQ(basket.index(0, kBasketPath).data().toString(), renamed.SourcePath);
    // The number given to append with the row is still there after the rename.
    EXPECT_EQ(basket.index(0, 0).data(BasketSmallIconRole).toInt(), 4);
}

TEST(BasketModel, AColumnSortIsStableCaseBlindAndKeptForNewAndRenamedRows)
{
    BasketList basket;
    struct Case {
        const char* what;
        int column;
        Qt::SortOrder order;
        QStringList rows, sorted;
    } cases[] = {
        {"case does not split names", kBasketFileName, Qt::AscendingOrder, {"b", "C", "a", "B"}, {"a", "B", "b", "C"}},
        {"descending", kBasketFileName, Qt::DescendingOrder, {"b", "C", "a"}, {"C", "b", "a"}},
        // Equal cells keep the order they had, either way.
        {"equal cells ascending", kBasketResolution, Qt::AscendingOrder, {"x", "y", "z"}, {"x", "y", "z"}},
        {"equal cells descending", kBasketResolution, Qt::DescendingOrder, {"x", "y", "z"}, {"x", "y", "z"}},
    };
    for (const Case& c : cases) {
        // A new basket for each case, so a sort kept from the case before cannot order the rows
        // while they are being added.
        BasketList fresh;
        fill(fresh, c.rows).sort(c.column, c.order);
        EXPECT_EQ(names(fresh), c.sorted) << c.what;
    }
    // While the sort holds, a new row goes to its place and a renamed one moves.
    fill(basket, {"d", "b", "f"}).sort(kBasketFileName, Qt::AscendingOrder);
    // The returned index is where the row ended up after sorting: c goes between b and d, so row
    // 1, not the last row.
    const QModelIndex added = basket.append(item(QStringLiteral("c")), QImage(), 0);
    EXPECT_EQ(added.row(), 1);
    EXPECT_EQ(names(basket), QStringList({"b", "c", "d", "f"}));
    // Renaming b to e takes it from row 0 to row 2, between d and f.
    basket.rename(0, QStringLiteral("e"));
    EXPECT_EQ(names(basket), QStringList({"c", "d", "e", "f"}));
    // A row placed by the user ends the sort: new rows come last again.
    basket.placeRows({3}, 0);
    EXPECT_FALSE(basket.sortKept());
    // The name a would come first if the sort still held, so finding it last shows that the sort
    // has ended.
    basket.append(item(QStringLiteral("a")), QImage(), 0);
    EXPECT_EQ(names(basket), QStringList({"f", "c", "d", "e", "a"}));
}

TEST(BasketModel, AMovedBlockKeepsEachRowWholeAndTheSelectionFollows)
{
    BasketList basket;
    fill(basket, {"r1", "r2", "r3", "r4", "r5"});
    // The selection model keeps persistent indexes, which follow a row only when the model reports
    // where it went. Rows rewritten in place would leave the selection on positions 0 and 2.
    QItemSelectionModel selection(&basket);
    for (int r : {0, 2})
        selection.select(basket.index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // NoUpdate sets the current row, r3, without touching the selection made above.
    selection.setCurrentIndex(basket.index(2, 0), QItemSelectionModel::NoUpdate);
    // The target counts positions before the move: 4 is r5, so the block lands just ahead of it,
    // in rows 2 and 3. The rows are passed as 2, 0 yet keep their basket order, r1 before r3.
    basket.placeRows({2, 0}, 4);
    EXPECT_EQ(names(basket), QStringList({"r2", "r4", "r1", "r3", "r5"}));
    for (int i = 0; i < basket.size(); ++i) {
        const QString name = basket.rows()[size_t(i)].FileName;
        EXPECT_EQ(basket.rows()[size_t(i)], item(name)) << i;
        EXPECT_EQ(basket.index(i, 0).data(TagRole).toString(), QStringLiteral("/work/") + name) << i;
    }
    QStringList selected;
    for (int i = 0; i < basket.size(); ++i)
        if (selection.isSelected(basket.index(i, 0)))
            selected << basket.rows()[size_t(i)].FileName;
    EXPECT_EQ(selected, QStringList({"r1", "r3"}));
    EXPECT_EQ(selection.currentIndex().row(), 3);
}
