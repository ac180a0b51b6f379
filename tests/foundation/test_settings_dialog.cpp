/*
 * Drives the settings dialog through its widgets and slots, then checks what it shows and what it
 * writes into the global SettingsRecord. The fixture installs a known record before a test and
 * puts the earlier one back afterwards. The tests expect the widgets to be filled on construction,
 * so a change to the record must come before the dialog is built. Edits are expected to reach the
 * record through OK alone. Dialogs opened on the way are answered by the fakeUi().onDialog hook,
 * whose return value acts as the user's choice.
 */
#include "FakeUi.h"
#include "foundation/CommonDialogs.h"
#include "foundation/SettingsRecord.h"
#include "foundation/frmSettings.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// A record with a value in every field the dialog shows, none of them a default.
SettingsRecordType sampleRecord()
{
    SettingsRecordType r = DefaultSettings();
    r.GeneralOptions.ShowTips = 1;
    r.TwainOptions.GenericName = "Scan";
    r.TwainOptions.Folder = "/data/scans/";
    r.CaptureOptions.GenericName = "Shot";
    r.CaptureOptions.Folder = "/data/shots/";
    // Red sits in the lowest byte: 0x336699 is red 0x99, green 0x66, blue 0x33. The three bytes
    // differ, so swapping red and blue would show up in the swatch check.
    r.PreviewOptions.BackColor = 0x336699;
    r.FolderViewOptions.ThumbWidth = 120;
    r.FolderViewOptions.ThumbHeight = 90;
    r.FolderViewOptions.FileSizeStyle = 1;
    r.FolderViewOptions.FullRowSelect = true;
    // The basket values differ from the folder values above (40 x 40 against 120 x 90, and no full
    // row), so a copy made by OK can be told from a value left alone.
    r.BasketViewOptions.ThumbWidth = 40;
    r.BasketViewOptions.ThumbHeight = 40;
    r.BasketViewOptions.FullRowSelect = false;
    return r;
}

class SettingsDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = SettingsRecord;
        SettingsRecord = sampleRecord();
        resetColorDialogState();
    }
    // gtest runs this even after a failed ASSERT in the test body, so a broken test does not pass
    // its record on to the next one.
    void TearDown() override { SettingsRecord = saved; }
    SettingsRecordType saved;
};

// Sends the focus-out event straight to the box, so the handling on leaving runs without a visible
// window or real focus. sendEvent returns after delivery, so the corrected text can be read at
// once.
void leave(QLineEdit* box)
{
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(box, &out);
}

} // namespace

TEST_F(SettingsDialog, ShowsTheStoredValues)
{
    frmSettings dlg;
    EXPECT_EQ(dlg.windowTitle(), "Settings");
    EXPECT_TRUE(dlg.chkAllowTip->isChecked());
    EXPECT_EQ(dlg.txtTwainGeneric->text(), "Scan");
    EXPECT_EQ(dlg.txtTwainFolder->text(), "/data/scans/");
    EXPECT_EQ(dlg.txtCaptureGeneric->text(), "Shot");
    EXPECT_EQ(dlg.txtCaptureFolder->text(), "/data/shots/");
    EXPECT_EQ(dlg.PreviewBackColor(), 0x336699);
    EXPECT_EQ(dlg.picPreviewBackground->palette().color(QPalette::Window), QColor(0x99, 0x66, 0x33));
    EXPECT_EQ(dlg.txtFolderThumbnailWidth->text(), "120");
    EXPECT_EQ(dlg.txtFolderThumbnailHeight->text(), "90");
    // These lookups go by object name, and findChild returns null for an unknown one, so renaming
    // the buttons would crash here.
    EXPECT_TRUE(dlg.findChild<QRadioButton*>("optFileSize_1")->isChecked());
    EXPECT_FALSE(dlg.findChild<QRadioButton*>("optFileSize_0")->isChecked());
    EXPECT_TRUE(dlg.chkFolderFullRowSelect->isChecked());
    EXPECT_TRUE(dlg.cmdOK->isDefault());

    // The tabs and the shortcut rows, as the user reads them.
    QStringList tabs;
    for (int i = 0; i < dlg.tbsSettings->count(); ++i)
        tabs << dlg.tbsSettings->tabText(i);
    EXPECT_EQ(tabs, QStringList({"General", "Capture", "Twain", "Shortcuts"}));
    // Fatal on purpose: the loop below dereferences topLevelItem(i), which is null past the last
    // row.
    ASSERT_EQ(dlg.lvShortcuts->topLevelItemCount(), 3);
    const char* rows[][2] = {{"Add Selected Files to basket", "Enter [Return]"},
                             {"Select all files", "Ctrl + A"},
                             {"Delete selected files from basket", "Delete"}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(dlg.lvShortcuts->topLevelItem(i)->text(0), rows[i][0]);
        EXPECT_EQ(dlg.lvShortcuts->topLevelItem(i)->text(1), rows[i][1]);
    }
}

TEST_F(SettingsDialog, TabsShowOnePageAtATime)
{
    frmSettings dlg;
    // A child widget reports isVisible() as false while its window is hidden, so the page checks
    // need the dialog shown.
    dlg.show();
    // Must stay in tab order (General, Capture, Twain, Shortcuts), because the loop compares page
    // index with tab index.
    QWidget* pages[] = {dlg.picGeneral, dlg.picCapture, dlg.picTwain, dlg.picShortcuts};
    EXPECT_TRUE(dlg.picGeneral->isVisible());
    for (int tab = 0; tab < 4; ++tab) {
        dlg.tbsSettings->setCurrentIndex(tab);
        for (int p = 0; p < 4; ++p)
            EXPECT_EQ(pages[p]->isVisible(), p == tab) << "tab " << tab << " page " << p;
    }
    EXPECT_EQ(dlg.picShortcuts->geometry(), dlg.picGeneral->geometry());
}

TEST_F(SettingsDialog, OkStoresEveryFieldAndTheBasketCopies)
{
    frmSettings dlg;
    SettingsRecordType seenByHook;
    int applied = 0;
    // Copies the record at the moment of the call. Comparing that copy with the final record shows
    // that storing came before the hook ran.
    dlg.ApplySettings = [&] {
        ++applied;
        seenByHook = SettingsRecord;
    };
    dlg.chkAllowTip->setChecked(false);
    dlg.txtCaptureGeneric->setText(" Capture ");
    dlg.txtCaptureFolder->setText("/tmp/c");
    dlg.txtTwainGeneric->setText("Twain");
    dlg.txtTwainFolder->setText("/tmp/t");
    dlg.txtFolderThumbnailWidth->setText("64");
    dlg.txtFolderThumbnailHeight->setText("48");
    dlg.optFileSize[0]->setChecked(true);
    dlg.chkFolderFullRowSelect->setChecked(false);
    QTest::mouseClick(dlg.cmdOK, Qt::LeftButton);

    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    ASSERT_EQ(applied, 1);
    const SettingsRecordType& r = SettingsRecord;
    EXPECT_EQ(r.GeneralOptions.ShowTips, 0);
    EXPECT_EQ(r.CaptureOptions.GenericName, " Capture "); // as typed, not trimmed
    EXPECT_EQ(r.CaptureOptions.Folder, "/tmp/c");
    EXPECT_EQ(r.TwainOptions.GenericName, "Twain");
    EXPECT_EQ(r.TwainOptions.Folder, "/tmp/t");
    // The colour was not edited, so OK must write back the value it was loaded with.
    EXPECT_EQ(r.PreviewOptions.BackColor, 0x336699);
    EXPECT_EQ(r.FolderViewOptions.ThumbWidth, 64);
    EXPECT_EQ(r.FolderViewOptions.ThumbHeight, 48);
    EXPECT_EQ(r.FolderViewOptions.FileSizeStyle, 0);
    EXPECT_FALSE(r.FolderViewOptions.FullRowSelect);
    // The basket held 40 x 40 before, so 64 x 48 can only have come from the folder boxes.
    EXPECT_EQ(r.BasketViewOptions.ThumbWidth, 64);
    EXPECT_EQ(r.BasketViewOptions.ThumbHeight, 48);
    EXPECT_FALSE(r.BasketViewOptions.FullRowSelect);
    // The main window re-applies from the record as already stored.
    EXPECT_EQ(seenByHook, SettingsRecord);
}

// Covers the direction opposite to the test above: style 0 becomes 1, and the basket's row flag,
// false in the sample, must turn true along with the folder's.
TEST_F(SettingsDialog, LongFileSizeAndFullRowAreStoredForBothLists)
{
    SettingsRecord.FolderViewOptions.FileSizeStyle = 0;
    SettingsRecord.FolderViewOptions.FullRowSelect = false;
    frmSettings dlg;
    dlg.optFileSize[1]->setChecked(true);
    dlg.chkFolderFullRowSelect->setChecked(true);
    dlg.cmdOK_Click();
    EXPECT_EQ(SettingsRecord.FolderViewOptions.FileSizeStyle, 1);
    EXPECT_TRUE(SettingsRecord.FolderViewOptions.FullRowSelect);
    EXPECT_TRUE(SettingsRecord.BasketViewOptions.FullRowSelect);
}

TEST_F(SettingsDialog, CancelAndTheWindowFrameStoreNothing)
{
    for (bool byFrame : {false, true}) {
        SettingsRecord = sampleRecord();
        frmSettings dlg;
        bool applied = false;
        dlg.ApplySettings = [&] { applied = true; };
        dlg.chkAllowTip->setChecked(false);
        dlg.txtCaptureGeneric->setText("x");
        dlg.txtCaptureFolder->setText("x");
        dlg.txtTwainGeneric->setText("x");
        dlg.txtTwainFolder->setText("x");
        dlg.txtFolderThumbnailWidth->setText("250");
        dlg.txtFolderThumbnailHeight->setText("250");
        dlg.optFileSize[0]->setChecked(true);
        dlg.chkFolderFullRowSelect->setChecked(false);
        // The colour is accepted inside its own dialog, so the settings dialog holds a changed
        // colour that Cancel or closing must still discard.
        fakeUi().onDialog = [](QDialog* d) {
            qobject_cast<QColorDialog*>(d)->setCurrentColor(Qt::red);
            return int(QDialog::Accepted);
        };
        dlg.picPreviewBackground_Click();
        // Pure red is 0x0000FF here, since red is the lowest byte.
        ASSERT_EQ(dlg.PreviewBackColor(), 0x0000FF);
        if (byFrame)
            dlg.close();
        else
            QTest::mouseClick(dlg.cmdCancel, Qt::LeftButton);
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
        EXPECT_FALSE(applied);
        EXPECT_EQ(SettingsRecord, sampleRecord()) << (byFrame ? "frame" : "Cancel");
    }
}

TEST_F(SettingsDialog, LeavingAThumbnailBoxHoldsItInRange)
{
    struct Case {
        const char* typed;
        const char* shown;
    };
    // The range is 20 to 300 with both ends allowed: 350 drops to 300, 5 rises to 20, and 20, 150
    // and 300 stay as typed.
    const Case cases[] = {{"350", "300"}, {"5", "20"}, {"99999", "300"}, {"150", "150"}, {"300", "300"}, {"20", "20"}};
    frmSettings dlg;
    for (const Case& c : cases) {
        for (QLineEdit* box : {dlg.txtFolderThumbnailWidth, dlg.txtFolderThumbnailHeight}) {
            box->setText(c.typed);
            leave(box);
            EXPECT_EQ(box->text(), c.shown) << c.typed;
        }
    }
}

TEST_F(SettingsDialog, OkClampsAHalfTypedThumbnailSize)
{
    struct Case {
        const char* width;
        const char* height;
        qint16 storedWidth, storedHeight;
    };
    // No focus-out is sent in this test, so the clamping has to happen on the way through OK. It
    // must also come before the value is narrowed to qint16: 99999 cut to 16 bits would be -31073
    // and end up as 20 instead of 300.
    const Case cases[] = {
        {"99999", "0", 300, 20}, {"350", "5", 300, 20}, {"1", "301", 20, 300}, {"150", "75", 150, 75}};
    for (const Case& c : cases) {
        frmSettings dlg;
        dlg.txtFolderThumbnailWidth->setText(c.width);
        dlg.txtFolderThumbnailHeight->setText(c.height);
        dlg.cmdOK_Click();
        EXPECT_EQ(SettingsRecord.FolderViewOptions.ThumbWidth, c.storedWidth) << c.width;
        EXPECT_EQ(SettingsRecord.FolderViewOptions.ThumbHeight, c.storedHeight) << c.height;
        EXPECT_EQ(SettingsRecord.BasketViewOptions.ThumbWidth, c.storedWidth);
        EXPECT_EQ(SettingsRecord.BasketViewOptions.ThumbHeight, c.storedHeight);
    }
}

TEST_F(SettingsDialog, EnterInsideAThumbnailBoxChoosesOkWithTheClampedValue)
{
    frmSettings dlg;
    // QDialog clicks its default button on Return only while that button is visible, so the dialog
    // has to be on screen. Focus stays in the box, which leaves the clamping of 9999 to the OK
    // path.
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    dlg.txtFolderThumbnailWidth->setText("9999");
    QTest::keyClick(dlg.txtFolderThumbnailWidth, Qt::Key_Return);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(SettingsRecord.FolderViewOptions.ThumbWidth, 300);
}

TEST_F(SettingsDialog, ThumbnailBoxesTakeDigitsOnlyAndRefillWhenEmptied)
{
    frmSettings dlg;
    QLineEdit* box = dlg.txtFolderThumbnailWidth;
    box->setText("");
    // Emptying the box refills it at once with the minimum and selects it, so the next digit
    // overwrites it rather than making something like 201.
    EXPECT_EQ(box->text(), "20");
    EXPECT_EQ(box->selectedText(), "20");
    // The first digit replaces the selected default; letters never appear.
    QTest::keyClicks(box, "a1b2.");
    // Of "a1b2." only 1 and 2 get through: 1 replaces the selected 20 and 2 is appended.
    EXPECT_EQ(box->text(), "12");
    QTest::keyClick(box, Qt::Key_Backspace);
    // A value below 20 is left alone during typing. Raising it here would turn the 1 of an
    // intended 150 into 20.
    EXPECT_EQ(box->text(), "1");
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(box->text(), "20");
    EXPECT_EQ(box->selectedText(), "20");
}

TEST_F(SettingsDialog, ColourDialogCancelKeepsTheSwatch)
{
    frmSettings dlg;
    // Picks a colour and then rejects, so code that read the colour without looking at the
    // dialog's result would fail the check below.
    fakeUi().onDialog = [](QDialog* d) {
        qobject_cast<QColorDialog*>(d)->setCurrentColor(QColor(1, 2, 3));
        return int(QDialog::Rejected);
    };
    dlg.picPreviewBackground_Click();
    EXPECT_EQ(dlg.PreviewBackColor(), 0x336699);
    EXPECT_EQ(fakeUi().dialogs, QStringList({"dlgColor"}));

    fakeUi().onDialog = [](QDialog* d) {
        qobject_cast<QColorDialog*>(d)->setCurrentColor(QColor(1, 2, 3));
        return int(QDialog::Accepted);
    };
    QTest::mouseClick(dlg.picPreviewBackground, Qt::LeftButton);
    // QColor(1, 2, 3) packs to 0x030201, blue in the highest of the three bytes.
    EXPECT_EQ(dlg.PreviewBackColor(), 0x030201);
    dlg.cmdOK_Click();
    EXPECT_EQ(SettingsRecord.PreviewOptions.BackColor, 0x030201);
}

TEST_F(SettingsDialog, BrowseButtonsFillTheFolderBoxes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("pick"));
    const QString pick = dir.filePath("pick");
    frmSettings dlg;
    for (auto [button, box] :
         {std::pair{dlg.cmdCaptureBrowse, dlg.txtCaptureFolder}, std::pair{dlg.cmdTwainBrowse, dlg.txtTwainFolder}}) {
        const QString before = box->text();
        // Rejecting first shows that a cancelled browse leaves the box's text as it was.
        fakeUi().onDialog = [](QDialog*) { return int(QDialog::Rejected); };
        button->click();
        EXPECT_EQ(box->text(), before);
        fakeUi().onDialog = [&](QDialog* d) {
            qobject_cast<QFileDialog*>(d)->selectFile(pick);
            return int(QDialog::Accepted);
        };
        button->click();
        EXPECT_EQ(box->text(), QDir::toNativeSeparators(pick));
    }
}

TEST_F(SettingsDialog, AValueThatCannotBeShownIsReportedOnceAndReplacedByItsDefault)
{
    // Both values are impossible to show: there is no file size button 7, and 0x12000000 has bits
    // set above the 24 that hold red, green and blue.
    SettingsRecord.FolderViewOptions.FileSizeStyle = 7;
    SettingsRecord.PreviewOptions.BackColor = 0x12000000;
    SettingsFilePath = QDir(testProgramFolder()).filePath("zeraduvir.settings");
    QFile file(SettingsFilePath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("damaged");
    file.close();
    // Taken after the two bad values are set, so the later comparison proves that building the
    // dialog did not repair the record itself.
    const SettingsRecordType before = SettingsRecord;
    const SettingsRecordType defaults = DefaultSettings();

    frmSettings dlg;
    // Two bad fields, yet a single report. The damaged settings file must also be gone as soon as
    // the dialog is built.
    EXPECT_EQ(fakeUi().dialogs, QStringList({"frmErrorReport"}));
    EXPECT_FALSE(QFile::exists(SettingsFilePath));
    EXPECT_TRUE(dlg.optFileSize[defaults.FolderViewOptions.FileSizeStyle]->isChecked());
    EXPECT_EQ(dlg.PreviewBackColor(), defaults.PreviewOptions.BackColor);
    // The rest is shown as stored, and the record itself is untouched until OK.
    EXPECT_EQ(dlg.txtFolderThumbnailWidth->text(), "120");
    EXPECT_EQ(SettingsRecord, before);
    // OK stores what the widgets show, which is how the defaults finally replace the bad values in
    // the record.
    dlg.cmdOK_Click();
    EXPECT_EQ(SettingsRecord.FolderViewOptions.FileSizeStyle, defaults.FolderViewOptions.FileSizeStyle);
    EXPECT_EQ(SettingsRecord.PreviewOptions.BackColor, defaults.PreviewOptions.BackColor);
    EXPECT_TRUE(SettingsValuesValid(SettingsRecord));
}
