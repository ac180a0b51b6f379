// The option panels' read/show pair without a window: a record shown in its
// task's panel reads back unchanged, for every kind of task record.
#include "edit_pane_fixture.h"

#include "editing/TaskPanels.h"
#include "editing/TaskRecord.h"

#include <gtest/gtest.h>

namespace {

TaskRecord rec(int code, std::initializer_list<const char*> params)
{
    TaskRecord t;
    t.code = TaskCode(code);
    t.TaskIconKey = fncTaskIconKey(code);
    int i = 1;
    for (const char* v : params)
        t.param(i++) = QString::fromUtf8(v);
    return t;
}

std::string describe(const TaskRecord& t) { return t.fields().join(QLatin1Char('|')).toStdString(); }

} // namespace

// Every value differs from what a fresh panel shows, so a field the pair drops comes back changed.
TEST(TaskPanels, ARecordShownInItsPanelReadsBackUnchanged)
{
    const TaskRecord cases[] = {
        rec(kTaskFlip, {"0"}),
        rec(kTaskRotate, {"True", "-37", "16711935"}),
        rec(kTaskResize, {"True", "321", "123"}),
        rec(kTaskResize, {"False", "45"}),
        rec(kTaskBlur, {"7"}),
        rec(kTaskSharpen, {"3"}),
        rec(kTaskContrast, {"64", "1", "0", "1"}),
        rec(kTaskBrightness, {"23", "0", "1", "1"}),
        rec(kTaskCrop, {"True", "1", "5", "6", "70", "80", "255"}),
        rec(kTaskCrop, {"True", "0", "5", "6", "70", "80"}),
        rec(kTaskCrop, {"False", "11", "12", "99", "88"}),
        rec(kTaskCrop, {"False", "11", "12", "99", "88", "400", "300"}),
        rec(kTaskWatermark, {"True", "35", "2", "/pictures/logo.png", "65280", "17", "19", "True"}),
        rec(kTaskWatermark, {"False", "80", "0", "/pictures/other.png", "4210752", "0", "0", "False"}),
        rec(kTaskText, {"True", "True", "False", "-30", "0", "Beta Serif", "24", "True", "False", "True", "255",
                        "16776960", "0", "9", "Hello", "40", "50"}),
        rec(kTaskText, {"False", "False", "True", "-90", "0", "Gamma Mono", "10", "False", "True", "False", "128", "0",
                        "1", "4", "Up"}),
        rec(kTaskText, {"True", "False", "True", "0", "2", "Beta Serif", "12", "True", "True", "True", "8421504",
                        "65535", "0", "7", "Right"}),
        rec(kTaskNegative, {}),
        rec(kTaskCanvas, {"8421504", "3", "4", "5", "6"}),
        rec(kTaskFrame, {"32768", "0", "6", "1"}),
        rec(kTaskFrame, {"32768", "1", "25"}),
        rec(kTaskMask, {"True", "55", "5"}),
        rec(kTaskShadow, {"6"}),
    };
    for (const TaskRecord& task : cases) {
        EditPane pane; // a fresh panel for each record
        TaskPanelControls c;
        auto* strip = new QWidget(pane.w.picDialog);
        subBuildTaskPanels(c, pane.w.taskPanels, strip, pane.w.cmdReset, pane.w.cmdOriginalImage,
                           pane.w.cboMergeStyle, pane.w.ComboFilter, pane.w.cboPosition, pane.w.comboFontSize,
                           pane.w.ComboFontFamily);
        const TaskRecord fresh = fncReadTaskRecord(c, task.code, TaskPanelPlace());
        ASSERT_TRUE(task.code == kTaskNegative || fresh != task) << "the panel must start elsewhere: " << describe(task);

        TaskPanelPlace place;
        subShowTaskRecord(c, task, place);
        const TaskRecord back = fncReadTaskRecord(c, task.code, place);
        EXPECT_EQ(back, task) << "shown: " << describe(task) << "\nread:  " << describe(back);
    }
}

// The place carries what the panel cannot show: a text at a point is kept by
// where it was clicked, half its size below its top.
TEST(TaskPanels, TheTextPointIsTheClickedPlace)
{
    EditPane pane;
    TaskPanelControls c;
    subBuildTaskPanels(c, pane.w.taskPanels, new QWidget(pane.w.picDialog), pane.w.cmdReset,
                       pane.w.cmdOriginalImage, pane.w.cboMergeStyle, pane.w.ComboFilter, pane.w.cboPosition,
                       pane.w.comboFontSize, pane.w.ComboFontFamily);
    pane.w.cboPosition->setCurrentIndex(9);
    pane.w.comboFontSize->setEditText(QStringLiteral("24"));
    TaskPanelPlace place;
    place.location = QPoint(40, 62);
    const TaskRecord t = fncReadTaskRecord(c, kTaskText, place);
    EXPECT_EQ(t.param(16), QStringLiteral("40"));
    EXPECT_EQ(t.param(17), QStringLiteral("50")) << "62 less half of 24";
    EXPECT_EQ(t.param(13), QStringLiteral("0"));
}
