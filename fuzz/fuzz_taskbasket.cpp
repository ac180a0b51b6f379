// Fuzz target: opening a task basket file (.tbf) into the three task lists,
// as the Open command of the editing mode does. A file that opens must leave
// rows that save back to bytes reading as the same tasks; a file that does
// not open must leave the lists as they were.
#include "editing/TaskBasketFile.h"
#include "editing/TaskList.h"
#include "editing/TaskRecord.h"
#include "engine/RuntimeError.h"
#include "editing/TaskListViews.h"
#include "platform/UiService.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTreeWidget>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

// The error report a failed open shows is answered at once.
class SilentUi : public UiService {
public:
    int messageBox(QWidget*, const QString&, int, const QString&) override { return vbOK; }
    int execDialog(QDialog*) override { return 0; }
    bool openUrl(const QUrl&) override { return false; }
};

QString g_path;
std::unique_ptr<QTreeWidget> g_edit, g_preview, g_batch;
std::unique_ptr<TaskList> g_tasks;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    static SilentUi silent;
    setUiService(&silent);
    g_path = QDir::tempPath() + QStringLiteral("/fuzz_taskbasket_%1.tbf").arg(QCoreApplication::applicationPid());
    g_edit = std::make_unique<QTreeWidget>();
    g_preview = std::make_unique<QTreeWidget>();
    g_batch = std::make_unique<QTreeWidget>();
    g_tasks = std::make_unique<TaskList>();
    subShowTaskList(g_tasks.get(), g_edit.get(), g_preview.get(), g_batch.get());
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
    // One known task in the lists before each open.
    g_tasks->clear();
    TaskRecord before;
    before.code = kTaskRotate;
    before.TaskIconKey = QStringLiteral("rotate");
    g_tasks->append(before);
    const std::vector<TaskRecord> old = g_tasks->records();

    if (!fncOpenTaskBasket(g_path, *g_tasks)) {
        if (g_tasks->records() != old || g_batch->topLevelItemCount() != 1)
            std::abort();
        return 0;
    }
    const std::vector<TaskRecord> opened = g_tasks->records();
    if (g_edit->topLevelItemCount() != int(opened.size()) || g_preview->topLevelItemCount() != int(opened.size()) ||
        g_batch->topLevelItemCount() != int(opened.size()))
        std::abort();
    QByteArray saved;
    try {
        saved = fncTaskBasketBytes(opened);
    } catch (const RuntimeError&) {
        return 0; // a text that cannot be stored is refused, not written
    }
    if (fncParseTaskBasket(saved) != opened)
        std::abort();
    return 0;
}
