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
    if (!ibMain->ImageLoaded())
        return;
    if (!inEditMode()) {
        editPane_->subEnsureEditPane();
        splMain->setLeftOrTopControl(nullptr);
        splRight->setRightOrBottomControl(nullptr);
        splView->setLeftOrTopControl(nullptr);
        mnuPreview[0]->setText(QStringLiteral("Back to Explorer view"));
        cmdPreviewType->setEnabled(false);
        editPane_->session()->subEnterEditMode(bPreviewOptimized);
        CmdPreviewEdit->setText(QStringLiteral("     Finish"));
        subResize();
    } else {
        splMain->setLeftOrTopControl(splRight);
        splRight->setRightOrBottomControl(splView);
        if (splView->RightOrBottomControl())
            splView->setLeftOrTopControl(picView);
        mnuPreview[0]->setText(QStringLiteral("Edit/Enhance image"));
        CmdPreviewEdit->setText(QStringLiteral("     Edit"));
        editPane_->session()->subLeaveEditMode(bPreviewOptimized);
        cmdPreviewType->setEnabled(true);
        subResize();
    }
}
