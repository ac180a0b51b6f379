#pragma once
// Writing player packages: the basket as a screensaver or slideshow, the
// previewed picture as a greeting. A package is built beside its target and
// renamed into place, so a failure never leaves a broken package or touches
// an existing file.
#include "packages/PackageFormat.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class ImageCore;
class frmStatus;
class QTreeWidget;
class QWidget;

// The records the dialogs fill right before a package is written; they live
// for the whole run.
extern SaverOptionsType SaverOptions;
extern EffectsOptionsType EffectsOptions;

// What a package run works with: the main window's basket, task lists and work box.
struct PackageWorkspace {
    QWidget* owner = nullptr;               // frmMain: owner of the progress window and questions
    QTreeWidget* pages = nullptr;           // lvPages
    QTreeWidget* taskChooser = nullptr;     // lvEdit
    QTreeWidget* taskList = nullptr;        // lvEditBatch
    QTreeWidget* previewTaskList = nullptr; // lvEditPreview
    ImageCore* box = nullptr;               // ibTemp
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
// (other types, ".exe") after asking for the file. Reports its own failures.
void MkSaver(quint8& packageType, const PackageWorkspace& workspace);

// Packs the picture at sourcePath as a greeting of the given style into
// outputPath. Reports its own failures.
void subMakeEffectExe(qint16 style, const QString& outputPath, const QString& sourcePath, bool askBeforeReplacing,
                      const PackageWorkspace& workspace);

// The JPEG of one picture, loaded into the work box, the task list applied
// when taskOption is 1; the path of a new file in the work folder, or "" when
// the picture cannot be read. The caller deletes the file.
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
