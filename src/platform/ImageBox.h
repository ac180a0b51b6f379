#pragma once
// The image box: the engine core shown in a widget. It paints the image at
// its shown size from the widget's origin, reports the mouse and runs the
// print and save dialogs (through ui().execDialog, so tests never block).
#include "engine/ImageCore.h"

#include <QPageLayout>
#include <QWidget>
#include <memory>

class QPainter;
class QPrinter;
class QRubberBand;
struct ScannerSession;

class ImageBox : public QWidget, public ImageCore {
    Q_OBJECT
public:
    explicit ImageBox(QWidget* parent = nullptr, const QString& name = QString());
    ~ImageBox() override;

    // ---- Container members (device-independent pixels)
    int Left() const { return x(); }
    int Top() const { return y(); }
    int Width() const { return width(); }
    int Height() const { return height(); }
    bool Visible() const { return isVisible(); }
    void Move(int left, int top, int width = -1, int height = -1);

    // ---- Output
    // Prints the image (after the print dialog when ShowPrintDialog is set).
    // 1 printed, 0 cancelled or failed.
    int PrintImage();
    // The printer a print of page goes to, set from this box's print options
    // for page's image (its orientation when automatic): after the print
    // dialog when ShowPrintDialog is set, whose choices are read back into the
    // options; the test PDF when one is set. Null when the dialog was cancelled.
    std::unique_ptr<QPrinter> PreparePrinter(const ImageCore& page);
    // Paints page on the printer's current page as options say; painter is
    // active on printer. These touch no widget: a print run's worker calls them.
    static void PaintPrintedPage(QPainter& painter, const QPrinter& printer, const PrintOptions& options,
                                 const ImageCore& page);
    // Starts a further page of the document in page's own orientation and paints page on it.
    static void PrintFurtherPage(QPainter& painter, QPrinter& printer, const PrintOptions& options,
                                 const ImageCore& page);
    // Save dialog and pixel writer; false when cancelled or refused.
    bool SaveAsWithDialog();

    // Test hooks: with a path set, the dialog is skipped and that path used
    // (PrintImage writes a PDF there).
    void setPrintToPdfForTest(const QString& pdfPath) { printTestPath_ = pdfPath; }
    void setSaveAsPathForTest(const QString& path) { saveAsTestPath_ = path; }

    // Also hides the rubber band and ends the box's own drag tool.
    void ClearSelection() override;
    // The box's own drag tools: the next left drag over the image marks a
    // rectangle, shown as a rubber band (kept after the release while
    // SelectionOption is set), and selects it in image pixels, clamped to the
    // image. The mouse events are raised as always; the release ends the tool.
    void BeginMouseRectSelection() { beginTool(1); }
    void BeginMouseRedEyeSelection() { beginTool(2); }
    // 0 none, 1 rectangle, 2 red-eye region.
    int mouseTool() const { return tool_; }
    // The rubber band in view pixels; empty when none is shown.
    QRect rubberBandRect() const;

    // ---- Scanner (SANE stands in for TWAIN; ImageScanner.cpp)
    void setTwainAppName(const QString& name) { twainAppName_ = name; }
    QString TwainAppName() const { return twainAppName_; }
    // Opens the device (SANE_DEFAULT_DEVICE, else the first found); false when
    // none can be opened (TwainLastError says why). The device search runs off
    // the UI thread while window messages go on.
    bool TwainReady();
    QString TwainLastError() const;
    QString TwainDeviceName() const;
    // A: take the pages from the feeder when the device has one. B, C: no meaning here.
    void setTwainOptionA(bool on);
    void setTwainOptionB(bool on);
    void setTwainOptionC(bool on);
    // Reads every image of one run on a worker thread and returns when the
    // run ends; ScannedImageReady is raised within the call, on the UI
    // thread, once per image with the image in the box. A device error is
    // raised after the images received before it. The box must outlive the call.
    void AcquireFromScanner();
    // 1 for the first image of a run, 2 for the next ...
    int AcquiredImageNumber() const { return acquiredImageNumber_; }
    // Ends the run after the image being read; the images received stay.
    void CancelAcquire();
    bool Acquiring() const { return acquiring_; }

    QSize sizeHint() const override;

Q_SIGNALS:
    // button 1 left, 2 right, 4 middle; shift 1 Shift, 2 Ctrl, 4 Alt; view px from the widget origin
    void ImageMouseDown(int button, int shift, int x, int y);
    void ImageMouseUp(int button, int shift, int x, int y);
    void ImageMouseMove(int button, int x, int y);
    void ImageDoubleClick();
    void ScannedImageReady();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void imageChanged() override;
    void outlinesChanged() override;

private:
    void beginTool(int tool);
    QPoint clampToShown(QPoint p) const;
    int tool_ = 0;
    bool toolDragging_ = false;
    QPoint toolStart_;
    QRubberBand* band_ = nullptr;

    // image: the size of the picture printed, for the automatic orientation.
    void applyPrintOptions(QPrinter& printer, const QSize& image) const;
    void readBackPrintOptions(const QPrinter& printer, const QSize& image);
    void paintOnPrinter(QPrinter& printer) const;

    QString printTestPath_;
    QString saveAsTestPath_;

    // Scanner: the open device; shared_ptr so that its type stays private to ImageScanner.cpp.
    void receiveScannedImage(const QImage& image, int colourFormat, int dpi);
    std::shared_ptr<ScannerSession> scanner_;
    QString twainAppName_;
    int acquiredImageNumber_ = 0;
    bool acquiring_ = false;
};
