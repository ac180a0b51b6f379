/*
 * Turns command-line arguments into one folder to list, the files to select in it and the messages
 * for what cannot be opened. Arguments first become clean absolute paths, with the disk consulted
 * only to tell an odd file name from an address. The request is then built from those paths in
 * their order, and an address that is not local fails there because it does not start with a
 * slash.
 */
#include "mainwindow/StartArguments.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

// A path given as an address of some scheme ("file:", "smb://", "http://").
bool fncIsAddress(const QString& text)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    // Below 2 covers no colon (-1), a leading colon (0) and a single letter before it, as in "C:".
    // It also means the scheme is not empty when its first character is read below.
    if (colon < 2 || text.startsWith(QLatin1Char('/')))
        return false;
    const QString scheme = text.left(colon);
    for (const QChar c : scheme)
        if (!c.isLetterOrNumber() && c != QLatin1Char('+') && c != QLatin1Char('-') && c != QLatin1Char('.'))
            return false;
    return scheme.at(0).isLetter();
}

} // namespace

QString fncStartArgumentPath(const QString& argument, const QString& workingFolder)
{
    // An empty argument would otherwise resolve to the working folder itself and open it.
    if (argument.isEmpty())
        return argument;
    const QString local = QDir::cleanPath(QDir(workingFolder).absoluteFilePath(argument));
    // "shot:1.jpg" in the start folder is that file, though it reads like an address.
    if (fncIsAddress(argument) && !QFileInfo::exists(local)) {
        const QUrl url(argument);
        if (!url.isLocalFile())
            return argument;
        return QDir::cleanPath(url.toLocalFile());
    }
    return local;
}

QStringList fncStartArgumentPaths(const QStringList& arguments, const QString& workingFolder)
{
    QStringList paths;
    for (const QString& a : arguments)
        paths << fncStartArgumentPath(a, workingFolder);
    return paths;
}

StartRequest fncStartRequest(const QStringList& paths)
{
    StartRequest request;
    QStringList elsewhere;
    for (const QString& path : paths) {
        if (path.isEmpty())
            continue;
        if (!path.startsWith(QLatin1Char('/'))) {
            request.problems << QStringLiteral("Only files on this computer can be opened: ") + path;
            continue;
        }
        const QFileInfo info(path);
        if (!info.exists()) {
            request.problems << QStringLiteral("The file or folder does not exist: ") + path;
            continue;
        }
        // A folder must be listable (read and enter), a file readable.
        if (info.isDir() ? !(info.isReadable() && info.isExecutable()) : !info.isReadable()) {
            request.problems << QStringLiteral("The file or folder cannot be read: ") + path;
            continue;
        }
        const QString folder = info.isDir() ? path : info.absolutePath();
        if (request.folder.isEmpty())
            request.folder = folder;
        // The folders are compared as text, so the paths must come in cleaned. Given /p/a.jpg, /p
        // and /q/b.jpg, the folder is /p, a.jpg is selected, /p adds no file and b.jpg is set
        // aside.
        if (folder != request.folder) {
            elsewhere << path;
            continue;
        }
        if (!info.isDir() && !request.files.contains(path))
            request.files << path;
    }
    if (!elsewhere.isEmpty())
        request.problems << QStringLiteral("Only one folder is shown at a time; not opened, as they are not in ") +
                                request.folder + QStringLiteral(":\n") + elsewhere.join(QLatin1Char('\n'));
    return request;
}
