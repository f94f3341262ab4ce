/*
 * Turns appointment times into boxes on a scrolled day grid, and mouse positions back into dates
 * and times, keeping no state between calls. The grid has to be sized first, because its
 * TimeHourStep and DaysColWidth feed the placement, drop and click functions. Placement runs from
 * TerminPlaceOf to the box bounds, and ArrangeLanes then shares a day's column among overlapping
 * boxes. The way back takes the time from RoundedTimeOfPos and the day from dayAt. Times of day
 * are compared as whole milliseconds, since equal times can differ in the last bits of a double.
 * Calendar and planner share the arithmetic with the two axes swapped.
 */
#include "components/scheduler/ostradevschedulercalc.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr qint64 kMsPerDay = 86400000;

qint64 msOfDay(TDateTime time)
{
    // Rounding comes before any division into minutes; truncating could turn a stored 08:00 into
    // 07:59. The modulo folds a fraction that rounds up to a full day back to 0.
    return std::llround((time - std::floor(time)) * double(kMsPerDay)) % kMsPerDay;
}

qint64 msOfMoment(TDateTime moment)
{
    // Keeps the days, unlike msOfDay, so distances across midnight can be computed.
    return std::llround(moment * double(kMsPerDay));
}

TDateTime fromMs(qint64 ms)
{
    return double(ms) / double(kMsPerDay);
}

// Offset of a time of day along the time axis; seconds are ignored.
int timeOffset(TDateTime time, int step)
{
    const qint64 minutes = msOfDay(time) / 60000;
    // The minutes are scaled apart from the full hours, so a full hour lands exactly on a multiple
    // of the step. With step 80, 09:30 gives 40 + 720 = 760.
    return int((minutes % 60) * step / 60 + (minutes / 60) * step);
}

bool isCalendar(TOstraDevSchedulerType type)
{
    return type == stCalendar;
}

// The day under a coordinate along the day axis.
TDateTime dayAt(const TSchedulerView& view, int a)
{
    // The day view has one column, so the coordinate does not matter. The other views divide by
    // DaysColWidth, which callers must have checked to be at least 1. With columns of 107, a = 260
    // gives 220 / 107 = 2, the third day.
    if (view.View == smDay)
        return DateOf(view.SchedulerDate);
    return DateOf(SchedulerFirstDateOfView(view.View, view.SchedulerDate)) + (a - 40) / view.DaysColWidth;
}

} // namespace

// The day view returns the date with its time of day still on it, so code that compares days wraps
// the result in DateOf.
TDateTime SchedulerFirstDateOfView(TOstraDevSchedulerViewMode view, TDateTime date)
{
    switch (view) {
    case smDay:
        return date;
    case smWorkWeek:
    case smCompleteWeek:
        return StartOfTheWeek(date);
    case smMonth:
        return StartOfTheMonth(date);
    }
    return date;
}

TDateTime SchedulerLastDateOfView(TOstraDevSchedulerViewMode view, TDateTime date)
{
    switch (view) {
    case smDay:
        return date;
    case smWorkWeek:
        return StartOfTheWeek(date) + 4;
    case smCompleteWeek:
        return EndOfTheWeek(date);
    case smMonth:
        return EndOfTheMonth(date);
    }
    return date;
}

int ScrollPosOfTime(int timeHourStep, TDateTime time)
{
    // With step 80, 08:30 gives 40 + 640 = 680 and so position 681, while midnight stays at 0.
    const qint64 minutes = msOfDay(time) / 60000;
    const int p = int(timeHourStep * (minutes % 60) / 60 + timeHourStep * (minutes / 60));
    return p > 0 ? p + 1 : p;
}

int ScrollPosOfHour(int timeHourStep, int hour)
{
    return hour * timeHourStep;
}

TDateTime TimeOfScrollPos(int timeHourStep, int pos)
{
    // Keeps a step of 0 out of the divisions below. A refused position reads as midnight, so the
    // caller cannot tell the two apart.
    if (timeHourStep < 1 || pos < 0)
        return 0;
    TDateTime t = 0;
    // With step 80, position 700 is hour 8 with 60 pixels left, and 60 * 60 / 80 = 45 makes it
    // 08:45.
    if (!TryEncodeTime(pos / timeHourStep, (pos % timeHourStep) * 60 / timeHourStep, 0, 0, t))
        return 0;
    return t;
}

int HourOfScrollPos(int timeHourStep, int pos)
{
    return timeHourStep < 1 ? 0 : pos / timeHourStep;
}

bool RoundTimeMinutes(quint16 AHour, quint16 AMinute, TDateTime& AOutTime)
{
    // Adding 2 before the integer division rounds to the nearest five: 12 gives 10 and 13 gives
    // 15. The cap means rounding never carries into the next hour, so 08:58 becomes 08:55.
    const int minute = std::min((AMinute + 2) / 5 * 5, 55);
    const int hour = std::min<int>(AHour, 23);
    return TryEncodeTime(hour, minute, 0, 0, AOutTime);
}

bool RoundATimeMinutes(TDateTime ATime, TDateTime& AOutTime)
{
    const qint64 minutes = msOfDay(ATime) / 60000;
    return RoundTimeMinutes(quint16(minutes / 60), quint16(minutes % 60), AOutTime);
}

bool RoundedTimeOfPos(int timeHourStep, int pos, TDateTime& time)
{
    if (timeHourStep < 1 || pos < 0)
        return false;
    // The cap protects the cast: an hour of 65536 would wrap to 0 in a quint16. RoundTimeMinutes
    // then lowers anything above 23.
    return RoundTimeMinutes(quint16(std::min(pos / timeHourStep, 0xFFFF)),
                            quint16((pos % timeHourStep) * 60 / timeHourStep), time);
}

void NewTerminTimes(TDateTime begin, TDateTime& start, TDateTime& end)
{
    constexpr qint64 minute = 60000;
    constexpr qint64 lastMinute = kMsPerDay - minute; // 23:59
    qint64 from = msOfDay(begin);
    const qint64 to = std::min(from + 60 * minute, lastMinute);
    // Beginning at 23:55, the end is cut to 23:59 and only four minutes remain, so the begin drops
    // from 23:54 to the five-minute step 23:50. A begin of 23:30 is left alone and just gets the
    // shorter end.
    if (to - from < 5 * minute)
        from = (to - 5 * minute) / (5 * minute) * (5 * minute);
    start = fromMs(from);
    end = fromMs(to);
}

TSchedulerGrid CalendarGridOf(int boxWidth, int vScrollWidth, TOstraDevSchedulerViewMode view, TDateTime date,
                              int timeHourStep)
{
    TSchedulerGrid g;
    g.TimeHourStep = std::max(60, timeHourStep);
    // The 41 pixels are the time line of 40 and one more before the first column. A box too narrow
    // for them gives 0 here, and in the views of several days a DaysColWidth of 0, which the drop
    // and click functions check for.
    int b = std::max(0, boxWidth - vScrollWidth - 41);
    int days = 1;
    switch (view) {
    case smDay:
        days = 1;
        break;
    case smWorkWeek:
        days = 5;
        break;
    case smCompleteWeek:
        days = 7;
        break;
    case smMonth:
        days = DaysInMonth(date);
        break;
    }
    // Drops the pixels that do not divide evenly, so the columns are equally wide. A box of 810
    // with a bar of 17 leaves 752; seven days cut that to 749, giving a page of 790 and columns of
    // 107.
    if (view != smDay)
        b -= b % days;
    g.PageWidth = b + 41;
    g.PageHeight = 24 * g.TimeHourStep;
    g.DaysColWidth = (g.PageWidth - 40) / days;
    return g;
}

TSchedulerGrid PlanerGridOf(int boxHeight, int hScrollHeight, TOstraDevSchedulerViewMode view,
                            int timeHourStep)
{
    TSchedulerGrid g;
    g.TimeHourStep = std::max(60, timeHourStep);
    int b = std::max(0, boxHeight - 41 - hScrollHeight);
    // A month passed in here gets seven rows, like the complete week.
    const int days = view == smDay ? 1 : view == smWorkWeek ? 5 : 7;
    b -= b % days;
    g.PageWidth = 24 * g.TimeHourStep;
    g.PageHeight = b + 41;
    g.DaysColWidth = (g.PageHeight - 40) / days;
    return g;
}

// X, Start and End are filled in even when the day lies outside the view, so callers must test
// Visible first. Offsets are page pixels; the scroll position is subtracted by the caller.
TTerminPlace TerminPlaceOf(const TOstraDevTerminData& termin, TOstraDevSchedulerViewMode view,
                           TDateTime schedulerDate, int timeHourStep, int daysColWidth)
{
    TTerminPlace place;
    const TDateTime day = DateOf(termin.Termin_Datum);
    const TDateTime first = DateOf(SchedulerFirstDateOfView(view, schedulerDate));
    switch (view) {
    case smDay:
        place.Visible = day == DateOf(schedulerDate);
        place.X = 41;
        break;
    case smWorkWeek:
    case smCompleteWeek:
        place.Visible = day >= first && day <= first + (view == smWorkWeek ? 4 : 6);
        // The weekday can serve as the column index because both week views begin at the start of
        // the week. With columns of 107 the third day starts at 2 * 107 + 41 = 255.
        place.X = (DayOfTheWeek(day) - 1) * daysColWidth + 41;
        break;
    case smMonth:
        place.Visible = day >= first && day <= DateOf(EndOfTheMonth(first));
        place.X = (DayOf(day) - 1) * daysColWidth + 41;
        break;
    }
    place.Start = timeOffset(termin.Termin_Beginn, timeHourStep);
    place.End = timeOffset(termin.Termin_Ende, timeHourStep);
    return place;
}

// Works in three steps: sort by start, push overlapping boxes into higher lanes, then turn lanes
// into positions and widen boxes with free room beside them. Changes the bounds along the day axis
// only and reorders `group`. An empty group is fine.
void ArrangeLanes(std::vector<TLaneBox*>& group, TOstraDevSchedulerType type, int x, int daysColWidth,
                  int colMarginWidth)
{
    std::sort(group.begin(), group.end(), [](const TLaneBox* a, const TLaneBox* b) {
        const qint64 sa = msOfDay(a->Termin->Termin_Beginn), sb = msOfDay(b->Termin->Termin_Beginn);
        if (sa != sb)
            return sa < sb;
        return msOfDay(a->Termin->Termin_Ende) < msOfDay(b->Termin->Termin_Ende);
    });
    for (TLaneBox* b : group)
        b->TabLevel = 0;

    int m = 0;
    for (;;) {
        // Each pass walks one lane in start order and pushes clashing boxes into the next, which
        // the following pass checks in turn. A pass without a move ends the loop, leaving m as the
        // highest lane. For 9-11, 10-12 and 11-13, the second box moves to lane 1 and the third
        // stays in lane 0.
        const int lane = m;
        qint64 runningEnd = 0;
        bool moved = false;
        for (TLaneBox* b : group) {
            if (b->TabLevel != lane)
                continue;
            // The strict comparison lets an appointment that begins exactly when the previous one
            // ends share its lane.
            if (runningEnd > msOfDay(b->Termin->Termin_Beginn)) {
                b->TabLevel = lane + 1;
                m = lane + 1;
                moved = true;
            } else {
                runningEnd = msOfDay(b->Termin->Termin_Ende);
            }
        }
        if (!moved)
            break;
    }

    // With a column of 107, a margin of 3 and two lanes, each lane gets 103 / 2 = 51 pixels.
    const int u = (daysColWidth - colMarginWidth - 1) / (m + 1);
    const bool calendar = isCalendar(type);
    for (TLaneBox* b : group) {
        const int p = b->TabLevel * u + x;
        // Lanes before the last give up one pixel as a gap to their neighbour.
        const int v = b->TabLevel < m ? u - 1 : u;
        if (calendar) {
            b->Bounds.moveLeft(p);
            b->Bounds.setWidth(v);
        } else {
            b->Bounds.moveTop(p);
            b->Bounds.setHeight(v);
        }
        b->Visible = true;
    }

    // A box that no later lane overlaps takes the room of the lanes right of it.
    for (TLaneBox* b : group) {
        if (b->TabLevel >= m)
            continue;
        QRect wide = b->Bounds;
        if (calendar)
            wide.setWidth((daysColWidth - 1) / (b->TabLevel + 1));
        else
            wide.setHeight((daysColWidth - 1) / (b->TabLevel + 1));
        // Tests the pixel bounds, not the times, so the time axis must be set beforehand. A short
        // appointment stretched to the minimum height can therefore block a widening although the
        // times do not overlap.
        const bool blocked = std::any_of(group.begin(), group.end(), [&](const TLaneBox* o) {
            return o->TabLevel > b->TabLevel && o->Bounds.intersects(wide);
        });
        if (blocked)
            continue;
        // The room depends on the box's own lane: lane 0 gets the whole column less the margin,
        // lane 1 half of it. With three lanes in a column of 107 and a margin of 3, a free box in
        // lane 1 grows from 33 to 51 pixels.
        const int extent = (daysColWidth - colMarginWidth - 1) / (b->TabLevel + 1);
        if (calendar)
            b->Bounds.setWidth(extent);
        else
            b->Bounds.setHeight(extent);
    }
}

// Gives the box the full column without regard to its neighbours, so overlapping appointments
// cover each other. Bounds are relative to the scroll box, and a box outside the view is hidden
// with its old bounds kept.
void SetTerminToPos(TLaneBox& box, const TSchedulerView& view)
{
    const TTerminPlace place =
        TerminPlaceOf(*box.Termin, view.View, view.SchedulerDate, view.TimeHourStep, view.DaysColWidth);
    if (!place.Visible) {
        box.Visible = false;
        return;
    }
    if (isCalendar(view.Type))
        box.Bounds = QRect(place.X, place.Start - view.ScrollPos, view.DaysColWidth - 1,
                           std::max(place.End - place.Start, 19));
    else
        box.Bounds =
            QRect(place.Start - view.ScrollPos, place.X, place.End - place.Start, view.DaysColWidth - 1);
    box.Visible = true;
}

void ArrangeTermin(std::vector<TLaneBox>& boxes, size_t index, const TSchedulerView& view, bool onlyClips)
{
    if (index >= boxes.size())
        return;
    TLaneBox& box = boxes[index];
    const TTerminPlace place =
        TerminPlaceOf(*box.Termin, view.View, view.SchedulerDate, view.TimeHourStep, view.DaysColWidth);
    if (!place.Visible) {
        box.Visible = false;
        return;
    }
    // The time axis is set before the lanes are laid out, because ArrangeLanes compares these
    // bounds when it widens boxes.
    if (isCalendar(view.Type)) {
        box.Bounds.moveTop(place.Start - view.ScrollPos);
        box.Bounds.setHeight(std::max(place.End - place.Start, 19));
    } else {
        box.Bounds.moveLeft(place.Start - view.ScrollPos);
        box.Bounds.setWidth(place.End - place.Start);
    }
    const TDateTime day = DateOf(box.Termin->Termin_Datum);
    // The pointers lead into `boxes`, which must not grow or shrink until ArrangeLanes returns.
    // Grouping by day is needed because the lanes share one place.X.
    std::vector<TLaneBox*> group;
    for (size_t i = 0; i < boxes.size(); ++i)
        if (i != index && boxes[i].Visible && DateOf(boxes[i].Termin->Termin_Datum) == day)
            group.push_back(&boxes[i]);
    // Left out of the group, the box keeps its position along the day axis and its Visible flag,
    // while its neighbours close up as if it were gone.
    if (!onlyClips)
        group.push_back(&box);
    ArrangeLanes(group, view.Type, place.X, view.DaysColWidth, view.ColMarginWidth);
}

void ArrangeAllTermine(std::vector<TLaneBox>& boxes, const TSchedulerView& view, bool autoArrange)
{
    // Hiding comes first because ArrangeTermin groups the visible boxes of a day; one not placed
    // yet would join with bounds from an earlier layout. Each box placed lays out its day again,
    // so the lanes are final after the day's last box.
    for (TLaneBox& b : boxes)
        b.Visible = false;
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (autoArrange)
            ArrangeTermin(boxes, i, view, false);
        else
            SetTerminToPos(boxes[i], view);
    }
}

// Has three outcomes: refused, accepted without a change, or accepted with new times. The day
// comes from the cursor, but the start comes from the leading edge of the box, so where the box
// was grabbed does not shift the time.
TDropResult DropTermin(const TOstraDevTerminData& termin, const TSchedulerView& view, const QRect& box,
                       QPoint cursor, QSize page)
{
    TDropResult r;
    const bool calendar = isCalendar(view.Type);
    if (view.DaysColWidth < 1 || view.TimeHourStep < 1)
        return r;
    if (calendar ? cursor.x() >= page.width() - 2 : cursor.y() >= page.height() - 2)
        return r;
    int a = calendar ? cursor.x() : cursor.y();
    const int pos = calendar ? box.top() : box.left();
    // A drop on the time line, or before it with a negative coordinate, counts as the first day;
    // otherwise dayAt could return a day before the view.
    if (a <= 40)
        a = 41;
    TDateTime start = 0;
    // A box whose leading edge lies before the page has a negative position and is refused here.
    if (!RoundedTimeOfPos(view.TimeHourStep, pos, start))
        return r;
    r.Accepted = true;
    r.Start = start;
    r.Day = dayAt(view, a);

    // The record keeps its own duration; the box is never shorter than 19 pixels, so its
    // length would stretch short appointments.
    const qint64 duration = msOfDay(termin.Termin_Ende) - msOfDay(termin.Termin_Beginn);
    const qint64 endMs = msOfDay(start) + std::max<qint64>(0, duration);
    // An appointment may not reach midnight: 90 minutes dropped at 23:00 would end at 00:30, so
    // the result is accepted but Changed stays false.
    if (endMs >= kMsPerDay)
        return r;
    r.End = fromMs(endMs);
    r.Changed = true;

    r.NextRemember = termin.NextRemember;
    if (!IsNullDate(termin.NextRemember)) {
        // A reminder before the start keeps its whole distance to it, days included.
        const qint64 oldStart = msOfMoment(DateOf(termin.Termin_Datum)) + msOfDay(termin.Termin_Beginn);
        const qint64 lead = oldStart - msOfMoment(termin.NextRemember);
        const qint64 newStart = msOfMoment(r.Day) + msOfDay(start);
        // A reminder at 09:30 for a 10:00 start has a lead of 30 minutes; dropped at 14:00 the
        // next day, it moves to 13:30 that day. A reminder at or after the old start is set to the
        // new start.
        r.NextRemember = fromMs(lead > 0 ? newStart - lead : newStart);
    }
    return r;
}

std::optional<TDateTime> ResizeTerminEnd(const TOstraDevTerminData& termin, int timeHourStep, int endPos)
{
    TDateTime end = 0;
    if (!RoundedTimeOfPos(timeHourStep, endPos, end))
        return std::nullopt;
    // The check uses the rounded end. With step 80 and a start of 09:00, releasing at 724 gives
    // 09:05 and passes, while 722 rounds to 09:00 and is refused.
    if (msOfDay(end) < msOfDay(termin.Termin_Beginn) + 300000)
        return std::nullopt;
    if (msOfDay(end) == msOfDay(termin.Termin_Ende))
        return std::nullopt;
    return end;
}

std::optional<TProposal> ProposeTermin(const TSchedulerView& view, QPoint pagePos)
{
    if (view.DaysColWidth < 1 || view.TimeHourStep < 1)
        return std::nullopt;
    const bool calendar = isCalendar(view.Type);
    const int a = calendar ? pagePos.x() : pagePos.y();
    const int p = calendar ? pagePos.y() : pagePos.x();
    if (a < 41 || p < 0)
        return std::nullopt;
    TDateTime time = 0;
    // Positions past the last hour have to be refused here, because RoundTimeMinutes would cap the
    // hour at 23 and still return a time.
    if (p >= 24 * view.TimeHourStep || !RoundedTimeOfPos(view.TimeHourStep, p, time))
        return std::nullopt;
    TProposal proposal;
    proposal.Day = dayAt(view, a);
    TOstraDevTerminData& t = proposal.Termin;
    t.Source_ID = QStringLiteral("KA");
    t.Termin_Datum = proposal.Day;
    // Starts from the rounded time: with step 80, a click at 700 proposes 08:45 to 09:45, and one
    // that rounds to 23:55 proposes 23:50 to 23:59.
    NewTerminTimes(time, t.Termin_Beginn, t.Termin_Ende);
    t.NextRemember = NullDate;
    t.DisplayText = QStringLiteral("Neuer Termin");
    return proposal;
}

TDaysBarResult DaysBarNavigation(const TSchedulerView& view, int coord, int pageExtent,
                                 Qt::MouseButton button)
{
    TDaysBarResult r;
    if (view.DaysColWidth < 1 || coord <= 40 || coord >= pageExtent)
        return r;
    r.Handled = true;
    r.View = view.View;
    const int index = (coord - 40) / view.DaysColWidth;
    const bool calendar = isCalendar(view.Type);
    const bool left = button == Qt::LeftButton;
    const bool right = button == Qt::RightButton;
    // In the calendar the left button cycles month, week, day and back to month, and the right
    // button runs the other way round. Coming from day or month, the week is the complete one.
    // Where the planner would need a month, the early return leaves Handled true and DateChanged
    // false. Any other button keeps the view but still sets the date.
    switch (view.View) {
    case smDay:
        r.Date = view.SchedulerDate;
        if (left && calendar)
            r.View = smMonth;
        else if (right)
            r.View = smCompleteWeek;
        else if (left)
            return r; // the planner has no month view
        break;
    case smWorkWeek:
    case smCompleteWeek:
        r.Date = DateOf(SchedulerFirstDateOfView(view.View, view.SchedulerDate)) + index;
        if (left)
            r.View = smDay;
        else if (right && calendar)
            r.View = smMonth;
        else if (right)
            return r;
        break;
    case smMonth:
        r.Date = DateOf(SchedulerFirstDateOfView(view.View, view.SchedulerDate)) + index;
        if (left)
            r.View = smCompleteWeek;
        else if (right)
            r.View = smDay;
        break;
    }
    r.DateChanged = true;
    return r;
}

// Expects bounds relative to the scroll box. Visible is not looked at, so the caller decides which
// boxes count by what it passes in. A box that is partly in view counts on neither side.
TStashInfo StashInfoOf(const std::vector<TLaneBox>& boxes, TOstraDevSchedulerType type, int scrollBoxExtent)
{
    TStashInfo info;
    const bool calendar = isCalendar(type);
    for (const TLaneBox& b : boxes) {
        const int lead = calendar ? b.Bounds.top() : b.Bounds.left();
        const int extent = calendar ? b.Bounds.height() : b.Bounds.width();
        if (lead + extent <= 0) {
            ++info.Above;
            const TDateTime begin = b.Termin->Termin_Beginn;
            // Compares times of day only, so boxes of different days compete: with 07:00 and 08:30
            // above, the target is 08:30, the start nearest to the visible range.
            if (IsNullDate(info.UpTarget) || msOfDay(begin) > msOfDay(info.UpTarget))
                info.UpTarget = begin;
        } else if (lead >= scrollBoxExtent) {
            ++info.Below;
        }
    }
    return info;
}

QString StashCountText(int count)
{
    if (count <= 0)
        return {};
    if (count == 1)
        return QStringLiteral("1 Termin außerhalb des sichtbaren Bereichs");
    return QString::number(count) + QStringLiteral(" Termine außerhalb des sichtbaren Bereichs");
}

QStringList WeekDayHeaders(TDateTime first, int days, int room,
                           const std::function<int(const QString&)>& width)
{
    QStringList headers;
    bool tooWide = false;
    for (int d = 0; d < days; ++d) {
        headers << FormatDateTime(QStringLiteral("ddd, dd.mm.yy"), first + d);
        // Once one header is too wide the rest are not measured, since the outcome is settled.
        tooWide = tooWide || width(headers.last()) > room;
    }
    if (tooWide)
        for (QString& header : headers)
            header.chop(2);
    return headers;
}
