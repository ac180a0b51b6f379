/*
 * Turns a path or address into a URL for the UI service and reports a refusal in a message box;
 * blank text returns false without one.
 */
#include "foundation/ShellOpen.h"

#include "platform/UiService.h"

#include "AppInfo.h"

#include <QFileInfo>
#include <QUrl>

bool fncOpenWithShellReported(const QString& target, QWidget* owner)
{
    if (target.trimmed().isEmpty())
        return false;
    // An existing file wins over an address spelled the same.
    const QUrl url = QFileInfo::exists(target) ? QUrl::fromLocalFile(QFileInfo(target).absoluteFilePath())
                                               : QUrl::fromUserInput(target);
    if (ui().openUrl(url))
        return true;
    MsgBox(QStringLiteral("Could not open \"%1\".\nNo program on this computer is set up to open it.").arg(target),
           vbInformation, QStringLiteral(APP_TITLE), owner);
    return false;
}
