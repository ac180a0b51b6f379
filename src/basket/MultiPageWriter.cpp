// The multipage writer and appender as the dialogs call them: the rows and
// options are read here, the output job does the pages, and the engine every
// file-format matter.
#include "basket/MultiPageWriter.h"

#include "AppInfo.h"

#include "basket/BasketItem.h"
#include "basket/JobRunner.h"
#include "editing/TaskProcessor.h"
#include "foundation/ErrorHandling.h"
#include "foundation/FileSystem.h"
#include "foundation/PictureLoaders.h"
#include "foundation/StatusWindow.h"
#include "engine/FileKinds.h"
#include "engine/FileNames.h"
#include "engine/FileReplace.h"
#include "engine/ImageCore.h"
#include "engine/AppPaths.h"
#include "platform/UiService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProgressBar>
#include <new>
#include <optional>
#include <vector>

namespace {

QString trapText(const QString& pageFile)
{
    return QStringLiteral("File - '") + fncGetFileName(pageFile) + QLatin1Char('\'');
}

void startProgress(QProgressBar* progress, int rows)
{
    if (!progress)
        return;
    progress->setMaximum(rows);
    progress->setValue(0);
    progress->setVisible(true);
}

void setProgress(const QPointer<QProgressBar>& progress, int value)
{
    if (progress)
        progress->setValue(value);
}

// The job's work box: its own, never a window's.
void prepareWorkBox(ImageCore& box)
{
    box.setAutoZoom(false);
    box.setWorkFolder(AppTempFolder());
}

void hideProgress(QProgressBar* progress)
{
    if (progress)
        progress->setVisible(false);
}

// Names made up for "Append → New file" tried before the run gives up: each
// was free when it was drawn, so only a race with another writer takes one.
constexpr int kNewNameAttempts = 5;

QString noPagesMessage()
{
    return QStringLiteral("None of the pages in the basket could be read."
                          "\r\n"
                          "No file was written.");
}

} // namespace

QString fncWriteFailedMessage(const QString& cause)
{
    // A write the disk refused is not a format matter: its own reason is told instead.
    if (!cause.isEmpty())
        return QStringLiteral("Error while saving to the selected file format!"
                              "\r\n") +
               cause;
    return QStringLiteral("Error while saving to the selected file format!"
                          "\r\n"
                          "Either the file structure/format is not supported, or some source file is corrupt."
                          "\r\n"
                          "Please try with another file");
}

void subReportSkippedPages(const QStringList& rowNames)
{
    if (rowNames.isEmpty())
        return;
    MsgBox(QStringLiteral("These pages could not be read and were left out:"
                          "\r\n") +
               rowNames.join(QStringLiteral("\r\n")),
           vbExclamation, QStringLiteral(APP_TITLE));
}

QString fncAppendFailedMessage(const QString& cause)
{
    if (!cause.isEmpty())
        return QStringLiteral("Error while appending to the selected file!"
                              "\r\n") +
               cause;
    return QStringLiteral("Error while appending to the selected file!"
                          "\r\n"
                          "Either the file structure/format is not supported, or the file itself is corrupt."
                          "\r\n"
                          "Please try with another file");
}

QString fncAppendRefusedMessage(const QString& path, const QString& reason)
{
    if (reason.isEmpty())
        return fncAppendFailedMessage();
    return fncAppendFailedMessage() + QStringLiteral("\r\n\r\n'") + fncShownPath(path) + QStringLiteral("': ") + reason;
}

namespace {

// Why a file cannot take pages before the engine is asked; empty when it may.
QString appendTargetRefusal(const QString& path, bool tiffOrPdf)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return QStringLiteral("it does not exist");
    if (!info.isFile())
        return QStringLiteral("it is not a regular file");
    if (!tiffOrPdf)
        return QStringLiteral("only TIFF and PDF files can take pages");
    return QString();
}

} // namespace

bool fncWriteMultiPageFile(quint8 kind, const std::vector<BasketItem>& rows, const std::vector<TaskRecord>& tasks,
                           const QString& path, QProgressBar* progress, qint16 compression, qint16 colourFormat,
                           quint8 taskOption)
{
    TrappingString = QStringLiteral("Saving to multipage file '") + path + QLatin1Char('\'');
    if (rows.empty())
        return true;
    const bool existed = QFileInfo::exists(path) || QFileInfo(path).isSymLink();
    // The engine puts the new file in place as the run's very last step, so a
    // failed run made no file at the name and nothing is removed there:
    // whatever the name holds now (another user's link included) is not ours.
    const auto dropMadeFile = [&] { hideProgress(progress); };
    TaskFailures taskFailures;
    try {
        startProgress(progress, int(rows.size()));
        OutputJobHooks hooks = fncBasketJobHooks(rows, tasks, progress, taskOption == 1, taskFailures);
        // The user agreed to replace the file with the whole document, not with part of it.
        hooks.discardWhenCancelled = existed;
        const std::vector<OutputPage> pages = fncOutputPages(rows);
        OutputJobResult done;
        subRunJob([&] {
            ImageCore box;
            prepareWorkBox(box);
            done = runDocumentJob(kind == kMultiPageTiff, pages, &box, path, compression, colourFormat, hooks);
        });
        hideProgress(progress);
        if (done.pages == 0) {
            if (done.cancelled)
                return true;
            MsgBox(noPagesMessage(), vbExclamation, QStringLiteral(APP_TITLE));
            return false;
        }
        subReportSkippedPages(done.skipped);
        subReportTaskFailures(taskFailures);
        return true;
    } catch (const RuntimeError& e) {
        dropMadeFile();
        MsgBox(fncWriteFailedMessage(filereplace::causeOf(e)), vbCritical, QStringLiteral(APP_TITLE));
        return false;
    } catch (const std::bad_alloc&) {
        dropMadeFile();
        MsgBox(fncWriteFailedMessage(), vbCritical, QStringLiteral(APP_TITLE));
        return false;
    } catch (...) {
        // A fault of the program: the caller's trap reports it.
        dropMadeFile();
        throw;
    }
}

QString fncNewFileTarget(const QString& path)
{
    const QString base = fncRemoveExtension(path);
    const QString ext = fncGetExtension(path);
    const QString target = base + QStringLiteral("_new.") + ext;
    // Another name is drawn when that is taken: an existing file is never the target.
    if (!fncPathExists(target, true) && !QFileInfo(target).isSymLink())
        return target;
    return filereplace::freeNumberedName(base + QLatin1Char('_'), QLatin1Char('.') + ext);
}

bool fncAppendToMultiPageFile(const std::vector<BasketItem>& rows, const std::vector<TaskRecord>& tasks,
                              QProgressBar* progress, QString path, quint8 outputMode, quint8 appendMode,
                              qint16 compression, qint16 colourFormat, quint8 taskOption)
{
    TrappingString = QStringLiteral("Saving to multipage file '") + path + QLatin1Char('\'');
    const QString ext = fncGetExtension(path).toLower();
    const bool tiff = fncIsTiffExtension(ext);
    const bool pdf = fncIsPdfExtension(ext);
    // Only an existing TIFF or PDF can take pages; anything else is told, not passed over.
    if (const QString refusal = appendTargetRefusal(path, tiff || pdf); !refusal.isEmpty()) {
        MsgBox(fncAppendRefusedMessage(path, refusal), vbCritical, QStringLiteral(APP_TITLE));
        return false;
    }
    TaskFailures taskFailures;
    try {
        // A new file beside the chosen one, or the chosen one itself (through
        // its links); the pages go into a work copy that replaces it only
        // when the run ends.
        QString target = outputMode == 1 ? fncNewFileTarget(path) : path;
        if (!rows.empty())
            startProgress(progress, int(rows.size()));
        const OutputJobHooks hooks = fncBasketJobHooks(rows, tasks, progress, taskOption == 1, taskFailures);
        const std::vector<OutputPage> pages = fncOutputPages(rows);
        OutputJobResult done;
        for (int attempt = 1;; ++attempt) {
            try {
                subRunJob([&] {
                    // A name made up here is only ever a new file: one that took it after the look above stays.
                    std::optional<filereplace::NewFilesOnly> fresh;
                    if (outputMode == 1)
                        fresh.emplace();
                    ImageCore box;
                    prepareWorkBox(box);
                    done = runInsertionJob(pages, &box, path, target, pdf, appendMode == 0, outputMode == 1,
                                           compression, colourFormat, hooks);
                });
                break;
            } catch (const filereplace::NameTaken&) {
                if (outputMode != 1 || attempt >= kNewNameAttempts)
                    throw;
                target = fncNewFileTarget(path);
                if (!rows.empty())
                    startProgress(progress, int(rows.size()));
            }
        }
        hideProgress(progress);
        subReportSkippedPages(done.skipped);
        subReportTaskFailures(taskFailures);
        return true;
    } catch (const RuntimeError& e) {
        hideProgress(progress);
        // A file that cannot grow any more is told as such, not as a damaged one.
        // A write the disk refused tells its cause; otherwise the engine's own
        // reason (damaged, encrypted) goes under the format text.
        const QString cause = filereplace::causeOf(e);
        QString told;
        if (e.number() == kErrTooLarge)
            told = QStringLiteral("Error while appending to the selected file!\r\n") + e.description();
        else if (!cause.isEmpty())
            told = fncAppendFailedMessage(cause);
        else
            told = fncAppendRefusedMessage(path, e.description());
        MsgBox(told, vbCritical, QStringLiteral(APP_TITLE));
        return false;
    } catch (const std::bad_alloc&) {
        hideProgress(progress);
        MsgBox(fncAppendFailedMessage(), vbCritical, QStringLiteral(APP_TITLE));
        return false;
    } catch (...) {
        // A fault of the program: the caller's trap reports it.
        hideProgress(progress);
        throw;
    }
}

std::vector<OutputPage> fncOutputPages(const std::vector<BasketItem>& rows)
{
    std::vector<OutputPage> out;
    out.reserve(rows.size());
    for (const BasketItem& row : rows)
        out.push_back({row.PageFile, row.FileName});
    return out;
}

OutputJobHooks fncBasketJobHooks(const std::vector<BasketItem>& rows, const std::vector<TaskRecord>& tasks,
                                 QProgressBar* progress, bool applyTasks, TaskFailures& taskFailures)
{
    OutputJobHooks hooks;
    hooks.rowStarting = [&rows](int row) {
        const QString text = trapText(rows[size_t(row - 1)].PageFile);
        subOnWindowThread([&] { TrappingString = text; });
    };
    // Set by the status window's Cancel on the window thread, read here before each row.
    hooks.cancelRequested = [] { return fncCheckCancel(); };
    hooks.rowDone = [shown = QPointer<QProgressBar>(progress)](int row) {
        subOnWindowThread([&] { setProgress(shown, row); });
    };
    if (applyTasks)
        hooks.applyTasks = [&rows, &tasks, &taskFailures](ImageCore* box, int row) {
            subProcessTasksOfPage(tasks, box, rows[size_t(row - 1)].FileName, taskFailures);
        };
    return hooks;
}
