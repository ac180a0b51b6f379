#pragma once
// The date picker's pure parts: the month grid, the first-day rule, the
// date patterns its properties use, and reading a typed date.
//
// Dates here carry no time zone: a picked day is a wall-clock value, so a
// day that a local daylight-saving change skips or repeats is still a day.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <array>

namespace dategrid {

// The zero date: day 0 of the date values the program stores.
inline QDate zeroDate() { return QDate(1899, 12, 30); }

// A day with a time of day as a zone-less wall-clock value. Never built in
// local time: where a clock skips midnight (daylight saving starting at
// 00:00) the local midnight does not exist and would make an invalid value.
inline QDateTime wallClock(const QDate& day, const QTime& time = QTime(0, 0))
{
    return QDateTime(day, time.isValid() ? time : QTime(0, 0), Qt::UTC);
}

// One of the 42 cells of a month shown in six weeks.
struct DayCell {
    QDate date;           // the day the cell stands for
    bool inMonth = false; // false: a day of the previous or next month
    bool shown = false;   // false: a blank, inert cell (neighbour days hidden)
};

// First day of the week: 0 = the system's, 1 = Sunday ... 7 = Saturday.
// A value outside 1..7 becomes its remainder by 7; a negative remainder is
// brought into 0..6 instead of keeping its sign.
int normaliseFirstDay(int value);
// The weekday (1 = Sunday ... 7 = Saturday) that a normalised value stands for.
int resolveFirstDay(int firstDayOfWeek);
// Weekday of date counted from the first day: 1 .. 7.
int weekdayFrom(const QDate& date, int firstDayOfWeek);

// The six weeks showing month of year, starting on the first day of the week.
// An invalid month or year gives an all-blank grid.
std::array<DayCell, 42> monthGrid(int year, int month, int firstDayOfWeek, bool showNonMonthDays);

// Date shifted by months, keeping the day where the month has it (31 Mar - 1 = 28/29 Feb).
QDate addMonths(const QDate& date, int months);

// A picker pattern ("d mmm yyyy", "mmmm yyyy": d, dd, ddd, dddd, m..mmmm,
// yy, yyyy; h, hh, n, nn, s, ss, AM/PM) as a QDateTime format.
QString qtPattern(const QString& pattern);
// date formatted with a picker pattern in the system locale.
QString formatDate(const QDateTime& moment, const QString& pattern);

// The system's short date pattern (Qt form) with a four-digit year, so that
// a shown date reads back as the same day in every locale.
QString shortDatePattern();
// date in that pattern; "" for an invalid date.
QString shortDateText(const QDate& date);

// The first character of a date or time pattern that is no letter, space or
// quote; fallback when there is none (the C locale's "d MMM yyyy").
QChar separatorOf(const QString& format, QChar fallback);
// The separator of numeric dates: the system short date's, else "/".
QChar dateSeparator();

// A typed date in the system locale's short or long form (one-digit day and
// month taken too), the given picker pattern, month first as the metadata
// lists show dates ("m/d/yyyy" with "/" or the system's separator), or ISO
// form; a two-digit year is taken within 80 years before and 20 after today.
// Where the system's own order reads a numeric date, it wins. Invalid when
// the text is no date.
QDate parseTyped(const QString& text, const QString& pattern);

// The hint a dialog shows beside a date box: the order parseTyped reads a
// numeric date with "/" in, "mm/dd/yyyy" or "dd/mm/yyyy".
QString typedDateHint();
// The same in the system locale's own numeric form ("dd.mm.yyyy" in German,
// "yyyy/mm/dd" in Japanese), which parseTyped reads first; typedDateHint
// where the locale writes its short date with a month name.
QString localeDateHint();

} // namespace dategrid
