#pragma once
// The EXIF and IPTC model the engine and its callers share: the attributes in
// the engine's order, a value by name, the EXIF date names and texts, the one
// lookup from an attribute name to its Exiv2 key, and loading an IPTC file
// (.ffo).
#include "engine/ImageCore.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <string>
#include <vector>

struct ExifAttribute {
    QString Name;  // the engine's attribute name ("DateTimeOriginal")
    QString Value; // its raw text
};

// The Image group, then the Photo group, each by tag number.
std::vector<ExifAttribute> fncExifAttributes(const ImageMetadata& metadata);
// The raw text of the named attribute; empty when the image has none.
QString fncExifValueOf(const ImageMetadata& metadata, const QString& name);
// True for "DateTime", "DateTimeOriginal" and "DateTimeDigitized" in any
// letter case, blanks around allowed.
bool fncIsEXIFDate(const QString& name);
// "yyyy:MM:dd HH:mm:ss" as a moment; error 13 for any other text.
QDateTime fncExifTextToDate(const QString& text);
// A date, or a date, one blank and a time, read with the formats given (C
// locale) as a wall-clock moment without a time zone (Qt::UTC fields): EXIF
// dates have none, so a local daylight-saving gap or overlap never shifts or
// refuses one. Without timeFormat the moment is the day's midnight. Invalid
// when the text does not fit.
QDateTime fncZonelessDateTime(const QString& text, const QString& dateFormat, const QString& timeFormat = QString());

// The Exiv2 key of an attribute name of the Photo or Image group ("Artist" ->
// "Exif.Image.Artist"); empty when neither group knows the name.
std::string fncExifAttributeKey(const QString& name);
// Removes the listed attribute of that name (the list's names, renamed ones
// included). A pointer row (ExifOffset, GPSInfo, InteroperabilityOffset) and
// MakerNote take the directories they stand for with them, which a rewrite
// would otherwise put back. False when the image has no such attribute.
bool fncRemoveExifAttribute(ImageMetadata& metadata, const QString& name);
// True when the listed attribute of that name is one of the IFD0 tags a TIFF
// page cannot be read without (size, samples, compression, strips or tiles,
// resolution, colour description): a TIFF file keeps them with its image data
// whatever the box holds, so they cannot be deleted from one.
bool fncIsTiffPageAttribute(const ImageMetadata& metadata, const QString& name);
// True when the key's value is a text (ASCII, or the user comment).
bool fncExifKeyTakesText(const std::string& key);

// IPTC texts and dates of the application record ("Headline", "Caption",
// "Byline", "ReferenceNumber"; "DateCreated", "ReleaseDate",
// "ReferenceDate"). Empty text / invalid date when absent.
QString fncIptcText(const ImageMetadata& metadata, const char* name);
QDate fncIptcDate(const ImageMetadata& metadata, const char* name);

// The largest IPTC block one JPEG segment carries: 65535 bytes less the
// segment length (2), "Photoshop 3.0\0" (14) and the resource header (12).
constexpr qint64 kMaxIptcFileBytes = 65535 - 2 - 14 - 12;

// Replaces the IPTC with the data sets of a .ffo file; a file larger than
// kMaxIptcFileBytes is refused unread. The file must be a
// well-formed data set stream; otherwise error 0x8000FFFF (53 when missing)
// and the IPTC stays as it was.
void fncLoadIptcFile(ImageMetadata& metadata, const QString& path);
