// The window's capture and scanner commands: a screen capture or a scanned
// page becoming the preview, a file and a basket row.
#include "mainwindow/AcquireCommands.h"

#include "acquisition/RegionPicker.h"
#include "acquisition/ScreenGrab.h"
#include "acquisition/frmCapture.h"
#include "acquisition/frmTwain.h"
#include "basket/BasketIntake.h"
#include "editing/EditSession.h"
#include "engine/AppPaths.h"
#include "engine/FileReplace.h"
#include "foundation/ErrorHandling.h"
#include "foundation/FileInfo.h"
#include "foundation/FileSystem.h"
#include "foundation/PictureLoaders.h"
#include "foundation/SettingsRecord.h"
#include "mainwindow/BasketPane.h"
#include "mainwindow/BasketView.h"
#include "mainwindow/EditPane.h"
#include "mainwindow/MainLayout.h"
#include "mainwindow/frmMain.h"
#include "metadata/MetadataLists.h"
#include "platform/ImageBox.h"
#include "platform/UiService.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <cstdlib>
#include <exception>

namespace {
bool endsInSeparator(const QString& folder)
{
    return folder.endsWith(QLatin1Char('\\')) || folder.endsWith(QLatin1Char('/'));
}
} // namespace

AcquireCommands::AcquireCommands(frmMain* form) : form_(form) {}

AcquireCommands::~AcquireCommands() = default;

QWidget* AcquireCommands::hostWindow() { return form_; }

void AcquireCommands::subWireCapture()
{
    if (captureWired_)
        return;
    captureWired_ = true;
    timerCapture = new QTimer(this);
    timerCapture->setObjectName(QStringLiteral("timerCapture"));
    timerCapture->setInterval(500);
    timerCapture->setSingleShot(true);
    connect(timerCapture, &QTimer::timeout, this, [this] { timerCapture_Timer(); });
    form_->basketPane()->cmdCapture->setToolTip(QStringLiteral("Source raw images from capture utility"));
    connect(form_->basketPane()->cmdCapture, &QPushButton::clicked, this, [this] { cmdCapture_Click(); });
}

void AcquireCommands::cmdCapture_Click()
{
    QPointer<frmCapture> dialog = new frmCapture(form_, this);
    ui().execDialog(dialog);
    // A region capture in progress keeps the dialog until its timer fired.
    if (dialog && !dialog->freezePending())
        delete dialog.data();
}

void AcquireCommands::subCapture(qint16 mode)
{
    switch (mode) {
    case 0:
        // Stands in for the "minimise every window" keystroke: our own windows go.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->isWindow())
                w->showMinimized();
        timerCapture->start();
        break;
    case 1:
        capturePicture(1);
        break;
    case 2:
        form_->hide();
        form_->setWindowState(Qt::WindowMinimized);
        timerCapture->start();
        break;
    default:
        break;
    }
    form_->show();
}

void AcquireCommands::timerCapture_Timer()
{
    trapErrors(QStringLiteral("FrmMain.timerCapture_Timer"), [&] { capturePicture(0); });
    timerCapture->stop();
}

void AcquireCommands::capturePicture(qint16 source)
{
    const QSize screen = fncScreenSizeInPixels();
    pTemp = QImage();
    trapErrors(QStringLiteral("FrmMain.capturePicture"), [&] {
        switch (source) {
        case 0:
            pTemp = fncCaptureScreen();
            break;
        case 1:
            pTemp = fncCaptureWindowArea(0, 0, 0, screen.width(), screen.height());
            break;
        case 2:
            if (fCaptureRectangle* picker = CaptureRectangleIfLoaded())
                pTemp = picker->ImageBox1->PictureObject();
            if (pTemp.isNull())
                subCaptureInternalError();
            break;
        default:
            break;
        }
    });
    // A failed grab was told by the grab itself; the preview and the basket stay.
    if (!pTemp.isNull() && subAddItem()) {
        trapErrors(QStringLiteral("FrmMain.capturePicture"), [&] {
            form_->previewPane()->ibMain->setAutoZoom(form_->previewPane()->mnuPreviewFit[0]->isChecked());
            subFitImageBox(form_->previewPane()->PicViewImage, form_->previewPane()->ibMain, form_->previewPane()->ibMain, form_->previewPane()->hsbView, form_->previewPane()->vsbView);
            form_->previewPane()->ibMain->show();
        });
    }
    trapErrors(QStringLiteral("FrmMain.capturePicture"), [&] { form_->setWindowState(Qt::WindowMaximized); });
    trapErrors(QStringLiteral("FrmMain.capturePicture"), [&] { form_->subResize(); });
}

QString AcquireCommands::fncCaptureFileName()
{
    // Blanks typed around the folder are not part of it. None at all is the
    // default folder, not the root; a folder gone since is reported by the write.
    QString folder = SettingsRecord.CaptureOptions.Folder.trimmed();
    if (folder.isEmpty())
        folder = fncDialogStartFolder(folder);
    if (!endsInSeparator(folder))
        folder += QLatin1Char('/');
    const QString stem = folder + SettingsRecord.CaptureOptions.GenericName;
    // An existing file (perhaps the page file of an earlier capture still in the
    // basket) is never written over: another number is drawn.
    return filereplace::freeNumberedName(stem, QStringLiteral(".tif"));
}

bool AcquireCommands::subAddItem()
{
    return trapErrors(
        QStringLiteral("FrmMain.subAddItem"),
        [&] {
            QString path;
            // Written from a work box with the preview's settings: a file that cannot
            // be written leaves the preview showing the file it showed.
            {
                ImageCore work;
                work.setColourFormat(form_->previewPane()->ibMain->ColourFormat());
                work.setTiffCompressionMode(form_->previewPane()->ibMain->TiffCompressionMode());
                work.setBitmapHandle(pTemp);
                // A name taken after it was drawn (another user's link, say) is never written over.
                for (;;) {
                    path = fncCaptureFileName();
                    try {
                        const filereplace::NewFilesOnly fresh;
                        work.SaveImageFile(path);
                        break;
                    } catch (const filereplace::NameTaken&) {
                    }
                }
            }
            form_->previewPane()->ibMain->ClearImage();
            form_->previewPane()->ibMain->setBitmapHandle(pTemp);
            form_->editPane()->session()->ImageSnapshot[1] = form_->previewPane()->ibMain->ImageToVariant(kVariantFormat);
            subQueueShownImage(path);
            // The basket's thumbnail is the capture itself; edit mode then works on it.
            form_->editPane()->session()->subRetakeWorkingImage();
            return true;
        },
        false);
}

void AcquireCommands::subQueueShownImage(const QString& path)
{
    // The thumbnail is made from the picture shown; the file gives its size and type.
    BasketSource source;
    source.path = path;
    source.name = clsFileInfo::StripFileFromPath(path);
    source.pages = 1;
    source.resolution =
        QString::number(form_->previewPane()->ibMain->PixelWidth()) + QStringLiteral(" X ") + QString::number(form_->previewPane()->ibMain->PixelHeight());
    source.picture = form_->previewPane()->ibMain->PictureObject();
    // The preview names its file before the add: a scanner's next page may
    // arrive while the add runs, and the last page must be the one shown.
    form_->previewPane()->ibMain->setTag(path);
    form_->previewPane()->PreviewedFilePath = path;
    // The panels describe the picture shown now, not the file previewed before.
    clsFileInfo info;
    info.setFilePath(path);
    if (QLabel* icon = form_->sbMain()->findChild<QLabel*>(QStringLiteral("sbIcon_filename"))) {
        icon->setPixmap(info.fIconH().pixmap(16, 16));
        icon->show();
    }
    form_->setPanelText(QStringLiteral("filename"), info.fName32bit());
    form_->setPanelText(QStringLiteral("pages"), QStringLiteral("1 page(s)"));
    form_->setPanelText(QStringLiteral("resolution"),
                 QStringLiteral("%1 x %2 x %3     %4")
                     .arg(form_->previewPane()->ibMain->PixelWidth())
                     .arg(form_->previewPane()->ibMain->PixelHeight())
                     .arg(form_->previewPane()->ibMain->ColourDepth())
                     .arg(info.fSizeFormated(SettingsRecord.FolderViewOptions.FileSizeStyle)));
    form_->metadataPane()->lvExif->clear();
    form_->metadataPane()->lvIPTC->clear();
    ReadFileIPTCInfo(form_->previewPane()->ibMain, form_->metadataPane()->lvIPTC, path);
    // An add lets events run, and a scanner's next page arrives then: it
    // waits for the rows before it instead of overtaking them.
    shownToAdd_.push_back(std::move(source));
    if (addingShown_)
        return;
    addingShown_ = true;
    const auto done = qScopeGuard([this] { addingShown_ = false; });
    std::exception_ptr first;
    while (!shownToAdd_.empty()) {
        const BasketSource next = std::move(shownToAdd_.front());
        shownToAdd_.erase(shownToAdd_.begin());
        // A page that fails is raised after the later ones are in.
        try {
            form_->basketPane()->subTakeIntoBasket({next}, BasketWay::Acquired, {});
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

void AcquireCommands::subWireScanner()
{
    if (scannerWired_)
        return;
    scannerWired_ = true;
    form_->basketPane()->cmdTwainAcquire->setToolTip(QStringLiteral("Source raw images from twain devices"));
    connect(form_->basketPane()->cmdTwainAcquire, &QPushButton::clicked, this, [this] { cmdTwainAcquire_Click(); });
}

void AcquireCommands::cmdTwainAcquire_Click()
{
    frmTwain dialog(form_, this);
    ui().execDialog(&dialog);
}

bool AcquireCommands::subAddItemFromTwain(const QString& path)
{
    return trapErrors(
        QStringLiteral("FrmMain.subAddItemFromTwain"),
        [&] {
            form_->previewPane()->ibMain->ClearImage();
            form_->previewPane()->ibMain->OpenImageFile(path);
            // "Original" and edit mode go back to this page, not to the file shown before.
            form_->editPane()->session()->ImageSnapshot[1] = form_->previewPane()->ibMain->ImageToVariant(kVariantFormat);
            subQueueShownImage(path);
            form_->editPane()->session()->subRetakeWorkingImage();
            form_->previewPane()->ibMain->setAutoZoom(form_->previewPane()->mnuPreviewFit[0]->isChecked());
            subFitImageBox(form_->previewPane()->PicViewImage, form_->previewPane()->ibMain, form_->previewPane()->ibMain, form_->previewPane()->hsbView, form_->previewPane()->vsbView);
            form_->previewPane()->ibMain->show();
            form_->subResize();
            return true;
        },
        false);
}
