#pragma once
// File names Qt cannot carry. Qt 6 decodes every file name on Linux as UTF-8
// and has no way to encode a name back to other bytes: a name holding bytes
// that are not UTF-8 (a Latin-1 "é", say) arrives with U+FFFD in their place,
// and that text names no file. Such a file is reached through a symbolic link
// of ours, kept in the program's "names" folder and named with the text Qt
// shows: every reader and writer opens the link and the system follows it.
#include <QByteArray>
#include <QString>

// A path Qt can carry that reaches the file or folder whose name is native:
// native decoded when it is UTF-8, else a link of ours to it (made when
// missing, the same link every time). Empty when no link can be made.
QString fncReachablePath(const QByteArray& native);
// For a link of ours, the path the user knows: what it points at, decoded as
// Qt decodes names. Any other path as it is.
QString fncShownPath(const QString& path);
// The folder holding the file path reaches, as a path Qt can carry, without a
// trailing separator: for a link of ours, the folder of its file. Empty when
// path names no folder.
QString fncFileFolder(const QString& path);
// For a path a dialog or a user typed, with U+FFFD standing for bytes: the
// reachable path of the one file in its folder whose name decodes to it. path
// itself when it names a file, or when no file or several files match.
QString fncReachableFromShown(const QString& path);
// Deletes the links of ours in namesFolder whose files are gone from their
// folders; links into a folder that is missing (a disk not plugged in) stay.
// Safe to run on a worker thread: it reads no program state.
void fncForgetDeadNames(const QString& namesFolder);
// What the symbolic link at native points at, in bytes; empty when it is no link.
QByteArray fncLinkTarget(const QByteArray& native);
// The folder holding the links.
QString fncNamesFolder();

// The path came from a name that was not valid UTF-8: it holds U+FFFD and no
// file (not even a dangling link) goes by it.
bool fncNameNotUtf8(const QString& path);
// Why the file at path cannot be opened when no file goes by that name:
// "File not found: <path>", or the reason above, naming the file.
QString fncMissingFileText(const QString& path);
