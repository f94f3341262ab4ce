#pragma once

#include <QString>
#include <QStringList>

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

// Name_2 LIKE the upper-cased first letter, with the umlaut alternative for A, O and U.
QString NameInitialFilterSQL(const QString& Letter, const QString& Alias);
// FieldName LIKE '%TEXT%'; upperField wraps the field in UPPER() (client datasets).
QString LikeFilterSQL(bool upperField, const QString& FieldName, const QString& Text);
