// The task processor on real images: per-task results, the stop rule, the
// mouse-crop replay, errors, text anchors, frames, shadows, masks and artwork.
#include "FakeUi.h"
#include "editing/Artwork.h"
#include "editing/TaskList.h"
#include "editing/TaskProcessor.h"
#include "foundation/ErrorHandling.h"
#include "engine/ImageCore.h"
#include "editing/TaskListViews.h"

#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// These are QRgb values, with red in the high colour byte. The colours in task records are decimal
// numbers with red in the low byte, so "255" is red there and "16711680" is blue.
constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlue = 0xFF0000FF;

// Builds a record from its parameters in order, the first going to param(1). Parameters not given
// keep the record's defaults, and the code is cast unchecked, so tests can also pass codes the
// processor skips, such as 99.
TaskRecord row(int code, std::initializer_list<QString> params)
{
    TaskRecord t;
    t.code = TaskCode(code);
    t.TaskIconKey = fncTaskIconKey(code);
    int i = 1;
    for (const QString& v : params)
        t.param(i++) = v;
    return t;
}

QString s(const char* text) { return QString::fromLatin1(text); }

// A page with a red block in its top-left corner.
QImage page(int w, int h)
{
    // A format without alpha: each pixel reads back as opaque and compares equal to the constants
    // above.
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(kWhite);
    // The painter is a temporary that ends with this statement, so nothing is painting on the
    // image when it is returned.
    QPainter(&img).fillRect(0, 0, 4, 4, QColor(kRed));
    return img;
}

// The task list as the window shows it.
struct Lists {
    // The views are declared before the list and so are destroyed after it. The list is tied to
    // them in the constructor, which is why rows added later can be selected as top-level items.
    QTreeWidget lvEdit, lvEditPreview, lvEditBatch;
    TaskList tasks;
    Lists() { subShowTaskList(&tasks, &lvEdit, &lvEditPreview, &lvEditBatch); }
    void add(const TaskRecord& t) { tasks.append(t); }
};

} // namespace

// Runs one record at a time on a 40 x 20 page whose only mark is the 4 x 4 red block at the top
// left. The size and one probed pixel together tell where the block went.
TEST(TaskProcessor, EachTaskGivesItsSizeAndPixels)
{
    struct Case {
        const char* name;
        TaskRecord task;
        QSize out;
        QPoint probe;
        QRgb expected;
    };
    // A rotation by 90 turns counter-clockwise: the block moves from the top left to the bottom
    // left, (0, 39) on the 20 x 40 result. The mouse crop from (2, 1) to (12, 9) is 10 x 8 and
    // still begins inside the block. A colour frame of 20 adds 20 on each side, 40 + 40 by 20 +
    // 40, and the page begins at (20, 20). Skipped codes count as success and leave the page
    // alone.
    const Case cases[] = {
        {"flip left-right", row(1, {s("0")}), {40, 20}, {39, 0}, kRed},
        {"flip top-bottom", row(1, {s("1")}), {40, 20}, {0, 19}, kRed},
        {"flip any text top-bottom", row(1, {s("x")}), {40, 20}, {0, 19}, kRed},
        {"rotate 90", row(2, {s("False"), s("90"), s("16777215")}), {20, 40}, {0, 39}, kRed},
        {"resize to", row(3, {s("True"), s("64"), s("48")}), {64, 48}, {30, 30}, kWhite},
        {"scale", row(3, {s("False"), s("50")}), {20, 10}, {0, 0}, kRed},
        {"crop mouse", row(8, {s("False"), s("2"), s("1"), s("12"), s("9")}), {10, 8}, {0, 0}, kRed},
        {"crop typed", row(8, {s("True"), s("0"), s("2"), s("2"), s("22"), s("12")}), {20, 10}, {0, 0}, kRed},
        {"crop typed ellipse",
         row(8, {s("True"), s("1"), s("0"), s("0"), s("40"), s("20"), s("16711680")}),
         {40, 20},
         {0, 0},
         kBlue},
        {"negative", row(11, {}), {40, 20}, {0, 0}, 0xFF00FFFF},
        {"canvas left", row(12, {s("16711680"), s("10"), s("0"), s("0"), s("0")}), {50, 20}, {9, 19}, kBlue},
        {"canvas keeps the page", row(12, {s("16711680"), s("10"), s("0"), s("0"), s("0")}), {50, 20}, {10, 0}, kRed},
        {"colour frame", row(13, {s("255"), s("1"), s("20")}), {80, 60}, {79, 59}, kRed},
        {"colour frame inside", row(13, {s("255"), s("1"), s("20")}), {80, 60}, {20, 20}, kRed},
        {"code 0 skipped", row(0, {}), {40, 20}, {0, 0}, kRed},
        {"code 16 skipped", row(16, {}), {40, 20}, {0, 0}, kRed},
        {"code 99 skipped", row(99, {}), {40, 20}, {0, 0}, kRed},
    };
    for (const Case& c : cases) {
        // A new box for each case, so no setting or picture carries over from the one before.
        ImageCore box;
        box.setBitmapHandle(page(40, 20));
        TaskFailure f;
        // With 0 as the stop row the run goes to the end of the list; the failure record supplies
        // the text shown if it does not.
        ASSERT_TRUE(fncApplyTasks({c.task}, &box, 0, &f)) << c.name << ": " << qPrintable(f.description);
        EXPECT_EQ(box.PictureObject().size(), c.out) << c.name;
        EXPECT_EQ(box.PictureObject().pixel(c.probe), c.expected) << c.name;
    }
}

// A mouse crop stores view coordinates and the size of the view, and the zoom has to be worked out
// again for the page at hand. The corners are given here with the larger one first, so their order
// must not matter.
TEST(TaskProcessor, MouseCropReplaysTheViewZoomOnAnyPage)
{
    // Drawn on a 200 x 100 view of a 400 x 200 page: view (10, 10)-(50, 30).
    const TaskRecord crop = row(8, {s("False"), s("50"), s("30"), s("10"), s("10"), s("200"), s("100")});
    struct Case {
        QSize page;
        QSize out;
    };
    // The selection is 40 x 20 in the view. A 400 x 200 page is shown at half size, giving 80 x
    // 40; an 800 x 400 page at a quarter, giving 160 x 80. The 150 x 60 page fits the view and is
    // not enlarged, so the crop stays 40 x 20.
    for (const Case& c : {Case{{400, 200}, {80, 40}}, Case{{800, 400}, {160, 80}}, Case{{150, 60}, {40, 20}}}) {
        ImageCore box;
        box.setBitmapHandle(page(c.page.width(), c.page.height()));
        ASSERT_TRUE(fncApplyTasks({crop}, &box));
        EXPECT_EQ(box.PictureObject().size(), c.out) << c.page.width();
        EXPECT_TRUE(box.AutoZoom());
    }
}

TEST(TaskProcessor, StopsAtTheSelectedRowOfTheVisibleList)
{
    // Flip, add 10 columns on the left, invert.
    const TaskRecord tasks[] = {row(1, {s("0")}), row(12, {s("0"), s("10"), s("0"), s("0"), s("0")}), row(11, {})};
    // The two select flags mark row 2 in the explorer's view or in the edit mode's view. The width
    // and the inversion show how far the run came: 40 after row 1, 50 after row 2, inverted after
    // row 3.
    struct Case {
        const char* name;
        int editMode;
        bool selectInEdit, selectInPreview, applyAll;
        int width;
        bool inverted;
    };
    // The selected row itself is still carried out: with row 2 selected the canvas grows from 40
    // to 50, and only the inversion is left out.
    const Case cases[] = {
        {"explorer view, row 2 selected", 0, true, false, false, 50, false},
        {"nothing selected", 0, false, false, false, 50, true},
        {"apply all despite a selection", 0, true, false, true, 50, true},
        {"edit mode ignores the explorer list", 1, true, false, false, 50, true},
        {"edit mode, row 2 selected", 1, false, true, false, 50, false},
        {"row 1 selected", 0, false, false, false, 40, false},
    };
    for (const Case& c : cases) {
        Lists l;
        for (const TaskRecord& t : tasks)
            l.add(t);
        if (c.selectInEdit)
            l.lvEdit.topLevelItem(1)->setSelected(true);
        if (c.selectInPreview)
            l.lvEditPreview.topLevelItem(1)->setSelected(true);
        // The expected width of 40 doubles as the request to select row 1; the other cases all
        // reach row 2.
        if (c.width == 40)
            l.lvEdit.topLevelItem(0)->setSelected(true);
        ImageCore box;
        box.setBitmapHandle(page(40, 20));
        // The window's rule: the selection in the task view its mode shows.
        const int stop = c.applyAll ? 0 : fncSelectedTaskRow(c.editMode == 1 ? &l.lvEditPreview : &l.lvEdit);
        EXPECT_TRUE(subProcessPages(l.tasks, &box, stop));
        EXPECT_EQ(box.PixelWidth(), c.width) << c.name;
        // The red block went to the right by the flip; inverted it turns cyan.
        EXPECT_EQ(box.PictureObject().pixel(box.PixelWidth() - 1, 0), c.inverted ? 0xFF00FFFF : kRed) << c.name;
    }
    // An empty list changes nothing.
    Lists empty;
    // A new box, since the ones in the loop were changed by their runs.
    ImageCore box;
    const QImage before = page(40, 20);
    box.setBitmapHandle(before);
    EXPECT_TRUE(subProcessPages(empty.tasks, &box, 0));
    EXPECT_EQ(box.PictureObject(), before);
}

// Runs the same failing list twice: first with the processor reporting the error itself, then with
// a TaskFailure that receives it instead.
TEST(TaskProcessor, AFailingRowStopsTheRunKeepsEarlierWorkAndIsReportedOnce)
{
    Lists l;
    l.add(row(12, {s("0"), s("10"), s("0"), s("0"), s("0")}));
    // The angle "abc" is not a number, so this row ends in a type mismatch, error 13.
    l.add(row(2, {s("True"), s("abc"), s("0")}));
    l.add(row(11, {}));
    ImageCore box;
    box.setBitmapHandle(page(40, 20));
    // The fake dialogs and the last error outlive a single run, so both are emptied first;
    // otherwise the count of one report below could include older ones.
    fakeUi().clear();
    clearLastError();
    EXPECT_FALSE(subProcessPages(l.tasks, &box, 0));
    EXPECT_EQ(box.PixelWidth(), 50);                   // the canvas row stays
    EXPECT_EQ(box.PictureObject().pixel(10, 0), kRed); // not inverted
    EXPECT_EQ(fncLastError().RoutineName, QStringLiteral("subProcessPages"));
    // The text starts with the error number and a space, so 13 cannot be confused with a longer
    // number such as 130.
    EXPECT_TRUE(fncLastError().SystemError.startsWith(QStringLiteral("13 "))) << qPrintable(fncLastError().SystemError);
    // One report in all, whether it came as a dialog or as a message.
    EXPECT_EQ(fakeUi().dialogs.size() + fakeUi().messages.size(), 1u);
    // Qt returns null here only when no override cursor is left, so a wait cursor must be taken
    // back on the failing path too.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // Handed back to a caller that gathers failures: nothing shown.
    fakeUi().clear();
    clearLastError();
    box.setBitmapHandle(page(40, 20));
    TaskFailure f;
    // Passing the failure record changes who reports: the caller gets the details, and neither a
    // dialog nor the last error is set.
    EXPECT_FALSE(subProcessPages(l.tasks, &box, 0, &f));
    // Rows are counted from 1, so the rotation after the canvas row is row 2.
    EXPECT_EQ(f.row, 2);
    EXPECT_EQ(f.taskName, QStringLiteral("Rotate"));
    EXPECT_EQ(f.number, kErrTypeMismatch);
    EXPECT_TRUE(fncLastError().RoutineName.isEmpty());
    EXPECT_TRUE(fakeUi().dialogs.isEmpty());
    // Each entry pairs a file name with its failure, so one summary can cover several files that
    // failed in the same way.
    const QString summary = fncTaskFailureSummary({{QStringLiteral("a.tif"), f}, {QStringLiteral("b.jpg"), f}});
    EXPECT_TRUE(summary.contains(QStringLiteral("a.tif: task 2 \"Rotate\"")));
    EXPECT_TRUE(summary.contains(QStringLiteral("b.jpg")));
}

TEST(TaskProcessor, EachRunStartsFromDefaultSettings)
{
    // A page before left a red fill colour on the work box; a shadow grows with the default white.
    ImageCore box;
    box.setBitmapHandle(page(40, 20));
    // The colour has red in its low byte, as in the task records. If the run kept it, the shadow's
    // new border would come out red instead of white.
    box.setBackgroundColour(0x0000FF);
    ASSERT_TRUE(fncApplyTasks({row(15, {s("0")})}, &box));
    // The shadow adds 12 pixels above and left of the page, so (0, 0) lies in the new area and
    // shows the fill colour.
    EXPECT_EQ(box.PictureObject().pixel(0, 0), kWhite);
    // Within a run the settings stay: the rotation's red corners colour the shadow's growth.
    box.setBitmapHandle(page(40, 20));
    // The order of the rows matters: the rotation sets the fill to 255, red, and the shadow after
    // it picks that up.
    ASSERT_TRUE(fncApplyTasks({row(2, {s("False"), s("90"), s("255")}), row(15, {s("0")})}, &box));
    EXPECT_EQ(box.PictureObject().pixel(0, 0), kRed);
}

TEST(TaskProcessor, WatermarkFileInEveryStyle)
{
    QTemporaryDir dir;
    const QString mark = dir.filePath(QStringLiteral("mark.png"));
    QImage overlay(4, 2, QImage::Format_RGB32);
    overlay.fill(kBlue);
    // One green pixel at the mark's top left shows where a copy begins; the rest is blue.
    overlay.setPixel(0, 0, qRgb(0, 255, 0));
    ASSERT_TRUE(overlay.save(mark));
    struct Case {
        const char* name;
        const char* key;
        const char* transparency;
        const char* style;
        QPoint probe;
        QRgb expected;
    };
    // Centred, the 4 x 2 mark begins at (40 - 4) / 2 = 18 and (20 - 2) / 2 = 9. The last whole
    // tile begins at (36, 18), nine marks along and nine down. With the green taken as the colour
    // key, or with full transparency, the white page shows at the probed place.
    const Case cases[] = {
        {"centre ignores the position", "False", "0", "0", {18, 9}, qRgb(0, 255, 0)},
        {"single at x 30, y 5", "False", "0", "1", {30, 5}, qRgb(0, 255, 0)},
        {"tile", "False", "0", "2", {36, 18}, qRgb(0, 255, 0)},
        {"wrap", "False", "0", "3", {39, 19}, kBlue},
        {"colour key green", "True", "0", "0", {18, 9}, kWhite},
        {"fully transparent", "False", "100", "0", {19, 10}, kWhite},
    };
    for (const Case& c : cases) {
        ImageCore box;
        box.setBitmapHandle(page(40, 20));
        // The position is given with y before x: "5" and then "30" put a single mark at (30, 5).
        // The colour "65280" is the green of the marked pixel and takes effect only when the first
        // value is "True".
        const TaskRecord t = row(9, {QLatin1String(c.key), QLatin1String(c.transparency), QLatin1String(c.style), mark,
                                     s("65280"), s("5"), s("30"), s("False")});
        ASSERT_TRUE(fncApplyTasks({t}, &box)) << c.name;
        EXPECT_EQ(box.PictureObject().size(), QSize(40, 20)) << c.name;
        EXPECT_EQ(box.PictureObject().pixel(c.probe), c.expected) << c.name;
    }
    ImageCore box;
    box.setBitmapHandle(page(40, 20));
    TaskFailure f;
    // The temporary directory exists but holds no file of this name, so the row fails with the
    // file-not-found number.
    EXPECT_FALSE(
        fncApplyTasks({row(9, {s("False"), s("0"), s("0"), dir.filePath(QStringLiteral("none.png"))})}, &box, 0, &f));
    EXPECT_EQ(f.number, kErrFileNotFound);
}

TEST(TaskProcessor, TextLandsAtItsGridPositionOrClickedAnchor)
{
    // Blue text on a blue cell: the blue pixels are exactly the cell.
    const auto textRow = [](const char* position, const char* orientation, const char* alignment, const char* x,
                            const char* y) {
        // Any orientation other than "0" gets the angle -90, for text running upwards. Text and
        // background colour are both blue, so the letters cannot leave gaps or mixed pixels in the
        // cell.
        return row(10, {s("False"), s("False"), s("False"), s(orientation[0] == '0' ? "0" : "-90"), s(alignment),
                        s("DejaVu Sans"), s("12"), s("False"), s("False"), s("False"), s("16711680"), s("16711680"),
                        s(orientation), s(position), s("Grid"), s(x), s(y)});
    };
    // The text is measured at run time, because its size depends on the fonts of the machine.
    ImageCore probe;
    probe.setFontSize(12);
    const int tw = probe.TextPixelWidth(QStringLiteral("Grid")), th = probe.TextPixelHeight(QStringLiteral("Grid"));
    const int pw = 201, ph = 100;
    // The default rounding of nearbyint takes halves to the even number. With a text 30 wide, (201
    // - 30) / 2 = 85.5 gives 86; with one 28 wide, 86.5 also gives 86. Plain integer division
    // would give 85 in the first case.
    const int midX = int(std::nearbyint((pw - tw) / 2.0)), midY = int(std::nearbyint((ph - th) / 2.0));
    struct Case {
        const char* name;
        TaskRecord task;
        QRect cell;
    };
    // Vertical text swaps the cell's sides to th x tw. The alignment must not move a cell with a
    // single line, and position 9 takes its top-left corner from the last two values, here (17,
    // 23).
    const Case cases[] = {
        {"top-left", textRow("0", "0", "0", "", ""), {0, 0, tw, th}},
        {"centre", textRow("4", "0", "0", "", ""), {midX, midY, tw, th}},
        {"bottom-right", textRow("8", "0", "0", "", ""), {pw - tw, ph - th, tw, th}},
        {"bottom-right, right aligned", textRow("8", "0", "2", "", ""), {pw - tw, ph - th, tw, th}},
        {"top-left, centre aligned", textRow("0", "0", "1", "", ""), {0, 0, tw, th}},
        {"vertical top-left", textRow("0", "1", "0", "", ""), {0, 0, th, tw}},
        {"vertical bottom-right", textRow("8", "1", "0", "", ""), {pw - th, ph - tw, th, tw}},
        {"clicked point", textRow("9", "0", "0", "17", "23"), {17, 23, tw, th}},
    };
    for (const Case& c : cases) {
        ImageCore box;
        QImage white(pw, ph, QImage::Format_RGB32);
        white.fill(kWhite);
        box.setBitmapHandle(white);
        ASSERT_TRUE(fncApplyTasks({c.task}, &box)) << c.name;
        const QImage out = box.PictureObject();
        // Starts as a null rectangle, which a union ignores, and grows to the bounding box of all
        // blue pixels. A blue pixel outside the expected cell therefore makes the comparison fail.
        QRect blue;
        for (int y = 0; y < ph; ++y)
            for (int x = 0; x < pw; ++x)
                if (out.pixel(x, y) == kBlue)
                    blue |= QRect(x, y, 1, 1);
        EXPECT_EQ(blue, c.cell) << c.name;
    }
}

// The placing of frames and shadows depends on the sizes of their pieces, so a replaced piece of
// another size should show up here first.
TEST(TaskProcessor, ArtworkPiecesHaveTheirSizes)
{
    const FrameArtwork& art = frmFrameDummy();
    struct Sizes {
        int set;
        QSize topLeft, topRight, bottomLeft, bottomRight, topMiddle, bottomMiddle, side;
    };
    // For sets whose four corners share one size, as do their top and bottom middles.
    const auto same = [](int set, QSize corner, QSize middle, QSize side) {
        return Sizes{set, corner, corner, corner, corner, middle, middle, side};
    };
    // Set 5 is the uneven one: 30 wide on the left and 17 on the right, 45 high at the top and 19
    // at the bottom. Its middles follow these heights, 45 above and 19 below.
    std::vector<Sizes> table = {
        same(0, {72, 54}, {144, 54}, {56, 170}),
        same(1, {57, 42}, {40, 42}, {42, 39}),
        same(2, {23, 21}, {18, 21}, {21, 12}),
        same(3, {42, 28}, {24, 28}, {30, 31}),
        same(4, {45, 15}, {31, 15}, {18, 34}),
        Sizes{5, {30, 45}, {17, 45}, {30, 19}, {17, 19}, {18, 45}, {18, 19}, {11, 18}},
        same(6, {21, 21}, {16, 21}, {21, 16}),
        same(7, {70, 35}, {40, 35}, {35, 40}),
        same(13, {18, 12}, {18, 12}, {12, 18}),
        same(14, {18, 12}, {18, 12}, {12, 18}),
    };
    // These sets share one size; with the rows above, the table covers the sets 0 to 15.
    for (int set : {8, 9, 10, 11, 12, 15})
        table.push_back(same(set, {18, 12}, {9, 12}, {12, 9}));
    for (const Sizes& z : table) {
        const size_t i = size_t(z.set);
        EXPECT_EQ(art.pTop_left[i].size(), z.topLeft) << z.set;
        EXPECT_EQ(art.pTop_right[i].size(), z.topRight) << z.set;
        EXPECT_EQ(art.pBottom_left[i].size(), z.bottomLeft) << z.set;
        EXPECT_EQ(art.pBottom_right[i].size(), z.bottomRight) << z.set;
        EXPECT_EQ(art.pTop_middle[i].size(), z.topMiddle) << z.set;
        EXPECT_EQ(art.pBottom_middle[i].size(), z.bottomMiddle) << z.set;
        EXPECT_EQ(art.pleft[i].size(), z.side) << z.set;
        EXPECT_EQ(art.pRight[i].size(), z.side) << z.set;
    }
    for (const QImage* o : {&art.left_top, &art.right_top, &art.left_bottom, &art.right_bottom})
        EXPECT_EQ(o->size(), QSize(18, 27));
    for (const QImage& m : art.Mask) {
        ASSERT_EQ(m.size(), QSize(800, 600));
        EXPECT_EQ(m.pixel(400, 300), 0xFF000000u); // the photo shows through the middle
        EXPECT_EQ(m.pixel(2, 2), kWhite);
    }
    for (int i = 0; i < kArtSets; ++i)
        EXPECT_EQ(fncFrameThumbnail(i).size(), QSize(kArtThumbSize, kArtThumbSize)) << i;
    EXPECT_EQ(fncMaskThumbnail(7).size(), QSize(kArtThumbSize, kArtThumbSize));
    // Code 16 needs an icon as well, although the processor skips it when a list is run.
    for (int code = 1; code <= 16; ++code)
        EXPECT_FALSE(fncTaskIcon(fncTaskIconKey(code)).isNull()) << code;
}

// Checks the outer size first and then a few pixels: the frame's own corners, the photo in the
// middle and the fade of the shadow.
TEST(TaskProcessor, FrameAndShadowAroundASmallImage)
{
    const FrameArtwork& art = frmFrameDummy();
    QImage photo(100, 100, QImage::Format_RGB32);
    photo.fill(qRgb(10, 200, 30));
    struct Case {
        const char* name;
        TaskRecord task;
        QSize out;
    };
    // A grown frame adds the thickness of its pieces less one on each side. Set 2 is 21 thick, so
    // 100 + 2 * 20 = 140. Set 4 has sides of 18 and a top of 15, so 100 + 2 * 17 = 134 by 100 + 2
    // * 14 = 128. The shadow adds 12 before the photo and 10 after it, 122 in all.
    const Case cases[] = {
        {"picture frame 2 grown", row(13, {s("16777215"), s("0"), s("2"), s("1")}), {140, 140}},
        {"picture frame 2 over the border", row(13, {s("16777215"), s("0"), s("2"), s("0")}), {100, 100}},
        {"picture frame 4 with ornaments", row(13, {s("16777215"), s("0"), s("4"), s("1")}), {134, 128}},
        {"shadow 0", row(15, {s("0")}), {122, 122}},
    };
    for (const Case& c : cases) {
        ImageCore box;
        box.setBitmapHandle(photo);
        ASSERT_TRUE(fncApplyTasks({c.task}, &box)) << c.name;
        const QImage out = box.PictureObject();
        ASSERT_EQ(out.size(), c.out) << c.name;
        // A shadow record has no frame set in param(3); the 8 only sends it to the shadow checks
        // in the else branch.
        const int set = c.task.code == kTaskShadow ? 8 : c.task.param(3).toInt();
        const size_t i = size_t(set);
        const int w = out.width(), h = out.height();
        if (set < 8) {
            // Opaque frame corners: the pieces' own pixels.
            EXPECT_EQ(out.pixel(0, 0), art.pTop_left[i].pixel(0, 0)) << c.name;
            // The last pixel of the bottom-right piece has to land on the last pixel of the
            // result, so the piece is neither cut nor shifted.
            EXPECT_EQ(out.pixel(w - 1, h - 1),
                      art.pBottom_right[i].pixel(art.pBottom_right[i].width() - 1, art.pBottom_right[i].height() - 1))
                << c.name;
            EXPECT_EQ(out.pixel(w / 2, h / 2), qRgb(10, 200, 30)) << c.name;
        } else {
            // The shadow leaves the top-left white and darkens below the right.
            EXPECT_EQ(out.pixel(0, 0), kWhite) << c.name;
            // In the 122 x 122 result this is (114, 114). The photo ends at 111, so the probe lies
            // in the corner of the shadow, close to the photo where it is still dark.
            EXPECT_LT(qGray(out.pixel(w - 8, h - 8)), 200) << c.name;
            EXPECT_EQ(out.pixel(60, 60), qRgb(10, 200, 30)) << c.name;
        }
    }
    // Set 4's ornaments sit right below the top corners.
    ImageCore box;
    box.setBitmapHandle(photo);
    // The top pieces of set 4 are 15 high, so row 15 is the first one below them and begins with
    // the ornament's own first pixel.
    ASSERT_TRUE(fncApplyTasks({row(13, {s("16777215"), s("0"), s("4"), s("1")})}, &box));
    EXPECT_EQ(box.PictureObject().pixel(0, 15), art.left_top.pixel(0, 0));
}

// Every shadow, on photos whose sizes end the tiled pieces at different
// places: nothing above or left of the photo, the photo itself untouched,
// each strip the same along its whole length (the pieces meet), and going
// away from the photo the shadow only ever gets lighter (no piece lies over
// its neighbour a second time).
TEST(TaskProcessor, ShadowPiecesMeetAlongTheRightAndBottomEdges)
{
    // One plain colour, so any pixel of the photo that the shadow touched is found by simple
    // comparison.
    const QRgb green = qRgb(10, 200, 30);
    for (int set = 0; set < 8; ++set) {
        // The last photo is smaller than the corner pieces.
        for (QSize size : {QSize(100, 100), QSize(37, 53), QSize(61, 20), QSize(5, 1)}) {
            QImage photo(size, QImage::Format_RGB32);
            photo.fill(green);
            ImageCore box;
            box.setBitmapHandle(photo);
            // The record takes the shadow's number from 0 to 7 as its only parameter.
            ASSERT_TRUE(fncApplyTasks({row(15, {QString::number(set)})}, &box));
            const QImage out = box.PictureObject().convertToFormat(QImage::Format_RGB32);
            const std::string at = "shadow " + std::to_string(set) + " on " + std::to_string(size.width()) + "x" +
                                   std::to_string(size.height());
            // The canvas grows by the left side piece and the top corner (12 each).
            const int left = 12, top = 12, right = left + size.width(), bottom = top + size.height();
            // Right and bottom are the first column and row past the photo; the shadow takes 10
            // pixels from there. A 37 x 53 photo gives 59 x 75.
            ASSERT_EQ(out.size(), QSize(right + 10, bottom + 10)) << at;
            // Broken pixels are counted and checked after the loops, so a bad piece gives one
            // message for each rule instead of one for each pixel.
            int stray = 0, touched = 0, uneven = 0, darker = 0, doubled = 0;
            for (int y = 0; y < out.height(); ++y) {
                for (int x = 0; x < out.width(); ++x) {
                    const QRgb p = out.pixel(x, y);
                    if ((y < top || x < left) && p != kWhite)
                        ++stray;
                    // The photo covers left to right - 1 and top to bottom - 1; the two end values
                    // already belong to the shadow.
                    if (x < right && y < bottom && x >= left && y >= top && p != green)
                        ++touched;
                    // Right strip: one colour from the photo's top to its bottom.
                    if (x >= right && y > top && y < bottom && p != out.pixel(x, top))
                        ++uneven;
                    // Bottom strip: one colour from the photo's left edge to its right.
                    if (y >= bottom && x > left && x < right && p != out.pixel(left, y))
                        ++uneven;
                    // Lighter outwards, to the right and downwards, also across the
                    // seams between the corner square and the strips.
                    if ((x > right && y >= top) || (x == right && y >= bottom))
                        if (qGray(p) < qGray(out.pixel(x - 1, y)))
                            ++darker;
                    // The same rule downwards. In the row at bottom, the pixel above is the
                    // photo's own for columns left of right, so there the comparison begins with
                    // the corner square.
                    if ((y > bottom && x >= left) || (y == bottom && x >= right))
                        if (qGray(p) < qGray(out.pixel(x, y - 1)))
                            ++darker;
                    // Shadow laid twice makes the corner darker than either strip
                    // at the same distances from the photo.
                    if (x >= right && y >= bottom &&
                        qGray(p) < std::max(qGray(out.pixel(x, top)), qGray(out.pixel(left, y))))
                        ++doubled;
                }
            }
            // The fade's own largest step, along either strip.
            int fadeStep = 0;
            // Begins inside the strip, so the large step from the photo to the shadow is not
            // counted as part of the fade.
            for (int x = right; x + 1 < out.width(); ++x)
                fadeStep = std::max(fadeStep, std::abs(qGray(out.pixel(x + 1, top)) - qGray(out.pixel(x, top))));
            // The bottom strip is measured too, and the larger of the two steps becomes the limit
            // for the seams.
            for (int y = bottom; y + 1 < out.height(); ++y)
                fadeStep = std::max(fadeStep, std::abs(qGray(out.pixel(left, y + 1)) - qGray(out.pixel(left, y))));
            // Across the seams no step beyond the fade's; along the corner's
            // diagonal lighter outwards, each step (1.4 pixels long) within half as
            // much again as the fade's.
            int jumps = 0;
            // Walks outwards from the corner of the photo, over the 10 pixels of the shadow.
            for (int d = 0; right + d < out.width() && bottom + d < out.height(); ++d) {
                // Row bottom - 1 is the end of the right strip and row bottom the start of the
                // corner square, so this compares the two sides of their seam.
                if (std::abs(qGray(out.pixel(right + d, bottom - 1)) - qGray(out.pixel(right + d, bottom))) > fadeStep)
                    ++jumps;
                if (std::abs(qGray(out.pixel(right - 1, bottom + d)) - qGray(out.pixel(right, bottom + d))) > fadeStep)
                    ++jumps;
                // For d = 0 the previous pixel on the diagonal is the photo's own corner, which
                // says nothing about the fade.
                if (d == 0)
                    continue;
                // Positive when the shadow gets lighter outwards.
                const int step =
                    qGray(out.pixel(right + d, bottom + d)) - qGray(out.pixel(right + d - 1, bottom + d - 1));
                // In whole numbers: a fade step of 15 allows 15 * 3 / 2 + 1 = 23. The 1 leaves
                // room for rounding.
                if (step < 0 || step > fadeStep * 3 / 2 + 1)
                    ++jumps;
            }
            EXPECT_EQ(stray, 0) << at << ": shadow above or left of the photo";
            EXPECT_EQ(touched, 0) << at << ": shadow over the photo";
            EXPECT_EQ(uneven, 0) << at << ": a strip changes along its length";
            EXPECT_EQ(darker, 0) << at << ": darker away from the photo";
            EXPECT_EQ(doubled, 0) << at << ": the corner square darker than the strips";
            EXPECT_EQ(jumps, 0) << at << ": a step in the corner's fade";
            // For the photo 1 pixel high, top + 1 is already the first row of the corner square,
            // which must be dark there too.
            EXPECT_LT(qGray(out.pixel(right, top + 1)), 200) << at << ": no shadow right of the photo";
            EXPECT_LT(qGray(out.pixel(left + 1, bottom)), 200) << at << ": no shadow below the photo";
        }
    }
}

TEST(TaskProcessor, MaskIsFittedWhenEitherSideDiffers)
{
    // The masks are 800 x 600. The first size fits as it is, the next two differ in one side only,
    // and the last differs in both, so checking just the width or just the height would fail one
    // of them.
    for (QSize size : {QSize(800, 600), QSize(800, 300), QSize(400, 600), QSize(120, 90)}) {
        QImage photo(size, QImage::Format_RGB32);
        photo.fill(qRgb(10, 200, 30));
        ImageCore box;
        box.setBitmapHandle(photo);
        ASSERT_TRUE(fncApplyTasks({row(14, {s("True"), s("0"), s("0")})}, &box));
        const QImage out = box.PictureObject();
        ASSERT_EQ(out.size(), size);
        EXPECT_EQ(out.pixel(1, 1), kWhite) << size.width() << "x" << size.height();
        // The far corner is white only if the mask reaches the end of the photo in both
        // directions; an unfitted mask would put other pixels here.
        EXPECT_EQ(out.pixel(size.width() - 2, size.height() - 2), kWhite) << size.width() << "x" << size.height();
        EXPECT_EQ(out.pixel(size.width() / 2, size.height() / 2), qRgb(10, 200, 30));
    }
}

TEST(TaskProcessor, ALongListOfLazyRowsRunsToItsEnd)
{
    // Pixel tasks only, which stay lazy between rows: flips and inversions
    // that cancel out in pairs, so the page comes back as it went in.
    std::vector<TaskRecord> tasks;
    // Each kind of row runs 1000 times. Both undo themselves when repeated, and an inversion does
    // not depend on where a pixel lies, so the even counts cancel although the two kinds
    // alternate.
    for (int i = 0; i < 1000; ++i) {
        tasks.push_back(row(1, {s("0")}));
        tasks.push_back(row(11, {}));
    }
    ImageCore box;
    const QImage before = page(40, 20);
    box.setBitmapHandle(before);
    TaskFailure f;
    ASSERT_TRUE(fncApplyTasks(tasks, &box, 0, &f)) << qPrintable(f.description);
    // The converted copy has the format of the page, since equal pixels in different formats would
    // not compare as equal.
    EXPECT_EQ(box.PictureObject().convertToFormat(QImage::Format_RGB32), before);
}

TEST(TaskProcessor, ARowThatWouldPassThePixelLimitIsRefusedNamingItsRow)
{
    // The kept size is the one the box must still have after the refusal, which is the result of
    // the rows before the failing one.
    struct Case {
        const char* name;
        QSize page;
        TaskRecord grow;
        QSize kept;
    };
    const Case cases[] = {
        // 20040 x 20020 pixels: more than kMaxPixels.
        {"canvas", {40, 20}, row(12, {s("0"), s("0"), s("0"), s("0"), s("20000")}), {20040, 20}},
        // The bounding box of a thin strip turned by 45 degrees: about 21214 x 21214.
        {"rotation", {30000, 2}, row(2, {s("False"), s("45"), s("0")}), {30000, 2}},
    };
    for (const Case& c : cases) {
        Lists l;
        // Widens the 40 x 20 page to 20040 x 20. This alone stays under the limit; only the second
        // row's 20000 extra lines would pass it.
        l.add(row(12, {s("0"), s("0"), s("0"), s("20000"), s("0")}));
        l.add(c.grow);
        // The first row is left out for the strip: it is wide enough already.
        if (c.page.width() > 40)
            l.tasks.removeAt(0);
        ImageCore box;
        box.setBitmapHandle(page(c.page.width(), c.page.height()));
        fakeUi().clear();
        clearLastError();
        EXPECT_FALSE(subProcessPages(l.tasks, &box, 0)) << c.name;
        EXPECT_TRUE(fncLastError().SystemError.startsWith(QString::number(kErrTooLarge) + QLatin1Char(' '))) << c.name;
        // The failing row is the last one in both cases: row 2 for the canvas, and row 1 for the
        // strip once its first row is removed.
        const int failedRow = l.tasks.size();
        // The user has to learn which row failed, so the message must hold the row's number and
        // the task's name together.
        EXPECT_TRUE(fncLastError().SystemError.contains(
            QStringLiteral("task %1 \"%2\"").arg(failedRow).arg(fncTaskName(c.grow.code))))
            << c.name << ": " << qPrintable(fncLastError().SystemError);
        // The rows before it stay.
        EXPECT_EQ(box.PictureObject().size(), c.kept) << c.name;
    }
}

// The watermark is opened without waiting and refused by what the descriptor
// is, so a pipe with no writer neither hangs the run nor gives it any bytes.
TEST(TaskProcessor, APipeOrADeviceNamedAsWatermarkIsRefusedWithoutWaiting)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("mark.png"));
    // The pipe has the name of a picture, so the ending cannot give it away. It gets no writer,
    // and an ordinary blocking open for reading would wait here for good.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The device is the opposite case: it opens at once, but reading it to the end would never
    // finish.
    for (const QString& path : {fifo, QStringLiteral("/dev/zero")}) {
        ImageCore box;
        box.setBitmapHandle(page(40, 20));
        TaskFailure f;
        EXPECT_FALSE(fncApplyTasks({row(9, {s("False"), s("0"), s("0"), path})}, &box, 0, &f)) << qPrintable(path);
        EXPECT_EQ(f.row, 1);
        EXPECT_EQ(f.number, kErrFileAccess) << qPrintable(path);
        EXPECT_TRUE(f.description.contains(QStringLiteral("not a regular file"))) << qPrintable(f.description);
        // The refusal comes before anything is drawn, so the page is the same pixel for pixel.
        EXPECT_EQ(box.PictureObject(), page(40, 20));
    }
}
