/*
 * Logs the calls that reach a frame's overrides in Calls, in the order they arrive. A test sets
 * AllowClose and KeepTimer beforehand to steer the frame, then reads Calls and TimerTicks.
 * RegisterTestFrames makes both classes known by name, so it runs before a frame is asked for by
 * name.
 */
#pragma once

#include "components/classregistry.h"
#include "core/frames/frame_default.h"

#include <QStringList>

// Module frames for tests: they record what the base and the main window ask of them.
class TTestFrame : public TFRAME_DEFAULT
{
public:
    using TFRAME_DEFAULT::TFRAME_DEFAULT;

    bool AllowClose = true;
    QStringList Calls;
    int TimerTicks = 0;
    bool KeepTimer = false;

    bool CanFrameClose() override
    {
        Calls << QStringLiteral("CanFrameClose");
        return AllowClose;
    }
    void ExtRefreshExecute() override { Calls << QStringLiteral("ExtRefresh"); }
    void ExtSaveExecute() override { Calls << QStringLiteral("ExtSave"); }
    void ExtSelectAllExecute() override { Calls << QStringLiteral("ExtSelectAll"); }
    void ExtInitNewDataExecute() override { Calls << QStringLiteral("ExtInitNewData"); }
    void OnGetTimerActiveFrame(int interval) override
    {
        // Counted first, so a tick shows here even when KeepTimer holds it back from the base.
        ++TimerTicks;
        if (!KeepTimer)
            TFRAME_DEFAULT::OnGetTimerActiveFrame(interval);
    }
};

class TOtherTestFrame : public TFRAME_DEFAULT
{
public:
    using TFRAME_DEFAULT::TFRAME_DEFAULT;
};

inline void RegisterTestFrames()
{
    RegisterClass<TTestFrame>(QStringLiteral("TTestFrame"));
    RegisterClass<TOtherTestFrame>(QStringLiteral("TOtherTestFrame"));
}
