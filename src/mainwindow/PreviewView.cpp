// The preview view: best fit or actual size, scrolling, the zoom text, the
// original/optimized switch and the preview toolbar and menu commands.
#include "editing/EditSession.h"
#include "editing/TaskList.h"
#include "editing/TaskPanels.h"
#include "editing/TaskProcessor.h"
#include "foundation/ErrorHandling.h"
#include "mainwindow/EditPane.h"
#include "mainwindow/FolderPane.h"
#include "mainwindow/MainLayout.h"
#include "mainwindow/PreviewGeometry.h"
#include "mainwindow/PreviewPane.h"
#include "platform/ImageBox.h"

#include <QAction>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>

// The leading :: picks the free function of the same name; without it the member would call itself
// without end.
void PreviewPane::subCenterPicture(QWidget* outer, QWidget* inner) { ::subCenterPicture(outer, inner); }

// Applies the checked zoom entry: the zoom mode goes in first, both bars go back to 0, and only
// then is the image fitted. Without a previewed file nothing changes.
void PreviewPane::subFixedSizeTiff()
{
    try {
        TrappingString = QStringLiteral("Resizing Image according to preview setting");
        if (PreviewedFilePath.isEmpty())
            return;
        // Reads the check mark and not previewFitIndex_, so mnuPreviewFit_Click has to move the
        // mark before it calls this.
        if (mnuPreviewFit[0]->isChecked()) {
            ibMain->setAutoZoom(true);
        } else {
            ibMain->setAutoZoom(false);
            ibMain->setZoom(100);
        }
        hsbView->setValue(0);
        vsbView->setValue(0);
        subFitImageBox(PicViewImage, ibMain, ibMain, hsbView, vsbView);
    } catch (...) {
        PicTiff->clear();
        reportException(std::current_exception(), QStringLiteral("FrmMain.subFixedSizeTiff"));
    }
}

void PreviewPane::mnuPreviewFit_Click(int index)
{
    if (index < 0 || index > 1 || index == previewFitIndex_)
        return;
    for (QAction* item : mnuPreviewFit)
        item->setChecked(false);
    mnuPreviewFit[index]->setChecked(true);
    previewFitIndex_ = index;
    // fitPaneBars measures this button from a fixed list of captions, blanks included; a new
    // prefix or wording belongs in that list too.
    cmdPreviewView->setText(QStringLiteral("    ") + mnuPreviewFit[index]->text());
    cmdPreviewView->repaint();
    subFixedSizeTiff();
    // subFixedSizeTiff returns early while no file is previewed; this call fits the box in that
    // case as well.
    trapErrors(QStringLiteral("frmMain.mnuPreviewFit_Click"),
               [&] { subFitImageBox(PicViewImage, ibMain, ibMain, hsbView, vsbView); });
    host_.setPanelText(QStringLiteral("status"), fncZoomText(ibMain->Zoom()));
}

void PreviewPane::mnuPreviewType_Click(int index)
{
    if (index < 0 || index > 1 || index == previewTypeIndex_)
        return;
    for (QAction* item : mnuPreviewType)
        item->setChecked(false);
    mnuPreviewType[index]->setChecked(true);
    previewTypeIndex_ = index;
    // Entry 1 runs the task list over the image in ibMain itself, so entry 0 has to bring the
    // picture back from ImageSnapshot[1]. With no image loaded, only the flag changes here.
    trapErrors(QStringLiteral("FrmMain.mnuPreviewType_Click"), [&] {
        if (index == 1) {
            bPreviewOptimized = true;
            if (ibMain->ImageLoaded())
                subProcessPages(*edit_.taskList, ibMain, edit_.taskStopRow());
        } else {
            bPreviewOptimized = false;
            if (ibMain->ImageLoaded() && !edit_.session()->ImageSnapshot[1].isNull())
                ibMain->ImageFromVariant(kVariantFormat, edit_.session()->ImageSnapshot[1]);
        }
    });
    cmdPreviewType->setText(QStringLiteral("     ") + mnuPreviewType[index]->text());
    host_.subResize();
}

// The bar's value counts the pixels hidden above the area, so the box moves the opposite way: 120
// puts its top at -120. The left edge is kept, which lets the two bars work independently.
void PreviewPane::subScrollPreviewTop(ImageBox* box, QScrollBar* vertical)
{
    // A disabled bar belongs to an image that fits: it stays centred.
    if (vertical->isEnabled())
        box->move(box->x(), -vertical->value());
}

void PreviewPane::subScrollPreviewLeft(ImageBox* box, QScrollBar* horizontal)
{
    if (horizontal->isEnabled())
        box->move(-horizontal->value(), box->y());
}

// The first call with the left button down only notes where the drag starts; later ones scroll by
// the distance moved since the call before.
void PreviewPane::subDragScroll(ImageBox* box, int x, int y, QScrollBar* horizontal, QScrollBar* vertical, int button)
{
    // Bit 1 is the left button. A call without it ends the drag, so the image does not stay stuck
    // to the pointer after a release that went unnoticed.
    if (!(button & 1)) {
        subEndDragScroll(box);
        return;
    }
    // In the area's pixels, which stay put while the image moves under the pointer.
    const QPoint position(x + box->x(), y + box->y());
    if (!dragScrolling_) {
        dragScrolling_ = true;
        dragStart_ = position;
        box->setCursor(Qt::ClosedHandCursor);
        return;
    }
    if (horizontal->isEnabled())
        horizontal->setValue(fncDragScrollValue(horizontal->value(), dragStart_.x(), position.x(),
                                                horizontal->minimum(), horizontal->maximum()));
    if (vertical->isEnabled())
        vertical->setValue(fncDragScrollValue(vertical->value(), dragStart_.y(), position.y(), vertical->minimum(),
                                              vertical->maximum()));
    // The bars already hold the movement so far, so the next step counts from here. A drag from
    // 200 to 190 to 185 makes steps of 10 and 5; a fixed start would count the 10 twice.
    dragStart_ = position;
}

void PreviewPane::subEndDragScroll(ImageBox* box)
{
    box->unsetCursor();
    dragScrolling_ = false;
}

void PreviewPane::mnuPreview_Click(int index)
{
    // The selection is dropped in the session and in the box before any command, even for an index
    // the switch does not handle, such as 1. The session must exist by now.
    edit_.session()->subClearSelection();
    ibMain->ClearSelection();
    switch (index) {
    case 0:
        host_.CmdPreviewEdit_Click();
        break;
    case 2:
        cmdPreviewPrevious_Click();
        break;
    case 3:
        cmdPreviewNext_Click();
        break;
    case 4:
        cmdPreviewPrint_Click();
        break;
    default:
        break;
    }
}

void PreviewPane::mnuSavePreviewAs_Click(int index)
{
    if (!ibMain->ImageLoaded())
        return;
    trapErrors(QStringLiteral("FrmMain.mnuSavePreviewAs_Click"), [&] {
        if (index == 0)
            ibMain->SaveAsWithDialog();
        else if (index == 1)
            subShowGreetingDialog();
    });
}

void PreviewPane::subShowGreetingDialog()
{
    // The greeting package is made from the previewed file, so there must be one.
    if (PreviewedFilePath.isEmpty())
        return;
    host_.previewSaveAsGreeting();
}

void PreviewPane::cmdPreviewNext_Click()
{
    cmdPreviewNext->repaint();
    subSelectNextItem(host_.previewStepList());
}

void PreviewPane::cmdPreviewPrevious_Click()
{
    cmdPreviewPrevious->repaint();
    subSelectPreviousItem(host_.previewStepList());
}

void PreviewPane::cmdPreviewPrint_Click()
{
    trapErrors(QStringLiteral("FrmMain.cmdPreviewPrint_Click"), [&] {
        if (!ibMain->ImageLoaded())
            return;
        ibMain->setShowPrintDialog(true);
        ibMain->PrintImage();
    });
}

namespace {
// Pops a submenu up with its top-left corner under the button's lower-left corner.
void popUnder(QPushButton* button, QMenu* menu)
{
    button->repaint();
    // popup returns without waiting for a choice, so nothing after this call may rely on one.
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}
} // namespace

void PreviewPane::cmdPreviewSave_Click() { popUnder(cmdPreviewSave, mnuSavePreviewAsParent); }
void PreviewPane::cmdPreviewType_Click() { popUnder(cmdPreviewType, mnuPreviewTypeParent); }
void PreviewPane::cmdPreviewView_Click() { popUnder(cmdPreviewView, mnuPreviewFitParent); }

void PreviewPane::subPopUpPreviewMenu(QWidget* label)
{
    mnuPreviewFitParent->menuAction()->setVisible(true);
    mnuSavePreviewAsParent->menuAction()->setVisible(true);
    // A null label is allowed: the menu then opens at the mouse pointer.
    const QPoint at = label ? label->mapToGlobal(QPoint(0, label->height())) : QCursor::pos();
    mnuPreviewParent->popup(at);
}
