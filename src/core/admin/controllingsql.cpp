/*
 * Assembles the statements of the three controlling queries as lists of lines, which the frame
 * adds to its query one by one. ControllingSQL turns the two dates into one range text and hands
 * it to the builder of the chosen kind, which places it behind a BETWEEN. The column aliases are
 * part of the contract with the frame: it sets widths and formats by them and, for debtors, reads
 * BLZ and Kontonummer to fill IBAN.
 */
#include "core/admin/controllingsql.h"

#include "core/data/sqlhelpers.h"

namespace {

// Returns one row per invoice with Status 4. The period applies to StatusDatum, shown as
// Zahlungseingang, not to the invoice date: an invoice of 28 January with a StatusDatum of 3
// February belongs to February. Contracts and customers are matched by id and location together.
// The LEFT JOINs keep invoices whose town or contract model is not found.
QStringList incomeSQL(const QString& period)
{
    return {
        QStringLiteral("SELECT"),
        QStringLiteral(" Name_2 Nachname"),
        QStringLiteral(",Name_1 Vorname"),
        QStringLiteral(",Date(r.RechnungsDatum) Rechnungsdatum"),
        QStringLiteral(",Date(r.StatusDatum) Zahlungseingang"),
        QStringLiteral(",ROUND(r.ZahlungsBetrag,2) Betrag"),
        QStringLiteral(",vm.Modellname Vertragsart"),
        QStringLiteral(",k.Kunden_ID Kundennummer"),
        QStringLiteral(",v.Rezept_ID Vertragsnummer"),
        QStringLiteral(",k.Strasse"),
        QStringLiteral(",o.PLZ"),
        QStringLiteral(",o.Ort"),
        QStringLiteral(",s.Bezeichnung Standort"),
        QStringLiteral(",s.Standort_ID SID"),
        QStringLiteral(",vm.Beschreibung Vertragsbeschreibung"),
        QStringLiteral("FROM tab_vertraege_rechnungen r"),
        QStringLiteral(
            "INNER JOIN tab_vertraege v ON (r.Vertrag_ID = v.Rezept_ID AND r.Standort_ID = v.StandortID)"),
        QStringLiteral("INNER JOIN tab_kunden k USING (Kunden_ID,StandortID)"),
        QStringLiteral("LEFT JOIN tab_orte o USING (Ort_ID)"),
        QStringLiteral("LEFT JOIN tab_vertragsmodelle vm USING (Dienstleister_ID,VM_ID)"),
        QStringLiteral("INNER JOIN tab_standorte s USING (Standort_ID)"),
        QStringLiteral("WHERE 1"),
        QStringLiteral("AND Status = 4"),
        QStringLiteral("AND StatusDatum BETWEEN ") + period,
        QStringLiteral("ORDER BY Zahlungseingang, Nachname")};
}

// Ids of bank accounts and contacts run per location: every sub-select matches the location too.
QStringList debtorSQL(const QString& period)
{
    // Gives one row per contract starting in the period, so a customer with two such contracts
    // appears twice. An Anrede_ID other than 1 or 2 gives a null Anrede, as the CASE has no ELSE.
    QStringList sql = {QStringLiteral("SELECT * FROM ("),
                       QStringLiteral("SELECT"),
                       QStringLiteral(" k.Kunden_ID"),
                       QStringLiteral(",v.rezept_ID Vertragsnummer"),
                       QStringLiteral(",case k.Anrede_ID"),
                       QStringLiteral("  WHEN 1 THEN \"Herr\""),
                       QStringLiteral("  WHEN 2 THEN \"Frau\""),
                       QStringLiteral("end Anrede"),
                       QStringLiteral(",k.Name_2 Nachname"),
                       QStringLiteral(",k.Name_1 Vorname"),
                       QStringLiteral(",k.Strasse"),
                       QStringLiteral(",o.Ort"),
                       QStringLiteral(",o.PLZ")};
    // Each name serves as both the column read and the alias. These sub-selects have no LIMIT, so
    // customer, BK_ID and location together must identify at most one account; a second match
    // would make the statement fail. No match gives null.
    for (const char* column : {"Kontonummer", "BLZ", "Kontoinhaber"})
        sql << QStringLiteral(",(SELECT %1 FROM tab_bankverbindungen").arg(QLatin1String(column))
            << QStringLiteral("  WHERE 1") << QStringLiteral("  AND KLM_ID = k.Kunden_ID")
            << QStringLiteral("  AND BK_ID = v.BK_ID") << QStringLiteral("  AND Standort_ID = v.StandortID")
            << QStringLiteral(" ) %1").arg(QLatin1String(column));
    // A customer may have several contacts of one kind; LIMIT 1 keeps the sub-select to the single
    // value a column needs.
    const std::pair<int, const char*> contacts[] = {{1, "Telefon"}, {2, "Mobil"}, {3, "EMail"}};
    for (const auto& [kind, alias] : contacts)
        sql << QStringLiteral(",(SELECT Kontakt FROM tab_kontakte") << QStringLiteral("  WHERE 1")
            << QStringLiteral("  AND KAM_ID = k.Kunden_ID")
            << QStringLiteral("  AND StandortID = k.StandortID")
            << QStringLiteral("  AND Kontaktart_ID = %1").arg(kind) << QStringLiteral("  LIMIT 1")
            << QStringLiteral(" ) %1").arg(QLatin1String(alias));
    // A typed, empty placeholder that the frame fills after opening. 22 characters is the length
    // of a German IBAN, and the frame keeps only results containing "DE".
    sql << QStringLiteral(",CAST(NULL AS CHAR(22)) IBAN") << QStringLiteral("FROM tab_vertraege v")
        << QStringLiteral(
               "INNER JOIN tab_kunden k ON (k.Kunden_ID = v.Kunden_ID AND k.StandortID = v.StandortID)")
        << QStringLiteral("LEFT JOIN tab_orte o USING (Ort_ID)") << QStringLiteral("WHERE 1")
        << QStringLiteral("AND v.gueltigAb BETWEEN ") + period << QStringLiteral(")TMP");
    return sql;
}

// Only attended visits are priced, as billing counts them.
QStringList revenueSQL(const QString& period)
{
    // Joins each prescription to its visits and each visit to the price valid on its day: with
    // prices from 1 January and 1 July, a visit on 10 June takes the January one. A visit before
    // the first price finds none and drops out. Cents are cut to two decimals per visit, before
    // the sum, so 1999 counts as 19.99. Leistung&126 keeps a visit when any of the bits 2 to 64 is
    // set: 3 passes, 1 alone does not. Grouping includes the location because the joins match
    // prescription ids per location.
    return {QStringLiteral("SELECT"),
            QStringLiteral(" k.Kunden_ID Kundennummer"),
            QStringLiteral(",k.Name_2 Nachname"),
            QStringLiteral(",k.Name_1 Vorname"),
            QStringLiteral(",Rezept_ID"),
            QStringLiteral(",SUM(TRUNCATE(WertInCent/100,2)) Betrag"),
            QStringLiteral(",COUNT(*) ATN"),
            QStringLiteral("FROM tab_rezepte r"),
            QString(),
            QStringLiteral("INNER JOIN tab_kunden k ON ("),
            QStringLiteral("           k.Kunden_ID = r.Kunden_ID"),
            QStringLiteral("       AND k.StandortID = r.StandortID)"),
            QString(),
            QStringLiteral("INNER JOIN tab_besuchsverlauf bv  ON ("),
            QStringLiteral("           bv.RKV_ID = r.Rezept_ID"),
            QStringLiteral("       AND bv.StandortID = r.StandortID)"),
            QString(),
            QStringLiteral("INNER JOIN tab_hmk_rehakatalog hmk"),
            QStringLiteral("     ON ( hmk.RehaKatNr = r.RehaKatNr"),
            QStringLiteral("      AND hmk.RehaPosNr = r.RehaPosNr"),
            QStringLiteral("      AND hmk.gueltigAb = (SELECT MAX(GueltigAb) FROM tab_hmk_rehakatalog"),
            QStringLiteral("                           WHERE 1"),
            QStringLiteral("                           AND RehaKatNr = r.RehaKatNr"),
            QStringLiteral("                           AND RehaPosNr = r.RehaPosNr"),
            QStringLiteral("                           AND GueltigAb <= bv.Datum)"),
            QStringLiteral("    )"),
            QString(),
            QStringLiteral("WHERE 1"),
            QStringLiteral("AND bv.Datum BETWEEN ") + period,
            QStringLiteral("AND bv.Leistung&126"),
            QStringLiteral("GROUP BY r.Rezept_ID,r.StandortID"),
            QStringLiteral("ORDER BY Nachname")};
}

} // namespace

QStringList ControllingSQL(int Kind, TDateTime Von, TDateTime Bis)
{
    // Must contain both bounds joined by AND, since the builders put it directly behind BETWEEN.
    const QString period = sqlfDayRange(true, Von, Bis);
    switch (Kind) {
    case 1:
        return incomeSQL(period);
    case 2:
        return debtorSQL(period);
    case 3:
        return revenueSQL(period);
    // An unknown kind yields an empty list, not an error. The frame returns earlier for kind 0 and
    // so does not open an empty statement.
    default:
        return {};
    }
}
