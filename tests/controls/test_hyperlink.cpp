/*
 * Checks the link control's colour fades, hover state, clicks, caption changes and saved
 * properties. Each test builds a Host, which puts one control in a small window and counts its
 * clicks. Fades are started through the control's methods and then advanced by calling the step
 * functions directly, so the tests need no waiting for timers and the colours per tick are exact.
 * Tests that check visibility or send mouse input show the window first.
 */
#include "FakeUi.h"
#include "controls/Hyperlink.h"
#include "controls/PropertyBag.h"

#include <QLabel>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <tuple>
#include <vector>

namespace {

using Rgb = std::tuple<int, int, int>;

// Colours keep red in the lowest byte, so 0x80FF splits into (255, 128, 0), an orange.
Rgb split(qint32 c) { return {c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF}; }

// Runs the colour fade tick by tick until its timer stops itself; returns
// the colour after every tick that did not end the fade.
std::vector<Rgb> runColorFade(Hyperlink& link)
{
    std::vector<Rgb> seen;
    // The guard ends the loop if a fade never settles, so a broken fade fails the test and does
    // not hang it. The closing jump to the exact target is left out of the list and has to be
    // checked separately.
    for (int guard = 0; guard < 200 && link.ColorFadeRunning(); ++guard) {
        link.stepColorFade();
        if (link.ColorFadeRunning())
            seen.push_back(split(link.TextColor()));
    }
    return seen;
}

// The window owns the control, so link needs no delete. The click handler captures this, so a Host
// must stay where it was built and not be copied. The object name matters to the property bag
// test, where a caption equal to it is treated as the default.
struct Host {
    QWidget window;
    Hyperlink* link;
    int clicks = 0;
    Host()
    {
        window.resize(300, 60);
        link = new Hyperlink(&window);
        link->setObjectName("lblTest");
        link->setGeometry(10, 10, 200, 20);
        link->setCaption("www.example.org");
        QObject::connect(link, &Hyperlink::Click, [this] { ++clicks; });
    }
};

} // namespace

// The step is the distance divided by the divisor and carries no sign: 6 down to 0 gives 2, not
// -2. Halves go to the even neighbour, so a distance of 2 at divisor 4 gives 0 and that channel
// stops short of its target.
TEST(Hyperlink, FadeStepRoundsHalvesToEven)
{
    struct Case {
        int current, target, divisor, step;
    };
    const Case cases[] = {
        {0, 255, 4, 64},               // 63.75
        {0, 128, 4, 32}, {2, 0, 4, 0}, // 0.5 -> 0
        {6, 0, 4, 2},                  // 1.5 -> 2
        {10, 0, 4, 2},                 // 2.5 -> 2
        {0, 14, 4, 4},                 // 3.5 -> 4
        {255, 0, 7, 36},               // 36.43
        {3, 0, 7, 0},    {4, 0, 7, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hyperlink::fadeStep(c.current, c.target, c.divisor), c.step)
            << c.current << " -> " << c.target << " / " << c.divisor;
}

// Each tick covers a quarter of what remains. Red goes 0 + 64 = 64, then 191/4 = 47.75 adds 48 for
// 112, then 143/4 = 35.75 adds 36 for 148. A channel whose step is 0 waits while another still
// moves: green stays at 126 for the last three ticks.
TEST(Hyperlink, HoverFadesFromBlackToOrangeInQuarterSteps)
{
    Host h;
    ASSERT_EQ(h.link->TextColor(), 0);
    ASSERT_EQ(h.link->ForeColorMouse(), 0x80FF);
    h.link->DoMouseActions(true);
    EXPECT_TRUE(h.link->MouseOver());
    EXPECT_FALSE(h.link->FadingTowardIdle());
    EXPECT_TRUE(h.link->ColorFadeRunning());
    EXPECT_EQ(h.link->Speed(), 50);

    const std::vector<Rgb> expected = {{64, 32, 0},   {112, 56, 0},  {148, 74, 0},  {175, 88, 0},
                                       {195, 98, 0},  {210, 106, 0}, {221, 112, 0}, {229, 116, 0},
                                       {235, 119, 0}, {240, 121, 0}, {244, 123, 0}, {247, 124, 0},
                                       {249, 125, 0}, {251, 126, 0}, {252, 126, 0}, {253, 126, 0}};
    EXPECT_EQ(runColorFade(*h.link), expected);
    // The last remaining distances (2 and 2) give no step: jump to the exact colour.
    EXPECT_FALSE(h.link->ColorFadeRunning());
    EXPECT_EQ(h.link->TextColor(), 0x80FF);
    EXPECT_EQ(h.link->label()->palette().color(QPalette::WindowText), QColor(255, 128, 0));
}

// The way back divides by 7 and not 4, so it is slower. The hover fade is run to its end first,
// which makes (255, 128, 0) the exact start. The second tick is 219 - 31 = 188 and 110 - 16 = 94.
TEST(Hyperlink, LeavingFadesBackInSeventhSteps)
{
    Host h;
    h.link->DoMouseActions(true);
    runColorFade(*h.link);
    h.link->DoMouseActions(false);
    EXPECT_FALSE(h.link->MouseOver());
    EXPECT_TRUE(h.link->FadingTowardIdle());
    const std::vector<Rgb> seen = runColorFade(*h.link);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0], Rgb(219, 110, 0)); // 255/7 = 36.4 -> 36, 128/7 = 18.3 -> 18
    EXPECT_EQ(seen[1], Rgb(188, 94, 0));
    EXPECT_EQ(seen.back(), Rgb(3, 3, 0)); // distances of 3 or less end the fade
    EXPECT_EQ(h.link->TextColor(), 0);
}

// This call sets the mouse colour at once and fades from there to idle, without any hover
// beforehand.
TEST(Hyperlink, MouseOutFadeStartsFromTheMouseColour)
{
    Host h;
    h.link->setForeColorMouse(0x0000FF);
    h.link->DoMouseOutFade(true);
    EXPECT_EQ(h.link->TextColor(), 0x0000FF);
    EXPECT_TRUE(h.link->FadingTowardIdle());
    ASSERT_TRUE(h.link->ColorFadeRunning());
    h.link->stepColorFade();
    EXPECT_EQ(split(h.link->TextColor()), Rgb(219, 0, 0)); // 255/7 = 36.4 -> 36
    runColorFade(*h.link);
    EXPECT_EQ(h.link->TextColor(), 0);
}

// Reversal neither jumps to the full hover colour nor finishes the first fade; only the target and
// the divisor change.
TEST(Hyperlink, ReversingMidwayFadesFromTheCurrentColour)
{
    Host h;
    h.link->DoMouseActions(true);
    h.link->stepColorFade();
    h.link->stepColorFade(); // (112, 56, 0)
    h.link->DoMouseActions(false);
    h.link->stepColorFade();
    EXPECT_EQ(split(h.link->TextColor()), Rgb(96, 48, 0)); // 112/7 = 16, 56/7 = 8
}

// The first two clicks go to the control itself, one at a point covered by the label and one
// beside it. The last goes to the label widget, whose events must reach the control exactly once.
TEST(Hyperlink, OneClickRaisesOneClickEvent)
{
    Host h;
    h.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&h.window));
    const QPoint onLabel = h.link->label()->geometry().center();
    const QPoint besideLabel(h.link->width() - 3, h.link->height() / 2);
    // The second point is useful only if the label is narrower than the control.
    ASSERT_FALSE(h.link->label()->geometry().contains(besideLabel));

    for (QPoint p : {onLabel, besideLabel}) {
        h.clicks = 0;
        QTest::mouseClick(h.link, Qt::LeftButton, Qt::NoModifier, p);
        EXPECT_EQ(h.clicks, 1) << p.x() << "," << p.y();
        // After the click the pointer counts as over the control.
        EXPECT_TRUE(h.link->MouseOver());
    }
    // The label's own mouse events reach the control, never a second handler.
    h.clicks = 0;
    QTest::mouseClick(h.link->label(), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_EQ(h.clicks, 1);
}

TEST(Hyperlink, MovingOverAndOffTogglesHover)
{
    Host h;
    h.link->setShowRectangle(true);
    // isVisible() is true only when the parents are shown too, so without this the checks on the
    // shape would fail whatever the hover state.
    h.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&h.window));
    auto* shape = h.link->findChild<QWidget*>("Shape1");
    ASSERT_NE(shape, nullptr);
    QTest::mouseMove(h.link, QPoint(5, 5));
    EXPECT_TRUE(h.link->MouseOver());
    EXPECT_TRUE(shape->isVisible());
    // Sent directly, so leaving takes effect before the next line and does not depend on where the
    // real pointer is.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(h.link, &leave);
    EXPECT_FALSE(h.link->MouseOver());
    EXPECT_FALSE(shape->isVisible());
    EXPECT_TRUE(h.link->FadingTowardIdle());
}

// Only one of the two arrows is visible at a time, and the label moves right by an arrow's width
// to make room. Turning the arrows off hides both, even while hovered, and moves the label back to
// 0.
TEST(Hyperlink, CarrotArrowsFollowHover)
{
    Host h;
    h.link->setShowRectangle(true);
    h.link->setShowCarrot(true);
    EXPECT_FALSE(h.link->ShowRectangle()); // the arrow replaces the rectangle
    h.window.show();
    auto* idleArrow = h.link->findChild<QLabel*>("Image1");
    auto* hoverArrow = h.link->findChild<QLabel*>("Image2");
    EXPECT_TRUE(idleArrow->isVisible());
    EXPECT_FALSE(hoverArrow->isVisible());
    EXPECT_EQ(h.link->label()->x(), hoverArrow->width());
    h.link->DoMouseActions(true);
    EXPECT_FALSE(idleArrow->isVisible());
    EXPECT_TRUE(hoverArrow->isVisible());
    h.link->setShowCarrot(false);
    EXPECT_FALSE(idleArrow->isVisible());
    EXPECT_FALSE(hoverArrow->isVisible());
    EXPECT_EQ(h.link->label()->x(), 0);
}

// The blank exists only in the label; Caption() returns the text as it was set. The handler is
// connected after Host has set its own caption, so only this one change is counted.
TEST(Hyperlink, CaptionKeepsALeadingBlankInTheLabel)
{
    Host h;
    int changes = 0;
    QObject::connect(h.link, &Hyperlink::Change, [&] { ++changes; });
    h.link->setCaption("Visit us");
    EXPECT_EQ(h.link->Caption(), "Visit us");
    EXPECT_EQ(h.link->label()->text(), " Visit us");
    EXPECT_EQ(changes, 1);
}

// A new caption is shown in two halves: the old text fades from black to white, is exchanged while
// it cannot be seen against the white background, and the new text fades back to black. The
// channels move by different amounts: 20, 30 and 10 up on the first tick, and the same amounts
// down from 255 on the way back.
TEST(Hyperlink, CaptionFadeFadesOutReplacesAndFadesIn)
{
    Host h;
    h.link->setFadeChange(true);
    EXPECT_EQ(h.link->TextColor(), 0);
    EXPECT_EQ(h.link->ForeColorIdle(), 0);
    EXPECT_EQ(h.link->BackColor(), 0xFFFFFF);
    EXPECT_FALSE(h.link->ShowCarrot());
    // Colours given in this mode are forced back to black on white.
    h.link->setForeColorIdle(0x0000FF);
    h.link->setBackColor(0x00FF00);
    EXPECT_EQ(h.link->ForeColorIdle(), 0);
    EXPECT_EQ(h.link->BackColor(), 0xFFFFFF);
    // Hover does nothing in this mode.
    h.link->DoMouseActions(true);
    EXPECT_FALSE(h.link->MouseOver());
    EXPECT_FALSE(h.link->ColorFadeRunning());

    const QString before = h.link->label()->text();
    h.link->setCaption("Second");
    EXPECT_TRUE(h.link->CaptionFadeRunning());
    EXPECT_TRUE(h.link->CaptionFadingOut());
    h.link->stepCaptionFade();
    EXPECT_EQ(split(h.link->TextColor()), Rgb(20, 30, 10));
    EXPECT_EQ(h.link->label()->text(), before);

    int guard = 0;
    while (h.link->CaptionFadingOut() && guard++ < 100)
        h.link->stepCaptionFade();
    // Replaced once white, with no leading blank.
    EXPECT_EQ(h.link->TextColor(), 0xFFFFFF);
    EXPECT_EQ(h.link->label()->text(), "Second");
    h.link->stepCaptionFade();
    EXPECT_EQ(split(h.link->TextColor()), Rgb(235, 225, 245));
    // The counter carries on from the first loop, so 200 bounds both halves together.
    while (h.link->CaptionFadeRunning() && guard++ < 200)
        h.link->stepCaptionFade();
    EXPECT_FALSE(h.link->CaptionFadeRunning());
    EXPECT_EQ(h.link->TextColor(), 0);
    EXPECT_EQ(h.link->Caption(), "Second");

    // The same caption again starts nothing.
    h.link->setCaption("Second");
    EXPECT_FALSE(h.link->CaptionFadeRunning());
}

TEST(Hyperlink, RefusedSpeedShowsInvalidPropertyValue)
{
    for (int bad : {-1, 0, 70000}) {
        // Messages collect in a shared object, so it is emptied for each value; otherwise the
        // count of one would fail from the second round on.
        fakeUi().clear();
        Host h;
        h.link->setSpeed(120);
        h.link->setSpeed(bad);
        ASSERT_EQ(fakeUi().messages.size(), 1u) << bad;
        EXPECT_EQ(fakeUi().messages[0].prompt, "Invalid property value");
        // The mask keeps only the icon part of the style, so the choice of buttons does not affect
        // the check.
        EXPECT_EQ(fakeUi().messages[0].style & 0x70, vbCritical);
        EXPECT_EQ(h.link->Speed(), 120);
    }
}

// Only values that differ from their defaults are written. Caption and font are therefore first
// set to the object name and the window's font, which must leave the bag empty. Some stored names
// differ from the method names, such as "ShowRec" and "Enabled", and reading depends on the stored
// ones.
TEST(Hyperlink, PropertyBagKeepsEveryPropertyInOrder)
{
    Host a;
    PropertyBag fresh;
    a.link->setCaption("lblTest");
    a.link->setFont(a.window.font());
    a.link->WriteProperties(fresh);
    EXPECT_TRUE(fresh.names().isEmpty()) << fresh.names().join(",").toStdString();

    a.link->setForeColorIdle(0x112233);
    a.link->setForeColorMouse(0x0000FF);
    a.link->setBackColor(0xFFFFFF);
    a.link->setCaption("Home page");
    QFont f = a.window.font();
    f.setBold(true);
    a.link->setFont(f);
    a.link->setLabelEnabled(false);
    a.link->setAlignment(1);
    a.link->setShowRectangle(true);
    a.link->setSpeed(20);
    PropertyBag bag;
    a.link->WriteProperties(bag);
    EXPECT_EQ(bag.names(), QStringList({"ForeColorIdle", "ForeColorMouse", "BackColor", "Caption", "Font", "Enabled",
                                        "Alignment", "ShowRec", "Speed"}));
    EXPECT_EQ(bag.ReadProperty("Caption", QString()).toString(), "Home page");

    Host b;
    b.link->ReadProperties(bag);
    EXPECT_EQ(b.link->ForeColorIdle(), 0x112233);
    // Reading the idle colour must also apply it to the text at once, without a fade.
    EXPECT_EQ(b.link->TextColor(), 0x112233);
    EXPECT_EQ(b.link->ForeColorMouse(), 0x0000FF);
    EXPECT_EQ(b.link->BackColor(), 0xFFFFFF);
    EXPECT_EQ(b.link->Caption(), "Home page");
    EXPECT_TRUE(b.link->Font().bold());
    EXPECT_FALSE(b.link->Enabled());
    EXPECT_EQ(b.link->Alignment(), 1);
    EXPECT_TRUE(b.link->ShowRectangle());
    EXPECT_EQ(b.link->Speed(), 20);
    EXPECT_FALSE(b.link->ShowCarrot());
    EXPECT_FALSE(b.link->FadeChange());

    // Right alignment puts the label against the right edge.
    EXPECT_EQ(b.link->label()->geometry().right(), b.link->width() - 1);
}
