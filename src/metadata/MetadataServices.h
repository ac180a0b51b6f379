#pragma once
// The fixed name tables the metadata routines share.
#include <QString>
#include <QtGlobal>

class QTreeWidget;

// The application title that message boxes carry; also written as "Software".
extern const QString AppTitle;
// The EXIF attributes the user may edit, in the order the new-attribute dialog offers them.
extern const QString EditableEXIFNames[11];
// The EXIF attributes holding date texts.
extern const QString EXIFDateNames[3];
// The IPTC field texts holding dates or times.
extern const QString IPTCDateNames[5];

// Table tests: letter case and outer blanks of name are ignored, a blank inside is not.
bool fncIsEditableEXIF(const QString& name);
bool fncIsIPTCDate(const QString& name);
// True when the list has no rows or no row's key equals name exactly.
bool fncAttributeNotInList(const QTreeWidget* list, const QString& name);
