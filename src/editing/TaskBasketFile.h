#pragma once
// The task basket file (.tbf): one record of 19 quoted fields a task
// (functionID, TaskIconKey, p1 .. p17), fields separated by commas, records
// ended by CR LF, text UTF-8.
#include "editing/TaskRecord.h"

#include <QByteArray>
#include <QString>
#include <vector>

class TaskList;

// path with ".tbf" appended unless it already ends so (any case).
QString fncTaskBasketFileName(const QString& path);
// The file's bytes, a double quote inside a parameter doubled. A parameter
// holding a line break cannot be stored: raises error 5.
QByteArray fncTaskBasketBytes(const std::vector<TaskRecord>& tasks);
// Parses a whole file. Raises 62 when it ends inside a record, 5 on damage or
// more than kMaxTaskRows records (told before the rest is read) and 13 when a
// task code is not a number.
std::vector<TaskRecord> fncParseTaskBasket(const QByteArray& bytes);

// Writes the records of the list (".tbf" added to path, written beside and
// renamed). False when the list is empty or after an error, which is reported
// through the error sink.
bool fncSaveTaskBasket(QString& path, const TaskList& tasks);
// Reads and checks the whole file, then replaces the task list. After an
// error (reported through the error sink) the list stays as it was and the
// result is False. With iconsByCode false each shown row takes the stored
// icon key, true the code's own.
bool fncOpenTaskBasket(const QString& path, TaskList& tasks, bool iconsByCode = false);
