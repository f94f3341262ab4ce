#pragma once

#include "components/scheduler/ostradevschedulerdata.h"

#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// The scheduler's arithmetic: view ranges, time axis, grid sizes, the place of an appointment,
// the lanes of overlapping appointments, and turning a dropped or stretched box back into times.
// Positions along the time axis are page pixels; the day axis starts with the 40-pixel time line.

enum TOstraDevSchedulerType
{
    stCalendar, // time runs downwards, one column per day
    stPlaner    // time runs to the right, one row per day
};

enum TOstraDevSchedulerViewMode
{
    smDay,
    smWorkWeek,
    smCompleteWeek,
    smMonth
};

TDateTime SchedulerFirstDateOfView(TOstraDevSchedulerViewMode view, TDateTime date);
TDateTime SchedulerLastDateOfView(TOstraDevSchedulerViewMode view, TDateTime date);

// Time-axis scroll position of a time of day (one pixel on for any time after midnight).
int ScrollPosOfTime(int timeHourStep, TDateTime time);
int ScrollPosOfHour(int timeHourStep, int hour);
// The time of day at a time-axis position, not rounded; 0 for a step below 1.
TDateTime TimeOfScrollPos(int timeHourStep, int pos);
int HourOfScrollPos(int timeHourStep, int pos);

// Minutes rounded to the nearest multiple of five, capped at 55 (and the hour at 23).
bool RoundTimeMinutes(quint16 AHour, quint16 AMinute, TDateTime& AOutTime);
bool RoundATimeMinutes(TDateTime ATime, TDateTime& AOutTime);
// The rounded time of day at a time-axis position; false for a step below 1 or no valid time.
bool RoundedTimeOfPos(int timeHourStep, int pos, TDateTime& time);
// The times of a new appointment from `begin` (a time of day): an hour long, but ending within
// its day, and never under five minutes, the shortest appointment the calendar saves; late in
// the evening the begin moves back to the five-minute step that leaves that.
void NewTerminTimes(TDateTime begin, TDateTime& start, TDateTime& end);

struct TSchedulerGrid
{
    int TimeHourStep = 80; // raised to 60 when smaller
    int PageWidth = 0;
    int PageHeight = 0;
    int DaysColWidth = 0;
};

// The page of the calendar layout for a scroll box `boxWidth` wide; `vScrollWidth` is the
// width of its vertical scroll bar when shown, else 0.
TSchedulerGrid CalendarGridOf(int boxWidth, int vScrollWidth, TOstraDevSchedulerViewMode view, TDateTime date,
                              int timeHourStep);
// The planner layout (no month view): `boxHeight` and the horizontal bar's height when shown.
TSchedulerGrid PlanerGridOf(int boxHeight, int hScrollHeight, TOstraDevSchedulerViewMode view,
                            int timeHourStep);

struct TTerminPlace
{
    bool Visible = false;
    int X = 0;     // page offset along the day axis
    int Start = 0; // page offsets along the time axis
    int End = 0;
};

TTerminPlace TerminPlaceOf(const TOstraDevTerminData& termin, TOstraDevSchedulerViewMode view,
                           TDateTime schedulerDate, int timeHourStep, int daysColWidth);

// A box as the side-by-side layout sees it: its times and its bounds in the scroll box.
struct TLaneBox
{
    const TOstraDevTerminData* Termin = nullptr;
    QRect Bounds;
    int TabLevel = 0;
    bool Visible = false;
};

// Lays out one day's boxes in lanes. `group` holds the visible boxes of the day (their bounds
// along the time axis already set); `x` is the day's offset along the day axis.
void ArrangeLanes(std::vector<TLaneBox*>& group, TOstraDevSchedulerType type, int x, int daysColWidth,
                  int colMarginWidth);

// Places `box` and lays out all visible boxes of its day in `boxes` (the scheduler's list);
// with `onlyClips` the box itself is left out of the lanes.
struct TSchedulerView
{
    TOstraDevSchedulerType Type = stCalendar;
    TOstraDevSchedulerViewMode View = smCompleteWeek;
    TDateTime SchedulerDate = 0;
    int TimeHourStep = 80;
    int DaysColWidth = 0;
    int ColMarginWidth = 3;
    int ScrollPos = 0; // along the time axis
};
void SetTerminToPos(TLaneBox& box, const TSchedulerView& view);
void ArrangeTermin(std::vector<TLaneBox>& boxes, size_t index, const TSchedulerView& view, bool onlyClips);
// What UpdateTermine does to the boxes: every box hidden, then each placed with its day.
void ArrangeAllTermine(std::vector<TLaneBox>& boxes, const TSchedulerView& view, bool autoArrange);

// A box dropped after a drag. `box` is its bounds in page coordinates (scroll position added),
// `cursor` the mouse in page coordinates, `page` the page size.
struct TDropResult
{
    bool Accepted = false; // false: the box goes back to its place, no event
    bool Changed = false;  // the record takes Day, Start, End and NextRemember
    TDateTime Day = 0, Start = 0, End = 0, NextRemember = NullDate;
};
TDropResult DropTermin(const TOstraDevTerminData& termin, const TSchedulerView& view, const QRect& box,
                       QPoint cursor, QSize page);

// The new end after the grip was released at `endPos` (page coordinate along the time axis);
// nothing when it is under five minutes after the start or unchanged.
std::optional<TDateTime> ResizeTerminEnd(const TOstraDevTerminData& termin, int timeHourStep, int endPos);

// The appointment a double click on the page proposes, and the day it lies on (the scheduler
// keeps that day as its date), timed by NewTerminTimes as "Neuer Termin" is. Nothing before the
// first day column, below the day's last minute or while the grid has no room.
struct TProposal
{
    TOstraDevTerminData Termin;
    TDateTime Day = 0;
};
std::optional<TProposal> ProposeTermin(const TSchedulerView& view, QPoint pagePos);

// A mouse-down on the days bar at `coord` along the day axis.
struct TDaysBarResult
{
    bool Handled = false;     // OnChangeViewMode fires
    bool DateChanged = false; // SchedulerDate is set (rebuild) and DaysBarClickChange fires
    TOstraDevSchedulerViewMode View = smDay;
    TDateTime Date = 0;
};
TDaysBarResult DaysBarNavigation(const TSchedulerView& view, int coord, int pageExtent,
                                 Qt::MouseButton button);

// Boxes above and below the visible time range.
struct TStashInfo
{
    int Above = 0;
    int Below = 0;
    TDateTime UpTarget = NullDate; // the latest start among the boxes above
};
TStashInfo StashInfoOf(const std::vector<TLaneBox>& boxes, TOstraDevSchedulerType type, int scrollBoxExtent);
QString StashCountText(int count);

// The day headers of a week view, one for each of `days` days from `first`: "ddd, dd.mm.yy", or
// without the year on every day once one of them is wider than `room` (as `width` measures it),
// so that all headers of a view read alike.
QStringList WeekDayHeaders(TDateTime first, int days, int room,
                           const std::function<int(const QString&)>& width);
