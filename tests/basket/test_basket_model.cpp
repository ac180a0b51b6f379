// The basket model bound to its view: the rows as values follow every change
// the user makes in the view, and a change is told before the rows are read.
#include "basket/BasketList.h"
#include "mainwindow/BasketView.h"

#include <QSignalSpy>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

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

void addRow(QTreeWidget& view, const QString& name) { subSetBasketItem(new QTreeWidgetItem(&view), item(name)); }

QStringList names(const BasketList& basket)
{
    QStringList out;
    for (const BasketItem& row : basket.rows())
        out << row.FileName;
    return out;
}

} // namespace

TEST(BasketModel, RowsFollowTheViewAndEachChangeIsTold)
{
    QTreeWidget view;
    view.setColumnCount(5);
    addRow(view, QStringLiteral("a"));
    BasketList basket;
    subBindBasketList(&view, &basket);
    ASSERT_EQ(basket.rows(), std::vector<BasketItem>{item(QStringLiteral("a"))});
    QSignalSpy told(&basket, &BasketList::changed);

    struct Step {
        const char* what;
        std::function<void()> change;
        QStringList rows;
    };
    const Step steps[] = {
        {"rows added",
         [&] {
             addRow(view, QStringLiteral("b"));
             addRow(view, QStringLiteral("c"));
         },
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {"a row removed", [&] { delete view.takeTopLevelItem(0); }, {QStringLiteral("b"), QStringLiteral("c")}},
        {"a row renamed",
         [&] { view.topLevelItem(1)->setText(kBasketFileName, QStringLiteral("z")); },
         {QStringLiteral("b"), QStringLiteral("z")}},
        {"sorted",
         [&] { view.sortItems(kBasketFileName, Qt::DescendingOrder); },
         {QStringLiteral("z"), QStringLiteral("b")}},
        {"cleared", [&] { view.clear(); }, {}},
    };
    for (const Step& s : steps) {
        told.clear();
        s.change();
        EXPECT_FALSE(told.isEmpty()) << s.what;
        EXPECT_EQ(names(basket), s.rows) << s.what;
    }
    // The fields of a renamed row other than its name stay as they were.
    addRow(view, QStringLiteral("d"));
    view.topLevelItem(0)->setText(kBasketFileName, QStringLiteral("e"));
    BasketItem renamed = item(QStringLiteral("d"));
    renamed.FileName = QStringLiteral("e");
    EXPECT_EQ(basket.rows(), std::vector<BasketItem>{renamed});
}
