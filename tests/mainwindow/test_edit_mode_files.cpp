// Edit mode over another file: every way the window shows another picture
// while the task pane is open must leave the box, Preview, Reset and a save
// on that picture with the confirmed tasks, never on the one shown before.
#include "Readers.h"
#include "SnapshotPictures.h"
#include "main_form_fixture.h"

#include "acquisition/ScreenGrab.h"
#include "basket/BasketItem.h"
#include "editing/EditSession.h"
#include "editing/TaskList.h"
#include "editing/TaskPanels.h"
#include "mainwindow/AcquireCommands.h"
#include "mainwindow/BasketPane.h"
#include "mainwindow/EditPane.h"
#include "platform/ImageBox.h"

#include <QItemSelectionModel>
#include <QPushButton>
#include <QRadioButton>
#include <functional>

namespace {

// A picture no flip, turn or inversion of another can be mistaken for.
QImage gradient(int w, int h, int seed)
{
    // Each channel wraps at 256 and starts from the seed, so pictures differ from their first
    // pixel on: at 0,0 seed 1 gives (1, 3, 5), seed 40 gives (40, 120, 200).
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x * 7 + seed) % 256, (y * 11 + seed * 3) % 256, (x * y + seed * 5) % 256));
    return img;
}

// Left and right swapped, computed by Qt rather than by the program under test.
QImage flipped(const QImage& img) { return img.mirrored(true, false); }

// Taken by value because invertPixels changes the image in place; the caller's picture keeps its
// pixels.
QImage inverted(QImage img)
{
    img.invertPixels();
    return img;
}

// Equal pixels, or where and how they differ.
::testing::AssertionResult samePixels(const QImage& got, const QImage& want)
{
    // Both go to one format first, so that a difference in depth or alpha alone does not count as
    // a difference in pixels.
    const QImage a = got.convertToFormat(QImage::Format_RGB32), b = want.convertToFormat(QImage::Format_RGB32);
    // The loops below read b at a's coordinates, so sizes must agree before any pixel is compared.
    if (a.size() != b.size())
        return ::testing::AssertionFailure()
               << a.width() << "x" << a.height() << " instead of " << b.width() << "x" << b.height();
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << std::hex << a.pixel(x, y)
                                                     << " instead of " << b.pixel(x, y);
    return ::testing::AssertionSuccess();
}

// What becomes of Invert before the other picture is shown. Only Confirm leaves it among the
// confirmed tasks; after Preview or Reset the flip stands alone.
enum class Before { Preview, Confirm, Reset };

// The name is more than a trace label: the test picks the expected picture by it, so a new way
// that shows something other than wiz needs its own case there.
struct Way {
    const char* name;
    // Shows another picture; returns the path now named as shown (empty: none).
    std::function<QString(frmMain&)> go;
};

class EditModeFilesTest : public MainFormTest {
protected:
    QString photos;
    QImage rose = gradient(30, 20, 1);
    QImage wiz = gradient(24, 36, 40);
    // Filled in SetUp, as its size has to be asked from fncScreenSizeInPixels.
    QImage screen;
    QImage scanned = gradient(20, 28, 70);

    void SetUp() override
    {
        MainFormTest::SetUp();
        photos = folder("photos");
        // b is shown first: a lies before it, c after it.
        fixtures::saveQt(wiz, photos + "/a.png", "png");
        fixtures::saveQt(rose, photos + "/b.png", "png");
        fixtures::saveQt(wiz, photos + "/c.png", "png");
        list(photos, 1);
        screen = gradient(fncScreenSizeInPixels().width(), fncScreenSizeInPixels().height(), 90);
        // The grabber holds this fixture's pointer and reads screen when it is called, so TearDown
        // has to take it out again.
        setScreenGrabber([this] { return screen; });
        SettingsRecord.CaptureOptions.Folder = folder("captures") + QLatin1Char('/');
        SettingsRecord.CaptureOptions.GenericName = QStringLiteral("Captured");
    }
    void TearDown() override
    {
        setScreenGrabber({});
        // A failed ASSERT leaves the test with edit mode still on, so the mode is zeroed here
        // before the base class tears down.
        form->editPane()->session()->editState.mode = 0;
        MainFormTest::TearDown();
    }
    QImage shown() const { return form->previewPane()->ibMain->PictureObject().convertToFormat(QImage::Format_RGB32); }
    TaskPanelControls& c() { return *form->editPane()->session()->tp; }
    void choose(const char* key)
    {
        form->editPane()->session()->eb_ItemClick(QStringLiteral("Special Group"), QLatin1String(key));
    }
    // Puts rose back at the start of a round, since the round before ended on another picture. The
    // active list is named again because that round may have clicked in the basket.
    void showRose()
    {
        QTreeWidgetItem* r = row("b.png");
        ASSERT_NE(r, nullptr);
        form->folderPane()->lvFolder->setCurrentItem(r);
        form->setActiveListName(QStringLiteral("lvFolder"));
        form->previewPane()->subShowItem(r);
        ASSERT_TRUE(samePixels(shown(), rose));
    }
};

// Runs seven ways with three states of Invert each, 21 rounds on one window. Each round confirms a
// flip on rose, goes to another picture, and compares the box, the snapshot, Preview, Reset and a
// saved file with the same tasks worked out on that picture by Qt.
TEST_F(EditModeFilesTest, EveryWayToAnotherFileWorksOnThatFilesPicture)
{
    // Gives every scan a file name of its own; the scan lambda holds it by reference.
    int scans = 0;
    const Way ways[] = {
        {"next",
         [](frmMain& f) {
             // a.png and c.png hold the same picture, so next and previous both expect wiz.
             f.previewPane()->cmdPreviewNext->click();
             return f.previewPane()->PreviewedFilePath;
         }},
        {"previous",
         [](frmMain& f) {
             f.previewPane()->cmdPreviewPrevious->click();
             return f.previewPane()->PreviewedFilePath;
         }},
        {"folder list click",
         [this](frmMain& f) {
             // The old selection goes first, so that c.png ends up as the one selected row.
             f.folderPane()->lvFolder->clearSelection();
             f.folderPane()->lvFolder->setCurrentItem(row("c.png"));
             EXPECT_EQ(f.folderPane()->lvFolder->selectedItems().size(), 1);
             f.folderPane()->lvFolder_ItemClick();
             // The click handler must leave the preview unsuppressed, and it runs before the
             // mouse-up handler, as with a real click.
             EXPECT_FALSE(f.previewPane()->bSuppressPreview);
             f.folderPane()->lvFolder_MouseUp(1);
             return f.previewPane()->PreviewedFilePath;
         }},
        {"basket click",
         [this](frmMain& f) {
             const QString c = photos + "/c.png";
             // Every round adds another row for the same file, so the returned index is used
             // rather than a fixed row number.
             const QModelIndex r =
                 f.basketPane()->addBasketRow(wiz, BasketItem{"c", c, "24 X 36", "1 KB", "PNG", c, QString()});
             f.basketPane()->lvPages->selectionModel()->setCurrentIndex(r, QItemSelectionModel::ClearAndSelect |
                                                                               QItemSelectionModel::Rows);
             f.basketPane()->lvPages_ItemClick();
             EXPECT_FALSE(f.previewPane()->bSuppressPreview);
             f.basketPane()->lvPages_MouseUp(1);
             return f.previewPane()->PreviewedFilePath;
         }},
        {"second start",
         [this](frmMain& f) {
             EXPECT_TRUE(f.subOpenPaths({photos + "/a.png"}));
             return f.previewPane()->PreviewedFilePath;
         }},
        {"capture",
         [](frmMain& f) {
             // The picture comes from the grabber set in SetUp, which is why this way expects
             // screen.
             f.acquireCommands()->capturePicture(1);
             return f.previewPane()->PreviewedFilePath;
         }},
        {"scan",
         [this, &scans](frmMain& f) {
             // The page a scanner delivers, as the scan dialog hands it over.
             fixtures::RawPage page{uint32_t(scanned.width()), uint32_t(scanned.height()), 8, 3, PHOTOMETRIC_RGB};
             // Rows go in top first with three bytes per pixel in the order red, green, blue,
             // matching the 8 bits and 3 samples declared for the page: 28 rows of 60 bytes, 1680
             // in all.
             for (int y = 0; y < scanned.height(); ++y)
                 for (int x = 0; x < scanned.width(); ++x) {
                     const QRgb p = scanned.pixel(x, y);
                     page.rows.append(char(qRed(p))).append(char(qGreen(p))).append(char(qBlue(p)));
                 }
             const QString path = dir.filePath(QStringLiteral("scan%1.tif").arg(++scans));
             fixtures::writeTiff(path, {page});
             EXPECT_TRUE(f.acquireCommands()->subAddItemFromTwain(path));
             return f.previewPane()->PreviewedFilePath;
         }},
    };
    const std::pair<Before, const char*> befores[] = {
        {Before::Preview, "after Preview"}, {Before::Confirm, "after Confirm"}, {Before::Reset, "after Reset"}};
    int saved = 0;
    for (const Way& way : ways) {
        for (const auto& [before, beforeName] : befores) {
            SCOPED_TRACE(std::string(way.name) + ", " + beforeName);
            // Tasks confirmed in the round before must not count in this one; the expected picture
            // is built from this round's flip and Invert alone.
            form->editPane()->taskList->clear();
            showRose();
            form->CmdPreviewEdit_Click();
            ASSERT_TRUE(form->inEditMode());
            // One confirmed flip, then Invert previewed, confirmed or previewed and reset.
            choose("Flip");
            c().optFlip[0]->click();
            c().cmdOK->click();
            ASSERT_TRUE(samePixels(shown(), flipped(rose)));
            choose("Invert");
            // OK confirms the task, while Apply only previews it, so the confirmed list differs
            // between the two branches.
            if (before == Before::Confirm) {
                c().cmdOK->click();
            } else {
                c().cmdApply->click();
                if (before == Before::Reset)
                    form->editPane()->cmdReset->click();
            }
            const bool invertConfirmed = before == Before::Confirm;

            const QString named = way.go(*form);
            // Going to another picture must not leave edit mode.
            ASSERT_TRUE(form->inEditMode());
            ASSERT_FALSE(named.isEmpty());
            // Proves that the way really left b.png before any pixels are compared.
            ASSERT_NE(named, photos + "/b.png");
            const QLatin1String name(way.name);
            // Compared as QLatin1String, since == on two char pointers would compare addresses.
            const QImage picture = name == QLatin1String("capture") ? screen
                                   : name == QLatin1String("scan")  ? scanned
                                                                    : wiz;
            // The order of the two steps does not matter. The pixel (40, 120, 200) at 0,0 of wiz
            // moves to 23,0 and, with Invert confirmed, becomes (215, 135, 55).
            QImage expected = flipped(picture);
            if (invertConfirmed)
                expected = inverted(expected);
            EXPECT_TRUE(samePixels(shown(), expected)) << "the box shows the named file with the confirmed tasks";
            // The session's own snapshot must have changed along with the box.
            EXPECT_TRUE(samePixels(editpictures::pictureOf(form->editPane()->session()->ImageSnapshot[0]), expected));

            // Preview and Reset work on that picture.
            choose(invertConfirmed ? "Flip" : "Invert");
            c().cmdApply->click();
            // With both tasks confirmed, a second flip cancels the first and leaves the picture
            // only inverted; otherwise Invert comes on top of the flip. The flip option is not
            // clicked again, so it must still be the one chosen at the start.
            EXPECT_TRUE(samePixels(shown(), invertConfirmed ? inverted(picture) : inverted(expected)));
            form->editPane()->cmdReset->click();
            EXPECT_TRUE(samePixels(shown(), expected)) << "Reset brings back the named file's picture";

            // A save writes what is shown; libtiff reads it back.
            const QString out = dir.filePath(QStringLiteral("saved%1.tif").arg(++saved));
            // The path has to be set before the menu handler runs.
            form->previewPane()->ibMain->setSaveAsPathForTest(out);
            form->previewPane()->mnuSavePreviewAs_Click(0);
            EXPECT_TRUE(samePixels(readers::tiffImage(out, 0), expected));

            // The same command that opened edit mode closes it; the next round relies on starting
            // outside it.
            form->CmdPreviewEdit_Click();
            ASSERT_FALSE(form->inEditMode());
        }
    }
}

} // namespace
