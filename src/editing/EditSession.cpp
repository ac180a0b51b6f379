// Edit mode: the session, entering and leaving edit mode, choosing a task,
// and the option panels filled from and stored to the settings.
#include "editing/EditSession.h"

#include "controls/isExplorerBar.h"
#include "editing/EditSessionParts.h"
#include "editing/RectSelection.h"
#include "editing/TaskList.h"
#include "editing/TaskListViews.h"
#include "editing/TaskProcessor.h"
#include "engine/FileKinds.h"
#include "foundation/CommonDialogs.h"
#include "foundation/FileSystem.h"
#include "foundation/PictureLoaders.h"
#include "foundation/SettingsRecord.h"
#include "platform/ImageBox.h"
#include "platform/UiService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QTreeWidget>
#include <algorithm>

using namespace editsession;

namespace {
// The option flags in the settings are kept as 0 or 1 and read back with a test against 0, so a
// check box state goes through here before it is stored.
quint8 bit(bool on) { return on ? 1 : 0; }
} // namespace

// The pane's widgets are copied in as the EditPaneWidgets base, so the methods name them directly.
// The task panels behind tp may come later, which is why methods that can run before then test tp
// first.
EditSession::EditSession(ImageBox* box, TaskList* tasks, const EditPaneWidgets& w, QWidget* window, QObject* parent)
    : QObject(parent), EditPaneWidgets(w), selection(std::make_unique<RectSelection>(*box)), ibMain(box),
      taskList(tasks), window_(window)
{
    // The task lists and their buttons work in the explorer view too, before the pane is ever built.
    for (int i = 0; i < 4; ++i) {
        // The index is captured by value, so each button keeps its own number after the loop ends.
        // Button i of either bar ends in the same handler call.
        connect(cmdEditBar[size_t(i)], &QPushButton::clicked, this, [this, i] { cmdEditBar_Click(i); });
        connect(cmdEditPreview[size_t(i)], &QPushButton::clicked, this, [this, i] { cmdEditBar_Click(i); });
    }
    // Both lists share one handler, which is told the list that was clicked because the two keep
    // separate selections.
    connect(lvEdit, &QTreeWidget::itemClicked, this, [this] { lvEditTask_ItemClick(lvEdit); });
    connect(lvEditPreview, &QTreeWidget::itemClicked, this, [this] { lvEditTask_ItemClick(lvEditPreview); });
}

// Defined here, where RectSelection is a complete type, because the unique_ptr has to be able to
// delete it.
EditSession::~EditSession() = default;

// Each mode has its own task list on show, so the row is asked from lvEditPreview in edit mode
// (mode 1) and from lvEdit otherwise.
int EditSession::taskStopRow() const { return fncSelectedTaskRow(editState.mode == 1 ? lvEditPreview : lvEdit); }

// Works with two snapshots: ImageSnapshot[1] is the picture the task list is run on, and
// ImageSnapshot[0] becomes the working image with the confirmed tasks applied. previewOptimized
// says that the box shows the processed picture already, which saves a run.
void EditSession::subEnterEditMode(bool previewOptimized)
{
    editState.mode = 1;
    if (tp) {
        // Blocked while both boxes are filled, so setting one does not set off whatever listens to
        // its changes. The blockers end with this block.
        QSignalBlocker b1(tp->txtResizeWidth), b2(tp->txtResizeHeight);
        tp->txtResizeWidth->setText(num(ibMain->PixelWidth()));
        tp->txtResizeHeight->setText(num(ibMain->PixelHeight()));
    }
    // A first base for the kept ratio, taken before the tasks run. subLoadTaskOptions takes it
    // again when Resize is chosen, since a confirmed crop or resize may have changed the size.
    RatioBaseWidth = ibMain->PixelWidth();
    RatioBaseHeight = ibMain->PixelHeight();
    editState.task.code = kTaskNone;
    // Must be cleared before the call below, or eb_ItemClick would ask about a preview left from
    // earlier, and Cancel would leave the panels unprepared.
    bPreviewUnconfirmed = false;
    // Puts the panels in their idle state. "Nothing" does not set the task code itself, so it has
    // to be kTaskNone by now for subLoadTaskOptions to take the right case.
    eb_ItemClick(kSpecialGroup, QStringLiteral("Nothing"));
    // The working image has every confirmed task: "Optimized" shows it already,
    // unless a row click or a selected row stopped the run at an earlier task.
    const bool stage = bStageShown || fncSelectedTaskRow(lvEdit) > 0;
    // Skipped only when the box shows the processed picture with no stage and no selected row. In
    // the other cases the run starts again from ImageSnapshot[1], because running the list on a
    // partly processed picture would apply its first tasks twice.
    if (!previewOptimized || stage) {
        if (!ImageSnapshot[1].isNull())
            ibMain->ImageFromVariant(kVariantFormat, ImageSnapshot[1]);
        subProcessPages(*taskList, ibMain, 0);
        subResize();
    }
    bStageShown = false;
    // Taken last, so that it holds the result of the run. eb_ItemClick goes back to this picture
    // when a stage is on show.
    ImageSnapshot[0] = ibMain->ImageToVariant(kVariantFormat);
}

// Undoes the edit state in order: tools off, selection gone, the preview reset, and only then the
// working image dropped. At the end the box keeps the processed picture, or returns to
// ImageSnapshot[1] if previewOptimized is false.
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
    // Called while ImageSnapshot[0] is still filled; emptying the snapshot first would leave the
    // reset without a working image.
    cmdReset_Click();
    // An empty snapshot also keeps eb_ItemClick from restoring an old picture at the next entry,
    // where it is called before the new snapshot is taken.
    ImageSnapshot[0] = ImageData();
    if (!previewOptimized && !ImageSnapshot[1].isNull())
        ibMain->ImageFromVariant(kVariantFormat, ImageSnapshot[1]);
}

// Rebuilds the working image by running the whole task list on ImageSnapshot[1] again. An
// unconfirmed preview is lost, as the box is overwritten and subLoadTaskOptions clears its flag.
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
        // With no picture to work on, the old working image is dropped so that it cannot be
        // brought back later.
        ImageSnapshot[0] = ImageData();
    }
    // Comes after the picture is in place, because the panel takes its sizes from the box. The
    // test is needed since subLoadTaskOptions uses tp unchecked.
    if (tp)
        subLoadTaskOptions();
    subResize();
}

// Switches to another task: settles an open preview, hides the old panel, brings back the working
// image, finds the task by its key, then shows and fills its panel. The order matters, as
// subLoadTaskOptions reads both the task code and the size of the picture in the box.
void EditSession::eb_ItemClick(const QString& groupKey, const QString& itemKey)
{
    if (!tp)
        return;
    // Yes confirms and No resets before the switch goes on. Cancel returns while nothing has been
    // changed, so the current task and its panel stay as they are.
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
    // For items of the special group this is provisional, because subLoadTaskOptions sets the
    // buttons again for the chosen task.
    subEnableTaskButtons(!nothing);
    for (QWidget* p : taskPanels)
        p->hide();
    // The panel's sizes and the mouse tools belong to the image the task is applied to.
    if (bStageShown && !ImageSnapshot[0].isNull()) {
        ibMain->ImageFromVariant(kVariantFormat, ImageSnapshot[0]);
        bStageShown = false;
        subResize();
    }
    // The parameters belong to the former task and must not be carried into the next one.
    editState.task.p.fill(QString());
    // Lower case, because fncTaskIcon knows its keys in that form, such as "flip".
    editState.task.TaskIconKey = itemKey.toLower();
    if (groupKey.toLower() != QStringLiteral("special group"))
        return;
    // Stays -1 if the key matches no entry of kTaskItems. Then no panel is shown and the task code
    // keeps its former value.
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
            // Negative has nothing to set, so its hint goes into the label that the idle panel
            // uses too.
            if (t.code == kTaskNegative)
                tp->lblNothing->setText(
                    QStringLiteral("No Options Available. Click 'Preview' or 'Confirm' below to continue."));
            panel = t.panel;
        }
    }
    if (panel >= 0) {
        QWidget* p = taskPanels[size_t(panel)];
        // The panels take turns at the same spot; all were hidden above, so just one is visible.
        p->move(0, 0);
        p->show();
        subFitOptionsGroup(p);
    }
    // Needs the task code set above, which decides the options that are loaded.
    subLoadTaskOptions();
    // A chosen task's options and its Preview and Confirm buttons come into
    // view; with none chosen, the chart shows from its first task.
    if (nothing)
        eb->scrollBar()->setValue(0);
    else if (panel >= 0)
        eb->EnsureGroupVisible(QStringLiteral("Dialog"));
}

// Switches Preview and Confirm together. Where only one should be on, as with Finish when no task
// is chosen, the caller sets that button afterwards.
void EditSession::subEnableTaskButtons(bool flag)
{
    if (!tp)
        return;
    tp->cmdApply->setEnabled(flag);
    tp->cmdOK->setEnabled(flag);
}

// Quick angles by button index: 0 gives -15, 1 gives 15, 2 gives 45 and 3 gives -45. Other indexes
// are ignored.
void EditSession::cmdAngle_Click(int index)
{
    static const int angles[4] = {-15, 15, 45, -45};
    if (index >= 0 && index < 4)
        tp->sbDegrees->setValue(angles[index]);
}

// Fills the current task's panel from the settings and resets the state of the former task.
// Filling controls can itself raise bOptionsChanged, so the flag is cleared first and settled at
// the very end through markAtEnd. Needs tp, and the working image in the box.
void EditSession::subLoadTaskOptions()
{
    TaskPanelControls& c = *tp;
    TaskOptionsType& o = SettingsRecord.TaskOptions;
    bOptionsChanged = false;
    bPreviewUnconfirmed = false;
    bNothingPreviewed = true;
    // The tool boxes are unchecked before the flags and MouseMode are cleared, so anything their
    // change handlers set is overwritten here.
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
    // These two are shared between tasks. They start hidden, and the cases that use them show them
    // again.
    c.FrameBackColor->hide();
    c.picLocation->hide();
    cmdReset->setEnabled(false);
    subEnableTaskButtons(true);
    cmdOriginalImage->setEnabled(lvEdit->topLevelItemCount() > 0);
    const QString w = num(ibMain->PixelWidth()), h = num(ibMain->PixelHeight());
    // What of the stored options a record holds is shown as one; the rest below.
    TaskPanelPlace unused;
    // Shows the options that a task record can hold, made from the settings and the present image
    // size. The place it hands back is not needed here.
    subShowTaskRecord(c, fncStoredTaskRecord(c, editState.task.code, o, QSize(ibMain->PixelWidth(), ibMain->PixelHeight())),
                      unused);
    bool markAtEnd = true;
    switch (editState.task.code) {
    case kTaskNone:
        subEnableTaskButtons(false);
        // With no task chosen this button reads "Finish" and is the way out of edit mode, so it is
        // enabled again after both were switched off.
        c.cmdOK->setEnabled(true);
        markAtEnd = false;
        break;
    case kTaskFlip:
        break;
    case kTaskRotate:
        c.FrameBackColor->show();
        // Zero degrees leaves nothing to apply, so it does not count as a change unless filling
        // the panel has raised the flag.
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
        // Scaling to 100 percent keeps the size and is no change, while a stored 80 is. With Mode
        // 0 the boxes hold the present size, so only a raised flag counts.
        markAtEnd = (o.Resize.Mode == 1 && c.txtScale->text() != QStringLiteral("100")) || bOptionsChanged;
        break;
    case kTaskBlur:
        // Set directly, because a slider given the value it already has sends no change signal and
        // the label would keep an old number. The other slider labels below are set for the same
        // reason.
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
        // Starts with the whole picture: for 800 x 600 the edges are top 0, left 0, right 800 and
        // bottom 600.
        c.txtCropTop->setText(QStringLiteral("0"));
        c.txtCropLeft->setText(QStringLiteral("0"));
        c.txtCropRight->setText(w);
        c.txtCropBot->setText(h);
        // SelectMode 0 is cropping by mouse, other values use the typed edges. Just one of the two
        // frames is visible.
        c.frameCropFixed->setVisible(o.Crop.SelectMode != 0);
        c.frameCropMouse->setVisible(o.Crop.SelectMode == 0);
        c.cmbCrop->setCurrentIndex(o.Crop.Shape == 1 ? 1 : 0);
        c.FrameBackColor->setVisible(o.Crop.SelectMode != 0 && o.Crop.Shape == 1);
        // Crop shows the fill colour stored with Rotate. subStoreTaskOptions does not write the
        // colour back in its crop case.
        subSetSwatchColour(c.picCropBackColor, o.Rotate.FillColor);
        break;
    case kTaskWatermark: {
        c.picLocation->setVisible(o.Watermark.MergeStyle == 0);
        c.lblWatermarkTransparency->setText(num(c.sldWatermarkTransparency->value()));
        c.picTransparentOptions->setVisible(o.Watermark.Transparent != 0);
        const bool usable = fncFileExists(o.Watermark.ImageFile) && !fncIsPipeOrDevice(o.Watermark.ImageFile);
        // The Tag property holds the path of the picture on show, and empty means none. It spares
        // loading the picture again each time the panel opens.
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
        // Stored numbers are held within the list, so an index past the end selects the last
        // entry.
        ComboFilter->setCurrentIndex(std::clamp<int>(o.Text.Filter, 0, ComboFilter->count() - 1));
        c.OptTextOrientation[o.Text.Orientation ? 1 : 0]->setChecked(true);
        c.OptTextAlignment[std::min<size_t>(o.Text.Alignment, 2)]->setChecked(true);
        c.txtTextAngle->setText(num(o.Text.Angle));
        c.vsbTextAngle->setValue(o.Text.Angle);
        // Position index 9 is the custom place: it swaps the orientation and alignment choices for
        // the angle controls and the location picker.
        const bool fixed = cboPosition->currentIndex() != 9;
        c.picTextOrientation->setVisible(fixed);
        c.picTextAlignment->setVisible(fixed && o.Text.Orientation == 0);
        c.picTextOrientationCustom->setVisible(!fixed);
        c.picLocation->setVisible(!fixed);
        // Empty text gives nothing to draw, so it counts as a change only if the flag was raised
        // while filling.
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
        // Limited to the eight picture frames. The value is used as an array index, so a stored 12
        // has to become 7 here.
        const int art = std::clamp<int>(o.Frame.FrameImage, 0, 7);
        c.OptFrameImage[size_t(art)]->setChecked(true);
        // SelectedArtIndex is shared by the frame, mask and shadow panels, so each must set it on
        // loading; otherwise storing would save another panel's choice.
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
        // Shadows follow the eight frames in the artwork, so a stored 3 is selected as 11.
        // subStoreTaskOptions takes the 8 off again.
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
    // A task with something to apply is marked as changed even if the user touches nothing. For no
    // task and for red eye the flag is cleared instead, in case filling the controls raised it.
    if (markAtEnd)
        bOptionsChanged = true;
    else if (editState.task.code == kTaskNone || editState.task.code == kTaskRedEye)
        bOptionsChanged = false;
}

// The way back from subLoadTaskOptions: copies the panel into the current task's part of the
// settings record and leaves the other parts alone. Tasks without a case, such as Negative and red
// eye, store nothing. Must run while the task code still matches the visible panel, and needs tp.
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
        // A combo box with no selection reports -1, which is stored as 0. The text lists below are
        // treated likewise.
        o.Crop.Shape = quint8(std::max(0, c.cmbCrop->currentIndex()));
        break;
    case kTaskWatermark:
        o.Watermark.MergeStyle = qint16(cboMergeStyle->currentIndex());
        o.Watermark.Transparency = qint16(c.sldWatermarkTransparency->value());
        o.Watermark.Transparent = bit(c.chkWatermarkTransparent->isChecked());
        o.Watermark.TransparentColor = fncSwatchColour(c.picWatermarkTransparentColor);
        // Takes the path from the Tag that subShowWatermarkImage set, so the stored file is the
        // one the panel was last given.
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
        // With no alignment button checked the index is negative, and the stored alignment is
        // kept.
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
        // Frames and masks are stored as selected, 0 to 7, without an offset.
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
        // Back from artwork numbers 8 to 15 to the stored 0 to 7, so 11 becomes 3.
        o.Shadow.ShadowImage = qint16(SelectedArtIndex - 8);
        break;
    default:
        break;
    }
}

// Lets the user choose the watermark picture, puts its path into the settings at once and shows
// it, without waiting for subStoreTaskOptions.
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
    // Refused before anything is stored, so the former picture and its path stay in use.
    if (fncIsPipeOrDevice(chosen)) {
        MsgBox(fncPipeOrDeviceText(chosen) + kCrLf + QStringLiteral("Please select an image/logo from disk."),
               vbInformation, QString(), window_);
        return;
    }
    // An empty name means no file was chosen. The old path is kept, and the call below just shows
    // that picture again.
    if (!chosen.isEmpty()) {
        WatermarkImagePath = chosen;
        SettingsRecord.TaskOptions.Watermark.ImageFile = chosen;
    }
    subShowWatermarkImage(WatermarkImagePath);
}

// Shows the picture at this path in the watermark panel and remembers the path; an empty path
// clears the display. Also called by subLoadTaskOptions when the panel opens, and needs tp.
void EditSession::subShowWatermarkImage(const QString& path)
{
    TaskPanelControls& c = *tp;
    WatermarkImagePath = path;
    // Stay 0 when nothing is loaded, so the label then reads "0 x 0".
    long w = 0, h = 0;
    QImage picture;
    // Reading a pipe or a device would never end.
    if (!path.isEmpty() && !fncIsPipeOrDevice(path))
        picture = LoadPic(path, 2, c.picWatermarkImageContainer->width(), c.picWatermarkImageContainer->height(),
                          0xFFFFFF, w, h);
    c.picWatermarkImage->setPixmap(QPixmap::fromImage(picture));
    c.picWatermarkImage->resize(picture.isNull() ? QSize(0, 0) : picture.size());
    // Set even if no picture could be loaded, as the Tag records the path and not the success.
    c.picWatermarkImage->setProperty("Tag", path);
    c.lblWatermarkResolution->setText(num(w) + QStringLiteral(" x ") + num(h));
    // Has to follow the resize, since centring depends on the picture's new size.
    subCenterPicture(c.picWatermarkImageContainer, c.picWatermarkImage);
    // A new or removed picture counts as a change, and Preview and Confirm are enabled even with
    // no picture.
    bOptionsChanged = true;
    subEnableTaskButtons(true);
}
