/*
 * Decides by whole-day arithmetic on which days a course interval takes place. KursTermine walks
 * the days of a range and asks KursFindetStatt about each one, which checks validity first, then
 * the rhythm, then the cancelled positions. Rhythm and position both count from the interval's own
 * GueltigAb, so moving that date renumbers the occurrences that Ausfaelle refers to.
 */
#include "checkin/courses/kursserie.h"

#include <cmath>

namespace {

qint64 dayNumber(TDateTime value)
{
    // Flooring drops the time of day, so 100.0 and 100.75 are both day 100.
    return qint64(std::floor(value));
}

int stepOf(int SerieIntervall)
{
    switch (SerieIntervall) {
    case kiTaeglich:
        return 1;
    case kiWoechentlich:
        return 7;
    case ki14Taegig:
        return 14;
    case ki28Taegig:
        return 28;
    default:
        return 0;
    }
}

bool beforeDay(TDateTime a, TDateTime b)
{
    return dayNumber(a) < dayNumber(b);
}

} // namespace

bool KursImRhythmus(int SerieIntervall, TDateTime IntervallAb, TDateTime Tag)
{
    const int step = stepOf(SerieIntervall);
    if (step == 0 || IsNullDate(IntervallAb) || IsNullDate(Tag))
        return false;
    // With ki14Taegig and a start on day 100, day 114 fits (14 % 14 = 0) and day 107 does not (7 %
    // 14 = 7). Days before the start can fit too, so callers check validity separately.
    return (dayNumber(Tag) - dayNumber(IntervallAb)) % step == 0;
}

int KursSeriePos(int SerieIntervall, TDateTime IntervallAb, TDateTime Tag)
{
    const int step = stepOf(SerieIntervall);
    if (step == 0 || IsNullDate(IntervallAb) || IsNullDate(Tag))
        return 0;
    return int((dayNumber(Tag) - dayNumber(IntervallAb)) / step);
}

bool KursFindetStatt(const TKursIntervall& Intervall, TDateTime Tag, int* SeriePos)
{
    const TKursIntervall& i = Intervall;
    if (IsNullDate(Tag) || IsNullDate(i.GueltigAb) || IsNullDate(i.KursAb))
        return false;
    if (beforeDay(Tag, i.GueltigAb) || beforeDay(Tag, i.KursAb))
        return false;
    if ((!IsNullDate(i.GueltigBis) && beforeDay(i.GueltigBis, Tag)) ||
        (!IsNullDate(i.KursBis) && beforeDay(i.KursBis, Tag)))
        return false;
    if (!KursImRhythmus(i.SerieIntervall, i.GueltigAb, Tag))
        return false;
    const int pos = KursSeriePos(i.SerieIntervall, i.GueltigAb, Tag);
    if (i.Ausfaelle.contains(pos))
        return false;
    if (SeriePos)
        *SeriePos = pos;
    return true;
}

QList<TKursTermin> KursTermine(const TKursIntervall& Intervall, TDateTime From, TDateTime To)
{
    QList<TKursTermin> out;
    if (IsNullDate(From) || IsNullDate(To))
        return out;
    for (qint64 d = dayNumber(From); d <= dayNumber(To); ++d) {
        const TDateTime day = TDateTime(d);
        int pos = 0;
        if (!KursFindetStatt(Intervall, day, &pos))
            continue;
        // Minutes become a fraction of a day: Zeit_Start 540 gives 540 / 1440 = 0.375, which is
        // 09:00.
        out << TKursTermin{Intervall.Serien_ID, day, pos, day + Intervall.Zeit_Start / 1440.0,
                           day + Intervall.Zeit_Ende / 1440.0};
    }
    return out;
}

int KursMinuten(TDateTime Zeit)
{
    if (IsNullDate(Zeit))
        return 0;
    return HourOf(Zeit) * 60 + MinuteOf(Zeit);
}

TDateTime KursZeit(int Minuten)
{
    return Minuten / 1440.0;
}
