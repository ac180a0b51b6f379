/*
 * Keeps the program's settings in one global record and moves it to and from a binary file.
 * visitRecord walks the fields in file order and is run with a Writer to save and a Reader to
 * load, so both directions share one layout. LoadSettings sets the file path, reads the record or
 * falls back to DefaultSettings, and moves a damaged file aside; SaveSettings writes the global
 * record back. The bytes carry no field names or version, so the order and type of the fields are
 * the format. SettingsRangeError separately checks the values of a record.
 */
#include "foundation/SettingsRecord.h"

#include "foundation/FileInfo.h"
#include "engine/AppPaths.h"
#include "engine/FileReplace.h"
#include "engine/RuntimeError.h"
#include "platform/UiService.h"

#include "AppInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QtEndian>
#include <cmath>
#include <cstring>

// The settings in force. LoadSettings replaces the record whole, and SaveSettings writes whatever
// it holds at that moment.
SettingsRecordType SettingsRecord;
// Empty until LoadSettings or SaveSettings fills it; while it is empty, subKeepDamagedSettingsFile
// and DeleteSettingsFile do nothing.
QString SettingsFilePath;

namespace {

// Largest text a length-prefixed field can hold.
constexpr int MaxStringBytes = 0xFFFF;

// The text's bytes, cut at a character boundary so that they fit maxBytes.
QByteArray encodeCut(const QString& text, int maxBytes)
{
    QByteArray all = text.toLocal8Bit();
    if (all.size() <= maxBytes)
        return all;
    // The text is encoded again one character at a time, stopping before the first that would pass
    // the limit. With UTF-8 and a limit of 3, two letters of 2 bytes each give one letter and 2
    // bytes, not one and a half.
    QByteArray out;
    for (int i = 0; i < text.size();) {
        // A surrogate pair is one character in two QChars; encoded apart, its halves would be
        // lost, so both are taken in one step.
        const int n = (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
        const QByteArray piece = text.mid(i, n).toLocal8Bit();
        if (out.size() + piece.size() > maxBytes)
            break;
        out += piece;
        i += n;
    }
    return out;
}

// Appends fields to a byte array, lowest byte first. Its method names match those of Reader, which
// is what lets visitRecord work with either; a field kind added to one class is needed in the
// other as well.
class Writer {
public:
    QByteArray bytes;

    void byte(const quint8& v) { bytes.append(static_cast<char>(v)); }
    void integer(const qint16& v) { put(v); }
    // A boolean takes two bytes: true is -1, stored as FF FF, and false is 00 00. Reader accepts
    // any non-zero value as true.
    void boolean(const bool& v) { put<qint16>(v ? -1 : 0); }
    void longValue(const qint32& v) { put(v); }
    void real(const double& v)
    {
        quint64 bits;
        // The bits of the double are copied unchanged into an integer, so that put can order its
        // bytes like those of the other numbers.
        std::memcpy(&bits, &v, sizeof bits);
        put(bits);
    }
    void string(const QString& v)
    {
        // Cutting to 65535 bytes comes before the 16-bit count is written. A text of 65536 bytes
        // would otherwise get the count 0, and its bytes would be read as the fields that follow.
        const QByteArray b = encodeCut(v, MaxStringBytes);
        put(static_cast<quint16>(b.size()));
        bytes.append(b);
    }
    void fixed(const QString& v)
    {
        // No length is stored: the text is cut or padded with spaces to exactly
        // SettingsFixedTextBytes, so the field has the same size whatever the text.
        QByteArray b = encodeCut(v, SettingsFixedTextBytes);
        b.append(QByteArray(SettingsFixedTextBytes - b.size(), ' '));
        bytes.append(b);
    }
    template <std::size_t N>
    void integers(const std::array<qint16, N>& a)
    {
        for (const auto& v : a)
            integer(v);
    }
    template <std::size_t N>
    void bytesArray(const std::array<quint8, N>& a)
    {
        for (const auto& v : a)
            byte(v);
    }

private:
    template <typename T>
    void put(T v)
    {
        // Writes sizeof(T) bytes whatever the machine's byte order; a qint16 of 300 (0x012C)
        // becomes 2C 01. The type of the argument therefore decides the width in the file.
        char buf[sizeof(T)];
        qToLittleEndian(v, buf);
        bytes.append(buf, sizeof(T));
    }
};

// Takes the fields back in the order Writer put them. The first read that runs past the end clears
// ok, and from then on each read fails without moving on, so visitRecord needs no checks of its
// own and the caller tests ok once at the end.
class Reader {
public:
    explicit Reader(const QByteArray& b) : data_(b) {}
    bool ok = true;

    void byte(quint8& v) { take<quint8>(v); }
    void integer(qint16& v) { take<qint16>(v); }
    void boolean(bool& v)
    {
        qint16 raw = 0;
        take<qint16>(raw);
        v = raw != 0;
    }
    void longValue(qint32& v) { take<qint32>(v); }
    void real(double& v)
    {
        quint64 bits = 0;
        if (take<quint64>(bits))
            std::memcpy(&v, &bits, sizeof v);
    }
    void string(QString& v)
    {
        quint16 n = 0;
        if (!take<quint16>(n))
            return;
        // The count comes from the file, so raw checks it against the bytes that are left. A count
        // larger than the rest clears ok and leaves v as it was.
        const QByteArray b = raw(n);
        if (ok)
            v = QString::fromLocal8Bit(b);
    }
    void fixed(QString& v)
    {
        QByteArray b = raw(SettingsFixedTextBytes);
        if (!ok)
            return;
        // Strips the padding that Writer::fixed added; a field of nothing but spaces comes back as
        // an empty text.
        int end = b.size();
        while (end > 0 && b.at(end - 1) == ' ')
            --end;
        v = QString::fromLocal8Bit(b.left(end));
    }
    template <std::size_t N>
    void integers(std::array<qint16, N>& a)
    {
        for (auto& v : a)
            integer(v);
    }
    template <std::size_t N>
    void bytesArray(std::array<quint8, N>& a)
    {
        for (auto& v : a)
            byte(v);
    }

private:
    // A reference, not a copy: the byte array given to the constructor must outlive the Reader.
    const QByteArray& data_;
    qsizetype pos_ = 0;

    QByteArray raw(qsizetype n)
    {
        // Gives exactly n bytes or none. The test compares n with what is left, and on failure the
        // position stays where it is.
        if (!ok || data_.size() - pos_ < n) {
            ok = false;
            return {};
        }
        QByteArray b = data_.mid(pos_, n);
        pos_ += n;
        return b;
    }
    template <typename T>
    bool take(T& v)
    {
        // A failed read leaves v untouched, which is why boolean and string start their local
        // values at 0.
        if (!ok || data_.size() - pos_ < static_cast<qsizetype>(sizeof(T))) {
            ok = false;
            return false;
        }
        v = qFromLittleEndian<T>(data_.constData() + pos_);
        pos_ += sizeof(T);
        return true;
    }
};

// The one description of the file layout, shared by reading and writing.
template <typename R, typename V>
void visitRecord(R& r, V& v)
{
    // The order of these calls is the file format. Adding, removing, moving or retyping one shifts
    // each later field: saving and loading would still agree with each other, but settings files
    // already on disk would be misread or taken as damaged. When writing, R is a const record;
    // when reading, it is a record being filled.
    auto& mp = r.MultiPageOptions;
    v.integer(mp.TIFFCompression);
    v.integer(mp.ColorFormat);
    v.byte(mp.AppendMode);
    v.byte(mp.OutputMode);
    v.byte(mp.ProcessEditingList);

    auto& sp = r.SinglePageOptions;
    v.byte(sp.OutputFormat);
    v.integer(sp.TIFFCompression);
    v.integer(sp.ColorFormat);
    // This function makes fifteen string calls, and maxRecord in LoadSettings counts on that
    // number. With a sixteenth and the limit unchanged, a record of full texts would be cut short
    // by the read and treated as damaged.
    v.string(sp.SuffixToken);
    v.string(sp.PrefixToken);
    v.string(sp.Separator1);
    v.string(sp.Separator2);
    v.integer(sp.NamingMode);
    v.string(sp.GenericName);
    v.string(sp.CounterStart);
    v.byte(sp.DestinationMode);
    // The three folder fields written with fixed take the same space whatever their text, unlike
    // the length-prefixed string fields.
    v.fixed(sp.DestinationFolder);
    v.byte(sp.Overwrite);
    v.boolean(sp.Accepted);
    v.byte(sp.ImportIPTC);
    v.byte(sp.ImportEXIF);
    v.string(sp.IPTCFile);
    v.string(sp.EXIFFile);
    v.byte(sp.ProcessEditingList);

    v.byte(r.GeneralOptions.ShowTips);

    v.longValue(r.WindowOptions.Width);
    v.longValue(r.WindowOptions.Height);
    v.byte(r.WindowOptions.State);

    v.integer(r.SplitterOptions.MainPosition);
    v.integer(r.SplitterOptions.RightPosition);
    v.integer(r.SplitterOptions.LeftPosition);
    v.integer(r.SplitterOptions.ViewPosition);

    v.fixed(r.LastFolder.Path);

    v.byte(r.PreviewOptions.FitMode);
    v.byte(r.PreviewOptions.ViewType);
    v.longValue(r.PreviewOptions.BackColor);

    auto& fv = r.FolderViewOptions;
    v.longValue(fv.ViewMode);
    // The number of elements is not stored; it comes from the size of the std::array, so resizing
    // the array in the record changes the format.
    v.integers(fv.ColumnWidth);
    v.boolean(fv.FullRowSelect);
    v.integer(fv.ThumbWidth);
    v.integer(fv.ThumbHeight);
    v.byte(fv.FileSizeStyle);

    auto& bv = r.BasketViewOptions;
    v.integers(bv.ColumnWidth);
    v.boolean(bv.FullRowSelect);
    v.integer(bv.ThumbWidth);
    v.integer(bv.ThumbHeight);
    // The reserved fields are read and written like the others, which keeps their place in the
    // layout and carries their values over from load to save.
    v.longValue(bv.Reserved1);
    v.longValue(bv.Reserved2);
    v.fixed(bv.Folder);

    v.integers(r.MetadataViewOptions.ExifColumnWidth);
    v.integers(r.MetadataViewOptions.IPTCColumnWidth);

    auto& tw = r.TwainOptions;
    v.byte(tw.AcquireMode);
    v.byte(tw.FileMode);
    v.string(tw.GenericName);
    v.integer(tw.SinglePageFormat);
    v.integer(tw.MultiPageFormat);
    v.byte(tw.Overwrite);
    v.string(tw.Folder);

    auto& t = r.TaskOptions;
    v.byte(t.Resize.Mode);
    v.byte(t.Resize.KeepRatio);
    v.byte(t.Resize.Resample);
    v.integer(t.Resize.ScalePercent);
    v.longValue(t.Canvas.FillColor);
    v.integers(t.Canvas.Margin);
    v.integer(t.Rotate.Degrees);
    v.byte(t.Rotate.Resample);
    v.longValue(t.Rotate.FillColor);
    v.integer(t.Contrast.Amount);
    v.bytesArray(t.Contrast.Channel);
    v.integer(t.Brightness.Amount);
    v.bytesArray(t.Brightness.Channel);
    v.integer(t.Blur.Amount);
    v.byte(t.Sharpen.Amount);
    v.byte(t.Crop.SelectMode);
    v.byte(t.Crop.Shape);
    v.string(t.Text.Text);
    v.byte(t.Text.Transparent);
    v.longValue(t.Text.BackColor);
    v.integer(t.Text.Filter);
    v.integer(t.Text.Position);
    v.integer(t.Text.FontFamily);
    v.integer(t.Text.FontSize);
    v.longValue(t.Text.TextColor);
    v.byte(t.Text.Bold);
    v.byte(t.Text.Reserved1);
    v.byte(t.Text.Reserved2);
    v.integer(t.Text.Angle);
    v.byte(t.Text.Alignment);
    v.byte(t.Text.Orientation);
    v.byte(t.Flip.Direction);
    v.byte(t.Watermark.Transparent);
    v.integer(t.Watermark.MergeStyle);
    v.longValue(t.Watermark.TransparentColor);
    v.integer(t.Watermark.Transparency);
    v.string(t.Watermark.ImageFile);
    v.byte(t.Frame.Style);
    v.integer(t.Frame.Size);
    v.longValue(t.Frame.FillColor);
    v.integer(t.Frame.FrameImage);
    v.byte(t.Frame.ResizeCanvas);
    v.integer(t.Mask.MaskImage);
    v.byte(t.Mask.Transparent);
    v.integer(t.Mask.Amount);
    v.integer(t.Shadow.ShadowImage);

    auto& ss = r.ScreenSaverOptions;
    v.longValue(ss.BackColor);
    v.integer(ss.Interval);
    v.byte(ss.ProcessEditingList);
    v.integer(ss.Quality);
    v.byte(ss.PackageType);

    v.integer(r.CaptureOptions.Mode);
    v.string(r.CaptureOptions.GenericName);
    v.string(r.CaptureOptions.Folder);

    auto& g = r.GreetingOptions;
    v.integer(g.Style);
    v.string(g.RollingText);
    v.longValue(g.RollingTextColor);
    v.byte(g.ClockType);
    v.byte(g.ShowDate);
    v.longValue(g.DateColor);
    v.longValue(g.DigitalClockColor);
    v.longValue(g.HourColor);
    v.longValue(g.MinuteColor);
    v.longValue(g.SecondColor);

    auto& p = r.PrintOptions;
    // The letters in these names do not follow the file order: PrintLongOptionC comes second and
    // PrintLongOptionB only after two reals. Sorting the calls by name would break the format.
    v.longValue(p.PrintLongOptionA);
    v.longValue(p.PrintLongOptionC);
    v.byte(p.PrintByteOptionB);
    v.real(p.PrintRealOptionA);
    v.real(p.PrintRealOptionB);
    v.longValue(p.PrintLongOptionB);
    v.real(p.PrintRealOptionC);
    v.byte(p.PrintByteOptionA);
    v.boolean(p.PrintFlagA);
    v.boolean(p.PrintFlagB);
}

// Twips per pixel of the primary screen (15 at 96 dots per inch).
void twipsPerPixel(double& x, double& y)
{
    // 15 stays in force when there is no GUI application, no screen or no usable resolution.
    // Otherwise 1440 twips to the inch are divided by the dots per inch: 96 gives 15, 144 gives
    // 10.
    x = y = 15.0;
    // QGuiApplication::primaryScreen needs a GUI application, which a program built on
    // QCoreApplication alone does not have.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        if (s->logicalDotsPerInchX() > 0)
            x = 1440.0 / s->logicalDotsPerInchX();
        if (s->logicalDotsPerInchY() > 0)
            y = 1440.0 / s->logicalDotsPerInchY();
    }
}

bool validColor(qint32 c)
{
    // System colours have the top bit set and are negative as qint32, so the ranges are compared
    // unsigned. 0x80000018 (index 24) passes, while -1 becomes 0xFFFFFFFF and fails.
    const quint32 u = static_cast<quint32>(c);
    // A fixed colour, or one of the system colours 0 to 24.
    return u <= 0x00FFFFFFu || (u >= 0x80000000u && u <= 0x80000018u);
}

} // namespace

// Fields not set here keep the value that a new SettingsRecordType gives them. The result is
// returned only; storing it in SettingsRecord is left to the caller.
SettingsRecordType DefaultSettings()
{
    // Outputs go where the user can find them, never into a hidden data folder.
    const QString outputFolder = AppOutputFolder();
    // The scanning and capture folders get a closing slash, the destination folder of single pages
    // does not; a slash already there is not doubled.
    const QString outputFolderSlash =
        outputFolder.endsWith(QLatin1Char('/')) ? outputFolder : outputFolder + QLatin1Char('/');
    const QString home = QDir::homePath();

    SettingsRecordType r;
    auto& sp = r.SinglePageOptions;
    sp.Separator1 = QStringLiteral("_");
    sp.Separator2 = QStringLiteral("_");
    sp.GenericName = QStringLiteral("Sample");
    sp.CounterStart = QStringLiteral("[Starting 1]");
    sp.DestinationFolder = outputFolder;
    sp.Overwrite = 1;

    r.GeneralOptions.ShowTips = 1;

    double tx = 15.0, ty = 15.0;
    twipsPerPixel(tx, ty);
    // The window size is kept in twips, so 640 x 480 pixels give 9600 x 7200 at 96 dots per inch
    // and 6400 x 4800 at 144.
    r.WindowOptions.Width = static_cast<qint32>(std::lround(640 * tx));
    r.WindowOptions.Height = static_cast<qint32>(std::lround(480 * ty));

    // The braces fill the members in the order the type declares them, so reordering them there
    // would swap these values. All four lie in the 0 to 100 that SettingsRangeError accepts.
    r.SplitterOptions = {70, 30, 50, 50};
    r.LastFolder.Path = home;

    r.PreviewOptions.ViewType = 1;
    r.PreviewOptions.BackColor = SystemColor(12);

    r.FolderViewOptions.ColumnWidth.fill(100);
    // Thumbnail sides must stay within 20 to 300 to pass SettingsRangeError, here and in the
    // basket view.
    r.FolderViewOptions.ThumbWidth = 40;
    r.FolderViewOptions.ThumbHeight = 40;

    r.BasketViewOptions.ColumnWidth.fill(100);
    r.BasketViewOptions.ThumbWidth = 40;
    r.BasketViewOptions.ThumbHeight = 40;
    r.BasketViewOptions.Folder = home;

    r.MetadataViewOptions.ExifColumnWidth = {100, 200};
    r.MetadataViewOptions.IPTCColumnWidth = {100, 200};

    r.TwainOptions.GenericName = QStringLiteral("Twain");
    r.TwainOptions.Folder = outputFolderSlash;

    auto& t = r.TaskOptions;
    t.Resize.KeepRatio = 1;
    t.Resize.ScalePercent = 50;
    t.Canvas.FillColor = SystemColor(14);
    t.Canvas.Margin.fill(10);
    t.Rotate.FillColor = SystemColor(14);
    t.Contrast.Amount = 50;
    t.Contrast.Channel = {1, 1, 1};
    t.Brightness.Amount = 50;
    t.Brightness.Channel = {1, 1, 1};
    t.Blur.Amount = 1;
    t.Sharpen.Amount = 1;
    t.Crop.SelectMode = 1;
    t.Text.Text = QStringLiteral("Sample");
    t.Text.Transparent = 1;
    t.Text.BackColor = SystemColor(14);
    t.Text.FontSize = 14;
    t.Text.TextColor = SystemColor(8);
    t.Watermark.Transparent = 1;
    t.Watermark.TransparentColor = SystemColor(9);
    t.Watermark.Transparency = 50;
    t.Frame.Size = 20;
    t.Frame.FillColor = SystemColor(14);
    t.Frame.ResizeCanvas = 1;
    t.Mask.Transparent = 1;

    r.ScreenSaverOptions.Interval = 3;
    r.ScreenSaverOptions.Quality = 80;

    r.CaptureOptions.GenericName = QStringLiteral("Captured");
    r.CaptureOptions.Folder = outputFolderSlash;

    r.GreetingOptions.Style = 1;
    r.GreetingOptions.RollingText = QStringLiteral("Happy Greetings!");
    r.GreetingOptions.ShowDate = 1;
    r.GreetingOptions.HourColor = 0xFF;
    r.GreetingOptions.MinuteColor = 0x8000;
    r.GreetingOptions.SecondColor = 0xE0E0E0;

    r.PrintOptions.PrintLongOptionA = -1;
    r.PrintOptions.PrintLongOptionB = 1;
    r.PrintOptions.PrintRealOptionC = 100.0;
    return r;
}

QByteArray SettingsToBytes(const SettingsRecordType& record)
{
    Writer w;
    // The record is const here, so R is deduced as a const type and Writer's const parameters
    // accept its fields. The length of the result varies with the string fields.
    visitRecord(record, w);
    return w.bytes;
}

bool SettingsFromBytes(const QByteArray& bytes, SettingsRecordType& out)
{
    // Reading goes into a local record that is moved to out only on success, so a file cut short
    // never leaves the caller with half of its fields replaced. Bytes after the last field are not
    // looked at.
    SettingsRecordType r;
    Reader rd(bytes);
    visitRecord(r, rd);
    if (!rd.ok)
        return false;
    out = std::move(r);
    return true;
}

void LoadSettings()
{
    SettingsFilePath = AppPath() + QLatin1Char('/') + AppExeName() + QStringLiteral(".settings");

    SettingsRecordType loaded;
    bool haveFile = clsFileInfo::CheckIfFileExists(SettingsFilePath);
    // Opening a pipe or a device would wait for ever: such a settings file is
    // refused, told once, and the defaults are used.
    if (haveFile && !QFileInfo(SettingsFilePath).isFile()) {
        MsgBox(QStringLiteral("The settings file \"%1\" is not a regular file (a pipe or a device). "
                              "The default settings are used.")
                   .arg(SettingsFilePath),
               vbExclamation, QStringLiteral(APP_TITLE));
        // Leaves at once: the pipe or device is neither opened, renamed nor replaced by the
        // defaults.
        SettingsRecord = DefaultSettings();
        return;
    }
    if (haveFile) {
        QFile f(SettingsFilePath);
        // No valid record is larger than the fixed part plus fifteen full texts.
        constexpr qint64 maxRecord = SettingsFixedBytes + 15 * (MaxStringBytes + 2);
        // Kept apart from haveFile because a file that cannot be opened is not known to be
        // damaged: it stays in place, and the defaults serve for this run.
        const bool opened = f.open(QIODevice::ReadOnly);
        // From here on haveFile means that a whole record was read, no longer just that the file
        // exists. The limit on the read keeps a huge file from being loaded into memory.
        haveFile = opened && SettingsFromBytes(f.read(maxRecord), loaded);
        // Closed before the damaged file is renamed, since some systems refuse to rename a file
        // that is open.
        f.close();
        // A record cut short is damaged; the defaults are written in its place.
        if (opened && !haveFile)
            subKeepDamagedSettingsFile();
    }
    SettingsRecord = haveFile ? std::move(loaded) : DefaultSettings();
    // True on the first start and also after a damaged file was moved away. The check follows the
    // assignment above because SaveSettings writes the global record.
    if (!clsFileInfo::CheckIfFileExists(SettingsFilePath)) {
        // The first start writes the defaults whole: however this run ends, the
        // file is never found empty. A folder that refuses it is told at exit.
        try {
            SaveSettings();
        } catch (const RuntimeError&) {
        }
    }
}

void SaveSettings()
{
    // Lets a save work even when LoadSettings has not run; both build the same path.
    if (SettingsFilePath.isEmpty())
        SettingsFilePath = AppPath() + QLatin1Char('/') + AppExeName() + QStringLiteral(".settings");
    const QByteArray bytes = SettingsToBytes(SettingsRecord);
    // The record is already in bytes before the file is touched. An exception from write skips
    // commit, and a WriteError is raised again as a device error that names the path and the
    // cause.
    try {
        filereplace::BesideFile f(SettingsFilePath);
        f.write(bytes);
        f.commit();
    } catch (const filereplace::WriteError& e) {
        RAISE_ERROR(kErrDeviceIO, QStringLiteral("Device I/O error: %1 (%2)").arg(SettingsFilePath, e.cause()));
    }
}

void subKeepDamagedSettingsFile()
{
    if (SettingsFilePath.isEmpty() || !QFileInfo(SettingsFilePath).isFile())
        return;
    const QString kept = SettingsFilePath + QStringLiteral(".damaged");
    // QFile::rename does not overwrite, so an earlier kept copy has to go first; only the latest
    // damaged file is kept.
    QFile::remove(kept);
    const bool moved = QFile::rename(SettingsFilePath, kept);
    // When the rename fails the damaged file is deleted instead, so that LoadSettings finds the
    // path free and writes the defaults. The message then leaves out the sentence about the kept
    // copy.
    if (!moved)
        QFile::remove(SettingsFilePath);
    MsgBox(QStringLiteral("The settings file \"%1\" is damaged. The default settings are used.").arg(SettingsFilePath) +
               (moved ? QStringLiteral("\r\nThe damaged file is kept as \"%1\".").arg(kept) : QString()),
           vbExclamation, QStringLiteral(APP_TITLE));
}

void DeleteSettingsFile()
{
    if (!SettingsFilePath.isEmpty() && clsFileInfo::CheckIfFileExists(SettingsFilePath))
        filereplace::removeOwnFile(SettingsFilePath);
}

// Gives the name of the first field out of range, in the order of the table, or an empty text when
// the checks pass. A folder ThumbWidth of 10 gives "FolderViewOptions.ThumbWidth". It only reports
// and corrects nothing.
QString SettingsRangeError(const SettingsRecordType& r)
{
    struct Check {
        const char* name;
        bool ok;
    };
    // Widening to qint64 lets one test serve bytes, 16-bit and 32-bit fields without overflow or
    // sign trouble.
    auto in = [](qint64 v, qint64 lo, qint64 hi) { return v >= lo && v <= hi; };
    // Takes arrays of any length and fails at the first element out of range. Column widths are
    // qint16, so their limit of 32767 in practice rules out only negative values.
    auto widths = [&](const auto& a, qint64 lo, qint64 hi) {
        for (auto w : a)
            if (!in(w, lo, hi))
                return false;
        return true;
    };
    const auto& t = r.TaskOptions;
    // The conditions are worked out while the table is built; the loop below only looks for the
    // first false one. A new field is checked only once it has a row here.
    const Check checks[] = {
        {"SplitterOptions.MainPosition", in(r.SplitterOptions.MainPosition, 0, 100)},
        {"SplitterOptions.RightPosition", in(r.SplitterOptions.RightPosition, 0, 100)},
        {"SplitterOptions.LeftPosition", in(r.SplitterOptions.LeftPosition, 0, 100)},
        {"SplitterOptions.ViewPosition", in(r.SplitterOptions.ViewPosition, 0, 100)},
        {"PreviewOptions.FitMode", in(r.PreviewOptions.FitMode, 0, 1)},
        {"PreviewOptions.ViewType", in(r.PreviewOptions.ViewType, 0, 1)},
        {"PreviewOptions.BackColor", validColor(r.PreviewOptions.BackColor)},
        {"FolderViewOptions.ViewMode", in(r.FolderViewOptions.ViewMode, 0, 3)},
        {"FolderViewOptions.ColumnWidth", widths(r.FolderViewOptions.ColumnWidth, 0, 32767)},
        {"FolderViewOptions.ThumbWidth", in(r.FolderViewOptions.ThumbWidth, 20, 300)},
        {"FolderViewOptions.ThumbHeight", in(r.FolderViewOptions.ThumbHeight, 20, 300)},
        {"FolderViewOptions.FileSizeStyle", in(r.FolderViewOptions.FileSizeStyle, 0, 1)},
        {"BasketViewOptions.ColumnWidth", widths(r.BasketViewOptions.ColumnWidth, 0, 32767)},
        {"BasketViewOptions.ThumbWidth", in(r.BasketViewOptions.ThumbWidth, 20, 300)},
        {"BasketViewOptions.ThumbHeight", in(r.BasketViewOptions.ThumbHeight, 20, 300)},
        {"MetadataViewOptions.ExifColumnWidth", widths(r.MetadataViewOptions.ExifColumnWidth, 0, 32767)},
        {"MetadataViewOptions.IPTCColumnWidth", widths(r.MetadataViewOptions.IPTCColumnWidth, 0, 32767)},
        // Choice indexes of the option dialogs cannot be negative.
        {"MultiPageOptions.TIFFCompression", r.MultiPageOptions.TIFFCompression >= 0},
        {"MultiPageOptions.ColorFormat", r.MultiPageOptions.ColorFormat >= 0},
        {"SinglePageOptions.TIFFCompression", r.SinglePageOptions.TIFFCompression >= 0},
        {"SinglePageOptions.ColorFormat", r.SinglePageOptions.ColorFormat >= 0},
        {"SinglePageOptions.NamingMode", r.SinglePageOptions.NamingMode >= 0},
        {"TwainOptions.SinglePageFormat", r.TwainOptions.SinglePageFormat >= 0},
        {"TwainOptions.MultiPageFormat", r.TwainOptions.MultiPageFormat >= 0},
        {"CaptureOptions.Mode", r.CaptureOptions.Mode >= 0},
        {"TaskOptions.Canvas.FillColor", validColor(t.Canvas.FillColor)},
        {"TaskOptions.Rotate.FillColor", validColor(t.Rotate.FillColor)},
        {"TaskOptions.Text.BackColor", validColor(t.Text.BackColor)},
        {"TaskOptions.Text.TextColor", validColor(t.Text.TextColor)},
        {"TaskOptions.Watermark.TransparentColor", validColor(t.Watermark.TransparentColor)},
        {"TaskOptions.Frame.FillColor", validColor(t.Frame.FillColor)},
        {"ScreenSaverOptions.BackColor", validColor(r.ScreenSaverOptions.BackColor)},
        {"GreetingOptions.RollingTextColor", validColor(r.GreetingOptions.RollingTextColor)},
        {"GreetingOptions.DateColor", validColor(r.GreetingOptions.DateColor)},
        {"GreetingOptions.DigitalClockColor", validColor(r.GreetingOptions.DigitalClockColor)},
        {"GreetingOptions.HourColor", validColor(r.GreetingOptions.HourColor)},
        {"GreetingOptions.MinuteColor", validColor(r.GreetingOptions.MinuteColor)},
        {"GreetingOptions.SecondColor", validColor(r.GreetingOptions.SecondColor)},
    };
    for (const Check& c : checks)
        if (!c.ok)
            return QString::fromLatin1(c.name);
    return {};
}
