// Mouse work on the preview: the right-button menu and drag-to-scroll when
// idle here; the crop rectangle, picking and the red-eye region are the edit
// session's.
#include "editing/EditSession.h"
#include "mainwindow/EditPane.h"
#include "mainwindow/frmMain.h"
#include "platform/ImageBox.h"

#include <QMenu>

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

void frmMain::ibMain_ImageMouseDown(int button, int, int x, int y)
{
    if (button == 2) {
        ibMain->unsetCursor();
        mnuPreviewParent->popup(ibMain->mapToGlobal(QPoint(x, y)));
        return;
    }
    editPane_->session()->ImageMouseDown(x, y);
}

void frmMain::ibMain_ImageMouseMove(int button, int x, int y)
{
    if (editPane_->session()->ImageMouseMove(x, y))
        subDragScroll(ibMain, x, y, hsbView, vsbView, button);
}

void frmMain::ibMain_ImageMouseUp(int button, int, int x, int y)
{
    // The right button belongs to the menu and changes nothing.
    if (button == 2 || !editPane_->session()->ImageMouseUp(x, y))
        return;
    if (dragScrolling_)
        subEndDragScroll(ibMain);
}
