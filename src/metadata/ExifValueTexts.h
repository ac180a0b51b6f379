#pragma once
// Readable texts of raw EXIF values and display names of EXIF attributes, and
// the date texts the metadata lists show.
#include <QDate>
#include <QDateTime>
#include <QString>

// The readable value of a known attribute; "" for an unknown attribute, an
// unknown code or a value that cannot be read (the list then shows the raw value).
QString fncEXIFInterpret(const QString& name, const QString& value);
// The display name of a known attribute (exact name); "" otherwise.
QString fncFormattedAttributed(const QString& name);
// Whole-number parts of a rational text "n/d"; 0 when a part does not convert.
qint32 fncRationalNumerator(const QString& value);
qint32 fncRationalDenominator(const QString& value);

// "m/d/yyyy h:mm:ss AM/PM" with the system's date and time separators.
QString fncMetadataDateText(const QDateTime& moment);
// The system's short date with a four-digit year; "" for the zero date
// (1899-12-30) or an invalid date.
QString fncIptcDateText(const QDate& date);
