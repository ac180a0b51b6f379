// The engine's writing side: pending multipage TIFF and PDF documents,
// insertion into existing files, single-page saving, colour formats and
// compressions. Every written file is read back with libtiff, qpdf or Exiv2.
#include "Readers.h"
#include "engine/Exiv2Metadata.h"
#include "engine/ImageCore.h"
#include "engine/ImageCodecs.h"
#include "engine/ImageOutput.h"
#include "test_image_fixtures.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <unistd.h>

using namespace fixtures;

namespace {

// ---- independent readers

struct PdfFacts {
    // The page size is the third and fourth number of the MediaBox, in units of 1/72 inch unless
    // the page carries a /UserUnit.
    double width = 0, height = 0;
    // The filter stays empty when /Filter is not a single name, so a page without an image or with
    // a chain of filters cannot pass for /DCTDecode or /FlateDecode.
    std::string filter, colourSpace;
    int bits = 0;
    // The stream's bytes as they are stored, still encoded, so that they can be compared with a
    // whole JPEG file or with a raw TIFF strip.
    std::string raw;
    // Degrees the page is turned when shown; 0 also stands for a page that has no /Rotate of its
    // own.
    long long rotate = 0;
    long long imageWidth = 0, imageHeight = 0;
    bool blackIs1 = false; // of a CCITT image's parameters
};

// Gives one entry per page, in page order. The image fields come from the page's image resources:
// a page with none keeps the defaults, and with several the last one visited stays. qpdf throws on
// a file it cannot open, which fails the calling test.
std::vector<PdfFacts> readPdf(const QString& path)
{
    std::vector<PdfFacts> pages;
    QPDF pdf;
    pdf.processFile(QFile::encodeName(path).constData());
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        PdfFacts f;
        // The third and fourth numbers are the upper right corner. They equal the width and height
        // because the boxes checked here start at 0 0.
        QPDFObjectHandle box = page.getObjectHandle().getKey("/MediaBox");
        f.width = box.getArrayItem(2).getNumericValue();
        f.height = box.getArrayItem(3).getNumericValue();
        QPDFObjectHandle rotate = page.getObjectHandle().getKey("/Rotate");
        f.rotate = rotate.isInteger() ? rotate.getIntValue() : 0;
        for (auto& [name, image] : page.getImages()) {
            (void)name;
            QPDFObjectHandle dict = image.getDict();
            f.filter = dict.getKey("/Filter").isName() ? dict.getKey("/Filter").getName() : std::string();
            QPDFObjectHandle cs = dict.getKey("/ColorSpace");
            // A device colour space is a bare name, while an indexed one is an array such as
            // [/Indexed /DeviceRGB 255 ...]. Its first item is then the name to compare.
            f.colourSpace = cs.isName() ? cs.getName() : cs.getArrayItem(0).getName();
            f.bits = int(dict.getKey("/BitsPerComponent").getIntValue());
            f.imageWidth = dict.getKey("/Width").getIntValue();
            f.imageHeight = dict.getKey("/Height").getIntValue();
            // An image without parameters, or without /BlackIs1 in them, counts as false, which is
            // also the default PDF gives that key.
            QPDFObjectHandle parms = dict.getKey("/DecodeParms");
            f.blackIs1 = parms.isDictionary() && parms.getKey("/BlackIs1").isBool() &&
                         parms.getKey("/BlackIs1").getBoolValue();
            // The raw call takes the data without running any filter; decoding here would make a
            // byte-for-byte comparison with the source file impossible.
            std::shared_ptr<Buffer> data = image.getRawStreamData();
            f.raw.assign(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
        }
        pages.push_back(f);
    }
    return pages;
}

// A PDF of empty pages whose widths are given (height 100), made with qpdf.
void writePdfOfWidths(const QString& path, const std::vector<int>& widths)
{
    QPDF pdf;
    pdf.emptyPDF();
    QPDFPageDocumentHelper doc(pdf);
    for (int w : widths) {
        // The width is the one thing that differs between these pages, so it serves as a page's
        // identity: 200 gives the box [0 0 200 100], and readPdf finds 200 again wherever the page
        // ends up.
        QPDFObjectHandle page =
            QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 " + std::to_string(w) + " 100] /Resources << >> >>");
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, std::string()));
        // The page has to be an indirect object of this PDF before it goes into the page tree. The
        // false adds it after the pages already there, which keeps the order of widths.
        doc.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
    }
    // The encoded name is held in a variable so that the pointer given to the writer stays valid
    // until write() has finished.
    const QByteArray name = QFile::encodeName(path);
    QPDFWriter writer(pdf, name.constData());
    writer.write();
}

// Many colours: the 256- and 16-colour forms must quantize.
QImage gradient(int w, int h)
{
    // Red repeats after 64 columns and green after 256 rows, so 64 x 48 pixels already hold 64 *
    // 48 = 3072 colours, far more than a palette of 256 can take.
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 4 % 256, y * 5 % 256, 128));
    return img;
}

// One opaque colour over the whole picture: a page made from it can be recognised by its size and
// by any single pixel.
QImage plain(int w, int h, QRgb c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// Gives each test an engine and two empty folders of its own. Files the test asks for go into dir
// and the engine's pending documents into work, so leftovers in either place can be told apart and
// counted.
class ImageDocumentsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QTemporaryDir work;
    // Declared after the folders and therefore destroyed before them: an engine that still holds a
    // pending document finds its work folder in place when it goes.
    ImageCore core;

    void SetUp() override { core.setWorkFolder(work.path()); }
    QString path(const QString& name) const { return dir.filePath(name); }

    // Files in the test folder other than those named.
    QStringList strays(const QStringList& expected) const
    {
        // Hidden files are listed as well, since a temporary file whose name begins with a dot
        // would otherwise go unnoticed. Subfolders are not listed. An empty result means that
        // nothing but the expected files is there.
        QStringList all = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        for (const QString& e : expected)
            all.removeAll(e);
        return all;
    }

    // A five-page grey TIFF whose pages are 11...15 pixels wide.
    void fivePages(const QString& file, const char* mode = "w")
    {
        // The mode goes straight to libtiff, so a caller can ask for little-endian (wl),
        // big-endian (wb) or BigTIFF (w8) and get the same five pages in that layout.
        TIFF* t = TIFFOpen(QFile::encodeName(file).constData(), mode);
        // An ASSERT that fails in here leaves this helper and not the test that called it; the
        // test then goes on with a missing or partial file.
        ASSERT_NE(t, nullptr);
        // The width marks the page: after pages have been inserted, the list of widths tells both
        // the order and which pages were there before.
        for (uint32_t w = 11; w <= 15; ++w) {
            RawPage p = greyPage(w, 7);
            TIFFSetField(t, TIFFTAG_IMAGEWIDTH, p.w);
            TIFFSetField(t, TIFFTAG_IMAGELENGTH, p.h);
            TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
            TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, p.h);
            // The rows hold one byte a pixel without padding, so row y starts at y * width.
            for (uint32_t y = 0; y < p.h; ++y)
                ASSERT_GE(TIFFWriteScanline(t, p.rows.data() + y * p.w, y, 0), 0);
            // Writing the directory ends the page and starts an empty one, which is why the tags
            // are set afresh in each round.
            ASSERT_TRUE(TIFFWriteDirectory(t));
        }
        TIFFClose(t);
    }
};

// Reduces a document to the sequence of its page widths, which is enough to check the order of
// pages in one comparison.
std::vector<uint32_t> widthsOf(const std::vector<readers::TiffPage>& pages)
{
    std::vector<uint32_t> w;
    for (const readers::TiffPage& f : pages)
        w.push_back(f.w);
    return w;
}

// PDF widths are real numbers and get rounded to whole units. A page without a known resolution
// counts 72 dpi, so its width in units equals its width in pixels and can be compared with the
// picture put in.
std::vector<int> widthsOf(const std::vector<PdfFacts>& pages)
{
    std::vector<int> w;
    for (const PdfFacts& f : pages)
        w.push_back(int(std::lround(f.width)));
    return w;
}

// ---- colour formats and compressions

struct Form {
    // Bits per sample, samples per pixel and photometric interpretation: the three TIFF tags that
    // together tell colour, palette, grey and bilevel pages apart.
    uint16_t bps, spp, photo;
};

// Writes one three-page document for each pairing of the eight colour formats with the three
// compressions. The pages are a colour picture, a grey one and a bilevel one, so that format -1,
// which leaves a page its own form, has three different forms to show.
TEST_F(ImageDocumentsTest, EveryColourFormatAndCompressionGivesItsTiffForm)
{
    const QString monoFile = path("mono.tif"), greyFile = path("grey.tif");
    writeTiff(monoFile, {monoPage(40, 30)});
    RawPage grey = greyPage(20, 10);
    // A resolution other than 72 shows further down that the page keeps what its file says and
    // does not fall back to the default.
    grey.dpi = 150;
    writeTiff(greyFile, {grey});
    const Form rgb{8, 3, PHOTOMETRIC_RGB}, pal8{8, 1, PHOTOMETRIC_PALETTE}, grey8{8, 1, PHOTOMETRIC_MINISBLACK},
        pal4{4, 1, PHOTOMETRIC_PALETTE}, grey4{4, 1, PHOTOMETRIC_MINISBLACK}, mono{1, 1, PHOTOMETRIC_MINISWHITE};
    // The index is the colour format code from 0 to 6; -1 has no entry and is handled where the
    // expected forms are chosen. Codes 5 and 6 both give one bit a pixel and differ in how grey is
    // turned into it: 5 dithers, 6 compares with a threshold.
    const Form byCode[] = {rgb, pal8, grey8, pal4, grey4, mono, mono};
    // The index is the compression mode: 0 none, 1 PackBits, 2 CCITT G4.
    const uint16_t compressionOf[] = {COMPRESSION_NONE, COMPRESSION_PACKBITS, COMPRESSION_CCITTFAX4};

    for (int code = -1; code <= 6; ++code)
        for (int mode = 0; mode <= 2; ++mode) {
            SCOPED_TRACE(testing::Message() << "code " << code << " compression " << mode);
            core.setColourFormat(code);
            core.setTiffCompressionMode(mode);
            core.setBitmapHandle(gradient(64, 48));
            core.AppendTiffPage(1);
            core.OpenImageFile(greyFile);
            core.AppendTiffPage(2);
            core.OpenImageFile(monoFile);
            core.AppendTiffPage(3);
            // One is added to the code so that -1 does not put a minus sign into the name: code -1
            // with mode 2 writes out0_2.tif.
            const QString out = path(QStringLiteral("out%1_%2.tif").arg(code + 1).arg(mode));
            core.WritePendingTiff(out);
            EXPECT_EQ(core.pendingTiffPages(), 0);

            const std::vector<readers::TiffPage> pages = readers::tiffPages(out);
            ASSERT_EQ(pages.size(), 3u);
            // Own forms: colour, grey, bilevel.
            const Form expected[3] = {code == -1 ? rgb : byCode[code], code == -1 ? grey8 : byCode[code],
                                      code == -1 ? mono : byCode[code]};
            for (int i = 0; i < 3; ++i) {
                SCOPED_TRACE(i);
                // G4 can code nothing but bilevel pixels, so mode 2 overrides the colour format:
                // the gradient asked for as 24-bit colour is still written with one bit a pixel.
                const Form f = mode == 2 ? mono : expected[i];
                EXPECT_EQ(pages[size_t(i)].bps, f.bps);
                EXPECT_EQ(pages[size_t(i)].spp, f.spp);
                EXPECT_EQ(pages[size_t(i)].photo, f.photo);
                EXPECT_EQ(pages[size_t(i)].compression, compressionOf[mode]);
                EXPECT_EQ(pages[size_t(i)].subfile, uint32_t(FILETYPE_PAGE));
            }
            EXPECT_FLOAT_EQ(pages[0].xres, 72.f); // no dpi known
            // The pages that came from files carry their files' resolutions, here the 150 dpi
            // given to the grey page above.
            EXPECT_FLOAT_EQ(pages[1].xres, 150.f);
            EXPECT_FLOAT_EQ(pages[2].yres, 200.f);
            // Black and white survive every reduction.
            EXPECT_EQ(readers::tiffPixel(out, 2, 5, 5), qRgb(0, 0, 0));
            EXPECT_EQ(readers::tiffPixel(out, 2, 30, 5), qRgb(255, 255, 255));
        }
}

// Checks the uncompressed and the PackBits path pixel by pixel. A row of 37 pixels takes 111
// bytes, which is no multiple of four, so padding left in the rows would shift the colours too.
TEST_F(ImageDocumentsTest, ColourPagesKeepEveryPixelInBothRgbCompressions)
{
    // Each channel differs per pixel, so a swapped or shifted byte shows.
    QImage img(37, 5, QImage::Format_RGB32);
    // The formula keeps the channels unlike each other: pixel (36, 4) has red 252, green 4 * 50 +
    // 3 = 203 and blue (36 * 13 + 4) % 256 = 216.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb(x * 7 % 256, y * 50 + 3, (x * 13 + y) % 256));
    // Mode 2 is left out because G4 reduces the page to one bit and could not keep these colours.
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        core.setColourFormat(0);
        core.setTiffCompressionMode(mode);
        core.setBitmapHandle(img);
        core.AppendTiffPage(1);
        const QString out = path(QStringLiteral("rgb%1.tif").arg(mode));
        core.WritePendingTiff(out);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                ASSERT_EQ(readers::tiffPixel(out, 0, x, y), img.pixel(x, y)) << x << "," << y;
    }
}

TEST_F(ImageDocumentsTest, ReducedPixelsFollowTheFormatRules)
{
    // Left half (40, 40, 40), right half (200, 100, 50): luma 40 and 124.
    QImage img(20, 4, QImage::Format_RGB32);
    // Luma with the usual weights is 0.299 * 200 + 0.587 * 100 + 0.114 * 50 = 124.2, taken as 124.
    // It was chosen just below 128, so the threshold of format 6 turns it black although it is far
    // lighter than the left half.
    img.fill(qRgb(200, 100, 50));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 10; ++x)
            img.setPixel(x, y, qRgb(40, 40, 40));
    // The expected colours are those a reader gives back after expanding the stored form. With
    // 4-bit grey, 124 * 15 / 255 = 7.3 becomes level 7 and reads as 7 * 17 = 119, while 40 becomes
    // level 2 and reads as 34.
    struct Case {
        int code;
        QRgb left, right;
    } cases[] = {
        {0, qRgb(40, 40, 40), qRgb(200, 100, 50)},
        {1, qRgb(40, 40, 40), qRgb(200, 100, 50)}, // exact: two colours
        {2, qRgb(40, 40, 40), qRgb(124, 124, 124)},
        {4, qRgb(34, 34, 34), qRgb(119, 119, 119)}, // round(v*15/255) levels of 17
        {6, qRgb(0, 0, 0), qRgb(0, 0, 0)},          // 124 < 128: black
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        core.setBitmapHandle(img);
        core.setColourFormat(c.code);
        const QString out = path(QStringLiteral("r%1.tif").arg(c.code));
        core.SaveImageFile(out);
        EXPECT_EQ(readers::tiffPixel(out, 0, 2, 1), c.left);
        EXPECT_EQ(readers::tiffPixel(out, 0, 15, 1), c.right);
    }
    // The held image is not reduced.
    EXPECT_EQ(core.PictureObject().pixel(15, 1), qRgb(200, 100, 50));
}

TEST_F(ImageDocumentsTest, G4OnAColourPageWritesOneBitAndDitheringKeepsAverageGrey)
{
    // 128 is the smallest grey that a threshold of 128 counts as white, so a plain threshold would
    // make the whole page white. A mix of both values can come from dithering alone.
    core.setBitmapHandle(plain(64, 64, qRgb(128, 128, 128)));
    core.setTiffCompressionMode(2);
    core.setColourFormat(5);
    core.SaveImageFile(path("dither.tif"));
    const std::vector<readers::TiffPage> pages = readers::tiffPages(path("dither.tif"));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].bps, 1);
    EXPECT_EQ(pages[0].compression, COMPRESSION_CCITTFAX4);
    // Each comparison adds 1 or 0. Of 4096 pixels, more than 1638 and fewer than 2457 have to be
    // white, which leaves the error diffusion some freedom in its pattern.
    int white = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            white += readers::tiffPixel(path("dither.tif"), 0, x, y) == qRgb(255, 255, 255);
    // Floyd-Steinberg of mid grey: about half the pixels white (a threshold would give all).
    EXPECT_GT(white, 64 * 64 * 4 / 10);
    EXPECT_LT(white, 64 * 64 * 6 / 10);
}

// ---- PDF pages

TEST_F(ImageDocumentsTest, PdfPagesTakeTheColourSpaceOfTheFormatAndTheirSizeFromDpi)
{
    // The colour space and bit depth an image must have for each format code. The codes run from 0
    // to 6 in the order the pages are added, so a code is also the index of its page.
    struct Case {
        int code;
        const char* space;
        int bits;
    } cases[] = {{0, "/DeviceRGB", 8},  {1, "/Indexed", 8},    {2, "/DeviceGray", 8}, {3, "/Indexed", 4},
                 {4, "/DeviceGray", 4}, {5, "/DeviceGray", 1}, {6, "/DeviceGray", 1}};
    core.DiscardPendingPages();
    for (const Case& c : cases) {
        core.setColourFormat(c.code);
        // The picture has no resolution of its own, so one pixel becomes one unit of 1/72 inch and
        // the page measures 144 x 72.
        core.setBitmapHandle(gradient(144, 72)); // no dpi: 72
        core.AppendPdfPage(c.code + 1);
    }
    // The eighth page comes from a file and is added with format -1. It shows that a grey page
    // stays grey by itself and that its size follows the 300 dpi of the file: 300 * 72 / 300 = 72
    // and 150 * 72 / 300 = 36.
    RawPage page = greyPage(300, 150);
    page.dpi = 300;
    writeTiff(path("grey300.tif"), {page});
    core.setColourFormat(-1);
    core.OpenImageFile(path("grey300.tif"));
    core.AppendPdfPage(8);
    core.WritePendingPdf(path("forms.pdf"));
    EXPECT_EQ(core.pendingPdfPages(), 0);

    // qpdfCheck returns what is wrong with a file, so an empty text is the good result.
    EXPECT_EQ(readers::qpdfCheck(path("forms.pdf")), QString());
    const std::vector<PdfFacts> pages = readPdf(path("forms.pdf"));
    ASSERT_EQ(pages.size(), 8u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const PdfFacts& f = pages[size_t(c.code)];
        EXPECT_EQ(f.colourSpace, c.space);
        EXPECT_EQ(f.bits, c.bits);
        EXPECT_EQ(f.filter, "/FlateDecode");
        EXPECT_DOUBLE_EQ(f.width, 144);
        EXPECT_DOUBLE_EQ(f.height, 72);
    }
    EXPECT_EQ(pages[7].colourSpace, "/DeviceGray");
    EXPECT_DOUBLE_EQ(pages[7].width, 72); // 300 px at 300 dpi: one inch
    EXPECT_DOUBLE_EQ(pages[7].height, 36);
}

// What qpdf's JSON says of a PDF: its version and each page's dictionary.
struct PdfJson {
    QString version;
    std::vector<QJsonObject> pages;
};

// Asks the qpdf program and not its library, because its JSON shows the version and the plain page
// dictionaries. It returns a value and so cannot use ASSERT: when the program fails, the
// expectation is recorded and an empty result comes back, which the caller catches by checking the
// number of pages.
PdfJson qpdfJson(const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("qpdf"),
            {QStringLiteral("--json=2"), QStringLiteral("--json-key=pages"), QStringLiteral("--json-key=qpdf"), file});
    EXPECT_TRUE(p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        << p.readAllStandardError().toStdString();
    const QJsonObject doc = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    // In version 2 of this JSON the qpdf key holds an array of two: first a header with the PDF
    // version, then the map of objects.
    const QJsonArray qpdf = doc.value(QStringLiteral("qpdf")).toArray();
    PdfJson out;
    out.version = qpdf.at(0).toObject().value(QStringLiteral("pdfversion")).toString();
    const QJsonObject objects = qpdf.at(1).toObject();
    // A page entry names its object by reference, such as 3 0 R. The same object stands in the map
    // under obj:3 0 R, with its dictionary under value.
    for (const QJsonValue& page : doc.value(QStringLiteral("pages")).toArray()) {
        const QString ref = page.toObject().value(QStringLiteral("object")).toString();
        out.pages.push_back(
            objects.value(QStringLiteral("obj:") + ref).toObject().value(QStringLiteral("value")).toObject());
    }
    return out;
}

// A page larger than 200 inches counts in larger units (/UserUnit, PDF 1.6)
// so that its MediaBox stays within the 14,400 units readers take, its size
// on paper unchanged; a page within the limit is written as before. Both
// the document writer and a single page saved as PDF.
TEST_F(ImageDocumentsTest, PdfPagesPast200InchesCountInUserUnits)
{
    // The unit is the smallest whole number that brings the longer side within 14,400. 500 pixels
    // at 2 dpi are 250 inches or 18,000 units, which needs 2 and leaves 9,000. 1000 inches are
    // 72,000 units and need 5. Exactly 200 inches make 14,400, which still fits and gets no
    // /UserUnit.
    const struct Case {
        const char* name;
        uint32_t w, h, dpi;
        double unit; // 0: none
    } cases[] = {{"normal", 144, 72, 72, 0},
                 {"wide_250in", 500, 20, 2, 2},
                 {"tall_1000in", 20, 1000, 1, 5},
                 {"just_200in", 200, 10, 1, 0}};
    // Each case goes through both writers, the pending document and SaveImageFile, since either
    // could miss the rule while the other keeps it.
    for (const Case& c : cases)
        for (const bool single : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (single ? " single page" : " document"));
            RawPage page = greyPage(c.w, c.h);
            page.dpi = int(c.dpi);
            const QString source = path(QStringLiteral("%1.tif").arg(QLatin1String(c.name)));
            writeTiff(source, {page});
            core.DiscardPendingPages();
            core.setColourFormat(-1);
            core.OpenImageFile(source);
            const QString out = path(QStringLiteral("%1-%2.pdf").arg(QLatin1String(c.name)).arg(single));
            if (single) {
                core.SaveImageFile(out);
            } else {
                core.AppendPdfPage(1);
                core.WritePendingPdf(out);
            }
            EXPECT_EQ(readers::qpdfCheck(out), QString());
            const PdfJson json = qpdfJson(out);
            ASSERT_EQ(json.pages.size(), 1u);
            const QJsonObject& dict = json.pages[0];
            const QJsonArray box = dict.value(QStringLiteral("/MediaBox")).toArray();
            ASSERT_EQ(box.size(), 4);
            // A page without /UserUnit counts in units of one, the default in PDF, so the same
            // check of the real size serves both kinds of page.
            const double unit = c.unit == 0 ? 1 : c.unit;
            EXPECT_LE(box.at(2).toDouble(), 14400);
            EXPECT_LE(box.at(3).toDouble(), 14400);
            // Box times unit must give the size on paper in 1/72 inch: for the wide page 9,000 * 2
            // equals 500 * 72 / 2 = 18,000.
            EXPECT_NEAR(box.at(2).toDouble() * unit, c.w * 72.0 / c.dpi, 0.01);
            EXPECT_NEAR(box.at(3).toDouble() * unit, c.h * 72.0 / c.dpi, 0.01);
            if (c.unit == 0) {
                EXPECT_FALSE(dict.contains(QStringLiteral("/UserUnit")));
                // The versions are compared as text, which orders them rightly as long as each
                // part is a single digit.
                EXPECT_LT(json.version, QStringLiteral("1.6"));
            } else {
                EXPECT_EQ(dict.value(QStringLiteral("/UserUnit")).toDouble(), c.unit);
                EXPECT_GE(json.version, QStringLiteral("1.6"));
                // A version may also stand in the document's catalog, so the first bytes of the
                // file are looked at to see that the header itself names it.
                EXPECT_TRUE(readers::fileBytes(out).startsWith("%PDF-" + json.version.toLatin1()));
            }
        }
}

// A JPEG whose JFIF header gives only an aspect ratio (units 0), so that any
// resolution it has comes from EXIF.
void writeJpegWithoutJfifDpi(const QString& path, int w, int h)
{
    saveQt(markedImage(w, h), path, "JPEG");
    QByteArray bytes = readBytes(path);
    // The fixed offsets used next hold only if the JFIF segment follows the start of the image
    // directly. This stops the helper before it overwrites bytes of something else.
    ASSERT_EQ(bytes.mid(6, 5), QByteArray("JFIF", 5));
    // In this layout byte 13 is the density unit, bytes 14 and 15 the horizontal and 16 and 17 the
    // vertical density, high byte first. Unit 0 with 1 and 1 states square pixels and no
    // resolution.
    bytes[13] = 0;
    bytes[14] = 0, bytes[15] = 1, bytes[16] = 0, bytes[17] = 1;
    writeBytes(path, bytes);
}

// Replaces the file's whole EXIF block by one that holds just these three tags. The value is dots
// per unit, where unit 2 is the inch and 3 the centimetre, so a dpi of 100 with unit 3 means 254
// dots per inch.
void setExifResolution(const QString& path, uint32_t dpi, uint16_t unit)
{
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    Exiv2::ExifData exif;
    exif["Exif.Image.XResolution"] = Exiv2::URational(dpi, 1);
    exif["Exif.Image.YResolution"] = Exiv2::URational(dpi, 1);
    exif["Exif.Image.ResolutionUnit"] = unit;
    image->setExifData(exif);
    image->writeMetadata();
}

// Page size = pixels x 72 / the resolution the file gives, else 72 dpi, for
// every reader alike (none puts its own default in).
TEST_F(ImageDocumentsTest, PdfPageSizeComesFromTheFilesOwnResolutionElse72Dpi)
{
    // 600 x 300 pixels at 300 dpi make a page of 144 x 72. Read without its EXIF data the same
    // file would count 72 dpi and give 600 x 300.
    writeJpegWithoutJfifDpi(path("exif300.jpg"), 600, 300);
    setExifResolution(path("exif300.jpg"), 300, 2);
    writeJpegWithoutJfifDpi(path("exifcm.jpg"), 254, 127);
    setExifResolution(path("exifcm.jpg"), 100, 3); // 100 per cm = 254 dpi
    writeJpegWithoutJfifDpi(path("none.jpg"), 96, 48);
    saveQt(markedImage(150, 75), path("jfif.jpg"), "JPEG"); // JFIF in inches wins over EXIF
    {
        QByteArray jfif = readBytes(path("jfif.jpg"));
        // Sets the JFIF unit to inches and both densities to 150. The EXIF block added next says
        // 300, so 150 pixels give 72 units if JFIF decides and 36 if EXIF does.
        jfif[13] = 1, jfif[14] = 0, jfif[15] = char(150), jfif[16] = 0, jfif[17] = char(150);
        writeBytes(path("jfif.jpg"), jfif);
        setExifResolution(path("jfif.jpg"), 300, 2);
    }
    // A GIF has no field for a resolution, so it stands for the formats that must fall back to 72
    // dpi.
    writeBytes(path("plain.gif"), gifBytes(96, 48));
    saveQt(markedImage(96, 48), path("plain.bmp"), "BMP");
    {
        // Bytes 38 to 45 of a BMP are the two four-byte fields for pixels per metre. They are
        // cleared because zero there means that no resolution is known.
        QByteArray bmp = readBytes(path("plain.bmp"));
        for (int i = 38; i < 46; ++i)
            bmp[i] = 0; // no pixels per metre
        writeBytes(path("plain.bmp"), bmp);
    }
    // The files are added in this order, one page each, so the index of a case is the index of its
    // page.
    const struct {
        const char* file;
        double width, height;
    } cases[] = {{"exif300.jpg", 144, 72}, {"exifcm.jpg", 72, 36}, {"none.jpg", 96, 48},
                 {"jfif.jpg", 72, 36},     {"plain.gif", 96, 48},  {"plain.bmp", 96, 48}};
    core.DiscardPendingPages();
    for (const auto& c : cases) {
        core.OpenImageFile(path(QLatin1String(c.file)));
        core.AppendPdfPage(1);
    }
    core.WritePendingPdf(path("sizes.pdf"));
    const std::vector<PdfFacts> pages = readPdf(path("sizes.pdf"));
    ASSERT_EQ(pages.size(), std::size(cases));
    for (size_t i = 0; i < pages.size(); ++i) {
        EXPECT_NEAR(pages[i].width, cases[i].width, 0.01) << cases[i].file;
        EXPECT_NEAR(pages[i].height, cases[i].height, 0.01) << cases[i].file;
    }
}

// Four pages from one photo show when the JPEG data may be reused: with the format left alone and
// with a format that matches the data it is copied, while a format that asks for another form, or
// an edit of the picture, forces a new encoding.
TEST_F(ImageDocumentsTest, UnchangedJpegIsEmbeddedByteForByteAndEditedOneIsNot)
{
    const QString jpeg = path("photo.jpg");
    saveQt(markedImage(64, 32), jpeg, "jpeg", 90);
    const QByteArray bytes = readBytes(jpeg);

    core.OpenImageFile(jpeg);
    core.AppendPdfPage(1);
    core.setColourFormat(0); // matching a colour JPEG
    core.AppendPdfPage(2);
    core.setColourFormat(6); // another form: re-encoded
    core.AppendPdfPage(3);
    core.setColourFormat(-1);
    // Takes the picture out as a variant and puts it back. That already counts as an edit, so the
    // engine must stop using the file's own bytes for it.
    core.ImageFromVariant(kVariantFormat, core.ImageToVariant(kVariantFormat)); // an edit
    core.AppendPdfPage(4);
    core.WritePendingPdf(path("photo.pdf"));

    EXPECT_EQ(readers::qpdfCheck(path("photo.pdf")), QString());
    const std::vector<PdfFacts> pages = readPdf(path("photo.pdf"));
    ASSERT_EQ(pages.size(), 4u);
    for (int i : {0, 1}) {
        EXPECT_EQ(pages[size_t(i)].filter, "/DCTDecode");
        EXPECT_EQ(pages[size_t(i)].colourSpace, "/DeviceRGB");
        // Compared inside EXPECT_TRUE so that a failure prints the short message and not two long
        // runs of binary data.
        EXPECT_TRUE(pages[size_t(i)].raw == bytes.toStdString()) << "JPEG bytes changed";
    }
    EXPECT_EQ(pages[2].filter, "/FlateDecode");
    EXPECT_EQ(pages[2].bits, 1);
    EXPECT_EQ(pages[3].filter, "/FlateDecode");
    EXPECT_EQ(pages[3].colourSpace, "/DeviceRGB");
}

// A JPEG turned upright on load keeps its data; the page turns instead.
TEST_F(ImageDocumentsTest, RotatedOnLoadJpegIsEmbeddedOnATurnedPage)
{
    const QString jpeg = path("turned.jpg");
    saveQt(markedImage(64, 32), jpeg, "jpeg", 90);
    tagJpeg(jpeg, 6);
    core.OpenImageFile(jpeg);
    // The file holds 64 x 32 pixels; a width of 32 shows that orientation 6 was applied on
    // loading, without which the rest would prove nothing.
    ASSERT_EQ(core.PixelWidth(), 32);
    core.AppendPdfPage(1);
    core.WritePendingPdf(path("turned.pdf"));
    const std::vector<PdfFacts> pages = readPdf(path("turned.pdf"));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].filter, "/DCTDecode");
    EXPECT_EQ(pages[0].raw, readBytes(jpeg).toStdString());
    // The stored data still lies on its side, so the page box is wider than it is high, and
    // /Rotate makes up for it when the page is shown.
    EXPECT_GT(pages[0].width, pages[0].height);
    EXPECT_EQ(pages[0].rotate, 90); // upright when shown
}

// A JPEG that goes in as it is, is read again from its file when the
// document is written. A file that changed size meanwhile is not written
// half: the write fails and the document already there stays as it was.
TEST_F(ImageDocumentsTest, UnchangedJpegIsReadAgainAndAFileChangedMeanwhileFailsTheWrite)
{
    const QString jpeg = path("later.jpg");
    saveQt(markedImage(64, 32), jpeg, "jpeg", 90);
    const QByteArray bytes = readBytes(jpeg);
    const QString target = path("kept.pdf");
    // The old content need not be a valid PDF. It is a recognisable run of bytes that has to
    // survive the failing write.
    writeBytes(target, "%PDF-1.4 the user's document");

    // This call takes a page by its path and needs no picture loaded first. It returns whether the
    // file could be taken as it is.
    ASSERT_TRUE(core.AppendPdfPageUnchanged(jpeg));
    writeBytes(jpeg, bytes.left(bytes.size() / 2)); // cut short after it was added
    EXPECT_NE(readers::errorNumberOf([&] { core.WritePendingPdf(target); }), 0);
    EXPECT_EQ(readBytes(target), QByteArray("%PDF-1.4 the user's document"));

    // Whole again: the next document takes its bytes as they are now.
    writeBytes(jpeg, bytes);
    // The failed write dropped the pending page, so it has to be added again. One page in the
    // result confirms that the first one did not come back.
    ASSERT_TRUE(core.AppendPdfPageUnchanged(jpeg));
    core.WritePendingPdf(target);
    EXPECT_EQ(readers::qpdfCheck(target), QString());
    const std::vector<PdfFacts> pages = readPdf(target);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].raw, bytes.toStdString());
}

// JPEG forms a PDF takes as they are, told from the file's head and end alone.
struct JpegFormCase {
    // The name becomes the last part of the test's name, so it may hold letters, digits and
    // underscores but no spaces.
    const char* name;
    // Writes the JPEG to the given path. The picture must be 64 x 32, as the test checks that size
    // in the PDF.
    std::function<void(const QString&)> make;
};

// Encodes the picture in memory, so that the cases can add to the bytes or cut them before
// anything reaches the disk.
QByteArray plainJpeg()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter w(&buffer, "jpeg");
    w.setQuality(90);
    w.write(markedImage(64, 32));
    return bytes;
}

// A COM segment of size bytes (at most 65533) right after the start of image.
QByteArray withComment(QByteArray jpeg, int size)
{
    // The two length bytes, high one first, count themselves but not the marker, hence size + 2.
    // For 60000 the length is 60002, written as EA 62. The field ends at 65535, which is where the
    // limit of 65533 comes from.
    QByteArray segment("\xFF\xFE", 2);
    segment += char((size + 2) >> 8);
    segment += char((size + 2) & 0xFF);
    segment += QByteArray(size, 'c');
    // Position 2 is right behind the two bytes that start the image. Calling this twice puts 2 *
    // 60004 = 120008 bytes ahead of everything else for two comments of 60000.
    return jpeg.insert(2, segment);
}

// exiftool's account of a JPEG's comment segments: their sizes and texts.
QString commentSegments(const QString& file)
{
    const QStringList lines = QString::fromUtf8(readers::exiftool({QStringLiteral("-v2"), file})).split('\n');
    QString out;
    // At this level of detail exiftool prints a heading with the size and then a line with the
    // data. The loop stops one line early because it takes the line after the match as well.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        if (lines[i].startsWith(QLatin1String("JPEG COM")))
            out += lines[i] + lines[i + 1] + QLatin1Char('\n');
    return out;
}

// An EXIF edit writes the photo's comment back byte for byte: no NUL is added
// after it, and one it had stays.
TEST_F(ImageDocumentsTest, AnExifEditKeepsTheCommentAsItWas)
{
    // The second text ends in a NUL, which the explicit length of 8 keeps in the array. Between
    // them the two show that the NUL is neither added nor dropped.
    for (const QByteArray& text : {QByteArray("Harbour at dawn"), QByteArray("Harbour\0", 8)}) {
        SCOPED_TRACE(text.toStdString());
        QByteArray segment("\xFF\xFE", 2);
        segment += char((text.size() + 2) >> 8);
        segment += char((text.size() + 2) & 0xFF);
        const QString jpeg = path(QStringLiteral("comment.jpg"));
        writeBytes(jpeg, plainJpeg().insert(2, segment + text));
        const QString before = commentSegments(jpeg);
        // Makes sure that exiftool sees the comment with its exact size. Without this, two empty
        // answers would compare as equal at the end.
        ASSERT_TRUE(before.contains(QStringLiteral("(%1 bytes)").arg(text.size()))) << before.toStdString();
        core.OpenImageFile(jpeg);
        ASSERT_TRUE(core.SetExifTag(QStringLiteral("Artist"), QStringLiteral("Bob")));
        core.WriteMetadataToFile(jpeg);
        // Proves that the edit reached the file. An engine that wrote nothing would keep the
        // comment too.
        EXPECT_EQ(readers::exiftool({QStringLiteral("-s3"), QStringLiteral("-Artist"), jpeg}).trimmed(), "Bob");
        EXPECT_EQ(commentSegments(jpeg), before);
    }
}

class UnchangedJpegFormTest : public ImageDocumentsTest, public ::testing::WithParamInterface<JpegFormCase> {};

// Runs for each JPEG form below: the page must be accepted from its path, and the PDF must hold
// the complete file, with the comment segments and trailing bytes it may have.
TEST_P(UnchangedJpegFormTest, GoesInByteForByte)
{
    const QString jpeg = path("form.jpg");
    GetParam().make(jpeg);
    const QByteArray bytes = readBytes(jpeg);
    ASSERT_FALSE(bytes.isEmpty());
    ASSERT_TRUE(core.AppendPdfPageUnchanged(jpeg));
    core.WritePendingPdf(path("form.pdf"));
    EXPECT_EQ(readers::qpdfCheck(path("form.pdf")), QString());
    const std::vector<PdfFacts> pages = readPdf(path("form.pdf"));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].filter, "/DCTDecode");
    EXPECT_EQ(pages[0].imageWidth, 64);
    EXPECT_EQ(pages[0].imageHeight, 32);
    EXPECT_TRUE(pages[0].raw == bytes.toStdString()) << "JPEG bytes changed";
}

// The function at the end names each test after its case, so a failure shows the form and not a
// number.
INSTANTIATE_TEST_SUITE_P(
    Forms, UnchangedJpegFormTest,
    ::testing::Values(
        JpegFormCase{"baseline", [](const QString& f) { writeBytes(f, plainJpeg()); }},
        JpegFormCase{"progressive",
                     [](const QString& f) {
                         QImageWriter w(f, "jpeg");
                         w.setProgressiveScanWrite(true);
                         ASSERT_TRUE(w.write(markedImage(64, 32)));
                         // Marker FF C2 starts a progressive frame. It is checked because a writer
                         // that ignored the setting would turn this case into a second baseline
                         // one.
                         ASSERT_TRUE(readBytes(f).contains(QByteArray("\xFF\xC2", 2))) << "not progressive";
                     }},
        // Bytes after the end of the image, as some cameras leave: a few, and
        // more than the end the check reads first.
        JpegFormCase{"short_trailer", [](const QString& f) { writeBytes(f, plainJpeg() + QByteArray(100, 't')); }},
        JpegFormCase{"long_trailer", [](const QString& f) { writeBytes(f, plainJpeg() + QByteArray(70000, 't')); }},
        // Segments before the scan longer than the head's first read.
        JpegFormCase{"long_head",
                     [](const QString& f) { writeBytes(f, withComment(withComment(plainJpeg(), 60000), 60000)); }}),
    [](const ::testing::TestParamInfo<JpegFormCase>& info) { return std::string(info.param.name); });

// A JPEG cut short or without its end marker is not taken as it is: the
// decoding path, which tells the damage, gets it.
TEST_F(ImageDocumentsTest, DamagedJpegIsNotTakenAsItIsAndLoadingItFails)
{
    // The long comment makes the part before the scan big enough to be cut: 20000 bytes end in the
    // middle of the 30000-byte comment. Taking off two bytes removes just the end marker, and
    // taking off 40 some of the coded picture as well.
    const QByteArray whole = withComment(plainJpeg(), 30000);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {{"cut_in_scan", whole.left(whole.size() - 40)},
                 {"no_end_marker", whole.left(whole.size() - 2)},
                 {"cut_in_head", whole.left(20000)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString jpeg = path(QLatin1String(c.name) + QStringLiteral(".jpg"));
        writeBytes(jpeg, c.bytes);
        EXPECT_FALSE(core.AppendPdfPageUnchanged(jpeg));
        // A refused file must leave nothing behind in the pending document, so that the caller can
        // send the same page down the decoding path without getting it twice.
        EXPECT_EQ(core.pendingPdfPages(), 0);
        // The decoding path must report these files as well; otherwise a cut photo would go into a
        // document without a word.
        EXPECT_NE(readers::errorNumberOf([&] { core.OpenImageFile(jpeg); }), 0);
    }
}

// A page file replaced or rewritten after its page was added (same size)
// fails the write with its name; no file is left where the PDF would go.
TEST_F(ImageDocumentsTest, JpegReplacedAfterItsPageWasAddedFailsTheWriteByName)
{
    const QByteArray bytes = plainJpeg();
    const struct {
        const char* name;
        std::function<void(const QString&)> change;
    } cases[] = {{"replaced",
                  [&](const QString& f) {
                      QByteArray other = bytes;
                      // The last two bytes are the end marker, so the byte before them belongs to
                      // the coded picture. Flipping one bit keeps the size and both markers, and
                      // neither a check of the size nor one of the ends would see the change.
                      other[other.size() - 3] = char(other[other.size() - 3] ^ 1);
                      writeBytes(f + QStringLiteral(".new"), other);
                      // The rename puts another file in place under the same name, in contrast to
                      // the next case, which changes the content of the same file.
                      ASSERT_EQ(::rename(QFile::encodeName(f + QStringLiteral(".new")).constData(),
                                         QFile::encodeName(f).constData()),
                                0);
                  }},
                 {"rewritten",
                  [&](const QString& f) {
                      // Opening for reading and writing does not empty the file, so one byte can
                      // be overwritten and the size stays.
                      QFile file(f);
                      ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                      file.seek(bytes.size() - 3);
                      file.write("x");
                      // Buffered data has to reach the file before its time is set. Written on
                      // closing, it would set the time back to the present.
                      file.flush();
                      // Later than the add by more than the clock's step.
                      ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(5),
                                                   QFileDevice::FileModificationTime));
                  }}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString jpeg = path(QLatin1String(c.name) + QStringLiteral(".jpg"));
        const QString target = path(QLatin1String(c.name) + QStringLiteral(".pdf"));
        writeBytes(jpeg, bytes);
        ASSERT_TRUE(core.AppendPdfPageUnchanged(jpeg));
        // The change falls between adding the page and writing the document, which is the span in
        // which the engine holds on to the path and not to the bytes.
        c.change(jpeg);
        QString message;
        try {
            core.WritePendingPdf(target);
        } catch (const EngineError& e) {
            message = e.description();
        }
        // The message must name the page file and say what happened to it, because a document may
        // have many pages and the user has to find the one to add again.
        EXPECT_TRUE(message.contains(jpeg) && message.contains(QStringLiteral("changed or replaced")))
            << message.toStdString();
        EXPECT_FALSE(QFileInfo::exists(target));
        EXPECT_EQ(core.pendingPdfPages(), 0);
    }
    // Neither the failed PDFs nor a temporary file may be left; the page files themselves are the
    // whole content of the folder.
    EXPECT_EQ(strays({QStringLiteral("replaced.jpg"), QStringLiteral("rewritten.jpg")}), QStringList());
}

// A bilevel TIFF page written by libtiff: black in the left half, one
// strip unless rowsPerStrip is given.
void writeBilevelTiff(const QString& file, uint16_t photometric, uint16_t compression, uint32_t rowsPerStrip = 0,
                      uint16_t orientation = ORIENTATION_TOPLEFT)
{
    RawPage p = monoPage(120, 50, compression);
    // The fixture's bits mean black where they are 1. For min-is-black they are inverted along
    // with the tag, so both kinds show the same picture and differ in its coding alone.
    if (photometric == PHOTOMETRIC_MINISBLACK)
        for (char& c : p.rows)
            c = char(~uchar(c));
    TIFF* t = TIFFOpen(QFile::encodeName(file).constData(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, p.w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, p.h);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(t, TIFFTAG_ORIENTATION, orientation);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip ? rowsPerStrip : p.h);
    // The two directions differ on purpose: a page that used one resolution for both sides would
    // come out with a wrong height.
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 300.0f);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 150.0f);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    // 120 pixels of one bit take 15 bytes, which is the distance from row to row.
    for (uint32_t y = 0; y < p.h; ++y)
        ASSERT_GE(TIFFWriteScanline(t, p.rows.data() + y * 15, y, 0), 0);
    ASSERT_TRUE(TIFFWriteDirectory(t));
    TIFFClose(t);
}

// Returns the first strip still coded, as it lies in the file. An empty result stands for a file
// that does not open or a strip that cannot be read in full.
QByteArray firstRawStrip(const QString& file)
{
    TIFF* t = TIFFOpen(QFile::encodeName(file).constData(), "r");
    if (!t)
        return {};
    QByteArray data(qsizetype(TIFFRawStripSize(t, 0)), '\0');
    if (TIFFReadRawStrip(t, 0, data.data(), data.size()) != data.size())
        data.clear();
    TIFFClose(t);
    return data;
}

struct UnchangedG4Case {
    const char* name;
    uint16_t photometric, compression;
    // 0 puts the whole page into one strip.
    uint32_t rowsPerStrip;
    uint16_t orientation;
    int colourFormat;
    bool asItIs;   // goes in without decoding
    bool blackIs1; // then: the 1 bits of the data are black
};

class UnchangedG4Test : public ImageDocumentsTest, public ::testing::WithParamInterface<UnchangedG4Case> {};

// A G4 page goes into the PDF from its TIFF directory alone, its strip as it
// lies in the file; any other bilevel page is left to the decoding path.
TEST_P(UnchangedG4Test, SingleStripG4PageGoesInWithItsStripUnchanged)
{
    const UnchangedG4Case c = GetParam();
    const QString tif = path("fax.tif");
    writeBilevelTiff(tif, c.photometric, c.compression, c.rowsPerStrip, c.orientation);
    core.setColourFormat(c.colourFormat);
    // A small picture of another size is placed in the engine first. Its width of 7 afterwards
    // shows that the page was added without loading the TIFF.
    core.setBitmapHandle(plain(7, 7, qRgb(1, 2, 3))); // the box is not touched
    ASSERT_EQ(core.AppendPdfPageUnchanged(tif), c.asItIs);
    EXPECT_EQ(core.PixelWidth(), 7);
    if (!c.asItIs) {
        // A refusal comes back as false and not as an error, and it adds no page. The rest of the
        // test is about accepted pages.
        EXPECT_EQ(core.pendingPdfPages(), 0);
        return;
    }
    core.WritePendingPdf(path("fax.pdf"));
    EXPECT_EQ(readers::qpdfCheck(path("fax.pdf")), QString());
    const std::vector<PdfFacts> pages = readPdf(path("fax.pdf"));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].filter, "/CCITTFaxDecode");
    EXPECT_EQ(pages[0].colourSpace, "/DeviceGray");
    EXPECT_EQ(pages[0].bits, 1);
    EXPECT_EQ(pages[0].imageWidth, 120);
    EXPECT_EQ(pages[0].imageHeight, 50);
    // PDF takes 0 bits of fax data as black unless /BlackIs1 is set. The key has to follow the
    // photometric tag of the TIFF, or the unchanged data would show as a negative.
    EXPECT_EQ(pages[0].blackIs1, c.blackIs1);
    EXPECT_TRUE(pages[0].raw == firstRawStrip(tif).toStdString()) << "G4 data changed";
    // The strip reader returns nothing when it fails, and two empty strings would be equal; this
    // keeps such a failure from passing.
    EXPECT_FALSE(pages[0].raw.empty());
    // 120 x 50 pixels at 300 x 150 dpi.
    EXPECT_NEAR(pages[0].width, 28.8, 0.01);
    // 120 * 72 / 300 = 28.8 and 50 * 72 / 150 = 24, each side with its own resolution.
    EXPECT_NEAR(pages[0].height, 24.0, 0.01);
    EXPECT_EQ(pages[0].rotate, 0);
}

// The first three cases show that formats 0, -1 and 6 let the strip through. Each of the other
// three changes one thing that forbids it: the orientation, the compression or a colour format
// that is not bilevel.
INSTANTIATE_TEST_SUITE_P(
    Pages, UnchangedG4Test,
    ::testing::Values(
        UnchangedG4Case{"min_is_white", PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, 0, ORIENTATION_TOPLEFT, 0, true,
                        false},
        UnchangedG4Case{"min_is_black", PHOTOMETRIC_MINISBLACK, COMPRESSION_CCITTFAX4, 0, ORIENTATION_TOPLEFT, -1,
                        true, true},
        UnchangedG4Case{"mono_format", PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, 0, ORIENTATION_TOPLEFT, 6, true,
                        false},
        UnchangedG4Case{"turned", PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, 0, ORIENTATION_BOTRIGHT, 0, false,
                        false},
        UnchangedG4Case{"packbits", PHOTOMETRIC_MINISWHITE, COMPRESSION_PACKBITS, 0, ORIENTATION_TOPLEFT, 0, false,
                        false},
        // 256 colours is no bilevel form.
        UnchangedG4Case{"palette_format", PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, 0, ORIENTATION_TOPLEFT, 1,
                        false, false}),
    [](const ::testing::TestParamInfo<UnchangedG4Case>& info) { return std::string(info.param.name); });

// The fill order tells which end of a byte holds the first pixel. A rowsPerStrip of 0 asks for a
// single strip, which leaves the bit order as the one reason for coding the page again.
struct JoinedG4Case {
    const char* name;
    uint16_t photometric;
    uint32_t rowsPerStrip;
    uint16_t fill;
};

class JoinedG4Test : public ImageDocumentsTest, public ::testing::WithParamInterface<JoinedG4Case> {};

// A G4 page whose data cannot go in as it lies (several strips, each coded
// afresh, or its bits in the other order) goes in as one fax stream coded
// again: unchanged from its file, and loaded in the formats that keep G4
// pages. Poppler decodes every pixel as libtiff reads the source.
TEST_P(JoinedG4Test, G4StripsGoInAsOneFaxStreamOfTheSamePixels)
{
    const JoinedG4Case c = GetParam();
    const QString tif = path("strips.tif");
    writeRaggedG4Tiff(tif, c.photometric, c.rowsPerStrip, c.fill);
    // The picture as libtiff decodes it from the strips is the reference for all three ways of
    // adding the page.
    const QImage source = readers::tiffImage(tif, 0);
    ASSERT_FALSE(source.isNull());
    struct Way {
        const char* name;
        int colourFormat;
        bool loaded;
    };
    // The page is added from its path alone and then twice from the loaded picture. Format 0 names
    // 24-bit colour and still has to keep a fax page as fax data.
    for (const Way way : {Way{"unchanged", 0, false}, Way{"loaded, 24-bit", 0, true}, Way{"loaded, as it is", -1, true}}) {
        SCOPED_TRACE(way.name);
        core.setColourFormat(way.colourFormat);
        if (way.loaded) {
            core.OpenImageFile(tif);
            core.setColourFormat(way.colourFormat);
            core.AppendPdfPage(0);
        } else {
            ASSERT_TRUE(core.AppendPdfPageUnchanged(tif));
        }
        const QString pdf = path("strips.pdf");
        core.WritePendingPdf(pdf);
        EXPECT_EQ(readers::qpdfCheck(pdf), QString());
        EXPECT_EQ(readers::pdfImageEncodings(pdf), QStringList{QStringLiteral("ccitt")});
        const std::vector<PdfFacts> pages = readPdf(pdf);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].filter, "/CCITTFaxDecode");
        EXPECT_EQ(pages[0].colourSpace, "/DeviceGray");
        EXPECT_EQ(pages[0].bits, 1);
        // Coding the page again must not change which bit means black, so the key still follows
        // the source's photometric tag.
        EXPECT_EQ(pages[0].blackIs1, c.photometric == PHOTOMETRIC_MINISBLACK);
        const std::vector<QImage> decoded = readers::pdfImagesDecoded(pdf);
        ASSERT_EQ(decoded.size(), 1u);
        // Both pictures were decoded independently of the engine, so equality means that no row
        // was lost or doubled where two strips meet.
        EXPECT_TRUE(decoded[0] == source) << "pixels differ from the source";
    }
}

// The page has 77 rows. Strips of 40 rows give 40 and 37, strips of 16 give four full ones and a
// last one of 13, and a strip for each row gives 77 that all have to be joined.
INSTANTIATE_TEST_SUITE_P(
    Pages, JoinedG4Test,
    ::testing::Values(JoinedG4Case{"two_strips", PHOTOMETRIC_MINISWHITE, 40, FILLORDER_MSB2LSB},
                      // The last strip is shorter than the others.
                      JoinedG4Case{"short_last_strip", PHOTOMETRIC_MINISWHITE, 16, FILLORDER_MSB2LSB},
                      JoinedG4Case{"strip_a_row_min_is_black", PHOTOMETRIC_MINISBLACK, 1, FILLORDER_MSB2LSB},
                      JoinedG4Case{"one_strip_lsb_first", PHOTOMETRIC_MINISWHITE, 0, FILLORDER_LSB2MSB}),
    [](const ::testing::TestParamInfo<JoinedG4Case>& info) { return std::string(info.param.name); });

// A bilevel page whose fax data cannot go in as it is (here a turned one)
// still goes in as one bit a pixel in the formats that keep G4 pages, not as
// the 24-bit pixels those formats name: the pixels the loader gives.
TEST_F(ImageDocumentsTest, BilevelPageThatCannotKeepItsFaxDataGoesInAsOneBitPixels)
{
    const QString tif = path("turned.tif");
    writeRaggedG4Tiff(tif, PHOTOMETRIC_MINISWHITE, 16, FILLORDER_MSB2LSB, ORIENTATION_BOTRIGHT);
    for (int format : {0, -1}) {
        SCOPED_TRACE(format);
        core.OpenImageFile(tif);
        // Taken from the engine before the page is written and turned into a plain 32-bit form, so
        // that the pixels can be compared whatever form the loader chose.
        const QImage loaded = core.PictureObject().convertToFormat(QImage::Format_RGB32);
        core.setColourFormat(format);
        core.AppendPdfPage(0);
        const QString pdf = path("turned.pdf");
        core.WritePendingPdf(pdf);
        EXPECT_EQ(readers::qpdfCheck(pdf), QString());
        const std::vector<PdfFacts> pages = readPdf(pdf);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].filter, "/FlateDecode");
        EXPECT_EQ(pages[0].colourSpace, "/DeviceGray");
        EXPECT_EQ(pages[0].bits, 1);
        EXPECT_EQ(pages[0].imageWidth, 203);
        EXPECT_EQ(pages[0].imageHeight, 77);
        // Decoded by qpdf: the loaded pixels, 26 bytes a row.
        ASSERT_EQ(loaded.size(), QSize(203, 77));
        // The page is opened again with qpdf because readPdf keeps the coded bytes, and here the
        // decoded pixels are needed.
        QPDF doc;
        doc.processFile(QFile::encodeName(pdf).constData());
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(doc).getAllPages()) {
            for (auto& [name, image] : page.getImages()) {
                (void)name;
                const std::shared_ptr<Buffer> data = image.getStreamData(qpdf_dl_generalized);
                // 203 pixels take 26 bytes a row, of which the last 5 bits are padding; with 77
                // rows that makes 2002 bytes.
                ASSERT_EQ(data->getSize(), size_t(26 * 77));
                int wrong = 0;
                for (int y = 0; y < 77; ++y)
                    for (int x = 0; x < 203; ++x) {
                        // The leftmost pixel is the highest bit of its byte: pixel 10 is found in
                        // byte 1 after a shift by 7 - 2 = 5. In one-bit /DeviceGray a 1 is white.
                        const bool white = (data->getBuffer()[y * 26 + x / 8] >> (7 - x % 8)) & 1;
                        wrong += white != (qGray(loaded.pixel(x, y)) > 127);
                    }
                // The mismatches are counted and checked once, since an expectation for each of
                // the 15,631 pixels would flood the output when the page is inverted or turned.
                EXPECT_EQ(wrong, 0);
            }
        }
    }
}

// The strip is read again from its file when the document is written: a
// file changed meanwhile fails the write instead of giving a wrong page.
TEST_F(ImageDocumentsTest, UnchangedG4PageOfAFileChangedMeanwhileFailsTheWrite)
{
    const QString tif = path("fax.tif");
    writeBilevelTiff(tif, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4);
    const QByteArray bytes = readBytes(tif);
    ASSERT_TRUE(core.AppendPdfPageUnchanged(tif));
    // Cutting the end off stands for a file that another program rewrote after the page had been
    // added.
    writeBytes(tif, bytes.left(bytes.size() - 10));
    EXPECT_NE(readers::errorNumberOf([&] { core.WritePendingPdf(path("fax.pdf")); }), 0);
    EXPECT_FALSE(QFileInfo::exists(path("fax.pdf")));
}

// ---- pending documents

// Pages that could take a document past what a classic TIFF's 32-bit
// offsets reach move it into a BigTIFF; the pages already written come along
// unchanged. The limit is lowered here so that a few huge blank PackBits pages
// show the switch without writing gigabytes.
TEST_F(ImageDocumentsTest, ADocumentThatOutgrowsClassicTiffBecomesBigTiff)
{
    // Sets the lowered limit for as long as the object lives. The destructor ends it even when a
    // failed ASSERT leaves the test early, so later tests do not run with it.
    struct Limit {
        explicit Limit(qint64 bytes) { imageoutput::setClassicTiffLimitForTest(bytes); }
        ~Limit() { imageoutput::setClassicTiffLimitForTest(0); }
    };
    const QRgb colours[] = {qRgb(200, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 200), qRgb(255, 255, 255),
                            qRgb(255, 255, 255)};
    // As 24-bit pixels the first three pages take under 200,000 bytes each, and the fourth takes
    // 2400 * 1600 * 3 = 11.5 million. Three pages are therefore in the classic file when the
    // switch has to happen, and a further one follows it.
    const QSize sizes[] = {{300, 200}, {310, 200}, {320, 200}, {2400, 1600}, {2500, 1600}};
    // Builds the same document under another name, starting from no pending pages, so that two
    // runs differ in the limit alone.
    const auto writeDocument = [&](const QString& name, int pages) {
        core.DiscardPendingPages();
        core.setColourFormat(0);
        core.setTiffCompressionMode(1);
        for (int i = 0; i < pages; ++i) {
            QImage img(sizes[i], QImage::Format_RGB32);
            img.fill(colours[i]);
            core.setBitmapHandle(img);
            core.AppendTiffPage(i + 1);
        }
        core.WritePendingTiff(path(name));
    };
    const auto isBigTiff = [](const QString& file) {
        TIFF* t = TIFFOpen(QFile::encodeName(file).constData(), "r");
        // A file that does not open counts as not big, so the check for the classic file needs the
        // page checks beside it to mean much.
        const bool big = t && TIFFIsBigTIFF(t);
        if (t)
            TIFFClose(t);
        return big;
    };

    // The comparison run with the normal limit: the same five pages stay classic, so the pages
    // themselves do not cause the switch.
    writeDocument(QStringLiteral("classic.tif"), 5);
    EXPECT_FALSE(isBigTiff(path("classic.tif")));
    {
        const Limit limit(4 * 1024 * 1024); // the fourth page's pixels alone pass it
        writeDocument(QStringLiteral("big.tif"), 5);
    }
    // The finished file is smaller than the limit because PackBits shrinks the blank pages. The
    // switch goes by what a page could take and not by what it took in the end.
    EXPECT_LT(QFileInfo(path("big.tif")).size(), 4 * 1024 * 1024);
    EXPECT_TRUE(isBigTiff(path("big.tif")));
    const std::vector<readers::TiffPage> pages = readers::tiffPages(path("big.tif"));
    ASSERT_EQ(pages.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(QSize(int(pages[size_t(i)].w), int(pages[size_t(i)].h)), sizes[i]);
        EXPECT_EQ(pages[size_t(i)].compression, COMPRESSION_PACKBITS);
        EXPECT_EQ(pages[size_t(i)].subfile, uint32_t(FILETYPE_PAGE));
        EXPECT_FLOAT_EQ(pages[size_t(i)].xres, 72.0f);
        // The bottom right pixel is the last one written, so its colour shows that the page came
        // across to its end.
        EXPECT_EQ(readers::tiffPixel(path("big.tif"), i, sizes[i].width() - 1, sizes[i].height() - 1), colours[i]);
    }
    EXPECT_EQ(strays({QStringLiteral("classic.tif"), QStringLiteral("big.tif")}), QStringList());
    // Switching over needs a second work file beside the first; neither may remain once the
    // document is written.
    EXPECT_TRUE(QDir(work.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// The format is decided before the first page from the page files' headers:
// pages that may pass the classic limit give a BigTIFF from its first byte
// (never a classic file copied into one midway); smaller ones stay classic.
TEST_F(ImageDocumentsTest, PlannedPagesPastTheClassicLimitMakeABigTiffFromTheFirstPage)
{
    // Here the lowered limit covers the whole test, as it has to be in force both while planning
    // and while writing.
    struct Limit {
        explicit Limit(qint64 bytes) { imageoutput::setClassicTiffLimitForTest(bytes); }
        ~Limit() { imageoutput::setClassicTiffLimitForTest(0); }
    } limit(4 * 1024 * 1024);
    // Small files that declare large pages: 1200 x 800 RGB is 2.9 MB of pixels.
    const QString large = path("large.png"), small = path("small.png");
    // Two such pages take 5.76 million bytes as colour and pass the limit of 4,194,304, while one
    // takes 2.88 million and does not. A small page needs 28,800, so four of them stay far below.
    ASSERT_TRUE(plain(1200, 800, qRgb(255, 255, 255)).save(large));
    ASSERT_TRUE(plain(120, 80, qRgb(255, 255, 255)).save(small));
    // Reads the first four bytes of the single file in the work folder. With no file or with
    // several it returns nothing, which then matches neither header.
    const auto headerOfWorkFile = [&] {
        const QStringList inWork = QDir(work.path()).entryList(QDir::Files | QDir::Hidden);
        return inWork.size() == 1 ? readBytes(QDir(work.path()).filePath(inWork[0])).left(4) : QByteArray();
    };
    const auto isBigTiff = [](const QString& file) {
        TIFF* t = TIFFOpen(QFile::encodeName(file).constData(), "r");
        const bool big = t && TIFFIsBigTIFF(t);
        if (t)
            TIFFClose(t);
        return big;
    };
    struct Plan {
        const char* name;
        QStringList files;
        int colourFormat;
        int compression;
        bool big;
    };
    const Plan plans[] = {
        {"two large pages in colour", {large, large}, 0, 0, true},
        {"as they are: taken as colour", {large, small, large}, -1, 1, true},
        {"one large page", {large}, 0, 0, false},
        {"small pages", {small, small, small, small}, 0, 0, false},
        // 1 bit per pixel at most eight times over: 0.96 MB a page.
        {"two large pages in G4", {large, large}, 0, 2, false},
        {"unreadable files count for nothing", {path("missing.png"), path("missing.png")}, 0, 0, false},
    };
    for (const Plan& p : plans) {
        SCOPED_TRACE(p.name);
        core.DiscardPendingPages();
        core.setColourFormat(p.colourFormat);
        core.setTiffCompressionMode(p.compression);
        std::vector<QSize> sizes;
        // The sizes come from the files as they declare them; a file that is missing gives a size
        // that adds nothing to the plan.
        for (const QString& file : p.files)
            sizes.push_back(imagecodecs::declaredSize(file));
        // The plan has to be made before the first page is added, because that page creates the
        // work file and with it fixes the format.
        core.PlanPendingTiff(sizes);
        // The pages really added are tiny and the same for each plan, so a big header can come
        // from the planned sizes alone.
        core.setBitmapHandle(plain(30, 20, qRgb(0, 0, 0)));
        core.AppendTiffPage(1);
        // After II for little-endian comes the version number: 43, the character +, for BigTIFF
        // and 42, the character *, for a classic file. It is read after one page, when nothing
        // could have made the engine switch over yet.
        EXPECT_EQ(headerOfWorkFile(), p.big ? QByteArray("II+\0", 4) : QByteArray("II*\0", 4));
        core.AppendTiffPage(2);
        core.WritePendingTiff(path("out.tif"));
        EXPECT_EQ(isBigTiff(path("out.tif")), p.big);
        EXPECT_EQ(readers::tiffPages(path("out.tif")).size(), 2u);
    }
}

TEST_F(ImageDocumentsTest, PendingPagesLiveInAWorkFileThatIsNoTifAndGoWhenDiscarded)
{
    core.setBitmapHandle(plain(10, 10, qRgb(255, 0, 0)));
    core.AppendTiffPage(1);
    core.AppendTiffPage(2);
    core.AppendPdfPage(1);
    // One work file per pending document: the TIFF pages, and the PDF pages' image data.
    const QStringList inWork = QDir(work.path()).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(inWork.size(), 2);
    // A work file named like a TIFF could be taken for a finished document by a program or a user
    // looking into the folder.
    for (const QString& name : inWork) {
        EXPECT_FALSE(name.endsWith(QLatin1String(".tif"), Qt::CaseInsensitive)) << name.toStdString();
        EXPECT_FALSE(name.endsWith(QLatin1String(".tiff"), Qt::CaseInsensitive)) << name.toStdString();
    }

    core.DiscardPendingPages();
    EXPECT_TRUE(QDir(work.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // Writing without pending pages is no error and creates nothing, so a caller need not check
    // first whether there are any.
    core.WritePendingTiff(path("none.tif"));
    core.WritePendingPdf(path("none.pdf"));
    EXPECT_FALSE(QFileInfo::exists(path("none.tif")));
    EXPECT_FALSE(QFileInfo::exists(path("none.pdf")));

    // A new run starts from nothing.
    core.AppendTiffPage(1);
    // The document has one page although two were added before the discard, so nothing of the
    // earlier run is left.
    core.WritePendingTiff(path("one.tif"));
    EXPECT_EQ(readers::tiffPages(path("one.tif")).size(), 1u);
    EXPECT_TRUE(QDir(work.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(ImageDocumentsTest, EmptyBoxCannotBeAppendedOrSaved)
{
    // No picture was ever put into this engine. Each way of writing must report that with the same
    // error and do so before it creates a file, which the last check confirms.
    EXPECT_EQ(readers::errorNumberOf([&] { core.AppendTiffPage(1); }), kErrNoImage);
    EXPECT_EQ(readers::errorNumberOf([&] { core.AppendPdfPage(1); }), kErrNoImage);
    EXPECT_EQ(readers::errorNumberOf([&] { core.SaveImageFile(path("x.png")); }), kErrNoImage);
    EXPECT_EQ(readers::errorNumberOf([&] { core.EncodedSize(7); }), kErrNoImage);
    EXPECT_EQ(readers::errorNumberOf([&] { core.InsertIntoTiffFile(path("a.tif"), QString(), 0); }), kErrNoImage);
    EXPECT_TRUE(strays({}).isEmpty());
}

// ---- insertion

struct TiffLayout {
    // The name appears in messages, while the mode is handed to TIFFOpen by fivePages.
    const char* name;
    const char* mode;
};

// GoogleTest finds this function by the type of its argument, so it must stay in the same
// namespace as the struct. Without it a failing parameter is printed as raw bytes.
void PrintTo(const TiffLayout& layout, std::ostream* os) { *os << layout.name; }

class TiffInsertionTest : public ImageDocumentsTest, public ::testing::WithParamInterface<TiffLayout> {};

TEST_P(TiffInsertionTest, PagesGoBeforeTheGivenPageOrAfterTheLast)
{
    struct Case {
        const char* name;
        // A position counts from 1 and names the page to insert before; 0, or a number past the
        // last page, adds at the end. Each entry counts the pages as they stand after the ones
        // before it: with 1, 2, 3 page 21 goes first, 22 before page 2 and 23 before page 3, which
        // gives 21, 22, 23, 11.
        std::vector<int> positions; // one inserted page per entry, widths 21, 22, 23 ...
        std::vector<uint32_t> widths;
    } cases[] = {
        {"beginning", {1, 2, 3}, {21, 22, 23, 11, 12, 13, 14, 15}},
        {"end", {0, 0, 0}, {11, 12, 13, 14, 15, 21, 22, 23}},
        {"middle", {3}, {11, 12, 21, 13, 14, 15}},
        {"past the last", {99}, {11, 12, 13, 14, 15, 21}},
        {"before the last", {5}, {11, 12, 13, 14, 21, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QStringLiteral("five.tif"));
        // The file is built anew for each case, as the insertions change it in place.
        fivePages(file, GetParam().mode);
        for (size_t i = 0; i < c.positions.size(); ++i) {
            // New pages are 21 pixels wide and up, old ones at most 15, so the width alone tells
            // later which colour a page must have.
            core.setBitmapHandle(plain(int(21 + i), 9, qRgb(255, 0, 0)));
            core.InsertIntoTiffFile(file, file, c.positions[i]);
        }
        const std::vector<readers::TiffPage> pages = readers::tiffPages(file);
        EXPECT_EQ(widthsOf(pages), c.widths);
        // Old pages keep their pixels; new ones are red.
        for (size_t i = 0; i < c.widths.size(); ++i)
            EXPECT_EQ(readers::tiffPixel(file, int(i), 3, 2), c.widths[i] > 20 ? qRgb(255, 0, 0) : qRgb(5, 5, 5));
        EXPECT_TRUE(strays({QStringLiteral("five.tif")}).isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, TiffInsertionTest,
                         ::testing::Values(TiffLayout{"classic little-endian", "wl"},
                                           TiffLayout{"classic big-endian", "wb"}, TiffLayout{"BigTIFF", "w8"}),
                         [](const auto& info) {
                             // The names in the table contain spaces and hyphens, which a test
                             // name may not. The second letter of the mode picks a plain one: l,
                             // b, and anything else for BigTIFF.
                             return std::string(info.param.mode[1] == 'l'   ? "Little"
                                                : info.param.mode[1] == 'b' ? "Big"
                                                                            : "BigTiff");
                         });

TEST_F(ImageDocumentsTest, TiffInsertionToAnotherTargetLeavesTheSourceAndCarriesDescriptiveTags)
{
    const QString source = path("source.tif"), target = path("target.tif");
    fivePages(source);
    const QByteArray before = readBytes(source);
    core.setBitmapHandle(plain(30, 9, qRgb(0, 0, 255)));
    // The metadata is taken as a copy, changed and set again, so the page gets the tags without a
    // file having to be read for them.
    ImageMetadata raw = core.metadata();
    raw.exiv2().exif["Exif.Image.Software"] = "Velora ZeradUvir";
    // A tag of this group lives in a separate EXIF directory. It is set to see that an inserted
    // page takes the descriptive tags of the main directory and gets no EXIF directory, which is
    // checked below.
    raw.exiv2().exif["Exif.Photo.UserComment"] = "charset=Ascii kept out";
    core.setMetadata(raw);
    core.setTiffCompressionMode(1);
    core.InsertIntoTiffFile(source, target, 2);
    // With another target the source is only read, and its bytes must stay exactly the same.
    EXPECT_EQ(readBytes(source), before);
    const std::vector<readers::TiffPage> pages = readers::tiffPages(target);
    EXPECT_EQ(widthsOf(pages), (std::vector<uint32_t>{11, 30, 12, 13, 14, 15}));
    EXPECT_EQ(pages[1].software, "Velora ZeradUvir");
    EXPECT_FALSE(pages[1].exifIfd);
    EXPECT_EQ(pages[1].compression, COMPRESSION_PACKBITS);
    EXPECT_EQ(pages[1].subfile, uint32_t(FILETYPE_PAGE));
}

TEST_F(ImageDocumentsTest, TiffInsertionIntoAMissingFileMakesOnePageAndRefusesOtherFormats)
{
    core.setBitmapHandle(plain(12, 8, qRgb(0, 255, 0)));
    core.InsertIntoTiffFile(path("new.tif"), QString(), 1);
    EXPECT_EQ(widthsOf(readers::tiffPages(path("new.tif"))), std::vector<uint32_t>{12});

    saveQt(markedImage(8, 8), path("picture.png"), "png");
    const QByteArray png = readBytes(path("picture.png"));
    // An existing file of another format must not be replaced by a new one-page TIFF, as would
    // happen if it were treated like a missing file.
    EXPECT_EQ(readers::errorNumberOf([&] { core.InsertIntoTiffFile(path("picture.png"), QString(), 0); }),
              kErrCannotDecode);
    EXPECT_EQ(readBytes(path("picture.png")), png);
    // Negative positions are refused. 0 already means the end, so no special meaning is left for
    // them.
    EXPECT_EQ(readers::errorNumberOf([&] { core.InsertIntoTiffFile(path("new.tif"), QString(), -1); }),
              kErrBadArgument);
    EXPECT_TRUE(strays({QStringLiteral("new.tif"), QStringLiteral("picture.png")}).isEmpty());
}

TEST_F(ImageDocumentsTest, DamagedTiffTargetIsRefusedUnchanged)
{
    // An IFD chain that loops back to itself, an IFD past the end, a header only.
    const std::vector<Entry> entries = {{256, 3, 4}, {257, 3, 4}, {258, 3, 8}, {262, 3, 1}};
    // The last of these gives 65535 as the place of its first directory in a file of eight bytes.
    const QByteArray cases[] = {
        tiffHeaderBytes(entries, 8, 16),
        tiffHeaderBytes(entries, 100000, 16),
        QByteArray("II*\0\xFF\xFF\x00\x00", 8),
    };
    core.setBitmapHandle(plain(12, 8, qRgb(0, 255, 0)));
    for (const QByteArray& bytes : cases) {
        writeBytes(path("bad.tif"), bytes);
        EXPECT_EQ(readers::errorNumberOf([&] { core.InsertIntoTiffFile(path("bad.tif"), QString(), 1); }),
                  kErrCannotDecode);
        // Refusing is not enough: the damaged file may still be of use to its owner, so its bytes
        // must be the same as before.
        EXPECT_EQ(readBytes(path("bad.tif")), bytes);
        EXPECT_TRUE(strays({QStringLiteral("bad.tif")}).isEmpty());
    }
}

TEST_F(ImageDocumentsTest, PdfInsertionPutsPagesInOrder)
{
    struct Case {
        const char* name;
        // Positions mean the same as for TIFF files: the page to insert before, counted from 1,
        // with 0 or a number past the end adding after the last page.
        std::vector<int> positions;
        std::vector<int> widths;
    } cases[] = {
        {"beginning", {1, 2}, {21, 22, 100, 200, 300}},
        {"middle", {2}, {100, 21, 200, 300}},
        {"end", {0, 0}, {100, 200, 300, 21, 22}},
        {"past the last", {7}, {100, 200, 300, 21}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path("three.pdf");
        writePdfOfWidths(file, {100, 200, 300});
        for (size_t i = 0; i < c.positions.size(); ++i) {
            // Without a resolution one pixel is one unit, so the pages come out 21 and 22 wide and
            // cannot be confused with the old ones of 100 to 300.
            core.setBitmapHandle(plain(int(21 + i), 9, qRgb(255, 0, 0)));
            core.InsertIntoPdfFile(file, file, c.positions[i]);
        }
        EXPECT_EQ(readers::qpdfCheck(file), QString());
        EXPECT_EQ(widthsOf(readPdf(file)), c.widths);
        EXPECT_TRUE(strays({QStringLiteral("three.pdf")}).isEmpty());
    }
}

TEST_F(ImageDocumentsTest, PdfInsertionIntoACopyOrAMissingFile)
{
    writePdfOfWidths(path("source.pdf"), {100, 200});
    const QByteArray before = readBytes(path("source.pdf"));
    const QString jpeg = path("photo.jpg");
    saveQt(markedImage(40, 20), jpeg, "jpeg", 90);
    core.OpenImageFile(jpeg);
    core.InsertIntoPdfFile(path("source.pdf"), path("copy.pdf"), 1);
    EXPECT_EQ(readBytes(path("source.pdf")), before);
    const std::vector<PdfFacts> pages = readPdf(path("copy.pdf"));
    // Qt writes JPEGs at 96 dpi: 40 px are 30 pt.
    EXPECT_EQ(widthsOf(pages), (std::vector<int>{30, 100, 200}));
    // An unedited JPEG keeps its data when it is inserted into an existing PDF too, not just in a
    // pending document.
    EXPECT_EQ(pages[0].filter, "/DCTDecode");
    EXPECT_TRUE(pages[0].raw == readBytes(jpeg).toStdString());

    // The file does not exist, so the page becomes a PDF of its own, and position 3 is taken as
    // the end of an empty document.
    core.InsertIntoPdfFile(path("fresh.pdf"), QString(), 3);
    EXPECT_EQ(readers::qpdfCheck(path("fresh.pdf")), QString());
    EXPECT_EQ(widthsOf(readPdf(path("fresh.pdf"))), std::vector<int>{30});
}

// A file cut short and without a cross-reference table; qpdf mends the table.
QByteArray pdfWithoutTable(const QByteArray& objects, int size)
{
    // There is a trailer but neither an xref table nor a startxref line, so qpdf has to search the
    // file for objects. The size is given by the caller and has to be one more than the highest
    // object number meant.
    return "%PDF-1.4\n" + objects + "trailer\n<< /Root 1 0 R /Size " + QByteArray::number(size) + " >>\n%%EOF\n";
}

// The numbers are tied together: the catalog is object 1 and points to the page tree as object 2,
// whose page is object 3. Each case supplies its own object 2 or leaves it out.
const QByteArray kCatalog = "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
const QByteArray kPage = "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>\nendobj\n";

TEST_F(ImageDocumentsTest, DamagedPdfTargetIsRefusedUnchanged)
{
    const QByteArray cases[] = {
        QByteArray("this is no PDF at all"),
        QByteArray("%PDF-1.4\n1 0 obj << /Type /Catalog"),
        // The head of a PDF: the catalog names a page tree the file no longer holds.
        pdfWithoutTable(kCatalog, 3),
        // The tree names a second page the file no longer holds.
        pdfWithoutTable(kCatalog + "2 0 obj\n<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>\nendobj\n" + kPage, 5),
    };
    core.setBitmapHandle(plain(12, 8, qRgb(0, 255, 0)));
    for (const QByteArray& bytes : cases) {
        // Adding at the end and inserting before a page are both tried, since the damage must be
        // found whichever place in the page tree is touched.
        for (int position : {0, 1}) {
            SCOPED_TRACE(bytes.left(60).toStdString() + " at " + std::to_string(position));
            writeBytes(path("bad.pdf"), bytes);
            EXPECT_EQ(readers::errorNumberOf([&] { core.InsertIntoPdfFile(path("bad.pdf"), QString(), position); }),
                      kErrCannotDecode);
            EXPECT_EQ(readBytes(path("bad.pdf")), bytes);
            EXPECT_TRUE(strays({QStringLiteral("bad.pdf")}).isEmpty());
        }
    }
}

TEST_F(ImageDocumentsTest, PdfWhoseTableIsMendedTakesThePagesWithAllItsOwn)
{
    // Here the tree names just the one page that is there, in contrast to the refused files: the
    // table is missing, but no page is, so the file may be mended and used.
    const QByteArray bytes =
        pdfWithoutTable(kCatalog + "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n" + kPage, 4);
    for (int position : {0, 1}) {
        SCOPED_TRACE(position);
        writeBytes(path("mended.pdf"), bytes);
        core.setBitmapHandle(plain(12, 8, qRgb(0, 255, 0)));
        core.InsertIntoPdfFile(path("mended.pdf"), QString(), position);
        EXPECT_EQ(readers::qpdfCheck(path("mended.pdf")), QString());
        // The old page of width 100 has to be there beside the new one, on the side the position
        // asks for.
        EXPECT_EQ(widthsOf(readPdf(path("mended.pdf"))),
                  position == 1 ? (std::vector<int>{12, 100}) : (std::vector<int>{100, 12}));
    }
}

// ---- safe writing

TEST_F(ImageDocumentsTest, FailedWriteLeavesTheOldFileAndNoTemporaryFile)
{
    const QString tif = path("keep.tif"), pdf = path("keep.pdf"), png = path("keep.png");
    fivePages(tif);
    writePdfOfWidths(pdf, {100});
    saveQt(markedImage(8, 8), png, "png");
    const QByteArray tifBytes = readBytes(tif), pdfBytes = readBytes(pdf), pngBytes = readBytes(png);
    const QStringList files = {QStringLiteral("keep.tif"), QStringLiteral("keep.pdf"), QStringLiteral("keep.png")};
    core.setBitmapHandle(plain(12, 8, qRgb(0, 255, 0)));

    // The different ways a file gets written: saving a PNG and a TIFF, inserting into a TIFF and a
    // PDF, and writing each kind of pending document. All of them aim at a file that already
    // exists.
    const std::function<void()> writes[] = {
        [&] { core.SaveImageFile(png); },
        [&] { core.SaveImageFile(tif); },
        [&] { core.InsertIntoTiffFile(tif, QString(), 1); },
        [&] { core.InsertIntoPdfFile(pdf, QString(), 0); },
        [&] {
            core.AppendTiffPage(1);
            core.WritePendingTiff(tif);
        },
        [&] {
            core.AppendPdfPage(1);
            core.WritePendingPdf(pdf);
        },
    };
    for (const auto& write : writes) {
        // Applies to the next commit alone and is therefore set before each write. The failure
        // comes at the last step, when the new content is complete but not yet in place.
        imageoutput::failNextCommitForTest();
        EXPECT_EQ(readers::errorNumberOf(write), kErrFileAccess);
        // All three files are compared after each write, so damage to a file that was not the
        // target would show as well.
        EXPECT_EQ(readBytes(tif), tifBytes);
        EXPECT_EQ(readBytes(pdf), pdfBytes);
        EXPECT_EQ(readBytes(png), pngBytes);
        EXPECT_TRUE(strays(files).isEmpty()) << strays(files).join(' ').toStdString();
    }
    // A failed write empties its pending document.
    EXPECT_EQ(core.pendingTiffPages(), 0);
    EXPECT_EQ(core.pendingPdfPages(), 0);
}

TEST_F(ImageDocumentsTest, WriteIntoAReadOnlyFolderFails)
{
    const QString sub = path("locked");
    ASSERT_TRUE(QDir().mkdir(sub));
    const QString file = sub + QStringLiteral("/old.png");
    saveQt(markedImage(8, 8), file, "png");
    const QByteArray old = readBytes(file);
    // Read and execute without write: files in the folder can be found and read, but none can be
    // created or renamed there.
    QFile::setPermissions(sub, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Root may write regardless of the permissions, so the folder would not be locked and the test
    // would fail for the wrong reason. The permissions are put back before skipping so that the
    // folder can be cleaned up.
    if (::access(QFile::encodeName(sub).constData(), W_OK) == 0) {
        QFile::setPermissions(sub, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        GTEST_SKIP() << "permissions do not bind this user (root); the injected failure test covers the rule";
    }
    core.setBitmapHandle(plain(12, 8, qRgb(0, 255, 0)));
    // The old file itself is still writable. The save must fail all the same, as it needs to
    // create its new file in the folder and must not fall back to overwriting the old one.
    EXPECT_EQ(readers::errorNumberOf([&] { core.SaveImageFile(file); }), kErrFileAccess);
    EXPECT_EQ(readers::errorNumberOf([&] { core.InsertIntoPdfFile(sub + QStringLiteral("/new.pdf"), QString(), 0); }),
              kErrFileAccess);
    // Listed before the folder is opened up again, so the result shows just what the failed writes
    // left.
    const QStringList left = QDir(sub).entryList(QDir::Files | QDir::Hidden);
    QFile::setPermissions(sub, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(readBytes(file), old);
    EXPECT_EQ(left, QStringList{QStringLiteral("old.png")});
}

TEST_F(ImageDocumentsTest, ReplacedFileKeepsItsPermissionsAndANewOneIsReadableByOthers)
{
    core.setBitmapHandle(plain(12, 8, qRgb(0, 255, 0)));
    const QString old = path("old.tif");
    fivePages(old);
    // The owner and user flags are both set because Qt reports both for a file that belongs to the
    // current user. Group write is a right that the usual umask removes, so a file put in place
    // with default permissions would lose it.
    const QFileDevice::Permissions chosen = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                            QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::WriteGroup;
    ASSERT_TRUE(QFile::setPermissions(old, chosen));
    core.InsertIntoTiffFile(old, QString(), 0);
    EXPECT_EQ(QFile::permissions(old), chosen);
    for (const char* name : {"new.tif", "new.pdf", "new.png", "pixels.tif"}) {
        SCOPED_TRACE(name);
        const QString file = path(QString::fromLatin1(name));
        if (QLatin1String(name) == QLatin1String("pixels.tif"))
            core.writePixelsTo(file);
        else
            core.SaveImageFile(file);
        // Temporary files are commonly created readable by their owner alone. A file that is built
        // as one and then renamed needs its permissions widened, or other users could not open the
        // result.
        EXPECT_TRUE(QFile::permissions(file) & QFileDevice::ReadOther);
    }
}

TEST_F(ImageDocumentsTest, WritingThroughALinkReplacesTheFileItPointsTo)
{
    QDir(dir.path()).mkdir(QStringLiteral("real"));
    const QString real = path("real/doc.pdf"), link = path("link.pdf");
    writePdfOfWidths(real, {100});
    ASSERT_TRUE(QFile::link(real, link));
    core.setBitmapHandle(plain(12, 8, qRgb(0, 255, 0)));
    core.InsertIntoPdfFile(link, QString(), 0);
    // Renaming a new file onto the link's own path would turn the link into a plain file and leave
    // the real document as it was. Both halves are checked: the link is still a link, and the page
    // is in the real file.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(widthsOf(readPdf(real)), (std::vector<int>{100, 12}));
}

TEST_F(ImageDocumentsTest, WriteIntoAMissingFolderFails)
{
    core.setBitmapHandle(plain(12, 8, qRgb(0, 255, 0)));
    EXPECT_EQ(readers::errorNumberOf([&] { core.SaveImageFile(path("no/such/folder/x.tif")); }), kErrFileAccess);
    // For a pending document the failure also drops the pages, as for any other failed write; a
    // caller who wants to try another folder has to add them again.
    core.AppendTiffPage(1);
    EXPECT_EQ(readers::errorNumberOf([&] { core.WritePendingTiff(path("no/such/folder/x.tif")); }), kErrFileAccess);
    EXPECT_EQ(core.pendingTiffPages(), 0);
}

// ---- single-page saving

TEST_F(ImageDocumentsTest, SaveImageFileWritesByExtension)
{
    core.setBitmapHandle(markedImage(40, 20));
    struct Case {
        const char* name;
        const char* format; // what Qt's reader must see, "" for none
    } cases[] = {{"a.tif", "tiff"}, {"b.TIFF", "tiff"}, {"c.jpg", "jpeg"}, {"d.jpeg", "jpeg"}, {"e.jpe", "jpeg"},
                 {"f.png", "png"},  {"g.bmp", "bmp"},   {"h.gif", "gif"},  {"i.pdf", ""},      {"j.psd", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QString::fromLatin1(c.name));
        core.SaveImageFile(file);
        // Qt's reader is not asked about the PDF and the PSD; they get checks of their own after
        // the loop.
        if (*c.format) {
            QImageReader reader(file);
            EXPECT_EQ(reader.format(), QByteArray(c.format));
            const QImage back = reader.read();
            ASSERT_FALSE(back.isNull());
            EXPECT_EQ(back.size(), QSize(40, 20));
            // One point in the red and one in the blue part. The limits are wide because JPEG is
            // lossy and GIF reduces the colours, yet swapped channels would still fail.
            const QRgb red = back.pixel(3, 3), blue = back.pixel(35, 15);
            EXPECT_GT(qRed(red), 200);
            EXPECT_LT(qBlue(red), 60);
            EXPECT_GT(qBlue(blue), 200);
        }
    }
    EXPECT_EQ(readPdf(path("i.pdf")).size(), 1u);
    EXPECT_EQ(readers::qpdfCheck(path("i.pdf")), QString());
    EXPECT_TRUE(readBytes(path("j.psd")).startsWith("8BPS"));
    // An unknown extension is refused and not replaced by some default format, and no empty file
    // is left behind.
    EXPECT_EQ(readers::errorNumberOf([&] { core.SaveImageFile(path("k.xyz")); }), kErrBadArgument);
    EXPECT_FALSE(QFileInfo::exists(path("k.xyz")));
}

TEST_F(ImageDocumentsTest, JpegQualityAndGreyFormsApplyToJpeg)
{
    core.setBitmapHandle(gradient(128, 128));
    EXPECT_EQ(core.JpegSaveQuality(), 75);
    core.setJpegSaveQuality(10);
    core.SaveImageFile(path("low.jpg"));
    core.setJpegSaveQuality(100);
    core.SaveImageFile(path("high.jpg"));
    // The same picture at quality 10 must take less room than at 100, which shows that the setting
    // reaches the encoder.
    EXPECT_LT(readBytes(path("low.jpg")).size(), readBytes(path("high.jpg")).size());

    core.setColourFormat(2);
    core.SaveImageFile(path("grey.jpg"));
    EXPECT_TRUE(QImage(path("grey.jpg")).isGrayscale());
    // JPEG has no palette form, so format 1 must not be mistaken for a grey one just because it
    // stores one byte a pixel.
    core.setColourFormat(1); // palette codes go out as colour
    core.SaveImageFile(path("colour.jpg"));
    EXPECT_FALSE(QImage(path("colour.jpg")).isGrayscale());
}

// A colour JPEG keeps red apart from blue, flattens transparency onto white
// and carries the source resolution in its JFIF header.
TEST_F(ImageDocumentsTest, ColourJpegKeepsChannelsResolutionAndFlattensAlpha)
{
    QImage source(64, 32, QImage::Format_ARGB32);
    source.fill(Qt::transparent);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            source.setPixel(x, y, qRgb(230, 20, 10));
            // The right half is opaque blue above and fully transparent black below. Dropping the
            // alpha channel would turn the lower part black, so white there shows that the picture
            // was really laid over white.
            source.setPixel(32 + x, y, y < 16 ? qRgb(10, 20, 230) : qRgba(0, 0, 0, 0));
        }
    // Qt counts dots per metre: 150 dpi becomes 5906 after rounding, which is 150.01 dpi when
    // turned back, so the engine has to round to get 150. The two directions differ so that a swap
    // would show.
    source.setDotsPerMeterX(int(std::lround(150 / 0.0254)));
    source.setDotsPerMeterY(int(std::lround(300 / 0.0254)));
    const QString png = path("dpi.png");
    ASSERT_TRUE(source.save(png, "png"));
    core.OpenImageFile(png);
    ASSERT_EQ(core.dpiX(), 150);
    for (int quality : {75, 95}) {
        SCOPED_TRACE(quality);
        core.setJpegSaveQuality(quality);
        core.SaveImageFile(path("c.jpg"));
        // The header writes the densities high byte first: 00 96 is 150 and 01 2C is 300.
        const QByteArray bytes = readers::fileBytes(path("c.jpg"));
        // APP0 "JFIF", version 1.01, dots per inch, 150 x 300.
        ASSERT_TRUE(bytes.startsWith(QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x01\x00\x96\x01\x2C", 18)));
        const QImage back(path("c.jpg"));
        ASSERT_EQ(back.size(), QSize(64, 32));
        // The points lie well inside their areas, away from the borders at column 32 and row 16,
        // where JPEG blocks blur the colours.
        const QRgb red = back.pixel(8, 8), blue = back.pixel(48, 4), white = back.pixel(48, 28);
        EXPECT_GT(qRed(red), 200);
        EXPECT_LT(qBlue(red), 40);
        EXPECT_GT(qBlue(blue), 200);
        EXPECT_LT(qRed(blue), 40);
        EXPECT_GT(qRed(white), 240);
        EXPECT_GT(qGreen(white), 240);
        EXPECT_GT(qBlue(white), 240);
    }
}

TEST_F(ImageDocumentsTest, SavedJpegTiffAndPngCarryTheBoxMetadata)
{
    const QString jpeg = path("tagged.jpg");
    saveQt(markedImage(40, 20), jpeg, "jpeg");
    // Orientation 6 and a caption give the source one tag that must change on saving and one that
    // must not.
    tagJpeg(jpeg, 6, "A caption");
    core.OpenImageFile(jpeg);
    ASSERT_TRUE(core.SetExifTag(QStringLiteral("Artist"), QStringLiteral("Ann Example")));
    // With G4 chosen, the TIFF shows whether adding metadata afterwards leaves the compressed page
    // alone. The other formats do not use this setting.
    core.setTiffCompressionMode(2);
    for (const char* name : {"out.jpg", "out.tif", "out.png", "out.psd"}) {
        SCOPED_TRACE(name);
        const QString file = path(QString::fromLatin1(name));
        core.SaveImageFile(file);
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(file).toStdString());
        image->readMetadata();
        const Exiv2::ExifData& exif = image->exifData();
        ASSERT_NE(exif.findKey(Exiv2::ExifKey("Exif.Image.Artist")), exif.end());
        EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Image.Artist"))->toString(), "Ann Example");
        // The pixels are upright now.
        ASSERT_NE(exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation")), exif.end());
        // The picture was turned on loading, so the saved tag must say 1. Keeping 6 would make a
        // viewer turn the picture a second time.
        EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"))->toLong(), 1);
        const Exiv2::IptcData& iptc = image->iptcData();
        ASSERT_NE(iptc.findKey(Exiv2::IptcKey("Iptc.Application2.Caption")), iptc.end());
        EXPECT_EQ(iptc.findKey(Exiv2::IptcKey("Iptc.Application2.Caption"))->toString(), "A caption");
    }
    const std::vector<readers::TiffPage> pages = readers::tiffPages(path("out.tif"));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].w, 20u); // upright
    EXPECT_EQ(pages[0].h, 40u);
    // The metadata writer kept the G4 page as it was.
    EXPECT_EQ(pages[0].compression, COMPRESSION_CCITTFAX4);
    EXPECT_FLOAT_EQ(pages[0].xres, 96.f);
    // The size asked for in advance must count the metadata as well, since the file it is compared
    // with has it inside.
    EXPECT_EQ(core.EncodedSize(7), QFileInfo(path("out.tif")).size());
}

TEST_F(ImageDocumentsTest, SavingOntoALaterPageOfItsTiffWritesNothing)
{
    const QString file = path("two.tif");
    writeTiff(file, {greyPage(10, 5), greyPage(11, 5)});
    const QByteArray before = readBytes(file);
    // The page number has to be set before the file is opened, as opening is what loads the page.
    core.setOpenPageNumber(2);
    core.OpenImageFile(file);
    core.SaveImageFile(file);
    // A save writes a single page, so putting page 2 in place of the file would lose page 1. The
    // file has to stay untouched.
    EXPECT_EQ(readBytes(file), before);
}

TEST_F(ImageDocumentsTest, SavingOntoItsOwnMultipageTiffWritesOnlyTheMetadata)
{
    const QString file = path("six.tif");
    writeTiff(file,
              {greyPage(10, 5), greyPage(11, 5), greyPage(12, 5), greyPage(13, 5), greyPage(14, 5), greyPage(15, 5)});
    core.OpenImageFile(file);
    ASSERT_TRUE(core.SetExifTag(QStringLiteral("Artist"), QStringLiteral("Ann Example")));
    // The request for mono must not reach the pixels, since honouring it would mean writing page 1
    // anew in place of six pages. The page still has 8 bits a pixel afterwards.
    core.setColourFormat(6); // batch saving over its sources asks for mono
    core.SaveImageFile(file);
    const std::vector<readers::TiffPage> pages = readers::tiffPages(file);
    EXPECT_EQ(widthsOf(pages), (std::vector<uint32_t>{10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(pages[0].bps, 8);
    EXPECT_EQ(readers::tiffPixel(file, 0, 7, 3), qRgb(10, 10, 10));
    TIFF* t = TIFFOpen(QFile::encodeName(file).constData(), "r");
    char* artist = nullptr;
    // The text belongs to the open TIFF handle, so it is compared before the file is closed.
    ASSERT_TRUE(TIFFGetField(t, TIFFTAG_ARTIST, &artist));
    EXPECT_STREQ(artist, "Ann Example");
    TIFFClose(t);
    EXPECT_TRUE(strays({QStringLiteral("six.tif")}).isEmpty());
}

TEST_F(ImageDocumentsTest, SavingOntoItsOwnJpegKeepsTheScanDataUnlessAnotherFormIsAsked)
{
    const QString jpeg = path("own.jpg");
    saveQt(markedImage(40, 20), jpeg, "jpeg");
    const QByteArray before = readBytes(jpeg);
    // FF DA starts the scan, so this is the coded picture from there to the end of the file. If
    // the saved file ends with the same bytes, the picture was not encoded again.
    const QByteArray scan = before.mid(before.indexOf("\xFF\xDA"));
    core.OpenImageFile(jpeg);
    ASSERT_TRUE(core.SetExifTag(QStringLiteral("Artist"), QStringLiteral("Ann Example")));
    core.SaveImageFile(jpeg);
    const QByteArray after = readBytes(jpeg);
    EXPECT_TRUE(after.endsWith(scan));
    // The file has to grow by the new tag. Together with the unchanged scan this shows that the
    // metadata was written and nothing else was redone.
    EXPECT_GT(after.size(), before.size());

    // The photo is opened again and grey is asked for. The colour scan cannot serve that, so here
    // the file must be encoded anew.
    core.OpenImageFile(jpeg);
    core.setColourFormat(2);
    core.SaveImageFile(jpeg);
    EXPECT_TRUE(QImage(jpeg).isGrayscale());
}

// ---- settings and sizes

TEST_F(ImageDocumentsTest, SettingsRefuseValuesOutOfTheirRange)
{
    // The values an engine starts with: pages keep their own form, and TIFF files are not
    // compressed.
    EXPECT_EQ(core.ColourFormat(), -1);
    EXPECT_EQ(core.TiffCompressionMode(), 0);
    struct Case {
        std::function<void()> put;
        // Two kinds of error are expected: the settings that choose from a list give
        // kErrBadArgument, while the quality, a number from 1 to 100, gives kErrOutOfRange.
        long error;
    } cases[] = {
        {[&] { core.setColourFormat(7); }, kErrBadArgument},
        {[&] { core.setColourFormat(-2); }, kErrBadArgument},
        {[&] { core.setTiffCompressionMode(3); }, kErrBadArgument},
        {[&] { core.setJpegSaveQuality(0); }, kErrOutOfRange},
        {[&] { core.setJpegSaveQuality(101); }, kErrOutOfRange},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readers::errorNumberOf(c.put), c.error);
    // A refused value must not be stored, so the settings still have their starting values after
    // five failed attempts.
    EXPECT_EQ(core.ColourFormat(), -1);
    EXPECT_EQ(core.TiffCompressionMode(), 0);
    EXPECT_EQ(core.JpegSaveQuality(), 75);
}

TEST_F(ImageDocumentsTest, EncodedSizeIsTheSizeOfTheFileWrittenNow)
{
    core.setBitmapHandle(gradient(64, 48));
    for (int mode = 0; mode <= 2; ++mode) {
        SCOPED_TRACE(mode);
        core.setTiffCompressionMode(mode);
        core.SaveImageFile(path("size.tif"));
        // Code 7 stands for TIFF and 8 for PDF. The size must follow the compression set at the
        // moment, so a result kept from the round before would fail here.
        EXPECT_EQ(core.EncodedSize(7), QFileInfo(path("size.tif")).size());
    }
    core.SaveImageFile(path("size.pdf"));
    EXPECT_EQ(core.EncodedSize(8), QFileInfo(path("size.pdf")).size());
    // A format code that the function does not handle is an error and not a size of 0.
    EXPECT_EQ(readers::errorNumberOf([&] { core.EncodedSize(5); }), kErrBadArgument);
}

} // namespace

// A PSD saves in every colour form, and exiftool reads it whole, with the
// box's IPTC in it (FreeImage's grey PSDs gave their palette a wrong length).
TEST_F(ImageDocumentsTest, APsdSavesInEveryColourForm)
{
    core.setBitmapHandle(markedImage(40, 20));
    // Record 120 is the IPTC caption, which exiftool shows under the name Caption-Abstract.
    core.setIptcText(120, QStringLiteral("kept"));
    for (int form = -1; form <= 6; ++form) {
        SCOPED_TRACE(form);
        core.setColourFormat(form);
        const QString file = path(QStringLiteral("form%1.psd").arg(form + 1));
        EXPECT_NO_THROW(core.SaveImageFile(file));
        EXPECT_TRUE(readBytes(file).startsWith("8BPS"));
        // exiftool walks through the sections of the PSD by their stated lengths, so a wrong
        // length before the metadata would give a warning or lose the caption.
        EXPECT_EQ(readers::exiftoolWarnings(file), QString());
        const QByteArray facts = readers::exiftool({QStringLiteral("-s3"), QStringLiteral("-ImageWidth"),
                                                    QStringLiteral("-Caption-Abstract"), file});
        // With -s3 exiftool prints bare values, one a line in the order asked for: the width, then
        // the caption.
        EXPECT_EQ(facts, QByteArray("40\nkept\n"));
    }
}
