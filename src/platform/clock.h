#pragma once

#include "platform/datetime.h"

// Where the workstation's "now" comes from. Now(), Date() and Time() read the installed
// clock; tests install a fixed one.
class TClock
{
public:
    virtual ~TClock();
    // Local wall-clock time of the machine.
    virtual TDateTime Now() const;
};

const TClock& Clock();
// Installs a clock (the caller keeps ownership; nullptr returns to the system clock) and
// returns the one installed before.
const TClock* SetClock(const TClock* clock);
