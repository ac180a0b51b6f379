/*
 * The missing-file message depends on the name test, which asks the disk only after finding
 * U+FFFD.
 */
#include "platform/FileNames.h"

#include <QFile>
#include <sys/stat.h>

bool fncNameNotUtf8(const QString& path)
{
    if (!path.contains(QChar::ReplacementCharacter))
        return false;
    struct stat st {};
    // U+FFFD can also be a real character in a valid name, so an entry found here gives false.
    return ::lstat(QFile::encodeName(path).constData(), &st) != 0;
}

QString fncMissingFileText(const QString& path)
{
    if (fncNameNotUtf8(path))
        return QStringLiteral("The name of this file is not valid UTF-8, so it cannot be opened: %1\n"
                              "(%2 stands for the bytes that are not UTF-8.) Give the file a UTF-8 name to use it.")
            .arg(path, QString(QChar::ReplacementCharacter));
    return QStringLiteral("File not found: %1").arg(path);
}
