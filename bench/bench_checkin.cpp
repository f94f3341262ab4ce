// Check-in by card at a large operator: 100,000 customers with a Rehasport prescription each and
// 1,000,000 visits, on the private server. One iteration checks the next customer in, from the
// number read off the card to the visit written and the day list's incremental read, beside the
// minimal statements of that road run bare (status, entitlements, visit insert, incremental read).
// With --customers=N the server holds a chain of N / 100,000 such centres, and the customers
// checked in are those of one of them. The connection names its database, as the program's does;
// "round trips" counts the statements the connection sent per check-in, "server statements" the
// server's count of them (Questions).
// Needs the private server: QV_DB_SOCKET, or the one scripts/db starts in .run/testdb.
//   build/bench/bench_checkin --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
//   build/bench/bench_checkin --customers=1000000 (with the same options)
// The repetitions of both benchmarks are interleaved so that both see the same load of the shared
// machine; run one after the other, the bare figure alone moved by half between its repetitions.
// Goals: the check-in within 3 times its bare statements at 100,000 customers, in wall time and in
// round trips; at 1,000,000 customers within twice its figure at 100,000.
// Medians of five repetitions of 100 check-ins, RelWithDebInfo build, 8-core machine shared with
// other builds, the private server's data in memory (QV_DB_DIR under /dev/shm), the visit counts
// kept by triggers beside the visits (both sides pay for them). Load from uptime:
//   100,000 customers, load 1.7 to 2.0, five runs: check-in 1.41 to 1.78 ms, bare 0.56 to 1.03 ms,
//   1.5 to 2.5 times (2.3 in the middle). Eleven runs of this build in all (load 1.7 to 5.0):
//   1.41 to 1.87 ms, 1.5 to 2.7 times (2.4 in the middle), none above 3. 4 round trips against
//   4 (1.0 times).
//   1,000,000 customers, ten centres, load 1.9 to 2.0: check-in 1.66 ms (about 1.1 times the
//   figure at 100,000), bare 0.65 ms, 2.5 times; 4 round trips against 4.
// Before, with the visit counts, eight runs at load 1.9 to 2.2 beside it: check-in 1.50 to 2.08 ms
// (1.7 in the middle), 2.3 to 3.5 times (2.7 in the middle, two above 3), 5 round trips.
// What changed: the direct check-in gives the customer's lock back in the round trip of its visit
// insert (a compound statement: the insert commits, then the release), and writes the visit id
// that the status statement read under the location's turn at visit ids instead of computing it
// in an INSERT ... SELECT over the visit table. Earlier: the customer's lock and the status
// statement go in one round trip (a compound statement: the server reads the status after the
// lock is had); the status statement reads the customer's entries once (their table, whether
// open, whether corrected for billing) instead of counting each table again beside their union,
// reads today's visits along the entry's key (the server had read them through the location's
// visits of the day, a list that grows with every check-in) and tells whether an entry has a
// course assignment today; the entitlement statement leaves out the course items and the billing
// stages when the customer has neither, and reads a prescription's visits once for its four
// counters; the customer's lock and the location's visit sequence are taken in one statement; the
// entitlement statement leaves out tables in which the customer has nothing; the visit insert
// reads the location's highest id backwards along the key (a scan of every visit of the location
// had made the check-in take 2.5 s).
#include "checkin/checkinout/checkinout.h"
#include "checkin/tageslistehook.h"
#include "core/data/dm.h"
#include "core/data/sqlhelpers.h"
#include "support/dbfixture.h"
#include "support/sourcedir.h"

#include "framebench.h"
#include "visitcounts.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

namespace {

// Customers of each centre.
constexpr int kCustomers = 100000;
constexpr int kVisits = 10;

std::unique_ptr<TDM> dm;

QString nr(const char* prefix, int n)
{
    return QString::fromLatin1(prefix) + QStringLiteral("%1").arg(n, 8, 10, QLatin1Char('0'));
}

// The controller as a workstation without a window: no panel, no melody, no pad.
class BenchCheckIn : public TCheckInOut
{
public:
    int AktiverStandort() const override { return 1; }
    bool IsLoginStandort() const override { return true; }
    void PlayJingle(const QString&) override {}
    void PostKundeInfo(CheckIn::TKunde&) override {}
    void PostError(const QString&, const QString&) override {}
    bool DSigAktiv() const override { return false; }
    void SetDSData(const QString&, int, const QString&, TDateTime, int) override {}
    TFRAME_AuswahlCheckIN* ShowAuswahlFrame(bool) override { return nullptr; }
};

// What the day list reads after a check-in: the visits of today added since its last load.
QString lastVisit;
void incrementalRead(TConnection& c)
{
    const TSqlRows rows = c.Select(
        QStringLiteral(
            "SELECT v.Verlauf_ID, v.RKV_ID, v.Datum, v.Leistung, t.Ende FROM tab_besuchsverlauf v LEFT "
            "JOIN tab_tagesliste t ON t.Verlauf_ID=v.Verlauf_ID AND t.Standort_ID=v.StandortID WHERE "
            "v.StandortID=1 AND v.Datum ") +
        sqlfToday() + QStringLiteral(" AND v.Verlauf_ID>") + sqlfString(lastVisit, true) +
        QStringLiteral(" ORDER BY v.Verlauf_ID"));
    if (!rows.Rows.isEmpty())
        lastVisit = rows.Rows.last().value(0).toString();
}

// A centre of the chain with the size of the database (1,000,000 customers: ten centres); location
// 1 is the one checking in. Every centre numbers its own customers, prescriptions and visits, so
// its rows are those of a database of one centre.
int locations = 1;
QString databaseName()
{
    return locations == 1 ? QStringLiteral("qv_bench_checkin")
                          : QStringLiteral("qv_bench_checkin_%1").arg(kCustomers * locations);
}

void prepareDatabase()
{
    dm = std::make_unique<TDM>();
    TConnection& c = dm->ADOConnection;
    TConnectionParams params = TestServerParams();
    c.Open(params);
    const QString db = databaseName();
    c.ExecSQL(QStringLiteral("CREATE DATABASE IF NOT EXISTS %1 CHARACTER SET utf8mb4").arg(db));
    // The program's connection names its database; so does this one.
    c.Close();
    params.Database = db;
    c.Open(params);
    const bool ready =
        c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                                     "DATABASE() AND TABLE_NAME IN ('tab_kunden', 'tab_besuchsverlauf')"))
                .toInt() == 2 &&
        c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_kunden")).toInt() == kCustomers * locations;
    if (ready) {
        // A database built before the visit counts gets them now; the script counts the visits
        // there once.
        if (!HasVisitCounts(c)) {
            DropVisitCounts(c);
            CreateVisitCounts(c);
            c.ExecSQL(QStringLiteral("ANALYZE TABLE tab_rezepte_besuche"));
        }
        c.ExecSQL(QStringLiteral("DELETE FROM tab_besuchsverlauf WHERE Datum >= CURDATE()"));
        return;
    }
    c.ExecSQL(QStringLiteral("DROP DATABASE %1").arg(db));
    c.ExecSQL(QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4").arg(db));
    c.ExecSQL(QStringLiteral("USE %1").arg(db));
    const QDir schemaDir(SourceDir() + QStringLiteral("/db/schema"));
    for (const QString& name : schemaDir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) {
        QFile schema(schemaDir.filePath(name));
        if (!schema.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("db/schema/%1 fehlt").arg(name));
        c.ExecScript(QString::fromUtf8(schema.readAll()));
    }
    // The visits are counted once after the fill, not by the triggers visit by visit.
    DropVisitCounts(c);
    for (int loc = 1; loc <= locations; ++loc) {
        c.ExecSQL(QStringLiteral("INSERT INTO tab_kunden (Kunden_ID, StandortID, Name_1, Name_2, Anrede_ID) "
                                 "SELECT CONCAT('KN', LPAD(seq, 8, '0')), %2, CONCAT('Vorname ', seq), "
                                 "CONCAT('Name ', seq), 1 + seq % 2 FROM seq_1_to_%1")
                      .arg(kCustomers)
                      .arg(loc));
        c.ExecSQL(QStringLiteral("INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, "
                                 "Anzahl, GueltigAb, GueltigBis, EmpfAnzProWoche) SELECT CONCAT('RR', "
                                 "LPAD(seq, 8, '0')), %2, CONCAT('KN', LPAD(seq, 8, '0')), 1, 50, "
                                 "'2020-01-01', '2099-12-31', 3 FROM seq_1_to_%1")
                      .arg(kCustomers)
                      .arg(loc));
        // Ten visits each, one a week before today.
        c.ExecSQL(
            QStringLiteral("INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, "
                           "Leistung) SELECT CONCAT('BV', LPAD(seq, 8, '0')), %3, CONCAT('RR', "
                           "LPAD((seq - 1) DIV %2 + 1, 8, '0')), CURDATE() - INTERVAL 7 * (1 + (seq - 1) "
                           "% %2) DAY + INTERVAL 10 HOUR, 2 FROM seq_1_to_%1")
                .arg(kCustomers * kVisits)
                .arg(kVisits)
                .arg(loc));
        std::fprintf(stderr, "%s: location %d of %d built\n", qPrintable(db), loc, locations);
    }
    CreateVisitCounts(c);
    c.ExecSQL(
        QStringLiteral("ANALYZE TABLE tab_kunden, tab_rezepte, tab_besuchsverlauf, tab_rezepte_besuche"));
}

int nextCustomer = 0;

// The statements a connection sends (each one round trip to the server), counted around a loop.
class RoundTrips
{
public:
    explicit RoundTrips(TConnection& c) : m_conn(c), m_inner(c.BeforeStatement)
    {
        c.BeforeStatement = [this] {
            ++m_count;
            if (m_inner)
                m_inner();
        };
    }
    ~RoundTrips() { m_conn.BeforeStatement = m_inner; }
    void Report(benchmark::State& state) const
    {
        state.counters["round trips"] = double(m_count) / double(state.iterations());
    }

private:
    TConnection& m_conn;
    std::function<void()> m_inner;
    qint64 m_count = 0;
};

// The server's count of statements of this session, beside the connection's own.
qint64 serverStatements(TConnection& c)
{
    return c.Select(QStringLiteral("SHOW SESSION STATUS LIKE 'Questions'"))
        .Rows.value(0)
        .value(1)
        .toLongLong();
}

void BM_CheckInByCard(benchmark::State& state)
{
    BenchCheckIn checkIn;
    TConnection& c = dm->ADOConnection;
    TageslisteServices().TageslisteNachladen = [&c](const QString&, int) { incrementalRead(c); };
    const qint64 before = serverStatements(c);
    {
        const RoundTrips trips(c);
        for (auto _ : state) {
            const QString kunde = nr("KN", 1 + nextCustomer++ % kCustomers);
            checkIn.CheckKunde(kunde, NullDate);
        }
        trips.Report(state);
    }
    state.counters["server statements"] =
        double(serverStatements(c) - before - 1) / double(state.iterations());
    TageslisteServices().TageslisteNachladen = nullptr;
    state.counters["visits today"] =
        c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_besuchsverlauf WHERE Datum >= CURDATE()"))
            .toInt();
}
BENCHMARK(BM_CheckInByCard)->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_BareStatements(benchmark::State& state)
{
    TConnection& c = dm->ADOConnection;
    int next = c.SelectValue(QStringLiteral("SELECT MAX(CAST(RIGHT(Verlauf_ID, 8) AS SIGNED)) FROM "
                                            "tab_besuchsverlauf WHERE StandortID=1"))
                   .toInt();
    const qint64 before = serverStatements(c);
    std::optional<RoundTrips> trips(c);
    for (auto _ : state) {
        const int n = 1 + nextCustomer++ % kCustomers;
        const QString kunde = sqlfString(nr("KN", n), true);
        const QString rezept = sqlfString(nr("RR", n), true);
        c.Select(
            QStringLiteral("SELECT k.IstAktiv, k.Name_2, (SELECT COUNT(*) FROM tab_besuchsverlauf v WHERE "
                           "v.RKV_ID=") +
            rezept + QStringLiteral(" AND v.StandortID=1 AND v.Datum ") + sqlfToday() +
            QStringLiteral(") FROM tab_kunden k WHERE k.Kunden_ID=") + kunde +
            QStringLiteral(" AND k.StandortID=1"));
        c.Select(QStringLiteral("SELECT r.Rezept_ID, r.Anzahl, r.EmpfAnzProWoche, (SELECT COUNT(*) FROM "
                                "tab_besuchsverlauf v WHERE v.RKV_ID=r.Rezept_ID AND v.StandortID=1 AND "
                                "v.Leistung&2) FROM tab_rezepte r WHERE r.Kunden_ID=") +
                 kunde + QStringLiteral(" AND r.StandortID=1 AND r.istFertig=0"));
        c.ExecSQL(
            QStringLiteral("INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, Leistung) "
                           "VALUES (") +
            sqlfString(nr("BV", ++next), true) + QStringLiteral(", 1, ") + rezept +
            QStringLiteral(", NOW(), 2)"));
        incrementalRead(c);
    }
    trips->Report(state);
    trips.reset();
    state.counters["server statements"] =
        double(serverStatements(c) - before - 1) / double(state.iterations());
}
BENCHMARK(BM_BareStatements)->Unit(benchmark::kMillisecond)->Iterations(100);

} // namespace

int main(int argc, char** argv)
{
    locations = std::max(1, TakeSizeArgument(argc, argv, "customers", kCustomers) / kCustomers);
    return RunFrameBenchmarks(argc, argv, prepareDatabase, [] {
        if (dm)
            dm->ADOConnection.ExecSQL(
                QStringLiteral("DELETE FROM tab_besuchsverlauf WHERE Datum >= CURDATE()"));
        dm.reset();
    });
}
