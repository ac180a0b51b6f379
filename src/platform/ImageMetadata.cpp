// The read side of the box's EXIF and IPTC: the listed attributes by index,
// date texts, and the IPTC application record's fields.
#include "platform/ImageCore.h"
#include "platform/MetadataModel.h"

#include <array>
#include <exiv2/exiv2.hpp>

namespace {

// The answer for a missing or unreadable date. It is itself a valid QDate, so callers must compare
// with it rather than ask isValid.
const QDate kZeroDate(1899, 12, 30);

// Windows-1252: Latin-1 except 0x80..0x9F.
QString fromWindows1252(const std::string& bytes)
{
    // Indexed by byte minus 0x80: 0x80 gives entry 0, U+20AC. Bytes without a character in the
    // code page, such as 0x81, map to the same code point.
    static const std::array<char16_t, 32> high = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString text;
    text.reserve(qsizetype(bytes.size()));
    for (const char c : bytes) {
        // Plain char may be signed; 0x80 would then be negative and miss the range test below.
        const auto b = static_cast<unsigned char>(c);
        text.append(b >= 0x80 && b < 0xA0 ? QChar(high[b - 0x80]) : QChar(b));
    }
    return text;
}

// The coded character set (1:90) is ESC % G for UTF-8.
bool iptcIsUtf8(const Exiv2::IptcData& iptc)
{
    const auto it = iptc.findKey(Exiv2::IptcKey(90, Exiv2::IptcDataSets::envelope));
    return it != iptc.end() && it->toString() == "\x1b%G";
}

// The caller passes the character set in, so a list looks it up once and not for every item.
QString iptcText(bool utf8, const Exiv2::Iptcdatum& d)
{
    const std::string raw = d.toString();
    return utf8 ? QString::fromUtf8(raw.data(), qsizetype(raw.size())) : fromWindows1252(raw);
}

// The record is compared too, because dataset numbers repeat between records: 90 in the envelope
// is the character set, in the application record another field.
bool isDataset(const Exiv2::Iptcdatum& d, int dataset)
{
    return d.record() == Exiv2::IptcDataSets::application2 && d.tag() == dataset;
}

} // namespace

int ImageCore::ExifTagCount() const { return int(fncExifAttributes(metadata_).size()); }

// The index is a position in the list fncExifAttributes gives for the present metadata, so it
// holds only while that is unchanged. Out of range gives an empty text.
QString ImageCore::ExifTagName(int index) const
{
    const std::vector<ExifAttribute> all = fncExifAttributes(metadata_);
    return index >= 0 && size_t(index) < all.size() ? all[size_t(index)].Name : QString();
}

QString ImageCore::ExifTagValue(int index) const
{
    const std::vector<ExifAttribute> all = fncExifAttributes(metadata_);
    return index >= 0 && size_t(index) < all.size() ? all[size_t(index)].Value : QString();
}

QString ImageCore::ExifValueOf(const QString& name) const { return fncExifValueOf(metadata_, name); }

QDateTime ImageCore::ExifTextToDate(const QString& text) const { return fncExifTextToDate(text); }

QString ImageCore::DateToExifText(const QDateTime& moment) const
{
    // An invalid moment would format to an empty text, so it raises an error instead.
    if (!moment.isValid())
        RAISE_ERROR(kErrNotExifDate, QStringLiteral("Not a date"));
    return moment.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss"));
}

// The first matching field wins; an absent field and an empty one both give an empty text.
QString ImageCore::IptcText(int dataset) const
{
    for (const Exiv2::Iptcdatum& d : metadata_.iptc)
        if (isDataset(d, dataset))
            return iptcText(iptcIsUtf8(metadata_.iptc), d);
    return QString();
}

// The first matching field decides. If its date cannot be read, later ones are not tried.
QDate ImageCore::IptcDate(int dataset) const
{
    for (const Exiv2::Iptcdatum& d : metadata_.iptc) {
        if (!isDataset(d, dataset))
            continue;
        if (auto* date = dynamic_cast<const Exiv2::DateValue*>(&d.value())) {
            const Exiv2::DateValue::Date v = date->getDate();
            const QDate result(v.year, v.month, v.day);
            // Stored parts may form no real day, such as month 0.
            return result.isValid() ? result : kZeroDate;
        }
        // Stored with another type: CCYYMMDD or CCYY-MM-DD text.
        const QString text = QString::fromLatin1(d.toString().c_str()).trimmed();
        QDate result = QDate::fromString(text, QStringLiteral("yyyyMMdd"));
        if (!result.isValid())
            result = QDate::fromString(text, Qt::ISODate);
        return result.isValid() ? result : kZeroDate;
    }
    return kZeroDate;
}

int ImageCore::IptcListCount(int dataset) const
{
    int count = 0;
    for (const Exiv2::Iptcdatum& d : metadata_.iptc)
        if (isDataset(d, dataset))
            ++count;
    return count;
}

QString ImageCore::IptcListItem(int dataset, int index) const
{
    int i = 0;
    // The counter moves only on a match, since && stops before it otherwise. Index 1 is thus the
    // second field of this dataset, however many others lie between; a negative index matches
    // nothing.
    for (const Exiv2::Iptcdatum& d : metadata_.iptc)
        if (isDataset(d, dataset) && i++ == index)
            return iptcText(iptcIsUtf8(metadata_.iptc), d);
    return QString();
}

// Keeps the order of the stored fields, so item n equals IptcListItem(dataset, n).
QStringList ImageCore::IptcList(int dataset) const
{
    QStringList items;
    const bool utf8 = iptcIsUtf8(metadata_.iptc);
    for (const Exiv2::Iptcdatum& d : metadata_.iptc)
        if (isDataset(d, dataset))
            items << iptcText(utf8, d);
    return items;
}
