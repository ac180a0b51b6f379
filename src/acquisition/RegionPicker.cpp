/*
 * Lets the user draw, resize and move a rectangle over a still picture of the screen, then hands
 * the cropped picture to a CaptureHost. ShowPicture supplies picture and host; after that state_
 * decides what the mouse does: 1 waits for a press, 2 draws, 3 holds a finished selection, 4
 * resizes it, 5 moves it, and 0 means no selection. Outlines are toggled, so drawing one a second
 * time with the same coordinates erases it. Each change of the corners or handles is therefore
 * preceded by an erase and followed by a new drawing.
 */
#include "acquisition/RegionPicker.h"

#include "acquisition/CaptureHost.h"
#include "platform/ImageBox.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <cstdlib>

namespace {
// The QPointer turns null by itself when the picker is deleted on closing, so a stale picker is
// not handed out.
QPointer<fCaptureRectangle>& loadedPicker()
{
    static QPointer<fCaptureRectangle> picker;
    return picker;
}

// Paints the picker's outlines over the frozen screen; the mouse goes through it.
class OutlineOverlay : public QWidget {
public:
    // The list is borrowed from the picker and read at each paint; the picker changes it and then
    // calls update().
    OutlineOverlay(QWidget* parent, const QList<QRect>* outlines) : QWidget(parent), outlines_(outlines)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        for (const QRect& r : *outlines_) {
            // (left, top) to (right, bottom) encloses the columns left..right-1.
            const QRect box = QRect(QPoint(r.left(), r.top()), QPoint(r.right() - 1, r.bottom() - 1)).normalized();
            // Solid white under dotted black keeps the line visible on light and dark pictures
            // alike.
            p.setPen(QPen(Qt::white, 1));
            p.drawRect(box);
            p.setPen(QPen(Qt::black, 1, Qt::DotLine));
            p.drawRect(box);
        }
    }

private:
    const QList<QRect>* outlines_;
};

// Inside: from the start corner included to the opposite corner excluded.
bool between(int v, int from, int to) { return to >= from ? (from <= v && v < to) : (to < v && v <= from); }
} // namespace

// Creates the picker on first use and again after it was closed, so the reference should not be
// kept beyond a close.
fCaptureRectangle& CaptureRectangle()
{
    QPointer<fCaptureRectangle>& p = loadedPicker();
    if (!p)
        p = new fCaptureRectangle();
    return *p;
}

// Null when no picker exists; unlike CaptureRectangle() it does not create one.
fCaptureRectangle* CaptureRectangleIfLoaded() { return loadedPicker().data(); }

fCaptureRectangle::fCaptureRectangle(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("fCaptureRectangle"));
    setAttribute(Qt::WA_DeleteOnClose);
    setMouseTracking(true);
    ImageBox1 = new ImageBox(this, QStringLiteral("ImageBox1"));
    // Mouse positions are used as picture pixels without conversion, so the picture must not be
    // scaled.
    ImageBox1->setAutoZoom(false);
    ImageBox1->setMouseTracking(true);
    overlay_ = new OutlineOverlay(ImageBox1, &outlines_);
    connect(ImageBox1, &ImageBox::ImageMouseDown, this, [this](int, int, int x, int y) { ImageMouseDown(x, y); });
    connect(ImageBox1, &ImageBox::ImageMouseUp, this, [this](int, int, int x, int y) { ImageMouseUp(x, y); });
    connect(ImageBox1, &ImageBox::ImageMouseMove, this, [this](int, int x, int y) { ImageMouseMove(x, y); });
    connect(ImageBox1, &ImageBox::ImageDoubleClick, this, [this] { ImageDoubleClick(); });

    Toolbar1 = new QWidget(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setAutoFillBackground(true);
    picPosition = new QWidget(Toolbar1);
    picPosition->setObjectName(QStringLiteral("picPosition"));
    const QStyle::StandardPixmap icons[] = {QStyle::SP_FileDialogNewFolder, QStyle::SP_DialogSaveButton,
                                            QStyle::SP_TitleBarShadeButton, QStyle::SP_DialogCancelButton};
    const char* tips[] = {"New selection", "Capture", "Hide toolbar", "Cancel"};
    // The index ties together icon, tip and the case in cmdBar_Click; reordering one means
    // reordering all three.
    for (int i = 0; i < 4; ++i) {
        cmdBar[i] = new QPushButton(picPosition);
        cmdBar[i]->setObjectName(QStringLiteral("cmdBar%1").arg(i));
        cmdBar[i]->setIcon(style()->standardIcon(icons[i]));
        cmdBar[i]->setToolTip(QString::fromLatin1(tips[i]));
        cmdBar[i]->setGeometry(i * 30, 0, 28, 26);
        connect(cmdBar[i], &QPushButton::clicked, this, [this, i] { cmdBar_Click(i); });
    }
    picPosition->resize(4 * 30, 26);
    Toolbar1->resize(4 * 30 + 10, 36);
    Form_Load();
}

fCaptureRectangle::~fCaptureRectangle() = default;

void fCaptureRectangle::Form_Load()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->geometry().size() : QSize(800, 600);
    setGeometry(0, 0, size.width(), size.height());
    state_ = 0;
    ImageBox1->setOutlineDrawMode(15);
    ImageBox1->setOutlineStyle(1);
    ImageBox1->setGeometry(0, 0, size.width(), size.height());
    // The overlay does not follow the box by itself, so it is fitted again wherever the box is
    // resized.
    overlay_->setGeometry(ImageBox1->rect());
    picPosition->move(5, 5);
    // With state_ at 0 there is nothing to erase, so this only moves on to waiting for a press.
    cmdBar_Click(0);
    Toolbar1->raise();
    Toolbar1->show();
}

// The host is borrowed and may be null; captures and cancelling then simply skip it.
void fCaptureRectangle::ShowPicture(const QImage& picture, CaptureHost* host)
{
    host_ = host;
    QApplication::processEvents();
    ImageBox1->setBitmapHandle(picture);
    ImageBox1->resize(picture.size());
    overlay_->setGeometry(ImageBox1->rect());
    show();
    raise();
    activateWindow();
    // Drops a finished selection left from an earlier picture and waits for a new one.
    cmdBar_Click(0);
}

void fCaptureRectangle::cmdBar_Click(int index)
{
    switch (index) {
    case 0:
        // Only in state 3 are rectangle and handles both drawn, which is what subClearSelection
        // erases by toggling.
        if (state_ == 3)
            subClearSelection();
        state_ = 1;
        break;
    case 1:
        resetCursor();
        subCapture();
        break;
    case 2:
        Toolbar1->setVisible(!Toolbar1->isVisible());
        break;
    case 3:
        hide();
        resetCursor();
        if (host_) {
            host_->hostWindow()->setWindowState(Qt::WindowMaximized);
            host_->hostWindow()->show();
        }
        // Closing also deletes the picker, whereas a capture only hides it.
        close();
        break;
    default:
        break;
    }
}

void fCaptureRectangle::subCapture()
{
    if (!subCropToSelection()) {
        // No pixels chosen (nothing drawn, a zero-size rectangle or one moved off
        // the screen): nothing is captured and the picker waits for a new one.
        cmdBar_Click(0);
        return;
    }
    hide();
    if (host_) {
        // By now the image box holds the crop, not the whole screen.
        host_->capturePicture(2);
        host_->hostWindow()->show();
    }
}

void fCaptureRectangle::ImageMouseDown(int x, int y)
{
    if (state_ == 1) {
        // Both corners start at the press, so a click without a drag selects no pixels.
        x1_ = x2_ = qint16(x);
        y1_ = y2_ = qint16(y);
        // Drawn now so that the first move's erase removes it rather than leaving it.
        drawOutline();
        state_ = 2;
    } else if (state_ == 3) {
        // Toggles the handles off for the drag; ImageMouseUp draws them at their new places.
        subDrawSelectionHandles();
        if (hitCode_ == 9) {
            state_ = 5;
            // Remembers where the rectangle was gripped: a press at x = 120 with x1_ = 100 stores
            // 20, and a move to 150 puts x1_ at 130.
            moveX_ = qint16(x - x1_);
            moveY_ = qint16(y - y1_);
            setCursorShape(Qt::SizeAllCursor);
        } else {
            // A press outside the rectangle also comes here, with hitCode_ 0; no corner then moves
            // and the release brings the handles back.
            state_ = 4;
        }
    }
}

void fCaptureRectangle::ImageMouseMove(int x, int y)
{
    switch (state_) {
    case 1:
        setCursorShape(Qt::CrossCursor);
        break;
    case 2:
        setCursorShape(Qt::CrossCursor);
        // Erases the old outline, so it must run before the corners change.
        drawOutline();
        x2_ = qint16(x);
        y2_ = qint16(y);
        drawOutline();
        break;
    case 3: {
        // 1 to 8 name a handle, 9 the inside and 0 anything else. A handle is hit within two
        // pixels on each axis, and the higher number wins where two overlap.
        hitCode_ = 0;
        for (int g = 1; g <= 8; ++g)
            if (handles_[g].shown && std::abs(handles_[g].y - y) < 3 && std::abs(handles_[g].x - x) < 3)
                hitCode_ = qint16(g);
        // Drawn down and to the right, handles 1 and 4 lie on the falling diagonal; drawn up and
        // to the right, they lie on the rising one, so the cursors swap.
        const bool forward = x2_ > x1_ && y2_ > y1_;
        switch (hitCode_) {
        case 0:
            // Tested only when no handle was hit, so a handle lying inside the rectangle still
            // resizes.
            if (between(x, x1_, x2_) && between(y, y1_, y2_)) {
                setCursorShape(Qt::SizeAllCursor);
                hitCode_ = 9;
            } else {
                resetCursor();
            }
            break;
        case 1:
        case 4:
            setCursorShape(forward ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
            break;
        case 2:
        case 3:
            setCursorShape(forward ? Qt::SizeBDiagCursor : Qt::SizeFDiagCursor);
            break;
        case 5:
        case 6:
            setCursorShape(Qt::SizeVerCursor);
            break;
        default:
            setCursorShape(Qt::SizeHorCursor);
            break;
        }
        break;
    }
    case 4:
        drawOutline();
        // Corner handles move one x and one y, edge handles a single coordinate. The corners may
        // cross, leaving x1_ greater than x2_; selectedPixels sorts them.
        switch (hitCode_) {
        case 1:
            x1_ = qint16(x);
            y1_ = qint16(y);
            break;
        case 2:
            x2_ = qint16(x);
            y1_ = qint16(y);
            break;
        case 3:
            x1_ = qint16(x);
            y2_ = qint16(y);
            break;
        case 4:
            x2_ = qint16(x);
            y2_ = qint16(y);
            break;
        case 5:
            y1_ = qint16(y);
            break;
        case 6:
            y2_ = qint16(y);
            break;
        case 7:
            x1_ = qint16(x);
            break;
        case 8:
            x2_ = qint16(x);
            break;
        default:
            break;
        }
        drawOutline();
        break;
    case 5: {
        drawOutline();
        // The sizes keep their sign, so a rectangle drawn leftwards, such as x1_ = 300 and x2_ =
        // 200, keeps its direction while it moves.
        const int w = x2_ - x1_, h = y2_ - y1_;
        x1_ = qint16(x - moveX_);
        x2_ = qint16(x1_ + w);
        y1_ = qint16(y - moveY_);
        y2_ = qint16(y1_ + h);
        drawOutline();
        break;
    }
    default:
        break;
    }
}

void fCaptureRectangle::ImageMouseUp(int, int)
{
    // Other releases, such as one after a toolbar click, leave the state alone.
    if (state_ == 2 || state_ == 4 || state_ == 5) {
        state_ = 3;
        subCalcSelectionHandles();
        subDrawSelectionHandles();
    }
}

void fCaptureRectangle::ImageDoubleClick()
{
    // A double click inside the selection captures it; anywhere else it shows or hides the
    // toolbar.
    if (hitCode_ == 9) {
        resetCursor();
        subCapture();
    } else {
        Toolbar1->setVisible(!Toolbar1->isVisible());
        resetCursor();
    }
}

void fCaptureRectangle::Form_DblClick() { cmdBar_Click(3); }

void fCaptureRectangle::Form_MouseMove(int y)
{
    // Brings a hidden toolbar back when the mouse nears the top edge.
    if (y < 10)
        Toolbar1->setVisible(true);
}

void fCaptureRectangle::mouseDoubleClickEvent(QMouseEvent*) { Form_DblClick(); }

void fCaptureRectangle::mouseMoveEvent(QMouseEvent* event) { Form_MouseMove(int(event->position().y())); }

void fCaptureRectangle::closeEvent(QCloseEvent* event)
{
    resetCursor();
    QWidget::closeEvent(event);
}

void fCaptureRectangle::subCalcSelectionHandles()
{
    const int midX = (x1_ + x2_) / 2; // C++ division truncates toward zero
    const int midY = (y1_ + y2_) / 2;
    // The mid-edge handles need room between the corner ones: at a width of 15 handles 5 and 6 are
    // left out, at 16 they appear.
    const bool wide = std::abs(x2_ - x1_) >= 16;
    const bool tall = std::abs(y2_ - y1_) >= 16;
    auto set = [&](int g, int x, int y, bool shown) { handles_[g] = SelectionHandle{qint16(x), qint16(y), shown}; };
    set(1, x1_, y1_, true);
    set(2, x2_, y1_, true);
    set(3, x1_, y2_, true);
    set(4, x2_, y2_, true);
    set(5, midX, y1_, wide);
    set(6, midX, y2_, wide);
    set(7, x1_, midY, tall);
    set(8, x2_, midY, tall);
}

// Toggles the handles: a second call with unchanged handles_ erases them.
void fCaptureRectangle::subDrawSelectionHandles()
{
    const int style = ImageBox1->OutlineStyle();
    ImageBox1->setOutlineStyle(0);
    for (int g = 1; g <= 8; ++g) {
        const SelectionHandle& h = handles_[g];
        if (!h.shown)
            continue;
        // Each handle is two nested squares: around (50, 50) they run from 49 to 52 and from 48 to
        // 53.
        DrawRectOutline(h.x - 1, h.y - 1, h.x + 2, h.y + 2);
        DrawRectOutline(h.x - 2, h.y - 2, h.x + 3, h.y + 3);
    }
    ImageBox1->setOutlineStyle(style);
}

void fCaptureRectangle::subClearSelection()
{
    // Both erasures need the old coordinates, so they come before the corners are zeroed.
    subDrawSelectionHandles();
    drawOutline();
    state_ = 0;
    x1_ = y1_ = x2_ = y2_ = 0;
    for (SelectionHandle& h : handles_)
        h.shown = false;
    // Whatever an interrupted drawing left on the image goes with the selection.
    outlines_.clear();
    overlay_->update();
}

// The right and bottom edges are excluded: corners at x = 100 and 300 give 200 columns. Parts
// beyond the picture are cut off, so -20 to 50 leaves 0 to 50. Outside state 3 the result is
// empty.
QRect fCaptureRectangle::selectedPixels() const
{
    if (state_ != 3)
        return QRect();
    const int left = std::min(x1_, x2_), right = std::max(x1_, x2_);
    const int top = std::min(y1_, y2_), bottom = std::max(y1_, y2_);
    return QRect(left, top, right - left, bottom - top)
        .intersected(QRect(0, 0, ImageBox1->PixelWidth(), ImageBox1->PixelHeight()));
}

bool fCaptureRectangle::subCropToSelection()
{
    // Read first, because subClearSelection resets the state and corners it is computed from.
    const QRect pixels = selectedPixels();
    if (pixels.isEmpty() || !ImageBox1->ImageLoaded())
        return false;
    subClearSelection();
    ImageBox1->setBitmapHandle(ImageBox1->PictureObject().copy(pixels));
    return true;
}

void fCaptureRectangle::DrawRectOutline(int left, int top, int right, int bottom)
{
    // Left unsorted: the same corners in another order make a different rectangle and would add an
    // outline instead of removing it.
    const QRect r(QPoint(left, top), QPoint(right, bottom));
    if (!outlines_.removeOne(r))
        outlines_.append(r);
    overlay_->update();
}

void fCaptureRectangle::setCursorShape(Qt::CursorShape shape) { ImageBox1->setCursor(shape); }

void fCaptureRectangle::resetCursor() { ImageBox1->unsetCursor(); }
