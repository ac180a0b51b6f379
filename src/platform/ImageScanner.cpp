// The image box's scanner members over SANE. Every SANE call that may wait on
// the device (init, device search, open, start, read) runs on a worker thread
// while the UI thread keeps its window messages going in a local event loop;
// each image read is handed to the UI thread, put into the box and announced
// with ScannedImageReady.
#include "platform/ImageBox.h"
#include "engine/ImageCodecs.h"
#include "engine/ImageMetadata.h"
#include "engine/LazyLibraries.h"
#include "engine/WorkerThread.h"

#include <QMetaObject>
#include <QPointer>
#include <QtGlobal>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <sane/sane.h>
#include <sane/saneopts.h>
#include <vector>

namespace {
// SANE is process-wide: one open session at a time.
std::mutex saneOwnerMutex;
// Guarded by saneOwnerMutex. open() sets it before SANE is started and close() clears it after
// sane_exit(), so a second session is refused at once instead of waiting for the first.
bool saneInUse = false;

QString statusText(SANE_Status status) { return QString::fromLocal8Bit(sane_strstatus(status)); }

// Matches part of the name in either case, since devices word their sources differently:
// "Automatic Document Feeder" and "ADF Duplex" both count, "Flatbed" does not.
bool isFeederName(const char* value)
{
    const QString v = QString::fromLatin1(value);
    for (const char* word : {"ADF", "Feeder", "Duplex"})
        if (v.contains(QLatin1String(word), Qt::CaseInsensitive))
            return true;
    return false;
}
} // namespace

// One connection to SANE and to a device. The box and the worker's lambda share it, so it outlives
// a box destroyed during a wait. lastError, deviceName and optionA survive close() and can still
// be read after a failed open or a finished run.
struct ScannerSession {
    bool initialised = false;
    SANE_Handle handle = nullptr;
    QString deviceName;
    QString lastError;
    // Asks for the document feeder; a run reads it once, at its start.
    bool optionA = false;
    // Atomic because the UI thread sets it while the worker polls it between reads.
    std::atomic<bool> cancel{false};

    ~ScannerSession() { close(); }

    // Called with no other thread touching the session.
    void close()
    {
        // The handle goes first: after sane_exit() it is no longer valid. Both steps reset what
        // they test, so a second close(), such as the destructor's after a run, does nothing.
        if (handle) {
            sane_close(handle);
            handle = nullptr;
        }
        if (initialised) {
            sane_exit();
            initialised = false;
            // Given up only after sane_exit(), so no other session can start SANE while this one
            // is still ending it.
            std::lock_guard<std::mutex> lock(saneOwnerMutex);
            saneInUse = false;
        }
    }

    // Worker side of TwainReady.
    bool open()
    {
        {
            // The lock covers the flag alone. Held any longer, it would make another window wait
            // through the device search, and close() in the failure paths below would lock the
            // same mutex twice.
            std::lock_guard<std::mutex> lock(saneOwnerMutex);
            if (saneInUse) {
                lastError = QStringLiteral("The scanner is in use by another window.");
                return false;
            }
            // From here on a failure must give the claim back: by hand while initialised is false,
            // because close() then skips that part, and through close() afterwards.
            saneInUse = true;
        }
        try {
            zv_lazy_require_sane();
        } catch (const RuntimeError& e) {
            std::lock_guard<std::mutex> lock(saneOwnerMutex);
            saneInUse = false;
            lastError = e.description() + QLatin1Char('.'); // the package to install
            return false;
        }
        SANE_Int version = 0;
        const SANE_Status init = sane_init(&version, nullptr);
        if (init != SANE_STATUS_GOOD) {
            std::lock_guard<std::mutex> lock(saneOwnerMutex);
            saneInUse = false;
            lastError = QStringLiteral("The scanner interface could not be started (%1).").arg(statusText(init));
            return false;
        }
        initialised = true;
        // A device named in the environment is used as it stands and saves the search; otherwise
        // the first device found is taken.
        QByteArray name = qgetenv("SANE_DEFAULT_DEVICE");
        if (name.isEmpty()) {
            const SANE_Device** list = nullptr;
            // SANE_FALSE lets the search include network devices. The list ends with a null entry,
            // so a null list[0] means nothing was found. It belongs to SANE, hence the copy of the
            // name.
            const SANE_Status found = sane_get_devices(&list, SANE_FALSE);
            if (found == SANE_STATUS_GOOD && list && list[0])
                name = list[0]->name;
        }
        if (name.isEmpty()) {
            lastError = QStringLiteral("No scanner was found.");
            close();
            return false;
        }
        const SANE_Status opened = sane_open(name.constData(), &handle);
        if (opened != SANE_STATUS_GOOD) {
            // Makes sure close() does not pass on whatever a failed sane_open() left in the
            // handle.
            handle = nullptr;
            lastError = QStringLiteral("The scanner \"%1\" could not be opened (%2).")
                            .arg(QString::fromLocal8Bit(name), statusText(opened));
            close();
            return false;
        }
        deviceName = QString::fromLocal8Bit(name);
        return true;
    }

    // Selects the device's feeder as source when it offers one; true when it did.
    bool selectFeeder()
    {
        // Option 0 holds the number of options, so the walk starts at 1; a null descriptor marks
        // the end.
        for (SANE_Int i = 1;; ++i) {
            const SANE_Option_Descriptor* d = sane_get_option_descriptor(handle, i);
            if (!d)
                return false;
            if (!d->name || std::strcmp(d->name, SANE_NAME_SCAN_SOURCE) != 0 || d->type != SANE_TYPE_STRING ||
                d->constraint_type != SANE_CONSTRAINT_STRING_LIST || !SANE_OPTION_IS_SETTABLE(d->cap))
                continue;
            for (const SANE_String_Const* v = d->constraint.string_list; v && *v; ++v) {
                if (!isFeederName(*v))
                    continue;
                // The buffer has the option's full size, as the backend may write the value it
                // really set back into it. With size 20 and "ADF" it is max(20, 4) = 20 bytes, and
                // the zero fill ends the string.
                std::vector<char> value(size_t(qMax<SANE_Int>(d->size, SANE_Int(std::strlen(*v) + 1))), 0);
                std::memcpy(value.data(), *v, std::strlen(*v));
                // The first feeder name decides. If the device refuses it the result is false, and
                // the run then takes a single page like a flatbed.
                return sane_control_option(handle, i, SANE_ACTION_SET_VALUE, value.data(), nullptr) == SANE_STATUS_GOOD;
            }
            return false;
        }
    }

    // Dots per inch as the device reports them, or 0 when it has no such option, the query fails
    // or the type is not a number.
    int resolution()
    {
        for (SANE_Int i = 1;; ++i) {
            const SANE_Option_Descriptor* d = sane_get_option_descriptor(handle, i);
            if (!d)
                return 0;
            if (!d->name || std::strcmp(d->name, SANE_NAME_SCAN_RESOLUTION) != 0 ||
                d->size < SANE_Int(sizeof(SANE_Word)))
                continue;
            SANE_Word w = 0;
            if (sane_control_option(handle, i, SANE_ACTION_GET_VALUE, &w, nullptr) != SANE_STATUS_GOOD)
                return 0;
            // Fixed-point words carry 16 fraction bits: 300 dpi arrives as 19660800 and SANE_UNFIX
            // turns it back into 300.0.
            if (d->type == SANE_TYPE_FIXED)
                return qRound(SANE_UNFIX(w));
            return d->type == SANE_TYPE_INT ? int(w) : 0;
        }
    }
};

namespace {
struct Frame {
    SANE_Parameters p{};
    QByteArray data;
};

// One image of one or three frames as a picture the engine holds; the colour
// format code it arrives in (6 bilevel, 2 grey, 0 colour). Null when the
// layout is not one we can show.
QImage imageFromFrames(const std::vector<Frame>& frames, int& colourFormat)
{
    if (frames.empty())
        return QImage();
    const SANE_Parameters& p = frames.front().p;
    const int width = p.pixels_per_line;
    const int bpl = p.bytes_per_line;
    if (width <= 0 || bpl <= 0)
        return QImage();
    // Counted from the bytes received, because a device may not know the height beforehand and
    // reports -1 lines. A partial last line is dropped: 1050 bytes at 100 per line give 10 lines.
    const int lines = int(frames.front().data.size() / bpl);
    // Multiplied in 64 bits so that large sizes cannot wrap past the limit, and tested before any
    // picture is allocated.
    if (lines <= 0 || qint64(width) * lines > kMaxPixels)
        return QImage();
    // 16-bit samples come in the machine's byte order; the high byte is kept.
    auto sample = [](const uchar* line, int index, int depth) -> uchar {
        // index counts samples, not bytes: sample 3 starts at byte 6, and 0xABCD becomes 0xAB. The
        // copy avoids reading a 16-bit value at an odd address.
        if (depth == 16) {
            quint16 v;
            std::memcpy(&v, line + 2 * index, 2);
            return uchar(v >> 8);
        }
        return line[index];
    };
    if (frames.size() == 1 && p.format == SANE_FRAME_GRAY) {
        const auto* src = reinterpret_cast<const uchar*>(frames.front().data.constData());
        if (p.depth == 1) {
            QImage img(width, lines, QImage::Format_Mono);
            img.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)}); // SANE: 1 is black
            // Ten pixels need two bytes. Both sides may pad their lines differently, so lines are
            // copied one by one, no longer than the shorter of the two. The bit order is the same,
            // leftmost pixel in the highest bit.
            const int bytes = (width + 7) / 8;
            for (int y = 0; y < lines; ++y)
                std::memcpy(img.scanLine(y), src + qint64(y) * bpl, size_t(qMin(bytes, bpl)));
            colourFormat = 6;
            return img;
        }
        if (p.depth != 8 && p.depth != 16)
            return QImage();
        QImage img(width, lines, QImage::Format_Grayscale8);
        for (int y = 0; y < lines; ++y) {
            uchar* out = img.scanLine(y);
            const uchar* line = src + qint64(y) * bpl;
            for (int x = 0; x < width; ++x)
                out[x] = sample(line, x, p.depth);
        }
        colourFormat = 2;
        return img;
    }
    if (p.depth != 8 && p.depth != 16)
        return QImage();
    QImage img(width, lines, QImage::Format_RGB888);
    if (frames.size() == 1 && p.format == SANE_FRAME_RGB) {
        const auto* src = reinterpret_cast<const uchar*>(frames.front().data.constData());
        for (int y = 0; y < lines; ++y) {
            uchar* out = img.scanLine(y);
            const uchar* line = src + qint64(y) * bpl;
            // Samples come as red, green, blue per pixel, just as RGB888 stores them, so one run
            // over 3 * width samples does.
            for (int x = 0; x < 3 * width; ++x)
                out[x] = sample(line, x, p.depth);
        }
        colourFormat = 0;
        return img;
    }
    // Three-pass devices send one frame per channel.
    img.fill(Qt::black);
    for (const Frame& f : frames) {
        // The frame's own format picks the channel, so the passes may come in any order. Pixel 5
        // of a green frame lands in byte 3 * 5 + 1 = 16. A channel without a frame keeps the zero
        // of the black fill.
        int channel = -1;
        switch (f.p.format) {
        case SANE_FRAME_RED:
            channel = 0;
            break;
        case SANE_FRAME_GREEN:
            channel = 1;
            break;
        case SANE_FRAME_BLUE:
            channel = 2;
            break;
        default:
            return QImage();
        }
        // The picture was sized from the first frame and every pass is read with its line layout,
        // so a pass of another width or with fewer lines is turned down.
        if (f.p.pixels_per_line != width || f.p.bytes_per_line != bpl || f.data.size() / bpl < lines)
            return QImage();
        const auto* src = reinterpret_cast<const uchar*>(f.data.constData());
        for (int y = 0; y < lines; ++y) {
            uchar* out = img.scanLine(y);
            const uchar* line = src + qint64(y) * bpl;
            for (int x = 0; x < width; ++x)
                out[3 * x + channel] = sample(line, x, f.p.depth);
        }
    }
    colourFormat = 0;
    return img;
}
} // namespace

// Opens the device on the worker unless the session already holds one. False during an acquisition
// leaves TwainLastError() as it was; after a failed open that text tells why.
bool ImageBox::TwainReady()
{
    if (acquiring_)
        return false;
    if (scanner_ && scanner_->handle)
        return true;
    // A session without a device keeps the options put on it.
    if (!scanner_)
        scanner_ = std::make_shared<ScannerSession>();
    // A copy of its own, so the session stays alive for the worker even if the box goes away while
    // messages are handled. Nothing after the wait touches the box.
    std::shared_ptr<ScannerSession> session = scanner_;
    session->lastError.clear();
    session->deviceName.clear();
    bool ok = false;
    subRunOnWorker([session, &ok] { ok = session->open(); }, QStringLiteral("scanner"));
    return ok;
}

QString ImageBox::TwainLastError() const { return scanner_ ? scanner_->lastError : QString(); }

QString ImageBox::TwainDeviceName() const { return scanner_ ? scanner_->deviceName : QString(); }

void ImageBox::setTwainOptionA(bool on)
{
    if (!scanner_)
        scanner_ = std::make_shared<ScannerSession>();
    // May be set before any device is open: the session made here has no handle, and TwainReady()
    // later opens that same session.
    scanner_->optionA = on;
}

void ImageBox::setTwainOptionB(bool) {}
void ImageBox::setTwainOptionC(bool) {}

void ImageBox::CancelAcquire()
{
    // Only raises the flag. The worker sees it after the current sane_read() returns or before the
    // next page, and drops the page it was reading.
    if (scanner_)
        scanner_->cancel = true;
}

void ImageBox::receiveScannedImage(const QImage& image, int colourFormat, int dpi)
{
    // File data, path and orientation state belong to the previous picture and must not be carried
    // over to the scan.
    metadata_ = ImageMetadata();
    sourcePath_.clear();
    sourceFormat_.clear();
    sourcePage_ = 0;
    orientationApplied_ = false;
    // One resolution serves both axes; it is 0 when the scanner gave none.
    dpiX_ = dpiY_ = dpi;
    const QImage kept = imagecodecs::normalized(image);
    replaceImage(kept, depthOfFormat(kept));
    // A scan arrives in its own format; a G4 set for a bilevel page must not
    // reach the next colour page.
    colourFormat_ = colourFormat;
    tiffCompression_ = 0;
    // The run starts it at 0, so the first page is number 1. Raised before the signal, so that a
    // listener sees the picture and its number together.
    ++acquiredImageNumber_;
    Q_EMIT ScannedImageReady();
}

// Runs one acquisition and returns when the worker is done. Pages arrive through
// receiveScannedImage() in between, and those already handed over stay valid when a later page
// fails and the error is raised.
void ImageBox::AcquireFromScanner()
{
    if (acquiring_)
        RAISE_ERROR(kErrBadArgument, QStringLiteral("An acquisition is already running"));
    if (!TwainReady())
        RAISE_ERROR(kErrFileAccess, TwainLastError());
    // Set before the wait, because its event loop can deliver another click on the scan button;
    // that call is then refused.
    acquiring_ = true;
    acquiredImageNumber_ = 0;
    std::shared_ptr<ScannerSession> session = scanner_;
    // The session is reused between runs, so a cancel from the last one would otherwise end this
    // one at once.
    session->cancel = false;
    QPointer<ImageBox> self(this);
    // Written by the worker and read only after the wait; SANE_STATUS_GOOD means there is nothing
    // to report.
    SANE_Status failure = SANE_STATUS_GOOD;

    subRunOnWorker(
        [session, self, &failure] {
            const SANE_Handle h = session->handle;
            const bool feeder = session->optionA && session->selectFeeder();
            // Read after the source is chosen, since setting one SANE option can change others.
            const int dpi = session->resolution();
            std::vector<SANE_Byte> buffer(64 * 1024);
            // One turn per page; the loop inside takes one turn per frame of that page.
            for (;;) {
                if (session->cancel)
                    break;
                std::vector<Frame> frames;
                // Also set by errors and by an empty feeder: it means that this turn yields no
                // picture and the run ends.
                bool cancelled = false;
                for (;;) {
                    const SANE_Status started = sane_start(h);
                    if (started != SANE_STATUS_GOOD) {
                        // An empty feeder ends a run normally once it gave pages.
                        if (!(started == SANE_STATUS_NO_DOCS && feeder) && started != SANE_STATUS_CANCELLED)
                            failure = started;
                        cancelled = true;
                        break;
                    }
                    Frame f;
                    // Asked anew for each frame, as the values are exact only once sane_start()
                    // has succeeded.
                    if (sane_get_parameters(h, &f.p) != SANE_STATUS_GOOD) {
                        failure = SANE_STATUS_IO_ERROR;
                        cancelled = true;
                        break;
                    }
                    if (f.p.lines > 0 && f.p.bytes_per_line > 0)
                        f.data.reserve(qint64(f.p.lines) * f.p.bytes_per_line);
                    SANE_Status st = SANE_STATUS_GOOD;
                    while (!session->cancel) {
                        SANE_Int got = 0;
                        st = sane_read(h, buffer.data(), SANE_Int(buffer.size()), &got);
                        if (st != SANE_STATUS_GOOD)
                            break;
                        f.data.append(reinterpret_cast<const char*>(buffer.data()), got);
                        // Six bytes hold a pixel of three 16-bit samples, the widest layout
                        // imageFromFrames() takes. This stops a device that never ends its frame,
                        // leaving st at GOOD.
                        if (f.data.size() > kMaxPixels * 6)
                            break;
                    }
                    // Must come before the status test: a cancelled loop can also leave st at
                    // GOOD, which would then be reported as a lack of memory.
                    if (session->cancel) {
                        cancelled = true;
                        break;
                    }
                    // End of file is how a frame ends normally; GOOD can only mean that the size
                    // limit broke the loop.
                    if (st != SANE_STATUS_EOF) {
                        failure = st == SANE_STATUS_GOOD ? SANE_STATUS_NO_MEM : st;
                        cancelled = true;
                        break;
                    }
                    // False for all but the last pass of a three-pass device, which makes the loop
                    // call sane_start() again for the next colour.
                    const bool last = f.p.last_frame;
                    frames.push_back(std::move(f));
                    if (last)
                        break;
                }
                if (cancelled)
                    break;
                int code = 0;
                const QImage image = imageFromFrames(frames, code);
                if (image.isNull()) {
                    failure = SANE_STATUS_INVAL;
                    break;
                }
                if (self)
                    QMetaObject::invokeMethod(
                        self.data(),
                        [self, image, code, dpi] {
                            // Tested again when the call runs, as the box may have been destroyed
                            // since it was queued.
                            if (self)
                                self->receiveScannedImage(image, code, dpi);
                        },
                        Qt::QueuedConnection);
                // A flatbed gives one page per run.
                if (!feeder)
                    break;
            }
            // All ways out of the page loop lead here. SANE needs this call to end a scan or a
            // feeder batch before the handle is used again.
            sane_cancel(h);
        },
        QStringLiteral("scanner"), [session] { session->cancel = true; });

    // The box was destroyed during the wait: its members are off limits, and the session closes
    // itself when its last owner lets go.
    if (!self)
        return;
    acquiring_ = false;
    // The next run looks for the device again (it may have been unplugged).
    session->close();
    // Raised last, so that an error leaves neither the busy flag set nor the device open.
    if (failure != SANE_STATUS_GOOD)
        RAISE_ERROR(kErrFileAccess, QStringLiteral("The scanner reported an error: %1").arg(statusText(failure)));
}
