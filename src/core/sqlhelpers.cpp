/*
 * Builds SQL text for the rest of the program: literals for strings, flags and numbers at the
 * bottom, and on top of them conditions, joins and complete SELECT statements. Nothing here runs a
 * query or keeps state; each function returns a string that the caller sends or puts into a larger
 * statement. Several fragments refer to table aliases such as r, k or v, so the surrounding
 * statement has to define the ones that the fragment does not define itself.
 */
#include "core/sqlhelpers.h"

#include <cmath>

namespace {

QString doubleBackslashes(const QString& value)
{
    QString result = value;
    return result.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
}

QString quoted(const QString& escaped, QChar quote)
{
    QString inner = escaped;
    // Doubling the delimiter keeps it inside the literal. With double quotes, a"b\c arrives here
    // as a"b\\c and leaves as "a""b\\c".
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

} // namespace

QString SqlLinesText(const QStringList& lines)
{
    QString text;
    for (const QString& line : lines)
        text += line + QLatin1String("\r\n");
    return text;
}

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

QString sqlfStringOrNull(const QString& Value)
{
    return Value.isEmpty() ? QStringLiteral("NULL") : sqlfString(Value, true);
}

QString sqlfBool(bool Value, bool Quote)
{
    const QString digit = Value ? QStringLiteral("1") : QStringLiteral("0");
    return Quote ? QLatin1Char('"') + digit + QLatin1Char('"') : digit;
}

QString sqlfFloat(bool Quote, double Value)
{
    // NaN and the infinities have no SQL number literal. The NULL stays unquoted even with Quote,
    // as it would otherwise be a text.
    if (!std::isfinite(Value))
        return QStringLiteral("NULL");
    // QString::number ignores the locale, so the separator is a point on every system. The loop
    // then strips zeros but stops at the last digit after the point: 2.5000000000 becomes 2.5 and
    // 3.0000000000 becomes 3.0.
    QString text = QString::number(Value, 'f', 10);
    while (text.endsWith(QLatin1Char('0')) && text.at(text.size() - 2) != QLatin1Char('.'))
        text.chop(1);
    // A tiny negative value such as -1e-12 rounds to -0.0000000000 and would keep its sign.
    if (text == QLatin1String("-0.0"))
        text = QStringLiteral("0.0");
    return Quote ? QLatin1Char('"') + text + QLatin1Char('"') : text;
}

QString LocationColumnName(bool OldStID)
{
    return OldStID ? QStringLiteral("StandortID") : QStringLiteral("Standort_ID");
}

// Kinds 1 to 6 select by the first two letters of the key, 4 and 6 sharing one pattern. Kind 0
// matches any key that is not NULL, while the fallback has no wildcard and matches just that one
// text.
QString RezeptArtLikeSQL(int Kind)
{
    QString pattern;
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

// The mask 126 is 2+4+8+16+32+64, so a visit counts when at least one of these bits is set; a row
// with only bit 1 set is left out. MySQL rejects the statement if the forced index does not exist
// under this name.
QString VisitCountSQL(const QString& RezeptID, int StandortID)
{
    return QStringLiteral("SELECT COUNT(*) TN FROM tab_besuchsverlauf v FORCE INDEX(LeistungDatum) WHERE 1 "
                          "AND v.RKV_ID=") +
           sqlfString(RezeptID, true) + QStringLiteral(" AND v.StandortID=") + QString::number(StandortID) +
           QStringLiteral(" AND v.Leistung&126");
}

// TN counts the visits as VisitCountSQL does, TNAR those dated no later than the highest AR_Bis of
// the TA and EA rows. Without such a row MAX gives NULL, the comparison is not true and each visit
// adds 0. When no visit matches at all, TN is 0 but TNAR is NULL, because SUM over no rows is
// NULL.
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

// A correlated subquery: the outer statement must supply r with Rezept_ID and StandortID, and put
// parentheses around this text. Kinds other than 0 to 2 add no condition and count all visits of
// the prescription.
QString VisitCountSubSQL(int Kind)
{
    QString sql = QStringLiteral("SELECT COUNT(*) FROM tab_besuchsverlauf v WHERE r.Rezept_ID=v.RKV_ID AND "
                                 "r.StandortID=v.StandortID");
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

// The columns carry no alias, so in a statement with several tables that share these names they
// would be ambiguous.
QString KundeStandortWhereSQL(const QString& KundenID, int StandortID, bool OldStID)
{
    return QStringLiteral("Kunden_ID=") + sqlfString(KundenID, true) + QStringLiteral(" AND ") +
           LocationColumnName(OldStID) + QLatin1Char('=') + QString::number(StandortID);
}

// Each side has its own flag because the two tables may spell the location column differently.
// BemerkungKundeJoinSQL, for instance, gets bm.Kunden_ID=k.Kunden_ID AND
// bm.Standort_ID=k.StandortID.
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

// Runs the same SELECT over three tables and joins the results with UNION, which also removes
// duplicate rows. The branches must keep the same number and order of columns, so a new column
// belongs in all of them.
QString KursZuordnungenSQL(const QString& KundenID, const QString& StandortID, bool All)
{
    const QStringList tables = {QStringLiteral("tab_rezepte"), QStringLiteral("tab_rezepte_pt"),
                                QStringLiteral("tab_vertraege")};
    QStringList lines;
    for (const QString& table : tables) {
        if (!lines.isEmpty())
            lines << QStringLiteral("UNION");
        lines << QStringLiteral("SELECT") << QStringLiteral("r.Kunden_ID")
              << QStringLiteral(",kuzu.Standort_ID") << QStringLiteral(",kuzu.RKV_ID")
              << QStringLiteral(",kuzu.Serien_ID") << QStringLiteral(",kuzu.GueltigAb")
              << QStringLiteral(",k.GueltigBis Kursende") << QStringLiteral(",kuzu.GueltigBis KuzuEnde")
              << QStringLiteral(",ks.GueltigBis KSEnde") << QStringLiteral(",ks.Zeit_Start");
        // A typed NULL holds the place of VOEnde for this table, so the column lists still line up
        // for the UNION.
        if (table == QLatin1String("tab_rezepte_pt"))
            lines << QStringLiteral(",CAST(NULL AS DATETIME) VOEnde");
        else
            lines << QStringLiteral(",r.GueltigBis VOEnde");
        // Zeit_Start is added as minutes: 570 on a GueltigAb at midnight gives 09:30. A NULL or
        // empty series name falls back to the course name. The conditions on r in the WHERE part
        // drop assignments without a matching row in the table, although r comes in by a LEFT
        // JOIN.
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
        // LEAST returns NULL as soon as one argument is NULL, so open ends are first replaced by
        // the far date. If one end was yesterday and the others are open, LEAST gives yesterday
        // and the row drops out; an end of today still passes. With three open ends the outer
        // IFNULL restores the far date and the row stays.
        if (!All)
            lines << QStringLiteral(
                "AND IFNULL(CAST(NULLIF(LEAST(IFNULL(kuzu.GueltigBis,\"9999-12-31\"), "
                "IFNULL(ks.GueltigBis,\"9999-12-31\"), IFNULL(k.GueltigBis,\"9999-12-31\")),"
                "\"9999-12-31\") AS DATETIME),\"9999-12-31\") >= CURDATE()");
    }
    return SqlLinesText(lines);
}

QString NameInitialFilterSQL(const QString& Letter, const QString& Alias)
{
    QString column = QStringLiteral("Name_2 LIKE ");
    if (!Alias.isEmpty())
        column = Alias + QLatin1Char('.') + column;
    QChar letter = Letter.isEmpty() ? QChar() : Letter.at(0);
    // Only a to z are raised here; a lower-case umlaut passed as Letter goes into the pattern
    // unchanged.
    if (letter >= QLatin1Char('a') && letter <= QLatin1Char('z'))
        letter = letter.toUpper();
    // The parentheses hold the OR together when the caller adds further conditions with AND.
    // Letter "a" with alias "k" gives (k.Name_2 LIKE "A%" OR k.Name_2 LIKE "Ä%").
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

// Text is upper-cased in either case. Without upperField, finding lower-case data therefore
// depends on how the column compares case. A % or _ inside Text acts as a wildcard.
QString LikeFilterSQL(bool upperField, const QString& FieldName, const QString& Text)
{
    const QString field = upperField ? QStringLiteral("UPPER(") + FieldName + QLatin1Char(')') : FieldName;
    return field + QStringLiteral(" LIKE ") +
           sqlfSingleQuoted(QLatin1Char('%') + upperChars(Text) + QLatin1Char('%'), true);
}
