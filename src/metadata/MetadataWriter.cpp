/*
 * Applies edits and deletions of EXIF and IPTC values to an ImageCore and writes the result into
 * the image file. A change runs in a fixed order: convert the value, copy the box's metadata, set
 * the new value, rewrite the file. If a step after the copy fails, the copy goes back into the
 * box, so the box and the file stay in agreement. Errors pass through writingFile, which adds the
 * file's name, and end in trapErrors, which turns them into a false result. Values the engine
 * refuses take another way: they are not raised but returned as false with a flag or a text.
 */
#include "metadata/MetadataWriter.h"

#include "controls/DateGrid.h"
#include "controls/ListViewHelpers.h"
#include "foundation/ErrorHandling.h"
#include "foundation/FileSystem.h"
#include "metadata/ExifAttributes.h"
#include "metadata/MetadataLists.h"
#include "metadata/MetadataServices.h"
#include "engine/FileKinds.h"
#include "engine/FileNames.h"
#include "engine/FileReplace.h"
#include "engine/ImageCore.h"
#include "engine/ImageMetadata.h"
#include "engine/MetadataModel.h"

#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QTreeWidget>

namespace {

// Searches all 54 entries, including the two the lists do not show. The match is exact, case
// included; the pointer refers to the static table and is null for an unknown name.
const IptcField* iptcField(const QString& name)
{
    for (const IptcField& f : IPTCFieldTable)
        if (name == QLatin1String(f.Text))
            return &f;
    return nullptr;
}

// A QDateTime is taken as it is, a QDate becomes its midnight, and anything else is read as text.
// An invalid result raises kErrNotExifDate, so a caller that converts first fails before it has
// changed anything.
QDateTime toDate(const QVariant& value)
{
    QDateTime moment;
    if (value.typeId() == QMetaType::QDateTime)
        moment = value.toDateTime();
    else if (value.typeId() == QMetaType::QDate)
        moment = QDateTime(value.toDate(), QTime(0, 0), Qt::UTC);
    else
        moment = fncMetadataTextToDate(value.toString());
    if (!moment.isValid())
        RAISE_ERROR(kErrNotExifDate, QStringLiteral("\"%1\" is not a date").arg(value.toString()));
    return moment;
}

} // namespace

// The copy is taken before change runs and covers all metadata, so change may set several values
// without undoing them itself. Only the box is restored here; a file already written is not put
// back, so the write should be the last step of change that can fail.
bool fncChangeMetadataOrRestore(ImageCore* box, const std::function<bool()>& change)
{
    const ImageMetadata before = box->metadata();
    try {
        if (change())
            return true;
    } catch (...) {
        box->setMetadata(before);
        throw;
    }
    box->setMetadata(before);
    return false;
}

// Tries the system's short date first, then month-first forms with a time. On a day-first system
// "3/4/2024" alone is therefore 3 April, while "3/4/2024 1:00:00 PM" is March 4.
QDateTime fncMetadataTextToDate(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    const QLocale sys = QLocale::system();
    // A day alone, as the IPTC list shows it: the system's order, four-digit year.
    const QDate day = sys.toDate(t, dategrid::shortDatePattern());
    if (day.isValid())
        return QDateTime(day, QTime(0, 0), Qt::UTC);
    // The system's separators back to "/" in the date and ":" in the time.
    QString plain = t;
    // The first blank parts date from time: "3.5.2024 14:05:09" has it at index 8, so the points
    // at 1 and 3 become "/" and the text reads "3/5/2024 14:05:09". With no blank the index is -1
    // and every separator becomes "/".
    const qsizetype blank = plain.indexOf(QLatin1Char(' '));
    for (qsizetype i = 0; i < plain.size(); ++i) {
        const QChar ch = plain[i];
        if (!ch.isDigit() && !ch.isLetter() && ch != QLatin1Char(' '))
            plain[i] = blank >= 0 && i > blank ? QLatin1Char(':') : QLatin1Char('/');
    }
    const QString date = QStringLiteral("M/d/yyyy");
    // The first two forms need an AM or PM mark; the example above has none and is read by the
    // 24-hour form.
    for (const char* time : {"h:mm:ss AP", "h:mm AP", "H:mm:ss"}) {
        const QDateTime moment = fncZonelessDateTime(plain, date, QLatin1String(time));
        if (moment.isValid())
            return moment;
    }
    // "m/d/yyyy " with no time: the day's midnight.
    return fncZonelessDateTime(plain.trimmed(), date);
}

namespace {

// Runs a write of the file's metadata; what the user can remedy is raised
// again as kErrCannotDo, naming the file.
template <typename F>
void writingFile(const QString& path, F&& write)
{
    // Calls must not be nested: the outer one would put the file's name in front of a message that
    // already has it. Errors with other numbers pass through unchanged.
    try {
        write();
    } catch (const filereplace::WriteError& e) {
        throw RuntimeError(kErrCannotDo,
                           QStringLiteral("The metadata of \"%1\" could not be changed. %2\r\n"
                                          "Nothing was changed. Make the file writable, or copy it into a folder "
                                          "of your own, and try again.")
                               .arg(fncShownPath(path), e.cause()),
                           e.where());
    } catch (const RuntimeError& e) {
        if (e.number() != kErrCannotDo)
            throw;
        throw RuntimeError(kErrCannotDo, QStringLiteral("\"%1\": %2").arg(fncShownPath(path), e.description()),
                           e.where());
    }
}

} // namespace

// The suffix is lowered first, so "photo.JPG" is handled as jpg. JPEG files get only new metadata
// and are not encoded again, which would cost picture quality.
void subRewriteFile(ImageCore* box, const QString& path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    writingFile(path, [&] {
        if (fncIsJpegExtension(ext))
            box->WriteMetadataToFile(path);
        // A picture the box did not decode from this very file is never
        // encoded over it; only the metadata goes in.
        else if (fncIsTiffExtension(ext) || ext == QLatin1String("psd"))
            box->holdsPictureOf(path) ? box->SaveImageFile(path) : box->WriteMetadataToFile(path);
    });
}

// Unlike subRewriteFile, this does not look at the extension and never encodes the picture.
void subWriteMetadataBack(ImageCore* box, const QString& path)
{
    writingFile(path, [&] { box->WriteMetadataToFile(path); });
}

// EXIF values are set as text, IPTC values by the kind of their table entry. A list field sets
// nothing here; the file is then rewritten from what the box already holds.
bool fncUpdateAttribute(const QString& path, int kind, const QString& name, const QVariant& value, ImageCore* box,
                        bool* refused)
{
    // Cleared before any work, so that after a trapped error false with refused unset tells the
    // error from a refusal.
    if (refused)
        *refused = false;
    return trapErrors(
        QStringLiteral("modMetadata.fncUpdateAttribute"),
        [&]() -> bool {
            TrappingString = QStringLiteral("Updating metadata attribute");
            if (kind == 0) {
                QString text = value.toString();
                // Converted outside the change: a text that is no date raises while the box is
                // still untouched.
                if (fncIsEXIFDate(name))
                    text = box->DateToExifText(toDate(value));
                return fncChangeMetadataOrRestore(box, [&] {
                    // A text the attribute cannot hold is told naming the file.
                    bool taken = false;
                    // The result comes out through the captured flag, because writingFile returns
                    // nothing.
                    writingFile(path, [&] { taken = box->SetExifTag(name, text); });
                    if (!taken) {
                        if (refused)
                            *refused = true;
                        return false;
                    }
                    // Set inside the change, so a failed write takes this tag back together with
                    // the edited one.
                    box->SetExifTag(QStringLiteral("Software"), AppTitle);
                    subRewriteFile(box, path);
                    return true;
                });
            }
            const IptcField* field = iptcField(name);
            // The value is converted before anything changes.
            QDateTime moment;
            // Only an invalid QDate asks for removal. moment then stays invalid and hands a null
            // date on to setIptcDate, whereas an empty text goes to toDate and raises.
            const bool removeDate = value.typeId() == QMetaType::QDate && !value.toDate().isValid();
            if (field && field->Kind == IptcFieldKind::Date && !removeDate)
                moment = toDate(value);
            return fncChangeMetadataOrRestore(box, [&] {
                if (field && field->Kind == IptcFieldKind::Text)
                    writingFile(path, [&] { box->setIptcText(field->Dataset, value.toString()); });
                else if (field && field->Kind == IptcFieldKind::Date) {
                    // These two data sets are "Time Released" and "Time Created": their kind is
                    // Date, but only the time part of the moment is stored.
                    if (field->Dataset == 35 || field->Dataset == 60)
                        box->setIptcTime(field->Dataset, moment.time());
                    else
                        box->setIptcDate(field->Dataset, moment.date());
                }
                subRewriteFile(box, path);
                return true;
            });
        },
        false);
}

// Pairs go into the box one after another, and the file is written once after the last. The first
// refused pair ends the loop, and returning false takes back those already set: if the third of
// five fails, the first two are undone as well.
bool fncUpdateAttributes(const QString& path, const std::vector<std::pair<QString, QString>>& pairs, ImageCore* box,
                         QString* refusal)
{
    if (refusal)
        refusal->clear();
    return trapErrors(
        QStringLiteral("modMetadata.fncUpdateAttributes"),
        [&]() -> bool {
            TrappingString = QStringLiteral("Updating metadata attributes from a file");
            return fncChangeMetadataOrRestore(box, [&] {
                for (const auto& pair : pairs) {
                    // Named, not bound: a lambda below takes them.
                    const QString& name = pair.first;
                    const QString& value = pair.second;
                    QString text = value;
                    bool taken = true;
                    if (fncIsEXIFDate(name)) {
                        // Read without toDate, because a text that is no date is a refusal naming
                        // the attribute here, not an error to report.
                        const QDateTime moment = fncMetadataTextToDate(value);
                        taken = moment.isValid();
                        if (taken)
                            text = box->DateToExifText(moment);
                    }
                    if (taken)
                        writingFile(path, [&] { taken = box->SetExifTag(name, text); });
                    if (!taken) {
                        if (refusal)
                            *refusal = QStringLiteral("The attribute %1 cannot take the value \"%2\".\r\n"
                                                      "Nothing was changed.")
                                           .arg(name.trimmed(), value);
                        return false;
                    }
                }
                // With nothing to set, neither the Software tag nor the file is touched, and the
                // call counts as done.
                if (pairs.empty())
                    return true;
                box->SetExifTag(QStringLiteral("Software"), AppTitle);
                subRewriteFile(box, path);
                return true;
            });
        },
        false);
}

// Works in three steps: refuse what a TIFF page needs, remove the tag from box and file, and only
// then drop rows. A failure before the last step leaves the list as it was.
bool fncDeleteAttribute(const QString& name, ImageCore* box, QTreeWidget* list, QString* refusal)
{
    if (refusal)
        refusal->clear();
    return trapErrors(
        QStringLiteral("modMetadata.fncDeleteAttribute"),
        [&]() -> bool {
            TrappingString = QStringLiteral("Deleting exif attribute from the selected file");
            // The path comes from the property ReadFileEXIFInfo set, so the list must have been
            // filled by it before.
            const QString path = list->property("Tag").toString();
            // Loading lies outside the guarded change, so the image stays loaded even if the
            // deletion fails.
            if (!box->ImageLoaded())
                box->OpenImageFile(path);
            // The file would keep the tag and the row would come back.
            if (fncIsTiffExtension(QFileInfo(path).suffix().toLower()) &&
                fncIsTiffPageAttribute(box->metadata(), name)) {
                const QString why = QStringLiteral("%1 cannot be deleted: it describes how the TIFF page's image is "
                                                   "stored, and the page cannot be read without it.\r\nNothing was "
                                                   "changed.")
                                        .arg(name.trimmed());
                if (refusal)
                    *refusal = why;
                return false;
            }
            try {
                const bool removed = fncChangeMetadataOrRestore(box, [&] {
                    // An attribute that could not be removed ends the call with false and an empty
                    // refusal, and the file is not written.
                    if (!box->RemoveExifTag(name))
                        return false;
                    box->SetExifTag(QStringLiteral("Software"), AppTitle);
                    subRewriteFile(box, path);
                    return true;
                });
                if (!removed)
                    return false;
            } catch (const RuntimeError& e) {
                // The file refuses it (read-only, a multipage TIFF): told as a refusal, once.
                if (e.number() != kErrCannotDo || !refusal)
                    throw;
                *refusal = e.description();
                return false;
            }
            delete list->currentItem();
            // A pointer or the maker note takes other rows with it.
            QSet<QString> left;
            // The names are read again after the removal and kept in a set, so each row needs only
            // one lookup.
            for (const ExifAttribute& a : fncExifAttributes(box->metadata()))
                left.insert(a.Name);
            // Runs from the last row to the first, because deleting a row moves up those after it
            // and a forward loop would skip one.
            for (int i = list->topLevelItemCount() - 1; i >= 0; --i)
                if (!left.contains(list->topLevelItem(i)->data(0, TagRole).toString()))
                    delete list->topLevelItem(i);
            return true;
        },
        false);
}

// Any other name returns false before the box is touched. The file is written through
// subWriteMetadataBack, so the picture is not encoded again, and a failed write brings the cleared
// items back into the box.
bool fncDeleteIPTC_Keywords_suppCat(const QString& path, const QString& name, ImageCore* box)
{
    return trapErrors(
        QStringLiteral("modMetadata.fncDeleteIPTC_Keywords_suppCat"),
        [&]() -> bool {
            if (name != QLatin1String("Keywords") && name != QLatin1String("Supplemental Categories"))
                return false;
            return fncChangeMetadataOrRestore(box, [&] {
                if (name == QLatin1String("Keywords"))
                    box->ClearIptcKeywords();
                else
                    box->ClearIptcSupplementalCategories();
                subWriteMetadataBack(box, path);
                return true;
            });
        },
        false);
}
