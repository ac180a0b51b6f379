// Edit mode driven through the real window: entering and leaving, choosing a
// task, previewing, confirming, resetting, the task list commands and the
// question about an unconfirmed preview.
#include "main_form_fixture.h"

#include "controls/Splitter.h"
#include "controls/isExplorerBar.h"
#include "editing/TaskPanels.h"
#include "editing/TaskProcessor.h"
#include "platform/ImageBox.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>

namespace {

// Left half red, right half blue: a flip shows at once.
QImage halves(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(qRgb(255, 0, 0));
    for (int y = 0; y < h; ++y)
        for (int x = w / 2; x < w; ++x)
            img.setPixel(x, y, qRgb(0, 0, 255));
    return img;
}

QImage pictureOf(const ImageData& data)
{
    ImageCore box;
    box.ImageFromVariant(7, data);
    return box.PictureObject().convertToFormat(QImage::Format_RGB32);
}

class EditModeTest : public MainFormTest {
protected:
    QImage loaded;
    void SetUp() override
    {
        MainFormTest::SetUp();
        const QString f = folder("photos");
        loaded = halves(80, 60);
        fixtures::saveQt(loaded, f + "/a.png", "png");
        list(f, 1);
        QTreeWidgetItem* r = row("a.png");
        ASSERT_NE(r, nullptr);
        form->subShowItem(r);
        ASSERT_TRUE(form->ibMain->ImageLoaded());
        ASSERT_FALSE(form->inEditMode());
        form->CmdPreviewEdit_Click();
        ASSERT_TRUE(form->inEditMode());
    }
    void TearDown() override
    {
        EditMode = 0;
        MainFormTest::TearDown();
    }
    TaskPanelControls& c() { return *form->tp; }
    QImage shown() const { return form->ibMain->PictureObject().convertToFormat(QImage::Format_RGB32); }
    void choose(const QString& key) { form->eb_ItemClick(QStringLiteral("Special Group"), key); }
    QString dialogCaption() const
    {
        for (const auto& g : form->eb->model().Groups)
            if (g.Key == QStringLiteral("Dialog"))
                return g.Caption;
        return {};
    }
    static void leave(QWidget* w)
    {
        QFocusEvent e(QEvent::FocusOut);
        QCoreApplication::sendEvent(w, &e);
    }
    static void answerFileDialog(const QString& path)
    {
        fakeUi().onDialog = [path](QDialog* d) {
            auto* fd = qobject_cast<QFileDialog*>(d);
            if (!fd || path.isEmpty())
                return int(QDialog::Rejected);
            fd->selectFile(path);
            return int(QDialog::Accepted);
        };
    }
};

TEST_F(EditModeTest, EnteringAndLeavingSwapsThePanesCaptionsAndSnapshot)
{
    EXPECT_EQ(form->splMain->LeftOrTopControl(), nullptr);
    EXPECT_EQ(form->splRight->RightOrBottomControl(), nullptr);
    EXPECT_EQ(form->mnuPreview[0]->text(), QStringLiteral("Back to Explorer view"));
    EXPECT_EQ(form->CmdPreviewEdit->text(), QStringLiteral("     Finish"));
    EXPECT_EQ(EditMode, 1);
    EXPECT_FALSE(form->cmdPreviewType->isEnabled());
    EXPECT_EQ(pictureOf(ImageSnapshot[0]), loaded);
    EXPECT_EQ(dialogCaption(), QStringLiteral("Options"));
    EXPECT_EQ(form->taskPanels[kPanelNothing]->isVisibleTo(form->picDialog), true);
    EXPECT_EQ(c().cmdOK->text(), QStringLiteral("Finish"));
    EXPECT_FALSE(c().cmdApply->isEnabled());

    // A chosen, previewed task is thrown away on leaving; "Finish" leaves.
    choose(QStringLiteral("Flip"));
    form->cmdApply_Click();
    EXPECT_NE(shown(), loaded);
    fakeUi().answers = {vbYes};
    choose(QStringLiteral("Nothing"));
    EXPECT_EQ(form->lvEditBatch->topLevelItemCount(), 1);
    c().cmdOK->click();
    EXPECT_FALSE(form->inEditMode());
    EXPECT_EQ(form->splMain->LeftOrTopControl(), form->splRight);
    EXPECT_EQ(form->splRight->RightOrBottomControl(), form->splView);
    EXPECT_EQ(form->mnuPreview[0]->text(), QStringLiteral("Edit/Enhance image"));
    EXPECT_EQ(form->CmdPreviewEdit->text(), QStringLiteral("     Edit"));
    EXPECT_EQ(EditMode, 0);
    EXPECT_TRUE(ImageSnapshot[0].isNull());
    EXPECT_TRUE(form->cmdPreviewType->isEnabled());
}

TEST_F(EditModeTest, EachTaskShowsItsPanelWithTheStoredValues)
{
    TaskOptionsType& o = SettingsRecord.TaskOptions;
    o.Rotate.Degrees = 30;
    o.Blur.Amount = 4;
    o.Text.Text = QStringLiteral("Stored text");
    o.Text.Alignment = 2;
    o.Canvas.Margin = {5, 6, 7, 8};
    o.Frame.Style = 1;
    o.Frame.Size = 33;
    o.Shadow.ShadowImage = 3;
    o.Crop.SelectMode = 1;
    struct Case {
        const char* key;
        int panel;
        const char* caption;
        std::function<void(TaskPanelControls&, frmMain&)> check;
    };
    const Case cases[] = {
        {"Rotate", kPanelRotate, "Task Option - Rotate",
         [](TaskPanelControls& c, frmMain& f) {
             EXPECT_EQ(c.txtDegrees->text(), QStringLiteral("30"));
             EXPECT_EQ(c.sbDegrees->value(), 30);
             EXPECT_TRUE(c.FrameBackColor->isVisibleTo(f.picEditPanel));
         }},
        {"Blur", kPanelBlur, "Task Option - Blur",
         [](TaskPanelControls& c, frmMain&) {
             EXPECT_EQ(c.sldBlur->value(), 4);
             EXPECT_EQ(c.lblBlur->text(), QStringLiteral("4"));
         }},
        {"Text", kPanelText, "Task Option - Add Text",
         [](TaskPanelControls& c, frmMain&) {
             EXPECT_EQ(c.txtDraw->text(), QStringLiteral("Stored text"));
             EXPECT_TRUE(c.OptTextAlignment[2]->isChecked());
         }},
        {"Canvas", kPanelCanvas, "Task Option - Canvas",
         [](TaskPanelControls& c, frmMain&) {
             EXPECT_EQ(c.txtCanvasCustom[0]->text(), QStringLiteral("5"));
             EXPECT_EQ(c.txtCanvasCustom[3]->text(), QStringLiteral("8"));
         }},
        {"Frame", kPanelFrame, "Task Option - Frame",
         [](TaskPanelControls& c, frmMain& f) {
             EXPECT_TRUE(c.OptFrameStyle[1]->isChecked());
             EXPECT_EQ(c.txtFrameSize->text(), QStringLiteral("33"));
             EXPECT_TRUE(c.picFrameColor->isVisibleTo(f.taskPanels[kPanelFrame]));
             EXPECT_FALSE(c.picFrameImage->isVisibleTo(f.taskPanels[kPanelFrame]));
         }},
        {"Shadow", kPanelShadow, "Task Option - Shadow",
         [](TaskPanelControls& c, frmMain& f) {
             EXPECT_TRUE(c.OptShadow[3]->isChecked());
             EXPECT_EQ(f.SelectedArtIndex, 11);
         }},
        {"Crop", kPanelCrop, "Task Option - Crop",
         [](TaskPanelControls& c, frmMain& f) {
             EXPECT_TRUE(c.frameCropFixed->isVisibleTo(f.taskPanels[kPanelCrop]));
             EXPECT_EQ(c.txtCropRight->text(), QStringLiteral("80"));
             EXPECT_EQ(c.txtCropBot->text(), QStringLiteral("60"));
         }},
        {"Invert", kPanelNothing, "Task Option - Invert",
         [](TaskPanelControls& c, frmMain&) {
             EXPECT_EQ(c.lblNothing->text(),
                       QStringLiteral("No Options Available. Click 'Preview' or 'Confirm' below to continue."));
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.key);
        choose(QLatin1String(k.key));
        EXPECT_EQ(dialogCaption(), QLatin1String(k.caption));
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(form->taskPanels[size_t(i)]->isVisibleTo(form->picDialog), i == k.panel) << i;
        EXPECT_EQ(c().cmdOK->text(), QStringLiteral("Confirm"));
        k.check(c(), *form);
    }
    choose(QStringLiteral("RedEye"));
    EXPECT_FALSE(c().cmdApply->isEnabled());
    EXPECT_FALSE(c().cmdOK->isEnabled());
}

TEST_F(EditModeTest, PreviewChangesTheWorkingImageOnlyAndTwiceDoesNothing)
{
    choose(QStringLiteral("Flip"));
    c().optFlip[0]->click();
    form->cmdApply_Click();
    EXPECT_EQ(shown(), loaded.mirrored(true, false));
    EXPECT_EQ(pictureOf(ImageSnapshot[0]), loaded);
    EXPECT_EQ(pictureOf(ImageSnapshot[1]), loaded);
    EXPECT_EQ(CurrentTask.p[0], QStringLiteral("0"));
    EXPECT_TRUE(form->bPreviewUnconfirmed);
    // Nothing changed: the second press must not flip back.
    form->cmdApply_Click();
    EXPECT_EQ(shown(), loaded.mirrored(true, false));

    // Reset puts the working image back and reloads the panel.
    EXPECT_TRUE(form->cmdReset->isEnabled());
    form->cmdReset_Click();
    EXPECT_EQ(shown(), loaded);
    EXPECT_TRUE(form->bNothingPreviewed);
    EXPECT_FALSE(form->bPreviewUnconfirmed);
}

TEST_F(EditModeTest, ConfirmWithoutPreviewStoresTheRowAndTheFileRoundTrips)
{
    choose(QStringLiteral("Rotate"));
    c().txtDegrees->setText(QStringLiteral("15"));
    c().chkRotateResample->setChecked(false);
    c().cmdOK->click();
    ASSERT_EQ(form->lvEditPreview->topLevelItemCount(), 1);
    ASSERT_EQ(form->lvEdit->topLevelItemCount(), 1);
    EXPECT_EQ(form->lvEditPreview->topLevelItem(0)->text(0), fncTaskName(kTaskRotate));
    EXPECT_GT(form->ibMain->PixelWidth(), 80);
    EXPECT_EQ(pictureOf(ImageSnapshot[0]), shown());
    EXPECT_EQ(CurrentTask.code, kTaskNone);
    EXPECT_EQ(SettingsRecord.TaskOptions.Rotate.Degrees, 15);
    const QImage rotated = shown();

    // Crop typed: the second row.
    choose(QStringLiteral("Crop"));
    c().optCropSelect[1]->click();
    c().txtCropLeft->setText(QStringLiteral("10"));
    c().txtCropTop->setText(QStringLiteral("5"));
    c().txtCropRight->setText(QStringLiteral("50"));
    c().txtCropBot->setText(QStringLiteral("45"));
    c().cmdOK->click();
    ASSERT_EQ(form->lvEditBatch->topLevelItemCount(), 2);
    EXPECT_EQ(form->ibMain->PixelWidth(), 40);
    EXPECT_EQ(form->ibMain->PixelHeight(), 40);

    const QString path = dir.filePath("list.tbf");
    answerFileDialog(path);
    form->cmdEditBar_Click(2);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("\"2\",\"rotate\",\"False\",\"15\",\"")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("\"8\",\"crop\",\"True\",\"0\",\"10\",\"5\",\"50\",\"45\",\"\""))
        << lines[1].toStdString();

    // New empties the list and shows the loaded image; open brings both rows back.
    form->cmdEditBar_Click(0);
    EXPECT_EQ(form->lvEdit->topLevelItemCount(), 0);
    EXPECT_EQ(shown(), loaded);
    answerFileDialog(path);
    form->cmdEditBar_Click(1);
    EXPECT_EQ(form->lvEditPreview->topLevelItemCount(), 2);
    EXPECT_EQ(form->ibMain->PixelWidth(), 40);
    EXPECT_EQ(pictureOf(ImageSnapshot[0]), shown());

    // A row click shows the loaded image with the tasks up to that row.
    form->lvEditPreview->setCurrentItem(form->lvEditPreview->topLevelItem(0));
    form->lvEditTask_ItemClick(form->lvEditPreview);
    EXPECT_EQ(shown(), rotated);

    // A damaged file leaves the list as it was and says so.
    const QString bad = dir.filePath("bad.tbf");
    QFile b(bad);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    b.write("\"2\",\"rot");
    b.close();
    fakeUi().messages.clear();
    answerFileDialog(bad);
    form->cmdEditBar_Click(1);
    EXPECT_EQ(form->lvEditBatch->topLevelItemCount(), 2);
    bool told = false;
    for (const auto& m : fakeUi().messages)
        told = told || m.prompt.startsWith(QStringLiteral("Error opening task basket!"));
    EXPECT_TRUE(told);
}

TEST_F(EditModeTest, TheUnconfirmedPreviewQuestionHasThreeAnswers)
{
    struct Case {
        int answer;
        int rows;
        int code;
        bool flipped;
    };
    const Case cases[] = {{vbYes, 1, kTaskRotate, true}, {vbNo, 0, kTaskRotate, false}, {vbCancel, 0, kTaskFlip, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.answer);
        form->cmdEditBar_Click(0);
        ImageSnapshot[0] = ImageSnapshot[1];
        form->ibMain->ImageFromVariant(7, ImageSnapshot[1]);
        CurrentTask.code = kTaskNone;
        form->bPreviewUnconfirmed = false;
        choose(QStringLiteral("Flip"));
        form->cmdApply_Click();
        fakeUi().messages.clear();
        fakeUi().answers = {k.answer};
        choose(QStringLiteral("Rotate"));
        ASSERT_EQ(fakeUi().messages.size(), 1u);
        EXPECT_EQ(
            fakeUi().messages[0].prompt,
            QStringLiteral("The image has been modified!\r\nDo you want to confirm the changes made to the image?"));
        EXPECT_EQ(fakeUi().messages[0].style, vbYesNoCancel | vbInformation);
        EXPECT_EQ(form->lvEditBatch->topLevelItemCount(), k.rows);
        EXPECT_EQ(CurrentTask.code, k.code);
        EXPECT_EQ(shown() != loaded, k.flipped);
        EXPECT_EQ(form->taskPanels[kPanelRotate]->isVisibleTo(form->picDialog), k.code == kTaskRotate);
    }
    // Choosing a task with nothing previewed asks nothing.
    form->bPreviewUnconfirmed = false;
    fakeUi().messages.clear();
    choose(QStringLiteral("Blur"));
    EXPECT_TRUE(fakeUi().messages.empty());
}

TEST_F(EditModeTest, NumberBoxesRefillClampAndKeepTheRatio)
{
    choose(QStringLiteral("Rotate"));
    c().txtDegrees->clear();
    EXPECT_EQ(c().txtDegrees->text(), QStringLiteral("45"));
    EXPECT_EQ(c().txtDegrees->selectedText(), QStringLiteral("45"));
    c().txtDegrees->setText(QStringLiteral("-20"));
    leave(c().txtDegrees);
    EXPECT_EQ(c().txtDegrees->text(), QStringLiteral("0"));
    form->cmdAngle_Click(3);
    EXPECT_EQ(c().txtDegrees->text(), QStringLiteral("-45"));

    choose(QStringLiteral("Canvas"));
    c().txtCanvasCustom[1]->setText(QStringLiteral("1000"));
    leave(c().txtCanvasCustom[1]);
    EXPECT_EQ(c().txtCanvasCustom[1]->text(), QStringLiteral("800"));

    choose(QStringLiteral("Text"));
    c().txtTextAngle->setText(QStringLiteral("-20"));
    leave(c().txtTextAngle);
    EXPECT_EQ(c().vsbTextAngle->value(), -20);
    form->cboPosition->setCurrentIndex(9);
    EXPECT_FALSE(c().picTextOrientation->isVisibleTo(form->taskPanels[kPanelText]));
    EXPECT_TRUE(c().picTextOrientationCustom->isVisibleTo(form->taskPanels[kPanelText]));
    EXPECT_TRUE(c().picLocation->isVisibleTo(form->picEditPanel));

    // 80 x 60 when edit mode was entered: width 40 gives height 30.
    choose(QStringLiteral("Resize"));
    c().optResize[0]->click();
    c().chkResizeRatio->setChecked(true);
    c().txtResizeWidth->setText(QStringLiteral("40"));
    EXPECT_EQ(c().txtResizeHeight->text(), QStringLiteral("30"));
    c().txtResizeHeight->setText(QStringLiteral("15"));
    EXPECT_EQ(c().txtResizeWidth->text(), QStringLiteral("20"));
}

TEST_F(EditModeTest, ConfirmedTaskOptionsSurviveARestart)
{
    choose(QStringLiteral("Text"));
    c().txtDraw->setText(QStringLiteral("Kept over restart"));
    c().OptTextAlignment[1]->click();
    c().cmdOK->click();
    ASSERT_EQ(form->lvEditBatch->topLevelItemCount(), 1);
    EditMode = 0;
    form->close();
    form.reset();
    SettingsRecord.TaskOptions = TaskOptionsType();
    form = std::make_unique<frmMain>();
    EXPECT_EQ(SettingsRecord.TaskOptions.Text.Text, QStringLiteral("Kept over restart"));
    EXPECT_EQ(SettingsRecord.TaskOptions.Text.Alignment, 1);
}

} // namespace
