/*
 * Builds the participant list of one course date and writes changed attendance back as visits.
 * KursanwesenheitSQL supplies either the visits already linked to the date or the planned
 * participants, and teilnehmerSQL wraps both with the same derived columns. LadeKursanwesenheit
 * merges the two into an in-memory dataset, linked rows first, and keeps the loaded status and
 * remark beside the editable ones. TAnwesenheitZeile::Geaendert compares these pairs, and
 * SpeichereKursanwesenheit writes the changed rows in one transaction, looking for existing visits
 * again before it adds one.
 */
#include "checkin/attendance/kursanwesenheitdb.h"

#include "checkin/courses/kursdb.h"
#include "core/data/dm.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/recordwriters.h"
#include "core/data/sqlhelpers.h"
#include "platform/clientdataset.h"
#include "platform/connection.h"
#include "platform/exceptions.h"
#include "platform/transaction.h"

#include <QSet>

namespace {

QString q(const QString& text)
{
    return sqlfString(text, true);
}

// The rows of the list with what is derived from their prescription or contract, over the
// derived table t (Standort_ID, RKV_ID, Verlauf_ID, Leistung, Bemerkung, Phys).
QString teilnehmerSQL(const QString& Serien_ID, TDateTime Beginn, const QString& inner)
{
    // The time of day is dropped because validity, check-ins and billing are all judged by
    // calendar day; only the count for the weekly limit spans the whole week around it.
    const TDateTime tag = DateOf(Beginn);
    const QString d = sqlfDate(true, tag);
    const QString dayRange = sqlfDayRange(true, tag, tag);
    const QString weekRange = sqlfDayRange(true, StartOfTheWeek(tag), DateOf(EndOfTheWeek(tag)));
    // Ties a subquery to the current row of the derived table. It relies on the aliases, so each
    // subquery using it must call tab_besuchsverlauf v.
    const QString same = QStringLiteral("v.RKV_ID=t.RKV_ID AND v.StandortID=t.Standort_ID");
    // RKV_ID may belong to any of three tables, so all three are joined loosely and COALESCE takes
    // the customer from the one that matches. The join to tab_kunden is an inner one: a row
    // without a customer drops out of the list.
    QStringList sql;
    // Mask 126 covers the bits 2 to 64, so a visit counts as attended if one of them is set; 1,
    // 128 and 129 give 0 and do not count. VM depends on RezeptArtID: type 1 yields the prescribed
    // Anzahl, and type 2 yields a state, with other rows at 0. That state is -2 for a planned row
    // whose prescription has expired, -1 when the week's quota is used up, else 1. With
    // DurchfuehrungProWoche 2 and two attended visits in that week it is -1.
    sql << QStringLiteral("SELECT 0 SEL, t.Standort_ID, k.Kunden_ID, t.RKV_ID")
        << QStringLiteral(",CAST(") + q(Serien_ID) + QStringLiteral(" AS CHAR(10)) Serien_ID")
        << QStringLiteral(",CAST(IFNULL(t.Verlauf_ID,'') AS CHAR(10)) Verlauf_ID")
        << QStringLiteral(",CAST(CONCAT_WS(' ',k.Name_2,k.Name_1) AS CHAR) Kunde")
        << QStringLiteral(",CAST(t.Leistung AS SIGNED) Leistung")
        << QStringLiteral(",CAST(IFNULL(t.Bemerkung,'') AS CHAR(255)) Bemerkung, t.Phys")
        // Attended visits of the day not linked to any course date: a check-in of the customer.
        << QStringLiteral(
               ",IF(t.Phys=1,'',(SELECT IFNULL(GROUP_CONCAT(v.Verlauf_ID ORDER BY v.Verlauf_ID),'')")
        << QStringLiteral("  FROM tab_besuchsverlauf v LEFT JOIN tab_besuchsverlauf_details vd")
        << QStringLiteral("  ON (vd.Verlauf_ID=v.Verlauf_ID AND vd.Standort_ID=v.StandortID)")
        << QStringLiteral("  WHERE ") + same + QStringLiteral(" AND v.Datum BETWEEN ") + dayRange
        << QStringLiteral("  AND (v.Leistung&126)<>0 AND vd.Verlauf_ID IS NULL)) VIDs")
        << QStringLiteral(",IF(rz.RezeptArtID IN (1,2),(SELECT COUNT(*) FROM tab_besuchsverlauf v WHERE ") +
               same + QStringLiteral(" AND (v.Leistung&126)<>0),0) AnzTN")
        << QStringLiteral(",CAST(CASE rz.RezeptArtID WHEN 1 THEN rz.Anzahl")
        << QStringLiteral("  WHEN 2 THEN CASE WHEN t.Phys=0 AND rz.GueltigBis < ") + d +
               QStringLiteral(" THEN -2")
        << QStringLiteral("    WHEN (SELECT COUNT(*) FROM tab_besuchsverlauf v WHERE ") + same +
               QStringLiteral(" AND (v.Leistung&126)<>0 AND v.Datum BETWEEN ") + weekRange +
               QStringLiteral(") >= rz.DurchfuehrungProWoche THEN -1 ELSE 1 END")
        << QStringLiteral("  ELSE 0 END AS SIGNED) VM")
        << QStringLiteral(",IF(rz.RezeptArtID IN (1,2),rz.GueltigBis,NULL) VOGueltigBis")
        // Planned rows too: a visit added to a billed period would change the bill.
        << QStringLiteral(",IF((SELECT MAX(ar.AR_Bis) FROM tab_rezepte_ar ar WHERE ar.Rezept_ID=t.RKV_ID")
        << QStringLiteral("  AND ar.Standort_ID=t.Standort_ID AND ar.Stufe IN ('TA','EA')) >= ") + d +
               QStringLiteral(",1,0) istAR")
        << QStringLiteral(",IF(IFNULL(rz.korrigiert,0)<>0 AND ") + d +
               QStringLiteral(" <= (SELECT DATE(MAX(ar.AR_Datum)) FROM tab_rezepte_ar ar")
        << QStringLiteral("  WHERE ar.Rezept_ID=t.RKV_ID AND ar.Standort_ID=t.Standort_ID")
        << QStringLiteral("  AND ar.Stufe IN ('bereitTA','bereitEA')),1,0) noCIO")
        << QStringLiteral(",CAST(IFNULL((SELECT GROUP_CONCAT(b.Bemerkung SEPARATOR ' ')")
        << QStringLiteral("  FROM tab_kunden_bemerkungen b WHERE b.Kunden_ID=k.Kunden_ID")
        << QStringLiteral("  AND b.Standort_ID=t.Standort_ID AND b.Erledigt=0),'') AS CHAR) BM")
        << QStringLiteral("FROM (") + inner + QStringLiteral(") t")
        << QStringLiteral(
               "LEFT JOIN tab_rezepte rz ON (rz.Rezept_ID=t.RKV_ID AND rz.StandortID=t.Standort_ID)")
        << QStringLiteral(
               "LEFT JOIN tab_rezepte_pt pt ON (pt.Rezept_ID=t.RKV_ID AND pt.StandortID=t.Standort_ID)")
        << QStringLiteral(
               "LEFT JOIN tab_vertraege vg ON (vg.Rezept_ID=t.RKV_ID AND vg.StandortID=t.Standort_ID)")
        << QStringLiteral(
               "INNER JOIN tab_kunden k ON (k.Kunden_ID=COALESCE(rz.Kunden_ID,pt.Kunden_ID,vg.Kunden_ID)")
        << QStringLiteral("  AND k.StandortID=t.Standort_ID)");
    // istAR and noCIO fall to 0 for a prescription without matching tab_rezepte_ar rows: MAX over
    // no rows is NULL, and IF treats a comparison with NULL as not true.
    return SqlLinesText(sql);
}

// The linked visit of a prescription or contract on the course date, empty when there is none.
QString verknuepfterBesuch(TConnection& c, int StandortID, const QString& Serien_ID, TDateTime Tag,
                           const QString& RKV_ID)
{
    // The link is a details row with the same visit key and location. Should there be several such
    // visits, the order makes the lowest key win each time.
    return c
        .SelectValue(QStringLiteral("SELECT bv.Verlauf_ID FROM tab_besuchsverlauf bv INNER JOIN "
                                    "tab_besuchsverlauf_details bvd ON (bvd.Verlauf_ID=bv.Verlauf_ID AND "
                                    "bvd.Standort_ID=bv.StandortID) WHERE bv.StandortID=") +
                     QString::number(StandortID) + QStringLiteral(" AND bv.RKV_ID=") + q(RKV_ID) +
                     QStringLiteral(" AND bvd.Serien_ID=") + q(Serien_ID) +
                     QStringLiteral(" AND bv.Datum BETWEEN ") + sqlfDayRange(true, Tag, Tag) +
                     QStringLiteral(" ORDER BY bv.Verlauf_ID LIMIT 1"))
        .toString();
}

// The first attended visit of the day that is linked to no course date.
QString freierBesuch(TConnection& c, int StandortID, TDateTime Tag, const QString& RKV_ID)
{
    // The left join with the IS NULL test keeps visits without any details row. Mask 126 leaves
    // out entries that are merely sick or excused, since 1 and 128 both give 0.
    return c
        .SelectValue(
            QStringLiteral("SELECT v.Verlauf_ID FROM tab_besuchsverlauf v LEFT JOIN "
                           "tab_besuchsverlauf_details vd ON (vd.Verlauf_ID=v.Verlauf_ID AND "
                           "vd.Standort_ID=v.StandortID) WHERE v.StandortID=") +
            QString::number(StandortID) + QStringLiteral(" AND v.RKV_ID=") + q(RKV_ID) +
            QStringLiteral(" AND v.Datum BETWEEN ") + sqlfDayRange(true, Tag, Tag) +
            QStringLiteral(" AND (v.Leistung&126)<>0 AND vd.Verlauf_ID IS NULL ORDER BY v.Verlauf_ID "
                           "LIMIT 1"))
        .toString();
}

// Throwing leaves the save loop before Commit is reached, so one row that cannot be written stops
// the whole save. The name in the message tells the user which participant it was.
[[noreturn]] void nichtGespeichert(const TAnwesenheitZeile& z)
{
    throw Exception(
        QStringLiteral("Die Anwesenheit von ") + z.Kunde +
        QStringLiteral(" konnte nicht gespeichert werden, der Besuch wurde inzwischen geändert oder "
                       "gelöscht.\r\nBitte laden Sie die Teilnehmer neu."));
}

} // namespace

// Turns a missing connection into an exception, so callers can work with a reference and need no
// null check.
TConnection& AnwesenheitVerbindung()
{
    TConnection* c = DMConnection();
    if (!c)
        throw Exception(QStringLiteral("Keine Datenbankverbindung vorhanden."));
    return *c;
}

// Prefers the time from OstraHelper and falls back to the local clock if there is no helper or if
// it throws an Exception, so a caller still gets a time.
TDateTime AnwesenheitJetzt()
{
    try {
        return OstraHelper ? OstraHelper->OstraDateTimeNow() : Now();
    } catch (const Exception&) {
        return Now();
    }
}

// Searches the location's intervals for the key. An unknown key gives nullopt, which
// KursTerminFindetStatt turns into "does not take place".
std::optional<TKursIntervall> LadeKursIntervall(TConnection& Connection, int StandortID,
                                                const QString& Serien_ID)
{
    for (const TKursIntervall& i : LadeKursIntervalle(Connection, StandortID, QString()))
        if (i.Serien_ID == Serien_ID)
            return i;
    return std::nullopt;
}

bool KursTerminFindetStatt(TConnection& Connection, int StandortID, const QString& Serien_ID, TDateTime Tag)
{
    const std::optional<TKursIntervall> i = LadeKursIntervall(Connection, StandortID, Serien_ID);
    // The optional is tested before it is dereferenced. Intervals ranked below kiWoechentlich are
    // ruled out here before KursFindetStatt is asked about the day.
    return i && i->SerieIntervall >= kiWoechentlich && KursFindetStatt(*i, Tag);
}

// Both variants must deliver the six columns teilnehmerSQL expects. Linked rows are real visits
// with Phys 1; planned rows come from the assignments with Phys 0, no visit key and
// LeistungOhneBesuch as their status. An assignment applies if the day lies between GueltigAb and
// GueltigBis, both included, and a NULL end is open. GROUP BY folds repeated assignments of one
// RKV_ID into a single row.
QString KursanwesenheitSQL(int StandortID, const QString& Serien_ID, TDateTime Beginn, bool Linked)
{
    const TDateTime tag = DateOf(Beginn);
    const QString l = QString::number(StandortID);
    QString inner;
    if (Linked)
        inner = QStringLiteral("SELECT bv.StandortID Standort_ID, bv.RKV_ID, bv.Verlauf_ID, bv.Leistung, "
                               "bv.Bemerkung, 1 Phys FROM tab_besuchsverlauf_details bvd INNER JOIN "
                               "tab_besuchsverlauf bv ON (bv.Verlauf_ID=bvd.Verlauf_ID AND "
                               "bv.StandortID=bvd.Standort_ID) INNER JOIN tab_kurs_serien ks ON "
                               "(ks.Serien_ID=bvd.Serien_ID AND ks.Standort_ID=bvd.Standort_ID) WHERE "
                               "bvd.Serien_ID=") +
                q(Serien_ID) + QStringLiteral(" AND bvd.Standort_ID=") + l +
                QStringLiteral(" AND ks.SerieIntervall BETWEEN 2 AND 4 AND bv.Datum BETWEEN ") +
                sqlfDayRange(true, tag, tag);
    else
        inner =
            QStringLiteral("SELECT kuzu.Standort_ID, kuzu.RKV_ID, CAST(NULL AS CHAR) Verlauf_ID, ") +
            QString::number(LeistungOhneBesuch) +
            QStringLiteral(" Leistung, CAST(NULL AS CHAR) Bemerkung, 0 Phys FROM tab_kurse_zuordnungen kuzu "
                           "WHERE kuzu.Serien_ID=") +
            q(Serien_ID) + QStringLiteral(" AND kuzu.Standort_ID=") + l +
            QStringLiteral(" AND kuzu.GueltigAb<=") + sqlfDate(true, tag) +
            QStringLiteral(" AND (kuzu.GueltigBis IS NULL OR kuzu.GueltigBis>=") + sqlfDate(true, tag) +
            QStringLiteral(") GROUP BY kuzu.Standort_ID, kuzu.RKV_ID");
    return teilnehmerSQL(Serien_ID, Beginn, inner);
}

QString AnwesenheitsKuerzel(int Leistung, const QString& VIDs)
{
    // Has to come before the bit tests, which would read a letter out of these two marker values
    // as well. The question mark points to a check-in of that day that is not yet linked to a
    // course date.
    if (Leistung == LeistungOhneBesuch || Leistung == LeistungLoeschen)
        return VIDs.isEmpty() ? QStringLiteral("--") : QStringLiteral("?");
    const bool krank = Leistung & 1;
    const bool entschuldigt = Leistung & 128;
    // The combined case is tested first, because 129 contains both bits and would otherwise
    // already end as K. So 1 gives K, 128 gives E, 129 gives U, and a value with neither bit, such
    // as 2, gives A.
    if (krank && entschuldigt)
        return QStringLiteral("U");
    if (krank)
        return QStringLiteral("K");
    if (entschuldigt)
        return QStringLiteral("E");
    return QStringLiteral("A");
}

// Replaces the list's structure and rows. List must be a TMemTable; when it is also a
// TClientDataSet, its change log is managed so that loading does not count as editing.
void LadeKursanwesenheit(TConnection& Connection, TDataSet& List, int StandortID, const QString& Serien_ID,
                         TDateTime Beginn)
{
    auto* table = dynamic_cast<TMemTable*>(&List);
    Q_ASSERT(table);
    List.Close();
    List.ClearFields();
    TFieldDefs& defs = List.FieldDefs();
    defs.Clear();
    // The names match the column aliases of the query, because values are copied by name.
    // LeistungOrg and BemerkungOrg have no such column and are filled separately.
    const struct
    {
        const char* name;
        TFieldType type;
        int size;
    } fields[] = {
        {"SEL", ftInteger, 0},          {"Standort_ID", ftInteger, 0}, {"Kunden_ID", ftString, 10},
        {"RKV_ID", ftString, 10},       {"Serien_ID", ftString, 10},   {"Verlauf_ID", ftString, 10},
        {"Kunde", ftString, 100},       {"Leistung", ftInteger, 0},    {"Bemerkung", ftString, 255},
        {"Phys", ftInteger, 0},         {"VIDs", ftString, 255},       {"AnzTN", ftInteger, 0},
        {"VM", ftInteger, 0},           {"VOGueltigBis", ftDate, 0},   {"istAR", ftInteger, 0},
        {"noCIO", ftInteger, 0},        {"BM", ftString, 255},         {"LeistungOrg", ftInteger, 0},
        {"BemerkungOrg", ftString, 255}};
    for (const auto& f : fields)
        defs.Add(QString::fromLatin1(f.name), f.type, f.size);
    List.AddCalcField(QStringLiteral("AW"), ftString, 2);
    List.AddCalcField(QStringLiteral("VRE"), ftInteger);
    // AW and VRE are calculated, so they follow an edited status without being stored. For keys
    // starting with FR, VM is already a state and is passed on; for the others the attended visits
    // are subtracted, so 10 prescribed and 4 attended leave 6.
    List.OnCalcFields = [](TDataSet& ds) {
        const int leistung = ds.FieldByName(QStringLiteral("Leistung")).AsInteger();
        ds.FieldByName(QStringLiteral("AW"))
            .SetAsString(AnwesenheitsKuerzel(leistung, ds.FieldByName(QStringLiteral("VIDs")).AsString()));
        const int vm = ds.FieldByName(QStringLiteral("VM")).AsInteger();
        const bool fkt = ds.FieldByName(QStringLiteral("RKV_ID")).AsString().startsWith(QLatin1String("FR"));
        ds.FieldByName(QStringLiteral("VRE"))
            .SetAsInteger(fkt ? vm : vm - ds.FieldByName(QStringLiteral("AnzTN")).AsInteger());
    };
    auto* client = dynamic_cast<TClientDataSet*>(&List);
    // Off while the rows are appended, so that loaded rows do not enter the log as changes; it is
    // switched on again at the end.
    if (client)
        client->LogChanges = false;
    table->CreateDataSet();

    // Customers already in the list, across both queries. It keeps someone with a linked visit
    // from showing up a second time as planned.
    QSet<QString> kunden;
    const auto append = [&](const TSqlRows& rows, bool planned) {
        for (const QVariantList& row : rows.Rows) {
            const auto col = [&](const char* name) {
                return row.at(rows.Columns.indexOf(QLatin1String(name)));
            };
            const QString kunde = col("Kunden_ID").toString();
            if (planned) {
                // Only planned rows are dropped as duplicates; linked visits are all shown. The
                // customer is noted after the check below has passed, so one with a used-up
                // prescription can still enter through another assignment.
                if (kunden.contains(kunde))
                    continue;
                const QString rkv = col("RKV_ID").toString();
                const int vm = col("VM").toInt();
                // Contracts (VG) are always offered. An RR prescription needs visits left: with VM
                // 10, a count of 9 passes and 10 does not. An FR one is refused only when expired
                // (-2), so a full week (-1) still appears. Keys with another prefix are left out.
                const bool ok = rkv.startsWith(QLatin1String("VG")) ||
                                (rkv.startsWith(QLatin1String("RR")) && col("AnzTN").toInt() < vm) ||
                                (rkv.startsWith(QLatin1String("FR")) && vm != -2);
                if (!ok)
                    continue;
            }
            kunden.insert(kunde);
            List.Append();
            // Query columns without a field of the same name are skipped.
            for (int i = 0; i < rows.Columns.size(); ++i)
                if (TField* f = List.FindField(rows.Columns.at(i)))
                    f->SetValue(row.at(i).isNull() ? QVariant() : row.at(i));
            // The loaded values stay here untouched; comparing them with the edited ones is how a
            // change is recognised later.
            List.FieldByName(QStringLiteral("LeistungOrg")).SetValue(col("Leistung"));
            List.FieldByName(QStringLiteral("BemerkungOrg")).SetValue(col("Bemerkung"));
            List.Post();
        }
    };
    // The linked rows must come first, since they fill the customer set that the planned rows are
    // checked against.
    append(Connection.Select(KursanwesenheitSQL(StandortID, Serien_ID, Beginn, true)), false);
    // Planned participants are added only if the interval really takes place that day, whereas
    // visits already linked are listed in any case.
    if (KursTerminFindetStatt(Connection, StandortID, Serien_ID, DateOf(Beginn)))
        append(Connection.Select(KursanwesenheitSQL(StandortID, Serien_ID, Beginn, false)), true);
    List.SetIndexFieldNames(QStringLiteral("Kunde"));
    List.First();
    if (client) {
        // Makes the loaded rows the baseline before logging resumes, so the log then holds the
        // user's edits alone.
        client->MergeChangeLog();
        client->LogChanges = true;
    }
}

// For an existing visit a new remark alone is a change. For a planned participant it is not, and
// neither is LeistungLoeschen, as there is no visit to delete.
bool TAnwesenheitZeile::Geaendert() const
{
    if (!Verlauf_ID.isEmpty())
        return Leistung != LeistungOrg || Bemerkung != BemerkungOrg;
    // A planned participant only gets a visit with a status of its own.
    return Leistung != LeistungOhneBesuch && Leistung != LeistungLoeschen;
}

// Writes the changed rows and returns how many there were, deletions included. For each row it
// takes the visit already linked to the date, else an unlinked check-in of that day, and inserts a
// new visit only if there is neither. All rows succeed together or an exception ends the save.
int SpeichereKursanwesenheit(TConnection& Connection, int StandortID, const QString& Serien_ID,
                             TDateTime Beginn, const QList<TAnwesenheitZeile>& Zeilen, bool WithSignatures)
{
    const TDateTime tag = DateOf(Beginn);
    int written = 0;
    // Opened before the locking select, because a FOR UPDATE lock lasts only as long as its
    // transaction.
    TTransaction transaction(Connection);
    // Workstations saving this interval wait here for each other; what the one before has
    // written is seen by the look-ups below.
    Connection.Select(QStringLiteral("SELECT Serien_ID FROM tab_kurs_serien WHERE Standort_ID=") +
                      QString::number(StandortID) + QStringLiteral(" AND Serien_ID=") + q(Serien_ID) +
                      QStringLiteral(" FOR UPDATE"));
    for (const TAnwesenheitZeile& z : Zeilen) {
        if (!z.Geaendert())
            continue;
        QString besuch = z.Verlauf_ID;
        // The row was planned when loaded, but another workstation may have saved the same
        // participant since. Looking again under the lock turns this into an update instead of a
        // second visit.
        if (besuch.isEmpty())
            besuch = verknuepfterBesuch(Connection, StandortID, Serien_ID, tag, z.RKV_ID);
        if (!besuch.isEmpty()) {
            // Deletion is handled in this branch alone: a row without a visit key and with
            // LeistungLoeschen does not count as changed and was skipped above.
            if (z.Leistung == LeistungLoeschen) {
                DeleteVisits(Connection, besuch, StandortID, 0, WithSignatures);
            } else if (!UpdateVisit(Connection, besuch, StandortID, z.Leistung, NullDate, z.Bemerkung)) {
                nichtGespeichert(z);
            }
        } else if (const QString frei = freierBesuch(Connection, StandortID, tag, z.RKV_ID);
                   !frei.isEmpty()) {
            // Links the day's check-in to the course date and gives it the chosen status, so the
            // customer does not end up with two visits for one attendance. Beginn is passed with
            // its time, unlike the look-ups, which use the day.
            if (!UpdateVisitWithSerie(Connection, frei, StandortID, z.Leistung, Serien_ID, Beginn,
                                      z.Bemerkung))
                nichtGespeichert(z);
        } else if (!InsertVisit(Connection, z.RKV_ID, StandortID, z.Leistung, z.Bemerkung, Serien_ID,
                                Beginn)) {
            nichtGespeichert(z);
        }
        ++written;
    }
    // Reached only when no row has thrown, so the changes take effect together.
    transaction.Commit();
    return written;
}

// Returns the reason why a row must not be changed, or an empty string if neither flag blocks it.
// When both flags are set, the text for the corrected period wins because it is tested first.
QString AbrechnungsSperreText(int noCIO, int istAR)
{
    if (noCIO >= 1)
        return QStringLiteral(
            "Zeitraum ist korrigiert und zur Abrechnung bereitgestellt, Änderung nicht mehr "
            "erlaubt!");
    if (istAR >= 1)
        return QStringLiteral("Zeitraum ist bereits abgerechnet und darf nicht mehr verändert werden!");
    return QString();
}

QString KursanwesenheitGesperrtText()
{
    return GesperrtText(QStringLiteral("Der Kurs oder die Verordnung eines Teilnehmers wird"));
}
