/*
 * Works out in memory which rows a calendar view should hold for a span of days. AnsichtTermine
 * makes two passes: first the stored appointments that head no series, then each segment, whose
 * days SerienTermine finds by testing the days of the clipped span one by one. Occurrence test and
 * position both count from the segment's GueltigAb, so a day keeps its position whatever span is
 * asked for. SortAnsichtTermine then puts both kinds of row into one order.
 */
#include "ansichtoracle.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

// The whole part of a TDateTime is the day and the fraction the time, so 45000.75 gives 45000 and
// two times on one day compare equal.
qint64 dayNumber(TDateTime value)
{
    return qint64(std::floor(value));
}

qint64 daysFrom(TDateTime ab, TDateTime day)
{
    return dayNumber(day) - dayNumber(ab);
}

// The 0 means there is no fixed step in days. Callers divide by the result, so they may ask only
// for the three weekly intervals.
int stepOf(int SerieIntervall)
{
    switch (SerieIntervall) {
    case siWoechentlich:
        return 7;
    case si14Taegig:
        return 14;
    case si28Taegig:
        return 28;
    default:
        return 0;
    }
}

// Whether the day is an occurrence day of a segment starting on `ab` (its end not looked at).
bool SerieFaelltAuf(int SerieIntervall, TDateTime ab, TDateTime day)
{
    switch (SerieIntervall) {
    case siTaeglich:
        return true;
    case siWoechentlich:
    case si14Taegig:
    case si28Taegig:
        // With a 14-day step, a day 28 after `ab` leaves 0 and matches, one 21 after leaves 7 and
        // does not. A day 14 before `ab` would match too, so the caller has to start no earlier
        // than GueltigAb.
        return daysFrom(ab, day) % stepOf(SerieIntervall) == 0;
    case siMonatlich:
        // A series starting on the 31st has no occurrence in shorter months; it is not moved to
        // their last day.
        return DayOf(day) == DayOf(ab);
    default:
        return false;
    }
}

// The occurrence number of `day` within a segment starting on `ab`; its first day is 0.
int SeriePosOf(int SerieIntervall, TDateTime ab, TDateTime day)
{
    switch (SerieIntervall) {
    case siTaeglich:
        return int(daysFrom(ab, day));
    case siWoechentlich:
    case si14Taegig:
    case si28Taegig:
        return int(daysFrom(ab, day) / stepOf(SerieIntervall));
    case siMonatlich:
        // Counts calendar months, not occurrences: from 15 Nov 2024 to 15 Feb 2025 it is 12 * 1 +
        // (2 - 11) = 3. A series from 31 January thus has position 2 on 31 March, and position 1
        // stays unused.
        return 12 * (YearOf(day) - YearOf(ab)) + (MonthOf(day) - MonthOf(ab));
    default:
        return 0;
    }
}

} // namespace

QList<QPair<TDateTime, int>> SerienTermine(const TSerienSegment& segment, TDateTime from, TDateTime to)
{
    QList<QPair<TDateTime, int>> out;
    const TDateTime first = std::max(std::floor(from), std::floor(segment.GueltigAb));
    TDateTime last = std::floor(to);
    // A null GueltigBis means an open end, so only `to` limits the days. Otherwise the last valid
    // day itself still counts.
    if (!IsNullDate(segment.GueltigBis))
        last = std::min(last, std::floor(segment.GueltigBis));
    for (const TDateTime day : TageDerAnsicht(first, last))
        if (SerieFaelltAuf(segment.SerieIntervall, segment.GueltigAb, day))
            out << qMakePair(day, SeriePosOf(segment.SerieIntervall, segment.GueltigAb, day));
    return out;
}

void SortAnsichtTermine(QList<TAnsichtTermin>& rows)
{
    // Each key decides only when those before it are equal, and rows equal in all four keep the
    // order they came in. Days are compared without their time part, because the start time has
    // its own key.
    std::stable_sort(rows.begin(), rows.end(), [](const TAnsichtTermin& a, const TAnsichtTermin& b) {
        if (dayNumber(a.Datum) != dayNumber(b.Datum))
            return dayNumber(a.Datum) < dayNumber(b.Datum);
        if (a.Zeit_Start != b.Zeit_Start)
            return a.Zeit_Start < b.Zeit_Start;
        if (a.Termin_ID != b.Termin_ID)
            return a.Termin_ID < b.Termin_ID;
        return a.SeriePos < b.SeriePos;
    });
}

QList<TAnsichtTermin> AnsichtTermine(const QList<TGespeicherterTermin>& termine,
                                     const QList<TSerienSegment>& segmente, const QList<TSerienEx>& ausnahmen,
                                     const QStringList& kalenderIDs, TDateTime from, TDateTime to)
{
    QList<TAnsichtTermin> rows;
    // Holds the master of every segment, including segments outside the asked span. A master's
    // stored row is therefore left out even when none of its occurrences is shown.
    QSet<QString> masters;
    for (const TSerienSegment& s : segmente)
        masters.insert(s.Termin_ID);
    // Finds the exception by the appointment that takes the occurrence's place, not by the series
    // master. The pointer leads into the caller's list.
    const auto exceptionOf = [&](const QString& id) -> const TSerienEx* {
        for (const TSerienEx& ex : ausnahmen)
            if (ex.Termin_ID == id)
                return &ex;
        return nullptr;
    };
    const auto termin = [&](const QString& id) -> const TGespeicherterTermin* {
        for (const TGespeicherterTermin& t : termine)
            if (t.Termin_ID == id)
                return &t;
        return nullptr;
    };

    for (const TGespeicherterTermin& t : termine) {
        if (masters.contains(t.Termin_ID) || !kalenderIDs.contains(t.Kalender_ID) ||
            dayNumber(t.Datum) < dayNumber(from) || dayNumber(t.Datum) > dayNumber(to))
            continue;
        TAnsichtTermin row;
        row.Termin_ID = t.Termin_ID;
        row.Source_ID = t.Source_ID;
        row.Kalender_ID = t.Kalender_ID;
        row.Datum = std::floor(t.Datum);
        row.Zeit_Start = t.Zeit_Start;
        row.Zeit_Ende = t.Zeit_Ende;
        row.Bezeichnung = t.Bezeichnung;
        if (const TSerienEx* ex = exceptionOf(t.Termin_ID)) {
            row.Serien_ID = ex->Serien_ID;
            row.SerienEx_ID = ex->Serien_ID;
            row.SeriePos = ex->SeriePos;
            row.SerieTermin_ID = ex->SerieTermin_ID;
        }
        rows << row;
    }

    for (const TSerienSegment& s : segmente) {
        const TGespeicherterTermin* master = termin(s.Termin_ID);
        // Calendar, times and title of an occurrence come from the master, so a segment without a
        // stored one yields no rows.
        if (!master || !kalenderIDs.contains(master->Kalender_ID))
            continue;
        // Positions count per segment, so only exceptions naming this segment's master apply. With
        // position 2 hidden, a weekly series from 3 March lacks 17 March; if the exception has a
        // stored appointment, the first pass has already added it on its own day.
        QSet<int> hidden;
        for (const TSerienEx& ex : ausnahmen)
            if (ex.SerieTermin_ID == s.Termin_ID)
                hidden.insert(ex.SeriePos);
        for (const auto& [day, pos] : SerienTermine(s, from, to)) {
            if (hidden.contains(pos))
                continue;
            TAnsichtTermin row;
            row.Termin_ID = master->Termin_ID;
            row.Source_ID = QStringLiteral("ST");
            row.Kalender_ID = master->Kalender_ID;
            row.Datum = day;
            row.Zeit_Start = master->Zeit_Start;
            row.Zeit_Ende = master->Zeit_Ende;
            row.Bezeichnung = master->Bezeichnung;
            row.Serien_ID = s.Serien_ID;
            row.SeriePos = pos;
            row.SerieTermin_ID = s.Termin_ID;
            rows << row;
        }
    }
    SortAnsichtTermine(rows);
    return rows;
}
