// The package layout: the worked example byte for byte, the trailer field,
// index names, and the options records.
#include "package_reader.h"
#include "packages/PackageFormat.h"
#include "engine/RuntimeError.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

// The low byte goes first, and le32 is built from two le16 halves, low half first. For example
// le32(0x010203) gives 03 02 from the low half and then 01 00.
QByteArray le16(int v) { return QByteArray(1, char(v & 0xFF)) + QByteArray(1, char((v >> 8) & 0xFF)); }
QByteArray le32(qint32 v) { return le16(v & 0xFFFF) + le16((v >> 16) & 0xFFFF); }

} // namespace

TEST(PackageFormat, WorkedExampleByteForByte)
{
    QByteArray player(100, '\0');
    // The filler runs from 0x80 to 0xB1, so it holds neither a zero byte nor ASCII text and cannot
    // be mistaken for a separator or an index line.
    for (int i = 0; i < 100; ++i)
        player[i] = char(0x80 + i % 50);
    const QByteArray a(10, 'a'), b(20, 'b');
    SaverOptionsType options;
    options.BackColor = 0x00332211;
    options.Interval = 5;

    QBuffer out;
    out.open(QIODevice::WriteOnly);
    PackageWriter writer(out);
    writer.addPlayer(player);
    writer.addPicture(QStringLiteral("A"), a);
    writer.addPicture(QStringLiteral("B"), b);
    writer.finish(fncSaverOptionsBytes(options));

    // One zero byte follows the player and each picture. That puts A at 100 + 1 = 101, B at 101 +
    // 10 + 1 = 112 and the options record at 112 + 20 + 1 = 133.
    QByteArray expected = player + QByteArray(1, '\0') + a + QByteArray(1, '\0') + b + QByteArray(1, '\0');
    ASSERT_EQ(expected.size(), 133);
    // BackColor is stored as four bytes and Interval as two, both low byte first, so the record is
    // 6 bytes long and the index begins at 133 + 6 = 139.
    expected += QByteArray("\x11\x22\x33\x00\x05\x00", 6);
    expected += "A;101;10;\r\nB;112;20;\r\nOPTIONS;133;\r\n";
    ASSERT_EQ(expected.size(), 175);
    expected += QByteArray(1, '\0');
    // The trailer repeats the index offset as text, padded with spaces to ten characters. With its
    // four leading bytes and closing zero it takes 15 bytes, and 176 + 15 = 191.
    expected += QByteArray("\x08\x00\x0B\x00", 4) + "139       " + QByteArray(1, '\0');
    ASSERT_EQ(expected.size(), 191);
    EXPECT_EQ(out.data(), expected);
}

TEST(PackageFormat, TrailerOffsetFieldAndItsLimit)
{
    // The field is ten characters wide. 9999999999 fills it without padding, and the next number
    // needs an eleventh character, so it must throw instead of shifting the trailer.
    struct Case {
        qint64 offset;
        const char* field;
    } cases[] = {{0, "0         "}, {139, "139       "}, {123456789, "123456789 "}, {9999999999LL, "9999999999"}};
    for (const Case& c : cases) {
        const QByteArray t = fncPackageTrailer(c.offset);
        EXPECT_EQ(t, QByteArray("\x08\x00\x0B\x00", 4) + c.field + QByteArray(1, '\0')) << c.offset;
    }
    EXPECT_THROW(fncPackageTrailer(10000000000LL), RuntimeError);
}

TEST(PackageFormat, IndexNamesStayOneLineAndKeepTheirSemicolons)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    PackageWriter writer(out);
    writer.addPlayer(QByteArray("P"));
    // The explicit length of 12 keeps the embedded zero and the x after it in the name. CR, LF and
    // the zero each become one space, since a line break would split the index entry.
    writer.addPicture(QString::fromLatin1("two\r\nlines\0x", 12), QByteArray("12345"));
    writer.addPicture(QStringLiteral("a;b;"), QByteArray("xyz"));
    // A repeated name stays a separate entry. The player and its zero take 2 bytes and the
    // pictures 6, 4 and 4, which gives offsets 2, 8 and 12 and options at 16.
    writer.addPicture(QStringLiteral("a;b;"), QByteArray("xyz"));
    writer.finish(fncSaverOptionsBytes({}));

    const testpkg::Package p = testpkg::parse(out.data());
    ASSERT_EQ(p.pictures.size(), 3u);
    EXPECT_EQ(p.pictures[0].name, "two  lines x");
    EXPECT_EQ(p.pictures[1].name, "a;b;");
    EXPECT_EQ(p.pictures[1].offset, 2 + 6);
    EXPECT_EQ(p.pictures[2].name, "a;b;");
    EXPECT_EQ(p.pictures[2].offset, 2 + 6 + 4);
    EXPECT_EQ(p.picture(0), QByteArray("12345"));
    EXPECT_EQ(p.optionsOffset, 16);
}

TEST(PackageFormat, EffectsRecordLayoutAndTextLimit)
{
    EffectsOptionsType e;
    // The 28 bytes are a 2-byte text length, 4 for the text colour, 1 each for ClockType and
    // ShowDate, and five more 4-byte colours.
    EXPECT_EQ(fncEffectsOptionsBytes(e), QByteArray(28, '\0')) << "an empty text is 00 00 and zeros follow";

    e.RollingText = QStringLiteral("Hi!");
    e.RollingTextColor = 0x0000FF;
    e.ClockType = 1;
    e.ShowDate = 1;
    e.DateColor = 0x010203;
    e.DigitalClockColor = 0x040506;
    e.HourColor = 0xFF;
    e.MinuteColor = 0x8000;
    e.SecondColor = 0xE0E0E0;
    const QByteArray expected = le16(3) + "Hi!" + le32(0xFF) + QByteArray("\x01\x01", 2) + le32(0x010203) +
                                le32(0x040506) + le32(0xFF) + le32(0x8000) + le32(0xE0E0E0);
    EXPECT_EQ(fncEffectsOptionsBytes(e), expected);

    // 0xFFFF is the largest length the 16-bit field can hold. One more character would wrap the
    // length to 0, so it has to throw.
    e.RollingText = QString(0xFFFF, QLatin1Char('x'));
    EXPECT_EQ(fncEffectsOptionsBytes(e).size(), 28 + 0xFFFF);
    e.RollingText += QLatin1Char('x');
    EXPECT_THROW(fncEffectsOptionsBytes(e), RuntimeError);
}

TEST(PackageFormat, ReaderRefusesDamagedPackages)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    PackageWriter writer(out);
    writer.addPlayer(QByteArray(40, 'P'));
    writer.addPicture(QStringLiteral("one"), QByteArray(30, 'j'));
    writer.finish(fncSaverOptionsBytes({}));
    // The picture starts at 41, the options at 41 + 30 + 1 = 72 and the index at 78. The offset
    // text begins 11 bytes before the end, ten characters plus the closing zero, and a length of
    // 99 would carry the picture to 140, beyond the index.
    const QByteArray good = out.data();

    struct Case {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"good", good},
        {"cut by one byte", good.left(good.size() - 1)},
        {"plain text", QByteArray("hello, this is no package at all")},
        {"index offset past the end", QByteArray(good).replace(good.size() - 11, 2, "99")},
        {"picture length past the index",
         QByteArray(good).replace(good.indexOf("one;41;30;"), 10, QByteArray("one;41;99;"))},
        {"empty", QByteArray()},
    };
    for (const Case& c : cases) {
        QBuffer in;
        in.setData(c.bytes);
        in.open(QIODevice::ReadOnly);
        PackageContents contents;
        QString error;
        const bool ok = fncReadPackage(in, contents, &error);
        // Only the untouched bytes may be accepted. A refusal must also come with an error text,
        // which the other branch checks.
        EXPECT_EQ(ok, QByteArray(c.what) == "good") << c.what;
        if (ok) {
            ASSERT_EQ(contents.pictures.size(), 1);
            EXPECT_EQ(fncReadPackagePicture(in, contents.pictures[0]), QByteArray(30, 'j'));
            EXPECT_EQ(contents.options.size(), 6);
        } else {
            EXPECT_FALSE(error.isEmpty()) << c.what;
        }
    }
}

TEST(PackageFormat, PlayerWindowTitlesSayWhatThePlayerIs)
{
    struct Case {
        const char* kind;
        const char* picture;
        const char* title;
    };
    // Only SLIDE uses the picture name, and it drops the dash when the name is empty. SIMPLE and
    // CLOCK share one title.
    const Case cases[] = {
        {"SAVER", "beach.jpg", "Screensaver"},
        {"SLIDE", "beach.jpg", "Slide Show - beach.jpg"},
        {"SLIDE", "", "Slide Show"},
        {"SIMPLE", "", "Greeting"},
        {"CLOCK", "", "Greeting"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fncPlayerWindowTitle(QLatin1String(c.kind), QLatin1String(c.picture)), QLatin1String(c.title))
            << c.kind;
}
