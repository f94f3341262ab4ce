// Several workstations write additional billing texts at the same moment: each worker is this
// executable started again with a database session of its own.
#include "billing/form_dlg_ar_zusatzinfos.h"
#include "platform/adoquery.h"
#include "support/dbfixture.h"
#include "support/workerworkstation.h"

#include <QSet>

#include <cstdio>

namespace {

constexpr int kWorkers = 4;
constexpr int kRounds = 3;

class RacesZusatzinfosTest : public DbTest
{
};

} // namespace

// Started by RacesZusatzinfosTest only, never in a normal run: one new text of the
// prescription per round, each round started together with the other workstations.
TEST(RacesZusatzinfosWorker, DISABLED_Run)
{
    TWorkerWorkstation ws;
    const int number = ws.Number;
    QStringList saved;
    {
        TForm_DLG_AR_Zusatzinfos dialog(nullptr, QStringLiteral("RR00000001"), 1,
                                        QStringLiteral("KN00000001"), QString());
        ASSERT_TRUE(dialog.LoadInfoTexteByVo());
        for (int round = 0; round < kRounds; ++round) {
            dialog.NeueZusatzinfo();
            dialog.ADOQuery_Info->FieldByName(QStringLiteral("Zusatzinfo"))
                .SetAsString(QStringLiteral("Platz %1 Runde %2").arg(number).arg(round + 1));
            ws.WaitForStart();
            saved << (dialog.SaveZusatzinfo() ? QStringLiteral("1") : QStringLiteral("0"));
        }
    }
    std::printf("SAVED %s\n", qPrintable(saved.join(QLatin1Char(','))));
    std::fflush(stdout);
}

// Every text is stored under an id of its own, and no reservation of an id is left behind.
TEST_F(RacesZusatzinfosTest, EveryWorkstationGetsItsOwnIdsAndLeavesNoReservation)
{
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_rezepte_ar_zusatzinfos (Info_ID, Standort_ID, RK_ID, "
                                  "Zusatzinfo, GueltigAb, GlobaleInfo) VALUES "
                                  "('ZI00000007',1,'RR00000001','vorher',NOW(),0)"));
    TWorkerProcesses workers(QStringLiteral("RacesZusatzinfosWorker.DISABLED_Run"), kWorkers, {}, kRounds);
    for (int round = 0; round < kRounds; ++round)
        ASSERT_TRUE(workers.StartTogether());
    for (const TWorkerRun& run : workers.Finish()) {
        ASSERT_TRUE(run.Finished);
        EXPECT_EQ(run.ExitCode, 0) << run.Out.toStdString() << run.Err.toStdString();
        EXPECT_EQ(run.Line(QStringLiteral("SAVED")), QStringList{QStringLiteral("1,1,1")})
            << run.Out.toStdString() << run.Err.toStdString();
    }
    const TSqlRows rows = Conn().Select(
        QStringLiteral("SELECT Info_ID, Zusatzinfo FROM tab_rezepte_ar_zusatzinfos ORDER BY Info_ID"));
    ASSERT_EQ(rows.Rows.size(), kWorkers * kRounds + 1);
    QSet<QString> texts;
    for (const QVariantList& r : rows.Rows) {
        EXPECT_TRUE(r.value(0).toString().startsWith(QStringLiteral("ZI")))
            << r.value(0).toString().toStdString();
        texts << r.value(1).toString();
    }
    // Each text once: none written over another's id.
    EXPECT_EQ(texts.size(), kWorkers * kRounds + 1);
    EXPECT_EQ(Conn().SelectValue(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle")).toInt(), 0);
}
