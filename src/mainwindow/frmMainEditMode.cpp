// Edit mode of the main window: the task pane, the switch between the
// explorer view and the preview with the task pane, the option panels'
// behaviour, Preview, Confirm, Reset and the task list commands.
#include "controls/Splitter.h"
#include "controls/isExplorerBar.h"
#include "editing/Artwork.h"
#include "editing/RectSelection.h"
#include "editing/TaskBasketFile.h"
#include "editing/TaskList.h"
#include "editing/TaskPanels.h"
#include "editing/TaskProcessor.h"
#include "foundation/CommonDialogs.h"
#include "foundation/ErrorHandling.h"
#include "foundation/FileSystem.h"
#include "foundation/GenericFunctions.h"
#include "foundation/PictureLoaders.h"
#include "foundation/SettingsRecord.h"
#include "mainwindow/frmMain.h"
#include "engine/FileKinds.h"
#include "platform/ImageBox.h"
#include "engine/RuntimeError.h"
#include "platform/UiService.h"

#include <QAction>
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
#include <QSlider>
#include <QTreeWidget>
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

qint16 shortOf(const QString& text)
{
    qint16 v = 0;
    skipping([&] { v = fncTaskShort(text); });
    return v;
}
quint8 bit(bool on) { return on ? 1 : 0; }
QString num(long v) { return QString::number(v); }

} // namespace

void frmMain::subBuildTaskBar()
{
    eb->DisableUpdates(true);
    eb->ClearStructure();
    auto icons = std::make_shared<ExplorerImageList>();
    for (const TaskItem& t : kTaskItems)
        icons->add(QLatin1String(t.icon), fncTaskIcon(QString::fromLatin1(t.icon).toLower()).pixmap(16, 16).toImage());
    eb->SetImageList(std::shared_ptr<const ExplorerImageList>(icons));
    eb->AddSpecialGroup(QStringLiteral("Tasks Chart"), QImage(QStringLiteral(":/controls/icons/picSaveMultiPage.png")));
    for (const TaskItem& t : kTaskItems)
        eb->AddItem(kSpecialGroup, QLatin1String(t.key), QLatin1String(t.caption), QVariant(QLatin1String(t.icon)));
    eb->AddGroup(QStringLiteral("Dialog"), QStringLiteral(" Task Options"), 1);
    eb->SetGroupChild(QStringLiteral("Dialog"), picDialog);
    eb->AddGroup(QStringLiteral("Editing"), QStringLiteral("Task Basket"), 1);
    eb->SetGroupChild(QStringLiteral("Editing"), picEditPreview);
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

    auto changed = [this] {
        bOptionsChanged = true;
        subEnableTaskButtons(true);
    };
    // Number boxes: default when emptied, digits (and "-" where allowed), clamp and spin on leaving.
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
                auto* k = static_cast<QKeyEvent*>(ev);
                const QString t = k->text();
                if (t.isEmpty() || k->key() == Qt::Key_Backspace || k->key() == Qt::Key_Delete ||
                    k->modifiers() & Qt::ControlModifier)
                    return false;
                if (minus && t == QStringLiteral("-"))
                    return false;
                qint16 code = qint16(t.at(0).unicode());
                subDigitsOnly(code, -1);
                return code == 0;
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

    // Keep-ratio: each box updates the other under its own guard.
    auto ratioBox = [this, changed](QLineEdit* self, QLineEdit* other, bool isWidth) {
        new EventHook(self, [self](QEvent* ev) {
            if (ev->type() == QEvent::KeyPress) {
                auto* k = static_cast<QKeyEvent*>(ev);
                if (k->text().isEmpty() || k->key() == Qt::Key_Backspace)
                    return false;
                qint16 code = qint16(k->text().at(0).unicode());
                subDigitsOnly(code, -1);
                return code == 0;
            }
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
                        RAISE_ERROR(11, QStringLiteral("Division by zero"));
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

    // Spins carry their value into their boxes.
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

    // Sliders with their value labels.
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

    // Check boxes.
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

    // Option buttons and combos.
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

    // Colour swatches open the colour dialog centred on the window.
    for (QPushButton* s : {c.picCropBackColor, c.cmdTextColor, c.cmdTextBackground, c.picWatermarkTransparentColor})
        connect(s, &QPushButton::clicked, this, [this, s, changed] {
            const ColorDialogResult r = fncShowColorDialog(this, true);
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

    subWireMouseToggles();

    // The shared buttons and the task lists.
    connect(c.cmdApply, &QPushButton::clicked, this, [this] { cmdApply_Click(); });
    connect(c.cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdReset, &QPushButton::clicked, this, [this] { cmdReset_Click(); });
    connect(cmdOriginalImage, &QPushButton::clicked, this, [this] { cmdOriginalImage_Click(); });
    for (int i = 0; i < 4; ++i) {
        connect(cmdEditBar[size_t(i)], &QPushButton::clicked, this, [this, i] { cmdEditBar_Click(i); });
        connect(cmdEditPreview[size_t(i)], &QPushButton::clicked, this, [this, i] { cmdEditBar_Click(i); });
    }
    connect(lvEdit, &QTreeWidget::itemClicked, this, [this] { lvEditTask_ItemClick(lvEdit); });
    connect(lvEditPreview, &QTreeWidget::itemClicked, this, [this] { lvEditTask_ItemClick(lvEditPreview); });
    connect(eb, &isExplorerBar::ItemClick, this, [this](const QString& g, const QString& k) {
        trapErrors(QStringLiteral("FrmMain.eb_ItemClick"), [&] { eb_ItemClick(g, k); });
    });
}

void frmMain::subFitTaskPane()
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
    // One height for every task: the tallest panel with the buttons below it, so
    // the pane never has to re-lay itself out while a task is chosen.
    int tallest = 0;
    for (QWidget* p : taskPanels)
        tallest = std::max(tallest, p->height());
    picDialog->resize(width, tallest + 4 + picEditPanel->height());
    picEditPreview->resize(width, picEditPreview->height());
    lvEditPreview->resize(width, lvEditPreview->height());
    // Its one column spans the list, so the heading shows whole.
    lvEditPreview->header()->setStretchLastSection(true);
    eb->resize(pane, eb->height());
    eb->SetGroupChild(QStringLiteral("Dialog"), picDialog);
}

void frmMain::CmdPreviewEdit_Click()
{
    if (!ibMain->ImageLoaded())
        return;
    if (!inEditMode()) {
        splMain->setLeftOrTopControl(nullptr);
        splRight->setRightOrBottomControl(nullptr);
        splView->setLeftOrTopControl(nullptr);
        mnuPreview[0]->setText(QStringLiteral("Back to Explorer view"));
        editState.mode = 1;
        if (tp) {
            QSignalBlocker b1(tp->txtResizeWidth), b2(tp->txtResizeHeight);
            tp->txtResizeWidth->setText(num(ibMain->PixelWidth()));
            tp->txtResizeHeight->setText(num(ibMain->PixelHeight()));
        }
        RatioBaseWidth = ibMain->PixelWidth();
        RatioBaseHeight = ibMain->PixelHeight();
        cmdPreviewType->setEnabled(false);
        editState.task.code = kTaskNone;
        bPreviewUnconfirmed = false;
        eb_ItemClick(kSpecialGroup, QStringLiteral("Nothing"));
        if (!bPreviewOptimized) {
            subProcessPages(*taskList, ibMain, taskStopRow());
            subResize();
        }
        ImageSnapshot[0] = ibMain->ImageToVariant(kVariantFormat);
        CmdPreviewEdit->setText(QStringLiteral("     Finish"));
        subResize();
    } else {
        splMain->setLeftOrTopControl(splRight);
        splRight->setRightOrBottomControl(splView);
        if (splView->RightOrBottomControl())
            splView->setLeftOrTopControl(picView);
        mnuPreview[0]->setText(QStringLiteral("Edit/Enhance image"));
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
        CmdPreviewEdit->setText(QStringLiteral("     Edit"));
        cmdReset_Click();
        ImageSnapshot[0] = ImageData();
        cmdPreviewType->setEnabled(true);
        if (!bPreviewOptimized && !ImageSnapshot[1].isNull())
            ibMain->ImageFromVariant(kVariantFormat, ImageSnapshot[1]);
        subResize();
    }
}

void frmMain::eb_ItemClick(const QString& groupKey, const QString& itemKey)
{
    if (!tp)
        return;
    if (bPreviewUnconfirmed) {
        const int answer = MsgBox(QStringLiteral("The image has been modified!") + kCrLf +
                                      QStringLiteral("Do you want to confirm the changes made to the image?"),
                                  vbYesNoCancel | vbInformation, QString(), this);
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
        picEditPanel->move(0, p->height() + 4);
    }
    subLoadTaskOptions();
}

void frmMain::subEnableTaskButtons(bool flag)
{
    if (!tp)
        return;
    tp->cmdApply->setEnabled(flag);
    tp->cmdOK->setEnabled(flag);
}

void frmMain::cmdAngle_Click(int index)
{
    static const int angles[4] = {-15, 15, 45, -45};
    if (index >= 0 && index < 4)
        tp->sbDegrees->setValue(angles[index]);
}

void frmMain::subLoadTaskOptions()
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
    bool markAtEnd = true;
    switch (editState.task.code) {
    case kTaskNone:
        subEnableTaskButtons(false);
        c.cmdOK->setEnabled(true);
        markAtEnd = false;
        break;
    case kTaskFlip:
        c.optFlip[o.Flip.Direction ? 1 : 0]->setChecked(true);
        break;
    case kTaskRotate:
        c.FrameBackColor->show();
        c.txtDegrees->setText(num(o.Rotate.Degrees));
        c.sbDegrees->setValue(o.Rotate.Degrees);
        c.chkRotateResample->setChecked(o.Rotate.Resample != 0);
        subSetSwatchColour(c.picCropBackColor, o.Rotate.FillColor);
        markAtEnd = c.txtDegrees->text() != QStringLiteral("0");
        if (!markAtEnd)
            markAtEnd = bOptionsChanged;
        break;
    case kTaskResize:
        c.txtResizeWidth->setText(w);
        c.txtResizeHeight->setText(h);
        c.txtScale->setText(num(o.Resize.ScalePercent));
        c.optResize[o.Resize.Mode ? 1 : 0]->setChecked(true);
        c.chkResizeRatio->setChecked(o.Resize.KeepRatio != 0);
        c.chkResizeResample->setChecked(o.Resize.Resample != 0);
        markAtEnd = (o.Resize.Mode == 1 && c.txtScale->text() != QStringLiteral("100")) || bOptionsChanged;
        break;
    case kTaskBlur:
        c.sldBlur->setValue(o.Blur.Amount);
        c.lblBlur->setText(num(c.sldBlur->value()));
        break;
    case kTaskSharpen:
        c.sldSharpen->setValue(o.Sharpen.Amount);
        c.lblSharpen->setText(num(c.sldSharpen->value()));
        break;
    case kTaskContrast:
    case kTaskBrightness: {
        const bool con = editState.task.code == kTaskContrast;
        const ChannelTaskOptions& ch = con ? o.Contrast : o.Brightness;
        QSlider* s = con ? c.sldContrast : c.sldBrightness;
        s->setValue(ch.Amount);
        (con ? c.lblContrastValue : c.lblBrightessValue)->setText(num(s->value()));
        (con ? c.chkConRed : c.chkBrRed)->setChecked(ch.Channel[0] != 0);
        (con ? c.chkConGreen : c.chkBrGreen)->setChecked(ch.Channel[1] != 0);
        (con ? c.chkConBlue : c.chkBrBlue)->setChecked(ch.Channel[2] != 0);
        break;
    }
    case kTaskCrop:
        c.txtCropTop->setText(QStringLiteral("0"));
        c.txtCropLeft->setText(QStringLiteral("0"));
        c.txtCropRight->setText(w);
        c.txtCropBot->setText(h);
        c.optCropSelect[o.Crop.SelectMode ? 1 : 0]->setChecked(true);
        c.frameCropFixed->setVisible(o.Crop.SelectMode != 0);
        c.frameCropMouse->setVisible(o.Crop.SelectMode == 0);
        c.txtCropRight->setText(w);
        c.txtCropBot->setText(h);
        c.cmbCrop->setCurrentIndex(o.Crop.Shape == 1 ? 1 : 0);
        c.FrameBackColor->setVisible(o.Crop.SelectMode != 0 && o.Crop.Shape == 1);
        subSetSwatchColour(c.picCropBackColor, o.Rotate.FillColor);
        break;
    case kTaskWatermark: {
        cboMergeStyle->setCurrentIndex(std::clamp<int>(o.Watermark.MergeStyle, 0, 3));
        c.picLocation->setVisible(o.Watermark.MergeStyle == 0);
        c.sldWatermarkTransparency->setValue(o.Watermark.Transparency);
        c.lblWatermarkTransparency->setText(num(c.sldWatermarkTransparency->value()));
        c.chkWatermarkTransparent->setChecked(o.Watermark.Transparent != 0);
        c.picTransparentOptions->setVisible(o.Watermark.Transparent != 0);
        subSetSwatchColour(c.picWatermarkTransparentColor, o.Watermark.TransparentColor);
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
        c.chkTextBold->setChecked(o.Text.Bold != 0);
        c.txtDraw->setText(o.Text.Text);
        c.chkTransparent->setChecked(o.Text.Transparent != 0);
        c.cmdTextBackground->setVisible(o.Text.Transparent == 0);
        subSetSwatchColour(c.cmdTextBackground, o.Text.BackColor);
        // A stored index past the installed fonts is clamped.
        if (ComboFontFamily->count() > 0)
            ComboFontFamily->setCurrentIndex(std::clamp<int>(o.Text.FontFamily, 0, ComboFontFamily->count() - 1));
        comboFontSize->setEditText(num(o.Text.FontSize));
        cboPosition->setCurrentIndex(std::clamp<int>(o.Text.Position, 0, 9));
        c.OptTextOrientation[o.Text.Orientation ? 1 : 0]->setChecked(true);
        subSetSwatchColour(c.cmdTextColor, o.Text.TextColor);
        ComboFilter->setCurrentIndex(std::clamp<int>(o.Text.Filter, 0, ComboFilter->count() - 1));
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
        subSetSwatchColour(c.picCropBackColor, o.Canvas.FillColor);
        for (size_t i = 0; i < 4; ++i)
            c.txtCanvasCustom[i]->setText(num(o.Canvas.Margin[i]));
        break;
    case kTaskFrame: {
        const int style = o.Frame.Style ? 1 : 0;
        c.OptFrameStyle[size_t(style)]->setChecked(true);
        const int art = std::clamp<int>(o.Frame.FrameImage, 0, 7);
        c.OptFrameImage[size_t(art)]->setChecked(true);
        SelectedArtIndex = qint16(art);
        c.txtFrameSize->setText(num(o.Frame.Size));
        c.vsFrameSize->setValue(o.Frame.Size);
        c.chkFrameImageResizeCanvas->setChecked(o.Frame.ResizeCanvas != 0);
        subSetSwatchColour(c.picCropBackColor, o.Frame.FillColor);
        c.picFrameColor->setVisible(style == 1);
        c.FrameBackColor->setVisible(style == 1);
        c.picFrameImage->setVisible(style == 0);
        break;
    }
    case kTaskMask: {
        c.sldMask->setValue(o.Mask.Amount);
        c.lblMask->setText(num(c.sldMask->value()));
        c.chkMaskTransparent->setChecked(o.Mask.Transparent != 0);
        const int art = std::clamp<int>(o.Mask.MaskImage, 0, 7);
        c.OptMask[size_t(art)]->setChecked(true);
        SelectedArtIndex = qint16(art);
        break;
    }
    case kTaskShadow: {
        const int art = std::clamp<int>(o.Shadow.ShadowImage, 0, 7);
        c.OptShadow[size_t(art)]->setChecked(true);
        SelectedArtIndex = qint16(art + 8);
        break;
    }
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

void frmMain::subStoreTaskOptions()
{
    TaskPanelControls& c = *tp;
    TaskOptionsType& o = SettingsRecord.TaskOptions;
    switch (editState.task.code) {
    case kTaskFlip:
        o.Flip.Direction = c.optFlip[0]->isChecked() ? 0 : 1;
        break;
    case kTaskRotate:
        o.Rotate.Degrees = shortOf(c.txtDegrees->text());
        o.Rotate.Resample = bit(c.chkRotateResample->isChecked());
        o.Rotate.FillColor = fncSwatchColour(c.picCropBackColor);
        break;
    case kTaskResize:
        o.Resize.ScalePercent = shortOf(c.txtScale->text());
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
        o.Text.FontSize = shortOf(comboFontSize->currentText());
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
            o.Canvas.Margin[i] = shortOf(c.txtCanvasCustom[i]->text());
        o.Canvas.FillColor = fncSwatchColour(c.picCropBackColor);
        break;
    case kTaskFrame:
        o.Frame.FrameImage = SelectedArtIndex;
        o.Frame.FillColor = fncSwatchColour(c.picCropBackColor);
        o.Frame.Size = shortOf(c.txtFrameSize->text());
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

void frmMain::cmdApply_Click()
{
    if (!bOptionsChanged || !tp)
        return;
    TaskPanelControls& c = *tp;
    const CurrentTaskRecord before = editState.task;
    if (!bNothingPreviewed)
        ibMain->ImageFromVariant(kVariantFormat, ImageSnapshot[0]);
    auto& p = editState.task.p;
    auto colourText = [](QPushButton* s) { return num(fncSwatchColour(s)); };
    QString failure;
    bool merge = true;
    try {
        switch (editState.task.code) {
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
                ibMain->ResizeTo(fncTaskInteger(p[1]), fncTaskInteger(p[2]));
            } else {
                p[1] = c.txtScale->text();
                bool ok = false;
                const float percent = p[1].trimmed().toFloat(&ok);
                if (!ok)
                    RAISE_ERROR(kErrTypeMismatch, QStringLiteral("Type mismatch"));
                ibMain->ScaleByPercent(percent);
            }
            merge = false;
            break;
        case kTaskBlur:
            p[0] = num(c.sldBlur->value());
            break;
        case kTaskSharpen:
            p[0] = num(c.sldSharpen->value());
            break;
        case kTaskContrast:
        case kTaskBrightness: {
            const bool con = editState.task.code == kTaskContrast;
            p[0] = num((con ? c.sldContrast : c.sldBrightness)->value());
            p[1] = num(bit((con ? c.chkConRed : c.chkBrRed)->isChecked()));
            p[2] = num(bit((con ? c.chkConGreen : c.chkBrGreen)->isChecked()));
            p[3] = num(bit((con ? c.chkConBlue : c.chkBrBlue)->isChecked()));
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
                const bool scaled = ibMain->AutoZoom() && (ibMain->ShownWidth() != ibMain->PixelWidth() ||
                                                           ibMain->ShownHeight() != ibMain->PixelHeight());
                if (scaled) {
                    // The drag on the fitted view, and the view it was made on, for the processor to replay.
                    p[1] = num(RegionStartX);
                    p[2] = num(RegionStartY);
                    p[3] = num(RegionEndX);
                    p[4] = num(RegionEndY);
                    p[5] = num(ibMain->Width());
                    p[6] = num(ibMain->Height());
                } else {
                    const QRect r = selection->ordered();
                    p[1] = num(r.left());
                    p[2] = num(r.top());
                    p[3] = num(r.left() + r.width());
                    p[4] = num(r.top() + r.height());
                    p[5].clear();
                    p[6].clear();
                }
                ibMain->ClearSelection();
                subClearSelection();
                MouseMode = 0;
                if (p[1] == p[3] || p[2] == p[4])
                    RAISE_ERROR(5, QStringLiteral("Draw the crop region on the preview first."));
            }
            break;
        case kTaskWatermark: {
            WatermarkImagePath = SettingsRecord.TaskOptions.Watermark.ImageFile;
            const bool transparent = c.chkWatermarkTransparent->isChecked();
            const int styleIndex = cboMergeStyle->currentIndex();
            static const int styles[4] = {1, 0, 2, 3};
            p[0] = fncFlagText(transparent);
            p[1] = num(c.sldWatermarkTransparency->value());
            p[2] = num(styles[std::clamp(styleIndex, 0, 3)]);
            p[3] = WatermarkImagePath;
            p[4] = colourText(c.picWatermarkTransparentColor);
            int x = MergeLocationX, y = MergeLocationY;
            if (styleIndex == 0 && ibMain->AutoZoom() && ibMain->ShownWidth() != ibMain->PixelWidth() &&
                ibMain->ShownHeight() != ibMain->PixelHeight()) {
                x = fncViewToImageX(x);
                y = fncViewToImageY(y);
            }
            p[5] = num(y);
            p[6] = num(x);
            p[7] = fncFlagText(ibMain->AutoZoom());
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
        }
        case kTaskText: {
            const int position = cboPosition->currentIndex();
            const bool vertical = !c.OptTextOrientation[0]->isChecked();
            int alignment = fncCheckedIndex(c.OptTextAlignment.data(), 3);
            p[0] = fncFlagText(c.chkAntiAlias->isChecked());
            p[1] = fncFlagText(ibMain->AutoZoom());
            p[2] = fncFlagText(c.chkTransparent->isChecked());
            p[5] = ComboFontFamily->currentText();
            p[6] = num(shortOf(comboFontSize->currentText()));
            p[7] = fncFlagText(c.chkTextBold->isChecked());
            p[8] = fncFlagText(c.chkTextItalic->isChecked());
            p[9] = fncFlagText(c.chkTextUnderline->isChecked());
            p[10] = colourText(c.cmdTextColor);
            p[11] = colourText(c.cmdTextBackground);
            p[13] = num(position);
            p[14] = c.txtDraw->text();
            if (position == 9) {
                p[3] = num(shortOf(c.txtTextAngle->text()));
                p[4] = QStringLiteral("0");
                p[12] = QStringLiteral("0");
                p[15] = num(fncViewToImageX(TextClickX));
                p[16] = num(fncViewToImageY(TextClickY) - std::lround(std::nearbyint(shortOf(p[6]) / 2.0)));
            } else if (vertical) {
                p[12] = QStringLiteral("1");
                p[3] = QStringLiteral("-90");
                p[4] = QStringLiteral("0");
            } else {
                p[12] = QStringLiteral("0");
                p[3] = QStringLiteral("0");
                p[4] = num(alignment < 0 ? ibMain->DrawTextAlignment() : alignment);
            }
            break;
        }
        case kTaskNegative:
            break;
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
                p[2] = num(SelectedArtIndex);
                p[3] = num(bit(c.chkFrameImageResizeCanvas->isChecked()));
            } else {
                p[1] = QStringLiteral("1");
                p[2] = c.txtFrameSize->text();
            }
            break;
        case kTaskMask:
            p[0] = fncFlagText(c.chkMaskTransparent->isChecked());
            p[1] = num(c.sldMask->value());
            p[2] = num(SelectedArtIndex);
            break;
        case kTaskShadow:
            p[0] = num(SelectedArtIndex - 8);
            break;
        case kTaskRedEye:
            ibMain->setSelectionActive(true);
            ibMain->RemoveRedEyeInSelection();
            ibMain->ClearSelection();
            ibMain->setSelectionActive(false);
            merge = false;
            break;
        default:
            merge = false;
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
        MsgBox(QStringLiteral("The task could not be previewed:") + kCrLf + failure, vbInformation, QString(), this);
        return;
    }
    cmdReset->setEnabled(true);
    c.cmdApply->setEnabled(false);
    subResize();
    bNothingPreviewed = false;
    bOptionsChanged = false;
    bPreviewUnconfirmed = true;
}

void frmMain::cmdOK_Click()
{
    if (editState.task.code == kTaskNone) {
        CmdPreviewEdit_Click();
        return;
    }
    if (editState.task.code != kTaskRedEye && taskList->size() >= kMaxTaskRows) {
        MsgBox(fncTaskListFullText() + kCrLf + QStringLiteral("Save the list and start a new one."), vbInformation,
               QString(), this);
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

void frmMain::cmdReset_Click()
{
    cmdReset->repaint();
    subResetPreview(false);
}

void frmMain::subResetPreview(bool bKeepOptions)
{
    if (bNothingPreviewed)
        return;
    if (!ImageSnapshot[0].isNull())
        ibMain->ImageFromVariant(kVariantFormat, ImageSnapshot[0]);
    if (!bKeepOptions && tp)
        subLoadTaskOptions();
    subResize();
}

void frmMain::cmdOriginalImage_Click()
{
    cmdOriginalImage->repaint();
    if (lvEdit->topLevelItemCount() == 0)
        return;
    if (MsgBox(QStringLiteral("Resetting to original image will erase all editing functions from the batch list!") +
                   kCrLf + QStringLiteral(" Do you want to continue?"),
               vbYesNo | vbInformation, QString(), this) != vbYes)
        return;
    cmdEditBar_Click(0);
    subLoadTaskOptions();
}

void frmMain::cmdEditBar_Click(int index)
{
    auto retakeWorking = [this] {
        subResize();
        ImageSnapshot[0] = ibMain->ImageToVariant(kVariantFormat);
    };
    // Re-applies the list to the loaded image; a failed run keeps the image it had.
    auto reapply = [this, retakeWorking] {
        const ImageData keep = ibMain->ImageToVariant(kVariantFormat);
        ibMain->ImageFromVariant(kVariantFormat, ImageSnapshot[1]);
        if (!subProcessPages(*taskList, ibMain, taskStopRow())) {
            ibMain->ImageFromVariant(kVariantFormat, keep);
            subResize();
            return;
        }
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
                   vbInformation, QString(), this);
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
                   vbInformation, QString(), this);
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

void frmMain::lvEditTask_ItemClick(QTreeWidget* list)
{
    if (list->topLevelItemCount() == 0 || ImageSnapshot[1].isNull() || !ibMain->ImageLoaded())
        return;
    const ImageData keep = ibMain->ImageToVariant(kVariantFormat);
    ibMain->ImageFromVariant(kVariantFormat, ImageSnapshot[1]);
    if (!subProcessPages(*taskList, ibMain, taskStopRow()))
        ibMain->ImageFromVariant(kVariantFormat, keep);
    subResize();
    if (list == lvEditPreview)
        bOptionsChanged = true;
}

void frmMain::cmdSelectMerge_Click()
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
               vbInformation, QString(), this);
        return;
    }
    if (!chosen.isEmpty()) {
        WatermarkImagePath = chosen;
        SettingsRecord.TaskOptions.Watermark.ImageFile = chosen;
    }
    subShowWatermarkImage(WatermarkImagePath);
}

void frmMain::subShowWatermarkImage(const QString& path)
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
