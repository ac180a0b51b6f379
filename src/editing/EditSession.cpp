// Edit mode: the option panels' behaviour, Preview, Confirm, Reset, the task
// list commands and the mouse tools on the preview.
#include "editing/EditSession.h"

#include "controls/PicturedButtons.h"
#include "controls/isExplorerBar.h"
#include "editing/Artwork.h"
#include "editing/RectSelection.h"
#include "editing/TaskBasketFile.h"
#include "editing/TaskList.h"
#include "editing/TaskListViews.h"
#include "editing/TaskProcessor.h"
#include "engine/FileKinds.h"
#include "engine/RuntimeError.h"
#include "foundation/CommonDialogs.h"
#include "foundation/ErrorHandling.h"
#include "foundation/FileSystem.h"
#include "foundation/GenericFunctions.h"
#include "foundation/PictureLoaders.h"
#include "foundation/SettingsRecord.h"
#include "platform/ImageBox.h"
#include "platform/UiService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>

namespace {
struct TaskItem {
    const char* key;
    const char* caption;
    const char* icon;
    int code;
    const char* group;
    int panel;
};
const TaskItem kTaskItems[16] = {
    {"Resize", "Resize", "resize", kTaskResize, "Task Option - Resize", kPanelResize},
    {"Canvas", "Canvas", "canvas", kTaskCanvas, "Task Option - Canvas", kPanelCanvas},
    {"Crop", "Crop", "crop", kTaskCrop, "Task Option - Crop", kPanelCrop},
    {"Rotate", "Rotate", "rotate", kTaskRotate, "Task Option - Rotate", kPanelRotate},
    {"Flip", "Flip", "flip", kTaskFlip, "Task Option - Flip", kPanelFlip},
    {"Invert", "Invert", "invert", kTaskNegative, "Task Option - Invert", kPanelNothing},
    {"Contrast", "Contrast", "contrast", kTaskContrast, "Task Option - Contrast", kPanelContrast},
    {"Sharpen", "Sharpen", "sharpen", kTaskSharpen, "Task Option - Sharpen", kPanelSharpen},
    {"Blur", "Blur", "blur", kTaskBlur, "Task Option - Blur", kPanelBlur},
    {"Brightness", "Brightness", "brightness", kTaskBrightness, "Task Option - Brightness", kPanelBrightness},
    {"Text", "Text", "text", kTaskText, "Task Option - Add Text", kPanelText},
    {"Watermark", "Watermark/Merge", "watermark", kTaskWatermark, "Task Option - Watermark/merge", kPanelWatermark},
    {"Mask", "Mask", "mask", kTaskMask, "Task Option - Mask", kPanelMask},
    {"Shadow", "Shadow", "shadow", kTaskShadow, "Task Option - Shadow", kPanelShadow},
    {"Frame", "Frame", "frame", kTaskFrame, "Task Option - Frame", kPanelFrame},
    {"RedEye", "Red-Eye Correction", "RedEye", kTaskRedEye, "Red-Eye Correction", kPanelRedEye},
};

const QString kSpecialGroup = QStringLiteral("Special Group");
const QString kCrLf = QStringLiteral("\r\n");

// Runs a handler for events of one object; returns true to swallow the event.
class EventHook : public QObject {
public:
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
    const QString t = k->text();
    if (t.size() != 1 || t[0].unicode() < 0x20 || t[0].unicode() == 0x7F ||
        (k->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier)))
        return false;
    if (minus && t == QStringLiteral("-"))
        return false;
    qint16 code = qint16(t[0].unicode());
    subDigitsOnly(code, -1);
    return code == 0;
}

quint8 bit(bool on) { return on ? 1 : 0; }
QString num(long v) { return QString::number(v); }

QString regionText(int x, int y)
{
    return QStringLiteral("X : ") + QString::number(x) + QStringLiteral(" ; ") + QStringLiteral("Y : ") +
           QString::number(y);
}

} // namespace

EditSession::EditSession(ImageBox* box, TaskList* tasks, const EditPaneWidgets& w, QWidget* window, QObject* parent)
    : QObject(parent), EditPaneWidgets(w), selection(std::make_unique<RectSelection>(*box)), ibMain(box),
      taskList(tasks), window_(window)
{
    // The task lists and their buttons work in the explorer view too, before the pane is ever built.
    for (int i = 0; i < 4; ++i) {
        connect(cmdEditBar[size_t(i)], &QPushButton::clicked, this, [this, i] { cmdEditBar_Click(i); });
        connect(cmdEditPreview[size_t(i)], &QPushButton::clicked, this, [this, i] { cmdEditBar_Click(i); });
    }
    connect(lvEdit, &QTreeWidget::itemClicked, this, [this] { lvEditTask_ItemClick(lvEdit); });
    connect(lvEditPreview, &QTreeWidget::itemClicked, this, [this] { lvEditTask_ItemClick(lvEditPreview); });
}

EditSession::~EditSession() = default;

int EditSession::taskStopRow() const { return fncSelectedTaskRow(editState.mode == 1 ? lvEditPreview : lvEdit); }

void EditSession::subBuildTaskBar()
{
    subFillTaskBarGroups();
    if (tp)
        return;

    // The option panels and their behaviour, once.
    tp = std::make_unique<TaskPanelControls>();
    TaskPanelControls& c = *tp;
    picEditPanel = new QWidget(picDialog);
    picEditPanel->setObjectName(QStringLiteral("picEditPanel"));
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
    eb->ClearStructure();
    auto icons = std::make_shared<ExplorerImageList>();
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
    auto numberBox = [this, changed](QLineEdit* e, const QString& def, bool minus, bool clamp, qint16 lo, qint16 hi,
                                     QScrollBar* spin) {
        connect(e, &QLineEdit::textChanged, this, [e, def, changed] {
            subDefaultIfEmpty(e, def);
            changed();
        });
        new EventHook(e, [e, minus, clamp, lo, hi, spin](QEvent* ev) {
            if (ev->type() == QEvent::FocusIn) {
                subCaretToEnd(e);
            } else if (ev->type() == QEvent::KeyPress) {
                return fncRefusedKey(static_cast<QKeyEvent*>(ev), minus);
            } else if (ev->type() == QEvent::FocusOut) {
                if (clamp)
                    subClampValue(e, lo, hi);
                if (spin)
                    skipping([&] { spin->setValue(fncTaskShort(e->text())); });
            }
            return false;
        });
    };
    numberBox(c.txtCropLeft, QStringLiteral("0"), false, false, 0, 0, nullptr);
    numberBox(c.txtCropRight, QStringLiteral("0"), false, false, 0, 0, nullptr);
    numberBox(c.txtCropBot, QStringLiteral("0"), false, false, 0, 0, nullptr);
    // The top box's upper limit follows the image; checked when it is left.
    numberBox(c.txtCropTop, QStringLiteral("0"), false, false, 0, 0, nullptr);
    new EventHook(c.txtCropTop, [this](QEvent* ev) {
        if (ev->type() == QEvent::FocusOut)
            subClampValue(tp->txtCropTop, 0, qint16(std::min(ibMain->PixelHeight(), 32767)));
        return false;
    });
    for (QLineEdit* e : c.txtCanvasCustom)
        numberBox(e, QStringLiteral("0"), false, true, 0, 800, nullptr);
    numberBox(c.txtDegrees, QStringLiteral("45"), true, true, 0, 360, c.sbDegrees);
    numberBox(c.txtFrameSize, QStringLiteral("0"), false, true, 0, 800, c.vsFrameSize);
    numberBox(c.txtTextAngle, QStringLiteral("0"), true, true, -180, 180, c.vsbTextAngle);
    QLineEdit* fontSizeText = comboFontSize->lineEdit();
    numberBox(fontSizeText, QStringLiteral("0"), false, true, 0, 200, nullptr);
    connect(comboFontSize, &QComboBox::activated, this, changed);
    connect(c.txtScale, &QLineEdit::textChanged, this, changed);
    connect(c.txtDraw, &QLineEdit::textChanged, this, changed);
}

// Keep-ratio: each box updates the other under its own guard.
void EditSession::subWireRatioBoxes()
{
    TaskPanelControls& c = *tp;
    const auto changed = [this] { subOptionsChanged(); };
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
            if (tp->chkResizeRatio->isChecked() && !other->property("updating").toBool()) {
                self->setProperty("updating", true);
                skipping([&] {
                    const double from = isWidth ? RatioBaseWidth : RatioBaseHeight;
                    const double to = isWidth ? RatioBaseHeight : RatioBaseWidth;
                    if (from == 0)
                        RAISE_ERROR(kErrDivisionByZero, QStringLiteral("Division by zero"));
                    const double v = fncTaskInteger(self->text()) / from * to;
                    if (v > 32767 || v < -32768)
                        RAISE_ERROR(kErrOverflow, QStringLiteral("Overflow"));
                    other->setText(QString::number(qint16(std::nearbyint(v))));
                });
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
        QLabel* lbl = l;
        connect(s, &QSlider::valueChanged, this, [lbl, changed](int v) {
            lbl->setText(QString::number(v));
            changed();
        });
        connect(s, &QSlider::sliderMoved, this, [lbl](int v) { lbl->setText(QString::number(v)); });
    }
}

// Check boxes.
void EditSession::subWireCheckBoxes()
{
    TaskPanelControls& c = *tp;
    const auto changed = [this] { subOptionsChanged(); };
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
             c.chkBrRed, c.chkBrGreen, c.chkBrBlue, c.chkConRed, c.chkConGreen, c.chkConBlue, c.chkResizeRatio,
             c.chkResizeResample, c.chkRotateResample, c.chkFrameImageResizeCanvas, c.chkMaskTransparent})
        connect(b, &QAbstractButton::clicked, this, changed);
    connect(c.chkAntiAlias, &QAbstractButton::clicked, this, [this] { bOptionsChanged = true; });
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
            tp->picTextAlignment->setVisible(i == 0 && cboPosition->currentIndex() != 9);
        });
        connect(c.optResize[size_t(i)], &QRadioButton::toggled, this, [this, i](bool on) {
            if (!on)
                return;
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
            SettingsRecord.TaskOptions.Crop.SelectMode = quint8(i);
            if (i == 0) {
                tp->frameCropMouse->show();
            } else {
                tp->frameCropFixed->show();
                tp->txtCropRight->setText(num(ibMain->PixelWidth()));
                tp->txtCropBot->setText(num(ibMain->PixelHeight()));
            }
        });
    }
    connect(c.cmbCrop, &QComboBox::activated, this, [this](int index) {
        tp->FrameBackColor->hide();
        subEnableTaskButtons(true);
        tp->FrameBackColor->setVisible(index == 1);
    });
    connect(cboPosition, &QComboBox::currentIndexChanged, this, [this, changed](int index) {
        subEnableTaskButtons(true);
        bOptionsChanged = true;
        const bool fixed = index >= 0 && index <= 8;
        tp->picTextOrientation->setVisible(fixed);
        tp->picTextAlignment->setVisible(fixed && tp->OptTextOrientation[0]->isChecked());
        tp->picTextOrientationCustom->setVisible(!fixed);
        tp->picLocation->setVisible(!fixed);
        (void)changed;
    });
    connect(cboMergeStyle, &QComboBox::currentIndexChanged, this, [this, changed](int index) {
        tp->picLocation->setVisible(index == 0);
        changed();
    });
    connect(ComboFilter, &QComboBox::activated, this, changed);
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
            if (r.Cancelled || r.Color < 0)
                return;
            subSetSwatchColour(s, r.Color);
            changed();
        });
    connect(c.cmdSelectMerge, &QPushButton::clicked, this, [this] { cmdSelectMerge_Click(); });
    connect(c.chkWatermarkTransparentColor, &QPushButton::toggled, this, [this](bool on) {
        if (on)
            tp->picWatermarkImage->setMouseTracking(true);
    });
    new EventHook(c.picWatermarkImage, [this](QEvent* ev) {
        if (!tp->chkWatermarkTransparentColor->isChecked())
            return false;
        if (ev->type() == QEvent::MouseMove) {
            const QPoint pt = static_cast<QMouseEvent*>(ev)->position().toPoint();
            const QPixmap pm = tp->picWatermarkImage->pixmap();
            if (!pm.isNull() && QRect(QPoint(), pm.size()).contains(pt)) {
                const QRgb px = pm.toImage().pixel(pt);
                subSetSwatchColour(tp->picWatermarkTransparentColor,
                                   qint32(qRed(px) | (qGreen(px) << 8) | (qBlue(px) << 16)));
            }
        } else if (ev->type() == QEvent::MouseButtonRelease) {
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
    connect(eb, &isExplorerBar::ItemClick, this, [this](const QString& g, const QString& k) {
        trapErrors(QStringLiteral("FrmMain.eb_ItemClick"), [&] { eb_ItemClick(g, k); });
    });
}

void EditSession::subFitTaskPane()
{
    if (!tp)
        return;
    // As wide as the longest group caption and the widest panel need in the
    // current font, never narrower than the pane was made.
    int pane = eb->width();
    QStringList captions = {QStringLiteral(" Task Options"), QStringLiteral("Options"), QStringLiteral("Task Basket")};
    for (const TaskItem& t : kTaskItems)
        captions << QLatin1String(t.group);
    for (const QString& caption : captions)
        pane = std::max(pane, eb->WidthForCaption(caption));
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
    QWidget* shown = taskPanels[kPanelNothing];
    for (QWidget* p : taskPanels)
        if (p->isVisibleTo(picDialog))
            shown = p;
    subFitOptionsGroup(shown);
}

void EditSession::subFitOptionsGroup(QWidget* shown)
{
    // As tall as the shown panel with the buttons below it: the Task Basket
    // group follows right after, not after room for the tallest panel.
    picEditPanel->move(0, shown->height() + 4);
    picDialog->resize(picDialog->width(), shown->height() + 4 + picEditPanel->height());
    eb->Refresh();
}

void EditSession::subEnterEditMode(bool previewOptimized)
{
    editState.mode = 1;
    if (tp) {
        QSignalBlocker b1(tp->txtResizeWidth), b2(tp->txtResizeHeight);
        tp->txtResizeWidth->setText(num(ibMain->PixelWidth()));
        tp->txtResizeHeight->setText(num(ibMain->PixelHeight()));
    }
    RatioBaseWidth = ibMain->PixelWidth();
    RatioBaseHeight = ibMain->PixelHeight();
    editState.task.code = kTaskNone;
    bPreviewUnconfirmed = false;
    eb_ItemClick(kSpecialGroup, QStringLiteral("Nothing"));
    // The working image has every confirmed task: "Optimized" shows it already,
    // unless a row click or a selected row stopped the run at an earlier task.
    const bool stage = bStageShown || fncSelectedTaskRow(lvEdit) > 0;
    if (!previewOptimized || stage) {
        if (!ImageSnapshot[1].isNull())
            ibMain->ImageFromVariant(kVariantFormat, ImageSnapshot[1]);
        subProcessPages(*taskList, ibMain, 0);
        subResize();
    }
    bStageShown = false;
    ImageSnapshot[0] = ibMain->ImageToVariant(kVariantFormat);
}

void EditSession::subLeaveEditMode(bool previewOptimized)
{
    editState.mode = 0;
    if (tp) {
        // No mouse tool outlives edit mode.
        tp->chkCropMouse->setChecked(false);
        tp->chkSelectLocation->setChecked(false);
        tp->chkCropBackColor->setChecked(false);
        tp->chkRedEye->setChecked(false);
    }
    ibMain->ClearSelection();
    subClearSelection();
    MouseMode = 0;
    cmdReset_Click();
    ImageSnapshot[0] = ImageData();
    if (!previewOptimized && !ImageSnapshot[1].isNull())
        ibMain->ImageFromVariant(kVariantFormat, ImageSnapshot[1]);
}

void EditSession::subRetakeWorkingImage()
{
    if (editState.mode != 1)
        return;
    bStageShown = false;
    if (ibMain->ImageLoaded() && !ImageSnapshot[1].isNull()) {
        ibMain->ImageFromVariant(kVariantFormat, ImageSnapshot[1]);
        // A failed row was told; the working image is what the box shows.
        subProcessPages(*taskList, ibMain, 0);
        ImageSnapshot[0] = ibMain->ImageToVariant(kVariantFormat);
    } else {
        ImageSnapshot[0] = ImageData();
    }
    if (tp)
        subLoadTaskOptions();
    subResize();
}

void EditSession::eb_ItemClick(const QString& groupKey, const QString& itemKey)
{
    if (!tp)
        return;
    if (bPreviewUnconfirmed) {
        const int answer = MsgBox(QStringLiteral("The image has been modified!") + kCrLf +
                                      QStringLiteral("Do you want to confirm the changes made to the image?"),
                                  vbYesNoCancel | vbInformation, QString(), window_);
        if (answer == vbYes)
            cmdOK_Click();
        else if (answer == vbNo)
            cmdReset_Click();
        else
            return;
    }
    const bool nothing = itemKey == QStringLiteral("Nothing");
    tp->cmdOK->setText(nothing ? QStringLiteral("Finish") : QStringLiteral("Confirm"));
    subEnableTaskButtons(!nothing);
    for (QWidget* p : taskPanels)
        p->hide();
    // The panel's sizes and the mouse tools belong to the image the task is applied to.
    if (bStageShown && !ImageSnapshot[0].isNull()) {
        ibMain->ImageFromVariant(kVariantFormat, ImageSnapshot[0]);
        bStageShown = false;
        subResize();
    }
    editState.task.p.fill(QString());
    editState.task.TaskIconKey = itemKey.toLower();
    if (groupKey.toLower() != QStringLiteral("special group"))
        return;
    int panel = -1;
    if (nothing) {
        eb->SetGroupCaption(QStringLiteral("Dialog"), QStringLiteral("Options"));
        tp->lblNothing->setText(QStringLiteral("Select a task from above, or click finish button to exit edit mode."));
        panel = kPanelNothing;
    } else {
        for (const TaskItem& t : kTaskItems) {
            if (itemKey != QLatin1String(t.key))
                continue;
            editState.task.code = t.code;
            eb->SetGroupCaption(QStringLiteral("Dialog"), QLatin1String(t.group));
            if (t.code == kTaskNegative)
                tp->lblNothing->setText(
                    QStringLiteral("No Options Available. Click 'Preview' or 'Confirm' below to continue."));
            panel = t.panel;
        }
    }
    if (panel >= 0) {
        QWidget* p = taskPanels[size_t(panel)];
        p->move(0, 0);
        p->show();
        subFitOptionsGroup(p);
    }
    subLoadTaskOptions();
    // A chosen task's options and its Preview and Confirm buttons come into
    // view; with none chosen, the chart shows from its first task.
    if (nothing)
        eb->scrollBar()->setValue(0);
    else if (panel >= 0)
        eb->EnsureGroupVisible(QStringLiteral("Dialog"));
}

void EditSession::subEnableTaskButtons(bool flag)
{
    if (!tp)
        return;
    tp->cmdApply->setEnabled(flag);
    tp->cmdOK->setEnabled(flag);
}

void EditSession::cmdAngle_Click(int index)
{
    static const int angles[4] = {-15, 15, 45, -45};
    if (index >= 0 && index < 4)
        tp->sbDegrees->setValue(angles[index]);
}

void EditSession::subLoadTaskOptions()
{
    TaskPanelControls& c = *tp;
    TaskOptionsType& o = SettingsRecord.TaskOptions;
    bOptionsChanged = false;
    bPreviewUnconfirmed = false;
    bNothingPreviewed = true;
    c.chkSelectLocation->setChecked(false);
    c.chkCropMouse->setChecked(false);
    c.chkCropBackColor->setChecked(false);
    c.chkRedEye->setChecked(false);
    bPickLocation = false;
    bCropByMouse = false;
    ibMain->ClearSelection();
    subClearSelection();
    subClearMouseReadouts();
    MouseMode = 0;
    c.FrameBackColor->hide();
    c.picLocation->hide();
    cmdReset->setEnabled(false);
    subEnableTaskButtons(true);
    cmdOriginalImage->setEnabled(lvEdit->topLevelItemCount() > 0);
    const QString w = num(ibMain->PixelWidth()), h = num(ibMain->PixelHeight());
    // What of the stored options a record holds is shown as one; the rest below.
    TaskPanelPlace unused;
    subShowTaskRecord(c, fncStoredTaskRecord(c, editState.task.code, o, QSize(ibMain->PixelWidth(), ibMain->PixelHeight())),
                      unused);
    bool markAtEnd = true;
    switch (editState.task.code) {
    case kTaskNone:
        subEnableTaskButtons(false);
        c.cmdOK->setEnabled(true);
        markAtEnd = false;
        break;
    case kTaskFlip:
        break;
    case kTaskRotate:
        c.FrameBackColor->show();
        markAtEnd = c.txtDegrees->text() != QStringLiteral("0");
        if (!markAtEnd)
            markAtEnd = bOptionsChanged;
        break;
    case kTaskResize:
        // The ratio kept is that of the image the resize is applied to, with the tasks confirmed since entering.
        RatioBaseWidth = ibMain->PixelWidth();
        RatioBaseHeight = ibMain->PixelHeight();
        // Both ways' boxes start filled, whichever way is chosen.
        c.txtResizeWidth->setText(w);
        c.txtResizeHeight->setText(h);
        c.txtScale->setText(num(o.Resize.ScalePercent));
        c.chkResizeRatio->setChecked(o.Resize.KeepRatio != 0);
        c.chkResizeResample->setChecked(o.Resize.Resample != 0);
        markAtEnd = (o.Resize.Mode == 1 && c.txtScale->text() != QStringLiteral("100")) || bOptionsChanged;
        break;
    case kTaskBlur:
        c.lblBlur->setText(num(c.sldBlur->value()));
        break;
    case kTaskSharpen:
        c.lblSharpen->setText(num(c.sldSharpen->value()));
        break;
    case kTaskContrast:
        c.lblContrastValue->setText(num(c.sldContrast->value()));
        break;
    case kTaskBrightness:
        c.lblBrightessValue->setText(num(c.sldBrightness->value()));
        break;
    case kTaskCrop:
        c.txtCropTop->setText(QStringLiteral("0"));
        c.txtCropLeft->setText(QStringLiteral("0"));
        c.txtCropRight->setText(w);
        c.txtCropBot->setText(h);
        c.frameCropFixed->setVisible(o.Crop.SelectMode != 0);
        c.frameCropMouse->setVisible(o.Crop.SelectMode == 0);
        c.cmbCrop->setCurrentIndex(o.Crop.Shape == 1 ? 1 : 0);
        c.FrameBackColor->setVisible(o.Crop.SelectMode != 0 && o.Crop.Shape == 1);
        subSetSwatchColour(c.picCropBackColor, o.Rotate.FillColor);
        break;
    case kTaskWatermark: {
        c.picLocation->setVisible(o.Watermark.MergeStyle == 0);
        c.lblWatermarkTransparency->setText(num(c.sldWatermarkTransparency->value()));
        c.picTransparentOptions->setVisible(o.Watermark.Transparent != 0);
        const bool usable = fncFileExists(o.Watermark.ImageFile) && !fncIsPipeOrDevice(o.Watermark.ImageFile);
        const QString shownFile = c.picWatermarkImage->property("Tag").toString();
        if (usable && shownFile.isEmpty())
            subShowWatermarkImage(o.Watermark.ImageFile);
        else if (!usable && !shownFile.isEmpty())
            subShowWatermarkImage(QString()); // a picture gone since must not look usable
        // Preview always answers: with the picture missing it says so.
        markAtEnd = true;
        break;
    }
    case kTaskText: {
        c.cmdTextBackground->setVisible(o.Text.Transparent == 0);
        ComboFilter->setCurrentIndex(std::clamp<int>(o.Text.Filter, 0, ComboFilter->count() - 1));
        c.OptTextOrientation[o.Text.Orientation ? 1 : 0]->setChecked(true);
        c.OptTextAlignment[std::min<size_t>(o.Text.Alignment, 2)]->setChecked(true);
        c.txtTextAngle->setText(num(o.Text.Angle));
        c.vsbTextAngle->setValue(o.Text.Angle);
        const bool fixed = cboPosition->currentIndex() != 9;
        c.picTextOrientation->setVisible(fixed);
        c.picTextAlignment->setVisible(fixed && o.Text.Orientation == 0);
        c.picTextOrientationCustom->setVisible(!fixed);
        c.picLocation->setVisible(!fixed);
        markAtEnd = !c.txtDraw->text().isEmpty() || bOptionsChanged;
        break;
    }
    case kTaskNegative:
        break;
    case kTaskCanvas:
        c.FrameBackColor->show();
        break;
    case kTaskFrame: {
        const int style = o.Frame.Style ? 1 : 0;
        const int art = std::clamp<int>(o.Frame.FrameImage, 0, 7);
        c.OptFrameImage[size_t(art)]->setChecked(true);
        SelectedArtIndex = qint16(art);
        c.txtFrameSize->setText(num(o.Frame.Size));
        c.vsFrameSize->setValue(o.Frame.Size);
        c.chkFrameImageResizeCanvas->setChecked(o.Frame.ResizeCanvas != 0);
        c.picFrameColor->setVisible(style == 1);
        c.FrameBackColor->setVisible(style == 1);
        c.picFrameImage->setVisible(style == 0);
        break;
    }
    case kTaskMask:
        c.lblMask->setText(num(c.sldMask->value()));
        SelectedArtIndex = qint16(std::clamp<int>(o.Mask.MaskImage, 0, 7));
        break;
    case kTaskShadow:
        SelectedArtIndex = qint16(std::clamp<int>(o.Shadow.ShadowImage, 0, 7) + 8);
        break;
    case kTaskRedEye:
        subEnableTaskButtons(false);
        markAtEnd = false;
        break;
    default:
        markAtEnd = false;
        break;
    }
    if (markAtEnd)
        bOptionsChanged = true;
    else if (editState.task.code == kTaskNone || editState.task.code == kTaskRedEye)
        bOptionsChanged = false;
}

void EditSession::subStoreTaskOptions()
{
    TaskPanelControls& c = *tp;
    TaskOptionsType& o = SettingsRecord.TaskOptions;
    switch (editState.task.code) {
    case kTaskFlip:
        o.Flip.Direction = c.optFlip[0]->isChecked() ? 0 : 1;
        break;
    case kTaskRotate:
        o.Rotate.Degrees = fncPanelShort(c.txtDegrees->text());
        o.Rotate.Resample = bit(c.chkRotateResample->isChecked());
        o.Rotate.FillColor = fncSwatchColour(c.picCropBackColor);
        break;
    case kTaskResize:
        o.Resize.ScalePercent = fncPanelShort(c.txtScale->text());
        o.Resize.Mode = c.optResize[0]->isChecked() ? 0 : 1;
        o.Resize.KeepRatio = bit(c.chkResizeRatio->isChecked());
        o.Resize.Resample = bit(c.chkResizeResample->isChecked());
        break;
    case kTaskBlur:
        o.Blur.Amount = qint16(c.sldBlur->value());
        break;
    case kTaskSharpen:
        o.Sharpen.Amount = quint8(c.sldSharpen->value());
        break;
    case kTaskContrast:
        o.Contrast.Amount = qint16(c.sldContrast->value());
        o.Contrast.Channel = {bit(c.chkConRed->isChecked()), bit(c.chkConGreen->isChecked()),
                              bit(c.chkConBlue->isChecked())};
        break;
    case kTaskBrightness:
        o.Brightness.Amount = qint16(c.sldBrightness->value());
        o.Brightness.Channel = {bit(c.chkBrRed->isChecked()), bit(c.chkBrGreen->isChecked()),
                                bit(c.chkBrBlue->isChecked())};
        break;
    case kTaskCrop:
        o.Crop.SelectMode = c.optCropSelect[0]->isChecked() ? 0 : 1;
        o.Crop.Shape = quint8(std::max(0, c.cmbCrop->currentIndex()));
        break;
    case kTaskWatermark:
        o.Watermark.MergeStyle = qint16(cboMergeStyle->currentIndex());
        o.Watermark.Transparency = qint16(c.sldWatermarkTransparency->value());
        o.Watermark.Transparent = bit(c.chkWatermarkTransparent->isChecked());
        o.Watermark.TransparentColor = fncSwatchColour(c.picWatermarkTransparentColor);
        o.Watermark.ImageFile = c.picWatermarkImage->property("Tag").toString();
        break;
    case kTaskText: {
        o.Text.Bold = bit(c.chkTextBold->isChecked());
        o.Text.Text = c.txtDraw->text();
        o.Text.Transparent = bit(c.chkTransparent->isChecked());
        o.Text.BackColor = fncSwatchColour(c.cmdTextBackground);
        o.Text.FontFamily = qint16(std::max(0, ComboFontFamily->currentIndex()));
        o.Text.FontSize = fncPanelShort(comboFontSize->currentText());
        o.Text.Position = qint16(std::max(0, cboPosition->currentIndex()));
        o.Text.Orientation = c.OptTextOrientation[0]->isChecked() ? 0 : 1;
        o.Text.TextColor = fncSwatchColour(c.cmdTextColor);
        o.Text.Filter = qint16(std::max(0, ComboFilter->currentIndex()));
        const int a = fncCheckedIndex(c.OptTextAlignment.data(), 3);
        if (a >= 0)
            o.Text.Alignment = quint8(a);
        o.Text.Angle = qint16(c.vsbTextAngle->value());
        break;
    }
    case kTaskCanvas:
        for (size_t i = 0; i < 4; ++i)
            o.Canvas.Margin[i] = fncPanelShort(c.txtCanvasCustom[i]->text());
        o.Canvas.FillColor = fncSwatchColour(c.picCropBackColor);
        break;
    case kTaskFrame:
        o.Frame.FrameImage = SelectedArtIndex;
        o.Frame.FillColor = fncSwatchColour(c.picCropBackColor);
        o.Frame.Size = fncPanelShort(c.txtFrameSize->text());
        o.Frame.ResizeCanvas = bit(c.chkFrameImageResizeCanvas->isChecked());
        o.Frame.Style = c.OptFrameStyle[0]->isChecked() ? 0 : 1;
        break;
    case kTaskMask:
        o.Mask.MaskImage = SelectedArtIndex;
        o.Mask.Transparent = bit(c.chkMaskTransparent->isChecked());
        o.Mask.Amount = qint16(c.sldMask->value());
        break;
    case kTaskShadow:
        o.Shadow.ShadowImage = qint16(SelectedArtIndex - 8);
        break;
    default:
        break;
    }
}

TaskPanelPlace EditSession::fncPanelPlace() const
{
    TaskPanelPlace place;
    place.fitted = ibMain->AutoZoom();
    const bool scaled =
        ibMain->AutoZoom() && (ibMain->ShownWidth() != ibMain->PixelWidth() || ibMain->ShownHeight() != ibMain->PixelHeight());
    if (scaled) {
        // The drag on the fitted view, and the view it was made on, for the processor to replay.
        place.cropCorners = {RegionStartX, RegionStartY, RegionEndX, RegionEndY};
        place.cropView = QSize(ibMain->Width(), ibMain->Height());
    } else {
        const QRect r = selection->ordered();
        place.cropCorners = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    }
    place.watermarkFile = WatermarkImagePath;
    if (editState.task.code == kTaskWatermark) {
        place.location = QPoint(MergeLocationX, MergeLocationY);
        if (cboMergeStyle->currentIndex() == 0 && ibMain->AutoZoom() && ibMain->ShownWidth() != ibMain->PixelWidth() &&
            ibMain->ShownHeight() != ibMain->PixelHeight())
            place.location = QPoint(fncViewToImageX(MergeLocationX), fncViewToImageY(MergeLocationY));
    } else if (editState.task.code == kTaskText) {
        place.location = QPoint(fncViewToImageX(TextClickX), fncViewToImageY(TextClickY));
    }
    place.textAlignment = ibMain->DrawTextAlignment();
    return place;
}

void EditSession::cmdApply_Click()
{
    // A load that failed in edit mode leaves no picture to work on.
    if (!bOptionsChanged || !tp || !ibMain->ImageLoaded() || ImageSnapshot[0].isNull())
        return;
    TaskPanelControls& c = *tp;
    const CurrentTaskRecord before = editState.task;
    // Confirm appends after the last row: the preview is of the working image, whatever a row click shows.
    if (!bNothingPreviewed || bStageShown)
        ibMain->ImageFromVariant(kVariantFormat, ImageSnapshot[0]);
    bStageShown = false;
    auto& p = editState.task.p;
    QString failure;
    bool merge = true;
    try {
        const int code = editState.task.code;
        if (code == kTaskWatermark)
            WatermarkImagePath = SettingsRecord.TaskOptions.Watermark.ImageFile;
        if (code != kTaskNone && code != kTaskNegative && code != kTaskRedEye)
            p = fncReadTaskRecord(c, code, fncPanelPlace()).p;
        switch (code) {
        case kTaskResize:
            if (c.optResize[0]->isChecked()) {
                ibMain->ResizeTo(fncTaskInteger(p[1]), fncTaskInteger(p[2]));
            } else {
                bool ok = false;
                const float percent = p[1].trimmed().toFloat(&ok);
                if (!ok)
                    RAISE_ERROR(kErrTypeMismatch, QStringLiteral("Type mismatch"));
                ibMain->ScaleByPercent(percent);
            }
            merge = false;
            break;
        case kTaskCrop:
            if (!c.optCropSelect[1]->isChecked()) {
                ibMain->ClearSelection();
                subClearSelection();
                MouseMode = 0;
                if (p[1] == p[3] || p[2] == p[4])
                    RAISE_ERROR(kErrInvalidCall, QStringLiteral("Draw the crop region on the preview first."));
            }
            break;
        case kTaskWatermark:
            bPickLocation = false;
            // Without its picture the task fails its preview, so Confirm stores no row.
            if (WatermarkImagePath.isEmpty())
                failure = QStringLiteral("Please select an image/logo for watermarking the image.");
            else if (fncIsPipeOrDevice(WatermarkImagePath))
                failure = fncPipeOrDeviceText(WatermarkImagePath) + kCrLf +
                          QStringLiteral("Please select an image/logo from disk.");
            else if (!fncFileExists(WatermarkImagePath))
                failure = QStringLiteral("The last watermark image/logo file has either moved, renamed or deleted.") +
                          kCrLf + QStringLiteral("Please select an image/logo from disk.");
            merge = merge && failure.isEmpty();
            break;
        case kTaskRedEye:
            ibMain->setSelectionActive(true);
            ibMain->RemoveRedEyeInSelection();
            ibMain->ClearSelection();
            ibMain->setSelectionActive(false);
            merge = false;
            break;
        case kTaskNone:
            merge = false;
            break;
        default:
            break;
        }
        // The task's pixels as the processor makes them from the same record.
        if (merge && editState.task.code >= kTaskFlip && editState.task.code <= kTaskShadow) {
            TaskFailure f;
            if (!fncApplyTasks({editState.task.record()}, ibMain, 0, &f))
                failure = f.description;
        }
    } catch (const RuntimeError& e) {
        failure = QString::fromUtf8(e.what());
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!failure.isEmpty()) {
        // The working image and the task stay as they were.
        ibMain->ImageFromVariant(kVariantFormat, ImageSnapshot[0]);
        editState.task = before;
        bNothingPreviewed = true;
        subResize();
        MsgBox(QStringLiteral("The task could not be previewed:") + kCrLf + failure, vbInformation, QString(), window_);
        return;
    }
    cmdReset->setEnabled(true);
    c.cmdApply->setEnabled(false);
    subResize();
    bNothingPreviewed = false;
    bOptionsChanged = false;
    bPreviewUnconfirmed = true;
}

void EditSession::cmdOK_Click()
{
    if (editState.task.code == kTaskNone) {
        Q_EMIT finishRequested();
        return;
    }
    if (!ibMain->ImageLoaded() || ImageSnapshot[0].isNull())
        return;
    if (editState.task.code != kTaskRedEye && taskList->size() >= kMaxTaskRows) {
        MsgBox(fncTaskListFullText() + kCrLf + QStringLiteral("Save the list and start a new one."), vbInformation,
               QString(), window_);
        return;
    }
    // A stored row always carries the panel's values.
    if (bNothingPreviewed && editState.task.code >= kTaskFlip && editState.task.code <= kTaskShadow)
        bOptionsChanged = true;
    if (bOptionsChanged) {
        cmdApply_Click();
        if (bNothingPreviewed && editState.task.code != kTaskRedEye)
            return; // the preview failed and said why
    }
    bPreviewUnconfirmed = false;
    if (editState.task.code != kTaskRedEye) {
        taskList->append(editState.task.record());
        subStoreTaskOptions();
    }
    editState.task.code = kTaskNone;
    eb_ItemClick(kSpecialGroup, QStringLiteral("Nothing"));
    tp->cmdOK->setText(QStringLiteral("Finish"));
    tp->cmdOK->setEnabled(true);
    ImageSnapshot[0] = ibMain->ImageToVariant(kVariantFormat);
    subResize();
}

void EditSession::cmdReset_Click()
{
    cmdReset->repaint();
    subResetPreview(false);
}

void EditSession::subResetPreview(bool bKeepOptions)
{
    if (bNothingPreviewed && !bStageShown)
        return;
    if (!ImageSnapshot[0].isNull())
        ibMain->ImageFromVariant(kVariantFormat, ImageSnapshot[0]);
    bStageShown = false;
    if (!bKeepOptions && tp)
        subLoadTaskOptions();
    subResize();
}

void EditSession::cmdOriginalImage_Click()
{
    cmdOriginalImage->repaint();
    if (lvEdit->topLevelItemCount() == 0)
        return;
    if (MsgBox(QStringLiteral("Resetting to original image will erase all editing functions from the batch list!") +
                   kCrLf + QStringLiteral(" Do you want to continue?"),
               vbYesNo | vbInformation, QString(), window_) != vbYes)
        return;
    cmdEditBar_Click(0);
    subLoadTaskOptions();
}

void EditSession::cmdEditBar_Click(int index)
{
    auto retakeWorking = [this] {
        subResize();
        ImageSnapshot[0] = ibMain->ImageToVariant(kVariantFormat);
    };
    // Re-applies the list to the loaded image; a failed run keeps the image it had.
    auto reapply = [this, retakeWorking] {
        const ImageData keep = ibMain->ImageToVariant(kVariantFormat);
        ibMain->ImageFromVariant(kVariantFormat, ImageSnapshot[1]);
        // In edit mode this is the working image, which has every row.
        if (!subProcessPages(*taskList, ibMain, editState.mode == 1 ? 0 : taskStopRow())) {
            ibMain->ImageFromVariant(kVariantFormat, keep);
            subResize();
            return;
        }
        bStageShown = false;
        retakeWorking();
    };
    const bool image = ibMain->ImageLoaded() && !ImageSnapshot[1].isNull();
    switch (index) {
    case 0:
        if (lvEdit->topLevelItemCount() == 0)
            return;
        taskList->clear();
        if (image) {
            ibMain->ImageFromVariant(kVariantFormat, ImageSnapshot[1]);
            ImageSnapshot[0] = ImageSnapshot[1];
            bStageShown = false;
            subResize();
            bPreviewUnconfirmed = false;
        }
        break;
    case 1: {
        const QString chosen =
            fncOpenFileName({QStringLiteral("Open task basket"), QStringLiteral("Task basket file (*.tbf)|*.tbf"), 5});
        if (chosen.isEmpty())
            return;
        if (!fncOpenTaskBasket(chosen, *taskList, false)) {
            MsgBox(QStringLiteral("Error opening task basket!") + kCrLf +
                       QStringLiteral("Please select a valid task basket file."),
                   vbInformation, QString(), window_);
            return;
        }
        if (image)
            reapply();
        break;
    }
    case 2: {
        if (lvEdit->topLevelItemCount() == 0)
            return;
        QString path =
            fncSaveFileName({QStringLiteral("Save task basket"), QStringLiteral("Task basket file (*.tbf)|*.tbf"), 5});
        if (path.isEmpty())
            return;
        if (!fncSaveTaskBasket(path, *taskList))
            MsgBox(QStringLiteral("Error saving task basket!") + kCrLf + QStringLiteral("Please try again!"),
                   vbInformation, QString(), window_);
        break;
    }
    case 3: {
        if (lvEdit->topLevelItemCount() == 0)
            return;
        QTreeWidget* list = editState.mode == 1 ? lvEditPreview : lvEdit;
        QTreeWidgetItem* selected = list->currentItem();
        if (!selected || !selected->isSelected())
            return;
        const int i = list->indexOfTopLevelItem(selected);
        if (i < 0)
            return;
        taskList->removeAt(i);
        if (image)
            reapply();
        break;
    }
    default:
        break;
    }
}

void EditSession::lvEditTask_ItemClick(QTreeWidget* list)
{
    if (list->topLevelItemCount() == 0 || ImageSnapshot[1].isNull() || !ibMain->ImageLoaded())
        return;
    const ImageData keep = ibMain->ImageToVariant(kVariantFormat);
    ibMain->ImageFromVariant(kVariantFormat, ImageSnapshot[1]);
    if (!subProcessPages(*taskList, ibMain, taskStopRow()))
        ibMain->ImageFromVariant(kVariantFormat, keep);
    else
        bStageShown = true;
    subResize();
    if (list == lvEditPreview)
        bOptionsChanged = true;
}

void EditSession::cmdSelectMerge_Click()
{
    const QString filter =
        QStringLiteral("All Image Files|*.bmp;*.jpg;*.jpeg;*.pcx;*.png;*.gif;*.wbm;*.wbmp;*.psd;*.tif;*.tiff") +
        QStringLiteral("|Bitmap Files (*.bmp)|*.bmp|JPEG Files (*.jpg, *.jpeg)|*.jpg;*.jpeg") +
        QStringLiteral("|PCX Files (*.pcx)|*.pcx|PNG Files (*.png)|*.png") +
        QStringLiteral("|GIF Files (*.gif)|*.gif") +
        QStringLiteral("|Wireless Bitmap Files (*.wbm, *.wbmp)|*.wbm;*.wbmp") +
        QStringLiteral("|Adobe Photoshop Files (*.psd)|*.psd") +
        QStringLiteral("|TIFF Files (*.tif, *.tiff)|*.tif;*.tiff");
    const QString chosen = fncOpenFileName({QStringLiteral("Load Image for Merging"), filter, 5});
    if (fncIsPipeOrDevice(chosen)) {
        MsgBox(fncPipeOrDeviceText(chosen) + kCrLf + QStringLiteral("Please select an image/logo from disk."),
               vbInformation, QString(), window_);
        return;
    }
    if (!chosen.isEmpty()) {
        WatermarkImagePath = chosen;
        SettingsRecord.TaskOptions.Watermark.ImageFile = chosen;
    }
    subShowWatermarkImage(WatermarkImagePath);
}

void EditSession::subShowWatermarkImage(const QString& path)
{
    TaskPanelControls& c = *tp;
    WatermarkImagePath = path;
    long w = 0, h = 0;
    QImage picture;
    // Reading a pipe or a device would never end.
    if (!path.isEmpty() && !fncIsPipeOrDevice(path))
        picture = LoadPic(path, 2, c.picWatermarkImageContainer->width(), c.picWatermarkImageContainer->height(),
                          0xFFFFFF, w, h);
    c.picWatermarkImage->setPixmap(QPixmap::fromImage(picture));
    c.picWatermarkImage->resize(picture.isNull() ? QSize(0, 0) : picture.size());
    c.picWatermarkImage->setProperty("Tag", path);
    c.lblWatermarkResolution->setText(num(w) + QStringLiteral(" x ") + num(h));
    subCenterPicture(c.picWatermarkImageContainer, c.picWatermarkImage);
    bOptionsChanged = true;
    subEnableTaskButtons(true);
}

qint16 EditSession::SelectionState() const { return selection ? selection->state() : qint16(0); }

int EditSession::fncViewToImageX(int x) const
{
    const int shown = ibMain->ShownWidth();
    return shown > 0 ? int(std::nearbyint(double(ibMain->PixelWidth()) / shown * x)) : x;
}

int EditSession::fncViewToImageY(int y) const
{
    const int shown = ibMain->ShownHeight();
    return shown > 0 ? int(std::nearbyint(double(ibMain->PixelHeight()) / shown * y)) : y;
}

void EditSession::subWireMouseToggles()
{
    // Toggled, not clicked: releasing a toggle in code runs its handler as a click would.
    connect(tp->chkCropMouse, &QPushButton::toggled, this, [this] { chkCropMouse_Click(); });
    connect(tp->chkCropBackColor, &QPushButton::toggled, this, [this] { chkCropBackColor_Click(); });
    connect(tp->chkRedEye, &QPushButton::toggled, this, [this] { chkRedEye_Click(); });
    connect(tp->chkSelectLocation, &QPushButton::toggled, this, [this] { chkSelectLocation_Click(); });
}

void EditSession::subClearSelection()
{
    if (selection)
        selection->clear();
}

void EditSession::subClearMouseReadouts()
{
    if (!tp)
        return;
    tp->lblSelectRegionStart->setText(QStringLiteral("Starting:"));
    tp->lblSelectRegionEnd->setText(QStringLiteral("Ending:"));
    tp->lblSelectLocation->clear();
}

void EditSession::chkCropMouse_Click()
{
    if (!tp->chkCropMouse->isChecked()) {
        bCropByMouse = false;
        bOptionsChanged = false;
        return;
    }
    subResetPreview(false);
    {
        // Reloading the panel released the toggle; it stays down while armed.
        const QSignalBlocker keep(tp->chkCropMouse);
        tp->chkCropMouse->setChecked(true);
    }
    bCropByMouse = true;
    ibMain->ClearSelection();
    subClearSelection();
    const bool ownSize = ibMain->ShownWidth() == ibMain->PixelWidth() && ibMain->ShownHeight() == ibMain->PixelHeight();
    if (!ibMain->AutoZoom() || ownSize) {
        // Corners may sit on the far edges: right and bottom are exclusive.
        selection->setBounds(QRect(0, 0, ibMain->ShownWidth() + 1, ibMain->ShownHeight() + 1));
        selection->arm();
        MouseMode = 2;
    } else {
        MouseMode = 0;
        ibMain->BeginMouseRectSelection();
    }
    bOptionsChanged = true;
}

void EditSession::chkCropBackColor_Click()
{
    if (tp->chkCropBackColor->isChecked()) {
        // A rectangle on screen goes first, or it would stay drawn with nothing behind it.
        subClearSelection();
        MouseMode = 4;
    } else {
        MouseMode = 0;
    }
}

void EditSession::chkRedEye_Click()
{
    subClearSelection();
    MouseMode = 0;
    if (!tp->chkRedEye->isChecked())
        return;
    subResetPreview(false);
    {
        const QSignalBlocker keep(tp->chkRedEye);
        tp->chkRedEye->setChecked(true);
    }
    ibMain->ClearSelection();
    subClearSelection();
    ibMain->BeginMouseRedEyeSelection();
    subEnableTaskButtons(true);
}

void EditSession::chkSelectLocation_Click() { bPickLocation = tp->chkSelectLocation->isChecked(); }

// The colour under the mouse, from the image pixel it covers (never outside the image).
void EditSession::subPickColour(int x, int y)
{
    if (!ibMain->ImageLoaded() || !tp)
        return;
    PickX = std::clamp(fncViewToImageX(x), 0, ibMain->PixelWidth() - 1);
    PickY = std::clamp(fncViewToImageY(y), 0, ibMain->PixelHeight() - 1);
    const qint32 colour = ibMain->PixelColourAt(PickX, PickY);
    subSetSwatchColour(tp->picCropBackColor, colour);
    ibMain->setBackgroundColour(colour);
    bOptionsChanged = true;
    subEnableTaskButtons(true);
}

// The watermark or text location under the mouse, on the shown image.
void EditSession::subPickLocation(int x, int y)
{
    x = std::clamp(x, 0, std::max(0, ibMain->ShownWidth() - 1));
    y = std::clamp(y, 0, std::max(0, ibMain->ShownHeight() - 1));
    if (editState.task.code == kTaskWatermark) {
        MergeLocationX = x;
        MergeLocationY = y;
    } else if (editState.task.code == kTaskText) {
        TextClickX = x;
        TextClickY = y;
    } else {
        return;
    }
    tp->lblSelectLocation->setText(QStringLiteral("X-") + QString::number(x) + QStringLiteral("; Y-") +
                                   QString::number(y));
    ibMain->setCursor(Qt::IBeamCursor);
}

void EditSession::subShowRegionReadouts()
{
    // A rectangle on the unscaled view is the region, however it was last changed
    // (drawn, resized by a grip, moved); on a fitted view the drag's points are.
    if (MouseMode == 2 && selection->state() >= RectSelection::kDrawing) {
        RegionStartX = selection->x1();
        RegionStartY = selection->y1();
        RegionEndX = selection->x2();
        RegionEndY = selection->y2();
    }
    tp->lblSelectRegionStart->setText(regionText(RegionStartX, RegionStartY));
    tp->lblSelectRegionEnd->setText(regionText(RegionEndX, RegionEndY));
}

// Without the pane no tool is on: the moves are the window's (drag to scroll).
void EditSession::ImageMouseDown(int x, int y)
{
    if (!selection)
        return;
    if (bCropByMouse) {
        RegionStartX = RegionEndX = std::clamp(x, 0, ibMain->ShownWidth());
        RegionStartY = RegionEndY = std::clamp(y, 0, ibMain->ShownHeight());
    }
    if (SelectionState() == RectSelection::kIdle) {
        if (bCropByMouse)
            subShowRegionReadouts();
        if (MouseMode == 4)
            subPickColour(x, y);
        return;
    }
    if (const auto shape = selection->mouseDown(x, y))
        ibMain->setCursor(*shape);
    if (bCropByMouse || MouseMode == 2)
        subShowRegionReadouts();
}

bool EditSession::ImageMouseMove(int x, int y)
{
    if (!selection)
        return false;
    if (bCropByMouse) {
        RegionEndX = std::clamp(x, 0, ibMain->ShownWidth());
        RegionEndY = std::clamp(y, 0, ibMain->ShownHeight());
    }
    if (bPickLocation)
        subPickLocation(x, y);
    if (SelectionState() == RectSelection::kIdle) {
        if (bCropByMouse)
            subShowRegionReadouts();
        if (MouseMode == 4)
            subPickColour(x, y);
        else if (MouseMode == 0 && !bCropByMouse && !bPickLocation && ibMain->mouseTool() == 0)
            return true;
        return false;
    }
    if (const auto shape = selection->mouseMove(x, y)) {
        if (*shape == Qt::ArrowCursor)
            ibMain->unsetCursor();
        else
            ibMain->setCursor(*shape);
    }
    if (bCropByMouse || MouseMode == 2)
        subShowRegionReadouts();
    return false;
}

bool EditSession::ImageMouseUp(int x, int y)
{
    if (!selection)
        return false;
    if (bCropByMouse) {
        RegionEndX = std::clamp(x, 0, ibMain->ShownWidth());
        RegionEndY = std::clamp(y, 0, ibMain->ShownHeight());
    }
    selection->mouseUp();
    if (bCropByMouse || MouseMode == 2)
        subShowRegionReadouts();
    if (bCropByMouse) {
        bOptionsChanged = true;
        subEnableTaskButtons(true);
        bCropByMouse = false;
        tp->chkCropMouse->setChecked(false);
    }
    if (bPickLocation) {
        subPickLocation(x, y);
        bOptionsChanged = true;
        subEnableTaskButtons(true);
        bPickLocation = false;
        tp->chkSelectLocation->setChecked(false);
    }
    ibMain->unsetCursor();
    if (tp) {
        tp->chkCropBackColor->setChecked(false);
        tp->chkRedEye->setChecked(false);
    }
    bOptionsChanged = true;
    return true;
}
