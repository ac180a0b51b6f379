#pragma once
// Where the program keeps its settings file and its work folder.
#include <QString>

// The program folder: the executable's folder when it is writable and not an
// installed copy, else the per-user data folder. No trailing separator.
QString AppPath();
// The choice AppPath makes for an executable folder and a per-user data folder.
QString chooseAppPath(const QString& exeDir, const QString& dataDir);
// The per-user data folder as the program folder: a real folder this user
// owns that no one else may write, with its temp and names folders likewise.
// When it is not, it is moved aside (kept, never read) and a fresh private
// one is made, said once on stderr; the folder to use.
QString privateDataFolder(const QString& dataDir);
// Where single-page saves, scans and captures go unless the user chose: the
// program folder when it is a folder of the user's own; when it is the hidden
// per-user data folder, the user's pictures folder, or home without one.
QString AppOutputFolder();
// The folder every save, append, package, capture and scan dialog starts in:
// remembered (the user's last or stored choice) when it is an existing
// folder, else AppOutputFolder(). No trailing separator.
QString fncDialogStartFolder(const QString& remembered);
// The choice AppOutputFolder makes; pictures is used only when it exists.
QString chooseOutputFolder(const QString& appPath, const QString& dataDir, const QString& pictures,
                           const QString& home);
// Points the program folder elsewhere (tests use a temporary folder).
void setAppPath(const QString& folder);
// The "temp" work folder below the program folder (created on demand), no trailing separator.
QString AppTempFolder();
// The executable's base name ("zeraduvir").
QString AppExeName();
