/*
 * Builds the SQL texts behind a location's day list: the list itself, the write-back of room,
 * locker and end, the taken lockers, the day's courses, the follow-up courses and the visit
 * history. The functions assemble text from their arguments and run nothing, so the caller
 * executes the result. TageslisteSQL returns the visits of a row as a quoted list in VIDs;
 * ParseVIDs turns such a list into plain ids, the form TageslisteUpsertSQL expects.
 * KursRestriktion likewise prepares the course numbers that KurstermineSQL takes as its
 * restriction.
 */
#include "checkin/tagesliste/tageslistesql.h"

#include "core/data/lockconflict.h"
#include "core/data/sqlhelpers.h"

#include <QRegularExpression>

namespace {

// Goes directly behind a column name, hence the leading blank. Tag is passed as first and last
// day, which narrows the range to that single day.
QString dayRange(TDateTime Tag)
{
    return QStringLiteral(" BETWEEN ") + sqlfDayRange(true, Tag, Tag);
}

// A course interval (alias ks of course ku) that takes place on the day; the day list and the
// follow-up course know only the rhythms of 7, 14 and 28 days.
QString serieAmTag(const QString& day)
{
    return KursFindetStattSQL(QStringLiteral("ks"), QStringLiteral("ku"), day, false);
}

// Both ends are inclusive and a NULL end means open-ended, so an assignment with GueltigAb =
// GueltigBis is valid on exactly one day.
QString gueltigAm(const QString& alias, const QString& day)
{
    return QStringLiteral("%1.GueltigAb <= %2 AND (%1.GueltigBis IS NULL OR %1.GueltigBis >= %2)")
        .arg(alias, day);
}

} // namespace

// Works in three levels: one record per visit from prescriptions and contracts, then one per
// customer and start time, then one per customer and end. Because the outer grouping uses Ende,
// and GROUP BY puts NULLs together, a customer's open visits at 09:00 and 10:30 form one row
// beginning at 09:00, while visits already checked out stay in a row of their own.
QString TageslisteSQL(const TTageslisteQuery& Q)
{
    const QString L = QString::number(Q.Standort_ID);
    // 126 is the sum of the bits 2 to 64, so a visit counts when at least one of them is set; one
    // with only bit 1 set is left out. Both halves of the union share this text and must therefore
    // call the visit table v.
    QString filter = QStringLiteral("WHERE v.StandortID = ") + L + QStringLiteral(" AND v.Datum") +
                     dayRange(Q.Tag) + QStringLiteral(" AND v.Leistung & 126");
    // ExcludeVIDs is inserted as it stands and has to be a finished, quoted, comma-separated list.
    // The test is needed because NOT IN () is not valid SQL.
    if (!Q.ExcludeVIDs.isEmpty())
        filter += QStringLiteral(" AND v.Verlauf_ID NOT IN (") + Q.ExcludeVIDs + QLatin1Char(')');
    // DL_ID is a select alias, which WHERE cannot see, hence HAVING. Prescriptions supply IK_lfd,
    // contracts the negated number from the last eight characters of Dienstleister_ID: an id
    // ending in 00000012 is selected with -12.
    const QString having = Q.DienstleisterFilter
                               ? QStringLiteral(" HAVING DL_ID = ") + QString::number(Q.Dienstleister)
                               : QString();
    // phys is '0' as long as neither room, locker nor end is stored for the visit, whether the day
    // list entry is absent or holds only NULLs. MAX in the outer levels makes it '1' as soon as
    // one visit of the row has such a value.
    const QString common = QStringLiteral(
        "v.Verlauf_ID, r.Kunden_ID, v.Datum md, l.Ende, l.Umkleide_ID, l.Schrank_ID, "
        "IF(l.Umkleide_ID IS NULL AND l.Schrank_ID IS NULL AND l.Ende IS NULL, '0', '1') phys, ");
    // The LEFT JOIN keeps visits that have no entry in tab_tagesliste yet; they appear with an
    // empty room, locker and end.
    const QString from = QStringLiteral("FROM tab_besuchsverlauf v LEFT JOIN tab_tagesliste l "
                                        "ON l.Verlauf_ID = v.Verlauf_ID AND l.Standort_ID = v.StandortID ");
    // Bereich is the prescription type and the units left after this visit, since the count
    // includes the visit itself: with Anzahl 6, the third counted visit gives 3, and GREATEST
    // stops at 0. DS holds '-1' for a visit without a signature, otherwise its id, and NULL when
    // signatures are not requested.
    QString rezepte =
        QStringLiteral("SELECT ") + common +
        QStringLiteral(
            "CONCAT(r.RezeptArtID, ',', GREATEST(0, r.Anzahl - (SELECT COUNT(*) FROM tab_besuchsverlauf v2 "
            "WHERE v2.RKV_ID = r.Rezept_ID AND v2.StandortID = r.StandortID AND v2.Leistung & 2 "
            "AND v2.Datum <= v.Datum))) Bereich, ") +
        (Q.MitSignatur ? QStringLiteral("IF(ds.Verlauf_ID IS NULL, '-1', ds.Verlauf_ID) DS, ")
                       : QStringLiteral("NULL DS, ")) +
        QStringLiteral("r.GueltigBis VOgueltigBis, r.IK_lfd DL_ID ") + from +
        QStringLiteral(
            "INNER JOIN tab_rezepte r ON r.StandortID = v.StandortID AND r.Rezept_ID = v.RKV_ID ") +
        (Q.MitSignatur
             ? QStringLiteral("LEFT JOIN tab_besuchsverlauf_dsig ds ON ds.Verlauf_ID = v.Verlauf_ID "
                              "AND ds.Standort_ID = v.StandortID ")
             : QString()) +
        filter + having;
    // Bereich starts with the negated number of the contract model, followed by the units left of
    // each service counted in 'Einheiten', ordered by Leistung_ID, and closes with '|'. Model
    // number 5 with 10 units and 4 used gives "-5,6,|". CONCAT_WS skips NULL, so a contract
    // without such services gives "-5,|". DS stays NULL, which keeps contract visits out of the
    // count of missing signatures.
    QString vertraege =
        QStringLiteral("SELECT ") + common +
        QStringLiteral(
            "CONCAT_WS(',', -CAST(RIGHT(r.VM_ID, 8) AS SIGNED), (SELECT GROUP_CONCAT(vl.DPZ - (SELECT "
            "COUNT(*) "
            "FROM tab_besuchsverlauf v3 WHERE v3.RKV_ID = r.Rezept_ID AND v3.StandortID = r.StandortID "
            "AND v3.Leistung & (1 << vl.Leistung_ID) AND v3.Datum <= v.Datum) ORDER BY vl.Leistung_ID) "
            "FROM tab_vertrag_leistungen vl WHERE vl.Rezept_ID = r.Rezept_ID AND vl.Standort_ID = "
            "r.StandortID "
            "AND vl.DPZ_Art = 'Einheiten'), '|') Bereich, NULL DS, "
            "(SELECT vo.GueltigBis FROM tab_rezepte vo WHERE vo.Rezept_ID = r.Verordnung_ID "
            "AND vo.StandortID = r.StandortID) VOgueltigBis, "
            "-CAST(RIGHT(r.Dienstleister_ID, 8) AS SIGNED) DL_ID ") +
        from +
        QStringLiteral(
            "INNER JOIN tab_vertraege r ON r.StandortID = v.StandortID AND r.Rezept_ID = v.RKV_ID ") +
        filter + having;
    // UNION ALL matches columns by position, so a column added to one half must be added at the
    // same place in the other.
    const QString besuche =
        QLatin1Char('(') + rezepte + QStringLiteral(") UNION ALL (") + vertraege + QStringLiteral(")");
    // QUOTE gives the ids the form ParseVIDs reads. DSFehlt counts the visits without a signature
    // and DSDa keeps one id that has one, so the outer level can decide for the whole row. The
    // inner join drops visits whose customer has no record at this location.
    const QString proBeginn =
        QStringLiteral("SELECT MAX(t.phys) phys, k.Anrede_ID, ") +
        NameSQL({QStringLiteral("k.Name_2"), QStringLiteral("k.Name_1")}) +
        QStringLiteral(
            " Kunde, t.Kunden_ID, "
            "TIME(t.md) Beginn, t.Ende, MAX(t.Umkleide_ID) Umkleide_ID, MAX(t.Schrank_ID) Schrank_ID, "
            "GROUP_CONCAT(t.Bereich ORDER BY t.Bereich DESC) Bereich, "
            "GROUP_CONCAT(QUOTE(t.Verlauf_ID) ORDER BY t.Verlauf_ID) VIDs, "
            "SUM(t.DS = '-1') DSFehlt, MAX(IF(t.DS <> '-1', t.DS, NULL)) DSDa, "
            "MAX(t.VOgueltigBis) VOgueltigBis FROM (") +
        besuche +
        QStringLiteral(") t INNER JOIN tab_kunden k ON k.Kunden_ID = t.Kunden_ID AND k.StandortID = ") + L +
        QStringLiteral(" GROUP BY TIME(t.md), t.Kunden_ID");
    // One missing signature is enough to make DS '-1' for the row; otherwise it carries the id of
    // a signed visit, or NULL when the row holds contract visits only.
    return QStringLiteral(
               "SELECT MAX(phys) phys, Anrede_ID, Kunde, Kunden_ID, MIN(Beginn) Beginn, MAX(Ende) Ende, "
               "MAX(Umkleide_ID) Umkleide_ID, MAX(Schrank_ID) Schrank_ID, "
               "GROUP_CONCAT(Bereich ORDER BY Beginn) Bereich, GROUP_CONCAT(VIDs ORDER BY Beginn) VIDs, ") +
           (Q.MitSignatur ? QStringLiteral("IF(SUM(DSFehlt) > 0, '-1', MAX(DSDa)) DS, ")
                          : QStringLiteral("NULL DS, ")) +
           QStringLiteral("MAX(VOgueltigBis) VOgueltigBis FROM (") + proBeginn +
           QStringLiteral(") t2 GROUP BY Kunden_ID, Ende ORDER BY Beginn, Kunde");
}

// Picks out each quoted id of two capital letters and eight digits and passes over everything
// else, so unsuitable text yields an empty list instead of an error. Order and duplicates are
// kept. The quotes are dropped because TageslisteUpsertSQL adds its own.
QStringList ParseVIDs(const QString& VIDs)
{
    static const QRegularExpression id(QStringLiteral("'([A-Z]{2}[0-9]{8})'"));
    QStringList out;
    for (auto it = id.globalMatch(VIDs); it.hasNext();)
        out << it.next().captured(1);
    return out;
}

// Writes the same room, locker and end to all given visits in one statement. Spalten limits only
// the update of existing entries; a newly inserted entry receives all three values as passed. The
// result is empty when there is nothing to write, so callers must test it before executing.
QString TageslisteUpsertSQL(const QStringList& VerlaufIDs, int Standort_ID, const QString& Umkleide_ID,
                            const QString& Schrank_ID, TDateTime Ende, int Spalten)
{
    if (VerlaufIDs.isEmpty())
        return QString();
    // A null date stores NULL, which makes the visit open again; this is how a check-out is taken
    // back.
    const QString ende = IsNullDate(Ende) ? QStringLiteral("NULL") : sqlfTime(true, Ende);
    const QString tail = QLatin1Char(',') + QString::number(Standort_ID) + QLatin1Char(',') +
                         sqlfStringOrNull(Umkleide_ID) + QLatin1Char(',') + sqlfStringOrNull(Schrank_ID) +
                         QLatin1Char(',') + ende + QLatin1Char(')');
    QStringList tuples;
    for (const QString& id : VerlaufIDs)
        tuples << QLatin1Char('(') + sqlfSingleQuoted(id, true) + tail;
    // Columns outside the mask keep their stored value: with tsEnde alone, a check-out does not
    // overwrite a room or locker that was changed elsewhere in the meantime.
    QStringList update;
    if (Spalten & tsEnde)
        update << QStringLiteral("Ende=VALUES(Ende)");
    if (Spalten & tsRaumUndSchrank)
        update << QStringLiteral("Umkleide_ID=VALUES(Umkleide_ID)")
               << QStringLiteral("Schrank_ID=VALUES(Schrank_ID)");
    // Without a column the statement would end after ON DUPLICATE KEY UPDATE and be invalid.
    if (update.isEmpty())
        return QString();
    return SqlLinesText({QStringLiteral("INSERT INTO tab_tagesliste"),
                         QStringLiteral("(Verlauf_ID,Standort_ID,Umkleide_ID,Schrank_ID,Ende)"),
                         QStringLiteral("VALUES ") + tuples.join(QLatin1Char(',')),
                         QStringLiteral("ON DUPLICATE KEY UPDATE"), update.join(QLatin1Char(','))});
}

// Lists the lockers held in a room by entries of the day that have no end, so a check-out frees
// the locker. Passing Schrank_ID narrows the question to that one locker.
QString BelegteSchraenkeSQL(int Standort_ID, TDateTime Tag, const QString& Umkleide_ID,
                            const QString& Schrank_ID, const QString& Kunden_ID)
{
    const QString L = QString::number(Standort_ID);
    // The null-safe <=> also finds entries without a room when Umkleide_ID becomes NULL; a plain =
    // would match nothing then.
    QString sql = QStringLiteral("SELECT DISTINCT l.Schrank_ID FROM tab_tagesliste l "
                                 "INNER JOIN tab_besuchsverlauf v ON v.Verlauf_ID = l.Verlauf_ID "
                                 "AND v.StandortID = l.Standort_ID WHERE v.Datum") +
                  dayRange(Tag) + QStringLiteral(" AND l.Standort_ID = ") + L +
                  QStringLiteral(" AND l.Umkleide_ID <=> ") + sqlfStringOrNull(Umkleide_ID) +
                  QStringLiteral(" AND l.Ende IS NULL AND l.Schrank_ID <> ''");
    if (!Schrank_ID.isEmpty())
        sql += QStringLiteral(" AND l.Schrank_ID = ") + sqlfString(Schrank_ID, true);
    // The customer's own lockers do not count as taken. Both tables are checked because RKV_ID may
    // point to a prescription or a contract.
    if (!Kunden_ID.isEmpty()) {
        const QString k = sqlfString(Kunden_ID, true);
        sql += QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM tab_rezepte r WHERE r.Rezept_ID = v.RKV_ID "
                              "AND r.StandortID = v.StandortID AND r.Kunden_ID = ") +
               k +
               QStringLiteral(") AND NOT EXISTS (SELECT 1 FROM tab_vertraege r WHERE r.Rezept_ID = v.RKV_ID "
                              "AND r.StandortID = v.StandortID AND r.Kunden_ID = ") +
               k + QLatin1Char(')');
    }
    return sql;
}

// Reads a mapping such as "12=3+4,-5=7". Provider 12 gets "3,4", provider -5 gets "7" and provider
// 8, which has no entry, gets "0", a list that lets no course through. An empty result means no
// restriction, so the two must not be confused. The first entry matching the provider decides.
QString KursRestriktion(bool FilterAktiv, const QString& KursZuDienstleister, int Dienstleister)
{
    if (!FilterAktiv || KursZuDienstleister.trimmed().isEmpty())
        return QString();
    for (const QString& pair : KursZuDienstleister.split(QLatin1Char(','))) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        bool ok = false;
        const int provider = pair.left(eq).trimmed().toInt(&ok);
        // The ok test matters because toInt returns 0 for unreadable text, which would otherwise
        // match provider 0.
        if (!ok || provider != Dienstleister)
            continue;
        QStringList numbers;
        // An entry with nothing behind the equals sign still yields one empty part, which fails
        // the conversion and so ends in "0".
        for (const QString& n : pair.mid(eq + 1).split(QLatin1Char('+'))) {
            bool numberOk = false;
            const qlonglong value = n.trimmed().toLongLong(&numberOk);
            // Only numbers reach the statement; a malformed entry shows no course at all.
            if (!numberOk || value < 0)
                return QStringLiteral("0");
            numbers << QString::number(value);
        }
        return numbers.join(QLatin1Char(','));
    }
    return QStringLiteral("0");
}

// Returns the course intervals of the day with three counts: AnzZ valid assignments, AnzA visits
// made, AnzS those visits whose assignment is valid for this day only. With eight assigned and
// five present, one of them just for today, the counts are 8, 5 and 1.
QString KurstermineSQL(int Standort_ID, TDateTime Tag, const QString& Restriktion)
{
    const QString L = QString::number(Standort_ID);
    const QString D = sqlfDate(true, Tag);
    // Left without its closing bracket so that AnzS can append one more condition to the same
    // text. It refers to ks of the surrounding query. DISTINCT keeps a visit from counting twice
    // when several details or assignments join to it.
    const QString besucht =
        QStringLiteral(
            "SELECT COUNT(DISTINCT v.Verlauf_ID) FROM tab_besuchsverlauf v "
            "INNER JOIN tab_besuchsverlauf_details d ON d.Verlauf_ID = v.Verlauf_ID "
            "AND d.Standort_ID = v.StandortID "
            "INNER JOIN tab_kurse_zuordnungen z ON z.RKV_ID = v.RKV_ID AND z.Standort_ID = v.StandortID "
            "AND z.Serien_ID = d.Serien_ID AND ") +
        gueltigAm(QStringLiteral("z"), D) +
        QStringLiteral(" WHERE d.Serien_ID = ks.Serien_ID AND v.StandortID = ") + L +
        QStringLiteral(" AND v.Datum") + dayRange(Tag) + QStringLiteral(" AND v.Leistung & 126");
    QString sql =
        QStringLiteral("SELECT ks.Serien_ID, ku.Bezeichnung, ks.Zeit_Start, ks.Zeit_Ende, "
                       "(SELECT COUNT(*) FROM tab_kurse_zuordnungen z WHERE z.Serien_ID = ks.Serien_ID "
                       "AND z.Standort_ID = ks.Standort_ID AND ") +
        gueltigAm(QStringLiteral("z"), D) + QStringLiteral(") AnzZ, (") + besucht +
        QStringLiteral(") AnzA, (") + besucht + QStringLiteral(" AND z.GueltigAb = z.GueltigBis) AnzS ") +
        QStringLiteral("FROM tab_kurse ku INNER JOIN tab_kurs_serien ks ON ks.Kurs_ID = ku.Kurs_ID "
                       "AND ks.Standort_ID = ku.Standort_ID WHERE ku.Standort_ID = ") +
        L + QStringLiteral(" AND ") + serieAmTag(D);
    // Restriktion holds bare numbers, so the last eight characters of Kurs_ID are compared as a
    // number.
    if (!Restriktion.isEmpty())
        sql +=
            QStringLiteral(" AND CAST(RIGHT(ku.Kurs_ID, 8) AS SIGNED) IN (") + Restriktion + QLatin1Char(')');
    return sql + QStringLiteral(" ORDER BY ks.Zeit_Start, ks.Serien_ID");
}

// Finds later courses on the same day for prescriptions and contracts that already have a visit
// today. MinuteDesTages counts from midnight and the comparison is strict: 600 offers courses
// starting after 10:00, not one at 10:00. Series already visited today are left out through
// ExclSerien_ID.
QString FolgekursSQL(int Standort_ID, TDateTime Tag, int MinuteDesTages)
{
    const QString L = QString::number(Standort_ID);
    const QString D = sqlfDate(true, Tag);
    const QString heute = QStringLiteral(" AND v.Datum") + dayRange(Tag);
    // VRE decides whether a further visit is possible: always 1 for 'VG', the units left of the
    // whole prescription for 'RR', those left in the Monday-based week for 'FR'. An 'FR' with two
    // sessions a week and one visit gives 1; after the second it gives 0 and HAVING removes it.
    // 'RR' must also have more than one recommended session a week. ExclSerien_ID needs its NULL
    // test because FIND_IN_SET on NULL gives NULL and would drop the record.
    return QStringLiteral(
               "SELECT 1 SEL, z.RKV_ID, "
               "CASE LEFT(z.RKV_ID, 2) WHEN 'VG' THEN 1 "
               "WHEN 'RR' THEN r.Anzahl - (SELECT COUNT(*) FROM tab_besuchsverlauf v WHERE v.RKV_ID = "
               "z.RKV_ID "
               "AND v.StandortID = z.Standort_ID AND v.Leistung & 126) "
               "WHEN 'FR' THEN r.DurchfuehrungProWoche - (SELECT COUNT(*) FROM tab_besuchsverlauf v "
               "WHERE v.RKV_ID = z.RKV_ID AND v.StandortID = z.Standort_ID AND v.Leistung & 126 "
               "AND YEARWEEK(v.Datum, 3) = YEARWEEK(") +
           D +
           QStringLiteral(", 3)) ELSE 0 END VRE, "
                          "CASE LEFT(z.RKV_ID, 2) WHEN 'RR' THEN r.EmpfAnzProWoche "
                          "WHEN 'FR' THEN r.DurchfuehrungProWoche ELSE 0 END ANZPW, "
                          "ks.Serien_ID, ") +
           D +
           QStringLiteral(" + INTERVAL ks.Zeit_Start MINUTE Kursbeginn, "
                          "(SELECT GROUP_CONCAT(d.Serien_ID) FROM tab_besuchsverlauf v "
                          "INNER JOIN tab_besuchsverlauf_details d ON d.Verlauf_ID = v.Verlauf_ID "
                          "AND d.Standort_ID = v.StandortID WHERE v.RKV_ID = z.RKV_ID AND v.StandortID = "
                          "z.Standort_ID") +
           heute + QStringLiteral(") ExclSerien_ID, ") +
           NameSQL({QStringLiteral("k.Name_2"), QStringLiteral("k.Name_1")}) +
           QStringLiteral(" Kunde, z.Standort_ID, ") + D +
           QStringLiteral(
               " Kursdatum "
               "FROM tab_kurse_zuordnungen z "
               "INNER JOIN tab_kurs_serien ks ON ks.Serien_ID = z.Serien_ID AND ks.Standort_ID = "
               "z.Standort_ID "
               "INNER JOIN tab_kurse ku ON ku.Kurs_ID = ks.Kurs_ID AND ku.Standort_ID = ks.Standort_ID "
               "LEFT JOIN tab_rezepte r ON r.Rezept_ID = z.RKV_ID AND r.StandortID = z.Standort_ID "
               "LEFT JOIN tab_vertraege vt ON vt.Rezept_ID = z.RKV_ID AND vt.StandortID = z.Standort_ID "
               "LEFT JOIN tab_kunden k ON k.Kunden_ID = COALESCE(r.Kunden_ID, vt.Kunden_ID) "
               "AND k.StandortID = z.Standort_ID "
               "WHERE z.Standort_ID = ") +
           L + QStringLiteral(" AND ") + gueltigAm(QStringLiteral("z"), D) + QStringLiteral(" AND ") +
           serieAmTag(D) +
           QStringLiteral(" AND EXISTS (SELECT 1 FROM tab_besuchsverlauf v WHERE v.RKV_ID = z.RKV_ID "
                          "AND v.StandortID = z.Standort_ID AND v.Leistung & 126") +
           heute +
           QStringLiteral(
               ") HAVING (ExclSerien_ID IS NULL OR FIND_IN_SET(Serien_ID, ExclSerien_ID) = 0) AND VRE > 0 "
               "AND Kursbeginn > ") +
           D + QStringLiteral(" + INTERVAL ") + QString::number(MinuteDesTages) +
           QStringLiteral(" MINUTE AND (LEFT(RKV_ID, 2) <> 'RR' OR ANZPW > 1) ORDER BY Kursbeginn, Kunde");
}

// Returns one record per visit time and customer, newest first, from prescriptions, tab_rezepte_pt
// and contracts. The shared condition uses r.Kunden_ID, so each part must give its own table the
// alias r.
QString BesuchshistorieSQL(int Standort_ID, const QStringList& Kunden)
{
    QStringList quoted;
    for (const QString& k : Kunden)
        quoted << sqlfSingleQuoted(k, true);
    const QString L = QString::number(Standort_ID);
    // IN () is not valid SQL, so an empty customer list still supplies one quoted value.
    const QString kunden = quoted.isEmpty() ? QStringLiteral("''") : quoted.join(QLatin1Char(','));
    const QString select =
        QStringLiteral("SELECT r.Kunden_ID, v.Datum md, l.Ende, l.Umkleide_ID, l.Schrank_ID, ");
    const QString from = QStringLiteral("FROM tab_besuchsverlauf v LEFT JOIN tab_tagesliste l "
                                        "ON l.Verlauf_ID = v.Verlauf_ID AND l.Standort_ID = v.StandortID ");
    const QString where = QStringLiteral("WHERE v.StandortID = ") + L +
                          QStringLiteral(" AND r.Kunden_ID IN (") + kunden +
                          QStringLiteral(") AND v.Leistung & 126");
    // Counts the visits under the same RKV_ID up to and including the current one, limited to the
    // bits in mask. The mask may be a number or an expression on the surrounding query, as the
    // contracts use it.
    const auto bisher = [](const QString& mask) {
        return QStringLiteral("(SELECT COUNT(*) FROM tab_besuchsverlauf v2 WHERE v2.RKV_ID = v.RKV_ID "
                              "AND v2.StandortID = v.StandortID AND v2.Leistung & ") +
               mask + QStringLiteral(" AND v2.Datum <= v.Datum)");
    };
    const QString rezepte =
        select + QStringLiteral("CONCAT(r.RezeptArtID, ',', r.Anzahl - ") + bisher(QStringLiteral("126")) +
        QStringLiteral(") Bereich ") + from +
        QStringLiteral(
            "INNER JOIN tab_rezepte r ON r.Rezept_ID = v.RKV_ID AND r.StandortID = v.StandortID ") +
        where;
    // Two separate balances: bit 2 uses up VM1 and bit 4 uses up VM2. With VM1 10 and VM2 5, a
    // third visit that has used both each time shows 7 and 2.
    const QString pt =
        select + QStringLiteral("CONCAT(r.RezeptArtID, ',', r.VM1 - ") + bisher(QStringLiteral("2")) +
        QStringLiteral(", ',', r.VM2 - ") + bisher(QStringLiteral("4")) + QStringLiteral(") Bereich ") +
        from +
        QStringLiteral(
            "INNER JOIN tab_rezepte_pt r ON r.Rezept_ID = v.RKV_ID AND r.StandortID = v.StandortID ") +
        where;
    // Here the number is how often the service has been used so far, not what is left: the third
    // use of a service named Sauna gives 6,3,"Sauna". The name is quoted, with inner quotes
    // doubled, so that a comma in it does not split the field. The final condition keeps only the
    // services booked on this very visit.
    const QString vertraege =
        select + QStringLiteral("CONCAT('6,', ") + bisher(QStringLiteral("(1 << vl.Leistung_ID)")) +
        QStringLiteral(", ',\"', REPLACE(COALESCE(dl.Bezeichnung, ''), '\"', '\"\"'), '\"') Bereich ") +
        from +
        QStringLiteral(
            "INNER JOIN tab_vertraege r ON r.Rezept_ID = v.RKV_ID AND r.StandortID = v.StandortID "
            "INNER JOIN tab_vertrag_leistungen vl ON vl.Rezept_ID = r.Rezept_ID AND vl.Standort_ID = "
            "r.StandortID "
            "LEFT JOIN tab_vertrag_dienstleistungen dl ON dl.Dienstleistung_ID = vl.Dienstleistung_ID ") +
        where + QStringLiteral(" AND v.Leistung & (1 << vl.Leistung_ID)");
    return QStringLiteral(
               "SELECT md, Ende, Umkleide_ID, Schrank_ID, GROUP_CONCAT(Bereich ORDER BY Bereich) Bereich "
               "FROM ((") +
           rezepte + QStringLiteral(") UNION ALL (") + pt + QStringLiteral(") UNION ALL (") + vertraege +
           QStringLiteral(")) t GROUP BY md, Kunden_ID ORDER BY md DESC, Kunden_ID");
}

QString TageslisteGesperrtText()
{
    return GesperrtText(QStringLiteral("Der Eintrag der Tagesliste wird"));
}
