#pragma once
// IPTC times as the file holds them. Exiv2 reads a time without a zone
// ("HHMMSS") as one at +0000 and writes it back with that zone; a time kept
// here as its raw text is written back byte for byte instead.
#include <QByteArray>
#include <QTime>
#include <exiv2/exiv2.hpp>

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
