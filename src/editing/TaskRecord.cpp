#include "editing/TaskRecord.h"

#include "controls/ListViewHelpers.h"
#include "editing/Artwork.h"
#include "engine/RuntimeError.h"

#include <QTreeWidget>
#include <cmath>
#include <limits>

CurrentTaskRecord CurrentTask;

namespace {

struct TaskNames {
    const char* chooserKey;
    const char* listName;
};

constexpr TaskNames kTasks[] = {
    {"Flip", "Orientation"}, {"Rotate", "Rotate"},     {"Resize", "Resize"},
    {"Blur", "Blur"},        {"Contrast", "Contrast"}, {"Brightness", "Brightness"},
    {"Sharpen", "Sharpen"},  {"Crop", "Crop"},         {"Watermark", "Watermark"},
    {"Text", "Text"},        {"Invert", "Negative"},   {"Canvas", "Canvas"},
    {"Frame", "Frame"},      {"Mask", "Mask"},         {"Shadow", "Shadow"},
    {"RedEye", ""},
};

[[noreturn]] void typeMismatch(const QString& text)
{
    RAISE_ERROR(kErrTypeMismatch, QStringLiteral("Type mismatch: \"%1\" is not a number").arg(text));
}

[[noreturn]] void overflow(const QString& text) { RAISE_ERROR(kErrOverflow, QStringLiteral("Overflow: %1").arg(text)); }

// The number a parameter text stands for, rounded halves to even.
double roundedNumber(const QString& text)
{
    const QString t = text.trimmed();
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        typeMismatch(text);
    return std::nearbyint(v);
}

template <typename T>
T inRange(const QString& text)
{
    const double v = roundedNumber(text);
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

QStringList TaskRecord::fields() const
{
    QStringList out{functionID, TaskIconKey};
    for (const QString& v : p)
        out << v;
    return out;
}

TaskRecord TaskRecord::fromFields(const QStringList& fields)
{
    TaskRecord r;
    r.functionID = fields.value(0);
    r.TaskIconKey = fields.value(1);
    for (int i = 0; i < kTaskParameterCount; ++i)
        r.p[size_t(i)] = fields.value(2 + i);
    return r;
}

void CurrentTaskRecord::choose(int taskCode)
{
    code = taskCode;
    TaskIconKey = fncTaskIconKey(taskCode);
    p.fill(QString());
}

TaskRecord CurrentTaskRecord::record() const
{
    TaskRecord r;
    r.functionID = QString::number(code);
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
    if (!ok || std::isnan(v))
        typeMismatch(text);
    return v != 0.0;
}

void subAppendTaskRow(QTreeWidget* lvEdit, QTreeWidget* lvEditPreview, QTreeWidget* lvEditBatch, const TaskRecord& task)
{
    bool ok = false;
    const QString name = fncTaskName(task.functionID.trimmed().toInt(&ok));
    for (QTreeWidget* shown : {lvEdit, lvEditPreview}) {
        if (!shown)
            continue;
        auto* row = new QTreeWidgetItem(shown);
        row->setText(0, ok ? name : QString());
        row->setIcon(0, fncTaskIcon(task.TaskIconKey));
        row->setData(0, TagRole, task.TaskIconKey);
    }
    if (!lvEditBatch)
        return;
    if (lvEditBatch->columnCount() < 1 + kTaskParameterCount) {
        QStringList headers{QStringLiteral("functionID")};
        for (int i = 1; i <= kTaskParameterCount; ++i)
            headers << QStringLiteral("p%1").arg(i);
        lvEditBatch->setColumnCount(1 + kTaskParameterCount);
        lvEditBatch->setHeaderLabels(headers);
    }
    auto* row = new QTreeWidgetItem(lvEditBatch);
    row->setText(0, task.functionID);
    for (int i = 1; i <= kTaskParameterCount; ++i)
        row->setText(i, task.param(i));
    row->setData(0, TagRole, task.TaskIconKey);
}

TaskRecord fncTaskRecordOfRow(const QTreeWidgetItem* row)
{
    TaskRecord r;
    if (!row)
        return r;
    r.functionID = row->text(0);
    r.TaskIconKey = row->data(0, TagRole).toString();
    for (int i = 1; i <= kTaskParameterCount; ++i)
        r.param(i) = row->text(i);
    return r;
}

std::vector<TaskRecord> fncTaskRecords(const QTreeWidget* lvEditBatch)
{
    std::vector<TaskRecord> out;
    if (!lvEditBatch)
        return out;
    const int n = lvEditBatch->topLevelItemCount();
    out.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        out.push_back(fncTaskRecordOfRow(lvEditBatch->topLevelItem(i)));
    return out;
}

void subClearTaskLists(QTreeWidget* lvEdit, QTreeWidget* lvEditPreview, QTreeWidget* lvEditBatch)
{
    for (QTreeWidget* list : {lvEdit, lvEditBatch, lvEditPreview})
        if (list)
            list->clear();
}
