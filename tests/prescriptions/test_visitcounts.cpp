// The visit and billing counts kept beside the visits (tab_rezepte_besuche), which the prescription
// overview reads instead of counting: after every kind of change, by one session or by several
// at once, they are what counting the visits and billing rows gives.
#include "platform/transaction.h"
#include "support/dbfixture.h"
#include "support/sourcedir.h"
#include "support/workerworkstation.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace {

// Parent and workers share both numbers: each StartTogether call in the parent answers one
// WaitForStart in every worker, so the two loops must run equally long. An even kRounds also lets
// the last round cancel the last billing.
constexpr int kWorkstations = 6;
constexpr int kRounds = 12;

// What the overview's counting statement gives for every prescription with a visit or a billing
// row, beside what is kept, one line per prescription where the two differ.
QStringList differences(TConnection& c)
{
    // The UNION also takes in prescriptions found only in tab_rezepte_besuche, so a kept row whose
    // visits and billings are gone is still compared. Leistung&126 leaves out values 1 and 128.
    // Visits after a billing start the day after the latest TA or EA end, or count from 1900-01-01
    // without one: with AR_Bis 2024-02-29, a visit at 23:59:59 that day is not after it, one at
    // 2024-03-01 00:00:00 is. CONCAT_WS skips NULL, so each part that can be NULL gets a 0 or '-'
    // to keep the fields aligned. A missing kept row therefore equals one of zeros.
    const TSqlRows rows = c.Select(QStringLiteral(
        "SELECT p.RKV_ID, p.StandortID, CONCAT_WS('|', "
        "(SELECT COUNT(*) FROM tab_besuchsverlauf h WHERE h.RKV_ID=p.RKV_ID AND h.StandortID=p.StandortID "
        "AND "
        "Leistung&126), "
        "IFNULL((SELECT COUNT(*) FROM tab_besuchsverlauf h WHERE h.RKV_ID=p.RKV_ID AND "
        "h.StandortID=p.StandortID "
        "AND Leistung&126 AND Datum>CONCAT(IFNULL((SELECT MAX(AR_Bis) FROM tab_rezepte_ar a WHERE "
        "a.Rezept_ID=p.RKV_ID AND a.Standort_ID=p.StandortID AND a.Stufe IN('TA','EA')),'1900-01-01'),' "
        "23:59:59')), 0), "
        "IFNULL((SELECT DATE(MAX(Datum)) FROM tab_besuchsverlauf h WHERE h.RKV_ID=p.RKV_ID AND "
        "h.StandortID=p.StandortID AND Leistung&126), '-'), "
        "(SELECT COUNT(*) FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=p.RKV_ID AND ra.Standort_ID=p.StandortID "
        "AND "
        "Stufe IN('TA','EA')), "
        "IFNULL((SELECT Stufe FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=p.RKV_ID AND "
        "ra.Standort_ID=p.StandortID "
        "AND ra.Stufe NOT IN('storno','sysstorno','inv') ORDER BY ra.AR_bis DESC LIMIT 1), '-')) counted, "
        "CONCAT_WS('|', IFNULL(z.Besuche,0), IFNULL(z.BesucheNachAR,0), IFNULL(DATE(z.LetzterBesuch),'-'), "
        "IFNULL(z.AnzahlAR,0), IFNULL(z.Stufe,'-')) kept "
        "FROM (SELECT RKV_ID, StandortID FROM tab_besuchsverlauf UNION SELECT Rezept_ID, Standort_ID FROM "
        "tab_rezepte_ar UNION SELECT RKV_ID, Standort_ID FROM tab_rezepte_besuche) p "
        "LEFT JOIN tab_rezepte_besuche z ON z.RKV_ID=p.RKV_ID AND z.Standort_ID=p.StandortID "
        "ORDER BY p.RKV_ID, p.StandortID"));
    QStringList out;
    for (const QVariantList& row : rows.Rows)
        if (row.at(2).toString() != row.at(3).toString())
            out << QStringLiteral("%1/%2 counted %3 kept %4")
                       .arg(row.at(0).toString(), row.at(1).toString(), row.at(2).toString(),
                            row.at(3).toString());
    // Empty when counted and kept agree everywhere, which is what the tests compare against.
    return out;
}

class VisitCounts : public DbTest
{
protected:
    void exec(const QString& sql) { Conn().ExecSQL(sql); }
};

TEST_F(VisitCounts, FollowEveryChangeOfVisitsAndBillings)
{
    // The steps build on each other, so their order matters. For RR1 at location 1 the first gives
    // 3|3|2024-03-01|0|- because BV4 has Leistung 1; the partial billing makes it
    // 3|1|2024-03-01|1|TA. Changing a row's prescription or location has to correct two kept rows,
    // the one it leaves and the one it joins. The provisions ending in 2999 alter only the Stufe,
    // since neither the billing count nor the visits after a billing look at stages other than TA
    // and EA.
    const struct
    {
        const char* change;
        const char* sql;
    } steps[] = {
        {"visits and an absence",
         "INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, Leistung) VALUES "
         "('BV1', 1, 'RR1', '2024-02-28 10:00:00', 2), ('BV2', 1, 'RR1', '2024-02-29 23:59:59', 4), "
         "('BV3', 1, 'RR1', '2024-03-01 00:00:00', 2), ('BV4', 1, 'RR1', '2024-03-04 09:00:00', 1), "
         "('BV5', 2, 'RR1', '2024-03-05 09:00:00', 2), ('BV6', 1, 'FR2', '2024-03-05 09:00:00', 128)"},
        {"a partial billing up to a leap day", "INSERT INTO tab_rezepte_ar (Rezept_ID, Standort_ID, AR_Bis, "
                                               "Stufe) VALUES ('RR1', 1, '2024-02-29', 'TA')"},
        {"a visit after it",
         "INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, Leistung) "
         "VALUES ('BV7', 1, 'RR1', '2024-03-06 09:00:00', 2)"},
        {"a visit moved before the billing's end",
         "UPDATE tab_besuchsverlauf SET Datum = '2024-02-20 09:00:00' WHERE Verlauf_ID = 'BV7'"},
        {"an absence that becomes an attendance",
         "UPDATE tab_besuchsverlauf SET Leistung = 2 WHERE Verlauf_ID = 'BV4'"},
        {"an attendance that becomes an absence",
         "UPDATE tab_besuchsverlauf SET Leistung = 1 WHERE Verlauf_ID = 'BV3'"},
        {"a visit moved to another prescription",
         "UPDATE tab_besuchsverlauf SET RKV_ID = 'FR2' WHERE Verlauf_ID = 'BV1'"},
        {"a visit moved to another location",
         "UPDATE tab_besuchsverlauf SET StandortID = 2 WHERE Verlauf_ID = 'BV2'"},
        {"a remark only", "UPDATE tab_besuchsverlauf SET Bemerkung = 'x' WHERE Verlauf_ID = 'BV4'"},
        {"provisions of one end",
         "INSERT INTO tab_rezepte_ar (Rezept_ID, Standort_ID, AR_Bis, Stufe) VALUES "
         "('RR1', 1, '2999-12-31', 'bereitEA'), ('RR1', 1, '2999-12-31', 'bereitTA')"},
        {"the provision billed finally", "UPDATE tab_rezepte_ar SET Stufe = 'EA', AR_Bis = '2024-03-05' "
                                         "WHERE Rezept_ID = 'RR1' AND Stufe = 'bereitEA'"},
        {"an invoice number only", "UPDATE tab_rezepte_ar SET RN = 'R1' WHERE Rezept_ID = 'RR1'"},
        {"the final billing cancelled",
         "UPDATE tab_rezepte_ar SET Stufe = 'storno' WHERE Rezept_ID = 'RR1' AND Stufe = 'EA'"},
        {"a billing of a prescription without visits",
         "INSERT INTO tab_rezepte_ar (Rezept_ID, Standort_ID, AR_Bis, Stufe) VALUES ('RR3', 1, '2024-01-31', "
         "'TA')"},
        {"a billing moved to another prescription",
         "UPDATE tab_rezepte_ar SET Rezept_ID = 'FR2' WHERE Rezept_ID = 'RR1' AND Stufe = 'TA'"},
        {"billings deleted", "DELETE FROM tab_rezepte_ar WHERE Rezept_ID IN ('RR3', 'FR2')"},
        {"visits deleted", "DELETE FROM tab_besuchsverlauf WHERE Verlauf_ID IN ('BV4', 'BV5')"},
    };
    for (const auto& step : steps) {
        exec(QString::fromUtf8(step.sql));
        // Compared after each step, so the message names the change that first broke the counts.
        // EXPECT lets the later steps run, and they may report the same difference again; look at
        // the first one.
        EXPECT_EQ(differences(Conn()), QStringList()) << "after " << step.change;
    }
    // A change taken back leaves nothing behind.
    {
        // The insert would create a kept row for the new prescription RR9 and the delete touches
        // the existing FR2, so the rollback has to undo both kinds of effect on the counts.
        TTransaction t(Conn());
        exec(
            QStringLiteral("INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, Leistung) "
                           "VALUES ('BV8', 1, 'RR9', '2024-03-07 09:00:00', 2)"));
        exec(QStringLiteral("DELETE FROM tab_besuchsverlauf WHERE Verlauf_ID = 'BV6'"));
        t.Rollback();
    }
    EXPECT_EQ(differences(Conn()), QStringList()) << "after a rollback";
    // Asked directly because differences() treats a missing row and a row of zeros alike, and
    // would not notice an empty row left behind for RR9.
    EXPECT_EQ(
        Conn()
            .SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_rezepte_besuche WHERE RKV_ID = 'RR9'"))
            .toInt(),
        0);
    // A database whose counts are missing (made before them, or emptied by TRUNCATE) is counted
    // afresh by the schema file's last statement.
    QFile schema(SourceDir() + QStringLiteral("/db/schema/85_visit_counts.sql"));
    ASSERT_TRUE(schema.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(schema.readAll());
    // Everything from this position to the end of the file is run as one statement, so the recount
    // must stay last in the schema file. lastIndexOf gives -1 when the text is not found, which
    // the assertion below stops before anything is emptied.
    const qsizetype recount = text.lastIndexOf(QStringLiteral("REPLACE INTO tab_rezepte_besuche"));
    ASSERT_GT(recount, 0);
    // Empties only the kept counts; the visits and billings stay as the source for the recount.
    exec(QStringLiteral("TRUNCATE tab_rezepte_besuche"));
    exec(text.mid(recount));
    EXPECT_EQ(differences(Conn()), QStringList()) << "after counting afresh";
    // Checked against fixed values, so this does not lean on the counting statement above. Of
    // RR1's visits at location 1, BV7, moved to 20 February, and BV3, now an absence, remain: one
    // visit, and it counts as after a billing because no TA or EA row is left. The time of day is
    // compared here too, which differences() cuts off.
    EXPECT_EQ(
        Conn()
            .SelectValue(QStringLiteral("SELECT CONCAT_WS('|', Besuche, BesucheNachAR, LetzterBesuch) FROM "
                                        "tab_rezepte_besuche WHERE RKV_ID = 'RR1' AND Standort_ID = 1"))
            .toString(),
        QStringLiteral("1|1|2024-02-20 09:00:00"));
}

// Started by WorkstationsWritingVisitsAndBillingsAtOnce only, never in a normal run.
TEST(VisitCountsWorker, DISABLED_Run)
{
    TWorkerWorkstation ws;
    const int station = ws.Number;
    TConnection& c = ws.Conn();
    int failures = 0;
    for (int round = 0; round < kRounds; ++round) {
        ws.WaitForStart();
        // The quotes are part of the value. Station 3 in round 4 gives 'BV030004'; the statements
        // below rebuild the previous round's key with the same padding, so the formats must change
        // together.
        const QString own = QStringLiteral("'BV%1%2'")
                                .arg(station, 2, 10, QLatin1Char('0'))
                                .arg(round, 4, 10, QLatin1Char('0'));
        try {
            TTransaction t(c);
            // Every workstation records a visit of the same prescription and moves or deletes
            // one it recorded before.
            c.ExecSQL(
                QStringLiteral("INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, "
                               "Leistung) VALUES (%1, 1, 'RR1', '2024-03-01 08:00:00' + INTERVAL %2 HOUR, 2)")
                    .arg(own)
                    .arg(round * kWorkstations + station));
            // In each three rounds the second moves the first one's visit back ten days and the
            // third deletes the second one's, so two visits stay. Round 0 does neither, which
            // keeps round - 1 from going negative.
            if (round % 3 == 2)
                c.ExecSQL(QStringLiteral("DELETE FROM tab_besuchsverlauf WHERE Verlauf_ID = 'BV%1%2'")
                              .arg(station, 2, 10, QLatin1Char('0'))
                              .arg(round - 1, 4, 10, QLatin1Char('0')));
            else if (round % 3 == 1)
                c.ExecSQL(
                    QStringLiteral("UPDATE tab_besuchsverlauf SET Datum = Datum - INTERVAL 10 DAY WHERE "
                                   "Verlauf_ID = 'BV%1%2'")
                        .arg(station, 2, 10, QLatin1Char('0'))
                        .arg(round - 1, 4, 10, QLatin1Char('0')));
            t.Commit();
            // One workstation bills the shared prescription meanwhile, and cancels the billing again.
            if (station == 1) {
                TTransaction b(c);
                // Even rounds bill and the next odd round cancels that same row: round 4 inserts
                // the end 2024-03-05, and round 5 finds it again through round - 1.
                if (round % 2 == 0)
                    c.ExecSQL(
                        QStringLiteral("INSERT INTO tab_rezepte_ar (Rezept_ID, Standort_ID, AR_Bis, Stufe) "
                                       "VALUES ('RR1', 1, '2024-03-01' + INTERVAL %1 DAY, 'TA')")
                            .arg(round));
                else
                    c.ExecSQL(
                        QStringLiteral("UPDATE tab_rezepte_ar SET Stufe = 'storno' WHERE Rezept_ID = 'RR1' "
                                       "AND AR_Bis = '2024-03-01' + INTERVAL %1 DAY")
                            .arg(round - 1));
                b.Commit();
            }
        } catch (const std::exception& e) {
            // Caught inside the loop so that the worker still arrives at every later start;
            // leaving early would break the pairing with the parent's rounds.
            ++failures;
            std::fprintf(stderr, "workstation %d: %s\n", station, e.what());
        }
    }
    // The parent looks for this word at the start of the result, so both places must use the same
    // spelling.
    std::printf("COUNTSRESULT %d\n", failures);
    std::fflush(stdout);
}

TEST_F(VisitCounts, WorkstationsWritingVisitsAndBillingsAtOnceKeepThemExact)
{
    TWorkerProcesses workers(QStringLiteral("VisitCountsWorker.DISABLED_Run"), kWorkstations, {}, kRounds);
    for (int round = 0; round < kRounds; ++round)
        ASSERT_TRUE(workers.StartTogether()) << "round " << round;
    const std::vector<TWorkerRun> runs = workers.Finish();
    for (size_t i = 0; i < runs.size(); ++i) {
        ASSERT_TRUE(runs[i].Finished) << "workstation " << i + 1 << " did not end";
        EXPECT_EQ(runs[i].ExitCode, 0) << runs[i].Out.toStdString() << runs[i].Err.toStdString();
        // Needed beside the exit code: caught exceptions are only counted, and the worker's test
        // passes in spite of them.
        EXPECT_EQ(runs[i].Line(QStringLiteral("COUNTSRESULT")).value(0), QStringLiteral("0"))
            << runs[i].Err.toStdString();
    }
    // One visit per station and round, less one for every third round: 6 * (12 - 4) = 48. It
    // counts the whole table, so the test needs it empty at the start.
    EXPECT_EQ(Conn().SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_besuchsverlauf")).toInt(),
              kWorkstations * (kRounds - kRounds / 3));
    EXPECT_EQ(differences(Conn()), QStringList());
}

} // namespace
