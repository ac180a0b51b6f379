// The folder list in the main window: choosing a folder, both views, switching
// views, a newer choice during a listing, odd files and the list's events.
#include "BasketRows.h"
#include "Readers.h"
#include "basket/BasketItem.h"
#include "engine/FileNames.h"
#include "engine/ImageCore.h"
#include "foundation/ErrorHandling.h"
#include "foundation/FileInfo.h"
#include "main_form_fixture.h"
#include "mainwindow/BasketPane.h"
#include "mainwindow/BasketView.h"
#include "metadata/MetadataServices.h"
#include "platform/FolderTreeview.h"
#include "platform/ImageBox.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace basketrows;

using namespace fixtures;

namespace {

class FolderListTest : public MainFormTest {
protected:
    QString mixed;
    void SetUp() override
    {
        MainFormTest::SetUp();
        mixed = folder("mixed");
        jpeg(mixed + "/photo.jpg", 64, 48);
        png(mixed + "/Blue.png", 20, 10);
        writeTiff(mixed + "/pages.tif", {greyPage(30, 20), greyPage(10, 10), greyPage(10, 10)});
        writeBytes(mixed + "/scan.pcx", pcxBytes(12, 8));
        writeBytes(mixed + "/notes.txt", "not an image");
    }
};

TEST_F(FolderListTest, DetailsRowsInNameOrderWithEveryColumn)
{
    list(mixed, 3);
    EXPECT_EQ(rowNames(), (QStringList{"Blue.png", "pages.tif", "photo.jpg", "scan.pcx"}));
    EXPECT_EQ(form->panelText("folder"), "Current Folder - " + mixed);
    EXPECT_TRUE(form->basketPane()->pbQueue->isHidden());
    EXPECT_TRUE(form->folderPane()->lvFolder->isVisibleTo(form.get()));
    EXPECT_FALSE(form->folderPane()->lvFolderThumbs->isVisibleTo(form.get()));
    struct Case {
        const char* name;
        const char* resolution;
        const char* pages;
    } cases[] = {{"Blue.png", "20 x 10 x 24", "1"},
                 {"pages.tif", "30 x 20 x 8", "3"},
                 {"photo.jpg", "64 x 48 x 24", "1"},
                 {"scan.pcx", "12 x 8 x 8", "1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTreeWidgetItem* r = row(c.name);
        ASSERT_NE(r, nullptr);
        const QString path = mixed + "/" + c.name;
        clsFileInfo info;
        ASSERT_TRUE(info.setFilePath(path));
        EXPECT_EQ(r->data(0, TagRole).toString(), path);
        EXPECT_EQ(r->text(1), c.resolution);
        EXPECT_EQ(r->text(2), info.fSizeFormated(SettingsRecord.FolderViewOptions.FileSizeStyle));
        EXPECT_EQ(r->text(3), c.pages);
        EXPECT_EQ(r->text(4), info.fType());
        EXPECT_EQ(r->text(5), info.fDateCreated());
        EXPECT_EQ(r->text(6), info.fDateModified());
        EXPECT_EQ(r->text(7), info.fDateAccessed());
    }
}

TEST_F(FolderListTest, ThumbnailRowsCarrySourceSizesAndThumbnails)
{
    list(mixed, 0);
    EXPECT_EQ(rowNames(), (QStringList{"Blue.png", "pages.tif", "photo.jpg", "scan.pcx"}));
    EXPECT_EQ(row("photo.jpg")->text(1), "64 x 48 x 24");
    EXPECT_EQ(row("pages.tif")->text(1), "30 x 20 x 8");
    EXPECT_EQ(row("pages.tif")->text(3), "3");
    EXPECT_EQ(row("scan.pcx")->text(1), "12 x 8 x 8");
    EXPECT_EQ(form->folderPane()->ilFolder.size(), 4);
    for (const QImage& thumb : form->folderPane()->ilFolder)
        EXPECT_EQ(thumb.size(), QSize(form->folderPane()->FolderThumbWidth, form->folderPane()->FolderThumbHeight));
    EXPECT_TRUE(form->folderPane()->lvFolderThumbs->isVisibleTo(form.get()));
    EXPECT_FALSE(form->folderPane()->lvFolder->isVisibleTo(form.get()));
    EXPECT_EQ(form->folderPane()->lvFolderThumbs->model()->rowCount(), 4);
}

TEST_F(FolderListTest, BackToThumbnailsReusesThemWithoutReadingAnyFile)
{
    list(mixed, 0);
    const QImage photoThumb = form->folderPane()->ilFolder.at(2);
    form->folderPane()->cmdDetailFolder->click();
    EXPECT_EQ(SettingsRecord.FolderViewOptions.ViewMode, 3);
    EXPECT_EQ(row("photo.jpg")->text(1), "64 x 48 x 24"); // rows are not read again
    // With the files gone, only the kept thumbnails can come back.
    for (const QString& name : QDir(mixed).entryList(QDir::Files))
        QFile::remove(mixed + "/" + name);
    form->folderPane()->cmdThumbnailFolder->click();
    EXPECT_EQ(SettingsRecord.FolderViewOptions.ViewMode, 0);
    EXPECT_EQ(rowNames(), (QStringList{"Blue.png", "pages.tif", "photo.jpg", "scan.pcx"}));
    EXPECT_EQ(form->folderPane()->ilFolder.size(), 4);
    const QImage shown =
        row("photo.jpg")->icon(0).pixmap(photoThumb.size()).toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.pixel(20, 20), photoThumb.pixel(20, 20));
}

// Rows without a thumbnail show the style's file picture in both views, from the first listing on.
TEST_F(FolderListTest, RowsWithoutAThumbnailShowTheFilePicture)
{
    const QImage file = QFileIconProvider().icon(QFileIconProvider::File).pixmap(16, 16).toImage();
    ASSERT_FALSE(file.isNull());
    auto picture = [this](const char* name) { return row(QLatin1String(name))->icon(0).pixmap(16, 16).toImage(); };
    list(mixed, 3);
    EXPECT_EQ(picture("photo.jpg"), file) << "details view";
    form->folderPane()->cmdThumbnailFolder->click();
    form->folderPane()->cmdDetailFolder->click();
    EXPECT_EQ(picture("scan.pcx"), file) << "back to the details view";
}

TEST_F(FolderListTest, ThumbnailsAfterDetailsListTheFolderAgain)
{
    list(mixed, 3);
    EXPECT_TRUE(form->folderPane()->ilFolder.isEmpty());
    form->folderPane()->cmdThumbnailFolder->click();
    EXPECT_EQ(form->folderPane()->ilFolder.size(), 4);
    EXPECT_EQ(row("photo.jpg")->text(1), "64 x 48 x 24");
}

TEST_F(FolderListTest, ANewerFolderChoiceDuringAListingLeavesOnlyItsRows)
{
    const QString a = folder("a");
    for (int i = 0; i < 24; ++i)
        jpeg(QStringLiteral("%1/a%2.jpg").arg(a).arg(i, 2, 10, QLatin1Char('0')), 900, 700);
    const QString b = folder("b");
    for (const char* name : {"b1.png", "b2.png", "b3.png"})
        png(b + "/" + name, 30, 30);
    const QString empty = folder("empty");
    struct Case {
        QString next;
        QStringList rows;
    } cases[] = {{b, {"b1.png", "b2.png", "b3.png"}}, {empty, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.next.toStdString());
        int added = 0;
        bool chosen = false;
        const auto watch = QObject::connect(
            form->folderPane()->lvFolder->model(), &QAbstractItemModel::rowsInserted, form.get(),
            [&](const QModelIndex&, int first, int last) {
                // Rows of folder A are in: the user picks the next folder.
                added += last - first + 1;
                if (added >= 2 && !chosen) {
                    chosen = true;
                    QTimer::singleShot(0, form.get(), [&] { form->folderPane()->ftvBrowse_FolderSelected(c.next); });
                }
            });
        list(a, 0);
        QObject::disconnect(watch);
        ASSERT_TRUE(chosen);
        EXPECT_EQ(rowNames(), c.rows);
        EXPECT_EQ(form->folderPane()->ilFolder.size(), c.rows.size());
        EXPECT_EQ(form->panelText("folder"), "Current Folder - " + c.next);
        // No listing runs any more: no progress is shown (the window itself is never shown here).
        EXPECT_TRUE(form->basketPane()->pbQueue->isHidden());
        EXPECT_FALSE(form->folderPane()->bCancelListing);
    }
}

TEST_F(FolderListTest, ClosingTheWindowDuringAListingStopsIt)
{
    const QString a = folder("a");
    for (int i = 0; i < 24; ++i)
        jpeg(QStringLiteral("%1/a%2.jpg").arg(a).arg(i, 2, 10, QLatin1Char('0')), 900, 700);
    writeBytes(a + "/zz_bad.jpg", readBytes(a + "/a00.jpg").left(20) + QByteArray(4000, 'x'));
    int added = 0;
    bool closing = false;
    QObject::connect(form->folderPane()->lvFolder->model(), &QAbstractItemModel::rowsInserted, form.get(),
                     [&](const QModelIndex&, int first, int last) {
                         added += last - first + 1;
                         if (added >= 2 && !closing) {
                             closing = true;
                             QTimer::singleShot(0, form.get(), [&] { form->close(); });
                         }
                     });
    list(a, 0);
    // No row after the close, and nothing is reported for files never reached.
    EXPECT_LT(form->folderPane()->lvFolder->topLevelItemCount(), 24);
    EXPECT_TRUE(fakeUi().dialogs.isEmpty());
    EXPECT_TRUE(form->basketPane()->pbQueue->isHidden());
}

TEST_F(FolderListTest, DamagedFilesAmongGoodOnesAreReportedOnceAndNeverAbortTheListing)
{
    const QString f = folder("damaged");
    jpeg(f + "/a.jpg", 300, 200);
    QByteArray bytes = readBytes(f + "/a.jpg");
    writeBytes(f + "/b_cut.jpg", bytes.left(bytes.size() / 3));
    writeBytes(f + "/c_bad.jpg", bytes.left(20) + QByteArray(4000, 'x'));
    png(f + "/d.png", 20, 20);
    clearLastError();
    list(f, 0);
    EXPECT_EQ(rowNames(), (QStringList{"a.jpg", "d.png"}));
    // The user's files, not a fault: no report and no message box, the count beside the
    // folder and each name with its cause under the pointer.
    EXPECT_TRUE(fakeUi().dialogs.isEmpty());
    EXPECT_TRUE(fakeUi().messages.empty());
    EXPECT_TRUE(fncLastError().RoutineName.isEmpty());
    EXPECT_EQ(form->panelText("folder"),
              "Current Folder - " + f + " (2 files could not be read; point here for the names)");
    // Narrower than the note, the panel still names the folder.
    QLabel* panel = form->panel("folder");
    const QString start = QString(QChar(0x2026)) + "/damaged (2 files";
    panel->resize(panel->fontMetrics().horizontalAdvance(start + " could not") + panel->margin() * 2, panel->height());
    const QString shown = form->panelShownText("folder");
    EXPECT_TRUE(shown.startsWith(start)) << shown.toStdString();
    const QString names = panel->toolTip();
    EXPECT_TRUE(names.contains("\nb_cut.jpg: ")) << names.toStdString();
    EXPECT_TRUE(names.contains("\nc_bad.jpg: ")) << names.toStdString();
    // Each row keeps its own facts: d.png is not described as the file before it.
    EXPECT_EQ(row("d.png")->text(1), "20 x 20 x 24");
    EXPECT_EQ(row("d.png")->data(0, TagRole).toString(), f + "/d.png");
    // The next folder's listing starts without the note.
    list(folder("clean"), 0);
    EXPECT_TRUE(form->panel("folder")->toolTip().isEmpty());
}

TEST_F(FolderListTest, AFolderThatCannotBeListedSaysDeviceUnavailable)
{
    form->folderPane()->ftvBrowse_FolderSelected(dir.filePath("unplugged"));
    ASSERT_EQ(fakeUi().messages.size(), 1u);
    EXPECT_EQ(fakeUi().messages[0].prompt,
              "Device unavailable!\r\nPlease plug/enable the storage device and try again.");
    EXPECT_EQ(fakeUi().messages[0].style, vbInformation);
    EXPECT_EQ(fakeUi().messages[0].title, AppTitle);
}

TEST_F(FolderListTest, AnEmptyFolderClearsTheListAndSetsThePanel)
{
    list(mixed, 3);
    ASSERT_GT(form->folderPane()->lvFolder->topLevelItemCount(), 0);
    const QString empty = folder("empty");
    bool progressShown = false;
    QObject::connect(form->basketPane()->pbQueue, &QProgressBar::valueChanged, form.get(),
                     [&] { progressShown = true; });
    list(empty, 3);
    EXPECT_EQ(form->folderPane()->lvFolder->topLevelItemCount(), 0);
    EXPECT_EQ(form->panelText("folder"), "Current Folder - " + empty);
    EXPECT_FALSE(progressShown);
    EXPECT_TRUE(form->basketPane()->pbQueue->isHidden());
}

TEST_F(FolderListTest, TheFolderTreeChoiceListsTheFolder)
{
    ASSERT_TRUE(form->folderPane()->ftvBrowse->setSelectedFolder(mixed));
    EXPECT_EQ(form->folderPane()->lvFolder->topLevelItemCount(), 4);
    EXPECT_EQ(form->folderPane()->CurrentFolder, mixed);
}

TEST_F(FolderListTest, ListEventsPreviewSelectAndAddToTheBasket)
{
    list(mixed, 3);
    form->folderPane()->cmdDetailFolder_Click();
    QTreeWidget* lv = form->folderPane()->lvFolder;
    lv->setCurrentItem(row("photo.jpg"));
    // Still suppressed after start-up: arrow keys do not preview.
    form->previewPane()->bSuppressPreview = true;
    form->folderPane()->lvFolder_KeyUp(40);
    EXPECT_FALSE(form->previewPane()->ibMain->ImageLoaded());
    form->folderPane()->lvFolder_ItemClick();
    EXPECT_FALSE(form->previewPane()->bSuppressPreview);
    form->folderPane()->lvFolder_KeyUp(40);
    EXPECT_EQ(form->previewPane()->PreviewedFilePath, mixed + "/photo.jpg");
    form->folderPane()->lvFolder_KeyUp(65); // not an arrow key
    // A double click adds the selection to the basket; Ctrl+A selects every
    // row and Enter adds those not yet there (pages.tif gives three pages).
    form->folderPane()->lvFolder_DblClick();
    EXPECT_EQ(form->basketPane()->basketRowCount(), 1);
    form->folderPane()->lvFolder_KeyPress(1);
    EXPECT_EQ(lv->selectedItems().size(), 4);
    form->folderPane()->lvFolder_KeyPress(13);
    EXPECT_EQ(form->basketPane()->basketRowCount(), 6);
    form->folderPane()->lvFolder_Drop();
    EXPECT_TRUE(form->previewPane()->bSuppressPreview);
    form->folderPane()->lvFolder_GotFocus();
    EXPECT_EQ(form->activeListName(), "lvFolder");
    // The column header sorts.
    form->folderPane()->lvFolder_ColumnClick(3);
    EXPECT_EQ(lv->topLevelItem(3)->text(0), "pages.tif");
}

TEST_F(FolderListTest, ClickingARowPreviewsIt)
{
    // The first showing lists the last folder.
    SettingsRecord.LastFolder.Path = mixed;
    SettingsRecord.FolderViewOptions.ViewMode = 3;
    form->folderPane()->cmdDetailFolder_Click();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QTreeWidget* lv = form->folderPane()->lvFolder;
    ASSERT_EQ(lv->topLevelItemCount(), 4);
    const QRect r = lv->visualItemRect(row("Blue.png"));
    QTest::mouseClick(lv->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(form->previewPane()->PreviewedFilePath, mixed + "/Blue.png");
    EXPECT_EQ(form->activeListName(), "lvFolder");
}

// Switching views leaves the keys with the files: Ctrl+A then selects them
// all, instead of going to whichever button follows the hidden view.
TEST_F(FolderListTest, SwitchingViewsKeepsTheKeysInTheFileList)
{
    // The first showing lists the last folder.
    SettingsRecord.LastFolder.Path = mixed;
    SettingsRecord.FolderViewOptions.ViewMode = 0;
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return form->folderPane()->lvFolder->topLevelItemCount() == 4 && form->folderPane()->ilFolder.size() == 4 &&
                   form->basketPane()->pbQueue->isHidden();
        },
        10000));
    form->folderPane()->lvFolderThumbs->setFocus();
    ASSERT_TRUE(form->folderPane()->lvFolderThumbs->hasFocus());
    QTest::mouseClick(form->folderPane()->cmdDetailFolder, Qt::LeftButton);
    EXPECT_TRUE(form->folderPane()->lvFolder->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(form->folderPane()->lvFolder->selectedItems().size(), 4);
    QTest::mouseClick(form->folderPane()->cmdThumbnailFolder, Qt::LeftButton);
    EXPECT_TRUE(form->folderPane()->lvFolderThumbs->hasFocus());
    // Keys elsewhere (the basket) stay where they are.
    form->basketPane()->lvPages->setFocus();
    QTest::mouseClick(form->folderPane()->cmdDetailFolder, Qt::LeftButton);
    EXPECT_TRUE(form->basketPane()->lvPages->hasFocus());
}

// A session that ends the event loop leaves the window shown; it then goes
// with the keys in the basket, whose focus handler must still find it whole.
TEST_F(FolderListTest, TheWindowGoesWhileShownWithTheKeysInTheBasket)
{
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->basketPane()->lvPages->setFocus();
    ASSERT_TRUE(form->basketPane()->lvPages->hasFocus());
    form.reset();
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
}

} // namespace

// A JPEG named in Latin-1 bytes: listed under the name Qt shows, added to the
// basket, written into a PDF and kept in a basket list like any other file.
TEST_F(FolderListTest, AFileNamedInLatin1GoesFromTheListThroughTheBasketIntoAPdf)
{
    const QString latin = folder("latin");
    const QString shown = QStringLiteral("caf") + QChar(QChar::ReplacementCharacter) + QStringLiteral(".jpg");
    jpeg(latin + "/tmp.jpg", 40, 30);
    const QByteArray raw = QFile::encodeName(latin) + "/caf\xe9.jpg";
    ASSERT_EQ(::rename(QFile::encodeName(latin + "/tmp.jpg").constData(), raw.constData()), 0);
    for (long mode : {0L, 3L}) {
        SCOPED_TRACE(mode);
        list(latin, mode);
        EXPECT_EQ(rowNames(), QStringList{shown});
        EXPECT_TRUE(fakeUi().messages.empty()) << fakeUi().messages.front().prompt.toStdString();
        EXPECT_EQ(fakeUi().dialogs.count(QStringLiteral("frmErrorReport")), 0);
    }
    QTreeWidgetItem* r = row(shown);
    ASSERT_NE(r, nullptr);
    r->setSelected(true);
    form->basketPane()->cmdAddToQueue_Click();
    ASSERT_EQ(form->basketPane()->basketRowCount(), 1);
    const BasketItem page = fncBasketItem(rowAt(form->basketPane()->lvPages, 0));
    EXPECT_EQ(cell(form->basketPane()->lvPages, 0, kBasketPath), latin + "/" + shown); // as the user knows it
    // The program opens the file through a link of ours, which points at the file's own bytes.
    EXPECT_EQ(fncLinkTarget(QFile::encodeName(page.SourcePath)), raw);

    const QString pdf = latin + "/out.pdf";
    fakeUi().onDialog = [pdf](QDialog* d) {
        auto* dlg = qobject_cast<QFileDialog*>(d);
        if (!dlg)
            return int(QDialog::Rejected);
        dlg->selectFile(pdf);
        return int(QDialog::Accepted);
    };
    form->basketPane()->subSaveAsMultiPage();
    fakeUi().onDialog = nullptr;
    EXPECT_EQ(readers::pdfPageCount(pdf), 1);
    // The photo goes in as it is: its JPEG data is in the document.
    QFile source(page.SourcePath);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    EXPECT_TRUE(readBytes(pdf).contains(source.readAll()));

    // A basket list names the file so that a later run finds it again.
    const QString listFile = latin + "/basket.ibf";
    QString listPath = listFile;
    ASSERT_TRUE(form->basketPane()->fncSaveImageBasket(1, listPath));
    auto other = std::make_unique<frmMain>();
    ASSERT_TRUE(other->basketPane()->fncOpenImageBasket(listFile));
    ASSERT_EQ(other->basketPane()->basketRowCount(), 1);
    EXPECT_EQ(cell(other->basketPane()->lvPages, 0, kBasketPath), latin + "/" + shown);
    ImageCore core;
    core.OpenImageFile(fncBasketItem(rowAt(other->basketPane()->lvPages, 0)).SourcePath);
    EXPECT_EQ(core.PixelWidth(), 40);
    other->close();
    ::unlink(raw.constData()); // QTemporaryDir cannot remove it by name
}
