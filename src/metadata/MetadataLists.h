#pragma once
// Filling the EXIF and IPTC lists from the image in a box.
#include <QString>
#include <Qt>

class ImageCore;
class QTreeWidget;

// Role of a metadata row's first cell holding its Key: the engine's attribute
// name on editable EXIF rows, absent elsewhere. The row's Tag (TagRole) holds
// the engine's attribute name on every EXIF row.
constexpr int KeyRole = Qt::UserRole + 0x401;
// Role of a metadata row's first cell holding its small icon number in
// ilMetadata (1 = the editable marker).
constexpr int MetadataIconRole = Qt::UserRole + 0x402;
// Role of a date row's value cell holding the date itself (a QDateTime with
// Qt::UTC fields: no time zone), so that editing never reads the shown text back.
constexpr int DateValueRole = Qt::UserRole + 0x403;

// The IPTC fields as the lists show and the writer writes them.
enum class IptcFieldKind { Text, List, Date };
struct IptcField {
    const char* Text; // the row's text, also the field's name for writing
    int Dataset;      // application record data set number
    IptcFieldKind Kind;
    bool Listed; // false: known to the writer only
};
// 52 listed fields in row order, then "Time Released" and "Time Created".
extern const IptcField IPTCFieldTable[54];
constexpr int kIptcListedFields = 52;

// One row per EXIF attribute of the box's image, in the engine's order:
// display name, readable value, Tag = engine name, Key and editable marker on
// editable attributes. The list's "Tag" property receives path. With no
// image the list and its tag are left alone. Errors go to the error report.
void ReadFileEXIFInfo(ImageCore* box, QTreeWidget* list, const QString& path);
// One row per listed IPTC field of IPTCFieldTable, values empty when absent.
void ReadFileIPTCInfo(ImageCore* box, QTreeWidget* list, const QString& path);
