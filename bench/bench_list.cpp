// zeraduvir-bench list FOLDER [thumbs|details] [shown]: the folder list of the
// main window filled from a folder, the way choosing the folder fills it;
// "shown" lists into the window on the screen, its views laid out as rows come.
#include "BenchRegistry.h"
#include "foundation/SettingsRecord.h"
#include "mainwindow/FolderPane.h"
#include "mainwindow/frmMain.h"
#include "engine/AppPaths.h"
#include "platform/UiService.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cstdio>
#include <memory>

namespace {

int runList(const std::vector<std::string>& args)
{
    if (args.empty() || args.size() > 3 || (args.size() >= 2 && args[1] != "thumbs" && args[1] != "details") ||
        (args.size() == 3 && args[2] != "shown")) {
        std::fprintf(stderr, "usage: zeraduvir-bench list FOLDER [thumbs|details] [shown]\n");
        return 2;
    }
    const bool shown = args.size() == 3;
    const QString folder = QDir(QString::fromLocal8Bit(args[0].c_str())).absolutePath();
    if (!QDir(folder).exists()) {
        std::fprintf(stderr, "no such folder: %s\n", args[0].c_str());
        return 2;
    }
    const bool details = args.size() >= 2 && args[1] == "details";
    ConsoleUi console;
    setUiService(&console);
    // Settings and work files of this run stay out of the program folder.
    QTemporaryDir programFolder;
    setAppPath(programFolder.path());
    int rows = 0;
    qint64 ms = 0;
    QSize thumbs;
    {
        frmMain form;
        if (form.refused()) {
            setUiService(nullptr);
            return 1;
        }
        SettingsRecord.FolderViewOptions.ViewMode = details ? 3 : 0;
        form.folderPane()->CurrentFolder = folder;
        if (shown) {
            form.resize(1024, 700);
            form.show();
            // The first showing lists its last folder: let that pass before timing this one.
            for (int i = 0; i < 20; ++i)
                QCoreApplication::processEvents();
        }
        QElapsedTimer timer;
        timer.start();
        form.folderPane()->subShowFilesInFolder(folder);
        ms = timer.elapsed();
        rows = form.folderPane()->lvFolder->topLevelItemCount();
        thumbs = QSize(form.folderPane()->FolderThumbWidth, form.folderPane()->FolderThumbHeight);
    }
    setUiService(nullptr);
    std::printf("%s view%s, %d x %d thumbnails\n", details ? "details" : "thumbnail", shown ? " (shown)" : "",
                thumbs.width(), thumbs.height());
    std::printf("%d files in %lld ms\n", rows, static_cast<long long>(ms));
    return 0;
}

BenchRegistrar registerList("list", "list FOLDER [thumbs|details] [shown]", runList);

} // namespace
