// The prescription overview, the billing staff's worklist, over a location of 100,000
// prescriptions with 20 visits each (2,000,000 visit rows) and billing rows for a third of them:
// opening the frame with its default filter "Bereitgestellt zur Abrechnung", then choosing each
// of the eighteen filters in the open frame, "Fehlende Angaben" first, each measured from the
// statement to the painted grid; and the five filters that take a text, with the text empty and
// with one a user types.
// Needs the private server: QV_DB_SOCKET, or the one scripts/db starts in .run/testdb.
//   build/bench/bench_prescriptionoverview [prescriptions] --benchmark_repetitions=5
// The first argument is the size of the database in prescriptions (100,000 unless given), a
// chain of locations of 100,000 each; the overview lists location 1. Each size has a database of
// its own (qv_bench_prescriptions, qv_bench_prescriptions_<size>), built by the first run with
// seq_N inserts, about 20 s per location, without the visit counts' triggers; the counts are then
// counted once by the schema file's last statement (about 2.5 minutes at 1,000,000).
//
// Medians of five repetitions at 100,000 (load 1.0 to 1.1) and of three at 1,000,000 (ten
// locations, 20,000,000 visits; load 1.0 to 1.3), RelWithDebInfo build, 8-core machine shared
// with other work, private server of scripts/db (128 MB buffer pool, adaptive hash index on).
// The same run varies by a third from one minute to the next: "Fehlende Angaben" took 163 to 252
// ms at 100,000 and 207 to 325 at 1,000,000 over four runs. In ms, listed rows in brackets;
// "counted" is the overview that counted every visit of the listed prescriptions, "kept" the
// first figures with the kept counts (previous version of this comment), "now" this version's:
//                                      counted       kept     now 100,000   now 1,000,000
//   open with the default filter          141           61            50              61   (1,667)
//    3 Bereitgestellt zur Abrechnung      147           65            61              46   (1,667)
//    4 Endabgerechnet ohne Fertigst.       96           31            28              31   (1,111)
//    7 Fehlende Angaben           878 to 1,457   201 to 281    163 to 252      207 to 325   (7,000)
//    8 Fertige                              5            4           3.5               4   (0)
//   17 VO abgelaufen und ohne TN          353           68            73              92   (833)
//    5 Etiketten                          928          121            98             124   (9,444)
//    6 Fällig zur Endabrechnung         1,224          143    139 to 161      196 to 301   (0)
//    9 Genehmigung läuft aus            1,338          207           170             228   (29,639)
//   12 Längere Abwesenheit              4,094          174    176 to 263      251 to 326   (5,000)
//   15 Verordnungen die bald enden      1,812          213           210             264   (20,000)
//   14 Neue Teilnahmen        7,800 to 13,695          539           386             604   (60,000)
//    0 Abzur. Leistung        4,249 to 5,961           457           432             665   (88,889)
//    1 Alle Verordnungen anzeigen        "             418           360             557   (88,889)
//    2 Ausstellender Arzt                "             488           543             656   (88,889)
//   10 Interne Kennung                   "             463           381             450   (88,889)
//   11 Kostenträger                      "             673           512             740   (88,889)
//   13 Laufzeit der Kostenübernahme      "             485           423             519   (88,889)
//   16 Vertragsbindung aktiv             "             611           482             555   (88,889)
// What changed for "kept": the counts (attendances, attendances since the last billing, the last
// attendance, the billings and the latest stage) are kept beside the visits in
// tab_rezepte_besuche by triggers, and the overview joins them instead of counting; the count
// filters' conditions are checked before the filter's column is worked out; without a grouping
// the inner statement is merged into the outer one (it had been written into an on-disk
// temporary table, its rows being wide); a text sort makes each row's collation key once. At
// 1,000,000 the server read the whole table for one location's open prescriptions ("r ALL
// 989,726 rows": "Fällig zur Endabrechnung" 977 ms, "Fehlende Angaben" 1,193 to 1,620, the lists
// of every open prescription 1.3 to 1.9 s); with other locations in the table the overview now
// names the location's index (ix_standortid_istfertig, and ix_standortid_istfertig_gueltigbis
// for the two approval filters). EXPLAIN of "Fällig zur Endabrechnung" at 1,000,000:
//   r range ix_standortid_istfertig (100,000 rows), z eq_ref PRIMARY, m eq_ref PRIMARY,
//   k eq_ref PRIMARY.
// What changed for "now": the private server runs with InnoDB's adaptive hash index, which finds
// the rows joined by key without walking the tree ("Fällig zur Endabrechnung" at 1,000,000 had
// been 350 ms, 2.4 times its 100,000 figure, its rows looked up one by one through the index);
// the list makes its sort keys and sorts on several threads (sorting 88,889 rows by customer
// took 70 to 120 ms, now 30 to 35).
// Still above 300 ms: the eight filters that list 60,000 to 88,889 rows. For "Alle Verordnungen
// anzeigen" the server's join of every open prescription with its counts and customer takes
// about 160 ms (COUNT(*) of the same statement; 220 without the adaptive hash index), the whole
// statement with its 88,889 rows of 17 columns about 275 ms in a bare Connector/C loop, and the
// list's sort and painting 50 to 80 ms more. Part by part (bare loop, load 0.7): the location's
// open prescriptions alone 25 ms, their 17 columns without any join 115 ms to the client, the
// kept counts' lookup about 90 ms more, the customer's about 110, a doctor's or contract's about
// 55 to 150. Each joined row is a lookup by key of about a microsecond, binary keys no quicker; a
// hash join, keyed derived tables and reading in parts on several sessions at once were measured
// and were slower or gained little (docs/decisions-prescriptions.md).
// The five filters that take a text list every open prescription only while their text is empty;
// a user types one. BM_OverviewFilterText confirms the empty text and a typed one with Enter in
// the chosen filter (medians of three at 100,000, load 2 to 7; ms, listed rows in brackets):
//                                      empty text             typed
//    2 Ausstellender Arzt              462  (88,889)   "Arzt12"       109   (1,778)
//   11 Kostenträger                    647  (88,889)   "Kasse 42"     183   (1,000)
//      (now from the matching insurers through their cards: 37 to 48 ms beside "Arzt12" 186 to
//       205 at load 20; docs/decisions-perf.md)
//      (without a text the card and insurer of each prescription by key: chosen 513 ms, empty
//       text 540, beside "Alle Verordnungen anzeigen" 463 and "Ausstellender Arzt" 462, medians
//       of nine at load 1; it had been 1,149 and 1,009)
//   10 Interne Kennung                 437  (88,889)   "RR000123"      53      (44)
//   16 Vertragsbindung aktiv           538  (88,889)   "Modell 2"     150   (1,667)
//   13 Laufzeit der Kostenübernahme    400  (88,889)   "abgelaufen"   124  (10,750)
#include "core/data/dm.h"
#include "core/data/ostrahelperclass.h"
#include "platform/adoquery.h"
#include "platform/application.h"
#include "prescriptions/overview/frame_verordnungen.h"
#include "support/dbfixture.h"
#include "support/sourcedir.h"

#include "framebench.h"
#include "visitcounts.h"

#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>

#include <algorithm>
#include <iterator>
#include <memory>

namespace {

std::unique_ptr<TDM> dm;
std::unique_ptr<TOstraHelperClass> helper;

// Prescriptions of the whole database, the first argument in hundred thousands; a location holds
// 100,000 of them and the overview lists location 1.
int Prescriptions = 100000;
constexpr int PerLocation = 100000;
int Locations = 1;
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

// One location's prescriptions with their customers, visits and billing rows. Keys number the
// whole chain through, so that Seq counts from the location's first prescription.
void fillLocation(TConnection& c, int location)
{
    const qint64 first = qint64(location - 1) * PerLocation; // prescriptions before this location
    const auto exec = [&](QString sql) {
        sql.replace(QStringLiteral("{LOC}"), QString::number(location))
            .replace(QStringLiteral("{P0}"), QString::number(first))
            .replace(QStringLiteral("{K0}"), QString::number(first / 2));
        c.ExecSQL(sql);
    };
    // 50,000 customers with two prescriptions each; one customer in ten inactive.
    exec(QStringLiteral(
        "INSERT INTO tab_kunden (Kunden_ID, StandortID, Anrede_ID, Name_1, Name_2, IstAktiv) SELECT "
        "CONCAT('KN', LPAD({K0} + seq, 8, '0')), {LOC}, 1 + seq % 2, CONCAT('Vorname', seq % 997), "
        "CONCAT(ELT(1 + seq % 10, 'Adler','Bauer','Becker','Fischer','Hoffmann','Keller','Müller','Schmidt',"
        "'Wagner','Weber'), seq), IF(seq % 10 = 0, 0, 1) FROM seq_1_to_50000"));
    exec(QStringLiteral(
        "INSERT INTO tab_kundendaten_kvk (KVK_ID, StandortID, PatientenNr, KK_Nummer) SELECT "
        "CONCAT('KV', LPAD({K0} + seq, 8, '0')), {LOC}, CONCAT('KN', LPAD({K0} + seq, 8, '0')), "
        "LPAD(1 + seq % 100, 9, '10') FROM seq_1_to_50000"));
    // One customer in ten carries a tag.
    exec(QStringLiteral("INSERT INTO tab_etk_zuordnungen (Standort_ID, FK_ID, Etk_ID) SELECT {LOC}, "
                        "CONCAT('KN', LPAD({K0} + seq, 8, '0')), CONCAT('ET', 1 + seq % 5) FROM "
                        "seq_1_to_50000 WHERE seq % 10 = 3"));
    exec(QStringLiteral("INSERT INTO tab_iknummern (IK_lfd, Standort_ID, RezeptArtID, IK_Nummer, "
                        "Beschreibung) VALUES (1, {LOC}, 1, '123456789', 'Zentrum {LOC}')"));
    // Rehasport and Funktionstraining alternately; one in twenty lacks a site number, one in
    // fifty has no approval end.
    exec(QStringLiteral(
        "INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, Anzahl, Arzt_ID, BSNR, "
        "KVK_ID, IK_lfd, RehaKatNr, RehaPosNr, DurchfuehrungProWoche, EinheitenUndLaufzeit, GueltigAb, "
        "GueltigBis, Ausstellungsdatum) SELECT IF(seq % 2, CONCAT('RR', LPAD({P0} + seq, 8, '0')), "
        "CONCAT('FR', LPAD({P0} + seq, 8, '0'))), {LOC}, CONCAT('KN', LPAD({K0} + 1 + (seq - 1) DIV 2, 8, "
        "'0')), IF(seq % 2, 1, 2), IF(seq % 4 = 0, 20, 50), CONCAT('MD', LPAD(1 + seq % 500, 8, '0')), "
        "IF(seq % 20 = 1, '', '381234567'), CONCAT('KV', LPAD({K0} + 1 + (seq - 1) DIV 2, 8, '0')), 1, 1, "
        "'54410', 2, 1, CURDATE() - INTERVAL (seq % 700) DAY, IF(seq % 50 = 0, NULL, CURDATE() + INTERVAL "
        "CAST(seq % 400 AS SIGNED) - 100 DAY), CURDATE() - INTERVAL (seq % 700) + 10 DAY FROM "
        "seq_1_to_100000"));
    // One prescription in twenty bound to a running contract.
    exec(QStringLiteral(
        "INSERT INTO tab_vertraege (Rezept_ID, StandortID, Kunden_ID, Verordnung_ID, VM_ID, "
        "Vertragsabschluss) SELECT CONCAT('VT', LPAD({P0} + seq, 8, '0')), {LOC}, CONCAT('KN', LPAD({K0} + "
        "1 + (seq - 1) DIV 2, 8, '0')), IF(seq % 2, CONCAT('RR', LPAD({P0} + seq, 8, '0')), CONCAT('FR', "
        "LPAD({P0} + seq, 8, '0'))), CONCAT('VM', 1 + seq % 3), CURDATE() - INTERVAL (seq % 300) DAY FROM "
        "seq_1_to_100000 WHERE seq % 20 = 7"));
    // Twenty visits each, every third day back from yesterday; one in ten an absence.
    exec(QStringLiteral(
        "INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, Leistung) SELECT "
        "CONCAT('BV', LPAD(({P0} + p.seq - 1) * 20 + v.seq, 8, '0')), {LOC}, IF(p.seq % 2, CONCAT('RR', "
        "LPAD({P0} + p.seq, 8, '0')), CONCAT('FR', LPAD({P0} + p.seq, 8, '0'))), NOW() - INTERVAL (v.seq * "
        "3 + p.seq % 30) DAY, IF(v.seq % 10 = 0, 1, 2) FROM seq_1_to_100000 p JOIN seq_1_to_20 v"));
    // A third billed in part; a tenth of those provided again, every fifteenth finally billed.
    exec(QStringLiteral(
        "INSERT INTO tab_rezepte_ar (Rezept_ID, Standort_ID, AR_Bis, Stufe, AR_Datum, IK_lfd, EP, ATN) "
        "SELECT IF(seq % 2, CONCAT('RR', LPAD({P0} + seq, 8, '0')), CONCAT('FR', LPAD({P0} + seq, 8, "
        "'0'))), {LOC}, CURDATE() - INTERVAL 30 DAY, 'TA', NOW() - INTERVAL 25 DAY, 1, 620, 10 FROM "
        "seq_1_to_100000 WHERE seq % 3 = 0"));
    exec(QStringLiteral(
        "INSERT INTO tab_rezepte_ar (Rezept_ID, Standort_ID, AR_Bis, Stufe, AR_Datum, IK_lfd) SELECT "
        "IF(seq % 2, CONCAT('RR', LPAD({P0} + seq, 8, '0')), CONCAT('FR', LPAD({P0} + seq, 8, '0'))), "
        "{LOC}, '2999-12-31', IF(seq % 60 = 0, 'bereitEA', 'bereitTA'), CURDATE(), 1 FROM "
        "seq_1_to_100000 WHERE seq % 30 = 0"));
    exec(QStringLiteral(
        "INSERT INTO tab_rezepte_ar (Rezept_ID, Standort_ID, AR_Bis, Stufe, AR_Datum, IK_lfd, EP, ATN) "
        "SELECT IF(seq % 2, CONCAT('RR', LPAD({P0} + seq, 8, '0')), CONCAT('FR', LPAD({P0} + seq, 8, "
        "'0'))), {LOC}, CURDATE() - INTERVAL 5 DAY, 'EA', NOW() - INTERVAL 2 DAY, 1, 620, 10 FROM "
        "seq_1_to_100000 WHERE seq % 45 = 0"));
}

void fill(TConnection& c)
{
    DropVisitCounts(c);
    for (const char* table :
         {"tab_kunden", "tab_rezepte", "tab_besuchsverlauf", "tab_rezepte_ar", "tab_aerzte",
          "tab_kundendaten_kvk", "tab_krankenkassen_daten", "tab_etk", "tab_etk_zuordnungen", "tab_iknummern",
          "tab_hmk_rehakatalog", "tab_vertraege", "tab_vertragsmodelle"})
        c.ExecSQL(QStringLiteral("TRUNCATE ") + QLatin1String(table));
    c.ExecSQL(QStringLiteral(
        "INSERT INTO tab_aerzte (Arzt_ID, Name_1, VertragsArztNr) SELECT CONCAT('MD', LPAD(seq, "
        "8, '0')), CONCAT('Dr. Arzt', seq), IF(seq % 50 = 0, '123', LPAD(seq, 9, '1')) FROM "
        "seq_1_to_500"));
    c.ExecSQL(
        QStringLiteral("INSERT INTO tab_krankenkassen_daten (KassenNr, KK_Name) SELECT LPAD(seq, 9, '10'), "
                       "CONCAT('Kasse ', seq) FROM seq_1_to_100"));
    c.ExecSQL(QStringLiteral("INSERT INTO tab_etk (Etk_ID, Bezeichnung) SELECT CONCAT('ET', seq), "
                             "CONCAT('Etikett ', seq) FROM seq_1_to_5"));
    c.ExecSQL(QStringLiteral("INSERT INTO tab_hmk_rehakatalog (RehaKatNr, RehaPosNr, GueltigAb, Bezeichnung) "
                             "VALUES (1, '54410', '2020-01-01', 'Rehasport Gruppe'), (1, '54410', "
                             "'2024-01-01', 'Rehasport Gruppe neu')"));
    c.ExecSQL(QStringLiteral(
        "INSERT INTO tab_vertragsmodelle (VM_ID, Modellname, AktivAb, Dienstleister_ID) SELECT "
        "CONCAT('VM', seq), CONCAT('Modell ', seq), '2020-01-01', 'DL1' FROM seq_1_to_3"));
    for (int location = 1; location <= Locations; ++location)
        fillLocation(c, location);
    CreateVisitCounts(c);
    c.ExecSQL(QStringLiteral(
        "ANALYZE TABLE tab_kunden, tab_rezepte, tab_besuchsverlauf, tab_rezepte_ar, tab_aerzte, "
        "tab_kundendaten_kvk, tab_krankenkassen_daten, tab_etk_zuordnungen, tab_vertraege, "
        "tab_rezepte_besuche"));
}

void prepareDatabase()
{
    dm = std::make_unique<TDM>();
    TConnection& c = dm->ADOConnection;
    c.Open(TestServerParams());
    const QString name = Prescriptions == PerLocation
                             ? QStringLiteral("qv_bench_prescriptions")
                             : QStringLiteral("qv_bench_prescriptions_%1").arg(Prescriptions);
    c.ExecSQL(QStringLiteral("CREATE DATABASE IF NOT EXISTS %1 CHARACTER SET utf8mb4").arg(name));
    c.ExecSQL(QStringLiteral("USE ") + name);
    if (c.SelectValue(
             QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() "
                            "AND TABLE_NAME = 'tab_rezepte_ar'"))
            .toInt() == 0)
        buildSchema(c);
    // Indexes of the schema files added since the database was built.
    const std::pair<const char*, const char*> indexes[] = {
        {"tab_rezepte_ar", "ix_standort_id_stufe (Standort_ID, Stufe)"},
        {"tab_rezepte", "ix_standortid_istfertig (StandortID, istFertig)"},
        {"tab_rezepte", "ix_standortid_istfertig_gueltigbis (StandortID, istFertig, GueltigBis)"},
        {"tab_kundendaten_kvk", "ix_kk_nummer_standortid (KK_Nummer, StandortID)"}};
    for (const auto& [table, index] : indexes) {
        const QString name = QString::fromLatin1(index).section(QLatin1Char(' '), 0, 0);
        if (c.SelectValue(
                 QStringLiteral("SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = "
                                "DATABASE() AND TABLE_NAME = '%1' AND INDEX_NAME = '%2'")
                     .arg(QLatin1String(table), name))
                .toInt() == 0)
            c.ExecSQL(
                QStringLiteral("ALTER TABLE %1 ADD KEY %2").arg(QLatin1String(table), QLatin1String(index)));
    }
    // A database built before the visit counts gets them, counted once from its visits.
    if (!HasVisitCounts(c)) {
        DropVisitCounts(c);
        CreateVisitCounts(c);
    }
    if (c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_rezepte")).toInt() != Prescriptions ||
        c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_besuchsverlauf")).toLongLong() !=
            qint64(Prescriptions) * VisitsEach ||
        c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_vertraege")).toInt() == 0)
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

// Choosing a filter (the argument) in the filter box of an open overview, from another one.
void BM_OverviewFilter(benchmark::State& state)
{
    const int chosen = int(state.range(0));
    auto frame = NewShownFrame<TFRAME_Verordnungen>(1200, 800);
    QComboBox* filter = frame->ComboBox_Filter_Verordnungen;
    for (auto _ : state) {
        {
            state.PauseTiming();
            const QSignalBlocker blocker(filter);
            filter->setCurrentIndex(chosen == vfBereitgestellt ? vfFertige : vfBereitgestellt);
            state.ResumeTiming();
        }
        filter->setCurrentIndex(chosen);
        Painted(*frame);
    }
    state.counters["rows"] = frame->ADOQuery_VO->RecordCount();
    state.SetLabel(VerordnungenFilterDef(chosen).Text.toStdString());
}
BENCHMARK(BM_OverviewFilter)
    ->Arg(vfFehlendeAngaben)
    ->DenseRange(0, vfCount - 1)
    ->Unit(benchmark::kMillisecond);

// The filters that take a text, as the user works them: the filter chosen (which lists every open
// prescription), a text typed into its value edit and confirmed with Enter, measured from Enter
// to the painted list. The second argument 0 confirms the empty text, 1 a value a user types.
struct TypedFilter
{
    int Filter;
    const char* Value;
};
const TypedFilter TypedFilters[] = {
    {vfArzt, "Arzt12"},              // a doctor's name: 11 of the 500 doctors
    {vfKostentraeger, "Kasse 42"},   // an insurer's name
    {vfInterneKennung, "RR000123"},  // the start of a prescription's key
    {vfVertragsbindung, "Modell 2"}, // a contract model
    {vfLaufzeit, "abgelaufen"},      // the expired approvals
};

void BM_OverviewFilterText(benchmark::State& state)
{
    const TypedFilter& typed = TypedFilters[state.range(0)];
    const QString value = state.range(1) ? QString::fromLatin1(typed.Value) : QString();
    auto frame = NewShownFrame<TFRAME_Verordnungen>(1200, 800);
    frame->ComboBox_Filter_Verordnungen->setCurrentIndex(typed.Filter);
    frame->Edit_Flex->setText(value);
    for (auto _ : state) {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(frame->Edit_Flex, &enter);
        Painted(*frame);
    }
    state.counters["rows"] = frame->ADOQuery_VO->RecordCount();
    state.SetLabel((VerordnungenFilterDef(typed.Filter).Text +
                    (value.isEmpty() ? QStringLiteral(" (leer)") : QStringLiteral(" \"%1\"").arg(value)))
                       .toStdString());
}
BENCHMARK(BM_OverviewFilterText)
    ->ArgsProduct({benchmark::CreateDenseRange(0, int(std::size(TypedFilters)) - 1, 1), {0, 1}})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // A leading number is the size; the rest goes to the benchmark library.
    if (argc > 1 && QByteArray(argv[1]).toInt() > 0) {
        Locations = std::max(1, QByteArray(argv[1]).toInt() / PerLocation);
        Prescriptions = Locations * PerLocation;
        std::copy(argv + 2, argv + argc, argv + 1);
        --argc;
    }
    return RunFrameBenchmarks(argc, argv, prepareDatabase, [] {
        helper.reset();
        dm.reset();
    });
}
