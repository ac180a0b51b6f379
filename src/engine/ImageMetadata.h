#pragma once
// The EXIF, IPTC and colour profile an image carries. Apart from ImageCore.h
// so that only the sources that read or change metadata compile Exiv2's
// headers, which are most of what the engine's headers would otherwise cost.
#include <QByteArray>
#include <exiv2/exif.hpp>
#include <exiv2/iptc.hpp>

// Loads Exiv2 (raising an error naming it when it cannot be loaded) and sets
// it up once: quiet, its XMP parser ready for loads on several threads. Called
// before a file's metadata is read or written.
void fncPrepareExiv2();

// Metadata read from the source file (EXIF and IPTC of page 1), with its
// colour profile: the pixels' colours mean what it says, so written pages
// of the same colour model carry it on.
struct ImageMetadata {
    Exiv2::ExifData exif;
    Exiv2::IptcData iptc;
    QByteArray icc; // ICC profile; empty when the file has none
};
