/*
 * Compares two sets of EXIF data directory by directory and writes replacement Exif,
 * interoperability and GPS directories behind the content of a classic TIFF. append checks the
 * header, turns Exiv2's data into lists of Entry and has directory lay each list out as bytes.
 * Offsets in a TIFF count from the file's start, so a directory's place must be known before its
 * bytes are made; that is why directorySize and directory have to agree. Nothing points at the new
 * directories when append returns: the caller gets their offsets, 0 for one not written.
 */
#include "engine/TiffExifDirectories.h"

#include "engine/ImageCore.h"

#include <QFile>
#include <algorithm>
#include <exiv2/exiv2.hpp>
#include <functional>
#include <map>
#include <optional>

namespace tiffexif {

namespace {

constexpr uint16_t kTagExifIfd = 0x8769, kTagGpsIfd = 0x8825, kTagIopIfd = 0xA005, kTagMakerNote = 0x927C;

bool inGroup(const Exiv2::Exifdatum& d, const char* group) { return d.groupName() == group; }

using Listing = std::multimap<std::string, std::string>;

// Sorted by key, so two listings compare equal whatever order the tags had. Repeated keys are
// kept: a tag present twice differs from the same tag present once.
Listing listing(const Exiv2::ExifData& exif, const std::function<bool(const Exiv2::Exifdatum&)>& take)
{
    Listing out;
    for (const Exiv2::Exifdatum& d : exif)
        if (take(d))
            out.emplace(d.key(), d.toString());
    return out;
}

// ---- the file's bytes

class Reader {
public:
    Reader(QFile& file, bool little) : file_(file), little_(little) {}
    uint32_t u32(qint64 at) const { return uint32_t(value(at, 4)); }
    uint16_t u16(qint64 at) const { return uint16_t(value(at, 2)); }

private:
    // Each read seeks first and so moves the file's position. A short read raises instead of
    // yielding zeros. Bytes 01 02 give 0x0201 in a little-endian file and 0x0102 in a big-endian
    // one.
    uint64_t value(qint64 at, int size) const
    {
        unsigned char b[4] = {};
        if (!file_.seek(at) || file_.read(reinterpret_cast<char*>(b), size) != size)
            RAISE_ERROR(kErrCannotDecode, QStringLiteral("The TIFF file is damaged"));
        uint64_t v = 0;
        for (int i = 0; i < size; ++i)
            v = little_ ? v | (uint64_t(b[i]) << (8 * i)) : (v << 8) | b[i];
        return v;
    }
    QFile& file_;
    bool little_;
};

struct RawEntry {
    uint16_t type = 0;
    uint32_t count = 0;
    uint32_t field = 0; // the value itself when it fits in four bytes, else its offset
    // The same four bytes as field, in the file's order rather than as a number.
    QByteArray inlineBytes;
};

// One entry of the directory at offset, if it has the tag.
std::optional<RawEntry> findEntry(QFile& file, const Reader& r, uint32_t offset, uint16_t tag)
{
    // Offset 0 or one beyond the file counts as no directory, while a directory that starts inside
    // the file and runs past its end makes the reads below raise.
    if (offset == 0 || qint64(offset) + 2 > file.size())
        return std::nullopt;
    const uint16_t n = r.u16(offset);
    for (uint16_t i = 0; i < n; ++i) {
        // Twelve bytes an entry after the two-byte count: entry 1 of a directory at 100 lies at
        // 114.
        const qint64 at = qint64(offset) + 2 + 12 * qint64(i);
        if (r.u16(at) != tag)
            continue;
        RawEntry e{r.u16(at + 2), r.u32(at + 4), r.u32(at + 8), {}};
        file.seek(at + 8);
        e.inlineBytes = file.read(4);
        return e;
    }
    return std::nullopt;
}

// ---- new directories

struct Entry {
    // With at set, data is not used and no value bytes are written.
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    QByteArray data;            // the value's bytes in the file's order
    std::optional<uint32_t> at; // the value's offset when it already lies in the file
};

qint64 padded(qint64 n) { return n + (n & 1); }

// Must match the length of what directory returns, as append places the next directory by it. Two
// entries with 5 and 4 bytes of data take 2 + 24 + 4 + 6 = 36 bytes: the 5 are padded to 6, the 4
// fit in their entry.
qint64 directorySize(const std::vector<Entry>& entries)
{
    qint64 size = 2 + 12 * qint64(entries.size()) + 4;
    for (const Entry& e : entries)
        if (!e.at && e.data.size() > 4)
            size += padded(e.data.size());
    return size;
}

void put(QByteArray& out, uint64_t v, int size, bool little)
{
    for (int i = 0; i < size; ++i)
        out.append(char((v >> (8 * (little ? i : size - 1 - i))) & 0xFF));
}

// The directory placed at offset `at` of the file, its values after it.
QByteArray directory(std::vector<Entry> entries, qint64 at, bool little)
{
    // TIFF wants ascending tags, and append adds the maker note and the interoperability pointer
    // at the end of its list.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    QByteArray out, values;
    // Values start after the count, the entries and the four-byte link to a next directory: at
    // 1042 for three entries placed at 1000.
    qint64 valueAt = at + 2 + 12 * qint64(entries.size()) + 4;
    put(out, entries.size(), 2, little);
    for (const Entry& e : entries) {
        put(out, e.tag, 2, little);
        put(out, e.type, 2, little);
        put(out, e.count, 4, little);
        if (e.at) {
            put(out, *e.at, 4, little);
        } else if (e.data.size() <= 4) {
            // Up to four bytes live in the entry itself, left-aligned in either byte order.
            out.append(e.data);
            out.append(QByteArray(4 - e.data.size(), '\0'));
        } else {
            put(out, uint64_t(valueAt + values.size()), 4, little);
            values.append(e.data);
            if (e.data.size() & 1)
                values.append('\0');
        }
    }
    put(out, 0, 4, little);
    return out + values;
}

Entry entryOf(const Exiv2::Exifdatum& d, Exiv2::ByteOrder order)
{
    const int type = int(d.typeId());
    // Exiv2's type numbers outside 1 to 13, such as its own string and comment types, have no
    // counterpart in a classic TIFF and are refused.
    const long unit = type >= 1 && type <= 13 ? Exiv2::TypeInfo::typeSize(d.typeId()) : 0;
    if (unit <= 0)
        RAISE_ERROR(kErrBadArgument, QStringLiteral("The EXIF attribute %1 cannot be written into a TIFF file.")
                                         .arg(QString::fromStdString(d.key())));
    Entry e;
    e.tag = d.tag();
    e.type = uint16_t(type);
    QByteArray bytes(qsizetype(d.size()), '\0');
    if (!bytes.isEmpty())
        d.copy(reinterpret_cast<Exiv2::byte*>(bytes.data()), order);
    e.data = bytes;
    // The count is in values, not bytes: three rationals are 24 bytes and count 3.
    e.count = uint32_t(bytes.size() / unit);
    return e;
}

std::vector<Entry> entriesOf(const Exiv2::ExifData& exif, const char* group, Exiv2::ByteOrder order,
                             std::initializer_list<uint16_t> skipped)
{
    std::vector<Entry> out;
    for (const Exiv2::Exifdatum& d : exif) {
        if (!inGroup(d, group) || std::find(skipped.begin(), skipped.end(), d.tag()) != skipped.end())
            continue;
        out.push_back(entryOf(d, order));
    }
    return out;
}

Entry pointer(uint16_t tag, uint64_t offset, bool little)
{
    Entry e;
    e.tag = tag;
    e.type = 4; // LONG
    e.count = 1;
    put(e.data, offset, 4, little);
    return e;
}

} // namespace

Changes compare(const Exiv2::ExifData& onDisk, const Exiv2::ExifData& box,
                const std::function<bool(const Exiv2::Exifdatum&)>& ignoredInIfd0)
{
    // The pointers are offsets, not content; what they lead to is compared by the two tests below.
    const auto image = [&](const Exiv2::Exifdatum& d) {
        return inGroup(d, "Image") && d.tag() != kTagExifIfd && d.tag() != kTagGpsIfd && !ignoredInIfd0(d);
    };
    const auto exif = [](const Exiv2::Exifdatum& d) {
        return (inGroup(d, "Photo") && d.tag() != kTagIopIfd) || inGroup(d, "Iop");
    };
    const auto gps = [](const Exiv2::Exifdatum& d) { return inGroup(d, "GPSInfo"); };
    return {listing(onDisk, image) != listing(box, image), listing(onDisk, exif) != listing(box, exif),
            listing(onDisk, gps) != listing(box, gps)};
}

// Each directory asked for is built whole from box and not merged with the file's old one, the
// maker note excepted.
Offsets append(const QString& path, const Exiv2::ExifData& box, bool exif, bool gps)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot write %1").arg(path));
    const QByteArray head = file.read(8);
    const bool little = head.startsWith("II"), big = head.startsWith("MM");
    if (head.size() < 8 || (!little && !big))
        RAISE_ERROR(kErrCannotDecode, QStringLiteral("The TIFF file is damaged"));
    const Reader r(file, little);
    if (r.u16(2) != 42)
        RAISE_ERROR(kErrCannotDecode, QStringLiteral("The EXIF attributes of a BigTIFF file cannot be written."));
    const Exiv2::ByteOrder order = little ? Exiv2::littleEndian : Exiv2::bigEndian;

    QByteArray blob;
    // Directories begin on even offsets; for a file of odd length the byte in between is written
    // at the end.
    qint64 end = padded(file.size());
    Offsets offsets;
    if (exif) {
        std::vector<Entry> entries = entriesOf(box, "Photo", order, {kTagIopIfd, kTagMakerNote});
        // The maker note stays where it is: its own offsets may count from the file's start.
        const bool keepsMakerNote = box.findKey(Exiv2::ExifKey("Exif.Photo.MakerNote")) != box.end();
        // The old note is looked up only if box still has one, so a note removed from box is
        // dropped. One the file lacks is written from box like other tags.
        const std::optional<RawEntry> ifd0Exif = findEntry(file, r, r.u32(4), kTagExifIfd);
        const std::optional<RawEntry> oldNote =
            keepsMakerNote && ifd0Exif ? findEntry(file, r, ifd0Exif->field, kTagMakerNote) : std::nullopt;
        if (oldNote) {
            Entry e;
            e.tag = kTagMakerNote;
            e.type = oldNote->type;
            e.count = oldNote->count;
            if (oldNote->count > 4)
                e.at = oldNote->field;
            else
                e.data = oldNote->inlineBytes.left(qsizetype(oldNote->count));
            entries.push_back(e);
        } else if (keepsMakerNote) {
            entries.push_back(entryOf(*box.findKey(Exiv2::ExifKey("Exif.Photo.MakerNote")), order));
        }
        const std::vector<Entry> iop = entriesOf(box, "Iop", order, {});
        if (!iop.empty())
            entries.push_back(pointer(kTagIopIfd, 0, little)); // sized now, set below
        if (!entries.empty()) {
            offsets.exif = uint64_t(end);
            const qint64 exifSize = directorySize(entries);
            if (!iop.empty()) {
                // The real pointer replaces four bytes by four, so exifSize still holds. With end
                // 5000 and exifSize 180 the interoperability directory goes to 5180.
                const qint64 iopAt = end + exifSize;
                for (Entry& e : entries)
                    if (e.tag == kTagIopIfd)
                        e = pointer(kTagIopIfd, uint64_t(iopAt), little);
                blob += directory(entries, end, little);
                blob += directory(iop, iopAt, little);
            } else {
                blob += directory(entries, end, little);
            }
        }
    }
    if (gps) {
        const std::vector<Entry> entries = entriesOf(box, "GPSInfo", order, {});
        if (!entries.empty()) {
            const qint64 at = end + blob.size();
            offsets.gps = uint64_t(at);
            blob += directory(entries, at, little);
        }
    }
    // Tested before the first write, so a file that would grow too large stays as it was.
    if (end + blob.size() > qint64(UINT32_MAX))
        RAISE_ERROR(kErrFileAccess, QStringLiteral("The TIFF file would grow past 4 GB"));
    if (!file.seek(file.size()) || (end > file.size() && file.write("\0", 1) != 1) || file.write(blob) != blob.size() ||
        !file.flush())
        RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    return offsets;
}

} // namespace tiffexif
