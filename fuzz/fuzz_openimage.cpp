// Fuzz target: the engine's file loader on TIFF and JPEG input (other content
// goes to FreeImage, which is not ours to fuzz).
#include "platform/ImageCodecs.h"
#include "platform/ImageCore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstddef>
#include <cstdint>

namespace {
QString g_path;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    g_path = QDir::tempPath() + QStringLiteral("/fuzz_openimage_%1.bin").arg(QCoreApplication::applicationPid());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const imagecodecs::Kind kind = imagecodecs::sniff(bytes.left(64));
    if (kind != imagecodecs::Kind::Tiff && kind != imagecodecs::Kind::Jpeg)
        return 0;
    {
        QFile file(g_path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            return 0;
    }
    ImageCore core;
    const int pages = ImageCore::CountFilePages(g_path);
    for (int page = 1; page <= 2; ++page) {
        try {
            core.setOpenPageNumber(page);
            core.OpenImageFile(g_path);
        } catch (const EngineError&) {
        }
        if (page >= pages)
            break;
    }
    return 0;
}
