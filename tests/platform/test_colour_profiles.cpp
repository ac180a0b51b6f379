// A photo's colour profile through the engine's single-file saves: every
// output whose colours fit the profile carries the source's bytes (exiftool
// and qpdf read them), a grey output carries none, and a picture put in
// without a file has none to carry.
#include "Readers.h"
#include "engine/ImageCore.h"
#include "engine/ImageOutput.h"
#include "test_image_fixtures.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

using namespace fixtures;

namespace {

// The profile a written file carries, as its reader finds it: exiftool for
// images, qpdf for the colour space of the image on a PDF's first page.
QByteArray profileIn(const QString& path)
{
    if (!path.endsWith(QLatin1String(".pdf")))
        return readers::exiftool({QStringLiteral("-icc_profile"), QStringLiteral("-b"), path});
    QPDF pdf;
    pdf.processFile(QFile::encodeName(path).constData());
    for (auto& [name, image] : QPDFPageDocumentHelper(pdf).getAllPages().at(0).getImages()) {
        QPDFObjectHandle space = image.getDict().getKey("/ColorSpace");
        // A palette's colours are in its base space.
        if (space.isArray() && space.getArrayItem(0).isNameAndEquals("/Indexed"))
            space = space.getArrayItem(1);
        if (!space.isArray() || !space.getArrayItem(0).isNameAndEquals("/ICCBased"))
            return {};
        QPDFObjectHandle icc = space.getArrayItem(1);
        EXPECT_EQ(icc.getDict().getKey("/N").getIntValue(), 3);
        const std::shared_ptr<Buffer> data = icc.getStreamData(qpdf_dl_all);
        return QByteArray(reinterpret_cast<const char*>(data->getBuffer()), qsizetype(data->getSize()));
    }
    return {};
}

struct SaveCase {
    const char* name;
    int colourFormat;
    bool carried;
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name << " in " << c.colourFormat; }

class ColourProfilePhoto : public ::testing::Test {
protected:
    void SetUp() override
    {
        profile = adobeRgbProfile();
        photo = dir.filePath(QStringLiteral("adobe.jpg"));
        writeJpegWithProfile(photo, 20, 14, profile);
        core.setWorkFolder(dir.path());
        core.OpenImageFile(photo);
        ASSERT_TRUE(core.ImageLoaded());
    }
    QTemporaryDir dir;
    ImageCore core;
    QByteArray profile;
    QString photo;
};

class ColourProfileSaves : public ColourProfilePhoto, public ::testing::WithParamInterface<SaveCase> {};

} // namespace

TEST_P(ColourProfileSaves, CarryTheSourceProfileWhereTheColoursFitIt)
{
    const SaveCase c = GetParam();
    core.setColourFormat(c.colourFormat);
    const QString out = dir.filePath(QLatin1String(c.name));
    core.SaveImageFile(out);
    EXPECT_EQ(profileIn(out), c.carried ? profile : QByteArray());
}

INSTANTIATE_TEST_SUITE_P(Outputs, ColourProfileSaves,
                         ::testing::Values(SaveCase{"out.jpg", -1, true}, SaveCase{"grey.jpg", 2, false},
                                           SaveCase{"out.png", -1, true}, SaveCase{"palette.png", 1, true},
                                           SaveCase{"grey.png", 2, false}, SaveCase{"out.tif", -1, true},
                                           SaveCase{"palette.tif", 1, true}, SaveCase{"grey.tif", 2, false},
                                           SaveCase{"mono.tif", 6, false}, SaveCase{"out.pdf", -1, true},
                                           SaveCase{"palette.pdf", 1, true}, SaveCase{"grey.pdf", 2, false}));

TEST_F(ColourProfilePhoto, AnEditedPhotoKeepsItsProfileAPutPictureHasNone)
{
    // Turned pixels are still in the photo's colours.
    core.RotateByAngle(90);
    core.SaveImageFile(dir.filePath(QStringLiteral("turned.pdf")));
    core.SaveImageFile(dir.filePath(QStringLiteral("turned.tif")));
    EXPECT_EQ(profileIn(dir.filePath(QStringLiteral("turned.pdf"))), profile);
    EXPECT_EQ(readers::tiffIccProfile(dir.filePath(QStringLiteral("turned.tif")), 1), profile);

    core.setBitmapHandle(core.PictureObject());
    core.SaveImageFile(dir.filePath(QStringLiteral("put.tif")));
    EXPECT_TRUE(readers::tiffIccProfile(dir.filePath(QStringLiteral("put.tif")), 1).isEmpty());
}

TEST(ColourProfileFit, OnlyAWholeProfileOfTheSameColourModelFits)
{
    const QByteArray rgb = adobeRgbProfile();
    ASSERT_EQ(rgb.mid(16, 4), QByteArray("RGB "));
    EXPECT_EQ(imageoutput::profileFor(rgb, 3), rgb);
    EXPECT_TRUE(imageoutput::profileFor(rgb, 1).isEmpty());
    EXPECT_TRUE(imageoutput::profileFor(rgb, 4).isEmpty());
    EXPECT_TRUE(imageoutput::profileFor(rgb.left(rgb.size() - 1), 3).isEmpty()) << "cut short";
    EXPECT_TRUE(imageoutput::profileFor(QByteArray(200, 'x'), 3).isEmpty());
    EXPECT_EQ(imageoutput::profileFor(rgb + QByteArray(3, '\0'), 3), rgb) << "padded";
}

// A grey photo with a grey profile made colour (24-bit output) carries sRGB's
// profile, not none and not the grey one readers would refuse on colour.
TEST(ColourProfileGreyMadeColour, TheColourPageCarriesSrgb)
{
    // Ghostscript's grey profile (libgs-common).
    const QString greyProfile = QStringLiteral("/usr/share/color/icc/ghostscript/sgray.icc");
    ASSERT_TRUE(QFile::exists(greyProfile));
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("grey.jpg"));
    QProcess convert;
    convert.start(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("20x14"),
                                              QStringLiteral("gradient:"), QStringLiteral("-colorspace"),
                                              QStringLiteral("Gray"), QStringLiteral("-profile"), greyProfile, photo});
    ASSERT_TRUE(convert.waitForFinished(60000) && convert.exitCode() == 0);
    ASSERT_EQ(readers::exiftool({QStringLiteral("-s3"), QStringLiteral("-ColorSpaceData"), photo}).trimmed(), "GRAY");
    ImageCore core;
    core.setWorkFolder(dir.path());
    core.OpenImageFile(photo);
    ASSERT_TRUE(core.ImageLoaded());
    const QByteArray srgb = QColorSpace(QColorSpace::SRgb).iccProfile();
    // (A PDF takes the unchanged JPEG as it is, a grey page with its profile.)
    for (const char* name : {"colour.jpg", "colour.tif", "colour.png"}) {
        core.setColourFormat(0);
        const QString out = dir.filePath(QLatin1String(name));
        core.SaveImageFile(out);
        EXPECT_EQ(profileIn(out), srgb) << name;
    }
    // Kept grey, the page keeps its own profile.
    core.setColourFormat(2);
    core.SaveImageFile(dir.filePath(QStringLiteral("still.jpg")));
    EXPECT_EQ(readers::exiftool(
                  {QStringLiteral("-s3"), QStringLiteral("-ColorSpaceData"), dir.filePath(QStringLiteral("still.jpg"))})
                  .trimmed(),
              "GRAY");
}
