#pragma once

// Frames measured as the user sees them: built, shown at a size, and painted.

#include <benchmark/benchmark.h>

#include <QPixmap>
#include <QWidget>

#include <memory>

template <class Frame> std::unique_ptr<Frame> NewShownFrame(int width, int height)
{
    auto frame = std::make_unique<Frame>();
    frame->resize(width, height);
    frame->AfterConstruction();
    frame->show();
    return frame;
}

// Paints the frame as the screen would.
inline void Painted(QWidget& frame)
{
    QPixmap shot = frame.grab();
    benchmark::DoNotOptimize(shot);
}
