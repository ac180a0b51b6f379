#pragma once
// The rows of the folder list: which files of a folder are listed, in which
// order, and what each row shows. The slow part of a row (thumbnail, header,
// page count) is read on worker threads, never showing anything; the file
// facts are taken on the UI thread when the row is handed out, with a fresh
// file-information object per row so that a file that cannot be described
// never shows another file's facts.
#include <QDateTime>
#include <QImage>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QWaitCondition>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// The image files the folder list shows.
extern const QString FolderFilePattern;

// The names (not paths) of the folder's files that match the pattern
// (case-insensitive, each file once), sorted by name without regard to case
// as the folder list shows them. Hidden files are left out. Raises 76
// ("Path not found") when the folder cannot be read.
QStringList fncFolderFileNames(const QString& folderPath, const QString& pattern = FolderFilePattern);
// Raises as fncFolderFileNames does when the folder cannot be listed, without
// listing it: kErrPathNotFound when it is gone (a device unplugged),
// kErrFileAccess when it may not be read.
void fncRequireListableFolder(const QString& folderPath);
// What a folder that could not be listed tells: "Device unavailable!" only
// for one that is gone (number kErrPathNotFound); anything else names the
// folder and gives the reason (description).
QString fncFolderFailureMessage(const QString& folderPath, long number, const QString& description);
// The paths of those files, in that order. A file whose name is not valid
// UTF-8 is given as a link of ours named with the text shown (see FileNames.h).
QStringList fncFolderFilePaths(const QString& folderPath, const QString& pattern = FolderFilePattern);
// Folder and name joined with one separator (a root folder already ends in one).
QString fncJoinFolderPath(const QString& folderPath, const QString& name);

struct FolderListOptions {
    long viewMode = 0;   // 0 thumbnails, else details
    int thumbWidth = 40; // thumbnail size in pixels
    int thumbHeight = 40;
    quint8 sizeStyle = 0; // size text style of clsFileInfo
    bool thumbnails() const { return viewMode == 0; }
};

// One listed file. Texts exactly as the list's columns show them.
struct FolderRow {
    QString path;        // the row's tag
    bool listed = false; // false: the file gets no row
    QString displayName;
    QString resolution; // "W x H x bits" from the header in either view, or ""
    QString sizeText;
    int pages = 1;
    QString typeName;
    QString dateCreated, dateModified, dateAccessed;
    qint64 sizeBytes = 0; // sort values of the size and date columns
    QDateTime created, modified, accessed;
    QImage thumbnail; // thumbnails view only: exactly thumbWidth x thumbHeight
    // Why the file could not be read; empty when it could.
    QString errorText;
    long errorNumber = 0;
};

// The slow part of a row: page count, and thumbnail or header values.
// Safe on any thread; raises nothing and shows nothing.
FolderRow fncReadFolderRowPixels(const QString& path, const FolderListOptions& options);
// Completes a row with the file facts (UI thread). A file that vanished gets no row.
void subFillFolderRowFacts(FolderRow& row, const FolderListOptions& options);
// Both steps, on the calling thread.
FolderRow fncReadFolderRow(const QString& path, const FolderListOptions& options);

// Produces the rows of a list of files in their order, reading ahead on
// worker threads. take(i) waits for row i while letting pending events run,
// so the UI stays responsive and a newer listing may start meanwhile.
class FolderRowProducer {
public:
    FolderRowProducer(QStringList paths, FolderListOptions options, int threads = 0);
    ~FolderRowProducer(); // cancels what has not started; running reads are not waited for
    FolderRowProducer(const FolderRowProducer&) = delete;
    FolderRowProducer& operator=(const FolderRowProducer&) = delete;

    int count() const;
    // Row i has been read and can be taken without waiting.
    bool ready(int i) const;
    // Row i (0-based, taken in order). Empty when the producer was cancelled
    // or stillWanted() turned false while waiting.
    std::optional<FolderRow> take(int i, const std::function<bool()>& stillWanted);
    // Stops at once: rows not yet read are never read; take() returns empty.
    void cancel();
    bool cancelled() const;

private:
    struct State;
    void startUpTo(int last);
    std::shared_ptr<State> d_;
};

// Memory that decodes on worker threads may hold at once. A decode asks for
// its size (told from the file's header) before it starts and waits while
// others hold too much; one larger than the whole budget runs alone.
class DecodeBudget {
public:
    explicit DecodeBudget(qint64 totalBytes) : total_(totalBytes) {}
    // The budget shared by every folder listing.
    static DecodeBudget& listing();
    // False when stillWanted() turned false while waiting (nothing taken).
    bool acquire(qint64 bytes, const std::function<bool()>& stillWanted);
    void release(qint64 bytes);
    qint64 inUse() const;

private:
    const qint64 total_;
    qint64 used_ = 0;
    mutable QMutex mutex_;
    QWaitCondition freed_;
};
constexpr qint64 kFolderListDecodeBudget = 1LL << 30;

// Errors of one listing gathered into one report.
class FolderListErrors {
public:
    void add(const FolderRow& row);
    bool empty() const { return count_ == 0; }
    long number() const { return firstNumber_; }
    // "2 files could not be read:" and a line per file (the first ten).
    QString description() const;

private:
    int count_ = 0;
    long firstNumber_ = 0;
    QStringList lines_;
};
