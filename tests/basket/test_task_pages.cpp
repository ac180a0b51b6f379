// Pages written with "Process Tasks Basket" carry the edits: read back with
// libtiff and qpdf. Task failures are told once per job.
#include "FakeUi.h"
#include "basket/BasketItem.h"
#include "basket/MultiPageWriter.h"
#include "editing/TaskRecord.h"
#include "engine/ImageCore.h"

#include <QFile>
#include <algorithm>
#include <QPainter>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <tiffio.h>

namespace {

// Writes small test pages through the multi-page writer and appender, then reads the TIFF or PDF
// back to see which edits reached the pixels. A Job holds the page files and the task rows, and a
// test hands both to the writer. The last argument of that call decides whether the tasks run. The
// results go through readTiffPages or firstImage, which turn a file into sizes and pixel values to
// compare. Messages collect in the shared fakeUi(), so a test that counts them clears it just
// before the write.
struct Job {
    // Removed with its contents when the Job is destroyed, so sources and outputs last only as
    // long as the test.
    QTemporaryDir dir;
    std::vector<BasketItem> pages;
    std::vector<TaskRecord> tasks;

    // A white page with a red 4 x 4 block at its top-left corner.
    void addPage(const QString& name, int w, int h)
    {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(Qt::white);
        // The painter is a temporary that ends with this statement, so the drawing is finished
        // before the image is saved.
        QPainter(&img).fillRect(0, 0, 4, 4, Qt::red);
        const QString path = dir.filePath(name);
        // ASSERT_TRUE needs a function returning void. A failed save leaves here before the page
        // is added.
        ASSERT_TRUE(img.save(path));
        pages.push_back(BasketItem{name, path, QString(), QString(), QString(), path, QString()});
    }
    void addTask(int code, std::initializer_list<const char*> params)
    {
        TaskRecord t;
        t.code = TaskCode(code);
        t.TaskIconKey = fncTaskIconKey(code);
        // param() counts from 1, so the first string of the list goes to param(1).
        int i = 1;
        for (const char* v : params)
            t.param(i++) = QLatin1String(v);
        tasks.push_back(t);
    }
};

// Pixels are in libtiff's packed ABGR form, to be taken apart with TIFFGetR, TIFFGetG and
// TIFFGetB. at() does not check its range: on a page 40 wide, at(9, 5) is element 5 * 40 + 9 =
// 209.
struct ReadPage {
    uint32_t w = 0, h = 0;
    std::vector<uint32_t> rgba; // top row first
    uint32_t at(uint32_t x, uint32_t y) const { return rgba[size_t(y) * w + x]; }
};

// A file that cannot be opened gives an empty list, which the callers' page counts then report.
std::vector<ReadPage> readTiffPages(const QString& path)
{
    std::vector<ReadPage> out;
    TIFF* t = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!t)
        return out;
    // TIFFOpen has already read the first directory, so the loop reads a page before it moves on.
    // TIFFReadDirectory returns 0 after the last one.
    do {
        ReadPage p;
        TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &p.w);
        TIFFGetField(t, TIFFTAG_IMAGELENGTH, &p.h);
        p.rgba.resize(size_t(p.w) * p.h);
        // The plain TIFFReadRGBAImage puts the bottom row first. Asking for top-left makes at(0,
        // 0) the upper left corner.
        TIFFReadRGBAImageOriented(t, p.w, p.h, p.rgba.data(), ORIENTATION_TOPLEFT, 0);
        out.push_back(std::move(p));
    } while (TIFFReadDirectory(t));
    TIFFClose(t);
    return out;
}

// The margins of 10 leave room for small rounding. White fails both tests because its green is
// 255.
bool isBlue(uint32_t abgr) { return TIFFGetR(abgr) < 10 && TIFFGetG(abgr) < 10 && TIFFGetB(abgr) > 245; }
bool isRed(uint32_t abgr) { return TIFFGetR(abgr) > 245 && TIFFGetG(abgr) < 10 && TIFFGetB(abgr) < 10; }

} // namespace

TEST(TaskPages, MultipageTiffAndPdfPagesCarryTheEdits)
{
    Job job;
    job.addPage(QStringLiteral("one.png"), 30, 20);
    job.addPage(QStringLiteral("two.png"), 50, 40);
    // Flip left-right, then 10 blue columns on the left.
    job.addTask(1, {"0"});
    // The colour has blue in the high byte: 255 * 65536 = 16711680. The 10 is the number of
    // columns added.
    job.addTask(12, {"16711680", "10", "0", "0", "0"});
    ImageCore box;
    const QString tif = job.dir.filePath(QStringLiteral("out.tif"));
    ASSERT_TRUE(fncWriteMultiPageFile(kMultiPageTiff, job.pages, job.tasks, tif, nullptr, 0, -1, 1));
    const std::vector<ReadPage> pages = readTiffPages(tif);
    ASSERT_EQ(pages.size(), 2u);
    // Each page grows by the 10 new columns: 30 + 10 and 50 + 10.
    const uint32_t widths[] = {40, 60};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(pages[i].w, widths[i]);
        EXPECT_TRUE(isBlue(pages[i].at(0, 0))) << i;
        // Column 9 is the last blue one, and row 5 lies below the four rows of the red block.
        EXPECT_TRUE(isBlue(pages[i].at(9, 5))) << i;
        // On the first page the flip moves the block from columns 0-3 to 26-29, and the new
        // columns push it to 36-39, the right edge.
        EXPECT_TRUE(isRed(pages[i].at(pages[i].w - 1, 0))) << i; // the block went right
        EXPECT_FALSE(isRed(pages[i].at(10, 0))) << i;
    }
    // Without the option the pages stay as they are.
    const QString plain = job.dir.filePath(QStringLiteral("plain.tif"));
    ASSERT_TRUE(fncWriteMultiPageFile(kMultiPageTiff, job.pages, job.tasks, plain, nullptr, 0, -1, 0));
    // at(0) throws when no page was read, so an unreadable file fails the test instead of reading
    // past the end.
    EXPECT_EQ(readTiffPages(plain).at(0).w, 30u);

    const QString pdf = job.dir.filePath(QStringLiteral("out.pdf"));
    ASSERT_TRUE(fncWriteMultiPageFile(kMultiPagePdf, job.pages, job.tasks, pdf, nullptr, 0, -1, 1));
    QPDF reader;
    reader.processFile(QFile::encodeName(pdf).constData());
    std::vector<long long> imageWidths;
    // The loop keeps the returned vector alive although the helper is a temporary. The reader must
    // outlive both, as the page objects belong to it.
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(reader).getAllPages())
        for (auto& [name, image] : page.getImages())
            imageWidths.push_back(image.getDict().getKey("/Width").getIntValue());
    // Comparing the whole list also checks the page order and that each page has just one image.
    EXPECT_EQ(imageWidths, (std::vector<long long>{40, 60}));
    EXPECT_TRUE(fakeUi().messages.empty());
}

TEST(TaskPages, AFailingTaskIsToldOnceForTheWholeJobNamingThePages)
{
    Job job;
    job.addPage(QStringLiteral("one.png"), 30, 20);
    job.addPage(QStringLiteral("two.png"), 50, 40);
    job.addTask(12, {"16711680", "10", "0", "0", "0"});
    // "abc" is no number where the angle belongs, so this row fails on both pages after the row
    // above has worked.
    job.addTask(2, {"True", "abc", "0"});
    job.addTask(11, {});
    ImageCore box;
    fakeUi().clear();
    const QString tif = job.dir.filePath(QStringLiteral("out.tif"));
    // The write still succeeds: a failing task does not stop the file from being made.
    ASSERT_TRUE(fncWriteMultiPageFile(kMultiPageTiff, job.pages, job.tasks, tif, nullptr, 0, -1, 1));
    // Two pages fail but one message is expected. The assertion also guards the messages[0] below.
    ASSERT_EQ(fakeUi().messages.size(), 1u);
    EXPECT_TRUE(fakeUi().dialogs.isEmpty()); // no error report per page
    const QString told = fakeUi().messages[0].prompt;
    EXPECT_TRUE(told.contains(QStringLiteral("one.png: task 2 \"Rotate\""))) << qPrintable(told);
    EXPECT_TRUE(told.contains(QStringLiteral("two.png: task 2 \"Rotate\""))) << qPrintable(told);
    // The pages carry what the rows before the failure did, and no more.
    const std::vector<ReadPage> pages = readTiffPages(tif);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].w, 40u);
    // Nothing is flipped here, so the 10 new columns move the block from columns 0-3 to 10-13.
    EXPECT_TRUE(isRed(pages[0].at(10, 0)));

    // The appender tells it the same way.
    fakeUi().clear();
    ASSERT_TRUE(fncAppendToMultiPageFile(job.pages, job.tasks, nullptr, tif, 0, 1, 0, -1, 1));
    // The two pages written before plus the same two appended.
    EXPECT_EQ(readTiffPages(tif).size(), 4u);
    ASSERT_EQ(fakeUi().messages.size(), 1u);
    EXPECT_TRUE(fakeUi().messages[0].prompt.contains(QStringLiteral("two.png")));
}

namespace {

// A 120 x 50 G4 page, black in its left half, written by libtiff.
void writeFaxPage(const QString& path)
{
    TIFF* t = TIFFOpen(QFile::encodeName(path).constData(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 120);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 50);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    // All 50 rows share one strip, so the page's fax data is a single block.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 50);
    unsigned char row[15];
    // Seven full bytes give 56 black pixels and 0xF0 four more: 60 of the 120. The row takes 120 /
    // 8 = 15 bytes.
    for (int i = 0; i < 15; ++i)
        row[i] = i < 7 ? 0xFF : i == 7 ? 0xF0 : 0x00; // MinIsWhite: 1 is black
    for (uint32_t y = 0; y < 50; ++y)
        ASSERT_GE(TIFFWriteScanline(t, row, y, 0), 0);
    // Writes out the strip and the directory while a failure can still be seen, since TIFFClose
    // returns nothing.
    ASSERT_TRUE(TIFFWriteDirectory(t));
    TIFFClose(t);
}

struct PdfImageFacts {
    long long w = 0, h = 0;
    std::string filter;
    std::vector<double> greyOfRow; // mean brightness 0..1 of each row, when qpdf can decode the data
};

// Looks at the first image found and returns. Without any image the sizes stay 0 and the filter
// empty.
PdfImageFacts firstImage(const QString& pdf)
{
    PdfImageFacts f;
    QPDF reader;
    reader.processFile(QFile::encodeName(pdf).constData());
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(reader).getAllPages())
        for (auto& [name, image] : page.getImages()) {
            QPDFObjectHandle dict = image.getDict();
            f.w = dict.getKey("/Width").getIntValue();
            f.h = dict.getKey("/Height").getIntValue();
            f.filter = dict.getKey("/Filter").isName() ? dict.getKey("/Filter").getName() : std::string();
            // Other encodings, such as fax data, report only size and filter, and greyOfRow stays
            // empty.
            if (f.filter != "/FlateDecode")
                return f;
            const int bits = int(dict.getKey("/BitsPerComponent").getIntValue());
            QPDFObjectHandle cs = dict.getKey("/ColorSpace");
            const int comps = cs.isName() && cs.getName() == "/DeviceRGB" ? 3 : 1;
            std::shared_ptr<Buffer> data = image.getStreamData(qpdf_dl_generalized);
            const unsigned char* d = data->getBuffer();
            // Each row is padded to a whole byte: 50 one-bit grey pixels need (50 + 7) / 8 = 7
            // bytes.
            const size_t rowBytes = (size_t(f.w) * comps * size_t(bits) + 7) / 8;
            for (long long y = 0; y < f.h; ++y) {
                double sum = 0;
                for (long long x = 0; x < f.w; ++x) {
                    // Points at the pixel's first component, so RGB is judged by its red alone,
                    // which is enough for a black and white page. Pixel 2 of 8-bit RGB starts at
                    // bit 48, byte 6.
                    const size_t bit = size_t(x) * comps * size_t(bits);
                    const unsigned char byte = d[size_t(y) * rowBytes + bit / 8];
                    // One-bit pixels run from the highest bit down, so x = 0 is shifted by 7. A
                    // set bit counts as white.
                    sum += bits == 1 ? ((byte >> (7 - bit % 8)) & 1) : byte / 255.0;
                }
                f.greyOfRow.push_back(sum / double(f.w));
            }
            return f;
        }
    return f;
}

} // namespace

// A G4 page with no task goes into the PDF as its fax data; with a task it is
// decoded, turned and written from its new pixels.
TEST(TaskPages, G4PageGoesInAsItIsUnlessATaskTurnsIt)
{
    Job job;
    const QString fax = job.dir.filePath(QStringLiteral("fax.tif"));
    writeFaxPage(fax);
    job.pages.push_back(BasketItem{QStringLiteral("fax.tif"), fax, QString(), QString(), QString(), fax, QString()});
    job.addTask(2, {"False", "90", "16777215"});
    ImageCore box;
    fakeUi().clear();

    const QString plain = job.dir.filePath(QStringLiteral("plain.pdf"));
    ASSERT_TRUE(fncWriteMultiPageFile(kMultiPagePdf, job.pages, job.tasks, plain, nullptr, 0, -1, 0));
    const PdfImageFacts asItIs = firstImage(plain);
    // The fax filter shows that the page was not re-encoded, although the job holds a task.
    EXPECT_EQ(asItIs.filter, "/CCITTFaxDecode");
    EXPECT_EQ(asItIs.w, 120);
    EXPECT_EQ(asItIs.h, 50);

    const QString turned = job.dir.filePath(QStringLiteral("turned.pdf"));
    ASSERT_TRUE(fncWriteMultiPageFile(kMultiPagePdf, job.pages, job.tasks, turned, nullptr, 0, -1, 1));
    const PdfImageFacts t = firstImage(turned);
    EXPECT_EQ(t.w, 50);
    EXPECT_EQ(t.h, 120);
    // The rows are there only if the data was Flate. Stopping here keeps front() and back() off an
    // empty vector, and the filter is printed to explain.
    ASSERT_EQ(t.greyOfRow.size(), 120u) << t.filter;
    // The black half now spans whole rows: one end of the page black, the other white.
    const double top = t.greyOfRow.front(), bottom = t.greyOfRow.back();
    // Taking the smaller and the larger end makes the check independent of the direction of the
    // turn.
    EXPECT_LT(std::min(top, bottom), 0.05);
    EXPECT_GT(std::max(top, bottom), 0.95);
    EXPECT_TRUE(fakeUi().messages.empty());
}
