#pragma once

// Frames measured as the user sees them: built, shown at a size, and painted.

#include "platform/application.h"
#include "platform/exceptions.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

template <class Frame> std::unique_ptr<Frame> NewShownFrame(int width, int height)
{
    auto frame = std::make_unique<Frame>();
    frame->resize(width, height);
    frame->AfterConstruction();
    frame->show();
    return frame;
}

// The size of a benchmark's database given as --NAME=N (e.g. --customers=1000000), taken out of the
// arguments before the benchmark library reads them; fallback when not given.
inline int TakeSizeArgument(int& argc, char** argv, const char* name, int fallback)
{
    const std::string prefix = std::string("--") + name + "=";
    int value = fallback;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0)
            value = std::atoi(argv[i] + prefix.size());
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return value > 0 ? value : fallback;
}

// Paints the frame as the screen would.
inline void Painted(QWidget& frame)
{
    QPixmap shot = frame.grab();
    benchmark::DoNotOptimize(shot);
}

// The main of a benchmark of screens: settles the process as the program does, runs an offscreen
// application, fills the database (Prepare), runs the benchmarks and frees what they used (Finish)
// while the application still exists.
inline int RunFrameBenchmarks(int argc, char** argv, const std::function<void()>& Prepare,
                              const std::function<void()>& Finish)
{
    SettleProcess();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    try {
        Prepare();
    } catch (const Exception& e) {
        std::fprintf(stderr, "no database server: %s\n", e.what());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Finish();
    return 0;
}
