#pragma once

#include <QString>

// The case data of a prescription at a location as the billing files and the participation
// confirmation read them: one row, or none when the card's insurer or doctor is missing.
QString GetFallSQL(const QString& Rezept_ID, int StID);
