// Basket list files: writing and reading the quoted-field text records.
#include "foundation/BasketListFiles.h"

#include "engine/FileReplace.h"
#include "engine/RuntimeError.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

namespace {


const QString kBasketListFile = QStringLiteral("basket list file");

// fileKind names the file as the user knows it ("basket list file", "task list file").
[[noreturn]] void damaged(long number, int line, const QString& why, const QString& fileKind = kBasketListFile,
                          SourcePlace where = SourcePlace::current())
{
    // Callers pass kErrPastEnd for text that stops too early and kErrInvalidCall for text that is
    // malformed. Lines are counted from 1.
    throw RuntimeError(number, QStringLiteral("Damaged %1, line %2: %3").arg(fileKind).arg(line).arg(why), where);
}

bool isLineEnd(QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); }

// Strips spaces only, so tabs stay, unlike with QString::trimmed. For "  a b " the bounds end at 2
// and 5, giving "a b"; a text of nothing but spaces gives an empty one.
QString trimSpaces(const QString& text)
{
    qsizetype a = 0, b = text.size();
    while (a < b && text.at(a) == QLatin1Char(' '))
        ++a;
    while (b > a && text.at(b - 1) == QLatin1Char(' '))
        --b;
    return text.mid(a, b - a);
}

// Sequential field reading over the whole text: fields end at a comma or a
// line end, a quoted field at its closing quote.
class FieldReader {
public:
    // The text is held by reference and must outlive the reader, so callers keep it in a named
    // local and never pass a temporary.
    FieldReader(const QString& text, const QString& fileKind) : text_(text), fileKind_(fileKind)
    {
        // Where the blanks and line ends at the end begin, found once: asking at every field
        // would scan a long run of empty lines again and again.
        contentEnd_ = text_.size();
        while (contentEnd_ > 0) {
            const QChar c = text_.at(contentEnd_ - 1);
            if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && !isLineEnd(c))
                break;
            --contentEnd_;
        }
    }

    // Only blanks and line ends are left.
    bool atEnd() const { return pos_ >= contentEnd_; }

    // Reads one field and steps over the single delimiter behind it, so the next call starts at
    // the following field. A line end separates fields just as a comma does; how many make a
    // record is up to the caller. The input "a", b c ,"d" gives a, then b c, then d.
    QString next()
    {
        // Line ends are not skipped here: a field that starts at one is empty.
        while (pos_ < text_.size() && (text_.at(pos_) == QLatin1Char(' ') || text_.at(pos_) == QLatin1Char('\t')))
            ++pos_;
        // A last field may be empty only if a line end follows: "a", and a line end gives a and an
        // empty field, while "a", at the very end of the text raises this error.
        if (pos_ >= text_.size())
            damaged(kErrPastEnd, line_, QStringLiteral("the file ends in the middle of a record"), fileKind_);
        QString field;
        if (text_.at(pos_) == QLatin1Char('"')) {
            // A doubled quote inside the field stands for one quote, as other
            // programs write it.
            qsizetype end = pos_ + 1;
            for (;;) {
                if (end >= text_.size())
                    damaged(kErrPastEnd, line_, QStringLiteral("the file ends inside a quoted field"), fileKind_);
                const QChar c = text_.at(end);
                // Refusing line ends keeps a forgotten quote from swallowing the following
                // records, and the error names the line where the field began.
                if (isLineEnd(c))
                    damaged(kErrInvalidCall, line_, QStringLiteral("a quoted field is not closed"), fileKind_);
                if (c == QLatin1Char('"')) {
                    // In "a""b" the quote at index 2 has another behind it, so one quote is added
                    // and both are passed; the quote at index 5 stands alone and closes the field,
                    // leaving a"b.
                    if (end + 1 >= text_.size() || text_.at(end + 1) != QLatin1Char('"'))
                        break;
                    ++end;
                }
                field += c;
                // Tested as the field grows, so an overlong one is given up early instead of being
                // copied whole.
                if (field.size() > kMaxListFieldChars)
                    damaged(kErrInvalidCall, line_, QStringLiteral("a field is too long"), fileKind_);
                ++end;
            }
            pos_ = end + 1;
            // What follows the closing quote up to the delimiter is not part of the field.
            while (pos_ < text_.size() && text_.at(pos_) != QLatin1Char(',') && !isLineEnd(text_.at(pos_)))
                ++pos_;
        } else {
            const qsizetype start = pos_;
            // A quote that is not the first character has no special meaning here and stays in the
            // field.
            while (pos_ < text_.size() && text_.at(pos_) != QLatin1Char(',') && !isLineEnd(text_.at(pos_)))
                ++pos_;
            field = trimSpaces(text_.mid(start, pos_ - start));
        }
        // This is the test for unquoted fields; quoted ones were measured while growing.
        if (field.size() > kMaxListFieldChars)
            damaged(kErrInvalidCall, line_, QStringLiteral("a field is too long"), fileKind_);
        // Moves line_ on when a line end follows, so it has to come after the length check for
        // that error to name the field's own line.
        skipDelimiter();
        return field;
    }

    // Lines holding nothing but blanks, before a record.
    void skipBlankLines()
    {
        // Looks ahead with p and moves pos_ only once the line proves blank, so the indent of a
        // real record is left for next. Call it between records only: inside one, an empty line is
        // an empty field.
        for (;;) {
            qsizetype p = pos_;
            while (p < text_.size() && (text_.at(p) == QLatin1Char(' ') || text_.at(p) == QLatin1Char('\t')))
                ++p;
            if (p >= text_.size() || !isLineEnd(text_.at(p)))
                return;
            pos_ = p;
            skipDelimiter();
        }
    }

private:
    // Steps over exactly one delimiter, so two commas in a row enclose an empty field. CR LF
    // counts as one line end, as does either character alone.
    void skipDelimiter()
    {
        if (pos_ >= text_.size())
            return;
        const QChar c = text_.at(pos_);
        if (c == QLatin1Char(',')) {
            ++pos_;
        } else if (c == QLatin1Char('\r')) {
            ++pos_;
            if (pos_ < text_.size() && text_.at(pos_) == QLatin1Char('\n'))
                ++pos_;
            ++line_;
        } else if (c == QLatin1Char('\n')) {
            ++pos_;
            ++line_;
        }
    }

    const QString& text_;
    const QString fileKind_;
    // Serves atEnd alone. Fields are read up to the real end of the text, so an empty last field
    // before the final line end is still found.
    qsizetype contentEnd_ = 0;
    qsizetype pos_ = 0;
    int line_ = 1;
};

} // namespace

// Keeps the first occurrence of each path and the order of the list. Paths are compared as exact
// text, so a.tif and A.tif both stay.
QStringList fncUniquePaths(const QStringList& sourcePaths)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString& p : sourcePaths) {
        if (seen.contains(p))
            continue;
        seen.insert(p);
        out << p;
    }
    return out;
}

// Writes one quoted path per line. Quotes inside a path are not doubled, because
// fncParseImageBasket takes everything between the first and the last quote of the line: a"b is
// written as "a"b" and comes back as a"b. Use fncListRecordBytes for text that FieldReader will
// read.
QByteArray fncImageBasketBytes(const QStringList& paths)
{
    QByteArray out;
    for (const QString& p : paths) {
        if (p.contains(QLatin1Char('\r')) || p.contains(QLatin1Char('\n')))
            RAISE_ERROR(kErrInvalidCall, QStringLiteral("A file name holds a line break and cannot be listed: ") + p);
        out += '"';
        out += p.toUtf8();
        out += "\"\r\n";
    }
    return out;
}

// The ending is tested without regard to case and added rather than exchanged: list.IBF stays,
// list.txt becomes list.txt.ibf.
QString fncImageBasketFileName(const QString& path)
{
    if (path.right(4).toLower() == QLatin1String(".ibf"))
        return path;
    return path + QStringLiteral(".ibf");
}

void subWriteListFile(const QString& path, const QByteArray& bytes)
{
    filereplace::BesideFile file(path);
    file.write(bytes);
    file.commit();
}

// Reads one path per line, leaving each description empty. A bad line raises an error for the
// whole file, so no partial list is returned. Empty input gives an empty list.
std::vector<BasketListEntry> fncParseImageBasket(const QByteArray& bytes)
{
    std::vector<BasketListEntry> out;
    const QList<QByteArray> lines = bytes.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray raw = lines.at(i);
        const bool last = i == lines.size() - 1;
        // The text after the final line end is empty in a whole file.
        if (last && raw.isEmpty())
            break;
        if (raw.endsWith('\r'))
            raw.chop(1);
        const int lineNo = int(i) + 1;
        // Measured in bytes before decoding, so a huge line is refused without being converted.
        // UTF-8 needs at most four bytes for a character, and the 2 makes room for the quotes; the
        // exact test on characters follows.
        if (raw.size() > 4 * (kMaxListFieldChars + 2))
            damaged(kErrInvalidCall, lineNo, QStringLiteral("the line is too long"));
        const QString line = trimSpaces(QString::fromUtf8(raw));
        if (line.size() > kMaxListFieldChars + 2)
            damaged(kErrInvalidCall, lineNo, QStringLiteral("the line is too long"));
        // Blank lines carry no entry (an editor may leave them).
        if (line.trimmed().isEmpty())
            continue;
        // A lone quote both starts and ends its line and would pass the next test, leaving a
        // length of -1 for mid, which means the whole rest.
        if (line.size() < 2)
            damaged(kErrInvalidCall, lineNo, QStringLiteral("the line is one character long"));
        // The last piece gets here only when the file has no final line end, so a bad one is
        // reported as a file cut short. A last line that is properly quoted is accepted.
        if (!line.startsWith(QLatin1Char('"')) || !line.endsWith(QLatin1Char('"')))
            damaged(last ? kErrPastEnd : kErrInvalidCall, lineNo,
                    last ? QStringLiteral("the file ends in the middle of a line")
                         : QStringLiteral("the line is not one quoted path"));
        out.push_back({line.mid(1, line.size() - 2), QString()});
    }
    return out;
}

// Takes two fields per record, path then description. A path with nothing behind it raises an
// error from next instead of giving an entry without a description.
std::vector<BasketListEntry> fncParseImageBasketDesc(const QByteArray& bytes)
{
    std::vector<BasketListEntry> out;
    const QString text = QString::fromUtf8(bytes);
    FieldReader reader(text, kBasketListFile);
    // While atEnd is false there is something other than blanks ahead, so skipping blank lines
    // stops at a record and next has a field to read.
    while (!reader.atEnd()) {
        reader.skipBlankLines();
        BasketListEntry e;
        e.path = reader.next();
        e.description = reader.next();
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<BasketListEntry> fncReadBasketListFile(const QString& path)
{
    const QString ext = path.right(4).toLower();
    // The ending alone picks the parser, as the two formats treat quotes and commas differently.
    const bool ibf = ext == QLatin1String(".ibf");
    if (!ibf && ext != QLatin1String(".ibd"))
        RAISE_ERROR(kErrInvalidCall, QStringLiteral("Not an image basket file (.ibf or .ibd): ") + path);
    QFile file(path);
    // isFile is asked first, so a folder, pipe or device is refused without being opened; opening
    // a pipe could block.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        RAISE_ERROR(kErrFileNotFound, QStringLiteral("Cannot open ") + path +
                            (file.errorString().isEmpty() ? QString() : QStringLiteral(": ") + file.errorString()));
    if (file.size() > kMaxListFileBytes)
        RAISE_ERROR(kErrInvalidCall, QStringLiteral("The file is too big for an image basket: ") + path);
    // Asks for what the file holds (one byte more shows it grew past the limit):
    // asking for the largest size allowed sets up a buffer that big for every read.
    const QByteArray bytes = file.read(std::min(file.size(), kMaxListFileBytes) + 1);
    if (bytes.size() > kMaxListFileBytes)
        RAISE_ERROR(kErrInvalidCall, QStringLiteral("The file is too big for an image basket: ") + path);
    return ibf ? fncParseImageBasket(bytes) : fncParseImageBasketDesc(bytes);
}

// Writes what fncParseListRecords reads. Every field is quoted, so commas and outer spaces
// survive: the fields a"b and c become "a""b","c" and a line end. Line breaks are refused because
// the reader rejects them inside quotes.
QByteArray fncListRecordBytes(const std::vector<QStringList>& records)
{
    QByteArray out;
    for (const QStringList& record : records) {
        for (qsizetype i = 0; i < record.size(); ++i) {
            const QString& field = record.at(i);
            if (field.contains(QLatin1Char('\r')) || field.contains(QLatin1Char('\n')))
                throw RuntimeError(kErrInvalidCall,
                                   QStringLiteral("A text holding a line break cannot be stored: ") + field);
            if (i > 0)
                out += ',';
            // A quote inside is doubled, as the reader takes it back.
            out += '"';
            out += field.toUtf8().replace('"', "\"\"");
            out += '"';
        }
        out += "\r\n";
    }
    return out;
}

// The number of fields must match what was written, since line ends do not mark where a record
// stops. It must be at least 1: with 0 nothing would be read and the end never reached.
std::vector<QStringList> fncParseListRecords(const QByteArray& bytes, int fieldsPerRecord, const QString& fileKind,
                                             int maxRecords)
{
    std::vector<QStringList> out;
    const QString text = QString::fromUtf8(bytes);
    FieldReader reader(text, fileKind);
    // A negative maxRecords sets no limit. Otherwise one record more than the limit may be read,
    // so the caller can tell that there were too many: with 2, the loop runs at sizes 0, 1 and 2
    // and gives up to 3.
    while (!reader.atEnd() && (maxRecords < 0 || out.size() <= size_t(maxRecords))) {
        QStringList record;
        for (int i = 0; i < fieldsPerRecord; ++i)
            record << reader.next();
        out.push_back(std::move(record));
    }
    return out;
}

QByteArray fncReadListFileBytes(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        throw RuntimeError(kErrFileNotFound,
                           QStringLiteral("Cannot open ") + path +
                               (file.errorString().isEmpty() ? QString() : QStringLiteral(": ") + file.errorString()));
    // A file of 100 bytes asks for 101; one over the limit asks for the limit plus one byte, which
    // the next test refuses.
    const QByteArray bytes = file.read(std::min(file.size(), kMaxListFileBytes) + 1);
    if (bytes.size() > kMaxListFileBytes)
        throw RuntimeError(kErrInvalidCall, QStringLiteral("The file is too big for a list file: ") + path);
    return bytes;
}

// Each list that is not empty gives one paragraph, with a blank line between the two. With both
// empty the result is empty, so there is nothing to report.
QString fncSkippedEntriesMessage(const QStringList& missing, const QStringList& special)
{
    QStringList parts;
    if (!missing.isEmpty())
        parts << QStringLiteral("These files were not found and were not added:\n") + missing.join(QLatin1Char('\n'));
    if (!special.isEmpty())
        parts << QStringLiteral("These entries are not regular files (pipes or devices) and were not added:\n") +
                     special.join(QLatin1Char('\n'));
    return parts.join(QStringLiteral("\n\n"));
}
