/*
 * Answers the time from an atomically replaceable clock, the machine's own by default.
 */
#include "platform/clock.h"

#include <QDateTime>

#include <atomic>

namespace {
const TClock systemClock;
std::atomic<const TClock*> installed{&systemClock};
} // namespace

TClock::~TClock() = default;

TDateTime TClock::Now() const
{
    return FromQDateTime(QDateTime::currentDateTime());
}

const TClock& Clock()
{
    return *installed.load();
}

const TClock* SetClock(const TClock* clock)
{
    const TClock* previous = installed.exchange(clock ? clock : &systemClock);
    // The system clock is reported as nullptr, which can be passed back to restore it.
    return previous == &systemClock ? nullptr : previous;
}
