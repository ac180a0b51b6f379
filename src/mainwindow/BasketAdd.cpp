// Adding the folder list's selected files to the basket: one row per page,
// the pages of a multipage file copied out as single-page TIFF work files.
#include "basket/BasketItem.h"
#include "basket/BasketList.h"
#include "controls/ListViewHelpers.h"
#include "foundation/ErrorHandling.h"
#include "foundation/FileInfo.h"
#include "foundation/FileSystem.h"
#include "foundation/PictureLoaders.h"
#include "foundation/SettingsRecord.h"
#include "mainwindow/BasketView.h"
#include "mainwindow/frmMain.h"
#include "metadata/MetadataServices.h"
#include "engine/AppPaths.h"
#include "platform/FolderTreeview.h"
#include "engine/ImageCore.h"
#include "platform/UiService.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

namespace {
QString rowTag(const QTreeWidgetItem* row) { return row->data(0, TagRole).toString(); }

QString withoutExtension(const QString& name)
{
    return name.contains(QLatin1Char('.')) ? fncRemoveExtension(name) : name;
}

QString sizeText(long w, long h) { return QString::number(w) + QStringLiteral(" X ") + QString::number(h); }

bool inBasket(const BasketList* basket, const QString& sourcePath)
{
    for (const BasketItem& row : basket->rows())
        if (row.SourcePath == sourcePath)
            return true;
    return false;
}
} // namespace

int frmMain::basketRowCount() const { return basket->size(); }

void frmMain::subShowBasketCount()
{
    setPanelText(QStringLiteral("queue"), QString::number(basketRowCount()) + QStringLiteral(" file(s) in basket"));
}

QModelIndex frmMain::addBasketRow(const QImage& thumbnail, const BasketItem& item)
{
    ilPages.append(thumbnail);
    lvPages->setIconSize(QSize(BasketThumbWidth, BasketThumbHeight));
    return basket->append(item, thumbnail, int(ilPages.size()));
}

void frmMain::addBasketRow(const QImage& thumbnail, const QString& fileName, const QString& pageFile,
                           const QString& resolution, const QString& sizeText, const QString& typeText,
                           const QString& sourcePath)
{
    addBasketRow(thumbnail, BasketItem{fileName, pageFile, resolution, sizeText, typeText, sourcePath, QString()});
}

// A single-page file's thumbnail comes from the folder thumbnail in memory when
// the folder list shows thumbnails; the file is read only otherwise (w, h then
// receive its size).
static QImage singlePageThumbnail(const QTreeWidgetItem* row, bool folderThumbs, long& w, long& h)
{
    if (folderThumbs) {
        const QImage folderThumb = row->data(0, FolderThumbnailRole).value<QImage>();
        if (!folderThumb.isNull())
            return fncPictureFromHandleGDIPlus(folderThumb, folderThumb.width(), folderThumb.height(), kHandleBitmap,
                                               BasketThumbWidth, BasketThumbHeight, kSizeExact, 0xFFFFFF, true);
    }
    return LoadPic(rowTag(row), kSizeExact, BasketThumbWidth, BasketThumbHeight, 0xFFFFFF, w, h);
}

namespace {

// Pages of a multipage file that could not be read: the others are added, and
// one message afterwards names the file and the pages left out.
class SkippedPages {
public:
    // Loads page `page` of path into box; false (and the page noted) when it is damaged.
    bool open(ImageCore& box, const QString& path, int page)
    {
        try {
            box.OpenImageFile(path);
            if (box.ImageLoaded() && !box.LoadAbandoned())
                return true;
            note(page, QStringLiteral("The page is too large to load"));
        } catch (const RuntimeError& e) {
            // A file that went away or changed since it was listed is no damaged page: the add stops as before.
            if (e.number() != kErrCannotDecode)
                throw;
            note(page, e.description());
        }
        return false;
    }
    void report(const QString& name, QWidget* parent) const
    {
        if (pages_.isEmpty())
            return;
        MsgBox(QStringLiteral("Some pages of '%1' are damaged and were not added to the basket: %2\r\n%3")
                   .arg(name, pages_.join(QStringLiteral(", ")), firstReason_),
               vbExclamation, AppTitle, parent);
    }

private:
    void note(int page, const QString& why)
    {
        if (pages_.isEmpty())
            firstReason_ = why;
        pages_ << QString::number(page);
    }
    QStringList pages_;
    QString firstReason_;
};

} // namespace

void frmMain::cmdAddToQueue_Click()
{
    trapErrors(QStringLiteral("FrmMain.cmdAddToQueue_Click"), [&] {
        TrappingString = QStringLiteral("Adding selected files to basket!");
        cmdAddToQueue->repaint();
        const int rows = lvFolder->topLevelItemCount();
        if (rows > 0) {
            pbQueue->setValue(0);
            pbQueue->setMaximum(rows);
            pbQueue->show();
            // Pages are copied out with a box of their own: the preview keeps its image.
            ImageCore pages;
            pages.setWorkFolder(AppTempFolder());
            long w = 0, h = 0;
            for (int i = 0; i < rows && i < lvFolder->topLevelItemCount(); ++i) {
                QApplication::processEvents();
                QTreeWidgetItem* row = lvFolder->topLevelItem(i);
                if (!row || !row->isSelected())
                    continue;
                const QString tag = rowTag(row);
                if (inBasket(basket, tag))
                    continue;
                const int n = row->text(3).toInt();
                // Pending messages run between pages: a new listing may delete the row.
                const QString name = row->text(0);
                setPanelText(QStringLiteral("folder"),
                             QStringLiteral("Adding file to basket - '") + name + QLatin1Char('\''));
                if (n < 2) {
                    const QImage thumb = singlePageThumbnail(row, !ilFolder.isEmpty(), w, h);
                    if (!thumb.isNull()) {
                        if (row->text(1).trimmed().isEmpty())
                            row->setText(1, sizeText(w, h));
                        addBasketRow(thumb, BasketItem{withoutExtension(row->text(0)), tag, row->text(1), row->text(2),
                                                       row->text(4), tag, QString()});
                    }
                } else {
                    pbQueue->setMaximum(n);
                    pbQueue->setValue(0);
                    SkippedPages skipped;
                    for (int p = 1; p <= n; ++p) {
                        QApplication::processEvents();
                        setPanelText(QStringLiteral("folder"),
                                     QStringLiteral("Please wait... extracting multipage file - '") + name +
                                         QStringLiteral("' Pages ") + QString::number(p) + QStringLiteral(" of ") +
                                         QString::number(n));
                        const QString t = fncTempPageFile(name, p);
                        pages.setOpenPageNumber(p);
                        if (!skipped.open(pages, tag, p)) {
                            pbQueue->setValue(p);
                            continue;
                        }
                        const QImage thumb = fncPictureFromHandleGDIPlus(
                            pages.PictureObject(), pages.PixelWidth(), pages.PixelHeight(), kHandleBitmap,
                            BasketThumbWidth, BasketThumbHeight, kSizeExact, 0xFFFFFF, true);
                        if (!thumb.isNull()) {
                            pages.writeWorkPixelsTo(t);
                            clsFileInfo& info = SharedFileInfo();
                            info.setFilePath(t);
                            addBasketRow(thumb, BasketItem{withoutExtension(name) + QString::number(p), t,
                                                           sizeText(pages.PixelWidth(), pages.PixelHeight()),
                                                           info.fSizeFormated(0), info.fType(), tag, QString()});
                        }
                        pbQueue->setValue(p);
                    }
                    skipped.report(name, this);
                }
                pbQueue->setMaximum(rows);
                pbQueue->setValue(i + 1);
            }
            setPanelText(QStringLiteral("folder"), ftvBrowse->SelectedFolder());
            pbQueue->hide();
            subShowBasketCount();
        }
        lvPages->clearSelection();
    });
}

void frmMain::subAddSelectedToBasket()
{
    pbQueue->setValue(0);
    if (!lvFolder->currentItem())
        return;
    // The rows selected now; the list may change while pages are extracted.
    QList<QTreeWidgetItem*> chosen;
    for (int i = 0; i < lvFolder->topLevelItemCount(); ++i)
        if (lvFolder->topLevelItem(i)->isSelected())
            chosen << lvFolder->topLevelItem(i);
    QList<QPersistentModelIndex> alive;
    for (QTreeWidgetItem* r : chosen)
        alive << QPersistentModelIndex(lvFolder->indexFromItem(r));
    pbQueue->setValue(0);
    pbQueue->setMaximum(int(chosen.size()));
    pbQueue->show();
    ImageCore pages;
    pages.setWorkFolder(AppTempFolder());
    const bool folderThumbs = !ilFolder.isEmpty();
    for (int j = 0; j < chosen.size(); ++j) {
        QApplication::processEvents();
        // A new listing may have removed the row meanwhile.
        if (!alive[j].isValid())
            continue;
        QTreeWidgetItem* row = chosen[j];
        const QString tag = rowTag(row);
        if (inBasket(basket, tag))
            continue;
        const int n = row->text(3).toInt();
        const QString name = row->text(0);
        QPersistentModelIndex last;
        if (n > 1) {
            pbQueue->setMaximum(n);
            pbQueue->setValue(0);
            SkippedPages skipped;
            for (int p = 1; p <= n; ++p) {
                QApplication::processEvents();
                const QString base = withoutExtension(name);
                setPanelText(QStringLiteral("folder"),
                             QStringLiteral("Please wait... extracting multipage document - '") + name +
                                 QStringLiteral("' Pages ") + QString::number(p) + QStringLiteral(" of ") +
                                 QString::number(n));
                const QString t = fncTempPageFile(base, p);
                pages.setOpenPageNumber(p);
                if (!skipped.open(pages, tag, p)) {
                    pbQueue->setValue(p);
                    continue;
                }
                pages.writeWorkPixelsTo(t);
                subResize();
                clsFileInfo& info = SharedFileInfo();
                info.setFilePath(t);
                long w = 0, h = 0;
                const QImage thumb = LoadPic(t, kSizeExact, BasketThumbWidth, BasketThumbHeight, 0xFFFFFF, w, h);
                if (!thumb.isNull())
                    last = addBasketRow(
                        thumb, BasketItem{base + QLatin1Char('(') + QString::number(p) + QLatin1Char(')'), t,
                                          sizeText(w, h), info.fSizeFormated(0), info.fType(), tag, QString()});
                pbQueue->setValue(p);
            }
            skipped.report(name, this);
        } else {
            long w = 0, h = 0;
            const QImage thumb = singlePageThumbnail(row, folderThumbs, w, h);
            if (thumb.isNull())
                continue;
            if (row->text(1).trimmed().isEmpty())
                row->setText(1, sizeText(w, h));
            last = addBasketRow(thumb, BasketItem{withoutExtension(row->text(0)), tag, row->text(1), row->text(2),
                                                  row->text(4), tag, QString()});
        }
        // Commands may run between pages: select the row only while it still exists.
        if (last.isValid())
            lvPages->selectionModel()->select(last, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        pbQueue->setMaximum(int(chosen.size()));
        pbQueue->setValue(j + 1);
    }
    setPanelText(QStringLiteral("folder"), QString());
    pbQueue->hide();
}
