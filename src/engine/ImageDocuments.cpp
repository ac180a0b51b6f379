// The engine's writing side: pending multipage documents, insertion into
// existing TIFF and PDF files, single-page saving and the output settings.
#include "engine/Fd.h"
#include "engine/ImageEditChecks.h"
#include "engine/FileKinds.h"
#include "engine/ImageCore.h"
#include "engine/ImageOutput.h"
#include "engine/TiffWriting.h"

#include "engine/FileReplace.h"
#include "engine/FreeImageCodec.h"
#include "engine/ImageCodecs.h"
#include "engine/ImageMetadata.h"
#include "engine/LazyLibraries.h"
#include "engine/LibraryHandles.h"
#include "engine/PictureFile.h"
#include "engine/VipsCodec.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <optional>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <set>
#include <tiff.h>
#include <unistd.h>

using namespace imageoutput;

namespace {

// Page image data kept out of memory until the document is written: each
// image stream is read back while writing, so a pending document holds only
// its small objects in memory, whatever its number of pages. Data made here
// waits in a work file; a page file that goes in as it is, is read from the
// file itself, once.
class SpilledStreams : public QPDFObjectHandle::StreamDataProvider, public PdfStreamFiles {
public:
    explicit SpilledStreams(const QString& path) : file_(path) {}
    ~SpilledStreams() override
    {
        file_.close();
        filereplace::removeWorkFile(file_.fileName());
    }
    bool open() { return file_.open(QIODevice::ReadWrite | QIODevice::Truncate); }
    // The stream's data is the image's: its page file, or a copy in the work file.
    void place(QPDFObjectHandle stream, QPDFObjectHandle filter, QPDFObjectHandle parms, const PdfImage& img,
               const std::shared_ptr<SpilledStreams>& self)
    {
        if (!img.sourceFile.isEmpty()) {
            pieces_[stream.getObjGen()] = {img.sourceOffset, img.sourceSize, img.sourceFile, img.sourceStamp};
        } else {
            const qint64 at = file_.size();
            if (!file_.seek(at) || file_.write(img.data) != img.data.size() || !file_.flush())
                throw EngineError(kErrFileAccess,
                                  QStringLiteral("Cannot write in the work folder: %1").arg(file_.errorString()));
            pieces_[stream.getObjGen()] = {at, img.data.size(), QString(), {}};
        }
        stream.replaceStreamData(self, filter, parms);
        // The data is encoded as its filter says: qpdf takes it as it is. A
        // stream it would filter it asks for twice, once to try and once as it is.
        stream.setFilterOnWrite(false);
    }
    PdfImageData placer(const PdfImage& img, const std::shared_ptr<SpilledStreams>& self)
    {
        return [this, &img, self](QPDFObjectHandle stream, QPDFObjectHandle filter, QPDFObjectHandle parms) {
            place(stream, filter, parms, img, self);
        };
    }
    qint64 dataSize(int objectId, int generation) const override
    {
        const auto it = pieces_.find(QPDFObjGen(objectId, generation));
        return it == pieces_.end() ? -1 : it->second.size;
    }
    void copyData(int objectId, int generation, const std::function<void(int fd, qint64 at)>& copy) override
    {
        const Piece& piece = pieceOf(QPDFObjGen(objectId, generation));
        QFile source(piece.file);
        QFile* in = open(piece, source);
        copy(in->handle(), piece.at);
    }
    void provideStreamData(QPDFObjGen const& og, Pipeline* pipeline) override
    {
        const Piece& piece = pieceOf(og);
        QFile source(piece.file);
        QFile* in = open(piece, source);
        if (!in->seek(piece.at))
            throw std::runtime_error(QStringLiteral("the page data of %1 cannot be read back")
                                         .arg(piece.file.isEmpty() ? QStringLiteral("the work folder") : piece.file)
                                         .toStdString());
        // Handed over whole: qpdf gathers every stream in one buffer anyway,
        // and one piece saves it growing that buffer step by step.
        if (qint64(buffer_.size()) < piece.size)
            buffer_.resize(size_t(piece.size));
        qint64 got = 0;
        while (got < piece.size) {
            const qint64 n = in->read(buffer_.data() + got, piece.size - got);
            if (n <= 0)
                throw std::runtime_error(QStringLiteral("the page data of %1 cannot be read back")
                                             .arg(piece.file.isEmpty() ? QStringLiteral("the work folder") : piece.file)
                                             .toStdString());
            got += n;
        }
        pipeline->write(reinterpret_cast<unsigned char*>(buffer_.data()), size_t(piece.size));
        pipeline->finish();
    }

private:
    struct Piece {
        qint64 at; // in the work file, or in `file`
        qint64 size;
        QString file;      // empty: in the work file
        SourceStamp stamp; // of `file` when its page was added
    };
    const Piece& pieceOf(QPDFObjGen og) const
    {
        const auto it = pieces_.find(og);
        if (it == pieces_.end())
            throw std::runtime_error("the page data in the work folder is missing");
        return it->second;
    }
    // The file the piece lies in, opened in source when it is a page file.
    QFile* open(const Piece& piece, QFile& source)
    {
        if (piece.file.isEmpty())
            return &file_;
        // The page was made from the file as it was then; it must still be that file.
        if (!picturefile::tryOpen(source, piece.file, QIODevice::Unbuffered).isEmpty() ||
            !(sourceStamp(source) == piece.stamp))
            throw std::runtime_error(
                QStringLiteral("%1 was changed or replaced after its page was added").arg(piece.file).toStdString());
        return &source;
    }
    QFile file_;
    std::map<QPDFObjGen, Piece> pieces_;
    std::vector<char> buffer_;
};

} // namespace

class DocumentInsertion;

struct PendingDocuments {
    QString tiffPath;
    TiffPtr tiff;
    int tiffPages = 0;
    bool tiffBig = false;     // BigTIFF, once the pages outgrow a classic TIFF
    bool tiffPlanBig = false; // the planned pages may outgrow it: BigTIFF from the start
    std::unique_ptr<QPDF> pdf;
    std::shared_ptr<SpilledStreams> pdfData;
    PdfProfiles pdfProfiles;
    int pdfPages = 0;
    std::unique_ptr<DocumentInsertion> insertion;

    ~PendingDocuments();
    void dropTiff()
    {
        tiff.reset();
        filereplace::removeWorkFile(tiffPath);
        tiffPath.clear();
        tiffPages = 0;
        tiffBig = false;
        tiffPlanBig = false;
    }
    void dropPdf()
    {
        pdf.reset();
        pdfData.reset();
        pdfProfiles = PdfProfiles();
        pdfPages = 0;
    }
};

namespace {

QByteArray encodeWithQt(const QImage& image, const char* format, int quality, int dpiX, int dpiY)
{
    QImage out = image;
    const int dx = dpiX > 0 ? dpiX : 72;
    const int dy = dpiY > 0 ? dpiY : dx;
    out.setDotsPerMeterX(int(std::lround(dx / 0.0254)));
    out.setDotsPerMeterY(int(std::lround(dy / 0.0254)));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality > 0)
        writer.setQuality(quality);
    if (!writer.write(out))
        RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot encode the image: %1").arg(writer.errorString()));
    return bytes;
}

QByteArray encodePsd(const OutPage& page, int dpiX, int dpiY)
{
    const bool grey = page.kind == OutPage::Kind::Grey || page.kind == OutPage::Kind::Bilevel;
    const QImage img = grey ? toQImage(page).convertToFormat(QImage::Format_Grayscale8)
                            : toQImage(page).convertToFormat(QImage::Format_RGB888);
    return imagecodecs::psdOf(img, grey, dpiX, dpiY);
}

bool sameFile(const QString& a, const QString& b)
{
    const QFileInfo fa(a), fb(b);
    if (!fa.exists() || !fb.exists())
        return false;
    return fa.canonicalFilePath() == fb.canonicalFilePath();
}

} // namespace

// ---------------------------------------------------------------- settings

void ImageCore::setColourFormat(int code)
{
    if (code < -1 || code > 6)
        RAISE_ERROR(kErrBadArgument, QStringLiteral("Invalid colour format: %1").arg(code));
    colourFormat_ = code;
    outputSettingsPut_ = true;
}

void ImageCore::setTiffCompressionMode(int mode)
{
    if (mode < 0 || mode > 2)
        RAISE_ERROR(kErrBadArgument, QStringLiteral("Invalid TIFF compression: %1").arg(mode));
    tiffCompression_ = mode;
    outputSettingsPut_ = true;
}

void ImageCore::setJpegSaveQuality(int quality)
{
    if (quality < 1 || quality > 100)
        RAISE_ERROR(kErrOutOfRange, QStringLiteral("Invalid JPEG quality: %1").arg(quality));
    jpegQuality_ = quality;
}

// ---------------------------------------------------------------- page encoding

namespace {

// The image as a PDF image: the source JPEG itself when the pixels are still
// those of the file and the colour format asks for no other form.
PdfImage pdfImageOfPixels(const ImageCore& core, int colourFormat)
{
    const QByteArray jpeg = core.sourceJpegBytes();
    if (!jpeg.isEmpty() && core.unchangedSinceLoad()) {
        PdfImage img;
        if (jpegColoursKept(jpegComponents(jpeg), colourFormat)) {
            if (!core.orientationApplied()) {
                if (pdfImageOfJpeg(jpeg, core.PixelWidth(), core.PixelHeight(), &img))
                    return img;
            } else {
                // Shown upright by turning (and mirroring) the page, not by new pixels.
                int rotate = 0;
                bool mirror = false;
                const bool placed = pagePlacementOfOrientation(fncExifOrientation(core.metadata()), &rotate, &mirror) &&
                                    (rotate != 0 || mirror);
                const bool turned = rotate == 90 || rotate == 270;
                if (placed && pdfImageOfJpeg(jpeg, turned ? core.PixelHeight() : core.PixelWidth(),
                                             turned ? core.PixelWidth() : core.PixelHeight(), &img)) {
                    img.rotate = rotate;
                    img.mirror = mirror;
                    return img;
                }
            }
        }
    }
    // A bilevel G4 page keeps its fax data in any format that keeps it bilevel.
    if (g4BilevelKept(colourFormat) && core.unchangedSinceLoad() && core.sourceFormat() == QLatin1String("tiff") &&
        core.PictureObject().depth() == 1) {
        PdfImage img;
        if (pdfImageOfG4Tiff(core.sourcePath(), core.sourcePage(), &img) && img.width == core.PixelWidth() &&
            img.height == core.PixelHeight())
            return img;
        // Strips that cannot be joined into one fax stream: still one bit a
        // pixel, as the kept fax data would be, never 24.
        return pdfImageOf(reduce(core.PictureObject(), -1));
    }
    return pdfImageOf(reduce(core.PictureObject(), colourFormat));
}

// The image as a PDF image, with the source's profile when its colours fit it.
PdfImage pdfImageFor(const ImageCore& core, int colourFormat)
{
    PdfImage img = pdfImageOfPixels(core, colourFormat);
    img.icc = core.metadata().icc;
    return img;
}

// A PDF of the image alone, in memory.
QByteArray onePagePdf(const ImageCore& core, int colourFormat)
{
    const PdfImage img = pdfImageFor(core, colourFormat);
    zv_lazy_require_gnutls(); // called from inside qpdf, which could reword the error
    try {
        QPDF doc;
        doc.emptyPDF();
        QPDFPageObjectHelper page(makePdfImagePage(doc, img, core.dpiX(), core.dpiY()));
        QPDFPageDocumentHelper(doc).addPage(page, false);
        setNewPdfInfo(doc, core.DocumentTitle());
        return writePdf(doc);
    } catch (const EngineError&) {
        throw;
    } catch (const std::exception& e) {
        RAISE_ERROR(kErrFileAccess,
                    QStringLiteral("Cannot make the PDF page: %1").arg(QString::fromLocal8Bit(e.what())));
    }
}

// Anything qpdf throws while reading is damage in the file.
template <typename F>
auto readingPdf(F&& f)
{
    try {
        return f();
    } catch (const EngineError&) {
        throw;
    } catch (const std::exception& e) {
        RAISE_ERROR(kErrCannotDecode,
                    QStringLiteral("Cannot read the PDF file: %1").arg(QString::fromLocal8Bit(e.what())));
    }
}

} // namespace

// ---------------------------------------------------------------- pending documents

int ImageCore::pendingTiffPages() const { return pending_ ? pending_->tiffPages : 0; }

int ImageCore::pendingPdfPages() const { return pending_ ? pending_->pdfPages : 0; }

namespace {

// A new work file for pending pages. Not *.tif: the basket's clean-up
// deletes those in the work folder.
QString newPendingTiffPath(const QString& workFolder)
{
    const QString folder = workFolder.isEmpty() ? QDir::tempPath() : workFolder;
    // Not *.tif: the basket's clean-up deletes those in the work folder.
    return filereplace::createWorkFile(folder, QStringLiteral("pages"));
}

// The pending pages move into a BigTIFF when the next page could take the
// file past what 32-bit offsets reach; smaller documents stay classic TIFF,
// which every reader opens.
void makeRoomForPage(PendingDocuments& p, const OutPage& page, const QString& workFolder)
{
    if (p.tiffBig || QFileInfo(p.tiffPath).size() + tiffPageBound(page) <= classicTiffLimit())
        return;
    p.tiff.reset();
    if (p.tiffPages == 0) {
        p.tiff = openTiffQuiet(p.tiffPath, "w8");
    } else {
        const QString big = newPendingTiffPath(workFolder);
        try {
            p.tiff = copyTiffPagesToBigTiff(p.tiffPath, big);
        } catch (...) {
            filereplace::removeWorkFile(big);
            throw;
        }
        filereplace::removeWorkFile(p.tiffPath);
        p.tiffPath = big;
    }
    if (!p.tiff)
        RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot write %1").arg(p.tiffPath));
    p.tiffBig = true;
}

} // namespace

void ImageCore::PlanPendingTiff(const std::vector<QSize>& pageSizes)
{
    PendingDocuments& p = pendingDocuments();
    if (p.tiff)
        return; // the first page fixed the format
    // Moving a large document into a BigTIFF later copies every page written
    // so far; from the headers the format is known before the first page.
    qint64 bound = 16; // the header
    for (const QSize& size : pageSizes) {
        if (bound > classicTiffLimit())
            break;
        if (size.isValid())
            bound += tiffPageBound(size, colourFormat_, tiffCompression_ == 2);
    }
    p.tiffPlanBig = bound > classicTiffLimit();
}

PendingDocuments& ImageCore::pendingDocuments()
{
    if (!pending_)
        pending_ = std::make_shared<PendingDocuments>();
    return *pending_;
}

namespace {

// The pending TIFF's next page, of the form `shape` gives, written by
// `write` (false: it wrote nothing). A document with a broken page is dropped.
template <typename Shape, typename Write>
void addPendingTiffPage(PendingDocuments& p, const QString& workFolder, Shape&& shape, Write&& write)
{
    try {
        const OutPage page = shape();
        if (!p.tiff) {
            p.tiffPath = newPendingTiffPath(workFolder);
            p.tiff = openTiffQuiet(p.tiffPath, p.tiffPlanBig ? "w8" : "w");
            if (!p.tiff)
                RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot write %1").arg(p.tiffPath));
            p.tiffBig = p.tiffPlanBig;
        }
        makeRoomForPage(p, page, workFolder);
        if (!write(p.tiff.get(), page))
            return;
        filereplace::startWriteback(tiffDescriptor(p.tiff.get()));
        ++p.tiffPages;
    } catch (...) {
        // A document with a broken page must not reach the next run.
        // Measured before the work file goes and gives its room back.
        std::exception_ptr diskFull;
        try {
            if (!p.tiffPath.isEmpty())
                filereplace::raiseIfDiskFull(p.tiffPath, p.tiffPath);
        } catch (const filereplace::WriteError&) {
            diskFull = std::current_exception();
        }
        p.dropTiff();
        if (diskFull)
            std::rethrow_exception(diskFull);
        throw;
    }
}

} // namespace

// A colour JPEG page decoded ahead: its packed, turned rows in a work file.
struct SpooledTiffPage {
    std::unique_ptr<imagecodecs::SpilledJpegRows> rows;
    ImageMetadata meta;
    int dpiX = 0, dpiY = 0;
};

namespace {

// Whether pages go into the TIFF as 24-bit rows exactly as decoded.
bool straightTiffPages(int compression, int colourFormat)
{
    return compression != 2 && (colourFormat == 0 || colourFormat == -1);
}

// A CMYK JPEG as the loader reads it: through the profile it carries, read
// from source a band at a time, or without one as Qt's reader makes it
// (from the whole file, which is then read).
imagecodecs::JpegRows streamCmykJpegRows(QFile& source, QImageIOHandler::Transformations turn,
                                         const QString& workFolder, const std::function<void(int, int)>& begin,
                                         const std::function<void(const uchar*, int)>& sink)
{
    const imagecodecs::JpegRows made =
        imagecodecs::streamCmykJpegFileRows(source.handle(), turn, workFolder, begin, sink);
    if (made != imagecodecs::JpegRows::Refused)
        return made;
    if (!source.seek(0))
        return imagecodecs::JpegRows::Refused;
    return imagecodecs::streamPlainCmykJpegRows(source.readAll(), turn, workFolder, begin, sink);
}

} // namespace

void ImageCore::AppendTiffPage(int /*index*/)
{
    requireImage(image_);
    appendTiffPage(image_, metadata_, dpiX_, dpiY_);
}

void ImageCore::appendTiffPage(const QImage& image, const ImageMetadata& metadata, int dpiX, int dpiY)
{
    const bool bilevel = tiffCompression_ == 2;
    const bool straight = rgbRowsStraight(image, colourFormat_, bilevel);
    addPendingTiffPage(
        pendingDocuments(), workFolder_,
        [&]() {
            return straight ? rgbShapeOf(image)
                   : image.format() == QImage::Format_RGB888
                       ? reduce(imagecodecs::normalized(image), colourFormat_, bilevel)
                       : reduce(image, colourFormat_, bilevel);
        },
        [&](TIFF* tif, const OutPage& page) {
            const TiffPageOptions options{tiffCompression_, dpiX, dpiY, true, &metadata, metadata.icc};
            if (straight)
                writeTiffPage(tif, image, options);
            else
                writeTiffPage(tif, page, options);
            return true;
        });
}

bool ImageCore::AppendTiffPageStraight(const QString& path)
{
    if (!straightTiffPages(tiffCompression_, colourFormat_))
        return false;
    QByteArray bytes;
    ImageMetadata meta;
    int dpiX = 0, dpiY = 0, turnFlags = 0;
    QFile cmykSource;
    if (!straightJpegSource(path, bytes, meta, dpiX, dpiY, turnFlags, &cmykSource))
        return false;
    const auto turn = QImageIOHandler::Transformations::fromInt(turnFlags);
    const int components = jpegComponents(bytes);
    const bool grey = components == 1, upright = turn == QImageIOHandler::TransformationNone;
    // As it is, a grey JPEG stays grey.
    const bool greyKept = grey && colourFormat_ == -1;
    bool refused = false;
    addPendingTiffPage(
        pendingDocuments(), workFolder_,
        [&]() {
            // From the bytes read, not the name again.
            const QSize size = imagecodecs::readJpegHeadFacts(bytes).size;
            const bool across = turn.testFlag(QImageIOHandler::TransformationRotate90);
            OutPage shape;
            shape.kind = greyKept ? OutPage::Kind::Grey : OutPage::Kind::Rgb;
            shape.width = across ? size.height() : size.width();
            shape.height = across ? size.width() : size.height();
            return shape;
        },
        [&](TIFF* tif, const OutPage&) {
            const TiffPageOptions options{tiffCompression_, dpiX, dpiY, true, &meta, meta.icc};
            std::optional<PackedRowsWriter> rows;
            const auto begin = [&](int w, int h) { rows.emplace(tif, w, h, options, greyKept); };
            // A turned grey page comes as 24-bit rows; kept grey, it takes one sample of each pixel.
            std::vector<uchar> greyBand;
            const std::function<void(const uchar*, int)> sink = [&](const uchar* band, int count) {
                if (!greyKept || (grey && upright)) {
                    rows->add(band, count);
                    return;
                }
                greyBand.resize(size_t(count) * size_t(rows->width()));
                for (size_t i = 0; i < greyBand.size(); ++i)
                    greyBand[i] = band[3 * i];
                rows->add(greyBand.data(), count);
            };
            const imagecodecs::JpegRows made =
                components == 4   ? streamCmykJpegRows(cmykSource, turn, workFolder_, begin, sink)
                : grey && upright ? imagecodecs::streamGreyJpegRows(bytes, greyKept, begin, sink)
                                  : imagecodecs::streamColourJpegRows(bytes, turn, workFolder_, begin, sink);
            if (made == imagecodecs::JpegRows::Refused) {
                refused = true;
                return false;
            }
            // Part of the page is in the file already: the document cannot take this page.
            if (made == imagecodecs::JpegRows::Broken)
                RAISE_ERROR(kErrCannotDecode, QStringLiteral("Cannot decode %1 after its first rows").arg(path));
            rows->finish();
            return true;
        });
    return !refused;
}

std::shared_ptr<const SpooledTiffPage> ImageCore::SpoolTiffPageStraight(const QString& path) const
{
    if (!straightTiffPages(tiffCompression_, colourFormat_))
        return {};
    auto page = std::make_shared<SpooledTiffPage>();
    QByteArray bytes;
    int turnFlags = 0;
    if (!straightJpegSource(path, bytes, page->meta, page->dpiX, page->dpiY, turnFlags))
        return {};
    // Spooled rows are 24-bit: a grey page kept grey is left to the writer.
    if (colourFormat_ != 0 && jpegComponents(bytes) == 1)
        return {};
    page->rows =
        imagecodecs::spillColourJpegRows(bytes, QImageIOHandler::Transformations::fromInt(turnFlags), workFolder_);
    if (!page->rows)
        return {};
    return page;
}

void ImageCore::AppendTiffPageSpooled(const SpooledTiffPage& page)
{
    const int width = page.rows->width(), height = page.rows->height();
    addPendingTiffPage(
        pendingDocuments(), workFolder_,
        [&]() {
            OutPage shape;
            shape.kind = OutPage::Kind::Rgb;
            shape.width = width;
            shape.height = height;
            return shape;
        },
        [&](TIFF* tif, const OutPage&) {
            const TiffPageOptions options{tiffCompression_, page.dpiX, page.dpiY, true, &page.meta, page.meta.icc};
            PackedRowsWriter rows(tif, width, height, options);
            constexpr int kBand = 64;
            std::vector<uchar> band(size_t(width) * 3 * kBand);
            for (int y = 0; y < height; y += kBand) {
                const int n = std::min(kBand, height - y);
                page.rows->read(y, n, band.data());
                rows.add(band.data(), n);
            }
            rows.finish();
            return true;
        });
}

namespace {

// The next page of the pending PDF; its image data waits in the work folder.
void addPendingPdfPage(PendingDocuments& p, const PdfImage& img, int dpiX, int dpiY, const QString& workFolder)
{
    if (!p.pdf) {
        p.pdfData = std::make_shared<SpilledStreams>(newPendingTiffPath(workFolder));
        if (!p.pdfData->open())
            throw EngineError(kErrFileAccess, QStringLiteral("Cannot write in the work folder %1").arg(workFolder));
        zv_lazy_require_gnutls(); // called from inside qpdf, which could reword the error
        p.pdf = std::make_unique<QPDF>();
        p.pdf->emptyPDF();
    }
    QPDFObjectHandle page =
        makePdfImagePage(*p.pdf, img, dpiX, dpiY, p.pdfData->placer(img, p.pdfData), &p.pdfProfiles);
    QPDFPageDocumentHelper(*p.pdf).addPage(QPDFPageObjectHelper(page), false);
    ++p.pdfPages;
}

// Runs a step that adds a page to the pending PDF; on any failure the
// document is dropped, and what qpdf throws is told as the engine's error.
template <typename F>
void pendingPdfWork(PendingDocuments& p, F&& f)
{
    try {
        f();
    } catch (const EngineError&) {
        p.dropPdf();
        throw;
    } catch (const std::exception& e) {
        p.dropPdf();
        RAISE_ERROR(kErrFileAccess,
                    QStringLiteral("Cannot add the PDF page: %1").arg(QString::fromLocal8Bit(e.what())));
    }
}

} // namespace

void ImageCore::AppendPdfPage(int /*index*/)
{
    requireImage(image_);
    PendingDocuments& p = pendingDocuments();
    pendingPdfWork(p, [&] { addPendingPdfPage(p, pdfImageFor(*this, colourFormat_), dpiX_, dpiY_, workFolder_); });
}

bool ImageCore::AppendPdfPageUnchanged(const QString& path)
{
    PdfImage img;
    int dpiX = 0, dpiY = 0;
    if (!unchangedFilePage(path, img, dpiX, dpiY))
        return false;
    PendingDocuments& p = pendingDocuments();
    pendingPdfWork(p, [&] { addPendingPdfPage(p, img, dpiX, dpiY, workFolder_); });
    return true;
}

void ImageCore::WritePendingTiff(const QString& path)
{
    if (!pending_ || !pending_->tiff || pending_->tiffPages == 0) {
        if (pending_)
            pending_->dropTiff();
        return;
    }
    std::shared_ptr<PendingDocuments> p = pending_;
    struct Drop {
        PendingDocuments& p;
        ~Drop() { p.dropTiff(); }
    } drop{*p};
    // Every page was written with its directory; closing ends the file.
    TiffPtr tif = std::move(p->tiff);
    closeChecked(tif, p->tiffPath);
    BesideFile out(path);
    out.moveFrom(p->tiffPath);
    out.commit();
}

void ImageCore::WritePendingPdf(const QString& path)
{
    if (!pending_ || !pending_->pdf || pending_->pdfPages == 0) {
        if (pending_)
            pending_->dropPdf();
        return;
    }
    std::shared_ptr<PendingDocuments> p = pending_;
    struct Drop {
        PendingDocuments& p;
        ~Drop() { p.dropPdf(); }
    } drop{*p};
    setNewPdfInfo(*p->pdf, documentTitle_);
    BesideFile out(path);
    writeNewPdf(*p->pdf, *p->pdfData, out);
    out.commit();
}

void ImageCore::DiscardPendingPages()
{
    if (!pending_)
        return;
    pending_->dropTiff();
    pending_->dropPdf();
    pending_->insertion.reset();
}

// ---------------------------------------------------------------- insertion

// Pages inserted into an existing document in one pass: a TIFF is copied
// once and every new directory appended to the copy, the chain relinked once
// at the end; a PDF is read once (from the source itself: nothing writes it
// before the end) and written once. The target is replaced only by finish().
class DocumentInsertion {
public:
    DocumentInsertion(const QString& source, const QString& target, int pos, bool pdf, const QString& workFolder,
                      const QString& title)
            : source_(source), destination_(target.isEmpty() ? source : target), pos_(pos), pdf_(pdf),
              out_(destination_)
    {
        if (pos < 0)
            RAISE_ERROR(kErrBadArgument, QStringLiteral("Invalid page position: %1").arg(pos));
        if (source.isEmpty())
            RAISE_ERROR(kErrBadArgument, QStringLiteral("No file name"));
        // The document is opened once and read only through that descriptor:
        // the file replaced itself when it is the target, else the source.
        if (destination_ == source_) {
            exists_ = out_.targetExists();
            if (exists_)
                sourceFd_ = out_.openTarget();
        } else {
            sourceFile_.emplace(source_);
            exists_ = sourceFile_->exists();
            sourceFd_ = sourceFile_->fd();
        }
        if (pdf_)
            openPdf(workFolder, title);
        else
            openTiff();
        insertionStep();
    }
    ~DocumentInsertion() { tiff_.reset(); }

    bool pdf() const { return pdf_; }
    int added() const { return added_; }

    // The page's rows come from `rgb32` when it is given, else from `page`.
    void addTiffPage(const OutPage& page, const QImage* rgb32, const TiffPageOptions& options)
    {
        // Someone else's classic TIFF is not turned into a BigTIFF behind the user's back.
        if (!bigTiff_ && filereplace::sizeOfReach(out_.path()) + tiffPageBound(page) > classicTiffLimit())
            throw EngineError(
                kErrTooLarge,
                QStringLiteral("The file would grow past 4 GB, more than a TIFF file of its kind can hold."));
        out_.run([&] {
            if (rgb32)
                writeTiffPage(tiff_.get(), *rgb32, options);
            else
                writeTiffPage(tiff_.get(), page, options);
        });
        filereplace::startWriteback(tiffDescriptor(tiff_.get()));
        ++added_;
        insertionStep();
    }

    void addPdfPage(const PdfImage& img, int dpiX, int dpiY)
    {
        QPDFPageDocumentHelper doc(*pdfDoc_);
        QPDFObjectHandle made =
            makePdfImagePage(*pdfDoc_, img, dpiX, dpiY, pdfData_->placer(img, pdfData_), &pdfProfiles_);
        QPDFPageObjectHelper page(made);
        if (update_) {
            addUpdatePage(made);
        } else if (inFront()) {
            // After the pages this run put in front already.
            doc.addPageAt(page, true, oldPages_[size_t(pos_ - 1)]);
            // Labels go by page index: the pages after the new one keep theirs.
            readingPdf([&] {
                relabelForInsertedPage(*pdfDoc_, pos_ - 1 + added_, before_ + added_);
                return 0;
            });
        } else {
            doc.addPage(page, false);
        }
        ++added_;
        insertionStep();
    }

    void finish()
    {
        insertionStep();
        if (pdf_) {
            if (added_ == 0 && exists_)
                out_.copyFrom(sourceFd_); // nothing new: the same bytes
            else if (update_)
                writeUpdate();
            else
                writePdf(*pdfDoc_, &out_);
        } else {
            out_.run([&] {
                closeChecked(tiff_, destination_);
                if (added_ > 0 && inFront())
                    moveLastIfdsBefore(out_.path(), pos_, added_);
                // Every directory of the result lies inside the file.
                readTiffChain(out_.path());
            });
        }
        insertionStep();
        out_.commit();
    }

private:
    bool inFront() const { return pos_ >= 1 && pos_ <= before_; }

    void openTiff()
    {
        if (!exists_) {
            tiff_ = openTiffQuiet(out_.path(), "w");
            if (!tiff_)
                RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot write %1").arg(destination_));
            return;
        }
        out_.copyFrom(sourceFd_);
        out_.expectSize(-1);
        // The chain is checked before libtiff appends to it, so a damaged file is refused whole.
        const TiffChain chain = readTiffChain(out_.path());
        before_ = int(chain.ifds.size());
        bigTiff_ = chain.bigTiff;
        tiff_ = openTiffQuiet(out_.path(), "a");
        if (!tiff_)
            RAISE_ERROR(kErrCannotDecode, QStringLiteral("Cannot read the TIFF file %1").arg(source_));
    }

    void openPdf(const QString& workFolder, const QString& title)
    {
        pdfData_ = std::make_shared<SpilledStreams>(newPendingTiffPath(workFolder));
        if (!pdfData_->open())
            throw EngineError(kErrFileAccess, QStringLiteral("Cannot write in the work folder %1").arg(workFolder));
        zv_lazy_require_gnutls(); // called from inside qpdf, which could reword the error
        pdfDoc_ = std::make_unique<QPDF>();
        pdfDoc_->setSuppressWarnings(true);
        if (exists_) {
            readingPdf([&] {
                Fd fd(::fcntl(sourceFd_, F_DUPFD_CLOEXEC, 0));
                FILE* file = fd.valid() ? ::fdopen(fd.get(), "rb") : nullptr;
                if (!file)
                    RAISE_ERROR(kErrFileAccess, QStringLiteral("Cannot read %1").arg(source_));
                fd.release(); // the stream has it, and qpdf closes the stream
                pdfDoc_->processFile(QFile::encodeName(source_).constData(), file, true);
                return 0;
            });
        } else {
            pdfDoc_->emptyPDF();
            setNewPdfInfo(*pdfDoc_, title);
        }
        oldPages_ = readingPdf([&] { return QPDFPageDocumentHelper(*pdfDoc_).getAllPages(); });
        before_ = int(oldPages_.size());
        // qpdf mends what it can; a file whose pages it could not all find
        // would be written anew without them, and new pages may have no tree to join.
        if (exists_) {
            const QString unreadable = readingPdf([&] { return pdfPagesUnreadable(*pdfDoc_, oldPages_); });
            if (!unreadable.isEmpty())
                RAISE_ERROR(
                    kErrCannotDecode,
                    QStringLiteral("The PDF file %1 is damaged: %2. It was left as it is.").arg(source_, unreadable));
        }
        // At either end of a sound file the new pages go after its bytes;
        // elsewhere, or in a file qpdf had to mend, the document is written anew.
        if (exists_ && (!inFront() || pos_ == 1))
            update_ = pdfUpdatable(sourceFd_, *pdfDoc_, &tail_);
    }

    // The page joins the root of the page tree when the document is written;
    // what the root would pass down to it is set on the page itself, as a
    // document written anew has it.
    void addUpdatePage(QPDFObjectHandle page)
    {
        QPDFObjectHandle pages = pdfDoc_->getRoot().getKey("/Pages");
        page.replaceKey("/Parent", pages);
        if (pages.hasKey("/Rotate") && !page.hasKey("/Rotate"))
            page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(0));
        if (pages.hasKey("/CropBox"))
            page.replaceKey("/CropBox", page.getKey("/MediaBox").shallowCopy());
        collectNewObjects(page, tail_.lastOldId, newIds_, newObjects_);
        newPages_.push_back(page);
        if (inFront())
            readingPdf([&] {
                relabelForInsertedPage(*pdfDoc_, pos_ - 1 + added_, before_ + added_);
                return 0;
            });
    }

    // The old bytes by the kernel, then the new pages, the root's new kids
    // and the catalog when its labels changed.
    void writeUpdate()
    {
        QPDFObjectHandle root = pdfDoc_->getRoot();
        QPDFObjectHandle pages = root.getKey("/Pages");
        std::vector<QPDFObjectHandle> kids = pages.getKey("/Kids").getArrayAsVector();
        kids.insert(inFront() ? kids.begin() : kids.end(), newPages_.begin(), newPages_.end());
        pages.replaceKey("/Kids", QPDFObjectHandle::newArray(kids));
        pages.replaceKey("/Count", QPDFObjectHandle::newInteger(before_ + added_));
        std::vector<QPDFObjectHandle> objects = newObjects_;
        objects.push_back(pages);
        if (inFront() && root.hasKey("/PageLabels"))
            objects.push_back(root);
        out_.copyFrom(sourceFd_);
        writePdfUpdate(*pdfDoc_, tail_, objects, *pdfData_, out_);
    }

    QString source_;
    QString destination_;
    int pos_;
    bool pdf_;
    bool exists_ = false;
    int before_ = 0; // pages of the source
    int added_ = 0;
    BesideFile out_;
    std::optional<filereplace::ReadOnlyFile> sourceFile_; // the source when it is not the target
    int sourceFd_ = -1;
    TiffPtr tiff_;
    bool bigTiff_ = false;
    std::shared_ptr<SpilledStreams> pdfData_; // outlives the document that reads from it
    std::unique_ptr<QPDF> pdfDoc_;
    PdfProfiles pdfProfiles_;
    std::vector<QPDFPageObjectHelper> oldPages_;
    bool update_ = false; // the new pages go after the old bytes
    PdfUpdateTail tail_;
    std::set<int> newIds_;
    std::vector<QPDFObjectHandle> newObjects_;
    std::vector<QPDFObjectHandle> newPages_;
};

namespace {

// Runs one step of an insertion; anything qpdf throws is told as the engine's
// error, and the insertion is dropped on any failure.
template <typename F>
void insertionWork(std::unique_ptr<DocumentInsertion>& insertion, F&& f)
{
    try {
        f();
    } catch (const EngineError&) {
        insertion.reset();
        throw;
    } catch (const std::exception& e) {
        insertion.reset();
        RAISE_ERROR(kErrCannotDecode,
                    QStringLiteral("Cannot read the PDF file: %1").arg(QString::fromLocal8Bit(e.what())));
    }
}

} // namespace

PendingDocuments::~PendingDocuments()
{
    insertion.reset();
    dropTiff();
}

void ImageCore::BeginInsertion(const QString& source, const QString& target, int pos, bool pdf)
{
    std::unique_ptr<DocumentInsertion>& insertion = pendingDocuments().insertion;
    insertion.reset();
    insertionWork(insertion, [&] {
        insertion = std::make_unique<DocumentInsertion>(source, target, pos, pdf, workFolder_, documentTitle_);
    });
}

void ImageCore::InsertPage()
{
    requireImage(image_);
    if (!pending_ || !pending_->insertion)
        RAISE_ERROR(kErrBadArgument, QStringLiteral("No insertion was begun"));
    std::unique_ptr<DocumentInsertion>& insertion = pending_->insertion;
    insertionWork(insertion, [&] {
        if (insertion->pdf())
            insertion->addPdfPage(pdfImageFor(*this, colourFormat_), dpiX_, dpiY_);
        else if (rgbRowsStraight(image_, colourFormat_, tiffCompression_ == 2))
            insertion->addTiffPage(rgbShapeOf(image_), &image_,
                                   {tiffCompression_, dpiX_, dpiY_, true, &metadata_, metadata_.icc});
        else
            insertion->addTiffPage(reduce(image_, colourFormat_, tiffCompression_ == 2), nullptr,
                                   {tiffCompression_, dpiX_, dpiY_, true, &metadata_, metadata_.icc});
    });
}

bool ImageCore::InsertPageUnchanged(const QString& path)
{
    if (!pending_ || !pending_->insertion || !pending_->insertion->pdf())
        return false;
    PdfImage img;
    int dpiX = 0, dpiY = 0;
    if (!unchangedFilePage(path, img, dpiX, dpiY))
        return false;
    std::unique_ptr<DocumentInsertion>& insertion = pending_->insertion;
    insertionWork(insertion, [&] { insertion->addPdfPage(img, dpiX, dpiY); });
    return true;
}

int ImageCore::insertedPages() const { return pending_ && pending_->insertion ? pending_->insertion->added() : 0; }

void ImageCore::FinishInsertion()
{
    if (!pending_ || !pending_->insertion)
        RAISE_ERROR(kErrBadArgument, QStringLiteral("No insertion was begun"));
    std::unique_ptr<DocumentInsertion> insertion = std::move(pending_->insertion);
    insertionWork(insertion, [&] { insertion->finish(); });
}

void ImageCore::InsertIntoTiffFile(const QString& source, const QString& target, int pos)
{
    requireImage(image_);
    BeginInsertion(source, target, pos, false);
    InsertPage();
    FinishInsertion();
}

void ImageCore::InsertIntoPdfFile(const QString& source, const QString& target, int pos)
{
    requireImage(image_);
    BeginInsertion(source, target, pos, true);
    InsertPage();
    FinishInsertion();
}

// ---------------------------------------------------------------- single page

bool ImageCore::holdsPictureOf(const QString& path) const
{
    return !sourcePath_.isEmpty() && sameFile(path, sourcePath_);
}

void ImageCore::SaveImageFile(const QString& path)
{
    requireImage(image_);
    const QString ext = QFileInfo(path).suffix().toLower();
    const bool tiff = fncIsTiffExtension(ext), jpeg = fncIsJpegExtension(ext);
    const bool pdf = fncIsPdfExtension(ext), png = ext == QLatin1String("png");
    const bool bmp = ext == QLatin1String("bmp"), gif = ext == QLatin1String("gif"), psd = ext == QLatin1String("psd");
    if (!(tiff || jpeg || pdf || png || bmp || gif || psd))
        RAISE_ERROR(kErrBadArgument, QStringLiteral("Unknown file extension: %1").arg(ext));

    // Onto the file the image came from, only the metadata is written, unless
    // batch saving asked for another form of a file that holds one page and no layers.
    if (holdsPictureOf(path)) {
        const bool psdSource = sourceFormat_ == QLatin1String("psd");
        const bool multipageTiff = sourceFormat_ == QLatin1String("tiff") && sourcePageCount() > 1;
        if (!outputSettingsPut_ || psdSource || multipageTiff) {
            // The box holds no metadata of later pages (it belongs to page 1): nothing to write.
            if (sourcePage_ != 1)
                return;
            if (sourceFormat_ == QLatin1String("tiff")) {
                BesideFile out(path);
                metadatawrite::rewriteTiffMetadata(out, metadata_);
            } else if (sourceFormat_ == QLatin1String("jpeg") || sourceFormat_ == QLatin1String("png") || psdSource) {
                BesideFile out(path);
                out.write(metadatawrite::withMetadata(out.readTarget(), metadata_, false, false));
                out.commit();
            }
            // BMP, GIF and the rest hold no metadata: the file stays as it is.
            return;
        }
    }

    QByteArray bytes;
    if (tiff) {
        const OutPage page = reduce(image_, colourFormat_, tiffCompression_ == 2);
        bytes = tiffInMemory(page, {tiffCompression_, dpiX_, dpiY_, false, &metadata_, metadata_.icc});
        bytes = metadatawrite::withMetadata(bytes, metadata_, true, true);
    } else if (pdf) {
        bytes = onePagePdf(*this, colourFormat_);
    } else if (jpeg) {
        // JPEG has no palette: palette codes go out as colour, grey and mono as grey.
        const int code = resolvedColourFormat(image_, colourFormat_);
        const bool grey = code == 2 || code == 4 || code == 5 || code == 6;
        const QByteArray encoded =
            grey ? encodeWithQt(toQImage(reduce(image_, code)).convertToFormat(QImage::Format_Grayscale8), "jpeg",
                                jpegQuality_, dpiX_, dpiY_)
                 : imagecodecs::encodeColourJpeg(image_, jpegQuality_, dpiX_, dpiY_);
        bytes = metadatawrite::withMetadata(encoded, metadata_, true, false, profileFor(metadata_.icc, grey ? 1 : 3));
        bytes = metadatawrite::withSourceMakerNote(bytes, jpegBytes_, metadata_);
    } else if (png || bmp) {
        const OutPage page = reduce(image_, colourFormat_);
        bytes = encodeWithQt(toQImage(page), png ? "png" : "bmp", 0, dpiX_, dpiY_);
        if (png)
            bytes = metadatawrite::withMetadata(bytes, metadata_, true, false,
                                                profileFor(metadata_.icc, profileComponents(page.kind)));
    } else if (gif) {
        bytes = imagecodecs::encodeGif(toQImage(reduce(image_, colourFormat_)));
    } else {
        bytes = encodePsd(reduce(image_, colourFormat_), dpiX_, dpiY_);
        bytes = metadatawrite::withMetadata(bytes, metadata_, true, false);
    }
    BesideFile out(path);
    out.write(bytes);
    out.commit();
}

void ImageCore::WriteMetadataToFile(const QString& path) const
{
    if (!QFileInfo(path).exists())
        RAISE_ERROR(kErrFileNotFound, QStringLiteral("File not found: %1").arg(path));
    using imagecodecs::Kind;
    const auto kindOf = [](int fd) {
        char head[16] = {};
        const ssize_t n = ::pread(fd, head, sizeof head, 0);
        const QByteArray bytes(head, n > 0 ? qsizetype(n) : 0);
        return bytes.startsWith("8BPS") ? Kind::Unknown : imagecodecs::sniff(bytes);
    };
    const auto holdsMetadata = [&](int fd) {
        char head[4] = {};
        const bool psd = ::pread(fd, head, sizeof head, 0) == 4 && std::memcmp(head, "8BPS", 4) == 0;
        const Kind kind = kindOf(fd);
        return psd || kind == Kind::Jpeg || kind == Kind::Png || kind == Kind::Tiff;
    };
    {
        // Formats without metadata are left alone, read-only or not: the box keeps the change.
        const filereplace::ReadOnlyFile look(path);
        if (!look.exists())
            RAISE_ERROR(kErrFileNotFound, QStringLiteral("File not found: %1").arg(path));
        if (!holdsMetadata(look.fd()))
            return;
    }
    // Found and opened once: the old content is read from the very file replaced.
    BesideFile out(path);
    if (!out.targetExists())
        RAISE_ERROR(kErrFileNotFound, QStringLiteral("File not found: %1").arg(path));
    if (!holdsMetadata(out.openTarget()))
        return;
    if (kindOf(out.openTarget()) == Kind::Tiff) {
        metadatawrite::rewriteTiffMetadata(out, metadata_);
        return;
    }
    out.write(metadatawrite::withMetadata(out.readTarget(), metadata_, false, false));
    out.commit();
}

qint64 ImageCore::EncodedSize(int format) const
{
    if (format != kVariantFormat && format != 8)
        RAISE_ERROR(kErrBadArgument, QStringLiteral("Unsupported format: %1").arg(format));
    requireImage(image_);
    if (format == kVariantFormat) {
        const OutPage page = reduce(image_, colourFormat_, tiffCompression_ == 2);
        const QByteArray bytes = tiffInMemory(page, {tiffCompression_, dpiX_, dpiY_, false, &metadata_, metadata_.icc});
        return metadatawrite::withMetadata(bytes, metadata_, true, true).size();
    }
    return onePagePdf(*this, colourFormat_).size();
}
