#pragma once
// Writing player packages: the basket as a screensaver or slideshow, the
// previewed picture as a greeting. A package is built beside its target and
// renamed into place, so a failure never leaves a broken package or touches
// an existing file.
#include "basket/BasketItem.h"
#include "editing/TaskRecord.h"
#include "packages/PackageFormat.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <vector>

class frmStatus;
class QWidget;

// The records the dialogs fill right before a package is written; they live
// for the whole run.
extern SaverOptionsType SaverOptions;
extern EffectsOptionsType EffectsOptions;

// What a package run works with: copies of the main window's basket rows and
// task list, taken when the run starts. Each picture is loaded into a work
// box of the run's own.
struct PackageWorkspace {
    QWidget* owner = nullptr;      // frmMain: owner of the progress window and questions
    std::vector<BasketItem> pages; // the basket's rows
    std::vector<TaskRecord> tasks; // the task list
    int taskStopRow = 0;           // the tasks stop after this row (the one selected in the window); 0 all
};

// Package types of MkSaver.
constexpr quint8 kPackageScreensaver = 0;
constexpr quint8 kPackageSlideshow = 1;

// Greeting styles, the index of the style list.
enum GreetingStyle : qint16 { kGreetingSimple = 0, kGreetingWatery = 1, kGreetingRainingText = 2, kGreetingClock = 3 };

// The player program carried under a resource type and name ("CUSTOM" "SAVER",
// "EFFECTS_EXE" "CLOCK", ...): looked up beside the executable, then in
// ../libexec/zeraduvir. Raises when it is missing or unreadable.
QByteArray fncPlayerProgram(const QString& resourceType, const QString& resourceName);
// The file name of that player program ("zeraduvir-player-clock").
QString fncPlayerProgramName(const QString& resourceName);

// Packs every basket page as a screensaver (type 0, ".scr") or slideshow
// (other types, ".exe") after asking for the file; the pictures are made on a
// worker thread while the progress window follows. Reports its own failures.
void MkSaver(quint8& packageType, const PackageWorkspace& workspace);

// Packs the picture at sourcePath as a greeting of the given style into
// outputPath. Reports its own failures.
void subMakeEffectExe(qint16 style, const QString& outputPath, const QString& sourcePath, bool askBeforeReplacing,
                      const PackageWorkspace& workspace);

// The JPEG of one picture, loaded into a work box of its own, the task list
// applied when taskOption is 1; the path of a new file in the work folder, or
// "" when the picture cannot be read. The caller deletes the file. Safe on a
// job's worker: failures are reported on the window thread.
QString SaveTempJPEG(const QString& sourcePath, qint16 pictureNumber, qint16 quality, quint8 taskOption,
                     const PackageWorkspace& workspace);

// The two writers without their questions, for callers that chose the file
// already (the benchmark). Raise on failure; write nothing then.
struct PackageRunResult {
    int pictures = 0;
    bool cancelled = false;
};
PackageRunResult fncWriteSaverPackage(quint8 packageType, const QString& target, const PackageWorkspace& workspace,
                                      qint16 quality, quint8 taskOption, frmStatus* status);
void fncWriteEffectPackage(qint16 style, const QString& target, const QString& sourcePath,
                           const PackageWorkspace& workspace);
