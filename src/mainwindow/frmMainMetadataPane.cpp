// The metadata pane: the page switch, the EXIF and IPTC button bars, the list
// events and the commands behind them. Every change is made in ibMain and
// then written into the previewed file.
#include "controls/ListViewHelpers.h"
#include "foundation/CommonDialogs.h"
#include "foundation/ErrorHandling.h"
#include "mainwindow/frmMain.h"
#include "metadata/AttributeDialogs.h"
#include "metadata/ExifAttributeFiles.h"
#include "metadata/ExifAttributes.h"
#include "metadata/ExifValueTexts.h"
#include "metadata/IptcListDialogs.h"
#include "metadata/MetadataLists.h"
#include "metadata/MetadataServices.h"
#include "metadata/MetadataWriter.h"
#include "engine/FileKinds.h"
#include "engine/ImageMetadata.h"
#include "platform/ImageBox.h"
#include "platform/UiService.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTreeWidget>

namespace {

// Gives the texts in the order the list shows them, and an empty list gives no items. The two
// update methods use it both for what goes into ibMain and for the text of the row, so the two
// agree.
QStringList listItems(const QListWidget* list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

// What a dialog produced: a date attribute's date itself, any other value's text.
QVariant attributeValue(const AttributeValue& a, bool iptcPage)
{
    // IPTC date names count as dates only on the IPTC page, while EXIF date names count on both.
    // Passing the wrong page would send an IPTC date as plain text.
    const bool date = fncIsEXIFDate(a.Name) || (iptcPage && fncIsIPTCDate(a.Name));
    // The condition covers the whole "date and valid" test. A date attribute whose date is invalid
    // falls back to its text, so an invalid date is not passed on as a date.
    return date && a.Date.isValid() ? QVariant(a.Date) : QVariant(a.Value);
}

void tellRefused(const QString& name, const QString& value)
{
    // Both texts go in with one arg() call, which fills the places in a single pass. With two
    // chained calls, a value that itself contains "%2" would have the name inserted into it.
    MsgBox(
        QStringLiteral("The value \"%1\" is not valid for the attribute %2.\r\nNothing was changed.").arg(value, name),
        vbOKOnly | vbExclamation, AppTitle);
}

} // namespace

// Tab 0 shows the EXIF list with its bar, and another index shows the IPTC pair. List and bar must
// switch together, because the shared edit, delete and clear commands choose their list from the
// current tab and not from the button pressed.
void frmMain::tbsMetadata_Click()
{
    const bool exif = tbsMetadata->currentIndex() == 0;
    lvExif->setVisible(exif);
    picEXIFBar->setVisible(exif);
    lvIPTC->setVisible(!exif);
    picIPTCBar->setVisible(!exif);
}

// Connects the bars and lists to their commands. It must run once per window: a second run would
// connect the signals again, and one click would then carry out its command twice.
void frmMain::subWireMetadata()
{
    // The position in this table is also the number handed to cmdEXIFBar_Click, so the tips, the
    // buttons and the cases of that switch must stay in the same order.
    static const char* const exifTips[6] = {"Edit the selected EXIF tag",
                                            "Create a new editable EXIF tag",
                                            "Remove the selected EXIF tag from the image",
                                            "Empty all EXIF tags from the image ( all EXIF tags will be discarded)",
                                            "Open an existing EXIF file (.XIFF)",
                                            "Save the current EXIF tags from the image to file (.XIFF)"};
    static const char* const iptcTips[5] = {"Edit the selected IPTC tag", "Open an existing IPTC file (.FFO)",
                                            "Save the current IPTC tags from the image to file (.FFO)",
                                            "Delete the selected IPTC tag from the image",
                                            "Empty all IPTC tags from the image (all tags will be discarded)"};
    for (int i = 0; i < 6; ++i) {
        cmdEXIFBar[i]->setToolTip(QLatin1String(exifTips[i]));
        // The number is captured by value because the loop variable is gone by the time a button
        // is clicked.
        connect(cmdEXIFBar[i], &QPushButton::clicked, this, [this, i] { cmdEXIFBar_Click(i); });
    }
    for (int i = 0; i < 5; ++i) {
        cmdIPTCBar[i]->setToolTip(QLatin1String(iptcTips[i]));
        connect(cmdIPTCBar[i], &QPushButton::clicked, this, [this, i] { cmdIPTCBar_Click(i); });
    }
    for (QTreeWidget* list : {lvExif, lvIPTC}) {
        // Both lists share one handler. A double click lands on the visible list, which is the one
        // subEditAttribute picks from the tab bar.
        connect(list, &QTreeWidget::itemDoubleClicked, this, [this] { subEditAttribute(); });
        // The header reports sectionClicked only while its sections are clickable, so sorting by
        // column depends on this line.
        list->header()->setSectionsClickable(true);
        connect(list->header(), &QHeaderView::sectionClicked, this,
                [list](int column) { subSortByColumn(list, column); });
    }
}

// True when a file is previewed, its image is loaded and the image's tag names that same file. The
// tag test keeps one picture's metadata out of another's file: with a.jpg previewed while ibMain
// still carries b.jpg, the answer is false and the commands that ask here stop.
bool frmMain::fncMetadataTargetReady() const
{
    return !previewPane_->PreviewedFilePath.isEmpty() && previewPane_->ibMain->ImageLoaded() &&
           previewPane_->ibMain->Tag() == previewPane_->PreviewedFilePath;
}

// Here index must be 0 to 5, since it picks the button before the switch is reached.
void frmMain::cmdEXIFBar_Click(int index)
{
    cmdEXIFBar[size_t(index)]->update();
    switch (index) {
    case 0:
        subEditAttribute();
        break;
    case 1:
        subAddExifAttribute();
        break;
    case 2:
        subDeleteAttribute();
        break;
    case 3:
        subClearAllAttributes();
        break;
    case 4:
        // This command hands ibMain straight to a helper, so the target is checked here. The edit,
        // add, delete and clear commands make the same check themselves.
        if (fncMetadataTargetReady())
            fncOpenEXIF(lvExif, previewPane_->ibMain);
        break;
    case 5:
        fncSaveEXIF(lvExif, previewPane_->ibMain);
        break;
    default:
        break;
    }
}

// The numbering differs from the EXIF bar: deleting is 3 here and 2 there, and there is no command
// for adding. Here index must be 0 to 4.
void frmMain::cmdIPTCBar_Click(int index)
{
    cmdIPTCBar[size_t(index)]->update();
    switch (index) {
    case 0:
        subEditAttribute();
        break;
    case 1:
        subLoadIptcFile();
        break;
    case 2:
        subSaveIptcFile();
        break;
    case 3:
        subDeleteAttribute();
        break;
    case 4:
        subClearAllAttributes();
        break;
    default:
        break;
    }
}

// Edits the current row of the visible page. The two IPTC list fields go to their own dialogs and
// update methods; other attributes use the common dialog, then fncUpdateAttribute with 0 for EXIF
// or 1 for IPTC. In the common path the row changes only after that call has returned true, so a
// failed update leaves the old text on view.
void frmMain::subEditAttribute()
{
    trapErrors(QStringLiteral("FrmMain.subEditAttribute"), [&] {
        TrappingString = QStringLiteral("Editing EXIF/IPTC Metadata");
        // The commands act on the page the tab bar shows.
        const bool iptcPage = tbsMetadata->currentIndex() == 1;
        QTreeWidget* list = iptcPage ? lvIPTC : lvExif;
        QTreeWidgetItem* row = list->currentItem();
        if (list->topLevelItemCount() == 0 || !row || !fncMetadataTargetReady())
            return;
        AttributeValue current;
        if (!iptcPage) {
            // An EXIF row without a key is not editable, so a new row must be given one, as
            // subAddExifAttribute does.
            if (row->data(0, KeyRole).toString().isEmpty())
                return;
            // EXIF rows carry the attribute's name in TagRole, and that name is used rather than
            // the text in the first column. IPTC rows have their name in the column itself.
            current.Name = row->data(0, TagRole).toString();
        } else {
            current.Name = row->text(0);
        }
        current.Value = row->text(1);
        // A row without a stored date yields an invalid QDateTime here, not an error.
        current.Date = row->data(1, DateValueRole).toDateTime();
        if (iptcPage && current.Name == QLatin1String("Supplemental Categories")) {
            frmIPTCCategory dialog(this);
            dialog.subSetup(previewPane_->ibMain);
            // The update runs while the dialog still exists, because it reads the dialog's own
            // list widget. The urgency comes from the same dialog and is written along with the
            // categories.
            if (ui().execDialog(&dialog) == QDialog::Accepted)
                subUpdateIPTC_Category(dialog.lstSupCats, dialog.cboUrgency->currentText());
            return;
        }
        if (iptcPage && current.Name == QLatin1String("Keywords")) {
            frmIPTCKeywords dialog(this);
            dialog.subSetup(previewPane_->ibMain);
            if (ui().execDialog(&dialog) == QDialog::Accepted)
                subUpdateIPTC_Keywords(dialog.lstKeywords);
            return;
        }
        // The result is copied out of the inner block, so the dialog is already destroyed when the
        // file is written. What counts is whether changed() holds a value; the dialog's return
        // code is not used.
        std::optional<AttributeValue> changed;
        {
            frmExifEditAttribute dialog(current, this);
            ui().execDialog(&dialog);
            changed = dialog.changed();
        }
        if (!changed)
            return;
        const AttributeValue& a = *changed;
        if (!iptcPage) {
            // Separates a value that was turned down, which the user is told about, from other
            // failures of the update.
            bool refused = false;
            if (fncUpdateAttribute(previewPane_->PreviewedFilePath, 0, a.Name, attributeValue(a, iptcPage),
                                   previewPane_->ibMain, &refused)) {
                row->setText(1, a.Value);
                // An attribute that is not a date gets an empty QDateTime, which clears a date the
                // row may have held.
                row->setData(1, DateValueRole, fncIsEXIFDate(a.Name) ? a.Date : QDateTime());
            } else if (refused) {
                tellRefused(a.Name, a.Value);
            }
        } else if (fncIsIPTCDate(a.Name)) {
            if (fncUpdateAttribute(previewPane_->PreviewedFilePath, 1, a.Name, attributeValue(a, iptcPage),
                                   previewPane_->ibMain)) {
                // The column shows the day alone, while the row keeps the full date and time for
                // the next edit.
                row->setText(1, fncIptcDateText(a.Date.date()));
                row->setData(1, DateValueRole, a.Date);
            }
        } else if (fncUpdateAttribute(previewPane_->PreviewedFilePath, 1, a.Name, a.Value, previewPane_->ibMain)) {
            row->setText(1, a.Value);
        }
    });
}

// Adds an EXIF attribute to a JPEG or TIFF file. The file is changed first and the list second, so
// a refused or failed update adds no row.
void frmMain::subAddExifAttribute()
{
    trapErrors(QStringLiteral("FrmMain.subAddExifAttribute"), [&] {
        TrappingString = QStringLiteral("Adding new metadata attribute!");
        const bool iptcPage = tbsMetadata->currentIndex() == 1;
        if (iptcPage || !fncMetadataTargetReady())
            return;
        // The suffix is the part after the last dot, in lower case: "Trip.2.JPG" gives "jpg".
        const QString kind = QFileInfo(previewPane_->PreviewedFilePath).suffix().toLower();
        if (!fncIsJpegExtension(kind) && !fncIsTiffExtension(kind))
            return;
        std::optional<AttributeValue> chosen;
        {
            frmExifNewAttribute dialog(lvExif, this);
            ui().execDialog(&dialog);
            chosen = dialog.chosen();
        }
        if (!chosen)
            return;
        const AttributeValue& a = *chosen;
        bool refused = false;
        if (!fncUpdateAttribute(previewPane_->PreviewedFilePath, 0, a.Name, attributeValue(a, iptcPage),
                                previewPane_->ibMain, &refused)) {
            if (refused)
                tellRefused(a.Name, a.Value);
            return;
        }
        // Passing the list to the constructor inserts the row and makes the list its owner, so
        // nothing here deletes it.
        auto* row = new QTreeWidgetItem(lvExif);
        row->setText(0, a.Name);
        row->setText(1, a.Value);
        if (fncIsEXIFDate(a.Name))
            row->setData(1, DateValueRole, a.Date);
        // Later commands depend on these two values: subEditAttribute skips a row with an empty
        // key, and both editing and deleting take the attribute's name from TagRole.
        row->setData(0, KeyRole, a.Name);
        row->setData(0, TagRole, a.Name);
        row->setData(0, MetadataIconRole, 1);
        row->setIcon(0, QIcon(QStringLiteral(":/controls/icons/picMetadataEdit.png")));
    });
}

// Deletes the current attribute. For EXIF the work, list included, is left to fncDeleteAttribute;
// for IPTC the row stays in place and loses its value.
void frmMain::subDeleteAttribute()
{
    trapErrors(QStringLiteral("FrmMain.subDeleteAttribute"), [&] {
        TrappingString = QStringLiteral("Deleting metadata EXIF/IPTC attribute");
        const bool iptcPage = tbsMetadata->currentIndex() == 1;
        if (!fncMetadataTargetReady())
            return;
        if (!iptcPage) {
            QTreeWidgetItem* row = lvExif->currentItem();
            // EXIF needs at least two rows, so the last remaining attribute cannot be deleted one
            // by one. With two rows the delete goes ahead, with one it stops here.
            if (lvExif->topLevelItemCount() < 2 || !row)
                return;
            QString refusal;
            if (fncDeleteAttribute(row->data(0, TagRole).toString(), previewPane_->ibMain, lvExif, &refusal))
                return;
            // A refusal comes with its own explanation, which is shown as a warning. An empty text
            // means a plain failure and gets the general error message.
            if (!refusal.isEmpty())
                MsgBox(refusal, vbOKOnly | vbExclamation, AppTitle);
            else
                MsgBox(QStringLiteral("Error deleting attribute"), vbOKOnly | vbCritical, AppTitle);
            return;
        }
        QTreeWidgetItem* row = lvIPTC->currentItem();
        // An IPTC row stays listed when it has no value, so a blank one has nothing to delete.
        if (lvIPTC->topLevelItemCount() == 0 || !row || row->text(1).trimmed().isEmpty())
            return;
        const QString name = row->text(0);
        bool done;
        // These two fields hold several entries, so they are removed by their own function instead
        // of being overwritten with an empty text.
        if (name == QLatin1String("Keywords") || name == QLatin1String("Supplemental Categories"))
            done = fncDeleteIPTC_Keywords_suppCat(previewPane_->PreviewedFilePath, name, previewPane_->ibMain);
        else if (fncIsIPTCDate(name))
            // A date field is emptied by removing it.
            done =
                fncUpdateAttribute(previewPane_->PreviewedFilePath, 1, name, QVariant(QDate()), previewPane_->ibMain);
        else
            done = fncUpdateAttribute(previewPane_->PreviewedFilePath, 1, name, QString(), previewPane_->ibMain);
        if (done)
            row->setText(1, QString());
        else
            MsgBox(QStringLiteral("Error deleting the attribute!"), vbOKOnly | vbCritical, AppTitle);
    });
}

// Empties the visible page's metadata after a confirmation. An empty list ends the command before
// the question is asked.
void frmMain::subClearAllAttributes()
{
    trapErrors(QStringLiteral("FrmMain.subClearAllAttributes"), [&] {
        TrappingString = QStringLiteral("Clear all EXIF/IPTC Metadata");
        const bool iptcPage = tbsMetadata->currentIndex() == 1;
        if (!fncMetadataTargetReady())
            return;
        const bool exif = !iptcPage;
        QTreeWidget* list = exif ? lvExif : lvIPTC;
        if (list->topLevelItemCount() == 0)
            return;
        const QString prompt =
            exif ? QStringLiteral("All EXIF metadata available in the current image will be deleted!")
                 : QStringLiteral("All IPTC metadata available in the current image will be deleted!");
        if (MsgBox(prompt + QStringLiteral("\r\nDo you want to continue?"), vbYesNo | vbInformation, AppTitle) != vbYes)
            return;
        // Removal and writing back form one step inside the helper, so that a failure during the
        // write is still within its reach. Moving the write outside the lambda would break that.
        fncChangeMetadataOrRestore(previewPane_->ibMain, [&] {
            if (exif)
                previewPane_->ibMain->RemoveAllExif();
            else
                previewPane_->ibMain->RemoveAllIptc();
            subWriteMetadataBack(previewPane_->ibMain, previewPane_->PreviewedFilePath);
            return true;
        });
        // The list follows only a written change.
        if (exif) {
            lvExif->clear();
        } else {
            // IPTC rows are kept and only their values are emptied, so the fields can still be
            // edited. The EXIF rows are dropped altogether.
            for (int i = 0; i < lvIPTC->topLevelItemCount(); ++i)
                lvIPTC->topLevelItem(i)->setText(1, QString());
        }
    });
}

void frmMain::subLoadIptcFile()
{
    trapErrors(QStringLiteral("FrmMain.cmdIPTCBar_Click"), [&] {
        if (lvIPTC->topLevelItemCount() == 0 || !fncMetadataTargetReady())
            return;
        // The question is asked only when the image already has IPTC data to lose; otherwise the
        // file dialog opens at once.
        if (previewPane_->ibMain->HasIptc() &&
            MsgBox(QStringLiteral("Loading a .ffo file will replace all IPTC metadata of the current image.\r\n"
                                  "Do you want to continue?"),
                   vbYesNo | vbInformation, AppTitle) != vbYes)
            return;
        const QString chosen =
            fncOpenFileName({QStringLiteral("Open IPTC .ffo file"), QStringLiteral("IPTC File Info (*.ffo)|*.ffo"), 5});
        if (chosen.isEmpty())
            return;
        const bool loaded = fncChangeMetadataOrRestore(previewPane_->ibMain, [&] {
            previewPane_->ibMain->LoadIptcFile(chosen);
            // A file that leaves the image without IPTC data counts as not loaded: nothing is
            // written, and the list is not rebuilt.
            if (!previewPane_->ibMain->HasIptc())
                return false;
            const QString ext = QFileInfo(previewPane_->PreviewedFilePath).suffix().toLower();
            // A PSD is saved through SaveImageFile, while JPEG and TIFF files go through
            // subWriteMetadataBack.
            if (ext == QLatin1String("psd"))
                previewPane_->ibMain->SaveImageFile(previewPane_->PreviewedFilePath);
            else if (fncIsJpegExtension(ext) || fncIsTiffExtension(ext))
                subWriteMetadataBack(previewPane_->ibMain, previewPane_->PreviewedFilePath);
            return true;
        });
        if (!loaded)
            return;
        // The loaded file can change several fields at once, so the list is emptied and read again
        // from ibMain instead of being patched row by row. Without the clear, old rows could stay
        // beside the new ones.
        lvIPTC->clear();
        ReadFileIPTCInfo(previewPane_->ibMain, lvIPTC, previewPane_->PreviewedFilePath);
    });
}

void frmMain::subSaveIptcFile()
{
    trapErrors(QStringLiteral("FrmMain.cmdIPTCBar_Click"), [&] {
        // Saving reads from ibMain and leaves the previewed file alone, so a loaded image is
        // enough and the tag is not compared.
        if (lvIPTC->topLevelItemCount() == 0 || !previewPane_->ibMain->ImageLoaded())
            return;
        if (!previewPane_->ibMain->HasIptc()) {
            MsgBox(QStringLiteral("The current image has no IPTC metadata to save."), vbOKOnly | vbInformation,
                   AppTitle);
            return;
        }
        QString path = fncSaveFileName(
            {QStringLiteral("Save IPTC Information"), QStringLiteral("IPTC File Info (*.ffo)|*.ffo"), 5});
        if (path.isEmpty())
            return;
        // The ending is compared without regard to case: "notes" becomes "notes.ffo", and
        // "notes.FFO" stays as it is.
        if (path.right(4).toLower() != QLatin1String(".ffo"))
            path += QStringLiteral(".ffo");
        previewPane_->ibMain->SaveIptcFile(path);
    });
}

void frmMain::subUpdateIPTC_Category(const QListWidget* lstSupCats, const QString& urgencyText)
{
    trapErrors(QStringLiteral("FrmMain.subUpdateIPTC_Category"), [&] {
        // The urgency is checked before anything is touched, so a text outside the range leaves
        // categories, urgency and row as they were.
        int urgency = 0;
        if (!fncUrgencyFromText(urgencyText, &urgency)) {
            MsgBox(kUrgencyRangeMessage + QStringLiteral("\r\nNothing was changed."), vbOKOnly | vbExclamation,
                   AppTitle);
            return;
        }
        // The target is checked again because the dialog ran its own event loop since
        // subEditAttribute looked, and the preview may have moved on. The path is kept in a local
        // so the write goes to the file that was checked.
        const QString path = previewPane_->ibMain->Tag();
        if (path.isEmpty() || path != previewPane_->PreviewedFilePath)
            return;
        fncChangeMetadataOrRestore(previewPane_->ibMain, [&] {
            // Clearing first makes the image hold exactly the dialog's list. Adding alone would
            // keep removed categories and repeat the ones that stayed.
            previewPane_->ibMain->ClearIptcSupplementalCategories();
            for (const QString& item : listItems(lstSupCats))
                previewPane_->ibMain->AddIptcSupplementalCategory(item);
            previewPane_->ibMain->setIptcUrgency(urgency);
            subWriteMetadataBack(previewPane_->ibMain, path);
            return true;
        });
        // This relies on the edited row still being the current one. The items "Sea" and "Sky"
        // show as "Sea,Sky".
        if (QTreeWidgetItem* row = lvIPTC->currentItem())
            row->setText(1, listItems(lstSupCats).join(QLatin1Char(',')));
    });
}

// The same course as for the categories, without an urgency: check the target, replace the whole
// list, write it back, then update the row.
void frmMain::subUpdateIPTC_Keywords(const QListWidget* lstKeywords)
{
    trapErrors(QStringLiteral("FrmMain.subUpdateIPTC_Keywords"), [&] {
        const QString path = previewPane_->ibMain->Tag();
        if (path.isEmpty() || path != previewPane_->PreviewedFilePath)
            return;
        fncChangeMetadataOrRestore(previewPane_->ibMain, [&] {
            previewPane_->ibMain->ClearIptcKeywords();
            for (const QString& item : listItems(lstKeywords))
                previewPane_->ibMain->AddIptcKeyword(item);
            subWriteMetadataBack(previewPane_->ibMain, path);
            return true;
        });
        // An empty keyword list gives an empty text, which subDeleteAttribute later takes as
        // nothing to delete.
        if (QTreeWidgetItem* row = lvIPTC->currentItem())
            row->setText(1, listItems(lstKeywords).join(QLatin1Char(',')));
    });
}
