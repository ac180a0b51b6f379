// The main window's life: start with and without a settings file, the reset
// rule, a layout that survives a restart, shut-down of the work folder and
// the single instance.
#include "FakeUi.h"
#include "basket/BasketItem.h"
#include "controls/Splitter.h"
#include "controls/isExplorerBar.h"
#include "engine/AppPaths.h"
#include "foundation/ErrorHandling.h"
#include "foundation/SettingsRecord.h"
#include "foundation/StatusWindow.h"
#include "mainwindow/BasketPane.h"
#include "mainwindow/EditPane.h"
#include "mainwindow/FolderPane.h"
#include "mainwindow/frmMain.h"
#include "metadata/MetadataServices.h"
#include "platform/FolderTreeview.h"
#include "platform/ImageBox.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The window reads this path when it starts and writes it at exit, so a test prepares the file
// before startWindow and inspects it after the close. A file left here by an earlier test changes
// what the next window starts with.
QString settingsPath() { return AppPath() + QStringLiteral("/zeraduvir.settings"); }

// Has to run before startWindow, because the record is taken up at start. A failed ASSERT leaves
// only this helper, not the calling test, which then goes on without the file. The QFile closes as
// the helper returns, so the bytes are written out by then.
void writeSettings(const SettingsRecordType& record)
{
    QFile f(settingsPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(SettingsToBytes(record));
}

// EXPECT instead of ASSERT, since ASSERT can only be used in functions returning void. After a
// failed read or parse the test is marked failed but still gets a record to compare.
SettingsRecordType readSettings()
{
    QFile f(settingsPath());
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    SettingsRecordType r;
    EXPECT_TRUE(SettingsFromBytes(f.readAll(), r));
    return r;
}

// A refused window is returned unshown, so callers can still query refused(). Otherwise the events
// are processed before returning, so that the resize and show have taken effect when a test
// measures widgets. The default 700 px height leaves 678 px for the panes above the 22 px status
// bar.
std::unique_ptr<frmMain> startWindow(QSize size = QSize(1024, 700))
{
    auto w = std::make_unique<frmMain>();
    if (!w->refused()) {
        w->resize(size);
        w->show();
        QApplication::processEvents();
    }
    return w;
}

// The close comes first so that the exit work runs while the window and its panes still exist.
// Taking the pointer by reference leaves the caller's null, ready for another startWindow; calling
// this again on that null pointer would crash.
void closeWindow(std::unique_ptr<frmMain>& w)
{
    w->close();
    w.reset();
}

// Gives the child's rectangle in window coordinates, so panes nested in different splitters can be
// compared. The child has to be a descendant of w, as mapTo requires. QRect's right() is left +
// width - 1, so a pane ending at the edge of a 900 px window reports 899.
QRect inWindow(const frmMain& w, const QWidget* child) { return QRect(child->mapTo(&w, QPoint(0, 0)), child->size()); }

} // namespace

TEST(MainWindow, StartsWithDefaultsAndWritesThemAtExit)
{
    // With a file present the checks below would measure its contents and not the defaults, so the
    // test stops here.
    ASSERT_FALSE(QFile::exists(settingsPath()));
    auto w = startWindow();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Velora ZeradUvir"));
    EXPECT_EQ(w->splitters().splMain->SplitterPosition(), 70);
    EXPECT_EQ(w->splitters().splRight->SplitterPosition(), 30);
    EXPECT_EQ(w->splitters().splLeft->SplitterPosition(), 50);
    EXPECT_EQ(w->splitters().splView->SplitterPosition(), 50);
    EXPECT_EQ(w->previewPane()->cmdPreviewType->text().trimmed(), QStringLiteral("Optimized"));
    EXPECT_TRUE(w->previewPane()->bPreviewOptimized);
    EXPECT_EQ(w->previewPane()->cmdPreviewView->text().trimmed(), QStringLiteral("Best Fit"));
    // Shown wide enough for a typical name; the setting written at exit stays the default (below).
    EXPECT_GE(w->folderPane()->lvFolder->columnWidth(0), 100);
    EXPECT_EQ(w->metadataPane()->lvExif->columnWidth(1), 200);
    EXPECT_EQ(w->folderPane()->FolderThumbWidth, 40);
    EXPECT_EQ(w->folderPane()->lvFolder->toolTip(),
              QStringLiteral("List all supported image formats from the selected folder."));
    EXPECT_EQ(w->panelText(QStringLiteral("queue")), QStringLiteral("No files in basket"));
    EXPECT_EQ(w->panelText(QStringLiteral("filename")), QStringLiteral("No file selected"));
    EXPECT_EQ(w->panelText(QStringLiteral("status")), QStringLiteral("100%"));
    EXPECT_TRUE(w->sbMain()->isVisible());
    EXPECT_EQ(w->folderPane()->ftvBrowse->SelectedFolder(), QDir::homePath());
    // Option lists of the task panels, filled when edit mode first needs them.
    w->editPane()->subEnsureEditPane();
    EXPECT_EQ(w->editPane()->comboFontSize->count(), 93);
    EXPECT_EQ(w->editPane()->comboFontSize->itemText(0), QStringLiteral("8"));
    EXPECT_EQ(w->editPane()->cboPosition->itemText(9), QStringLiteral("Mouse-Click Position"));
    EXPECT_GT(w->editPane()->ComboFontFamily->count(), 0);
    // No image: the preview commands are off, the scroll bars still shown.
    EXPECT_FALSE(w->previewPane()->cmdPreviewSave->isEnabled());
    EXPECT_FALSE(w->previewPane()->CmdPreviewEdit->isEnabled());
    EXPECT_FALSE(w->previewPane()->ibMain->isVisible());
    EXPECT_TRUE(w->previewPane()->hsbView->isVisible());
    EXPECT_TRUE(fakeUi().messages.empty());

    closeWindow(w);
    // The whole record is compared, so a setting altered merely by starting and closing shows up
    // here. The one expected difference is the last folder: none was stored, the window selected
    // the home folder, and that selection is saved.
    SettingsRecordType expected = DefaultSettings();
    expected.LastFolder.Path = QDir::homePath();
    EXPECT_EQ(readSettings(), expected);
}

// The reset needs both positions at 10. With 10/10 the stored record is dropped and the splitters
// go to 70 and 30; with 10/11 both values are used as stored, so a single 10 is valid.
TEST(MainWindow, BothSplittersAtTenResetTheFileButTenAndElevenAreApplied)
{
    struct Case {
        qint16 main, right;
        int expectMain, expectRight;
    };
    const Case cases[] = {{10, 10, 70, 30}, {10, 11, 10, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.main << "/" << c.right);
        SettingsRecordType r = DefaultSettings();
        r.SplitterOptions.MainPosition = c.main;
        r.SplitterOptions.RightPosition = c.right;
        // A marker unrelated to the splitters: it shows whether the rest of the record was dropped
        // along with the positions.
        r.FolderViewOptions.ThumbWidth = 77;
        writeSettings(r);
        auto w = startWindow();
        EXPECT_EQ(w->splitters().splMain->SplitterPosition(), c.expectMain);
        EXPECT_EQ(w->splitters().splRight->SplitterPosition(), c.expectRight);
        // An expected main position of 70 marks the reset case, where the thumbnail width must be
        // back at the default 40. In the other case the stored 77 must come through.
        EXPECT_EQ(w->folderPane()->FolderThumbWidth, c.expectMain == 70 ? 40 : 77);
        closeWindow(w);
    }
}

TEST(MainWindow, ValuesThatCannotBeAppliedGiveTheDefaultsOnce)
{
    SettingsRecordType r = DefaultSettings();
    r.PreviewOptions.FitMode = 7; // no such menu item
    writeSettings(r);
    auto w = startWindow();
    EXPECT_TRUE(w->previewPane()->mnuPreviewFit[0]->isChecked());
    // The shared record is already corrected while the window is open, so code reading it during
    // the run finds 0 and not 7.
    EXPECT_EQ(SettingsRecord.PreviewOptions.FitMode, 0);
    EXPECT_TRUE(fakeUi().messages.empty());
    closeWindow(w);
    // The exit writes the corrected value, so the next start reads a mode it can apply and does
    // not have to fall back again.
    EXPECT_EQ(readSettings().PreviewOptions.FitMode, 0);
}

TEST(MainWindow, LayoutAndViewChoicesSurviveARestart)
{
    // Has to outlive both windows. The directory is deleted with this object, and a stored folder
    // that no longer exists makes the second start select the home folder.
    QTemporaryDir folder;
    auto w = startWindow();
    w->splitters().splMain->setSplitterPosition(60);
    w->splitters().splView->setSplitterPosition(40);
    w->previewPane()->mnuPreviewFit[1]->setChecked(true);
    w->previewPane()->mnuPreviewType[0]->setChecked(true);
    // Radio choices: checking one unchecks the other.
    EXPECT_FALSE(w->previewPane()->mnuPreviewFit[0]->isChecked());
    w->folderPane()->lvFolder->setColumnWidth(2, 155);
    w->basketPane()->BasketThumbWidth = 60;
    w->basketPane()->BasketThumbHeight = 40;
    w->folderPane()->ftvBrowse->setSelectedFolder(folder.path());
    closeWindow(w);

    // Looking at the file between the two runs separates the halves of the round trip: a failure
    // here lies in saving, one further down in loading.
    const SettingsRecordType stored = readSettings();
    EXPECT_EQ(stored.BasketViewOptions.ThumbWidth, 60);
    EXPECT_EQ(stored.BasketViewOptions.ThumbHeight, 40);
    EXPECT_EQ(stored.LastFolder.Path, folder.path());

    w = startWindow();
    EXPECT_EQ(w->splitters().splMain->SplitterPosition(), 60);
    EXPECT_EQ(w->splitters().splView->SplitterPosition(), 40);
    EXPECT_TRUE(w->previewPane()->mnuPreviewFit[1]->isChecked());
    EXPECT_FALSE(w->previewPane()->mnuPreviewFit[0]->isChecked());
    EXPECT_EQ(w->previewPane()->cmdPreviewView->text().trimmed(), QStringLiteral("Actual Size"));
    EXPECT_EQ(w->previewPane()->cmdPreviewType->text().trimmed(), QStringLiteral("Original"));
    EXPECT_FALSE(w->previewPane()->bPreviewOptimized);
    EXPECT_EQ(w->folderPane()->lvFolder->columnWidth(2), 155);
    EXPECT_EQ(w->basketPane()->BasketThumbWidth, 60);
    EXPECT_EQ(w->basketPane()->BasketThumbHeight, 40);
    EXPECT_EQ(w->folderPane()->ftvBrowse->SelectedFolder(), folder.path());
    closeWindow(w);
}

TEST(MainWindow, AVanishedLastFolderFallsBackToHome)
{
    SettingsRecordType r = DefaultSettings();
    // This path is not created, so the record holds a non-empty folder that cannot be selected.
    r.LastFolder.Path = AppPath() + QStringLiteral("/gone/away");
    writeSettings(r);
    auto w = startWindow();
    EXPECT_EQ(w->folderPane()->ftvBrowse->SelectedFolder(), QDir::homePath());
    closeWindow(w);
}

TEST(MainWindow, ToolTipsOffLeaveAllSixControlsWithout)
{
    SettingsRecordType r = DefaultSettings();
    // Here 2 means tips off and 1, set further down, means on.
    r.GeneralOptions.ShowTips = 2;
    writeSettings(r);
    auto w = startWindow();
    // The casts give the braced list a single element type; with mixed pointer types the loop
    // could not deduce one.
    for (QWidget* c :
         {static_cast<QWidget*>(w->folderPane()->ftvBrowse), static_cast<QWidget*>(w->folderPane()->lvFolder),
          static_cast<QWidget*>(w->metadataPane()->lvExif), static_cast<QWidget*>(w->metadataPane()->lvIPTC),
          static_cast<QWidget*>(w->basketPane()->lvPages), w->previewPane()->PicViewImage})
        EXPECT_TRUE(c->toolTip().isEmpty()) << c->objectName().toStdString();
    // Turned on again by the settings, the window shows them at once.
    SettingsRecord.GeneralOptions.ShowTips = 1;
    // Takes the option from the shared record, so the record has to be changed before this call.
    w->subUpdateForm();
    EXPECT_EQ(w->previewPane()->PicViewImage->toolTip(), QStringLiteral("Container for the preview file."));
    closeWindow(w);
}

TEST(MainWindow, ExitDeletesOnlyTiffWorkFiles)
{
    auto w = startWindow();
    const QString temp = AppTempFolder();
    // The names probe the edges of the rule: .tif files go, while .tiff, although also a TIFF
    // extension, stays. source.tif matches the pattern and is spared only because of the basket
    // row added below.
    for (const char* name : {"page1.tif", "page2.tif", "keep.tiff", "keep.txt", "keep.jpg", "source.tif"}) {
        QFile f(temp + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    // A TIFF the user put into the basket from the work folder is a source, not a page file.
    const QString source = temp + QStringLiteral("/source.tif");
    // The row has to be in the basket before the close, since the exit work checks the basket to
    // tell sources from page files.
    w->basketPane()->addBasketRow(
        QImage(), BasketItem{QStringLiteral("source"), QString(), QString(), QString(), QString(), source, QString()});
    closeWindow(w);
    const QStringList left = QDir(temp).entryList(QDir::Files, QDir::Name);
    // The comparison covers the entire folder in name order, so a leftover file from elsewhere
    // would fail it as well.
    EXPECT_EQ(left, (QStringList{"keep.jpg", "keep.tiff", "keep.txt", "source.tif"}));
}

TEST(MainWindow, ASecondInstanceIsRefusedAndChangesNothing)
{
    auto first = startWindow();
    first->close(); // writes the settings file
    // Keeps the exact bytes of a finished run as the baseline. The lambda limits the file's
    // lifetime, so it is closed again before the next window uses the path.
    const QByteArray before = [] {
        QFile f(settingsPath());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    first.reset();
    first = startWindow();
    ASSERT_FALSE(first->refused());
    // This position exists only in the running window. If the refused instance saved the current
    // state on closing, the file would no longer match the baseline.
    first->splitters().splMain->setSplitterPosition(33);

    auto second = std::make_unique<frmMain>();
    EXPECT_TRUE(second->refused());
    ASSERT_EQ(fakeUi().messages.size(), 1u);
    EXPECT_EQ(fakeUi().messages[0].prompt,
              QStringLiteral("There is already an instance of Velora ZeradUvir running!\r\nMultiple instance is "
                             "unsupported."));
    // The style combines several flags, so the icon is tested as a bit and not by equality.
    EXPECT_TRUE(fakeUi().messages[0].style & vbCritical);
    second->close();
    second.reset();
    // Neither building nor destroying the refused window may replace or clear the registered main
    // window, which the rest of the program reaches through this call.
    EXPECT_EQ(MainForm(), first.get());
    QFile f(settingsPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    // Closed before the first instance exits, because that exit writes the same path.
    f.close();

    // The first instance goes on and its exit frees the program for the next start.
    closeWindow(first);
    auto third = startWindow();
    EXPECT_FALSE(third->refused());
    closeWindow(third);
}

TEST(MainWindow, PanesOfTheWindowTileWithoutGapsOrOverlaps)
{
    auto w = startWindow(QSize(900, 650));
    const QRect browse = inWindow(*w, w->folderPane()->picBrowse);
    const QRect view = inWindow(*w, w->previewPane()->picView);
    const QRect meta = inWindow(*w, w->metadataPane()->PicMetadata);
    const QRect folder = inWindow(*w, w->folderPane()->picFolder);
    const QRect queue = inWindow(*w, w->basketPane()->PicQueue);
    EXPECT_EQ(browse.top(), 0);
    EXPECT_EQ(browse.left(), 0);
    // right() is the last pixel inside the pane, so the difference is one more than the gap. A
    // range of 4 to 6 therefore means a bar of 3 to 5 px, which leaves room for rounding from
    // twips to pixels.
    EXPECT_NEAR(view.left() - browse.right(), 5, 1);
    EXPECT_NEAR(meta.left() - view.right(), 5, 1);
    EXPECT_EQ(meta.right(), 899);
    EXPECT_EQ(folder.left(), 0);
    EXPECT_NEAR(folder.top() - browse.bottom(), 5, 1);
    EXPECT_EQ(queue.right(), 899);
    // 650 less the 22 px status bar is 628 rows, numbered 0 to 627. The queue ends on row 627 and
    // the status bar starts on 628.
    EXPECT_EQ(queue.bottom(), 650 - 22 - 1);
    EXPECT_EQ(inWindow(*w, w->sbMain()), QRect(0, 628, 900, 22));
    // A pass of its own changes nothing.
    const QRect image = inWindow(*w, w->previewPane()->PicViewImage);
    w->subResize();
    EXPECT_EQ(inWindow(*w, w->previewPane()->PicViewImage), image);
    closeWindow(w);
}

TEST(MainWindow, EditModeFillsTheWindowAndLeavingRestoresThePanes)
{
    const QString path = AppPath() + QStringLiteral("/red.png");
    QImage red(120, 80, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(path));
    auto w = startWindow();
    const QRect viewBefore = inWindow(*w, w->previewPane()->picView);
    w->CmdPreviewEdit_Click(); // no image: nothing happens
    EXPECT_FALSE(w->inEditMode());

    w->previewPane()->ibMain->OpenImageFile(path);
    // The layout pass also switches the preview commands according to whether an image is loaded.
    // Without it the edit button could still be disabled, and the mouse click below would do
    // nothing.
    w->subResize();
    EXPECT_TRUE(w->previewPane()->cmdPreviewSave->isEnabled());
    EXPECT_TRUE(w->previewPane()->ibMain->isVisible());
    QTest::mouseClick(w->previewPane()->CmdPreviewEdit, Qt::LeftButton);
    ASSERT_TRUE(w->inEditMode());
    EXPECT_EQ(inWindow(*w, w->previewPane()->picView), QRect(0, 0, 1024, 678));
    EXPECT_TRUE(w->editPane()->eb->isVisible());
    const QRect image = inWindow(*w, w->previewPane()->PicViewImage);
    const QRect vsb = inWindow(*w, w->previewPane()->vsbView);
    const QRect eb = inWindow(*w, w->editPane()->eb);
    EXPECT_EQ(eb.left(), vsb.right() + 1);
    EXPECT_EQ(eb.top(), image.top());
    EXPECT_EQ(eb.height(), image.height());
    EXPECT_EQ(w->previewPane()->CmdPreviewEdit->text(), QStringLiteral("     Finish"));
    EXPECT_EQ(w->previewPane()->mnuPreview[0]->text(), QStringLiteral("Back to Explorer view"));

    // The same handler enters and leaves edit mode, depending on the current state. Afterwards the
    // preview must have exactly the rectangle it had before.
    w->CmdPreviewEdit_Click();
    EXPECT_FALSE(w->inEditMode());
    EXPECT_EQ(inWindow(*w, w->previewPane()->picView), viewBefore);
    EXPECT_FALSE(w->editPane()->eb->isVisible());
    EXPECT_EQ(w->previewPane()->CmdPreviewEdit->text(), QStringLiteral("     Edit"));
    closeWindow(w);
}

TEST(MainWindow, TaskPaneHoldsTheSixteenTasksAndTwoHostedGroups)
{
    auto w = startWindow();
    // The task pane is filled on demand, so its model has to be requested before it is read. The
    // ASSERTs on the counts guard the indexing that follows.
    w->editPane()->subEnsureEditPane();
    const ExplorerBarModel& m = w->editPane()->eb->model();
    ASSERT_TRUE(m.SpecialGroupVisible);
    EXPECT_EQ(m.SpecialGroup.Caption, QStringLiteral("Tasks Chart"));
    ASSERT_EQ(m.SpecialGroup.ItemCount(), 16);
    EXPECT_EQ(m.SpecialGroup.Items[0].Key, QStringLiteral("Resize"));
    EXPECT_EQ(m.SpecialGroup.Items[15].Caption, QStringLiteral("Red-Eye Correction"));
    ASSERT_EQ(m.GroupCount(), 2);
    EXPECT_EQ(m.Groups[0].Caption, QStringLiteral(" Task Options"));
    EXPECT_EQ(m.Groups[0].Child.data(), w->editPane()->picDialog);
    EXPECT_EQ(m.Groups[1].Caption, QStringLiteral("Task Basket"));
    EXPECT_EQ(m.Groups[1].Child.data(), w->editPane()->picEditPreview);
    closeWindow(w);
}

TEST(MainWindow, ShrinkingBelowTheMinimumSnapsBack)
{
    auto w = startWindow();
    w->resize(300, 200);
    QApplication::processEvents();
    // The floor is 8000 by 6000 twips: at 15 twips per pixel, 8000 / 15 = 533.3 rounds up to 534,
    // and 6000 / 15 is 400. At least, not equal, because the minimum grows with a font above 9 pt.
    EXPECT_GE(w->width(), 534);
    EXPECT_GE(w->height(), 400);
    closeWindow(w);
}

TEST(MainWindow, ALockLeftByACrashedInstanceDoesNotBlockTheStart)
{
    // What a crashed instance leaves: a lock naming a process that no longer runs.
    QFile lock(frmMain::instanceLockPath());
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Process id, application name and host name, one per line. The host is this machine, as a
    // process id can only be checked on the machine it belongs to. The id must not be in use, or
    // the lock would describe a live process.
    lock.write(QByteArray::number(2147483) + '\n' + QCoreApplication::applicationName().toUtf8() + '\n' +
               QSysInfo::machineHostName().toUtf8() + '\n');
    lock.close();
    auto w = startWindow();
    EXPECT_FALSE(w->refused());
    EXPECT_TRUE(fakeUi().messages.empty());
    closeWindow(w);
}

TEST(MainWindow, MetadataTabsSwitchTheListAndItsBar)
{
    // isVisible() is also false for children of a hidden window, so these checks rely on
    // startWindow having shown it.
    auto w = startWindow();
    w->metadataPane()->tbsMetadata->setCurrentIndex(1);
    EXPECT_TRUE(w->metadataPane()->lvIPTC->isVisible());
    EXPECT_TRUE(w->metadataPane()->picIPTCBar->isVisible());
    EXPECT_FALSE(w->metadataPane()->lvExif->isVisible());
    EXPECT_FALSE(w->metadataPane()->picEXIFBar->isVisible());
    w->metadataPane()->tbsMetadata->setCurrentIndex(0);
    EXPECT_TRUE(w->metadataPane()->lvExif->isVisible());
    EXPECT_FALSE(w->metadataPane()->lvIPTC->isVisible());
    closeWindow(w);
}

TEST(MainWindow, ASettingsFileThatCannotBeWrittenIsReportedAndExitStillClearsTheWorkFolder)
{
    auto w = startWindow();
    // A folder where the settings file should be: writing it must fail.
    QFile::remove(settingsPath());
    // A directory with the file's name cannot be opened for writing, which makes the save fail
    // without depending on access rights.
    ASSERT_TRUE(QDir().mkpath(settingsPath()));
    QFile page(AppTempFolder() + QStringLiteral("/page1.tif"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("x");
    page.close();
    closeWindow(w);
    // Exactly one report is expected, although the exit carries on with further steps after the
    // failed save.
    EXPECT_EQ(fakeUi().dialogs, QStringList{QStringLiteral("frmErrorReport")});
    EXPECT_EQ(fncLastError().RoutineName, QStringLiteral("FrmMain.subEnd"));
    EXPECT_FALSE(QFile::exists(page.fileName()));
    EXPECT_TRUE(QFileInfo(settingsPath()).isDir());
    // The next start is not held up by the failed exit.
    QDir(settingsPath()).removeRecursively();
    w = startWindow();
    EXPECT_FALSE(w->refused());
    closeWindow(w);
}

TEST(MainWindow, AMinimisedWindowIsNotLaidOut)
{
    const QString path = AppPath() + QStringLiteral("/red.png");
    QImage red(120, 80, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(path));
    auto w = startWindow();
    // A marker: a layout pass would overwrite this panel with the zoom text, so finding it
    // unchanged proves that the pass was skipped.
    w->setPanelText(QStringLiteral("status"), QStringLiteral("as it was"));
    w->showMinimized();
    QApplication::processEvents();
    ASSERT_TRUE(w->isMinimized());
    w->previewPane()->ibMain->OpenImageFile(path);
    w->subResize();
    EXPECT_EQ(w->panelText(QStringLiteral("status")), QStringLiteral("as it was"));
    // An image is loaded by now, so a pass that had run would have enabled this button.
    EXPECT_FALSE(w->previewPane()->CmdPreviewEdit->isEnabled());
    // Restored, the pass runs again.
    w->showNormal();
    QApplication::processEvents();
    w->subResize();
    EXPECT_EQ(w->panelText(QStringLiteral("status")), QStringLiteral("100%"));
    EXPECT_TRUE(w->previewPane()->CmdPreviewEdit->isEnabled());
    closeWindow(w);
}

// Closing while a basket job runs: the user is asked whether to cancel it; Yes
// asks the job to stop and the window closes once it has ended, No keeps both.
// An end the system asks for (a signal) cancels without a question.
TEST(MainWindow, ClosingDuringAJobOffersToCancelItThenCloses)
{
    // In the last row the prepared answer is No, yet the job must be cancelled: the answer is not
    // to be used, because no question may appear.
    const struct {
        const char* name;
        bool bySystem;
        int answer;
        bool asked, cancels;
    } cases[] = {
        {"the user says yes", false, vbYes, true, true},
        {"the user says no", false, vbNo, true, false},
        {"the system ends the program", true, vbNo, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fake dialogs and the cancel flag are shared by all cases. Without clearing them,
        // messages from the previous row would be counted again.
        fakeUi().clear();
        CancelRequested = false;
        auto w = startWindow();
        ASSERT_FALSE(w->refused());
        // Only the running state is set and no real job is started, so the test decides when the
        // job ends.
        w->subSetBasketJobRunning(true);
        // The answer has to be in place before the close, as the question is put while the close
        // is handled.
        fakeUi().answers = {c.answer};
        if (c.bySystem)
            w->subEndRequested();
        else
            w->close();
        QApplication::processEvents();
        ASSERT_EQ(fakeUi().messages.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_TRUE(fakeUi().messages[0].prompt.contains(QStringLiteral("Cancel this job")))
                << fakeUi().messages[0].prompt.toStdString();
            // The low four bits of a message box style select the buttons; masking drops the icon
            // and other flags.
            EXPECT_EQ(fakeUi().messages[0].style & 0x0F, int(vbYesNo));
        }
        EXPECT_EQ(CancelRequested.load(), c.cancels);
        EXPECT_TRUE(w->isVisible()) << "the job still reads the basket's files";
        // The job ends (cancelled or not): a window that was to close closes now.
        CancelRequested = false;
        // Reporting the end of the job is what completes a waiting close. After No there is
        // nothing waiting, so that window stays open until closeWindow below.
        w->subSetBasketJobRunning(false);
        QApplication::processEvents();
        EXPECT_EQ(w->isVisible(), !c.cancels);
        EXPECT_EQ(fakeUi().messages.size(), c.asked ? 1u : 0u) << "asked once";
        closeWindow(w);
    }
}
