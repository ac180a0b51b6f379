// Saving the basket as one multipage TIFF or PDF and inserting it into an
// existing one, through the dialogs with their options panel. Results are
// read back with libtiff and qpdf.
#include "../platform/test_image_fixtures.h"
#include "AppInfo.h"
#include "FakeUi.h"
#include "PipeGuard.h"
#include "Readers.h"
#include "basket/BasketList.h"
#include "basket/MultiPageDialog.h"
#include "basket/MultiPageWriter.h"
#include "basket/SaveOptionsPanel.h"
#include "basket_fixtures.h"
#include "controls/ListViewHelpers.h"
#include "editing/TaskList.h"
#include "engine/AppPaths.h"
#include "engine/FileReplace.h"
#include "engine/ImageOutput.h"
#include "foundation/SettingsRecord.h"
#include "foundation/StatusWindow.h"
#include "mainwindow/BasketPane.h"
#include "mainwindow/EditPane.h"
#include "mainwindow/frmMain.h"
#include "platform/ImageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <sys/stat.h>
#include <tiffio.h>

using namespace fixtures;

namespace {

// Reduces a TIFF to the widths of its pages in file order. The test pages get different widths, so
// one list shows which pages are there, which are missing and how they are ordered: {31, 47, 23}
// can come from one arrangement of those pages alone.
std::vector<uint32_t> tiffWidths(const QString& path)
{
    std::vector<uint32_t> widths;
    for (const readers::TiffPage& p : readers::tiffPages(path))
        widths.push_back(p.w);
    return widths;
}

// The zeros and the empty string are what a page without an image leaves behind. Such a page still
// counts in the list, but no expected width matches it.
struct PdfPage {
    long long w = 0, h = 0;
    std::string colourSpace;
};

// The image of every page, as qpdf reads it; empty when it is not a PDF.
std::vector<PdfPage> readPdf(const QString& path)
{
    std::vector<PdfPage> pages;
    try {
        QPDF pdf;
        // qpdf reports repairable damage as warnings and serious damage as exceptions. The
        // warnings are kept out of the test output; the exceptions end in the catch below.
        pdf.setSuppressWarnings(true);
        pdf.processFile(QFile::encodeName(path).constData());
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
            PdfPage p;
            // With several images on a page the last one visited would win, so this suits pages
            // that hold one picture.
            for (auto& [name, image] : page.getImages()) {
                QPDFObjectHandle dict = image.getDict();
                p.w = dict.getKey("/Width").getIntValue();
                p.h = dict.getKey("/Height").getIntValue();
                QPDFObjectHandle cs = dict.getKey("/ColorSpace");
                // A plain colour space is a name such as /DeviceRGB, while one with parameters is
                // an array whose first item names its family. Both forms are reduced to that name
                // so the tests can compare one string.
                p.colourSpace = cs.isName() ? cs.getName() : cs.isArray() ? cs.getArrayItem(0).getName() : "";
            }
            pages.push_back(p);
        }
    } catch (const std::exception&) {
        // Pages read before the error are dropped. Otherwise a file that breaks off half way would
        // give a short list that looks like a real, smaller document.
        pages.clear();
    }
    return pages;
}

// Gives long long because that is what qpdf returns for integers. The TIFF helper gives uint32_t,
// so tests that share one expected list for both formats widen the TIFF values first.
std::vector<long long> pdfWidths(const QString& path)
{
    std::vector<long long> widths;
    for (const PdfPage& p : readPdf(path))
        widths.push_back(p.w);
    return widths;
}

// What a command-line tool prints; empty when it fails.
QString toolOutput(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    // A program that cannot be started, runs for over a minute, crashes or returns a nonzero code
    // ends up the same way, as a null string. Callers have to check for some known text if they
    // want to tell failure from an empty answer.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The value of one pdfinfo line ("Producer:   x" gives "x").
QString pdfInfoField(const QString& path, const QString& field)
{
    // The colon is part of the comparison, so a field whose name merely begins another one does
    // not match it: "Page" would not find the "Pages:" line. When pdfinfo fails, the split gives
    // one empty line and the result is a null string.
    for (const QString& line : toolOutput(QStringLiteral("pdfinfo"), {path}).split(QLatin1Char('\n')))
        if (line.startsWith(field + QLatin1Char(':')))
            return line.mid(field.size() + 1).trimmed();
    return QString();
}

QString folder()
{
    const QString dir = AppPath() + QStringLiteral("/docs");
    // mkpath also succeeds when the folder is already there, so this can be called afresh for each
    // path that is built.
    QDir().mkpath(dir);
    return dir;
}

// A PNG page of its own width (the order check reads the widths back).
QString pngPage(int width, QRgb colour)
{
    QImage img(width, 20, QImage::Format_RGB32);
    img.fill(colour);
    // The width is in the name, so a row can be traced to its page: 31 gives page31.png and the
    // row name page31. A second call with the same width overwrites the first file, so pages meant
    // to differ need different widths.
    const QString path = folder() + QStringLiteral("/page") + QString::number(width) + QStringLiteral(".png");
    saveQt(img, path, "PNG");
    return path;
}

// Adds one row per width, in the order given, to the end of the basket. The colours start again
// with each call and repeat after four, so neighbouring pages of one call differ in colour as well
// as in width.
void addRows(frmMain* w, const std::vector<int>& widths)
{
    const QRgb colours[] = {qRgb(200, 30, 30), qRgb(30, 200, 30), qRgb(30, 30, 200), qRgb(200, 200, 30)};
    int i = 0;
    for (int width : widths) {
        const QString page = pngPage(width, colours[i++ % 4]);
        w->basketPane()->addBasketRow(QImage(), QFileInfo(page).baseName(), page, QString(), QString(), QString(),
                                      page);
    }
}

// Files beside the target that a run may leave behind by mistake.
QStringList leftovers(const QString& dir)
{
    // The names begin with a dot, and QDir lists such files only when Hidden is asked for. Without
    // that flag the list would be empty whatever had been left behind.
    return QDir(dir).entryList({QStringLiteral(".*.append"), QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden);
}

// Answers the next file dialog: lets body work on it, then confirms path
// (or cancels when path is empty).
void answerFileDialog(const QString& path, std::function<void(QFileDialog*, frmDialogExtension*)> body = {})
{
    // The handler runs long after this function has returned, so path and body are copied into it.
    // What body itself captures by reference must live until the dialog has been answered. The
    // handler stays in place for later dialogs until it is replaced or cleared.
    fakeUi().onDialog = [path, body](QDialog* d) {
        auto* dlg = qobject_cast<QFileDialog*>(d);
        EXPECT_NE(dlg, nullptr);
        // The handler returns a value, which rules out the ASSERT macros, as they need a void
        // function. The failure is recorded by EXPECT and the dialog is then cancelled by hand.
        if (!dlg)
            return int(QDialog::Rejected);
        auto* panel = dlg->findChild<frmDialogExtension*>();
        EXPECT_NE(panel, nullptr);
        if (body)
            body(dlg, panel);
        if (path.isEmpty())
            return int(QDialog::Rejected);
        // The name goes in after body has run, because choosing another type in body cuts a typed
        // extension. Set earlier, "grey.tif" could lose its ending before the dialog is accepted.
        dlg->selectFile(path);
        return int(QDialog::Accepted);
    };
}

// Gives each test a main window of its own and default multipage options. The window's basket and
// editing list are the input of the jobs, and the fake user interface collects the messages they
// show.
class MultiPageOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        w = std::make_unique<frmMain>();
        ASSERT_FALSE(w->refused());
        // The options are global and are changed by the panel as soon as a choice is made, so one
        // test's choices would reach the next. The reset comes after the window is built, which
        // also discards anything loaded into them by then.
        SettingsRecord.MultiPageOptions = MultiPageOptionsType();
    }
    void TearDown() override
    {
        // The handler may refer to local variables of the test body, which no longer exist here.
        // It goes before the window closes, so that a dialog opened during closing cannot call it.
        fakeUi().onDialog = nullptr;
        w->close();
    }
    std::unique_ptr<frmMain> w;
};

} // namespace

TEST_F(MultiPageOutput, TheCommandsAreOfferedAndTheWorkBoxExists)
{
    EXPECT_TRUE(w->basketPane()->cmdSaveAs->isEnabled());
    EXPECT_TRUE(w->basketPane()->cmdsaveAppend->isEnabled());
    ASSERT_NE(w->basketPane()->ibTemp, nullptr);
    // The box must be reachable by its object name too, and that search has to end at the same
    // object as the member.
    EXPECT_EQ(w->findChild<ImageBox*>(QStringLiteral("ibTemp")), w->basketPane()->ibTemp);
    EXPECT_FALSE(w->basketPane()->ibTemp->AutoZoom());
    EXPECT_EQ(w->basketPane()->ibTemp->workFolder(), AppTempFolder());
    // The blank at the end is part of the caption, and the comparison is exact.
    EXPECT_EQ(w->basketPane()->mnuSaveAs[1]->text(), QStringLiteral("Multi-page file "));
}

// The chosen name decides the format; the panel's choices reach every page.
struct SaveCase {
    const char* typed; // name typed in the dialog
    int filterEntry;   // type selected (0-based), -1 leaves the first
    // Indexes into the panel's lists. As the cases below show, compression 0 is none, 1 PackBits
    // and 2 CCITT Group 4; colour 0 is RGB, 1 palette, 2 grey and 6 black and white.
    int compression;   // panel choices
    int colour;
    const char* written; // file that must exist afterwards
    bool tiff;           // read back as TIFF, else as PDF
    // Compared with the TIFF tags of each page. A PDF case leaves them at 0 and uses the colour
    // space instead, and a TIFF case leaves the colour space empty.
    uint16_t bps, photometric, tiffCompression;
    const char* pdfColourSpace;
};

// Inherits the fixture, so each case starts with a fresh window and default options and the
// choices of one case do not reach the next.
class SaveAsFormats : public MultiPageOutput, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveAsFormats, WritesTheBasketInOrderWithTheChosenOptions)
{
    const SaveCase c = GetParam();
    // The widths neither rise nor fall throughout, so a run that sorted or reversed the pages
    // would give another list.
    addRows(w.get(), {31, 47, 23});
    // This is the name as typed, which may lack an extension. The name the program makes of it is
    // checked separately through c.written.
    answerFileDialog(folder() + QLatin1Char('/') + QLatin1String(c.typed),
                     [&](QFileDialog* dlg, frmDialogExtension* panel) {
                         if (c.filterEntry >= 0)
                             dlg->selectNameFilter(dlg->nameFilters().at(c.filterEntry));
                         panel->cboTIFFCompression->setCurrentIndex(c.compression);
                         panel->cboColorFormat->setCurrentIndex(c.colour);
                     });
    w->basketPane()->mnuSaveAs[1]->trigger();

    EXPECT_TRUE(fakeUi().messages.empty());
    const QString written = folder() + QLatin1Char('/') + QLatin1String(c.written);
    ASSERT_TRUE(QFileInfo::exists(written));
    if (c.tiff) {
        const std::vector<readers::TiffPage> pages = readers::tiffPages(written);
        // Stops here on a wrong count, since the loop below reads three entries without looking at
        // the size.
        ASSERT_EQ(pages.size(), 3u);
        const uint32_t widths[] = {31, 47, 23};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(pages[i].w, widths[i]);
            EXPECT_EQ(pages[i].bps, c.bps);
            EXPECT_EQ(pages[i].photo, c.photometric);
            EXPECT_EQ(pages[i].compression, c.tiffCompression);
        }
    } else {
        const std::vector<PdfPage> pages = readPdf(written);
        ASSERT_EQ(pages.size(), 3u);
        EXPECT_EQ(pdfWidths(written), (std::vector<long long>{31, 47, 23}));
        for (const PdfPage& p : pages)
            EXPECT_EQ(p.colourSpace, c.pdfColourSpace);
    }
    // The progress window is gone and nothing was left beside the file.
    EXPECT_EQ(w->findChild<frmStatus*>(), nullptr);
    EXPECT_TRUE(leftovers(folder()).isEmpty());
}

// An example: fax.tiff with compression 2 and colour 6 must come back with 1 bit per sample, white
// stored as zero and CCITT Group 4. The two "report" cases differ in the selected type alone: the
// first entry adds .tif, entry 2 adds .pdf.
INSTANTIATE_TEST_SUITE_P(
    Basket, SaveAsFormats,
    ::testing::Values(
        SaveCase{"grey.tif", -1, 1, 2, "grey.tif", true, 8, PHOTOMETRIC_MINISBLACK, COMPRESSION_PACKBITS, ""},
        SaveCase{"fax.tiff", -1, 2, 6, "fax.tiff", true, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, ""},
        SaveCase{"palette.tif", -1, 0, 1, "palette.tif", true, 8, PHOTOMETRIC_PALETTE, COMPRESSION_NONE, ""},
        SaveCase{"colour.pdf", -1, 0, 0, "colour.pdf", false, 0, 0, 0, "/DeviceRGB"},
        SaveCase{"grey.pdf", -1, 0, 2, "grey.pdf", false, 0, 0, 0, "/DeviceGray"},
        // No extension: the selected type's is added.
        SaveCase{"report", -1, 0, 0, "report.tif", true, 8, PHOTOMETRIC_RGB, COMPRESSION_NONE, ""},
        SaveCase{"report", 2, 0, 0, "report.pdf", false, 0, 0, 0, "/DeviceRGB"},
        // Any other extension is written as PDF under the name given.
        SaveCase{"pages.jpg", -1, 0, 0, "pages.jpg", false, 0, 0, 0, "/DeviceRGB"}));

TEST_F(MultiPageOutput, ChangingTheTypeDropsTheTypedExtensionAndTheCompressionBox)
{
    addRows(w.get(), {31, 47});
    fakeUi().onDialog = [](QDialog* d) {
        auto* dlg = qobject_cast<QFileDialog*>(d);
        auto* panel = dlg->findChild<frmDialogExtension*>();
        // fileNameEdit is the object name of the name field in Qt's own file dialog. A native
        // platform dialog has no such child, so the lookup depends on Qt's dialog being used.
        auto* name = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // Patterns apart, so that the dialog lists the files of each type.
        EXPECT_EQ(dlg->nameFilters(), QStringList({QStringLiteral("All multipage formats (*.tif *.tiff *.pdf)"),
                                                   QStringLiteral("Tag Image format (*.tif *.tiff)"),
                                                   QStringLiteral("Portable document (*.pdf)")}));
        // isHidden tells whether the box itself was hidden. isVisible would also be false merely
        // because the window around it is not on screen.
        EXPECT_FALSE(panel->picTIFF->isHidden());
        EXPECT_TRUE(panel->picAppendMode->isHidden()); // save dialog: no append box
        // The name typed next has no folder, so the dialog looks it up in its current directory.
        // This makes the result land in the folder read at the end.
        dlg->setDirectory(folder());
        name->setText(QStringLiteral("report.tif"));
        // Entry 2 is the PDF type. The name goes from "report.tif" to "report", and on acceptance
        // the type's own extension makes it report.pdf. Without the cut the old ending would still
        // decide the format.
        dlg->selectNameFilter(dlg->nameFilters().at(2));
        EXPECT_EQ(name->text(), QStringLiteral("report"));
        EXPECT_TRUE(panel->picTIFF->isHidden());
        return int(QDialog::Accepted);
    };
    w->basketPane()->subSaveAsMultiPage();
    EXPECT_EQ(pdfWidths(folder() + QStringLiteral("/report.pdf")), (std::vector<long long>{31, 47}));
}

TEST_F(MultiPageOutput, PanelChoicesAreStoredAtOnceAndStayWhenCancelled)
{
    // Values other than 0, so a panel that ignored the record and stayed on the first entry of its
    // lists would be noticed.
    SettingsRecord.MultiPageOptions.ColorFormat = 3;
    SettingsRecord.MultiPageOptions.OutputMode = 1;
    addRows(w.get(), {31});
    bool seen = false;
    // The empty path makes the helper cancel the dialog once the body is done. The flag set inside
    // proves that the body ran; without it, a dialog that did not open would skip these checks
    // silently.
    answerFileDialog(QString(), [&](QFileDialog*, frmDialogExtension* panel) {
        seen = true;
        // The panel opens on the stored values.
        EXPECT_EQ(panel->cboColorFormat->currentIndex(), 3);
        EXPECT_EQ(panel->cboOutputMode->currentIndex(), 1);
        EXPECT_FALSE(panel->picAppendMode->isHidden()); // append dialog
        EXPECT_EQ(panel->lblMessage->text(), frmDialogExtension::initialMessage());
        panel->cboColorFormat->setCurrentIndex(5);
        // The record is read while the dialog is still open, which shows that the change itself
        // stores the value. After the dialog closes, a store made on closing could not be told
        // apart from this.
        EXPECT_EQ(SettingsRecord.MultiPageOptions.ColorFormat, 5);
        panel->cboTIFFCompression->setCurrentIndex(2);
        EXPECT_EQ(SettingsRecord.MultiPageOptions.TIFFCompression, 2);
        panel->cboAppendMode->setCurrentIndex(1);
        EXPECT_EQ(SettingsRecord.MultiPageOptions.AppendMode, 1);
        panel->cboOutputMode->setCurrentIndex(0);
        EXPECT_EQ(SettingsRecord.MultiPageOptions.OutputMode, 0);
        panel->chkProcessEditingList->setChecked(true);
        EXPECT_EQ(SettingsRecord.MultiPageOptions.ProcessEditingList, 1);
    });
    w->basketPane()->cmdsaveAppend->click();
    EXPECT_TRUE(seen);
    // Cancelled: the choices stay, nothing else happened.
    const MultiPageOptionsType expected{2, 5, 1, 0, 1};
    EXPECT_EQ(SettingsRecord.MultiPageOptions, expected);
    EXPECT_TRUE(fakeUi().messages.empty());
    EXPECT_EQ(w->findChild<frmStatus*>(), nullptr);
}

TEST_F(MultiPageOutput, ReplacingAnExistingFileIsAskedFirst)
{
    addRows(w.get(), {31});
    const QString existing = folder() + QStringLiteral("/keep.tif");
    writeBytes(existing, QByteArray("the user's file"));
    // The answer to the question about replacing the file. It must be in place before the dialog
    // is accepted, because the question comes from within accept().
    fakeUi().answers = {vbNo};
    fakeUi().onDialog = [&](QDialog* d) {
        auto* dlg = qobject_cast<QFileDialog*>(d);
        dlg->selectFile(existing);
        // QFileDialog declares accept() protected while QDialog has it public, hence the cast. The
        // call is virtual, so the file dialog's own version still runs, with its check for an
        // existing file.
        static_cast<QDialog*>(dlg)->accept(); // refused: the dialog stays open
        EXPECT_NE(dlg->result(), int(QDialog::Accepted));
        // The refusal left the dialog open, so the handler has to end it by cancelling. Nothing
        // may be written after that.
        return int(QDialog::Rejected);
    };
    w->basketPane()->subSaveAsMultiPage();
    ASSERT_EQ(fakeUi().messages.size(), 1u);
    EXPECT_TRUE(fakeUi().messages[0].prompt.contains(QStringLiteral("already exists")));
    EXPECT_EQ(fakeUi().messages[0].title, QStringLiteral(APP_TITLE));
    EXPECT_EQ(readBytes(existing), QByteArray("the user's file"));
}

TEST_F(MultiPageOutput, AnEmptyBasketIsToldAndNoDialogOpens)
{
    // Saving and appending are both tried on the empty basket. Each gives one message, which makes
    // the two counted below.
    w->basketPane()->subSaveAsMultiPage();
    w->basketPane()->cmdsaveAppend_Click();
    EXPECT_TRUE(fakeUi().dialogs.isEmpty());
    ASSERT_EQ(fakeUi().messages.size(), 2u);
    EXPECT_TRUE(fakeUi().messages[0].prompt.startsWith(QStringLiteral("There are no pages in the basket.")));
}

TEST_F(MultiPageOutput, UnreadableRowsAreNamedOnceWhenTheDocumentIsWritten)
{
    for (const char* name : {"mixed.tif", "mixed.pdf"}) {
        // Empties the basket, so the PDF round does not start with the rows of the TIFF round. The
        // messages are cleared after it, because exactly one is expected from each round.
        w->basketPane()->cmdPagesNew_Click();
        fakeUi().messages.clear();
        addRows(w.get(), {31});
        for (const char* badName : {"torn scan", "empty page"}) {
            const QString bad = folder() + QLatin1Char('/') + QLatin1String(badName) + QStringLiteral(".png");
            // Begins with the first four bytes of a PNG signature, but no picture follows. The
            // file exists and can be opened, and the failure comes when it is decoded.
            writeBytes(bad, QByteArray("\x89PNG but no picture"));
            w->basketPane()->addBasketRow(QImage(), QLatin1String(badName), bad, QString(), QString(), QString(), bad);
        }
        // A good page after the bad ones shows that the run goes on past them. The basket is 31,
        // torn scan, empty page, 23, which leaves {31, 23}.
        addRows(w.get(), {23});
        const QString path = folder() + QLatin1Char('/') + QLatin1String(name);
        answerFileDialog(path);
        w->basketPane()->subSaveAsMultiPage();
        if (path.endsWith(QStringLiteral(".pdf")))
            EXPECT_EQ(pdfWidths(path), (std::vector<long long>{31, 23}));
        else
            EXPECT_EQ(tiffWidths(path), (std::vector<uint32_t>{31, 23}));
        ASSERT_EQ(fakeUi().messages.size(), 1u) << name;
        // The names come in basket order, one to a line, in a single message for the run and not
        // one message per page.
        EXPECT_EQ(fakeUi().messages[0].prompt,
                  QStringLiteral("These pages could not be read and were left out:\r\ntorn scan\r\nempty page"));
    }
}

// A page file deleted after its row was added is left out like a damaged
// page: the others are written and the row is named once.
TEST_F(MultiPageOutput, AMissingPageFileIsLeftOutAndNamedOnce)
{
    for (const char* name : {"gap.tif", "gap.pdf"}) {
        SCOPED_TRACE(name);
        w->basketPane()->cmdPagesNew_Click();
        fakeUi().messages.clear();
        addRows(w.get(), {31});
        // A JPEG, which a PDF would otherwise take as its file is.
        const QString gone = folder() + QStringLiteral("/gone photo.jpg");
        QImage photo(27, 20, QImage::Format_RGB32);
        photo.fill(qRgb(90, 90, 90));
        saveQt(photo, gone, "jpeg", 90);
        w->basketPane()->addBasketRow(QImage(), QStringLiteral("gone photo"), gone, QString(), QString(), QString(),
                                      gone);
        addRows(w.get(), {23});
        // The file is removed only now, so that the row is added while its page still exists and
        // the loss is met when the document is written.
        ASSERT_TRUE(QFile::remove(gone));
        const QString path = folder() + QLatin1Char('/') + QLatin1String(name);
        answerFileDialog(path);
        w->basketPane()->subSaveAsMultiPage();
        if (path.endsWith(QStringLiteral(".pdf")))
            EXPECT_EQ(pdfWidths(path), (std::vector<long long>{31, 23}));
        else
            EXPECT_EQ(tiffWidths(path), (std::vector<uint32_t>{31, 23}));
        ASSERT_EQ(fakeUi().messages.size(), 1u);
        EXPECT_EQ(fakeUi().messages[0].prompt,
                  QStringLiteral("These pages could not be read and were left out:\r\ngone photo"));
    }
}

// A pipe put where a page file was makes whoever opens it for reading wait
// for a writer for ever, out of Cancel's reach. Each job refuses it unopened,
// writes the other pages and names it with the pages left out. A JPEG and a
// PNG take different paths in: straight into the document, or decoded.
struct PipeCase {
    const char* target;
    bool append;
    // Widths expected in the finished file. For an append they include the page of width 11 that
    // the target had before.
    std::vector<long long> expected;
};

class PipePage : public MultiPageOutput, public ::testing::WithParamInterface<PipeCase> {};

TEST_P(PipePage, IsLeftOutAndNamedWithoutTheJobWaitingOnIt)
{
    const PipeCase c = GetParam();
    const QString path = folder() + QLatin1Char('/') + QLatin1String(c.target);
    // A file from an earlier run is removed, so that a save starts without a target and an append
    // starts with exactly the one page written below.
    QFile::remove(path);
    if (c.append)
        writeDocument(path, {11});
    addRows(w.get(), {31});
    std::vector<QString> pipes;
    for (const char* name : {"pipe photo.jpg", "pipe scan.png"}) {
        const QString pipe = folder() + QLatin1Char('/') + QLatin1String(name);
        // mkfifo fails when the name is taken, and a file of that name would not be replaced by a
        // pipe.
        QFile::remove(pipe);
        ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        w->basketPane()->addBasketRow(QImage(), QFileInfo(pipe).completeBaseName(), pipe, QString(), QString(),
                                      QString(), pipe);
        pipes.push_back(pipe);
    }
    addRows(w.get(), {23});
    fakeUi().messages.clear();
    // The watchdog has to be running before the job starts, since a job that waits on a pipe would
    // not come back to this thread. It is given the pipes by name, so they are created first.
    PipeWatchdog watchdog(pipes);
    if (c.append) {
        answerFileDialog(path, [](QFileDialog*, frmDialogExtension* panel) {
            // Append mode 1 puts the pages at the end, and output mode 0 changes the chosen file
            // itself instead of making a new one.
            panel->cboAppendMode->setCurrentIndex(1);
            panel->cboOutputMode->setCurrentIndex(0);
        });
        w->basketPane()->cmdsaveAppend->click();
    } else {
        answerFileDialog(path);
        w->basketPane()->subSaveAsMultiPage();
    }
    // The watch is ended before its result is asked for. From here on the test reads the finished
    // document and does not touch the pipes until they are removed.
    watchdog.finish();
    EXPECT_FALSE(watchdog.freed()) << "the job waited on a pipe";
    if (path.endsWith(QStringLiteral(".pdf"))) {
        EXPECT_EQ(pdfWidths(path), c.expected);
    } else {
        std::vector<long long> widths;
        for (uint32_t v : tiffWidths(path))
            widths.push_back(v);
        EXPECT_EQ(widths, c.expected);
    }
    ASSERT_EQ(fakeUi().messages.size(), 1u);
    EXPECT_EQ(fakeUi().messages[0].prompt,
              QStringLiteral("These pages could not be read and were left out:\r\npipe photo\r\npipe scan"));
    EXPECT_TRUE(leftovers(folder()).isEmpty());
    // The pipes are removed by name, without opening them. One left in the folder could block
    // whatever opened it for reading later.
    for (const QString& pipe : pipes)
        QFile::remove(pipe);
}

// Both pipes lie between 31 and 23 in the basket. A save therefore gives {31, 23}, and an append
// to the page of width 11 gives {11, 31, 23}, for both formats.
INSTANTIATE_TEST_SUITE_P(Basket, PipePage,
                         ::testing::Values(PipeCase{"piped.tif", false, {31, 23}},
                                           PipeCase{"piped.pdf", false, {31, 23}},
                                           PipeCase{"piped-append.tif", true, {11, 31, 23}},
                                           PipeCase{"piped-append.pdf", true, {11, 31, 23}}));

TEST_F(MultiPageOutput, PdfsTellTheirProducerCreationDateAndFirstPageName)
{
    addRows(w.get(), {31, 47});
    const QString path = folder() + QStringLiteral("/info.pdf");
    answerFileDialog(path);
    w->basketPane()->subSaveAsMultiPage();
    EXPECT_EQ(pdfInfoField(path, QStringLiteral("Producer")), QStringLiteral("Velora ZeradUvir"));
    // The title is the name of the first row, page31; the second row, page47, has no part in it.
    EXPECT_EQ(pdfInfoField(path, QStringLiteral("Title")), QStringLiteral("page31"));
    const QString created = pdfInfoField(path, QStringLiteral("CreationDate"));
    // The year alone is looked for, so the test does not depend on how pdfinfo lays out the rest
    // of the date.
    EXPECT_TRUE(created.contains(QString::number(QDate::currentDate().year()))) << created.toStdString();
}

// A document of three pages labelled i, ii, A-7.
void writeLabelledPdf(const QString& path)
{
    writeDocument(path, {11, 12, 13});
    QPDF pdf;
    pdf.processFile(QFile::encodeName(path).constData());
    // The keys of this number tree are page positions counted from 0, each starting a range. From
    // page 0 the labels are small Roman numerals, giving i and ii; from page 2 they are decimal
    // with the prefix A- and start at 7, giving A-7.
    pdf.getRoot().replaceKey("/PageLabels",
                             QPDFObjectHandle::parse("<< /Nums [0 << /S /r >> 2 << /S /D /P (A-) /St 7 >>] >>"));
    // qpdf reads objects from the source file while it writes, so the output must not go to the
    // same name. It is written beside the source and put in its place afterwards.
    const QByteArray name = QFile::encodeName(path + QStringLiteral(".new"));
    QPDFWriter writer(pdf, name.constData());
    writer.write();
    // QFile::rename does not replace an existing file, so the old one has to go first.
    QFile::remove(path);
    QFile::rename(path + QStringLiteral(".new"), path);
}

// Inserting in front gives the labels qpdf gives when it puts the same pages
// in front of the document: the old pages keep theirs.
TEST_F(MultiPageOutput, PageLabelsAfterInsertingInFrontMatchQpdf)
{
    const QString path = folder() + QStringLiteral("/labelled.pdf");
    const QString original = folder() + QStringLiteral("/labelled-original.pdf");
    writeLabelledPdf(path);
    // QFile::copy refuses a target that exists. The copy is needed because the append below
    // changes the document in place, while qpdf must build its reference from the unchanged one.
    QFile::remove(original);
    ASSERT_TRUE(QFile::copy(path, original));
    addRows(w.get(), {31, 47});
    // The first two numbers are the output mode and the append mode: 0 changes the file itself and
    // 0 inserts in front. No progress bar is passed, and the run must manage without one.
    ASSERT_TRUE(fncAppendToMultiPageFile(w->basketPane()->basket->rows(), w->editPane()->taskList->records(), nullptr,
                                         path, 0, 0, 0, 0, 0));
    EXPECT_EQ(pdfWidths(path), (std::vector<long long>{31, 47, 11, 12, 13}));

    const QString basket = folder() + QStringLiteral("/basket-alone.pdf");
    const QString expected = folder() + QStringLiteral("/expected.pdf");
    ASSERT_TRUE(fncWriteMultiPageFile(kMultiPagePdf, w->basketPane()->basket->rows(),
                                      w->editPane()->taskList->records(), basket, nullptr, 0, 0, 0));
    // Builds the reference from an empty PDF with the basket's pages followed by the old document.
    // The result of this call is not looked at; if it fails, the check for the A- label further
    // down stops the test.
    toolOutput(QStringLiteral("qpdf"), {QStringLiteral("--empty"), QStringLiteral("--pages"), basket, original,
                                        QStringLiteral("--"), expected});
    const QStringList labels = {QStringLiteral("--json"), QStringLiteral("--json-key=pagelabels")};
    const QString want = toolOutput(QStringLiteral("qpdf"), labels + QStringList{expected});
    // When qpdf fails, both label queries give an empty string and would compare as equal.
    // Requiring the old document's A- label makes sure there is something real to compare.
    ASSERT_TRUE(want.contains(QStringLiteral("u:A-"))) << want.toStdString();
    EXPECT_EQ(toolOutput(QStringLiteral("qpdf"), labels + QStringList{path}), want);
}

// Another program's classic TIFF that could not hold the pages is left as it
// was, and the user is told that the size is the problem.
TEST_F(MultiPageOutput, AppendingPastWhatAClassicTiffHoldsIsToldPlainly)
{
    const QString path = folder() + QStringLiteral("/full.tif");
    writeTiff(path, {colourPage(11, 5, qRgb(9, 9, 9)), colourPage(12, 5, qRgb(9, 9, 9))});
    const QByteArray before = readBytes(path);
    addRows(w.get(), {31});
    // Lowers the limit so that a small file can reach it. There is room for 1024 bytes more, while
    // the new page needs 31 x 20 x 3 = 1860 bytes as uncompressed RGB.
    imageoutput::setClassicTiffLimitForTest(before.size() + 1024);
    const bool done = fncAppendToMultiPageFile(w->basketPane()->basket->rows(), w->editPane()->taskList->records(),
                                               nullptr, path, 0, 1, 0, 0, 0);
    // The limit is shared by the whole process. It is put back right after the call, before
    // anything is checked, so that later runs are not bound by it.
    imageoutput::setClassicTiffLimitForTest(0);
    EXPECT_FALSE(done);
    EXPECT_EQ(readBytes(path), before);
    ASSERT_EQ(fakeUi().messages.size(), 1u);
    EXPECT_EQ(fakeUi().messages[0].prompt, QStringLiteral("Error while appending to the selected file!\r\nThe file "
                                                          "would grow past 4 GB, more than a TIFF file of its kind can "
                                                          "hold."));
    EXPECT_TRUE(leftovers(folder()).isEmpty());
}

// When no page at all can be read there is nothing to save, so no document is made. The message is
// then a different one from the list of pages left out.
TEST_F(MultiPageOutput, ABasketOfUnreadablePagesWritesNoFile)
{
    const QString bad = folder() + QStringLiteral("/bad.xyz");
    writeBytes(bad, QByteArray("not a picture"));
    w->basketPane()->addBasketRow(QImage(), QStringLiteral("bad"), bad, QString(), QString(), QString(), bad);
    answerFileDialog(folder() + QStringLiteral("/none.pdf"));
    w->basketPane()->subSaveAsMultiPage();
    EXPECT_FALSE(QFileInfo::exists(folder() + QStringLiteral("/none.pdf")));
    ASSERT_EQ(fakeUi().messages.size(), 1u);
    EXPECT_TRUE(fakeUi().messages[0].prompt.startsWith(QStringLiteral("None of the pages")));
}

TEST_F(MultiPageOutput, AFailedWriteLeavesTheExistingFileAlone)
{
    addRows(w.get(), {31});
    // The disk refuses the final flush: the write stops there.
    const QString existing = folder() + QStringLiteral("/old.tif");
    writeTiff(existing, {colourPage(11, 11, qRgb(1, 2, 3))});
    const QByteArray before = readBytes(existing);

    QProgressBar progress;
    // The forced failure affects the next flush alone, which is why it is set again before the
    // second run. The first run has a file to preserve, the second has none.
    filereplace::failNextFlushForTest(EIO);
    EXPECT_FALSE(fncWriteMultiPageFile(kMultiPageTiff, w->basketPane()->basket->rows(),
                                       w->editPane()->taskList->records(), existing, &progress, 0, 0, 0));
    EXPECT_EQ(readBytes(existing), before);
    EXPECT_FALSE(progress.isVisible());
    ASSERT_EQ(fakeUi().messages.size(), 1u);
    // The expected text is built from the same error code that was forced, so the message must
    // carry the cause and not just say that writing failed.
    EXPECT_EQ(fakeUi().messages[0].prompt, fncWriteFailedMessage(filereplace::causeText(EIO)));
    EXPECT_EQ(fakeUi().messages[0].style, int(vbCritical));
    // No file is made where none was, and the next run starts clean.
    const QString fresh = folder() + QStringLiteral("/fresh.pdf");
    filereplace::failNextFlushForTest(EIO);
    EXPECT_FALSE(fncWriteMultiPageFile(kMultiPagePdf, w->basketPane()->basket->rows(),
                                       w->editPane()->taskList->records(), fresh, &progress, 0, 0, 0));
    EXPECT_FALSE(QFileInfo::exists(fresh));
    // The work box gathers pages for a document. Any still waiting after a failed run could end up
    // in the next document, so both counts have to be back at zero.
    EXPECT_EQ(w->basketPane()->ibTemp->pendingTiffPages() + w->basketPane()->ibTemp->pendingPdfPages(), 0);
    EXPECT_TRUE(leftovers(folder()).isEmpty());
}

// Cancel pressed while page 2 is done: the file holds the two pages done.
struct CancelCase {
    bool append;
    bool tiff;
};

class CancelAfterTwo : public MultiPageOutput, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelAfterTwo, KeepsThePagesDone)
{
    const CancelCase c = GetParam();
    // Four pages with the cancel after two leave two undone. A run that ignored the cancel would
    // show 23 and 59 as well.
    addRows(w.get(), {31, 47, 23, 59});
    const QString path = folder() + (c.tiff ? QStringLiteral("/part.tif") : QStringLiteral("/part.pdf"));
    if (c.append) {
        // An existing one-page document to append to.
        ImageCore maker;
        maker.setBitmapHandle(QImage(13, 13, QImage::Format_RGB32));
        if (c.tiff)
            maker.InsertIntoTiffFile(path, path, 0);
        else
            maker.InsertIntoPdfFile(path, path, 0);
    }
    frmStatus status(w.get());
    // The signal is delivered directly, inside the job's own update of the bar. The cancel
    // therefore comes at a fixed page and does not depend on timing.
    QObject::connect(status.pbQueue, &QProgressBar::valueChanged, &status, [&](int v) {
        if (v == 2)
            status.cmdCancel->click();
    });
    const bool ok =
        c.append ? fncAppendToMultiPageFile(w->basketPane()->basket->rows(), w->editPane()->taskList->records(),
                                            status.pbQueue, path, 0, 1, 0, 0, 0)
                 : fncWriteMultiPageFile(c.tiff ? kMultiPageTiff : kMultiPagePdf, w->basketPane()->basket->rows(),
                                         w->editPane()->taskList->records(), path, status.pbQueue, 0, 0, 0);
    // A cancelled run that kept its finished pages counts as done, not as failed. The cancel flag
    // must also be down again, or the next job would find itself cancelled from the start.
    EXPECT_TRUE(ok);
    EXPECT_FALSE(CancelRequested);
    std::vector<long long> expected = {31, 47};
    if (c.append)
        expected.insert(expected.begin(), 13);
    std::vector<long long> widths;
    if (c.tiff)
        for (uint32_t v : tiffWidths(path))
            widths.push_back(v);
    else
        widths = pdfWidths(path);
    EXPECT_EQ(widths, expected);
}

INSTANTIATE_TEST_SUITE_P(Basket, CancelAfterTwo,
                         ::testing::Values(CancelCase{false, true}, CancelCase{false, false}, CancelCase{true, true},
                                           CancelCase{true, false}));

// Appending three basket pages to a two-page document, at either end.
struct AppendCase {
    const char* name;
    // 0 puts the basket in front of the old pages, 1 puts it behind them.
    quint8 appendMode;
    std::vector<long long> expected;
};

class AppendOrder : public MultiPageOutput, public ::testing::WithParamInterface<AppendCase> {};

TEST_P(AppendOrder, PutsTheBasketPagesInOrderAtTheChosenEnd)
{
    const AppendCase c = GetParam();
    const QString path = folder() + QLatin1Char('/') + QLatin1String(c.name);
    const bool tiff = !path.endsWith(QStringLiteral(".pdf"));
    writeDocument(path, {11, 12});
    addRows(w.get(), {31, 47, 23});
    // A row that cannot be loaded does not split the basket pages.
    const QString bad = folder() + QStringLiteral("/bad.xyz");
    writeBytes(bad, QByteArray("not a picture"));
    w->basketPane()->addBasketRow(QImage(), QStringLiteral("torn scan"), bad, QString(), QString(), QString(), bad);
    // Moves the fourth row, the unreadable one, to position 1, giving 31, torn scan, 47, 23.
    // Inserting in front has to keep count of the pages really added; counting the failed row too
    // would put 47 and 23 in the wrong place.
    w->basketPane()->basket->placeRows({3}, 1);

    answerFileDialog(path, [&](QFileDialog* dlg, frmDialogExtension* panel) {
        EXPECT_EQ(dlg->fileMode(), QFileDialog::ExistingFile);
        // The modes are chosen through the panel and not passed as arguments, so this also covers
        // the way from the dialog to the job.
        panel->cboAppendMode->setCurrentIndex(c.appendMode);
        panel->cboOutputMode->setCurrentIndex(0);
    });
    w->basketPane()->cmdsaveAppend->click();
    // The row left out is named once, when the run has ended.
    ASSERT_EQ(fakeUi().messages.size(), 1u);
    EXPECT_EQ(fakeUi().messages[0].prompt,
              QStringLiteral("These pages could not be read and were left out:\r\ntorn scan"));
    if (tiff) {
        std::vector<long long> widths;
        for (uint32_t v : tiffWidths(path))
            widths.push_back(v);
        EXPECT_EQ(widths, c.expected);
    } else {
        EXPECT_EQ(pdfWidths(path), c.expected);
    }
    EXPECT_TRUE(leftovers(folder()).isEmpty());
}

// The old document is {11, 12}. Mode 0 must keep the basket's own order in front of it, {31, 47,
// 23, 11, 12}, and not turn it round by inserting page after page at the start.
INSTANTIATE_TEST_SUITE_P(Basket, AppendOrder,
                         ::testing::Values(AppendCase{"start.tif", 0, {31, 47, 23, 11, 12}},
                                           AppendCase{"end.tiff", 1, {11, 12, 31, 47, 23}},
                                           AppendCase{"start.pdf", 0, {31, 47, 23, 11, 12}},
                                           AppendCase{"end.pdf", 1, {11, 12, 31, 47, 23}}));

TEST_F(MultiPageOutput, NewFileModeNeverTouchesAnExistingFile)
{
    const QString scan = folder() + QStringLiteral("/scan.tif");
    writeTiff(scan, {colourPage(11, 5, qRgb(9, 9, 9))});
    // Takes a name that a new file made from scan.tif could well be given. The run has to find
    // another one and leave this file as it is.
    const QString taken = folder() + QStringLiteral("/scan_new.tif");
    writeBytes(taken, QByteArray("someone else's"));
    const QByteArray scanBefore = readBytes(scan);
    addRows(w.get(), {31});

    QProgressBar progress;
    ASSERT_TRUE(fncAppendToMultiPageFile(w->basketPane()->basket->rows(), w->editPane()->taskList->records(), &progress,
                                         scan, 1, 1, 0, 0, 0));
    EXPECT_EQ(readBytes(scan), scanBefore);
    EXPECT_EQ(readBytes(taken), QByteArray("someone else's"));
    // The pattern needs an underscore, so it passes over scan.tif and finds the file already there
    // and the one just made. The new name is not assumed, only that there is exactly one.
    const QStringList made = QDir(folder()).entryList({QStringLiteral("scan_*.tif")}, QDir::Files);
    ASSERT_EQ(made.size(), 2) << made.join(u' ').toStdString();
    for (const QString& name : made) {
        if (name != QStringLiteral("scan_new.tif")) {
            // The new file holds the old page followed by the basket page, because append mode 1
            // adds at the end also when the result goes to a new file.
            EXPECT_EQ(tiffWidths(folder() + QLatin1Char('/') + name), (std::vector<uint32_t>{11, 31}));
        }
    }
}

// A target that is not what its name says is refused and left as it was.
class DamagedTarget : public MultiPageOutput, public ::testing::WithParamInterface<const char*> {};

TEST_P(DamagedTarget, IsRefusedUnchanged)
{
    const QString path = folder() + QLatin1Char('/') + QLatin1String(GetParam());
    // Starts with the signature of a little-endian TIFF, but no valid directory follows. The
    // length is given because the fourth byte is zero and would otherwise end the array after
    // three characters.
    const QByteArray bytes("II*\0 this is not really a document", 35);
    writeBytes(path, bytes);
    addRows(w.get(), {31, 47});
    // Both output modes are tried: 0 would change the target itself, 1 would make a new file from
    // it. Messages are cleared in each round so that one is counted for each.
    for (quint8 outputMode : {0, 1}) {
        fakeUi().clear();
        QProgressBar progress;
        EXPECT_FALSE(fncAppendToMultiPageFile(w->basketPane()->basket->rows(), w->editPane()->taskList->records(),
                                              &progress, path, outputMode, 0, 0, 0, 0));
        EXPECT_EQ(readBytes(path), bytes);
        ASSERT_EQ(fakeUi().messages.size(), 1u);
        // The format text, then the file and the reason the engine or the program knows.
        const QString told = fakeUi().messages[0].prompt;
        const QString head = fncAppendFailedMessage() + QStringLiteral("\r\n\r\n'") + path + QStringLiteral("': ");
        EXPECT_TRUE(told.startsWith(head)) << told.toStdString();
        EXPECT_GT(told.size(), head.size()) << "a reason follows";
        EXPECT_FALSE(progress.isVisible());
    }
    // Only the damaged file itself is in the folder besides the pages.
    EXPECT_EQ(QDir(folder()).entryList({QStringLiteral("*_*")}, QDir::Files), QStringList());
    EXPECT_TRUE(leftovers(folder()).isEmpty());
}

// The third name has an extension that is neither TIFF nor PDF, so the refusal also covers a type
// that cannot be appended to.
INSTANTIATE_TEST_SUITE_P(Basket, DamagedTarget, ::testing::Values("broken.tif", "broken.pdf", "picture.png"));

TEST(MultiPageDialogHelpers, FilterPatternsAndTypedNames)
{
    const QString both = fncMultiPageFilterText(2);
    // Patterns are counted from 0: *.tif is 0 and *.pdf is 2. Position 3 lies past the end and
    // gives an empty string.
    EXPECT_EQ(fncCurrentFilterPattern(both, 0), QStringLiteral("*.tif"));
    EXPECT_EQ(fncCurrentFilterPattern(both, 2), QStringLiteral("*.pdf"));
    EXPECT_EQ(fncCurrentFilterPattern(both, 3), QString());
    // Here counting starts at 1: *.pdf, pattern 2 above, gives 3 and *.tif gives 1. The case of
    // the extension does not matter, and a.tiff gives 0.
    EXPECT_EQ(fncFilterIndexFromExtension(QStringLiteral("a.PDF"), both), 3);
    EXPECT_EQ(fncFilterIndexFromExtension(QStringLiteral("a.tif"), both), 1);
    EXPECT_EQ(fncFilterIndexFromExtension(QStringLiteral("a.tiff"), both), 0);
    // The last extension alone is cut, so a.b.pdf becomes a.b, and an ending of another format
    // such as .jpeg goes as well. The name .tif stays whole, since cutting it would leave nothing.
    const struct {
        const char* typed;
        const char* cut;
    } names[] = {{"report.tif", "report"}, {"report.tiff", "report"}, {"a.b.pdf", "a.b"},        {"x.tif", "x"},
                 {".tif", ".tif"},         {"photo.jpeg", "photo"},   {"long name", "long name"}};
    for (const auto& n : names)
        EXPECT_EQ(fncCutTypedExtension(QLatin1String(n.typed)), QLatin1String(n.cut)) << n.typed;
}

TEST_F(MultiPageOutput, AppendingThroughALinkFillsTheLinkedFile)
{
    const QString real = folder() + QStringLiteral("/real.tif");
    writeTiff(real, {colourPage(11, 5, qRgb(9, 9, 9))});
    const QString link = folder() + QStringLiteral("/link.tif");
    ASSERT_TRUE(QFile::link(real, link));
    addRows(w.get(), {31});
    QProgressBar progress;
    ASSERT_TRUE(fncAppendToMultiPageFile(w->basketPane()->basket->rows(), w->editPane()->taskList->records(), &progress,
                                         link, 0, 1, 0, 0, 0));
    // Renaming a finished file onto the link's name would replace the link and leave the real file
    // with one page. Both checks are needed: the link is still a link, and the file behind it has
    // the new page.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(tiffWidths(real), (std::vector<uint32_t>{11, 31}));
}

TEST_F(MultiPageOutput, TheWindowStaysOpenWhileAJobRuns)
{
    w->show();
    // The flag alone makes the window behave as it does during a job, so the question on closing
    // can be tested without starting one.
    w->basketPane()->bBasketOutputRunning = true;
    // Asked whether to cancel the job; No keeps the job and the window.
    fakeUi().answers = {vbNo};
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(w->isVisible());
    ASSERT_EQ(fakeUi().messages.size(), 1u);
    EXPECT_FALSE(CancelRequested.load());
    // The fixture closes the window again after the test. With the flag still set, that would
    // raise the same question once more.
    w->basketPane()->bBasketOutputRunning = false;
}

TEST_F(MultiPageOutput, AppendingToAMissingFileMakesNoFile)
{
    addRows(w.get(), {31});
    const QString missing = folder() + QStringLiteral("/missing.tif");
    QProgressBar progress;
    // Appending needs a document to add to, so a missing target is refused with its reason instead
    // of being created with the basket pages in it.
    EXPECT_FALSE(fncAppendToMultiPageFile(w->basketPane()->basket->rows(), w->editPane()->taskList->records(),
                                          &progress, missing, 0, 1, 0, 0, 0));
    EXPECT_FALSE(QFileInfo::exists(missing));
    ASSERT_EQ(fakeUi().messages.size(), 1u);
    EXPECT_EQ(fakeUi().messages[0].prompt, fncAppendRefusedMessage(missing, QStringLiteral("it does not exist")));
}

// A column sort is the order the document is written in, and a row added
// while the sort holds takes its sorted place.
TEST_F(MultiPageOutput, TheDocumentFollowsAColumnSort)
{
    addRows(w.get(), {31, 47, 23});
    const QString path = folder() + QStringLiteral("/sorted.tif");
    // The name column is the sort key from the start: its first click sorts descending.
    w->basketPane()->lvPages_ColumnClick(kBasketFileName);
    ASSERT_TRUE(fncWriteMultiPageFile(kMultiPageTiff, w->basketPane()->basket->rows(),
                                      w->editPane()->taskList->records(), path, nullptr, 0, 0, 0));
    // Descending by name: page47, page31, page23. The names have equal length, so sorting them as
    // text gives the same order as the numbers.
    EXPECT_EQ(tiffWidths(path), (std::vector<uint32_t>{47, 31, 23}));

    // The second click on the same column turns the order to ascending. The row page40 is added at
    // the end but must appear between page31 and page47.
    w->basketPane()->lvPages_ColumnClick(kBasketFileName);
    addRows(w.get(), {40});
    ASSERT_TRUE(fncWriteMultiPageFile(kMultiPageTiff, w->basketPane()->basket->rows(),
                                      w->editPane()->taskList->records(), path, nullptr, 0, 0, 0));
    EXPECT_EQ(tiffWidths(path), (std::vector<uint32_t>{23, 31, 40, 47}));
}

// Rows dragged to a new place carry their page files with them: the document
// has the pages in the new order and each row still names its own page.
TEST_F(MultiPageOutput, DraggedRowsAreWrittenWhereTheyWereDropped)
{
    // The window is shown and its events are handled so that the list has a real layout. The
    // position of a row, asked for below, depends on it.
    w->resize(1024, 700);
    w->show();
    QApplication::processEvents();
    addRows(w.get(), {21, 22, 23, 24, 25});
    QTreeView* view = w->basketPane()->lvPages;
    view->setCurrentIndex(view->model()->index(1, 0));
    // Setting the current row also selects it. The selection is cleared so that it consists of
    // exactly the two rows chosen next.
    view->clearSelection();
    // The two rows, 22 and 24, are not neighbours, so the move has to gather them and keep their
    // order.
    for (int r : {1, 3})
        view->selectionModel()->select(view->model()->index(r, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const QPoint at = view->visualRect(view->model()->index(4, 0)).center();
    // Dropped on the last row, 25, they land behind it. What stays is 21, 23, 25, and with 22 and
    // 24 added this gives the order below.
    w->basketPane()->subDropReorder(at.x(), at.y(), 4);
    const std::vector<uint32_t> order{21, 23, 25, 22, 24};
    const std::vector<BasketItem> rows = w->basketPane()->basket->rows();
    ASSERT_EQ(rows.size(), order.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        // Three things must have moved together: the row's name, the page file it refers to and
        // the path shown in the view. If one stayed behind, the document could still look right
        // while the list named the wrong page.
        EXPECT_EQ(rows[i].FileName, QStringLiteral("page%1").arg(order[i])) << i;
        EXPECT_EQ(QFileInfo(rows[i].PageFile).baseName(), rows[i].FileName) << i;
        EXPECT_EQ(view->model()->index(int(i), kBasketPath).data().toString(), rows[i].SourcePath) << i;
    }
    const QString path = folder() + QStringLiteral("/dragged.tif");
    ASSERT_TRUE(fncWriteMultiPageFile(kMultiPageTiff, rows, w->editPane()->taskList->records(), path, nullptr, 0, 0, 0));
    EXPECT_EQ(tiffWidths(path), order);
}
