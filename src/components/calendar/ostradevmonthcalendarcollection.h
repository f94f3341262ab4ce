/*
 * Keeps the settings, the calendars and the marked days of a widget that places month calendars in
 * columns and rows. A property getter returns its stored field and computes nothing. OnChange is
 * the one callback for the whole group. The calendar list and the day list are both handed out by
 * reference, so code outside the class works on the same objects as the class itself.
 */
#pragma once

#include "components/calendar/ostradevmonthcalendar.h"

#include <QWidget>

#include <functional>
#include <vector>

enum TOstraDevMonthCalendarsMode
{
    mccStandard,
    mccMultiSelect
};

// After a day click ("dd.mm.yyyy") and after the multi-select operations (empty text).
using TMCollectionOnChange = std::function<void(QObject* Sender, const QString& ADateStr)>;

// As many month calendars as fit, showing consecutive months from FirstDate on. In standard
// mode one date is selected across all of them; in multi-select mode they share one list of
// marked days.
class TOstraDevMonthCalendarCollection : public QWidget
{
public:
    explicit TOstraDevMonthCalendarCollection(QWidget* parent = nullptr);
    ~TOstraDevMonthCalendarCollection() override;

    TColor Color() const { return m_color; }
    void SetColor(TColor value);
    TDateTime FirstDate() const { return m_firstDate; }
    void SetFirstDate(TDateTime value);
    TDateTime SimpleDate() const { return m_simpleDate; }
    void SetSimpleDate(TDateTime value);
    bool ShowKW() const { return m_showKW; }
    void SetShowKW(bool value);
    bool ShowNaviButtons() const { return m_showNaviButtons; }
    void SetShowNaviButtons(bool value);
    bool ShowTodayLink() const { return m_showTodayLink; }
    void SetShowTodayLink(bool value);
    TOstraDevMonthCalendarsMode CalendarMode() const { return m_mode; }
    void SetCalendarMode(TOstraDevMonthCalendarsMode value);
    int Region() const { return m_region; }
    void SetRegion(int value);
    int Space() const { return m_space; }
    void SetSpace(int value);
    bool CenterHor() const { return m_centerHor; }
    void SetCenterHor(bool value);
    bool CenterVer() const { return m_centerVer; }
    void SetCenterVer(bool value);

    bool AddMultiSelectDay(TDateTime ADate);
    bool AddMultiSelectDaysStrings(const QStringList& AStrings);
    // The shared list itself.
    QStringList& GetMultiSelectDaysStrings() { return m_days; }
    // QList counts in qsizetype, so the size is narrowed to the int that GetMultiSelectDate takes
    // as its index.
    int GetMultiSelectDaysCount() const { return int(m_days.size()); }
    TDateTime GetMultiSelectDate(int AIndex) const;
    bool ClearMultiSelectDays();

    // The calendars in display order.
    const std::vector<TOstraDevMonthCalendar*>& Calendars() const { return m_calendars; }

    // Empty until a caller assigns it. Calling an empty std::function throws
    // std::bad_function_call, so test it before each call.
    TMCollectionOnChange OnChange;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Declared here without a body, which keeps its definition out of the header. As a nested
    // class it may use the private members of the collection.
    class DrawingSuspended;
    void layoutCalendars();
    void refreshAll();
    void markSimpleDate();
    void updateMinimumSize();
    void freeCalendars();
    TOstraDevMonthCalendar* createCalendar(int x, int y, int n);
    void calendarMonthChanged(QObject* sender);
    void calendarItemClicked(QObject* sender, const QString& dateStr);
    // Computed on each call, so it follows m_showKW at once: 170 pixels with it on, 162 with it
    // off.
    int calendarWidth() const { return m_showKW ? 170 : 162; }
    // Follows m_showTodayLink in the same way: 166 pixels with the link, 148 without it.
    int calendarHeight() const { return m_showTodayLink ? 166 : 148; }

    TColor m_color = clBtnFace;
    TDateTime m_firstDate;
    TDateTime m_simpleDate;
    bool m_showKW = true;
    bool m_showNaviButtons = true;
    bool m_showTodayLink = true;
    // Multi-select is the default although mccStandard is the enumerator with value 0.
    TOstraDevMonthCalendarsMode m_mode = mccMultiSelect;
    int m_region = 0;
    int m_space = 5;
    bool m_centerHor = false;
    bool m_centerVer = false;
    // Plain pointers: clearing this vector does not delete the calendars.
    std::vector<TOstraDevMonthCalendar*> m_calendars;
    // GetMultiSelectDaysStrings returns this list as a non-const reference, so its content can
    // change without a method of this class being called.
    QStringList m_days;
    int m_columns = 1;
    int m_rows = 0;
    bool m_laidOut = false;
};
