/*
 * Builds the basket's widgets inside PicQueue, which has to exist before the build starts. The
 * side bar comes first, then the row model and the view that shows it, then the output bar with
 * the progress bar to its right. Nothing is connected here, so the buttons do nothing until their
 * signals are wired.
 */
#include "mainwindow/BasketPane.h"

#include "basket/BasketList.h"
#include "mainwindow/BasketView.h"
#include "mainwindow/PaneParts.h"

#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>

BasketPane::BasketPane(BasketHost* host) : host_(host) {}

// host_ is a plain pointer, so destroying the pane leaves the host alone.
BasketPane::~BasketPane() = default;

void BasketPane::subBuildBasketPane(QWidget* window, int titleHeight)
{
    picLiveBar = makePane(PicQueue, "picLiveBar");
    // Five buttons at a pitch of 28 pixels give a height of 140: the tops run 2, 30, 58, 86, 114,
    // and the last button ends at 114 + 26 = 140.
    picLiveBar->setGeometry(0, titleHeight, 30, 5 * 28);
    cmdAddToQueue = makeButton(picLiveBar, "cmdAddToQueue", QString(),
                               QStringLiteral("Add the selected files to the basket"), 2, 26, 26, 2);
    cmdPagesNew =
        makeButton(picLiveBar, "cmdPagesNew", QString(), QStringLiteral("Create a new image basket"), 2, 26, 26, 30);
    cmdPagesOpen = makeButton(picLiveBar, "cmdPagesOpen", QString(),
                              QStringLiteral("Open an existing image basket from file (.IBF)"), 2, 26, 26, 58);
    cmdPagesSave = makeButton(picLiveBar, "cmdPagesSave", QString(),
                              QStringLiteral("Save the current image basket to file (.IBF)"), 2, 26, 26, 86);
    cmdPagesDelete = makeButton(picLiveBar, "cmdPagesDelete", QString(),
                                QStringLiteral("Remove the selected file items from the image basket"), 2, 26, 26, 114);
    // Made before the view, which takes it as its model.
    basket = new BasketList(window);
    lvPages = fncMakeBasketView(PicQueue, "lvPages", basket);
    PicToolBarQueue = makePane(PicQueue, "PicToolBarQueue");
    cmdSaveAs = makeButton(PicToolBarQueue, "cmdSaveAs", QStringLiteral("Save As"),
                           QStringLiteral("Save the basket as one multipage file"), 0, 84);
    cmdsaveAppend = makeButton(PicToolBarQueue, "cmdsaveAppend", QStringLiteral("Append"),
                               QStringLiteral("Insert the basket into an existing multipage file"), 86, 84);
    cmdBatchPrint = makeButton(PicToolBarQueue, "cmdBatchPrint", QStringLiteral("Print"),
                               QStringLiteral("Print every page of the basket"), 172, 70);
    cmdTwainAcquire = makeButton(PicToolBarQueue, "cmdTwainAcquire", QStringLiteral("Scan"),
                                 QStringLiteral("Source raw images from twain devices"), 244, 70);
    cmdCapture = makeButton(PicToolBarQueue, "cmdCapture", QStringLiteral("Capture"),
                            QStringLiteral("Capture the screen"), 316, 80);
    // The buttons leave 2 pixels between them and the last ends at 316 + 80 = 396, so 398 holds
    // them all. The bar ends at 70 + 398 = 468, just short of pbQueue at 472.
    PicToolBarQueue->setGeometry(70, 1, 398, 24);
    pbQueue = new QProgressBar(PicQueue);
    pbQueue->setObjectName(QStringLiteral("pbQueue"));
    pbQueue->setGeometry(472, 5, 120, 16);
    pbQueue->setTextVisible(false);
    pbQueue->hide();
}
