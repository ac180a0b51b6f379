/*
 * Replaces the IPTC, XMP and Exif blocks among a PSD file's image resources, working on bytes in
 * memory. withMetadata finds the resource section behind the header and the colour mode data, has
 * parse split it, lists the new data of the resources that change, then writes the section again
 * in its old order with a new length. withIptcResource makes a similar walk over a bare resource
 * block, for IPTC and its digest alone. Malformed input makes withMetadata raise an error, while
 * withIptcResource hands the block back as it came.
 */
#include "engine/PsdResources.h"

#include "engine/Exiv2Classes.h"
#include "engine/ImageCore.h"
#include "engine/ImageMetadata.h"
#include "engine/TiffExifDirectories.h"
#include "engine/XmpCounterparts.h"

#include <QCryptographicHash>
#include <exiv2/exiv2.hpp>
#include <optional>
#include <vector>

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

// The caller must have checked that four bytes exist at this position. Without the uchar cast a
// byte of 0x80 or more could be sign-extended and overwrite the higher bits.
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

[[noreturn]] void damaged() { RAISE_ERROR(kErrCannotDecode, QStringLiteral("The PSD file's resources are damaged")); }

// An unchanged resource is copied from whole, a changed one is built from head and new data, so it
// keeps its signature and name.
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
        // Twelve bytes is the smallest resource: signature 4, id 2, empty padded name 2, length 4.
        if (pos + 12 > section.size())
            damaged();
        Resource r;
        r.id = quint16((uchar(section[pos + 4]) << 8) | uchar(section[pos + 5]));
        // The name is a length byte plus text, padded together to an even size: length 0 takes 2
        // bytes, length 3 takes 4, length 4 takes 6.
        const qsizetype name = (1 + qsizetype(uchar(section[pos + 6])) + 1) & ~qsizetype(1);
        const qsizetype sizeAt = pos + 6 + name;
        if (sizeAt + 4 > section.size())
            damaged();
        const qsizetype size = be32At(section, sizeAt), dataAt = sizeAt + 4;
        if (size > section.size() - dataAt)
            damaged();
        // Odd-sized data is followed by a pad byte that its length does not count. The last
        // resource may lack it, so the end is held to the section's size.
        const qsizetype end = std::min(section.size(), dataAt + size + (size & 1));
        r.head = section.mid(pos, sizeAt - pos);
        r.whole = section.mid(pos, end - pos);
        r.data = section.mid(dataAt, size);
        out.push_back(r);
        pos = end;
    }
    return out;
}

// The length field holds the unpadded size: 3 bytes of data are stored as length 3 and 4 bytes.
QByteArray laidOut(const QByteArray& head, const QByteArray& data)
{
    QByteArray r = head + be32(quint32(data.size())) + data;
    if (data.size() & 1)
        r.append('\0');
    return r;
}

// Gives the first match, or null. The pointer leads into the vector, which must stay unchanged
// while it is used.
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

// nullopt means the data could not be decoded, which callers must keep apart from IPTC that is
// validly empty.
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
    // Empty data asks for the removal of an existing resource; with none there, nothing needs to
    // change.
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
    // The section's length field must still fit behind the colour mode data, or the next read
    // would run past the end. With 768 bytes of mode data it sits at 26 + 4 + 768 = 798.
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
        // A file without this resource counts as parsed and empty, so adding IPTC to it is an
        // ordinary change.
        const std::optional<Exiv2::IptcData> parsed =
            iptcNow ? decodedIptc(iptcNow->data) : std::optional<Exiv2::IptcData>(Exiv2::IptcData());
        const Exiv2::IptcData before = parsed ? *parsed : Exiv2::IptcData();
        const QByteArray iptc = meta.iptc.empty() ? QByteArray() : bytesOf(Exiv2::IptcParser::encode(meta.iptc));
        // The old IPTC is encoded again by the same encoder, so a mere difference in how the file
        // laid it out does not count as a change.
        const QByteArray iptcBefore = before.empty() ? QByteArray() : bytesOf(Exiv2::IptcParser::encode(before));
        // IPTC no reader parses (so the box holds none of it) is replaced only by IPTC the user gave.
        const bool iptcChanged = parsed ? iptc != iptcBefore : !iptc.isEmpty();
        if (iptcChanged) {
            changed.emplace_back(kIptc, iptc);
            // The digest tells readers the XMP matches the IPTC: it is renewed
            // only once the XMP says what the IPTC says.
            const Resource* xmp = find(old, kXmp);
            // With no XMP resource an empty packet stands in, so the digest is still renewed. When
            // updated returns nullopt, both XMP and digest stay as they are.
            const std::optional<QByteArray> packet =
                xmp ? xmpcounterparts::updated(xmp->data, before, meta.iptc) : std::optional<QByteArray>(QByteArray());
            if (xmp && packet && *packet != xmp->data)
                changed.emplace_back(kXmp, *packet);
            if (find(old, kDigest) && packet)
                changed.emplace_back(kDigest, iptc.isEmpty() ? QByteArray()
                                                             : QCryptographicHash::hash(iptc, QCryptographicHash::Md5));
        }
        if (const std::optional<QByteArray> exif = newExif(find(old, kExif), meta.exif))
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
    // Null means the resource is kept; a pointer to empty data means it is removed.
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
        // Marked even when the data is empty, so later copies of a removed resource are dropped
        // too.
        placed.push_back(r.id);
        if (!data->isEmpty())
            section += laidOut(r.head, *data);
    }
    // Only IPTC and Exif can be new here, as XMP and digest are listed only when the file has
    // them. The head is signature, id with its high byte first, and two zero bytes for an empty
    // name.
    for (const auto& [id, data] : changed)
        if (!data.isEmpty() && std::find(placed.begin(), placed.end(), id) == placed.end())
            section += laidOut(QByteArray("8BIM", 4) + char(id >> 8) + char(id & 0xFF) + QByteArray(2, '\0'), data);
    // All bytes before the section's length field and after the old section are carried over
    // unchanged.
    return psd.left(sectionAt) + be32(quint32(section.size())) + section + psd.mid(sectionAt + 4 + sectionSize);
}

// Empty iptc removes the IPTC resource. With renewDigest false an existing digest is copied as it
// is; with true it becomes the MD5 of the new IPTC, or goes when that is empty. A digest is not
// added where none was.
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
            // Set for a removal as well; further IPTC copies are then left out.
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
    // The block had no IPTC, or was empty, so the resource goes at the end. The explicit size 8
    // keeps the zero bytes of the empty name, where a plain C string would stop.
    if (!placed && !iptc.isEmpty())
        out += resource(QByteArray("8BIM\x04\x04\0\0", 8), iptc);
    return out;
}

} // namespace psdresources
