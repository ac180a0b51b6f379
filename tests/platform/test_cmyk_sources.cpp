// CMYK photos through every output: their colours come out as a
// colour-managed reader shows them. References are drawn by ImageMagick
// (through the file's profile, or as plain inks when it has none), the
// written files read back by libvips and exiftool.
#include "Readers.h"
#include "engine/ImageCore.h"
#include "test_image_fixtures.h"

#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

namespace {

const QString kProfiles = QStringLiteral("/usr/share/color/icc/ghostscript");

// Gives the program's exit code, or -1 when it could not start, crashed or took more than 120
// seconds. Each result but 0 has already been recorded as a test failure here, so SetUp may ignore
// the value; such a failure does not stop the test by itself.
int run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << program.toStdString() << " did not finish";
        return -1;
    }
    if (p.exitCode() != 0)
        ADD_FAILURE() << program.toStdString() << ": " << p.readAll().toStdString();
    return p.exitCode();
}

// The pixels of a written file as libvips reads them (no colour transform).
QImage vipsPixels(const QString& file, const QString& scratch)
{
    const QString png = scratch + QStringLiteral("/vips-read.png");
    // One scratch name serves each output in turn. Were the old picture left, a vips run that
    // wrote nothing could pass off the previous output's pixels as this one's.
    QFile::remove(png);
    if (run(QStringLiteral("vips"), {QStringLiteral("copy"), file, png}) != 0)
        return {};
    return QImage(png).convertToFormat(QImage::Format_RGB32);
}

// Peak signal-to-noise ratio in dB, from the squared error averaged over red, green and blue;
// higher is closer. An error of one level everywhere gives about 48 dB, and the 40 dB asked below
// allows a mean squared error of about 6.5, some 2.5 levels.
double psnr(const QImage& a, const QImage& b)
{
    EXPECT_EQ(a.size(), b.size());
    // EXPECT_EQ does not return, so this keeps the loop inside both pictures. Two null images have
    // equal sizes and pass the check above; the 0 makes them fail the caller's floor.
    if (a.size() != b.size() || a.isNull())
        return 0;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)})
                sum += double(d) * d;
        }
    const double mse = sum / (3.0 * a.width() * a.height());
    // Equal pictures have no error to divide by; 99 lies above the floors used here.
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

struct Source {
    const char* name;
    const char* picture; // ImageMagick's picture of the page
    bool profile;        // the file carries a CMYK profile
    int tiffBits;        // 8 or 16 for a TIFF, 0 for a JPEG
};

// Each case gets a folder of its own, in which SetUp draws an RGB picture, turns it into the CMYK
// source and renders that source to the expected pixels. The reference is made from the written
// source, not from the picture, so what the CMYK conversion or JPEG coding lost is not charged to
// the engine.
class CmykSources : public ::testing::TestWithParam<Source> {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a machine without the
        // profiles reports this line first.
        ASSERT_TRUE(QFile::exists(kProfiles + QStringLiteral("/default_cmyk.icc")));
        const Source s = GetParam();
        const QString picture = dir.filePath(QStringLiteral("picture.png"));
        run(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("64x48"), QLatin1String(s.picture),
                                        picture});
        source = dir.filePath(QLatin1String(s.tiffBits ? "cmyk.tif" : "cmyk.jpg"));
        // The options work in order: the first profile only declares the untagged picture to be
        // sRGB, the second converts it to CMYK.
        QStringList make{picture, QStringLiteral("-profile"), kProfiles + QStringLiteral("/srgb.icc"),
                         QStringLiteral("-profile"), kProfiles + QStringLiteral("/default_cmyk.icc")};
        if (s.tiffBits)
            make << QStringLiteral("-depth") << QString::number(s.tiffBits);
        // Dropped after the conversion, so the four inks stay and only the description of their
        // look is lost. Placed earlier, it would leave nothing to convert from.
        if (!s.profile)
            make << QStringLiteral("+profile") << QStringLiteral("*");
        run(QStringLiteral("convert"), make << source);
        // The reference: through the file's profile into sRGB, or its inks taken plainly.
        reference = dir.filePath(QStringLiteral("reference.png"));
        // The intent has to stand before the profile, as the conversion happens when the profile
        // option is reached.
        if (s.profile)
            run(QStringLiteral("convert"), {source, QStringLiteral("-intent"), QStringLiteral("relative"),
                                            QStringLiteral("-profile"), kProfiles + QStringLiteral("/srgb.icc"),
                                            QStringLiteral("-depth"), QStringLiteral("8"), reference});
        else
            run(QStringLiteral("convert"), {source, QStringLiteral("-colorspace"), QStringLiteral("sRGB"),
                                            QStringLiteral("-depth"), QStringLiteral("8"), reference});
        expected = QImage(reference).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(expected.isNull());
        core.setWorkFolder(dir.path());
    }
    // Declared before core and so destroyed after it: the work folder outlives the engine that
    // uses it.
    QTemporaryDir dir;
    ImageCore core;
    QString source, reference;
    QImage expected;
};

} // namespace

TEST_P(CmykSources, EveryOutputShowsTheColoursOfTheReference)
{
    const Source s = GetParam();
    // Only the TIFF fixtures are checked for depth and inks; a source that had become RGB would
    // make the comparisons below prove little.
    if (s.tiffBits) {
        const std::vector<readers::TiffPage> stored = readers::tiffPages(source);
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0].bps, s.tiffBits) << "the fixture is what it is meant to be";
        EXPECT_EQ(stored[0].spp, 4);
        EXPECT_EQ(stored[0].photo, PHOTOMETRIC_SEPARATED);
    }
    core.OpenImageFile(source);
    ASSERT_TRUE(core.ImageLoaded());
    EXPECT_EQ(core.PictureObject().size(), expected.size());

    struct Output {
        const char* name;
        double least; // dB; a JPEG output is encoded again
    };
    for (const Output o : {Output{"out.tif", 40}, Output{"out.png", 40}, Output{"out.jpg", 40}}) {
        SCOPED_TRACE(o.name);
        const QString out = dir.filePath(QLatin1String(o.name));
        core.SaveImageFile(out);
        EXPECT_GE(psnr(vipsPixels(out, dir.path()), expected), o.least);
        // RGB pixels say they are sRGB where the source said how its inks look.
        const QByteArray space =
            readers::exiftool({QStringLiteral("-s3"), QStringLiteral("-ICC_Profile:ColorSpaceData"), out}).trimmed();
        // exiftool's value is trimmed, so the header's four characters "RGB " come out as "RGB";
        // without a profile the output is empty.
        EXPECT_EQ(space, s.profile ? QByteArray("RGB") : QByteArray());
    }
    {
        SCOPED_TRACE("multipage TIFF");
        const QString out = dir.filePath(QStringLiteral("pages.tif"));
        // Page 1 is the picture still loaded from the saves above; the source is opened again for
        // page 2, and both are written together by WritePendingTiff.
        core.AppendTiffPage(1);
        core.OpenImageFile(source);
        core.AppendTiffPage(2);
        core.WritePendingTiff(out);
        ASSERT_EQ(readers::tiffPageCount(out), 2);
        for (int page = 0; page < 2; ++page)
            EXPECT_GE(psnr(readers::tiffImage(out, page), expected), 40) << "page " << page + 1;
        // Bytes 16 to 19 of an ICC header name the colour space, here with the trailing blank. An
        // empty profile gives an empty slice, which equals the empty array.
        EXPECT_EQ(readers::tiffIccProfile(out, 1).mid(16, 4), s.profile ? QByteArray("RGB ") : QByteArray());
    }
    // Just the two JPEG cases with a profile go on to the PDF checks.
    if (s.tiffBits || !s.profile)
        return;
    // A CMYK JPEG with its profile goes into a PDF as it is, inks and profile.
    const QString pdfFile = dir.filePath(QStringLiteral("out.pdf"));
    core.OpenImageFile(source);
    core.SaveImageFile(pdfFile);
    EXPECT_EQ(readers::qpdfCheck(pdfFile), QString());
    QPDF pdf;
    pdf.processFile(QFile::encodeName(pdfFile).constData());
    const auto images = QPDFPageDocumentHelper(pdf).getAllPages().at(0).getImages();
    ASSERT_EQ(images.size(), 1u);
    QPDFObjectHandle image = images.begin()->second;
    EXPECT_TRUE(image.getDict().getKey("/Filter").isNameAndEquals("/DCTDecode"));
    QPDFObjectHandle space = image.getDict().getKey("/ColorSpace");
    ASSERT_TRUE(space.isArray());
    EXPECT_TRUE(space.getArrayItem(0).isNameAndEquals("/ICCBased"));
    // The ICCBased array holds the name and then the profile stream, whose /N counts the colour
    // components: 4 for CMYK, where a picture converted to RGB would have 3.
    EXPECT_EQ(space.getArrayItem(1).getDict().getKey("/N").getIntValue(), 4);
}


// The last argument makes the row's name part of the test name, so names must be unique and
// without blanks or hyphens.
INSTANTIATE_TEST_SUITE_P(
    Photos, CmykSources,
    ::testing::Values(Source{"GreyJpegWithProfile", "xc:gray(127)", true, 0},
                      Source{"ColourJpegWithProfile", "gradient:#d02020-#2040c0", true, 0},
                      Source{"GreyJpegWithoutProfile", "xc:gray(127)", false, 0},
                      Source{"ColourJpegWithoutProfile", "gradient:#d02020-#2040c0", false, 0},
                      Source{"EightBitTiffWithProfile", "gradient:#20d020-#c04020", true, 8},
                      Source{"SixteenBitTiffWithProfile", "gradient:#d02020-#2040c0", true, 16},
                      Source{"SixteenBitTiffWithoutProfile", "gradient:gray(20)-gray(230)", false, 16}),
    [](const ::testing::TestParamInfo<Source>& i) { return std::string(i.param.name); });
