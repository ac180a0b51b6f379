#include "editing/TaskPanels.h"

#include "editing/Artwork.h"
#include "platform/ImageCore.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>

namespace {

constexpr int kW = 206; // panel width inside the task pane
constexpr int kRow = 26;

template <class T>
T* make(QWidget* parent, const char* name, int x, int y, int w, int h)
{
    auto* c = new T(parent);
    c->setObjectName(QLatin1String(name));
    c->setGeometry(x, y, w, h);
    return c;
}
QLabel* label(QWidget* parent, const QString& text, int x, int y, int w, int h = 20)
{
    auto* l = make<QLabel>(parent, "", x, y, w, h);
    l->setText(text);
    l->setWordWrap(true);
    return l;
}
QCheckBox* check(QWidget* parent, const char* name, const QString& text, int x, int y, int w = 90)
{
    auto* c = make<QCheckBox>(parent, name, x, y, w, 22);
    c->setText(text);
    return c;
}
QRadioButton* option(QWidget* parent, const char* name, const QString& text, int x, int y, int w = 100)
{
    auto* o = make<QRadioButton>(parent, name, x, y, w, 22);
    o->setText(text);
    return o;
}
QLineEdit* box(QWidget* parent, const char* name, int x, int y, int w = 50)
{
    auto* e = make<QLineEdit>(parent, name, x, y, w, 22);
    e->setText(QStringLiteral("0"));
    return e;
}
QPushButton* toggle(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h = 24)
{
    auto* b = make<QPushButton>(parent, name, x, y, w, h);
    b->setText(text);
    b->setCheckable(true);
    return b;
}
QSlider* slider(QWidget* parent, const char* name, int lo, int hi, int page, bool ticks, int y)
{
    auto* s = make<QSlider>(parent, name, 4, y, kW - 50, 28);
    s->setOrientation(Qt::Horizontal);
    s->setRange(lo, hi);
    s->setPageStep(page);
    s->setSingleStep(1);
    if (ticks)
        s->setTickPosition(QSlider::TicksBelow);
    return s;
}
QScrollBar* spin(QWidget* parent, const char* name, int lo, int hi, int x, int y)
{
    auto* s = make<QScrollBar>(parent, name, x, y, 17, 22);
    s->setOrientation(Qt::Vertical);
    s->setRange(lo, hi);
    s->setSingleStep(1);
    s->setPageStep(5);
    return s;
}
// Draws a row's artwork when its panel is first shown: drawing every
// frame and mask at start-up would cost each start, and most runs open
// none of these panels.
class ArtOnFirstShow : public QObject {
public:
    ArtOnFirstShow(QWidget* panel, const std::array<QRadioButton*, 8>& buttons, std::function<QImage(int)> picture)
            : QObject(panel), buttons_(buttons), picture_(std::move(picture))
    {
        panel->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            watched->removeEventFilter(this);
            for (int i = 0; i < 8; ++i)
                buttons_[size_t(i)]->setIcon(QIcon(QPixmap::fromImage(picture_(i))));
            deleteLater();
        }
        return false;
    }

private:
    std::array<QRadioButton*, 8> buttons_;
    std::function<QImage(int)> picture_;
};

// Eight picture option buttons in two rows, each showing its artwork.
void artRow(QWidget* parent, std::array<QRadioButton*, 8>& buttons, const char* name, int y,
            const std::function<QImage(int)>& picture)
{
    auto* group = new QButtonGroup(parent);
    for (int i = 0; i < 8; ++i) {
        auto* o = make<QRadioButton>(parent, name, 2 + (i % 4) * 51, y + (i / 4) * 50, 50, 48);
        o->setProperty("Index", i);
        o->setIconSize(QSize(26, 26));
        o->setToolTip(QString::number(i + 1));
        group->addButton(o, i);
        buttons[size_t(i)] = o;
    }
    new ArtOnFirstShow(parent, buttons, picture);
}
QPushButton* swatch(QWidget* parent, const char* name, int x, int y, int w = 40)
{
    auto* b = make<QPushButton>(parent, name, x, y, w, 22);
    b->setFlat(false);
    return b;
}

} // namespace

QColor fncColourOfValue(qint32 colour) { return QColor(ImageCore::colourOf(long(colour))); }

void subSetSwatchColour(QPushButton* swatch, qint32 colour)
{
    swatch->setProperty("Colour", colour);
    swatch->setStyleSheet(QStringLiteral("background-color: %1;").arg(fncColourOfValue(colour).name()));
}

qint32 fncSwatchColour(const QPushButton* swatch) { return swatch->property("Colour").toInt(); }

int fncCheckedIndex(QRadioButton* const* buttons, int count)
{
    for (int i = 0; i < count; ++i)
        if (buttons[i]->isChecked())
            return i;
    return -1;
}

void subBuildTaskPanels(TaskPanelControls& c, const std::array<QWidget*, 16>& panels, QWidget* strip,
                        QPushButton* cmdReset, QPushButton* cmdOriginalImage, QComboBox* cboMergeStyle,
                        QComboBox* ComboFilter, QComboBox* cboPosition, QComboBox* comboFontSize,
                        QComboBox* ComboFontFamily)
{
    // Flip
    QWidget* p = panels[kPanelFlip];
    c.optFlip[0] = option(p, "optFlip", QStringLiteral("Flip Horizontal"), 8, 8, 180);
    c.optFlip[1] = option(p, "optFlip", QStringLiteral("Flip Vertical"), 8, 8 + kRow, 180);
    p->resize(kW, 70);

    // Rotate
    p = panels[kPanelRotate];
    label(p, QStringLiteral("Degrees"), 8, 8, 60);
    c.txtDegrees = box(p, "txtDegrees", 70, 8, 50);
    c.txtDegrees->setMaxLength(3);
    c.sbDegrees = spin(p, "sbDegrees", -180, 180, 121, 8);
    const char* angles[4] = {"-15º", "15º", "45º", "-45º"};
    for (int i = 0; i < 4; ++i) {
        c.cmdAngle[size_t(i)] = make<QPushButton>(p, "cmdAngle", 8 + i * 48, 38, 46, 24);
        c.cmdAngle[size_t(i)]->setText(QString::fromUtf8(angles[i]));
        c.cmdAngle[size_t(i)]->setProperty("Index", i);
    }
    c.chkRotateResample = check(p, "chkRotateResample", QStringLiteral("Resample"), 8, 68, 120);
    label(p, QStringLiteral("Note: Canvas will be resized"), 8, 94, kW - 12);
    p->resize(kW, 118);

    // Resize
    p = panels[kPanelResize];
    c.optResize[0] = option(p, "optResize", QStringLiteral("Resize"), 8, 4, 90);
    c.optResize[1] = option(p, "optResize", QStringLiteral("Scale"), 104, 4, 90);
    c.frameResize = make<QWidget>(p, "frameResize", 0, 30, kW, 80);
    label(c.frameResize, QStringLiteral("Width"), 8, 2, 60);
    c.txtResizeWidth = box(c.frameResize, "txtResizeWidth", 70, 2, 70);
    label(c.frameResize, QStringLiteral("Height"), 8, 28, 60);
    c.txtResizeHeight = box(c.frameResize, "txtResizeHeight", 70, 28, 70);
    c.chkResizeRatio = check(c.frameResize, "chkResizeRatio", QStringLiteral("Retain Ratio"), 8, 54, 150);
    c.FrameScale = make<QWidget>(p, "FrameScale", 0, 30, kW, 80);
    label(c.FrameScale, QStringLiteral("Enter percentage"), 8, 2, 120);
    c.txtScale = box(c.FrameScale, "txtScale", 130, 2, 60);
    c.FrameScale->hide();
    c.chkResizeResample = check(p, "chkResizeResample", QStringLiteral("Resample"), 8, 112, 150);
    p->resize(kW, 138);

    // Sliders
    auto sliderPanel = [](QWidget* pane, QSlider*& s, QLabel*& value, const char* sName, const char* lName, int lo,
                          int hi, int page) {
        s = slider(pane, sName, lo, hi, page, true, 8);
        value = make<QLabel>(pane, lName, kW - 42, 12, 38, 20);
        value->setText(QString::number(lo));
    };
    sliderPanel(panels[kPanelBlur], c.sldBlur, c.lblBlur, "sldBlur", "lblBlur", 1, 10, 2);
    panels[kPanelBlur]->resize(kW, 44);
    sliderPanel(panels[kPanelSharpen], c.sldSharpen, c.lblSharpen, "sldSharpen", "lblSharpen", 1, 10, 2);
    panels[kPanelSharpen]->resize(kW, 44);
    sliderPanel(panels[kPanelContrast], c.sldContrast, c.lblContrastValue, "sldContrast", "lblContrastValue", 0, 100,
                5);
    c.chkConRed = check(panels[kPanelContrast], "chkConRed", QStringLiteral("Red"), 8, 44, 60);
    c.chkConGreen = check(panels[kPanelContrast], "chkConGreen", QStringLiteral("Green"), 70, 44, 66);
    c.chkConBlue = check(panels[kPanelContrast], "chkConBlue", QStringLiteral("Blue"), 138, 44, 60);
    panels[kPanelContrast]->resize(kW, 72);
    sliderPanel(panels[kPanelBrightness], c.sldBrightness, c.lblBrightessValue, "sldBrightness", "lblBrightessValue", 0,
                100, 5);
    c.chkBrRed = check(panels[kPanelBrightness], "chkBrRed", QStringLiteral("Red"), 8, 44, 60);
    c.chkBrGreen = check(panels[kPanelBrightness], "chkBrGreen", QStringLiteral("Green"), 70, 44, 66);
    c.chkBrBlue = check(panels[kPanelBrightness], "chkBrBlue", QStringLiteral("Blue"), 138, 44, 60);
    panels[kPanelBrightness]->resize(kW, 72);

    // Crop
    p = panels[kPanelCrop];
    c.optCropSelect[0] = option(p, "optCropSelect", QStringLiteral("Mouse "), 8, 4, 90);
    c.optCropSelect[1] = option(p, "optCropSelect", QStringLiteral("Key-in"), 104, 4, 90);
    c.frameCropFixed = make<QWidget>(p, "frameCropFixed", 0, 30, kW, 110);
    label(c.frameCropFixed, QStringLiteral("Left"), 8, 2, 40);
    c.txtCropLeft = box(c.frameCropFixed, "txtCropLeft", 48, 2);
    label(c.frameCropFixed, QStringLiteral("Top"), 106, 2, 40);
    c.txtCropTop = box(c.frameCropFixed, "txtCropTop", 146, 2);
    label(c.frameCropFixed, QStringLiteral("Right"), 8, 28, 40);
    c.txtCropRight = box(c.frameCropFixed, "txtCropRight", 48, 28);
    label(c.frameCropFixed, QStringLiteral("Bottom"), 100, 28, 46);
    c.txtCropBot = box(c.frameCropFixed, "txtCropBot", 146, 28);
    label(c.frameCropFixed, QStringLiteral("Select type"), 8, 58, 80);
    c.cmbCrop = make<QComboBox>(c.frameCropFixed, "cmbCrop", 90, 56, 108, 24);
    c.cmbCrop->addItems({QStringLiteral("Rectangle"), QStringLiteral("Ellipse")});
    c.frameCropMouse = make<QWidget>(p, "frameCropMouse", 0, 30, kW, 110);
    label(c.frameCropMouse, QStringLiteral("Click the button below and select the crop region from the image."), 8, 0,
          kW - 12, 36);
    c.chkCropMouse = toggle(c.frameCropMouse, "chkCropMouse", QStringLiteral("Select"), 8, 38, 80);
    c.lblSelectRegionStart = label(c.frameCropMouse, QStringLiteral("Starting:"), 8, 66, kW - 12);
    c.lblSelectRegionStart->setObjectName(QStringLiteral("lblSelectRegionStart"));
    c.lblSelectRegionEnd = label(c.frameCropMouse, QStringLiteral("Ending:"), 8, 86, kW - 12);
    c.lblSelectRegionEnd->setObjectName(QStringLiteral("lblSelectRegionEnd"));
    c.frameCropMouse->hide();
    p->resize(kW, 142);

    // Watermark
    p = panels[kPanelWatermark];
    c.cmdSelectMerge = make<QPushButton>(p, "cmdSelectMerge", 8, 4, 100, 24);
    c.cmdSelectMerge->setText(QStringLiteral("Select Image"));
    c.picWatermarkImageContainer = make<QWidget>(p, "picWatermarkImageContainer", 8, 32, 96, 72);
    c.picWatermarkImage = make<QLabel>(c.picWatermarkImageContainer, "picWatermarkImage", 0, 0, 96, 72);
    c.lblWatermarkResolution = make<QLabel>(p, "lblWatermarkResolution", 110, 32, 90, 20);
    c.chkWatermarkTransparent = check(p, "chkWatermarkTransparent", QStringLiteral("Transparent"), 110, 54, 96);
    c.picTransparentOptions = make<QWidget>(p, "picTransparentOptions", 110, 78, 92, 26);
    c.picWatermarkTransparentColor = swatch(c.picTransparentOptions, "picWatermarkTransparentColor", 0, 2, 40);
    c.chkWatermarkTransparentColor =
        toggle(c.picTransparentOptions, "chkWatermarkTransparentColor", QStringLiteral("Pick"), 44, 1, 46);
    cboMergeStyle->setParent(p);
    cboMergeStyle->setGeometry(8, 110, 110, 24);
    label(p, QStringLiteral("Transparency:"), 8, 138, 100);
    c.sldWatermarkTransparency = slider(p, "sldWatermarkTransparency", 0, 100, 5, false, 158);
    c.lblWatermarkTransparency = make<QLabel>(p, "lblWatermarkTransparency", kW - 42, 162, 38, 20);
    p->resize(kW, 190);

    // Text
    p = panels[kPanelText];
    label(p, QStringLiteral("Enter your text"), 8, 2, 150);
    c.txtDraw = make<QLineEdit>(p, "txtDraw", 8, 22, kW - 12, 22);
    ComboFontFamily->setParent(p);
    ComboFontFamily->setGeometry(8, 48, 130, 24);
    comboFontSize->setParent(p);
    comboFontSize->setGeometry(142, 48, 58, 24);
    comboFontSize->setEditable(true);
    c.chkTextBold = toggle(p, "chkTextBold", QStringLiteral("B"), 8, 76, 26);
    c.chkTextItalic = toggle(p, "chkTextItalic", QStringLiteral("I"), 36, 76, 26);
    c.chkTextUnderline = toggle(p, "chkTextUnderline", QStringLiteral("U"), 64, 76, 26);
    c.cmdTextColor = swatch(p, "cmdTextColor", 100, 77, 46);
    c.cmdTextColor->setToolTip(QStringLiteral("Text colour"));
    c.cmdTextBackground = swatch(p, "cmdTextBackground", 152, 77, 46);
    c.cmdTextBackground->setToolTip(QStringLiteral("Background colour"));
    c.chkTransparent = check(p, "chkTransparent", QStringLiteral("Transparent background"), 8, 104, kW - 12);
    c.chkAntiAlias = check(p, "chkAntiAlias", QStringLiteral("Anti-Alias"), 8, 126, 100);
    label(p, QStringLiteral("Position"), 8, 152, 56);
    cboPosition->setParent(p);
    cboPosition->setGeometry(64, 150, kW - 70, 24);
    ComboFilter->setParent(p);
    ComboFilter->setGeometry(8, 178, 110, 24);
    c.picTextOrientation = make<QWidget>(p, "picTextOrientation", 0, 206, kW, 24);
    c.OptTextOrientation[0] =
        option(c.picTextOrientation, "OptTextOrientation", QStringLiteral("Horizontal"), 8, 1, 96);
    c.OptTextOrientation[1] =
        option(c.picTextOrientation, "OptTextOrientation", QStringLiteral("Vertical"), 106, 1, 96);
    c.picTextAlignment = make<QWidget>(p, "picTextAlignment", 0, 232, kW, 24);
    const char* aligns[3] = {"Left", "Centre", "Right"};
    for (int i = 0; i < 3; ++i)
        c.OptTextAlignment[size_t(i)] =
            option(c.picTextAlignment, "OptTextAlignment", QLatin1String(aligns[i]), 8 + i * 66, 1, 64);
    c.picTextOrientationCustom = make<QWidget>(p, "picTextOrientationCustom", 0, 206, kW, 26);
    label(c.picTextOrientationCustom, QStringLiteral("Angle"), 8, 2, 50);
    c.txtTextAngle = box(c.picTextOrientationCustom, "txtTextAngle", 60, 2);
    c.txtTextAngle->setMaxLength(4);
    c.vsbTextAngle = spin(c.picTextOrientationCustom, "vsbTextAngle", -180, 180, 111, 2);
    c.picTextOrientationCustom->hide();
    p->resize(kW, 260);

    // Canvas: top above, left and right beside, bottom below a sample picture
    p = panels[kPanelCanvas];
    label(p, QStringLiteral("Enter a new Canvas Size"), 8, 2, kW - 12);
    auto* sample = make<QLabel>(p, "picCanvasCustom", 70, 52, 66, 44);
    sample->setFrameShape(QFrame::Box);
    c.txtCanvasCustom[0] = box(p, "txtCanvasCustom", 78, 26);
    c.txtCanvasCustom[1] = box(p, "txtCanvasCustom", 12, 63);
    c.txtCanvasCustom[2] = box(p, "txtCanvasCustom", 144, 63);
    c.txtCanvasCustom[3] = box(p, "txtCanvasCustom", 78, 100);
    for (int i = 0; i < 4; ++i)
        c.txtCanvasCustom[size_t(i)]->setProperty("Index", i);
    p->resize(kW, 128);

    // Frame
    p = panels[kPanelFrame];
    label(p, QStringLiteral("Select a frame style"), 8, 2, kW - 12);
    c.OptFrameStyle[0] = option(p, "OptFrameStyle", QStringLiteral("Image"), 8, 22, 90);
    c.OptFrameStyle[1] = option(p, "OptFrameStyle", QStringLiteral("Color"), 104, 22, 90);
    c.picFrameImage = make<QWidget>(p, "picFrameImage", 0, 48, kW, 130);
    artRow(c.picFrameImage, c.OptFrameImage, "OptFrameImage", 0, [](int i) { return fncFrameThumbnail(i); });
    c.chkFrameImageResizeCanvas =
        check(c.picFrameImage, "chkFrameImageResizeCanvas", QStringLiteral("Use canvas space"), 8, 104, 180);
    c.picFrameColor = make<QWidget>(p, "picFrameColor", 0, 48, kW, 40);
    label(c.picFrameColor, QStringLiteral("Frame Size"), 8, 4, 80);
    c.txtFrameSize = box(c.picFrameColor, "txtFrameSize", 90, 4);
    c.txtFrameSize->setMaxLength(3);
    c.vsFrameSize = spin(c.picFrameColor, "vsFrameSize", 0, 360, 141, 4);
    c.picFrameColor->hide();
    p->resize(kW, 180);

    // Mask
    p = panels[kPanelMask];
    artRow(p, c.OptMask, "OptMask", 4, [](int i) { return fncMaskThumbnail(i); });
    c.chkMaskTransparent = check(p, "chkMaskTransparent", QStringLiteral("Transparent"), 8, 108, 120);
    label(p, QStringLiteral("Level:"), 8, 134, 50);
    c.sldMask = slider(p, "sldMask", 0, 100, 5, false, 152);
    c.lblMask = make<QLabel>(p, "lblMask", kW - 42, 156, 38, 20);
    p->resize(kW, 184);

    // Shadow
    p = panels[kPanelShadow];
    artRow(p, c.OptShadow, "OptShadow", 4, [](int i) { return fncFrameThumbnail(i + 8); });
    p->resize(kW, 106);

    // Red-eye
    p = panels[kPanelRedEye];
    label(p,
          QStringLiteral("Click the button below to activate the Red-Eye selection tool and select the eye "
                         "region from the preview."),
          8, 2, kW - 12, 66);
    c.chkRedEye = toggle(p, "chkRedEye", QStringLiteral("Red-Eye"), 8, 70, 90);
    p->resize(kW, 100);

    // Nothing / Invert
    p = panels[kPanelNothing];
    c.lblNothing = make<QLabel>(p, "lblNothing", 8, 4, kW - 12, 60);
    c.lblNothing->setWordWrap(true);
    p->resize(kW, 68);

    // Shared strip: back colour, location, then the four task buttons
    c.FrameBackColor = make<QWidget>(strip, "FrameBackColor", 0, 0, kW, 26);
    label(c.FrameBackColor, QStringLiteral("Back Color"), 8, 3, 70);
    c.picCropBackColor = swatch(c.FrameBackColor, "picCropBackColor", 80, 2, 46);
    c.chkCropBackColor = toggle(c.FrameBackColor, "chkCropBackColor", QStringLiteral("Pick"), 130, 1, 50);
    c.FrameBackColor->hide();
    // Never shown with the back-colour strip, so it takes that row too: the
    // picked location ("X-1234; Y-1234") gets a line of its own.
    c.picLocation = make<QWidget>(strip, "picLocation", 0, 0, kW, 54);
    label(c.picLocation, QStringLiteral("Select a co-ordinate"), 8, 3, 150)->setWordWrap(false);
    c.chkSelectLocation = toggle(c.picLocation, "chkSelectLocation", QStringLiteral("+"), 166, 1, 26);
    c.lblSelectLocation = make<QLabel>(c.picLocation, "lblSelectLocation", 8, 29, kW - 12, 20);
    c.picLocation->hide();
    c.cmdApply = make<QPushButton>(strip, "cmdApply", 4, 58, 64, 26);
    c.cmdApply->setText(QStringLiteral("Preview"));
    c.cmdOK = make<QPushButton>(strip, "cmdOK", 70, 58, 64, 26);
    c.cmdOK->setText(QStringLiteral("Finish"));
    cmdReset->setParent(strip);
    cmdReset->setGeometry(138, 58, 30, 26);
    cmdReset->setText(QString());
    cmdReset->setToolTip(QStringLiteral("Reset"));
    cmdReset->show();
    cmdOriginalImage->setParent(strip);
    cmdOriginalImage->setGeometry(172, 58, 30, 26);
    cmdOriginalImage->setText(QString());
    cmdOriginalImage->setToolTip(QStringLiteral("Original image"));
    cmdOriginalImage->show();
    strip->resize(kW, 88);
}
