// Several workstations provide the same prescriptions at the same moment: each worker is this
// executable started again with a database session of its own.
#include "billing/arstufen.h"
#include "support/dbfixture.h"
#include "support/workerworkstation.h"

#include <cstdio>

namespace {

// Each of the four processes plays the five rounds, so there are up to 20 attempts, of which the
// test expects five to succeed.
constexpr int kWorkers = 4;
constexpr int kRounds = 5;

// The test and its workers both derive the ids here, so none has to be passed along. Round 0 gives
// RR00000001, round 4 gives RR00000005.
QString rezeptID(int round)
{
    return QStringLiteral("RR%1").arg(round + 1, 8, 10, QLatin1Char('0'));
}

class ProvisionWorkstationsTest : public DbTest
{
};

} // namespace

// Started by ProvisionWorkstationsTest only, never in a normal run.
TEST(ProvisionWorkstationsWorker, DISABLED_Run)
{
    TWorkerWorkstation ws;
    QStringList provided;
    for (int round = 0; round < kRounds; ++round) {
        ws.WaitForStart();
        TCheckArAbrechnung checker(nullptr, rezeptID(round), 1);
        // Losing a round is a normal outcome for a worker, so it is recorded as 0 rather than
        // asserted.
        provided << (checker.BereitstellenVerordnung(EncodeDate(2025, 3, 11), 1, false)
                         ? QStringLiteral("1")
                         : QStringLiteral("0"));
    }
    // Commas without spaces keep the results in one field after PROVIDED, for example "1,0,0,1,0".
    std::printf("PROVIDED %s\n", qPrintable(provided.join(QLatin1Char(','))));
    std::fflush(stdout);
}

TEST_F(ProvisionWorkstationsTest, OnlyOneWorkstationProvidesAPrescription)
{
    for (int round = 0; round < kRounds; ++round)
        Conn().ExecSQL(
            QStringLiteral("INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, IK_lfd) "
                           "VALUES ('%1', 1, 'KN00000001', 1, 1)")
                .arg(rezeptID(round)));
    // kRounds must match the number of StartTogether calls below and of WaitForStart calls in the
    // worker.
    TWorkerProcesses workers(QStringLiteral("ProvisionWorkstationsWorker.DISABLED_Run"), kWorkers, {},
                             kRounds);
    for (int round = 0; round < kRounds; ++round)
        ASSERT_TRUE(workers.StartTogether());
    const std::vector<TWorkerRun> runs = workers.Finish();
    std::vector<int> winners(kRounds, 0);
    for (size_t i = 0; i < runs.size(); ++i) {
        const TWorkerRun& run = runs[i];
        ASSERT_TRUE(run.Finished) << "workstation " << i + 1 << " did not end";
        EXPECT_EQ(run.ExitCode, 0) << run.Out.toStdString() << run.Err.toStdString();
        const QStringList result = run.Line(QStringLiteral("PROVIDED"));
        ASSERT_EQ(result.size(), 1) << run.Out.toStdString() << run.Err.toStdString();
        const QStringList rounds = result[0].split(QLatin1Char(','));
        ASSERT_EQ(rounds.size(), kRounds);
        // Sums the results per round over the workers: 0, 1, 0 and 0 give one winner.
        for (int round = 0; round < kRounds; ++round)
            winners[size_t(round)] += rounds[round].toInt();
    }
    for (int round = 0; round < kRounds; ++round)
        EXPECT_EQ(winners[size_t(round)], 1) << "round " << round;
    // Five rows with five distinct ids mean one row per prescription. The winner counts rest on
    // what the workers report, these two queries on what was stored.
    EXPECT_EQ(Conn().SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_rezepte_ar")).toInt(), kRounds);
    EXPECT_EQ(
        Conn().SelectValue(QStringLiteral("SELECT COUNT(DISTINCT Rezept_ID) FROM tab_rezepte_ar")).toInt(),
        kRounds);
}
