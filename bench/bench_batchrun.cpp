// The daily Funktionstraining recount at login over 20,000 prescriptions of four locations with
// 30 visits each (600,000 visit rows), a tenth of them with a count to change, on the private
// server. Each iteration first puts a wrong count on every tenth prescription (not measured),
// then runs the batch run over all locations.
// Needs the private server: QV_DB_SOCKET, or the one scripts/db starts in .run/testdb.
//   build/bench/bench_batchrun --benchmark_repetitions=5
// Medians of three repetitions, RelWithDebInfo build, on an 8-core machine at load 12 to 14:
// 568 ms a run (116 ms CPU in this process), 2,000 counts written. The first run builds the
// database, which takes some seconds.
#include "core/data/dm.h"
#include "prescriptions/batchrun.h"
#include "support/dbfixture.h"
#include "support/sourcedir.h"

#include "framebench.h"

#include <benchmark/benchmark.h>

#include <QFile>

#include <memory>

namespace {

constexpr int kPrescriptions = 20000;
constexpr int kVisits = 30;
// Wednesday.
const TDateTime kToday = EncodeDate(2025, 3, 12);

std::unique_ptr<TDM> dm;

void prepareDatabase()
{
    dm = std::make_unique<TDM>();
    TConnection& c = dm->ADOConnection;
    c.Open(TestServerParams());
    c.ExecSQL(QStringLiteral("CREATE DATABASE IF NOT EXISTS qv_bench_batchrun CHARACTER SET utf8mb4"));
    c.ExecSQL(QStringLiteral("USE qv_bench_batchrun"));
    const bool ready =
        c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                                     "DATABASE() AND TABLE_NAME IN ('tab_rezepte', 'tab_besuchsverlauf')"))
                .toInt() == 2 &&
        c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_rezepte")).toInt() == kPrescriptions &&
        c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_besuchsverlauf")).toInt() ==
            kPrescriptions * kVisits;
    if (ready)
        return;
    c.ExecSQL(QStringLiteral("DROP DATABASE qv_bench_batchrun"));
    c.ExecSQL(QStringLiteral("CREATE DATABASE qv_bench_batchrun CHARACTER SET utf8mb4"));
    c.ExecSQL(QStringLiteral("USE qv_bench_batchrun"));
    // The program's own tables of prescriptions and visits.
    for (const char* name : {"40_prescriptions.sql", "70_checkin.sql"}) {
        QFile schema(SourceDir() + QStringLiteral("/db/schema/") + QLatin1String(name));
        if (!schema.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("db/schema/%1 fehlt").arg(QLatin1String(name)));
        c.ExecScript(QString::fromUtf8(schema.readAll()));
    }
    // Approvals started 60 days ago, ending within the next 90 days, one to three units a week.
    c.ExecSQL(
        QStringLiteral("INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, GueltigAb, "
                       "GueltigBis, DurchfuehrungProWoche, EinheitenUndLaufzeit, Anzahl) SELECT "
                       "CONCAT('FR', LPAD(seq, 8, '0')), 1 + seq % 4, CONCAT('KN', LPAD(seq, 8, '0')), 2, "
                       "'2025-01-11', DATE_ADD('2025-03-12', INTERVAL seq % 90 DAY), 1 + seq % 3, 1, 0 "
                       "FROM seq_1_to_%1")
            .arg(kPrescriptions));
    // Thirty visits each, the last ones in the week of the run, one in ten an absence.
    c.ExecSQL(
        QStringLiteral("INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, Leistung) "
                       "SELECT CONCAT('BV', LPAD(seq, 8, '0')), 1 + ((seq - 1) DIV %2 + 1) % 4, "
                       "CONCAT('FR', LPAD((seq - 1) DIV %2 + 1, 8, '0')), "
                       "DATE_ADD('2025-01-12 17:00:00', INTERVAL 2 * ((seq - 1) % %2) DAY), "
                       "IF(seq % 10 = 0, 1, 2) FROM seq_1_to_%1")
            .arg(kPrescriptions * kVisits)
            .arg(kVisits));
    c.ExecSQL(QStringLiteral("ANALYZE TABLE tab_rezepte, tab_besuchsverlauf"));
}

// One login's run over all locations, a tenth of the counts to write.
void BM_FunktionstrainingVRE(benchmark::State& state)
{
    TConnection& c = dm->ADOConnection;
    // Every count right before the first measured run.
    TBatchrunQuorvel(kToday).FunktionstrainingVRE();
    int written = 0;
    for (auto _ : state) {
        state.PauseTiming();
        written = c.ExecSQL(QStringLiteral("UPDATE tab_rezepte SET Anzahl = Anzahl + 1 WHERE "
                                           "CAST(RIGHT(Rezept_ID, 8) AS SIGNED) % 10 = 0"));
        state.ResumeTiming();
        TBatchrunQuorvel run(kToday);
        if (!run.FunktionstrainingVRE())
            state.SkipWithError("Auswahl nicht geöffnet");
    }
    state.counters["prescriptions"] = kPrescriptions;
    state.counters["changed"] = written;
}
BENCHMARK(BM_FunktionstrainingVRE)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return RunFrameBenchmarks(argc, argv, prepareDatabase, [] { dm.reset(); });
}
