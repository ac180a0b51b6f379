/*
 * Fills two tree lists with the metadata of the image an ImageCore holds, one row per EXIF
 * attribute or listed IPTC field. Each row shows a readable text, while item data roles carry what
 * later steps need: the engine's name, the key of an editable attribute and the real date. The
 * path goes into the list's "Tag" property, from which the delete routine takes the file to
 * rewrite. Both fillers append and never clear, so a list has to be emptied before it is filled
 * again. The IPTC table here also serves the writer, which finds a field by its text.
 */
#include "metadata/MetadataLists.h"

#include "controls/ListViewHelpers.h"
#include "foundation/ErrorHandling.h"
#include "metadata/ExifAttributes.h"
#include "metadata/ExifValueTexts.h"
#include "metadata/MetadataServices.h"
#include "engine/ImageCore.h"

#include <QIcon>
#include <QTreeWidget>

namespace {

using K = IptcFieldKind;

// Rows past this many are not listed: a damaged file cannot flood the list.
constexpr int kMaxRows = 32767;

QIcon editableMarker() { return QIcon(QStringLiteral(":/controls/icons/picMetadataEdit.png")); }

// The item's constructor appends it to the list, which then owns it. The marker is stored twice,
// as the icon to draw and as a number that code can test.
QTreeWidgetItem* addRow(QTreeWidget* list, const QString& text, bool marked)
{
    auto* item = new QTreeWidgetItem(list);
    item->setText(0, text);
    if (marked) {
        item->setIcon(0, editableMarker());
        item->setData(0, MetadataIconRole, 1);
    }
    return item;
}

} // namespace

// The order is the row order, and ReadFileIPTCInfo stops after kIptcListedFields entries without
// looking at the Listed flag. A new listed field therefore belongs before the last two entries,
// and both 54 and 52 must grow with it. Texts must stay unique, because the writer takes the first
// entry whose text matches. The kind selects which ImageCore call reads or writes the data set.
const IptcField IPTCFieldTable[54] = {
    {"Caption", 120, K::Text, true},
    {"Caption Writer", 122, K::Text, true},
    {"Headline", 105, K::Text, true},
    {"Special Instructions", 40, K::Text, true},
    {"Keywords", 25, K::List, true},
    {"Category", 15, K::Text, true},
    {"Supplemental Categories", 20, K::List, true},
    {"By (Author)", 80, K::Text, true},
    {"By Title (Author's Position)", 85, K::Text, true},
    {"Credit", 110, K::Text, true},
    {"Source", 115, K::Text, true},
    {"Object Name (Title)", 5, K::Text, true},
    {"City", 90, K::Text, true},
    {"Province/State", 95, K::Text, true},
    {"Country Name", 101, K::Text, true},
    {"Original Transmission Reference (OTR)", 103, K::Text, true},
    {"Copyright Notice", 116, K::Text, true},
    {"Image URL", 253, K::Text, true},
    {"Date Created", 55, K::Date, true},
    {"Edit Status", 7, K::Text, true},
    {"Fixture Identifier", 22, K::Text, true},
    {"Date Released", 30, K::Date, true},
    {"Reference Service", 45, K::Text, true},
    {"Reference Date", 47, K::Date, true},
    {"Reference Number", 50, K::Text, true},
    {"Originating Program", 65, K::Text, true},
    {"Program Version", 70, K::Text, true},
    {"Object Cycle", 75, K::Text, true},
    {"Sublocation", 92, K::Text, true},
    {"Country Code", 100, K::Text, true},
    {"Local Caption", 121, K::Text, true},
    {"Custom Field 1", 233, K::Text, true},
    {"Custom Field 2", 234, K::Text, true},
    {"Custom Field 3", 235, K::Text, true},
    {"Custom Field 4", 236, K::Text, true},
    {"Custom Field 5", 237, K::Text, true},
    {"Custom Field 6", 238, K::Text, true},
    {"Custom Field 7", 239, K::Text, true},
    {"Custom Field 8", 240, K::Text, true},
    {"Custom Field 9", 241, K::Text, true},
    {"Custom Field 10", 242, K::Text, true},
    {"Custom Field 11", 243, K::Text, true},
    {"Custom Field 12", 244, K::Text, true},
    {"Custom Field 13", 245, K::Text, true},
    {"Custom Field 14", 246, K::Text, true},
    {"Custom Field 15", 247, K::Text, true},
    {"Custom Field 16", 248, K::Text, true},
    {"Custom Field 17", 249, K::Text, true},
    {"Custom Field 18", 250, K::Text, true},
    {"Custom Field 19", 251, K::Text, true},
    {"Custom Field 20", 252, K::Text, true},
    {"Image Notes", 230, K::Text, true},
    {"Time Released", 35, K::Date, false},
    {"Time Created", 60, K::Date, false},
};

// Each row starts with the engine's name, which is replaced at the end by the display name where
// there is one. Values take one of two ways: date attributes are converted to a moment, all others
// go through fncEXIFInterpret, and both fall back to the raw text.
void ReadFileEXIFInfo(ImageCore* box, QTreeWidget* list, const QString& path)
{
    trapErrors(QStringLiteral("modMetadata.ReadFileEXIFInfo"), [&] {
        TrappingString = QStringLiteral("Reading EXIF information from the selected file!");
        if (!box || !list || !box->ImageLoaded())
            return;
        // Set only once an image is known to be loaded, so the tag and the rows belong to the same
        // call.
        list->setProperty("Tag", path);
        // One pass over the engine's list: asking it by index would re-read
        // the whole metadata for every row.
        const std::vector<ExifAttribute> attributes = fncExifAttributes(box->metadata());
        // An image with 40000 attributes gives 32767 rows; the rest are dropped without a message.
        const int count = std::min(int(attributes.size()), kMaxRows);
        for (int i = 0; i < count; ++i) {
            const QString& name = attributes[size_t(i)].Name;
            const QString& raw = attributes[size_t(i)].Value;
            const bool editable = fncIsEditableEXIF(name);
            QTreeWidgetItem* row = addRow(list, name, editable);
            // fncAttributeNotInList compares against this key, so an attribute that is not
            // editable is never found there by its name.
            if (editable)
                row->setData(0, KeyRole, name);
            // The shown text may be a display name, so fncDeleteAttribute matches rows to the
            // remaining attributes by this role.
            row->setData(0, TagRole, name);
            QString value;
            if (fncIsEXIFDate(name)) {
                // A date that does not read as one shows as it is stored
                // rather than hiding the rest of the list.
                try {
                    // The conversion comes first because it may raise: the row then has neither a
                    // date text nor a DateValueRole, and the raw text is shown instead.
                    const QDateTime moment = box->ExifTextToDate(raw.trimmed());
                    value = fncMetadataDateText(moment);
                    row->setData(1, DateValueRole, moment);
                } catch (const RuntimeError&) {
                    value = raw;
                }
            } else {
                // An empty result means there is no readable form, not that the attribute is
                // empty, so the raw value takes its place.
                value = fncEXIFInterpret(name, raw);
                if (value.isEmpty())
                    value = raw;
            }
            row->setText(1, value);
            const QString text = fncFormattedAttributed(name);
            row->setText(0, text.isEmpty() ? name : text);
        }
    });
}

// A field the image lacks still gets its marked row. The field's kind picks the call that reads
// it; list items become one text, so "sea" and "boat" show as "sea,boat".
void ReadFileIPTCInfo(ImageCore* box, QTreeWidget* list, const QString& path)
{
    trapErrors(QStringLiteral("modMetadata.ReadFileIPTCInfo"), [&] {
        TrappingString = QStringLiteral("Reading IPTC information from the selected file!");
        if (!box || !list || !box->ImageLoaded())
            return;
        list->setProperty("Tag", path);
        for (int f = 0; f < kIptcListedFields; ++f) {
            const IptcField& field = IPTCFieldTable[f];
            QTreeWidgetItem* row = addRow(list, QString::fromUtf8(field.Text), true);
            QString value;
            switch (field.Kind) {
            case IptcFieldKind::Text:
                value = box->IptcText(field.Dataset);
                break;
            case IptcFieldKind::List: {
                QStringList items = box->IptcList(field.Dataset);
                // The cap applies to the items within one row here, as the number of rows is fixed
                // by the table.
                if (items.size() > kMaxRows)
                    items.resize(kMaxRows);
                value = items.join(QLatin1Char(','));
                break;
            }
            case IptcFieldKind::Date: {
                const QDate day = box->IptcDate(field.Dataset);
                value = fncIptcDateText(day);
                // An empty text stands for no usable date, so the role is left unset and its
                // presence means there is a real date. The UTC midnight keeps the day from
                // shifting with the local time zone.
                if (!value.isEmpty())
                    row->setData(1, DateValueRole, QDateTime(day, QTime(0, 0), Qt::UTC));
                break;
            }
            }
            row->setText(1, value);
        }
    });
}
