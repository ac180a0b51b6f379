// Preview loading: a row of the folder list or the basket shown in ibMain,
// with its status panels; the window fills the metadata lists.
#include "controls/ListViewHelpers.h"
#include "editing/EditSession.h"
#include "editing/TaskList.h"
#include "editing/TaskProcessor.h"
#include "engine/FileKinds.h"
#include "engine/ImageCodecs.h"
#include "foundation/ErrorHandling.h"
#include "foundation/FileInfo.h"
#include "foundation/FileSystem.h"
#include "foundation/PictureLoaders.h"
#include "mainwindow/EditPane.h"
#include "mainwindow/MainLayout.h"
#include "mainwindow/PreviewPane.h"
#include "platform/ImageBox.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTreeWidget>

namespace {
// A basket row (five columns) stands for one page; a folder row has its page count.
bool fncIsFolderRow(const QModelIndex& row)
{
    if (const auto* tree = qobject_cast<const QTreeWidget*>(row.model()->QObject::parent()))
        if (const QTreeWidgetItem* item = tree->itemFromIndex(row))
            return item->columnCount() >= 8;
    return row.model()->columnCount() >= 8;
}
} // namespace

void PreviewPane::subShowItem(QTreeWidgetItem* item)
{
    QTreeWidget* const list = item ? item->treeWidget() : nullptr;
    if (item && !list) {
        // A row outside any list: shown, but nothing is written back to it.
        const QString path = item->data(0, TagRole).toString();
        if (!path.isEmpty() && path != PreviewedFilePath)
            subShowItem(QModelIndex(), path);
        return;
    }
    subShowItem(list ? list->indexFromItem(item) : QModelIndex());
}

void PreviewPane::subShowItem(const QModelIndex& index)
{
    subShowItem(index, index.siblingAtColumn(0).data(TagRole).toString());
}

void PreviewPane::subShowItem(const QModelIndex& index, const QString& path)
{
    if (path.isEmpty() || path == PreviewedFilePath)
        return;
    trapErrors(QStringLiteral("FrmMain.subShowItem"), [&] { ibMain->ClearImage(); });
    host_.previewMetadataCleared();
    // The task run lets events through: a relisting may delete the row meanwhile.
    const QPersistentModelIndex item(index.siblingAtColumn(0));
    trapErrors(QStringLiteral("FrmMain.subShowItem"), [&] { fncReadFile(path, ibMain, item); });
    trapErrors(QStringLiteral("FrmMain.subShowItem"), [&] {
        if (!item.isValid())
            return;
        const QModelIndex resolution = item.sibling(item.row(), 1);
        const QString res = resolution.data().toString();
        // The folder list's form, for a file whose header told nothing.
        if (ibMain->ImageLoaded() && res.isEmpty())
            const_cast<QAbstractItemModel*>(item.model())
                ->setData(resolution, QStringLiteral("%1 x %2 x %3")
                                          .arg(ibMain->PixelWidth())
                                          .arg(ibMain->PixelHeight())
                                          .arg(ibMain->ColourDepth()));
    });
    host_.previewMetadataToShow(ibMain, path);
}

QVariant PreviewPane::fncReadFile(const QString& path, ImageBox* box, const QModelIndex& row)
{
    // Nothing that fails here may leave the previous file named as the one shown:
    // the metadata writes and the greeting package act on that name.
    auto forgetShownFile = [&] {
        box->setTag(QString());
        PreviewedFilePath.clear();
        edit_.session()->ImageSnapshot[1] = ImageData();
        // The panels describe the previewed file: until this one is shown there is none.
        if (QLabel* icon = host_.panelIcon(QStringLiteral("filename")))
            icon->hide();
        host_.setPanelText(QStringLiteral("filename"), QStringLiteral("No file selected"));
        host_.setPanelText(QStringLiteral("pages"), QString());
        host_.setPanelText(QStringLiteral("resolution"), QString());
        previewFacts_ = PreviewFacts();
        // What the mouse picked on the previous image says nothing about this one.
        edit_.session()->subClearMouseReadouts();
        // Nor may edit mode's working picture outlive it: Reset would bring it back.
        edit_.session()->subRetakeWorkingImage();
    };
    trapErrors(QStringLiteral("FrmMain.fncReadFile"), [&] {
        TrappingString = QStringLiteral("Trying to read/view selected image file");
        clsFileInfo info;
        info.setFilePath(path);
        box->ClearImage();
        forgetShownFile();
        box->setAutoZoom(mnuPreviewFit[0]->isChecked());
        const QString ext = fncGetExtension(path).toLower();
        // Told by the header alone, before anything is decoded.
        const QSize declared = imagecodecs::declaredSize(path);
        const bool large =
            declared.isValid() && qint64(declared.width()) * declared.height() > kPreviewWholeDecodePixels;
        bool viaLoadPic = !fncIsBoxPreviewExtension(ext) || large;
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
            // to the screen's size (or as a placeholder naming its size): decoded
            // whole it takes seconds and gigabytes.
            const QSize screen =
                QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size() : QSize(1920, 1080);
            const bool shrink = large || fncThumbnailDecode(path, declared) != ThumbnailDecode::Whole;
            const QImage picture = shrink ? LoadPic(path, kSizeFit, screen.width(), screen.height(), 0xFFFFFF, w, h)
                                          : LoadPic(path, kSizeNatural, -1, -1, 0xFFFFFF, w, h);
            if (picture.isNull()) {
                PicTiff->hide();
                PicTiff->clear();
                return;
            }
            PicTiff->setPixmap(QPixmap::fromImage(picture));
            box->setBitmapHandle(picture);
            // The lists and their edits start from the file's own metadata.
            box->ReadMetadataFromFile(path);
        }
        edit_.session()->ImageSnapshot[1] = box->ImageToVariant(kVariantFormat);
        // Taken before the run: it lets events through, and a relisting may delete the row.
        QString pagesText;
        PreviewFacts facts;
        if (row.isValid()) {
            pagesText = (fncIsFolderRow(row) ? row.siblingAtColumn(3).data().toString() : QStringLiteral("1")) +
                        QStringLiteral(" page(s)");
            facts = {path, QSize(box->PixelWidth(), box->PixelHeight()), row.siblingAtColumn(1).data().toString(),
                     row.siblingAtColumn(2).data().toString()};
        }
        // Tagged first: a task row that fails names the file it failed on.
        box->setTag(path);
        // In edit mode the picture shown is the one the tasks work on.
        if (host_.inEditMode())
            edit_.session()->subRetakeWorkingImage();
        else if (bPreviewOptimized)
            subProcessPages(*edit_.taskList, ibMain, edit_.taskStopRow());
        subFitImageBox(PicViewImage, box, box, hsbView, vsbView);
        PreviewedFilePath = path;
        if (QLabel* icon = host_.panelIcon(QStringLiteral("filename"))) {
            icon->setPixmap(info.fIconH().pixmap(16, 16));
            icon->show();
        }
        host_.setPanelText(QStringLiteral("filename"), info.fName32bit());
        if (!pagesText.isEmpty()) {
            host_.setPanelText(QStringLiteral("pages"), pagesText);
            previewFacts_ = facts;
            subShowPreviewSize();
        }
        box->show();
        TrappingString = QStringLiteral("Resizing image to fit the container control");
    });
    return QVariant();
}

void PreviewPane::subForgetPreview()
{
    ibMain->ClearImage();
    ibMain->setTag(QString());
    PreviewedFilePath.clear();
    edit_.session()->ImageSnapshot[1] = ImageData();
    edit_.session()->subRetakeWorkingImage();
    PicTiff->clear();
    // The lists name the file their edits go to.
    host_.previewMetadataCleared();
    previewFacts_ = PreviewFacts();
    if (QLabel* icon = host_.panelIcon(QStringLiteral("filename")))
        icon->hide();
    host_.setPanelText(QStringLiteral("filename"), QStringLiteral("No file selected"));
    host_.setPanelText(QStringLiteral("pages"), QString());
    host_.setPanelText(QStringLiteral("resolution"), QString());
    host_.setPanelText(QStringLiteral("metadata"), QString());
    edit_.session()->subClearMouseReadouts();
}

void PreviewPane::subShowPreviewSize()
{
    // Facts of another file (a capture or a scan shown since) say nothing of this one.
    if (PreviewedFilePath.isEmpty() || previewFacts_.path != PreviewedFilePath || !ibMain->ImageLoaded())
        return;
    const QSize shown(ibMain->PixelWidth(), ibMain->PixelHeight());
    const QString size =
        shown == previewFacts_.loaded
            ? previewFacts_.resolution
            : QStringLiteral("%1 x %2 x %3").arg(shown.width()).arg(shown.height()).arg(ibMain->ColourDepth());
    host_.setPanelText(QStringLiteral("resolution"), size + QStringLiteral("     ") + previewFacts_.size);
}

namespace {
// Makes row the list's current and only selected row, in view.
void selectOnly(QTreeView* list, const QModelIndex& row)
{
    list->clearSelection();
    list->setCurrentIndex(row);
    list->selectionModel()->select(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    list->scrollTo(row);
    list->setFocus();
}
} // namespace

void PreviewPane::subSelectNextItem(QTreeView* list)
{
    trapErrors(QStringLiteral("FrmMain.subSelectNextItem"), [&] {
        const QModelIndex current = list->currentIndex();
        const int count = list->model()->rowCount();
        if (count <= 1 || !current.isValid())
            return;
        const int index = current.row();
        if (index < 0 || index + 1 >= count)
            return;
        const QPersistentModelIndex next = list->model()->index(index + 1, 0);
        subShowItem(next);
        if (next.isValid())
            selectOnly(list, next);
    });
}

void PreviewPane::subSelectPreviousItem(QTreeView* list)
{
    trapErrors(QStringLiteral("FrmMain.subSelectPreviousItem"), [&] {
        const QModelIndex current = list->currentIndex();
        const int count = list->model()->rowCount();
        if (count <= 1 || !current.isValid())
            return;
        const int index = current.row();
        if (index <= 0)
            return;
        const QPersistentModelIndex previous = list->model()->index(index - 1, 0);
        subShowItem(previous);
        if (previous.isValid())
            selectOnly(list, previous);
    });
}
