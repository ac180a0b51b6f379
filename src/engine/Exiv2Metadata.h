#pragma once
// Exiv2's model of a picture's EXIF and IPTC, and the calls on it: the one
// header of the engine that includes Exiv2, for its Exiv2 files
// (Exiv2Metadata.cpp reads and holds, Exiv2Writing.cpp writes,
// Exiv2TiffDirectories.cpp lays out a TIFF's EXIF directories) and tests.
#include "engine/Exiv2Classes.h"
#include "engine/ImageMetadata.h"
#include "engine/TiffExifDirectories.h"

#include <QByteArray>
#include <QString>
#include <QTime>
#include <exiv2/exiv2.hpp>
#include <functional>
#include <optional>

struct Exiv2Data {
    Exiv2::ExifData exif;
    Exiv2::IptcData iptc;
};

// The maker note's rows: the note itself (Exif.Photo.MakerNote), the tags
// Exiv2 decoded from it and its byte order and offset.
bool fncIsMakerNoteDatum(const Exiv2::Exifdatum& d);
// Whether Exiv2 took the maker note apart into tags of a make it knows. Only
// such a note can move in a written file: Exiv2 lays it out anew with its
// offsets right. Other notes keep offsets that count from where the source
// file had them and read back garbled anywhere else.
bool fncMakerNoteDecoded(const Exiv2::ExifData& exif);

// The one IPTC text decoder. Texts are UTF-8 when the coded character set
// (1:90) is ESC % G, or when there is no 1:90 and every text is valid UTF-8
// with more than ASCII in one; otherwise Windows-1252, which agrees with
// Latin-1 except at 0x80..0x9F, where Latin-1 has control codes no text holds
// and Windows programs put "€", quotes and dashes (exiftool reads them so too).
bool fncIptcIsUtf8(const Exiv2::IptcData& iptc);
QString fncIptcDecode(bool utf8, const Exiv2::Iptcdatum& d);

// IPTC times as the file holds them. Exiv2 reads a time without a zone
// ("HHMMSS") as one at +0000 and writes it back with that zone; a time kept
// here as its raw text is written back byte for byte instead.
namespace iptctimes {

// The raw IPTC dataset stream of a file: from the TIFF tag in exif (read in
// exifOrder), or the Photoshop resource of a JPEG or PSD file's bytes; empty
// when there is none.
QByteArray rawStream(const QByteArray& fileBytes, const Exiv2::ExifData& exif, Exiv2::ByteOrder exifOrder);
// Every time dataset of data whose raw form in stream differs from what Exiv2
// would write back takes its raw text, so that a rewrite keeps it.
void keepAsRead(Exiv2::IptcData& data, const QByteArray& stream);
// Sets the time of dataset (record 2) keeping the zone the old value had;
// without an old value or with one without a zone, no zone is written.
void setTime(Exiv2::IptcData& data, int dataset, const QTime& time);

} // namespace iptctimes

// The XMP properties that repeat IPTC fields (Caption as dc:description,
// By-line as dc:creator, Keywords as dc:subject, Date and Time Created as
// photoshop:DateCreated, ...). Readers that follow
// the Metadata Working Group rule show the XMP whenever the file's IPTC
// digest says it is current, so an IPTC edit must reach them too.
namespace xmpcounterparts {

// packet with the counterparts of the fields that differ between before and
// after set to after's values (removed where after has none). packet itself
// when no such field changed; nullopt when the packet does not parse, so the
// caller leaves it and the digest as they are.
std::optional<QByteArray> updated(const QByteArray& packet, const Exiv2::IptcData& before,
                                  const Exiv2::IptcData& after);

// Whether any field with a counterpart differs between before and after.
bool counterpartsDiffer(const Exiv2::IptcData& before, const Exiv2::IptcData& after);

} // namespace xmpcounterparts

namespace tiffexif {

// Which of page 1's directories the box's EXIF changes, compared with the
// file's own (as Exiv2 reads it); see Changes.
Changes compare(const Exiv2::ExifData& onDisk, const Exiv2::ExifData& box,
                const std::function<bool(const Exiv2::Exifdatum&)>& ignoredInIfd0);

// Appends the directories asked for to the classic TIFF at path (a work
// copy); returns their offsets, 0 for a directory that has no entries.
// A maker note still in the box keeps its bytes where the file has them, so
// offsets inside it stay right. Raises 0x8000FFFF for a BigTIFF or a damaged
// header, 75 when the file cannot be written.
Offsets append(const QString& path, const Exiv2::ExifData& box, bool exif, bool gps);

// An EXIF block (a TIFF structure of its own, as in a JPEG's APP1) carrying
// the box's EXIF, for a maker note Exiv2 cannot lay out anew: its offsets
// count from the block's start, so the block's bytes stay where they are and
// the directories that changed follow them, IFD0 last. Directories an
// earlier edit left at the block's end are written over, so edits do not
// pile up. The block itself when nothing changed. Raises 0x8000FFFF for a
// damaged block, 5 for a value a TIFF directory cannot hold.
QByteArray rebuiltBlock(const QByteArray& block, const Exiv2::ExifData& box);

} // namespace tiffexif
