// zeraduvir-bench thumbs FOLDER: 40 x 40 thumbnails of every file in a folder
// with LoadPic, the way the folder list makes them.
#include "BenchRegistry.h"
#include "foundation/PictureLoaders.h"
#include "platform/UiService.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>

namespace {

// Measures how long it takes to make thumbnails for the files of one folder, one after another on
// the calling thread. A wrong argument count and a missing folder both give status 2.
int runThumbs(const std::vector<std::string>& args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: zeraduvir-bench thumbs FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(args[0].c_str()));
    if (!folder.exists()) {
        std::fprintf(stderr, "no such folder: %s\n", args[0].c_str());
        return 2;
    }
    ConsoleUi console;
    setUiService(&console);
    fncStartGDIPlus();
    // Listed before the timer starts, so reading the directory is not counted; sorting by name
    // keeps the order the same from run to run.
    const QFileInfoList files = folder.entryInfoList(QDir::Files, QDir::Name);
    int made = 0;
    QElapsedTimer timer;
    timer.start();
    for (const QFileInfo& file : files) {
        long w = 0, h = 0;
        const QImage thumb = LoadPic(file.absoluteFilePath(), kSizeFit, 40, 40, 0xFFFFFF, w, h);
        // A file that gives no image still costs time but is left out of the count, so 10 files
        // with 3 unreadable ones print as 7.
        if (!thumb.isNull())
            ++made;
    }
    const qint64 ms = timer.elapsed();
    setUiService(nullptr);
    std::printf("%d files in %lld ms\n", made, static_cast<long long>(ms));
    return 0;
}

BenchRegistrar registerThumbs("thumbs", "thumbs FOLDER", runThumbs);

} // namespace
