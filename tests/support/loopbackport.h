#pragma once

// A TCP port on 127.0.0.1 that nothing listens on right now (0 when none could be had), for a
// server a test starts on a port of its choosing.
unsigned FreeLoopbackPort();
