// A camera's maker note through the engine's single-file saves: exiftool
// reads every value as in the source photo, or finds no note at all where it
// cannot move intact, never a garbled one.
#include "Readers.h"
#include "engine/ImageCore.h"

#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

namespace {

struct Camera {
    const char* make;
    bool known; // Exiv2 decodes its note and lays it out anew
};

void PrintTo(const Camera& c, std::ostream* os) { *os << c.make; }

class MakerNoteSaves : public ::testing::TestWithParam<Camera> {};

} // namespace

TEST_P(MakerNoteSaves, ReadBackAsInTheSourceOrLeftOut)
{
    const QString photo =
        QStringLiteral(TEST_DATA_DIR "/cameras/") + QLatin1String(GetParam().make) + QStringLiteral(".jpg");
    const QJsonObject before = readers::makerNotes(photo);
    QTemporaryDir dir;
    ImageCore core;
    core.setWorkFolder(dir.path());
    core.OpenImageFile(photo);
    ASSERT_TRUE(core.ImageLoaded());
    for (const char* name : {"out.jpg", "out.tif"}) {
        const QString out = dir.filePath(QLatin1String(name));
        core.SaveImageFile(out);
        const QJsonObject after = readers::makerNotes(out);
        // A JPEG's EXIF block keeps even an unknown note where the source had
        // it; in a TIFF it would move, so it is left out.
        if (GetParam().known || QByteArray(name) == "out.jpg")
            EXPECT_EQ(after, before) << name << QJsonDocument(after).toJson().toStdString();
        else
            EXPECT_TRUE(after.isEmpty()) << name << QJsonDocument(after).toJson().toStdString();
        const QString said = readers::exiftoolWarnings(out);
        EXPECT_FALSE(said.contains(QStringLiteral("maker"), Qt::CaseInsensitive)) << name << said.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Cameras, MakerNoteSaves,
                         ::testing::Values(Camera{"Canon", true}, Camera{"Nikon", true}, Camera{"Minolta", true},
                                           Camera{"Olympus", true}, Camera{"Pentax", true}, Camera{"Panasonic", true},
                                           Camera{"Ricoh", false}, Camera{"Sanyo", false}),
                         [](const ::testing::TestParamInfo<Camera>& info) { return std::string(info.param.make); });

namespace {

// A photo whose Sony note holds two tags Exiv2 calls by one name
// (DynamicRangeOptimizer, 0xb025 and 0xb04f), made by Exiv2 itself.
QString sonyPhoto(const QString& folder)
{
    const QString path = folder + QStringLiteral("/sony.jpg");
    QImage img(16, 12, QImage::Format_RGB32);
    img.fill(qRgb(120, 80, 40));
    EXPECT_TRUE(img.save(path, "JPEG"));
    auto file = Exiv2::ImageFactory::open(path.toStdString());
    file->readMetadata();
    Exiv2::ExifData exif = file->exifData();
    exif["Exif.Image.Make"] = "SONY";
    exif["Exif.Image.Model"] = "DSLR-A700";
    Exiv2::ULongValue dro;
    dro.read("3");
    exif.add(Exiv2::ExifKey("Exif.Sony1.0xb025"), &dro);
    Exiv2::UShortValue other;
    other.read("1");
    exif.add(Exiv2::ExifKey("Exif.Sony1.0xb04f"), &other);
    file->setExifData(exif);
    file->writeMetadata();
    return path;
}

} // namespace

TEST(SonyMakerNote, TagsOfOneNameAllReachNewFilesAndEdits)
{
    QTemporaryDir dir;
    const QString photo = sonyPhoto(dir.path());
    const QString before = readers::makerNoteLines(photo);
    ASSERT_EQ(before.count(QStringLiteral("DynamicRangeOptimizer")), 2) << before.toStdString();
    ImageCore core;
    core.setWorkFolder(dir.path());
    core.OpenImageFile(photo);
    ASSERT_TRUE(core.ImageLoaded());
    for (const char* name : {"out.jpg", "out.tif"}) {
        const QString out = dir.filePath(QLatin1String(name));
        core.SaveImageFile(out);
        EXPECT_EQ(readers::makerNoteLines(out), before) << name;
    }
    ASSERT_TRUE(core.SetExifTag(QStringLiteral("Artist"), QStringLiteral("Ann")));
    core.WriteMetadataToFile(photo);
    EXPECT_EQ(readers::makerNoteLines(photo), before) << "in place";
}

// The Minolta sample with its preview moved out of the EXIF block into a
// comment segment after it, as some cameras keep larger previews: its
// PreviewImageStart (big-endian LONG, tag 0x0088) points there.
QString minoltaWithPreviewOutside(const QString& folder)
{
    QByteArray bytes = readers::fileBytes(QStringLiteral(TEST_DATA_DIR "/cameras/Minolta.jpg"));
    const qsizetype entry = bytes.indexOf(QByteArray("\x00\x88\x00\x04\x00\x00\x00\x01", 8));
    EXPECT_GT(entry, 0);
    const qsizetype app1End = 4 + ((qsizetype(uchar(bytes[4])) << 8) | uchar(bytes[5]));
    const QByteArray preview("<Preview beyond the EXIF>!");
    const QByteArray comment = QByteArray("\xFF\xFE", 2) + char(0) + char(2 + preview.size()) + preview;
    bytes.insert(app1End, comment);
    const quint32 start = quint32(app1End + 4 - 12); // counted from the TIFF header after "Exif\0\0"
    for (int i = 0; i < 4; ++i)
        bytes[entry + 8 + i] = char((start >> (24 - 8 * i)) & 0xFF);
    const QString path = folder + QStringLiteral("/minolta-outside.jpg");
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
    return path;
}

// A preview the note points at (PreviewImageStart) comes along with its
// pointer into every output, or neither does: never a pointer into other data.
TEST(MinoltaMakerNote, ThePreviewGoesWithItsPointer)
{
    QTemporaryDir dir;
    for (const QString& photo :
         {QStringLiteral(TEST_DATA_DIR "/cameras/Minolta.jpg"), minoltaWithPreviewOutside(dir.path())}) {
        SCOPED_TRACE(photo.toStdString());
        const QByteArray preview =
            readers::exiftool({QStringLiteral("-m"), QStringLiteral("-b"), QStringLiteral("-PreviewImage"), photo});
        ASSERT_EQ(preview.size(), 26);
        ImageCore core;
        core.setWorkFolder(dir.path());
        core.OpenImageFile(photo);
        ASSERT_TRUE(core.ImageLoaded());
        for (const char* name : {"out.jpg", "out.tif"}) {
            const QString out = dir.filePath(QLatin1String(name));
            core.SaveImageFile(out);
            const QByteArray start =
                readers::exiftool({QStringLiteral("-s3"), QStringLiteral("-PreviewImageStart"), out});
            const QByteArray carried =
                readers::exiftool({QStringLiteral("-m"), QStringLiteral("-b"), QStringLiteral("-PreviewImage"), out});
            if (start.isEmpty())
                EXPECT_TRUE(carried.isEmpty()) << name;
            else
                EXPECT_EQ(carried, preview) << name;
            // The rest of the note came along.
            EXPECT_TRUE(readers::makerNotes(out).contains(QStringLiteral("Minolta:MinoltaModelID"))) << name;
        }
    }
}
