// Whole-screen captures through the dialog and the main window, the capture
// file and its basket row, and failures that must change nothing.
#include "BasketRows.h"
#include "GreyPages.h"
#include "JobLatch.h"
#include "capture_fixture.h"
#include "editing/EditSession.h"
#include "foundation/ErrorHandling.h"
#include "mainwindow/AcquireCommands.h"
#include "mainwindow/BasketPane.h"
#include "mainwindow/BasketView.h"
#include "mainwindow/EditPane.h"
#include "metadata/MetadataLists.h"

#include <QLabel>

#include <QDir>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest/QTest>

using namespace basketrows;

namespace {
// Runs the capture dialog: chooses a mode (or keeps the preselected one when
// negative) and clicks a button; records the preselected mode.
std::function<int(QDialog*)> clickInDialog(int mode, const char* button, int* preselected = nullptr)
{
    return [=](QDialog* d) {
        auto* dlg = qobject_cast<frmCapture*>(d);
        if (!dlg)
            return int(QDialog::Rejected);
        if (preselected)
            for (int i = 0; i < 3; ++i)
                if (dlg->optCapture[i]->isChecked())
                    *preselected = i;
        if (mode >= 0)
            QTest::mouseClick(dlg->optCapture[mode], Qt::LeftButton);
        QTest::mouseClick(dlg->findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
        return dlg->result();
    };
}
} // namespace

struct WholeScreenCase {
    int mode;
    bool delayed; // captured when timerCapture fires
};

class WholeScreenTest : public CaptureTest, public ::testing::WithParamInterface<WholeScreenCase> {};

TEST_P(WholeScreenTest, CapturesTheScreenIntoPreviewFileAndBasket)
{
    const WholeScreenCase c = GetParam();
    fakeUi().onDialog = clickInDialog(c.mode, "cmdCapture");
    // The test fires the timer itself: a loaded machine must not fire it first.
    form->acquireCommands()->timerCapture->setInterval(3600 * 1000);
    form->acquireCommands()->cmdCapture_Click();
    EXPECT_EQ(form->acquireCommands()->timerCapture->isActive(), c.delayed);
    if (c.delayed) {
        EXPECT_EQ(form->basketPane()->basketRowCount(), 0) << "nothing is captured before the delay";
        form->acquireCommands()->timerCapture_Timer();
        EXPECT_FALSE(form->acquireCommands()->timerCapture->isActive());
    }
    ASSERT_EQ(form->basketPane()->basketRowCount(), 1);
    const BasketItem item = fncBasketItem(lastBasketRow());
    EXPECT_TRUE(samePixels(form->previewPane()->ibMain->PictureObject(), screen));
    EXPECT_EQ(item.PageFile, item.SourcePath);
    EXPECT_EQ(QFileInfo(item.PageFile).absolutePath(), captureFolder);
    EXPECT_TRUE(item.FileName.startsWith(QLatin1String("Captured")));
    EXPECT_EQ(item.PageFile, captureFolder + QLatin1Char('/') + item.FileName + QStringLiteral(".tif"));
    EXPECT_EQ(item.Resolution, QStringLiteral("%1 X %2").arg(screen.width()).arg(screen.height()));
    EXPECT_FALSE(item.SizeText.isEmpty());
    EXPECT_TRUE(samePixels(readTiff(item.PageFile), screen));
    EXPECT_EQ(form->previewPane()->PreviewedFilePath, item.PageFile);
    EXPECT_EQ(form->previewPane()->ibMain->Tag(), item.PageFile);
    EXPECT_EQ(form->previewPane()->PreviewedFilePath, item.PageFile);
    ImageCore snapshot;
    snapshot.ImageFromVariant(kVariantFormat, form->editPane()->session()->ImageSnapshot[1]);
    EXPECT_TRUE(samePixels(snapshot.PictureObject(), screen)) << "the snapshot is the captured image";
    EXPECT_TRUE(form->windowState() & Qt::WindowMaximized);
    EXPECT_TRUE(fakeUi().messages.empty());
    EXPECT_EQ(SettingsRecord.CaptureOptions.Mode, 0) << "the dialog never stores the chosen mode";
}

INSTANTIATE_TEST_SUITE_P(Modes, WholeScreenTest,
                         ::testing::Values(WholeScreenCase{0, true}, WholeScreenCase{1, false},
                                           WholeScreenCase{2, true}));

// The dialog preselects the stored mode every time it opens, whatever was
// chosen before, and stores nothing.
TEST_F(CaptureTest, DialogPreselectsTheStoredModeAndNeverStoresTheChoice)
{
    struct Case {
        qint16 stored;
        int preselected;
    };
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{7, 0}, Case{-3, 0}}) {
        SettingsRecord.CaptureOptions.Mode = c.stored;
        const SettingsRecordType before = SettingsRecord;
        int preselected = -1;
        fakeUi().onDialog = clickInDialog((c.preselected + 1) % 3, "CmdExit", &preselected);
        form->acquireCommands()->cmdCapture_Click();
        EXPECT_EQ(preselected, c.preselected) << "stored " << c.stored;
        EXPECT_TRUE(SettingsRecord == before);
        EXPECT_EQ(form->basketPane()->basketRowCount(), 0) << "Exit captures nothing";
        EXPECT_FALSE(form->acquireCommands()->timerCapture->isActive());
    }
    EXPECT_TRUE(QDir(captureFolder).entryList(QDir::Files).isEmpty());
}

// A grab that fails tells the user and leaves the preview, the basket and the
// capture folder as they were.
TEST_F(CaptureTest, FailedGrabShowsTheMessageAndChangesNothing)
{
    const QString shown = folder(QStringLiteral("pics")) + QStringLiteral("/shown.png");
    png(shown, 30, 20);
    list(QFileInfo(shown).absolutePath(), 1);
    form->previewPane()->subShowItem(row(QStringLiteral("shown.png")));
    ASSERT_EQ(form->previewPane()->PreviewedFilePath, shown);
    const QImage before = form->previewPane()->ibMain->PictureObject();

    setScreenGrabber([] { return QImage(); });
    for (qint16 source : {0, 1}) {
        fakeUi().clear();
        form->acquireCommands()->capturePicture(source);
        ASSERT_EQ(fakeUi().messages.size(), 1u);
        EXPECT_EQ(fakeUi().messages[0].prompt, QStringLiteral("There was an internal error! Please try again!"));
        EXPECT_EQ(fakeUi().messages[0].title, QStringLiteral("INTERNAL ERROR!"));
        EXPECT_EQ(fakeUi().messages[0].style, vbOKOnly | vbInformation);
    }
    EXPECT_EQ(form->basketPane()->basketRowCount(), 0);
    EXPECT_EQ(form->previewPane()->PreviewedFilePath, shown);
    EXPECT_TRUE(samePixels(form->previewPane()->ibMain->PictureObject(), before));
    EXPECT_TRUE(QDir(captureFolder).entryList(QDir::Files).isEmpty());
}

// A capture file that cannot be written is reported; no row is made and the
// preview keeps the file it showed.
TEST_F(CaptureTest, UnwritableCaptureFolderIsReportedAndAddsNoRow)
{
    SettingsRecord.CaptureOptions.Folder = dir.filePath(QStringLiteral("missing/deeper"));
    form->acquireCommands()->capturePicture(1);
    EXPECT_EQ(form->basketPane()->basketRowCount(), 0);
    EXPECT_TRUE(form->previewPane()->PreviewedFilePath.isEmpty());
    EXPECT_FALSE(form->previewPane()->ibMain->ImageLoaded());
    EXPECT_FALSE(fakeUi().dialogs.isEmpty()) << "the error report was shown";
    EXPECT_EQ(fncLastError().RoutineName, QStringLiteral("FrmMain.subAddItem"));
}

TEST_F(CaptureTest, CaptureFileNameJoinsFolderAndNameOnce)
{
    for (const QString& folderText :
         {captureFolder, captureFolder + QLatin1Char('/'), captureFolder + QStringLiteral("/  ")}) {
        SettingsRecord.CaptureOptions.Folder = folderText;
        const QString name = AcquireCommands::fncCaptureFileName();
        EXPECT_TRUE(name.startsWith(captureFolder + QStringLiteral("/Captured"))) << name.toStdString();
        EXPECT_FALSE(name.contains(QStringLiteral("//")));
        bool ok = false;
        const int number = name.mid(captureFolder.size() + 9).chopped(4).toInt(&ok);
        EXPECT_TRUE(ok && number >= 0 && number <= 9998) << name.toStdString();
        EXPECT_TRUE(name.endsWith(QLatin1String(".tif")));
    }
}

// An existing file is never written over: the number it took is drawn again
// and passed over.
TEST_F(CaptureTest, ExistingCaptureFileIsNotOverwritten)
{
    std::srand(1234);
    const QString first = AcquireCommands::fncCaptureFileName();
    QFile taken(first);
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("earlier capture");
    taken.close();
    std::srand(1234);
    form->acquireCommands()->capturePicture(1);
    ASSERT_EQ(form->basketPane()->basketRowCount(), 1);
    EXPECT_NE(fncBasketItem(lastBasketRow()).PageFile, first);
    QFile again(first);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), QByteArray("earlier capture"));
}

// Every capture adds a row after the last one, with its own file.
TEST_F(CaptureTest, TwoCapturesMakeTwoRowsAfterExistingRows)
{
    form->basketPane()->addBasketRow(QImage(4, 4, QImage::Format_RGB32), QStringLiteral("first"),
                                     QStringLiteral("/x/first.tif"), QStringLiteral("4 X 4"), QString(), QString(),
                                     QStringLiteral("/x/first.tif"));
    form->acquireCommands()->capturePicture(1);
    form->acquireCommands()->capturePicture(1);
    ASSERT_EQ(form->basketPane()->basketRowCount(), 3);
    EXPECT_EQ(cell(form->basketPane()->lvPages, 0, 0), QStringLiteral("first"));
    const QString a = fncBasketItem(rowAt(form->basketPane()->lvPages, 1)).PageFile;
    const QString b = fncBasketItem(rowAt(form->basketPane()->lvPages, 2)).PageFile;
    EXPECT_NE(a, b);
    EXPECT_TRUE(QFileInfo::exists(a) && QFileInfo::exists(b));
    EXPECT_EQ(form->previewPane()->PreviewedFilePath, b);
    EXPECT_EQ(form->metadataPane()->lvExif->topLevelItemCount(), 0);
}

// The capture button is offered and opens the dialog.
TEST_F(CaptureTest, CaptureButtonOpensTheDialog)
{
    EXPECT_TRUE(form->basketPane()->cmdCapture->isEnabled());
    EXPECT_EQ(form->basketPane()->cmdCapture->toolTip(), QStringLiteral("Source raw images from capture utility"));
    form->basketPane()->cmdCapture->click();
    ASSERT_EQ(fakeUi().dialogs.size(), 1);
    EXPECT_EQ(fakeUi().dialogs[0], QStringLiteral("frmCapture"));
}

// A scanner's next page arrives while the add of the page before lets events
// run (its job held at the start here): it becomes the row after that page,
// never the row before it, and the preview shows the later page.
TEST_F(CaptureTest, APageArrivingDuringTheAddOfThePageBeforeComesAfterIt)
{
    const QString first = captureFolder + QStringLiteral("/1_a.tif"), second = captureFolder + QStringLiteral("/2_b.tif");
    for (const QString& path : {first, second}) {
        greypages::Layout l;
        l.pages = 1;
        l.width = 24;
        l.height = 16;
        ASSERT_TRUE(greypages::write(path, l));
    }
    bool secondAdded = false;
    {
        JobLatch latch([&] {
            secondAdded = form->acquireCommands()->subAddItemFromTwain(second);
        });
        ASSERT_TRUE(form->acquireCommands()->subAddItemFromTwain(first));
        EXPECT_TRUE(latch.windowAnsweredWhileHeld());
    }
    EXPECT_TRUE(secondAdded);
    ASSERT_EQ(form->basketPane()->basketRowCount(), 2);
    EXPECT_EQ(fncBasketItem(rowAt(form->basketPane()->lvPages, 0)).PageFile, first);
    EXPECT_EQ(fncBasketItem(rowAt(form->basketPane()->lvPages, 1)).PageFile, second);
    EXPECT_EQ(form->previewPane()->PreviewedFilePath, second);
}
