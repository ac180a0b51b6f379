/*
 * Holds one picture with its depth, resolution, metadata, selection and outlines, and moves it
 * between files, in-memory snapshots and the size a view shows. OpenImageFile tells the format
 * from a file's first bytes, hands it to the matching decoder and fills the fields; pixels from
 * elsewhere come in through replaceImage, which drops what tied the picture to its file's bytes.
 * straightJpegSource and the unchanged page functions inspect a file without altering the box, and
 * return false when it has to be decoded instead. Loading and replacing pixels end in
 * imageChanged.
 */
#include "engine/ImageCore.h"

#include "engine/FileKinds.h"
#include "engine/FileNames.h"
#include "engine/FileReplace.h"
#include "engine/ImageCodecs.h"
#include "engine/ImageMetadata.h"
#include "engine/ImageOutput.h"
#include "engine/PictureFile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QList>
#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// Bytes enough to tell the format.
QByteArray readHead(QFile& file)
{
    QByteArray head = file.read(64);
    // Rewinds, so that a later readAll or QImageReader on the same QFile starts at the first byte
    // again.
    file.seek(0);
    return head;
}

// Under the default rounding mode ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int roundHalfEven(double v) { return int(std::nearbyint(v)); }

} // namespace

// metadata_ is initialised from the object metadataStore_ owns, so metadataStore_ has to stay
// declared before it in the class.
ImageCore::ImageCore() : metadataStore_(std::make_unique<ImageMetadata>()), metadata_(*metadataStore_) {}
ImageCore::~ImageCore() = default;

// Empties the picture and what describes it, but keeps the view's settings (zoom, box size) and
// openPage_, so a page number set before OpenImageFile survives the clearing done there.
void ImageCore::ClearImage()
{
    pendingPixels_.reset();
    image_ = QImage();
    metadata_ = ImageMetadata();
    colourDepth_ = 0;
    dpiX_ = dpiY_ = 0;
    sourcePath_.clear();
    sourceFormat_.clear();
    sourcePage_ = 0;
    unchanged_ = false;
    orientationApplied_ = false;
    jpegBytes_.clear();
    loadAbandoned_ = false;
    selection_ = QRect();
    selectionEllipse_ = false;
    outlines_.clear();
    documentTitle_.clear();
    imageChanged();
}

namespace {

// GIF and BMP carry no metadata the box keeps.
bool keepsMetadata(imagecodecs::Kind kind) { return kind != imagecodecs::Kind::Gif && kind != imagecodecs::Kind::Bmp; }

} // namespace

// Only the lower bound can be checked here, since no file is open yet; a page past the end is
// refused when the file is loaded. The number stays in force for later loads too.
void ImageCore::setOpenPageNumber(int page)
{
    if (page < 1)
        RAISE_ERROR(kErrBadArgument, QStringLiteral("Invalid page number: %1").arg(page));
    openPage_ = page;
}

void ImageCore::OpenImageFile(const QString& path)
{
    // A failed load leaves the box empty, never showing the previous file under a new name.
    ClearImage();
    const QFileInfo info(path);
    // Opened once; every decoder below reads this descriptor, never the name again.
    QFile file(path);
    picturefile::open(file, path);
    // This name leads to the open descriptor, so file has to stay open until the metadata has been
    // read through it further down.
    const QString reach = picturefile::descriptorPath(file);
    const imagecodecs::Kind kind = imagecodecs::sniff(readHead(file));

    imagecodecs::Decoded d;
    QByteArray bytes;
    if (kind == imagecodecs::Kind::Tiff) {
        d = imagecodecs::loadTiffPage(reach, openPage_);
    } else {
        // Every format but TIFF counts as a single page here. The box was cleared already, so it
        // stays empty after this error.
        if (openPage_ > 1)
            RAISE_ERROR(kErrBadArgument, QStringLiteral("Page %1 is past the last page (1)").arg(openPage_));
        if (kind == imagecodecs::Kind::Unknown) {
            d = imagecodecs::loadWithFreeImage(reach);
        } else {
            // The limit equals kMaxPixels pixels at four bytes each, and is checked before readAll
            // so that an oversized file is not brought into memory.
            if (file.size() > kMaxPixels * 4)
                RAISE_ERROR(kErrTooLarge, QStringLiteral("The file is too large: %1").arg(path));
            bytes = file.readAll();
            d = imagecodecs::loadWithQt(bytes, kind, packedRgb_);
        }
    }
    if (d.abandoned) {
        // An abandoned picture raises nothing: the box stays cleared, and only this flag tells the
        // caller why. ClearImage has already called imageChanged.
        loadAbandoned_ = true;
        return;
    }
    pendingPixels_.reset();
    image_ = d.image;
    colourDepth_ = d.depth;
    dpiX_ = d.dpiX;
    dpiY_ = d.dpiY;
    // Kept as an absolute path, so that sourcePageCount can open the file again even after the
    // working directory has changed.
    sourcePath_ = info.absoluteFilePath();
    sourceFormat_ = d.format;
    sourcePage_ = openPage_;
    // Holds until replaceImage puts other pixels in or ClearImage empties the box.
    unchanged_ = true;
    // ClearImage leaves this flag alone, so a load that fails or is abandoned does not reset it.
    outputSettingsPut_ = false;
    orientationApplied_ = d.orientationApplied;
    if (kind == imagecodecs::Kind::Jpeg)
        jpegBytes_ = bytes;
    // Metadata belongs to the file's first page.
    if (openPage_ == 1 && keepsMetadata(kind))
        metadata_ = fncReadMetadata(reach, bytes);
    // Many cameras and scanners give a JPEG's resolution in EXIF only.
    if (kind == imagecodecs::Kind::Jpeg && dpiX_ == 0)
        fncExifDpi(metadata_, dpiX_, dpiY_);
    // Comes after the last field is set, the EXIF resolution included, so whatever reacts to it
    // finds the new picture complete.
    imageChanged();
}

// Replaces the metadata only; the picture stays. A file that cannot be opened, a GIF or BMP, or a
// JPEG without a readable head raises nothing and leaves the metadata empty.
void ImageCore::ReadMetadataFromFile(const QString& path)
{
    metadata_ = ImageMetadata();
    QFile file;
    if (!picturefile::tryOpen(file, path).isEmpty())
        return;
    const imagecodecs::Kind kind = imagecodecs::sniff(readHead(file));
    if (!keepsMetadata(kind))
        return;
    // A JPEG's metadata lies in its head: the scan after it is not read.
    const QByteArray head = kind == imagecodecs::Kind::Jpeg ? imagecodecs::readJpegHead(file) : QByteArray();
    if (kind == imagecodecs::Kind::Jpeg && head.isEmpty())
        return;
    metadata_ = fncReadMetadata(picturefile::descriptorPath(file), head);
}

// Collects what is needed to decode a JPEG in a stream: its bytes, metadata, resolution and turn.
// On false the output arguments may be partly filled and must not be used. With cmykSource, a
// four-component JPEG leaves bytes holding the head only and that file open for reading the rest;
// for other JPEGs bytes holds the whole file and the file is closed.
bool ImageCore::straightJpegSource(const QString& path, QByteArray& bytes, ImageMetadata& meta, int& dpiX, int& dpiY,
                                   int& turn, QFile* cmykSource) const
{
    QFile own;
    QFile& file = cmykSource ? *cmykSource : own;
    if (!picturefile::tryOpen(file, path).isEmpty() || file.size() > kMaxPixels * 4)
        return false;
    if (imagecodecs::sniff(readHead(file)) != imagecodecs::Kind::Jpeg)
        return false;
    // A CMYK photo's data is as large as its pixels: it is read from the file as it is decoded.
    bytes = cmykSource ? imagecodecs::readJpegHead(file) : QByteArray();
    const bool headOnly = !bytes.isEmpty() && imageoutput::jpegComponents(bytes) == 4;
    if (headOnly) {
        if (!imagecodecs::jpegFileComplete(file, bytes))
            return false;
    } else {
        // readJpegHead may have moved the position, and bytes must hold the file from its very
        // start.
        file.seek(0);
        bytes = file.readAll();
        file.close();
    }
    // What the loader would refuse or abandon takes the loading path.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // The product is taken in 64 bits, because 50000 x 50000 is 2,500,000,000 and would overflow
    // an int. With headOnly the end of the data was checked on the file above; bytes stops short
    // of it, so jpegBytesComplete is not asked.
    if (!size.isValid() || size.isEmpty() || qint64(size.width()) * size.height() > kMaxPixels ||
        (!headOnly && !imagecodecs::jpegBytesComplete(bytes)))
        return false;
    turn = int(reader.transformation());
    // The resolution and metadata as OpenImageFile takes them.
    meta = fncReadMetadata(path, bytes);
    imagecodecs::jpegHeaderDpi(bytes, dpiX, dpiY);
    if (dpiX == 0)
        fncExifDpi(meta, dpiX, dpiY);
    return true;
}

// Describes a JPEG file as a PDF image without decoding a pixel. It returns false for a damaged or
// oversized file, for colours that colourFormat_ would change, and for an orientation the page
// placement cannot express.
bool ImageCore::unchangedJpegPage(const QString& path, imageoutput::PdfImage& img, int& dpiX, int& dpiY) const
{
    QFile file(path);
    // Unbuffered: only the bytes asked for are read.
    if (!picturefile::tryOpen(file, path, QIODevice::Unbuffered).isEmpty() || file.size() > kMaxPixels * 4)
        return false;
    // The page is told by the file's head and end; its data is read once,
    // when the document is written.
    const imageoutput::SourceStamp stamp = imageoutput::sourceStamp(file);
    const QByteArray bytes = imagecodecs::readJpegHead(file);
    // Damaged or oversized files take the decoding path, which tells them.
    if (bytes.isEmpty() || stamp.size < 0 || !imageoutput::pdfImageOfJpeg(bytes, 0, 0, &img) ||
        !imagecodecs::jpegFileComplete(file, bytes) || qint64(img.width) * img.height > kMaxPixels ||
        !imageoutput::jpegColoursKept(img.components, colourFormat_))
        return false;
    file.close();
    const ImageMetadata meta = fncReadMetadata(path, bytes);
    // The stored pixels are left as they are; the orientation becomes a rotation and mirroring of
    // the image on the page.
    if (!imageoutput::pagePlacementOfOrientation(fncExifOrientation(meta), &img.rotate, &img.mirror))
        return false;
    imagecodecs::jpegHeaderDpi(bytes, dpiX, dpiY);
    if (dpiX == 0)
        fncExifDpi(meta, dpiX, dpiY);
    img.icc = meta.icc;
    // Read from the file when the document is written, not kept here.
    img.data.clear();
    img.sourceFile = path;
    // The whole file serves as the image data, so the range starts at 0 and runs for the file's
    // full size.
    img.sourceOffset = 0;
    img.sourceSize = stamp.size;
    img.sourceStamp = stamp;
    return true;
}

// The TIFF counterpart of unchangedJpegPage, for page openPage_. The colour setting is tested
// first, so the file is not even opened when bilevel data could not be kept.
bool ImageCore::unchangedG4Page(const QString& path, imageoutput::PdfImage& img, int& dpiX, int& dpiY) const
{
    if (!imageoutput::g4BilevelKept(colourFormat_))
        return false;
    QFile file(path);
    if (!picturefile::tryOpen(file, path).isEmpty())
        return false;
    // Pages the loader would refuse or abandon take the decoding path, which tells them.
    if (!imageoutput::pdfImageOfG4Tiff(picturefile::descriptorPath(file), openPage_, &img, &dpiX, &dpiY) ||
        qint64(img.width) * img.height > kMaxPixels)
        return false;
    // Fax data coded again exists only here; a strip as it lies is read
    // again from the file when the document is written, not kept here, and
    // the stamp is of the file the data came from.
    if (img.sourceOffset < 0)
        return true;
    img.sourceFile = path;
    // The length of the strip alone, counted from sourceOffset, not that of the file as for a
    // JPEG.
    img.sourceSize = img.data.size();
    img.sourceStamp = imageoutput::sourceStamp(file);
    return true;
}

// Only tells the format and passes the path on; the chosen function opens the file again itself.
// Formats other than JPEG and TIFF have to be decoded.
bool ImageCore::unchangedFilePage(const QString& path, imageoutput::PdfImage& img, int& dpiX, int& dpiY) const
{
    QFile file(path);
    if (!picturefile::tryOpen(file, path, QIODevice::Unbuffered).isEmpty())
        return false;
    const imagecodecs::Kind kind = imagecodecs::sniff(readHead(file));
    file.close();
    if (kind == imagecodecs::Kind::Jpeg)
        return unchangedJpegPage(path, img, dpiX, dpiY);
    if (kind == imagecodecs::Kind::Tiff)
        return unchangedG4Page(path, img, dpiX, dpiY);
    return false;
}

// Returns 0, without raising, for a file that cannot be opened or read. Only a TIFF can give more
// than 1.
int ImageCore::CountFilePages(const QString& path)
{
    try {
        QFile file(path);
        if (!picturefile::tryOpen(file, path).isEmpty())
            return 0;
        const QString reach = picturefile::descriptorPath(file);
        const imagecodecs::Kind kind = imagecodecs::sniff(readHead(file));
        switch (kind) {
        case imagecodecs::Kind::Tiff:
            return imagecodecs::tiffPageCount(reach);
        case imagecodecs::Kind::Unknown:
            return imagecodecs::freeImageCanRead(reach) ? 1 : 0;
        default: {
            // Reads the header through the open file, which readHead has rewound; no pixels are
            // decoded for the count.
            QImageReader reader(&file);
            return reader.canRead() && reader.size().isValid() ? 1 : 0;
        }
        }
    } catch (const RuntimeError&) {
        // A file the decoder refuses has no page to count.
        return 0;
    }
}

// A TIFF is opened and counted again on each call, while other formats give 1 without touching the
// file. A picture that came from no file has an empty path and gives 0.
int ImageCore::sourcePageCount() const
{
    if (sourcePath_.isEmpty())
        return 0;
    return sourceFormat_ == QLatin1String("tiff") ? CountFilePages(sourcePath_) : 1;
}

// Puts new pixels in place of the old. The stored JPEG bytes and the selection belonged to the old
// pixels and go; the source path, metadata, resolution and outlines stay, so a caller for whom
// they no longer hold has to reset them first, as setBitmapHandle does.
void ImageCore::replaceImage(const QImage& image, int colourDepth)
{
    pendingPixels_.reset();
    image_ = imagecodecs::normalized(image);
    colourDepth_ = colourDepth;
    unchanged_ = false;
    jpegBytes_.clear();
    loadAbandoned_ = false;
    selection_ = QRect();
    selectionEllipse_ = false;
    imageChanged();
}

void ImageCore::setBitmapHandle(const QImage& picture)
{
    if (picture.isNull())
        RAISE_ERROR(kErrNoImage, QStringLiteral("Null picture"));
    metadata_ = ImageMetadata();
    sourcePath_.clear();
    sourceFormat_.clear();
    sourcePage_ = 0;
    orientationApplied_ = false;
    dpiX_ = dpiY_ = 0;
    // Normalised before the call so that the depth is measured on the form the box will hold, not
    // on the caller's format.
    const QImage kept = imagecodecs::normalized(picture);
    replaceImage(kept, depthOfFormat(kept));
}

int ImageCore::depthOfFormat(const QImage& image)
{
    switch (image.format()) {
    case QImage::Format_Invalid:
        return 0;
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return 1;
    case QImage::Format_Indexed8:
        // Qt has no 4-bit format, so the palette size decides: 16 colours count as 4 bits, 17 as
        // 8.
        return image.colorCount() <= 16 ? 4 : 8;
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
        return 8;
    default:
        // RGB32 takes 32 bits a pixel in memory but has no alpha channel, and so counts as 24;
        // ARGB32 counts as 32.
        return image.hasAlphaChannel() ? 32 : 24;
    }
}

// A snapshot of a picture with what describes it. The selection, outlines and source path are not
// part of it.
struct ImageData::Payload {
    QImage image;
    ImageMetadata metadata;
    int colourDepth = 0;
    int dpiX = 0;
    int dpiY = 0;
};

// Counts the pixel data only, not the metadata; 0 without a payload.
qint64 ImageData::sizeInBytes() const { return d_ ? d_->image.sizeInBytes() : 0; }

ImageData ImageCore::ImageToVariant(int format) const
{
    if (format != kVariantFormat)
        RAISE_ERROR(kErrBadArgument, QStringLiteral("Unsupported image data format: %1").arg(format));
    if (image_.isNull())
        RAISE_ERROR(kErrNoImage, QStringLiteral("No image"));
    auto payload = std::make_shared<ImageData::Payload>();
    // QImage shares its pixels and copies them on write, so the snapshot costs little, and later
    // changes to image_ do not reach it.
    payload->image = image_;
    payload->metadata = metadata_;
    payload->colourDepth = colourDepth_;
    payload->dpiX = dpiX_;
    payload->dpiY = dpiY_;
    ImageData data;
    data.d_ = std::move(payload);
    return data;
}

// Here, beside the payload's definition, which stays out of the header.
void ImageCore::AppendTiffPage(const ImageData& page)
{
    if (page.isNull())
        RAISE_ERROR(kErrNoImage, QStringLiteral("No image data"));
    const ImageData::Payload& d = *page.d_;
    if (d.image.isNull())
        RAISE_ERROR(kErrNoImage, QStringLiteral("No image"));
    // The page goes out with the metadata and resolution of the snapshot, not those of this box.
    appendTiffPage(d.image, d.metadata, d.dpiX, d.dpiY);
}

void ImageCore::ImageFromVariant(int format, const ImageData& data)
{
    if (format != kVariantFormat)
        RAISE_ERROR(kErrBadArgument, QStringLiteral("Unsupported image data format: %1").arg(format));
    if (data.isNull() || data.d_->image.isNull())
        RAISE_ERROR(kErrNoImage, QStringLiteral("No image data"));
    // The selection belongs to the view's work, not to the image: keep it.
    const QRect selection = selection_;
    const bool ellipse = selectionEllipse_;
    // Set before replaceImage, which calls imageChanged, so that the new metadata and resolution
    // are in place by then. The selection can only be put back afterwards, because replaceImage
    // clears it.
    metadata_ = data.d_->metadata;
    dpiX_ = data.d_->dpiX;
    dpiY_ = data.d_->dpiY;
    replaceImage(data.d_->image, data.d_->colourDepth);
    selection_ = selection;
    selectionEllipse_ = ellipse;
}

// ---------------------------------------------------------------- view

QSize ImageCore::fitSize(QSize pixel, QSize box)
{
    const int pw = pixel.width(), ph = pixel.height();
    const int bw = box.width(), bh = box.height();
    if (pw <= 0 || ph <= 0)
        return {0, 0};
    // Pictures are only ever shrunk to fit: one that already fits keeps its own size, as does any
    // picture when the box has no area.
    if (bw <= 0 || bh <= 0 || (pw <= bw && ph <= bh))
        return pixel;
    // Full width or full height, whichever fits; both fitting, the larger.
    const QSize byWidth(bw, std::max(1, roundHalfEven(double(ph) * bw / pw)));
    // For 3000 x 2000 in a box of 800 x 600, full width gives 800 x 533 and full height 900 x 600;
    // only the first fits and is taken. The minimum of 1 keeps a very thin picture, such as 10000
    // x 1, from vanishing.
    const QSize byHeight(std::max(1, roundHalfEven(double(pw) * bh / ph)), bh);
    const bool widthFits = byWidth.height() <= bh;
    const bool heightFits = byHeight.width() <= bw;
    // Rounding can make both fit: 100 x 9600 in a box of 10 x 1000 gives 10 x 960 by width, and by
    // height 10.4 rounds down to give 10 x 1000. The larger area wins, and a tie goes to the
    // width.
    if (widthFits && heightFits)
        return qint64(byWidth.width()) * byWidth.height() >= qint64(byHeight.width()) * byHeight.height() ? byWidth
                                                                                                          : byHeight;
    return widthFits ? byWidth : byHeight;
}

// Negative sizes become 0, which fitSize takes as no limit.
void ImageCore::setBoxSize(int width, int height) { box_ = QSize(std::max(0, width), std::max(0, height)); }

void ImageCore::setAutoZoom(bool on)
{
    autoZoom_ = on;
    imageChanged();
}

// With automatic zoom the percentage is worked out from the shown width: 3000 pixels shown as 800
// give about 26.7. zoom_ itself is left untouched and counts again once automatic zoom is off.
double ImageCore::Zoom() const
{
    if (autoZoom_ && !image_.isNull())
        return 100.0 * shownSize().width() / PixelWidth();
    return zoom_;
}

void ImageCore::setZoom(double percent)
{
    // Beyond these the shown image could not be allocated or would vanish.
    if (!std::isfinite(percent) || percent <= 0.0 || percent > 10000.0)
        RAISE_ERROR(kErrOutOfRange, QStringLiteral("Invalid zoom: %1").arg(percent));
    zoom_ = percent;
    imageChanged();
}

QSize ImageCore::shownSize() const
{
    if (image_.isNull())
        return {0, 0};
    if (autoZoom_)
        return fitSize(QSize(PixelWidth(), PixelHeight()), box_);
    // At least one pixel remains each way: 50 pixels at 1 percent give 0.5, which rounds to 0 and
    // is raised to 1.
    return {std::max(1, roundHalfEven(PixelWidth() * zoom_ / 100.0)),
            std::max(1, roundHalfEven(PixelHeight() * zoom_ / 100.0))};
}

void ImageCore::ClearSelection()
{
    selection_ = QRect();
    selectionEllipse_ = false;
}

// Works as a toggle: drawing an equal outline a second time removes it, so the list holds no
// duplicates. QRect counts both corners as inside, so left 10 and right 19 make a width of 10.
void ImageCore::DrawRectOutline(int left, int top, int right, int bottom)
{
    const Outline o{QRect(QPoint(left, top), QPoint(right, bottom)), outlineStyle_};
    if (!outlines_.removeOne(o))
        outlines_.append(o);
    outlinesChanged();
}

void ImageCore::ClearOutlines()
{
    // With nothing to remove, outlinesChanged is not called.
    if (outlines_.isEmpty())
        return;
    outlines_.clear();
    outlinesChanged();
}

qint32 ImageCore::PixelColourAt(int x, int y) const
{
    if (image_.isNull())
        RAISE_ERROR(kErrNoImage, QStringLiteral("No image"));
    // Points outside the picture take the nearest edge pixel, so x = -5 reads column 0. The null
    // test has to come first, as an empty image would give clamp an upper bound of -1, below its
    // lower one.
    const QRgb c = image_.pixel(std::clamp(x, 0, image_.width() - 1), std::clamp(y, 0, image_.height() - 1));
    // Red goes in the lowest byte and blue in the third, the reverse of QRgb, and alpha is
    // dropped: pure red gives 255, pure blue 16711680.
    return qint32(qRed(c) | (qGreen(c) << 8) | (qBlue(c) << 16));
}

// Leaves durable at its default, so the file is written beside the target and renamed into place.
void ImageCore::writePixelsTo(const QString& path, int jpegQuality) const
{
    if (image_.isNull())
        RAISE_ERROR(kErrNoImage, QStringLiteral("No image"));
    imagecodecs::writeImageFile(image_, path, jpegQuality, dpiX_, dpiY_);
}

// For fresh work files only: with durable false the pixels go straight to the given name and are
// not forced to the disk. The quality is fixed at 75 and matters only when the extension calls for
// a JPEG.
void ImageCore::writeWorkPixelsTo(const QString& path) const
{
    if (image_.isNull())
        RAISE_ERROR(kErrNoImage, QStringLiteral("No image"));
    imagecodecs::writeImageFile(image_, path, 75, dpiX_, dpiY_, false);
}
