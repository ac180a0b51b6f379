// Mouse work on the preview: the crop rectangle with grips (or the image
// box's own rubber band on a scaled view), colour and location picking, the
// red-eye region, the right-button menu and drag-to-scroll when idle.
#include "editing/RectSelection.h"
#include "editing/TaskPanels.h"
#include "editing/TaskProcessor.h"
#include "mainwindow/frmMain.h"
#include "platform/ImageBox.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>

namespace {
QString regionText(int x, int y)
{
    return QStringLiteral("X : ") + QString::number(x) + QStringLiteral(" ; ") + QStringLiteral("Y : ") +
           QString::number(y);
}
} // namespace

qint16 frmMain::SelectionState() const { return selection ? selection->state() : qint16(0); }

int frmMain::fncViewToImageX(int x) const
{
    const int shown = ibMain->ShownWidth();
    return shown > 0 ? int(std::nearbyint(double(ibMain->PixelWidth()) / shown * x)) : x;
}

int frmMain::fncViewToImageY(int y) const
{
    const int shown = ibMain->ShownHeight();
    return shown > 0 ? int(std::nearbyint(double(ibMain->PixelHeight()) / shown * y)) : y;
}

void frmMain::subWirePreviewMouse()
{
    if (previewMouseWired_)
        return;
    previewMouseWired_ = true;
    connect(ibMain, &ImageBox::ImageMouseDown, this,
            [this](int b, int s, int x, int y) { ibMain_ImageMouseDown(b, s, x, y); });
    connect(ibMain, &ImageBox::ImageMouseMove, this, [this](int b, int x, int y) { ibMain_ImageMouseMove(b, x, y); });
    connect(ibMain, &ImageBox::ImageMouseUp, this,
            [this](int b, int s, int x, int y) { ibMain_ImageMouseUp(b, s, x, y); });
}

void frmMain::subWireMouseToggles()
{
    // Toggled, not clicked: releasing a toggle in code runs its handler as a click would.
    connect(tp->chkCropMouse, &QPushButton::toggled, this, [this] { chkCropMouse_Click(); });
    connect(tp->chkCropBackColor, &QPushButton::toggled, this, [this] { chkCropBackColor_Click(); });
    connect(tp->chkRedEye, &QPushButton::toggled, this, [this] { chkRedEye_Click(); });
    connect(tp->chkSelectLocation, &QPushButton::toggled, this, [this] { chkSelectLocation_Click(); });
}

void frmMain::subClearSelection()
{
    if (selection)
        selection->clear();
}

void frmMain::subClearMouseReadouts()
{
    if (!tp)
        return;
    tp->lblSelectRegionStart->setText(QStringLiteral("Starting:"));
    tp->lblSelectRegionEnd->setText(QStringLiteral("Ending:"));
    tp->lblSelectLocation->clear();
}

void frmMain::chkCropMouse_Click()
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

void frmMain::chkCropBackColor_Click()
{
    if (tp->chkCropBackColor->isChecked()) {
        // A rectangle on screen goes first, or it would stay drawn with nothing behind it.
        subClearSelection();
        MouseMode = 4;
    } else {
        MouseMode = 0;
    }
}

void frmMain::chkRedEye_Click()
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

void frmMain::chkSelectLocation_Click() { bPickLocation = tp->chkSelectLocation->isChecked(); }

// The colour under the mouse, from the image pixel it covers (never outside the image).
void frmMain::subPickColour(int x, int y)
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
void frmMain::subPickLocation(int x, int y)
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

void frmMain::ibMain_ImageMouseDown(int button, int, int x, int y)
{
    if (button == 2) {
        ibMain->unsetCursor();
        mnuPreviewParent->popup(ibMain->mapToGlobal(QPoint(x, y)));
        return;
    }
    if (!tp || !selection)
        return;
    if (bCropByMouse) {
        RegionStartX = RegionEndX = std::clamp(x, 0, ibMain->ShownWidth());
        RegionStartY = RegionEndY = std::clamp(y, 0, ibMain->ShownHeight());
        tp->lblSelectRegionStart->setText(regionText(RegionStartX, RegionStartY));
        tp->lblSelectRegionEnd->setText(regionText(RegionEndX, RegionEndY));
    }
    if (SelectionState() == RectSelection::kIdle) {
        if (MouseMode == 4)
            subPickColour(x, y);
        return;
    }
    if (const auto shape = selection->mouseDown(x, y))
        ibMain->setCursor(*shape);
}

void frmMain::ibMain_ImageMouseMove(int button, int x, int y)
{
    if (!tp || !selection)
        return;
    if (bCropByMouse) {
        RegionEndX = std::clamp(x, 0, ibMain->ShownWidth());
        RegionEndY = std::clamp(y, 0, ibMain->ShownHeight());
        tp->lblSelectRegionEnd->setText(regionText(RegionEndX, RegionEndY));
    }
    if (bPickLocation)
        subPickLocation(x, y);
    if (SelectionState() == RectSelection::kIdle) {
        if (MouseMode == 4)
            subPickColour(x, y);
        else if (MouseMode == 0 && !bCropByMouse && !bPickLocation && ibMain->mouseTool() == 0)
            subDragScroll(ibMain, x, y, hsbView, vsbView, button);
        return;
    }
    if (const auto shape = selection->mouseMove(x, y)) {
        if (*shape == Qt::ArrowCursor)
            ibMain->unsetCursor();
        else
            ibMain->setCursor(*shape);
    }
}

void frmMain::ibMain_ImageMouseUp(int button, int, int x, int y)
{
    // The right button belongs to the menu and changes nothing.
    if (button == 2 || !tp || !selection)
        return;
    if (bCropByMouse) {
        RegionEndX = std::clamp(x, 0, ibMain->ShownWidth());
        RegionEndY = std::clamp(y, 0, ibMain->ShownHeight());
        tp->lblSelectRegionEnd->setText(regionText(RegionEndX, RegionEndY));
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
    selection->mouseUp();
    if (dragScrolling_)
        subEndDragScroll(ibMain);
    ibMain->unsetCursor();
    tp->chkCropBackColor->setChecked(false);
    tp->chkRedEye->setChecked(false);
    bOptionsChanged = true;
}
