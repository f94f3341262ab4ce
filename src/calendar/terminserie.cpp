/*
 * Converts between date values, whole days and minutes for appointments and their reminders, and
 * builds the marker ids of removed occurrences.
 */
#include "calendar/terminserie.h"

#include <algorithm>
#include <cmath>

namespace {

qint64 dayNumber(TDateTime value)
{
    // Floor drops the time of day, so days compare as whole numbers.
    return qint64(std::floor(value));
}

} // namespace

QList<TDateTime> TageDerAnsicht(TDateTime from, TDateTime to)
{
    QList<TDateTime> days;
    if (IsNullDate(from) || IsNullDate(to))
        return days;
    for (qint64 d = dayNumber(from); d <= dayNumber(to); ++d)
        days << TDateTime(d);
    return days;
}

QString SerienTerminMarker(const QString& Termin_ID)
{
    // "AB12345678" becomes "XX12345678"; an id under ten characters gives ten X.
    QString marker = Termin_ID.size() >= 10 ? Termin_ID.mid(2, 8) : QString();
    while (marker.size() < 10)
        marker.prepend(QLatin1Char('X'));
    return marker;
}

int MinutesOfTime(TDateTime time)
{
    if (IsNullDate(time))
        return 0;
    int h = 0, m = 0, s = 0, ms = 0;
    DecodeTime(time, h, m, s, ms);
    return h * 60 + m;
}

TDateTime TimeOfMinutes(int minutes)
{
    return double(minutes) / 1440.0;
}

std::optional<int> ReminderLead(TDateTime Datum, int Zeit_Start, TDateTime NextRemember)
{
    if (IsNullDate(NextRemember) || IsNullDate(Datum))
        return std::nullopt;
    const qint64 start = dayNumber(Datum) * 1440 + Zeit_Start;
    // Rounding absorbs the binary error of day fractions. A start at 09:00 with a reminder at
    // 22:30 the day before gives 630.
    const qint64 remember = qint64(std::llround(NextRemember * 1440.0));
    return int(std::max<qint64>(0, start - remember));
}

TDateTime ReminderAt(TDateTime Datum, int Zeit_Start, int lead)
{
    return double(dayNumber(Datum) * 1440 + Zeit_Start - lead) / 1440.0;
}
