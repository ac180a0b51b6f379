// Pointer input of the task pane driven with QTest: hover, press and release,
// expand and collapse, wheel, leaving, hosted panels, and handlers that change
// the pane while it walks its groups.
#include "FakeUi.h"
#include "test_explorerbar_support.h"

#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace explorerbar;

namespace {

// Special group with two items, "A" with three items, "B" collapsed with one.
std::unique_ptr<isExplorerBar> filledPane(int h = 400)
{
    // The height decides whether the content overflows: the tests below rely on 120 and 150
    // showing the scroll bar and on 600 leaving it hidden.
    auto eb = shownPane(220, h);
    eb->AddSpecialGroup("Tasks Chart");
    eb->AddItem(ebNumber(-1), "S1", "Resize");
    eb->AddItem(ebNumber(-1), "S2", "Rotate");
    eb->AddGroup("A", "Group A");
    eb->AddItem("A", "A1", "First");
    eb->AddItem("A", "A2", "Second");
    eb->AddItem("A", "A3", "Third");
    eb->AddGroup("B", "Group B");
    eb->AddItem("B", "B1", "Only");
    // B has to start collapsed, because the click tests expect the first click on its header to
    // expand it.
    eb->ExpandGroup("B", false);
    return eb;
}

// Uses the pane's own numbering: -1 is the special group and stored groups count from 1, so 1
// reads Groups[0]. Zero must not be passed, since the index would wrap to a huge value. The
// reference points into the model, so fetch it again after groups have been added or cleared.
const ExplorerGroup& grp(const isExplorerBar& eb, int n)
{
    return n == -1 ? eb.model().SpecialGroup : eb.model().Groups[size_t(n - 1)];
}

// Takes item numbers from 1, like the group numbers. The rectangle is read at the time of the
// call, so a point kept from before a scroll or an expansion may miss the item.
QPoint itemCentre(const isExplorerBar& eb, int g, int i) { return centre(grp(eb, g).Items[size_t(i - 1)].ItemRect); }

// Delivers the event synchronously, so the handlers have run by the time the call returns.
void sendLeave(QWidget* w)
{
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w, &leave);
}

// The delta is in Qt's eighths of a degree, where 120 is one notch and a negative value turns
// towards the user. The pixel delta stays empty, so only the angle can cause scrolling.
void sendWheel(QWidget* w, int delta, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    const QPointF pos(5, 5);
    QWheelEvent e(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, mods, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

// Any header state other than 1 counts, so a header left pressed (3) is caught as well as a hot
// one (2). The special and details groups are checked even when they aren't shown.
bool anyHovered(const isExplorerBar& eb)
{
    auto groupHovered = [](const ExplorerGroup& g) {
        if (g.Hovered || g.HeaderState != 1)
            return true;
        for (const ExplorerItem& it : g.Items)
            if (it.Hovered)
                return true;
        return false;
    };
    if (groupHovered(eb.model().SpecialGroup) || groupHovered(eb.model().DetailsGroup))
        return true;
    for (const ExplorerGroup& g : eb.model().Groups)
        if (groupHovered(g))
            return true;
    return false;
}

} // namespace

TEST(ExplorerBarInput, HoverEventsFollowTheVisitingOrderAndLeavingClearsThem)
{
    auto eb = filledPane();
    EventLog log;
    log.attach(*eb);

    QTest::mouseMove(eb.get(), centre(grp(*eb, 1).HeaderRect));
    EXPECT_EQ(log.events, QStringList({"GroupHover A", "MouseOver"}));
    EXPECT_EQ(grp(*eb, 1).HeaderState, 2);
    EXPECT_EQ(eb->cursor().shape(), Qt::PointingHandCursor);

    log.events.clear();
    // Three pixels across and one down is still inside the same header, and only a change of hover
    // may send events.
    QTest::mouseMove(eb.get(), centre(grp(*eb, 1).HeaderRect) + QPoint(3, 1));
    EXPECT_TRUE(log.events.isEmpty());

    // The header is visited before its own items, so its out event precedes the item's hover.
    QTest::mouseMove(eb.get(), itemCentre(*eb, 1, 2));
    EXPECT_EQ(log.events, QStringList({"GroupOut A", "ItemHover A/A2"}));
    EXPECT_EQ(grp(*eb, 1).HeaderState, 1);

    // Straight from item 2 to item 1: the hover of 1 comes first, by visiting order.
    log.events.clear();
    QTest::mouseMove(eb.get(), itemCentre(*eb, 1, 1));
    EXPECT_EQ(log.events, QStringList({"ItemHover A/A1", "ItemOut A/A2"}));

    log.events.clear();
    // The second leave must add nothing, so the log holds one MouseOut and one ItemOut. On
    // leaving, the pane's event comes first, whereas on entering MouseOver comes after the hover.
    sendLeave(eb.get());
    sendLeave(eb.get());
    EXPECT_EQ(log.events, QStringList({"MouseOut", "ItemOut A/A1"}));
    EXPECT_FALSE(eb->MouseInside());
    EXPECT_FALSE(anyHovered(*eb));
    EXPECT_NE(eb->cursor().shape(), Qt::PointingHandCursor);

    log.events.clear();
    QTest::mouseMove(eb.get(), itemCentre(*eb, -1, 2));
    EXPECT_EQ(log.events, QStringList({"ItemHover Special Group/S2", "MouseOver"}));

    // From a later header back to an earlier item: the item's hover comes first,
    // the header's out after it, and the hand stays over the item.
    QTest::mouseMove(eb.get(), centre(grp(*eb, 2).HeaderRect));
    log.events.clear();
    QTest::mouseMove(eb.get(), itemCentre(*eb, 1, 3));
    EXPECT_EQ(log.events, QStringList({"ItemHover A/A3", "GroupOut B"}));
    EXPECT_EQ(eb->cursor().shape(), Qt::PointingHandCursor);
}

TEST(ExplorerBarInput, HitRuleTakesTopAndBottomEdgesButNotTheSides)
{
    auto eb = filledPane();
    // A copy, so that all eight points derive from the same rectangle whatever the moves do to the
    // model.
    const ExplorerRect r = grp(*eb, 1).HeaderRect;
    const int midX = (r.Left + r.Right) / 2, midY = (r.Top + r.Bottom) / 2;
    // The rows pin down Left < x < Right and Top <= y <= Bottom: a point on a side misses, while
    // one on the top or bottom edge hits.
    struct Case {
        QPoint p;
        bool inside;
    } cases[] = {
        {{r.Left, midY}, false}, {{r.Right, midY}, false}, {{r.Left + 1, midY}, true}, {{r.Right - 1, midY}, true},
        {{midX, r.Top}, true},   {{midX, r.Bottom}, true}, {{midX, r.Top - 1}, false}, {{midX, r.Bottom + 1}, false},
    };
    for (const Case& c : cases) {
        // Starting each row from a point outside every header makes the result depend on this move
        // alone, not on the row before.
        QTest::mouseMove(eb.get(), QPoint(1, 1));
        QTest::mouseMove(eb.get(), c.p);
        EXPECT_EQ(grp(*eb, 1).Hovered, c.inside) << c.p.x() << "," << c.p.y();
    }
}

TEST(ExplorerBarInput, ClickingAHeaderTogglesTheGroupAndLeavesItHot)
{
    auto eb = filledPane();
    EventLog log;
    log.attach(*eb);
    const QPoint b = centre(grp(*eb, 2).HeaderRect);
    QTest::mouseMove(eb.get(), b);
    QTest::mousePress(eb.get(), Qt::LeftButton, {}, b);
    EXPECT_EQ(grp(*eb, 2).HeaderState, 3);
    // Cleared after the press, so the GroupClick checked below must come from the release.
    log.events.clear();
    QTest::mouseRelease(eb.get(), Qt::LeftButton, {}, b);
    EXPECT_TRUE(grp(*eb, 2).Expanded);
    EXPECT_EQ(grp(*eb, 2).HeaderState, 2);
    EXPECT_EQ(log.events, QStringList({"GroupClick 2 expanded"}));

    // The special group reports -1, and collapsing hides its items from hit tests.
    const QPoint s = centre(grp(*eb, -1).HeaderRect);
    log.events.clear();
    QTest::mouseClick(eb.get(), Qt::LeftButton, {}, s);
    EXPECT_FALSE(grp(*eb, -1).Expanded);
    // Stops the test before events[0] is read from an empty list. Only the first entry is
    // compared, so later events are allowed.
    ASSERT_FALSE(log.events.isEmpty());
    EXPECT_EQ(log.events[0], "GroupClick -1 collapsed");

    // Other buttons neither toggle nor click.
    QTest::mouseClick(eb.get(), Qt::RightButton, {}, s);
    EXPECT_FALSE(grp(*eb, -1).Expanded);
}

TEST(ExplorerBarInput, GroupClickHandlerMayOverrideTheNewState)
{
    auto eb = filledPane();
    // The handler receives the proposed state by reference. B is collapsed, so the click proposes
    // true; writing false keeps it collapsed, which shows that the pane applies the value after
    // the handler returns.
    QObject::connect(eb.get(), &isExplorerBar::GroupClick, [](int, bool& e) { e = false; });
    QTest::mouseClick(eb.get(), Qt::LeftButton, {}, centre(grp(*eb, 2).HeaderRect));
    EXPECT_FALSE(grp(*eb, 2).Expanded);
}

TEST(ExplorerBarInput, ItemClickNeedsPressAndReleaseOnTheItem)
{
    auto eb = filledPane();
    EventLog log;
    log.attach(*eb);
    const QPoint a2 = itemCentre(*eb, 1, 2), a3 = itemCentre(*eb, 1, 3);
    QTest::mouseClick(eb.get(), Qt::LeftButton, {}, a2);
    EXPECT_TRUE(log.events.contains("ItemClick A/A2"));
    EXPECT_FALSE(log.events.contains("ItemClick A/A3"));

    log.events.clear();
    QTest::mouseClick(eb.get(), Qt::LeftButton, {}, itemCentre(*eb, -1, 1));
    EXPECT_TRUE(log.events.contains("ItemClick Special Group/S1"));

    log.events.clear();
    QTest::mousePress(eb.get(), Qt::LeftButton, {}, a3);
    // The release lands near the bottom left corner, away from A3. The filter matches by
    // substring, so a click reported for any item would fail the test.
    QTest::mouseRelease(eb.get(), Qt::LeftButton, {}, QPoint(2, eb->height() - 2));
    EXPECT_TRUE(log.events.filter("ItemClick").isEmpty());
}

TEST(ExplorerBarInput, WheelScrollsOneNotchBy32WithinTheRange)
{
    auto eb = filledPane(120);
    QScrollBar* bar = eb->scrollBar();
    ASSERT_TRUE(bar->isVisible());
    const int maximum = bar->maximum();
    // With more than 64 to scroll, a delta of -240 had room for two full steps, so its expected 0
    // means the event was ignored and not clamped.
    ASSERT_GT(maximum, 64);
    // One notch moves by 32 and is then clamped: 40 - 32 gives 8, 10 - 32 gives 0 instead of -22,
    // and maximum - 5 + 32 stops at maximum. Deltas other than a full notch, and notches with Ctrl
    // or Shift, move nothing.
    struct Case {
        int start;
        int delta;
        Qt::KeyboardModifiers mods;
        int expected;
    } cases[] = {
        {0, -120, Qt::NoModifier, 32},     {40, 120, Qt::NoModifier, 8},
        {10, 120, Qt::NoModifier, 0},      {maximum - 5, -120, Qt::NoModifier, maximum},
        {0, -120, Qt::ControlModifier, 0}, {0, -120, Qt::ShiftModifier, 0},
        {0, -60, Qt::NoModifier, 0},       {0, -240, Qt::NoModifier, 0},
    };
    for (const Case& c : cases) {
        bar->setValue(c.start);
        ASSERT_EQ(eb->model().ScrollOffset, c.start);
        sendWheel(eb.get(), c.delta, c.mods);
        EXPECT_EQ(bar->value(), c.expected) << c.start << " " << c.delta;
        EXPECT_EQ(eb->model().ScrollOffset, c.expected);
    }
    // A notch over the bar itself scrolls the same way.
    bar->setValue(0);
    sendWheel(bar, -120);
    EXPECT_EQ(eb->model().ScrollOffset, 32);
    // Header rectangles are stored already scrolled: the first header rests at 16, so an offset of
    // 32 puts it at -16.
    EXPECT_EQ(grp(*eb, -1).HeaderRect.Top, 16 - 32);
}

TEST(ExplorerBarInput, WheelDoesNothingWhileTheBarIsHidden)
{
    auto eb = filledPane(600);
    ASSERT_FALSE(eb->scrollBar()->isVisible());
    const int top = grp(*eb, 1).HeaderRect.Top;
    sendWheel(eb.get(), -120);
    EXPECT_EQ(eb->model().ScrollOffset, 0);
    EXPECT_EQ(grp(*eb, 1).HeaderRect.Top, top);
}

TEST(ExplorerBarInput, ScrollPositionIsClampedWhenTheContentShrinks)
{
    auto eb = filledPane(150);
    QScrollBar* bar = eb->scrollBar();
    ASSERT_TRUE(bar->isVisible());
    // Scrolling to the end first means that any loss of range must pull the position back.
    bar->setValue(bar->maximum());
    const int before = bar->maximum();
    eb->ExpandGroup("A", false);
    EXPECT_LT(bar->maximum(), before);
    EXPECT_LE(eb->model().ScrollOffset, bar->maximum());
    EXPECT_EQ(bar->value(), eb->model().ScrollOffset);
    // Short enough to fit: no bar, nothing scrolled.
    eb->ExpandGroup(ebNumber(-1), false);
    eb->resize(220, 400);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(eb->model().ScrollOffset, 0);
    EXPECT_EQ(grp(*eb, -1).HeaderRect.Top, 16);
}

TEST(ExplorerBarInput, HostedPanelMovesWithItsGroupAndClearsHoverStates)
{
    QWidget host;
    host.resize(300, 500);
    // The host owns both the pane and the panel, so neither is deleted here. With the pane at (0,
    // 0), a position inside it equals the position inside the host.
    auto* eb = new isExplorerBar(&host);
    eb->setGeometry(0, 0, 220, 500);
    auto* panel = new QWidget(&host);
    panel->setObjectName("picDialog");
    panel->resize(50, 80);
    auto* label = new QLabel("Option", panel);
    label->move(10, 10);
    host.show();
    // The visibility checks below need a shown host, because a child of a hidden window reports
    // itself as not visible.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

    eb->AddGroup("T", "Tasks");
    eb->AddItem("T", "t1", "Contrast");
    eb->AddGroup("P", " Task Options");
    eb->SetGroupChild("P", panel);
    // This reference stays usable because no group is added or removed after it. The panel's width
    // is stretched from 50 to that of the header, while its height of 80 is kept and becomes the
    // body height.
    const ExplorerRect& h = eb->model().Groups[1].HeaderRect;
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->geometry(), QRect(h.Left, h.Bottom, h.Right - h.Left, 80));
    EXPECT_EQ(eb->model().Groups[1].BodyHeight, 80);

    const int before = panel->y();
    const int body = eb->model().Groups[0].BodyHeight;
    eb->ExpandGroup("T", false);
    // The group shrinks from body + 6 to 12, so the panel rises by body - 6. A body of 30, for
    // example, would give 36 - 12 = 24.
    EXPECT_EQ(panel->y(),
              before -
                  (body - 6)); // an expanded group with items spans BodyHeight + 6 below its header, a collapsed one 12
    EXPECT_EQ(panel->y(), eb->model().Groups[1].HeaderRect.Bottom);

    eb->ExpandGroup("P", false);
    EXPECT_FALSE(panel->isVisible());
    eb->ExpandGroup("P", true);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->y(), eb->model().Groups[1].HeaderRect.Bottom);

    // Moving from a header onto the panel clears the header's hover.
    EventLog log;
    log.attach(*eb);
    QTest::mouseMove(eb, centre(eb->model().Groups[0].HeaderRect));
    ASSERT_TRUE(eb->model().Groups[0].Hovered);
    // This event goes to the panel and not to the pane, so the pane has to notice it there in
    // order to drop the header's hover.
    QTest::mouseMove(panel, QPoint(30, 40));
    EXPECT_FALSE(eb->model().Groups[0].Hovered);
    EXPECT_TRUE(log.events.contains("GroupOut T"));
}

TEST(ExplorerBarInput, HandlersThatRebuildThePaneDoNotBreakTheWalk)
{
    auto eb = filledPane();
    int rebuilds = 0;
    // Runs inside a signal of the pane and removes the very groups being walked, so no reference
    // to a group or item may be used once the signal returns.
    auto rebuild = [&] {
        ++rebuilds;
        eb->ClearStructure();
        eb->AddGroup("N", "New");
        eb->AddItem("N", "n1", "Fresh");
    };
    auto c1 = QObject::connect(eb.get(), &isExplorerBar::ItemClick, rebuild);
    QTest::mouseClick(eb.get(), Qt::LeftButton, {}, itemCentre(*eb, 1, 2));
    // Disconnected so that the next click counts only the rebuild of its own handler.
    QObject::disconnect(c1);
    ASSERT_EQ(rebuilds, 1);
    ASSERT_EQ(eb->model().GroupCount(), 1);
    EXPECT_EQ(eb->model().Groups[0].Key, "N");

    // A group handler that rebuilds: the flag of the removed group is not written.
    auto c2 = QObject::connect(eb.get(), &isExplorerBar::GroupClick, [&](int, bool& e) {
        rebuild();
        e = false;
    });
    QTest::mouseClick(eb.get(), Qt::LeftButton, {}, centre(eb->model().Groups[0].HeaderRect));
    QObject::disconnect(c2);
    EXPECT_EQ(rebuilds, 2);
    // The click proposed collapsing and the handler wrote false, yet the new N keeps the expanded
    // state it was created with.
    EXPECT_TRUE(eb->model().Groups[0].Expanded);

    // Hover handlers too, while the walk is still going.
    QObject::connect(eb.get(), &isExplorerBar::GroupHover, rebuild);
    QTest::mouseMove(eb.get(), QPoint(1, 1));
    QTest::mouseMove(eb.get(), centre(eb->model().Groups[0].HeaderRect));
    // The rebuilt header lies under the pointer too, but the same move must not report a second
    // hover, which would make this 4.
    EXPECT_EQ(rebuilds, 3);
    EXPECT_EQ(eb->model().GroupCount(), 1);
}
