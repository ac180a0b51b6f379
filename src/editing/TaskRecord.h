#pragma once
// Editing tasks as records: the sixteen task codes, the record of one
// confirmed task (TaskRecord), the task being edited (CurrentTaskRecord, held
// by the edit session) and the text conversions every reader of a
// parameter uses. Free of windows: the task list itself is TaskList.h.
#include "engine/RuntimeError.h"

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

// Task codes. 0: no task chosen. 16 is previewed and confirmed on the working
// image only and never stored as a record.
enum TaskCode : int {
    kTaskNone = 0,
    kTaskFlip = 1,
    kTaskRotate = 2,
    kTaskResize = 3,
    kTaskBlur = 4,
    kTaskContrast = 5,
    kTaskBrightness = 6,
    kTaskSharpen = 7,
    kTaskCrop = 8,
    kTaskWatermark = 9,
    kTaskText = 10,
    kTaskNegative = 11,
    kTaskCanvas = 12,
    kTaskFrame = 13,
    kTaskMask = 14,
    kTaskShadow = 15,
    kTaskRedEye = 16,
};
constexpr int kTaskParameterCount = 17;
// functionID, TaskIconKey, p1 .. p17.
constexpr int kTaskFieldCount = 2 + kTaskParameterCount;

// Rows a task list may hold: far more than anyone confirms by hand, few enough
// that a file claiming more is refused before its rows take memory.
constexpr int kMaxTaskRows = 10000;
// Why a list cannot take more rows, naming the limit.
QString fncTaskListFullText();

// List text of codes 1..15 ("Orientation" for 1); "" for any other code.
QString fncTaskName(int code);
// Key of the task's item in the task chooser ("Flip" .. "RedEye"); "" outside 1..16.
QString fncTaskChooserKey(int code);
// The chooser key in lower case: the key of the task's icon; "" outside 1..16.
QString fncTaskIconKey(int code);

// ---- Text conversions of parameter texts. A text with decimals rounds to the
// nearest integer, halves to even. Text that is not a number raises error 13,
// a number out of the type's range error 6.
qint32 fncTaskInteger(const QString& text);
qint16 fncTaskShort(const QString& text);
quint8 fncTaskByte(const QString& text);
// "True"/"False" (any case) or a number: non-zero is true.
bool fncTaskFlag(const QString& text);
// The flag texts of option buttons and box properties.
inline QString fncFlagText(bool on) { return on ? QStringLiteral("True") : QStringLiteral("False"); }

// A task code as stored in text: false when the text is not a number.
bool fncTaskCodeFromText(const QString& text, TaskCode& code);

// One confirmed task. Parameters are texts as the option panels stored them;
// one a code does not use is "". Per code (image pixels unless said):
//  1 Flip       p1 "0" left-right, any other text top-bottom
//  2 Rotate     p1 smooth flag, p2 angle (degrees, anticlockwise), p3 corner colour
//  3 Resize     p1 flag: true p2 x p3 pixels, false p2 percent
//  4 Blur       p1 amount            7 Sharpen  p1 amount
//  5 Contrast   p1 amount 0..100, p2 p3 p4 red/green/blue flags ("1"/"0")
//  6 Brightness as 5
//  8 Crop       p1 flag typed. Typed: p2 0 rectangle/1 ellipse, p3..p6 left, top,
//               right, bottom, p7 colour outside the ellipse. Mouse: p2..p5 the
//               rectangle; with p6, p7 (view box width, height) set, p2..p5 are
//               view pixels of the drag's start and end points on that view
//  9 Watermark  p1 colour-key flag, p2 transparency 0..100, p3 style (0 centre,
//               1 single, 2 tile, 3 wrap), p4 file, p5 key colour, p6 y, p7 x
//               (single only), p8 the preview was fitted (not read)
// 10 Text       p1 anti-alias, p2 fitted (not read), p3 transparent back, p4 angle,
//               p5 alignment 0/1/2, p6 font, p7 size pt, p8 p9 p10 bold/italic/
//               underline, p11 colour, p12 back colour, p13 0 horizontal / 1
//               vertical, p14 position 0..8 (row*3+column) or 9 = at p16, p17,
//               p15 the text
// 11 Negative   none
// 12 Canvas     p1 colour, p2..p5 pixels added left, top, right, bottom
// 13 Frame      p1 colour, p2 "0" picture frame (p3 set 0..7, p4 grow flag) or
//               "1" colour frame (p3 width)
// 14 Mask       p1 black-key flag (then blurred by 2), p2 transparency, p3 mask 0..7
// 15 Shadow     p1 shadow 0..7
// Colours are the decimal text of a 0x00BBGGRR value (or a negative system colour).
struct TaskRecord {
    TaskCode code = kTaskNone;
    QString TaskIconKey;
    std::array<QString, kTaskParameterCount> p;

    // p(1) .. p(17).
    const QString& param(int n) const { return p[size_t(n - 1)]; }
    QString& param(int n) { return p[size_t(n - 1)]; }
    // p(n) read as the processor reads it; bad text raises as the conversions do.
    qint32 integer(int n) const { return fncTaskInteger(param(n)); }
    qint16 shortNumber(int n) const { return fncTaskShort(param(n)); }
    quint8 byteNumber(int n) const { return fncTaskByte(param(n)); }
    bool flag(int n) const { return fncTaskFlag(param(n)); }
    // The 19 fields in stored order: the code as decimal text, TaskIconKey, p1 .. p17.
    QStringList fields() const;
    // From 19 fields in stored order; missing ones are "", a code that is not a number kTaskNone.
    static TaskRecord fromFields(const QStringList& fields);
    bool operator==(const TaskRecord&) const = default;
};

// The task being edited: its code (0..16), icon key and parameters.
struct CurrentTaskRecord {
    int code = kTaskNone;
    QString TaskIconKey;
    std::array<QString, kTaskParameterCount> p;
    // Choosing a task: the code and its icon key, every parameter "".
    void choose(int taskCode);
    // The record Confirm appends (codes 1..15).
    TaskRecord record() const;
};

// Edit mode's state, held by the edit session (EditSession.h):
// 0 explorer view, 1 edit mode (which task view's selection stops a run), and
// the task being edited.
struct EditModeState {
    int mode = 0;
    CurrentTaskRecord task;
};
