#pragma once
// Documents the basket tests write into, made by an engine box of their own.
#include "engine/AppPaths.h"
#include "engine/ImageCore.h"

#include <QImage>
#include <QString>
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

} // namespace fixtures
