/*
 * Provides the prescriptions of a billing run for the outside billing system. The run checks the
 * client id, takes the receipt number and opens one transaction, then handles one prescription
 * after the other until the run's list is done. For each it reads and checks the data, collects
 * the visits of the billing window, writes the rows and then updates the billing stage. A fault
 * leaves the loop before the commit, is reported through the run and goes on to the caller.
 */
#include "billing/transfer/bereitstellungexternrun.h"

#include "billing/billingrun.h"
#include "core/data/globaldbvalues.h"
#include "core/data/sqlhelpers.h"
#include "platform/connection.h"
#include "platform/exceptions.h"
#include "platform/transaction.h"

namespace {

[[noreturn]] void fail(const char* Text)
{
    throw Exception(QString::fromUtf8(Text));
}

QString quoted(const QString& Text)
{
    return sqlfString(Text, true);
}

TKVKDaten karteOf(TConnection& Connection, const QString& KVK_ID, int StID)
{
    const TSqlRows rows = Connection.Select(
        QStringLiteral(
            "SELECT KK_Nummer,VersichertenNr,Versichertenstatus,Statusergaenzung,Familienname,Vorname,"
            "Strasse,PLZ,Ortsname,Geburtsdatum FROM tab_kundendaten_kvk WHERE KVK_ID=%1 AND "
            "StandortID=%2")
            .arg(quoted(KVK_ID))
            .arg(StID));
    if (rows.Rows.isEmpty())
        fail("Versichertendaten nicht gefunden");
    const QVariantList& r = rows.Rows.first();
    // Filled by position: the column order of the select must stay the field order of TKVKDaten,
    // or values land in the wrong fields without an error.
    return TKVKDaten{r.value(0).toString(), r.value(1).toString(), r.value(2).toString(),
                     r.value(3).toString(), r.value(4).toString(), r.value(5).toString(),
                     r.value(6).toString(), r.value(7).toString(), r.value(8).toString(),
                     r.value(9).toString()};
}

// The client id is a global value no screen enters: the message says where it is kept and that
// the program reads it once per session.
QString ungueltigeMandantId(const QString& Eingetragen)
{
    // A value that is present but malformed is shown back to the user; one of blanks alone counts
    // as not entered.
    return QStringLiteral("Ungültige Mandant_ID\n\r\n\r") +
           (Eingetragen.trimmed().isEmpty() ? QStringLiteral("Es ist keine Mandant_ID eingetragen. ")
                                            : QStringLiteral("Eingetragen ist „%1“. ").arg(Eingetragen)) +
           QStringLiteral(
               "Die Mandant_ID ist der globale Wert „Mandant_ID“ in der Tabelle systab_global_values "
               "(Standort_ID 0): „QV“ und acht Ziffern, siehe docs/first-setup.md. Das Programm "
               "liest ihn beim Start: nach dem Eintragen bitte neu starten.");
}

} // namespace

void BereitstellungExternFall(TAbrechnungslauf& Lauf, const QString& MandantId)
{
    // Checked before the next entry is taken from the run. The prescription's own kind is compared
    // with the run's further down.
    if (Lauf.RezeptArtID != 1 && Lauf.RezeptArtID != 2)
        fail("Ungültige Rezeptart");
    TConnection& conn = Lauf.Connection();
    const TAbrechnungslauf::TEintrag e = Lauf.NextRunEntry();

    // The inner joins make a missing doctor or IK row look like a missing prescription: there is
    // no row, and the same message follows.
    const TSqlRows rows = conn.Select(
        QStringLiteral(
            "SELECT m.VertragsarztNr,a.AR_Datum,i.IK_Nummer,r.RezeptArtID,r.KVK_ID,r.Ausstellungsdatum,"
            "r.GueltigAb,r.BSNR,r.RehaKatNr,r.RehaPosNr FROM tab_rezepte r "
            "INNER JOIN tab_rezepte_ar a ON a.Rezept_ID=r.Rezept_ID AND a.Standort_ID=r.StandortID "
            "INNER JOIN tab_aerzte m ON m.Arzt_ID=r.Arzt_ID "
            "INNER JOIN tab_iknummern i ON i.IK_lfd=r.IK_lfd AND i.Standort_ID=r.StandortID "
            "WHERE r.Rezept_ID=%1 AND r.StandortID=%2 AND a.Stufe IN (\"bereitTA\",\"bereitEA\") "
            "AND a.AR_Bis=\"2999-12-31\"")
            .arg(quoted(e.Rezept_ID))
            .arg(e.StID));
    if (rows.Rows.isEmpty())
        fail("Verordnungsdaten nicht gefunden");
    const QVariantList& r = rows.Rows.first();
    if (r.value(3).toInt() != Lauf.RezeptArtID)
        fail("Ungültige Rezeptart");
    // Abrechnung_IK is taken from the run below, so a prescription of another IK must not get
    // through.
    if (r.value(2).toString().trimmed() != Lauf.IK)
        fail("Institutionskennzeichen fehlerhaft");
    // The ready row's AR_Datum sets the tariff key's day and the billing window, while
    // Bereitstellung_Datum takes the run's own time.
    const TDateTime provision = VariantToDateTime(r.value(1));
    const int katalog = r.value(8).toInt();
    const QString position = r.value(9).toString().trimmed();
    // An empty, zero or non-numeric position reads as no position, since toInt gives 0 for text it
    // cannot convert.
    const bool mitPosition = position.toInt() > 0;

    // Whole-number division drops the last six digits: a base of 12000345 gives 12, and
    // Abrechnung_BN becomes "12000000".
    const qint64 ikId = Lauf.BN_Base() / 1000000;
    TArsVerordnung v;
    v.Mandant_ID = MandantId;
    v.Rezept_ID = e.Rezept_ID;
    v.Standort_ID = e.StID;
    v.Bereitstellung_Datum = Lauf.AbrechnungsDateTime;
    v.Abrechnung_IK = Lauf.IK;
    v.Abrechnung_BN = QString::number(ikId) + QStringLiteral("000000");
    v.VerordnetAm = VariantToDateTime(r.value(5));
    v.GenehmigtAm = VariantToDateTime(r.value(6));
    v.Versicherter = GetVersichertenDaten(karteOf(conn, r.value(4).toString(), e.StID));
    v.ArztNr = r.value(0).toString();
    v.ArztBSNR = r.value(7).toString();
    // Without a position there is neither a tariff key nor a price to look up.
    if (mitPosition)
        v.TarifKennzeichen = LocateKatalog(conn, katalog, position, provision).TarifKennzeichen;

    // The visits the stage update counts as attended: the billing window of the provided row.
    const TAbrechnungsFenster fenster = LeseAbrechnungsFenster(conn, e.Rezept_ID, e.StID, provision);
    const TSqlRows besuche = conn.Select(
        QStringLiteral("SELECT bv.Datum FROM tab_besuchsverlauf bv WHERE bv.RKV_ID=%1 AND bv.StandortID=%2 "
                       "AND (bv.Leistung&2)<>0 AND %3 ORDER BY bv.Datum")
            .arg(quoted(e.Rezept_ID))
            .arg(e.StID)
            .arg(AbrechnungsFensterSQL(fenster, QStringLiteral("bv"))));
    // Raised even without a position, so a prescription with no counted visit is not provided.
    if (besuche.Rows.isEmpty())
        fail("Keine Einträge im Besuchsverlauf gefunden");
    // Stays empty without a position; the prescription row is then written without visit rows.
    QList<TArsLeistung> leistungen;
    if (mitPosition)
        for (const QVariantList& b : besuche.Rows) {
            // The time of day is dropped, so the price lookup and the written date go by the same
            // day.
            const TDateTime tag = DateOf(VariantToDateTime(b.value(0)));
            const TKatalogZeile z = LocateKatalog(conn, katalog, position, tag);
            leistungen << TArsLeistung{tag, position, z.Bezeichnung, z.Preis};
        }
    // Reading and checking are done by now. The stage update comes after the inserts, so it is not
    // reached when one of them fails.
    WriteBereitstellungExtern(conn, v, leistungen);
    Lauf.UpdateAbrechnungsStufe(e.StID, e.Rezept_ID, FormatBN(ikId), QString());
}

void RunBereitstellungExtern(TAbrechnungslauf& Lauf)
{
    Lauf.CaptionHint(AbrMethodeExtern);
    TConnection& conn = Lauf.Connection();
    try {
        // The id is checked before the receipt number is taken and the transaction opened, so a
        // wrong setting stops the run before it touches a prescription.
        const QString eingetragen = GlobalDbValues().QuorvelMandantID();
        const QString mandant = MandantIdOf(eingetragen);
        if (mandant.isEmpty())
            throw Exception(ungueltigeMandantId(eingetragen));
        Lauf.InitBelegnummer();
        // Declared inside the try block, so on a fault it is destroyed, uncommitted, before the
        // handler runs.
        TTransaction transaction(conn);
        // There is no counter here: the position is kept in Lauf and read anew before each
        // prescription.
        while (Lauf.LoopState() < Lauf.RezeptIdListe.size()) {
            BereitstellungExternFall(Lauf, mandant);
            Lauf.StepProgress();
        }
        transaction.Commit();
        // Given back after the commit, so the number stays reserved until the rows that carry it
        // are stored.
        Lauf.ReleaseBelegnummer();
    } catch (const Exception& e) {
        // Also reached when the id check failed before InitBelegnummer, so the release has to cope
        // with nothing being reserved.
        Lauf.ReleaseBelegnummer();
        Lauf.Fehlerhinweis(e);
        // Passed on so the caller learns of the failure; the progress and success message below
        // are skipped.
        throw;
    }
    Lauf.Progress(100);
    Lauf.Hinweis(QStringLiteral("Die Abrechnungsdaten wurden zur externen Abrechnung bereitgestellt."));
    if (Lauf.OnJingle)
        Lauf.OnJingle();
}

void RegisterBereitstellungExternMethode()
{
    // Uses the same constant as the caption, so the run finds this function under the item it
    // shows.
    RegisterAbrechnungsMethode(AbrMethodeExtern, RunBereitstellungExtern);
}
