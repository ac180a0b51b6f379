/*
 * Holds the name tables that decide which EXIF attributes can be edited and which names stand for
 * dates, with the tests that search them. Name tests fold case and trim the name first; the search
 * through list rows compares keys exactly.
 */
#include "metadata/MetadataServices.h"

#include "AppInfo.h"
#include "metadata/MetadataLists.h"

#include <QTreeWidget>

const QString AppTitle = QStringLiteral(APP_TITLE);
// The three date attributes also appear in EXIFDateNames; a new editable date has to be entered in
// both tables.
const QString EditableEXIFNames[11] = {QStringLiteral("Make"),
                                       QStringLiteral("Model"),
                                       QStringLiteral("DateTime"),
                                       QStringLiteral("ImageDescription"),
                                       QStringLiteral("Artist"),
                                       QStringLiteral("Copyright"),
                                       QStringLiteral("DateTimeOriginal"),
                                       QStringLiteral("DateTimeDigitized"),
                                       QStringLiteral("UserComment"),
                                       QStringLiteral("PixelXDimension"),
                                       QStringLiteral("PixelYDimension")};
const QString EXIFDateNames[3] = {QStringLiteral("DateTime"), QStringLiteral("DateTimeOriginal"),
                                  QStringLiteral("DateTimeDigitized")};
const QString IPTCDateNames[5] = {QStringLiteral("Date Created"), QStringLiteral("Date Released"),
                                  QStringLiteral("Time Released"), QStringLiteral("Reference Date"),
                                  QStringLiteral("Time Created")};

namespace {

// The array's size is deduced, so tables of different lengths share one search. " datetime " finds
// "DateTime", but "Date Time" does not. Only the probe is trimmed, so table entries must have no
// outer blanks.
template <size_t N>
bool inTable(const QString (&table)[N], const QString& name)
{
    const QString probe = name.toLower().trimmed();
    for (const QString& entry : table)
        if (entry.toLower() == probe)
            return true;
    return false;
}

} // namespace

bool fncIsEditableEXIF(const QString& name) { return inTable(EditableEXIFNames, name); }

bool fncIsIPTCDate(const QString& name) { return inTable(IPTCDateNames, name); }

// A null list counts as empty. Rows without a key yield an empty text here, so only a non-empty
// name gives a meaningful answer.
bool fncAttributeNotInList(const QTreeWidget* list, const QString& name)
{
    if (!list)
        return true;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->data(0, KeyRole).toString() == name)
            return false;
    return true;
}
