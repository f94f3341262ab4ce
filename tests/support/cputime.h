#pragma once

#include <time.h>

// CPU seconds the calling thread has used. A bound on work that must never freeze (a reader fed
// a hostile text) is set on CPU time, which a busy machine does not stretch as it does wall time.
inline double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The CPU time such work may take. The work bounded so far runs inside Qt, which the sanitizer
// build does not instrument: there it takes no longer than in the normal build (at most a few
// hundredths of a second), so one bound serves both.
constexpr double CpuSecondsBound = 1.0;

// The CPU seconds `work` takes on the calling thread.
template <typename Work> double CpuSecondsOf(Work&& work)
{
    const double start = ThreadCpuSeconds();
    work();
    return ThreadCpuSeconds() - start;
}
