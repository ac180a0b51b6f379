// The main window's small commands: the Settings and Help buttons, the help
// menu, the browse pane's tab strip.
#include "mainwindow/EditPane.h"
#include "mainwindow/frmMain.h"

#include "foundation/ErrorHandling.h"
#include "foundation/ShellOpen.h"
#include "foundation/frmAbout.h"
#include "foundation/frmSettings.h"
#include "engine/FileReplace.h"
#include "platform/UiService.h"

#include "AppInfo.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTreeWidget>

// The help manual lives in a static library's resources: register them once.
static void initHelpManual()
{
    // The initialiser of a function-local static runs on the first call only, so the manual can be
    // asked for any number of times. The function stands outside the anonymous namespace below
    // because Q_INIT_RESOURCE cannot be used inside a namespace.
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

void frmMain::subBuildCommands()
{
    // A second call ends here, before anything is built or connected. Connecting the buttons twice
    // would run their commands twice for one click.
    if (mnuAboutParent)
        return;
    mnuAboutParent = new QMenu(QStringLiteral("About"), this);
    mnuAboutParent->setObjectName(QStringLiteral("mnuAboutParent"));
    // The place in this array is the command number that mnuAbout_Click switches on. The separator
    // takes number 2, so the manual is 3 and the about box 4; moving an entry means changing the
    // switch as well.
    const QString items[5] = {QStringLiteral("Online tutorials"), QStringLiteral("Visit homepage"), QStringLiteral("-"),
                              QStringLiteral("Help Manual"), QStringLiteral("About " APP_TITLE)};
    for (int i = 0; i < 5; ++i) {
        QAction* item =
            items[i] == QLatin1String("-") ? mnuAboutParent->addSeparator() : mnuAboutParent->addAction(items[i]);
        item->setObjectName(QStringLiteral("mnuAbout_%1").arg(i));
        item->setProperty("Index", i);
        // The number is captured by value, since the loop variable is gone when the user picks an
        // entry.
        connect(item, &QAction::triggered, this, [this, i] { mnuAbout_Click(i); });
        mnuAbout[i] = item;
    }

    connect(cmdBrowseSettings, &QPushButton::clicked, this, &frmMain::cmdBrowseSettings_Click);
    connect(cmdBrowseAbout, &QPushButton::clicked, this, &frmMain::cmdBrowseAbout_Click);
    // The index the signal carries is dropped; tbsBrowse_Click reads the tab strip itself.
    connect(tbsBrowse, &QTabBar::currentChanged, this, [this] { tbsBrowse_Click(); });
}

void frmMain::cmdBrowseSettings_Click()
{
    trapErrors(QStringLiteral("frmMain.cmdBrowseSettings_Click"), [&] {
        // repaint draws at once instead of waiting for the event loop, so the button is up to date
        // before the dialog opens over it.
        cmdBrowseSettings->repaint();
        frmSettings dialog(this);
        // OK has stored the record; the window shows the new values at once.
        dialog.ApplySettings = [this] { subUpdateForm(); };
        ui().execDialog(&dialog);
    });
}

QPoint frmMain::helpMenuPosition() const
{
    // Under the button wherever the splitters have put the folder pane.
    return cmdBrowseAbout->mapTo(this, QPoint(0, cmdBrowseAbout->height()));
}

void frmMain::cmdBrowseAbout_Click()
{
    trapErrors(QStringLiteral("frmMain.cmdBrowseAbout_Click"), [&] {
        cmdBrowseAbout->repaint();
        // popup returns without waiting for a choice, which arrives later through the triggered
        // connections. It takes screen coordinates, while helpMenuPosition answers in the window's
        // own.
        mnuAboutParent->popup(mapToGlobal(helpMenuPosition()));
    });
}

// Puts the manual from the resources on disk, where another program can open it, and returns its
// path. The result is empty when the resource cannot be read or the file cannot be written, and
// the caller then opens nothing.
QString frmMain::fncHelpManualFile()
{
    initHelpManual();
    const QString path = fncAppFolder() + kHelpFileName;
    QFile source(kHelpResource);
    if (!source.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = source.readAll();
    // The contents are compared, not dates or sizes: an equal copy is used as it is, even in a
    // folder that cannot be written to, and a differing one is replaced.
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == text)
        return path;
    // Some systems refuse to rename over a file that is still open. Closing one that did not open
    // does nothing.
    existing.close();
    // Written beside and renamed, so that a failure leaves no half manual.
    try {
        filereplace::BesideFile out(path);
        out.write(text);
        out.commit();
    } catch (const RuntimeError&) {
        MsgBox(QStringLiteral("The help manual could not be written to \"%1\".").arg(path), vbInformation,
               QStringLiteral(APP_TITLE), this);
        return {};
    }
    return path;
}

void frmMain::mnuAbout_Click(int index)
{
    trapErrors(QStringLiteral("frmMain.mnuAbout_Click"), [&] {
        switch (index) {
        case 0:
            fncOpenWithShellReported(QStringLiteral(APP_TUTORIAL_URL), this);
            break;
        case 1:
            fncOpenWithShellReported(QStringLiteral(APP_HOME_URL), this);
            break;
        case 3: {
            const QString manual = fncHelpManualFile();
            if (!manual.isEmpty())
                fncOpenWithShellReported(manual, this);
            break;
        }
        case 4: {
            frmAbout about(this);
            ui().execDialog(&about);
            break;
        }
        // The separator's number 2 ends here and does nothing.
        default:
            break;
        }
    });
}

void frmMain::tbsBrowse_Click()
{
    trapErrors(QStringLiteral("frmMain.tbsBrowse_Click"), [&] {
        // Tab 0 is the folder tree; with another tab, or none (index -1), the task list is shown.
        const bool fileSystem = tbsBrowse->currentIndex() == 0;
        picFileSystem->setVisible(fileSystem);
        // The task list and its bar belong to the edit pane but share the browse pane's space with
        // the tree, so they are switched opposite to it.
        editPane_->lvEdit->setVisible(!fileSystem);
        editPane_->picEditBar->setVisible(!fileSystem);
        lblBrowse->setText(fileSystem ? QStringLiteral("Browse File System") : QStringLiteral("Task Basket"));
    });
}
