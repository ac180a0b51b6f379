#pragma once
// EXIF attribute files (.xiff): loading one into an image and reading its
// fields. The attribute model itself is the engine's (engine/MetadataModel.h).
#include "engine/MetadataModel.h"

#include <QByteArray>
#include <QString>

class ImageCore;

// Puts the name/value pairs of an EXIF attribute file into the box's image
// (no file is written), accepting what opening the file in the metadata pane
// accepts: dates as fncMetadataTextToDate reads them, any value SetExifTag
// takes; other pairs are passed over. Each accepted pair stamps "Software".
// Error 13 for a date that cannot be read; a file that cannot be opened
// changes nothing.
void subLoadEXIFFile(const QString& path, ImageCore* box);

// The fields of an EXIF attribute file: the next field from pos (false at the
// end of the data), and whether only line ends and blanks are left.
bool fncReadExifFileField(const QByteArray& data, qsizetype& pos, QString& field);
bool fncExifFileAtEnd(const QByteArray& data, qsizetype pos);
