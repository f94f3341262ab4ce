// The day list of a busy location on the private server: 500 visits of the day (prescriptions
// and contracts, with rooms, lockers, check-outs and signatures) among 1,000,000 visits of
// 100,000 customers, loaded completely and painted, and beside it the incremental load after
// one check-in. With --customers=N the server holds a chain of N / 100,000 such centres (each
// with its day), and the list is that of one of them.
// Needs the private server: QV_DB_SOCKET, or the one scripts/db starts in .run/testdb.
//   build/bench/bench_tagesliste --benchmark_repetitions=5
//   build/bench/bench_tagesliste --customers=1000000 --benchmark_repetitions=5
// Goal: at 1,000,000 customers each load within twice its figure at 100,000.
// Medians of five repetitions, RelWithDebInfo build, 8-core machine shared with other builds, the
// private server's data in memory (QV_DB_DIR under /dev/shm: the disk had no room for the large
// database), complete load with its painting / load after one check-in:
//   100,000 customers (load 2.5): 41.7 ms (15 ms CPU in this process) / 27.9 ms (13.5 ms CPU);
//   1,000,000 customers, ten centres (load 3.1): 48.8 ms (15.6 ms CPU) / 32.7 ms (15.9 ms CPU),
//   1.2 times each. The statements read the day of the location along (StandortID, Datum) and
//   the entries by their keys, so the other centres' rows are not read.
// Earlier, on the disk-backed server at load 20: 185 ms and 76 ms at 100,000.
// The first run of a day builds the database (today's visits are dated today): a few minutes,
// about seven at 1,000,000.
#include "checkin/tagesliste/frame_tagesliste.h"
#include "core/data/dm.h"
#include "core/data/ostrahelperclass.h"
#include "support/dbfixture.h"
#include "support/sourcedir.h"

#include "framebench.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

std::unique_ptr<TDM> dm;
std::unique_ptr<TOstraHelperClass> helper;

// Of each centre.
constexpr int Kunden = 100000;
constexpr int Besuche = 1000000;
constexpr int Heute = 500;

void exec(const QString& sql)
{
    dm->ADOConnection.ExecSQL(sql);
}

int number(const QString& sql)
{
    return dm->ADOConnection.SelectValue(sql).toInt();
}

// The chain's centres on the server (1,000,000 customers: ten); the day list is that of location
// 1. Every centre numbers its own customers, prescriptions, contracts and visits, so each one's
// rows are those of a database of one centre.
int locations = 1;

QString databaseName()
{
    return locations == 1 ? QStringLiteral("qv_bench_tagesliste")
                          : QStringLiteral("qv_bench_tagesliste_%1").arg(Kunden * locations);
}

// The rows of one centre.
void buildLocation(int loc)
{
    const QString l = QString::number(loc);
    exec(QStringLiteral("INSERT INTO tab_kunden (Kunden_ID, StandortID, Anrede_ID, Name_1, Name_2) SELECT "
                        "CONCAT('KN', LPAD(seq, 8, '0')), %1, 1 + seq % 2, CONCAT('Vorname', seq % 997), "
                        "CONCAT('Nachname', seq) FROM seq_1_to_100000")
             .arg(l));
    // One Rehasport prescription per customer, a contract for every fifth.
    exec(QStringLiteral("INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, Anzahl, "
                        "GueltigAb, GueltigBis, IK_lfd) SELECT CONCAT('RR', LPAD(seq, 8, '0')), %1, "
                        "CONCAT('KN', LPAD(seq, 8, '0')), 1, 50, '2024-01-01', '2030-12-31', 1 + seq % 3 "
                        "FROM seq_1_to_100000")
             .arg(l));
    exec(
        QStringLiteral("INSERT INTO tab_vertraege (Rezept_ID, StandortID, Kunden_ID, VM_ID, GueltigAb, "
                       "Dienstleister_ID) SELECT CONCAT('VG', LPAD(seq, 8, '0')), %1, "
                       "CONCAT('KN', LPAD(seq * 5, 8, '0')), CONCAT('VM0000000', 1 + seq % 2), '2024-01-01', "
                       "'DL00000001' FROM seq_1_to_20000")
            .arg(l));
    exec(QStringLiteral(
             "INSERT INTO tab_vertrag_leistungen (Rezept_ID, Standort_ID, Leistung_ID, "
             "Dienstleistung_ID, DPZ, DPZ_Art) SELECT CONCAT('VG', LPAD(seq, 8, '0')), %1, 1, 1, 40, "
             "'Einheiten' FROM seq_1_to_20000")
             .arg(l));
    // The visits of the last two years, ten per customer, none today.
    exec(QStringLiteral("INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, Leistung) "
                        "SELECT CONCAT('BV', LPAD(seq, 8, '0')), %1, IF(seq % 10 = 0, CONCAT('VG', "
                        "LPAD(1 + seq % 20000, 8, '0')), CONCAT('RR', LPAD(1 + seq % 100000, 8, '0'))), "
                        "CURDATE() - INTERVAL (1 + seq % 700) DAY + INTERVAL (420 + seq % 600) MINUTE, 2 "
                        "FROM seq_1_to_1000000")
             .arg(l));
    // Today's 500: 400 prescriptions, 100 contracts, from 07:00 a minute apart.
    exec(QStringLiteral("INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, Leistung) "
                        "SELECT CONCAT('BV', LPAD(1000000 + seq, 8, '0')), %1, IF(seq % 5 = 0, CONCAT('VG', "
                        "LPAD(seq * 37 % 20000 + 1, 8, '0')), CONCAT('RR', LPAD(seq * 113, 8, '0'))), "
                        "CURDATE() + INTERVAL (420 + seq) MINUTE, 2 FROM seq_1_to_500")
             .arg(l));
    exec(
        QStringLiteral("INSERT INTO tab_umkleiden (Umkleide_ID, Standort_ID, Bezeichnung, Geschlecht) VALUES "
                       "('H', %1, 'Herren', 1), ('D', %1, 'Damen', 2)")
            .arg(l));
    exec(QStringLiteral("INSERT INTO tab_schraenke (Schrank_ID, Umkleide_ID, Standort_ID) SELECT "
                        "CONCAT(IF(seq % 2, 'H', 'D'), seq), IF(seq % 2, 'H', 'D'), %1 FROM seq_1_to_300")
             .arg(l));
    // Half have a locker, a third are checked out, every other one signed.
    exec(QStringLiteral("INSERT INTO tab_tagesliste (Verlauf_ID, Standort_ID, Umkleide_ID, Schrank_ID, Ende) "
                        "SELECT CONCAT('BV', LPAD(1000000 + seq, 8, '0')), %1, IF(seq % 2, 'H', 'D'), "
                        "CONCAT(IF(seq % 2, 'H', 'D'), seq % 300), IF(seq % 3 = 0, '18:00:00', NULL) "
                        "FROM seq_1_to_500 WHERE seq % 2 = 0 OR seq % 3 = 0")
             .arg(l));
    exec(QStringLiteral(
             "INSERT INTO tab_besuchsverlauf_dsig (Verlauf_ID, Standort_ID, DS) SELECT "
             "CONCAT('BV', LPAD(1000000 + seq, 8, '0')), %1, 'x' FROM seq_1_to_500 WHERE seq % 2 = 0")
             .arg(l));
}

void buildDatabase()
{
    TConnection& c = dm->ADOConnection;
    const QString db = databaseName();
    exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(db));
    exec(QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4").arg(db));
    exec(QStringLiteral("USE %1").arg(db));
    const QDir dir(SourceDir() + QStringLiteral("/db/schema"));
    for (const QString& name : dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) {
        QFile schema(dir.filePath(name));
        if (!schema.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("db/schema/%1 fehlt").arg(name));
        c.ExecScript(QString::fromUtf8(schema.readAll()));
    }
    exec(QStringLiteral(
        "INSERT INTO tab_vertragsmodelle (VM_ID, Modellname, AnzeigeTagesliste, AktivAb, Dienstleister_ID) "
        "VALUES ('VM00000001', 'Fitness 10er', 'F10', '2024-01-01', 'DL00000001'), "
        "('VM00000002', 'Fitness flat', 'FF', '2024-01-01', 'DL00000001')"));
    for (int loc = 1; loc <= locations; ++loc) {
        buildLocation(loc);
        std::fprintf(stderr, "%s: location %d of %d built\n", qPrintable(db), loc, locations);
    }
    exec(QStringLiteral(
        "ANALYZE TABLE tab_besuchsverlauf, tab_rezepte, tab_vertraege, tab_kunden, tab_tagesliste"));
}

void prepareDatabase()
{
    dm = std::make_unique<TDM>();
    TConnection& c = dm->ADOConnection;
    TConnectionParams params = TestServerParams();
    c.Open(params);
    const QString db = databaseName();
    exec(QStringLiteral("CREATE DATABASE IF NOT EXISTS %1 CHARACTER SET utf8mb4").arg(db));
    // The program's connection names its database; so does this one.
    c.Close();
    params.Database = db;
    c.Open(params);
    const bool ready =
        number(
            QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() "
                           "AND TABLE_NAME = 'tab_besuchsverlauf'")) == 1 &&
        number(QStringLiteral("SELECT COUNT(*) FROM tab_kunden")) == Kunden * locations &&
        number(QStringLiteral("SELECT COUNT(*) FROM tab_besuchsverlauf")) == (Besuche + Heute) * locations &&
        number(QStringLiteral("SELECT COUNT(*) FROM tab_besuchsverlauf WHERE Datum >= CURDATE()")) ==
            Heute * locations;
    if (!ready)
        buildDatabase();
    helper = std::make_unique<TOstraHelperClass>(nullptr, dm.get());
    helper->ActiveStandortSource = [] { return 1; };
}

std::unique_ptr<TFRAME_TAGESLISTE> newFrame()
{
    auto frame = NewShownFrame<TFRAME_TAGESLISTE>(1400, 900);
    frame->SetKursPanelOpen(true);
    return frame;
}

// The complete load of the day (a day change, a refresh) to the painted list.
void BM_TageslisteKomplett(benchmark::State& state)
{
    auto frame = newFrame();
    for (auto _ : state) {
        frame->LoadTagesListe(true);
        Painted(*frame);
    }
    state.counters["rows"] = frame->ClientDataSet_Tagesliste.RecordCount();
}
BENCHMARK(BM_TageslisteKomplett)->Unit(benchmark::kMillisecond);

// One check-in: a new visit of the day, appended by the incremental load and painted.
void BM_TageslisteNachCheckIn(benchmark::State& state)
{
    auto frame = newFrame();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++n;
        exec(
            QStringLiteral("INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, Leistung) "
                           "VALUES ('BV%1', 1, 'RR%2', NOW(), 2)")
                .arg(2000000 + n, 8, 10, QLatin1Char('0'))
                .arg(50000 + n, 8, 10, QLatin1Char('0')));
        state.ResumeTiming();
        frame->ReloadTagesliste(false, QStringLiteral("KN%1").arg(50000 + n, 8, 10, QLatin1Char('0')), 1);
        Painted(*frame);
    }
    exec(QStringLiteral("DELETE FROM tab_besuchsverlauf WHERE Verlauf_ID >= 'BV02000000'"));
    state.counters["rows"] = frame->ClientDataSet_Tagesliste.RecordCount();
}
BENCHMARK(BM_TageslisteNachCheckIn)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    locations = std::max(1, TakeSizeArgument(argc, argv, "customers", Kunden) / Kunden);
    return RunFrameBenchmarks(argc, argv, prepareDatabase, [] {
        helper.reset();
        dm.reset();
    });
}
