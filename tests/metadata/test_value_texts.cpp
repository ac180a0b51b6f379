// Readable EXIF values, display names and rational parts, from raw texts and
// from values made with Exiv2 as a camera would write them.
#include "foundation/ErrorHandling.h"
#include "metadata/ExifAttributes.h"
#include "metadata/ExifValueTexts.h"
#include "engine/Exiv2Metadata.h"
#include "engine/ImageCore.h"

#include "FakeUi.h"

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

namespace {

// One row of a name-and-text table, shared by three tests below. The texts are plain C strings so
// that each table can be written as literals.
struct TextCase {
    const char* name;
    // Rationals are written as numerator/denominator, byte values as two-digit hex codes parted by
    // commas. The display name test leaves this empty because only the name goes in there.
    const char* raw;
    // An empty text is a real expectation: the function found nothing readable to return.
    const char* expected;
};

} // namespace

// Pins the calculated texts as well as the looked-up ones. Apertures are stored as logarithms: 3/1
// gives 2^(3/2) = 2.83, shown as f/2.8. Shutter speed 8/1 gives 1/2^8 = 1/256 s. An exposure time
// is turned into one over its reciprocal, so 10/2500 becomes 1/250 s and 2/1 becomes 1/0.5 s.
TEST(ExifValueTexts, RawTextsGiveTheReadableValue)
{
    // Version bytes are hex character codes: 30,32,32,30 spells 0220 and reads as 2.2. Names match
    // by exact case, so "orientation" finds nothing where "Orientation" does. A number outside a
    // tag's table, such as Orientation 9, gives the empty text, not a guess.
    const TextCase cases[] = {
        {"Orientation", "3", "Bottom-Right"},
        {"Orientation", "4", "Bottom Left"},
        {"Orientation", "9", ""},
        {"ResolutionUnit", "2", "Inches"},
        {"ExposureTime", "1/250", "1/250 s"},
        {"ExposureTime", "10/2500", "1/250 s"},
        {"ExposureTime", "2/1", "1/0.5 s"},
        {"FNumber", "28/10", "f/2.8"},
        {"ApertureValue", "3/1", "f/2.8"},
        {"ApertureValue", "4/1", "f/4"},
        {"MaxApertureValue", "3/1", "f/2.8"},
        {"ShutterSpeedValue", "8/1", "1/256 s"},
        {"ShutterSpeedValue", "-1/1", "1/0.5 s"}, // two seconds
        {"ExposureBiasValue", "-1/3", "-0.33 EV"},
        {"ExposureBiasValue", "0/1", "0.00 EV"},
        {"ExposureBiasValue", "2/3", "0.67 EV"},
        {"FocalLength", "173/10", "17.3 mm"},
        {"DigitalZoomRatio", "0/0", "0:0"},
        {"DigitalZoomRatio", "3/2", "3:2"},
        {"ExposureIndex", "200/1", "200"},
        {"CompressedBitsPerPixel", "5/2", "2.5"},
        {"FocalLengthIn35mmFilm", "50", "50 mm"},
        {"ExifVersion", "30,32,32,30", "2.2"},
        {"ExifVersion", "30,32,33,30", "2.3"},
        {"FlashPixVersion", " 30,31,30,30 ", "1.0"},
        {"FlashPixVersion", "30,31,30,31", ""},
        {"ComponentsConfiguration", "01,02,03,00", "YCrCb"},
        {"ComponentsConfiguration", "04,05,06,00", "RGB"},
        {"ComponentsConfiguration", "02", "Cr"},
        {"ComponentsConfiguration", "01,01,01,01", ""},
        {"ColorSpace", "65535", "Uncalibrated"},
        {"FileSource", "0", "DSC (Digital Still Camera)"},
        {"FileSource", "03", "DSC (Digital Still Camera)"},
        {"FileSource", "1", "Other"},
        {"SceneType", "0", "Unknown"},
        {"SceneType", "01", "Directly photographed image"},
        {"ISOSpeedRatings", "100", ""},
        {"ISOSpeedRatings", "17", "100"},
        {"Flash", "0", "Flash did not fire"},
        {"Flash", "95", "Flash fired, auto mode, return light detected, red-eye reduction mode"},
        {"Flash", "2", ""},
        {"LightSource", "24", "ISO studio tungesten"},
        {"MeteringMode", "255", "Other"},
        {"Compression", "32773", "PackBits"},
        {"Threshholding", "1", "No Dithering"},
        {"Contrast", "2", "Hard"},
        {"Make", "Canon", ""},
        {"orientation", "1", ""},
    };
    // EXPECT lets the remaining rows run after a mismatch; the name and raw text identify the row,
    // since all rows fail on the same line.
    for (const TextCase& c : cases)
        EXPECT_EQ(fncEXIFInterpret(c.name, c.raw), QString::fromUtf8(c.expected)) << c.name << " " << c.raw;
}

// Values a damaged or hostile file carries give the empty text (the list then
// shows the raw value) without an error report.
TEST(ExifValueTexts, UnreadableValuesGiveTheEmptyTextWithoutAReport)
{
    // Zero matters on either side of an exposure time: 1/0 has no value, and 0/1 has no reciprocal
    // to show as 1/x. The aperture row overflows too, because 2^(2147483647/2) is far beyond a
    // double.
    const TextCase cases[] = {
        {"ExposureTime", "0/1", ""},
        {"ExposureTime", "1/0", ""},
        {"FNumber", "28/0", ""},
        {"ExposureBiasValue", "1/0", ""},
        {"ApertureValue", "1/0", ""},
        {"ShutterSpeedValue", "5000/1", ""}, // 2^5000 overflows
        {"ShutterSpeedValue", "-100/1", ""}, // 2^-100 shows as 1/0 s
        {"ShutterSpeedValue", "-5/1", ""},   // 1/0.03 s rounds to 1/0 s too
        {"ApertureValue", "2147483647/1", ""},
        {"FocalLength", "abc", ""},
        {"FocalLength", "", ""},
        {"Orientation", "abc", ""},
        {"Orientation", "1 1", ""},         // two components
        {"Orientation", "99999999999", ""}, // beyond 32 bits
        {"ExifVersion", "0220", ""},        // too short to read
        {"ExposureTime", "/", ""},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(fncEXIFInterpret(c.name, c.raw), QString::fromUtf8(c.expected)) << c.name << " " << c.raw;
    // Looked at once after the loop, so a dialog raised by any row fails here without telling
    // which row it was.
    EXPECT_TRUE(fakeUi().dialogs.isEmpty());
}

// Each half is read on its own, and a half that cannot be read gives 0 while the other keeps its
// value: abc/7 gives 0 and 7. A text without a slash counts as the denominator, so 250 gives 0 and
// 250. Fractions round half to even: 2.5 becomes 2, 3.5 becomes 4.
TEST(ExifValueTexts, RationalParts)
{
    struct Case {
        const char* text;
        // Both parts are signed 32-bit, so 4294967296 does not fit and gives 0. The lowest value
        // is written as -2147483647 - 1 because 2147483648 is no int literal before the minus
        // applies.
        qint32 n, d;
    } cases[] = {
        {"1/250", 1, 250},
        {"-1/3", -1, 3},
        {"250", 0, 250},
        {"2.5/3.5", 2, 4},
        {"abc/7", 0, 7},
        {"7/abc", 7, 0},
        {"1/2/3", 0, 3},
        {"4294967296/1", 0, 1},
        {"", 0, 0},
        {" 5 / 8 ", 5, 8},
        {"1/-2147483648", 1, -2147483647 - 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fncRationalNumerator(c.text), c.n) << c.text;
        EXPECT_EQ(fncRationalDenominator(c.text), c.d) << c.text;
    }
}

// The lookup takes the name exactly: another case or a leading space gives the empty text, as does
// a name such as Make that has no separate display form.
TEST(ExifValueTexts, DisplayNamesAreExact)
{
    const TextCase cases[] = {
        {"DateTimeOriginal", "", "Date/Time Original"},
        {"datetimeoriginal", "", ""},
        {"Make", "", ""},
        {"FNumber", "", "F-Number"},
        {"MaxApertureValue", "", "Max. Aperture Value"},
        {"ReferenceBlackWhite", "", "Reference Black/White"},
        {"FocalLengthIn35mmFilm", "", "FocalLength In 35mm Film"},
        {"PixelYDimension", "", "Pixel Y Dimension"},
        {" DateTime", "", ""},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(fncFormattedAttributed(c.name), QString::fromUtf8(c.expected)) << c.name;
}

// A camera's values as Exiv2 stores them, through the engine's raw texts.
TEST(ExifValueTexts, ExifValuesAsStoredReadAsTheirText)
{
    // The key is Exiv2's and the name is the program's; they can differ in spelling, as
    // FlashpixVersion and FlashPixVersion do. The stored text is in Exiv2's own notation, where
    // undefined bytes are decimal: 48 50 50 48 are the same bytes as 30,32,32,30 in hex.
    struct Case {
        const char* key;
        Exiv2::TypeId type;
        const char* stored;
        const char* name;
        const char* expected;
    } cases[] = {
        {"Exif.Photo.ExposureTime", Exiv2::unsignedRational, "1/250", "ExposureTime", "1/250 s"},
        {"Exif.Photo.FNumber", Exiv2::unsignedRational, "28/10", "FNumber", "f/2.8"},
        {"Exif.Photo.ExposureBiasValue", Exiv2::signedRational, "-1/3", "ExposureBiasValue", "-0.33 EV"},
        {"Exif.Photo.ExifVersion", Exiv2::undefined, "48 50 50 48", "ExifVersion", "2.2"},
        {"Exif.Photo.FlashpixVersion", Exiv2::undefined, "48 49 48 48", "FlashPixVersion", "1.0"},
        {"Exif.Photo.ComponentsConfiguration", Exiv2::undefined, "1 2 3 0", "ComponentsConfiguration", "YCrCb"},
        {"Exif.Photo.SceneType", Exiv2::undefined, "1", "SceneType", "Directly photographed image"},
        {"Exif.Photo.FileSource", Exiv2::undefined, "3", "FileSource", "DSC (Digital Still Camera)"},
        {"Exif.Photo.Flash", Exiv2::unsignedShort, "25", "Flash", "Flash fired, auto mode"},
        {"Exif.Photo.ColorSpace", Exiv2::unsignedShort, "65535", "ColorSpace", "Uncalibrated"},
        {"Exif.Image.Orientation", Exiv2::unsignedShort, "6", "Orientation", "Right Upper"},
        {"Exif.Photo.FocalLengthIn35mmFilm", Exiv2::unsignedShort, "28", "FocalLengthIn35mmFilm", "28 mm"},
    };
    for (const Case& c : cases) {
        // Fresh for each row, so that the count of one attribute below holds.
        ImageMetadata metadata;
        Exiv2::Value::AutoPtr value = Exiv2::Value::create(c.type);
        // Exiv2 returns 0 when the text could be parsed; without this check a mistyped row would
        // look like a fault in the interpretation.
        ASSERT_EQ(value->read(c.stored), 0) << c.key;
        // Exiv2 clones the value it is given, so the local pointer keeps its own and frees it at
        // the end of the row.
        metadata.exiv2().exif.add(Exiv2::ExifKey(c.key), value.get());
        const std::vector<ExifAttribute> attributes = fncExifAttributes(metadata);
        // Must be an ASSERT, since the lines below index the first element.
        ASSERT_EQ(attributes.size(), 1u) << c.key;
        EXPECT_EQ(attributes[0].Name, QString::fromUtf8(c.name));
        // The name and raw text go in just as the engine produced them, which ties its raw
        // notation to what the interpreter can parse.
        EXPECT_EQ(fncEXIFInterpret(attributes[0].Name, attributes[0].Value), QString::fromUtf8(c.expected))
            << c.key << " raw " << attributes[0].Value.toStdString();
    }
}

TEST(ExifValueTexts, DateTexts)
{
    // The test environment's locale has no date separator of its own: "/" and ":".
    EXPECT_EQ(fncMetadataDateText(QDateTime(QDate(2004, 5, 6), QTime(14, 5, 9))), "5/6/2004 2:05:09 PM");
    // On the 12-hour clock midnight is 12 AM, where a plain hour modulo 12 would show 0.
    EXPECT_EQ(fncMetadataDateText(QDateTime(QDate(2010, 12, 31), QTime(0, 0, 0))), "12/31/2010 12:00:00 AM");
    EXPECT_EQ(fncMetadataDateText(QDateTime(QDate(2010, 1, 2), QTime(12, 30, 0))), "1/2/2010 12:30:00 PM");
    // 30 December 1899 is day zero of Visual Basic dates and stands for no date, as the null QDate
    // below does.
    EXPECT_EQ(fncIptcDateText(QDate(1899, 12, 30)), "");
    EXPECT_EQ(fncIptcDateText(QDate()), "");
    // The short form follows the system locale, so the expected text is computed with it instead
    // of written out.
    EXPECT_EQ(fncIptcDateText(QDate(2004, 5, 6)), QLocale::system().toString(QDate(2004, 5, 6), QLocale::ShortFormat));
}

// Both functions write their task to the shared TrappingString, so each check must come directly
// after its own call. The returned texts do not matter here; even Make, which has no display name,
// sets it.
TEST(ExifValueTexts, InterpretingNamesWhatIsBeingDone)
{
    fncEXIFInterpret("Orientation", "1");
    EXPECT_EQ(TrappingString, "Read exif attribute and interpret it to readable format");
    fncFormattedAttributed("Make");
    EXPECT_EQ(TrappingString, "Formatting Exif Attribute name");
}
