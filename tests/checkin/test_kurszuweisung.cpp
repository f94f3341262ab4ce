/*
 * Checks the rules for giving a prescription a place in a course interval. A first check compares
 * one day with the rows already listed and then with the database; saving compares the whole
 * period with the stored ones and returns false on an overlap. The tests build a change record,
 * save it and read the table back as text. The last one runs a save on a second thread against a
 * competing transaction, where the lock on the interval's row decides the order.
 */
#include "checkin/courses/kurszuweisung.h"
#include "coursefixture.h"
#include "platform/transaction.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

class KurszuweisungTest : public CourseTest
{
protected:
    static TDateTime d(const char* iso)
    {
        const QDate day = QDate::fromString(QLatin1String(iso), Qt::ISODate);
        // The result is midnight of that day, a whole number in TDateTime terms; adding 0.5
        // therefore means noon.
        return EncodeDate(day.year(), day.month(), day.day());
    }
    QStringList assignments()
    {
        return rows(
            QStringLiteral("SELECT RKV_ID, Serien_ID, GueltigAb, GueltigBis FROM tab_kurse_zuordnungen "
                           "ORDER BY RKV_ID, Serien_ID, GueltigAb"));
    }
    TKurszuweisungAenderung change(const char* rkv, const char* ab, const char* bis = nullptr,
                                   const char* altAb = nullptr)
    {
        // NullDate has two meanings here: in GueltigBis it is an open end, in AltAb it marks a new
        // row. A set AltAb names the stored start of the row to be changed, so the start itself
        // can move.
        TKurszuweisungAenderung a;
        a.StandortID = 1;
        a.RKV_ID = QLatin1String(rkv);
        a.Serien_ID = QStringLiteral("TM00000001");
        a.GueltigAb = d(ab);
        a.GueltigBis = bis ? d(bis) : NullDate;
        a.AltAb = altAb ? d(altAb) : NullDate;
        return a;
    }
};

// Assigning RR00000001 to TM00000001 on 2026-03-10.
TEST_F(KurszuweisungTest, ConflictCheckListThenDatabase)
{
    struct Case
    {
        const char* what;
        QList<TKurszuordnungListe> liste;
        QList<QStringList> stored; // RKV_ID, Serien_ID, GueltigAb, GueltigBis
        int lines;                 // 0 none, 1 conflict, 2 conflict with the hint
    };
    auto row = [](const char* rkv, const char* serie, const char* ab, const char* ende) {
        return TKurszuordnungListe{QLatin1String(rkv), QLatin1String(serie), d(ab),
                                   ende ? d(ende) : NullDate};
    };
    // A listed row conflicts when it covers the day, whichever prescription it belongs to: an end
    // on 2026-03-10 blocks, one on 2026-03-09 does not. A stored row counts for the prescription's
    // own id alone, and it adds the hint because the user can't see it in the list. When the list
    // already has a conflict, the hint stays away.
    const QList<Case> cases = {
        {"open, started before", {row("RR00000001", "TM00000001", "2026-03-01", nullptr)}, {}, 1},
        {"open, starting later", {row("RR00000001", "TM00000001", "2026-03-15", nullptr)}, {}, 0},
        {"ended the day before", {row("RR00000001", "TM00000001", "2026-02-01", "2026-03-09")}, {}, 0},
        {"ending on the day", {row("RR00000001", "TM00000001", "2026-02-01", "2026-03-10")}, {}, 1},
        {"another interval", {row("RR00000001", "TM00000002", "2026-03-01", nullptr)}, {}, 0},
        {"another prescription of the customer",
         {row("RR00000002", "TM00000001", "2026-03-01", nullptr)},
         {},
         1},
        {"hidden, own end after the day", {}, {{"RR00000001", "TM00000001", "2026-01-01", "2026-03-20"}}, 2},
        {"hidden, open and started before", {}, {{"RR00000001", "TM00000001", "2026-01-01", {}}}, 2},
        {"hidden, ended before", {}, {{"RR00000001", "TM00000001", "2026-01-01", "2026-03-09"}}, 0},
        {"stored for another prescription", {}, {{"RR00000002", "TM00000001", "2026-01-01", {}}}, 0},
        {"stored, not listed, list decides first",
         {row("RR00000001", "TM00000001", "2026-02-01", "2026-03-10")},
         {{"RR00000001", "TM00000001", "2026-01-01", {}}},
         1},
    };
    for (const Case& c : cases) {
        // The cases share one table, so rows of the case before would show up as hidden conflicts.
        exec(QStringLiteral("DELETE FROM tab_kurse_zuordnungen"));
        for (const QStringList& s : c.stored)
            zuordnung(s[0], 1, s[1], s[2], s[3]);
        // The day is passed as noon. Compared with its time, a row ending on 2026-03-10 at
        // midnight would look finished; the expected conflict shows that whole days count.
        const QStringList lines = KurszuweisungKonflikte(conn(), c.liste, 1, QStringLiteral("RR00000001"),
                                                         QStringLiteral("TM00000001"), d("2026-03-10") + 0.5);
        EXPECT_EQ(lines.size(), c.lines) << c.what;
        if (c.lines > 0) {
            EXPECT_EQ(lines.first(), KurszuweisungKonfliktText()) << c.what;
        }
        if (c.lines == 2) {
            EXPECT_EQ(lines.last(), KurszuweisungVergangenheitHinweis()) << c.what;
        }
    }
}

TEST_F(KurszuweisungTest, NewChangedEndedAndDeletedAssignments)
{
    zuordnung(QStringLiteral("RR00000001"), 1, QStringLiteral("TM00000001"), QStringLiteral("2025-01-01"),
              QStringLiteral("2025-06-30"));

    // The stored period ended on 2025-06-30, so an open one from 2026-03-10 does not touch it.
    EXPECT_TRUE(SpeichereKurszuweisung(conn(), change("RR00000001", "2026-03-10")));
    // The start moves: the row loaded with 2026-03-10 changes, the earlier period stays.
    EXPECT_TRUE(SpeichereKurszuweisung(conn(), change("RR00000001", "2026-03-17", nullptr, "2026-03-10")));
    // The row's own stored period must not count as an overlap here, as start and old start are
    // the same day and just the end is added.
    EXPECT_TRUE(
        SpeichereKurszuweisung(conn(), change("RR00000001", "2026-03-17", "2026-05-31", "2026-03-17")));
    EXPECT_EQ(assignments(), (QStringList{"RR00000001|TM00000001|2025-01-01|2025-06-30",
                                          "RR00000001|TM00000001|2026-03-17|2026-05-31"}));

    // Overlapping the other period, or ending before the start, is refused without a write.
    EXPECT_FALSE(SpeichereKurszuweisung(conn(), change("RR00000001", "2025-06-01")));
    // Both ends belong to a period: 2026-05-31 is the last day of the stored one, and this single
    // shared day is enough to refuse.
    EXPECT_FALSE(SpeichereKurszuweisung(conn(), change("RR00000001", "2026-05-31", "2026-06-30")));
    // Moving the row's start back to 2025-06-30 makes it meet the last day of the earlier period,
    // so changes are checked like new rows.
    EXPECT_FALSE(SpeichereKurszuweisung(conn(), change("RR00000001", "2025-06-30", nullptr, "2026-03-17")));
    EXPECT_FALSE(
        SpeichereKurszuweisung(conn(), change("RR00000001", "2026-03-17", "2026-03-16", "2026-03-17")));
    // Right after the period, and another prescription at the same time, are fine.
    EXPECT_TRUE(SpeichereKurszuweisung(conn(), change("RR00000001", "2026-06-01", "2026-06-01")));
    EXPECT_TRUE(SpeichereKurszuweisung(conn(), change("RR00000002", "2026-03-17")));

    // The start is part of what identifies the row: the two other periods of the same prescription
    // and interval remain.
    LoescheKurszuweisung(conn(), 1, QStringLiteral("RR00000001"), QStringLiteral("TM00000001"),
                         d("2026-03-17"));
    EXPECT_EQ(assignments(), (QStringList{"RR00000001|TM00000001|2025-01-01|2025-06-30",
                                          "RR00000001|TM00000001|2026-06-01|2026-06-01",
                                          "RR00000002|TM00000001|2026-03-17|-"}));
}

// Workstation B saves an overlapping period while A's save waits for the interval: A sees B's
// row after the wait and writes nothing.
TEST_F(KurszuweisungTest, TwoWorkstationsAssigningOverlappingPeriods)
{
    // The interval needs a real row, since the lock below is taken on it.
    kurs(QStringLiteral("KL00000001"), 1, QStringLiteral("Rücken"), QStringLiteral("2026-01-01"));
    serie(QStringLiteral("TM00000001"), 1, QStringLiteral("KL00000001"), QStringLiteral("2026-01-05"), 600);
    TConnection second;
    second.Open(Params());
    // Starts as true so that the check at the end fails unless the save really returned false.
    bool saved = true;
    {
        TTransaction transaction(second);
        // Holds the row lock until the commit, so a save that locks the same interval has to wait.
        second.Select(QStringLiteral("SELECT Serien_ID FROM tab_kurs_serien WHERE Standort_ID = 1 AND "
                                     "Serien_ID = 'TM00000001' FOR UPDATE"));
        // The thread has conn() to itself until the join; meanwhile this thread works on the
        // second connection.
        std::thread a([&] { saved = SpeichereKurszuweisung(conn(), change("RR00000001", "2026-03-10")); });
        // Gives the save time to reach the lock. If it came later it would still find the
        // committed row and refuse, but the waiting would go untested.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        second.ExecSQL(
            QStringLiteral("INSERT INTO tab_kurse_zuordnungen (Standort_ID, RKV_ID, Serien_ID, GueltigAb, "
                           "GueltigBis) VALUES (1, 'RR00000001', 'TM00000001', '2026-03-01', "
                           "'2026-03-31')"));
        // The commit has to come before the join: the thread waits for this lock, and joining
        // first would leave both waiting for each other.
        transaction.Commit();
        a.join();
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(assignments(), QStringList{"RR00000001|TM00000001|2026-03-01|2026-03-31"});
}

} // namespace
