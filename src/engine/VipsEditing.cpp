// The edit steps' pixel work on libvips: each step joins a pipeline over the
// held pixels (the rest of editing, on QPainter, is in ImageEditing.cpp).
#include "engine/ImageCodecs.h"
#include "engine/ImageCore.h"
#include "engine/ImageEditChecks.h"
#include "engine/LibraryHandles.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vips/vips.h>

namespace {

[[noreturn]] void vipsFailed(const char* what, SourcePlace where = SourcePlace::current())
{
    throw RuntimeError(kErrBadArgument, QStringLiteral("%1 failed: %2").arg(QLatin1String(what), vipsErrorText()),
                       where);
}

// Wraps a libvips call that makes one output image; out is read after the call.
VipsPtr check(int result, VipsImage*& out, const char* what, SourcePlace where = SourcePlace::current())
{
    VipsPtr owned(out);
    if (result != 0)
        vipsFailed(what, where);
    return owned;
}

// libvips steps see the 32-bit pixels as they lie in memory, four bands B,
// G, R, A (alpha 255 when the image has none).
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the band order below assumes little-endian 32-bit pixels");
constexpr int kBandBlue = 0, kBandGreen = 1, kBandRed = 2;

// Runs op on the colour bands only; alpha is joined back untouched. An
// opaque image's alpha is 255 throughout: set again, so that the input is
// read once only (a pipeline read twice would run twice).
VipsPtr onColourBands(VipsImage* in, bool opaque, const std::function<VipsPtr(VipsImage*)>& op)
{
    VipsImage* raw = nullptr;
    VipsPtr colour = check(vips_extract_band(in, &raw, 0, "n", 3, nullptr), raw, "Band extraction");
    if (opaque) {
        VipsPtr done = op(colour.get());
        raw = nullptr;
        return check(vips_bandjoin_const1(done.get(), &raw, 255.0, nullptr), raw, "Band join");
    }
    raw = nullptr;
    VipsPtr alpha = check(vips_extract_band(in, &raw, 3, nullptr), raw, "Band extraction");
    VipsPtr done = op(colour.get());
    raw = nullptr;
    return check(vips_bandjoin2(done.get(), alpha.get(), &raw, nullptr), raw, "Band join");
}

struct VipsDoubles {
    explicit VipsDoubles(const double* values, int n) : array(vips_array_double_new(values, n)) {}
    ~VipsDoubles() { vips_area_unref(VIPS_AREA(array)); }
    VipsArrayDouble* array;
};

// The fill colour as four bands.
void backgroundBands(long colour, double out[4])
{
    const QRgb c = ImageCore::colourOf(colour);
    out[kBandRed] = qRed(c);
    out[kBandGreen] = qGreen(c);
    out[kBandBlue] = qBlue(c);
    out[3] = 255;
}

} // namespace

// One libvips step on the image: the step is added to the pending pipeline
// (or starts one on the held pixels, read in place) and, unless the box
// defers, run at once into the new image without another copy.
struct PixelSteps {
    using Op = std::function<VipsPtr(VipsImage*)>;

    static VipsPtr current(ImageCore& c)
    {
        if (c.pendingPixels_)
            return VipsPtr(static_cast<VipsImage*>(g_object_ref(c.pendingPixels_.get())));
        const bool alpha = c.image_.hasAlphaChannel();
        const QImage packed = c.image_.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        if (packed.isNull())
            RAISE_ERROR(kErrTooLarge, QStringLiteral("Not enough memory for the image"));
        VipsPtr in(vips_image_new_from_memory(packed.constBits(), size_t(packed.sizeInBytes()), packed.width(),
                                              packed.height(), 4, VIPS_FORMAT_UCHAR));
        if (!in)
            vipsFailed("Reading the image");
        // The pipeline reads these pixels in place, maybe later: it holds its own reference.
        g_object_set_data_full(G_OBJECT(in.get()), "zeraduvir-pixels", new QImage(packed),
                               [](gpointer p) { delete static_cast<QImage*>(p); });
        return in;
    }

    // readsOnce false: op reads its input more than once, which a pending
    // pipeline would compute again for every read, so it gets settled pixels.
    static void step(ImageCore& c, const Op& op, bool readsOnce = true)
    {
        imagecodecs::ensureVips();
        if (!readsOnce)
            c.settlePixels();
        const bool alpha = c.pendingPixels_ ? c.pendingAlpha_ : c.image_.hasAlphaChannel();
        int steps = (c.pendingPixels_ ? c.pendingSteps_ : 0) + 1;
        VipsPtr result = op(current(c).get());
        if (result->BandFmt != VIPS_FORMAT_UCHAR) {
            VipsImage* out = nullptr;
            result = check(vips_cast(result.get(), &out, VIPS_FORMAT_UCHAR, nullptr), out, "Cast");
        }
        checkSize(result->Xsize, result->Ysize);
        if (c.deferPixels_ && steps >= kMaxPendingPixelSteps) {
            // Run into memory now: the chain read again by each later step would
            // otherwise grow without bound, in stack depth and in buffers.
            VipsImage* done = vips_image_copy_memory(result.get());
            if (!done)
                vipsFailed("Running the editing steps");
            result.reset(done);
            steps = 0;
        }
        c.pendingSteps_ = steps;
        c.pendingSize_ = QSize(result->Xsize, result->Ysize);
        c.pendingAlpha_ = alpha;
        c.pendingPixels_ = std::shared_ptr<VipsImage>(result.release(), GObjectUnref());
        // The facts of a changed image, as replaceImage sets them.
        c.colourDepth_ = alpha ? 32 : 24;
        c.unchanged_ = false;
        c.jpegBytes_.clear();
        c.loadAbandoned_ = false;
        c.selection_ = QRect();
        c.selectionEllipse_ = false;
        if (!c.deferPixels_)
            c.settlePixels();
    }

    // op on the colour bands; colourReadOnce: op reads them once.
    static void colourStep(ImageCore& c, const Op& op, bool colourReadOnce)
    {
        const bool opaque = !(c.pendingPixels_ ? c.pendingAlpha_ : c.image_.hasAlphaChannel());
        step(
            c, [&](VipsImage* in) { return onColourBands(in, opaque, op); }, opaque && colourReadOnce);
    }
};

void ImageCore::settlePixels()
{
    if (!pendingPixels_)
        return;
    // Dropped also when running fails: the image stays as last settled.
    const std::shared_ptr<VipsImage> pipeline = std::exchange(pendingPixels_, nullptr);
    const int w = pipeline->Xsize, h = pipeline->Ysize;
    size_t size = 0;
    void* mem = vips_image_write_to_memory(pipeline.get(), &size);
    if (!mem)
        vipsFailed("Writing the image");
    image_ = QImage(static_cast<uchar*>(mem), w, h, qsizetype(w) * 4,
                    pendingAlpha_ ? QImage::Format_ARGB32 : QImage::Format_RGB32, g_free, mem);
    imageChanged();
}

void ImageCore::FlipImage(int direction)
{
    requireImage(image_);
    PixelSteps::step(*this, [&](VipsImage* in) {
        VipsImage* out = nullptr;
        return check(vips_flip(in, &out, direction == 0 ? VIPS_DIRECTION_HORIZONTAL : VIPS_DIRECTION_VERTICAL, nullptr),
                     out, "Flip");
    });
}

void ImageCore::RotateByAngle(float degrees)
{
    requireImage(image_);
    if (!std::isfinite(degrees))
        RAISE_ERROR(kErrBadArgument, QStringLiteral("Invalid angle"));
    double a = std::fmod(double(degrees), 360.0);
    if (a < 0)
        a += 360.0;
    if (a == 0.0)
        return;
    const int w = PixelWidth(), h = PixelHeight();
    const double rad = a * M_PI / 180.0;
    checkSize(qint64(std::ceil(std::abs(w * std::cos(rad)) + std::abs(h * std::sin(rad)))),
              qint64(std::ceil(std::abs(w * std::sin(rad)) + std::abs(h * std::cos(rad)))));
    double bg[4];
    backgroundBands(edit_.backgroundColour, bg);
    const bool quarter = std::fmod(a, 90.0) == 0.0;
    PixelSteps::step(*this, [&](VipsImage* in) {
        VipsImage* out = nullptr;
        if (quarter) {
            // Anticlockwise on screen; libvips turns clockwise.
            const VipsAngle angle = a == 90.0 ? VIPS_ANGLE_D270 : a == 180.0 ? VIPS_ANGLE_D180 : VIPS_ANGLE_D90;
            return check(vips_rot(in, &out, angle, nullptr), out, "Rotation");
        }
        VipsDoubles background(bg, 4);
        const GObjectPtr<VipsInterpolate> interpolate(
            vips_interpolate_new(edit_.smoothRotation ? "bicubic" : "nearest"));
        const int r = vips_similarity(in, &out, "angle", -a, "background", background.array, "interpolate",
                                      interpolate.get(), nullptr);
        return check(r, out, "Rotation");
    });
}

void ImageCore::ResampleTo(int width, int height)
{
    requireImage(image_);
    checkSize(width, height);
    if (width == PixelWidth() && height == PixelHeight())
        return;
    const double sx = double(width) / PixelWidth(), sy = double(height) / PixelHeight();
    PixelSteps::step(*this, [&](VipsImage* in) {
        VipsImage* out = nullptr;
        VipsPtr r =
            check(vips_resize(in, &out, sx, "vscale", sy, "kernel", VIPS_KERNEL_LANCZOS3, nullptr), out, "Resampling");
        if (r->Xsize == width && r->Ysize == height)
            return r;
        // Rounding inside libvips may miss by a pixel: the size is forced.
        out = nullptr;
        return check(vips_embed(r.get(), &out, 0, 0, width, height, "extend", VIPS_EXTEND_COPY, nullptr), out,
                     "Resampling");
    });
}

void ImageCore::CropToRect(int left, int top, int right, int bottom)
{
    requireImage(image_);
    const qint64 l = std::min(left, right), r = std::max(left, right);
    const qint64 t = std::min(top, bottom), b = std::max(top, bottom);
    checkSize(r - l, b - t);
    if (l == 0 && t == 0 && r == PixelWidth() && b == PixelHeight())
        return;
    // A region that misses the image keeps nothing of it (libvips would only say "bad dimensions").
    if (RegionMissesImage(l, t, r, b))
        RAISE_ERROR(kErrBadArgument, QStringLiteral("The crop region %1, %2 to %3, %4 lies outside the image (%5 x %6)")
                                         .arg(l)
                                         .arg(t)
                                         .arg(r)
                                         .arg(b)
                                         .arg(PixelWidth())
                                         .arg(PixelHeight()));
    double bg[4];
    backgroundBands(edit_.backgroundColour, bg);
    PixelSteps::step(*this, [&](VipsImage* in) {
        VipsDoubles background(bg, 4);
        VipsImage* out = nullptr;
        return check(vips_embed(in, &out, int(-l), int(-t), int(r - l), int(b - t), "extend", VIPS_EXTEND_BACKGROUND,
                                "background", background.array, nullptr),
                     out, "Crop");
    });
}

void ImageCore::BlurImage(int amount)
{
    requireImage(image_);
    if (amount <= 0)
        return;
    const double sigma = editamounts::kBlurSigmaPerStep * std::min(amount, editamounts::kMaxBlur);
    PixelSteps::colourStep(
        *this,
        [&](VipsImage* colour) {
            VipsImage* out = nullptr;
            // A low cut-off so that the smallest step still blurs.
            // Float precision: the integer mask's rounding shifts flat colours.
            return check(vips_gaussblur(colour, &out, sigma, "min_ampl", editamounts::kBlurMinAmplitude, "precision",
                                        VIPS_PRECISION_FLOAT, nullptr),
                         out, "Blur");
        },
        true);
}

void ImageCore::SharpenImage(int amount)
{
    requireImage(image_);
    if (amount <= 0)
        return;
    const double k = editamounts::kSharpenPerStep * std::min(amount, editamounts::kMaxBlur);
    // The colour is read three times: from settled pixels.
    PixelSteps::colourStep(
        *this,
        [&](VipsImage* colour) {
            VipsImage* raw = nullptr;
            VipsPtr f = check(vips_cast(colour, &raw, VIPS_FORMAT_FLOAT, nullptr), raw, "Sharpen");
            raw = nullptr;
            VipsPtr blurred = check(vips_gaussblur(f.get(), &raw, editamounts::kSharpenSigma, nullptr), raw, "Sharpen");
            raw = nullptr;
            VipsPtr detail = check(vips_subtract(f.get(), blurred.get(), &raw, nullptr), raw, "Sharpen");
            // in + k * detail, rounded and clamped to 0..255.
            raw = nullptr;
            VipsPtr scaled = check(vips_linear1(detail.get(), &raw, k, 0.5, nullptr), raw, "Sharpen");
            raw = nullptr;
            VipsPtr sum = check(vips_add(f.get(), scaled.get(), &raw, nullptr), raw, "Sharpen");
            raw = nullptr;
            return check(vips_cast(sum.get(), &raw, VIPS_FORMAT_UCHAR, nullptr), raw, "Sharpen");
        },
        false);
}

namespace {

// factor and offset per band, flagged colour bands only; alpha never.
VipsPtr linearOnBands(VipsImage* in, double factor, double offset, bool red, bool green, bool blue)
{
    double a[4] = {1.0, 1.0, 1.0, 1.0};
    double b[4] = {0.0, 0.0, 0.0, 0.0};
    for (const auto& [band, on] : {std::pair{kBandRed, red}, std::pair{kBandGreen, green}, std::pair{kBandBlue, blue}})
        if (on) {
            a[band] = factor;
            b[band] = offset;
        }
    VipsImage* out = nullptr;
    return check(vips_linear(in, &out, a, b, 4, "uchar", TRUE, nullptr), out, "Adjustment");
}

} // namespace

void ImageCore::AdjustContrast(int amount, bool red, bool green, bool blue)
{
    requireImage(image_);
    const int a = std::clamp(amount, 0, 100);
    if (a == editamounts::kNeutralLevel || !(red || green || blue))
        return;
    const double f = double(a) / editamounts::kNeutralLevel;
    // +0.5 so that libvips' truncation to uchar rounds.
    PixelSteps::step(*this,
                     [&](VipsImage* in) { return linearOnBands(in, f, 128.0 * (1.0 - f) + 0.5, red, green, blue); });
}

void ImageCore::AdjustBrightness(int amount, bool red, bool green, bool blue)
{
    requireImage(image_);
    const int a = std::clamp(amount, 0, 100);
    if (a == editamounts::kNeutralLevel || !(red || green || blue))
        return;
    PixelSteps::step(*this, [&](VipsImage* in) {
        return linearOnBands(in, 1.0, 2.0 * (a - editamounts::kNeutralLevel), red, green, blue);
    });
}

void ImageCore::InvertColours()
{
    requireImage(image_);
    PixelSteps::colourStep(
        *this,
        [&](VipsImage* colour) {
            VipsImage* out = nullptr;
            return check(vips_invert(colour, &out, nullptr), out, "Invert");
        },
        true);
}
