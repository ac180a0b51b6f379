#pragma once
// Carrying one metadata change from the metadata pane into the image box and
// then into the previewed file, in place.
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <functional>
#include <utility>
#include <vector>

class ImageCore;
class QTreeWidget;

// kind 0: EXIF attribute name; otherwise the IPTC field of that text.
// value: a text, or a date (QDate / QDateTime) for the IPTC date fields.
// False when the engine refuses the value (nothing changed) or on a trapped
// error (reported; the box and the file stay as they were).
// A null QDate for an IPTC date field removes the field.
// refused, when given, is set true when the engine refused the EXIF value
// (not reported; the caller tells the user), false otherwise.
bool fncUpdateAttribute(const QString& path, int kind, const QString& name, const QVariant& value, ImageCore* box,
                        bool* refused = nullptr);

// Several EXIF attributes at once (name, value text as the lists show it),
// as an attribute file brings them: all go into the box, then the file is
// written once. When the engine refuses one (or a date text is no date),
// nothing changes: False, and refusal (when given) names it for the caller to
// tell the user. False without a refusal after a trapped error (reported; the
// box and the file stay as they were).
bool fncUpdateAttributes(const QString& path, const std::vector<std::pair<QString, QString>>& pairs, ImageCore* box,
                         QString* refusal = nullptr);

// Removes the EXIF attribute from the box and the file whose path is the
// list's tag, then the list's selected row. A TIFF's page structure tags are
// refused, as is a change the file does not allow (read-only, a multipage
// TIFF): False, nothing changed, and refusal (when given) says why for the
// caller to tell the user; it is emptied otherwise.
bool fncDeleteAttribute(const QString& name, ImageCore* box, QTreeWidget* list, QString* refusal = nullptr);
// "Keywords" or "Supplemental Categories": every item removed, file rewritten.
bool fncDeleteIPTC_Keywords_suppCat(const QString& path, const QString& name, ImageCore* box);

// Runs change, which sets the box's metadata and rewrites the file from it.
// When change raises or gives up (returns false), the box's metadata goes back
// to what it was before, so the box never holds what the file does not; what
// change raised is raised again. True when change went through.
bool fncChangeMetadataOrRestore(ImageCore* box, const std::function<bool()>& change);

// Applies the rewrite rule of the file's extension: jpg/jpeg/jpe write the
// metadata into the file, tif/tiff/psd save the box to it, others nothing.
// Raised as subWriteMetadataBack does.
void subRewriteFile(ImageCore* box, const QString& path);
// Writes the box's metadata into path (WriteMetadataToFile). A file the user
// cannot change (read-only, a full disk) or that refuses the change (a
// multipage TIFF, a text it cannot hold) raises kErrCannotDo with the file's
// name and what to do; the file is as it was.
void subWriteMetadataBack(ImageCore* box, const QString& path);

// A date text as the lists and dialogs make them: the system's short date
// with a four-digit year (IPTC rows), or "m/d/yyyy h:mm:ss AM/PM" or
// "m/d/yyyy" with the system's or the plain separators. A wall-clock moment
// without a time zone (Qt::UTC fields); invalid when the text is no date.
QDateTime fncMetadataTextToDate(const QString& text);
