/*
 * Turns the window's basket or previewed picture into a package: a dialog comes first, then a call
 * to the package writer with a workspace gathered from the window's panes. The screensaver path
 * takes its package type from the shared settings record and brackets the write with the
 * basket-job flag. The greeting path takes its style from the dialog and asks for a target file
 * before it writes.
 */
#include "mainwindow/PackageCommands.h"

#include "basket/BasketList.h"
#include "editing/TaskList.h"
#include "engine/AppPaths.h"
#include "foundation/CommonDialogs.h"
#include "foundation/ErrorHandling.h"
#include "foundation/SettingsRecord.h"
#include "mainwindow/BasketPane.h"
#include "mainwindow/EditPane.h"
#include "mainwindow/frmMain.h"
#include "packages/PackageDialogs.h"
#include "packages/PlayerPackages.h"
#include "platform/ImageBox.h"
#include "platform/UiService.h"

#include <QDir>
#include <QTreeWidget>

PackageWorkspace fncPackageWorkspace(frmMain* form)
{
    PackageWorkspace w;
    w.owner = form;
    w.pages = form->basketPane()->basket->rows();
    w.tasks = form->editPane()->taskList->records();
    w.taskStopRow = form->editPane()->taskStopRow();
    return w;
}

void subSaveAsScreensaver(frmMain* form)
{
    // An empty basket or a running basket output ends the command before any dialog appears.
    if (form->basketPane()->bBasketOutputRunning || form->basketPane()->basketRowCount() == 0)
        return;
    {
        // The block destroys the dialog before the job starts; the package type is read from
        // SettingsRecord, so nothing needs the dialog afterwards.
        frmScreenSaverOptions dialog;
        if (ui().execDialog(&dialog) != QDialog::Accepted)
            return;
    }
    // The job works on a copy of the basket while the window's event loop runs: the window stays open meanwhile
    // and starts no second job.
    form->subSetBasketJobRunning(true);
    MkSaver(SettingsRecord.ScreenSaverOptions.PackageType, fncPackageWorkspace(form));
    form->subSetBasketJobRunning(false);
}

void subSaveAsGreeting(frmMain* form)
{
    // Declared outside the trapped block because chosenStyle() is still read after the dialog has
    // closed.
    frmExecutable dialog(form);
    if (ui().execDialog(&dialog) != QDialog::Accepted)
        return;
    trapErrors(QStringLiteral("frmExecutable.cmdCreate_Click"), [&] {
        FileDialogRequest request{QStringLiteral("Save IMAGE as Effect Executable"),
                                  QStringLiteral("Exe File (*.exe)|*.exe"), 5};
        request.InitialFolder = fncDialogStartFolder(QString());
        const QString chosen = fncSaveFileName(request);
        if (chosen.isEmpty())
            return;
        QString path = QDir::fromNativeSeparators(chosen);
        // The test ignores case: "card.EXE" stays as it is, while "card.v2" becomes "card.v2.exe".
        if (path.right(4).toLower() != QLatin1String(".exe"))
            path += QStringLiteral(".exe");
        subMakeEffectExe(dialog.chosenStyle(), path, form->previewPane()->PreviewedFilePath, true,
                         fncPackageWorkspace(form));
    });
}
