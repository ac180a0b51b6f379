// Edit mode driven through the real window: entering and leaving, choosing a
// task, previewing, confirming, resetting, the task list commands and the
// question about an unconfirmed preview.
#include "ClippedTexts.h"
#include "SnapshotPictures.h"
#include "main_form_fixture.h"

#include "PipeGuard.h"
#include "Readers.h"

#include "basket/BasketItem.h"
#include "basket/MultiPageWriter.h"

#include "controls/Splitter.h"
#include "controls/isExplorerBar.h"
#include "editing/EditSession.h"
#include "editing/TaskList.h"
#include "editing/TaskPanels.h"
#include "editing/TaskProcessor.h"
#include "mainwindow/EditPane.h"
#include "platform/ImageBox.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFocusEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QWheelEvent>
#include <QtTest/QTest>
#include <functional>
#include <sys/stat.h>

namespace {

using editpictures::halves;
using editpictures::pictureOf;

// Drives the edit mode of the main window on one small picture, with every test starting on an 80
// x 60 image already opened for editing. The tests pick a task with choose(), press Preview or
// Confirm through the session or its buttons, and compare shown() with the picture kept in loaded.
// Questions and file dialogs are answered by fakeUi(), whose answers must be set before the call
// that asks. Panels are filled from the global SettingsRecord at the moment a task is chosen, so
// stored options are written before choose(). A test that destroys the form must build another,
// since TearDown still reaches into it.
class EditModeTest : public MainFormTest {
protected:
    // The picture as written to a.png. PNG keeps every pixel, so an untouched working image must
    // equal this one exactly.
    QImage loaded;
    void SetUp() override
    {
        // The base class comes first because folder(), list() and form are used right after it. A
        // failed ASSERT in here makes GoogleTest skip the test body but still run TearDown.
        MainFormTest::SetUp();
        const QString f = folder("photos");
        loaded = halves(80, 60);
        fixtures::saveQt(loaded, f + "/a.png", "png");
        list(f, 1);
        QTreeWidgetItem* r = row("a.png");
        ASSERT_NE(r, nullptr);
        // The picture has to be in the preview before the edit command, as that is what edit mode
        // takes over. The asserts around the command prove that it was the command that switched
        // the mode.
        form->previewPane()->subShowItem(r);
        ASSERT_TRUE(form->previewPane()->ibMain->ImageLoaded());
        ASSERT_FALSE(form->inEditMode());
        form->CmdPreviewEdit_Click();
        ASSERT_TRUE(form->inEditMode());
    }
    void TearDown() override
    {
        // Writes 0, the value the session holds outside edit mode, straight into the state before
        // the base class takes the window down. Nothing of the normal way out runs here, so a test
        // that cares about leaving must do it itself.
        form->editPane()->session()->editState.mode = 0;
        MainFormTest::TearDown();
    }
    // Looked up anew on each call, so it follows a form that a test has replaced. A reference kept
    // from before the replacement would dangle.
    TaskPanelControls& c() { return *form->editPane()->session()->tp; }
    // QImage equality also compares the format, so the picture is brought to RGB32 before it is
    // compared with loaded. Without that, equal pixels in another format would count as a
    // difference.
    QImage shown() const { return form->previewPane()->ibMain->PictureObject().convertToFormat(QImage::Format_RGB32); }
    // Calls the item handler directly, without a mouse click. The key "Nothing" puts the pane back
    // to no task. Tests that read positions afterwards call processEvents() first, so that pending
    // layout and scrolling are done.
    void choose(const QString& key) { form->editPane()->session()->eb_ItemClick(QStringLiteral("Special Group"), key); }
    // Reads the caption from the bar's model. With no "Dialog" group the result is an empty
    // string, which fails the comparison in the caller.
    QString dialogCaption() const
    {
        for (const auto& g : form->editPane()->eb->model().Groups)
            if (g.Key == QStringLiteral("Dialog"))
                return g.Caption;
        return {};
    }
    // Delivers a focus-out event at once, without moving the real focus, so the checks a box makes
    // on being left can run in a window that is neither shown nor active. sendEvent() does not
    // take ownership, hence the event on the stack.
    static void leave(QWidget* w)
    {
        QFocusEvent e(QEvent::FocusOut);
        QCoreApplication::sendEvent(w, &e);
    }
    // Installs the answer for file dialogs opened later and leaves it in place until it is
    // replaced. The path is captured by value because the handler outlives this call. Another kind
    // of dialog, or an empty path, is answered with Rejected.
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

TEST_F(EditModeTest, AChosenTaskBringsItsOptionsAndButtonsIntoView)
{
    // The window's size at its first start: the options lie below the task chart.
    form->resize(1024, 700);
    // The window is shown and its events are processed before any position is read, since the test
    // is about what lies inside the visible part of the pane.
    form->show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(form->inEditMode());
    for (const char* task : {"Rotate", "Resize", "Flip", "Invert", "Contrast"}) {
        SCOPED_TRACE(task);
        choose(QLatin1String(task));
        QCoreApplication::processEvents();
        for (QPushButton* b : {c().cmdApply, c().cmdOK}) {
            // The button's rectangle in the coordinates of the pane. contains() asks for the whole
            // rectangle, so a button cut by the lower edge fails as much as one scrolled out of
            // sight.
            const QRect shown(b->mapTo(form->editPane()->eb, QPoint(0, 0)), b->size());
            EXPECT_TRUE(form->editPane()->eb->rect().contains(shown)) << b->text().toStdString();
        }
        // With none chosen (as on entering edit mode or after a confirm), the chart shows from its top.
        choose(QStringLiteral("Nothing"));
        QCoreApplication::processEvents();
        EXPECT_EQ(form->editPane()->eb->scrollBar()->value(), 0);
    }
}

// A click on a Tasks Chart item opens that task's panel, and only that one,
// at any window height (the pane scrolls to the chosen task's options) and
// after a Confirm (the pane scrolls back to the chart's top).
TEST_F(EditModeTest, OneClickInTheTasksChartIsOneTask)
{
    // Item key and the caption its panel must show. The two are not derivable from each other:
    // "Text" gives "Add Text", and "RedEye" has no "Task Option" prefix.
    const std::pair<const char*, const char*> items[] = {
        {"Resize", "Task Option - Resize"},     {"Canvas", "Task Option - Canvas"},
        {"Crop", "Task Option - Crop"},         {"Rotate", "Task Option - Rotate"},
        {"Flip", "Task Option - Flip"},         {"Invert", "Task Option - Invert"},
        {"Contrast", "Task Option - Contrast"}, {"Sharpen", "Task Option - Sharpen"},
        {"Blur", "Task Option - Blur"},         {"Brightness", "Task Option - Brightness"},
        {"Text", "Task Option - Add Text"},     {"Watermark", "Task Option - Watermark/merge"},
        {"Mask", "Task Option - Mask"},         {"Shadow", "Task Option - Shadow"},
        {"Frame", "Task Option - Frame"},       {"RedEye", "Red-Eye Correction"},
    };
    const QSize sizes[] = {{1024, 700}, {1370, 840}, {1280, 1000}, {1024, 560}};
    form->show();
    // Becomes true once a click has left the pane scrolled, at any size. It proves at the end that
    // the scrolling path was really taken, which a window tall enough for everything would not do.
    bool scrolled = false;
    for (const QSize& size : sizes) {
        form->resize(size);
        form->subResize();
        QCoreApplication::processEvents();
        for (const auto& [key, caption] : items) {
            SCOPED_TRACE(std::to_string(size.height()) + " " + key);
            // The pointer goes where the item is drawn now, scrolled into view as a user would.
            auto itemRect = [&, key = key] {
                for (const auto& it : form->editPane()->eb->model().SpecialGroup.Items)
                    if (it.Key == QLatin1String(key))
                        return QRect(QPoint(it.ItemRect.Left, it.ItemRect.Top),
                                     QPoint(it.ItemRect.Right - 1, it.ItemRect.Bottom - 1));
                // An unknown key gives a null rectangle. contains() is false for that, so the
                // assert before the click stops the test.
                return QRect();
            };
            // Near the icon (where every item is) and across the item's height.
            for (int at = 0; at < 3; ++at) {
                // The previous click may have scrolled the chart away. Going back to the top must
                // bring the item into view, which the assert below checks before the pointer is
                // placed.
                if (!form->editPane()->eb->rect().contains(itemRect()))
                    form->editPane()->eb->scrollBar()->setValue(0);
                const QRect r = itemRect();
                ASSERT_TRUE(form->editPane()->eb->rect().contains(r));
                // Top row, middle and bottom row of the item in turn, two pixels in from its left
                // edge. The outer rows catch hit areas that overlap a neighbour or stop short of
                // the drawn item.
                const QPoint point(r.left() + 2, at == 0 ? r.top() : at == 1 ? r.center().y() : r.bottom());
                // Cleared before each click, so that a message found afterwards belongs to this
                // click alone.
                fakeUi().messages.clear();
                QTest::mouseClick(form->editPane()->eb, Qt::LeftButton, Qt::NoModifier, point);
                QCoreApplication::processEvents();
                EXPECT_EQ(dialogCaption(), QLatin1String(caption)) << "clicked at " << point.x() << "," << point.y();
                EXPECT_TRUE(fakeUi().messages.empty()) << "no second task asked about the first";
                // Read after the events have run, when the pane has moved to the chosen task's
                // options.
                scrolled = scrolled || form->editPane()->eb->scrollBar()->value() > 0;
            }
            // A confirmed task scrolls the chart back to its top before the next click.
            if (QLatin1String(key) == QLatin1String("Flip") || QLatin1String(key) == QLatin1String("Sharpen")) {
                c().cmdOK->click();
                QCoreApplication::processEvents();
                // "Options" is the caption with no task chosen, the same one as on entering edit
                // mode.
                EXPECT_EQ(dialogCaption(), QStringLiteral("Options"));
            }
        }
    }
    EXPECT_TRUE(scrolled) << "at some height the pane scrolls to the chosen task";
    form->hide();
}

// The Options group is as tall as the chosen task's panel: the Task Basket
// follows right below its buttons, not below room for the tallest panel.
TEST_F(EditModeTest, TheTaskBasketFollowsTheChosenTasksButtons)
{
    form->resize(1024, 700);
    form->show();
    QCoreApplication::processEvents();
    for (const char* task : {"Nothing", "Invert", "Flip", "Blur", "Rotate", "Text", "Crop", "Frame"}) {
        SCOPED_TRACE(task);
        choose(QLatin1String(task));
        QCoreApplication::processEvents();
        // Stays -1 if the model has no "Editing" group, and the first comparison below then fails
        // instead of passing by chance.
        int basketTop = -1;
        for (const auto& g : form->editPane()->eb->model().Groups)
            if (g.Key == QStringLiteral("Editing"))
                basketTop = g.HeaderRect.Top;
        // The y just under the Confirm button, in pane coordinates like the header's Top, so the
        // difference does not depend on how far the pane is scrolled.
        const int buttonsBottom = c().cmdOK->mapTo(form->editPane()->eb, QPoint(0, c().cmdOK->height())).y();
        EXPECT_GE(basketTop, buttonsBottom);
        // With the buttons ending at 500, the basket may start anywhere from 500 to 540. The lower
        // bound rules out overlap, the upper one a gap left for a taller panel.
        EXPECT_LE(basketTop - buttonsBottom, 40)
            << "the Task Basket lies " << basketTop - buttonsBottom << " pixels below the buttons";
    }
    form->hide();
}

TEST_F(EditModeTest, EnteringAndLeavingSwapsThePanesCaptionsAndSnapshot)
{
    // In edit mode the two splitters each give up one side. The matching checks after leaving show
    // the normal nesting, with splRight inside splMain and splView inside splRight.
    EXPECT_EQ(form->splitters().splMain->LeftOrTopControl(), nullptr);
    EXPECT_EQ(form->splitters().splRight->RightOrBottomControl(), nullptr);
    EXPECT_EQ(form->previewPane()->mnuPreview[0]->text(), QStringLiteral("Back to Explorer view"));
    EXPECT_EQ(form->previewPane()->CmdPreviewEdit->text(), QStringLiteral("     Finish"));
    EXPECT_EQ(form->editPane()->session()->editState.mode, 1);
    EXPECT_FALSE(form->previewPane()->cmdPreviewType->isEnabled());
    // Entering has put the picture into snapshot 0, the state that Reset goes back to. It is null
    // again once edit mode is left.
    EXPECT_EQ(pictureOf(form->editPane()->session()->ImageSnapshot[0]), loaded);
    EXPECT_EQ(dialogCaption(), QStringLiteral("Options"));
    // isVisibleTo() tells whether the panel would show if picDialog did, so it works although the
    // window itself is not on screen.
    EXPECT_EQ(form->editPane()->taskPanels[kPanelNothing]->isVisibleTo(form->editPane()->picDialog), true);
    // The same button has two roles: "Finish" with no task chosen, "Confirm" with one. Preview has
    // nothing to act on yet and is disabled.
    EXPECT_EQ(c().cmdOK->text(), QStringLiteral("Finish"));
    EXPECT_FALSE(c().cmdApply->isEnabled());

    // A chosen, previewed task is thrown away on leaving; "Finish" leaves.
    choose(QStringLiteral("Flip"));
    form->editPane()->session()->cmdApply_Click();
    EXPECT_NE(shown(), loaded);
    // Choosing another item while a preview is pending asks whether to keep it. The Yes queued
    // here turns the flip into the one row counted below.
    fakeUi().answers = {vbYes};
    choose(QStringLiteral("Nothing"));
    EXPECT_EQ(form->editPane()->lvEditBatch->topLevelItemCount(), 1);
    // No task is chosen any more, so this press finishes editing instead of confirming.
    c().cmdOK->click();
    EXPECT_FALSE(form->inEditMode());
    EXPECT_EQ(form->splitters().splMain->LeftOrTopControl(), form->splitters().splRight);
    EXPECT_EQ(form->splitters().splRight->RightOrBottomControl(), form->splitters().splView);
    EXPECT_EQ(form->previewPane()->mnuPreview[0]->text(), QStringLiteral("Edit/Enhance image"));
    EXPECT_EQ(form->previewPane()->CmdPreviewEdit->text(), QStringLiteral("     Edit"));
    EXPECT_EQ(form->editPane()->session()->editState.mode, 0);
    EXPECT_TRUE(form->editPane()->session()->ImageSnapshot[0].isNull());
    EXPECT_TRUE(form->previewPane()->cmdPreviewType->isEnabled());
}

TEST_F(EditModeTest, EachTaskShowsItsPanelWithTheStoredValues)
{
    // A reference to the global record, filled before the first choose() because each panel reads
    // its values when its task is chosen.
    TaskOptionsType& o = SettingsRecord.TaskOptions;
    o.Rotate.Degrees = 30;
    o.Blur.Amount = 4;
    o.Text.Text = QStringLiteral("Stored text");
    o.Text.Alignment = 2;
    // Four different margins, so that boxes mixed up with each other would show: box 0 must hold 5
    // and box 3 must hold 8.
    o.Canvas.Margin = {5, 6, 7, 8};
    o.Frame.Style = 1;
    o.Frame.Size = 33;
    o.Shadow.ShadowImage = 3;
    o.Crop.SelectMode = 1;
    // The check gets the controls and the form as arguments, so its lambdas need no captures.
    // Inside them c is the parameter and hides the fixture's c().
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
             EXPECT_TRUE(c.FrameBackColor->isVisibleTo(f.editPane()->session()->picEditPanel));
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
             EXPECT_TRUE(c.picFrameColor->isVisibleTo(f.editPane()->taskPanels[kPanelFrame]));
             EXPECT_FALSE(c.picFrameImage->isVisibleTo(f.editPane()->taskPanels[kPanelFrame]));
         }},
        {"Shadow", kPanelShadow, "Task Option - Shadow",
         [](TaskPanelControls& c, frmMain& f) {
             EXPECT_TRUE(c.OptShadow[3]->isChecked());
             // The stored picture number 3 marks radio button 3, while the session keeps the same
             // choice as art index 11. The two numberings must not be mixed.
             EXPECT_EQ(f.editPane()->session()->SelectedArtIndex, 11);
         }},
        {"Crop", kPanelCrop, "Task Option - Crop",
         [](TaskPanelControls& c, frmMain& f) {
             EXPECT_TRUE(c.frameCropFixed->isVisibleTo(f.editPane()->taskPanels[kPanelCrop]));
             // No crop corner is stored above. The right and bottom boxes show the size of the 80
             // x 60 picture, which selects all of it.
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
        // Checks all sixteen panels, so one left visible from the previous case is found too.
        // Nothing is previewed in this loop, and so moving from task to task asks no question.
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(form->editPane()->taskPanels[size_t(i)]->isVisibleTo(form->editPane()->picDialog), i == k.panel) << i;
        EXPECT_EQ(c().cmdOK->text(), QStringLiteral("Confirm"));
        k.check(c(), *form);
    }
    // For this task both Preview and Confirm are disabled as soon as it is chosen.
    choose(QStringLiteral("RedEye"));
    EXPECT_FALSE(c().cmdApply->isEnabled());
    EXPECT_FALSE(c().cmdOK->isEnabled());
}

TEST_F(EditModeTest, PreviewChangesTheWorkingImageOnlyAndTwiceDoesNothing)
{
    choose(QStringLiteral("Flip"));
    // Option 0 is the left to right flip. It is stored in the task as the text "0" and equals
    // mirrored(true, false).
    c().optFlip[0]->click();
    form->editPane()->session()->cmdApply_Click();
    EXPECT_EQ(shown(), loaded.mirrored(true, false));
    // A preview changes only what is shown. Snapshot 0, the last confirmed state, and snapshot 1,
    // the picture editing started from, must both stay as they were.
    EXPECT_EQ(pictureOf(form->editPane()->session()->ImageSnapshot[0]), loaded);
    EXPECT_EQ(pictureOf(form->editPane()->session()->ImageSnapshot[1]), loaded);
    EXPECT_EQ(form->editPane()->session()->editState.task.p[0], QStringLiteral("0"));
    EXPECT_TRUE(form->editPane()->session()->bPreviewUnconfirmed);
    // Nothing changed: the second press must not flip back.
    form->editPane()->session()->cmdApply_Click();
    EXPECT_EQ(shown(), loaded.mirrored(true, false));

    // Reset puts the working image back and reloads the panel.
    EXPECT_TRUE(form->editPane()->cmdReset->isEnabled());
    // Going back also clears the pending preview: with bPreviewUnconfirmed false, the next choice
    // of a task has nothing to ask about.
    form->editPane()->session()->cmdReset_Click();
    EXPECT_EQ(shown(), loaded);
    EXPECT_TRUE(form->editPane()->session()->bNothingPreviewed);
    EXPECT_FALSE(form->editPane()->session()->bPreviewUnconfirmed);
}

TEST_F(EditModeTest, ConfirmWithoutPreviewStoresTheRowAndTheFileRoundTrips)
{
    choose(QStringLiteral("Rotate"));
    c().txtDegrees->setText(QStringLiteral("15"));
    c().chkRotateResample->setChecked(false);
    // Confirm is pressed with no preview before it, so it has to apply the rotation itself before
    // storing the row.
    c().cmdOK->click();
    // One confirmed task must appear in every view of the list: lvEditPreview and lvEdit here,
    // lvEditBatch after the second task.
    ASSERT_EQ(form->editPane()->lvEditPreview->topLevelItemCount(), 1);
    ASSERT_EQ(form->editPane()->lvEdit->topLevelItemCount(), 1);
    EXPECT_EQ(form->editPane()->lvEditPreview->topLevelItem(0)->text(0), fncTaskName(kTaskRotate));
    // The frame grows to hold the turned picture: 80 x cos 15 + 60 x sin 15 is about 93 pixels.
    // Only growth is checked, as the exact size depends on rounding.
    EXPECT_GT(form->previewPane()->ibMain->PixelWidth(), 80);
    // Confirming moves snapshot 0 forward to the new picture and clears the current task, so the
    // next task builds on the rotated image. The options used are written to the settings as well.
    EXPECT_EQ(pictureOf(form->editPane()->session()->ImageSnapshot[0]), shown());
    EXPECT_EQ(form->editPane()->session()->editState.task.code, kTaskNone);
    EXPECT_EQ(SettingsRecord.TaskOptions.Rotate.Degrees, 15);
    // Kept for the row click further down, which must bring back exactly this stage.
    const QImage rotated = shown();

    // Crop typed: the second row.
    choose(QStringLiteral("Crop"));
    c().optCropSelect[1]->click();
    // The boxes hold edges, not a size: 50 - 10 and 45 - 5 give the 40 x 40 result checked below.
    c().txtCropLeft->setText(QStringLiteral("10"));
    c().txtCropTop->setText(QStringLiteral("5"));
    c().txtCropRight->setText(QStringLiteral("50"));
    c().txtCropBot->setText(QStringLiteral("45"));
    c().cmdOK->click();
    ASSERT_EQ(form->editPane()->lvEditBatch->topLevelItemCount(), 2);
    EXPECT_EQ(form->previewPane()->ibMain->PixelWidth(), 40);
    EXPECT_EQ(form->previewPane()->ibMain->PixelHeight(), 40);

    const QString path = dir.filePath("list.tbf");
    // The answer must be in place before the command, because the dialog opens and closes inside
    // that call. Command 2 saves the list, 1 opens one and 0 starts a new one.
    answerFileDialog(path);
    form->editPane()->session()->cmdEditBar_Click(2);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_GE(lines.size(), 2);
    // Each row is one line of quoted fields, beginning with the task's code and name. The crop
    // line carries the typed edges in the order left, top, right, bottom. Only the start is
    // compared, so fields further on may change without breaking the test.
    EXPECT_TRUE(lines[0].startsWith("\"2\",\"rotate\",\"False\",\"15\",\"")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("\"8\",\"crop\",\"True\",\"0\",\"10\",\"5\",\"50\",\"45\",\"\""))
        << lines[1].toStdString();

    // New empties the list and shows the loaded image; open brings both rows back.
    form->editPane()->session()->cmdEditBar_Click(0);
    EXPECT_EQ(form->editPane()->lvEdit->topLevelItemCount(), 0);
    EXPECT_EQ(shown(), loaded);
    answerFileDialog(path);
    // Opening runs the tasks again on the loaded picture as well as filling the list, so the width
    // is 40 once more and snapshot 0 matches what is shown.
    form->editPane()->session()->cmdEditBar_Click(1);
    EXPECT_EQ(form->editPane()->lvEditPreview->topLevelItemCount(), 2);
    EXPECT_EQ(form->previewPane()->ibMain->PixelWidth(), 40);
    EXPECT_EQ(pictureOf(form->editPane()->session()->ImageSnapshot[0]), shown());

    // A row click shows the loaded image with the tasks up to that row.
    form->editPane()->lvEditPreview->setCurrentItem(form->editPane()->lvEditPreview->topLevelItem(0));
    form->editPane()->session()->lvEditTask_ItemClick(form->editPane()->lvEditPreview);
    EXPECT_EQ(shown(), rotated);

    // A damaged file leaves the list as it was and says so.
    const QString bad = dir.filePath("bad.tbf");
    QFile b(bad);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    // The second field has no closing quote and the record ends there. Closing the file writes the
    // bytes out before the open command reads them.
    b.write("\"2\",\"rot");
    b.close();
    fakeUi().messages.clear();
    answerFileDialog(bad);
    form->editPane()->session()->cmdEditBar_Click(1);
    EXPECT_EQ(form->editPane()->lvEditBatch->topLevelItemCount(), 2);
    bool told = false;
    // Searches all messages, so the test does not depend on how many are shown or in which order.
    for (const auto& m : fakeUi().messages)
        told = told || m.prompt.startsWith(QStringLiteral("Error opening task basket!"));
    EXPECT_TRUE(told);
}

// A row click shows an earlier stage; a task chosen and confirmed then is
// appended after the last row, so Preview and Confirm work on the image with
// every row, and the pages the list makes are what was shown.
TEST_F(EditModeTest, ConfirmAfterARowClickShowsWhatTheListMakes)
{
    choose(QStringLiteral("Flip"));
    c().optFlip[0]->click();
    c().cmdOK->click();
    choose(QStringLiteral("Crop"));
    c().optCropSelect[1]->click();
    c().txtCropLeft->setText(QStringLiteral("10"));
    c().txtCropTop->setText(QStringLiteral("5"));
    c().txtCropRight->setText(QStringLiteral("50"));
    c().txtCropBot->setText(QStringLiteral("45"));
    c().cmdOK->click();
    // The picture both rows make, built with Qt alone: flipped first, then the 40 x 40 piece at
    // 10,5. The order matters, as cropping first would keep other columns.
    const QImage working = loaded.mirrored(true, false).copy(10, 5, 40, 40);
    ASSERT_EQ(shown(), working);

    // The first row: the flipped 80 x 60 image.
    form->editPane()->lvEditPreview->setCurrentItem(form->editPane()->lvEditPreview->topLevelItem(0));
    form->editPane()->session()->lvEditTask_ItemClick(form->editPane()->lvEditPreview);
    ASSERT_EQ(shown(), loaded.mirrored(true, false));

    // Invert on top of both rows. A preview made from the first row's 80 x 60 stage would already
    // differ in size.
    QImage expected = working;
    expected.invertPixels();
    struct Case {
        const char* name;
        std::function<void()> act;
    };
    // The row click may come before the task is chosen or after it. Both orders must end up on the
    // picture with every row applied.
    const Case cases[] = {
        {"chosen after the click", [&] { choose(QStringLiteral("Invert")); }},
        {"clicked after choosing",
         [&] {
             choose(QStringLiteral("Invert"));
             form->editPane()->lvEditPreview->setCurrentItem(form->editPane()->lvEditPreview->topLevelItem(0));
             form->editPane()->session()->lvEditTask_ItemClick(form->editPane()->lvEditPreview);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case begins from the first row's stage, since the Reset of the previous case left
        // the full working picture on show.
        form->editPane()->lvEditPreview->setCurrentItem(form->editPane()->lvEditPreview->topLevelItem(0));
        form->editPane()->session()->lvEditTask_ItemClick(form->editPane()->lvEditPreview);
        k.act();
        c().cmdApply->click();
        EXPECT_EQ(shown(), expected) << "the preview is of the working image";
        // Reset goes back to the picture with both rows, not to the stage that the row click had
        // put on show.
        form->editPane()->cmdReset->click();
        EXPECT_EQ(shown(), working);
    }

    form->editPane()->lvEditPreview->setCurrentItem(form->editPane()->lvEditPreview->topLevelItem(0));
    form->editPane()->session()->lvEditTask_ItemClick(form->editPane()->lvEditPreview);
    choose(QStringLiteral("Invert"));
    // Confirmed without a preview this time, with an earlier stage on show. The task must go to
    // index 2, after the two existing rows, and the picture must include all three.
    c().cmdOK->click();
    ASSERT_EQ(form->editPane()->taskList->size(), 3);
    EXPECT_EQ(form->editPane()->taskList->at(2).code, kTaskNegative);
    EXPECT_EQ(shown(), expected);

    // The page the list makes of the file, read back by libtiff.
    const QString source = form->previewPane()->PreviewedFilePath;
    const QString out = dir.filePath("pages.tif");
    ASSERT_TRUE(fncWriteMultiPageFile(kMultiPageTiff, {BasketItem{"a", source, "80 X 60", "", "PNG", source, ""}},
                                      form->editPane()->taskList->records(), out, nullptr, 0, 0, 1));
    EXPECT_EQ(readers::tiffImage(out, 0), shown());
}

TEST_F(EditModeTest, TheUnconfirmedPreviewQuestionHasThreeAnswers)
{
    // For each answer: the rows in the list afterwards, the task that is then current, and whether
    // the picture on show still differs from the loaded one.
    struct Case {
        int answer;
        int rows;
        int code;
        bool flipped;
    };
    // Yes stores the flip and moves on to Rotate. No drops the flip and moves on. Cancel stores
    // nothing and stays on Flip with its preview still shown.
    const Case cases[] = {{vbYes, 1, kTaskRotate, true}, {vbNo, 0, kTaskRotate, false}, {vbCancel, 0, kTaskFlip, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.answer);
        // Puts the session back by hand before each answer. After Yes, snapshot 0 holds the
        // flipped picture, so it is copied again from snapshot 1. The cleared flag keeps
        // choose("Flip") from asking a question of its own.
        form->editPane()->session()->cmdEditBar_Click(0);
        form->editPane()->session()->ImageSnapshot[0] = form->editPane()->session()->ImageSnapshot[1];
        form->previewPane()->ibMain->ImageFromVariant(7, form->editPane()->session()->ImageSnapshot[1]);
        form->editPane()->session()->editState.task.code = kTaskNone;
        form->editPane()->session()->bPreviewUnconfirmed = false;
        choose(QStringLiteral("Flip"));
        form->editPane()->session()->cmdApply_Click();
        // Cleared after the preview and just before the choice, so exactly one message is
        // expected. The size is asserted because element 0 is read next.
        fakeUi().messages.clear();
        fakeUi().answers = {k.answer};
        choose(QStringLiteral("Rotate"));
        ASSERT_EQ(fakeUi().messages.size(), 1u);
        EXPECT_EQ(
            fakeUi().messages[0].prompt,
            QStringLiteral("The image has been modified!\r\nDo you want to confirm the changes made to the image?"));
        EXPECT_EQ(fakeUi().messages[0].style, vbYesNoCancel | vbInformation);
        EXPECT_EQ(form->editPane()->lvEditBatch->topLevelItemCount(), k.rows);
        EXPECT_EQ(form->editPane()->session()->editState.task.code, k.code);
        EXPECT_EQ(shown() != loaded, k.flipped);
        // The Rotate panel may appear only if the change of task went through. After Cancel it
        // must stay hidden.
        EXPECT_EQ(form->editPane()->taskPanels[kPanelRotate]->isVisibleTo(form->editPane()->picDialog), k.code == kTaskRotate);
    }
    // Choosing a task with nothing previewed asks nothing.
    form->editPane()->session()->bPreviewUnconfirmed = false;
    fakeUi().messages.clear();
    choose(QStringLiteral("Blur"));
    EXPECT_TRUE(fakeUi().messages.empty());
}

TEST_F(EditModeTest, NumberBoxesRefillClampAndKeepTheRatio)
{
    choose(QStringLiteral("Rotate"));
    // An emptied box fills itself with 45 and selects it, so the next typed digit replaces the
    // value instead of being added to it.
    c().txtDegrees->clear();
    EXPECT_EQ(c().txtDegrees->text(), QStringLiteral("45"));
    EXPECT_EQ(c().txtDegrees->selectedText(), QStringLiteral("45"));
    // setText() does not go through a validator, so the negative value gets in and is corrected
    // only on leaving the box. The angle button then writes -45, which is kept: the lower limit of
    // 0 applies to typed values.
    c().txtDegrees->setText(QStringLiteral("-20"));
    leave(c().txtDegrees);
    EXPECT_EQ(c().txtDegrees->text(), QStringLiteral("0"));
    form->editPane()->session()->cmdAngle_Click(3);
    EXPECT_EQ(c().txtDegrees->text(), QStringLiteral("-45"));

    choose(QStringLiteral("Canvas"));
    c().txtCanvasCustom[1]->setText(QStringLiteral("1000"));
    // Values over the limit are cut on leaving: 1000 becomes 800.
    leave(c().txtCanvasCustom[1]);
    EXPECT_EQ(c().txtCanvasCustom[1]->text(), QStringLiteral("800"));

    choose(QStringLiteral("Text"));
    c().txtTextAngle->setText(QStringLiteral("-20"));
    // Unlike the rotation box, this one keeps a negative angle and passes -20 on to its scroll
    // control.
    leave(c().txtTextAngle);
    EXPECT_EQ(c().vsbTextAngle->value(), -20);
    // Position 9 is the custom one. It swaps the orientation box for its custom version and brings
    // up the location picture.
    form->editPane()->cboPosition->setCurrentIndex(9);
    EXPECT_FALSE(c().picTextOrientation->isVisibleTo(form->editPane()->taskPanels[kPanelText]));
    EXPECT_TRUE(c().picTextOrientationCustom->isVisibleTo(form->editPane()->taskPanels[kPanelText]));
    EXPECT_TRUE(c().picLocation->isVisibleTo(form->editPane()->session()->picEditPanel));

    // 80 x 60 when edit mode was entered: width 40 gives height 30.
    choose(QStringLiteral("Resize"));
    c().optResize[0]->click();
    c().chkResizeRatio->setChecked(true);
    c().txtResizeWidth->setText(QStringLiteral("40"));
    EXPECT_EQ(c().txtResizeHeight->text(), QStringLiteral("30"));
    // The ratio works from the height too: 15 x 80 / 60 gives 20. Each box rewrites the other
    // without the change coming back to the box being edited.
    c().txtResizeHeight->setText(QStringLiteral("15"));
    EXPECT_EQ(c().txtResizeWidth->text(), QStringLiteral("20"));
}

// After a quarter turn the picture is 60 x 80: Retain Ratio keeps that ratio,
// on choosing Resize and after a Reset, not the 80 x 60 edit mode began with.
TEST_F(EditModeTest, RetainRatioFollowsThePictureTheResizeIsAppliedTo)
{
    choose(QStringLiteral("Rotate"));
    c().txtDegrees->setText(QStringLiteral("90"));
    // A quarter turn swaps the sides exactly, which the two asserts confirm before the ratio is
    // looked at.
    c().chkRotateResample->setChecked(false);
    c().cmdOK->click();
    ASSERT_EQ(form->previewPane()->ibMain->PixelWidth(), 60);
    ASSERT_EQ(form->previewPane()->ibMain->PixelHeight(), 80);
    choose(QStringLiteral("Resize"));
    c().optResize[0]->click();
    EXPECT_EQ(c().txtResizeWidth->text(), QStringLiteral("60"));
    EXPECT_EQ(c().txtResizeHeight->text(), QStringLiteral("80"));
    c().chkResizeRatio->setChecked(true);
    // 30 x 80 / 60 gives 40. With the ratio from before the turn the height would be about 22.
    c().txtResizeWidth->setText(QStringLiteral("30"));
    EXPECT_EQ(c().txtResizeHeight->text(), QStringLiteral("40"));
    c().cmdApply->click();
    EXPECT_EQ(form->previewPane()->ibMain->PixelWidth(), 30);
    EXPECT_EQ(form->previewPane()->ibMain->PixelHeight(), 40);
    // Reset loads the panel again, so the size option and the ratio box are set once more before
    // typing. Then 160 x 60 / 80 gives 120, where the earlier ratio would give about 213.
    form->editPane()->cmdReset->click();
    c().optResize[0]->click();
    c().chkResizeRatio->setChecked(true);
    c().txtResizeHeight->setText(QStringLiteral("160"));
    EXPECT_EQ(c().txtResizeWidth->text(), QStringLiteral("120"));
}

// The number boxes hold typed characters to digits and are line edits for the
// rest: select all, copy, paste, undo, Delete, and typing over a selection.
TEST_F(EditModeTest, NumberBoxesKeepTheLineEditKeys)
{
    struct Case {
        const char* task;
        std::function<QLineEdit*()> box;
    };
    const Case cases[] = {
        {"Resize", [&] { return c().txtResizeWidth; }},     {"Resize", [&] { return c().txtResizeHeight; }},
        {"Rotate", [&] { return c().txtDegrees; }},         {"Crop", [&] { return c().txtCropLeft; }},
        {"Canvas", [&] { return c().txtCanvasCustom[0]; }},
    };
    for (const Case& k : cases) {
        choose(QLatin1String(k.task));
        QLineEdit* box = k.box();
        SCOPED_TRACE(box->objectName().toStdString());
        // With the ratio kept, an edit in one resize box would rewrite the other one. Switched
        // off, the box under test changes by its own keys only.
        c().chkResizeRatio->setChecked(false);
        box->setText(QStringLiteral("45"));
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(box->selectedText(), QStringLiteral("45"));
        // Copying leaves the selection in place, so the typing that follows replaces it. The
        // copied 45 stays on the clipboard for the paste below.
        QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
        QTest::keyClicks(box, QStringLiteral("1x2"));
        EXPECT_EQ(box->text(), QStringLiteral("12")) << "typing replaces the selection, letters are refused";
        // Home puts the cursor before the 1, Delete leaves "2", and the paste at the same place
        // gives "452". One undo must take back the whole paste, not a single character.
        QTest::keyClick(box, Qt::Key_Home);
        QTest::keyClick(box, Qt::Key_Delete);
        EXPECT_EQ(box->text(), QStringLiteral("2"));
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(box->text(), QStringLiteral("452"));
        QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(box->text(), QStringLiteral("2"));
    }
}

TEST_F(EditModeTest, ConfirmedTaskOptionsSurviveARestart)
{
    choose(QStringLiteral("Text"));
    c().txtDraw->setText(QStringLiteral("Kept over restart"));
    c().OptTextAlignment[1]->click();
    c().cmdOK->click();
    ASSERT_EQ(form->editPane()->lvEditBatch->topLevelItemCount(), 1);
    // Set to 0 before closing, as TearDown does, because this form goes away before TearDown runs.
    form->editPane()->session()->editState.mode = 0;
    form->close();
    form.reset();
    // The record in memory is emptied between the two forms. The text and alignment found
    // afterwards can then only have come from what the first form stored.
    SettingsRecord.TaskOptions = TaskOptionsType();
    form = std::make_unique<frmMain>();
    EXPECT_EQ(SettingsRecord.TaskOptions.Text.Text, QStringLiteral("Kept over restart"));
    EXPECT_EQ(SettingsRecord.TaskOptions.Text.Alignment, 1);
}

TEST_F(EditModeTest, AWatermarkWithoutItsPictureFailsItsPreviewAndStoresNoRow)
{
    const QString logo = dir.filePath("logo.png");
    png(logo, 8, 8, qRgb(0, 0, 0));
    SettingsRecord.TaskOptions.Watermark.ImageFile = logo;
    choose(QStringLiteral("Watermark"));
    // A first watermark with its picture present succeeds. It gives the one row and the marked
    // picture that the failing attempts below must leave unchanged.
    c().cmdOK->click();
    ASSERT_EQ(form->editPane()->lvEditBatch->topLevelItemCount(), 1);
    const QImage marked = shown();
    ASSERT_NE(marked, loaded);

    const QString fifo = dir.filePath("pipe.png");
    // Opening a named pipe for reading normally blocks until something opens it for writing, so
    // the program must notice the file type without opening it. The guard is set up before any
    // task is given the path and reports an opening at the end.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    PipeReaderGuard guard(fifo);
    struct Case {
        const char* name;
        QString file;
        QString told;
    };
    const Case cases[] = {
        {"renamed since", logo, QStringLiteral("moved, renamed or deleted")},
        {"a pipe", fifo, QStringLiteral("is not a regular file")},
        {"none chosen", QString(), QStringLiteral("Please select an image/logo")},
    };
    // From here the logo's path leads to no file, which is what the first case needs. The rename
    // has to follow the successful confirm above.
    ASSERT_TRUE(QFile::rename(logo, logo + ".old"));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The path is written before the task is chosen, so that the panel is loaded with it and
        // has no thumbnail to show.
        SettingsRecord.TaskOptions.Watermark.ImageFile = k.file;
        choose(QStringLiteral("Watermark"));
        EXPECT_TRUE(c().picWatermarkImage->pixmap().isNull()) << "no picture looks usable";
        // Preview says why and changes nothing.
        fakeUi().messages.clear();
        c().cmdApply->click();
        ASSERT_EQ(fakeUi().messages.size(), 1u);
        EXPECT_TRUE(fakeUi().messages[0].prompt.contains(k.told)) << qPrintable(fakeUi().messages[0].prompt);
        EXPECT_EQ(shown(), marked);
        // Confirm stores nothing.
        fakeUi().messages.clear();
        // Confirm applies the task itself and meets the same failure. One message, the same two
        // row counts and the same picture show that it stopped before storing anything.
        c().cmdOK->click();
        ASSERT_EQ(fakeUi().messages.size(), 1u);
        EXPECT_TRUE(fakeUi().messages[0].prompt.contains(k.told));
        EXPECT_EQ(form->editPane()->lvEditBatch->topLevelItemCount(), 1);
        EXPECT_EQ(form->editPane()->lvEditPreview->topLevelItemCount(), 1);
        EXPECT_EQ(shown(), marked);
    }
    EXPECT_FALSE(guard.opened()) << "the pipe was opened";
}

TEST_F(EditModeTest, AFullTaskListTakesNoMoreRows)
{
    TaskRecord invert;
    invert.code = kTaskNegative;
    invert.TaskIconKey = fncTaskIconKey(kTaskNegative);
    // Rows are added to the list directly, without applying them. This fills it quickly and leaves
    // the loaded picture on show, which the last check relies on.
    for (int i = 0; i < kMaxTaskRows; ++i)
        form->editPane()->taskList->append(invert);
    choose(QStringLiteral("Flip"));
    fakeUi().messages.clear();
    c().cmdOK->click();
    ASSERT_EQ(fakeUi().messages.size(), 1u);
    // The message names the limit. The row count equal to kMaxTaskRows shows that the view follows
    // the list and that the flip was not added.
    EXPECT_TRUE(fakeUi().messages[0].prompt.contains(QString::number(kMaxTaskRows)));
    EXPECT_EQ(form->editPane()->lvEditBatch->topLevelItemCount(), kMaxTaskRows);
    EXPECT_EQ(shown(), loaded) << "nothing previewed either";
}

} // namespace

// Turning the wheel over the task pane scrolls it, also where the pointer
// passes over a combo box, slider or spin that has not been given the focus:
// none of them changes (the resize filter must not turn into "Mitchell").
TEST_F(EditModeTest, WheelOverAnUnfocusedControlScrollsThePaneAndChangesNothing)
{
    form->resize(1280, 800);
    form->show();
    form->subResize();
    QScrollBar* pane = nullptr;
    // Direct children only, so that scroll bars deeper inside the option panels are not mistaken
    // for the pane's own.
    for (QScrollBar* b : form->editPane()->eb->findChildren<QScrollBar*>(QString(), Qt::FindDirectChildrenOnly))
        pane = b;
    ASSERT_NE(pane, nullptr);
    // The value is read through a function, before and after the turn, because combo boxes and
    // sliders report it through different methods.
    struct Case {
        const char* task;
        QWidget* control;
        std::function<int()> value;
    };
    const Case cases[] = {
        {"Text", form->editPane()->ComboFilter, [&] { return form->editPane()->ComboFilter->currentIndex(); }},
        {"Text", form->editPane()->cboPosition, [&] { return form->editPane()->cboPosition->currentIndex(); }},
        {"Blur", c().sldBlur, [&] { return c().sldBlur->value(); }},
        {"Rotate", c().sbDegrees, [&] { return c().sbDegrees->value(); }},
        {"Crop", c().cmbCrop, [&] { return c().cmbCrop->currentIndex(); }},
    };
    for (const Case& k : cases) {
        choose(QLatin1String(k.task));
        QCoreApplication::processEvents();
        // One notch moves the pane 32 pixels. A range above 64 leaves room for the full step, so a
        // shorter one cannot come from reaching the end.
        ASSERT_TRUE(pane->isVisible() && pane->maximum() > 64) << k.task << ": the pane must scroll";
        pane->setValue(0);
        const int before = k.value();
        ASSERT_FALSE(k.control->hasFocus());
        const QPoint at(5, 5);
        // One notch towards the user: Qt counts 120 units of angle per notch, negative for
        // scrolling down. The event is sent straight to the control, which is where a wheel turn
        // over it would arrive.
        QWheelEvent turn(at, k.control->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(k.control, &turn);
        EXPECT_EQ(k.value(), before) << k.control->objectName().toStdString();
        EXPECT_EQ(pane->value(), 32) << k.control->objectName().toStdString() << ": one notch scrolls the pane";
    }
    // With the focus a combo box takes the turn and the pane stays.
    form->activateWindow();
    QApplication::setActiveWindow(form.get());
    choose(QStringLiteral("Text"));
    form->editPane()->ComboFilter->setCurrentIndex(0);
    form->editPane()->ComboFilter->setFocus(Qt::OtherFocusReason);
    // Whether a window really gets the focus depends on the platform the tests run on. Where it
    // does not, this part is left out rather than failed.
    if (form->editPane()->ComboFilter->hasFocus()) {
        pane->setValue(0);
        QWheelEvent turn(QPointF(5, 5), form->editPane()->ComboFilter->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                         Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(form->editPane()->ComboFilter, &turn);
        // Starting from entry 0, one notch down selects entry 1. The pane stays at 0, so the turn
        // was used once and not passed on.
        EXPECT_EQ(form->editPane()->ComboFilter->currentIndex(), 1);
        EXPECT_EQ(pane->value(), 0);
    }
    form->hide();
}

// Every option panel and the strip below it keep their texts whole, in the
// default font and in a larger one; the pane is wide enough for every group
// caption and every panel.
TEST_F(EditModeTest, NoOptionPanelCutsItsTexts)
{
    const QFont standard = QApplication::font();
    // 0 stands for the default font and uses the form from SetUp. 12 is a point size and builds a
    // new form.
    for (int points : {0, 12}) {
        if (points) {
            QFont larger = standard;
            larger.setPointSize(points);
            QApplication::setFont(larger);
            // The font is set before the new window is built, so that its controls are measured
            // with it. The old form is destroyed first, so two main windows do not exist at once,
            // and the steps of SetUp are then repeated.
            form.reset();
            form = std::make_unique<frmMain>();
            ASSERT_FALSE(form->refused());
            form->resize(1280, 1000);
            form->subResize();
            list(folder("photos"), 1);
            ASSERT_NE(row("a.png"), nullptr);
            form->previewPane()->subShowItem(row("a.png"));
            form->CmdPreviewEdit_Click();
            ASSERT_TRUE(form->inEditMode());
        }
        const std::string at = points ? std::to_string(points) + " pt" : std::string("default font");
        // Measures each group caption in the current font against the width of the pane. The
        // caption of the chosen task changes, so it is measured again for each task below.
        for (const auto& g : form->editPane()->eb->model().Groups)
            EXPECT_LE(form->editPane()->eb->WidthForCaption(g.Caption), form->editPane()->eb->width()) << at << " " << qPrintable(g.Caption);
        const char* tasks[] = {"Resize", "Canvas", "Crop",      "Rotate", "Flip",   "Invert", "Contrast", "Sharpen",
                               "Blur",   "Text",   "Watermark", "Mask",   "Shadow", "Frame",  "RedEye"};
        for (const char* task : tasks) {
            choose(QLatin1String(task));
            const QString caption = dialogCaption();
            EXPECT_LE(form->editPane()->eb->WidthForCaption(caption), form->editPane()->eb->width()) << at << " " << qPrintable(caption);
            // Both faces of the panels that change with a choice.
            for (int face = 0; face < 2; ++face) {
                if (QLatin1String(task) == QLatin1String("Crop"))
                    c().optCropSelect[size_t(face)]->setChecked(true);
                if (QLatin1String(task) == QLatin1String("Resize"))
                    c().optResize[size_t(face)]->setChecked(true);
                if (QLatin1String(task) == QLatin1String("Frame"))
                    c().OptFrameStyle[size_t(face)]->setChecked(true);
                // Position 9 brings up the custom controls and 0 the standard ones. Tasks without
                // a second face are simply checked twice in the same state.
                if (QLatin1String(task) == QLatin1String("Text"))
                    form->editPane()->cboPosition->setCurrentIndex(face ? 9 : 0);
                // Compared with an empty list instead of tested for emptiness, so a failure prints
                // the texts that are cut.
                EXPECT_EQ(clippedTexts(form->editPane()->picDialog), QStringList()) << at << " " << task << " " << face;
            }
            // ChildWidthAt() gives the width left for a panel at the pane's present width. A wider
            // panel would be cut at the side even if its texts fit the panel.
            EXPECT_LE(form->editPane()->picDialog->width(), form->editPane()->eb->ChildWidthAt(form->editPane()->eb->width())) << at << " " << task;
        }
        // The heading of the confirmed tasks below the panels.
        form->show();
        // The column must hold its heading in the header's own font, plus 8 pixels to spare. It is
        // measured with the window shown.
        QHeaderView* heading = form->editPane()->lvEditPreview->header();
        EXPECT_GE(heading->sectionSize(0),
                  heading->fontMetrics().horizontalAdvance(form->editPane()->lvEditPreview->headerItem()->text(0)) + 8)
            << at;
        form->hide();
    }
    // The font belongs to the whole application, so it is put back for the tests that run after
    // this one.
    QApplication::setFont(standard);
}
