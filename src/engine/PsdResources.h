#pragma once
// The metadata of a PSD file written into its image resources section by
// hand: only the resources an edit changes are written anew (IPTC 0x0404,
// EXIF 0x0422, the XMP counterparts of changed IPTC fields 0x0424 and the
// IPTC digest 0x0425); every other resource, and the layer and image data,
// keep their bytes. Exiv2's own PSD writer drops the XMP packet it was told
// to keep and moves a maker note without its offsets.
#include <QByteArray>

struct ImageMetadata;

namespace psdresources {

// Whether bytes start as a PSD (or PSB) file.
bool isPsd(const QByteArray& bytes);

// psd with meta's EXIF and IPTC. An EXIF block the file has is rebuilt
// around its maker note (tiffexif::rebuiltBlock), so the note stays where
// its offsets say. Raises kErrCannotDecode for a damaged resources section.
QByteArray withMetadata(const QByteArray& psd, const ImageMetadata& meta);

// A Photoshop resource block (tag 34377) with iptc as its IPTC resource
// (0x0404) and the digest of it (0x0425) where the block keeps one (left as
// it is unless renewDigest); without either when iptc is empty. Every other
// resource keeps its bytes; a block that does not parse is left as it is.
QByteArray withIptcResource(const QByteArray& block, const QByteArray& iptc, bool renewDigest = true);

} // namespace psdresources
