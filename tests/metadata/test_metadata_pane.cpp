// The metadata pane's commands on a previewed JPEG or TIFF, with the attribute
// and list dialogs answered through the fake UI; files read back with Exiv2.
#include "../mainwindow/main_form_fixture.h"
#include "GreyPages.h"
#include "HugePictures.h"
#include "Readers.h"
#include "TaggedPhotos.h"
#include "engine/Exiv2Metadata.h"
#include "foundation/ErrorHandling.h"
#include "metadata/AttributeDialogs.h"
#include "metadata/ExifAttributeFiles.h"
#include "metadata/ExifValueTexts.h"
#include "metadata/IptcListDialogs.h"
#include "metadata/MetadataLists.h"
#include "metadata/MetadataServices.h"
#include "platform/ImageBox.h"

#include "controls/DateGrid.h"
#include "controls/ucDateTimePicker.h"
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QtEndian>
#include <exiv2/exiv2.hpp>
#include <tiffio.h>

namespace {

std::string exifOf(const QString& path, const char* key)
{
    auto img = Exiv2::ImageFactory::open(path.toStdString());
    img->readMetadata();
    const auto it = img->exifData().findKey(Exiv2::ExifKey(key));
    return it == img->exifData().end() ? std::string("<none>") : it->toString();
}

// IPTC fields such as keywords may repeat, so all values come back, in file order. A field the
// file does not have gives an empty vector.
std::vector<std::string> iptcOf(const QString& path, const char* key)
{
    auto img = Exiv2::ImageFactory::open(path.toStdString());
    img->readMetadata();
    std::vector<std::string> out;
    for (const auto& d : img->iptcData())
        if (d.key() == key)
            out.push_back(d.toString());
    return out;
}

// Answers the next modal dialog of type D with body, which returns the dialog's result.
template <typename D>
void answer(std::function<void(D*)> body)
{
    // The handler holds its own copy of body, because it runs later, when a command opens its
    // dialog. body has to close the dialog through a button: a dialog left alone still has the
    // result 0, which is Rejected.
    fakeUi().onDialog = [body](QDialog* d) {
        auto* dialog = qobject_cast<D*>(d);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda must
        // return an int. The check after it then keeps a wrong dialog from being used.
        EXPECT_NE(dialog, nullptr) << d->objectName().toStdString();
        if (!dialog)
            return int(QDialog::Rejected);
        body(dialog);
        return dialog->result();
    };
}

// Answers a file dialog, for opening or saving, by choosing path and accepting. A save may be
// given a name without its ending, as with "/info", which the tests then find as info.ffo.
void answerFile(const QString& path)
{
    fakeUi().onDialog = [path](QDialog* d) {
        auto* dlg = qobject_cast<QFileDialog*>(d);
        EXPECT_NE(dlg, nullptr);
        if (!dlg)
            return int(QDialog::Rejected);
        dlg->selectFile(path);
        return int(QDialog::Accepted);
    };
}

// The main form with a folder of its own pictures. A test makes a picture, previews it, queues the
// answers to the dialogs and then calls the pane's command; the result is read from the list, the
// file and the messages.
class MetadataPane : public MainFormTest {
protected:
    QString f;
    void SetUp() override
    {
        MainFormTest::SetUp();
        f = folder("photos");
    }
    // An image with Make, Artist, ExposureTime and a caption and two keywords.
    QString make(const QString& name)
    {
        const QString path = f + "/" + name;
        // The colours run with the position, up to 63 * 4 = 252 in red and 47 * 5 = 235 in green,
        // so both stay within a byte and a moved or changed picture would not compare equal.
        QImage img(64, 48, QImage::Format_RGB32);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                img.setPixel(x, y, qRgb(x * 4, y * 5, 90));
        writeTaggedPhoto(path, img, [](Exiv2::ExifData& exif, Exiv2::IptcData& iptc) {
            // An exposure time is listed but cannot be edited, which gives the tests a row without
            // the pen.
            exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
            iptc["Iptc.Application2.Caption"] = "Old caption";
            // The keywords are added one by one, because assigning through iptc[key] twice would
            // overwrite the first entry instead of making a second.
            Exiv2::StringValue k1("sea"), k2("sun");
            iptc.add(Exiv2::IptcKey("Iptc.Application2.Keywords"), &k1);
            iptc.add(Exiv2::IptcKey("Iptc.Application2.Keywords"), &k2);
        });
        return path;
    }
    // Lists the folder again before looking for the row, so files made since the last listing are
    // found. A failed ASSERT leaves only this helper; the test that called it goes on.
    void preview(const QString& name)
    {
        list(f, 3);
        QTreeWidgetItem* r = row(name);
        ASSERT_NE(r, nullptr);
        form->previewPane()->subShowItem(r);
        ASSERT_EQ(form->previewPane()->PreviewedFilePath, f + "/" + name);
    }
    // Looks a row up by the tag kept in its data, since the text shown may be a friendlier name.
    // Tests call it again after a command instead of keeping the pointer, as the command may have
    // removed or replaced the row.
    QTreeWidgetItem* exifRow(const QString& tag)
    {
        for (int i = 0; i < form->metadataPane()->lvExif->topLevelItemCount(); ++i)
            if (form->metadataPane()->lvExif->topLevelItem(i)->data(0, TagRole).toString() == tag)
                return form->metadataPane()->lvExif->topLevelItem(i);
        return nullptr;
    }
    // IPTC rows are found by the field name shown in the first column; nullptr when there is none.
    QTreeWidgetItem* iptcRow(const QString& text)
    {
        for (int i = 0; i < form->metadataPane()->lvIPTC->topLevelItemCount(); ++i)
            if (form->metadataPane()->lvIPTC->topLevelItem(i)->text(0) == text)
                return form->metadataPane()->lvIPTC->topLevelItem(i);
        return nullptr;
    }
    // The edit and delete commands act on the current row, so it is set before they are called.
    void selectExif(const QString& tag)
    {
        QTreeWidgetItem* r = exifRow(tag);
        ASSERT_NE(r, nullptr) << tag.toStdString();
        form->metadataPane()->lvExif->setCurrentItem(r);
    }
    // Switches to the IPTC page before choosing the row, because the commands follow the page
    // shown. isHidden is asked and not isVisible, since it does not depend on the window itself
    // being on the screen.
    void iptcPage(const QString& field)
    {
        form->metadataPane()->tbsMetadata->setCurrentIndex(1);
        ASSERT_FALSE(form->metadataPane()->lvIPTC->isHidden()) << "the IPTC page is the one shown";
        QTreeWidgetItem* r = iptcRow(field);
        ASSERT_NE(r, nullptr) << field.toStdString();
        form->metadataPane()->lvIPTC->setCurrentItem(r);
    }
};

// No picture is previewed here: the buttons of both bars have to be enabled from the start.
TEST_F(MetadataPane, BarsAreOfferedOnceTheirCommandsWork)
{
    for (QPushButton* b : form->metadataPane()->cmdEXIFBar)
        EXPECT_TRUE(b->isEnabled());
    for (QPushButton* b : form->metadataPane()->cmdIPTCBar)
        EXPECT_TRUE(b->isEnabled());
}

TEST_F(MetadataPane, EditsAnEditableExifRowOfAJpegInPlace)
{
    const QString path = make("a.jpg");
    preview("a.jpg");
    // Taken before the edit, to be compared with the scan afterwards.
    const QByteArray scan = readers::jpegScanData(path);
    selectExif("Artist");
    // The answer is set up before the button is clicked, because the click runs the dialog to its
    // end before it returns.
    answer<frmExifEditAttribute>([](frmExifEditAttribute* d) {
        EXPECT_EQ(d->txtAttribute->text(), QStringLiteral("Artist")) << "the tag name, not the display name";
        EXPECT_TRUE(d->ucDateTime->isHidden());
        // A caption-long value shows whole.
        d->show();
        const QString caption = QStringLiteral("Sunset over the harbour, Zurich 2026");
        // The width of the text in the field's own font has to fit into the field's inner width
        // with 8 pixels to spare.
        EXPECT_LE(d->txtValue->fontMetrics().horizontalAdvance(caption), d->txtValue->contentsRect().width() - 8);
        // The blanks are there to be trimmed: the file and the list must both show "Bob".
        d->txtValue->setText(QStringLiteral("  Bob "));
        d->cmdOK->click();
    });
    // Button 0 of the EXIF bar edits the current row.
    form->metadataPane()->cmdEXIFBar_Click(0);
    EXPECT_EQ(exifOf(path, "Exif.Image.Artist"), "Bob");
    // A write also puts the program's name into the Software tag, so an edited file differs in
    // more than the value edited.
    EXPECT_EQ(exifOf(path, "Exif.Image.Software"), AppTitle.toStdString());
    EXPECT_EQ(exifRow("Artist")->text(1), QStringLiteral("Bob"));
    EXPECT_EQ(readers::jpegScanData(path), scan) << "the scan data is not encoded again";

    // A row without the pen opens nothing.
    fakeUi().clear();
    // The message and dialog records were emptied just before, so the empty dialog list below
    // speaks for this row alone.
    selectExif("ExposureTime");
    form->metadataPane()->subEditAttribute();
    EXPECT_TRUE(fakeUi().dialogs.isEmpty());
}

// The dialog takes any text for a number and lets OK through; the refusal comes later, from the
// write, and must leave file and list as they were.
TEST_F(MetadataPane, RefusedNewValueIsToldAndChangesNothing)
{
    const QString path = make("a.jpg");
    preview("a.jpg");
    const QByteArray before = readers::fileBytes(path);
    const int rows = form->metadataPane()->lvExif->topLevelItemCount();
    answer<frmExifNewAttribute>([](frmExifNewAttribute* d) {
        d->cmbAttribute->setCurrentText(QStringLiteral("PixelXDimension"));
        // The handler is called directly after the text is set, so the dialog switches to the
        // input that fits the attribute before it is looked at.
        d->cmbAttribute_Click();
        EXPECT_FALSE(d->cmdOK->isEnabled()) << "OK waits for a value";
        // PixelXDimension holds a number, so a word is enough to be refused.
        d->txtValue->setText(QStringLiteral("wide"));
        EXPECT_TRUE(d->cmdOK->isEnabled());
        d->cmdOK->click();
    });
    // Button 1 of the EXIF bar adds an attribute.
    form->metadataPane()->cmdEXIFBar_Click(1);
    ASSERT_EQ(fakeUi().messages.size(), 1u);
    EXPECT_TRUE(fakeUi().messages[0].prompt.contains(QStringLiteral("not valid")));
    // Byte equality also rules out a write that dropped the value but touched something else, such
    // as the Software tag.
    EXPECT_EQ(readers::fileBytes(path), before);
    EXPECT_EQ(form->metadataPane()->lvExif->topLevelItemCount(), rows);
}

// A TIFF carries its tags and its pixels in one structure, so adding a tag is checked against the
// pixels as well.
TEST_F(MetadataPane, AddsADateAttributeToATiff)
{
    const QString path = make("b.tif");
    preview("b.tif");
    // Both readings are brought to the same format, so the comparison is about the colours and not
    // about how the reader chose to store them.
    const QImage pixels = QImage(path).convertToFormat(QImage::Format_RGB32);
    answer<frmExifNewAttribute>([](frmExifNewAttribute* d) {
        d->cmbAttribute->setCurrentText(QStringLiteral("DateTimeOriginal"));
        d->cmbAttribute_Click();
        EXPECT_TRUE(d->cmdOK->isEnabled()) << "a date is always complete";
        d->ucDateTime->setDateSelected(QDate(2004, 5, 14));
        d->cmdOK->click();
    });
    form->metadataPane()->cmdEXIFBar_Click(1);
    QTreeWidgetItem* added = exifRow("DateTimeOriginal");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->text(0), QStringLiteral("DateTimeOriginal"));
    // Only the ten characters of the day are compared, "2004:05:14"; the time of day after them
    // was not chosen by the test.
    EXPECT_EQ(QString::fromStdString(exifOf(path, "Exif.Photo.DateTimeOriginal")).left(10),
              QStringLiteral("2004:05:14"));
    EXPECT_EQ(QImage(path).convertToFormat(QImage::Format_RGB32), pixels);
}

// The two pages differ in what deleting means: an EXIF row disappears, while an IPTC row stays
// with an empty value. The pixels are compared at the very end, after all the rewrites.
TEST_F(MetadataPane, DeleteAndClearAllOnBothPages)
{
    const QString path = make("c.tif");
    preview("c.tif");
    const QImage pixels = QImage(path).convertToFormat(QImage::Format_RGB32);
    selectExif("Artist");
    // Button 2 of the EXIF bar deletes the current row.
    form->metadataPane()->cmdEXIFBar_Click(2);
    EXPECT_EQ(exifRow("Artist"), nullptr);
    EXPECT_EQ(exifOf(path, "Exif.Image.Artist"), "<none>");

    iptcPage("Keywords");
    // Button 3 of the IPTC bar empties the current field. Both keywords go at once, and the
    // caption next to them must stay.
    form->metadataPane()->cmdIPTCBar_Click(3);
    EXPECT_TRUE(iptcOf(path, "Iptc.Application2.Keywords").empty());
    EXPECT_EQ(iptcRow("Keywords")->text(1), QString());
    EXPECT_EQ(iptcOf(path, "Iptc.Application2.Caption"), std::vector<std::string>{"Old caption"});

    // Button 4 clears the whole page after a question. The first answer is No, which must leave
    // the caption in the list.
    fakeUi().answers = {vbNo};
    form->metadataPane()->cmdIPTCBar_Click(4);
    EXPECT_EQ(iptcRow("Caption")->text(1), QStringLiteral("Old caption")) << "No changes nothing";
    fakeUi().answers = {vbYes};
    form->metadataPane()->cmdIPTCBar_Click(4);
    EXPECT_EQ(iptcRow("Caption")->text(1), QString());
    EXPECT_GT(form->metadataPane()->lvIPTC->topLevelItemCount(), 0) << "the IPTC rows stay";
    EXPECT_TRUE(iptcOf(path, "Iptc.Application2.Caption").empty());

    // Back to the EXIF page, where button 3 is the one that clears everything.
    form->metadataPane()->tbsMetadata->setCurrentIndex(0);
    fakeUi().answers = {vbYes};
    form->metadataPane()->cmdEXIFBar_Click(3);
    EXPECT_EQ(form->metadataPane()->lvExif->topLevelItemCount(), 0);
    EXPECT_EQ(exifOf(path, "Exif.Image.Make"), "<none>");
    EXPECT_EQ(QImage(path).convertToFormat(QImage::Format_RGB32), pixels);
}

// A TIFF keeps the tags its page is read by, whatever the box holds: their
// rows are refused with the reason, stay listed and leave the file as it was;
// an ordinary row still goes from the list and the file.
TEST_F(MetadataPane, TiffStructureRowsAreRefusedAndOrdinaryRowsDeleted)
{
    // This file has one page and the tags of make; the one below has several pages written by
    // libtiff, so the rule is tried on both.
    make("one.tif");
    {
        // Three pages written by libtiff, page 1 with an artist.
        greypages::Layout l;
        l.pages = 3;
        l.width = 16;
        l.height = 8;
        l.firstGrey = 40;
        l.greyStep = 60;
        l.compression = COMPRESSION_PACKBITS;
        // Gives page 1 of the second file an Artist too, so that both files have an ordinary row
        // to delete after the refusals.
        l.firstPageTags = [](TIFF* tif) {
            TIFFSetField(tif, TIFFTAG_ARTIST, "Ann");
        };
        ASSERT_TRUE(greypages::write(f + "/three.tif", l));
    }
    for (const QString& name : {QStringLiteral("one.tif"), QStringLiteral("three.tif")}) {
        SCOPED_TRACE(name.toStdString());
        preview(name);
        const QString path = f + "/" + name;
        // One copy serves the whole inner loop: as every refusal must leave the file untouched,
        // the bytes after the last tag still have to equal those before the first.
        const QByteArray before = readers::fileBytes(path);
        const int rows = form->metadataPane()->lvExif->topLevelItemCount();
        for (const char* tag : {"ImageWidth", "ImageLength", "BitsPerSample", "Compression", "PhotometricInterpretation",
                                "StripOffsets", "SamplesPerPixel", "RowsPerStrip", "StripByteCounts"}) {
            SCOPED_TRACE(tag);
            // Emptied for each tag, so that exactly one message can be asked for.
            fakeUi().clear();
            selectExif(QLatin1String(tag));
            form->metadataPane()->cmdEXIFBar_Click(2);
            ASSERT_EQ(fakeUi().messages.size(), 1u);
            const RecordedMessage& m = fakeUi().messages[0];
            // The message has to name the tag itself, so the user can tell which row was refused.
            EXPECT_TRUE(m.prompt.startsWith(QLatin1String(tag) + QLatin1String(" cannot be deleted"))) << m.prompt.toStdString();
            EXPECT_TRUE(m.prompt.contains(QStringLiteral("the page cannot be read without it"))) << m.prompt.toStdString();
            EXPECT_EQ(m.style, vbOKOnly | vbExclamation) << "a refusal, not a failure";
            EXPECT_TRUE(fakeUi().dialogs.isEmpty()) << "no error report";
            EXPECT_NE(exifRow(QLatin1String(tag)), nullptr) << "the row stays";
            EXPECT_EQ(form->metadataPane()->lvExif->topLevelItemCount(), rows);
            EXPECT_EQ(readers::fileBytes(path), before) << "the file is untouched";
            EXPECT_FALSE(form->previewPane()->ibMain->ExifValueOf(QLatin1String(tag)).isEmpty()) << "the box keeps it";
        }
        // The ordinary row goes without any message, after nine refusals on the same preview.
        fakeUi().clear();
        selectExif(QStringLiteral("Artist"));
        form->metadataPane()->cmdEXIFBar_Click(2);
        EXPECT_TRUE(fakeUi().messages.empty());
        EXPECT_EQ(exifRow(QStringLiteral("Artist")), nullptr);
        EXPECT_EQ(exifOf(path, "Exif.Image.Artist"), "<none>");
        // The rewrite that removes the Artist must not lose the other pages: one stays one and
        // three stay three.
        EXPECT_EQ(readers::tiffPageCount(path), name == QLatin1String("one.tif") ? 1 : 3);
        // The next preview lists what the file holds: Artist gone, the structure there.
        preview(name);
        // The list was filled anew from the file, so this tells a row that is really gone from one
        // that was only taken off the list.
        EXPECT_EQ(exifRow(QStringLiteral("Artist")), nullptr);
        EXPECT_NE(exifRow(QStringLiteral("ImageWidth")), nullptr);
    }
}

// A dialog hands back the full list, which replaces what the file had; nothing is merged. The same
// picture is carried through an edit of the keywords, a refused and an accepted edit of the
// categories, and a cancel.
TEST_F(MetadataPane, KeywordAndCategoryDialogsWriteTheWholeList)
{
    const QString path = make("d.jpg");
    preview("d.jpg");
    iptcPage("Keywords");
    answer<frmIPTCKeywords>([](frmIPTCKeywords* d) {
        EXPECT_EQ(d->lstKeywords->count(), 2);
        d->txtKeywordAdd->setText(QString());
        d->cmdAddKeyword->click(); // empty: nothing added
        // The list starts as sea, sun. Removing row 0 leaves sun, and adding boat twice gives sun,
        // boat, boat: a word entered again is not dropped.
        d->lstKeywords->setCurrentRow(0);
        d->cmdDelKeyword->click();
        for (int i = 0; i < 2; ++i) {
            d->txtKeywordAdd->setText(QStringLiteral("boat"));
            d->cmdAddKeyword->click();
        }
        d->cmdOK->click();
    });
    // The edit command chooses the dialog by the IPTC field that is current, here the keywords.
    form->metadataPane()->subEditAttribute();
    EXPECT_EQ(iptcOf(path, "Iptc.Application2.Keywords"), (std::vector<std::string>{"sun", "boat", "boat"}));
    EXPECT_EQ(iptcRow("Keywords")->text(1), QStringLiteral("sun,boat,boat"));

    iptcPage("Supplemental Categories");
    const QByteArray before = readers::fileBytes(path);
    answer<frmIPTCCategory>([](frmIPTCCategory* d) {
        // The picture was made without an urgency, which the dialog shows as "None".
        EXPECT_EQ(d->cboUrgency->currentText(), QStringLiteral("None"));
        d->txtSupCatAdd->setText(QStringLiteral("travel"));
        d->cmdAddSupCat->click();
        d->cboUrgency->setCurrentText(QStringLiteral("12"));
        // With 12 as the urgency this OK does not accept the dialog, so the handler returns its
        // result as Rejected and the command ends without a write.
        d->cmdOK->click();
    });
    form->metadataPane()->subEditAttribute();
    EXPECT_EQ(readers::fileBytes(path), before) << "an urgency out of range writes nothing";
    // The command alone looks like a cancel from outside; the message is what tells the two apart.
    ASSERT_FALSE(fakeUi().messages.empty());

    answer<frmIPTCCategory>([](frmIPTCCategory* d) {
        // "travel" is entered again because the refused dialog wrote nothing. Had it been kept,
        // the file would list it twice.
        d->txtSupCatAdd->setText(QStringLiteral("travel"));
        d->cmdAddSupCat->click();
        d->txtSupCatAdd->setText(QStringLiteral("coast"));
        d->cmdAddSupCat->click();
        d->cboUrgency->setCurrentText(QStringLiteral("3"));
        d->cmdOK->click();
    });
    form->metadataPane()->subEditAttribute();
    // The categories and the urgency come out of one dialog but are separate fields in the file,
    // so both are read back.
    EXPECT_EQ(iptcOf(path, "Iptc.Application2.SuppCategory"), (std::vector<std::string>{"travel", "coast"}));
    EXPECT_EQ(iptcOf(path, "Iptc.Application2.Urgency"), std::vector<std::string>{"3"});
    EXPECT_EQ(iptcRow("Supplemental Categories")->text(1), QStringLiteral("travel,coast"));

    // Cancel after changes leaves file and list alone.
    const QByteArray now = readers::fileBytes(path);
    iptcPage("Keywords");
    // The list is emptied first so that the cancel has something to throw away.
    answer<frmIPTCKeywords>([](frmIPTCKeywords* d) {
        d->lstKeywords->clear();
        d->cmdCancel->click();
    });
    form->metadataPane()->subEditAttribute();
    EXPECT_EQ(readers::fileBytes(path), now);
    EXPECT_EQ(iptcRow("Keywords")->text(1), QStringLiteral("sun,boat,boat"));
}

// An urgency out of range is told while the dialog is open; the categories
// added stay in it and are written once the urgency is mended.
TEST_F(MetadataPane, CategoryDialogChecksTheUrgencyWhileOpen)
{
    // Here the dialog is kept open through three refusals and then accepted, all inside one
    // answer.
    const QString path = make("u.jpg");
    preview("u.jpg");
    iptcPage("Supplemental Categories");
    answer<frmIPTCCategory>([](frmIPTCCategory* d) {
        d->txtSupCatAdd->setText(QStringLiteral("travel"));
        d->cmdAddSupCat->click();
        // One value above the range, one below it, and one that lies between 1 and 10 but is not a
        // whole number.
        for (const char* bad : {"12", "-3", "9.7"}) {
            // Emptied for each value, so that each has to bring its own single message.
            fakeUi().messages.clear();
            d->cboUrgency->setCurrentText(QLatin1String(bad));
            d->cmdOK->click();
            EXPECT_NE(d->result(), int(QDialog::Accepted)) << bad;
            ASSERT_EQ(fakeUi().messages.size(), 1u) << bad;
            EXPECT_TRUE(fakeUi().messages[0].prompt.contains(QStringLiteral("1 to 9"))) << bad;
            // "travel" was added once before the loop, so a count of 1 means that the refusals
            // neither lost nor repeated it.
            EXPECT_EQ(d->lstSupCats->count(), 1) << "the category edits stay";
        }
        d->cboUrgency->setCurrentText(QStringLiteral("4"));
        // The result is still not Accepted at this point, so the check below depends on this click
        // alone.
        d->cmdOK->click();
        EXPECT_EQ(d->result(), int(QDialog::Accepted));
    });
    form->metadataPane()->subEditAttribute();
    EXPECT_EQ(iptcOf(path, "Iptc.Application2.SuppCategory"), std::vector<std::string>{"travel"});
    EXPECT_EQ(iptcOf(path, "Iptc.Application2.Urgency"), std::vector<std::string>{"4"});
}

// A date field opens the same edit dialog as a text, but with the date picker in place of the text
// box.
TEST_F(MetadataPane, IptcDateFieldEditAndDelete)
{
    const QString path = make("e.jpg");
    preview("e.jpg");
    iptcPage("Date Created");
    answer<frmExifEditAttribute>([](frmExifEditAttribute* d) {
        EXPECT_FALSE(d->ucDateTime->isHidden());
        EXPECT_EQ(d->ucDateTime->DateSelected().date(), QDate::currentDate()) << "an empty date starts today";
        d->ucDateTime->setDateSelected(QDate(2011, 7, 9));
        d->cmdOK->click();
    });
    form->metadataPane()->subEditAttribute();
    // The file and the list use different forms of the same day: 2011-07-09 as Exiv2 prints it,
    // and the program's own date text in the row.
    EXPECT_EQ(iptcOf(path, "Iptc.Application2.DateCreated"), std::vector<std::string>{"2011-07-09"});
    EXPECT_EQ(iptcRow("Date Created")->text(1), fncIptcDateText(QDate(2011, 7, 9)));
    // Delete works on the row still current from iptcPage; the edit did not move the selection.
    form->metadataPane()->cmdIPTCBar_Click(3);
    EXPECT_TRUE(fakeUi().messages.empty());
    EXPECT_TRUE(iptcOf(path, "Iptc.Application2.DateCreated").empty()) << "a date field is emptied by removing it";
    EXPECT_EQ(iptcRow("Date Created")->text(1), QString());
}

// What of a picture file a metadata write must leave as it is, as its bytes
// (no decoder, whose size limits could make two reads look alike): a TIFF's
// strips on every page, a JPEG's scan, a PSD's layers and image data (the
// sections after its image resources).
QByteArray pictureOf(const QString& path)
{
    // The kind of file is told by its first bytes and not by its name. Whatever is neither JPEG
    // nor PSD is handed to libtiff.
    const QByteArray bytes = readers::fileBytes(path);
    if (bytes.startsWith("\xFF\xD8"))
        return readers::jpegScanData(path);
    if (bytes.startsWith("8BPS")) {
        // Reads a big-endian length of four bytes, or gives -1 when they would reach past the end
        // of the file, so a cut file does not lead to a read outside the buffer.
        const auto be32 = [&bytes](qsizetype at) {
            return at + 4 > bytes.size() ? -1 : qsizetype(qFromBigEndian<quint32>(bytes.constData() + at));
        };
        // Each section starts with its length. The first length stands at 26, so its data starts
        // at 30 and the next length at 30 + modeData. With modeData 0 and resources 100 the part
        // compared starts at 34 + 0 + 100 = 134.
        const qsizetype modeData = be32(26);
        const qsizetype resources = modeData < 0 ? -1 : be32(30 + modeData);
        // An empty result means the sections could not be followed. The caller refuses it, as two
        // empty results would compare equal.
        return resources < 0 ? QByteArray() : bytes.mid(34 + modeData + resources);
    }
    QByteArray strips;
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return strips;
    // TIFFOpen already stands on the first page, so the strips are read before moving on;
    // TIFFReadDirectory gives 0 after the last page and ends the loop.
    do {
        for (tstrip_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
            // The strips are taken raw, as they are stored. A strip packed anew would differ here
            // even if it decoded to the same pixels.
            QByteArray strip(qsizetype(TIFFRawStripSize(tif, s)), '\0');
            // A strip that cannot be read in full leaves a mark in the result, so it does not
            // compare equal to one that was read.
            if (TIFFReadRawStrip(tif, s, strip.data(), strip.size()) != strip.size())
                strips += "<unreadable strip>";
            strips += strip;
        }
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return strips;
}

// Pictures the preview shows through the picture loader, not decoded by the
// box: a PSD always, a TIFF or JPEG too large to decode whole (shown shrunk to
// the screen). Their lists show the file's own metadata, and a caption edited
// there goes into the file alone: the pages, layers and pixels stay as they
// are, and the metadata already there too.
TEST_F(MetadataPane, AnEditOfAPictureShownByTheLoaderWritesOnlyItsMetadata)
{
    // write makes the bare picture at a given path; the metadata is added by the loop afterwards,
    // in the same way for all of them. panel is the caption expected over the list.
    struct Case {
        const char* name;
        std::function<bool(const QString&)> write;
        const char* panel; // a PSD lists its IPTC alone
    } cases[] = {
        {"layers.psd", [](const QString& p) { return hugepictures::writePsd(p, 64, 48); }, "Metadata -  IPTC"},
        {"scan.tif",
         [](const QString& p) {
             // Two pages, the first past the pixels the box decodes whole.
             greypages::Layout l;
             // 5800 * 5800 is about 33.6 million pixels on the first page.
             l.width = 5800;
             l.height = 5800;
             l.compression = COMPRESSION_ADOBE_DEFLATE;
             return greypages::write(p, l);
         },
         "Metadata - EXIF IPTC"},
        {"big.jpg",
         [](const QString& p) {
             // 6000 * 5600 is also 33.6 million pixels. One flat grey at a low quality keeps the
             // file small in spite of that.
             QImage img(6000, 5600, QImage::Format_Grayscale8);
             img.fill(120);
             return img.save(p, "JPEG", 50);
         },
         "Metadata - EXIF IPTC"},
        {"cut.jpg",
         [](const QString& p) {
             // A photo whose copy broke off in its scan.
             QImage img(320, 240, QImage::Format_RGB32);
             // The colours change from pixel to pixel, so the scan makes up most of the file. A
             // flat picture would be nearly all header, and the cut below could fall before the
             // scan.
             for (int y = 0; y < 240; ++y)
                 for (int x = 0; x < 320; ++x)
                     img.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x * y) % 256));
             QByteArray bytes;
             QBuffer buffer(&bytes);
             buffer.open(QIODevice::WriteOnly);
             if (!img.save(&buffer, "JPEG", 90))
                 return false;
             QFile out(p);
             // Keeps the first six tenths of the file: of 10000 bytes, 6000 are written.
             return out.open(QIODevice::WriteOnly) && out.write(bytes.left(bytes.size() * 6 / 10)) > 0;
         },
         "Metadata - EXIF IPTC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = f + "/" + c.name;
        ASSERT_TRUE(c.write(path));
        {
            // Exiv2 adds an Artist and a keyword to the finished file. They must be seen in the
            // list and outlive the edit; the block closes the file before the preview opens it.
            auto file = Exiv2::ImageFactory::open(path.toStdString());
            file->readMetadata();
            Exiv2::ExifData exif;
            exif["Exif.Image.Artist"] = "Ann";
            Exiv2::IptcData iptc;
            iptc["Iptc.Application2.Keywords"] = "sea";
            file->setExifData(exif);
            file->setIptcData(iptc);
            file->writeMetadata();
        }
        const std::vector<readers::TiffPage> pages = readers::tiffPages(path);
        // Taken after Exiv2 has written the tags, so the comparison covers the pane's edit and not
        // this preparation.
        const QByteArray picture = pictureOf(path);
        // An empty result would equal another empty one and hide a picture that could not be read
        // at all.
        ASSERT_FALSE(picture.isEmpty());
        preview(c.name);
        // The box has no source path when the picture was handed to it already loaded. If the box
        // had opened the file itself, the case would test the ordinary way of editing.
        ASSERT_TRUE(form->previewPane()->ibMain->sourcePath().isEmpty()) << "shown by the picture loader";
        EXPECT_EQ(form->panelText("metadata"), QLatin1String(c.panel));
        EXPECT_EQ(iptcRow("Keywords")->text(1), QStringLiteral("sea"));
        // The caption is a field the file does not have yet, so the edit adds an entry next to the
        // keyword.
        iptcPage("Caption");
        answer<frmExifEditAttribute>([](frmExifEditAttribute* d) {
            d->txtValue->setText(QStringLiteral("Harbour"));
            d->cmdOK->click();
        });
        form->metadataPane()->subEditAttribute();
        EXPECT_TRUE(fakeUi().messages.empty());
        EXPECT_EQ(iptcOf(path, "Iptc.Application2.Caption"), std::vector<std::string>{"Harbour"});
        EXPECT_EQ(iptcOf(path, "Iptc.Application2.Keywords"), std::vector<std::string>{"sea"});
        EXPECT_EQ(exifOf(path, "Exif.Image.Artist"), "Ann");
        const std::vector<readers::TiffPage> after = readers::tiffPages(path);
        // The loop below uses the old count to index the new pages, so a lost page has to stop the
        // test here.
        ASSERT_EQ(after.size(), pages.size());
        for (size_t i = 0; i < pages.size(); ++i)
            EXPECT_EQ(QSize(int(after[i].w), int(after[i].h)), QSize(int(pages[i].w), int(pages[i].h))) << i;
        // Compared inside EXPECT_TRUE, so a failure does not print megabytes of picture data.
        EXPECT_TRUE(pictureOf(path) == picture) << "the picture is not encoded again";
        // Clears this case's dialogs and messages, so the empty message list asked for above holds
        // for the next picture too.
        fakeUi().clear();
    }
}

// The pane's target is the previewed path, while the values shown come from the box. When the two
// disagree, a write would put one picture's values into another, so the commands must do nothing.
TEST_F(MetadataPane, NothingIsWrittenIntoAFileTheBoxDoesNotShow)
{
    const QString shown = make("f.jpg");
    const QString other = make("g.jpg");
    preview("f.jpg");
    // Both files are kept, as neither the one shown nor the one named may change.
    const QByteArray a = readers::fileBytes(shown), b = readers::fileBytes(other);
    // Only the path is changed, without a preview, which makes the two disagree on purpose.
    form->previewPane()->PreviewedFilePath = other; // the box still holds f.jpg
    selectExif("Artist");
    form->metadataPane()->subEditAttribute();
    form->metadataPane()->subDeleteAttribute();
    // A Yes is ready, so a clear command that got as far as its question would go through and be
    // noticed in the bytes.
    fakeUi().answers = {vbYes};
    form->metadataPane()->subClearAllAttributes();
    EXPECT_TRUE(fakeUi().dialogs.isEmpty());
    EXPECT_EQ(readers::fileBytes(shown), a);
    EXPECT_EQ(readers::fileBytes(other), b);
}

// A second start may show another picture while an attribute dialog is open:
// what was asked for the first picture goes into neither file.
TEST_F(MetadataPane, AnotherPictureShownDuringADialogGetsNothing)
{
    // Each case starts a command on p.jpg and shows q.jpg while the command waits for its answer.
    // The command must notice this when the dialog closes and tell the user instead of writing.
    const QString first = make("p.jpg");
    const QString second = make("q.jpg");
    // The row is looked up at the time of the call, because the list is filled anew for each case.
    const auto showSecond = [this] { form->previewPane()->subShowItem(row("q.jpg")); };
    // The file dialog picks path after another picture was shown.
    const auto pickAfterShowingSecond = [&](const QString& path) {
        // path is copied into the handler, since the parameter is gone by the time the dialog
        // opens; showSecond lives as long as the test and is taken by reference.
        fakeUi().onDialog = [&, path](QDialog* d) {
            auto* dialog = qobject_cast<QFileDialog*>(d);
            EXPECT_NE(dialog, nullptr);
            if (!dialog)
                return int(QDialog::Rejected);
            // The other picture comes first and the choice after it, so the command gets an
            // accepted dialog for a picture no longer shown.
            showSecond();
            dialog->selectFile(path);
            return int(QDialog::Accepted);
        };
    };
    const QString xiff = f + "/other.xiff";
    QFile attributes(xiff);
    ASSERT_TRUE(attributes.open(QIODevice::WriteOnly));
    // A valid attribute file with another Artist: were it applied to either picture, its bytes
    // would change.
    attributes.write("\"Artist\",\"Zed\"\r\n");
    attributes.close();
    // The IPTC file for the last case is saved by the pane itself from q.jpg, before the cases
    // begin.
    preview("q.jpg");
    form->metadataPane()->tbsMetadata->setCurrentIndex(1);
    answerFile(f + "/info");
    // Button 2 of the IPTC bar saves the fields to a file; the ending .ffo is added to the chosen
    // name.
    form->metadataPane()->cmdIPTCBar_Click(2);
    const QString ffo = f + "/info.ffo";
    ASSERT_TRUE(QFile::exists(ffo));
    // arrange queues the answers and picks the row, and run starts the command. They are apart so
    // that the files can be read before anything is started.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<void()> run;
    };
    const std::vector<Case> cases = {
        {"edit an EXIF value",
         [&] {
             selectExif("Artist");
             // The dialog is switched over and then accepted with a real change. An unchanged
             // value would not be written anyway and would prove nothing.
             answer<frmExifEditAttribute>([&](frmExifEditAttribute* d) {
                 showSecond();
                 d->txtValue->setText(QStringLiteral("Bob"));
                 d->cmdOK->click();
             });
         },
         [&] { form->metadataPane()->cmdEXIFBar_Click(0); }},
        {"add an EXIF attribute",
         [&] {
             answer<frmExifNewAttribute>([&](frmExifNewAttribute* d) {
                 showSecond();
                 d->cmbAttribute->setCurrentText(QStringLiteral("DateTimeOriginal"));
                 d->cmbAttribute_Click();
                 // A date is complete and valid, so only the change of picture can stop this
                 // attribute from being written.
                 d->ucDateTime->setDateSelected(QDate(2004, 5, 14));
                 d->cmdOK->click();
             });
         },
         [&] { form->metadataPane()->cmdEXIFBar_Click(1); }},
        {"keywords",
         [&] {
             iptcPage("Keywords");
             answer<frmIPTCKeywords>([&](frmIPTCKeywords* d) {
                 showSecond();
                 d->txtKeywordAdd->setText(QStringLiteral("boat"));
                 d->cmdAddKeyword->click();
                 d->cmdOK->click();
             });
         },
         [&] { form->metadataPane()->subEditAttribute(); }},
        {"clear all EXIF",
         [&] {
             fakeUi().answers = {vbYes};
             // Here there is no dialog to hook into, so the other picture is shown while the
             // question is being asked. Checking the text keeps the later message from showing it
             // again.
             fakeUi().onMessage = [&](const RecordedMessage& m) {
                 if (m.prompt.contains(QStringLiteral("will be deleted")))
                     showSecond();
             };
         },
         [&] { form->metadataPane()->subClearAllAttributes(); }},
        {"open an EXIF attribute file",
         [&] {
             fakeUi().answers = {vbYes};
             pickAfterShowingSecond(xiff);
         },
         [&] { form->metadataPane()->cmdEXIFBar_Click(4); }},
        {"load an IPTC file",
         [&] {
             form->metadataPane()->tbsMetadata->setCurrentIndex(1);
             fakeUi().answers = {vbYes};
             // The Yes above is for the question that comes when the picture already has IPTC
             // data, which p.jpg does.
             pickAfterShowingSecond(ffo);
         },
         [&] { form->metadataPane()->cmdIPTCBar_Click(1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakeUi().clear();
        // Every case starts from p.jpg, since the one before left q.jpg on show.
        preview("p.jpg");
        const QByteArray a = readers::fileBytes(first), b = readers::fileBytes(second);
        c.arrange();
        c.run();
        // Taken off so that the hook of the clear case does not fire in the cases after it.
        fakeUi().onMessage = nullptr;
        // Makes sure that the other picture was really shown; otherwise the unchanged files would
        // have another cause.
        EXPECT_EQ(form->previewPane()->PreviewedFilePath, second);
        EXPECT_EQ(readers::fileBytes(first), a);
        EXPECT_EQ(readers::fileBytes(second), b);
        // Stops here when there is no message, as back() on an empty list is not allowed.
        ASSERT_FALSE(fakeUi().messages.empty());
        EXPECT_TRUE(fakeUi().messages.back().prompt.startsWith(QStringLiteral("Another picture was shown")))
            << fakeUi().messages.back().prompt.toStdString();
    }
}

// First half: what a save writes. Second half: a file written by hand is loaded into another
// picture and read back from the disk and the list.
TEST_F(MetadataPane, ExifAttributeFileSavesEditableRowsAndLoadsIntoAnotherImage)
{
    make("h.jpg");
    const QString target = make("i.jpg");
    preview("h.jpg");
    const QString xiff = f + "/attrs";
    answerFile(xiff);
    // Button 5 of the EXIF bar saves. The name was chosen without an ending and is found as
    // attrs.xiff.
    form->metadataPane()->cmdEXIFBar_Click(5);
    // Only the editable rows, tag names and shown values, in list order.
    EXPECT_EQ(readers::fileBytes(xiff + ".xiff"), QByteArray("\"Make\",\"Acme\"\r\n\"Artist\",\"Ann\"\r\n"));

    // A value with a comma, an empty value and a date survive a load.
    QFile file(xiff + ".xiff");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The date is written in the program's own display form, as a saved file would have it, and
    // has to come back as the EXIF form 2004:05:14 10:32:11.
    const QString date = fncMetadataDateText(QDateTime(QDate(2004, 5, 14), QTime(10, 32, 11)));
    file.write(("\"Artist\",\"Smith, Ann\"\r\n\"Model\",\"\"\r\n\"DateTimeOriginal\",\"" + date.toLocal8Bit() +
                "\"\r\n\"Copyright\",\"(c) me\"\r\n"));
    file.close();
    preview("i.jpg");
    fakeUi().answers = {vbYes};
    answerFile(xiff + ".xiff");
    // Button 4 of the EXIF bar loads an attribute file, after the question answered with Yes
    // above.
    form->metadataPane()->cmdEXIFBar_Click(4);
    EXPECT_EQ(exifOf(target, "Exif.Image.Artist"), "Smith, Ann");
    EXPECT_EQ(exifOf(target, "Exif.Photo.DateTimeOriginal"), "2004:05:14 10:32:11");
    EXPECT_EQ(exifOf(target, "Exif.Image.Copyright"), "(c) me");
    EXPECT_EQ(exifRow("Artist")->text(1), QStringLiteral("Smith, Ann"));
    QTreeWidgetItem* added = exifRow("Copyright");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->data(0, MetadataIconRole).toInt(), 1);
    // The row shows the friendly name of the tag where there is one, and the tag name itself
    // otherwise.
    EXPECT_EQ(added->text(0), fncFormattedAttributed(QStringLiteral("Copyright")).isEmpty()
                                  ? QStringLiteral("Copyright")
                                  : fncFormattedAttributed(QStringLiteral("Copyright")));
}

// In the attribute file quotes enclose each value and commas part them, so values that contain
// both are the hard ones. They are saved from one picture and loaded into another.
TEST_F(MetadataPane, ExifAttributeFileValuesWithDoubleQuotesComeBackExactly)
{
    const QString source = make("quotes.jpg");
    const QString target = make("plainer.jpg");
    struct Value {
        const char* key;
        const char* tag;
        const char* text;
    };
    // The quotes stand inside a text, at its start, next to commas, in pairs and at its end; the
    // last value is nothing but a single quote.
    const Value values[] = {
        {"Exif.Image.Artist", "Artist", "John \"JJ\" Smith"},
        {"Exif.Image.Copyright", "Copyright", "\"(c)\" 2024, \"all\" rights \"\""},
        {"Exif.Image.ImageDescription", "ImageDescription", "5\" floppy, \"a\"\"b\" and a quote at the end\""},
        {"Exif.Image.Make", "Make", "\""},
    };
    {
        // Written with Exiv2 directly, so the values are in the file exactly as listed, without
        // passing through the edit dialog.
        auto file = Exiv2::ImageFactory::open(source.toStdString());
        file->readMetadata();
        // A copy of the file's own data is changed and set back, so the tags not listed above
        // stay.
        Exiv2::ExifData exif = file->exifData();
        for (const Value& v : values)
            exif[v.key] = v.text;
        file->setExifData(exif);
        file->writeMetadata();
    }
    preview("quotes.jpg");
    const QString xiff = f + "/quotes.xiff";
    answerFile(xiff);
    form->metadataPane()->cmdEXIFBar_Click(5);
    ASSERT_TRUE(QFile::exists(xiff));

    preview("plainer.jpg");
    fakeUi().answers = {vbYes};
    answerFile(xiff);
    // Only the record of dialogs is emptied, so that the check below is about the load and not
    // about the save before it.
    fakeUi().dialogs.clear();
    form->metadataPane()->cmdEXIFBar_Click(4);
    EXPECT_FALSE(fakeUi().dialogs.contains(QStringLiteral("frmErrorReport")));
    for (const Value& v : values) {
        SCOPED_TRACE(v.tag);
        EXPECT_EQ(exifOf(target, v.key), v.text);
        ASSERT_NE(exifRow(QLatin1String(v.tag)), nullptr);
        // The list is checked too, as its text could be wrong even when the file is right.
        EXPECT_EQ(exifRow(QLatin1String(v.tag))->text(1), QString::fromUtf8(v.text));
    }
}

// An attribute file the photo cannot take all of changes nothing: the file
// stays byte for byte, the list as it was, and the user reads why.
TEST_F(MetadataPane, ExifAttributeFileIsAppliedWholeOrNotAtAll)
{
    const QString target = make("whole.jpg");
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* told; // in the message
    };
    // Every file begins with a good line that sets Artist to Bob. If the lines were applied one
    // after another, Bob would be in the photo before the bad line is met.
    const Case cases[] = {
        {"ends after a name", "\"Artist\",\"Bob\"\r\n\"Copyright\",\"me\"\r\n\"Model\"", "Model"},
        {"value the attribute cannot take", "\"Artist\",\"Bob\"\r\n\"PixelXDimension\",\"wide\"\r\n", "PixelXDimension"},
        {"date that is no date", "\"Artist\",\"Bob\"\r\n\"DateTimeOriginal\",\"someday\"\r\n", "DateTimeOriginal"},
        {"unknown attribute", "\"Artist\",\"Bob\"\r\n\"NoSuchAttribute\",\"x\"\r\n", "NoSuchAttribute"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString xiff = f + "/damaged.xiff";
        QFile file(xiff);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        file.close();
        // The photo is previewed anew for each damaged file, so list and box start from what is on
        // the disk.
        preview("whole.jpg");
        const QByteArray before = readers::fileBytes(target);
        fakeUi().messages.clear();
        fakeUi().dialogs.clear();
        // The load is confirmed, so nothing but the damaged line can keep the file from being
        // applied.
        fakeUi().answers = {vbYes};
        answerFile(xiff);
        form->metadataPane()->cmdEXIFBar_Click(4);
        EXPECT_EQ(readers::fileBytes(target), before);
        EXPECT_EQ(exifOf(target, "Exif.Image.Artist"), "Ann");
        EXPECT_EQ(exifRow(QStringLiteral("Artist"))->text(1), QStringLiteral("Ann"));
        EXPECT_EQ(exifRow(QStringLiteral("Copyright")), nullptr);
        EXPECT_FALSE(fakeUi().dialogs.contains(QStringLiteral("frmErrorReport"))) << "a plain message, no report";
        // Stops on any other count, since the second message is read below.
        ASSERT_EQ(fakeUi().messages.size(), 2u) << "the question, then why nothing changed";
        EXPECT_TRUE(fakeUi().messages[1].prompt.contains(QLatin1String(c.told)))
            << fakeUi().messages[1].prompt.toStdString();
        EXPECT_TRUE(fakeUi().messages[1].prompt.contains(QStringLiteral("Nothing was changed")));
        // The box is asked apart from the list and the file: a value left in it could go into the
        // photo with a later edit.
        EXPECT_EQ(form->previewPane()->ibMain->metadata().exiv2().exif.findKey(Exiv2::ExifKey("Exif.Image.Artist"))->toString(), "Ann")
            << "the box holds what the file does";
    }
}

// The picture does have EXIF rows, but no editable one, so there is nothing to save.
TEST_F(MetadataPane, SavingWithoutEditableRowsMakesNoFile)
{
    const QString path = f + "/plain.jpg";
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(path));
    auto file = Exiv2::ImageFactory::open(path.toStdString());
    Exiv2::ExifData exif;
    // Only the exposure time is set, which is listed without being editable.
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 60);
    file->setExifData(exif);
    file->writeMetadata();
    preview("plain.jpg");
    ASSERT_GT(form->metadataPane()->lvExif->topLevelItemCount(), 0);
    answerFile(f + "/none.XIFF");
    // The dialog answer is ready, but the test asks for no file whether or not the dialog is
    // opened.
    form->metadataPane()->cmdEXIFBar_Click(5);
    EXPECT_FALSE(QFile::exists(f + "/none.XIFF"));
    ASSERT_EQ(fakeUi().messages.size(), 1u);
    EXPECT_TRUE(fakeUi().messages[0].prompt.startsWith(QStringLiteral("There is no user editable EXIF attributes")));
}

// Fields saved from a picture that has them are loaded into one that has none.
TEST_F(MetadataPane, IptcFileSaveAndLoad)
{
    const QString a = make("j.jpg");
    const QString b = f + "/k.jpg";
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(Qt::blue);
    // Saved by Qt from a plain image, without any IPTC fields, so there is nothing a load could
    // overwrite.
    ASSERT_TRUE(img.save(b));
    preview("j.jpg");
    form->metadataPane()->tbsMetadata->setCurrentIndex(1);
    answerFile(f + "/info");
    form->metadataPane()->cmdIPTCBar_Click(2);
    ASSERT_TRUE(QFile::exists(f + "/info.ffo"));
    preview("k.jpg");
    form->metadataPane()->tbsMetadata->setCurrentIndex(1);
    answerFile(f + "/info.ffo");
    // Button 1 of the IPTC bar loads a file.
    form->metadataPane()->cmdIPTCBar_Click(1);
    EXPECT_TRUE(fakeUi().messages.empty()) << "no IPTC yet: no question";
    // Checked in the photo itself as well as in the row, so a load that only filled the list would
    // fail.
    EXPECT_EQ(iptcOf(b, "Iptc.Application2.Caption"), std::vector<std::string>{"Old caption"});
    EXPECT_EQ(iptcRow("Caption")->text(1), QStringLiteral("Old caption"));
    (void)a;
}

// ---- The attribute dialogs on their own

TEST(AttributeDialogs, EditDateKeepsTheTimeOfDayAndTextComparesTrimmed)
{
    // A caller without the date value: the text is read.
    AttributeValue shown{QStringLiteral("DateTimeOriginal"),
                         fncMetadataDateText(QDateTime(QDate(2004, 5, 14), QTime(10, 32, 11))), QDateTime()};
    {
        // The picker has to start on the day read from the text, because the date value handed in
        // is not valid.
        frmExifEditAttribute d(shown);
        EXPECT_EQ(d.ucDateTime->DateSelected().date(), QDate(2004, 5, 14));
        // Only the day moves, from the 14th to the 20th. The picker shows no time, so 10:32:11
        // must come from the value the dialog was given.
        d.ucDateTime->setDateSelected(QDate(2004, 5, 20));
        d.cmdOK_Click();
        ASSERT_TRUE(d.changed().has_value());
        EXPECT_EQ(d.changed()->Name, QStringLiteral("DateTimeOriginal"));
        EXPECT_EQ(d.changed()->Value, fncMetadataDateText(QDateTime(QDate(2004, 5, 20), QTime(10, 32, 11))));
        // The date is handed back beside its text, so a caller does not have to read the text
        // again.
        EXPECT_EQ(d.changed()->Date, dategrid::wallClock(QDate(2004, 5, 20), QTime(10, 32, 11)));
    }

    // Now there is neither a text nor a date to start from.
    shown.Value.clear();
    {
        frmExifEditAttribute d(shown);
        d.cmdOK_Click();
        ASSERT_TRUE(d.changed().has_value());
        // With no earlier time of day to keep, the value is today's date and a blank with nothing
        // after it. Taking over today unchanged still counts as a change, as there was no value
        // before.
        EXPECT_EQ(d.changed()->Value, fncAttributeDateText(QDate::currentDate()) + QLatin1Char(' '));
    }

    struct Case {
        const char* typed;
        bool changed;
    };
    // "  Ann  " is the shown value once trimmed, so nothing is handed back. "ann" differs in its
    // case alone, and that is a change.
    for (const Case c : {Case{"  Ann  ", false}, Case{"ann", true}}) {
        frmExifEditAttribute d(AttributeValue{QStringLiteral("Artist"), QStringLiteral("Ann"), QDateTime()});
        d.txtValue->setText(QLatin1String(c.typed));
        d.cmdOK_Click();
        EXPECT_EQ(d.changed().has_value(), c.changed) << c.typed;
        if (d.changed()) {
            EXPECT_EQ(d.changed()->Value, QStringLiteral("ann"));
        }
    }
    // Cancel hands back nothing, whatever was typed.
    frmExifEditAttribute d(AttributeValue{QStringLiteral("Artist"), QStringLiteral("Ann"), QDateTime()});
    d.txtValue->setText(QStringLiteral("Bob"));
    // The typed text differs from the shown one, so only the cancel can be the reason for an empty
    // result.
    d.cmdCancel_Click();
    EXPECT_FALSE(d.changed().has_value());
}

// Typing goes to the value; the date hint stands under dates only, in the locale's form.
TEST(AttributeDialogs, TheValueHasTheFocusAndOnlyADateHasItsHint)
{
    struct Case {
        const char* name;
        const char* value;
        bool date;
        const char* typed; // the value after " Lee" is typed: the value shown starts selected
    };
    // The last name is an IPTC field and the one before it an EXIF tag: the dialog has to know
    // both as dates by their name alone.
    const Case cases[] = {
        {"Artist", "Ann", false, "Lee"},
        {"UserComment", "", false, "Lee"},
        {"DateTimeOriginal", "", true, ""},
        {"Date Created", "", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frmExifEditAttribute d(AttributeValue{QLatin1String(c.name), QLatin1String(c.value), QDateTime()});
        d.show();
        // The application has no focus widget until one of its windows is active, so the test
        // waits for that before asking.
        d.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        // For a date the focus belongs to the text field inside the picker, not to the picker
        // itself.
        QWidget* value = c.date ? static_cast<QWidget*>(d.ucDateTime->Text1()) : d.txtValue;
        EXPECT_EQ(QApplication::focusWidget(), value);
        ASSERT_NE(d.lblDateFormat, nullptr);
        EXPECT_EQ(d.lblDateFormat->isVisible(), c.date);
        if (c.date)
            EXPECT_EQ(d.lblDateFormat->text(), dategrid::localeDateHint());
        if (!c.date) {
            // What is typed lands in the value, and Enter takes it.
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" Lee"));
            d.cmdOK_Click();
            ASSERT_TRUE(d.changed().has_value());
            // "Ann" starts selected, so typing " Lee" replaces it, and trimming leaves "Lee".
            // Without the selection the result would be "Ann Lee".
            EXPECT_EQ(d.changed()->Value, QLatin1String(c.typed));
        }
    }
    // Adding an attribute: the hint follows the attribute chosen.
    QTreeWidget list;
    frmExifNewAttribute d(&list);
    EXPECT_TRUE(d.lblDateFormat->isHidden());
    // From a date to a text and back to a date, so the hint has to come, go and come again in the
    // same dialog.
    for (const Case& c : {Case{"DateTimeOriginal", "", true, ""}, Case{"Copyright", "", false, ""},
                          Case{"DateTime", "", true, ""}}) {
        d.cmbAttribute->setCurrentText(QLatin1String(c.name));
        d.cmbAttribute_Click();
        // This dialog is never shown, so isHidden is asked here, and the focus on the next line is
        // the dialog's own and not the application's.
        EXPECT_EQ(d.lblDateFormat->isHidden(), !c.date) << c.name;
        EXPECT_EQ(d.focusWidget(), c.date ? static_cast<QWidget*>(d.ucDateTime->Text1()) : d.txtValue) << c.name;
    }
}

TEST(AttributeDialogs, NewAttributeHandsBackTheChosenNameAndValueOnlyOnOk)
{
    // The dialog takes the list only to leave out the attributes already there, so an empty list
    // stands for a picture without any.
    QTreeWidget list; // nothing present: every editable attribute is offered
    {
        frmExifNewAttribute d(&list);
        d.cmbAttribute->setCurrentText(QStringLiteral("Copyright"));
        d.cmbAttribute_Click();
        d.txtValue->setText(QStringLiteral("  Ann 2004 "));
        d.cmdOK_Click();
        ASSERT_TRUE(d.chosen().has_value());
        EXPECT_EQ(d.chosen()->Name, QStringLiteral("Copyright"));
        // Blanks at the ends are trimmed, while the one inside the value stays.
        EXPECT_EQ(d.chosen()->Value, QStringLiteral("Ann 2004"));
        EXPECT_FALSE(d.chosen()->Date.isValid()) << "a text attribute carries no date";
    }
    {
        frmExifNewAttribute d(&list);
        d.cmbAttribute->setCurrentText(QStringLiteral("DateTimeOriginal"));
        d.cmbAttribute_Click();
        d.ucDateTime->setDateSelected(QDate(2004, 5, 14));
        d.cmdOK_Click();
        ASSERT_TRUE(d.chosen().has_value());
        EXPECT_EQ(d.chosen()->Date.date(), QDate(2004, 5, 14));
        // Only the start is compared, as a time of day follows the date.
        EXPECT_TRUE(d.chosen()->Value.startsWith(fncAttributeDateText(QDate(2004, 5, 14))))
            << d.chosen()->Value.toStdString();
    }
    frmExifNewAttribute d(&list);
    d.cmbAttribute->setCurrentText(QStringLiteral("Artist"));
    d.cmbAttribute_Click();
    // Name and value are both filled in, so OK would have handed them back; cancel must not.
    d.txtValue->setText(QStringLiteral("Bob"));
    d.cmdCancel_Click();
    EXPECT_FALSE(d.chosen().has_value());
}

// A new date gets a time of day the user did not pick: the dialog says which,
// and OK stores that very time with the picked day.
TEST(AttributeDialogs, ANewDateSaysTheTimeOfDayItIsStoredWith)
{
    QTreeWidget list;
    frmExifNewAttribute d(&list);
    // The dialog is shown because isVisible is false for anything inside a window that is not.
    d.show();
    d.cmbAttribute->setCurrentText(QStringLiteral("Copyright"));
    d.cmbAttribute_Click();
    EXPECT_FALSE(d.lblTimeOfDay->isVisible()) << "a text has no time of day";
    d.cmbAttribute->setCurrentText(QStringLiteral("DateTimeOriginal"));
    d.cmbAttribute_Click();
    // The day is set after the attribute is chosen, as choosing it is what brings the date picker
    // up.
    d.ucDateTime->setDateSelected(QDate(2004, 5, 14));
    ASSERT_TRUE(d.lblTimeOfDay->isVisible());
    // Read before OK, so it is the text the user had in view when confirming.
    const QString said = d.lblTimeOfDay->text();
    d.cmdOK_Click();
    ASSERT_TRUE(d.chosen().has_value());
    // Everything after the first blank is the time. Taking the rest to the end, and not one field,
    // keeps a form such as "10:32:11 AM" whole.
    const QString time = d.chosen()->Value.section(QLatin1Char(' '), 1, -1);
    EXPECT_FALSE(time.isEmpty());
    EXPECT_TRUE(said.endsWith(time)) << said.toStdString() << " / " << d.chosen()->Value.toStdString();
    // The text and the date value are handed back side by side, so both must carry the time that
    // was announced.
    EXPECT_EQ(fncAttributeTimeText(d.chosen()->Date.time()), time) << said.toStdString();
}

TEST(AttributeDialogs, NewAttributeWithEveryEditableAttributePresentOffersNothing)
{
    QTreeWidget list;
    for (const QString& name : EditableEXIFNames) {
        auto* r = new QTreeWidgetItem(&list);
        // The dialog recognises the attributes present by the tag name under KeyRole, not by the
        // text of the row, which is left empty here.
        r->setData(0, KeyRole, name);
    }
    frmExifNewAttribute d(&list);
    // The single entry is the sentence itself and not an attribute, which is why the box, the
    // value and OK are all disabled.
    EXPECT_EQ(d.cmbAttribute->count(), 1);
    EXPECT_EQ(d.cmbAttribute->currentText(), QStringLiteral("No editable attribute to add!"));
    EXPECT_FALSE(d.cmbAttribute->isEnabled());
    EXPECT_FALSE(d.txtValue->isEnabled());
    EXPECT_FALSE(d.cmdOK->isEnabled());
}

// An IPTC file larger than a photo can carry is refused with a message that
// says so; the photo and the list stay as they were.
TEST_F(MetadataPane, AnOversizedIptcFileIsToldAndWritesNothing)
{
    // This picture comes from make and has IPTC fields of its own, so there is something that a
    // failed load could damage.
    const QString path = make("big.jpg");
    const QString ffo = f + "/big.ffo";
    {
        QFile out(ffo);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // The last two bytes, 0x75 0x30, are 30000, the length of the data after them. Three such
        // records make 3 * (5 + 30000) = 90015 bytes.
        for (int i = 0; i < 3; ++i)
            out.write(QByteArray("\x1c\x02\x19\x75\x30", 5) + QByteArray(30000, 'k'));
    }
    preview("big.jpg");
    form->metadataPane()->tbsMetadata->setCurrentIndex(1);
    const QByteArray before = readers::fileBytes(path);
    // The file dialog picks the file; the error report that follows is closed.
    fakeUi().onDialog = [ffo](QDialog* d) {
        // The cast tells the two dialogs apart: the file dialog gets its answer, and whatever else
        // opens is rejected, which closes it.
        auto* dlg = qobject_cast<QFileDialog*>(d);
        if (!dlg)
            return int(QDialog::Rejected);
        dlg->selectFile(ffo);
        return int(QDialog::Accepted);
    };
    // The load runs through to the error report before this call returns.
    form->metadataPane()->cmdIPTCBar_Click(1);
    EXPECT_EQ(readers::fileBytes(path), before);
    EXPECT_TRUE(fakeUi().dialogs.contains(QStringLiteral("frmErrorReport")));
    // The message has to state the limit and not only that the write failed; it is read from the
    // last error, since the report's own window is already closed.
    EXPECT_TRUE(fncLastError().SystemError.contains(QStringLiteral("at most")))
        << fncLastError().SystemError.toStdString();
    EXPECT_EQ(iptcRow("Caption")->text(1), QStringLiteral("Old caption"));
}

} // namespace
