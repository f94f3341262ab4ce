// Several workstations open the cases of the same billing run at the same moment: each worker is
// this executable started again with a database session of its own.
#include "billing/verordnungenrechnungsnummern.h"
#include "platform/adoquery.h"
#include "support/dbfixture.h"
#include "support/workerworkstation.h"

#include <cstdio>

namespace {

// The expected result list further down has one entry per worker, one count and three refusals, so
// both must change together.
constexpr int kWorkers = 4;

class RunsListWorkstationsTest : public DbTest
{
};

} // namespace

// Started by RunsListWorkstationsTest only, never in a normal run.
TEST(RunsListWorkstationsWorker, DISABLED_Run)
{
    TWorkerWorkstation ws(TWorkerWorkstation::Administrator);
    QString result;
    {
        // The inner block ends the list's life before the result is printed, so the count has to
        // be copied out while the query still exists.
        TFRAME_VerordnungenRechnungsnummern_Liste list;
        ws.WaitForStart();
        list.Load_VerordnungenRechnungsnummern_Liste();
        // A query left inactive after loading counts as a refusal; a worker that got the list
        // reports its number of cases instead.
        result = list.ADOQuery_ListItem->Active() ? QString::number(list.ADOQuery_ListItem->RecordCount())
                                                  : QStringLiteral("gesperrt");
        // Everybody has tried before anybody lets go.
        ws.WaitForStart();
    }
    std::printf("CASES %s\n", qPrintable(result));
    std::fflush(stdout);
}

TEST_F(RunsListWorkstationsTest, OnlyOneWorkstationGetsTheCasesOfAnIk)
{
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_iknummern (IK_lfd, Standort_ID, RezeptArtID, IK_Nummer, "
                                  "Beschreibung, IK_ID) VALUES (1,1,1,'123456789','Rehasport',7)"));
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_standorte (Standort_ID, BezeichnungKurz, Bezeichnung, "
                                  "BezeichnungLang) VALUES (1,'Zentrale','Zentrale','Zentrale')"));
    // Both cases hang on the same IK_lfd 1, so all workers compete for one and the same list.
    for (const char* id : {"RR00000001", "RR00000002"}) {
        Conn().ExecSQL(
            QStringLiteral("INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, "
                           "IK_lfd) VALUES ('%1', 1, 'KN00000001', 1, 1)")
                .arg(QLatin1String(id)));
        // BN takes the last eight characters of the id, so RR00000001 gives 00000001. The dates
        // are relative to today, which keeps the rows equally old whenever the test runs.
        Conn().ExecSQL(
            QStringLiteral("INSERT INTO tab_rezepte_ar (Rezept_ID, Standort_ID, AR_Bis, Stufe, AR_Datum, "
                           "IK_lfd, BN) VALUES ('%1',1,CURDATE() - INTERVAL 15 DAY,'TA',"
                           "CURDATE() - INTERVAL 10 DAY,1,'%2')")
                .arg(QLatin1String(id), QLatin1String(id).right(8)));
    }
    TWorkerProcesses workers(QStringLiteral("RunsListWorkstationsWorker.DISABLED_Run"), kWorkers, {}, 2);
    ASSERT_TRUE(workers.StartTogether());
    // This second start answers the worker's second wait. Without it a quick worker could drop its
    // list before a slow one had tried, and two of them might report 2.
    ASSERT_TRUE(workers.StartTogether());
    QStringList results;
    for (const TWorkerRun& run : workers.Finish()) {
        ASSERT_TRUE(run.Finished);
        EXPECT_EQ(run.ExitCode, 0) << run.Out.toStdString() << run.Err.toStdString();
        results << run.Line(QStringLiteral("CASES")).value(0);
    }
    // Which worker wins is open, so the order is made fixed: the digit sorts before the letters.
    results.sort();
    EXPECT_EQ(results, (QStringList{"2", "gesperrt", "gesperrt", "gesperrt"}));
    // Checked only after the workers have finished: no lock entry of this list may outlive them.
    EXPECT_EQ(Conn()
                  .SelectValue(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle WHERE "
                                              "Tabellennamen='VerordnungenRechnungsnummern'"))
                  .toInt(),
              0);
}
