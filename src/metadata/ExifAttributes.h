#pragma once
// EXIF and IPTC values of an image as the naming tokens and the batch
// imports need them: the attributes in the engine's order, a value by name,
// the EXIF date names, and loading an IPTC file (.ffo) or an EXIF attribute
// file (.xiff) into an image.
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <vector>

struct ImageMetadata;
class ImageCore;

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

// IPTC texts and dates of the application record ("Headline", "Caption",
// "Byline", "ReferenceNumber"; "DateCreated", "ReleaseDate",
// "ReferenceDate"). Empty text / invalid date when absent.
QString fncIptcText(const ImageMetadata& metadata, const char* name);
QDate fncIptcDate(const ImageMetadata& metadata, const char* name);

// Replaces the image's IPTC with the data sets of a .ffo file. The file must
// be a well-formed data set stream; otherwise error 0x8000FFFF (53 when
// missing) and the IPTC stays as it was.
void fncLoadIptcFile(ImageMetadata& metadata, const QString& path);

// Puts the name/value pairs of an EXIF attribute file into the box's image
// (no file is written). Dates are read as "m/d/yyyy h:mm:ss AM/PM". Pairs
// naming no text attribute of the Image or Photo group are passed over.
// Each accepted pair stamps "Software". Error 13 for a date that cannot be
// read; a file that cannot be opened changes nothing.
void subLoadEXIFFile(const QString& path, ImageCore* box);

// The fields of an EXIF attribute file: the next field from pos (false at the
// end of the data), and whether only line ends and blanks are left.
bool fncReadExifFileField(const QByteArray& data, qsizetype& pos, QString& field);
bool fncExifFileAtEnd(const QByteArray& data, qsizetype pos);
