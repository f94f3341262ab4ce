#pragma once

#include "platform/datetime.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The arithmetic of appointment series, without a window or a database: which days a series
// segment falls on, the occurrence numbers, which occurrences the exceptions hide, and the rows
// the staff calendar's view shows for a range of days.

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

// A stored appointment with its details (one row of tab_termine with tab_kalender_termine).
struct TGespeicherterTermin
{
    QString Termin_ID;
    QString Source_ID = QStringLiteral("KA");
    QString Kalender_ID;
    TDateTime Datum = 0;
    int Zeit_Start = 0; // minutes after midnight
    int Zeit_Ende = 0;
    QString Bezeichnung;
};

// One row of the view: a stored appointment or a computed occurrence.
struct TAnsichtTermin
{
    QString Termin_ID; // for an occurrence: its master's
    QString Source_ID;
    QString Kalender_ID;
    TDateTime Datum = 0;
    int Zeit_Start = 0;
    int Zeit_Ende = 0;
    QString Bezeichnung;
    QString Serien_ID;
    QString SerienEx_ID; // set for an appointment that replaces an occurrence
    int SeriePos = 0;
    QString SerieTermin_ID;

    bool operator==(const TAnsichtTermin&) const = default;
};

// Whether the day is an occurrence day of a segment starting on `ab` (its end not looked at).
bool SerieFaelltAuf(int SerieIntervall, TDateTime ab, TDateTime day);
// The occurrence number of `day` within a segment starting on `ab`; its first day is 0.
int SeriePosOf(int SerieIntervall, TDateTime ab, TDateTime day);
// The occurrence days of a segment from `from` to `to` (whole days, inclusive), with their
// positions; exceptions are not applied.
QList<QPair<TDateTime, int>> SerienTermine(const TSerienSegment& segment, TDateTime from, TDateTime to);
// The days from `from` to `to`, inclusive, each once (day counts, so a change to or from summer
// time neither doubles nor drops a day).
QList<TDateTime> TageDerAnsicht(TDateTime from, TDateTime to);

// What the view of the given calendars shows from `from` to `to`: the stored appointments that
// are no series masters, a replacing one with its series identity; and the occurrences of every
// segment except the positions its exceptions name. Sorted by day, start and id.
QList<TAnsichtTermin> AnsichtTermine(const QList<TGespeicherterTermin>& termine,
                                     const QList<TSerienSegment>& segmente, const QList<TSerienEx>& ausnahmen,
                                     const QStringList& kalenderIDs, TDateTime from, TDateTime to);
void SortAnsichtTermine(QList<TAnsichtTermin>& rows);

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
