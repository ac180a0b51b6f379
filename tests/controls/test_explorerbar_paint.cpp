// Painting of the task pane, checked by probing pixels of its surface away from
// text: gradient ends of headers, bodies and frames, the pane background,
// item states, Classic buttons and hosted panel colours, in every scheme.
#include "FakeUi.h"
#include "test_explorerbar_support.h"

#include "controls/ExplorerBarColors.h"
#include "controls/ExplorerBarPainter.h"

#include <QApplication>
#include <QLabel>
#include <QRadioButton>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace explorerbar;

namespace {

// The scheme is set through a free function and outlives any single pane, so it is put back after
// each test. Otherwise a test that sets no scheme would depend on which one ran before it.
class ExplorerBarPaint : public ::testing::Test {
protected:
    void TearDown() override { setVisualStyleScheme(SchemeNormalColor); }
};

::testing::AssertionResult near(const QColor& actual, const QColor& expected, int tolerance = 3)
{
    // Each channel must be within the tolerance on its own. The default of 3 absorbs the small
    // drift of a gradient between its end and the probed pixel; flat fills are compared with 0.
    if (std::abs(actual.red() - expected.red()) <= tolerance &&
        std::abs(actual.green() - expected.green()) <= tolerance &&
        std::abs(actual.blue() - expected.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << actual.name().toStdString() << ", expected "
                                         << expected.name().toStdString();
}

// Looks for one exact match, so blended edge pixels of smoothed text do not count.
bool regionHasColour(const QImage& img, const QRect& r, const QColor& c)
{
    // Clipping keeps pixel() inside the image. An area wholly outside becomes empty, the loops do
    // not run and the result is false.
    const QRect area = r.intersected(img.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (img.pixel(x, y) == c.rgb())
                return true;
    return false;
}

// The scheme is set before the pane exists, so its first paint already uses it. The special group
// is addressed as number -1 and is kept apart from Groups, so A is Groups[0] and B is Groups[1]. A
// is expanded with two items, B collapsed with none.
std::unique_ptr<isExplorerBar> schemePane(const QString& scheme)
{
    setVisualStyleScheme(scheme);
    auto eb = shownPane(220, 400);
    eb->AddSpecialGroup("Tasks Chart");
    eb->AddItem(ebNumber(-1), "S1", "Resize");
    eb->AddGroup("A", "Group A");
    eb->AddItem("A", "A1", "First item");
    eb->AddItem("A", "A2", "Second item");
    eb->AddGroup("B", "Group B");
    eb->ExpandGroup("B", false);
    return eb;
}

// The right limit comes from the content width and not from the item, so the area does not depend
// on how wide the caption turns out in the current font.
QRect itemTextArea(const isExplorerBar& eb, const ExplorerItem& it)
{
    return QRect(QPoint(it.ItemRect.Left + 20, it.ItemRect.Top),
                 QPoint(eb.model().ContentWidth - 13, it.ItemRect.Bottom));
}

// Expected colours of one scheme. In a gradient, From is the left end and To the right end; equal
// values mean a flat fill.
struct SchemeLook {
    QString scheme;
    QColor background;               // pane, top left
    QColor specialFrom, specialTo;   // special header gradient ends
    QColor headerFrom, headerTo;     // normal header gradient ends
    QColor specialBody, body, frame; // body fills and their left frame
};

// The Classic row is built from system colours read at the time of the call, while the three
// styled schemes have fixed values.
std::vector<SchemeLook> looks()
{
    const QColor window = OleToColor(COLOR_WINDOW);
    const QColor face = OleToColor(COLOR_BTNFACE);
    const QColor highlight = OleToColor(COLOR_HIGHLIGHT);
    return {
        {"Metallic",
         {196, 200, 212},
         {119, 119, 146},
         {180, 182, 199},
         {255, 255, 255},
         {214, 215, 224},
         {240, 241, 245},
         {240, 241, 245},
         Qt::white},
        {"HomeStead",
         {204, 217, 173},
         {119, 140, 64},
         {150, 168, 103},
         {255, 252, 236},
         {224, 231, 184},
         {246, 246, 236},
         {246, 246, 236},
         Qt::white},
        {"NormalColor",
         {123, 162, 231},
         {0, 73, 181},
         {41, 93, 206},
         {255, 255, 255},
         {198, 211, 247},
         {239, 243, 255},
         {214, 223, 247},
         Qt::white},
        {"Classic", window, highlight, highlight, face, face, window, window, face},
    };
}

} // namespace

// The probes avoid text: header text starts further right than 4 px, row 12 is halfway down the 24
// px header, and 3 px below the header lies above the first item. The frame is a single column at
// the header's left edge, so it is compared exactly.
TEST_F(ExplorerBarPaint, HeadersBodiesAndBackgroundTakeTheColoursOfEachScheme)
{
    for (const SchemeLook& look : looks()) {
        const std::string s = look.scheme.toStdString();
        auto eb = schemePane(look.scheme);
        ASSERT_EQ(eb->ColorScheme(), look.scheme);
        const QImage& img = eb->surface();
        EXPECT_TRUE(near(img.pixelColor(2, 2), look.background)) << s << " background";

        const ExplorerRect sp = eb->model().SpecialGroup.HeaderRect;
        EXPECT_TRUE(near(img.pixelColor(sp.Left + 4, sp.Top + 12), look.specialFrom)) << s << " special left";
        EXPECT_TRUE(near(img.pixelColor(sp.Right - 2, sp.Top + 12), look.specialTo)) << s << " special right";
        EXPECT_TRUE(near(img.pixelColor(sp.Left + 4, sp.Bottom + 3), look.specialBody)) << s << " special body";

        const ExplorerGroup& a = eb->model().Groups[0];
        const ExplorerRect h = a.HeaderRect;
        EXPECT_TRUE(near(img.pixelColor(h.Left + 4, h.Top + 12), look.headerFrom)) << s << " header left";
        EXPECT_TRUE(near(img.pixelColor(h.Right - 2, h.Top + 12), look.headerTo)) << s << " header right";
        EXPECT_TRUE(near(img.pixelColor(h.Left + 4, h.Bottom + 3), look.body)) << s << " body";
        EXPECT_TRUE(near(img.pixelColor(h.Left, h.Bottom + 5), look.frame, 0)) << s << " body frame";
        // Nothing below the collapsed group: the pane background shows there.
        const ExplorerRect b = eb->model().Groups[1].HeaderRect;
        EXPECT_NE(img.pixelColor(b.Left, b.Bottom + 5).rgb(), look.frame.rgb()) << s << " collapsed body";
    }
}

// Each step checks both that the new colour is present and that the previous one is gone. The
// second half matters because text drawn over the old text without clearing it would leave pixels
// of the earlier state behind.
TEST_F(ExplorerBarPaint, HotAndPressedItemsAreDrawnInTheirColoursAndRestored)
{
    for (const SchemeLook& look : looks()) {
        const std::string s = look.scheme.toStdString();
        auto eb = schemePane(look.scheme);
        const ExplorerItem& a2 = eb->model().Groups[0].Items[1];
        const QRect area = itemTextArea(*eb, a2);
        const QColor hot = OleToColor(COLOR_HIGHLIGHT);
        const QColor pressed = OleToColor(COLOR_GRADIENTACTIVECAPTION);
        const QColor normal = OleToColor(COLOR_BTNTEXT);
        EXPECT_FALSE(regionHasColour(eb->surface(), area, hot)) << s;

        QTest::mouseMove(eb.get(), centre(a2.ItemRect));
        EXPECT_TRUE(regionHasColour(eb->surface(), area, hot)) << s << " hot";
        EXPECT_FALSE(regionHasColour(eb->surface(), area, normal)) << s << " hot";
        eb->Refresh(); // a full repaint keeps the item under the pointer hot
        EXPECT_TRUE(regionHasColour(eb->surface(), area, hot)) << s << " hot after repaint";

        QTest::mousePress(eb.get(), Qt::LeftButton, {}, centre(a2.ItemRect));
        EXPECT_TRUE(regionHasColour(eb->surface(), area, pressed)) << s << " pressed";
        EXPECT_FALSE(regionHasColour(eb->surface(), area, hot)) << s << " pressed";
        // The button is released away from the item, so the press ends without the pointer over
        // it. The move that follows puts the pointer outside, and the item must return to its
        // normal colour.
        QTest::mouseRelease(eb.get(), Qt::LeftButton, {}, QPoint(1, 1));

        QTest::mouseMove(eb.get(), QPoint(1, 1));
        EXPECT_TRUE(regionHasColour(eb->surface(), area, normal)) << s << " normal again";
        EXPECT_FALSE(regionHasColour(eb->surface(), area, hot)) << s << " normal again";
        EXPECT_FALSE(regionHasColour(eb->surface(), area, pressed)) << s << " normal again";
    }
}

// The button's edges are probed at 4 and 20 px from its origin, 32 px left of the content's right
// edge. Raised means light at top and left and dark at bottom and right; sunken is the same with
// the two colours exchanged.
TEST_F(ExplorerBarPaint, ClassicButtonsAreFlatRaisedOrSunkenWithTheChevronOfTheState)
{
    auto eb = schemePane(SchemeClassic);
    const QColor face = OleToColor(COLOR_BTNFACE), light = OleToColor(COLOR_BTNHIGHLIGHT),
                 dark = OleToColor(COLOR_BTNSHADOW), text = OleToColor(COLOR_BTNTEXT);
    // With equal colours a raised and a sunken button would look the same, and the cases below
    // would prove nothing.
    ASSERT_NE(light, dark);
    struct Case {
        const char* name;
        // Counts from 1: 1 is the expanded group A, 2 the collapsed group B. One is subtracted to
        // index Groups.
        int group;
        int state; // 1 pointer away, 2 hovered, 3 pressed
        QColor topLeft, bottomRight;
        bool expanded;
    } cases[] = {
        {"flat expanded", 1, 1, face, face, true},     {"hot expanded", 1, 2, light, dark, true},
        {"pressed expanded", 1, 3, dark, light, true}, {"flat collapsed", 2, 1, face, face, false},
        {"hot collapsed", 2, 2, light, dark, false},
    };
    for (const Case& c : cases) {
        const ExplorerRect h = eb->model().Groups[size_t(c.group - 1)].HeaderRect;
        // Each case starts with the pointer outside, so hover left over from the previous case
        // cannot leak in. State 3 then needs both the move and the press.
        QTest::mouseMove(eb.get(), QPoint(1, 1));
        if (c.state >= 2)
            QTest::mouseMove(eb.get(), QPoint(h.Left + 20, h.Top + 5));
        if (c.state == 3)
            QTest::mousePress(eb.get(), Qt::LeftButton, {}, QPoint(h.Left + 20, h.Top + 5));
        const QImage& img = eb->surface();
        const int bl = eb->model().ContentWidth - 32, bt = h.Top;
        EXPECT_EQ(img.pixel(bl + 10, bt + 4), c.topLeft.rgb()) << c.name << " top";
        EXPECT_EQ(img.pixel(bl + 4, bt + 10), c.topLeft.rgb()) << c.name << " left";
        EXPECT_EQ(img.pixel(bl + 10, bt + 20), c.bottomRight.rgb()) << c.name << " bottom";
        EXPECT_EQ(img.pixel(bl + 20, bt + 10), c.bottomRight.rgb()) << c.name << " right";
        // Up chevron starts at (9, 11), down chevron at (9, 8).
        EXPECT_EQ(img.pixel(bl + 9, bt + 11) == text.rgb(), c.expanded) << c.name << " chevron";
        // Probing the start pixel of both chevrons shows that the right one is drawn and also that
        // the other is not.
        EXPECT_EQ(img.pixel(bl + 9, bt + 8) == text.rgb(), !c.expanded) << c.name << " chevron";
        if (c.state == 3)
            QTest::mouseRelease(eb.get(), Qt::LeftButton, {}, QPoint(1, 1));
        // The release outside must not toggle the group. A changed state would move the headers
        // below it and spoil the cases that follow.
        ASSERT_EQ(eb->model().Groups[size_t(c.group - 1)].Expanded, c.expanded) << c.name;
    }
    // The special group's chevron is drawn in the window colour on the highlight.
    const ExplorerRect sp = eb->model().SpecialGroup.HeaderRect;
    const int bl = eb->model().ContentWidth - 32;
    EXPECT_EQ(eb->surface().pixel(bl + 9, sp.Top + 11), OleToColor(COLOR_WINDOW).rgb());
    EXPECT_EQ(eb->surface().pixel(bl + 9, sp.Top + 8), OleToColor(COLOR_HIGHLIGHT).rgb());
}

// The panel starts as a sibling of the pane, and SetGroupChild makes it the content of the group.
// Host and children are built anew for each scheme, and the host deletes them at the end of the
// pass.
TEST_F(ExplorerBarPaint, HostedPanelAndItsLabelsTakeThePanelColour)
{
    for (const SchemeLook& look : looks()) {
        const std::string s = look.scheme.toStdString();
        setVisualStyleScheme(look.scheme);
        QWidget host;
        host.resize(300, 400);
        auto* eb = new isExplorerBar(&host);
        eb->setGeometry(0, 0, 220, 400);
        auto* panel = new QWidget(&host);
        panel->setObjectName("picEditPreview");
        panel->resize(60, 90);
        auto* label = new QLabel("Label", panel);
        auto* option = new QRadioButton("Option", panel);
        // Moved down so that the option button does not cover the label, which stays at the
        // panel's origin.
        option->move(0, 40);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        eb->AddGroup("P", "Task Basket");
        eb->SetGroupChild("P", panel);

        const QImage shot = panel->grab().toImage();
        // Measured from the far corner of the grabbed image and not from 60 x 90, because the pane
        // may resize a panel it hosts.
        EXPECT_TRUE(near(shot.pixelColor(shot.width() - 4, shot.height() - 4), look.body)) << s << " panel";
        // Corners of the label and the option button, where no text or indicator is drawn.
        EXPECT_TRUE(near(shot.pixelColor(label->geometry().topLeft()), look.body, 0)) << s << " label";
        EXPECT_TRUE(near(shot.pixelColor(option->geometry().topLeft()), look.body, 0)) << s << " option";
        EXPECT_TRUE(near(shot.pixelColor(option->geometry().bottomRight()), look.body, 0)) << s << " option";
    }
}

// The special header starts at 16 px where a normal first header starts at 10. The icon reaches up
// into that space, so a red pixel 4 px above the header shows it is not clipped to the header.
TEST_F(ExplorerBarPaint, SpecialIconOverlapsAboveTheHeaderAndTheBackgroundDarkensTheBody)
{
    setVisualStyleScheme(SchemeMetallic);
    auto eb = shownPane(220, 400);
    QImage icon(32, 32, QImage::Format_RGB32);
    icon.fill(Qt::red);
    QImage background(100, 10, QImage::Format_RGB32);
    background.fill(Qt::white);
    // The left half is black and the right half stays white, so the two halves show how the
    // picture combines with the body.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 50; ++x)
            background.setPixelColor(x, y, Qt::black);
    eb->AddSpecialGroup("Tasks Chart", icon, background);
    eb->AddItem(ebNumber(-1), "S1", "Resize");
    const ExplorerGroup& sp = eb->model().SpecialGroup;
    const ExplorerRect h = sp.HeaderRect;
    EXPECT_EQ(eb->surface().pixelColor(20, h.Top - 4), QColor(Qt::red));
    const int bodyW = h.Right - h.Left;
    EXPECT_EQ(eb->surface().pixelColor(h.Left + 3, h.Bottom + sp.BodyHeight - 3), QColor(Qt::black));
    // The expected colour is the plain Metallic body and not white: at this end the picture must
    // leave the body as it was, while black at the left end replaces it.
    EXPECT_TRUE(
        near(eb->surface().pixelColor(h.Left + bodyW - 4, h.Bottom + sp.BodyHeight - 3), QColor(240, 241, 245), 0));
}

// sendEvent delivers the event before it returns, so the pane has handled the change by the next
// line. The header rectangle taken before the change is still used, as a scheme change is not
// expected to move the headers.
TEST_F(ExplorerBarPaint, ThemeChangeRepaintsInTheNewScheme)
{
    auto eb = schemePane(SchemeClassic);
    const ExplorerRect h = eb->model().Groups[0].HeaderRect;
    setVisualStyleScheme(SchemeMetallic);
    QEvent change(QEvent::ThemeChange);
    QApplication::sendEvent(eb.get(), &change);
    EXPECT_EQ(eb->ColorScheme(), SchemeMetallic);
    EXPECT_TRUE(near(eb->surface().pixelColor(h.Left + 4, h.Top + 12), Qt::white));
}

// The second colour itself is not reached: step i of n is i/n of the way. Across 100 px the last
// column is 99/100 of 255, about 252; down 10 rows the last is 9/10 of (200, 100, 0), which is
// (180, 90, 0). Direction 0 runs across, 1 runs down.
TEST_F(ExplorerBarPaint, DoGradientRunsFromTheFirstColourToJustBeforeTheSecond)
{
    struct Case {
        OleColor from, to;
        int dir;
        QPoint first, last;
        QColor firstColour, lastColour;
    } cases[] = {
        {RGBColor(0, 0, 0), RGBColor(255, 255, 255), 0, {10, 15}, {109, 15}, QColor(0, 0, 0), QColor(252, 252, 252)},
        {RGBColor(0, 0, 0), RGBColor(200, 100, 0), 1, {15, 10}, {15, 19}, QColor(0, 0, 0), QColor(180, 90, 0)},
        {RGBColor(10, 20, 30), RGBColor(10, 20, 30), 0, {10, 10}, {109, 19}, QColor(10, 20, 30), QColor(10, 20, 30)},
    };
    for (const Case& c : cases) {
        auto eb = shownPane(220, 100);
        EXPECT_TRUE(eb->DoGradient(c.from, c.to, c.dir, 10, 10, 100, 10));
        EXPECT_TRUE(near(eb->surface().pixelColor(c.first), c.firstColour, 0));
        EXPECT_TRUE(near(eb->surface().pixelColor(c.last), c.lastColour, 1));
    }
}

// The captions are long runs without spaces, so wrapping at words cannot make them fit. The
// content is added at 200 x 200 and then resized, which makes the resize itself lay out and paint
// again.
TEST_F(ExplorerBarPaint, ExtremeSizesAndPicturesLayOutAndPaintInEveryScheme)
{
    QImage dot(1, 1, QImage::Format_RGB32);
    dot.fill(Qt::black);
    const QSize sizes[] = {{0, 0}, {1, 1}, {30, 20}, {100, 60}, {2000, 50}};
    for (const SchemeLook& look : looks()) {
        for (const QSize& size : sizes) {
            setVisualStyleScheme(look.scheme);
            auto eb = shownPane(200, 200);
            eb->AddSpecialGroup("Tasks Chart", dot, dot);
            eb->AddItem(ebNumber(-1), "S1", QString(500, QLatin1Char('x')));
            eb->AddGroup("A", QString(300, QLatin1Char('y')));
            eb->AddItem("A", "A1", "word " + QString(200, QLatin1Char('z')));
            eb->AddDetailsGroup("Details", "Title", "Text");
            eb->SetDetailsImage(dot);
            eb->resize(size);
            const std::string s =
                look.scheme.toStdString() + " " + std::to_string(size.width()) + "x" + std::to_string(size.height());
            // A view of 0 x 0 still has a surface of one pixel, so painting and probing have a
            // real image to work on.
            EXPECT_EQ(eb->surface().size(), size.expandedTo(QSize(1, 1))) << s;
            // Everything is taller than these views, so the bar is up and scrolled to the top.
            EXPECT_TRUE(eb->scrollBar()->isVisible()) << s;
            EXPECT_EQ(eb->model().ScrollOffset, 0) << s;
            EXPECT_EQ(eb->model().SpecialGroup.HeaderRect.Top, 16) << s;
        }
    }
}

// The switch decides which of two colours the caption takes, and each case also checks that the
// other is absent. That only means something if the colours differ, hence the check before the
// loop.
TEST_F(ExplorerBarPaint, StyledHeaderTextUsesTheStyleColourOrTheSystemHighlight)
{
    const QColor styleText(33, 93, 198), highlight = OleToColor(COLOR_HIGHLIGHT);
    ASSERT_NE(styleText.rgb(), highlight.rgb());
    struct Case {
        bool uxText;
        QColor present, absent;
    } cases[] = {{true, styleText, highlight}, {false, highlight, styleText}};
    for (const Case& c : cases) {
        auto eb = schemePane(SchemeNormalColor);
        eb->setUseUxThemeText(c.uxText);
        // Wide capitals with heavy strokes make it likely that some pixels carry the pure text
        // colour, which the exact comparison needs.
        eb->SetGroupCaption("A", "MMMM WWWW HHHH");
        const ExplorerRect h = eb->model().Groups[0].HeaderRect;
        // Starts where the header text starts and stops 2 px before the area of the button at the
        // right, so the chevron cannot supply a matching pixel.
        const QRect text(QPoint(h.Left + 12, h.Top), QPoint(h.Right - 26, h.Bottom - 1));
        EXPECT_TRUE(regionHasColour(eb->surface(), text, c.present)) << c.uxText;
        EXPECT_FALSE(regionHasColour(eb->surface(), text, c.absent)) << c.uxText;
    }
}
