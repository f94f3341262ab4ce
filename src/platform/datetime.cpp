/*
 * Holds a date and time in one floating-point number: the whole part counts days from 1899-12-30,
 * the fraction is the time of day. Decoding and arithmetic go through Stamp, a whole day plus
 * milliseconds, and FromStamp turns the result back into such a number, so rounding and the sign
 * rule for early dates sit in one place. On this rest the calendar functions, the Qt conversions,
 * the pattern formatter and the text scanner. The Try functions report bad input by returning
 * false, while their throwing counterparts raise EConvertError with a German text. The current
 * time is taken from Clock() by way of Now().
 */
#include "platform/datetime.h"

#include "platform/clock.h"
#include "platform/exceptions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Every day has this length here: the arithmetic knows no time zone and no change to summer time.
constexpr qint64 MSecsPerDay = 86400000;
constexpr qint64 UnixEpochSerial = DateTimeUnixEpochSerial;

// Sunday comes first, so DayOfWeek(value) - 1 is the index; the Monday-based DayOfTheWeek does not
// fit these tables.
const char* const ShortDayNames[] = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
const char* const LongDayNames[] = {"Sonntag",    "Montag",  "Dienstag", "Mittwoch",
                                    "Donnerstag", "Freitag", "Samstag"};
const char* const ShortMonthNames[] = {"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun",
                                       "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
const char* const LongMonthNames[] = {"Januar", "Februar", "März",      "April",   "Mai",      "Juni",
                                      "Juli",   "August",  "September", "Oktober", "November", "Dezember"};

// Proleptic Gregorian calendar on serial day numbers.
void CivilFromDays(qint64 serial, int& y, int& m, int& d)
{
    // Moves day 0 to 1 March of year 0. With years that begin in March the leap day is the last
    // day of the year, so it does not disturb the month formula below.
    const qint64 z = serial - UnixEpochSerial + 719468;
    // An era is 400 years or 146097 days, after which the calendar repeats. The correction for
    // negative z makes the division round down, which keeps doe within 0 to 146096.
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    // Takes out the leap days passed so far, so that dividing by 365 gives the year within the
    // era, 0 to 399.
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp counts months from March = 0 to February = 11. Serial day 0 gives doy 304, so mp is 1522
    // / 153 = 9 and d is 304 - 275 + 1 = 30: 30 December.
    const qint64 mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    // January and February end a year that began in March, so they belong to the next calendar
    // year.
    y = int(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

// A value split into its day (truncated towards zero, as the sign of the whole value
// decides) and the time of day in milliseconds. The milliseconds are rounded first, so
// the day and the time always describe the same moment.
struct Stamp
{
    // May be negative for dates before 1899-12-30.
    qint64 day = 0;
    // Stays within 0 to MSecsPerDay - 1 and counts forward from midnight, also when day is
    // negative.
    qint64 msec = 0;
};

// Returns false and leaves stamp untouched for NaN, infinity and values more than 1e8 days from
// zero. Within that limit the milliseconds stay below 2^53, so a double still holds them exactly.
bool ToStamp(TDateTime value, Stamp& stamp)
{
    if (!std::isfinite(value) || std::fabs(value) > 1e8)
        return false;
    // Rounding the whole value before splitting it carries into the day: 1.9999999999 becomes day
    // 2 at midnight, not day 1 with a time of 24:00.
    const qint64 ms = qint64(std::nearbyint(value * double(MSecsPerDay)));
    stamp.day = ms / MSecsPerDay;
    // The remainder is taken without its sign, because the fraction counts forward in negative
    // values too: -1.25 is day -1 at 06:00, not at 18:00.
    stamp.msec = std::llabs(ms) % MSecsPerDay;
    return true;
}

// Reverses ToStamp: for a negative day the time moves the number further from zero, so day -1 with
// 21600000 ms gives -1.25. Adding a time to a date as plain numbers would go wrong there, which is
// why callers combine the two through this function.
TDateTime FromStamp(qint64 day, qint64 msec)
{
    qint64 t = day * MSecsPerDay;
    t = t >= 0 ? t + msec : t - msec;
    return double(t) / double(MSecsPerDay);
}

// Milliseconds on a continuous time line (also before 1899-12-30).
qint64 ToTimeline(const Stamp& s)
{
    // Here the time is added whatever the sign of the day, so later moments have larger numbers:
    // -1.25 becomes -64800000, six hours after the start of day -1.
    return s.day * MSecsPerDay + s.msec;
}

// Splits with rounding down, so that the time of day is not negative: -64800000 gives first day 0
// and -64800000 ms, then day -1 and 21600000 ms, which is -1.25 again.
TDateTime FromTimeline(qint64 t)
{
    qint64 day = t / MSecsPerDay;
    qint64 msec = t % MSecsPerDay;
    if (msec < 0) {
        msec += MSecsPerDay;
        --day;
    }
    return FromStamp(day, msec);
}

// Shifts on the time line and not on the number itself. An hour added to -1.25 must lead from
// 06:00 to 07:00, though the number gets smaller by it. A value ToStamp refuses gives NullDate.
TDateTime ShiftMSecs(TDateTime value, qint64 msecs)
{
    Stamp s;
    if (!ToStamp(value, s))
        return NullDate;
    return FromTimeline(ToTimeline(s) + msecs);
}

bool ValidDate(int year, int month, int day)
{
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= DaysInAMonth(year, month);
}

// Monday = 1; 1899-12-30 was a Saturday.
int IsoWeekday(qint64 serial)
{
    // The second modulo lifts the negative remainders of days before 1899-12-30 into 0 to 6.
    const int w = int(((serial % 7) + 7) % 7);
    // Serial 0 gives (0 + 5) % 7 + 1 = 6, Saturday; serial 2 gives 1, Monday.
    return (w + 5) % 7 + 1;
}

} // namespace

// Null is NaN, which is not equal even to itself, so comparing with == cannot find it. Zero is no
// null value but midnight of 1899-12-30.
bool IsNullDate(TDateTime value)
{
    return std::isnan(value);
}

bool IsLeapYear(int year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// A month outside 1 to 12 has 0 days. ValidDate and DaysInMonth count on this, the latter because
// DecodeDate reports month 0 for a value it cannot decode.
int DaysInAMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

int DaysInMonth(int year, int month)
{
    return DaysInAMonth(year, month);
}

int DaysInMonth(TDateTime value)
{
    int y, m, d;
    DecodeDate(value, y, m, d);
    return DaysInAMonth(y, m);
}

// Takes the years 1 to 9999 and leaves value untouched when it returns false.
bool TryEncodeDate(int year, int month, int day, TDateTime& value)
{
    if (!ValidDate(year, month, day))
        return false;
    value = double(DaysFromCivil(year, month, day));
    return true;
}

// The result is a fraction of day 0, at least 0 and below 1. Neither 24:00 nor a leap second
// (second 60) is accepted.
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& value)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
        msec > 999)
        return false;
    value = FromStamp(0, ((qint64(hour) * 60 + minute) * 60 + second) * 1000 + msec);
    return true;
}

// The two encoded parts serve as the check, and value is written only when both pass. The time
// encoded alone is not added to the date: before 1899-12-30 it has to be subtracted, which
// FromStamp sees to.
bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec,
                       TDateTime& value)
{
    TDateTime date = 0;
    TDateTime time = 0;
    if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, minute, second, msec, time))
        return false;
    value = FromStamp(qint64(date), ((qint64(hour) * 60 + minute) * 60 + second) * 1000 + msec);
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime value = 0;
    if (!TryEncodeDate(year, month, day, value))
        throw EConvertError(QStringLiteral("Ungültiges Argument für Datumscodierung"));
    return value;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec)
{
    TDateTime value = 0;
    if (!TryEncodeTime(hour, minute, second, msec, value))
        throw EConvertError(QStringLiteral("Ungültiges Argument für Zeitcodierung"));
    return value;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec)
{
    // These two calls are made for their exceptions, so that the message names the part that is
    // wrong, date or time. After them TryEncodeDateTime has nothing left to refuse.
    EncodeDate(year, month, day);
    EncodeTime(hour, minute, second, msec);
    TDateTime value = 0;
    TryEncodeDateTime(year, month, day, hour, minute, second, msec, value);
    return value;
}

// Gives 0 for all three parts when the value is null or out of range. No real month or day is 0,
// so callers can tell the failure by them.
void DecodeDate(TDateTime value, int& year, int& month, int& day)
{
    Stamp s;
    if (!ToStamp(value, s)) {
        year = month = day = 0;
        return;
    }
    CivilFromDays(s.day, year, month, day);
}

// A value that cannot be decoded gives 0:00:00.000 and looks like midnight here; a caller that has
// to tell them apart must test the value itself.
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec)
{
    Stamp s;
    if (!ToStamp(value, s)) {
        hour = minute = second = msec = 0;
        return;
    }
    hour = int(s.msec / 3600000);
    minute = int(s.msec / 60000 % 60);
    second = int(s.msec / 1000 % 60);
    msec = int(s.msec % 1000);
}

void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute, int& second,
                    int& msec)
{
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, minute, second, msec);
}

TDateTime Now()
{
    return Clock().Now();
}

TDateTime Date()
{
    return DateOf(Now());
}

TDateTime Time()
{
    return TimeOf(Now());
}

// Cuts at the Stamp and not with a floor: -1.25 gives -1, its own day, where rounding down would
// give -2.
TDateTime DateOf(TDateTime value)
{
    Stamp s;
    return ToStamp(value, s) ? FromStamp(s.day, 0) : NullDate;
}

// The result is not negative, also for dates before 1899-12-30: -1.25 gives 0.25.
TDateTime TimeOf(TDateTime value)
{
    Stamp s;
    return ToStamp(value, s) ? FromStamp(0, s.msec) : NullDate;
}

int YearOf(TDateTime value)
{
    int y, m, d;
    DecodeDate(value, y, m, d);
    return y;
}

int MonthOf(TDateTime value)
{
    int y, m, d;
    DecodeDate(value, y, m, d);
    return m;
}

int DayOf(TDateTime value)
{
    int y, m, d;
    DecodeDate(value, y, m, d);
    return d;
}

int HourOf(TDateTime value)
{
    int h, n, s, ms;
    DecodeTime(value, h, n, s, ms);
    return h;
}

int MinuteOf(TDateTime value)
{
    int h, n, s, ms;
    DecodeTime(value, h, n, s, ms);
    return n;
}

int SecondOf(TDateTime value)
{
    int h, n, s, ms;
    DecodeTime(value, h, n, s, ms);
    return s;
}

int MilliSecondOf(TDateTime value)
{
    int h, n, s, ms;
    DecodeTime(value, h, n, s, ms);
    return ms;
}

// Numbered as in ISO 8601, Monday = 1 to Sunday = 7; 0 for a value without a date.
int DayOfTheWeek(TDateTime value)
{
    Stamp s;
    return ToStamp(value, s) ? IsoWeekday(s.day) : 0;
}

// Numbered from Sunday = 1 to Saturday = 7: ISO 7 gives 7 % 7 + 1 = 1 and ISO 1 gives 2. 0 stands
// for a value without a date.
int DayOfWeek(TDateTime value)
{
    Stamp s;
    return ToStamp(value, s) ? IsoWeekday(s.day) % 7 + 1 : 0;
}

int WeekOfTheYear(TDateTime value)
{
    int isoYear = 0;
    return WeekOfTheYear(value, isoYear);
}

// isoYear can differ from the calendar year at either end of a year. 2024-12-30 is a Monday whose
// Thursday is 2025-01-02, so it lies in week 1 of 2025; 2021-01-01 has the Thursday 2020-12-31 and
// lies in week 53 of 2020.
int WeekOfTheYear(TDateTime value, int& isoYear)
{
    Stamp s;
    if (!ToStamp(value, s)) {
        isoYear = 0;
        return 0;
    }
    // The week belongs to the year that holds its Thursday.
    const qint64 thursday = s.day - (IsoWeekday(s.day) - 1) + 3;
    int m, d;
    CivilFromDays(thursday, isoYear, m, d);
    return int((thursday - DaysFromCivil(isoYear, 1, 1)) / 7 + 1);
}

TDateTime IncDay(TDateTime value, int days)
{
    return ShiftMSecs(value, qint64(days) * MSecsPerDay);
}

TDateTime IncWeek(TDateTime value, int weeks)
{
    return ShiftMSecs(value, qint64(weeks) * 7 * MSecsPerDay);
}

// Keeps the time of day and shortens the day to the length of the target month: 31 January 2024
// plus one month is 29 February 2024. One month back from there is 29 January, so the steps do not
// cancel out. A null value stays null, but a result outside the years 1 to 9999 throws
// EConvertError.
TDateTime IncMonth(TDateTime value, int months)
{
    Stamp s;
    if (!ToStamp(value, s))
        return NullDate;
    int y, m, d;
    CivilFromDays(s.day, y, m, d);
    // Months counted from January of year 0, so a change of year needs no case of its own: 2024 *
    // 12 + 0 + 1 = 24289 is year 2024, month 2.
    qint64 index = qint64(y) * 12 + (m - 1) + months;
    // Rounds down for negative counts, so that nm below stays within 1 to 12.
    qint64 ny = index >= 0 ? index / 12 : (index - 11) / 12;
    const int nm = int(index - ny * 12) + 1;
    // The clamp leaves a year that is out of range still out of range, but small enough for an
    // int, so EncodeDate refuses it.
    const TDateTime date =
        EncodeDate(int(std::clamp<qint64>(ny, -1, 10000)), nm, qMin(d, DaysInAMonth(int(ny), nm)));
    return FromStamp(qint64(date), s.msec);
}

// As it goes by months, 29 February 2024 plus one year is 28 February 2025.
TDateTime IncYear(TDateTime value, int years)
{
    return IncMonth(value, years * 12);
}

TDateTime IncHour(TDateTime value, qint64 hours)
{
    return ShiftMSecs(value, hours * 3600000);
}

TDateTime IncMinute(TDateTime value, qint64 minutes)
{
    return ShiftMSecs(value, minutes * 60000);
}

TDateTime IncSecond(TDateTime value, qint64 seconds)
{
    return ShiftMSecs(value, seconds * 1000);
}

// Counts full spans of 24 hours, not changes of date: from 23:00 to 01:00 on the next day is 0.
// The order of the arguments does not matter, and 0 is also the answer when either value is null.
int DaysBetween(TDateTime a, TDateTime b)
{
    Stamp sa, sb;
    if (!ToStamp(a, sa) || !ToStamp(b, sb))
        return 0;
    return int(std::llabs(ToTimeline(sa) - ToTimeline(sb)) / MSecsPerDay);
}

TDateTime StartOfTheDay(TDateTime value)
{
    return DateOf(value);
}

// The last millisecond of the day, 23:59:59.999, so that a range tested with <= takes in the whole
// day at the precision used here.
TDateTime EndOfTheDay(TDateTime value)
{
    Stamp s;
    return ToStamp(value, s) ? FromStamp(s.day, MSecsPerDay - 1) : NullDate;
}

// Weeks run from Monday to Sunday, as in WeekOfTheYear.
TDateTime StartOfTheWeek(TDateTime value)
{
    Stamp s;
    return ToStamp(value, s) ? FromStamp(s.day - (IsoWeekday(s.day) - 1), 0) : NullDate;
}

TDateTime EndOfTheWeek(TDateTime value)
{
    Stamp s;
    return ToStamp(value, s) ? FromStamp(s.day - IsoWeekday(s.day) + 7, MSecsPerDay - 1) : NullDate;
}

// Null passes through as null, but a value whose year lies outside 1 to 9999 makes EncodeDate
// throw. The week and day functions above do not throw in that case.
TDateTime StartOfTheMonth(TDateTime value)
{
    int y, m, d;
    if (IsNullDate(value))
        return NullDate;
    DecodeDate(value, y, m, d);
    return EncodeDate(y, m, 1);
}

TDateTime EndOfTheMonth(TDateTime value)
{
    int y, m, d;
    if (IsNullDate(value))
        return NullDate;
    DecodeDate(value, y, m, d);
    return EndOfTheDay(EncodeDate(y, m, DaysInAMonth(y, m)));
}

TDateTime StartOfTheYear(TDateTime value)
{
    if (IsNullDate(value))
        return NullDate;
    return EncodeDate(YearOf(value), 1, 1);
}

TDateTime EndOfTheYear(TDateTime value)
{
    if (IsNullDate(value))
        return NullDate;
    return EndOfTheDay(EncodeDate(YearOf(value), 12, 31));
}

// Compares the day and leaves the time out. A value that cannot be decoded sorts before every real
// date, and two of them are equal, so sorting gets a consistent order where comparing NaN directly
// would not.
int CompareDate(TDateTime a, TDateTime b)
{
    Stamp sa, sb;
    const bool va = ToStamp(a, sa);
    const bool vb = ToStamp(b, sb);
    if (!va || !vb)
        return va == vb ? 0 : va ? 1 : -1;
    return sa.day < sb.day ? -1 : sa.day > sb.day ? 1 : 0;
}

// By the rule of CompareDate two null values count as the same date.
bool SameDate(TDateTime a, TDateTime b)
{
    return CompareDate(a, b) == 0;
}

// ---- Qt conversions ----

QDate ToQDate(TDateTime value)
{
    // A value beyond the range of ToStamp is caught later: it decodes to 0, 0, 0, from which Qt
    // makes an invalid QDate.
    if (IsNullDate(value))
        return {};
    int y, m, d;
    DecodeDate(value, y, m, d);
    return QDate(y, m, d);
}

QTime ToQTime(TDateTime value)
{
    Stamp s;
    if (!ToStamp(value, s))
        return {};
    return QTime::fromMSecsSinceStartOfDay(int(s.msec));
}

QDateTime ToQDateTime(TDateTime value)
{
    if (IsNullDate(value))
        return {};
    // Local time, like the date-time values read from the database.
    return QDateTime(ToQDate(value), ToQTime(value));
}

TDateTime FromQDate(const QDate& date)
{
    if (!date.isValid())
        return NullDate;
    return double(DaysFromCivil(date.year(), date.month(), date.day()));
}

TDateTime FromQTime(const QTime& time)
{
    if (!time.isValid())
        return NullDate;
    return FromStamp(0, time.msecsSinceStartOfDay());
}

// Takes the date and the clock time as dateTime itself shows them. Nothing is converted, so a
// value in UTC keeps its UTC reading.
TDateTime FromQDateTime(const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        return NullDate;
    const QDate date = dateTime.date();
    return FromStamp(DaysFromCivil(date.year(), date.month(), date.day()),
                     dateTime.time().msecsSinceStartOfDay());
}

// Null becomes an empty QVariant, which VariantToDateTime reads back as null.
QVariant DateTimeToVariant(TDateTime value)
{
    if (IsNullDate(value))
        return {};
    return QVariant(ToQDateTime(value));
}

// Accepts Qt dates and times, numbers and text. Empty input gives NullDate, but text that is
// neither a date nor a time throws EConvertError through StrToDateTime.
TDateTime VariantToDateTime(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return NullDate;
    switch (value.typeId()) {
    case QMetaType::QDate:
        return FromQDate(value.toDate());
    case QMetaType::QTime:
        return FromQTime(value.toTime());
    case QMetaType::QDateTime:
        return FromQDateTime(value.toDateTime());
    // A number is taken as a serial value as it stands, days with the time as fraction.
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toDouble();
    default:
        break;
    }
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return NullDate;
    // Text such as "2024-01-31 08:15:00.250" is tried first with year, month and day in that
    // order, independent of the default settings. OrderOf looks at the first letter of the
    // pattern, so the leading "y" is what sets the order.
    TFormatSettings iso;
    iso.DateSeparator = QLatin1Char('-');
    iso.DecimalSeparator = QLatin1Char('.');
    iso.ShortDateFormat = QStringLiteral("yyyy-mm-dd");
    TDateTime result = 0;
    if (text.count(QLatin1Char('-')) >= 2 && TryStrToDateTime(text, result, iso))
        return result;
    return StrToDateTime(text);
}

// ---- Formatting ----

namespace {

// Walks a pattern once and appends to m_out. It keeps a reference to the settings, which must
// therefore outlive it.
class DateTimeFormatter
{
public:
    DateTimeFormatter(TDateTime value, const TFormatSettings& settings) : m_settings(settings)
    {
        DecodeDateTime(value, m_year, m_month, m_day, m_hour, m_minute, m_second, m_msec);
        m_weekday = DayOfWeek(value);
    }

    QString Result() const { return m_out; }

    // Calls itself for the tokens that stand for a whole pattern of the settings, with level
    // counting the depth. Without that limit a pattern containing "c" or "ddddd" could lead back
    // to itself without end.
    void Append(QStringView format, int level)
    {
        // Standard patterns may refer to each other once, no deeper.
        if (level >= 2)
            return;
        qsizetype i = 0;
        const qsizetype n = format.size();
        while (i < n) {
            const QChar starter = format[i++];
            QChar token = starter.unicode() < 128 ? starter.toUpper() : starter;
            if (token >= QLatin1Char('A') && token <= QLatin1Char('Z')) {
                // After an hour "m" means minutes, otherwise months. m_lastToken remembers letters
                // only, so the colon in "hh:mm" does not come between them; a second "mm" after
                // that is the month again, since the last token is then "N".
                if (token == QLatin1Char('M') && m_lastToken == QLatin1Char('H'))
                    token = QLatin1Char('N');
                m_lastToken = token;
            }
            // Takes the rest of a run of the same character and returns its length. It moves i and
            // compares with the letter as written, so "dD" is two tokens of one letter each.
            auto count = [&]() {
                int c = 1;
                while (i < n && format[i] == starter) {
                    ++i;
                    ++c;
                }
                return c;
            };
            switch (token.unicode()) {
            case 'Y': {
                const int c = count();
                if (c <= 2)
                    Number(m_year % 100, 2);
                else
                    Number(m_year, 4);
                break;
            }
            case 'M': {
                const int c = count();
                if (c <= 2)
                    Number(m_month, c);
                else if (m_month >= 1)
                    m_out += QString::fromUtf8(c == 3 ? ShortMonthNames[m_month - 1]
                                                      : LongMonthNames[m_month - 1]);
                break;
            }
            case 'D': {
                const int c = count();
                // One or two letters give the number, three and four the weekday's name, five the
                // short date pattern and six or more the long one.
                if (c <= 2)
                    Number(m_day, c);
                else if (c <= 4) {
                    // The weekday is 0 when the value could not be decoded; the test keeps the
                    // index from falling before the table.
                    if (m_weekday >= 1)
                        m_out += QString::fromUtf8(c == 3 ? ShortDayNames[m_weekday - 1]
                                                          : LongDayNames[m_weekday - 1]);
                } else
                    Append(c == 5 ? m_settings.ShortDateFormat : m_settings.LongDateFormat, level + 1);
                break;
            }
            case 'H': {
                const int c = count();
                int hour = m_hour;
                // i already stands after the hour token, so only what follows it is looked at.
                // With "h:nn am/pm" 14:05 becomes "2:05 pm", and the hour 0 is written as 12.
                if (TwelveHourClockFollows(format.mid(i))) {
                    if (hour == 0)
                        hour = 12;
                    else if (hour > 12)
                        hour -= 12;
                }
                Number(hour, qMin(c, 2));
                break;
            }
            case 'N':
                Number(m_minute, qMin(count(), 2));
                break;
            case 'S':
                Number(m_second, qMin(count(), 2));
                break;
            case 'Z':
                Number(m_msec, qMin(count(), 3));
                break;
            case 'T':
                Append(count() == 1 ? m_settings.ShortTimeFormat : m_settings.LongTimeFormat, level + 1);
                break;
            case 'A':
                AmPm(format, i, starter);
                break;
            case 'C':
                count();
                Append(m_settings.ShortDateFormat, level + 1);
                // Midnight counts as a date without a time and is left out. Milliseconds alone do
                // not bring the time back.
                if (m_hour != 0 || m_minute != 0 || m_second != 0) {
                    m_out += QLatin1Char(' ');
                    Append(m_settings.LongTimeFormat, level + 1);
                }
                break;
            case '/':
                // "/" and ":" are placeholders for the separators of the settings; a null
                // separator writes nothing.
                if (!m_settings.DateSeparator.isNull())
                    m_out += m_settings.DateSeparator;
                break;
            case ':':
                if (!m_settings.TimeSeparator.isNull())
                    m_out += m_settings.TimeSeparator;
                break;
            case '"':
            case '\'': {
                const qsizetype start = i;
                // Quoted text is copied as it is, up to the same kind of quote. Without a closing
                // quote it runs to the end of the pattern.
                while (i < n && format[i] != starter)
                    ++i;
                m_out += format.mid(start, i - start);
                if (i < n)
                    ++i;
                break;
            }
            default:
                m_out += starter;
                break;
            }
        }
    }

private:
    void Number(int value, int digits)
    {
        m_out += QString::number(value).rightJustified(digits, QLatin1Char('0'));
    }

    static bool StartsWith(QStringView text, const char* what)
    {
        return text.startsWith(QLatin1String(what), Qt::CaseInsensitive);
    }

    // An hour is written on the 12-hour clock when an am/pm marker follows before the
    // next hour token.
    static bool TwelveHourClockFollows(QStringView rest)
    {
        QChar quote;
        for (qsizetype i = 0; i < rest.size(); ++i) {
            const QChar c = rest[i];
            // Letters inside quotes are text, so an "a" or "h" there must not decide about the
            // clock.
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                quote = c;
            } else if (c == QLatin1Char('h') || c == QLatin1Char('H')) {
                return false;
            } else if (c == QLatin1Char('a') || c == QLatin1Char('A')) {
                // The first "a" outside quotes decides: "aaa" is a weekday name and leaves the
                // hour on the 24-hour clock.
                const QStringView p = rest.mid(i);
                return StartsWith(p, "am/pm") || StartsWith(p, "a/p") || StartsWith(p, "ampm");
            }
        }
        return false;
    }

    void AmPm(QStringView format, qsizetype& i, QChar starter)
    {
        // The caller has already stepped past the first letter, so the text starts at i - 1, and i
        // then moves on by one less than the length of the marker.
        const QStringView p = format.mid(i - 1);
        const bool pm = m_hour >= 12;
        if (StartsWith(p, "am/pm")) {
            // Copied from the pattern and not from a constant, so the marker keeps its case:
            // "AM/PM" gives "PM".
            m_out += p.mid(pm ? 3 : 0, 2);
            i += 4;
        } else if (StartsWith(p, "a/p")) {
            m_out += p.mid(pm ? 2 : 0, 1);
            i += 2;
        } else if (StartsWith(p, "ampm")) {
            // Must be tested before "aaa": otherwise "aaaa" would give the short name and a
            // left-over "a".
            i += 3; // the German morning and afternoon markers are empty
        } else if (StartsWith(p, "aaaa")) {
            if (m_weekday >= 1)
                m_out += QString::fromUtf8(LongDayNames[m_weekday - 1]);
            i += 3;
        } else if (StartsWith(p, "aaa")) {
            if (m_weekday >= 1)
                m_out += QString::fromUtf8(ShortDayNames[m_weekday - 1]);
            i += 2;
        } else {
            m_out += starter;
        }
    }

    const TFormatSettings& m_settings;
    int m_year = 0, m_month = 0, m_day = 0, m_hour = 0, m_minute = 0, m_second = 0, m_msec = 0;
    int m_weekday = 0;
    QChar m_lastToken = QLatin1Char(' ');
    QString m_out;
};

} // namespace

QString FormatDateTime(const QString& format, TDateTime value)
{
    return FormatDateTime(format, value, DefaultFormatSettings());
}

QString FormatDateTime(const QString& format, TDateTime value, const TFormatSettings& settings)
{
    // Formatting "no date" gives an empty text instead of a made-up date.
    if (IsNullDate(value))
        return {};
    DateTimeFormatter formatter(value, settings);
    // An empty pattern means "c": the short date, and the time unless it is midnight.
    formatter.Append(format.isEmpty() ? QStringView(u"c") : QStringView(format), 0);
    return formatter.Result();
}

QString DateToStr(TDateTime value)
{
    return FormatDateTime(DefaultFormatSettings().ShortDateFormat, value);
}

QString TimeToStr(TDateTime value)
{
    return FormatDateTime(DefaultFormatSettings().LongTimeFormat, value);
}

QString DateTimeToStr(TDateTime value)
{
    return FormatDateTime(QStringLiteral("c"), value);
}

// ---- Parsing ----

namespace {

// A reading position in a text it does not own, so the text must outlive it. The reading methods
// skip blanks first, but AtEnd does not: whoever wants to allow blanks at the end has to call
// SkipBlanks before asking.
class Scanner
{
public:
    explicit Scanner(QStringView text) : m_text(text) {}

    bool AtEnd() const { return m_pos >= m_text.size(); }
    qsizetype Pos() const { return m_pos; }
    void SetPos(qsizetype pos) { m_pos = pos; }
    bool NextIs(QChar c)
    {
        SkipBlanks();
        return !AtEnd() && m_text[m_pos] == c;
    }

    void SkipBlanks()
    {
        while (!AtEnd() && m_text[m_pos].isSpace())
            ++m_pos;
    }

    bool Char(QChar c)
    {
        SkipBlanks();
        if (AtEnd() || m_text[m_pos] != c)
            return false;
        ++m_pos;
        return true;
    }

    QStringView Digits()
    {
        SkipBlanks();
        const qsizetype start = m_pos;
        while (!AtEnd() && m_text[m_pos] >= QLatin1Char('0') && m_text[m_pos] <= QLatin1Char('9'))
            ++m_pos;
        return m_text.mid(start, m_pos - start);
    }

    // Up to four digits; `length` tells a two-digit year from a four-digit one.
    bool Number(int& value, int& length)
    {
        const qsizetype start = m_pos;
        const QStringView digits = Digits();
        // Puts the position back when the number is missing or has more than four digits, so the
        // caller can try another reading from the same place.
        if (digits.isEmpty() || digits.size() > 4) {
            m_pos = start;
            return false;
        }
        value = digits.toInt();
        length = int(digits.size());
        return true;
    }

private:
    QStringView m_text;
    qsizetype m_pos = 0;
};

enum class DateOrder
{
    DMY,
    MDY,
    YMD
};

// The first of the letters y, m and d in the pattern settles the order, in either case. A pattern
// with none of them is read as day, month, year.
DateOrder OrderOf(const QString& shortDateFormat)
{
    for (const QChar c : shortDateFormat) {
        switch (c.toUpper().unicode()) {
        case 'Y':
            return DateOrder::YMD;
        case 'M':
            return DateOrder::MDY;
        case 'D':
            return DateOrder::DMY;
        default:
            break;
        }
    }
    return DateOrder::DMY;
}

// Reads a date from the front of the text and may leave the time unread behind it; the caller
// checks what remains. The year can be missing, the day and month cannot.
bool ScanDate(Scanner& sc, TDateTime& value, const TFormatSettings& fs)
{
    const QChar sep = fs.DateSeparator;
    int n1 = 0, n2 = 0, n3 = 0, l1 = 0, l2 = 0, l3 = 0;
    if (!sc.Number(n1, l1) || !sc.Char(sep) || !sc.Number(n2, l2))
        return false;
    const DateOrder order = OrderOf(fs.ShortDateFormat);
    int y = 0, m = 0, d = 0, yearLength = 4;
    const bool thirdSeparator = sc.Char(sep);
    const qsizetype yearPos = sc.Pos();
    // In "1.2. 8:15" the number after the separator is the hour, not the year.
    if (thirdSeparator && sc.Number(n3, l3) && sc.NextIs(fs.TimeSeparator)) {
        // Goes back to before the hour, for ScanTime to read it, and clears l3, which marks the
        // year as not given.
        sc.SetPos(yearPos);
        l3 = 0;
    }
    if (thirdSeparator && l3 > 0) {
        switch (order) {
        case DateOrder::DMY:
            d = n1, m = n2, y = n3, yearLength = l3;
            break;
        case DateOrder::MDY:
            m = n1, d = n2, y = n3, yearLength = l3;
            break;
        case DateOrder::YMD:
            y = n1, m = n2, d = n3, yearLength = l1;
            break;
        }
        // Only years of one or two digits are moved into the window; three digits are the year as
        // typed, so "123" is the year 123.
        if (yearLength <= 2)
            y = ExpandTwoDigitYear(y, fs);
    } else {
        // Day and month only ("1.2" or "1.2."): the current year.
        y = YearOf(Now());
        if (order == DateOrder::DMY)
            d = n1, m = n2;
        else
            m = n1, d = n2;
    }
    // Allows a separator after a complete date, as in "1.2.2024.". In "1.2." that separator has
    // been read already, so a second one stays in the text and makes it invalid.
    if (!thirdSeparator || l3 > 0)
        sc.Char(sep);
    sc.SkipBlanks();
    return TryEncodeDate(y, m, d, value);
}

// Minutes, seconds and the fraction may each be left out from the end, so "8" is 8:00. A separator
// with no number after it is refused.
bool ScanTime(Scanner& sc, TDateTime& value, const TFormatSettings& fs)
{
    int hour = 0, minute = 0, second = 0, msec = 0, length = 0;
    if (!sc.Number(hour, length))
        return false;
    if (sc.Char(fs.TimeSeparator)) {
        if (!sc.Number(minute, length))
            return false;
        if (sc.Char(fs.TimeSeparator)) {
            if (!sc.Number(second, length))
                return false;
            if (sc.Char(fs.DecimalSeparator)) {
                // Fractions of a second, read as such: ",5" is 500 ms.
                const QStringView digits = sc.Digits();
                if (digits.isEmpty())
                    return false;
                // Filled up with zeros and cut to three digits: "25" becomes "2500" and then 250
                // ms, while "1239" is cut to 123 ms without rounding.
                msec = (digits.left(3).toString() + QStringLiteral("00")).left(3).toInt();
            }
        }
    }
    sc.SkipBlanks();
    return TryEncodeTime(hour, minute, second, msec, value);
}

[[noreturn]] void Invalid(const char* message, const QString& text)
{
    throw EConvertError(QString::fromUtf8(message).arg(text));
}

} // namespace

int ExpandTwoDigitYear(int year)
{
    return ExpandTwoDigitYear(year, DefaultFormatSettings());
}

int ExpandTwoDigitYear(int year, const TFormatSettings& settings)
{
    // The classic sliding window. With the default of 50 a year falls into (current year - 50)
    // ... (current year + 49), e.g. in 2026 "75" is 2075 and "76" is 1976.
    const int window = settings.TwoDigitYearCenturyWindow;
    // The first year of the window. With a window of 99 in 2026 it is 1927, so the results run
    // from 1927 to 2026. A negative window counts as 0.
    const int centuryBase = YearOf(Now()) - qMax(window, 0);
    // Puts the year into the century of centuryBase first; the step below lifts it by 100 if it
    // then lies before the window.
    year += centuryBase / 100 * 100;
    // With a window of 0 nothing is lifted: the year stays in the current century, even when it
    // has passed.
    if (window > 0 && year < centuryBase)
        year += 100;
    return year;
}

bool TryStrToDate(const QString& text, TDateTime& value)
{
    return TryStrToDate(text, value, DefaultFormatSettings());
}

bool TryStrToDate(const QString& text, TDateTime& value, const TFormatSettings& settings)
{
    Scanner sc(text);
    // Read into a local first, since a good date followed by other text is still refused, and
    // value must then stay as it was.
    TDateTime date = 0;
    if (!ScanDate(sc, date, settings) || !sc.AtEnd())
        return false;
    value = date;
    return true;
}

TDateTime StrToDate(const QString& text)
{
    return StrToDate(text, DefaultFormatSettings());
}

TDateTime StrToDate(const QString& text, const TFormatSettings& settings)
{
    TDateTime value = 0;
    if (!TryStrToDate(text, value, settings))
        Invalid("'%1' ist kein gültiges Datum", text);
    return value;
}

bool TryStrToTime(const QString& text, TDateTime& value)
{
    return TryStrToTime(text, value, DefaultFormatSettings());
}

bool TryStrToTime(const QString& text, TDateTime& value, const TFormatSettings& settings)
{
    Scanner sc(text);
    TDateTime time = 0;
    if (!ScanTime(sc, time, settings) || !sc.AtEnd())
        return false;
    value = time;
    return true;
}

TDateTime StrToTime(const QString& text)
{
    return StrToTime(text, DefaultFormatSettings());
}

TDateTime StrToTime(const QString& text, const TFormatSettings& settings)
{
    TDateTime value = 0;
    if (!TryStrToTime(text, value, settings))
        Invalid("'%1' ist keine gültige Zeit", text);
    return value;
}

bool TryStrToDateTime(const QString& text, TDateTime& value)
{
    return TryStrToDateTime(text, value, DefaultFormatSettings());
}

// Accepts a date, a date with a time, or a time alone, which falls on day 0. "8:15" has no date
// separator after its first number, so it ends up in the last line and is read again from the
// start as a time.
bool TryStrToDateTime(const QString& text, TDateTime& value, const TFormatSettings& settings)
{
    Scanner sc(text);
    TDateTime date = 0;
    if (ScanDate(sc, date, settings)) {
        TDateTime time = 0;
        if (sc.AtEnd() || (ScanTime(sc, time, settings) && sc.AtEnd())) {
            Stamp s;
            // Takes the milliseconds out of the time again, so that FromStamp can join them to the
            // date with the right sign for dates before 1899-12-30.
            ToStamp(time, s);
            value = FromStamp(qint64(date), s.msec);
            return true;
        }
    }
    return TryStrToTime(text, value, settings);
}

TDateTime StrToDateTime(const QString& text)
{
    return StrToDateTime(text, DefaultFormatSettings());
}

TDateTime StrToDateTime(const QString& text, const TFormatSettings& settings)
{
    TDateTime value = 0;
    if (!TryStrToDateTime(text, value, settings))
        Invalid("'%1' ist kein gültiger Datums- und Zeitwert", text);
    return value;
}
