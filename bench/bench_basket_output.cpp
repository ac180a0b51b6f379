// zeraduvir-bench pdf OUT FILES... | tiff OUT FILES... | append TARGET FILES...
// The basket filled with FILES and written the way the dialogs write it, with
// the options they start with (tiff: 24-bit, no compression; append: at the
// end). The main window is not built: a job needs only its lists and work box.
#include "BenchRegistry.h"
#include "basket/BasketItem.h"
#include "basket/MultiPageWriter.h"
#include "foundation/SettingsRecord.h"
#include "engine/AppPaths.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

namespace {

enum class Job { Pdf, Tiff, Append };

int runJob(Job job, const char* name, const std::vector<std::string>& args)
{
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: zeraduvir-bench %s %s FILES...\n", name, job == Job::Append ? "TARGET" : "OUT");
        return 2;
    }
    const QString out = QFileInfo(QString::fromLocal8Bit(args[0].c_str())).absoluteFilePath();
    ConsoleUi console;
    setUiService(&console);
    // Settings and work files of this run stay out of the program folder.
    QTemporaryDir programFolder;
    setAppPath(programFolder.path());
    bool ok = false;
    qint64 ms = 0;
    int pages = 0;
    {
        // A job takes the basket's rows as values and makes its own work box: no window is built.
        std::vector<BasketItem> rows;
        const MultiPageOptionsType options; // what the dialogs start with
        for (size_t i = 1; i < args.size(); ++i) {
            const QString file = QFileInfo(QString::fromLocal8Bit(args[i].c_str())).absoluteFilePath();
            rows.push_back(BasketItem{QFileInfo(file).fileName(), file, QString(), QString(), QString(), file,
                                      QString()});
        }
        pages = int(rows.size());
        QElapsedTimer timer;
        timer.start();
        if (job == Job::Append)
            ok = fncAppendToMultiPageFile(rows, {}, nullptr, out, options.OutputMode, 1, options.TIFFCompression,
                                          options.ColorFormat, options.ProcessEditingList);
        else
            ok = fncWriteMultiPageFile(job == Job::Tiff ? kMultiPageTiff : 1, rows, {}, out, nullptr,
                                       options.TIFFCompression, options.ColorFormat, options.ProcessEditingList);
        ms = timer.elapsed();
    }
    setUiService(nullptr);
    if (!ok) {
        std::fprintf(stderr, "%s failed\n", name);
        return 1;
    }
    std::printf("%s: %d pages, %lld bytes\n", name, pages, static_cast<long long>(QFileInfo(out).size()));
    std::printf("%d pages in %lld ms\n", pages, static_cast<long long>(ms));
    return 0;
}

BenchRegistrar registerPdf("pdf", "pdf OUT FILES...",
                           [](const std::vector<std::string>& a) { return runJob(Job::Pdf, "pdf", a); });
BenchRegistrar registerTiff("tiff", "tiff OUT FILES...",
                            [](const std::vector<std::string>& a) { return runJob(Job::Tiff, "tiff", a); });
BenchRegistrar registerAppend("append", "append TARGET FILES...",
                              [](const std::vector<std::string>& a) { return runJob(Job::Append, "append", a); });

} // namespace
