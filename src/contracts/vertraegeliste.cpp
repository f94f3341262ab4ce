/*
 * Builds SQL text for the contract list and leaves running it to the caller. A selection number
 * picks a row of a fixed table and a matching flx column. VertraegeSQL then appends joins, WHERE
 * conditions, grouping and HAVING conditions in that order, each piece starting with AND and
 * relying on the clause opened before it. The location condition is shared with the statement that
 * lists the locations. Nothing is kept between calls except the constant table.
 */
#include "contracts/vertraegeliste.h"

#include "core/data/sqlhelpers.h"

#include <array>

namespace {

// Rows are found by position, so their order must match TVertraegeSelektion. A missing row would
// still compile and leave an empty entry at the end.
const std::array<TVertraegeSelektionInfo, vsAnzahl>& selections()
{
    // Built on the first call and kept until the program ends, which is why callers may hold
    // references into it.
    static const std::array<TVertraegeSelektionInfo, vsAnzahl> table{{
        {QStringLiteral("Abschluss"), QStringLiteral("Mitarbeiter"), QStringLiteral("durch"),
         QStringLiteral("Zeitraum Abschlussdatum"), 0, true, true},
        {QStringLiteral("Alle"), QStringLiteral("?"), QString(), QStringLiteral("- keine Angaben nötig -"), 0,
         false, false},
        {QStringLiteral("Beendet"), QStringLiteral("Endedatum"), QStringLiteral("Endedatum"),
         QStringLiteral("Zeitraum Endedatum"), 1, true, true},
        {QStringLiteral("Leistungen"), QStringLiteral("Leistung"), QStringLiteral("Leistung"),
         QStringLiteral("Zeitraum Zutrittsberechtigung für Vertragsleistungen"), 1, true, true},
        {QStringLiteral("Modelle"), QStringLiteral("Vertragsmodell"), QStringLiteral("Vertragsmodell"),
         QStringLiteral("Zeitraum Abschlussdatum"), 1, true, true},
        {QStringLiteral("Offene Posten"), QStringLiteral("Betrag"), QString(),
         QStringLiteral("- keine Angaben nötig -"), 2, true, false},
        {QStringLiteral("Zeitraum"), QString(), QString(), QStringLiteral("Zeitraum Vertragslaufzeit"), 1,
         false, true},
    }};
    return table;
}

QString flxColumn(int selection)
{
    // Each case has to yield exactly one column named flx, because the HAVING part of VertraegeSQL
    // refers to that alias. The "k. A." fallback keeps contracts without a matching employee or
    // model from being dropped by the IS NOT NULL test there.
    switch (selection) {
    case vsAbschluss:
        return QStringLiteral(",IFNULL((SELECT ") +
               NameSQL({QStringLiteral("ma.Name_2"), QStringLiteral("ma.Name_1")}) +
               QStringLiteral(" FROM tab_mitarbeiter ma WHERE ma.Mitarbeiter_ID=r.Erfass_ID),\"k. A.\") flx");
    case vsBeendet:
        return QStringLiteral(",DATE_FORMAT(r.FertigDatum,\"%d.%m.%Y\") flx");
    case vsLeistungen:
        return QStringLiteral(",GROUP_CONCAT(vdl.Bezeichnung ORDER BY vdl.Bezeichnung SEPARATOR \", \") flx");
    case vsModelle:
        return QStringLiteral(",IFNULL((SELECT vm.Modellname FROM tab_vertragsmodelle vm"
                              " WHERE vm.VM_ID=r.VM_ID),\"k. A.\") flx");
    // SUM over no matching invoices is NULL, so contracts without open items drop out later.
    // Otherwise the amount becomes whole cents as text: 12.34 gives "1234".
    case vsOffenePosten:
        return QStringLiteral(",(SELECT CAST(ROUND(100*SUM(ZahlungsBetrag)) AS CHAR)"
                              " FROM tab_vertraege_rechnungen vr"
                              " WHERE r.Rezept_ID=vr.Vertrag_ID AND r.StandortID=vr.Standort_ID"
                              " AND vr.Status IN(2,3)) flx");
    // A typed NULL keeps the result columns the same for selections that have no value of their
    // own.
    default:
        return QStringLiteral(",CAST(NULL AS CHAR(50)) flx");
    }
}

QString dateCondition(const TVertraegeFilter& f)
{
    const QString range = QStringLiteral(" BETWEEN ") + sqlfDayRange(true, f.Von, f.Bis);
    switch (f.Selektion) {
    case vsAbschluss:
    case vsModelle:
        return QStringLiteral("AND Vertragsabschluss") + range;
    case vsBeendet:
        return QStringLiteral("AND FertigDatum") + range;
    // The outer parentheses keep the OR inside this one condition; without them it would also
    // bypass the location condition placed before it.
    case vsLeistungen:
        return QStringLiteral("AND(IFNULL(vl.GueltigAb,r.GueltigAb)<=") + sqlfDate(true, f.Bis) +
               QStringLiteral(" AND GREATEST(IFNULL(vl.GueltigBis,\"2999-12-31\"),IFNULL(r.GueltigBis,"
                              "\"2999-12-31\"))>=") +
               sqlfDate(true, f.Von) + QStringLiteral(" OR r.GueltigBis IS NULL)");
    // The contract must cover the range, not just touch it. For 1 to 31 March, one running from 15
    // February with no end passes, while one starting on 10 March does not.
    case vsZeitraum:
        return QStringLiteral("AND (r.GueltigAb<=") + sqlfDate(true, f.Von) +
               QStringLiteral(" AND (r.GueltigBis IS NULL OR r.GueltigBis>=") + sqlfDate(true, f.Bis) +
               QStringLiteral("))");
    default:
        return QString();
    }
}

} // namespace

const TVertraegeSelektionInfo& VertraegeSelektion(int Selektion)
{
    // Numbers outside the table, such as -1 or vsAnzahl, fall back to the first row instead of
    // reading past the array.
    return selections()[size_t(Selektion >= 0 && Selektion < vsAnzahl ? Selektion : vsAbschluss)];
}

QStringList VertraegeSelektionNamen()
{
    QStringList names;
    // Table order is kept, so the index of a name in the list is also its selection number.
    for (const TVertraegeSelektionInfo& s : selections())
        names << s.Name;
    return names;
}

QString BenutzerStandorteSQL(bool Supervisor, const QStringList& Standorte, const QString& Column)
{
    // The constant "1" is true for each row, so the result can follow WHERE without a special
    // case.
    if (Supervisor)
        return QStringLiteral("1");
    QStringList ids;
    for (const QString& id : Standorte) {
        bool ok = false;
        // Ids are parsed and printed again, so only plain positive numbers reach the SQL. " 3",
        // "x", "-1" and "7" give "IN(3,7)"; duplicates stay in the list.
        const int n = id.trimmed().toInt(&ok);
        if (ok && n > 0)
            ids << QString::number(n);
    }
    // No usable id must mean no rows; an empty "IN()" would be a syntax error.
    if (ids.isEmpty())
        return QStringLiteral("0");
    if (ids.size() == 1)
        return Column + QStringLiteral("=") + ids.first();
    return Column + QStringLiteral(" IN(") + ids.join(QLatin1Char(',')) + QLatin1Char(')');
}

QString VertraegeStandorteSQL(bool Supervisor, const QStringList& Standorte)
{
    return QStringLiteral("SELECT Standort_ID,BezeichnungKurz FROM tab_standorte WHERE ") +
           BenutzerStandorteSQL(Supervisor, Standorte, QStringLiteral("Standort_ID")) +
           QStringLiteral(" ORDER BY BezeichnungKurz");
}

QString VertraegeSQL(const TVertraegeFilter& Filter)
{
    const int selection =
        Filter.Selektion >= 0 && Filter.Selektion < vsAnzahl ? Filter.Selektion : vsAbschluss;
    const TVertraegeSelektionInfo& info = VertraegeSelektion(selection);
    // Verlaengerung is read from the term row with the highest Laufzeit_ID: 1 if it has an
    // interval, 0 if not, NULL if the contract has no term row.
    QStringList sql{
        QStringLiteral("SELECT * FROM("),
        QStringLiteral("SELECT 0 SEL,Anrede_ID,") +
            NameSQL({QStringLiteral("Name_2"), QStringLiteral("Name_1")}) + QStringLiteral(" Kunde"),
        QStringLiteral(",r.StandortID Standort_ID,r.Rezept_ID Vertrag_ID,r.Kunden_ID,r.istFertig"),
        QStringLiteral(",r.Vertragsabschluss,r.GueltigAb,r.GueltigBis,r.VM_ID"),
        QStringLiteral(",(SELECT CAST(VerlaengerungIntervall IS NOT NULL AS SIGNED)"
                       " FROM tab_vertraege_laufzeit vz"
                       " WHERE vz.Vertrag_ID=r.Rezept_ID AND vz.Standort_ID=r.StandortID"
                       " ORDER BY Laufzeit_ID DESC LIMIT 1) Verlaengerung"),
        flxColumn(selection),
        QStringLiteral("FROM tab_vertraege r")};
    // The services are joined to their names first, and the closing ON ties that pair to the
    // contract. This yields one row per service, which the grouping below folds back into one per
    // contract.
    if (selection == vsLeistungen)
        sql << QStringLiteral(
                   "LEFT JOIN tab_vertrag_leistungen vl LEFT JOIN tab_vertrag_dienstleistungen vdl "
                   "USING(Dienstleistung_ID)")
            << QStringLiteral("ON vl.Rezept_ID=r.Rezept_ID AND vl.Standort_ID=r.StandortID");
    sql << QStringLiteral("INNER JOIN tab_kunden k ON r.Kunden_ID=k.Kunden_ID AND r.StandortID=k.StandortID");
    // One of the branches always writes a WHERE, which the AND conditions that follow depend on.
    if (Filter.StandortID > 0)
        sql << QStringLiteral("WHERE r.StandortID=") + QString::number(Filter.StandortID);
    else if (Filter.Supervisor)
        sql << QStringLiteral("WHERE r.StandortID<>0");
    else
        sql << QStringLiteral("WHERE ") +
                   BenutzerStandorteSQL(false, Filter.Standorte, QStringLiteral("r.StandortID"));
    if (info.MitZeitraum)
        sql << dateCondition(Filter);
    // Ended contracts are wanted for vsBeendet and may still have open invoices, so these two
    // selections keep them.
    if (selection != vsBeendet && selection != vsOffenePosten)
        sql << QStringLiteral("AND r.istFertig=0");
    // A contract is identified by number and location together, as in the joins. "HAVING 1" is a
    // true start to which the next conditions can be added with AND; they belong here because
    // WHERE cannot see the aliases flx and Kunde.
    sql << QStringLiteral("GROUP BY r.Rezept_ID,r.StandortID") << QStringLiteral("HAVING 1");
    // vsAlle and vsZeitraum have a flx that is always NULL, so either test below would empty their
    // list. For the others, " ab " becomes a search for "%ab%", and a blank filter only requires a
    // value. With vsLeistungen this removes contracts without any named service.
    if (selection != vsAlle && selection != vsZeitraum) {
        const QString flex = Filter.Flex.trimmed();
        if (!info.FlexLabel.isEmpty() && !flex.isEmpty())
            sql << QStringLiteral("AND flx LIKE ") +
                       sqlfString(QLatin1Char('%') + flex + QLatin1Char('%'), true);
        else
            sql << QStringLiteral("AND flx IS NOT NULL");
    }
    if (!Filter.Suche.trimmed().isEmpty())
        sql << QStringLiteral("AND ") + LikeFilterSQL(false, QStringLiteral("Kunde"), Filter.Suche.trimmed());
    sql << QStringLiteral(") tt");
    return SqlLinesText(sql);
}
