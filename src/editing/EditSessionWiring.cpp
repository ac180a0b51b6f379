// Edit mode: the task pane's groups, the option panels built once and wired
// to the session (one step per kind of control), and the pane's sizes.
#include "editing/EditSession.h"

#include "controls/PicturedButtons.h"
#include "controls/isExplorerBar.h"
#include "editing/Artwork.h"
#include "editing/EditSessionParts.h"
#include "engine/RuntimeError.h"
#include "foundation/CommonDialogs.h"
#include "foundation/ErrorHandling.h"
#include "foundation/GenericFunctions.h"
#include "foundation/SettingsRecord.h"
#include "platform/ImageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <functional>

using namespace editsession;

namespace {
// Runs a handler for events of one object; returns true to swallow the event.
class EventHook : public QObject {
public:
    // The hook is a child of the object it watches, so it is deleted together with that object.
    // That is why the callers below can write a bare "new EventHook" and keep no pointer to it.
    EventHook(QObject* target, std::function<bool(QEvent*)> f) : QObject(target), f_(std::move(f))
    {
        target->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override { return f_(e); }

private:
    std::function<bool(QEvent*)> f_;
};

// A number typed into a task box that is not one, or does not fit, leaves the
// value as it was; any other failure is a fault and is reported.
template <class F>
void skipping(F&& f)
{
    skipErrors(QStringLiteral("frmMain.subEditBoxes"), {kErrTypeMismatch, kErrOverflow, 11}, std::forward<F>(f));
}

// A number box holds typed characters to digits (and "-" where allowed); the
// editing keys and shortcuts (Delete, Ctrl+A/C/V/Z, the arrows) keep their
// line-edit meaning. True when the key is refused.
bool fncRefusedKey(const QKeyEvent* k, bool minus)
{
    // Arrow keys carry no text, and Backspace, Tab and Enter carry a control character, so they
    // pass before the digit test is reached. Ctrl+V passes too, so pasted text is not held to
    // digits here and the code that reads a box must cope with other characters.
    const QString t = k->text();
    if (t.size() != 1 || t[0].unicode() < 0x20 || t[0].unicode() == 0x7F ||
        (k->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier)))
        return false;
    if (minus && t == QStringLiteral("-"))
        return false;
    // The key counts as refused when the code comes back from subDigitsOnly as 0.
    qint16 code = qint16(t[0].unicode());
    subDigitsOnly(code, -1);
    return code == 0;
}

} // namespace

// Can be called again: the groups are refilled on each call, but the panels are built and wired
// only while tp is empty. Wiring them twice would run each handler twice per click or keystroke.
void EditSession::subBuildTaskBar()
{
    subFillTaskBarGroups();
    if (tp)
        return;

    // The option panels and their behaviour, once.
    tp = std::make_unique<TaskPanelControls>();
    // The reference serves the building below. The handlers connected later reach the controls
    // through tp or through copied pointers, because they run long after this local name is gone.
    TaskPanelControls& c = *tp;
    picEditPanel = new QWidget(picDialog);
    picEditPanel->setObjectName(QStringLiteral("picEditPanel"));
    // The wiring steps need the controls to exist, so the panels must be built before any of them
    // runs. The same holds for subFitTaskPane, which measures the panels.
    subBuildTaskPanels(c, taskPanels, picEditPanel, cmdReset, cmdOriginalImage, cboMergeStyle, ComboFilter, cboPosition,
                       comboFontSize, ComboFontFamily);
    subFitTaskPane();

    subWireNumberBoxes();
    subWireRatioBoxes();
    subWireSpins();
    subWireSliders();
    subWireCheckBoxes();
    subWireOptions();
    subWireSwatches();
    subWireMouseToggles();
    subWireTaskButtons();
}

// The explorer bar's groups: the tasks chart, the options and the task basket.
void EditSession::subFillTaskBarGroups()
{
    eb->DisableUpdates(true);
    // Clearing first makes the function repeatable; otherwise a second call would add the same
    // groups and items to those already there.
    eb->ClearStructure();
    auto icons = std::make_shared<ExplorerImageList>();
    // The image is stored under the icon name exactly as the table spells it, and the items added
    // below refer to it by that same spelling. Only the lookup of the picture uses the lower-case
    // form.
    for (const TaskItem& t : kTaskItems)
        icons->add(QLatin1String(t.icon), fncTaskIcon(QString::fromLatin1(t.icon).toLower()).pixmap(16, 16).toImage());
    eb->SetImageList(std::shared_ptr<const ExplorerImageList>(icons));
    eb->AddSpecialGroup(QStringLiteral("Tasks Chart"), controlIcon(QStringLiteral("picSaveMultiPage")).toImage());
    for (const TaskItem& t : kTaskItems)
        eb->AddItem(kSpecialGroup, QLatin1String(t.key), QLatin1String(t.caption), QVariant(QLatin1String(t.icon)));
    eb->AddGroup(QStringLiteral("Dialog"), QStringLiteral(" Task Options"), 1);
    eb->SetGroupChild(QStringLiteral("Dialog"), picDialog);
    eb->AddGroup(QStringLiteral("Editing"), QStringLiteral("Task Basket"), 1);
    eb->SetGroupChild(QStringLiteral("Editing"), picEditPreview);
}

// The common end of most option handlers: it records that the options differ from what was last
// taken over and enables the task buttons. Handlers that call only subEnableTaskButtons leave the
// flag to another signal or do not touch it.
void EditSession::subOptionsChanged()
{
    bOptionsChanged = true;
    subEnableTaskButtons(true);
}

// Number boxes: default when emptied, digits (and "-" where allowed), clamp and spin on leaving.
void EditSession::subWireNumberBoxes()
{
    TaskPanelControls& c = *tp;
    const auto changed = [this] { subOptionsChanged(); };
    // The arguments after the default are: whether "-" may be typed, whether to clamp on leaving,
    // the two limits, and the scroll bar to keep in step, or null for none. Everything is captured
    // by value because the handlers outlive this call.
    auto numberBox = [this, changed](QLineEdit* e, const QString& def, bool minus, bool clamp, qint16 lo, qint16 hi,
                                     QScrollBar* spin) {
        connect(e, &QLineEdit::textChanged, this, [e, def, changed] {
            subDefaultIfEmpty(e, def);
            changed();
        });
        // Only a refused key is swallowed. Focus events must return false, or the line edit would
        // never learn that it gained or lost the focus and its caret would go wrong.
        new EventHook(e, [e, minus, clamp, lo, hi, spin](QEvent* ev) {
            if (ev->type() == QEvent::FocusIn) {
                subCaretToEnd(e);
            } else if (ev->type() == QEvent::KeyPress) {
                return fncRefusedKey(static_cast<QKeyEvent*>(ev), minus);
            } else if (ev->type() == QEvent::FocusOut) {
                // Clamping comes before the scroll bar is set, so the bar gets the corrected
                // number. Typing 400 degrees gives 360 in the box, then 360 on the bar; the bar's
                // handler writes "360" back, which is no change of text, so the exchange ends
                // there.
                if (clamp)
                    subClampValue(e, lo, hi);
                // Text that cannot be converted leaves the scroll bar where it was.
                if (spin)
                    skipping([&] { spin->setValue(fncTaskShort(e->text())); });
            }
            return false;
        });
    };
    // Clamping is off for the crop boxes, so the two zeros are placeholders and not a range.
    numberBox(c.txtCropLeft, QStringLiteral("0"), false, false, 0, 0, nullptr);
    numberBox(c.txtCropRight, QStringLiteral("0"), false, false, 0, 0, nullptr);
    numberBox(c.txtCropBot, QStringLiteral("0"), false, false, 0, 0, nullptr);
    // The top box's upper limit follows the image; checked when it is left.
    numberBox(c.txtCropTop, QStringLiteral("0"), false, false, 0, 0, nullptr);
    // A second hook on the same box. Qt calls the filter installed last first, so this one runs
    // before the general hook, which does nothing to this box on leaving. The height is read at
    // that moment because the image can change after the wiring. Limits are 16-bit: a height of
    // 40000 is cut to 32767, where a plain cast would give -25536.
    new EventHook(c.txtCropTop, [this](QEvent* ev) {
        if (ev->type() == QEvent::FocusOut)
            subClampValue(tp->txtCropTop, 0, qint16(std::min(ibMain->PixelHeight(), 32767)));
        return false;
    });
    for (QLineEdit* e : c.txtCanvasCustom)
        numberBox(e, QStringLiteral("0"), false, true, 0, 800, nullptr);
    // The minus sign can be typed although the range starts at 0; the range is applied only on
    // leaving, when -30 becomes 0.
    numberBox(c.txtDegrees, QStringLiteral("45"), true, true, 0, 360, c.sbDegrees);
    numberBox(c.txtFrameSize, QStringLiteral("0"), false, true, 0, 800, c.vsFrameSize);
    numberBox(c.txtTextAngle, QStringLiteral("0"), true, true, -180, 180, c.vsbTextAngle);
    // The combo must be editable: lineEdit() returns null for one that is not, and the hook would
    // then be installed on nothing.
    QLineEdit* fontSizeText = comboFontSize->lineEdit();
    numberBox(fontSizeText, QStringLiteral("0"), false, true, 0, 200, nullptr);
    connect(comboFontSize, &QComboBox::activated, this, changed);
    // These two boxes take any characters, so they get no key filter, default or range and only
    // report the change.
    connect(c.txtScale, &QLineEdit::textChanged, this, changed);
    connect(c.txtDraw, &QLineEdit::textChanged, this, changed);
}

// Keep-ratio: each box updates the other under its own guard.
void EditSession::subWireRatioBoxes()
{
    TaskPanelControls& c = *tp;
    const auto changed = [this] { subOptionsChanged(); };
    // Wires one direction of the pair, so it is called twice with the boxes swapped. "self" is the
    // box being typed in and "other" the one that follows it.
    auto ratioBox = [this, changed](QLineEdit* self, QLineEdit* other, bool isWidth) {
        new EventHook(self, [self](QEvent* ev) {
            if (ev->type() == QEvent::KeyPress)
                return fncRefusedKey(static_cast<QKeyEvent*>(ev), false);
            if (ev->type() == QEvent::FocusIn)
                subCaretToEnd(self);
            return false;
        });
        auto guard = std::make_shared<bool>(false);
        self->setProperty("guarded", false);
        connect(self, &QLineEdit::textChanged, this, [this, self, other, isWidth, guard, changed] {
            subDefaultIfEmpty(self, QStringLiteral("0"));
            // The "updating" mark stops the echo. While the width box writes the height box, the
            // height's own textChanged arrives here, finds the width marked and does not write
            // back. With a base of 1000 by 333, width 500 gives height 166; without the mark that
            // 166 would turn the typed 500 into 498.
            if (tp->chkResizeRatio->isChecked() && !other->property("updating").toBool()) {
                self->setProperty("updating", true);
                skipping([&] {
                    // The base size is read at each change and not when the box is wired, so a new
                    // base takes effect at the next keystroke.
                    const double from = isWidth ? RatioBaseWidth : RatioBaseHeight;
                    const double to = isWidth ? RatioBaseHeight : RatioBaseWidth;
                    // Floating-point division by zero raises nothing by itself. It gives infinity
                    // or, for 0 / 0, a NaN that would slip through both range comparisons below,
                    // so zero has to be caught first.
                    if (from == 0)
                        RAISE_ERROR(kErrDivisionByZero, QStringLiteral("Division by zero"));
                    const double v = fncTaskInteger(self->text()) / from * to;
                    // Checked before the cast to 16 bits, which could not hold the result. With a
                    // base of 100 by 1000, typing 4000 gives 40000: the error is raised and the
                    // other box keeps its number.
                    if (v > 32767 || v < -32768)
                        RAISE_ERROR(kErrOverflow, QStringLiteral("Overflow"));
                    // Halves go to the even neighbour under the default rounding mode, so 166.5
                    // becomes 166 and 167.5 becomes 168.
                    other->setText(QString::number(qint16(std::nearbyint(v))));
                });
                // Reached after a skipped error as well, because skipping returns normally for
                // those. A mark left on would stop the other box from ever updating this one.
                self->setProperty("updating", false);
            }
            changed();
        });
    };
    ratioBox(c.txtResizeWidth, c.txtResizeHeight, true);
    ratioBox(c.txtResizeHeight, c.txtResizeWidth, false);
}

// Spins carry their value into their boxes.
void EditSession::subWireSpins()
{
    TaskPanelControls& c = *tp;
    const auto changed = [this] { subOptionsChanged(); };
    // The options flag is not set directly here. Writing a different number into the box fires its
    // textChanged, and the handler from subWireNumberBoxes then calls subOptionsChanged.
    connect(c.sbDegrees, &QScrollBar::valueChanged, this, [this](int v) {
        tp->txtDegrees->setText(QString::number(v));
        subEnableTaskButtons(true);
    });
    connect(c.vsFrameSize, &QScrollBar::valueChanged, this, [this](int v) {
        tp->txtFrameSize->setText(QString::number(v));
        subEnableTaskButtons(true);
    });
    connect(c.vsbTextAngle, &QScrollBar::valueChanged, this, [this, changed](int v) {
        tp->txtTextAngle->setText(QString::number(v));
        changed();
    });
    // The index is captured by value, so each button passes its own number from 0 to 3; a
    // reference would refer to a loop variable that no longer exists.
    for (int i = 0; i < 4; ++i)
        connect(c.cmdAngle[size_t(i)], &QPushButton::clicked, this, [this, i] { cmdAngle_Click(i); });
}

// Sliders with their value labels.
void EditSession::subWireSliders()
{
    TaskPanelControls& c = *tp;
    const auto changed = [this] { subOptionsChanged(); };
    const std::pair<QSlider*, QLabel*> sliders[] = {{c.sldBlur, c.lblBlur},
                                                    {c.sldSharpen, c.lblSharpen},
                                                    {c.sldBrightness, c.lblBrightessValue},
                                                    {c.sldContrast, c.lblContrastValue},
                                                    {c.sldWatermarkTransparency, c.lblWatermarkTransparency},
                                                    {c.sldMask, c.lblMask}};
    for (auto [s, l] : sliders) {
        // Before C++20 a lambda cannot capture a structured binding, hence the plain copy of the
        // label pointer.
        QLabel* lbl = l;
        connect(s, &QSlider::valueChanged, this, [lbl, changed](int v) {
            lbl->setText(QString::number(v));
            changed();
        });
        // sliderMoved fires during a drag even when tracking is off and valueChanged waits for the
        // release. The label then follows the handle while the options count as changed only once
        // the value settles.
        connect(s, &QSlider::sliderMoved, this, [lbl](int v) { lbl->setText(QString::number(v)); });
    }
}

// Check boxes.
void EditSession::subWireCheckBoxes()
{
    TaskPanelControls& c = *tp;
    const auto changed = [this] { subOptionsChanged(); };
    // clicked is emitted for the user's action and not for setChecked, so filling the boxes from
    // code does not mark the options as changed.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
             c.chkBrRed, c.chkBrGreen, c.chkBrBlue, c.chkConRed, c.chkConGreen, c.chkConBlue, c.chkResizeRatio,
             c.chkResizeResample, c.chkRotateResample, c.chkFrameImageResizeCanvas, c.chkMaskTransparent})
        connect(b, &QAbstractButton::clicked, this, changed);
    connect(c.chkAntiAlias, &QAbstractButton::clicked, this, [this] { bOptionsChanged = true; });
    // Starts from the current font and reads all three buttons each time, so the chosen family
    // survives and the styles combine. A new font changes no text, so textChanged stays silent and
    // the change must be reported here.
    auto fontStyle = [this, changed] {
        QFont f = tp->txtDraw->font();
        f.setBold(tp->chkTextBold->isChecked());
        f.setItalic(tp->chkTextItalic->isChecked());
        f.setUnderline(tp->chkTextUnderline->isChecked());
        tp->txtDraw->setFont(f);
        changed();
    };
    for (QPushButton* b : {c.chkTextBold, c.chkTextItalic, c.chkTextUnderline})
        connect(b, &QPushButton::clicked, this, fontStyle);
    // toggled, unlike clicked, also fires when code sets the box, so the background button is
    // shown or hidden correctly in that case too.
    connect(c.chkTransparent, &QCheckBox::toggled, this, [this, changed](bool on) {
        tp->cmdTextBackground->setVisible(!on);
        changed();
    });
    connect(c.chkWatermarkTransparent, &QCheckBox::toggled, this, [this, changed](bool on) {
        tp->picTransparentOptions->setVisible(on);
        changed();
    });
}

// Option buttons and combos.
void EditSession::subWireOptions()
{
    TaskPanelControls& c = *tp;
    const auto changed = [this] { subOptionsChanged(); };
    for (QRadioButton* o : c.optFlip)
        connect(o, &QRadioButton::clicked, this, changed);
    for (QRadioButton* o : c.OptTextAlignment)
        connect(o, &QRadioButton::clicked, this, changed);
    // The three sets share one index: frames and masks use 0 to 7, shadows 8 to 15, so the fourth
    // shadow (i = 3) stores 11. A frame and a mask can store the same number, so the index alone
    // does not say which set was clicked.
    for (int i = 0; i < 8; ++i) {
        connect(c.OptFrameImage[size_t(i)], &QRadioButton::clicked, this, [this, i, changed] {
            SelectedArtIndex = qint16(i);
            changed();
        });
        connect(c.OptMask[size_t(i)], &QRadioButton::clicked, this, [this, i, changed] {
            SelectedArtIndex = qint16(i);
            changed();
        });
        connect(c.OptShadow[size_t(i)], &QRadioButton::clicked, this, [this, i, changed] {
            SelectedArtIndex = qint16(i + 8);
            changed();
        });
    }
    // Choosing one button of a pair toggles both, one off and one on. Each handler leaves on the
    // "off" call, so the panels are switched once per choice.
    for (int i = 0; i < 2; ++i) {
        connect(c.OptFrameStyle[size_t(i)], &QRadioButton::toggled, this, [this, i, changed](bool on) {
            if (!on)
                return;
            tp->picFrameImage->setVisible(i == 0);
            tp->picFrameColor->setVisible(i == 1);
            tp->FrameBackColor->setVisible(i == 1);
            changed();
        });
        connect(c.OptTextOrientation[size_t(i)], &QRadioButton::toggled, this, [this, i, changed](bool on) {
            if (!on)
                return;
            changed();
            // Alignment applies to the first orientation only, and not at position 9. The
            // cboPosition handler below tests the same two conditions from its side, so a change
            // to one must be made in the other.
            tp->picTextAlignment->setVisible(i == 0 && cboPosition->currentIndex() != 9);
        });
        connect(c.optResize[size_t(i)], &QRadioButton::toggled, this, [this, i](bool on) {
            if (!on)
                return;
            // Both frames are hidden before the chosen one is shown, so the two are never visible
            // together.
            tp->frameResize->hide();
            tp->FrameScale->hide();
            subEnableTaskButtons(true);
            (i == 0 ? tp->frameResize : tp->FrameScale)->show();
        });
        connect(c.optCropSelect[size_t(i)], &QRadioButton::toggled, this, [this, i](bool on) {
            if (!on)
                return;
            tp->frameCropFixed->hide();
            tp->frameCropMouse->hide();
            subEnableTaskButtons(true);
            // The mode goes into the settings as soon as it is chosen, without waiting for Apply
            // or OK.
            SettingsRecord.TaskOptions.Crop.SelectMode = quint8(i);
            if (i == 0) {
                tp->frameCropMouse->show();
            } else {
                tp->frameCropFixed->show();
                // The right and bottom boxes start at the full image size, for example 640 and
                // 480, while left and top keep their numbers. Writing the boxes also marks the
                // options as changed through their textChanged handlers.
                tp->txtCropRight->setText(num(ibMain->PixelWidth()));
                tp->txtCropBot->setText(num(ibMain->PixelHeight()));
            }
        });
    }
    // FrameBackColor is shared with the frame style options, so whichever handler ran last decides
    // whether it is visible.
    connect(c.cmbCrop, &QComboBox::activated, this, [this](int index) {
        tp->FrameBackColor->hide();
        subEnableTaskButtons(true);
        tp->FrameBackColor->setVisible(index == 1);
    });
    connect(cboPosition, &QComboBox::currentIndexChanged, this, [this, changed](int index) {
        subEnableTaskButtons(true);
        bOptionsChanged = true;
        // Positions 0 to 8 are the fixed places. Any other index, including -1 for no selection,
        // shows the custom orientation and location controls instead.
        const bool fixed = index >= 0 && index <= 8;
        tp->picTextOrientation->setVisible(fixed);
        tp->picTextAlignment->setVisible(fixed && tp->OptTextOrientation[0]->isChecked());
        tp->picTextOrientationCustom->setVisible(!fixed);
        tp->picLocation->setVisible(!fixed);
        (void)changed;
    });
    connect(cboMergeStyle, &QComboBox::currentIndexChanged, this, [this, changed](int index) {
        // picLocation is also switched by the cboPosition handler; the last of the two to run
        // wins.
        tp->picLocation->setVisible(index == 0);
        changed();
    });
    connect(ComboFilter, &QComboBox::activated, this, changed);
    // Only the family is replaced, so bold, italic and underline set by the style buttons stay.
    connect(ComboFontFamily, &QComboBox::currentIndexChanged, this, [this, changed] {
        QFont f = tp->txtDraw->font();
        f.setFamily(ComboFontFamily->currentText());
        tp->txtDraw->setFont(f);
        changed();
    });
}

// Colour swatches open the colour dialog centred on the window.
void EditSession::subWireSwatches()
{
    TaskPanelControls& c = *tp;
    const auto changed = [this] { subOptionsChanged(); };
    for (QPushButton* s : {c.picCropBackColor, c.cmdTextColor, c.cmdTextBackground, c.picWatermarkTransparentColor})
        connect(s, &QPushButton::clicked, this, [this, s, changed] {
            const ColorDialogResult r = fncShowColorDialog(window_, true);
            // A cancelled dialog or a negative colour leaves the swatch and the changed flag
            // untouched.
            if (r.Cancelled || r.Color < 0)
                return;
            subSetSwatchColour(s, r.Color);
            changed();
        });
    connect(c.cmdSelectMerge, &QPushButton::clicked, this, [this] { cmdSelectMerge_Click(); });
    connect(c.chkWatermarkTransparentColor, &QPushButton::toggled, this, [this](bool on) {
        // Without tracking, Qt sends mouse moves only while a button is held. It stays on after
        // picking, which does no harm because the hook below ignores events while the button is
        // not checked.
        if (on)
            tp->picWatermarkImage->setMouseTracking(true);
    });
    new EventHook(c.picWatermarkImage, [this](QEvent* ev) {
        if (!tp->chkWatermarkTransparentColor->isChecked())
            return false;
        if (ev->type() == QEvent::MouseMove) {
            const QPoint pt = static_cast<QMouseEvent*>(ev)->position().toPoint();
            // Label coordinates are used directly as pixel coordinates, which relies on the pixmap
            // being drawn unscaled from the label's top left corner.
            const QPixmap pm = tp->picWatermarkImage->pixmap();
            // A missing picture or a pointer beyond its edge is passed over, since pixel() needs a
            // position inside the image.
            if (!pm.isNull() && QRect(QPoint(), pm.size()).contains(pt)) {
                const QRgb px = pm.toImage().pixel(pt);
                // QRgb keeps red in the high byte, while here red goes lowest: red 255, green 128,
                // blue 0 becomes 255 + 128 * 256 = 33023.
                subSetSwatchColour(tp->picWatermarkTransparentColor,
                                   qint32(qRed(px) | (qGreen(px) << 8) | (qBlue(px) << 16)));
            }
        } else if (ev->type() == QEvent::MouseButtonRelease) {
            // Releasing the mouse button ends the picking: later moves fail the check at the top
            // and the last colour stays.
            tp->chkWatermarkTransparentColor->setChecked(false);
        }
        return false;
    });
}

// The shared buttons and the task lists.
void EditSession::subWireTaskButtons()
{
    TaskPanelControls& c = *tp;
    connect(c.cmdApply, &QPushButton::clicked, this, [this] { cmdApply_Click(); });
    connect(c.cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdReset, &QPushButton::clicked, this, [this] { cmdReset_Click(); });
    connect(cmdOriginalImage, &QPushButton::clicked, this, [this] { cmdOriginalImage_Click(); });
    // The connection belongs to the bar and not to its items, so it survives the refilling of the
    // groups. Errors are trapped inside the slot because Qt does not support exceptions that leave
    // one.
    connect(eb, &isExplorerBar::ItemClick, this, [this](const QString& g, const QString& k) {
        trapErrors(QStringLiteral("FrmMain.eb_ItemClick"), [&] { eb_ItemClick(g, k); });
    });
}

void EditSession::subFitTaskPane()
{
    // Nothing can be measured before the panels exist.
    if (!tp)
        return;
    // As wide as the longest group caption and the widest panel need in the
    // current font, never narrower than the pane was made.
    int pane = eb->width();
    // The width starts from the bar's present one and is only ever raised, so repeated calls never
    // narrow the pane.
    QStringList captions = {QStringLiteral(" Task Options"), QStringLiteral("Options"), QStringLiteral("Task Basket")};
    for (const TaskItem& t : kTaskItems)
        captions << QLatin1String(t.group);
    for (const QString& caption : captions)
        pane = std::max(pane, eb->WidthForCaption(caption));
    // The bar's own margins lie between the two widths: WidthForChild goes from a panel's need to
    // the pane, and ChildWidthAt goes back from the final pane to the room inside.
    pane = std::max(pane, eb->WidthForChild(fncTaskPanelsMinimumWidth(taskPanels, picEditPanel)));
    const int width = eb->ChildWidthAt(pane);
    subSizeTaskPanels(taskPanels, picEditPanel, width);
    picDialog->resize(width, picDialog->height());
    picEditPreview->resize(width, picEditPreview->height());
    lvEditPreview->resize(width, lvEditPreview->height());
    // Its one column spans the list, so the heading shows whole.
    lvEditPreview->header()->setStretchLastSection(true);
    eb->resize(pane, eb->height());
    eb->SetGroupChild(QStringLiteral("Dialog"), picDialog);
    // isVisibleTo asks whether a panel would show if picDialog did, so the answer is right even
    // before the window is on screen. With no panel showing, the kPanelNothing one sets the
    // height.
    QWidget* shown = taskPanels[kPanelNothing];
    for (QWidget* p : taskPanels)
        if (p->isVisibleTo(picDialog))
            shown = p;
    subFitOptionsGroup(shown);
}

// Takes a non-null panel. One 200 high with buttons 60 high puts the buttons at 204 and makes the
// dialog 264 high; the gap of 4 must be the same in both lines. The refresh comes last so that the
// bar works with the new height.
void EditSession::subFitOptionsGroup(QWidget* shown)
{
    // As tall as the shown panel with the buttons below it: the Task Basket
    // group follows right after, not after room for the tallest panel.
    picEditPanel->move(0, shown->height() + 4);
    picDialog->resize(picDialog->width(), shown->height() + 4 + picEditPanel->height());
    eb->Refresh();
}
