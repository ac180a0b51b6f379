// The Exif and GPS directories of a TIFF's first page (and of an EXIF block)
// laid out by hand from Exiv2's model of the box's EXIF, and the IFD0 entries
// read and put back around libtiff's rewrite (engine/TiffExifDirectories.h).
#include "engine/Exiv2Metadata.h"

#include "engine/FileReplace.h"
#include "engine/ImageCore.h"

#include <QBuffer>
#include <QFile>
#include <algorithm>
#include <functional>
#include <map>
#include <optional>

namespace tiffexif {

namespace {

// IFD0 holds the pointers to the Exif and GPS directories; the Exif directory in turn holds the
// interoperability pointer and the maker note.
constexpr uint16_t kTagExifIfd = 0x8769, kTagGpsIfd = 0x8825, kTagIopIfd = 0xA005, kTagMakerNote = 0x927C;

bool inGroup(const Exiv2::Exifdatum& d, const char* group) { return d.groupName() == group; }

using Listing = std::multimap<std::string, std::string>;

// Keys with their printed values, sorted by key, so two models compare equal whatever order their
// entries come in, while a repeated key still counts. Values that print alike count as unchanged.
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
    // Keeps a reference to the device, which must outlive the reader. A read seeks first, so it
    // leaves the device's position just after the number it read.
    Reader(QIODevice& file, bool little) : file_(file), little_(little) {}
    uint32_t u32(qint64 at) const { return uint32_t(value(at, 4)); }
    uint16_t u16(qint64 at) const { return uint16_t(value(at, 2)); }

private:
    // Size is at most 4, the room in b. A short read raises, so a directory that runs off the end
    // of the file stops the work instead of yielding zeros.
    uint64_t value(qint64 at, int size) const
    {
        unsigned char b[4] = {};
        if (!file_.seek(at) || file_.read(reinterpret_cast<char*>(b), size) != size)
            RAISE_ERROR(kErrCannotDecode, QStringLiteral("The TIFF file is damaged"));
        uint64_t v = 0;
        // The bytes 01 02 give 0x0201 in a little-endian file and 0x0102 in a big-endian one.
        for (int i = 0; i < size; ++i)
            v = little_ ? v | (uint64_t(b[i]) << (8 * i)) : (v << 8) | b[i];
        return v;
    }
    QIODevice& file_;
    bool little_;
};

struct RawEntry {
    uint16_t type = 0;
    uint32_t count = 0;
    // Decoded from the same four bytes that inlineBytes keeps as stored. A value shorter than four
    // bytes must be taken from inlineBytes, since its place within this number depends on the byte
    // order.
    uint32_t field = 0; // the value itself when it fits in four bytes, else its offset
    QByteArray inlineBytes;
};

// One entry of the directory at offset, if it has the tag.
std::optional<RawEntry> findEntry(QIODevice& file, const Reader& r, uint32_t offset, uint16_t tag)
{
    // Offset 0 or one past the end means there is no directory, so callers may pass a missing
    // pointer as 0. A table that starts inside the file but runs out of it raises in the reader.
    if (offset == 0 || qint64(offset) + 2 > file.size())
        return std::nullopt;
    const uint16_t n = r.u16(offset);
    for (uint16_t i = 0; i < n; ++i) {
        // An entry is 12 bytes: tag (2), type (2), count (4), field (4), after the directory's
        // two-byte entry count. With the directory at 8, the second entry lies at 8 + 2 + 12 = 22.
        const qint64 at = qint64(offset) + 2 + 12 * qint64(i);
        if (r.u16(at) != tag)
            continue;
        RawEntry e{r.u16(at + 2), r.u32(at + 4), r.u32(at + 8), {}};
        // The reads above left the device behind the field, so go back to fetch it undecoded.
        file.seek(at + 8);
        e.inlineBytes = file.read(4);
        return e;
    }
    return std::nullopt;
}

// ---- new directories

struct Entry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    QByteArray data;            // the value's bytes in the file's order
    std::optional<uint32_t> at; // the value's offset when it already lies in the file
};

// TIFF wants directories and values at even offsets: 5 becomes 6, 6 stays 6.
qint64 padded(qint64 n) { return n + (n & 1); }

// Must agree with what directory() writes to the byte, since the interoperability directory's
// offset is worked out from it. Three entries, one of them with 11 bytes of data, take 2 + 36 + 4
// + 12 = 54 bytes.
qint64 directorySize(const std::vector<Entry>& entries)
{
    qint64 size = 2 + 12 * qint64(entries.size()) + 4;
    for (const Entry& e : entries)
        if (!e.at && e.data.size() > 4)
            size += padded(e.data.size());
    return size;
}

// Appends the low size bytes of v in the file's order: 0x8769 as two bytes goes out as 69 87 when
// little-endian and 87 69 when big-endian.
void put(QByteArray& out, uint64_t v, int size, bool little)
{
    for (int i = 0; i < size; ++i)
        out.append(char((v >> (8 * (little ? i : size - 1 - i))) & 0xFF));
}

// The directory placed at offset `at` of the file, its values after it.
QByteArray directory(std::vector<Entry> entries, qint64 at, bool little, uint32_t next = 0)
{
    // TIFF requires ascending tags, and callers add pointers and the maker note at the end of the
    // list. Entries with the same tag keep their order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    QByteArray out, values;
    // Values follow the entry count, the table and the link to the next directory. Placed at 100,
    // two entries put the first value at 100 + 2 + 24 + 4 = 130; if it has 5 bytes, a pad byte
    // follows and the next value starts at 136.
    qint64 valueAt = at + 2 + 12 * qint64(entries.size()) + 4;
    put(out, entries.size(), 2, little);
    for (const Entry& e : entries) {
        put(out, e.tag, 2, little);
        put(out, e.type, 2, little);
        put(out, e.count, 4, little);
        // Tested first because such an entry has no data of its own and would otherwise be written
        // as an empty inline value.
        if (e.at) {
            put(out, *e.at, 4, little);
        } else if (e.data.size() <= 4) {
            out.append(e.data);
            // A short value sits at the start of the field in both byte orders, with zeros after
            // it.
            out.append(QByteArray(4 - e.data.size(), '\0'));
        } else {
            put(out, uint64_t(valueAt + values.size()), 4, little);
            values.append(e.data);
            if (e.data.size() & 1)
                values.append('\0');
        }
    }
    put(out, next, 4, little);
    return out + values;
}

Entry entryOf(const Exiv2::Exifdatum& d, Exiv2::ByteOrder order)
{
    const int type = int(d.typeId());
    // Only type codes 1 to 13 are taken as TIFF types with a fixed unit size. Any other Exiv2 type
    // leaves the unit at 0 and raises, rather than writing an entry with a code readers do not
    // know.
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
    // TIFF counts units, not bytes: 16 bytes of RATIONAL, 8 bytes each, give a count of 2.
    e.count = uint32_t(bytes.size() / unit);
    return e;
}

// The skipped tags are the ones the caller builds itself or leaves out, such as pointers whose
// offsets in the box belong to the old layout. One value that cannot be written raises for the
// whole group.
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

// Four bytes of data, so directory() stores the offset in the entry itself and its value never
// changes the directory's size.
Entry pointer(uint16_t tag, uint64_t offset, bool little)
{
    Entry e;
    e.tag = tag;
    e.type = 4; // LONG
    e.count = 1;
    put(e.data, offset, 4, little);
    return e;
}

// The box's Exif directory, with its interoperability directory after it,
// placed at offset `at`; *offset is set to `at`, or 0 when it has no entries.
// A maker note still in the box keeps its bytes where oldNote has them, so
// offsets inside it stay right.
QByteArray exifDirectories(const Exiv2::ExifData& box, bool little, const std::optional<RawEntry>& oldNote, qint64 at,
                           uint64_t* offset)
{
    const Exiv2::ByteOrder order = little ? Exiv2::littleEndian : Exiv2::bigEndian;
    *offset = 0;
    std::vector<Entry> entries = entriesOf(box, "Photo", order, {kTagIopIfd, kTagMakerNote});
    const auto note = box.findKey(Exiv2::ExifKey("Exif.Photo.MakerNote"));
    // The box decides whether a note is written at all, and oldNote only where its bytes are. A
    // note removed from the box is dropped even if the file has one; a note new to the file is
    // written out from Exiv2's value.
    if (note != box.end() && oldNote) {
        Entry e;
        e.tag = kTagMakerNote;
        e.type = oldNote->type;
        e.count = oldNote->count;
        // The count is taken as the note's length in bytes. Up to four bytes live in the old entry
        // itself, so there is no offset to point at and they are copied.
        if (oldNote->count > 4)
            e.at = oldNote->field;
        else
            e.data = oldNote->inlineBytes.left(qsizetype(oldNote->count));
        entries.push_back(e);
    } else if (note != box.end()) {
        entries.push_back(entryOf(*note, order));
    }
    const std::vector<Entry> iop = entriesOf(box, "Iop", order, {});
    if (!iop.empty())
        entries.push_back(pointer(kTagIopIfd, 0, little)); // sized now, set below
    // A box with interoperability entries alone still gets an Exif directory, because the pointer
    // just added is an entry of it.
    if (entries.empty())
        return {};
    *offset = uint64_t(at);
    if (iop.empty())
        return directory(entries, at, little);
    // The placeholder pointer is already counted in the size, so the real offset can replace it
    // without moving anything. An Exif directory of 54 bytes at 1000 puts this one at 1054.
    const qint64 iopAt = at + directorySize(entries);
    for (Entry& e : entries)
        if (e.tag == kTagIopIfd)
            e = pointer(kTagIopIfd, uint64_t(iopAt), little);
    return directory(entries, at, little) + directory(iop, iopAt, little);
}

// The bytes a directory holds: its table and the values it keeps out of it,
// but not the maker note (a new directory may point at it).
std::vector<std::pair<qint64, qint64>> extentOf(QIODevice& file, const Reader& r, uint32_t offset)
{
    std::vector<std::pair<qint64, qint64>> out;
    if (offset == 0 || qint64(offset) + 2 > file.size())
        return out;
    const uint16_t n = r.u16(offset);
    out.emplace_back(offset, qint64(offset) + 2 + 12 * qint64(n) + 4);
    // Bytes per unit, indexed by TIFF type code: SHORT (3) is 2, RATIONAL (5) is 8. Index 0 is no
    // type.
    static const int unit[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    for (uint16_t i = 0; i < n; ++i) {
        const qint64 at = qint64(offset) + 2 + 12 * qint64(i);
        const uint16_t tag = r.u16(at), type = r.u16(at + 2);
        // A value of unknown type has no known length, so its bytes are not listed and stay in the
        // block.
        if (tag == kTagMakerNote || type == 0 || type > 13)
            continue;
        const qint64 size = qint64(r.u32(at + 4)) * unit[type];
        if (size > 4)
            out.emplace_back(r.u32(at + 8), qint64(r.u32(at + 8)) + size);
    }
    return out;
}

// Where the block can be cut: the start of the bytes at its end that only
// replaced directories hold (an earlier edit appended them), else its size.
qint64 reusableTail(std::vector<std::pair<qint64, qint64>> dead, qint64 size)
{
    std::sort(dead.begin(), dead.end());
    qint64 cut = size;
    // Walk back from the end while the dead parts cover it (a pad byte between them aside).
    for (bool moved = true; moved;) {
        moved = false;
        // With size 200 and dead parts 100..142, 142..170 and 170..200, the cut goes 200, 170,
        // 142, 100, one step per pass because the parts are sorted upwards. Bytes not in the list
        // stop it. The lower bound of 8 protects the header, parts reaching beyond the block are
        // ignored, and from < cut makes the loop end.
        for (const auto& [from, to] : dead)
            if (from < cut && from >= 8 && to >= cut - 1 && to <= size) {
                cut = from;
                moved = true;
            }
    }
    return cut;
}

} // namespace

Changes compare(const Exiv2::ExifData& onDisk, const Exiv2::ExifData& box,
                const std::function<bool(const Exiv2::Exifdatum&)>& ignoredInIfd0)
{
    // The two pointers are left out because their values are offsets, which say where a directory
    // lies and not whether its contents changed.
    const auto image = [&](const Exiv2::Exifdatum& d) {
        return inGroup(d, "Image") && d.tag() != kTagExifIfd && d.tag() != kTagGpsIfd && !ignoredInIfd0(d);
    };
    const auto exif = [](const Exiv2::Exifdatum& d) {
        // Interoperability entries count as Exif changes, since the two directories are written
        // together.
        return (inGroup(d, "Photo") && d.tag() != kTagIopIfd) || inGroup(d, "Iop");
    };
    const auto gps = [](const Exiv2::Exifdatum& d) { return inGroup(d, "GPSInfo"); };
    return {listing(onDisk, image) != listing(box, image), listing(onDisk, exif) != listing(box, exif),
            listing(onDisk, gps) != listing(box, gps)};
}

// Everything is laid out in memory before the first write, so a value that cannot be stored raises
// with the file untouched. IFD0 is not changed here: the new directories are reachable only once
// its pointers are set to the returned offsets.
Offsets append(const QString& path, const Exiv2::ExifData& box, bool exif, bool gps)
{
    QFile file;
    if (!filereplace::openReach(file, path, QIODevice::ReadWrite))
        RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot write %1").arg(path));
    const QByteArray head = file.read(8);
    const bool little = head.startsWith("II"), big = head.startsWith("MM");
    if (head.size() < 8 || (!little && !big))
        RAISE_ERROR(kErrCannotDecode, QStringLiteral("The TIFF file is damaged"));
    const Reader r(file, little);
    // 42 marks a classic TIFF with 32-bit offsets, the only layout the code below can read or
    // write.
    if (r.u16(2) != 42)
        RAISE_ERROR(kErrCannotDecode, QStringLiteral("The EXIF attributes of a BigTIFF file cannot be written."));
    const Exiv2::ByteOrder order = little ? Exiv2::littleEndian : Exiv2::bigEndian;

    QByteArray blob;
    // Where the appended bytes will begin; every new offset is counted from here. A file of 1001
    // bytes gets one pad byte and the directories start at 1002.
    qint64 end = padded(file.size());
    Offsets offsets;
    if (exif) {
        const std::optional<RawEntry> ifd0Exif = findEntry(file, r, r.u32(4), kTagExifIfd);
        const std::optional<RawEntry> oldNote =
            ifd0Exif ? findEntry(file, r, ifd0Exif->field, kTagMakerNote) : std::nullopt;
        blob += exifDirectories(box, little, oldNote, end, &offsets.exif);
    }
    if (gps) {
        const std::vector<Entry> entries = entriesOf(box, "GPSInfo", order, {});
        if (!entries.empty()) {
            // The Exif part has an even length, as tables are even and odd values are padded, so
            // this offset is even too.
            const qint64 at = end + blob.size();
            offsets.gps = uint64_t(at);
            blob += directory(entries, at, little);
        }
    }
    if (end + blob.size() > qint64(UINT32_MAX))
        RAISE_ERROR(kErrFileAccess, QStringLiteral("The TIFF file would grow past 4 GB"));
    if (!file.seek(file.size()) || (end > file.size() && file.write("\0", 1) != 1) || file.write(blob) != blob.size() ||
        !file.flush())
        RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    return offsets;
}

namespace {

constexpr uint16_t kTagIptc = 0x83BB, kTypeLong = 4, kTypeIfd = 13;

bool keptTag(uint16_t tag) { return tag == kTagIptc || tag == kTagExifIfd || tag == kTagGpsIfd; }

// The classic TIFF's byte order; raises for anything else.
bool littleEndian(QIODevice& file, SourcePlace where = SourcePlace::current())
{
    // Reads from the current position, so it must come before any other read of a freshly opened
    // device. The lengths are given because the marks contain a zero byte, which would end or
    // shorten a plain C string.
    const QByteArray head = file.read(4);
    const bool little = head == QByteArray("II\x2A\0", 4), big = head == QByteArray("MM\0\x2A", 4);
    if (!little && !big)
        throw RuntimeError(kErrCannotDecode, QStringLiteral("The TIFF file is damaged"), where);
    return little;
}

} // namespace

std::vector<KeptEntry> ifd0Entries(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot read %1").arg(path));
    const bool little = littleEndian(file);
    const Reader r(file, little);
    const uint32_t ifd0 = r.u32(4);
    std::vector<KeptEntry> kept;
    for (const uint16_t tag : {kTagIptc, kTagExifIfd, kTagGpsIfd}) {
        const std::optional<RawEntry> e = findEntry(file, r, ifd0, tag);
        if (!e)
            continue;
        KeptEntry k{tag, e->type, e->count, e->inlineBytes, {}};
        // An unknown type gets width 0, so only its entry is kept and no data is read.
        const int width = e->type >= 1 && e->type <= 13 ? int(Exiv2::TypeInfo::typeSize(Exiv2::TypeId(e->type))) : 0;
        const qint64 size = qint64(width) * e->count;
        // The pointers fit in the entry and keep their offset in the field; only a longer value,
        // as the IPTC block usually is, has its bytes read as well.
        if (size > 4 && file.seek(e->field))
            k.data = file.read(size);
        kept.push_back(k);
    }
    return kept;
}

// Patches the entries where they stand, so IFD0 neither moves nor changes length. An entry missing
// from the rewritten file is not added.
void putBack(const QString& path, const std::vector<KeptEntry>& kept, bool iptcKept)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot write %1").arg(path));
    const bool little = littleEndian(file);
    const Reader r(file, little);
    const uint32_t ifd0 = r.u32(4);
    const auto keptOf = [&](uint16_t tag) -> const KeptEntry* {
        for (const KeptEntry& k : kept)
            if (k.tag == tag)
                return &k;
        return nullptr;
    };
    const uint16_t n = r.u16(ifd0);
    for (uint16_t i = 0; i < n; ++i) {
        const qint64 at = qint64(ifd0) + 2 + 12 * qint64(i);
        const uint16_t tag = r.u16(at), type = r.u16(at + 2);
        const uint32_t count = r.u32(at + 4);
        if (!keptTag(tag))
            continue;
        const KeptEntry* old = keptOf(tag);
        // What to write over the entry from its type onwards: the type alone, type and count, or
        // type, count and field. Left empty, the entry stays as it is.
        QByteArray entry;
        if (tag == kTagIptc) {
            if (!old)
                continue;
            if (iptcKept) {
                QByteArray field = old->field;
                QByteArray fieldCopy = field;
                QBuffer fieldBuffer(&fieldCopy);
                fieldBuffer.open(QIODevice::ReadOnly);
                const uint32_t dataAt = Reader(fieldBuffer, little).u32(0);
                // The old offset is good only if the same bytes still lie there; otherwise they
                // are appended and the field is pointed at them. Data is empty when the value
                // fitted in the field, which then goes back as it was.
                if (!old->data.isEmpty() && (!file.seek(dataAt) || file.read(old->data.size()) != old->data)) {
                    const qint64 end = file.size() + (file.size() & 1);
                    if (end > qint64(UINT32_MAX) - old->data.size())
                        RAISE_ERROR(kErrFileAccess, QStringLiteral("The TIFF file would grow past 4 GB"));
                    field.clear();
                    put(field, uint64_t(end), 4, little);
                    if (!file.seek(file.size()) || (end > file.size() && file.write("\0", 1) != 1) ||
                        file.write(old->data) != old->data.size())
                        RAISE_ERROR(kErrFileAccess,
                                    QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
                }
                put(entry, old->type, 2, little);
                put(entry, old->count, 4, little);
                entry += field;
            } else if (old->type == kTypeLong && (type == 1 || type == 7) && count % 4 == 0) {
                // The bytes written are the block as it is; only its type and count go back to words.
                put(entry, kTypeLong, 2, little);
                put(entry, count / 4, 4, little);
            }
        } else {
            // LONG and IFD are both four bytes wide, so the type can be swapped without touching
            // count or offset. A pointer the old file did not have, or had with another type,
            // becomes LONG.
            const uint16_t wanted = old && (old->type == kTypeLong || old->type == kTypeIfd) ? old->type : kTypeLong;
            if (type != wanted && (type == kTypeLong || type == kTypeIfd))
                put(entry, wanted, 2, little);
        }
        if (entry.isEmpty())
            continue;
        if (!file.seek(at + 2) || file.write(entry) != entry.size())
            RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    }
    if (!file.flush())
        RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

namespace {

// Where IFD0's entry of tag lies in tiff, -1 when it has none.
qint64 ifd0EntryAt(const Reader& r, uint16_t tag)
{
    // Unlike findEntry, this does not take an IFD0 outside the data as an empty one: the read
    // raises. It returns a position so that callers can patch the entry in place.
    const uint32_t ifd0 = r.u32(4);
    const uint16_t n = r.u16(ifd0);
    for (uint16_t i = 0; i < n; ++i) {
        const qint64 at = qint64(ifd0) + 2 + 12 * qint64(i);
        if (r.u16(at) == tag)
            return at;
    }
    return -1;
}

} // namespace

// Empty when the entry is missing, and then *type is not set; also empty when the type is unknown,
// as the size comes out as 0.
QByteArray ifd0Value(const QByteArray& tiff, uint16_t tag, uint16_t* type)
{
    QByteArray bytes = tiff;
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    const Reader r(file, littleEndian(file));
    const qint64 at = ifd0EntryAt(r, tag);
    if (at < 0)
        return {};
    *type = r.u16(at + 2);
    const int width = *type >= 1 && *type <= 13 ? int(Exiv2::TypeInfo::typeSize(Exiv2::TypeId(*type))) : 0;
    const qint64 size = qint64(width) * r.u32(at + 4);
    if (size <= 4)
        return tiff.mid(at + 8, size);
    // Held in 64 bits, so the sum below cannot wrap round for large offsets and counts.
    const qint64 from = r.u32(at + 8);
    if (from + size > tiff.size())
        RAISE_ERROR(kErrCannotDecode, QStringLiteral("The TIFF file is damaged"));
    return tiff.mid(from, size);
}

// The new value goes to the end and the entry is pointed at it; the old value's bytes stay where
// they were, so no other offset changes. The count is the number of bytes, so type must be one
// with one-byte units.
QByteArray withIfd0Value(const QByteArray& tiff, uint16_t tag, uint16_t type, const QByteArray& value)
{
    QByteArray bytes = tiff;
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    const bool little = littleEndian(file);
    const Reader r(file, little);
    const qint64 at = ifd0EntryAt(r, tag);
    file.close();
    // The entry must already exist, as no room is made for a new one, and a value of four bytes or
    // fewer would belong in the entry instead of behind an offset.
    if (at < 0 || value.size() <= 4)
        RAISE_ERROR(kErrCannotDecode, QStringLiteral("The TIFF file is damaged"));
    QByteArray out = tiff;
    if (out.size() & 1)
        out.append('\0');
    if (out.size() > qint64(UINT32_MAX) - value.size())
        RAISE_ERROR(kErrFileAccess, QStringLiteral("The TIFF file would grow past 4 GB"));
    QByteArray entry;
    put(entry, type, 2, little);
    put(entry, uint32_t(value.size()), 4, little);
    put(entry, uint64_t(out.size()), 4, little);
    // Type, count and offset are 10 bytes replaced by 10, starting behind the tag, so nothing
    // after them shifts.
    out.replace(at + 2, entry.size(), entry);
    return out + value;
}

QByteArray withPointerTypesOf(const QByteArray& written, const QByteArray& original)
{
    constexpr uint16_t kTagSubIfds = 0x014A;
    QByteArray out = written;
    QByteArray source = original;
    QBuffer oldFile(&source), newFile(&out);
    oldFile.open(QIODevice::ReadOnly);
    newFile.open(QIODevice::ReadOnly);
    const bool little = littleEndian(newFile);
    // The type is carried over only between files of the same byte order; otherwise the written
    // bytes are returned unchanged.
    if (littleEndian(oldFile) != little)
        return written;
    const Reader oldReader(oldFile, little), newReader(newFile, little);
    // Patched apart from out, which newFile is still reading.
    QByteArray patched = written;
    for (const uint16_t tag : {kTagSubIfds, kTagExifIfd, kTagGpsIfd}) {
        const qint64 was = ifd0EntryAt(oldReader, tag), is = ifd0EntryAt(newReader, tag);
        if (was < 0 || is < 0)
            continue;
        const uint16_t wasType = oldReader.u16(was + 2), isType = newReader.u16(is + 2);
        const auto pointer = [](uint16_t type) { return type == kTypeLong || type == kTypeIfd; };
        // Only a swap between LONG and IFD is undone. If the original had IFD (13) and the written
        // file has LONG (4), the two type bytes go back to 13 and count and offsets stay valid.
        if (wasType == isType || !pointer(wasType) || !pointer(isType))
            continue;
        QByteArray type;
        put(type, wasType, 2, little);
        patched.replace(is + 2, 2, type);
    }
    return patched;
}

QByteArray rebuiltBlock(const QByteArray& block, const Exiv2::ExifData& box)
{
    const bool little = block.startsWith("II"), big = block.startsWith("MM");
    if (block.size() < 8 || (!little && !big))
        RAISE_ERROR(kErrCannotDecode, QStringLiteral("The EXIF block is damaged"));
    QByteArray bytes = block;
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    const Reader r(file, little);
    if (r.u16(2) != 42)
        RAISE_ERROR(kErrCannotDecode, QStringLiteral("The EXIF block is damaged"));
    const Exiv2::ByteOrder order = little ? Exiv2::littleEndian : Exiv2::bigEndian;
    // The block is decoded afresh so that the box is compared with what the block really holds; a
    // directory without a difference keeps its old bytes.
    Exiv2::ExifData onDisk;
    try {
        Exiv2::ExifParser::decode(onDisk, reinterpret_cast<const Exiv2::byte*>(block.constData()),
                                  uint32_t(block.size()));
    } catch (const std::exception& e) {
        if (!fncIsExiv2Error(e))
            throw;
        RAISE_ERROR(kErrCannotDecode, QStringLiteral("The EXIF block is damaged"));
    }
    const auto image = [](const Exiv2::Exifdatum& d) {
        return inGroup(d, "Image") && d.tag() != kTagExifIfd && d.tag() != kTagGpsIfd;
    };
    const auto exif = [](const Exiv2::Exifdatum& d) {
        return (inGroup(d, "Photo") && d.tag() != kTagIopIfd) || inGroup(d, "Iop");
    };
    const auto gps = [](const Exiv2::Exifdatum& d) { return inGroup(d, "GPSInfo"); };
    const auto thumbnail = [](const Exiv2::Exifdatum& d) { return inGroup(d, "Thumbnail"); };
    const bool exifChanged = listing(onDisk, exif) != listing(box, exif);
    const bool gpsChanged = listing(onDisk, gps) != listing(box, gps);
    const bool thumbnailChanged = listing(onDisk, thumbnail) != listing(box, thumbnail);
    if (!exifChanged && !gpsChanged && !thumbnailChanged && listing(onDisk, image) == listing(box, image))
        return block;

    // IFD0 is always written anew (it points at the others); the rest only when changed.
    const uint32_t ifd0 = r.u32(4);
    const std::optional<RawEntry> exifEntry = findEntry(file, r, ifd0, kTagExifIfd);
    const std::optional<RawEntry> gpsEntry = findEntry(file, r, ifd0, kTagGpsIfd);
    const uint32_t exifAt = exifEntry ? exifEntry->field : 0, gpsAt = gpsEntry ? gpsEntry->field : 0;
    // The link to the next directory, here the thumbnail's, follows the table: IFD0 at 8 with 10
    // entries has it at 8 + 2 + 120 = 130.
    const uint32_t ifd1 = r.u32(qint64(ifd0) + 2 + 12 * qint64(r.u16(ifd0)));
    // Only directories about to be written anew are listed as dead. One that stays in use must not
    // be, or the cut below could remove it.
    std::vector<std::pair<qint64, qint64>> dead = extentOf(file, r, ifd0);
    const auto drop = [&](uint32_t offset) {
        const auto parts = extentOf(file, r, offset);
        dead.insert(dead.end(), parts.begin(), parts.end());
    };
    std::optional<RawEntry> oldNote;
    if (exifChanged && exifAt) {
        drop(exifAt);
        if (const std::optional<RawEntry> iop = findEntry(file, r, exifAt, kTagIopIfd))
            drop(iop->field);
        // Found before the cut, while the old directory can still be followed. Its bytes are not
        // in the dead list, so they are kept for the new entry to point at.
        oldNote = findEntry(file, r, exifAt, kTagMakerNote);
    }
    if (gpsChanged)
        drop(gpsAt);
    if (thumbnailChanged)
        drop(ifd1);

    QByteArray out = block.left(reusableTail(dead, block.size()));
    if (out.size() & 1)
        out.append('\0');
    // Directories that did not change keep their old offsets, which stay valid because the bytes
    // before the cut do not move.
    uint64_t newExif = exifAt, newGps = gpsAt, newIfd1 = ifd1;
    if (exifChanged)
        out += exifDirectories(box, little, oldNote, out.size(), &newExif);
    if (gpsChanged) {
        const std::vector<Entry> entries = entriesOf(box, "GPSInfo", order, {});
        newGps = entries.empty() ? 0 : uint64_t(out.size());
        if (!entries.empty())
            out += directory(entries, out.size(), little);
    }
    if (thumbnailChanged) {
        const std::vector<Entry> entries = entriesOf(box, "Thumbnail", order, {});
        // Any directory linked after the thumbnail's stays in the chain. The reader works on the
        // uncut copy, so the old link can still be read here. If the thumbnail's entries are gone,
        // the chain ends at IFD0.
        const uint32_t after = ifd1 ? r.u32(qint64(ifd1) + 2 + 12 * qint64(r.u16(ifd1))) : 0;
        newIfd1 = entries.empty() ? 0 : uint64_t(out.size());
        if (!entries.empty())
            out += directory(entries, out.size(), little, after);
    }
    // The old pointers are skipped and added again with the offsets settled above, which is why
    // IFD0 has to come last. A directory left without entries gets no pointer.
    std::vector<Entry> entries = entriesOf(box, "Image", order, {kTagExifIfd, kTagGpsIfd});
    if (newExif)
        entries.push_back(pointer(kTagExifIfd, newExif, little));
    if (newGps)
        entries.push_back(pointer(kTagGpsIfd, newGps, little));
    const qint64 newIfd0 = out.size();
    out += directory(entries, newIfd0, little, uint32_t(newIfd1));
    if (out.size() > qint64(UINT32_MAX))
        RAISE_ERROR(kErrFileAccess, QStringLiteral("The EXIF block would grow past 4 GB"));
    QByteArray head;
    put(head, uint64_t(newIfd0), 4, little);
    // Bytes 4 to 7 of the header hold IFD0's offset; until they are changed the block still leads
    // to the old directory.
    out.replace(4, 4, head);
    return out;
}

} // namespace tiffexif
