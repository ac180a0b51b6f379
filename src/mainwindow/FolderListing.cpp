#include "mainwindow/FolderListing.h"

#include "foundation/FileInfo.h"
#include "foundation/FileSystem.h"
#include "foundation/PictureLoaders.h"
#include "mainwindow/ImageHeaderInfo.h"
#include "engine/FileKinds.h"
#include "engine/Fd.h"
#include "engine/FileNames.h"
#include "engine/ImageCodecs.h"
#include "engine/ImageCore.h"
#include "engine/RuntimeError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <dirent.h>
#include <exception>
#include <sys/stat.h>
#include <vector>

const QString FolderFilePattern =
    QStringLiteral("*.jpg*;*.jpeg*;*.jpe*;*.tif*;*.tiff*;*.gif*;*.bmp*;*.pcx*;*.png*;*.wbm*;*.wbmp*;*.psd*");

namespace {

struct ListedName {
    QString name;      // as Qt decodes it, as the list shows it
    QByteArray native; // the name's own bytes when they are not UTF-8, else empty
};

// The regular files (or links to them) in the folder, not hidden, matching one
// of the masks, whose names are not valid UTF-8.
std::vector<ListedName> namesNotUtf8(const QString& folderPath, const QStringList& masks)
{
    std::vector<ListedName> names;
    const DirStream d(::opendir(QFile::encodeName(folderPath).constData()));
    if (!d)
        return names;
    while (const dirent* e = ::readdir(d.get())) {
        const QByteArray raw(e->d_name);
        if (raw.startsWith('.'))
            continue;
        const QString name = QFile::decodeName(raw);
        if (QFile::encodeName(name) == raw || !QDir::match(masks, name))
            continue;
        struct stat st {};
        if (::fstatat(::dirfd(d.get()), e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode))
            names.push_back({name, raw});
    }
    return names;
}

std::vector<ListedName> folderFiles(const QString& folderPath, const QString& pattern)
{
    fncRequireListableFolder(folderPath);
    QDir dir(folderPath);
    // No CaseSensitive flag: the masks match whatever the case of the name.
    dir.setNameFilters(pattern.split(QLatin1Char(';'), Qt::SkipEmptyParts));
    dir.setFilter(QDir::Files);
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    std::vector<ListedName> names;
    for (const QString& name : dir.entryList())
        names.push_back({name, QByteArray()});
    // Qt cannot stat a name that is not UTF-8 (its decoded text names no file), so
    // its listing leaves such files out: they are found here and listed by that text.
    std::vector<ListedName> more = namesNotUtf8(folderPath, dir.nameFilters());
    if (!more.empty()) {
        names.insert(names.end(), more.begin(), more.end());
        // The order QDir gives: by the lower-case name.
        std::stable_sort(names.begin(), names.end(),
                         [](const ListedName& a, const ListedName& b) { return a.name.toLower() < b.name.toLower(); });
    }
    return names;
}

} // namespace

QString fncFolderFailureMessage(const QString& folderPath, long number, const QString& description)
{
    if (number == kErrPathNotFound)
        return QStringLiteral("Device unavailable!\r\nPlease plug/enable the storage device and try again.");
    return QStringLiteral("The folder \"%1\" cannot be listed.\r\n%2").arg(fncShownPath(folderPath), description);
}

void fncRequireListableFolder(const QString& folderPath)
{
    const QFileInfo folder(folderPath);
    if (folderPath.isEmpty() || !folder.isDir())
        RAISE_ERROR(kErrPathNotFound, QStringLiteral("Path not found: %1").arg(folderPath));
    if (!folder.isReadable() || !folder.isExecutable())
        RAISE_ERROR(kErrFileAccess, QStringLiteral("Path/File access error: %1").arg(folderPath));
}

QStringList fncFolderFileNames(const QString& folderPath, const QString& pattern)
{
    QStringList names;
    for (const ListedName& n : folderFiles(folderPath, pattern))
        names << n.name;
    return names;
}

QStringList fncFolderFilePaths(const QString& folderPath, const QString& pattern)
{
    QStringList paths;
    for (const ListedName& n : folderFiles(folderPath, pattern)) {
        // A name Qt cannot carry is reached through a link of ours; when none can be
        // made the row keeps the decoded name, and reading it says why it cannot open.
        const QString reachable =
            n.native.isEmpty() ? QString() : fncReachablePath(QFile::encodeName(folderPath) + '/' + n.native);
        paths << (reachable.isEmpty() ? fncJoinFolderPath(folderPath, n.name) : reachable);
    }
    return paths;
}

QString fncJoinFolderPath(const QString& folderPath, const QString& name)
{
    if (folderPath.endsWith(QLatin1Char('/')))
        return folderPath + name;
    return folderPath + QLatin1Char('/') + name;
}

// ---- Decode memory of the listing

namespace {

// What a thumbnail decoded while it shrinks holds at most (libvips' strips
// and caches; a WBMP's batch of rows), measured at about 50 MB for 16000 x 16000.
constexpr qint64 kShrinkingDecodeBytes = 64LL << 20;

// What reading a row will hold at its peak, told from the file's header:
// the decoded image and its scaled copy. JPEG thumbnails shrink on load, and
// large pictures shrink while read or get a placeholder.
qint64 rowDecodeBytes(const QString& path, const FolderListOptions& options)
{
    // The details view reads headers only (and counts TIFF pages).
    if (!options.thumbnails())
        return 1LL << 20;
    const QSize size = imagecodecs::declaredSize(path);
    if (!size.isValid())
        return 16LL << 20;
    switch (fncThumbnailDecode(path, size)) {
    case ThumbnailDecode::Shrinking:
        // A few bands of rows and the shrinking pipeline's buffers.
        return kShrinkingDecodeBytes;
    case ThumbnailDecode::Placeholder:
        return 1LL << 20;
    case ThumbnailDecode::Whole:
        break;
    }
    qint64 bytes = qint64(size.width()) * size.height() * 8;
    if (fncIsJpegExtension(fncGetExtension(path).toLower()))
        bytes /= 16;
    return std::max<qint64>(bytes, 1LL << 20);
}

} // namespace

DecodeBudget& DecodeBudget::listing()
{
    static DecodeBudget budget(kFolderListDecodeBudget);
    return budget;
}

bool DecodeBudget::acquire(qint64 bytes, const std::function<bool()>& stillWanted)
{
    // More than the whole budget: taken alone, once nothing else is decoding.
    bytes = std::min(bytes, total_);
    QMutexLocker lock(&mutex_);
    while (used_ + bytes > total_) {
        if (stillWanted && !stillWanted())
            return false;
        freed_.wait(&mutex_, 50);
    }
    used_ += bytes;
    return true;
}

void DecodeBudget::release(qint64 bytes)
{
    bytes = std::min(bytes, total_);
    QMutexLocker lock(&mutex_);
    used_ -= bytes;
    freed_.wakeAll();
}

qint64 DecodeBudget::inUse() const
{
    QMutexLocker lock(&mutex_);
    return used_;
}

FolderRow fncReadFolderRowPixels(const QString& path, const FolderListOptions& options)
{
    FolderRow row;
    row.path = path;
    row.listed = true;
    if (fncNameNotUtf8(path)) {
        // Listed under the name Qt shows, with no picture, and named in the listing's report.
        row.errorNumber = 53;
        row.errorText = QStringLiteral("the name is not valid UTF-8 (%1 stands for the bytes that are not); "
                                       "give the file a UTF-8 name to open it")
                            .arg(QChar(QChar::ReplacementCharacter));
        return row;
    }
    const QString ext = fncGetExtension(path).toLower();
    try {
        if (fncIsTiffExtension(ext))
            row.pages = ImageCore::CountFilePages(path);
        long w = 0, h = 0;
        if (options.thumbnails()) {
            row.thumbnail = LoadPicRaising(path, kSizeExact, options.thumbWidth, options.thumbHeight, 0xFFFFFF, w, h);
            // A file no decoder knows gets no row, without a message.
            if (row.thumbnail.isNull())
                row.listed = false;
        }
        // Both views say what the header says, so switching views shows one form.
        if (row.listed)
            row.resolution = fncHeaderResolutionText(path);
        if (row.listed && row.resolution.isEmpty() && options.thumbnails())
            row.resolution = QStringLiteral("%1 x %2").arg(w).arg(h);
    } catch (const RuntimeError& e) {
        row.errorNumber = e.number();
        row.errorText = e.description();
    } catch (const std::exception& e) {
        row.errorNumber = 5;
        row.errorText = QString::fromLocal8Bit(e.what());
    } catch (...) {
        row.errorNumber = 5;
        row.errorText = QStringLiteral("Unknown error");
    }
    if (!row.errorText.isEmpty()) {
        // A thumbnail that could not be made means no row; details keep the row without a resolution.
        if (options.thumbnails()) {
            row.listed = false;
            row.thumbnail = QImage();
        }
        row.resolution.clear();
    }
    return row;
}

void subFillFolderRowFacts(FolderRow& row, const FolderListOptions& options)
{
    if (!row.listed)
        return;
    if (fncNameNotUtf8(row.path)) {
        // No facts can be read under a name that names no file.
        row.displayName = fncGetFileName(row.path);
        return;
    }
    clsFileInfo info;
    if (!info.setFilePath(row.path)) {
        // Gone since the folder was read: no row, and nothing worth a report.
        row.listed = false;
        row.thumbnail = QImage();
        if (!QFileInfo::exists(row.path))
            row.errorText.clear();
        return;
    }
    row.displayName = info.fName32bit();
    row.sizeText = info.fSizeFormated(options.sizeStyle);
    row.typeName = info.fType();
    row.dateCreated = info.fDateCreated();
    row.dateModified = info.fDateModified();
    row.dateAccessed = info.fDateAccessed();
    row.sizeBytes = info.fSize();
    row.created = info.fDateCreatedValue();
    row.modified = info.fDateModifiedValue();
    row.accessed = info.fDateAccessedValue();
}

FolderRow fncReadFolderRow(const QString& path, const FolderListOptions& options)
{
    FolderRow row = fncReadFolderRowPixels(path, options);
    subFillFolderRowFacts(row, options);
    return row;
}

// ---- FolderRowProducer

struct FolderRowProducer::State {
    struct Slot {
        std::atomic<bool> done{false};
        FolderRow row;
    };
    QStringList paths;
    FolderListOptions options;
    std::unique_ptr<Slot[]> slots;
    std::atomic<bool> cancelled{false};
    QThreadPool* pool = nullptr;
    int started = 0;
    int lookahead = 1;
};

namespace {

// One pool for every listing: a listing left behind is never waited for; its
// running reads end on their own and its queued ones return at once.
QThreadPool& sharedListingPool()
{
    static QThreadPool pool;
    return pool;
}

// Reads still running when the application goes must not paint into a torn-down Qt.
void finishListingReads()
{
    sharedListingPool().clear();
    sharedListingPool().waitForDone();
}

QThreadPool* listingPool(int threads)
{
    static const bool once = [] {
        qAddPostRoutine(finishListingReads);
        return true;
    }();
    (void)once;
    QThreadPool& pool = sharedListingPool();
    pool.setMaxThreadCount(std::max(pool.maxThreadCount(), threads));
    return &pool;
}

} // namespace

FolderRowProducer::FolderRowProducer(QStringList paths, FolderListOptions options, int threads)
        : d_(std::make_shared<State>())
{
    d_->paths = std::move(paths);
    d_->options = options;
    d_->slots = std::make_unique<State::Slot[]>(size_t(d_->paths.size()));
    if (threads <= 0)
        threads = std::max(1, QThread::idealThreadCount());
    d_->pool = listingPool(threads);
    // Read ahead far enough that rows come in batches; the memory budget,
    // not the read-ahead, bounds what is decoded at once.
    d_->lookahead = std::max(threads * 2, 64);
}

FolderRowProducer::~FolderRowProducer() { cancel(); }

int FolderRowProducer::count() const { return int(d_->paths.size()); }

void FolderRowProducer::cancel() { d_->cancelled.store(true); }

bool FolderRowProducer::cancelled() const { return d_->cancelled.load(); }

bool FolderRowProducer::ready(int i) const
{
    return i >= 0 && i < count() && d_->slots[size_t(i)].done.load(std::memory_order_acquire);
}

void FolderRowProducer::startUpTo(int last)
{
    State* s = d_.get();
    last = std::min(last, count() - 1);
    while (s->started <= last && !s->cancelled.load()) {
        const int i = s->started++;
        s->pool->start([state = d_, i] {
            State* s = state.get();
            State::Slot& slot = s->slots[size_t(i)];
            auto wanted = [s] { return !s->cancelled.load(); };
            if (wanted()) {
                const QString& path = s->paths.at(i);
                const qint64 bytes = rowDecodeBytes(path, s->options);
                DecodeBudget& budget = DecodeBudget::listing();
                if (budget.acquire(bytes, wanted)) {
                    slot.row = fncReadFolderRowPixels(path, s->options);
                    budget.release(bytes);
                }
            }
            slot.done.store(true, std::memory_order_release);
            // Wakes the UI thread waiting in take().
            if (QCoreApplication* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(
                    app, [] {}, Qt::QueuedConnection);
        });
    }
}

std::optional<FolderRow> FolderRowProducer::take(int i, const std::function<bool()>& stillWanted)
{
    if (i < 0 || i >= count())
        return std::nullopt;
    startUpTo(i + d_->lookahead);
    State::Slot& slot = d_->slots[size_t(i)];
    while (!slot.done.load(std::memory_order_acquire)) {
        if (cancelled())
            return std::nullopt;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (stillWanted && !stillWanted())
            return std::nullopt;
    }
    if (cancelled() || (stillWanted && !stillWanted()))
        return std::nullopt;
    FolderRow row = std::move(slot.row);
    subFillFolderRowFacts(row, d_->options);
    return row;
}

// ---- FolderListErrors

void FolderListErrors::add(const FolderRow& row)
{
    if (row.errorText.isEmpty())
        return;
    if (count_ == 0)
        firstNumber_ = row.errorNumber;
    ++count_;
    if (lines_.size() < 10)
        lines_ << fncGetFileName(row.path) + QStringLiteral(": ") + row.errorText;
}

QString FolderListErrors::description() const
{
    QString text = count_ == 1 ? QStringLiteral("1 file could not be read:")
                               : QStringLiteral("%1 files could not be read:").arg(count_);
    for (const QString& line : lines_)
        text += QLatin1Char('\n') + line;
    if (count_ > lines_.size())
        text += QStringLiteral("\n(and %1 more)").arg(count_ - lines_.size());
    return text;
}
