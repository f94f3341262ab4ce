/*
 * Builds the SQL text for the case data of a prescription and the condition that recognises its
 * scanned document. GetFallSQL puts that condition into a subquery that counts the scans; neither
 * function runs a query itself.
 */
#include "billing/falldaten.h"

#include "core/data/sqlhelpers.h"

QString VerordnungsScanSQL(const QString& Doc, const QString& Rezept)
{
    // arg replaces each occurrence of a marker, so both aliases are given once. UPPER makes title
    // and file extension match in any case.
    return QStringLiteral("%1.Kunden_ID=%2.Kunden_ID AND %1.Standort_ID=%2.StandortID "
                          "AND %1.DocZuordnung=%2.Rezept_ID AND (UPPER(%1.Bezeichnung) LIKE \"VERORDNUNG%\" "
                          "OR UPPER(%1.Bezeichnung) LIKE \"VO%\" OR %1.DocType=2) "
                          "AND UPPER(RIGHT(%1.Dateiname,3))=\"PDF\" AND %1.Archiviert=0")
        .arg(Doc, Rezept);
}

QString GetFallSQL(const QString& Rezept_ID, int StID)
{
    // The values go in with one arg call, so the inserted condition is not searched for markers
    // again. The outer query must keep the alias r, which the condition is built with. STR_TO_DATE
    // turns 05031962 into 1962-03-05.
    return QStringLiteral(
               "SELECT kv.Familienname AS Nachname, kv.Vorname, kv.Ortsname, kv.PLZ, kv.Strasse, "
               "r.Rezept_ID, r.Kunden_ID, r.StandortID, r.GueltigAb, r.GueltigBis, r.Ausstellungsdatum, "
               "r.Genehmigungsdatum, r.GKZ, r.Erstteilnahme, r.RehaPosNr, r.RehaKatNr, kv.VersichertenNr, "
               "kv.Versichertenstatus, kv.Statusergaenzung, r.BSNR, a.VertragsarztNr, "
               "(SELECT COUNT(*) FROM tab_rezepte_ar s WHERE s.Rezept_ID=r.Rezept_ID "
               "AND s.Standort_ID=r.StandortID AND s.Stufe IN (\"TA\",\"EA\") AND s.RN LIKE \"SRZH%\") "
               "SRZHARCOUNT, "
               "(SELECT COUNT(*) FROM tab_kunden_dokumente d WHERE %1) VOUpload, "
               "CONCAT(\"10\",kv.KK_Nummer) KK_IK, STR_TO_DATE(kv.Geburtsdatum,\"%d%m%Y\") Geburtsdatum "
               "FROM tab_rezepte r "
               "INNER JOIN tab_kundendaten_kvk kv ON kv.KVK_ID=r.KVK_ID AND kv.StandortID=r.StandortID "
               "INNER JOIN tab_krankenkassen_daten kd ON kd.KassenNr=kv.KK_Nummer "
               "INNER JOIN tab_aerzte a ON a.Arzt_ID=r.Arzt_ID "
               "WHERE r.Rezept_ID=%2 AND r.StandortID=%3")
        .arg(VerordnungsScanSQL(QStringLiteral("d"), QStringLiteral("r")), sqlfString(Rezept_ID, true),
             QString::number(StID));
}
