// The clock's drawing class: line pixels as a table, circles and arcs by
// their symmetry and bounds, and the array's life cycle.
#include "FakeUi.h"
#include "packages/clsDemoClock.h"
#include "engine/RuntimeError.h"

#include <QImage>
#include <cmath>
#include <gtest/gtest.h>

namespace {

constexpr QRgb kGrey = 0xFFC8C8C8; // 200, 200, 200
constexpr qint32 kRed = 0x0000FF;  // 0x00BBGGRR

QImage canvas(int w, int h, QRgb fill = kGrey)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(fill);
    return img;
}

// Pixels that differ from the background.
int changed(const QImage& img, QRgb background, int x, int y) { return img.pixel(x, y) != background ? 1 : 0; }

int channelDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

struct PixelCase {
    int x, y;
    QRgb rgb;
};

} // namespace

// Red over grey 200: full red; strength 0 gives 199 (old x 255 \ 256); 127 gives
// red 226 and 100; 128 gives red 226 and 99.
TEST(Clock, LinePixelsHorizontalAndVertical)
{
    struct LineCase {
        int x1, y1, x2, y2;
        std::vector<PixelCase> pixels;
    } cases[] = {
        {2,
         5,
         6,
         5,
         {{1, 4, qRgb(199, 199, 199)},
          {1, 5, qRgb(226, 100, 100)},
          {7, 6, qRgb(199, 199, 199)},
          {7, 5, qRgb(226, 100, 100)},
          {2, 5, qRgb(255, 0, 0)},
          {4, 5, qRgb(255, 0, 0)},
          {6, 5, qRgb(255, 0, 0)},
          {2, 4, qRgb(226, 99, 99)},
          {6, 4, qRgb(226, 99, 99)},
          {2, 6, qRgb(226, 100, 100)},
          {6, 6, qRgb(226, 100, 100)},
          {1, 6, kGrey},
          {7, 4, kGrey},
          {3, 3, kGrey},
          {3, 7, kGrey}}},
        // Drawn from right to left the steps run the other way: the ends swap sides.
        {6,
         5,
         2,
         5,
         {{7, 4, qRgb(199, 199, 199)},
          {7, 5, qRgb(226, 100, 100)},
          {1, 6, qRgb(199, 199, 199)},
          {1, 5, qRgb(226, 100, 100)},
          {4, 5, qRgb(255, 0, 0)},
          {4, 4, qRgb(226, 99, 99)},
          {4, 6, qRgb(226, 100, 100)}}},
        {5,
         2,
         5,
         4,
         {{4, 1, qRgb(199, 199, 199)},
          {5, 1, qRgb(226, 100, 100)},
          {6, 5, qRgb(199, 199, 199)},
          {5, 5, qRgb(226, 100, 100)},
          {5, 2, qRgb(255, 0, 0)},
          {5, 4, qRgb(255, 0, 0)},
          {4, 3, qRgb(226, 99, 99)},
          {6, 3, qRgb(226, 100, 100)},
          {6, 1, kGrey},
          {4, 5, kGrey}}},
        // A diagonal: dy = dx takes the steep branch, x steps every row.
        {1,
         1,
         4,
         4,
         {{1, 1, qRgb(255, 0, 0)},
          {2, 2, qRgb(255, 0, 0)},
          {4, 4, qRgb(255, 0, 0)},
          {0, 0, qRgb(217, 132, 132)},
          {1, 0, qRgb(226, 100, 100)},
          {5, 5, qRgb(217, 132, 132)},
          {4, 5, qRgb(226, 100, 100)},
          {0, 1, qRgb(235, 66, 66)},
          {2, 1, qRgb(217, 132, 132)},
          {1, 2, qRgb(235, 66, 66)}}},
    };
    for (const LineCase& c : cases) {
        QImage dib = canvas(10, 10);
        clsDemoClock clock;
        clock.DIB(&dib, &dib, 10, 10);
        clock.LineDIB(qint16(c.x1), qint16(c.y1), qint16(c.x2), qint16(c.y2), kRed);
        clock.Array2Pic();
        QImage gp = canvas(10, 10);
        clock.LineGP(&gp, qint16(c.x1), qint16(c.y1), qint16(c.x2), qint16(c.y2), kRed);
        for (const PixelCase& p : c.pixels)
            EXPECT_EQ(QColor(dib.pixel(p.x, p.y)), QColor(p.rgb))
                << "line " << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2 << " at " << p.x << "," << p.y;
        EXPECT_EQ(gp, dib) << "the target and the array get the same pixels";
    }
}

TEST(Clock, LineEdgeCases)
{
    QImage img = canvas(8, 8);
    const QImage before = img;
    clsDemoClock clock;
    clock.LineGP(&img, 3, 3, 3, 3, kRed);
    EXPECT_EQ(img, before) << "equal end points draw nothing";

    clock.DIB(&img, &img, 8, 8);
    // Past the 16-bit range the arithmetic overflows, as the caller's would.
    EXPECT_THROW(clock.LineDIB(-32768, 0, 0, 0, kRed), RuntimeError);
    // A line that runs off the array changes only what lies inside it.
    clock.LineDIB(-5, 2, 20, 2, kRed);
    clock.Array2Pic();
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(img.pixel(x, 2), qRgb(255, 0, 0));

    // A system colour is translated before use: button face is not black.
    QImage sys = canvas(8, 8, 0xFF000000);
    clock.LineGP(&sys, 0, 4, 7, 4, qint32(0x8000000F));
    EXPECT_NE(sys.pixel(3, 4), qRgb(0, 0, 0));
}

TEST(Clock, CircleIsSymmetricAndStaysOnItsRing)
{
    const int size = 41, c = 20;
    struct Ring {
        int rx, ry, density;
    } rings[] = {{12, 12, 1}, {15, 9, 1}, {7, 13, 0}};
    for (const Ring& r : rings) {
        QImage dib = canvas(size, size);
        clsDemoClock clock;
        clock.DIB(&dib, &dib, size, size);
        clock.CircleDIB(c, c, r.rx, r.ry, kRed, r.density);
        clock.Array2Pic();
        QImage gp = canvas(size, size);
        clock.CircleGP(&gp, c, c, r.rx, r.ry, kRed, r.density);
        EXPECT_EQ(gp, dib);

        int drawn = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const QRgb p = dib.pixel(x, y);
                // Mirrored left-right and top-bottom, within one level of rounding.
                EXPECT_LE(channelDistance(p, dib.pixel(2 * c - x, y)), 1) << x << "," << y;
                EXPECT_LE(channelDistance(p, dib.pixel(x, 2 * c - y)), 1) << x << "," << y;
                if (p == kGrey)
                    continue;
                ++drawn;
                // Every touched pixel lies within 1.5 pixels of the ellipse.
                const double nx = double(x - c) / r.rx, ny = double(y - c) / r.ry;
                const double rho = std::sqrt(nx * nx + ny * ny);
                EXPECT_LE(std::abs(rho - 1.0), 1.5 / std::min(r.rx, r.ry)) << x << "," << y;
                EXPECT_LE(std::abs(x - c), r.rx + 1);
                EXPECT_LE(std::abs(y - c), r.ry + 1);
            }
        }
        // The ring is closed: each row between the extremes has a drawn pixel on each side.
        for (int y = c - r.ry + 1; y <= c + r.ry - 1; ++y) {
            int left = 0, right = 0;
            for (int x = 0; x < c; ++x)
                left += changed(dib, kGrey, x, y);
            for (int x = c + 1; x < size; ++x)
                right += changed(dib, kGrey, x, y);
            EXPECT_GT(left, 0) << "row " << y;
            EXPECT_GT(right, 0) << "row " << y;
        }
        EXPECT_GT(drawn, 4 * std::max(r.rx, r.ry));
    }

    // Both radii 0: the step is k itself, and the samples stay around the centre.
    QImage dot = canvas(9, 9);
    clsDemoClock clock;
    clock.CircleGP(&dot, 4, 4, 0, 0, kRed, 1);
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 9; ++x) {
            if (std::abs(x - 4) > 1 || std::abs(y - 4) > 1) {
                EXPECT_EQ(dot.pixel(x, y), kGrey) << x << "," << y;
            }
        }
    }
    EXPECT_NE(dot.pixel(4, 4), kGrey);
}

TEST(Clock, ArcAcrossTheTopAndItsArrayMirror)
{
    const int size = 61, c = 30, r = 25;
    QImage gp = canvas(size, size);
    clsDemoClock clock;
    clock.ArcGP(&gp, c, c, r, r, 350.0f, 10.0f, kRed, 1);
    const double halfWidth = r * std::sin(10.0 * M_PI / 180.0);
    int drawn = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (gp.pixel(x, y) != kGrey) {
                ++drawn;
                EXPECT_LE(std::abs(x - c), halfWidth + 1.5) << x << "," << y;
                EXPECT_LE(y, c - r * std::cos(10.0 * M_PI / 180.0) + 1.5) << x << "," << y;
            }
    EXPECT_GT(drawn, int(2 * halfWidth));
    EXPECT_NE(gp.pixel(c, c - r), kGrey) << "the arc passes the top";

    // The array's arc is the same arc upside down.
    QImage dib = canvas(size, size);
    clock.DIB(&dib, &dib, size, size);
    clock.ArcDIB(c, c, r, r, 350.0f, 10.0f, kRed, 1);
    clock.Array2Pic();
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            EXPECT_LE(channelDistance(dib.pixel(x, y), gp.pixel(x, 2 * c - y)), 1) << x << "," << y;
        }
    }
}

TEST(Clock, ArrayDrawingNeedsAFreshArray)
{
    QImage img = canvas(20, 20);
    const QImage before = img;
    clsDemoClock clock;
    clock.LineDIB(1, 1, 10, 10, kRed);
    clock.CircleDIB(10, 10, 5, 5, kRed, 1);
    clock.Array2Pic();
    EXPECT_EQ(img, before);
    ASSERT_EQ(fakeUi().messages.size(), 2u);
    EXPECT_EQ(fakeUi().messages[0].prompt, QStringLiteral("You must create a DIB array\r\nbefore calling LineDIB."));
    EXPECT_EQ(fakeUi().messages[1].prompt, QStringLiteral("You must create a DIB array\r\nbefore calling CircleDIB."));

    // After Array2Pic the array is gone until the next DIB.
    clock.DIB(&img, &img, 20, 20);
    clock.LineDIB(1, 1, 10, 1, kRed);
    clock.Array2Pic();
    const QImage drawn = img;
    EXPECT_NE(drawn, before);
    clock.ArcDIB(10, 10, 5, 5, 0.0f, 90.0f, kRed, 1);
    clock.Array2Pic();
    EXPECT_EQ(img, drawn);
    EXPECT_EQ(fakeUi().messages.size(), 3u);

    // A splat past the right and bottom edges changes only the pixels inside.
    QImage corner = canvas(6, 6);
    clock.DIB(&corner, &corner, 6, 6);
    clock.CircleDIB(5, 5, 3, 3, kRed, 1);
    clock.Array2Pic();
    EXPECT_NE(corner.pixel(5, 2), kGrey);
    EXPECT_EQ(corner.pixel(0, 0), kGrey);
}
