#pragma once
// The EXIF, IPTC and colour profile an image carries, as the rest of the
// engine sees them: a value to hold, copy and hand on, and the few facts read
// from it outside the metadata members. Exiv2 holds the EXIF and IPTC behind
// the value (engine/Exiv2Metadata.h), so that only the Exiv2 files compile
// its headers and call it.
#include <QByteArray>
#include <QString>
#include <memory>
#include <string>

struct Exiv2Data;

// Loads Exiv2 (raising an error naming it when it cannot be loaded) and sets
// it up once: quiet, its XMP parser ready for loads on several threads. Called
// before a file's metadata is read or written.
void fncPrepareExiv2();

// Metadata read from the source file (EXIF and IPTC of page 1), with its
// colour profile: the pixels' colours mean what it says, so written pages
// of the same colour model carry it on.
struct ImageMetadata {
    ImageMetadata();
    ~ImageMetadata();
    ImageMetadata(const ImageMetadata& other);
    ImageMetadata(ImageMetadata&& other);
    ImageMetadata& operator=(const ImageMetadata& other);
    ImageMetadata& operator=(ImageMetadata&& other) noexcept;

    // The EXIF and IPTC themselves, for the Exiv2 files (and tests).
    Exiv2Data& exiv2() { return *data_; }
    const Exiv2Data& exiv2() const { return *data_; }

    QByteArray icc; // ICC profile; empty when the file has none

private:
    std::unique_ptr<Exiv2Data> data_; // never null
};

namespace filereplace {
class BesideFile;
}

// EXIF and IPTC of the file at path (bytes, when given, are its content); a
// file Exiv2 cannot parse simply has none.
ImageMetadata fncReadMetadata(const QString& path, const QByteArray& bytes);
// The resolution the EXIF gives (XResolution, YResolution in ResolutionUnit);
// dpiX and dpiY stay as they are where it gives none.
void fncExifDpi(const ImageMetadata& metadata, int& dpiX, int& dpiY);
// The EXIF orientation (1 to 8 as written); 1 when there is none.
int fncExifOrientation(const ImageMetadata& metadata);
// The text of the EXIF value of that Exiv2 key; empty when there is none.
std::string fncExifKeyText(const ImageMetadata& metadata, const char* key);
// The IPTC data sets as a TIFF's tag 33723 or a Photoshop resource holds
// them; empty when there are none.
QByteArray fncEncodedIptc(const ImageMetadata& metadata);

// The box's metadata put into a file's bytes by Exiv2 (Exiv2Writing.cpp).
namespace metadatawrite {

// bytes with EXIF and IPTC written by Exiv2 in memory. A new file keeps its
// own tags and gains the box's, and profile when one is given; a rewrite in
// place takes the box's as they are.
QByteArray withMetadata(const QByteArray& bytes, const ImageMetadata& meta, bool newFile, bool tiff,
                        const QByteArray& profile = {});
// A new JPEG (written) of an unchanged JPEG source with the source's maker
// note kept in the source's EXIF block; written as it is when there is
// nothing to keep or the block cannot be rebuilt.
QByteArray withSourceMakerNote(const QByteArray& written, const QByteArray& source, const ImageMetadata& meta);
// out replaces the TIFF; the old file is read only through out's checked descriptor.
void rewriteTiffMetadata(filereplace::BesideFile& out, const ImageMetadata& meta);

} // namespace metadatawrite
