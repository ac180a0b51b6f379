/*
 * Matches an extension against one fixed list per question through a shared case-blind comparison,
 * without touching the disk; only the pipe check asks the system, by path.
 */
#include "engine/FileKinds.h"

#include <QFile>
#include <initializer_list>
#include <sys/stat.h>

namespace {

// The whole text must match: "TIF" equals "tif", but ".tif" or an empty extension matches none.
bool isOneOf(const QString& extension, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (extension.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

bool fncIsTiffExtension(const QString& extension)
{
    return isOneOf(extension, {"tif", "tiff"});
}

bool fncIsJpegExtension(const QString& extension)
{
    return isOneOf(extension, {"jpg", "jpeg", "jpe"});
}

bool fncIsPdfExtension(const QString& extension)
{
    return isOneOf(extension, {"pdf"});
}

bool fncIsPngExtension(const QString& extension)
{
    return isOneOf(extension, {"png"});
}

bool fncIsEngineLoadedExtension(const QString& extension)
{
    return isOneOf(extension, {"tiff", "tif", "jpeg", "jpg", "psd", "bmp", "pcx", "gif", "png"});
}

bool fncIsBoxPreviewExtension(const QString& extension)
{
    return isOneOf(extension, {"tif", "tiff", "jpg", "jpeg"});
}

bool fncIsSaveAsExtension(const QString& extension)
{
    return isOneOf(extension, {"jpg", "jpeg", "jpe", "png", "bmp", "tif", "tiff"});
}

bool fncIsCommonPictureExtension(const QString& extension)
{
    return isOneOf(extension, {"tiff", "tif", "gif", "jpeg", "jpg", "jpe", "png", "bmp", "emf", "wmf"});
}

bool fncIsPipeOrDevice(const QString& path)
{
    // stat follows links, as opening the file would.
    struct stat st {};
    // False also covers a missing path or a dangling link, so it does not prove a regular file.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    // /dev/null, a character device, gives true; a link to a folder gives false.
    return !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

QString fncPipeOrDeviceText(const QString& path)
{
    // With a single arg() call, a "%1" inside path is shown as it stands.
    return QStringLiteral("%1 is not a regular file (a pipe or a device).").arg(path);
}
