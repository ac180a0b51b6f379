#pragma once
// The drop-down date picker: a one-line date box with a drop button; the
// button opens a calendar of one month (six weeks of day cells under a month
// title and a weekday band, today and highlight marks, a description line,
// Today and OK) and a seven-month quick list that opens on the month title.
//
// Window messages the picker reacts to, and how they reach it here (no window
// procedure is replaced; Qt hands these to overrides, event filters and signals):
//   host WM_LBUTTONDOWN, WM_RBUTTONDOWN -> event filter on the host window
//                                         (MouseButtonPress on the host itself): close
//   host WM_SIZING                      -> event filter on the host (Resize): close
//   host WM_MOVE, WM_EXITSIZEMOVE       -> event filter on the host (Move): hide the
//                                         month list, place the calendar under the box
//   host WM_SYSCOLORCHANGE,
//   WM_THEMECHANGED                     -> changeEvent (PaletteChange, StyleChange,
//                                         ThemeChange): colours, theme, layout, marks
//   own WM_SHOWWINDOW (hidden)          -> hideEvent (also sent when the host hides): close
//   own WM_PRINT                        -> nothing: rendering a widget (QWidget::render)
//                                         sends no event, and leaves the calendar be
//   WM_MOUSELEAVE on OK, Today          -> QPushButton's own hover (Qt::WA_Hover)
//   WM_MOUSELEAVE on the drop button    -> event filter (Leave): state back to normal
//   focus leaving the picker            -> QApplication::focusChanged: commit, close
// The calendar and the month list are frameless windows that never take the
// focus, so the keyboard stays on the drop button while the calendar is open
// and the host dialog keeps its activation.
#include <QDateTime>
#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>

class PropertyBag;
class QLineEdit;
class QPushButton;
class QTimer;

class ucDateTimePicker : public QWidget {
    Q_OBJECT
public:
    // Colours of the calendar.
    static constexpr QRgb SelectionBackColor = 0xFBE694;   // RGB(251, 230, 148)
    static constexpr QRgb SelectionBorderColor = 0xBB5503; // RGB(187, 85, 3)

    explicit ucDateTimePicker(QWidget* parent = nullptr);
    ~ucDateTimePicker() override;

    // The chosen day with the time it was given; wall-clock, no time zone
    // (any QDateTime given is taken by its date and time fields). The zero
    // date (30 Dec 1899) or an invalid value picks today.
    QDateTime DateSelected() const { return m_dateSelected; }
    void setDateSelected(const QDateTime& value);
    void setDateSelected(const QDate& day);

    // 0 = the system's first day, 1 = Sunday ... 7 = Saturday. Returns the
    // value stored (the given one normalised).
    int FirstDayOfWeek() const { return m_firstDayOfWeek; }
    int setFirstDayOfWeek(int value);
    bool ShortDayNames() const { return m_shortDayNames; }
    void setShortDayNames(bool value);
    // The pattern of the box and the description line; empty reads as "d mmm yyyy".
    QString DescriptionFormat();
    void setDescriptionFormat(const QString& value);
    bool UseHandCursor() const { return m_useHandCursor; }
    void setUseHandCursor(bool value);
    bool ShowNonMonthDays() const { return m_showNonMonthDays; }
    void setShowNonMonthDays(bool value);
    // Enabled is QWidget's own; a change closes the calendar and recolours (changeEvent).
    // 0: no scheme known to the picker; the weekday band takes the button face.
    int CurrentTheme() const { return 0; }

    // Design-time settings: a new control, reading and writing the property bag.
    void InitProperties(const QFont& ambientFont);
    void ReadProperties(const PropertyBag& bag, const QFont& ambientFont);
    void WriteProperties(PropertyBag& bag, const QFont& ambientFont);

    // Calendar state.
    QDateTime HighlightedDate() const { return m_highlighted; }
    void setHighlightedDate(const QDateTime& value);
    QDate DisplayMonthDate();
    void setDisplayMonthDate(const QDate& value);
    bool DropDownOpen() const { return m_dropDownOpen; }
    bool MonthListOpen() const { return m_monthListOpen; }
    int DropButtonState() const { return m_dropButtonState; }

    void subOpenDropDown();
    void subCloseDropDown();
    void subCommitText();
    // One step of the month list while the button is held above or below it.
    void subTickMonthList();

    // What the calendar shows, for the host and tests.
    struct DayView {
        QString caption;
        QDate date; // invalid: an inert blank cell
        QString toolTip;
        QColor fore;
        QColor back;
    };
    const DayView& dayCell(int i) const { return m_cells[size_t(i)]; }
    int selectionCell() const { return m_selectionCell; } // -1: off the canvas
    QString weekdayLabel(int i) const { return m_dow[size_t(i)]; }
    QString monthTitle() const { return m_title; }
    QString description() const { return m_description; }
    QString monthListRow(int i) const; // the row's text as drawn
    QDate monthListDate(int i) const { return m_listRows[size_t(i)]; }
    int monthListHighlight() const { return m_listHighlight; }

    QLineEdit* Text1() const { return m_text1; }
    QWidget* picDrop() const { return m_picDrop; }
    QWidget* picCanvas() const { return m_canvas; }
    QWidget* picListBox() const { return m_listBox; }
    QPushButton* btnToday() const { return m_today; }
    QPushButton* btnOK() const { return m_ok; }
    QTimer* TimerMonthTicker() const { return m_ticker; }

    // Canvas geometry in pixels, for hit tests and tests.
    static QRect dayCellRect(int i);
    static QRect titleRect();
    static QRect leftArrowRect();
    static QRect rightArrowRect();
    static QRect descriptionRect();
    static constexpr int RowHeight = 16;
    static constexpr int RowWidth = 100; // the title's width and the month list's least width
    // The back colour of today's cell: the style's highlight.
    static QColor todayBack();

Q_SIGNALS:
    void DateChanged(const QDateTime& FromDate, const QDateTime& ToDate);
    // The host's property-changed notification: the bag should be saved.
    void PropertyChanged(const QString& name);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void subLayoutCollapsed();
    void subApplyThemeColours();
    void subRefreshCalendar();
    void FillDayGrid();
    void subMarkDays();
    void subFillWeekdayHeader();
    void FillMonthList(QDate date); // by value: it may be one of the rows
    void subShowMonthList();
    void subHideMonthList();
    void subPositionDropDown();
    void confirm();
    bool fncFocusInside(const QWidget* w) const;
    void onFocusChanged(QWidget* old, QWidget* now);
    void watchHost();
    QString fncDateDescription();
    QColor themeColour() const;
    QColor borderColour() const;
    int monthListWidth() const;
    void setDropButtonState(int state);

    bool canvasEvent(QEvent* event);
    bool listEvent(QEvent* event);
    bool dropEvent(QEvent* event);
    bool textEvent(QEvent* event);
    void paintCanvas();
    void paintList();
    void paintDrop();
    void monthListDrag(const QPoint& globalPos);
    void handCursor(QWidget* w, bool clickable);

    QDateTime m_dateSelected;
    int m_firstDayOfWeek = 0;
    bool m_shortDayNames = false;
    QString m_descriptionFormat;
    bool m_useHandCursor = false;
    bool m_showNonMonthDays = false;
    QDateTime m_highlighted;
    QDate m_displayMonth; // invalid: not set yet (reads as today)
    bool m_dropDownOpen = false;
    bool m_monthListOpen = false;
    int m_dropButtonState = 1;

    std::array<DayView, 42> m_cells;
    int m_selectionCell = -1;
    std::array<QString, 7> m_dow;
    QString m_title;
    QString m_description;
    std::array<QDate, 7> m_listRows;
    int m_listHighlight = -1;
    bool m_tickUp = false;
    bool m_titlePressed = false;

    QLineEdit* m_text1 = nullptr;
    QWidget* m_picDrop = nullptr;
    QWidget* m_canvas = nullptr;
    QWidget* m_listBox = nullptr;
    QPushButton* m_today = nullptr;
    QPushButton* m_ok = nullptr;
    QTimer* m_ticker = nullptr;
    QPointer<QWidget> m_host;
};
