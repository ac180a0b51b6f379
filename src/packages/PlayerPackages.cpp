/*
 * Builds player packages, each a player program followed by JPEG pictures, an options record, an
 * index and a trailer. The two package writers fetch the player and turn the options into bytes
 * first, then pictureJpeg makes a temporary JPEG of each source, takeWorkFile reads and deletes
 * it, and a PackageFile takes the bytes and replaces the target on commit. MkSaver and
 * subMakeEffectExe put the questions and error reports around those writers. The picture work runs
 * through subRunJob, so code there reaches windows and shared report text through
 * subOnWindowThread.
 */
#include "packages/PlayerPackages.h"

#include "AppInfo.h"
#include "basket/BasketItem.h"
#include "basket/JobRunner.h"
#include "basket/MultiPageWriter.h"
#include "basket/OutputJob.h"
#include "editing/TaskProcessor.h"
#include "engine/AppPaths.h"
#include "engine/FileReplace.h"
#include "engine/ImageCore.h"
#include "engine/ImageOutput.h"
#include "foundation/CommonDialogs.h"
#include "foundation/ErrorHandling.h"
#include "foundation/FileSystem.h"
#include "foundation/SettingsRecord.h"
#include "foundation/StatusWindow.h"
#include "platform/UiService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <cerrno>
#include <memory>
#include <new>

SaverOptionsType SaverOptions;
// Turned into bytes inside the job that subMakeEffectExe starts, after that method has tested the
// length of the text.
EffectsOptionsType EffectsOptions;

namespace {

// Gives the whole file or raises; an empty file gives an empty array, so emptiness alone is no
// sign of failure.
QByteArray readWhole(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot read %1").arg(path));
    QByteArray bytes = f.readAll();
    // readAll hands back whatever it got without telling of a failure, so the error state is
    // tested afterwards. Without this a half-read player or picture would go into the package.
    if (f.error() != QFileDevice::NoError)
        RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot read %1").arg(path));
    return bytes;
}

// A picture's work file read and removed, read or not.
QByteArray takeWorkFile(const QString& path)
{
    QByteArray bytes;
    try {
        bytes = readWhole(path);
    } catch (...) {
        filereplace::removeWorkFile(path);
        throw;
    }
    filereplace::removeWorkFile(path);
    return bytes;
}

QString greetingResourceName(qint16 style)
{
    // The order follows the GreetingStyle values, so style 2 (kGreetingRainingText) gives
    // "FALLINGTEXT". The names must also stand in the effects list of fncPlayerProgram, which
    // refuses others.
    static const char* const names[] = {"SIMPLE", "WATERY", "FALLINGTEXT", "CLOCK"};
    if (style < 0 || style > 3)
        RAISE_ERROR(kErrBadArgument, QStringLiteral("Unknown greeting style %1").arg(style));
    return QLatin1String(names[style]);
}

// The target's extension as the package kind needs it; the test is made in
// lower case, so ".SCR" stays as typed.
QString withExtension(const QString& path, const QString& extension)
{
    // The extension must be four characters long, dot included, and in lower case for the
    // comparison to work. "show.SCR" stays as it is, while "show.exe" asked for as ".scr" becomes
    // "show.exe.scr".
    return path.right(4).toLower() == extension ? path : path + extension;
}

QString overwriteQuestion(const QString& path, const char* verb)
{
    return QStringLiteral("This File ('") + path + QStringLiteral("') Already Exists!") + QStringLiteral("\r\n") +
           QStringLiteral("Would You Like To ") + QLatin1String(verb) + QStringLiteral(" It?");
}

// One basket row as the package needs it, taken before the run lets events in.
struct PackageRow {
    // Shown as progress, written to the index as the picture's name and used in the failure lines;
    // the picture itself is loaded from pageFile.
    QString fileName;
    QString pageFile;
};

QList<PackageRow> packageRows(const std::vector<BasketItem>& pages)
{
    QList<PackageRow> rows;
    for (const BasketItem& item : pages)
        rows << PackageRow{item.FileName, item.PageFile};
    return rows;
}

// The package file being written beside its target.
struct PackageFile {
    // The order of these three members matters: file takes its path from part, and writer keeps a
    // reference to file. They are also destroyed in reverse, so the file is closed before part
    // goes away.
    filereplace::BesideFile part;
    QFile file;
    PackageWriter writer;
    explicit PackageFile(const QString& target) : part(target), file(part.path()), writer(file)
    {
        // A package is a program: its readers may run it.
        part.grantExecute();
        // Cleared first, so that a number left by an earlier call is not told as the cause of this
        // failure.
        errno = 0;
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            RAISE_ERROR(kErrFileAccess,
                        QStringLiteral("Cannot write %1: %2").arg(target, fncWriteFailureCause(file, errno)));
    }
    // Has to come after writer.finish. A PackageFile that is destroyed without it never takes the
    // target's place.
    void commit(const QString& target)
    {
        errno = 0;
        // QFile buffers its writes, so a failure such as a full disk may show only here, after the
        // writer's own calls went through.
        if (!file.flush()) {
            // Kept at once, since the next call may change errno before the message is built.
            const int err = errno;
            part.raiseIfDiskFull();
            RAISE_ERROR(kErrFileAccess,
                        QStringLiteral("Cannot write %1: %2").arg(target, fncWriteFailureCause(file, err)));
        }
        // Closed before the part file takes the target's name, so nothing is written to it after
        // that.
        file.close();
        part.commit();
    }
};

} // namespace

QString fncPlayerProgramName(const QString& resourceName)
{
    return QStringLiteral("zeraduvir-player-") + resourceName.toLower();
}

// Type and name must fit together: "CUSTOM" with "CLOCK" is refused as a bad argument before any
// path is built. A known program that is in neither place raises file not found instead.
QByteArray fncPlayerProgram(const QString& resourceType, const QString& resourceName)
{
    static const QStringList custom = {QStringLiteral("SAVER"), QStringLiteral("SLIDE")};
    static const QStringList effects = {QStringLiteral("SIMPLE"), QStringLiteral("WATERY"),
                                        QStringLiteral("FALLINGTEXT"), QStringLiteral("CLOCK")};
    const bool known = (resourceType == QLatin1String("CUSTOM") && custom.contains(resourceName)) ||
                       (resourceType == QLatin1String("EFFECTS_EXE") && effects.contains(resourceName));
    if (!known)
        RAISE_ERROR(kErrBadArgument, QStringLiteral("No player program %1 of type %2").arg(resourceName, resourceType));
    const QString name = fncPlayerProgramName(resourceName);
    const QString exeDir = QCoreApplication::applicationDirPath();
    // cleanPath resolves the "..", so an executable in /opt/app/bin looks in
    // /opt/app/libexec/zeraduvir, and the error message shows that plain path.
    const QStringList places = {exeDir + QLatin1Char('/') + name,
                                QDir::cleanPath(exeDir + QStringLiteral("/../libexec/zeraduvir/") + name)};
    // The first place that holds the file wins. If that file cannot be read, readWhole raises and
    // the second place is not tried.
    for (const QString& place : places)
        if (QFileInfo(place).isFile())
            return readWhole(place);
    RAISE_ERROR(kErrFileNotFound, QStringLiteral("The player program %1 is missing; it was looked for as %2")
                                      .arg(name, places.join(QStringLiteral(" and "))));
}

namespace {

// The JPEG of one picture in the work folder (see SaveTempJPEG). A picture
// that cannot be loaded gives "" and its reason in *unreadable; any other
// failure raises. A task that fails is reported and the picture goes on
// without it.
QString pictureJpeg(const QString& sourcePath, qint16 pictureNumber, qint16 quality, quint8 taskOption,
                    const PackageWorkspace& workspace, QString* unreadable)
{
    QString jpegPath;
    // A work file of this session: two runs never share one, and a start after a
    // killed run removes it.
    try {
        // The number only makes the name easier to recognise: picture 12 asks for "temp00012" with
        // ".jpg".
        jpegPath = filereplace::createWorkFile(
            AppTempFolder(), QStringLiteral("temp000") + QString::number(pictureNumber), QStringLiteral(".jpg"));
    } catch (const filereplace::WriteError& e) {
        RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot write in %1: %2").arg(AppTempFolder(), e.cause()));
    }
    // The work file exists from here on. Each way out except the successful return removes it,
    // because the caller then gets no path to delete.
    try {
        ImageCore work;
        work.setAutoZoom(false);
        work.setWorkFolder(AppTempFolder());
        ImageCore* box = &work;
        if (!fncLoadBasketPage(sourcePath, box)) {
            filereplace::removeWorkFile(jpegPath);
            *unreadable = fncPageFileGone(sourcePath)
                              ? QStringLiteral("The picture '%1' no longer exists").arg(sourcePath)
                              : QStringLiteral("The picture '%1' cannot be read").arg(sourcePath);
            return QString();
        }
        TaskFailure failure;
        // A task list that fails does not end the picture: the report goes to the window thread,
        // and the box is saved as the tasks left it, provided it still holds an image.
        if (taskOption == 1 && !fncApplyTasks(workspace.tasks, box, workspace.taskStopRow, &failure))
            subOnWindowThread([&] {
                subGlobalErrorHandler(fncTaskFailureText(failure), failure.number, failure.line,
                                      QStringLiteral("subProcessPages"), failure.file);
            });
        // Tested again because the tasks ran after the load; saving needs an image in the box.
        if (!box->ImageLoaded()) {
            filereplace::removeWorkFile(jpegPath);
            *unreadable = QStringLiteral("The picture '%1' cannot be read").arg(sourcePath);
            return QString();
        }
        // Colour format and quality are settings of the box that the save uses, so they come
        // before SaveImageFile.
        box->setColourFormat(0);
        box->setJpegSaveQuality(quality);
        box->SaveImageFile(jpegPath);
        return jpegPath;
    } catch (...) {
        filereplace::removeWorkFile(jpegPath);
        throw;
    }
}

// One line of the message for a picture that did not go in.
QString failureLine(const QString& rowName, const QString& why)
{
    return QStringLiteral("'%1': %2").arg(rowName, why);
}

} // namespace

QString SaveTempJPEG(const QString& sourcePath, qint16 pictureNumber, qint16 quality, quint8 taskOption,
                     const PackageWorkspace& workspace)
{
    // The reason for an unreadable picture is dropped here; the caller sees only the empty path.
    // Other failures are reported below and give an empty path too.
    QString unreadable;
    try {
        return pictureJpeg(sourcePath, pictureNumber, quality, taskOption, workspace, &unreadable);
    } catch (...) {
        // The exception was caught on this thread but is reported on the window thread, so it is
        // carried over as an exception_ptr.
        const std::exception_ptr error = std::current_exception();
        subOnWindowThread([&] { reportException(error, QStringLiteral("modScreensaver.SaveTempJPEG")); });
        return QString();
    }
}

PackageRunResult fncWriteSaverPackage(quint8 packageType, const QString& target, const PackageWorkspace& workspace,
                                      qint16 quality, quint8 taskOption, frmStatus* status)
{
    // The job fills this through a reference, along with the other locals it captures, so the code
    // relies on subRunJob coming back only when the job is over.
    PackageRunResult result;
    // Read before the job starts, so a missing player fails at once and not after all the pictures
    // have been made.
    const QByteArray player =
        fncPlayerProgram(QStringLiteral("CUSTOM"),
                         packageType == kPackageScreensaver ? QStringLiteral("SAVER") : QStringLiteral("SLIDE"));
    // Taken now: the options window may change them while the pictures are made.
    const QByteArray options = fncSaverOptionsBytes(SaverOptions);
    const QList<PackageRow> rows = packageRows(workspace.pages);
    // Turns null when the progress window is destroyed. The pointer is therefore tested again in
    // each call on the window thread, not once for the whole run.
    const QPointer<frmStatus> shown(status);
    if (shown) {
        shown->pbQueue->setMaximum(int(rows.size()));
        shown->pbQueue->setValue(0);
        shown->pbQueue->setVisible(true);
    }
    subRunJob([&] {
        // Made inside the job, so an exception that leaves the job also drops the unfinished
        // package.
        PackageFile package(target);
        package.writer.addPlayer(player);
        QStringList failed;
        // Counts from 1 because i is also the picture number and the progress value; the row is at
        // i - 1.
        for (int i = 1; i <= rows.size(); ++i) {
            const PackageRow& row = rows[i - 1];
            subOnWindowThread([&] {
                if (shown)
                    shown->lblMessage->setText(row.fileName);
            });
            // Asked once per picture, so a picture already begun is completed. The pictures packed
            // before the cancel still go through finish and commit below, and the result is marked
            // cancelled.
            if (fncCheckCancel()) {
                result.cancelled = true;
                break;
            }
            // A picture that does not go in is named at the end, and the package is not written.
            try {
                QString unreadable;
                const QString jpeg =
                    pictureJpeg(row.pageFile, static_cast<qint16>(i), quality, taskOption, workspace, &unreadable);
                // An empty path becomes an error, so an unreadable picture takes the same way into
                // the failed list as one that raises.
                if (jpeg.isEmpty())
                    RAISE_ERROR(kErrCannotDecode, unreadable);
                const QByteArray bytes = takeWorkFile(jpeg);
                // The report text is shared with the window side, so it is changed on the window
                // thread.
                subOnWindowThread(
                    [&] { TrappingString = QStringLiteral("Current file - '") + row.pageFile + QLatin1Char('\''); });
                package.writer.addPicture(row.fileName, bytes);
                ++result.pictures;
            } catch (const RuntimeError& e) {
                // The loop goes on after a failure, so that one message can name all the pictures
                // that failed and not just the first.
                failed << failureLine(row.fileName, e.description());
            } catch (const std::bad_alloc&) {
                failed << failureLine(row.fileName, QStringLiteral("Out of memory"));
            }
            // Progress moves on for failed pictures too, so the bar counts rows handled, not
            // pictures packed.
            subOnWindowThread([&] {
                if (shown)
                    shown->pbQueue->setValue(i);
            });
        }
        subOnWindowThread([&] {
            if (shown) {
                shown->lblStatus->setText(QStringLiteral("Saving Options..."));
                shown->pbQueue->setVisible(false);
            }
        });
        // The total is failed plus packed, not the row count, as a cancel may leave rows untried:
        // 1 failed and 2 packed gives "1 of 3". The last two texts go in with one arg call, so a
        // percent sign in a picture's name is not taken for a place marker.
        if (!failed.isEmpty())
            RAISE_ERROR(kErrFileAccess,
                        QStringLiteral("%1 was not written: %2 of %3 pictures could not be put in, so %4.\n%5")
                            .arg(target)
                            .arg(failed.size())
                            .arg(failed.size() + result.pictures)
                            .arg(fncFileExists(target) ? QStringLiteral("the file there is kept as it was")
                                                       : QStringLiteral("no file was made"),
                                 failed.join(QLatin1Char('\n'))));
        package.writer.finish(options);
        package.commit(target);
    });
    return result;
}

void MkSaver(quint8& packageType, const PackageWorkspace& workspace)
{
    // Declared outside the trapped block and empty until the questions are answered; an early
    // return leaves it null, and the final reset then does nothing.
    std::unique_ptr<frmStatus> status;
    trapErrors(QStringLiteral("modScreensaver.MkSaver"), [&] {
        const bool saver = packageType == kPackageScreensaver;
        FileDialogRequest request{saver ? QStringLiteral("Save ScreenSaver As...") : QStringLiteral("Save Slide As..."),
                                  saver ? QStringLiteral("Screen Savers (*.scr) | *.scr|All Files (*.*) | *.*")
                                        : QStringLiteral("Slide (*.exe) | *.exe|All Files (*.*) | *.*"),
                                  5};
        request.InitialFolder = fncDialogStartFolder(QString());
        QString path;
        // Answering No to the overwrite question opens the file dialog again; cancelling the
        // dialog ends the whole command with nothing written.
        for (;;) {
            const QString chosen = fncSaveFileName(request);
            if (chosen.isEmpty())
                return;
            // The extension is added before the existence test, so the question is about the file
            // that will really be replaced.
            path = withExtension(QDir::fromNativeSeparators(chosen),
                                 saver ? QStringLiteral(".scr") : QStringLiteral(".exe"));
            if (!fncFileExists(path))
                break;
            // Yes keeps the old file until the new one is complete.
            if (MsgBox(overwriteQuestion(path, "Overwrite"), vbYesNo | vbQuestion, QStringLiteral(APP_TITLE),
                       workspace.owner) == vbYes)
                break;
        }
        // A report before the first picture names this job, not the one before it.
        TrappingString = QStringLiteral("Loading Template...");
        status = std::make_unique<frmStatus>(workspace.owner);
        status->lblStatus->setText(TrappingString);
        status->pbQueue->setVisible(false);
        status->show();
        try {
            fncWriteSaverPackage(packageType, path, workspace, SettingsRecord.ScreenSaverOptions.Quality,
                                 SettingsRecord.ScreenSaverOptions.ProcessEditingList, status.get());
        } catch (...) {
            // The progress window goes before the error is told.
            status.reset();
            throw;
        }
    });
    status.reset();
}

// Makes the picture completely before the package file is opened, so a missing or unreadable
// picture leaves nothing beside the target. Raises on failure; the caller does the reporting.
void fncWriteEffectPackage(qint16 style, const QString& target, const QString& sourcePath,
                           const PackageWorkspace& workspace)
{
    const QByteArray player = fncPlayerProgram(QStringLiteral("EFFECTS_EXE"), greetingResourceName(style));
    const QByteArray options = fncEffectsOptionsBytes(EffectsOptions);
    if (!fncFileExists(sourcePath))
        RAISE_ERROR(kErrFileNotFound, QStringLiteral("The picture '%1' no longer exists").arg(sourcePath));
    // One report for a picture that fails, with its reason; the old greeting stays.
    QString unreadable;
    // A greeting holds one picture, so the number is fixed at 1. Quality is 60, and the 1 after it
    // means the task list is applied.
    const QString jpeg = pictureJpeg(sourcePath, 1, 60, 1, workspace, &unreadable);
    if (jpeg.isEmpty())
        RAISE_ERROR(kErrCannotDecode, unreadable);
    const QByteArray bytes = takeWorkFile(jpeg);
    PackageFile package(target);
    package.writer.addPlayer(player);
    package.writer.addPicture(QStringLiteral("Single"), bytes);
    package.writer.finish(options);
    package.commit(target);
}

void subMakeEffectExe(qint16 style, const QString& outputPath, const QString& sourcePath, bool askBeforeReplacing,
                      const PackageWorkspace& workspace)
{
    trapErrors(QStringLiteral("modEffectsExe.subMakeEffectExe"), [&] {
        // The question comes only when the file exists and the caller wants to be asked; any
        // answer but Yes leaves the old file alone.
        if (fncFileExists(outputPath) && askBeforeReplacing &&
            MsgBox(overwriteQuestion(outputPath, "Replace"), vbYesNo | vbQuestion, QStringLiteral(APP_TITLE),
                   workspace.owner) != vbYes)
            return;
        // Counts encoded bytes, not characters, as the record's length field has 16 bits. In a
        // UTF-8 locale an accented letter takes two bytes; exactly 65535 bytes still pass.
        if (EffectsOptions.RollingText.toLocal8Bit().size() > 0xFFFF) {
            MsgBox(QStringLiteral("The greeting text is too long: it may hold at most 65535 bytes."), vbExclamation,
                   QStringLiteral(APP_TITLE), workspace.owner);
            return;
        }
        // On a worker as the other packages: the window goes on answering while the picture is made.
        subRunJob([&] { fncWriteEffectPackage(style, outputPath, sourcePath, workspace); });
    });
}
