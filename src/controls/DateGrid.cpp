/*
 * Does the calendar arithmetic, pattern translation and date reading for a date picker, as free
 * functions that keep no state. The grid functions turn Qt's Monday-based weekdays into a count
 * with Sunday as 1, then shift it to the wanted first day. Typed text is tried against a list of
 * formats, and the first to give an acceptable date decides. The hints come from that same reader
 * or from the locale's short pattern, so results depend on the system locale and, for two-digit
 * years, on today's date.
 */
#include "controls/DateGrid.h"

#include <QLocale>

namespace dategrid {

int normaliseFirstDay(int value)
{
    if (value >= 1 && value <= 7)
        return value;
    // The remainder takes the sign of value, so -1 stays -1 and becomes 6, while 8 gives 1. Both
    // 14 and -7 end as 0, which stands for the system's first day.
    const int r = value % 7;
    return r < 0 ? r + 7 : r;
}

int resolveFirstDay(int firstDayOfWeek)
{
    const int v = normaliseFirstDay(firstDayOfWeek);
    if (v != 0)
        return v;
    // Qt counts Monday = 1 .. Sunday = 7.
    return QLocale::system().firstDayOfWeek() % 7 + 1;
}

int weekdayFrom(const QDate& date, int firstDayOfWeek)
{
    // With Monday first (2), a Sunday counts as 1 and gives (1 - 2 + 7) % 7 + 1 = 7. Adding 7
    // keeps the dividend from going negative.
    const int sundayBased = date.dayOfWeek() % 7 + 1;
    return (sundayBased - resolveFirstDay(firstDayOfWeek) + 7) % 7 + 1;
}

std::array<DayCell, 42> monthGrid(int year, int month, int firstDayOfWeek, bool showNonMonthDays)
{
    std::array<DayCell, 42> cells{};
    const QDate first(year, month, 1);
    if (!first.isValid())
        return cells;
    // lead is 0 to 6, so a 31-day month needs at most 37 of the 42 cells. 1 March 2000 was a
    // Wednesday: with Sunday first, lead is 3 and cell 0 is 27 February.
    const int lead = weekdayFrom(first, firstDayOfWeek) - 1;
    for (int i = 0; i < 42; ++i) {
        DayCell& c = cells[size_t(i)];
        c.date = first.addDays(i - lead);
        c.inMonth = c.date.month() == month && c.date.year() == year;
        c.shown = c.inMonth || showNonMonthDays;
    }
    return cells;
}

QDate addMonths(const QDate& date, int months) { return date.addMonths(months); }

QString qtPattern(const QString& pattern)
{
    QString out;
    const QString lower = pattern.toLower();
    bool afterHour = false; // "m" right after an hour means minutes
    for (qsizetype i = 0; i < pattern.size();) {
        // Tested before the single letters, which would otherwise quote the a and the p and take
        // each m for a month or minutes.
        if (lower.mid(i, 5) == QLatin1String("am/pm")) {
            out += QLatin1String("AP");
            i += 5;
            continue;
        }
        const QChar ch = lower[i];
        qsizetype n = 1;
        while (i + n < pattern.size() && lower[i + n] == ch)
            ++n;
        const QString run(n, ch);
        if (ch == QLatin1Char('d') || ch == QLatin1Char('y') || ch == QLatin1Char('s')) {
            out += run;
        } else if (ch == QLatin1Char('h')) {
            out += run;
            afterHour = true;
        } else if (ch == QLatin1Char('n')) {
            out += QString(n, QLatin1Char('m'));
        } else if (ch == QLatin1Char('m')) {
            // "h:mm" keeps its minutes and "d/mm" becomes "d/MM"; three or more letters are a
            // month name even after an hour. The flag survives separators and is used up by this
            // run.
            out += afterHour && n <= 2 ? run : QString(n, QLatin1Char('M'));
            afterHour = false;
        } else if (ch.isLetter()) {
            // Quoted so that Qt prints the letters as they stand instead of reading them as a
            // field.
            out += QLatin1Char('\'') + pattern.mid(i, n) + QLatin1Char('\'');
        } else {
            out += pattern.mid(i, n);
        }
        i += n;
    }
    return out;
}

QString formatDate(const QDateTime& moment, const QString& pattern)
{
    return QLocale::system().toString(moment, qtPattern(pattern));
}

QString shortDatePattern()
{
    QString f = QLocale::system().dateFormat(QLocale::ShortFormat);
    // Tested first because replacing "yy" inside "yyyy" would double it to eight letters.
    if (!f.contains(QLatin1String("yyyy")))
        f.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return f;
}

QString shortDateText(const QDate& date)
{
    return date.isValid() ? QLocale::system().toString(date, shortDatePattern()) : QString();
}

QChar separatorOf(const QString& format, QChar fallback)
{
    for (const QChar c : format)
        if (!c.isLetter() && !c.isSpace() && c != QLatin1Char('\''))
            return c;
    return fallback;
}

QChar dateSeparator() { return separatorOf(QLocale::system().dateFormat(QLocale::ShortFormat), QLatin1Char('/')); }

namespace {

// Qt reads "dd" and "MM" as two digits only; a typed "8.6.2007" has one.
QString oneDigitDayMonth(const QString& format)
{
    QString out;
    for (qsizetype i = 0; i < format.size();) {
        const QChar ch = format[i];
        qsizetype n = 1;
        while (i + n < format.size() && format[i + n] == ch)
            ++n;
        // "dd.MM.yyyy" becomes "d.M.yyyy"; longer runs such as "ddd" or "MMMM" are names and stay.
        const bool numeric = (ch == QLatin1Char('d') || ch == QLatin1Char('M')) && n == 2;
        out += numeric ? QString(ch) : format.mid(i, n);
        i += n;
    }
    return out;
}

// A two-digit year read by Qt lands in 19xx; bring it near today.
QDate nearToday(const QDate& d)
{
    if (!d.isValid())
        return d;
    const int today = QDate::currentDate().year();
    // If today is in 2020 the window is 1940 to 2040: 35 starts as 1935 and moves to 2035, while
    // 45 stays 1945.
    int year = 1900 + d.year() % 100;
    while (year < today - 80)
        year += 100;
    while (year > today + 20)
        year -= 100;
    // Checked again because 29 February may not exist in the shifted year.
    return QDate(year, d.month(), d.day()).isValid() ? QDate(year, d.month(), d.day()) : QDate();
}

QDate readWith(const QLocale& locale, const QString& text, const QString& format)
{
    const QDate d = locale.toDate(text, format);
    if (!d.isValid())
        return d;
    if (format.contains(QLatin1String("yyyy")))
        return d.year() >= 100 ? d : QDate(); // "04" read as the year 4 is no typed date
    return format.contains(QLatin1String("yy")) ? nearToday(d) : d;
}

} // namespace

QDate parseTyped(const QString& text, const QString& pattern)
{
    const QString t = text.simplified();
    if (t.isEmpty())
        return {};
    const QLocale sys = QLocale::system();
    const QString shortFormat = sys.dateFormat(QLocale::ShortFormat);
    const QString longShort = shortDatePattern();
    const QString sep = dateSeparator();
    // Order decides ambiguous text. Where the short date is dd/MM/yyyy, "2/3/2000" is taken by the
    // one-digit form as 2 March before the month-first formats are reached, but "2/13/2000" fails
    // there and falls through to 13 February.
    const QString formats[] = {qtPattern(pattern),
                               shortFormat,
                               longShort,
                               oneDigitDayMonth(longShort),
                               sys.dateFormat(QLocale::LongFormat),
                               QStringLiteral("d MMMM yyyy"),
                               QStringLiteral("M") + sep + QStringLiteral("d") + sep + QStringLiteral("yyyy"),
                               QStringLiteral("M/d/yyyy"),
                               QStringLiteral("yyyy-MM-dd")};
    for (const QString& f : formats) {
        const QDate d = readWith(sys, t, f);
        if (d.isValid())
            return d;
    }
    return {};
}

// Asks the reader itself, so the hint follows any change to its format list. Any answer other than
// 2 March, an invalid one included, gives month first.
QString typedDateHint()
{
    // 2 March or 3 February: whichever the reader makes of it is what the hint says.
    return parseTyped(QStringLiteral("2/3/2000"), QString()) == QDate(2000, 3, 2) ? QStringLiteral("dd/mm/yyyy")
                                                                                 : QStringLiteral("mm/dd/yyyy");
}

QString localeDateHint()
{
    const QString pattern = shortDatePattern();
    QString hint;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c)
            ++run;
        // One or two letters both show as two, so "d.M.yyyy" gives "dd.mm.yyyy". Longer runs of d
        // or M fail these tests and reach the letter branch, which gives up on the locale's form.
        if (c == QLatin1Char('d') && run <= 2)
            hint += QStringLiteral("dd");
        else if (c == QLatin1Char('M') && run <= 2)
            hint += QStringLiteral("mm");
        else if (c == QLatin1Char('y'))
            hint += QStringLiteral("yyyy");
        else if (c.isLetter() || c == QLatin1Char('\''))
            return typedDateHint(); // a name of a day or month: no numeric form to show
        else
            hint += pattern.mid(i, run);
        i += run;
    }
    return hint.contains(QLatin1String("dd")) && hint.contains(QLatin1String("mm")) ? hint : typedDateHint();
}

} // namespace dategrid
