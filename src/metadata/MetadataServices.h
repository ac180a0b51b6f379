#pragma once
// What the main window needs of the metadata area at start-up.
#include <QString>
#include <QtGlobal>

// The metadata list the metadata commands act on: 0 EXIF, 1 IPTC.
extern quint8 MetadataTab;
// The application title that message boxes carry.
extern QString AppTitle;

// Sets AppTitle and fills the name tables of the metadata lists; never raises.
void subInitMetadataTables();
