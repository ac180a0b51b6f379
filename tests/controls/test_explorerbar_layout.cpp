// The layout pass as a pure function, with a text measurer whose numbers are
// easy to follow: 6 px per character (7 bold), 13 px per line (14 bold),
// greedy wrapping at spaces.
#include "controls/ExplorerBarLayout.h"

#include <QStringList>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace explorerbar;

namespace {

// Gives the layout metrics that can be worked out by hand, so the expected rectangles below depend
// on no installed font. Both methods use the same character widths, which keeps a measured width
// and a wrapped height consistent with each other.
class FixedMeasurer final : public ExplorerTextMeasurer {
public:
    int textWidth(const QString& text, bool bold) const override { return int(text.size()) * (bold ? 7 : 6); }
    int textHeight(int left, int right, const QString& text, bool bold) const override
    {
        // Splitting an empty string still yields one empty word, so without this exit an empty
        // text would be one line tall.
        if (text.isEmpty())
            return 0;
        // Division drops a partial character: a 56 px column holds 9 regular characters. The
        // minimum of 1 covers columns that are too narrow or have right before left, where words
        // then tend to take a line each.
        const int maxChars = std::max(1, (right - left) / (bold ? 7 : 6));
        int lines = 1, current = 0;
        for (const QString& word : text.split(QLatin1Char(' '))) {
            if (current == 0)
                current = int(word.size());
            else if (current + 1 + word.size() <= maxChars)
                current += 1 + int(word.size());
            else {
                // The word moves down whole and is never split, even when it is longer than a
                // line. With 10 characters to a line, "alpha beta" fits exactly (5 + 1 + 4), and
                // "gamma" would make 16, so it opens line two.
                ++lines;
                current = int(word.size());
            }
        }
        return lines * (bold ? 14 : 13);
    }
};

// The key doubles as the caption. Item keys and Index count from 1, while the Items vector counts
// from 0, so the first item of group "G" is "G1" at Items[0].
ExplorerGroup group(const QString& key, std::initializer_list<QString> captions, bool expanded = true)
{
    ExplorerGroup g;
    g.Key = key;
    g.Caption = key;
    g.Expanded = expanded;
    int i = 0;
    for (const QString& c : captions) {
        ExplorerItem it;
        it.Key = key + QString::number(++i);
        it.Caption = c;
        it.Index = i;
        g.Items.push_back(it);
    }
    return g;
}

// Describes the pane before the pass: barVisible and offset are the state left by an earlier
// layout, which the pass may overrule. The 16 px bar width is what turns a 120 px view into 104 px
// of content.
ExplorerLayoutInput view(int w, int h, bool barVisible = false, int offset = 0)
{
    ExplorerLayoutInput in;
    in.scaleWidth = w;
    in.scaleHeight = h;
    in.scrollBarWidth = 16;
    in.scrollBarVisible = barVisible;
    in.scrollOffset = offset;
    return in;
}

} // namespace

// With no content the overflow is 0 - 300. The bar and the offset of 40 passed in are both
// dropped, and the content gets the full 200 px back.
TEST(ExplorerLayout, EmptyPaneHidesTheBarAndOverflowsNegatively)
{
    ExplorerBarModel m;
    const auto r = CalculateExplorerLayout(m, view(200, 300, true, 40), FixedMeasurer());
    EXPECT_EQ(r.overflow, -300);
    EXPECT_FALSE(r.scrollBarVisible);
    EXPECT_EQ(r.scrollOffset, 0);
    EXPECT_EQ(r.contentWidth, 200);
}

// The pass writes rectangles and body heights into the model and returns the scroll figures. Item
// widths here are the text plus 21 px: "Open" gives 20 + 21 + 4 * 6 = 65, "Save all" gives 20 + 21
// + 8 * 6 = 89. Consecutive items are 8 px apart.
TEST(ExplorerLayout, SpecialCollapsedExpandedAndPanelGroupsStackAsSpecified)
{
    QWidget panel;
    panel.resize(180, 50);
    ExplorerBarModel m;
    m.SpecialGroupVisible = true;
    m.SpecialGroup = group(SpecialGroupKey, {"Open", "Save all"});
    m.Groups.push_back(group("G1", {"never placed"}, false));
    m.Groups.push_back(group("G2", {}));
    ExplorerGroup p = group("P", {});
    p.Child = &panel;
    m.Groups.push_back(p);

    const auto r = CalculateExplorerLayout(m, view(200, 400), FixedMeasurer());

    EXPECT_EQ(m.SpecialGroup.HeaderRect, (ExplorerRect{8, 16, 192, 40}));
    EXPECT_EQ(m.SpecialGroup.Items[0].ItemRect, (ExplorerRect{20, 50, 65, 63}));
    EXPECT_EQ(m.SpecialGroup.Items[1].ItemRect, (ExplorerRect{20, 71, 89, 84}));
    EXPECT_EQ(m.SpecialGroup.BodyHeight, 60);
    // A collapsed group takes 10 + 24 + 12.
    EXPECT_EQ(m.Groups[0].HeaderRect, (ExplorerRect{8, 114, 192, 138}));
    EXPECT_EQ(m.Groups[1].HeaderRect, (ExplorerRect{8, 160, 192, 184}));
    // An expanded group without items still gets a body, unlike a collapsed one. With a panel, the
    // body is as tall as the panel.
    EXPECT_EQ(m.Groups[1].BodyHeight, 22);
    EXPECT_EQ(m.Groups[2].HeaderRect, (ExplorerRect{8, 222, 192, 246}));
    EXPECT_EQ(m.Groups[2].BodyHeight, 50);
    // A group with a panel of height 50 takes 10 + 24 + 50 + 2.
    EXPECT_EQ(r.overflow, 298 - 400);
    EXPECT_FALSE(r.scrollBarVisible);
}

// The content is 122 px tall in a 100 px view, so the bar takes 16 px and the captions are
// measured for 104. "alpha beta" needs 10 characters and no longer fits on one line, so each word
// has its own: 4 * 13 = 52 = 96 - 44.
TEST(ExplorerLayout, ShowingTheBarNarrowsTheContentAndRewrapsCaptions)
{
    ExplorerBarModel m;
    m.Groups.push_back(group("G", {"alpha beta gamma delta"}));
    const auto r = CalculateExplorerLayout(m, view(120, 100), FixedMeasurer());

    ASSERT_TRUE(r.scrollBarVisible);
    EXPECT_EQ(r.contentWidth, 104);
    EXPECT_EQ(m.ContentWidth, 104);
    EXPECT_EQ(m.Groups[0].HeaderRect, (ExplorerRect{8, 10, 96, 34}));
    // Four lines at the narrower width; the right edge keeps within ContentWidth - 16.
    EXPECT_EQ(m.Groups[0].Items[0].ItemRect, (ExplorerRect{20, 44, 88, 96}));
    EXPECT_EQ(r.overflow, 22);
    EXPECT_EQ(r.scrollMaximum, 22);
    EXPECT_EQ(r.scrollLargeChange, 100);
    EXPECT_EQ(r.scrollSmallChange, 4);
}

// The largest useful offset is 122 - 100 = 22. An offset of 30 is cut to 22, which puts the header
// at 10 - 22 = -12 and the item at 44 - 22 = 22.
TEST(ExplorerLayout, ScrollOffsetShiftsEveryRectangleAndIsClampedToTheOverflow)
{
    struct Case {
        int offset;
        int expectedOffset;
    } cases[] = {{0, 0}, {12, 12}, {22, 22}, {30, 22}, {100000, 22}};
    for (const Case& c : cases) {
        ExplorerBarModel m;
        m.Groups.push_back(group("G", {"alpha beta gamma delta"}));
        const auto r = CalculateExplorerLayout(m, view(120, 100, true, c.offset), FixedMeasurer());
        EXPECT_EQ(r.scrollOffset, c.expectedOffset) << c.offset;
        EXPECT_EQ(m.Groups[0].HeaderRect.Top, 10 - c.expectedOffset) << c.offset;
        EXPECT_EQ(m.Groups[0].Items[0].ItemRect.Top, 44 - c.expectedOffset) << c.offset;
    }
}

// An overflow of exactly 0 counts as fitting, so the bar appears only when content is taller than
// the view: 92 - 80 = 12. The maximum is compared only in that case.
TEST(ExplorerLayout, ContentThatFitsHidesTheBarAndResetsTheOffset)
{
    // Two collapsed groups: 92 px of content.
    struct Case {
        int height;
        bool barBefore;
        int offsetBefore;
        bool barAfter;
        int maximum;
    } cases[] = {
        {92, true, 5, false, 1}, // exactly as tall as the view
        {92, false, 0, false, 1},
        {200, true, 30, false, 1}, // shorter than the view
        {80, false, 0, true, 12},  // taller: the bar appears
    };
    for (const Case& c : cases) {
        ExplorerBarModel m;
        m.Groups.push_back(group("A", {}, false));
        m.Groups.push_back(group("B", {}, false));
        const auto r = CalculateExplorerLayout(m, view(200, c.height, c.barBefore, c.offsetBefore), FixedMeasurer());
        EXPECT_EQ(r.scrollBarVisible, c.barAfter) << c.height;
        EXPECT_EQ(r.scrollOffset, 0) << c.height;
        EXPECT_EQ(m.Groups[0].HeaderRect.Top, 10) << c.height;
        if (c.barAfter) {
            EXPECT_EQ(r.scrollMaximum, c.maximum);
        }
    }
}

// The scroll range is still computed, 46 - 20 = 26, but an invisible pane neither shows the bar
// nor gives up width for it.
TEST(ExplorerLayout, HiddenPaneLeavesTheBarHidden)
{
    ExplorerBarModel m;
    m.Groups.push_back(group("A", {}, false));
    ExplorerLayoutInput in = view(200, 20);
    in.controlVisible = false;
    const auto r = CalculateExplorerLayout(m, in, FixedMeasurer());
    EXPECT_FALSE(r.scrollBarVisible);
    EXPECT_EQ(r.scrollMaximum, 26);
    EXPECT_EQ(r.contentWidth, 200);
}

// A square picture shifts the text by width - 116: 84 px at width 200, -16 px at width 100. It
// also adds 8 px to the body, so 51 + 84 + 8 = 143. At width 100 the text column is 56 px, which
// wraps the text to three lines, 26 px more: 51 - 16 + 8 + 26 = 69.
TEST(ExplorerLayout, DetailsGroupWithAndWithoutPicture)
{
    struct Case {
        int width;
        bool picture;
        ExplorerRect textRect;
        int bodyHeight;
    } cases[] = {
        {200, false, {20, 58, 176, 103}, 51},
        {200, true, {20, 142, 176, 187}, 143},
        // Below 116 px the picture allowance is negative and the title moves up.
        {100, true, {20, 42, 76, 113}, 69},
    };
    for (const Case& c : cases) {
        ExplorerBarModel m;
        m.DetailsGroupVisible = true;
        m.DetailsGroup.Key = DetailsGroupKey;
        m.DetailsTitle = "Info";
        m.DetailsText = "Some details here";
        if (c.picture) {
            m.DetailsImage = QImage(8, 8, QImage::Format_RGB32);
            m.DetailsImage.fill(Qt::red);
        }
        CalculateExplorerLayout(m, view(c.width, 300), FixedMeasurer());
        EXPECT_EQ(m.DetailsGroup.HeaderRect, (ExplorerRect{8, 8, c.width - 8, 32})) << c.width << c.picture;
        EXPECT_EQ(m.DetailsTextRect, c.textRect) << c.width << c.picture;
        EXPECT_EQ(m.DetailsGroup.BodyHeight, c.bodyHeight) << c.width << c.picture;
    }
}

// Both the total height and the requested offset exceed what a signed 16-bit number holds. The
// last header lands at 10 + 68954 - 60000 = 8964; a truncated coordinate would miss this value.
TEST(ExplorerLayout, LongContentKeepsPositionsBeyondSixteenBits)
{
    ExplorerBarModel m;
    for (int i = 0; i < 1500; ++i)
        m.Groups.push_back(group(QString::number(i), {}, false));
    // 1500 collapsed groups are 69000 px tall.
    const auto r = CalculateExplorerLayout(m, view(200, 500, true, 60000), FixedMeasurer());
    EXPECT_TRUE(r.scrollBarVisible);
    EXPECT_EQ(r.scrollMaximum, 69000 - 500);
    EXPECT_EQ(r.scrollOffset, 60000);
    EXPECT_EQ(m.Groups.back().HeaderRect.Top, 10 + 46 * 1499 - 60000);
    EXPECT_GT(m.Groups.back().HeaderRect.Top, 0);
}
