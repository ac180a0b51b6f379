// Building the option panels: the controls of the sixteen panels and of the
// strip below them, each placed by a layout, and the artwork rows drawn when
// their panel is first shown.
#include "editing/TaskPanels.h"

#include "editing/Artwork.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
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
#include <algorithm>

namespace {

// Every control is placed by a layout and sized from its own text in the
// font of the moment, so no caption is cut at any font or scale.
constexpr int kMargin = 6;
constexpr int kSpacing = 4;

// The parent owns the control and deletes it with the pane. Buttons of one group share an object
// name, so a name alone does not find one of them; their array place does, and for some also an
// Index property.
template <class T>
T* make(QWidget* parent, const char* name)
{
    auto* c = new T(parent);
    c->setObjectName(QLatin1String(name));
    return c;
}
// For fixed captions, which no member keeps. A wrapped label lets the pane become narrower than
// its sentence, at the price of a height that depends on the width; subSizeTaskPanels asks the
// layout for that height.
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
// Qt makes radio buttons with the same parent exclude each other. Two independent choices in one
// panel therefore need different parents, as with the orientation and alignment buttons of the
// text panel, each set in its own frame.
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
    // With the default of 4 digits the text measured is "88888": four digits and one place for the
    // sign. The style's own minimum wins where it is larger than that width plus 12 pixels.
    const int text = e->fontMetrics().horizontalAdvance(QString(digits + 1, QLatin1Char('8')));
    e->setFixedWidth(std::max(e->minimumSizeHint().width(), text + 12));
    return e;
}
// A push button that stays down until pressed again. Its members carry chk names like the check
// boxes do, but they are QPushButton, so their state is read with isChecked on that type.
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
    // A new slider stands at 0 and the range pulls it up to lo. Blur and Sharpen so begin at 1,
    // the same number their value labels are given.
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
    // The width is reserved for four digits at once, so the slider beside the label does not
    // change its length when the value goes from 9 to 10 or from 99 to 100.
    l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("1000")));
    return l;
}
// The spin beside a number box, as high as the box.
QScrollBar* spin(QWidget* parent, const char* name, int lo, int hi, const QLineEdit* beside)
{
    auto* s = make<QScrollBar>(parent, name);
    // In a vertical scroll bar the value grows downwards: the upper arrow makes it smaller. Code
    // that ties it to the number box has to reckon with that.
    s->setOrientation(Qt::Vertical);
    s->setRange(lo, hi);
    s->setSingleStep(1);
    s->setPageStep(5);
    // Takes its height from the box, which must therefore be built before its spin.
    s->setFixedSize(s->sizeHint().width(), beside->sizeHint().height());
    return s;
}
// Made without a colour: subSetSwatchColour gives it one and stores the value in a property. Until
// that is called fncSwatchColour reads 0, the result of converting a missing property.
QPushButton* swatch(QWidget* parent, const char* name)
{
    auto* b = make<QPushButton>(parent, name);
    b->setFlat(false);
    b->setFixedWidth(std::max(40, b->fontMetrics().horizontalAdvance(QStringLiteral("MMMM"))));
    return b;
}
// The layout installs itself on w, which must not have one yet. fncTaskPanelsMinimumWidth and
// subSizeTaskPanels pass over a pane without a layout, so a pane built without this call or its
// like would keep whatever size it had.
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
// The layout belongs to nobody until the caller adds it to another layout or sets it on a frame,
// and the widgets should already be children of that same pane or frame. With stretch false the
// caller goes on adding to the row and decides itself where the spare width goes.
QHBoxLayout* row(std::initializer_list<QWidget*> widgets, bool stretch = true, int spacing = kSpacing)
{
    auto* l = new QHBoxLayout;
    l->setSpacing(spacing);
    for (QWidget* w : widgets)
        l->addWidget(w);
    // Takes up the spare width, so the widgets stay together at the left instead of spreading over
    // the pane.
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
    // sizePolicy() hands out a copy, so the change counts only once it is set back.
    f->setSizePolicy(sp);
    return f;
}
// Puts all the frames into one grid cell, which becomes as large as the largest of them. Nothing
// here keeps two from showing on top of each other: the builder hides what should not be seen at
// first, and later code has to hide one before it shows another.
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
    // The panel is the parent, so the object also goes away when the panel is destroyed without
    // having been shown. The button pointers are copied and must be set by now; picture is called
    // with 0 to 7.
    ArtOnFirstShow(QWidget* panel, const std::array<QRadioButton*, 8>& buttons, std::function<QImage(int)> picture)
            : QObject(panel), buttons_(buttons), picture_(std::move(picture))
    {
        panel->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A widget gets this event when it becomes visible itself or along with its parent, so
        // opening the pane is enough to start the drawing of a frame inside it that is not hidden.
        if (event->type() == QEvent::Show) {
            // Taken off before the drawing, so a later show, or one caused meanwhile, does not
            // draw the eight pictures again.
            watched->removeEventFilter(this);
            for (int i = 0; i < 8; ++i)
                buttons_[size_t(i)]->setIcon(QIcon(QPixmap::fromImage(picture_(i))));
            // Deferred because this object's own method is still running; deleting it at once
            // would pull it away under the call.
            deleteLater();
        }
        // The event is only watched: the panel still has to receive it.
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
    // The ids are the indices 0 to 7, the same as the array places, so a click can be told by id
    // as well as by pointer.
    auto* group = new QButtonGroup(parent);
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(1);
    for (int i = 0; i < 8; ++i) {
        auto* o = make<QRadioButton>(parent, name);
        o->setProperty("Index", i);
        o->setIconSize(QSize(26, 26));
        // The tip counts from 1 while Index and the array count from 0: the button with Index 0
        // says "1".
        o->setToolTip(QString::number(i + 1));
        o->setMinimumHeight(48);
        group->addButton(o, i);
        buttons[size_t(i)] = o;
        // Index 6 goes to row 1, column 2: 6 / 4 is 1 and 6 % 4 is 2.
        grid->addWidget(o, i / 4, i % 4);
    }
    // Has to follow the loop, since it copies the array: before it the pointers would still be
    // null. The parent is the widget watched, so the drawing waits for exactly that pane or frame
    // to show. Nothing keeps the pointer because the object is owned by the parent and removes
    // itself.
    new ArtOnFirstShow(parent, buttons, picture);
    return grid;
}

// Flip
void subBuildFlipPanel(TaskPanelControls& c, QWidget* p)
{
    QVBoxLayout* v = column(p);
    // The order carries meaning: fncCheckedIndex on this array answers 0 for horizontal and 1 for
    // vertical.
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
    // No space between box and spin, so the two look like one control; the stretch of 1 gives this
    // part the rest of the line.
    h->addLayout(row({c.txtDegrees, c.sbDegrees}, true, 0), 1);
    v->addLayout(h);
    // Captions only. Whoever handles a click knows the button by its Index, so the angles used
    // there must follow this order: 0 is -15, 1 is 15, 2 is 45 and 3 is -45. The degree sign is
    // not ASCII, hence the conversion from UTF-8.
    const char* angles[4] = {"-15º", "15º", "45º", "-45º"};
    h = new QHBoxLayout;
    h->setSpacing(2);
    for (int i = 0; i < 4; ++i) {
        auto* b = make<QPushButton>(p, "cmdAngle");
        b->setText(QString::fromUtf8(angles[i]));
        b->setProperty("Index", i);
        // Four in a row: each as wide as its caption needs, not the style's wide default.
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) + 14);
        // Ignored drops the width the style would ask for: the four buttons share the line evenly
        // and shrink no further than the minimum just set.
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
    // The width and height fields and the percentage are two ways to give the size, so their
    // frames lie in one place and the panel keeps its height when the choice changes.
    c.frameResize = frame(p, "frameResize");
    {
        auto* g = grid(c.frameResize);
        // Five digits here, so the measured text is six characters long, one more than in an
        // ordinary box.
        c.txtResizeWidth = box(c.frameResize, "txtResizeWidth", 5);
        c.txtResizeHeight = box(c.frameResize, "txtResizeHeight", 5);
        g->addWidget(label(c.frameResize, QStringLiteral("Width")), 0, 0);
        g->addWidget(c.txtResizeWidth, 0, 1, Qt::AlignLeft);
        g->addWidget(label(c.frameResize, QStringLiteral("Height")), 1, 0);
        g->addWidget(c.txtResizeHeight, 1, 1, Qt::AlignLeft);
        c.chkResizeRatio = check(c.frameResize, "chkResizeRatio", QStringLiteral("Retain Ratio"));
        g->addWidget(c.chkResizeRatio, 2, 0, 1, 2);
        // The spare width goes behind the boxes, which keep to the left of their column, so they
        // stay near their captions.
        g->setColumnStretch(1, 1);
    }
    c.FrameScale = frame(p, "FrameScale");
    {
        auto* l = row({label(c.FrameScale, QStringLiteral("Enter percentage"))}, false);
        c.txtScale = box(c.FrameScale, "txtScale");
        l->addWidget(c.txtScale);
        l->addStretch();
        // A layout set on a widget takes the style's margins unless told otherwise, which would
        // indent this row against the grid it shares its place with.
        l->setContentsMargins(0, 0, 0, 0);
        c.FrameScale->setLayout(l);
    }
    // The width and height fields are what shows at first. Neither option button is checked here,
    // so code that checks one also has to show the frame that goes with it.
    c.FrameScale->hide();
    v->addLayout(sharedPlace({c.frameResize, c.FrameScale}));
    c.chkResizeResample = check(p, "chkResizeResample", QStringLiteral("Resample"));
    v->addWidget(c.chkResizeResample);
    v->addStretch();
}

// Blur, Sharpen, Contrast and Brightness: sliders with their value labels
void subBuildSliderPanels(TaskPanelControls& c, const std::array<QWidget*, 16>& panels)
{
    // Slider and label come in as references to pointers, so the lambda fills the members of c
    // directly. It returns the column still open at the bottom, which lets Contrast and Brightness
    // add their colour boxes below the slider.
    auto sliderPanel = [](QWidget* pane, QSlider*& s, QLabel*& value, const char* sName, const char* lName, int lo,
                          int hi, int page) {
        QVBoxLayout* col = column(pane);
        s = slider(pane, sName, lo, hi, page, true);
        // Starts with lo because the slider does. Afterwards nothing here keeps the two together:
        // the label has to be set whenever the slider's value changes.
        value = valueLabel(pane, lName, lo);
        auto* line = new QHBoxLayout;
        // The slider takes all the width the label leaves.
        line->addWidget(s, 1);
        line->addWidget(value);
        col->addLayout(line);
        return col;
    };
    // Blur and Sharpen have nothing but the slider, so their column is closed with a stretch at
    // once.
    sliderPanel(panels[kPanelBlur], c.sldBlur, c.lblBlur, "sldBlur", "lblBlur", 1, 10, 2)->addStretch();
    sliderPanel(panels[kPanelSharpen], c.sldSharpen, c.lblSharpen, "sldSharpen", "lblSharpen", 1, 10, 2)->addStretch();
    QVBoxLayout* v = sliderPanel(panels[kPanelContrast], c.sldContrast, c.lblContrastValue, "sldContrast",
                                 "lblContrastValue", 0, 100, 5);
    QWidget* p = panels[kPanelContrast];
    // Separate check boxes, not option buttons: several colour channels can be chosen together, or
    // none.
    c.chkConRed = check(p, "chkConRed", QStringLiteral("Red"));
    c.chkConGreen = check(p, "chkConGreen", QStringLiteral("Green"));
    c.chkConBlue = check(p, "chkConBlue", QStringLiteral("Blue"));
    v->addLayout(row({c.chkConRed, c.chkConGreen, c.chkConBlue}));
    v->addStretch();
    // v and p are used again for the second panel, so what follows goes to Brightness; the
    // Contrast column has to be finished before this line.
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
    // Index 0 is the mouse and 1 the typed edges, the opposite of the order in which the two
    // frames are built below.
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
        // The item order gives the index: 0 is the rectangle, 1 the ellipse.
        c.cmbCrop->addItems({QStringLiteral("Rectangle"), QStringLiteral("Ellipse")});
        auto* type = row({label(c.frameCropFixed, QStringLiteral("Select type")), c.cmbCrop});
        // Spans five columns though the fields above use four. The fifth is empty and takes the
        // spare width, so the captions and boxes stay close together and the combo may still reach
        // beyond them.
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
        // label() gives no useful object name, so these two, which are kept in members and change
        // their text, get theirs afterwards.
        c.lblSelectRegionStart = label(c.frameCropMouse, QStringLiteral("Starting:"));
        c.lblSelectRegionStart->setObjectName(QStringLiteral("lblSelectRegionStart"));
        c.lblSelectRegionEnd = label(c.frameCropMouse, QStringLiteral("Ending:"));
        c.lblSelectRegionEnd->setObjectName(QStringLiteral("lblSelectRegionEnd"));
        // Room for the longest position shown ("X : 12345 ; Y : 12345").
        const int positionWidth =
            c.lblSelectRegionStart->fontMetrics().horizontalAdvance(QStringLiteral("X : 88888 ; Y : 88888"));
        // Reserved from the start: the panel's smallest width is then the same with the short
        // caption as with a position, and a selection in the picture does not make the pane need
        // more room.
        c.lblSelectRegionStart->setMinimumWidth(positionWidth);
        c.lblSelectRegionEnd->setMinimumWidth(positionWidth);
        m->addWidget(c.lblSelectRegionStart);
        m->addWidget(c.lblSelectRegionEnd);
    }
    // The typed edges show at first, the mouse frame takes their place when that way is chosen.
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
    // Placed by hand inside its box, with no layout: that leaves its position free to be set, as
    // subCenterPicture does with move(). A layout would put it back at the next pass.
    c.picWatermarkImage = make<QLabel>(c.picWatermarkImageContainer, "picWatermarkImage");
    c.picWatermarkImage->setGeometry(0, 0, 96, 72);
    c.lblWatermarkResolution = make<QLabel>(p, "lblWatermarkResolution");
    c.chkWatermarkTransparent = check(p, "chkWatermarkTransparent", QStringLiteral("Transparent"));
    // Shares its place with nothing. A frame is used because it keeps its room when hidden, so the
    // controls around it do not jump when the colour choice goes away.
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
    // The combo was made elsewhere. From here on the pane is its parent and deletes it, and the
    // wheel filter, which searches the children of each pane, finds it too.
    c.cboMergeStyle->setParent(p);
    v->addLayout(row({c.cboMergeStyle}));
    v->addWidget(label(p, QStringLiteral("Transparency:")));
    // No tick marks, unlike the four sliders of the effect panels: 0 to 100 in single steps, 5 for
    // a page.
    c.sldWatermarkTransparency = slider(p, "sldWatermarkTransparency", 0, 100, 5, false);
    c.lblWatermarkTransparency = valueLabel(p, "lblWatermarkTransparency", 0);
    // Blank until a value is set, but the minimum width measured by valueLabel stays, so the
    // slider does not shrink when the first number appears.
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
    // The box asks for room for 8 characters whatever the list holds, so one long font name cannot
    // widen the whole pane.
    c.ComboFontFamily->setMinimumContentsLength(8);
    c.comboFontSize->setParent(p);
    // Editable, so a size missing from the list can be typed. Code reading the text must therefore
    // expect input that is not a number.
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
        // With a font 16 pixels high and a "B" 9 wide this gives max(26, 21), so 26. All three
        // depend mostly on the height and come out alike, though "I" is much narrower than "B".
        const int side = std::max(b->fontMetrics().height() + 10, b->fontMetrics().horizontalAdvance(b->text()) + 12);
        // Replaces the minimum width that toggle() set from the caption.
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
    // The frame is the parent of its two buttons, so checking one does not uncheck an alignment
    // button further down.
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
        // Four characters, enough for "-180", the lower end of the spin's range.
        c.txtTextAngle->setMaxLength(4);
        c.vsbTextAngle = spin(c.picTextOrientationCustom, "vsbTextAngle", -180, 180, c.txtTextAngle);
        l->addLayout(row({c.txtTextAngle, c.vsbTextAngle}, true, 0), 1);
        l->setContentsMargins(0, 0, 0, 0);
        c.picTextOrientationCustom->setLayout(l);
    }
    // The typed angle takes the place of the two orientation buttons; both frames showing at once
    // would overlap.
    c.picTextOrientationCustom->hide();
    v->addLayout(sharedPlace({c.picTextOrientation, c.picTextOrientationCustom}));
    // Has a line of its own. Hidden, it leaves a gap of its height instead of closing up the
    // column.
    c.picTextAlignment = frame(p, "picTextAlignment");
    {
        const char* aligns[3] = {"Left", "Centre", "Right"};
        auto* l = new QHBoxLayout(c.picTextAlignment);
        l->setContentsMargins(0, 0, 0, 0);
        for (int i = 0; i < 3; ++i) {
            // Index 0 is left, 1 centre, 2 right. None is checked here; fncCheckedIndex answers -1
            // until one is, the case for which TaskPanelPlace carries an alignment.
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
            // Three digits and a sign, narrower than the usual box, because two of them stand
            // beside the sample in one line.
            c.txtCanvasCustom[size_t(i)] = box(p, "txtCanvasCustom", 3);
            c.txtCanvasCustom[size_t(i)]->setProperty("Index", i);
        }
        auto* g = new QGridLayout;
        g->setSpacing(kSpacing);
        // The boxes form a cross around the sample, each on the side of the picture it enlarges,
        // and the corner cells stay empty. Index and place have to agree: a box moved to another
        // cell without its index would change the wrong side.
        g->addWidget(c.txtCanvasCustom[0], 0, 1, Qt::AlignHCenter);
        g->addWidget(c.txtCanvasCustom[1], 1, 0, Qt::AlignVCenter);
        g->addWidget(sample, 1, 1, Qt::AlignCenter);
        g->addWidget(c.txtCanvasCustom[2], 1, 2, Qt::AlignVCenter);
        g->addWidget(c.txtCanvasCustom[3], 2, 1, Qt::AlignHCenter);
        auto* centred = new QHBoxLayout;
        // A stretch on either side keeps the cross in the middle and stops its cells from being
        // pulled apart in a wide pane.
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
        // The artwork belongs to this inner frame, not to the pane: if the pane opens with the
        // colour frame showing, the eight pictures are still not drawn. The buttons ask for
        // thumbnails 0 to 7.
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
        // Three characters hold every value of the spin, 0 to 360.
        c.txtFrameSize->setMaxLength(3);
        c.vsFrameSize = spin(c.picFrameColor, "vsFrameSize", 0, 360, c.txtFrameSize);
        l->addLayout(row({c.txtFrameSize, c.vsFrameSize}, true, 0), 1);
        l->setContentsMargins(0, 0, 0, 0);
        c.picFrameColor->setLayout(l);
    }
    // The picture choice shows first, the frame size takes its place for the colour style.
    c.picFrameColor->hide();
    v->addLayout(sharedPlace({c.picFrameImage, c.picFrameColor}));
    v->addStretch();
}

// Mask
void subBuildMaskPanel(TaskPanelControls& c, QWidget* p)
{
    QVBoxLayout* v = column(p);
    // Here the pane itself is the parent, so the masks are drawn when the pane first shows.
    v->addLayout(artRow(p, c.OptMask, "OptMask", [](int i) { return fncMaskThumbnail(i); }));
    c.chkMaskTransparent = check(p, "chkMaskTransparent", QStringLiteral("Transparent"));
    v->addWidget(c.chkMaskTransparent);
    v->addWidget(label(p, QStringLiteral("Level:")));
    c.sldMask = slider(p, "sldMask", 0, 100, 5, false);
    c.lblMask = valueLabel(p, "lblMask", 0);
    // Empty until a level is set, with its width kept as for the watermark's label.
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
    // Shadows are taken from the same pictures as the frames, eight further on: button 0 shows
    // thumbnail 8 and button 7 shows 15. Code that turns the checked index into a picture has to
    // add the same 8.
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
    // Stays down after a click, so the button itself shows whether the selection tool is on.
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
    // Four lines are reserved for texts of at most three, so the label keeps its height when a
    // shorter text follows a longer one.
    c.lblNothing->setMinimumHeight(c.lblNothing->fontMetrics().lineSpacing() * 4);
    v->addWidget(c.lblNothing);
    v->addStretch();
}

// Shared strip: back colour or location, then the four task buttons
void subBuildTaskStrip(TaskPanelControls& c, QWidget* strip, QPushButton* cmdReset, QPushButton* cmdOriginalImage)
{
    QVBoxLayout* v = column(strip, 0);
    // The strip has no side margins of its own; the two frames and the button line each bring
    // theirs. Only 2 pixels at the bottom are left free.
    v->setContentsMargins(0, 0, 0, 2);
    c.FrameBackColor = frame(strip, "FrameBackColor");
    c.picCropBackColor = swatch(c.FrameBackColor, "picCropBackColor");
    c.chkCropBackColor = toggle(c.FrameBackColor, "chkCropBackColor", QStringLiteral("Pick"));
    {
        auto* l = row({label(c.FrameBackColor, QStringLiteral("Back Color")), c.picCropBackColor, c.chkCropBackColor});
        l->setContentsMargins(kMargin, 0, kMargin, 0);
        c.FrameBackColor->setLayout(l);
    }
    // Both frames of this place begin hidden and keep their room, so the buttons below stay where
    // they are whether a task shows one of them or neither.
    c.FrameBackColor->hide();
    // Never shown with the back-colour strip, so it takes that place too: the
    // picked location ("X-1234; Y-1234") gets a line of its own.
    c.picLocation = frame(strip, "picLocation");
    {
        QVBoxLayout* l = column(c.picLocation, 0);
        l->setContentsMargins(kMargin, 0, kMargin, 0);
        c.chkSelectLocation = toggle(c.picLocation, "chkSelectLocation", QStringLiteral("+"));
        // The caption is a single "+", so the width is at least 26 pixels to leave something to
        // click on. Being fixed, it replaces the minimum from toggle().
        c.chkSelectLocation->setFixedWidth(
            std::max(26, c.chkSelectLocation->fontMetrics().horizontalAdvance(QStringLiteral("+")) + 14));
        l->addLayout(row({label(c.picLocation, QStringLiteral("Select a co-ordinate")), c.chkSelectLocation}));
        c.lblSelectLocation = make<QLabel>(c.picLocation, "lblSelectLocation");
        c.lblSelectLocation->setMinimumWidth(
            c.lblSelectLocation->fontMetrics().horizontalAdvance(QStringLiteral("X-88888; Y-88888")));
        // The label is still empty here; its line is held open, so the strip does not grow when
        // the first location is written.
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
    // Both buttons get the same width, taken from the longer caption. With 46 pixels for "Preview"
    // and 48 for "Confirm" each gets at least 64, and a change of caption does not move the
    // buttons behind it.
    const int textButton =
        std::max(fm.horizontalAdvance(QStringLiteral("Preview")), fm.horizontalAdvance(QStringLiteral("Confirm"))) + 16;
    c.cmdApply->setMinimumWidth(textButton);
    c.cmdOK->setMinimumWidth(textButton);
    // These two were made by the caller, who also keeps the pointers: c has no member for them.
    // The strip becomes their parent and so their owner.
    for (QPushButton* b : {cmdReset, cmdOriginalImage}) {
        b->setParent(strip);
        b->setText(QString());
        // Picture buttons: the picture (16 pixels) and the frame. Their captions are
        // only blanks that make room for the picture, so they give no width.
        b->setFixedWidth(34);
        // Changing the parent hides a widget, so it has to be shown again; it appears once the
        // strip does.
        b->show();
    }
    cmdReset->setToolTip(QStringLiteral("Reset"));
    cmdOriginalImage->setToolTip(QStringLiteral("Original image"));
    {
        auto* l = new QHBoxLayout;
        l->setContentsMargins(4, 0, 4, 0);
        l->setSpacing(kSpacing);
        for (QPushButton* b : {c.cmdApply, c.cmdOK, cmdReset, cmdOriginalImage}) {
            // Only the height is fixed, so the four stay in line; the horizontal policy each
            // button came with is kept.
            b->setSizePolicy(b->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
            l->addWidget(b);
        }
        l->addStretch();
        v->addLayout(l);
    }
}

} // namespace

// Makes and places the controls but connects no signals and shows no record. It is meant to run
// once for a set of panes, since each pane gets its layout here and cannot take a second one. The
// array must follow TaskPanelIndex, because the builders find their pane by those constants.
void subBuildTaskPanels(TaskPanelControls& c, const std::array<QWidget*, 16>& panels, QWidget* strip,
                        QPushButton* cmdReset, QPushButton* cmdOriginalImage, QComboBox* cboMergeStyle,
                        QComboBox* ComboFilter, QComboBox* cboPosition, QComboBox* comboFontSize,
                        QComboBox* ComboFontFamily)
{
    // The combos have to be in c before the builders run: the watermark and text panels take them
    // from there and use them at once, and a null pointer would crash. The order of the builders
    // among themselves does not matter.
    c.cboMergeStyle = cboMergeStyle;
    c.ComboFilter = ComboFilter;
    c.cboPosition = cboPosition;
    c.comboFontSize = comboFontSize;
    c.ComboFontFamily = ComboFontFamily;
    subBuildFlipPanel(c, panels[kPanelFlip]);
    subBuildRotatePanel(c, panels[kPanelRotate]);
    subBuildResizePanel(c, panels[kPanelResize]);
    // Takes the whole array because it fills four panes: Blur, Sharpen, Contrast and Brightness.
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

    // Comes last because the filter is put only on the controls that exist at the time of the
    // call. A combo, slider or spin added to a pane later needs another call; controls already
    // handled are marked and passed over.
    for (QWidget* pane : panels)
        subWheelOnlyWithFocus(pane);
    subWheelOnlyWithFocus(strip);
}
