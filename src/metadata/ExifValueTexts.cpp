/*
 * Turns raw EXIF values, tag names and dates into text for people to read. fncEXIFInterpret takes
 * a tag name and its value, looks for a code table first, then tries the few tags with rules of
 * their own, and leaves the rest to rationalText, which works on the two halves of a fraction.
 * Stored numbers are read in the C locale, while computed ones are written in the system's. An
 * empty string is the common answer for "no readable text", so a caller has to allow for it. The
 * tables are built once and then only read; besides TrappingString, a call leaves no state that a
 * later one depends on.
 */
#include "metadata/ExifValueTexts.h"

#include "controls/DateGrid.h"

#include "foundation/ErrorHandling.h"

#include <QHash>
#include <QLocale>
#include <cfenv>
#include <cmath>
#include <limits>
#include <optional>

namespace {

using CodeTable = QHash<qint32, const char*>;

// A text as a whole number: decimals rounded half to even; none when it is
// not a number or lies outside 32 bits.
std::optional<qint32> wholeNumber(const QString& text)
{
    bool ok = false;
    // The C locale keeps the decimal point a point whatever the user's settings are. Decimals and
    // exponents are accepted, so "1.0" finds the same table entry as "1", and "1e3" counts as
    // 1000.
    const double x = QLocale::c().toDouble(text.trimmed(), &ok);
    // The finite test is separate because infinities and NaN can come out of a successful
    // conversion. NaN would also slip through the range test below, since comparisons with it are
    // false.
    if (!ok || !std::isfinite(x))
        return std::nullopt;
    const double r = std::nearbyint(x); // default rounding: to nearest, ties to even
    // The range is tested on the rounded value and before the cast, because casting a double that
    // does not fit into qint32 is undefined. Both limits are exact as doubles, so 2147483647.4
    // still gives the maximum, while 2147483647.5 rounds up to 2147483648 and is refused.
    if (r < double(std::numeric_limits<qint32>::min()) || r > double(std::numeric_limits<qint32>::max()))
        return std::nullopt;
    // Exact by now: the value is whole and within range, so the cast drops nothing.
    return qint32(r);
}

// The locale for numbers that are shown, not for those that are read. It is built anew at each
// call from the system locale, so the decimal sign follows the user's settings.
QLocale numberLocale()
{
    QLocale l = QLocale::system();
    // Without this, a locale that groups digits would write an exposure of 1/8000 as "1/8,000 s".
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l;
}

// Shortest form, at most 15 significant digits, no trailing zeros.
QString plain(double x)
{
    // Negative zero compares equal to 0, so this assignment replaces it with the positive one. It
    // arises from a fraction such as 0/-5, or when a small negative number is rounded.
    if (x == 0)
        x = 0; // no "-0"
    // Fifteen digits are few enough to hide the noise of binary fractions: 28/10 comes out as 2.8.
    // With the 'g' format very large results switch to exponent form, which huge shutter values
    // can reach.
    return numberLocale().toString(x, 'g', 15);
}

// Rounded to one decimal, ties to even, then written plainly.
QString oneDecimal(double x) { return plain(std::nearbyint(x * 10) / 10); }

// Looks a value up in one tag's table. Text that is not a number and a number the table lacks both
// give an empty string, so the result does not tell the two apart.
QString code(const CodeTable& table, const QString& value)
{
    const auto n = wholeNumber(value);
    // Must come before *n below: reading an empty optional is undefined.
    if (!n)
        return QString();
    const auto it = table.constFind(*n);
    // The tables hold pointers to string literals, which live as long as the program. fromUtf8
    // copies the text, so the result does not depend on the table.
    return it == table.constEnd() ? QString() : QString::fromUtf8(it.value());
}

// Gives the code tables by tag name. Names match exactly, including case. A tag listed here is
// answered from its table alone, because fncEXIFInterpret returns straight after the lookup; a
// special rule added further down for the same name would never run.
const QHash<QString, CodeTable>& codeTables()
{
    // A local static is built at the first call and kept, so the reference handed out, and
    // iterators into it, stay valid. Codes are looked up whole and not split into bits: Flash 25
    // gives "Flash fired, auto mode" because 25 has its own entry, while an unlisted 8 gives
    // nothing. The same number can mean different things in related tags, as 1 does in
    // NewSubfileType and SubfileType, so their rows must not be shared.
    static const QHash<QString, CodeTable> tables = {
        {"Orientation",
         {{1, "Upper Left"},
          {2, "Upper Right"},
          {3, "Bottom-Right"},
          {4, "Bottom Left"},
          {5, "Left Upper"},
          {6, "Right Upper"},
          {7, "Right bottom"},
          {8, "Left bottom"}}},
        {"ResolutionUnit", {{1, "No unit"}, {2, "Inches"}, {3, "Centimeters"}}},
        {"YCbCrPositioning", {{1, "Center of pixel array"}, {2, "Datum point(co-sited)"}}},
        {"ExposureProgram",
         {{1, "Manual control"},
          {2, "Normal program"},
          {3, "Aperture priority"},
          {4, "Shutter priority"},
          {5, "Program creative (slow program)"},
          {6, "Program action(high-speed program)"},
          {7, "Portrait mode"},
          {8, "Landscape mode"}}},
        {"MeteringMode",
         {{0, "Unknown"},
          {1, "Average"},
          {2, "Center weighted average"},
          {3, "Spot"},
          {4, "Multi-spot"},
          {5, "Multi-segment"},
          {6, "Partial"},
          {255, "Other"}}},
        {"LightSource",
         {{0, "Unknown"},
          {1, "Daylight"},
          {2, "Fluorescent"},
          {3, "Tungsten"},
          {4, "Flash"},
          {9, "Fine weather"},
          {10, "Cloudy weather"},
          {11, "Shade"},
          {12, "Daylight fluorescent (D 5700-7100K)"},
          {13, "Day white fluorescent (N 4600-5400K)"},
          {14, "Cool white fluorescent (W 3900-4500K)"},
          {15, "White fluorescent (WW 3200-3700K)"},
          {17, "Standard light A"},
          {18, "Standard light B"},
          {19, "Standard light C"},
          {20, "D55"},
          {21, "D65"},
          {22, "D75"},
          {23, "D50"},
          {24, "ISO studio tungesten"},
          {255, "Other light source"}}},
        {"Flash",
         {{0, "Flash did not fire"},
          {1, "Flash fired"},
          {5, "Strobe return light not detected"},
          {7, "Strobe return light detected"},
          {9, "Flash fired, compulsory flash mode"},
          {13, "Flash fired, compulsory flash mode, return light not detected"},
          {15, "Flash fired, compulsory flash mode, return light detected"},
          {16, "Flash did not fire, compulsory flash mode"},
          {24, "Flash did not fire, auto mode"},
          {25, "Flash fired, auto mode"},
          {29, "Flash fired, auto mode, return light not detected"},
          {31, "Flash fired, auto mode, return light detected"},
          {32, "No flash function"},
          {65, "Flash fired, red-eye reduction mode"},
          {69, "Flash fired, red-eye reduction mode, return light not detected"},
          {71, "Flash fired, red-eye reduction mode, return light detected"},
          {73, "Flash fired, compulsory flash mode, red-eye reduction mode"},
          {77, "Flash fired, compulsory flash mode, red-eye reduction mode, return light not detected"},
          {79, "Flash fired, compulsory flash mode, red-eye reduction mode, return light detected"},
          {89, "Flash fired, auto mode, red-eye reduction mode"},
          {93, "Flash fired, auto mode, return light not detected, red-eye reduction mode"},
          {95, "Flash fired, auto mode, return light detected, red-eye reduction mode"}}},
        {"ColorSpace", {{1, "sRGB"}, {65535, "Uncalibrated"}}},
        {"CustomRendered", {{0, "Normal process"}, {1, "Custom process"}}},
        {"ExposureMode",
         {{0, "Easy Shooting"}, {1, "Program"}, {2, "Tv-priority"}, {3, "Av-priority"}, {4, "Manual"}, {5, "A-DEP"}}},
        {"WhiteBalance",
         {{0, "Auto"}, {1, "Sunny"}, {2, "Cloudy"}, {3, "Tungsten"}, {4, "Fluorescent"}, {5, "Flash"}, {6, "Custom"}}},
        {"SceneCaptureType", {{0, "Standard"}, {1, "Landscape"}, {2, "Portrait"}, {3, "Night Scene"}}},
        {"Contrast", {{0, "Normal"}, {1, "Soft"}, {2, "Hard"}}},
        {"Saturation", {{0, "Normal"}, {1, "Low saturation"}, {2, "High saturation"}}},
        {"Sharpness", {{0, "Normal"}, {1, "Soft"}, {2, "Hard"}}},
        {"ISOSpeedRatings",
         {{0, "See ISOSpeedRatings Tag"}, {15, "Auto"}, {16, "50"}, {17, "100"}, {18, "200"}, {19, "400"}}},
        {"SensingMethod",
         {{1, "Not defined"},
          {2, "One-chip color area sensor"},
          {3, "Two-chip color area sensor"},
          {4, "Three-chip color area sensor"},
          {5, "Color sequential area sensor"},
          {7, "Trilinear sensor"},
          {8, "Color sequential linear sensor"}}},
        {"GainControl",
         {{0, "None"}, {1, "Low gain up"}, {2, "High gain up"}, {3, "Low gain down"}, {4, "High gain down"}}},
        {"SubjectDistanceRange", {{0, "Unknown"}, {1, "Macro"}, {2, "Close view"}, {3, "Distant view"}}},
        {"FocalPlaneResolutionUnit", {{1, "pixels"}, {2, "dpi"}, {3, "dpcm"}}},
        {"NewSubfileType", {{1, "Reduced Resolution"}, {2, "Single Page"}, {4, "Transparency Mask"}}},
        {"SubfileType", {{1, "Full Resolution"}, {2, "Reduced Resolution"}, {3, "Single Page"}}},
        {"Compression",
         {{1, "PackBytes"},
          {2, "CCITT Group3"},
          {3, "CCITT T4"},
          {4, "CCITT T6"},
          {5, "LZW"},
          {6, "JPEG"},
          {32773, "PackBits"}}},
        {"PhotometricInterpretation",
         {{0, "WhiteIsZero"},
          {1, "BlackIsZero"},
          {2, "RGB"},
          {3, "RGB Palette"},
          {4, "Transparency Mask"},
          {5, "CMYK"},
          {6, "YCbCr"},
          {8, "CIELab"}}},
        {"Threshholding", {{1, "No Dithering"}}},
        {"FillOrder", {{1, "Low in High"}, {2, "High in Low"}}},
        {"PlanarConfiguration", {{1, "Chunky"}, {2, "Planar"}}},
    };
    return tables;
}

// Names the colour model or the single component for a list of component codes. The match is on
// the text, not on the numbers.
QString componentsConfiguration(const QString& raw)
{
    // Each accepted order is spelt out, with two digits per code and commas without blanks.
    // "04,05,06,00" gives "RGB", but "4,5,6,0" or "04, 05, 06" finds nothing. A new order needs
    // its own entry.
    static const QHash<QString, const char*> texts = {{"04,05,06,00", "RGB"},
                                                      {"00,06,05,04", "RGB"},
                                                      {"00,04,05,06", "RGB"},
                                                      {"04,05,06", "RGB"},
                                                      {"06,05,04", "RGB"},
                                                      {"01,02,03,00", "YCrCb"},
                                                      {"00,03,02,01", "YCrCb"},
                                                      {"00,01,02,03", "YCrCb"},
                                                      {"01,02,03", "YCrCb"},
                                                      {"03,02,01", "YCrCb"},
                                                      {"00", "Does not exist"},
                                                      {"01", "Y"},
                                                      {"02", "Cr"},
                                                      {"03", "Cb"},
                                                      {"04", "Red"},
                                                      {"05", "Green"},
                                                      {"06", "Blue"}};
    // Only blanks around the whole list are forgiven, not those inside it.
    const auto it = texts.constFind(raw.trimmed());
    return it == texts.constEnd() ? QString() : QString::fromLatin1(it.value());
}

// Computed texts of rational values; "" where the value has no meaning
// (a zero divisor, an overflow).
QString rationalText(const QString& name, const QString& value)
{
    // Both halves are whole numbers held as doubles, so the divisions below keep their fractions.
    // A half that cannot be read counts as 0, which means the tests for a zero divisor also catch
    // malformed text.
    const double n = fncRationalNumerator(value);
    const double d = fncRationalDenominator(value);
    // Gives the prepared text only if the number behind it is finite. The text argument is built
    // before the test, so it may already contain an infinity, which is then thrown away.
    auto finite = [](double x, const QString& text) { return std::isfinite(x) ? text : QString(); };
    // The fraction is turned over to get the number under the "1/": 10/1250 gives 1250 / 10 = 125,
    // so "1/125 s". The numerator becomes the divisor here, which is why it is tested for 0 as
    // well.
    if (name == QLatin1String("ExposureTime"))
        return n == 0 || d == 0 ? QString() : finite(d / n, QStringLiteral("1/") + plain(d / n) + QStringLiteral(" s"));
    // 28/10 gives "f/2.8". No finite test is needed, as two 32-bit numbers with a nonzero divisor
    // have a finite quotient.
    if (name == QLatin1String("FNumber"))
        return d == 0 ? QString() : QStringLiteral("f/") + plain(n / d);
    if (name == QLatin1String("ExposureBiasValue")) {
        if (d == 0)
            return QString();
        // Rounded to hundredths before formatting, with ties to even: -1/3 gives -33.3, then -33,
        // and is shown as -0.33 EV with the locale's decimal sign.
        double x = std::nearbyint(n / d * 100) / 100;
        // A small negative value such as -1/1000 rounds to negative zero, which could be written
        // with a minus sign. This makes it a plain 0. The test has to follow the rounding, as the
        // value is not zero before it.
        if (x == 0)
            x = 0;
        // Uses the fixed format rather than plain, so two decimals are kept: 1/1 is shown as 1.00
        // EV, not 1 EV.
        return numberLocale().toString(x, 'f', 2) + QStringLiteral(" EV");
    }
    if (name == QLatin1String("MaxApertureValue") || name == QLatin1String("ApertureValue")) {
        if (d == 0)
            return QString();
        // The stored value is an exponent, not the f-number itself: each step multiplies the
        // f-number by the square root of 2. 3/1 gives about 2.828, shown as f/2.8, and 4/1 gives
        // f/4.
        const double f = std::pow(std::sqrt(2.0), n / d);
        // A large exponent overflows to infinity: 4000/1 would be 2 to the power 2000. The finite
        // test turns that into an empty string.
        return finite(f, QStringLiteral("f/") + oneDecimal(f));
    }
    if (name == QLatin1String("ShutterSpeedValue")) {
        if (d == 0)
            return QString();
        // Also an exponent, with base 2, and the result is the number under the "1/": 7/1 gives 2
        // to the power 7, so "1/128 s". Negative values mean longer times: -4/1 gives 0.0625,
        // rounded to 0.1 and shown as "1/0.1 s", while -5/1 gives 0.03125 and is dropped by the
        // next test.
        const double s = std::pow(2.0, n / d);
        // Under 0.05 the divisor shows as 0 ("1/0 s", an endless speed): a
        // value no real exposure has, shown as it is stored instead.
        if (std::nearbyint(s * 10) == 0)
            return QString();
        // The test above catches results too small to show; this one catches the other end, where
        // a value such as 2000/1 overflows to infinity.
        return finite(s, QStringLiteral("1/") + oneDecimal(s) + QStringLiteral(" s"));
    }
    // 500/10 gives "50 mm".
    if (name == QLatin1String("FocalLength"))
        return d == 0 ? QString() : plain(n / d) + QStringLiteral(" mm");
    // The two halves are shown side by side and not divided, so a zero divisor needs no test here:
    // 3/2 gives "3:2".
    if (name == QLatin1String("DigitalZoomRatio"))
        return plain(n) + QLatin1Char(':') + plain(d);
    if (name == QLatin1String("ExposureIndex") || name == QLatin1String("CompressedBitsPerPixel"))
        return d == 0 ? QString() : plain(n / d);
    // Reached by names that have neither a table nor a rule, BrightnessValue for one. Empty here
    // means "not interpreted" rather than an error.
    return QString();
}

} // namespace

// The number before the last slash. Text without a slash has no numerator and gives 0, as does one
// that is not a number or does not fit 32 bits, so 0 alone does not prove that the value really
// starts with 0.
qint32 fncRationalNumerator(const QString& value)
{
    // The last slash is the divider, as in fncRationalDenominator, so both functions split at the
    // same place. In "1/2/3" the part before it is "1/2", which is not a number and gives 0.
    const qsizetype slash = value.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return 0;
    return wholeNumber(value.left(slash)).value_or(0);
}

// The number after the last slash, or the whole text when there is no slash: "72" gives 72 here
// and 0 as the numerator. Unreadable text gives 0, which rationalText treats as a missing divisor
// wherever it divides.
qint32 fncRationalDenominator(const QString& value)
{
    const qsizetype slash = value.lastIndexOf(QLatin1Char('/'));
    // With no slash the index is -1, so the case is told apart before mid is called.
    return wholeNumber(slash < 0 ? value : value.mid(slash + 1)).value_or(0);
}

// Picks the way to read a value from the tag's name. The first match returns, so the order of the
// steps settles which rule applies, and an empty string means there is no readable text for this
// value.
QString fncEXIFInterpret(const QString& name, const QString& value)
{
    // Set before any work starts. fncFormattedAttributed overwrites the same variable, and neither
    // function puts an earlier text back on leaving.
    TrappingString = QStringLiteral("Read exif attribute and interpret it to readable format");
    const auto& tables = codeTables();
    const auto table = tables.constFind(name);
    // Returns even if the table has no text for the value. A table tag with an unknown code
    // therefore ends here with an empty string and is not tried as a fraction.
    if (table != tables.constEnd())
        return code(table.value(), value);
    if (name == QLatin1String("SceneType")) {
        const auto n = wholeNumber(value);
        // Only 1 has a text of its own. Another number gives "Unknown", while text that is not a
        // number gives an empty string; that case comes first because *n may not be read without a
        // value.
        return !n ? QString() : *n == 1 ? QStringLiteral("Directly photographed image") : QStringLiteral("Unknown");
    }
    if (name == QLatin1String("FileSource")) {
        const auto n = wholeNumber(value);
        // 0 and 3 share one text, and other numbers give "Other". As with SceneType, the missing
        // value has to be ruled out before *n is read.
        return !n                     ? QString()
               : (*n == 0 || *n == 3) ? QStringLiteral("DSC (Digital Still Camera)")
                                      : QStringLiteral("Other");
    }
    if (name == QLatin1String("ComponentsConfiguration"))
        return componentsConfiguration(value);
    if (name == QLatin1String("FlashPixVersion")) {
        const QString v = value.trimmed();
        // Four exact spellings lead to the same text. Anything else, including the same codes with
        // blanks between them, gives an empty string.
        return v == QLatin1String("30,31,30,30") || v == QLatin1String("30,30,31,30") ||
                       v == QLatin1String("30,30,30,31") || v == QLatin1String("31,30,30,30")
                   ? QStringLiteral("1.0")
                   : QString();
    }
    // Picks digits by position from a list of two-digit codes: in "30,32,31,30" the characters at
    // 4 and 7 are 2 and 1, which gives "2.1". The length test ensures that position 7 exists. The
    // value is not trimmed, so a leading blank would shift both positions.
    if (name == QLatin1String("ExifVersion"))
        return value.size() < 8 ? QString() : value.mid(4, 1) + QLatin1Char('.') + value.mid(7, 1);
    // The unit is added to the text as it stands, without reading it as a number: "50" becomes "50
    // mm".
    if (name == QLatin1String("FocalLengthIn35mmFilm"))
        return value + QStringLiteral(" mm");
    // The last resort, after the tables and the special names, so rationalText sees only names
    // that nothing above has claimed.
    return rationalText(name, value);
}

// Gives the label for a tag name. Names without an entry, Orientation and Software among them,
// give an empty string and not the name itself, so a caller that wants a label in every case has
// to fall back on the name.
QString fncFormattedAttributed(const QString& name)
{
    TrappingString = QStringLiteral("Formatting Exif Attribute name");
    // Built at the first call and kept for later ones. Keys must match the tag name exactly,
    // including case.
    static const QHash<QString, const char*> names = {{"CFARepeatPatternDim", "CFA Repeat Pattern Dimension"},
                                                      {"CFAPattern", "CFA Pattern"},
                                                      {"BatteryLevel", "Battery Level"},
                                                      {"ExposureTime", "Exposure Time"},
                                                      {"FNumber", "F-Number"},
                                                      {"ExifOffset", "Exif Offset"},
                                                      {"InterColorProfile", "Inter Color Profile"},
                                                      {"ExposureProgram", "Exposure Program"},
                                                      {"SpectralSensitivity", "Spectral Sensitivity"},
                                                      {"ISOSpeedRatings", "ISO Speed Ratings"},
                                                      {"ExifVersion", "Exif Version"},
                                                      {"DateTimeOriginal", "Date/Time Original"},
                                                      {"DateTimeDigitized", "Date/Time Digitized"},
                                                      {"ComponentsConfiguration", "Components Configuration"},
                                                      {"CompressedBitsPerPixel", "Compressed BPP"},
                                                      {"ShutterSpeedValue", "Shutter Speed Value"},
                                                      {"ApertureValue", "Aperture Value"},
                                                      {"BrightnessValue", "Brightness Value"},
                                                      {"ExposureBiasValue", "Exposure Bias Value"},
                                                      {"MaxApertureValue", "Max. Aperture Value"},
                                                      {"SubjectDistance", "Subject Distance"},
                                                      {"MeteringMode", "Metering Mode"},
                                                      {"LightSource", "Light Source"},
                                                      {"FocalLength", "Focal Length"},
                                                      {"SubjectArea", "Subject Area"},
                                                      {"MakerNote", "Maker Note"},
                                                      {"UserComment", "User Comment"},
                                                      {"SubSecTime", "Sub-Second Time"},
                                                      {"SubSecTimeOriginal", "Sub-Second Time Original"},
                                                      {"SubSecTimeDigitized", "Sub-Second Time Digitized"},
                                                      {"FlashPixVersion", "Flash Pix Version"},
                                                      {"ColorSpace", "Color Space"},
                                                      {"ExifImageWidth", "Exif Image Width"},
                                                      {"ExifImageLength", "Exif Image Length"},
                                                      {"RelatedAudioFile", "Related Audio File"},
                                                      {"InteroperabilityOffset", "Interoperability Offset"},
                                                      {"FlashEnergy", "Flash Energy"},
                                                      {"SpatialFrequencyResponse", "Spatial Frequency Response"},
                                                      {"FocalPlaneXResolution", "Focal Plane X Resolution"},
                                                      {"FocalPlaneYResolution", "Focal Plane Y Resolution"},
                                                      {"FocalPlaneResolutionUnit", "Focal Plane Resolution Unit"},
                                                      {"SubjectLocation", "Subject Location"},
                                                      {"ExposureIndex", "Exposure Index"},
                                                      {"SensingMethod", "Sensing Method"},
                                                      {"FileSource", "File Source"},
                                                      {"SceneType", "Scene Type"},
                                                      {"CustomRendered", "Custom Rendered"},
                                                      {"ExposureMode", "Exposure Mode"},
                                                      {"WhiteBalance", "White Balance"},
                                                      {"DigitalZoomRatio", "Digital Zoom Ratio"},
                                                      {"FocalLengthIn35mmFilm", "FocalLength In 35mm Film"},
                                                      {"SceneCaptureType", "Scene Capture Type"},
                                                      {"GainControl", "Gain Control"},
                                                      {"DeviceSettingDescription", "Device Setting Description"},
                                                      {"SubjectDistanceRange", "Subject Distance Range"},
                                                      {"ImageUniqueID", "Image Unique ID"},
                                                      {"NewSubfileType", "New Subfile Type"},
                                                      {"SubfileType", "Subfile Type"},
                                                      {"BitsPerSample", "Bits Per Sample"},
                                                      {"PhotometricInterpretation", "Photometric Interpretation"},
                                                      {"FillOrder", "Fill Order"},
                                                      {"ImageDescription", "Image Description"},
                                                      {"StripOffsets", "Strip Offsets"},
                                                      {"SamplesPerPixel", "Samples Per Pixel"},
                                                      {"RowsPerStrip", "Rows Per Strip"},
                                                      {"StripByteCounts", "Strip Byte Counts"},
                                                      {"XResolution", "X Resolution"},
                                                      {"YResolution", "Y Resolution"},
                                                      {"PlanarConfiguration", "Planar Configuration"},
                                                      {"ResolutionUnit", "Resolution Unit"},
                                                      {"PageNumber", "Page Number"},
                                                      {"TransferFunction", "Transfer Function"},
                                                      {"DateTime", "Date/Time"},
                                                      {"WhitePoint", "White Point"},
                                                      {"PrimaryChromaticities", "Primary Chromaticities"},
                                                      {"ColorMap", "Color Map"},
                                                      {"JPEGInterchangeFormat", "JPEG Interchange Format"},
                                                      {"JPEGInterchangeFormatLength", "JPEG Interchange Format Length"},
                                                      {"YCbCrCoefficients", "YCbCr Coefficients"},
                                                      {"YCbCrSubSampling", "YCbCr SubSampling"},
                                                      {"YCbCrPositioning", "YCbCr Positioning"},
                                                      {"ReferenceBlackWhite", "Reference Black/White"},
                                                      {"GPSInfo", "GPS Info"},
                                                      {"PixelXDimension", "Pixel X Dimension"},
                                                      {"PixelYDimension", "Pixel Y Dimension"}};
    const auto it = names.constFind(name);
    return it == names.constEnd() ? QString() : QString::fromUtf8(it.value());
}

// Writes a moment as month, day, year and a 12-hour time. The order and the AM/PM words are fixed;
// only the separators come from the system. With "/" and ":" 14:07:09 on 5 March 2024 becomes
// "3/5/2024 2:07:09 PM".
QString fncMetadataDateText(const QDateTime& moment)
{
    // An invalid moment has no usable date or time parts, so it ends here as an empty string.
    if (!moment.isValid())
        return QString();
    const QLocale sys = QLocale::system();
    const QChar ds = dategrid::dateSeparator();
    const QChar ts = dategrid::separatorOf(sys.timeFormat(QLocale::ShortFormat), QLatin1Char(':'));
    const QDate d = moment.date();
    const QTime t = moment.time();
    // Hours 0 and 12 both leave remainder 0 and must show as 12: midnight is 12 AM and noon 12 PM.
    // 14 becomes 2.
    const int hour12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    // Each arg call fills the lowest place number still left, at every spot where it occurs, so
    // one call sets both date separators and another both time separators. The calls must
    // therefore stay in the order of the numbers. Month, day and hour are not padded, the year is
    // filled to four digits, and minutes and seconds to two.
    return QStringLiteral("%1%2%3%2%4 %5%6%7%6%8 %9")
        .arg(d.month())
        .arg(ds)
        .arg(d.day())
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(hour12)
        .arg(ts)
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'))
        .arg(t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

// Writes a date without a time. Unlike fncMetadataDateText, it leaves the layout to
// dategrid::shortDateText.
QString fncIptcDateText(const QDate& date)
{
    // The zero date gives an empty text just as an invalid date does, so it is never shown as if
    // it were a real day.
    if (!date.isValid() || date == dategrid::zeroDate())
        return QString();
    // A two-digit year would read back in another century.
    return dategrid::shortDateText(date);
}
