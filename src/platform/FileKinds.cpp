#include "platform/FileKinds.h"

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
