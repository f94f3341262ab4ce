// Opening a 100,000 x 10 result into a dataset beside the bare Connector/C loop and Qt's SQL module.
// Needs the private server: QV_DB_SOCKET, or the one scripts/db starts in .run/testdb.
// On a busy machine compare them interleaved, so all see the same load:
//   build/bench/bench_dataset --benchmark_filter='BM_(Bare|DataSetOpen|QtSql)'
//     --benchmark_enable_random_interleaving=true --benchmark_repetitions=6   (one line)
// Measured (medians of 6, five runs on a machine shared with other builds; wall time / CPU
// time, times the bare loop of the same run):
//   BM_DataSetOpen                    1.0-1.3 / 1.1-1.25
//   BM_DataSetOpenAndReadAll          1.1-1.5 / 1.7-2.0   (typed reads, as reports and exports read;
//                                                         1.2 / 1.9 the middle run; one run of the
//                                                         five 2.3, its bare loop unusually fast)
//   BM_DataSetOpenAndReadAllVariants  1.4-1.7 / 3.4-3.9
//   BM_QtSqlReadAll                   3.5-4.3 / 13-14
// BM_DataSetReadAll is the reading alone on a result opened once (about 17 ms here, against
// 24-29 ms for the bare loop's transfer). Of the typed reads' CPU time above the transfer, most
// is the parsing of the server's text itself: dates, decimals, UTF-8.
#include "platform/adoquery.h"
#include "platform/application.h"
#include "platform/privateserver.h"
#include "support/dbfixture.h"

#include <mysql.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#ifdef QV_BENCH_QTSQL
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#endif

#include <cstdio>
#include <memory>

namespace {

const char* const kSelect = "SELECT id, a, b, c, d, e, f, g, h, i FROM bench_rows";

TConnection& conn()
{
    static std::unique_ptr<TConnection> c;
    if (!c) {
        c = std::make_unique<TConnection>();
        c->Open(TestServerParams());
        c->ExecSQL(QStringLiteral("CREATE DATABASE IF NOT EXISTS qv_bench CHARACTER SET utf8mb4"));
        c->ExecSQL(QStringLiteral("USE qv_bench"));
        c->ExecSQL(
            QStringLiteral("CREATE TABLE IF NOT EXISTS bench_rows (id INT PRIMARY KEY, a INT, "
                           "b VARCHAR(30), c VARCHAR(50), d DATE, e DATETIME, f DECIMAL(12,2), g DOUBLE, "
                           "h SMALLINT, i VARCHAR(20)) ENGINE=InnoDB"));
        if (c->SelectValue(QStringLiteral("SELECT COUNT(*) FROM bench_rows")).toInt() != 100000) {
            c->ExecSQL(QStringLiteral("TRUNCATE bench_rows"));
            c->ExecSQL(QStringLiteral("INSERT INTO bench_rows SELECT seq, seq * 7, CONCAT('Müller ', seq), "
                                      "CONCAT('Hauptstraße ', seq % 977), "
                                      "DATE_ADD('2000-01-01', INTERVAL seq % 9000 DAY), DATE_ADD('2020-01-01 "
                                      "08:00:00', INTERVAL seq MINUTE), "
                                      "(seq % 10000) / 100, seq / 3, seq % 300, IF(seq % 5 = 0, NULL, "
                                      "'KN00012345') FROM seq_1_to_100000"));
        }
    }
    return *c;
}

unsigned long bareRead()
{
    MYSQL* h = conn().Handle();
    if (mysql_real_query(h, kSelect, qstrlen(kSelect)) != 0)
        return 0;
    MYSQL_RES* res = mysql_store_result(h);
    const unsigned n = mysql_num_fields(res);
    unsigned long total = 0;
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        const unsigned long* lengths = mysql_fetch_lengths(res);
        for (unsigned i = 0; i < n; ++i)
            total += row[i] ? lengths[i] : 0;
    }
    mysql_free_result(res);
    return total;
}

void BM_BareConnectorC(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(bareRead());
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_BareConnectorC)->Unit(benchmark::kMillisecond);

void BM_DataSetOpen(benchmark::State& state)
{
    TADOQuery q(&conn());
    q.SQL.Add(QString::fromLatin1(kSelect));
    for (auto _ : state) {
        q.Open();
        benchmark::DoNotOptimize(q.RecordCount());
        q.Close();
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_DataSetOpen)->Unit(benchmark::kMillisecond);

// Every value once, record by record, each field through the typed accessor of its kind: the
// way reports, exports and billing runs read.
double readAll(TADOQuery& q)
{
    std::vector<TField*> fields;
    for (int i = 0; i < q.FieldCount(); ++i)
        fields.push_back(&q.Fields(i));
    double total = 0;
    for (q.First(); !q.Eof(); q.Next())
        for (TField* f : fields) {
            const TFieldType t = f->DataType();
            if (IsIntegerFieldType(t))
                total += double(f->AsLargeInt());
            else if (IsFloatFieldType(t))
                total += f->AsFloat();
            else if (t == ftDate || t == ftDateTime || t == ftTime)
                total += f->AsDateTime();
            else
                total += double(f->AsString().size());
        }
    return total;
}

void BM_DataSetOpenAndReadAll(benchmark::State& state)
{
    TADOQuery q(&conn());
    q.SQL.Add(QString::fromLatin1(kSelect));
    for (auto _ : state) {
        q.Open();
        benchmark::DoNotOptimize(readAll(q));
        q.Close();
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_DataSetOpenAndReadAll)->Unit(benchmark::kMillisecond);

// The reading alone, on a result opened once: what the dataset adds to the transfer.
void BM_DataSetReadAll(benchmark::State& state)
{
    TADOQuery q(&conn());
    q.SQL.Add(QString::fromLatin1(kSelect));
    q.Open();
    for (auto _ : state)
        benchmark::DoNotOptimize(readAll(q));
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_DataSetReadAll)->Unit(benchmark::kMillisecond);

// The same as variants (grids, Locate, filters and sorting read values so), for comparison with
// Qt's SQL module below, which hands out every value as a variant.
void BM_DataSetOpenAndReadAllVariants(benchmark::State& state)
{
    TADOQuery q(&conn());
    q.SQL.Add(QString::fromLatin1(kSelect));
    for (auto _ : state) {
        q.Open();
        std::vector<TField*> fields;
        for (int i = 0; i < q.FieldCount(); ++i)
            fields.push_back(&q.Fields(i));
        qsizetype total = 0;
        for (int row = 0; row < q.RecordCount(); ++row)
            for (TField* f : fields)
                total += q.RowValue(row, *f).isNull() ? 0 : 1;
        benchmark::DoNotOptimize(total);
        q.Close();
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_DataSetOpenAndReadAllVariants)->Unit(benchmark::kMillisecond);

#ifdef QV_BENCH_QTSQL
// The same read through Qt's SQL module and its MariaDB driver, forward only (its fastest way).
void BM_QtSqlReadAll(benchmark::State& state)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("bench"));
    db.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + TestServerParams().Socket);
    db.setUserName(PrivateServerUser());
    db.setDatabaseName(QStringLiteral("qv_bench"));
    if (!db.open()) {
        state.SkipWithError(db.lastError().text().toStdString().c_str());
        return;
    }
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        for (auto _ : state) {
            q.exec(QString::fromLatin1(kSelect));
            const int n = 10;
            qsizetype total = 0;
            while (q.next())
                for (int i = 0; i < n; ++i)
                    total += q.value(i).isNull() ? 0 : 1;
            benchmark::DoNotOptimize(total);
            q.finish();
        }
    }
    db.close();
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_QtSqlReadAll)->Unit(benchmark::kMillisecond);
#endif

} // namespace

int main(int argc, char** argv)
{
    // The allocator and time zone settings of the program itself.
    SettleProcess();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    try {
        conn();
    } catch (const Exception& e) {
        std::fprintf(stderr, "no database server: %s\n", e.what());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
