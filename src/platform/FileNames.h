#pragma once
// File names Qt cannot carry. Qt 6 decodes every file name on Linux as UTF-8
// and has no way to encode a name back to other bytes: a name holding bytes
// that are not UTF-8 (a Latin-1 "é", say) arrives with U+FFFD in their place,
// and that text names no file. Such files are listed and refused by name,
// never opened under a guessed name.
#include <QString>

// The path came from a name that was not valid UTF-8: it holds U+FFFD and no
// file (not even a dangling link) goes by it.
bool fncNameNotUtf8(const QString& path);
// Why the file at path cannot be opened when no file goes by that name:
// "File not found: <path>", or the reason above, naming the file.
QString fncMissingFileText(const QString& path);
