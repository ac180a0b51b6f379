#pragma once
// What the edit session's files share: the sixteen tasks of the chart, the
// chart's group key, the line break of the messages and a number as text.
#include "editing/TaskPanels.h"
#include "editing/TaskRecord.h"

#include <QString>

namespace editsession {

// One task of the chart: its item key, caption and icon, its code, the
// Options group's caption while it is chosen, and its panel.
struct TaskItem {
    const char* key;
    const char* caption;
    const char* icon;
    int code;
    const char* group;
    int panel;
};
inline const TaskItem kTaskItems[16] = {
    {"Resize", "Resize", "resize", kTaskResize, "Task Option - Resize", kPanelResize},
    {"Canvas", "Canvas", "canvas", kTaskCanvas, "Task Option - Canvas", kPanelCanvas},
    {"Crop", "Crop", "crop", kTaskCrop, "Task Option - Crop", kPanelCrop},
    {"Rotate", "Rotate", "rotate", kTaskRotate, "Task Option - Rotate", kPanelRotate},
    {"Flip", "Flip", "flip", kTaskFlip, "Task Option - Flip", kPanelFlip},
    {"Invert", "Invert", "invert", kTaskNegative, "Task Option - Invert", kPanelNothing},
    {"Contrast", "Contrast", "contrast", kTaskContrast, "Task Option - Contrast", kPanelContrast},
    {"Sharpen", "Sharpen", "sharpen", kTaskSharpen, "Task Option - Sharpen", kPanelSharpen},
    {"Blur", "Blur", "blur", kTaskBlur, "Task Option - Blur", kPanelBlur},
    {"Brightness", "Brightness", "brightness", kTaskBrightness, "Task Option - Brightness", kPanelBrightness},
    {"Text", "Text", "text", kTaskText, "Task Option - Add Text", kPanelText},
    {"Watermark", "Watermark/Merge", "watermark", kTaskWatermark, "Task Option - Watermark/merge", kPanelWatermark},
    {"Mask", "Mask", "mask", kTaskMask, "Task Option - Mask", kPanelMask},
    {"Shadow", "Shadow", "shadow", kTaskShadow, "Task Option - Shadow", kPanelShadow},
    {"Frame", "Frame", "frame", kTaskFrame, "Task Option - Frame", kPanelFrame},
    {"RedEye", "Red-Eye Correction", "RedEye", kTaskRedEye, "Red-Eye Correction", kPanelRedEye},
};

inline const QString kSpecialGroup = QStringLiteral("Special Group");
inline const QString kCrLf = QStringLiteral("\r\n");

inline QString num(long v) { return QString::number(v); }

} // namespace editsession
