// The upgrade of a centre's database made by the landing 7432560 (version 5: steps 0006 to 0010 to
// run), with 100,000 customers, 100,000 contact entries, 100,000 prescriptions with 10 visits each
// (1,000,000 visit rows) and billing rows for one in thirty, while a desk saves customers and
// visits beside it: a session of its own whose waits for locks are bounded to
// InteractiveLockWaitSeconds, as the program's saves at a screen are, trying each save once.
// Needs the private server: QV_DB_SOCKET, or .run/testdb/mysqld.sock of the checkout.
//   build/bench/bench_upgrade [customers]
// The first argument is the number of customers and prescriptions (100,000 unless given). Each run
// builds the database anew (tests/db/data/earlier/7432560, filled with seq_N inserts through the
// landing's own triggers, several minutes on a loaded machine) and upgrades it once; the figures
// are the upgrade's seconds, each step's (step_10: the search index compared again by key ranges,
// without recursion), and the desk's saves: how many, the longest in ms and how many were refused.
// Results: docs/decisions-startup.md ("Upgrade at the login"); at 10,000 customers, load 30: 24.7 s,
// step_10 11.1 s, 20,178 saves beside it, the longest 775 ms, none refused.
#include "core/data/lockconflict.h"
#include "core/startup/schemaupgrade.h"
#include "support/dbfixture.h"
#include "support/earlierdatabase.h"
#include "support/savingdesk.h"

#include <benchmark/benchmark.h>

#include "platform/application.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QRegularExpression>

#include <cstdio>
#include <cstdlib>

namespace {

int Customers = 100000;
constexpr int VisitsEach = 10;

void fill(TConnection& c)
{
    const QString n = QString::number(Customers);
    const auto exec = [&c, &n](QString sql) {
        QElapsedTimer t;
        t.start();
        c.ExecSQL(sql.replace(QStringLiteral("{N}"), n));
        std::fprintf(stderr, "  %5.1f s  %s\n", double(t.elapsed()) / 1000.0, qPrintable(sql.left(60)));
    };
    exec(QStringLiteral(
        "INSERT INTO tab_kunden (Kunden_ID, StandortID, Name_1, Name_2, Namenszusatz, Strasse, IstAktiv) "
        "SELECT CONCAT('KB', LPAD(seq, 8, '0')), 1, ELT(1 + seq % 8, 'Anna', 'Bernd', 'Carola', 'Dieter', "
        "'Elke', 'Frank', 'Gisela', 'Horst'), CONCAT(ELT(1 + seq % 10, 'Müller', 'Schmidt', 'Schneider', "
        "'Fischer', 'Weber', 'Meyer', 'Wagner', 'Becker', 'Schulz', 'Hoffmann'), '-', seq % 997), "
        "IF(seq % 7 = 0, 'Dr.', NULL), CONCAT(ELT(1 + seq % 6, 'Hauptstraße', 'Am Elbufer', "
        "'Königsbrücker Landstraße', 'Bahnhofstraße', 'Lindenweg', 'Schillerplatz'), ' ', 1 + seq % 120), "
        "1 FROM seq_1_to_{N}"));
    exec(QStringLiteral(
        "INSERT INTO tab_kontakte (Kontakt_ID, StandortID, KAM_ID, Kontaktart_ID, Kontakt) SELECT "
        "CONCAT('KO', LPAD(seq, 8, '0')), 1, CONCAT('KB', LPAD(seq, 8, '0')), 1, CONCAT('0351 ', 100000 + "
        "seq * 7 % 899999) FROM seq_1_to_{N}"));
    // The billing rows before the visits: their trigger counts a prescription's visits again, the
    // visits' trigger only adds one.
    exec(QStringLiteral(
        "INSERT INTO tab_rezepte_ar (Rezept_ID, Standort_ID, AR_Bis, Stufe, AR_Datum) SELECT CONCAT('RB', "
        "LPAD(seq, 8, '0')), 1, '2024-02-01' + INTERVAL (seq % 300) DAY, IF(seq % 2 = 0, 'TA', 'EA'), "
        "'2024-02-02 09:00:00' + INTERVAL (seq % 300) DAY FROM seq_1_to_{N} WHERE seq % 30 = 0"));
    // The visits in parts, each through the landing's trigger that counts them.
    for (int from = 0; from < Customers; from += 10000)
        exec(QStringLiteral(
                 "INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, Leistung) "
                 "SELECT CONCAT('BV', LPAD((p.seq - 1) * %1 + v.seq, 8, '0')), 1, CONCAT('RB', "
                 "LPAD(p.seq, 8, '0')), '2024-01-01 08:00:00' + INTERVAL (p.seq % 300 + v.seq * 7) DAY "
                 "+ INTERVAL v.seq HOUR, IF(v.seq = 10, 1, 2) FROM seq_%2_to_%3 p JOIN seq_1_to_%1 v")
                 .arg(VisitsEach)
                 .arg(from + 1)
                 .arg(std::min(from + 10000, Customers)));
}

void BM_UpgradeBesideADesk(benchmark::State& state)
{
    TEarlierDatabase earlier(QStringLiteral("_bench_upgrade"));
    for (auto _ : state) {
        QElapsedTimer built;
        built.start();
        TConnection& db = earlier.Build(QStringLiteral("7432560"), false);
        fill(db);
        std::fprintf(stderr, "built in %.0f s\n", double(built.elapsed()) / 1000.0);

        QStringList customers, prescriptions;
        for (int i = 1; i <= Customers; i += Customers / 50) {
            customers << QStringLiteral("KB%1").arg(i, 8, 10, QLatin1Char('0'));
            prescriptions << QStringLiteral("RB%1").arg(i + 7, 8, 10, QLatin1Char('0'));
        }
        TSavingDesk desk(earlier.Params(), {customers, prescriptions}, InteractiveLockWaitSeconds);
        TSchemaUpgrade upgrade(db);
        const int from = upgrade.DatabaseVersion();
        // Each step's seconds, from its line in the status to the next line.
        static const QRegularExpression stepSaid(
            QStringLiteral("^Datenbank wird aktualisiert \\(Schritt (\\d+) "));
        QElapsedTimer t;
        QMap<int, double> steps;
        int running = 0;
        qint64 at = 0;
        upgrade.OnProgress = [&](const QString& said) {
            if (running > 0)
                steps[running] = double(t.elapsed() - at) / 1000.0;
            const QRegularExpressionMatch m = stepSaid.match(said);
            running = m.hasMatch() ? from + m.captured(1).toInt() : 0;
            at = t.elapsed();
        };
        desk.Start();
        t.start();
        const TSchemaUpgradeResult r = upgrade.Run();
        const double seconds = double(t.elapsed()) / 1000.0;
        const TSavingDesk::TResult saved = desk.Finish();
        if (!r.Ok()) {
            state.SkipWithError(qPrintable(r.Message));
            break;
        }
        state.SetIterationTime(seconds);
        state.counters["steps"] = r.Steps.size();
        for (auto it = steps.cbegin(); it != steps.cend(); ++it)
            state.counters["step_" + std::to_string(it.key())] = it.value();
        state.counters["saves"] = saved.Saves;
        state.counters["longest_ms"] = double(saved.LongestMs);
        state.counters["refused"] = saved.Refused.size();
        for (const QString& e : saved.Refused)
            std::fprintf(stderr, "refused: %s\n", qPrintable(e));
    }
}
BENCHMARK(BM_UpgradeBesideADesk)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    // A leading number is the size; the rest goes to the benchmark library.
    if (argc > 1 && QByteArray(argv[1]).toInt() > 0) {
        Customers = QByteArray(argv[1]).toInt();
        std::copy(argv + 2, argv + argc, argv + 1);
        --argc;
    }
    SettleProcess();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ReleaseTestDatabase();
    return 0;
}
