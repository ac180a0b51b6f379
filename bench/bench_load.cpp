// zeraduvir-bench tiffsplit PAGES: a multipage TIFF split page by page into
// single-page work files, the way adding it to the basket does.
// zeraduvir-bench tiffadd PAGES: the same through the main window's Add command.
// zeraduvir-bench ibd KB: a description list of that many kilobytes of empty
// lines around two records, parsed.
#include "BenchRegistry.h"
#include "foundation/BasketListFiles.h"
#include "mainwindow/BasketPane.h"
#include "mainwindow/FolderPane.h"
#include "mainwindow/frmMain.h"
#include "engine/AppPaths.h"
#include "engine/ImageCore.h"
#include "platform/UiService.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>

namespace {

// A G4 multipage TIFF of small pages, black and white in turn.
void writePagesFile(const QString& file, int pages, const QString& workFolder)
{
    ImageCore writer;
    writer.setWorkFolder(workFolder);
    writer.setTiffCompressionMode(2);
    writer.setColourFormat(6);
    QImage page(200, 280, QImage::Format_RGB32);
    for (int i = 0; i < pages; ++i) {
        page.fill(i % 2 ? Qt::white : Qt::black);
        writer.setBitmapHandle(page);
        writer.AppendTiffPage(1);
    }
    writer.WritePendingTiff(file);
}

int runTiffSplit(const std::vector<std::string>& args)
{
    const int pages = args.empty() ? 1000 : std::atoi(args[0].c_str());
    if (pages < 1 || args.size() > 1) {
        std::fprintf(stderr, "usage: zeraduvir-bench tiffsplit [PAGES]\n");
        return 2;
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("pages.tif"));
    writePagesFile(file, pages, dir.path());
    const int counted = ImageCore::CountFilePages(file);
    ImageCore box;
    box.setWorkFolder(dir.path());
    QElapsedTimer timer;
    timer.start();
    for (int p = 1; p <= counted; ++p) {
        box.setOpenPageNumber(p);
        box.OpenImageFile(file);
        box.writeWorkPixelsTo(dir.filePath(QStringLiteral("page%1.tif").arg(p)));
    }
    std::printf("%d pages split in %lld ms\n", counted, static_cast<long long>(timer.elapsed()));
    return 0;
}

// zeraduvir-bench tiffadd [PAGES]: the same file listed in the main window and
// added to the basket with the Add command, thumbnails and rows included.
int runTiffAdd(const std::vector<std::string>& args)
{
    const int pages = args.empty() ? 1000 : std::atoi(args[0].c_str());
    if (pages < 1 || args.size() > 1) {
        std::fprintf(stderr, "usage: zeraduvir-bench tiffadd [PAGES]\n");
        return 2;
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("pages.tif"));
    writePagesFile(file, pages, dir.path());
    ConsoleUi console;
    setUiService(&console);
    // Settings and work files of this run stay out of the program folder.
    QTemporaryDir programFolder;
    setAppPath(programFolder.path());
    int rows = 0;
    qint64 ms = 0;
    {
        frmMain form;
        if (form.refused()) {
            setUiService(nullptr);
            return 1;
        }
        form.folderPane()->subShowFilesInFolder(dir.path());
        if (form.folderPane()->lvFolder->topLevelItemCount() != 1) {
            setUiService(nullptr);
            std::fprintf(stderr, "the file was not listed\n");
            return 1;
        }
        form.folderPane()->lvFolder->topLevelItem(0)->setSelected(true);
        QElapsedTimer timer;
        timer.start();
        form.basketPane()->cmdAddToQueue_Click();
        ms = timer.elapsed();
        rows = form.basketPane()->basketRowCount();
    }
    setUiService(nullptr);
    std::printf("%d pages added in %lld ms\n", rows, static_cast<long long>(ms));
    return 0;
}

int runIbd(const std::vector<std::string>& args)
{
    const int kb = args.empty() ? 400 : std::atoi(args[0].c_str());
    if (kb < 1 || args.size() > 1) {
        std::fprintf(stderr, "usage: zeraduvir-bench ibd [KB]\n");
        return 2;
    }
    QByteArray bytes("\"/a.jpg\",\"first\"\r\n");
    bytes += QByteArray(qsizetype(kb) * 1024, '\n');
    bytes += "\"/b.jpg\",\"second\"\r\n";
    QElapsedTimer timer;
    timer.start();
    std::size_t records = 0;
    try {
        records = fncParseImageBasketDesc(bytes).size();
    } catch (const std::exception&) {
    }
    std::printf("%d KB parsed in %lld ms (%zu records)\n", kb, static_cast<long long>(timer.elapsed()), records);
    return 0;
}

BenchRegistrar registerTiffSplit("tiffsplit", "tiffsplit [PAGES]", runTiffSplit);
BenchRegistrar registerTiffAdd("tiffadd", "tiffadd [PAGES]", runTiffAdd);
BenchRegistrar registerIbd("ibd", "ibd [KB]", runIbd);

} // namespace
