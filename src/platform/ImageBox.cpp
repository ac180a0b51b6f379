/*
 * Shows the engine core's image in a widget, reports the mouse, marks regions by dragging, and
 * prints or saves the image. Each change of the widget's size goes to the core through setBoxSize,
 * and painting and mouse mapping then both work from shownSize. A drag tool is armed by beginTool,
 * started by a left press, followed by the moves and ended by the release, which selects in image
 * pixels. Printing first obtains a configured printer from PreparePrinter and then paints through
 * printlayout; a null printer means the user cancelled.
 */
#include "platform/ImageBox.h"

#include "engine/FileKinds.h"
#include "engine/FileNames.h"
#include "engine/PrintLayout.h"
#include "platform/UiService.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRubberBand>
#include <algorithm>
#include <cmath>

namespace {

// The codes are bits and add up: left and right held together give 1 + 2 = 3. A button without a
// code, such as a side button, adds nothing.
int mouseButtonCode(Qt::MouseButtons b)
{
    int code = 0;
    if (b & Qt::LeftButton)
        code |= 1;
    if (b & Qt::RightButton)
        code |= 2;
    if (b & Qt::MiddleButton)
        code |= 4;
    return code;
}

// Also a sum of bits, so Shift with Ctrl gives 3; modifiers other than these three are ignored.
int shiftCode(Qt::KeyboardModifiers m)
{
    int code = 0;
    if (m & Qt::ShiftModifier)
        code |= 1;
    if (m & Qt::ControlModifier)
        code |= 2;
    if (m & Qt::AltModifier)
        code |= 4;
    return code;
}

} // namespace

ImageBox::ImageBox(QWidget* parent, const QString& name) : QWidget(parent)
{
    if (!name.isEmpty())
        setObjectName(name);
    // Without tracking, Qt sends moves only while a button is down, and ImageMouseMove would not
    // be raised for a plain hover.
    setMouseTracking(true);
    // Qt no longer clears the background before a paint, so paintEvent has to cover the whole
    // widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setBoxSize(width(), height());
}

ImageBox::~ImageBox() = default;

// A negative width or height keeps the present one, so Move(10, 20) changes the position alone.
void ImageBox::Move(int left, int top, int w, int h)
{
    if (w < 0)
        w = width();
    if (h < 0)
        h = height();
    setGeometry(left, top, w, h);
    // The core fits into the box even while the widget is hidden (no resize event then).
    setBoxSize(w, h);
}

QSize ImageBox::sizeHint() const { return ImageLoaded() ? shownSize() : QSize(100, 100); }

void ImageBox::ClearSelection()
{
    // Qualified, because a plain call would run this override again.
    ImageCore::ClearSelection();
    tool_ = 0;
    toolDragging_ = false;
    if (band_)
        band_->hide();
    update();
}

// Only arms the tool; the drag starts with the next left press. A drag in progress is dropped and
// an earlier band hidden, while the core's selection stays as it is.
void ImageBox::beginTool(int tool)
{
    tool_ = tool;
    toolDragging_ = false;
    if (band_)
        band_->hide();
}

// isHidden asks about the band itself. isVisible would also be false whenever the box or its
// window is not on screen, and a kept band would then count as none.
QRect ImageBox::rubberBandRect() const { return band_ && !band_->isHidden() ? band_->geometry() : QRect(); }

// A corner of a marked region: on the shown image or on its far edge (right and bottom are exclusive).
QPoint ImageBox::clampToShown(QPoint p) const
{
    // With an image shown at 400 x 300, the point (450, -5) becomes (400, 0).
    const QSize shown = shownSize();
    return {std::clamp(p.x(), 0, shown.width()), std::clamp(p.y(), 0, shown.height())};
}

void ImageBox::outlinesChanged() { update(); }

void ImageBox::imageChanged() { update(); }

void ImageBox::resizeEvent(QResizeEvent* event)
{
    setBoxSize(width(), height());
    QWidget::resizeEvent(event);
}

void ImageBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Also wipes what a larger image left beside or below the present one.
    p.fillRect(rect(), palette().color(QPalette::Window));
    if (!ImageLoaded())
        return;
    const QSize shown = shownSize();
    const QRect target(QPoint(0, 0), shown);
    // At equal sizes the pixels are copied one to one, with no scaling.
    if (shown == image_.size()) {
        p.drawImage(0, 0, image_);
    } else {
        // Smooth only when shrinking; an enlarged image keeps its hard pixel edges.
        p.setRenderHint(QPainter::SmoothPixmapTransform, shown.width() < image_.width());
        p.drawImage(target, image_);
    }
    if (outlines_.isEmpty())
        return;
    // Difference with white inverts what lies below, so an outline shows on any picture.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.setCompositionMode(QPainter::CompositionMode_Difference);
    for (const Outline& o : outlines_) {
        const QRect r = o.corners;
        // (left, top) to (right, bottom) encloses the columns left .. right - 1.
        const QRect box = QRect(QPoint(r.left(), r.top()), QPoint(r.right() - 1, r.bottom() - 1)).normalized();
        p.setPen(QPen(Qt::white, 1, o.style == 1 ? Qt::DotLine : Qt::SolidLine));
        p.drawRect(box);
    }
}

void ImageBox::mousePressEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    if (tool_ != 0 && e->button() == Qt::LeftButton && ImageLoaded()) {
        toolDragging_ = true;
        // A press beside the image starts the region at the nearest edge of it.
        toolStart_ = clampToShown(pos);
        if (!band_)
            band_ = new QRubberBand(QRubberBand::Rectangle, this);
        // The band is kept from drag to drag, so its old rectangle is emptied before it is shown
        // again.
        band_->setGeometry(QRect(toolStart_, QSize()));
        band_->show();
    }
    Q_EMIT ImageMouseDown(mouseButtonCode(e->button()), shiftCode(e->modifiers()), pos.x(), pos.y());
}

void ImageBox::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    if (toolDragging_ && e->button() == Qt::LeftButton) {
        // The tool ends before the selection is made and the signal raised. Cleared later, it
        // would wipe out a tool that an ImageMouseUp handler arms for the next drag.
        toolDragging_ = false;
        tool_ = 0;
        const QPoint end = clampToShown(pos);
        // Corners to an image rectangle, right and bottom exclusive, as the callers convert positions.
        const QSize shown = shownSize();
        // Image pixels per shown pixel: 4000 pixels shown across 1000 give 4, so a drag from 100
        // to 250 selects columns 400 to 1000. The far edge, 1000, maps to 4000, the exclusive end
        // of the image.
        const double fx = double(PixelWidth()) / shown.width(), fy = double(PixelHeight()) / shown.height();
        auto img = [](int v, double f) { return int(std::nearbyint(v * f)); };
        // The smaller coordinate goes first, so the drag may run in any direction.
        SelectRectangle(img(std::min(toolStart_.x(), end.x()), fx), img(std::min(toolStart_.y(), end.y()), fy),
                        img(std::max(toolStart_.x(), end.x()), fx), img(std::max(toolStart_.y(), end.y()), fy));
        band_->setGeometry(QRect(toolStart_, clampToShown(pos)).normalized());
        band_->setVisible(SelectionOption());
    }
    Q_EMIT ImageMouseUp(mouseButtonCode(e->button()), shiftCode(e->modifiers()), pos.x(), pos.y());
}

void ImageBox::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    if (toolDragging_ && band_)
        band_->setGeometry(QRect(toolStart_, clampToShown(pos)).normalized());
    // Uses the set of held buttons, since a move event has no button of its own; the code is 0
    // when none is down.
    Q_EMIT ImageMouseMove(mouseButtonCode(e->buttons()), pos.x(), pos.y());
}

void ImageBox::mouseDoubleClickEvent(QMouseEvent*) { Q_EMIT ImageDoubleClick(); }

// ---------------------------------------------------------------- printing

void ImageBox::applyPrintOptions(QPrinter& printer, const QSize& image) const
{
    const PrintOptions& o = printOptions();
    // longC holds the page size id plus one, which leaves 0 free for "not chosen"; the printer
    // then keeps its own size. Ids beyond Qt's last are skipped too.
    if (o.longC > 0 && o.longC - 1 <= long(QPageSize::LastPageSize))
        printer.setPageSize(QPageSize(QPageSize::PageSizeId(o.longC - 1)));
    printer.setPageOrientation(printlayout::orientation(o, image));
    printer.setCopyCount(int(std::max(1L, o.longB)));
    printer.setColorMode(o.byteB == 1 ? QPrinter::GrayScale : QPrinter::Color);
    printer.setDuplex(o.flagA ? QPrinter::DuplexAuto : QPrinter::DuplexNone);
}

// The reverse of applyPrintOptions, so the two must agree on each encoding. Duplex is stored as
// yes or no: whichever two-sided mode was picked, the next print asks for DuplexAuto.
void ImageBox::readBackPrintOptions(const QPrinter& printer, const QSize& image)
{
    PrintOptions& o = printOptions();
    const bool landscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
    // A square image counts as portrait. For a 3000 x 2000 image with longA at -1, leaving
    // landscape keeps -1, while switching to portrait stores 0.
    const bool automatic = image.width() > image.height();
    // -1 stays while the choice equals what automatic would give.
    if (!(o.longA == -1 && landscape == automatic))
        o.longA = landscape ? 1 : 0;
    o.longB = printer.copyCount();
    o.longC = long(printer.pageLayout().pageSize().id()) + 1;
    o.byteB = printer.colorMode() == QPrinter::GrayScale ? 1 : 0;
    o.flagA = printer.duplex() != QPrinter::DuplexNone;
}

void ImageBox::paintOnPrinter(QPrinter& printer) const
{
    QPainter p;
    if (!p.begin(&printer))
        RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot start printing"));
    PaintPrintedPage(p, printer, printOptions(), *this);
    // Ends the print job; the document is complete only after this.
    p.end();
}

void ImageBox::PaintPrintedPage(QPainter& painter, const QPrinter& printer, const PrintOptions& options,
                                const ImageCore& page)
{
    printlayout::paintPage(painter, printer.pageRect(QPrinter::DevicePixel), printer.resolution(), options, page);
}

void ImageBox::PrintFurtherPage(QPainter& painter, QPrinter& printer, const PrintOptions& options,
                                const ImageCore& page)
{
    // Must come before newPage: a changed orientation takes effect with the next page, not the
    // current one.
    printer.setPageOrientation(printlayout::orientation(options, QSize(page.PixelWidth(), page.PixelHeight())));
    if (!printer.newPage())
        RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot start a new page"));
    PaintPrintedPage(painter, printer, options, page);
}

std::unique_ptr<QPrinter> ImageBox::PreparePrinter(const ImageCore& page)
{
    const QSize image(page.PixelWidth(), page.PixelHeight());
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // Set before the dialog opens, so that it starts from the stored options.
    applyPrintOptions(*printer, image);
    if (!printTestPath_.isEmpty()) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(printTestPath_);
    } else if (ShowPrintDialog()) {
        QPrintDialog dialog(printer.get(), this);
        dialog.setObjectName(QStringLiteral("PrintDialog"));
        // A cancel returns before the read-back, leaving the stored options untouched.
        if (ui().execDialog(&dialog) != QDialog::Accepted)
            return nullptr;
        readBackPrintOptions(*printer, image);
    }
    return printer;
}

int ImageBox::PrintImage()
{
    if (!ImageLoaded())
        RAISE_ERROR(kErrNoImage, QStringLiteral("No image to print"));
    std::unique_ptr<QPrinter> printer = PreparePrinter(*this);
    if (!printer)
        return 0;
    paintOnPrinter(*printer);
    return 1;
}

// ---------------------------------------------------------------- saving

bool ImageBox::SaveAsWithDialog()
{
    if (!ImageLoaded())
        RAISE_ERROR(kErrNoImage, QStringLiteral("No image to save"));
    struct Choice {
        QString filter;
        QString ext;
    };
    const QList<Choice> choices = {
        {QStringLiteral("JPEG (*.jpg *.jpeg)"), QStringLiteral("jpg")},
        {QStringLiteral("PNG (*.png)"), QStringLiteral("png")},
        {QStringLiteral("BMP (*.bmp)"), QStringLiteral("bmp")},
        {QStringLiteral("TIFF (*.tif *.tiff)"), QStringLiteral("tif")},
    };
    QString path = saveAsTestPath_;
    if (path.isEmpty()) {
        QFileDialog dialog(this);
        dialog.setObjectName(QStringLiteral("SaveAsDialog"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        QStringList filters;
        for (const Choice& c : choices)
            filters << c.filter;
        dialog.setNameFilters(filters);
        if (!sourcePath().isEmpty())
            dialog.setDirectory(QFileInfo(fncShownPath(sourcePath())).absolutePath());
        if (ui().execDialog(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        path = fncReachableFromShown(dialog.selectedFiles().constFirst());
        const QString ext = QFileInfo(path).suffix().toLower();
        // A name without an accepted extension gets that of the chosen filter: "photo" under the
        // PNG filter becomes "photo.png". An accepted extension wins over the filter.
        if (!fncIsSaveAsExtension(ext)) {
            for (const Choice& c : choices)
                if (c.filter == dialog.selectedNameFilter())
                    path += QLatin1Char('.') + c.ext;
        }
    }
    // Writing one page over a multipage TIFF or a layered PSD would lose the rest.
    const QFileInfo target(path);
    // Canonical paths see through links and relative parts. They are empty for files that do not
    // exist, hence the test of exists first.
    if (!sourcePath().isEmpty() && target.exists() &&
        target.canonicalFilePath() == QFileInfo(sourcePath()).canonicalFilePath() &&
        (sourcePageCount() > 1 || sourceFormat() == QLatin1String("psd"))) {
        MsgBox(QStringLiteral("This file holds more than this image and cannot be replaced by it."),
               vbOKOnly | vbExclamation, QString(), this);
        return false;
    }
    writePixelsTo(path);
    return true;
}
