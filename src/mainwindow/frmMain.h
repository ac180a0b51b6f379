#pragma once
// The main window: created once at start, alive until exit. It holds every
// pane and control of the program's one window; edit mode, the basket,
// the browse and folder panes, the preview and the metadata are panes it
// holds, capture and scanning the commands it holds.
#include "mainwindow/MetadataPane.h"
#include "mainwindow/PreviewPane.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <vector>

class AcquireCommands;
class BasketPane;
class EditPane;
class FolderPane;
class InstanceLock;
class PaneLinks;
class QLabel;
class QStatusBar;
class Splitter;

// A keyed status-bar panel.
struct StatusPanel {
    QString key;
    QLabel* label = nullptr;
};

// The one main window; nullptr while none exists.
class frmMain;
frmMain* MainForm();

class frmMain : public QWidget {
    Q_OBJECT
public:
    // Start-up as the program runs it: single instance, settings, set-up.
    // When another instance runs, refused() is true and nothing was loaded or
    // written; startPaths (absolute, see StartArguments.h) went to that instance
    // when it took them. Otherwise they are opened in place of the last folder.
    explicit frmMain(QWidget* parent = nullptr, const QStringList& startPaths = {});
    ~frmMain() override;

    bool refused() const { return refused_; }

    // ---- Start-up and shut-down
    void subUpdateForm();
    void subEnd();
    // Writes the settings with the window's present layout and folder; the
    // window goes on (the session manager asks before it ends the program).
    void subStoreSettings();
    // Ends as the close box does, without asking; nothing when already ended.
    // For an event loop that ended without a close.
    void subEndSession();
    // The system asks the program to end (a signal): the settings are written
    // at once, a running job is cancelled, then the window closes.
    void subEndRequested();
    // Lays out every pane from the window size, the splitters and the arrangement.
    void subResize();
    // The first show: the usual first size, no larger than the screen's room,
    // with the whole frame inside the screen's available area.
    void subShowFirst();

    // ---- Status bar
    void setPanelText(const QString& key, const QString& text);
    // Names a listing's unreadable files once in the folder panel: a count after the folder, the
    // file names and causes (description) in its tool tip.
    void subShowUnreadableFiles(const QString& folderPath, const QString& description);
    QString panelText(const QString& key) const;
    // What the panel draws: its text shortened to its width.
    QString panelShownText(const QString& key) const;
    // The note ending the text stays whole when the panel shortens the text.
    void setPanelTextWithNote(const QString& key, const QString& text, const QString& note);
    QLabel* panel(const QString& key) const;

    // ---- Layout: the four splitters that tile the window, and the status bar.
    struct Splitters {
        Splitter* splMain = nullptr;
        Splitter* splRight = nullptr;
        Splitter* splLeft = nullptr;
        Splitter* splView = nullptr;
    };
    const Splitters& splitters() const { return splitters_; }
    QStatusBar* sbMain() const { return sbMain_; }
    // The list Previous and Next walk and the basket's key commands act on:
    // "lvFolder" or "lvPages", the one that had the focus last.
    const QString& activeListName() const { return activeListName_; }
    void setActiveListName(const QString& name) { activeListName_ = name; }

    // ---- The panes. Each holds its widgets and state and runs its commands;
    // what it asks of the window goes through its host interface (PaneLinks).
    // Preview pane: ibMain, its toolbar and menu, the previewed file and the commands on it.
    PreviewPane* previewPane() const { return previewPane_.get(); }

    // Hidden picture boxes of the pictured buttons, by name (picSaveMultiPage, IconEditbar0, ...).
    QLabel* pictureBox(const QString& name) const;

    // ---- Edit mode: the pane holds its widgets, the confirmed tasks and the
    // session; the window switches its panes (frmMainEditMode.cpp).
    EditPane* editPane() const { return editPane_.get(); }
    void CmdPreviewEdit_Click();
    bool inEditMode() const;

    // ---- Browse and folder panes: the pane holds their widgets, the folder
    // list and the help menu, and runs their commands.
    FolderPane* folderPane() const { return folderPane_.get(); }

    // ---- Metadata pane: the window places it and links it into splView.
    MetadataPane* metadataPane() const { return metadataPane_.get(); }

    // ---- Basket: the pane holds its widgets, rows and job marks and runs
    // its commands; the window keeps a close that waits for a basket job.
    BasketPane* basketPane() const { return basketPane_.get(); }

    // Where an add's mark is put back: a close asked for during it comes now.
    void subBasketAddEnded();
    // A close asked for while an add runs: said, and done when it ends.
    void subCloseAfterAdd();

    // ---- Basket jobs and closing
    // Sets bBasketOutputRunning and disables (enables again) the commands that start a job.
    void subSetBasketJobRunning(bool running);
    // Whether the window may close now. While a job runs the user is asked
    // whether to cancel it (the system is not asked); a cancelled job closes
    // the window when it has ended.
    bool fncMayCloseNow();
    // Keeps a close asked for while a basket job runs until it has ended. Runs once.
    void subGuardCloseDuringJobs();

    // ---- Capture and scanner: the commands, and the host the two dialogs act on.
    AcquireCommands* acquireCommands() const { return acquireCommands_.get(); }

    // The lock file that keeps a second instance out, in a folder no other
    // user can enter (see fncInstanceFolder); empty when there is none.
    static QString instanceLockPath();
    // The socket on which the running window takes a second start's arguments.
    static QString instanceSocketPath();

    // ---- Opening files and folders (command line, a second start)
    // Lists the folder of the paths, selects the files given and previews the
    // first; reports what cannot be opened. False when no folder was listed.
    bool subOpenPaths(const QStringList& paths);
    // subOpenPaths without telling: what cannot be opened is added to problems.
    bool subOpenPathsQuietly(const QStringList& paths, QStringList& problems);
    // One message over the window for the paths that could not be opened; none when empty.
    void subTellOpenProblems(const QStringList& problems);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Form_Initialize();
    void Form_Load();
    void Form_Unload();
    void subBuildControls();
    void subSetup();
    void subApplySettings();
    void applySettingsOnce();
    void subInitSelectionDrawing();
    void subAttachPictures();
    void subDetachPictures();
    void firstResizeSteps();
    // subStoreSettings, a failure reported under routineName.
    void storeSettings(const QString& routineName);

    bool refused_ = false;
    bool ended_ = false;
    // A close waits for the running job, which was asked to cancel.
    bool closeAfterJob_ = false;
    // A close waits for the add running now.
    bool closeAfterAdd_ = false;
    // The system ends the program: closing asks nothing.
    bool endWithoutAsking_ = false;
    std::unique_ptr<InstanceLock> instanceLock_;
    // What the panes ask of the window; made before them.
    std::unique_ptr<PaneLinks> links_;
    std::unique_ptr<EditPane> editPane_;
    std::unique_ptr<BasketPane> basketPane_;
    std::unique_ptr<MetadataPane> metadataPane_;
    std::unique_ptr<FolderPane> folderPane_;
    std::unique_ptr<PreviewPane> previewPane_;
    std::unique_ptr<AcquireCommands> acquireCommands_;
    QStringList startPaths_;
    bool subShowFolderWith(const QString& folder, const QStringList& files, QStringList& problems);
    std::vector<StatusPanel> panels_;
    bool inResize_ = false;
    long gdiPlusToken_ = 0;
    bool firstResize_ = true;
    QString activeListName_;
    Splitters splitters_;
    QStatusBar* sbMain_ = nullptr;
};
