/*
 * Works out which German holiday or special day, if any, falls on a date. Both lookups build a
 * table for the year of the date, mainly from fixed dates, days counted from Easter Sunday and
 * days counted back from the last Sunday before Christmas Day, and return the first entry that
 * matches. The tables are built afresh on each call, so there is no shared state. A separate
 * helper shortens text to a pixel width.
 */
#include "components/calendar/ostradevschedulerholidays.h"

#include "components/painting.h"

#include <QFont>

#include <array>
#include <cmath>

namespace {

// Weekday of 25 December, Monday = 1: X - w is the last Sunday before Christmas Day.
int christmasWeekday(int year)
{
    // In 2024 Christmas Day is a Wednesday, so w is 3 and X - w is 22 December. When it is itself
    // a Sunday, w is 7 and X - w is 18 December, not the 25th.
    return DayOfTheWeek(EncodeDate(year, 12, 25));
}

struct Day
{
    TDateTime date;
    const char* name;
    unsigned regions; // one bit per region code; 0: every region
};

constexpr unsigned regionSet(std::initializer_list<int> codes)
{
    // Codes must lie in 0..31, one bit each: {13, 17} gives 0x22000.
    unsigned bits = 0;
    for (int c : codes)
        bits |= 1u << c;
    return bits;
}

bool inRegion(unsigned regions, int region)
{
    // The range test has to come before the shift, because shifting by a negative count or by 32
    // and more is undefined.
    return regions == 0 || (region >= 0 && region < 32 && (regions & (1u << region)) != 0);
}

} // namespace

TDateTime GetEasterDate(std::uint16_t year)
{
    // The anonymous Gregorian computus: valid for every Gregorian year, where the fixed
    // century constants of Gauss's short form hold only for 1900..2099.
    const int y = year;
    // For 2024: a = 10, b = 20, c = 24, h = 4, l = 5 and m = 0, so h + l + 114 = 123, which gives
    // month 3 and day 31.
    const int a = y % 19;
    const int b = y / 100;
    const int c = y % 100;
    const int d = b / 4;
    const int e = b % 4;
    const int f = (b + 8) / 25;
    const int g = (b - f + 1) / 3;
    const int h = (19 * a + b - d - g + 15) % 30;
    const int i = c / 4;
    const int k = c % 4;
    const int l = (32 + 2 * e + 2 * i - h - k) % 7;
    const int m = (a + 11 * h + 22 * l) / 451;
    const int month = (h + l - 7 * m + 114) / 31;
    const int day = (h + l - 7 * m + 114) % 31 + 1;
    TDateTime result = 0;
    if (!TryEncodeDate(y, month, day, result))
        return 0;
    return result;
}

QString GetHolidayName(int region, TDateTime date)
{
    if (IsNullDate(date))
        return {};
    const TDateTime day = DateOf(date);
    const int year = YearOf(day);
    // Checked before the year is narrowed to 16 bits and before EncodeDate is asked for dates in
    // it.
    if (year < 1 || year > 9999)
        return {};
    const TDateTime e = GetEasterDate(std::uint16_t(year));
    const TDateTime x = EncodeDate(year, 12, 25);
    const int w = christmasWeekday(year);
    // The order matters when two entries share a date. In 2008 Easter was 23 March, so e + 39 was
    // 1 May and the day is reported as Christi Himmelfahrt, not Maifeiertag.
    const std::array<Day, 19> days{{
        {e - 2, "Karfreitag", 0},
        {e, "Ostersonntag", 0},
        {e + 1, "Ostermontag", 0},
        {e + 39, "Christi Himmelfahrt", 0},
        {e + 49, "Pfingstsonntag", 0},
        {e + 50, "Pfingstmontag", 0},
        {EncodeDate(year, 1, 1), "Neujahr", 0},
        {EncodeDate(year, 5, 1), "Maifeiertag", 0},
        {EncodeDate(year, 10, 3), "Tag der Deutschen Einheit", 0},
        {x, "1. Weihnachtsfeiertag", 0},
        {EncodeDate(year, 12, 26), "2. Weihnachtsfeiertag", 0},
        {x - w - 28, "Totensonntag", 0},
        {x - w - 35, "Volkstrauertag", 0},
        {EncodeDate(year, 11, 1), "Allerheiligen", regionSet({1, 2, 10, 11, 12, 17})},
        {x - w - 32, "Buß- und Bettag", regionSet({13, 17})},
        {e + 60, "Fronleichnam", regionSet({3, 10, 13, 16, 17})},
        {EncodeDate(year, 1, 6), "Heilige 3 Könige", regionSet({1, 2, 14, 17})},
        {EncodeDate(year, 8, 15), "Mariä Himmelfahrt", regionSet({2, 12, 17})},
        {EncodeDate(year, 10, 31), "Reformationstag", regionSet({4, 8, 13, 14, 16, 17})},
    }};
    // The first entry on the date decides, even when its region rules it out.
    for (const Day& d : days)
        if (d.date == day)
            return inRegion(d.regions, region) ? QString::fromUtf8(d.name) : QString();
    return {};
}

QString GetSpecialDayName(TDateTime date)
{
    if (IsNullDate(date))
        return {};
    const TDateTime day = DateOf(date);
    const int year = YearOf(day);
    if (year < 1 || year > 9999)
        return {};
    const TDateTime e = GetEasterDate(std::uint16_t(year));
    const TDateTime a4 = EncodeDate(year, 12, 25) - christmasWeekday(year);

    // Easter minus 45 days is a Thursday; stepping back to Monday ends at Easter minus 48.
    TDateTime rosenmontag = e - 45;
    while (DayOfTheWeek(rosenmontag) != 1)
        rosenmontag -= 1;

    const TDateTime april30 = EncodeDate(year, 4, 30);
    // DayOfWeek counts Sunday as 1, so this goes back to the last Sunday up to 30 April and on to
    // the second Sunday in May. In 2024: 30 April, 28 April, 12 May.
    TDateTime muttertag = april30 - (DayOfWeek(april30) - 1) + 14;
    // Moves a week earlier when it meets Pfingstsonntag, as in 2008 from 11 May to 4 May.
    if (muttertag == e + 49)
        muttertag -= 7;

    TDateTime erntedank = EncodeDate(year, 10, 1);
    while (DayOfTheWeek(erntedank) != 7)
        erntedank += 1;

    // The first match wins here too: in 2023 the 24th of December is reported as 4. Advent,
    // because that entry stands before Heiligabend.
    const std::array<std::pair<TDateTime, const char*>, 14> days{{
        {EncodeDate(year, 2, 14), "Valentinstag"},
        {rosenmontag, "Rosenmontag"},
        {rosenmontag + 1, "Fastnacht"},
        {rosenmontag + 2, "Aschermittwoch"},
        {e - 7, "Palmsonntag"},
        {e - 3, "Gründonnerstag"},
        {muttertag, "Muttertag"},
        {erntedank, "Erntedankfest"},
        {a4 - 21, "1. Advent"},
        {a4 - 14, "2. Advent"},
        {a4 - 7, "3. Advent"},
        {a4, "4. Advent"},
        {EncodeDate(year, 12, 24), "Heiligabend"},
        {EncodeDate(year, 12, 31), "Silvester"},
    }};
    for (const auto& [d, name] : days)
        if (d == day)
            return QString::fromUtf8(name);
    return {};
}

QString FitTextToWidth(const QFont& font, int width, const QString& text)
{
    QString prefix;
    for (const QChar ch : text) {
        // The prefix is measured before the next character is added, so it may pass the limit by
        // one character. With a width of 22 or less, any non-empty text becomes just the dots.
        if (TextWidth(font, prefix) >= width - 22)
            break;
        prefix += ch;
    }
    if (prefix.size() < text.size())
        return prefix + QStringLiteral("...");
    return text;
}
