// The series arithmetic without a window, and the view statement checked against it on the server.
#include "calendar/termindb.h"
#include "ansichtoracle.h"
#include "calendarfixture.h"
#include "platform/adoquery.h"
#include "support/berlintime.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

// Checks the series arithmetic first against dates written out by hand, then uses it as the
// yardstick for the SQL view statement. The plain tests call the functions directly and need no
// database. In ViewTest, termin, segment and ausnahme each insert rows and append the same data to
// a list, so server and memory start equal. fromServer runs the statement, AnsichtTermine computes
// from the lists, and describe turns both results into text for comparison. The closing check
// holds the computed March against literal rows, so a mistake shared by both sides still shows.
TDateTime D(int y, int m, int d)
{
    return EncodeDate(y, m, d);
}

// Writes each occurrence as day, month and position, so 10 March at position 1 becomes "10.03.#1".
// The year is left out; the view range of the case has to make it clear.
QStringList days(const QList<QPair<TDateTime, int>>& occurrences)
{
    QStringList out;
    for (const auto& [day, pos] : occurrences)
        out << FormatDateTime(QStringLiteral("dd.mm."), day) + QLatin1Char('#') + QString::number(pos);
    return out;
}

TEST(SerieTest, OccurrencesAndPositionsOfEachInterval)
{
    const struct
    {
        int intervall;
        // ab and bis limit the series, from and to the view; NullDate in bis leaves the series
        // open-ended. The day in to still counts: the 28-day case ends its view on 31 March and
        // expects that day's occurrence.
        TDateTime ab, bis, from, to;
        // Positions count from the start of the series, not of the view. The 28-day series starts
        // on 6 January, the view on the 10th, so the first one shown is 3 February with position
        // 1.
        QStringList expected;
    } cases[] = {
        // A weekly series from a Monday, ended on a Wednesday: not on the Monday after.
        {siWoechentlich,
         D(2025, 3, 3),
         D(2025, 3, 19),
         D(2025, 3, 1),
         D(2025, 3, 31),
         {"03.03.#0", "10.03.#1", "17.03.#2"}},
        {siTaeglich,
         D(2025, 3, 30),
         NullDate,
         D(2025, 3, 29),
         D(2025, 4, 1),
         {"30.03.#0", "31.03.#1", "01.04.#2"}},
        {si14Taegig,
         D(2025, 1, 6),
         NullDate,
         D(2025, 1, 1),
         D(2025, 2, 28),
         {"06.01.#0", "20.01.#1", "03.02.#2", "17.02.#3"}},
        {si28Taegig,
         D(2025, 1, 6),
         NullDate,
         D(2025, 1, 10),
         D(2025, 3, 31),
         {"03.02.#1", "03.03.#2", "31.03.#3"}},
        // From the 31st: no April, June or September; positions count the months.
        {siMonatlich,
         D(2025, 1, 31),
         NullDate,
         D(2025, 1, 1),
         D(2025, 8, 31),
         {"31.01.#0", "31.03.#2", "31.05.#4", "31.07.#6", "31.08.#7"}},
        // Across the turn of the year.
        {siMonatlich, D(2024, 11, 15), NullDate, D(2025, 1, 1), D(2025, 2, 28), {"15.01.#2", "15.02.#3"}},
        // The view before the series starts.
        {siWoechentlich, D(2025, 3, 3), NullDate, D(2025, 2, 1), D(2025, 2, 28), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.intervall);
        // Only the interval and the two limits are filled in; dates and positions must follow from
        // these without any ids.
        TSerienSegment s;
        s.SerieIntervall = c.intervall;
        s.GueltigAb = c.ab;
        s.GueltigBis = c.bis;
        EXPECT_EQ(days(SerienTermine(s, c.from, c.to)), c.expected);
    }
}

TEST(SerieTest, RemovalMarkerKeepsTheDigitsOfTheId)
{
    EXPECT_EQ(SerienTerminMarker(QStringLiteral("TM00000123")), QStringLiteral("XX00000123"));
    // An id too short for the usual two letters and eight digits gives ten X, so the marker keeps
    // its full width.
    EXPECT_EQ(SerienTerminMarker(QStringLiteral("TM1")), QStringLiteral("XXXXXXXXXX"));
}

TEST(SerieTest, ReminderLeadCountsDateAndTime)
{
    const struct
    {
        TDateTime datum;
        // Minutes since midnight, whereas remember is a full date with the time as a fraction of
        // the day: 9.5 / 24 is 09:30, which is 30 minutes before a start at 600.
        int start;
        TDateTime remember;
        // No value means no reminder at all; 0 is a reminder at the start itself.
        std::optional<int> lead;
    } cases[] = {
        {D(2025, 3, 10), 10 * 60, NullDate, std::nullopt},
        {D(2025, 3, 10), 10 * 60, D(2025, 3, 10) + 9.5 / 24, 30},
        // 00:30 with the reminder at 23:30 the day before.
        {D(2025, 3, 10), 30, D(2025, 3, 9) + 23.5 / 24, 60},
        {D(2025, 3, 10), 10 * 60, D(2025, 3, 7) + 10.0 / 24, 3 * 1440},
        // After the start: at the start.
        {D(2025, 3, 10), 10 * 60, D(2025, 3, 10) + 11.0 / 24, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReminderLead(c.datum, c.start, c.remember), c.lead);
        // ReminderAt must lead back to the stored time. This is tried only for a positive lead: a
        // reminder at 11:00 for a 10:00 start is cut to 0, and 11:00 can't be recovered from that.
        // The tolerance of 1e-7 days is about 9 milliseconds, room for the rounding of day
        // fractions.
        if (c.lead && *c.lead > 0) {
            EXPECT_NEAR(ReminderAt(c.datum, c.start, *c.lead), c.remember, 1e-7);
        }
    }
    // A new day keeps the distance.
    EXPECT_NEAR(ReminderAt(D(2025, 3, 12), 30, 60), D(2025, 3, 11) + 23.5 / 24, 1e-7);
}

// A table of series in the database and the same rows in memory.
class ViewTest : public CalendarDbTest
{
protected:
    // One appointment takes two rows with the same id, one for its time and one for its calendar
    // and title. Start and end are minutes since midnight.
    void termin(const QString& id, const QString& source, const QString& kalender, TDateTime datum, int start,
                int ende, const QString& titel)
    {
        // The three texts go in with one call; each later arg fills the lowest marker left, so
        // start must come before ende.
        Conn().ExecSQL(
            QStringLiteral("INSERT INTO tab_termine (Termin_ID,Source_ID,Datum,Zeit_Start,Zeit_Ende) "
                           "VALUES ('%1','%2','%3',%4,%5)")
                .arg(id, source, FormatDateTime(QStringLiteral("yyyy-mm-dd"), datum))
                .arg(start)
                .arg(ende));
        Conn().ExecSQL(QStringLiteral("INSERT INTO tab_kalender_termine (Termin_ID,Kalender_ID,Bezeichnung) "
                                      "VALUES ('%1','%2','%3')")
                           .arg(id, kalender, titel));
        termine << TGespeicherterTermin{id, source, kalender, datum, start, ende, titel};
    }
    // A series may consist of several segments under one serie id, each with its own master
    // appointment, limits and times.
    void segment(const QString& serie, const QString& master, TDateTime ab, TDateTime bis, int intervall)
    {
        // No columns are named, so the values must stand in the order of the table's columns. An
        // open end has to go in as a bare NULL, a date in quotes.
        Conn().ExecSQL(QStringLiteral("INSERT INTO tab_termine_serien VALUES ('%1','%2','%3',%4,%5)")
                           .arg(serie, master, FormatDateTime(QStringLiteral("yyyy-mm-dd"), ab),
                                IsNullDate(bis)
                                    ? QStringLiteral("NULL")
                                    : QLatin1Char('\'') + FormatDateTime(QStringLiteral("yyyy-mm-dd"), bis) +
                                          QLatin1Char('\''))
                           .arg(intervall));
        segmente << TSerienSegment{serie, master, ab, bis, intervall};
    }
    // Replaces or removes one occurrence. pos counts within the segment of the given master, and
    // id is either the appointment shown instead or a removal marker.
    void ausnahme(const QString& id, const QString& serie, int pos, const QString& master)
    {
        Conn().ExecSQL(QStringLiteral("INSERT INTO tab_termine_serienex VALUES ('%1','%2',%3,'%4')")
                           .arg(id, serie)
                           .arg(pos)
                           .arg(master));
        ausnahmen << TSerienEx{id, serie, pos, master};
    }

    QList<TAnsichtTermin> fromServer(const QStringList& kalender, TDateTime first, TDateTime last)
    {
        TADOQuery q(&Conn());
        q.LockType = ltReadOnly;
        q.SQL.SetText(TerminListeSQL(kalender, first, last));
        q.Open();
        QList<TAnsichtTermin> rows;
        for (q.First(); !q.Eof(); q.Next()) {
            TAnsichtTermin r;
            r.Termin_ID = q.FieldByName(QStringLiteral("Termin_ID")).AsString();
            r.Source_ID = q.FieldByName(QStringLiteral("Source_ID")).AsString();
            r.Kalender_ID = q.FieldByName(QStringLiteral("Kalender_ID")).AsString();
            r.Datum = q.FieldByName(QStringLiteral("Datum")).AsDateTime();
            // The statement delivers times of day; they are turned back into minutes to be
            // comparable with the numbers kept in memory.
            r.Zeit_Start = MinutesOfTime(q.FieldByName(QStringLiteral("Zeit_Start")).AsDateTime());
            r.Zeit_Ende = MinutesOfTime(q.FieldByName(QStringLiteral("Zeit_Ende")).AsDateTime());
            r.Bezeichnung = q.FieldByName(QStringLiteral("Bezeichnung")).AsString();
            r.Serien_ID = q.FieldByName(QStringLiteral("Serien_ID")).AsString();
            r.SerienEx_ID = q.FieldByName(QStringLiteral("SerienEx_ID")).AsString();
            r.SeriePos = q.FieldByName(QStringLiteral("SeriePos")).AsInteger();
            r.SerieTermin_ID = q.FieldByName(QStringLiteral("SerieTermin_ID")).AsString();
            rows << r;
        }
        // The lists are compared entry by entry, so the server's rows need the same order as the
        // computed ones.
        SortAnsichtTermine(rows);
        return rows;
    }

    // One line per row, so that a failure can be read. Source_ID and Kalender_ID aren't part of
    // the text and therefore not of the comparison.
    static QStringList describe(const QList<TAnsichtTermin>& rows)
    {
        QStringList out;
        for (const TAnsichtTermin& r : rows)
            out << QStringLiteral("%1 %2 %3-%4 %5 %6/%7/%8 ex=%9")
                       .arg(FormatDateTime(QStringLiteral("dd.mm.yyyy"), r.Datum), r.Termin_ID)
                       .arg(r.Zeit_Start)
                       .arg(r.Zeit_Ende)
                       .arg(r.Bezeichnung, r.Serien_ID)
                       .arg(r.SeriePos)
                       .arg(r.SerieTermin_ID, r.SerienEx_ID);
        return out;
    }

    QList<TGespeicherterTermin> termine;
    QList<TSerienSegment> segmente;
    QList<TSerienEx> ausnahmen;
};

TEST_F(ViewTest, NoCalendarNoStatement)
{
    EXPECT_TRUE(TerminListeSQL({}, D(2025, 3, 1), D(2025, 3, 31)).isEmpty());
}

// A month across the change to summer time (30 March 2025) and one across the change back
// (26 October 2025), in both cases with the clock of a German workstation.
TEST_F(ViewTest, TheViewStatementShowsWhatTheSeriesArithmeticComputes)
{
    // A named variable lasts to the end of the test, so statement and arithmetic both run under
    // this clock. 30 March has only 23 hours, 26 October has 25.
    const BerlinTime berlin;
    // A single appointment.
    termin(QStringLiteral("TM00000001"), QStringLiteral("KA"), QStringLiteral("KA00000001"), D(2025, 3, 12),
           600, 660, QStringLiteral("Einzeln"));
    // A weekly series from a Monday, cut: the first segment ends on 16 March, the second starts
    // on 17 March at another time and runs open-ended.
    termin(QStringLiteral("TM00000002"), QStringLiteral("ST"), QStringLiteral("KA00000001"), D(2025, 3, 3),
           480, 540, QStringLiteral("Team"));
    // Gives 3 March at position 0 and 10 March at position 1; the 17th is past the end.
    segment(QStringLiteral("ST00000001"), QStringLiteral("TM00000002"), D(2025, 3, 3), D(2025, 3, 16), 2);
    termin(QStringLiteral("TM00000003"), QStringLiteral("ST"), QStringLiteral("KA00000001"), D(2025, 3, 17),
           510, 570, QStringLiteral("Team neu"));
    // Same series, new master: counting starts again at 0, so 17, 24 and 31 March are positions 0,
    // 1 and 2.
    segment(QStringLiteral("ST00000001"), QStringLiteral("TM00000003"), D(2025, 3, 17), NullDate, 2);
    // Its second segment: occurrence 1 (24 March) moved to Tuesday, occurrence 2 removed.
    termin(QStringLiteral("TM00000004"), QStringLiteral("ST"), QStringLiteral("KA00000001"), D(2025, 3, 25),
           720, 780, QStringLiteral("Team verschoben"));
    // TM00000004 is a stored appointment with its own day and time. The row ties it to position 1,
    // so the 24th disappears and the 25th is shown with the series and position it came from.
    ausnahme(QStringLiteral("TM00000004"), QStringLiteral("ST00000001"), 1, QStringLiteral("TM00000003"));
    // No appointment has this id, so 31 March disappears without a replacement.
    ausnahme(QStringLiteral("XX00000003"), QStringLiteral("ST00000001"), 2, QStringLiteral("TM00000003"));
    // Daily across the change to summer time, ending on 1 April.
    termin(QStringLiteral("TM00000005"), QStringLiteral("ST"), QStringLiteral("KA00000002"), D(2025, 3, 29),
           1380, 1435, QStringLiteral("Spät"));
    // 1380 to 1435 is 23:00 to 23:55; an hour gained at the clock change would push the occurrence
    // into the next day.
    segment(QStringLiteral("ST00000002"), QStringLiteral("TM00000005"), D(2025, 3, 29), D(2025, 4, 1), 1);
    // Monthly from the 31st, and every 14 and 28 days.
    termin(QStringLiteral("TM00000006"), QStringLiteral("ST"), QStringLiteral("KA00000002"), D(2025, 1, 31),
           60, 120, QStringLiteral("Monatsende"));
    // February has no 31st but still counts, so 31 March is position 2.
    segment(QStringLiteral("ST00000003"), QStringLiteral("TM00000006"), D(2025, 1, 31), NullDate, 5);
    termin(QStringLiteral("TM00000007"), QStringLiteral("ST"), QStringLiteral("KA00000002"), D(2025, 2, 20),
           900, 960, QStringLiteral("Zweiwöchig"));
    segment(QStringLiteral("ST00000004"), QStringLiteral("TM00000007"), D(2025, 2, 20), NullDate, 3);
    termin(QStringLiteral("TM00000008"), QStringLiteral("ST"), QStringLiteral("KA00000001"), D(2025, 2, 3), 0,
           30, QStringLiteral("Vierwöchig"));
    // Starts at midnight, where an hour lost would put the occurrence on the day before.
    segment(QStringLiteral("ST00000005"), QStringLiteral("TM00000008"), D(2025, 2, 3), NullDate, 4);
    // A calendar that is not asked for.
    termin(QStringLiteral("TM00000009"), QStringLiteral("KA"), QStringLiteral("KA00000003"), D(2025, 3, 12),
           600, 660, QStringLiteral("Fremd"));

    const QStringList both{QStringLiteral("KA00000001"), QStringLiteral("KA00000002")};
    const struct
    {
        QStringList kalender;
        TDateTime first, last;
    } views[] = {
        {both, D(2025, 3, 1), D(2025, 3, 31)},
        {both, D(2025, 3, 24), D(2025, 3, 30)},
        {{QStringLiteral("KA00000002")}, D(2025, 3, 1), D(2025, 4, 30)},
        {both, D(2025, 10, 1), D(2025, 10, 31)},
    };
    for (const auto& v : views) {
        SCOPED_TRACE(FormatDateTime(QStringLiteral("dd.mm.yyyy"), v.first).toStdString());
        // Computed from all stored rows, including those of the calendar not asked for; choosing
        // by calendar and range is part of what is compared.
        const QList<TAnsichtTermin> expected =
            AnsichtTermine(termine, segmente, ausnahmen, v.kalender, v.first, v.last);
        EXPECT_EQ(describe(fromServer(v.kalender, v.first, v.last)), describe(expected));
        // Two empty lists would also be equal, so each view must show at least one appointment.
        EXPECT_FALSE(expected.isEmpty());
    }

    // What the arithmetic gives for March, spelled out: the second segment's exceptions hide
    // its own positions 1 and 2, not position 1 of the first segment.
    EXPECT_EQ(describe(AnsichtTermine(termine, segmente, ausnahmen, both, D(2025, 3, 1), D(2025, 3, 31))),
              (QStringList{
                  "03.03.2025 TM00000008 0-30 Vierwöchig ST00000005/1/TM00000008 ex=",
                  "03.03.2025 TM00000002 480-540 Team ST00000001/0/TM00000002 ex=",
                  "06.03.2025 TM00000007 900-960 Zweiwöchig ST00000004/1/TM00000007 ex=",
                  "10.03.2025 TM00000002 480-540 Team ST00000001/1/TM00000002 ex=",
                  "12.03.2025 TM00000001 600-660 Einzeln /0/ ex=",
                  "17.03.2025 TM00000003 510-570 Team neu ST00000001/0/TM00000003 ex=",
                  "20.03.2025 TM00000007 900-960 Zweiwöchig ST00000004/2/TM00000007 ex=",
                  "25.03.2025 TM00000004 720-780 Team verschoben ST00000001/1/TM00000003 ex=ST00000001",
                  "29.03.2025 TM00000005 1380-1435 Spät ST00000002/0/TM00000005 ex=",
                  "30.03.2025 TM00000005 1380-1435 Spät ST00000002/1/TM00000005 ex=",
                  "31.03.2025 TM00000008 0-30 Vierwöchig ST00000005/2/TM00000008 ex=",
                  "31.03.2025 TM00000006 60-120 Monatsende ST00000003/2/TM00000006 ex=",
                  "31.03.2025 TM00000005 1380-1435 Spät ST00000002/2/TM00000005 ex=",
              }));
}

} // namespace
