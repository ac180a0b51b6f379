// Single-page batch saving over basket rows made here, its options dialog and
// the menu command. Outputs are read back with libtiff, qpdf and Exiv2.
#include "../platform/test_image_fixtures.h"
#include "BasketRows.h"
#include "FakeUi.h"
#include "Readers.h"
#include "ZoneScope.h"
#include "basket/BasketList.h"
#include "basket/SinglePageDialog.h"
#include "basket/SinglePageSave.h"
#include "controls/ListViewHelpers.h"
#include "editing/TaskList.h"
#include "engine/AppPaths.h"
#include "engine/FileReplace.h"
#include "foundation/ErrorHandling.h"
#include "foundation/SettingsRecord.h"
#include "foundation/StatusWindow.h"
#include "mainwindow/BasketPane.h"
#include "mainwindow/EditPane.h"
#include "mainwindow/FolderPane.h"
#include "mainwindow/frmMain.h"
#include "platform/ImageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>
#include <memory>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <cstring>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

using namespace basketrows;

using namespace fixtures;

namespace {

// Width of the image on the one page of a PDF, as qpdf reads it; -1 when it is none.
long long pdfImageWidth(const QString& path)
{
    // A missing or damaged file makes qpdf throw; the catch below swallows that and the function
    // falls through to -1, so a bad output fails one comparison instead of ending the test with an
    // exception.
    try {
        QPDF pdf;
        // Keeps qpdf from printing its warnings among the test output; errors still arrive as
        // exceptions.
        pdf.setSuppressWarnings(true);
        pdf.processFile(QFile::encodeName(path).constData());
        const auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
        // More than one page gives -1 as well, so a comparison with a width also proves that the
        // page was written to a PDF of its own.
        if (pages.size() != 1)
            return -1;
        // Returns in the first pass, which is the first image found. A page without images skips
        // the loop and ends in the -1 below.
        for (auto& [name, image] : QPDFPageObjectHelper(pages.front()).getImages())
            return image.getDict().getKey("/Width").getIntValue();
    } catch (const std::exception&) {
    }
    return -1;
}

// Makes the folder under AppPath() when it is not there yet and returns its path without a closing
// slash. Callers add the slash themselves, both for file names and for DestinationFolder.
QString dir(const char* name)
{
    const QString d = AppPath() + QLatin1Char('/') + QLatin1String(name);
    QDir().mkpath(d);
    return d;
}

// Hidden files are listed too, so leftovers with a dot name would show up in the comparisons.
// Folders are left out, and links to files count as files. The order is by name, which is why
// expected lists are written sorted.
QStringList filesIn(const QString& d) { return QDir(d).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

// Fixture for the whole suite: a real main window, an output folder and a source folder, and a
// known set of options in the global settings. A test fills the basket with addRow(), changes
// options() and calls run(), then reads the files back from disk.
class SinglePage : public ::testing::Test {
protected:
    // Every test starts from these options: names kept from the rows unless a test sets
    // NamingMode, "_" as both separators, existing files overwritten, and output sent to the named
    // folder rather than beside the source. Options are built in a local and assigned whole, so
    // nothing a former test set survives.
    void SetUp() override
    {
        w = std::make_unique<frmMain>();
        // An ASSERT is possible here but not in a constructor, which is one reason the window is
        // made in SetUp.
        ASSERT_FALSE(w->refused());
        SinglePageOptionsType o;
        o.Separator1 = o.Separator2 = QStringLiteral("_");
        o.GenericName = QStringLiteral("Sample");
        o.CounterStart = QStringLiteral("[Starting 1]");
        o.Overwrite = 1;
        o.DestinationMode = 1;
        out = dir("out");
        // The stored folder ends in a slash, the same form the dialog stores: there "/data/Out"
        // becomes "/data/Out/".
        o.DestinationFolder = out + QLatin1Char('/');
        SettingsRecord.SinglePageOptions = o;
        src = dir("src");
    }
    void TearDown() override
    {
        // The fake outlives the test, and a handler from answerDialog() would stay in it. It is
        // dropped before the window closes, so a dialog raised while closing does not reach a body
        // meant for this test.
        fakeUi().onDialog = nullptr;
        w->close();
    }
    // A reference into the live settings record, not a copy: what a test writes here is what the
    // next run() reads, and what the dialog stores can be checked through it.
    SinglePageOptionsType& options() { return SettingsRecord.SinglePageOptions; }

    // A page file of its own width; kind "png", "jpg" or "tif".
    QString page(const QString& name, int width, const char* kind)
    {
        // The width acts as the page's identity. All pages are 30 high and most tests give each
        // its own width, so an output can be traced to its source by size alone: width 64 reads
        // back as 64x30.
        const QString path = src + QLatin1Char('/') + name + QLatin1Char('.') + QLatin1String(kind);
        QImage img(width, 30, QImage::Format_RGB32);
        img.fill(qRgb(40, 120, 200));
        // The encoder is chosen from kind, and anything but "jpg" and "tif" is written as PNG. The
        // file's extension is kind as given, so the two agree for the three documented values.
        saveQt(img, path, QByteArray(kind) == "jpg" ? "JPEG" : QByteArray(kind) == "tif" ? "TIFF" : "PNG");
        return path;
    }
    // The row's name and its page file are independent. That lets a test give three files one
    // name, or give a row a name that no file could have, such as "a/b".
    void addRow(const QString& rowName, const QString& pageFile)
    {
        w->basketPane()->addBasketRow(QImage(), rowName, pageFile, QString(), QString(), QString(), pageFile);
    }
    // Rows and editing tasks are fetched anew at each call, so a test may change the options and
    // run the same basket a second time. The result is that of the batch: true also when pages
    // were skipped, unreadable or cancelled, false when the run was stopped by an error.
    bool run(QProgressBar* progress = nullptr)
    {
        return fncSaveSinglePage_MultiPage(w->basketPane()->basket->rows(), w->editPane()->taskList->records(),
                                           progress);
    }

    // One test closes the window itself to see what survives; TearDown then closes it a second
    // time, so closing has to stand being repeated.
    std::unique_ptr<frmMain> w;
    QString out, src;
};

// Replaces the EXIF block as a whole with the given tags; tags set by an earlier call are gone.
// Values are passed as text, and Exiv2 converts each to its tag's own type, so "640" becomes a
// number for a dimension tag.
void setExif(const QString& path, const std::vector<std::pair<const char*, const char*>>& values)
{
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    // Reading first keeps the other kinds of metadata in the image object, so writeMetadata() does
    // not drop them. The same step in setIptc() lets a test call setExif() and then setIptc() on
    // one file and have both.
    image->readMetadata();
    Exiv2::ExifData exif;
    for (const auto& [key, value] : values)
        exif[key] = std::string(value);
    image->setExifData(exif);
    image->writeMetadata();
}

// The IPTC counterpart of setExif(), with the same replacement of the whole block. EXIF tags
// already in the file stay.
void setIptc(const QString& path, const std::vector<std::pair<const char*, const char*>>& values)
{
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    Exiv2::IptcData iptc;
    for (const auto& [key, value] : values)
        iptc[key] = std::string(value);
    image->setIptcData(iptc);
    image->writeMetadata();
}

} // namespace

// A hybrid name is prefix, Separator1, row name, Separator2, suffix. For the JPEG that is
// "5.14.2004" + "_" + "holiday" + " " + "64x30": the date loses its leading zeros and its colons,
// and [WhiteSpace] stands for one blank.
TEST_F(SinglePage, MixedSourcesBecomeTiffsNamedFromTheirImages)
{
    const QString jpg = page(QStringLiteral("holiday"), 64, "jpg");
    setExif(jpg, {{"Exif.Image.Make", "Canon"}, {"Exif.Photo.DateTimeOriginal", "2004:05:14 10:32:11"}});
    addRow(QStringLiteral("holiday"), jpg);
    addRow(QStringLiteral("plan"), page(QStringLiteral("plan"), 48, "png"));
    addRow(QStringLiteral("scan"), page(QStringLiteral("scan"), 32, "tif"));
    auto& o = options();
    o.NamingMode = 1;
    o.PrefixToken = QStringLiteral("[EXIF Date]");
    o.SuffixToken = QStringLiteral("[Resulting resolution]");
    o.Separator2 = QStringLiteral("[WhiteSpace]");
    ASSERT_TRUE(run());
    // A PNG has no EXIF data: its name starts with the separator. The TIFF's
    // tags are EXIF attributes without a date among them: today's date.
    const QString today = QDate::currentDate().toString(QStringLiteral("M.d.yyyy"));
    EXPECT_EQ(readers::tiffSize(out + QStringLiteral("/5.14.2004_holiday 64x30.tif")), QSize(64, 30));
    EXPECT_EQ(readers::tiffSize(out + QStringLiteral("/_plan 48x30.tif")), QSize(48, 30));
    EXPECT_EQ(readers::tiffSize(out + QLatin1Char('/') + today + QStringLiteral("_scan 32x30.tif")), QSize(32, 30));
    // The count rules out extra files, such as a second copy under a numbered name.
    EXPECT_EQ(filesIn(out).size(), 3);
    EXPECT_TRUE(fakeUi().dialogs.isEmpty());
}

// An empty token does not take its separator with it: "scan" + "_" + "photo" + "_" + "" gives
// "scan_photo_", with the trailing underscore kept.
TEST_F(SinglePage, HybridWithTheSourceFolderWritesBesideThePageFile)
{
    addRow(QStringLiteral("photo"), page(QStringLiteral("photo"), 40, "png"));
    auto& o = options();
    o.NamingMode = 1;
    // Mode 0 writes beside the page file. DestinationFolder still names the output folder here,
    // and the last check shows that it is ignored.
    o.DestinationMode = 0;
    o.PrefixToken = QStringLiteral("scan");
    o.SuffixToken = QStringLiteral("[No Prefix]");
    ASSERT_TRUE(run());
    EXPECT_EQ(readers::tiffSize(src + QStringLiteral("/scan_photo_.tif")), QSize(40, 30));
    EXPECT_TRUE(filesIn(out).isEmpty());
}

// Source and output would both be scan.tif in one folder, and SetUp leaves Overwrite on. The
// source is excepted from overwriting: its bytes stay and the page moves on to scan_2.tif.
TEST_F(SinglePage, AnOutputNamedLikeItsSourceNeverReplacesIt)
{
    const QString tif = page(QStringLiteral("scan"), 33, "tif");
    const QByteArray original = readBytes(tif);
    addRow(QStringLiteral("scan"), tif);
    options().DestinationFolder = src + QLatin1Char('/');
    options().ColorFormat = 5;
    ASSERT_TRUE(run());
    EXPECT_EQ(readBytes(tif), original);
    EXPECT_EQ(readers::tiffSize(src + QStringLiteral("/scan_2.tif")).width(), 33);
}

// With the options as they start (Retain, "source folder" chosen), the pages of
// a multipage source still go to the destination folder, not to the work
// folder that New Basket and exit empty.
TEST_F(SinglePage, PagesOfAMultipageSourceLandInTheDestinationAndOutliveTheBasket)
{
    const QString tif = src + QStringLiteral("/book.tif");
    // Widths 31, 32 and 33 make page p exactly 30 + p wide, which the loop at the end uses to
    // prove that the pages kept their order.
    writeTiff(tif, {colourPage(31, 20, qRgb(255, 0, 0)), colourPage(32, 20, qRgb(0, 255, 0)), greyPage(33, 20)});
    // Stands in for a file the user picked in the folder list: the path is in TagRole, and the
    // page count is given both as the text of column 3 and as FolderPagesRole. The Add command
    // works on the selected row.
    auto* row = new ListViewItem(w->folderPane()->lvFolder);
    row->setText(0, QStringLiteral("book.tif"));
    row->setData(0, TagRole, tif);
    row->setText(3, QStringLiteral("3"));
    row->setData(0, FolderPagesRole, 3);
    row->setSelected(true);
    w->basketPane()->cmdAddToQueue_Click();
    // The loop below looks for three outputs, so the test stops here if the file was not split
    // into one row a page.
    ASSERT_EQ(rowCount(w->basketPane()->lvPages), 3);
    // Drops the options made in SetUp for the program's defaults, under which the pages are
    // expected directly in AppPath() and not in the output folder.
    SettingsRecord.SinglePageOptions = DefaultSettings().SinglePageOptions;
    const QString destination = AppPath();
    ASSERT_TRUE(run());
    // New Basket and closing the window both come after the run and before the files are read: the
    // outputs have to survive the two clean-ups.
    w->basketPane()->cmdPagesNew_Click();
    w->close();
    for (int p = 1; p <= 3; ++p) {
        const QString output = destination + QStringLiteral("/book%1.tif").arg(p);
        EXPECT_EQ(readers::tiffSize(output), QSize(30 + p, 20)) << output.toStdString();
        // These outputs lie in AppPath() itself, outside the fixture's own folders, so they are
        // removed one by one.
        QFile::remove(output);
    }
    EXPECT_TRUE(QDir(AppPath() + QStringLiteral("/temp")).entryList({QStringLiteral("*.tif")}).isEmpty());
}

// One numbering case. Format 0 is TIFF and 1 is PDF, which also decides the reader used on the
// result. The names stand in row order, which has to be sorted order too, since they are compared
// with filesIn().
struct SingleGenericCase {
    const char* counter;
    quint8 format;
    std::vector<const char*> names;
};

// WithParamInterface adds the parameter without a second ::testing::Test base; SinglePage already
// brings that one, so TestWithParam would not fit here.
class GenericNames : public SinglePage, public ::testing::WithParamInterface<SingleGenericCase> {};

// In this mode the row names "a" and "b" do not appear in the outputs. The name is GenericName
// followed by a counter that goes up by one a page: "[Starting 1001]" gives Sample1001 and
// Sample1002, and a bare "5" gives Sample5 and Sample6.
TEST_P(GenericNames, CountFromTheChosenStart)
{
    const SingleGenericCase c = GetParam();
    addRow(QStringLiteral("a"), page(QStringLiteral("a"), 21, "png"));
    addRow(QStringLiteral("b"), page(QStringLiteral("b"), 22, "jpg"));
    options().NamingMode = 2;
    options().CounterStart = QLatin1String(c.counter);
    options().OutputFormat = c.format;
    ASSERT_TRUE(run());
    QStringList expected;
    for (const char* n : c.names)
        expected << QLatin1String(n);
    EXPECT_EQ(filesIn(out), expected);
    // The first row must get the first number: width 21 belongs to expected[0] and 22 to
    // expected[1]. A case therefore needs two names at least.
    const long long widths[] = {21, 22};
    for (int i = 0; i < 2; ++i) {
        const QString path = out + QLatin1Char('/') + expected[i];
        if (c.format == 0)
            EXPECT_EQ(readers::tiffSize(path).width(), widths[i]) << path.toStdString();
        else
            EXPECT_EQ(pdfImageWidth(path), widths[i]) << path.toStdString();
    }
}

// Covers a listed start, a listed start with the other format, and a number typed without the
// bracketed form.
INSTANTIATE_TEST_SUITE_P(Basket, GenericNames,
                         ::testing::Values(SingleGenericCase{"[Starting 1]", 0, {"Sample1.tif", "Sample2.tif"}},
                                           SingleGenericCase{
                                               "[Starting 1001]", 1, {"Sample1001.pdf", "Sample1002.pdf"}},
                                           SingleGenericCase{"5", 0, {"Sample5.tif", "Sample6.tif"}}));

// A row named ".secret" yields a dot file, which a plain folder listing would not show. It must
// still be found as existing, or the user's file would be lost with Overwrite off.
TEST_F(SinglePage, ExistingFilesHiddenOnesIncludedStayUnlessOverwriteIsChosen)
{
    addRow(QStringLiteral(".secret"), page(QStringLiteral("one"), 20, "png"));
    addRow(QStringLiteral("plain"), page(QStringLiteral("two"), 30, "png"));
    writeBytes(out + QStringLiteral("/.secret.tif"), "keep me");
    options().Overwrite = 0;
    // A page skipped because its name is taken is no error: the run goes on to the next row and
    // returns true.
    ASSERT_TRUE(run());
    EXPECT_EQ(readBytes(out + QStringLiteral("/.secret.tif")), QByteArray("keep me"));
    EXPECT_EQ(readers::tiffSize(out + QStringLiteral("/plain.tif")), QSize(30, 30));

    // The same two rows again. Now both names are taken, and both are written over.
    options().Overwrite = 1;
    ASSERT_TRUE(run());
    EXPECT_EQ(readers::tiffSize(out + QStringLiteral("/.secret.tif")), QSize(20, 30));
}

TEST_F(SinglePage, TwoPagesOfOneRunNeverShareAName)
{
    addRow(QStringLiteral("scan"), page(QStringLiteral("s1"), 11, "png"));
    addRow(QStringLiteral("scan"), page(QStringLiteral("s2"), 12, "jpg"));
    addRow(QStringLiteral("scan"), page(QStringLiteral("s3"), 13, "tif"));
    writeBytes(out + QStringLiteral("/scan_2.tif"), "not ours");
    ASSERT_TRUE(run());
    EXPECT_EQ(readers::tiffSize(out + QStringLiteral("/scan.tif")).width(), 11);
    // scan_2 belongs to the user: the next free number is taken.
    EXPECT_EQ(readBytes(out + QStringLiteral("/scan_2.tif")), QByteArray("not ours"));
    EXPECT_EQ(readers::tiffSize(out + QStringLiteral("/scan_3.tif")).width(), 12);
    EXPECT_EQ(readers::tiffSize(out + QStringLiteral("/scan_4.tif")).width(), 13);
}

// Slashes from metadata and from the row name turn into underscores, while dots stay:
// "../../evil/name" becomes ".._.._evil_name" and "a/b" becomes "a_b". Joined by the separators,
// with an empty suffix at the end, that is the single name expected below.
TEST_F(SinglePage, NamesFromUserTextAndMetadataStayInTheFolder)
{
    const QString jpg = page(QStringLiteral("x"), 25, "jpg");
    setExif(jpg, {{"Exif.Image.Artist", "../../evil/name"}});
    addRow(QStringLiteral("a/b"), jpg);
    options().NamingMode = 1;
    options().PrefixToken = QStringLiteral("[EXIF Artist]");
    options().SuffixToken = QString();
    ASSERT_TRUE(run());
    EXPECT_EQ(filesIn(out), QStringList({QStringLiteral(".._.._evil_name_a_b_.tif")}));
    EXPECT_FALSE(QFileInfo::exists(AppPath() + QStringLiteral("/evil")));
}

// A write error ends the run, unlike an unreadable source, which is skipped. The first page stays
// on disk, the third is not attempted, and the failure is reported through the error dialog and
// the last-error record.
TEST_F(SinglePage, AFailingPageIsReportedAndThePagesWrittenStay)
{
    addRow(QStringLiteral("first"), page(QStringLiteral("first"), 20, "png"));
    addRow(QStringLiteral("blocked"), page(QStringLiteral("blocked"), 30, "png"));
    addRow(QStringLiteral("third"), page(QStringLiteral("third"), 40, "png"));
    // A folder where the second output should go: the engine cannot write there.
    QDir().mkpath(out + QStringLiteral("/blocked.tif"));
    QProgressBar progress;
    // Shown beforehand on purpose: a bar that was never visible would pass the later check without
    // the failing run having hidden it.
    progress.show();
    EXPECT_FALSE(run(&progress));
    EXPECT_FALSE(progress.isVisible());
    EXPECT_EQ(readers::tiffSize(out + QStringLiteral("/first.tif")).width(), 20);
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/third.tif")));
    EXPECT_TRUE(fakeUi().dialogs.contains(QStringLiteral("frmErrorReport")));
    // The routine's name and the blocked path are both recorded, so a report tells which page
    // stopped the batch.
    EXPECT_EQ(fncLastError().RoutineName, QStringLiteral("fncSaveSinglePage_MultiPage"));
    EXPECT_TRUE(fncLastError().SystemError.contains(QStringLiteral("blocked")))
        << fncLastError().SystemError.toStdString();
    // Nothing half-written is left beside the outputs.
    EXPECT_EQ(filesIn(out), QStringList({QStringLiteral("first.tif")}));
}

// The folder is checked before the first page: one message naming it, no error dialog, and the
// folder is not created on the user's behalf.
TEST_F(SinglePage, AMissingDestinationFolderStopsBeforeAnyPage)
{
    addRow(QStringLiteral("p"), page(QStringLiteral("p"), 20, "png"));
    options().DestinationFolder = AppPath() + QStringLiteral("/nowhere/");
    EXPECT_FALSE(run());
    // Fatal, because the next line indexes messages[0].
    ASSERT_EQ(fakeUi().messages.size(), 1u);
    EXPECT_TRUE(fakeUi().messages[0].prompt.contains(QStringLiteral("/nowhere/")));
    EXPECT_TRUE(fakeUi().dialogs.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(AppPath() + QStringLiteral("/nowhere")));
}

// 32767 is the highest count the dialog accepts too. The first page takes it; the second would
// need 32768, so the run returns false with one file written.
TEST_F(SinglePage, ACounterPastTheRangeStopsTheRunAndKeepsWhatWasWritten)
{
    addRow(QStringLiteral("a"), page(QStringLiteral("a"), 20, "png"));
    addRow(QStringLiteral("b"), page(QStringLiteral("b"), 30, "png"));
    options().NamingMode = 2;
    options().CounterStart = QStringLiteral("32767");
    EXPECT_FALSE(run());
    EXPECT_EQ(filesIn(out), QStringList({QStringLiteral("Sample32767.tif")}));
}

// Unreadable sources do not fail the run. They are left out, the rows after them are still
// written, and one message at the end lists them by row name, "torn scan", rather than by file
// path.
TEST_F(SinglePage, UnreadableRowsAreNamedOnceAtTheEnd)
{
    addRow(QStringLiteral("a"), page(QStringLiteral("a"), 20, "png"));
    const QString bad = src + QStringLiteral("/bad.png");
    // Begins like a PNG file and then holds plain text, so a look at the first bytes alone would
    // not reveal that it cannot be decoded.
    writeBytes(bad, QByteArray("\x89PNG but no picture"));
    addRow(QStringLiteral("torn scan"), bad);
    addRow(QStringLiteral("b"), page(QStringLiteral("b"), 30, "png"));
    ASSERT_TRUE(run());
    EXPECT_EQ(filesIn(out), QStringList({QStringLiteral("a.tif"), QStringLiteral("b.tif")}));
    ASSERT_EQ(fakeUi().messages.size(), 1u);
    EXPECT_EQ(fakeUi().messages[0].prompt,
              QStringLiteral("These pages could not be read and were left out:\r\ntorn scan"));
}

// Cancelling is no failure: run() returns true, keeps what is written and clears CancelRequested,
// so that the next batch does not stop at once.
TEST_F(SinglePage, CancelKeepsThePagesDone)
{
    for (int i = 1; i <= 4; ++i)
        addRow(QStringLiteral("p%1").arg(i), page(QStringLiteral("p%1").arg(i), 10 + i, "png"));
    frmStatus status(w.get());
    // The slot runs inside run(), in the middle of the batch, since the bar's signal is delivered
    // directly. The click at value 2 leaves p1 and p2 and stops before p3. Passing status as
    // context ends the connection with it.
    QObject::connect(status.pbQueue, &QProgressBar::valueChanged, &status, [&](int v) {
        if (v == 2)
            status.cmdCancel->click();
    });
    EXPECT_TRUE(run(status.pbQueue));
    EXPECT_FALSE(CancelRequested);
    EXPECT_EQ(filesIn(out), QStringList({QStringLiteral("p1.tif"), QStringLiteral("p2.tif")}));
}

// Three runs on one row: a TIFF with both imports, a PDF with the same options, and a TIFF whose
// IPTC file has been spoilt.
TEST_F(SinglePage, MetadataFilesAreImportedIntoTiffOutputsOnly)
{
    // An IPTC file of one headline and an EXIF attribute file of two records.
    Exiv2::IptcData iptc;
    iptc["Iptc.Application2.Headline"] = std::string("Harbour");
    // The encoded block is written as it is, without an image around it, which is the form the
    // import has to read.
    const Exiv2::DataBuf buf = Exiv2::IptcParser::encode(iptc);
    const QString ffo = src + QStringLiteral("/info.ffo");
    writeBytes(ffo, QByteArray(reinterpret_cast<const char*>(buf.pData_), int(buf.size_)));
    const QString xiff = src + QStringLiteral("/info.xiff");
    // Two things are tested by this text: the comma inside "Jane, Doe" must not split the field,
    // and the date in month/day/year form with AM must come out in EXIF form, 2004:05:14 10:32:11.
    writeBytes(xiff, "\"Artist\",\"Jane, Doe\"\r\n\"DateTimeOriginal\",\"5/14/2004 10:32:11 AM\"\r\n");
    addRow(QStringLiteral("m"), page(QStringLiteral("m"), 20, "png"));
    auto& o = options();
    o.ImportIPTC = o.ImportEXIF = 1;
    o.IPTCFile = ffo;
    o.EXIFFile = xiff;
    ASSERT_TRUE(run());
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(out + QStringLiteral("/m.tif")).toStdString());
    image->readMetadata();
    // Exiv2's operator[] adds a missing key with no value, so an import that did nothing shows as
    // an empty string in the comparison, not as an exception.
    EXPECT_EQ(image->iptcData()["Iptc.Application2.Headline"].toString(), "Harbour");
    EXPECT_EQ(image->exifData()["Exif.Image.Artist"].toString(), "Jane, Doe");
    EXPECT_EQ(image->exifData()["Exif.Photo.DateTimeOriginal"].toString(), "2004:05:14 10:32:11");

    // PDF: the same options import nothing (the page is still written).
    o.OutputFormat = 1;
    ASSERT_TRUE(run());
    EXPECT_EQ(pdfImageWidth(out + QStringLiteral("/m.pdf")), 20);

    // A damaged IPTC file is an error of the run, not a silent half-import.
    writeBytes(ffo, "not iptc");
    // Back to TIFF, since the PDF run does not import and would not meet the damaged file.
    o.OutputFormat = 0;
    // The first run left an m.tif here. Without removing it, its presence after the failing run
    // would say nothing about that run.
    QFile::remove(out + QStringLiteral("/m.tif"));
    EXPECT_FALSE(run());
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/m.tif")));
}

// Calls the token expansion directly, on an image loaded by hand, so each token can be checked
// without writing a file.
TEST_F(SinglePage, TokensExpandFromTheImageInTheBox)
{
    const QString jpg = page(QStringLiteral("t"), 64, "jpg");
    setExif(jpg, {{"Exif.Image.Make", "Canon"},
                  {"Exif.Image.Model", "EOS"},
                  {"Exif.Image.DateTime", "2010:01:02 03:04:05"},
                  {"Exif.Photo.PixelXDimension", "640"}});
    setIptc(jpg, {{"Iptc.Application2.Caption", "Boats"}, {"Iptc.Application2.DateCreated", "2001-02-03"}});
    ImageBox* box = w->basketPane()->ibTemp;
    box->OpenImageFile(jpg);
    box->setTag(QStringLiteral("64x30"));
    // Tokens without data give an empty string, and a half-filled pair keeps its joint: only the X
    // dimension is set, hence "640x". [EXIF Date] falls back on Exif.Image.DateTime, as no
    // original date is stored. Times use dots, and a date without a time shows midnight, 12.00.00
    // AM. Tokens are case sensitive: "[exif make]" comes back unchanged, like ordinary text.
    const std::pair<const char*, const char*> cases[] = {
        {"[No Prefix]", ""},
        {"[Resulting resolution]", "64x30"},
        {"[Source resolution]", "64x30"},
        {"[EXIF Make]", "Canon"},
        {"[EXIF Make & Model]", "Canon-EOS"},
        {"[EXIF X-Y Dimension]", "640x"},
        {"[EXIF Date]", "1.2.2010"},
        {"[EXIF Date-Time]", "1.2.2010 3.04.05 AM"},
        {"[EXIF Artist]", ""},
        {"[IPTC Caption]", "Boats"},
        {"[IPTC Date Created]", "2.3.2001 12.00.00 AM"},
        {"[IPTC Headline]", ""},
        {"scan", "scan"},
        {"[exif make]", "[exif make]"},
    };
    for (const auto& [token, expected] : cases)
        EXPECT_EQ(fncRetrieveNamingString(box, QLatin1String(token), jpg, QStringLiteral("tif")),
                  QString::fromUtf8(expected))
            << token;
    // The number depends on how the image is encoded, so only its unit is checked. For the type
    // "png" the token gives nothing.
    const QString size = fncRetrieveNamingString(box, QStringLiteral("[Resulting size]"), jpg, QStringLiteral("tif"));
    EXPECT_TRUE(size.endsWith(QLatin1String("Kb"))) << size.toStdString();
    EXPECT_EQ(fncRetrieveNamingString(box, QStringLiteral("[Resulting size]"), jpg, QStringLiteral("png")), QString());
    // With no image in the box even plain text expands to an empty string, and no error dialog is
    // raised.
    box->ClearImage();
    EXPECT_EQ(fncRetrieveNamingString(box, QStringLiteral("scan"), jpg, QStringLiteral("tif")), QString());
    EXPECT_TRUE(fakeUi().dialogs.isEmpty());
}

// A date has no zone: its name is the same wherever the program runs, on a
// day whose midnight the local clock skips too (Chile's change of 2022).
TEST_F(SinglePage, DateTokensNameTheDaySetInTheFileInAnyZone)
{
    const QString jpg = page(QStringLiteral("z"), 32, "jpg");
    setExif(jpg, {{"Exif.Photo.DateTimeOriginal", "2022:09:11 00:30:00"}});
    setIptc(jpg, {{"Iptc.Application2.DateCreated", "2022-09-11"}});
    ImageBox* box = w->basketPane()->ibTemp;
    box->OpenImageFile(jpg);
    // In Santiago the clock went from midnight straight to 01:00 on that day, so neither 00:00 nor
    // 00:30 existed there as local time. Code that went through local time would shift or lose
    // them. UTC and Kolkata bracket it with a zone without such a gap and one ahead of UTC.
    for (const char* zone : {"UTC", "America/Santiago", "Asia/Kolkata"}) {
        SCOPED_TRACE(zone);
        // Made anew in each pass and ended with it, so one zone does not carry over to the next.
        const ZoneScope scope(zone);
        // The IPTC date has no time and prints as 12.00.00 AM; the EXIF time 00:30:00 prints as
        // 12.30.00 AM.
        EXPECT_EQ(fncRetrieveNamingString(box, QStringLiteral("[IPTC Date Created]"), jpg, QStringLiteral("tif")),
                  QStringLiteral("9.11.2022 12.00.00 AM"));
        EXPECT_EQ(fncRetrieveNamingString(box, QStringLiteral("[EXIF Date-Time]"), jpg, QStringLiteral("tif")),
                  QStringLiteral("9.11.2022 12.30.00 AM"));
    }
    box->ClearImage();
}

// ---- The options dialog

namespace {

// Runs the dialog through the fake: body works on it, the result is the dialog's own.
void answerDialog(std::function<void(frmSaveSinglePage*)> body)
{
    // body is captured by value because the handler is called after answerDialog() has returned.
    // It stays in place for later dialogs too, until another call or TearDown replaces it.
    fakeUi().onDialog = [body](QDialog* d) {
        // Gives null for a dialog of another class, such as the error report; the test then fails
        // with a message and the body is not run on it.
        auto* dlg = qobject_cast<frmSaveSinglePage*>(d);
        EXPECT_NE(dlg, nullptr);
        if (dlg)
            body(dlg);
        // No event loop runs here. The buttons clicked by the body have set the result, and it is
        // handed back as exec() would have done.
        return d->result();
    };
}

} // namespace

// The options are set before the dialog is made, as its constructor fills the controls from them.
// The indexes map to the texts checked below, for example ColorFormat 2 to "256 Grayscale".
TEST_F(SinglePage, DialogShowsTheStoredOptions)
{
    auto& o = options();
    o.OutputFormat = 1;
    o.ColorFormat = 2;
    o.TIFFCompression = 1;
    o.NamingMode = 2;
    o.DestinationMode = 0;
    o.ImportEXIF = 1;
    o.PrefixToken = QStringLiteral("[EXIF Date]");
    frmSaveSinglePage dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Save single-page files"));
    EXPECT_EQ(dlg.cboFormat->currentText(), QStringLiteral("PDF"));
    EXPECT_EQ(dlg.cboColorFormat->currentText(), QStringLiteral("256 Grayscale"));
    EXPECT_EQ(dlg.cboTIFFCompression->currentText(), QStringLiteral("PackBits (RLE)"));
    EXPECT_TRUE(dlg.OptName[2]->isChecked());
    EXPECT_TRUE(dlg.cboRenameGeneric->isEnabled());
    EXPECT_FALSE(dlg.cboRenamePrefix->isEnabled());
    EXPECT_EQ(dlg.cboRenamePrefix->currentText(), QStringLiteral("[EXIF Date]"));
    // Generic names always go to the folder: the dialog shows that, the stored choice stays.
    EXPECT_TRUE(dlg.optDestinationFolder[1]->isChecked());
    EXPECT_FALSE(dlg.optDestinationFolder[0]->isEnabled());
    EXPECT_TRUE(dlg.txtDestinationFolder->isEnabled());
    EXPECT_EQ(options().DestinationMode, 0);
    EXPECT_EQ(dlg.txtDestinationFolder->text(), out + QLatin1Char('/'));
    // Changing to the hybrid choice brings back the stored folder mode 0: the source folder is
    // ticked and usable again, and the folder box goes grey.
    dlg.OptName[1]->click();
    EXPECT_TRUE(dlg.optDestinationFolder[0]->isChecked());
    EXPECT_TRUE(dlg.optDestinationFolder[0]->isEnabled());
    EXPECT_FALSE(dlg.txtDestinationFolder->isEnabled());
    // The dialog is not shown in this test, so isVisible() would be false for all its parts;
    // isHidden() tells whether a part was hidden itself. The import boxes follow their ticks even
    // while PDF hides the group around them.
    EXPECT_TRUE(dlg.frameMetadata->isHidden());
    EXPECT_FALSE(dlg.txtImportEXIF->isHidden());
    EXPECT_TRUE(dlg.txtImportIPTC->isHidden());
    EXPECT_EQ(dlg.cboRenameSuffix->count(), 25);
    EXPECT_EQ(dlg.cboSeparator1->count(), 10);
}

// Two ways of storing meet in this dialog. The naming and folder buttons write to the settings on
// the click, and Exit does not undo them; lists and check boxes wait for Save and are dropped on
// Exit.
TEST_F(SinglePage, OptionButtonsStoreAtOnceTheRestOnSave)
{
    frmSaveSinglePage dlg;
    dlg.OptName[1]->click();
    dlg.optDestinationFolder[0]->click();
    EXPECT_EQ(options().NamingMode, 1);
    EXPECT_EQ(options().DestinationMode, 0);
    EXPECT_TRUE(dlg.cboRenamePrefix->isEnabled());
    EXPECT_FALSE(dlg.txtRenameGeneric->isEnabled());
    dlg.cboColorFormat->setCurrentIndex(5);
    dlg.chkProcessEditingList->setChecked(true);
    // Index 5 is chosen on screen, but the stored value is still the one from before.
    EXPECT_EQ(options().ColorFormat, 0);
    dlg.cmdCancel->click();
    EXPECT_EQ(options().ColorFormat, 0);
    EXPECT_EQ(options().ProcessEditingList, 0);
    EXPECT_EQ(options().NamingMode, 1);
    EXPECT_FALSE(options().Accepted);
}

// One Save attempt. An empty folder leaves the box as the dialog filled it, and an empty
// storedFolder means that the setting must equal what it was before.
struct SingleSaveCase {
    const char* counter;
    const char* folder;
    const char* message;      // empty: the dialog closes
    const char* storedFolder; // after Save
};

class DialogSave : public SinglePage, public ::testing::WithParamInterface<SingleSaveCase> {};

TEST_P(DialogSave, ValidatesTheCounterAndStoresTheFolder)
{
    const SingleSaveCase c = GetParam();
    // Taken before the dialog exists, to compare with after Save.
    const QString before = options().DestinationFolder;
    frmSaveSinglePage dlg;
    dlg.cboFormat->setCurrentIndex(1);
    dlg.cboRenameSuffix->setEditText(QStringLiteral("[Date Today]"));
    dlg.chkImportIPTC->setChecked(true);
    // setEditText() gets past the key filter of the box, so texts a user could hardly type, such
    // as "abc" or "-3", still reach the check made on Save.
    dlg.cboRenameGeneric->setEditText(QLatin1String(c.counter));
    if (*c.folder)
        dlg.txtDestinationFolder->setText(QLatin1String(c.folder));
    dlg.cmdStarConversion->click();
    // Set by the click even when the counter is then refused, so Accepted alone does not mean that
    // the dialog closed with Save; the dialog's result tells that.
    EXPECT_TRUE(options().Accepted);
    // These are stored whatever the validation says.
    EXPECT_EQ(options().OutputFormat, 1);
    EXPECT_EQ(options().SuffixToken, QStringLiteral("[Date Today]"));
    if (*c.message) {
        ASSERT_EQ(fakeUi().messages.size(), 1u);
        EXPECT_EQ(fakeUi().messages[0].prompt, QLatin1String(c.message));
        // A refused counter stops the storing halfway: format and suffix are already in the
        // settings, while the folder and the import ticks keep their old values and the dialog
        // stays open.
        EXPECT_NE(dlg.result(), int(QDialog::Accepted));
        EXPECT_EQ(options().DestinationFolder, before);
        EXPECT_EQ(options().ImportIPTC, 0);
    } else {
        EXPECT_TRUE(fakeUi().messages.empty());
        EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
        // A folder is stored with a closing slash, added when it is missing: "/data/Out" becomes
        // "/data/Out/", while "/" stays as it is.
        EXPECT_EQ(options().DestinationFolder, *c.storedFolder ? QLatin1String(c.storedFolder) : before);
        EXPECT_EQ(options().ImportIPTC, 1);
    }
}

// Blanks count as empty. "abc" fails as not numeric, while 40000 and -3 are numbers but outside 0
// to 32767 and get a message of their own.
INSTANTIATE_TEST_SUITE_P(
    Basket, DialogSave,
    ::testing::Values(SingleSaveCase{"", "", "The count variable cannot be empty!", ""},
                      SingleSaveCase{"  ", "", "The count variable cannot be empty!", ""},
                      SingleSaveCase{"abc", "", "Count should be numeric!", ""},
                      SingleSaveCase{"40000", "", "Count should be a whole number from 0 to 32767!", ""},
                      SingleSaveCase{"-3", "", "Count should be a whole number from 0 to 32767!", ""},
                      SingleSaveCase{"[Starting 1001]", "", "", ""}, // the stored folder round-trips unchanged
                      SingleSaveCase{"12", "/data/Out", "", "/data/Out/"}, SingleSaveCase{"5", "/", "", "/"}));

// Enter in a naming box saves, as the default button does.
TEST_F(SinglePage, EnterInANamingBoxSaves)
{
    for (const char* box : {"txtRenameGeneric", "cboRenamePrefix", "cboRenameGeneric"}) {
        SCOPED_TRACE(box);
        // The pass before left this set; without clearing it the check below would hold without
        // the key doing anything.
        options().Accepted = 0;
        frmSaveSinglePage dlg;
        // The key needs a box with the focus, and that needs a window which is shown and has
        // handled its first events.
        dlg.show();
        QApplication::processEvents();
        QWidget* typed = dlg.findChild<QWidget*>(QLatin1String(box));
        ASSERT_NE(typed, nullptr);
        // In an editable combo the focus and the typing are in its inner line edit, so the key is
        // sent there.
        if (auto* combo = qobject_cast<QComboBox*>(typed))
            typed = combo->lineEdit();
        // Most of these boxes are disabled under the naming choice in force. They are enabled by
        // hand, so one loop serves all three.
        typed->setEnabled(true);
        typed->setFocus();
        QTest::keyClick(typed, Qt::Key_Return);
        EXPECT_TRUE(options().Accepted);
        EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
    }
}

// The filter works on key presses and has to catch them on both paths, the combo and its inner
// edit box. A refused character is dropped and the ones around it stay.
TEST_F(SinglePage, NamingBoxesRefuseFileSystemCharactersAndTheCounterTakesDigits)
{
    frmSaveSinglePage dlg;
    dlg.OptName[1]->click();
    dlg.cboRenamePrefix->setEditText(QString());
    // Typed into the combo (as with the focus on it) and into its edit box.
    QTest::keyClicks(dlg.cboRenamePrefix, QStringLiteral("a:b/c"));
    // "a:b/c" has left "abc"; of "?d|" the d alone is added, which makes "abcd".
    QTest::keyClicks(dlg.cboRenamePrefix->lineEdit(), QStringLiteral("?d|"));
    EXPECT_EQ(dlg.cboRenamePrefix->currentText(), QStringLiteral("abcd"));
    dlg.OptName[2]->click();
    dlg.cboRenameGeneric->setEditText(QString());
    QTest::keyClicks(dlg.cboRenameGeneric, QStringLiteral("1x2"));
    // "1x2" has left "12". The minus sign is refused as well, so "-3" adds a 3 and the text is
    // "123".
    QTest::keyClicks(dlg.cboRenameGeneric->lineEdit(), QStringLiteral("-3"));
    EXPECT_EQ(dlg.cboRenameGeneric->currentText(), QStringLiteral("123"));
}

// The stored tick makes the EXIF box start out shown. Clicks then change only what the dialog
// shows: without Save, the stored tick and file name are as before.
TEST_F(SinglePage, PdfHidesTheImportGroupAndTheImportBoxesFollowTheirTicks)
{
    options().ImportEXIF = 1;
    options().EXIFFile = QStringLiteral("/x/a.xiff");
    frmSaveSinglePage dlg;
    dlg.cboFormat->setCurrentIndex(1);
    // The handler is called outright after the index is set, so the check does not rest on which
    // signal of the combo leads to it.
    dlg.cboFormat_Click();
    EXPECT_TRUE(dlg.frameMetadata->isHidden());
    dlg.cboFormat->setCurrentIndex(0);
    dlg.cboFormat_Click();
    EXPECT_FALSE(dlg.frameMetadata->isHidden());
    dlg.chkImportEXIF->click();
    EXPECT_TRUE(dlg.txtImportEXIF->isHidden());
    dlg.chkImportIPTC->click();
    EXPECT_FALSE(dlg.txtImportIPTC->isHidden());
    EXPECT_EQ(options().ImportEXIF, 1);
    EXPECT_EQ(options().EXIFFile, QStringLiteral("/x/a.xiff"));
}

// The examples under the three naming choices follow the format and what is
// typed, as the run would name a page "sample".
TEST_F(SinglePage, ExamplesFollowTheFormatAndTheTypedNames)
{
    // One dialog serves all cases in turn, so the labels must follow each change and not just
    // their first filling.
    frmSaveSinglePage dlg;
    // Finds a label by its object name and returns its text as a std::string, which compares with
    // the expected literals and prints readably on failure.
    const auto shown = [&dlg](const char* label) {
        return dlg.findChild<QLabel*>(QLatin1String(label))->text().toStdString();
    };
    // Traced for the first case: [No Prefix] is empty, then "_", "sample", "-" and "Scan" give
    // "_sample-Scan". In the second, [WhiteSpace] is a blank, [No Separator] nothing, and the
    // token [Date Today] is shown as its own words without brackets, not as a date. The blank at
    // the end of "Report " is kept.
    const struct {
        int format;
        const char *prefix, *separator1, *separator2, *suffix, *generic, *counter;
        const char *retain, *hybrid, *genericName;
    } cases[] = {
        {0, "[No Prefix]", "_", "-", "Scan", "Page", "[Starting 1]", "Eg. sample.tif", "Eg. _sample-Scan.tif",
         "Eg. Page1.tif"},
        {1, "Trip", "[WhiteSpace]", "[No Separator]", "[Date Today]", "Doc", "[Starting 1001]", "Eg. sample.pdf",
         "Eg. Trip sampleDate Today.pdf", "Eg. Doc1001.pdf"},
        {1, "a", "_", "_", "b", "Report ", "25", "Eg. sample.pdf", "Eg. a_sample_b.pdf", "Eg. Report 25.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hybrid);
        dlg.cboFormat->setCurrentIndex(c.format);
        dlg.cboFormat_Click();
        dlg.cboRenamePrefix->setEditText(QLatin1String(c.prefix));
        dlg.cboSeparator1->setEditText(QLatin1String(c.separator1));
        dlg.cboSeparator2->setEditText(QLatin1String(c.separator2));
        dlg.cboRenameSuffix->setEditText(QLatin1String(c.suffix));
        dlg.txtRenameGeneric->setText(QLatin1String(c.generic));
        dlg.cboRenameGeneric->setEditText(QLatin1String(c.counter));
        EXPECT_EQ(shown("Label7"), c.retain);
        EXPECT_EQ(shown("Label8"), c.hybrid);
        EXPECT_EQ(shown("Label9"), c.genericName);
    }
}

// ---- The menu command

TEST_F(SinglePage, MenuItemRunsTheDialogThenTheBatch)
{
    // The menu item is triggered three times: left by Exit, refused and then closed, and saved.
    // The files in the output folder tell whether the batch ran after the dialog.
    ASSERT_TRUE(w->basketPane()->mnuSaveAs[0]->isEnabled());
    EXPECT_EQ(w->basketPane()->mnuSaveAs[0]->text(), QStringLiteral("Single Page files (batch mode)"));
    addRow(QStringLiteral("one"), page(QStringLiteral("one"), 20, "png"));
    addRow(QStringLiteral("two"), page(QStringLiteral("two"), 30, "jpg"));

    // Exit: nothing is written.
    answerDialog([](frmSaveSinglePage* d) { d->cmdCancel->click(); });
    w->basketPane()->mnuSaveAs[0]->trigger();
    EXPECT_TRUE(filesIn(out).isEmpty());

    // A Save refused for its counter, then the close box: still nothing.
    answerDialog([](frmSaveSinglePage* d) {
        d->cboRenameGeneric->setEditText(QStringLiteral("many"));
        d->cmdStarConversion->click();
        d->reject();
    });
    w->basketPane()->mnuSaveAs[0]->trigger();
    EXPECT_TRUE(filesIn(out).isEmpty());
    // The refused Save had set this flag; closing the dialog must take it back, as it would
    // otherwise pass for a go-ahead.
    EXPECT_FALSE(options().Accepted);

    answerDialog([](frmSaveSinglePage* d) {
        // Replaces the refused "many" with a valid start, so this Save gets through.
        d->cboRenameGeneric->setEditText(QStringLiteral("[Starting 1]"));
        d->OptName[2]->click();
        d->txtRenameGeneric->setText(QStringLiteral("Page"));
        d->cmdStarConversion->click();
    });
    w->basketPane()->mnuSaveAs[0]->trigger();
    EXPECT_EQ(filesIn(out), QStringList({QStringLiteral("Page1.tif"), QStringLiteral("Page2.tif")}));
    EXPECT_EQ(readers::tiffSize(out + QStringLiteral("/Page2.tif")).width(), 30);
    // Cleared again once the batch is done, so one Save stands for one batch. The naming options
    // themselves stay stored.
    EXPECT_FALSE(options().Accepted);
    EXPECT_EQ(options().GenericName, QStringLiteral("Page"));
}

// The title the user gives a row in the basket is the name its page is written under.
TEST_F(SinglePage, ARowRenamedInTheBasketIsWrittenUnderItsNewName)
{
    addRow(QStringLiteral("a"), page(QStringLiteral("a"), 21, "png"));
    addRow(QStringLiteral("b"), page(QStringLiteral("b"), 22, "png"));
    // The in-place editor is opened on a list that is shown and laid out, as a user would have it.
    w->show();
    QApplication::processEvents();
    // Rows count from 0, so this is "b", the page 22 wide; the width check at the end proves that
    // the new name went to that page.
    w->basketPane()->lvPages->setCurrentIndex(rowAt(w->basketPane()->lvPages, 1));
    w->basketPane()->mnuContext_Click(1);
    // The rename command opens its editor as a child of the list, and Return commits the text.
    // Fetching it after the command is what makes it findable.
    auto* editor = w->basketPane()->lvPages->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("cover"));
    QTest::keyClick(editor, Qt::Key_Return);
    options().NamingMode = 0;
    ASSERT_TRUE(run());
    EXPECT_EQ(filesIn(out), QStringList({QStringLiteral("a.tif"), QStringLiteral("cover.tif")}));
    EXPECT_EQ(readers::tiffSize(out + QStringLiteral("/cover.tif")).width(), 22);
}

// A sticky folder anyone may write (root's, as /tmp is), where another user
// plants links named as this run's pages to the user's private notes, before
// the run or just before a page is put in place. With Overwrite on such a name
// counts as taken and the page gets the next free one; with it off the page
// is not written. The notes never change, and the links stay links.
TEST_F(SinglePage, LinksAnotherUserPlantsInASharedFolderAreNeverWrittenThrough)
{
    // Giving links to another user takes root; without it the test is skipped, not failed.
    if (::geteuid() != 0)
        GTEST_SKIP() << "files of two users need root";
    QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/sticky-XXXXXX"));
    const QString shared = tmp.path() + QStringLiteral("/shared"), home = tmp.path() + QStringLiteral("/home");
    ASSERT_TRUE(QDir().mkdir(shared));
    ASSERT_TRUE(QDir().mkdir(home));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(home).constData(), 0700), 0);
    const QString notes = home + QStringLiteral("/notes.txt");
    writeBytes(notes, "the user's private notes");
    ASSERT_EQ(::chmod(QFile::encodeName(notes).constData(), 0600), 0);
    options().DestinationFolder = shared + QLatin1Char('/');
    addRow(QStringLiteral("page1"), page(QStringLiteral("p1"), 21, "png"));
    addRow(QStringLiteral("page2"), page(QStringLiteral("p2"), 22, "png"));
    const uid_t other = 65534; // nobody
    // An ASSERT in here ends the lambda alone, not the test. lchown() changes the owner of the
    // link itself; chown() would follow it and give the notes away.
    auto plant = [&](const QString& name) {
        const QByteArray at = QFile::encodeName(shared + QLatin1Char('/') + name);
        ASSERT_EQ(::symlink(QFile::encodeName(notes).constData(), at.constData()), 0);
        ASSERT_EQ(::lchown(at.constData(), other, other), 0);
    };
    const QStringList links{QStringLiteral("page1.tif"), QStringLiteral("page2.tif")};
    struct Case {
        const char* name;
        quint8 overwrite;
        bool whileWritten;
    } cases[] = {
        {"Overwrite on, planted before the run", 1, false},
        {"Overwrite off, planted before the run", 0, false},
        {"Overwrite on, planted as a page is put in place", 1, true},
        {"Overwrite off, planted as a page is put in place", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the folder between cases. unlink() removes a link and leaves its target, so the
        // notes stay for the next case.
        for (const QString& f :
             QDir(shared).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            ::unlink(QFile::encodeName(shared + QLatin1Char('/') + f).constData());
        if (!c.whileWritten)
            for (const QString& l : links)
                plant(l);
        QStringList planted;
        // Called by the file replacement at each of its steps. At "synced" the page's data is
        // ready but not yet under its final name, so a link planted then comes after any check
        // made at the start. Each name is planted once; a retry under page1_2.tif is not in links
        // and is left alone.
        filereplace::setStepHookForTest([&](const char* step, const QString&, const QByteArray& target) {
            const QString name = QFileInfo(QFile::decodeName(target)).fileName();
            if (c.whileWritten && std::strcmp(step, "synced") == 0 && links.contains(name) && !planted.contains(name)) {
                planted << name;
                plant(name);
            }
        });
        options().Overwrite = c.overwrite;
        const bool ran = run();
        // Taken out right after the run and before the checks, since the hook refers to locals of
        // this pass.
        filereplace::setStepHookForTest({});
        EXPECT_TRUE(ran);
        if (c.whileWritten) {
            // Proves that the hook fired for both pages in order. Otherwise the case would pass
            // without a link having appeared midway.
            EXPECT_EQ(planted, links);
        }
        const struct stat st = [&] {
            // lstat() does not follow links, so the check for a regular file would fail if the
            // notes' own name had become a link.
            struct stat s {};
            ::lstat(QFile::encodeName(notes).constData(), &s);
            return s;
        }();
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, mode_t(0600));
        EXPECT_EQ(readBytes(notes), QByteArray("the user's private notes"));
        for (const QString& l : links)
            EXPECT_TRUE(QFileInfo(shared + QLatin1Char('/') + l).isSymLink()) << l.toStdString();
        // Links to a file are listed as files, so the planted names are part of the sets expected
        // below.
        const QStringList files = filesIn(shared);
        const QSet<QString> there(files.begin(), files.end());
        if (c.overwrite == 1) {
            EXPECT_EQ(there, QSet<QString>(
                                 {links[0], links[1], QStringLiteral("page1_2.tif"), QStringLiteral("page2_2.tif")}));
            EXPECT_EQ(readers::tiffSize(shared + QStringLiteral("/page1_2.tif")).width(), 21);
            EXPECT_EQ(readers::tiffSize(shared + QStringLiteral("/page2_2.tif")).width(), 22);
        } else {
            // With Overwrite off there is just the pair of links: both pages were skipped, and the
            // run still returned true.
            EXPECT_EQ(there, QSet<QString>({links[0], links[1]}));
        }
    }
}

// Another user's private notes, hard-linked at the names the pages take in a
// folder others may write (anyone may, where fs.protected_hardlinks is 0;
// root may wherever, so root plants them here). With Overwrite on the pages
// take those names, and the notes keep their bytes, mode and inode.
TEST_F(SinglePage, HardLinksToAnotherUsersFileAreReplacedNotWrittenThrough)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "files of two users need root";
    QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/hardlinked-XXXXXX"));
    // QTemporaryDir makes its folder for the owner alone; this lets other users reach what lies
    // below it.
    ASSERT_EQ(::chmod(QFile::encodeName(tmp.path()).constData(), 0755), 0);
    const QString home = tmp.path() + QStringLiteral("/home"), shared = tmp.path() + QStringLiteral("/shared");
    ASSERT_TRUE(QDir().mkdir(home));
    ASSERT_EQ(::chown(QFile::encodeName(home).constData(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(home).constData(), 0700), 0);
    const QString notes = home + QStringLiteral("/notes.txt");
    writeBytes(notes, "the other user's private notes");
    ASSERT_EQ(::chown(QFile::encodeName(notes).constData(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(notes).constData(), 0600), 0);
    // Mode, inode and bytes are compared after each run with the state from here.
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(notes).constData(), &before), 0);
    addRow(QStringLiteral("page1"), page(QStringLiteral("p1"), 21, "png"));
    addRow(QStringLiteral("page2"), page(QStringLiteral("p2"), 22, "png"));
    options().Overwrite = 1;
    options().DestinationFolder = shared + QLatin1Char('/');
    // Two kinds of shared folder: one sticky and writable by anyone, one writable by its group
    // with the set-group-id bit.
    for (const mode_t mode : {mode_t(01777), mode_t(02775)}) {
        SCOPED_TRACE(mode);
        // Takes the former pass's outputs away so that the two names can be linked again. In the
        // first pass there is nothing to remove, which is why the result is not checked.
        QDir(shared).removeRecursively();
        ASSERT_TRUE(QDir().mkdir(shared));
        ASSERT_EQ(::chown(QFile::encodeName(shared).constData(), 4321, 4242), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), mode), 0);
        // After these two links the notes have a link count of 3: their own name and the two page
        // names.
        for (const char* name : {"page1.tif", "page2.tif"})
            ASSERT_EQ(::link(QFile::encodeName(notes).constData(),
                             QFile::encodeName(shared + QLatin1Char('/') + QLatin1String(name)).constData()),
                      0);
        EXPECT_TRUE(run());
        struct stat after {};
        ASSERT_EQ(::stat(QFile::encodeName(notes).constData(), &after), 0);
        EXPECT_EQ(readBytes(notes), QByteArray("the other user's private notes"));
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode & 07777, mode_t(0600));
        // Back to 1, so both page names now belong to new files. Writing into the existing files
        // would have left the count at 3 and changed the notes' bytes.
        EXPECT_EQ(after.st_nlink, nlink_t(1));
        EXPECT_EQ(readers::tiffSize(shared + QStringLiteral("/page1.tif")).width(), 21);
        EXPECT_EQ(readers::tiffSize(shared + QStringLiteral("/page2.tif")).width(), 22);
    }
}
