// zeraduvir-bench tasks IN OUT TASKFILE: loads IN, applies the task basket
// file with the task processor (every row), saves OUT by its extension.
// Prints the load, apply and save times, the whole time last.
#include "BenchRegistry.h"
#include "basket/MultiPageWriter.h"
#include "editing/Artwork.h"
#include "editing/TaskBasketFile.h"
#include "editing/TaskProcessor.h"
#include "foundation/BasketListFiles.h"
#include "engine/ImageCore.h"

#include <QElapsedTimer>
#include <cstdio>

namespace {

// Runs one load, edit and save pass over a single image and reports how long the stages took. The
// task list is parsed and the start-up artwork drawn before the clock starts, so neither counts
// towards the times. One box then carries the page from the loader through the tasks to the save.
// The exit status is 2 for a wrong argument count, 1 for an unreadable input, a failed task or a
// RuntimeError, and 0 otherwise.
int runTasks(const std::vector<std::string>& args)
{
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: zeraduvir-bench tasks IN OUT TASKFILE\n");
        return 2;
    }
    const QString in = QString::fromLocal8Bit(args[0].c_str());
    const QString out = QString::fromLocal8Bit(args[1].c_str());
    const QString taskFile = QString::fromLocal8Bit(args[2].c_str());
    ConsoleUi console;
    // console lives in this stack frame, so the service is set back to null before returning, or
    // it would point at a dead object.
    setUiService(&console);
    int status = 0;
    try {
        const std::vector<TaskRecord> tasks = fncParseTaskBasket(fncReadListFileBytes(taskFile));
        frmFrameDummy(); // the artwork is drawn at start-up, not inside the timing
        QElapsedTimer total;
        total.start();
        ImageCore box;
        if (!fncLoadBasketPage(in, &box)) {
            std::fprintf(stderr, "cannot read %s\n", args[0].c_str());
            setUiService(nullptr);
            return 1;
        }
        const QSize before(box.PixelWidth(), box.PixelHeight());
        const qint64 loaded = total.elapsed();
        TaskFailure failure;
        // A failed task is reported and turns the exit status to 1, but the run goes on: the box
        // is still saved as the tasks left it, and the times are still printed.
        if (!fncApplyTasks(tasks, &box, 0, &failure)) {
            std::fprintf(stderr, "task %d (%s) failed: %s\n", failure.row, qPrintable(failure.taskName),
                         qPrintable(failure.description));
            status = 1;
        }
        // The readings are running totals, so a stage is the difference of two: with loaded 120,
        // applied 500 and ms 650, the line says load 120, tasks 380, save 150.
        const qint64 applied = total.elapsed();
        box.SaveImageFile(out);
        const qint64 ms = total.elapsed();
        std::printf("load %lld ms, %zu tasks %lld ms, save %lld ms\n", static_cast<long long>(loaded), tasks.size(),
                    static_cast<long long>(applied - loaded), static_cast<long long>(ms - applied));
        std::printf("%dx%d -> %dx%d in %lld ms\n", before.width(), before.height(), box.PixelWidth(), box.PixelHeight(),
                    static_cast<long long>(ms));
    } catch (const RuntimeError& e) {
        std::fprintf(stderr, "error %ld: %s\n", e.number(), qPrintable(e.description()));
        status = 1;
    }
    setUiService(nullptr);
    return status;
}

BenchRegistrar registerTasks("tasks", "tasks IN OUT TASKFILE", runTasks);

} // namespace
