#pragma once

// Asks whether a change (mode 0) or a deletion (mode 1) concerns only this occurrence of a
// series or the series: 6 (Yes) this one, 7 (No) the series, 2 (Cancel) neither.
int ShowSerienTerminDialog(int mode);
