// The customer overview over 100,000 customers of one location with 150,000 contact entries on
// the private server: a search by the start of a surname, typed into the search edit and picked
// as a letter tab, each measured from the search to the painted grid, and beside them the reads
// that opening a customer's record starts with (its row and its contacts by key).
// Needs the private server: QV_DB_SOCKET, or .run/testdb/mysqld.sock of the checkout.
//   build/bench/bench_customeroverview --benchmark_repetitions=5
// Medians of five repetitions, RelWithDebInfo build, on an 8-core machine shared with other builds
// (load 6 to 10), search to painted grid: typed surname start "Schmi" 105 to 138 ms (9 ms CPU in
// this process; 2,500 rows), letter tab 48 to 66 ms (10,000 to 12,500 rows), a phone number found
// only in the contacts 158 to 182 ms; the record's first reads 0.24 to 0.43 ms. The typed search
// stays above its 100 ms goal on such a machine: the statement compares the text with five
// columns of every customer of the location (a LIKE with a leading wildcard uses no index) and
// with every contact entry of the location (the server's share, about 100 ms, is split evenly
// between reading the rows, the name comparisons and the contacts). A covering index on the
// contacts (location, contact, owner) changed nothing measurable here. Before the place columns
// were searched through the place ids (which lets the server leave out the join) it took 316 ms.
#include "components/ostradevtabscontrol.h"
#include "core/data/dm.h"
#include "core/data/ostrahelperclass.h"
#include "core/frames/frame_filtertabset.h"
#include "customers/overview/frame_kundenuebersicht.h"
#include "platform/adoquery.h"
#include "platform/application.h"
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
std::unique_ptr<TOstraHelperClass> helper;

void prepareDatabase()
{
    TConnectionParams p;
    const QByteArray env = qgetenv("QV_DB_SOCKET");
    p.Socket = env.isEmpty() ? SourceDir() + QStringLiteral("/.run/testdb/mysqld.sock")
                             : QString::fromLocal8Bit(env);
    p.User = QStringLiteral("root");
    dm = std::make_unique<TDM>();
    TConnection& c = dm->ADOConnection;
    c.Open(p);
    c.ExecSQL(QStringLiteral("CREATE DATABASE IF NOT EXISTS qv_bench_customers CHARACTER SET utf8mb4"));
    c.ExecSQL(QStringLiteral("USE qv_bench_customers"));
    if (c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                                     "DATABASE() AND TABLE_NAME = 'tab_kunden'"))
            .toInt() == 0) {
        // The program's own tables of customers, contacts and places.
        QFile schema(SourceDir() + QStringLiteral("/db/schema/30_customers.sql"));
        if (!schema.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("db/schema/30_customers.sql fehlt"));
        c.ExecScript(QString::fromUtf8(schema.readAll()));
    }
    if (c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_kunden WHERE StandortID = 1")).toInt() !=
            100000 ||
        c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_kontakte")).toInt() != 150000) {
        c.ExecSQL(QStringLiteral("TRUNCATE tab_kunden"));
        c.ExecSQL(QStringLiteral("TRUNCATE tab_kontakte"));
        c.ExecSQL(QStringLiteral("TRUNCATE tab_orte"));
        c.ExecSQL(QStringLiteral("INSERT INTO tab_orte (Ort_ID, PLZ, Ort) SELECT seq, LPAD(seq * 7, 5, '0'), "
                                 "CONCAT('Ort ', seq) FROM seq_1_to_2000"));
        // Surnames of forty stems over the alphabet, umlauts among them; one customer in ten inactive.
        c.ExecSQL(QStringLiteral(
            "INSERT INTO tab_kunden (Kunden_ID, StandortID, Anrede_ID, Name_1, Name_2, Strasse, Ort_ID, "
            "Geburtsdatum, IstAktiv) SELECT CONCAT('KN', LPAD(seq, 8, '0')), 1, 1 + seq % 2, "
            "CONCAT('Vorname', seq % 997), CONCAT(ELT(1 + seq % 40, 'Adler','Ärger','Bauer','Becker','Braun',"
            "'Dietrich','Engel','Fischer','Frank','Graf','Günther','Hahn','Hoffmann','Huber','Jung','Kaiser',"
            "'Keller','Klein','Koch','König','Krüger','Lange','Lehmann','Meyer','Möller','Müller','Neumann',"
            "'Otto','Öztürk','Peters','Richter','Roth','Schmidt','Schneider','Schulz','Schwarz','Vogel',"
            "'Wagner','Weber','Übel'), seq), CONCAT('Straße ', seq % 300, ' ', seq % 50), 1 + seq % 2000, "
            "DATE_ADD('1930-01-01', INTERVAL seq % 27000 DAY), IF(seq % 10 = 0, 0, 1) FROM seq_1_to_100000"));
        c.ExecSQL(QStringLiteral(
            "INSERT INTO tab_kontakte (Kontakt_ID, StandortID, KAM_ID, Kontaktart_ID, Kontakt) SELECT "
            "CONCAT('KT', LPAD(seq, 8, '0')), 1, CONCAT('KN', LPAD(1 + (seq * 7) % 100000, 8, '0')), "
            "1 + seq % 3, IF(seq % 3 = 2, CONCAT('kunde', seq, '@example.de'), CONCAT('0351 ', 100000 + "
            "seq)) "
            "FROM seq_1_to_150000"));
        c.ExecSQL(QStringLiteral("ANALYZE TABLE tab_kunden, tab_kontakte, tab_orte"));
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
    return RunFrameBenchmarks(argc, argv, prepareDatabase, [] {
        helper.reset();
        dm.reset();
    });
}
