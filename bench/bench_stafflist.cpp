// The staff list over 100,000 staff rows on the private server, driven through the list frame: a
// selective search typed into the search edit and the list of all staff, each from the search to
// the painted grid; beside them a bare dataset open of the list's statement, a title-click sort
// and a popup filter.
// Needs the private server: QV_DB_SOCKET, or the one scripts/db starts in .run/testdb.
//   build/bench/bench_stafflist --benchmark_repetitions=5
// Medians of five repetitions, RelWithDebInfo build, on an 8-core machine shared with other builds
// (load 2 to 10; the server's share of a run varies with it by a factor of two):
// - selective search "Name4711" to the painted grid (10 rows): 87 to 106 ms (4 ms CPU in this
//   process). With the list builder's plain statement, measured beside it: 128 to 145 ms. The
//   server still reads every row and compares the text with five text columns (a LIKE with a
//   leading wildcard uses no index); it no longer joins a salutation to every row it reads, nor
//   turns every birth date into text for a search text with a letter.
//   Before the frame was driven (statement and dataset only, no painting): 114 ms at load 15.
// - all 90,000 staff members to the painted first page: 133 to 149 ms (25 ms CPU); the bare
//   dataset open of the same statement 117 to 119 ms.
// - title sort 77 ms, popup filter 19 ms.
#include "core/admin/mitarbeiter.h"
#include "core/data/dm.h"
#include "core/frames/filtertext.h"
#include "core/frames/ostradevdynframesql.h"
#include "platform/adoquery.h"
#include "platform/application.h"
#include "support/dbfixture.h"
#include "support/sourcedir.h"

#include "framebench.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPixmap>

#include <cstdio>
#include <memory>

namespace {

std::unique_ptr<TDM> dm;

void prepareDatabase()
{
    dm = std::make_unique<TDM>();
    TConnection& c = dm->ADOConnection;
    c.Open(TestServerParams());
    // The program's own tables (an older layout of this database is replaced).
    const auto hasTable = [&c](const char* columnCheck) {
        return c.SelectValue(
                    QStringLiteral("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE "
                                   "TABLE_SCHEMA = 'qv_bench_staff' AND TABLE_NAME = 'tab_mitarbeiter' "
                                   "AND COLUMN_NAME = '") +
                    QLatin1String(columnCheck) + QLatin1Char('\''))
                   .toInt() > 0;
    };
    if (!hasTable("Arbeitsort_ID"))
        c.ExecSQL(QStringLiteral("DROP DATABASE IF EXISTS qv_bench_staff"));
    c.ExecSQL(QStringLiteral("CREATE DATABASE IF NOT EXISTS qv_bench_staff CHARACTER SET utf8mb4"));
    c.ExecSQL(QStringLiteral("USE qv_bench_staff"));
    if (!hasTable("Arbeitsort_ID")) {
        QFile schema(SourceDir() + QStringLiteral("/db/schema/20_core.sql"));
        if (!schema.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("db/schema/20_core.sql fehlt"));
        c.ExecScript(QString::fromUtf8(schema.readAll()));
        c.ExecSQL(QStringLiteral("INSERT INTO tab_anreden VALUES (1, 'Herr'), (2, 'Frau')"));
    }
    if (c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_mitarbeiter")).toInt() != 100000) {
        c.ExecSQL(QStringLiteral("TRUNCATE tab_mitarbeiter"));
        c.ExecSQL(QStringLiteral(
            "INSERT INTO tab_mitarbeiter (Mitarbeiter_ID, Anrede_ID, Name_1, Name_2, Position, Abteilung, "
            "Geburtsdatum, istArchiv) SELECT CONCAT('MA', LPAD(seq, 8, '0')), 1 + seq % 2, "
            "CONCAT('Vorname', seq % 1000), CONCAT('Name', seq), CONCAT('Position ', seq % 50), "
            "CONCAT('Abteilung ', seq % 20), DATE_ADD('1950-01-01', INTERVAL seq % 20000 DAY), "
            "IF(seq % 10 = 0, 1, 0) FROM seq_1_to_100000"));
        c.ExecSQL(QStringLiteral("ANALYZE TABLE tab_mitarbeiter, tab_anreden"));
    }
}

std::unique_ptr<TFRAME_DEFAULT_MITARBEITER_LIST> newFrame()
{
    return NewShownFrame<TFRAME_DEFAULT_MITARBEITER_LIST>(1000, 700);
}

// The list's statement with every field searched, as the frame builds it.
QString staffSQL(const QString& search)
{
    TOstraDevDynFrameSQL b(nullptr, QLatin1Char('"'));
    SetMitarbeiterListFields(b);
    return MitarbeiterSucheSQL(b, {}, search, false);
}

// Typing a name and Enter: the search over every field, to the painted grid.
void BM_StaffSelectiveSearch(benchmark::State& state)
{
    auto frame = newFrame();
    for (auto _ : state) {
        frame->Edit_Suchen->setText(QStringLiteral("Name4711"));
        frame->Edit_SuchenKeyPress();
        Painted(*frame);
    }
    state.counters["rows"] = frame->ADOQuery_Mitarbeiter->RecordCount();
}
BENCHMARK(BM_StaffSelectiveSearch)->Unit(benchmark::kMillisecond);

// The list of all staff members that are not archived, to the painted first page.
void BM_StaffOpenAll(benchmark::State& state)
{
    auto frame = newFrame();
    frame->Edit_Suchen->clear();
    for (auto _ : state) {
        frame->Edit_SuchenKeyPress();
        Painted(*frame);
    }
    state.counters["rows"] = frame->ADOQuery_Mitarbeiter->RecordCount();
}
BENCHMARK(BM_StaffOpenAll)->Unit(benchmark::kMillisecond);

// The same statement opened by a bare dataset, nothing painted.
void BM_StaffBareOpen(benchmark::State& state)
{
    TADOQuery q(&dm->ADOConnection);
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
    TADOQuery q(&dm->ADOConnection);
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
    TADOQuery q(&dm->ADOConnection);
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
    return RunFrameBenchmarks(argc, argv, prepareDatabase, [] { dm.reset(); });
}
