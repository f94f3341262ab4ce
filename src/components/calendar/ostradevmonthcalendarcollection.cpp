/*
 * Fills a widget with a grid of month calendars showing consecutive months, as many as fit, and
 * keeps them in step. The first date fixes the month of the first calendar and the position in the
 * vector gives the offset of the others, so moving one calendar shifts them all. layoutCalendars
 * deletes and recreates the set when size or spacing changes, while refreshAll pushes dates and
 * settings into the existing calendars. Standard mode marks one date across the set; otherwise all
 * calendars work on the one day list owned here. There are no calendars before the first resize or
 * show event.
 */
#include "components/calendar/ostradevmonthcalendarcollection.h"

#include <QApplication>
#include <QPainter>

#include <algorithm>

// Calendars being recreated or rebuilt do not paint one by one: drawing stays off with the
// hourglass shown until the whole set is ready, then the control is painted once.
class TOstraDevMonthCalendarCollection::DrawingSuspended
{
public:
    explicit DrawingSuspended(QWidget* w) : m_w(w), m_wasEnabled(w->updatesEnabled())
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_w->setUpdatesEnabled(false);
    }
    ~DrawingSuspended()
    {
        // Puts back the earlier state instead of switching updates on, so a nested suspension does
        // not end the outer one. It must precede update(), which Qt ignores while updates are
        // disabled.
        m_w->setUpdatesEnabled(m_wasEnabled);
        m_w->update();
        QApplication::restoreOverrideCursor();
    }
    DrawingSuspended(const DrawingSuspended&) = delete;
    DrawingSuspended& operator=(const DrawingSuspended&) = delete;

private:
    QWidget* m_w;
    bool m_wasEnabled;
};

TOstraDevMonthCalendarCollection::TOstraDevMonthCalendarCollection(QWidget* parent) : QWidget(parent)
{
    // paintEvent fills the whole rectangle, so Qt need not erase it first; a paintEvent that left
    // gaps would show stale pixels.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::TabFocus);
    m_firstDate = Date();
    m_simpleDate = Date();
    setMinimumSize(180, 176);
    resize(180, 176);
}

TOstraDevMonthCalendarCollection::~TOstraDevMonthCalendarCollection()
{
    // Must happen here: the base class would delete the children only after m_days, which they
    // point to, is gone.
    freeCalendars();
}

// Detaches handlers and day list before each delete, so a dying calendar cannot call back into the
// collection. The delete is immediate, so this must not run from within a calendar's own callback.
void TOstraDevMonthCalendarCollection::freeCalendars()
{
    for (TOstraDevMonthCalendar* c : m_calendars) {
        c->OnMonthChange = nullptr;
        c->OnTodayClicked = nullptr;
        c->OnItemClick = nullptr;
        c->SetMultiSelectList(nullptr);
        delete c;
    }
    m_calendars.clear();
}

// n is the position counted from 1 and must match the order of creation, because other methods
// derive the month from the vector index. With a first date in November 2024, n = 3 shows January
// 2025.
TOstraDevMonthCalendar* TOstraDevMonthCalendarCollection::createCalendar(int x, int y, int n)
{
    auto* c = new TOstraDevMonthCalendar(this);
    c->SetShowKW(m_showKW);
    c->SetShowNaviButtons(m_showNaviButtons);
    c->SetShowTodayLink(m_showTodayLink);
    c->SetRegion(m_region);
    c->SetCalendarMode(m_mode == mccStandard ? mcmStandard : mcmMultiSelect);
    c->SetMultiSelectList(&m_days);
    c->setGeometry(x, y, calendarWidth(), calendarHeight());
    c->SetCalDate(IncMonth(m_firstDate, n - 1));
    // Connected only after SetCalDate, so setting up a calendar cannot trigger refreshAll on a
    // half-built set.
    c->OnMonthChange = [this](QObject* s) { calendarMonthChanged(s); };
    c->OnTodayClicked = [this](QObject* s) { calendarMonthChanged(s); };
    c->OnItemClick = [this](QObject* s, const QString& d) { calendarItemClicked(s, d); };
    // Qt does not show a child by itself when it is added to an already visible parent.
    c->show();
    m_calendars.push_back(c);
    return c;
}

void TOstraDevMonthCalendarCollection::layoutCalendars()
{
    m_laidOut = true;
    const int W = calendarWidth();
    const int H = calendarHeight();
    const int S = m_space;
    {
        const DrawingSuspended suspended(this);
        freeCalendars();
        // Created without a size check, so even a control that is too small has one calendar; the
        // loop therefore starts at the second column.
        createCalendar(S, S, 1);
        int x = 2 * S + W;
        int y = S;
        int n = 1;
        int c = 1;
        int r = 0;
        while (y + H + S < height()) {
            // The comparison is strict: with W = 180 and S = 5 a third calendar ends at 560
            // including its gap, so it needs a width of at least 561.
            while (x + W + S < width()) {
                ++n;
                if (r == 0)
                    ++c;
                createCalendar(x, y, n);
                x += W + S;
            }
            ++r;
            x = S;
            y += H + S;
        }
        m_columns = c;
        m_rows = r;
        if (m_mode == mccStandard)
            markSimpleDate();
        else
            for (TOstraDevMonthCalendar* cal : m_calendars)
                cal->MultiSelectRefresh();
        if (m_centerHor || m_centerVer) {
            // The block is c calendars with the gaps between them. For width 600, W = 180, S = 5
            // and c = 3 it measures 185 * 3 - 5 = 550, so x0 = 300 - 275 = 25.
            const int x0 = m_centerHor ? width() / 2 - ((W + S) * c - S) / 2 : S;
            // r stays 0 when the height admits no full row, yet the first calendar exists, hence
            // at least one row is counted.
            const int y0 = m_centerVer ? height() / 2 - ((H + S) * std::max(r, 1) - S) / 2 : S;
            // The vector is filled row by row: with three columns, index 4 lands in column 1 of
            // row 1, both counted from 0.
            for (size_t i = 0; i < m_calendars.size(); ++i)
                m_calendars[i]->move(x0 + int(i % size_t(c)) * (W + S), y0 + int(i / size_t(c)) * (H + S));
        }
    }
    // Comes last because a larger minimum can resize the control and re-enter this method through
    // resizeEvent.
    updateMinimumSize();
}

// Reuses the calendars and leaves their geometry alone. calendarMonthChanged relies on this, as it
// runs inside a callback of a calendar that must survive.
void TOstraDevMonthCalendarCollection::refreshAll()
{
    {
        const DrawingSuspended suspended(this);
        for (size_t i = 0; i < m_calendars.size(); ++i) {
            TOstraDevMonthCalendar* c = m_calendars[i];
            c->SetCalDate(IncMonth(m_firstDate, int(i)));
            c->SetShowKW(m_showKW);
            c->SetShowNaviButtons(m_showNaviButtons);
            c->SetShowTodayLink(m_showTodayLink);
            c->SetRegion(m_region);
            c->SetCalendarMode(m_mode == mccStandard ? mcmStandard : mcmMultiSelect);
        }
        if (m_mode == mccStandard)
            markSimpleDate();
    }
    updateMinimumSize();
}

// Clears the mark in calendars of other months, so at most one shows it. A date outside the shown
// months stays stored and is marked again once its month returns.
void TOstraDevMonthCalendarCollection::markSimpleDate()
{
    for (TOstraDevMonthCalendar* c : m_calendars) {
        if (c->Year() == YearOf(m_simpleDate) && c->Month() == MonthOf(m_simpleDate))
            c->SetItemIndex(DayOf(m_simpleDate));
        else
            c->SetItemIndex(-1);
    }
}

void TOstraDevMonthCalendarCollection::updateMinimumSize()
{
    if (m_calendars.empty())
        return;
    setMinimumSize(m_calendars.front()->width() + 2 * m_space, m_calendars.front()->height() + 2 * m_space);
}

void TOstraDevMonthCalendarCollection::calendarMonthChanged(QObject* sender)
{
    const auto it = std::find(m_calendars.begin(), m_calendars.end(), sender);
    if (it == m_calendars.end())
        return;
    const int i = int(it - m_calendars.begin());
    const auto* c = *it;
    // Counts back from the sender's position: if the calendar at index 2 moves to April 2024, the
    // first becomes February 2024.
    m_firstDate = IncMonth(EncodeDate(c->Year(), c->Month(), 1), -i);
    refreshAll();
    if (m_mode == mccStandard)
        markSimpleDate();
}

void TOstraDevMonthCalendarCollection::calendarItemClicked(QObject* sender, const QString& dateStr)
{
    const auto* c = static_cast<TOstraDevMonthCalendar*>(sender);
    if (m_mode == mccStandard && c->ItemIndex() > 0) {
        m_simpleDate = EncodeDate(c->Year(), c->Month(), c->ItemIndex());
        markSimpleDate();
    }
    // Called after the date and marks are updated, so a handler already reads the new selection.
    if (OnChange)
        OnChange(this, dateStr);
}

void TOstraDevMonthCalendarCollection::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ToQColor(m_color));
}

void TOstraDevMonthCalendarCollection::resizeEvent(QResizeEvent*)
{
    update();
    layoutCalendars();
}

void TOstraDevMonthCalendarCollection::showEvent(QShowEvent*)
{
    // Skips the work if a resize event has already built the set.
    if (!m_laidOut)
        layoutCalendars();
}

void TOstraDevMonthCalendarCollection::SetColor(TColor value)
{
    m_color = value;
    update();
}

void TOstraDevMonthCalendarCollection::SetFirstDate(TDateTime value)
{
    m_firstDate = value;
    refreshAll();
}

void TOstraDevMonthCalendarCollection::SetSimpleDate(TDateTime value)
{
    m_simpleDate = value;
    if (m_mode == mccStandard)
        markSimpleDate();
}

void TOstraDevMonthCalendarCollection::SetShowKW(bool value)
{
    m_showKW = value;
    refreshAll();
    // refreshAll does not refit the grid, so a full layout follows once one exists.
    if (m_laidOut)
        layoutCalendars();
}

void TOstraDevMonthCalendarCollection::SetShowTodayLink(bool value)
{
    m_showTodayLink = value;
    refreshAll();
    if (m_laidOut)
        layoutCalendars();
}

void TOstraDevMonthCalendarCollection::SetShowNaviButtons(bool value)
{
    m_showNaviButtons = value;
    refreshAll();
}

void TOstraDevMonthCalendarCollection::SetRegion(int value)
{
    m_region = value;
    refreshAll();
}

void TOstraDevMonthCalendarCollection::SetCalendarMode(TOstraDevMonthCalendarsMode value)
{
    m_mode = value;
    refreshAll();
}

void TOstraDevMonthCalendarCollection::SetSpace(int value)
{
    m_space = std::max(0, value);
    updateMinimumSize();
    if (m_laidOut)
        layoutCalendars();
}

void TOstraDevMonthCalendarCollection::SetCenterHor(bool value)
{
    m_centerHor = value;
    if (m_laidOut)
        layoutCalendars();
}

void TOstraDevMonthCalendarCollection::SetCenterVer(bool value)
{
    m_centerVer = value;
    if (m_laidOut)
        layoutCalendars();
}

// The first calendar does the insertion into the shared list, so this fails before the first
// layout. A day outside the shown months is still accepted and reported; it just needs no refresh.
bool TOstraDevMonthCalendarCollection::AddMultiSelectDay(TDateTime ADate)
{
    if (m_calendars.empty() || !m_calendars.front()->MultiSelectAdd(ADate))
        return false;
    for (TOstraDevMonthCalendar* c : m_calendars)
        if (c->IsDateInMonth(ADate)) {
            c->MultiSelectRefresh();
            break;
        }
    if (OnChange)
        OnChange(this, QString());
    return true;
}

bool TOstraDevMonthCalendarCollection::AddMultiSelectDaysStrings(const QStringList& AStrings)
{
    if (m_calendars.empty() || !m_calendars.front()->MultiSelectAddStrings(AStrings))
        return false;
    // Starts at 1 because the first calendar took the entries itself; the others share the list
    // and only need to redraw.
    for (size_t i = 1; i < m_calendars.size(); ++i)
        m_calendars[i]->MultiSelectRefresh();
    if (OnChange)
        OnChange(this, QString());
    return true;
}

TDateTime TOstraDevMonthCalendarCollection::GetMultiSelectDate(int AIndex) const
{
    if (AIndex < 0 || AIndex >= m_days.size())
        return 0;
    return DayTextToDate(m_days.at(AIndex));
}

// The list is emptied before the refresh because the calendars read it. OnChange fires and the
// result is true even if it was already empty.
bool TOstraDevMonthCalendarCollection::ClearMultiSelectDays()
{
    m_days.clear();
    for (TOstraDevMonthCalendar* c : m_calendars)
        c->MultiSelectRefresh();
    if (OnChange)
        OnChange(this, QString());
    return true;
}
