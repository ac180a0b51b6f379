/*
 * Turns the Exif and IPTC data of a picture into names, texts and dates, and loads IPTC data from
 * a file. The Exif list is filtered by listed(), sorted, and then named and converted entry by
 * entry; a lookup by name searches that finished list, so it knows only the names shown there.
 * IPTC fields are fetched directly by key. Dates carry UTC merely to stay free of a time zone.
 * Loading replaces the IPTC data only after all checks have passed.
 */
#include "platform/MetadataModel.h"

#include "platform/IptcTimes.h"

#include <QFile>
#include <QLocale>
#include <algorithm>
#include <exiv2/exiv2.hpp>
#include <map>

namespace {

// Uses Exiv2's name except for the tags in the table, so Exif.Image.ExifTag lists as "ExifOffset".
// Tags Exiv2 does not know get a four-digit lower-case number, such as "0xc4a5".
QString attributeName(const Exiv2::Exifdatum& d)
{
    static const std::map<std::string, const char*> renamed = {
        {"Exif.Image.ExifTag", "ExifOffset"},
        {"Exif.Image.GPSTag", "GPSInfo"},
        {"Exif.Photo.InteroperabilityTag", "InteroperabilityOffset"},
        {"Exif.Photo.RelatedSoundFile", "RelatedAudioFile"},
        {"Exif.Photo.FlashpixVersion", "FlashPixVersion"},
        {"Exif.Image.Thresholding", "Threshholding"},
    };
    const auto it = renamed.find(d.key());
    if (it != renamed.end())
        return QLatin1String(it->second);
    const std::string name = d.tagName();
    if (name.rfind("0x", 0) == 0)
        return QStringLiteral("0x%1").arg(d.tag(), 4, 16, QLatin1Char('0'));
    return QString::fromStdString(name);
}

// Hostile files may declare huge counts or strings: the raw text of a
// value keeps at most this many components (then ",...") or characters.
constexpr long kMaxValueComponents = 4096;
constexpr qsizetype kMaxValueChars = 65536;

// May throw when Exiv2 cannot convert a component, so it is called through attributeValue(). Byte
// values become hex pairs with commas, "30,32,33,30"; numbers are joined with blanks.
QString attributeValueUnbounded(const Exiv2::Exifdatum& d)
{
    const Exiv2::Value& v = d.value();
    const long count = long(v.count());
    // With 10000 components, 4096 are converted and "..." follows.
    const long shown = std::min(count, kMaxValueComponents);
    const QString more = count > shown ? QStringLiteral("...") : QString();
    // Handled before the switch, because Exiv2 gives this value the type undefined and it would
    // come out as hex bytes.
    if (d.key() == "Exif.Photo.UserComment") {
        if (auto* comment = dynamic_cast<const Exiv2::CommentValue*>(&v))
            return QString::fromStdString(comment->comment()).remove(QChar(0)).trimmed();
    }
    switch (v.typeId()) {
    case Exiv2::undefined:
    case Exiv2::unsignedByte:
    case Exiv2::signedByte: {
        QStringList bytes;
        // The mask keeps a negative signed byte to two digits: -1 gives FF.
        for (long i = 0; i < shown; ++i)
            bytes << QStringLiteral("%1").arg(uint(v.toLong(i)) & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
        if (!more.isEmpty())
            bytes << more;
        return bytes.join(QLatin1Char(','));
    }
    case Exiv2::asciiString:
        // Taken whole, as the count of a text is its characters; the closing zero is stripped.
        return QString::fromStdString(v.toString()).remove(QChar(0));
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
    // Texts are not limited by the component count above, so their length is cut here.
    if (text.size() > kMaxValueChars) {
        text.truncate(kMaxValueChars);
        text += QStringLiteral("...");
    }
    return text;
}

// Keeps the main and the photo group, which leaves out GPS and thumbnail tags, and skips three
// tags that hold whole blocks of other metadata.
bool listed(const Exiv2::Exifdatum& d)
{
    const std::string group = d.groupName();
    if (group != "Image" && group != "Photo")
        return false;
    return d.key() != "Exif.Image.XMLPacket" && d.key() != "Exif.Image.IPTCNAA" &&
           d.key() != "Exif.Image.ImageResources";
}

QString decodeIptc(const Exiv2::Iptcdatum& d)
{
    const std::string raw = d.toString();
    const QByteArray bytes(raw.data(), qsizetype(raw.size()));
    const QString utf8 = QString::fromUtf8(bytes);
    // Not UTF-8: the older single-byte texts.
    if (utf8.contains(QChar::ReplacementCharacter))
        return QString::fromLatin1(bytes);
    return utf8;
}

} // namespace

// The Photo group first: Exiv2 also knows its tags in the Image group, where
// readers do not look for them.
std::string fncExifAttributeKey(const QString& name)
{
    // Expects a bare tag name. A dot would mean a full key, which must not be put behind a group;
    // the result is then empty, as for an unknown name.
    const std::string n = name.trimmed().toStdString();
    if (n.empty() || n.find('.') != std::string::npos)
        return {};
    for (const char* group : {"Exif.Photo.", "Exif.Image."}) {
        try {
            Exiv2::ExifKey key(group + n);
            // Exiv2 also accepts numbers as names. One that still has no proper name is no known
            // tag, so the next group is tried.
            if (key.tagName().rfind("0x", 0) == 0)
                continue;
            return key.key();
        } catch (const Exiv2::AnyError&) {
        }
    }
    return {};
}

bool fncExifKeyTakesText(const std::string& key)
{
    // Its declared type is undefined, though it holds text, so the type test below would miss it.
    if (key == "Exif.Photo.UserComment")
        return true;
    try {
        return Exiv2::ExifKey(key).defaultTypeId() == Exiv2::asciiString;
    } catch (const Exiv2::AnyError&) {
        return false;
    }
}

std::vector<ExifAttribute> fncExifAttributes(const ImageMetadata& metadata)
{
    std::vector<const Exiv2::Exifdatum*> rows;
    for (const Exiv2::Exifdatum& d : metadata.exif)
        if (listed(d))
            rows.push_back(&d);
    // Image tags come first, then Photo tags, each by tag number. The sort is stable, so repeated
    // tags keep their stored order and fncExifValueOf() finds the first.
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

QString fncExifValueOf(const ImageMetadata& metadata, const QString& name)
{
    // Compares the listed name exactly, including case: "ExifOffset" is found, "ExifTag" is not.
    // The whole list is built for each call.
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
    // The C locale keeps parsing independent of the user's language settings.
    const QLocale c = QLocale::c();
    if (timeFormat.isEmpty()) {
        const QDate day = c.toDate(text, dateFormat);
        // In local time, a clock time skipped by a change to summer time would not exist; in UTC
        // each one is valid and stays as written.
        return day.isValid() ? QDateTime(day, QTime(0, 0), Qt::UTC) : QDateTime();
    }
    // Splits at the first blank, so the date format itself must not contain one: "2024:05:01
    // 13:45:00" gives "2024:05:01" and "13:45:00".
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return {};
    const QDate day = c.toDate(text.left(blank), dateFormat);
    const QTime time = c.toTime(text.mid(blank + 1), timeFormat);
    return day.isValid() && time.isValid() ? QDateTime(day, time, Qt::UTC) : QDateTime();
}

QDateTime fncExifTextToDate(const QString& text)
{
    // Cameras without a set clock may write "0000:00:00 00:00:00"; that is no valid date and
    // raises the error too.
    const QDateTime moment = fncZonelessDateTime(text, QStringLiteral("yyyy:MM:dd"), QStringLiteral("HH:mm:ss"));
    if (!moment.isValid())
        RAISE_ERROR(kErrNotExifDate, QStringLiteral("Not an EXIF date: \"%1\"").arg(text));
    return moment;
}

QString fncIptcText(const ImageMetadata& metadata, const char* name)
{
    // Finds the first entry only; a data set that may repeat, such as keywords, yields just that
    // one.
    const auto it = metadata.iptc.findKey(Exiv2::IptcKey(std::string("Iptc.Application2.") + name));
    return it == metadata.iptc.end() ? QString() : decodeIptc(*it);
}

QDate fncIptcDate(const ImageMetadata& metadata, const char* name)
{
    const auto it = metadata.iptc.findKey(Exiv2::IptcKey(std::string("Iptc.Application2.") + name));
    if (it == metadata.iptc.end())
        return QDate();
    if (auto* date = dynamic_cast<const Exiv2::DateValue*>(&it->value())) {
        const Exiv2::DateValue::Date d = date->getDate();
        return QDate(d.year, d.month, d.day);
    }
    // A date held as another type is read from its first ten characters as yyyy-MM-dd; if they do
    // not fit, the date is invalid.
    return QDate::fromString(QString::fromStdString(it->toString()).left(10), Qt::ISODate);
}

void fncLoadIptcFile(ImageMetadata& metadata, const QString& path)
{
    QFile file(path);
    if (!file.exists())
        RAISE_ERROR(kErrFileNotFound, QStringLiteral("File not found: %1").arg(path));
    if (!file.open(QIODevice::ReadOnly))
        RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot read %1").arg(path));
    const QByteArray bytes = file.readAll();
    // A strict walk over the data sets first: a damaged file changes nothing.
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        // Each data set starts with five bytes: the marker 1C, record, number and a two-byte
        // length. Fewer bytes left means a cut-off header.
        if (bytes.size() - pos < 5 || quint8(bytes[pos]) != 0x1C)
            RAISE_ERROR(kErrCannotDecode, QStringLiteral("Not an IPTC file: %1").arg(path));
        // High byte first: 01 02 is 258, so pos moves on by 263.
        const quint16 length = quint16((quint8(bytes[pos + 3]) << 8) | quint8(bytes[pos + 4]));
        // The top bit announces an extended length field, which this walk does not accept.
        if (length & 0x8000)
            RAISE_ERROR(kErrCannotDecode, QStringLiteral("Not an IPTC file: %1").arg(path));
        pos += 5 + length;
        // Equal to the size is a clean end; beyond it, the last data set is cut short.
        if (pos > bytes.size())
            RAISE_ERROR(kErrCannotDecode, QStringLiteral("Not an IPTC file: %1").arg(path));
    }
    // An empty file passes the loop without a single turn and needs its own test.
    if (bytes.isEmpty())
        RAISE_ERROR(kErrCannotDecode, QStringLiteral("Not an IPTC file: %1").arg(path));
    Exiv2::IptcData data;
    if (Exiv2::IptcParser::decode(data, reinterpret_cast<const Exiv2::byte*>(bytes.constData()),
                                  uint32_t(bytes.size())) != 0)
        RAISE_ERROR(kErrCannotDecode, QStringLiteral("Not an IPTC file: %1").arg(path));
    iptctimes::keepAsRead(data, bytes);
    // The only change to metadata, made last, so a failure above leaves the old data in place.
    metadata.iptc = data;
}
