#pragma once
// A box's image laid out on a printed page by the box's print options. Only
// the painter is needed, not the printer: the preview's print and a print run
// on a worker paint their pages with the same code.
#include <QPageLayout>
#include <QRectF>
#include <QSize>

class ImageCore;
class QPainter;
struct PrintOptions;

namespace printlayout {

// The orientation of the page that carries an image of that size: the
// options' choice, or with automatic landscape for a wider image.
QPageLayout::Orientation orientation(const PrintOptions& options, const QSize& image);

// Paints page's image as the options say (fit or actual size, margins,
// top-left or centred, grey) on a page whose printable area is pageRect in
// device pixels at resolution dots an inch. The painter's origin is the
// top left of that area, as on a printer.
void paintPage(QPainter& painter, const QRectF& pageRect, double resolution, const PrintOptions& options,
               const ImageCore& page);

} // namespace printlayout
