#pragma once

#include "platform/datetime.h"

#include <QString>

class TConnection;

// How often a contract service was used in its current usage period. The period kind is the
// service's DPZ_Art: "Einheiten" counts every use of the contract, "Tag" the uses of the day,
// "Woche" those of the ISO week (Monday to Sunday, so a week that crosses New Year is one week),
// "Monat" those of the calendar month; "Flatrate" and any other kind count nothing. A use is a
// visit of the contract (tab_besuchsverlauf, RKV_ID and location) with bit Leistung_ID of the
// service set in its Leistung mask.

// The first and last day of the period of DPZ_Art that holds Day (letter case does not matter).
// "Einheiten" has no bounds (both NaN); false for the kinds that count nothing.
bool NutzungsZeitraum(const QString& DPZ_Art, TDateTime Day, TDateTime& Von, TDateTime& Bis);

// The condition on a visit's date column for the period of DPZ_Art that holds Day: "1" for
// "Einheiten", "0" for the kinds that count nothing, else the column between the start of the
// first and the end of the last day.
QString NutzungsZeitraumSQL(const QString& DPZ_Art, TDateTime Day, const QString& DatumColumn);

// A correlated count of the uses in the current period, for a statement over contract services:
// VertragColumn, StandortColumn, LeistungColumn and ArtColumn name the service row's contract,
// location, slot and period kind.
QString NutzungsZaehlerSQL(TDateTime Day, const QString& VertragColumn, const QString& StandortColumn,
                           const QString& LeistungColumn, const QString& ArtColumn);

// The uses of slot LeistungID of the contract in the period of DPZ_Art that holds Day.
int VertragLeistungNutzung(TConnection& Connection, const QString& VertragID, int StandortID, int LeistungID,
                           const QString& DPZ_Art, TDateTime Day);
