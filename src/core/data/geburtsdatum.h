#pragma once

#include "platform/datetime.h"

#include <QString>

class TField;

// Birth dates, typed into the pickers of the customer and the staff record, are read by the
// program's one entry rule (TDateEntry) with the format "dd.MM.yyyy", so
// "30011974", "30.01.1974" and "30.1.1974" are one date. A two-digit year is the latest year
// with those digits that is not after the current year: "12.03.60" is 12.03.1960, and in 2026
// "12.03.26" is 12.03.2026 while "12.03.27" is 12.03.1927. No birth date lies after the
// server's day: typed, it is refused with the German text and the field keeps its value.

// The window of two-digit years of a birth date: the current year and the 99 before it.
inline constexpr int GeburtsdatumTwoDigitYearWindow = 99;

// "Das Geburtsdatum darf nicht in der Zukunft liegen!" for a day after the server's day, else
// empty (also for no date).
QString GeburtsdatumFehler(TDateTime value);

// The birth date of a typed text; untyped sections are those of shown (today's when it is no
// date). Empty text gives NaN. An impossible date or a day after the server's day throws
// EConvertError with the German text.
TDateTime ReadGeburtsdatum(const QString& text, TDateTime shown);

// Throws EConvertError with GeburtsdatumFehler's text for a day after the server's day.
void CheckGeburtsdatum(TDateTime value);

// A field of a text edit takes typed birth dates as ReadGeburtsdatum reads them.
void SetGeburtsdatumText(TField& field);
// A field refuses every birth date after the server's day (EConvertError), whoever writes it.
void SetGeburtsdatumValidation(TField& field);
