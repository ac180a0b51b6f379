/*
 * Draws smooth-edged circles, arcs and lines, either straight onto a QImage or into a pixel array
 * held by the object. Each drawing call first splits its colour into parts that stay in the object
 * for the blending. Curves are walked in small angle steps and Splat spreads each point over
 * neighbouring pixels, while lines go through the integer drawLine. For the array way, DIB must
 * load the array first and Array2Pic copies it back to the bitmap; after that DIB is needed again.
 */
#include "packages/clsDemoClock.h"

#include "engine/RuntimeError.h"

#include <QImage>
#include <QString>
#include <cmath>

#ifdef ZERADUVIR_PLAYER
#include <QMessageBox>
#else
#include "platform/UiService.h"
#endif

namespace {


// Classic default system colours, 0x00BBGGRR, by system colour index.
constexpr quint32 kSystemColors[] = {
    0xC8D0D4, 0xA56E3A, 0x6A240A, 0x808080, 0xC8D0D4, 0xFFFFFF, 0x000000, 0x000000, 0x000000, 0xFFFFFF, 0xC8D0D4,
    0xC8D0D4, 0x808080, 0x6A240A, 0xFFFFFF, 0xC8D0D4, 0x808080, 0x808080, 0x000000, 0xC8D0D4, 0xFFFFFF, 0x404040,
    0xC8D0D4, 0x000000, 0xE1FFFF, 0xB5B5B5, 0x800000, 0xF0CAA6, 0xC0C0C0, 0xC56A31, 0xD8E9EC,
};

// Rounding of a float to the nearest integer, halves to the even neighbour.
// Far-off samples are held at a distance that still lies outside any target.
int roundEven(float v)
{
    // Written as a negated range test so that NaN, which fails both comparisons, is caught too and
    // ends at the negative limit. It also keeps the cast below within the range of int.
    if (!(v > -1.0e9f && v < 1.0e9f))
        return v > 0 ? 1000000000 : -1000000000;
    // nearbyint follows the current rounding mode, by default to even: 2.5 gives 2 and 3.5 gives
    // 4.
    return static_cast<int>(std::nearbyint(v));
}

// A 16-bit coordinate; a value past the range is an overflow, as the caller's arithmetic would raise.
int checked16(int v, SourcePlace where = SourcePlace::current())
{
    if (v < -32768 || v > 32767)
        throw RuntimeError(kErrOverflow, QStringLiteral("Overflow"), where);
    return v;
}

// Nudges a whole-number coordinate off the pixel boundary, where the splat
// would hit one row twice.
float offWhole(float v) { return v == std::floor(v) ? v + 0.001f : v; }

} // namespace

// A colour with a zero top byte is returned as it is. A top byte of 0x80 marks a system colour
// index: 0x80000005 gives entry 5, 0xFFFFFF.
qint32 clsDemoClock::TranslateColor(qint32 color, qint32 /*palette*/)
{
    const quint32 v = static_cast<quint32>(color);
    if ((v & 0xFF000000u) == 0)
        return color;
    // All 24 low bits are compared with the table size, so 0x80000105 fails here and is not taken
    // for index 5.
    if ((v & 0xFF000000u) == 0x80000000u && (v & 0x00FFFFFFu) < std::size(kSystemColors))
        return static_cast<qint32>(kSystemColors[v & 0xFFu]);
    return 0; // the translation failed
}

// Must run before Splat or Blend, which take the colour from these fields. Red is the lowest byte:
// 0x00C56A31 gives red 0x31, green 0x6A and blue 0xC5. Blue needs no mask, as a translated colour
// has a zero top byte.
void clsDemoClock::SetRGBComponents(qint32 color)
{
    const qint32 value = TranslateColor(color, 0);
    DrawColor = value;
    RedPart = value & 0xFF;
    GreenPart = (value / 256) & 0xFF;
    BluePart = value / 65536;
}

// Keeps both pointers without owning them; the bitmap must live until Array2Pic has written it
// back.
void clsDemoClock::DIB(QImage* deviceContext, QImage* bitmap, qint32 width, qint32 height)
{
    TargetDC = deviceContext;
    TargetBitmap = bitmap;
    DIBWidth = width;
    DIBHeight = height;
    CreateDIBArray();
    DIBReady = true;
}

void clsDemoClock::CreateDIBArray()
{
    // A width or height below 1 counts as 1 here, so the array is not empty. Pixels start at 0 and
    // stay so where no bitmap covers them.
    DIBPixels.assign(static_cast<size_t>(std::max(DIBWidth, 1)) * static_cast<size_t>(std::max(DIBHeight, 1)), 0u);
    if (!TargetBitmap || TargetBitmap->isNull())
        return;
    // Row 0 of the array is the top row; byte 0 blue, 1 green, 2 red.
    const QImage source = TargetBitmap->convertToFormat(QImage::Format_RGB32);
    // Copies only the area that the array and the bitmap share, so their sizes may differ.
    for (int y = 0; y < DIBHeight && y < source.height(); ++y) {
        const auto* line = reinterpret_cast<const quint32*>(source.constScanLine(y));
        for (int x = 0; x < DIBWidth && x < source.width(); ++x)
            DIBPixels[static_cast<size_t>(y) * DIBWidth + x] = line[x];
    }
}

void clsDemoClock::Array2Pic()
{
    if (!DIBReady)
        return;
    if (TargetBitmap && !TargetBitmap->isNull()) {
        // The pixels are written through a 32-bit copy, which is then turned back to the bitmap's
        // own format, so the owner's bitmap keeps its format.
        QImage out = TargetBitmap->convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < DIBHeight && y < out.height(); ++y) {
            auto* line = reinterpret_cast<quint32*>(out.scanLine(y));
            for (int x = 0; x < DIBWidth && x < out.width(); ++x)
                line[x] = DIBPixels[static_cast<size_t>(y) * DIBWidth + x];
        }
        *TargetBitmap = out.convertToFormat(TargetBitmap->format());
    }
    // Cleared even when there is no bitmap to write to; array drawing then shows the notice until
    // DIB is called again.
    DIBReady = false;
}

// The step shrinks with the radius, so the points stay about one pixel apart, or half a pixel with
// density 1. Radius 100 gives about 0.0107 radians, some 147 steps for a quarter circle.
float clsDemoClock::AngleStep(qint32 radius, qint32 density)
{
    const float k = density == 1 ? 0.5340707f : 1.0681413f;
    if (radius == 0)
        return k;
    // Widened to double before abs, because the lowest 32-bit integer has no positive counterpart.
    return k / static_cast<float>(std::abs(static_cast<double>(radius)));
}

void clsDemoClock::BlendPixelGP(int x, int y, int strength)
{
    QImage* dc = TargetDC;
    // Pixels off the target are not drawn, as GDI clips them.
    if (!dc || x < 0 || y < 0 || x >= dc->width() || y >= dc->height())
        return;
    // The blend divides by 256, so even strength 255 would turn a part of 200 into 199. Near-full
    // strengths therefore set the colour directly.
    if (strength >= 253) {
        dc->setPixel(x, y, qRgb(RedPart, GreenPart, BluePart));
        return;
    }
    const QRgb old = dc->pixel(x, y);
    const int a = strength, na = 255 - a;
    dc->setPixel(x, y,
                 qRgb((a * RedPart + qRed(old) * na) / 256, (a * GreenPart + qGreen(old) * na) / 256,
                      (a * BluePart + qBlue(old) * na) / 256));
}

void clsDemoClock::BlendPixelDIB(int x, int y, int strength)
{
    // Needed before the index is formed: an x past the right edge would otherwise land in the next
    // row.
    if (x < 0 || x > DIBWidth - 1 || y < 0 || y > DIBHeight - 1)
        return;
    quint32& p = DIBPixels[static_cast<size_t>(y) * DIBWidth + x];
    const int b0 = int(p & 0xFF), b1 = int((p >> 8) & 0xFF), b2 = int((p >> 16) & 0xFF);
    int n0, n1, n2;
    if (strength >= 253) {
        n0 = BluePart;
        n1 = GreenPart;
        n2 = RedPart;
    } else {
        const int a = strength, na = 255 - a;
        n0 = (a * BluePart + b0 * na) / 256;
        n1 = (a * GreenPart + b1 * na) / 256;
        n2 = (a * RedPart + b2 * na) / 256;
    }
    // The top byte of the pixel is kept; only the three colour bytes change.
    p = (p & 0xFF000000u) | (quint32(n2 & 0xFF) << 16) | (quint32(n1 & 0xFF) << 8) | quint32(n0 & 0xFF);
}

void clsDemoClock::Blend(int x, int y, int strength, bool toArray)
{
    if (toArray)
        BlendPixelDIB(x, y, strength);
    else
        BlendPixelGP(x, y, strength);
}

void clsDemoClock::Splat(float sx, float sy, bool toArray)
{
    const float px = sx - 0.5f, py = sy - 0.5f;
    // The lower row is rounded on its own, not taken as iy + 1. With sy at 20 both 19.5 and 20.5
    // round to 20, the double hit that offWhole keeps the curves away from.
    const int ix = roundEven(px), iy = roundEven(py), iy2 = roundEven(py + 1.0f);
    const float wx = 255.0f * (static_cast<float>(ix) + 0.5f - px);
    const float wTop = static_cast<float>(iy) + 0.5f - py;
    const float wBottom = (py + 1.0f) - static_cast<float>(iy2) + 0.5f;
    const int a1 = roundEven(wx * wTop), a2 = roundEven((255.0f - wx) * wTop);
    const int a3 = roundEven(wBottom * wx), a4 = roundEven(wBottom * (255.0f - wx));
    Blend(ix, iy, a1, toArray);
    Blend(ix + 1, iy, a2, toArray);
    Blend(ix, iy2, a3, toArray);
    Blend(ix + 1, iy2, a4, toArray);
}

// Only tells the user and returns, so each caller has to leave by itself afterwards.
void clsDemoClock::Notice(const char* operation)
{
    const QString text = QStringLiteral("You must create a DIB array") + QStringLiteral("\r\n") +
                         QStringLiteral("before calling ") + QLatin1String(operation) + QLatin1Char('.');
#ifdef ZERADUVIR_PLAYER
    QMessageBox::information(nullptr, QString(), text);
#else
    MsgBox(text, vbOKOnly);
#endif
}

void clsDemoClock::CircleGP(QImage* deviceContext, qint32 centreX, qint32 centreY, qint32 radiusX, qint32 radiusY,
                            qint32 color, qint32 density)
{
    TargetDC = deviceContext;
    SetRGBComponents(color);
    // The larger radius sets the step, so an ellipse has no gaps along its longer side.
    const float step = AngleStep(std::max(radiusX, radiusY), density);
    // Only a quarter turn is computed; the four splats mirror each point across both axes.
    for (float t = 0.0f; t <= 1.570796f; t += step) {
        const float x = offWhole(static_cast<float>(radiusX * std::cos(double(t))));
        const float y = offWhole(static_cast<float>(radiusY * std::sin(double(t))));
        const float cx = static_cast<float>(centreX), cy = static_cast<float>(centreY);
        Splat(cx + x, cy - y, false);
        Splat(cx + x, cy + y, false);
        Splat(cx - x, cy + y, false);
        Splat(cx - x, cy - y, false);
    }
}

void clsDemoClock::CircleDIB(qint32 centreX, qint32 centreY, qint32 radiusX, qint32 radiusY, qint32 color,
                             qint32 density)
{
    if (!DIBReady) {
        Notice("CircleDIB");
        return;
    }
    SetRGBComponents(color);
    const float step = AngleStep(std::max(radiusX, radiusY), density);
    for (float t = 0.0f; t <= 1.570796f; t += step) {
        const float x = offWhole(static_cast<float>(radiusX * std::cos(double(t))));
        const float y = offWhole(static_cast<float>(radiusY * std::sin(double(t))));
        const float cx = static_cast<float>(centreX), cy = static_cast<float>(centreY);
        Splat(cx + x, cy - y, true);
        Splat(cx + x, cy + y, true);
        Splat(cx - x, cy + y, true);
        Splat(cx - x, cy - y, true);
    }
}

void clsDemoClock::ArcGP(QImage* deviceContext, qint32 centreX, qint32 centreY, qint32 radiusX, qint32 radiusY,
                         float startAngle, float endAngle, qint32 color, qint32 density)
{
    TargetDC = deviceContext;
    SetRGBComponents(color);
    const float step = AngleStep(std::max(radiusX, radiusY), density);
    // An arc may pass the starting direction: 350 to 10 becomes 350 to 370, a stretch of 20
    // degrees. Without this the loop would not run at all.
    if (startAngle > endAngle)
        endAngle += 360.0f;
    const float start = startAngle * 0.017453289f, end = endAngle * 0.017453289f;
    for (float t = start; t <= end; t += step) {
        // The quarter turn taken off puts 0 degrees at the top and lets angles grow clockwise: 90
        // degrees lies to the right of the centre.
        const float x = offWhole(static_cast<float>(radiusX * std::cos(double(t - 1.570796f))));
        const float y = offWhole(static_cast<float>(radiusY * std::sin(double(t - 1.570796f))));
        Splat(static_cast<float>(centreX) + x, static_cast<float>(centreY) + y, false);
    }
}

void clsDemoClock::ArcDIB(qint32 centreX, qint32 centreY, qint32 radiusX, qint32 radiusY, float startAngle,
                          float endAngle, qint32 color, qint32 density)
{
    // The array exists only between DIB and Array2Pic, so the call ends here outside that time.
    if (!DIBReady) {
        Notice("ArcDIB");
        return;
    }
    SetRGBComponents(color);
    const float step = AngleStep(std::max(radiusX, radiusY), density);
    if (startAngle > endAngle)
        endAngle += 360.0f;
    const float start = startAngle * 0.017453289f, end = endAngle * 0.017453289f;
    for (float t = start; t <= end; t += step) {
        const float x = offWhole(static_cast<float>(radiusX * std::cos(double(t - 1.570796f))));
        const float y = offWhole(static_cast<float>(radiusY * std::sin(double(t + 1.570796f))));
        Splat(static_cast<float>(centreX) + x, static_cast<float>(centreY) + y, true);
    }
}

namespace {

// The integer line of both targets; full(x, y) sets the full colour,
// blend(x, y, a) blends with strength a.
template <typename Full, typename BlendFn>
void drawLine(int x1, int y1, int x2, int y2, Full full, BlendFn blend)
{
    // Direction goes into sx and sy, so the rest works with positive lengths. The two ends must
    // differ: with both lengths zero the second branch would divide by zero, which is why the
    // callers return early.
    int dx = x2 - x1, sx = 1;
    if (dx < 0) {
        dx = -dx;
        sx = -1;
    }
    int dy = y2 - y1, sy = 1;
    if (dy < 0) {
        dy = -dy;
        sy = -1;
    }
    if (dy < dx) {
        // Strength of the corner pixel beyond each end, up to 85 as the slope nears 45 degrees; 10
        // across and 5 down gives 42.
        const int e = (dy * 85) / dx;
        // These four pixels lie one step outside the line and soften its ends. An end at the
        // 16-bit limit raises overflow here, as its outer neighbour is out of range.
        blend(checked16(x1 - sx), checked16(y1 - sy), e);
        blend(checked16(x1 - sx), y1, 127);
        blend(checked16(x2 + sx), checked16(y2 + sy), e);
        blend(checked16(x2 + sx), y2, 127);
        // Starting at half centres the steps. err stays between 0 and dx - 1, so the strengths
        // stay within 0 to 255.
        int err = dx / 2;
        int x = x1, y = y1;
        for (int i = 0; i <= dx; ++i) {
            full(x, y);
            // Shares the edge between the two neighbours across the line. For 10 across and 5 down
            // the first err is 5, giving 128 behind and 127 ahead; err then reaches 10, drops to 0
            // and y moves on.
            const int g = (err * 255) / dx;
            blend(x, checked16(y - sy), 255 - g);
            blend(x, checked16(y + sy), g);
            err += dy;
            if (err >= dx) {
                err -= dx;
                y = checked16(y + sy);
            }
            x = checked16(x + sx);
        }
    } else {
        // The same walk with the axes swapped. Exact diagonals come here too and move in x on each
        // row.
        const int e = (dx * 85) / dy;
        blend(checked16(x1 - sx), checked16(y1 - sy), e);
        blend(x1, checked16(y1 - sy), 127);
        blend(checked16(x2 + sx), checked16(y2 + sy), e);
        blend(x2, checked16(y2 + sy), 127);
        int err = dy / 2;
        int x = x1, y = y1;
        for (int i = 0; i <= dy; ++i) {
            full(x, y);
            const int g = (err * 255) / dy;
            blend(checked16(x - sx), y, 255 - g);
            blend(checked16(x + sx), y, g);
            err += dx;
            if (err >= dy) {
                err -= dy;
                x = checked16(x + sx);
            }
            y = checked16(y + sy);
        }
    }
}

} // namespace

void clsDemoClock::LineGP(QImage* deviceContext, qint16 x1, qint16 y1, qint16 x2, qint16 y2, qint32 color)
{
    TargetDC = deviceContext;
    // A line without length draws nothing, and drawLine cannot take one.
    if (x1 == x2 && y1 == y2)
        return;
    SetRGBComponents(color);
    drawLine(
        x1, y1, x2, y2,
        [this](int x, int y) {
            if (TargetDC && x >= 0 && y >= 0 && x < TargetDC->width() && y < TargetDC->height())
                TargetDC->setPixel(x, y, qRgb(DrawColor & 0xFF, (DrawColor >> 8) & 0xFF, (DrawColor >> 16) & 0xFF));
        },
        [this](int x, int y, int a) { BlendPixelGP(x, y, a); });
}

void clsDemoClock::LineDIB(qint16 x1, qint16 y1, qint16 x2, qint16 y2, qint32 color)
{
    if (!DIBReady) {
        Notice("LineDIB");
        return;
    }
    if (x1 == x2 && y1 == y2)
        return;
    SetRGBComponents(color);
    // Strength 255 takes the direct branch of BlendPixelDIB, so the core of the line gets the
    // exact colour and the same bounds test as its edges.
    drawLine(
        x1, y1, x2, y2, [this](int x, int y) { BlendPixelDIB(x, y, 255); },
        [this](int x, int y, int a) { BlendPixelDIB(x, y, a); });
}
