/*
 * Creates the widgets of the browse and folder panes and holds the switch that stops a running
 * listing. The two build methods fill the public widget pointers, which are null until then, so
 * both must have run before subBuildCommands and subWireFolder connect to those widgets. The
 * folder list is one set of rows with two views, so selecting or sorting in one shows in the
 * other.
 */
#include "mainwindow/FolderPane.h"

#include "mainwindow/FolderListing.h"
#include "mainwindow/PaneParts.h"
#include "platform/FolderTreeview.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTabBar>
#include <QTreeWidget>

FolderPane::FolderPane(FolderHost* host) : host_(host) {}

// currentProducer_ points at a local variable of a running subShowFilesInFolder and is not owned,
// so nothing is deleted here.
FolderPane::~FolderPane() = default;

void FolderPane::subBuildBrowsePane(QWidget* window)
{
    picBrowse = makePane(window, "picBrowse");
    lblBrowse = makeTitle(picBrowse, "lblBrowse", QStringLiteral(" Browse File System"));
    tbsBrowse = makeTabs(picBrowse, "tbsBrowse", {QStringLiteral("File System"), QStringLiteral("Task Basket")});
    picFileSystem = makePane(picBrowse, "picFileSystem");
    ftvBrowse = new FolderTreeview(picFileSystem);
    ftvBrowse->setObjectName(QStringLiteral("ftvBrowse"));
}

void FolderPane::subBuildFolderPane(QWidget* window)
{
    picFolder = makePane(window, "picFolder");
    lblFolder = makeTitle(picFolder, "lblFolder", QStringLiteral(" Folder view"));
    PicToolbarFolder = makePane(picFolder, "PicToolbarFolder");
    cmdThumbnailFolder = makeButton(PicToolbarFolder, "cmdThumbnailFolder", QStringLiteral("Thumbnails"),
                                    QStringLiteral("Thumbnail view of files"), 0, 96);
    cmdDetailFolder = makeButton(PicToolbarFolder, "cmdDetailFolder", QStringLiteral("Details"),
                                 QStringLiteral("Detail view of files"), 98, 80);
    cmdBrowseSettings = makeButton(PicToolbarFolder, "cmdBrowseSettings", QStringLiteral("     Settings"),
                                   QStringLiteral("Adjust setting"), 180, 86);
    cmdBrowseAbout = makeButton(PicToolbarFolder, "cmdBrowseAbout", QStringLiteral("      Help"),
                                QStringLiteral("Help and other resources"), 268, 72);
    // The width fits the buttons: the last one starts at 268 and is 72 wide, ending at 340.
    PicToolbarFolder->setGeometry(100, 1, 340, 24);
    lvFolder = makeList(picFolder, "lvFolder",
                        {QStringLiteral("File Name"), QStringLiteral("Resolution"), QStringLiteral("Size"),
                         QStringLiteral("Pages"), QStringLiteral("Type"), QStringLiteral("Date Created"),
                         QStringLiteral("Date Modified"), QStringLiteral("Date Accessed")});
    lvFolderThumbs = new QListView(picFolder);
    lvFolderThumbs->setObjectName(QStringLiteral("lvFolderThumbs"));
    lvFolderThumbs->setViewMode(QListView::IconMode);
    lvFolderThumbs->setResizeMode(QListView::Adjust);
    lvFolderThumbs->setMovement(QListView::Static);
    lvFolderThumbs->setWordWrap(true);
    lvFolderThumbs->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Whole rows, as the details view selects them: a row whose first cell
    // alone is selected reads as unselected to the adders.
    lvFolderThumbs->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvFolderThumbs->setModel(lvFolder->model());
    // Must follow setModel, which gives the view a fresh selection model of its own and would undo
    // the sharing.
    lvFolderThumbs->setSelectionModel(lvFolder->selectionModel());
}

int FolderPane::browseTabHeight() const { return tbsBrowse->sizeHint().height(); }

void FolderPane::subStopListing()
{
    bCancelListing = true;
    // The new number makes the running listing delete its unadded batch and return without
    // touching the flag or the progress bar.
    ++listingGeneration_;
    // Ends a wait inside take(); the listing clears the pointer itself as it unwinds.
    if (currentProducer_)
        currentProducer_->cancel();
}
