#pragma once

#include "platform/clock.h"

#include <atomic>

// Installs a fixed "now" for the workstation while it lives and restores the clock that
// was installed before.
class FakeClock : public TClock
{
public:
    explicit FakeClock(TDateTime now);
    FakeClock(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
    ~FakeClock() override;
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    TDateTime Now() const override;
    void Set(TDateTime now);
    void AdvanceDays(int days);
    void AdvanceMinutes(qint64 minutes);
    void AdvanceSeconds(qint64 seconds);

private:
    std::atomic<TDateTime> m_now;
    const TClock* m_previous = nullptr;
};
