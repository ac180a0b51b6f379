#pragma once
// Describes one file at a time: names, extension, size and size texts, dates,
// attribute flags and type name. One shared instance serves the whole program.
#include <QString>

class clsFileInfo {
public:
    // True when the path names a file that can be opened for reading (not a folder).
    static bool CheckIfFileExists(const QString& path);
};
