/*
 * Opens the visits of one billed row as a read-only query and sets their count and total price.
 * The billing window is read first, because its condition becomes part of the join on the visits.
 * After opening, the prices are read by row number from the query's result, added as euros and
 * rounded once at the end.
 */
#include "billing/billingrun.h"
#include "billing/teilnahmenquery.h"
#include "core/data/sqlhelpers.h"

#include <cmath>

std::unique_ptr<TADOQuery> CreateAbgerechneteTeilnahmenQuery(TConnection& Connection,
                                                             const QString& Rezept_ID, int StID,
                                                             TDateTime AR_Bis, TDateTime AR_Datum,
                                                             TTeilnahmenSumme& Summe)
{
    // Cleared before the first database call, so a fault further down leaves zeros and no older
    // totals. Tarifbereich and Signiert keep these defaults; TB is there as a column of the query.
    Summe = TTeilnahmenSumme();
    // The same window the run billed: after the previous billed period, up to this period's end
    // and never past the break-off, so a code lists exactly the visits its row was paid for.
    const TAbrechnungsFenster fenster = LeseAbrechnungsFenster(Connection, Rezept_ID, StID, AR_Bis);
    // With a previous period ending on 31 March the rows show 1 April; with none they show the
    // fixed date.
    const QString larDatum =
        IsNullDate(fenster.Von) ? QStringLiteral("\"1899-12-31\"") : sqlfDate(true, IncDay(fenster.Von));
    auto query = std::make_unique<TADOQuery>(&Connection);
    query->LockType = ltReadOnly;
    // Several pieces have no blank at their ends, such as the one closing with LARDatum before
    // FROM, so they must stay separate list entries and not be joined directly.
    query->SQL.Assign(
        {QStringLiteral("SELECT * FROM ("),
         QStringLiteral("SELECT bv.Datum, ROUND(hmk.WertInCent/100,2) Betrag,"),
         QStringLiteral(" (SELECT g.value FROM systab_global_values g WHERE g.Standort_ID=r.StandortID AND "
                        "UPPER(g.name)=\"TARIFBEREICH\" LIMIT 1) TB,"),
         QStringLiteral(" ar.Stufe, ar.Storno, ar.AR_Bis, DATE(%1) LARDatum").arg(larDatum),
         QStringLiteral("FROM tab_rezepte_ar ar"),
         QStringLiteral(
             "INNER JOIN tab_rezepte r ON r.Rezept_ID=ar.Rezept_ID AND r.StandortID=ar.Standort_ID"),
         QStringLiteral(
             "INNER JOIN tab_besuchsverlauf bv ON bv.RKV_ID=r.Rezept_ID AND bv.StandortID=r.StandortID "
             "AND (bv.Leistung&126)<>0 AND %1")
             .arg(AbrechnungsFensterSQL(fenster, QStringLiteral("bv"))),
         QStringLiteral("INNER JOIN tab_hmk_rehakatalog hmk ON hmk.RehaKatNr=r.RehaKatNr AND "
                        "hmk.RehaPosNr=r.RehaPosNr AND hmk.GueltigAb=(SELECT MAX(h2.GueltigAb) FROM "
                        "tab_hmk_rehakatalog h2 WHERE h2.RehaKatNr=r.RehaKatNr AND h2.RehaPosNr=r.RehaPosNr "
                        "AND h2.GueltigAb<=DATE(bv.Datum))"),
         QStringLiteral("WHERE ar.Stufe IN (\"TA\",\"EA\")"),
         QStringLiteral("AND ar.AR_Bis = ") + sqlfDate(true, AR_Bis),
         QStringLiteral("AND ar.AR_Datum = ") + sqlfDateTime(true, AR_Datum),
         QStringLiteral("AND ar.Rezept_ID = ") + sqlfString(Rezept_ID, true),
         QStringLiteral("AND ar.Standort_ID = ") + QString::number(StID),
         QStringLiteral(") TND ORDER BY Datum")});
    query->Open();
    // Looked up once for the whole loop. With no rows the loop does not run and the sum stays 0.
    const TField& betrag = query->FieldByName(QStringLiteral("Betrag"));
    Summe.Anzahl = query->RecordCount();
    // For example, 0.1 + 0.2 gives 0.30000000000000004; times 100 and rounded that is 30, so 0.3
    // is stored.
    double summe = 0;
    for (int row = 0; row < Summe.Anzahl; ++row)
        summe += query->RowValue(row, betrag).toDouble();
    // Cents added as euros drift below a cent; the sum is a price.
    Summe.Summe = std::round(summe * 100) / 100;
    return query;
}
