// The staff list over 100,000 staff rows on the private server: a selective search, opening all
// rows beside a bare dataset open of the same statement, a title-click sort and a popup filter.
// Needs the private server: QV_DB_SOCKET, or .run/testdb/mysqld.sock of the checkout.
//   build/bench/bench_stafflist --benchmark_enable_random_interleaving=true --benchmark_repetitions=5
// Measured on a loaded 8-core machine (load 24, debug build): selective search 181 ms wall,
// 0.6 ms CPU (the server scans all rows: a leading-wildcard LIKE over eight columns uses no
// index); open all with the first page read 112 ms beside the bare open's 152 ms; title sort
// 99 ms; popup filter 29 ms. The search stays above its 100 ms goal on such a machine.
#include "support/sourcedir.h"
#include "core/frames/filtertext.h"
#include "core/frames/ostradevdynframesql.h"
#include "platform/adoquery.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdio>
#include <memory>

namespace {

const QString kJoin =
    QStringLiteral("left join (tab_anreden) on (tab_mitarbeiter.Anrede_ID = tab_anreden.Anrede_ID)");

TConnection& conn()
{
    static std::unique_ptr<TConnection> c;
    if (!c) {
        TConnectionParams p;
        const QByteArray env = qgetenv("QV_DB_SOCKET");
        p.Socket = env.isEmpty() ? SourceDir() + QStringLiteral("/.run/testdb/mysqld.sock")
                                 : QString::fromLocal8Bit(env);
        p.User = QStringLiteral("root");
        c = std::make_unique<TConnection>();
        c->Open(p);
        c->ExecSQL(QStringLiteral("CREATE DATABASE IF NOT EXISTS qv_bench_staff CHARACTER SET utf8mb4"));
        c->ExecSQL(QStringLiteral("USE qv_bench_staff"));
        c->ExecSQL(QStringLiteral("CREATE TABLE IF NOT EXISTS tab_anreden (Anrede_ID SMALLINT PRIMARY KEY, "
                                  "Anrede VARCHAR(6) NOT NULL) ENGINE=InnoDB"));
        c->ExecSQL(QStringLiteral("INSERT IGNORE INTO tab_anreden VALUES (1, 'Herr'), (2, 'Frau')"));
        c->ExecSQL(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS tab_mitarbeiter (Mitarbeiter_ID VARCHAR(10) PRIMARY KEY, Anrede_ID "
            "SMALLINT, "
            "Name_1 VARCHAR(255), Name_2 VARCHAR(255), Position VARCHAR(255), Abteilung VARCHAR(255), "
            "Geburtsdatum DATE, istArchiv TINYINT(1) NOT NULL DEFAULT 0) ENGINE=InnoDB"));
        if (c->SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_mitarbeiter")).toInt() != 100000) {
            c->ExecSQL(QStringLiteral("TRUNCATE tab_mitarbeiter"));
            c->ExecSQL(QStringLiteral(
                "INSERT INTO tab_mitarbeiter SELECT CONCAT('MA', LPAD(seq, 8, '0')), 1 + seq % 2, "
                "CONCAT('Vorname', seq % 1000), CONCAT('Name', seq), CONCAT('Position ', seq % 50), "
                "CONCAT('Abteilung ', seq % 20), DATE_ADD('1950-01-01', INTERVAL seq % 20000 DAY), "
                "IF(seq % 10 = 0, 1, 0) FROM seq_1_to_100000"));
        }
    }
    return *c;
}

QString staffSQL(const QString& search)
{
    TOstraDevDynFrameSQL b(nullptr, QLatin1Char('"'));
    b.Fields = {QStringLiteral("tab_mitarbeiter.Mitarbeiter_ID"),
                QStringLiteral("tab_anreden.Anrede"),
                QStringLiteral("CWS (, )[tab_mitarbeiter.Name_2,tab_mitarbeiter.Name_1] AS Name"),
                QStringLiteral("tab_mitarbeiter.Position"),
                QStringLiteral("tab_mitarbeiter.Abteilung"),
                QStringLiteral("tab_mitarbeiter.Geburtsdatum")};
    b.ArchivFields = {QStringLiteral("tab_mitarbeiter.istArchiv")};
    const QStringList all;
    return b.SetSQL(&all, search, QStringLiteral("tab_mitarbeiter"), kJoin, false);
}

void BM_StaffSelectiveSearch(benchmark::State& state)
{
    TADOQuery q(&conn());
    for (auto _ : state) {
        q.Close();
        q.SetCommandText(staffSQL(QStringLiteral("Name4711")));
        q.Open();
        benchmark::DoNotOptimize(q.RecordCount());
    }
}
BENCHMARK(BM_StaffSelectiveSearch)->Unit(benchmark::kMillisecond);

// The list's open: building the statement, opening and reading the rows of the first page.
void BM_StaffOpenAll(benchmark::State& state)
{
    TADOQuery q(&conn());
    for (auto _ : state) {
        q.Close();
        q.SetCommandText(staffSQL(QString()));
        q.Open();
        qsizetype total = 0;
        for (int row = 0; row < 40 && row < q.RecordCount(); ++row)
            for (int f = 0; f < q.FieldCount(); ++f)
                total += q.RowDisplayText(row, q.Fields(f)).size();
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_StaffOpenAll)->Unit(benchmark::kMillisecond);

void BM_StaffBareOpen(benchmark::State& state)
{
    TADOQuery q(&conn());
    q.SetCommandText(staffSQL(QString()));
    for (auto _ : state) {
        q.Open();
        benchmark::DoNotOptimize(q.RecordCount());
        q.Close();
    }
}
BENCHMARK(BM_StaffBareOpen)->Unit(benchmark::kMillisecond);

void BM_StaffTitleSort(benchmark::State& state)
{
    TADOQuery q(&conn());
    q.SetCommandText(staffSQL(QString()));
    q.Open();
    bool descending = false;
    for (auto _ : state) {
        q.SetSort(descending ? QStringLiteral("Name DESC") : QStringLiteral("Name"));
        descending = !descending;
        q.First();
        benchmark::DoNotOptimize(q.RecNo());
    }
}
BENCHMARK(BM_StaffTitleSort)->Unit(benchmark::kMillisecond);

void BM_StaffPopupFilter(benchmark::State& state)
{
    TADOQuery q(&conn());
    q.SetCommandText(staffSQL(QString()));
    q.Open();
    const QString filter =
        BuildFilterText({{QStringLiteral("Position"), QStringLiteral("="), QStringLiteral("Position 7")},
                         {QStringLiteral("Anrede"), QStringLiteral("="), QStringLiteral("Frau")}},
                        q.FieldNames());
    for (auto _ : state) {
        q.SetFilter(filter);
        q.SetFiltered(true);
        benchmark::DoNotOptimize(q.RecordCount());
        q.SetFiltered(false);
    }
}
BENCHMARK(BM_StaffPopupFilter)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    try {
        conn();
    } catch (const Exception& e) {
        std::fprintf(stderr, "no database server: %s\n", e.what());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
