// The layout pass as numbers: panes tile, inner controls follow their
// formulas, a repeated pass changes nothing, impossible sizes keep old places.
#include "mainwindow/MainLayout.h"

#include <gtest/gtest.h>

namespace {

// Rectangles the window was built with (sizes the pass leaves alone).
LayoutRects builtRects()
{
    LayoutRects r;
    r["lblBrowse"] = QRect(0, 0, 100, 26);
    r["lblMetadata"] = QRect(0, 0, 100, 26);
    r["lblFolder"] = QRect(0, 0, 100, 26);
    r["lblQueue"] = QRect(0, 0, 100, 26);
    r["picEXIFBar"] = QRect(90, 1, 156, 24);
    r["picIPTCBar"] = QRect(90, 7, 130, 24);
    r["picToolbarPreview"] = QRect(0, 0, 480, 26);
    r["vsbView"] = QRect(0, 0, 17, 100);
    r["hsbView"] = QRect(0, 0, 100, 17);
    r["eb"] = QRect(0, 0, 230, 300);
    r["picLiveBar"] = QRect(0, 26, 30, 140);
    return r;
}

LayoutInput input(int w, int h, int mainPos, int rightPos, int leftPos, int viewPos, Arrangement a)
{
    LayoutInput in;
    in.clientWidth = w;
    in.clientHeight = h;
    in.statusBarHeight = 22;
    in.mainPosition = mainPos;
    in.rightPosition = rightPos;
    in.leftPosition = leftPos;
    in.viewPosition = viewPos;
    in.arrangement = a;
    in.browseTabHeight = 24;
    in.metadataTabHeight = 24;
    return in;
}

// first | bar | second along one axis fill the parent exactly.
void expectTiles(const QRect& parent, const QRect& first, const QRect& second, bool vertical, int barPixels)
{
    if (vertical) { // panes above and below
        EXPECT_EQ(first.top(), 0);
        EXPECT_EQ(first.width(), parent.width());
        EXPECT_EQ(second.width(), parent.width());
        EXPECT_NEAR(second.top() - (first.top() + first.height()), barPixels, 1);
        EXPECT_EQ(second.top() + second.height(), parent.height());
    } else {
        EXPECT_EQ(first.left(), 0);
        EXPECT_EQ(first.height(), parent.height());
        EXPECT_EQ(second.height(), parent.height());
        EXPECT_NEAR(second.left() - (first.left() + first.width()), barPixels, 1);
        EXPECT_EQ(second.left() + second.width(), parent.width());
    }
}

bool inside(const QRect& child, const QRect& parent)
{
    return child.left() >= 0 && child.top() >= 0 && child.left() + child.width() <= parent.width() &&
           child.top() + child.height() <= parent.height();
}

} // namespace

TEST(MainLayout, NormalArrangementTilesEveryPaneForSeveralSizesAndPositions)
{
    struct Case {
        int w, h, mainPos, rightPos, leftPos, viewPos;
    };
    const Case cases[] = {{1024, 700, 70, 30, 50, 50},
                          {800, 600, 50, 20, 35, 65},
                          {1600, 1200, 90, 10, 10, 90},
                          {534, 400, 30, 60, 80, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " " << c.mainPos << "/" << c.rightPos);
        const auto r = computeMainLayout(
            input(c.w, c.h, c.mainPos, c.rightPos, c.leftPos, c.viewPos, Arrangement::Normal), builtRects());
        EXPECT_EQ(r.at("splMain"), QRect(0, 0, c.w, c.h - 22));
        expectTiles(r.at("splMain"), r.at("splRight"), r.at("splLeft"), true, 5);
        expectTiles(r.at("splRight"), r.at("picBrowse"), r.at("splView"), false, 5);
        expectTiles(r.at("splView"), r.at("picView"), r.at("PicMetadata"), false, 5);
        expectTiles(r.at("splLeft"), r.at("picFolder"), r.at("PicQueue"), false, 5);
        // The top band takes the main position's share of the height.
        EXPECT_NEAR(r.at("splRight").height(), (c.h - 22) * c.mainPos / 100.0, 1.0);

        const QRect view = r.at("picView");
        const QRect img = r.at("PicViewImage");
        EXPECT_EQ(img, QRect(1, 27, view.width() - 17 - 1, view.height() - 26 - 17 - 2));
        EXPECT_EQ(r.at("vsbView"), QRect(img.left() + img.width(), img.top(), 17, img.height()));
        EXPECT_EQ(r.at("hsbView"), QRect(img.left(), img.top() + img.height(), img.width(), 17));
        for (const char* name : {"lblBrowse", "tbsBrowse", "picFileSystem", "lvEdit"})
            EXPECT_TRUE(inside(r.at(name), r.at("picBrowse"))) << name;
        for (const char* name : {"PicViewImage", "vsbView", "hsbView"})
            EXPECT_TRUE(inside(r.at(name), view)) << name;
        EXPECT_TRUE(inside(r.at("lvFolder"), r.at("picFolder")));
        EXPECT_EQ(r.at("lvExif"), r.at("lvIPTC"));
        EXPECT_EQ(r.at("picIPTCBar").top(), r.at("picEXIFBar").top());
        EXPECT_EQ(r.at("lvFolder"), QRect(2, 26, r.at("picFolder").width() - 2, r.at("picFolder").height() - 28));

        // A second pass over its own result changes nothing.
        const auto again =
            computeMainLayout(input(c.w, c.h, c.mainPos, c.rightPos, c.leftPos, c.viewPos, Arrangement::Normal), r);
        EXPECT_EQ(again, r);
    }
}

TEST(MainLayout, KnownNumbersAt1024x700WithDefaultPositions)
{
    const auto r = computeMainLayout(input(1024, 700, 70, 30, 50, 50, Arrangement::Normal), builtRects());
    // 678 px = 10170 twips; the bar starts at trunc(10170 * 0.7) = 7119 twips.
    EXPECT_EQ(r.at("splRight"), QRect(0, 0, 1024, 475));
    EXPECT_EQ(r.at("splLeft"), QRect(0, 479, 1024, 199));
    // 1024 px = 15360 twips; picBrowse gets trunc(15360 * 0.3) = 4608 twips = 307 px.
    EXPECT_EQ(r.at("picBrowse"), QRect(0, 0, 307, 475));
    EXPECT_EQ(r.at("tbsBrowse"), QRect(2, 26, 305, 449));
    EXPECT_EQ(r.at("picFileSystem"), QRect(4, 26 + 24 + 5, 299, 449 - 24 - 8));
    EXPECT_EQ(r.at("ftvBrowse"), QRect(0, 0, 299, 417));
    EXPECT_EQ(r.at("lvPages"), QRect(30, 28, r.at("PicQueue").width() - 30 - 12, 199 - 26 - 2));
}

TEST(MainLayout, EditModeGivesThePreviewAndTaskPaneTheWholeWindow)
{
    const auto r = computeMainLayout(input(1024, 700, 70, 30, 50, 50, Arrangement::EditMode), builtRects());
    EXPECT_EQ(r.at("splRight"), QRect(0, 0, 1024, 678));
    EXPECT_EQ(r.at("splView"), QRect(0, 0, 1024, 678));
    EXPECT_EQ(r.at("picView"), QRect(0, 0, 1024, 678));
    const QRect img = r.at("PicViewImage");
    EXPECT_EQ(img, QRect(0, 26, 1024 - 17 - 230, 678 - 26 - 17));
    const QRect vsb = r.at("vsbView");
    EXPECT_EQ(r.at("eb"), QRect(vsb.left() + vsb.width(), img.top(), 230, img.height()));
    // Pane, scroll bar and task pane end at the window's right edge.
    EXPECT_EQ(r.at("eb").left() + r.at("eb").width(), 1024);
}

TEST(MainLayout, PreviewAloneLeavesTenPixelsBeforeTheScrollBar)
{
    LayoutRects built = builtRects();
    const auto r = computeMainLayout(input(1024, 700, 70, 30, 50, 50, Arrangement::PreviewAlone), built);
    const QRect view = r.at("picView");
    EXPECT_EQ(view, QRect(0, 0, r.at("splView").width(), r.at("splView").height()));
    EXPECT_EQ(r.at("PicViewImage"), QRect(0, 26, view.width() - 17 - 10, view.height() - 26 - 17));
}

TEST(MainLayout, NegativeSizeKeepsThatControlAndPlacesTheOthers)
{
    LayoutRects built = builtRects();
    built["lvFolder"] = QRect(5, 6, 70, 80);
    built["lvPages"] = QRect(7, 8, 90, 10);
    built["PicViewImage"] = QRect(3, 3, 33, 33);
    // A band too low for its title and toolbar.
    const auto r = computeMainLayout(input(1024, 300, 90, 30, 50, 50, Arrangement::Normal), built);
    ASSERT_LT(r.at("picFolder").height(), 28);
    EXPECT_EQ(r.at("lvFolder"), QRect(5, 6, 70, 80));
    EXPECT_EQ(r.at("lvPages"), QRect(7, 8, 90, 10));
    // The top band is tall enough and is laid out as usual.
    EXPECT_NE(r.at("PicViewImage"), QRect(3, 3, 33, 33));
    EXPECT_EQ(r.at("splLeft").width(), 1024);
}

TEST(MainLayout, MinimumWindowIs8000By6000Twips)
{
    EXPECT_EQ(minimumWindowSize(15, 15), QSize(534, 400));
    EXPECT_EQ(minimumWindowSize(12, 12), QSize(667, 500));
}

// The smallest window grows with the font past 9 pt, never past the screen's
// room and never below the twips minimum.
TEST(MainLayout, MinimumWindowGrowsWithTheFontWithinTheScreen)
{
    const QSize base(534, 400);
    const struct {
        double points;
        QSize room;
        QSize expected;
    } cases[] = {
        {9, QSize(1400, 900), base},
        {8, QSize(1400, 900), base},
        {14, QSize(1400, 900), QSize(831, 623)},
        {14, QSize(700, 600), QSize(700, 600)},
        {14, QSize(400, 300), base},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fncMinimumWindowSizeForFont(base, c.points, c.room), c.expected) << c.points << " pt";
}

// The basket's five side buttons: one column while it has the height, more
// columns beside it as it gets lower, and one row at the least.
TEST(MainLayout, SideButtonsWrapIntoColumnsWhereThePaneIsLow)
{
    const struct {
        int height;
        int rows;
        int columns;
    } cases[] = {{200, 5, 1}, {140, 5, 1}, {139, 4, 2}, {84, 3, 2}, {56, 2, 3}, {28, 1, 5}, {10, 1, 5}, {-5, 1, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        const std::vector<QRect> places = fncSideButtonPlaces(5, c.height, 28, 26);
        ASSERT_EQ(places.size(), 6u);
        const QRect bar = places.back();
        EXPECT_EQ(bar.size(), QSize(2 + c.columns * 28, c.rows * 28));
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(places[i].size(), QSize(26, 26));
            EXPECT_TRUE(bar.contains(places[i])) << i;
            for (size_t j = 0; j < i; ++j)
                EXPECT_FALSE(places[i].intersects(places[j])) << i << " and " << j;
        }
        // In order down each column, then across.
        EXPECT_EQ(places[1].topLeft(), c.rows > 1 ? QPoint(2, 30) : QPoint(30, 2));
    }
}
