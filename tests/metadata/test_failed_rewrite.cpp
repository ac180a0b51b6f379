// A metadata change whose file rewrite fails (the disk full at the commit)
// leaves both the box and the file as they were: the box's metadata is
// compared entry by entry, the file byte for byte and read back with Exiv2.
// Retrying the same change with room on the disk then writes it, which shows
// the failure struck the change's own rewrite.
#include "../mainwindow/main_form_fixture.h"
#include "Readers.h"
#include "TaggedPhotos.h"
#include "controls/ListViewHelpers.h"
#include "engine/Exiv2Metadata.h"
#include "engine/FileReplace.h"
#include "engine/ImageCore.h"
#include "metadata/MetadataLists.h"
#include "metadata/MetadataWriter.h"
#include "platform/ImageBox.h"

#include "FakeUi.h"

#include <QDir>
#include <QListWidget>
#include <QTreeWidget>
#include <cerrno>
#include <exiv2/exiv2.hpp>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

// A picture with EXIF (Make, Artist) and IPTC keywords, written by Exiv2.
void makePhoto(const QString& path)
{
    // Only the keyword is added here. The Artist "Ann" and Make "Acme" that the tests below take
    // as starting values come from writeTaggedPhoto itself.
    writeTaggedPhoto(path, plainPixels(40, 30, qRgb(90, 140, 30)),
                     [](Exiv2::ExifData&, Exiv2::IptcData& iptc) { iptc["Iptc.Application2.Keywords"] = "k1"; });
}

// The first value Exiv2 reads from the file for key; "<none>" without one.
std::string fileValue(const QString& path, const std::string& key)
{
    // The file is opened anew on each call, so the answer comes from the disk and not from a box
    // that may hold something else.
    auto file = Exiv2::ImageFactory::open(path.toStdString());
    file->readMetadata();
    // rfind with position 0 can match at the start alone, so this asks whether the key begins with
    // "Iptc."; any other key is taken as an EXIF key.
    if (key.rfind("Iptc.", 0) == 0) {
        const Exiv2::IptcData& iptc = file->iptcData();
        const auto it = iptc.findKey(Exiv2::IptcKey(key));
        // findKey stops at the first entry. For a file with the keywords "sea" and "sun" this
        // gives "sea", which is why the keyword case of the pane test expects one word.
        return it == iptc.end() ? std::string("<none>") : it->toString();
    }
    const Exiv2::ExifData& exif = file->exifData();
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    return it == exif.end() ? std::string("<none>") : it->toString();
}

// Every entry of the box's metadata, key and value, in order.
std::string entries(const ImageMetadata& m)
{
    std::string out;
    for (const Exiv2::Exifdatum& d : m.exiv2().exif)
        out += d.key() + "=" + d.toString() + "\n";
    for (const Exiv2::Iptcdatum& d : m.exiv2().iptc)
        out += d.key() + "=" + d.toString() + "\n";
    // The colour profile joins the comparison by its size alone, after the EXIF and IPTC lines.
    return out + "icc " + std::to_string(m.icc.size());
}

// One row of the table below: how to make a change, and where to look for it in the file. run is
// called twice on the same box and path, first with the write failing and then with it working, so
// it must not keep anything from the first call.
struct Change {
    const char* name;
    const char* ext;
    // Runs the change; its result as the caller reports it.
    std::function<bool(ImageCore& box, const QString& path)> run;
    const char* key;              // what the change touches in the file
    const char* original;         // its value before
    const char* changed;          // its value once the change is written
    bool refusalReturned = false; // the caller is handed the refusal to tell, instead of a message
};

} // namespace

// Each change gets a fresh picture and a fresh box, fails once, is compared with the state before,
// and is then run again unchanged.
TEST(FailedRewrite, LeavesTheBoxAndTheFileAsTheyWere)
{
    const Change changes[] = {
        {"an EXIF attribute set in a JPEG", "jpg",
         [](ImageCore& box, const QString& path) {
             return fncUpdateAttribute(path, 0, QStringLiteral("Artist"), QStringLiteral("Bob"), &box);
         },
         "Exif.Image.Artist", "Ann", "Bob"},
        {"an EXIF attribute set in a TIFF (saved whole)", "tif",
         [](ImageCore& box, const QString& path) {
             return fncUpdateAttribute(path, 0, QStringLiteral("Artist"), QStringLiteral("Bob"), &box);
         },
         "Exif.Image.Artist", "Ann", "Bob"},
        {"an IPTC field set", "jpg",
         [](ImageCore& box, const QString& path) {
             // The second argument goes with the kind of name: 0 in the cases with EXIF
             // attributes, 1 here with an IPTC field.
             return fncUpdateAttribute(path, 1, QStringLiteral("Headline"), QStringLiteral("Storm"), &box);
         },
         "Iptc.Application2.Headline", "<none>", "Storm"},
        {"attributes taken from an attribute file", "jpg",
         [](ImageCore& box, const QString& path) {
             // Both attributes go in by one call. Only Make is looked up by key, but the byte
             // comparison of the file covers Artist too.
             return fncUpdateAttributes(
                 path,
                 {{QStringLiteral("Artist"), QStringLiteral("Bob")}, {QStringLiteral("Make"), QStringLiteral("Zeta")}},
                 &box);
         },
         "Exif.Image.Make", "Acme", "Zeta"},
        {"the keywords cleared", "jpg",
         [](ImageCore& box, const QString& path) {
             return fncDeleteIPTC_Keywords_suppCat(path, QStringLiteral("Keywords"), &box);
         },
         "Iptc.Application2.Keywords", "k1", "<none>"},
        {"an attribute deleted from its list", "jpg",
         [](ImageCore& box, const QString& path) {
             // The list is built inside the change, so the retry starts with its one row again.
             // The file's path travels in the list's "Tag" property, since the call below takes no
             // path.
             QTreeWidget list;
             list.setProperty("Tag", path);
             // The list is the row's parent and owns it, so nothing here deletes it.
             auto* row = new QTreeWidgetItem(&list, {QStringLiteral("Artist"), QStringLiteral("Ann")});
             row->setData(0, TagRole, QStringLiteral("Artist"));
             list.setCurrentItem(row);
             QString refusal;
             const bool done = fncDeleteAttribute(QStringLiteral("Artist"), &box, &list, &refusal);
             // A refused write keeps the row; one written takes it away.
             EXPECT_EQ(list.topLevelItemCount(), done ? 0 : 1);
             // The refusal must speak of the full disk exactly when the delete failed: with done
             // true the text may not contain it, with done false it must.
             EXPECT_EQ(refusal.contains(QLatin1String("disk is full"), Qt::CaseInsensitive), !done)
                 << refusal.toStdString();
             return done;
         },
         "Exif.Image.Artist", "Ann", "<none>", true},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        const QString path = QDir(testProgramFolder()).filePath(QStringLiteral("photo.") + QLatin1String(c.ext));
        makePhoto(path);
        // Without the expected starting value the comparisons after the failure would prove
        // nothing, so the test stops here.
        ASSERT_EQ(fileValue(path, c.key), c.original);
        ImageCore box;
        box.OpenImageFile(path);
        const std::string boxBefore = entries(box.metadata());
        const QByteArray fileBefore = readers::fileBytes(path);

        // Armed only after the photo is written and opened, so that the failure waits for the
        // change and not for the preparations. It serves for one flush.
        filereplace::failNextFlushForTest(ENOSPC);
        // Emptied before the change, so the last message looked at below can only come from it.
        fakeUi().clear();
        EXPECT_FALSE(c.run(box, path));
        EXPECT_EQ(entries(box.metadata()), boxBefore) << "the box holds what the file holds";
        EXPECT_EQ(readers::fileBytes(path), fileBefore) << "the file is as it was";
        EXPECT_EQ(fileValue(path, c.key), c.original);
        if (!c.refusalReturned) {
            ASSERT_FALSE(fakeUi().messages.empty()) << "the user is told";
            EXPECT_TRUE(fakeUi().messages.back().prompt.contains(QLatin1String("disk is full"), Qt::CaseInsensitive))
                << fakeUi().messages.back().prompt.toStdString();
        }

        // The failure is not armed again. Had the first run been refused before reaching its
        // flush, the failure would still be waiting and would strike here.
        EXPECT_TRUE(c.run(box, path)) << "the same change with room on the disk";
        EXPECT_EQ(fileValue(path, c.key), c.changed);
        EXPECT_NE(entries(box.metadata()), boxBefore);
        // Most cases share the name photo.jpg, so the file goes before the next case writes its
        // own.
        QFile::remove(path);
    }
}

namespace {

// GoogleTest does not let TEST and TEST_F share a suite name, so the tests that need the main form
// get a fixture of their own.
class PaneRewrite : public MainFormTest {};

} // namespace

// The same check as above, driven through the pane's commands on the previewed picture. They
// return nothing, so the refusal is seen only in the messages, the box and the file.
TEST_F(PaneRewrite, AFailedRewriteFromThePaneLeavesTheBoxAndTheFileAsTheyWere)
{
    const QString f = folder("pane");
    const struct {
        const char* name;
        std::function<void()> act;
        const char* key;
        const char* original;
        const char* changed;
    } cases[] = {
        {"keywords applied from the list dialog",
         [this] {
             QListWidget keywords;
             keywords.addItems({QStringLiteral("sea"), QStringLiteral("sun")});
             form->metadataPane()->subUpdateIPTC_Keywords(&keywords);
         },
         "Iptc.Application2.Keywords", "k1", "sea"},
        {"all EXIF cleared",
         [this] {
             // Clearing works on the page shown, and index 0 is the EXIF page. The Yes is queued
             // inside the act because the act runs twice and each run asks its question.
             form->metadataPane()->tbsMetadata->setCurrentIndex(0);
             fakeUi().answers = {vbYes};
             form->metadataPane()->subClearAllAttributes();
         },
         "Exif.Image.Artist", "Ann", "<none>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = f + "/photo.jpg";
        makePhoto(path);
        // The folder is listed again for each case, since the picture was removed and written
        // anew; row can only find what is listed.
        list(f, 3);
        QTreeWidgetItem* r = row(QStringLiteral("photo.jpg"));
        ASSERT_NE(r, nullptr);
        form->previewPane()->subShowItem(r);
        ASSERT_EQ(form->previewPane()->PreviewedFilePath, path);
        const std::string boxBefore = entries(form->previewPane()->ibMain->metadata());
        const QByteArray fileBefore = readers::fileBytes(path);

        // Armed after the preview has opened the picture, so the next flush is the one made by the
        // command.
        filereplace::failNextFlushForTest(ENOSPC);
        fakeUi().clear();
        c.act();
        EXPECT_EQ(entries(form->previewPane()->ibMain->metadata()), boxBefore) << "the box holds what the file holds";
        EXPECT_EQ(readers::fileBytes(path), fileBefore) << "the file is as it was";
        EXPECT_EQ(fileValue(path, c.key), c.original);
        ASSERT_FALSE(fakeUi().messages.empty()) << "the user is told";

        // The messages of the failed run are dropped before the retry, which finds the failure
        // already used up.
        fakeUi().clear();
        c.act();
        EXPECT_EQ(fileValue(path, c.key), c.changed) << "the same change with room on the disk";
        QFile::remove(path);
    }
}
