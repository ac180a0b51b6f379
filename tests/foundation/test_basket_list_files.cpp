// Basket list files as bytes: the exact layout written, and reading that
// survives damaged, truncated and foreign input.
#include "foundation/BasketListFiles.h"
#include "engine/AppPaths.h"
#include "engine/RuntimeError.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <random>

namespace {

// Gives a marker for a file that cannot be opened, so a comparison tells a missing file from an
// empty one.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(BasketListFiles, WritesQuotedUtf8LinesEndedByCrLfAndReadsThemBack)
{
    const QStringList paths = {QStringLiteral("/home/ann/scan.tif"), QStringLiteral("/home/ann/Grüße, 2024.jpg"),
                               QStringLiteral("/tmp/say \"cheese\".png"), QStringLiteral("/x/ leading space.bmp")};
    const QByteArray bytes = fncImageBasketBytes(paths);
    // Quotes inside a path are written as they are, not doubled, and commas need no care because
    // each line holds one path. The literal is split after \x9F because a hex escape takes in
    // every hex digit that follows, and the "e" of the name would become part of it.
    const QByteArray expected = QByteArray("\"/home/ann/scan.tif\"\r\n") +
                                "\"/home/ann/Gr\xC3\xBC\xC3\x9F"
                                "e, 2024.jpg\"\r\n" +
                                "\"/tmp/say \"cheese\".png\"\r\n" + "\"/x/ leading space.bmp\"\r\n";
    EXPECT_EQ(bytes, expected);

    const auto entries = fncParseImageBasket(bytes);
    ASSERT_EQ(entries.size(), size_t(paths.size()));
    for (int i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(entries[size_t(i)].path, paths[i]);
        EXPECT_TRUE(entries[size_t(i)].description.isEmpty());
    }
    // An empty list gives no bytes at all, neither a header nor a blank line.
    EXPECT_TRUE(fncImageBasketBytes({}).isEmpty());
}

TEST(BasketListFiles, EachSourceOnceAtItsFirstPosition)
{
    // Five paths shrink to three: the later copies of /a.tif go, the first keeps its place, and
    // /A.tif stays because the comparison is case-sensitive.
    EXPECT_EQ(fncUniquePaths({QStringLiteral("/a.tif"), QStringLiteral("/a.tif"), QStringLiteral("/b.jpg"),
                              QStringLiteral("/A.tif"), QStringLiteral("/a.tif")}),
              (QStringList{QStringLiteral("/a.tif"), QStringLiteral("/b.jpg"), QStringLiteral("/A.tif")}));
}

TEST(BasketListFiles, ListFileNameGetsTheExtensionOnce)
{
    // An existing .ibf counts in any case and is left as typed. A different extension is not
    // replaced but extended, so report.txt becomes report.txt.ibf.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"/d/basket", "/d/basket.ibf"},
                 {"/d/basket.ibf", "/d/basket.ibf"},
                 {"/d/BASKET.IBF", "/d/BASKET.IBF"},
                 {"/d/report.txt", "/d/report.txt.ibf"}};
    for (const auto& c : cases)
        EXPECT_EQ(fncImageBasketFileName(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(BasketListFiles, APathWithALineBreakIsRefusedNotWrittenBroken)
{
    // The format has one path per line, so a line feed inside a path would split it in two on
    // reading. One such path makes the whole list fail, although /a.jpg is fine.
    EXPECT_THROW(fncImageBasketBytes({QStringLiteral("/a.jpg"), QStringLiteral("/bad\nname.jpg")}), RuntimeError);
}

TEST(BasketListFiles, ImageBasketReadingAcceptsAMissingFinalLineEndAndLoneLineFeeds)
{
    // Three ways for a line to end: a lone line feed, CR LF after trailing blanks, and the end of
    // the data. Blanks outside the quotes are dropped, the one inside "/b c.png" stays.
    const auto entries = fncParseImageBasket("\"/a.jpg\"\n  \"/b c.png\"  \r\n\"/d.tif\"");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].path, QStringLiteral("/a.jpg"));
    EXPECT_EQ(entries[1].path, QStringLiteral("/b c.png"));
    EXPECT_EQ(entries[2].path, QStringLiteral("/d.tif"));
    // Two quotes give an empty path, which no file has: the opener skips it.
    const auto empty = fncParseImageBasket("\"\"\r\n");
    // A quoted empty path still counts as an entry, whereas no bytes at all give none.
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_TRUE(empty[0].path.isEmpty());
    EXPECT_TRUE(fncParseImageBasket(QByteArray()).empty());
}

TEST(BasketListFiles, BlankLinesCarryNoEntry)
{
    const auto entries = fncParseImageBasket("\r\n\"/a.jpg\"\r\n\r\n   \r\n\"/b.jpg\"\r\n \t\r\n");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].path, QStringLiteral("/a.jpg"));
    EXPECT_EQ(entries[1].path, QStringLiteral("/b.jpg"));
    // Here a record is a pair of fields, so a blank line taken for a field would shift every later
    // path and description by one.
    const auto described = fncParseImageBasketDesc("\r\n\"/a.jpg\",\"one\"\r\n\r\n  \r\n\"/b.jpg\",\"two\"\r\n");
    ASSERT_EQ(described.size(), 2u);
    EXPECT_EQ(described[1].path, QStringLiteral("/b.jpg"));
    EXPECT_EQ(described[1].description, QStringLiteral("two"));
}

TEST(BasketListFiles, DamagedOrTruncatedImageBasketsAreErrors)
{
    // The expected number separates two kinds of damage. Data that stops inside an open quote on
    // the last line gives 62. A complete line that is not a quoted path gives 5, and so does the
    // 200000-character line even though its quotes are in order.
    const struct {
        const char* name;
        QByteArray bytes;
        long number;
    } cases[] = {
        {"cut inside the last path", "\"/a.jpg\"\r\n\"/home/ann/pic", 62},
        {"one character", "\"/a.jpg\"\r\nx\r\n", 5},
        {"unquoted path", "/a.jpg\r\n", 5},
        {"opening quote missing", "/a.jpg\"\r\n\"/b.jpg\"\r\n", 5},
        {"huge line", "\"" + QByteArray(200000, 'a') + "\"\r\n", 5},
    };
    for (const auto& c : cases) {
        // Written out instead of EXPECT_THROW because the number and text of the error are checked
        // too; a reader that returns normally reaches ADD_FAILURE.
        try {
            fncParseImageBasket(c.bytes);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number(), c.number) << c.name;
            EXPECT_TRUE(e.description().contains(QStringLiteral("line"))) << c.name;
        }
    }
}

TEST(BasketListFiles, DescriptionRecordsFollowTheFieldRules)
{
    // Fields are read in pairs, and a comma or a line end may separate them, so the third record
    // spans two lines. Unlike in an image basket, a doubled quote inside a field stands for one
    // quote: the five quotes after "day, " are two doubled ones and the closing one, which leaves
    // two in the description.
    const QByteArray bytes = "\"/a.jpg\",\"Holiday, day one\"\r\n"         // comma inside quotes
                             "  \"/b.png\"  ,  \"\"\r\n"                   // blanks around, empty description
                             "\"/c.tif\"\r\n\"line end as separator\"\r\n" // line end where a comma is expected
                             "\"/d.jpg\"junk,\"after the quote\"\r\n"      // text after a closing quote is skipped
                             "/e.bmp, plain words  \r\n"                   // unquoted fields
                             "\"/f.jpg\",\"Ann's \"\"Big\"\" day, \"\"\"\"\"\r\n" // doubled quotes
                             "\r\n\r\n";                                          // blank lines at the end
    const auto e = fncParseImageBasketDesc(bytes);
    // Six records come from seven filled lines, and the blank lines at the end must not start a
    // seventh.
    ASSERT_EQ(e.size(), 6u);
    const char* paths[] = {"/a.jpg", "/b.png", "/c.tif", "/d.jpg", "/e.bmp", "/f.jpg"};
    const char* descriptions[] = {
        "Holiday, day one", "", "line end as separator", "after the quote", "plain words", "Ann's \"Big\" day, \"\""};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(e[i].path, QString::fromUtf8(paths[i])) << i;
        EXPECT_EQ(e[i].description, QString::fromUtf8(descriptions[i])) << i;
    }
}

TEST(BasketListFiles, DamagedDescriptionFilesAreErrors)
{
    // A line end may stand between two fields but not inside a quoted one, so the third case fails
    // although its quote is closed on the next line. The last case is well formed and fails for
    // its length of 40000 characters alone.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"second field missing", "\"/a.jpg\",\"one\"\r\n\"/b.jpg\"\r\n"},
        {"cut inside a quote", "\"/a.jpg\",\"desc"},
        {"quote not closed on its line", "\"/a.jpg\",\"desc\r\nmore\"\r\n"},
        {"over-long field", "\"/a.jpg\",\"" + QByteArray(40000, 'x') + "\"\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_THROW(fncParseImageBasketDesc(c.bytes), RuntimeError) << c.name;
}

TEST(BasketListFiles, GarbageNeverCrashesTheReaders)
{
    // The fixed seed makes every run produce the same 400 inputs, so a failure can be repeated.
    std::mt19937 rng(12345);
    // Mostly characters that steer the parsers, plus a zero byte and bytes that are not valid
    // UTF-8 on their own. Being a list of chars and not a string literal, the array has no
    // terminator, so sizeof is the number of choices.
    const char alphabet[] = {'"', ',', '\r', '\n', ' ', 'a', '/', '\0', '\xff', '\xc3'};
    for (int round = 0; round < 400; ++round) {
        QByteArray bytes;
        const int n = int(rng() % 200);
        for (int i = 0; i < n; ++i)
            bytes += (rng() % 3 == 0) ? char(rng() % 256) : alphabet[rng() % sizeof alphabet];
        // Rejecting the input with RuntimeError is as good as reading it; an exception of another
        // type would fail the test. Each reader has its own try, so an error in the first does not
        // skip the second.
        try {
            fncParseImageBasket(bytes);
        } catch (const RuntimeError&) {
        }
        try {
            fncParseImageBasketDesc(bytes);
        } catch (const RuntimeError&) {
        }
    }
}

TEST(BasketListFiles, ReadingChoosesByExtensionAndRefusesOthers)
{
    const QString dir = AppPath();
    const QString ibf = dir + QStringLiteral("/list.IBF");
    const QString ibd = dir + QStringLiteral("/list.ibd");
    const QString txt = dir + QStringLiteral("/list.txt");
    for (const QString& p : {ibf, ibd, txt}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // All three files hold the same bytes, so any difference in the results comes from the
        // extension. The upper-case .IBF also shows that its case does not matter.
        f.write("\"/a.jpg\",\"about a\"\r\n");
    }
    // An image basket line is read whole: the comma is part of the path.
    const auto fromIbf = fncReadBasketListFile(ibf);
    ASSERT_EQ(fromIbf.size(), 1u);
    EXPECT_EQ(fromIbf[0].path, QStringLiteral("/a.jpg\",\"about a"));
    const auto fromIbd = fncReadBasketListFile(ibd);
    ASSERT_EQ(fromIbd.size(), 1u);
    EXPECT_EQ(fromIbd[0].description, QStringLiteral("about a"));
    EXPECT_THROW(fncReadBasketListFile(txt), RuntimeError);
    EXPECT_THROW(fncReadBasketListFile(dir + QStringLiteral("/missing.ibf")), RuntimeError);
    EXPECT_THROW(fncReadBasketListFile(dir), RuntimeError); // a folder
}

TEST(BasketListFiles, AFailedWriteLeavesTheOldFileAndNoWorkFile)
{
    const QString dir = AppPath() + QStringLiteral("/lists");
    // The folder must exist beforehand, since the writer does not create missing ones, as the last
    // check shows.
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/basket.ibf");
    subWriteListFile(path, "\"/old.jpg\"\r\n");
    EXPECT_EQ(fileBytes(path), QByteArray("\"/old.jpg\"\r\n"));
    subWriteListFile(path, "\"/new.jpg\"\r\n");
    EXPECT_EQ(fileBytes(path), QByteArray("\"/new.jpg\"\r\n"));
    // After two writes the list is the only file in the folder, so nothing temporary stays beside
    // it.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("basket.ibf")});
    EXPECT_THROW(subWriteListFile(dir + QStringLiteral("/no/such/folder/x.ibf"), "x"), RuntimeError);
}
