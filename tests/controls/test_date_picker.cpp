// The date picker: the month grid, the property setters and bag, typed entry,
// the keyboard and mouse walk of the calendar, the month list and its timed
// scrolling (ticks driven by hand), and the closing triggers of the host;
// days whose local midnight does not exist, and typed dates in several
// locales (each in a child process: the system locale is read once).
#include "../mainwindow/qstring_print.h"
#include "ZoneScope.h"
#include "controls/DateGrid.h"
#include "controls/PropertyBag.h"
#include "controls/ucDateTimePicker.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <vector>

// Readable days and colours in failure messages.
inline void PrintTo(const QDate& d, std::ostream* os) { *os << d.toString(Qt::ISODate).toStdString(); }
// gtest finds PrintTo by argument-dependent lookup, so it has to stand in the namespace of QDate
// and QColor, the global one; inside the unnamed namespace below it would not be found for them.
inline void PrintTo(const QColor& c, std::ostream* os) { *os << c.name().toStdString(); }

namespace {

// Built in UTC because the picker hands its dates back as UTC wall-clock fields; with local times
// the comparisons would depend on the machine's zone.
QDateTime at(int y, int m, int d, int h = 0, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min), Qt::UTC); }

// ---- Month grid

TEST(DateGrid, SixWeeksFromTheFirstDayOfTheWeek)
{
    struct Case {
        int year, month, firstDay;
        // The day expected in cell 0; replaced below where firstDay normalises to 0.
        QDate firstCell;
        int lead; // cells of the previous month
    };
    const Case cases[] = {
        {2005, 5, 1, QDate(2005, 5, 1), 0},     // May 2005 starts on a Sunday
        {2005, 5, 2, QDate(2005, 4, 25), 6},    // ... seen from Monday
        {2024, 2, 1, QDate(2024, 1, 28), 4},    // leap February from Thursday
        {2021, 2, 2, QDate(2021, 2, 1), 0},     // 28 days on four full weeks: 14 next-month cells
        {2026, 12, 7, QDate(2026, 11, 28), 3},  // weeks starting on Saturday
        {2026, 12, 14, QDate(2026, 11, 29), 2}, // 14 is the system's first day: compare below
    };
    for (const Case& c : cases) {
        for (const bool neighbours : {true, false}) {
            const auto grid = dategrid::monthGrid(c.year, c.month, c.firstDay, neighbours);
            QDate first = c.firstCell;
            int lead = c.lead;
            // 14 normalises to 0, the system's own first day, which depends on the locale. The
            // row's firstCell and lead hold for a Sunday start, so both are worked out anew here.
            if (dategrid::normaliseFirstDay(c.firstDay) == 0) {
                // Whatever the system's first day, the grid starts on it.
                const QDate one(c.year, c.month, 1);
                // Qt counts Monday 1 to Sunday 7; % 7 + 1 turns that into Sunday 1 to Saturday 7.
                // 1 December 2026 is a Tuesday, so 2 becomes 3: with Sunday (1) first the lead is
                // (3 - 1 + 7) % 7 = 2, with Monday (2) first it is 1. The + 7 keeps the value from
                // going negative, as with Saturday first: 3 - 7 + 7 = 3.
                lead = (one.dayOfWeek() % 7 + 1 - dategrid::resolveFirstDay(0) + 7) % 7;
                first = one.addDays(-lead);
            }
            const int days = QDate(c.year, c.month, 1).daysInMonth();
            for (int i = 0; i < 42; ++i) {
                const auto& cell = grid[size_t(i)];
                // The month fills one unbroken run of cells after the lead. February 2021 from
                // Monday has lead 0 and 28 days: cells 0 to 27 are in the month, 28 to 41 belong
                // to March.
                const bool inMonth = i >= lead && i < lead + days;
                SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << " first " << c.firstDay << " cell " << i
                                                << (neighbours ? " with" : " without") << " neighbours");
                // The date is checked for hidden cells too: leaving out the neighbours clears
                // shown but keeps the cell's date.
                EXPECT_EQ(cell.date, first.addDays(i));
                EXPECT_EQ(cell.inMonth, inMonth);
                EXPECT_EQ(cell.shown, inMonth || neighbours);
            }
        }
    }
    // There is no month 13, so even with neighbours asked for, no cell may be shown.
    for (const auto& cell : dategrid::monthGrid(2005, 13, 1, true))
        EXPECT_FALSE(cell.shown) << "a month outside 1..12 shows nothing";
}

TEST(DateGrid, FirstDayOfWeekIsNormalisedIntoItsRange)
{
    struct Case {
        int given, stored;
    };
    // Values 0 to 7 stay as they are, 7 (Saturday) included; others are reduced modulo 7 into 0 to
    // 6. So 8 gives 1 and 14 gives 0, and a negative remainder is lifted by 7: -8 % 7 is -1, which
    // gives 6, and -13 % 7 is -6, which gives 1.
    for (const Case c : {Case{8, 1}, Case{0, 0}, Case{14, 0}, Case{7, 7}, Case{1, 1}, Case{-1, 6}, Case{-8, 6},
                         Case{-7, 0}, Case{-13, 1}}) {
        EXPECT_EQ(dategrid::normaliseFirstDay(c.given), c.stored) << c.given;
        ucDateTimePicker picker;
        // The setter returns the value it stored, not the one it was given, so both are compared
        // with the normalised day.
        EXPECT_EQ(picker.setFirstDayOfWeek(c.given), c.stored) << c.given;
        EXPECT_EQ(picker.FirstDayOfWeek(), c.stored);
        // The weekday band starts on that day (1 = Sunday; Qt: 7 = Sunday).
        const int sunday1 = dategrid::resolveFirstDay(c.stored);
        // Sunday 1 becomes Qt's 7, Monday 2 becomes 1 and Saturday 7 becomes 6. A stored 0 names
        // no weekday, which is why it goes through resolveFirstDay first.
        const int qtDay = sunday1 == 1 ? 7 : sunday1 - 1;
        EXPECT_EQ(picker.weekdayLabel(0), QLocale::system().dayName(qtDay, QLocale::ShortFormat)) << c.given;
    }
}

// ---- Properties

struct Recorder {
    std::vector<std::pair<QDateTime, QDateTime>> changes;
    // What DateSelected() answers while the DateChanged handler is still running; it shows whether
    // the new date is stored before or after the event.
    std::vector<QDateTime> seenInHandler;
    QStringList notified;
    // The handlers keep the addresses of this recorder and of the picker, and no receiver object
    // ends the connections early. A recorder must therefore stay in place as long as its picker
    // may raise either signal.
    void attach(ucDateTimePicker& p)
    {
        QObject::connect(&p, &ucDateTimePicker::DateChanged, [this, &p](const QDateTime& from, const QDateTime& to) {
            changes.emplace_back(from, to);
            seenInHandler.push_back(p.DateSelected());
        });
        QObject::connect(&p, &ucDateTimePicker::PropertyChanged, [this](const QString& n) { notified << n; });
    }
    // Called before each step, so that the counts belong to that step alone.
    void clear()
    {
        changes.clear();
        seenInHandler.clear();
        notified.clear();
    }
};

TEST(DatePicker, DateSelectedSetterRules)
{
    ucDateTimePicker p;
    Recorder r;
    r.attach(p);
    // A new picker holds this date: it is the "from" of the very first change. Setting it again
    // later means "pick today".
    const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    const QDateTime today(QDate::currentDate(), QTime(0, 0), Qt::UTC);
    const QDateTime morning = at(2005, 1, 30, 10), evening = at(2005, 1, 30, 18);

    struct Step {
        QDateTime set;
        // raises stands for the DateChanged event, notifies further down for PropertyChanged with
        // "DateSelected". The two are separate: a new time on the same day notifies without
        // raising.
        bool raises;
        QDateTime from, stored, highlighted;
        bool notifies;
    };
    // The steps share one picker, so their order matters: each starts from what the step before
    // left. After the third one the stored value is still 10:00 while the highlight is at 18:00,
    // and the fourth therefore reports 10:00 as its old date.
    const Step steps[] = {
        {morning, true, zero, morning, morning, true}, // the first set always raises, from the zero date
        {morning, false, {}, morning, morning, false}, // the same value: nothing at all
        {evening, false, {}, morning, evening, true},  // same day, other time: kept, but shown and notified
        {zero, true, morning, today, today, true},     // the zero date picks today
    };
    for (const Step& s : steps) {
        r.clear();
        p.setDateSelected(s.set);
        SCOPED_TRACE(s.set.toString(Qt::ISODate).toStdString());
        ASSERT_EQ(r.changes.size(), s.raises ? 1u : 0u);
        if (s.raises) {
            EXPECT_EQ(r.changes[0].first, s.from);
            EXPECT_EQ(r.changes[0].second, s.stored);
            // During the event the picker still answers with the old date; a handler that needs
            // the new one has to take it from the signal's second argument.
            EXPECT_EQ(r.seenInHandler[0], s.from) << "stored after the event";
        }
        EXPECT_EQ(p.DateSelected(), s.stored);
        EXPECT_EQ(p.HighlightedDate(), s.highlighted);
        EXPECT_EQ(p.DisplayMonthDate(), s.highlighted.date());
        EXPECT_EQ(r.notified.contains(QStringLiteral("DateSelected")), s.notifies);
    }
    EXPECT_EQ(p.Text1()->text(), dategrid::formatDate(today, QStringLiteral("d mmm yyyy")));

    // A local time in another zone is taken by its wall-clock fields.
    p.setDateSelected(QDateTime(QDate(2004, 5, 14), QTime(10, 32, 11), Qt::LocalTime));
    EXPECT_EQ(p.DateSelected(), QDateTime(QDate(2004, 5, 14), QTime(10, 32, 11), Qt::UTC));

    // An empty pattern reads, shows and stays as "d mmm yyyy".
    p.setDescriptionFormat(QString());
    EXPECT_EQ(p.DescriptionFormat(), QStringLiteral("d mmm yyyy"));
    // The control's patterns write months with a small m, which Qt keeps for minutes; the expected
    // text is therefore built with MMMM.
    p.setDescriptionFormat(QStringLiteral("yyyy mmmm d"));
    EXPECT_EQ(p.Text1()->text(), QLocale::system().toString(QDate(2004, 5, 14), QStringLiteral("yyyy MMMM d")));
}

TEST(DatePicker, PropertyBagDefaultsDifferFromANewControl)
{
    // A named font, passed to both the writing and the reading side, so that the comparison with
    // the ambient font does not hang on the application's default.
    const QFont ambient(QStringLiteral("DejaVu Sans"), 9);
    ucDateTimePicker fresh;
    fresh.InitProperties(ambient);
    EXPECT_EQ(fresh.FirstDayOfWeek(), 1);
    EXPECT_FALSE(fresh.UseHandCursor());
    EXPECT_TRUE(fresh.ShowNonMonthDays());
    EXPECT_EQ(fresh.DateSelected().date(), QDate::currentDate());
    PropertyBag bag;
    // A property is left out when it equals the default used for reading. FirstDayOfWeek is 1 on a
    // new control but 0 when read from an empty bag, so it has to be written or it would come back
    // as 0.
    fresh.WriteProperties(bag, ambient);
    // Today's date, the ambient font and Enabled equal their defaults and are not written.
    EXPECT_EQ(bag.names(), (QStringList{"FirstDayOfWeek", "DescriptionFormat", "UseHandCursor", "ShowNonMonthDays"}));

    ucDateTimePicker read;
    // An empty bag yields the reading defaults, which for these three properties are not the
    // values InitProperties gave above: 0 for 1, true for false, false for true.
    read.ReadProperties(PropertyBag(), ambient);
    EXPECT_EQ(read.FirstDayOfWeek(), 0);
    EXPECT_TRUE(read.UseHandCursor());
    EXPECT_FALSE(read.ShowNonMonthDays());
    EXPECT_EQ(read.DateSelected().date(), QDate::currentDate());
    EXPECT_EQ(read.font(), ambient);

    ucDateTimePicker again;
    // The last argument is the default to compare with. The date differs from that invalid
    // QDateTime, so it joins the entries written from the first picker, and the next control reads
    // both back.
    bag.WriteProperty(QStringLiteral("DateSelected"), at(2004, 5, 14, 9), QDateTime());
    again.ReadProperties(bag, ambient);
    EXPECT_EQ(again.FirstDayOfWeek(), 1);
    EXPECT_EQ(again.DateSelected(), at(2004, 5, 14, 9));
}

// ---- A picker on a host window

struct Host {
    QWidget window;
    // This and the line edit are children of window, which deletes them; the plain pointers own
    // nothing.
    ucDateTimePicker* picker;
    QLineEdit* other;
    // The window is shown and activated before the box asks for the focus, because a widget gets
    // the keyboard focus only in an active window. The tests count on the starting date: a 31st,
    // which shorter months cut, with a time of day that must survive the walks.
    Host()
    {
        window.resize(300, 120);
        picker = new ucDateTimePicker(&window);
        picker->setGeometry(10, 10, 150, 40);
        other = new QLineEdit(&window);
        other->setGeometry(10, 60, 100, 20);
        window.show();
        window.activateWindow();
        picker->setDateSelected(at(2005, 3, 31, 10));
        picker->Text1()->setFocus();
        QApplication::processEvents();
    }
    // The key is sent to w itself, wherever the focus is, so a test names the part that is to
    // receive it: the text box or the drop button.
    void key(QWidget* w, int k) { QTest::keyClick(w, Qt::Key(k)); }
    // Replaces the whole text in one go and then presses Return, the key that makes the picker
    // read it. With the calendar closed this selects the day at once.
    void type(const QString& text)
    {
        picker->Text1()->setFocus();
        picker->Text1()->setText(text);
        key(picker->Text1(), Qt::Key_Return);
    }
    QPoint center(const QRect& r) { return r.center(); }
    // The event is built by hand so that a test can state which buttons are held: left during a
    // drag, none after the release. A move has no button of its own, hence NoButton there.
    // sendEvent returns after w has handled the event, so results can be checked right away.
    void mouse(QWidget* w, QEvent::Type type, const QPoint& local, Qt::MouseButtons held)
    {
        const QPoint global = w->mapToGlobal(local);
        QMouseEvent e(type, local, global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                      Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    // During a drag the widget that took the press goes on receiving the mouse, even outside its
    // own area. Points over the month list are therefore turned into coordinates of the canvas and
    // sent there, and may lie outside it.
    void mouseGlobal(QWidget* w, QEvent::Type type, const QPoint& global, Qt::MouseButtons held)
    {
        mouse(w, type, w->mapFromGlobal(global), held);
    }
};

TEST(DatePicker, TypedEntry)
{
    Host h;
    ucDateTimePicker* p = h.picker;
    EXPECT_EQ(p->height(), 20) << "the host's height is not taken";

    h.type(QStringLiteral("14 May 2004"));
    EXPECT_EQ(p->DateSelected().date(), QDate(2004, 5, 14));
    EXPECT_EQ(p->Text1()->text(), dategrid::formatDate(at(2004, 5, 14), QStringLiteral("d mmm yyyy")));
    EXPECT_FALSE(p->DropDownOpen());

    h.type(QStringLiteral("2004-06-01"));
    EXPECT_EQ(p->DateSelected().date(), QDate(2004, 6, 1));

    // Text that is no date leaves the selection alone, and Return puts the selected day back into
    // the box.
    h.type(QStringLiteral("abc"));
    EXPECT_EQ(p->DateSelected().date(), QDate(2004, 6, 1));
    EXPECT_EQ(p->Text1()->text(), dategrid::formatDate(at(2004, 6, 1), QStringLiteral("d mmm yyyy")));

    // Unconfirmed calendar walk, then garbage and leaving the box: the last highlighted day wins.
    h.key(p->Text1(), Qt::Key_Down);
    ASSERT_TRUE(p->DropDownOpen());
    // A month on from 1 June highlights 1 July. Escape closes the calendar without selecting that
    // day, but the highlight stays behind for the step below.
    h.key(p->picDrop(), Qt::Key_PageDown);
    h.key(p->picDrop(), Qt::Key_Escape);
    EXPECT_FALSE(p->DropDownOpen());
    EXPECT_EQ(p->DateSelected().date(), QDate(2004, 6, 1));
    p->Text1()->setText(QStringLiteral("abc"));
    // Taking the focus away makes the box read its text. "abc" is no date, so the picker falls
    // back on the highlighted day and not on the selected one.
    h.other->setFocus();
    EXPECT_EQ(p->DateSelected().date(), QDate(2004, 7, 1));

    // With the calendar open, a typed day moves the highlight; typing it again confirms.
    p->Text1()->setFocus();
    h.key(p->Text1(), Qt::Key_Down);
    ASSERT_TRUE(p->DropDownOpen());
    p->Text1()->setFocus();
    p->Text1()->setText(QStringLiteral("2004-09-20"));
    // The typed day differs from the highlighted one, so the first Return moves the highlight and
    // the displayed month and leaves the calendar open. The second finds the same day highlighted
    // and confirms it.
    h.key(p->Text1(), Qt::Key_Return);
    EXPECT_TRUE(p->DropDownOpen());
    EXPECT_EQ(p->HighlightedDate().date(), QDate(2004, 9, 20));
    EXPECT_EQ(p->DisplayMonthDate().month(), 9);
    EXPECT_EQ(p->DateSelected().date(), QDate(2004, 7, 1));
    h.key(p->Text1(), Qt::Key_Return);
    EXPECT_FALSE(p->DropDownOpen());
    EXPECT_EQ(p->DateSelected().date(), QDate(2004, 9, 20));
}

TEST(DatePicker, KeyboardWalkWithTheCalendarOpen)
{
    Host h;
    ucDateTimePicker* p = h.picker;
    QWidget* drop = p->picDrop();
    h.key(p->Text1(), Qt::Key_Down);
    ASSERT_TRUE(p->DropDownOpen());
    EXPECT_TRUE(p->picCanvas()->isVisible());
    // The calendar is a window of its own, so its pos() is in screen coordinates. It overlaps the
    // box by one pixel row: a box 20 high has its calendar starting at row 19.
    EXPECT_EQ(p->picCanvas()->pos(), p->mapToGlobal(QPoint(0, p->height() - 1))) << "under the box";

    struct Step {
        int key;
        QDate highlighted;
    };
    // Each key goes on from the day the one before reached. Page Up from 31 March lands on 28
    // February, and Page Down then gives 28 March, not the 31st: the day cut off is not
    // remembered. Up and Down move by a week, 28 to 21 and back.
    const Step walk[] = {
        {Qt::Key_PageUp, QDate(2005, 2, 28)}, // the last day of February
        {Qt::Key_PageDown, QDate(2005, 3, 28)}, {Qt::Key_Left, QDate(2005, 3, 27)},
        {Qt::Key_Right, QDate(2005, 3, 28)},    {Qt::Key_Up, QDate(2005, 3, 21)},
        {Qt::Key_Down, QDate(2005, 3, 28)},     {Qt::Key_Home, QDate::currentDate()},
    };
    for (const Step& s : walk) {
        h.key(drop, s.key);
        EXPECT_EQ(p->HighlightedDate().date(), s.highlighted) << s.key;
        EXPECT_EQ(p->DisplayMonthDate().month(), s.highlighted.month()) << s.key;
        EXPECT_EQ(p->DateSelected(), at(2005, 3, 31, 10)) << "nothing confirmed yet";
        // The index of the highlighted day among the 42 cells, or -1 when the displayed grid does
        // not hold it.
        const int cell = p->selectionCell();
        ASSERT_GE(cell, 0);
        EXPECT_EQ(p->dayCell(cell).date, s.highlighted);
        EXPECT_EQ(p->dayCell(cell).back, QColor::fromRgb(ucDateTimePicker::SelectionBackColor));
    }
    EXPECT_TRUE(p->DropDownOpen());

    h.key(drop, Qt::Key_Escape);
    EXPECT_FALSE(p->DropDownOpen());
    EXPECT_EQ(p->DateSelected(), at(2005, 3, 31, 10));
    EXPECT_TRUE(p->Text1()->hasFocus());

    // Any key on the closed drop button opens on the selected day.
    drop->setFocus();
    h.key(drop, Qt::Key_A);
    ASSERT_TRUE(p->DropDownOpen());
    // The walk above left the highlight on today; opening sets it back to the selected date, time
    // included.
    EXPECT_EQ(p->HighlightedDate(), at(2005, 3, 31, 10));
    h.key(drop, Qt::Key_Down);
    h.key(drop, Qt::Key_Return);
    EXPECT_FALSE(p->DropDownOpen());
    // One week down from 31 March is 7 April.
    EXPECT_EQ(p->DateSelected(), at(2005, 4, 7, 10)) << "confirmed with its time of day";
    EXPECT_TRUE(p->Text1()->hasFocus());
}

TEST(DatePicker, MouseOnTheCalendar)
{
    Host h;
    ucDateTimePicker* p = h.picker;
    p->setShowNonMonthDays(true);
    // Set explicitly because the cell numbers below hold only for weeks from Sunday: two February
    // days, then 31 of March, so that 1 April is cell 2 + 31 = 33.
    p->setFirstDayOfWeek(1);
    QWidget* canvas = p->picCanvas();
    h.key(p->Text1(), Qt::Key_Down);
    ASSERT_TRUE(p->DropDownOpen());

    // March 2005 starts on a Tuesday: cells 0, 1 are February, cell 33 is 1 April.
    EXPECT_EQ(p->dayCell(33).date, QDate(2005, 4, 1));
    EXPECT_NE(p->dayCell(33).fore, QColor(Qt::black)) << "a neighbour day is grey";
    EXPECT_EQ(p->monthTitle(), QLocale::system().toString(QDate(2005, 3, 1), QStringLiteral("MMMM yyyy")));
    h.mouse(canvas, QEvent::MouseButtonPress, ucDateTimePicker::dayCellRect(33).center(), Qt::LeftButton);
    EXPECT_EQ(p->HighlightedDate().date(), QDate(2005, 4, 1));
    EXPECT_EQ(p->DisplayMonthDate().month(), 4) << "a next-month day shows its month";

    // The arrows move the month, not the highlight.
    h.mouse(canvas, QEvent::MouseButtonPress, ucDateTimePicker::rightArrowRect().center(), Qt::LeftButton);
    EXPECT_EQ(p->DisplayMonthDate().month(), 5);
    EXPECT_EQ(p->HighlightedDate().date(), QDate(2005, 4, 1));
    EXPECT_EQ(p->selectionCell(), -1) << "1 April is not among the cells of May from Sunday";
    h.mouse(canvas, QEvent::MouseButtonPress, ucDateTimePicker::descriptionRect().center(), Qt::LeftButton);
    EXPECT_EQ(p->DisplayMonthDate().month(), 4) << "the description shows the highlighted month";
    // Like the arrows, the button changes the displayed month only: the highlight stays on 1 April
    // and nothing is confirmed.
    p->btnToday()->click();
    EXPECT_EQ(p->DisplayMonthDate().month(), QDate::currentDate().month());
    EXPECT_EQ(p->HighlightedDate().date(), QDate(2005, 4, 1));
    EXPECT_TRUE(p->DropDownOpen());

    // Without neighbour days the leading cells are blank and inert.
    p->setDisplayMonthDate(QDate(2005, 3, 1));
    p->setShowNonMonthDays(false);
    EXPECT_TRUE(p->dayCell(0).caption.isEmpty());
    EXPECT_TRUE(p->dayCell(0).toolTip.isEmpty());
    h.mouse(canvas, QEvent::MouseButtonPress, ucDateTimePicker::dayCellRect(0).center(), Qt::LeftButton);
    EXPECT_EQ(p->HighlightedDate().date(), QDate(2005, 4, 1));

    // A double click on a day confirms it.
    h.mouse(canvas, QEvent::MouseButtonDblClick, ucDateTimePicker::dayCellRect(2 + 14).center(), Qt::LeftButton);
    EXPECT_FALSE(p->DropDownOpen());
    EXPECT_EQ(p->DateSelected().date(), QDate(2005, 3, 15));
}

TEST(DatePicker, MonthListRowsAndTimedScrolling)
{
    Host h;
    ucDateTimePicker* p = h.picker;
    QWidget* canvas = p->picCanvas();
    h.key(p->Text1(), Qt::Key_Down);
    ASSERT_TRUE(p->DropDownOpen());
    const QPoint title = ucDateTimePicker::titleRect().center();

    // The list works in one drag: the press on the title opens it, moves choose a row, and the
    // release applies the choice and closes it. The moves and the release below go to the canvas,
    // which took the press.
    h.mouse(canvas, QEvent::MouseButtonPress, title, Qt::LeftButton);
    ASSERT_TRUE(p->MonthListOpen());
    QWidget* list = p->picListBox();
    // Seven rows with the displayed month in the middle, row 3. Each is counted from 31 March
    // itself: row 0 is 31 December 2004, row 2 is cut to 28 February, row 6 to 30 June.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(p->monthListDate(i), QDate(2005, 3, 31).addMonths(i - 3)) << i;
    EXPECT_EQ(p->monthListDate(2), QDate(2005, 2, 28));
    // The middle row lies over the title.
    const QRect listRect(list->mapToGlobal(QPoint(0, 0)), list->size());
    const QPoint titleGlobal = canvas->mapToGlobal(title);
    EXPECT_TRUE(listRect.contains(titleGlobal));
    // The 1 is the list's top border. The row under the title must be the middle one, so that the
    // pointer starts on the month already displayed.
    EXPECT_EQ((titleGlobal.y() - listRect.top() - 1) / ucDateTimePicker::RowHeight, 3);
    EXPECT_EQ(p->monthListHighlight(), -1);

    // Over row 5, then above the list: the ticker runs every 400 ms.
    const QPoint row5(listRect.center().x(), listRect.top() + 1 + 5 * ucDateTimePicker::RowHeight + 8);
    // The point lies past the border and five whole rows, eight pixels into row 5. Inside the list
    // a move only highlights; the timer stays off.
    h.mouseGlobal(canvas, QEvent::MouseMove, row5, Qt::LeftButton);
    EXPECT_EQ(p->monthListHighlight(), 5);
    QTimer* ticker = p->TimerMonthTicker();
    EXPECT_FALSE(ticker->isActive());
    h.mouseGlobal(canvas, QEvent::MouseMove, QPoint(listRect.center().x(), listRect.top() - 5), Qt::LeftButton);
    EXPECT_TRUE(ticker->isActive());
    EXPECT_EQ(ticker->interval(), 400);
    // The tick is called directly instead of waiting 400 ms for it. The pointer's last place
    // decides the direction: above the list means earlier months.
    p->subTickMonthList();
    EXPECT_EQ(p->monthListDate(3), QDate(2005, 2, 28));
    p->subTickMonthList();
    // Each tick counts on from the date already cut: 31 March, 28 February, 28 January. The 31st
    // does not come back.
    EXPECT_EQ(p->monthListDate(3), QDate(2005, 1, 28)) << "two months earlier";
    EXPECT_EQ(p->monthListHighlight(), 5) << "the highlighted row stays";
    // Below the list it scrolls the other way.
    h.mouseGlobal(canvas, QEvent::MouseMove, QPoint(listRect.center().x(), listRect.bottom() + 5), Qt::LeftButton);
    p->subTickMonthList();
    EXPECT_EQ(p->monthListDate(3), QDate(2005, 2, 28));
    // Beside the list: stopped; releasing there shows the highlighted row's month.
    h.mouseGlobal(canvas, QEvent::MouseMove, QPoint(listRect.right() + 20, listRect.center().y()), Qt::LeftButton);
    EXPECT_FALSE(ticker->isActive());
    h.mouseGlobal(canvas, QEvent::MouseButtonRelease, QPoint(listRect.right() + 20, listRect.center().y()),
                  Qt::NoButton);
    EXPECT_FALSE(p->MonthListOpen());
    EXPECT_FALSE(list->isVisible());
    // The middle row stands at 28 February after the last tick, and the highlighted row 5 lies two
    // rows below it: 28 April.
    EXPECT_EQ(p->DisplayMonthDate(), QDate(2005, 4, 28));
    EXPECT_EQ(p->HighlightedDate(), at(2005, 3, 31, 10)) << "the list moves the month only";

    // Opened again, the list has forgotten its row: a plain release changes nothing.
    h.mouse(canvas, QEvent::MouseButtonPress, title, Qt::LeftButton);
    EXPECT_EQ(p->monthListHighlight(), -1);
    h.mouse(canvas, QEvent::MouseButtonRelease, title, Qt::NoButton);
    EXPECT_EQ(p->DisplayMonthDate(), QDate(2005, 4, 28));
}

TEST(DatePicker, HostEventsAndFocusCloseTheCalendar)
{
    Host h;
    ucDateTimePicker* p = h.picker;
    // An ASSERT inside the lambda leaves the lambda and not the test; the checks after each call
    // still run.
    auto open = [&] {
        p->subOpenDropDown();
        ASSERT_TRUE(p->DropDownOpen());
    };

    // A move keeps the calendar open under the box and hides the month list.
    open();
    h.mouse(p->picCanvas(), QEvent::MouseButtonPress, ucDateTimePicker::titleRect().center(), Qt::LeftButton);
    ASSERT_TRUE(p->MonthListOpen());
    h.window.move(h.window.pos() + QPoint(40, 30));
    // The window has already moved when the event is sent, because the calendar's new place is
    // worked out from the box's position on the screen. The event takes the new position first,
    // then the old one. Sending it by hand spares a round of the event loop before the checks.
    QMoveEvent moved(h.window.pos(), h.window.pos() - QPoint(40, 30));
    QApplication::sendEvent(&h.window, &moved);
    EXPECT_TRUE(p->DropDownOpen());
    EXPECT_FALSE(p->MonthListOpen());
    EXPECT_EQ(p->picCanvas()->pos(), p->mapToGlobal(QPoint(0, p->height() - 1)));

    struct Trigger {
        const char* name;
        std::function<void()> fire;
    };
    const std::vector<Trigger> triggers = {
        {"resize",
         [&] {
             QResizeEvent e(QSize(320, 140), h.window.size());
             // The window keeps its size; the event alone has to close the calendar.
             QApplication::sendEvent(&h.window, &e);
         }},
        {"press on the host",
         [&] {
             // The point is clear of both the picker and the line edit, so the window itself gets
             // the press.
             QTest::mousePress(&h.window, Qt::LeftButton, {}, QPoint(250, 100));
             // Let go, or the button stays held for every later test in this process.
             QTest::mouseRelease(&h.window, Qt::LeftButton, {}, QPoint(250, 100));
         }},
        {"focus elsewhere", [&] { h.other->setFocus(); }},
        {"disabled", [&] { p->setEnabled(false); }},
        {"hidden", [&] { h.window.hide(); }},
    };
    // Triggers leave the picker disabled, the window hidden or the focus elsewhere, so each round
    // first puts these back.
    for (const Trigger& t : triggers) {
        h.window.show();
        p->setEnabled(true);
        p->Text1()->setFocus();
        open();
        // Moves the highlight to 30 April, so that a close which confirmed it would show up in
        // DateSelected below.
        h.key(p->picDrop(), Qt::Key_PageDown); // an unconfirmed walk
        t.fire();
        EXPECT_FALSE(p->DropDownOpen()) << t.name;
        EXPECT_FALSE(p->picCanvas()->isVisible()) << t.name;
        EXPECT_EQ(p->DateSelected(), at(2005, 3, 31, 10)) << t.name << ": closing confirms nothing";
    }

    // Disabled: keys and the drop button do nothing, the button is drawn disabled.
    h.window.show();
    p->setEnabled(false);
    EXPECT_EQ(p->DropButtonState(), 4);
    h.key(p->Text1(), Qt::Key_Down);
    h.mouse(p->picDrop(), QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
    EXPECT_FALSE(p->DropDownOpen());
    p->setEnabled(true);
    EXPECT_EQ(p->DropButtonState(), 1);
    h.mouse(p->picDrop(), QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
    EXPECT_TRUE(p->DropDownOpen()) << "a click on the drop button opens";
    // The same press that opens the calendar closes it when it is open.
    h.mouse(p->picDrop(), QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
    EXPECT_FALSE(p->DropDownOpen()) << "and closes again";
}

// ---- Days whose local midnight does not exist

TEST(DatePickerZones, ADayIsKeptWhateverTheClockDoesAtMidnight)
{
    for (const MidnightGap& g : kMidnightGaps) {
        // Declared before the host, so the zone is in force before the picker exists and is put
        // back after the picker is gone.
        ZoneScope zone(g.zone);
        SCOPED_TRACE(g.zone);
        // startOfDay gives the first moment that exists, later than 00:00 on such a day. Where the
        // system has no data for the zone, midnight would exist and the rest would prove nothing,
        // so the test stops here.
        ASSERT_NE(g.day.startOfDay().time(), QTime(0, 0)) << "the zone really skips that midnight";
        const QLocale sys = QLocale::system();
        // Expected texts are made from the bare QDate, which has no time and so no missing
        // midnight.
        const QString monthTitle = sys.toString(g.day, QStringLiteral("MMMM yyyy"));
        ASSERT_FALSE(monthTitle.isEmpty());

        Host h;
        ucDateTimePicker* p = h.picker;
        p->setDateSelected(g.day);
        EXPECT_EQ(p->DateSelected().date(), g.day) << "never replaced by today";
        EXPECT_EQ(p->Text1()->text(), sys.toString(g.day, QStringLiteral("d MMM yyyy")));
        EXPECT_EQ(p->monthTitle(), monthTitle);

        // Opened, the calendar marks the day; the month list names its month.
        h.key(p->Text1(), Qt::Key_Down);
        ASSERT_TRUE(p->DropDownOpen());
        ASSERT_GE(p->selectionCell(), 0);
        EXPECT_EQ(p->dayCell(p->selectionCell()).date, g.day);
        h.mouse(p->picCanvas(), QEvent::MouseButtonPress, ucDateTimePicker::titleRect().center(), Qt::LeftButton);
        ASSERT_TRUE(p->MonthListOpen());
        EXPECT_EQ(p->monthListRow(3), monthTitle);
        for (int i = 0; i < 7; ++i)
            EXPECT_FALSE(p->monthListRow(i).isEmpty()) << i;
        // Ends the press on the title without a move, so no row is chosen and the displayed month
        // stays.
        h.mouse(p->picCanvas(), QEvent::MouseButtonRelease, ucDateTimePicker::titleRect().center(), Qt::NoButton);
        // Confirmed untouched, and picked again by a double click from the next day.
        h.key(p->picDrop(), Qt::Key_Return);
        EXPECT_EQ(p->DateSelected().date(), g.day);
        h.key(p->Text1(), Qt::Key_Down);
        h.key(p->picDrop(), Qt::Key_Right);
        // The highlight is on the following day, so the cell before it is the day wanted. In the
        // table both days fall in the same month, so the grid has not changed in between.
        h.mouse(p->picCanvas(), QEvent::MouseButtonDblClick,
                ucDateTimePicker::dayCellRect(p->selectionCell() - 1).center(), Qt::LeftButton);
        EXPECT_FALSE(p->DropDownOpen());
        EXPECT_EQ(p->DateSelected().date(), g.day);

        // Typed, from another day.
        h.type(QStringLiteral("2005-03-31"));
        ASSERT_EQ(p->DateSelected().date(), QDate(2005, 3, 31));
        h.type(g.day.toString(Qt::ISODate));
        EXPECT_EQ(p->DateSelected().date(), g.day);
        h.type(sys.toString(g.day, QStringLiteral("d MMM yyyy")));
        EXPECT_EQ(p->DateSelected().date(), g.day);
    }
}

// ---- Marks and sizes

int colourDistance(const QColor& a, const QColor& b)
{
    // The sum of the three channel differences, 0 to 765. The limit of 120 used below is an
    // average of 40 a channel: white against a grey of 215 just reaches it.
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

TEST(DatePicker, TodayStandsOutOnTheWhiteCanvas)
{
    Host h;
    ucDateTimePicker* p = h.picker;
    const QDate today = QDate::currentDate();
    // Selects a neighbour of today, so that today is displayed but not highlighted. On the 1st the
    // neighbour is the 2nd: the day before would display last month, where today may have no cell
    // or be a blank one.
    p->setDateSelected(today.day() == 1 ? today.addDays(1) : today.addDays(-1));
    h.key(p->Text1(), Qt::Key_Down);
    ASSERT_TRUE(p->DropDownOpen());
    int cell = -1;
    for (int i = 0; i < 42; ++i)
        if (p->dayCell(i).date == today)
            cell = i;
    ASSERT_GE(cell, 0);
    EXPECT_NE(cell, p->selectionCell());

    // As drawn: the cell's corner, clear of the digits.
    const QImage shot = p->picCanvas()->grab().toImage();
    const QColor back = shot.pixelColor(ucDateTimePicker::dayCellRect(cell).topLeft() + QPoint(1, 1));
    EXPECT_EQ(back, ucDateTimePicker::todayBack());
    EXPECT_GE(colourDistance(back, Qt::white), 120) << back.name().toStdString() << " is hard to tell from white";
    EXPECT_GE(colourDistance(p->dayCell(cell).fore, back), 120) << "the day's digits stay readable";

    // Highlighted, today takes the selection colours like any other day.
    h.key(p->picDrop(), Qt::Key_Home);
    EXPECT_EQ(p->selectionCell(), cell);
    EXPECT_EQ(p->dayCell(cell).back, QColor::fromRgb(ucDateTimePicker::SelectionBackColor));
    EXPECT_GE(colourDistance(p->dayCell(cell).fore, p->dayCell(cell).back), 120);
}

TEST(DatePicker, MonthListRowsAreNotCut)
{
    for (const int points : {9, 12, 16}) {
        SCOPED_TRACE(points);
        Host h;
        ucDateTimePicker* p = h.picker;
        p->setFont(QFont(QStringLiteral("DejaVu Sans"), points));
        p->setDateSelected(QDate(2026, 9, 14)); // the longest English month name in the middle row
        h.key(p->Text1(), Qt::Key_Down);
        h.mouse(p->picCanvas(), QEvent::MouseButtonPress, ucDateTimePicker::titleRect().center(), Qt::LeftButton);
        ASSERT_TRUE(p->MonthListOpen());
        QWidget* list = p->picListBox();
        const QFontMetrics fm(list->font());
        // The border takes one pixel on each side, hence width - 2; the text needs four pixels
        // more than its own width.
        for (int i = 0; i < 7; ++i)
            EXPECT_LE(fm.horizontalAdvance(p->monthListRow(i)) + 4, list->width() - 2)
                << p->monthListRow(i).toStdString() << " in " << list->width();
        // As drawn: nothing but white on the first and last columns inside the border.
        const QImage shot = list->grab().toImage();
        // The grabbed image is in device pixels, so positions in the widget are scaled before a
        // pixel is read.
        const qreal dpr = shot.devicePixelRatio();
        // Column 0 and the last column are the border; these are the ones just inside it. No move
        // was sent, so no row is highlighted, and any other colour there is text running into the
        // border.
        for (const int x : {1, list->width() - 2})
            for (int y = 1; y < list->height() - 1; ++y)
                ASSERT_EQ(shot.pixelColor(int(x * dpr), int(y * dpr)), QColor(Qt::white)) << x << "," << y;
        // The middle row still lies over the title.
        const QRect listRect(list->mapToGlobal(QPoint(0, 0)), list->size());
        EXPECT_TRUE(listRect.contains(p->picCanvas()->mapToGlobal(ucDateTimePicker::titleRect().center())));
    }
}

// ---- Typed dates in the system locale

struct TypedLocale {
    const char* lcAll;
    const char* hint;  // what a dialog shows beside the box
    // The sample can mean 6 August or 8 June, so the day that comes out tells which order was
    // used.
    QDate eightSix;    // "8/6/2007" read that way
};

const TypedLocale kTypedLocales[] = {
    {"C", "mm/dd/yyyy", QDate(2007, 8, 6)},
    {"C.UTF-8", "mm/dd/yyyy", QDate(2007, 8, 6)},
    {"en_US.UTF-8", "mm/dd/yyyy", QDate(2007, 8, 6)},
    {"de_DE.UTF-8", "mm/dd/yyyy", QDate(2007, 8, 6)},
    {"en_GB.UTF-8", "dd/mm/yyyy", QDate(2007, 6, 8)}, // the locale's own order wins, and the hint says so
};

TEST(DatePickerLocales, TheHintsFormIsReadInEveryLocale)
{
    for (const TypedLocale& c : kTypedLocales) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // LC_ALL takes precedence over LANG and the single LC_ variables, so nothing inherited
        // from the caller can change the child's locale.
        env.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(c.lcAll));
        env.insert(QStringLiteral("LANG"), QString::fromLatin1(c.lcAll));
        env.insert(QStringLiteral("DATE_PICKER_HINT"), QString::fromLatin1(c.hint));
        env.insert(QStringLiteral("DATE_PICKER_EIGHT_SIX"), c.eightSix.toString(Qt::ISODate));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // Starts this same executable again, limited to the suite below. This test's own suite
        // does not match the filter, so the child starts no further children.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=DatePickerInOneLocale.*")});
        ASSERT_TRUE(child.waitForFinished(120000)) << c.lcAll;
        const QString out = QString::fromUtf8(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << c.lcAll << "\n" << out.toStdString();
        // Exit code 0 is not enough: a child that skipped its test, or found none to run, ends
        // with 0 as well. The summary line shows that one test really passed.
        EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << c.lcAll << "\n" << out.toStdString();
    }
}

// The half that runs in the child; skipped when run directly.
TEST(DatePickerInOneLocale, TypedDates)
{
    // The variable is set by the parent test and marks the process as its child.
    if (qEnvironmentVariableIsEmpty("DATE_PICKER_HINT"))
        GTEST_SKIP() << "runs in a child process with its locale";
    const QString hint = qEnvironmentVariable("DATE_PICKER_HINT");
    const QDate eightSix = QDate::fromString(qEnvironmentVariable("DATE_PICKER_EIGHT_SIX"), Qt::ISODate);
    EXPECT_EQ(dategrid::typedDateHint(), hint) << QLocale::system().name().toStdString();

    Host h;
    ucDateTimePicker* p = h.picker;
    struct Typed {
        QString text;
        QDate day;
    };
    // The separator comes from the locale, so the last entry of the table may read 3/28/2004 in
    // one child and use another sign in the next.
    const QString sep = dategrid::dateSeparator();
    const Typed typed[] = {
        {QStringLiteral("8/6/2007"), eightSix},                          // the hint's form
        {QStringLiteral("08/06/2007"), eightSix},                        // with leading zeros
        {dategrid::shortDateText(QDate(2004, 5, 7)), QDate(2004, 5, 7)}, // the IPTC list's form
        {QStringLiteral("3") + sep + QStringLiteral("28") + sep + QStringLiteral("2004"),
         QDate(2004, 3, 28)}, // the EXIF list's form
    };
    for (const Typed& t : typed) {
        // Goes back to a fixed day before each entry. The first two entries mean the same day, so
        // without this the second would pass even if it were not read.
        h.type(QStringLiteral("2005-03-31"));
        ASSERT_EQ(p->DateSelected().date(), QDate(2005, 3, 31));
        h.type(t.text);
        EXPECT_EQ(p->DateSelected().date(), t.day) << t.text.toStdString();
    }
}

} // namespace

// A picker near the screen's bottom right corner opens its calendar above the
// box and inside the screen, wherever the window stands.
TEST(DatePicker, TheCalendarStaysOnTheScreen)
{
    Host h;
    ucDateTimePicker* p = h.picker;
    const QRect area = h.window.screen()->availableGeometry();
    // In the first place the window starts 60 pixels from the right edge, so the box, 150 wide,
    // runs off the screen. In the last it starts 200 pixels from it and the box fits, so there the
    // overlap check below counts as well.
    for (const QPoint& corner :
         {area.bottomRight() - QPoint(60, 40), area.topLeft(), area.bottomRight() - QPoint(200, 100)}) {
        h.window.move(corner);
        QApplication::processEvents();
        p->subOpenDropDown();
        ASSERT_TRUE(p->DropDownOpen());
        const QRect calendar = p->picCanvas()->frameGeometry();
        EXPECT_TRUE(area.contains(calendar))
            << calendar.x() << "," << calendar.y() << " " << calendar.width() << "x" << calendar.height();
        const QRect box(p->mapToGlobal(QPoint(0, 0)), p->size());
        // The box is trimmed by one pixel row at the top and bottom, because the calendar may
        // overlap its edge by one. A box that is itself partly off the screen is exempt, since the
        // calendar has to stay inside.
        EXPECT_FALSE(calendar.intersects(box.adjusted(0, 1, 0, -1)) && area.contains(box))
            << "the calendar leaves the box in sight";
        p->subCloseDropDown();
    }
}
