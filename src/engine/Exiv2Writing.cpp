// Exiv2's write side of the box's EXIF and IPTC: attributes set and removed in
// the box's metadata, IPTC fields and lists, the .ffo files; and the box's
// metadata put into the bytes of a file being written, into a PSD's image
// resources and into a TIFF's first page.
#include "engine/Exiv2Metadata.h"

#include "engine/FileReplace.h"
#include "engine/ImageCodecs.h"
#include "engine/ImageCore.h"
#include "engine/ImageOutput.h"
#include "engine/MetadataModel.h"
#include "engine/PsdResources.h"
#include "engine/TiffWriting.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <set>
#include <tiff.h>
#include <vector>

namespace {

bool wholeNumber(const QString& text, qint64 low, qint64 high, qint64* out)
{
    static const QRegularExpression digits(QStringLiteral("^-?[0-9]{1,18}$"));
    const QString t = text.trimmed();
    if (!digits.match(t).hasMatch())
        return false;
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    if (!ok || v < low || v > high)
        return false;
    *out = v;
    return true;
}

bool rational(const QString& text, bool isSigned, qint64* num, qint64* den)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('/'));
    const qint64 lowU = 0, highU = std::numeric_limits<uint32_t>::max();
    const qint64 lowS = std::numeric_limits<int32_t>::min(), highS = std::numeric_limits<int32_t>::max();
    const qint64 low = isSigned ? lowS : lowU, high = isSigned ? highS : highU;
    if (parts.size() == 1) {
        *den = 1;
        return wholeNumber(parts[0], low, high, num);
    }
    return parts.size() == 2 && wholeNumber(parts[0], low, high, num) && wholeNumber(parts[1], 1, high, den);
}

// Characters the single-byte IPTC texts (read as Windows-1252) cannot carry
// unchanged.
bool needsUtf8(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() > 0xFF || (c.unicode() >= 0x80 && c.unicode() < 0xA0))
            return true;
    return false;
}

// Marks the data as UTF-8 and re-encodes the texts already there, read with
// the same decoder as every reader.
void switchToUtf8(Exiv2::IptcData& iptc)
{
    for (Exiv2::Iptcdatum& d : iptc) {
        if (d.record() != Exiv2::IptcDataSets::application2 || d.typeId() != Exiv2::string)
            continue;
        d.setValue(fncIptcDecode(false, d).toUtf8().toStdString());
    }
    Exiv2::StringValue marker("\x1b%G");
    const Exiv2::IptcKey key(90, Exiv2::IptcDataSets::envelope);
    const auto it = iptc.findKey(key);
    if (it != iptc.end())
        it->setValue(&marker);
    else
        iptc.add(key, &marker);
}

// The data set of the application record Exiv2 describes; nullptr for one it does not know.
const Exiv2::DataSet* iptcDataSet(int dataset)
{
    for (const Exiv2::DataSet* d = Exiv2::IptcDataSets::application2RecordList(); d->number_ != 0xffff; ++d)
        if (d->number_ == dataset)
            return d;
    return nullptr;
}

// The text's bytes as the data set stores them. Checked before anything
// changes: readers cut or refuse a data set longer than its limit.
std::string encodedIptcText(Exiv2::IptcData& iptc, int dataset, const QString& text)
{
    const bool wasUtf8 = fncIptcIsUtf8(iptc);
    const bool utf8 = wasUtf8 || needsUtf8(text);
    const QByteArray bytes = utf8 ? text.toUtf8() : text.toLatin1();
    const Exiv2::DataSet* known = iptcDataSet(dataset);
    if (known && known->maxbytes_ > 0 && bytes.size() > qsizetype(known->maxbytes_))
        RAISE_ERROR(kErrCannotDo,
                    QStringLiteral("The IPTC field %1 holds at most %2 bytes and this text takes %3%4.\r\n"
                                   "Nothing was changed; shorten the text to fit and try again.")
                        .arg(QString::fromLatin1(known->title_))
                        .arg(known->maxbytes_)
                        .arg(bytes.size())
                        .arg(bytes.size() > text.size() ? QStringLiteral(" (letters beyond plain ASCII take two to "
                                                                         "four bytes each)")
                                                        : QString()));
    if (utf8 && !wasUtf8)
        switchToUtf8(iptc);
    return bytes.toStdString();
}

// The characters of text an EXIF ASCII tag cannot hold, each once and quoted
// ("NUL" for the character that would end the text); empty when none.
QString nonAsciiCharacters(const QString& text)
{
    QStringList found;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char32_t c = text.at(i).isHighSurrogate() && i + 1 < text.size()
                               ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                               : char32_t(text.at(i).unicode());
        if (c > 0xFFFF)
            ++i;
        if (c != 0 && c < 0x80)
            continue;
        const QString shown =
            c == 0 ? QStringLiteral("NUL") : QLatin1Char('"') + QString::fromUcs4(&c, 1) + QLatin1Char('"');
        if (!found.contains(shown))
            found << shown;
    }
    return found.join(QStringLiteral(", "));
}

void eraseDataset(Exiv2::IptcData& iptc, int dataset)
{
    for (auto it = iptc.begin(); it != iptc.end();) {
        if (it->record() == Exiv2::IptcDataSets::application2 && it->tag() == dataset)
            it = iptc.erase(it);
        else
            ++it;
    }
}

Exiv2::IptcKey appKey(int dataset) { return Exiv2::IptcKey(uint16_t(dataset), Exiv2::IptcDataSets::application2); }

} // namespace

bool ImageCore::SetExifTag(const QString& name, const QString& value)
{
    const std::string key = fncExifAttributeKey(name);
    if (key.empty())
        return false;
    Exiv2::ExifData& exif = metadata_.exiv2().exif;
    try {
        const Exiv2::ExifKey exifKey(key);
        if (key == "Exif.Photo.UserComment") {
            exif[key] = "charset=Unicode " + value.toStdString();
            return true;
        }
        if (fncIsEXIFDate(name)) {
            // Only the engine's own date form; anything else is refused.
            if (!fncZonelessDateTime(value, QStringLiteral("yyyy:MM:dd"), QStringLiteral("HH:mm:ss")).isValid())
                return false;
            exif[key] = value.toStdString();
            return true;
        }
        qint64 n = 0, d = 1;
        switch (exifKey.defaultTypeId()) {
        case Exiv2::asciiString: {
            // Exiv2 would write the UTF-8 bytes into the tag; readers show them garbled or cut at a NUL.
            const QString unfit = nonAsciiCharacters(value);
            if (!unfit.isEmpty())
                RAISE_ERROR(kErrCannotDo,
                            QStringLiteral("The EXIF attribute %1 holds plain ASCII text only; %2 cannot be stored "
                                           "in it.\r\nNothing was changed; write the text without %3 (the User "
                                           "Comment and the IPTC fields take any letters) and try again.")
                                .arg(name.trimmed(), unfit,
                                     unfit.contains(QLatin1Char(',')) ? QStringLiteral("these characters")
                                                                      : QStringLiteral("this character")));
            exif[key] = value.toStdString();
            return true;
        }
        case Exiv2::unsignedShort:
            if (!wholeNumber(value, 0, 65535, &n))
                return false;
            exif[key] = uint16_t(n);
            return true;
        case Exiv2::unsignedLong:
            if (!wholeNumber(value, 0, std::numeric_limits<uint32_t>::max(), &n))
                return false;
            exif[key] = uint32_t(n);
            return true;
        case Exiv2::signedShort:
            if (!wholeNumber(value, -32768, 32767, &n))
                return false;
            exif[key] = int16_t(n);
            return true;
        case Exiv2::signedLong:
            if (!wholeNumber(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), &n))
                return false;
            exif[key] = int32_t(n);
            return true;
        case Exiv2::unsignedRational:
            if (!rational(value, false, &n, &d))
                return false;
            exif[key] = Exiv2::URational(uint32_t(n), uint32_t(d));
            return true;
        case Exiv2::signedRational:
            if (!rational(value, true, &n, &d))
                return false;
            exif[key] = Exiv2::Rational(int32_t(n), int32_t(d));
            return true;
        default:
            // Bytes, undefined data, floats: not set from a text.
            return false;
        }
    } catch (const std::exception& e) {
        if (!fncIsExiv2Error(e))
            throw;
        return false;
    }
}

bool ImageCore::RemoveExifTag(const QString& name) { return fncRemoveExifAttribute(metadata_, name); }

void ImageCore::RemoveAllExif() { metadata_.exiv2().exif.clear(); }

void ImageCore::setMetadata(const ImageMetadata& metadata) { metadata_ = metadata; }

void ImageCore::RemoveAllIptc() { metadata_.exiv2().iptc.clear(); }

void ImageCore::setIptcText(int dataset, const QString& text)
{
    const std::string encoded = text.isEmpty() ? std::string() : encodedIptcText(metadata_.exiv2().iptc, dataset, text);
    eraseDataset(metadata_.exiv2().iptc, dataset);
    if (text.isEmpty())
        return;
    Exiv2::StringValue v(encoded);
    metadata_.exiv2().iptc.add(appKey(dataset), &v);
}

void ImageCore::setIptcDate(int dataset, const QDate& date)
{
    eraseDataset(metadata_.exiv2().iptc, dataset);
    if (!date.isValid() || date == QDate(1899, 12, 30))
        return;
    Exiv2::DateValue v(date.year(), date.month(), date.day());
    metadata_.exiv2().iptc.add(appKey(dataset), &v);
}

void ImageCore::setIptcTime(int dataset, const QTime& time)
{
    iptctimes::setTime(metadata_.exiv2().iptc, dataset, time);
}

void ImageCore::clearIptcList(int dataset) { eraseDataset(metadata_.exiv2().iptc, dataset); }

void ImageCore::addIptcListItem(int dataset, const QString& text)
{
    Exiv2::StringValue v(encodedIptcText(metadata_.exiv2().iptc, dataset, text));
    metadata_.exiv2().iptc.add(appKey(dataset), &v);
}

int ImageCore::IptcUrgency() const { return IptcText(10).trimmed().toInt(); }

void ImageCore::setIptcUrgency(int urgency)
{
    if (urgency < 0 || urgency > 9)
        RAISE_ERROR(kErrOutOfRange, QStringLiteral("Urgency out of range: %1").arg(urgency));
    eraseDataset(metadata_.exiv2().iptc, 10);
    if (urgency == 0)
        return;
    Exiv2::StringValue v(std::to_string(urgency));
    metadata_.exiv2().iptc.add(appKey(10), &v);
}

void ImageCore::SaveIptcFile(const QString& path) const
{
    if (metadata_.exiv2().iptc.empty())
        RAISE_ERROR(kErrNoImage, QStringLiteral("The image has no IPTC data"));
    const Exiv2::DataBuf buf = Exiv2::IptcParser::encode(metadata_.exiv2().iptc);
    filereplace::BesideFile out(path);
    out.write(QByteArray(reinterpret_cast<const char*>(buf.pData_), qsizetype(buf.size_)));
    out.commit();
}

void ImageCore::LoadIptcFile(const QString& path) { fncLoadIptcFile(metadata_, path); }

// ---------------------------------------------------------------- PSD resources

namespace psdresources {

namespace {

QByteArray bigEndian32(quint32 v)
{
    QByteArray out;
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((v >> shift) & 0xFF));
    return out;
}

constexpr quint16 kIptc = 0x0404, kExif = 0x0422, kXmp = 0x0424, kDigest = 0x0425;
// Signature, version, reserved bytes, channels, height, width, depth, mode.
constexpr qsizetype kHeaderSize = 26;

quint32 be32At(const QByteArray& b, qsizetype at)
{
    quint32 v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | uchar(b[at + i]);
    return v;
}

QByteArray be32(quint32 v)
{
    QByteArray out;
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((v >> shift) & 0xFF));
    return out;
}

[[noreturn]] void damaged(SourcePlace where = SourcePlace::current())
{
    throw RuntimeError(kErrCannotDecode, QStringLiteral("The PSD file's resources are damaged"), where);
}

struct Resource {
    quint16 id = 0;
    QByteArray head;  // signature, id and name, as the file has them
    QByteArray whole; // head, length, data and pad byte
    QByteArray data;
};

std::vector<Resource> parse(const QByteArray& section)
{
    std::vector<Resource> out;
    qsizetype pos = 0;
    while (pos < section.size()) {
        if (pos + 12 > section.size())
            damaged();
        Resource r;
        r.id = quint16((uchar(section[pos + 4]) << 8) | uchar(section[pos + 5]));
        const qsizetype name = (1 + qsizetype(uchar(section[pos + 6])) + 1) & ~qsizetype(1);
        const qsizetype sizeAt = pos + 6 + name;
        if (sizeAt + 4 > section.size())
            damaged();
        const qsizetype size = be32At(section, sizeAt), dataAt = sizeAt + 4;
        if (size > section.size() - dataAt)
            damaged();
        const qsizetype end = std::min(section.size(), dataAt + size + (size & 1));
        r.head = section.mid(pos, sizeAt - pos);
        r.whole = section.mid(pos, end - pos);
        r.data = section.mid(dataAt, size);
        out.push_back(r);
        pos = end;
    }
    return out;
}

QByteArray laidOut(const QByteArray& head, const QByteArray& data)
{
    QByteArray r = head + be32(quint32(data.size())) + data;
    if (data.size() & 1)
        r.append('\0');
    return r;
}

const Resource* find(const std::vector<Resource>& all, quint16 id)
{
    for (const Resource& r : all)
        if (r.id == id)
            return &r;
    return nullptr;
}

QByteArray bytesOf(const Exiv2::DataBuf& buf)
{
    return QByteArray(reinterpret_cast<const char*>(buf.pData_), qsizetype(buf.size_));
}

std::optional<Exiv2::IptcData> decodedIptc(const QByteArray& data)
{
    Exiv2::IptcData iptc;
    if (Exiv2::IptcParser::decode(iptc, reinterpret_cast<const Exiv2::byte*>(data.constData()), uint32_t(data.size())))
        return std::nullopt;
    return iptc;
}

// The EXIF resource's new data; nullopt when it stays as the file has it.
std::optional<QByteArray> newExif(const Resource* old, const Exiv2::ExifData& box)
{
    if (box.empty())
        return old ? std::optional<QByteArray>(QByteArray()) : std::nullopt;
    if (old) {
        const QByteArray rebuilt = tiffexif::rebuiltBlock(old->data, box);
        return rebuilt == old->data ? std::nullopt : std::optional<QByteArray>(rebuilt);
    }
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, nullptr, 0, Exiv2::bigEndian, box);
    return QByteArray(reinterpret_cast<const char*>(blob.data()), qsizetype(blob.size()));
}

} // namespace

bool isPsd(const QByteArray& bytes) { return bytes.startsWith("8BPS"); }

QByteArray withMetadata(const QByteArray& psd, const ImageMetadata& meta)
{
    fncPrepareExiv2();
    if (!isPsd(psd) || psd.size() < kHeaderSize + 8)
        damaged();
    const qsizetype modeSize = be32At(psd, kHeaderSize);
    const qsizetype sectionAt = kHeaderSize + 4 + modeSize;
    if (modeSize > psd.size() - kHeaderSize - 8)
        damaged();
    const qsizetype sectionSize = be32At(psd, sectionAt);
    if (sectionSize > psd.size() - sectionAt - 4)
        damaged();
    const std::vector<Resource> old = parse(psd.mid(sectionAt + 4, sectionSize));

    // The new data of each resource that changes; empty data removes it.
    std::vector<std::pair<quint16, QByteArray>> changed;
    try {
        const Resource* iptcNow = find(old, kIptc);
        const std::optional<Exiv2::IptcData> parsed =
            iptcNow ? decodedIptc(iptcNow->data) : std::optional<Exiv2::IptcData>(Exiv2::IptcData());
        const Exiv2::IptcData before = parsed ? *parsed : Exiv2::IptcData();
        const QByteArray iptc =
            meta.exiv2().iptc.empty() ? QByteArray() : bytesOf(Exiv2::IptcParser::encode(meta.exiv2().iptc));
        const QByteArray iptcBefore = before.empty() ? QByteArray() : bytesOf(Exiv2::IptcParser::encode(before));
        // IPTC no reader parses (so the box holds none of it) is replaced only by IPTC the user gave.
        const bool iptcChanged = parsed ? iptc != iptcBefore : !iptc.isEmpty();
        if (iptcChanged) {
            changed.emplace_back(kIptc, iptc);
            // The digest tells readers the XMP matches the IPTC: it is renewed
            // only once the XMP says what the IPTC says.
            const Resource* xmp = find(old, kXmp);
            const std::optional<QByteArray> packet =
                xmp ? xmpcounterparts::updated(xmp->data, before, meta.exiv2().iptc)
                    : std::optional<QByteArray>(QByteArray());
            if (xmp && packet && *packet != xmp->data)
                changed.emplace_back(kXmp, *packet);
            if (find(old, kDigest) && packet)
                changed.emplace_back(kDigest, iptc.isEmpty() ? QByteArray()
                                                             : QCryptographicHash::hash(iptc, QCryptographicHash::Md5));
        }
        if (const std::optional<QByteArray> exif = newExif(find(old, kExif), meta.exiv2().exif))
            changed.emplace_back(kExif, *exif);
    } catch (const std::exception& e) {
        if (!fncIsExiv2Error(e))
            throw;
        RAISE_ERROR(kErrCannotDo, QStringLiteral("The file cannot hold this metadata (%1). Nothing was changed; "
                                                 "shorten or remove the text entered and try again.")
                                      .arg(QString::fromStdString(e.what())));
    }
    if (changed.empty())
        return psd;

    QByteArray section;
    const auto newData = [&](quint16 id) -> const QByteArray* {
        for (const auto& c : changed)
            if (c.first == id)
                return &c.second;
        return nullptr;
    };
    std::vector<quint16> placed;
    for (const Resource& r : old) {
        const QByteArray* data = newData(r.id);
        if (!data) {
            section += r.whole;
            continue;
        }
        // A second copy of a changed resource would contradict the first.
        if (std::find(placed.begin(), placed.end(), r.id) != placed.end())
            continue;
        placed.push_back(r.id);
        if (!data->isEmpty())
            section += laidOut(r.head, *data);
    }
    for (const auto& [id, data] : changed)
        if (!data.isEmpty() && std::find(placed.begin(), placed.end(), id) == placed.end())
            section += laidOut(QByteArray("8BIM", 4) + char(id >> 8) + char(id & 0xFF) + QByteArray(2, '\0'), data);
    return psd.left(sectionAt) + be32(quint32(section.size())) + section + psd.mid(sectionAt + 4 + sectionSize);
}

QByteArray withIptcResource(const QByteArray& block, const QByteArray& iptc, bool renewDigest)
{
    const auto be = [&](qsizetype at, int size) {
        quint32 v = 0;
        for (int i = 0; i < size; ++i)
            v = (v << 8) | uchar(block[at + i]);
        return v;
    };
    const auto resource = [](const QByteArray& head, const QByteArray& data) {
        QByteArray r = head + bigEndian32(quint32(data.size())) + data;
        if (data.size() & 1)
            r.append('\0');
        return r;
    };
    QByteArray out;
    bool placed = false;
    qsizetype pos = 0;
    while (pos < block.size()) {
        if (pos + 12 > block.size() || block.mid(pos, 4) != "8BIM")
            return block;
        const quint32 id = be(pos + 4, 2);
        const qsizetype name = (1 + qsizetype(uchar(block[pos + 6])) + 1) & ~qsizetype(1);
        const qsizetype sizeAt = pos + 6 + name;
        if (sizeAt + 4 > block.size())
            return block;
        const qsizetype size = be(sizeAt, 4), dataAt = sizeAt + 4;
        if (dataAt + size > block.size())
            return block;
        const qsizetype end = std::min(block.size(), dataAt + size + (size & 1));
        const QByteArray head = block.mid(pos, sizeAt - pos);
        if (id == 0x0404) {
            if (!iptc.isEmpty() && !placed)
                out += resource(head, iptc);
            placed = true;
        } else if (id == 0x0425 && !renewDigest) {
            out += block.mid(pos, end - pos);
        } else if (id == 0x0425) {
            if (!iptc.isEmpty())
                out += resource(head, QCryptographicHash::hash(iptc, QCryptographicHash::Md5));
        } else {
            out += block.mid(pos, end - pos);
        }
        pos = end;
    }
    if (!placed && !iptc.isEmpty())
        out += resource(QByteArray("8BIM\x04\x04\0\0", 8), iptc);
    return out;
}

} // namespace psdresources

// ---------------------------------------------------------------- files written

using namespace imageoutput;

namespace {

// IFD0 tags that describe the image's structure, the file's layout or carry
// other metadata blocks: never taken from the box into a file written from pixels.
bool isStructureTag(uint16_t tag, bool tiff)
{
    static const std::set<uint16_t> always = {0x00FE, 0x00FF, 0x0100, 0x0101, 0x0102, 0x0103, 0x0106, 0x0107, 0x0108,
                                              0x0109, 0x010A, 0x0111, 0x0115, 0x0116, 0x0117, 0x0118, 0x0119, 0x011C,
                                              0x0122, 0x0123, 0x0124, 0x0125, 0x0140, 0x0142, 0x0143, 0x0144, 0x0145,
                                              0x014A, 0x0152, 0x0153, 0x0154, 0x0155, 0x015B, 0x0200, 0x0201, 0x0202,
                                              0x02BC, 0x83BB, 0x8649, 0x8769, 0x8773, 0x8825, 0x927C};
    static const std::set<uint16_t> tiffOnly = {0x011A, 0x011B, 0x0128, 0x0211, 0x0212, 0x0213, 0x0214};
    return always.count(tag) || (tiff && tiffOnly.count(tag));
}

// The box's EXIF for a file written from pixels: structure tags dropped,
// Orientation 1 (the pixels are upright); a TIFF takes only IFD0, Exif, GPS
// and interoperability tags (others would add directories) and the maker
// note. In a TIFF the note moves (the file's own layout comes first): it goes
// with its decoded tags, which Exiv2 lays out anew, or not at all. An EXIF
// block of its own (JPEG, PNG, PSD) keeps an undecoded note where the source
// had it.
// The keys of the maker note's preview pointers whose bytes Exiv2 did not
// read (a camera may put the preview outside the EXIF block), with their
// lengths: in a new file such a pointer would land in other data.
std::set<std::string> previewsLeftBehind(const Exiv2::ExifData& exif)
{
    std::set<std::string> keys;
    for (const Exiv2::Exifdatum& d : exif) {
        const std::string group = d.groupName(), name = d.tagName();
        if (!Exiv2::ExifTags::isMakerGroup(group) || d.sizeDataArea() > 0)
            continue;
        const bool preview = name.find("Preview") != std::string::npos || name.find("Thumbnail") != std::string::npos;
        const auto endsWith = [&](const std::string& suffix) {
            return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
        };
        std::string stem;
        if (name == "JPEGInterchangeFormat")
            stem = name;
        else if (preview && endsWith("Offset"))
            stem = name.substr(0, name.size() - 6);
        else if (preview && endsWith("Start"))
            stem = name.substr(0, name.size() - 5);
        if (stem.empty())
            continue;
        keys.insert(d.key());
        keys.insert("Exif." + group + "." + stem + "Length");
    }
    return keys;
}

Exiv2::ExifData exifForNewFile(const Exiv2::ExifData& box, bool tiff)
{
    Exiv2::ExifData out;
    const bool makerNoteKept = !tiff || fncMakerNoteDecoded(box);
    const std::set<std::string> leftBehind = previewsLeftBehind(box);
    for (const Exiv2::Exifdatum& d : box) {
        const std::string group = d.groupName();
        if (fncIsMakerNoteDatum(d)) {
            if (makerNoteKept && !leftBehind.count(d.key()))
                out.add(d);
            continue;
        }
        if (group == "Image" && isStructureTag(d.tag(), tiff))
            continue;
        if (tiff && group != "Image" && group != "Photo" && group != "GPSInfo" && group != "Iop")
            continue;
        if (group == "Image" && d.tag() == 0x0112) {
            out["Exif.Image.Orientation"] = uint16_t(1);
            continue;
        }
        out.add(d);
    }
    return out;
}

// Where a JPEG's first comment segment lies (marker included), before its
// scan; length 0 when it has none.
std::pair<qsizetype, qsizetype> firstJpegComment(const QByteArray& b)
{
    qsizetype at = 2;
    while (at + 4 <= b.size() && uchar(b[at]) == 0xFF) {
        const uchar marker = uchar(b[at + 1]);
        if (marker == 0xDA || marker == 0xD9)
            break;
        const qsizetype length = (qsizetype(uchar(b[at + 2])) << 8) | uchar(b[at + 3]);
        if (length < 2 || at + 2 + length > b.size())
            break;
        if (marker == 0xFE)
            return {at, 2 + length};
        at += 2 + length;
    }
    return {0, 0};
}

// Exiv2 writes a JPEG's comment back with a NUL after it: the comment
// segment the file had goes back as it was.
QByteArray withCommentAsRead(QByteArray written, const QByteArray& read)
{
    const auto [from, length] = firstJpegComment(read);
    const auto [at, size] = firstJpegComment(written);
    if (length == 0 || size == 0)
        return written;
    auto text = [](const QByteArray& segment) {
        QByteArray t = segment.mid(4);
        while (t.endsWith('\0'))
            t.chop(1);
        return t;
    };
    const QByteArray before = read.mid(from, length), after = written.mid(at, size);
    if (before != after && text(before) == text(after))
        written.replace(at, size, before);
    return written;
}

// Whether the EXIF holds a maker note Exiv2 did not take apart: Exiv2 would
// move it without its offsets.
bool undecodedMakerNote(const Exiv2::ExifData& exif)
{
    return exif.findKey(Exiv2::ExifKey("Exif.Photo.MakerNote")) != exif.end() && !fncMakerNoteDecoded(exif);
}

// The JPEG's APP1 segment of EXIF (marker to end); {-1, 0} when it has none.
std::pair<qsizetype, qsizetype> jpegExifSegment(const QByteArray& jpeg)
{
    const auto byte = [&](qsizetype i) { return uchar(jpeg[i]); };
    if (!jpeg.startsWith("\xFF\xD8"))
        return {-1, 0};
    qsizetype pos = 2;
    while (pos + 4 <= jpeg.size() && byte(pos) == 0xFF) {
        const uchar marker = byte(pos + 1);
        if (marker == 0xFF) {
            ++pos; // fill byte
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)
            break;
        const qsizetype length = (qsizetype(byte(pos + 2)) << 8) | byte(pos + 3);
        if (length < 2 || pos + 2 + length > jpeg.size())
            break;
        if (marker == 0xE1 && length >= 8 && jpeg.mid(pos + 4, 6) == QByteArray("Exif\0\0", 6))
            return {pos, 2 + length};
        pos += 2 + length;
    }
    return {-1, 0};
}

// written (Exiv2's rewrite of original) with an EXIF block that keeps the
// maker note where original has it: Exiv2 would have laid the block out anew.
QByteArray withMakerNoteInPlace(const QByteArray& written, const QByteArray& original, const Exiv2::ExifData& exif)
{
    const auto [oldAt, oldSize] = jpegExifSegment(original);
    const auto [newAt, newSize] = jpegExifSegment(written);
    if (oldAt < 0 || newAt < 0)
        return written;
    const QByteArray block = tiffexif::rebuiltBlock(original.mid(oldAt + 10, oldSize - 10), exif);
    const qsizetype length = 2 + 6 + block.size();
    if (length > 0xFFFF)
        RAISE_ERROR(kErrFileAccess, QStringLiteral("The EXIF attributes do not fit in the JPEG file"));
    QByteArray segment("\xFF\xE1", 2);
    segment.append(char(length >> 8)).append(char(length & 0xFF)).append("Exif\0\0", 6).append(block);
    return written.left(newAt) + segment + written.mid(newAt + newSize);
}

bool sameIptc(const Exiv2::IptcData& a, const Exiv2::IptcData& b)
{
    const Exiv2::DataBuf x = Exiv2::IptcParser::encode(a), y = Exiv2::IptcParser::encode(b);
    return x.size_ == y.size_ && (x.size_ == 0 || std::memcmp(x.pData_, y.pData_, size_t(x.size_)) == 0);
}

// An IPTC edit in place reaches the XMP counterparts of the fields it
// changes. True when the IPTC changes and the XMP, if any, now says the
// same: only then may the digest say the XMP is current.
bool followIptcInXmp(Exiv2::Image& image, const Exiv2::IptcData& iptc)
{
    const Exiv2::IptcData before = image.iptcData();
    if (sameIptc(before, iptc))
        return false;
    // Exiv2 keeps a TIFF's packet as a tag of the EXIF only, and writes that.
    Exiv2::ExifData& exif = image.exifData();
    const auto tag = exif.findKey(Exiv2::ExifKey("Exif.Image.XMLPacket"));
    std::string packet = image.xmpPacket();
    if (packet.empty() && tag != exif.end()) {
        std::vector<Exiv2::byte> bytes(size_t(tag->size()));
        tag->copy(bytes.data(), Exiv2::invalidByteOrder);
        packet.assign(bytes.begin(), bytes.end());
    }
    if (packet.empty())
        return true;
    const std::optional<QByteArray> updated = xmpcounterparts::updated(QByteArray::fromStdString(packet), before, iptc);
    if (!updated)
        return false;
    if (updated->toStdString() == packet)
        return true;
    image.setXmpPacket(updated->toStdString());
    if (tag != exif.end()) {
        const Exiv2::DataValue v(reinterpret_cast<const Exiv2::byte*>(updated->constData()), long(updated->size()),
                                 Exiv2::invalidByteOrder, tag->typeId());
        tag->setValue(&v);
    }
    return true;
}

// A JPEG's Photoshop segment with the digest of the IPTC it now holds.
// Exiv2 keeps the old digest, which tells readers the XMP is out of date.
QByteArray jpegWithIptcDigest(const QByteArray& jpeg)
{
    static const QByteArray photoshop("Photoshop 3.0\0", 14);
    qsizetype pos = 2, found = -1, foundSize = 0;
    while (pos + 4 <= jpeg.size() && uchar(jpeg[pos]) == 0xFF) {
        const uchar marker = uchar(jpeg[pos + 1]);
        if (marker == 0xDA || marker == 0xD9)
            break;
        const qsizetype length = (qsizetype(uchar(jpeg[pos + 2])) << 8) | uchar(jpeg[pos + 3]);
        if (length < 2 || pos + 2 + length > jpeg.size())
            break;
        if (marker == 0xED && jpeg.mid(pos + 4, photoshop.size()) == photoshop) {
            // IPTC split over segments is left as Exiv2 wrote it.
            if (found >= 0)
                return jpeg;
            found = pos;
            foundSize = 2 + length;
        }
        pos += 2 + length;
    }
    if (found < 0)
        return jpeg;
    const QByteArray block = jpeg.mid(found + 4 + photoshop.size(), foundSize - 4 - photoshop.size());
    QByteArray iptc;
    const Exiv2::byte* record = nullptr;
    uint32_t headSize = 0, iptcSize = 0;
    if (Exiv2::Photoshop::locateIptcIrb(reinterpret_cast<const Exiv2::byte*>(block.constData()), long(block.size()),
                                        &record, &headSize, &iptcSize) == 0)
        iptc = QByteArray(reinterpret_cast<const char*>(record) + headSize, qsizetype(iptcSize));
    const QByteArray updated = psdresources::withIptcResource(block, iptc);
    const qsizetype length = 2 + photoshop.size() + updated.size();
    if (updated == block || length > 0xFFFF)
        return jpeg;
    QByteArray segment("\xFF\xED", 2);
    segment.append(char(length >> 8)).append(char(length & 0xFF)).append(photoshop).append(updated);
    return jpeg.left(found) + segment + jpeg.mid(found + foundSize);
}

// A TIFF Exiv2 rewrote in place, with its Photoshop block's IPTC the very
// bytes of tag 33723 (Exiv2 leaves the pad byte off) and its digest of them
// renewed when renewDigest; the block keeps the type the file gave it.
QByteArray tiffWithPhotoshopIptc(const QByteArray& written, const QByteArray& original, bool renewDigest)
{
    uint16_t type = 0, originalType = 0, iptcType = 0;
    const QByteArray block = tiffexif::ifd0Value(written, TIFFTAG_PHOTOSHOP, &type);
    if (block.isEmpty())
        return written;
    const QByteArray iptc = tiffexif::ifd0Value(written, TIFFTAG_RICHTIFFIPTC, &iptcType);
    tiffexif::ifd0Value(original, TIFFTAG_PHOTOSHOP, &originalType);
    const uint16_t kept = originalType == 1 || originalType == 7 ? originalType : type;
    const QByteArray updated = psdresources::withIptcResource(block, iptc, renewDigest);
    if ((updated == block && kept == type) || updated.size() <= 4)
        return written;
    return tiffexif::withIfd0Value(written, TIFFTAG_PHOTOSHOP, kept, updated);
}

// One write of the metadata by Exiv2; raises what Exiv2 raises.
QByteArray withExiv2Metadata(const QByteArray& bytes, const Exiv2::IptcData& iptc, const Exiv2::ExifData& boxExif,
                             bool newFile, const QByteArray& profile)
{
    auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes.constData()), long(bytes.size()));
    if (!image.get())
        RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot write the metadata"));
    image->readMetadata();
    // The box carries no XMP: a rewrite in place writes the packet back as
    // it was read, also one Exiv2 cannot parse (it would drop it otherwise).
    if (!newFile)
        image->writeXmpFromPacket(true);
    if (newFile) {
        if (boxExif.empty() && iptc.empty() && profile.isEmpty())
            return bytes;
        if (!profile.isEmpty()) {
            Exiv2::DataBuf icc(reinterpret_cast<const Exiv2::byte*>(profile.constData()), long(profile.size()));
            image->setIccProfile(icc, false);
        }
        // The box's entries replace the new file's by directory and tag, not by
        // key: Exiv2 gives some different tags of one directory the same name.
        Exiv2::ExifData exif = image->exifData();
        std::set<std::pair<int, uint16_t>> taken;
        for (const Exiv2::Exifdatum& d : boxExif)
            taken.emplace(int(d.ifdId()), d.tag());
        for (auto it = exif.begin(); it != exif.end();)
            it = taken.count({int(it->ifdId()), it->tag()}) ? exif.erase(it) : std::next(it);
        for (const Exiv2::Exifdatum& d : boxExif)
            exif.add(d);
        image->setExifData(exif);
    }
    bool iptcFollowed = false;
    if (!newFile) {
        // The packet is the file's: the box's copy of a TIFF's XMP tag is the
        // one it read, older than what an earlier edit wrote.
        Exiv2::ExifData exif = boxExif;
        const Exiv2::ExifKey packetKey("Exif.Image.XMLPacket");
        const auto inBox = exif.findKey(packetKey);
        if (inBox != exif.end())
            exif.erase(inBox);
        const auto inFile = image->exifData().findKey(packetKey);
        if (inFile != image->exifData().end())
            exif.add(*inFile);
        image->setExifData(exif);
        iptcFollowed = followIptcInXmp(*image, iptc);
    }
    const bool iptcChanged = !newFile && !sameIptc(image->iptcData(), iptc);
    image->setIptcData(iptc);
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    if (io.open() != 0)
        RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot write the metadata"));
    io.seek(0, Exiv2::BasicIo::beg);
    Exiv2::DataBuf buf = io.read(long(io.size()));
    io.close();
    const QByteArray written(reinterpret_cast<const char*>(buf.pData_), qsizetype(buf.size_));
    // Exiv2 lays even a note it decoded out anew, and loses what the note
    // points at outside itself: in place, every note keeps its bytes.
    const bool makerNote =
        std::any_of(boxExif.begin(), boxExif.end(), [](const Exiv2::Exifdatum& d) { return fncIsMakerNoteDatum(d); });
    QByteArray out = written;
    if (!newFile && makerNote && undecodedMakerNote(boxExif)) {
        out = withMakerNoteInPlace(written, bytes, boxExif);
    } else if (!newFile && makerNote) {
        // A block too odd to rebuild keeps Exiv2's layout, which still reads the note.
        try {
            out = withMakerNoteInPlace(written, bytes, boxExif);
        } catch (const RuntimeError&) {
            out = written;
        }
    }
    const bool jpeg = image->imageType() == Exiv2::ImageType::jpeg;
    if (iptcChanged && jpeg && iptcFollowed)
        out = jpegWithIptcDigest(out);
    else if (iptcChanged && image->imageType() == Exiv2::ImageType::tiff)
        out = tiffWithPhotoshopIptc(out, bytes, iptcFollowed);
    if (!newFile && image->imageType() == Exiv2::ImageType::tiff)
        out = tiffexif::withPointerTypesOf(out, bytes);
    return jpeg ? withCommentAsRead(out, bytes) : out;
}

} // namespace

namespace metadatawrite {

// A new JPEG (written) of an unchanged JPEG source keeps the source's maker
// note, decoded or not, in the source's EXIF block around which the new
// directories are laid: Exiv2 lays a decoded note out anew and loses what it
// points at outside itself. written as it is when there is nothing to keep
// or the block cannot be rebuilt.
QByteArray withSourceMakerNote(const QByteArray& written, const QByteArray& source, const ImageMetadata& meta)
{
    const Exiv2::ExifData& box = meta.exiv2().exif;
    const bool makerNote =
        std::any_of(box.begin(), box.end(), [](const Exiv2::Exifdatum& d) { return fncIsMakerNoteDatum(d); });
    // A note pointing past the block (a preview in a later segment) would point into other data.
    if (source.isEmpty() || !makerNote || !previewsLeftBehind(box).empty() || jpegExifSegment(source).first < 0 ||
        jpegExifSegment(written).first < 0)
        return written;
    try {
        return withMakerNoteInPlace(written, source, exifForNewFile(box, false));
    } catch (const RuntimeError&) {
        return written;
    }
}

// bytes with EXIF and IPTC written by Exiv2 in memory. A new file keeps its
// own tags and gains the box's, and profile when one is given; a rewrite in
// place takes the box's as they are.
QByteArray withMetadata(const QByteArray& bytes, const ImageMetadata& meta, bool newFile, bool tiff,
                        const QByteArray& profile)
{
    fncPrepareExiv2();
    if (!newFile && psdresources::isPsd(bytes))
        return psdresources::withMetadata(bytes, meta);
    Exiv2::ExifData boxExif = newFile ? exifForNewFile(meta.exiv2().exif, tiff) : meta.exiv2().exif;
    // A maker note Exiv2 fails to write is left out of a new file, not the page.
    const bool makerNote =
        newFile && std::any_of(boxExif.begin(), boxExif.end(), [](const auto& d) { return fncIsMakerNoteDatum(d); });
    for (int attempt = 0;; ++attempt) {
        try {
            return withExiv2Metadata(bytes, meta.exiv2().iptc, boxExif, newFile, profile);
        } catch (const std::exception& e) {
            if (!fncIsExiv2Error(e))
                throw;
            // In place, the change is the user's: a text the file cannot hold is theirs to shorten.
            if (!newFile)
                RAISE_ERROR(kErrCannotDo, QStringLiteral("The file cannot hold this metadata (%1). Nothing was "
                                                         "changed; shorten or remove the text entered and try again.")
                                              .arg(QString::fromStdString(e.what())));
            if (!makerNote || attempt > 0)
                RAISE_ERROR(kErrFileAccess,
                            QStringLiteral("Cannot write the metadata: %1").arg(QString::fromStdString(e.what())));
            for (auto it = boxExif.begin(); it != boxExif.end();)
                it = fncIsMakerNoteDatum(*it) ? boxExif.erase(it) : std::next(it);
        }
    }
}

} // namespace metadatawrite

namespace {

// What the box changes in a TIFF's first page, written by libtiff. IFD0 keeps
// every tag but the descriptive ones libtiff rewrites, so any other IFD0
// change would be lost: it is refused rather than reported as written.
tiffexif::Changes tiffChanges(const QString& path, const QString& readPath, const ImageMetadata& meta,
                              Exiv2::IptcData* iptcBefore, bool* iptcChanged)
{
    Exiv2::ExifData onDisk;
    try {
        // Without /proc a descriptor's name opens nothing: Exiv2 reads what the descriptor holds.
        const int held = filereplace::descriptorWithoutProc(readPath);
        const QByteArray bytes = held >= 0 ? filereplace::readDescriptor(held) : QByteArray();
        auto image = held >= 0 ? Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes.constData()),
                                                           long(bytes.size()))
                               : Exiv2::ImageFactory::open(QFile::encodeName(readPath).toStdString());
        image->readMetadata();
        onDisk = image->exifData();
        *iptcBefore = image->iptcData();
        const Exiv2::DataBuf a = Exiv2::IptcParser::encode(image->iptcData());
        const Exiv2::DataBuf b = Exiv2::IptcParser::encode(meta.exiv2().iptc);
        *iptcChanged = a.size_ != b.size_ || (a.size_ > 0 && std::memcmp(a.pData_, b.pData_, size_t(a.size_)) != 0);
    } catch (const std::exception& e) {
        if (!fncIsExiv2Error(e))
            throw;
        RAISE_ERROR(kErrCannotDecode, QStringLiteral("Cannot read the metadata of %1").arg(path));
    }
    // Structure tags are libtiff's (it adds some of its own when it rewrites
    // IFD0) and the box cannot change them; the descriptive ones it writes.
    const auto ignored = [](const Exiv2::Exifdatum& d) {
        if (isStructureTag(d.tag(), true))
            return true;
        const std::string key = d.key();
        for (const TiffText& t : descriptiveTiffTags())
            if (key == t.exifKey)
                return true;
        return false;
    };
    const tiffexif::Changes changes = tiffexif::compare(onDisk, meta.exiv2().exif, ignored);
    if (changes.image)
        RAISE_ERROR(kErrCannotDo,
                    imagecodecs::tiffPageCount(readPath) > 1
                        ? QStringLiteral("This is a multipage TIFF file: the EXIF attributes of its pictures (such as "
                                         "Orientation) cannot be changed or removed in it. Nothing was changed.\r\n"
                                         "To change them, save its pages as single-page files first.")
                        : QStringLiteral("This EXIF attribute cannot be written into this TIFF file: its camera "
                                         "maker note would lose its place. Nothing was changed."));
    return changes;
}

// Whether the file's header is a BigTIFF's (version 43 in either byte order).
bool isBigTiff(const QString& path)
{
    QFile file;
    if (!filereplace::openReach(file, path, QIODevice::ReadOnly))
        RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot read %1").arg(path));
    const QByteArray head = file.read(4);
    return head == QByteArray("II\x2B\0", 4) || head == QByteArray("MM\0\x2B", 4);
}

} // namespace

namespace metadatawrite {

// out replaces the TIFF; the old file is read only through out's checked descriptor.
void rewriteTiffMetadata(BesideFile& out, const ImageMetadata& meta)
{
    const QString path = out.target();
    const QString old = out.targetReadPath();
    // Exiv2 reads no BigTIFF: the box holds none of its metadata, so writing
    // the box would lose what the file has. A refusal the user is told plainly.
    if (isBigTiff(old))
        RAISE_ERROR(kErrCannotDo, QStringLiteral("The metadata of a BigTIFF file cannot be changed. Nothing was "
                                                 "written to %1.")
                                      .arg(QFileInfo(path).fileName()));
    // One page: Exiv2 rewrites all of the EXIF (IFD0 and the Exif sub-IFD)
    // and keeps the strips and structure tags; with more pages, or a maker
    // note Exiv2 would move without its offsets, libtiff keeps every
    // directory and only the descriptive IFD0 tags change.
    if (imagecodecs::tiffPageCount(old) == 1 && !undecodedMakerNote(meta.exiv2().exif)) {
        out.write(withMetadata(out.readTarget(), meta, false, true));
        out.commit();
        return;
    }
    // With more pages, changed Exif and GPS directories are written anew after
    // the file's end and IFD0 points to them; the old ones stay unreferenced.
    bool iptcChanged = false;
    Exiv2::IptcData iptcBefore;
    const tiffexif::Changes changes = tiffChanges(path, old, meta, &iptcBefore, &iptcChanged);
    out.copyFrom(out.openTarget());
    out.expectSize(-1);
    out.run([&] {
        // Read from the copy, still the file's bytes: no name of the old file is looked up again.
        const std::vector<tiffexif::KeptEntry> kept = tiffexif::ifd0Entries(out.path());
        const tiffexif::Offsets added = tiffexif::append(out.path(), meta.exiv2().exif, changes.exif, changes.gps);
        const XmpFollower followXmp = [&](const QByteArray& packet) {
            return xmpcounterparts::updated(packet, iptcBefore, meta.exiv2().iptc);
        };
        rewriteTiffIfd0(out.path(), path, meta, changes, added, iptcChanged, followXmp);
        // Unchanged IPTC keeps its bytes and type, the pointers their types.
        tiffexif::putBack(out.path(), kept, !iptcChanged);
        readTiffChain(out.path());
    });
    out.commit();
}

} // namespace metadatawrite
