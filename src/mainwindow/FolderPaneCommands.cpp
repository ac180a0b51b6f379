// The folder pane's commands: the Settings and Help buttons, the help menu,
// the browse pane's tab strip.
#include "mainwindow/FolderPane.h"

#include "AppInfo.h"
#include "engine/AppPaths.h"
#include "engine/FileReplace.h"
#include "foundation/ErrorHandling.h"
#include "foundation/ShellOpen.h"
#include "foundation/frmAbout.h"
#include "foundation/frmSettings.h"
#include "mainwindow/EditPane.h"
#include "platform/UiService.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTreeWidget>

// The help manual lives in a static library's resources: register them once.
static void initHelpManual()
{
    // The static initialiser runs on the first call only. Q_INIT_RESOURCE declares a function at
    // file scope, so this helper has to stay outside the namespace below.
    static const bool done = [] {
        Q_INIT_RESOURCE(helpmanual);
        return true;
    }();
    (void)done;
}

namespace {

const QString kHelpResource = QStringLiteral(":/mainwindow/help/Help.html");
const QString kHelpFileName = QStringLiteral("Help.html");

} // namespace

void FolderPane::subBuildCommands()
{
    // The menu pointer doubles as the mark that everything is connected; connecting again would
    // run each handler twice per click.
    if (mnuAboutParent)
        return;
    mnuAboutParent = new QMenu(QStringLiteral("About"), host_->folderWindow());
    mnuAboutParent->setObjectName(QStringLiteral("mnuAboutParent"));
    const QString items[5] = {QStringLiteral("Online tutorials"), QStringLiteral("Visit homepage"), QStringLiteral("-"),
                              QStringLiteral("Help Manual"), QStringLiteral("About " APP_TITLE)};
    // The position in items is the number mnuAbout_Click switches on. The separator takes number
    // 2, so "Help Manual" is 3 and the last entry is 4; inserting an entry shifts the cases there.
    for (int i = 0; i < 5; ++i) {
        QAction* item =
            items[i] == QLatin1String("-") ? mnuAboutParent->addSeparator() : mnuAboutParent->addAction(items[i]);
        item->setObjectName(QStringLiteral("mnuAbout_%1").arg(i));
        item->setProperty("Index", i);
        connect(item, &QAction::triggered, this, [this, i] { mnuAbout_Click(i); });
        mnuAbout[i] = item;
    }

    connect(cmdBrowseSettings, &QPushButton::clicked, this, &FolderPane::cmdBrowseSettings_Click);
    connect(cmdBrowseAbout, &QPushButton::clicked, this, &FolderPane::cmdBrowseAbout_Click);
    // The index carried by the signal is dropped, as the handler reads the current tab from the
    // tab bar.
    connect(tbsBrowse, &QTabBar::currentChanged, this, [this] { tbsBrowse_Click(); });
}

void FolderPane::cmdBrowseSettings_Click()
{
    trapErrors(QStringLiteral("frmMain.cmdBrowseSettings_Click"), [&] {
        // Paints the button at once, before the dialog takes over.
        cmdBrowseSettings->repaint();
        // The dialog lives on the stack, so its callback, which captures this pane, cannot outlast
        // the call.
        frmSettings dialog(host_->folderWindow());
        // OK has stored the record; the window shows the new values at once.
        dialog.ApplySettings = [this] { host_->subUpdateForm(); };
        ui().execDialog(&dialog);
    });
}

QPoint FolderPane::helpMenuPosition() const
{
    // Under the button wherever the splitters have put the folder pane.
    return cmdBrowseAbout->mapTo(host_->folderWindow(), QPoint(0, cmdBrowseAbout->height()));
}

void FolderPane::cmdBrowseAbout_Click()
{
    trapErrors(QStringLiteral("frmMain.cmdBrowseAbout_Click"), [&] {
        cmdBrowseAbout->repaint();
        // popup() needs screen coordinates, while helpMenuPosition() gives the window's. It
        // returns at once; the choice arrives later through the triggered signal of the entry.
        mnuAboutParent->popup(host_->folderWindow()->mapToGlobal(helpMenuPosition()));
    });
}

QString FolderPane::fncHelpManualFile()
{
    // Has to come before the resource is opened, since resources in a static library are not found
    // until registered.
    initHelpManual();
    const QString path = QDir(AppPath()).filePath(kHelpFileName);
    QFile source(kHelpResource);
    if (!source.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = source.readAll();
    QFile existing(path);
    // Compares the whole content, not dates, so a copy that differs in a single byte is replaced.
    // A missing file fails to open and takes the same path to writing.
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == text)
        return path;
    // An open handle can block replacing the file on Windows. Closing a file that never opened
    // does nothing.
    existing.close();
    // Written beside and renamed, so that a failure leaves no half manual.
    try {
        filereplace::BesideFile out(path);
        out.write(text);
        out.commit();
    } catch (const RuntimeError&) {
        // Only a RuntimeError ends in this message; other exceptions pass on to the caller.
        MsgBox(QStringLiteral("The help manual could not be written to \"%1\".").arg(path), vbInformation,
               QStringLiteral(APP_TITLE), host_->folderWindow());
        return {};
    }
    return path;
}

void FolderPane::mnuAbout_Click(int index)
{
    // Number 2, the separator, has no case and falls to the default, which does nothing.
    trapErrors(QStringLiteral("frmMain.mnuAbout_Click"), [&] {
        switch (index) {
        case 0:
            fncOpenWithShellReported(QStringLiteral(APP_TUTORIAL_URL), host_->folderWindow());
            break;
        case 1:
            fncOpenWithShellReported(QStringLiteral(APP_HOME_URL), host_->folderWindow());
            break;
        case 3: {
            const QString manual = fncHelpManualFile();
            // An empty path means there is no manual to open, so the shell is not called.
            if (!manual.isEmpty())
                fncOpenWithShellReported(manual, host_->folderWindow());
            break;
        }
        case 4: {
            frmAbout about(host_->folderWindow());
            ui().execDialog(&about);
            break;
        }
        default:
            break;
        }
    });
}

void FolderPane::tbsBrowse_Click()
{
    trapErrors(QStringLiteral("frmMain.tbsBrowse_Click"), [&] {
        // Tab 0 is "File System", the first one given in subBuildBrowsePane; whatever else is
        // current counts as the basket.
        const bool fileSystem = tbsBrowse->currentIndex() == 0;
        picFileSystem->setVisible(fileSystem);
        // The edit pane's list and bar are shown exactly when the folder tree is hidden, so the
        // edit pane must exist before the tab can change.
        host_->editPane()->lvEdit->setVisible(!fileSystem);
        host_->editPane()->picEditBar->setVisible(!fileSystem);
        lblBrowse->setText(fileSystem ? QStringLiteral("Browse File System") : QStringLiteral("Task Basket"));
    });
}
