#pragma once
// The settings record of the whole program and its binary settings file.
// The file holds the record and nothing else: little-endian, no padding,
// texts in the system code page (UTF-8 on Linux), lengths in bytes.
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <array>

// Colour values as stored: 0x00BBGGRR, or 0x800000nn for system colour nn.
constexpr qint32 SystemColor(int index) { return static_cast<qint32>(0x80000000u | static_cast<quint32>(index)); }

struct MultiPageOptionsType {
    qint16 TIFFCompression = 0;
    qint16 ColorFormat = 0;
    quint8 AppendMode = 0;
    quint8 OutputMode = 0;
    quint8 ProcessEditingList = 0;
    bool operator==(const MultiPageOptionsType&) const = default;
};

struct SinglePageOptionsType {
    quint8 OutputFormat = 0;
    qint16 TIFFCompression = 0;
    qint16 ColorFormat = 0;
    QString SuffixToken;
    QString PrefixToken;
    QString Separator1;
    QString Separator2;
    qint16 NamingMode = 0;
    QString GenericName;
    QString CounterStart;
    quint8 DestinationMode = 0;
    QString DestinationFolder; // fixed 256 bytes in the file
    quint8 Overwrite = 0;
    bool Accepted = false;
    quint8 ImportIPTC = 0;
    quint8 ImportEXIF = 0;
    QString IPTCFile;
    QString EXIFFile;
    quint8 ProcessEditingList = 0;
    bool operator==(const SinglePageOptionsType&) const = default;
};

struct GeneralOptionsType {
    quint8 ShowTips = 0; // 1: tool tips shown; any other value: none
    bool operator==(const GeneralOptionsType&) const = default;
};

struct WindowOptionsType {
    qint32 Width = 0;
    qint32 Height = 0;
    quint8 State = 0;
    bool operator==(const WindowOptionsType&) const = default;
};

struct SplitterOptionsType {
    qint16 MainPosition = 0;
    qint16 RightPosition = 0;
    qint16 LeftPosition = 0;
    qint16 ViewPosition = 0;
    bool operator==(const SplitterOptionsType&) const = default;
};

struct LastFolderType {
    QString Path; // fixed 256 bytes in the file
    bool operator==(const LastFolderType&) const = default;
};

struct PreviewOptionsType {
    quint8 FitMode = 0;  // 0 "Best Fit", 1 "Actual Size"
    quint8 ViewType = 0; // 0 "Original", 1 "Optimized"
    qint32 BackColor = 0;
    bool operator==(const PreviewOptionsType&) const = default;
};

struct FolderViewOptionsType {
    qint32 ViewMode = 0; // 0 thumbnails, 3 details
    std::array<qint16, 8> ColumnWidth{};
    bool FullRowSelect = false;
    qint16 ThumbWidth = 0;
    qint16 ThumbHeight = 0;
    quint8 FileSizeStyle = 0; // 0 short, 1 long
    bool operator==(const FolderViewOptionsType&) const = default;
};

struct BasketViewOptionsType {
    std::array<qint16, 5> ColumnWidth{};
    bool FullRowSelect = false;
    qint16 ThumbWidth = 0;
    qint16 ThumbHeight = 0;
    qint32 Reserved1 = 0;
    qint32 Reserved2 = 0;
    QString Folder; // fixed 256 bytes in the file
    bool operator==(const BasketViewOptionsType&) const = default;
};

struct MetadataViewOptionsType {
    std::array<qint16, 2> ExifColumnWidth{};
    std::array<qint16, 2> IPTCColumnWidth{};
    bool operator==(const MetadataViewOptionsType&) const = default;
};

struct TwainOptionsType {
    quint8 AcquireMode = 0;
    quint8 FileMode = 0;
    QString GenericName;
    qint16 SinglePageFormat = 0;
    qint16 MultiPageFormat = 0;
    quint8 Overwrite = 0;
    QString Folder;
    bool operator==(const TwainOptionsType&) const = default;
};

struct ResizeTaskOptions {
    quint8 Mode = 0;
    quint8 KeepRatio = 0;
    quint8 Resample = 0;
    qint16 ScalePercent = 0;
    bool operator==(const ResizeTaskOptions&) const = default;
};
struct CanvasTaskOptions {
    qint32 FillColor = 0;
    std::array<qint16, 4> Margin{};
    bool operator==(const CanvasTaskOptions&) const = default;
};
struct RotateTaskOptions {
    qint16 Degrees = 0;
    quint8 Resample = 0;
    qint32 FillColor = 0;
    bool operator==(const RotateTaskOptions&) const = default;
};
struct ChannelTaskOptions { // contrast and brightness
    qint16 Amount = 0;
    std::array<quint8, 3> Channel{};
    bool operator==(const ChannelTaskOptions&) const = default;
};
struct BlurTaskOptions {
    qint16 Amount = 0;
    bool operator==(const BlurTaskOptions&) const = default;
};
struct SharpenTaskOptions {
    quint8 Amount = 0;
    bool operator==(const SharpenTaskOptions&) const = default;
};
struct CropTaskOptions {
    quint8 SelectMode = 0;
    quint8 Shape = 0;
    bool operator==(const CropTaskOptions&) const = default;
};
struct TextTaskOptions {
    QString Text;
    quint8 Transparent = 0;
    qint32 BackColor = 0;
    qint16 Filter = 0;
    qint16 Position = 0;
    qint16 FontFamily = 0;
    qint16 FontSize = 0;
    qint32 TextColor = 0;
    quint8 Bold = 0;
    quint8 Reserved1 = 0;
    quint8 Reserved2 = 0;
    qint16 Angle = 0;
    quint8 Alignment = 0;
    quint8 Orientation = 0;
    bool operator==(const TextTaskOptions&) const = default;
};
struct FlipTaskOptions {
    quint8 Direction = 0;
    bool operator==(const FlipTaskOptions&) const = default;
};
struct WatermarkTaskOptions {
    quint8 Transparent = 0;
    qint16 MergeStyle = 0;
    qint32 TransparentColor = 0;
    qint16 Transparency = 0;
    QString ImageFile;
    bool operator==(const WatermarkTaskOptions&) const = default;
};
struct FrameTaskOptions {
    quint8 Style = 0;
    qint16 Size = 0;
    qint32 FillColor = 0;
    qint16 FrameImage = 0;
    quint8 ResizeCanvas = 0;
    bool operator==(const FrameTaskOptions&) const = default;
};
struct MaskTaskOptions {
    qint16 MaskImage = 0;
    quint8 Transparent = 0;
    qint16 Amount = 0;
    bool operator==(const MaskTaskOptions&) const = default;
};
struct ShadowTaskOptions {
    qint16 ShadowImage = 0;
    bool operator==(const ShadowTaskOptions&) const = default;
};

struct TaskOptionsType {
    ResizeTaskOptions Resize;
    CanvasTaskOptions Canvas;
    RotateTaskOptions Rotate;
    ChannelTaskOptions Contrast;
    ChannelTaskOptions Brightness;
    BlurTaskOptions Blur;
    SharpenTaskOptions Sharpen;
    CropTaskOptions Crop;
    TextTaskOptions Text;
    FlipTaskOptions Flip;
    WatermarkTaskOptions Watermark;
    FrameTaskOptions Frame;
    MaskTaskOptions Mask;
    ShadowTaskOptions Shadow;
    bool operator==(const TaskOptionsType&) const = default;
};

struct ScreenSaverOptionsType {
    qint32 BackColor = 0;
    qint16 Interval = 0;
    quint8 ProcessEditingList = 0;
    qint16 Quality = 0;
    quint8 PackageType = 0;
    bool operator==(const ScreenSaverOptionsType&) const = default;
};

struct CaptureOptionsType {
    qint16 Mode = 0;
    QString GenericName;
    QString Folder;
    bool operator==(const CaptureOptionsType&) const = default;
};

struct GreetingOptionsType {
    qint16 Style = 0;
    QString RollingText;
    qint32 RollingTextColor = 0;
    quint8 ClockType = 0;
    quint8 ShowDate = 0;
    qint32 DateColor = 0;
    qint32 DigitalClockColor = 0;
    qint32 HourColor = 0;
    qint32 MinuteColor = 0;
    qint32 SecondColor = 0;
    bool operator==(const GreetingOptionsType&) const = default;
};

struct PrintOptionsType {
    qint32 PrintLongOptionA = 0;
    qint32 PrintLongOptionC = 0;
    quint8 PrintByteOptionB = 0;
    double PrintRealOptionA = 0.0;
    double PrintRealOptionB = 0.0;
    qint32 PrintLongOptionB = 0;
    double PrintRealOptionC = 0.0;
    quint8 PrintByteOptionA = 0;
    bool PrintFlagA = false;
    bool PrintFlagB = false;
    bool operator==(const PrintOptionsType&) const = default;
};

// The sixteen members in file order. A value-initialised record is all zero
// and empty; DefaultSettings() gives the program's defaults.
struct SettingsRecordType {
    MultiPageOptionsType MultiPageOptions;
    SinglePageOptionsType SinglePageOptions;
    GeneralOptionsType GeneralOptions;
    WindowOptionsType WindowOptions;
    SplitterOptionsType SplitterOptions;
    LastFolderType LastFolder;
    PreviewOptionsType PreviewOptions;
    FolderViewOptionsType FolderViewOptions;
    BasketViewOptionsType BasketViewOptions;
    MetadataViewOptionsType MetadataViewOptions;
    TwainOptionsType TwainOptions;
    TaskOptionsType TaskOptions;
    ScreenSaverOptionsType ScreenSaverOptions;
    CaptureOptionsType CaptureOptions;
    GreetingOptionsType GreetingOptions;
    PrintOptionsType PrintOptions;
    bool operator==(const SettingsRecordType&) const = default;
};

// The program's one settings record; valid after LoadSettings().
extern SettingsRecordType SettingsRecord;
// Full path of the settings file; built by LoadSettings().
extern QString SettingsFilePath;

// Fixed bytes of the file; the string fields add their own lengths.
constexpr int SettingsFixedBytes = 1081;
// Width of the fixed-text fields (folders) in the file.
constexpr int SettingsFixedTextBytes = 256;

// The defaults: output folders are AppOutputFolder (the program folder, or the
// pictures folder for an installed copy), the others the user's home folder;
// the window size is 640 x 480 pixels in twips of the primary screen.
SettingsRecordType DefaultSettings();

// The file image of a record.
QByteArray SettingsToBytes(const SettingsRecordType& record);
// Reads a file image. False when the bytes end before the record does (a
// short or damaged file); then out is left untouched. Bytes after the record
// are ignored.
bool SettingsFromBytes(const QByteArray& bytes, SettingsRecordType& out);

// Builds SettingsFilePath and loads SettingsRecord from it. A missing, short
// or unreadable file gives the defaults; a missing one is written with them
// at once. Never raises.
void LoadSettings();
// Writes SettingsRecord to SettingsFilePath atomically; raises a RuntimeError
// when the file cannot be written (the old file then stays as it was).
void SaveSettings();
// Deletes the settings file when it exists; never raises.
void DeleteSettingsFile();
// A settings file that cannot be read or applied: moved aside to its name
// with ".damaged" added (an older one there goes), and said once, so the
// defaults take its place without its values being lost. Never raises.
void subKeepDamagedSettingsFile();

// Checks that every value the program applies lies in its range (splitter
// percentages, menu indexes, column widths, thumbnail sizes, view modes,
// colours, choice indexes). Returns the dotted name of the first bad field,
// or an empty text when the record can be applied.
QString SettingsRangeError(const SettingsRecordType& record);
inline bool SettingsValuesValid(const SettingsRecordType& record) { return SettingsRangeError(record).isEmpty(); }
