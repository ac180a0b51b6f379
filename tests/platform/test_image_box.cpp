// The image box widget: what it shows, its mouse events, printing and saving.
#include "FakeUi.h"
#include "platform/ImageBox.h"
#include "test_image_fixtures.h"

#include <FreeImage.h>
#include <QFileDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

using namespace fixtures;

namespace {

// Drives one ImageBox per test and judges most of its output by reading the written files back
// with other libraries: qpdf for printed PDFs, libtiff for TIFFs, FreeImage for the other image
// formats. Output goes to a temporary folder, along a path given either through a ForTest setter
// or by a handler in fakeUi().onDialog that answers the dialog. Without a handler a dialog counts
// as cancelled, so the tests check the cancel case before they install one. Pictures are set on
// the box before it prints or saves.
struct PdfFacts {
    int pages = 0;
    double width = 0, height = 0; // first page's MediaBox
    int images = 0;               // image XObjects on the first page
};

// A document without pages gives all zeros. A file qpdf cannot open throws, which gtest reports as
// a failure.
PdfFacts readPdf(const QString& file)
{
    PdfFacts f;
    QPDF pdf;
    pdf.processFile(QFile::encodeName(file).constData());
    auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
    f.pages = int(pages.size());
    if (!pages.empty()) {
        QPDFObjectHandle page = pages[0].getObjectHandle();
        // getKey looks only in the page's own dictionary, so a MediaBox inherited from the page
        // tree would not be found here.
        const QPDFObjectHandle::Rectangle box = page.getKey("/MediaBox").getArrayAsRectangle();
        f.width = box.urx - box.llx;
        f.height = box.ury - box.lly;
        f.images = int(pages[0].getImages().size());
    }
    return f;
}

// Size and top-left pixel of a written file: TIFF read by libtiff, the rest by FreeImage.
struct Read {
    int w = 0, h = 0;
    QRgb at00 = 0;
};
// Any failure to read leaves the size at 0 x 0, so the caller's size checks fail instead of the
// helper crashing. The suffix test is case-sensitive and takes ".tif" only.
Read readIndependently(const QString& file)
{
    Read r;
    const QByteArray name = QFile::encodeName(file);
    if (file.endsWith(QLatin1String(".tif"))) {
        TIFF* t = TIFFOpen(name.constData(), "r");
        if (!t)
            return r;
        uint32_t w = 0, h = 0;
        TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
        // Widening before the multiplication keeps w * h from wrapping at 32 bits.
        std::vector<uint32_t> raster(size_t(w) * h);
        // The requested orientation makes raster[0] the top-left pixel; the plain
        // TIFFReadRGBAImage call would put the bottom-left one there. The final 1 stops at the
        // first read error, which leaves the size at zero.
        if (TIFFReadRGBAImageOriented(t, w, h, raster.data(), ORIENTATION_TOPLEFT, 1)) {
            r.w = int(w);
            r.h = int(h);
            // libtiff packs red in the low byte while QRgb has blue there, so the channels are
            // unpacked and repacked, not copied.
            r.at00 = qRgb(TIFFGetR(raster[0]), TIFFGetG(raster[0]), TIFFGetB(raster[0]));
        }
        TIFFClose(t);
        return r;
    }
    FIBITMAP* dib = FreeImage_Load(FreeImage_GetFileType(name.constData(), 0), name.constData(), 0);
    if (!dib)
        return r;
    // FreeImage_GetPixelColor does not work on palette bitmaps, hence the conversion. It returns a
    // new bitmap, so both must be unloaded.
    FIBITMAP* rgb = FreeImage_ConvertTo24Bits(dib);
    r.w = int(FreeImage_GetWidth(rgb));
    r.h = int(FreeImage_GetHeight(rgb));
    RGBQUAD q{};
    FreeImage_GetPixelColor(rgb, 0, unsigned(r.h - 1), &q); // FreeImage rows go bottom-up
    r.at00 = qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
    FreeImage_Unload(rgb);
    FreeImage_Unload(dib);
    return r;
}

class ImageBoxTest : public ::testing::Test {
protected:
    // Declared before the box, so it is destroyed after it and the folder outlives the widget.
    QTemporaryDir dir;
    ImageBox box{nullptr, QStringLiteral("ibMain")};
    QString path(const QString& name) const { return dir.filePath(name); }
};

TEST_F(ImageBoxTest, ShowsTheFittedImageFromItsOrigin)
{
    EXPECT_EQ(box.objectName(), QStringLiteral("ibMain"));
    box.Move(0, 0, 100, 100);
    box.setAutoZoom(true);
    QImage red(200, 100, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    box.setBitmapHandle(red);
    // Fitting 200 x 100 into 100 x 100 halves both sides: 100 x 50.
    EXPECT_EQ(box.ShownWidth(), 100);
    EXPECT_EQ(box.ShownHeight(), 50);
    // Pixel positions equal widget positions only at a device pixel ratio of 1.
    const QImage shot = box.grab().toImage();
    EXPECT_EQ(shot.pixel(50, 25), qRgb(255, 0, 0));
    EXPECT_EQ(shot.pixel(99, 49), qRgb(255, 0, 0));
    EXPECT_NE(shot.pixel(50, 75), qRgb(255, 0, 0));

    box.setAutoZoom(false);
    box.setZoom(25);
    EXPECT_EQ(box.ShownWidth(), 50);
    const QImage small = box.grab().toImage();
    // At 25% the image is 50 x 25. Centred in the box it would start near column 25 and row 37, so
    // red at (40, 20) shows that it is drawn from the top-left corner.
    EXPECT_EQ(small.pixel(40, 20), qRgb(255, 0, 0));
    EXPECT_NE(small.pixel(60, 20), qRgb(255, 0, 0));
}

TEST_F(ImageBoxTest, MouseEventsCarryButtonShiftAndViewPosition)
{
    box.Move(0, 0, 80, 80);
    QSignalSpy down(&box, &ImageBox::ImageMouseDown);
    QSignalSpy up(&box, &ImageBox::ImageMouseUp);
    QTest::mousePress(&box, Qt::RightButton, Qt::ShiftModifier, QPoint(10, 20));
    // Button and modifier differ from the press, so values remembered from the press would be
    // caught.
    QTest::mouseRelease(&box, Qt::LeftButton, Qt::ControlModifier, QPoint(30, 40));
    ASSERT_EQ(down.size(), 1);
    // The arguments are button, shift state, x and y: right is 2 and left 1, Shift is 1 and
    // Control 2.
    EXPECT_EQ(down[0], (QList<QVariant>{2, 1, 10, 20}));
    ASSERT_EQ(up.size(), 1);
    EXPECT_EQ(up[0], (QList<QVariant>{1, 2, 30, 40}));
}

TEST_F(ImageBoxTest, PrintsOnePageIntoAPdf)
{
    box.setBitmapHandle(markedImage(300, 100));
    box.setPrintToPdfForTest(path("print.pdf"));
    EXPECT_EQ(box.PrintImage(), 1);
    // The PDF is read straight away, so PrintImage must have finished the document by the time it
    // returns.
    const PdfFacts pdf = readPdf(path("print.pdf"));
    EXPECT_EQ(pdf.pages, 1);
    EXPECT_GT(pdf.width, pdf.height); // wider image, automatic orientation: landscape
    EXPECT_EQ(pdf.images, 1);
}

// A print run's pages: one printer prepared for the first, the rest as
// further pages of the same document.
TEST_F(ImageBoxTest, APrintJobPutsItsPagesIntoOneDocumentEachInItsOrientation)
{
    box.setPrintToPdfForTest(path("job.pdf"));
    ImageCore wide, tall;
    wide.setBitmapHandle(markedImage(300, 100));
    tall.setBitmapHandle(markedImage(100, 300));
    {
        std::unique_ptr<QPrinter> printer = box.PreparePrinter(wide);
        ASSERT_TRUE(printer);
        QPainter painter;
        ASSERT_TRUE(painter.begin(printer.get()));
        ImageBox::PaintPrintedPage(painter, *printer, box.printOptions(), wide);
        ImageBox::PrintFurtherPage(painter, *printer, box.printOptions(), tall);
        // Ending the painter completes the PDF, and the scope then releases the printer before the
        // file is read.
        painter.end();
    }
    QPDF pdf;
    pdf.processFile(QFile::encodeName(path("job.pdf")).constData());
    auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
    ASSERT_EQ(pages.size(), 2u);
    std::vector<bool> landscape;
    for (auto& page : pages) {
        const auto r = page.getObjectHandle().getKey("/MediaBox").getArrayAsRectangle();
        landscape.push_back(r.urx - r.llx > r.ury - r.lly);
        EXPECT_EQ(page.getImages().size(), 1u);
    }
    // In page order: 300 x 100 gives landscape, 100 x 300 portrait, although the printer was
    // prepared for the wide one.
    EXPECT_EQ(landscape, (std::vector<bool>{true, false}));

    // The box's own print is a document of its own.
    box.setBitmapHandle(markedImage(100, 300));
    EXPECT_EQ(box.PrintImage(), 1);
    // The same path is used again: one page, not three, shows that the earlier job was replaced.
    EXPECT_EQ(readPdf(path("job.pdf")).pages, 1);
}

TEST_F(ImageBoxTest, PrintDialogCancelPrintsNothingAndConfirmKeepsItsChoices)
{
    box.setBitmapHandle(markedImage(100, 300));
    box.setShowPrintDialog(true);
    EXPECT_EQ(box.PrintImage(), 0);
    EXPECT_EQ(fakeUi().dialogs, QStringList{QStringLiteral("PrintDialog")});

    const QString out = path("dialog.pdf");
    // The handler captures a local by reference, so it must not be called after this test returns.
    fakeUi().onDialog = [&](QDialog* d) {
        QPrinter* printer = qobject_cast<QPrintDialog*>(d)->printer();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(out);
        // The opposite of what a 100 x 300 image would get automatically, so a landscape page
        // below proves that the dialog's choice wins.
        printer->setPageOrientation(QPageLayout::Landscape);
        printer->setCopyCount(2);
        return int(QDialog::Accepted);
    };
    EXPECT_EQ(box.PrintImage(), 1);
    EXPECT_EQ(box.PrintLongOptionA(), 1);
    EXPECT_EQ(box.PrintLongOptionB(), 2);
    const PdfFacts pdf = readPdf(out);
    EXPECT_GT(pdf.width, pdf.height);
    EXPECT_EQ(pdf.images, 1);
}

TEST_F(ImageBoxTest, SaveAsWritesEveryOfferedFormat)
{
    box.setBitmapHandle(markedImage(40, 30));
    for (const char* name : {"out.jpg", "out.png", "out.bmp", "out.tif"}) {
        SCOPED_TRACE(name);
        box.setSaveAsPathForTest(path(name));
        EXPECT_TRUE(box.SaveAsWithDialog());
        const Read r = readIndependently(path(name));
        EXPECT_EQ(r.w, 40);
        EXPECT_EQ(r.h, 30);
        // The bounds are loose because JPEG is lossy.
        EXPECT_GT(qRed(r.at00), 240);
        EXPECT_LT(qBlue(r.at00), 15);
    }
    TIFF* t = TIFFOpen(QFile::encodeName(path("out.tif")).constData(), "r");
    ASSERT_NE(t, nullptr);
    // libtiff writes through this pointer with the tag's own width, so it must be a 16-bit
    // variable.
    uint16_t spp = 0;
    TIFFGetField(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
    // The RGBA read above hides the stored layout; three samples mean that no alpha channel was
    // written.
    EXPECT_EQ(spp, 3);
    TIFFClose(t);
}

TEST_F(ImageBoxTest, SaveAsDialogAddsTheChosenExtensionAndCancelWritesNothing)
{
    box.setBitmapHandle(markedImage(10, 10));
    EXPECT_FALSE(box.SaveAsWithDialog());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());

    fakeUi().onDialog = [&](QDialog* d) {
        auto* fd = qobject_cast<QFileDialog*>(d);
        fd->setDirectory(dir.path());
        fd->selectNameFilter(QStringLiteral("PNG (*.png)"));
        // The name has no extension, so chosen.png can exist only if the selected filter supplied
        // it.
        fd->selectFile(QStringLiteral("chosen"));
        return int(QDialog::Accepted);
    };
    EXPECT_TRUE(box.SaveAsWithDialog());
    EXPECT_EQ(readIndependently(path("chosen.png")).w, 10);
}

TEST_F(ImageBoxTest, SaveAsRefusesToReplaceTheMultipageTiffItCameFrom)
{
    const QString file = path("two.tif");
    writeTiff(file, {colourPage(8, 8, qRgb(1, 2, 3)), colourPage(9, 9, qRgb(4, 5, 6))});
    // Comparing whole contents also catches a rewrite that keeps the same pages.
    const QByteArray before = readBytes(file);
    box.OpenImageFile(file);
    box.setSaveAsPathForTest(file);
    EXPECT_FALSE(box.SaveAsWithDialog());
    EXPECT_EQ(fakeUi().messages.size(), 1u);
    EXPECT_EQ(readBytes(file), before);
}

} // namespace
