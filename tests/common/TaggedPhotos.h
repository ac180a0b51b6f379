#pragma once
// A picture whose metadata Exiv2 wrote: the fixture of the metadata tests.
// Every one names the maker "Acme" and the artist "Ann"; a test adds its own
// EXIF and IPTC entries through `more`.
#include <QImage>
#include <QString>
#include <exiv2/exiv2.hpp>
#include <functional>
#include <gtest/gtest.h>

// Saves pixels at path (its suffix picks the format), then writes the tags.
inline void writeTaggedPhoto(const QString& path, const QImage& pixels,
                             const std::function<void(Exiv2::ExifData&, Exiv2::IptcData&)>& more = {})
{
    ASSERT_TRUE(pixels.save(path)) << path.toStdString();
    auto file = Exiv2::ImageFactory::open(path.toStdString());
    file->readMetadata();
    Exiv2::ExifData exif = file->exifData();
    Exiv2::IptcData iptc = file->iptcData();
    exif["Exif.Image.Make"] = "Acme";
    exif["Exif.Image.Artist"] = "Ann";
    if (more)
        more(exif, iptc);
    file->setExifData(exif);
    file->setIptcData(iptc);
    file->writeMetadata();
}

// A picture of one colour.
inline QImage plainPixels(int width, int height, QRgb colour)
{
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(colour);
    return img;
}
