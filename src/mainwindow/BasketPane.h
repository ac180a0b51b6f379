#pragma once
// The basket's pane: its title, side bar, output bar and progress bar, the
// list of pages and its rows, the thumbnails, the pop-up menus and the marks
// of a running add or output job, and the commands on them. The window places
// the pane and serves it through PaneLinks, its BasketHost.
#include "basket/BasketIntake.h"
#include "mainwindow/BasketHost.h"

#include <QImage>
#include <QList>
#include <QModelIndex>
#include <QObject>
#include <QPoint>
#include <QString>
#include <array>
#include <vector>

class BasketList;
class ImageBox;
class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QTreeView;
class QWidget;

class BasketPane : public QObject {
    Q_OBJECT
public:
    explicit BasketPane(BasketHost* host);
    ~BasketPane() override;

    // The side bar, the list, the output bar and the progress bar in PicQueue,
    // under lblQueue (titleHeight high); the rows' model belongs to window.
    void subBuildBasketPane(QWidget* window, int titleHeight);

    QWidget* PicQueue = nullptr;
    QLabel* lblQueue = nullptr;
    QWidget* picLiveBar = nullptr;
    QPushButton* cmdAddToQueue = nullptr;
    QPushButton* cmdPagesNew = nullptr;
    QPushButton* cmdPagesOpen = nullptr;
    QPushButton* cmdPagesSave = nullptr;
    QPushButton* cmdPagesDelete = nullptr;
    // Shows the basket's rows; the rows themselves live in basket.
    QTreeView* lvPages = nullptr;
    // The basket's rows as values, and the model lvPages shows.
    BasketList* basket = nullptr;
    QWidget* PicToolBarQueue = nullptr;
    QPushButton* cmdSaveAs = nullptr;
    QPushButton* cmdsaveAppend = nullptr;
    QPushButton* cmdBatchPrint = nullptr;
    QPushButton* cmdTwainAcquire = nullptr;
    QPushButton* cmdCapture = nullptr;
    QProgressBar* pbQueue = nullptr;

    // Basket thumbnails: one per row ever added, in the order added; a row's
    // picture number (1-based) is kept on the row. Emptied by New Basket and
    // by opening a list file only.
    QList<QImage> ilPages;
    // Thumbnail size in use (a working copy of the settings, pixels).
    qint32 BasketThumbWidth = 40;
    qint32 BasketThumbHeight = 40;
    // "Context Basket": 0 "Save As", 1 "Rename title", 2 "Remove from basket".
    QMenu* mnuContextBasket = nullptr;
    std::array<QAction*, 3> mnuContext{};

    // Hidden work box; its work folder is the program's temp folder. Output
    // jobs load their pages into boxes of their own, on their worker.
    ImageBox* ibTemp = nullptr;
    // "Save As" pop-up: 0 single-page files, 1 multipage file, 2 screensaver/slide.
    QMenu* mnuSaveAsParent = nullptr;
    std::array<QAction*, 3> mnuSaveAs{};

    // True while files become basket rows (Add, a drop, opening a list): a
    // second add, New Basket and opening a list are refused, and the window
    // stays open until it ends.
    bool bBasketAddRunning = false;
    // True while a basket job runs (save, append, print, package); the commands refuse a second one.
    bool bBasketOutputRunning = false;
    // Rows selected at the last item click of the basket.
    qint16 SelectedItemCount = 0;

    // Connects the basket's buttons, list events and menu. Runs once.
    void subWireBasket();
    // Deletes the basket's page files ("*.tif" in the work folder), never a
    // file that a basket row names as its source.
    void subDeletePageFiles();

    // Basket editing
    void cmdPagesNew_Click();
    void cmdPagesDelete_Click();
    void mnuContext_Click(int index);
    // Moves the selected rows to the row at (x, y) of the list's viewport:
    // before it when dragged upward, after it otherwise.
    void subDropReorder(int x, int y, int subItemCount);
    void lvPages_ColumnClick(int column);
    void lvPages_ItemClick();
    void lvPages_KeyPress(int keyAscii);
    void lvPages_KeyUp(int keyCode);
    void lvPages_MouseUp(int button);
    void lvPages_OLEDragDrop(int x, int y);
    void lvPages_GotFocus();
    void lvPages_LostFocus();

    // Adding to the basket
    // Adds the folder list's selected files that are not yet in the basket.
    void cmdAddToQueue_Click();
    // Adds the folder rows selected when a drag from the folder list ends on the basket.
    void subAddSelectedToBasket();
    // What a command refused while an add runs says in the status bar.
    void subSayBasketAddRunning();
    // Makes the sources' rows as a job on a worker (fncMakeBasketRows) and
    // appends them here as each source is done, with the skipped-pages message
    // and the picture loader's reports. The error that ended a source is
    // raised again once the job has ended; the rows made before it stay.
    void subTakeIntoBasket(const std::vector<BasketSource>& sources, BasketWay way, const BasketAddView& view);
    int basketRowCount() const;
    void addBasketRow(const QImage& thumbnail, const QString& fileName, const QString& pageFile,
                      const QString& resolution, const QString& sizeText, const QString& typeText,
                      const QString& sourcePath);
    // Adds a row with its thumbnail; returns its index.
    QModelIndex addBasketRow(const QImage& thumbnail, const BasketItem& item);
    // Panel "queue": the number of rows & " file(s) in basket".
    void subShowBasketCount();

    // Basket list files
    void cmdPagesOpen_Click();
    void cmdPagesSave_Click();
    // Writes the basket's distinct source paths (format 1, .ibf); path gets the extension.
    bool fncSaveImageBasket(qint16 format, QString& path);
    // Replaces the basket with the files a list file names; a file that cannot
    // be read leaves the basket as it was.
    bool fncOpenImageBasket(const QString& path);
    // Adds the rows of one listed file (a row per page).
    void subAddEntryToListView(const QString& path, const QString& description);

    // Prints every basket page in row order as one job on a worker: the first
    // through ibMain's print dialog, the rest under the progress window. The
    // print settings are put into ibMain before and read back into the
    // settings record after; the preview is left as it was.
    void cmdBatchPrint_Click();

    // Basket output (multipage save and append)
    // Makes ibTemp and the Save As menu and connects the output and print buttons.
    void subBuildBasketOutput();
    void cmdSaveAs_Click();
    // Where the Save As menu pops up: just below the button, in global pixels.
    QPoint saveAsMenuPosition() const;
    void mnuSaveAs_Click(int index);
    // No output job runs and the basket has pages; an empty basket is said.
    bool fncOutputMayStart();
    void subSaveAsMultiPage();
    // Every basket page as a file of its own: the options dialog, then the batch.
    void subSaveAsSinglePage();
    void cmdsaveAppend_Click();
    // The save / append dialogs with the options panel; filter 0 TIFF, 1 PDF,
    // 2 both. The save dialog sets filter to the format of the chosen name.
    bool fncSaveToFileDialog(qint16& filter);
    bool fncAppendToFileDialog(qint16& filter);

private:
    // The window the pane lies in.
    BasketHost* host_;
};
