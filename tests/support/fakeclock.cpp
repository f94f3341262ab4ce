/*
 * Swaps itself in as the process's clock through SetClock and puts the former one back on
 * destruction, so nested fakes must end in reverse order of their creation.
 */
#include "support/fakeclock.h"

FakeClock::FakeClock(TDateTime now) : m_now(now)
{
    m_previous = SetClock(this);
}

FakeClock::FakeClock(int year, int month, int day, int hour, int minute, int second)
    : FakeClock(EncodeDateTime(year, month, day, hour, minute, second, 0))
{
}

FakeClock::~FakeClock()
{
    SetClock(m_previous);
}

TDateTime FakeClock::Now() const
{
    return m_now.load();
}

void FakeClock::Set(TDateTime now)
{
    m_now.store(now);
}

void FakeClock::AdvanceDays(int days)
{
    // Days, minutes and seconds are added to the held time, which otherwise stands still.
    m_now.store(IncDay(m_now.load(), days));
}

void FakeClock::AdvanceMinutes(qint64 minutes)
{
    m_now.store(IncMinute(m_now.load(), minutes));
}

void FakeClock::AdvanceSeconds(qint64 seconds)
{
    m_now.store(IncSecond(m_now.load(), seconds));
}
