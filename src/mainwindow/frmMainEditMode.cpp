// Edit mode of the main window: the task pane and the switch between the
// explorer view and the preview with the task pane.
#include "controls/Splitter.h"
#include "controls/isExplorerBar.h"
#include "editing/TaskProcessor.h"
#include "mainwindow/frmMain.h"
#include "platform/ImageBox.h"

#include <QAction>
#include <QPushButton>

namespace {
struct TaskItem {
    const char* key;
    const char* caption;
    const char* icon;
};
const TaskItem kTaskItems[16] = {
    {"Resize", "Resize", "resize"},          {"Canvas", "Canvas", "canvas"},
    {"Crop", "Crop", "crop"},                {"Rotate", "Rotate", "rotate"},
    {"Flip", "Flip", "flip"},                {"Invert", "Invert", "invert"},
    {"Contrast", "Contrast", "contrast"},    {"Sharpen", "Sharpen", "sharpen"},
    {"Blur", "Blur", "blur"},                {"Brightness", "Brightness", "brightness"},
    {"Text", "Text", "text"},                {"Watermark", "Watermark/Merge", "watermark"},
    {"Mask", "Mask", "mask"},                {"Shadow", "Shadow", "shadow"},
    {"Frame", "Frame", "frame"},             {"RedEye", "Red-Eye Correction", "RedEye"},
};
} // namespace

void frmMain::subBuildTaskBar()
{
    eb->DisableUpdates(true);
    eb->ClearStructure();
    auto icons = std::make_shared<ExplorerImageList>();
    const QImage taskIcon = QImage(QStringLiteral(":/controls/icons/picPreviewEdit.png"));
    for (const TaskItem& t : kTaskItems)
        icons->add(QLatin1String(t.icon), taskIcon);
    eb->SetImageList(std::shared_ptr<const ExplorerImageList>(icons));
    eb->AddSpecialGroup(QStringLiteral("Tasks Chart"), QImage(QStringLiteral(":/controls/icons/picSaveMultiPage.png")));
    for (const TaskItem& t : kTaskItems)
        eb->AddItem(QStringLiteral("Special Group"), QLatin1String(t.key), QLatin1String(t.caption),
                    QVariant(QLatin1String(t.icon)));
    eb->AddGroup(QStringLiteral("Dialog"), QStringLiteral(" Task Options"), 1);
    eb->SetGroupChild(QStringLiteral("Dialog"), picDialog);
    eb->AddGroup(QStringLiteral("Editing"), QStringLiteral("Task Basket"), 1);
    eb->SetGroupChild(QStringLiteral("Editing"), picEditPreview);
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
        EditMode = 1;
        cmdPreviewType->setEnabled(false);
        bPreviewUnconfirmed = false;
        ImageSnapshot[0] = ibMain->ImageToVariant(kVariantFormat);
        CmdPreviewEdit->setText(QStringLiteral("     Finish"));
        subResize();
    } else {
        splMain->setLeftOrTopControl(splRight);
        splRight->setRightOrBottomControl(splView);
        if (splView->RightOrBottomControl())
            splView->setLeftOrTopControl(picView);
        mnuPreview[0]->setText(QStringLiteral("Edit/Enhance image"));
        EditMode = 0;
        CmdPreviewEdit->setText(QStringLiteral("     Edit"));
        ImageSnapshot[0] = ImageData();
        cmdPreviewType->setEnabled(true);
        if (!bPreviewOptimized && !ImageSnapshot[1].isNull())
            ibMain->ImageFromVariant(kVariantFormat, ImageSnapshot[1]);
        subResize();
    }
}
