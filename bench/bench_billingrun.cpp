// DMRZ and AZH billing runs over 1,000 and 2,000 provided Rehasport prescriptions with 30 visits
// each, the catalogue price changing in the middle of the period, on the private server. Each
// iteration first provides every prescription again (not measured), then bills the first N
// with the method into a temporary folder: the stage updates, the file rows (DMRZ) or the case
// file with its case data and visit queries (AZH), and the placing of the file after the commit.
// Needs the private server: QV_DB_SOCKET, or the one scripts/db starts in .run/testdb.
//   build/bench/bench_billingrun
// RelWithDebInfo build, 8-core machine shared with other builds (load about 23), two iterations
// each: DMRZ 1,000 prescriptions (30,000 file rows) in 2.07 s (0.77 s CPU in this process), 2,000
// in 4.93 s (1.65 s CPU); AZH 1,000 in 2.98 s (0.51 s CPU), 2,000 in 5.19 s (0.89 s CPU). The goal
// is under 10 s for 1,000 and linear growth. The first run builds the database, which takes some
// seconds.
#include "billing/billingrun.h"
#include "billing/casexml.h"
#include "billing/dmrz.h"
#include "core/data/dm.h"
#include "support/dbfixture.h"
#include "support/sourcedir.h"

#include "framebench.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int kPrescriptions = 2000;
constexpr int kVisits = 30;

std::unique_ptr<TDM> dm;

void prepareDatabase()
{
    dm = std::make_unique<TDM>();
    TConnection& c = dm->ADOConnection;
    c.Open(TestServerParams());
    c.ExecSQL(QStringLiteral("CREATE DATABASE IF NOT EXISTS qv_bench_billingrun CHARACTER SET utf8mb4"));
    c.ExecSQL(QStringLiteral("USE qv_bench_billingrun"));
    const bool ready =
        c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                                     "DATABASE() AND TABLE_NAME IN ('tab_rezepte_ar', 'tab_besuchsverlauf', "
                                     "'systab_global_values')"))
                .toInt() == 3 &&
        c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_rezepte_ar")).toInt() == kPrescriptions &&
        c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_besuchsverlauf")).toInt() ==
            kPrescriptions * kVisits;
    if (ready)
        return;
    c.ExecSQL(QStringLiteral("DROP DATABASE qv_bench_billingrun"));
    c.ExecSQL(QStringLiteral("CREATE DATABASE qv_bench_billingrun CHARACTER SET utf8mb4"));
    c.ExecSQL(QStringLiteral("USE qv_bench_billingrun"));
    for (const char* name : {"10_system.sql", "20_core.sql", "30_customers.sql", "40_prescriptions.sql",
                             "70_checkin.sql", "80_billing.sql"}) {
        QFile schema(SourceDir() + QStringLiteral("/db/schema/") + QLatin1String(name));
        if (!schema.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("db/schema/%1 fehlt").arg(QLatin1String(name)));
        c.ExecScript(QString::fromUtf8(schema.readAll()));
    }
    c.ExecSQL(QStringLiteral("INSERT INTO systab_global_values (name, value, Standort_ID) VALUES "
                             "('TARIFBEREICH','17',1)"));
    c.ExecSQL(QStringLiteral("INSERT INTO tab_iknummern (IK_lfd, Standort_ID, RezeptArtID, IK_Nummer, IK_ID) "
                             "VALUES (1,1,1,'123456789',7)"));
    c.ExecSQL(
        QStringLiteral("INSERT INTO tab_hmk_rehakatalog (RehaKatNr, RehaPosNr, GueltigAb, Bezeichnung, Wert, "
                       "WertInCent) VALUES (1,'604503','2023-01-01','allg. Rehasport',15,1500),"
                       "(1,'604503','2025-02-01','allg. Rehasport',16.5,1650)"));
    c.ExecSQL(QStringLiteral("INSERT INTO tab_krankenkassen_daten (KassenNr, KK_Name, KassenNrAR) VALUES "
                             "('1234567','Kasse','1234567')"));
    c.ExecSQL(QStringLiteral("INSERT INTO tab_aerzte (Arzt_ID, Name_1, VertragsArztNr) VALUES "
                             "('MD00000001','Dr. A','987654321')"));
    c.ExecSQL(
        QStringLiteral(
            "INSERT INTO tab_kundendaten_kvk (KVK_ID, StandortID, PatientenNr, KK_Nummer, VersichertenNr, "
            "Familienname, Vorname, Strasse, Ortsname, PLZ, Geburtsdatum, Versichertenstatus) SELECT "
            "CONCAT('KV', LPAD(seq, 8, '0')), 1, CONCAT('KN', LPAD(seq, 8, '0')), '1234567', "
            "CONCAT('A', LPAD(seq, 9, '0')), CONCAT('Müller ', seq), 'Jürgen', 'Hauptstraße 5', 'Köln', "
            "'50667', '01021950', '1' FROM seq_1_to_%1")
            .arg(kPrescriptions));
    c.ExecSQL(
        QStringLiteral(
            "INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, Arzt_ID, BSNR, KVK_ID, "
            "IK_lfd, Ausstellungsdatum, GueltigAb, GueltigBis, GKZ, RehaKatNr, RehaPosNr) SELECT "
            "CONCAT('RR', LPAD(seq, 8, '0')), 1, CONCAT('KN', LPAD(seq, 8, '0')), 1, 'MD00000001', "
            "'123456700', CONCAT('KV', LPAD(seq, 8, '0')), 1, '2024-12-01', '2024-12-02', '2026-06-01', "
            "'G', 1, '604503' FROM seq_1_to_%1")
            .arg(kPrescriptions));
    // Thirty visits every second day from 2 January; the price changes on 1 February.
    c.ExecSQL(
        QStringLiteral("INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, Leistung) "
                       "SELECT CONCAT('BV', LPAD(seq, 8, '0')), 1, "
                       "CONCAT('RR', LPAD((seq - 1) DIV %2 + 1, 8, '0')), "
                       "DATE_ADD('2025-01-02 17:00:00', INTERVAL 2 * ((seq - 1) % %2) DAY), 2 "
                       "FROM seq_1_to_%1")
            .arg(kPrescriptions * kVisits)
            .arg(kVisits));
    c.ExecSQL(
        QStringLiteral("INSERT INTO tab_rezepte_ar (Rezept_ID, Standort_ID, AR_Bis, Stufe, AR_Datum, IK_lfd) "
                       "SELECT Rezept_ID, 1, '2999-12-31', 'bereitTA', '2025-03-31', 1 FROM tab_rezepte"));
    c.ExecSQL(QStringLiteral("ANALYZE TABLE tab_rezepte, tab_besuchsverlauf, tab_rezepte_ar"));
}

// Bills the first N prescriptions with the method of the item into a temporary folder.
void billingRun(benchmark::State& state, const QString& Method)
{
    TConnection& c = dm->ADOConnection;
    const int n = int(state.range(0));
    QStringList entries;
    for (int i = 1; i <= n; ++i)
        entries << QStringLiteral("RR%1").arg(i, 8, 10, QLatin1Char('0')) + QStringLiteral("0011");
    for (auto _ : state) {
        state.PauseTiming();
        c.ExecSQL(QStringLiteral("DELETE FROM tab_rezepte_ar"));
        c.ExecSQL(
            QStringLiteral("INSERT INTO tab_rezepte_ar (Rezept_ID, Standort_ID, AR_Bis, Stufe, AR_Datum, "
                           "IK_lfd) SELECT Rezept_ID, 1, '2999-12-31', 'bereitTA', '2025-03-31', 1 "
                           "FROM tab_rezepte"));
        QTemporaryDir folder;
        state.ResumeTiming();
        TAbrechnungslauf run(&c);
        run.SetIK(QStringLiteral("123456789"));
        run.RezeptArtID = 1;
        run.BisDatum = EncodeDate(2025, 3, 31);
        run.AbrechnungsDateTime = EncodeDateTime(2025, 4, 1, 10, 0, 0, 0);
        run.RezeptIdListe = entries;
        run.ExportFolder = folder.path();
        if (!run.Ausfuehren(Method))
            state.SkipWithError("Lauf nicht gestartet");
    }
    state.counters["prescriptions"] = n;
    state.counters["rows"] = n * kVisits;
}

void BM_DmrzRun(benchmark::State& state)
{
    billingRun(state, AbrMethodeDMRZ);
}
BENCHMARK(BM_DmrzRun)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(2);

// The AZH case file: per prescription the case data, the visits and one element per visit.
void BM_AzhRun(benchmark::State& state)
{
    billingRun(state, AbrMethodeAZH);
}
BENCHMARK(BM_AzhRun)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    RegisterDmrzMethoden();
    RegisterXmlMethoden();
    return RunFrameBenchmarks(argc, argv, prepareDatabase, [] { dm.reset(); });
}
