// A busy week in the scheduler: 700 appointments (100 a day, many overlapping) re-laid out
// side by side by UpdateTermine after a view change must take under 200 ms.
//
//   build/bench/bench_scheduler --benchmark_min_time=2s

#include "components/scheduler/ostradevscheduler.h"
#include "components/scheduler/ostradevschedulercalc.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <random>

namespace {

// Times the layout of a crowded calendar week, once as the bare arrangement of boxes and once
// through the shown scheduler widget. The fixture generates the appointments and one box per
// appointment pointing at it, so the records must neither move nor be reallocated while the boxes
// are in use. Both benchmarks build their week before the timed loop and then lay out the same
// data again and again.
struct BusyWeek
{
    std::vector<TOstraDevTerminData> records;
    std::vector<TLaneBox> boxes;
    TSchedulerView view;

    BusyWeek()
    {
        // A fixed seed makes each run lay out the same appointments, so timings stay comparable.
        std::mt19937 random(4711);
        const TDateTime monday = EncodeDate(2024, 5, 13);
        records.reserve(700);
        for (int day = 0; day < 7; ++day)
            for (int i = 0; i < 100; ++i) {
                const int start = 6 * 60 + int(random() % (12 * 60)); // 06:00 to 18:00
                // Lengths run from 15 to 134 minutes. The latest start is minute 1079 (17:59), so
                // the latest end is minute 1213, 20:13 on the same day, and the hour passed to
                // EncodeTime stays below 24.
                const int length = 15 + int(random() % 120);
                TOstraDevTerminData t;
                t.Termin_ID = QString::number(day * 100 + i);
                t.Termin_Datum = monday + day;
                t.Termin_Beginn = EncodeTime(start / 60, start % 60, 0, 0);
                t.Termin_Ende = EncodeTime((start + length) / 60, (start + length) % 60, 0, 0);
                records.push_back(t);
            }
        boxes.resize(records.size());
        // Pointers are taken only after the last push_back.
        for (size_t i = 0; i < records.size(); ++i)
            boxes[i].Termin = &records[i];
        view.View = smCompleteWeek;
        view.SchedulerDate = monday + 2;
        view.DaysColWidth = 100;
    }
};

void BM_UpdateTermineWeekOf700(benchmark::State& state)
{
    BusyWeek week;
    for (auto _ : state) {
        ArrangeAllTermine(week.boxes, week.view, true);
        benchmark::DoNotOptimize(week.boxes.back().Bounds);
    }
    state.SetLabel("goal: < 200 ms");
}
BENCHMARK(BM_UpdateTermineWeekOf700)->Unit(benchmark::kMillisecond);

// The same week in the control: every box re-placed as a widget.
void BM_SchedulerUpdateTermineWeekOf700(benchmark::State& state)
{
    BusyWeek week;
    TOstraDevScheduler scheduler;
    scheduler.resize(900, 700);
    scheduler.show();
    scheduler.SetSchedulerDate(week.view.SchedulerDate);
    for (const TOstraDevTerminData& t : week.records) {
        // The scheduler takes ownership of what it is given, so it gets a copy.
        auto copy = std::make_unique<TOstraDevTerminData>();
        t.AssignTo(copy.get());
        scheduler.AddTerminData(std::move(copy), false);
    }
    for (auto _ : state)
        scheduler.UpdateTermine();
    state.SetLabel("goal: < 200 ms");
}
BENCHMARK(BM_SchedulerUpdateTermineWeekOf700)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Keeps a platform chosen by the caller, so the widget can also be timed on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
