/*
 * Tests how the global SettingsRecord is kept in a binary file: LoadSettings fills it or falls
 * back to the defaults, SaveSettings writes it out, and the tests compare the record, the raw
 * bytes or both. The global outlives a single test, so the file tests clear or load it before
 * relying on its values. Cursor decodes the bytes on its own, so a mistake shared by the program's
 * reader and writer still shows. Completeness and value ranges are separate matters: incomplete
 * bytes are refused as a whole, while SettingsRangeError judges the values of a record already in
 * memory.
 */
#include "FakeUi.h"
#include "foundation/SettingsRecord.h"
#include "engine/AppPaths.h"
#include "engine/RuntimeError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // A non-fatal check, because the fatal ASSERT form returns without a value and so cannot be
    // used in a function that returns bytes.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// A failed ASSERT leaves only this helper, not the calling test. The file is closed when f goes
// out of scope, so the bytes are in place before the caller loads them.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Built from the program folder and not from SettingsFilePath, so it still names the usual file
// after a test has pointed SettingsFilePath elsewhere.
QString settingsPath() { return testProgramFolder() + "/zeraduvir.settings"; }

// Walks a settings file in the documented field order and checks each value,
// reading the bytes itself (independent of the program's reader).
class Cursor {
public:
    // Keeps a reference, not a copy: the byte array must outlive the cursor, so pass a named
    // variable and not a temporary.
    explicit Cursor(const QByteArray& b) : b_(b) {}
    int pos = 0;

    // Like the other readers it moves pos past its field, so the order of calls is the layout
    // under test. One call missing or of the wrong width shifts all the reads after it.
    void u8(const char* name, int expect)
    {
        ASSERT_LE(pos + 1, b_.size()) << name;
        EXPECT_EQ(quint8(b_[pos]), expect) << name << " at " << pos;
        pos += 1;
    }
    // le() has already advanced pos when the message is built, hence the minus 2 to report where
    // the field began.
    void i16(const char* name, int expect) { EXPECT_EQ(le<qint16>(name), expect) << name << " at " << pos - 2; }
    void boolean(const char* name, bool expect)
    {
        // Booleans take two bytes, with true stored as -1 (FF FF). A stored 1 would fail here.
        EXPECT_EQ(le<qint16>(name), expect ? -1 : 0) << name << " at " << pos - 2;
    }
    void i32(const char* name, qint64 expect)
    {
        // The expected value comes in as 64 bits so that constants such as 0x8000000C can be
        // passed unsigned; narrowing turns them into the negative number with the same bit
        // pattern.
        EXPECT_EQ(le<qint32>(name), qint32(expect)) << name << " at " << pos - 4;
    }
    void real(const char* name, double expect)
    {
        // The eight bytes are read as an integer to settle the byte order and then copied into a
        // double. The comparison is exact, as storing must not round.
        const quint64 bits = le<quint64>(name);
        double v;
        std::memcpy(&v, &bits, 8);
        EXPECT_EQ(v, expect) << name;
    }
    void str(const char* name, const QString& expect)
    {
        // The 16-bit length counts UTF-8 bytes, not characters, so pos has to move by n and not by
        // the length of the decoded text.
        const int n = le<quint16>(name);
        ASSERT_LE(pos + n, b_.size()) << name;
        EXPECT_EQ(QString::fromUtf8(b_.mid(pos, n)), expect) << name << " at " << pos;
        pos += n;
    }
    void fixed(const char* name, const QString& expect)
    {
        ASSERT_LE(pos + 256, b_.size()) << name;
        QByteArray want = expect.toUtf8();
        // Fixed texts fill 256 bytes and are padded with spaces. The padding is worked out after
        // the conversion to UTF-8, since a letter such as Ä takes two bytes; the expected text
        // must not exceed 256 bytes.
        want.append(QByteArray(256 - want.size(), ' '));
        EXPECT_EQ(b_.mid(pos, 256), want) << name << " at " << pos;
        pos += 256;
    }
    void i16s(const char* name, std::initializer_list<int> expect)
    {
        for (int v : expect)
            i16(name, v);
    }

private:
    const QByteArray& b_;
    template <typename T>
    T le(const char* name)
    {
        // Past the end this records a failure, returns zero and leaves pos alone, so the walk
        // carries on and later fields report their own failures without reading outside the array.
        if (pos + int(sizeof(T)) > b_.size()) {
            ADD_FAILURE() << name << " beyond the end";
            return T();
        }
        T v = qFromLittleEndian<T>(b_.constData() + pos);
        pos += sizeof(T);
        return v;
    }
};

} // namespace

TEST(SettingsFile, FirstStartTakesDefaultsAndWritesThemWhole)
{
    // Clears what an earlier test may have left, so the defaults checked below can only come from
    // LoadSettings.
    SettingsRecord = SettingsRecordType{};
    LoadSettings();
    EXPECT_EQ(SettingsFilePath, settingsPath());
    EXPECT_TRUE(SettingsRecord == DefaultSettings());
    EXPECT_EQ(SettingsRecord.SplitterOptions.MainPosition, 70);
    EXPECT_EQ(SettingsRecord.SplitterOptions.RightPosition, 30);
    // A run ended right after start-up leaves a whole defaults file, never an empty one.
    const QByteArray firstStart = readAll(settingsPath());
    // Without this check, two empty files would pass the comparison at the end.
    ASSERT_FALSE(firstStart.isEmpty());
    SaveSettings();
    // Saving an unchanged record must reproduce the file written at start-up byte for byte. Hex
    // text makes a difference readable in the test output.
    EXPECT_EQ(firstStart.toHex(' '), readAll(settingsPath()).toHex(' '));
}

TEST(SettingsFile, DefaultsAreWrittenByteForByteInTheDocumentedLayout)
{
    LoadSettings();
    SaveSettings();
    const QByteArray b = readAll(settingsPath());

    // The first 47 bytes of a defaults file, as documented.
    const QByteArray head = QByteArray::fromHex("00000000000000"
                                                "0000000000"
                                                "0000"
                                                "0000"
                                                "01005F"
                                                "01005F"
                                                "0000"
                                                "0600") +
                            "Sample" + QByteArray::fromHex("0C00") + "[Starting 1]" + QByteArray(1, '\0');
    ASSERT_EQ(head.size(), 47);
    // Compared before the field walk so that a shift near the start shows as plain hex. The 47
    // bytes end with DestinationMode, just before the 256-byte DestinationFolder.
    EXPECT_EQ(b.left(47).toHex(' '), head.toHex(' '));

    const QString folder = testProgramFolder();
    const QString folderSlash = folder + "/";
    // The texts are "_" twice, "Sample" twice, "[Starting 1]", "Twain", "Captured" and "Happy
    // Greetings!": 2 + 12 + 12 + 5 + 8 + 16 = 55. The folder counts twice for the Twain and
    // capture folders; DestinationFolder lies within the fixed bytes.
    const QString home = QDir::homePath();
    // 1081 fixed bytes, 55 bytes of default texts, the program folder twice.
    EXPECT_EQ(b.size(), 1136 + 2 * folderSlash.toUtf8().size());

    Cursor c(b);
    c.i16("MultiPageOptions.TIFFCompression", 0);
    c.i16("MultiPageOptions.ColorFormat", 0);
    c.u8("MultiPageOptions.AppendMode", 0);
    c.u8("MultiPageOptions.OutputMode", 0);
    c.u8("MultiPageOptions.ProcessEditingList", 0);
    c.u8("SinglePageOptions.OutputFormat", 0);
    c.i16("SinglePageOptions.TIFFCompression", 0);
    c.i16("SinglePageOptions.ColorFormat", 0);
    c.str("SinglePageOptions.SuffixToken", "");
    c.str("SinglePageOptions.PrefixToken", "");
    c.str("SinglePageOptions.Separator1", "_");
    c.str("SinglePageOptions.Separator2", "_");
    c.i16("SinglePageOptions.NamingMode", 0);
    c.str("SinglePageOptions.GenericName", "Sample");
    c.str("SinglePageOptions.CounterStart", "[Starting 1]");
    c.u8("SinglePageOptions.DestinationMode", 0);
    // This folder has no trailing slash, unlike TwainOptions.Folder and CaptureOptions.Folder,
    // which are compared with folderSlash.
    c.fixed("SinglePageOptions.DestinationFolder", folder);
    c.u8("SinglePageOptions.Overwrite", 1);
    c.boolean("SinglePageOptions.Accepted", false);
    c.u8("SinglePageOptions.ImportIPTC", 0);
    c.u8("SinglePageOptions.ImportEXIF", 0);
    c.str("SinglePageOptions.IPTCFile", "");
    c.str("SinglePageOptions.EXIFFile", "");
    c.u8("SinglePageOptions.ProcessEditingList", 0);
    c.u8("GeneralOptions.ShowTips", 1);
    // Remembers where width and height start, four bytes each, because the cursor has to step over
    // them to reach the following fields.
    const int winAt = c.pos;
    c.pos += 8; // window size depends on the screen, checked below
    c.u8("WindowOptions.State", 0);
    c.i16s("SplitterOptions", {70, 30, 50, 50});
    c.fixed("LastFolder.Path", home);
    c.u8("PreviewOptions.FitMode", 0);
    c.u8("PreviewOptions.ViewType", 1);
    c.i32("PreviewOptions.BackColor", 0x8000000C);
    c.i32("FolderViewOptions.ViewMode", 0);
    c.i16s("FolderViewOptions.ColumnWidth", {100, 100, 100, 100, 100, 100, 100, 100});
    c.boolean("FolderViewOptions.FullRowSelect", false);
    c.i16("FolderViewOptions.ThumbWidth", 40);
    c.i16("FolderViewOptions.ThumbHeight", 40);
    c.u8("FolderViewOptions.FileSizeStyle", 0);
    c.i16s("BasketViewOptions.ColumnWidth", {100, 100, 100, 100, 100});
    c.boolean("BasketViewOptions.FullRowSelect", false);
    c.i16("BasketViewOptions.ThumbWidth", 40);
    c.i16("BasketViewOptions.ThumbHeight", 40);
    c.i32("BasketViewOptions.Reserved1", 0);
    c.i32("BasketViewOptions.Reserved2", 0);
    c.fixed("BasketViewOptions.Folder", home);
    c.i16s("MetadataViewOptions.ExifColumnWidth", {100, 200});
    c.i16s("MetadataViewOptions.IPTCColumnWidth", {100, 200});
    c.u8("TwainOptions.AcquireMode", 0);
    c.u8("TwainOptions.FileMode", 0);
    c.str("TwainOptions.GenericName", "Twain");
    c.i16("TwainOptions.SinglePageFormat", 0);
    c.i16("TwainOptions.MultiPageFormat", 0);
    c.u8("TwainOptions.Overwrite", 0);
    c.str("TwainOptions.Folder", folderSlash);
    c.u8("Resize.Mode", 0);
    c.u8("Resize.KeepRatio", 1);
    c.u8("Resize.Resample", 0);
    c.i16("Resize.ScalePercent", 50);
    c.i32("Canvas.FillColor", 0x8000000E);
    c.i16s("Canvas.Margin", {10, 10, 10, 10});
    c.i16("Rotate.Degrees", 0);
    c.u8("Rotate.Resample", 0);
    c.i32("Rotate.FillColor", 0x8000000E);
    c.i16("Contrast.Amount", 50);
    for (int i = 0; i < 3; ++i)
        c.u8("Contrast.Channel", 1);
    c.i16("Brightness.Amount", 50);
    for (int i = 0; i < 3; ++i)
        c.u8("Brightness.Channel", 1);
    c.i16("Blur.Amount", 1);
    c.u8("Sharpen.Amount", 1);
    c.u8("Crop.SelectMode", 1);
    c.u8("Crop.Shape", 0);
    c.str("Text.Text", "Sample");
    c.u8("Text.Transparent", 1);
    c.i32("Text.BackColor", 0x8000000E);
    c.i16("Text.Filter", 0);
    c.i16("Text.Position", 0);
    c.i16("Text.FontFamily", 0);
    c.i16("Text.FontSize", 14);
    c.i32("Text.TextColor", 0x80000008);
    c.u8("Text.Bold", 0);
    c.u8("Text.Reserved1", 0);
    c.u8("Text.Reserved2", 0);
    c.i16("Text.Angle", 0);
    c.u8("Text.Alignment", 0);
    c.u8("Text.Orientation", 0);
    c.u8("Flip.Direction", 0);
    c.u8("Watermark.Transparent", 1);
    c.i16("Watermark.MergeStyle", 0);
    c.i32("Watermark.TransparentColor", 0x80000009);
    c.i16("Watermark.Transparency", 50);
    c.str("Watermark.ImageFile", "");
    c.u8("Frame.Style", 0);
    c.i16("Frame.Size", 20);
    c.i32("Frame.FillColor", 0x8000000E);
    c.i16("Frame.FrameImage", 0);
    c.u8("Frame.ResizeCanvas", 1);
    c.i16("Mask.MaskImage", 0);
    c.u8("Mask.Transparent", 1);
    c.i16("Mask.Amount", 0);
    c.i16("Shadow.ShadowImage", 0);
    c.i32("ScreenSaverOptions.BackColor", 0);
    c.i16("ScreenSaverOptions.Interval", 3);
    c.u8("ScreenSaverOptions.ProcessEditingList", 0);
    c.i16("ScreenSaverOptions.Quality", 80);
    c.u8("ScreenSaverOptions.PackageType", 0);
    c.i16("CaptureOptions.Mode", 0);
    c.str("CaptureOptions.GenericName", "Captured");
    c.str("CaptureOptions.Folder", folderSlash);
    c.i16("GreetingOptions.Style", 1);
    c.str("GreetingOptions.RollingText", "Happy Greetings!");
    c.i32("GreetingOptions.RollingTextColor", 0);
    c.u8("GreetingOptions.ClockType", 0);
    c.u8("GreetingOptions.ShowDate", 1);
    c.i32("GreetingOptions.DateColor", 0);
    c.i32("GreetingOptions.DigitalClockColor", 0);
    c.i32("GreetingOptions.HourColor", 255);
    c.i32("GreetingOptions.MinuteColor", 32768);
    c.i32("GreetingOptions.SecondColor", 14737632);
    c.i32("PrintOptions.PrintLongOptionA", -1);
    c.i32("PrintOptions.PrintLongOptionC", 0);
    c.u8("PrintOptions.PrintByteOptionB", 0);
    c.real("PrintOptions.PrintRealOptionA", 0.0);
    c.real("PrintOptions.PrintRealOptionB", 0.0);
    c.i32("PrintOptions.PrintLongOptionB", 1);
    c.real("PrintOptions.PrintRealOptionC", 100.0);
    c.u8("PrintOptions.PrintByteOptionA", 0);
    c.boolean("PrintOptions.PrintFlagA", false);
    c.boolean("PrintOptions.PrintFlagB", false);
    // Catches bytes left over after the last field, which none of the reads above would notice.
    EXPECT_EQ(c.pos, b.size()) << "the file holds the record and nothing else";

    // 640 x 480 pixels in twips; 9600 x 7200 at 96 dots per inch.
    const qint32 w = qFromLittleEndian<qint32>(b.constData() + winAt);
    const qint32 h = qFromLittleEndian<qint32>(b.constData() + winAt + 4);
    // Ties the bytes in the file to the record in memory, without assuming a screen resolution.
    EXPECT_EQ(w, SettingsRecord.WindowOptions.Width);
    EXPECT_EQ(h, SettingsRecord.WindowOptions.Height);
    // Only a lower bound, since the number of twips per pixel depends on the screen. A size stored
    // in pixels by mistake would be exactly 640 and fail.
    EXPECT_GT(w, 640);
    EXPECT_GT(h, 480);
}

TEST(SettingsFile, NonDefaultValuesSurviveSaveAndLoad)
{
    LoadSettings();
    // An alias of the global, so the edits below change what SaveSettings writes.
    SettingsRecordType& r = SettingsRecord;
    // The brace lists here fill members in the order the structs declare them, so reordering a
    // struct changes which field gets which value.
    r.MultiPageOptions = {3, -2, 1, 2, 1};
    r.SinglePageOptions.SuffixToken = "Größe";
    r.SinglePageOptions.Separator1 = "-";
    // Longer than the 256 bytes of a fixed text, which shows that this field is stored with its
    // own length and is not cut.
    r.SinglePageOptions.CounterStart = QString(300, QChar('x'));
    r.SinglePageOptions.DestinationFolder = "/srv/Bilder Ä";
    r.SinglePageOptions.Accepted = true;
    r.SinglePageOptions.EXIFFile = "/tmp/a.txt";
    r.GeneralOptions.ShowTips = 7;
    r.WindowOptions = {12345, -6789, 2};
    r.SplitterOptions = {10, 11, 90, 12};
    r.LastFolder.Path = "/home/ünï/photos";
    r.PreviewOptions = {1, 0, 0x00ABCDEF};
    r.FolderViewOptions.ViewMode = 3;
    // A negative width must survive the round trip although SettingsRangeError objects to such
    // widths: loading restores what was stored and leaves ranges to that separate check.
    r.FolderViewOptions.ColumnWidth = {1, 2, 3, 4, 5, 6, 7, -8};
    r.FolderViewOptions.FullRowSelect = true;
    r.FolderViewOptions.FileSizeStyle = 1;
    r.BasketViewOptions.Reserved1 = -5;
    r.BasketViewOptions.Reserved2 = 0x7FFFFFFF;
    // An empty fixed text is all padding in the file and must come back empty, not as 256 spaces.
    r.BasketViewOptions.Folder = "";
    // The two ends of the signed 16-bit range, which show a wrong sign or width at once.
    r.MetadataViewOptions.IPTCColumnWidth = {32767, -32768};
    r.TwainOptions.Folder = "/scans/";
    r.TaskOptions.Contrast.Channel = {0, 255, 1};
    r.TaskOptions.Text.Text = "line1\nline2";
    r.TaskOptions.Text.Reserved2 = 200;
    r.TaskOptions.Watermark.ImageFile = "/w.png";
    r.TaskOptions.Shadow.ShadowImage = -1;
    r.CaptureOptions.GenericName = "";
    r.GreetingOptions.SecondColor = SystemColor(5);
    r.PrintOptions.PrintRealOptionA = -1.25e-7;
    r.PrintOptions.PrintRealOptionC = 12345.678;
    r.PrintOptions.PrintFlagB = true;
    // Has to be a copy, because r refers to the global that is cleared before loading.
    const SettingsRecordType expected = r;

    SaveSettings();
    // Without this the comparison would pass on the values still in memory, even if nothing were
    // read.
    SettingsRecord = SettingsRecordType{};
    LoadSettings();
    EXPECT_TRUE(SettingsRecord == expected);
    // Checked one by one as well, so these fields stay covered even if the record's equality
    // operator overlooked them.
    EXPECT_EQ(SettingsRecord.SinglePageOptions.SuffixToken, "Größe");
    EXPECT_EQ(SettingsRecord.LastFolder.Path, "/home/ünï/photos");
    EXPECT_EQ(SettingsRecord.PrintOptions.PrintRealOptionC, 12345.678);

    // Booleans are FF FF; "Größe" is 7 UTF-8 bytes behind its length.
    const QByteArray b = readAll(settingsPath());
    // Offset 12 is SuffixToken: 7 bytes of MultiPageOptions and 5 bytes of SinglePageOptions come
    // before it. The 9 bytes are the two-byte length and the 7 bytes of text.
    EXPECT_EQ(b.mid(12, 9).toHex(' '), QByteArray("07 00 47 72 c3 b6 c3 9f 65"));
}

TEST(SettingsFile, LongTextsAreCutAtACharacterBoundary)
{
    LoadSettings();
    // 255 ASCII bytes then a two-byte letter: only the ASCII part fits.
    SettingsRecord.LastFolder.Path = QString(255, QChar('a')) + QString::fromUtf8("é") + "tail";
    // One past 65535 no longer fits the 16-bit length. The text must be cut to that limit; a
    // length that wrapped would read 70000 - 65536 = 4464 and put every later field out of place.
    SettingsRecord.TwainOptions.GenericName = QString(70000, QChar('n'));
    SaveSettings();
    LoadSettings();
    // The "é" needs bytes 255 and 256 but the field ends at 255, so the whole letter goes, and so
    // does the text after it. Half a letter would come back as a replacement character.
    EXPECT_EQ(SettingsRecord.LastFolder.Path, QString(255, QChar('a')));
    EXPECT_EQ(SettingsRecord.TwainOptions.GenericName, QString(65535, QChar('n')));
    EXPECT_EQ(SettingsRecord.SplitterOptions.MainPosition, 70) << "fields after the long text still in place";
}

TEST(SettingsFile, AShorterRecordLeavesNoStaleBytes)
{
    LoadSettings();
    // Makes the first file long on purpose: writing the short record over it without truncating
    // would leave 4999 old bytes at the end.
    SettingsRecord.GreetingOptions.RollingText = QString(5000, QChar('r'));
    SaveSettings();
    SettingsRecord.GreetingOptions.RollingText = "x";
    SaveSettings();
    const QByteArray b = readAll(settingsPath());
    // The size of a defaults file less the 16 bytes of "Happy Greetings!", plus 1 for "x".
    EXPECT_EQ(b.size(), 1081 + 55 - 16 + 1 + 2 * (testProgramFolder() + "/").toUtf8().size());
}

TEST(SettingsFile, ShortOrDamagedFilesGiveTheDefaults)
{
    LoadSettings();
    // Values unlike the defaults, so a record filled only partly from a damaged file cannot pass
    // for the defaults.
    SettingsRecord.SplitterOptions = {10, 10, 10, 10};
    SettingsRecord.TaskOptions.Text.Text = "changed";
    SaveSettings();
    const QByteArray good = readAll(settingsPath());

    QByteArray lengthTooLarge = good;
    // Both length bytes become FF, which is 65535 and far more than the rest of the file holds.
    // The reader must compare the length with the bytes left before taking the text.
    lengthTooLarge[12] = char(0xFF); // SuffixToken claims 65535 bytes
    lengthTooLarge[13] = char(0xFF);

    // The cut at 200 falls inside DestinationFolder, which occupies bytes 47 to 302. The block of
    // 0xFF fails like the oversized length, as its first text also claims 65535 bytes.
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"one byte", good.left(1)},
        {"the documented head only", good.left(47)},
        {"cut inside a fixed text", good.left(200)},
        {"all but the last byte", good.left(good.size() - 1)},
        {"string length beyond the end", lengthTooLarge},
        {"all 0xFF", QByteArray(4096, char(0xFF))},
    };
    for (const auto& c : cases) {
        writeAll(settingsPath(), c.bytes);
        // Cleared for each case, so a result left by the case before cannot satisfy the check.
        SettingsRecord = SettingsRecordType{};
        LoadSettings();
        EXPECT_TRUE(SettingsRecord == DefaultSettings()) << c.what;
    }

    // Extra bytes after a complete record do not matter.
    writeAll(settingsPath(), good + QByteArray(10, 'z'));
    LoadSettings();
    // A changed text proves that the record was read, since a refusal would have brought back the
    // default "Sample".
    EXPECT_EQ(SettingsRecord.TaskOptions.Text.Text, "changed");
}

TEST(SettingsFile, EveryTruncationAndRandomFilesGiveTheDefaultsOrAreCaughtByTheRangeCheck)
{
    LoadSettings();
    // This text ends 68 bytes before the end of the record, so the last 68 cuts fall behind it. A
    // reader that filled its target as it went would betray itself there by leaving "changed" in
    // r.
    SettingsRecord.GreetingOptions.RollingText = "changed";
    SaveSettings();
    const QByteArray good = readAll(settingsPath());

    // A file cut anywhere inside the record is refused as a whole.
    for (qsizetype n = 0; n < good.size(); ++n) {
        SettingsRecordType r = DefaultSettings();
        EXPECT_FALSE(SettingsFromBytes(good.left(n), r)) << "cut at " << n;
        // Refusal must also leave the target untouched, so a caller can pass in defaults and keep
        // them when false comes back.
        EXPECT_TRUE(r == DefaultSettings()) << "cut at " << n;
    }

    // Random content of any length starts the program: either the defaults, or
    // a record that the range check refuses, so the reset rule gives defaults.
    std::mt19937 random(20260112);
    // 46 and 47 surround the end of the documented head, 1080 and 1081 the smallest possible
    // record, with all texts empty. 70000 leaves room for a text of the greatest length. The fixed
    // seed repeats the same bytes on each run.
    for (const int size : {1, 2, 46, 47, 300, 1080, 1081, 1200, 1500, 4096, 70000}) {
        for (int round = 0; round < 5; ++round) {
            QByteArray bytes(size, Qt::Uninitialized);
            for (char& c : bytes)
                c = char(random() & 0xFF);
            writeAll(settingsPath(), bytes);
            SettingsRecord = SettingsRecordType{};
            ASSERT_NO_THROW(LoadSettings()) << size;
            // Random bytes can happen to form a complete record, which loading accepts as it
            // stands. Demanding the defaults alone would therefore be too strict.
            EXPECT_TRUE(SettingsRecord == DefaultSettings() || !SettingsValuesValid(SettingsRecord))
                << size << " bytes, round " << round;
        }
    }
}

TEST(SettingsFile, AFolderInPlaceOfTheFileGivesDefaults)
{
    // Opening a folder as a file fails; that must lead to the defaults and not to an exception,
    // which would fail the test.
    QDir().mkpath(settingsPath());
    LoadSettings();
    EXPECT_TRUE(SettingsRecord == DefaultSettings());
}

TEST(SettingsFile, SaveFailureRaisesAndKeepsTheOldFile)
{
    LoadSettings();
    SaveSettings();
    const QByteArray before = readAll(settingsPath());

    SettingsFilePath = testProgramFolder() + "/missing-folder/zeraduvir.settings";
    // Changed from the default 1, so a save that reached the old file after all would alter its
    // bytes and show in the last comparison.
    SettingsRecord.GeneralOptions.ShowTips = 0;
    EXPECT_THROW(SaveSettings(), RuntimeError);
    // The failed save must not create the missing folder or leave a file behind.
    EXPECT_FALSE(QFileInfo::exists(SettingsFilePath));

    // A folder standing where the file should go is not replaced.
    SettingsFilePath = testProgramFolder() + "/folder.settings";
    QDir().mkpath(SettingsFilePath);
    EXPECT_THROW(SaveSettings(), RuntimeError);
    EXPECT_TRUE(QFileInfo(SettingsFilePath).isDir());

    EXPECT_EQ(readAll(settingsPath()), before);
}

TEST(SettingsFile, DeleteRemovesTheFileAndIgnoresAMissingOne)
{
    LoadSettings();
    SaveSettings();
    DeleteSettingsFile();
    EXPECT_FALSE(QFileInfo::exists(settingsPath()));
    // Deleting twice is allowed, so callers need not look for the file first.
    EXPECT_NO_THROW(DeleteSettingsFile());
    LoadSettings();
    EXPECT_TRUE(SettingsRecord == DefaultSettings());
}

TEST(SettingsRange, DefaultsAreValidAndEachBadValueIsNamed)
{
    EXPECT_EQ(SettingsRangeError(DefaultSettings()), "");
    // Each row spoils one field of a fresh default record, so the expected name does not depend on
    // the order of the checks. Many values lie just outside a limit: 101 for a position, 19 and
    // 301 for thumbnails, SystemColor(25). Index 7 shows that the check reaches the last column.
    const struct {
        const char* field;
        std::function<void(SettingsRecordType&)> spoil;
    } cases[] = {
        {"SplitterOptions.MainPosition", [](auto& r) { r.SplitterOptions.MainPosition = 101; }},
        {"SplitterOptions.ViewPosition", [](auto& r) { r.SplitterOptions.ViewPosition = -1; }},
        {"PreviewOptions.FitMode", [](auto& r) { r.PreviewOptions.FitMode = 2; }},
        {"PreviewOptions.ViewType", [](auto& r) { r.PreviewOptions.ViewType = 255; }},
        {"PreviewOptions.BackColor", [](auto& r) { r.PreviewOptions.BackColor = 0x01000000; }},
        {"PreviewOptions.BackColor", [](auto& r) { r.PreviewOptions.BackColor = SystemColor(25); }},
        {"FolderViewOptions.ViewMode", [](auto& r) { r.FolderViewOptions.ViewMode = 4; }},
        {"FolderViewOptions.ColumnWidth", [](auto& r) { r.FolderViewOptions.ColumnWidth[7] = -1; }},
        {"FolderViewOptions.ThumbWidth", [](auto& r) { r.FolderViewOptions.ThumbWidth = 19; }},
        {"FolderViewOptions.ThumbHeight", [](auto& r) { r.FolderViewOptions.ThumbHeight = 301; }},
        {"FolderViewOptions.FileSizeStyle", [](auto& r) { r.FolderViewOptions.FileSizeStyle = 2; }},
        {"BasketViewOptions.ThumbWidth", [](auto& r) { r.BasketViewOptions.ThumbWidth = 0; }},
        {"MetadataViewOptions.IPTCColumnWidth", [](auto& r) { r.MetadataViewOptions.IPTCColumnWidth[1] = -5; }},
        {"SinglePageOptions.NamingMode", [](auto& r) { r.SinglePageOptions.NamingMode = -1; }},
        {"GreetingOptions.SecondColor", [](auto& r) { r.GreetingOptions.SecondColor = -1; }},
    };
    for (const auto& c : cases) {
        SettingsRecordType r = DefaultSettings();
        c.spoil(r);
        EXPECT_EQ(SettingsRangeError(r), c.field);
    }
    // Range edges are accepted.
    SettingsRecordType r = DefaultSettings();
    // Counterparts of the refused values: 0 and 100 for positions, 20 and 300 for thumbnails, 3
    // for the view mode and 24 for system colours. A limit that is off by one fails here.
    r.SplitterOptions = {0, 100, 0, 100};
    r.FolderViewOptions.ThumbWidth = 20;
    r.FolderViewOptions.ThumbHeight = 300;
    r.FolderViewOptions.ViewMode = 3;
    r.PreviewOptions.BackColor = SystemColor(24);
    EXPECT_EQ(SettingsRangeError(r), "");
}

TEST(SettingsFile, APipeAsTheSettingsFileIsRefusedAtOnce)
{
    // mkfifo fails if the path already exists, so this has to come before anything that writes a
    // settings file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(settingsPath()).constData(), 0600), 0);
    SettingsRecord = SettingsRecordType{};
    // Run aside: opening the pipe for reading would wait for a writer for ever.
    auto load = std::async(std::launch::async, [] { LoadSettings(); });
    // The wait is bounded so that a blocked load becomes a failure. Once the future is ready, the
    // record and messages written by the other thread can be read here without a race.
    if (load.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Set the blocked reader free so the run can end, then fail.
        const int fd = ::open(QFile::encodeName(settingsPath()).constData(), O_WRONLY | O_NONBLOCK);
        // With O_NONBLOCK the open fails at once if no reader is waiting. If one is, the open
        // releases it, and closing the descriptor gives it end of file.
        if (fd >= 0)
            ::close(fd);
        // The thread must be finished before the test returns, because it works on the global
        // record and the future's destructor would wait for it anyway.
        load.wait();
        FAIL() << "loading waited on the pipe";
    }
    EXPECT_TRUE(SettingsRecord == DefaultSettings());
    // Fatal, because the next line takes the first element. Loading reports the refusal as one
    // message and carries on with defaults, whereas saving raises an error.
    ASSERT_EQ(fakeUi().messages.size(), 1u);
    EXPECT_TRUE(fakeUi().messages[0].prompt.contains(QStringLiteral("is not a regular file")));
    // Saving refuses too, and the pipe stays a pipe.
    try {
        SaveSettings();
        ADD_FAILURE() << "saving over a pipe was not refused";
    } catch (const RuntimeError& e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("not a regular file"))) << e.description().toStdString();
    }
    struct stat st {};
    // lstat looks at the entry itself and does not follow a link, so a pipe replaced by a link
    // would be noticed.
    ASSERT_EQ(::lstat(QFile::encodeName(settingsPath()).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}
