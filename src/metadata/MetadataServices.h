#pragma once
// What the main window needs of the metadata area at start-up, and the fixed
// name tables the metadata routines share.
#include <QString>
#include <QtGlobal>

class QTreeWidget;

// The metadata list the metadata commands act on: 0 EXIF, 1 IPTC.
extern quint8 MetadataTab;
// The application title that message boxes carry; also written as "Software".
extern QString AppTitle;
// The EXIF attributes the user may edit, in the order the new-attribute dialog offers them.
extern QString EditableEXIFNames[11];
// The EXIF attributes holding date texts.
extern QString EXIFDateNames[3];
// The IPTC field texts holding dates or times.
extern QString IPTCDateNames[5];

// Sets AppTitle and fills the name tables; never raises.
void subInitMetadataTables();

// Table tests: letter case and outer blanks of name are ignored, a blank inside is not.
bool fncIsEditableEXIF(const QString& name);
bool fncIsIPTCDate(const QString& name);
// True when the list has no rows or no row's key equals name exactly.
bool fncAttributeNotInList(const QTreeWidget* list, const QString& name);
