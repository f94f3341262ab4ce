#pragma once

#include "platform/datetime.h"

#include <QStringList>

// The three business queries of the controlling screen over a period (from the start of Von to
// the end of Bis): 1 income from contracts, 2 debtor data of customers with new contracts,
// 3 revenue from prescriptions per prescription. Other kinds give no statement.
QStringList ControllingSQL(int Kind, TDateTime Von, TDateTime Bis);
