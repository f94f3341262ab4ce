/*
 * Exercises the scheduler's layout and editing arithmetic with plain numbers, without opening a
 * window. Fixed dates, pixel positions and mouse points go into the calculation functions, and the
 * results are compared with values worked out by hand. Most cases share one set of measures: a
 * 41-pixel time line, then day columns of 100 pixels, with 80 pixels to the hour. The lane tests
 * fill a vector of records first and then boxes pointing into it, so the records must outlive the
 * boxes and stay where they are. The dialog test instead runs against scripted answers and reads
 * back what was shown.
 */
#include "components/scheduler/ostradevschedulercalc.h"
#include "components/scheduler/ostradevschedulerdialogs.h"
#include "support/printers.h"
#include "support/scripteddialogs.h"

#include <gtest/gtest.h>

namespace {

// A time of day without a date: a full moment is written as day + T(h, m), as the reminder cases
// do.
TDateTime T(int h, int m)
{
    return EncodeTime(h, m, 0, 0);
}

// Day and times go into separate fields, so begin and end are bare times of day. NextRemember is
// left alone; the drop test relies on it then counting as "no reminder".
TOstraDevTerminData termin(TDateTime day, TDateTime begin, TDateTime end, const char* id = "")
{
    TOstraDevTerminData t;
    t.Termin_ID = QString::fromLatin1(id);
    t.Termin_Datum = day;
    t.Termin_Beginn = begin;
    t.Termin_Ende = end;
    return t;
}

// Wednesday 15 May 2024, whole week, 80 pixels an hour, columns of 100 pixels.
TSchedulerView weekView()
{
    TSchedulerView v;
    v.View = smCompleteWeek;
    v.SchedulerDate = EncodeDate(2024, 5, 15);
    v.TimeHourStep = 80;
    // Together with the 41-pixel time line, seven such columns make 741 pixels, the page width
    // used in the drop and day bar tests.
    v.DaysColWidth = 100;
    // Kept free at the right of a column when lanes are laid out: a lone box gets 96 of the 100
    // pixels, but 99 without the automatic layout.
    v.ColMarginWidth = 3;
    return v;
}

} // namespace

TEST(SchedulerCalc, ViewRanges)
{
    const TDateTime wed = EncodeDate(2024, 5, 15);
    EXPECT_EQ(SchedulerFirstDateOfView(smDay, wed), wed);
    EXPECT_EQ(SchedulerLastDateOfView(smDay, wed), wed);
    EXPECT_EQ(SchedulerFirstDateOfView(smWorkWeek, wed), EncodeDate(2024, 5, 13));
    EXPECT_EQ(SchedulerLastDateOfView(smWorkWeek, wed), EncodeDate(2024, 5, 17));
    // 19 May 2024 is a Sunday. Weeks start on Monday, so it still belongs to the week of the 13th.
    EXPECT_EQ(SchedulerFirstDateOfView(smCompleteWeek, EncodeDate(2024, 5, 19)), EncodeDate(2024, 5, 13));
    // Comparing the text checks the calendar day only; a time part in the result would not show
    // here.
    EXPECT_EQ(DateToStr(SchedulerLastDateOfView(smCompleteWeek, wed)), QStringLiteral("19.05.2024"));
    EXPECT_EQ(SchedulerFirstDateOfView(smMonth, wed), EncodeDate(2024, 5, 1));
    EXPECT_EQ(DateToStr(SchedulerLastDateOfView(smMonth, wed)), QStringLiteral("31.05.2024"));
}

TEST(SchedulerCalc, TimeAxis)
{
    EXPECT_EQ(ScrollPosOfTime(80, T(0, 0)), 0);
    // 9.5 hours at 80 pixels are 760, and the expected position is one more, while midnight stays
    // at 0. Reading 761 back must give 9:30 again, so the two directions have to be changed
    // together.
    EXPECT_EQ(ScrollPosOfTime(80, T(9, 30)), 761);
    EXPECT_EQ(ScrollPosOfHour(80, 8), 640);
    EXPECT_EQ(TimeOfScrollPos(80, 761), T(9, 30));
    // An hour height of zero must give time 0 instead of a division by zero.
    EXPECT_EQ(TimeOfScrollPos(0, 761), 0.0);
    EXPECT_EQ(HourOfScrollPos(80, 761), 9);

    // Minutes go to the nearest five, but never up into the next hour: 9:58 would round to 10:00
    // and stays at 9:55. An hour beyond the day is cut to 23, so 25:10 becomes 23:10.
    const struct
    {
        int h, m, rh, rm;
    } rounding[] = {{9, 0, 9, 0},   {9, 2, 9, 0},   {9, 3, 9, 5},
                    {9, 57, 9, 55}, {9, 58, 9, 55}, {25, 10, 23, 10}};
    for (const auto& r : rounding) {
        TDateTime out = 0;
        ASSERT_TRUE(RoundTimeMinutes(quint16(r.h), quint16(r.m), out));
        EXPECT_EQ(out, T(r.rh, r.rm)) << r.h << ":" << r.m;
    }
    TDateTime out = 0;
    // The variant taking a whole time: 14:23:40 goes to 14:25.
    EXPECT_TRUE(RoundATimeMinutes(EncodeTime(14, 23, 40, 0), out));
    EXPECT_EQ(out, T(14, 25));
}

TEST(SchedulerCalc, GridSizes)
{
    const TDateTime may = EncodeDate(2024, 5, 15);
    // Column widths are whole pixels and the page shrinks to fit them. With a 17-pixel scroll bar,
    // 741 - 17 - 41 = 683 gives seven columns of 97, and the page becomes 679 + 41 = 720. An hour
    // step of 50 still yields a height of 1440, which is 24 times 60, not 1200. A box narrower
    // than the time line leaves a page of 41 and columns of 0, the width later calls must cope
    // with.
    const struct
    {
        int boxWidth, scrollBar;
        TOstraDevSchedulerViewMode view;
        int step;
        int pageWidth, pageHeight, colWidth;
    } cases[] = {
        {741, 0, smCompleteWeek, 80, 741, 1920, 100}, {741, 17, smCompleteWeek, 80, 720, 1920, 97},
        {741, 0, smWorkWeek, 50, 741, 1440, 140},     {741, 0, smDay, 80, 741, 1920, 701},
        {741, 0, smMonth, 80, 723, 1920, 22}, // 31 days: 700 cut to 682
        {30, 0, smCompleteWeek, 80, 41, 1920, 0},
    };
    for (const auto& c : cases) {
        const TSchedulerGrid g = CalendarGridOf(c.boxWidth, c.scrollBar, c.view, may, c.step);
        EXPECT_EQ(g.PageWidth, c.pageWidth) << c.boxWidth << " view " << c.view;
        EXPECT_EQ(g.PageHeight, c.pageHeight);
        EXPECT_EQ(g.DaysColWidth, c.colWidth) << c.boxWidth << " view " << c.view;
    }
    // The planner swaps the axes: time runs across, 24 * 80 = 1920, and DaysColWidth is the height
    // of a day's row. 400 - 17 - 41 = 342 leaves 48 for each of seven rows.
    const TSchedulerGrid p = PlanerGridOf(400, 17, smCompleteWeek, 80);
    EXPECT_EQ(p.PageWidth, 1920);
    EXPECT_EQ(p.PageHeight, 336 + 41); // 342 cut to whole weeks
    EXPECT_EQ(p.DaysColWidth, 48);
}

TEST(SchedulerCalc, PlaceOfARecord)
{
    const TOstraDevTerminData fri = termin(EncodeDate(2024, 5, 17), T(9, 30), T(10, 45));
    // Friday is the fifth day, so X = 4 * 100 + 41 = 441. Start and End are plain time positions,
    // 9.5 * 80 = 760 and 10.75 * 80 = 860, without the extra pixel of ScrollPosOfTime.
    const TTerminPlace week = TerminPlaceOf(fri, smCompleteWeek, EncodeDate(2024, 5, 13), 80, 100);
    EXPECT_TRUE(week.Visible);
    EXPECT_EQ(week.X, 441);
    EXPECT_EQ(week.Start, 760);
    EXPECT_EQ(week.End, 860);
    EXPECT_FALSE(TerminPlaceOf(fri, smDay, EncodeDate(2024, 5, 16), 80, 100).Visible);
    // The date passed need not be the first of the range: from 2 May the column still counts from
    // the 1st, which puts the 17th at index 16.
    EXPECT_EQ(TerminPlaceOf(fri, smMonth, EncodeDate(2024, 5, 2), 80, 22).X, 16 * 22 + 41);
    const TOstraDevTerminData sat = termin(EncodeDate(2024, 5, 18), T(9, 0), T(10, 0));
    EXPECT_FALSE(TerminPlaceOf(sat, smWorkWeek, EncodeDate(2024, 5, 15), 80, 100).Visible);
    EXPECT_TRUE(TerminPlaceOf(sat, smCompleteWeek, EncodeDate(2024, 5, 15), 80, 100).Visible);
}

TEST(SchedulerCalc, LanesSideBySide)
{
    // A and B overlap and share the column; C stands apart and keeps the full width.
    const TDateTime day = EncodeDate(2024, 5, 13);
    std::vector<TOstraDevTerminData> records{termin(day, T(9, 0), T(10, 0), "A"),
                                             termin(day, T(9, 30), T(10, 30), "B"),
                                             termin(day, T(11, 0), T(12, 0), "C")};
    std::vector<TLaneBox> boxes(records.size());
    for (size_t i = 0; i < records.size(); ++i)
        boxes[i].Termin = &records[i];
    ArrangeAllTermine(boxes, weekView(), true);
    const struct
    {
        // Lane 0 covers 41 to 87, one pixel stays free, and lane 1 runs from 89 for 48 pixels.
        // Both layouts end at the same edge: 89 + 48 = 41 + 96.
        int lane, left, width;
    } expected[] = {{0, 41, 47}, {1, 89, 48}, {0, 41, 96}};
    for (size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_TRUE(boxes[i].Visible);
        EXPECT_EQ(boxes[i].TabLevel, expected[i].lane) << i;
        EXPECT_EQ(boxes[i].Bounds.left(), expected[i].left) << i;
        EXPECT_EQ(boxes[i].Bounds.width(), expected[i].width) << i;
    }
    EXPECT_EQ(boxes[0].Bounds.top(), 720);
    EXPECT_EQ(boxes[0].Bounds.height(), 80);

    // Touching boxes share a lane.
    records[2] = termin(day, T(10, 0), T(11, 0), "C");
    ArrangeAllTermine(boxes, weekView(), true);
    EXPECT_EQ(boxes[0].TabLevel, 0);
    EXPECT_EQ(boxes[1].TabLevel, 1);
    EXPECT_EQ(boxes[2].TabLevel, 0);

    // Left out of the lanes, a box takes its times only; the others close up.
    ArrangeTermin(boxes, 1, weekView(), true);
    ArrangeTermin(boxes, 1, weekView(), true);
    // With B out, A and C only touch, so a single lane is left and A is back at the full 96
    // pixels.
    EXPECT_EQ(boxes[0].Bounds.width(), 96);

    // Without the automatic layout every box takes the whole column.
    ArrangeAllTermine(boxes, weekView(), false);
    EXPECT_EQ(boxes[1].Bounds, QRect(41, 760, 99, 80));
}

TEST(SchedulerCalc, ShortBoxesAndThePlanner)
{
    const TDateTime day = EncodeDate(2024, 5, 14);
    TOstraDevTerminData five = termin(day, T(9, 0), T(9, 5));
    std::vector<TLaneBox> boxes(1);
    boxes[0].Termin = &five;
    ArrangeAllTermine(boxes, weekView(), true);
    // Five minutes are under 7 pixels at this scale; the calendar draws such a box 19 pixels high,
    // so its height no longer tells its duration.
    EXPECT_EQ(boxes[0].Bounds.height(), 19);
    EXPECT_EQ(boxes[0].Bounds.left(), 141);

    TSchedulerView planer = weekView();
    planer.Type = stPlaner;
    planer.ScrollPos = 600;
    ArrangeAllTermine(boxes, planer, true);
    // The planner turns the box: x is the time position less the scroll position, y the row of the
    // day. The minimum length does not apply here, so five minutes stay 6 pixels wide.
    EXPECT_EQ(boxes[0].Bounds, QRect(720 - 600, 141, 6, 96));
}

TEST(SchedulerCalc, DropKeepsTheDurationAndMovesTheReminder)
{
    const TDateTime mon = EncodeDate(2024, 5, 13);
    TOstraDevTerminData t = termin(mon, T(9, 0), T(9, 5));
    const TSchedulerView v = weekView();
    const QSize page(741, 1920);
    // Thursday (x 341..440), the box's top at 14:00; the box is 19 pixels long.
    TDropResult r = DropTermin(t, v, QRect(341, 1120, 99, 19), {380, 1130}, page);
    ASSERT_TRUE(r.Accepted);
    ASSERT_TRUE(r.Changed);
    EXPECT_EQ(r.Day, EncodeDate(2024, 5, 16));
    EXPECT_EQ(r.Start, T(14, 0));
    EXPECT_EQ(r.End, T(14, 5));
    EXPECT_TRUE(IsNullDate(r.NextRemember));

    // A reminder keeps its distance to the start: 18:00 the evening before is 15 hours ahead of
    // 9:00, and 15 hours ahead of Thursday 14:00 is Wednesday 23:00. One lying after the start is
    // pulled to the new start.
    const struct
    {
        TDateTime reminder;
        TDateTime expected;
        const char* why;
    } reminders[] = {
        {mon + T(8, 30), EncodeDate(2024, 5, 16) + T(13, 30), "30 minutes before"},
        {mon - 1 + T(18, 0), EncodeDate(2024, 5, 15) + T(23, 0), "the evening before"},
        {mon + T(9, 0), EncodeDate(2024, 5, 16) + T(14, 0), "at the start"},
        {mon + T(10, 0), EncodeDate(2024, 5, 16) + T(14, 0), "after the start"},
    };
    for (const auto& c : reminders) {
        t.NextRemember = c.reminder;
        r = DropTermin(t, v, QRect(341, 1120, 99, 19), {380, 1130}, page);
        // Date-times are fractions of a day, and sums of them may differ in the last bits; 1e-9 of
        // a day is under a tenth of a millisecond.
        EXPECT_NEAR(r.NextRemember, c.expected, 1e-9)
            << c.why << ": " << DateTimeToStr(r.NextRemember).toStdString();
    }

    // Past the right edge of the page: back to the old place.
    EXPECT_FALSE(DropTermin(t, v, QRect(341, 1120, 99, 19), {739, 1130}, page).Accepted);
    // The time line counts as the first day.
    EXPECT_EQ(DropTermin(t, v, QRect(0, 1120, 99, 19), {10, 1130}, page).Day, mon);
    // An end past midnight keeps the record as it was.
    t.Termin_Ende = T(11, 0);
    r = DropTermin(t, v, QRect(341, 1860, 99, 60), {380, 1870}, page);
    EXPECT_TRUE(r.Accepted);
    EXPECT_FALSE(r.Changed);
}

TEST(SchedulerCalc, ResizeEnd)
{
    const TOstraDevTerminData t = termin(EncodeDate(2024, 5, 13), T(9, 0), T(10, 0));
    EXPECT_EQ(ResizeTerminEnd(t, 80, 880), std::optional<TDateTime>(T(11, 0)));
    EXPECT_EQ(ResizeTerminEnd(t, 80, 722), std::nullopt); // 09:01 rounds to 09:00: under five minutes
    // 727 is a little past 9:05 and rounds to it: exactly five minutes is the shortest duration
    // allowed.
    EXPECT_EQ(ResizeTerminEnd(t, 80, 727), std::optional<TDateTime>(T(9, 5)));
    EXPECT_EQ(ResizeTerminEnd(t, 80, 800), std::nullopt); // unchanged
    // Without an hour height there is no time to read from the position, so no new end is given.
    EXPECT_EQ(ResizeTerminEnd(t, 0, 800), std::nullopt);
}

TEST(SchedulerCalc, DoubleClickProposal)
{
    TSchedulerView v = weekView();
    // 22:59 in the Tuesday column.
    auto p = ProposeTermin(v, {150, 22 * 80 + 78});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Day, EncodeDate(2024, 5, 14));
    EXPECT_EQ(p->Termin.Termin_Beginn, T(22, 55));
    EXPECT_NEAR(p->Termin.Termin_Ende, T(23, 55), 1e-9);
    EXPECT_EQ(p->Termin.Source_ID, QStringLiteral("KA"));
    EXPECT_EQ(p->Termin.DisplayText, QStringLiteral("Neuer Termin"));
    EXPECT_TRUE(IsNullDate(p->Termin.NextRemember));

    // The last hour of the day: an hour, but within the day, as "Neuer Termin" proposes it.
    const struct
    {
        int pos;
        TDateTime begin, end;
    } late[] = {{23 * 80, T(23, 0), T(23, 59)},
                {23 * 80 + 13, T(23, 10), T(23, 59)},
                {23 * 80 + 79, T(23, 50), T(23, 59)}};
    for (const auto& c : late) {
        p = ProposeTermin(v, {150, c.pos});
        ASSERT_TRUE(p) << c.pos;
        EXPECT_EQ(p->Day, EncodeDate(2024, 5, 14));
        EXPECT_NEAR(p->Termin.Termin_Beginn, c.begin, 1e-9) << c.pos;
        EXPECT_NEAR(p->Termin.Termin_Ende, c.end, 1e-9) << c.pos;
    }
    EXPECT_FALSE(ProposeTermin(v, {150, 24 * 80})); // below the day
    EXPECT_FALSE(ProposeTermin(v, {40, 800}));      // the time line
    // Zero widths and zero hour steps would be divisors, so each must give no proposal.
    v.DaysColWidth = 0;                             // no room for the days
    EXPECT_FALSE(ProposeTermin(v, {150, 800}));
    v.DaysColWidth = 100;
    v.TimeHourStep = 0;
    EXPECT_FALSE(ProposeTermin(v, {150, 800}));

    TSchedulerView day = weekView();
    day.View = smDay;
    day.DaysColWidth = 700;
    // In the day view the single column stands for SchedulerDate itself, wherever it is clicked.
    p = ProposeTermin(day, {600, 800});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Day, EncodeDate(2024, 5, 15));
}

TEST(SchedulerCalc, DaysBarNavigation)
{
    const TDateTime wed = EncodeDate(2024, 5, 15);
    // In the calendar, the left button goes from day to month, month to week and week to day; the
    // right button goes the other way round. Leaving a week or month takes the clicked column as
    // the new date, here the second: 14 May or 2 May. For the planner the click counts as handled
    // but changes nothing, so the last two values of those rows are not compared.
    const struct
    {
        TOstraDevSchedulerType type;
        TOstraDevSchedulerViewMode view;
        Qt::MouseButton button;
        bool dateChanged;
        TOstraDevSchedulerViewMode result;
        TDateTime date;
    } cases[] = {
        {stCalendar, smDay, Qt::LeftButton, true, smMonth, wed},
        {stPlaner, smDay, Qt::LeftButton, false, smDay, 0},
        {stCalendar, smDay, Qt::RightButton, true, smCompleteWeek, wed},
        {stCalendar, smCompleteWeek, Qt::LeftButton, true, smDay, EncodeDate(2024, 5, 14)},
        {stCalendar, smWorkWeek, Qt::RightButton, true, smMonth, EncodeDate(2024, 5, 14)},
        {stPlaner, smWorkWeek, Qt::RightButton, false, smWorkWeek, 0},
        {stCalendar, smMonth, Qt::LeftButton, true, smCompleteWeek, EncodeDate(2024, 5, 2)},
        {stCalendar, smMonth, Qt::RightButton, true, smDay, EncodeDate(2024, 5, 2)},
    };
    for (const auto& c : cases) {
        TSchedulerView v = weekView();
        v.Type = c.type;
        v.View = c.view;
        const TDaysBarResult r = DaysBarNavigation(v, 150, 741, c.button);
        EXPECT_TRUE(r.Handled);
        EXPECT_EQ(r.DateChanged, c.dateChanged) << c.type << " " << c.view;
        if (c.dateChanged) {
            EXPECT_EQ(r.View, c.result) << c.type << " " << c.view;
            EXPECT_EQ(r.Date, c.date) << c.type << " " << c.view;
        }
    }
    TSchedulerView v = weekView();
    EXPECT_FALSE(DaysBarNavigation(v, 40, 741, Qt::LeftButton).Handled);
    // The width is an exclusive bound: x equal to 741 is already outside the bar.
    EXPECT_FALSE(DaysBarNavigation(v, 741, 741, Qt::LeftButton).Handled);
    v.DaysColWidth = 0;
    EXPECT_FALSE(DaysBarNavigation(v, 150, 741, Qt::LeftButton).Handled);
}

TEST(SchedulerCalc, IndicatorsCountBoxesOutOfView)
{
    const TDateTime day = EncodeDate(2024, 5, 13);
    std::vector<TOstraDevTerminData> records{termin(day, T(6, 0), T(7, 0)), termin(day, T(7, 0), T(8, 0)),
                                             termin(day, T(12, 0), T(13, 0)),
                                             termin(day, T(20, 0), T(21, 0))};
    std::vector<TLaneBox> boxes(records.size());
    for (size_t i = 0; i < records.size(); ++i)
        boxes[i].Termin = &records[i];
    TSchedulerView v = weekView();
    v.ScrollPos = 640; // 08:00 at the top
    ArrangeAllTermine(boxes, v, true);
    // The visible part is 400 pixels from 640, so 08:00 to 13:00. The box from 12:00 to 13:00 ends
    // exactly on the lower edge and counts as visible.
    const TStashInfo info = StashInfoOf(boxes, stCalendar, 400);
    EXPECT_EQ(info.Above, 2); // the one ending at 08:00 included
    EXPECT_EQ(info.Below, 1);
    // The target belongs to the hidden box nearest to the visible part, not to the 06:00 start of
    // the earliest one.
    EXPECT_EQ(info.UpTarget, T(7, 0));
    EXPECT_EQ(StashCountText(info.Above), QStringLiteral("2 Termine außerhalb des sichtbaren Bereichs"));
    EXPECT_EQ(StashCountText(1), QStringLiteral("1 Termin außerhalb des sichtbaren Bereichs"));
    EXPECT_EQ(StashCountText(0), QString());
    // With no boxes there is nothing to scroll to, which the null date tells the caller.
    EXPECT_TRUE(IsNullDate(StashInfoOf({}, stCalendar, 400).UpTarget));
}

TEST(SchedulerCalc, RecordAssign)
{
    TOstraDevTerminData a = termin(EncodeDate(2024, 5, 13), T(9, 0), T(10, 0), "T1");
    a.SeriePos = 3;
    a.Source_ID = QStringLiteral("ST");
    a.NextRemember = EncodeDate(2024, 5, 13) + T(8, 0);
    a.Description = QStringLiteral("Text");
    TOstraDevTerminData b;
    EXPECT_TRUE(a.AssignTo(&b));
    EXPECT_EQ(b.Termin_ID, QStringLiteral("T1"));
    EXPECT_EQ(b.SeriePos, 3);
    EXPECT_EQ(b.NextRemember, a.NextRemember);
    EXPECT_EQ(b.Description, QStringLiteral("Text"));
    // A missing target is reported by the return value and must not be written to.
    EXPECT_FALSE(a.AssignTo(nullptr));
}

TEST(SchedulerDialogs, SeriesQuestion)
{
    const struct
    {
        int mode;
        TModalResult answer;
        const char* caption;
        const char* seriesButton;
    } cases[] = {
        {0, mrYes, "Serientermin ändern", "Serie ändern"},
        {0, mrNo, "Serientermin ändern", "Serie ändern"},
        {1, mrCancel, "Serientermin löschen", "Serie beenden"},
    };
    for (const auto& c : cases) {
        // Created anew in each round, so the count of shown dialogs below starts from zero.
        ScriptedDialogs dialogs;
        // The answer has to be in place before the question is asked, as the call returns with it.
        dialogs.Answer(c.answer, "Dieser Termin gehört zu einer Serie.");
        EXPECT_EQ(ShowSerienTerminDialog(c.mode), c.answer);
        ASSERT_EQ(dialogs.ShownDialogs().size(), 1u);
        const auto& shown = dialogs.ShownDialogs().front();
        EXPECT_EQ(shown.Caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(shown.Type, mtConfirmation);
        // The order matters as well: this one appointment, the series, then cancel. Only the
        // middle caption depends on the mode.
        EXPECT_EQ(shown.ButtonCaptions,
                  (QStringList{QStringLiteral("Diesen Termin"), QString::fromUtf8(c.seriesButton),
                               QStringLiteral("Abbrechen")}));
    }
}

// A week's day headers all show the year or all leave it out, whichever day is the widest.
TEST(SchedulerCalc, WeekDayHeadersReadAlike)
{
    // "M" is the widest letter here: Monday's and Wednesday's headers are wider than the others.
    const auto width = [](const QString& text) {
        // Six units a letter and four more for each M: "Mo, 14.12.26" has 12 characters and
        // measures 76, "Di, 15.12.26" only 72.
        return 6 * int(text.size()) + 4 * int(text.count(QLatin1Char('M')));
    };
    const TDateTime monday = EncodeDate(2026, 12, 14);
    // 76 is just enough for the widest header, so the limit itself still fits and the year stays.
    EXPECT_EQ(WeekDayHeaders(monday, 7, 76, width),
              QStringList({"Mo, 14.12.26", "Di, 15.12.26", "Mi, 16.12.26", "Do, 17.12.26", "Fr, 18.12.26",
                           "Sa, 19.12.26", "So, 20.12.26"}));
    // One unit less and Monday no longer fits. The other days at 72 would, but they drop the year
    // too.
    EXPECT_EQ(WeekDayHeaders(monday, 5, 75, width),
              QStringList({"Mo, 14.12.", "Di, 15.12.", "Mi, 16.12.", "Do, 17.12.", "Fr, 18.12."}));
}
