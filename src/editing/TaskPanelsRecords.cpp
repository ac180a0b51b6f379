// A task's record and its panel: read from the panel, shown in it, and made
// from the stored options.
#include "editing/TaskPanels.h"

#include "foundation/ErrorHandling.h"
#include "foundation/SettingsRecord.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <algorithm>
#include <cmath>
#include <iterator>

// Turns panel text into a qint16 without letting bad input escape. v starts at 0 and is assigned
// only if fncTaskShort returns, so text that raises one of the listed errors, such as a type
// mismatch or an overflow, gives 0.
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
// A negative result from fncCheckedIndex, meaning no button is checked, is stored as picture 0.
int artIndex(const std::array<QRadioButton*, 8>& buttons) { return std::max(0, fncCheckedIndex(buttons.data(), 8)); }
void check(QAbstractButton* b, bool on) { b->setChecked(on); }
} // namespace

// Builds a record from the controls, plus the values in place that no control holds, such as crop
// corners and text location. The meaning of each slot in p depends on the code and often on an
// earlier slot. subShowTaskRecord and fncStoredTaskRecord use the same layout, so a slot changed
// here must change in both of them too.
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
        // p[0] selects the form: True is followed by a width and a height, False by a scale alone
        // in p[1].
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
        // Both tasks share one slot layout and differ only in the controls used. The channel
        // switches are stored as 1 or 0, not as flag text, because they are read back as numbers.
        const bool con = code == kTaskContrast;
        p[0] = num((con ? c.sldContrast : c.sldBrightness)->value());
        p[1] = num((con ? c.chkConRed : c.chkBrRed)->isChecked() ? 1 : 0);
        p[2] = num((con ? c.chkConGreen : c.chkBrGreen)->isChecked() ? 1 : 0);
        p[3] = num((con ? c.chkConBlue : c.chkBrBlue)->isChecked() ? 1 : 0);
        break;
    }
    case kTaskCrop:
        // The two crop forms use the same slots differently. When typed, p[1] is the shape row and
        // p[2] to p[5] are the edges. Otherwise p[1] to p[4] are the corners from place, and p[5]
        // and p[6] are the view's width and height.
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
            // With no valid view size p[5] stays empty, and subShowTaskRecord takes that as a sign
            // to restore an invalid size.
            if (place.cropView.isValid()) {
                p[5] = num(place.cropView.width());
                p[6] = num(place.cropView.height());
            }
        }
        break;
    case kTaskWatermark:
        p[0] = fncFlagText(c.chkWatermarkTransparent->isChecked());
        p[1] = num(c.sldWatermarkTransparency->value());
        // A combo with nothing selected has index -1. The clamp turns that into row 0, which is
        // stored as 1, and keeps the lookup inside the table.
        p[2] = num(kMergeStyles[std::clamp(c.cboMergeStyle->currentIndex(), 0, 3)]);
        p[3] = place.watermarkFile;
        p[4] = colourText(c.picWatermarkTransparentColor);
        p[5] = num(place.location.y());
        // The vertical coordinate comes first here, unlike the text task, which stores x before y.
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
        // The size is normalised to a number, so unreadable text is stored as 0. It must be set
        // before p[16] is worked out below, which reads p[6].
        p[6] = num(fncPanelShort(c.comboFontSize->currentText()));
        p[7] = fncFlagText(c.chkTextBold->isChecked());
        p[8] = fncFlagText(c.chkTextItalic->isChecked());
        p[9] = fncFlagText(c.chkTextUnderline->isChecked());
        p[10] = colourText(c.cmdTextColor);
        p[11] = colourText(c.cmdTextBackground);
        p[13] = num(position);
        p[14] = c.txtDraw->text();
        // Row 9 takes its place from place.location and its angle from the text box. For other
        // rows p[15] and p[16] stay unset, and the orientation decides the angle: -90 when
        // vertical, 0 when horizontal.
        if (position == 9) {
            p[3] = num(fncPanelShort(c.txtTextAngle->text()));
            p[4] = QStringLiteral("0");
            p[12] = QStringLiteral("0");
            p[15] = num(place.location.x());
            // With y at 100 and size 24 this stores 88. Showing the record adds the same 12 and
            // gets 100 again.
            p[16] = num(place.location.y() - halfSize(p[6]));
        } else if (vertical) {
            p[12] = QStringLiteral("1");
            p[3] = QStringLiteral("-90");
            p[4] = QStringLiteral("0");
        } else {
            p[12] = QStringLiteral("0");
            p[3] = QStringLiteral("0");
            // If no alignment button is checked, the alignment remembered in place is used.
            p[4] = num(alignment < 0 ? place.textAlignment : alignment);
        }
        break;
    }
    case kTaskCanvas:
        p[0] = colourText(c.picCropBackColor);
        // Boxes 1 and 0 are swapped on the way into the slots. The same order, 1, 0, 2, 3, is kept
        // when showing a record and when making one from the options.
        p[1] = c.txtCanvasCustom[1]->text();
        p[2] = c.txtCanvasCustom[0]->text();
        p[3] = c.txtCanvasCustom[2]->text();
        p[4] = c.txtCanvasCustom[3]->text();
        break;
    case kTaskFrame:
        p[0] = colourText(c.picCropBackColor);
        // p[1] decides what p[2] means: a frame picture's index for style 0, or the typed frame
        // size for style 1.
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
    // An unknown code still gives a record, with its code and icon key set but no options.
    default:
        break;
    }
    return task;
}

// The reverse of fncReadTaskRecord: each slot goes back to its control, and values without a
// control go to place. Only the fields used by this kind of task are changed, so the rest of place
// keeps what it had. Qt controls emit their change signals as they are set here, so connected
// handlers can run while the record is only partly shown.
void subShowTaskRecord(TaskPanelControls& c, const TaskRecord& task, TaskPanelPlace& place)
{
    const auto& p = task.p;
    // toInt gives 0 for text that is not a whole number, so an empty slot and "12.5" both count as
    // 0.
    auto number = [](const QString& text) { return text.toInt(); };
    // Text that raises a type mismatch counts as false. No other kind of error is listed to be
    // skipped.
    auto flag = [](const QString& text) {
        bool on = false;
        skipErrors(QStringLiteral("frmMain.subEditBoxes"), {kErrTypeMismatch}, [&] { on = fncTaskFlag(text); });
        return on;
    };
    // The index is clamped to the buttons that exist, so with eight buttons 9 picks the last one
    // and -1 the first.
    auto pick = [](auto& buttons, int index) {
        buttons[size_t(std::clamp<int>(index, 0, int(buttons.size()) - 1))]->setChecked(true);
    };
    switch (task.code) {
    case kTaskFlip:
        pick(c.optFlip, p[0] == QStringLiteral("0") ? 0 : 1);
        break;
    case kTaskRotate:
        c.txtDegrees->setText(p[1]);
        // The bar limits the value to its own range and takes whole numbers only, while the text
        // box shows the slot's text unchanged.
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
            // The colour is stored only for crop shape 1. Otherwise the slot is empty and the
            // swatch keeps its colour, where converting the empty text would have set it to 0.
            if (!p[6].isEmpty())
                subSetSwatchColour(c.picCropBackColor, number(p[6]));
        } else {
            pick(c.optCropSelect, 0);
            for (size_t i = 0; i < 4; ++i)
                place.cropCorners[i] = number(p[1 + i]);
            // An empty p[5] means no view size was recorded. QSize() is invalid, so reading the
            // panel again leaves both slots empty, whereas a size of 0 by 0 would count as valid.
            place.cropView = p[5].isEmpty() ? QSize() : QSize(number(p[5]), number(p[6]));
        }
        break;
    case kTaskWatermark: {
        check(c.chkWatermarkTransparent, flag(p[0]));
        c.sldWatermarkTransparency->setValue(number(p[1]));
        // Looks up the row for a stored style: 0 is found at row 1, and a value not in the table
        // falls back to row 0.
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
        // findText returns -1 for a family that is not in the list, and the current choice then
        // stays.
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
            // Adds back the half size that reading took off, using the size stored in the same
            // record, so a record shown and read again does not drift upwards.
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

// Makes a starting record for a task from the saved options, in the slot layout fncReadTaskRecord
// uses. The picture's size fills in the resize and typed crop values. The controls are consulted
// only for text, to name the font and for switches taken from the panel as it stands.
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
        // Only the mode and the scale come from the options. The width and height start at the
        // picture's own size, so the resize begins as no change.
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
    // For a 640 by 480 picture the typed edges are 0, 0, 640, 480. The colour comes from the
    // rotate options, as both panels use the same swatch. The other form lists five slots only, so
    // no view size is recorded.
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
        // The location starts at 0, 0 and is not fitted, since the options supply no placement.
        // The style row is clamped before it indexes the table.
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
        // The options hold the family as a list index but the record holds its name. An empty list
        // is handled apart because the clamp's upper bound would be -1, below its lower bound.
        const int families = c.ComboFontFamily->count();
        p[0] = fncFlagText(c.chkAntiAlias->isChecked());
        p[1] = QStringLiteral("False");
        p[2] = flagOf(o.Text.Transparent);
        p[5] =
            families > 0 ? c.ComboFontFamily->itemText(std::clamp<int>(o.Text.FontFamily, 0, families - 1)) : QString();
        p[6] = num(o.Text.FontSize);
        p[7] = flagOf(o.Text.Bold);
        // Italic and underline, like the smoothing switch above, are taken from the panel's check
        // boxes, while bold comes from the options.
        p[8] = fncFlagText(c.chkTextItalic->isChecked());
        p[9] = fncFlagText(c.chkTextUnderline->isChecked());
        p[10] = num(o.Text.TextColor);
        p[11] = num(o.Text.BackColor);
        p[13] = num(std::clamp<int>(o.Text.Position, 0, 9));
        p[14] = o.Text.Text;
        // The test uses the clamped text, so a stored position of 12 becomes 9 and also takes this
        // branch.
        if (p[13] == QStringLiteral("9")) {
            p[3] = num(o.Text.Angle);
            p[4] = p[12] = p[15] = p[16] = QStringLiteral("0");
        } else if (o.Text.Orientation != 0) {
            p[3] = QStringLiteral("-90");
            p[4] = QStringLiteral("0");
            p[12] = QStringLiteral("1");
        } else {
            p[3] = QStringLiteral("0");
            // Capped at 2, the last of the three alignment buttons.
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
        // The picture index is clamped to 0 to 7 to match the eight picture buttons, as it is for
        // masks and shadows below.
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
