// Several workstations make contracts from one model and add cost items to that model at the same
// moment: each worker is this executable started again with a database session of its own.
#include "contracts/form_dlg_new_vertrag.h"
#include "contracts/form_dlg_new_vertragsmodell.h"
#include "core/data/dm_globallookup.h"
#include "modelfixture.h"
#include "support/workerworkstation.h"

#include <QSet>

#include <cstdio>

namespace {

// Checks that parallel sessions don't collide on keys. The parent test seeds one model with two
// services and starts kWorkers copies of this executable, each running only the disabled worker
// test. They are released together, and each does kRounds rounds of one contract and one cost
// item. Each reports its failures and contract numbers in one output line, which the parent parses
// and compares with the database: 5 workers times 8 rounds make 40 of each.
constexpr int kWorkers = 5;
constexpr int kRounds = 8;

class ContractWorkstationsTest : public DbTest
{
};

} // namespace

// Started by ContractWorkstationsTest only, never in a normal run.
TEST(ContractWorkstationsWorker, DISABLED_Run)
{
    TWorkerWorkstation ws;
    const int number = ws.Number;
    // The slow loading is done before WaitForStart(), so that the workers begin writing at nearly
    // the same moment.
    TDM_GlobalLookup lookup(nullptr, &ws.Dm);
    ASSERT_TRUE(lookup.Load_LookupdataOnStart());
    ws.WaitForStart();

    int failures = 0;
    QStringList contracts;
    for (int round = 0; round < kRounds; ++round) {
        try {
            TNeuerVertrag v;
            v.Kunden_ID = QStringLiteral("KN00000001");
            v.Standort_ID = 1;
            v.VM_ID = QStringLiteral("VM00000001");
            v.Dienstleister_ID = QStringLiteral("DL00000001");
            v.Vertragsabschluss = EncodeDate(2025, 6, 1);
            contracts << CreateVertragFromModell(ws.Conn(), v);

            TFORM_DLG_NEW_VERTRAGSMODELL editor;
            if (!editor.Load_Vertragsmodell(QStringLiteral("VM00000001"), QString(), false)) {
                ++failures;
                continue;
            }
            editor.ClientDataSet_VM_Kosten.Append();
            // Gives each worker and round an amount of its own, since round stays below 100:
            // worker 2 writes 203 in round 3. The parent counts these distinct amounts.
            editor.ClientDataSet_VM_Kosten.FieldByName(QStringLiteral("Kosten_Betrag"))
                .SetAsFloat(number * 100 + round);
            if (!editor.SaveVertragsmodell())
                ++failures;
        } catch (const std::exception& e) {
            // An exception costs one failure, not the whole run, so the worker still reaches its
            // result line.
            ++failures;
            std::fprintf(stderr, "workstation %d: %s\n", number, e.what());
        }
    }
    // The numbers are joined by commas without spaces, so that they stay one field of the line.
    // With no contract at all that field is empty, and the parent's size check catches it.
    std::printf("CONTRACTS %d %s\n", failures, qPrintable(contracts.join(QLatin1Char(','))));
    std::fflush(stdout);
}

TEST_F(ContractWorkstationsTest, ContractsAndCostItemsWrittenAtOnceNeverShareAKey)
{
    LoadSeed();
    Conn().ExecScript(ContractOperatorRows());
    Conn().ExecSQL(
        QStringLiteral("INSERT INTO tab_vertragsmodelle (VM_ID, Modellname, AktivAb, Dienstleister_ID)"
                       " VALUES ('VM00000001', 'Basis', '2025-01-01', 'DL00000001')"));
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_vm_dienstleistungen (VM_ID, Dienstleistung_ID) VALUES"
                                  " ('VM00000001', 1), ('VM00000001', 2)"));

    // The name must match the worker test above exactly. The DISABLED_ prefix keeps that test out
    // of ordinary runs.
    TWorkerProcesses workers(QStringLiteral("ContractWorkstationsWorker.DISABLED_Run"), kWorkers);
    ASSERT_TRUE(workers.StartTogether());
    const std::vector<TWorkerRun> runs = workers.Finish();
    QSet<QString> ids;
    for (size_t i = 0; i < runs.size(); ++i) {
        const TWorkerRun& run = runs[i];
        ASSERT_TRUE(run.Finished) << "workstation " << i + 1 << " did not end";
        EXPECT_EQ(run.ExitCode, 0) << run.Out.toStdString() << run.Err.toStdString();
        const QStringList result = run.Line(QStringLiteral("CONTRACTS"));
        ASSERT_GE(result.size(), 2) << run.Out.toStdString() << run.Err.toStdString();
        EXPECT_EQ(result[0], QStringLiteral("0")) << run.Err.toStdString();
        for (const QString& id : result[1].split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            EXPECT_FALSE(ids.contains(id)) << id.toStdString() << " handed out twice";
            ids.insert(id);
        }
    }
    TConnection& c = Conn();
    // The set drops duplicates, so a number handed out twice would also leave it below 40.
    EXPECT_EQ(ids.size(), kWorkers * kRounds);
    EXPECT_EQ(c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_vertraege")).toInt(), ids.size());
    // Every contract has both services, and the model every cost item with a number of its own.
    EXPECT_EQ(c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_vertrag_leistungen")).toInt(),
              2 * ids.size());
    // A cost item that was lost or overwritten by another worker would make this less than 40.
    EXPECT_EQ(
        c.SelectValue(QStringLiteral("SELECT COUNT(DISTINCT Kosten_Betrag) FROM tab_vertragsmodelle_kosten"))
            .toInt(),
        kWorkers * kRounds);
    // With 40 items numbered from 1, a shared number would leave the maximum below 40 and a gap
    // would push it above.
    EXPECT_EQ(c.SelectValue(QStringLiteral("SELECT MAX(Kosten_LFN) FROM tab_vertragsmodelle_kosten")).toInt(),
              kWorkers * kRounds);
    // No lock may be left behind once all workers have ended.
    EXPECT_EQ(c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle")).toInt(), 0);
}
