/*
 * Picks the page orientation and turns margins, size mode and resolution into the device-pixel
 * rectangle that the page's image is drawn into.
 */
#include "engine/PrintLayout.h"

#include "engine/ImageCore.h"

#include <QImage>
#include <QPainter>
#include <algorithm>

namespace printlayout {

QPageLayout::Orientation orientation(const PrintOptions& options, const QSize& image)
{
    // In automatic mode a square image stays portrait, since its width must exceed its height.
    if (options.longA == 1 || (options.longA == -1 && image.width() > image.height()))
        return QPageLayout::Landscape;
    return QPageLayout::Portrait;
}

void paintPage(QPainter& painter, const QRectF& pageRect, double resolution, const PrintOptions& options,
               const ImageCore& page)
{
    const PrintOptions& o = options;
    const QImage image = page.PictureObject();
    const double mm = resolution / 25.4;
    // Margins apply to the left and top alone: the area runs on to the right and bottom edges and
    // keeps at least one pixel.
    const QRectF area(pageRect.left() + o.realA * mm, pageRect.top() + o.realB * mm,
                      std::max(1.0, pageRect.width() - o.realA * mm), std::max(1.0, pageRect.height() - o.realB * mm));

    QSizeF size;
    if (o.byteA == 0) {
        const double s = std::min(area.width() / image.width(), area.height() / image.height());
        size = QSizeF(image.width() * s, image.height() * s);
    } else {
        const double dx = page.dpiX() > 0 ? page.dpiX() : 72.0, dy = page.dpiY() > 0 ? page.dpiY() : dx;
        const double scale = o.byteA == 2 ? std::max(0.01, o.realC) / 100.0 : 1.0;
        // 600 pixels at 150 dpi on a 300 dpi page become 1200 device pixels, or 600 when realC is
        // 50.
        size = QSizeF(image.width() * resolution / dx * scale, image.height() * resolution / dy * scale);
    }
    QPointF at = area.topLeft();
    // An image larger than the area gets a negative offset here and overhangs both sides equally.
    if (!o.flagB)
        at += QPointF((area.width() - size.width()) / 2, (area.height() - size.height()) / 2);
    QImage img = image;
    if (o.byteB == 1)
        img = img.convertToFormat(QImage::Format_Grayscale8);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The painter is relative to the printable area.
    painter.drawImage(QRectF(at - pageRect.topLeft(), size), img);
}

} // namespace printlayout
