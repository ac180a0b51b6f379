#pragma once
// The main window: created once at start, alive until exit. It holds every
// pane and control of the program's one window; other areas (folder list,
// preview, basket, metadata) keep their procedures in their own files as
// members of this class. Edit mode is the EditPane it holds.
#include "basket/BasketIntake.h"
#include "engine/ImageCore.h"
#include "mainwindow/BasketHost.h"

#include <QIcon>
#include <QImage>
#include <QList>
#include <QModelIndex>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class FolderTreeview;
class FolderRowProducer;
struct FolderRow;
class ImageBox;
class QAction;
class QLabel;
class QListView;
class QListWidget;
class QMenu;
class QPoint;
class QProgressBar;
class QPushButton;
class QScrollBar;
class QStatusBar;
class QTabBar;
class QTimer;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;
class EditPane;
class BasketPane;
class AcquireCommands;
class Splitter;
class BasketList;
class InstanceLock;
struct BasketItem;
enum class BasketWay;
class QLineEdit;

// A keyed status-bar panel.
struct StatusPanel {
    QString key;
    QLabel* label = nullptr;
};

// The one main window; nullptr while none exists.
class frmMain;
frmMain* MainForm();

// Thumbnail sizes in use (working copies of the settings, pixels).
extern qint32 FolderThumbWidth;
extern qint32 FolderThumbHeight;
extern qint32 BasketThumbWidth;
extern qint32 BasketThumbHeight;

// The program folder with one trailing separator.
QString fncAppFolder();

// The six tool-tip texts; filled by subInitToolTips.
extern QString ToolTipTexts[6];
void subInitToolTips();

class frmMain : public QWidget, public BasketHost {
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
    void subResize() override;
    // The first show: the usual first size, no larger than the screen's room,
    // with the whole frame inside the screen's available area.
    void subShowFirst();

    // ---- Status bar
    void setPanelText(const QString& key, const QString& text) override;
    // Names a listing's unreadable files once in the folder panel: a count after the folder, the
    // file names and causes (description) in its tool tip.
    void subShowUnreadableFiles(const QString& folderPath, const QString& description);
    QString panelText(const QString& key) const;
    // What the panel draws: its text shortened to its width.
    QString panelShownText(const QString& key) const;
    // The note ending the text stays whole when the panel shortens the text.
    void setPanelTextWithNote(const QString& key, const QString& text, const QString& note);
    QLabel* panel(const QString& key) const;

    // ---- Form state
    long GdiPlusToken = 0;
    bool bSuppressPreview = false;
    bool bFirstResize = true;
    bool bCancelListing = false;
    bool bPreviewOptimized = false;
    QString ActiveListName;
    // The file the preview shows; empty while none is. The one place that holds it.
    QString PreviewedFilePath;

    // ---- Panes and splitters
    Splitter* splMain = nullptr;
    Splitter* splRight = nullptr;
    Splitter* splLeft = nullptr;
    Splitter* splView = nullptr;
    QWidget* picBrowse = nullptr;
    QWidget* picView = nullptr;
    QWidget* PicMetadata = nullptr;
    QWidget* picFolder = nullptr;
    QStatusBar* sbMain = nullptr;

    // Browse pane
    QLabel* lblBrowse = nullptr;
    QTabBar* tbsBrowse = nullptr;
    QWidget* picFileSystem = nullptr;
    FolderTreeview* ftvBrowse = nullptr;

    // Metadata pane
    QLabel* lblMetadata = nullptr;
    QTabBar* tbsMetadata = nullptr;
    QTreeWidget* lvExif = nullptr;
    QTreeWidget* lvIPTC = nullptr;
    QWidget* picEXIFBar = nullptr;
    QWidget* picIPTCBar = nullptr;
    std::array<QPushButton*, 6> cmdEXIFBar{};
    std::array<QPushButton*, 5> cmdIPTCBar{};

    // Folder pane
    QLabel* lblFolder = nullptr;
    QWidget* PicToolbarFolder = nullptr;
    QPushButton* cmdThumbnailFolder = nullptr;
    QPushButton* cmdDetailFolder = nullptr;
    QPushButton* cmdBrowseSettings = nullptr;
    QPushButton* cmdBrowseAbout = nullptr;
    QTreeWidget* lvFolder = nullptr;     // rows and the details view
    QListView* lvFolderThumbs = nullptr; // thumbnail view over lvFolder's rows

    // Preview pane
    QScrollBar* hsbView = nullptr;
    QScrollBar* vsbView = nullptr;
    QWidget* PicViewImage = nullptr;
    ImageBox* ibMain = nullptr;
    QWidget* picToolbarPreview = nullptr;
    QPushButton* cmdPreviewSave = nullptr;
    QPushButton* cmdPreviewType = nullptr;
    QPushButton* cmdPreviewPrint = nullptr;
    QPushButton* cmdPreviewView = nullptr;
    QPushButton* cmdPreviewPrevious = nullptr;
    QPushButton* cmdPreviewNext = nullptr;
    QPushButton* CmdPreviewEdit = nullptr;
    QLabel* PicTiff = nullptr; // hidden; holds a picture the picture loaders read (the path: PreviewedFilePath)

    // Preview menu (popped up only)
    QMenu* mnuPreviewParent = nullptr;
    std::array<QAction*, 6> mnuPreview{};
    QMenu* mnuSavePreviewAsParent = nullptr;
    std::array<QAction*, 2> mnuSavePreviewAs{};
    QMenu* mnuPreviewFitParent = nullptr;
    std::array<QAction*, 2> mnuPreviewFit{};
    QMenu* mnuPreviewTypeParent = nullptr;
    std::array<QAction*, 2> mnuPreviewType{};

    // Hidden picture boxes of the pictured buttons, by name (picSaveMultiPage, IconEditbar0, ...).
    QLabel* pictureBox(const QString& name) const;

    // ---- Edit mode: the pane holds its widgets, the confirmed tasks and the
    // session; the window switches its panes (frmMainEditMode.cpp).
    EditPane* editPane() const override { return editPane_.get(); }
    void CmdPreviewEdit_Click();
    bool inEditMode() const;

    // The tab heights the layout reads.
    int browseTabHeight() const;
    int metadataTabHeight() const;

    // ---- Commands, menus and tab strips (frmMainCommands.cpp)
    // The help menu, popped up under the Help button only.
    QMenu* mnuAboutParent = nullptr;
    // "Online tutorials", "Visit homepage", separator, "Help Manual", "About Velora ZeradUvir".
    std::array<QAction*, 5> mnuAbout{};
    // Builds the help menu and connects the commands; a second call does nothing.
    void subBuildCommands();
    void cmdBrowseSettings_Click();
    void cmdBrowseAbout_Click();
    void mnuAbout_Click(int index);
    void tbsBrowse_Click();
    // Top-left corner of the help menu in the window's pixels: under the Help button.
    QPoint helpMenuPosition() const;
    // The help manual in the program folder, written from the resources when
    // missing or outdated; empty (after telling the user) when it cannot be written.
    QString fncHelpManualFile();

    // ---- Folder list and preview
    // Connects the folder tree, the folder views, the preview toolbar, menu and
    // scroll bars to the handlers below. Runs once; later calls do nothing.
    void subWireFolderAndPreview();

    // Folder list
    QString CurrentFolder;             // the folder listed (the hidden file list's path)
    QList<QImage> ilFolder;            // thumbnails of the rows, in row order
    QIcon illvFolder;                  // the one file icon of the details view
    QMenu* mnuContextFolder = nullptr; // "Context Folder": "Add to basket"
    void ftvBrowse_FolderSelected(const QString& path);
    void subShowFilesInFolder(const QString& folderPath);
    void cmdThumbnailFolder_Click();
    void cmdDetailFolder_Click();
    void subSetFolderStatus(const QString& text);
    void lvFolder_ColumnClick(int column);
    void lvFolder_ItemClick();
    void lvFolder_GotFocus();
    void lvFolder_KeyUp(int keyCode);
    void lvFolder_KeyPress(int keyAscii);
    void lvFolder_MouseUp(int button);
    void lvFolder_DblClick();
    void lvFolder_Drop();
    // Shows the view that FolderViewOptions.ViewMode names (0 thumbnails, else details).
    void subShowFolderView();
    // Increases with every listing; a listing that finds it changed adds no more rows.
    quint64 listingGeneration() const { return listingGeneration_; }

    // Preview loading
    void subShowItem(QTreeWidgetItem* item);
    // A row of the folder list's or the basket's model.
    void subShowItem(const QModelIndex& item);
    // path is the row's page file (TagRole); an invalid item shows the file alone.
    void subShowItem(const QModelIndex& item, const QString& path);
    // The load itself; row is the list row being shown (its columns fill the status panels).
    QVariant fncReadFile(const QString& path, ImageBox* box, const QModelIndex& row = QModelIndex());
    // Nothing previewed: the box emptied, and the panels that describe the preview say so.
    void subForgetPreview();
    // Panel "resolution" after the picture changed in the box: the file's own
    // text while the picture has the size it was loaded at, else the size and
    // depth shown (a rotation, a crop), beside the file's size.
    void subShowPreviewSize();
    void subShowMetadataPane(bool exifCapable, bool iptcCapable);
    void subSelectPreviousItem(QTreeView* list);
    void subSelectNextItem(QTreeView* list);

    // Preview view
    void subCenterPicture(QWidget* outer, QWidget* inner);
    void subFixedSizeTiff();
    void subScrollPreviewTop(ImageBox* box, QScrollBar* vertical);
    void subScrollPreviewLeft(ImageBox* box, QScrollBar* horizontal);
    // Drag-to-scroll: a move with the left button held (button 1) starts or
    // continues a drag; x, y are the box's own pixels.
    void subDragScroll(ImageBox* box, int x, int y, QScrollBar* horizontal, QScrollBar* vertical, int button = 1);
    void subEndDragScroll(ImageBox* box);
    void mnuPreviewFit_Click(int index);
    void mnuPreviewType_Click(int index);
    void mnuPreview_Click(int index);
    void mnuSavePreviewAs_Click(int index);
    void cmdPreviewNext_Click();
    void cmdPreviewPrevious_Click();
    void cmdPreviewPrint_Click();
    void cmdPreviewSave_Click();
    void cmdPreviewType_Click();
    void cmdPreviewView_Click();
    // The whole preview menu, under the label (the "Preview" caption of the
    // task pane's editing group) or at the cursor when there is none.
    void subPopUpPreviewMenu(QWidget* label);
    // The greeting-image dialog over the main window for the previewed file.
    void subShowGreetingDialog();

    // ---- Mouse on the preview (frmMainPreviewMouse.cpp): the right button's
    // menu and drag-to-scroll here, the rest to the edit session.
    // Connects ibMain's mouse events. Runs once.
    void subWirePreviewMouse();
    void ibMain_ImageMouseDown(int button, int shift, int x, int y);
    void ibMain_ImageMouseMove(int button, int x, int y);
    void ibMain_ImageMouseUp(int button, int shift, int x, int y);

    // ---- Metadata pane
    // Shows the list of the chosen tab with its button bar.
    void tbsMetadata_Click();
    // Connects the bars and the list events of the pane. Runs once.
    void subWireMetadata();
    void cmdEXIFBar_Click(int index);
    void cmdIPTCBar_Click(int index);
    // The commands work on the previewed file only, through ibMain.
    void subEditAttribute();
    void subAddExifAttribute();
    void subDeleteAttribute();
    void subClearAllAttributes();
    void subLoadIptcFile();
    void subSaveIptcFile();
    // The IPTC list dialogs hand back the whole list (and the urgency text).
    void subUpdateIPTC_Category(const QListWidget* lstSupCats, const QString& urgencyText);
    void subUpdateIPTC_Keywords(const QListWidget* lstKeywords);
    // True when ibMain holds the image of PreviewedFilePath: only then is the file written.
    bool fncMetadataTargetReady() const;

    // ---- Basket: the pane holds its widgets, rows and job marks and runs
    // its commands; the window keeps a close that waits for a basket job.
    BasketPane* basketPane() const { return basketPane_.get(); }
    // Rows selected at the last item click of the folder list or the basket.
    qint16 SelectedItemCount = 0;

    // Where an add's mark is put back: a close asked for during it comes now.
    void subBasketAddEnded() override;
    // A close asked for while an add runs: said, and done when it ends.
    void subCloseAfterAdd();

    // ---- Basket jobs and closing
    // Sets bBasketOutputRunning and disables (enables again) the commands that start a job.
    void subSetBasketJobRunning(bool running) override;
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
    std::unique_ptr<EditPane> editPane_;
    std::unique_ptr<BasketPane> basketPane_;
    std::unique_ptr<AcquireCommands> acquireCommands_;
    QStringList startPaths_;
    bool subShowFolderWith(const QString& folder, const QStringList& files, QStringList& problems);
    std::vector<StatusPanel> panels_;
    bool inResize_ = false;

    // ---- Folder list and preview
    void subAddFolderRow(const FolderRow& row, bool thumbnails);
    QTreeWidgetItem* makeFolderRow(const FolderRow& row, bool thumbnails);
    void subAddSelectionToBasket();
    bool folderAndPreviewWired_ = false;
    quint64 listingGeneration_ = 0;
    FolderRowProducer* currentProducer_ = nullptr;
    int previewFitIndex_ = 0;
    int previewTypeIndex_ = 0;
    bool dragScrolling_ = false;
    bool previewMouseWired_ = false;
    QPoint dragStart_;
    // The file shown from a list row: its picture's size as loaded and the
    // row's resolution and size texts, for the "resolution" panel.
    struct PreviewFacts {
        QString path;
        QSize loaded;
        QString resolution, size;
    } previewFacts_;
};
