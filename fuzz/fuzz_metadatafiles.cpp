// Fuzz target: the metadata files a user opens, an IPTC data set file (.ffo)
// and an EXIF attribute file (.xiff), read into an image's metadata.
#include "metadata/ExifAttributeFiles.h"
#include "metadata/ExifAttributes.h"
#include "engine/ImageCore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <cstddef>
#include <cstdint>

namespace {
QString g_path;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    g_path = QDir::tempPath() + QStringLiteral("/fuzz_metadatafiles_%1.bin").arg(QCoreApplication::applicationPid());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        QFile file(g_path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            return 0;
    }
    ImageCore core;
    try {
        core.LoadIptcFile(g_path);
    } catch (const RuntimeError&) {
    }
    // The attribute file goes into a loaded picture, as the metadata pane does.
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.fill(Qt::white);
    try {
        core.setBitmapHandle(picture);
        subLoadEXIFFile(g_path, &core);
    } catch (const RuntimeError&) {
    }
    clsFileEXIF reader;
    if (reader.OpenForRead(g_path)) {
        try {
            while (!reader.fEof()) {
                QString name, value;
                reader.ReadEXIF(name, value);
            }
        } catch (const RuntimeError&) {
        }
    }
    QFile::remove(g_path);
    return 0;
}
