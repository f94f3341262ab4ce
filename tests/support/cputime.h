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

// The CPU time such work may take: a second; the sanitizers' checks make every access several
// times slower, so their build allows more.
#if defined(__SANITIZE_ADDRESS__)
constexpr double CpuSecondsBound = 5.0;
#else
constexpr double CpuSecondsBound = 1.0;
#endif

// The CPU seconds `work` takes on the calling thread.
template <typename Work> double CpuSecondsOf(Work&& work)
{
    const double start = ThreadCpuSeconds();
    work();
    return ThreadCpuSeconds() - start;
}
