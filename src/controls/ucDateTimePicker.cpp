/*
 * A one-line date box whose drop button opens a month calendar, with a quick month list that opens
 * over the calendar's title. The calendar and the list are windows of their own, painted and
 * driven through one event filter that also serves the text box, the drop button and the host
 * window. Three values carry the state: the selected date, the highlighted date that clicks and
 * arrow keys move, and the month on show. Moving the highlight refills the day cells, and
 * confirming copies it into the selection and closes the calendar. Text typed into the box is
 * parsed on Return or when focus leaves the picker.
 */
#include "controls/ucDateTimePicker.h"

#include "controls/DateGrid.h"
#include "controls/PropertyBag.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionButton>
#include <QTimer>
#include <QToolTip>
#include <algorithm>

namespace {

constexpr int kHeight = 20;
constexpr int kDropSide = 16;
constexpr QSize kCanvasSize(183, 173);
// These rectangles and the cell sizes below are canvas pixels that depend on each other: the day
// band ends at y 42 and the first row of cells starts at y 45, inside this border.
const QRect kInnerBorder(4, 26, 175, 123);
const QRect kMonthHeader(5, 4, 173, 19);
const QRect kDaysBand(4, 24, 175, 19);
// Seven columns take 7 * 24 - 2 = 166 pixels and six rows 6 * 17 - 2 = 100, so from (8, 45) the
// cells end at x 173 and y 144, within kInnerBorder.
constexpr int kCellW = 22, kCellH = 15, kGap = 2;
// The list needs a middle row for the month it is centred on. FillMonthList's -3..3 and the
// indexes 2 and 4 in subTickMonthList rest on this count and have to change with it.
constexpr int kListRows = 7;
const char* const kDefaultPattern = "d mmm yyyy";

// Zone-less wall-clock value of any date-time.
QDateTime naive(const QDateTime& v) { return dategrid::wallClock(v.date(), v.time()); }

// Stands for "no date yet": setDateSelected turns it into the current day, and DisplayMonthDate
// does the same for the shown month.
QDateTime zeroMoment() { return dategrid::wallClock(dategrid::zeroDate()); }

QDateTime todayMoment() { return dategrid::wallClock(QDate::currentDate()); }

// A day's text: black in the shown month, grey in the neighbouring ones.
QColor dayFore(bool inMonth)
{
    return inMonth ? QColor(Qt::black) : QApplication::palette().color(QPalette::Disabled, QPalette::Text);
}

QColor buttonFace() { return QApplication::palette().color(QPalette::Active, QPalette::Button); }

// Lets dropEvent pass over a modifier pressed by itself, which would otherwise open the calendar
// like other keys do.
bool isModifierKey(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
           key == Qt::Key_AltGr || key == Qt::Key_CapsLock;
}

} // namespace

// The child widgets are created before the first refresh, since filling the header and marking the
// days both call update() on the canvas.
ucDateTimePicker::ucDateTimePicker(QWidget* parent) : QWidget(parent)
{
    m_dateSelected = zeroMoment();
    m_highlighted = zeroMoment();
    setFixedHeight(kHeight);
    setAttribute(Qt::WA_Hover);

    m_text1 = new QLineEdit(this);
    m_text1->setObjectName(QStringLiteral("Text1"));
    m_text1->setFrame(false);
    m_text1->installEventFilter(this);
    // Focus given to the picker lands in the text box, so a host can treat the picker as a single
    // field.
    setFocusProxy(m_text1);
    setFocusPolicy(Qt::StrongFocus);

    // Clicked or focused by the picker only: tabbing passes over it.
    m_picDrop = new QWidget(this);
    m_picDrop->setObjectName(QStringLiteral("picDrop"));
    m_picDrop->setFocusPolicy(Qt::ClickFocus);
    m_picDrop->setAttribute(Qt::WA_Hover);
    m_picDrop->setMouseTracking(true);
    m_picDrop->installEventFilter(this);

    // Windows of their own so that they may reach past the host's edges.
    const Qt::WindowFlags popupFlags = Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus;
    m_canvas = new QWidget(this, popupFlags);
    m_canvas->setObjectName(QStringLiteral("picCanvas"));
    m_canvas->setAttribute(Qt::WA_ShowWithoutActivating);
    m_canvas->setFixedSize(kCanvasSize);
    m_canvas->setMouseTracking(true);
    m_canvas->installEventFilter(this);
    m_today = new QPushButton(QStringLiteral("Today"), m_canvas);
    m_today->setObjectName(QStringLiteral("btnToday"));
    m_today->setToolTip(QStringLiteral("Show today"));
    m_today->setGeometry(8, 152, 40, 17);
    m_ok = new QPushButton(QStringLiteral("OK"), m_canvas);
    m_ok->setObjectName(QStringLiteral("btnOK"));
    m_ok->setToolTip(QStringLiteral("Confirm your selection"));
    // Right-aligned with the inner border: 4 + 175 - 40 = 139, so the button covers x 139 to 178.
    m_ok->setGeometry(kInnerBorder.left() + kInnerBorder.width() - 40, 152, 40, 17);
    for (QPushButton* b : {m_today, m_ok}) {
        // A click on either button must leave the keyboard focus on the drop button, because that
        // is where the calendar's keys are handled.
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoDefault(false);
    }
    connect(m_today, &QPushButton::clicked, this, [this] {
        // Changes the month on show and leaves the highlighted day alone; the Home key in
        // dropEvent moves both.
        if (isEnabled())
            setDisplayMonthDate(QDate::currentDate());
    });
    connect(m_ok, &QPushButton::clicked, this, [this] {
        if (isEnabled())
            confirm();
    });

    m_listBox = new QWidget(this, popupFlags);
    m_listBox->setObjectName(QStringLiteral("picListBox"));
    m_listBox->setAttribute(Qt::WA_ShowWithoutActivating);
    // Seven rows plus a one-pixel border above and below. The width is a starting value that
    // subShowMonthList replaces at each opening.
    m_listBox->setFixedSize(RowWidth, kListRows * RowHeight + 2);
    m_listBox->installEventFilter(this);

    m_ticker = new QTimer(this);
    m_ticker->setObjectName(QStringLiteral("TimerMonthTicker"));
    m_ticker->setInterval(400);
    connect(m_ticker, &QTimer::timeout, this, [this] { subTickMonthList(); });

    // This signal reports focus moves in the whole application, so onFocusChanged has to sort out
    // the ones that leave this picker.
    connect(qApp, &QApplication::focusChanged, this, &ucDateTimePicker::onFocusChanged);
    FillMonthList(QDate::currentDate());
    subFillWeekdayHeader();
    subRefreshCalendar();
}

ucDateTimePicker::~ucDateTimePicker()
{
    // Focus can move while the child widgets are being destroyed, and the slot would then run on a
    // half-destroyed picker.
    disconnect(qApp, nullptr, this, nullptr);
    m_ticker->stop();
}

// ---- Properties

void ucDateTimePicker::setDateSelected(const QDate& day)
{
    // An invalid day picks today, as the zero date does.
    setDateSelected(day.isValid() ? dategrid::wallClock(day) : QDateTime());
}

// Takes a new selection and brings the highlight, the shown month and the text into line with it.
// An invalid value becomes the zero moment, and a zero moment that differs from the present
// selection becomes today.
void ucDateTimePicker::setDateSelected(const QDateTime& value)
{
    QDateTime v = value.isValid() ? naive(value) : zeroMoment();
    if (v == m_dateSelected)
        return;
    if (v == zeroMoment())
        v = todayMoment();
    if (m_dateSelected.date() != v.date()) {
        const QDateTime from = m_dateSelected;
        // Sent before the member is assigned, so a handler that reads the picker's date here still
        // gets the old one; both dates travel in the signal.
        Q_EMIT DateChanged(from, v);
        m_dateSelected = v;
    }
    m_highlighted = v;
    m_displayMonth = v.date();
    subRefreshCalendar();
    m_text1->setText(fncDateDescription());
    Q_EMIT PropertyChanged(QStringLiteral("DateSelected"));
}

// Returns the value that was stored, which can differ from the argument after normalising. Header
// and day grid both start at this day, so they are rebuilt together.
int ucDateTimePicker::setFirstDayOfWeek(int value)
{
    if (value == m_firstDayOfWeek)
        return value;
    m_firstDayOfWeek = dategrid::normaliseFirstDay(value);
    Q_EMIT PropertyChanged(QStringLiteral("FirstDayOfWeek"));
    subFillWeekdayHeader();
    subRefreshCalendar();
    return m_firstDayOfWeek;
}

// Affects the header names alone, so the day grid is not refilled.
void ucDateTimePicker::setShortDayNames(bool value)
{
    if (value == m_shortDayNames)
        return;
    m_shortDayNames = value;
    Q_EMIT PropertyChanged(QStringLiteral("ShortDayNames"));
    subFillWeekdayHeader();
}

// An empty pattern is replaced in the member itself, not just in the result, which is why this
// getter is not const.
QString ucDateTimePicker::DescriptionFormat()
{
    if (m_descriptionFormat.isEmpty())
        m_descriptionFormat = QLatin1String(kDefaultPattern);
    return m_descriptionFormat;
}

void ucDateTimePicker::setDescriptionFormat(const QString& value)
{
    if (value == m_descriptionFormat)
        return;
    m_descriptionFormat = value;
    Q_EMIT PropertyChanged(QStringLiteral("DescriptionFormat"));
    // Read through the getter, so that an empty value has already become the default pattern when
    // the text is built. Rewriting the box discards anything typed but not yet taken.
    m_description = dategrid::formatDate(m_highlighted, DescriptionFormat());
    m_text1->setText(fncDateDescription());
    m_canvas->update();
}

void ucDateTimePicker::setUseHandCursor(bool value)
{
    if (value == m_useHandCursor)
        return;
    m_useHandCursor = value;
    Q_EMIT PropertyChanged(QStringLiteral("UseHandCursor"));
}

void ucDateTimePicker::setShowNonMonthDays(bool value)
{
    if (value == m_showNonMonthDays)
        return;
    m_showNonMonthDays = value;
    Q_EMIT PropertyChanged(QStringLiteral("ShowNonMonthDays"));
    // Refilling resets the text colours and the dates of the cells, so the marks for today and the
    // highlight must be put on again afterwards.
    FillDayGrid();
    subMarkDays();
}

QString ucDateTimePicker::fncDateDescription() { return dategrid::formatDate(m_dateSelected, DescriptionFormat()); }

// ---- Property bag

void ucDateTimePicker::InitProperties(const QFont& ambientFont)
{
    // Starting values for a newly placed picker. First day 1 and visible neighbouring days differ
    // from the fallbacks in ReadProperties, which are 0 and false.
    m_descriptionFormat = QLatin1String(kDefaultPattern);
    m_showNonMonthDays = true;
    setFirstDayOfWeek(1);
    setDateSelected(todayMoment());
    setEnabled(true);
    subApplyThemeColours();
    setFont(ambientFont);
}

// Loads the settings through the setters, so each value that differs from the present one also
// emits PropertyChanged. The fallbacks equal the defaults passed in WriteProperties, and the two
// lists must change together.
void ucDateTimePicker::ReadProperties(const PropertyBag& bag, const QFont& ambientFont)
{
    subApplyThemeColours();
    setFirstDayOfWeek(bag.ReadProperty(QStringLiteral("FirstDayOfWeek"), 0).toInt());
    setShortDayNames(bag.ReadProperty(QStringLiteral("ShortDayNames"), false).toBool());
    // Loaded ahead of the date, so that the text written by setDateSelected already uses the
    // stored pattern.
    setDescriptionFormat(bag.ReadProperty(QStringLiteral("DescriptionFormat"), QString()).toString());
    setUseHandCursor(bag.ReadProperty(QStringLiteral("UseHandCursor"), true).toBool());
    setDateSelected(bag.ReadProperty(QStringLiteral("DateSelected"), todayMoment()).toDateTime());
    setShowNonMonthDays(bag.ReadProperty(QStringLiteral("ShowNonMonthDays"), false).toBool());
    setEnabled(bag.ReadProperty(QStringLiteral("Enabled"), true).toBool());
    setFont(bag.ReadProperty(QStringLiteral("Font"), ambientFont).value<QFont>());
    subFillWeekdayHeader();
    FillMonthList(DisplayMonthDate());
    subLayoutCollapsed();
}

void ucDateTimePicker::WriteProperties(PropertyBag& bag, const QFont& ambientFont)
{
    bag.WriteProperty(QStringLiteral("FirstDayOfWeek"), m_firstDayOfWeek, 0);
    bag.WriteProperty(QStringLiteral("ShortDayNames"), m_shortDayNames, false);
    bag.WriteProperty(QStringLiteral("DescriptionFormat"), DescriptionFormat(), QString());
    bag.WriteProperty(QStringLiteral("UseHandCursor"), m_useHandCursor, true);
    bag.WriteProperty(QStringLiteral("DateSelected"), m_dateSelected, todayMoment());
    bag.WriteProperty(QStringLiteral("ShowNonMonthDays"), m_showNonMonthDays, false);
    bag.WriteProperty(QStringLiteral("Enabled"), isEnabled(), true);
    bag.WriteProperty(QStringLiteral("Font"), font(), ambientFont);
}

// ---- Calendar state

void ucDateTimePicker::setHighlightedDate(const QDateTime& value)
{
    // The selection is untouched until confirm. The shown month follows the highlight, so stepping
    // right from 31 January turns the page to February.
    const QDateTime v = naive(value);
    if (v == m_highlighted)
        return;
    m_highlighted = v;
    m_displayMonth = v.date();
    subRefreshCalendar();
}

// An unset month is resolved to today once and kept. Any day may stand for its month: the grid and
// the title take only the year and month from it.
QDate ucDateTimePicker::DisplayMonthDate()
{
    if (!m_displayMonth.isValid() || m_displayMonth == dategrid::zeroDate())
        m_displayMonth = QDate::currentDate();
    return m_displayMonth;
}

void ucDateTimePicker::setDisplayMonthDate(const QDate& value)
{
    if (value == m_displayMonth)
        return;
    m_displayMonth = value;
    subRefreshCalendar();
}

// The order matters: FillDayGrid gives each cell its plain text colour, and subMarkDays then
// overrides it for today, so marking comes last.
void ucDateTimePicker::subRefreshCalendar()
{
    FillDayGrid();
    m_title = dategrid::formatDate(dategrid::wallClock(DisplayMonthDate()), QStringLiteral("mmmm yyyy"));
    m_description = dategrid::formatDate(m_highlighted, DescriptionFormat());
    subMarkDays();
}

void ucDateTimePicker::FillDayGrid()
{
    const QDate month = DisplayMonthDate();
    const auto grid = dategrid::monthGrid(month.year(), month.month(), m_firstDayOfWeek, m_showNonMonthDays);
    // Six weeks of seven days. A cell that is not shown gets an invalid date and an empty caption,
    // and the marking, cursor and click code use these to pass over it.
    for (int i = 0; i < 42; ++i) {
        const dategrid::DayCell& g = grid[size_t(i)];
        DayView& c = m_cells[size_t(i)];
        c.date = g.shown ? g.date : QDate();
        c.caption = g.shown ? QString::number(g.date.day()) : QString();
        c.toolTip = g.shown ? dategrid::shortDateText(g.date) : QString();
        c.fore = dayFore(g.inMonth);
    }
}

// Can be repeated without refilling the grid: each background is set anew, and today's text colour
// is worked out again whether or not today is highlighted.
void ucDateTimePicker::subMarkDays()
{
    // Stays at -1 when the highlighted day is not in the month on show, for instance after paging
    // with the arrows; paintCanvas then draws no outline.
    m_selectionCell = -1;
    const QDate today = QDate::currentDate();
    for (int i = 0; i < 42; ++i) {
        DayView& c = m_cells[size_t(i)];
        c.back = QColor(Qt::white);
        if (!c.date.isValid())
            continue;
        if (c.date == today) {
            // The button face is all but white: today takes the selection colours of the style.
            c.back = todayBack();
            c.fore = QApplication::palette().color(QPalette::Active, QPalette::HighlightedText);
        }
        // Checked after today, so the highlight's background wins when both fall on the same cell.
        if (c.date == m_highlighted.date()) {
            if (c.date == today) // on the selection colour the day's own text colour
                c.fore = dayFore(c.date.month() == DisplayMonthDate().month());
            c.back = QColor::fromRgb(SelectionBackColor);
            m_selectionCell = i;
        }
    }
    m_canvas->update();
}

void ucDateTimePicker::subFillWeekdayHeader()
{
    const QLocale sys = QLocale::system();
    const int first = dategrid::resolveFirstDay(m_firstDayOfWeek); // 1 = Sunday
    for (int i = 0; i < 7; ++i) {
        // With Monday first (2), column 0 gives (1 + 0) % 7 + 1 = 2, Monday, and column 6 gives (1
        // + 6) % 7 + 1 = 1, Sunday.
        const int sundayBased = (first - 1 + i) % 7 + 1;
        // QLocale counts from Monday = 1 to Sunday = 7, so Sunday's 1 becomes 7 and the other days
        // move down by one.
        const int qtDay = sundayBased == 1 ? 7 : sundayBased - 1;
        const QString name = sys.dayName(qtDay, QLocale::ShortFormat);
        m_dow[size_t(i)] = m_shortDayNames ? name.left(1) : name;
    }
    m_canvas->update();
}

QColor ucDateTimePicker::themeColour() const
{
    // The schemes of the other platform's styles have no counterpart here.
    return buttonFace();
}

QColor ucDateTimePicker::todayBack() { return QApplication::palette().color(QPalette::Active, QPalette::Highlight); }

int ucDateTimePicker::monthListWidth() const
{
    // The longest month name with a four-digit year, in the list's own font,
    // so that no row is cut whatever the font and scale.
    const QFontMetrics fm(m_listBox->font());
    // Digits can differ in width, so the widest one is counted four times to cover any four-digit
    // year.
    int digit = 0;
    for (char c = '0'; c <= '9'; ++c)
        digit = std::max(digit, fm.horizontalAdvance(QLatin1Char(c)));
    int name = 0;
    for (int m = 1; m <= 12; ++m)
        name = std::max(name, fm.horizontalAdvance(dategrid::formatDate(dategrid::wallClock(QDate(2000, m, 1)),
                                                                        QStringLiteral("mmmm"))));
    const int text = name + fm.horizontalAdvance(QLatin1Char(' ')) + 4 * digit;
    // Two average characters of margin and the two border pixels are added, and the list is never
    // narrower than RowWidth.
    return std::max(RowWidth, text + 2 * fm.averageCharWidth() + 2);
}

QColor ucDateTimePicker::borderColour() const
{
    // The button face is too light for a line on white in the styles here.
    return QApplication::palette().color(QPalette::Active, QPalette::Mid);
}

// A repaint is enough for the frame, canvas and drop button, as they look up their palette colours
// while painting. Colours held in the day cells are renewed by subMarkDays.
void ucDateTimePicker::subApplyThemeColours()
{
    update();
    m_canvas->update();
    m_picDrop->update();
}

// ---- Opening and closing

void ucDateTimePicker::subOpenDropDown()
{
    if (!isEnabled() || m_dropDownOpen)
        return;
    // Drops a highlight left over from a calendar that was closed without confirming.
    setHighlightedDate(m_dateSelected);
    subFillWeekdayHeader();
    // Needed even when the highlight did not change: the date may have passed midnight since the
    // last opening, and today's mark has to move with it.
    subRefreshCalendar();
    m_dropDownOpen = true;
    watchHost();
    subPositionDropDown();
    // The canvas does not accept focus, so the drop button takes it and receives the calendar's
    // keys.
    m_picDrop->setFocus(Qt::OtherFocusReason);
}

void ucDateTimePicker::subPositionDropDown()
{
    if (!m_dropDownOpen)
        return;
    // Starts on the box's last pixel row, so the two borders overlap instead of doubling.
    QPoint at = mapToGlobal(QPoint(0, height() - 1));
    if (const QScreen* s = screen()) {
        // Above the box where there is no room below it, and never past the screen's edges.
        const QRect area = s->availableGeometry();
        const QSize size = m_canvas->size();
        // With the box at y 900 on a screen ending at 1080, 919 + 173 = 1092 does not fit, so the
        // canvas goes to 900 - 173 + 1 = 728 and shares the box's top row.
        if (at.y() + size.height() > area.bottom() + 1)
            at.setY(mapToGlobal(QPoint(0, 0)).y() - size.height() + 1);
        // The inner max keeps the upper bound from falling below the lower one on a screen smaller
        // than the canvas, where std::clamp would be undefined.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
    }
    m_canvas->move(at);
    m_canvas->show();
}

void ucDateTimePicker::subCloseDropDown()
{
    // The list is a separate window and does not vanish with the canvas. While the calendar still
    // counts as open, hiding the list moves the focus to the drop button.
    if (m_monthListOpen)
        subHideMonthList();
    if (!m_dropDownOpen)
        return;
    m_canvas->hide();
    m_dropDownOpen = false;
}

void ucDateTimePicker::confirm()
{
    setDateSelected(m_highlighted);
    subCloseDropDown();
    // Comes after closing, because closing an open month list can put the focus on the drop
    // button.
    m_text1->setFocus(Qt::OtherFocusReason);
}

// Treats the picker and its popups as one field, so moving between the text box and the drop
// button does not count as leaving. A null widget is outside.
bool ucDateTimePicker::fncFocusInside(const QWidget* w) const
{
    return w && (w == m_text1 || w == m_picDrop || w == this || m_canvas->isAncestorOf(w) || w == m_canvas ||
                 w == m_listBox);
}

void ucDateTimePicker::onFocusChanged(QWidget* old, QWidget* now)
{
    // A null new widget, as when the application loses the focus, also counts as leaving.
    if (!fncFocusInside(old) || fncFocusInside(now))
        return;
    // Leaving the picker: the typed text is taken, never refused.
    subCommitText();
    subCloseDropDown();
}

// Keeps an event filter on the window that holds the picker, so the calendar can follow or close
// with it. Called at each show and opening, it moves the filter after the picker has changed
// windows; a picker that is itself the window needs none.
void ucDateTimePicker::watchHost()
{
    QWidget* host = window();
    if (host == this || host == m_host)
        return;
    if (m_host)
        m_host->removeEventFilter(this);
    m_host = host;
    m_host->installEventFilter(this);
}

// ---- Typed entry

void ucDateTimePicker::subCommitText()
{
    // Readable text wins over the highlighted day, which is used when parsing fails.
    const QDate typed = dategrid::parseTyped(m_text1->text(), DescriptionFormat());
    setDateSelected(typed.isValid() ? dategrid::wallClock(typed) : m_highlighted);
    // setDateSelected returns early for an unchanged date, so the box is rewritten here to replace
    // unreadable or differently written text.
    m_text1->setText(fncDateDescription());
}

bool ucDateTimePicker::textEvent(QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !isEnabled())
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        const QDate typed = dategrid::parseTyped(m_text1->text(), DescriptionFormat());
        // With the calendar open, a newly typed date is first just highlighted. A second Return
        // finds it equal to the highlight and confirms it; unreadable text is settled at once by
        // subCommitText.
        if (!typed.isValid() || !m_dropDownOpen)
            subCommitText();
        else if (typed == m_highlighted.date())
            confirm();
        else
            setHighlightedDate(dategrid::wallClock(typed));
        return true; // not the host dialog's default button
    }
    if (key == Qt::Key_Up) {
        subCloseDropDown();
        return true;
    }
    if (key == Qt::Key_Down) {
        if (m_dropDownOpen)
            m_picDrop->setFocus(Qt::OtherFocusReason);
        else
            subOpenDropDown();
        return true;
    }
    return false;
}

// ---- Drop button

void ucDateTimePicker::setDropButtonState(int state)
{
    // Mouse moves arrive in large numbers, so an unchanged state causes no repaint.
    if (state == m_dropButtonState)
        return;
    m_dropButtonState = state;
    m_picDrop->update();
}

bool ucDateTimePicker::dropEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Paint:
        paintDrop();
        return true;
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress: {
        if (!isEnabled())
            return true;
        auto* me = static_cast<QMouseEvent*>(event);
        // State 1 is the resting button, 2 the pointer over it, 3 pressed and 4 disabled.
        setDropButtonState(me->buttons() & Qt::LeftButton ? 3 : 2);
        if (event->type() == QEvent::MouseButtonPress && me->button() == Qt::LeftButton) {
            if (m_dropDownOpen) {
                subCloseDropDown();
                m_text1->setFocus(Qt::OtherFocusReason);
            } else {
                subOpenDropDown();
            }
            // Consuming the press keeps it from travelling up to the host window, where the event
            // filter would close the calendar that was just opened.
            return true;
        }
        return false;
    }
    case QEvent::Leave:
        if (isEnabled())
            setDropButtonState(1);
        return false;
    case QEvent::KeyPress: {
        if (!isEnabled())
            return true;
        auto* ke = static_cast<QKeyEvent*>(event);
        const int key = ke->key();
        // Tab must stay unhandled so that it can move the focus on, and this test precedes the one
        // that opens the calendar on a key.
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab || isModifierKey(key))
            return false;
        if (!m_dropDownOpen) {
            subOpenDropDown();
            return true;
        }
        const QDateTime h = m_highlighted;
        switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            confirm();
            break;
        case Qt::Key_Escape:
            subCloseDropDown();
            m_text1->setFocus(Qt::OtherFocusReason);
            break;
        case Qt::Key_PageUp:
            setHighlightedDate(dategrid::wallClock(dategrid::addMonths(h.date(), -1), h.time()));
            break;
        case Qt::Key_PageDown:
            setHighlightedDate(dategrid::wallClock(dategrid::addMonths(h.date(), 1), h.time()));
            break;
        case Qt::Key_Home:
            setHighlightedDate(todayMoment());
            // Setting the highlight does nothing when today is already highlighted, so the month
            // is set as well to come back from a paged view.
            setDisplayMonthDate(QDate::currentDate());
            break;
        case Qt::Key_Left:
            setHighlightedDate(h.addDays(-1));
            break;
        case Qt::Key_Right:
            setHighlightedDate(h.addDays(1));
            break;
        case Qt::Key_Up:
            setHighlightedDate(h.addDays(-7));
            break;
        case Qt::Key_Down:
            setHighlightedDate(h.addDays(7));
            break;
        default:
            break;
        }
        return true;
    }
    default:
        return false;
    }
}

void ucDateTimePicker::paintDrop()
{
    QPainter p(m_picDrop);
    QStyleOptionButton opt;
    opt.initFrom(m_picDrop);
    opt.rect = m_picDrop->rect();
    // The widget's own hover, pressed and enabled flags are cleared so that m_dropButtonState
    // alone decides the look. A state of 0 is drawn as 1.
    opt.state &= ~(QStyle::State_MouseOver | QStyle::State_Sunken | QStyle::State_Enabled);
    const int state = isEnabled() ? (m_dropButtonState == 0 ? 1 : m_dropButtonState) : 4;
    if (state != 4)
        opt.state |= QStyle::State_Enabled;
    if (state == 2)
        opt.state |= QStyle::State_MouseOver;
    opt.state |= state == 3 ? QStyle::State_Sunken : QStyle::State_Raised;
    style()->drawControl(QStyle::CE_PushButtonBevel, &opt, &p, m_picDrop);
    QStyleOption arrow = opt;
    arrow.rect = opt.rect.adjusted(3, 4, -3, -4);
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &p, m_picDrop);
}

// ---- Calendar surface

QRect ucDateTimePicker::dayCellRect(int i)
{
    // Cells run row by row with a step of 24 by 17 pixels: cell 8 is column 1, row 1, at (8 + 24,
    // 45 + 17) = (32, 62).
    return QRect(8 + (i % 7) * (kCellW + kGap), 45 + (i / 7) * (kCellH + kGap), kCellW, kCellH);
}

QRect ucDateTimePicker::titleRect()
{
    return QRect(kMonthHeader.left() + (kInnerBorder.width() - RowWidth) / 2, kMonthHeader.top() + 2, RowWidth,
                 RowHeight);
}

QRect ucDateTimePicker::leftArrowRect() { return QRect(kMonthHeader.left() + 4, kMonthHeader.top() + 4, 11, 13); }

QRect ucDateTimePicker::rightArrowRect() { return QRect(kMonthHeader.left() + 158, kMonthHeader.top() + 4, 11, 13); }

QRect ucDateTimePicker::descriptionRect() { return QRect(48, 152, 87, 17); }

void ucDateTimePicker::handCursor(QWidget* w, bool clickable)
{
    if (m_useHandCursor && clickable)
        w->setCursor(Qt::PointingHandCursor);
    else
        w->unsetCursor();
}

// Handles painting and the mouse for the calendar. Returning true keeps the plain widget's
// handlers from running; events not named here go on to the widget.
bool ucDateTimePicker::canvasEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Paint:
        paintCanvas();
        return true;
    case QEvent::ToolTip: {
        auto* he = static_cast<QHelpEvent*>(event);
        QString tip;
        // A point in the gap between cells matches none, and a hidden cell has an empty tip, so in
        // both cases an earlier tip is taken down.
        for (int i = 0; i < 42; ++i)
            if (dayCellRect(i).contains(he->pos()))
                tip = m_cells[size_t(i)].toolTip;
        if (descriptionRect().contains(he->pos()))
            tip = QStringLiteral("The currently highlighted date. Press OK to select this date.");
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(he->globalPos(), tip, m_canvas);
        return true;
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(event);
        const QPoint pos = me->position().toPoint();
        // While the button is held after a press on the title, moves belong to the month list and
        // no cursor is chosen.
        if (m_titlePressed) {
            monthListDrag(me->globalPosition().toPoint());
            return true;
        }
        bool clickable = leftArrowRect().contains(pos) || rightArrowRect().contains(pos) ||
                         descriptionRect().contains(pos) || titleRect().contains(pos);
        // In the header the hand also shows near the arrows: left of x 29 (19 + 10) and right of x
        // 153 (163 - 10).
        if (kMonthHeader.contains(pos))
            clickable = clickable || pos.x() < leftArrowRect().right() + 10 || pos.x() > rightArrowRect().left() - 10;
        for (int i = 0; i < 42 && !clickable; ++i)
            clickable = dayCellRect(i).contains(pos) && !m_cells[size_t(i)].caption.isEmpty();
        handCursor(m_canvas, clickable);
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() != Qt::LeftButton || !isEnabled())
            return true;
        const QPoint pos = me->position().toPoint();
        // A double click is left out, so it falls into the header branch, where a point within the
        // title matches neither side. Beside the title it pages again, so quick clicks each count.
        if (titleRect().contains(pos) && event->type() == QEvent::MouseButtonPress) {
            // Centres the rows on the shown month again, because scrolling may have moved them
            // during an earlier opening.
            FillMonthList(DisplayMonthDate());
            subShowMonthList();
            m_titlePressed = true;
            return true;
        }
        if (kMonthHeader.contains(pos)) {
            if (pos.x() < titleRect().left())
                setDisplayMonthDate(dategrid::addMonths(DisplayMonthDate(), -1));
            else if (pos.x() > titleRect().right())
                setDisplayMonthDate(dategrid::addMonths(DisplayMonthDate(), 1));
            return true;
        }
        if (descriptionRect().contains(pos)) {
            // Returns to the month of the highlighted day after paging away from it.
            setDisplayMonthDate(m_highlighted.date());
            return true;
        }
        for (int i = 0; i < 42; ++i) {
            if (!dayCellRect(i).contains(pos) || !m_cells[size_t(i)].date.isValid())
                continue;
            // The cell holds its day as a date: no text is read back.
            setHighlightedDate(dategrid::wallClock(m_cells[size_t(i)].date));
            // A click on the day already highlighted makes setHighlightedDate return early, so the
            // marks are renewed here.
            subMarkDays();
            if (event->type() == QEvent::MouseButtonDblClick)
                confirm();
            return true;
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (!m_titlePressed)
            return true;
        m_titlePressed = false;
        // The highlight is a row index, so after scrolling it picks whatever month that row now
        // shows. At -1 no row was reached and the month stays.
        if (m_listHighlight >= 0)
            setDisplayMonthDate(m_listRows[size_t(m_listHighlight)]);
        subHideMonthList();
        return true;
    }
    default:
        return false;
    }
}

void ucDateTimePicker::paintCanvas()
{
    QPainter p(m_canvas);
    const QColor theme = themeColour();
    const QColor bandText =
        CurrentTheme() == 0 ? QApplication::palette().color(QPalette::ButtonText) : QColor(Qt::white);
    p.fillRect(m_canvas->rect(), Qt::white);
    p.setPen(borderColour());
    // A one-pixel pen draws a rectangle one pixel wider and taller than its size, so the right and
    // bottom edges are pulled in to stay on the canvas.
    p.drawRect(QRect(QPoint(0, 0), kCanvasSize).adjusted(0, 0, -1, -1));
    p.drawRect(kInnerBorder.adjusted(0, 0, -1, -1));
    p.fillRect(kMonthHeader, Qt::white);
    p.fillRect(kDaysBand, theme);

    p.setPen(Qt::black);
    p.drawText(titleRect(), Qt::AlignCenter, m_title);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(Qt::black);
    for (const bool left : {true, false}) {
        const QRect r = left ? leftArrowRect() : rightArrowRect();
        const int cx = r.center().x(), cy = r.center().y();
        QPainterPath tri;
        if (left) {
            // For the left arrow the centre is (14, 14), giving a tip at (12, 14) and a base at x
            // 16 from y 10 to 18. The right arrow mirrors this.
            tri.moveTo(cx - 2, cy);
            tri.lineTo(cx + 2, cy - 4);
            tri.lineTo(cx + 2, cy + 4);
        } else {
            tri.moveTo(cx + 2, cy);
            tri.lineTo(cx - 2, cy - 4);
            tri.lineTo(cx - 2, cy + 4);
        }
        tri.closeSubpath();
        p.drawPath(tri);
    }
    p.setBrush(Qt::NoBrush);

    p.setPen(bandText);
    // Abbreviated names wider than a cell (a larger font than the cells were
    // laid out for) are drawn smaller rather than over each other.
    QFont bandFont = m_canvas->font();
    // Shrinks in half-point steps, at most twelve, until the widest name fits 22 pixels or the
    // size reaches 5 points. A font set in pixels reports a point size of -1 and is left as it is.
    for (int guard = 0; guard < 12; ++guard) {
        int widest = 0;
        for (const QString& name : m_dow)
            widest = std::max(widest, QFontMetrics(bandFont).horizontalAdvance(name));
        if (widest <= kCellW || bandFont.pointSizeF() <= 5)
            break;
        bandFont.setPointSizeF(bandFont.pointSizeF() - 0.5);
    }
    p.setFont(bandFont);
    for (int i = 0; i < 7; ++i)
        p.drawText(QRect(kDaysBand.left() + 5 + i * (kCellW + kGap), kDaysBand.top() + 2, kCellW, kCellH),
                   Qt::AlignCenter, m_dow[size_t(i)]);
    p.setFont(m_canvas->font());
    for (int i = 0; i < 42; ++i) {
        const DayView& c = m_cells[size_t(i)];
        p.fillRect(dayCellRect(i), c.back);
        p.setPen(c.fore);
        p.drawText(dayCellRect(i), Qt::AlignCenter, c.caption);
    }
    if (m_selectionCell >= 0) {
        p.setPen(QColor::fromRgb(SelectionBorderColor));
        p.drawRect(dayCellRect(m_selectionCell).adjusted(0, 0, -1, -1));
    }
    p.setPen(Qt::black);
    p.drawText(descriptionRect(), Qt::AlignCenter, m_description);
}

// ---- Month quick list

void ucDateTimePicker::FillMonthList(QDate date)
{
    // Row 3 holds the given month, with three earlier ones above it and three later ones below.
    for (int k = -3; k <= 3; ++k)
        m_listRows[size_t(k + 3)] = dategrid::addMonths(date, k);
    m_listBox->update();
}

void ucDateTimePicker::subShowMonthList()
{
    // Each opening starts without a remembered row.
    m_listHighlight = -1;
    m_listBox->setFixedWidth(monthListWidth());
    // Centred on the title: a list wider than the title reaches out on both sides.
    const QPoint header = m_canvas->mapToGlobal(kMonthHeader.topLeft());
    const int x = header.x() + titleRect().center().x() - kMonthHeader.left() - (m_listBox->width() - 1) / 2;
    // With seven rows and the border, this puts the bottom of the middle row 17 pixels below the
    // header's top, so the shown month lies over the title inside the 19-pixel header.
    const int y = header.y() + kMonthHeader.height() - (m_listBox->height() + RowHeight) / 2 - 2;
    m_listBox->move(x, y);
    m_listBox->show();
    m_monthListOpen = true;
}

void ucDateTimePicker::subHideMonthList()
{
    // Stopped before the open check, so no tick can outlive the list.
    m_ticker->stop();
    if (!m_monthListOpen)
        return;
    m_listBox->hide();
    m_monthListOpen = false;
    m_titlePressed = false;
    // Gives the keys back to the calendar while it remains open.
    if (m_dropDownOpen)
        m_picDrop->setFocus(Qt::OtherFocusReason);
}

// Follows the held pointer: inside the list it lights a row, straight above or below it scrolls by
// timer, and off to the sides it rests. The last lit row is kept when the pointer leaves.
void ucDateTimePicker::monthListDrag(const QPoint& globalPos)
{
    if (!m_monthListOpen)
        return;
    const QRect r(m_listBox->mapToGlobal(QPoint(0, 0)), m_listBox->size());
    if (r.contains(globalPos)) {
        m_ticker->stop();
        // On the top border pixel -1 / RowHeight truncates to 0, the first row. On the bottom one
        // the result is 7, which the next test rejects.
        const int row = (globalPos.y() - r.top() - 1) / RowHeight; // inside the one-pixel border
        if (row >= 0 && row < kListRows) {
            m_listHighlight = row;
            m_listBox->update();
        }
    } else if (globalPos.x() < r.left() || globalPos.x() > r.right()) {
        m_ticker->stop();
    } else {
        m_tickUp = globalPos.y() < r.top();
        // Restarting a running timer on each move would keep putting off the next tick, and the
        // list would stand still while the pointer moves.
        if (!m_ticker->isActive())
            m_ticker->start();
    }
}

// The row next to the middle becomes the new centre, which shifts the list by one month: centred
// on June, index 2 makes it May and index 4 July.
void ucDateTimePicker::subTickMonthList() { FillMonthList(m_listRows[m_tickUp ? 2 : 4]); }

// Painting is all the list does itself. The press that opens it lands on the canvas, which keeps
// receiving the mouse until the button is released.
bool ucDateTimePicker::listEvent(QEvent* event)
{
    if (event->type() != QEvent::Paint)
        return false;
    paintList();
    return true;
}

void ucDateTimePicker::paintList()
{
    QPainter p(m_listBox);
    p.fillRect(m_listBox->rect(), Qt::white);
    p.setPen(Qt::black);
    p.drawRect(m_listBox->rect().adjusted(0, 0, -1, -1));
    for (int i = 0; i < kListRows; ++i) {
        // The one-pixel inset matches the one subtracted in monthListDrag, so the lit row is the
        // one under the pointer.
        const QRect row(1, 1 + i * RowHeight, m_listBox->width() - 2, RowHeight);
        const bool lit = i == m_listHighlight;
        if (lit)
            p.fillRect(row, Qt::black);
        p.setPen(lit ? Qt::white : Qt::black);
        p.drawText(row, Qt::AlignCenter, monthListRow(i));
    }
}

QString ucDateTimePicker::monthListRow(int i) const
{
    return dategrid::formatDate(dategrid::wallClock(m_listRows[size_t(i)]), QStringLiteral("mmmm yyyy"));
}

// ---- Events

bool ucDateTimePicker::eventFilter(QObject* watched, QEvent* event)
{
    // The canvas, list, drop button and text box hand their events to a method of their own, whose
    // true result stops normal handling. Events of the host window are watched and passed on.
    if (watched == m_canvas)
        return canvasEvent(event);
    if (watched == m_listBox)
        return listEvent(event);
    if (watched == m_picDrop)
        return dropEvent(event);
    if (watched == m_text1)
        return textEvent(event);
    if (watched == m_host) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::Resize:
            subCloseDropDown();
            break;
        case QEvent::Move:
            // While the window moves, the calendar follows the box, but the month list is closed
            // because its position was worked out once at opening.
            subHideMonthList();
            subPositionDropDown();
            break;
        default:
            break;
        }
    }
    return false;
}

void ucDateTimePicker::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    subLayoutCollapsed();
}

void ucDateTimePicker::subLayoutCollapsed()
{
    // At a height of 20 the text gets at most 16 pixels, so a size hint of 22 becomes 16 and
    // starts at y 2.
    const int textHeight = std::min(m_text1->sizeHint().height(), height() - 4);
    m_text1->setGeometry(3, (height() - textHeight) / 2, width() - 6, textHeight);
    // Leaves two pixels at the right: in a box 100 wide the button covers x 82 to 97. The text box
    // runs beneath it, which is why the button is raised.
    m_picDrop->setGeometry(width() - (2 + kDropSide), (height() - kDropSide) / 2, kDropSide, kDropSide);
    m_picDrop->raise();
}

void ucDateTimePicker::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    switch (event->type()) {
    case QEvent::EnabledChange:
        if (isEnabled()) {
            // Set directly, because the repaint below is wanted in either case.
            m_dropButtonState = 1;
        } else {
            m_dropButtonState = 4;
            subCloseDropDown();
        }
        m_picDrop->update();
        update();
        Q_EMIT PropertyChanged(QStringLiteral("Enabled"));
        break;
    case QEvent::FontChange:
        // Qt does not by default pass a parent's font on to child windows, so both popups are
        // given it here.
        m_canvas->setFont(font());
        m_listBox->setFont(font());
        Q_EMIT PropertyChanged(QStringLiteral("Font"));
        break;
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::ThemeChange:
        subApplyThemeColours();
        subLayoutCollapsed();
        // The cells store their colours, so today's mark has to be worked out again from the new
        // palette.
        subMarkDays();
        break;
    default:
        break;
    }
}

void ucDateTimePicker::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    watchHost();
}

void ucDateTimePicker::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Also clears the open flag, without which subOpenDropDown would refuse to open the calendar
    // after the next show.
    subCloseDropDown();
}

void ucDateTimePicker::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(isEnabled() ? borderColour() : buttonFace());
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}
