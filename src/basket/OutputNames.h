#pragma once
// The names of single-page outputs: the three naming rules, the separator
// texts, the counter of generic names and the date forms of the naming
// tokens. Pure text work, no widgets and no files, so that every rule can be
// checked by itself.
#include <QDate>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>

// Naming rules (SinglePageOptions.NamingMode).
constexpr qint16 kNamingRetain = 0;
constexpr qint16 kNamingHybrid = 1;
constexpr qint16 kNamingGeneric = 2;

// The tokens of the prefix and suffix lists, in list order.
const QStringList& fncNamingTokens();
// The texts of the two separator lists, in list order.
const QStringList& fncSeparatorTexts();
// "[WhiteSpace]" is one blank, "[No Separator]" nothing; any other text as it is.
QString fncSeparatorText(const QString& separator);

// "m.d.yyyy" and "m.d.yyyy h.mm.ss AM/PM": no colon, no slash, so the text
// can stand in a file name. An invalid date gives the empty text.
QString fncNamingDate(const QDate& date);
QString fncNamingDateTime(const QDateTime& moment);
// "[Resulting size]": bytes / 1024 rounded half to even, and "Kb".
QString fncNamingSizeText(qint64 bytes);
// make & "-" & model, empty when nothing but "-" is left.
QString fncMakeModelText(const QString& make, const QString& model);
// x & "x" & y, empty when nothing but "x" is left.
QString fncDimensionText(const QString& x, const QString& y);

// Output extension of SinglePageOptions.OutputFormat: 0 "tif", else "pdf".
QString fncSinglePageExtension(quint8 outputFormat);

// Validation of the counter box for a run of pages: 0 valid, 1 empty, 2
// neither a list text nor a number, 3 a number that is no whole number from 0
// up, or whose last page's counter would pass 32767 (the counter is 16-bit).
int fncCounterTextState(const QString& counterText, int pages = 1);
// The highest first counter a run of pages can start from.
int fncHighestCounterStart(int pages);
// The counter of the index-th page (from 1): "[Starting 1]" gives index,
// "[Starting 1001]" index + 1000, a number n gives n + index - 1. Raises
// error 6 (overflow) when the number or the counter leaves the 16-bit range,
// error 13 when the text is no number.
qint32 fncGenericCounter(const QString& counterStart, int index);

// The stored destination folder as the run uses it: blanks trimmed, ending
// with "/" (empty stays empty).
QString fncDestinationFolderText(const QString& stored);
// The folder text the dialog stores on Save: a root ("/") unchanged,
// otherwise ending with exactly one "/".
QString fncStoredDestinationFolder(const QString& typed);

// Makes a part of a file name safe: path separators, the characters that
// file systems refuse (" * / : < > ? \ |) and control characters become "_".
QString fncSafeNamePart(const QString& text);

// How a prefix or suffix token reads in the dialog's example: "[No Prefix]"
// nothing, another token its words without brackets, typed text as it is.
QString fncExampleTokenText(const QString& token);

struct OutputNameParts {
    qint16 NamingMode = kNamingRetain;
    QString DestinationFolder;  // as fncDestinationFolderText gives it
    quint8 DestinationMode = 0; // Hybrid: 0 the source file's folder, 1 DestinationFolder
    QString SourcePath;         // the row's source file (its folder for Hybrid with mode 0)
    QString RowFileName;        // the basket row's name
    QString Prefix;             // Hybrid: expanded prefix token
    QString Suffix;             // Hybrid: expanded suffix token
    QString Separator1;         // Hybrid: as typed (fncSeparatorText applies)
    QString Separator2;
    QString GenericName; // Generic
    qint32 Counter = 1;  // Generic
    QString Extension;   // "tif" or "pdf"
};

// The output path of one page. Every part that comes from the user or from
// the image is made safe, and a name too long for the file system is cut
// (the extension stays).
QString fncSinglePageOutputName(const OutputNameParts& parts);

// A name not yet given out in this run: name itself when it is not in used,
// otherwise name_2, name_3 ... (before the extension), the first that is
// neither in used nor an existing file.
QString fncUniqueOutputName(const QString& name, const QSet<QString>& used,
                            const std::function<bool(const QString&)>& exists);
