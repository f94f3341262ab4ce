/*
 * Builds SQL text in the MySQL dialect and hands it back as strings; nothing here runs a
 * statement. Small writers turn text, dates, numbers and dataset fields into literals, and the
 * larger builders combine them into conditions, joins and whole queries, often as a list of lines
 * that SqlLinesText joins. The course queries share one occurrence rule: KursSeriePosSQL numbers
 * the dates of a series and KursFindetStattSQL decides whether a day has one. No state is kept
 * between calls. Table, column and alias names go into the text as given, so callers must pass
 * fixed names there, not typed input.
 */
#include "core/data/sqlhelpers.h"

#include "platform/clientdataset.h"
#include "platform/dataset.h"
#include "platform/sysutils.h"

#include <cmath>

namespace {

// In its default mode the server reads a backslash in a literal as the start of an escape. Without
// the doubling a value ending in one would swallow the closing quote and the literal would run on
// into the statement.
QString doubleBackslashes(const QString& value)
{
    QString result = value;
    return result.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
}

// Expects text whose backslashes are already doubled and handles the delimiter alone: the value
// a"b with the quote " becomes "a""b". The other kind of quote needs no change inside the literal.
QString quoted(const QString& escaped, QChar quote)
{
    QString inner = escaped;
    inner.replace(quote, QString(quote) + quote);
    return quote + inner + quote;
}

// Upper case character by character (simple mapping), as the program always did: umlauts
// become capitals, while a sharp s stays one character.
QString upperChars(const QString& text)
{
    QString result = text;
    for (QChar& c : result)
        c = c.toUpper();
    return result;
}

// A location id given as text: written as the number it is; any other text becomes a quoted
// literal, so that it can never extend the statement.
QString locationLiteral(const QString& StandortID)
{
    // " 12 " gives 12 and "007" gives 7, both without quotes. "12a" does not convert as a whole
    // and becomes the literal "12a" with its quotes.
    bool ok = false;
    const qlonglong id = StandortID.trimmed().toLongLong(&ok);
    return ok ? QString::number(id) : sqlfString(StandortID, true);
}

} // namespace

// The last line gets its line break too, so two texts built here can be joined directly without a
// keyword of the second running into the first.
QString SqlLinesText(const QStringList& lines)
{
    QString text;
    for (const QString& line : lines)
        text += line + QLatin1String("\r\n");
    return text;
}

// With Quote false the backslashes are still doubled but quote characters stay single; such text
// belongs only inside a literal whose delimiters the caller takes care of. The double quote as
// delimiter needs a server session without ANSI_QUOTES, which would read it as an identifier.
QString sqlfString(const QString& Value, bool Quote)
{
    const QString escaped = doubleBackslashes(Value);
    return Quote ? quoted(escaped, QLatin1Char('"')) : escaped;
}

QString sqlfSingleQuoted(const QString& Value, bool Quote)
{
    const QString escaped = doubleBackslashes(Value);
    return Quote ? quoted(escaped, QLatin1Char('\'')) : escaped;
}

// Only a text without characters becomes NULL; one made of blanks is kept as a quoted literal.
QString sqlfStringOrNull(const QString& Value)
{
    return Value.isEmpty() ? QStringLiteral("NULL") : sqlfString(Value, true);
}

QString DateTimeToSQL(const QString& Format, bool Quote, TDateTime Value)
{
    // NULL is written without quotes even when Quote is set, since "NULL" in quotes would be a
    // four-letter text. A condition that compares with = or BETWEEN is then never true.
    if (IsNullDate(Value))
        return QStringLiteral("NULL");
    TFormatSettings settings = DefaultFormatSettings();
    // FormatDateTime replaces a colon in the format by the separator of the settings, which a
    // workstation's locale may set to something else; the server expects the colon.
    settings.TimeSeparator = QLatin1Char(':');
    const QString text = FormatDateTime(Format, Value, settings);
    return Quote ? QLatin1Char('"') + text + QLatin1Char('"') : text;
}

QString sqlfDateTime(bool Quote, TDateTime Value)
{
    return DateTimeToSQL(QStringLiteral("yyyy-mm-dd hh:nn:ss"), Quote, Value);
}

// The inner quotes make FormatDateTime copy the time as fixed text, so the value's own time of day
// is dropped: 2024-05-13 14:30 gives 2024-05-13 00:00:00.
QString sqlfDayStart(bool Quote, TDateTime Value)
{
    return DateTimeToSQL(QStringLiteral("yyyy-mm-dd \"00:00:00\""), Quote, Value);
}

// The counterpart of sqlfDayStart: as an inclusive upper bound it takes in the whole day for
// columns that store full seconds.
QString sqlfDayEnd(bool Quote, TDateTime Value)
{
    return DateTimeToSQL(QStringLiteral("yyyy-mm-dd \"23:59:59\""), Quote, Value);
}

QString sqlfDate(bool Quote, TDateTime Value)
{
    return DateTimeToSQL(QStringLiteral("yyyy-mm-dd"), Quote, Value);
}

QString sqlfTime(bool Quote, TDateTime Value)
{
    return DateTimeToSQL(QStringLiteral("hh:nn:ss"), Quote, Value);
}

// Meant to follow "column BETWEEN". Both bounds are quoted whatever Quote says, because a bare
// date with a time is no valid expression.
QString sqlfDayRange([[maybe_unused]] bool Quote, TDateTime FromDate, TDateTime ToDate)
{
    return sqlfDayStart(true, FromDate) + QStringLiteral(" AND ") + sqlfDayEnd(true, ToDate);
}

// A fragment that follows a column name. The day comes from the server's clock, so workstations
// with different clocks get the same answer.
QString sqlfToday()
{
    return QStringLiteral("BETWEEN CONCAT(CURDATE(),\" 00:00:00\") AND CONCAT(CURDATE(),\" 23:59:59\")");
}

QString sqlfBool(bool Value, bool Quote)
{
    const QString digit = Value ? QStringLiteral("1") : QStringLiteral("0");
    return Quote ? QLatin1Char('"') + digit + QLatin1Char('"') : digit;
}

QString sqlfFloat(bool Quote, double Value)
{
    // NaN and the infinities have no SQL literal and become NULL, unquoted as in DateTimeToSQL.
    if (!std::isfinite(Value))
        return QStringLiteral("NULL");
    // At least one decimal and at most ten are written: 2 gives 2.0 and 1.25 stays 1.25. The
    // separators are passed explicitly so that a locale with a decimal comma does not change the
    // literal.
    const QString text =
        FormatFloat(QStringLiteral("0.0#########"), Value, QLatin1Char('.'), QLatin1Char(','));
    return Quote ? QLatin1Char('"') + text + QLatin1Char('"') : text;
}

// The tables spell their location column in two ways. tab_rezepte, tab_vertraege and
// tab_besuchsverlauf use StandortID, while tab_rezepte_ar and the course tables use Standort_ID;
// the wrong flag gives an unknown column.
QString LocationColumnName(bool OldStID)
{
    return OldStID ? QStringLiteral("StandortID") : QStringLiteral("Standort_ID");
}

QString RezeptArtLikeSQL(int Kind)
{
    QString pattern;
    // Kind 3, for example, gives LIKE "PR%". Kinds 4 and 6 select the same ids. A number outside 0
    // to 6 gives INV without a wildcard, which matches that exact text alone instead of widening
    // the selection to everything.
    switch (Kind) {
    case 0:
        pattern = QStringLiteral("%");
        break;
    case 1:
        pattern = QStringLiteral("RR%");
        break;
    case 2:
        pattern = QStringLiteral("FR%");
        break;
    case 3:
        pattern = QStringLiteral("PR%");
        break;
    case 4:
    case 6:
        pattern = QStringLiteral("VG%");
        break;
    case 5:
        pattern = QStringLiteral("ER%");
        break;
    default:
        pattern = QStringLiteral("INV");
        break;
    }
    return QStringLiteral("LIKE ") + sqlfString(pattern, true);
}

// The mask 126 is 2+4+8+16+32+64: a visit counts once when at least one of these bits is set in
// Leistung. A value of 1 is left out, 3 is counted. The count comes back in the column TN.
QString VisitCountSQL(const QString& RezeptID, int StandortID)
{
    return QStringLiteral("SELECT COUNT(*) TN FROM tab_besuchsverlauf v FORCE INDEX(LeistungDatum) WHERE 1 "
                          "AND v.RKV_ID=") +
           sqlfString(RezeptID, true) + QStringLiteral(" AND v.StandortID=") + QString::number(StandortID) +
           QStringLiteral(" AND v.Leistung&126");
}

// TN counts as in VisitCountSQL, TNAR the visits among them up to the last billed day of the TA
// and EA rows. Never billed makes MAX give NULL, the comparison is then not true and each visit
// adds 0. With no visit at all TN is 0 but TNAR is NULL, as SUM over no rows is, so a reader must
// allow for that.
QString VisitCountBilledSQL(const QString& RezeptID, int StandortID)
{
    return QStringLiteral("SELECT COUNT(*) TN,SUM(IF(DATE(Datum)<=(SELECT MAX(AR_Bis) FROM tab_rezepte_ar a "
                          "WHERE r.Rezept_ID=a.Rezept_ID AND a.Standort_ID=r.StandortID AND "
                          "Stufe IN(\"TA\",\"EA\")),1,0)) TNAR FROM tab_rezepte r INNER JOIN "
                          "tab_besuchsverlauf v FORCE INDEX(LeistungDatum) ON r.Rezept_ID=v.RKV_ID AND "
                          "r.StandortID=v.StandortID WHERE 1 AND v.RKV_ID=") +
           sqlfString(RezeptID, true) + QStringLiteral(" AND v.StandortID=") + QString::number(StandortID) +
           QStringLiteral(" AND v.Leistung&126");
}

// A correlated subquery: the surrounding query must have a table with the alias r that carries
// Rezept_ID and StandortID, and must put the text in parentheses itself.
QString VisitCountSubSQL(int Kind)
{
    QString sql = QStringLiteral("SELECT COUNT(*) FROM tab_besuchsverlauf v WHERE r.Rezept_ID=v.RKV_ID AND "
                                 "r.StandortID=v.StandortID");
    // Kinds 0 and 1 test a single bit, kind 2 the same mask as VisitCountSQL. Any other number
    // adds no condition, so every visit of the prescription counts.
    switch (Kind) {
    case 0:
        sql += QStringLiteral(" AND Leistung&2");
        break;
    case 1:
        sql += QStringLiteral(" AND Leistung&4");
        break;
    case 2:
        sql += QStringLiteral(" AND Leistung&126");
        break;
    default:
        break;
    }
    return sql;
}

// Both columns are needed to find a customer, because the location is part of the key. The column
// names carry no alias, so the text suits statements in which they are unambiguous.
QString KundeStandortWhereSQL(const QString& KundenID, int StandortID, bool OldStID)
{
    return QStringLiteral("Kunden_ID=") + sqlfString(KundenID, true) + QStringLiteral(" AND ") +
           LocationColumnName(OldStID) + QLatin1Char('=') + QString::number(StandortID);
}

// Each side has its own flag because the two tables may spell the location column differently:
// with bm, k, false and true the second half reads bm.Standort_ID=k.StandortID.
QString KundeJoinSQL(const QString& AliasA, const QString& AliasB, bool OldStIDA, bool OldStIDB)
{
    return AliasA + QStringLiteral(".Kunden_ID=") + AliasB + QStringLiteral(".Kunden_ID AND ") + AliasA +
           QLatin1Char('.') + LocationColumnName(OldStIDA) + QLatin1Char('=') + AliasB + QLatin1Char('.') +
           LocationColumnName(OldStIDB);
}

QString RezeptKundeJoinSQL()
{
    return KundeJoinSQL(QStringLiteral("r"), QStringLiteral("k"), true, true);
}

QString BemerkungKundeJoinSQL()
{
    return KundeJoinSQL(QStringLiteral("bm"), QStringLiteral("k"), false, true);
}

QString KursZuordnungenSQL(const QString& KundenID, const QString& StandortID, bool All)
{
    const QStringList tables = {QStringLiteral("tab_rezepte"), QStringLiteral("tab_rezepte_pt"),
                                QStringLiteral("tab_vertraege")};
    QStringList lines;
    // One SELECT per table, since an assignment's RKV_ID may point into any of the three. UNION
    // matches columns by position and drops identical rows, so a column added here has to appear
    // in each branch at the same place.
    for (const QString& table : tables) {
        if (!lines.isEmpty())
            lines << QStringLiteral("UNION");
        lines << QStringLiteral("SELECT") << QStringLiteral("r.Kunden_ID")
              << QStringLiteral(",kuzu.Standort_ID") << QStringLiteral(",kuzu.RKV_ID")
              << QStringLiteral(",kuzu.Serien_ID") << QStringLiteral(",kuzu.GueltigAb")
              << QStringLiteral(",k.GueltigBis Kursende") << QStringLiteral(",kuzu.GueltigBis KuzuEnde")
              << QStringLiteral(",ks.GueltigBis KSEnde") << QStringLiteral(",ks.Zeit_Start");
        // This branch has to supply a VOEnde as well; the typed NULL keeps the column a DATETIME
        // across the union.
        if (table == QLatin1String("tab_rezepte_pt"))
            lines << QStringLiteral(",CAST(NULL AS DATETIME) VOEnde");
        else
            lines << QStringLiteral(",r.GueltigBis VOEnde");
        lines << QStringLiteral(
                     ",CAST(DATE_ADD(ks.GueltigAb, INTERVAL ks.Zeit_Start MINUTE) AS DATETIME) Kurstag")
              << QStringLiteral(
                     ",CAST(IFNULL(NULLIF(ks.Bezeichnung,\"\"), k.Bezeichnung) AS CHAR) Bezeichnung")
              << QStringLiteral("FROM tab_kurse_zuordnungen kuzu")
              << QStringLiteral("LEFT JOIN ") + table +
                     QStringLiteral(" r ON (kuzu.RKV_ID = r.Rezept_ID AND kuzu.Standort_ID = r.StandortID)")
              << QStringLiteral("LEFT JOIN tab_kurs_serien ks USING(Serien_ID,Standort_ID)")
              << QStringLiteral(
                     "LEFT JOIN tab_kurse k ON (ks.Kurs_ID = k.Kurs_ID AND ks.Standort_ID = k.Standort_ID)")
              << QStringLiteral("WHERE 1")
              << QStringLiteral("AND r.StandortID = ") + sqlfString(StandortID, true)
              << QStringLiteral("AND r.Kunden_ID = ") + sqlfString(KundenID, true);
        // Keeps assignments whose earliest end (assignment, series or course) is today or later.
        // LEAST gives NULL as soon as one argument is NULL, so a missing end is first replaced by
        // 9999-12-31. With the ends NULL, 2024-06-30 and NULL the result is 2024-06-30, and the
        // row drops out from 1 July. The end of the prescription or contract, VOEnde, is returned
        // but not tested.
        if (!All)
            lines << QStringLiteral(
                "AND IFNULL(CAST(NULLIF(LEAST(IFNULL(kuzu.GueltigBis,\"9999-12-31\"), "
                "IFNULL(ks.GueltigBis,\"9999-12-31\"), IFNULL(k.GueltigBis,\"9999-12-31\")),"
                "\"9999-12-31\") AS DATETIME),\"9999-12-31\") >= CURDATE()");
    }
    return SqlLinesText(lines);
}

// Blank parts are left out together with their separator: "A", " " and "B" joined by ", " give "A,
// B", not "A, , B".
QString NameText(const QStringList& Parts, const QString& Separator)
{
    QStringList shown;
    for (const QString& part : Parts)
        if (!part.trimmed().isEmpty())
            shown << part.trimmed();
    return shown.join(Separator);
}

// The server-side counterpart of NameText. CONCAT_WS skips NULL arguments but not empty ones,
// hence the NULLIF around each trimmed column. When all are blank the result is an empty text, not
// NULL. Columns are inserted unquoted, so an entry may itself be an expression.
QString NameSQL(const QStringList& Columns, const QString& Separator)
{
    QString sql = QStringLiteral("CONCAT_WS(") + sqlfString(Separator, true);
    for (const QString& column : Columns)
        sql += QStringLiteral(",NULLIF(TRIM(") + column + QStringLiteral("),\"\")");
    return sql + QLatin1Char(')');
}

// The inner call joins first name and addition with a space. If both are blank it yields an empty
// text, which the outer call turns into NULL, so no separator is left behind the surname.
QString NameMitZusatzSQL(const QString& Nachname, const QString& Vorname, const QString& Zusatz)
{
    return NameSQL({Nachname, NameSQL({Vorname, Zusatz}, QStringLiteral(" "))});
}

QString NameInitialFilterSQL(const QString& Letter, const QString& Alias)
{
    QString column = QStringLiteral("Name_2 LIKE ");
    if (!Alias.isEmpty())
        column = Alias + QLatin1Char('.') + column;
    // Only the first character counts. It is raised to a capital so that the umlaut comparisons
    // below also work for a, o and u.
    QChar letter = Letter.isEmpty() ? QChar() : Letter.at(0);
    if (letter >= QLatin1Char('a') && letter <= QLatin1Char('z'))
        letter = letter.toUpper();
    // "a" gives (Name_2 LIKE "A%" OR Name_2 LIKE "Ä%"). The parentheses keep the OR together when
    // the caller joins the filter to others with AND.
    QString sql = QLatin1Char('(') + column + sqlfString(QString(letter) + QLatin1Char('%'), true);
    QString umlaut;
    if (letter == QLatin1Char('A'))
        umlaut = QStringLiteral("Ä");
    else if (letter == QLatin1Char('O'))
        umlaut = QStringLiteral("Ö");
    else if (letter == QLatin1Char('U'))
        umlaut = QStringLiteral("Ü");
    if (!umlaut.isEmpty())
        sql += QStringLiteral(" OR ") + column + sqlfString(umlaut + QLatin1Char('%'), true);
    return sql + QLatin1Char(')');
}

// The search text is always raised to capitals, the column only when upperField is set; otherwise
// finding mixed-case entries depends on the column's collation ignoring case. A % or _ typed by
// the user still acts as a wildcard.
QString LikeFilterSQL(bool upperField, const QString& FieldName, const QString& Text)
{
    const QString field = upperField ? QStringLiteral("UPPER(") + FieldName + QLatin1Char(')') : FieldName;
    return field + QStringLiteral(" LIKE ") +
           sqlfSingleQuoted(QLatin1Char('%') + upperChars(Text) + QLatin1Char('%'), true);
}

QString KursAuswahlSQL(const QString& StandortID, bool WithPickRow, bool WithAllRow, TDateTime Date,
                       bool AllIntervals, bool OnlyActive, bool IgnoreValidity)
{
    const TDateTime weekStart = StartOfTheWeek(Date);
    const TDateTime weekEnd = EndOfTheWeek(Date);
    QStringList lines;
    // These rows are joined to the course query by UNION, so their five columns must stay in the
    // order and number of the SELECT further down. Name and key go into the literals unescaped,
    // which holds only for fixed texts like the two used here.
    const auto extraRow = [&lines](const QString& name, const QString& key) {
        lines << QStringLiteral("SELECT") << QStringLiteral("CAST(0 AS SIGNED) Standort_ID")
              << QStringLiteral(",CAST(\"") + name + QStringLiteral("\" AS CHAR) Bezeichnung")
              << QStringLiteral(",CAST(\"") + key + QStringLiteral("\" AS CHAR) Kurs_ID")
              << QStringLiteral(",CAST(NULL AS Date) GueltigVon")
              << QStringLiteral(",CAST(NULL AS Date) GueltigBis") << QStringLiteral("UNION");
    };
    if (WithPickRow)
        extraRow(QStringLiteral("--- Kurs auswählen ---"), QStringLiteral("##########"));
    if (WithAllRow)
        extraRow(QStringLiteral("--- Alle Kurse ---"), QStringLiteral("0000000000"));
    // The label is the course name followed by weekday and time of each interval, such as "Yoga Mo
    // 09:30 Mi 18:00"; Zeit_Start is in minutes after midnight, so 570 is 09:30. DayOfWeek counts
    // Sunday as 1, which suits the list of names. For sorting, the second ELT maps Sunday to 7 and
    // Monday to 1, so the week begins on Monday.
    lines << QStringLiteral("SELECT ku.Standort_ID") << QStringLiteral(",CONCAT_WS(\" \",ku.Bezeichnung,")
          << QStringLiteral("GROUP_CONCAT(CONCAT(CAST(ELT(DayofWeek(ks.GueltigAb)")
          << QStringLiteral(",\"So\",\"Mo\",\"Di\",\"Mi\",\"Do\",\"Fr\",\"Sa\") AS CHAR)")
          << QStringLiteral(
                 ",\" \",DATE_FORMAT(DATE_ADD(ks.GueltigAb, INTERVAL Zeit_Start MINUTE),\"%H:%i\")")
          << QStringLiteral(")")
          << QStringLiteral("ORDER BY ELT(DayOfWeek(ks.GueltigAb),7,1,2,3,4,5,6), ks.Zeit_Start")
          << QStringLiteral("SEPARATOR \" \")) Bezeichnung") << QStringLiteral(",ku.Kurs_ID")
          << QStringLiteral(",ks.GueltigAb") << QStringLiteral(",ks.GueltigBis")
          << QStringLiteral("FROM tab_kurse ku")
          << QStringLiteral("INNER JOIN tab_kurs_serien ks USING(Kurs_ID,Standort_ID)")
          << QStringLiteral("WHERE 1");
    // Drops the daily intervals (1) and anything below them; 2, 3 and 4 are the weekly, two-weekly
    // and four-weekly ones, as in KursSeriePosSQL.
    if (!AllIntervals)
        lines << QStringLiteral("AND ks.SerieIntervall > 1");
    // An interval counts for the week when it starts before the week ends and ends after the
    // week starts, so that intervals beginning or ending within the week show up in it.
    lines << QStringLiteral("AND Date(ks.GueltigAb) <= Date(") + sqlfDate(true, weekEnd) + QLatin1Char(')');
    // A missing end means open. If the course has an end, both it and the interval must reach the
    // week's first day; otherwise only the interval's end is tested. An end on that first day
    // itself still passes. IgnoreValidity removes only this test on the ends, not the one on the
    // start above.
    if (!IgnoreValidity) {
        const QString start = sqlfDate(true, weekStart);
        lines << QStringLiteral("AND  IF(ku.GueltigBis IS NULL")
              << QStringLiteral(",IF(ks.GueltigBis IS NULL,1,ks.GueltigBis >= Date(") + start +
                     QStringLiteral("))")
              << QStringLiteral(",(ku.GueltigBis >= Date(") + start +
                     QStringLiteral(")) AND (ks.GueltigBis IS NULL OR ks.GueltigBis >= Date(") + start +
                     QStringLiteral(")))");
    }
    lines << QStringLiteral("AND ku.Standort_ID =") + locationLiteral(StandortID);
    if (OnlyActive)
        lines << QStringLiteral("AND ku.istAktiv = 1");
    // Collects the intervals of a course into the one label built by GROUP_CONCAT. Grouping by
    // Kurs_ID alone is enough because the location is already fixed by the condition above.
    lines << QStringLiteral("GROUP BY ku.Kurs_ID");
    return SqlLinesText(lines);
}

// Gives the zero-based number of the occurrence, counted from the series' first day. With
// GueltigAb 2024-01-01 and the day 2024-01-15, DATEDIFF is 14: position 2 for a weekly series, 1
// for a two-weekly and 0 for a four-weekly one. Day is inserted as an SQL expression, so a column
// such as AK.D works and a date must arrive as a literal.
QString KursSeriePosSQL(const QString& Serie, const QString& Day, bool WithDaily)
{
    const QString days = QStringLiteral("DATEDIFF(%1,%2.GueltigAb)").arg(Day, Serie);
    QString sql = QStringLiteral("CASE %1.SerieIntervall").arg(Serie);
    if (WithDaily)
        sql += QStringLiteral(" WHEN 1 THEN ") + days;
    return sql +
           QStringLiteral(" WHEN 2 THEN %1 DIV 7 WHEN 3 THEN %1 DIV 14 WHEN 4 THEN %1 DIV 28 ELSE 0 END")
               .arg(days);
}

QString KursFindetStattSQL(const QString& Serie, const QString& Kurs, const QString& Day, bool WithDaily)
{
    const QString days = QStringLiteral("DATEDIFF(%1,%2.GueltigAb)").arg(Day, Serie);
    QString rhythm = QStringLiteral("CASE %1.SerieIntervall").arg(Serie);
    // Without WithDaily an interval of 1 falls to ELSE 0 and so has no dates at all.
    if (WithDaily)
        rhythm += QStringLiteral(" WHEN 1 THEN 1");
    // Only %1 is a placeholder for arg; %7, %14 and %28 must survive as the server's modulo
    // operator. A single arg call replaces just the lowest number, so a second one on this text
    // would overwrite %7. That is why the parts below are joined with + instead.
    rhythm +=
        QStringLiteral(" WHEN 2 THEN %1%7=0 WHEN 3 THEN %1%14=0 WHEN 4 THEN %1%28=0 ELSE 0 END").arg(days);
    // Both ends are inclusive and a NULL end is open. The start test is also needed for the
    // rhythm: a day one week before the start gives DATEDIFF -7, and -7 modulo 7 is 0 as well.
    const auto valid = [&Day](const QString& alias) {
        return QStringLiteral("%1.GueltigAb<=%2 AND (%1.GueltigBis IS NULL OR %1.GueltigBis>=%2)")
            .arg(alias, Day);
    };
    // A cancelled date is stored by its position, not its day, so the position here must come from
    // KursSeriePosSQL with the same WithDaily. An entry with SeriePos 2 for a weekly series
    // starting on 2024-01-01 removes 2024-01-15 and leaves the other weeks alone.
    return QLatin1Char('(') + valid(Serie) + QStringLiteral(" AND ") + valid(Kurs) + QStringLiteral(" AND ") +
           rhythm +
           QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM tab_kurse_serienex tx WHERE "
                          "tx.QuellTermin_ID=%1.Serien_ID AND tx.Standort_ID=%1.Standort_ID AND tx.SeriePos=")
               .arg(Serie) +
           KursSeriePosSQL(Serie, Day, WithDaily) + QStringLiteral("))");
}

QString KursTermineSQL(const QString& StandortID, const QString& KursID, bool WithDaily, TDateTime FromDate,
                       TDateTime ToDate, bool AllCourses, bool NoRows, const QStringList& IntervalConditions)
{
    const QString location = QStringLiteral("AND ku.Standort_ID =") + locationLiteral(StandortID);
    // An empty KursID means all courses, just as AllCourses does; the course condition is then
    // left out of both halves.
    const bool oneCourse = !KursID.isEmpty() && !AllCourses;
    const QString course = QStringLiteral("AND ku.Kurs_ID = ") + sqlfString(KursID, true);
    // An empty result keeps its columns; a condition rather than LIMIT 0 lets callers append
    // ORDER BY.
    const QString noRows = QStringLiteral("AND 0");

    QStringList lines;
    // The first half yields one row per interval and day. Its columns are matched by position with
    // those of the single dates below, where Termin_ID stands in the place of Serien_ID and
    // SerieIntervall is 0. A reader can thus tell the two kinds apart, and a new column has to go
    // into both lists at the same place.
    lines << QStringLiteral("SELECT") << QStringLiteral("ku.Standort_ID") << QStringLiteral(",ku.Kurs_ID")
          << QStringLiteral(",ks.Serien_ID") << QStringLiteral(",ks.SerieIntervall")
          << QStringLiteral(",CAST(IFNULL(NULLIF(ks.Bezeichnung,\"\"),ku.Bezeichnung) AS CHAR) Bezeichnung")
          << QStringLiteral(",MaxTeilnehmer")
          << QStringLiteral(
                 ",CAST(IFNULL(NULLIF(ks.Beschreibung,\"\"),ku.Beschreibung) AS CHAR) Beschreibung")
          << QStringLiteral(",Kursleiter_ID") << QStringLiteral(",Kursort_ID")
          << QStringLiteral(",CAST(TIMESTAMPADD(MINUTE,Zeit_Start,AK.D) AS DATETIME) Beginn")
          << QStringLiteral(",CAST(TIMESTAMPADD(MINUTE,Zeit_Ende,AK.D) AS DATETIME) Ende");
    // For intervals AnzTN counts the assignments to this series that are valid on the day, whether
    // or not anyone came.
    lines << QStringLiteral(",(") << QStringLiteral("SELECT COUNT(*) FROM tab_kurse_zuordnungen kuzu")
          << QStringLiteral("INNER JOIN tab_kurs_serien ks2 USING(Serien_ID,Standort_ID)")
          << QStringLiteral("WHERE (kuzu.GueltigBis IS NULL OR kuzu.GueltigBis >= AK.D)")
          << QStringLiteral("AND ku.Kurs_ID=ks.Kurs_ID AND ku.Standort_ID=ks.Standort_ID")
          << QStringLiteral(
                 "AND kuzu.GueltigAb <= AK.D AND (kuzu.GueltigBis IS NULL OR kuzu.GueltigBis>=AK.D)")
          << QStringLiteral("AND ks2.Serien_ID = ks.Serien_ID AND ks2.Standort_ID = ks.Standort_ID")
          << QStringLiteral("AND ks.GueltigAb<=AK.D AND (ks.GueltigBis IS NULL OR ks.GueltigBis>=AK.D)")
          << QStringLiteral(") AnzTN");
    lines << QLatin1Char(',') + KursSeriePosSQL(QStringLiteral("ks"), QStringLiteral("AK.D"), WithDaily) +
                 QStringLiteral(" SeriePos");
    lines << QStringLiteral("FROM tab_kurse ku")
          << QStringLiteral("INNER JOIN tab_kurs_serien ks USING(Kurs_ID,Standort_ID)")
          << QStringLiteral("INNER JOIN (");
    bool first = true;
    if (!IsNullDate(FromDate) && !IsNullDate(ToDate)) {
        // Writes one SELECT per day, so the statement grows with the range. The first names the
        // column D for the whole union. CompareDate ignores the time of day, so the last day is
        // included even when ToDate has an earlier time than FromDate.
        for (TDateTime day = FromDate; CompareDate(day, ToDate) <= 0; day = IncDay(day)) {
            lines << (first ? QStringLiteral("SELECT ") + sqlfDate(true, day) + QStringLiteral(" D")
                            : QStringLiteral("UNION SELECT ") + sqlfDate(true, day) + QLatin1Char(' '));
            first = false;
        }
    }
    // An empty range still needs a day table, one without rows.
    if (first)
        lines << QStringLiteral("SELECT CAST(NULL AS DATE) D FROM DUAL WHERE 0");
    // The days on which an interval takes place, by the one occurrence rule.
    lines << QStringLiteral(") AK") << QStringLiteral("ON")
          << KursFindetStattSQL(QStringLiteral("ks"), QStringLiteral("ku"), QStringLiteral("AK.D"), WithDaily)
          << QStringLiteral("WHERE 1") << location;
    if (oneCourse)
        lines << course;
    if (NoRows)
        lines << noRows;
    // The entries are added as given and must each start with AND. They are used again in the
    // participant count of the single dates, so they may only name what exists in both places,
    // such as the aliases ku and ks, but not AK.
    lines << IntervalConditions;
    // The single dates: of the same location and course as the intervals above.
    lines << QStringLiteral("UNION ALL") << QStringLiteral("SELECT") << QStringLiteral("ku.Standort_ID")
          << QStringLiteral(",ku.Kurs_ID") << QStringLiteral(",Termin_ID")
          << QStringLiteral(",0 SerieIntervall")
          << QStringLiteral(",CAST(IFNULL(NULLIF(kt.Bezeichnung,\"\"),ku.Bezeichnung) AS CHAR) Bezeichnung")
          << QStringLiteral(",MaxTeilnehmer")
          << QStringLiteral(
                 ",CAST(IFNULL(NULLIF(kt.Beschreibung,\"\"),ku.Beschreibung) AS CHAR) Beschreibung")
          << QStringLiteral(",Kursleiter_ID") << QStringLiteral(",Kursort_ID")
          << QStringLiteral(",CAST(TIMESTAMPADD(MINUTE,Zeit_Start,Datum) AS DATETIME) Beginn")
          << QStringLiteral(",CAST(TIMESTAMPADD(MINUTE,Zeit_Ende,Datum) AS DATETIME) Ende")
          << QStringLiteral(",(") << QStringLiteral("SELECT COUNT(*) FROM tab_rezepte r")
          << QStringLiteral("INNER JOIN tab_kurse_zuordnungen kuzu ON r.Rezept_ID=kuzu.RKV_ID AND "
                            "r.StandortID=kuzu.Standort_ID")
          << QStringLiteral("INNER JOIN tab_kurs_serien ks USING(Serien_ID,Standort_ID)")
          << QStringLiteral(
                 "LEFT JOIN tab_besuchsverlauf v ON r.Rezept_ID=v.RKV_ID AND r.StandortID=v.StandortID")
          << QStringLiteral(
                 "WHERE ku.Kurs_ID=ks.Kurs_ID AND ku.Standort_ID=ks.Standort_ID AND v.Datum BETWEEN "
                 "CONCAT(kt.Datum,\" 00:00:00\") AND CONCAT(kt.Datum,\" 23:59:59\") AND Leistung&126");
    // Unlike the count for intervals, this one counts visits recorded on the date itself, with the
    // service mask of VisitCountSQL, for prescriptions assigned to a series of the course. The
    // conditions narrow which series count here; they do not filter the single dates.
    lines << IntervalConditions;
    // A null FromDate or ToDate makes its bound NULL, the BETWEEN is never true and this half
    // stays empty, in step with the empty day table above.
    lines << QStringLiteral(") AnzTN") << QStringLiteral(",0 SeriePos") << QStringLiteral("FROM tab_kurse ku")
          << QStringLiteral("INNER JOIN tab_kurse_termine kt USING(Kurs_ID,Standort_ID)")
          << QStringLiteral("WHERE kt.Datum")
          << QStringLiteral("BETWEEN ") + sqlfDayRange(true, FromDate, ToDate) << location;
    if (oneCourse)
        lines << course;
    if (NoRows)
        lines << noRows;
    return SqlLinesText(lines);
}

// A null DataSet is allowed: the cast then gives null and the column is used without UPPER, as for
// any dataset other than a TClientDataSet.
QString LikeFilterSQL(const TDataSet* DataSet, const QString& FieldName, const QString& Text)
{
    return LikeFilterSQL(dynamic_cast<const TClientDataSet*>(DataSet) != nullptr, FieldName, Text);
}

QString LikeDataSetFilter(const TDataSet* DataSet, const QString& FieldName, const QString& Text)
{
    return LikeDataSetFilter(dynamic_cast<const TClientDataSet*>(DataSet) != nullptr, FieldName, Text);
}

// The text is a filter expression for the dataset, not a statement for the server. Only the
// apostrophe is doubled (o'b becomes '%O''B%'), and backslashes stay as typed, unlike in
// LikeFilterSQL.
QString LikeDataSetFilter(bool upperField, const QString& FieldName, const QString& Text)
{
    const QString field = upperField ? QStringLiteral("UPPER(") + FieldName + QLatin1Char(')') : FieldName;
    QString pattern = QLatin1Char('%') + upperChars(Text) + QLatin1Char('%');
    pattern.replace(QLatin1Char('\''), QLatin1String("''"));
    return field + QStringLiteral(" LIKE '") + pattern + QLatin1Char('\'');
}

QString DateFieldToSQL(const TField& Field, const QString& Format)
{
    if (Field.IsNull())
        return QStringLiteral("NULL");
    const TDateTime value = Field.AsDateTime();
    // The value 0, day zero of the date type, counts as no date, just like the null date.
    if (IsNullDate(value) || value == 0)
        return QStringLiteral("NULL");
    TFormatSettings settings = DefaultFormatSettings();
    settings.TimeSeparator = QLatin1Char(':');
    return sqlfSingleQuoted(FormatDateTime(Format, value, settings), true);
}

QString FieldValueToSQL(const TField& Field)
{
    if (Field.IsNull())
        return QStringLiteral("NULL");
    // Each type gets a literal the server reads back without loss of meaning. Types without a case
    // of their own, and those that leave the switch by break, end as quoted text.
    switch (Field.DataType()) {
    case ftSmallint:
    case ftWord:
    case ftAutoInc:
    case ftInteger:
    case ftLargeint:
        return QString::number(Field.AsLargeInt());
    case ftFloat:
    case ftCurrency:
    case ftBCD: {
        // With a decimal comma from the locale, 1.5 would be written 1,5 and become two values in
        // an INSERT list.
        TFormatSettings settings = DefaultFormatSettings();
        settings.DecimalSeparator = QLatin1Char('.');
        return FloatToStr(Field.AsFloat(), settings);
    }
    case ftString:
    case ftWideString:
        return sqlfString(Field.AsString(), true);
    case ftTime:
        return DateFieldToSQL(Field, QStringLiteral("hh:nn:ss"));
    case ftDate:
        return DateFieldToSQL(Field, QStringLiteral("yyyy-mm-dd"));
    case ftDateTime:
        return DateFieldToSQL(Field, QStringLiteral("yyyy-mm-dd hh:nn:ss"));
    case ftMemo:
    case ftWideMemo:
        return sqlfSingleQuoted(Field.AsString(), true);
    case ftBoolean:
        return Field.AsBoolean() ? QStringLiteral("1") : QStringLiteral("0");
    // Binary content goes in as a hexadecimal literal, the bytes 01 and FF as X'01ff', so no byte
    // can clash with quoting or the connection's character set.
    case ftBlob:
        return QStringLiteral("X'") + QString::fromLatin1(Field.Value().toByteArray().toHex()) +
               QLatin1Char('\'');
    case ftUnknown:
    case ftVariant:
        break;
    }
    return sqlfString(Field.AsString(), true);
}

namespace {

// The data fields of the dataset that FieldNames names, in field order.
QList<const TField*> listedDataFields(const TDataSet& DataSet, const QStringList& FieldNames)
{
    // Names the dataset lacks are ignored and a name listed twice gives one field. Calculated and
    // lookup fields are skipped because the table has no column for them. The pointers refer to
    // the dataset's own fields and must not outlive them.
    QList<const TField*> fields;
    for (int n = 0; n < DataSet.FieldCount(); ++n) {
        const TField& field = DataSet.Fields(n);
        if (field.FieldKind() == fkData && FieldNames.contains(field.FieldName(), Qt::CaseInsensitive))
            fields << &field;
    }
    return fields;
}

} // namespace

// Returns an empty text when there is nothing to insert, which the caller has to check before
// executing. Names and values are filled in the same pass, so they stay paired; a NULL field is
// listed with an explicit NULL, so a column default does not apply to it.
QString BuildInsertSQL(const QString& Table, const TDataSet* DataSet, const QStringList& FieldNames)
{
    if (!DataSet || Table.isEmpty() || FieldNames.isEmpty())
        return QString();
    QStringList names;
    QStringList values;
    for (const TField* field : listedDataFields(*DataSet, FieldNames)) {
        names << field->FieldName();
        values << FieldValueToSQL(*field);
    }
    // Without a single column there is no statement to build.
    if (names.isEmpty())
        return QString();
    return SqlLinesText({QStringLiteral("INSERT INTO ") + Table + QLatin1Char(' '),
                         QLatin1Char('(') + names.join(QLatin1Char(',')) + QStringLiteral(") "),
                         QStringLiteral("VALUES(") + values.join(QLatin1Char(',')) + QStringLiteral(") ")});
}

// Sets only the listed fields whose value changed, and returns an empty text when none did. The
// result has no WHERE: the caller must append one, for instance from BuildKeyWhereSQL, or the
// statement changes every row of the table.
QString BuildUpdateSQL(const QString& Table, const TDataSet* DataSet, const QStringList& FieldNames)
{
    if (!DataSet || Table.isEmpty() || FieldNames.isEmpty())
        return QString();
    QStringList lines;
    for (const TField* field : listedDataFields(*DataSet, FieldNames)) {
        const QVariant newValue = field->NewValue();
        if (!newValue.isValid())
            continue;
        const QVariant oldValue = field->OldValue();
        // Null is compared before the values, so a change from null to an empty text or to 0
        // counts as a change, while two nulls do not. Without a valid old value there is nothing
        // to compare with and the field is written.
        if (oldValue.isValid() && oldValue.isNull() == newValue.isNull() &&
            (oldValue.isNull() || oldValue == newValue))
            continue;
        if (lines.isEmpty())
            lines << QStringLiteral("UPDATE ") + Table + QStringLiteral(" SET ");
        else
            lines << QStringLiteral(" , ");
        lines << field->FieldName() + QStringLiteral(" =") + FieldValueToSQL(*field) + QLatin1Char(' ');
    }
    return lines.isEmpty() ? QString() : SqlLinesText(lines);
}

// Flags is a sum of bits: 5, for example, is 1+4 and gives the conditions on Kunden_ID and
// StandortID. The key values are read from the dataset's current record as text. With no dataset
// or no flag the result is empty and restricts nothing, so check it before appending it to an
// UPDATE.
QString BuildKeyWhereSQL(quint8 Flags, const TDataSet* DataSet)
{
    if (!DataSet || Flags == 0)
        return QString();
    const auto condition = [DataSet](const char* column) {
        const QString name = QLatin1String(column);
        return QStringLiteral("AND ") + name + QStringLiteral(" = ") +
               sqlfSingleQuoted(DataSet->FieldByName(name).AsString(), true) + QLatin1Char(' ');
    };
    // The always true start lets each condition begin with AND, whichever of them comes first.
    QStringList lines = {QStringLiteral("WHERE 1=1 ")};
    if (Flags & 1)
        lines << condition("Kunden_ID");
    if (Flags & 4)
        lines << condition("StandortID");
    if (Flags & 2)
        lines << condition("Standort_ID");
    if (Flags & 16)
        lines << condition("Rezept_ID");
    if (Flags & 8)
        lines << QStringLiteral("AND IstArchiv = 0");
    return SqlLinesText(lines);
}
