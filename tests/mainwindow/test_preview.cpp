// The preview: loading a row, status panels, metadata lists and pane, fit and
// actual size, scrolling, original/optimized, next and previous.
#include "BasketRows.h"
#include "HugePictures.h"
#include "Readers.h"
#include "basket/BasketList.h"
#include "controls/Splitter.h"
#include "editing/EditSession.h"
#include "editing/TaskList.h"
#include "editing/TaskRecord.h"
#include "main_form_fixture.h"
#include "mainwindow/BasketPane.h"
#include "mainwindow/EditPane.h"
#include "mainwindow/MainLayout.h"
#include "platform/ImageBox.h"

#include <QAction>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>

using namespace basketrows;

using namespace fixtures;

namespace {

// The usual course of a test here: write files into f, list the folder, show a row by name, then
// check the box, the panels and the metadata lists. Tests about geometry call area() after
// showing.
class PreviewTest : public MainFormTest {
protected:
    QString f;
    void SetUp() override
    {
        MainFormTest::SetUp();
        f = folder("photos");
    }
    // Looks the row up afresh on each call, since a relisting replaces the items. The assertion
    // leaves just this helper, not the calling test, so tests check ImageLoaded() themselves where
    // it matters.
    void show(const QString& name)
    {
        QTreeWidgetItem* r = row(name);
        ASSERT_NE(r, nullptr) << name.toStdString();
        form->previewPane()->subShowItem(r);
    }
    // The image area at a known size, then a refit as the layout would do it.
    void area(int w, int h)
    {
        // A fixed viewport makes the expected positions and scroll ranges plain arithmetic,
        // independent of the layout and the fonts.
        form->previewPane()->PicViewImage->setGeometry(0, 0, w, h);
        subFitImageBox(form->previewPane()->PicViewImage, form->previewPane()->ibMain, form->previewPane()->ibMain,
                       form->previewPane()->hsbView, form->previewPane()->vsbView);
    }
};

TEST_F(PreviewTest, JpegWithMetadataFillsPanelsAndBothLists)
{
    jpeg(f + "/photo.jpg", 800, 600);
    // Tagging works on an existing file, so the picture has to be written first.
    tagJpeg(f + "/photo.jpg", 1, "Harbour at dawn");
    list(f, 3);
    show("photo.jpg");
    ImageBox* box = form->previewPane()->ibMain;
    ASSERT_TRUE(box->ImageLoaded());
    EXPECT_EQ(box->PixelWidth(), 800);
    EXPECT_EQ(form->previewPane()->PreviewedFilePath, f + "/photo.jpg");
    EXPECT_EQ(box->Tag(), f + "/photo.jpg");
    EXPECT_EQ(form->previewPane()->PreviewedFilePath, f + "/photo.jpg");
    // The snapshot taken on loading; a failed load must leave it null.
    EXPECT_FALSE(form->editPane()->session()->ImageSnapshot[1].isNull());
    EXPECT_EQ(form->panelText("filename"), "photo.jpg");
    EXPECT_EQ(form->panelText("pages"), "1 page(s)");
    // The panel joins the picture's size and depth with the text of the row's column 2, five
    // spaces apart.
    EXPECT_EQ(form->panelText("resolution"), "800 x 600 x 24     " + row("photo.jpg")->text(2));
    EXPECT_EQ(form->panelText("metadata"), "Metadata - EXIF IPTC");
    ASSERT_GT(form->metadataPane()->lvExif->topLevelItemCount(), 0);
    EXPECT_EQ(form->metadataPane()->lvExif->topLevelItem(0)->text(0), "Orientation");
    EXPECT_EQ(form->metadataPane()->lvExif->topLevelItem(0)->text(1), "Upper Left");
    ASSERT_GT(form->metadataPane()->lvIPTC->topLevelItemCount(), 0);
    EXPECT_EQ(form->metadataPane()->lvIPTC->topLevelItem(0)->text(0), "Caption");
    EXPECT_EQ(form->metadataPane()->lvIPTC->topLevelItem(0)->text(1), "Harbour at dawn");
    EXPECT_EQ(form->metadataPane()->lvExif->property("Tag").toString(), f + "/photo.jpg");
    // Tab 0 belongs to the EXIF list, tab 1 to the IPTC list.
    EXPECT_EQ(form->metadataPane()->tbsMetadata->currentIndex(), 0);
    EXPECT_TRUE(form->metadataPane()->tbsMetadata->isEnabled());
    EXPECT_EQ(form->splitters().splView->RightOrBottomControl(), form->metadataPane()->PicMetadata);
}

// With no metadata to show, both sides of the splitter are released and the preview takes the
// whole area.
TEST_F(PreviewTest, PngHidesTheMetadataPaneAndSaysNoMetadata)
{
    png(f + "/plain.png", 120, 90);
    list(f, 3);
    show("plain.png");
    ASSERT_TRUE(form->previewPane()->ibMain->ImageLoaded());
    EXPECT_EQ(form->previewPane()->ibMain->PixelWidth(), 120);
    EXPECT_EQ(form->splitters().splView->LeftOrTopControl(), nullptr);
    EXPECT_EQ(form->splitters().splView->RightOrBottomControl(), nullptr);
    EXPECT_EQ(form->panelText("metadata"), "No metadata");
    EXPECT_EQ(form->metadataPane()->lvExif->topLevelItemCount(), 0);
    // The preview alone covers the splitter's bar.
    const QWidget* bar = form->splitters().splView->findChild<QWidget*>("picSplitter");
    ASSERT_NE(bar, nullptr);
    // childAt() gives the topmost child at that point, which may be a widget inside picView, so an
    // ancestor is accepted as well.
    QWidget* top = form->splitters().splView->childAt(bar->geometry().center());
    EXPECT_TRUE(top == form->previewPane()->picView || form->previewPane()->picView->isAncestorOf(top));
}

TEST_F(PreviewTest, MultipageTiffShowsPageOneAndItsPageCount)
{
    // The pages differ in size and colour, so a width of 70 and a green pixel can only come from
    // page one.
    writeTiff(f + "/doc.tif", {colourPage(70, 50, qRgb(0, 255, 0)), greyPage(30, 30), greyPage(20, 20)});
    list(f, 3);
    show("doc.tif");
    ASSERT_TRUE(form->previewPane()->ibMain->ImageLoaded());
    EXPECT_EQ(form->previewPane()->ibMain->PixelWidth(), 70);
    EXPECT_EQ(form->previewPane()->ibMain->PixelHeight(), 50);
    EXPECT_EQ(qGreen(form->previewPane()->ibMain->PictureObject().pixel(5, 5)), 255);
    EXPECT_EQ(form->panelText("pages"), "3 page(s)");
    EXPECT_EQ(form->panelText("metadata"), "Metadata - EXIF");
}

// A few-KB PNG of 16000 x 16000 is previewed shrunk to the screen while it
// is read (decoded whole it took a gigabyte); the row still tells its size.
TEST_F(PreviewTest, APictureFarLargerThanTheScreenIsShownShrunkToIt)
{
    // execute() returns a negative value when the program cannot be started or crashes, so a
    // machine without the tool skips the test instead of failing it.
    if (QProcess::execute("vips", {"black", f + "/huge.png", "16000", "16000"}) != 0)
        GTEST_SKIP() << "vips cannot make the fixture";
    list(f, 3);
    show("huge.png");
    ASSERT_TRUE(form->previewPane()->ibMain->ImageLoaded());
    const QSize screen = QGuiApplication::primaryScreen()->size();
    // A square fits the screen by its shorter side: on a 1920 x 1080 screen the result is 1080 x
    // 1080.
    EXPECT_EQ(form->previewPane()->ibMain->PixelWidth(), std::min(screen.width(), screen.height()));
    EXPECT_EQ(form->previewPane()->ibMain->PixelHeight(), form->previewPane()->ibMain->PixelWidth());
    // The panel tells the file's own size, not the shrunken one, with 8 bits a pixel as the
    // picture has one grey band.
    EXPECT_TRUE(form->panelText("resolution").startsWith("16000 x 16000 x 8"))
        << form->panelText("resolution").toStdString();
}

// Small files declaring 16000 x 16000 that no decoder can shrink while it
// reads (a progressive JPEG's decoder holds all its coefficients whatever the
// scale) are previewed as a placeholder at the screen's size, told from their
// headers: decoded whole they took 1 to 4 GB each.
TEST_F(PreviewTest, HugePicturesInSmallFilesAreShownAsAPlaceholderAtTheScreensSize)
{
    constexpr int kSide = 16000;
    using Case = hugepictures::NamedBomb;
    const auto& cases = hugepictures::kUnshrinkableBombs;
    // All files are written before the one listing, so that every case has its row when it is
    // shown.
    for (const Case& c : cases)
        ASSERT_TRUE(c.write(f + QLatin1Char('/') + QLatin1String(c.name), kSide, kSide));
    list(f, 3);
    const QSize screen = QGuiApplication::primaryScreen()->size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show(QLatin1String(c.name));
        ASSERT_TRUE(form->previewPane()->ibMain->ImageLoaded());
        // The placeholder is square like the declared picture and is bounded by the screen's
        // shorter side.
        EXPECT_EQ(form->previewPane()->ibMain->PixelWidth(), std::min(screen.width(), screen.height()));
        EXPECT_EQ(form->previewPane()->ibMain->PixelHeight(), form->previewPane()->ibMain->PixelWidth());
        // The placeholder's grey, where the decoded picture would be black.
        EXPECT_EQ(form->previewPane()->ibMain->PictureObject().pixel(3, 3), qRgb(0xE4, 0xE4, 0xE4));
    }
}

TEST_F(PreviewTest, ARowWithoutResolutionGetsItOnceShown)
{
    // Two stray bytes before the frame header: the header reader stops at
    // them, libjpeg steps over them.
    jpeg(f + "/stray.jpg", 40, 32);
    QByteArray bytes = readers::fileBytes(f + "/stray.jpg");
    // FF C0 is the marker that opens a baseline JPEG's frame header, where the picture's size is
    // stored.
    const qsizetype frame = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    // indexOf() gives -1 when the marker is not found, and then there would be no right place for
    // the stray bytes.
    ASSERT_GT(frame, 0);
    // The length is passed explicitly: taken as a C string, the literal would end at its first
    // zero byte and nothing would be inserted.
    bytes.insert(frame, QByteArray("\x00\x00", 2));
    ASSERT_TRUE(hugepictures::writeBytes(f + "/stray.jpg", bytes));
    list(f, 3);
    // The listing could not read the size, so the column is empty until the decoded picture
    // supplies it.
    EXPECT_EQ(row("stray.jpg")->text(1), "");
    show("stray.jpg");
    ASSERT_TRUE(form->previewPane()->ibMain->ImageLoaded());
    EXPECT_EQ(row("stray.jpg")->text(1), "40 x 32 x 24");
}

TEST_F(PreviewTest, BestFitAndActualSizePlaceTheImageAndTheBars)
{
    jpeg(f + "/wide.jpg", 1000, 200);
    list(f, 3);
    show("wide.jpg");
    // The scale is the smaller of 400/1000 and 300/200, which is 0.4, giving 400 x 80. The top is
    // then (300 - 80) / 2 = 110.
    area(400, 300);
    ImageBox* box = form->previewPane()->ibMain;
    // Best fit: 400 x 80, centred vertically, no scrolling.
    EXPECT_EQ(box->geometry(), QRect(0, 110, 400, 80));
    EXPECT_FALSE(form->previewPane()->hsbView->isEnabled());
    EXPECT_FALSE(form->previewPane()->vsbView->isEnabled());
    EXPECT_EQ(form->previewPane()->hsbView->maximum(), 0);

    form->previewPane()->mnuPreviewFit_Click(1);
    EXPECT_TRUE(form->previewPane()->mnuPreviewFit[1]->isChecked());
    EXPECT_FALSE(form->previewPane()->mnuPreviewFit[0]->isChecked());
    EXPECT_EQ(form->previewPane()->cmdPreviewView->text().trimmed(), "Actual Size");
    EXPECT_FALSE(box->AutoZoom());
    // At full size the picture is wider than the area, so its left edge sits at 0. It is still
    // lower than the area, so it is centred at (300 - 200) / 2 = 50.
    EXPECT_EQ(box->geometry(), QRect(0, 50, 1000, 200));
    EXPECT_TRUE(form->previewPane()->hsbView->isEnabled());
    // The range is the hidden part of the picture: 1000 - 400 = 600.
    EXPECT_EQ(form->previewPane()->hsbView->maximum(), 600);
    EXPECT_FALSE(form->previewPane()->vsbView->isEnabled());
    EXPECT_EQ(form->panelText("status"), "100%");

    // Scrolling moves the image; a refit keeps the offset.
    form->previewPane()->hsbView->setValue(250);
    // The box itself is moved, to minus the bar's value.
    EXPECT_EQ(box->x(), -250);
    area(500, 300);
    // The wider area hides less: 1000 - 500 = 500. The offset of 250 still lies within that range
    // and is kept.
    EXPECT_EQ(form->previewPane()->hsbView->maximum(), 500);
    EXPECT_EQ(box->x(), -250);

    form->previewPane()->mnuPreviewFit_Click(0);
    EXPECT_TRUE(box->AutoZoom());
    // The scale is now 500/1000, so the picture is 500 x 100 with its top at (300 - 100) / 2 =
    // 100. The old scroll offset must be gone too.
    EXPECT_EQ(box->geometry(), QRect(0, 100, 500, 100));
    EXPECT_EQ(form->previewPane()->hsbView->value(), 0);
    EXPECT_EQ(form->panelText("status"), "50%");
}

TEST_F(PreviewTest, ChoosingTheCheckedZoomChangesNothing)
{
    jpeg(f + "/wide.jpg", 1000, 200);
    list(f, 3);
    show("wide.jpg");
    // A marker text: a real change of zoom writes its percentage into this panel, so the marker
    // survives only if the click did nothing.
    form->setPanelText("status", "unchanged");
    form->previewPane()->mnuPreviewFit_Click(0);
    EXPECT_EQ(form->panelText("status"), "unchanged");
}

TEST_F(PreviewTest, ScrollRangesGoBeyondSixteenBits)
{
    jpeg(f + "/pano.jpg", 40000, 120);
    list(f, 3);
    // Chosen before the file is shown, so the picture comes up at actual size.
    form->previewPane()->mnuPreviewFit_Click(1);
    show("pano.jpg");
    area(500, 300);
    // 40000 - 500 = 39500, more than the 32767 that a signed 16-bit value can hold.
    EXPECT_EQ(form->previewPane()->hsbView->maximum(), 39500);
    form->previewPane()->hsbView->setValue(39500);
    EXPECT_EQ(form->previewPane()->ibMain->x(), -39500);
}

TEST_F(PreviewTest, DragScrollMovesAgainstThePointer)
{
    jpeg(f + "/big.jpg", 1200, 900);
    list(f, 3);
    form->previewPane()->mnuPreviewFit_Click(1);
    show("big.jpg");
    area(400, 300);
    // Both bars start well inside their ranges of 800 and 600, so no clamping can hide a wrong
    // step.
    form->previewPane()->hsbView->setValue(100);
    form->previewPane()->vsbView->setValue(100);
    ImageBox* box = form->previewPane()->ibMain;
    // The first call with the button held just notes where the pointer is; nothing scrolls yet.
    form->previewPane()->subDragScroll(box, 200, 200, form->previewPane()->hsbView, form->previewPane()->vsbView,
                                       1); // starts the drag
    // 30 pixels to the left adds 30 to the horizontal bar, 100 to 130. 20 pixels down takes 20
    // from the vertical one, 100 to 80. The picture follows the pointer.
    form->previewPane()->subDragScroll(box, 170, 220, form->previewPane()->hsbView, form->previewPane()->vsbView, 1);
    EXPECT_EQ(form->previewPane()->hsbView->value(), 130);
    EXPECT_EQ(form->previewPane()->vsbView->value(), 80);
    form->previewPane()->subEndDragScroll(box);
    // Button 0 means that nothing is held, so this far jump must leave the bars alone.
    form->previewPane()->subDragScroll(box, 0, 0, form->previewPane()->hsbView, form->previewPane()->vsbView, 0);
    EXPECT_EQ(form->previewPane()->hsbView->value(), 130);
}

// Through the box's mouse handlers, in the explorer view of a window that has not been in edit mode.
TEST_F(PreviewTest, DraggingThePreviewScrollsItBeforeEditModeIsEverEntered)
{
    jpeg(f + "/big.jpg", 1200, 900);
    list(f, 3);
    form->previewPane()->mnuPreviewFit_Click(1);
    show("big.jpg");
    area(400, 300);
    // The handlers are shared with edit mode, so the test is worth something only while that mode
    // is off.
    ASSERT_FALSE(form->inEditMode());
    form->previewPane()->hsbView->setValue(100);
    form->previewPane()->vsbView->setValue(100);
    form->previewPane()->ibMain_ImageMouseDown(1, 0, 200, 200);
    // A move on the spot starts the drag; the next one, 30 left and 20 down, is the one that
    // scrolls.
    form->previewPane()->ibMain_ImageMouseMove(1, 200, 200);
    form->previewPane()->ibMain_ImageMouseMove(1, 170, 220);
    EXPECT_EQ(form->previewPane()->hsbView->value(), 130);
    EXPECT_EQ(form->previewPane()->vsbView->value(), 80);
    // The release ends the drag: the next held move starts a new one and scrolls nothing.
    form->previewPane()->ibMain_ImageMouseUp(1, 0, 170, 220);
    // Had the old drag gone on, this jump would have taken both bars to 290.
    form->previewPane()->ibMain_ImageMouseMove(1, 10, 10);
    EXPECT_EQ(form->previewPane()->hsbView->value(), 130);
    EXPECT_EQ(form->previewPane()->vsbView->value(), 80);
}

// The Task Basket tab's list and buttons act on the preview before edit mode is ever entered.
TEST_F(PreviewTest, TheTaskBasketListAndButtonsWorkBeforeEditModeIsEverEntered)
{
    png(f + "/a.png", 50, 40);
    list(f, 3);
    // The original view is chosen first, so the picture comes up at its own width of 50 and the
    // click below is what applies the task.
    form->previewPane()->mnuPreviewType_Click(0);
    show("a.png");
    ASSERT_EQ(form->previewPane()->ibMain->PixelWidth(), 50);
    ASSERT_FALSE(form->inEditMode());
    TaskRecord canvas; // 20 columns more on the left
    canvas.code = kTaskCanvas;
    canvas.TaskIconKey = QStringLiteral("canvas");
    canvas.p = {QStringLiteral("255"), QStringLiteral("20"), QStringLiteral("0"), QStringLiteral("0"),
                QStringLiteral("0")};
    form->editPane()->taskList->append(canvas);
    QTreeWidgetItem* item = form->editPane()->lvEdit->topLevelItem(0);
    ASSERT_NE(item, nullptr);
    form->editPane()->lvEdit->setCurrentItem(item);
    // setCurrentItem() does not send itemClicked, so the click is signalled by hand.
    Q_EMIT form->editPane()->lvEdit->itemClicked(item, 0);
    EXPECT_EQ(form->previewPane()->ibMain->PixelWidth(), 70) << "a row click shows the tasks on the preview";
    // Clearing the tasks must also undo their effect on the preview: 70 columns go back to the 50
    // of the loaded file.
    form->editPane()->cmdEditBar[0]->click();
    EXPECT_EQ(form->editPane()->lvEdit->topLevelItemCount(), 0) << "New empties the list";
    EXPECT_EQ(form->previewPane()->ibMain->PixelWidth(), 50) << "and shows the loaded image again";
}

TEST_F(PreviewTest, AFailedLoadLeavesNoStalePreviewedPath)
{
    png(f + "/a.png", 50, 40);
    // 300 bytes that are no picture under a picture's name: the file gets a row, but its load
    // fails.
    writeBytes(f + "/b.png", QByteArray(300, 'z'));
    list(f, 3);
    // A good picture is shown first, so there is a path, a tag and a snapshot that could wrongly
    // remain.
    show("a.png");
    ASSERT_EQ(form->previewPane()->PreviewedFilePath, f + "/a.png");
    show("b.png");
    EXPECT_FALSE(form->previewPane()->ibMain->ImageLoaded());
    EXPECT_TRUE(form->previewPane()->PreviewedFilePath.isEmpty());
    EXPECT_TRUE(form->previewPane()->ibMain->Tag().isEmpty());
    EXPECT_TRUE(form->previewPane()->PreviewedFilePath.isEmpty());
    EXPECT_TRUE(form->editPane()->session()->ImageSnapshot[1].isNull());
    // The status bar does not go on describing a.png as the previewed file.
    EXPECT_EQ(form->panelText("filename"), "No file selected");
    EXPECT_EQ(form->panelText("pages"), "");
    EXPECT_EQ(form->panelText("resolution"), "");
    // a.png can be shown again.
    show("a.png");
    // Showing the file already previewed does nothing, so a path left over from before the failure
    // would have blocked this load.
    EXPECT_EQ(form->previewPane()->PreviewedFilePath, f + "/a.png");
}

TEST_F(PreviewTest, ShowingTheShownFileAgainDoesNothing)
{
    jpeg(f + "/photo.jpg", 64, 64);
    list(f, 3);
    show("photo.jpg");
    // A row put into the list by hand. Reloading the file would fill the list anew and drop it, so
    // its survival shows that the second call did no work.
    auto* marker = new QTreeWidgetItem(form->metadataPane()->lvExif, QStringList{"marker"});
    (void)marker;
    show("photo.jpg");
    EXPECT_EQ(
        form->metadataPane()->lvExif->topLevelItem(form->metadataPane()->lvExif->topLevelItemCount() - 1)->text(0),
        "marker");
}

TEST_F(PreviewTest, NextAndPreviousStepWithoutWrapping)
{
    for (const char* name : {"a.png", "b.png", "c.png"})
        png(f + "/" + name, 10, 10);
    list(f, 3);
    QTreeWidget* lv = form->folderPane()->lvFolder;
    lv->setCurrentItem(lv->topLevelItem(0));
    form->setActiveListName(QString()); // an empty name steps the folder list
    // Two steps reach the last row and a third stays there; then the same backwards. The repeated
    // names are the steps that must not wrap round.
    struct Step {
        bool next;
        const char* shown;
    } steps[] = {{true, "b.png"},  {true, "c.png"},  {true, "c.png"},
                 {false, "b.png"}, {false, "a.png"}, {false, "a.png"}};
    for (const Step& s : steps) {
        if (s.next)
            form->previewPane()->cmdPreviewNext->click();
        else
            form->previewPane()->cmdPreviewPrevious->click();
        EXPECT_EQ(lv->currentItem()->text(0), s.shown);
        // Stepping moves the selection along; it must not gather the rows passed on the way.
        EXPECT_EQ(lv->selectedItems().size(), 1);
    }
    // The first step showed b.png; "c.png" was shown when the end was reached.
    EXPECT_EQ(form->previewPane()->PreviewedFilePath, f + "/a.png");
}

TEST_F(PreviewTest, NextStepsTheBasketWhenItWasTheActiveList)
{
    for (const char* name : {"a.png", "b.png"})
        png(f + "/" + name, 10, 10);
    QTreeView* pages = form->basketPane()->lvPages;
    for (const char* name : {"a.png", "b.png"})
        form->basketPane()->addBasketRow(
            QImage(), BasketItem{name, f + "/" + name, "10 X 10 X 24", "1KB", "PNG", f + "/" + name, QString()});
    pages->setCurrentIndex(rowAt(pages, 0));
    // The name of the active list decides which list the next and previous buttons step through.
    form->setActiveListName("lvPages");
    form->previewPane()->cmdPreviewNext_Click();
    EXPECT_EQ(form->previewPane()->PreviewedFilePath, f + "/b.png");
    EXPECT_EQ(form->panelText("pages"), "1 page(s)");
    // One row: nothing to step to.
    form->basketPane()->basket->removeRow(0);
    form->previewPane()->cmdPreviewPrevious_Click();
    EXPECT_EQ(form->previewPane()->PreviewedFilePath, f + "/b.png");
}

TEST_F(PreviewTest, OptimizedWithoutTasksKeepsTheImageAndOriginalRestoresIt)
{
    jpeg(f + "/photo.jpg", 40, 30, qRgb(10, 200, 10));
    list(f, 3);
    show("photo.jpg");
    // Kept for comparison: QImage compares pixels, so the checks below hold for the picture's
    // content and not for its identity.
    const QImage loaded = form->previewPane()->ibMain->PictureObject();
    form->previewPane()->mnuPreviewType_Click(1);
    EXPECT_TRUE(form->previewPane()->bPreviewOptimized);
    // The pictured button pads its caption to leave room for the picture.
    EXPECT_EQ(form->previewPane()->cmdPreviewType->text().trimmed(), "Optimized");
    EXPECT_EQ(form->previewPane()->ibMain->PictureObject(), loaded);
    // An edit in the box, then "Original": the image as loaded comes back.
    QImage other(40, 30, QImage::Format_RGB32);
    other.fill(Qt::black);
    // With no tasks both views look alike, so a different picture is put into the box. Otherwise
    // the return to the original would pass without restoring anything.
    form->previewPane()->ibMain->setBitmapHandle(other);
    form->previewPane()->mnuPreviewType_Click(0);
    EXPECT_FALSE(form->previewPane()->bPreviewOptimized);
    EXPECT_EQ(form->previewPane()->ibMain->PictureObject(), loaded);
    EXPECT_EQ(form->previewPane()->cmdPreviewType->text().trimmed(), "Original");
}

TEST_F(PreviewTest, PrintWritesThePreviewedImage)
{
    png(f + "/a.png", 60, 40);
    list(f, 3);
    show("a.png");
    const QString pdf = dir.filePath("print.pdf");
    // Sends the printout to a file, so the test can read the result without a printer.
    form->previewPane()->ibMain->setPrintToPdfForTest(pdf);
    form->previewPane()->cmdPreviewPrint->setEnabled(true);
    form->previewPane()->cmdPreviewPrint_Click();
    // A PDF file begins with these four bytes, which shows that a document was really written.
    EXPECT_TRUE(readBytes(pdf).startsWith("%PDF"));
}

} // namespace

namespace {

TEST_F(PreviewTest, CentringPlacesTheInnerBoxOrPinsItToTheEdge)
{
    QWidget outer;
    outer.resize(400, 300);
    QWidget inner(&outer);
    struct Case {
        QSize size;
        QPoint at;
    } cases[] = {{{100, 50}, {150, 125}}, {{101, 51}, {150, 124}}, {{500, 100}, {0, 100}}, {{100, 400}, {150, 0}}};
    for (const Case& c : cases) {
        inner.resize(c.size);
        form->previewPane()->subCenterPicture(&outer, &inner);
        EXPECT_EQ(inner.pos(), c.at);
        // Centring moves the box but must not resize it.
        EXPECT_EQ(inner.size(), c.size);
    }
}

} // namespace

namespace {

// The sequence matters as much as the single types: a pane hidden by one file must come back for
// the next, and a tab strip disabled for a PSD must be enabled again afterwards.
TEST_F(PreviewTest, TheFileTypeDecidesTheMetadataPaneItsTabAndTheTabStrip)
{
    png(f + "/a.png", 30, 20);
    QImage bmp(30, 20, QImage::Format_RGB32);
    bmp.fill(Qt::yellow);
    saveQt(bmp, f + "/b.bmp", "bmp");
    writeBytes(f + "/c.gif", gifBytes(30, 20));
    writeBytes(f + "/d.psd", psdBytes(30, 20));
    jpeg(f + "/e.jpg", 30, 20);
    writeTiff(f + "/f.tif", {colourPage(30, 20, qRgb(0, 0, 255))});
    list(f, 3);
    // In an order that goes from every kind of pane to every other.
    struct Case {
        const char* name;
        bool paneShown;
        // Compared just where paneShown is true; in the other rows the value has no effect.
        int tab; // the tab selected while the pane shows
        bool tabsEnabled;
    } cases[] = {{"d.psd", true, 1, false}, {"a.png", false, 1, true}, {"e.jpg", true, 0, true},
                 {"d.psd", true, 1, false}, {"f.tif", true, 0, true},  {"c.gif", false, 0, true},
                 {"e.jpg", true, 0, true},  {"b.bmp", false, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show(c.name);
        ASSERT_TRUE(form->previewPane()->ibMain->ImageLoaded());
        EXPECT_EQ(form->splitters().splView->LeftOrTopControl(), c.paneShown ? form->previewPane()->picView : nullptr);
        EXPECT_EQ(form->splitters().splView->RightOrBottomControl(), c.paneShown ? form->metadataPane()->PicMetadata : nullptr);
        // isVisibleTo() asks whether the pane would show if the window did. The fixture's window
        // is not shown, so isVisible() would be false in every case.
        EXPECT_EQ(form->metadataPane()->PicMetadata->isVisibleTo(form.get()), c.paneShown);
        EXPECT_EQ(form->metadataPane()->tbsMetadata->isEnabled(), c.tabsEnabled);
        if (c.paneShown) {
            EXPECT_EQ(form->metadataPane()->tbsMetadata->currentIndex(), c.tab);
            // The list of the selected tab is the one shown.
            EXPECT_EQ(form->metadataPane()->lvIPTC->isVisibleTo(form->metadataPane()->PicMetadata), c.tab == 1);
            EXPECT_EQ(form->metadataPane()->lvExif->isVisibleTo(form->metadataPane()->PicMetadata), c.tab == 0);
        }
    }
}

TEST_F(PreviewTest, AZoomChoiceWithNothingPreviewedHoldsForTheNextFile)
{
    ASSERT_TRUE(form->previewPane()->PreviewedFilePath.isEmpty());
    // Set by hand so that the later check has a known state to find unchanged.
    form->previewPane()->ibMain->setAutoZoom(true);
    form->setPanelText("status", "stale");
    // The menu, the button's caption and the status text change at once; the box waits for a file.
    form->previewPane()->mnuPreviewFit_Click(1);
    EXPECT_TRUE(form->previewPane()->mnuPreviewFit[1]->isChecked());
    EXPECT_FALSE(form->previewPane()->mnuPreviewFit[0]->isChecked());
    EXPECT_EQ(form->previewPane()->cmdPreviewView->text().trimmed(), "Actual Size");
    // Checks that the text was replaced, without fixing what it says when there is no picture.
    EXPECT_NE(form->panelText("status"), "stale");
    // The box is left alone until a file is shown ...
    EXPECT_TRUE(form->previewPane()->ibMain->AutoZoom());
    // ... and that file comes at the size chosen.
    jpeg(f + "/big.jpg", 1600, 1200);
    list(f, 3);
    show("big.jpg");
    EXPECT_FALSE(form->previewPane()->ibMain->AutoZoom());
    // The picture's full size, so the earlier choice was applied when the file was loaded.
    EXPECT_EQ(form->previewPane()->ibMain->size(), QSize(1600, 1200));
    EXPECT_TRUE(form->previewPane()->hsbView->isEnabled());
    EXPECT_TRUE(form->previewPane()->vsbView->isEnabled());
}

} // namespace

namespace {
// Blue page; the list adds 20 red columns on the left, then fails on a missing watermark.
class OptimizedFailureTest : public PreviewTest {
protected:
    void SetUp() override
    {
        // Has to run first: it creates the folder f into which the page is written.
        PreviewTest::SetUp();
        QImage img(40, 30, QImage::Format_RGB32);
        img.fill(qRgb(0, 0, 255));
        fixtures::saveQt(img, f + "/a.png", "png");
        TaskRecord canvas;
        canvas.code = TaskCode(12);
        canvas.TaskIconKey = QStringLiteral("canvas");
        canvas.p = {QStringLiteral("255"), QStringLiteral("20"), QStringLiteral("0"), QStringLiteral("0"),
                    QStringLiteral("0")};
        TaskRecord mark;
        mark.code = TaskCode(9);
        mark.TaskIconKey = QStringLiteral("watermark");
        // This file is never made, so applying the watermark fails.
        mark.p = {QStringLiteral("False"), QStringLiteral("0"), QStringLiteral("0"), dir.filePath("gone.png")};
        // The canvas comes before the watermark, so it has already been applied when the failure
        // happens.
        form->editPane()->taskList->append(canvas);
        form->editPane()->taskList->append(mark);
    }
    // Reads what the widget paints rather than the picture it holds, so a missing repaint is
    // noticed. The pixel is blue on the bare page and red once the columns have been added.
    QRgb paintedCorner() const { return form->previewPane()->ibMain->grab().toImage().pixel(1, 1); }
};

TEST_F(OptimizedFailureTest, TheViewShowsTheRowsThatAppliedWhileAndAfterTheFailureIsTold)
{
    form->show();
    // Lets the work queued by showing the window finish before the folder is listed.
    QCoreApplication::processEvents();
    list(f, 3);
    // The page is first shown as loaded, so the blue corner below is a known starting point.
    form->previewPane()->mnuPreviewType_Click(0);
    show("a.png");
    ASSERT_EQ(paintedCorner(), qRgb(0, 0, 255));
    // Neither of the two colours, so the later check fails if the report never opened.
    QRgb duringReport = 0;
    // Runs while the report is being told, the one moment at which the picture behind it can be
    // looked at.
    fakeUi().onDialog = [&](QDialog*) {
        duringReport = paintedCorner();
        return int(QDialog::Rejected);
    };
    form->previewPane()->mnuPreviewType_Click(1);
    EXPECT_EQ(fakeUi().dialogs.count(QStringLiteral("frmErrorReport")), 1);
    EXPECT_EQ(duringReport, qRgb(255, 0, 0)) << "the report was shown over the image without the applied row";
    // 40 columns of the page and 20 added by the canvas: the result keeps the task that worked.
    ASSERT_EQ(form->previewPane()->ibMain->PixelWidth(), 60);
    // The box must have been resized for the wider picture and not have kept the size of the
    // loaded one.
    EXPECT_EQ(form->previewPane()->ibMain->size(), form->previewPane()->ibMain->shownSize());
    EXPECT_EQ(paintedCorner(), qRgb(255, 0, 0));
}

// The run lets events through; a relisting queued before it deletes the row being shown.
TEST_F(OptimizedFailureTest, ARowDeletedDuringTheRunIsNotUsedAfterIt)
{
    list(f, 3);
    // Chosen before anything is previewed, so showing the file runs the tasks as part of the load.
    form->previewPane()->mnuPreviewType_Click(1);
    // No events are processed between here and the next call, so the relisting is still waiting
    // when the run starts and takes place in the middle of it.
    form->show(); // queues the first relisting
    show("a.png");
    // The report shows that the run got as far as the failing task. Beyond that, the test is about
    // the call returning at all after its row was deleted.
    EXPECT_EQ(fakeUi().dialogs.count(QStringLiteral("frmErrorReport")), 1);
}
} // namespace
