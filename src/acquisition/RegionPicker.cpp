#include "acquisition/RegionPicker.h"

#include "acquisition/CaptureHost.h"
#include "platform/ImageBox.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace {
QPointer<fCaptureRectangle>& loadedPicker()
{
    static QPointer<fCaptureRectangle> picker;
    return picker;
}

} // namespace

fCaptureRectangle& CaptureRectangle()
{
    QPointer<fCaptureRectangle>& p = loadedPicker();
    if (!p)
        p = new fCaptureRectangle();
    return *p;
}

fCaptureRectangle* CaptureRectangleIfLoaded() { return loadedPicker().data(); }

fCaptureRectangle::fCaptureRectangle(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("fCaptureRectangle"));
    setAttribute(Qt::WA_DeleteOnClose);
    setMouseTracking(true);
    ImageBox1 = new ImageBox(this, QStringLiteral("ImageBox1"));
    ImageBox1->setAutoZoom(false);
    ImageBox1->setMouseTracking(true);
    selection_ = std::make_unique<RectSelection>(*ImageBox1);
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
    selection_->clear();
    ImageBox1->setOutlineDrawMode(15);
    ImageBox1->setOutlineStyle(1);
    ImageBox1->setGeometry(0, 0, size.width(), size.height());
    picPosition->move(5, 5);
    cmdBar_Click(0);
    Toolbar1->raise();
    Toolbar1->show();
}

void fCaptureRectangle::ShowPicture(const QImage& picture, CaptureHost* host)
{
    host_ = host;
    QApplication::processEvents();
    ImageBox1->setBitmapHandle(picture);
    ImageBox1->resize(picture.size());
    show();
    raise();
    activateWindow();
    cmdBar_Click(0);
}

void fCaptureRectangle::cmdBar_Click(int index)
{
    switch (index) {
    case 0:
        if (selection_->state() == RectSelection::kShown)
            subClearSelection();
        selection_->arm();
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
        host_->capturePicture(2);
        host_->hostWindow()->show();
    }
}

void fCaptureRectangle::ImageMouseDown(int x, int y) { applyCursor(selection_->mouseDown(x, y)); }

void fCaptureRectangle::ImageMouseMove(int x, int y) { applyCursor(selection_->mouseMove(x, y)); }

void fCaptureRectangle::ImageMouseUp(int, int) { selection_->mouseUp(); }

void fCaptureRectangle::ImageDoubleClick()
{
    if (selection_->hitGrip() == RectSelection::kHitInside) {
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

void fCaptureRectangle::subClearSelection()
{
    selection_->clear();
    // Whatever an interrupted drawing left on the image goes with the selection.
    ImageBox1->ClearOutlines();
}

QList<QRect> fCaptureRectangle::outlines() const
{
    QList<QRect> rects;
    for (const ImageCore::Outline& o : ImageBox1->outlines())
        rects.append(o.corners);
    return rects;
}

QRect fCaptureRectangle::selectedPixels() const
{
    if (selection_->state() != RectSelection::kShown)
        return QRect();
    return selection_->ordered().intersected(QRect(0, 0, ImageBox1->PixelWidth(), ImageBox1->PixelHeight()));
}

bool fCaptureRectangle::subCropToSelection()
{
    const QRect pixels = selectedPixels();
    if (pixels.isEmpty() || !ImageBox1->ImageLoaded())
        return false;
    subClearSelection();
    ImageBox1->setBitmapHandle(ImageBox1->PictureObject().copy(pixels));
    return true;
}

void fCaptureRectangle::applyCursor(std::optional<Qt::CursorShape> shape)
{
    if (!shape)
        return;
    if (*shape == Qt::ArrowCursor)
        resetCursor();
    else
        ImageBox1->setCursor(*shape);
}

void fCaptureRectangle::resetCursor() { ImageBox1->unsetCursor(); }
