// Edit mode's mouse tools on the preview: the crop rectangle, the colour
// pick, the red-eye selection and the picked text or watermark location.
#include "editing/EditSession.h"

#include "editing/RectSelection.h"
#include "platform/ImageBox.h"

#include <QLabel>
#include <QPushButton>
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
