#pragma once

#include "calendar/terminserie.h"

#include <QList>
#include <QPair>
#include <QStringList>

// What the staff calendar's view must show, computed in memory from appointments, series and
// exceptions: the tests compare what the database view gives with it.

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

// The occurrence days of a segment from `from` to `to` (whole days, inclusive), with their
// positions; exceptions are not applied.
QList<QPair<TDateTime, int>> SerienTermine(const TSerienSegment& segment, TDateTime from, TDateTime to);
// What the view of the given calendars shows from `from` to `to`: the stored appointments that
// are no series masters, a replacing one with its series identity; and the occurrences of every
// segment except the positions its exceptions name. Sorted by day, start and id.
QList<TAnsichtTermin> AnsichtTermine(const QList<TGespeicherterTermin>& termine,
                                     const QList<TSerienSegment>& segmente, const QList<TSerienEx>& ausnahmen,
                                     const QStringList& kalenderIDs, TDateTime from, TDateTime to);
void SortAnsichtTermine(QList<TAnsichtTermin>& rows);
