#pragma once

#include "platform/datetime.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The arithmetic of appointment series, without a window or a database: which days a series
// segment falls on and the occurrence numbers.

// SerieIntervall of a segment.
enum TSerieIntervall
{
    siTaeglich = 1,
    siWoechentlich = 2, // every 7 days
    si14Taegig = 3,
    si28Taegig = 4,
    siMonatlich = 5 // on the day of the month of the segment's first day
};

// One segment of a series: its master appointment supplies calendar, texts and times.
struct TSerienSegment
{
    QString Serien_ID;
    QString Termin_ID; // the master
    TDateTime GueltigAb = 0;
    TDateTime GueltigBis = NullDate; // inclusive; NaN: open-ended
    int SerieIntervall = siWoechentlich;
};

// A changed or removed occurrence: Termin_ID is the replacing appointment or a removal marker.
struct TSerienEx
{
    QString Termin_ID;
    QString Serien_ID;
    int SeriePos = 0;
    QString SerieTermin_ID; // the master of the segment the position counts in
};

// The days from `from` to `to`, inclusive, each once (day counts, so a change to or from summer
// time neither doubles nor drops a day).
QList<TDateTime> TageDerAnsicht(TDateTime from, TDateTime to);

// The exception id that marks a removed occurrence: "XX" and the eight digits of the id.
QString SerienTerminMarker(const QString& Termin_ID);

// Minutes after midnight of a time of day (seconds dropped) and back.
int MinutesOfTime(TDateTime time);
TDateTime TimeOfMinutes(int minutes);

// How long before the start of an appointment its reminder lies, in whole minutes: date and time
// both count, so a reminder on the day before keeps its distance. Nothing without a reminder; a
// reminder after the start counts as 0.
std::optional<int> ReminderLead(TDateTime Datum, int Zeit_Start, TDateTime NextRemember);
// The reminder `lead` minutes before the start.
TDateTime ReminderAt(TDateTime Datum, int Zeit_Start, int lead);
