#pragma once

#include "platform/datetime.h"

#include <QString>
#include <QStringList>

class TDataSet;
class TField;

// SQL literals and recurring statement texts. Every text literal escapes backslashes as well as
// its own quote character, so any text reaches the server unchanged and no value can end its
// literal early. Statements built from lines end every line with CR LF, the last one included.

// The text of a list of lines, each followed by CR LF.
QString SqlLinesText(const QStringList& lines);

// Double-quoted text literal; without Quote only the backslashes are doubled.
QString sqlfString(const QString& Value, bool Quote);
// Single-quoted text literal; without Quote only the backslashes are doubled.
QString sqlfSingleQuoted(const QString& Value, bool Quote);
// NULL for the empty text, otherwise sqlfString(Value, true).
QString sqlfStringOrNull(const QString& Value);

// A date-time formatted with Format (":" is the time separator), with Quote in double quotes;
// NULL for no date.
QString DateTimeToSQL(const QString& Format, bool Quote, TDateTime Value);
QString sqlfDateTime(bool Quote, TDateTime Value); // yyyy-mm-dd hh:nn:ss
QString sqlfDayStart(bool Quote, TDateTime Value); // yyyy-mm-dd 00:00:00
QString sqlfDayEnd(bool Quote, TDateTime Value);   // yyyy-mm-dd 23:59:59
QString sqlfDate(bool Quote, TDateTime Value);     // yyyy-mm-dd
QString sqlfTime(bool Quote, TDateTime Value);     // hh:nn:ss
// "start of FromDate" AND "end of ToDate", always quoted; callers put BETWEEN in front.
QString sqlfDayRange(bool Quote, TDateTime FromDate, TDateTime ToDate);
// BETWEEN the start and the end of the server's current day.
QString sqlfToday();

// "1" or "0", with Quote in double quotes.
QString sqlfBool(bool Value, bool Quote);
// "0.0#########" with "." as decimal separator; NULL for NaN and infinities.
QString sqlfFloat(bool Quote, double Value);

// "StandortID" (older tables) or "Standort_ID".
QString LocationColumnName(bool OldStID);

// LIKE and a key pattern of a prescription or contract kind.
QString RezeptArtLikeSQL(int Kind);
QString VisitCountSQL(const QString& RezeptID, int StandortID);
QString VisitCountBilledSQL(const QString& RezeptID, int StandortID);
QString VisitCountSubSQL(int Kind);
QString KundeStandortWhereSQL(const QString& KundenID, int StandortID, bool OldStID);
QString KundeJoinSQL(const QString& AliasA, const QString& AliasB, bool OldStIDA, bool OldStIDB);
QString RezeptKundeJoinSQL();
QString BemerkungKundeJoinSQL();
QString KursZuordnungenSQL(const QString& KundenID, const QString& StandortID, bool All);

// A person's shown name: the parts that are neither empty nor blank, trimmed, joined by Separator,
// so an empty first or last name leaves no lone separator ("Name, Vorname" for people, the two
// name lines of a doctor by a blank). NameSQL is the same rule over column expressions; CONCAT_WS
// alone skips NULL but keeps an empty text.
QString NameText(const QStringList& Parts, const QString& Separator = QStringLiteral(", "));
QString NameSQL(const QStringList& Columns, const QString& Separator = QStringLiteral(", "));
// "Name, Vorname Zusatz" by the same rule: the name suffix follows the first name.
QString NameMitZusatzSQL(const QString& Nachname, const QString& Vorname, const QString& Zusatz);

// Name_2 LIKE the upper-cased first letter, with the umlaut alternative for A, O and U.
QString NameInitialFilterSQL(const QString& Letter, const QString& Alias);
// FieldName LIKE '%TEXT%' as SQL; upperField wraps the field in UPPER() (client datasets).
QString LikeFilterSQL(bool upperField, const QString& FieldName, const QString& Text);
// The same for a statement on DataSet's data: UPPER() when it is a client dataset.
QString LikeFilterSQL(const TDataSet* DataSet, const QString& FieldName, const QString& Text);
// The same condition for a dataset's own Filter, whose strings know no backslash escapes:
// only the single quotes are doubled. upperField wraps the field in UPPER().
QString LikeDataSetFilter(bool upperField, const QString& FieldName, const QString& Text);
// UPPER() when DataSet is a client dataset.
QString LikeDataSetFilter(const TDataSet* DataSet, const QString& FieldName, const QString& Text);

// Literals of a field's current value; NULL for a null value of any kind.
// A zero date-time (for a time field: midnight) is no date either. Single-quoted.
QString DateFieldToSQL(const TField& Field, const QString& Format);
// By field kind: integers, numbers with ".", texts with sqlfString, dates, times and date-times
// through DateFieldToSQL, memos single-quoted, Booleans 0 and 1, blobs as hexadecimal.
QString FieldValueToSQL(const TField& Field);

// "INSERT INTO Table (names) VALUES(literals)" over the data fields named in FieldNames, in
// field order, as three lines; empty without dataset, table, names or a matching field.
QString BuildInsertSQL(const QString& Table, const TDataSet* DataSet, const QStringList& FieldNames);
// "UPDATE Table SET" with one line per named data field whose value changed, " , " lines
// between them; no WHERE. Empty when nothing changed.
QString BuildUpdateSQL(const QString& Table, const TDataSet* DataSet, const QStringList& FieldNames);
// "WHERE 1=1 " and a condition per flag on the current record: 1 Kunden_ID, 4 StandortID,
// 2 Standort_ID, 16 Rezept_ID, 8 IstArchiv = 0. Empty without dataset or flags.
QString BuildKeyWhereSQL(quint8 Flags, const TDataSet* DataSet);

// The course pick list of a location for the week of Date: each course with its weekdays and
// start times. A course or interval counts for the week when it runs on any day of it.
QString KursAuswahlSQL(const QString& StandortID, bool WithPickRow, bool WithAllRow, TDateTime Date,
                       bool AllIntervals, bool OnlyActive, bool IgnoreValidity);
// Whether the course interval Serie (an alias of tab_kurs_serien) of the course Kurs (an alias of
// tab_kurse) takes place on Day (an SQL date expression): within the interval's and the course's
// validity, on the interval's rhythm of 7, 14 or 28 days (every day only with WithDaily) counted
// from its first day, and not cancelled in tab_kurse_serienex. The same rule as KursFindetStatt
// (checkin/courses/kursserie.h); every statement that asks whether a course takes place uses it.
QString KursFindetStattSQL(const QString& Serie, const QString& Kurs, const QString& Day, bool WithDaily);
// The occurrence number of Day in the interval Serie: the days since its first day for daily
// intervals (with WithDaily), those days divided by 7, 14 or 28 otherwise, 0 for other kinds.
QString KursSeriePosSQL(const QString& Serie, const QString& Day, bool WithDaily);
// The course dates of a location from FromDate to ToDate: the occurrences of the intervals
// (expanded by the server from a table of days) and the single dates, with their participant
// counts; of one course unless KursID is empty or AllCourses. NoRows gives the columns without
// rows; callers may append ORDER BY in any case. IntervalConditions ("AND ks...." lines on the
// intervals) limit the occurrences and, for the single dates, only the visits counted.
QString KursTermineSQL(const QString& StandortID, const QString& KursID, bool WithDaily, TDateTime FromDate,
                       TDateTime ToDate, bool AllCourses, bool NoRows,
                       const QStringList& IntervalConditions = {});
