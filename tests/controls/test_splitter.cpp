#include "controls/PropertyBag.h"
#include "controls/Splitter.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A shown splitter of the given pixel size with two plain panes.
struct Rig {
    QWidget window;
    Splitter* spl;
    QWidget* first;
    QWidget* second;
    QStringList events;

    Rig(int orientation, QSize size, int position)
    {
        window.resize(size);
        spl = new Splitter(&window);
        spl->setObjectName("splTest");
        first = new QWidget(spl);
        first->setObjectName("paneA");
        second = new QWidget(spl);
        second->setObjectName("paneB");
        spl->setOrientation(orientation);
        spl->setGeometry(QRect(QPoint(0, 0), size));
        spl->setLeftOrTopControl(first);
        spl->setRightOrBottomControl(second);
        spl->setSplitterPosition(position);
        window.show();
        QObject::connect(spl, &Splitter::SplitBegin, [this] { events << "SplitBegin"; });
        QObject::connect(spl, &Splitter::SplitMove, [this] { events << "SplitMove"; });
        QObject::connect(spl, &Splitter::SplitComplete, [this] { events << "SplitComplete"; });
    }
    QWidget* bar() const { return spl->findChild<QWidget*>("picSplitter"); }
    QWidget* mover() const { return spl->findChild<QWidget*>("picMover"); }
};

void sendMouse(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(local), w->mapToGlobal(QPointF(local)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace

TEST(Splitter, ScreenIsFifteenTwipsPerPixel)
{
    // The numbers in the tests below assume 96 dpi, as on the offscreen platform.
    ASSERT_DOUBLE_EQ(Splitter::twipsPerPixelX(), 15.0);
    ASSERT_DOUBLE_EQ(Splitter::twipsPerPixelY(), 15.0);
}

TEST(Splitter, SettersClampPositionAndLimits)
{
    enum Prop { Position, Max, Min };
    struct Case {
        int min, max; // limits before the change
        Prop prop;
        int value;
        int expected;
    };
    const Case cases[] = {
        {10, 90, Position, 95, 90}, {10, 90, Position, 5, 10}, {10, 90, Position, 33, 33}, {10, 90, Max, 150, 99},
        {0, 90, Max, -5, 1},        {10, 90, Max, -5, 11},     {10, 90, Max, 100, 100},    {0, 90, Max, 0, 0},
        {10, 90, Max, 5, 11},       {10, 100, Min, 150, 99},   {10, 90, Min, 150, 89},     {10, 90, Min, -5, 1},
        {10, 90, Min, 0, 0},        {10, 90, Min, 95, 89},     {10, 90, Min, 40, 40},
    };
    for (const Case& c : cases) {
        Splitter s;
        s.setSplitterMin(0);
        s.setSplitterMax(c.max);
        s.setSplitterMin(c.min);
        ASSERT_EQ(s.SplitterMin(), c.min);
        ASSERT_EQ(s.SplitterMax(), c.max);
        SCOPED_TRACE(testing::Message() << "prop " << c.prop << " value " << c.value);
        switch (c.prop) {
        case Position:
            s.setSplitterPosition(c.value);
            EXPECT_EQ(s.SplitterPosition(), c.expected);
            break;
        case Max:
            s.setSplitterMax(c.value);
            EXPECT_EQ(s.SplitterMax(), c.expected);
            break;
        case Min:
            s.setSplitterMin(c.value);
            EXPECT_EQ(s.SplitterMin(), c.expected);
            break;
        }
    }
}

TEST(Splitter, PanesAndBarTileTheSplitter)
{
    struct Case {
        int orientation;
        QSize size;
        int position;
        QRect first, bar, second;
    };
    const Case cases[] = {
        // 9000 twips wide, bar at 4500..4570 twips
        {0, {600, 400}, 50, {0, 0, 300, 400}, {300, 0, 5, 400}, {305, 0, 295, 400}},
        // 6000 twips high, bar at 4200..4270 twips
        {1, {600, 400}, 70, {0, 0, 600, 280}, {0, 280, 600, 5}, {0, 285, 600, 115}},
        // 4995 twips wide: bar at int(1648.35) = 1648 twips, edges rounded to pixels
        {0, {333, 200}, 33, {0, 0, 110, 200}, {110, 0, 5, 200}, {115, 0, 218, 200}},
    };
    for (const Case& c : cases) {
        Rig rig(c.orientation, c.size, c.position);
        SCOPED_TRACE(c.position);
        EXPECT_EQ(rig.first->geometry(), c.first);
        EXPECT_EQ(rig.bar()->geometry(), c.bar);
        EXPECT_EQ(rig.second->geometry(), c.second);
        EXPECT_FALSE(rig.mover()->isVisible());
    }
}

TEST(Splitter, ResizePlacesTheBarFromThePercentage)
{
    Rig rig(1, {600, 400}, 25);
    rig.spl->resize(600, 200); // 3000 twips: bar at 750 twips = 50 px
    EXPECT_EQ(rig.bar()->geometry(), QRect(0, 50, 600, 5));
    EXPECT_EQ(rig.first->geometry(), QRect(0, 0, 600, 50));
    EXPECT_EQ(rig.second->geometry(), QRect(0, 55, 600, 145));
}

TEST(Splitter, UnlinkedPaneKeepsItsPlaceAndCanBeLinkedAgain)
{
    Rig rig(0, {600, 400}, 50);
    rig.spl->setLeftOrTopControl(nullptr);
    rig.first->setGeometry(1, 2, 30, 40);
    rig.spl->setSplitterPosition(20);
    EXPECT_EQ(rig.first->geometry(), QRect(1, 2, 30, 40));
    EXPECT_EQ(rig.bar()->geometry(), QRect(120, 0, 5, 400));
    EXPECT_EQ(rig.second->geometry(), QRect(125, 0, 475, 400));

    // A control from elsewhere is taken inside the splitter when linked.
    QWidget outside(&rig.window);
    outside.show();
    rig.spl->setLeftOrTopControl(&outside);
    EXPECT_EQ(outside.parentWidget(), rig.spl);
    EXPECT_TRUE(outside.isVisible());
    EXPECT_EQ(outside.geometry(), QRect(0, 0, 120, 400));
    rig.spl->setLeftOrTopControl(nullptr);
    outside.setParent(nullptr);
}

TEST(Splitter, DesignerModeMovesOnlyTheBar)
{
    Rig rig(0, {600, 400}, 50);
    rig.spl->setUserMode(false);
    const QRect before = rig.first->geometry();
    rig.spl->setSplitterPosition(30);
    EXPECT_EQ(rig.bar()->geometry(), QRect(180, 0, 5, 400));
    EXPECT_EQ(rig.first->geometry(), before);
}

TEST(Splitter, TooSmallForTheBarStopsAtTheFirstNegativePane)
{
    Rig rig(1, {600, 400}, 90);
    const QRect secondBefore = rig.second->geometry();
    rig.spl->resize(600, 2); // 30 twips: bar at 27, second pane height 30 - 27 - 70 < 0
    EXPECT_EQ(rig.first->geometry(), QRect(0, 0, 600, 2));
    EXPECT_EQ(rig.second->geometry(), secondBefore);
}

TEST(Splitter, DeletedPaneIsForgotten)
{
    Rig rig(0, {600, 400}, 50);
    delete rig.first;
    EXPECT_EQ(rig.spl->LeftOrTopControl(), nullptr);
    rig.spl->setSplitterPosition(40);
    EXPECT_EQ(rig.second->geometry(), QRect(245, 0, 355, 400));
}

TEST(Splitter, DragPositionIsTruncatedPercentInsideStrictLimits)
{
    struct Case {
        double extent, offset;
        int expected;
    };
    const Case cases[] = {
        {7000, 2000, 28},                  // 100 / 3.5 = 28.57
        {9000, 8100, -1},                  // exactly the maximum: outside
        {9000, 8085, 89}, {9000, 900, -1}, // exactly the minimum
        {9000, 915, 10},  {0, 0, -1},      // empty splitter never moves
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitterGeometry::dragPosition(c.extent, c.offset, 10, 90), c.expected) << c.offset;
}

TEST(Splitter, DragMovesTheMoverAndCommitsOnRelease)
{
    Rig rig(0, {600, 400}, 50); // bar at 4500 twips (300 px)
    QWidget* bar = rig.bar();
    sendMouse(bar, QEvent::MouseButtonPress, {2, 10}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(rig.mover()->isVisible());
    sendMouse(bar, QEvent::MouseMove, {-100, 10}, Qt::NoButton, Qt::LeftButton); // offset 3000
    EXPECT_EQ(rig.spl->SplitterPosition(), 33);
    EXPECT_EQ(rig.mover()->geometry(), QRect(200, 0, 5, 400));
    // The panes follow only on release.
    EXPECT_EQ(rig.first->geometry(), QRect(0, 0, 300, 400));
    sendMouse(bar, QEvent::MouseButtonRelease, {-100, 10}, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(rig.mover()->isVisible());
    EXPECT_EQ(rig.bar()->geometry(), QRect(200, 0, 5, 400));
    EXPECT_EQ(rig.first->geometry(), QRect(0, 0, 200, 400));
    EXPECT_EQ(rig.second->geometry(), QRect(205, 0, 395, 400));
    EXPECT_EQ(rig.events, QStringList({"SplitBegin", "SplitMove", "SplitComplete"}));
}

TEST(Splitter, DragStopsAtTheLimits)
{
    Rig rig(0, {600, 400}, 50);
    QWidget* bar = rig.bar();
    sendMouse(bar, QEvent::MouseButtonPress, {2, 10}, Qt::LeftButton, Qt::LeftButton);
    sendMouse(bar, QEvent::MouseMove, {239, 10}, Qt::NoButton, Qt::LeftButton); // offset 8085
    EXPECT_EQ(rig.spl->SplitterPosition(), 89);
    sendMouse(bar, QEvent::MouseMove, {240, 10}, Qt::NoButton, Qt::LeftButton); // offset 8100 = max
    sendMouse(bar, QEvent::MouseMove, {280, 10}, Qt::NoButton, Qt::LeftButton); // beyond
    EXPECT_EQ(rig.spl->SplitterPosition(), 89);
    EXPECT_DOUBLE_EQ(rig.spl->moverRect().left(), 8085);
    sendMouse(bar, QEvent::MouseButtonRelease, {280, 10}, Qt::LeftButton, Qt::NoButton);
    EXPECT_DOUBLE_EQ(rig.spl->barRect().left(), 8085);
    EXPECT_EQ(rig.first->geometry(), QRect(0, 0, 539, 400));
    EXPECT_EQ(rig.events, QStringList({"SplitBegin", "SplitMove", "SplitMove", "SplitMove", "SplitComplete"}));

    // The next resize places the bar from the stored percentage again.
    rig.spl->resize(300, 400); // 4500 twips: int(4500 * 89 / 100) = 4005 twips = 267 px
    EXPECT_EQ(rig.bar()->geometry(), QRect(267, 0, 5, 400));
}

TEST(Splitter, MovingWithoutAButtonChangesNothing)
{
    Rig rig(1, {600, 400}, 50);
    sendMouse(rig.bar(), QEvent::MouseMove, {10, -50}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(rig.spl->SplitterPosition(), 50);
    EXPECT_EQ(rig.mover()->geometry(), rig.bar()->geometry());
    EXPECT_FALSE(rig.mover()->isVisible());
    EXPECT_TRUE(rig.events.isEmpty());
}

TEST(Splitter, NewSplitterStoresNothing)
{
    Splitter s;
    PropertyBag bag;
    s.WriteProperties(bag);
    EXPECT_TRUE(bag.names().isEmpty());
    EXPECT_EQ(s.SplitterWidth(), 70);
    EXPECT_EQ(s.SplitterColor(), 0x8000000Fu);
    EXPECT_TRUE(s.Enabled());
}

TEST(Splitter, PropertiesSurviveAWriteAndRead)
{
    Rig rig(1, {600, 400}, 40);
    rig.spl->setSplitterMax(80);
    rig.spl->setSplitterMin(20);
    rig.spl->setSplitterColor(0x0000FF);
    rig.spl->setSplitterWidth(90);
    rig.spl->setBarEnabled(false);
    PropertyBag bag;
    rig.spl->WriteProperties(bag);
    EXPECT_EQ(bag.names(),
              QStringList({"Enabled", "LeftOrTopControl", "Orientation", "RightOrBottomControl", "SplitterPosition",
                           "SplitterMax", "SplitterMin", "SplitterColor", "SplitterWidth"}));

    auto copy = new Splitter(&rig.window);
    copy->resize(600, 400);
    copy->ReadProperties(bag);
    EXPECT_FALSE(copy->Enabled());
    EXPECT_EQ(copy->LeftOrTopControl(), rig.first);
    EXPECT_EQ(copy->RightOrBottomControl(), rig.second);
    EXPECT_EQ(copy->Orientation(), 1);
    EXPECT_EQ(copy->SplitterPosition(), 40);
    EXPECT_EQ(copy->SplitterMax(), 80);
    EXPECT_EQ(copy->SplitterMin(), 20);
    EXPECT_EQ(copy->SplitterColor(), 0x0000FFu);
    EXPECT_EQ(copy->SplitterWidth(), 90);
    // Laid out for the horizontal bar read last: 2400 twips top pane, bar 90 twips.
    EXPECT_EQ(rig.first->geometry(), QRect(0, 0, 600, 160));
    EXPECT_EQ(rig.second->geometry(), QRect(0, 166, 600, 234));
}

TEST(Splitter, ReadingAppliesLimitsBeforeThePosition)
{
    struct Case {
        int max, min, position;
        int expectedMax, expectedMin, expectedPosition;
    };
    const Case cases[] = {
        {30, 10, 60, 30, 10, 30},
        {90, 95, 50, 90, 89, 89},
        {90, 10, 5, 90, 10, 10},
    };
    for (const Case& c : cases) {
        PropertyBag bag;
        bag.WriteProperty("SplitterMax", c.max, 90);
        bag.WriteProperty("SplitterMin", c.min, 10);
        bag.WriteProperty("SplitterPosition", c.position, 50);
        Splitter s;
        s.ReadProperties(bag);
        EXPECT_EQ(s.SplitterMax(), c.expectedMax);
        EXPECT_EQ(s.SplitterMin(), c.expectedMin);
        EXPECT_EQ(s.SplitterPosition(), c.expectedPosition);
    }
}
