#pragma once
// Picture loaders: an image file, or a picture handed over, drawn at a chosen
// size with high-quality scaling onto a solid background. A "picture object"
// is a QImage; a null QImage stands for Nothing.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// Size modes.
constexpr long kSizeNatural = 0; // the image's own size
constexpr long kSizeFit = 1;     // fitted into the box, never enlarged
constexpr long kSizeExact = 2;   // exactly the box, margins in the background colour

// Handle types.
constexpr long kHandleBitmap = 1;
constexpr long kHandleMetafile = 2;
constexpr long kHandleIcon = 3;
constexpr long kHandleEnhMetafile = 4;

// Thumbnails of pictures over this many pixels are made by a decoder that
// shrinks while it reads, where the format has one: decoded whole they take
// seconds and gigabytes (a few-KB PNG may declare 16000 x 16000).
constexpr qint64 kThumbnailShrinkPixels = qint64(1) << 24;
// Past this a picture no decoder can shrink gets a placeholder thumbnail
// naming its size: decoded whole (eight bytes a pixel with its scaled copy)
// it would take the folder listing's whole memory budget.
constexpr qint64 kThumbnailWholeDecodePixels = qint64(1) << 27;

// What a decoder may hold for one picture while it shrinks it on load. A
// progressive JPEG's decoder holds every coefficient of the picture at any
// scale: a 1.5 MB file of 16000 x 16000 takes 760 MB. Past this, a placeholder.
constexpr qint64 kShrinkingDecodeBytes = qint64(192) << 20;
// The preview decodes a picture whole up to this many pixels (128 MB at four
// bytes a pixel); a larger one is shown as the thumbnails are made, at the
// size of the screen, or as a placeholder naming its size.
constexpr qint64 kPreviewWholeDecodePixels = qint64(1) << 25;

enum class ThumbnailDecode { Whole, Shrinking, Placeholder };
// How LoadPic makes a thumbnail of the file whose header declares `declared`
// (invalid when none tells it). Damaged files are decoded as before, so the
// loaders name the damage.
ThumbnailDecode fncThumbnailDecode(const QString& path, QSize declared);
// The thumbnail of a picture too large to decode: the box in the background
// colour, the picture's outline, and its size ("16000 x 16000").
QImage fncPlaceholderThumbnail(QSize source, long mode, long boxWidth, long boxHeight, long backColour);

// The one file loader of the program. outWidth/outHeight receive the source
// image's size. Thumbnails (fit and exact modes) follow fncThumbnailDecode. Errors are reported (routine "modBitmapBasicFree_LoadPic")
// and give a null picture; content no decoder knows gives a null picture silently.
QImage LoadPic(const QString& path, long mode, long boxWidth, long boxHeight, long backColour, long& outWidth,
               long& outHeight);
// LoadPic without the error report: raises instead, shows nothing, so it
// may run on worker threads (the folder list reports once per listing).
QImage LoadPicRaising(const QString& path, long mode, long boxWidth, long boxHeight, long backColour, long& outWidth,
                      long& outHeight);

// The common formats (TIFF, JPEG, PNG, GIF, BMP) through the image engine's
// decoders, JPEG thumbnails shrunk on load. Null when the file cannot be
// opened; outWidth/outHeight are then left alone.
QImage fncLoadPictureGDIPlus(const QString& path, long mode, long boxWidth, long boxHeight, long backColour,
                             bool keepAspect, long& outWidth, long& outHeight);

// A picture drawn at box size (mode 2) or fitted (mode 1, using the source
// size). Bitmaps and icons are QImages; metafile handles have no stand-in and give null.
QImage fncPictureFromHandleGDIPlus(const QImage& handle, long sourceWidth, long sourceHeight, long handleType,
                                   long boxWidth, long boxHeight, long mode, long backColour, bool keepAspect);

// A new picture of the box size (mode 2) or fitted (mode 1); null on any error, without a message.
QImage fncRescalePicture(const QImage& picture, long mode, long boxWidth, long boxHeight, long backColour);

// Fits width x height into the box, aspect kept, never enlarged; the computed side rounded half to even.
void subFitSizeToBox(long width, long height, long boxWidth, long boxHeight, long& fitWidth, long& fitHeight);

// A bitmap of width x height filled with colour (0x00BBGGRR).
void subCreateFilledBitmap(QImage& bitmap, long colour, long width, long height);
// Draws image into the bitmap's width x height: aspect-fitted and centred, or stretched.
void subDrawImageFitted(const QImage& image, QImage& bitmap, long width, long height, bool keepAspect);
// The drawing's end; kept for the callers' order of calls (a QImage needs no release).
void subReleaseBitmapDC(QImage& bitmap);
// The picture object of a bitmap.
QImage fncBitmapToPicture(const QImage& bitmap);
// The 22-byte placeable metafile header for a picture of width x height pixels.
QByteArray subFillWmfHeader(long width, long height);

// Decoder start-up and shut-down; the token is non-zero once started.
long fncStartGDIPlus();
void subStopGDIPlus(long token);

// Where an image of imageWidth x imageHeight is drawn in a width x height
// bitmap with keepAspect: (x, y, drawn width, drawn height).
QRect fittedImageRect(long imageWidth, long imageHeight, long width, long height);
