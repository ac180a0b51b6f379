#pragma once
// Documents the basket tests write into, made by an engine box of their own.
#include "engine/AppPaths.h"
#include "engine/ImageCore.h"

#include <QFile>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>
#include <vector>

namespace fixtures {

// A TIFF, or a PDF when path ends in ".pdf", of one dark page per width, each
// height pixels high: the order checks read the widths back.
inline void writeDocument(const QString& path, const std::vector<int>& widths, int height = 5)
{
    const bool pdf = path.endsWith(QLatin1String(".pdf"));
    ImageCore maker;
    maker.setWorkFolder(AppTempFolder());
    for (int width : widths) {
        QImage img(width, height, QImage::Format_RGB32);
        img.fill(qRgb(20, 20, 20));
        maker.setBitmapHandle(img);
        if (pdf)
            maker.AppendPdfPage(1);
        else
            maker.AppendTiffPage(1);
    }
    if (pdf)
        maker.WritePendingPdf(path);
    else
        maker.WritePendingTiff(path);
}

// Points the image data of page `page` (1-based) of a classic little-endian TIFF past the file's end.
inline void damagePage(const QString& path, int page)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray b = f.readAll();
    auto u16 = [&](qint64 at) { return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8; };
    auto u32 = [&](qint64 at) { return u16(at) | u16(at + 2) << 16; };
    ASSERT_TRUE(b.startsWith("II*"));
    qint64 ifd = u32(4);
    for (int p = 1; p < page; ++p)
        ifd = u32(ifd + 2 + 12 * qint64(u16(ifd)));
    const quint32 entries = u16(ifd);
    bool patched = false;
    for (quint32 e = 0; e < entries; ++e) {
        const qint64 at = ifd + 2 + 12 * qint64(e);
        if (u16(at) == 273 && u32(at + 4) == 1) { // one strip: the offset is in the entry
            const quint32 far = 0x7FFFFFF0;
            for (int i = 0; i < 4; ++i)
                b[at + 8 + i] = char((far >> (8 * i)) & 0xFF);
            patched = true;
        }
    }
    ASSERT_TRUE(patched);
    f.seek(0);
    f.write(b);
}

} // namespace fixtures
