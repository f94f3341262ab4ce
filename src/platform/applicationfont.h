#pragma once

// The one font of every window, dialogs and message boxes included: Liberation Sans at 11 px,
// whatever the desktop's default. The program's start and the tests' main set it before any window
// is made, so the tests measure texts in the font the program shows them in.
void SetApplicationFont();
