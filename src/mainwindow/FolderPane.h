#pragma once
// The browse pane (the folder tree and its tab strip) and the folder pane
// (the folder list in its two views, its toolbar with the Settings and Help
// buttons and the help menu), the listing of a folder into the list, and the
// list's events. The window places the panes; the pane reaches the window for
// the status bar, the preview, the basket and edit mode through FolderHost.
#include "mainwindow/FolderHost.h"

#include <QIcon>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>
#include <array>

class FolderRowProducer;
class FolderTreeview;
struct FolderRow;
class QAction;
class QLabel;
class QListView;
class QMenu;
class QPushButton;
class QTabBar;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

class FolderPane : public QObject {
    Q_OBJECT
public:
    explicit FolderPane(FolderHost* host);
    ~FolderPane() override;

    // picBrowse in window with its title, tab strip and folder tree.
    void subBuildBrowsePane(QWidget* window);
    // picFolder in window with its title, toolbar and the list's two views.
    void subBuildFolderPane(QWidget* window);

    // Browse pane
    QWidget* picBrowse = nullptr;
    QLabel* lblBrowse = nullptr;
    QTabBar* tbsBrowse = nullptr;
    QWidget* picFileSystem = nullptr;
    FolderTreeview* ftvBrowse = nullptr;
    void tbsBrowse_Click();
    // The tab height the layout reads.
    int browseTabHeight() const;

    // Folder pane
    QWidget* picFolder = nullptr;
    QLabel* lblFolder = nullptr;
    QWidget* PicToolbarFolder = nullptr;
    QPushButton* cmdThumbnailFolder = nullptr;
    QPushButton* cmdDetailFolder = nullptr;
    QPushButton* cmdBrowseSettings = nullptr;
    QPushButton* cmdBrowseAbout = nullptr;
    QTreeWidget* lvFolder = nullptr;     // rows and the details view
    QListView* lvFolderThumbs = nullptr; // thumbnail view over lvFolder's rows

    // ---- Commands (FolderPaneCommands.cpp)
    // The help menu, popped up under the Help button only.
    QMenu* mnuAboutParent = nullptr;
    // "Online tutorials", "Visit homepage", separator, "Help Manual", "About Velora ZeradUvir".
    std::array<QAction*, 5> mnuAbout{};
    // Builds the help menu and connects the commands; a second call does nothing.
    void subBuildCommands();
    void cmdBrowseSettings_Click();
    void cmdBrowseAbout_Click();
    void mnuAbout_Click(int index);
    // Top-left corner of the help menu in the window's pixels: under the Help button.
    QPoint helpMenuPosition() const;
    // The help manual in the program folder, written from the resources when
    // missing or outdated; empty (after telling the user) when it cannot be written.
    QString fncHelpManualFile();

    // ---- Folder list (FolderPaneList.cpp)
    // Thumbnail size in use (a working copy of the settings, pixels).
    qint32 FolderThumbWidth = 40;
    qint32 FolderThumbHeight = 40;
    QString CurrentFolder;             // the folder listed (the hidden file list's path)
    QList<QImage> ilFolder;            // thumbnails of the rows, in row order
    QIcon illvFolder;                  // the one file icon of the details view
    QMenu* mnuContextFolder = nullptr; // "Context Folder": "Add to basket"
    // Set to stop the listing running; a new listing clears it.
    bool bCancelListing = false;
    // Connects the folder tree, the folder views and the context menu to the
    // handlers below. Runs once.
    void subWireFolder();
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
    // True while a listing is still reading its files.
    bool listingRunning() const { return currentProducer_ != nullptr; }
    // The listing running adds no more rows and reports nothing more.
    void subStopListing();

private:
    void subAddFolderRow(const FolderRow& row, bool thumbnails);
    QTreeWidgetItem* makeFolderRow(const FolderRow& row, bool thumbnails);
    void subAddSelectionToBasket();

    FolderHost* host_;
    bool wired_ = false;
    quint64 listingGeneration_ = 0;
    FolderRowProducer* currentProducer_ = nullptr;
};
