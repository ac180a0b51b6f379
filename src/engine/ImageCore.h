#pragma once
// The image engine without a window: one image with its source facts,
// metadata, sticky settings and the box size used for fitting. `ImageBox`
// adds the view; `ibTemp` and the tests use the core alone.
#include "engine/RuntimeError.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

using EngineError = RuntimeError;

// Error numbers raised by the engine.
constexpr long kErrCannotDecode = 0x8000FFFF; // unknown format, damaged data
constexpr long kErrBadArgument = 5; // format code, size, page out of range, extension
constexpr long kErrTooLarge = 7;    // over kMaxPixels
constexpr long kErrNotExifDate = 13;
constexpr long kErrOutOfRange = 380;
constexpr long kErrNoImage = 481; // empty box or null picture
// The user's file or request does not allow it (a read-only file, a crop row
// outside a smaller picture): told in plain words, never reported as a fault.
constexpr long kErrCannotDo = 17;

// Larger images are refused before any pixel is allocated.
constexpr qint64 kMaxPixels = qint64(1) << 28;
// Deferred pixel steps chained before the pipeline is run into memory.
constexpr int kMaxPendingPixelSteps = 24;

// The only snapshot format: the image kept in memory, nothing encoded.
constexpr int kVariantFormat = 7;

// The image's EXIF, IPTC and colour profile (engine/ImageMetadata.h; Exiv2's model of it in Exiv2Metadata.h).
struct ImageMetadata;

// A lossless snapshot of the box's image (ImageToVariant(7)); cheap to copy.
class ImageData {
public:
    bool isNull() const { return !d_; }
    // The pixels' memory.
    qint64 sizeInBytes() const;

private:
    friend class ImageCore;
    struct Payload; // ImageCore.cpp
    std::shared_ptr<const Payload> d_;
};

// Print layout and dialog choices, kept on the box between prints.
struct PrintOptions {
    long longA = -1;      // orientation: -1 automatic, 0 portrait, 1 landscape
    long longB = 1;       // copies
    long longC = 0;       // paper: 0 printer default, n = QPageSize::PageSizeId n-1
    int byteA = 0;        // 0 fit the page, 1 actual size, 2 realC % of actual size
    int byteB = 0;        // 0 colour, 1 greyscale
    double realA = 0.0;   // extra left margin, mm
    double realB = 0.0;   // extra top margin, mm
    double realC = 100.0; // scale for byteA 2, percent
    bool flagA = false;   // duplex
    bool flagB = false;   // false centred, true top-left
};

struct _VipsImage;

// The TIFF and PDF pages appended but not yet written.
struct PendingDocuments;
struct SpooledTiffPage;
namespace imageoutput {
struct PdfImage;
}

// Sticky settings of the editing operations (merge, text, fill colour): a put
// stays until the next put. Colours are 0x00BBGGRR; 0x800000nn is a system colour.
struct EditSettings {
    long backgroundColour = 0xFFFFFF;
    bool smoothRotation = false;
    int mergeStyle = 0; // 0 centre, 1 single at (mergeX, mergeY), 2 tile, 3 wrap
    int mergeX = 0;
    int mergeY = 0;
    bool mergeTransparent = false;
    long mergeTransparentColour = 0;
    double mergeTransparency = 0.0; // 0 opaque .. 100 invisible
    QString fontName = QStringLiteral("DejaVu Sans");
    double fontSize = 10.0; // points; drawn at round(pt * 96 / 72) pixels
    bool fontBold = false;
    bool fontItalic = false;
    bool fontUnderline = false;
    long textColour = 0x000000;
    long textBackColour = 0xFFFFFF;
    bool textTransparent = false;
    bool textAntiAlias = true;
    double textAngle = 0.0; // degrees, anticlockwise
    int textAlignment = 0;  // 0 left, 1 centre, 2 right end at the anchor
};

// Amounts of the adjustments, in one place.
namespace editamounts {
constexpr int kMaxBlur = 100; // BlurImage: sigma 0.5 * n, n <= kMaxBlur
constexpr double kBlurSigmaPerStep = 0.5;
constexpr double kBlurMinAmplitude = 0.01; // kernel cut-off, so sigma 0.5 still spans 3 pixels
constexpr double kSharpenPerStep = 0.25;   // in + 0.25 * n * (in - gaussblur(in, 1))
constexpr double kSharpenSigma = 1.0;
constexpr int kNeutralLevel = 50; // contrast factor a / 50 about 128; brightness 2 * (a - 50)
constexpr int kRedEyeMinRed = 80; // red above this and 1.5 x max(green, blue) is a red pupil
constexpr double kRedEyeRatio = 1.5;
} // namespace editamounts

class ImageCore {
public:
    ImageCore();
    virtual ~ImageCore();
    ImageCore(const ImageCore&) = delete;
    ImageCore& operator=(const ImageCore&) = delete;

    // ---- Loading and pages
    void ClearImage();
    int OpenPageNumber() const { return openPage_; }
    void setOpenPageNumber(int page); // >= 1, else error 5
    // Loads page OpenPageNumber() and its metadata. Raises 53 (missing),
    // 75 (unreadable; a pipe or a device, unopened), 5 (page past the end),
    // 0x8000FFFF (cannot decode).
    // An image declaring more than kMaxPixels leaves the box empty and sets
    // LoadAbandoned() instead of raising.
    void OpenImageFile(const QString& path);
    bool LoadAbandoned() const { return loadAbandoned_; }
    // Pages of a file; never raises (0 when missing or undecodable).
    static int CountFilePages(const QString& path);
    bool ImageLoaded() const { return !image_.isNull(); }

    // ---- Image data and handles
    QImage PictureObject() const { return image_; }
    QImage BitmapHandle() const { return image_; }
    // The image becomes a copy of picture, without metadata; error 481 on a null picture.
    void setBitmapHandle(const QImage& picture);
    ImageData ImageToVariant(int format) const;
    void ImageFromVariant(int format, const ImageData& data);
    int PixelWidth() const { return pendingPixels_ ? pendingSize_.width() : image_.width(); }
    int PixelHeight() const { return pendingPixels_ ? pendingSize_.height() : image_.height(); }
    int ColourDepth() const { return colourDepth_; }
    bool HasIptc() const;
    QString Tag() const { return tag_; }
    void setTag(const QString& tag) { tag_ = tag; }

    // Source facts of the held image.
    QString sourcePath() const { return sourcePath_; }
    // Whether the box's picture was decoded from the file at path: not one the
    // picture loader showed (shrunk, cut short or flattened), nor another file's.
    bool holdsPictureOf(const QString& path) const;
    int sourcePage() const { return sourcePage_; }
    int sourcePageCount() const; // pages of the source file (1 unless a TIFF)
    QString sourceFormat() const
    {
        return sourceFormat_;
    }                                  // "tiff", "jpeg", "png", "gif", "bmp", other: FreeImage's name
    int dpiX() const { return dpiX_; } // 0 when the source gave none
    int dpiY() const { return dpiY_; }
    bool unchangedSinceLoad() const { return unchanged_; }
    bool orientationApplied() const { return orientationApplied_; }
    QByteArray sourceJpegBytes() const { return jpegBytes_; } // the JPEG file as read, for embedding
    // Read-only: every change goes through the setters below.
    const ImageMetadata& metadata() const { return metadata_; }

    // ---- EXIF and IPTC, read side (Exiv2Metadata.cpp)
    // The listed EXIF attributes: the Image group, then the Photo group, each
    // by tag number; raw value texts as the metadata lists read them.
    int ExifTagCount() const;
    QString ExifTagName(int index) const;  // "" out of range
    QString ExifTagValue(int index) const; // "" out of range
    QString ExifValueOf(const QString& name) const;
    // "yyyy:MM:dd HH:mm:ss" <-> moment; error 13 for any other text or an invalid moment.
    QDateTime ExifTextToDate(const QString& text) const;
    QString DateToExifText(const QDateTime& moment) const;
    // IPTC application record: the first data set of a number as text (the one
    // IPTC decoder, fncIptcDecode); "" when absent.
    QString IptcText(int dataset) const;
    // A date data set (CCYYMMDD); the zero date 1899-12-30 when absent or unreadable.
    QDate IptcDate(int dataset) const;
    int IptcListCount(int dataset) const;
    QString IptcListItem(int dataset, int index) const; // "" out of range
    QStringList IptcList(int dataset) const;            // all items, in order
    QString IptcCaption() const { return IptcText(120); }
    QString IptcCaptionWriter() const { return IptcText(122); }
    QString IptcHeadline() const { return IptcText(105); }
    QString IptcSpecialInstructions() const { return IptcText(40); }
    int IptcKeywordCount() const { return IptcListCount(25); }
    QString IptcKeyword(int index) const { return IptcListItem(25, index); }
    QString IptcCategory() const { return IptcText(15); }
    int IptcSupplementalCategoryCount() const { return IptcListCount(20); }
    QString IptcSupplementalCategory(int index) const { return IptcListItem(20, index); }
    QString IptcByline() const { return IptcText(80); }
    QString IptcAuthorName() const { return IptcByline(); }
    QString IptcBylineTitle() const { return IptcText(85); }
    QString IptcCredit() const { return IptcText(110); }
    QString IptcSource() const { return IptcText(115); }
    QString IptcObjectName() const { return IptcText(5); }
    QString IptcCity() const { return IptcText(90); }
    QString IptcProvinceState() const { return IptcText(95); }
    QString IptcCountryName() const { return IptcText(101); }
    QString IptcTransmissionReference() const { return IptcText(103); }
    QString IptcCopyrightNotice() const { return IptcText(116); }
    QString IptcImageUrl() const { return IptcText(253); }
    QDate IptcDateCreated() const { return IptcDate(55); }
    QString IptcEditStatus() const { return IptcText(7); }
    QString IptcFixtureIdentifier() const { return IptcText(22); }
    QDate IptcDateReleased() const { return IptcDate(30); }
    QString IptcReferenceService() const { return IptcText(45); }
    QDate IptcReferenceDate() const { return IptcDate(47); }
    QString IptcReferenceNumber() const { return IptcText(50); }
    QString IptcOriginatingProgram() const { return IptcText(65); }
    QString IptcProgramVersion() const { return IptcText(70); }
    QString IptcObjectCycle() const { return IptcText(75); }
    QString IptcSublocation() const { return IptcText(92); }
    QString IptcCountryCode() const { return IptcText(100); }
    QString IptcLocalCaption() const { return IptcText(121); }
    QString IptcCustomField(int n) const { return n >= 1 && n <= 20 ? IptcText(232 + n) : QString(); } // 1..20
    QString IptcImageNotes() const { return IptcText(230); }

    // ---- EXIF and IPTC, write side (Exiv2Writing.cpp): the box's
    // metadata only; WriteMetadataToFile / SaveImageFile put it into a file.
    // Adds or replaces a text, number or date attribute of the Image or Photo
    // group. False (nothing changed) for an unknown name, a type that takes
    // no text, or a value that does not fit the type. A text an ASCII tag
    // cannot hold (letters beyond ASCII, a NUL that would end it) raises
    // kErrCannotDo saying why and what to do; nothing changed.
    bool SetExifTag(const QString& name, const QString& value);
    // False when the image has no such attribute.
    bool RemoveExifTag(const QString& name);
    void RemoveAllExif();
    // The EXIF and IPTC as a whole, e.g. a snapshot put back after a failed write.
    void setMetadata(const ImageMetadata& metadata);
    void RemoveAllIptc();
    // Text fields: the empty text removes the field. Date fields: an invalid
    // date removes it. Times take the time of day of the moment. A text longer
    // than the data set's largest size (counted in the bytes it is written
    // in) raises kErrCannotDo, for the list items too; nothing changed.
    void setIptcText(int dataset, const QString& text);
    void setIptcDate(int dataset, const QDate& date);
    void setIptcTime(int dataset, const QTime& time);
    void ClearIptcKeywords() { clearIptcList(25); }
    void AddIptcKeyword(const QString& text) { addIptcListItem(25, text); }
    void ClearIptcSupplementalCategories() { clearIptcList(20); }
    void AddIptcSupplementalCategory(const QString& text) { addIptcListItem(20, text); }
    int IptcUrgency() const;
    void setIptcUrgency(int urgency); // 0 removes, 1..9 kept, else error 380
    // The IPTC data sets as a .ffo file (written beside and renamed); error
    // 481 without IPTC data. Loading replaces the IPTC (see fncLoadIptcFile).
    void SaveIptcFile(const QString& path) const;
    void LoadIptcFile(const QString& path);
    // The box's EXIF and IPTC written into the existing file at path without
    // encoding the image again (JPEG, PNG, PSD, TIFF); other formats are left
    // alone. Written beside and renamed into place.
    void WriteMetadataToFile(const QString& path) const;
    // The EXIF and IPTC of the file at path (of its first page) become the
    // box's, its picture left as it is: for a picture shown without the box
    // decoding it (too large to decode whole, damaged past its headers, a
    // PSD), so that its lists and edits start from the file's own. A file
    // that cannot be opened, or whose metadata Exiv2 cannot read, has none.
    void ReadMetadataFromFile(const QString& path);
    void clearIptcList(int dataset);
    void addIptcListItem(int dataset, const QString& text);

    // ---- View: fitting into the box
    void setBoxSize(int width, int height);
    QSize boxSize() const { return box_; }
    bool AutoZoom() const { return autoZoom_; }
    void setAutoZoom(bool on);
    double Zoom() const;
    void setZoom(double percent);
    int ShownWidth() const { return shownSize().width(); }
    int ShownHeight() const { return shownSize().height(); }
    QSize shownSize() const;
    // The size an image of pixelSize takes in a box: never enlarged, aspect
    // kept, the larger side that fits (halves rounded to even).
    static QSize fitSize(QSize pixelSize, QSize box);

    // ---- Selection and outline settings
    int OutlineDrawMode() const { return outlineDrawMode_; }
    void setOutlineDrawMode(int mode) { outlineDrawMode_ = mode; }
    int OutlineStyle() const { return outlineStyle_; }
    void setOutlineStyle(int style) { outlineStyle_ = style; }
    bool SelectionActive() const { return selectionActive_; }
    void setSelectionActive(bool on) { selectionActive_ = on; }
    bool SelectionOption() const { return selectionOption_; }
    void setSelectionOption(bool on) { selectionOption_ = on; }
    virtual void ClearSelection();
    bool hasSelection() const { return !selection_.isNull(); }
    QRect selectionRect() const { return selection_; } // image pixels
    bool selectionIsEllipse() const { return selectionEllipse_; }
    // Self-erasing outlines over the shown image (view pixels, as given):
    // drawing the same outline in the same style again removes it.
    struct Outline {
        QRect corners; // QRect(QPoint(left, top), QPoint(right, bottom)), not normalised
        int style = 0;
        bool operator==(const Outline&) const = default;
    };
    void DrawRectOutline(int left, int top, int right, int bottom);
    const QList<Outline>& outlines() const { return outlines_; }
    void ClearOutlines();
    // The colour of image pixel (x, y) as 0x00BBGGRR; a position outside the
    // image reads the nearest edge pixel. Error 481 on an empty box.
    qint32 PixelColourAt(int x, int y) const;

    // ---- Printing settings (the printing itself needs the view)
    bool ShowPrintDialog() const { return showPrintDialog_; }
    void setShowPrintDialog(bool on) { showPrintDialog_ = on; }
    PrintOptions& printOptions() { return print_; }
    const PrintOptions& printOptions() const { return print_; }
    long PrintLongOptionA() const { return print_.longA; }
    void setPrintLongOptionA(long v) { print_.longA = v; }
    long PrintLongOptionB() const { return print_.longB; }
    void setPrintLongOptionB(long v) { print_.longB = v; }
    long PrintLongOptionC() const { return print_.longC; }
    void setPrintLongOptionC(long v) { print_.longC = v; }
    int PrintByteOptionA() const { return print_.byteA; }
    void setPrintByteOptionA(int v) { print_.byteA = v; }
    int PrintByteOptionB() const { return print_.byteB; }
    void setPrintByteOptionB(int v) { print_.byteB = v; }
    double PrintRealOptionA() const { return print_.realA; }
    void setPrintRealOptionA(double v) { print_.realA = v; }
    double PrintRealOptionB() const { return print_.realB; }
    void setPrintRealOptionB(double v) { print_.realB = v; }
    double PrintRealOptionC() const { return print_.realC; }
    void setPrintRealOptionC(double v) { print_.realC = v; }
    bool PrintFlagA() const { return print_.flagA; }
    void setPrintFlagA(bool v) { print_.flagA = v; }
    bool PrintFlagB() const { return print_.flagB; }
    void setPrintFlagB(bool v) { print_.flagB = v; }

    // The program's work folder for temporary files.
    void setWorkFolder(const QString& folder) { workFolder_ = folder; }
    QString workFolder() const { return workFolder_; }

    // Writes the image's pixels (no metadata) to path by its extension:
    // jpg/jpeg/jpe, png, bmp, tif/tiff. Written beside and renamed into place.
    void writePixelsTo(const QString& path, int jpegQuality = 75) const;
    // The same into a new work file (a page waiting in the basket): written
    // straight to that name and not forced to the disk, as nothing of the
    // user's is lost when a crash takes it.
    void writeWorkPixelsTo(const QString& path) const;

    // ---- Multipage documents and saving (written beside the target, renamed into place)
    // The image becomes the next page of the pending TIFF / PDF (index unused).
    void AppendTiffPage(int index);
    // A page decoded elsewhere (ImageToVariant of a box that loaded it)
    // becomes the next page of the pending TIFF with its own resolution and
    // metadata, without passing through this box; packed 24-bit rows are
    // written as they are.
    void AppendTiffPage(const ImageData& page);
    // On: a colour JPEG loads as packed 24-bit rows (RGB888), already turned
    // by its orientation, for a page that goes into a 24-bit TIFF unchanged.
    // Such a box holds the page only to hand it on (ImageToVariant); off by default.
    void setPackedRgbRows(bool on) { packedRgb_ = on; }
    // A colour JPEG file becomes the next page of the pending TIFF (24-bit,
    // as the colour format and compression set allow) row by row as it is
    // decoded and turned by its orientation, never whole in memory, with the
    // resolution and metadata a load would give it; the box is untouched.
    // So does a grey JPEG (8-bit grey where the format keeps it grey) and a
    // CMYK JPEG, with or without a profile.
    // False, with nothing written, for any other file: it takes the loading path.
    bool AppendTiffPageStraight(const QString& path);
    // The same page decoded ahead, on any thread, into an unnamed work file in
    // the work folder: null for what AppendTiffPageStraight would refuse and
    // for a file that fails part way (its load tells why). The spooled page
    // then goes in at the writer's pace, as fast as its rows can be copied.
    std::shared_ptr<const SpooledTiffPage> SpoolTiffPageStraight(const QString& path) const;
    void AppendTiffPageSpooled(const SpooledTiffPage& page);
    // Before the first page of the pending TIFF: the page files it will hold.
    // Pages of the sizes their headers declare (invalid when unknown).
    // When what those sizes can take in the colour format and
    // compression set passes what a classic TIFF holds, the document is
    // BigTIFF from its first byte; otherwise it starts classic (a page of
    // unknown size or grown by a task still moves it into a BigTIFF when needed).
    void PlanPendingTiff(const std::vector<QSize>& pageSizes);
    void AppendPdfPage(int index);
    // A JPEG file, or a G4 TIFF's page, becomes the next page of the pending
    // PDF as its bytes are, read from its header and never decoded (the box is
    // left as it is); false, nothing added, when it cannot go in unchanged in
    // the colour format set.
    bool AppendPdfPageUnchanged(const QString& path);
    // One file of the pending pages (none: no file); the pending document is
    // emptied, also when writing fails.
    void WritePendingTiff(const QString& path);
    void WritePendingPdf(const QString& path);
    void DiscardPendingPages();
    int pendingTiffPages() const;
    int pendingPdfPages() const;
    // The image inserted before page pos (1-based; 0 or past the end: after the
    // last) of source, the result written to target ("" = source). A missing
    // source gives a new one-page file; the source itself is never written.
    void InsertIntoTiffFile(const QString& source, const QString& target, int pos);
    void InsertIntoPdfFile(const QString& source, const QString& target, int pos);
    // Many pages inserted in one pass: BeginInsertion opens source (a PDF
    // when pdf, else a TIFF; missing: a new file); each InsertPage puts the
    // image in front of page pos (1-based; 0 or past the end: after the last),
    // after the pages inserted before it; FinishInsertion writes the result
    // once to target ("" = source) and puts it in place. Until then target is
    // untouched; a failure, or DiscardPendingPages, drops the work.
    void BeginInsertion(const QString& source, const QString& target, int pos, bool pdf);
    void InsertPage();
    // A JPEG file or G4 TIFF page inserted into the PDF as its bytes are, never decoded;
    // false, nothing added, when it cannot go in unchanged (or the target is a TIFF).
    bool InsertPageUnchanged(const QString& path);
    int insertedPages() const;
    void FinishInsertion();
    // Written by extension with the settings and the box's metadata; replaces.
    void SaveImageFile(const QString& path);
    int ColourFormat() const { return colourFormat_; }
    void setColourFormat(int code); // -1...6, else error 5
    int TiffCompressionMode() const { return tiffCompression_; }
    void setTiffCompressionMode(int mode); // 0 none, 1 PackBits, 2 CCITT G4, else error 5
    int JpegSaveQuality() const { return jpegQuality_; }
    void setJpegSaveQuality(int quality); // 1...100, else error 380
    // Title of the next PDF written (a pending document or a single page);
    // emptied with the image.
    QString DocumentTitle() const { return documentTitle_; }
    void setDocumentTitle(const QString& title) { documentTitle_ = title; }
    // Bytes the image takes if written now as one page: 7 TIFF, 8 PDF.
    qint64 EncodedSize(int format) const;

    // Colour depth a picture of this format counts as.
    static int depthOfFormat(const QImage& image);

    // ---- Editing (ImageEditing.cpp). Every operation raises 481 on an empty
    // box; sizes below 1 pixel raise 5 and results over kMaxPixels 7, before
    // anything is allocated. A neutral amount leaves the image untouched.
    const EditSettings& editSettings() const { return edit_; }
    // While deferred, consecutive libvips steps (flip, rotate, resample, crop,
    // blur, sharpen, adjustments, invert) stay one pipeline, run when a step
    // needs the pixels themselves or at settlePixels(): no full-size copy
    // between them, the same result. Every kMaxPendingPixelSteps steps the
    // pipeline is run into memory, so that a long task list neither nests
    // deeper than the stack allows nor holds the buffers of hundreds of steps.
    // The sizes answer at once. Turning it off settles. The image, the view
    // and the writers see the last settled pixels.
    void setDeferPixelWork(bool on);
    // Runs the pending steps into the image (raises what libvips reports).
    void settlePixels();
    // Back to the defaults above (the task processor starts each run so).
    void resetEditSettings() { edit_ = EditSettings(); }
    long BackgroundColour() const { return edit_.backgroundColour; }
    void setBackgroundColour(long colour) { edit_.backgroundColour = colour; }
    bool SmoothRotation() const { return edit_.smoothRotation; }
    void setSmoothRotation(bool on) { edit_.smoothRotation = on; }
    // 0 mirrors left-right, any other value top-bottom.
    void FlipImage(int direction);
    // Anticlockwise on screen; the canvas grows to the turned image's bounding
    // box, the uncovered corners take BackgroundColour.
    void RotateByAngle(float degrees);
    // Exactly width x height, Lanczos resampling.
    void ResampleTo(int width, int height);
    // Exactly width x height, Qt's smooth scaling (previews, masks).
    void ResizeTo(int width, int height);
    // round(size * percent / 100), halves to even, at least 1 for a positive
    // percent; resampled as ResampleTo.
    void ScaleByPercent(float percent);
    // (left, top, right, bottom), right and bottom exclusive; corners may be
    // swapped and may lie outside the image: the outside is BackgroundColour.
    void CropToRect(int left, int top, int right, int bottom);
    // Whether that region misses the held image altogether, so that a crop to
    // it keeps nothing of the picture (CropToRect refuses it).
    bool RegionMissesImage(qint64 left, qint64 top, qint64 right, qint64 bottom) const;
    // Selections in image pixels, right and bottom exclusive.
    void SelectRectangle(int left, int top, int right, int bottom);
    void SelectEllipse(int left, int top, int right, int bottom);
    // Crops to the active selection clipped to the image; an ellipse's outside
    // becomes BackgroundColour. Error 5 without an active selection or when empty.
    void CropToSelection();
    void BlurImage(int amount);
    void SharpenImage(int amount);
    // Only the flagged colour channels change; alpha never does.
    void AdjustContrast(int amount, bool red, bool green, bool blue);
    void AdjustBrightness(int amount, bool red, bool green, bool blue);
    void InvertColours();
    // Red pupils inside the selection lose their red; no selection: nothing.
    void RemoveRedEyeInSelection();

    // ---- Merging a picture over the image (its size stays)
    int MergeStyle() const { return edit_.mergeStyle; }
    void setMergeStyle(int style) { edit_.mergeStyle = style; }
    int MergeX() const { return edit_.mergeX; }
    void setMergeX(int x) { edit_.mergeX = x; }
    int MergeY() const { return edit_.mergeY; }
    void setMergeY(int y) { edit_.mergeY = y; }
    bool MergeTransparent() const { return edit_.mergeTransparent; }
    void setMergeTransparent(bool on) { edit_.mergeTransparent = on; }
    long MergeTransparentColour() const { return edit_.mergeTransparentColour; }
    void setMergeTransparentColour(long colour) { edit_.mergeTransparentColour = colour; }
    double MergeTransparency() const { return edit_.mergeTransparency; }
    void setMergeTransparency(double level) { edit_.mergeTransparency = level; }
    // The file is read by the engine's own loader (page 1).
    void MergeImageFile(const QString& path);
    void MergeBitmapHandle(const QImage& picture);

    // ---- Text
    QString FontName() const { return edit_.fontName; }
    void setFontName(const QString& name) { edit_.fontName = name; }
    double FontSize() const { return edit_.fontSize; }
    void setFontSize(double points);
    bool FontBold() const { return edit_.fontBold; }
    void setFontBold(bool on) { edit_.fontBold = on; }
    bool FontItalic() const { return edit_.fontItalic; }
    void setFontItalic(bool on) { edit_.fontItalic = on; }
    bool FontUnderline() const { return edit_.fontUnderline; }
    void setFontUnderline(bool on) { edit_.fontUnderline = on; }
    long DrawTextColour() const { return edit_.textColour; }
    void setDrawTextColour(long colour) { edit_.textColour = colour; }
    long DrawTextBackColour() const { return edit_.textBackColour; }
    void setDrawTextBackColour(long colour) { edit_.textBackColour = colour; }
    bool DrawTextTransparent() const { return edit_.textTransparent; }
    void setDrawTextTransparent(bool on) { edit_.textTransparent = on; }
    bool DrawTextAntiAlias() const { return edit_.textAntiAlias; }
    void setDrawTextAntiAlias(bool on) { edit_.textAntiAlias = on; }
    float DrawTextAngle() const { return float(edit_.textAngle); }
    void setDrawTextAngle(float degrees) { edit_.textAngle = degrees; }
    int DrawTextAlignment() const { return edit_.textAlignment; }
    void setDrawTextAlignment(int alignment) { edit_.textAlignment = alignment; }
    // The text's cell in the current font.
    int TextPixelWidth(const QString& text) const;
    int TextPixelHeight(const QString& text) const;
    // (x, y) is the top of the cell at its left end, centre or right end
    // (DrawTextAlignment); the cell turns about it by DrawTextAngle.
    void DrawTextAt(int x, int y, const QString& text);
    // 0x00BBGGRR or a system colour code as an opaque colour.
    static QRgb colourOf(long colour);

protected:
    // Called whenever the held image is replaced or dropped (the view repaints).
    virtual void imageChanged() {}
    // Called when the outlines over the image change (the view repaints).
    virtual void outlinesChanged() {}
    // Replaces the image and its facts; the selection goes.
    void replaceImage(const QImage& image, int colourDepth);
    // The pending TIFF's next page from these pixels, metadata and resolution.
    void appendTiffPage(const QImage& image, const ImageMetadata& metadata, int dpiX, int dpiY);

    QImage image_;
    // The metadata lives behind a pointer so that this header needs no Exiv2;
    // metadata_ names it for the members, as a plain member would.
    std::unique_ptr<ImageMetadata> metadataStore_;
    ImageMetadata& metadata_;
    int colourDepth_ = 0;
    // The JPEG file at path as a PDF image with its resolution, from its header.
    bool unchangedJpegPage(const QString& path, imageoutput::PdfImage& img, int& dpiX, int& dpiY) const;
    // A JPEG the straight TIFF path may take: its bytes, metadata and resolution as a load gives them,
    // and the turn its orientation asks (QImageIOHandler::Transformations). Given cmykSource, a CMYK
    // JPEG's bytes are only its head (readJpegHead) and the file stays open there for its data.
    bool straightJpegSource(const QString& path, QByteArray& bytes, ImageMetadata& meta, int& dpiX, int& dpiY,
                            int& turn, QFile* cmykSource = nullptr) const;
    // The same for the page OpenImageFile would load of a bilevel G4 TIFF: its strip as it lies in the file.
    bool unchangedG4Page(const QString& path, imageoutput::PdfImage& img, int& dpiX, int& dpiY) const;
    // Whichever of the two the file's content is.
    bool unchangedFilePage(const QString& path, imageoutput::PdfImage& img, int& dpiX, int& dpiY) const;
    int dpiX_ = 0;
    int dpiY_ = 0;
    QString sourcePath_;
    QString sourceFormat_;
    int sourcePage_ = 0;
    bool unchanged_ = false;
    bool orientationApplied_ = false;
    QByteArray jpegBytes_;
    bool loadAbandoned_ = false;
    QString tag_;
    int openPage_ = 1;
    int colourFormat_ = -1;
    int tiffCompression_ = 0;
    int jpegQuality_ = 75;
    QString documentTitle_;
    bool outputSettingsPut_ = false; // ColourFormat or TiffCompressionMode put since the load
    std::shared_ptr<PendingDocuments> pending_;
    // The pending documents, made on first use.
    PendingDocuments& pendingDocuments();

    QSize box_;
    bool autoZoom_ = false;
    double zoom_ = 100.0;

    int outlineDrawMode_ = 0;
    int outlineStyle_ = 0;
    bool selectionActive_ = false;
    bool selectionOption_ = false;
    QRect selection_;
    bool selectionEllipse_ = false;
    QList<Outline> outlines_;

    bool showPrintDialog_ = false;
    PrintOptions print_;
    EditSettings edit_;
    QString workFolder_;

private:
    friend struct PixelSteps;
    std::shared_ptr<_VipsImage> pendingPixels_; // steps not yet run, see setDeferPixelWork
    QSize pendingSize_;
    int pendingSteps_ = 0; // steps since the pending pixels were last in memory
    bool pendingAlpha_ = false;
    bool deferPixels_ = false;
    bool packedRgb_ = false; // see setPackedRgbRows
};
