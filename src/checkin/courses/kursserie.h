#pragma once

#include "platform/datetime.h"

#include <QList>
#include <QSet>
#include <QString>

// When a course interval takes place, without a window or a database. Every course screen and
// the course-date statements of the server follow this one rule.

// SerieIntervall of a course interval.
enum TKursIntervallArt
{
    kiTaeglich = 1,
    kiWoechentlich = 2, // every 7 days from the first day
    ki14Taegig = 3,
    ki28Taegig = 4
};

// A course interval with what decides on which days it takes place: its own and its course's
// validity (NaN ends are open) and the positions of its cancelled occurrences.
struct TKursIntervall
{
    QString Serien_ID;
    int SerieIntervall = kiWoechentlich;
    TDateTime GueltigAb = NullDate; // fixes weekday and phase of the rhythm
    TDateTime GueltigBis = NullDate;
    TDateTime KursAb = NullDate;
    TDateTime KursBis = NullDate;
    int Zeit_Start = 0; // minutes after midnight
    int Zeit_Ende = 0;
    QSet<int> Ausfaelle; // SeriePos of cancelled occurrences
};

// One occurrence: the course date.
struct TKursTermin
{
    QString Serien_ID;
    TDateTime Datum = 0;
    int SeriePos = 0;
    TDateTime Beginn = 0; // day plus Zeit_Start
    TDateTime Ende = 0;

    bool operator==(const TKursTermin&) const = default;
};

// Whether the day lies on the interval's rhythm counted from its first day (validity not looked at).
bool KursImRhythmus(int SerieIntervall, TDateTime IntervallAb, TDateTime Tag);
// The occurrence number of the day: the days since the first day for daily intervals, those
// days divided by 7, 14 or 28 otherwise; 0 for an unknown kind.
int KursSeriePos(int SerieIntervall, TDateTime IntervallAb, TDateTime Tag);
// Whether the interval takes place on the day: within its own and its course's validity (whole
// days, ends included), on its rhythm and not cancelled. SeriePos receives the position.
bool KursFindetStatt(const TKursIntervall& Intervall, TDateTime Tag, int* SeriePos = nullptr);
// The course dates of the interval from From to To (whole days, both included), by day.
QList<TKursTermin> KursTermine(const TKursIntervall& Intervall, TDateTime From, TDateTime To);

// Minutes after midnight of a time of day (the date part is ignored), and back.
int KursMinuten(TDateTime Zeit);
TDateTime KursZeit(int Minuten);
