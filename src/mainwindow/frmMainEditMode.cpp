// Edit mode in the window: the switch between the explorer view and the
// preview with the task pane. What edit mode does is the edit session's.
#include "controls/Splitter.h"
#include "editing/EditSession.h"
#include "mainwindow/EditPane.h"
#include "mainwindow/frmMain.h"
#include "platform/ImageBox.h"

#include <QAction>
#include <QPushButton>

void frmMain::CmdPreviewEdit_Click()
{
    // Tested before the mode is looked at, so without an image this neither enters nor leaves edit
    // mode.
    if (!previewPane_->ibMain->ImageLoaded())
        return;
    if (!inEditMode()) {
        editPane_->subEnsureEditPane();
        splitters_.splMain->setLeftOrTopControl(nullptr);
        splitters_.splRight->setRightOrBottomControl(nullptr);
        splitters_.splView->setLeftOrTopControl(nullptr);
        previewPane_->mnuPreview[0]->setText(QStringLiteral("Back to Explorer view"));
        previewPane_->cmdPreviewType->setEnabled(false);
        editPane_->session()->subEnterEditMode(previewPane_->bPreviewOptimized);
        previewPane_->CmdPreviewEdit->setText(QStringLiteral("     Finish"));
        // Comes last in both branches: the layout picks its arrangement from inEditMode() and from
        // what the splitters hold, so both must already be in their new state.
        subResize();
    } else {
        splitters_.splMain->setLeftOrTopControl(splitters_.splRight);
        splitters_.splRight->setRightOrBottomControl(splitters_.splView);
        // When splView holds nothing on its other side, this side stays empty too. subResize reads
        // two empty sides as the preview standing alone, so linking picView regardless would lose
        // that arrangement.
        if (splitters_.splView->RightOrBottomControl())
            splitters_.splView->setLeftOrTopControl(previewPane_->picView);
        previewPane_->mnuPreview[0]->setText(QStringLiteral("Edit/Enhance image"));
        previewPane_->CmdPreviewEdit->setText(QStringLiteral("     Edit"));
        editPane_->session()->subLeaveEditMode(previewPane_->bPreviewOptimized);
        previewPane_->cmdPreviewType->setEnabled(true);
        subResize();
    }
}
