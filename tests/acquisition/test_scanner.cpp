// Scanning through SANE's own "test" backend: each test writes a private SANE
// configuration (dll.conf naming the backend, test.conf its pictures), so the
// machine's scanner set-up plays no part. The backend delivers 100 x 200 pixel
// pages (10 x 20 mm at 254 dpi); its feeder
// runs empty after 10 pages.
#include "../mainwindow/main_form_fixture.h"
#include "BasketRows.h"
#include "FakeUi.h"
#include "Readers.h"
#include "acquisition/frmTwain.h"
#include "engine/AppPaths.h"
#include "foundation/ErrorHandling.h"
#include "foundation/SettingsRecord.h"
#include "mainwindow/AcquireCommands.h"
#include "mainwindow/BasketPane.h"
#include "platform/ImageBox.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <tiffio.h>

using namespace basketrows;

// SANE's test backend stops its reader thread with pthread_cancel, which can
// leave AddressSanitizer's allocator lock held and hang the test process (a
// fault of that pairing, not of the program). Scans are therefore tested in
// builds without the address sanitizer (cmake -DSANITIZE=OFF).
#if defined(__SANITIZE_ADDRESS__)
#define SKIP_SCANS_UNDER_ASAN() GTEST_SKIP() << "SANE's test backend deadlocks with the address sanitizer"
#else
// Does nothing but still needs its semicolon, so a test reads the same in both builds. GTEST_SKIP
// in the other branch returns from the calling function, so the macro has to stand in the test
// body itself, ahead of the first call that touches SANE.
#define SKIP_SCANS_UNDER_ASAN() (void)0
#endif

// The multiarch folder of Debian-like systems on x86-64. Where the file is elsewhere, dlopen just
// returns null, which saneConfigFolder() ignores.
#define SANE_TEST_BACKEND "/usr/lib/x86_64-linux-gnu/sane/libsane-test.so.1"

namespace {
// These sizes follow from the settings configure() writes: 10 mm / 25.4 * 254 dpi = 100 pixels
// across and 20 mm / 25.4 * 254 = 200 down. Change the two places together.
constexpr int kPageWidth = 100;
constexpr int kPageHeight = 200;
constexpr int kFeederPages = 10;

// Zero in each field means that nothing was read, so a missing or unreadable file fails the
// comparisons in the tests instead of matching them by chance.
struct TiffFacts {
    int pages = 0;
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, samples = 0, compression = 0;
};

// The first page's facts and the page count, as libtiff reads them.
TiffFacts readTiff(const QString& path)
{
    TiffFacts f;
    const std::vector<readers::TiffPage> pages = readers::tiffPages(path);
    if (pages.empty())
        return f;
    // The count covers the whole file, while the fields below come from page one alone. A test
    // that needs the format of later pages cannot get it from here.
    f.pages = int(pages.size());
    f.width = pages[0].w;
    f.height = pages[0].h;
    f.bits = pages[0].bps;
    f.samples = pages[0].spp;
    f.compression = pages[0].compression;
    return f;
}

// The SHA-256 of a file's content, or an empty array if it cannot be opened. An existing file of
// no length still gives 32 bytes, so isEmpty() on the result means "could not be opened".
QByteArray digest(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}
} // namespace

// SANE takes its configuration folder once per process (later changes of
// SANE_CONFIG_DIR are not seen), while it reads the files in it at every
// start: one folder for all tests, its files written by each test.
QString saneConfigFolder()
{
    // A function static: made at the first call, the same path for the rest of the process, and
    // removed with its content when the process ends.
    static QTemporaryDir folder;
    // Kept loaded after SANE lets go of it, so that leak reports can still
    // name the backend's own allocations (suppressed as a system library's).
    static void* backend = dlopen(SANE_TEST_BACKEND, RTLD_NOW | RTLD_LOCAL);
    (void)backend;
    return folder.path();
}

// Base of the scanner tests. It points SANE at the private folder, puts the scan settings back to
// a known state before each test and restores the environment afterwards. A test changes the
// scanner by calling configure() again before its next scan.
class ScannerTest : public MainFormTest {
protected:
    QString saneDir;
    QString outDir;
    // A null array stands for a variable that was not set, as distinct from one set to an empty
    // string; TearDown() relies on the difference.
    QByteArray savedConfigDir, savedDefaultDevice;

    void SetUp() override
    {
        MainFormTest::SetUp();
        savedConfigDir = qgetenv("SANE_CONFIG_DIR");
        savedDefaultDevice = qgetenv("SANE_DEFAULT_DEVICE");
        // A device chosen in the environment of the machine must not reach the code under test.
        qunsetenv("SANE_DEFAULT_DEVICE");
        saneDir = saneConfigFolder();
        outDir = folder(QStringLiteral("scans"));
        // Without a trailing ":" SANE reads this folder only.
        qputenv("SANE_CONFIG_DIR", QFile::encodeName(saneDir));
        // Needs saneDir, set above. An ASSERT inside configure() leaves only configure() itself,
        // so SetUp() carries on after a failure there, with the test already marked as failed.
        configure(QStringLiteral("test"), {});
        // SettingsRecord is global and outlives a test, so choices left by an earlier one are
        // cleared here. Tests that set no mode or format run with the defaults of this type.
        SettingsRecord.TwainOptions = TwainOptionsType{};
        SettingsRecord.TwainOptions.GenericName = QStringLiteral("Twain");
        SettingsRecord.TwainOptions.Folder = outDir;
    }
    void TearDown() override
    {
        if (savedConfigDir.isNull())
            qunsetenv("SANE_CONFIG_DIR");
        else
            qputenv("SANE_CONFIG_DIR", savedConfigDir);
        // Nothing to do when it was not set before, since SetUp() has already removed it.
        if (!savedDefaultDevice.isNull())
            qputenv("SANE_DEFAULT_DEVICE", savedDefaultDevice);
        MainFormTest::TearDown();
    }

    // The backends SANE may load, and the test backend's settings.
    void configure(const QString& backends, const QStringList& testOptions)
    {
        // One backend name per line. An empty name leaves a blank line, so SANE finds no backend;
        // this is how the tests without a scanner are made.
        QFile dll(saneDir + QStringLiteral("/dll.conf"));
        ASSERT_TRUE(dll.open(QIODevice::WriteOnly | QIODevice::Truncate));
        dll.write(backends.toUtf8() + "\n");
        // Closed here to get the name onto the disk; the second file is closed by its destructor
        // when the function returns. Both are complete before SANE is next started.
        dll.close();
        QFile conf(saneDir + QStringLiteral("/test.conf"));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The base settings, which each call writes afresh, so options from an earlier call do not
        // linger. One device means that its name is "test:0", which the engine test checks.
        QStringList lines{QStringLiteral("number_of_devices 1"), QStringLiteral("resolution 254.0"),
                          QStringLiteral("br_x 10.0"), QStringLiteral("br_y 20.0")};
        lines << testOptions;
        conf.write(lines.join(QLatin1Char('\n')).toUtf8() + "\n");
    }

    // Plain files only: a folder inside outDir is not listed. The order is by name, so that lists
    // can be compared directly.
    QStringList scanFiles() const { return QDir(outDir).entryList(QDir::Files, QDir::Name); }
};

// ---- The engine members

struct EngineCase {
    // Becomes the last part of the test's name, so it must be unique among the cases and hold only
    // letters, digits and underscores.
    const char* name;
    QStringList options;
    // What ColourFormat() must say while a page is being delivered, whatever was set on the box
    // beforehand.
    int colourFormat;
    QImage::Format format;
};

// Joins the fixture with the parameter, as TEST_P needs; it adds nothing of its own.
class ScannerEngineFormats : public ScannerTest, public ::testing::WithParamInterface<EngineCase> {};

TEST_P(ScannerEngineFormats, FeederRunDeliversNumberedPagesInTheirOwnFormat)
{
    SKIP_SCANS_UNDER_ASAN();
    const EngineCase& c = GetParam();
    configure(QStringLiteral("test"), c.options);
    ImageBox box(nullptr, QStringLiteral("ImageBox1"));
    // Set to values that the pages should override: on delivery the handler expects the format of
    // the page and compression 0. In the Lineart case the format is 6 as well, so there only the
    // compression shows the change.
    box.setColourFormat(6);
    box.setTiffCompressionMode(2);
    std::vector<int> numbers;
    std::vector<QImage> images;
    // Number, picture and modes are taken inside the handler, while the page concerned is the
    // current one. The run is over when AcquireFromScanner() returns, so the lists can be compared
    // straight after it.
    QObject::connect(&box, &ImageBox::ScannedImageReady, [&] {
        numbers.push_back(box.AcquiredImageNumber());
        images.push_back(box.PictureObject());
        EXPECT_EQ(box.ColourFormat(), c.colourFormat);
        EXPECT_EQ(box.TiffCompressionMode(), 0);
    });
    // The option put before the device is opened counts as well.
    box.setTwainOptionA(true);
    ASSERT_TRUE(box.TwainReady()) << box.TwainLastError().toStdString();
    EXPECT_EQ(box.TwainDeviceName(), QStringLiteral("test:0"));
    box.AcquireFromScanner();
    std::vector<int> expected(kFeederPages);
    for (int i = 0; i < kFeederPages; ++i)
        expected[i] = i + 1;
    // Checks count and order at once. It also shows that the image list, filled alongside, is not
    // empty, so the loop below really tests something.
    EXPECT_EQ(numbers, expected);
    for (const QImage& img : images) {
        EXPECT_EQ(img.size(), QSize(kPageWidth, kPageHeight));
        EXPECT_EQ(img.format(), c.format);
        // "Solid black" pages.
        EXPECT_EQ(qGray(img.pixel(0, 0)), 0);
        // The far corner catches a page that is cut short or has its rows misplaced. With one bit
        // per pixel a row takes 12.5 bytes, so pixel 99 lies in the half-used thirteenth byte.
        EXPECT_EQ(qGray(img.pixel(kPageWidth - 1, kPageHeight - 1)), 0);
    }
    EXPECT_EQ(box.dpiX(), 254);
    EXPECT_FALSE(box.Acquiring());
}

// Grey16 is expected as 8-bit grey, so the depth is reduced on the way in. ThreePass sends red,
// green and blue as separate frames, yet must still give ten numbers: three frames make one page.
INSTANTIATE_TEST_SUITE_P(
    Frames, ScannerEngineFormats,
    ::testing::Values(EngineCase{"Lineart", {QStringLiteral("depth 1")}, 6, QImage::Format_Mono},
                      EngineCase{"Grey8", {QStringLiteral("depth 8")}, 2, QImage::Format_Grayscale8},
                      EngineCase{"Grey16", {QStringLiteral("depth 16")}, 2, QImage::Format_Grayscale8},
                      EngineCase{"Colour", {QStringLiteral("mode Color")}, 0, QImage::Format_RGB32},
                      EngineCase{"ThreePass",
                                 {QStringLiteral("mode Color"), QStringLiteral("three-pass true")},
                                 0,
                                 QImage::Format_RGB32}),
    [](const ::testing::TestParamInfo<EngineCase>& info) { return std::string(info.param.name); });

TEST_F(ScannerTest, FlatbedGivesOnePageAndNumbersRestartWithEachRun)
{
    SKIP_SCANS_UNDER_ASAN();
    ImageBox box;
    std::vector<int> numbers;
    QObject::connect(&box, &ImageBox::ScannedImageReady, [&] { numbers.push_back(box.AcquiredImageNumber()); });
    // Feeder off, so each run ends after one page. A counter that went on across runs would give
    // 1, 2 instead of 1, 1.
    box.setTwainOptionA(false);
    box.AcquireFromScanner();
    box.AcquireFromScanner();
    EXPECT_EQ(numbers, (std::vector<int>{1, 1}));
}

TEST_F(ScannerTest, NoScannerIsNotReadyAndAcquiringRaisesAClearError)
{
    SKIP_SCANS_UNDER_ASAN();
    configure(QString(), {});
    ImageBox box;
    // Asking for readiness reports failure by its return value and the text, while acquiring
    // raises the same text as an error.
    EXPECT_FALSE(box.TwainReady());
    EXPECT_EQ(box.TwainLastError(), QStringLiteral("No scanner was found."));
    try {
        box.AcquireFromScanner();
        FAIL() << "no error raised";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.description(), QStringLiteral("No scanner was found."));
    }
    EXPECT_FALSE(box.ImageLoaded());
}

TEST_F(ScannerTest, DeviceErrorIsRaisedAfterTheRunAndTheBoxStaysUsable)
{
    SKIP_SCANS_UNDER_ASAN();
    // Makes the backend answer reads with this status, so the device opens normally and fails only
    // once data is asked for.
    configure(QStringLiteral("test"), {QStringLiteral("read-status-code \"SANE_STATUS_JAMMED\"")});
    ImageBox box;
    int received = 0;
    QObject::connect(&box, &ImageBox::ScannedImageReady, [&] { ++received; });
    box.setTwainOptionA(true);
    try {
        box.AcquireFromScanner();
        FAIL() << "no error raised";
    } catch (const EngineError& e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("jammed"), Qt::CaseInsensitive))
            << e.description().toStdString();
    }
    EXPECT_EQ(received, 0);
    // The busy state must be cleared on the error path too, or the second run below could not
    // start.
    EXPECT_FALSE(box.Acquiring());
    // The device was released: a later run with a working device goes ahead.
    configure(QStringLiteral("test"), {});
    box.setTwainOptionA(false);
    box.AcquireFromScanner();
    EXPECT_EQ(box.AcquiredImageNumber(), 1);
}

// ---- The dialog

TEST_F(ScannerTest, QueuedImagesBecomeBasketRowsBackedByTiffFilesInTheWorkFolder)
{
    SKIP_SCANS_UNDER_ASAN();
    // The dialog takes its choices from SettingsRecord when it is built, so tests that need other
    // choices set them before this line.
    frmTwain dialog(form.get(), form->acquireCommands());
    ASSERT_TRUE(dialog.optAcquire[0]->isChecked());
    dialog.cmdAcquire_Click();
    EXPECT_TRUE(fakeUi().messages.empty());
    // Fatal on a mismatch, because the loop reads the cells of ten rows.
    ASSERT_EQ(rowCount(form->basketPane()->lvPages), kFeederPages);
    for (int i = 0; i < kFeederPages; ++i) {
        const QString path = cell(form->basketPane()->lvPages, i, 4);
        const QString name = cell(form->basketPane()->lvPages, i, 0);
        // The underscore belongs to the check: without it, a name starting "10_" would pass for
        // image 1.
        EXPECT_TRUE(name.startsWith(QString::number(i + 1) + QLatin1Char('_'))) << name.toStdString();
        EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(AppTempFolder()).absoluteFilePath());
        EXPECT_EQ(QFileInfo(path).completeBaseName(), name);
        EXPECT_EQ(cell(form->basketPane()->lvPages, i, 1), QStringLiteral("100 X 200"));
        const TiffFacts t = readTiff(path);
        EXPECT_EQ(t.pages, 1);
        EXPECT_EQ(t.width, uint32_t(kPageWidth));
        EXPECT_EQ(t.height, uint32_t(kPageHeight));
    }
    // The preview shows the last page.
    EXPECT_EQ(form->previewPane()->PreviewedFilePath, cell(form->basketPane()->lvPages, kFeederPages - 1, 4));
    EXPECT_EQ(form->previewPane()->ibMain->PixelWidth(), kPageWidth);
    EXPECT_EQ(dialog.lblSize->text(), QStringLiteral("100 X 200"));
    // In this mode the chosen output folder is left alone; the pages live in the work folder.
    EXPECT_TRUE(scanFiles().isEmpty());
}

struct SinglePageCase {
    const char* name;
    // Position in the dialog's list of single-page formats, as the settings store it.
    int formatIndex;
    const char* extension;
};

class ScannerSinglePages : public ScannerTest, public ::testing::WithParamInterface<SinglePageCase> {};

TEST_P(ScannerSinglePages, EveryImageIsAFileNamedByItsNumber)
{
    SKIP_SCANS_UNDER_ASAN();
    const SinglePageCase& c = GetParam();
    // AcquireMode 1 sends pages to files instead of the basket, and FileMode 0 gives each page its
    // own file.
    SettingsRecord.TwainOptions.AcquireMode = 1;
    SettingsRecord.TwainOptions.FileMode = 0;
    SettingsRecord.TwainOptions.SinglePageFormat = qint16(c.formatIndex);
    frmTwain dialog(form.get(), form->acquireCommands());
    dialog.cmdAcquire_Click();
    // The message text is evaluated only if the check fails, when there is at least one entry, so
    // index 0 is valid.
    EXPECT_TRUE(fakeUi().messages.empty()) << fakeUi().messages[0].prompt.toStdString();
    QStringList expected;
    for (int n = 1; n <= kFeederPages; ++n)
        expected << QStringLiteral("Twain%1.%2").arg(n).arg(QLatin1String(c.extension));
    // Text order, not number order, to match scanFiles(): Twain1.tif, Twain10.tif, Twain2.tif and
    // so on.
    expected.sort();
    EXPECT_EQ(scanFiles(), expected);
    for (const QString& name : expected) {
        const QString path = outDir + QLatin1Char('/') + name;
        if (QLatin1String(c.extension) == QLatin1String("tif")) {
            const TiffFacts t = readTiff(path);
            EXPECT_EQ(t.width, uint32_t(kPageWidth));
            EXPECT_EQ(t.height, uint32_t(kPageHeight));
        } else {
            EXPECT_EQ(readers::pdfPageCount(path), 1);
        }
    }
    EXPECT_EQ(rowCount(form->basketPane()->lvPages), 0);
}

// Positions 2 and 3 of the format list must stay TIFF and PDF; reordering the list breaks these
// cases and any settings already stored.
INSTANTIATE_TEST_SUITE_P(Formats, ScannerSinglePages,
                         ::testing::Values(SinglePageCase{"Tif", 2, "tif"}, SinglePageCase{"Pdf", 3, "pdf"}),
                         [](const ::testing::TestParamInfo<SinglePageCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ScannerTest, MultiPageTiffHoldsEveryPageAndBilevelPagesGetGroup4)
{
    SKIP_SCANS_UNDER_ASAN();
    // One bit per pixel, which Group 4 compression requires; the default pages would not do.
    configure(QStringLiteral("test"), {QStringLiteral("depth 1")});
    SettingsRecord.TwainOptions.AcquireMode = 1;
    SettingsRecord.TwainOptions.FileMode = 1;
    // 0 is TIFF and 1 is PDF in the list of multi-page formats, which is numbered apart from the
    // single-page one.
    SettingsRecord.TwainOptions.MultiPageFormat = 0;
    frmTwain dialog(form.get(), form->acquireCommands());
    dialog.cmdAcquire_Click();
    EXPECT_TRUE(fakeUi().messages.empty());
    EXPECT_EQ(scanFiles(), QStringList{QStringLiteral("Twain.tif")});
    const TiffFacts t = readTiff(outDir + QStringLiteral("/Twain.tif"));
    EXPECT_EQ(t.pages, kFeederPages);
    EXPECT_EQ(t.bits, 1);
    EXPECT_EQ(t.compression, COMPRESSION_CCITTFAX4);
    EXPECT_EQ(t.width, uint32_t(kPageWidth));
}

TEST_F(ScannerTest, MultiPagePdfHoldsEveryPage)
{
    SKIP_SCANS_UNDER_ASAN();
    SettingsRecord.TwainOptions.AcquireMode = 1;
    SettingsRecord.TwainOptions.FileMode = 1;
    SettingsRecord.TwainOptions.MultiPageFormat = 1;
    // A folder typed without its separator (as "Browse" gives it).
    SettingsRecord.TwainOptions.Folder = outDir;
    frmTwain dialog(form.get(), form->acquireCommands());
    // The dialog adds a separator to the folder it loads, so the text is put back without one.
    // Joined as it stands, folder and name would give "scansTwain.pdf" beside the folder.
    dialog.txtFolder->setText(outDir);
    dialog.cmdAcquire_Click();
    EXPECT_EQ(scanFiles(), QStringList{QStringLiteral("Twain.pdf")});
    EXPECT_EQ(readers::pdfPageCount(outDir + QStringLiteral("/Twain.pdf")), kFeederPages);
}

TEST_F(ScannerTest, ExistingFilesAreKeptUnlessReplacingWasChosen)
{
    SKIP_SCANS_UNDER_ASAN();
    SettingsRecord.TwainOptions.AcquireMode = 1;
    SettingsRecord.TwainOptions.FileMode = 1;
    frmTwain dialog(form.get(), form->acquireCommands());
    dialog.cmdAcquire_Click();
    const QString first = outDir + QStringLiteral("/Twain.tif");
    const QByteArray before = digest(first);
    // Two unreadable files both give an empty digest and would compare equal, so the first file
    // must exist before the comparison means anything.
    ASSERT_FALSE(before.isEmpty());
    dialog.cmdAcquire_Click();
    EXPECT_EQ(digest(first), before);
    EXPECT_EQ(readTiff(outDir + QStringLiteral("/Twain (2).tif")).pages, kFeederPages);

    // Switches the open dialog to one file per page. The next two runs write ten files each, the
    // second set with "(2)" in the names; the tenth of each stands for its set.
    dialog.optFile[0]->click();
    dialog.cmdAcquire_Click();
    dialog.cmdAcquire_Click();
    EXPECT_TRUE(QFileInfo::exists(outDir + QStringLiteral("/Twain10.bmp")));
    EXPECT_TRUE(QFileInfo::exists(outDir + QStringLiteral("/Twain10 (2).bmp")));

    // Replacing chosen: the same names are written again, no new files.
    dialog.chkOverwrite->setChecked(true);
    // By now 22 files: two TIFFs and twenty bitmaps. The comparison after the next run is of names
    // only, not of content.
    const QStringList filesBefore = scanFiles();
    dialog.cmdAcquire_Click();
    EXPECT_EQ(scanFiles(), filesBefore);
    EXPECT_TRUE(fakeUi().messages.empty());
}

TEST_F(ScannerTest, ACancelledRunKeepsThePagesReceived)
{
    SKIP_SCANS_UNDER_ASAN();
    // Slow pages, so that the run is still going when the cancel comes.
    configure(QStringLiteral("test"), {QStringLiteral("read-limit true"), QStringLiteral("read-limit-size 2048"),
                                       QStringLiteral("read-delay true"), QStringLiteral("read-delay-duration 20000")});
    SettingsRecord.TwainOptions.AcquireMode = 1;
    SettingsRecord.TwainOptions.FileMode = 1;
    SettingsRecord.TwainOptions.MultiPageFormat = 1;
    frmTwain dialog(form.get(), form->acquireCommands());
    // Runs in the middle of cmdAcquire_Click(), so the dialog is told to close while its own click
    // handler is still on the stack. The dialog must outlive that call.
    QObject::connect(dialog.ImageBox1, &ImageBox::ScannedImageReady, [&] {
        if (dialog.ImageBox1->AcquiredImageNumber() == 2)
            dialog.cmdExit_Click(); // closing while images arrive stops the run
    });
    // Shown first, so that the later check for a hidden dialog proves that it closed.
    dialog.show();
    dialog.cmdAcquire_Click();
    const int received = dialog.ImageBox1->AcquiredImageNumber();
    // The cancel comes at page 2, but a page already under way may still arrive, so the exact
    // count is not fixed. Fewer than ten shows that the run was stopped, and the PDF must hold
    // just as many pages as were received.
    EXPECT_GE(received, 2);
    EXPECT_LT(received, kFeederPages);
    EXPECT_EQ(readers::pdfPageCount(outDir + QStringLiteral("/Twain.pdf")), received);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(fakeUi().messages.empty());
}

TEST_F(ScannerTest, NoScannerGivesAClearMessageAndChangesNothing)
{
    SKIP_SCANS_UNDER_ASAN();
    configure(QString(), {});
    frmTwain dialog(form.get(), form->acquireCommands());
    dialog.cmdAcquire_Click();
    // Fatal, as the next line reads the first message; it also rules out the same failure being
    // told twice.
    ASSERT_EQ(fakeUi().messages.size(), 1u);
    EXPECT_TRUE(fakeUi().messages[0].prompt.startsWith(QStringLiteral("No scanner was found.")));
    EXPECT_EQ(rowCount(form->basketPane()->lvPages), 0);
    // The work folder must hold no leftover page file from the failed attempt.
    EXPECT_TRUE(QDir(AppTempFolder()).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(dialog.ImageBox1->ImageLoaded());
    EXPECT_TRUE(dialog.cmdAcquire->isEnabled());
}

TEST_F(ScannerTest, DeviceErrorIsToldOnceAndTheDialogGoesOn)
{
    SKIP_SCANS_UNDER_ASAN();
    // The failure comes while reading, not on opening, so this goes through another path than the
    // test without a scanner.
    configure(QStringLiteral("test"), {QStringLiteral("read-status-code \"SANE_STATUS_IO_ERROR\"")});
    frmTwain dialog(form.get(), form->acquireCommands());
    dialog.cmdAcquire_Click();
    ASSERT_EQ(fakeUi().messages.size(), 1u);
    EXPECT_TRUE(fakeUi().messages[0].prompt.startsWith(QStringLiteral("The scanner reported an error")))
        << fakeUi().messages[0].prompt.toStdString();
    EXPECT_EQ(rowCount(form->basketPane()->lvPages), 0);
    EXPECT_TRUE(dialog.cmdAcquire->isEnabled());
}

TEST_F(ScannerTest, AMissingFolderIsToldBeforeScanning)
{
    SKIP_SCANS_UNDER_ASAN();
    SettingsRecord.TwainOptions.AcquireMode = 1;
    // Never created. The checks below show that no page was taken in and that the dialog did not
    // make the folder by itself.
    SettingsRecord.TwainOptions.Folder = outDir + QStringLiteral("/missing");
    frmTwain dialog(form.get(), form->acquireCommands());
    dialog.cmdAcquire_Click();
    ASSERT_EQ(fakeUi().messages.size(), 1u);
    EXPECT_TRUE(fakeUi().messages[0].prompt.contains(QStringLiteral("does not exist")));
    EXPECT_FALSE(dialog.ImageBox1->ImageLoaded());
    EXPECT_FALSE(QFileInfo::exists(outDir + QStringLiteral("/missing")));
}

TEST_F(ScannerTest, SettingsAreLoadedAndStoredAfterAcquire)
{
    SKIP_SCANS_UNDER_ASAN();
    // A reference to the global record, not a copy, so the checks at the end see what the dialog
    // stored.
    TwainOptionsType& o = SettingsRecord.TwainOptions;
    o.AcquireMode = 1;
    o.FileMode = 1;
    o.SinglePageFormat = 4;
    o.MultiPageFormat = 1;
    o.Overwrite = 1;
    o.GenericName = QStringLiteral("Page");
    // Leading blanks stay in the text field and in the stored value, while outputFolder() drops
    // them. The separator is added once: storing does not double it.
    o.Folder = QStringLiteral("  ") + outDir;
    frmTwain dialog(form.get(), form->acquireCommands());
    EXPECT_TRUE(dialog.optAcquire[1]->isChecked());
    EXPECT_TRUE(dialog.optFile[1]->isChecked());
    EXPECT_EQ(dialog.cboSinglepage->currentText(), QStringLiteral("PSD"));
    EXPECT_EQ(dialog.cboMultipage->currentText(), QStringLiteral("PDF"));
    EXPECT_TRUE(dialog.chkOverwrite->isChecked());
    EXPECT_EQ(dialog.txtFolder->text(), QStringLiteral("  ") + outDir + QLatin1Char('/'));
    EXPECT_EQ(dialog.outputFolder(), outDir + QLatin1Char('/'));
    EXPECT_EQ(dialog.txtFileName->text(), QStringLiteral("Page"));

    dialog.optAcquire[0]->click();
    dialog.optFile[0]->click();
    dialog.txtFileName->setText(QStringLiteral("Scan"));
    // Taken away only now, after the dialog was built, so the click fails at the scanner and the
    // test needs no scan.
    configure(QString(), {});
    dialog.cmdAcquire_Click(); // no scanner: stored all the same
    EXPECT_EQ(o.AcquireMode, 0);
    EXPECT_EQ(o.FileMode, 0);
    EXPECT_EQ(o.GenericName, QStringLiteral("Scan"));
    EXPECT_EQ(o.Folder, QStringLiteral("  ") + outDir + QLatin1Char('/'));
}

TEST_F(ScannerTest, DamagedStoredChoicesFallBackToTheFirstEntries)
{
    SKIP_SCANS_UNDER_ASAN();
    // Values outside each range, above and below: the modes have the buttons 0 and 1, and the
    // lists have neither an entry 40 nor -2. Used unchecked as indexes they would reach outside
    // the arrays.
    SettingsRecord.TwainOptions.AcquireMode = 7;
    SettingsRecord.TwainOptions.FileMode = 3;
    SettingsRecord.TwainOptions.SinglePageFormat = 40;
    SettingsRecord.TwainOptions.MultiPageFormat = -2;
    frmTwain dialog(form.get(), form->acquireCommands());
    EXPECT_TRUE(dialog.optAcquire[0]->isChecked());
    EXPECT_TRUE(dialog.optFile[0]->isChecked());
    EXPECT_EQ(dialog.cboSinglepage->currentIndex(), 0);
    EXPECT_EQ(dialog.cboMultipage->currentIndex(), 0);
}

TEST_F(ScannerTest, FitMenuSwitchesToActualSizeOnce)
{
    SKIP_SCANS_UNDER_ASAN();
    frmTwain dialog(form.get(), form->acquireCommands());
    EXPECT_TRUE(dialog.ImageBox1->AutoZoom());
    dialog.mnuFit[1]->trigger();
    EXPECT_EQ(dialog.cmdfit->text(), QStringLiteral("    Actual Size"));
    EXPECT_FALSE(dialog.ImageBox1->AutoZoom());
    EXPECT_TRUE(dialog.mnuFit[1]->isChecked());
    EXPECT_FALSE(dialog.mnuFit[0]->isChecked());
    // A marker: if the second trigger did the switch again, it would overwrite this caption.
    dialog.cmdfit->setText(QStringLiteral("unchanged"));
    dialog.mnuFit[1]->trigger();
    EXPECT_EQ(dialog.cmdfit->text(), QStringLiteral("unchanged"));
    // Triggering a checkable action by itself toggles it, so choosing the current entry again
    // could clear its mark; it has to stay set.
    EXPECT_TRUE(dialog.mnuFit[1]->isChecked());
}

TEST_F(ScannerTest, ScanButtonOpensTheDialogModally)
{
    SKIP_SCANS_UNDER_ASAN();
    // click() does nothing on a disabled button, so this tells a disabled button from one that
    // opens no dialog.
    EXPECT_TRUE(form->basketPane()->cmdTwainAcquire->isEnabled());
    EXPECT_EQ(form->basketPane()->cmdTwainAcquire->toolTip(), QStringLiteral("Source raw images from twain devices"));
    form->basketPane()->cmdTwainAcquire->click();
    EXPECT_EQ(fakeUi().dialogs, QStringList{QStringLiteral("frmTwain")});
}

TEST_F(ScannerTest, AnUnreadablePageFileIsReportedAndAddsNoRow)
{
    SKIP_SCANS_UNDER_ASAN();
    // Named like a queued page, number and underscore first, so that only the content is wrong.
    const QString bad = AppTempFolder() + QStringLiteral("/1_5.tif");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a tiff");
    f.close();
    // Called directly, without the dialog. The failure comes back as false with the routine noted
    // in the last error, not as an exception.
    EXPECT_FALSE(form->acquireCommands()->subAddItemFromTwain(bad));
    EXPECT_EQ(fncLastError().RoutineName, QStringLiteral("FrmMain.subAddItemFromTwain"));
    EXPECT_EQ(rowCount(form->basketPane()->lvPages), 0);
}

TEST_F(ScannerTest, APageThatCannotBeWrittenIsToldAfterTheRunAndTheOthersAreSaved)
{
    SKIP_SCANS_UNDER_ASAN();
    SettingsRecord.TwainOptions.AcquireMode = 1;
    // With replacing off, a taken name is avoided by adding "(2)". Replacing makes the program go
    // for Twain1.bmp itself, where the folder blocks it.
    SettingsRecord.TwainOptions.Overwrite = 1;
    // A folder in the place of the first page's file.
    ASSERT_TRUE(QDir(outDir).mkdir(QStringLiteral("Twain1.bmp")));
    frmTwain dialog(form.get(), form->acquireCommands());
    dialog.cmdAcquire_Click();
    ASSERT_EQ(fakeUi().messages.size(), 1u);
    EXPECT_TRUE(fakeUi().messages[0].prompt.startsWith(QStringLiteral("Image 1 could not be saved")))
        << fakeUi().messages[0].prompt.toStdString();
    EXPECT_TRUE(QFileInfo(outDir + QStringLiteral("/Twain1.bmp")).isDir());
    // Starts at 2, since the first page is the one that fails. A missing or damaged file loads as
    // a null image of size 0 x 0, so the size check covers existence too.
    for (int n = 2; n <= kFeederPages; ++n) {
        const QImage page(outDir + QStringLiteral("/Twain%1.bmp").arg(n));
        EXPECT_EQ(page.size(), QSize(kPageWidth, kPageHeight)) << n;
    }
}
