// The basket's Open and Save commands over basket list files.
#include "basket/BasketIntake.h"
#include "basket/BasketList.h"
#include "foundation/BasketListFiles.h"
#include "foundation/CommonDialogs.h"
#include "foundation/ErrorHandling.h"
#include "foundation/FileInfo.h"
#include "mainwindow/BasketPane.h"
#include "metadata/MetadataServices.h"
#include "platform/UiService.h"

#include "AppInfo.h"

#include <QFileInfo>
#include <QProgressBar>
#include <QScopeGuard>

namespace {
// Basket lists are written to and read from files here. Saving stores the source paths of the
// rows, not their page files, so opening a list makes the rows again from the sources, one entry
// at a time through subTakeIntoBasket. The click handlers ask the user and show the failure
// message, while the two fnc methods do the work and answer true or false. An open holds
// bBasketAddRunning from before the file is read until the last entry is in.
const QString kBasketFilter = QStringLiteral("Image basket file (*.ibf)|*.ibf");
} // namespace

void BasketPane::cmdPagesOpen_Click()
{
    // The add running now puts its rows into this basket.
    if (bBasketAddRunning) {
        subSayBasketAddRunning();
        return;
    }
    if (basketRowCount() > 0 &&
        MsgBox(QStringLiteral("There are currently files in the Basket!.\r\nDo you want to continue?"),
               vbOKCancel | vbInformation, AppTitle, host_->basketWindow()) == vbCancel)
        return;
    const QString chosen = fncOpenFileName({QStringLiteral("Open Basket"), kBasketFilter, 5});
    if (chosen.isEmpty())
        return;
    if (!fncOpenImageBasket(chosen))
        MsgBox(QStringLiteral("Error opening image basket!\r\nPlease select a valid image basket file."), vbInformation,
               AppTitle, host_->basketWindow());
}

// The path is not const because fncSaveImageBasket replaces it with the name it really writes.
void BasketPane::cmdPagesSave_Click()
{
    if (basketRowCount() == 0)
        return;
    QString path = fncSaveFileName({QStringLiteral("Save Basket"), kBasketFilter, 5});
    if (path.isEmpty())
        return;
    if (!fncSaveImageBasket(1, path))
        MsgBox(QStringLiteral("Error saving image basket!\r\nPlease try again!"), vbInformation, AppTitle, host_->basketWindow());
}

// Only format 1 is written; another format, an empty basket or a trapped error gives false. On
// return path holds the final file name.
bool BasketPane::fncSaveImageBasket(qint16 format, QString& path)
{
    return trapErrors(
        QStringLiteral("modSaveOpenImageList.fncSaveImageBasket"),
        [&] {
            if (basketRowCount() == 0 || format != 1)
                return false;
            // Rows made from the pages of one file carry the same SourcePath, so the list passes
            // through fncUniquePaths before it is written.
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

// True means that the list was read and worked through, even if entries were skipped or failed.
// False comes from an error that reaches the catch, such as a list that cannot be read.
bool BasketPane::fncOpenImageBasket(const QString& path)
{
    // No other add starts between two entries.
    const auto restore = qScopeGuard([this, was = bBasketAddRunning] {
        // Each entry's own add puts the mark back to true, the value it found, so only this guard
        // can lower it at the end.
        bBasketAddRunning = was;
        host_->subBasketAddEnded();
    });
    bBasketAddRunning = true;
    try {
        TrappingString = QStringLiteral("Opening image list from file!");
        // The whole file is read first: a file that cannot be read leaves the basket alone.
        const std::vector<BasketListEntry> entries = fncReadBasketListFile(path);
        basket->clear();
        // Cleared along with the rows, so the picture numbers of the new rows start at 1 again.
        ilPages.clear();
        const int n = int(entries.size());
        QStringList special;
        QStringList missing;
        if (n > 0) {
            pbQueue->setMaximum(n);
            pbQueue->setValue(1);
            pbQueue->show();
            for (int i = 0; i < n; ++i) {
                // Existence is tested first because isFile is also false for a missing path, which
                // would then be listed as special.
                const QString& entry = entries[size_t(i)].path;
                // A pipe or a device would be waited on for ever when read.
                if (!clsFileInfo::CheckIfFileExists(entry))
                    missing << entry;
                else if (!QFileInfo(entry).isFile())
                    special << entry;
                else
                    subAddEntryToListView(entry, entries[size_t(i)].description);
                // Skipped entries move the bar as well: with 4 entries it ends at 4 even if 2 are
                // missing.
                pbQueue->setValue(i + 1);
            }
        }
        pbQueue->hide();
        // Skipped entries are gathered into one message after the loop, so a long list does not
        // stop at each of them.
        const QString skipped = fncSkippedEntriesMessage(missing, special);
        if (!skipped.isEmpty())
            MsgBox(skipped, vbExclamation, QStringLiteral(APP_TITLE), host_->basketWindow());
        subShowBasketCount();
        return true;
    } catch (...) {
        pbQueue->hide();
        reportException(std::current_exception(), QStringLiteral("modSaveOpenImageList.fncOpenImageBasket"));
        return false;
    }
}

// Traps errors for each entry, so a file that fails is reported and the loop in fncOpenImageBasket
// goes on with the next.
void BasketPane::subAddEntryToListView(const QString& path, const QString& description)
{
    trapErrors(QStringLiteral("subAddEntryToListView"), [&] {
        TrappingString = QStringLiteral("Opening image list from file!");
        BasketSource source;
        source.path = path;
        source.name = clsFileInfo::StripFileFromPath(path);
        source.description = description;
        // The empty view leaves the progress bar to the caller, which counts entries rather than
        // pages.
        subTakeIntoBasket({source}, BasketWay::List, {});
    });
}
