// The customer overview over 100,000 customers of one location with 150,000 contact entries on
// the private server: a search by the start of a surname, typed into the search edit and picked
// as a letter tab, each measured from the search to the painted grid, and beside them the reads
// that opening a customer's record starts with (its row and its contacts by key). With
// --customers=N the server holds a chain of N / 100,000 such centres, each with the same
// customers and contacts under its own location, and the overview is that of one of them.
// Needs the private server: QV_DB_SOCKET, or the one scripts/db starts in .run/testdb.
//   build/bench/bench_customeroverview --benchmark_repetitions=5
//   build/bench/bench_customeroverview --customers=1000000 --benchmark_repetitions=5
// Goal: at 1,000,000 customers each search within twice its figure at 100,000.
// Medians of five repetitions, RelWithDebInfo build, 8-core machine shared with other builds, the
// private server's data in memory (QV_DB_DIR under /dev/shm: the disk had no room for the large
// database), search to painted grid:
//   100,000 customers (load 2.1 to 2.4): typed "Schmi" 29.0 ms (9 ms CPU in this process; 2,500
//   rows), letter tab 56.3 ms (12,500 rows), a phone number found only in the contacts 31.1 ms,
//   the record's first reads 0.29 ms;
//   1,000,000 customers, ten centres (load 2.5 to 2.9): 31.2 ms, 72.5 ms, 29.5 ms, 0.29 ms (1.1,
//   1.3, 0.95 and 1.0 times). The search index is keyed by piece and location, the names by
//   location and name, so the other centres' rows are not read.
// Earlier, on the disk-backed server at load 1 to 2: typed 30 ms, letter tab 63 to 69 ms, phone
// number 27 ms, first reads 0.41 to 0.49 ms. The typed searches narrow the customers through the
// search index of three-character pieces first; without it (the statement comparing the text
// with every customer and contact entry of the location) they took 130 to 140 and 195 to 201 ms.
// With the list's columns fitted to their values (measured once per search, straight from the
// dataset, the widest values shaped whole), on the disk-backed server at load 1.2 to 1.5, medians of
// five: typed 60.2 ms (31.9 ms CPU), letter tab 154 ms (81.4 ms CPU), phone number 65.5 ms; the
// same build with fixed widths 60.3 ms (27.5), 147 ms (51.1), 69.8 ms. Measuring every value
// through the grid's model, three times a search, had cost 700 ms a letter. That the values are
// measured once a search and not again on a fit to a new width is counted by
// ColumnFit.AListMeasuresEachValueOnceASearchAndNotAgainOnARefit (tests/components); measuring
// them again on every fit cost 12 to 16 ms of CPU a letter here and failed no test before it.
// The first run builds the database (with the index, through its triggers): about a minute, about
// eight at 1,000,000.
#include "components/ostradevtabscontrol.h"
#include "core/data/dm.h"
#include "core/data/ostrahelperclass.h"
#include "core/frames/frame_filtertabset.h"
#include "customers/overview/frame_kundenuebersicht.h"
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

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

std::unique_ptr<TDM> dm;
std::unique_ptr<TOstraHelperClass> helper;

// The chain's centres on the server (1,000,000 customers: ten), each with the same 100,000
// customers and 150,000 contact entries under its own numbers; the overview is that of location 1.
int locations = 1;

void prepareDatabase()
{
    const QString db = locations == 1 ? QStringLiteral("qv_bench_customers")
                                      : QStringLiteral("qv_bench_customers_%1").arg(100000 * locations);
    dm = std::make_unique<TDM>();
    TConnection& c = dm->ADOConnection;
    TConnectionParams params = TestServerParams();
    c.Open(params);
    c.ExecSQL(QStringLiteral("CREATE DATABASE IF NOT EXISTS %1 CHARACTER SET utf8mb4").arg(db));
    // The program's connection names its database; so does this one.
    c.Close();
    params.Database = db;
    c.Open(params);
    // The program's own tables of customers, contacts and places, with the search index; a
    // database of an older schema is made again.
    if (!KundenSuchindexVorhanden(c) ||
        c.SelectValue(
             QStringLiteral("SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = "
                            "DATABASE() AND INDEX_NAME = 'ix_standortid_ort_id'"))
                .toInt() == 0) {
        c.ExecSQL(QStringLiteral("DROP DATABASE %1").arg(db));
        c.ExecSQL(QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4").arg(db));
        c.ExecSQL(QStringLiteral("USE %1").arg(db));
        for (const char* name : {"30_customers.sql", "35_customer_search.sql"}) {
            QFile schema(SourceDir() + QStringLiteral("/db/schema/") + QLatin1String(name));
            if (!schema.open(QIODevice::ReadOnly))
                throw Exception(QStringLiteral("db/schema/%1 fehlt").arg(QLatin1String(name)));
            c.ExecScript(QString::fromUtf8(schema.readAll()));
        }
    }
    if (c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_kunden WHERE StandortID = 1")).toInt() !=
            100000 ||
        c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_kunden")).toInt() != 100000 * locations ||
        c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_kontakte")).toInt() != 150000 * locations) {
        // Emptied without the triggers, and the index with them.
        for (const char* table :
             {"tab_kunden", "tab_kontakte", "tab_kunden_suchteile", "tab_kontakte_suchteile"})
            c.ExecSQL(QStringLiteral("TRUNCATE ") + QLatin1String(table));
        c.ExecSQL(QStringLiteral("TRUNCATE tab_orte"));
        c.ExecSQL(QStringLiteral("INSERT INTO tab_orte (Ort_ID, PLZ, Ort) SELECT seq, LPAD(seq * 7, 5, '0'), "
                                 "CONCAT('Ort ', seq) FROM seq_1_to_2000"));
        for (int loc = 1; loc <= locations; ++loc) {
            // Surnames of forty stems over the alphabet, umlauts among them; one customer in ten
            // inactive.
            c.ExecSQL(
                QStringLiteral(
                    "INSERT INTO tab_kunden (Kunden_ID, StandortID, Anrede_ID, Name_1, Name_2, Strasse, "
                    "Ort_ID, Geburtsdatum, IstAktiv) SELECT CONCAT('KN', LPAD(seq, 8, '0')), %1, 1 + seq "
                    "% 2, CONCAT('Vorname', seq % 997), CONCAT(ELT(1 + seq % 40, 'Adler','Ärger','Bauer',"
                    "'Becker','Braun','Dietrich','Engel','Fischer','Frank','Graf','Günther','Hahn',"
                    "'Hoffmann','Huber','Jung','Kaiser','Keller','Klein','Koch','König','Krüger','Lange',"
                    "'Lehmann','Meyer','Möller','Müller','Neumann','Otto','Öztürk','Peters','Richter',"
                    "'Roth','Schmidt','Schneider','Schulz','Schwarz','Vogel','Wagner','Weber','Übel'), "
                    "seq), CONCAT('Straße ', seq % 300, ' ', seq % 50), 1 + seq % 2000, "
                    "DATE_ADD('1930-01-01', INTERVAL seq % 27000 DAY), IF(seq % 10 = 0, 0, 1) FROM "
                    "seq_1_to_100000")
                    .arg(loc));
            c.ExecSQL(
                QStringLiteral("INSERT INTO tab_kontakte (Kontakt_ID, StandortID, KAM_ID, Kontaktart_ID, "
                               "Kontakt) SELECT CONCAT('KT', LPAD(seq, 8, '0')), %1, CONCAT('KN', LPAD(1 + "
                               "(seq * 7) % 100000, 8, '0')), 1 + seq % 3, IF(seq % 3 = 2, CONCAT('kunde', "
                               "seq, '@example.de'), CONCAT('0351 ', 100000 + seq)) FROM seq_1_to_150000")
                    .arg(loc));
            std::fprintf(stderr, "location %d of %d built\n", loc, locations);
        }
        c.ExecSQL(QStringLiteral("ANALYZE TABLE tab_kunden, tab_kontakte, tab_orte, tab_kunden_suchteile, "
                                 "tab_kontakte_suchteile"));
    }
    helper = std::make_unique<TOstraHelperClass>(nullptr, dm.get());
    helper->ActiveStandortSource = [] { return 1; };
}

std::unique_ptr<TFRAME_Kundenuebersicht> newFrame()
{
    return NewShownFrame<TFRAME_Kundenuebersicht>(1200, 800);
}

// Typing the start of a surname and Enter: the search over every field and the contacts.
void BM_CustomerSearchTyped(benchmark::State& state)
{
    auto frame = newFrame();
    for (auto _ : state) {
        frame->Edit_Suchen->setText(QStringLiteral("Schmi"));
        frame->Action_Search->trigger();
        Painted(*frame);
    }
    state.counters["rows"] = frame->ADOQuery_Kundenuebersicht->RecordCount();
}
BENCHMARK(BM_CustomerSearchTyped)->Unit(benchmark::kMillisecond);

// Picking a letter tab (the list of every customer whose surname starts with it).
void BM_CustomerSearchLetterTab(benchmark::State& state)
{
    auto frame = newFrame();
    TOstraDevTabsControl* tabs = frame->Frame_FilterTabSet->FilterTabSet;
    const int s = int(tabs->TabItems().indexOf(QStringLiteral("S")));
    const int k = int(tabs->TabItems().indexOf(QStringLiteral("K")));
    bool toggle = false;
    for (auto _ : state) {
        tabs->SetTabIndex((toggle = !toggle) ? s : k);
        Painted(*frame);
    }
    state.counters["rows"] = frame->ADOQuery_Kundenuebersicht->RecordCount();
}
BENCHMARK(BM_CustomerSearchLetterTab)->Unit(benchmark::kMillisecond);

// A search that matches a phone number only.
void BM_CustomerSearchContact(benchmark::State& state)
{
    auto frame = newFrame();
    for (auto _ : state) {
        frame->Edit_Suchen->setText(QStringLiteral("0351 147"));
        frame->Action_Search->trigger();
        Painted(*frame);
    }
    state.counters["rows"] = frame->ADOQuery_Kundenuebersicht->RecordCount();
}
BENCHMARK(BM_CustomerSearchContact)->Unit(benchmark::kMillisecond);

// What opening a record reads first: the customer's row and contacts by key.
void BM_CustomerRecordReads(benchmark::State& state)
{
    TADOQuery kunde(&dm->ADOConnection);
    TADOQuery kontakte(&dm->ADOConnection);
    int n = 0;
    for (auto _ : state) {
        const QString id = QStringLiteral("'KN%1'").arg(1 + (n++ * 7919) % 100000, 8, 10, QLatin1Char('0'));
        kunde.Close();
        kunde.SetCommandText(QStringLiteral("SELECT * FROM tab_kunden LEFT JOIN tab_orte USING(Ort_ID) WHERE "
                                            "Kunden_ID = ") +
                             id + QStringLiteral(" AND StandortID = 1"));
        kunde.Open();
        kontakte.Close();
        kontakte.SetCommandText(QStringLiteral("SELECT * FROM tab_kontakte WHERE KAM_ID = ") + id +
                                QStringLiteral(" AND StandortID = 1"));
        kontakte.Open();
        benchmark::DoNotOptimize(kunde.RecordCount() + kontakte.RecordCount());
    }
}
BENCHMARK(BM_CustomerRecordReads)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    locations = std::max(1, TakeSizeArgument(argc, argv, "customers", 100000) / 100000);
    return RunFrameBenchmarks(argc, argv, prepareDatabase, [] {
        helper.reset();
        dm.reset();
    });
}
