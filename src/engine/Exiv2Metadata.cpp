// Exiv2's side of the box's metadata: the value that holds it, reading it
// from a file, the EXIF attribute model, the read side of the EXIF and IPTC
// members, IPTC times kept as the file holds them and the XMP counterparts of
// IPTC fields. With Exiv2Writing.cpp and Exiv2TiffDirectories.cpp the only
// engine files that call Exiv2.
#include "engine/Exiv2Metadata.h"

#include "engine/FileReplace.h"
#include "engine/ImageCore.h"
#include "engine/MetadataModel.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <vector>

// ---------------------------------------------------------------- the value

ImageMetadata::ImageMetadata() : data_(std::make_unique<Exiv2Data>()) {}
// Defined where Exiv2Data is a complete type, which destroying data_ needs.
ImageMetadata::~ImageMetadata() = default;
// A deep copy: the new object gets a model of its own, so changing one leaves the other as it was.
ImageMetadata::ImageMetadata(const ImageMetadata& other)
        : icc(other.icc), data_(std::make_unique<Exiv2Data>(*other.data_))
{
}
// The one moved from keeps a model (empty), as every ImageMetadata does.
ImageMetadata::ImageMetadata(ImageMetadata&& other)
        : icc(std::move(other.icc)), data_(std::make_unique<Exiv2Data>(std::move(*other.data_)))
{
}
// Assigns into the model this object already has, so data_ keeps pointing at the same object and
// only its contents change.
ImageMetadata& ImageMetadata::operator=(const ImageMetadata& other)
{
    if (this != &other) {
        *data_ = *other.data_;
        icc = other.icc;
    }
    return *this;
}
// Swapping cannot throw and leaves both sides with a model. The other object ends up with the old
// contents of this one, and assigning an object to itself changes nothing.
ImageMetadata& ImageMetadata::operator=(ImageMetadata&& other) noexcept
{
    data_.swap(other.data_);
    icc.swap(other.icc);
    return *this;
}

// ---------------------------------------------------------------- reading

void fncPrepareExiv2()
{
    // Threads that arrive during the first call wait here until the setup is done, so none of them
    // can use the parser half ready.
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        // Exiv2's XMP parser must be set up once before loads on several threads.
        Exiv2::XmpParser::initialize();
    });
}

// Takes the metadata from bytes, or from the file at path when bytes is empty. An Exiv2 error at
// any step discards what was gathered so far and gives an empty ImageMetadata, so a caller gets
// either the full reading or nothing; other exceptions pass through.
ImageMetadata fncReadMetadata(const QString& path, const QByteArray& bytes)
{
    fncPrepareExiv2();
    ImageMetadata meta;
    try {
        // Without /proc a descriptor's name opens nothing: Exiv2 reads what the descriptor holds.
        const int held = filereplace::descriptorWithoutProc(path);
        if (bytes.isEmpty() && held >= 0)
            return fncReadMetadata(path, filereplace::readDescriptor(held));
        auto image = bytes.isEmpty() ? Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString())
                                     : Exiv2::ImageFactory::open(
                                           reinterpret_cast<const Exiv2::byte*>(bytes.constData()), long(bytes.size()));
        if (image.get()) {
            image->readMetadata();
            meta.exiv2().exif = image->exifData();
            meta.exiv2().iptc = image->iptcData();
            if (image->iccProfileDefined()) {
                const Exiv2::DataBuf* icc = image->iccProfile();
                // The profile is copied because its buffer belongs to image, which is gone when
                // the try block ends.
                meta.icc = QByteArray(reinterpret_cast<const char*>(icc->pData_), qsizetype(icc->size_));
            }
            QByteArray fileBytes = bytes;
            if (fileBytes.isEmpty()) {
                // Only a PSD keeps its IPTC where the decoder did not read the bytes.
                QFile file(path);
                // peek leaves the read position at the start, so readAll still returns the
                // signature that rawStream looks for.
                if (file.open(QIODevice::ReadOnly) && file.peek(4) == "8BPS")
                    fileBytes = file.readAll();
            }
            // Has to follow the IPTC assignment above, as it compares the decoded times in meta
            // with the file's own bytes and corrects them in place.
            iptctimes::keepAsRead(meta.exiv2().iptc,
                                  iptctimes::rawStream(fileBytes, meta.exiv2().exif, image->byteOrder()));
        }
    } catch (const std::exception& e) {
        if (!fncIsExiv2Error(e))
            throw;
        return {};
    }
    return meta;
}

namespace {

// The first component of a rational tag as a number. A missing or empty tag gives 0, and so does a
// denominator of zero or less, so the division is never by zero.
double exifNumber(const Exiv2::ExifData& exif, const char* key)
{
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end() || it->count() == 0)
        return 0;
    const Exiv2::Rational r = it->toRational(0);
    return r.second > 0 ? double(r.first) / r.second : 0;
}

} // namespace

// Leaves dpiX and dpiY as the caller set them when neither resolution is usable, which includes
// files whose unit is neither inch nor centimetre. When just one axis is usable, its value serves
// for both.
void fncExifDpi(const ImageMetadata& metadata, int& dpiX, int& dpiY)
{
    const Exiv2::ExifData& exif = metadata.exiv2().exif;
    // ResolutionUnit: 2 inch (also when absent), 3 centimetre, 1 no unit.
    const auto unitIt = exif.findKey(Exiv2::ExifKey("Exif.Image.ResolutionUnit"));
    const long unit = unitIt == exif.end() || unitIt->count() == 0 ? 2 : unitIt->toLong(0);
    const double factor = unit == 2 ? 1.0 : unit == 3 ? 2.54 : 0.0;
    // Anything below 1 or above 1,000,000 counts as absent, which also keeps the conversion to int
    // in range. For example, 118 dots per centimetre times 2.54 is 299.72, which rounds to 300.
    const auto dpi = [&](const char* key) {
        const double v = exifNumber(exif, key) * factor;
        return std::isfinite(v) && v >= 1 && v <= 1e6 ? int(std::nearbyint(v)) : 0;
    };
    const int x = dpi("Exif.Image.XResolution"), y = dpi("Exif.Image.YResolution");
    if (x == 0 && y == 0)
        return;
    dpiX = x > 0 ? x : y;
    dpiY = y > 0 ? y : x;
}

// A missing or empty tag gives 1, the upright orientation. A stored value is passed on as it is,
// without a check that it lies in 1 to 8.
int fncExifOrientation(const ImageMetadata& metadata)
{
    const Exiv2::ExifData& exif = metadata.exiv2().exif;
    const auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    return it == exif.end() || it->count() == 0 ? 1 : int(it->toLong(0));
}

// The key has to be a full Exiv2 key such as Exif.Image.Make, since ExifKey throws on one it
// cannot parse. A missing tag and an empty one both give an empty string.
std::string fncExifKeyText(const ImageMetadata& metadata, const char* key)
{
    const Exiv2::ExifData& exif = metadata.exiv2().exif;
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    return it == exif.end() ? std::string() : it->toString();
}

// The result is a copy, because the encoder's buffer is released when encoded goes out of scope.
QByteArray fncEncodedIptc(const ImageMetadata& metadata)
{
    const Exiv2::IptcData& iptc = metadata.exiv2().iptc;
    if (iptc.empty())
        return {};
    const Exiv2::DataBuf encoded = Exiv2::IptcParser::encode(iptc);
    return QByteArray(reinterpret_cast<const char*>(encoded.pData_), qsizetype(encoded.size_));
}

// ---------------------------------------------------------------- the attribute model

namespace {

// The names the list gives where Exiv2's would not do, both ways: the list
// shows these and every lookup by name maps them back here.
struct Renamed {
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

// The name by which a row is both listed and found again. Renamed tags come first, then Exiv2's
// own name. A tag unknown to Exiv2 gets its number in four lower-case hex digits, so tag 50000
// becomes 0xc350.
QString attributeName(const Exiv2::Exifdatum& d)
{
    const std::string key = d.key();
    for (const Renamed& r : kRenamed)
        if (key == r.key)
            return QLatin1String(r.name);
    const std::string name = d.tagName();
    if (name.rfind("0x", 0) == 0)
        return QStringLiteral("0x%1").arg(d.tag(), 4, 16, QLatin1Char('0'));
    return QString::fromStdString(name);
}

// Hostile files may declare huge counts or strings: the raw text of a
// value keeps at most this many components (then ",...") or characters.
constexpr long kMaxValueComponents = 4096;
constexpr qsizetype kMaxValueChars = 65536;

// Limits the number of components but not the length of the text, which attributeValue cuts. Bytes
// come out as hex pairs with commas (00,01,FF), other types as Exiv2's text for each component
// with blanks between. Conversions may throw; attributeValue catches that.
QString attributeValueUnbounded(const Exiv2::Exifdatum& d)
{
    const Exiv2::Value& v = d.value();
    const long count = long(v.count());
    const long shown = std::min(count, kMaxValueComponents);
    const QString more = count > shown ? QStringLiteral("...") : QString();
    // A user comment has the type undefined, so the switch below would list it as hex bytes. One
    // that is not held as a CommentValue does take that way.
    if (d.key() == "Exif.Photo.UserComment") {
        if (auto* comment = exiv2classes::asComment(v))
            return QString::fromStdString(comment->comment()).remove(QChar(0)).trimmed();
    }
    switch (v.typeId()) {
    case Exiv2::undefined:
    case Exiv2::unsignedByte:
    case Exiv2::signedByte: {
        QStringList bytes;
        // The mask keeps a signed byte to two digits: -1 becomes FF, not FFFFFFFF.
        for (long i = 0; i < shown; ++i)
            bytes << QStringLiteral("%1").arg(uint(v.toLong(i)) & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
        if (!more.isEmpty())
            bytes << more;
        return bytes.join(QLatin1Char(','));
    }
    case Exiv2::asciiString:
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
    if (text.size() > kMaxValueChars) {
        text.truncate(kMaxValueChars);
        text += QStringLiteral("...");
    }
    return text;
}

// Decides which rows exist for the attribute list, and for the lookups and removals that go by its
// names. Only the Image and Photo groups count, less the three tags that embed whole blocks of
// other metadata. GPS entries and decoded maker note entries therefore have no row of their own.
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
        // A plain char may be signed, and a byte above 0x7F would then compare as negative and
        // miss the range below. Bytes outside the table keep their value: 0xE9 becomes U+00E9.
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
    // Only bare tag names are looked up. A dot would mean a key with its group, which the prefixes
    // added below would spoil.
    if (n.empty() || n.find('.') != std::string::npos)
        return {};
    for (const Renamed& r : kRenamed)
        if (n == r.name)
            return r.key;
    for (const char* group : {"Exif.Photo.", "Exif.Image."}) {
        try {
            Exiv2::ExifKey key(group + n);
            // ExifKey also accepts a hex number for a tag the group does not know, and the tag's
            // name then stays hex. Such a key is passed over, so a number unknown to both groups
            // ends with an empty result.
            if (key.tagName().rfind("0x", 0) == 0)
                continue;
            return key.key();
        } catch (const std::exception& e) {
            if (!fncIsExiv2Error(e))
                throw;
            // No tag of that name in this group: the next group is asked.
        }
    }
    return {};
}

bool fncExifKeyTakesText(const std::string& key)
{
    // Answered before the type lookup, because this tag holds text although its default type is
    // not ASCII.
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

// Gathers pointers to the rows, sorts those, and only then builds names and values. A row's
// position in the result is the index that ExifTagName and ExifTagValue take, so a change to the
// filter or the order renumbers the attributes for their callers.
std::vector<ExifAttribute> fncExifAttributes(const ImageMetadata& metadata)
{
    std::vector<const Exiv2::Exifdatum*> rows;
    for (const Exiv2::Exifdatum& d : metadata.exiv2().exif)
        if (listed(d))
            rows.push_back(&d);
    // Image rows come before Photo rows, each group by rising tag number. The sort is stable, so
    // rows with the same tag stay in the order the file gave them.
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

// Covers a maker note in all its forms: the raw tag, the entries Exiv2 adds about it, and the
// entries of the decoded maker directories.
bool fncIsMakerNoteDatum(const Exiv2::Exifdatum& d)
{
    const std::string group = d.groupName();
    return d.key() == "Exif.Photo.MakerNote" || group == "MakerNote" || Exiv2::ExifTags::isMakerGroup(group);
}

// True once at least one maker directory has entries. The raw MakerNote tag alone does not count,
// as it is present even when its contents could not be read.
bool fncMakerNoteDecoded(const Exiv2::ExifData& exif)
{
    // The "MakerNote" group holds only what Exiv2 adds itself (byte order, offset).
    return std::any_of(exif.begin(), exif.end(), [](const Exiv2::Exifdatum& d) {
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
    // The interoperability directory and the maker note hang below the Exif directory, so they
    // have to go with it and not just the Photo group.
    if (pointer == "Exif.Image.ExifTag")
        return group == "Photo" || group == "Iop" || fncIsMakerNoteDatum(d);
    // The maker note's own directories are written back from their entries.
    if (pointer == "Exif.Photo.MakerNote")
        return fncIsMakerNoteDatum(d);
    // An ordinary tag leads to no directory, so removing it takes nothing else along.
    return false;
}

} // namespace

namespace {

// IFD0 tags that say how a TIFF page's image data is laid out and how its
// samples read: both TIFF writers (Exiv2 for one page, libtiff for more) keep
// them from the file whatever the box holds.
bool isTiffPageTag(uint16_t tag)
{
    static const std::set<uint16_t> tags = {
        // kind, size, samples and compression
        0x00FE, 0x00FF, 0x0100, 0x0101, 0x0102, 0x0103, 0x0106, 0x0107, 0x0108, 0x0109, 0x010A, 0x0115, 0x0118, 0x0119,
        0x011C, 0x013D, 0x0152, 0x0153, 0x0154, 0x0155, 0x0156, 0x015A,
        // where the data lies: strips, tiles, sub-images, JPEG streams and tables
        0x0111, 0x0116, 0x0117, 0x0142, 0x0143, 0x0144, 0x0145, 0x014A, 0x015B, 0x0200, 0x0201, 0x0202, 0x0203, 0x0205,
        0x0206, 0x0207, 0x0208, 0x0209,
        // fax options, resolution, page number
        0x0124, 0x0125, 0x011A, 0x011B, 0x0128, 0x0129,
        // colour: responses, map, inks, chromaticities, YCbCr, CFA, sensor
        0x0122, 0x0123, 0x012D, 0x013E, 0x013F, 0x0140, 0x0141, 0x014C, 0x014D, 0x014E, 0x0150, 0x0151, 0x0157, 0x0158,
        0x0159, 0x0211, 0x0212, 0x0213, 0x0214, 0x828D, 0x828E, 0x8824, 0x8828, 0x9102, 0x9217};
    return tags.count(tag) != 0;
}

} // namespace

// Matches name against the rows present, by the names the list shows. A page tag the metadata does
// not hold gives false, and so does a Photo row that happens to have the same name.
bool fncIsTiffPageAttribute(const ImageMetadata& metadata, const QString& name)
{
    const QString n = name.trimmed();
    for (const Exiv2::Exifdatum& d : metadata.exiv2().exif)
        if (listed(d) && d.groupName() == "Image" && attributeName(d) == n && isTiffPageTag(d.tag()))
            return true;
    return false;
}

// Erases every listed row of that name and then the directory it led to: removing GPSInfo also
// erases all entries of the GPS group. The name must match the listed one in case too. For an
// empty or absent name it returns false and changes nothing.
bool fncRemoveExifAttribute(ImageMetadata& metadata, const QString& name)
{
    const QString n = name.trimmed();
    if (n.isEmpty())
        return false;
    std::string pointer;
    bool removed = false;
    for (auto it = metadata.exiv2().exif.begin(); it != metadata.exiv2().exif.end();) {
        if (listed(*it) && attributeName(*it) == n) {
            // Copied before the erase, which destroys the row; the second pass needs the key.
            pointer = it->key();
            it = metadata.exiv2().exif.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    if (!removed)
        return false;
    // A pass of its own, because the dependent entries may stand before the pointer row as well as
    // after it.
    for (auto it = metadata.exiv2().exif.begin(); it != metadata.exiv2().exif.end();)
        it = pointedToBy(pointer, *it) ? metadata.exiv2().exif.erase(it) : std::next(it);
    return true;
}

// Searches the sorted list, so when both groups have a row of this name the Image one wins. An
// attribute that is missing and one with an empty value look the same to the caller.
QString fncExifValueOf(const ImageMetadata& metadata, const QString& name)
{
    for (const ExifAttribute& a : fncExifAttributes(metadata))
        if (a.Name == name)
            return a.Value;
    return QString();
}

// Case and outer blanks do not matter here, unlike in fncExifValueOf: datetimeoriginal passes as
// well as DateTimeOriginal.
bool fncIsEXIFDate(const QString& name)
{
    const QString n = name.trimmed().toLower();
    return n == QLatin1String("datetime") || n == QLatin1String("datetimeoriginal") ||
           n == QLatin1String("datetimedigitized");
}

// Gives the clock reading in the text the label UTC, which has no daylight saving gaps, so each
// valid time of day survives unshifted. The C locale makes parsing independent of the user's
// settings. An empty timeFormat means the whole text is a date, at midnight; text that does not
// fit gives an invalid QDateTime.
QDateTime fncZonelessDateTime(const QString& text, const QString& dateFormat, const QString& timeFormat)
{
    const QLocale c = QLocale::c();
    if (timeFormat.isEmpty()) {
        const QDate day = c.toDate(text, dateFormat);
        return day.isValid() ? QDateTime(day, QTime(0, 0), Qt::UTC) : QDateTime();
    }
    // The first blank separates date from time, so a dateFormat that contains a blank can never
    // match here.
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return {};
    const QDate day = c.toDate(text.left(blank), dateFormat);
    const QTime time = c.toTime(text.mid(blank + 1), timeFormat);
    return day.isValid() && time.isValid() ? QDateTime(day, time, Qt::UTC) : QDateTime();
}

// Raises an error where fncZonelessDateTime would return an invalid moment. The placeholder
// 0000:00:00 00:00:00 is such a case, as there is no month 0.
QDateTime fncExifTextToDate(const QString& text)
{
    const QDateTime moment = fncZonelessDateTime(text, QStringLiteral("yyyy:MM:dd"), QStringLiteral("HH:mm:ss"));
    if (!moment.isValid())
        RAISE_ERROR(kErrNotExifDate, QStringLiteral("Not an EXIF date: \"%1\"").arg(text));
    return moment;
}

bool fncIptcIsUtf8(const Exiv2::IptcData& iptc)
{
    // Dataset 1:90 declares the character set, and ESC % G is the ISO 2022 sequence for UTF-8.
    // Once the dataset is present it decides alone: any other content means no UTF-8, whatever the
    // texts look like.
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
        // Pure ASCII reads the same in both encodings, so it is no evidence either way. A set with
        // nothing else ends as false, and Windows-1252 then decodes it correctly.
        if (std::all_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            continue;
        const QByteArray bytes(raw.data(), qsizetype(raw.size()));
        // Decoding puts U+FFFD in place of malformed sequences, so they do not come back as the
        // same bytes: a lone 0xE9 returns as EF BF BD. One such text settles the question for the
        // whole set.
        if (QString::fromUtf8(bytes).toUtf8() != bytes)
            return false;
        beyondAscii = true;
    }
    return beyondAscii;
}

// The encoding is passed in because it belongs to the whole set, not to one dataset. IptcList can
// so determine it once for all its items.
QString fncIptcDecode(bool utf8, const Exiv2::Iptcdatum& d)
{
    const std::string raw = d.toString();
    return utf8 ? QString::fromUtf8(raw.data(), qsizetype(raw.size())) : fromWindows1252(raw);
}

// The name is Exiv2's name for the dataset, such as City. For a dataset that occurs several times
// this gives the first one.
QString fncIptcText(const ImageMetadata& metadata, const char* name)
{
    const auto it = metadata.exiv2().iptc.findKey(Exiv2::IptcKey(std::string("Iptc.Application2.") + name));
    return it == metadata.exiv2().iptc.end() ? QString() : fncIptcDecode(fncIptcIsUtf8(metadata.exiv2().iptc), *it);
}

// A missing date gives an invalid QDate here, whereas ImageCore::IptcDate answers with kZeroDate.
QDate fncIptcDate(const ImageMetadata& metadata, const char* name)
{
    const auto it = metadata.exiv2().iptc.findKey(Exiv2::IptcKey(std::string("Iptc.Application2.") + name));
    if (it == metadata.exiv2().iptc.end())
        return QDate();
    if (auto* date = exiv2classes::asDate(it->value())) {
        const Exiv2::DateValue::Date d = date->getDate();
        return QDate(d.year, d.month, d.day);
    }
    // A value of another type is read only in the form 2004-05-14, from its first ten characters;
    // compact text such as 20040514 gives an invalid date.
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
    // Each dataset is the marker 1C, a record number, a dataset number and a two-byte big-endian
    // length, then the data. With a length of 5, pos moves on by 10. Ending exactly at the file's
    // end is right; passing it means the last dataset was cut short.
    while (pos < bytes.size()) {
        if (bytes.size() - pos < 5 || quint8(bytes[pos]) != 0x1C)
            RAISE_ERROR(kErrCannotDecode, QStringLiteral("Not an IPTC file: %1").arg(path));
        const quint16 length = quint16((quint8(bytes[pos + 3]) << 8) | quint8(bytes[pos + 4]));
        // The high bit announces an extended dataset, where these two bytes are not the data's
        // length. The walk could not step over it correctly, so the file is refused.
        if (length & 0x8000)
            RAISE_ERROR(kErrCannotDecode, QStringLiteral("Not an IPTC file: %1").arg(path));
        pos += 5 + length;
        if (pos > bytes.size())
            RAISE_ERROR(kErrCannotDecode, QStringLiteral("Not an IPTC file: %1").arg(path));
    }
    // The loop does not run at all for an empty file, so that case has to be refused here.
    if (bytes.isEmpty())
        RAISE_ERROR(kErrCannotDecode, QStringLiteral("Not an IPTC file: %1").arg(path));
    // Decoded into a set of its own and assigned last, so the previous IPTC stays in place when an
    // error is raised.
    Exiv2::IptcData data;
    if (Exiv2::IptcParser::decode(data, reinterpret_cast<const Exiv2::byte*>(bytes.constData()),
                                  uint32_t(bytes.size())) != 0)
        RAISE_ERROR(kErrCannotDecode, QStringLiteral("Not an IPTC file: %1").arg(path));
    iptctimes::keepAsRead(data, bytes);
    metadata.exiv2().iptc = data;
}

// ---------------------------------------------------------------- the box's read members

// The read side of the box's EXIF and IPTC: the listed attributes by index,
// date texts, and the IPTC application record's fields.
namespace {

// What ImageCore::IptcDate returns for a missing or unreadable date, in place of an invalid QDate.
const QDate kZeroDate(1899, 12, 30);

// The record has to match as well, since dataset numbers repeat between records: 1:90 is the
// character set, 2:90 the city.
bool isDataset(const Exiv2::Iptcdatum& d, int dataset)
{
    return d.record() == Exiv2::IptcDataSets::application2 && d.tag() == dataset;
}

} // namespace

bool ImageCore::HasIptc() const { return !metadata_.exiv2().iptc.empty(); }

int ImageCore::ExifTagCount() const { return int(fncExifAttributes(metadata_).size()); }

// Builds the full list on each call, values included. An index is good only until the metadata
// changes; one out of range gives an empty name.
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

// Writes the clock reading as it stands, without converting between zones, so ExifTextToDate reads
// the same date and time back.
QString ImageCore::DateToExifText(const QDateTime& moment) const
{
    if (!moment.isValid())
        RAISE_ERROR(kErrNotExifDate, QStringLiteral("Not a date"));
    return moment.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss"));
}

// Gives the first entry of a repeated dataset; IptcList gives them all.
QString ImageCore::IptcText(int dataset) const
{
    for (const Exiv2::Iptcdatum& d : metadata_.exiv2().iptc)
        if (isDataset(d, dataset))
            return fncIptcDecode(fncIptcIsUtf8(metadata_.exiv2().iptc), d);
    return QString();
}

// The first dataset of this number decides, even when its date cannot be read; later ones are not
// tried.
QDate ImageCore::IptcDate(int dataset) const
{
    for (const Exiv2::Iptcdatum& d : metadata_.exiv2().iptc) {
        if (!isDataset(d, dataset))
            continue;
        if (auto* date = exiv2classes::asDate(d.value())) {
            const Exiv2::DateValue::Date v = date->getDate();
            // The parts are checked because a DateValue can hold a day that is not in the
            // calendar.
            const QDate result(v.year, v.month, v.day);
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
    for (const Exiv2::Iptcdatum& d : metadata_.exiv2().iptc)
        if (isDataset(d, dataset))
            ++count;
    return count;
}

QString ImageCore::IptcListItem(int dataset, int index) const
{
    // Counts matching datasets only, since i++ runs after isDataset has said yes: index 1 is the
    // second entry of this number, wherever it stands in the set.
    int i = 0;
    for (const Exiv2::Iptcdatum& d : metadata_.exiv2().iptc)
        if (isDataset(d, dataset) && i++ == index)
            return fncIptcDecode(fncIptcIsUtf8(metadata_.exiv2().iptc), d);
    return QString();
}

QStringList ImageCore::IptcList(int dataset) const
{
    QStringList items;
    const bool utf8 = fncIptcIsUtf8(metadata_.exiv2().iptc);
    for (const Exiv2::Iptcdatum& d : metadata_.exiv2().iptc)
        if (isDataset(d, dataset))
            items << fncIptcDecode(utf8, d);
    return items;
}

// ---------------------------------------------------------------- IPTC times

namespace iptctimes {

namespace {

// Used with sizeof, which includes the closing NUL. That byte is part of the APP13 signature, 14
// bytes in all.
const char kPhotoshop[] = "Photoshop 3.0";

QByteArray iptcOfResources(const QByteArray& resources)
{
    const Exiv2::byte* record = nullptr;
    uint32_t sizeHdr = 0, sizeData = 0;
    if (Exiv2::Photoshop::locateIptcIrb(reinterpret_cast<const Exiv2::byte*>(resources.constData()),
                                        long(resources.size()), &record, &sizeHdr, &sizeData) != 0 ||
        !record)
        return {};
    // The record pointer is at the resource block's own header, so sizeHdr is added to reach the
    // datasets. The range is checked against the buffer before it is copied out.
    const qsizetype start = reinterpret_cast<const char*>(record) - resources.constData() + sizeHdr;
    if (start < 0 || start + qsizetype(sizeData) > resources.size())
        return {};
    return resources.mid(start, sizeData);
}

// APP13 payloads of a JPEG after their "Photoshop 3.0" header, joined.
QByteArray jpegResources(const QByteArray& b)
{
    QByteArray out;
    // The first two bytes are the start-of-image marker, which has no length field.
    qsizetype pos = 2;
    while (pos + 4 <= b.size() && uchar(b[pos]) == 0xFF) {
        const uchar marker = uchar(b[pos + 1]);
        // Compressed data follows a start-of-scan marker, so the walk along the segments cannot go
        // on past it. The other value is the end of the image.
        if (marker == 0xDA || marker == 0xD9)
            break;
        // A marker may be preceded by extra FF bytes as filling. One step forward makes this
        // second FF the start of the next try.
        if (marker == 0xFF) {
            ++pos;
            continue;
        }
        // The length counts its own two bytes but not the marker: a value of 16 means 14 bytes of
        // payload from pos + 4, with the next marker at pos + 18.
        const qsizetype len = qFromBigEndian<quint16>(b.constData() + pos + 2);
        if (len < 2 || pos + 2 + len > b.size())
            break;
        const QByteArray payload = b.mid(pos + 4, len - 2);
        // Resources too large for one segment are spread over several, so the pieces are joined
        // before they are searched.
        if (marker == 0xED && payload.startsWith(QByteArray(kPhotoshop, sizeof kPhotoshop)))
            out += payload.mid(sizeof kPhotoshop);
        pos += 2 + len;
    }
    return out;
}

// The image resources section of a PSD file.
QByteArray psdResources(const QByteArray& b)
{
    // The fixed header takes 26 bytes and the length of the colour data 4 more; anything shorter
    // cannot be read below.
    if (b.size() < 30)
        return {};
    const qsizetype colourData = qFromBigEndian<quint32>(b.constData() + 26);
    // The resources' own length field follows the colour data. With 768 bytes of colour data it
    // stands at offset 798.
    const qsizetype at = 30 + colourData;
    if (colourData < 0 || at + 4 > b.size())
        return {};
    const qsizetype length = qFromBigEndian<quint32>(b.constData() + at);
    // mid returns what there is when the declared length runs past the end of the data.
    return b.mid(at + 4, length);
}

bool isTime(int dataset)
{
    return Exiv2::IptcDataSets::dataSetType(uint16_t(dataset), Exiv2::IptcDataSets::application2) == Exiv2::time;
}

// The bytes Exiv2 would put into a file for v, for comparison with the ones that were read. The
// extra byte gives even an empty value a buffer.
std::string written(const Exiv2::Value& v)
{
    std::vector<Exiv2::byte> buf(size_t(v.size()) + 1);
    v.copy(buf.data(), Exiv2::bigEndian);
    return std::string(reinterpret_cast<const char*>(buf.data()), size_t(v.size()));
}

} // namespace

// Finds the IPTC block as the file stores it: in the TIFF tag when the EXIF data has it, else in
// the Photoshop resources of a JPEG or PSD. Anything else gives an empty array, with which
// keepAsRead changes nothing.
QByteArray rawStream(const QByteArray& fileBytes, const Exiv2::ExifData& exif, Exiv2::ByteOrder exifOrder)
{
    const auto tag = exif.findKey(Exiv2::ExifKey("Exif.Image.IPTCNAA"));
    if (tag != exif.end()) {
        const Exiv2::Value& v = tag->value();
        std::vector<Exiv2::byte> buf(size_t(v.size()));
        // Most writers type the tag LONG: its words go back in the order they
        // were read in to give the block's bytes.
        v.copy(buf.data(), exifOrder == Exiv2::invalidByteOrder ? Exiv2::littleEndian : exifOrder);
        QByteArray raw(reinterpret_cast<const char*>(buf.data()), qsizetype(buf.size()));
        // Padding to whole 32-bit words follows the last dataset.
        while (raw.endsWith('\0'))
            raw.chop(1);
        return raw;
    }
    if (fileBytes.startsWith("\xFF\xD8"))
        return iptcOfResources(jpegResources(fileBytes));
    if (fileBytes.startsWith("8BPS"))
        return iptcOfResources(psdResources(fileBytes));
    return {};
}

// Exiv2 takes a time apart and writes it back in one fixed form, so a file's 103211 would be saved
// as 103211+0000, with a zone it never had. Each time whose written form differs from the stream
// is replaced by the text as read, which saves unchanged.
void keepAsRead(Exiv2::IptcData& data, const QByteArray& stream)
{
    // Raw time texts by dataset, in stream order.
    std::vector<std::pair<int, std::string>> raw;
    // Stops quietly at the first header that does not fit and works with the times found up to
    // there, unlike the strict walk in fncLoadIptcFile.
    for (qsizetype pos = 0; pos + 5 <= stream.size() && stream[pos] == 0x1C;) {
        const int record = uchar(stream[pos + 1]), dataset = uchar(stream[pos + 2]);
        const qsizetype len = qFromBigEndian<quint16>(stream.constData() + pos + 3);
        if (len & 0x8000 || pos + 5 + len > stream.size())
            break;
        if (record == 2 && isTime(dataset))
            raw.emplace_back(dataset, stream.mid(pos + 5, len).toStdString());
        pos += 5 + len;
    }
    size_t next = 0;
    for (Exiv2::Iptcdatum& d : data) {
        if (d.record() != Exiv2::IptcDataSets::application2 || !isTime(d.tag()))
            continue;
        // Both sequences are in stream order, so one index that moves only forward pairs them up.
        // A raw time with no decoded partner is stepped over: if raw holds 60 and 63 but data only
        // 63, the 60 is skipped.
        while (next < raw.size() && raw[next].first != d.tag())
            ++next;
        if (next == raw.size())
            return;
        const std::string& text = raw[next++].second;
        if (written(d.value()) != text) {
            const Exiv2::StringValue asRead(text);
            d.setValue(&asRead);
        }
    }
}

// Replaces all entries of the dataset by a single one and keeps the zone offset the first old
// entry had. An invalid time just removes them.
void setTime(Exiv2::IptcData& data, int dataset, const QTime& time)
{
    const Exiv2::IptcKey key(uint16_t(dataset), Exiv2::IptcDataSets::application2);
    bool zone = false;
    int tzHour = 0, tzMinute = 0;
    // The zone has to be read before the loop below erases the entry that holds it.
    const auto old = data.findKey(key);
    if (old != data.end()) {
        if (const auto* t = exiv2classes::asTime(old->value())) {
            zone = true;
            tzHour = t->getTime().tzHour;
            tzMinute = t->getTime().tzMinute;
        }
    }
    for (auto it = data.begin(); it != data.end();)
        it = it->key() == key.key() ? data.erase(it) : it + 1;
    if (!time.isValid())
        return;
    // No zone is made up where the old value had none, or was kept as plain text by keepAsRead:
    // 10:32:11 is then stored as 103211.
    if (zone) {
        Exiv2::TimeValue v(time.hour(), time.minute(), time.second(), tzHour, tzMinute);
        data.add(key, &v);
    } else {
        Exiv2::StringValue v(time.toString(QStringLiteral("HHmmss")).toStdString());
        data.add(key, &v);
    }
}

} // namespace iptctimes

// ---------------------------------------------------------------- XMP counterparts

namespace xmpcounterparts {

namespace {

// The shape of the XMP property, which decides how put uses a list of values: Text and LangAlt
// take the first, Bag and Seq every one that is not empty.
enum class Form { Text, LangAlt, Bag, Seq };

struct Counterpart {
    int dataset;
    const char* key;
    Form form;
};

// The pairs the Metadata Working Group and the IPTC Core schema name.
const Counterpart kCounterparts[] = {
    {5, "Xmp.dc.title", Form::LangAlt},          {10, "Xmp.photoshop.Urgency", Form::Text},
    {15, "Xmp.photoshop.Category", Form::Text},  {20, "Xmp.photoshop.SupplementalCategories", Form::Bag},
    {25, "Xmp.dc.subject", Form::Bag},           {40, "Xmp.photoshop.Instructions", Form::Text},
    {80, "Xmp.dc.creator", Form::Seq},           {85, "Xmp.photoshop.AuthorsPosition", Form::Text},
    {90, "Xmp.photoshop.City", Form::Text},      {92, "Xmp.iptc.Location", Form::Text},
    {95, "Xmp.photoshop.State", Form::Text},     {100, "Xmp.iptc.CountryCode", Form::Text},
    {101, "Xmp.photoshop.Country", Form::Text},  {103, "Xmp.photoshop.TransmissionReference", Form::Text},
    {105, "Xmp.photoshop.Headline", Form::Text}, {110, "Xmp.photoshop.Credit", Form::Text},
    {115, "Xmp.photoshop.Source", Form::Text},   {116, "Xmp.dc.rights", Form::LangAlt},
    {120, "Xmp.dc.description", Form::LangAlt},  {122, "Xmp.photoshop.CaptionWriter", Form::Text},
};

// Decoded to Unicode, so that before and after can be compared by meaning: the same words in
// another encoding are no difference.
QStringList texts(const Exiv2::IptcData& iptc, int dataset)
{
    QStringList out;
    const bool utf8 = fncIptcIsUtf8(iptc);
    for (const Exiv2::Iptcdatum& d : iptc)
        if (d.record() == Exiv2::IptcDataSets::application2 && d.tag() == dataset)
            out << fncIptcDecode(utf8, d);
    return out;
}

// IPTC's Date Created (2:55) and Time Created (2:60) as the one XMP date of
// photoshop:DateCreated ("2004-05-14T10:32:11+02:00"); empty without a date.
QString dateCreated(const Exiv2::IptcData& iptc)
{
    // The separators are optional because Exiv2 prints a parsed date as 2004-05-14, while a value
    // held as text may read 20040514. The pattern for times allows for both in the same way, and
    // its zone may be absent.
    static const QRegularExpression digits(QStringLiteral("^(\\d{4})-?(\\d{2})-?(\\d{2})$"));
    static const QRegularExpression clock(
        QStringLiteral("^(\\d{2}):?(\\d{2}):?(\\d{2})(?:([+-])(\\d{2}):?(\\d{2}))?$"));
    QString date, time;
    for (const Exiv2::Iptcdatum& d : iptc) {
        if (d.record() != Exiv2::IptcDataSets::application2)
            continue;
        const QString text = QString::fromStdString(d.toString()).trimmed();
        // The first entry that parses is used. An unreadable one leaves date empty, so a later
        // entry can still fill it.
        if (d.tag() == 55 && date.isEmpty()) {
            const QRegularExpressionMatch m = digits.match(text);
            if (m.hasMatch())
                date = m.captured(1) + QLatin1Char('-') + m.captured(2) + QLatin1Char('-') + m.captured(3);
        } else if (d.tag() == 60 && time.isEmpty()) {
            const QRegularExpressionMatch m = clock.match(text);
            if (m.hasMatch())
                time = QLatin1Char('T') + m.captured(1) + QLatin1Char(':') + m.captured(2) + QLatin1Char(':') +
                       m.captured(3) +
                       (m.captured(4).isEmpty() ? QString()
                                                : m.captured(4) + m.captured(5) + QLatin1Char(':') + m.captured(6));
        }
    }
    // A time without a date is dropped, because an XMP date cannot begin with the time.
    return date.isEmpty() ? QString() : date + time;
}

constexpr char kDateCreated[] = "Xmp.photoshop.DateCreated";

// The counterpart set to values; a language alternative keeps its other
// languages. Set through texts, as Exiv2 reads them into the property's own
// type (its value classes are only reached through its functions). False
// for a text Exiv2 would take for a type prefix.
bool put(Exiv2::XmpData& xmp, const Counterpart& c, const QStringList& values)
{
    const Exiv2::XmpKey key(c.key);
    const auto it = xmp.findKey(key);
    // A list starts from nothing, or the new items would join the old ones. Text and LangAlt
    // properties are erased only when no value is left, and then with every language.
    if (values.isEmpty() || c.form == Form::Bag || c.form == Form::Seq) {
        if (it != xmp.end())
            xmp.erase(it);
    }
    for (const QString& value : values) {
        const std::string text = value.toStdString();
        switch (c.form) {
        case Form::Text:
            if (value.startsWith(QLatin1String("type=")))
                return false;
            xmp[c.key] = text;
            break;
        case Form::LangAlt:
            // The prefix tells Exiv2 which language entry the text belongs to; x-default is the
            // one for readers without a preference.
            xmp[c.key] = "lang=x-default " + text;
            break;
        case Form::Bag:
        case Form::Seq:
            // Each text read adds an item.
            if (!text.empty())
                xmp[c.key] = text;
            break;
        }
        // The break inside the switch leaves only the switch, so the loop over the values needs
        // this one. Further texts have no place in a property of a single value.
        if (c.form == Form::Text || c.form == Form::LangAlt)
            break;
    }
    return true;
}

} // namespace

bool counterpartsDiffer(const Exiv2::IptcData& before, const Exiv2::IptcData& after)
{
    for (const Counterpart& c : kCounterparts)
        if (texts(before, c.dataset) != texts(after, c.dataset))
            return true;
    return dateCreated(before) != dateCreated(after);
}

// Carries IPTC changes over into an XMP packet. Only properties whose IPTC texts differ between
// before and after are written, so an XMP value that already disagreed with unchanged IPTC stays.
// The result is nullopt when the packet cannot be parsed or written, or a text cannot be set; no
// half-updated packet is returned.
std::optional<QByteArray> updated(const QByteArray& packet, const Exiv2::IptcData& before, const Exiv2::IptcData& after)
{
    // Returned byte for byte, without a trip through the parser, which could lay the packet out
    // differently.
    if (!counterpartsDiffer(before, after))
        return packet;
    fncPrepareExiv2();
    try {
        Exiv2::XmpData xmp;
        if (Exiv2::XmpParser::decode(xmp, packet.toStdString()) != 0)
            return std::nullopt;
        for (const Counterpart& c : kCounterparts) {
            const QStringList now = texts(after, c.dataset);
            if (texts(before, c.dataset) != now && !put(xmp, c, now))
                return std::nullopt;
        }
        const QString date = dateCreated(after);
        // Handled apart from the table because this one property is made from two datasets, 55 and
        // 60, so a change to either rewrites it. It is erased first, and stays away when no date
        // is left.
        if (dateCreated(before) != date) {
            const auto it = xmp.findKey(Exiv2::XmpKey(kDateCreated));
            if (it != xmp.end())
                xmp.erase(it);
            if (!date.isEmpty())
                xmp[kDateCreated] = date.toStdString();
        }
        std::string out;
        if (Exiv2::XmpParser::encode(out, xmp) != 0)
            return std::nullopt;
        return QByteArray::fromStdString(out);
    } catch (const std::exception& e) {
        if (!fncIsExiv2Error(e))
            throw;
        return std::nullopt;
    }
}

} // namespace xmpcounterparts
