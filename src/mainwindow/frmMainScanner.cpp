// The main window's side of scanning: the scan button and a scanned page
// becoming the preview and a basket row.
#include "acquisition/frmTwain.h"
#include "basket/BasketItem.h"
#include "editing/EditSession.h"
#include "foundation/ErrorHandling.h"
#include "foundation/FileInfo.h"
#include "foundation/FileSystem.h"
#include "foundation/PictureLoaders.h"
#include "mainwindow/BasketPane.h"
#include "mainwindow/BasketView.h"
#include "mainwindow/EditPane.h"
#include "mainwindow/MainLayout.h"
#include "mainwindow/frmMain.h"
#include "metadata/MetadataLists.h"
#include "platform/ImageBox.h"
#include "platform/UiService.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

void frmMain::subWireScanner()
{
    // A second call would connect the click again, and one press would then open the scan dialog
    // twice in a row.
    if (scannerWired_)
        return;
    scannerWired_ = true;
    basketPane_->cmdTwainAcquire->setToolTip(QStringLiteral("Source raw images from twain devices"));
    connect(basketPane_->cmdTwainAcquire, &QPushButton::clicked, this, [this] { cmdTwainAcquire_Click(); });
}

void frmMain::cmdTwainAcquire_Click()
{
    // The dialog is a local object, so it exists only until execDialog returns and nothing may
    // keep a pointer to it.
    frmTwain dialog(this);
    ui().execDialog(&dialog);
}

bool frmMain::subAddItemFromTwain(const QString& path)
{
    return trapErrors(
        QStringLiteral("FrmMain.subAddItemFromTwain"),
        [&] {
            // The steps depend on their order: the page must be open in ibMain before the
            // snapshot, the basket row and the working image are taken from it. The trailing false
            // is the result when trapErrors catches an error on the way.
            previewPane_->ibMain->ClearImage();
            previewPane_->ibMain->OpenImageFile(path);
            // "Original" and edit mode go back to this page, not to the file shown before.
            editPane_->session()->ImageSnapshot[1] = previewPane_->ibMain->ImageToVariant(kVariantFormat);
            subQueueShownImage(path);
            editPane_->session()->subRetakeWorkingImage();
            // Entry 0 is the fit mode that zooms by itself. The zoom mode is set before
            // subFitImageBox, so the box and its scroll bars are laid out for the mode the menu
            // shows.
            previewPane_->ibMain->setAutoZoom(previewPane_->mnuPreviewFit[0]->isChecked());
            subFitImageBox(previewPane_->PicViewImage, previewPane_->ibMain, previewPane_->ibMain,
                           previewPane_->hsbView, previewPane_->vsbView);
            previewPane_->ibMain->show();
            subResize();
            return true;
        },
        false);
}
