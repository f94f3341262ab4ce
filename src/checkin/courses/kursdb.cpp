/*
 * Loads the course dates of one location, builds the SQL for its open records and course
 * participants, and saves participant changes. Dates come from intervals: each is read with its
 * cancelled positions, expanded over a period and given a participant count per day. The SQL
 * builders only return text and nest in each other: the customer queries wrap the one for open
 * records, and both participant lists join three record tables through one shared source.
 * Assignments and intervals count on both their first and last day, and a missing end leaves them
 * open. Saving runs in one transaction that first locks the interval's row.
 */
#include "checkin/courses/kursdb.h"

#include "core/data/lockconflict.h"
#include "core/data/sqlhelpers.h"
#include "platform/connection.h"
#include "platform/transaction.h"

#include <QHash>

#include <algorithm>

namespace {

// Callers paste the result straight after an equals sign or a comma, so the quotes must already be
// part of it.
QString q(const QString& text)
{
    return sqlfString(text, true);
}

QString location(int StandortID)
{
    return QString::number(StandortID);
}

// Cuts off the time of day so that bounds compare as whole days. A null date is returned as
// NullDate itself, which the code below tests with IsNullDate to recognise an open end.
TDateTime dateOf(const QVariant& value)
{
    const TDateTime d = VariantToDateTime(value);
    return IsNullDate(d) ? NullDate : DateOf(d);
}

// Counted visits of the prescription or contract r.
QString countedVisits()
{
    // The outer parentheses let the subquery stand as an operand, as in "r.Anzahl - (...)". It
    // refers to r, so the query around it has to use that alias.
    return QStringLiteral("(") + VisitCountSubSQL(2) + QStringLiteral(")");
}

// The mask 126 is 2+4+8+16+32+64: a visit with Leistung 1 shares no bit with it and is passed
// over, one with Leistung 3 counts through its 2. Without a matching visit MIN gives NULL, which
// the planner's query relies on to leave the date out.
QString firstCountedVisit()
{
    return QStringLiteral("(SELECT MIN(v.Datum) FROM tab_besuchsverlauf v WHERE r.Rezept_ID=v.RKV_ID AND "
                          "r.StandortID=v.StandortID AND Leistung&126)");
}

// One source of course participants: the records of Table joined with their assignments to
// the interval that, like the interval, are valid on the day.
QStringList zuordnungsQuelle(const QString& Table, const QStringList& Columns, int StandortID,
                             const QString& Serien_ID, TDateTime Datum)
{
    // The same day is tested against two periods, that of the assignment and that of the interval;
    // a record appears only when both contain it.
    const QString day = sqlfDate(true, Datum);
    QStringList lines;
    // The fixed column list ends without a comma, so each entry of Columns has to bring its own
    // leading one. "WHERE 1" lets all real conditions start with AND.
    lines << QStringLiteral("SELECT r.Rezept_ID, r.StandortID, r.Kunden_ID, kuzu.GueltigAb, kuzu.GueltigBis, "
                            "ks.Serien_ID")
          << Columns << QStringLiteral("FROM ") + Table + QStringLiteral(" r")
          << QStringLiteral("INNER JOIN tab_kurse_zuordnungen kuzu ON (kuzu.RKV_ID = r.Rezept_ID AND "
                            "kuzu.Standort_ID = r.StandortID)")
          << QStringLiteral("INNER JOIN tab_kurs_serien ks USING(Serien_ID,Standort_ID)")
          << QStringLiteral("WHERE 1") << QStringLiteral("AND ks.Standort_ID = ") + location(StandortID)
          << QStringLiteral("AND ks.Serien_ID = ") + q(Serien_ID)
          << QStringLiteral("AND kuzu.GueltigAb <= ") + day
          << QStringLiteral("AND (kuzu.GueltigBis IS NULL OR kuzu.GueltigBis >= ") + day + QStringLiteral(")")
          << QStringLiteral("AND ks.GueltigAb <= ") + day
          << QStringLiteral("AND (ks.GueltigBis IS NULL OR ks.GueltigBis >= ") + day + QStringLiteral(")");
    return lines;
}

// Needs tab_kunden under the alias k in the surrounding query. The queries using it sort by the
// alias Kunde, so renaming it here breaks their ORDER BY.
QString kundeColumn(bool WithSuffix)
{
    const QString name = WithSuffix ? NameMitZusatzSQL(QStringLiteral("k.Name_2"), QStringLiteral("k.Name_1"),
                                                       QStringLiteral("k.Namenszusatz"))
                                    : NameSQL({QStringLiteral("k.Name_2"), QStringLiteral("k.Name_1")});
    return QStringLiteral("CAST(") + name + QStringLiteral(" AS CHAR) Kunde");
}

// GROUP_CONCAT folds several contacts into one text, so a customer with two of them still takes
// one row. Without contacts the column is NULL.
QString kontaktColumn()
{
    return QStringLiteral("(SELECT CAST(GROUP_CONCAT(ko.Kontakt SEPARATOR \" oder \") AS CHAR) FROM "
                          "tab_kontakte ko WHERE ko.KAM_ID = r.Kunden_ID AND ko.StandortID = r.StandortID) "
                          "Kontakt");
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Course dates

namespace {

// Keeps two views of one database row together: the rule from which dates are calculated, and a
// half-filled result row that is copied for each date and then completed with its times and count.
struct TIntervallZeile
{
    TKursIntervall Intervall;
    TKursTerminZeile Vorlage;
};

// Reads the intervals in one query and adds the cancellations from a second one. An empty Kurs_ID
// loads the intervals of all courses of the location.
QList<TIntervallZeile> ladeIntervalle(TConnection& Connection, int StandortID, const QString& Kurs_ID)
{
    QStringList sql;
    // The values are read by position below, so a column added or moved here shifts the indexes in
    // row.at(). Title and description of the interval win over those of the course; NULLIF turns
    // an empty text into NULL, so both NULL and "" fall back to the course. A missing Kursort_ID
    // becomes 0.
    sql << QStringLiteral("SELECT ks.Serien_ID, ks.Kurs_ID, ks.SerieIntervall, ks.GueltigAb, ks.GueltigBis,")
        << QStringLiteral("ku.GueltigAb KursAb, ku.GueltigBis KursBis, ks.Zeit_Start, ks.Zeit_Ende,")
        << QStringLiteral("IFNULL(NULLIF(ks.Bezeichnung,\"\"),ku.Bezeichnung) Bezeichnung,")
        << QStringLiteral("IFNULL(NULLIF(ks.Beschreibung,\"\"),ku.Beschreibung) Beschreibung,")
        << QStringLiteral("ku.MaxTeilnehmer, ks.Kursleiter_ID, IFNULL(ks.Kursort_ID,0) Kursort_ID")
        << QStringLiteral("FROM tab_kurse ku")
        << QStringLiteral("INNER JOIN tab_kurs_serien ks USING(Kurs_ID,Standort_ID)")
        << QStringLiteral("WHERE ku.Standort_ID = ") + location(StandortID);
    if (!Kurs_ID.isEmpty())
        sql << QStringLiteral("AND ku.Kurs_ID = ") + q(Kurs_ID);
    QList<TIntervallZeile> out;
    // Maps an interval to its index in out. An index stays valid while the list grows, whereas a
    // pointer to an element could dangle after a reallocation.
    QHash<QString, int> byId;
    for (const QVariantList& row : Connection.Select(SqlLinesText(sql)).Rows) {
        TIntervallZeile z;
        TKursIntervall& i = z.Intervall;
        i.Serien_ID = row.at(0).toString();
        i.SerieIntervall = row.at(2).toInt();
        i.GueltigAb = dateOf(row.at(3));
        i.GueltigBis = dateOf(row.at(4));
        i.KursAb = dateOf(row.at(5));
        i.KursBis = dateOf(row.at(6));
        i.Zeit_Start = row.at(7).toInt();
        i.Zeit_Ende = row.at(8).toInt();
        // The template takes what is the same for every date of the interval; SeriePos, Beginn,
        // Ende and AnzTN are filled in by LadeKursTermine.
        TKursTerminZeile& v = z.Vorlage;
        v.Standort_ID = StandortID;
        v.Kurs_ID = row.at(1).toString();
        v.Serien_ID = i.Serien_ID;
        v.SerieIntervall = i.SerieIntervall;
        v.Bezeichnung = row.at(9).toString();
        v.Beschreibung = row.at(10).toString();
        v.MaxTeilnehmer = row.at(11).toInt();
        v.Kursleiter_ID = row.at(12).toString();
        v.Kursort_ID = row.at(13).toInt();
        byId.insert(i.Serien_ID, int(out.size()));
        out << z;
    }
    // With no interval there is nothing to attach cancellations to, so the second query is saved.
    if (out.isEmpty())
        return out;
    // Fetches the cancellations of the whole location, even when only one course was asked for.
    // Those of other courses have no entry in byId and are skipped by the lookup.
    const TSqlRows cancelled =
        Connection.Select(QStringLiteral("SELECT QuellTermin_ID, SeriePos FROM tab_kurse_serienex WHERE "
                                         "Standort_ID = ") +
                          location(StandortID));
    for (const QVariantList& row : cancelled.Rows)
        if (const auto it = byId.constFind(row.at(0).toString()); it != byId.constEnd())
            out[*it].Intervall.Ausfaelle.insert(row.at(1).toInt());
    return out;
}

} // namespace

TDateTime KursTag(const QVariant& value)
{
    return dateOf(value);
}

// Returns just the rules, cancellations included, for callers that work on intervals instead of
// dated rows.
QList<TKursIntervall> LadeKursIntervalle(TConnection& Connection, int StandortID, const QString& Kurs_ID)
{
    QList<TKursIntervall> out;
    for (const TIntervallZeile& z : ladeIntervalle(Connection, StandortID, Kurs_ID))
        out << z.Intervall;
    return out;
}

// Expands the intervals in memory and counts the participants there too, so the number of queries
// does not grow with the number of dates. The result is empty when either end of the period is a
// null date.
QList<TKursTerminZeile> LadeKursTermine(TConnection& Connection, int StandortID, const QString& Kurs_ID,
                                        TDateTime Von, TDateTime Bis, bool MitTaeglich)
{
    QList<TKursTerminZeile> out;
    const QList<TIntervallZeile> intervalle = ladeIntervalle(Connection, StandortID, Kurs_ID);
    if (intervalle.isEmpty() || IsNullDate(Von) || IsNullDate(Bis))
        return out;

    // The assignments that touch the period, counted per day below.
    struct TPeriode
    {
        TDateTime Ab;
        // NullDate when the assignment has no end.
        TDateTime Bis;
    };
    // Keyed by Serien_ID. An interval without assignments gets an empty list from value() below
    // and so a count of 0.
    QHash<QString, QList<TPeriode>> zuordnungen;
    QStringList sql;
    // Two periods overlap when each starts no later than the other ends. For 10 to 16 March, an
    // assignment from 1 to 10 March is kept and one from 1 to 9 March is not.
    sql << QStringLiteral("SELECT Serien_ID, GueltigAb, GueltigBis FROM tab_kurse_zuordnungen")
        << QStringLiteral("WHERE Standort_ID = ") + location(StandortID)
        << QStringLiteral("AND GueltigAb <= ") + sqlfDate(true, Bis)
        << QStringLiteral("AND (GueltigBis IS NULL OR GueltigBis >= ") + sqlfDate(true, Von) +
               QStringLiteral(")");
    for (const QVariantList& row : Connection.Select(SqlLinesText(sql)).Rows)
        zuordnungen[row.at(0).toString()] << TPeriode{dateOf(row.at(1)), dateOf(row.at(2))};

    for (const TIntervallZeile& z : intervalle) {
        // Daily intervals are left out unless the caller asks for them with MitTaeglich.
        if (z.Intervall.SerieIntervall == kiTaeglich && !MitTaeglich)
            continue;
        const QList<TPeriode> perioden = zuordnungen.value(z.Intervall.Serien_ID);
        for (const TKursTermin& t : KursTermine(z.Intervall, Von, Bis)) {
            TKursTerminZeile zeile = z.Vorlage;
            zeile.SeriePos = t.SeriePos;
            zeile.Beginn = t.Beginn;
            zeile.Ende = t.Ende;
            // The query above only proved that an assignment touches the period, so each date is
            // tested again. An assignment from 1 to 10 March counts for a date on 10 March but not
            // for one on 11 March of the same week.
            zeile.AnzTN = int(std::count_if(perioden.begin(), perioden.end(), [&t](const TPeriode& p) {
                return CompareDate(p.Ab, t.Datum) <= 0 &&
                       (IsNullDate(p.Bis) || CompareDate(p.Bis, t.Datum) >= 0);
            }));
            out << zeile;
        }
    }
    // The rows arrive grouped by interval and are put in order of time. The stable sort keeps
    // dates with the same start in the order in which their intervals were loaded.
    std::stable_sort(out.begin(), out.end(), [](const TKursTerminZeile& a, const TKursTerminZeile& b) {
        return a.Beginn < b.Beginn;
    });
    return out;
}

// ---------------------------------------------------------------------------------------------
// Open records

QString OffeneLeistungenSQL(int Kategorie, int StandortID)
{
    // Every branch has to deliver the same seven columns in the same order, because the queries
    // built around this one address them by name whatever the category is.
    QStringList sql;
    const QString at = QStringLiteral("AND r.StandortID = ") + location(StandortID);
    // The outer SELECT is needed for the filter at the end: WHERE cannot use the aliases Anzahl
    // and AnzTN of its own select list, but it can use those of the derived table o.
    sql << QStringLiteral("SELECT * FROM (");
    switch (Kategorie) {
    case 1:
    case 2:
        // Not finished, not finally billed, still valid and with units left.
        sql << QStringLiteral("SELECT CAST(r.StandortID AS SIGNED) StandortID, r.Rezept_ID, r.Kunden_ID, "
                              "CAST(r.RezeptArtID AS SIGNED) RezeptArtID, r.Anzahl")
            << QStringLiteral(",") + countedVisits() + QStringLiteral(" AnzTN")
            << QStringLiteral(",CAST(NULL AS CHAR(50)) Vertragsmodell")
            << QStringLiteral("FROM tab_rezepte r") << QStringLiteral("WHERE 1") << at
            << QStringLiteral("AND r.RezeptArtID = ") + QString::number(Kategorie)
            << QStringLiteral("AND r.istFertig = 0 AND r.AR3_Datum IS NULL")
            << QStringLiteral("AND (r.GueltigBis IS NULL OR r.GueltigBis >= CURDATE())");
        break;
    case 3:
    case 5:
        // The larger of VM1 and VM2 is the number of units: 6 and 10 give 10, and with 4 counted
        // visits 6 are left. Unlike the branch above, this one tests no end date.
        sql << QStringLiteral("SELECT CAST(r.StandortID AS SIGNED) StandortID, r.Rezept_ID, r.Kunden_ID, "
                              "CAST(r.RezeptArtID AS SIGNED) RezeptArtID, GREATEST(r.VM1,r.VM2) Anzahl")
            << QStringLiteral(",") + countedVisits() + QStringLiteral(" AnzTN")
            << QStringLiteral(",CAST(NULL AS CHAR(50)) Vertragsmodell")
            << QStringLiteral("FROM tab_rezepte_pt r") << QStringLiteral("WHERE 1") << at
            << QStringLiteral("AND r.RezeptArtID = ") + QString::number(Kategorie)
            << QStringLiteral("AND r.istFertig = 0");
        break;
    // Contracts have no number of units here; Anzahl is a constant 0 and just fills the column.
    // The model name comes from the linked model, or from the contract itself when that gives
    // none.
    case KategorieVertrag:
        // Started and not ended before today.
        sql << QStringLiteral("SELECT CAST(r.StandortID AS SIGNED) StandortID, r.Rezept_ID, r.Kunden_ID, "
                              "CAST(4 AS SIGNED) RezeptArtID, 0 Anzahl")
            << QStringLiteral(",") + countedVisits() + QStringLiteral(" AnzTN")
            << QStringLiteral(",CAST(IFNULL(m.Modellname,r.Modellname) AS CHAR(50)) Vertragsmodell")
            << QStringLiteral("FROM tab_vertraege r")
            << QStringLiteral("LEFT JOIN tab_vertragsmodelle m ON m.VM_ID = r.VM_ID")
            << QStringLiteral("WHERE 1") << at << QStringLiteral("AND r.istFertig = 0")
            << QStringLiteral(
                   "AND r.GueltigAb IS NOT NULL AND (r.GueltigBis IS NULL OR r.GueltigBis >= CURDATE())");
        break;
    default:
        // An unknown category gives a valid query with the usual columns and no rows, so the
        // wrapping queries still run and come back empty.
        sql << QStringLiteral("SELECT 0 StandortID, \"\" Rezept_ID, \"\" Kunden_ID, 0 RezeptArtID, 0 Anzahl, "
                              "0 AnzTN, CAST(NULL AS CHAR(50)) Vertragsmodell FROM DUAL WHERE 0");
        break;
    }
    sql << QStringLiteral(") o");
    // A record with 50 units and 49 visits stays, one with 50 visits drops out. Contracts must
    // skip this test, since 0 minus a visit count is never above 0 and would remove them all.
    if (Kategorie != KategorieVertrag)
        sql << QStringLiteral("WHERE o.Anzahl - o.AnzTN > 0");
    return SqlLinesText(sql);
}

// Puts one counting SELECT per category together with UNION ALL. The label is chosen by comparing
// with a literal 4 in the SQL, which has to agree with KategorieVertrag.
QString KundenKategorienSQL(int StandortID)
{
    QStringList sql;
    sql << QStringLiteral("SELECT c.RezeptArtID,")
        << QStringLiteral(
               "CAST(IF(c.RezeptArtID = 4, \"Vertragskunden\", ra.RezeptArt) AS CHAR(30)) Leistung,")
        << QStringLiteral("c.Anzahl") << QStringLiteral("FROM (");
    bool first = true;
    for (const int kind : {1, 2, 3, 5, KategorieVertrag}) {
        if (!first)
            sql << QStringLiteral("UNION ALL");
        first = false;
        // COUNT(DISTINCT) counts a customer with two open prescriptions of a category once. The
        // same customer may still count in several categories. The inner join leaves out customers
        // that are not active.
        sql << QStringLiteral("SELECT ") + QString::number(kind) +
                   QStringLiteral(" RezeptArtID, COUNT(DISTINCT o.Kunden_ID) Anzahl FROM (")
            << OffeneLeistungenSQL(kind, StandortID)
            << QStringLiteral(") o INNER JOIN tab_kunden k ON k.Kunden_ID = o.Kunden_ID AND k.StandortID = "
                              "o.StandortID AND k.istAktiv = 1");
    }
    // An aggregate without GROUP BY returns a row even when nothing matches, so categories with a
    // count of 0 have to be removed here. Those without a label go as well.
    sql << QStringLiteral(") c")
        << QStringLiteral("LEFT JOIN tab_rezeptarten ra ON ra.RezeptArtID = c.RezeptArtID")
        << QStringLiteral("WHERE c.Anzahl > 0")
        << QStringLiteral("AND IFNULL(IF(c.RezeptArtID = 4, \"Vertragskunden\", ra.RezeptArt), \"\") <> \"\"")
        << QStringLiteral("ORDER BY Leistung");
    return SqlLinesText(sql);
}

QString KategorieKundenSQL(int Kategorie, int StandortID)
{
    QStringList sql;
    // The IN subquery lists a customer once, however many open records there are, where a join
    // would repeat the row. The category is returned as a constant column, so each row says which
    // category it was read for.
    sql << QStringLiteral("SELECT CAST(k.StandortID AS SIGNED) StandortID, k.Kunden_ID, ") +
               kundeColumn(false) + QStringLiteral(", CAST(") + QString::number(Kategorie) +
               QStringLiteral(" AS SIGNED) RezeptArtID")
        << QStringLiteral("FROM tab_kunden k")
        << QStringLiteral("WHERE k.StandortID = ") + location(StandortID)
        << QStringLiteral("AND k.istAktiv = 1")
        << QStringLiteral("AND k.Kunden_ID IN (SELECT o.Kunden_ID FROM (")
        << OffeneLeistungenSQL(Kategorie, StandortID) << QStringLiteral(") o)")
        << QStringLiteral("ORDER BY Kunde");
    return SqlLinesText(sql);
}

QString KundeLeistungenSQL(int Kategorie, int StandortID, const QString& Kunden_ID)
{
    QStringList sql;
    // VRE is what remains: 50 units with 12 visits give 38. For contracts it is NULL rather than
    // 0, so that "not counted in units" stays distinct from "used up".
    sql << QStringLiteral("SELECT l.*,")
        << (Kategorie == KategorieVertrag ? QStringLiteral("CAST(NULL AS SIGNED) VRE")
                                          : QStringLiteral("CAST(l.Anzahl - l.AnzTN AS SIGNED) VRE"))
        << QStringLiteral("FROM (") << OffeneLeistungenSQL(Kategorie, StandortID) << QStringLiteral(") l")
        << QStringLiteral("WHERE l.Kunden_ID = ") + q(Kunden_ID) << QStringLiteral("ORDER BY l.Rezept_ID");
    return SqlLinesText(sql);
}

// ---------------------------------------------------------------------------------------------
// Participants

QString KursTeilnehmerSQL(int StandortID, const QString& Serien_ID, TDateTime Datum)
{
    // The two VO_ columns carry the bounds of the interval ks in this query, while GueltigAb and
    // GueltigBis are those of the assignment.
    const QStringList interval = {QStringLiteral(",ks.GueltigAb VO_GueltigAb, ks.GueltigBis VO_GueltigBis")};
    QStringList sql;
    // Name and contact are added outside the union, so they are written once for all three
    // sources. The outermost SELECT allows sorting by the finished Kunde column.
    sql << QStringLiteral("SELECT * FROM (")
        << QStringLiteral("SELECT CAST(r.StandortID AS SIGNED) Standort_ID, r.Rezept_ID RKV_ID, r.Serien_ID, "
                          "r.GueltigAb, r.GueltigBis, r.VO_GueltigAb, r.VO_GueltigBis, r.Kunden_ID,")
        << kundeColumn(true) + QStringLiteral(", CAST(r.VRE AS SIGNED) VRE,")
        << kontaktColumn() + QLatin1Char(',')
        << QStringLiteral("CAST(\"R\" AS CHAR(1)) Bereich, 0 BZ, r.Vertragsmodell")
        << QStringLiteral("FROM (");
    // UNION pairs columns by position, so the extra columns must keep the same order in all three
    // sources. The CAST of NULL gives the model column a text type in the sources that have no
    // model.
    sql << zuordnungsQuelle(QStringLiteral("tab_rezepte"),
                            interval +
                                QStringList{QStringLiteral(",r.Anzahl - ") + countedVisits() +
                                            QStringLiteral(" VRE, CAST(NULL AS CHAR(50)) Vertragsmodell")},
                            StandortID, Serien_ID, Datum)
        << QStringLiteral("UNION ALL")
        << zuordnungsQuelle(QStringLiteral("tab_rezepte_pt"),
                            interval +
                                QStringList{QStringLiteral(",r.VM1 - ") + countedVisits() +
                                            QStringLiteral(" VRE, CAST(NULL AS CHAR(50)) Vertragsmodell")},
                            StandortID, Serien_ID, Datum)
        << QStringLiteral("UNION ALL")
        << zuordnungsQuelle(QStringLiteral("tab_vertraege"),
                            interval +
                                QStringList{QStringLiteral(",0 VRE, (SELECT m.Modellname FROM "
                                                           "tab_vertragsmodelle m WHERE m.VM_ID = r.VM_ID) "
                                                           "Vertragsmodell")},
                            StandortID, Serien_ID, Datum)
        << QStringLiteral(") r")
        << QStringLiteral("INNER JOIN tab_kunden k ON r.Kunden_ID=k.Kunden_ID AND r.StandortID=k.StandortID")
        << QStringLiteral(") Kursteilnehmer") << QStringLiteral("ORDER BY Kunde ASC");
    return SqlLinesText(sql);
}

// The planner's variant of the participant list: it adds the kind of record and the open remarks,
// and returns the remaining units together with the first visit as one text.
QString PlanerTeilnehmerSQL(int StandortID, const QString& Serien_ID, TDateTime Datum)
{
    // Remaining units, then "|" and the first counted visit when there is one.
    const auto vreEt = [](const QString& remaining, bool star) {
        // CONCAT gives NULL as soon as one part is NULL, so without a first visit the whole tail
        // turns into "". Twelve units and a first visit on 3 March 2025 give "12|03.03.2025", with
        // star "12|03.03.2025*", and without a visit "12". CHAR(15) has room for three digits, the
        // bar, ten characters of date and the star.
        return QStringLiteral("CAST(CONCAT(") + remaining +
               QStringLiteral(",IFNULL(CONCAT(\"|\",DATE_FORMAT(") + firstCountedVisit() +
               QStringLiteral(",\"%d.%m.%Y\")") + (star ? QStringLiteral(",\"*\"") : QString()) +
               QStringLiteral("),\"\")) AS CHAR(15))");
    };
    const QString rehasport = QStringLiteral("r.Anzahl - ") + countedVisits();
    // Funktionstraining: the units of the whole weeks left until the prescription ends.
    const QString funktion = QStringLiteral(
        "GREATEST(0,IFNULL(FLOOR(DATEDIFF(r.GueltigBis,CURDATE())/7),0))*r.DurchfuehrungProWoche");
    // Only RezeptArtID 2 uses the calendar figure, and only there is the star set, so a date with
    // a star tells that the number before it was not reached by subtracting visits.
    const QString rezepte = QStringLiteral(",CASE r.RezeptArtID WHEN 2 THEN ") + vreEt(funktion, true) +
                            QStringLiteral(" ELSE ") + vreEt(rehasport, false) +
                            QStringLiteral(" END VRE_ET");
    QStringList sql;
    // Only remarks whose lowest bit in Erledigt is clear are shown, joined into one text so that
    // they do not multiply the participant rows.
    sql << QStringLiteral("SELECT * FROM (")
        << QStringLiteral("SELECT CAST(r.StandortID AS SIGNED) Standort_ID, r.GueltigAb, r.GueltigBis, "
                          "r.VO_gueltigBis, r.Rezept_ID RKV_ID, r.Serien_ID, r.Kunden_ID,")
        << kundeColumn(true) + QLatin1Char(',') << kontaktColumn() + QLatin1Char(',')
        << QStringLiteral("CAST(r.Leistungsart AS CHAR(10)) Bereich,")
        << QStringLiteral("(SELECT CAST(GROUP_CONCAT(b.Bemerkung SEPARATOR \" | \") AS CHAR) FROM "
                          "tab_kunden_bemerkungen b WHERE b.Kunden_ID = r.Kunden_ID AND b.Standort_ID = "
                          "r.StandortID AND (b.Erledigt & 1) = 0) Bemerkungen,")
        << QStringLiteral("0 BZ, r.VRE_ET") << QStringLiteral("FROM (");
    // Plain UNION also removes identical rows. Rows of different sources cannot merge because
    // Leistungsart differs, and two assignments of one record with different starts stay separate
    // because GueltigAb is among the columns.
    sql << zuordnungsQuelle(QStringLiteral("tab_rezepte"),
                            {QStringLiteral(",CAST(r.GueltigBis AS DATE) VO_gueltigBis"),
                             QStringLiteral(",CAST(\"Verordnung\" AS CHAR) Leistungsart"), rezepte},
                            StandortID, Serien_ID, Datum)
        << QStringLiteral("UNION")
        << zuordnungsQuelle(QStringLiteral("tab_rezepte_pt"),
                            {QStringLiteral(",CAST(NULL AS DATE) VO_gueltigBis"),
                             QStringLiteral(",CAST(\"Rezept\" AS CHAR) Leistungsart"),
                             QStringLiteral(",") +
                                 vreEt(QStringLiteral("GREATEST(r.VM1,r.VM2) - ") + countedVisits(), false) +
                                 QStringLiteral(" VRE_ET")},
                            StandortID, Serien_ID, Datum)
        << QStringLiteral("UNION")
        << zuordnungsQuelle(
               QStringLiteral("tab_vertraege"),
               {QStringLiteral(",CAST(r.GueltigBis AS DATE) VO_gueltigBis"),
                QStringLiteral(",CAST(\"Vertrag\" AS CHAR) Leistungsart"),
                QStringLiteral(",") + vreEt(QStringLiteral("0"), false) + QStringLiteral(" VRE_ET")},
               StandortID, Serien_ID, Datum)
        << QStringLiteral(") r")
        << QStringLiteral("INNER JOIN tab_kunden k ON r.Kunden_ID=k.Kunden_ID AND r.StandortID=k.StandortID")
        << QStringLiteral(") Kursteilnehmer") << QStringLiteral("ORDER BY Kunde ASC");
    return SqlLinesText(sql);
}

// ---------------------------------------------------------------------------------------------
// Writing participants

bool KundeIstZugewiesen(TConnection& Connection, int StandortID, const QString& Serien_ID,
                        const QString& Kunden_ID, TDateTime Datum)
{
    const QString day = sqlfDate(true, Datum);
    QStringList sql;
    // Looks for the customer, not the record: the three tables are stacked so that an assignment
    // through a prescription is also found when a contract of the same customer is to be added.
    // UNION ALL is enough, as only a count above 0 matters.
    sql << QStringLiteral("SELECT COUNT(*) FROM tab_kurse_zuordnungen kuzu") << QStringLiteral("INNER JOIN (")
        << QStringLiteral("SELECT Rezept_ID, StandortID, Kunden_ID FROM tab_rezepte")
        << QStringLiteral("UNION ALL SELECT Rezept_ID, StandortID, Kunden_ID FROM tab_rezepte_pt")
        << QStringLiteral("UNION ALL SELECT Rezept_ID, StandortID, Kunden_ID FROM tab_vertraege")
        << QStringLiteral(") r ON r.Rezept_ID = kuzu.RKV_ID AND r.StandortID = kuzu.Standort_ID")
        << QStringLiteral("WHERE kuzu.Standort_ID = ") + location(StandortID)
        << QStringLiteral("AND kuzu.Serien_ID = ") + q(Serien_ID)
        << QStringLiteral("AND r.Kunden_ID = ") + q(Kunden_ID)
        << QStringLiteral("AND kuzu.GueltigAb <= ") + day
        << QStringLiteral("AND (kuzu.GueltigBis IS NULL OR kuzu.GueltigBis >= ") + day + QStringLiteral(")");
    return Connection.SelectValue(SqlLinesText(sql)).toLongLong() > 0;
}

// All or nothing: when a new participant is already assigned, it returns false with the names in
// Doppelte and the database stays as it was. An empty set of changes counts as success.
bool SpeichereKursTeilnehmer(TConnection& Connection, const TKursTeilnehmerAenderungen& Aenderungen,
                             QStringList& Doppelte)
{
    Doppelte.clear();
    if (Aenderungen.IsEmpty())
        return true;
    // Shared by the lock, the delete and the update, which append their further conditions with
    // AND. It names only the interval, so a delete or update without those would hit all its
    // participants.
    const QString key = QStringLiteral(" WHERE Standort_ID = ") + location(Aenderungen.StandortID) +
                        QStringLiteral(" AND Serien_ID = ") + q(Aenderungen.Serien_ID);
    // Has to be open before the SELECT ... FOR UPDATE, because the row lock lasts only as long as
    // the transaction.
    TTransaction transaction(Connection);
    // Workstations saving participants of this interval wait here for each other; the checks
    // below read after the wait and so see what the one before has written.
    Connection.Select(QStringLiteral("SELECT Serien_ID FROM tab_kurs_serien") + key +
                      QStringLiteral(" FOR UPDATE"));

    // Removals come first, so a customer who is taken out and added again in the same save is not
    // reported as a duplicate. The start date is part of the condition because one record can have
    // several assignments to the interval.
    for (const TKursTeilnehmerEntfernt& e : Aenderungen.Entfernt)
        Connection.ExecSQL(QStringLiteral("DELETE FROM tab_kurse_zuordnungen") + key +
                           QStringLiteral(" AND RKV_ID = ") + q(e.RKV_ID) +
                           QStringLiteral(" AND GueltigAb = ") + sqlfDate(true, e.GueltigAb));
    // Each check also sees the rows inserted earlier in this loop, so a customer entered twice
    // with the same start is caught at the second entry.
    for (const TKursTeilnehmerNeu& n : Aenderungen.Neu) {
        if (KundeIstZugewiesen(Connection, Aenderungen.StandortID, Aenderungen.Serien_ID, n.Kunden_ID,
                               n.GueltigAb)) {
            // The loop goes on after a hit, so the caller gets all the names at once and not just
            // the first.
            Doppelte << n.Kunde;
            continue;
        }
        Connection.ExecSQL(
            QStringLiteral("INSERT INTO tab_kurse_zuordnungen (RKV_ID, Standort_ID, GueltigAb, "
                           "GueltigBis, Serien_ID) VALUES (") +
            q(n.RKV_ID) + QStringLiteral(", ") + location(Aenderungen.StandortID) + QStringLiteral(", ") +
            sqlfDate(true, n.GueltigAb) + QStringLiteral(", ") + sqlfDate(true, n.GueltigBis) +
            QStringLiteral(", ") + q(Aenderungen.Serien_ID) + QStringLiteral(")"));
    }
    if (!Doppelte.isEmpty())
        return false; // rolled back by the transaction's scope
    // Rows are found by their old start, since the start itself may be what changes: moving it
    // from 1 to 5 March needs the condition on 1 March.
    for (const TKursTeilnehmerGeaendert& g : Aenderungen.Geaendert) {
        QStringList set;
        // Only a bound marked as changed is written; the other one keeps the value stored in the
        // database.
        if (g.AbGeaendert)
            set << QStringLiteral("GueltigAb = ") + sqlfDate(true, g.GueltigAb);
        if (g.BisGeaendert)
            set << QStringLiteral("GueltigBis = ") + sqlfDate(true, g.GueltigBis);
        // Without any changed bound the statement would have an empty SET list, which is not valid
        // SQL.
        if (set.isEmpty())
            continue;
        Connection.ExecSQL(QStringLiteral("UPDATE tab_kurse_zuordnungen SET ") +
                           set.join(QStringLiteral(", ")) + key + QStringLiteral(" AND RKV_ID = ") +
                           q(g.RKV_ID) + QStringLiteral(" AND GueltigAb = ") + sqlfDate(true, g.AltAb));
    }
    // Makes the changes permanent and releases the lock, so that the next waiting workstation can
    // go on. Leaving the scope before this point undoes everything.
    transaction.Commit();
    return true;
}

// Passes just the beginning of the sentence; GesperrtText builds the message from it.
QString KursGesperrtText()
{
    return GesperrtText(QStringLiteral("Der Kurs wird"));
}
