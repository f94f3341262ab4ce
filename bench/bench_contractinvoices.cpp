// Contract invoicing over one location and provider: 5,000 (and 10,000) monthly debit contracts
// with three cost items each, half of them with a year of stored invoices, on the private
// server. "Reload" loads the stored invoices and computes the due ones for a billing date;
// "SepaExport" writes every due row into the SEPA files and stores it in one transaction, rolled
// back afterwards (not measured) so that each iteration exports the same rows.
// Needs the private server: QV_DB_SOCKET, or the one scripts/db starts in .run/testdb.
//   build/bench/bench_contractinvoices
// Goals: reload under 1.5 s, export under 3 s for 5,000 contracts; 10,000 at most about twice.
// Measured (the worktree's default build, 8-core machine shared with other builds), 3 iterations:
// reload 940 ms for 5,000 contracts (35,000 rows), 1,560 ms for 10,000; export 1,030 ms for 5,000
// debits, 2,210 ms for 10,000. The first run builds the two databases, which takes some seconds.
#include "contracts/vertragslastschrift.h"
#include "core/data/dm.h"
#include "support/dbfixture.h"
#include "support/sourcedir.h"

#include "framebench.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

std::unique_ptr<TDM> dm;
const TDateTime kBilling = EncodeDate(2025, 1, 2);

QString database(int contracts)
{
    return QStringLiteral("qv_bench_invoices_%1").arg(contracts);
}

void fill(TConnection& c, int contracts)
{
    c.ExecSQL(
        QStringLiteral("CREATE DATABASE IF NOT EXISTS %1 CHARACTER SET utf8mb4").arg(database(contracts)));
    c.ExecSQL(QStringLiteral("USE %1").arg(database(contracts)));
    const bool ready =
        c.SelectValue(
             QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE()"
                            " AND TABLE_NAME = 'tab_vertraege'"))
                .toInt() == 1 &&
        c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_vertraege")).toInt() == contracts;
    if (ready)
        return;
    c.ExecSQL(QStringLiteral("DROP DATABASE %1").arg(database(contracts)));
    c.ExecSQL(QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4").arg(database(contracts)));
    c.ExecSQL(QStringLiteral("USE %1").arg(database(contracts)));
    for (const char* name : {"10_system.sql", "30_customers.sql", "50_contracts.sql"}) {
        QFile schema(SourceDir() + QStringLiteral("/db/schema/") + QLatin1String(name));
        if (!schema.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("db/schema/%1 fehlt").arg(QLatin1String(name)));
        c.ExecScript(QString::fromUtf8(schema.readAll()));
    }
    c.ExecSQL(QStringLiteral("INSERT INTO tab_vertrag_dienstleister (Dienstleister_ID,Name_1,BK1_ID)"
                             " VALUES ('DL00000001','Sport GmbH','BK00000900')"));
    c.ExecSQL(
        QStringLiteral("INSERT INTO tab_bankverbindungen (BK_ID,Standort_ID,BLZ,Kontonummer,Kontoinhaber)"
                       " VALUES ('BK00000900',1,'37040044','532013000','Sport GmbH')"));
    c.ExecSQL(QStringLiteral("INSERT INTO systab_global_values (name,value) VALUES"
                             " ('GID_DL00000001_BK00000900','DE98ZZZ09999999999')"));
    c.ExecSQL(QStringLiteral("INSERT INTO tab_kunden (Kunden_ID,StandortID,Name_1,Name_2) SELECT"
                             " CONCAT('KN',LPAD(seq,8,'0')),1,'Anna',CONCAT('Kunde ',seq) FROM seq_1_to_%1")
                  .arg(contracts));
    c.ExecSQL(
        QStringLiteral("INSERT INTO tab_bankverbindungen (BK_ID,Standort_ID,BLZ,Kontonummer,Kontoinhaber)"
                       " SELECT CONCAT('BC',LPAD(seq,8,'0')),1,'37040044',1000000+seq,CONCAT('Kunde ',seq)"
                       " FROM seq_1_to_%1")
            .arg(contracts));
    c.ExecSQL(
        QStringLiteral("INSERT INTO tab_vertraege (Rezept_ID,StandortID,Kunden_ID,Dienstleister_ID,BK_ID,"
                       "BK_ID_Dienstleister,ZahlungsIntervall,ZahlungsArt,Abrechnung_Am,LastschriftErteilt,"
                       "LastschriftVon,GueltigAb) SELECT CONCAT('VG',LPAD(seq,8,'0')),1,"
                       "CONCAT('KN',LPAD(seq,8,'0')),'DL00000001',CONCAT('BC',LPAD(seq,8,'0')),'BK00000900',"
                       "12,2,1+seq%28,1,'2024-01-01','2024-01-01' FROM seq_1_to_%1")
            .arg(contracts));
    c.ExecSQL(
        QStringLiteral("INSERT INTO tab_vertraege_kosten (Vertrag_ID,Standort_ID,Kosten_LFN,Kosten_Betrag,"
                       "Kosten_Von,Kosten_Intervall) SELECT CONCAT('VG',LPAD(v.seq,8,'0')),1,k.seq,"
                       "10*k.seq,IF(k.seq=3,'2024-07-01',NULL),IF(k.seq=2,15,12)"
                       " FROM seq_1_to_%1 v JOIN seq_1_to_3 k")
            .arg(contracts));
    // A year of paid invoices for every second contract.
    c.ExecSQL(QStringLiteral("INSERT INTO tab_vertraege_rechnungen (Vertrag_ID,Standort_ID,IntervallEnde,"
                             "ZahlungsIntervall,ZahlungsBetrag,ZahlungsArt,Status,StatusDatum,RechnungsDatum,"
                             "BKID_Kunde,BKID_Dienstleister) SELECT CONCAT('VG',LPAD(v.seq,8,'0')),1,"
                             "LAST_DAY(DATE_ADD('2024-01-01',INTERVAL m.seq MONTH)),12,40,2,4,'2024-12-31',"
                             "'2024-12-31',CONCAT('BC',LPAD(v.seq,8,'0')),'BK00000900'"
                             " FROM seq_1_to_%1 v JOIN seq_0_to_11 m WHERE v.seq%2=0")
                  .arg(contracts));
    c.ExecSQL(QStringLiteral("ANALYZE TABLE tab_vertraege,tab_vertraege_kosten,tab_vertraege_rechnungen"));
}

void prepare()
{
    dm = std::make_unique<TDM>();
    dm->ADOConnection.Open(TestServerParams());
    fill(dm->ADOConnection, 5000);
    fill(dm->ADOConnection, 10000);
}

TRechnungsQuelle source()
{
    TRechnungsQuelle s;
    s.Dienstleister_ID = QStringLiteral("DL00000001");
    s.Konto[0] = QStringLiteral("BK00000900");
    s.KontoGewaehlt[0] = true;
    s.AlleStandorte = true;
    s.Abrechnungsdatum = kBilling;
    return s;
}

void BM_Reload(benchmark::State& state)
{
    TConnection& c = dm->ADOConnection;
    c.ExecSQL(QStringLiteral("USE %1").arg(database(int(state.range(0)))));
    qsizetype rows = 0;
    for (auto _ : state)
        rows = LadeRechnungen(c, source(), true).size();
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_Reload)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SepaExport(benchmark::State& state)
{
    TConnection& c = dm->ADOConnection;
    c.ExecSQL(QStringLiteral("USE %1").arg(database(int(state.range(0)))));
    QList<TRechnungsZeile> rows = LadeRechnungen(c, source(), true);
    for (TRechnungsZeile& z : rows)
        z.FSEL = z.Status == rsFaellig && z.FSEL == selWaehlbar ? selGewaehlt : selGesperrt;
    TLastschriftKonto konto;
    LeseLastschriftKonto(c, QStringLiteral("DL00000001"), QStringLiteral("BK00000900"), konto);
    QTemporaryDir dir;
    int count = 0;
    int stored = 0;
    for (auto _ : state) {
        stored =
            ExportSepa(c, rows, konto, kBilling, dir.filePath(QStringLiteral("lauf.xml")), count).Gespeichert;
        state.PauseTiming();
        // Back to the state before the export.
        c.ExecSQL(QStringLiteral("DELETE FROM tab_vertraege_rechnungen WHERE StatusDatum='2025-01-02'"));
        for (const QString& f : QDir(dir.path()).entryList(QDir::Files))
            QFile::remove(dir.filePath(f));
        state.ResumeTiming();
    }
    state.counters["exported"] = stored;
}
BENCHMARK(BM_SepaExport)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return RunFrameBenchmarks(argc, argv, prepare, [] { dm.reset(); });
}
