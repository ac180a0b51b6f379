#pragma once
// New Exif and GPS directories for the first page of a multipage TIFF (or of
// one whose maker note must stay put): written after the file's last byte, so
// every existing directory, strip and maker note stays where and as it is;
// IFD0 is then pointed at them by libtiff.
#include <QString>
#include <cstdint>
#include <vector>

namespace tiffexif {

// Which of page 1's directories the box's EXIF changes, compared with the
// file's own (as Exiv2 reads it). image: IFD0 tags other than the pointers
// and those ignoredInIfd0 names (what libtiff writes itself). Told by
// compare (engine/Exiv2Metadata.h).
struct Changes {
    bool image = false;
    bool exif = false; // the Exif directory with its interoperability directory
    bool gps = false;
};

// Where append (engine/Exiv2Metadata.h) put the new Exif and GPS directories.
struct Offsets {
    uint64_t exif = 0;
    uint64_t gps = 0;
};

// IFD0 entries libtiff changes when it rewrites the directory, as the file
// had them: tag 33723 (libtiff reads a LONG one as words and writes it back
// as bytes in the machine's order) and the Exif and GPS pointers (written as
// IFD where the file had LONG).
struct KeptEntry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    QByteArray field; // the four bytes of the value or of its offset
    QByteArray data;  // the value's bytes when they lie elsewhere
};
std::vector<KeptEntry> ifd0Entries(const QString& path);
// Puts kept back into IFD0 of the classic TIFF at path after libtiff's
// rewrite: the IPTC entry whole when iptcKept (its bytes appended again
// should libtiff have written over them), else only its type; the pointers'
// types as the file had them, LONG for a pointer it did not have.
void putBack(const QString& path, const std::vector<KeptEntry>& kept, bool iptcKept);

// The value of IFD0's tag in a classic TIFF held in memory, in the file's
// bytes, with its type; empty when IFD0 has no such tag. Raises
// 0x8000FFFF for a damaged file.
QByteArray ifd0Value(const QByteArray& tiff, uint16_t tag, uint16_t* type);
// tiff with IFD0's tag (which it has) holding value as type (a byte type):
// the value goes after the file's last byte and the entry points there.
QByteArray withIfd0Value(const QByteArray& tiff, uint16_t tag, uint16_t type, const QByteArray& value);

// written (a classic TIFF in memory that Exiv2 rewrote from original) with
// IFD0's directory pointers (SubIFDs, Exif, GPS) typed LONG or IFD as
// original has them: Exiv2 writes every one as LONG.
QByteArray withPointerTypesOf(const QByteArray& written, const QByteArray& original);

} // namespace tiffexif
