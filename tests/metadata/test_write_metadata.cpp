// Writing EXIF and IPTC into JPEG and TIFF files made here, read back with
// the Exiv2 library and checked for unchanged image data.
#include "GreyPages.h"
#include "Readers.h"
#include "TaggedPhotos.h"
#include "controls/ListViewHelpers.h"
#include "metadata/ExifValueTexts.h"
#include "metadata/MetadataLists.h"
#include "metadata/MetadataServices.h"
#include "metadata/MetadataWriter.h"
#include "engine/Exiv2Metadata.h"
#include "engine/ImageCore.h"

#include "FakeUi.h"

#include <QFileInfo>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTreeWidget>
#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>
#include <tiffio.h>
#include <vector>

namespace {

// These tests write EXIF and IPTC through the attribute functions and an ImageCore box, then open
// the files again with Exiv2 or libtiff to see what reached the disk. The fixture makes a small
// tagged photo, loads it into the box and keeps its pixels and JPEG scan data as a baseline before
// a test changes anything. A parameterized test then updates, deletes or clears metadata, reads
// the file back and compares the image with that baseline. Refusals are checked on both sides,
// since neither the box nor the file may keep part of a refused change. The remaining tests cover
// IPTC files, a BMP and a two-page TIFF.
QImage pixels(const QString& path) { return QImage(path).convertToFormat(QImage::Format_RGB32); }

// The name's extension picks the format under test. The callback adds just the exposure time; the
// Make "Acme" and the Artist that the tests look for are not set here.
QString makeImage(const QString& name)
{
    const QString path = QDir(testProgramFolder()).filePath(name);
    QImage img(40, 30, QImage::Format_RGB32);
    // A gradient rather than a flat fill, so that shifted or re-encoded pixels would show. x * 6
    // reaches 234 and y * 8 reaches 232, but x * y reaches 39 * 29 = 1131, hence the modulo to
    // stay within a colour channel.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            img.setPixel(x, y, qRgb(x * 6, y * 8, (x * y) % 256));
    writeTaggedPhoto(path, img, [](Exiv2::ExifData& exif, Exiv2::IptcData&) {
        exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
    });
    return path;
}

// The file's metadata as Exiv2 reads it.
struct FileMeta {
    Exiv2::ExifData exif;
    Exiv2::IptcData iptc;
    std::string exifText(const char* key) const
    {
        const auto it = exif.findKey(Exiv2::ExifKey(key));
        return it == exif.end() ? std::string("<none>") : it->toString();
    }
    // IPTC allows a dataset to repeat, as Keywords does, so this collects the values in file
    // order. A missing field gives an empty vector, and the callers' at(0) then throws and fails
    // the test instead of reading past the end.
    std::vector<std::string> iptcAll(const char* key) const
    {
        std::vector<std::string> out;
        for (const auto& d : iptc)
            if (d.key() == key)
                out.push_back(d.toString());
        return out;
    }
};

// Opens the file anew on each call, so the result shows what is on disk and not what the box
// believes. The returned struct holds copies of the data, which outlive the Exiv2 image closed
// here.
FileMeta readBack(const QString& path)
{
    auto file = Exiv2::ImageFactory::open(path.toStdString());
    file->readMetadata();
    return {file->exifData(), file->iptcData()};
}

// The parameter is the file extension, so each TEST_P body runs once on a JPEG and once on a TIFF.
// box and the file at path start out with the same metadata.
class MetadataWrite : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        path = makeImage(QStringLiteral("page.") + QLatin1String(GetParam()));
        box.OpenImageFile(path);
        // The baselines must be taken before a test writes metadata; taken later, they would
        // already contain any damage.
        beforePixels = pixels(path);
        beforeScan = readers::jpegScanData(path);
    }
    // Equal pixels alone do not prove that a JPEG was left alone, since it could have been encoded
    // again with the same decoded result. Comparing the compressed scan bytes settles that; for a
    // TIFF the decoded pixels are the whole check.
    void expectImageDataUnchanged()
    {
        EXPECT_EQ(pixels(path), beforePixels);
        if (jpeg()) {
            EXPECT_EQ(readers::jpegScanData(path), beforeScan);
        }
    }
    bool jpeg() const { return QLatin1String(GetParam()) == QLatin1String("jpg"); }

    QString path;
    ImageCore box;
    QImage beforePixels;
    QByteArray beforeScan;
};

TEST_P(MetadataWrite, SetsAttributesWithSoftwareStampAndKeepsImageData)
{
    ASSERT_TRUE(fncUpdateAttribute(path, 0, QStringLiteral("Artist"), QStringLiteral("Bob"), &box));
    // The update takes dates in the form shown to the user, so the text is built with the
    // program's own function instead of being typed in. The file must hold the EXIF form with
    // colons in the date.
    const QString shownDate = fncMetadataDateText(QDateTime(QDate(2004, 5, 14), QTime(10, 32, 11)));
    ASSERT_TRUE(fncUpdateAttribute(path, 0, QStringLiteral("DateTimeOriginal"), shownDate, &box));
    ASSERT_TRUE(fncUpdateAttribute(path, 0, QStringLiteral("PixelXDimension"), QStringLiteral("40"), &box));
    const FileMeta m = readBack(path);
    EXPECT_EQ(m.exifText("Exif.Image.Artist"), "Bob");
    EXPECT_EQ(m.exifText("Exif.Image.Software"), AppTitle.toStdString());
    // Make was not part of any update, so it shows that the other tags survive a rewrite.
    EXPECT_EQ(m.exifText("Exif.Image.Make"), "Acme");
    EXPECT_EQ(m.exifText("Exif.Photo.DateTimeOriginal"), "2004:05:14 10:32:11");
    EXPECT_EQ(m.exifText("Exif.Photo.PixelXDimension"), "40");
    expectImageDataUnchanged();
    EXPECT_TRUE(fakeUi().dialogs.isEmpty()) << "no error report";
}

// Runs bad values one after another on the same box and file. The byte comparison after the loop
// therefore covers all the cases together.
TEST_P(MetadataWrite, RefusedValuesChangeNeitherBoxNorFile)
{
    const QByteArray before = readers::fileBytes(path);
    struct Case {
        const char* name;
        const char* value;
        // Whether the refusal also raises an error report: the two date attributes do, the number
        // and the unknown name are refused silently.
        bool reported;
    };
    const Case cases[] = {
        {"PixelXDimension", "abc", false},        // not a number
        {"PixelXDimension", "-1", false},         // out of range
        {"NoSuchAttribute", "x", false},          // unknown name
        {"DateTimeOriginal", "31/31/2004", true}, // not a date: error report
        {"DateTime", "", true},
    };
    for (const Case& c : cases) {
        // Cleared for each case; a dialog left from an earlier date case would otherwise count for
        // the next one.
        fakeUi().clear();
        EXPECT_FALSE(fncUpdateAttribute(path, 0, QLatin1String(c.name), QLatin1String(c.value), &box))
            << c.name << c.value;
        EXPECT_EQ(!fakeUi().dialogs.isEmpty(), c.reported) << c.name << c.value;
    }
    EXPECT_EQ(readers::fileBytes(path), before);
    // A successful EXIF update leaves a Software stamp, so its absence from the box shows that no
    // refused value got as far as stamping.
    EXPECT_EQ(box.ExifValueOf(QStringLiteral("Software")), QString());
}

TEST_P(MetadataWrite, DeleteRemovesAttributeAndRowButStampsSoftware)
{
    QTreeWidget list;
    ReadFileEXIFInfo(&box, &list, path);
    QTreeWidgetItem* artist = nullptr;
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        if (list.topLevelItem(i)->data(0, TagRole).toString() == QLatin1String("Artist"))
            artist = list.topLevelItem(i);
    ASSERT_NE(artist, nullptr);
    // The delete function is given the list but no row, so the Artist row is made current first.
    list.setCurrentItem(artist);
    const int rows = list.topLevelItemCount();
    ASSERT_TRUE(fncDeleteAttribute(QStringLiteral("Artist"), &box, &list));
    EXPECT_EQ(list.topLevelItemCount(), rows - 1);
    const FileMeta m = readBack(path);
    EXPECT_EQ(m.exifText("Exif.Image.Artist"), "<none>");
    EXPECT_EQ(m.exifText("Exif.Image.Software"), AppTitle.toStdString());
    expectImageDataUnchanged();
    // An attribute the image does not have: False, no row removed.
    EXPECT_FALSE(fncDeleteAttribute(QStringLiteral("Artist"), &box, &list));
    EXPECT_EQ(list.topLevelItemCount(), rows - 1);
}

TEST_P(MetadataWrite, ClearAllExifAndIptcKeepsImageData)
{
    // Puts at least one IPTC field into the file, so that the empty IPTC data below proves a
    // removal.
    ASSERT_TRUE(fncUpdateAttribute(path, 1, QStringLiteral("Caption"), QStringLiteral("Hello"), &box));
    box.RemoveAllExif();
    box.RemoveAllIptc();
    // The removals are made on the box; this call takes the emptied metadata to the file, which is
    // why the read back comes after it.
    box.WriteMetadataToFile(path);
    const FileMeta m = readBack(path);
    EXPECT_EQ(m.exifText("Exif.Image.Artist"), "<none>");
    EXPECT_EQ(m.exifText("Exif.Image.Make"), "<none>");
    EXPECT_TRUE(m.iptc.empty());
    expectImageDataUnchanged();
}

TEST_P(MetadataWrite, IptcFieldsListsAndDates)
{
    // The accented letter and the cup sign take two and three bytes in UTF-8, so a caption cut
    // down to Latin-1 or plain ASCII would not compare equal.
    const QString caption = QStringLiteral("Caf\u00e9 \u2615 at noon");
    ASSERT_TRUE(fncUpdateAttribute(path, 1, QStringLiteral("Caption"), caption, &box));
    ASSERT_TRUE(fncUpdateAttribute(path, 1, QStringLiteral("Date Created"), QDate(2010, 3, 4), &box));
    // The keyword, category and urgency setters get no path; a single write afterwards stores the
    // four values together.
    box.AddIptcKeyword(QStringLiteral("sea"));
    box.AddIptcKeyword(QStringLiteral("sun"));
    box.AddIptcSupplementalCategory(QStringLiteral("travel"));
    box.setIptcUrgency(3);
    box.WriteMetadataToFile(path);
    FileMeta m = readBack(path);
    EXPECT_EQ(QString::fromStdString(m.iptcAll("Iptc.Application2.Caption").at(0)), caption);
    EXPECT_EQ(m.iptcAll("Iptc.Application2.DateCreated").at(0), "2010-03-04");
    EXPECT_EQ(m.iptcAll("Iptc.Application2.Keywords"), (std::vector<std::string>{"sea", "sun"}));
    EXPECT_EQ(m.iptcAll("Iptc.Application2.Urgency"), (std::vector<std::string>{"3"}));
    // No Software stamp for IPTC changes.
    EXPECT_EQ(m.exifText("Exif.Image.Software"), "<none>");

    // A list field through the attribute writer changes nothing but writes.
    ASSERT_TRUE(fncUpdateAttribute(path, 1, QStringLiteral("Keywords"), QStringLiteral("x"), &box));
    // Clears the whole list named by its field. Caption is not a list field, so the next call must
    // return false, and the supplemental category must outlive the deleted keywords.
    ASSERT_TRUE(fncDeleteIPTC_Keywords_suppCat(path, QStringLiteral("Keywords"), &box));
    EXPECT_FALSE(fncDeleteIPTC_Keywords_suppCat(path, QStringLiteral("Caption"), &box));
    m = readBack(path);
    EXPECT_TRUE(m.iptcAll("Iptc.Application2.Keywords").empty());
    EXPECT_EQ(m.iptcAll("Iptc.Application2.SuppCategory"), (std::vector<std::string>{"travel"}));

    // Blanking a date field with the empty text is refused and reported.
    const QByteArray before = readers::fileBytes(path);
    EXPECT_FALSE(fncUpdateAttribute(path, 1, QStringLiteral("Date Created"), QString(), &box));
    EXPECT_FALSE(fakeUi().dialogs.isEmpty());
    EXPECT_EQ(readers::fileBytes(path), before);
    EXPECT_EQ(box.IptcDateCreated(), QDate(2010, 3, 4));
    // Blanking a text field removes it.
    ASSERT_TRUE(fncUpdateAttribute(path, 1, QStringLiteral("Caption"), QString(), &box));
    EXPECT_TRUE(readBack(path).iptcAll("Iptc.Application2.Caption").empty());
    expectImageDataUnchanged();
}

INSTANTIATE_TEST_SUITE_P(JpegAndTiff, MetadataWrite, ::testing::Values("jpg", "tif"));

TEST(MetadataWriteFiles, IptcFileRoundTripAndDamagedFile)
{
    ImageCore box;
    box.setIptcText(120, QStringLiteral("A caption"));
    box.AddIptcKeyword(QStringLiteral("k1"));
    const QString ffo = QDir(testProgramFolder()).filePath(QStringLiteral("info.ffo"));
    box.SaveIptcFile(ffo);
    // A second, empty box, so the values checked can only have come from the saved file.
    ImageCore other;
    other.LoadIptcFile(ffo);
    EXPECT_EQ(other.IptcCaption(), QStringLiteral("A caption"));
    EXPECT_EQ(other.IptcKeyword(0), QStringLiteral("k1"));

    QFile bad(ffo);
    // WriteOnly truncates the good file, and close flushes the new bytes before they are loaded.
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not iptc");
    bad.close();
    EXPECT_THROW(other.LoadIptcFile(ffo), RuntimeError);
    EXPECT_EQ(other.IptcCaption(), QStringLiteral("A caption")) << "a damaged file changes nothing";
    // Urgency is a single digit in IPTC; 3 was accepted above, while 10 needs two and throws.
    EXPECT_THROW(other.setIptcUrgency(10), RuntimeError);
}

TEST(MetadataWriteFiles, FormatsWithoutMetadataAreLeftAlone)
{
    const QString bmp = QDir(testProgramFolder()).filePath(QStringLiteral("a.bmp"));
    ASSERT_TRUE(QImage(8, 8, QImage::Format_RGB32).save(bmp));
    const QByteArray before = readers::fileBytes(bmp);
    ImageCore box;
    box.OpenImageFile(bmp);
    // The update counts as done although the BMP stays byte for byte the same: the value lives in
    // the box alone.
    EXPECT_TRUE(fncUpdateAttribute(bmp, 0, QStringLiteral("Artist"), QStringLiteral("Bob"), &box));
    EXPECT_EQ(box.ExifValueOf(QStringLiteral("Artist")), QStringLiteral("Bob"));
    EXPECT_EQ(readers::fileBytes(bmp), before);
}

} // namespace

// A TIFF with two pages must keep both when page 1 gets new tags. The steps build on each other:
// Artist, then an Exif directory, then an attribute that must be refused.
TEST(MetadataWriteFiles, AMultipageTiffTakesPageOneExifAndRefusesWhatItCouldNotKeep)
{
    const QString path = QDir(testProgramFolder()).filePath(QStringLiteral("two.tif"));
    greypages::Layout two;
    two.greyStep = 100;
    ASSERT_TRUE(greypages::write(path, two));
    ImageCore box;
    box.OpenImageFile(path);

    // Page 1's descriptive tags are written and both pages stay.
    ASSERT_TRUE(fncUpdateAttribute(path, 0, QStringLiteral("Artist"), QStringLiteral("Bob"), &box));
    {
        TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "r");
        ASSERT_NE(tif, nullptr);
        EXPECT_EQ(TIFFNumberOfDirectories(tif), 2);
        char* artist = nullptr;
        ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_ARTIST, &artist));
        // libtiff owns the string behind artist, so it has to be compared before TIFFClose frees
        // it.
        EXPECT_STREQ(artist, "Bob");
        TIFFClose(tif);
    }

    // An Exif directory attribute goes into a new Exif directory of page 1.
    const QString shownDate = fncMetadataDateText(QDateTime(QDate(2004, 5, 14), QTime(10, 32, 11)));
    ASSERT_TRUE(fncUpdateAttribute(path, 0, QStringLiteral("DateTimeOriginal"), shownDate, &box));
    EXPECT_EQ(readers::tiffPageCount(path), 2);
    {
        auto file = Exiv2::ImageFactory::open(path.toStdString());
        file->readMetadata();
        const auto it = file->exifData().findKey(Exiv2::ExifKey("Exif.Photo.DateTimeOriginal"));
        ASSERT_NE(it, file->exifData().end());
        EXPECT_EQ(it->toString(), "2004:05:14 10:32:11");
    }

    // An IFD0 attribute libtiff would not keep is refused, not reported as written.
    const QByteArray before = readers::fileBytes(path);
    // Held by value, so that it still describes the box before the refused update.
    const ImageMetadata boxBefore = box.metadata();
    fakeUi().clear();
    EXPECT_FALSE(fncUpdateAttribute(path, 0, QStringLiteral("Orientation"), QStringLiteral("6"), &box));
    EXPECT_EQ(readers::fileBytes(path), before);
    EXPECT_EQ(box.ExifValueOf(QStringLiteral("Orientation")), QString());
    // The count catches a leftover tag of any name in the box, not just Orientation.
    EXPECT_EQ(box.metadata().exiv2().exif.count(), boxBefore.exiv2().exif.count());
    // The user's request the file cannot take: told in plain words, not as the program's fault.
    EXPECT_TRUE(fakeUi().dialogs.isEmpty()) << "no error report";
    // An ASSERT, because the lines below index messages[0].
    ASSERT_EQ(fakeUi().messages.size(), 1u) << "the refusal is told";
    EXPECT_TRUE(fakeUi().messages[0].prompt.contains(QFileInfo(path).fileName()));
    EXPECT_TRUE(fakeUi().messages[0].prompt.contains(QStringLiteral("multipage")));
}
