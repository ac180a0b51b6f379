#include "foundation/PictureLoaders.h"

#include "foundation/ErrorHandling.h"
#include "foundation/FileSystem.h"
#include "engine/FileKinds.h"
#include "engine/ImageCodecs.h"
#include "engine/ImageCore.h"
#include "engine/PictureFile.h"

#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QRect>
#include <algorithm>
#include <cmath>

namespace {

QColor colourOf(long c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

long roundHalfEven(double v) { return long(std::nearbyint(v)); }

// A JPEG without its end marker is cut short; the shrink-on-load decoder would pad it with grey.
bool jpegLooksComplete(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() < 4)
        return false;
    f.seek(f.size() - 2);
    if (f.read(2) == QByteArray("\xFF\xD9", 2))
        return true;
    // Trailing data after the image: look for the marker after the scan.
    f.seek(0);
    const QByteArray all = f.readAll();
    const int sos = int(all.indexOf(QByteArray("\xFF\xDA", 2)));
    return sos >= 0 && all.indexOf(QByteArray("\xFF\xD9", 2), sos + 2) >= 0;
}

QSize targetSize(long mode, QSize source, long boxWidth, long boxHeight)
{
    if (mode == kSizeFit) {
        long w = 0, h = 0;
        subFitSizeToBox(source.width(), source.height(), boxWidth, boxHeight, w, h);
        return QSize(int(w), int(h));
    }
    if (mode == kSizeExact)
        return QSize(int(boxWidth), int(boxHeight));
    return source;
}

} // namespace

void subFitSizeToBox(long width, long height, long boxWidth, long boxHeight, long& fitWidth, long& fitHeight)
{
    if (width <= boxWidth && height <= boxHeight) {
        fitWidth = width;
        fitHeight = height;
        return;
    }
    if (width <= 0 || height <= 0) {
        fitWidth = std::min(std::max(width, 0L), boxWidth);
        fitHeight = std::min(std::max(height, 0L), boxHeight);
        return;
    }
    // The ratios are single precision, the products double.
    const float rx = float(double(boxWidth) / double(width));
    const float ry = float(double(boxHeight) / double(height));
    if (rx >= ry) {
        fitWidth = roundHalfEven(double(width) * double(ry));
        fitHeight = boxHeight;
    } else {
        fitWidth = boxWidth;
        fitHeight = roundHalfEven(double(height) * double(rx));
    }
}

QRect fittedImageRect(long imageWidth, long imageHeight, long width, long height)
{
    if (imageWidth <= 0 || imageHeight <= 0 || width <= 0 || height <= 0)
        return QRect(0, 0, int(std::max(width, 0L)), int(std::max(height, 0L)));
    const double imageRatio = double(imageWidth) / double(imageHeight);
    const double boxRatio = double(width) / double(height);
    long dw, dh;
    if (boxRatio < imageRatio) {
        dw = width;
        dh = roundHalfEven(double(width) / imageRatio);
    } else {
        dw = roundHalfEven(double(height) * imageRatio);
        dh = height;
    }
    // A panorama still shows as a line rather than vanishing.
    dw = std::max(dw, 1L);
    dh = std::max(dh, 1L);
    const long x = roundHalfEven(double(width - dw) / 2.0);
    const long y = roundHalfEven(double(height - dh) / 2.0);
    return QRect(int(x), int(y), int(dw), int(dh));
}

void subCreateFilledBitmap(QImage& bitmap, long colour, long width, long height)
{
    if (width < 1 || height < 1)
        RAISE_ERROR(kErrBadArgument, QStringLiteral("Invalid picture size %1 x %2").arg(width).arg(height));
    if (qint64(width) * height > kMaxPixels)
        RAISE_ERROR(kErrTooLarge, QStringLiteral("Picture too large: %1 x %2").arg(width).arg(height));
    bitmap = QImage(int(width), int(height), QImage::Format_RGB32);
    if (bitmap.isNull())
        RAISE_ERROR(kErrTooLarge, QStringLiteral("Not enough memory for a %1 x %2 picture").arg(width).arg(height));
    bitmap.fill(colourOf(colour));
}

void subDrawImageFitted(const QImage& image, QImage& bitmap, long width, long height, bool keepAspect)
{
    if (image.isNull() || bitmap.isNull())
        return;
    const QRect r = keepAspect ? fittedImageRect(image.width(), image.height(), width, height)
                               : QRect(0, 0, int(width), int(height));
    if (r.width() < 1 || r.height() < 1)
        return;
    // Scale once with averaging, then place: the high-quality path for large reductions.
    // One-bit images are scaled in full colour: scaled as they are, they come
    // back dithered to black and white whatever their two colours.
    const bool oneBit = image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB;
    const QImage scaled = image.size() == r.size() ? image
                          : oneBit                 ? image.convertToFormat(QImage::Format_ARGB32)
                                         .scaled(r.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                   : image.scaled(r.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter p(&bitmap);
    p.drawImage(r.topLeft(), scaled);
}

void subReleaseBitmapDC(QImage&) {}

QImage fncBitmapToPicture(const QImage& bitmap) { return bitmap; }

QByteArray subFillWmfHeader(long width, long height)
{
    QByteArray h(22, '\0');
    auto put16 = [&](int at, long v) {
        h[at] = char(v & 0xFF);
        h[at + 1] = char((v >> 8) & 0xFF);
    };
    auto put32 = [&](int at, quint32 v) {
        put16(at, long(v & 0xFFFF));
        put16(at + 2, long(v >> 16));
    };
    put32(0, 0x9AC6CDD7u);
    // Bounding box in units of 1/1440 inch, the pixels taken at 96 per inch.
    put16(10, std::clamp(width * 15, 1L, 32767L));
    put16(12, std::clamp(height * 15, 1L, 32767L));
    put16(14, 1440);
    return h;
}

// libvips is started by its first user (imagecodecs::ensureVips): loading it
// with the window would double the libraries mapped before the window shows.
long fncStartGDIPlus() { return 1; }

void subStopGDIPlus(long) {}

QImage fncPictureFromHandleGDIPlus(const QImage& handle, long sourceWidth, long sourceHeight, long handleType,
                                   long boxWidth, long boxHeight, long mode, long backColour, bool keepAspect)
{
    if ((handleType != kHandleBitmap && handleType != kHandleIcon) || handle.isNull())
        return {};
    const QSize target = targetSize(mode, QSize(int(sourceWidth), int(sourceHeight)), boxWidth, boxHeight);
    QImage bitmap;
    subCreateFilledBitmap(bitmap, backColour, target.width(), target.height());
    subDrawImageFitted(handle, bitmap, target.width(), target.height(), keepAspect);
    subReleaseBitmapDC(bitmap);
    return fncBitmapToPicture(bitmap);
}

QImage fncRescalePicture(const QImage& picture, long mode, long boxWidth, long boxHeight, long backColour)
{
    try {
        return fncPictureFromHandleGDIPlus(picture, picture.width(), picture.height(), kHandleBitmap, boxWidth,
                                           boxHeight, mode, backColour, true);
    } catch (const RuntimeError&) {
        // A box of no size, or one too large for memory, gets no picture.
        return {};
    }
}

QImage fncLoadPictureGDIPlus(const QString& path, long mode, long boxWidth, long boxHeight, long backColour,
                             bool keepAspect, long& outWidth, long& outHeight)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const imagecodecs::Kind kind = imagecodecs::sniff(file.read(64));
    file.close();
    if (kind == imagecodecs::Kind::Unknown)
        return {};

    if (kind == imagecodecs::Kind::Jpeg && mode != kSizeNatural) {
        // Thumbnails: decode straight at the drawn size (shrink-on-load, then Lanczos).
        // A file libvips cannot read draws nothing, as for the other loaders.
        QSize source;
        try {
            source = imagecodecs::vipsHeaderSize(path);
        } catch (const EngineError&) {
            return {};
        }
        if (source.isEmpty() || !jpegLooksComplete(path))
            return {};
        outWidth = source.width();
        outHeight = source.height();
        const QSize target = targetSize(mode, source, boxWidth, boxHeight);
        QImage bitmap;
        subCreateFilledBitmap(bitmap, backColour, target.width(), target.height());
        const QRect r = keepAspect ? fittedImageRect(source.width(), source.height(), target.width(), target.height())
                                   : QRect(QPoint(0, 0), target);
        QImage thumb;
        try {
            thumb = imagecodecs::vipsThumbnail(path, r.width(), r.height());
        } catch (const EngineError&) {
            return {};
        }
        QPainter p(&bitmap);
        p.drawImage(r, thumb);
        p.end();
        return fncBitmapToPicture(bitmap);
    }

    ImageCore core;
    try {
        core.OpenImageFile(path);
    } catch (const EngineError& e) {
        // Damaged TIFF data is not handed to the fallback, which would invent the missing pixels.
        if (kind == imagecodecs::Kind::Tiff && imagecodecs::isDamagedData(e))
            throw;
        return {};
    }
    if (!core.ImageLoaded())
        return {};
    const QImage image = core.PictureObject();
    outWidth = image.width();
    outHeight = image.height();
    const QSize target = targetSize(mode, image.size(), boxWidth, boxHeight);
    QImage bitmap;
    subCreateFilledBitmap(bitmap, backColour, target.width(), target.height());
    subDrawImageFitted(image, bitmap, target.width(), target.height(), keepAspect);
    subReleaseBitmapDC(bitmap);
    return fncBitmapToPicture(bitmap);
}

QImage LoadPic(const QString& path, long mode, long boxWidth, long boxHeight, long backColour, long& outWidth,
               long& outHeight)
{
    return trapErrors(
        QStringLiteral("modBitmapBasicFree_LoadPic"),
        [&]() -> QImage { return LoadPicRaising(path, mode, boxWidth, boxHeight, backColour, outWidth, outHeight); },
        QImage());
}

ThumbnailDecode fncThumbnailDecode(const QString& path, QSize declared)
{
    if (!declared.isValid() || qint64(declared.width()) * declared.height() <= kThumbnailShrinkPixels)
        return ThumbnailDecode::Whole;
    QFile file(path);
    if (!picturefile::tryOpen(file, path).isEmpty())
        return ThumbnailDecode::Whole;
    // JPEG shrinks on load on its own path, but no scale spares a progressive one its coefficients.
    if (imagecodecs::sniff(file.peek(64)) == imagecodecs::Kind::Jpeg)
        return imagecodecs::readJpegHeadFacts(imagecodecs::readJpegHead(file)).coefficientBytes > kShrinkingDecodeBytes &&
                       imagecodecs::damageBeforeDecoding(path).isEmpty()
                   ? ThumbnailDecode::Placeholder
                   : ThumbnailDecode::Whole;
    file.close();
    if (!imagecodecs::damageBeforeDecoding(path).isEmpty())
        return ThumbnailDecode::Whole;
    if (imagecodecs::shrinkingDecoder(path) != imagecodecs::Shrinking::None)
        return ThumbnailDecode::Shrinking;
    return qint64(declared.width()) * declared.height() > kThumbnailWholeDecodePixels ? ThumbnailDecode::Placeholder
                                                                                       : ThumbnailDecode::Whole;
}

QImage fncPlaceholderThumbnail(QSize source, long mode, long boxWidth, long boxHeight, long backColour)
{
    const QSize target = targetSize(mode, source, boxWidth, boxHeight);
    QImage bitmap;
    subCreateFilledBitmap(bitmap, backColour, target.width(), target.height());
    const QRect r = fittedImageRect(source.width(), source.height(), target.width(), target.height());
    QPainter p(&bitmap);
    p.fillRect(r, QColor(0xE4, 0xE4, 0xE4));
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawRect(r.adjusted(0, 0, -1, -1));
    // Text needs the font database, which only a GUI application has: a
    // program without one (a tool, a fuzz target) gets the outline alone.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        p.end();
        return fncBitmapToPicture(bitmap);
    }
    const QString text = QStringLiteral("%1 x %2").arg(source.width()).arg(source.height());
    // The largest size at which the text fits the box's width, down to a legible minimum.
    QFont font = p.font();
    int pixels = std::max(6, target.height() / 4);
    for (; pixels > 6; --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).horizontalAdvance(text) <= target.width() - 2)
            break;
    }
    font.setPixelSize(pixels);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRect(QPoint(0, 0), target), Qt::AlignCenter | Qt::TextWrapAnywhere, text);
    p.end();
    return fncBitmapToPicture(bitmap);
}

namespace {

// A thumbnail of a picture too large to decode whole: shrunk while read, or a
// placeholder. Null when the picture is decoded whole as any other.
QImage largePictureThumbnail(const QString& path, long mode, long boxWidth, long boxHeight, long backColour,
                             long& outWidth, long& outHeight)
{
    const QSize declared = imagecodecs::declaredSize(path);
    const ThumbnailDecode how = fncThumbnailDecode(path, declared);
    if (how == ThumbnailDecode::Whole)
        return {};
    const QSize target = targetSize(mode, declared, boxWidth, boxHeight);
    const QRect r = fittedImageRect(declared.width(), declared.height(), target.width(), target.height());
    QImage shrunk;
    if (how == ThumbnailDecode::Shrinking) {
        try {
            shrunk = imagecodecs::shrinkingDecoder(path) == imagecodecs::Shrinking::Wbmp
                         ? imagecodecs::wbmpShrunk(path, r.width(), r.height())
                         : imagecodecs::vipsThumbnail(path, r.width(), r.height(), false);
        } catch (const EngineError&) {
            // A form the shrinking decoder does not read: the usual loaders decide, within their limits.
            if (qint64(declared.width()) * declared.height() <= kThumbnailWholeDecodePixels)
                return {};
        }
    }
    outWidth = declared.width();
    outHeight = declared.height();
    if (shrunk.isNull())
        return fncPlaceholderThumbnail(declared, mode, boxWidth, boxHeight, backColour);
    QImage bitmap;
    subCreateFilledBitmap(bitmap, backColour, target.width(), target.height());
    subDrawImageFitted(shrunk, bitmap, target.width(), target.height(), true);
    subReleaseBitmapDC(bitmap);
    return fncBitmapToPicture(bitmap);
}

} // namespace

QImage LoadPicRaising(const QString& path, long mode, long boxWidth, long boxHeight, long backColour, long& outWidth,
                      long& outHeight)
{
    // Opened once, without waiting on a pipe or following another user's
    // link; every reader below reads this descriptor, not the name.
    QFile file(path);
    long refusal = 0;
    const QString refused = picturefile::tryOpen(file, path, {}, &refusal);
    if (refusal == kErrFileNotFound)
        return {};
    if (!refused.isEmpty())
        RAISE_ERROR(kErrNoImage, refused);
    const QString reach = picturefile::descriptorPath(file);
    const QString ext = fncGetExtension(path).toLower();
    const bool metafile = ext == QLatin1String("wmf") || ext == QLatin1String("emf");
    if (mode != kSizeNatural && !metafile) {
        QImage thumbnail = largePictureThumbnail(reach, mode, boxWidth, boxHeight, backColour, outWidth, outHeight);
        if (!thumbnail.isNull())
            return thumbnail;
    }
    if (!metafile && imagecodecs::freeImageFileType(reach) < 0) {
        // WBMP has no signature the content test could know: a name and header that say WBMP are read by our own
        // decoder.
        if (!ext.startsWith(QLatin1String("wbm")))
            return {};
        imagecodecs::Decoded d;
        try {
            d = imagecodecs::loadWbmp(reach);
        } catch (const EngineError& e) {
            if (e.number() == kErrCannotDecode && !imagecodecs::isDamagedData(e))
                return {}; // no WBMP header: content no decoder knows
            throw RuntimeError(kErrNoImage, QStringLiteral("Cannot load the picture %1: %2").arg(path, e.description()),
                               e.where());
        }
        if (d.abandoned)
            RAISE_ERROR(kErrTooLarge, QStringLiteral("The picture is too large to load: %1").arg(path));
        outWidth = d.image.width();
        outHeight = d.image.height();
        return mode == kSizeNatural ? fncBitmapToPicture(d.image)
                                    : fncRescalePicture(d.image, mode, boxWidth, boxHeight, backColour);
    }
    if (fncIsCommonPictureExtension(ext)) {
        QImage picture = fncLoadPictureGDIPlus(reach, mode, boxWidth, boxHeight, backColour, true, outWidth, outHeight);
        if (!picture.isNull())
            return picture;
    }
    imagecodecs::Decoded d;
    try {
        d = imagecodecs::loadWithFreeImage(reach);
    } catch (const EngineError& e) {
        throw RuntimeError(kErrNoImage, QStringLiteral("Cannot load the picture %1: %2").arg(path, e.description()),
                           e.where());
    }
    if (d.abandoned)
        RAISE_ERROR(kErrTooLarge, QStringLiteral("The picture is too large to load: %1").arg(path));
    outWidth = d.image.width();
    outHeight = d.image.height();
    if (mode == kSizeNatural)
        return fncBitmapToPicture(d.image);
    return fncRescalePicture(d.image, mode, boxWidth, boxHeight, backColour);
}
