// Fuzz target: the picture loader of the folder list and the engine's file
// loader on every format the folder list shows. The file takes the extension
// its content suggests (WBMP, which has no signature, when none does), so
// both the engine's decoders and the fallback's are reached.
#include "foundation/PictureLoaders.h"
#include "engine/ImageCodecs.h"
#include "engine/ImageCore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstddef>
#include <cstdint>

namespace {
QString g_dir;

QString extensionFor(const QByteArray& head)
{
    switch (imagecodecs::sniff(head)) {
    case imagecodecs::Kind::Tiff:
        return QStringLiteral("tif");
    case imagecodecs::Kind::Jpeg:
        return QStringLiteral("jpg");
    case imagecodecs::Kind::Png:
        return QStringLiteral("png");
    case imagecodecs::Kind::Gif:
        return QStringLiteral("gif");
    case imagecodecs::Kind::Bmp:
        return QStringLiteral("bmp");
    case imagecodecs::Kind::Unknown:
        break;
    }
    if (head.startsWith("8BPS"))
        return QStringLiteral("psd");
    if (head.size() > 1 && quint8(head[0]) == 0x0A && quint8(head[1]) <= 5)
        return QStringLiteral("pcx");
    return QStringLiteral("wbmp");
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    g_dir = QDir::tempPath() + QStringLiteral("/fuzz_openimage_%1").arg(QCoreApplication::applicationPid());
    QDir().mkpath(g_dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString path = g_dir + QStringLiteral("/input.") + extensionFor(bytes.left(64));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            return 0;
    }
    long w = 0, h = 0;
    try {
        (void)LoadPicRaising(path, kSizeExact, 40, 40, 0xFFFFFF, w, h);
    } catch (const RuntimeError&) {
    }
    ImageCore core;
    const int pages = ImageCore::CountFilePages(path);
    for (int page = 1; page <= 2; ++page) {
        try {
            core.setOpenPageNumber(page);
            core.OpenImageFile(path);
        } catch (const EngineError&) {
        }
        if (page >= pages)
            break;
    }
    QFile::remove(path);
    return 0;
}
