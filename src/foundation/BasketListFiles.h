#pragma once
// Basket list files, free of widgets: the image basket (.ibf, one quoted
// source path a line) and the description list (.ibd, a quoted path and a
// quoted description a record). Text is UTF-8, every field in double quotes,
// each record ended by CR LF.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

struct BasketListEntry {
    QString path;
    QString description;
};

// Limits that keep a damaged or foreign file from taking the program down.
constexpr qint64 kMaxListFileBytes = 64LL * 1024 * 1024;
constexpr int kMaxListFieldChars = 32768;

// Each distinct path once, at the position of its first occurrence (exact comparison).
QStringList fncUniquePaths(const QStringList& sourcePaths);
// The bytes of an image basket file listing paths in order. A path holding a
// line break cannot be stored: raises error 5 naming it.
QByteArray fncImageBasketBytes(const QStringList& paths);
// path with ".ibf" appended unless it already ends so (any case).
QString fncImageBasketFileName(const QString& path);
// Writes bytes beside path and renames into place: a failure leaves any
// existing file as it was. Raises a run-time error saying why on failure.
void subWriteListFile(const QString& path, const QByteArray& bytes);

// Parses image basket bytes. Raises error 62 (truncated) or 5 (damaged)
// with the line number on any line that is not one quoted path.
std::vector<BasketListEntry> fncParseImageBasket(const QByteArray& bytes);
// Parses description list bytes (records of two fields, separated by commas
// or line ends). Raises on a missing field, an unclosed quote or an over-long field.
std::vector<BasketListEntry> fncParseImageBasketDesc(const QByteArray& bytes);
// Reads a list file by its extension (.ibf or .ibd, any case). Raises when
// the file cannot be read, is too big, has another extension or is damaged.
std::vector<BasketListEntry> fncReadBasketListFile(const QString& path);

// Records of n quoted fields each, as the description and task lists store
// them, a double quote inside a field doubled. A field holding a line break
// cannot be stored: raises error 5 naming it, before anything is written.
QByteArray fncListRecordBytes(const std::vector<QStringList>& records);
// Parses records of n fields each (separated by commas or line ends). Raises
// error 62 when the text ends inside a record, 5 on damage; the message names
// the file as fileKind ("task list file"). With maxRecords at 0 or more,
// reading stops after maxRecords + 1 records: a caller given more than
// maxRecords refuses the text without the rest being read.
std::vector<QStringList> fncParseListRecords(const QByteArray& bytes, int fieldsPerRecord, const QString& fileKind,
                                             int maxRecords = -1);
// The whole file at path, checked against kMaxListFileBytes. Raises 53 when it
// cannot be opened, 5 when too big.
QByteArray fncReadListFileBytes(const QString& path);

// One message for the entries of a list left out: those no longer there, and
// pipes or devices, which would be waited on for ever when read.
QString fncSkippedEntriesMessage(const QStringList& missing, const QStringList& special);
