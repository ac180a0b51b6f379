// A camera's maker note through edits written in place, as the metadata pane
// writes them: exiftool reads every maker-note value as before, whether or
// not Exiv2 knows the make, in the JPEG and in a single-page TIFF of it.
#include "FakeUi.h"
#include "Readers.h"
#include "engine/ImageCore.h"
#include "metadata/ExifValueTexts.h"
#include "metadata/MetadataWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString cameraPhoto(const char* make)
{
    return QStringLiteral(TEST_DATA_DIR "/cameras/") + QLatin1String(make) + QStringLiteral(".jpg");
}

// The photo, or a single-page TIFF of its pixels that exiftool gave its EXIF
// and maker note (exiftool moves a note with its offsets right).
QString copyOf(const char* make, bool tiff, const QString& folder)
{
    const QString photo = cameraPhoto(make);
    const QString path = folder + QLatin1Char('/') + QLatin1String(make) + (tiff ? ".tif" : ".jpg");
    QFile::remove(path);
    if (!tiff) {
        EXPECT_TRUE(QFile::copy(photo, path));
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }
    EXPECT_TRUE(QImage(photo).save(path, "TIFF"));
    readers::exiftool({QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-tagsFromFile"),
                       photo, QStringLiteral("-exif:all"), path});
    return path;
}

QString artistOf(const QString& path)
{
    return QString::fromUtf8(readers::exiftool({QStringLiteral("-s3"), QStringLiteral("-Artist"), path})).trimmed();
}

class CameraNotesInPlace : public ::testing::TestWithParam<const char*> {};

} // namespace

TEST_P(CameraNotesInPlace, EveryMakerNoteValueReadsBackAfterEdits)
{
    QTemporaryDir dir;
    for (const bool tiff : {false, true}) {
        SCOPED_TRACE(tiff ? "single-page TIFF" : "JPEG");
        const QString path = copyOf(GetParam(), tiff, dir.path());
        const QString before = readers::makerNoteLines(path);
        if (QByteArray(GetParam()) != "Sony") // exiftool names none of that note's tags
            ASSERT_FALSE(before.isEmpty());
        ImageCore box;
        box.OpenImageFile(path);
        ASSERT_TRUE(box.ImageLoaded());
        qint64 firstSize = 0;
        // The second edit writes over what the first added: the file does not grow.
        for (const char* artist : {"John Smith", "Jane Smith"}) {
            ASSERT_TRUE(fncUpdateAttribute(path, 0, QStringLiteral("Artist"), QLatin1String(artist), &box));
            EXPECT_TRUE(fakeUi().dialogs.isEmpty());
            EXPECT_EQ(artistOf(path), QLatin1String(artist));
            EXPECT_EQ(readers::makerNoteLines(path), before) << artist;
            const QString said = readers::exiftoolWarnings(path);
            EXPECT_FALSE(said.contains(QStringLiteral("maker"), Qt::CaseInsensitive)) << said.toStdString();
            EXPECT_FALSE(said.contains(QStringLiteral("PrintIM"), Qt::CaseInsensitive)) << said.toStdString();
            if (!firstSize)
                firstSize = QFileInfo(path).size();
            else if (!tiff)
                EXPECT_EQ(QFileInfo(path).size(), firstSize);
        }
        // An Exif directory attribute: that directory is written anew, its
        // note entry still pointing where the note lies.
        const QString shownDate = fncMetadataDateText(QDateTime(QDate(2004, 5, 14), QTime(10, 32, 11)));
        ASSERT_TRUE(fncUpdateAttribute(path, 0, QStringLiteral("DateTimeOriginal"), shownDate, &box));
        EXPECT_EQ(readers::exiftool({QStringLiteral("-s3"), QStringLiteral("-DateTimeOriginal"), path}).trimmed(),
                  "2004:05:14 10:32:11");
        EXPECT_EQ(readers::makerNoteLines(path), before) << "after DateTimeOriginal";
        EXPECT_EQ(artistOf(path), QStringLiteral("Jane Smith"));
        // The thumbnail is where IFD1 says.
        if (!tiff)
            EXPECT_EQ(readers::exiftool(
                          {QStringLiteral("-m"), QStringLiteral("-b"), QStringLiteral("-ThumbnailImage"), path}),
                      readers::exiftool({QStringLiteral("-m"), QStringLiteral("-b"), QStringLiteral("-ThumbnailImage"),
                                         cameraPhoto(GetParam())}));
        fakeUi().clear();
    }
}

// An IFD0 attribute libtiff would not keep is refused in a TIFF whose note
// must stay where it is: nothing is written.
TEST(CameraNotesInPlaceTiff, AnAttributeThatWouldMoveTheNoteIsRefused)
{
    QTemporaryDir dir;
    const QString path = copyOf("Ricoh", true, dir.path());
    const QByteArray before = readers::fileBytes(path);
    ImageCore box;
    box.OpenImageFile(path);
    const QString orientation = box.ExifValueOf(QStringLiteral("Orientation"));
    fakeUi().clear();
    EXPECT_FALSE(fncUpdateAttribute(path, 0, QStringLiteral("Orientation"), QStringLiteral("6"), &box));
    EXPECT_EQ(readers::fileBytes(path), before);
    EXPECT_EQ(box.ExifValueOf(QStringLiteral("Orientation")), orientation);
    // The user asked for something the file cannot take: a plain message, not an error report.
    EXPECT_TRUE(fakeUi().dialogs.isEmpty());
    ASSERT_EQ(fakeUi().messages.size(), 1u) << "the refusal is told";
    EXPECT_TRUE(fakeUi().messages[0].prompt.contains("maker note")) << fakeUi().messages[0].prompt.toStdString();
    fakeUi().clear();
}

INSTANTIATE_TEST_SUITE_P(Cameras, CameraNotesInPlace,
                         ::testing::Values("Canon", "Minolta", "Nikon", "Olympus", "Panasonic", "Pentax", "Ricoh",
                                           "Sanyo", "Sony"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// A note Exiv2 decodes keeps its very bytes too: Exiv2 would lay it out anew,
// shifting what the camera points at outside the note (Olympus sub-IFDs,
// Canon's decision data). Artist, Caption and Orientation edits of the photo.
TEST(DecodedCameraNotesInPlace, TheNoteKeepsItsBytesThroughEdits)
{
    struct Edit {
        int kind;
        const char* name;
        const char* value;
    };
    const Edit edits[] = {{0, "Artist", "John Smith"}, {1, "Caption", "A caption"}, {0, "Orientation", "6"}};
    for (const char* make : {"Canon", "Olympus", "Nikon", "Pentax", "Panasonic", "Minolta"}) {
        QTemporaryDir dir;
        const QString path = copyOf(make, false, dir.path());
        const QByteArray note = readers::exiftool({QStringLiteral("-b"), QStringLiteral("-MakerNotes"), path});
        const QString lines = readers::makerNoteLines(path);
        ASSERT_FALSE(note.isEmpty()) << make;
        ImageCore box;
        box.OpenImageFile(path);
        ASSERT_TRUE(box.ImageLoaded());
        for (const Edit& e : edits) {
            SCOPED_TRACE(std::string(make) + " " + e.name);
            ASSERT_TRUE(fncUpdateAttribute(path, e.kind, QLatin1String(e.name), QLatin1String(e.value), &box));
            EXPECT_EQ(readers::exiftool({QStringLiteral("-b"), QStringLiteral("-MakerNotes"), path}), note);
            EXPECT_EQ(readers::makerNoteLines(path), lines);
            EXPECT_EQ(readers::exiftoolWarnings(path).toStdString(), "");
        }
        EXPECT_EQ(readers::exiftool({QStringLiteral("-s3"), QStringLiteral("-n"), QStringLiteral("-Orientation"), path})
                      .trimmed(),
                  "6");
        EXPECT_EQ(artistOf(path), QStringLiteral("John Smith"));
        fakeUi().clear();
    }
}

// A new JPEG of the photo (Save As) carries the maker note byte for byte in
// the photo's EXIF block: Exiv2 laid Minolta's and Pentax's notes out anew.
TEST(DecodedCameraNotesInPlace, ANewJpegOfThePhotoCarriesTheNoteAsItIs)
{
    for (const char* make : {"Minolta", "Pentax", "Canon", "Sanyo"}) {
        SCOPED_TRACE(make);
        QTemporaryDir dir;
        const QString photo = cameraPhoto(make);
        ImageCore box;
        box.setWorkFolder(dir.path());
        box.OpenImageFile(photo);
        ASSERT_TRUE(box.ImageLoaded());
        const QString out = dir.filePath(QStringLiteral("out.jpg"));
        box.SaveImageFile(out);
        EXPECT_EQ(readers::exiftool({QStringLiteral("-b"), QStringLiteral("-MakerNotes"), out}),
                  readers::exiftool({QStringLiteral("-b"), QStringLiteral("-MakerNotes"), photo}));
        EXPECT_EQ(readers::makerNoteLines(out), readers::makerNoteLines(photo));
        EXPECT_EQ(readers::exiftoolWarnings(out).toStdString(), "");
        // The pixels are upright: the new file says so.
        EXPECT_EQ(readers::exiftool({QStringLiteral("-s3"), QStringLiteral("-n"), QStringLiteral("-Orientation"), out})
                      .trimmed(),
                  "1");
        fakeUi().clear();
    }
}
