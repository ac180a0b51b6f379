// The metadata pane: its lists and bars, the page switch, the list events and
// the commands behind them. Every change is made in the preview's box and then
// written into the previewed file.
#include "mainwindow/MetadataPane.h"

#include "controls/ListViewHelpers.h"
#include "controls/PicturedButtons.h"
#include "engine/FileKinds.h"
#include "engine/ImageMetadata.h"
#include "foundation/CommonDialogs.h"
#include "foundation/ErrorHandling.h"
#include "foundation/FileSystem.h"
#include "mainwindow/PaneParts.h"
#include "metadata/AttributeDialogs.h"
#include "metadata/ExifAttributeFiles.h"
#include "metadata/ExifAttributes.h"
#include "metadata/ExifValueTexts.h"
#include "metadata/IptcListDialogs.h"
#include "metadata/MetadataLists.h"
#include "metadata/MetadataServices.h"
#include "metadata/MetadataWriter.h"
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

// Copies the texts in row order, duplicates and empty ones included.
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
    // EXIF date names count on both pages, IPTC date names only on the IPTC page. A date attribute
    // whose Date isn't valid falls through to its text.
    const bool date = fncIsEXIFDate(a.Name) || (iptcPage && fncIsIPTCDate(a.Name));
    return date && a.Date.isValid() ? QVariant(a.Date) : QVariant(a.Value);
}

void tellRefused(const QString& name, const QString& value)
{
    // The two-argument arg() fills both places in one go, so a value that itself contains "%2" is
    // shown as typed.
    MsgBox(
        QStringLiteral("The value \"%1\" is not valid for the attribute %2.\r\nNothing was changed.").arg(value, name),
        vbOKOnly | vbExclamation, AppTitle);
}

// The list's row of an attribute: EXIF rows by their tag, IPTC rows by their field.
QTreeWidgetItem* attributeRow(QTreeWidget* list, bool iptcPage, const QString& name)
{
    // The first match wins. Null means the list no longer has the attribute, which the caller must
    // check before writing to the row.
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = list->topLevelItem(i);
        if ((iptcPage ? row->text(0) : row->data(0, TagRole).toString()) == name)
            return row;
    }
    return nullptr;
}

} // namespace

// Nothing but the host is set here. The lists and bars are made by subBuildMetadataPane, which has
// to run before the methods that use them, as those don't test for null.
MetadataPane::MetadataPane(MetadataHost* host) : host_(host) {}

MetadataPane::~MetadataPane() = default;

// Makes both pages at once, one on top of the other, inside PicMetadata, which must exist by now.
// The IPTC list and bar start hidden, so the EXIF page is the one in view until tbsMetadata_Click
// switches them.
void MetadataPane::subBuildMetadataPane()
{
    lvExif = makeList(PicMetadata, "lvExif", {QStringLiteral("Attribute"), QStringLiteral("Value")});
    lvIPTC = makeList(PicMetadata, "lvIPTC", {QStringLiteral("Attribute"), QStringLiteral("Value")});
    lvIPTC->hide();
    // The two lists carry their tip from design; the settings may take it away.
    lvExif->setToolTip(QStringLiteral("List all available EXIF attributes from JPEG/TIFF files."));
    lvIPTC->setToolTip(QStringLiteral("List all available EXIF attributes from JPEG/TIFF files."));
    picEXIFBar = makePane(PicMetadata, "picEXIFBar");
    picEXIFBar->setGeometry(90, 1, 6 * 26, 24);
    // Buttons stand 26 pixels apart, so the sixth starts at 130 and the bar is 156 wide. A
    // button's position in the array is its command number in cmdEXIFBar_Click; pictures and tips
    // are matched to it by the same number.
    for (int i = 0; i < 6; ++i) {
        cmdEXIFBar[i] = makeButton(picEXIFBar, "cmdEXIFBar", QString(), QString(), i * 26, 24);
        cmdEXIFBar[i]->setProperty("Index", i);
    }
    picIPTCBar = makePane(PicMetadata, "picIPTCBar");
    picIPTCBar->setGeometry(90, 1, 5 * 26, 24);
    picIPTCBar->hide();
    for (int i = 0; i < 5; ++i) {
        cmdIPTCBar[i] = makeButton(picIPTCBar, "cmdIPTCBar", QString(), QString(), i * 26, 24);
        cmdIPTCBar[i]->setProperty("Index", i);
    }
}

// The two bars order their commands differently, so each has its own table, indexed like its click
// handler. Delete, for example, is 2 on the EXIF bar and 3 on the IPTC bar, and both show
// IconEditbar3. Moving a command means changing the picture, the tip and the case together.
void MetadataPane::subAttachBarPictures()
{
    const char* const exif[6] = {"picMetadataEdit", "picMetadataAdd", "IconEditbar3",
                                 "IconEditbar0",    "IconEditbar1",   "IconEditbar2"};
    for (int i = 0; i < 6; ++i)
        subAttachButtonPicture(cmdEXIFBar[i], host_->pictureBox(QLatin1String(exif[i])));
    const char* const iptc[5] = {"picMetadataEdit", "IconEditbar1", "IconEditbar2", "IconEditbar3", "IconEditbar0"};
    for (int i = 0; i < 5; ++i)
        subAttachButtonPicture(cmdIPTCBar[i], host_->pictureBox(QLatin1String(iptc[i])));
}

// Asks for the preferred height, not the current one: the layout stretches tbsMetadata over the
// whole pane below its label, so its real height says nothing about the tabs.
int MetadataPane::metadataTabHeight() const { return tbsMetadata->sizeHint().height(); }

void MetadataPane::subShowMetadataPane(bool exifCapable, bool iptcCapable)
{
    host_->showMetadataBeside(exifCapable || iptcCapable);
}

// Deletes every row, so a QTreeWidgetItem pointer kept from before is dead afterwards.
void MetadataPane::subClearLists()
{
    lvExif->clear();
    lvIPTC->clear();
}

// Fills the lists for a newly shown picture and sets the panel's caption. The kind of file is
// judged from shownPath, while the readers get the host's metadataFile. JPEG and TIFF get both
// pages, PSD only IPTC, and other kinds hide the pane. Rows aren't cleared here before reading,
// and the caption counts the EXIF rows it finds, so rows of an earlier picture should be gone by
// then.
void MetadataPane::subShowFileMetadata(ImageCore* box, const QString& shownPath)
{
    trapErrors(QStringLiteral("FrmMain.subShowItem"), [&] {
        const QString ext = fncGetExtension(shownPath).toLower();
        const QString shown = host_->metadataFile();
        if (fncIsTiffExtension(ext) || fncIsJpegExtension(ext)) {
            subShowMetadataPane(true, true);
            ReadFileEXIFInfo(box, lvExif, shown);
            ReadFileIPTCInfo(box, lvIPTC, shown);
            // Changing the tab emits currentChanged, which swaps the lists and bars through
            // tbsMetadata_Click; when the index is already 0 nothing is emitted and nothing needs
            // swapping.
            tbsMetadata->setCurrentIndex(0);
            tbsMetadata->setEnabled(true);
        } else if (ext == QLatin1String("psd")) {
            subShowMetadataPane(false, true);
            ReadFileIPTCInfo(box, lvIPTC, shown);
            tbsMetadata->setCurrentIndex(1);
            // Locked on the IPTC page, since a PSD has no EXIF page here. The other branches
            // unlock the tabs again.
            tbsMetadata->setEnabled(false);
        } else {
            subShowMetadataPane(false, false);
            tbsMetadata->setEnabled(true);
        }
    });
    trapErrors(QStringLiteral("FrmMain.subShowItem"), [&] {
        QString text = QStringLiteral("Metadata - ");
        bool any = false;
        // EXIF is judged by the rows in its list, IPTC by the box itself, because IPTC rows can
        // stay in the list with empty values. With both present the caption reads "Metadata - EXIF
        // IPTC".
        if (lvExif->topLevelItemCount() > 0) {
            text += QStringLiteral("EXIF");
            any = true;
        }
        if (box->HasIptc()) {
            text += QStringLiteral(" IPTC");
            any = true;
        }
        host_->setPanelText(QStringLiteral("metadata"), any ? text : QStringLiteral("No metadata"));
    });
}

// Shows the list and the bar of the chosen page together: tab 0 is EXIF, any other index IPTC. The
// page isn't stored elsewhere; the commands read the tab bar again each time.
void MetadataPane::tbsMetadata_Click()
{
    const bool exif = tbsMetadata->currentIndex() == 0;
    lvExif->setVisible(exif);
    picEXIFBar->setVisible(exif);
    lvIPTC->setVisible(!exif);
    picIPTCBar->setVisible(!exif);
}

// Connects the tabs, buttons and lists to their handlers. It needs the widgets of
// subBuildMetadataPane and should run once, as a second run would connect each signal again and
// carry out every command twice.
void MetadataPane::subWireMetadata()
{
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
    connect(tbsMetadata, &QTabBar::currentChanged, this, [this] { tbsMetadata_Click(); });
    for (int i = 0; i < 6; ++i) {
        cmdEXIFBar[i]->setToolTip(QLatin1String(exifTips[i]));
        connect(cmdEXIFBar[i], &QPushButton::clicked, this, [this, i] { cmdEXIFBar_Click(i); });
    }
    for (int i = 0; i < 5; ++i) {
        cmdIPTCBar[i]->setToolTip(QLatin1String(iptcTips[i]));
        connect(cmdIPTCBar[i], &QPushButton::clicked, this, [this, i] { cmdIPTCBar_Click(i); });
    }
    for (QTreeWidget* list : {lvExif, lvIPTC}) {
        // The signal's item is ignored: subEditAttribute takes the current row of the page in
        // view, which a double click has just made current.
        connect(list, &QTreeWidget::itemDoubleClicked, this, [this] { subEditAttribute(); });
        list->header()->setSectionsClickable(true);
        connect(list->header(), &QHeaderView::sectionClicked, this,
                [list](int column) { subSortByColumn(list, column); });
    }
}

// The gate for commands that write: a file is named, the box holds an image, and the box's Tag is
// that same file. Without the last test, metadata from one picture could be written into another
// while the preview is changing.
bool MetadataPane::fncMetadataTargetReady() const
{
    ImageBox* const box = host_->metadataBox();
    return !host_->metadataFile().isEmpty() && box->ImageLoaded() && box->Tag() == host_->metadataFile();
}

// Asked after a dialog closes, with the file name noted before it opened. Being ready isn't
// enough, since another picture may have loaded completely in the meantime, so the name is
// compared as well. It tells the user itself, so callers just return on false.
bool MetadataPane::fncStillShowing(const QString& target) const
{
    if (fncMetadataTargetReady() && host_->metadataFile() == target)
        return true;
    MsgBox(QStringLiteral("Another picture was shown while the dialog was open.\r\nNothing was changed."),
           vbOKOnly | vbExclamation, AppTitle);
    return false;
}

void MetadataPane::cmdEXIFBar_Click(int index)
{
    ImageBox* const box = host_->metadataBox();
    cmdEXIFBar[size_t(index)]->update();
    // The numbers are the button positions in cmdEXIFBar. Cases 0 to 3 test the target inside
    // their own methods; opening a file calls fncOpenEXIF directly, so the test is made here.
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
        if (fncMetadataTargetReady())
            fncOpenEXIF(lvExif, box);
        break;
    case 5:
        fncSaveEXIF(lvExif, box);
        break;
    default:
        break;
    }
}

void MetadataPane::cmdIPTCBar_Click(int index)
{
    cmdIPTCBar[size_t(index)]->update();
    // The order differs from the EXIF bar: load and save come before delete and clear. Edit,
    // delete and clear are the same methods for both bars and pick their page from the tab.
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

// Edits the current row of the page in view. The row's name, value and date are copied first, then
// one of three dialogs runs: one for supplemental categories, one for keywords and one for single
// values. Once it closes, the picture must still be the same; only then is the file updated and,
// if that succeeds, the row's text changed. An early return at any point leaves both the file and
// the list as they were.
void MetadataPane::subEditAttribute()
{
    ImageBox* const box = host_->metadataBox();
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
            // An EXIF row without a key can't be edited. Rows added by subAddExifAttribute set one
            // for this reason.
            if (row->data(0, KeyRole).toString().isEmpty())
                return;
            // The tag comes from the row's data, not its visible text, and attributeRow later
            // finds the row by the same tag.
            current.Name = row->data(0, TagRole).toString();
        } else {
            current.Name = row->text(0);
        }
        current.Value = row->text(1);
        current.Date = row->data(1, DateValueRole).toDateTime();
        // The dialogs let events run: the preview may change and the lists be filled again.
        const QString target = host_->metadataFile();
        // A refill during the dialog deletes the rows, so the pointer is dropped here and looked
        // up again by name before it is used.
        row = nullptr;
        if (iptcPage && current.Name == QLatin1String("Supplemental Categories")) {
            frmIPTCCategory dialog(PicMetadata->window());
            dialog.subSetup(box);
            // fncStillShowing runs only after an accepted dialog, so cancelling never brings up
            // its message.
            if (ui().execDialog(&dialog) == QDialog::Accepted && fncStillShowing(target))
                subUpdateIPTC_Category(dialog.lstSupCats, dialog.cboUrgency->currentText());
            return;
        }
        if (iptcPage && current.Name == QLatin1String("Keywords")) {
            frmIPTCKeywords dialog(PicMetadata->window());
            dialog.subSetup(box);
            if (ui().execDialog(&dialog) == QDialog::Accepted && fncStillShowing(target))
                subUpdateIPTC_Keywords(dialog.lstKeywords);
            return;
        }
        // Taken out of the dialog before it is destroyed at the end of the block, so no dialog is
        // alive during the write. An empty optional means there is nothing to change, whatever
        // execDialog returned.
        std::optional<AttributeValue> changed;
        {
            frmExifEditAttribute dialog(current, PicMetadata->window());
            ui().execDialog(&dialog);
            changed = dialog.changed();
        }
        if (!changed || !fncStillShowing(target))
            return;
        row = attributeRow(list, iptcPage, current.Name);
        if (!row)
            return;
        const AttributeValue& a = *changed;
        if (!iptcPage) {
            bool refused = false;
            // The second argument picks the set: 0 for EXIF here, 1 for IPTC below. refused tells
            // a value that isn't valid from other failures, and only the former is reported with
            // tellRefused.
            if (fncUpdateAttribute(host_->metadataFile(), 0, a.Name, attributeValue(a, iptcPage), box, &refused)) {
                row->setText(1, a.Value);
                // A null date is stored for attributes that aren't dates, so that no old date
                // stays behind the new text.
                row->setData(1, DateValueRole, fncIsEXIFDate(a.Name) ? a.Date : QDateTime());
            } else if (refused) {
                tellRefused(a.Name, a.Value);
            }
        } else if (fncIsIPTCDate(a.Name)) {
            if (fncUpdateAttribute(host_->metadataFile(), 1, a.Name, attributeValue(a, iptcPage), box)) {
                // The text is made from the date instead of copied from a.Value, and the date is
                // kept beside it for the next edit.
                row->setText(1, fncIptcDateText(a.Date.date()));
                row->setData(1, DateValueRole, a.Date);
            }
        } else if (fncUpdateAttribute(host_->metadataFile(), 1, a.Name, a.Value, box)) {
            row->setText(1, a.Value);
        }
    });
}

// Adds one EXIF attribute, chosen in a dialog, to a JPEG or TIFF file. It does nothing on the IPTC
// page. The file is written first and the row added only if that worked, so a refused or failed
// value leaves no row behind.
void MetadataPane::subAddExifAttribute()
{
    ImageBox* const box = host_->metadataBox();
    trapErrors(QStringLiteral("FrmMain.subAddExifAttribute"), [&] {
        TrappingString = QStringLiteral("Adding new metadata attribute!");
        const bool iptcPage = tbsMetadata->currentIndex() == 1;
        if (iptcPage || !fncMetadataTargetReady())
            return;
        // suffix() gives the last extension without its dot: "a.b.JPG" becomes "jpg".
        const QString kind = QFileInfo(host_->metadataFile()).suffix().toLower();
        if (!fncIsJpegExtension(kind) && !fncIsTiffExtension(kind))
            return;
        const QString target = host_->metadataFile();
        std::optional<AttributeValue> chosen;
        {
            frmExifNewAttribute dialog(lvExif, PicMetadata->window());
            ui().execDialog(&dialog);
            chosen = dialog.chosen();
        }
        if (!chosen || !fncStillShowing(target))
            return;
        const AttributeValue& a = *chosen;
        bool refused = false;
        if (!fncUpdateAttribute(host_->metadataFile(), 0, a.Name, attributeValue(a, iptcPage), box, &refused)) {
            if (refused)
                tellRefused(a.Name, a.Value);
            return;
        }
        // Built with the list as parent, the row joins lvExif at once and belongs to it.
        auto* row = new QTreeWidgetItem(lvExif);
        row->setText(0, a.Name);
        row->setText(1, a.Value);
        if (fncIsEXIFDate(a.Name))
            row->setData(1, DateValueRole, a.Date);
        // Both roles are needed: subEditAttribute ignores a row with an empty key, and edit,
        // delete and attributeRow go by the tag.
        row->setData(0, KeyRole, a.Name);
        row->setData(0, TagRole, a.Name);
        row->setData(0, MetadataIconRole, 1);
        row->setIcon(0, QIcon(QStringLiteral(":/controls/icons/picMetadataEdit.png")));
    });
}

// Deletes the current attribute of the page in view. For EXIF the work on the list is left to
// fncDeleteAttribute, which is given it. An IPTC row stays in place and only loses its value, so
// it can be selected and filled in again.
void MetadataPane::subDeleteAttribute()
{
    ImageBox* const box = host_->metadataBox();
    trapErrors(QStringLiteral("FrmMain.subDeleteAttribute"), [&] {
        TrappingString = QStringLiteral("Deleting metadata EXIF/IPTC attribute");
        const bool iptcPage = tbsMetadata->currentIndex() == 1;
        if (!fncMetadataTargetReady())
            return;
        if (!iptcPage) {
            QTreeWidgetItem* row = lvExif->currentItem();
            // With fewer than two rows nothing is deleted, so the last EXIF attribute can't be
            // removed one by one; subClearAllAttributes has no such limit.
            if (lvExif->topLevelItemCount() < 2 || !row)
                return;
            QString refusal;
            if (fncDeleteAttribute(row->data(0, TagRole).toString(), box, lvExif, &refusal))
                return;
            // A refusal with a reason is shown in its own words; an empty one gets the general
            // message.
            if (!refusal.isEmpty())
                MsgBox(refusal, vbOKOnly | vbExclamation, AppTitle);
            else
                MsgBox(QStringLiteral("Error deleting attribute"), vbOKOnly | vbCritical, AppTitle);
            return;
        }
        QTreeWidgetItem* row = lvIPTC->currentItem();
        // A blank IPTC value has nothing to delete, so the file isn't written for it.
        if (lvIPTC->topLevelItemCount() == 0 || !row || row->text(1).trimmed().isEmpty())
            return;
        const QString name = row->text(0);
        // Three ways to empty a field: the two list fields have their own function, dates get an
        // invalid QDate, and other fields an empty text.
        bool done;
        if (name == QLatin1String("Keywords") || name == QLatin1String("Supplemental Categories"))
            done = fncDeleteIPTC_Keywords_suppCat(host_->metadataFile(), name, box);
        else if (fncIsIPTCDate(name))
            // A date field is emptied by removing it.
            done = fncUpdateAttribute(host_->metadataFile(), 1, name, QVariant(QDate()), box);
        else
            done = fncUpdateAttribute(host_->metadataFile(), 1, name, QString(), box);
        if (done)
            row->setText(1, QString());
        else
            MsgBox(QStringLiteral("Error deleting the attribute!"), vbOKOnly | vbCritical, AppTitle);
    });
}

// Removes the whole EXIF or IPTC set of the page in view, after asking. The removal and the write
// to the file run together inside fncChangeMetadataOrRestore. Afterwards the EXIF list is emptied,
// while the IPTC list keeps its rows with blank values.
void MetadataPane::subClearAllAttributes()
{
    ImageBox* const box = host_->metadataBox();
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
        const QString target = host_->metadataFile();
        // The order matters: the target is compared only after a Yes, as the question itself lets
        // events run and a No needs no further message.
        if (MsgBox(prompt + QStringLiteral("\r\nDo you want to continue?"), vbYesNo | vbInformation, AppTitle) !=
                vbYes ||
            !fncStillShowing(target))
            return;
        fncChangeMetadataOrRestore(box, [&] {
            if (exif)
                box->RemoveAllExif();
            else
                box->RemoveAllIptc();
            subWriteMetadataBack(box, host_->metadataFile());
            return true;
        });
        // The list follows only a written change.
        if (exif) {
            lvExif->clear();
        } else {
            for (int i = 0; i < lvIPTC->topLevelItemCount(); ++i)
                lvIPTC->topLevelItem(i)->setText(1, QString());
        }
    });
}

// Replaces the picture's IPTC set with that of a chosen .ffo file, writes it to the picture and
// fills the list anew. The user is asked first only if there is IPTC to lose. The target is noted
// before the question and checked after the file dialog, so one check covers both waits.
void MetadataPane::subLoadIptcFile()
{
    ImageBox* const box = host_->metadataBox();
    trapErrors(QStringLiteral("FrmMain.cmdIPTCBar_Click"), [&] {
        if (lvIPTC->topLevelItemCount() == 0 || !fncMetadataTargetReady())
            return;
        const QString target = host_->metadataFile();
        if (box->HasIptc() &&
            MsgBox(QStringLiteral("Loading a .ffo file will replace all IPTC metadata of the current image.\r\n"
                                  "Do you want to continue?"),
                   vbYesNo | vbInformation, AppTitle) != vbYes)
            return;
        const QString chosen =
            fncOpenFileName({QStringLiteral("Open IPTC .ffo file"), QStringLiteral("IPTC File Info (*.ffo)|*.ffo"), 5});
        if (chosen.isEmpty() || !fncStillShowing(target))
            return;
        const bool loaded = fncChangeMetadataOrRestore(box, [&] {
            box->LoadIptcFile(chosen);
            // A file that brought no IPTC makes the change count as failed: nothing is written and
            // the list stays as it is.
            if (!box->HasIptc())
                return false;
            const QString ext = QFileInfo(host_->metadataFile()).suffix().toLower();
            // The picture's kind decides how it is written: a PSD is saved whole through the box,
            // JPEG and TIFF through subWriteMetadataBack.
            if (ext == QLatin1String("psd"))
                box->SaveImageFile(host_->metadataFile());
            else if (fncIsJpegExtension(ext) || fncIsTiffExtension(ext))
                subWriteMetadataBack(box, host_->metadataFile());
            return true;
        });
        if (!loaded)
            return;
        // The whole set was replaced, so the rows are read again from the box instead of being
        // patched.
        lvIPTC->clear();
        ReadFileIPTCInfo(box, lvIPTC, host_->metadataFile());
    });
}

void MetadataPane::subSaveIptcFile()
{
    ImageBox* const box = host_->metadataBox();
    trapErrors(QStringLiteral("FrmMain.cmdIPTCBar_Click"), [&] {
        // A loaded image is enough here, without the full target test, because the picture's own
        // file isn't written.
        if (lvIPTC->topLevelItemCount() == 0 || !box->ImageLoaded())
            return;
        if (!box->HasIptc()) {
            MsgBox(QStringLiteral("The current image has no IPTC metadata to save."), vbOKOnly | vbInformation,
                   AppTitle);
            return;
        }
        QString path = fncSaveFileName(
            {QStringLiteral("Save IPTC Information"), QStringLiteral("IPTC File Info (*.ffo)|*.ffo"), 5});
        if (path.isEmpty())
            return;
        // Compared without regard to case: "a.FFO" stays, "a" becomes "a.ffo" and "a.txt" becomes
        // "a.txt.ffo".
        if (path.right(4).toLower() != QLatin1String(".ffo"))
            path += QStringLiteral(".ffo");
        box->SaveIptcFile(path);
    });
}

// Writes the categories and the urgency from the dialog in a single change. subEditAttribute calls
// it while the dialog is still alive, since the list widget belongs to that dialog.
void MetadataPane::subUpdateIPTC_Category(const QListWidget* lstSupCats, const QString& urgencyText)
{
    ImageBox* const box = host_->metadataBox();
    trapErrors(QStringLiteral("FrmMain.subUpdateIPTC_Category"), [&] {
        int urgency = 0;
        // Checked before the box is touched, so a bad urgency leaves the categories unchanged too.
        if (!fncUrgencyFromText(urgencyText, &urgency)) {
            MsgBox(kUrgencyRangeMessage + QStringLiteral("\r\nNothing was changed."), vbOKOnly | vbExclamation,
                   AppTitle);
            return;
        }
        // The box's Tag must name the file the pane stands for, or the new values would go into a
        // different picture.
        const QString path = box->Tag();
        if (path.isEmpty() || path != host_->metadataFile())
            return;
        fncChangeMetadataOrRestore(box, [&] {
            // Cleared first, as items are added one at a time: with A and B in the box and B and C
            // in the dialog, the result is B and C, not a mix.
            box->ClearIptcSupplementalCategories();
            for (const QString& item : listItems(lstSupCats))
                box->AddIptcSupplementalCategory(item);
            box->setIptcUrgency(urgency);
            subWriteMetadataBack(box, path);
            return true;
        });
        if (QTreeWidgetItem* row = lvIPTC->currentItem())
            row->setText(1, listItems(lstSupCats).join(QLatin1Char(',')));
    });
}

// Works like subUpdateIPTC_Category, without an urgency: the dialog's list replaces the box's
// keywords completely, and an empty list leaves none.
void MetadataPane::subUpdateIPTC_Keywords(const QListWidget* lstKeywords)
{
    ImageBox* const box = host_->metadataBox();
    trapErrors(QStringLiteral("FrmMain.subUpdateIPTC_Keywords"), [&] {
        const QString path = box->Tag();
        if (path.isEmpty() || path != host_->metadataFile())
            return;
        fncChangeMetadataOrRestore(box, [&] {
            box->ClearIptcKeywords();
            for (const QString& item : listItems(lstKeywords))
                box->AddIptcKeyword(item);
            subWriteMetadataBack(box, path);
            return true;
        });
        // The row shows the keywords as one text joined by commas, so "sea" and "sun" read
        // "sea,sun".
        if (QTreeWidgetItem* row = lvIPTC->currentItem())
            row->setText(1, listItems(lstKeywords).join(QLatin1Char(',')));
    });
}
