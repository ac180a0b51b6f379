// The engine's editing operations: sizes, senses, fills, neutral amounts and strengths.
#include "engine/ImageCore.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QRandomGenerator>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Both constants carry alpha 0xFF because pixel() reports an opaque image's pixels that way.
// Without it the exact comparisons further down would fail on alpha alone.
constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kWhite = 0xFFFFFFFF;

// The generator is seeded anew on each call, so two calls with the same arguments give the same
// picture. The deferred-steps test depends on this when it loads two boxes separately.
QImage noise(int w, int h, bool alpha = false)
{
    QImage img(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    QRandomGenerator rng(7);
    // With alpha on, opacity depends on the column and stays within 40 to 239: column 10 gets 40 +
    // 70 = 110, column 11 gets 117. Neighbouring columns therefore differ, and a blur that touched
    // alpha could show.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y,
                         alpha ? qRgba(rng.bounded(256), rng.bounded(256), rng.bounded(256), 40 + (x * 7) % 200)
                               : qRgb(rng.bounded(256), rng.bounded(256), rng.bounded(256)));
    return img;
}

QImage filled(int w, int h, QRgb c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

void load(ImageCore& box, const QImage& img) { box.setBitmapHandle(img); }

// A return of 0 means that f threw no EngineError, so a missing refusal shows up as a mismatch
// with the expected code. Other exception types are not caught here.
long expectError(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EngineError& e) {
        return e.number();
    }
    return 0;
}

// Mean absolute difference between neighbours: falls when blurred, rises when sharpened.
double roughness(const QImage& img)
{
    double sum = 0;
    // The inner loop starts at 1 because each pixel is compared with the one on its left. Only
    // green is read. A row with greens 10, 40, 20 adds 30 + 20.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 1; x < img.width(); ++x)
            sum += std::abs(qGreen(img.pixel(x, y)) - qGreen(img.pixel(x - 1, y)));
    // The divisor is the number of pairs, one fewer per row than the width. The image must be at
    // least two pixels wide and not empty, or this divides by zero.
    return sum / (img.height() * (img.width() - 1));
}

} // namespace

TEST(ImageEdits, NeutralAmountsLeaveTheImageBitIdentical)
{
    // The crop and resample entries repeat the 33 x 21 size of the source below, so they are
    // neutral for that size alone; change them together. For contrast and brightness the neutral
    // amount is 50, not 0, and an amount of 90 is neutral when no channel is flagged.
    const std::function<void(ImageCore&)> neutral[] = {
        [](ImageCore& b) { b.BlurImage(0); },
        [](ImageCore& b) { b.SharpenImage(-3); },
        [](ImageCore& b) { b.AdjustContrast(50, true, true, true); },
        [](ImageCore& b) { b.AdjustBrightness(50, true, true, true); },
        [](ImageCore& b) { b.AdjustBrightness(90, false, false, false); },
        [](ImageCore& b) { b.RotateByAngle(0); },
        [](ImageCore& b) { b.RotateByAngle(360); },
        [](ImageCore& b) { b.CropToRect(0, 0, 33, 21); },
        [](ImageCore& b) { b.ResampleTo(33, 21); },
        [](ImageCore& b) { b.ScaleByPercent(100); },
        [](ImageCore& b) { b.RemoveRedEyeInSelection(); },
    };
    for (bool alpha : {false, true}) {
        const QImage src = noise(33, 21, alpha);
        // The lambdas have no names, so this index is what identifies the failing entry in the
        // messages.
        int i = 0;
        for (const auto& op : neutral) {
            // A fresh box for each operation keeps settings and pixels left by one entry from
            // affecting the next.
            ImageCore box;
            load(box, src);
            op(box);
            EXPECT_EQ(box.PictureObject(), src) << "operation " << i << " alpha " << alpha;
            EXPECT_EQ(box.PictureObject().format(), src.format()) << i;
            ++i;
        }
    }
}

TEST(ImageEdits, StrengthIsMonotonicAndOnlyFlaggedChannelsChange)
{
    const QImage src = noise(64, 48, true);
    // Both start at the source's own roughness, so even strength 1 has to make a measurable
    // difference.
    double lastBlur = roughness(src), lastSharp = roughness(src);
    for (int n : {1, 3, 8}) {
        // Each strength starts again from the source. Reusing the boxes would pile one blur on
        // another, and the roughness could fall even if the amount were ignored.
        ImageCore blur, sharp;
        load(blur, src);
        load(sharp, src);
        blur.BlurImage(n);
        sharp.SharpenImage(n);
        EXPECT_LT(roughness(blur.PictureObject()), lastBlur) << n;
        EXPECT_GT(roughness(sharp.PictureObject()), lastSharp) << n;
        lastBlur = roughness(blur.PictureObject());
        lastSharp = roughness(sharp.PictureObject());
        // Alpha is never blurred or sharpened.
        EXPECT_EQ(qAlpha(blur.PictureObject().pixel(10, 10)), qAlpha(src.pixel(10, 10)));
        EXPECT_EQ(qAlpha(sharp.PictureObject().pixel(11, 10)), qAlpha(src.pixel(11, 10)));
    }
    // Brightness raises only green; contrast spreads only red.
    const QImage grey = filled(4, 4, qRgb(100, 100, 100));
    // The starting level is 100, so the first amount, 60, must already move the channel away from
    // the neutral 50. Each later amount must move it further still.
    int lastGreen = 100, lastRed = 100;
    for (int a : {60, 75, 100}) {
        ImageCore b;
        load(b, grey);
        // The three flags stand for red, green and blue in that order, as the checks on the
        // untouched channels show.
        b.AdjustBrightness(a, false, true, false);
        const QRgb px = b.PictureObject().pixel(1, 1);
        EXPECT_GT(qGreen(px), lastGreen) << a;
        EXPECT_EQ(qRed(px), 100);
        EXPECT_EQ(qBlue(px), 100);
        lastGreen = qGreen(px);
        ImageCore c;
        load(c, grey);
        c.AdjustContrast(a, true, false, false);
        const QRgb pc = c.PictureObject().pixel(1, 1);
        EXPECT_LT(qRed(pc), lastRed) << a; // below 128 goes darker as contrast rises
        EXPECT_EQ(qGreen(pc), 100);
        lastRed = qRed(pc);
    }
    // Level 100 plus the full 100 steps gives 200. This stays below 255, so clipping cannot hide
    // the size of the step.
    ImageCore b;
    load(b, grey);
    b.AdjustBrightness(100, true, true, true);
    EXPECT_EQ(qRed(b.PictureObject().pixel(0, 0)), 200); // 2 * (100 - 50) levels
}

TEST(ImageEdits, FlipAndRotationSense)
{
    // A red mark in the top-right corner of a 40 x 20 picture.
    QImage src = filled(40, 20, kWhite);
    // A corner mark on a picture that is not square tells the turns and flips apart: a quarter
    // turn also swaps the sides, and the mark lands somewhere else for the opposite turn.
    src.setPixel(39, 0, kRed);
    struct Case {
        const char* name;
        std::function<void(ImageCore&)> op;
        QSize size;
        QPoint mark;
    };
    // With the mark at x = 39, y = 0, a left-right flip gives x = 39 - 39 = 0. A quarter turn
    // anticlockwise sends (x, y) to (y, 39 - x), which is (0, 0) on a 20 x 40 canvas; the
    // clockwise one gives (19 - y, x), which is (19, 39).
    const Case cases[] = {
        {"flip left-right", [](ImageCore& b) { b.FlipImage(0); }, {40, 20}, {0, 0}},
        {"flip top-bottom", [](ImageCore& b) { b.FlipImage(1); }, {40, 20}, {39, 19}},
        {"rotate 90 anticlockwise", [](ImageCore& b) { b.RotateByAngle(90); }, {20, 40}, {0, 0}},
        {"rotate -90", [](ImageCore& b) { b.RotateByAngle(-90); }, {20, 40}, {19, 39}},
        {"rotate 180", [](ImageCore& b) { b.RotateByAngle(180); }, {40, 20}, {0, 19}},
    };
    for (const Case& c : cases) {
        ImageCore box;
        load(box, src);
        c.op(box);
        // The size is asserted first because the mark's coordinates are valid only on a canvas of
        // the expected size.
        ASSERT_EQ(box.PictureObject().size(), c.size) << c.name;
        EXPECT_EQ(box.PictureObject().pixel(c.mark), kRed) << c.name;
    }
    // A free angle: the canvas grows to the bounding box, the corners take the background.
    QImage square = filled(100, 50, qRgb(0, 0, 255));
    // The temporary painter is destroyed at the end of this statement, so the drawing is finished
    // before the image is loaded. The mark is a 6 x 6 block so that some nearly pure red survives
    // the smoothing of a free rotation.
    QPainter(&square).fillRect(94, 0, 6, 6, QColor(kRed));
    ImageCore box;
    load(box, square);
    box.setBackgroundColour(0x00FF00); // 0x00BBGGRR: green
    box.RotateByAngle(30);
    const QImage out = box.PictureObject();
    // The expected box is about 86.6 + 25 = 111.6 wide and 50 + 43.3 = 93.3 high. The tolerance of
    // 2 leaves room for rounding to whole pixels.
    EXPECT_NEAR(out.width(), 100 * std::cos(M_PI / 6) + 50 * std::sin(M_PI / 6), 2.0);
    EXPECT_NEAR(out.height(), 100 * std::sin(M_PI / 6) + 50 * std::cos(M_PI / 6), 2.0);
    EXPECT_EQ(out.pixel(0, 0), qRgb(0, 255, 0));
    EXPECT_EQ(out.pixel(out.width() / 2, out.height() / 2), qRgb(0, 0, 255));
    // Anticlockwise: the top-right mark rises to the top edge's right half.
    int markY = -1, markX = -1;
    // The scan runs row by row from the top and stops at the first reddish pixel. The break leaves
    // only the inner loop, so the outer condition on markY has to end the search.
    for (int y = 0; y < out.height() && markY < 0; ++y)
        for (int x = 0; x < out.width(); ++x)
            if (qRed(out.pixel(x, y)) > 200 && qGreen(out.pixel(x, y)) < 60) {
                markX = x;
                markY = y;
                break;
            }
    EXPECT_LE(markY, 2);
    // This check also catches a mark that was not found: markY = -1 would pass the line above, but
    // markX = -1 fails here.
    EXPECT_GT(markX, out.width() / 2);
}

TEST(ImageEdits, SizesOfResamplingScalingAndCrops)
{
    struct Case {
        const char* name;
        QSize in;
        std::function<void(ImageCore&)> op;
        QSize out;
    };
    // Half of 101 x 51 is 50.5 x 25.5, and ties go to the even number, hence 50 x 26. Ten percent
    // of 3 is 0.3, which is raised to 1. Crop edges on the right and bottom are exclusive, so -21
    // to 119 spans 140 pixels.
    const Case cases[] = {
        {"resample", {101, 51}, [](ImageCore& b) { b.ResampleTo(640, 480); }, {640, 480}},
        {"resample down odd", {1001, 333}, [](ImageCore& b) { b.ResampleTo(7, 300); }, {7, 300}},
        {"resize", {101, 51}, [](ImageCore& b) { b.ResizeTo(10, 90); }, {10, 90}},
        {"scale halves to even", {101, 51}, [](ImageCore& b) { b.ScaleByPercent(50); }, {50, 26}},
        {"scale keeps a pixel of a 1 x 1 picture", {1, 1}, [](ImageCore& b) { b.ScaleByPercent(50); }, {1, 1}},
        {"scale keeps a pixel of a thin side", {400, 3}, [](ImageCore& b) { b.ScaleByPercent(10); }, {40, 1}},
        {"crop inside", {100, 100}, [](ImageCore& b) { b.CropToRect(10, 20, 30, 60); }, {20, 40}},
        {"crop swapped corners", {100, 100}, [](ImageCore& b) { b.CropToRect(30, 60, 10, 20); }, {20, 40}},
        {"crop growing", {100, 100}, [](ImageCore& b) { b.CropToRect(-21, -21, 119, 119); }, {140, 140}},
    };
    for (const Case& c : cases) {
        ImageCore box;
        load(box, noise(c.in.width(), c.in.height()));
        c.op(box);
        EXPECT_EQ(box.PictureObject().size(), c.out) << c.name;
    }
    ImageCore box;
    load(box, filled(8, 8, kRed));
    EXPECT_EQ(expectError([&] { box.ScaleByPercent(0); }), kErrBadArgument);
    EXPECT_EQ(expectError([&] { box.ResampleTo(0, 5); }), kErrBadArgument);
    // Left and right are both 3, so the region has no width.
    EXPECT_EQ(expectError([&] { box.CropToRect(3, 3, 3, 9); }), kErrBadArgument);
    // 70000 x 70000 is 4.9 billion pixels, more than a 32-bit count can hold.
    EXPECT_EQ(expectError([&] { box.ResampleTo(70000, 70000); }), kErrTooLarge);
    box.RotateByAngle(45.0f);
    // The size is taken after the rotation, so the check below shows that a refused scale leaves
    // the earlier edit in place.
    const QSize turned = box.PictureObject().size();
    EXPECT_EQ(expectError([&] { box.ScaleByPercent(1000000); }), kErrTooLarge);
    EXPECT_EQ(box.PictureObject().size(), turned);
    // This box has had no picture loaded, which must give its own error code.
    ImageCore empty;
    EXPECT_EQ(expectError([&] { empty.InvertColours(); }), kErrNoImage);
}

TEST(ImageEdits, CropGrowthFillsTheNewColumnsWithTheBackground)
{
    ImageCore box;
    load(box, filled(20, 10, kRed));
    box.setBackgroundColour(0xFF0000); // blue
    // Starting at -10 shifts the old picture right by ten: columns 0 to 9 are new, old column 0
    // lands at 10 and old column 19 at 29. The probes sit on both sides of that seam.
    box.CropToRect(-10, 0, 20, 10);
    const QImage out = box.PictureObject();
    ASSERT_EQ(out.size(), QSize(30, 10));
    EXPECT_EQ(out.pixel(0, 5), qRgb(0, 0, 255));
    EXPECT_EQ(out.pixel(9, 9), qRgb(0, 0, 255));
    EXPECT_EQ(out.pixel(10, 0), kRed);
    EXPECT_EQ(out.pixel(29, 9), kRed);
}

// A crop region that misses the image is refused in our words and changes
// nothing; one that only touches it keeps what it covers.
TEST(ImageEdits, CropRegionOutsideTheImageIsRefusedInPlainWords)
{
    // Each region has a positive width and height, so it is refused for its position and not its
    // size. The first four share just an edge with the 20 x 10 picture: a left of 20 or a right of
    // 0 covers no pixel.
    const struct {
        const char* name;
        int l, t, r, b;
    } outside[] = {{"right of it", 20, 2, 21, 8},
                   {"below it", 3, 10, 9, 14},
                   {"left of it", -5, 0, 0, 10},
                   {"above it", 0, -9, 20, 0},
                   {"far away", 500, 500, 600, 600}};
    for (const auto& c : outside) {
        ImageCore box;
        load(box, filled(20, 10, kRed));
        // If no exception is thrown the message stays empty, and the search for the expected words
        // below fails. That is how a crop wrongly accepted is noticed.
        std::string message;
        try {
            box.CropToRect(c.l, c.t, c.r, c.b);
        } catch (const EngineError& e) {
            EXPECT_EQ(e.number(), kErrBadArgument) << c.name;
            message = e.what();
        }
        EXPECT_NE(message.find("lies outside the image"), std::string::npos) << c.name << ": " << message;
        EXPECT_EQ(message.find("bad dimensions"), std::string::npos) << c.name << ": " << message;
        EXPECT_EQ(box.PictureObject().size(), QSize(20, 10)) << c.name;
    }
    ImageCore box;
    load(box, filled(20, 10, kRed));
    // This region covers a single pixel of the picture, (19, 9), which becomes (0, 0) of the 6 x 3
    // result.
    box.CropToRect(19, 9, 25, 12);
    ASSERT_EQ(box.PictureObject().size(), QSize(6, 3));
    EXPECT_EQ(box.PictureObject().pixel(0, 0), kRed);
}

TEST(ImageEdits, SelectionCropsRectangleAndEllipse)
{
    ImageCore box;
    load(box, filled(100, 80, kRed));
    // Setting a rectangle does not make it active for cropping: the first crop is refused until
    // setSelectionActive(true) is called.
    box.SelectRectangle(10, 10, 50, 30);
    EXPECT_EQ(expectError([&] { box.CropToSelection(); }), kErrBadArgument); // not active
    box.setSelectionActive(true);
    box.CropToSelection();
    EXPECT_EQ(box.PictureObject().size(), QSize(40, 20));

    load(box, filled(100, 80, kRed));
    box.setBackgroundColour(0xFFFFFF);
    box.SelectEllipse(90, 60, 10, 0); // corners swapped; the box clips nothing
    box.setSelectionActive(true);
    box.CropToSelection();
    const QImage out = box.PictureObject();
    // The swapped corners describe x from 10 to 90 and y from 0 to 60. The crop keeps that whole
    // box, paints what lies outside the ellipse with the background, and keeps the centre and the
    // point just under the top edge.
    ASSERT_EQ(out.size(), QSize(80, 60));
    EXPECT_EQ(out.pixel(0, 0), kWhite);
    EXPECT_EQ(out.pixel(79, 59), kWhite);
    EXPECT_EQ(out.pixel(40, 30), kRed);
    EXPECT_EQ(out.pixel(40, 1), kRed);
}

TEST(ImageEdits, InvertKeepsAlphaAndRedEyeOnlyInTheSelection)
{
    QImage src(4, 1, QImage::Format_ARGB32);
    src.setPixel(0, 0, qRgba(10, 20, 30, 77));
    src.setPixel(1, 0, qRgba(200, 40, 60, 255));  // red pupil
    src.setPixel(2, 0, qRgba(200, 150, 60, 255)); // not red enough
    src.setPixel(3, 0, qRgba(200, 40, 60, 255));  // outside the selection
    ImageCore box;
    load(box, src);
    box.InvertColours();
    EXPECT_EQ(box.PictureObject().pixel(0, 0), qRgba(245, 235, 225, 77));
    // The picture is loaded again because the inversion above has changed its pixels.
    load(box, src);
    // The right edge is exclusive, so x = 3 stays outside although its colour equals that of the
    // pupil at x = 1. Unlike the crop, this operation is expected to work without
    // setSelectionActive.
    box.SelectRectangle(0, 0, 3, 1);
    box.RemoveRedEyeInSelection();
    const QImage out = box.PictureObject();
    // Red drops from 200 to 50, the mean of green 40 and blue 60, while the other channels and
    // alpha stay as they were.
    EXPECT_EQ(out.pixel(1, 0), qRgba(50, 40, 60, 255));
    EXPECT_EQ(out.pixel(2, 0), src.pixel(2, 0));
    EXPECT_EQ(out.pixel(3, 0), src.pixel(3, 0));
}

TEST(ImageEdits, MergeStylesColourKeyAndTransparency)
{
    QImage overlay = filled(4, 2, kRed);
    // The single black pixel shows where the overlay's origin lands, and it doubles as the colour
    // to be keyed out.
    overlay.setPixel(0, 0, qRgb(0, 0, 0));
    struct Case {
        const char* name;
        int style;
        bool key;
        double transparency;
        QPoint probe;
        QRgb expected;
    };
    // Centring a 4 x 2 overlay on 10 x 10 puts it at (3, 4), so it covers x 3 to 6 and y 4 to 5,
    // whatever the merge position. The single style uses that position, (6, 0). Tiles start at (0,
    // 0), so (4, 2) is the origin of another copy and (9, 9) maps to overlay pixel (1, 1).
    const Case cases[] = {
        {"centre", 0, false, 0, {3, 4}, qRgb(0, 0, 0)},
        {"centre right end", 0, false, 0, {6, 5}, kRed},
        {"centre outside", 0, false, 0, {7, 5}, kWhite},
        {"single", 1, false, 0, {7, 1}, kRed},
        {"single outside", 1, false, 0, {5, 1}, kWhite},
        {"tile", 2, false, 0, {4, 2}, qRgb(0, 0, 0)},
        {"tile far", 2, false, 0, {9, 9}, kRed},
        {"wrap", 3, false, 0, {9, 9}, kRed},
        {"colour key", 0, true, 0, {3, 4}, kWhite},
        {"half transparent", 0, false, 50, {4, 4}, qRgb(255, 127, 127)},
        {"invisible", 0, false, 100, {4, 4}, kWhite},
    };
    for (const Case& c : cases) {
        ImageCore box;
        load(box, filled(10, 10, kWhite));
        box.setMergeStyle(c.style);
        box.setMergeX(6);
        box.setMergeY(0);
        box.setMergeTransparent(c.key);
        // The key colour is set in every case but must matter only when the key flag is on:
        // "centre" and "colour key" probe the same pixel and expect black and white.
        box.setMergeTransparentColour(0);
        box.setMergeTransparency(c.transparency);
        box.MergeBitmapHandle(overlay);
        ASSERT_EQ(box.PictureObject().size(), QSize(10, 10)) << c.name;
        const QRgb got = box.PictureObject().pixel(c.probe);
        // Channels are compared with a tolerance of 2 because blending rounds: red at half
        // strength over white gives green 127.5.
        EXPECT_NEAR(qRed(got), qRed(c.expected), 2) << c.name;
        EXPECT_NEAR(qGreen(got), qGreen(c.expected), 2) << c.name;
        EXPECT_NEAR(qBlue(got), qBlue(c.expected), 2) << c.name;
    }
}

TEST(ImageEdits, TextCellSitsAtItsAnchorAndTurnsAnticlockwise)
{
    // Each case probes two points close to the anchor. Unturned, a left-aligned cell extends right
    // and down from it. A quarter turn anticlockwise makes that up and right, so (101, 49) is
    // inside; the clockwise turn makes it down and left, so (99, 51) is.
    struct Case {
        const char* name;
        int alignment;
        float angle;
        QPoint inside, outside;
    };
    // The cell is filled with the back colour; (100, 50) is the anchor.
    const Case cases[] = {
        {"left", 0, 0, {101, 51}, {99, 51}},           {"right", 2, 0, {99, 51}, {101, 51}},
        {"centre", 1, 0, {99, 51}, {100, 49}},         {"reads downward", 0, -90, {99, 51}, {101, 51}},
        {"reads upward", 0, 90, {101, 49}, {101, 51}},
    };
    for (const Case& c : cases) {
        ImageCore box;
        load(box, filled(200, 100, kWhite));
        // Text and back colour are the same blue, so the inside probe gives the same answer
        // whether it hits a letter or the space around it.
        box.setDrawTextBackColour(0xFF0000);
        box.setDrawTextColour(0xFF0000);
        box.setDrawTextAlignment(c.alignment);
        box.setDrawTextAngle(c.angle);
        box.setFontSize(12);
        box.DrawTextAt(100, 50, QStringLiteral("Mark"));
        EXPECT_EQ(box.PictureObject().pixel(c.inside), qRgb(0, 0, 255)) << c.name;
        EXPECT_EQ(box.PictureObject().pixel(c.outside), kWhite) << c.name;
    }
    ImageCore box;
    box.setFontSize(12);
    // Size 12 is expected to equal a 16-pixel font, the ratio of 96 to 72 dots per inch. The
    // height is available with no picture loaded.
    EXPECT_EQ(box.TextPixelHeight(QStringLiteral("x")), QFontMetrics([] {
                                                            QFont f(QStringLiteral("DejaVu Sans"));
                                                            f.setPixelSize(16);
                                                            return f;
                                                        }())
                                                            .height());
}

// Deferred libvips steps run as one pipeline: the same pixels as one step at
// a time, the sizes known before they run, the image itself unchanged until
// the pixels are needed (a painted step) or settled.
TEST(ImageEdits, DeferredStepsGiveTheSamePixelsAsOneAtATime)
{
    using Steps = std::function<void(ImageCore&)>;
    const struct {
        const char* name;
        Steps steps;
    } cases[] = {
        {"rotate, resample, sharpen",
         [](ImageCore& b) {
             b.setSmoothRotation(true);
             b.RotateByAngle(15);
             b.ScaleByPercent(50);
             b.SharpenImage(5);
         }},
        {"flip, grow, blur, invert, contrast",
         [](ImageCore& b) {
             b.FlipImage(0);
             b.setBackgroundColour(0x0000FF);
             // The edges are computed from the size in the middle of the sequence, so a deferred
             // box must already report it correctly. From 48 x 36 this gives 48 + 5 + 7 = 60 by 36
             // + 2 + 3 = 41.
             b.CropToRect(-7, -3, b.PixelWidth() + 5, b.PixelHeight() + 2);
             b.BlurImage(3);
             b.InvertColours();
             b.AdjustContrast(70, true, false, true);
         }},
        {"steps on both sides of text",
         [](ImageCore& b) {
             b.RotateByAngle(90);
             b.AdjustBrightness(60, true, true, true);
             b.DrawTextAt(2, 2, QStringLiteral("Ab"));
             b.ResampleTo(31, 17);
             b.BlurImage(1);
         }},
    };
    for (const bool alpha : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (alpha ? ", alpha" : ", opaque"));
            ImageCore direct, deferred;
            load(direct, noise(48, 36, alpha));
            load(deferred, noise(48, 36, alpha));
            c.steps(direct);
            // Deferral is switched on after loading and before the steps, so both boxes start from
            // equal pixels and differ only in when the work is done.
            deferred.setDeferPixelWork(true);
            c.steps(deferred);
            // The sizes must be compared before deferral is switched off, or they would no longer
            // test what is reported while steps are pending.
            EXPECT_EQ(deferred.PixelWidth(), direct.PixelWidth());
            EXPECT_EQ(deferred.PixelHeight(), direct.PixelHeight());
            // Switching deferral off is enough to bring the pixels up to date; no settlePixels()
            // call is needed before the comparison.
            deferred.setDeferPixelWork(false);
            EXPECT_EQ(deferred.PictureObject(), direct.PictureObject());
            EXPECT_EQ(deferred.ColourDepth(), direct.ColourDepth());
        }
    }

    ImageCore box;
    load(box, noise(40, 20));
    const QImage before = box.PictureObject();
    box.setDeferPixelWork(true);
    box.RotateByAngle(90);
    EXPECT_EQ(QSize(box.PixelWidth(), box.PixelHeight()), QSize(20, 40));
    // While the turn is pending, the reported size is already 20 x 40 but PictureObject() still
    // returns the 40 x 20 original. Callers must not combine the two before settling.
    EXPECT_EQ(box.PictureObject(), before);
    box.settlePixels();
    EXPECT_EQ(box.PictureObject().size(), QSize(20, 40));
    // A new image drops what was pending on the old one.
    box.FlipImage(1);
    load(box, filled(8, 6, kRed));
    box.settlePixels();
    EXPECT_EQ(box.PictureObject(), filled(8, 6, kRed));
}
