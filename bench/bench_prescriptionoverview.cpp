// The prescription overview, the billing staff's worklist, over 100,000 prescriptions at one
// location with 20 visits each (2,000,000 visit rows) and billing rows for a third of them:
// opening the frame with its default filter "Bereitgestellt zur Abrechnung", and choosing
// "Fehlende Angaben", each measured from the statement to the painted grid.
// Needs the private server: QV_DB_SOCKET, or .run/testdb/mysqld.sock of the checkout.
//   build/bench/bench_prescriptionoverview --benchmark_repetitions=5
// Medians of five repetitions, RelWithDebInfo build, on an 8-core machine shared with other
// builds and test runs (load average 19 to 22): opening with the default filter 738 ms (1,667
// rows listed; 14 ms CPU in this process), "Fehlende Angaben" 1,533 ms (7,000 rows; 17 ms CPU);
// the goal is under 2 s each. Nearly all of it is the server reading every open prescription of
// the location with its five counted sub-selects through the visits' index "LeistungDatum"
// before the filter's HAVING decides.
// The first run builds the database, which takes about a minute.
#include "core/data/dm.h"
#include "core/data/ostrahelperclass.h"
#include "platform/adoquery.h"
#include "platform/application.h"
#include "prescriptions/overview/frame_verordnungen.h"
#include "support/dbfixture.h"
#include "support/sourcedir.h"

#include "framebench.h"

#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QSignalBlocker>

#include <memory>

namespace {

std::unique_ptr<TDM> dm;
std::unique_ptr<TOstraHelperClass> helper;

constexpr int Prescriptions = 100000;
constexpr int VisitsEach = 20;

void buildSchema(TConnection& c)
{
    // Every table of the program; the customer search index and its triggers are not needed here.
    const QStringList files = QDir(SourceDir() + QStringLiteral("/db/schema"))
                                  .entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        if (name.contains(QLatin1String("search")))
            continue;
        QFile schema(SourceDir() + QStringLiteral("/db/schema/") + name);
        if (!schema.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("db/schema/%1 fehlt").arg(name));
        c.ExecScript(QString::fromUtf8(schema.readAll()));
    }
}

void fill(TConnection& c)
{
    for (const char* table : {"tab_kunden", "tab_rezepte", "tab_besuchsverlauf", "tab_rezepte_ar",
                              "tab_aerzte", "tab_kundendaten_kvk", "tab_krankenkassen_daten"})
        c.ExecSQL(QStringLiteral("TRUNCATE ") + QLatin1String(table));
    // 50,000 customers with two prescriptions each; one customer in ten inactive.
    c.ExecSQL(QStringLiteral(
        "INSERT INTO tab_kunden (Kunden_ID, StandortID, Anrede_ID, Name_1, Name_2, IstAktiv) SELECT "
        "CONCAT('KN', LPAD(seq, 8, '0')), 1, 1 + seq % 2, CONCAT('Vorname', seq % 997), CONCAT(ELT(1 + seq % "
        "10, "
        "'Adler','Bauer','Becker','Fischer','Hoffmann','Keller','Müller','Schmidt','Wagner','Weber'), seq), "
        "IF(seq % 10 = 0, 0, 1) FROM seq_1_to_50000"));
    c.ExecSQL(QStringLiteral(
        "INSERT INTO tab_aerzte (Arzt_ID, Name_1, VertragsArztNr) SELECT CONCAT('MD', LPAD(seq, "
        "8, '0')), CONCAT('Dr. Arzt', seq), IF(seq % 50 = 0, '123', LPAD(seq, 9, '1')) FROM "
        "seq_1_to_500"));
    c.ExecSQL(
        QStringLiteral("INSERT INTO tab_krankenkassen_daten (KassenNr, KK_Name) SELECT LPAD(seq, 9, '10'), "
                       "CONCAT('Kasse ', seq) FROM seq_1_to_100"));
    c.ExecSQL(QStringLiteral(
        "INSERT INTO tab_kundendaten_kvk (KVK_ID, StandortID, PatientenNr, KK_Nummer) SELECT CONCAT('KV', "
        "LPAD(seq, "
        "8, '0')), 1, CONCAT('KN', LPAD(seq, 8, '0')), LPAD(1 + seq % 100, 9, '10') FROM seq_1_to_50000"));
    // Rehasport and Funktionstraining alternately; one in twenty lacks a site number, one in
    // fifty has no approval end.
    c.ExecSQL(QStringLiteral(
        "INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, Anzahl, Arzt_ID, BSNR, "
        "KVK_ID, "
        "IK_lfd, RehaKatNr, RehaPosNr, DurchfuehrungProWoche, EinheitenUndLaufzeit, GueltigAb, GueltigBis, "
        "Ausstellungsdatum) SELECT IF(seq % 2, CONCAT('RR', LPAD(seq, 8, '0')), CONCAT('FR', LPAD(seq, 8, "
        "'0'))), 1, "
        "CONCAT('KN', LPAD(1 + (seq - 1) DIV 2, 8, '0')), IF(seq % 2, 1, 2), IF(seq % 4 = 0, 20, 50), "
        "CONCAT('MD', "
        "LPAD(1 + seq % 500, 8, '0')), IF(seq % 20 = 1, '', '381234567'), CONCAT('KV', LPAD(1 + (seq - 1) "
        "DIV 2, 8, "
        "'0')), 1, 1, '54410', 2, 1, CURDATE() - INTERVAL (seq % 700) DAY, IF(seq % 50 = 0, NULL, CURDATE() "
        "+ "
        "INTERVAL CAST(seq % 400 AS SIGNED) - 100 DAY), CURDATE() - INTERVAL (seq % 700) + 10 DAY FROM "
        "seq_1_to_100000"));
    // Twenty visits each, every third day back from yesterday; one in ten an absence.
    c.ExecSQL(QStringLiteral(
        "INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, Leistung) SELECT "
        "CONCAT('BV', "
        "LPAD((p.seq - 1) * 20 + v.seq, 8, '0')), 1, IF(p.seq % 2, CONCAT('RR', LPAD(p.seq, 8, '0')), "
        "CONCAT('FR', "
        "LPAD(p.seq, 8, '0'))), NOW() - INTERVAL (v.seq * 3 + p.seq % 30) DAY, IF(v.seq % 10 = 0, 1, 2) FROM "
        "seq_1_to_100000 p JOIN seq_1_to_20 v"));
    // A third billed in part; a tenth of those provided again, every fifteenth finally billed.
    c.ExecSQL(QStringLiteral(
        "INSERT INTO tab_rezepte_ar (Rezept_ID, Standort_ID, AR_Bis, Stufe, AR_Datum, IK_lfd, EP, ATN) "
        "SELECT "
        "IF(seq % 2, CONCAT('RR', LPAD(seq, 8, '0')), CONCAT('FR', LPAD(seq, 8, '0'))), 1, CURDATE() - "
        "INTERVAL 30 "
        "DAY, 'TA', NOW() - INTERVAL 25 DAY, 1, 620, 10 FROM seq_1_to_100000 WHERE seq % 3 = 0"));
    c.ExecSQL(
        QStringLiteral("INSERT INTO tab_rezepte_ar (Rezept_ID, Standort_ID, AR_Bis, Stufe, AR_Datum, IK_lfd) "
                       "SELECT IF(seq % 2, "
                       "CONCAT('RR', LPAD(seq, 8, '0')), CONCAT('FR', LPAD(seq, 8, '0'))), 1, '2999-12-31', "
                       "IF(seq % 60 = 0, "
                       "'bereitEA', 'bereitTA'), CURDATE(), 1 FROM seq_1_to_100000 WHERE seq % 30 = 0"));
    c.ExecSQL(QStringLiteral(
        "INSERT INTO tab_rezepte_ar (Rezept_ID, Standort_ID, AR_Bis, Stufe, AR_Datum, IK_lfd, EP, ATN) "
        "SELECT "
        "IF(seq % 2, CONCAT('RR', LPAD(seq, 8, '0')), CONCAT('FR', LPAD(seq, 8, '0'))), 1, CURDATE() - "
        "INTERVAL 5 "
        "DAY, 'EA', NOW() - INTERVAL 2 DAY, 1, 620, 10 FROM seq_1_to_100000 WHERE seq % 45 = 0"));
    c.ExecSQL(QStringLiteral(
        "ANALYZE TABLE tab_kunden, tab_rezepte, tab_besuchsverlauf, tab_rezepte_ar, tab_aerzte, "
        "tab_kundendaten_kvk, tab_krankenkassen_daten"));
}

void prepareDatabase()
{
    dm = std::make_unique<TDM>();
    TConnection& c = dm->ADOConnection;
    c.Open(TestServerParams());
    c.ExecSQL(QStringLiteral("CREATE DATABASE IF NOT EXISTS qv_bench_prescriptions CHARACTER SET utf8mb4"));
    c.ExecSQL(QStringLiteral("USE qv_bench_prescriptions"));
    if (c.SelectValue(
             QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() "
                            "AND TABLE_NAME = 'tab_rezepte_ar'"))
            .toInt() == 0)
        buildSchema(c);
    if (c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_rezepte WHERE StandortID = 1")).toInt() !=
            Prescriptions ||
        c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_besuchsverlauf")).toInt() !=
            Prescriptions * VisitsEach)
        fill(c);
    helper = std::make_unique<TOstraHelperClass>(nullptr, dm.get());
    helper->ActiveStandortSource = [] { return 1; };
}

// Opening the overview: built, its default filter read, shown and painted.
void BM_OverviewOpenDefaultFilter(benchmark::State& state)
{
    int rows = 0;
    for (auto _ : state) {
        auto frame = NewShownFrame<TFRAME_Verordnungen>(1200, 800);
        Painted(*frame);
        rows = frame->ADOQuery_VO->RecordCount();
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_OverviewOpenDefaultFilter)->Unit(benchmark::kMillisecond);

// Choosing "Fehlende Angaben" in the filter box of an open overview.
void BM_OverviewFehlendeAngaben(benchmark::State& state)
{
    auto frame = NewShownFrame<TFRAME_Verordnungen>(1200, 800);
    QComboBox* filter = frame->ComboBox_Filter_Verordnungen;
    for (auto _ : state) {
        {
            state.PauseTiming();
            const QSignalBlocker blocker(filter);
            filter->setCurrentIndex(vfBereitgestellt);
            state.ResumeTiming();
        }
        filter->setCurrentIndex(vfFehlendeAngaben);
        Painted(*frame);
    }
    state.counters["rows"] = frame->ADOQuery_VO->RecordCount();
}
BENCHMARK(BM_OverviewFehlendeAngaben)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RunFrameBenchmarks(argc, argv, prepareDatabase, [] {
        helper.reset();
        dm.reset();
    });
}
