/*
 * Extensions are compared with fixed names without touching the disk; only the pipe or device test
 * asks the file system, through one stat call.
 */
#include "platform/FileKinds.h"

#include <QFile>
#include <sys/stat.h>

bool fncIsTiffExtension(const QString& extension)
{
    return extension.compare(QLatin1String("tif"), Qt::CaseInsensitive) == 0 ||
           extension.compare(QLatin1String("tiff"), Qt::CaseInsensitive) == 0;
}

bool fncIsJpegExtension(const QString& extension)
{
    for (const char* name : {"jpg", "jpeg", "jpe"})
        if (extension.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool fncIsPdfExtension(const QString& extension)
{
    return extension.compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0;
}

bool fncIsPipeOrDevice(const QString& path)
{
    // stat follows links, as opening the file would.
    struct stat st {};
    // An empty path, a missing file or a dangling link gives false, so false does not prove that a
    // regular file is there.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

QString fncPipeOrDeviceText(const QString& path)
{
    return QStringLiteral("%1 is not a regular file (a pipe or a device).").arg(path);
}
