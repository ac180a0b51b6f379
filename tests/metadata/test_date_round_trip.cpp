// Dates through the metadata lists and the attribute dialog's date picker in
// several locales and time zones with a daylight-saving gap: each locale runs
// in a child process of this executable (the system locale and zone are read
// once at start), and the photo is read back with exiftool. Days whose local
// midnight does not exist run in this process under their time zone.
#include "../mainwindow/main_form_fixture.h"
#include "ZoneScope.h"
#include "controls/DateGrid.h"
#include "controls/ucDateTimePicker.h"
#include "metadata/AttributeDialogs.h"
#include "metadata/ExifValueTexts.h"
#include "metadata/MetadataLists.h"
#include "metadata/MetadataServices.h"
#include "metadata/MetadataWriter.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabBar>
#include <QTest>
#include <exiv2/exiv2.hpp>

// Readable days and colours in failure messages.
inline void PrintTo(const QDate& d, std::ostream* os) { *os << d.toString(Qt::ISODate).toStdString(); }

namespace {

// Days that local clocks skip: 02:30 does not exist there.
const QDateTime kBerlinGap(QDate(2004, 3, 28), QTime(2, 30), Qt::UTC);
// Held in UTC, where 02:30 exists on every day. As a local time in New York it could not be held,
// because clocks there went from 02:00 straight to 03:00 that night.
const QDateTime kNewYorkGap(QDate(2004, 4, 4), QTime(2, 30), Qt::UTC);

// With -s3 exiftool prints the bare value without the tag name, so the trimmed output can be
// compared directly. A tag the file lacks gives an empty string.
QString exiftool(const QString& path, const char* tag)
{
    QProcess p;
    p.start(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QString::fromLatin1(tag), path});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// One run of the child process: the locale and zone it starts under, and the two texts it must
// show. The texts reach the child through environment variables.
struct LocaleCase {
    const char* locale;
    const char* zone;
    const char* exifText; // DateTimeOriginal as the EXIF list shows it
    const char* iptcText; // Date Created (7 May 2004) as the IPTC list shows it
};

// The expected EXIF and IPTC texts differ in form: under de_DE the EXIF date keeps the month first
// and takes only the separator (3.28.2004), while the IPTC date has the day first (07.05.2004).
// The C locales spell the month in the IPTC text.
const LocaleCase kCases[] = {
    {"en_US", "Europe/Berlin", "3/28/2004 2:30:00 AM", "5/7/2004"},
    {"de_DE", "Europe/Berlin", "3.28.2004 2:30:00 AM", "07.05.2004"},
    {"en_GB", "America/New_York", "3/28/2004 2:30:00 AM", "07/05/2004"},
    {"C", "America/New_York", "3/28/2004 2:30:00 AM", "7 May 2004"},
    {"C.UTF-8", "Europe/Berlin", "3/28/2004 2:30:00 AM", "7 May 2004"},
};

TEST(DateRoundTrip, EveryLocaleAndADaylightSavingGap)
{
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
        GTEST_SKIP() << "exiftool is not installed";
    for (const LocaleCase& c : kCases) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString name = QString::fromLatin1(c.locale);
        // Turns en_US into en_US.UTF-8, while C and C.UTF-8 are used as they stand.
        const QString full = name.startsWith(QLatin1String("C")) ? name : name + QStringLiteral(".UTF-8");
        // LC_ALL outranks LANG and the other LC_ variables, so the settings of the machine running
        // the tests do not show through.
        env.insert(QStringLiteral("LC_ALL"), full);
        env.insert(QStringLiteral("LANG"), full);
        env.insert(QStringLiteral("TZ"), QString::fromLatin1(c.zone));
        // Also the switch that lets the child's fixture run; without it SetUp skips the test.
        env.insert(QStringLiteral("DATE_ROUND_TRIP_LOCALE"), name);
        env.insert(QStringLiteral("DATE_ROUND_TRIP_EXIF"), QString::fromLatin1(c.exifText));
        env.insert(QStringLiteral("DATE_ROUND_TRIP_IPTC"), QString::fromLatin1(c.iptcText));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The filter names the child's fixture only, so the child does not run this test again and
        // start children of its own.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=DateRoundTripInOneLocale.*")});
        ASSERT_TRUE(child.waitForFinished(240000)) << c.locale;
        const QString out = QString::fromUtf8(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << c.locale << "\n" << out.toStdString();
        // The exit code is 0 as well when the test was skipped or the filter matched nothing, so
        // the line counting one passed test is needed to show that the checks ran.
        EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << c.locale << "\n" << out.toStdString();
    }
}

// The half that runs in the child; skipped when run directly.
class DateRoundTripInOneLocale : public MainFormTest {
protected:
    // The skip returns before the base SetUp, and googletest then leaves out the test body too.
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DATE_ROUND_TRIP_LOCALE"))
            GTEST_SKIP() << "runs in a child process with its locale and time zone";
        MainFormTest::SetUp();
    }
    // A negative role compares the text shown in the column; any other role compares the data
    // stored under it, as with TagRole and "DateTimeOriginal". Gives the first match among the
    // top-level rows, or null when there is none.
    QTreeWidgetItem* rowOf(QTreeWidget* list, int column, int role, const QString& key)
    {
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* r = list->topLevelItem(i);
            if ((role < 0 ? r->text(column) : r->data(column, role).toString()) == key)
                return r;
        }
        return nullptr;
    }
    // Runs the edit dialog on the selected row, walking the picker with keys.
    void editWithKeys(std::initializer_list<int> keys)
    {
        // Set before subEditAttribute is called, since the dialog opens inside that call and this
        // handler plays the user. The value it returns stands for the dialog's result.
        fakeUi().onDialog = [keys](QDialog* d) {
            auto* dialog = qobject_cast<frmExifEditAttribute*>(d);
            EXPECT_NE(dialog, nullptr);
            if (!dialog)
                return int(QDialog::Rejected);
            ucDateTimePicker* picker = dialog->ucDateTime;
            EXPECT_FALSE(picker->isHidden());
            // Down in the text box opens the calendar, which then takes the keys itself. Return
            // accepts the day and closes it, and only then is OK clicked.
            QTest::keyClick(picker->Text1(), Qt::Key_Down);
            EXPECT_TRUE(picker->DropDownOpen());
            for (int k : keys)
                QTest::keyClick(picker->picDrop(), Qt::Key(k));
            QTest::keyClick(picker->picDrop(), Qt::Key_Return);
            EXPECT_FALSE(picker->DropDownOpen());
            dialog->cmdOK->click();
            return dialog->result();
        };
        form->metadataPane()->subEditAttribute();
    }
};

TEST_F(DateRoundTripInOneLocale, ListsDialogAndFileAgree)
{
    const QString name = qEnvironmentVariable("DATE_ROUND_TRIP_LOCALE");
    // Makes sure the child really took the locale; one not installed would fall back to another
    // and the texts would be checked under the wrong one. Qt names both C and C.UTF-8 "C".
    ASSERT_EQ(QLocale::system().name(), name.startsWith(QLatin1String("C")) ? QStringLiteral("C") : name);
    // The zone really skips 02:30 on one of the two days.
    const QDateTime berlin(kBerlinGap.date(), kBerlinGap.time(), Qt::LocalTime);
    const QDateTime newYork(kNewYorkGap.date(), kNewYorkGap.time(), Qt::LocalTime);
    // A local time that does not exist may come back as invalid or moved to another hour, so
    // either counts as skipped. Under Europe/Berlin it is 28 March that fails the comparison,
    // under America/New_York 4 April.
    ASSERT_TRUE(!berlin.isValid() || berlin.time() != QTime(2, 30) || !newYork.isValid() ||
                newYork.time() != QTime(2, 30));

    // Texts read back as the same day and moment, whatever the locale.
    for (const QDate d : {QDate(2004, 5, 7), QDate(1999, 12, 31), QDate(2030, 1, 2)})
        EXPECT_EQ(fncMetadataTextToDate(fncIptcDateText(d)).date(), d) << fncIptcDateText(d).toStdString();
    // QDateTime compares moments, so the text must be read back as UTC too. The same 02:30 taken
    // as New York time would lie hours away from the constant and fail.
    for (const QDateTime& m : {kBerlinGap, kNewYorkGap})
        EXPECT_EQ(fncMetadataTextToDate(fncMetadataDateText(m)), m) << fncMetadataDateText(m).toStdString();

    // A photo with both gap moments, a day that reads either way round, a
    // time without a zone and one with +02:00.
    const QString path = folder("p") + "/photo.jpg";
    jpeg(path, 32, 24);
    {
        auto file = Exiv2::ImageFactory::open(path.toStdString());
        file->readMetadata();
        Exiv2::ExifData exif;
        exif["Exif.Image.Make"] = "Acme";
        exif["Exif.Photo.DateTimeOriginal"] = "2004:03:28 02:30:00";
        exif["Exif.Photo.DateTimeDigitized"] = "2004:04:04 02:30:00";
        file->setExifData(exif);
        Exiv2::IptcData iptc;
        iptc["Iptc.Application2.DateCreated"] = Exiv2::DateValue(2004, 5, 7);
        // A plain string, because a TimeValue has fields for an offset and could not stand for a
        // time that has none.
        Exiv2::StringValue noZone("103211");
        iptc.add(Exiv2::IptcKey("Iptc.Application2.TimeCreated"), &noZone);
        // The last two numbers are the offset in hours and minutes, which makes this
        // 08:15:00+02:00 when read back at the end.
        Exiv2::TimeValue withZone(8, 15, 0, 2, 0);
        iptc.add(Exiv2::IptcKey("Iptc.Application2.ReleaseTime"), &withZone);
        iptc["Iptc.Application2.Caption"] = "Harbour";
        file->setIptcData(iptc);
        file->writeMetadata();
    }
    // Confirms before any edit that the time was stored without a zone, so the same check after
    // the edits shows that none was added.
    ASSERT_EQ(exiftool(path, "-IPTC:TimeCreated"), QStringLiteral("10:32:11"));
    list(folder("p"), 3);
    ASSERT_NE(row(QStringLiteral("photo.jpg")), nullptr);
    form->previewPane()->subShowItem(row(QStringLiteral("photo.jpg")));

    QTreeWidgetItem* original = rowOf(form->metadataPane()->lvExif, 0, TagRole, QStringLiteral("DateTimeOriginal"));
    ASSERT_NE(original, nullptr);
    EXPECT_EQ(original->text(1), qEnvironmentVariable("DATE_ROUND_TRIP_EXIF")) << "shown as a date, not raw";

    // One month on through the picker; the time of day stays.
    form->metadataPane()->lvExif->setCurrentItem(original);
    // 28 March becomes 28 April. In the Berlin runs the edit starts from a time the local clock
    // skipped, so a detour through local time would show as a changed hour.
    editWithKeys({Qt::Key_PageDown});
    EXPECT_TRUE(fakeUi().messages.empty());
    EXPECT_EQ(exiftool(path, "-EXIF:DateTimeOriginal"), QStringLiteral("2004:04:28 02:30:00"));
    QTreeWidgetItem* digitized = rowOf(form->metadataPane()->lvExif, 0, TagRole, QStringLiteral("DateTimeDigitized"));
    ASSERT_NE(digitized, nullptr);
    form->metadataPane()->lvExif->setCurrentItem(digitized);
    editWithKeys({Qt::Key_Right});
    // exiftool calls DateTimeDigitized CreateDate. One step right takes 4 April, the day New York
    // skips 02:30, to 5 April.
    EXPECT_EQ(exiftool(path, "-EXIF:CreateDate"), QStringLiteral("2004:04:05 02:30:00"));

    // The IPTC day: shown with its whole year and edited as 7 May, never 1904 or 5 July.
    form->metadataPane()->tbsMetadata->setCurrentIndex(1);
    ASSERT_FALSE(form->metadataPane()->lvIPTC->isHidden());
    QTreeWidgetItem* created = rowOf(form->metadataPane()->lvIPTC, 0, -1, QStringLiteral("Date Created"));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->text(1), qEnvironmentVariable("DATE_ROUND_TRIP_IPTC"));
    form->metadataPane()->lvIPTC->setCurrentItem(created);
    fakeUi().onDialog = [](QDialog* d) {
        auto* dialog = qobject_cast<frmExifEditAttribute*>(d);
        // Checked before a key is pressed: 7 May read with day and month swapped would be 5 July
        // here. The step right then makes it 8 May.
        EXPECT_EQ(dialog->ucDateTime->DateSelected().date(), QDate(2004, 5, 7));
        QTest::keyClick(dialog->ucDateTime->Text1(), Qt::Key_Down);
        QTest::keyClick(dialog->ucDateTime->picDrop(), Qt::Key_Right);
        QTest::keyClick(dialog->ucDateTime->picDrop(), Qt::Key_Return);
        dialog->cmdOK->click();
        return dialog->result();
    };
    form->metadataPane()->subEditAttribute();
    EXPECT_EQ(exiftool(path, "-IPTC:DateCreated"), QStringLiteral("2004:05:08"));
    // The same row is read again, so the edit must refresh the list as well as the file.
    EXPECT_EQ(created->text(1), fncIptcDateText(QDate(2004, 5, 8)));

    // A day typed as the dialog's hint says: 6 August 2007, its time of day kept.
    form->metadataPane()->tbsMetadata->setCurrentIndex(0);
    original = rowOf(form->metadataPane()->lvExif, 0, TagRole, QStringLiteral("DateTimeOriginal"));
    ASSERT_NE(original, nullptr);
    form->metadataPane()->lvExif->setCurrentItem(original);
    fakeUi().onDialog = [](QDialog* d) {
        auto* dialog = qobject_cast<frmExifEditAttribute*>(d);
        auto* hint = dialog->findChild<QLabel*>(QStringLiteral("lblDateFormat"));
        EXPECT_NE(hint, nullptr);
        if (!hint)
            return int(QDialog::Rejected);
        EXPECT_FALSE(hint->isHidden());
        // The locale's own order and separator, with a four-digit year.
        const QString expected = QLocale::system().dateFormat(QLocale::ShortFormat).contains(QLatin1String("MMM"))
                                     ? dategrid::typedDateHint()
                                     : QLocale::system()
                                           .toString(QDate(2033, 11, 22), dategrid::shortDatePattern())
                                           .replace(QLatin1String("2033"), QLatin1String("yyyy"))
                                           .replace(QLatin1String("11"), QLatin1String("mm"))
                                           .replace(QLatin1String("22"), QLatin1String("dd"));
        // The sample day 22 November 2033 has a year, month and day that cannot be taken for one
        // another when replaced: 22.11.2033 becomes dd.mm.yyyy. A format with a month name has no
        // 11 to replace, so the fixed hint is expected there.
        EXPECT_EQ(hint->text(), expected);
        EXPECT_EQ(dialog->focusWidget(), dialog->ucDateTime->Text1()) << "typing goes to the date";
        QLineEdit* box = dialog->ucDateTime->Text1();
        box->setFocus();
        // Fills the hint in as a user would, without leading zeros: dd.mm.yyyy becomes 6.8.2007.
        box->setText(QString(hint->text())
                         .replace(QLatin1String("yyyy"), QLatin1String("2007"))
                         .replace(QLatin1String("mm"), QLatin1String("8"))
                         .replace(QLatin1String("dd"), QLatin1String("6")));
        // Return makes the picker take the typed text, which is checked through DateSelected
        // before OK is clicked.
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_EQ(dialog->ucDateTime->DateSelected().date(), QDate(2007, 8, 6)) << hint->text().toStdString();
        dialog->cmdOK->click();
        return dialog->result();
    };
    form->metadataPane()->subEditAttribute();
    // Only the day part was typed; 02:30:00 comes from the value already in the file.
    EXPECT_EQ(exiftool(path, "-EXIF:DateTimeOriginal"), QStringLiteral("2007:08:06 02:30:00"));

    // Four writes later the times still carry the zone they had, and none where none.
    EXPECT_EQ(exiftool(path, "-IPTC:TimeCreated"), QStringLiteral("10:32:11"));
    EXPECT_EQ(exiftool(path, "-IPTC:ReleaseTime"), QStringLiteral("08:15:00+02:00"));
    EXPECT_EQ(exiftool(path, "-IPTC:Caption-Abstract"), QStringLiteral("Harbour"));
}

// Empty when the file cannot be opened. The hash of a file that was read is never empty, not even
// for a file without content, so an empty result always means a failed read.
QByteArray fileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Works the edit dialog in this process on days whose midnight the local clock skips. The test
// writes a photo dated on such a day, lists it, then calls edit() for the EXIF and the IPTC row,
// first without touching the calendar and then moving by a day.
class DateDialogInZones : public MainFormTest {
protected:
    void SetUp() override { MainFormTest::SetUp(); }
    // Searches by the tag stored in the row, not by the name shown; null when the list has no such
    // row.
    QTreeWidgetItem* exifRow(const char* tag)
    {
        for (int i = 0; i < form->metadataPane()->lvExif->topLevelItemCount(); ++i)
            if (form->metadataPane()->lvExif->topLevelItem(i)->data(0, TagRole).toString() == QLatin1String(tag))
                return form->metadataPane()->lvExif->topLevelItem(i);
        return nullptr;
    }
    // Searches by the name shown in the first column, unlike exifRow; null when there is none.
    QTreeWidgetItem* iptcRow(const char* name)
    {
        for (int i = 0; i < form->metadataPane()->lvIPTC->topLevelItemCount(); ++i)
            if (form->metadataPane()->lvIPTC->topLevelItem(i)->text(0) == QLatin1String(name))
                return form->metadataPane()->lvIPTC->topLevelItem(i);
        return nullptr;
    }
    // Opens the edit dialog on the current row, presses the keys on the
    // open calendar (none: the calendar stays shut) and OK.
    void edit(const QDate& shown, std::initializer_list<int> keys)
    {
        fakeUi().onDialog = [shown, keys](QDialog* d) {
            auto* dialog = qobject_cast<frmExifEditAttribute*>(d);
            EXPECT_NE(dialog, nullptr);
            if (!dialog)
                return int(QDialog::Rejected);
            ucDateTimePicker* picker = dialog->ucDateTime;
            // The picker must open on the stored day. Were the day kept as local midnight, which
            // does not exist here, it could slip to a neighbouring day or hour.
            EXPECT_EQ(picker->DateSelected().date(), shown);
            EXPECT_EQ(picker->Text1()->text(), QLocale::system().toString(shown, QStringLiteral("d MMM yyyy")));
            // Without keys the calendar is not even opened, so OK meets a picker in the state the
            // dialog gave it.
            if (keys.size() != 0) {
                QTest::keyClick(picker->Text1(), Qt::Key_Down);
                for (int k : keys)
                    QTest::keyClick(picker->picDrop(), Qt::Key(k));
                QTest::keyClick(picker->picDrop(), Qt::Key_Return);
            }
            dialog->cmdOK->click();
            return dialog->result();
        };
        form->metadataPane()->subEditAttribute();
        // Removed at once because the captured initializer_list does not own its keys: they live
        // in the caller's expression and are gone when it ends.
        fakeUi().onDialog = nullptr;
    }
};

TEST_F(DateDialogInZones, AnUntouchedDayIsNeverRewritten)
{
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
        GTEST_SKIP() << "exiftool is not installed";
    for (const MidnightGap& g : kMidnightGaps) {
        // Lives for one pass of the loop, and must come before the photo is listed so that the
        // dates are read and shown under this zone.
        ZoneScope zone(g.zone);
        SCOPED_TRACE(g.zone);
        // startOfDay gives the first moment that exists, so on a day without midnight it is later
        // than 00:00. If the zone data lacks the gap, the checks below would prove nothing.
        ASSERT_NE(g.day.startOfDay().time(), QTime(0, 0)) << "the zone really skips that midnight";
        // The slash would make a nested folder, so a zone such as Europe/Berlin gives
        // Europe_Berlin.
        const QString where = folder(QString::fromLatin1(g.zone).replace(QLatin1Char('/'), QLatin1Char('_')));
        const QString path = where + "/photo.jpg";
        jpeg(path, 32, 24);
        // exiftool prints the IPTC date with colons as well, so this one text serves both checks.
        const QString exifDay = g.day.toString(QStringLiteral("yyyy:MM:dd"));
        {
            auto file = Exiv2::ImageFactory::open(path.toStdString());
            file->readMetadata();
            Exiv2::ExifData exif;
            exif["Exif.Image.Make"] = "Acme";
            exif["Exif.Photo.DateTimeOriginal"] = (exifDay + QStringLiteral(" 10:15:00")).toStdString();
            file->setExifData(exif);
            Exiv2::IptcData iptc;
            iptc["Iptc.Application2.DateCreated"] = Exiv2::DateValue(g.day.year(), g.day.month(), g.day.day());
            file->setIptcData(iptc);
            file->writeMetadata();
        }
        // Taken after the metadata is written and before the window sees the photo, so a write by
        // the window shows as a difference.
        const QByteArray before = fileHash(path);
        ASSERT_FALSE(before.isEmpty());
        list(where, 3);
        ASSERT_NE(row(QStringLiteral("photo.jpg")), nullptr);
        form->previewPane()->subShowItem(row(QStringLiteral("photo.jpg")));

        // OK without touching the picker: nothing is written.
        form->metadataPane()->tbsMetadata->setCurrentIndex(0);
        QTreeWidgetItem* original = exifRow("DateTimeOriginal");
        ASSERT_NE(original, nullptr);
        form->metadataPane()->lvExif->setCurrentItem(original);
        edit(g.day, {});
        form->metadataPane()->tbsMetadata->setCurrentIndex(1);
        QTreeWidgetItem* created = iptcRow("Date Created");
        ASSERT_NE(created, nullptr);
        form->metadataPane()->lvIPTC->setCurrentItem(created);
        edit(g.day, {});
        EXPECT_TRUE(fakeUi().messages.empty());
        // The two values checked next would also match if the file had been rewritten with the
        // same dates; the hash rules that out.
        EXPECT_EQ(fileHash(path), before) << "the file is byte-identical";
        EXPECT_EQ(exiftool(path, "-EXIF:DateTimeOriginal"), exifDay + QStringLiteral(" 10:15:00"));
        EXPECT_EQ(exiftool(path, "-IPTC:DateCreated"), exifDay);

        // A day picked onto the gap keeps its time of day.
        form->metadataPane()->tbsMetadata->setCurrentIndex(0);
        original = exifRow("DateTimeOriginal");
        ASSERT_NE(original, nullptr);
        form->metadataPane()->lvExif->setCurrentItem(original);
        // Goes to the day before the gap and then back onto it. The second call expects the
        // earlier day in the picker, which shows that the first edit was kept, and the time must
        // still be 10:15:00 after both.
        edit(g.day, {Qt::Key_Left});
        form->metadataPane()->lvExif->setCurrentItem(exifRow("DateTimeOriginal"));
        edit(g.day.addDays(-1), {Qt::Key_Right});
        EXPECT_EQ(exiftool(path, "-EXIF:DateTimeOriginal"), exifDay + QStringLiteral(" 10:15:00"));
    }
}

} // namespace
