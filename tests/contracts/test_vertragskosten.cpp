#include "contracts/vertragskosten.h"
#include "contracts/vertragsrechnungen.h"
#include "contracts/vertragsregeln.h"
#include "contracttesthelpers.h"
#include "platform/money.h"
#include "support/berlintime.h"

#include <gtest/gtest.h>

namespace {

TEST(Kostenperioden, BeginAndEndOfEachKind)
{
    const struct
    {
        int code;
        TDateTime day;
        TDateTime begin, end;
    } cases[] = {
        // Wednesday 6 March 2024: its week, and in advance the next one.
        {11, D(2024, 3, 6), D(2024, 3, 4), D(2024, 3, 10)},
        {21, D(2024, 3, 6), D(2024, 3, 11), D(2024, 3, 17)},
        {31, D(2024, 3, 10), D(2024, 3, 4), D(2024, 3, 10)},
        {12, D(2024, 2, 10), D(2024, 2, 1), D(2024, 2, 29)},
        {42, D(2024, 12, 31), D(2025, 1, 1), D(2025, 1, 31)},
        {13, D(2024, 5, 15), D(2024, 4, 1), D(2024, 6, 30)},
        {23, D(2024, 11, 2), D(2025, 1, 1), D(2025, 3, 31)},
        {14, D(2024, 7, 1), D(2024, 7, 1), D(2024, 12, 31)},
        {24, D(2024, 3, 1), D(2024, 7, 1), D(2024, 12, 31)},
        {15, D(2024, 6, 6), D(2024, 1, 1), D(2024, 12, 31)},
        {25, D(2024, 6, 6), D(2025, 1, 1), D(2025, 12, 31)},
        // The contract year, two and four weeks start at the day given to the end.
        {16, D(2023, 8, 15), D(2022, 8, 16), D(2024, 8, 14)},
        {26, D(2023, 8, 15), D(2023, 8, 16), D(2025, 8, 14)},
        {17, D(2024, 3, 6), D(2024, 2, 26), D(2024, 3, 17)},
        {18, D(2024, 3, 6), D(2024, 2, 12), D(2024, 3, 31)},
        // Once-only and invalid codes are the day itself.
        {10, D(2024, 3, 6), D(2024, 3, 6), D(2024, 3, 6)},
        {19, D(2024, 3, 6), D(2024, 3, 6), D(2024, 3, 6)},
        {52, D(2024, 3, 6), D(2024, 3, 6), D(2024, 3, 6)},
        {2, D(2024, 3, 6), D(2024, 3, 6), D(2024, 3, 6)},
        {-12, D(2024, 3, 6), D(2024, 3, 6), D(2024, 3, 6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 on %2").arg(c.code).arg(text(c.day)).toStdString());
        EXPECT_EQ(text(GetIntervallBeginn(c.code, c.day)), text(c.begin));
        EXPECT_EQ(text(GetIntervallEnde(c.code, c.day)), text(c.end));
    }
    EXPECT_TRUE(IsNullDate(GetIntervallEnde(12, NullDate)));
    EXPECT_EQ(GetIntervallEnde(12, D(2024, 3, 6) + 0.75), D(2024, 3, 31)) << "the time of day is cut";
}

TEST(Kostenperioden, EndThenBeginGivesThePeriodOfTheDay)
{
    // Every day of a leap year and the next: the plain periods hold the day and have a length
    // of their kind; a contract year runs from the day it is anchored at.
    const QList<int> lengths[] = {
        {}, {7}, {28, 29, 30, 31}, {90, 91, 92}, {181, 182, 184}, {365, 366}, {365, 366}, {14}, {28}};
    for (TDateTime day = D(2024, 1, 1); day <= D(2025, 12, 31); day += 1)
        for (int code = 11; code <= 18; ++code) {
            const TDateTime end = GetIntervallEnde(code, day);
            const TDateTime begin = GetIntervallBeginn(code, end);
            SCOPED_TRACE(QStringLiteral("%1 on %2").arg(code).arg(text(day)).toStdString());
            if (code == 16 && MonthOf(day) == 2 && DayOf(day) == 29) {
                // Its anniversary in a common year is 1 March: the year ends on 28 February.
                ASSERT_EQ(text(end), text(D(YearOf(day) + 1, 2, 28)));
                continue;
            }
            ASSERT_LE(begin, day);
            ASSERT_GE(end, day);
            ASSERT_TRUE(lengths[code - 10].contains(int(end - begin) + 1));
            if (code == 16) {
                ASSERT_EQ(begin, day);
            }
        }
}

struct Share
{
    const char* why;
    int code;
    double betrag;
    TDateTime kostenVon, kostenBis, von, bis, vertragAb, vertragBis;
    qint64 cents;
};

TEST(Kostenanteile, WholeCentsOfOneItem)
{
    const TDateTime none = NullDate;
    const Share cases[] = {
        {"monthly for 22 of 31 days", 12, 31.00, none, none, D(2025, 3, 10), D(2025, 3, 31), D(2025, 1, 1),
         none, 2200},
        {"monthly for 11 of 31 days", 12, 31.00, none, none, D(2025, 3, 10), D(2025, 3, 20), D(2025, 1, 1),
         none, 1100},
        {"whole periods of an open item", 32, 31.00, none, none, D(2025, 3, 10), D(2025, 3, 20),
         D(2025, 1, 1), none, 3100},
        {"whole periods of an item going on", 32, 31.00, none, D(2025, 6, 30), D(2025, 3, 10), D(2025, 3, 20),
         D(2025, 1, 1), none, 0},
        {"quarterly for January", 13, 90.00, D(2025, 1, 1), none, D(2025, 1, 1), D(2025, 1, 31),
         D(2025, 1, 1), none, 3100},
        {"in advance, whole, begun earlier", 42, 31.00, D(2025, 1, 1), none, D(2025, 3, 15), D(2025, 3, 31),
         D(2025, 1, 1), none, 0},
        {"in advance, whole, begins in the range", 42, 31.00, D(2025, 3, 15), none, D(2025, 3, 15),
         D(2025, 3, 31), D(2025, 1, 1), none, 3100},
        {"once on 5 March", 10, 25.00, D(2025, 3, 5), none, D(2025, 3, 1), D(2025, 3, 31), D(2025, 1, 1),
         none, 2500},
        {"once on 5 March, range after it", 10, 25.00, D(2025, 3, 5), none, D(2025, 3, 6), D(2025, 3, 31),
         D(2025, 1, 1), none, 0},
        {"once without a date counts on the start", 10, 25.00, none, none, D(2025, 1, 1), D(2025, 1, 1),
         D(2025, 1, 1), none, 2500},
        {"a credit never counts", 12, -31.00, none, none, D(2025, 3, 1), D(2025, 3, 31), D(2025, 1, 1), none,
         0},
        {"no contract start", 12, 31.00, none, none, D(2025, 3, 1), D(2025, 3, 31), none, none, 0},
        {"no range end", 12, 31.00, none, none, D(2025, 3, 1), none, D(2025, 1, 1), none, 0},
        {"an invalid code", 19, 31.00, none, none, D(2025, 3, 1), D(2025, 3, 31), D(2025, 1, 1), none, 0},
        {"clipped to the contract's end", 12, 31.00, none, none, D(2025, 3, 1), D(2025, 3, 31), D(2025, 1, 1),
         D(2025, 3, 10), 1000},
        {"clipped to the item's end", 12, 31.00, none, D(2025, 3, 5), D(2025, 3, 1), D(2025, 3, 31),
         D(2025, 1, 1), none, 500},
        // Shares that do not divide: the fraction of a cent is kept, the sum rounded once.
        {"10 of 30 days", 12, 31.00, none, none, D(2025, 4, 1), D(2025, 4, 10), D(2025, 1, 1), none, 1033},
        {"half a cent goes to the even cent", 12, 1.01, none, none, D(2025, 4, 16), D(2025, 4, 30),
         D(2025, 1, 1), none, 50},
        {"half a cent goes to the even cent, upwards", 12, 1.03, none, none, D(2025, 4, 16), D(2025, 4, 30),
         D(2025, 1, 1), none, 52},
        {"a leap February", 12, 29.00, none, none, D(2024, 2, 1), D(2024, 2, 15), D(2024, 1, 1), none, 1500},
        {"a February of 28 days", 12, 29.00, none, none, D(2025, 2, 1), D(2025, 2, 15), D(2025, 1, 1), none,
         1554},
        {"months across a year end", 12, 31.00, none, none, D(2024, 12, 17), D(2025, 1, 15), D(2024, 1, 1),
         none, 3000},
        // A contract year ends the day before its anniversary, 1 March for 29 February in a common
        // year: each year of a contract from 29 February is a whole year.
        {"first contract year from 29 February", 16, 1000.00, none, none, D(2024, 2, 29), D(2025, 2, 28),
         D(2024, 2, 29), none, 100000},
        {"its year from 1 March 2027 to 28 February 2028", 16, 1000.00, none, none, D(2027, 3, 1),
         D(2028, 2, 28), D(2024, 2, 29), none, 100000},
        {"a contract from 1 March: its year to 29 February 2028", 16, 1000.00, none, none, D(2027, 3, 1),
         D(2028, 2, 29), D(2023, 3, 1), none, 100000},
        {"half of the year from 29 February", 16, 366.00, none, none, D(2024, 2, 29), D(2024, 8, 29),
         D(2024, 2, 29), none, 18300},
        {"weekly for two days of a week", 11, 7.00, none, none, D(2024, 3, 6), D(2024, 3, 7), D(2024, 1, 1),
         none, 200},
    };
    for (const Share& c : cases)
        EXPECT_EQ(CalcKostenAnteil(c.code, c.betrag, c.kostenVon, c.kostenBis, c.von, c.bis, c.vertragAb,
                                   c.vertragBis)
                      .Cents(),
                  c.cents)
            << c.why;
}

TEST(Kostenanteile, SumsAreRoundedOnce)
{
    // Two 10.00 items for 10 of 30 days: 3.333... each, 6.67 together (6.66 when rounded apart).
    TDateTime von = D(2025, 4, 1), bis = D(2025, 4, 10);
    const QList<TKostenPosten> two{{12, 10.00, NullDate, NullDate}, {12, 10.00, NullDate, NullDate}};
    EXPECT_EQ(CalcKostenSumme(two, von, bis, D(2025, 1, 1), NullDate).Cents(), 667);

    // Three thirds of a cent are a whole cent.
    const TKostenBetrag third = TKostenBetrag::Anteil(1, 1, 3);
    EXPECT_EQ(third.Cents(), 0);
    EXPECT_EQ((third + third + third).Cents(), 1);
    EXPECT_EQ(third + third + third, TKostenBetrag::Anteil(1, 1, 1));
    // Fractions over every period length add up without leaving the range.
    TKostenBetrag many;
    for (int days : {7, 14, 28, 29, 30, 31, 90, 91, 92, 181, 182, 184, 365, 366})
        for (int i = 0; i < 1000; ++i)
            many += TKostenBetrag::Anteil(100000000, 1, days);
    EXPECT_GT(many.Cents(), 0);

    // The range comes back clipped to the term.
    von = D(2025, 1, 1);
    bis = D(2025, 12, 31);
    CalcKostenSumme(two, von, bis, D(2025, 3, 15), D(2025, 6, 30));
    EXPECT_EQ(text(von), QStringLiteral("15.03.2025"));
    EXPECT_EQ(text(bis), QStringLiteral("30.06.2025"));
}

TEST(Kostenanteile, SumOverACostDataSetKeepsItsRow)
{
    TMemTable costs;
    CreateCostDataSet(costs);
    costs.AppendRecord({1, 31.00, QVariant(), QVariant(), 12});
    costs.AppendRecord({2, 10.00, QVariant(), QVariant(), 12});
    costs.AppendRecord({3, 10.00, QVariant(), QVariant(), 12});
    costs.AppendRecord({4, 99.00, QDate(2025, 5, 1), QVariant(), 10});
    costs.SetRecNo(2);

    TDateTime von = D(2025, 3, 25), bis = D(2025, 4, 10);
    // From the contract's start on 1 April: 31.00 for 10 of 30 days (10.333...) and twice
    // 3.333..., 17.00 exactly; the once-only item lies later.
    EXPECT_EQ(CalcKostenSumme(&costs, von, bis, D(2025, 4, 1), NullDate).Cents(), 1700);
    EXPECT_EQ(text(von), QStringLiteral("01.04.2025"));
    EXPECT_EQ(costs.RecNo(), 2);
    EXPECT_EQ(costs.State(), dsBrowse);

    // A dataset without the cost columns sums nothing and leaves the range as it was.
    TMemTable other;
    other.FieldDefs().Add(QStringLiteral("X"), ftInteger);
    other.CreateDataSet();
    other.AppendRecord({1});
    von = D(2025, 4, 1);
    EXPECT_TRUE(CalcKostenSumme(&other, von, bis, D(2025, 4, 5), NullDate).IsZero());
    EXPECT_EQ(text(von), QStringLiteral("01.04.2025"));
}

// Contracts starting around the end of February, billed year by year over 2024 and 2028: each
// contract year runs from an anniversary of the start to the day before the next, so no year is
// a day short, none is due twice, and a 1000.00 yearly item costs 1000.00 in every year, in the
// due invoice as in the open amount.
TEST(Vertragsjahre, CountedFromTheStartAcrossTwoLeapYears)
{
    const BerlinTime berlin;
    const struct
    {
        TDateTime start;
        QList<TDateTime> next; // the first days of the following years
    } cases[] = {
        {D(2023, 2, 28),
         {D(2024, 2, 28), D(2025, 2, 28), D(2026, 2, 28), D(2027, 2, 28), D(2028, 2, 28), D(2029, 2, 28)}},
        {D(2024, 2, 29), {D(2025, 3, 1), D(2026, 3, 1), D(2027, 3, 1), D(2028, 2, 29), D(2029, 3, 1)}},
        {D(2023, 3, 1),
         {D(2024, 3, 1), D(2025, 3, 1), D(2026, 3, 1), D(2027, 3, 1), D(2028, 3, 1), D(2029, 3, 1)}},
        {D(2023, 1, 31),
         {D(2024, 1, 31), D(2025, 1, 31), D(2026, 1, 31), D(2027, 1, 31), D(2028, 1, 31), D(2029, 1, 31)}},
    };
    const QList<TKostenPosten> yearly{{16, 1000.00, NullDate, NullDate}};
    for (const auto& c : cases) {
        TDateTime begin = c.start;
        TDateTime billedTo = NullDate;
        for (const TDateTime next : c.next) {
            const TDateTime end = next - 1;
            SCOPED_TRACE(QStringLiteral("from %1, year %2 - %3")
                             .arg(text(c.start), text(begin), text(end))
                             .toStdString());
            for (const TDateTime day : {begin, begin + 100, end}) {
                SCOPED_TRACE(text(day).toStdString());
                const TVertragsZyklus year = VertragsZyklus(16, c.start, day);
                EXPECT_EQ(text(year.Beginn), text(begin));
                EXPECT_EQ(text(year.Ende), text(end));

                // The invoice due on that day, after the year before was billed.
                TFaelligerVertrag v;
                v.GueltigAb = c.start;
                v.ZahlungsIntervall = 16;
                v.EndOfLastIntervall = billedTo;
                TFaelligeRechnung due;
                ASSERT_TRUE(FaelligeRechnung(v, yearly, day + 0.75, due));
                EXPECT_EQ(text(due.IntervallBeginn), text(begin));
                EXPECT_EQ(text(due.IntervallEnde), text(end));
                EXPECT_EQ(RoundToCents(due.ZahlungsBetrag), 100000);

                // The open amount the contract page shows on that day.
                const TOffeneForderungZeitraum open = OffeneForderungZeitraum(day, c.start, billedTo, 16);
                EXPECT_EQ(text(open.Von), text(begin));
                EXPECT_EQ(text(open.Bis), text(end));
                TDateTime von = open.Von, bis = open.Bis;
                EXPECT_EQ(CalcKostenSumme(yearly, von, bis, c.start, NullDate).Cents(), 100000);
            }
            billedTo = end;
            begin = next;
        }
    }
}

// 1000.00 a contract year over ranges that do not begin on an anniversary. Each day costs
// 100000 / (days of the contract year it lies in) cents; the years were written out by hand
// (start 28.02.2024: 28.02.2024-27.02.2025 366 days, then 365; 29.02.2024: to 28.02.2025 366,
// then 01.03.2025-28.02.2026 365; 01.03.2024: 365 and 365; 28.02.2023: 365, then
// 28.02.2024-27.02.2025 366; 01.03.2023: to 29.02.2024 366, then 365), the days summed as exact
// fractions and rounded once, half to even.
TEST(Vertragsjahre, EachDayCostsTheRateOfTheContractYearItLiesIn)
{
    const struct
    {
        TDateTime start, von, bis;
        qint64 cents;
    } cases[] = {
        // 15.02. to 31.03.2025
        {D(2024, 2, 28), D(2025, 2, 15), D(2025, 3, 31), 12319}, // 13 of 366 + 32 of 365
        {D(2024, 2, 29), D(2025, 2, 15), D(2025, 3, 31), 12318}, // 14 of 366 + 31 of 365
        {D(2024, 3, 1), D(2025, 2, 15), D(2025, 3, 31), 12329},  // 45 of 365
        {D(2023, 2, 28), D(2025, 2, 15), D(2025, 3, 31), 12319}, // 13 of 366 + 32 of 365
        {D(2023, 3, 1), D(2025, 2, 15), D(2025, 3, 31), 12329},  // 45 of 365
        // the single day after an invoice up to 27.02.2025
        {D(2024, 2, 28), D(2025, 2, 28), D(2025, 2, 28), 274}, // 1 of 365
        {D(2024, 2, 29), D(2025, 2, 28), D(2025, 2, 28), 273}, // 1 of 366
        {D(2024, 3, 1), D(2025, 2, 28), D(2025, 2, 28), 274},  // 1 of 365
        // over the next anniversary's eve
        {D(2024, 2, 29), D(2025, 2, 28), D(2025, 3, 1), 547}, // 1 of 366 + 1 of 365
        // 15.02. to 31.03.2024, a leap February
        {D(2023, 2, 28), D(2024, 2, 15), D(2024, 3, 31), 12578}, // 13 of 365 + 33 of 366
        {D(2023, 3, 1), D(2024, 2, 15), D(2024, 3, 31), 12592},  // 15 of 366 + 31 of 365
        {D(2023, 2, 28), D(2024, 2, 29), D(2024, 3, 1), 546},    // 2 of 366
        {D(2023, 3, 1), D(2024, 2, 29), D(2024, 3, 1), 547},     // 1 of 366 + 1 of 365
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            QStringLiteral("from %1: %2 - %3").arg(text(c.start), text(c.von), text(c.bis)).toStdString());
        EXPECT_EQ(CalcKostenAnteil(16, 1000.00, NullDate, NullDate, c.von, c.bis, c.start, NullDate).Cents(),
                  c.cents);
    }
}

TEST(Vertragsjahre, TwoAndFourWeekPeriodsAndAnniversaries)
{
    // Saturday 1 March 2025: the first two-week period ends on Sunday 9 March.
    const struct
    {
        int code;
        TDateTime day;
        TDateTime begin, end;
    } cases[] = {
        {17, D(2025, 3, 1), D(2025, 2, 24), D(2025, 3, 9)},
        {17, D(2025, 3, 10), D(2025, 3, 10), D(2025, 3, 23)},
        {17, D(2025, 3, 23), D(2025, 3, 10), D(2025, 3, 23)},
        {18, D(2025, 3, 24), D(2025, 3, 24), D(2025, 4, 20)},
        {18, D(2026, 3, 1), D(2026, 2, 23), D(2026, 3, 22)},
        {12, D(2025, 3, 24), NullDate, NullDate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 on %2").arg(c.code).arg(text(c.day)).toStdString());
        const TVertragsZyklus z = VertragsZyklus(c.code, D(2025, 3, 1), c.day);
        EXPECT_EQ(text(z.Beginn), text(c.begin));
        EXPECT_EQ(text(z.Ende), text(c.end));
    }
    EXPECT_EQ(text(Jahrestag(D(2024, 2, 29), 4)), QStringLiteral("29.02.2028"));
    EXPECT_EQ(text(Jahrestag(D(2024, 2, 29), -1)), QStringLiteral("01.03.2023"));
    EXPECT_TRUE(IsNullDate(VertragsZyklus(16, NullDate, D(2025, 1, 1)).Ende));
}

} // namespace
