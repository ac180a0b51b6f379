// zeraduvir-bench documents [PAGES]: multipage TIFF and PDF writing and
// insertion of synthetic A4 pages at 200 dpi, the way the basket calls the engine.
#include "BenchRegistry.h"
#include "engine/ImageCore.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

namespace {

// Draws one page of 1654 x 2339 pixels, which is 210 x 297 mm at 200 dpi. The seed shifts red and
// blue, so pages differ while one seed gives the same page on each run: pixel (0, 0) has red 40
// and blue 1 for seed 1, and red 24 (280 & 0xFF) for seed 7.
QImage a4Page(int seed)
{
    QImage img(1654, 2339, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            line[x] = qRgb((x + seed * 40) & 0xFF, (y / 4) & 0xFF, ((x ^ y) + seed) & 0xFF);
    }
    return img;
}

int runDocuments(const std::vector<std::string>& args)
{
    // Text that is not a number becomes 0 here and ends in the usage message.
    const int pages = args.empty() ? 10 : std::atoi(args[0].c_str());
    if (pages < 1 || args.size() > 1) {
        std::fprintf(stderr, "usage: zeraduvir-bench documents [PAGES]\n");
        return 2;
    }
    QTemporaryDir dir;
    ImageCore core;
    core.setWorkFolder(dir.path());
    // Drawn before the first timer starts, so the times hold no drawing.
    std::vector<QImage> images;
    for (int i = 0; i < pages; ++i)
        images.push_back(a4Page(i));

    // A run calls add once per page, then finish once. The insert runs write their file in add, so
    // their finish is empty, and the name in their lambda must equal the file field, from which
    // the size is read.
    struct Run {
        const char* name;
        int colourFormat, compression;
        std::function<void(int)> add;
        std::function<void(const QString&)> finish;
        const char* file;
    } runs[] = {
        {"tiff 24 bit, none", 0, 0, [&](int i) { core.AppendTiffPage(i); },
         [&](const QString& f) { core.WritePendingTiff(f); }, "a.tif"},
        {"tiff 256 colour, PackBits", 1, 1, [&](int i) { core.AppendTiffPage(i); },
         [&](const QString& f) { core.WritePendingTiff(f); }, "b.tif"},
        {"tiff mono dithered, G4", 5, 2, [&](int i) { core.AppendTiffPage(i); },
         [&](const QString& f) { core.WritePendingTiff(f); }, "c.tif"},
        {"pdf 24 bit", 0, 0, [&](int i) { core.AppendPdfPage(i); }, [&](const QString& f) { core.WritePendingPdf(f); },
         "d.pdf"},
        {"tiff insert at start, G4", 6, 2, [&](int i) { core.InsertIntoTiffFile(dir.filePath("e.tif"), QString(), i); },
         [](const QString&) {}, "e.tif"},
        {"pdf insert at start", 2, 0, [&](int i) { core.InsertIntoPdfFile(dir.filePath("f.pdf"), QString(), i); },
         [](const QString&) {}, "f.pdf"},
    };
    // The runs share one ImageCore, so each sets both modes anew and inherits none from the run
    // before.
    for (Run& run : runs) {
        core.setColourFormat(run.colourFormat);
        core.setTiffCompressionMode(run.compression);
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < pages; ++i) {
            // The picture is handed over before add, which gets numbers from 1: images[0] goes
            // with 1.
            core.setBitmapHandle(images[size_t(i)]);
            run.add(i + 1);
        }
        run.finish(dir.filePath(run.file));
        const qint64 ms = timer.elapsed();
        std::printf("%-28s %3d pages %7lld ms %10lld bytes\n", run.name, pages, static_cast<long long>(ms),
                    static_cast<long long>(QFileInfo(dir.filePath(run.file)).size()));
    }
    return 0;
}

BenchRegistrar registerDocuments("documents", "documents [PAGES]", runDocuments);

} // namespace
