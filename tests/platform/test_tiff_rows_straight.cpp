// A colour JPEG written into the pending TIFF row by row as it is decoded
// (AppendTiffPageStraight) must be the page a load and AppendTiffPage make:
// the same pixels, size, resolution and profile, read back with libtiff.
// Files it cannot take are refused with nothing written.
#include "Readers.h"
#include "engine/ImageCore.h"
#include "test_image_fixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fixtures;

namespace {

class TiffRowsStraight : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        core.setWorkFolder(dir.path());
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
    ImageCore core;
};

// Widths whose rows are and are not a multiple of 4 bytes, heights across
// several strips, with and without PackBits, with a profile and a JFIF resolution.
TEST_F(TiffRowsStraight, WritesThePageALoadWrites)
{
    const QString plain = path(QStringLiteral("plain.jpg"));
    saveQt(patternImage(131, 77), plain, "JPEG", 90);
    const QString profiled = path(QStringLiteral("profiled.jpg"));
    writeJpegWithProfile(profiled, 40, 300, adobeRgbProfile());
    for (const QString& source : {plain, profiled})
        for (int mode : {0, 1}) {
            SCOPED_TRACE(source.toStdString() + " compression " + std::to_string(mode));
            core.DiscardPendingPages();
            core.setColourFormat(0);
            core.setTiffCompressionMode(mode);
            ASSERT_TRUE(core.AppendTiffPageStraight(source));
            const QString straight = path(QStringLiteral("straight.tif"));
            core.WritePendingTiff(straight);
            core.OpenImageFile(source);
            core.AppendTiffPage(1);
            const QString loaded = path(QStringLiteral("loaded.tif"));
            core.WritePendingTiff(loaded);

            const std::vector<readers::TiffPage> a = readers::tiffPages(straight), b = readers::tiffPages(loaded);
            ASSERT_EQ(a.size(), 1u);
            ASSERT_EQ(b.size(), 1u);
            EXPECT_EQ(a[0].w, b[0].w);
            EXPECT_EQ(a[0].h, b[0].h);
            EXPECT_EQ(a[0].spp, 3);
            EXPECT_EQ(a[0].compression, b[0].compression);
            EXPECT_EQ(a[0].xres, b[0].xres);
            EXPECT_EQ(a[0].yres, b[0].yres);
            EXPECT_EQ(readers::tiffIccProfile(straight, 1), readers::tiffIccProfile(loaded, 1));
            EXPECT_EQ(readers::tiffImage(straight, 0), readers::tiffImage(loaded, 0));
            // Byte for byte the file the loading path writes.
            EXPECT_EQ(readers::fileBytes(straight), readers::fileBytes(loaded));
        }
}

// What the straight path cannot write as a load would is left to the load:
// turned, grey, not JPEG, or an output that is not 24-bit rows.
TEST_F(TiffRowsStraight, RefusesWhatItCannotWriteAsALoadWould)
{
    const QString turned = path(QStringLiteral("turned.jpg"));
    saveQt(patternImage(30, 20), turned, "JPEG", 90);
    tagJpeg(turned, 6);
    const QString grey = path(QStringLiteral("grey.jpg"));
    saveQt(patternImage(30, 20).convertToFormat(QImage::Format_Grayscale8), grey, "JPEG", 90);
    const QString png = path(QStringLiteral("page.png"));
    saveQt(patternImage(30, 20), png, "PNG");
    const QString colour = path(QStringLiteral("colour.jpg"));
    saveQt(patternImage(30, 20), colour, "JPEG", 90);
    const QString cut = path(QStringLiteral("cut.jpg"));
    writeBytes(cut, readBytes(colour).left(readBytes(colour).size() / 2));
    struct Case {
        QString file;
        int colourFormat, compression;
    };
    const Case cases[] = {
        {turned, 0, 0}, {grey, 0, 0},  {png, 0, 0}, {cut, 0, 0}, {path(QStringLiteral("missing.jpg")), 0, 0},
        {colour, 1, 0}, {colour, 0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString() + " format " + std::to_string(c.colourFormat) + " compression " +
                     std::to_string(c.compression));
        core.DiscardPendingPages();
        core.setColourFormat(c.colourFormat);
        core.setTiffCompressionMode(c.compression);
        EXPECT_FALSE(core.AppendTiffPageStraight(c.file));
        const QString out = path(QStringLiteral("refused.tif"));
        QFile::remove(out);
        core.WritePendingTiff(out);
        EXPECT_FALSE(QFile::exists(out));
    }
}

} // namespace
