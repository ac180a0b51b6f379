// Adding the folder list's selected files to the basket: one row per page,
// the pages of a multipage file copied out as single-page TIFF work files.
#include "controls/ListViewHelpers.h"
#include "foundation/ErrorHandling.h"
#include "foundation/FileInfo.h"
#include "foundation/FileSystem.h"
#include "foundation/SettingsRecord.h"
#include "mainwindow/PictureLoaders.h"
#include "mainwindow/frmMain.h"
#include "platform/AppPaths.h"
#include "platform/FolderTreeview.h"
#include "platform/ImageCore.h"

#include <QApplication>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <cstdlib>

namespace {
// The tag is the path stored with the row; for a folder row it is the file to load, and the click
// handler compares it with the sources already in the basket.
QString rowTag(const QTreeWidgetItem* row) { return row->data(0, TagRole).toString(); }

// Page files are named after their source, a page number and a random number.
QString tempPagePath(const QString& sourceName, int page)
{
    // Adding 1.0 makes the division a floating-point one and keeps the quotient below 1, so r runs
    // from 0 to 9998. A draw at half of the range gives 4999.
    const int r = static_cast<int>(9999.0 * (std::rand() / (RAND_MAX + 1.0)));
    // The source name keeps its extension here: page 2 of scan.tif with r = 417 becomes
    // scan.tif2_417.tif in the work folder.
    return AppTempFolder() + QLatin1Char('/') + sourceName + QString::number(page) + QLatin1Char('_') +
           QString::number(r) + QStringLiteral(".tif");
}

// A name without a dot is returned as it is and does not reach fncRemoveExtension.
QString withoutExtension(const QString& name)
{
    return name.contains(QLatin1Char('.')) ? fncRemoveExtension(name) : name;
}
} // namespace

// Pages of one file are separate top-level rows, so this counts pages, not source files.
int frmMain::basketRowCount() const { return lvPages->topLevelItemCount(); }

// Keeps two paths apart: pageFile, under TagRole, is the file holding this one page, and
// sourcePath, in column 4, is the file the user picked. They are equal for a single-page file. The
// duplicate check in cmdAddToQueue_Click reads column 4, so the source has to stay there.
void frmMain::addBasketRow(const QImage& thumbnail, const QString& fileName, const QString& pageFile,
                           const QString& resolution, const QString& sizeText, const QString& typeText,
                           const QString& sourcePath)
{
    auto* row = new ListViewItem(lvPages);
    row->setText(0, fileName);
    row->setData(0, TagRole, pageFile);
    row->setIcon(0, QIcon(QPixmap::fromImage(thumbnail)));
    row->setText(1, resolution);
    row->setText(2, sizeText);
    row->setText(3, typeText);
    row->setText(4, sourcePath);
}

// Walks the folder list once and turns each selected file that is not yet in the basket into rows.
// A file of fewer than two pages is referred to where it lies; a longer one is split into work
// files, one row each. A file or page whose thumbnail comes back null gets no row, and the loop
// goes on.
void frmMain::cmdAddToQueue_Click()
{
    trapErrors(QStringLiteral("FrmMain.cmdAddToQueue_Click"), [&] {
        TrappingString = QStringLiteral("Adding selected files to basket!");
        // Painted at once, because the loop below keeps this thread busy.
        cmdAddToQueue->repaint();
        const int rows = lvFolder->topLevelItemCount();
        if (rows > 0) {
            lvPages->setIconSize(QSize(BasketThumbWidth, BasketThumbHeight));
            pbQueue->setValue(0);
            pbQueue->setMaximum(rows);
            pbQueue->show();
            // Pages are copied out with a box of their own: the preview keeps its image.
            ImageCore pages;
            pages.setWorkFolder(AppTempFolder());
            for (int i = 0; i < rows; ++i) {
                // Keeps the window painting and the progress bar moving between files.
                QApplication::processEvents();
                QTreeWidgetItem* row = lvFolder->topLevelItem(i);
                // The row count was taken before the loop and events run inside it, so an index
                // may have no item any more; topLevelItem then gives null.
                if (!row || !row->isSelected())
                    continue;
                const QString tag = rowTag(row);
                bool duplicate = false;
                // Compares source paths, not page files: the rows of a multipage file all carry
                // its path in column 4, so one match is enough to skip the whole file.
                for (int b = 0; b < lvPages->topLevelItemCount() && !duplicate; ++b)
                    duplicate = lvPages->topLevelItem(b)->text(4) == tag;
                if (duplicate)
                    continue;
                // Column 3 holds the page count as text. Empty or non-numeric text gives 0, which
                // the test below treats as a single page.
                const int n = row->text(3).toInt();
                setPanelText(QStringLiteral("folder"),
                             QStringLiteral("Adding file to basket - '") + row->text(0) + QLatin1Char('\''));
                if (n < 2) {
                    long w = 0, h = 0;
                    const QImage thumb = LoadPic(tag, kSizeExact, BasketThumbWidth, BasketThumbHeight, 0xFFFFFF, w, h);
                    if (thumb.isNull())
                        continue;
                    // Fills a blank resolution from the size the load reported. This has to come
                    // before addBasketRow, which reads the text back from the folder row.
                    if (row->text(1).trimmed().isEmpty())
                        row->setText(1, QString::number(w) + QStringLiteral(" X ") + QString::number(h));
                    addBasketRow(thumb, withoutExtension(row->text(0)), tag, row->text(1), row->text(2),
                                 row->text(4), tag);
                } else {
                    // The bar counts pages while this file is split; the lines after the branch
                    // set it back to counting files.
                    pbQueue->setMaximum(n);
                    pbQueue->setValue(0);
                    for (int p = 1; p <= n; ++p) {
                        QApplication::processEvents();
                        setPanelText(QStringLiteral("folder"),
                                     QStringLiteral("Please wait... extracting multipage file - '") + row->text(0) +
                                         QStringLiteral("' Pages ") + QString::number(p) + QStringLiteral(" of ") +
                                         QString::number(n));
                        const QString t = tempPagePath(row->text(0), p);
                        // The page is chosen before the file is opened, since the open call itself
                        // takes only the path.
                        pages.setOpenPageNumber(p);
                        pages.OpenImageFile(tag);
                        const QImage thumb = fncPictureFromHandleGDIPlus(
                            pages.PictureObject(), pages.PixelWidth(), pages.PixelHeight(), kHandleBitmap,
                            BasketThumbWidth, BasketThumbHeight, kSizeExact, 0xFFFFFF, true);
                        if (!thumb.isNull()) {
                            // The work file is written before its facts are asked for, because the
                            // size and type texts describe that file and not the source.
                            pages.writePixelsTo(t);
                            clsFileInfo& info = SharedFileInfo();
                            info.setFilePath(t);
                            addBasketRow(thumb, withoutExtension(row->text(0)) + QString::number(p), t,
                                         QString::number(pages.PixelWidth()) + QStringLiteral(" X ") +
                                             QString::number(pages.PixelHeight()),
                                         info.fSizeFormated(0), info.fType(), tag);
                        }
                        // Outside the test above, so a page without a thumbnail still moves the
                        // bar on.
                        pbQueue->setValue(p);
                    }
                }
                // Restores the file scale after a split. Skipped rows do not get here, but the
                // value comes from i, so the next added file catches up: the file at index 4 sets
                // 5.
                pbQueue->setMaximum(rows);
                pbQueue->setValue(i + 1);
            }
            setPanelText(QStringLiteral("folder"), ftvBrowse->SelectedFolder());
            pbQueue->hide();
            setPanelText(QStringLiteral("queue"),
                         QString::number(basketRowCount()) + QStringLiteral(" file(s) in basket"));
        }
        // The basket's selection is cleared even when the folder list was empty.
        for (int b = 0; b < lvPages->topLevelItemCount(); ++b)
            lvPages->topLevelItem(b)->setSelected(false);
    });
}
