// Preparing a list report: the aim is under 2 s for 10,000 rows, growing linearly with the rows.
//   build/bench/bench_report --benchmark_min_time=1s
#include "platform/clientdataset.h"
#include "platform/report/report.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDate>

namespace {

// Measures how long a list report takes to prepare as its row count grows. The benchmark fills an
// in-memory table, registers it with the report as a named dataset and builds a one-page template
// whose bands refer to that name. All of this happens once per row count, ahead of the timed loop,
// so only PrepareReport and reading the page count are timed. The runs with 1000, 5000 and 10000
// rows then feed a linear complexity fit.
void BM_PrepareList(benchmark::State& state)
{
    const int rows = int(state.range(0));
    TMemTable list;
    list.FieldDefs().Add(QStringLiteral("Nr"), ftInteger);
    list.FieldDefs().Add(QStringLiteral("Name"), ftString, 50);
    list.FieldDefs().Add(QStringLiteral("Betrag"), ftFloat);
    list.FieldDefs().Add(QStringLiteral("Datum"), ftDate);
    list.CreateDataSet();
    // The day stays within 1 to 28, so every date is valid in January: row 1 gets the 2nd, row 27
    // the 28th and row 28 the 1st again.
    for (int i = 1; i <= rows; ++i)
        list.AppendRecord({i, QStringLiteral("Kunde %1").arg(i), i * 1.25, QDate(2024, 1, i % 28 + 1)});

    TReport report;
    TReportDataSet ds(nullptr, QStringLiteral("Liste"), &list);
    report.AddDataSet(&ds);
    TReportPage& page = report.Template().AddPage(QStringLiteral("Page1"));
    // Returns the new object by reference so that a caller can still set further properties, as
    // the amount column does with its DisplayFormat.
    auto memo = [](TReportBand& band, const QString& name, double left, double width,
                   const QString& text) -> TReportObject& {
        TReportObject& o = band.AddObject(TReportObjectType::Memo, name);
        o.Left = left;
        o.Width = width;
        o.Height = 18;
        o.Text = text;
        return o;
    };
    TReportBand& header = page.AddBand(TReportBandType::PageHeader, QStringLiteral("PageHeader1"));
    header.Height = 24;
    memo(header, QStringLiteral("Memo_Titel"), 0, 400, QStringLiteral("Kundenliste vom [Date]"));
    TReportBand& data = page.AddBand(TReportBandType::MasterData, QStringLiteral("MasterData1"));
    // Must match the name given to the TReportDataSet above, as must the prefix in the memo
    // expressions.
    data.DataSet = QStringLiteral("Liste");
    data.Height = 20;
    memo(data, QStringLiteral("Memo_Nr"), 0, 60, QStringLiteral("[Line#]"));
    memo(data, QStringLiteral("Memo_Name"), 60, 250, QStringLiteral("[Liste.\"Name\"]"));
    memo(data, QStringLiteral("Memo_Datum"), 310, 100, QStringLiteral("[Liste.\"Datum\"]"));
    memo(data, QStringLiteral("Memo_Betrag"), 410, 120, QStringLiteral("[Liste.\"Betrag\"]"))
        .DisplayFormat = {TDisplayFormat::fkNumeric, QStringLiteral("%2.2f EUR")};
    TReportBand& footer = page.AddBand(TReportBandType::PageFooter, QStringLiteral("PageFooter1"));
    footer.Height = 20;
    memo(footer, QStringLiteral("Memo_Seite"), 0, 300, QStringLiteral("Seite [Page#] von [TotalPages#]"));
    TReportBand& summary = page.AddBand(TReportBandType::Summary, QStringLiteral("Summary1"));
    summary.Height = 20;
    // With 1000 rows the amounts add up to 1.25 * 500500 = 625625.
    memo(summary, QStringLiteral("Memo_Summe"), 0, 300, QStringLiteral("Summe [SUM(<Liste.\"Betrag\">)]"));

    for (auto _ : state) {
        report.PrepareReport();
        benchmark::DoNotOptimize(report.Prepared().PageCount());
    }
    state.counters["pages"] = report.Prepared().PageCount();
    // Supplies the N against which Complexity(oN) fits the measured times.
    state.SetComplexityN(rows);
}
BENCHMARK(BM_PrepareList)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace

int main(int argc, char** argv)
{
    // Has to precede the QApplication, which picks its platform plugin on construction; a value
    // already in the environment is overwritten.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
