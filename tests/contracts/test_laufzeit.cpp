/*
 * Checks how a contract's running time is computed, renewed, paused and ended. The early tests
 * cover interval codes and the date arithmetic built on them, which the later decisions rely on
 * for notice and renewal. The decision functions take the stored state and a day and return a
 * plan, a list of steps that describe() turns into text so that expected plans can be written as
 * strings. The test for bound contracts also replays each accepted plan on the rows and plans
 * again on the result. The last test runs against database tables, resets them before each of the
 * two ways to end a contract, and expects the same rows, messages and due invoice from both.
 */
#include "contractfixture.h"
#include "contracts/pruefevertraege.h"
#include "contracts/vertragsrechnungen.h"
#include "contracttesthelpers.h"

#include <gtest/gtest.h>

namespace {

// The code is three digits of count followed by one digit of unit, so 3 and 2 give "0032" and 999
// and 0 give "9990". A value that doesn't fit becomes 0 without touching the other part: 1234 or
// -1 as the count leaves "000" before the unit, and 4 or -1 as the unit gives a final 0 after
// "012".
TEST(Laufzeitcodes, CountAndUnit)
{
    const struct
    {
        int count, unit;
        const char* code;
    } cases[] = {{3, 2, "0032"},    {7, 1, "0071"},  {1, 3, "0013"},  {999, 0, "9990"},
                 {1234, 2, "0002"}, {-1, 1, "0001"}, {12, 4, "0120"}, {12, -1, "0120"}};
    for (const auto& c : cases)
        EXPECT_EQ(LaufzeitIntervallCode(c.count, c.unit), QLatin1String(c.code)) << c.count << " " << c.unit;

    // Reading reverses the layout: the first three digits are the count, the fourth is the unit.
    EXPECT_EQ(LaufzeitIntervallAnzahl(QStringLiteral("0062")), 6);
    EXPECT_EQ(LaufzeitIntervallEinheit(QStringLiteral("0062")), 2);
    // An empty code yields -1 for both parts, which keeps "no interval" apart from a count or unit
    // of 0.
    EXPECT_EQ(LaufzeitIntervallAnzahl(QString()), -1);
    EXPECT_EQ(LaufzeitIntervallEinheit(QString()), -1);
    // The digit 9 names no unit and reads as -1, although writing an unknown unit produces 0.
    EXPECT_EQ(LaufzeitIntervallEinheit(QStringLiteral("0069")), -1);
    // A count that isn't a number reads as 0, not as the -1 of an empty code.
    EXPECT_EQ(LaufzeitIntervallAnzahl(QStringLiteral("x1y2")), 0);
}

// The unit decides the arithmetic: 0 adds days, 1 weeks, 2 months and 3 years. So "0071" from 1
// March 2024 is 49 days on, 19 April, and "0140" is 14 days on, 15 March. Months and years keep
// the day unless the target month is too short for it.
TEST(Laufzeitcodes, AddLaufzeitIntervall)
{
    // The last rows hold codes that are empty, not numeric, too long or signed; each leaves the
    // date as it was. An unknown unit is different: "0149" still moves the date by its count of 14
    // days.
    const struct
    {
        const char* code;
        // Counts back from the date instead of forward, with the same clipping: three months back
        // from 31 March 2025 is 31 December 2024.
        bool negate;
        TDateTime from, to;
    } cases[] = {
        {"0062", false, D(2024, 8, 31), D(2025, 2, 28)}, // month ends are clipped
        {"0012", false, D(2024, 1, 31), D(2024, 2, 29)}, {"0032", true, D(2025, 3, 31), D(2024, 12, 31)},
        {"0013", false, D(2024, 2, 29), D(2025, 2, 28)}, {"0013", true, D(2025, 3, 31), D(2024, 3, 31)},
        {"0071", false, D(2024, 3, 1), D(2024, 4, 19)},  {"0140", false, D(2024, 3, 1), D(2024, 3, 15)},
        {"0149", false, D(2024, 3, 1), D(2024, 3, 15)}, // an unknown unit counts days
        {"", false, D(2024, 3, 1), D(2024, 3, 1)},       {"abcd", false, D(2024, 3, 1), D(2024, 3, 1)},
        {"12345", false, D(2024, 3, 1), D(2024, 3, 1)},  {"-012", false, D(2024, 3, 1), D(2024, 3, 1)},
    };
    // Compared as text so that a failure shows readable dates instead of day numbers.
    for (const auto& c : cases)
        EXPECT_EQ(text(AddLaufzeitIntervall(QString::fromLatin1(c.code), c.negate, c.from)), text(c.to))
            << c.code << (c.negate ? " back from " : " from ") << text(c.from).toStdString();
    // The half added to the start is noon. The result must equal midnight of 29 February exactly,
    // so the time of day is dropped, and the comparison is on the raw value because text would
    // hide a remaining fraction.
    EXPECT_EQ(AddLaufzeitIntervall(QStringLiteral("0012"), false, D(2024, 1, 31) + 0.5), D(2024, 2, 29));
    // A null date has to stay null; adding a month to it would otherwise turn "no end" into a real
    // day.
    EXPECT_TRUE(IsNullDate(AddLaufzeitIntervall(QStringLiteral("0012"), false, NullDate)));
}

// Describes a plan as text, one step per line, for readable comparisons.
QStringList describe(const TLaufzeitPlan& plan)
{
    QStringList out;
    for (const TLaufzeitSchritt& s : plan) {
        const TLaufzeitDaten& d = s.Daten;
        // There is no default branch, so a kind of step without a case here adds no line and a
        // plan that contains it would compare as shorter than it is. Add a case along with any new
        // kind.
        switch (s.Art) {
        case TLaufzeitSchritt::saPauseEnde:
            out << QStringLiteral("Pausenende Zeile %1: %2").arg(s.LaufzeitID).arg(text(s.Datum));
            break;
        case TLaufzeitSchritt::saNeueLaufzeit:
            // The status fills %1 on its own; the remaining eight strings go into one arg() call,
            // which replaces %2 to %9 in a single pass, so text inserted for one place is never
            // searched for the next. Empty codes leave two blanks in a row and an empty pause mode
            // leaves a bare "M", which the expected strings depend on. PauseGrund and ErfassID are
            // not printed, so a difference in them doesn't show here.
            out << QStringLiteral("Neue Zeile: %1 %2-%3 KI %4 VI %5 Pause %6/%7 M%8 am %9")
                       .arg(d.Status)
                       .arg(text(d.GueltigAb), text(d.GueltigBis), d.KI, d.VI, text(d.PauseBeginn),
                            text(d.PauseEnde), d.PauseModus, text(s.ErfassDatum));
            break;
        case TLaufzeitSchritt::saVertragStatus:
            // The date after "fertig" is the step's own, not the contract's end: it reads "-"
            // while the contract goes on and holds a day once its status is 1.
            out << QStringLiteral("Vertrag: %1 %2-%3 fertig %4")
                       .arg(d.Status)
                       .arg(text(d.GueltigAb), text(d.GueltigBis), text(s.Datum));
            break;
        case TLaufzeitSchritt::saLaufzeitEnde:
            // Prints only the status and end of the step's data, so a change to its other fields
            // would go unnoticed by these comparisons.
            out << QStringLiteral("Ende Zeile %1: %2 %3")
                       .arg(s.LaufzeitID)
                       .arg(d.Status)
                       .arg(text(d.GueltigBis));
            break;
        case TLaufzeitSchritt::saLeistungenEnde:
            out << QStringLiteral("Leistungen bis %1").arg(text(s.Datum));
            break;
        case TLaufzeitSchritt::saLaufzeitZurueck:
            out << QStringLiteral("Zurück Zeile %1").arg(s.LaufzeitID);
            break;
        }
    }
    return out;
}

// Builds the stored state for one contract. A laufzeitID of 0 stands for a contract that has no
// runtime row yet; ki is the notice period and vi the renewal, both as interval codes, and empty
// means there is none. A null bis is an open end, and a null pe with a pb is a pause without a
// known end.
TVertragLaufzeitStand stand(int laufzeitID, int status, TDateTime ab, TDateTime bis, const char* ki = "",
                            const char* vi = "", TDateTime pb = NullDate, TDateTime pe = NullDate,
                            const char* modus = "0")
{
    TVertragLaufzeitStand s;
    s.VertragID = QStringLiteral("VG00000001");
    s.StandortID = 1;
    s.LaufzeitID = laufzeitID;
    s.Daten.Status = status;
    s.Daten.GueltigAb = ab;
    s.Daten.GueltigBis = bis;
    s.Daten.KI = QString::fromLatin1(ki);
    s.Daten.VI = QString::fromLatin1(vi);
    s.Daten.PauseBeginn = pb;
    s.Daten.PauseEnde = pe;
    s.Daten.PauseModus = QString::fromLatin1(modus);
    // The reason is filled only along with a pause, so a state without one carries no leftover
    // pause data.
    if (!IsNullDate(pb))
        s.Daten.PauseGrund = QStringLiteral("1");
    return s;
}

// The status is 0 for a running contract, 1 for an ended one and 2 for a paused one. The order of
// the steps is part of the expectation: a correction to the old row's pause comes first, then the
// new row, then the contract row. Only a contract without any runtime row has its status written
// before its first row, and not at all if it is still running.
TEST(Laufzeitpruefung, DecisionOfTheDailyCheck)
{
    const TDateTime none = NullDate;
    // With an end of 31.03.2025 and three months' notice, the renewal falls due on 31.12.2024 and
    // not a day sooner. Overdue renewals are caught up in one go: 31.03.2023 plus one year is
    // still before 10.01.2025, plus two gives 31.03.2025, and there it stops. An extending pause
    // from 1 to 20 March moves the end by the difference of the two dates, 19 days, from
    // 31.12.2025 to 19.01.2026; a negative difference moves nothing.
    const struct
    {
        const char* why;
        // The first argument is also the row that a "Pausenende" step must name, which is why the
        // paused cases with row 3 expect "Zeile 3".
        TVertragLaufzeitStand stand;
        // Passed in rather than read from a clock, so each case can sit exactly on a boundary,
        // such as the last day of a term or the day after it.
        TDateTime today;
        // An empty list is an expectation of its own: the check must write nothing on that day. A
        // first row made for a contract without one shows "M" instead of "M0", since the pause
        // mode of the state isn't carried into it.
        QStringList plan;
    } cases[] = {
        {"no runtime row, the end has passed: ended today, then its first row",
         stand(0, 0, D(2024, 1, 1), D(2024, 12, 31)),
         D(2025, 1, 2),
         {"Vertrag: 1 01.01.2024-31.12.2024 fertig 02.01.2025",
          "Neue Zeile: 1 01.01.2024-31.12.2024 KI  VI  Pause -/- M am 02.01.2025"}},
        {"no runtime row, running: its first row",
         stand(0, 0, D(2024, 1, 1), none),
         D(2025, 1, 2),
         {"Neue Zeile: 0 01.01.2024-- KI  VI  Pause -/- M am 02.01.2025"}},
        {"notice of three months not yet reached",
         stand(4, 0, D(2024, 4, 1), D(2025, 3, 31), "0032", "0013"),
         D(2024, 12, 30),
         {}},
        {"renewed three months before its end",
         stand(4, 0, D(2024, 4, 1), D(2025, 3, 31), "0032", "0013"),
         D(2024, 12, 31),
         {"Neue Zeile: 0 01.04.2024-31.03.2026 KI 0032 VI 0013 Pause -/- M0 am 31.12.2024",
          "Vertrag: 0 01.04.2024-31.03.2026 fertig -"}},
        {"without notice renewed on its last day",
         stand(4, 0, D(2024, 4, 1), D(2025, 3, 31), "", "0013"),
         D(2025, 3, 31),
         {"Neue Zeile: 0 01.04.2024-31.03.2026 KI  VI 0013 Pause -/- M0 am 31.03.2025",
          "Vertrag: 0 01.04.2024-31.03.2026 fertig -"}},
        {"without renewal ended the day after",
         stand(4, 0, D(2024, 4, 1), D(2025, 3, 31), "0032"),
         D(2025, 4, 1),
         {"Neue Zeile: 1 01.04.2024-31.03.2025 KI 0032 VI  Pause -/- M0 am 01.04.2025",
          "Vertrag: 1 01.04.2024-31.03.2025 fertig 01.04.2025"}},
        {"two renewals overdue: both made in one row, the contract runs on",
         stand(4, 0, D(2022, 4, 1), D(2023, 3, 31), "", "0013"),
         D(2025, 1, 10),
         {"Neue Zeile: 0 01.04.2022-31.03.2025 KI  VI 0013 Pause -/- M0 am 10.01.2025",
          "Vertrag: 0 01.04.2022-31.03.2025 fertig -"}},
        {"a pause starts today",
         stand(2, 0, D(2024, 1, 1), D(2025, 12, 31), "", "", D(2025, 3, 5)),
         D(2025, 3, 5),
         {"Neue Zeile: 2 01.01.2024-31.12.2025 KI  VI  Pause 05.03.2025/- M0 am 05.03.2025",
          "Vertrag: 2 01.01.2024-31.12.2025 fertig -"}},
        {"a pause still to come changes nothing",
         stand(2, 0, D(2024, 1, 1), D(2025, 12, 31), "", "", D(2025, 3, 6)),
         D(2025, 3, 5),
         {}},
        {"a pause that ended yesterday and extends the contract",
         stand(3, 2, D(2024, 1, 1), D(2025, 12, 31), "", "", D(2025, 3, 1), D(2025, 3, 20), "1"),
         D(2025, 3, 21),
         {"Neue Zeile: 0 01.01.2024-19.01.2026 KI  VI  Pause -/- M0 am 21.03.2025",
          "Vertrag: 0 01.01.2024-19.01.2026 fertig -"}},
        {"a pause that ended without extending",
         stand(3, 2, D(2024, 1, 1), D(2025, 12, 31), "", "", D(2025, 3, 1), D(2025, 3, 20)),
         D(2025, 3, 21),
         {"Neue Zeile: 0 01.01.2024-31.12.2025 KI  VI  Pause -/- M0 am 21.03.2025",
          "Vertrag: 0 01.01.2024-31.12.2025 fertig -"}},
        {"expired during the pause: the old row's pause ends with the contract",
         stand(3, 2, D(2024, 1, 1), D(2025, 3, 10), "", "", D(2025, 3, 1), D(2025, 4, 30)),
         D(2025, 3, 11),
         {"Pausenende Zeile 3: 10.03.2025",
          "Neue Zeile: 1 01.01.2024-10.03.2025 KI  VI  Pause -/- M0 am 11.03.2025",
          "Vertrag: 1 01.01.2024-10.03.2025 fertig 11.03.2025"}},
        {"renewed while paused: the old row's pause end is cleared",
         stand(3, 2, D(2024, 4, 1), D(2025, 3, 31), "", "0013", D(2025, 3, 1)),
         D(2025, 3, 31),
         {"Pausenende Zeile 3: -",
          "Neue Zeile: 2 01.04.2024-31.03.2026 KI  VI 0013 Pause 01.03.2025/- M0 am 31.03.2025",
          "Vertrag: 2 01.04.2024-31.03.2026 fertig -"}},
        {"an ended contract stays ended, whatever its row says about renewal",
         stand(4, 1, D(2024, 4, 1), D(2025, 3, 31), "", "0013"),
         D(2025, 4, 5),
         {}},
        {"a renewal of nothing is no renewal",
         stand(4, 0, D(2024, 4, 1), D(2025, 3, 31), "", "0003"),
         D(2025, 3, 31),
         {}},
        {"a pause end typed a year before its start moves the end back by nothing",
         stand(3, 2, D(2025, 3, 1), D(2025, 12, 31), "", "", D(2025, 3, 5), D(2024, 3, 5), "1"),
         D(2025, 3, 11),
         {"Neue Zeile: 0 01.03.2025-31.12.2025 KI  VI  Pause -/- M0 am 11.03.2025",
          "Vertrag: 0 01.03.2025-31.12.2025 fertig -"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe(CheckVertragLaufzeit(c.stand, c.today)), c.plan) << c.why;
}

// A renewal by n months ends on the same day n months later, or on that month's last day where
// the day does not exist; a month's last day as the old end is just its day. The expected ends
// were counted on a calendar.
TEST(Laufzeitpruefung, RenewalByMonthsEndsOnTheSameDayOrTheLastDayOfTheMonth)
{
    // Years with and without a leap day are mixed because the clipping depends on the target
    // month: 31.08.2023 plus six months is 29.02.2024, while 31.01.2025 plus one month is
    // 28.02.2025. Clipping works only downwards, so 28.02.2027 plus twelve months stays on
    // 28.02.2028 although that February has 29 days.
    const struct
    {
        // Serves both as the old end and as the day of the check, since a contract without a
        // notice period is renewed on its last day.
        TDateTime end;
        TDateTime after[4]; // 1, 3, 6 and 12 months later
    } cases[] = {
        {D(2024, 1, 28), {D(2024, 2, 28), D(2024, 4, 28), D(2024, 7, 28), D(2025, 1, 28)}},
        {D(2024, 1, 29), {D(2024, 2, 29), D(2024, 4, 29), D(2024, 7, 29), D(2025, 1, 29)}},
        {D(2024, 1, 30), {D(2024, 2, 29), D(2024, 4, 30), D(2024, 7, 30), D(2025, 1, 30)}},
        {D(2024, 1, 31), {D(2024, 2, 29), D(2024, 4, 30), D(2024, 7, 31), D(2025, 1, 31)}},
        {D(2025, 1, 29), {D(2025, 2, 28), D(2025, 4, 29), D(2025, 7, 29), D(2026, 1, 29)}},
        {D(2025, 1, 30), {D(2025, 2, 28), D(2025, 4, 30), D(2025, 7, 30), D(2026, 1, 30)}},
        {D(2025, 1, 31), {D(2025, 2, 28), D(2025, 4, 30), D(2025, 7, 31), D(2026, 1, 31)}},
        {D(2024, 2, 28), {D(2024, 3, 28), D(2024, 5, 28), D(2024, 8, 28), D(2025, 2, 28)}},
        {D(2024, 2, 29), {D(2024, 3, 29), D(2024, 5, 29), D(2024, 8, 29), D(2025, 2, 28)}},
        {D(2025, 2, 28), {D(2025, 3, 28), D(2025, 5, 28), D(2025, 8, 28), D(2026, 2, 28)}},
        {D(2027, 2, 28), {D(2027, 3, 28), D(2027, 5, 28), D(2027, 8, 28), D(2028, 2, 28)}},
        {D(2025, 3, 30), {D(2025, 4, 30), D(2025, 6, 30), D(2025, 9, 30), D(2026, 3, 30)}},
        {D(2025, 3, 31), {D(2025, 4, 30), D(2025, 6, 30), D(2025, 9, 30), D(2026, 3, 31)}},
        {D(2025, 4, 30), {D(2025, 5, 30), D(2025, 7, 30), D(2025, 10, 30), D(2026, 4, 30)}},
        {D(2023, 8, 31), {D(2023, 9, 30), D(2023, 11, 30), D(2024, 2, 29), D(2024, 8, 31)}},
        {D(2023, 11, 30), {D(2023, 12, 30), D(2024, 2, 29), D(2024, 5, 30), D(2024, 11, 30)}},
        {D(2024, 12, 31), {D(2025, 1, 31), D(2025, 3, 31), D(2025, 6, 30), D(2025, 12, 31)}},
    };
    // Must stay in the order of after[], because the same index picks the code and its expected
    // end.
    const char* codes[] = {"0012", "0032", "0062", "0122"};
    for (const auto& c : cases)
        for (int i = 0; i < 4; ++i) {
            // Renewed on its last day, without notice: the new end is written to the new row and
            // the contract.
            const TLaufzeitPlan plan =
                CheckVertragLaufzeit(stand(4, 0, D(2023, 1, 1), c.end, "", codes[i]), c.end);
            SCOPED_TRACE(QStringLiteral("%1 renewed by %2").arg(text(c.end), codes[i]).toStdString());
            // Stops here if the plan has another length, as the next lines index both steps:
            // plan[0] is the new row and plan[1] the contract row. The two must carry the same end
            // or the contract and its current row would disagree.
            ASSERT_EQ(plan.size(), 2);
            EXPECT_EQ(text(plan[0].Daten.GueltigBis), text(c.after[i]));
            EXPECT_EQ(text(plan[1].Daten.GueltigBis), text(c.after[i]));
            EXPECT_EQ(plan[1].Daten.Status, 0);
            // Index 3 is the code for twelve months. The same old end extended by one year, asked
            // directly and not through a plan, has to land on the same day, 29 February included.
            if (i == 3) {
                EXPECT_EQ(text(LaufzeitVerlaengertBis(QStringLiteral("0013"), c.end)), text(c.after[i]))
                    << "a year is twelve months";
            }
        }
}

// The later of the last visit and the paid period sets the day, and a cancellation counts no
// further than the prescription's own end: cancelled on 15.04.2025 with an end of 31.03.2025 gives
// 31.03.2025. The contract's start then lifts a day that lies before it, and the binding day is
// applied last.
TEST(Laufzeitpruefung, EndOfAContractBoundToAPrescription)
{
    const TDateTime none = NullDate;
    // Limits only the fallback to the prescription's end. An end found from visits, payments or
    // the start may lie later, as 30.06.2025 does in the case with a start of 16.06.2025.
    const TDateTime yesterday = D(2025, 6, 9);
    const struct
    {
        const char* why;
        // One more than the binding day: 16 means day 15 and 32 means day 31, while 1 sets no day.
        // The day is looked up in the month reached so far and cut to that month's length, so 40
        // in May gives the 31st. It can only move the end later: a visit on the 20th is not pulled
        // back to the 15th.
        int endetMitVO;
        // A null date means that the event never happened or that the limit isn't set, and it
        // takes no part in the choice.
        TDateTime visit, paid, voBis, cancelled, start;
        TDateTime end;
    } cases[] = {
        {"ends with the last visit", 1, D(2025, 5, 3), D(2025, 4, 30), D(2025, 4, 1), none, none,
         D(2025, 5, 3)},
        {"on day 15 of the last visit's month", 16, D(2025, 5, 3), D(2025, 4, 30), D(2025, 4, 1), none, none,
         D(2025, 5, 15)},
        {"a later visit keeps its day", 16, D(2025, 5, 20), none, none, none, none, D(2025, 5, 20)},
        {"day 31 in February is its last day", 32, D(2025, 2, 10), none, none, none, none, D(2025, 2, 28)},
        {"day 31 in a leap February", 32, D(2024, 2, 10), none, none, none, none, D(2024, 2, 29)},
        {"a paid period reaching further", 1, D(2025, 5, 3), D(2025, 5, 31), none, none, none,
         D(2025, 5, 31)},
        {"cancelled before it expired", 1, D(2025, 3, 3), none, D(2025, 8, 31), D(2025, 4, 15), none,
         D(2025, 4, 15)},
        {"cancelled after it expired", 1, D(2025, 3, 3), none, D(2025, 3, 31), D(2025, 4, 15), none,
         D(2025, 3, 31)},
        {"cancelled without an end of its own", 1, none, none, none, D(2025, 4, 15), none, D(2025, 4, 15)},
        // Nothing to go by: the prescription's end, but not later than yesterday.
        {"no visit, payment or cancellation: the prescription's end", 1, none, none, D(2025, 5, 31), none,
         none, D(2025, 5, 31)},
        {"no visit, payment or cancellation, still valid", 1, none, none, D(2025, 12, 31), none, none,
         yesterday},
        {"no visit, payment, cancellation or end", 1, none, none, none, none, none, yesterday},
        {"never before the contract's start", 1, D(2025, 5, 3), none, none, none, D(2025, 5, 20),
         D(2025, 5, 20)},
        {"the binding day from the contract's start", 32, D(2025, 5, 3), none, none, none, D(2025, 6, 16),
         D(2025, 6, 30)},
        {"a binding day beyond any month", 40, D(2025, 5, 3), none, none, none, none, D(2025, 5, 31)},
    };
    for (const auto& c : cases) {
        TVertragVOBindung b;
        b.EndetMitVO = c.endetMitVO;
        b.LetzteCheckIn = c.visit;
        b.LKZahlung = c.paid;
        b.VOGueltigBis = c.voBis;
        b.VOAbgebrochenAm = c.cancelled;
        b.VertragGueltigAb = c.start;
        EXPECT_EQ(text(VertragEndeMitVO(b, yesterday)), text(c.end)) << c.why;
    }
}

// The first two arguments are the status before the change and the number of the current row. The
// paused row is closed only if that status is 2 and there is a row to close, and its pause then
// ends on the day of the change.
TEST(Laufzeitpruefung, AUsersChangeClosesThePauseOfThePausedRow)
{
    // The end, the codes and the pause mode are left at their defaults, which print as "-", as
    // blanks and as a bare "M" in the expected line.
    TLaufzeitDaten neu;
    neu.Status = 0;
    neu.GueltigAb = D(2025, 1, 1);
    const QStringList paused = describe(LaufzeitAenderung(2, 4, neu, D(2025, 3, 5), 7));
    EXPECT_EQ(paused, (QStringList{"Pausenende Zeile 4: 05.03.2025",
                                   "Neue Zeile: 0 01.01.2025-- KI  VI  Pause -/- M am 05.03.2025"}));
    // The last argument has to reach the new row's ErfassID. It is checked by itself because
    // describe() leaves that field out.
    EXPECT_EQ(LaufzeitAenderung(2, 4, neu, D(2025, 3, 5), 7).last().ErfassID, 7);
    // Coming from a running contract there is no pause to close, so the new row is the only step.
    EXPECT_EQ(LaufzeitAenderung(0, 4, neu, D(2025, 3, 5), 7).size(), 1);
    EXPECT_EQ(LaufzeitAenderung(2, 0, neu, D(2025, 3, 5), 7).size(), 1) << "no previous row to close";
}

// Ending a bound contract on a day, over its runtime rows and invoices: the row that holds the
// day ends there, renewals that begin after it are taken back unless something was invoiced on
// them, and a contract that begins after the day is not ended. Whatever is written, no row and no
// contract row ends before it begins: across leap days and month ends, in renewals written as
// terms of their own and in the program's own renewals, which keep the contract's start.
TEST(Laufzeitpruefung, ABoundContractEndsInTheRowThatHoldsItsDay)
{
    using Zeilen = QList<TLaufzeitZeile>;
    const TDateTime none = NullDate;
    // Decides the status written: an end on 11.03.2025 has passed and gives 1, an end on
    // 12.03.2025 is today and leaves 0, because the contract still runs on its last day.
    const TDateTime today = D(2025, 3, 12);
    // Two terms that join without a gap, shared by several cases, so that these differ only in the
    // day asked for or in the invoices.
    const Zeilen erneuert{{1, D(2024, 9, 1), D(2025, 8, 31)}, {2, D(2025, 9, 1), D(2026, 8, 31)}};
    // Plans take renewals back from the newest to the oldest, then write the contract row, then
    // its remaining row, then the end of the services. The hints run the other way, oldest renewal
    // first, after the one about an earlier end. If the day lies in a gap, the end goes back to
    // the last day of the term before it: 15.04.2024 between 31.03. and 01.05.2024 becomes
    // 31.03.2024.
    const struct
    {
        const char* why;
        Zeilen zeilen;
        // The last days of the invoiced periods. Only those that reach into a renewal to be taken
        // back block it: with a renewal from 01.09.2025, an invoice to 31.08.2025 doesn't, while
        // those to 30.09. and 31.10.2025 do and are both listed in the refusal.
        QList<TDateTime> rechnungen;
        TDateTime vertragAb; // the contract row's start (its end mirrors the current row's)
        // The day asked for, which isn't always the day written: in a gap between two terms the
        // plan's end is earlier, and the hint says so.
        TDateTime ende;
        QStringList plan;
        // Null where the plan is accepted; otherwise the whole message of the expected exception,
        // and the plan column is not looked at.
        const char* refusal;
        QStringList hinweise = {}; // what the user is told besides the end asked for
    } cases[] = {
        {"the first term holds the day, the renewal that begins after it is taken back",
         erneuert,
         {},
         D(2025, 9, 1),
         D(2025, 3, 11),
         {"Zurück Zeile 2", "Vertrag: 1 01.09.2024-11.03.2025 fertig 11.03.2025",
          "Ende Zeile 1: 1 11.03.2025", "Leistungen bis 11.03.2025"},
         nullptr,
         {"Die Verlängerung des Vertrags VG00000001 ab dem 01.09.2025 wurde zurückgenommen."}},
        {"an invoice before the renewal does not stand in its way",
         erneuert,
         {D(2025, 8, 31)},
         D(2025, 9, 1),
         D(2025, 3, 11),
         {"Zurück Zeile 2", "Vertrag: 1 01.09.2024-11.03.2025 fertig 11.03.2025",
          "Ende Zeile 1: 1 11.03.2025", "Leistungen bis 11.03.2025"},
         nullptr,
         {"Die Verlängerung des Vertrags VG00000001 ab dem 01.09.2025 wurde zurückgenommen."}},
        {"ending today or later leaves it active",
         erneuert,
         {},
         D(2025, 9, 1),
         today,
         {"Zurück Zeile 2", "Vertrag: 0 01.09.2024-12.03.2025 fertig -", "Ende Zeile 1: 0 12.03.2025",
          "Leistungen bis 12.03.2025"},
         nullptr,
         {"Die Verlängerung des Vertrags VG00000001 ab dem 01.09.2025 wurde zurückgenommen."}},
        {"a leap day before a renewal from 1 March",
         {{1, D(2023, 3, 1), D(2024, 2, 29)}, {2, D(2024, 3, 1), D(2025, 2, 28)}},
         {},
         D(2024, 3, 1),
         D(2024, 2, 29),
         {"Zurück Zeile 2", "Vertrag: 1 01.03.2023-29.02.2024 fertig 29.02.2024",
          "Ende Zeile 1: 1 29.02.2024", "Leistungen bis 29.02.2024"},
         nullptr,
         {"Die Verlängerung des Vertrags VG00000001 ab dem 01.03.2024 wurde zurückgenommen."}},
        {"the last day of a common February",
         {{1, D(2024, 3, 1), D(2025, 2, 28)}, {2, D(2025, 3, 1), D(2026, 2, 28)}},
         {},
         D(2025, 3, 1),
         D(2025, 2, 28),
         {"Zurück Zeile 2", "Vertrag: 1 01.03.2024-28.02.2025 fertig 28.02.2025",
          "Ende Zeile 1: 1 28.02.2025", "Leistungen bis 28.02.2025"},
         nullptr,
         {"Die Verlängerung des Vertrags VG00000001 ab dem 01.03.2025 wurde zurückgenommen."}},
        {"the renewal's first day is held by the renewal",
         {{1, D(2024, 3, 1), D(2025, 2, 28)}, {2, D(2025, 3, 1), D(2026, 2, 28)}},
         {},
         D(2025, 3, 1),
         D(2025, 3, 1),
         {"Vertrag: 1 01.03.2025-01.03.2025 fertig 01.03.2025", "Ende Zeile 2: 1 01.03.2025",
          "Leistungen bis 01.03.2025"},
         nullptr},
        {"monthly terms from the month's first: two renewals taken back",
         {{1, D(2025, 1, 1), D(2025, 1, 31)},
          {2, D(2025, 2, 1), D(2025, 2, 28)},
          {3, D(2025, 3, 1), D(2025, 3, 31)}},
         {},
         D(2025, 3, 1),
         D(2025, 1, 31),
         {"Zurück Zeile 3", "Zurück Zeile 2", "Vertrag: 1 01.01.2025-31.01.2025 fertig 31.01.2025",
          "Ende Zeile 1: 1 31.01.2025", "Leistungen bis 31.01.2025"},
         nullptr,
         {"Die Verlängerung des Vertrags VG00000001 ab dem 01.02.2025 wurde zurückgenommen.",
          "Die Verlängerung des Vertrags VG00000001 ab dem 01.03.2025 wurde zurückgenommen."}},
        {"the program's renewals keep the contract's start: the current row holds the day",
         {{1, D(2024, 4, 1), D(2025, 3, 31)}, {2, D(2024, 4, 1), D(2026, 3, 31)}},
         {D(2025, 3, 31)},
         D(2024, 4, 1),
         D(2025, 3, 11),
         {"Vertrag: 1 01.04.2024-11.03.2025 fertig 11.03.2025", "Ende Zeile 2: 1 11.03.2025",
          "Leistungen bis 11.03.2025"},
         nullptr},
        {"a row without a start of its own runs from the contract's",
         {{1, none, D(2025, 12, 31)}},
         {},
         D(2025, 1, 1),
         D(2025, 3, 11),
         {"Vertrag: 1 01.01.2025-11.03.2025 fertig 11.03.2025", "Ende Zeile 1: 1 11.03.2025",
          "Leistungen bis 11.03.2025"},
         nullptr},
        {"without runtime rows only the contract row",
         {},
         {},
         D(2025, 1, 1),
         D(2025, 3, 11),
         {"Vertrag: 1 01.01.2025-11.03.2025 fertig 11.03.2025", "Leistungen bis 11.03.2025"},
         nullptr},
        {"an end in a break ends the contract where the row before it ended",
         {{1, D(2024, 1, 1), D(2024, 3, 31)}, {2, D(2024, 5, 1), D(2025, 4, 30)}},
         {D(2024, 3, 31)},
         D(2024, 5, 1),
         D(2024, 4, 15),
         {"Zurück Zeile 2", "Vertrag: 1 01.01.2024-31.03.2024 fertig 31.03.2024",
          "Ende Zeile 1: 1 31.03.2024", "Leistungen bis 31.03.2024"},
         nullptr,
         {"Der Vertrag VG00000001 endet schon am 31.03.2024, dem letzten Tag seiner Laufzeit.",
          "Die Verlängerung des Vertrags VG00000001 ab dem 01.05.2024 wurde zurückgenommen."}},
        {"the break's last day, across a leap day, and a pause typed on the renewal",
         {{1, D(2024, 1, 1), D(2024, 2, 29)},
          {2, D(2024, 4, 1), D(2025, 3, 31), D(2024, 7, 1), D(2024, 7, 31)},
          {3, D(2025, 4, 1), D(2026, 3, 31), D(2025, 5, 1), none}},
         {},
         D(2025, 4, 1),
         D(2024, 3, 31),
         {"Zurück Zeile 3", "Zurück Zeile 2", "Vertrag: 1 01.01.2024-29.02.2024 fertig 29.02.2024",
          "Ende Zeile 1: 1 29.02.2024", "Leistungen bis 29.02.2024"},
         nullptr,
         {"Der Vertrag VG00000001 endet schon am 29.02.2024, dem letzten Tag seiner Laufzeit.",
          "Die Verlängerung des Vertrags VG00000001 ab dem 01.04.2024 wurde zurückgenommen. Die darin "
          "eingetragene Pause vom 01.07.2024 bis 31.07.2024 wurde mit ihr gelöscht.",
          "Die Verlängerung des Vertrags VG00000001 ab dem 01.04.2025 wurde zurückgenommen. Die darin "
          "eingetragene Pause vom 01.05.2025 wurde mit ihr gelöscht."}},
        {"an end in a break left ahead: the contract stays active until its row's end",
         {{1, D(2025, 1, 1), D(2025, 3, 31)}, {2, D(2025, 5, 1), D(2026, 4, 30)}},
         {},
         D(2025, 5, 1),
         D(2025, 4, 10),
         {"Zurück Zeile 2", "Vertrag: 0 01.01.2025-31.03.2025 fertig -", "Ende Zeile 1: 0 31.03.2025",
          "Leistungen bis 31.03.2025"},
         nullptr,
         {"Der Vertrag VG00000001 endet schon am 31.03.2025, dem letzten Tag seiner Laufzeit.",
          "Die Verlängerung des Vertrags VG00000001 ab dem 01.05.2025 wurde zurückgenommen."}},
        {"invoiced on the renewal",
         erneuert,
         {D(2025, 8, 31), D(2025, 9, 30), D(2025, 10, 31)},
         D(2025, 9, 1),
         D(2025, 3, 11),
         {},
         "Die Verlängerung des Vertrags VG00000001 ab dem 01.09.2025 ist schon abgerechnet:\n"
         "Rechnung bis 30.09.2025\nRechnung bis 31.10.2025"},
        {"begins only after the day",
         {{1, D(2025, 4, 1), D(2026, 3, 31)}},
         {},
         D(2025, 4, 1),
         D(2025, 3, 11),
         {},
         "Der Vertrag VG00000001 beginnt erst am 01.04.2025."},
        {"without runtime rows, begins only after the day",
         {},
         {},
         D(2025, 4, 1),
         D(2025, 3, 11),
         {},
         "Der Vertrag VG00000001 beginnt erst am 01.04.2025."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Mirrors what is stored: the contract row plus the current runtime row, which is the last
        // of the list. Both are derived from the case so that the state and the history passed
        // beside it can't contradict each other.
        TGespeicherteLaufzeit stand;
        stand.Vertrag.GueltigAb = c.vertragAb;
        // Without rows the contract row is the only source of an end, so it gets a fixed one at
        // the end of 2025.
        stand.Vertrag.GueltigBis = c.zeilen.isEmpty() ? D(2025, 12, 31) : c.zeilen.last().GueltigBis;
        if (!c.zeilen.isEmpty()) {
            stand.LaufzeitID = c.zeilen.last().LaufzeitID;
            stand.Laufzeit.GueltigAb = c.zeilen.last().GueltigAb;
            stand.Laufzeit.GueltigBis = c.zeilen.last().GueltigBis;
        }
        TVertragsverlauf verlauf;
        verlauf.VertragID = QStringLiteral("VG00000001");
        verlauf.Zeilen = c.zeilen;
        verlauf.RechnungenBis = c.rechnungen;
        // A refusal is an exception thrown instead of a plan, so a call that returns is marked as
        // failed by hand. Only EVertragNichtBeendbar is caught; any other exception leaves the
        // test and fails it.
        if (c.refusal) {
            try {
                VertragEndeMitVOPlan(stand, verlauf, c.ende, today, true);
                ADD_FAILURE() << "not refused";
            } catch (const EVertragNichtBeendbar& e) {
                EXPECT_EQ(e.Message(), QString::fromUtf8(c.refusal));
            }
            // A refused case has no plan to replay, so the checks below don't apply to it.
            continue;
        }
        const TLaufzeitPlan plan = VertragEndeMitVOPlan(stand, verlauf, c.ende, today, true);
        EXPECT_EQ(describe(plan), c.plan);
        // Needs the state and history from before the plan, since the hints name renewals and
        // pauses that are gone once it has been carried out.
        EXPECT_EQ(VertragEndeMitVOHinweise(stand, verlauf, plan, c.ende), c.hinweise);
        // The rows and the contract row as the plan leaves them.
        Zeilen after = c.zeilen;
        // Starts as a copy of the stored row, so a plan without a contract step would leave the
        // old end standing and fail the comparisons below.
        TLaufzeitDaten vertrag = stand.Vertrag;
        // Carries the plan out in memory. Only the ends of the runtime rows and the data of the
        // contract row are followed; the row status and the services are covered by the text
        // comparison above.
        for (const TLaufzeitSchritt& s : plan) {
            if (s.Art == TLaufzeitSchritt::saLaufzeitZurueck)
                after.removeIf([&](const TLaufzeitZeile& z) { return z.LaufzeitID == s.LaufzeitID; });
            if (s.Art == TLaufzeitSchritt::saLaufzeitEnde)
                for (TLaufzeitZeile& z : after)
                    if (z.LaufzeitID == s.LaufzeitID)
                        z.GueltigBis = s.Daten.GueltigBis;
            if (s.Art == TLaufzeitSchritt::saVertragStatus)
                vertrag = s.Daten;
        }
        EXPECT_EQ(text(VertragEndeImPlan(plan)), text(vertrag.GueltigBis))
            << "the end told is the end written";
        for (const TLaufzeitZeile& z : after) {
            // A row without a start of its own is let through: it runs from the contract's start,
            // and that is compared for the contract row further down.
            EXPECT_FALSE(!IsNullDate(z.GueltigAb) && z.GueltigBis < z.GueltigAb)
                << "row " << z.LaufzeitID << " ends before it begins";
            // Ending a contract may shorten a row but must not lengthen it, as could happen if a
            // day inside a gap were written to the row before it.
            for (const TLaufzeitZeile& stored : c.zeilen) {
                if (stored.LaufzeitID == z.LaufzeitID) {
                    EXPECT_FALSE(z.GueltigBis > stored.GueltigBis)
                        << "row " << z.LaufzeitID << " ends after its stored end";
                }
            }
        }
        // Planned again on what the plan left (a contract still active is, by the next daily
        // check), nothing is new: the same end, nothing to take back, nothing to tell.
        TGespeicherteLaufzeit again = stand;
        again.Vertrag = vertrag;
        TVertragsverlauf wieder = verlauf;
        wieder.Zeilen = after;
        // The current row is now the last one that remains, which after a withdrawal is an older
        // row than before. In the case without runtime rows there is none, and the defaults stay.
        if (!after.isEmpty()) {
            again.LaufzeitID = after.last().LaufzeitID;
            again.Laufzeit.GueltigAb = after.last().GueltigAb;
            again.Laufzeit.GueltigBis = after.last().GueltigBis;
        }
        // The same day is asked for again, also where it lay in a gap and the contract now ends
        // earlier. That earlier end must not be reported a second time. Contracts given status 1
        // by the first plan are the simple part of this; those left at 0 are planned anew.
        const TLaufzeitPlan replanned = VertragEndeMitVOPlan(again, wieder, c.ende, today, true);
        EXPECT_EQ(VertragEndeMitVOHinweise(again, wieder, replanned, c.ende), QStringList());
        for (const TLaufzeitSchritt& s : replanned)
            EXPECT_NE(s.Art, TLaufzeitSchritt::saLaufzeitZurueck);
        EXPECT_FALSE(vertrag.GueltigBis < vertrag.GueltigAb) << "the contract ends before it begins";
        // Earlier is allowed, because of the gaps between terms; later would let the contract run
        // past the day its prescription allows.
        EXPECT_FALSE(vertrag.GueltigBis > c.ende) << "the contract ends after the day";
        if (!after.isEmpty()) {
            EXPECT_EQ(text(after.last().GueltigBis), text(vertrag.GueltigBis))
                << "the current row ends with the contract";
            // The row is looked up by its number in the unchanged case data. The search always
            // finds it, since the replay removes and shortens rows but adds none, and so the
            // result can be dereferenced without a check.
            const auto stored =
                std::find_if(c.zeilen.cbegin(), c.zeilen.cend(), [&](const TLaufzeitZeile& z) {
                    return z.LaufzeitID == after.last().LaufzeitID;
                });
            EXPECT_TRUE(after.last().GueltigBis == c.ende || after.last().GueltigBis == stored->GueltigBis)
                << "the current row ends on the day, or on its own end before a break";
        }
    }
    // Only the status is set. The empty plan shows that status 1 settles the matter before missing
    // dates or an empty history could play a part.
    TGespeicherteLaufzeit ended;
    ended.Vertrag.Status = 1;
    EXPECT_TRUE(VertragEndeMitVOPlan(ended, {}, D(2025, 3, 11), today, true).isEmpty())
        << "an ended contract is left as it is";
}

// Both roads that end a bound contract, the final billing on its day and the daily check on the
// day it computes (here the prescription's cancellation), over the break cases above, as the
// contract row stands after a renewal written as a term of its own: its start is the renewal's.
// Both end the contract on the same day by the one rule, take back the renewal not begun by then
// and bill no day after the end; the login names the contract with the day it ends on, also one
// without a renewal. Amounts of a monthly 29.75 EUR.
class BothRoadsTest : public ContractTest
{
};

TEST_F(BothRoadsTest, ABoundContractEndsOnTheSameDayOnBothRoadsAndNoDayAfterItIsBilled)
{
    // Each case is played twice, so one set of expected values holds for both ways. The days are
    // chosen around gaps, a leap day and a change of year, where two separate computations would
    // most easily drift apart.
    const struct
    {
        const char* why;
        QList<Row> zeilen;
        // Start and end of the contract row, equal to those of the last entry in zeilen; the
        // starts of earlier terms are found only in the runtime rows.
        const char* vertragAb;
        const char* vertragBis;
        const char* tag; // the billing day, the prescription's cancellation
        TDateTime today;
        // Null means that nothing was ever invoiced, so the due invoice begins with the contract
        // itself.
        const char* rechnungBis; // the last invoice
        TDateTime abrechnung;    // the day the invoicing runs afterwards
        // Status, start, end and the day it was finished, the last as "-" while the contract is
        // active. After a withdrawal the start is back at the first term's, not the renewal's.
        const char* vertrag;     // the contract row afterwards
        // Each text begins with the row's number and status. A single entry is expected
        // throughout, as the renewals are deleted rather than marked as ended.
        QStringList rows;
        const char* genannt; // what the login says of it
        // Period and amount, or "-" if nothing is due. Whole months cost 29.75 and a part is
        // counted by days: 10 of June's 30 days make 9.92, 25 of November's 30 make 24.79. In the
        // first case the invoices already reach the new end of 30.06.2026, so nothing remains
        // although the invoicing runs in August.
        const char* faellig; // the due invoice afterwards
    } cases[] = {
        {"cancelled in the break before a renewal",
         {{.ab = "2026-01-01", .bis = "2026-06-30", .vi = "0013"},
          {.ab = "2026-08-01", .bis = "2027-07-31", .vi = "0013"}},
         "2026-08-01",
         "2027-07-31",
         "2026-07-15",
         D(2026, 7, 20),
         "2026-06-30",
         D(2026, 8, 10),
         "1 2026-01-01 2026-06-30 2026-06-30",
         {"1 1 2026-01-01 2026-06-30 - - - - - 3"},
         "Der Vertrag VG00000001 wurde zum 30.06.2026 beendet, dem letzten Tag seiner Laufzeit.\n"
         "Die Verlängerung des Vertrags VG00000001 ab dem 01.08.2026 wurde zurückgenommen.",
         "-"},
        {"the break's last day after a leap day, a pause typed on the renewal",
         {{.ab = "2024-01-01", .bis = "2024-02-29"},
          {.ab = "2024-04-01", .bis = "2025-03-31", .pb = "2024-07-01", .pe = "2024-07-31"}},
         "2024-04-01",
         "2025-03-31",
         "2024-03-31",
         D(2024, 4, 5),
         "2024-01-31",
         D(2024, 4, 10),
         "1 2024-01-01 2024-02-29 2024-02-29",
         {"1 1 2024-01-01 2024-02-29 - - - - - 3"},
         "Der Vertrag VG00000001 wurde zum 29.02.2024 beendet, dem letzten Tag seiner Laufzeit.\n"
         "Die Verlängerung des Vertrags VG00000001 ab dem 01.04.2024 wurde zurückgenommen. Die darin "
         "eingetragene Pause vom 01.07.2024 bis 31.07.2024 wurde mit ihr gelöscht.",
         "01.02.2024-29.02.2024 29.75"},
        {"a break over the year's end left ahead: active until the row's end",
         {{.ab = "2025-12-01", .bis = "2025-12-31"}, {.ab = "2026-02-01", .bis = "2027-01-31"}},
         "2026-02-01",
         "2027-01-31",
         "2026-01-15",
         D(2025, 12, 20),
         nullptr,
         D(2026, 2, 10),
         "0 2025-12-01 2025-12-31 -",
         {"1 0 2025-12-01 2025-12-31 - - - - - 3"},
         "Der Vertrag VG00000001 endet am 31.12.2025, dem letzten Tag seiner Laufzeit.\n"
         "Die Verlängerung des Vertrags VG00000001 ab dem 01.02.2026 wurde zurückgenommen.",
         "01.12.2025-31.12.2025 29.75"},
        {"a day the first term holds, the renewal not begun",
         {{.ab = "2026-01-01", .bis = "2026-06-30"}, {.ab = "2026-08-01", .bis = "2027-07-31"}},
         "2026-08-01",
         "2027-07-31",
         "2026-06-10",
         D(2026, 6, 20),
         "2026-05-31",
         D(2026, 8, 10),
         "1 2026-01-01 2026-06-10 2026-06-10",
         {"1 1 2026-01-01 2026-06-10 - - - - - 3"},
         "Der Vertrag VG00000001 wurde zum 10.06.2026 beendet.\n"
         "Die Verlängerung des Vertrags VG00000001 ab dem 01.08.2026 wurde zurückgenommen.",
         "01.06.2026-10.06.2026 9.92"},
        {"without a renewal",
         {{.ab = "2026-01-01", .bis = "2026-12-31"}},
         "2026-01-01",
         "2026-12-31",
         "2026-11-25",
         D(2026, 12, 1),
         "2026-10-31",
         D(2026, 12, 10),
         "1 2026-01-01 2026-11-25 2026-11-25",
         {"1 1 2026-01-01 2026-11-25 - - - - - 3"},
         "Der Vertrag VG00000001 wurde zum 25.11.2026 beendet.",
         "01.11.2026-25.11.2026 24.79"},
    };
    const auto setUpCase = [&](const auto& c) {
        // Clears whatever the previous run wrote, since both ways are to start from identical
        // data. It also leaves a single contract in the table, which the queries without a WHERE
        // clause rely on.
        for (const char* table : {"tab_vertraege", "tab_vertraege_laufzeit", "tab_vertraege_rechnungen",
                                  "tab_rezepte", "tab_vertrag_leistungen"})
            exec(QStringLiteral("DELETE FROM ") + QLatin1String(table));
        // The prescription itself would last until the end of 2027, later than each of the
        // cancellation days, so the cancellation is what limits the contract in the daily check.
        addPrescription("RR00000001", 10, "2027-12-31", 0, c.tag);
        addContract("VG00000001", c.vertragAb, c.vertragBis, 0, 1, "RR00000001", 1);
        // Numbers the rows from 1 in the order of the case, so the surviving first term is row 1
        // in the expected text.
        int id = 0;
        for (const Row& r : c.zeilen)
            addRow("VG00000001", ++id, r);
        if (c.rechnungBis)
            exec(QStringLiteral(
                     "INSERT INTO tab_vertraege_rechnungen (Vertrag_ID, Standort_ID, IntervallEnde) "
                     "VALUES ('VG00000001', 1, '%1')")
                     .arg(QLatin1String(c.rechnungBis)));
    };
    // Asks for the next invoice after the contract was ended. Start and end are read back from the
    // table, so a wrong end written by either way shows up as a wrong period or amount.
    const auto faellig = [&](const auto& c) {
        TFaelligerVertrag v;
        v.Vertrag_ID = QStringLiteral("VG00000001");
        v.Standort_ID = 1;
        const QVariantList row =
            Conn().Select(QStringLiteral("SELECT GueltigAb, GueltigBis FROM tab_vertraege")).Rows.value(0);
        v.GueltigAb = VariantToDateTime(row.value(0));
        v.GueltigBis = VariantToDateTime(row.value(1));
        // Taken from the case and not from the invoice table; setUpCase stores the same day there
        // for the code that ends the contract.
        v.EndOfLastIntervall =
            c.rechnungBis ? VariantToDateTime(
                                QVariant(QDate::fromString(QString::fromLatin1(c.rechnungBis), Qt::ISODate)))
                          : NullDate;
        v.ZahlungsIntervall = 12;
        v.ZahlungsArt = zaLastschrift;
        TFaelligeRechnung r;
        // The one cost item has the same interval as the payment and no start or end of its own,
        // so a full period comes to its plain amount. A false result means that nothing is due,
        // and r is not read then.
        if (!FaelligeRechnung(v, {{12, 29.75, NullDate, NullDate}}, c.abrechnung, r))
            return QStringLiteral("-");
        return text(r.IntervallBeginn) + QLatin1Char('-') + text(r.IntervallEnde) + QLatin1Char(' ') +
               QString::number(r.ZahlungsBetrag, 'f', 2);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const TDateTime tag =
            VariantToDateTime(QVariant(QDate::fromString(QString::fromLatin1(c.tag), Qt::ISODate)));

        setUpCase(c);
        QList<TDateTime> enden;
        // Gets the day directly and must count one contract, also where that contract stays active
        // because its end is still ahead. The list receives the end actually written, which in a
        // gap is earlier than the day handed in.
        EXPECT_EQ(VertraegeMitVOBeenden(conn(), QStringLiteral("KD00000001"), QStringLiteral("RR00000001"), 1,
                                        tag, c.today, nullptr, &enden),
                  1);
        EXPECT_EQ(contract("VG00000001"), QString::fromUtf8(c.vertrag)) << "final billing";
        EXPECT_EQ(rows("VG00000001"), c.rows) << "final billing";
        // Stops before first() is called on a list that might be empty.
        ASSERT_EQ(enden.size(), 1);
        EXPECT_EQ(enden.first(),
                  VariantToDateTime(value(QStringLiteral("SELECT GueltigBis FROM tab_vertraege"))))
            << "the day told is the day written";
        EXPECT_EQ(faellig(c), QString::fromUtf8(c.faellig)) << "final billing";

        // The final billing has already shortened the contract and deleted its renewal, so the
        // daily check would find nothing to do without a fresh start.
        setUpCase(c);
        QStringList nichtBeendet, genannt;
        // Isn't told the day but works it out from the stored prescription. What it refuses goes
        // into the first list, what it ended or will end into the second, with the wording for an
        // end that has passed or one still to come.
        CheckVertraegeEndetMitVO(conn(), c.today, {}, &nichtBeendet, &genannt);
        EXPECT_EQ(contract("VG00000001"), QString::fromUtf8(c.vertrag)) << "daily check";
        EXPECT_EQ(rows("VG00000001"), c.rows) << "daily check";
        // A refusal would land here instead of failing the call, so the list has to be looked at
        // explicitly.
        EXPECT_EQ(nichtBeendet, QStringList());
        EXPECT_EQ(genannt, QStringList{QString::fromUtf8(c.genannt)});
        EXPECT_EQ(faellig(c), QString::fromUtf8(c.faellig)) << "daily check";

        // The next day's check, with nothing new, names nothing.
        genannt.clear();
        // Matters most for the contract that is still active with its end ahead: the check comes
        // across it again, and must neither announce the end twice nor change the row.
        CheckVertraegeEndetMitVO(conn(), c.today + 1, {}, nullptr, &genannt);
        EXPECT_EQ(genannt, QStringList());
        EXPECT_EQ(contract("VG00000001"), QString::fromUtf8(c.vertrag));
    }
}

} // namespace
