// Filling the EXIF and IPTC lists from images written here with Exiv2, and
// from damaged values put into a box.
#include "controls/ListViewHelpers.h"
#include "foundation/ErrorHandling.h"
#include "metadata/ExifValueTexts.h"
#include "metadata/MetadataLists.h"
#include "metadata/MetadataServices.h"
#include "engine/Exiv2Metadata.h"
#include "engine/ImageCore.h"

#include "FakeUi.h"

#include <QFile>
#include <QImage>
#include <QTreeWidget>
#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

namespace {

// One expected row of the EXIF list. An editable row must carry its tag again as the key, hold 1
// as its icon number and show an icon; any other row has an empty key, 0 and no icon.
struct Row {
    const char* text;
    const char* value; // nullptr: not checked
    const char* tag;
    bool editable;
};

// Checks one row in all its roles. The ASSERT leaves just this helper when the row is missing, so
// no null item is read and the caller's loop goes on with the next row.
void expectRow(const QTreeWidget& list, int index, const Row& r)
{
    ASSERT_LT(index, list.topLevelItemCount()) << r.tag;
    const QTreeWidgetItem* item = list.topLevelItem(index);
    EXPECT_EQ(item->text(0), QString::fromUtf8(r.text)) << "row " << index;
    if (r.value) {
        EXPECT_EQ(item->text(1), QString::fromUtf8(r.value)) << r.tag;
    }
    EXPECT_EQ(item->data(0, TagRole).toString(), QString::fromUtf8(r.tag));
    EXPECT_EQ(item->data(0, KeyRole).toString(), r.editable ? QString::fromUtf8(r.tag) : QString()) << r.tag;
    EXPECT_EQ(item->data(0, MetadataIconRole).toInt(), r.editable ? 1 : 0) << r.tag;
    EXPECT_EQ(item->icon(0).isNull(), !r.editable) << r.tag;
}

// Finds a row by its stored tag, not by its shown text; gives the first match, or -1 if there is
// none.
int rowOf(const QTreeWidget& list, const QString& tag)
{
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        if (list.topLevelItem(i)->data(0, TagRole).toString() == tag)
            return i;
    return -1;
}

// Looks up a value by the row's shown text. The marker text keeps a missing row apart from a row
// with an empty value, which the tests expect in different places.
QString valueOf(const QTreeWidget& list, const QString& text)
{
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        if (list.topLevelItem(i)->text(0) == text)
            return list.topLevelItem(i)->text(1);
    return QStringLiteral("<no row>");
}

// Adds a data set instead of assigning it, so calling this again with a repeatable number, such as
// 25 for keywords, makes a list. The bytes go in as given, in whatever character set the caller
// chose.
void addIptc(Exiv2::IptcData& iptc, int dataset, const std::string& text, int record = 2)
{
    Exiv2::Value::AutoPtr v = Exiv2::Value::create(Exiv2::string);
    v->read(text);
    iptc.add(Exiv2::IptcKey(uint16_t(dataset), uint16_t(record)), v.get());
}

Exiv2::ExifData cameraExif()
{
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Acme";
    // The cast picks Exiv2's 16-bit assignment, the type Orientation has; a plain int would be
    // stored as a LONG.
    exif["Exif.Image.Orientation"] = uint16_t(1);
    exif["Exif.Image.Software"] = "Tool";
    exif["Exif.Image.Artist"] = "Ann";
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
    exif["Exif.Photo.DateTimeOriginal"] = "2004:05:06 14:05:09";
    exif["Exif.Photo.BodySerialNumber"] = "X1";
    return exif;
}

Exiv2::IptcData fieldIptc()
{
    Exiv2::IptcData iptc;
    // Data set 1:90 names the character set, here by the escape sequence for UTF-8. Without it the
    // same bytes would be read as Windows-1252, as a test below shows.
    addIptc(iptc, 90, "\x1b%G", 1); // texts are UTF-8
    addIptc(iptc, 120, "Harbour at dawn");
    // The last keyword has a comma of its own. The list joins keywords with a bare comma and
    // quotes nothing, so the three show as "sea,dawn,boat, small".
    for (const char* k : {"sea", "dawn", "boat, small"})
        addIptc(iptc, 25, k);
    addIptc(iptc, 105, "Caf\xc3\xa9 ");
    // Custom field n is at data set 232 + n: 235 is field 3 here, and 252 is field 20 in the last
    // test.
    addIptc(iptc, 235, "third custom");
    addIptc(iptc, 230, "notes");
    iptc["Iptc.Application2.DateCreated"] = "2004-05-06";
    return iptc;
}

// Saves a picture with Qt, then lets Exiv2 add the metadata to the finished file. It returns
// nothing because ASSERT_TRUE needs a void function, so a failed save ends the helper but not the
// calling test.
void writeWithMetadata(const QString& path, const char* format, const Exiv2::ExifData& exif,
                       const Exiv2::IptcData& iptc)
{
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(path, format));
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    // Starts from the tags the file already has and puts the new ones on top. In a TIFF these
    // include the structure tags, such as ImageWidth, which the set handed back would otherwise
    // lack.
    Exiv2::ExifData merged = image->exifData();
    for (const Exiv2::Exifdatum& d : exif)
        merged[d.key()] = d.value();
    image->setExifData(merged);
    image->setIptcData(iptc);
    image->writeMetadata();
}

// Each test gets a new box and two empty lists. That matters because the readers append rows to
// what a list already holds.
class ReadMetadata : public ::testing::Test {
protected:
    QString path(const char* name) const { return testProgramFolder() + QLatin1Char('/') + QLatin1String(name); }
    ImageCore box;
    QTreeWidget exifList;
    QTreeWidget iptcList;
};

} // namespace

TEST_F(ReadMetadata, JpegListsEveryAttributeInTheEnginesOrder)
{
    const QString file = path("photo.jpg");
    writeWithMetadata(file, "JPEG", cameraExif(), fieldIptc());
    box.OpenImageFile(file);
    ReadFileEXIFInfo(&box, &exifList, file);
    EXPECT_EQ(exifList.property("Tag").toString(), file);
    // Seven tags go in and eight rows come out: writing the Photo group also makes the pointer to
    // it, Exif Offset. Its value depends on the file's layout and is not checked. BodySerialNumber
    // has no friendlier text, so its row shows the tag name.
    const Row rows[] = {
        {"Make", "Acme", "Make", true},
        {"Orientation", "Upper Left", "Orientation", false},
        {"Software", "Tool", "Software", false},
        {"Artist", "Ann", "Artist", true},
        {"Exif Offset", nullptr, "ExifOffset", false},
        {"Exposure Time", "1/250 s", "ExposureTime", false},
        {"Date/Time Original", "5/6/2004 2:05:09 PM", "DateTimeOriginal", true},
        {"BodySerialNumber", "X1", "BodySerialNumber", false},
    };
    // The loop would not notice surplus rows, so the count is checked first.
    ASSERT_EQ(exifList.topLevelItemCount(), int(std::size(rows)));
    for (int i = 0; i < int(std::size(rows)); ++i)
        expectRow(exifList, i, rows[i]);
    EXPECT_TRUE(fakeUi().dialogs.isEmpty());
}

TEST_F(ReadMetadata, IptcListsTheFiftyTwoFieldsInTableOrder)
{
    const QString file = path("photo.jpg");
    writeWithMetadata(file, "JPEG", cameraExif(), fieldIptc());
    box.OpenImageFile(file);
    ReadFileIPTCInfo(&box, &iptcList, file);
    EXPECT_EQ(iptcList.property("Tag").toString(), file);
    ASSERT_EQ(iptcList.topLevelItemCount(), 52);
    for (int i = 0; i < 52; ++i) {
        EXPECT_EQ(iptcList.topLevelItem(i)->text(0), QString::fromUtf8(IPTCFieldTable[i].Text));
        EXPECT_EQ(iptcList.topLevelItem(i)->data(0, MetadataIconRole).toInt(), 1);
        // Unlike an editable EXIF row, an IPTC row has the icon but no key.
        EXPECT_TRUE(iptcList.topLevelItem(i)->data(0, KeyRole).isNull());
    }
    EXPECT_EQ(iptcList.topLevelItem(0)->text(0), "Caption");
    EXPECT_EQ(iptcList.topLevelItem(51)->text(0), "Image Notes");
    EXPECT_EQ(valueOf(iptcList, "Caption"), "Harbour at dawn");
    EXPECT_EQ(valueOf(iptcList, "Keywords"), "sea,dawn,boat, small");
    EXPECT_EQ(valueOf(iptcList, "Headline"), QString::fromUtf8("Caf\xc3\xa9 ")); // not trimmed
    EXPECT_EQ(valueOf(iptcList, "Custom Field 3"), "third custom");
    EXPECT_EQ(valueOf(iptcList, "Image Notes"), "notes");
    // This date is shown in the system locale's short format, so the expected text is built the
    // same way and not written out.
    EXPECT_EQ(valueOf(iptcList, "Date Created"), QLocale::system().toString(QDate(2004, 5, 6), QLocale::ShortFormat));
    EXPECT_EQ(valueOf(iptcList, "Date Released"), "");
    EXPECT_EQ(valueOf(iptcList, "Supplemental Categories"), "");
    // The table has no such field, so there is no row at all, while the two unset fields above
    // have rows with empty values.
    EXPECT_EQ(valueOf(iptcList, "Time Created"), "<no row>");
}

// Qt's TIFF writer adds structure tags of its own, so this test compares the positions of chosen
// rows and not the whole list.
TEST_F(ReadMetadata, TiffListsItsStructureThenThePhotoGroup)
{
    const QString file = path("scan.tif");
    writeWithMetadata(file, "TIFF", cameraExif(), fieldIptc());
    box.OpenImageFile(file);
    ReadFileEXIFInfo(&box, &exifList, file);
    ReadFileIPTCInfo(&box, &iptcList, file);
    EXPECT_EQ(valueOf(exifList, "Photometric Interpretation"), "RGB");
    EXPECT_EQ(valueOf(exifList, "Make"), "Acme");
    EXPECT_EQ(valueOf(exifList, "Exposure Time"), "1/250 s");
    EXPECT_EQ(valueOf(exifList, "Date/Time Original"), "5/6/2004 2:05:09 PM");
    // Image group before the Photo group, each by tag number.
    EXPECT_LT(rowOf(exifList, "ImageWidth"), rowOf(exifList, "Make"));
    // The tag numbers are 271 for Make and 315 for Artist in the Image group, then 33434 for
    // ExposureTime and 36867 for DateTimeOriginal in the Photo group.
    EXPECT_LT(rowOf(exifList, "Make"), rowOf(exifList, "Artist"));
    EXPECT_LT(rowOf(exifList, "Artist"), rowOf(exifList, "ExposureTime"));
    EXPECT_LT(rowOf(exifList, "ExposureTime"), rowOf(exifList, "DateTimeOriginal"));
    expectRow(exifList, rowOf(exifList, "Artist"), {"Artist", "Ann", "Artist", true});
    EXPECT_EQ(valueOf(iptcList, "Keywords"), "sea,dawn,boat, small");
    EXPECT_EQ(valueOf(iptcList, "Caption"), "Harbour at dawn");
    EXPECT_TRUE(fakeUi().dialogs.isEmpty());
}

// EXIF rows come from the tags present, IPTC rows from the fixed table, so a picture without
// metadata gives 0 and 52. The list still takes the file's path as its Tag, which an empty box
// does not cause.
TEST_F(ReadMetadata, AnImageWithoutMetadataGivesNoExifRowsAndEmptyIptcRows)
{
    const QString file = path("plain.jpg");
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::white);
    ASSERT_TRUE(picture.save(file, "JPEG"));
    box.OpenImageFile(file);
    ReadFileEXIFInfo(&box, &exifList, file);
    ReadFileIPTCInfo(&box, &iptcList, file);
    EXPECT_EQ(exifList.topLevelItemCount(), 0);
    EXPECT_EQ(exifList.property("Tag").toString(), file);
    ASSERT_EQ(iptcList.topLevelItemCount(), 52);
    for (int i = 0; i < 52; ++i)
        EXPECT_EQ(iptcList.topLevelItem(i)->text(1), "") << IPTCFieldTable[i].Text;
}

TEST_F(ReadMetadata, AnEmptyBoxAddsNothingAndKeepsTheTags)
{
    exifList.setProperty("Tag", "before");
    iptcList.setProperty("Tag", "before");
    // The list owns the item through the parent argument, so nothing here deletes it.
    new QTreeWidgetItem(&exifList, QStringList{"kept"});
    ReadFileEXIFInfo(&box, &exifList, "x.jpg");
    ReadFileIPTCInfo(&box, &iptcList, "x.jpg");
    EXPECT_EQ(exifList.topLevelItemCount(), 1); // rows are appended, never cleared
    EXPECT_EQ(iptcList.topLevelItemCount(), 0);
    EXPECT_EQ(exifList.property("Tag").toString(), "before");
    EXPECT_EQ(iptcList.property("Tag").toString(), "before");
}

TEST_F(ReadMetadata, IptcTextsWithoutACharsetReadAsWindows1252)
{
    box.setBitmapHandle(QImage(4, 4, QImage::Format_RGB32));
    ImageMetadata raw;
    // Byte 0x80 is the telling one: it is the euro sign in Windows-1252 but a control character in
    // Latin-1. No data set 1:90 is added, so no character set is declared.
    addIptc(raw.exiv2().iptc, 120, "\x80 5 \xe9t\xe9");
    addIptc(raw.exiv2().iptc, 25, "na\xefve");
    box.setMetadata(raw);
    ReadFileIPTCInfo(&box, &iptcList, "x");
    EXPECT_EQ(valueOf(iptcList, "Caption"), QString::fromUtf8("\xe2\x82\xac 5 \xc3\xa9t\xc3\xa9"));
    EXPECT_EQ(valueOf(iptcList, "Keywords"), QString::fromUtf8("na\xc3\xafve"));
}

// A user comment shows its text, without the character set it is stored with,
// where an unknown undefined-type tag would show its bytes.
TEST_F(ReadMetadata, AUserCommentShowsItsText)
{
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {
        {"charset=Ascii Harbour at dawn", "Harbour at dawn"},
        {"charset=Unicode Hafen am Morgen", "Hafen am Morgen"},
        {"No charset given", "No charset given"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        box.setBitmapHandle(QImage(4, 4, QImage::Format_RGB32));
        ImageMetadata raw;
        // Exiv2 reads a leading "charset=" from the assigned text and stores it as the comment's
        // character code, apart from the text.
        raw.exiv2().exif["Exif.Photo.UserComment"] = c.stored;
        box.setMetadata(raw);
        // Rows are appended and valueOf takes the first match, so a shared list would keep
        // answering with the first case's comment.
        QTreeWidget list;
        list.setColumnCount(2);
        ReadFileEXIFInfo(&box, &list, "x");
        EXPECT_EQ(valueOf(list, "User Comment"), c.shown);
    }
}

// Values of a damaged or hostile file: every row is listed with a readable,
// bounded text, and no error report interrupts the preview.
TEST_F(ReadMetadata, DamagedValuesShowTheirRawTextAndTheListGoesOn)
{
    box.setBitmapHandle(QImage(4, 4, QImage::Format_RGB32));
    ImageMetadata raw;
    Exiv2::ExifData& exif = raw.exiv2().exif;
    exif["Exif.Image.DateTime"] = "0000:00:00 00:00:00";
    {
        // Adding a ready-made value keeps its wrong type. A string assigned through the key would
        // be parsed as the tag's own numeric type instead.
        Exiv2::AsciiValue wrong("abc"); // a code stored as text
        exif.add(Exiv2::ExifKey("Exif.Image.Orientation"), &wrong);
    }
    {
        Exiv2::ULongValue many;
        many.value_.assign(100000, 7);
        exif.add(Exiv2::ExifKey("Exif.Image.StripOffsets"), &many);
    }
    {
        const std::string longText(200000, 'A'); // no terminator in the data
        Exiv2::AsciiValue text;
        // Reading from bytes takes the data as it is, whereas reading from a string would append
        // the closing zero.
        text.read(reinterpret_cast<const Exiv2::byte*>(longText.data()), long(longText.size()));
        exif.add(Exiv2::ExifKey("Exif.Image.ImageDescription"), &text);
    }
    // Zero denominators cannot be worked out as numbers, so the rows are expected to show the
    // stored fractions.
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 0);
    exif["Exif.Photo.FNumber"] = Exiv2::URational(0, 0);
    // The tag holds a power of two, and 2 to the 100000th is far beyond what a double can hold.
    exif["Exif.Photo.ShutterSpeedValue"] = Exiv2::Rational(100000, 1);
    {
        Exiv2::DataValue shortVersion(Exiv2::undefined);
        // The version normally has four bytes. These two are expected as plain hex, "30,32".
        const Exiv2::byte bytes[] = {0x30, 0x32};
        shortVersion.read(bytes, 2);
        exif.add(Exiv2::ExifKey("Exif.Photo.ExifVersion"), &shortVersion);
    }
    {
        // At three characters a byte the full text would be about 300000 characters long; the
        // check below allows fewer than 20000.
        std::vector<Exiv2::byte> note(100000, 0xAB);
        Exiv2::DataValue maker(Exiv2::undefined);
        maker.read(note.data(), long(note.size()));
        exif.add(Exiv2::ExifKey("Exif.Photo.MakerNote"), &maker);
    }
    {
        // After the eight-byte character code come one whole UTF-16 unit and half of another. The
        // check below asks just that the row exists, not what it says.
        const Exiv2::byte comment[] = {'U', 'N', 'I', 'C', 'O', 'D', 'E', 0, 'A', 0, 'B'}; // odd length
        Exiv2::CommentValue userComment;
        userComment.read(comment, long(sizeof comment), Exiv2::littleEndian);
        exif.add(Exiv2::ExifKey("Exif.Photo.UserComment"), &userComment);
    }
    // A sound date after damaged values shows that the rows following them are still formatted as
    // usual.
    exif["Exif.Photo.DateTimeDigitized"] = "2004:05:06 14:05:09";
    box.setMetadata(raw);

    ReadFileEXIFInfo(&box, &exifList, "x");
    EXPECT_TRUE(fakeUi().dialogs.isEmpty());
    EXPECT_EQ(valueOf(exifList, "Date/Time"), "0000:00:00 00:00:00");
    EXPECT_EQ(valueOf(exifList, "Orientation"), "abc");
    EXPECT_EQ(valueOf(exifList, "Exposure Time"), "1/0");
    EXPECT_EQ(valueOf(exifList, "F-Number"), "0/0");
    EXPECT_EQ(valueOf(exifList, "Shutter Speed Value"), "100000/1");
    EXPECT_EQ(valueOf(exifList, "Exif Version"), "30,32");
    EXPECT_EQ(valueOf(exifList, "Date/Time Digitized"), "5/6/2004 2:05:09 PM");
    EXPECT_NE(valueOf(exifList, "User Comment"), "<no row>");

    const QString strips = valueOf(exifList, "Strip Offsets");
    EXPECT_TRUE(strips.startsWith("7 7 7 "));
    EXPECT_TRUE(strips.endsWith(" ..."));
    EXPECT_LT(strips.size(), 10000);
    const QString note = valueOf(exifList, "Maker Note");
    EXPECT_TRUE(note.startsWith("AB,AB,"));
    EXPECT_TRUE(note.endsWith(",..."));
    EXPECT_LT(note.size(), 20000);
    const QString description = valueOf(exifList, "Image Description");
    EXPECT_TRUE(description.startsWith("AAAA"));
    EXPECT_TRUE(description.endsWith("..."));
    // The 200000 characters are cut to at most 65536, plus the three dots.
    EXPECT_LE(description.size(), 65536 + 3);
}

TEST(EngineMetadata, ExifAndIptcMembersByIndexAndName)
{
    ImageCore box;
    ImageMetadata raw;
    raw.exiv2().exif["Exif.Image.Artist"] = "Ann";
    raw.exiv2().exif["Exif.Photo.FNumber"] = Exiv2::URational(28, 10);
    raw.exiv2().exif["Exif.Image.Make"] = "Acme";
    box.setMetadata(raw);
    // The index follows group and tag number, not the order of insertion: Make is 0, Artist 1 and
    // FNumber 2, though Make was added last.
    EXPECT_EQ(box.ExifTagCount(), 3);
    EXPECT_EQ(box.ExifTagName(0), "Make");
    EXPECT_EQ(box.ExifTagName(2), "FNumber");
    // The engine gives the stored fraction, neither reduced nor formatted as the list would show
    // it.
    EXPECT_EQ(box.ExifTagValue(2), "28/10");
    // An index past either end gives an empty text and does not throw.
    EXPECT_EQ(box.ExifTagName(3), "");
    EXPECT_EQ(box.ExifTagValue(-1), "");
    EXPECT_EQ(box.ExifValueOf("Artist"), "Ann");
    EXPECT_EQ(box.ExifValueOf("Model"), "");

    const QDateTime moment(QDate(2004, 5, 6), QTime(14, 5, 9));
    EXPECT_EQ(box.DateToExifText(moment), "2004:05:06 14:05:09");
    EXPECT_EQ(box.ExifTextToDate("2004:05:06 14:05:09"), moment);
    // Four ways to fail: no text, wrong separators, month 13 and all zeros. Each must throw the
    // same error number; ADD_FAILURE is reached when nothing was thrown.
    for (const char* bad : {"", "2004-05-06 14:05:09", "2004:13:06 14:05:09", "0000:00:00 00:00:00"}) {
        try {
            box.ExifTextToDate(bad);
            ADD_FAILURE() << bad;
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number(), kErrNotExifDate) << bad;
        }
    }

    // With no IPTC in the box a date reads as 30 December 1899, day zero of OLE Automation dates,
    // while texts are empty and counts 0.
    EXPECT_EQ(box.IptcDateCreated(), QDate(1899, 12, 30));
    EXPECT_EQ(box.IptcCaption(), "");
    EXPECT_EQ(box.IptcKeywordCount(), 0);
    raw.exiv2().iptc["Iptc.Application2.ReleaseDate"] = "2010-01-02";
    // Data set 20 repeats, one entry for each supplemental category. The index starts at 0, so 1
    // is "two" and 2 is past the end.
    addIptc(raw.exiv2().iptc, 20, "one");
    addIptc(raw.exiv2().iptc, 20, "two");
    addIptc(raw.exiv2().iptc, 80, "Bea");
    addIptc(raw.exiv2().iptc, 252, "twenty");
    box.setMetadata(raw);
    EXPECT_EQ(box.IptcDateReleased(), QDate(2010, 1, 2));
    EXPECT_EQ(box.IptcSupplementalCategoryCount(), 2);
    EXPECT_EQ(box.IptcSupplementalCategory(1), "two");
    EXPECT_EQ(box.IptcSupplementalCategory(2), "");
    EXPECT_EQ(box.IptcAuthorName(), "Bea");
    EXPECT_EQ(box.IptcCustomField(20), "twenty");
    EXPECT_EQ(box.IptcCustomField(21), "");
}
