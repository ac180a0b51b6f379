// Editing operations of the engine: text, overlays, selections and red eye
// with QPainter (the pixel work on libvips is in VipsEditing.cpp).
#include "engine/ImageCodecs.h"
#include "engine/ImageCore.h"
#include "engine/ImageEditChecks.h"
#include "engine/LibraryHandles.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>

// Every edit that needs pixels calls this first. The default argument in the header captures the
// caller's location, so the error names the edit that failed, not this helper.
void requireImage(const QImage& image, SourcePlace where)
{
    if (image.isNull())
        throw RuntimeError(kErrNoImage, QStringLiteral("No image"), where);
}

// Refuses sizes below one pixel and results over the pixel limit before any allocation.
void checkSize(qint64 width, qint64 height, SourcePlace where)
{
    // Arguments are 64-bit so that a caller can pass a computed size before narrowing it to int.
    if (width < 1 || height < 1)
        throw RuntimeError(kErrBadArgument, QStringLiteral("Invalid size: %1 x %2").arg(width).arg(height), where);
    // Each side is tested alone first; the short circuit means the product is only formed from two
    // sides already within the limit.
    if (width > kMaxPixels || height > kMaxPixels || width * height > kMaxPixels)
        throw RuntimeError(kErrTooLarge,
                           QStringLiteral("The result would be too large: %1 x %2").arg(width).arg(height), where);
}

namespace {

// Ties go to the even neighbour under the default rounding mode: 12.5 gives 12 and 25.5 gives 26.
int roundHalfEven(double v) { return int(std::nearbyint(v)); }

// The image in a form QPainter draws on.
QImage paintable(const QImage& image)
{
    // Both formats store a pixel as one 32-bit QRgb, which the scan line loop in
    // RemoveRedEyeInSelection relies on.
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

// Accepts corners in either order and treats right and bottom as exclusive. QRect's two-point
// constructor includes both corners, hence the minus one: left 10 and right 4 cover columns 4 to
// 9, width 6. Equal edges give an empty rectangle.
QRect orderedRect(int left, int top, int right, int bottom)
{
    return QRect(QPoint(std::min(left, right), std::min(top, bottom)),
                 QPoint(std::max(left, right) - 1, std::max(top, bottom) - 1));
}

} // namespace

// Switching deferral off settles the outstanding pixel work at once; switching it on only sets the
// flag.
void ImageCore::setDeferPixelWork(bool on)
{
    deferPixels_ = on;
    if (!on)
        settlePixels();
}

// A plain colour holds red in its lowest byte, then green, then blue, so 0x0000FF is pure red. A
// top byte of 0x80 instead selects a fixed colour by the lowest byte: 0x8000000F gives the light
// grey. The result is opaque in both cases.
QRgb ImageCore::colourOf(long colour)
{
    // Keeps the low 32 bits, so a negative long such as -2147483633 still reads as 0x8000000F.
    const quint32 v = quint32(colour);
    if ((v & 0xFF000000u) == 0x80000000u) {
        switch (v & 0xFF) {
        case 5:
        case 9:
        case 14:
            return qRgb(255, 255, 255);
        case 15:
            return qRgb(0xF0, 0xF0, 0xF0);
        default:
            return qRgb(0, 0, 0);
        }
    }
    return qRgb(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

void ImageCore::ResizeTo(int width, int height)
{
    requireImage(image_);
    checkSize(width, height);
    // An unchanged size returns before any pending pixel work is settled.
    if (width == PixelWidth() && height == PixelHeight())
        return;
    settlePixels();
    const QImage src = paintable(image_);
    replaceImage(src.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                 src.hasAlphaChannel() ? 32 : 24);
}

// Percentages of zero or below are not raised to one pixel, so checkSize refuses them.
void ImageCore::ScaleByPercent(float percent)
{
    requireImage(image_);
    if (!std::isfinite(percent))
        RAISE_ERROR(kErrBadArgument, QStringLiteral("Invalid percentage"));
    // A shrink keeps at least one pixel a side: 50 % of a 1 x 1 picture is 1 x 1, not nothing.
    const auto side = [&](int pixels) {
        const double scaled = std::nearbyint(pixels * double(percent) / 100.0);
        return percent > 0 ? std::max(scaled, 1.0) : scaled;
    };
    const double w = side(PixelWidth());
    const double h = side(PixelHeight());
    // Clamping comes before the cast because converting a double beyond the qint64 range is
    // undefined. The lower bound of -1 still fails the size check.
    checkSize(qint64(std::clamp(w, -1.0, 1e12)), qint64(std::clamp(h, -1.0, 1e12)));
    ResampleTo(int(w), int(h));
}

// The region is half-open, so merely touching an edge is a miss: in an image 100 wide, a region
// starting at 100 or ending at 0 misses.
bool ImageCore::RegionMissesImage(qint64 left, qint64 top, qint64 right, qint64 bottom) const
{
    const qint64 l = std::min(left, right), r = std::max(left, right);
    const qint64 t = std::min(top, bottom), b = std::max(top, bottom);
    return r <= 0 || b <= 0 || l >= PixelWidth() || t >= PixelHeight();
}

// The rectangle is stored unclipped and may reach outside the image; the operations that use it
// intersect it themselves. selectionActive_ is not changed here, and CropToSelection tests it as
// well.
void ImageCore::SelectRectangle(int left, int top, int right, int bottom)
{
    selection_ = orderedRect(left, top, right, bottom);
    selectionEllipse_ = false;
}

void ImageCore::SelectEllipse(int left, int top, int right, int bottom)
{
    selection_ = orderedRect(left, top, right, bottom);
    selectionEllipse_ = true;
}

// Crops to the part of the selection inside the image. For an ellipse, the corners left around it
// are filled with the background colour.
void ImageCore::CropToSelection()
{
    requireImage(image_);
    if (!selectionActive_ || selection_.isEmpty())
        RAISE_ERROR(kErrBadArgument, QStringLiteral("No selection to crop to"));
    settlePixels();
    const QRect area = selection_.intersected(image_.rect());
    if (area.isEmpty())
        RAISE_ERROR(kErrBadArgument, QStringLiteral("The selection lies outside the image"));
    QImage cut = paintable(image_.copy(area));
    if (selectionEllipse_) {
        // The ellipse keeps its own box even where the image clipped it.
        QPainterPath outside;
        outside.addRect(QRectF(cut.rect()));
        QPainterPath ellipse;
        // Moves the ellipse into the coordinates of the cut. A selection starting at -20 is cut
        // from column 0, so its ellipse still starts at -20 and keeps its shape.
        ellipse.addEllipse(QRectF(selection_.translated(-area.topLeft())));
        outside = outside.subtracted(ellipse);
        QPainter p(&cut);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(outside, QColor::fromRgb(colourOf(edit_.backgroundColour)));
    }
    replaceImage(cut, cut.hasAlphaChannel() ? 32 : 24);
}

// Unlike CropToSelection, an empty selection or one outside the image is ignored without an error.
void ImageCore::RemoveRedEyeInSelection()
{
    requireImage(image_);
    if (selection_.isEmpty())
        return;
    settlePixels();
    const QRect area = selection_.intersected(image_.rect());
    if (area.isEmpty())
        return;
    QImage img = paintable(image_);
    const QRectF ellipse(selection_);
    const QPointF centre = ellipse.center();
    const double rx = ellipse.width() / 2.0, ry = ellipse.height() / 2.0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            if (selectionEllipse_) {
                // Tests the pixel's centre against the ellipse scaled to a unit circle. For
                // columns 10 to 19 the centre is 15 and rx is 5, so column 10 gives (10.5 - 15) /
                // 5 = -0.9.
                const double dx = (x + 0.5 - centre.x()) / rx, dy = (y + 0.5 - centre.y()) / ry;
                if (dx * dx + dy * dy > 1.0)
                    continue;
            }
            const QRgb c = line[x];
            const int r = qRed(c), g = qGreen(c), b = qBlue(c);
            // Red must pass both an absolute minimum and a ratio to the stronger other channel. A
            // passing pixel of 200, 60, 40 becomes 50, 60, 40, keeping its alpha.
            if (r > editamounts::kRedEyeMinRed && r > editamounts::kRedEyeRatio * std::max(g, b))
                line[x] = qRgba((g + b) / 2, g, b, qAlpha(c));
        }
    }
    const QRect keep = selection_;
    const bool keepEllipse = selectionEllipse_;
    replaceImage(img, img.hasAlphaChannel() ? 32 : 24);
    // The marked eye stays marked for a second pass.
    selection_ = keep;
    selectionEllipse_ = keepEllipse;
}

// ---------------------------------------------------------------- merging

void ImageCore::MergeImageFile(const QString& path)
{
    requireImage(image_);
    // A separate ImageCore does the loading, so this object's own picture stays in place until the
    // merge. It must outlive the merge call, which takes the picture by reference.
    ImageCore loader;
    loader.OpenImageFile(path);
    if (loader.LoadAbandoned() || !loader.ImageLoaded())
        RAISE_ERROR(kErrTooLarge, QStringLiteral("The picture is too large to merge: %1").arg(path));
    MergeBitmapHandle(loader.PictureObject());
}

void ImageCore::MergeBitmapHandle(const QImage& picture)
{
    requireImage(image_);
    if (picture.isNull())
        RAISE_ERROR(kErrNoImage, QStringLiteral("Null picture"));
    // Transparency is a percentage, limited to 0 to 100: 25 gives an opacity of 0.75.
    const double opacity = 1.0 - std::clamp(edit_.mergeTransparency, 0.0, 100.0) / 100.0;
    QImage overlay = picture.convertToFormat(QImage::Format_ARGB32);
    if (edit_.mergeTransparent) {
        // The alpha byte is masked off on both sides, so only the colour has to match, and it must
        // match exactly. Matching pixels become fully transparent in the overlay, not in the
        // caller's picture.
        const QRgb key = colourOf(edit_.mergeTransparentColour) & 0xFFFFFF;
        for (int y = 0; y < overlay.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(overlay.scanLine(y));
            for (int x = 0; x < overlay.width(); ++x)
                if ((line[x] & 0xFFFFFF) == key)
                    line[x] = 0;
        }
    }
    settlePixels();
    // Taken out of the box so that painting does not copy the whole image
    // (frames merge many small pieces in a row).
    QImage base = paintable(std::exchange(image_, QImage()));
    const int pw = base.width(), ph = base.height(), w = overlay.width(), h = overlay.height();
    {
        // The inner block ends the painter before base is handed to replaceImage.
        QPainter p(&base);
        p.setOpacity(opacity);
        switch (edit_.mergeStyle) {
        case 1:
            p.drawImage(edit_.mergeX, edit_.mergeY, overlay);
            break;
        case 2:
            // Tiles start at the top left, and the painter clips those that cross the right or
            // bottom edge. The null check above keeps both steps above zero, so the loops advance.
            for (int y = 0; y < ph; y += h)
                for (int x = 0; x < pw; x += w)
                    p.drawImage(x, y, overlay);
            break;
        case 3:
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRect(0, 0, pw, ph), overlay);
            break;
        default:
            // Centres the overlay. One larger than the image gets a negative offset and loses
            // about the same on both sides.
            p.drawImage(roundHalfEven((pw - w) / 2.0), roundHalfEven((ph - h) / 2.0), overlay);
            break;
        }
    }
    replaceImage(base, base.hasAlphaChannel() ? 32 : 24);
}

// ---------------------------------------------------------------- text

void ImageCore::setFontSize(double points)
{
    // The finite test is needed for NaN, which would pass both comparisons.
    if (!std::isfinite(points) || points <= 0.0 || points > 2000.0)
        RAISE_ERROR(kErrOutOfRange, QStringLiteral("Invalid font size: %1").arg(points));
    edit_.fontSize = points;
}

namespace {

QFont fontOf(const EditSettings& s)
{
    QFont f(s.fontName);
    // Converts points to pixels at a fixed 96 per inch, whatever the screen: 12 points give 16
    // pixels. Tiny sizes would round to 0, which Qt does not accept, hence the minimum of 1.
    f.setPixelSize(std::max(1, int(std::nearbyint(s.fontSize * 96.0 / 72.0))));
    f.setBold(s.fontBold);
    f.setItalic(s.fontItalic);
    f.setUnderline(s.fontUnderline);
    if (!s.textAntiAlias)
        f.setStyleStrategy(QFont::NoAntialias);
    return f;
}

} // namespace

// Uses the same fontOf as DrawTextAt, so the measured width matches the drawn cell before
// rotation.
int ImageCore::TextPixelWidth(const QString& text) const { return QFontMetrics(fontOf(edit_)).horizontalAdvance(text); }

// The height is that of one line in the current font and does not depend on the text.
int ImageCore::TextPixelHeight(const QString&) const { return QFontMetrics(fontOf(edit_)).height(); }

void ImageCore::DrawTextAt(int x, int y, const QString& text)
{
    requireImage(image_);
    const QFont font = fontOf(edit_);
    const QFontMetrics fm(font);
    const int w = fm.horizontalAdvance(text), h = fm.height();
    // Shifts the cell so that x marks its left edge, its middle (1) or its right edge (2): a width
    // of 50 centred starts at -25.
    const int dx = edit_.textAlignment == 1 ? -roundHalfEven(w / 2.0) : edit_.textAlignment == 2 ? -w : 0;
    settlePixels();
    QImage base = paintable(std::exchange(image_, QImage()));
    {
        QPainter p(&base);
        p.setRenderHint(QPainter::TextAntialiasing, edit_.textAntiAlias);
        p.setRenderHint(QPainter::Antialiasing, edit_.textAntiAlias);
        // Moving the origin before rotating makes the text turn about the point (x, y).
        p.translate(x, y);
        // QPainter turns clockwise on screen; the setting means anticlockwise.
        p.rotate(-edit_.textAngle);
        // The cell lies in the rotated coordinates, so the background turns with the text.
        const QRect cell(dx, 0, w, h);
        if (!edit_.textTransparent)
            p.fillRect(cell, QColor::fromRgb(colourOf(edit_.textBackColour)));
        p.setFont(font);
        p.setPen(QColor::fromRgb(colourOf(edit_.textColour)));
        // drawText places the baseline, so adding the ascent puts the top of the line at y.
        p.drawText(QPoint(dx, fm.ascent()), text);
    }
    replaceImage(base, base.hasAlphaChannel() ? 32 : 24);
}
