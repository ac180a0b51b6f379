#pragma once
// Path cutting, copying, folder creation and existence tests. Paths use "/";
// only the last path component is looked at for a name or an extension.
#include <QString>
#include <initializer_list>

// The text after the last "." of the file name; empty when the name has none.
QString fncGetExtension(const QString& path);
// The path without the last "." of its file name and what follows; raises
// error 5 when the file name has no ".".
QString fncRemoveExtension(const QString& path);
// The text after the last "/"; the whole path when it holds none; empty when it ends with "/".
QString fncGetFileName(const QString& path);
// The text up to and including the last "/"; empty when the path holds none.
QString fncGetFolder(const QString& path);
// True when the extension of path equals one of the given ones, ignoring case and
// taking the long and short forms as one ("jpeg"/"jpg"/"jpe", "tiff"/"tif").
bool fncHasExtension(const QString& path, std::initializer_list<const char*> extensions);

// Copies source over destination (written beside it and renamed into place, so a
// failed copy never damages an existing destination). A blank source does nothing.
// Returns whether the copy was made; never raises and shows nothing.
bool subCopyFile(const QString& source, const QString& destination);
// Creates one folder level; on failure shows "Error creating directory" once.
bool subMakeDirectory(const QString& path);
// True when a file (not a folder) of that name exists, hidden ones included.
// Wildcards * and ? in the file name match as in a directory listing.
bool fncFileExists(const QString& path);
// True when a file of that name exists, or, with isFolder, a file or a folder.
bool fncPathExists(const QString& path, bool isFolder);
