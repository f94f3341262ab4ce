/*
 * Builds the SQL for the visits of one prescription, opens it read-only and adds up the result,
 * once for the row that is ready to be billed and once for a row already billed. Both take the
 * same FROM and JOIN text, into which the billing window goes as a further join condition, and
 * differ in their columns and in how they pick the billing row. Once the query is open, one shared
 * pass counts the rows, adds the prices and returns to the first row, so the caller can read from
 * the start.
 */
#include "billing/teilnahmenquery.h"

#include "billing/billingrun.h"
#include "core/data/sqlhelpers.h"

#include <cmath>

namespace {

// The visits' common joins: the prescription of the billing row, its counted visits and the
// catalogue row valid on each visit's day.
QString teilnahmenJoins(const QString& VisitCondition)
{
    // The text ends with a blank, so a LEFT JOIN or WHERE can follow directly, and an empty
    // condition adds nothing after the bit test. With catalogue rows from 1 January and 1 July, a
    // visit on 30 June takes the January row and one on 1 July the July row. A visit whose
    // position has no row by its day drops out through the inner join.
    return QStringLiteral(
               "FROM tab_rezepte_ar ar INNER JOIN tab_rezepte r ON r.Rezept_ID=ar.Rezept_ID "
               "AND r.StandortID=ar.Standort_ID "
               "INNER JOIN tab_besuchsverlauf bv ON bv.RKV_ID=r.Rezept_ID AND bv.StandortID=r.StandortID "
               "AND (bv.Leistung&126)<>0%1 "
               "INNER JOIN tab_hmk_rehakatalog hmk ON hmk.RehaKatNr=r.RehaKatNr AND "
               "hmk.RehaPosNr=r.RehaPosNr "
               "AND hmk.GueltigAb=(SELECT MAX(h2.GueltigAb) FROM tab_hmk_rehakatalog h2 "
               "WHERE h2.RehaKatNr=r.RehaKatNr AND h2.RehaPosNr=r.RehaPosNr AND "
               "h2.GueltigAb<=DATE(bv.Datum)) ")
        .arg(VisitCondition.isEmpty() ? QString() : QStringLiteral(" AND ") + VisitCondition);
}

QString tarifbereichSQL()
{
    // LIMIT 1 keeps the subquery to one value when the name is stored twice. A location without
    // the value gets NULL and keeps its visits. The text reads bv, so the select around it must
    // join that alias.
    return QStringLiteral("(SELECT g.value FROM systab_global_values g WHERE UPPER(g.name)=\"TARIFBEREICH\" "
                          "AND g.Standort_ID=bv.StandortID LIMIT 1) TB");
}

void summiere(TADOQuery& Query, TTeilnahmenSumme& Summe)
{
    // Totals left in the caller's struct by an earlier query must not carry over.
    Summe = TTeilnahmenSumme();
    // Added in cents: a long period must not drift by float steps.
    qint64 cents = 0;
    TField* betrag = Query.FindField(QStringLiteral("Betrag"));
    // The query for billed rows has no DSExist column; the pointer is then null and Signiert stays
    // 0.
    TField* signiert = Query.FindField(QStringLiteral("DSExist"));
    Query.First();
    while (!Query.Eof()) {
        ++Summe.Anzahl;
        // Rounded, not cut: 1.15 * 100 is 114.99999999999999 as a double, and llround makes it 115
        // cents.
        if (betrag)
            cents += std::llround(betrag->AsFloat() * 100);
        if (signiert)
            Summe.Signiert += signiert->AsInteger();
        Query.Next();
    }
    Summe.Summe = double(cents) / 100;
    // The loop leaves the query at its end; TB below and the caller both need the first row.
    Query.First();
    if (Summe.Anzahl > 0)
        if (TField* tb = Query.FindField(QStringLiteral("TB"))) {
            // toInt serves as a test; the text itself is kept, so "05" stays "05".
            bool ok = false;
            const QString text = tb->AsString().trimmed();
            text.toInt(&ok);
            if (ok)
                Summe.Tarifbereich = text;
        }
}

// The signatures come in by LEFT JOIN, so an unsigned visit stays in the list with DSExist 0. TRS
// is 1 for the remark T or TELE in upper or lower case, and a NULL remark gives 0. One arg call
// fills the five markers, so a percent sign inside an inserted value is not taken for a marker.
QString arTeilnahmenSQL(const QString& Rezept_ID, int StID)
{
    // The run always works with the signatures: it bills the visits a confirmation shows.
    return QStringLiteral("SELECT * FROM (SELECT bv.Datum, "
                          "IF(UPPER(IFNULL(bv.Bemerkung,\"\")) IN (\"T\",\"TELE\"),1,0) TRS, %1 Betrag, %2, "
                          "bv.Verlauf_ID, ar.Signatur_ID_UEL, ar.Signatur_ID_LEB, DSigBV.DS, DSigBV.DSImage, "
                          "CAST(NULL AS BINARY) DSImageUEL, CAST(NULL AS BINARY) DSImageLEB, "
                          "IF(DSigBV.Verlauf_ID IS NULL,0,1) DSExist, DSigBV.Erfassungszeitpunkt Datum_DS, "
                          "DSigUEL.DS DS_UEL, DSigUEL.Erfassungszeitpunkt Datum_DS_UEL, "
                          "DSigLEB.DS DS_LEB, DSigLEB.Erfassungszeitpunkt Datum_DS_LEB "
                          "%3"
                          "LEFT JOIN tab_besuchsverlauf_dsig DSigBV ON DSigBV.Verlauf_ID=bv.Verlauf_ID "
                          "AND DSigBV.Standort_ID=bv.StandortID "
                          "LEFT JOIN tab_rezepte_ar_dsig DSigUEL ON DSigUEL.Signatur_ID=ar.Signatur_ID_UEL "
                          "LEFT JOIN tab_rezepte_ar_dsig DSigLEB ON DSigLEB.Signatur_ID=ar.Signatur_ID_LEB "
                          "WHERE ar.Stufe IN (\"bereitTA\",\"bereitEA\") AND ar.AR_Bis=\"2999-12-31\" "
                          "AND ar.Rezept_ID=%4 AND ar.Standort_ID=%5 ORDER BY bv.Datum, bv.Verlauf_ID) TND")
        .arg(QStringLiteral("ROUND(hmk.WertInCent/100,2)"), tarifbereichSQL(),
             teilnahmenJoins(AbrechnungsFensterSQL(QStringLiteral("bv"), QStringLiteral("r"),
                                                   QStringLiteral("DATE(ar.AR_Datum)"))),
             sqlfString(Rezept_ID, true), QString::number(StID));
}

} // namespace

std::unique_ptr<TADOQuery> CreateARTeilnahmenQuery(TConnection& Connection, const QString& Rezept_ID,
                                                   int StID, TTeilnahmenSumme& Summe)
{
    auto q = std::make_unique<TADOQuery>(&Connection);
    q->LockType = ltReadOnly;
    q->SQL.SetText(arTeilnahmenSQL(Rezept_ID, StID));
    q->Open();
    summiere(*q, Summe);
    return q;
}

std::unique_ptr<TADOQuery> CreateAbgerechneteTeilnahmenQuery(TConnection& Connection,
                                                             const QString& Rezept_ID, int StID,
                                                             TDateTime AR_Bis, TDateTime AR_Datum,
                                                             TTeilnahmenSumme& Summe)
{
    // The same window the run billed: after the previous billed period, up to this period's end
    // and never past the break-off, so a code lists exactly the visits its row was paid for.
    const TAbrechnungsFenster fenster = LeseAbrechnungsFenster(Connection, Rezept_ID, StID, AR_Bis);
    // LARDatum is the day after the previous period's end: Von on 31 March gives 1 April. Without
    // a previous period a fixed early date stands in.
    const QString larDatum =
        IsNullDate(fenster.Von) ? QStringLiteral("\"1899-12-31\"") : sqlfDate(true, IncDay(fenster.Von));
    auto q = std::make_unique<TADOQuery>(&Connection);
    q->LockType = ltReadOnly;
    // Stage, period end and the run's full date and time together pick the billed row, so another
    // run of the same prescription does not mix in.
    q->SQL.SetText(QStringLiteral("SELECT * FROM (SELECT bv.Datum, ROUND(hmk.WertInCent/100,2) Betrag, %1, "
                                  "ar.Stufe, ar.Storno, ar.AR_Bis, DATE(%2) LARDatum %3"
                                  "WHERE ar.Stufe IN (\"TA\",\"EA\") AND ar.AR_Bis=%4 AND ar.AR_Datum=%5 "
                                  "AND ar.Rezept_ID=%6 AND ar.Standort_ID=%7) TND ORDER BY Datum")
                       .arg(tarifbereichSQL(), larDatum,
                            teilnahmenJoins(AbrechnungsFensterSQL(fenster, QStringLiteral("bv"))),
                            sqlfDate(true, AR_Bis), sqlfDateTime(true, AR_Datum), sqlfString(Rezept_ID, true),
                            QString::number(StID)));
    q->Open();
    summiere(*q, Summe);
    return q;
}
