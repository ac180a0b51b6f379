#include "editing/TaskPanels.h"

#include "editing/Artwork.h"
#include "engine/ImageCore.h"
#include "foundation/ErrorHandling.h"
#include "foundation/SettingsRecord.h"

#include <QAbstractSpinBox>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

// Every control is placed by a layout and sized from its own text in the
// font of the moment, so no caption is cut at any font or scale.
constexpr int kMargin = 6;
constexpr int kSpacing = 4;

template <class T>
T* make(QWidget* parent, const char* name)
{
    auto* c = new T(parent);
    c->setObjectName(QLatin1String(name));
    return c;
}
QLabel* label(QWidget* parent, const QString& text, bool wrap = false)
{
    auto* l = make<QLabel>(parent, "");
    l->setText(text);
    l->setWordWrap(wrap);
    return l;
}
QCheckBox* check(QWidget* parent, const char* name, const QString& text)
{
    auto* c = make<QCheckBox>(parent, name);
    c->setText(text);
    return c;
}
QRadioButton* option(QWidget* parent, const char* name, const QString& text)
{
    auto* o = make<QRadioButton>(parent, name);
    o->setText(text);
    return o;
}
// Wide enough for `digits` digits (and a sign) in the box's own font.
QLineEdit* box(QWidget* parent, const char* name, int digits = 4)
{
    auto* e = make<QLineEdit>(parent, name);
    e->setText(QStringLiteral("0"));
    const int text = e->fontMetrics().horizontalAdvance(QString(digits + 1, QLatin1Char('8')));
    e->setFixedWidth(std::max(e->minimumSizeHint().width(), text + 12));
    return e;
}
QPushButton* toggle(QWidget* parent, const char* name, const QString& text)
{
    auto* b = make<QPushButton>(parent, name);
    b->setText(text);
    b->setCheckable(true);
    // As narrow as its caption allows where room is short (the style asks for 80 pixels).
    b->setMinimumWidth(b->fontMetrics().horizontalAdvance(text) + 16);
    return b;
}
QSlider* slider(QWidget* parent, const char* name, int lo, int hi, int page, bool ticks)
{
    auto* s = make<QSlider>(parent, name);
    s->setOrientation(Qt::Horizontal);
    s->setRange(lo, hi);
    s->setPageStep(page);
    s->setSingleStep(1);
    if (ticks)
        s->setTickPosition(QSlider::TicksBelow);
    return s;
}
// A slider's value label, wide enough for "100".
QLabel* valueLabel(QWidget* parent, const char* name, int value)
{
    auto* l = make<QLabel>(parent, name);
    l->setText(QString::number(value));
    l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("1000")));
    return l;
}
// The spin beside a number box, as high as the box.
QScrollBar* spin(QWidget* parent, const char* name, int lo, int hi, const QLineEdit* beside)
{
    auto* s = make<QScrollBar>(parent, name);
    s->setOrientation(Qt::Vertical);
    s->setRange(lo, hi);
    s->setSingleStep(1);
    s->setPageStep(5);
    s->setFixedSize(s->sizeHint().width(), beside->sizeHint().height());
    return s;
}
QPushButton* swatch(QWidget* parent, const char* name)
{
    auto* b = make<QPushButton>(parent, name);
    b->setFlat(false);
    b->setFixedWidth(std::max(40, b->fontMetrics().horizontalAdvance(QStringLiteral("MMMM"))));
    return b;
}
QVBoxLayout* column(QWidget* w, int margin = kMargin)
{
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(margin, margin, margin, margin);
    l->setSpacing(kSpacing);
    return l;
}
// A grid filling a frame of fields edge to edge.
QGridLayout* grid(QWidget* frame)
{
    auto* g = new QGridLayout(frame);
    g->setContentsMargins(0, 0, 0, 0);
    g->setSpacing(kSpacing);
    return g;
}
QHBoxLayout* row(std::initializer_list<QWidget*> widgets, bool stretch = true, int spacing = kSpacing)
{
    auto* l = new QHBoxLayout;
    l->setSpacing(spacing);
    for (QWidget* w : widgets)
        l->addWidget(w);
    if (stretch)
        l->addStretch();
    return l;
}
// A frame that shares its place with another: it keeps its room when hidden,
// so the panel does not change height when one takes the other's place.
QWidget* frame(QWidget* parent, const char* name)
{
    auto* f = make<QWidget>(parent, name);
    QSizePolicy sp = f->sizePolicy();
    sp.setRetainSizeWhenHidden(true);
    f->setSizePolicy(sp);
    return f;
}
QGridLayout* sharedPlace(std::initializer_list<QWidget*> frames)
{
    auto* g = new QGridLayout;
    g->setContentsMargins(0, 0, 0, 0);
    for (QWidget* f : frames)
        g->addWidget(f, 0, 0, Qt::AlignTop);
    return g;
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

// Eight picture option buttons in two rows of four, each showing its artwork.
QGridLayout* artRow(QWidget* parent, std::array<QRadioButton*, 8>& buttons, const char* name,
                    const std::function<QImage(int)>& picture)
{
    auto* group = new QButtonGroup(parent);
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(1);
    for (int i = 0; i < 8; ++i) {
        auto* o = make<QRadioButton>(parent, name);
        o->setProperty("Index", i);
        o->setIconSize(QSize(26, 26));
        o->setToolTip(QString::number(i + 1));
        o->setMinimumHeight(48);
        group->addButton(o, i);
        buttons[size_t(i)] = o;
        grid->addWidget(o, i / 4, i % 4);
    }
    new ArtOnFirstShow(parent, buttons, picture);
    return grid;
}

// Wheel turns over a control that has not been given the focus scroll the
// pane instead of changing the control: the event goes on to the parents.
class WheelOnlyWithFocus : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Wheel || static_cast<QWidget*>(watched)->hasFocus())
            return false;
        // Handed up by hand: Qt passes only spontaneous wheel events on to the parents.
        const auto* we = static_cast<QWheelEvent*>(event);
        for (QWidget* p = static_cast<QWidget*>(watched)->parentWidget(); p; p = p->parentWidget()) {
            QWheelEvent copy(p->mapFromGlobal(we->globalPosition()), we->globalPosition(), we->pixelDelta(),
                             we->angleDelta(), we->buttons(), we->modifiers(), we->phase(), we->inverted(),
                             we->source());
            QCoreApplication::sendEvent(p, &copy);
            if (copy.isAccepted() || p->isWindow())
                break;
        }
        return true;
    }
};

} // namespace

void subWheelOnlyWithFocus(QWidget* root)
{
    auto* filter = new WheelOnlyWithFocus(root);
    const auto guard = [filter](QWidget* w) {
        if (w->property("WheelOnlyWithFocus").toBool())
            return;
        w->setProperty("WheelOnlyWithFocus", true);
        if (w->focusPolicy() == Qt::WheelFocus)
            w->setFocusPolicy(Qt::StrongFocus);
        w->installEventFilter(filter);
    };
    for (QComboBox* w : root->findChildren<QComboBox*>())
        guard(w);
    for (QAbstractSpinBox* w : root->findChildren<QAbstractSpinBox*>())
        guard(w);
    for (QAbstractSlider* w : root->findChildren<QAbstractSlider*>())
        guard(w);
}

int fncTaskPanelsMinimumWidth(const std::array<QWidget*, 16>& panels, QWidget* strip)
{
    int width = strip->layout() ? strip->layout()->totalMinimumSize().width() : strip->width();
    for (QWidget* p : panels)
        if (p->layout())
            width = std::max(width, p->layout()->totalMinimumSize().width());
    return width;
}

void subSizeTaskPanels(const std::array<QWidget*, 16>& panels, QWidget* strip, int width)
{
    const auto fit = [width](QWidget* w) {
        QLayout* l = w->layout();
        if (!l)
            return;
        const int h = l->hasHeightForWidth() ? l->totalHeightForWidth(width) : l->totalSizeHint().height();
        w->resize(width, std::max(h, l->totalMinimumSize().height()));
        // Placed now, not at the first show: callers read the panels' geometry before that.
        l->setGeometry(QRect(0, 0, w->width(), w->height()));
    };
    for (QWidget* p : panels)
        fit(p);
    fit(strip);
}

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

namespace {

// Flip
void subBuildFlipPanel(TaskPanelControls& c, QWidget* p)
{
    QVBoxLayout* v = column(p);
    c.optFlip[0] = option(p, "optFlip", QStringLiteral("Flip Horizontal"));
    c.optFlip[1] = option(p, "optFlip", QStringLiteral("Flip Vertical"));
    v->addWidget(c.optFlip[0]);
    v->addWidget(c.optFlip[1]);
    v->addStretch();
}

// Rotate
void subBuildRotatePanel(TaskPanelControls& c, QWidget* p)
{
    QVBoxLayout* v = column(p);
    c.txtDegrees = box(p, "txtDegrees");
    c.txtDegrees->setMaxLength(3);
    c.sbDegrees = spin(p, "sbDegrees", -180, 180, c.txtDegrees);
    QHBoxLayout* h = row({label(p, QStringLiteral("Degrees"))}, false);
    h->addSpacing(kSpacing);
    h->addLayout(row({c.txtDegrees, c.sbDegrees}, true, 0), 1);
    v->addLayout(h);
    const char* angles[4] = {"-15º", "15º", "45º", "-45º"};
    h = new QHBoxLayout;
    h->setSpacing(2);
    for (int i = 0; i < 4; ++i) {
        auto* b = make<QPushButton>(p, "cmdAngle");
        b->setText(QString::fromUtf8(angles[i]));
        b->setProperty("Index", i);
        // Four in a row: each as wide as its caption needs, not the style's wide default.
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) + 14);
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        c.cmdAngle[size_t(i)] = b;
        h->addWidget(b);
    }
    v->addLayout(h);
    c.chkRotateResample = check(p, "chkRotateResample", QStringLiteral("Resample"));
    v->addWidget(c.chkRotateResample);
    v->addWidget(label(p, QStringLiteral("Note: Canvas will be resized"), true));
    v->addStretch();
}

// Resize
void subBuildResizePanel(TaskPanelControls& c, QWidget* p)
{
    QVBoxLayout* v = column(p);
    c.optResize[0] = option(p, "optResize", QStringLiteral("Resize"));
    c.optResize[1] = option(p, "optResize", QStringLiteral("Scale"));
    v->addLayout(row({c.optResize[0], c.optResize[1]}));
    c.frameResize = frame(p, "frameResize");
    {
        auto* g = grid(c.frameResize);
        c.txtResizeWidth = box(c.frameResize, "txtResizeWidth", 5);
        c.txtResizeHeight = box(c.frameResize, "txtResizeHeight", 5);
        g->addWidget(label(c.frameResize, QStringLiteral("Width")), 0, 0);
        g->addWidget(c.txtResizeWidth, 0, 1, Qt::AlignLeft);
        g->addWidget(label(c.frameResize, QStringLiteral("Height")), 1, 0);
        g->addWidget(c.txtResizeHeight, 1, 1, Qt::AlignLeft);
        c.chkResizeRatio = check(c.frameResize, "chkResizeRatio", QStringLiteral("Retain Ratio"));
        g->addWidget(c.chkResizeRatio, 2, 0, 1, 2);
        g->setColumnStretch(1, 1);
    }
    c.FrameScale = frame(p, "FrameScale");
    {
        auto* l = row({label(c.FrameScale, QStringLiteral("Enter percentage"))}, false);
        c.txtScale = box(c.FrameScale, "txtScale");
        l->addWidget(c.txtScale);
        l->addStretch();
        l->setContentsMargins(0, 0, 0, 0);
        c.FrameScale->setLayout(l);
    }
    c.FrameScale->hide();
    v->addLayout(sharedPlace({c.frameResize, c.FrameScale}));
    c.chkResizeResample = check(p, "chkResizeResample", QStringLiteral("Resample"));
    v->addWidget(c.chkResizeResample);
    v->addStretch();
}

// Blur, Sharpen, Contrast and Brightness: sliders with their value labels
void subBuildSliderPanels(TaskPanelControls& c, const std::array<QWidget*, 16>& panels)
{
    auto sliderPanel = [](QWidget* pane, QSlider*& s, QLabel*& value, const char* sName, const char* lName, int lo,
                          int hi, int page) {
        QVBoxLayout* col = column(pane);
        s = slider(pane, sName, lo, hi, page, true);
        value = valueLabel(pane, lName, lo);
        auto* line = new QHBoxLayout;
        line->addWidget(s, 1);
        line->addWidget(value);
        col->addLayout(line);
        return col;
    };
    sliderPanel(panels[kPanelBlur], c.sldBlur, c.lblBlur, "sldBlur", "lblBlur", 1, 10, 2)->addStretch();
    sliderPanel(panels[kPanelSharpen], c.sldSharpen, c.lblSharpen, "sldSharpen", "lblSharpen", 1, 10, 2)->addStretch();
    QVBoxLayout* v = sliderPanel(panels[kPanelContrast], c.sldContrast, c.lblContrastValue, "sldContrast",
                                 "lblContrastValue", 0, 100, 5);
    QWidget* p = panels[kPanelContrast];
    c.chkConRed = check(p, "chkConRed", QStringLiteral("Red"));
    c.chkConGreen = check(p, "chkConGreen", QStringLiteral("Green"));
    c.chkConBlue = check(p, "chkConBlue", QStringLiteral("Blue"));
    v->addLayout(row({c.chkConRed, c.chkConGreen, c.chkConBlue}));
    v->addStretch();
    v = sliderPanel(panels[kPanelBrightness], c.sldBrightness, c.lblBrightessValue, "sldBrightness",
                    "lblBrightessValue", 0, 100, 5);
    p = panels[kPanelBrightness];
    c.chkBrRed = check(p, "chkBrRed", QStringLiteral("Red"));
    c.chkBrGreen = check(p, "chkBrGreen", QStringLiteral("Green"));
    c.chkBrBlue = check(p, "chkBrBlue", QStringLiteral("Blue"));
    v->addLayout(row({c.chkBrRed, c.chkBrGreen, c.chkBrBlue}));
    v->addStretch();
}

// Crop
void subBuildCropPanel(TaskPanelControls& c, QWidget* p)
{
    QVBoxLayout* v = column(p);
    c.optCropSelect[0] = option(p, "optCropSelect", QStringLiteral("Mouse "));
    c.optCropSelect[1] = option(p, "optCropSelect", QStringLiteral("Key-in"));
    v->addLayout(row({c.optCropSelect[0], c.optCropSelect[1]}));
    c.frameCropFixed = frame(p, "frameCropFixed");
    {
        auto* g = grid(c.frameCropFixed);
        c.txtCropLeft = box(c.frameCropFixed, "txtCropLeft");
        c.txtCropTop = box(c.frameCropFixed, "txtCropTop");
        c.txtCropRight = box(c.frameCropFixed, "txtCropRight");
        c.txtCropBot = box(c.frameCropFixed, "txtCropBot");
        g->addWidget(label(c.frameCropFixed, QStringLiteral("Left")), 0, 0);
        g->addWidget(c.txtCropLeft, 0, 1);
        g->addWidget(label(c.frameCropFixed, QStringLiteral("Top")), 0, 2, Qt::AlignRight);
        g->addWidget(c.txtCropTop, 0, 3);
        g->addWidget(label(c.frameCropFixed, QStringLiteral("Right")), 1, 0);
        g->addWidget(c.txtCropRight, 1, 1);
        g->addWidget(label(c.frameCropFixed, QStringLiteral("Bottom")), 1, 2, Qt::AlignRight);
        g->addWidget(c.txtCropBot, 1, 3);
        c.cmbCrop = make<QComboBox>(c.frameCropFixed, "cmbCrop");
        c.cmbCrop->addItems({QStringLiteral("Rectangle"), QStringLiteral("Ellipse")});
        auto* type = row({label(c.frameCropFixed, QStringLiteral("Select type")), c.cmbCrop});
        g->addLayout(type, 2, 0, 1, 5);
        g->setColumnStretch(4, 1);
    }
    c.frameCropMouse = frame(p, "frameCropMouse");
    {
        QVBoxLayout* m = column(c.frameCropMouse, 0);
        m->addWidget(label(c.frameCropMouse,
                           QStringLiteral("Click the button below and select the crop region from the image."), true));
        c.chkCropMouse = toggle(c.frameCropMouse, "chkCropMouse", QStringLiteral("Select"));
        m->addLayout(row({c.chkCropMouse}));
        c.lblSelectRegionStart = label(c.frameCropMouse, QStringLiteral("Starting:"));
        c.lblSelectRegionStart->setObjectName(QStringLiteral("lblSelectRegionStart"));
        c.lblSelectRegionEnd = label(c.frameCropMouse, QStringLiteral("Ending:"));
        c.lblSelectRegionEnd->setObjectName(QStringLiteral("lblSelectRegionEnd"));
        // Room for the longest position shown ("X : 12345 ; Y : 12345").
        const int positionWidth =
            c.lblSelectRegionStart->fontMetrics().horizontalAdvance(QStringLiteral("X : 88888 ; Y : 88888"));
        c.lblSelectRegionStart->setMinimumWidth(positionWidth);
        c.lblSelectRegionEnd->setMinimumWidth(positionWidth);
        m->addWidget(c.lblSelectRegionStart);
        m->addWidget(c.lblSelectRegionEnd);
    }
    c.frameCropMouse->hide();
    v->addLayout(sharedPlace({c.frameCropFixed, c.frameCropMouse}));
    v->addStretch();
}

// Watermark
void subBuildWatermarkPanel(TaskPanelControls& c, QWidget* p)
{
    QVBoxLayout* v = column(p);
    c.cmdSelectMerge = make<QPushButton>(p, "cmdSelectMerge");
    c.cmdSelectMerge->setText(QStringLiteral("Select Image"));
    v->addLayout(row({c.cmdSelectMerge}));
    c.picWatermarkImageContainer = make<QWidget>(p, "picWatermarkImageContainer");
    c.picWatermarkImageContainer->setFixedSize(96, 72);
    c.picWatermarkImage = make<QLabel>(c.picWatermarkImageContainer, "picWatermarkImage");
    c.picWatermarkImage->setGeometry(0, 0, 96, 72);
    c.lblWatermarkResolution = make<QLabel>(p, "lblWatermarkResolution");
    c.chkWatermarkTransparent = check(p, "chkWatermarkTransparent", QStringLiteral("Transparent"));
    c.picTransparentOptions = frame(p, "picTransparentOptions");
    c.picWatermarkTransparentColor = swatch(c.picTransparentOptions, "picWatermarkTransparentColor");
    c.chkWatermarkTransparentColor =
        toggle(c.picTransparentOptions, "chkWatermarkTransparentColor", QStringLiteral("Pick"));
    {
        auto* l = row({c.picWatermarkTransparentColor, c.chkWatermarkTransparentColor});
        l->setContentsMargins(0, 0, 0, 0);
        c.picTransparentOptions->setLayout(l);
    }
    {
        auto* side = new QVBoxLayout;
        side->setSpacing(kSpacing);
        side->addWidget(c.lblWatermarkResolution);
        side->addWidget(c.chkWatermarkTransparent);
        side->addWidget(c.picTransparentOptions);
        side->addStretch();
        auto* l = new QHBoxLayout;
        l->addWidget(c.picWatermarkImageContainer, 0, Qt::AlignTop);
        l->addLayout(side, 1);
        v->addLayout(l);
    }
    c.cboMergeStyle->setParent(p);
    v->addLayout(row({c.cboMergeStyle}));
    v->addWidget(label(p, QStringLiteral("Transparency:")));
    c.sldWatermarkTransparency = slider(p, "sldWatermarkTransparency", 0, 100, 5, false);
    c.lblWatermarkTransparency = valueLabel(p, "lblWatermarkTransparency", 0);
    c.lblWatermarkTransparency->clear();
    {
        auto* l = new QHBoxLayout;
        l->addWidget(c.sldWatermarkTransparency, 1);
        l->addWidget(c.lblWatermarkTransparency);
        v->addLayout(l);
    }
    v->addStretch();
}

// Text
void subBuildTextPanel(TaskPanelControls& c, QWidget* p)
{
    QVBoxLayout* v = column(p);
    v->addWidget(label(p, QStringLiteral("Enter your text")));
    c.txtDraw = make<QLineEdit>(p, "txtDraw");
    v->addWidget(c.txtDraw);
    c.ComboFontFamily->setParent(p);
    // Font names can be long: the list shows them whole, the box as much as fits.
    c.ComboFontFamily->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c.ComboFontFamily->setMinimumContentsLength(8);
    c.comboFontSize->setParent(p);
    c.comboFontSize->setEditable(true);
    c.comboFontSize->setMinimumContentsLength(3);
    c.comboFontSize->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    {
        auto* l = new QHBoxLayout;
        l->addWidget(c.ComboFontFamily, 1);
        l->addWidget(c.comboFontSize);
        v->addLayout(l);
    }
    c.chkTextBold = toggle(p, "chkTextBold", QStringLiteral("B"));
    c.chkTextItalic = toggle(p, "chkTextItalic", QStringLiteral("I"));
    c.chkTextUnderline = toggle(p, "chkTextUnderline", QStringLiteral("U"));
    for (QPushButton* b : {c.chkTextBold, c.chkTextItalic, c.chkTextUnderline}) {
        const int side = std::max(b->fontMetrics().height() + 10, b->fontMetrics().horizontalAdvance(b->text()) + 12);
        b->setFixedWidth(side);
    }
    c.cmdTextColor = swatch(p, "cmdTextColor");
    c.cmdTextColor->setToolTip(QStringLiteral("Text colour"));
    c.cmdTextBackground = swatch(p, "cmdTextBackground");
    c.cmdTextBackground->setToolTip(QStringLiteral("Background colour"));
    {
        QHBoxLayout* l = row({c.chkTextBold, c.chkTextItalic, c.chkTextUnderline}, false, 2);
        l->addSpacing(8);
        l->addWidget(c.cmdTextColor);
        l->addWidget(c.cmdTextBackground);
        l->addStretch();
        // The background swatch hides while the background is transparent; the row keeps its height.
        QSizePolicy sp = c.cmdTextBackground->sizePolicy();
        sp.setRetainSizeWhenHidden(true);
        c.cmdTextBackground->setSizePolicy(sp);
        v->addLayout(l);
    }
    c.chkTransparent = check(p, "chkTransparent", QStringLiteral("Transparent background"));
    c.chkAntiAlias = check(p, "chkAntiAlias", QStringLiteral("Anti-Alias"));
    v->addWidget(c.chkTransparent);
    v->addWidget(c.chkAntiAlias);
    c.cboPosition->setParent(p);
    {
        auto* l = new QHBoxLayout;
        l->addWidget(label(p, QStringLiteral("Position")));
        l->addWidget(c.cboPosition, 1);
        v->addLayout(l);
    }
    c.ComboFilter->setParent(p);
    v->addLayout(row({c.ComboFilter}));
    c.picTextOrientation = frame(p, "picTextOrientation");
    c.OptTextOrientation[0] = option(c.picTextOrientation, "OptTextOrientation", QStringLiteral("Horizontal"));
    c.OptTextOrientation[1] = option(c.picTextOrientation, "OptTextOrientation", QStringLiteral("Vertical"));
    {
        auto* l = row({c.OptTextOrientation[0], c.OptTextOrientation[1]});
        l->setContentsMargins(0, 0, 0, 0);
        c.picTextOrientation->setLayout(l);
    }
    c.picTextOrientationCustom = frame(p, "picTextOrientationCustom");
    {
        auto* l = row({label(c.picTextOrientationCustom, QStringLiteral("Angle"))}, false);
        c.txtTextAngle = box(c.picTextOrientationCustom, "txtTextAngle");
        c.txtTextAngle->setMaxLength(4);
        c.vsbTextAngle = spin(c.picTextOrientationCustom, "vsbTextAngle", -180, 180, c.txtTextAngle);
        l->addLayout(row({c.txtTextAngle, c.vsbTextAngle}, true, 0), 1);
        l->setContentsMargins(0, 0, 0, 0);
        c.picTextOrientationCustom->setLayout(l);
    }
    c.picTextOrientationCustom->hide();
    v->addLayout(sharedPlace({c.picTextOrientation, c.picTextOrientationCustom}));
    c.picTextAlignment = frame(p, "picTextAlignment");
    {
        const char* aligns[3] = {"Left", "Centre", "Right"};
        auto* l = new QHBoxLayout(c.picTextAlignment);
        l->setContentsMargins(0, 0, 0, 0);
        for (int i = 0; i < 3; ++i) {
            c.OptTextAlignment[size_t(i)] = option(c.picTextAlignment, "OptTextAlignment", QLatin1String(aligns[i]));
            l->addWidget(c.OptTextAlignment[size_t(i)]);
        }
        l->addStretch();
    }
    v->addWidget(c.picTextAlignment);
    v->addStretch();
}

// Canvas: top above, left and right beside, bottom below a sample picture
void subBuildCanvasPanel(TaskPanelControls& c, QWidget* p)
{
    QVBoxLayout* v = column(p);
    v->addWidget(label(p, QStringLiteral("Enter a new Canvas Size"), true));
    {
        auto* sample = make<QLabel>(p, "picCanvasCustom");
        sample->setFrameShape(QFrame::Box);
        sample->setFixedSize(66, 44);
        for (int i = 0; i < 4; ++i) {
            c.txtCanvasCustom[size_t(i)] = box(p, "txtCanvasCustom", 3);
            c.txtCanvasCustom[size_t(i)]->setProperty("Index", i);
        }
        auto* g = new QGridLayout;
        g->setSpacing(kSpacing);
        g->addWidget(c.txtCanvasCustom[0], 0, 1, Qt::AlignHCenter);
        g->addWidget(c.txtCanvasCustom[1], 1, 0, Qt::AlignVCenter);
        g->addWidget(sample, 1, 1, Qt::AlignCenter);
        g->addWidget(c.txtCanvasCustom[2], 1, 2, Qt::AlignVCenter);
        g->addWidget(c.txtCanvasCustom[3], 2, 1, Qt::AlignHCenter);
        auto* centred = new QHBoxLayout;
        centred->addStretch();
        centred->addLayout(g);
        centred->addStretch();
        v->addLayout(centred);
    }
    v->addStretch();
}

// Frame
void subBuildFramePanel(TaskPanelControls& c, QWidget* p)
{
    QVBoxLayout* v = column(p);
    v->addWidget(label(p, QStringLiteral("Select a frame style")));
    c.OptFrameStyle[0] = option(p, "OptFrameStyle", QStringLiteral("Image"));
    c.OptFrameStyle[1] = option(p, "OptFrameStyle", QStringLiteral("Color"));
    v->addLayout(row({c.OptFrameStyle[0], c.OptFrameStyle[1]}));
    c.picFrameImage = frame(p, "picFrameImage");
    {
        QVBoxLayout* l = column(c.picFrameImage, 0);
        l->addLayout(
            artRow(c.picFrameImage, c.OptFrameImage, "OptFrameImage", [](int i) { return fncFrameThumbnail(i); }));
        c.chkFrameImageResizeCanvas =
            check(c.picFrameImage, "chkFrameImageResizeCanvas", QStringLiteral("Use canvas space"));
        l->addWidget(c.chkFrameImageResizeCanvas);
    }
    c.picFrameColor = frame(p, "picFrameColor");
    {
        auto* l = row({label(c.picFrameColor, QStringLiteral("Frame Size"))}, false);
        c.txtFrameSize = box(c.picFrameColor, "txtFrameSize");
        c.txtFrameSize->setMaxLength(3);
        c.vsFrameSize = spin(c.picFrameColor, "vsFrameSize", 0, 360, c.txtFrameSize);
        l->addLayout(row({c.txtFrameSize, c.vsFrameSize}, true, 0), 1);
        l->setContentsMargins(0, 0, 0, 0);
        c.picFrameColor->setLayout(l);
    }
    c.picFrameColor->hide();
    v->addLayout(sharedPlace({c.picFrameImage, c.picFrameColor}));
    v->addStretch();
}

// Mask
void subBuildMaskPanel(TaskPanelControls& c, QWidget* p)
{
    QVBoxLayout* v = column(p);
    v->addLayout(artRow(p, c.OptMask, "OptMask", [](int i) { return fncMaskThumbnail(i); }));
    c.chkMaskTransparent = check(p, "chkMaskTransparent", QStringLiteral("Transparent"));
    v->addWidget(c.chkMaskTransparent);
    v->addWidget(label(p, QStringLiteral("Level:")));
    c.sldMask = slider(p, "sldMask", 0, 100, 5, false);
    c.lblMask = valueLabel(p, "lblMask", 0);
    c.lblMask->clear();
    {
        auto* l = new QHBoxLayout;
        l->addWidget(c.sldMask, 1);
        l->addWidget(c.lblMask);
        v->addLayout(l);
    }
    v->addStretch();
}

// Shadow
void subBuildShadowPanel(TaskPanelControls& c, QWidget* p)
{
    QVBoxLayout* v = column(p);
    v->addLayout(artRow(p, c.OptShadow, "OptShadow", [](int i) { return fncFrameThumbnail(i + 8); }));
    v->addStretch();
}

// Red-eye
void subBuildRedEyePanel(TaskPanelControls& c, QWidget* p)
{
    QVBoxLayout* v = column(p);
    v->addWidget(label(p,
                       QStringLiteral("Click the button below to activate the Red-Eye selection tool and select the "
                                      "eye region from the preview."),
                       true));
    c.chkRedEye = toggle(p, "chkRedEye", QStringLiteral("Red-Eye"));
    v->addLayout(row({c.chkRedEye}));
    v->addStretch();
}

// Nothing / Invert: the chooser sets texts of up to three lines.
void subBuildNothingPanel(TaskPanelControls& c, QWidget* p)
{
    QVBoxLayout* v = column(p);
    c.lblNothing = make<QLabel>(p, "lblNothing");
    c.lblNothing->setWordWrap(true);
    c.lblNothing->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    c.lblNothing->setMinimumHeight(c.lblNothing->fontMetrics().lineSpacing() * 4);
    v->addWidget(c.lblNothing);
    v->addStretch();
}

// Shared strip: back colour or location, then the four task buttons
void subBuildTaskStrip(TaskPanelControls& c, QWidget* strip, QPushButton* cmdReset, QPushButton* cmdOriginalImage)
{
    QVBoxLayout* v = column(strip, 0);
    v->setContentsMargins(0, 0, 0, 2);
    c.FrameBackColor = frame(strip, "FrameBackColor");
    c.picCropBackColor = swatch(c.FrameBackColor, "picCropBackColor");
    c.chkCropBackColor = toggle(c.FrameBackColor, "chkCropBackColor", QStringLiteral("Pick"));
    {
        auto* l = row({label(c.FrameBackColor, QStringLiteral("Back Color")), c.picCropBackColor, c.chkCropBackColor});
        l->setContentsMargins(kMargin, 0, kMargin, 0);
        c.FrameBackColor->setLayout(l);
    }
    c.FrameBackColor->hide();
    // Never shown with the back-colour strip, so it takes that place too: the
    // picked location ("X-1234; Y-1234") gets a line of its own.
    c.picLocation = frame(strip, "picLocation");
    {
        QVBoxLayout* l = column(c.picLocation, 0);
        l->setContentsMargins(kMargin, 0, kMargin, 0);
        c.chkSelectLocation = toggle(c.picLocation, "chkSelectLocation", QStringLiteral("+"));
        c.chkSelectLocation->setFixedWidth(
            std::max(26, c.chkSelectLocation->fontMetrics().horizontalAdvance(QStringLiteral("+")) + 14));
        l->addLayout(row({label(c.picLocation, QStringLiteral("Select a co-ordinate")), c.chkSelectLocation}));
        c.lblSelectLocation = make<QLabel>(c.picLocation, "lblSelectLocation");
        c.lblSelectLocation->setMinimumWidth(
            c.lblSelectLocation->fontMetrics().horizontalAdvance(QStringLiteral("X-88888; Y-88888")));
        c.lblSelectLocation->setMinimumHeight(c.lblSelectLocation->fontMetrics().height());
        l->addWidget(c.lblSelectLocation);
    }
    c.picLocation->hide();
    v->addLayout(sharedPlace({c.FrameBackColor, c.picLocation}));
    c.cmdApply = make<QPushButton>(strip, "cmdApply");
    c.cmdApply->setText(QStringLiteral("Preview"));
    c.cmdOK = make<QPushButton>(strip, "cmdOK");
    c.cmdOK->setText(QStringLiteral("Finish"));
    // Wide enough for "Confirm", the longer of the two captions it takes.
    const QFontMetrics fm = c.cmdOK->fontMetrics();
    const int textButton =
        std::max(fm.horizontalAdvance(QStringLiteral("Preview")), fm.horizontalAdvance(QStringLiteral("Confirm"))) + 16;
    c.cmdApply->setMinimumWidth(textButton);
    c.cmdOK->setMinimumWidth(textButton);
    for (QPushButton* b : {cmdReset, cmdOriginalImage}) {
        b->setParent(strip);
        b->setText(QString());
        // Picture buttons: the picture (16 pixels) and the frame. Their captions are
        // only blanks that make room for the picture, so they give no width.
        b->setFixedWidth(34);
        b->show();
    }
    cmdReset->setToolTip(QStringLiteral("Reset"));
    cmdOriginalImage->setToolTip(QStringLiteral("Original image"));
    {
        auto* l = new QHBoxLayout;
        l->setContentsMargins(4, 0, 4, 0);
        l->setSpacing(kSpacing);
        for (QPushButton* b : {c.cmdApply, c.cmdOK, cmdReset, cmdOriginalImage}) {
            b->setSizePolicy(b->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
            l->addWidget(b);
        }
        l->addStretch();
        v->addLayout(l);
    }
}

} // namespace

void subBuildTaskPanels(TaskPanelControls& c, const std::array<QWidget*, 16>& panels, QWidget* strip,
                        QPushButton* cmdReset, QPushButton* cmdOriginalImage, QComboBox* cboMergeStyle,
                        QComboBox* ComboFilter, QComboBox* cboPosition, QComboBox* comboFontSize,
                        QComboBox* ComboFontFamily)
{
    c.cboMergeStyle = cboMergeStyle;
    c.ComboFilter = ComboFilter;
    c.cboPosition = cboPosition;
    c.comboFontSize = comboFontSize;
    c.ComboFontFamily = ComboFontFamily;
    subBuildFlipPanel(c, panels[kPanelFlip]);
    subBuildRotatePanel(c, panels[kPanelRotate]);
    subBuildResizePanel(c, panels[kPanelResize]);
    subBuildSliderPanels(c, panels);
    subBuildCropPanel(c, panels[kPanelCrop]);
    subBuildWatermarkPanel(c, panels[kPanelWatermark]);
    subBuildTextPanel(c, panels[kPanelText]);
    subBuildCanvasPanel(c, panels[kPanelCanvas]);
    subBuildFramePanel(c, panels[kPanelFrame]);
    subBuildMaskPanel(c, panels[kPanelMask]);
    subBuildShadowPanel(c, panels[kPanelShadow]);
    subBuildRedEyePanel(c, panels[kPanelRedEye]);
    subBuildNothingPanel(c, panels[kPanelNothing]);
    subBuildTaskStrip(c, strip, cmdReset, cmdOriginalImage);

    for (QWidget* pane : panels)
        subWheelOnlyWithFocus(pane);
    subWheelOnlyWithFocus(strip);
}

void subCenterPicture(QWidget* outer, QWidget* inner)
{
    const QSize area = outer->contentsRect().size();
    const int x = inner->width() > area.width() ? 0 : int(std::nearbyint((area.width() - inner->width()) / 2.0));
    const int y = inner->height() > area.height() ? 0 : int(std::nearbyint((area.height() - inner->height()) / 2.0));
    inner->move(x, y);
}

qint16 fncPanelShort(const QString& text)
{
    qint16 v = 0;
    skipErrors(QStringLiteral("frmMain.subEditBoxes"), {kErrTypeMismatch, kErrOverflow, 11},
               [&] { v = fncTaskShort(text); });
    return v;
}

namespace {
QString num(long v) { return QString::number(v); }
QString colourText(const QPushButton* swatch) { return num(fncSwatchColour(swatch)); }
// Watermark styles as stored, by the merge-style combo's rows.
constexpr int kMergeStyles[4] = {1, 0, 2, 3};
// Half the font size, as the text's point is moved up by it.
long halfSize(const QString& size) { return std::lround(std::nearbyint(fncPanelShort(size) / 2.0)); }
int artIndex(const std::array<QRadioButton*, 8>& buttons) { return std::max(0, fncCheckedIndex(buttons.data(), 8)); }
void check(QAbstractButton* b, bool on) { b->setChecked(on); }
} // namespace

TaskRecord fncReadTaskRecord(const TaskPanelControls& c, int code, const TaskPanelPlace& place)
{
    TaskRecord task;
    task.code = TaskCode(code);
    task.TaskIconKey = fncTaskIconKey(code);
    auto& p = task.p;
    switch (code) {
    case kTaskFlip:
        p[0] = c.optFlip[0]->isChecked() ? QStringLiteral("0") : QStringLiteral("1");
        break;
    case kTaskRotate:
        p[0] = fncFlagText(c.chkRotateResample->isChecked());
        p[1] = c.txtDegrees->text();
        p[2] = colourText(c.picCropBackColor);
        break;
    case kTaskResize:
        p[0] = fncFlagText(c.optResize[0]->isChecked());
        if (c.optResize[0]->isChecked()) {
            p[1] = c.txtResizeWidth->text();
            p[2] = c.txtResizeHeight->text();
        } else {
            p[1] = c.txtScale->text();
        }
        break;
    case kTaskBlur:
        p[0] = num(c.sldBlur->value());
        break;
    case kTaskSharpen:
        p[0] = num(c.sldSharpen->value());
        break;
    case kTaskContrast:
    case kTaskBrightness: {
        const bool con = code == kTaskContrast;
        p[0] = num((con ? c.sldContrast : c.sldBrightness)->value());
        p[1] = num((con ? c.chkConRed : c.chkBrRed)->isChecked() ? 1 : 0);
        p[2] = num((con ? c.chkConGreen : c.chkBrGreen)->isChecked() ? 1 : 0);
        p[3] = num((con ? c.chkConBlue : c.chkBrBlue)->isChecked() ? 1 : 0);
        break;
    }
    case kTaskCrop:
        if (c.optCropSelect[1]->isChecked()) {
            p[0] = QStringLiteral("True");
            p[1] = num(std::max(0, c.cmbCrop->currentIndex()));
            p[2] = c.txtCropLeft->text();
            p[3] = c.txtCropTop->text();
            p[4] = c.txtCropRight->text();
            p[5] = c.txtCropBot->text();
            if (c.cmbCrop->currentIndex() == 1)
                p[6] = colourText(c.picCropBackColor);
        } else {
            p[0] = QStringLiteral("False");
            for (size_t i = 0; i < 4; ++i)
                p[1 + i] = num(place.cropCorners[i]);
            if (place.cropView.isValid()) {
                p[5] = num(place.cropView.width());
                p[6] = num(place.cropView.height());
            }
        }
        break;
    case kTaskWatermark:
        p[0] = fncFlagText(c.chkWatermarkTransparent->isChecked());
        p[1] = num(c.sldWatermarkTransparency->value());
        p[2] = num(kMergeStyles[std::clamp(c.cboMergeStyle->currentIndex(), 0, 3)]);
        p[3] = place.watermarkFile;
        p[4] = colourText(c.picWatermarkTransparentColor);
        p[5] = num(place.location.y());
        p[6] = num(place.location.x());
        p[7] = fncFlagText(place.fitted);
        break;
    case kTaskText: {
        const int position = c.cboPosition->currentIndex();
        const bool vertical = !c.OptTextOrientation[0]->isChecked();
        const int alignment = fncCheckedIndex(c.OptTextAlignment.data(), 3);
        p[0] = fncFlagText(c.chkAntiAlias->isChecked());
        p[1] = fncFlagText(place.fitted);
        p[2] = fncFlagText(c.chkTransparent->isChecked());
        p[5] = c.ComboFontFamily->currentText();
        p[6] = num(fncPanelShort(c.comboFontSize->currentText()));
        p[7] = fncFlagText(c.chkTextBold->isChecked());
        p[8] = fncFlagText(c.chkTextItalic->isChecked());
        p[9] = fncFlagText(c.chkTextUnderline->isChecked());
        p[10] = colourText(c.cmdTextColor);
        p[11] = colourText(c.cmdTextBackground);
        p[13] = num(position);
        p[14] = c.txtDraw->text();
        if (position == 9) {
            p[3] = num(fncPanelShort(c.txtTextAngle->text()));
            p[4] = QStringLiteral("0");
            p[12] = QStringLiteral("0");
            p[15] = num(place.location.x());
            p[16] = num(place.location.y() - halfSize(p[6]));
        } else if (vertical) {
            p[12] = QStringLiteral("1");
            p[3] = QStringLiteral("-90");
            p[4] = QStringLiteral("0");
        } else {
            p[12] = QStringLiteral("0");
            p[3] = QStringLiteral("0");
            p[4] = num(alignment < 0 ? place.textAlignment : alignment);
        }
        break;
    }
    case kTaskCanvas:
        p[0] = colourText(c.picCropBackColor);
        p[1] = c.txtCanvasCustom[1]->text();
        p[2] = c.txtCanvasCustom[0]->text();
        p[3] = c.txtCanvasCustom[2]->text();
        p[4] = c.txtCanvasCustom[3]->text();
        break;
    case kTaskFrame:
        p[0] = colourText(c.picCropBackColor);
        if (c.OptFrameStyle[0]->isChecked()) {
            p[1] = QStringLiteral("0");
            p[2] = num(artIndex(c.OptFrameImage));
            p[3] = num(c.chkFrameImageResizeCanvas->isChecked() ? 1 : 0);
        } else {
            p[1] = QStringLiteral("1");
            p[2] = c.txtFrameSize->text();
        }
        break;
    case kTaskMask:
        p[0] = fncFlagText(c.chkMaskTransparent->isChecked());
        p[1] = num(c.sldMask->value());
        p[2] = num(artIndex(c.OptMask));
        break;
    case kTaskShadow:
        p[0] = num(artIndex(c.OptShadow));
        break;
    default:
        break;
    }
    return task;
}

void subShowTaskRecord(TaskPanelControls& c, const TaskRecord& task, TaskPanelPlace& place)
{
    const auto& p = task.p;
    auto number = [](const QString& text) { return text.toInt(); };
    auto flag = [](const QString& text) {
        bool on = false;
        skipErrors(QStringLiteral("frmMain.subEditBoxes"), {kErrTypeMismatch}, [&] { on = fncTaskFlag(text); });
        return on;
    };
    auto pick = [](auto& buttons, int index) {
        buttons[size_t(std::clamp<int>(index, 0, int(buttons.size()) - 1))]->setChecked(true);
    };
    switch (task.code) {
    case kTaskFlip:
        pick(c.optFlip, p[0] == QStringLiteral("0") ? 0 : 1);
        break;
    case kTaskRotate:
        c.txtDegrees->setText(p[1]);
        c.sbDegrees->setValue(number(p[1]));
        check(c.chkRotateResample, flag(p[0]));
        subSetSwatchColour(c.picCropBackColor, number(p[2]));
        break;
    case kTaskResize:
        pick(c.optResize, flag(p[0]) ? 0 : 1);
        if (flag(p[0])) {
            c.txtResizeWidth->setText(p[1]);
            c.txtResizeHeight->setText(p[2]);
        } else {
            c.txtScale->setText(p[1]);
        }
        break;
    case kTaskBlur:
        c.sldBlur->setValue(number(p[0]));
        break;
    case kTaskSharpen:
        c.sldSharpen->setValue(number(p[0]));
        break;
    case kTaskContrast:
    case kTaskBrightness: {
        const bool con = task.code == kTaskContrast;
        (con ? c.sldContrast : c.sldBrightness)->setValue(number(p[0]));
        check(con ? c.chkConRed : c.chkBrRed, number(p[1]) != 0);
        check(con ? c.chkConGreen : c.chkBrGreen, number(p[2]) != 0);
        check(con ? c.chkConBlue : c.chkBrBlue, number(p[3]) != 0);
        break;
    }
    case kTaskCrop:
        if (flag(p[0])) {
            pick(c.optCropSelect, 1);
            c.cmbCrop->setCurrentIndex(number(p[1]) == 1 ? 1 : 0);
            c.txtCropLeft->setText(p[2]);
            c.txtCropTop->setText(p[3]);
            c.txtCropRight->setText(p[4]);
            c.txtCropBot->setText(p[5]);
            if (!p[6].isEmpty())
                subSetSwatchColour(c.picCropBackColor, number(p[6]));
        } else {
            pick(c.optCropSelect, 0);
            for (size_t i = 0; i < 4; ++i)
                place.cropCorners[i] = number(p[1 + i]);
            place.cropView = p[5].isEmpty() ? QSize() : QSize(number(p[5]), number(p[6]));
        }
        break;
    case kTaskWatermark: {
        check(c.chkWatermarkTransparent, flag(p[0]));
        c.sldWatermarkTransparency->setValue(number(p[1]));
        const int* style = std::find(std::begin(kMergeStyles), std::end(kMergeStyles), number(p[2]));
        c.cboMergeStyle->setCurrentIndex(style == std::end(kMergeStyles) ? 0 : int(style - kMergeStyles));
        place.watermarkFile = p[3];
        subSetSwatchColour(c.picWatermarkTransparentColor, number(p[4]));
        place.location = QPoint(number(p[6]), number(p[5]));
        place.fitted = flag(p[7]);
        break;
    }
    case kTaskText: {
        check(c.chkAntiAlias, flag(p[0]));
        place.fitted = flag(p[1]);
        check(c.chkTransparent, flag(p[2]));
        const int family = c.ComboFontFamily->findText(p[5]);
        if (family >= 0)
            c.ComboFontFamily->setCurrentIndex(family);
        c.comboFontSize->setEditText(p[6]);
        check(c.chkTextBold, flag(p[7]));
        check(c.chkTextItalic, flag(p[8]));
        check(c.chkTextUnderline, flag(p[9]));
        subSetSwatchColour(c.cmdTextColor, number(p[10]));
        subSetSwatchColour(c.cmdTextBackground, number(p[11]));
        const int position = number(p[13]);
        c.cboPosition->setCurrentIndex(std::clamp(position, 0, 9));
        c.txtDraw->setText(p[14]);
        if (position == 9) {
            c.txtTextAngle->setText(p[3]);
            place.location = QPoint(number(p[15]), number(p[16]) + int(halfSize(p[6])));
        } else if (number(p[12]) == 1) {
            pick(c.OptTextOrientation, 1);
        } else {
            pick(c.OptTextOrientation, 0);
            pick(c.OptTextAlignment, number(p[4]));
        }
        break;
    }
    case kTaskCanvas:
        subSetSwatchColour(c.picCropBackColor, number(p[0]));
        c.txtCanvasCustom[1]->setText(p[1]);
        c.txtCanvasCustom[0]->setText(p[2]);
        c.txtCanvasCustom[2]->setText(p[3]);
        c.txtCanvasCustom[3]->setText(p[4]);
        break;
    case kTaskFrame:
        subSetSwatchColour(c.picCropBackColor, number(p[0]));
        if (number(p[1]) == 0) {
            pick(c.OptFrameStyle, 0);
            pick(c.OptFrameImage, number(p[2]));
            check(c.chkFrameImageResizeCanvas, number(p[3]) != 0);
        } else {
            pick(c.OptFrameStyle, 1);
            c.txtFrameSize->setText(p[2]);
        }
        break;
    case kTaskMask:
        check(c.chkMaskTransparent, flag(p[0]));
        c.sldMask->setValue(number(p[1]));
        pick(c.OptMask, number(p[2]));
        break;
    case kTaskShadow:
        pick(c.OptShadow, number(p[0]));
        break;
    default:
        break;
    }
}

TaskRecord fncStoredTaskRecord(const TaskPanelControls& c, int code, const TaskOptionsType& o, QSize picture)
{
    TaskRecord t;
    t.code = TaskCode(code);
    t.TaskIconKey = fncTaskIconKey(code);
    auto& p = t.p;
    auto flagOf = [](int v) { return fncFlagText(v != 0); };
    const QString w = num(picture.width()), h = num(picture.height());
    switch (code) {
    case kTaskFlip:
        p[0] = o.Flip.Direction ? QStringLiteral("1") : QStringLiteral("0");
        break;
    case kTaskRotate:
        p = {flagOf(o.Rotate.Resample), num(o.Rotate.Degrees), num(o.Rotate.FillColor)};
        break;
    case kTaskResize:
        if (o.Resize.Mode == 0)
            p = {QStringLiteral("True"), w, h};
        else
            p = {QStringLiteral("False"), num(o.Resize.ScalePercent)};
        break;
    case kTaskBlur:
        p[0] = num(o.Blur.Amount);
        break;
    case kTaskSharpen:
        p[0] = num(o.Sharpen.Amount);
        break;
    case kTaskContrast:
    case kTaskBrightness: {
        const ChannelTaskOptions& ch = code == kTaskContrast ? o.Contrast : o.Brightness;
        p = {num(ch.Amount), num(ch.Channel[0] ? 1 : 0), num(ch.Channel[1] ? 1 : 0), num(ch.Channel[2] ? 1 : 0)};
        break;
    }
    case kTaskCrop:
        // Typed starts at the whole picture; by mouse nothing is drawn yet.
        if (o.Crop.SelectMode != 0)
            p = {QStringLiteral("True"),
                 num(o.Crop.Shape == 1 ? 1 : 0),
                 QStringLiteral("0"),
                 QStringLiteral("0"),
                 w,
                 h,
                 o.Crop.Shape == 1 ? num(o.Rotate.FillColor) : QString()};
        else
            p = {QStringLiteral("False"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
                 QStringLiteral("0")};
        break;
    case kTaskWatermark:
        p = {flagOf(o.Watermark.Transparent),
             num(o.Watermark.Transparency),
             num(kMergeStyles[std::clamp<int>(o.Watermark.MergeStyle, 0, 3)]),
             o.Watermark.ImageFile,
             num(o.Watermark.TransparentColor),
             QStringLiteral("0"),
             QStringLiteral("0"),
             QStringLiteral("False")};
        break;
    case kTaskText: {
        const int families = c.ComboFontFamily->count();
        p[0] = fncFlagText(c.chkAntiAlias->isChecked());
        p[1] = QStringLiteral("False");
        p[2] = flagOf(o.Text.Transparent);
        p[5] =
            families > 0 ? c.ComboFontFamily->itemText(std::clamp<int>(o.Text.FontFamily, 0, families - 1)) : QString();
        p[6] = num(o.Text.FontSize);
        p[7] = flagOf(o.Text.Bold);
        p[8] = fncFlagText(c.chkTextItalic->isChecked());
        p[9] = fncFlagText(c.chkTextUnderline->isChecked());
        p[10] = num(o.Text.TextColor);
        p[11] = num(o.Text.BackColor);
        p[13] = num(std::clamp<int>(o.Text.Position, 0, 9));
        p[14] = o.Text.Text;
        if (p[13] == QStringLiteral("9")) {
            p[3] = num(o.Text.Angle);
            p[4] = p[12] = p[15] = p[16] = QStringLiteral("0");
        } else if (o.Text.Orientation != 0) {
            p[3] = QStringLiteral("-90");
            p[4] = QStringLiteral("0");
            p[12] = QStringLiteral("1");
        } else {
            p[3] = QStringLiteral("0");
            p[4] = num(std::min<int>(o.Text.Alignment, 2));
            p[12] = QStringLiteral("0");
        }
        break;
    }
    case kTaskCanvas:
        p = {num(o.Canvas.FillColor), num(o.Canvas.Margin[1]), num(o.Canvas.Margin[0]), num(o.Canvas.Margin[2]),
             num(o.Canvas.Margin[3])};
        break;
    case kTaskFrame:
        if (o.Frame.Style == 0)
            p = {num(o.Frame.FillColor), QStringLiteral("0"), num(std::clamp<int>(o.Frame.FrameImage, 0, 7)),
                 num(o.Frame.ResizeCanvas ? 1 : 0)};
        else
            p = {num(o.Frame.FillColor), QStringLiteral("1"), num(o.Frame.Size)};
        break;
    case kTaskMask:
        p = {flagOf(o.Mask.Transparent), num(o.Mask.Amount), num(std::clamp<int>(o.Mask.MaskImage, 0, 7))};
        break;
    case kTaskShadow:
        p[0] = num(std::clamp<int>(o.Shadow.ShadowImage, 0, 7));
        break;
    default:
        break;
    }
    return t;
}
