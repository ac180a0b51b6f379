// The read side of the box's EXIF and IPTC: the listed attributes by index,
// date texts, and the IPTC application record's fields.
#include "engine/ImageMetadata.h"
#include "engine/Exiv2Classes.h"
#include "engine/ImageCore.h"
#include "engine/MetadataModel.h"

#include <exiv2/exiv2.hpp>

namespace {

// Stands for "no date": IptcDate returns it for a missing or unreadable date, and setIptcDate
// stores nothing for the same day, so a value read and set again stays empty.
const QDate kZeroDate(1899, 12, 30);

// The record is compared as well as the number because numbers repeat between records: 90 is the
// character set marker in the envelope record and the city in this one.
bool isDataset(const Exiv2::Iptcdatum& d, int dataset)
{
    return d.record() == Exiv2::IptcDataSets::application2 && d.tag() == dataset;
}

} // namespace

bool ImageCore::HasIptc() const { return !metadata_.iptc.empty(); }

int ImageCore::ExifTagCount() const { return int(fncExifAttributes(metadata_).size()); }

QString ImageCore::ExifTagName(int index) const
{
    // The list is built again on each call, so an index stays good only while the metadata is
    // unchanged; a negative or too large one gives an empty text.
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
    if (!moment.isValid())
        RAISE_ERROR(kErrNotExifDate, QStringLiteral("Not a date"));
    return moment.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss"));
}

QString ImageCore::IptcText(int dataset) const
{
    for (const Exiv2::Iptcdatum& d : metadata_.iptc)
        if (isDataset(d, dataset))
            return fncIptcDecode(fncIptcIsUtf8(metadata_.iptc), d);
    return QString();
}

// The first data set with this number decides. When its value is no real date the result is
// kZeroDate, and later repeats are not tried.
QDate ImageCore::IptcDate(int dataset) const
{
    for (const Exiv2::Iptcdatum& d : metadata_.iptc) {
        if (!isDataset(d, dataset))
            continue;
        if (auto* date = exiv2classes::asDate(d.value())) {
            const Exiv2::DateValue::Date v = date->getDate();
            const QDate result(v.year, v.month, v.day);
            return result.isValid() ? result : kZeroDate;
        }
        // Stored with another type: CCYYMMDD or CCYY-MM-DD text.
        const QString text = QString::fromLatin1(d.toString().c_str()).trimmed();
        // "20240131" matches here; "2024-01-31" fails here and is read by the ISO form below.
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

// The && keeps i++ from running for other data sets, so index counts just the repeats of this one:
// index 1 skips the first and returns the second. A negative or too large index gives an empty
// text.
QString ImageCore::IptcListItem(int dataset, int index) const
{
    int i = 0;
    for (const Exiv2::Iptcdatum& d : metadata_.iptc)
        if (isDataset(d, dataset) && i++ == index)
            return fncIptcDecode(fncIptcIsUtf8(metadata_.iptc), d);
    return QString();
}

QStringList ImageCore::IptcList(int dataset) const
{
    QStringList items;
    // Asked once, since the character set marker holds for the whole record and not for single
    // items.
    const bool utf8 = fncIptcIsUtf8(metadata_.iptc);
    for (const Exiv2::Iptcdatum& d : metadata_.iptc)
        if (isDataset(d, dataset))
            items << fncIptcDecode(utf8, d);
    return items;
}
