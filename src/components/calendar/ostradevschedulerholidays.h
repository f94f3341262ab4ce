#pragma once

#include "platform/datetime.h"

#include <QString>

#include <cstdint>

class QFont;

// German public holidays and named special days, shared by the scheduler and the month
// calendars. Dates are whole days; a time part is ignored.

// Easter Sunday of the year (Gregorian); 0 for a year outside the date range.
TDateTime GetEasterDate(std::uint16_t year);

// The public holiday on the date for a holiday region (0 none of the regional ones, 17 all
// of them, 1..16 the regions' own sets), or empty.
QString GetHolidayName(int region, TDateTime date);

// The named special day on the date (Valentinstag, Advent Sundays, ...), or empty.
QString GetSpecialDayName(TDateTime date);

// The text cut to roughly `width` pixels in `font`, keeping 22 pixels for the "...".
QString FitTextToWidth(const QFont& font, int width, const QString& text);
