/*
 * Turns task codes into their names and keys, moves task records to and from flat lists of texts,
 * and reads parameter texts as numbers or flags. Parameters stay text in a record and are
 * converted only when read, so fromFields accepts a malformed number and the error is raised
 * later, by the reader. The integer conversions share one path: parse, round, then check the range
 * of the target type.
 */
#include "editing/TaskRecord.h"

#include "controls/ListViewHelpers.h"
#include "editing/Artwork.h"
#include "engine/RuntimeError.h"

#include <cmath>
#include <limits>

namespace {

struct TaskNames {
    const char* chooserKey;
    const char* listName;
};

// Indexed by code - 1, so the rows must keep the order of TaskCode: code 8 reads kTasks[7], Crop.
constexpr TaskNames kTasks[] = {
    {"Flip", "Orientation"}, {"Rotate", "Rotate"},     {"Resize", "Resize"},
    {"Blur", "Blur"},        {"Contrast", "Contrast"}, {"Brightness", "Brightness"},
    {"Sharpen", "Sharpen"},  {"Crop", "Crop"},         {"Watermark", "Watermark"},
    {"Text", "Text"},        {"Invert", "Negative"},   {"Canvas", "Canvas"},
    {"Frame", "Frame"},      {"Mask", "Mask"},         {"Shadow", "Shadow"},
    {"RedEye", ""},
};

// Raised at the caller's place: the report names the parameter read there.
[[noreturn]] void typeMismatch(const QString& text, SourcePlace where = SourcePlace::current())
{
    throw RuntimeError(kErrTypeMismatch, QStringLiteral("Type mismatch: \"%1\" is not a number").arg(text), where);
}

[[noreturn]] void overflow(const QString& text, SourcePlace where = SourcePlace::current())
{
    throw RuntimeError(kErrOverflow, QStringLiteral("Overflow: %1").arg(text), where);
}

// The number a parameter text stands for, rounded halves to even.
double roundedNumber(const QString& text)
{
    const QString t = text.trimmed();
    bool ok = false;
    const double v = t.toDouble(&ok);
    // Empty text fails to parse too, so reading an unused "" parameter as a number raises the
    // mismatch.
    if (!ok || !std::isfinite(v))
        typeMismatch(text);
    return std::nearbyint(v);
}

template <typename T>
T inRange(const QString& text)
{
    const double v = roundedNumber(text);
    // Checked after rounding and before the cast, which is undefined for a value that does not
    // fit. For quint8, 255.4 rounds to 255 and passes, while 255.5 becomes 256 and overflows.
    if (v < double(std::numeric_limits<T>::min()) || v > double(std::numeric_limits<T>::max()))
        overflow(text);
    return T(v);
}

} // namespace

QString fncTaskName(int code)
{
    if (code < kTaskFlip || code > kTaskShadow)
        return {};
    return QLatin1String(kTasks[code - 1].listName);
}

QString fncTaskChooserKey(int code)
{
    if (code < kTaskFlip || code > kTaskRedEye)
        return {};
    return QLatin1String(kTasks[code - 1].chooserKey);
}

QString fncTaskIconKey(int code) { return fncTaskChooserKey(code).toLower(); }

QString fncTaskListFullText()
{
    return QStringLiteral("A task list holds at most %1 tasks.").arg(kMaxTaskRows);
}

bool fncTaskCodeFromText(const QString& text, TaskCode& code)
{
    bool ok = false;
    const short n = text.trimmed().toShort(&ok);
    // On failure code keeps its old value. Decimals such as "2.5" and numbers beyond a short, such
    // as "70000", fail; a number that parses is not checked against the known codes.
    if (ok)
        code = TaskCode(n);
    return ok;
}

QStringList TaskRecord::fields() const
{
    QStringList out{QString::number(int(code)), TaskIconKey};
    for (const QString& v : p)
        out << v;
    return out;
}

TaskRecord TaskRecord::fromFields(const QStringList& fields)
{
    TaskRecord r;
    if (!fncTaskCodeFromText(fields.value(0), r.code))
        r.code = kTaskNone;
    r.TaskIconKey = fields.value(1);
    for (int i = 0; i < kTaskParameterCount; ++i)
        r.p[size_t(i)] = fields.value(2 + i);
    return r;
}

void CurrentTaskRecord::choose(int taskCode)
{
    code = taskCode;
    TaskIconKey = fncTaskIconKey(taskCode);
    // Clears what the previously chosen task left, since the same slot means something else for
    // another code.
    p.fill(QString());
}

TaskRecord CurrentTaskRecord::record() const
{
    TaskRecord r;
    r.code = TaskCode(code);
    r.TaskIconKey = TaskIconKey;
    r.p = p;
    return r;
}

qint32 fncTaskInteger(const QString& text) { return inRange<qint32>(text); }
qint16 fncTaskShort(const QString& text) { return inRange<qint16>(text); }
quint8 fncTaskByte(const QString& text) { return inRange<quint8>(text); }

bool fncTaskFlag(const QString& text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const double v = t.toDouble(&ok);
    // Only NaN is refused here; an infinite value counts as true, unlike in roundedNumber.
    if (!ok || std::isnan(v))
        typeMismatch(text);
    return v != 0.0;
}
