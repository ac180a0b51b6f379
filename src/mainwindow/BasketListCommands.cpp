// The basket's Open and Save commands over basket list files.
#include "basket/BasketItem.h"
#include "basket/BasketList.h"
#include "foundation/BasketListFiles.h"
#include "foundation/CommonDialogs.h"
#include "foundation/ErrorHandling.h"
#include "foundation/FileInfo.h"
#include "foundation/PictureLoaders.h"
#include "mainwindow/frmMain.h"
#include "metadata/MetadataServices.h"
#include "engine/AppPaths.h"
#include "engine/FileKinds.h"
#include "engine/ImageCore.h"
#include "platform/UiService.h"

#include "AppInfo.h"

#include <QApplication>
#include <QFileInfo>
#include <QProgressBar>
#include <QTreeWidget>

namespace {
const QString kBasketFilter = QStringLiteral("Image basket file (*.ibf)|*.ibf");

QString sizeText(long w, long h) { return QString::number(w) + QStringLiteral(" X ") + QString::number(h); }
} // namespace

void frmMain::cmdPagesOpen_Click()
{
    if (basketRowCount() > 0 &&
        MsgBox(QStringLiteral("There are currently files in the Basket!.\r\nDo you want to continue?"),
               vbOKCancel | vbInformation, AppTitle, this) == vbCancel)
        return;
    const QString chosen = fncOpenFileName({QStringLiteral("Open Basket"), kBasketFilter, 5});
    if (chosen.isEmpty())
        return;
    if (!fncOpenImageBasket(chosen))
        MsgBox(QStringLiteral("Error opening image basket!\r\nPlease select a valid image basket file."), vbInformation,
               AppTitle, this);
}

void frmMain::cmdPagesSave_Click()
{
    if (basketRowCount() == 0)
        return;
    QString path = fncSaveFileName({QStringLiteral("Save Basket"), kBasketFilter, 5});
    if (path.isEmpty())
        return;
    if (!fncSaveImageBasket(1, path))
        MsgBox(QStringLiteral("Error saving image basket!\r\nPlease try again!"), vbInformation, AppTitle, this);
}

bool frmMain::fncSaveImageBasket(qint16 format, QString& path)
{
    return trapErrors(
        QStringLiteral("modSaveOpenImageList.fncSaveImageBasket"),
        [&] {
            if (basketRowCount() == 0 || format != 1)
                return false;
            QStringList sources;
            for (const BasketItem& row : basket->rows())
                sources << row.SourcePath;
            path = fncImageBasketFileName(path);
            // Written beside and renamed into place: an existing list is never left half-written.
            subWriteListFile(path, fncImageBasketBytes(fncUniquePaths(sources)));
            return true;
        },
        false);
}

bool frmMain::fncOpenImageBasket(const QString& path)
{
    try {
        TrappingString = QStringLiteral("Opening image list from file!");
        // The whole file is read first: a file that cannot be read leaves the basket alone.
        const std::vector<BasketListEntry> entries = fncReadBasketListFile(path);
        basket->clear();
        ilPages.clear();
        const int n = int(entries.size());
        QStringList special;
        if (n > 0) {
            pbQueue->setMaximum(n);
            pbQueue->setValue(1);
            pbQueue->show();
            for (int i = 0; i < n; ++i) {
                const QString& entry = entries[size_t(i)].path;
                // A pipe or a device would be waited on for ever when read.
                if (clsFileInfo::CheckIfFileExists(entry) && !QFileInfo(entry).isFile())
                    special << entry;
                else if (clsFileInfo::CheckIfFileExists(entry))
                    subAddEntryToListView(entry, entries[size_t(i)].description);
                pbQueue->setValue(i + 1);
            }
        }
        pbQueue->hide();
        if (!special.isEmpty())
            MsgBox(QStringLiteral("These entries are not regular files (pipes or devices) and were not added:\n") +
                       special.join(QLatin1Char('\n')),
                   vbExclamation, QStringLiteral(APP_TITLE), this);
        subShowBasketCount();
        return true;
    } catch (...) {
        pbQueue->hide();
        reportException(std::current_exception(), QStringLiteral("modSaveOpenImageList.fncOpenImageBasket"));
        return false;
    }
}

void frmMain::subAddEntryToListView(const QString& path, const QString& description)
{
    trapErrors(QStringLiteral("subAddEntryToListView"), [&] {
        TrappingString = QStringLiteral("Opening image list from file!");
        clsFileInfo info;
        info.setFilePath(path);
        const QString ext = info.fFileExtention().toLower();
        const int n = fncIsTiffExtension(ext) ? ImageCore::CountFilePages(path) : 1;
        const QString name = clsFileInfo::StripFileFromPath(path);
        if (n < 2) {
            long w = 0, h = 0;
            const QImage thumb = LoadPic(path, kSizeExact, BasketThumbWidth, BasketThumbHeight, 0xFFFFFF, w, h);
            if (thumb.isNull())
                return;
            addBasketRow(
                thumb, BasketItem{name, path, sizeText(w, h), info.fSizeFormated(0), info.fType(), path, description});
            return;
        }
        // Pages are split with a box of their own: the preview keeps its image.
        ImageCore pages;
        pages.setWorkFolder(AppTempFolder());
        for (int p = 1; p <= n; ++p) {
            QApplication::processEvents();
            const QString t = fncTempPageFile(name, p);
            pages.setOpenPageNumber(p);
            pages.OpenImageFile(path);
            const QImage thumb = fncPictureFromHandleGDIPlus(pages.PictureObject(), pages.PixelWidth(),
                                                             pages.PixelHeight(), kHandleBitmap, BasketThumbWidth,
                                                             BasketThumbHeight, kSizeExact, 0xFFFFFF, true);
            if (thumb.isNull())
                continue;
            pages.writeWorkPixelsTo(t);
            clsFileInfo page;
            page.setFilePath(t);
            addBasketRow(thumb,
                         BasketItem{name + QString::number(p), t, sizeText(pages.PixelWidth(), pages.PixelHeight()),
                                    page.fSizeFormated(0), page.fType(), path, description});
        }
    });
}
