// Edit mode's commands: Preview, Confirm and Reset of the chosen task, and the
// task list's buttons and row clicks, which run the list on the loaded image.
#include "editing/EditSession.h"

#include "editing/EditSessionParts.h"
#include "editing/RectSelection.h"
#include "editing/TaskBasketFile.h"
#include "editing/TaskList.h"
#include "editing/TaskProcessor.h"
#include "engine/FileKinds.h"
#include "engine/RuntimeError.h"
#include "foundation/CommonDialogs.h"
#include "foundation/FileSystem.h"
#include "foundation/SettingsRecord.h"
#include "platform/ImageBox.h"
#include "platform/UiService.h"

#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

using namespace editsession;

// Collects what a task record takes from the box and the mouse work, not from the panel's own
// controls: crop corners, the picked location, the watermark file and the text alignment.
// cmdApply_Click calls it just before fncReadTaskRecord, so the corners and location must still be
// in place at that moment.
TaskPanelPlace EditSession::fncPanelPlace() const
{
    TaskPanelPlace place;
    place.fitted = ibMain->AutoZoom();
    // This is the exact opposite of the test in chkCropMouse_Click that arms the session's own
    // rectangle. The two must agree, or the corners would be taken from a rectangle that was never
    // drawn.
    const bool scaled =
        ibMain->AutoZoom() && (ibMain->ShownWidth() != ibMain->PixelWidth() || ibMain->ShownHeight() != ibMain->PixelHeight());
    if (scaled) {
        // The drag on the fitted view, and the view it was made on, for the processor to replay.
        place.cropCorners = {RegionStartX, RegionStartY, RegionEndX, RegionEndY};
        place.cropView = QSize(ibMain->Width(), ibMain->Height());
    } else {
        // Left plus width is used because QRect::right() is one less: a rectangle at 10 with width
        // 100 must give the exclusive edge 110, not 109.
        const QRect r = selection->ordered();
        place.cropCorners = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    }
    place.watermarkFile = WatermarkImagePath;
    if (editState.task.code == kTaskWatermark) {
        // The location starts in view pixels and becomes image pixels only for the first merge
        // style on a view scaled in both directions. With an image 2000 wide shown 500 wide, a
        // pick at 100 becomes 2000 / 500 * 100 = 400.
        place.location = QPoint(MergeLocationX, MergeLocationY);
        if (cboMergeStyle->currentIndex() == 0 && ibMain->AutoZoom() && ibMain->ShownWidth() != ibMain->PixelWidth() &&
            ibMain->ShownHeight() != ibMain->PixelHeight())
            place.location = QPoint(fncViewToImageX(MergeLocationX), fncViewToImageY(MergeLocationY));
    } else if (editState.task.code == kTaskText) {
        // No test for scaling is needed here, since the conversion returns the same number when
        // shown and real size are equal.
        place.location = QPoint(fncViewToImageX(TextClickX), fncViewToImageY(TextClickY));
    }
    place.textAlignment = ibMain->DrawTextAlignment();
    return place;
}

// Previews the chosen task on the box without touching snapshot 0, which changes only when the
// task is confirmed or the list is run again. An earlier preview is first replaced by the
// snapshot, or effects would pile up: two previews of a 50 percent resize would leave a quarter of
// the width.
void EditSession::cmdApply_Click()
{
    // A load that failed in edit mode leaves no picture to work on.
    if (!bOptionsChanged || !tp || !ibMain->ImageLoaded() || ImageSnapshot[0].isNull())
        return;
    TaskPanelControls& c = *tp;
    // Copied before the panel's values overwrite the parameters, so that a failed preview can put
    // the old ones back.
    const CurrentTaskRecord before = editState.task;
    // Confirm appends after the last row: the preview is of the working image, whatever a row click shows.
    if (!bNothingPreviewed || bStageShown)
        ibMain->ImageFromVariant(kVariantFormat, ImageSnapshot[0]);
    bStageShown = false;
    auto& p = editState.task.p;
    QString failure;
    // Stays true while the task is still to be run by the processor; cases that work on the box
    // directly, or have already failed, turn it off.
    bool merge = true;
    try {
        const int code = editState.task.code;
        // The path must be refreshed before fncPanelPlace runs, because that copies it into the
        // record.
        if (code == kTaskWatermark)
            WatermarkImagePath = SettingsRecord.TaskOptions.Watermark.ImageFile;
        if (code != kTaskNone && code != kTaskNegative && code != kTaskRedEye)
            p = fncReadTaskRecord(c, code, fncPanelPlace()).p;
        switch (code) {
        case kTaskResize:
            // With the first option p[1] and p[2] are width and height; otherwise p[1] alone is a
            // percentage.
            if (c.optResize[0]->isChecked()) {
                ibMain->ResizeTo(fncTaskInteger(p[1]), fncTaskInteger(p[2]));
            } else {
                bool ok = false;
                // Empty text or a form such as "12,5" leaves ok false; the error raised is caught
                // below and handled like any other failed preview.
                const float percent = p[1].trimmed().toFloat(&ok);
                if (!ok)
                    RAISE_ERROR(kErrTypeMismatch, QStringLiteral("Type mismatch"));
                ibMain->ScaleByPercent(percent);
            }
            merge = false;
            break;
        case kTaskCrop:
            // The corners are already in p, so the rectangle can be removed from the view. A click
            // without a drag leaves equal corners, which is refused as an empty region.
            if (!c.optCropSelect[1]->isChecked()) {
                ibMain->ClearSelection();
                subClearSelection();
                MouseMode = 0;
                if (p[1] == p[3] || p[2] == p[4])
                    RAISE_ERROR(kErrInvalidCall, QStringLiteral("Draw the crop region on the preview first."));
            }
            break;
        case kTaskWatermark:
            // From here mouse moves no longer change the picked location.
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
            // The correction works on the region selected on the box and gets no row in the list,
            // so its result is kept only in the pixels that Confirm puts into snapshot 0.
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
        // cmdOK_Click reads this flag to learn that the preview failed. bOptionsChanged stays
        // true, so Preview can be tried again.
        bNothingPreviewed = true;
        subResize();
        MsgBox(QStringLiteral("The task could not be previewed:") + kCrLf + failure, vbInformation, QString(), window_);
        return;
    }
    cmdReset->setEnabled(true);
    c.cmdApply->setEnabled(false);
    subResize();
    bNothingPreviewed = false;
    // Another Preview does nothing until an option changes again.
    bOptionsChanged = false;
    bPreviewUnconfirmed = true;
}

// Confirms the chosen task, previewing it first if its options changed since the last preview;
// with no task chosen it ends edit mode instead.
void EditSession::cmdOK_Click()
{
    if (editState.task.code == kTaskNone) {
        Q_EMIT finishRequested();
        return;
    }
    if (!ibMain->ImageLoaded() || ImageSnapshot[0].isNull())
        return;
    // Red-eye correction passes even with a full list because it adds no row.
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
        // The row must be appended before the task code is cleared below, since the record carries
        // that code.
        taskList->append(editState.task.record());
        subStoreTaskOptions();
    }
    editState.task.code = kTaskNone;
    eb_ItemClick(kSpecialGroup, QStringLiteral("Nothing"));
    tp->cmdOK->setText(QStringLiteral("Finish"));
    tp->cmdOK->setEnabled(true);
    // The confirmed pixels become the base for the next preview and for Reset.
    ImageSnapshot[0] = ibMain->ImageToVariant(kVariantFormat);
    subResize();
}

void EditSession::cmdReset_Click()
{
    // Draws the button at once instead of after the image work, which holds up the event loop.
    cmdReset->repaint();
    subResetPreview(false);
}

// Puts the working image back on the box, dropping a preview or a stage shown by a row click. With
// bKeepOptions the panel's entries stay; otherwise the stored options are loaded again.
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
    // Any answer but Yes, closing the box included, leaves list and image alone.
    if (MsgBox(QStringLiteral("Resetting to original image will erase all editing functions from the batch list!") +
                   kCrLf + QStringLiteral(" Do you want to continue?"),
               vbYesNo | vbInformation, QString(), window_) != vbYes)
        return;
    cmdEditBar_Click(0);
    subLoadTaskOptions();
}

// Runs the list buttons: 0 clears, 1 opens, 2 saves and 3 removes the selected row. Confirmed
// tasks can't be undone from the pixels, so a changed list is run again from the loaded image:
// removing the second of three rows runs the first and third on snapshot 1.
void EditSession::cmdEditBar_Click(int index)
{
    auto retakeWorking = [this] {
        subResize();
        ImageSnapshot[0] = ibMain->ImageToVariant(kVariantFormat);
    };
    // Re-applies the list to the loaded image; a failed run keeps the image it had.
    auto reapply = [this, retakeWorking] {
        // Taken from the box, not from snapshot 0, so a failed run brings back exactly what was on
        // screen, even a preview.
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
    // Without a picture the commands still change or save the list; only the work on the image is
    // skipped.
    const bool image = ibMain->ImageLoaded() && !ImageSnapshot[1].isNull();
    switch (index) {
    case 0:
        if (lvEdit->topLevelItemCount() == 0)
            return;
        taskList->clear();
        if (image) {
            ibMain->ImageFromVariant(kVariantFormat, ImageSnapshot[1]);
            // With no tasks left the working image equals the loaded one.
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
        // In Qt an item can be current without being selected, so both are checked before a row is
        // removed.
        if (!selected || !selected->isSelected())
            return;
        // The row's position in the view serves as its index in the task list, so the views must
        // keep the list's order.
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

// Shows the loaded image with the tasks up to the selected row: with the second of three rows
// selected, the third is left out. Snapshot 0 is not changed, and bStageShown makes the next
// Preview or Reset return to it.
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
