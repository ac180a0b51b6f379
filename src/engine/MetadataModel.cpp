/*
 * Presents a photo's Exiv2 data as named text rows, maps those names back to keys, removes rows by
 * name, and reads or replaces the IPTC block. One filter, listed(), and one naming function,
 * attributeName(), serve the list, the removal and the TIFF page check, so a name shown in the
 * list finds the same row again. IPTC texts are decoded after one decision on the character set
 * for the whole block. A loaded IPTC file is checked and decoded apart, and replaces the old data
 * as the last step.
 */
#include "engine/MetadataModel.h"

#include "engine/Exiv2Classes.h"
#include "engine/ImageMetadata.h"
#include "engine/IptcTimes.h"

#include <QFile>
#include <QLocale>
#include <algorithm>
#include <exiv2/exiv2.hpp>
#include <map>
#include <set>

namespace {

// The names the list gives where Exiv2's would not do, both ways: the list
// shows these and every lookup by name maps them back here.
struct Renamed {
    // The full key, group included, so the same tag number in another group keeps Exiv2's name.
    const char* key;
    const char* name;
};
constexpr Renamed kRenamed[] = {
    {"Exif.Image.ExifTag", "ExifOffset"},
    {"Exif.Image.GPSTag", "GPSInfo"},
    {"Exif.Photo.InteroperabilityTag", "InteroperabilityOffset"},
    {"Exif.Photo.RelatedSoundFile", "RelatedAudioFile"},
    {"Exif.Photo.FlashpixVersion", "FlashPixVersion"},
    {"Exif.Image.Thresholding", "Threshholding"},
};

QString attributeName(const Exiv2::Exifdatum& d)
{
    const std::string key = d.key();
    for (const Renamed& r : kRenamed)
        if (key == r.key)
            return QLatin1String(r.name);
    const std::string name = d.tagName();
    // Exiv2 names a tag it does not know by its number. The name is rebuilt here with at least
    // four lower-case hex digits, so tag 0xA1 lists as 0x00a1.
    if (name.rfind("0x", 0) == 0)
        return QStringLiteral("0x%1").arg(d.tag(), 4, 16, QLatin1Char('0'));
    return QString::fromStdString(name);
}

// Hostile files may declare huge counts or strings: the raw text of a
// value keeps at most this many components (then ",...") or characters.
constexpr long kMaxValueComponents = 4096;
constexpr qsizetype kMaxValueChars = 65536;

// May throw when Exiv2 cannot convert a component, and bounds the number of components but not the
// length of a text. attributeValue() handles both.
QString attributeValueUnbounded(const Exiv2::Exifdatum& d)
{
    const Exiv2::Value& v = d.value();
    const long count = long(v.count());
    // With 5000 components, 4096 are converted and "..." is added as one more part; with 4096 or
    // fewer nothing is added.
    const long shown = std::min(count, kMaxValueComponents);
    const QString more = count > shown ? QStringLiteral("...") : QString();
    // Asked before the switch because a user comment has the type undefined and would list there
    // as hex bytes. A value that is no comment object still falls through to the switch.
    if (d.key() == "Exif.Photo.UserComment") {
        if (auto* comment = exiv2classes::asComment(v))
            return QString::fromStdString(comment->comment()).remove(QChar(0)).trimmed();
    }
    switch (v.typeId()) {
    case Exiv2::undefined:
    case Exiv2::unsignedByte:
    case Exiv2::signedByte: {
        QStringList bytes;
        // The mask keeps the low byte of a signed value, so -1 gives FF and not FFFFFFFF. The
        // bytes 2 and 255 list as "02,FF".
        for (long i = 0; i < shown; ++i)
            bytes << QStringLiteral("%1").arg(uint(v.toLong(i)) & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
        if (!more.isEmpty())
            bytes << more;
        return bytes.join(QLatin1Char(','));
    }
    case Exiv2::asciiString:
        // ASCII values may carry their terminating NUL, or several as padding; none may reach the
        // text shown.
        return QString::fromStdString(v.toString()).remove(QChar(0));
    // Numbers and rationals are converted one by one and joined by blanks: three rationals read
    // like "52/1 31/1 0/1".
    default: {
        QStringList parts;
        for (long i = 0; i < shown; ++i)
            parts << QString::fromStdString(v.toString(i));
        if (!more.isEmpty())
            parts << more;
        return parts.join(QLatin1Char(' '));
    }
    }
}

QString attributeValue(const Exiv2::Exifdatum& d)
{
    QString text;
    try {
        text = attributeValueUnbounded(d);
    } catch (const std::exception&) {
        // A value Exiv2 cannot convert lists as empty rather than stopping the list.
        return QString();
    }
    // The cut comes before the dots are added, so a longer text ends up 65536 characters plus
    // three.
    if (text.size() > kMaxValueChars) {
        text.truncate(kMaxValueChars);
        text += QStringLiteral("...");
    }
    return text;
}

// Decides which rows have a name for callers. GPS, interoperability, thumbnail and maker note
// directories stay out, and so do three Image tags that hold whole embedded blocks. Removal by
// name uses this filter too, so those rows go only along with a pointer.
bool listed(const Exiv2::Exifdatum& d)
{
    const std::string group = d.groupName();
    if (group != "Image" && group != "Photo")
        return false;
    return d.key() != "Exif.Image.XMLPacket" && d.key() != "Exif.Image.IPTCNAA" &&
           d.key() != "Exif.Image.ImageResources";
}

// Windows-1252: Latin-1 except 0x80..0x9F.
QString fromWindows1252(const std::string& bytes)
{
    static const char16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString text;
    text.reserve(qsizetype(bytes.size()));
    for (const char c : bytes) {
        // Plain char may be signed, and 0xE9 would then be negative and miss the range test. As
        // unsigned, 0x80 takes table entry 0, the euro sign, while 0xE9 is its own code point.
        const auto b = static_cast<unsigned char>(c);
        text.append(b >= 0x80 && b < 0xA0 ? QChar(high[b - 0x80]) : QChar(b));
    }
    return text;
}

} // namespace

// The Photo group first: Exiv2 also knows its tags in the Image group, where
// readers do not look for them.
std::string fncExifAttributeKey(const QString& name)
{
    const std::string n = name.trimmed().toStdString();
    // A dot would make the name a key with a group of its own, and the loop below puts its own
    // group in front.
    if (n.empty() || n.find('.') != std::string::npos)
        return {};
    for (const Renamed& r : kRenamed)
        if (n == r.name)
            return r.key;
    for (const char* group : {"Exif.Photo.", "Exif.Image."}) {
        try {
            Exiv2::ExifKey key(group + n);
            // ExifKey accepts a hexadecimal name even when the group knows no such tag, and its
            // tag name then stays hexadecimal. Such a key is passed over, so an unknown number
            // ends as an empty result.
            if (key.tagName().rfind("0x", 0) == 0)
                continue;
            return key.key();
        } catch (const std::exception& e) {
            // An Exiv2 error here means an unknown name; anything else, such as running out of
            // memory, is passed on to the caller.
            if (!fncIsExiv2Error(e))
                throw;
            // No tag of that name in this group: the next group is asked.
        }
    }
    return {};
}

// Judges by the type Exiv2 gives the tag by default, not by a value in some image. The user
// comment is named apart because its default type is not ASCII. A key Exiv2 rejects gives false.
bool fncExifKeyTakesText(const std::string& key)
{
    if (key == "Exif.Photo.UserComment")
        return true;
    try {
        return Exiv2::ExifKey(key).defaultTypeId() == Exiv2::asciiString;
    } catch (const std::exception& e) {
        if (!fncIsExiv2Error(e))
            throw;
        return false;
    }
}

std::vector<ExifAttribute> fncExifAttributes(const ImageMetadata& metadata)
{
    // Pointers into metadata.exif, so the sort moves no data; they hold because nothing changes
    // the container before the texts are made.
    std::vector<const Exiv2::Exifdatum*> rows;
    for (const Exiv2::Exifdatum& d : metadata.exif)
        if (listed(d))
            rows.push_back(&d);
    // Stable, so repeated entries of one tag keep the order they have in the file.
    std::stable_sort(rows.begin(), rows.end(), [](const Exiv2::Exifdatum* a, const Exiv2::Exifdatum* b) {
        const int ga = a->groupName() == "Image" ? 0 : 1, gb = b->groupName() == "Image" ? 0 : 1;
        return ga != gb ? ga < gb : a->tag() < b->tag();
    });
    std::vector<ExifAttribute> attributes;
    attributes.reserve(rows.size());
    for (const Exiv2::Exifdatum* d : rows)
        attributes.push_back({attributeName(*d), attributeValue(*d)});
    return attributes;
}

bool fncIsMakerNoteDatum(const Exiv2::Exifdatum& d)
{
    const std::string group = d.groupName();
    // Three forms count: the raw block in the Photo group, the entries Exiv2 adds itself, and the
    // maker's own directories.
    return d.key() == "Exif.Photo.MakerNote" || group == "MakerNote" || Exiv2::ExifTags::isMakerGroup(group);
}

bool fncMakerNoteDecoded(const Exiv2::ExifData& exif)
{
    // The "MakerNote" group holds only what Exiv2 adds itself (byte order, offset).
    return std::any_of(exif.begin(), exif.end(), [](const Exiv2::Exifdatum& d) {
        // The raw block Exif.Photo.MakerNote has the group Photo and does not count, so a note
        // Exiv2 could not take apart gives false.
        const std::string group = d.groupName();
        return group != "MakerNote" && Exiv2::ExifTags::isMakerGroup(group);
    });
}

namespace {

// The directories a pointer row stands for: Exiv2 writes a pointer whenever
// its directory holds entries, so removing a pointer removes what it points to.
bool pointedToBy(const std::string& pointer, const Exiv2::Exifdatum& d)
{
    const std::string group = d.groupName();
    if (pointer == "Exif.Image.GPSTag")
        return group == "GPSInfo";
    if (pointer == "Exif.Photo.InteroperabilityTag")
        return group == "Iop";
    // Interoperability entries and the maker note hang below the Photo directory and go with it.
    // GPS entries stay, since their pointer lies in the Image group.
    if (pointer == "Exif.Image.ExifTag")
        return group == "Photo" || group == "Iop" || fncIsMakerNoteDatum(d);
    // The maker note's own directories are written back from their entries.
    if (pointer == "Exif.Photo.MakerNote")
        return fncIsMakerNoteDatum(d);
    // An ordinary attribute stands for no directory, so nothing more is removed with it.
    return false;
}

} // namespace

namespace {

// IFD0 tags that say how a TIFF page's image data is laid out and how its
// samples read: both TIFF writers (Exiv2 for one page, libtiff for more) keep
// them from the file whatever the box holds.
bool isTiffPageTag(uint16_t tag)
{
    // Built once, at the first call. A tag missing from this set counts as an ordinary attribute
    // that may be deleted from a TIFF file.
    static const std::set<uint16_t> tags = {
        // kind, size, samples and compression
        0x00FE, 0x00FF, 0x0100, 0x0101, 0x0102, 0x0103, 0x0106, 0x0107, 0x0108, 0x0109, 0x010A, 0x0115, 0x0118,
        0x0119, 0x011C, 0x013D, 0x0152, 0x0153, 0x0154, 0x0155, 0x0156, 0x015A,
        // where the data lies: strips, tiles, sub-images, JPEG streams and tables
        0x0111, 0x0116, 0x0117, 0x0142, 0x0143, 0x0144, 0x0145, 0x014A, 0x015B, 0x0200, 0x0201, 0x0202, 0x0203,
        0x0205, 0x0206, 0x0207, 0x0208, 0x0209,
        // fax options, resolution, page number
        0x0124, 0x0125, 0x011A, 0x011B, 0x0128, 0x0129,
        // colour: responses, map, inks, chromaticities, YCbCr, CFA, sensor
        0x0122, 0x0123, 0x012D, 0x013E, 0x013F, 0x0140, 0x0141, 0x014C, 0x014D, 0x014E, 0x0150, 0x0151, 0x0157,
        0x0158, 0x0159, 0x0211, 0x0212, 0x0213, 0x0214, 0x828D, 0x828E, 0x8824, 0x8828, 0x9102, 0x9217};
    return tags.count(tag) != 0;
}

} // namespace

bool fncIsTiffPageAttribute(const ImageMetadata& metadata, const QString& name)
{
    const QString n = name.trimmed();
    // The group is tested as well as the number, because these numbers have this meaning in IFD0
    // only. An image without the attribute gives false, even for a name such as a page's width.
    for (const Exiv2::Exifdatum& d : metadata.exif)
        if (listed(d) && d.groupName() == "Image" && attributeName(d) == n && isTiffPageTag(d.tag()))
            return true;
    return false;
}

bool fncRemoveExifAttribute(ImageMetadata& metadata, const QString& name)
{
    const QString n = name.trimmed();
    if (n.isEmpty())
        return false;
    std::string pointer;
    bool removed = false;
    // Every listed row of that name goes, repeats included. The key is copied before the erase,
    // which destroys the row, and erase returns the next row, so the iterator advances only in the
    // other branch.
    for (auto it = metadata.exif.begin(); it != metadata.exif.end();) {
        if (listed(*it) && attributeName(*it) == n) {
            pointer = it->key();
            it = metadata.exif.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    if (!removed)
        return false;
    // A second pass, because entries of the directory may stand before their pointer. Removing
    // GPSInfo erases Exif.Image.GPSTag above and the entries of the GPSInfo group here.
    for (auto it = metadata.exif.begin(); it != metadata.exif.end();)
        it = pointedToBy(pointer, *it) ? metadata.exif.erase(it) : std::next(it);
    return true;
}

QString fncExifValueOf(const ImageMetadata& metadata, const QString& name)
{
    // The first match in list order wins, so an Image row comes before a Photo row of the same
    // name. The name must match exactly, and each call builds the whole list anew.
    for (const ExifAttribute& a : fncExifAttributes(metadata))
        if (a.Name == name)
            return a.Value;
    return QString();
}

bool fncIsEXIFDate(const QString& name)
{
    const QString n = name.trimmed().toLower();
    return n == QLatin1String("datetime") || n == QLatin1String("datetimeoriginal") ||
           n == QLatin1String("datetimedigitized");
}

QDateTime fncZonelessDateTime(const QString& text, const QString& dateFormat, const QString& timeFormat)
{
    const QLocale c = QLocale::c();
    if (timeFormat.isEmpty()) {
        const QDate day = c.toDate(text, dateFormat);
        return day.isValid() ? QDateTime(day, QTime(0, 0), Qt::UTC) : QDateTime();
    }
    // The first blank divides the text: "2024:05:01 10:20:30" splits at index 10 into date and
    // time. A date format with a blank in it can therefore never match when a time is asked for.
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return {};
    const QDate day = c.toDate(text.left(blank), dateFormat);
    const QTime time = c.toTime(text.mid(blank + 1), timeFormat);
    return day.isValid() && time.isValid() ? QDateTime(day, time, Qt::UTC) : QDateTime();
}

QDateTime fncExifTextToDate(const QString& text)
{
    const QDateTime moment = fncZonelessDateTime(text, QStringLiteral("yyyy:MM:dd"), QStringLiteral("HH:mm:ss"));
    // A date filled with zeros, "0000:00:00 00:00:00", has no valid month or day and raises the
    // error too.
    if (!moment.isValid())
        RAISE_ERROR(kErrNotExifDate, QStringLiteral("Not an EXIF date: \"%1\"").arg(text));
    return moment;
}

bool fncIptcIsUtf8(const Exiv2::IptcData& iptc)
{
    // Data set 90 of the envelope record names the character set, and ESC % G stands for UTF-8.
    // When it is present with any other content the answer is false, and the texts are not
    // examined.
    const auto it = iptc.findKey(Exiv2::IptcKey(90, Exiv2::IptcDataSets::envelope));
    if (it != iptc.end())
        return it->toString() == "\x1b%G";
    // Unmarked: UTF-8 only when every text is valid UTF-8 and one has more
    // than ASCII, which single-byte texts practically never are.
    bool beyondAscii = false;
    for (const Exiv2::Iptcdatum& d : iptc) {
        if (d.record() != Exiv2::IptcDataSets::application2 || d.typeId() != Exiv2::string)
            continue;
        const std::string raw = d.toString();
        if (std::all_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            continue;
        const QByteArray bytes(raw.data(), qsizetype(raw.size()));
        // Bytes that are not UTF-8 decode to the replacement character and come back different: a
        // lone 0xE9 returns as EF BF BD. One such text settles the whole block as Windows-1252.
        if (QString::fromUtf8(bytes).toUtf8() != bytes)
            return false;
        beyondAscii = true;
    }
    // With ASCII alone the answer is false, which does no harm: both decodings read ASCII alike.
    return beyondAscii;
}

QString fncIptcDecode(bool utf8, const Exiv2::Iptcdatum& d)
{
    const std::string raw = d.toString();
    return utf8 ? QString::fromUtf8(raw.data(), qsizetype(raw.size())) : fromWindows1252(raw);
}

QString fncIptcText(const ImageMetadata& metadata, const char* name)
{
    const auto it = metadata.iptc.findKey(Exiv2::IptcKey(std::string("Iptc.Application2.") + name));
    // The character set is judged over the whole block, not this one text. Where a data set
    // repeats, as keywords do, the first is returned.
    return it == metadata.iptc.end() ? QString() : fncIptcDecode(fncIptcIsUtf8(metadata.iptc), *it);
}

QDate fncIptcDate(const ImageMetadata& metadata, const char* name)
{
    const auto it = metadata.iptc.findKey(Exiv2::IptcKey(std::string("Iptc.Application2.") + name));
    if (it == metadata.iptc.end())
        return QDate();
    // A value Exiv2 holds as a date gives its fields directly; fields that form no real day, such
    // as zeros, make an invalid QDate.
    if (auto* date = exiv2classes::asDate(it->value())) {
        const Exiv2::DateValue::Date d = date->getDate();
        return QDate(d.year, d.month, d.day);
    }
    // Any other value is read as text, of which the first ten characters must be yyyy-MM-dd.
    return QDate::fromString(QString::fromStdString(it->toString()).left(10), Qt::ISODate);
}

void fncLoadIptcFile(ImageMetadata& metadata, const QString& path)
{
    QFile file(path);
    if (!file.exists())
        RAISE_ERROR(kErrFileNotFound, QStringLiteral("File not found: %1").arg(path));
    // Refused before reading: a photo could not carry more.
    if (file.size() > kMaxIptcFileBytes)
        RAISE_ERROR(kErrCannotDecode,
                    QStringLiteral("The IPTC file %1 holds %2 bytes; a photo carries at most %3 bytes of IPTC.")
                        .arg(path)
                        .arg(file.size())
                        .arg(kMaxIptcFileBytes));
    if (!file.open(QIODevice::ReadOnly))
        RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot read %1").arg(path));
    const QByteArray bytes = file.readAll();
    // A strict walk over the data sets first: a damaged file changes nothing.
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        // A data set starts with five bytes: the marker 0x1C, record, number and a two-byte
        // length, high byte first. Fewer bytes left over, even padding, refuse the file.
        if (bytes.size() - pos < 5 || quint8(bytes[pos]) != 0x1C)
            RAISE_ERROR(kErrCannotDecode, QStringLiteral("Not an IPTC file: %1").arg(path));
        const quint16 length = quint16((quint8(bytes[pos + 3]) << 8) | quint8(bytes[pos + 4]));
        // The high bit marks an extended length, where the other bits count further length bytes;
        // such data sets are refused.
        if (length & 0x8000)
            RAISE_ERROR(kErrCannotDecode, QStringLiteral("Not an IPTC file: %1").arg(path));
        // Length bytes 00 05 advance by 10. Landing exactly on the end finishes the walk; going
        // beyond it means the last value is cut short.
        pos += 5 + length;
        if (pos > bytes.size())
            RAISE_ERROR(kErrCannotDecode, QStringLiteral("Not an IPTC file: %1").arg(path));
    }
    // An empty file passes the walk without entering it, so it is refused here.
    if (bytes.isEmpty())
        RAISE_ERROR(kErrCannotDecode, QStringLiteral("Not an IPTC file: %1").arg(path));
    // Decoded into a local object, so a failure leaves the photo's IPTC as it was.
    Exiv2::IptcData data;
    if (Exiv2::IptcParser::decode(data, reinterpret_cast<const Exiv2::byte*>(bytes.constData()),
                                  uint32_t(bytes.size())) != 0)
        RAISE_ERROR(kErrCannotDecode, QStringLiteral("Not an IPTC file: %1").arg(path));
    // Needs both the decoded data and the raw bytes, and must run before data is copied into the
    // photo.
    iptctimes::keepAsRead(data, bytes);
    metadata.iptc = data;
}
