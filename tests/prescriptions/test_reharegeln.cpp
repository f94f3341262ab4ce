/*
 * Checks the prescription rules as plain function calls: codes of a recommendation or approval
 * become a number of sessions, months of validity and an end date. Most tests walk a table of
 * inputs and expected results and add the failing code to the message. The end date builds on the
 * months, so the month tables and the date checks have to change together. The rest covers counts
 * from whole weeks, the entry of a month and year, and lists kept as bit masks.
 */
#include "platform/dateentry.h"
#include "prescriptions/reharegeln.h"
#include "support/fakeclock.h"

#include <gtest/gtest.h>

using namespace reha;

TEST(RehaRegeln, RecommendationCodesGiveTheirCount)
{
    // Only code 10 passes the count given on through: 77 comes back as 77, while codes 0 and 11
    // get the same 77 and yield 0. A code outside the list, such as -1, also yields 0.
    const struct
    {
        int code;
        int anzEmpfohlen;
        int anzahl;
    } cases[] = {{0, 77, 0},   {1, 0, 50},  {2, 0, 120}, {3, 0, 120}, {4, 0, 50}, // not 90
                 {5, 0, 120},  {6, 0, 50},  {7, 0, 28},  {8, 0, 45},  {9, 0, 45},
                 {10, 77, 77}, {11, 77, 0}, {-1, 0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(AnzahlAusEmpfehlung(c.code, c.anzEmpfohlen), c.anzahl) << "code " << c.code;
}

TEST(RehaRegeln, RecommendationNeverOverwritesAnApprovedCount)
{
    EXPECT_EQ(AnzahlNachEmpfehlung(1, 0, 0), 50);
    EXPECT_EQ(AnzahlNachEmpfehlung(10, 33, 0), 33);
    // The result is empty here, not 0, so a caller can tell "leave the count alone" from "set it
    // to none".
    for (int approval : {1, 3, GenehmigungFrei, 6})
        EXPECT_FALSE(AnzahlNachEmpfehlung(1, 0, approval).has_value()) << "approval " << approval;
}

TEST(RehaRegeln, ApprovalCodesGiveCountAndMonths)
{
    const std::optional<int> none;
    const struct
    {
        int kind;
        int code;
        // Used for Funktionstraining, where the count is weeks times sessions a week: 52 * 2 = 104
        // for code 1, 104 * 3 = 312 for code 2. Missing or 0 gives no count, yet the months still
        // follow from the code.
        std::optional<int> proWoche;
        std::optional<int> anzahl;
        int months;
    } cases[] = {
        {KindRehasport, 1, none, 50, 18},           {KindRehasport, 2, none, 120, 36},
        {KindRehasport, 3, none, 90, 24},           {KindRehasport, 4, none, 120, 24},
        {KindRehasport, 5, none, none, 0},          {KindRehasport, 6, none, 45, 12},
        {KindRehasport, 7, none, none, 0},          {KindRehasport, 0, none, none, 0},
        {KindFunktionstraining, 1, 2, 104, 12},     {KindFunktionstraining, 2, 3, 312, 24},
        {KindFunktionstraining, 1, none, none, 12}, // no sessions yet: count unchanged
        {KindFunktionstraining, 2, 0, none, 24},    {KindFunktionstraining, 5, 2, none, 0},
        {KindFunktionstraining, 3, 2, none, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AnzahlAusGenehmigung(c.kind, c.code, c.proWoche), c.anzahl) << c.kind << "/" << c.code;
        EXPECT_EQ(GenehmigungMonate(c.kind, c.code), c.months) << c.kind << "/" << c.code;
    }
}

TEST(RehaRegeln, GueltigBisKeepsTheDayOrTakesTheMonthsLast)
{
    // 18 months after August 2012 is February 2014, which has no 31st, so its last day is taken.
    EXPECT_EQ(GueltigBisAusGenehmigung(KindRehasport, 1, EncodeDate(2012, 8, 31)), EncodeDate(2014, 2, 28));
    // The time of day (0.4) is dropped. The day stays the 28th although February 2016 has 29 days:
    // a month's last day is not carried over as such.
    EXPECT_EQ(GueltigBisAusGenehmigung(KindRehasport, 6, EncodeDate(2015, 2, 28) + 0.4),
              EncodeDate(2016, 2, 28));
    EXPECT_EQ(GueltigBisAusGenehmigung(KindRehasport, 6, EncodeDate(2012, 2, 29)), EncodeDate(2013, 2, 28));
    EXPECT_EQ(GueltigBisAusGenehmigung(KindFunktionstraining, 2, EncodeDate(2011, 12, 31)),
              EncodeDate(2013, 12, 31));
    // A code with 0 months gives no end date, not the start date itself.
    EXPECT_TRUE(IsNullDate(GueltigBisAusGenehmigung(KindRehasport, 5, EncodeDate(2012, 8, 31))));
    EXPECT_TRUE(IsNullDate(GueltigBisAusGenehmigung(KindRehasport, 1, NullDate)));
}

TEST(RehaRegeln, FunktionstrainingCountFromWeeks)
{
    const TDateTime ab = EncodeDate(2013, 1, 1);
    const TDateTime bis = EncodeDate(2013, 12, 31);
    EXPECT_EQ(FktAnzahlAusWochen(1, 2, ab, bis), 104);
    // Code 2 stands for 104 weeks whatever the dates say: 104 * 2 = 208, though the period passed
    // covers one year.
    EXPECT_EQ(FktAnzahlAusWochen(2, 2, ab, bis), 208);
    EXPECT_EQ(FktAnzahlAusWochen(GenehmigungFrei, 2, ab, bis), 104); // 364 days: 52 whole weeks
    EXPECT_EQ(FktAnzahlAusWochen(GenehmigungFrei, 1, ab, EncodeDate(2013, 1, 7)), 0); // 6 days
    // The days are the plain difference of the dates: the 1st to the 8th is 7, one full week.
    EXPECT_EQ(FktAnzahlAusWochen(GenehmigungFrei, 1, ab, EncodeDate(2013, 1, 8)), 1);
    EXPECT_EQ(FktAnzahlAusWochen(1, 0, ab, bis), 0);
    // A missing start gives 0 even for code 1, whose weeks do not depend on the length of the
    // period.
    EXPECT_EQ(FktAnzahlAusWochen(1, 2, NullDate, bis), 0);
    EXPECT_EQ(FktAnzahlAusWochen(GenehmigungFrei, 2, bis, ab), 0); // period the wrong way round
}

// The first participation's two-digit years, read by the entry rule, are the printed form's in
// whichever year the page is used: from 70 on in the 1900s, below in the 2000s. What is stored is
// the first of the month.
TEST(RehaRegeln, FirstParticipationIsTheFormsMonthAndYear)
{
    const struct
    {
        const char* typed;
        int year;
        int month;
    } cases[] = {
        {"05|69", 2069, 5}, {"05|70", 1970, 5}, {"12|00", 2000, 12}, {"0199", 1999, 1}, {"7.24", 2024, 7}};
    // A window moving with the current year would read "70" differently in 2068 than in 2025; both
    // years must give 1970.
    for (const int heute : {2025, 2068}) {
        const FakeClock clock(heute, 6, 15);
        for (const auto& c : cases) {
            QString error;
            const QDateTime read = ReadTypedDateTime(QString::fromLatin1(c.typed), ErstteilnahmeFormat(),
                                                     QDateTime(QDate(heute, 6, 1), QTime()), &error,
                                                     ErstteilnahmeJahresfenster());
            EXPECT_EQ(read.date(), QDate(c.year, c.month, 1))
                << heute << " " << c.typed << " " << error.toStdString();
        }
    }
    EXPECT_EQ(ErstteilnahmeMonat(EncodeDateTime(2025, 3, 12, 10, 30, 0, 0)), EncodeDate(2025, 3, 1));
    EXPECT_TRUE(IsNullDate(ErstteilnahmeMonat(NullDate)));
}

TEST(RehaRegeln, BitSetsOfTheLists)
{
    const QStringList diseases = RehaSonderfaelle();
    ASSERT_EQ(diseases.size(), 20);
    // An entry's position in the list is its bit, here 5 and 9: 32 + 512 = 544. Reordering the
    // list changes the mask; a renamed entry is found at -1, which BitsToMask ignores, so the sum
    // fails too.
    const int mask = BitsToMask({int(diseases.indexOf(QStringLiteral("Morbus Parkinson"))),
                                 int(diseases.indexOf(QStringLiteral("Glasknochen")))});
    EXPECT_EQ(mask, 544);
    EXPECT_EQ(MaskToBits(544), (QList<int>{5, 9}));
    // Bit 31 is the sign bit of a 32-bit int and has to survive the round trip; the bits come back
    // ascending whatever order they went in.
    EXPECT_EQ(MaskToBits(BitsToMask({31, 0})), (QList<int>{0, 31}));
    EXPECT_EQ(BitsToMask({-1, 32}), 0);
    EXPECT_EQ(RehaSportartCheckBoxen().size(), 6);
    EXPECT_EQ(FktSportartCheckBoxen().size(), 2);
    EXPECT_EQ(FktSonderfaelleCheckBoxen().size(), 7);
}

// The older form approves other periods for heart groups; Funktionstraining is the same on both.
TEST(RehaRegeln, OlderFormHasItsOwnApprovalMonths)
{
    const struct
    {
        int kind, code, months;
    } cases[] = {
        {KindRehasport, 1, 18},         {KindRehasport, 2, 36},         {KindRehasport, 3, 30},
        {KindRehasport, 4, 36},         {KindRehasport, 5, 0},          {KindRehasport, 6, 0},
        {KindFunktionstraining, 1, 12}, {KindFunktionstraining, 2, 24}, {KindFunktionstraining, 5, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(GenehmigungMonate(c.kind, c.code, FormularAlt), c.months) << c.kind << "/" << c.code;
    // The form reaches the date as well: 30 months lead to September 2012, where the 24 of the
    // default form would end in March.
    EXPECT_EQ(GueltigBisAusGenehmigung(KindRehasport, 3, EncodeDate(2010, 3, 15), FormularAlt),
              EncodeDate(2012, 9, 15));
}
