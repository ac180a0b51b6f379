#pragma once
// Opening documents and web addresses for the user's commands: unlike the
// silent shell helper, a desktop with no program for the target says so.
#include <QString>

class QWidget;

// Hands a local file (when it exists) or a web address to the desktop's
// handler. False, after telling the user, when no program took it.
bool fncOpenWithShellReported(const QString& target, QWidget* owner = nullptr);
