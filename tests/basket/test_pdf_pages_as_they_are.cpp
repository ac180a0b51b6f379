// Pages that go into a PDF with their compressed data unchanged: the data in
// the PDF is byte for byte the source's (pdfimages -all), the file is sound
// (qpdf --check) and pdftoppm draws the page as the source looks.
#include "../platform/test_image_fixtures.h"
#include "FakeUi.h"
#include "Readers.h"
#include "basket/BasketList.h"
#include "basket/MultiPageWriter.h"
#include "editing/TaskList.h"
#include "engine/AppPaths.h"
#include "foundation/SettingsRecord.h"
#include "mainwindow/BasketPane.h"
#include "mainwindow/EditPane.h"
#include "mainwindow/frmMain.h"
#include "platform/ImageBox.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

using namespace fixtures;

namespace {

int run(const QString& program, const QStringList& args, QByteArray* out = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return -1;
    if (out)
        *out = p.readAllStandardOutput();
    return p.exitCode();
}

// A picture with a bright corner, so a page drawn turned or mirrored differs.
QImage cornered(int w, int h, QImage::Format format)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, x < w / 3 && y < h / 3 ? qRgb(250, 250, 250) : qRgb(40 + x, 60, 30 + y));
    return img.convertToFormat(format);
}

void setOrientation(const QString& path, uint16_t orientation)
{
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    Exiv2::ExifData exif = image->exifData();
    exif["Exif.Image.Orientation"] = orientation;
    image->setExifData(exif);
    image->writeMetadata();
}

// Mean difference per sample of two pictures of the same size (255: no match).
double meanDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 255;
    const QImage x = a.convertToFormat(QImage::Format_RGB888), y = b.convertToFormat(QImage::Format_RGB888);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int i = 0; i < x.width() * 3; ++i)
            sum += std::abs(int(x.constScanLine(row)[i]) - int(y.constScanLine(row)[i]));
    return sum / (double(x.width()) * x.height() * 3);
}

// The G4 data of a single-strip TIFF page, as libtiff reads it.
QByteArray rawStrip(const QString& path)
{
    TIFF* t = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!t)
        return {};
    QByteArray data(qsizetype(TIFFRawStripSize(t, 0)), '\0');
    TIFFReadRawStrip(t, 0, data.data(), data.size());
    TIFFClose(t);
    return data;
}

enum class Kind { Rgb, Grey, Cmyk, Turned, Fax };

struct Case {
    const char* name;
    Kind kind;
    const char* listedType;   // pdfimages -list: "jpeg" or "ccitt"
    const char* listedColour; // "rgb", "gray" or "cmyk"
    uint16_t orientation = 1; // EXIF orientation of a turned JPEG
};

class PdfPagesAsTheyAre : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        w = std::make_unique<frmMain>();
        ASSERT_FALSE(w->refused());
        SettingsRecord.MultiPageOptions = MultiPageOptionsType();
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override { w->close(); }
    std::unique_ptr<frmMain> w;
    QTemporaryDir dir;
};

TEST_P(PdfPagesAsTheyAre, KeepTheSourceDataAndLookAsTheSource)
{
    const Case c = GetParam();
    const QString source = dir.filePath(c.kind == Kind::Fax ? QStringLiteral("page.tif") : QStringLiteral("page.jpg"));
    QImage expected;       // the source as it is seen
    QByteArray sourceData; // what the PDF must hold unchanged
    switch (c.kind) {
    case Kind::Rgb:
    case Kind::Turned:
        saveQt(cornered(90, 60, QImage::Format_RGB32), source, "JPEG", 90);
        if (c.kind == Kind::Turned)
            setOrientation(source, c.orientation);
        break;
    case Kind::Grey:
        saveQt(cornered(90, 60, QImage::Format_Grayscale8), source, "JPEG", 90);
        break;
    case Kind::Cmyk:
        ASSERT_EQ(run(QStringLiteral("convert"),
                      {QStringLiteral("-size"), QStringLiteral("90x60"), QStringLiteral("xc:#d02020"),
                       QStringLiteral("-colorspace"), QStringLiteral("CMYK"), source}),
                  0);
        break;
    case Kind::Fax:
        writeTiff(source, {monoPage(96, 40)});
        break;
    }
    if (c.kind == Kind::Fax) {
        sourceData = rawStrip(source);
        expected = QImage(96, 40, QImage::Format_RGB32);
        expected.fill(Qt::white);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 48; ++x)
                expected.setPixel(x, y, qRgb(0, 0, 0));
    } else {
        sourceData = readBytes(source);
        // ImageMagick draws the CMYK source; Qt the others, turned upright.
        if (c.kind == Kind::Cmyk) {
            ASSERT_EQ(run(QStringLiteral("convert"), {source, dir.filePath(QStringLiteral("cmyk.png"))}), 0);
            expected = QImage(dir.filePath(QStringLiteral("cmyk.png")));
        } else {
            QImageReader reader(source);
            reader.setAutoTransform(true);
            expected = reader.read();
        }
    }
    ASSERT_FALSE(expected.isNull());
    ASSERT_FALSE(sourceData.isEmpty());

    w->basketPane()->addBasketRow(QImage(), QStringLiteral("page"), source, QString(), QString(), QString(), source);
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    ASSERT_TRUE(fncWriteMultiPageFile(1, w->basketPane()->basket->rows(), w->editPane()->taskList->records(), pdf,
                                      nullptr, 0, 0, 0));

    EXPECT_EQ(readers::qpdfCheck(pdf), QString());
    QByteArray listed;
    ASSERT_EQ(run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}, &listed), 0);
    const QStringList rows = QString::fromUtf8(listed).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 3); // two header lines and the one image
    const QStringList fields = rows[2].simplified().split(QLatin1Char(' '));
    EXPECT_EQ(fields.value(8), QLatin1String(c.listedType)) << rows[2].toStdString();
    EXPECT_EQ(fields.value(5), QLatin1String(c.listedColour)) << rows[2].toStdString();

    ASSERT_EQ(run(QStringLiteral("pdfimages"), {QStringLiteral("-all"), pdf, dir.filePath(QStringLiteral("raw"))}), 0);
    const QStringList extracted = QDir(dir.path()).entryList({QStringLiteral("raw-000.*")}, QDir::Files);
    QStringList data = extracted.filter(QRegularExpression(QStringLiteral("\\.(jpg|ccitt)$")));
    ASSERT_EQ(data.size(), 1) << extracted.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(readBytes(dir.filePath(data[0])) == sourceData);

    // pdftoppm scales the page before turning it.
    const QSize unturned = c.orientation >= 5 ? expected.size().transposed() : expected.size();
    ASSERT_EQ(run(QStringLiteral("pdftoppm"),
                  {QStringLiteral("-png"), QStringLiteral("-singlefile"), QStringLiteral("-scale-to-x"),
                   QString::number(unturned.width()), QStringLiteral("-scale-to-y"), QString::number(unturned.height()),
                   pdf, dir.filePath(QStringLiteral("drawn"))}),
              0);
    const QImage drawn(dir.filePath(QStringLiteral("drawn.png")));
    EXPECT_LT(meanDifference(drawn, expected), 12.0) << "drawn " << drawn.width() << "x" << drawn.height();

    // No larger than what img2pdf makes of the same file.
    if (!QStandardPaths::findExecutable(QStringLiteral("img2pdf")).isEmpty()) {
        const QString theirs = dir.filePath(QStringLiteral("img2pdf.pdf"));
        const int made = run(QStringLiteral("img2pdf"), {source, QStringLiteral("-o"), theirs});
        // img2pdf refuses mirrored orientations: nothing to compare with then.
        const bool mirrored = c.orientation == 2 || c.orientation == 4 || c.orientation == 5 || c.orientation == 7;
        if (!mirrored || made == 0) {
            ASSERT_EQ(made, 0);
            EXPECT_LE(QFileInfo(pdf).size(), QFileInfo(theirs).size());
        }
    } else {
        std::printf("img2pdf is not installed: sizes not compared\n");
    }
}

// A G4 page cut into strips, as scanners write them, goes in as one fax
// stream: poppler lists it as such and decodes every pixel of the source,
// and the file is no larger than img2pdf's, which codes such pages again too.
TEST_F(PdfPagesAsTheyAre, G4PageInStripsGoesInAsOneFaxStream)
{
    const QString source = dir.filePath(QStringLiteral("strips.tif"));
    writeRaggedG4Tiff(source, PHOTOMETRIC_MINISWHITE, 128, FILLORDER_MSB2LSB, ORIENTATION_TOPLEFT, 421, 530);
    w->basketPane()->addBasketRow(QImage(), QStringLiteral("page"), source, QString(), QString(), QString(), source);
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    ASSERT_TRUE(fncWriteMultiPageFile(1, w->basketPane()->basket->rows(), w->editPane()->taskList->records(), pdf,
                                      nullptr, 0, 0, 0));

    EXPECT_EQ(readers::qpdfCheck(pdf), QString());
    EXPECT_EQ(readers::pdfImageEncodings(pdf), QStringList{QStringLiteral("ccitt")});
    const std::vector<QImage> decoded = readers::pdfImagesDecoded(pdf);
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_TRUE(decoded[0] == readers::tiffImage(source, 0)) << "pixels differ from the source";
    if (!QStandardPaths::findExecutable(QStringLiteral("img2pdf")).isEmpty()) {
        const QString theirs = dir.filePath(QStringLiteral("img2pdf.pdf"));
        ASSERT_EQ(run(QStringLiteral("img2pdf"), {source, QStringLiteral("-o"), theirs}), 0);
        EXPECT_LE(QFileInfo(pdf).size(), QFileInfo(theirs).size());
    } else {
        std::printf("img2pdf is not installed: sizes not compared\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PdfPagesAsTheyAre,
    ::testing::Values(Case{"rgb", Kind::Rgb, "jpeg", "rgb"}, Case{"grey", Kind::Grey, "jpeg", "gray"},
                      Case{"cmyk", Kind::Cmyk, "jpeg", "cmyk"}, Case{"turned", Kind::Turned, "jpeg", "rgb", 6},
                      // Mirrored: drawn mirrored on the page, then turned.
                      Case{"mirrored", Kind::Turned, "jpeg", "rgb", 2},
                      Case{"upside_down_mirrored", Kind::Turned, "jpeg", "rgb", 4},
                      Case{"transposed", Kind::Turned, "jpeg", "rgb", 5},
                      Case{"transversed", Kind::Turned, "jpeg", "rgb", 7}, Case{"fax", Kind::Fax, "ccitt", "gray"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
