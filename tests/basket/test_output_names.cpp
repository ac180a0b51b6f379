// The naming rules of single-page outputs, as tables.
#include "basket/OutputNames.h"
#include "engine/FileNames.h"
#include "engine/RuntimeError.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// One row of the naming table. The rows below fill it by position, so a field added or moved here
// shifts the meaning of the values after it in all of them.
struct NameCase {
    const char* what;
    qint16 mode;
    // 0 asks for the folder of the source file, 1 for the destination folder. The expected names
    // show that hybrid naming follows the 0, while retain and generic go to the destination folder
    // regardless.
    quint8 destinationMode;
    const char* rowName;
    const char* prefix;
    const char* sep1;
    const char* sep2;
    const char* suffix;
    const char* generic;
    // Shows up in the result for generic naming; the retain and hybrid rows carry a 1 that must
    // leave no trace in the name.
    qint32 counter;
    const char* ext;
    const char* expected;
};

class OutputNameRules : public ::testing::TestWithParam<NameCase> {};

TEST_P(OutputNameRules, BuildTheName)
{
    const NameCase c = GetParam();
    OutputNameParts p;
    p.NamingMode = c.mode;
    p.DestinationFolder = QStringLiteral("/out/");
    p.DestinationMode = c.destinationMode;
    // Hybrid rows with destination mode 0 take their folder, /src/pics/, from here. The stem
    // "page" differs from the row names on purpose of the check: a result containing it would mean
    // the name came from the path instead of RowFileName.
    p.SourcePath = QStringLiteral("/src/pics/page.png");
    p.RowFileName = QString::fromUtf8(c.rowName);
    p.Prefix = QString::fromUtf8(c.prefix);
    p.Separator1 = QString::fromUtf8(c.sep1);
    p.Separator2 = QString::fromUtf8(c.sep2);
    p.Suffix = QString::fromUtf8(c.suffix);
    p.GenericName = QString::fromUtf8(c.generic);
    p.Counter = c.counter;
    p.Extension = QString::fromUtf8(c.ext);
    EXPECT_EQ(fncSinglePageOutputName(p), QString::fromUtf8(c.expected)) << c.what;
}

// Hybrid names are prefix, first separator, row name, second separator, suffix; an empty part
// drops out but its separator stays. Unsafe characters become one underscore each, in separators
// too: "AC/DC: live?" turns into "AC_DC_ live_", then "_", "ph_oto", "_" for the bar and ".._x"
// for the suffix. Spaces and dots survive. Generic names put the counter straight after the name,
// so -3 reads as "Scan-3".
INSTANTIATE_TEST_SUITE_P(
    Basket, OutputNameRules,
    ::testing::Values(NameCase{"retain ignores the source-folder choice", kNamingRetain, 0, "photo", "x", "_", "_", "y",
                               "G", 1, "tif", "/out/photo.tif"},
                      NameCase{"retain, destination folder", kNamingRetain, 1, "photo", "x", "_", "_", "y", "G", 1,
                               "tif", "/out/photo.tif"},
                      NameCase{"hybrid, source folder, empty suffix keeps its separator", kNamingHybrid, 0, "photo",
                               "640x480", "_", "_", "", "", 1, "tif", "/src/pics/640x480_photo_.tif"},
                      NameCase{"hybrid, destination folder", kNamingHybrid, 1, "photo", "scan", "-", "=", "end", "", 1,
                               "pdf", "/out/scan-photo=end.pdf"},
                      NameCase{"hybrid, empty prefix starts with the separator", kNamingHybrid, 1, "photo", "", "_",
                               "_", "s", "", 1, "tif", "/out/_photo_s.tif"},
                      NameCase{"hybrid, white space and no separator", kNamingHybrid, 1, "photo", "a", "[WhiteSpace]",
                               "[No Separator]", "b", "", 1, "tif", "/out/a photob.tif"},
                      NameCase{"hybrid, unsafe token texts", kNamingHybrid, 1, "ph/oto", "AC/DC: live?", "_", "|",
                               "..\\x", "", 1, "tif", "/out/AC_DC_ live__ph_oto_.._x.tif"},
                      NameCase{"generic", kNamingGeneric, 1, "photo", "x", "_", "_", "y", "Sample", 1001, "tif",
                               "/out/Sample1001.tif"},
                      NameCase{"generic ignores the source-folder choice", kNamingGeneric, 0, "photo", "", "", "", "",
                               "Sample", 1, "tif", "/out/Sample1.tif"},
                      NameCase{"generic, negative counter", kNamingGeneric, 1, "photo", "", "", "", "", "Scan", -3,
                               "pdf", "/out/Scan-3.pdf"},
                      NameCase{"generic, unsafe name", kNamingGeneric, 1, "photo", "", "", "", "", "a/b*", 2, "tif",
                               "/out/a_b_2.tif"}));

TEST(OutputNames, ATooLongNameIsCutAndKeepsItsExtension)
{
    OutputNameParts p;
    p.NamingMode = kNamingRetain;
    p.DestinationFolder = QStringLiteral("/out/");
    p.DestinationMode = 1;
    // 600 bytes in all, well over the 255 a file name may take, so a limit counted in characters
    // instead of bytes would be caught.
    p.RowFileName = QString(300, QChar(0x00E9)); // two bytes each in UTF-8
    p.Extension = QStringLiteral("tif");
    // Drops the five characters of "/out/", since the limit applies to the file name alone.
    const QString name = fncSinglePageOutputName(p).mid(5);
    EXPECT_TRUE(name.endsWith(QLatin1String(".tif")));
    EXPECT_LE(QFile::encodeName(name).size(), 255);
    // The cut must not waste room or split a character: 255 less 4 for ".tif" leaves 251 bytes,
    // which hold 125 two-byte characters, so 250 + 4 = 254.
    EXPECT_GE(QFile::encodeName(name).size(), 254);
}

TEST(OutputNames, SeparatorTexts)
{
    // Just the two bracketed texts are translated, and with exact case: "[whitespace]" comes back
    // unchanged, like ordinary text.
    const std::pair<const char*, const char*> cases[] = {
        {"[WhiteSpace]", " "},           {"[No Separator]", ""}, {"_", "_"}, {"AND", "AND"}, {"--", "--"}, {"", ""},
        {"[whitespace]", "[whitespace]"}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(fncSeparatorText(QLatin1String(in)), QLatin1String(out)) << in;
    // The list sizes and the first and last tokens are pinned, so adding or removing an entry has
    // to be matched here.
    EXPECT_EQ(fncSeparatorTexts().size(), 10);
    EXPECT_EQ(fncNamingTokens().size(), 25);
    EXPECT_EQ(fncNamingTokens().front(), QStringLiteral("[No Prefix]"));
    EXPECT_EQ(fncNamingTokens().back(), QStringLiteral("[IPTC Ref. Number]"));
}

TEST(OutputNames, DateForms)
{
    // Month comes first, without leading zeros, and the clock has twelve hours: five past midnight
    // is 12.05 AM and noon is 12 PM.
    const std::pair<QDateTime, const char*> cases[] = {
        {QDateTime(QDate(2004, 5, 14), QTime(10, 32, 11)), "5.14.2004 10.32.11 AM"},
        {QDateTime(QDate(2026, 12, 1), QTime(0, 5, 9)), "12.1.2026 12.05.09 AM"},
        {QDateTime(QDate(2026, 1, 2), QTime(12, 0, 0)), "1.2.2026 12.00.00 PM"},
        {QDateTime(QDate(1999, 10, 31), QTime(23, 59, 59)), "10.31.1999 11.59.59 PM"},
    };
    for (const auto& [moment, text] : cases) {
        EXPECT_EQ(fncNamingDateTime(moment), QLatin1String(text));
        // A colon would be replaced by an underscore once the text became part of a file name, so
        // the time is written with dots.
        EXPECT_FALSE(fncNamingDateTime(moment).contains(QLatin1Char(':')));
    }
    EXPECT_EQ(fncNamingDate(QDate(2026, 1, 2)), QStringLiteral("1.2.2026"));
    // An invalid date or time gives empty text, which a name can take as an empty part.
    EXPECT_EQ(fncNamingDate(QDate()), QString());
    EXPECT_EQ(fncNamingDateTime(QDateTime()), QString());
}

TEST(OutputNames, SizeAndCompositeTexts)
{
    // Halves round to the even number: 1536 bytes are 1.5 and give 2, 2560 are 2.5 and also give
    // 2, 3584 are 3.5 and give 4.
    const std::pair<qint64, const char*> sizes[] = {{0, "0Kb"},    {1023, "1Kb"}, {1536, "2Kb"},
                                                    {2560, "2Kb"}, {3584, "4Kb"}, {10 * 1024, "10Kb"}};
    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ(fncNamingSizeText(bytes), QLatin1String(text)) << bytes;
    EXPECT_EQ(fncMakeModelText(QStringLiteral("Canon"), QStringLiteral("EOS")), QStringLiteral("Canon-EOS"));
    EXPECT_EQ(fncMakeModelText(QString(), QString()), QString());
    // Blanks count as empty here; with a make but no model, the hyphen stays.
    EXPECT_EQ(fncMakeModelText(QStringLiteral(" "), QStringLiteral(" ")), QString());
    EXPECT_EQ(fncMakeModelText(QStringLiteral("Canon"), QString()), QStringLiteral("Canon-"));
    EXPECT_EQ(fncDimensionText(QStringLiteral("640"), QStringLiteral("480")), QStringLiteral("640x480"));
    EXPECT_EQ(fncDimensionText(QString(), QString()), QString());
}

TEST(OutputNames, Counters)
{
    struct C {
        const char* start;
        // Counts from 1, so the result is start + index - 1: "[Starting 1001]" with index 2 gives
        // 1002.
        int index;
        qint32 expected;
    };
    const C ok[] = {{"[Starting 1]", 1, 1},
                    {"[Starting 1]", 3, 3},
                    {"[Starting 1001]", 1, 1001},
                    {"[Starting 1001]", 2, 1002},
                    {"5", 1, 5},
                    {"5", 2, 6},
                    {" 7 ", 1, 7},
                    {"-3", 1, -3},
                    {"32767", 1, 32767}};
    for (const C& c : ok)
        EXPECT_EQ(fncGenericCounter(QLatin1String(c.start), c.index), c.expected) << c.start << " " << c.index;
    // Called with index 2, "32767" would reach 32768 and leaves the 16-bit range, as "40000" does
    // from the start; both raise 6. Text that is no number raises 13.
    const std::pair<const char*, long> bad[] = {{"32767", 6}, {"40000", 6}, {"abc", 13}};
    for (const auto& [start, number] : bad) {
        try {
            fncGenericCounter(QLatin1String(start), 2);
            // Reached when the call returns normally; without it a missing exception would pass
            // unnoticed.
            ADD_FAILURE() << start;
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number(), number) << start;
        }
    }
    struct S {
        const char* text;
        // The last page's number decides: 1001 with 31767 pages ends at 32767 and fits, one page
        // more ends at 32768 and does not.
        int pages;
        // 0 is usable, 1 blank, 2 not a number or an unlisted bracketed text, 3 a number that is
        // negative, fractional or too large. Negative starts are turned down here although
        // fncGenericCounter computes with them.
        int state;
    };
    // The counter is the 16-bit number the settings hold: every page's count must fit.
    const S states[] = {{"", 1, 1},
                        {"   ", 1, 1},
                        {"[Starting 1]", 1, 0},
                        {"[Starting 1001]", 1, 0},
                        {"12", 1, 0},
                        {"0", 1, 0},
                        {"x1", 1, 2},
                        {"[Starting 2]", 1, 2},
                        {"1.5", 1, 3},
                        {"-3", 1, 3},
                        {"40000", 1, 3},
                        {"99999", 1, 3},
                        {"32767", 1, 0},
                        {"32767", 2, 3},
                        {"32766", 2, 0},
                        {"[Starting 1001]", 31767, 0},
                        {"[Starting 1001]", 31768, 3}};
    for (const S& c : states)
        EXPECT_EQ(fncCounterTextState(QLatin1String(c.text), c.pages), c.state) << c.text << " " << c.pages;
}

// The source folder of a file reached through a link of ours (its name is not
// UTF-8) is the folder the file is in, never the links' folder.
TEST(OutputNames, TheSourceFolderOfAFileNamedInLatin1IsItsOwn)
{
    QTemporaryDir dir;
    // The lone byte E9 is not valid UTF-8, so the path is kept as raw bytes; a QString could not
    // carry it back unchanged.
    const QByteArray raw = QFile::encodeName(dir.path()) + "/caf\xe9.png";
    ASSERT_TRUE(QFile(dir.filePath("plain.png")).open(QIODevice::WriteOnly));
    // The file is created under a plain name and renamed through the system call, which takes the
    // bytes as they are.
    ASSERT_EQ(::rename(QFile::encodeName(dir.filePath("plain.png")).constData(), raw.constData()), 0);
    OutputNameParts p;
    p.NamingMode = kNamingHybrid;
    p.DestinationMode = 0;
    p.DestinationFolder = QStringLiteral("/out/");
    p.SourcePath = fncReachablePath(raw);
    // Makes sure the path really goes through the links' folder; otherwise the check of the
    // resulting folder would prove nothing.
    ASSERT_TRUE(p.SourcePath.startsWith(fncNamesFolder()));
    p.RowFileName = QStringLiteral("caf") + QChar(QChar::ReplacementCharacter);
    // Prefix and suffix stay empty, so the expected name has an underscore on both sides of the
    // row name.
    p.Separator1 = p.Separator2 = QStringLiteral("_");
    p.Extension = QStringLiteral("tif");
    EXPECT_EQ(fncSinglePageOutputName(p),
              dir.path() + QStringLiteral("/_caf") + QChar(QChar::ReplacementCharacter) + QStringLiteral("_.tif"));
    ::unlink(raw.constData());
}

TEST(OutputNames, DestinationFolders)
{
    // Trailing blanks go and exactly one slash ends the folder; the root stays "/" and does not
    // become "//".
    const std::pair<const char*, const char*> stored[] = {
        {"/", "/"}, {"/home/x/Out", "/home/x/Out/"}, {"/home/x/Out/", "/home/x/Out/"}, {"/a/b   ", "/a/b/"}};
    for (const auto& [typed, result] : stored)
        EXPECT_EQ(fncStoredDestinationFolder(QLatin1String(typed)), QLatin1String(result)) << typed;
    // Leading blanks are dropped as well. Empty text stays empty, since adding a slash would turn
    // it into the root folder.
    const std::pair<const char*, const char*> used[] = {{"  /a/b/  ", "/a/b/"}, {"/a/b", "/a/b/"}, {"", ""}};
    for (const auto& [text, result] : used)
        EXPECT_EQ(fncDestinationFolderText(QLatin1String(text)), QLatin1String(result)) << text;
}

TEST(OutputNames, CollisionsGetTheNextFreeNumber)
{
    // Names taken in this job and files on disk both block a number: a.tif is used and a_2.tif
    // exists, giving a_3.tif, while b.tif and b_2.tif are both used, giving b_3.tif.
    const QSet<QString> used = {QStringLiteral("/o/a.tif"), QStringLiteral("/o/b.tif"), QStringLiteral("/o/b_2.tif")};
    const QSet<QString> onDisk = {QStringLiteral("/o/a_2.tif")};
    // The disk lookup is passed in as a function, so the test needs no real files.
    const auto exists = [&](const QString& p) { return onDisk.contains(p); };
    EXPECT_EQ(fncUniqueOutputName(QStringLiteral("/o/c.tif"), used, exists), QStringLiteral("/o/c.tif"));
    EXPECT_EQ(fncUniqueOutputName(QStringLiteral("/o/a.tif"), used, exists), QStringLiteral("/o/a_3.tif"));
    EXPECT_EQ(fncUniqueOutputName(QStringLiteral("/o/b.tif"), used, exists), QStringLiteral("/o/b_3.tif"));
    // A folder with a dot does not count as the extension.
    EXPECT_EQ(fncUniqueOutputName(QStringLiteral("/o.d/x"), {QStringLiteral("/o.d/x")}, exists),
              QStringLiteral("/o.d/x_2"));
}

} // namespace
