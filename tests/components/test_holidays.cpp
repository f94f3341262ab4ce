/*
 * Checks the German holiday calendar: the Easter date, the holiday names by region, the names of
 * special days, and the shortening of such names to a pixel width. Easter is compared with a
 * second, independent calculation and with fixed dates; the name lookups run through tables of
 * dates where an empty name means that nothing is expected. Many entries hang on Easter or on the
 * Sundays before Christmas, so the chosen years sit at the edges of those rules.
 */
#include "components/calendar/ostradevschedulerholidays.h"
#include "support/printers.h"

#include <QFont>

#include <gtest/gtest.h>

namespace {

// Gauss's short rule with the constants of the 20th and 21st century.
TDateTime gaussEaster1900To2099(int y)
{
    // For 2024, a = (19 * 10 + 24) % 30 = 4 and b = (0 + 4 + 24 + 5) % 7 = 5, so c = 31 and Easter
    // is 31 March.
    const int a = (19 * (y % 19) + 24) % 30;
    const int b = (2 * (y % 4) + 4 * (y % 7) + 6 * a + 5) % 7;
    int c = a + b + 22;
    int month = 3;
    if (c - 31 > 0) {
        month = 4;
        c -= 31;
    }
    // First exception: 26 April moves back a week. 1981 gives a = 29 and b = 6, so c is 57, which
    // is 26 April and becomes the 19th.
    if (month == 4 && c == 26)
        c = 19;
    // Second exception: 1954 gives a = 28 and b = 6 with 1954 % 19 = 16, so 25 April becomes the
    // 18th. 1943 has a = 29 and keeps 25 April.
    if (month == 4 && c == 25 && a == 28 && b == 6 && y % 19 > 10)
        c = 18;
    return EncodeDate(y, month, c);
}

} // namespace

TEST(Holidays, EasterFollowsTheGregorianRule)
{
    for (int y = 1900; y <= 2099; ++y)
        EXPECT_EQ(GetEasterDate(std::uint16_t(y)), gaussEaster1900To2099(y)) << y;

    const struct
    {
        int year, month, day;
    } known[] = {{2008, 3, 23},
                 {1981, 4, 19},
                 {1954, 4, 18},
                 {2024, 3, 31},
                 // outside the range of the short rule's constants
                 {1800, 4, 13},
                 {1818, 3, 22},
                 {2100, 3, 28},
                 {2285, 3, 22},
                 {1943, 4, 25}};
    for (const auto& k : known)
        EXPECT_EQ(GetEasterDate(std::uint16_t(k.year)), EncodeDate(k.year, k.month, k.day)) << k.year;

    // Years outside 1 to 9999 have no date; the result is 0.0 and no exception.
    EXPECT_EQ(GetEasterDate(10000), 0.0);
    EXPECT_EQ(GetEasterDate(0), 0.0);
}

TEST(Holidays, NamesByDateAndRegion)
{
    // Movable days follow from Easter: in 2024, 31 March plus 60 days is Fronleichnam on 30 May.
    // In 2016 and 2022 Christmas Day is itself a Sunday, so the fourth Advent is 18 December and
    // Totensonntag falls on 20 November.
    const struct
    {
        int region;
        int y, m, d;
        const char* holiday;
    } cases[] = {
        {0, 2008, 5, 1, "Christi Himmelfahrt"}, // the earlier entry wins over Maifeiertag
        {0, 2024, 5, 1, "Maifeiertag"},
        {0, 2024, 3, 29, "Karfreitag"},
        {0, 2024, 4, 1, "Ostermontag"},
        {0, 2024, 5, 30, ""}, // Fronleichnam only in its regions
        {3, 2024, 5, 30, "Fronleichnam"},
        {17, 2024, 5, 30, "Fronleichnam"},
        {0, 2024, 11, 1, ""},
        {11, 2024, 11, 1, "Allerheiligen"},
        {17, 2024, 11, 1, "Allerheiligen"},
        {4, 2024, 11, 1, ""},
        {0, 2022, 11, 20, "Totensonntag"},
        {0, 2022, 11, 13, "Volkstrauertag"},
        {13, 2022, 11, 16, "Buß- und Bettag"},
        {0, 2022, 11, 16, ""},
        {0, 2016, 11, 20, "Totensonntag"},
        {13, 2016, 11, 16, "Buß- und Bettag"},
        {0, 2024, 1, 6, ""},
        {14, 2024, 1, 6, "Heilige 3 Könige"},
        {12, 2024, 8, 15, "Mariä Himmelfahrt"},
        {8, 2024, 10, 31, "Reformationstag"},
        {0, 2024, 12, 26, "2. Weihnachtsfeiertag"},
        {0, 2024, 12, 27, ""},
    };
    for (const auto& c : cases) {
        const TDateTime date = EncodeDateTime(c.y, c.m, c.d, 17, 45, 0, 0); // the time is ignored
        EXPECT_EQ(GetHolidayName(c.region, date), QString::fromUtf8(c.holiday))
            << c.y << "-" << c.m << "-" << c.d << " region " << c.region;
    }
    EXPECT_EQ(GetHolidayName(0, NullDate), QString());
}

TEST(Holidays, SpecialDays)
{
    const struct
    {
        int y, m, d;
        const char* name;
    } cases[] = {
        {2022, 11, 27, "1. Advent"},
        {2022, 12, 4, "2. Advent"},
        {2022, 12, 11, "3. Advent"},
        {2022, 12, 18, "4. Advent"},
        {2022, 12, 25, ""},
        {2016, 11, 27, "1. Advent"},
        {2016, 12, 18, "4. Advent"},
        {2023, 12, 24, "4. Advent"}, // not Heiligabend
        {2017, 12, 24, "4. Advent"},
        {2024, 12, 24, "Heiligabend"},
        {2024, 12, 22, "4. Advent"},
        {2018, 2, 14, "Valentinstag"}, // also Aschermittwoch: the earlier entry wins
        {2024, 2, 14, "Valentinstag"},
        {2024, 2, 12, "Rosenmontag"},
        {2024, 2, 13, "Fastnacht"},
        {2023, 2, 22, "Aschermittwoch"},
        {2024, 3, 24, "Palmsonntag"},
        {2024, 3, 28, "Gründonnerstag"},
        {2008, 5, 4, "Muttertag"}, // the second Sunday of May is Pentecost Sunday
        {2008, 5, 11, ""},
        {2024, 5, 12, "Muttertag"},
        {2024, 10, 6, "Erntedankfest"},
        {2023, 10, 1, "Erntedankfest"},
        {2024, 12, 31, "Silvester"},
        {2024, 7, 1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetSpecialDayName(EncodeDateTime(c.y, c.m, c.d, 9, 0, 0, 0)), QString::fromUtf8(c.name))
            << c.y << "-" << c.m << "-" << c.d;
}

TEST(Holidays, FitTextToWidth)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    const QString text = QStringLiteral("Tag der Deutschen Einheit");
    EXPECT_EQ(FitTextToWidth(font, 1000, text), text);
    // The dots are counted as 22 pixels, so a width of 22 leaves no room for any letter.
    EXPECT_EQ(FitTextToWidth(font, 22, text), QStringLiteral("..."));
    EXPECT_EQ(FitTextToWidth(font, 0, QString()), QString());

    const QString cut = FitTextToWidth(font, 60, text);
    ASSERT_TRUE(cut.endsWith(QStringLiteral("...")));
    const QString prefix = cut.chopped(3);
    EXPECT_TRUE(text.startsWith(prefix));
    // The prefix stops at the first character that reaches the room left for the dots.
    EXPECT_GE(QFontMetrics(font).horizontalAdvance(prefix), 60 - 22);
    EXPECT_LT(QFontMetrics(font).horizontalAdvance(prefix.chopped(1)), 60 - 22);
}
