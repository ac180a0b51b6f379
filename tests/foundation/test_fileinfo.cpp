/*
 * Checks the size texts of clsFileInfo, the details it reads of a file on disk, and its static
 * helpers for names, months and date texts. Tests on real files write them into
 * testProgramFolder(), hand the path to setFilePath and then read the fields, which describe the
 * last path that was accepted. These tests share a fixture that fixes the locale, while the
 * helpers for names and dates are run on tables of texts without it.
 */
#include "FakeUi.h"
#include "foundation/FileInfo.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Uses EXPECT because ASSERT needs a function returning void. f closes the file on return, so the
// bytes are written before the caller uses the path.
QString makeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = testProgramFolder() + "/" + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

// The default locale belongs to the whole process; US English gives the comma in 1,024, and
// teardown puts the system's own back.
class FileInfoTest : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

} // namespace

TEST_F(FileInfoTest, SizeTexts)
{
    // Decimals depend on the whole part: 10239 / 1024 is 9.999, whole part 9, so two decimals,
    // rounded to 10.00; 10240 gives 10 and one decimal. 1024000000 bytes are 976.6 MB yet already
    // counted in GB: divided by 1073741824 that is 0.95. A negative size is written as zero in KB.
    const struct {
        qint64 size;
        const char *shortText, *longText;
    } cases[] = {
        {-1, "0.0KB (0 bytes)", "0.0KB (0 bytes)"},
        {0, "0 bytes", "0 bytes"},
        {1023, "1,023 bytes", "1,023 bytes"},
        {1024, "1.00KB", "1.00KB (1,024 bytes)"},
        {1536, "1.50KB", "1.50KB (1,536 bytes)"},
        {10239, "10.00KB", "10.00KB (10,239 bytes)"}, // k = 9: two decimals
        {10240, "10.0KB", "10.0KB (10,240 bytes)"},
        {1048576, "1.00MB", "1.00MB (1,048,576 bytes)"},
        {10485760, "10.0MB", "10.0MB (10,485,760 bytes)"},
        {1024000000, "0.95GB", "0.95GB (1,024,000,000 bytes)"},
        {5368709120LL, "5.00GB", "5.00GB (5,368,709,120 bytes)"}, // beyond 32 bits
    };
    for (const auto& c : cases) {
        // Style 0 gives the short text and 1 adds the exact bytes, which are not repeated for
        // sizes from 0 to 1023.
        EXPECT_EQ(clsFileInfo::FormatFileSize(c.size, 0), c.shortText) << c.size;
        EXPECT_EQ(clsFileInfo::FormatFileSize(c.size, 1), c.longText) << c.size;
    }
}

TEST_F(FileInfoTest, DescribesARealFile)
{
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::red);
    const QString path = testProgramFolder() + "/Holiday Picture.jpeg";
    ASSERT_TRUE(img.save(path, "JPEG"));
    const qint64 size = QFileInfo(path).size();

    clsFileInfo fi;
    ASSERT_TRUE(fi.setFilePath(path));
    EXPECT_EQ(fi.FilePath(), path);
    EXPECT_EQ(fi.fPath32bit(), path);
    EXPECT_EQ(fi.fName32bit(), "Holiday Picture.jpeg");
    // The 16bit name is the long one in capitals, not shortened to eight characters.
    EXPECT_EQ(fi.fName16bit(), "HOLIDAY PICTURE.JPEG");
    EXPECT_EQ(fi.fPath16bit(), path.toUpper());
    EXPECT_EQ(fi.fLocation(), (testProgramFolder() + "/").toUpper());
    EXPECT_EQ(fi.fFileExtention(), "JPEG");
    EXPECT_EQ(fi.fSize(), size);
    EXPECT_EQ(fi.fSizeFormated(1), clsFileInfo::FormatFileSize(size, 1));
    // Holds while the picture takes fewer than 1000 bytes, since from there on the size text has a
    // comma and QString::number does not.
    EXPECT_EQ(fi.fSizeFormated(0), QString::number(size) + " bytes");
    EXPECT_EQ(fi.fType(), "JPEG image");
    EXPECT_EQ(fi.fSizeCompressedFormated(), "Not Compressed");
    EXPECT_EQ(fi.fTargetOS(), "Undefined or Unknown");
    EXPECT_EQ(fi.fVersion(), "");
    EXPECT_EQ(fi.fVersion_Major(), "0");
    EXPECT_FALSE(fi.fATTR_ReadOnly());
    EXPECT_FALSE(fi.fATTR_Hidden());
    EXPECT_TRUE(fi.fATTR_Normal());

    // Dates: one fixed rendering, the same moment as the QDateTime, whole seconds.
    const QDateTime modified = QFileInfo(path).lastModified();
    EXPECT_EQ(fi.fDateModified(), modified.toString("yyyy-MM-dd HH:mm:ss"));
    EXPECT_EQ(fi.fDateModifiedValue().toString("yyyy-MM-dd HH:mm:ss"), fi.fDateModified());
    EXPECT_EQ(fi.fDateModifiedValue().time().msec(), 0);
    EXPECT_EQ(fi.fDateCreated().size(), 19);
    EXPECT_EQ(fi.fDateAccessed().size(), 19);
    EXPECT_LE(fi.fDateCreatedValue(), fi.fDateModifiedValue().addSecs(1));
}

TEST_F(FileInfoTest, TypeNamesFallBackToTheExtension)
{
    // The length is given because the bytes contain a zero, at which a plain C string would end.
    const QByteArray binary("\x01\x02\x03\xfe\xff\x00\x7f", 7);
    const struct {
        const char* name;
        const char* type;
    } cases[] = {
        {"noext", "File"},
        {"data.qqz", "QQZ File"},
        {".hidden", "HIDDEN File"},
    };
    clsFileInfo fi;
    for (const auto& c : cases) {
        ASSERT_TRUE(fi.setFilePath(makeFile(c.name, binary))) << c.name;
        EXPECT_EQ(fi.fType(), c.type) << c.name;
    }
    // fi still holds the last case, .hidden, so both checks depend on the order of the table.
    EXPECT_TRUE(fi.fATTR_Hidden());
    EXPECT_FALSE(fi.fATTR_Normal());
}

TEST_F(FileInfoTest, AnUnreadablePathKeepsThePreviousFile)
{
    const QString good = makeFile("good.tif", QByteArray(3000, 'x'));
    QDir(testProgramFolder()).mkdir("folder.jpg");
    clsFileInfo fi;
    ASSERT_TRUE(fi.setFilePath(good));
    // A missing file, a folder despite its image extension, and a null path: each is refused
    // without a message and without losing the fields read for good.tif.
    for (const QString& bad : {testProgramFolder() + "/missing.jpg", testProgramFolder() + "/folder.jpg", QString()}) {
        EXPECT_FALSE(fi.setFilePath(bad)) << bad.toStdString();
        EXPECT_EQ(fi.FilePath(), good);
        EXPECT_EQ(fi.fName32bit(), "good.tif");
        EXPECT_EQ(fi.fFileExtention(), "TIF");
        EXPECT_EQ(fi.fSize(), 3000);
    }
    EXPECT_TRUE(fakeUi().messages.empty());
}

TEST_F(FileInfoTest, ClearForgetsAllButTheSizeStyle)
{
    clsFileInfo fi;
    ASSERT_TRUE(fi.setFilePath(makeFile("a.png", "abc")));
    fi.fSizeFormated(1);
    fi.ClearFileInfo();
    EXPECT_EQ(fi.FilePath(), "");
    EXPECT_EQ(fi.fName32bit(), "");
    EXPECT_EQ(fi.fFileExtention(), "");
    EXPECT_EQ(fi.fType(), "");
    EXPECT_EQ(fi.fDateModified(), "");
    EXPECT_EQ(fi.fSize(), 0);
    // Normal means more than neither read-only nor hidden: with no file described it is false too.
    EXPECT_FALSE(fi.fATTR_Normal());
    EXPECT_TRUE(fi.fIconH().isNull());
}

TEST_F(FileInfoTest, ReadOnlyAttributeReachesTheFile)
{
    const QString path = makeFile("ro.bmp", "x");
    clsFileInfo fi;
    ASSERT_TRUE(fi.setFilePath(path));
    fi.setfATTR_ReadOnly(true);
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH), 0u);
    EXPECT_TRUE(fi.fATTR_ReadOnly());
    // Setting the path again reads the attributes from disk, so this check does not rest on what
    // the setter remembered.
    ASSERT_TRUE(fi.setFilePath(path));
    EXPECT_TRUE(fi.fATTR_ReadOnly());

    fi.setfATTR_Normal(true);
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_NE(st.st_mode & S_IWUSR, 0u);
    EXPECT_TRUE(fi.fATTR_Normal());
    EXPECT_FALSE(fi.fATTR_ReadOnly());
}

TEST_F(FileInfoTest, ShortNameOfAMissingFileSaysSo)
{
    const QString missing = testProgramFolder() + "/gone.jpg";
    EXPECT_EQ(clsFileInfo::ConvertLong2Short(missing), "");
    ASSERT_EQ(fakeUi().messages.size(), 1u);
    EXPECT_EQ(fakeUi().messages[0].title, "  File Not Found");
    EXPECT_EQ(fakeUi().messages[0].style, vbExclamation);
    EXPECT_EQ(fakeUi().messages[0].prompt, missing + "\n\nCould not find this file to convert to 16bit file name.");
}

TEST(FileInfoNames, StripFunctions)
{
    // The name is what follows the last slash, and the extension what follows the last dot in that
    // name. So /a.b/c has none, as its dot is in the folder.
    const struct {
        const char *path, *file, *ext;
    } cases[] = {
        {"", "", ""},        {"photo.jpg", "photo.jpg", "jpg"}, {"/a/b/", "", ""},
        {"/a.b/c", "c", ""}, {"/a/name.", "name.", ""},         {"/a/x.tar.gz", "x.tar.gz", "gz"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clsFileInfo::StripFileFromPath(c.path), c.file) << c.path;
        EXPECT_EQ(clsFileInfo::StripFileExtention(c.path), c.ext) << c.path;
    }
}

TEST(DateTimeText, DatesAndTimesFromLongEnglishTexts)
{
    // The day is copied as written, 4 staying 4, while the month becomes two digits. Two-digit
    // years split at 50 when four digits are asked for: 50 becomes 2050 and 51 becomes 1951. Text
    // without a weekday, comma or AM/PM yields an empty result, which is also the answer when
    // neither part is wanted.
    const struct {
        const char* text;
        bool wantTime, wantDate, fourDigitYear;
        const char* expected;
    } cases[] = {
        {"Wednesday, March 05, 2003 4:05:06 PM", false, true, false, "03/05/2003"},
        {"Wednesday, March 05, 2003 4:05:06 PM", true, false, false, "04:05:06 PM"},
        {"Wednesday, March 05, 2003 4:05:06 PM", true, true, false, "03/05/2003"}, // both: the date
        {"Friday, July 4, 99 1:00:00 AM", false, true, true, "07/4/1999"},
        {"Friday, July 4, 99 1:00:00 AM", false, true, false, "07/4/99"},
        {"Friday, July 4, 50 1:00:00 AM", false, true, true, "07/4/2050"},
        {"Friday, July 4, 51 1:00:00 AM", false, true, true, "07/4/1951"},
        {"Friday, July 4, 1999 4:05 PM", true, false, false, "04::05 PM"},
        {"sunday, december 31, 2000 11:59:59 pm", true, false, false, "11:59:59 PM"},
        {"sunday, december 31, 2000 11:59:59 pm", false, true, false, "12/31/2000"},
        {"Monday, Sept 01, 2003 1:00:00 AM", false, true, false, ""}, // abbreviations are no months
        {"Wednesday, March 05, 2003 4:05:06 PM", false, false, false, ""},
        {"", true, true, false, ""},
        {"Someday, March 05, 2003 4:05:06 PM", true, true, false, ""}, // no weekday
        {"Wednesday March 05 2003 4:05:06 PM", true, true, false, ""}, // no comma
        {"Wednesday, March 05, 2003 16:05:06", true, true, false, ""}, // no AM or PM
        {"Wednesday, March 05, 2003PM", false, true, false, ""},       // year not followed by a blank
    };
    for (const auto& c : cases)
        EXPECT_EQ(clsFileInfo::Strip_DateTime(c.text, c.wantTime, c.wantDate, c.fourDigitYear), c.expected)
            << c.text << " time=" << c.wantTime << " date=" << c.wantDate;
}

TEST(DateTimeText, MonthNames)
{
    // The month has to end the text: "in december" is found and "december 1" is not. Case is
    // ignored, and the flag picks between the name and the two-digit number.
    const struct {
        const char* text;
        const char *name, *number;
    } cases[] = {
        {"in december", "December", "12"},
        {"JANUARY", "January", "01"},
        {"May", "May", "05"},
        {"Sept", "", ""},
        {"december 1", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clsFileInfo::ConvertMonthName(c.text, true), c.name) << c.text;
        EXPECT_EQ(clsFileInfo::ConvertMonthName(c.text, false), c.number) << c.text;
    }
}
