// The output jobs' one loop: each row in order, the cancel check before it,
// the page loaded (or its JPEG passed through untouched), its tasks applied
// and handed to the engine. Nothing here knows a widget.
#include "basket/OutputJob.h"

#include "AppInfo.h"

#include "engine/Fd.h"
#include "engine/FileKinds.h"
#include "engine/PictureFile.h"
#include "engine/ImageCodecs.h"
#include "engine/ImageCore.h"
#include "engine/ImageOutput.h"
#include "foundation/FileSystem.h"
#include "foundation/PictureLoaders.h"

#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <malloc.h>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace {

bool engineLoads(const QString& path) { return fncIsEngineLoadedExtension(fncGetExtension(path).toLower()); }

// What a job needs of a page's header: its declared size, whether it is a
// colour JPEG (decoded row by row), and what decoding it so holds in memory.
struct PageHead {
    QSize size;
    bool colourJpeg = false;
    bool greyJpeg = false;
    bool cmykJpeg = false;
    qint64 streamBytes = 0;
};

// Each page's header, read once for a job: the BigTIFF plan, the read-ahead's
// budget and which pages may be streamed all come from it.
std::vector<PageHead> readPageHeads(const std::vector<OutputPage>& pages)
{
    std::vector<PageHead> heads;
    heads.reserve(pages.size());
    for (const OutputPage& page : pages) {
        PageHead head;
        QFile file(page.pageFile);
        // A page that is no regular file (a pipe waits for ever) has no head; its load tells it.
        if (picturefile::tryOpen(file, page.pageFile).isEmpty()) {
            if (imagecodecs::sniff(file.peek(16)) == imagecodecs::Kind::Jpeg) {
                const QByteArray bytes = imagecodecs::readJpegHead(file);
                const imagecodecs::JpegHead facts = imagecodecs::readJpegHeadFacts(bytes);
                head.size = facts.size;
                head.colourJpeg = facts.colour;
                head.greyJpeg = facts.size.isValid() && imageoutput::jpegComponents(bytes) == 1;
                head.cmykJpeg = facts.size.isValid() && imageoutput::jpegComponents(bytes) == 4;
                head.streamBytes = facts.streamBytes;
            }
            // A JPEG whose head is too long to read whole is sized as any other file.
            if (!head.size.isValid())
                head.size = imagecodecs::declaredSize(picturefile::descriptorPath(file));
        }
        heads.push_back(head);
    }
    return heads;
}

std::vector<QSize> sizesOf(const std::vector<PageHead>& heads)
{
    std::vector<QSize> sizes;
    sizes.reserve(heads.size());
    for (const PageHead& head : heads)
        sizes.push_back(head.size);
    return sizes;
}

// Pages decoded on worker threads a few rows ahead of the writer, each in a
// box of its own, and handed over strictly in row order. Memory follows the
// pixels held, not the page count: the page in the writer's box, the pages
// waiting and those being decoded together stay within a budget sized from
// each file's header, so after a large page only the next one is decoded
// ahead, which is all it takes to keep the disk busy; small pages still go
// several at a time. Packed pages (24-bit rows for a TIFF no task changes)
// leave the writer as soon as they are written, so the budget for them is
// about one large photo. A packed colour JPEG holds no memory at all: the
// writer writes the one it reaches first straight from the decoder, and the
// workers decode (and turn) the ones after it into unnamed work files, which
// the writer copies in at the speed of the disk. Only the engine's own
// decoding runs here; a page it cannot read, and every other loader, is left
// to the writer's thread.
class ReadAhead {
public:
    // heads: each page's header, as the job read it once.
    // packed: colour JPEGs come as packed 24-bit rows, turned by their
    // orientation, for pages written as they are (see ImageCore::setPackedRgbRows).
    // greyStraight: grey JPEGs too are written by the writer as they are
    // decoded; never decoded ahead, they hold no page. CMYK JPEGs with packed
    // pages are the writer's too: those it cannot stream it decodes itself.
    ReadAhead(const std::vector<OutputPage>& pages, const std::vector<PageHead>& heads, const QString& workFolder,
              bool packed = false, bool greyStraight = false)
            : pages_(pages), workFolder_(workFolder), packed_(packed)
    {
        // Page buffers are large and short-lived. Left to the allocator's
        // moving threshold they end up in the heap and fragment it, so the
        // peak grows with the page count; mapped, each goes back when freed.
        static std::once_flag mapped;
        std::call_once(mapped, [] { mallopt(M_MMAP_THRESHOLD, 8 << 20); });
        const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
        const int workers = std::clamp(cores - 1, 1, 3);
        rowsAhead_ = workers + 1;
        for (size_t i = 0; i < pages_.size(); ++i) {
            const bool own = packed_ && ((greyStraight && heads[i].greyJpeg) || heads[i].cmykJpeg);
            writersOwn_.push_back(own);
            straight_.push_back((packed_ && heads[i].colourJpeg) || own);
            // A JPEG decoded ahead goes to a work file: it holds only what its decoder holds.
            bytes_.push_back(straight_.back() ? heads[i].streamBytes : decodedBytes(pages_[i].pageFile, heads[i]));
            largest_ = std::max(largest_, bytes_.back());
        }
        for (int i = 0; i < workers; ++i)
            threads_.emplace_back([this] { work(); });
    }
    ~ReadAhead()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The page of row (1-based) as decoded ahead, in memory (out) or, for a
    // packed colour JPEG, spooled to a work file; neither when it was not (the
    // caller loads it itself). Rows are taken in order.
    void take(int row, ImageData& out, std::shared_ptr<const SpooledTiffPage>* spooled = nullptr)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return done_.count(row) != 0; });
        const auto it = done_.find(row);
        out = it->second.pixels;
        if (spooled)
            *spooled = it->second.spooled;
        done_.erase(it);
    }

    // Whether the writer writes row itself, straight from its file as it is
    // decoded: a JPEG no worker has started. Any other row is
    // taken (take) as the workers decode it.
    bool claim(int row)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (mine_.count(row) != 0)
            return true;
        if (next_ > row || !straight_[size_t(row - 1)])
            return false;
        next_ = row + 1;
        mine(row);
        return true;
    }

    // The writer's own decoding of row, packed as the workers do it, when
    // it cannot write the row straight.
    ImageData decodeHere(int row) const { return decode(pages_[size_t(row - 1)].pageFile); }

    // The writer's box holds row now; the pages before it are freed.
    void holding(int row)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            held_ = std::max(held_, row);
            always_ = std::max(always_, row + 1);
        }
        changed_.notify_all();
    }

    // The writer took row's page itself, wrote it and let it go: nothing up
    // to row is held any more.
    void freed(int row)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            held_ = std::max(held_, row + 1);
            always_ = std::max(always_, row + 1);
        }
        changed_.notify_all();
    }

private:
    // The decoded page's 32-bit rows, from the header; 0 when unknown.
    static qint64 decodedBytes(const QString& file, const PageHead& head)
    {
        if (!engineLoads(file) || !head.size.isValid())
            return 0;
        return qint64(head.size.width()) * head.size.height() * 4;
    }

    // Called locked: the next row may be decoded now. The row the writer
    // waits for next always may, or the job would wait on nothing.
    bool mayStart() const
    {
        if (next_ <= always_)
            return true;
        if (next_ > held_ + rowsAhead_)
            return false;
        qint64 bytes = 0;
        for (int row = std::max(held_, 1); row <= next_; ++row)
            bytes += bytes_[size_t(row - 1)];
        return bytes <= budget();
    }

    // Decoded pixels held at once, the writer's page included. 32-bit pages
    // go two of an 18-megapixel photo at a time. Packed pages are written and
    // let go at once; colour JPEGs among them hold only their decoder's
    // memory (see spool), which is large for a progressive one alone.
    // The job's largest page alone needs its decoder's memory anyway (as
    // any program decoding it would): up to that much, smaller pages may
    // decode side by side.
    qint64 budget() const { return packed_ ? std::max(kPackedBudget, largest_) : kBudget; }

    void work()
    {
        for (;;) {
            int row = 0;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return stop_ || next_ > int(pages_.size()) || mayStart(); });
                if (stop_ || next_ > int(pages_.size()))
                    return;
                row = next_++;
                // The row the writer comes to next is left to it when it
                // can write it straight: decoded here it would only wait.
                // A grey or CMYK JPEG is always left to it.
                if ((row == always_ && straight_[size_t(row - 1)]) || writersOwn_[size_t(row - 1)]) {
                    mine(row);
                    continue;
                }
            }
            Ahead data;
            if (straight_[size_t(row - 1)])
                data.spooled = spool(pages_[size_t(row - 1)].pageFile);
            if (!data.spooled)
                data.pixels = decode(pages_[size_t(row - 1)].pageFile);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                done_[row] = std::move(data);
            }
            changed_.notify_all();
        }
    }

    ImageData decode(const QString& file) const
    {
        if (!engineLoads(file))
            return {};
        try {
            ImageCore box;
            box.setWorkFolder(workFolder_);
            box.setPackedRgbRows(packed_);
            box.OpenImageFile(file);
            if (box.ImageLoaded() && !box.LoadAbandoned())
                return box.ImageToVariant(7);
        } catch (...) {
            // Told by the writer's own load of this page.
        }
        return {};
    }

    // A colour JPEG decoded and turned into a work file: no memory is held
    // for it, so several go ahead of the writer whatever their size.
    std::shared_ptr<const SpooledTiffPage> spool(const QString& file) const
    {
        try {
            ImageCore box;
            box.setWorkFolder(workFolder_);
            return box.SpoolTiffPageStraight(file);
        } catch (...) {
            // Told by the writer's own load of this page.
        }
        return {};
    }

    // Called locked: row is the writer's own; its decoder's memory is counted until the writer lets it go.
    void mine(int row) { mine_.insert(row); }

    static constexpr qint64 kBudget = qint64(150) << 20;
    static constexpr qint64 kPackedBudget = qint64(32) << 20;

    const std::vector<OutputPage>& pages_;
    QString workFolder_;
    bool packed_ = false;
    std::vector<qint64> bytes_; // each row's decoded size, from its header
    qint64 largest_ = 0;        // the largest of them
    int rowsAhead_ = 1;         // rows past the writer's, however small
    std::mutex mutex_;
    std::condition_variable changed_;
    int next_ = 1;   // the next row a worker takes
    int held_ = 0;   // the first row whose pixels are still held
    int always_ = 1; // rows up to this one may start whatever their size
    bool stop_ = false;
    struct Ahead {
        ImageData pixels;
        std::shared_ptr<const SpooledTiffPage> spooled;
    };
    std::map<int, Ahead> done_;
    std::vector<bool> straight_; // rows the writer may write straight from their files
    std::vector<bool> writersOwn_; // of those, rows only the writer writes
    std::set<int> mine_;         // rows left to the writer
    std::vector<std::thread> threads_;
};

// How each row becomes a page: `passThrough` may take the row's file as it
// is (true: done, nothing loaded), `use` takes the loaded page.
// With `packedTiff`, a page decoded ahead goes into the pending TIFF as it
// came, without passing through the box (only when no task changes it).
template <typename PassThrough, typename Use>
OutputJobResult eachPage(const std::vector<OutputPage>& pages, ImageCore* box, int compression, int colourFormat,
                         bool clearFirst, const OutputJobHooks& hooks, PassThrough&& passThrough, Use&& use,
                         ReadAhead* ahead = nullptr, bool packedTiff = false)
{
    OutputJobResult result;
    for (int i = 1; i <= int(pages.size()); ++i) {
        const OutputPage& page = pages[size_t(i - 1)];
        if (hooks.rowStarting)
            hooks.rowStarting(i);
        if (hooks.cancelRequested && hooks.cancelRequested()) {
            result.cancelled = true;
            break;
        }
        if (clearFirst)
            box->ClearImage();
        // A page no task changes may go in as its file is, never decoded.
        bool done = !hooks.applyTasks && passThrough(i);
        ImageData decoded;
        if (!done && ahead && packedTiff && !hooks.applyTasks) {
            // The page goes in as it is decoded, or as a worker decoded it;
            // failing both, the box loads it below.
            box->ClearImage();
            if (ahead->claim(i)) {
                done = box->AppendTiffPageStraight(page.pageFile);
                if (!done)
                    decoded = ahead->decodeHere(i);
            } else {
                std::shared_ptr<const SpooledTiffPage> spooled;
                ahead->take(i, decoded, &spooled);
                if (spooled) {
                    box->AppendTiffPageSpooled(*spooled);
                    done = true;
                }
            }
            if (!decoded.isNull()) {
                box->AppendTiffPage(decoded);
                decoded = ImageData();
                done = true;
            }
            if (done)
                ahead->freed(i);
        } else if (!done && ahead) {
            ahead->take(i, decoded);
        }
        const bool loaded = !done && (!decoded.isNull() || fncLoadBasketPage(page.pageFile, box));
        if (!decoded.isNull())
            box->ImageFromVariant(7, decoded);
        if (ahead && !done)
            ahead->holding(i);
        if (loaded) {
            if (hooks.applyTasks)
                hooks.applyTasks(box, i);
            // The tasks may have changed the image's format.
            box->setColourFormat(colourFormat);
            box->setTiffCompressionMode(compression);
            use(i);
            done = true;
        }
        if (done)
            ++result.pages;
        else
            result.skipped << page.name;
        if (hooks.rowDone)
            hooks.rowDone(i);
    }
    return result;
}

} // namespace

bool fncPageFileGone(const QString& pageFile) { return !QFileInfo::exists(pageFile); }

bool fncPageUnreadable(const QString& pageFile)
{
    // Told without reading: a pipe is never opened (it would wait for a writer).
    const QByteArray name = QFile::encodeName(pageFile);
    struct stat st {};
    if (pageFile.isEmpty() || ::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return true;
    const Fd fd(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    return !fd.valid();
}

bool fncPackedRgbPages(int colourFormat, int compression)
{
    return (colourFormat == 0 || colourFormat == -1) && compression != 2;
}

OutputJobResult runDocumentJob(bool tiff, const std::vector<OutputPage>& pages, ImageCore* box, const QString& path,
                               int compression, int colourFormat, const OutputJobHooks& hooks)
{
    // Every job starts from an empty document, so no page of an earlier job can reach this file.
    box->DiscardPendingPages();
    try {
        box->setColourFormat(colourFormat);
        box->setTiffCompressionMode(compression);
        box->setOpenPageNumber(1);
        QString title; // the first page's name
        // Pages no task changes, into 24-bit rows as they are: decoded straight into them.
        const bool packed = tiff && !hooks.applyTasks && fncPackedRgbPages(colourFormat, compression);
        // TIFF pages are always decoded; a PDF's may go in undecoded, which only the writer's box can tell.
        std::unique_ptr<ReadAhead> ahead;
        if (tiff) {
            const std::vector<PageHead> heads = readPageHeads(pages);
            box->PlanPendingTiff(sizesOf(heads));
            ahead = std::make_unique<ReadAhead>(pages, heads, box->workFolder(), packed, packed);
        }
        const OutputJobResult result = eachPage(
            pages, box, compression, colourFormat, false, hooks,
            [&](int row) {
                if (tiff || !box->AppendPdfPageUnchanged(pages[size_t(row - 1)].pageFile))
                    return false;
                if (box->pendingPdfPages() == 1)
                    title = pages[size_t(row - 1)].name;
                return true;
            },
            [&](int row) {
                if (tiff) {
                    box->AppendTiffPage(row);
                } else {
                    box->AppendPdfPage(row);
                    if (box->pendingPdfPages() == 1)
                        title = pages[size_t(row - 1)].name;
                }
            },
            ahead.get(), packed);
        ahead.reset();
        if (result.pages == 0 || (result.cancelled && hooks.discardWhenCancelled)) {
            box->DiscardPendingPages();
            return result;
        }
        if (tiff) {
            box->WritePendingTiff(path);
        } else {
            box->setDocumentTitle(title);
            box->WritePendingPdf(path);
        }
        return result;
    } catch (...) {
        box->DiscardPendingPages();
        throw;
    }
}

OutputJobResult runInsertionJob(const std::vector<OutputPage>& pages, ImageCore* box, const QString& source,
                                const QString& target, bool pdf, bool atStart, bool keepEmpty, int compression,
                                int colourFormat, const OutputJobHooks& hooks)
{
    try {
        box->ClearImage();
        box->setTiffCompressionMode(compression);
        box->setColourFormat(colourFormat);
        // In front: each page after the basket pages already in, so they keep
        // the basket's order and a skipped row never splits them.
        box->BeginInsertion(source, target, atStart ? 1 : 0, pdf);
        std::unique_ptr<ReadAhead> ahead;
        if (!pdf)
            ahead = std::make_unique<ReadAhead>(pages, readPageHeads(pages), box->workFolder());
        const OutputJobResult result = eachPage(
            pages, box, compression, colourFormat, false, hooks,
            [&](int row) { return pdf && box->InsertPageUnchanged(pages[size_t(row - 1)].pageFile); },
            [&](int) {
                if (!pdf)
                    box->SetExifTag(QStringLiteral("Software"), QStringLiteral(APP_TITLE));
                box->InsertPage();
            },
            ahead.get());
        ahead.reset();
        if (result.pages > 0 || keepEmpty)
            box->FinishInsertion();
        box->DiscardPendingPages();
        return result;
    } catch (...) {
        box->DiscardPendingPages();
        throw;
    }
}

OutputJobResult runPageJob(const std::vector<OutputPage>& pages, ImageCore* box, int compression, int colourFormat,
                           const OutputJobHooks& hooks, const std::function<void(ImageCore* box, int row)>& save)
{
    box->setColourFormat(colourFormat);
    box->setTiffCompressionMode(compression);
    // The size as loaded, before any task, for the names made from it.
    OutputJobHooks loaded = hooks;
    loaded.applyTasks = [&](ImageCore* b, int row) {
        b->setTag(QStringLiteral("%1x%2").arg(b->PixelWidth()).arg(b->PixelHeight()));
        if (hooks.applyTasks)
            hooks.applyTasks(b, row);
    };
    return eachPage(
        pages, box, compression, colourFormat, true, loaded, [](int) { return false; },
        [&](int row) { save(box, row); });
}

bool fncLoadBasketPage(const QString& pageFile, ImageCore* box)
{
    if (fncPageUnreadable(pageFile))
        return false;
    if (engineLoads(pageFile)) {
        try {
            box->OpenImageFile(pageFile);
            if (box->ImageLoaded() && !box->LoadAbandoned())
                return true;
        } catch (const RuntimeError& e) {
            // Gone or made unreadable while it was being read, or a pipe or
            // device in its place (refused unopened): left out as well.
            if (e.number() != kErrCannotDecode) {
                if (!fncPageUnreadable(pageFile))
                    throw;
                return false;
            }
        }
    }
    long w = 0, h = 0;
    QImage picture;
    try {
        picture = LoadPicRaising(pageFile, kSizeNatural, -1, -1, 0xFFFFFF, w, h);
    } catch (const std::exception&) {
        picture = QImage();
    }
    if (picture.isNull())
        return false;
    box->setBitmapHandle(picture);
    return true;
}
