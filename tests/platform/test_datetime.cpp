/*
 * Pins down the date and time functions: encoding and decoding, calendar arithmetic, formatting,
 * parsing of German input, Qt conversions and the replaceable clock. A TDateTime counts days from
 * 30 December 1899, with the time of day as the fraction, and many expected values are written
 * directly as such numbers. Results of arithmetic are mostly compared as text through Stamp, while
 * DT builds the inputs. Tests that depend on the current year install a FakeClock first, because
 * short dates and two-digit years are completed from it.
 */
#include "platform/datetime.h"
#include "platform/exceptions.h"
#include "support/fakeclock.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

QString U(const char* s)
{
    return QString::fromUtf8(s);
}

// Prints down to the millisecond, so a failed comparison shows a readable moment instead of a day
// number, and differences below half a millisecond do not count.
QString Stamp(TDateTime value)
{
    return FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss.zzz"), value);
}

// Omitted time parts mean midnight, so DT(2024, 1, 1) is a whole day number. Invalid parts throw
// EConvertError from EncodeDateTime.
TDateTime DT(int y, int m, int d, int h = 0, int n = 0, int s = 0, int ms = 0)
{
    return EncodeDateTime(y, m, d, h, n, s, ms);
}

} // namespace

// Checks known day numbers in both directions. 1 March 1900 is 61 because 1 January is 2 and
// January and February add 31 + 28 days: 1900 has no 29 February. The first and last rows of the
// table are the limits of the supported range, years 1 and 9999.
TEST(DateTime, SerialDaysAroundTheEpoch)
{
    const struct
    {
        int y, m, d;
        double serial;
    } cases[] = {
        {1899, 12, 30, 0},  {1899, 12, 31, 1},       {1900, 1, 1, 2},     {1899, 12, 29, -1},
        {1899, 1, 1, -363}, {1900, 3, 1, 61},        {1970, 1, 1, 25569}, {2024, 2, 29, 45351},
        {1, 1, 1, -693593}, {9999, 12, 31, 2958465},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.serial) << c.y << "-" << c.m << "-" << c.d;
        int y, m, d;
        DecodeDate(c.serial, y, m, d);
        // Packs year, month and day into one number, such as 20240229, so that one comparison
        // covers all three.
        EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d) << c.serial;
    }
}

TEST(DateTime, NegativeDaysCountTheTimeForward)
{
    // Before day 0 the fraction still means the time after midnight of the truncated day.
    EXPECT_EQ(DT(1899, 12, 29, 6), -1.25);
    // Day -1 is 29 December and .25 is 06:00 counted forward from its midnight. Reading -1.25 as a
    // point on a plain number line would give 28 December 18:00 instead.
    EXPECT_EQ(Stamp(-1.25), QStringLiteral("29.12.1899 06:00:00.000"));
    EXPECT_EQ(Stamp(-363.75), QStringLiteral("01.01.1899 18:00:00.000"));
    // -0.5 and 0.5 are the same moment.
    EXPECT_EQ(Stamp(-0.5), QStringLiteral("30.12.1899 12:00:00.000"));
    // The day part is cut towards zero, giving -1; rounding down would give -2, the day before.
    EXPECT_EQ(DateOf(-1.25), -1);
    EXPECT_EQ(TimeOf(-1.25), 0.25);

    // Arithmetic follows the time line across day 0.
    EXPECT_EQ(Stamp(IncHour(DT(1899, 12, 29, 23), 2)), QStringLiteral("30.12.1899 01:00:00.000"));
    // Adding 2 to the raw number would give 0.75, which is 30 December 18:00. The correct result
    // is 1.25, so values before day 0 must be made linear before adding and converted back
    // afterwards.
    EXPECT_EQ(Stamp(IncDay(-1.25, 2)), QStringLiteral("31.12.1899 06:00:00.000"));
    // The same trap when crossing day 0 downwards: 0.25 minus seven hours is about -0.04 as a raw
    // number, which would read as 30 December 01:00.
    EXPECT_EQ(Stamp(IncMinute(0.25, -7 * 60)), QStringLiteral("29.12.1899 23:00:00.000"));
    // Only 12 hours lie between the two, yet the raw numbers -1.75 and 0.25 differ by 2.
    EXPECT_EQ(DaysBetween(DT(1899, 12, 29, 18), DT(1899, 12, 30, 6)), 0);
    EXPECT_EQ(DaysBetween(-1.25, 1.25), 2);
}

TEST(DateTime, LeapYearsAndInvalidDates)
{
    // Years divisible by 100 are leap years only when 400 divides them too, hence 1600 but not
    // 1900 or 2100.
    for (auto [year, leap] :
         {std::pair{1900, false}, {2000, true}, {2023, false}, {2024, true}, {2100, false}, {1600, true}}) {
        EXPECT_EQ(IsLeapYear(year), leap) << year;
        EXPECT_EQ(DaysInAMonth(year, 2), leap ? 29 : 28) << year;
        TDateTime v = 0;
        EXPECT_EQ(TryEncodeDate(year, 2, 29, v), leap) << year;
    }
    EXPECT_EQ(DaysInMonth(DT(2024, 4, 10)), 30);

    const int bad[][3] = {{2024, 0, 1},  {2024, 13, 1}, {2024, 4, 31}, {2024, 1, 0},
                          {2024, 1, 32}, {0, 1, 1},     {10000, 1, 1}};
    for (const auto& b : bad) {
        // A value no bad input could produce by accident; finding it again shows that a failed
        // attempt leaves the output untouched.
        TDateTime v = 7;
        EXPECT_FALSE(TryEncodeDate(b[0], b[1], b[2], v));
        EXPECT_EQ(v, 7);
        EXPECT_THROW(EncodeDate(b[0], b[1], b[2]), EConvertError);
    }
    // Each time part must stay below its limit: 24:00 is not taken as the next midnight, and 1000
    // milliseconds do not carry into the seconds.
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(10, 60, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(10, 0, 0, 1000), EConvertError);
    EXPECT_THROW(EncodeDateTime(2023, 2, 29, 10, 0, 0, 0), EConvertError);
}

// A fraction of a day rarely hits a millisecond exactly, so the value is rounded to whole
// milliseconds first and split into parts afterwards. Date and time must come from the same
// rounded value, or a moment just before midnight could show the old date with time 00:00.
TEST(DateTime, MillisecondsAreRoundedBeforeDecoding)
{
    const TDateTime day = EncodeDate(2024, 12, 31);
    // 86399999.6 rounds to 86400000 milliseconds, a full day, so the carry has to run through day,
    // month and year.
    const TDateTime almostMidnight = day + 86399999.6 / 86400000.0; // 23:59:59.9996
    EXPECT_EQ(Stamp(almostMidnight), QStringLiteral("01.01.2025 00:00:00.000"));
    EXPECT_EQ(YearOf(almostMidnight), 2025);
    EXPECT_EQ(HourOf(almostMidnight), 0);
    EXPECT_EQ(DateOf(almostMidnight), EncodeDate(2025, 1, 1));
    EXPECT_EQ(DayOfTheWeek(almostMidnight), 3); // Wednesday, 1 January 2025

    // 86399999.4 rounds down to 86399999, which stays on the old day as 23:59:59.999.
    const TDateTime justBefore = day + 86399999.4 / 86400000.0;
    EXPECT_EQ(Stamp(justBefore), QStringLiteral("31.12.2024 23:59:59.999"));
    EXPECT_EQ(DateOf(justBefore), day);

    int h, n, s, ms;
    DecodeTime(DT(2024, 5, 6, 13, 14, 15, 16), h, n, s, ms);
    EXPECT_EQ((std::array{h, n, s, ms}), (std::array{13, 14, 15, 16}));
}

// Under ISO 8601 a week belongs to the year that holds its Thursday, so days around New Year can
// carry the week number of the neighbouring year. 28 December is always in the last week of its
// year and 4 January always in week 1, so the window between them holds the doubtful days.
TEST(DateTime, WeekdaysAndIsoWeeksAroundNewYear)
{
    // Every 28 Dec to 4 Jan that touches the years 2015 to 2030.
    for (int year = 2015; year <= 2031; ++year) {
        for (QDate q(year - 1, 12, 28); q <= QDate(year, 1, 4); q = q.addDays(1)) {
            int expectedYear = 0;
            const int expectedWeek = q.weekNumber(&expectedYear);
            // 18:00 rather than midnight, so a time of day that leaked into the week calculation
            // would show up.
            const TDateTime value = FromQDate(q) + 0.75;
            int isoYear = 0;
            EXPECT_EQ(WeekOfTheYear(value, isoYear), expectedWeek) << q.toString(Qt::ISODate).toStdString();
            EXPECT_EQ(isoYear, expectedYear) << q.toString(Qt::ISODate).toStdString();
            EXPECT_EQ(DayOfTheWeek(value), q.dayOfWeek());
            // DayOfWeek counts from Sunday = 1, while Qt counts from Monday = 1. Sunday gives 7 %
            // 7 + 1 = 1 and Saturday 6 % 7 + 1 = 7.
            EXPECT_EQ(DayOfWeek(value), q.dayOfWeek() % 7 + 1);
            // The week's Monday is the week's Monday even when it lies in the old year.
            EXPECT_EQ(ToQDate(StartOfTheWeek(value)), q.addDays(1 - q.dayOfWeek()));
        }
    }
    // Fixed points, independent of Qt's own week numbers.
    const struct
    {
        // The week's year is listed apart from the calendar year because they differ in both
        // directions: 3 January 2016 is in week 53 of 2015, and 31 December 2018 is in week 1 of
        // 2019.
        int y, m, d, week, weekYear;
    } fixed[] = {
        {2015, 12, 31, 53, 2015}, {2016, 1, 3, 53, 2015},   {2016, 1, 4, 1, 2016},  {2018, 12, 31, 1, 2019},
        {2019, 12, 30, 1, 2020},  {2020, 12, 31, 53, 2020}, {2021, 1, 3, 53, 2020}, {2022, 1, 2, 52, 2021},
        {2024, 12, 30, 1, 2025},  {2026, 12, 31, 53, 2026}, {2027, 1, 3, 53, 2026}, {2029, 12, 31, 1, 2030},
        {2030, 12, 29, 52, 2030}, {2030, 12, 30, 1, 2031},
    };
    for (const auto& f : fixed) {
        int isoYear = 0;
        EXPECT_EQ(WeekOfTheYear(EncodeDate(f.y, f.m, f.d), isoYear), f.week)
            << f.y << "-" << f.m << "-" << f.d;
        EXPECT_EQ(isoYear, f.weekYear) << f.y << "-" << f.m << "-" << f.d;
    }
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 3)), 1); // a Sunday
    EXPECT_EQ(DayOfTheWeek(EncodeDate(2024, 3, 3)), 7);
}

// Moving by months keeps the day and the time; if the target month is too short, the day becomes
// its last one. 31 January plus one month is 29 February in 2024 and 28 February in 2023. Such a
// step cannot be undone by the opposite one, since 29 February minus one month would be 29
// January.
TEST(DateTime, IncMonthClipsToMonthEnd)
{
    const struct
    {
        TDateTime from;
        int months;
        const char* expected;
    } cases[] = {
        {DT(2024, 1, 31), 1, "29.02.2024 00:00:00.000"},
        {DT(2023, 1, 31), 1, "28.02.2023 00:00:00.000"},
        {DT(2024, 3, 31), -1, "29.02.2024 00:00:00.000"},
        {DT(2023, 3, 31), -1, "28.02.2023 00:00:00.000"},
        {DT(2024, 1, 31, 10, 30), 1, "29.02.2024 10:30:00.000"},
        {DT(2024, 11, 15), 3, "15.02.2025 00:00:00.000"},
        {DT(2024, 2, 15), -14, "15.12.2022 00:00:00.000"},
        {DT(2024, 12, 31), -12, "31.12.2023 00:00:00.000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Stamp(IncMonth(c.from, c.months)), U(c.expected)) << c.months;

    // A year step clips in the same way, because 2025 has no 29 February; the 08:00 survives.
    EXPECT_EQ(Stamp(IncYear(DT(2024, 2, 29, 8), 1)), QStringLiteral("28.02.2025 08:00:00.000"));
    EXPECT_EQ(Stamp(IncWeek(DT(2024, 12, 30), 1)), QStringLiteral("06.01.2025 00:00:00.000"));
    // The result would fall in year 10000, outside the supported range, and must throw instead of
    // wrapping or clipping.
    EXPECT_THROW(IncYear(DT(9999, 6, 1), 1), EConvertError);
    // A null date stays null through arithmetic, so callers may shift an empty field without
    // checking it first.
    EXPECT_TRUE(IsNullDate(IncMonth(NullDate, 1)));
    EXPECT_TRUE(IsNullDate(IncDay(NullDate, 1)));
}

// The start of a period is its first midnight and the end is its last millisecond, not the next
// period's start. Weeks run from Monday to Sunday. A range test therefore has to include the end
// value.
TEST(DateTime, PeriodBoundaries)
{
    const TDateTime wed = DT(2024, 5, 15, 14, 30);
    EXPECT_EQ(Stamp(StartOfTheDay(wed)), QStringLiteral("15.05.2024 00:00:00.000"));
    EXPECT_EQ(Stamp(EndOfTheDay(wed)), QStringLiteral("15.05.2024 23:59:59.999"));
    EXPECT_EQ(Stamp(StartOfTheWeek(wed)), QStringLiteral("13.05.2024 00:00:00.000"));
    EXPECT_EQ(Stamp(EndOfTheWeek(wed)), QStringLiteral("19.05.2024 23:59:59.999"));
    EXPECT_EQ(Stamp(StartOfTheMonth(wed)), QStringLiteral("01.05.2024 00:00:00.000"));
    EXPECT_EQ(Stamp(EndOfTheMonth(DT(2024, 2, 3))), QStringLiteral("29.02.2024 23:59:59.999"));
    EXPECT_EQ(Stamp(StartOfTheYear(wed)), QStringLiteral("01.01.2024 00:00:00.000"));
    EXPECT_EQ(Stamp(EndOfTheYear(wed)), QStringLiteral("31.12.2024 23:59:59.999"));
    // A week that crosses New Year is one week.
    EXPECT_EQ(Stamp(StartOfTheWeek(DT(2025, 1, 2))), QStringLiteral("30.12.2024 00:00:00.000"));
    EXPECT_EQ(Stamp(EndOfTheWeek(DT(2024, 12, 30))), QStringLiteral("05.01.2025 23:59:59.999"));
    // Monday + 96 hours is Friday at the same time.
    EXPECT_EQ(Stamp(IncHour(DT(2024, 5, 13, 8), 96)), QStringLiteral("17.05.2024 08:00:00.000"));
    EXPECT_TRUE(IsNullDate(EndOfTheMonth(NullDate)));
}

// DaysBetween measures elapsed time in full 24-hour units, whereas CompareDate and SameDate look
// at calendar days only. From 23:00 to 01:00 is no full day, yet CompareDate reports the earlier
// day as smaller.
TEST(DateTime, ComparisonsAndDistances)
{
    EXPECT_EQ(DaysBetween(DT(2024, 1, 1, 12), DT(2024, 1, 2, 11)), 0);
    // The order of the arguments does not matter; the distance is never negative here.
    EXPECT_EQ(DaysBetween(DT(2024, 1, 2, 12), DT(2024, 1, 1, 12)), 1);
    EXPECT_EQ(DaysBetween(DT(2024, 1, 1), DT(2024, 3, 1)), 60);
    // With a null date there is no distance to measure, and the result is 0.
    EXPECT_EQ(DaysBetween(NullDate, DT(2024, 3, 1)), 0);

    EXPECT_EQ(CompareDate(DT(2024, 1, 1, 8), DT(2024, 1, 1, 20)), 0);
    EXPECT_EQ(CompareDate(DT(2024, 1, 1, 23), DT(2024, 1, 2, 1)), -1);
    EXPECT_EQ(CompareDate(DT(2024, 1, 2), DT(2024, 1, 1, 23)), 1);
    // Null sorts before a real date, from either side of the comparison.
    EXPECT_EQ(CompareDate(NullDate, DT(2024, 1, 1)), -1);
    EXPECT_EQ(CompareDate(DT(2024, 1, 1), NullDate), 1);
    EXPECT_TRUE(SameDate(DT(2024, 1, 1, 0), DT(2024, 1, 1, 23, 59, 59, 999)));
    EXPECT_FALSE(SameDate(DT(2024, 1, 1), DT(2024, 1, 2)));

    const TDateTime v = DT(2024, 7, 8, 9, 10, 11, 12);
    EXPECT_EQ(
        (std::array{YearOf(v), MonthOf(v), DayOf(v), HourOf(v), MinuteOf(v), SecondOf(v), MilliSecondOf(v)}),
        (std::array{2024, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(YearOf(NullDate), 0);
}

TEST(DateTime, QtConversions)
{
    // In Central Europe 02:30 on this day falls in the hour skipped by the change to summer time.
    // A TDateTime is a plain day count, so the two parts must still come back as entered.
    const TDateTime v = DT(2024, 3, 31, 2, 30, 15, 250);
    EXPECT_EQ(ToQDate(v), QDate(2024, 3, 31));
    EXPECT_EQ(ToQTime(v), QTime(2, 30, 15, 250));
    EXPECT_EQ(FromQDateTime(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999))),
              DT(2024, 2, 29, 23, 59, 59, 999));
    EXPECT_EQ(FromQDate(QDate(1899, 12, 29)), -1);
    EXPECT_EQ(FromQTime(QTime(18, 0)), 0.75);
    EXPECT_EQ(ToQDateTime(DT(2024, 6, 1, 12)), QDateTime(QDate(2024, 6, 1), QTime(12, 0)));

    // Null maps to invalid Qt values and back, and to an invalid QVariant, so an empty field does
    // not turn into a date in 1899.
    EXPECT_FALSE(ToQDate(NullDate).isValid());
    EXPECT_FALSE(ToQDateTime(NullDate).isValid());
    EXPECT_TRUE(IsNullDate(FromQDate(QDate())));
    EXPECT_TRUE(IsNullDate(FromQDateTime(QDateTime())));
    EXPECT_FALSE(DateTimeToVariant(NullDate).isValid());
    EXPECT_EQ(DateTimeToVariant(DT(2024, 6, 1, 12)).toDateTime(), QDateTime(QDate(2024, 6, 1), QTime(12, 0)));

    const struct
    {
        // A variant may hold a Qt date or time type, a number or text. Numbers are taken as the
        // day count itself, so 45351.5 is noon on 29 February 2024, and a time alone becomes a
        // bare fraction: 06:00 is 0.25.
        QVariant in;
        TDateTime expected;
    } variants[] = {
        {QVariant(QDate(2024, 2, 1)), DT(2024, 2, 1)},
        {QVariant(QDateTime(QDate(2024, 2, 1), QTime(10, 30))), DT(2024, 2, 1, 10, 30)},
        {QVariant(QTime(6, 0)), 0.25},
        {QVariant(45351.5), 45351.5},
        {QVariant(45351), 45351},
        {QVariant(QStringLiteral("2024-02-01")), DT(2024, 2, 1)},
        {QVariant(QStringLiteral("2024-02-01 10:30:15")), DT(2024, 2, 1, 10, 30, 15)},
        {QVariant(QStringLiteral("2024-02-01 10:30:15.125")), DT(2024, 2, 1, 10, 30, 15, 125)},
        {QVariant(QStringLiteral("01.02.2024 10:30")), DT(2024, 2, 1, 10, 30)},
    };
    for (const auto& c : variants)
        EXPECT_EQ(VariantToDateTime(c.in), c.expected) << c.in.toString().toStdString();
    EXPECT_TRUE(IsNullDate(VariantToDateTime(QVariant())));
    // A variant that has the type QDate but no value counts as null as well, just like an empty
    // string.
    EXPECT_TRUE(IsNullDate(VariantToDateTime(QVariant(QMetaType::fromType<QDate>()))));
    EXPECT_TRUE(IsNullDate(VariantToDateTime(QVariant(QString()))));
    // Text that is present but cannot be read throws; only empty input is treated as null.
    EXPECT_THROW(VariantToDateTime(QVariant(QStringLiteral("2024-02-30"))), EConvertError);
    EXPECT_THROW(VariantToDateTime(QVariant(QStringLiteral("morgen"))), EConvertError);
}

// Single-digit parts in the sample moment make padding visible: dd gives 05 and d gives 5. Letter
// case does not matter, a run of three Y prints the full year, and quoted text is copied as it
// stands. The slash is a placeholder for the date separator, so dd/mm/yyyy prints dots.
TEST(FormatDateTime, PatternsOfTheProgram)
{
    const TDateTime v = DT(2024, 3, 5, 9, 7, 4, 56); // a Tuesday
    const struct
    {
        // The meaning of m depends on what precedes it: in YYYYMMDDHHMMSS the first MM is the
        // month 03 and the second, following the hours, the minutes 07. The letter n always means
        // minutes. An empty format acts like c.
        const char* format;
        const char* expected;
    } cases[] = {
        {"yyyy-mm-dd hh:nn:ss", "2024-03-05 09:07:04"},
        {"YYYY-MM-DD HH:MM:SS", "2024-03-05 09:07:04"}, // MM after HH are minutes
        {"dd.mm.yyyy HH:mm", "05.03.2024 09:07"},
        {"DD.MM.YYYY - HH:MM", "05.03.2024 - 09:07"},
        {"hh:mm:ss.zzz", "09:07:04.056"},
        {"dd.mm.yyyy", "05.03.2024"},
        {"DD.MM.YYYY", "05.03.2024"},
        {"dd.MM.yyyy", "05.03.2024"},
        {"dd.mm.yy", "05.03.24"},
        {"yyyy-mm-dd", "2024-03-05"},
        {"hh:nn", "09:07"},
        {"HH:nn", "09:07"},
        {"HH:mm", "09:07"},
        {"ddd", "Di"},
        {"dddd", "Dienstag"},
        {"dddd,", "Dienstag,"},
        {"mmm", "Mrz"},
        {"mmmm", "März"},
        {"mmmm yyyy", "März 2024"},
        {"dd. mmmm yyyy", "05. März 2024"},
        {"dddd, dd. mmmm yyyy", "Dienstag, 05. März 2024"},
        {"ddd, dd.mm.yy", "Di, 05.03.24"},
        {"DDDD DD.MM.YYYY", "Dienstag 05.03.2024"},
        {"yyyymmddhhnnss", "20240305090704"},
        {"YYYYMMDDHHMMSS", "20240305090704"},
        {"yymmddhhnnss", "240305090704"},
        {"YYYY-MM-DD-HH-NN-SS", "2024-03-05-09-07-04"},
        {"DDMMYYYHHNNSS", "05032024090704"},
        {"yyyymmdd", "20240305"},
        {"ddmmyyyy", "05032024"},
        {"DDMMYYYY", "05032024"},
        {"ddmmyy", "050324"},
        {"MM|YY", "03|24"},
        {"yyyy-mm-dd'T'hh:nn:ss.zzz'Z'", "2024-03-05T09:07:04.056Z"},
        {"hh \"Uhr\"", "09 Uhr"},
        {"'am' dd.mm.", "am 05.03."},
        {"d.m.yy h:n:s z", "5.3.24 9:7:4 56"},
        {"h:m", "9:7"},
        {"dd/mm/yyyy", "05.03.2024"},
        {"hh:nn am/pm", "09:07 am"},
        {"c", "05.03.2024 09:07:04"},
        {"", "05.03.2024 09:07:04"},
        {"ddddd", "05.03.2024"},
        {"dddddd", "Dienstag, 5. März 2024"},
        {"t", "09:07"},
        {"tt", "09:07:04"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTime(U(c.format), v), U(c.expected)) << c.format;

    // The a/p marker switches the hours to the 12-hour clock, even though it comes after them: 21
    // becomes 9.
    EXPECT_EQ(FormatDateTime(QStringLiteral("h:nn a/p"), DT(2024, 3, 5, 21, 5)), QStringLiteral("9:05 p"));
    // The c format leaves out the time at exactly midnight.
    EXPECT_EQ(FormatDateTime(QStringLiteral("c"), DT(2024, 3, 5)), QStringLiteral("05.03.2024"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("dd.mm.yyyy"), NullDate), QString());
}

TEST(FormatDateTime, GermanNames)
{
    const char* const longDays[] = {"Montag",  "Dienstag", "Mittwoch", "Donnerstag",
                                    "Freitag", "Samstag",  "Sonntag"};
    const char* const shortDays[] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
    for (int i = 0; i < 7; ++i) {
        const TDateTime day = DT(2024, 1, 1 + i); // from a Monday
        // The slash prints the date separator, which is why the expected names are joined by a
        // dot.
        EXPECT_EQ(FormatDateTime(QStringLiteral("dddd/ddd"), day),
                  U(longDays[i]) + QLatin1Char('.') + U(shortDays[i]));
    }
    const char* const longMonths[] = {"Januar", "Februar", "März",      "April",   "Mai",      "Juni",
                                      "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
    // The short names cannot be cut from the long ones: März becomes Mrz.
    const char* const shortMonths[] = {"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun",
                                       "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
    for (int m = 1; m <= 12; ++m)
        EXPECT_EQ(FormatDateTime(QStringLiteral("mmmm mmm"), DT(2024, m, 1)),
                  U(longMonths[m - 1]) + QLatin1Char(' ') + U(shortMonths[m - 1]));
}

TEST(DateText, ToText)
{
    EXPECT_EQ(DateToStr(DT(2024, 2, 1, 10)), QStringLiteral("01.02.2024"));
    EXPECT_EQ(TimeToStr(DT(2024, 2, 1, 10, 5, 9)), QStringLiteral("10:05:09"));
    EXPECT_EQ(DateTimeToStr(DT(2024, 2, 1, 10, 5, 9)), QStringLiteral("01.02.2024 10:05:09"));
    // Midnight is dropped from the text, so a plain date and the same date at 00:00 look alike.
    EXPECT_EQ(DateTimeToStr(DT(2024, 2, 1)), QStringLiteral("01.02.2024"));
    EXPECT_EQ(DateToStr(NullDate), QString());
}

TEST(DateText, StrToDateGermanInput)
{
    // Fixes the current year at 2026. This completes 1.2. to 2026 and sets the two-digit window to
    // 1976 to 2075, so 75 means 2075 and 76 means 1976.
    FakeClock clock(2026, 6, 15, 10, 0);
    const struct
    {
        const char* text;
        TDateTime expected;
    } good[] = {
        {"1.2.2024", DT(2024, 2, 1)},
        {"01.02.2024", DT(2024, 2, 1)},
        {"01.02.24", DT(2024, 2, 1)},
        {" 1.2.2024 ", DT(2024, 2, 1)},
        {"1.2.2024.", DT(2024, 2, 1)},
        {"29.02.2024", DT(2024, 2, 29)},
        {"1.2.", DT(2026, 2, 1)},
        {"1.2", DT(2026, 2, 1)},
        // Two-digit years fall within 50 years back and 49 ahead of the current year.
        {"1.2.75", DT(2075, 2, 1)},
        {"1.2.76", DT(1976, 2, 1)},
        {"1.2.00", DT(2000, 2, 1)},
        {"1.2.99", DT(1999, 2, 1)},
    };
    for (const auto& c : good) {
        TDateTime v = 0;
        EXPECT_TRUE(TryStrToDate(U(c.text), v)) << c.text;
        EXPECT_EQ(v, c.expected) << c.text;
    }

    // Covers impossible days and months, foreign separators, empty or overlong parts, and text
    // left over at the end. One closing dot after a full date is accepted above, but the second
    // dot in 1.2.. is not.
    for (const char* bad :
         {"31.02.2024", "29.02.2023", "", "abc", "1.13.2024", "0.1.2024", "1/2/2024", "2024-02-01",
          "1.2.2024 10:00", "12345.1.2024", "1..2024", "1.2..", "1.2.20245", "1", "1.2.2024x"}) {
        TDateTime v = 7;
        EXPECT_FALSE(TryStrToDate(U(bad), v)) << bad;
        EXPECT_EQ(v, 7) << bad;
        EXPECT_THROW(StrToDate(U(bad)), EConvertError) << bad;
    }
    try {
        StrToDate(QStringLiteral("31.02.2024"));
        // Reached only if StrToDate returned without throwing.
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), U("'31.02.2024' ist kein gültiges Datum"));
    }

    // The window moves with the clock.
    clock.Set(DT(2090, 1, 1));
    // From 2090 the window runs from 2040 to 2139, so 30 moves ahead to 2130 while 45 stays in
    // 2045.
    EXPECT_EQ(StrToDate(QStringLiteral("1.2.30")), DT(2130, 2, 1));
    EXPECT_EQ(StrToDate(QStringLiteral("1.2.45")), DT(2045, 2, 1));

    // Another date form through the settings.
    TFormatSettings iso;
    // The separator and the order of the parts are both needed; the same text is rejected above
    // under the default settings.
    iso.DateSeparator = QLatin1Char('-');
    iso.ShortDateFormat = QStringLiteral("yyyy-mm-dd");
    EXPECT_EQ(StrToDate(QStringLiteral("2024-02-01"), iso), DT(2024, 2, 1));

    for (TDateTime d : {DT(1899, 1, 1), DT(2024, 2, 29), DT(9999, 12, 31)})
        EXPECT_EQ(StrToDate(DateToStr(d)), d);
}

TEST(DateText, TimesAndDateTimes)
{
    // Needed by the date without a year further down, which takes 2026 from the clock.
    FakeClock clock(2026, 6, 15);
    const struct
    {
        const char* text;
        TDateTime expected;
    } good[] = {
        {"10", EncodeTime(10, 0, 0, 0)},
        {"10:30", EncodeTime(10, 30, 0, 0)},
        {"10:30:15", EncodeTime(10, 30, 15, 0)},
        {"23:59:59,5", EncodeTime(23, 59, 59, 500)},
        {"0:00", 0},
    };
    for (const auto& c : good) {
        // A bare number is an hour, and seconds may carry a decimal comma: 59,5 means 500
        // milliseconds.
        EXPECT_EQ(StrToTime(U(c.text)), c.expected) << c.text;
        EXPECT_EQ(StrToDateTime(U(c.text)), c.expected) << c.text; // a time alone
    }
    // A dot does not separate hours from minutes, and 10: fails because the minutes are missing.
    for (const char* bad : {"24:00", "10:60", "10:", "abc", "10:30:60", "", "10.30"}) {
        TDateTime v = 7;
        EXPECT_FALSE(TryStrToTime(U(bad), v)) << bad;
        EXPECT_EQ(v, 7);
    }
    try {
        StrToTime(QStringLiteral("abc"));
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), U("'abc' ist keine gültige Zeit"));
    }

    EXPECT_EQ(StrToDateTime(QStringLiteral("1.2.2024 10:30")), DT(2024, 2, 1, 10, 30));
    EXPECT_EQ(StrToDateTime(QStringLiteral("01.02.2024 10:30:15")), DT(2024, 2, 1, 10, 30, 15));
    EXPECT_EQ(StrToDateTime(QStringLiteral("1.2.2024")), DT(2024, 2, 1));
    // Date and time cannot simply be added before day 0: -1 + 0.25 is -0.75, which means 30
    // December 18:00.
    EXPECT_EQ(StrToDateTime(QStringLiteral("29.12.1899 06:00")), -1.25);
    EXPECT_EQ(StrToDateTime(QStringLiteral("1.2. 8:15")), DT(2026, 2, 1, 8, 15));
    // One unreadable half, or text after the time, makes the whole input fail.
    for (const char* bad : {"1.2.2024 25:00", "31.4.2024 10:00", "1.2.2024 10:30 x"})
        EXPECT_THROW(StrToDateTime(U(bad)), EConvertError) << bad;
    const TDateTime v = DT(2024, 2, 1, 10, 30, 15);
    EXPECT_EQ(StrToDateTime(DateTimeToStr(v)), v);
}

TEST(Clock, FakeClockSetsAdvancesAndRestores)
{
    const TDateTime before = Now();
    {
        // Lives only in this block; its destructor puts back the clock that was active before.
        FakeClock clock(2024, 12, 31, 23, 59, 30);
        EXPECT_EQ(Now(), DT(2024, 12, 31, 23, 59, 30));
        EXPECT_EQ(Date(), DT(2024, 12, 31));
        EXPECT_EQ(Time(), EncodeTime(23, 59, 30, 0));
        // 23:59:30 plus 45 seconds crosses into the new year, so the date must move along with the
        // time.
        clock.AdvanceSeconds(45);
        EXPECT_EQ(Now(), DT(2025, 1, 1, 0, 0, 15));
        clock.AdvanceMinutes(-1);
        EXPECT_EQ(Now(), DT(2024, 12, 31, 23, 59, 15));
        clock.AdvanceDays(2);
        EXPECT_EQ(Date(), DT(2025, 1, 2));
        {
            // Fakes nest like a stack, so the inner one must end before the outer one.
            FakeClock inner(DT(2000, 1, 1));
            EXPECT_EQ(Now(), DT(2000, 1, 1));
        }
        EXPECT_EQ(Date(), DT(2025, 1, 2)); // the outer fake is back
    }
    // The machine's clock again.
    const TDateTime after = Now();
    const TDateTime system = FromQDateTime(QDateTime::currentDateTime());
    EXPECT_LE(before, after);
    // The difference is in days, and 86400 turns it into seconds. Five seconds leave room for a
    // slow machine.
    EXPECT_LT(std::fabs(system - after) * 86400, 5.0);
}
