// Task records, parameter conversions and the task basket file.
#include "FakeUi.h"
#include "controls/ListViewHelpers.h"
#include "editing/Artwork.h"
#include "editing/TaskBasketFile.h"
#include "editing/TaskList.h"
#include "editing/TaskRecord.h"
#include "foundation/ErrorHandling.h"
#include "editing/TaskListViews.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Builds a record from literals, both as input and as the expected value in comparisons. The
// parameters go into slots counted from 1, so {"True", "15"} fills param(1) and param(2). Slots
// not listed keep the value a new TaskRecord gives them, and the equality checks below rely on
// that.
TaskRecord task(const QString& code, const QString& icon, std::initializer_list<QString> params)
{
    TaskRecord t;
    // The conversion writes t.code as part of the check, so this line must stay even if the check
    // is not wanted. A failure is recorded with the text and the helper still returns a record.
    EXPECT_TRUE(fncTaskCodeFromText(code, t.code)) << qPrintable(code);
    t.TaskIconKey = icon;
    int i = 1;
    for (const QString& v : params)
        t.param(i++) = v;
    return t;
}

// Returns the raw bytes, with no text-mode conversion, so that CR LF line ends can be compared
// exactly. It uses EXPECT because gtest's ASSERT macros work only in functions returning void.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// Replaces whatever the file held, since opening with WriteOnly truncates it. A failed ASSERT here
// leaves this helper only and the calling test carries on. The file is closed when f goes out of
// scope, so the bytes are there for the next reader.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(TaskNames, CodesNamesAndIconKeys)
{
    struct Row {
        int code;
        const char* name;
        const char* icon;
    };
    // Code 16 has an icon key but an empty name, so the two lookups must not be assumed to cover
    // the same codes. The rows 0, -1 and 17 lie just outside the known codes and give empty
    // strings rather than an error.
    const Row rows[] = {{1, "Orientation", "flip"},
                        {2, "Rotate", "rotate"},
                        {9, "Watermark", "watermark"},
                        {11, "Negative", "invert"},
                        {15, "Shadow", "shadow"},
                        {16, "", "redeye"},
                        {0, "", ""},
                        {-1, "", ""},
                        {17, "", ""}};
    for (const Row& r : rows) {
        EXPECT_EQ(fncTaskName(r.code), QLatin1String(r.name)) << r.code;
        EXPECT_EQ(fncTaskIconKey(r.code), QLatin1String(r.icon)) << r.code;
    }
    // Chooser keys are a separate spelling from icon keys: code 16 is "redeye" as an icon and
    // "RedEye" here, which raising the first letter alone would not produce.
    EXPECT_EQ(fncTaskChooserKey(11), QStringLiteral("Invert"));
    EXPECT_EQ(fncTaskChooserKey(16), QStringLiteral("RedEye"));
}

TEST(TaskConversions, NumbersRoundHalvesToEvenAndRefuseBadText)
{
    struct Row {
        const char* text;
        char kind; // i integer, s short, b byte, f flag
        long long expected;
        long error; // 0: converts
    };
    // Error 6 goes with numbers outside the target range and 13 with text that is not a number,
    // which includes the empty string and "nan". The range applies after rounding: "255.5" becomes
    // 256 and no longer fits a byte, while "-32768.4" becomes -32768 and still fits a short. Ties
    // go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. A flag is true for a nonzero
    // number, including -1.
    const Row rows[] = {
        {"15", 'i', 15, 0},        {" -90 ", 'i', -90, 0}, {"2.5", 'i', 2, 0},
        {"3.5", 'i', 4, 0},        {"-2.5", 'i', -2, 0},   {"-2147483643", 'i', -2147483643LL, 0},
        {"2147483648", 'i', 0, 6}, {"abc", 'i', 0, 13},    {"", 'i', 0, 13},
        {"32767", 's', 32767, 0},  {"32768", 's', 0, 6},   {"-32768.4", 's', -32768, 0},
        {"255", 'b', 255, 0},      {"255.5", 'b', 0, 6},   {"-1", 'b', 0, 6},
        {"True", 'f', 1, 0},       {"false", 'f', 0, 0},   {"1", 'f', 1, 0},
        {"0", 'f', 0, 0},          {"-1", 'f', 1, 0},      {"x", 'f', 0, 13},
        {"nan", 'i', 0, 13},
    };
    for (const Row& r : rows) {
        const QString text = QLatin1String(r.text);
        // The try block sits inside the loop so that a row that throws does not keep the later
        // rows from running.
        try {
            long long got = 0;
            switch (r.kind) {
            case 'i':
                got = fncTaskInteger(text);
                break;
            case 's':
                got = fncTaskShort(text);
                break;
            case 'b':
                got = fncTaskByte(text);
                break;
            default:
                got = fncTaskFlag(text) ? 1 : 0;
                break;
            }
            // Reached only when the conversion returned, so a row that expects an error fails
            // here. The opposite mistake, a throw from a row with error 0, is caught by the number
            // check in the handler.
            EXPECT_EQ(r.error, 0) << r.text << " should have failed";
            EXPECT_EQ(got, r.expected) << r.text;
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number(), r.error) << r.text;
        }
    }
}

TEST(TaskLists, AppendKeepsTheThreeListsAlignedAndCurrentTaskResets)
{
    CurrentTaskRecord current;
    // Declared before the list, the widgets are destroyed after it, so the bound views still exist
    // when the list goes away. The other tests that bind views keep this order.
    QTreeWidget lvEdit, lvEditPreview, lvEditBatch;
    TaskList taskList;
    subShowTaskList(&taskList, &lvEdit, &lvEditPreview, &lvEditBatch);
    current.choose(kTaskNegative);
    EXPECT_EQ(current.TaskIconKey, QStringLiteral("invert"));
    taskList.append(current.record());
    // The same current record is reused after the first append. Row 0 is later compared with an
    // invert task without parameters, which shows that these changes do not reach a row already in
    // the list.
    current.choose(kTaskRotate);
    current.p[0] = QStringLiteral("True");
    current.p[1] = QStringLiteral("15");
    taskList.append(current.record());
    current.choose(kTaskFlip);
    // p[0] held "True" for the rotate task, so choosing another task has to empty the parameters
    // as well as change the code.
    EXPECT_TRUE(current.p[0].isEmpty());

    const std::vector<TaskRecord> rows = taskList.records();
    // ASSERT rather than EXPECT, because the following lines index into the vector and would run
    // past its end if rows were missing.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], task(QStringLiteral("11"), QStringLiteral("invert"), {}));
    EXPECT_EQ(rows[1],
              task(QStringLiteral("2"), QStringLiteral("rotate"), {QStringLiteral("True"), QStringLiteral("15")}));
    // Only these two views show task names. The batch view holds the stored values instead, as the
    // next test checks.
    for (QTreeWidget* shown : {&lvEdit, &lvEditPreview}) {
        ASSERT_EQ(shown->topLevelItemCount(), 2);
        EXPECT_EQ(shown->topLevelItem(0)->text(0), QStringLiteral("Negative"));
        EXPECT_EQ(shown->topLevelItem(1)->text(0), QStringLiteral("Rotate"));
        EXPECT_FALSE(shown->topLevelItem(1)->icon(0).isNull());
    }
}

TEST(TaskLists, ViewsFollowRemovalsAndAWholeNewList)
{
    QTreeWidget lvEdit, lvEditPreview, lvEditBatch;
    TaskList taskList;
    taskList.append(task(QStringLiteral("1"), QStringLiteral("flip"), {QStringLiteral("0")}));
    // Views bound later show the rows already there.
    subShowTaskList(&taskList, &lvEdit, &lvEditPreview, &lvEditBatch);
    taskList.append(
        task(QStringLiteral("2"), QStringLiteral("rotate"), {QStringLiteral("True"), QStringLiteral("15")}));
    taskList.append(task(QStringLiteral("11"), QStringLiteral("invert"), {}));
    // Positions count from 0: of the codes 1, 2, 11 this removes 2 and leaves 1 and 11, which are
    // the rows expected in each view.
    taskList.removeAt(1);
    // Collects one column from top to bottom, so a comparison covers the number and order of the
    // rows as well as their text.
    const auto texts = [](const QTreeWidget& view, int column) {
        QStringList out;
        for (int i = 0; i < view.topLevelItemCount(); ++i)
            out << view.topLevelItem(i)->text(column);
        return out;
    };
    EXPECT_EQ(texts(lvEdit, 0), (QStringList{QStringLiteral("Orientation"), QStringLiteral("Negative")}));
    EXPECT_EQ(texts(lvEditPreview, 0), texts(lvEdit, 0));
    // The batch view carries the record itself: the code as text in column 0, the first parameter
    // in column 1, and the icon key as item data under TagRole on column 0.
    EXPECT_EQ(texts(lvEditBatch, 0), (QStringList{QStringLiteral("1"), QStringLiteral("11")}));
    EXPECT_EQ(texts(lvEditBatch, 1), (QStringList{QStringLiteral("0"), QString()}));
    EXPECT_EQ(lvEditBatch.topLevelItem(1)->data(0, TagRole).toString(), QStringLiteral("invert"));

    // Filled by code: the views show each code's icon, the records keep the stored key.
    taskList.replace({task(QStringLiteral("2"), QStringLiteral("flip"), {})}, true);
    ASSERT_EQ(lvEdit.topLevelItemCount(), 1);
    EXPECT_EQ(lvEdit.topLevelItem(0)->text(0), QStringLiteral("Rotate"));
    // QIcon has no equality operator, so both icons are rendered at the same size and compared as
    // images. The record pairs code 2 with the key "flip" on purpose: the view must show the
    // rotate icon, and the record must still say "flip".
    EXPECT_EQ(lvEdit.topLevelItem(0)->icon(0).pixmap(16).toImage(),
              fncTaskIcon(QStringLiteral("rotate")).pixmap(16).toImage());
    EXPECT_EQ(taskList.at(0).TaskIconKey, QStringLiteral("flip"));
    taskList.clear();
    // Counts cannot be negative, so a sum of 0 means that each of the three views is empty.
    EXPECT_EQ(lvEdit.topLevelItemCount() + lvEditPreview.topLevelItemCount() + lvEditBatch.topLevelItemCount(), 0);
}

TEST(TaskBasketFile, WritesQuotedFieldsWithCrLfAndReadsThemBack)
{
    QTemporaryDir dir;
    QTreeWidget lvEdit, lvEditPreview, lvEditBatch;
    TaskList taskList;
    subShowTaskList(&taskList, &lvEdit, &lvEditPreview, &lvEditBatch);
    const TaskRecord rotate = task(QStringLiteral("2"), QStringLiteral("rotate"),
                                   {QStringLiteral("True"), QStringLiteral("15"), QStringLiteral("16777215")});
    // The text lands in parameter 15, after "True", four empty values, the font name, the size and
    // seven more empty values. Its comma checks that quoting keeps it one field.
    const TaskRecord text = task(QStringLiteral("10"), QStringLiteral("text"),
                                 {QStringLiteral("True"), QString(), QString(), QString(), QString(),
                                  QStringLiteral("DejaVu Sans"), QStringLiteral("12"), QString(), QString(), QString(),
                                  QString(), QString(), QString(), QString(), QStringLiteral("Hello, world")});
    taskList.append(rotate);
    taskList.append(text);

    // The save may change the path it is given, so the variable is checked afterwards. A name
    // already ending in the suffix, in either case, is kept, so "list.TBF" stays. Another
    // extension is kept and the suffix added after it, so "tasks.txt" becomes "tasks.txt.tbf".
    QString path = dir.filePath(QStringLiteral("list.TBF"));
    ASSERT_TRUE(fncSaveTaskBasket(path, taskList));
    EXPECT_EQ(path, dir.filePath(QStringLiteral("list.TBF")));
    QString other = dir.filePath(QStringLiteral("tasks.txt"));
    ASSERT_TRUE(fncSaveTaskBasket(other, taskList));
    EXPECT_EQ(other, dir.filePath(QStringLiteral("tasks.txt.tbf")));

    // Each line is one record of 19 fields: the code, the icon key and 17 parameters. Unused
    // parameters are written as empty quoted fields, so the field count never depends on the task.
    const QByteArray expected =
        "\"2\",\"rotate\",\"True\",\"15\",\"16777215\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\","
        "\"\",\"\"\r\n"
        "\"10\",\"text\",\"True\",\"\",\"\",\"\",\"\",\"DejaVu Sans\",\"12\",\"\",\"\",\"\",\"\",\"\",\"\",\"\","
        "\"Hello, world\",\"\",\"\"\r\n";
    EXPECT_EQ(readAll(path), expected);

    // A second list with its own views, so that what is checked next can only have come from the
    // file.
    QTreeWidget e2, p2, b2;
    TaskList opened;
    subShowTaskList(&opened, &e2, &p2, &b2);
    ASSERT_TRUE(fncOpenTaskBasket(path, opened));
    const std::vector<TaskRecord> back = opened.records();
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0], rotate);
    EXPECT_EQ(back[1], text);
    EXPECT_EQ(e2.topLevelItem(1)->text(0), QStringLiteral("Text"));
    EXPECT_EQ(p2.topLevelItemCount(), 2);

    // An empty list writes nothing.
    TaskList empty;
    QString none = dir.filePath(QStringLiteral("none"));
    EXPECT_FALSE(fncSaveTaskBasket(none, empty));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("none.tbf"))));
}

TEST(TaskBasketFile, ReaderTakesUnquotedFieldsAndLineEndsForCommas)
{
    // Fields may be unquoted, spaced, or split over lines: a record is the next 19 fields.
    const QByteArray bytes = " 1 ,flip,\"0\",,,,,,,,,,,,,,,,\n"
                             "\"11\",\"invert\"\r\n,,,,,,,,,,,,,,,,\r\n";
    // In the second record the line end after "invert" closes field 2. The 16 commas on the next
    // line then separate 17 empty fields, which makes 19 again. The spaces around the 1 in the
    // first record do not affect its code.
    const std::vector<TaskRecord> tasks = fncParseTaskBasket(bytes);
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[0], task(QStringLiteral("1"), QStringLiteral("flip"), {QStringLiteral("0")}));
    EXPECT_EQ(tasks[1], task(QStringLiteral("11"), QStringLiteral("invert"), {}));
}

TEST(TaskBasketFile, DamagedFileIsReportedAndLeavesTheListsAlone)
{
    QTemporaryDir dir;
    QTreeWidget lvEdit, lvEditPreview, lvEditBatch;
    TaskList taskList;
    subShowTaskList(&taskList, &lvEdit, &lvEditPreview, &lvEditBatch);
    taskList.append(task(QStringLiteral("11"), QStringLiteral("invert"), {}));
    const QByteArray good =
        "\"1\",\"flip\",\"0\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\","
        "\"\",\"\"\r\n";
    struct Case {
        const char* name;
        QByteArray bytes;
        long error;
    };
    // The first case has one whole record followed by only three fields, so the data ends inside
    // the second record. Its good first record must not reach the list either: a file is taken
    // entirely or not at all.
    const Case cases[] = {
        {"truncated record", good + "\"2\",\"rotate\",\"True\"", 62},
        {"code not a number", QByteArray(good).replace("\"1\"", "\"one\""), 13},
        {"unclosed quote", "\"1\",\"flip\r\n", 5},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QStringLiteral("bad.tbf"));
        writeAll(path, c.bytes);
        // The recorded error outlasts a call, so it is cleared for each case. Otherwise a report
        // left by the previous case could satisfy the checks below.
        fakeUi().clear();
        clearLastError();
        EXPECT_FALSE(fncOpenTaskBasket(path, taskList)) << c.name;
        EXPECT_EQ(fncLastError().RoutineName, QStringLiteral("modSaveOpenImageList.fncOpenTaskBasket")) << c.name;
        // The report begins with the error number and a space. Including the space keeps 5 from
        // matching a longer number such as 52.
        EXPECT_TRUE(fncLastError().SystemError.startsWith(QString::number(c.error) + QLatin1Char(' ')))
            << c.name << " " << qPrintable(fncLastError().SystemError);
        // The message names the file the user opened.
        EXPECT_TRUE(fncLastError().SystemError.contains(QStringLiteral("Damaged task list file")))
            << c.name << " " << qPrintable(fncLastError().SystemError);
        EXPECT_FALSE(fncLastError().SystemError.contains(QStringLiteral("basket")))
            << c.name << " " << qPrintable(fncLastError().SystemError);
        // The surviving row must also be the original one, so its code is checked as well as the
        // count. ASSERT stops the test before topLevelItem(0) could return null and be
        // dereferenced.
        ASSERT_EQ(lvEditBatch.topLevelItemCount(), 1) << c.name;
        EXPECT_EQ(lvEditBatch.topLevelItem(0)->text(0), QStringLiteral("11"));
        EXPECT_EQ(lvEdit.topLevelItemCount(), 1);
    }
    // A missing file too.
    EXPECT_FALSE(fncOpenTaskBasket(dir.filePath(QStringLiteral("missing.tbf")), taskList));
    EXPECT_EQ(lvEditBatch.topLevelItemCount(), 1);
}

TEST(TaskBasketFile, TextWithDoubleQuotesIsStoredAndReadsBack)
{
    QTemporaryDir dir;
    // The samples put quotes at the start, at the end, alone, and next to a comma, where a quote
    // could be mistaken for the end of the field.
    const QString texts[] = {QStringLiteral("say \"hi\""), QStringLiteral("\""), QStringLiteral("\"\"quoted\", she said"),
                             QStringLiteral("5\" floppy, \"\"")};
    for (const QString& words : texts) {
        SCOPED_TRACE(words.toStdString());
        QTreeWidget lvEdit, lvEditPreview, lvEditBatch;
        TaskList taskList;
        subShowTaskList(&taskList, &lvEdit, &lvEditPreview, &lvEditBatch);
        TaskRecord t = task(QStringLiteral("10"), QStringLiteral("text"), {QStringLiteral("True")});
        t.param(15) = words;
        // The text record is placed between two others, because a quote read wrongly would shift
        // the field boundaries and spoil the record after it.
        taskList.append(task(QStringLiteral("11"), QStringLiteral("invert"), {}));
        taskList.append(t);
        taskList.append(task(QStringLiteral("1"), QStringLiteral("flip"), {QStringLiteral("0")}));
        QString path = dir.filePath(QStringLiteral("quotes.tbf"));
        ASSERT_TRUE(fncSaveTaskBasket(path, taskList));
        // The text is one field with its quotes doubled; the records around it stay whole.
        const QList<QByteArray> lines = readAll(path).split('\n');
        // Three records each end in a line feed, so the split gives three lines and an empty last
        // piece.
        ASSERT_EQ(lines.size(), 4);
        // For say "hi" the line must contain ,"say ""hi""", with the surrounding commas included,
        // which proves that the field starts and ends where it should. The commas are there
        // because parameter 15 has fields on both sides.
        EXPECT_TRUE(lines[1].contains(",\"" + words.toUtf8().replace('"', "\"\"") + "\",")) << lines[1].toStdString();

        QTreeWidget e2, p2, b2;
        TaskList opened;
        subShowTaskList(&opened, &e2, &p2, &b2);
        ASSERT_TRUE(fncOpenTaskBasket(path, opened));
        EXPECT_EQ(opened.records(), taskList.records());
    }
}

TEST(TaskBasketFile, TextThatCannotBeReadBackIsRefusedAndTheOldFileKept)
{
    QTemporaryDir dir;
    QTreeWidget lvEdit, lvEditPreview, lvEditBatch;
    TaskList taskList;
    subShowTaskList(&taskList, &lvEdit, &lvEditPreview, &lvEditBatch);
    const QString path = dir.filePath(QStringLiteral("keep.tbf"));
    writeAll(path, "old");
    TaskRecord t = task(QStringLiteral("10"), QStringLiteral("text"), {});
    // A line break inside the text is what makes the save refuse this record.
    t.param(15) = QStringLiteral("two\nlines");
    taskList.append(t);
    // The save takes a path it may change, so it gets a copy and the constant still names the old
    // file for the last check.
    QString target = path;
    // Leaves a description from some other action in the shared variable. The save has to set its
    // own before it fails, or this one would turn up in the report.
    TrappingString = QStringLiteral("Reading IPTC information from the selected file!");
    EXPECT_FALSE(fncSaveTaskBasket(target, taskList));
    EXPECT_EQ(fncLastError().RoutineName, QStringLiteral("modSaveOpenImageList.fncSaveTaskBasket"));
    // The report says what was being done, not what ran before.
    EXPECT_EQ(fncLastError().TrappingString, QStringLiteral("Saving the task list to a file"));
    EXPECT_EQ(readAll(path), QByteArray("old"));
}

TEST(TaskBasketFile, AListLongerThanTheLimitIsRefusedBeforeItsRowsAreRead)
{
    QTemporaryDir dir;
    QTreeWidget lvEdit, lvEditPreview, lvEditBatch;
    TaskList taskList;
    subShowTaskList(&taskList, &lvEdit, &lvEditPreview, &lvEditBatch);
    taskList.append(task(QStringLiteral("1"), QStringLiteral("flip"), {}));
    // An invert row in its shortest form: 19 fields, 18 of them empty.
    const QByteArray invert = "11" + QByteArray(18, ',') + "\r\n";
    struct Case {
        const char* name;
        int rows;
        bool opens;
    };
    // The order matters: the first case fills the list to the limit, and the two refused cases
    // then expect exactly those rows to remain. The pair at the limit and one above it pins the
    // boundary.
    const Case cases[] = {
        {"the limit", kMaxTaskRows, true},
        {"one row more", kMaxTaskRows + 1, false},
        {"a million rows", 1000000, false},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QStringLiteral("long.tbf"));
        // Each row is 22 bytes, so the largest case is a file of about 22 MB.
        writeAll(path, invert.repeated(c.rows));
        fakeUi().clear();
        clearLastError();
        EXPECT_EQ(fncOpenTaskBasket(path, taskList), c.opens) << c.name;
        if (c.opens) {
            // The count equals the rows in the file, without the flip row added at the start, so
            // opening replaces the list rather than adding to it.
            EXPECT_EQ(lvEditBatch.topLevelItemCount(), c.rows) << c.name;
            EXPECT_EQ(lvEditPreview.topLevelItemCount(), c.rows) << c.name;
            continue;
        }
        // The message has to state the limit itself, so the check uses the constant and keeps
        // working if its value changes.
        EXPECT_TRUE(fncLastError().SystemError.contains(QString::number(kMaxTaskRows)))
            << c.name << " " << qPrintable(fncLastError().SystemError);
        // The list that was there stays.
        EXPECT_EQ(lvEditBatch.topLevelItemCount(), kMaxTaskRows) << c.name;
        EXPECT_EQ(lvEdit.topLevelItemCount(), kMaxTaskRows) << c.name;
    }
}
