#include "editing/TaskProcessor.h"

#include "AppInfo.h"
#include "editing/Artwork.h"
#include "editing/TaskList.h"
#include "foundation/ErrorHandling.h"
#include "engine/FileNames.h"
#include "engine/ImageCore.h"
#include "platform/UiService.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <cmath>
#include <limits>

namespace {


int roundHalfEven(double v) { return int(std::nearbyint(v)); }

// 32-bit arithmetic with overflow checking.
int checked(qint64 v, SourcePlace where = SourcePlace::current())
{
    if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
        throw RuntimeError(kErrOverflow, QStringLiteral("Overflow"), where);
    return int(v);
}

// A crop row drawn on a larger picture may miss this one altogether: the
// user's row to change, told with the picture's name and size.
void refuseMissedPicture(const ImageCore* box, int left, int top, int right, int bottom,
                         SourcePlace where = SourcePlace::current())
{
    if (box->RegionMissesImage(left, top, right, bottom)) {
        // A picture shown by the loaders carries its file as the box's tag.
        QString source = box->sourcePath();
        if (source.isEmpty() && QFileInfo(box->Tag()).isFile())
            source = box->Tag();
        const QString picture = source.isEmpty() ? QStringLiteral("this picture")
                                                 : QStringLiteral("\"%1\"").arg(fncShownPath(source));
        throw RuntimeError(kErrCannotDo,
                           QStringLiteral("The crop region %1, %2 to %3, %4 lies outside %5 (%6 x %7 pixels): the row "
                                          "was set on a larger picture. Change the crop row or remove it from the "
                                          "task list.")
                               .arg(left)
                               .arg(top)
                               .arg(right)
                               .arg(bottom)
                               .arg(picture)
                               .arg(box->PixelWidth())
                               .arg(box->PixelHeight()),
                           where);
    }
}

void cropRow(ImageCore* box, int left, int top, int right, int bottom)
{
    refuseMissedPicture(box, left, top, right, bottom);
    box->CropToRect(left, top, right, bottom);
}

const QImage& piece(const std::array<QImage, kArtSets>& pieces, int set) { return pieces[size_t(set)]; }

void mergeAt(ImageCore* box, const QImage& picture, qint64 x, qint64 y)
{
    box->setMergeX(checked(x));
    box->setMergeY(checked(y));
    box->MergeBitmapHandle(picture);
}

// The part of a piece inside the canvas rectangle [x0, x1) x [y0, y1). Pieces
// are cut where the next one begins: no pixel takes two pieces, which a
// see-through piece (a shadow) would show as a darker patch.
void mergeWithin(ImageCore* box, const QImage& picture, qint64 x, qint64 y, qint64 x0, qint64 y0, qint64 x1, qint64 y1)
{
    const qint64 left = std::max(x, x0), top = std::max(y, y0);
    const qint64 right = std::min(x + picture.width(), x1), bottom = std::min(y + picture.height(), y1);
    if (right <= left || bottom <= top)
        return;
    if (left == x && top == y && right == x + picture.width() && bottom == y + picture.height())
        mergeAt(box, picture, x, y);
    else
        mergeAt(box, picture.copy(int(left - x), int(top - y), int(right - left), int(bottom - top)), left, top);
}

// The hourglass for the length of a run.
class BusyCursor {
public:
    BusyCursor()
    {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            shown_ = true;
        }
    }
    ~BusyCursor()
    {
        if (shown_)
            QGuiApplication::restoreOverrideCursor();
    }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    bool shown_ = false;
};

void applyMask(ImageCore* box, int index)
{
    if (index < 0 || index >= kMaskCount)
        RAISE_ERROR(kErrSubscript, QStringLiteral("Subscript out of range: mask %1").arg(index));
    const FrameArtwork& art = frmFrameDummy();
    const QImage& mask = art.Mask[size_t(index)];
    const int pw = box->PixelWidth(), ph = box->PixelHeight();
    // Fitted whenever either side differs, so the page looks as its preview did.
    if (art.Mask[0].width() != pw || art.Mask[0].height() != ph) {
        // A box of this run's own: a job on a worker and the preview may fit masks at once.
        ImageCore fitted;
        fitted.setBitmapHandle(mask);
        fitted.ResizeTo(pw, ph);
        box->MergeBitmapHandle(fitted.PictureObject());
    } else {
        box->MergeBitmapHandle(mask);
    }
}

void applyTask(const TaskRecord& t, ImageCore* box)
{
    const auto P = [&](int n) -> const QString& { return t.param(n); };
    const auto I = [&](int n) { return t.integer(n); };
    const auto S = [&](int n) { return t.shortNumber(n); };
    const auto F = [&](int n) { return t.flag(n); };
    const qint64 pw = box->PixelWidth(), ph = box->PixelHeight();
    switch (t.code) {
    case kTaskFlip:
        box->FlipImage(P(1) == QLatin1String("0") ? 0 : 1);
        break;
    case kTaskRotate:
        box->setBackgroundColour(I(3));
        box->setSmoothRotation(F(1));
        box->RotateByAngle(float(S(2)));
        break;
    case kTaskResize:
        if (F(1))
            box->ResampleTo(I(2), I(3));
        else
            box->ScaleByPercent(float(S(2)));
        break;
    case kTaskBlur:
        box->BlurImage(I(1));
        break;
    case kTaskContrast:
        box->AdjustContrast(I(1), F(2), F(3), F(4));
        break;
    case kTaskBrightness:
        box->AdjustBrightness(I(1), F(2), F(3), F(4));
        break;
    case kTaskSharpen:
        box->SharpenImage(I(1));
        break;
    case kTaskCrop:
        if (F(1)) {
            refuseMissedPicture(box, I(3), I(4), I(5), I(6));
            if (S(2) != 0) {
                box->setBackgroundColour(I(7));
                box->SelectEllipse(I(3), I(4), I(5), I(6));
            } else {
                box->SelectRectangle(I(3), I(4), I(5), I(6));
            }
            box->setSelectionActive(true);
            box->CropToSelection();
        } else if (P(6).isEmpty() || P(7).isEmpty()) {
            cropRow(box, I(2), I(3), I(4), I(5));
        } else {
            // The view the rectangle was drawn on: the same box size, fitted.
            box->setBoxSize(I(6), I(7));
            box->setAutoZoom(true);
            const double fx = double(box->PixelWidth()) / box->ShownWidth();
            const double fy = double(box->PixelHeight()) / box->ShownHeight();
            cropRow(box, checked(qint64(std::nearbyint(I(2) * fx))), checked(qint64(std::nearbyint(I(3) * fy))),
                    checked(qint64(std::nearbyint(I(4) * fx))), checked(qint64(std::nearbyint(I(5) * fy))));
        }
        break;
    case kTaskWatermark:
        box->setMergeTransparent(F(1));
        box->setMergeTransparency(double(S(2)));
        box->setMergeStyle(S(3));
        if (S(3) == 1) {
            box->setMergeY(S(6));
            box->setMergeX(S(7));
        }
        if (box->MergeTransparent())
            box->setMergeTransparentColour(I(5));
        box->MergeImageFile(P(4));
        break;
    case kTaskText: {
        box->setDrawTextAntiAlias(F(1));
        box->setDrawTextTransparent(F(3));
        box->setDrawTextAngle(float(S(4)));
        box->setDrawTextAlignment(S(5));
        box->setFontName(P(6));
        box->setFontSize(S(7));
        box->setFontBold(F(8));
        box->setFontItalic(F(9));
        box->setFontUnderline(F(10));
        box->setDrawTextColour(I(11));
        box->setDrawTextBackColour(I(12));
        qint32 x = 0, y = 0;
        if (S(14) == 9) {
            x = I(16);
            y = I(17);
        } else {
            fncTextPosition(t.byteNumber(13), S(14), box, P(15), x, y);
        }
        box->DrawTextAt(x, y, P(15));
        break;
    }
    case kTaskNegative:
        box->InvertColours();
        break;
    case kTaskCanvas:
        box->setBackgroundColour(I(1));
        box->CropToRect(checked(-qint64(I(2))), checked(-qint64(I(3))), checked(pw + I(4)), checked(ph + I(5)));
        break;
    case kTaskFrame:
        box->setMergeTransparent(false);
        box->setMergeTransparency(0);
        box->setBackgroundColour(I(1));
        if (t.byteNumber(2) == 0) {
            const qint16 set = S(3);
            fncDrawFrame(box, set, t.byteNumber(4), set == 4);
        } else {
            const qint64 w = I(3);
            box->CropToRect(checked(-w), checked(-w), checked(pw + w), checked(ph + w));
        }
        break;
    case kTaskMask:
        box->setMergeTransparentColour(0);
        box->setMergeTransparent(F(1));
        box->setMergeTransparency(double(S(2)));
        box->setMergeStyle(1);
        box->setMergeX(0);
        box->setMergeY(0);
        applyMask(box, S(3));
        if (box->MergeTransparent())
            box->BlurImage(2);
        break;
    case kTaskShadow:
        box->setMergeTransparency(0);
        fncDrawFrame(box, qint16(checked(qint64(S(1)) + 8)), 1, false);
        break;
    default:
        break;
    }
}

bool gRunning = false;

// work() on behalf of a row; false with f filled when it fails.
template <typename Work>
bool attempt(const TaskRecord& t, int row, TaskFailure& f, Work work)
{
    const auto fail = [&](long number, const QString& description, int line, const QString& file = QString()) {
        const QString name = fncTaskName(t.code);
        f = {row, name.isEmpty() ? QString::number(int(t.code)) : name, number, description, line, file};
        return false;
    };
    try {
        work();
        return true;
    } catch (const RuntimeError& e) {
        return fail(e.number(), e.description(), e.line(), fncSourceFileName(e.where().file_name()));
    } catch (const std::bad_alloc&) {
        return fail(7, QStringLiteral("Out of memory"), 0);
    }
}

bool runRow(const TaskRecord& t, int row, ImageCore* box, TaskFailure& f)
{
    return attempt(t, row, f, [&] { applyTask(t, box); });
}

// Consecutive pixel tasks of a run stay one libvips pipeline, run when a task
// needs the pixels or when the run ends, so that no full-size copy is made
// between them. The run always ends with the box settled: a failed row keeps
// what the rows before it did.
class DeferredPixels {
public:
    explicit DeferredPixels(ImageCore* box) : box_(box) { box_->setDeferPixelWork(true); }
    ~DeferredPixels()
    {
        try {
            box_->setDeferPixelWork(false);
        } catch (const RuntimeError&) {
            // Only on a run that already failed, whose own failure is told.
        } catch (const std::bad_alloc&) {
            // As above.
        }
    }
    DeferredPixels(const DeferredPixels&) = delete;
    DeferredPixels& operator=(const DeferredPixels&) = delete;
    // The pending work, run on behalf of the last row that ran.
    bool finish(const TaskRecord& last, int row, TaskFailure& f)
    {
        return attempt(last, row, f, [&] { box_->setDeferPixelWork(false); });
    }

private:
    ImageCore* box_;
};

} // namespace

bool fncApplyTasks(const std::vector<TaskRecord>& tasks, ImageCore* box, int stopAfterRow, TaskFailure* failure)
{
    if (tasks.empty() || !box)
        return true;
    box->resetEditSettings();
    DeferredPixels deferred(box);
    size_t last = 0;
    TaskFailure f;
    for (size_t i = 0; i < tasks.size(); ++i) {
        last = i;
        if (!runRow(tasks[i], int(i) + 1, box, f)) {
            if (failure)
                *failure = f;
            return false;
        }
        if (stopAfterRow > 0 && int(i) + 1 >= stopAfterRow)
            break;
    }
    if (!deferred.finish(tasks[last], int(last) + 1, f)) {
        if (failure)
            *failure = f;
        return false;
    }
    return true;
}

bool subProcessPages(const TaskList& taskList, ImageCore* box, int stopAfterRow, TaskFailure* failure)
{
    if (!box || taskList.empty())
        return true;
    // A failure's report runs the event loop; one of its events must not start a second run on the same box.
    if (gRunning) {
        if (failure)
            *failure = {0, QString(), 0, QStringLiteral("The task list was already being applied"), __LINE__,
                        fncSourceFileName(__FILE__)};
        return false;
    }
    gRunning = true;
    struct Done {
        ~Done() { gRunning = false; }
    } done;
    // A copy: rows removed or added meanwhile do not disturb the run.
    const std::vector<TaskRecord> tasks = taskList.records();
    BusyCursor busy;
    // Each run starts from the default settings, so no page inherits another's.
    box->resetEditSettings();
    const auto failed = [&](const TaskFailure& f) {
        // The rows that applied are in the image, and so in the view, before the failure is told.
        try {
            box->setDeferPixelWork(false);
        } catch (const RuntimeError&) {
            // Running them failed: the image stays as last settled; the row's failure is told.
        } catch (const std::bad_alloc&) {
            // As above.
        }
        if (failure)
            *failure = f;
        else
            subGlobalErrorHandler(fncTaskFailureText(f), f.number, f.line, QStringLiteral("subProcessPages"), f.file);
        return false;
    };
    DeferredPixels deferred(box);
    size_t last = 0;
    TaskFailure f;
    for (size_t i = 0; i < tasks.size(); ++i) {
        last = i;
        if (!runRow(tasks[i], int(i) + 1, box, f))
            return failed(f);
        if (stopAfterRow > 0 && int(i) + 1 >= stopAfterRow)
            break;
    }
    if (!deferred.finish(tasks[last], int(last) + 1, f))
        return failed(f);
    return true;
}

void fncTextPosition(quint8 orientation, qint16 position, ImageCore* box, const QString& text, qint32& X, qint32& Y)
{
    if (position < 0 || position > 8)
        return;
    const int column = position % 3, row = position / 3;
    const qint64 pw = box->PixelWidth(), ph = box->PixelHeight();
    const qint64 tw = box->TextPixelWidth(text), th = box->TextPixelHeight(text);
    const auto half = [](qint64 v) { return roundHalfEven(double(v) / 2.0); };
    if (orientation == 0) {
        const int a = box->DrawTextAlignment();
        if (column == 0)
            X = a == 0 ? 0 : a == 1 ? half(tw) : checked(tw);
        else if (column == 1)
            X = a == 0 ? half(pw - tw) : a == 1 ? half(pw) : half(pw + tw);
        else
            X = a == 0 ? checked(pw - tw) : a == 1 ? checked(pw - half(tw)) : checked(pw);
        Y = row == 0 ? 0 : row == 1 ? half(ph - th) : checked(ph - th);
    } else {
        X = column == 0 ? checked(th) : column == 1 ? half(th + pw) : checked(pw);
        Y = row == 0 ? 0 : row == 1 ? half(ph - tw) : checked(ph - tw);
    }
}

void fncDrawFrame(ImageCore* box, qint16 set, quint8 grow, bool corners)
{
    if (set < 0 || set >= kArtSets)
        RAISE_ERROR(kErrSubscript, QStringLiteral("Subscript out of range: artwork %1").arg(set));
    const FrameArtwork& art = frmFrameDummy();
    const QImage& topLeft = piece(art.pTop_left, set);
    const QImage& topMiddle = piece(art.pTop_middle, set);
    const QImage& topRight = piece(art.pTop_right, set);
    const QImage& left = piece(art.pleft, set);
    const QImage& right = piece(art.pRight, set);
    const QImage& bottomLeft = piece(art.pBottom_left, set);
    const QImage& bottomMiddle = piece(art.pBottom_middle, set);
    const QImage& bottomRight = piece(art.pBottom_right, set);
    const auto PW = [&] { return qint64(box->PixelWidth()); };
    const auto PH = [&] { return qint64(box->PixelHeight()); };

    if (grow == 1)
        box->CropToRect(-left.width(), -topLeft.height(), checked(PW() + right.width() - 2),
                        checked(PH() + bottomLeft.height() - 2));
    box->setMergeStyle(1);

    mergeAt(box, topLeft, 0, 0);
    for (qint64 x = topLeft.width(); x < PW(); x += topMiddle.width())
        mergeAt(box, topMiddle, x, 0);
    mergeAt(box, topRight, PW() - topRight.width(), 0);

    qint64 y = topLeft.height();
    if (corners) {
        mergeAt(box, art.left_top, 0, y);
        mergeAt(box, art.right_top, PW() - art.left_top.width(), y);
        y += art.left_top.height();
    }
    // The side pieces stop where the bottom row begins, the bottom row's
    // left and middle pieces where its right corner begins.
    const qint64 yb = PH() - bottomLeft.height(), xEnd = PW() - topRight.width();
    for (; y < PH(); y += left.height()) {
        mergeWithin(box, left, 0, y, 0, 0, PW(), yb);
        mergeWithin(box, right, PW() - right.width(), y, 0, 0, PW(), yb);
    }
    if (corners) {
        const qint64 yc = PH() - (topLeft.height() + art.left_top.height());
        mergeAt(box, art.left_bottom, 0, yc);
        mergeAt(box, art.right_bottom, PW() - art.right_bottom.width(), yc);
    }
    mergeWithin(box, bottomLeft, 0, yb, 0, 0, xEnd, PH());
    for (qint64 x = topLeft.width(); x < xEnd; x += topMiddle.width())
        mergeWithin(box, bottomMiddle, x, yb, 0, 0, xEnd, PH());
    if (set >= 8) // a shadow never falls left of or above the photo, however small
        mergeWithin(box, bottomRight, xEnd, yb, left.width(), topLeft.height(), PW(), PH());
    else
        mergeAt(box, bottomRight, xEnd, yb);
}

QString fncTaskFailureText(const TaskFailure& f)
{
    if (f.row <= 0)
        return f.description;
    return QStringLiteral("Editing task %1 \"%2\" failed: %3").arg(f.row).arg(f.taskName, f.description);
}

QString fncTaskFailureSummary(const std::vector<std::pair<QString, TaskFailure>>& pageFailures)
{
    if (pageFailures.empty())
        return {};
    QString text = QStringLiteral("The editing tasks could not all be applied. These pages were written with an "
                                  "incomplete task list:");
    for (const auto& [page, f] : pageFailures)
        text += QStringLiteral("\r\n%1: task %2 \"%3\" - %4").arg(page).arg(f.row).arg(f.taskName, f.description);
    return text;
}

void subProcessTasksOfPage(const std::vector<TaskRecord>& tasks, ImageCore* box, const QString& pageName,
                           TaskFailures& failures)
{
    TaskFailure f;
    if (!fncApplyTasks(tasks, box, 0, &f))
        failures.emplace_back(pageName, f);
}

void subReportTaskFailures(const TaskFailures& failures)
{
    if (!failures.empty())
        MsgBox(fncTaskFailureSummary(failures), vbExclamation, QStringLiteral(APP_TITLE));
}
