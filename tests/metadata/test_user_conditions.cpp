// What the user causes and can remedy is told in plain words naming the file,
// never as the error report meant for the program's own faults; the file is
// left as it was (its bytes compared). Fixtures are made with Exiv2 and libtiff.
#include "GreyPages.h"
#include "../mainwindow/main_form_fixture.h"
#include "Readers.h"
#include "TaggedPhotos.h"
#include "editing/TaskList.h"
#include "editing/TaskRecord.h"
#include "foundation/ErrorHandling.h"
#include "mainwindow/EditPane.h"
#include "metadata/AttributeDialogs.h"
#include "metadata/MetadataLists.h"
#include "platform/UiService.h"

#include <QLineEdit>
#include <QPushButton>
#include <exiv2/exiv2.hpp>
#include <functional>
#include <sys/stat.h>
#include <tiffio.h>

namespace {

class UserConditions : public MainFormTest {
protected:
    QString f;
    void SetUp() override
    {
        MainFormTest::SetUp();
        f = folder("photos");
    }
    // A JPEG with an artist.
    QString photo(const QString& name)
    {
        const QString path = f + "/" + name;
        writeTaggedPhoto(path, plainPixels(64, 48, qRgb(120, 60, 30)));
        return path;
    }
    // Three pages written by libtiff; page 1 has an orientation and an artist.
    QString multipage(const QString& name)
    {
        const QString path = f + "/" + name;
        greypages::Layout l;
        l.pages = 3;
        l.width = 16;
        l.height = 8;
        l.firstGrey = 40;
        l.greyStep = 60;
        l.compression = COMPRESSION_PACKBITS;
        l.firstPageTags = [](TIFF* tif) {
            TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
            TIFFSetField(tif, TIFFTAG_ARTIST, "Ann");
        };
        EXPECT_TRUE(greypages::write(path, l));
        return path;
    }
    void preview(const QString& name)
    {
        list(f, 3);
        QTreeWidgetItem* r = row(name);
        ASSERT_NE(r, nullptr) << name.toStdString();
        form->previewPane()->subShowItem(r);
        ASSERT_EQ(form->previewPane()->PreviewedFilePath, f + "/" + name);
    }
    void selectExif(const QString& tag)
    {
        form->metadataPane()->tbsMetadata->setCurrentIndex(0);
        for (int i = 0; i < form->metadataPane()->lvExif->topLevelItemCount(); ++i)
            if (form->metadataPane()->lvExif->topLevelItem(i)->data(0, TagRole).toString() == tag) {
                form->metadataPane()->lvExif->setCurrentItem(form->metadataPane()->lvExif->topLevelItem(i));
                return;
            }
        ADD_FAILURE() << "no row " << tag.toStdString();
    }
    // Edits the selected EXIF row to value through its dialog.
    void editSelected(const QString& value)
    {
        fakeUi().onDialog = [value](QDialog* d) {
            auto* dialog = qobject_cast<frmExifEditAttribute*>(d);
            EXPECT_NE(dialog, nullptr) << d->objectName().toStdString();
            if (!dialog)
                return int(QDialog::Rejected);
            dialog->txtValue->setText(value);
            dialog->cmdOK->click();
            return dialog->result();
        };
        form->metadataPane()->cmdEXIFBar_Click(0);
        fakeUi().onDialog = nullptr;
    }
};

} // namespace

TEST_F(UserConditions, AreToldPlainlyWithTheFileAndNeverReported)
{
    const struct {
        const char* name;
        const char* file;
        std::function<void(const QString& path)> prepare;
        std::function<void()> act;
        const char* says; // beside the file's name, what the message must say
    } cases[] = {
        {"an EXIF edit of a read-only JPEG", "locked.jpg",
         [this](const QString& path) {
             preview("locked.jpg");
             ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
         },
         [this] {
             selectExif("Artist");
             editSelected("Bob");
         },
         "read-only"},
        {"Orientation deleted from a multipage TIFF", "pages.tif", [this](const QString&) { preview("pages.tif"); },
         [this] {
             selectExif("Orientation");
             form->metadataPane()->cmdEXIFBar_Click(2);
         },
         "multipage"},
        {"all EXIF cleared from a multipage TIFF", "pages.tif", [this](const QString&) { preview("pages.tif"); },
         [this] {
             form->metadataPane()->tbsMetadata->setCurrentIndex(0);
             fakeUi().answers = {vbYes};
             form->metadataPane()->cmdEXIFBar_Click(3);
         },
         "multipage"},
        {"a crop row outside a smaller picture", "small.png",
         [this](const QString&) {
             TaskRecord crop;
             crop.code = TaskCode(kTaskCrop);
             crop.TaskIconKey = QStringLiteral("crop");
             // Drawn on a larger picture: 300, 200 to 400, 260.
             crop.p = {QStringLiteral("False"), QStringLiteral("300"), QStringLiteral("200"), QStringLiteral("400"),
                       QStringLiteral("260")};
             form->editPane()->taskList->append(crop);
             list(f, 3);
             form->previewPane()->mnuPreviewType_Click(1);
         },
         [this] { preview("small.png"); }, "crop row"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.file);
        const QString path = f + "/" + name;
        if (name.endsWith(QLatin1String(".jpg")))
            photo(name);
        else if (name.endsWith(QLatin1String(".tif")))
            multipage(name);
        else
            png(path, 40, 30);
        c.prepare(path);
        fakeUi().clear();
        clearLastError();
        const QByteArray before = readers::fileBytes(path);
        c.act();

        EXPECT_FALSE(fakeUi().dialogs.contains(QStringLiteral("frmErrorReport"))) << "no error report";
        EXPECT_TRUE(fncLastError().RoutineName.isEmpty()) << fncLastError().SystemError.toStdString();
        ASSERT_FALSE(fakeUi().messages.empty());
        const RecordedMessage& told = fakeUi().messages.back();
        EXPECT_TRUE(told.prompt.contains(name)) << told.prompt.toStdString();
        EXPECT_TRUE(told.prompt.contains(QLatin1String(c.says), Qt::CaseInsensitive)) << told.prompt.toStdString();
        EXPECT_EQ(told.style & 0xF0, int(vbExclamation)) << "a refusal, not a failure";
        EXPECT_EQ(readers::fileBytes(path), before) << "the file is as it was";
        ::chmod(QFile::encodeName(path).constData(), 0644);
        form->editPane()->taskList->clear();
        form->previewPane()->mnuPreviewType_Click(0);
        QFile::remove(path);
    }
}

namespace {

// The IPTC row of the pane named text, made current.
void selectIptc(frmMain& form, const QString& text)
{
    form.metadataPane()->tbsMetadata->setCurrentIndex(1);
    for (int i = 0; i < form.metadataPane()->lvIPTC->topLevelItemCount(); ++i)
        if (form.metadataPane()->lvIPTC->topLevelItem(i)->text(0) == text) {
            form.metadataPane()->lvIPTC->setCurrentItem(form.metadataPane()->lvIPTC->topLevelItem(i));
            return;
        }
    ADD_FAILURE() << "no row " << text.toStdString();
}

QString exiftoolValue(const QString& tag, const QString& path)
{
    return QString::fromUtf8(readers::exiftool({QStringLiteral("-s3"), QStringLiteral("-charset"),
                                                QStringLiteral("iptc=Latin"), tag, path}))
        .trimmed();
}

} // namespace

// A text the field cannot hold (too long for the IPTC data set, letters an
// EXIF ASCII tag has not) is told before anything is written, naming the
// file, the field and what to do; texts that fit, beside them, are stored.
TEST_F(UserConditions, TextsAFieldCannotHoldAreToldAndNothingIsWritten)
{
    const QString e = QString::fromUtf8("\xc3\xa9");     // é: one byte where the record is Latin-1
    const QString omega = QString::fromUtf8("\xce\xa9"); // beyond Latin-1: the record turns UTF-8, two bytes each
    const struct {
        const char* name;
        bool iptc;
        const char* field; // the pane's row: EXIF tag or IPTC row text
        QString value;
        const char* exiftool; // the tag read back
        const char* says;     // empty: stored; else what the message says beside the field's name
    } cases[] = {
        {"an accented letter in an ASCII attribute", false, "Artist", QString::fromUtf8("Zo\xc3\xab"), "-EXIF:Artist",
         "ASCII"},
        {"a Greek letter among plain ones", false, "Artist", QString::fromUtf8("Ann \xce\xa9 Lee"), "-EXIF:Artist",
         "ASCII"},
        {"plain ASCII", false, "Artist", QStringLiteral("Ann Lee"), "-EXIF:Artist", ""},
        {"a byline one byte too long", true, "By (Author)", QString(33, QLatin1Char('b')), "-IPTC:By-line", "32 bytes"},
        {"a byline of exactly 32 bytes", true, "By (Author)", QString(32, QLatin1Char('b')), "-IPTC:By-line", ""},
        {"a headline of 129 Greek letters taking 258 bytes", true, "Headline", omega.repeated(129), "-IPTC:Headline",
         "256 bytes"},
        {"a headline of 128 Greek letters taking 256 bytes", true, "Headline", omega.repeated(128), "-IPTC:Headline",
         ""},
        {"a headline of 257 accented letters", true, "Headline", e.repeated(257), "-IPTC:Headline", "256 bytes"},
        {"a headline of 256 accented letters", true, "Headline", e.repeated(256), "-IPTC:Headline", ""},
        {"a euro sign, stored as UTF-8", true, "Caption", QString::fromUtf8("\xe2\x82\xac 5"), "-IPTC:Caption-Abstract",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("texts.jpg");
        const QString path = f + "/" + name;
        photo(name);
        preview(name);
        const QString tag = QLatin1String(c.exiftool);
        const QString was = exiftoolValue(tag, path);
        const QByteArray before = readers::fileBytes(path);
        fakeUi().clear();
        clearLastError();
        if (c.iptc)
            selectIptc(*form, QLatin1String(c.field));
        else
            selectExif(QLatin1String(c.field));
        editSelected(c.value);

        EXPECT_FALSE(fakeUi().dialogs.contains(QStringLiteral("frmErrorReport"))) << "no error report";
        EXPECT_TRUE(fncLastError().RoutineName.isEmpty()) << fncLastError().SystemError.toStdString();
        if (*c.says == '\0') {
            EXPECT_TRUE(fakeUi().messages.empty());
            // exiftool reads the IPTC as UTF-8 where the record says so, else as Latin-1.
            EXPECT_EQ(exiftoolValue(tag, path), c.value);
        } else {
            ASSERT_FALSE(fakeUi().messages.empty());
            const QString told = fakeUi().messages.back().prompt;
            EXPECT_TRUE(told.contains(name)) << told.toStdString();
            EXPECT_TRUE(told.contains(QLatin1String(c.says))) << told.toStdString();
            // The field by its standard name: the pane's "By (Author)" is IPTC's By-line.
            const QString field = QString::fromLatin1(c.exiftool).section(QLatin1Char(':'), 1);
            EXPECT_TRUE(told.contains(field, Qt::CaseInsensitive)) << told.toStdString();
            EXPECT_TRUE(told.contains(QLatin1String("Nothing was changed"))) << told.toStdString();
            EXPECT_EQ(fakeUi().messages.back().style & 0xF0, int(vbExclamation)) << "a refusal, not a failure";
            EXPECT_EQ(readers::fileBytes(path), before) << "the file is as it was";
            EXPECT_EQ(exiftoolValue(tag, path), was);
        }
        form->previewPane()->PreviewedFilePath.clear();
        QFile::remove(path);
    }
}
