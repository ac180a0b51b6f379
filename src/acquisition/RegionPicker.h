#pragma once
// The region picker: a borderless window over the whole screen showing the
// frozen screen at 1:1. The user drags a rectangle, adjusts it with eight
// grips or moves it, and confirms it; the cropped picture becomes a capture
// of the main window.
#include <QImage>
#include <QList>
#include <QRect>
#include <QWidget>
#include <array>

class CaptureHost;
class ImageBox;
class QPushButton;

// One grip of the rectangle, in image pixels.
struct SelectionHandle {
    qint16 x = 0;
    qint16 y = 0;
    bool shown = false;
};

class fCaptureRectangle : public QWidget {
    Q_OBJECT
public:
    explicit fCaptureRectangle(QWidget* parent = nullptr);
    ~fCaptureRectangle() override;

    ImageBox* ImageBox1 = nullptr;
    QWidget* Toolbar1 = nullptr;
    QWidget* picPosition = nullptr;
    // 0 new selection, 1 capture, 2 show/hide the toolbar, 3 cancel.
    std::array<QPushButton*, 4> cmdBar{};

    // Shows the frozen screen and arms the picker for a new rectangle; the
    // capture or a cancel goes back to host (none: the picker only closes).
    void ShowPicture(const QImage& picture, CaptureHost* host);
    void cmdBar_Click(int index);

    // Mouse events of ImageBox1 (image pixels; every button acts alike).
    void ImageMouseDown(int x, int y);
    void ImageMouseMove(int x, int y);
    void ImageMouseUp(int x, int y);
    void ImageDoubleClick();
    // Mouse on the window itself, outside the image box and the toolbar.
    void Form_DblClick();
    void Form_MouseMove(int y);

    // Selection state: 0 none, 1 armed, 2 drawing, 3 shown, 4 resizing, 5 moving.
    qint16 state() const { return state_; }
    qint16 hitCode() const { return hitCode_; }
    // The corners as the user left them (not put in order).
    QRect corners() const { return QRect(QPoint(x1_, y1_), QPoint(x2_, y2_)); }
    qint16 x1() const { return x1_; }
    qint16 y1() const { return y1_; }
    qint16 x2() const { return x2_; }
    qint16 y2() const { return y2_; }
    const std::array<SelectionHandle, 9>& handles() const { return handles_; }
    // The image pixels a capture takes: columns min(x1,x2) up to, not including,
    // max(x1,x2), and rows alike, clipped to the image.
    QRect selectedPixels() const;
    // Outlines now drawn over the image (each drawn once; a second draw erased it).
    const QList<QRect>& outlines() const { return outlines_; }

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Load();
    void subClearSelection();
    void subCalcSelectionHandles();
    void subDrawSelectionHandles();
    // Crops ImageBox1 to the rectangle; false when it holds no pixels.
    bool subCropToSelection();
    void subCapture();
    // Self-erasing outline: drawing the same outline again removes it.
    void DrawRectOutline(int left, int top, int right, int bottom);
    void drawOutline() { DrawRectOutline(x1_, y1_, x2_ + 1, y2_ + 1); }
    void setCursorShape(Qt::CursorShape shape);
    void resetCursor();

    qint16 state_ = 0;
    qint16 hitCode_ = 0;
    qint16 x1_ = 0, y1_ = 0, x2_ = 0, y2_ = 0;
    qint16 moveX_ = 0, moveY_ = 0;
    std::array<SelectionHandle, 9> handles_{}; // 1 to 8 used
    QList<QRect> outlines_;
    QWidget* overlay_ = nullptr;
    CaptureHost* host_ = nullptr;
};

// The picker, loaded on first use; it stays loaded after a capture and is
// unloaded by a cancel.
fCaptureRectangle& CaptureRectangle();
// The loaded picker, or nullptr.
fCaptureRectangle* CaptureRectangleIfLoaded();
