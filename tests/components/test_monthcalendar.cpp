/*
 * Drives month calendars by clicks, keys and direct calls and checks what they show: a single
 * month, a collection of months filling an area, and a calendar bound to a dataset field. A fake
 * clock is set up first, because a new calendar opens on the clock's date. Clicks go to the child
 * widgets themselves, so layout, selection and events are tested together. Callbacks append to
 * lists or counters, which lets a test check the order and number of events as well as the final
 * state.
 */
#include "components/calendar/ostradevdbmonthcalendar.h"
#include "components/calendar/ostradevmonthcalendar.h"
#include "components/calendar/ostradevmonthcalendarcollection.h"
#include "mousedriver.h"
#include "platform/clientdataset.h"
#include "support/fakeclock.h"
#include "support/printers.h"

#include <gtest/gtest.h>

namespace {

QPoint centre(QWidget* w)
{
    return w->rect().center();
}

void clickDay(TOstraDevCustomMonthCalendar& cal, int day)
{
    ClickAt(cal.Item(day), centre(cal.Item(day)));
}

QString monthOf(const TOstraDevCustomMonthCalendar& cal)
{
    return QStringLiteral("%1-%2").arg(cal.Year()).arg(cal.Month());
}

} // namespace

TEST(MonthCalendar, DayLayoutAndWeekColumn)
{
    // The clock has to exist before the calendar: with no SetCalDate call, the caption is already
    // that of the clock's month.
    FakeClock clock(2024, 5, 15, 10, 0);
    TOstraDevMonthCalendar cal;
    EXPECT_EQ(cal.Caption(), QStringLiteral("Mai 2024"));
    // With the week column shown, a cell's left edge is 24 + 20 * column, Monday being column 0,
    // and its top is 38 + 18 * row. Wednesday the 1st is in column 2, so 24 + 40 = 64; Monday the
    // 27th is in row 4, so 38 + 72 = 110.
    EXPECT_EQ(cal.Item(1)->pos(), QPoint(64, 38)); // a Wednesday
    EXPECT_EQ(cal.Item(5)->pos(), QPoint(144, 38));
    EXPECT_TRUE(cal.Item(5)->Sunday());
    EXPECT_EQ(cal.Item(6)->pos(), QPoint(24, 56));
    EXPECT_EQ(cal.Item(27)->pos(), QPoint(24, 110)); // the last row: 27 to 31 May
    EXPECT_EQ(cal.Item(31)->pos(), QPoint(104, 110));
    EXPECT_EQ(cal.WeekNumbers(), (std::vector<int>{18, 19, 20, 21, 22}));
    // Sunday() is true for public holidays too: 1 May 2024 is a Wednesday and 9 May a Thursday.
    // The holiday's name takes a second tooltip line.
    EXPECT_TRUE(cal.Item(1)->Sunday()) << "Maifeiertag";
    EXPECT_TRUE(cal.Item(9)->Sunday()) << "Christi Himmelfahrt";
    EXPECT_TRUE(cal.Item(9)->toolTip().endsWith(QStringLiteral("\nChristi Himmelfahrt")));
    EXPECT_EQ(cal.Item(15)->toolTip(), QStringLiteral("Mittwoch, 15. Mai 2024"));
    EXPECT_TRUE(cal.Item(15)->IsToday());
    EXPECT_TRUE(cal.Item(15)->IsCalDate());
    EXPECT_EQ(cal.ItemIndex(), 15);

    cal.SetShowKW(false);
    EXPECT_EQ(cal.width(), 162);
    EXPECT_EQ(cal.Item(1)->pos(), QPoint(44, 38));
    EXPECT_EQ(cal.Item(6)->pos(), QPoint(4, 56));

    // Weeks at the turn of the year may carry the neighbouring year's number: 1 January 2021 is a
    // Friday in week 53 of 2020, and 30 December 2024 starts week 1 of 2025. A month covers four
    // rows (28 days from a Monday) to six.
    const struct
    {
        int year, month;
        std::vector<int> weeks;
    } months[] = {
        {2021, 1, {53, 1, 2, 3, 4}},
        {2024, 12, {48, 49, 50, 51, 52, 1}},
        {2024, 9, {35, 36, 37, 38, 39, 40}}, // the 1st a Sunday, alone in its row
        {2021, 2, {5, 6, 7, 8}},
    };
    for (const auto& m : months)
        EXPECT_EQ(MonthWeekNumbers(m.year, m.month), m.weeks) << m.year << "-" << m.month;

    cal.SetShowKW(true);
    // September 2024 starts on a Sunday, so the 1st ends row 0 at 24 + 6 * 20 = 144 and the 2nd
    // opens row 1. The cell for day 31 still exists in a 30-day month; it is merely hidden.
    cal.SetCalDate(EncodeDate(2024, 9, 10));
    EXPECT_EQ(cal.Item(1)->pos(), QPoint(144, 38));
    EXPECT_EQ(cal.Item(2)->pos(), QPoint(24, 56));
    EXPECT_FALSE(cal.Item(31)->isVisibleTo(&cal));
}

TEST(MonthCalendar, HolidayRegionMarksAllerheiligen)
{
    FakeClock clock(2024, 11, 5);
    TOstraDevMonthCalendar cal;
    EXPECT_FALSE(cal.Item(1)->Sunday());
    EXPECT_EQ(cal.Item(1)->toolTip(), QStringLiteral("Freitag, 01. November 2024"));
    // The region decides which holidays count, and setting it must update the cells already shown:
    // the same Friday turns from a plain day into a holiday without a date change.
    cal.SetRegion(11);
    EXPECT_TRUE(cal.Item(1)->Sunday());
    EXPECT_EQ(cal.Item(1)->CurrentTextColor(), RGB(126, 58, 45));
    EXPECT_TRUE(cal.Item(1)->toolTip().endsWith(QStringLiteral("\nAllerheiligen")));
    cal.SetRegion(18); // ignored
    EXPECT_EQ(cal.Region(), 11);
}

TEST(MonthCalendar, NavigationClampsTheDayAndFiresChangeThenMonthChange)
{
    // 31 March has no counterpart in February, so the day is cut to the month's last. 2100 gives
    // 28 because a century year is a leap year only if 400 divides it.
    const struct
    {
        int year;
        int expectedDay;
    } cases[] = {{2024, 29}, {2023, 28}, {2100, 28}};
    for (const auto& c : cases) {
        FakeClock clock(c.year, 3, 31);
        TOstraDevMonthCalendar cal;
        QStringList events;
        // The handler reads CalDate during the event, so the new date must already be in place
        // when OnChange fires.
        cal.OnChange = [&](QObject*) { events << QStringLiteral("change ") + DateToStr(cal.CalDate()); };
        cal.OnMonthChange = [&](QObject*) { events << QStringLiteral("month"); };
        ClickAt(cal.BackButton(), {8, 8});
        const QString date = DateToStr(EncodeDate(c.year, 2, c.expectedDay));
        EXPECT_EQ(events, (QStringList{QStringLiteral("change ") + date, QStringLiteral("month")})) << c.year;
        EXPECT_EQ(cal.ItemIndex(), c.expectedDay);
        EXPECT_TRUE(cal.Item(c.expectedDay)->IsCalDate());
    }

    FakeClock clock(2024, 12, 20);
    TOstraDevMonthCalendar cal;
    PressKey(&cal, Qt::Key_PageDown);
    EXPECT_EQ(monthOf(cal), QStringLiteral("2025-1"));
    PressKey(&cal, Qt::Key_PageUp);
    PressKey(&cal, Qt::Key_PageUp);
    EXPECT_EQ(monthOf(cal), QStringLiteral("2024-11"));
}

TEST(MonthCalendar, QuickChooser)
{
    FakeClock clock(2024, 5, 15);
    TOstraDevMonthCalendar cal;
    // The point lies in the title, at half the width of 170. A click there opens the chooser in
    // mode 1, the months; the next click moves to mode 2, the years. Mode 0 means closed, with
    // QuickChange() null, so the pointer has to be fetched anew after each step.
    ClickAt(&cal, {85, 9});
    ASSERT_NE(cal.QuickChange(), nullptr);
    EXPECT_EQ(cal.QuickMode(), 1);
    EXPECT_EQ(cal.QuickChange()->Label(5)->text(), QStringLiteral("Mai"));
    // The arrows move through the chooser's modes and close it; the month stays.
    ClickAt(cal.NextButton(), {8, 8});
    EXPECT_EQ(cal.QuickMode(), 2);
    EXPECT_EQ(cal.QuickChange()->Label(7)->text(), QStringLiteral("2024"));
    ClickAt(cal.NextButton(), {8, 8});
    EXPECT_EQ(cal.QuickMode(), 0);
    EXPECT_EQ(cal.QuickChange(), nullptr);
    EXPECT_EQ(monthOf(cal), QStringLiteral("2024-5"));

    ClickAt(&cal, {85, 9});
    PressKey(&cal, Qt::Key_Escape);
    EXPECT_EQ(cal.QuickChange(), nullptr);

    // Months, then years: label 1 of the years is six years back.
    int monthChanges = 0;
    cal.OnMonthChange = [&](QObject*) { ++monthChanges; };
    ClickAt(&cal, {85, 9});
    ClickAt(cal.QuickChange()->Label(2), {3, 3});
    EXPECT_EQ(monthOf(cal), QStringLiteral("2024-2"));
    EXPECT_EQ(cal.ItemIndex(), 15);
    ClickAt(&cal, {85, 9});
    ClickAt(&cal, {85, 9});
    ASSERT_EQ(cal.QuickMode(), 2);
    ClickAt(cal.QuickChange()->Label(1), {3, 3});
    EXPECT_EQ(monthOf(cal), QStringLiteral("2018-2"));
    // One event for the chosen month and one for the chosen year; opening the chooser and
    // switching its mode fire none.
    EXPECT_EQ(monthChanges, 2);
    // A click beside the labels chooses nothing.
    ClickAt(&cal, {85, 9});
    ClickAt(cal.QuickChange(), {160, 120});
    EXPECT_EQ(cal.QuickChange(), nullptr);
    EXPECT_EQ(monthOf(cal), QStringLiteral("2018-2"));
}

TEST(MonthCalendar, MultiSelectTogglesTheOwnersList)
{
    FakeClock clock(2024, 5, 15);
    // The calendar edits this list through a pointer, so the list is declared first and outlives
    // it. Entries are yyyymmdd keys, whose text order is also their date order.
    QStringList days{QStringLiteral("20240520")};
    TOstraDevMonthCalendar cal;
    cal.SetMultiSelectList(&days);
    cal.SetCalendarMode(mcmMultiSelect);
    EXPECT_EQ(cal.ItemIndex(), -1);
    EXPECT_TRUE(cal.Item(20)->MultiDate());
    EXPECT_FALSE(cal.Item(15)->IsCalDate());

    QStringList clicks;
    cal.OnItemClick = [&](QObject*, const QString& d) { clicks << d; };
    // A click toggles: the 3rd is missing from the list and gets added, the 20th is present and
    // gets removed. OnItemClick reports both, as dd.mm.yyyy rather than as a key.
    clickDay(cal, 3);
    clickDay(cal, 20);
    EXPECT_EQ(days, QStringList{QStringLiteral("20240503")});
    EXPECT_EQ(clicks, (QStringList{QStringLiteral("03.05.2024"), QStringLiteral("20.05.2024")}));
    EXPECT_TRUE(cal.Item(3)->MultiDate());
    EXPECT_FALSE(cal.Item(20)->MultiDate());
    EXPECT_EQ(cal.ItemIndex(), -1);

    // The time of day is dropped, so noon on 1 May and 1 May itself make one entry, and adding a
    // day again still returns true. Likewise the two spellings of 7 June below make one entry, and
    // text that is no date is skipped without turning the result false. New keys go to their
    // sorted place, 0501 before 0503.
    EXPECT_TRUE(cal.MultiSelectAdd(EncodeDateTime(2024, 5, 1, 12, 0, 0, 0)));
    EXPECT_TRUE(cal.MultiSelectAdd(EncodeDate(2024, 5, 1)));
    EXPECT_TRUE(cal.MultiSelectAddStrings(
        {QStringLiteral("7.6.2024"), QStringLiteral("07.06.2024"), QStringLiteral("kein Datum")}));
    EXPECT_EQ(days, (QStringList{QStringLiteral("20240501"), QStringLiteral("20240503"),
                                 QStringLiteral("20240607")}));
    EXPECT_TRUE(cal.Item(1)->MultiDate());
    EXPECT_EQ(cal.GetMultiSelectDate(2), EncodeDate(2024, 6, 7));
    EXPECT_EQ(cal.GetMultiSelectDate(3), 0.0);
    EXPECT_EQ(cal.GetMultiSelectDate(-1), 0.0);

    // Navigating in multi-select mode moves the month only.
    ClickAt(cal.NextButton(), {8, 8});
    EXPECT_EQ(monthOf(cal), QStringLiteral("2024-6"));
    EXPECT_TRUE(cal.Item(7)->MultiDate());

    cal.MultiSelectClear();
    EXPECT_TRUE(days.isEmpty());
    EXPECT_FALSE(cal.Item(7)->MultiDate());

    TOstraDevMonthCalendar noList;
    noList.SetCalendarMode(mcmMultiSelect);
    // With no list there is nowhere to keep a day, so adding returns false and reading gives 0.0,
    // as for an index out of range.
    EXPECT_FALSE(noList.MultiSelectAdd(EncodeDate(2024, 5, 1)));
    EXPECT_FALSE(noList.MultiSelectAddStrings({QStringLiteral("1.5.2024")}));
    EXPECT_EQ(noList.GetMultiSelectDate(0), 0.0);
}

TEST(MonthCalendar, IsDateInMonthComparesWholeDays)
{
    FakeClock clock(2024, 2, 10);
    TOstraDevMonthCalendar cal;
    EXPECT_TRUE(cal.IsDateInMonth(EncodeDate(2024, 2, 1)));
    // A time of day must not push the last day out of the month: 18:30 on the 29th is later than
    // the 29th's midnight, yet it still belongs to February.
    EXPECT_TRUE(cal.IsDateInMonth(EncodeDateTime(2024, 2, 29, 18, 30, 0, 0)));
    EXPECT_FALSE(cal.IsDateInMonth(EncodeDate(2024, 3, 1)));
    EXPECT_FALSE(cal.IsDateInMonth(EncodeDateTime(2024, 1, 31, 23, 59, 0, 0)));
    EXPECT_FALSE(cal.IsDateInMonth(NullDate));
}

TEST(MonthCalendar, TodayLinkAndTimer)
{
    FakeClock clock(EncodeDateTime(2024, 5, 15, 23, 59, 58, 0));
    TOstraDevMonthCalendar cal;
    EXPECT_EQ(cal.TodayLink()->Caption(), QStringLiteral("Heute: 15. Mai 2024"));
    // Four seconds on, it is 00:00:02 of the next day. Calling the timer's handler directly spares
    // the test a real wait.
    clock.AdvanceSeconds(4);
    cal.TodayTimer_Timer();
    EXPECT_EQ(cal.TodayLink()->Caption(), QStringLiteral("Heute: 16. Mai 2024"));

    // Moving away before the callbacks are set gives the link something to change and keeps this
    // move out of the list. The clock is two seconds past midnight, yet CalDate must equal the
    // bare date.
    cal.SetCalDate(EncodeDate(2023, 1, 4));
    QStringList events;
    cal.OnChange = [&](QObject*) { events << QStringLiteral("change"); };
    cal.OnTodayClicked = [&](QObject*) { events << QStringLiteral("today"); };
    ClickAt(cal.TodayLink(), {20, 5});
    EXPECT_EQ(events, (QStringList{QStringLiteral("change"), QStringLiteral("today")}));
    EXPECT_EQ(cal.CalDate(), EncodeDate(2024, 5, 16));

    // The longest caption fits the narrow calendar's link.
    clock.Set(EncodeDate(2024, 9, 30));
    cal.SetShowKW(false);
    cal.TodayTimer_Timer();
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    EXPECT_LE(QFontMetrics(font).horizontalAdvance(cal.TodayLink()->Caption()), cal.TodayLink()->width());
}

TEST(MonthCalendar, ColourSetReachesTheParts)
{
    FakeClock clock(2024, 5, 15);
    TOstraDevMonthCalendar cal;
    cal.CalendarColors()->SetDateBackColor(clRed);
    cal.CalendarColors()->SetButtonColor(clGreen);
    EXPECT_EQ(cal.Item(15)->CurrentBackColor(), clRed);
    EXPECT_EQ(cal.NextButton()->ButtonColor(), clGreen);
    cal.SetDefaultColors();
    EXPECT_EQ(cal.Item(15)->CurrentBackColor(), RGB(96, 155, 221));
    EXPECT_EQ(cal.NextButton()->ButtonColor(), RGB(85, 130, 185));
}

// --- collection ---

namespace {

struct Collection
{
    FakeClock clock{2024, 5, 15};
    TOstraDevMonthCalendarCollection coll;
    QStringList changes;

    explicit Collection(QSize size, TOstraDevMonthCalendarsMode mode = mccStandard)
    {
        coll.SetCalendarMode(mode);
        // The handler is in place before resize and show, so an event fired during layout would be
        // recorded too and spoil the lists compared later. The sender must be the collection, not
        // the month clicked.
        coll.OnChange = [this](QObject* sender, const QString& d) {
            EXPECT_EQ(sender, &coll);
            changes << d;
        };
        coll.resize(size);
        coll.show();
    }
    QStringList months() const
    {
        QStringList out;
        for (auto* c : coll.Calendars())
            out << monthOf(*c);
        return out;
    }
};

} // namespace

TEST(MonthCalendarCollection, FillsTheClientArea)
{
    // Months of 170 x 166 have 5 pixels between and around them. Three across need 3 * 170 + 4 * 5
    // = 530 of 537, three down 3 * 166 + 4 * 5 = 518 of 529, hence nine, filled row by row.
    Collection c(QSize(537, 529));
    ASSERT_EQ(c.coll.Calendars().size(), 9u);
    EXPECT_EQ(c.months(), (QStringList{"2024-5", "2024-6", "2024-7", "2024-8", "2024-9", "2024-10", "2024-11",
                                       "2024-12", "2025-1"}));
    EXPECT_EQ(c.coll.Calendars()[1]->pos(), QPoint(180, 5));
    EXPECT_EQ(c.coll.Calendars()[3]->pos(), QPoint(5, 176));
    EXPECT_EQ(c.coll.Calendars()[0]->size(), QSize(170, 166));

    c.coll.SetCenterHor(true);
    c.coll.SetCenterVer(true);
    // Without its margins the block is 520 x 508; half of what is left over, rounded down, is (537
    // - 520) / 2 = 8 and (529 - 508) / 2 = 10.
    EXPECT_EQ(c.coll.Calendars()[0]->pos(), QPoint(8, 10));
    EXPECT_EQ(c.coll.Calendars()[4]->pos(), QPoint(8 + 175, 10 + 171));

    // Without the week column a fourth column fits.
    c.coll.SetCenterHor(false);
    // Four columns need 4 * 170 + 5 * 5 = 705, just over 700. At a width of 162 they need 673, so
    // hiding the week column must start a new layout.
    c.coll.resize(700, 529);
    EXPECT_EQ(c.coll.Calendars().size(), 9u);
    c.coll.SetShowKW(false);
    EXPECT_EQ(c.coll.Calendars().size(), 12u);
    EXPECT_EQ(c.coll.Calendars()[0]->width(), 162);
}

TEST(MonthCalendarCollection, MinimumSizeShowsOneCalendar)
{
    Collection c(QSize(100, 100));
    // The requested size is raised to one calendar plus the space on both sides: 170 + 10 by 166 +
    // 10.
    EXPECT_EQ(c.coll.size(), QSize(180, 176));
    EXPECT_EQ(c.coll.Calendars().size(), 1u);
    c.coll.SetCenterVer(true);
    EXPECT_EQ(c.coll.Calendars()[0]->pos(), QPoint(5, 5));
    c.coll.SetSpace(-3);
    EXPECT_EQ(c.coll.Space(), 0);
}

TEST(MonthCalendarCollection, NavigationKeepsTheCalendarInPlace)
{
    Collection c(QSize(537, 529));
    TOstraDevMonthCalendar* third = c.coll.Calendars()[2];
    const QPoint place = third->pos();
    // An arrow shifts the whole run of months so that the clicked calendar advances where it
    // stands: index 2 goes from July to August, so the first becomes June. Keeping the same object
    // in the same place lets repeated clicks on one spot keep working.
    ClickAt(third->NextButton(), {8, 8});
    ASSERT_EQ(c.coll.Calendars()[2], third);
    EXPECT_EQ(third->pos(), place);
    EXPECT_EQ(monthOf(*third), QStringLiteral("2024-8"));
    EXPECT_EQ(c.months().first(), QStringLiteral("2024-6"));
    EXPECT_EQ(c.coll.FirstDate(), EncodeDate(2024, 6, 1));
    // The selected date stays selected where its month is shown, nowhere else.
    EXPECT_EQ(c.coll.Calendars()[0]->ItemIndex(), -1);
    // Stepping back from June brings 15 May into view again: the collection remembers the selected
    // date even while its month is not shown.
    ClickAt(c.coll.Calendars()[0]->BackButton(), {8, 8});
    EXPECT_EQ(c.coll.Calendars()[0]->ItemIndex(), 15);
    EXPECT_EQ(c.coll.Calendars()[1]->ItemIndex(), -1);
}

TEST(MonthCalendarCollection, StandardClickSelectsAcrossCalendars)
{
    Collection c(QSize(537, 529));
    auto* second = c.coll.Calendars()[1];
    // There is one selection across all the months, so 12 June replaces 15 May, and one event
    // reports it rather than one for each calendar.
    clickDay(*second, 12);
    EXPECT_EQ(c.coll.SimpleDate(), EncodeDate(2024, 6, 12));
    EXPECT_EQ(c.changes, QStringList{QStringLiteral("12.06.2024")});
    for (size_t i = 0; i < c.coll.Calendars().size(); ++i)
        EXPECT_EQ(c.coll.Calendars()[i]->ItemIndex(), i == 1 ? 12 : -1) << i;
    EXPECT_TRUE(second->Item(12)->IsCalDate());
    EXPECT_FALSE(c.coll.Calendars()[0]->Item(15)->IsCalDate());
}

TEST(MonthCalendarCollection, MultiSelectSharesOneList)
{
    Collection c(QSize(537, 529), mccMultiSelect);
    clickDay(*c.coll.Calendars()[2], 4);
    EXPECT_EQ(c.coll.GetMultiSelectDaysStrings(), QStringList{QStringLiteral("20240704")});
    EXPECT_TRUE(c.coll.AddMultiSelectDay(EncodeDate(2024, 6, 3)));
    EXPECT_TRUE(c.coll.Calendars()[1]->Item(3)->MultiDate());
    EXPECT_TRUE(c.coll.AddMultiSelectDaysStrings({QStringLiteral("01.09.2024")}));
    EXPECT_TRUE(c.coll.Calendars()[4]->Item(1)->MultiDate());
    EXPECT_EQ(c.coll.GetMultiSelectDaysCount(), 3);
    EXPECT_EQ(c.coll.GetMultiSelectDate(0), EncodeDate(2024, 6, 3));
    // A click reports its day, while each adding call reports an empty string.
    EXPECT_EQ(c.changes, (QStringList{QStringLiteral("04.07.2024"), QString(), QString()}));

    c.coll.GetMultiSelectDaysStrings() << QStringLiteral("20241332");
    EXPECT_EQ(c.coll.GetMultiSelectDate(3), 0.0);
    EXPECT_EQ(c.coll.GetMultiSelectDate(4), 0.0);

    // The marks survive a new layout.
    c.coll.resize(540, 530);
    EXPECT_TRUE(c.coll.Calendars()[1]->Item(3)->MultiDate());

    EXPECT_TRUE(c.coll.ClearMultiSelectDays());
    EXPECT_EQ(c.coll.GetMultiSelectDaysCount(), 0);
    EXPECT_FALSE(c.coll.Calendars()[1]->Item(3)->MultiDate());
}

// --- data-aware calendar ---

namespace {

struct DbCalendar
{
    FakeClock clock{2024, 5, 15, 8, 0};
    // The member order matters: the source takes the dataset's address and the calendar is bound
    // to the source. Destruction runs in reverse, so the calendar goes before the objects it
    // points to.
    TMemTable ds;
    TDataSource src{&ds};
    TOstraDevDBMonthCalendar cal;
    int changes = 0;

    DbCalendar()
    {
        ds.FieldDefs().Add(QStringLiteral("Datum"), ftDateTime);
        ds.FieldDefs().Add(QStringLiteral("Text"), ftString, 20);
        ds.CreateDataSet();
        ds.AppendRecord(
            {DateTimeToVariant(EncodeDateTime(2024, 1, 2, 9, 0, 0, 0)), QStringLiteral("02.01.2024")});
        ds.AppendRecord(
            {DateTimeToVariant(EncodeDateTime(2024, 3, 12, 14, 30, 0, 0)), QStringLiteral("05.03.2024")});
        ds.First();
        cal.SetDataSource(&src);
        cal.SetDataField(QStringLiteral("Datum"));
        cal.DoLoaded();
        // Set last, so that events from binding and loading are not counted.
        cal.OnChange = [this](QObject*) { ++changes; };
    }
    TField& field(const char* name) { return ds.FieldByName(QString::fromLatin1(name)); }
};

} // namespace

TEST(DBMonthCalendar, ShowsTheFieldAndWritesTheClickedDayKeepingTheTime)
{
    DbCalendar f;
    EXPECT_EQ(monthOf(f.cal), QStringLiteral("2024-1"));
    f.ds.Next(); // the data link follows the record
    EXPECT_EQ(monthOf(f.cal), QStringLiteral("2024-3"));
    EXPECT_EQ(f.cal.ItemIndex(), 12);
    EXPECT_TRUE(f.cal.Item(12)->IsCalDate());

    int clicks = 0;
    f.cal.OnItemClick = [&](QObject*) { ++clicks; };
    clickDay(f.cal, 20);
    // Just the day is replaced: 12 March 14:30 becomes 20 March 14:30. The dataset stays in
    // dsEdit, so a click begins an edit but does not post it.
    EXPECT_EQ(f.field("Datum").AsDateTime(), EncodeDateTime(2024, 3, 20, 14, 30, 0, 0));
    EXPECT_EQ(f.ds.State(), dsEdit);
    EXPECT_EQ(clicks, 1);
    EXPECT_GE(f.changes, 1);
    EXPECT_TRUE(f.cal.Item(20)->IsCalDate());
    EXPECT_FALSE(f.cal.Item(12)->IsCalDate());

    // Navigation moves the shown date but leaves the field alone.
    f.changes = 0;
    ClickAt(f.cal.NextButton(), {8, 8});
    EXPECT_EQ(f.cal.CalDate(), EncodeDate(2024, 4, 20));
    EXPECT_EQ(f.changes, 1);
    EXPECT_EQ(f.field("Datum").AsDateTime(), EncodeDateTime(2024, 3, 20, 14, 30, 0, 0));

    // The today link: two change events, today with the field's time of day.
    f.changes = 0;
    ClickAt(f.cal.TodayLink(), {20, 5});
    EXPECT_EQ(f.changes, 2);
    // The day comes from the clock and the time from the field: the clock reads 08:00, but 14:30
    // is kept.
    EXPECT_EQ(f.field("Datum").AsDateTime(), EncodeDateTime(2024, 5, 15, 14, 30, 0, 0));
}

TEST(DBMonthCalendar, WritesNothingWhenTheDatasetCannotBeEdited)
{
    DbCalendar f;
    // Without AutoEdit a click cannot take the dataset out of dsBrowse. The calendar then has to
    // return to 2 January, or it would show a day the field does not hold.
    f.src.AutoEdit = false;
    clickDay(f.cal, 20);
    EXPECT_EQ(f.ds.State(), dsBrowse);
    EXPECT_EQ(f.field("Datum").AsDateTime(), EncodeDateTime(2024, 1, 2, 9, 0, 0, 0));
    EXPECT_EQ(f.cal.CalDate(), EncodeDate(2024, 1, 2)); // the click is undone
    EXPECT_TRUE(f.cal.Item(2)->IsCalDate());
    EXPECT_FALSE(f.cal.Item(20)->IsCalDate());
}

TEST(DBMonthCalendar, TextFieldGetsTheFormattedDate)
{
    DbCalendar f;
    f.cal.SetDataField(QStringLiteral("Text"));
    EXPECT_EQ(f.cal.CalDate(), EncodeDate(2024, 1, 2));
    clickDay(f.cal, 20);
    EXPECT_EQ(f.field("Text").AsString(), QStringLiteral("20.01.2024"));
}

TEST(DBMonthCalendar, NoFieldShowsToday)
{
    DbCalendar f;
    // A field can be changed only while its record is being edited, hence Edit before Clear. A
    // null field, an unbound calendar and a closed dataset all fall back to the clock's day.
    f.ds.Edit();
    f.field("Datum").Clear();
    EXPECT_EQ(f.cal.CalDate(), EncodeDate(2024, 5, 15));

    TOstraDevDBMonthCalendar unbound;
    unbound.DoLoaded();
    EXPECT_EQ(unbound.CalDate(), EncodeDate(2024, 5, 15));

    {
        // The source is destroyed at the end of this block while the calendar lives on, so the
        // calendar must drop its pointer or it would dangle.
        auto source = std::make_unique<TDataSource>(&f.ds);
        unbound.SetDataSource(source.get());
        unbound.SetDataField(QStringLiteral("Datum"));
    }
    EXPECT_EQ(unbound.DataSource(), nullptr); // a freed source leaves the calendar

    f.ds.Close();
    EXPECT_EQ(f.cal.CalDate(), EncodeDate(2024, 5, 15));
}

TEST(MonthCalendar, PaintsTitleHeaderAndCells)
{
    FakeClock clock(2024, 5, 15);
    TOstraDevMonthCalendar cal;
    const QImage image = cal.grab().toImage();
    EXPECT_EQ(image.size(), QSize(170, 166));
    EXPECT_EQ(image.pixelColor(0, 0), ToQColor(RGB(100, 114, 130))); // the frame
    // The sample lies one pixel inside the cell and halfway down its 18-pixel row, clear of the
    // day number, so it shows the selected day's background.
    EXPECT_EQ(image.pixelColor(cal.Item(15)->pos() + QPoint(1, 8)), ToQColor(RGB(96, 155, 221)));
    if (qEnvironmentVariableIsSet("QV_SAVE_TILE"))
        image.save(QStringLiteral("/tmp/calendar.png"));
}
