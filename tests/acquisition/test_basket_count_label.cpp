// The basket's count in the status bar follows its rows whichever way they
// come or go: a capture, a scanned page, a basket list, the Add button, a
// removal. Each way starts from a stale text, so only the way itself can
// have written the one checked. A capture is what the file panels describe.
#include "BasketRows.h"
#include "GreyPages.h"
#include "capture_fixture.h"
#include "mainwindow/AcquireCommands.h"
#include "mainwindow/BasketPane.h"

#include <QDir>
#include <QFile>
#include <functional>

using namespace basketrows;

namespace {

// Adds to the capture fixture a folder for page files and list files, plus helpers that fill the
// basket directly and read the count's panel. The table test runs each case against the same
// window, so its loop has to reset basket, text and folder itself.
class BasketCountLabel : public CaptureTest {
protected:
    QString photos;

    void SetUp() override
    {
        CaptureTest::SetUp();
        photos = folder(QStringLiteral("photos"));
    }
    // A one-page grey TIFF written by libtiff, as a scanner's page file is.
    QString scannedPage(const QString& name)
    {
        const QString path = photos + QLatin1Char('/') + name;
        greypages::Layout l;
        l.pages = 1;
        l.width = 24;
        l.height = 16;
        EXPECT_TRUE(greypages::write(path, l));
        return path;
    }
    // Fills the basket without going through any of the ways under test. The paths are mere
    // labels, and the index keeps them distinct within one call.
    void addRows(int n)
    {
        for (int i = 0; i < n; ++i)
            form->basketPane()->addBasketRow(QImage(4, 4, QImage::Format_RGB32), QStringLiteral("row%1").arg(i),
                                             QStringLiteral("/x/row%1.tif").arg(i), QString(), QString(), QString(),
                                             QStringLiteral("/x/row%1.tif").arg(i));
    }
    QString label() const { return form->panelText(QStringLiteral("queue")); }
};

} // namespace

TEST_F(BasketCountLabel, FollowsTheRowsWhicheverWayTheyCameOrWent)
{
    // Each act is stored as a lambda and runs only when the loop reaches its case, after the
    // starting rows are in. An ASSERT that fails inside one leaves just that lambda; the loop
    // still checks the count and the label.
    const struct {
        const char* name;
        int rowsBefore;
        std::function<void()> act;
        int rowsAfter;
        const char* label;
    } cases[] = {
        {"a capture into nine rows", 9, [this] { form->acquireCommands()->capturePicture(1); }, 10, "10 file(s) in basket"},
        {"a capture into an empty basket", 0, [this] { form->acquireCommands()->capturePicture(1); }, 1, "1 file(s) in basket"},
        {"a scanned page into nine rows", 9,
         [this] { ASSERT_TRUE(form->acquireCommands()->subAddItemFromTwain(scannedPage(QStringLiteral("1_1.tif")))); }, 10,
         "10 file(s) in basket"},
        {"two scanned pages into an empty basket", 0,
         [this] {
             ASSERT_TRUE(form->acquireCommands()->subAddItemFromTwain(scannedPage(QStringLiteral("1_1.tif"))));
             ASSERT_TRUE(form->acquireCommands()->subAddItemFromTwain(scannedPage(QStringLiteral("1_2.tif"))));
         },
         2, "2 file(s) in basket"},
        {"a basket list replacing five rows", 5,
         [this] {
             const QString a = scannedPage(QStringLiteral("a.tif")), b = scannedPage(QStringLiteral("b.tif"));
             const QString list = photos + QStringLiteral("/two.ibf");
             QFile f(list);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             // The list holds one quoted path per line, each ended by CR LF. Opening it replaces
             // the basket: five rows before and two paths give 2 rows, not 7.
             f.write(('"' + a + "\"\r\n\"" + b + "\"\r\n").toUtf8());
             f.close();
             ASSERT_TRUE(form->basketPane()->fncOpenImageBasket(list));
         },
         2, "2 file(s) in basket"},
        {"the Add button", 3,
         [this] {
             // The page must be on disk before the folder is listed, or there would be no row to
             // find and select.
             scannedPage(QStringLiteral("c.tif"));
             list(photos, 3);
             QTreeWidgetItem* r = row(QStringLiteral("c.tif"));
             ASSERT_NE(r, nullptr);
             r->setSelected(true);
             form->basketPane()->cmdAddToQueue_Click();
         },
         4, "4 file(s) in basket"},
        {"two rows of three removed", 3,
         [this] {
             // Rows 0 and 2 are selected together, with an unselected row between them, so one
             // delete has to handle a selection with a gap and leave 1 of 3.
             selectRow(form->basketPane()->lvPages, 0);
             selectRow(form->basketPane()->lvPages, 2);
             form->basketPane()->cmdPagesDelete_Click();
         },
         1, "1 file(s) in basket"},
        {"New Basket", 4, [this] { form->basketPane()->cmdPagesNew_Click(); }, 0, "New Basket"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the basket left by the case before. This writes the panel too, as the last case
        // shows, so the stale text has to be set after it and after the rows are added.
        form->basketPane()->cmdPagesNew_Click();
        addRows(c.rowsBefore);
        form->setPanelText(QStringLiteral("queue"), QStringLiteral("stale"));
        c.act();
        EXPECT_EQ(rowCount(form->basketPane()->lvPages), c.rowsAfter);
        EXPECT_EQ(label(), QString::fromLatin1(c.label));
        // Cases reuse names such as 1_1.tif, so each leaves the folder empty for the next.
        // entryList returns its own list, which makes removing files during the loop harmless.
        for (const QString& name : QDir(photos).entryList(QDir::Files))
            QFile::remove(photos + QLatin1Char('/') + name);
    }
}

TEST_F(BasketCountLabel, ACaptureIsWhatTheFilePanelsDescribe)
{
    jpeg(photos + "/before.jpg", 40, 30);
    list(photos, 3);
    // Previewing another file first gives the panels contents that the capture must replace; the
    // ASSERT below proves they were filled.
    form->previewPane()->subShowItem(row(QStringLiteral("before.jpg")));
    ASSERT_EQ(form->panelText(QStringLiteral("filename")), QStringLiteral("before.jpg"));
    form->acquireCommands()->capturePicture(1);
    // The number in a capture's file name is not known beforehand, so the path is taken from the
    // preview. Only its folder and the "Captured" prefix are checked, and the name panel is
    // compared with that same path.
    const QString shown = form->previewPane()->PreviewedFilePath;
    ASSERT_TRUE(shown.startsWith(captureFolder + QStringLiteral("/Captured"))) << shown.toStdString();
    EXPECT_EQ(form->panelText(QStringLiteral("filename")), QFileInfo(shown).fileName());
    EXPECT_EQ(form->panelText(QStringLiteral("pages")), QStringLiteral("1 page(s)"));
    // Only the width and height are compared; what follows the second "x" is left open.
    EXPECT_TRUE(form->panelText(QStringLiteral("resolution"))
                    .startsWith(QStringLiteral("%1 x %2 x ").arg(screen.width()).arg(screen.height())))
        << form->panelText(QStringLiteral("resolution")).toStdString();
}
