#pragma once

#include "platform/sysutils.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>

#include <limits>

// Days since 1899-12-30; the fraction is the time of day. Before that day the value is
// negative and the fraction still counts forward from midnight: -1.25 is 29.12.1899 06:00.
// NaN means "no date".
using TDateTime = double;

constexpr TDateTime NullDate = std::numeric_limits<double>::quiet_NaN();
bool IsNullDate(TDateTime value);

// Every decoding function first rounds the value to whole milliseconds and then splits it,
// so 23:59:59.9995 is midnight of the next day everywhere, never "24:00" on the old day.

// The day number of a date of the proleptic Gregorian calendar, without checking it (inline:
// readers of large results convert every date with it).
constexpr qint64 DateTimeUnixEpochSerial = 25569; // 1970-01-01
inline qint64 DaysFromCivil(qint64 y, int m, int d)
{
    y -= m <= 2 ? 1 : 0;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + DateTimeUnixEpochSerial;
}

bool IsLeapYear(int year);
int DaysInAMonth(int year, int month);
int DaysInMonth(int year, int month);
int DaysInMonth(TDateTime value);

// Encoding throws EConvertError for an impossible date or time (years 1 to 9999).
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec);
bool TryEncodeDate(int year, int month, int day, TDateTime& value);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& value);
bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec,
                       TDateTime& value);

// NaN decodes to all zeros.
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);
void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute, int& second,
                    int& msec);

// The workstation's clock (see clock.h).
TDateTime Now();
TDateTime Date();
TDateTime Time();

TDateTime DateOf(TDateTime value);
TDateTime TimeOf(TDateTime value);

int YearOf(TDateTime value);
int MonthOf(TDateTime value);
int DayOf(TDateTime value);
int HourOf(TDateTime value);
int MinuteOf(TDateTime value);
int SecondOf(TDateTime value);
int MilliSecondOf(TDateTime value);

int DayOfTheWeek(TDateTime value); // Monday = 1 ... Sunday = 7
int DayOfWeek(TDateTime value);    // Sunday = 1 ... Saturday = 7
// ISO 8601 week; the week-year differs from the calendar year around New Year.
int WeekOfTheYear(TDateTime value);
int WeekOfTheYear(TDateTime value, int& isoYear);

// Arithmetic moves along the time line (also correct before 1899-12-30); NaN stays NaN.
TDateTime IncDay(TDateTime value, int days = 1);
TDateTime IncWeek(TDateTime value, int weeks = 1);
// Keeps the time of day; a day beyond the new month's end becomes its last day.
TDateTime IncMonth(TDateTime value, int months = 1);
TDateTime IncYear(TDateTime value, int years = 1);
TDateTime IncHour(TDateTime value, qint64 hours = 1);
TDateTime IncMinute(TDateTime value, qint64 minutes = 1);
TDateTime IncSecond(TDateTime value, qint64 seconds = 1);

// Whole days between two moments (partial days dropped); 0 when one is NaN.
int DaysBetween(TDateTime a, TDateTime b);

TDateTime StartOfTheDay(TDateTime value);
TDateTime EndOfTheDay(TDateTime value);    // 23:59:59.999
TDateTime StartOfTheWeek(TDateTime value); // Monday
TDateTime EndOfTheWeek(TDateTime value);   // Sunday 23:59:59.999
TDateTime StartOfTheMonth(TDateTime value);
TDateTime EndOfTheMonth(TDateTime value);
TDateTime StartOfTheYear(TDateTime value);
TDateTime EndOfTheYear(TDateTime value);

// Compares the calendar days only: -1, 0 or 1. NaN sorts before every date.
int CompareDate(TDateTime a, TDateTime b);
bool SameDate(TDateTime a, TDateTime b);

// Conversions to Qt types: NaN <-> null/invalid. Qt values are taken as wall-clock time
// (date and time fields), never shifted between time zones.
QDate ToQDate(TDateTime value);
QTime ToQTime(TDateTime value);
QDateTime ToQDateTime(TDateTime value);
TDateTime FromQDate(const QDate& date);
TDateTime FromQTime(const QTime& time);
TDateTime FromQDateTime(const QDateTime& dateTime);
QVariant DateTimeToVariant(TDateTime value);
// Accepts null, QDate, QTime, QDateTime, numbers (day counts) and texts in the database's
// form ("yyyy-mm-dd[ hh:nn:ss]") or the German input form; empty text gives NaN.
TDateTime VariantToDateTime(const QVariant& value);

// Tokens: d dd ddd dddd ddddd dddddd, m mm mmm mmmm, yy yyyy, h hh, n nn, s ss, z zzz,
// t tt, c, am/pm a/p ampm, "/" and ":" separators, text in quotes. "m" right after an
// "h" token means minutes. Day and month names are always German. NaN gives "".
QString FormatDateTime(const QString& format, TDateTime value);
QString FormatDateTime(const QString& format, TDateTime value, const TFormatSettings& settings);

QString DateToStr(TDateTime value);     // dd.mm.yyyy
QString TimeToStr(TDateTime value);     // hh:nn:ss
QString DateTimeToStr(TDateTime value); // date, and the time unless it is midnight

// The year a two-digit year (0 to 99) typed by a user stands for, in the settings' window
// around the current year.
int ExpandTwoDigitYear(int year);
int ExpandTwoDigitYear(int year, const TFormatSettings& settings);

// German input: "1.2.2024", "01.02.24", "1.2." (current year); times "10", "10:30",
// "10:30:15". Errors throw EConvertError with the German text of the failed value.
TDateTime StrToDate(const QString& text);
TDateTime StrToDate(const QString& text, const TFormatSettings& settings);
bool TryStrToDate(const QString& text, TDateTime& value);
bool TryStrToDate(const QString& text, TDateTime& value, const TFormatSettings& settings);
TDateTime StrToTime(const QString& text);
TDateTime StrToTime(const QString& text, const TFormatSettings& settings);
bool TryStrToTime(const QString& text, TDateTime& value);
bool TryStrToTime(const QString& text, TDateTime& value, const TFormatSettings& settings);
TDateTime StrToDateTime(const QString& text);
TDateTime StrToDateTime(const QString& text, const TFormatSettings& settings);
bool TryStrToDateTime(const QString& text, TDateTime& value);
bool TryStrToDateTime(const QString& text, TDateTime& value, const TFormatSettings& settings);
