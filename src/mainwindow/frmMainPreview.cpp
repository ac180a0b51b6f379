// Preview loading: a row of the folder list or the basket shown in ibMain,
// with its status panels and metadata lists.
#include "controls/ListViewHelpers.h"
#include "controls/Splitter.h"
#include "editing/TaskList.h"
#include "editing/TaskProcessor.h"
#include "foundation/ErrorHandling.h"
#include "foundation/FileInfo.h"
#include "foundation/FileSystem.h"
#include "foundation/PictureLoaders.h"
#include "mainwindow/MainLayout.h"
#include "mainwindow/frmMain.h"
#include "metadata/MetadataLists.h"
#include "engine/FileKinds.h"
#include "platform/ImageBox.h"
#include "engine/ImageCodecs.h"
#include <QGuiApplication>
#include <QScreen>

#include <QAction>
#include <QLabel>
#include <QStatusBar>
#include <QTabBar>
#include <QTreeWidget>

void frmMain::subShowItem(QTreeWidgetItem* item)
{
    if (!item)
        return;
    const QString path = item->data(0, TagRole).toString();
    if (path.isEmpty() || path == PreviewedFilePath)
        return;
    trapErrors(QStringLiteral("FrmMain.subShowItem"), [&] { ibMain->ClearImage(); });
    trapErrors(QStringLiteral("FrmMain.subShowItem"), [&] {
        lvExif->clear();
        lvIPTC->clear();
    });
    QTreeWidget* const list = item->treeWidget();
    trapErrors(QStringLiteral("FrmMain.subShowItem"), [&] { fncReadFile(path, ibMain, item); });
    // The task run lets events through: a relisting may have deleted the row meanwhile.
    if (!list || list->indexOfTopLevelItem(item) < 0)
        item = nullptr;
    trapErrors(QStringLiteral("FrmMain.subShowItem"), [&] {
        if (!item)
            return;
        const QString res = item->text(1);
        if (ibMain->ImageLoaded() && (res == QLatin1String("0 X 0 X 0") || res.isEmpty()))
            item->setText(1, QStringLiteral("%1 X %2 X %3")
                                 .arg(ibMain->PixelWidth())
                                 .arg(ibMain->PixelHeight())
                                 .arg(ibMain->ColourDepth()));
    });
    trapErrors(QStringLiteral("FrmMain.subShowItem"), [&] {
        const QString ext = fncGetExtension(path).toLower();
        const QString shown = PreviewedFilePath;
        if (fncIsTiffExtension(ext) || fncIsJpegExtension(ext)) {
            subShowMetadataPane(true, true);
            ReadFileEXIFInfo(ibMain, lvExif, shown);
            ReadFileIPTCInfo(ibMain, lvIPTC, shown);
            tbsMetadata->setCurrentIndex(0);
            tbsMetadata->setEnabled(true);
        } else if (ext == QLatin1String("psd")) {
            subShowMetadataPane(false, true);
            ReadFileIPTCInfo(ibMain, lvIPTC, shown);
            tbsMetadata->setCurrentIndex(1);
            tbsMetadata->setEnabled(false);
        } else {
            subShowMetadataPane(false, false);
            tbsMetadata->setEnabled(true);
        }
    });
    trapErrors(QStringLiteral("FrmMain.subShowItem"), [&] {
        QString text = QStringLiteral("Metadata - ");
        bool any = false;
        if (lvExif->topLevelItemCount() > 0) {
            text += QStringLiteral("EXIF");
            any = true;
        }
        if (ibMain->HasIptc()) {
            text += QStringLiteral(" IPTC");
            any = true;
        }
        setPanelText(QStringLiteral("metadata"), any ? text : QStringLiteral("No metadata"));
    });
}

QVariant frmMain::fncReadFile(const QString& path, ImageBox* box, QTreeWidgetItem* row)
{
    // Nothing that fails here may leave the previous file named as the one shown:
    // the metadata writes and the greeting package act on that name.
    auto forgetShownFile = [&] {
        box->setTag(QString());
        PreviewedFilePath.clear();
        ImageSnapshot[1] = ImageData();
        // The panels describe the previewed file: until this one is shown there is none.
        if (QLabel* icon = sbMain->findChild<QLabel*>(QStringLiteral("sbIcon_filename")))
            icon->hide();
        setPanelText(QStringLiteral("filename"), QStringLiteral("No file selected"));
        setPanelText(QStringLiteral("pages"), QString());
        setPanelText(QStringLiteral("resolution"), QString());
        // What the mouse picked on the previous image says nothing about this one.
        subClearMouseReadouts();
    };
    trapErrors(QStringLiteral("FrmMain.fncReadFile"), [&] {
        TrappingString = QStringLiteral("Trying to read/view selected image file");
        clsFileInfo info;
        info.setFilePath(path);
        box->ClearImage();
        forgetShownFile();
        box->setAutoZoom(mnuPreviewFit[0]->isChecked());
        const QString ext = fncGetExtension(path).toLower();
        bool viaLoadPic = !fncIsBoxPreviewExtension(ext);
        if (!viaLoadPic) {
            box->setOpenPageNumber(1);
            try {
                box->OpenImageFile(path);
            } catch (const RuntimeError& e) {
                // A file the engine cannot decode is still shown through the picture loader.
                if (e.number() != kErrCannotDecode)
                    throw;
                viaLoadPic = true;
            }
            if (!viaLoadPic && box->LoadAbandoned())
                return;
        }
        if (viaLoadPic) {
            long w = 0, h = 0;
            // A picture far larger than the screen is shown shrunk while it is read
            // to the screen's size: decoded whole it takes seconds and gigabytes.
            const QSize screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size()
                                                                  : QSize(1920, 1080);
            const bool shrink =
                fncThumbnailDecode(path, imagecodecs::declaredSize(path)) == ThumbnailDecode::Shrinking;
            const QImage picture = shrink ? LoadPic(path, kSizeFit, screen.width(), screen.height(), 0xFFFFFF, w, h)
                                          : LoadPic(path, kSizeNatural, -1, -1, 0xFFFFFF, w, h);
            if (picture.isNull()) {
                PicTiff->hide();
                PicTiff->clear();
                return;
            }
            PicTiff->setPixmap(QPixmap::fromImage(picture));
            box->setBitmapHandle(picture);
        }
        ImageSnapshot[1] = box->ImageToVariant(kVariantFormat);
        // Taken before the run: it lets events through, and a relisting may delete the row.
        QString pagesText, resolutionText;
        if (row) {
            // A basket row (five columns) stands for one page.
            const bool folderRow = row->columnCount() >= 8;
            pagesText = (folderRow ? row->text(3) : QStringLiteral("1")) + QStringLiteral(" page(s)");
            resolutionText = row->text(1) + QStringLiteral("     ") + row->text(2);
            row = nullptr;
        }
        if (bPreviewOptimized)
            subProcessPages(*taskList, ibMain, taskStopRow());
        subFitImageBox(PicViewImage, box, box, hsbView, vsbView);
        PreviewedFilePath = path;
        if (QLabel* icon = sbMain->findChild<QLabel*>(QStringLiteral("sbIcon_filename"))) {
            icon->setPixmap(info.fIconH().pixmap(16, 16));
            icon->show();
        }
        setPanelText(QStringLiteral("filename"), info.fName32bit());
        if (!pagesText.isEmpty()) {
            setPanelText(QStringLiteral("pages"), pagesText);
            setPanelText(QStringLiteral("resolution"), resolutionText);
        }
        box->show();
        box->setTag(path);
        TrappingString = QStringLiteral("Resizing image to fit the container control");
    });
    return QVariant();
}

void frmMain::subShowMetadataPane(bool exifCapable, bool iptcCapable)
{
    if (exifCapable || iptcCapable) {
        if (!splView->LeftOrTopControl() && !splView->RightOrBottomControl()) {
            splView->setLeftOrTopControl(picView);
            splView->setRightOrBottomControl(PicMetadata);
        }
    } else if (splView->LeftOrTopControl() && splView->RightOrBottomControl()) {
        splView->setLeftOrTopControl(nullptr);
        splView->setRightOrBottomControl(nullptr);
        PicMetadata->hide();
    }
    if (splView->RightOrBottomControl())
        PicMetadata->show();
    subResize();
}

void frmMain::subSelectNextItem(QTreeWidget* list)
{
    trapErrors(QStringLiteral("FrmMain.subSelectNextItem"), [&] {
        QTreeWidgetItem* current = list->currentItem();
        const int count = list->topLevelItemCount();
        if (count <= 1 || !current)
            return;
        const int index = list->indexOfTopLevelItem(current);
        if (index < 0 || index + 1 >= count)
            return;
        QTreeWidgetItem* next = list->topLevelItem(index + 1);
        subShowItem(next);
        list->clearSelection();
        list->setCurrentItem(next);
        next->setSelected(true);
        list->scrollToItem(next);
        list->setFocus();
    });
}

void frmMain::subSelectPreviousItem(QTreeWidget* list)
{
    trapErrors(QStringLiteral("FrmMain.subSelectPreviousItem"), [&] {
        QTreeWidgetItem* current = list->currentItem();
        const int count = list->topLevelItemCount();
        if (count <= 1 || !current)
            return;
        const int index = list->indexOfTopLevelItem(current);
        if (index <= 0)
            return;
        QTreeWidgetItem* previous = list->topLevelItem(index - 1);
        subShowItem(previous);
        list->clearSelection();
        list->setCurrentItem(previous);
        previous->setSelected(true);
        list->scrollToItem(previous);
        list->setFocus();
    });
}
