// The multipage writer and appender. Pages go one at a time through the work
// box; the engine does every file-format matter and writes beside the target.
#include "basket/MultiPageWriter.h"

#include "AppInfo.h"

#include "basket/BasketItem.h"
#include "controls/ListViewHelpers.h"
#include "editing/TaskProcessor.h"
#include "foundation/ErrorHandling.h"
#include "foundation/FileSystem.h"
#include "foundation/PictureLoaders.h"
#include "foundation/StatusWindow.h"
#include "platform/FileKinds.h"
#include "platform/FileReplace.h"
#include "platform/ImageCore.h"
#include "platform/UiService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QTreeWidget>
#include <vector>

namespace {

// The rows, taken once: rows removed while the job lets events run must not
// pull pages from under it.
std::vector<BasketItem> basketRows(QTreeWidget* pages)
{
    std::vector<BasketItem> rows;
    for (int i = 0; i < pages->topLevelItemCount(); ++i)
        rows.push_back(fncBasketItem(pages->topLevelItem(i)));
    return rows;
}

bool engineLoads(const QString& path)
{
    static const QStringList known = {QStringLiteral("tiff"), QStringLiteral("tif"), QStringLiteral("jpeg"),
                                      QStringLiteral("jpg"),  QStringLiteral("psd"), QStringLiteral("bmp"),
                                      QStringLiteral("pcx"),  QStringLiteral("gif"), QStringLiteral("png")};
    return known.contains(fncGetExtension(path).toLower());
}

// Loads one page into the box and applies the tasks when asked. False when
// neither the engine nor the picture loader can read it (the row is skipped).
bool loadPage(const QString& pageFile, QTreeWidget* pages, QTreeWidget* taskList, ImageCore* box, quint8 taskOption,
              const QString& rowName, TaskFailures& failures)
{
    if (!fncLoadBasketPage(pageFile, box))
        return false;
    if (taskOption == 1)
        subProcessTasksOfPage(pages, taskList, box, rowName, failures);
    return true;
}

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

void setProgress(QProgressBar* progress, int value)
{
    if (progress)
        progress->setValue(value);
}

void hideProgress(QProgressBar* progress)
{
    if (progress)
        progress->setVisible(false);
}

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

bool fncWriteMultiPageFile(quint8 kind, QTreeWidget* pages, QTreeWidget* taskList, ImageCore* box, const QString& path,
                           QProgressBar* progress, qint16 compression, qint16 colourFormat, quint8 taskOption)
{
    TrappingString = QStringLiteral("Saving to multipage file '") + path + QLatin1Char('\'');
    const std::vector<BasketItem> rows = basketRows(pages);
    if (rows.empty())
        return true;
    const bool existed = QFileInfo::exists(path) || QFileInfo(path).isSymLink();
    try {
        // Every run starts from an empty document, so no page of an earlier
        // run can reach this file.
        box->DiscardPendingPages();
        box->setColourFormat(colourFormat);
        box->setTiffCompressionMode(compression);
        box->setOpenPageNumber(1);
        startProgress(progress, int(rows.size()));
        int added = 0;
        bool cancelled = false;
        QStringList skipped;
        TaskFailures taskFailures;
        QString title; // the first page's name
        for (int i = 1; i <= int(rows.size()); ++i) {
            const QString& pageFile = rows[size_t(i - 1)].PageFile;
            TrappingString = trapText(pageFile);
            if (fncCheckCancel()) {
                cancelled = true;
                break;
            }
            // A JPEG that no task changes goes into the PDF as its bytes are, undecoded.
            const bool unchanged = kind != kMultiPageTiff && taskOption != 1 && box->AppendPdfPageUnchanged(pageFile);
            if (unchanged ||
                loadPage(pageFile, pages, taskList, box, taskOption, rows[size_t(i - 1)].FileName, taskFailures)) {
                // The tasks may have changed the image's format.
                box->setColourFormat(colourFormat);
                box->setTiffCompressionMode(compression);
                if (kind == kMultiPageTiff)
                    box->AppendTiffPage(i);
                else if (!unchanged)
                    box->AppendPdfPage(i);
                if (++added == 1)
                    title = rows[size_t(i - 1)].FileName;
            } else {
                skipped << rows[size_t(i - 1)].FileName;
            }
            setProgress(progress, i);
        }
        if (added == 0) {
            box->DiscardPendingPages();
            hideProgress(progress);
            if (cancelled)
                return true;
            MsgBox(noPagesMessage(), vbExclamation, QStringLiteral(APP_TITLE));
            return false;
        }
        if (kind == kMultiPageTiff) {
            box->WritePendingTiff(path);
        } else {
            box->setDocumentTitle(title);
            box->WritePendingPdf(path);
        }
        hideProgress(progress);
        subReportSkippedPages(skipped);
        subReportTaskFailures(taskFailures);
        return true;
    } catch (...) {
        box->DiscardPendingPages();
        hideProgress(progress);
        // The engine replaces a file only when the new one is complete, so an
        // existing file is still the user's own; only a file this run made goes.
        const QString cause = filereplace::causeOf(std::current_exception());
        if (!existed && QFileInfo::exists(path))
            QFile::remove(path);
        MsgBox(fncWriteFailedMessage(cause), vbCritical, QStringLiteral(APP_TITLE));
        return false;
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

bool fncAppendToMultiPageFile(QTreeWidget* pages, QTreeWidget* taskList, ImageCore* box, QProgressBar* progress,
                              QString path, quint8 outputMode, quint8 appendMode, qint16 compression,
                              qint16 colourFormat, quint8 taskOption)
{
    TrappingString = QStringLiteral("Saving to multipage file '") + path + QLatin1Char('\'');
    const QString ext = fncGetExtension(path).toLower();
    const bool tiff = fncIsTiffExtension(ext);
    const bool pdf = fncIsPdfExtension(ext);
    // Only an existing TIFF or PDF can take pages; anything else is told, not passed over.
    if ((!tiff && !pdf) || !QFileInfo(path).isFile()) {
        MsgBox(fncAppendFailedMessage(), vbCritical, QStringLiteral(APP_TITLE));
        return false;
    }
    const std::vector<BasketItem> rows = basketRows(pages);
    try {
        // A new file beside the chosen one, or the chosen one itself (through
        // its links); all insertions go into a work copy that replaces it only
        // when the run ends.
        const QString target = outputMode == 1 ? fncNewFileTarget(path) : path;
        filereplace::BesideFile out(target);
        out.copyFrom(path);
        const QString work = out.path();
        int inserted = 0;
        QStringList skipped;
        TaskFailures taskFailures;
        if (!rows.empty()) {
            box->ClearImage();
            box->setTiffCompressionMode(compression);
            box->setColourFormat(colourFormat);
            startProgress(progress, int(rows.size()));
            for (int i = 1; i <= int(rows.size()); ++i) {
                const QString& pageFile = rows[size_t(i - 1)].PageFile;
                TrappingString = trapText(pageFile);
                if (fncCheckCancel())
                    break;
                if (loadPage(pageFile, pages, taskList, box, taskOption, rows[size_t(i - 1)].FileName, taskFailures)) {
                    box->setTiffCompressionMode(compression);
                    box->setColourFormat(colourFormat);
                    // In front: after the basket pages already in, so a skipped
                    // row never splits them.
                    const int position = appendMode == 0 ? inserted + 1 : 0;
                    if (tiff) {
                        box->SetExifTag(QStringLiteral("Software"), QStringLiteral(APP_TITLE));
                        box->InsertIntoTiffFile(work, work, position);
                    } else {
                        box->InsertIntoPdfFile(work, work, position);
                    }
                    ++inserted;
                } else {
                    skipped << rows[size_t(i - 1)].FileName;
                }
                setProgress(progress, i);
            }
            hideProgress(progress);
        }
        if (inserted > 0)
            out.expectSize(-1); // each insertion checked its own result
        if (inserted > 0 || outputMode == 1)
            out.commit();
        box->DiscardPendingPages();
        subReportSkippedPages(skipped);
        subReportTaskFailures(taskFailures);
        return true;
    } catch (...) {
        const QString cause = filereplace::causeOf(std::current_exception());
        hideProgress(progress);
        box->DiscardPendingPages();
        // A file that cannot grow any more is told as such, not as a damaged one.
        QString tooLarge;
        try {
            throw;
        } catch (const RuntimeError& e) {
            if (e.number() == kErrTooLarge)
                tooLarge = QStringLiteral("\r\n") + e.description();
        } catch (...) {
        }
        MsgBox(tooLarge.isEmpty() ? fncAppendFailedMessage(cause)
                                  : QStringLiteral("Error while appending to the selected file!") + tooLarge,
               vbCritical, QStringLiteral(APP_TITLE));
        return false;
    }
}

bool fncLoadBasketPage(const QString& pageFile, ImageCore* box)
{
    if (engineLoads(pageFile)) {
        try {
            box->OpenImageFile(pageFile);
            if (box->ImageLoaded() && !box->LoadAbandoned())
                return true;
        } catch (const RuntimeError& e) {
            if (e.number() != kErrCannotDecode)
                throw;
        }
    }
    long w = 0, h = 0;
    QImage picture;
    try {
        picture = LoadPicRaising(pageFile, kSizeNatural, -1, -1, 0xFFFFFF, w, h);
    } catch (const std::exception&) {
        picture = QImage();
    }
    if (picture.isNull())
        return false;
    box->setBitmapHandle(picture);
    return true;
}
