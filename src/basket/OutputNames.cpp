// Naming rules of single-page outputs.
#include "basket/OutputNames.h"

#include "engine/FileNames.h"
#include "engine/RuntimeError.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Bytes a file name may take on the usual file systems.
constexpr int kMaxNameBytes = 255;

// Shortens stem until its encoded form fits maxBytes. The limit counts bytes, not characters:
// where names are UTF-8, "ä" takes two bytes, so 251 bytes hold 125 of them. An empty stem ends
// the loop, even when maxBytes is negative.
QString cutToBytes(const QString& stem, int maxBytes)
{
    QString cut = stem;
    while (!cut.isEmpty() && QFile::encodeName(cut).size() > maxBytes) {
        cut.chop(1);
        // Never leave half of a surrogate pair behind.
        if (!cut.isEmpty() && cut.back().isHighSurrogate())
            cut.chop(1);
    }
    return cut;
}

} // namespace

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. The texts double as keys: the dialog stores the chosen text, and
// fncExampleTokenText looks tokens up here.
const QStringList& fncNamingTokens()
{
    static const QStringList tokens = {
        QStringLiteral("[No Prefix]"),
        QStringLiteral("[Resulting resolution]"),
        QStringLiteral("[Resulting size]"),
        QStringLiteral("[Date Today-Time]"),
        QStringLiteral("[Date Today]"),
        QStringLiteral("[Source resolution]"),
        QStringLiteral("[Source size]"),
        QStringLiteral("[Source Date Created]"),
        QStringLiteral("[Source Date Modified]"),
        QStringLiteral("[Source Date Accessed]"),
        QStringLiteral("[EXIF Image Description]"),
        QStringLiteral("[EXIF Artist]"),
        QStringLiteral("[EXIF Date]"),
        QStringLiteral("[EXIF Date-Time]"),
        QStringLiteral("[EXIF Make]"),
        QStringLiteral("[EXIF Model]"),
        QStringLiteral("[EXIF Make & Model]"),
        QStringLiteral("[EXIF X-Y Dimension]"),
        QStringLiteral("[IPTC Headline]"),
        QStringLiteral("[IPTC Caption]"),
        QStringLiteral("[IPTC Author]"),
        QStringLiteral("[IPTC Date Created]"),
        QStringLiteral("[IPTC Date Released]"),
        QStringLiteral("[IPTC Ref. Date]"),
        QStringLiteral("[IPTC Ref. Number]"),
    };
    return tokens;
}

// The last two entries are placeholders that fncSeparatorText matches letter by letter, so a
// change to either text must be made there too.
const QStringList& fncSeparatorTexts()
{
    static const QStringList texts = {
        QStringLiteral("_"),
        QStringLiteral("-"),
        QStringLiteral("="),
        QStringLiteral(","),
        QStringLiteral("."),
        QStringLiteral(";"),
        QStringLiteral("!"),
        QStringLiteral("AND"),
        QStringLiteral("[WhiteSpace]"),
        QStringLiteral("[No Separator]"),
    };
    return texts;
}

QString fncSeparatorText(const QString& separator)
{
    if (separator == QLatin1String("[WhiteSpace]"))
        return QStringLiteral(" ");
    if (separator == QLatin1String("[No Separator]"))
        return QString();
    return separator;
}

// 7 March 2024 gives "3.7.2024": month and day carry no leading zero, the year is padded to four
// digits.
QString fncNamingDate(const QDate& date)
{
    if (!date.isValid())
        return QString();
    return QStringLiteral("%1.%2.%3").arg(date.month()).arg(date.day()).arg(date.year(), 4, 10, QLatin1Char('0'));
}

QString fncNamingDateTime(const QDateTime& moment)
{
    if (!moment.isValid())
        return QString();
    const QTime t = moment.time();
    // Hours 0 and 12 both leave remainder 0 and read as 12, while AM or PM is taken from the full
    // hour: 00:05:09 gives "12.05.09 AM", 13:05:09 gives "1.05.09 PM".
    int hour = t.hour() % 12;
    if (hour == 0)
        hour = 12;
    return fncNamingDate(moment.date()) + QStringLiteral(" %1.%2.%3 %4")
                                              .arg(hour)
                                              .arg(t.minute(), 2, 10, QLatin1Char('0'))
                                              .arg(t.second(), 2, 10, QLatin1Char('0'))
                                              .arg(t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

QString fncNamingSizeText(qint64 bytes)
{
    // 1536 bytes are 1.5 and give "2Kb"; 2560 bytes are 2.5 and also give "2Kb", as a tie goes to
    // the even number.
    const double kb = std::nearbyint(static_cast<double>(bytes) / 1024.0); // default mode: half to even
    return QString::number(static_cast<qint64>(kb)) + QStringLiteral("Kb");
}

QString fncMakeModelText(const QString& make, const QString& model)
{
    const QString text = make + QLatin1Char('-') + model;
    // Trimming serves the test alone; the returned text keeps its blanks. One missing part leaves
    // the hyphen in place: an empty make with model "X1" gives "-X1".
    return text.trimmed() == QLatin1String("-") ? QString() : text;
}

QString fncDimensionText(const QString& x, const QString& y)
{
    const QString text = x + QLatin1Char('x') + y;
    return text.trimmed() == QLatin1String("x") ? QString() : text;
}

QString fncSinglePageExtension(quint8 outputFormat)
{
    return outputFormat == 0 ? QStringLiteral("tif") : QStringLiteral("pdf");
}

namespace {

bool parseNumber(const QString& text, double& value)
{
    bool ok = false;
    value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value);
}

} // namespace

// The last page's counter is start + pages - 1 and may just reach 32767: ten pages can start at
// 32758 at most. Fewer than one page counts as one; 32768 pages give 0, too low even for
// "[Starting 1]".
int fncHighestCounterStart(int pages) { return std::numeric_limits<qint16>::max() - std::max(pages, 1) + 1; }

int fncCounterTextState(const QString& counterText, int pages)
{
    const QString trimmed = counterText.trimmed();
    if (trimmed.isEmpty())
        return 1;
    const int highest = fncHighestCounterStart(pages);
    if (trimmed == QLatin1String("[Starting 1]"))
        return highest >= 1 ? 0 : 3;
    // A list text can be too high for a long run: 1001 fits 31767 pages, while one page more
    // lowers the highest start to 1000 and gives 3.
    if (trimmed == QLatin1String("[Starting 1001]"))
        return highest >= 1001 ? 0 : 3;
    double value = 0;
    // The number test comes before the digit test to tell the two messages apart: "abc" gives 2,
    // while "-5", "2.0" and "1e3" are numbers and give 3.
    if (!parseNumber(counterText, value))
        return 2;
    // Digits only: a sign or a fraction would be changed on the way to the 16-bit counter.
    for (const QChar c : trimmed)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 3;
    return value <= highest ? 0 : 3;
}

qint32 fncGenericCounter(const QString& counterStart, int index)
{
    const QString trimmed = counterStart.trimmed();
    qint64 n = 0;
    if (trimmed == QLatin1String("[Starting 1]")) {
        n = index;
    } else if (trimmed == QLatin1String("[Starting 1001]")) {
        n = qint64(index) + 1000;
    } else {
        double value = 0;
        if (!parseNumber(trimmed, value))
            RAISE_ERROR(kErrTypeMismatch, QStringLiteral("The count \"%1\" is not a number").arg(counterStart));
        // This reading is wider than that of fncCounterTextState: a sign or a fraction is taken,
        // and "2.5" becomes 2. The range is tested while the value is still a double, because
        // converting one that does not fit the integer type is undefined.
        const double start = std::nearbyint(value);
        if (start < std::numeric_limits<qint16>::min() || start > std::numeric_limits<qint16>::max())
            RAISE_ERROR(kErrOverflow, QStringLiteral("The count %1 is out of range").arg(counterStart));
        n = static_cast<qint64>(start) + index - 1;
    }
    // A valid start can still run out later: 32767 works for index 1, but index 2 gives 32768 and
    // raises the overflow error.
    if (n < std::numeric_limits<qint16>::min() || n > std::numeric_limits<qint16>::max())
        RAISE_ERROR(kErrOverflow, QStringLiteral("The counter %1 is out of range (above 32767)").arg(n));
    return static_cast<qint32>(n);
}

QString fncDestinationFolderText(const QString& stored)
{
    QString folder = stored.trimmed();
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString fncStoredDestinationFolder(const QString& typed)
{
    const QString trimmed = typed.trimmed();
    if (trimmed == QLatin1String("/"))
        return typed;
    // A folder already ending with "/" keeps its one separator.
    QString folder = typed;
    // Trailing blanks go first so that a slash in front of them is seen: "/out/ " becomes "/out/"
    // and gets no second slash.
    while (folder.endsWith(QLatin1Char(' ')))
        folder.chop(1);
    if (folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('/');
}

// Each refused character becomes one "_", so the length stays the same: "a/b:c" gives "a_b_c". A
// slash left in a name part would point into another folder.
QString fncSafeNamePart(const QString& text)
{
    static const QString refused = QStringLiteral("\"*/:<>?\\|");
    QString safe = text;
    for (QChar& c : safe) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || refused.contains(c))
            c = QLatin1Char('_');
    }
    return safe;
}

QString fncSinglePageOutputName(const OutputNameParts& p)
{
    // Only Hybrid follows the source-folder choice, and "the source folder" is
    // where the row's source file is: a page of a multipage source lives in the
    // work folder, which New Basket and exit empty.
    QString folder = p.DestinationFolder;
    if (p.NamingMode == kNamingHybrid && p.DestinationMode != 1) {
        // A source reached through a link of ours (its name is not UTF-8) lives in the link's target folder.
        folder = fncFileFolder(p.SourcePath);
        if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
    }
    QString stem;
    // With prefix "Scan", separators "_" and "[No Separator]", row name "page" and an empty
    // suffix, Hybrid gives "Scan_page". An unknown mode falls to the default and keeps the row's
    // name.
    switch (p.NamingMode) {
    case kNamingHybrid: {
        // The separators stay even when a token expands to nothing.
        stem = fncSafeNamePart(p.Prefix) + fncSafeNamePart(fncSeparatorText(p.Separator1)) +
               fncSafeNamePart(p.RowFileName) + fncSafeNamePart(fncSeparatorText(p.Separator2)) +
               fncSafeNamePart(p.Suffix);
        break;
    }
    case kNamingGeneric:
        stem = fncSafeNamePart(p.GenericName) + QString::number(p.Counter);
        break;
    default:
        stem = fncSafeNamePart(p.RowFileName);
        break;
    }
    const QString tail = QLatin1Char('.') + p.Extension;
    // The extension is measured first and taken off the limit: ".tif" leaves 251 bytes for the
    // stem. The folder is not counted, as the limit holds for a single name.
    stem = cutToBytes(stem, kMaxNameBytes - int(QFile::encodeName(tail).size()));
    return folder + stem + tail;
}

QString fncExampleTokenText(const QString& token)
{
    if (token == QLatin1String("[No Prefix]"))
        return QString();
    // Brackets come off listed tokens alone: "[Date Today]" reads "Date Today", but a typed
    // "[draft]" stays as it is.
    if (token.size() > 2 && token.startsWith(QLatin1Char('[')) && token.endsWith(QLatin1Char(']')) &&
        fncNamingTokens().contains(token))
        return token.mid(1, token.size() - 2);
    return token;
}

QString fncUniqueOutputName(const QString& name, const QSet<QString>& used,
                            const std::function<bool(const QString&)>& exists)
{
    // exists is not asked about name itself, so whether a file already there may be replaced is
    // left to the caller. The caller also has to add the returned name to used, or the next call
    // can give it out again.
    if (!used.contains(name))
        return name;
    const int slash = name.lastIndexOf(QLatin1Char('/'));
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot counts as the start of an extension only behind the last slash: "/a.b/scan" has none
    // and becomes "/a.b/scan_2", while "/a/scan.tif" becomes "/a/scan_2.tif".
    const bool hasExt = dot > slash;
    const QString base = hasExt ? name.left(dot) : name;
    const QString ext = hasExt ? name.mid(dot) : QString();
    for (int n = 2;; ++n) {
        const QString candidate = base + QLatin1Char('_') + QString::number(n) + ext;
        if (!used.contains(candidate) && !(exists && exists(candidate)))
            return candidate;
    }
}
