// The rules a prescription must pass before it is provided for billing.

#include "billing/vorabpruefung.h"
#include "billing/arstufen.h"
#include "billing/form_errors.h"

#include "core/data/datasethelpers.h"
#include "core/data/functions_global.h"
#include "core/data/sqlhelpers.h"
#include "platform/adoquery.h"
#include "platform/application.h"
#include "platform/exceptions.h"
#include "platform/sysutils.h"
#include "prescriptions/bsnr.h"

namespace {

// Only the success of the parse counts; digits beyond the 64-bit range fail like letters do.
bool isInt64Text(const QString& s)
{
    qint64 v = 0;
    return TryStrToInt64(s, v);
}

// Seven or nine characters, a number from 1 to 999999999.
bool isNumber7or9(const QString& s)
{
    // The length includes leading zeros: 0123456 passes, 12345678 fails on its length and 0000000
    // on its value.
    int v = 0;
    return (s.size() == 7 || s.size() == 9) && TryStrToInt(s, v) && v > 0 && v < 1000000000;
}

// A missing date is never before another, so a gap is left to the rule that checks the date itself
// instead of being reported twice.
bool before(TDateTime a, TDateTime b)
{
    return !IsNullDate(a) && !IsNullDate(b) && a < b;
}

bool validFrom2000(TDateTime d)
{
    return !IsNullDate(d) && YearOf(d) >= 2000;
}

// Rows of a grouped query, three to a finding.
void reportGrouped(TCheckArAbrechnung& checker, TADOQuery& q, const QString& field, int category, int code)
{
    // Seven rows give three findings with three, three and one entries. Clearing the text after
    // each third row is what keeps the final check from repeating entries; after six rows nothing
    // is left over.
    QString text;
    int n = 0;
    for (q.First(); !q.Eof(); q.Next()) {
        AppendToCommaList(text, q.FieldByName(field).AsString(), true);
        if (++n % 3 == 0) {
            checker.AddWarnung(category, code, text);
            text.clear();
        }
    }
    if (!text.isEmpty())
        checker.AddWarnung(category, code, text);
}

} // namespace

// The first character outside the list decides for the whole name: "DR. MAIER" stumbles over the
// dot but is accepted for its title, "O'NEIL" is refused. An empty name passes, since
// CheckVoStatus reports blank names by a rule of its own.
bool IsValidPatientName(const QString& Name)
{
    static const QString allowed =
        QStringLiteral(" -0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZÀÁÂÄÆÈÉÊÌÍÎÒÓÔÖÙÚÛÜß");
    const QString upper = Name.toUpper();
    for (const QChar c : upper)
        if (!allowed.contains(c))
            return upper.contains(QLatin1String("DIPL.")) || upper.contains(QLatin1String("DR.")) ||
                   upper.contains(QLatin1String("MED."));
    return true;
}

bool IsValidVersichertenNr(const QString& Nr)
{
    if (isInt64Text(Nr))
        return true;
    // The test for emptiness must precede at(0). The limit of 128 is needed because some letters
    // outside ASCII, such as the dotless i, turn into A to Z when upper-cased. A letter alone
    // fails, as the empty rest is no number.
    return !Nr.isEmpty() && Nr.at(0).toUpper() >= QLatin1Char('A') &&
           Nr.at(0).toUpper() <= QLatin1Char('Z') && Nr.at(0).unicode() < 128 && isInt64Text(Nr.mid(1));
}

// The causes are asked in order: without a number there is nothing to look up, and only a number
// found in the directory can lack its billing IK.
QString KostentraegerGrund(const QString& Kassennummer, bool ImVerzeichnis)
{
    if (Kassennummer.isEmpty())
        return QStringLiteral(": keine Kassennummer in den Versichertendaten");
    if (!ImVerzeichnis)
        return QStringLiteral(": Kasse %1 fehlt im Kassenverzeichnis").arg(Kassennummer);
    return QStringLiteral(": Kasse %1 ohne Abrechnungs-IK (KassenNrAR)").arg(Kassennummer);
}

// A number that is present but unusable is named first; the count of active IKs matters only when
// the number is blank.
QString IKfehltGrund(const QString& IK, int AktiveIKs)
{
    if (!IK.trimmed().isEmpty())
        return QStringLiteral(": „%1“ ist keine gültige IK").arg(IK.trimmed());
    if (AktiveIKs <= 0)
        return QStringLiteral(": keine IK der Verordnungsart am Standort (tab_iknummern)");
    return QStringLiteral(": auf der Verordnung keine IK gewählt");
}

// A query closed after a failed load counts as not loaded, so the next check tries again.
bool TCheckArAbrechnung::statusLoaded() const
{
    return FStatusQuery && FStatusQuery->Active();
}

// Fetches what most rules need in one row and keeps the query open for CheckVoStatus. Calling it
// again closes the old result and reads afresh. True means that the query ran, not that it found a
// row.
bool TCheckArAbrechnung::LoadVOStatus()
{
    // Builds a subquery over the visits of the prescription that have at least one of the bits 2,
    // 4, 8, 16, 32 or 64 set, which together make 126. The extra condition has to bring its own
    // AND. Without visits the counts are 0 and the earliest date is NULL.
    const auto attended = [](const QString& what, const QString& extra = QString()) {
        return QStringLiteral("(SELECT ") + what +
               QStringLiteral(
                   " FROM tab_besuchsverlauf v FORCE INDEX (LeistungDatum) WHERE v.RKV_ID=r.Rezept_ID "
                   "AND v.StandortID=r.StandortID AND (v.Leistung&126)") +
               extra + QLatin1Char(')');
    };
    try {
        if (!FStatusQuery)
            FStatusQuery = std::make_unique<TADOQuery>(&Connection());
        TADOQuery& q = *FStatusQuery;
        q.Close();
        q.LockType = ltReadOnly;
        // The left joins keep the row when card, insurer, doctor or IK is missing, so that the
        // rules can report the gap; an inactive customer yields no row. DPW comes from a different
        // column for kinds 1 and 2 and is 0 otherwise. TNNG compares with midnight after
        // GueltigBis: for 31 March, a visit that day at 18:00 is in time, one on 1 April at 09:00
        // is counted. The clock is the server's, so a wrong workstation date has no influence.
        q.SQL = QStringList{
            QStringLiteral(
                "SELECT r.RehaPosNr, r.RehaKatNr, r.BSNR, r.EinheitenUndLaufzeit, r.Anzahl, r.GueltigAb,"),
            QStringLiteral(" r.GueltigBis, r.Ausstellungsdatum, r.RezeptArtID,"),
            QStringLiteral(
                " IF(r.RezeptArtID=1, r.EmpfAnzProWoche, IF(r.RezeptArtID=2, r.DurchfuehrungProWoche, 0)) "
                "DPW,"),
            QStringLiteral(" IF(r.GueltigBis IS NULL, 0, ") +
                attended(QStringLiteral("COUNT(*)"),
                         QStringLiteral(" AND v.Datum > DATE_ADD(r.GueltigBis, INTERVAL 1 DAY)")) +
                QStringLiteral(") TNNG,"),
            QStringLiteral(" ") + attended(QStringLiteral("COUNT(*)")) + QStringLiteral(" TNall,"),
            QStringLiteral(" ") + attended(QStringLiteral("DATE(MIN(v.Datum))")) + QStringLiteral(" ts1TN,"),
            QStringLiteral(" i.IK_Nummer IK,"),
            QStringLiteral(" (SELECT COUNT(*) FROM tab_iknummern a WHERE a.Standort_ID=r.StandortID AND "
                           "a.RezeptArtID=r.RezeptArtID AND a.istAktiv=1) cIK,"),
            QStringLiteral(" (SELECT COUNT(*) FROM tab_kundendaten_kvk c WHERE c.KVK_ID=r.KVK_ID AND "
                           "c.StandortID=r.StandortID) cKV,"),
            QStringLiteral(" kv.Vorname, kv.Familienname, kv.Strasse, kv.Ortsname, kv.PLZ, kv.Gueltigkeit,"),
            QStringLiteral(" kv.Versichertenstatus, kv.Statusergaenzung,"),
            QStringLiteral(" IF(r.KVK_ID IS NULL, NULL, kv.Geburtsdatum) GebuDate,"),
            QStringLiteral(" TRIM(kv.VersichertenNr) VersichertenNr, kk.KassenNrAR KKNR, md.VertragsarztNr,"),
            QStringLiteral(" TRIM(kv.KK_Nummer) KVKKasse, kk.KassenNr KKGefunden,"),
            QStringLiteral(" NOW() SrvNow, CURDATE() SrvToday"),
            QStringLiteral("FROM tab_rezepte r"),
            QStringLiteral(
                "INNER JOIN tab_kunden k ON k.Kunden_ID=r.Kunden_ID AND k.StandortID=r.StandortID AND "
                "k.istAktiv=1"),
            QStringLiteral(
                "LEFT JOIN tab_kundendaten_kvk kv ON kv.KVK_ID=r.KVK_ID AND kv.StandortID=r.StandortID"),
            QStringLiteral("LEFT JOIN tab_krankenkassen_daten kk ON kk.KassenNr=kv.KK_Nummer"),
            QStringLiteral("LEFT JOIN tab_aerzte md ON md.Arzt_ID=r.Arzt_ID"),
            QStringLiteral("LEFT JOIN tab_iknummern i ON i.IK_lfd=r.IK_lfd AND i.Standort_ID=r.StandortID"),
            QStringLiteral("WHERE 1 ") + KeyCondition(true, true)};
        q.Open();
        // Later rules choose their limits by this kind.
        if (!q.IsEmpty())
            RezeptArtID = q.FieldByName(QStringLiteral("RezeptArtID")).AsInteger();
    } catch (const Exception& e) {
        // Closing makes statusLoaded() false, so no rule can read a half-loaded or outdated row.
        if (FStatusQuery)
            FStatusQuery->Close();
        // Without the status row every rule would report about an empty prescription.
        ShowException(e);
        return false;
    }
    return true;
}

// Runs the rules one after another without stopping at the first failure, so the user gets the
// findings together. It reuses a status row that is already open; data changed since then is seen
// only after LoadVOStatus has run again. False comes back when the row cannot be loaded or a rule
// fails.
bool TCheckArAbrechnung::CheckVoStatus()
{
    // These flags limit a message to once per run and must therefore start afresh with each run.
    DoneMsgInvalidAusstellungsdatum = false;
    DoneMsgInvalidKVKData = false;
    DoneMsgInvalidGebuTag = false;
    if (!statusLoaded() && !LoadVOStatus())
        return false;
    TADOQuery& q = *FStatusQuery;
    const auto str = [&q](const char* name) { return q.FieldByName(QString::fromLatin1(name)).AsString(); };
    const auto date = [&q](const char* name) {
        return FieldAsDateTimeOrNaN(&q.FieldByName(QString::fromLatin1(name)));
    };
    const auto num = [&q](const char* name) { return q.FieldByName(QString::fromLatin1(name)).AsInteger(); };

    const TDateTime now = date("SrvNow");
    const TDateTime today = date("SrvToday");
    TDateTime geburt = NullDate;
    if (!q.FieldByName(QStringLiteral("GebuDate")).IsNull()) {
        // An unreadable birth date is treated like a missing one, so it becomes a finding and does
        // not break off the check.
        try {
            geburt = DDMMYYYYToDate(str("GebuDate"));
        } catch (const EConvertError&) {
            geburt = NullDate;
        }
    }
    // Accepts birth dates from 1900 up to yesterday by the server's date; today's date fails.
    const auto geburtValid = [&] { return !IsNullDate(geburt) && geburt < today && YearOf(geburt) >= 1900; };
    const TDateTime ausstellung = date("Ausstellungsdatum");
    const TDateTime gueltigAb = date("GueltigAb");
    const TDateTime ts1TN = date("ts1TN");

    bool result = true;
    // The result can only fall from true to false; a later success does not repair an earlier
    // failure.
    const auto rule = [&result](bool passed) {
        result = result && passed;
        return passed;
    };
    // Takes the failure condition, not the success, but returns true when the rule passed. The
    // details are built by the caller even if the rule passes and are then dropped.
    const auto finding = [&](bool failed, int category, int code, const QString& details = QString()) {
        if (failed)
            AddWarnung(category, code, details);
        return rule(!failed);
    };

    // Insured person.
    const bool kvkOk = num("cKV") == 1;
    // Without exactly one card row the other rules on the insured person would only report empty
    // fields, so this one finding replaces them.
    if (!kvkOk) {
        DoneMsgInvalidKVKData = true;
        finding(true, checkArErrorCatVersichertendaten, checkArErrorKeineVersichertendaten);
    } else {
        finding(!isNumber7or9(str("KKNR")), checkArErrorCatVersichertendaten,
                checkArErrorKostentraegerNichtGefunden,
                KostentraegerGrund(str("KVKKasse"), !q.FieldByName(QStringLiteral("KKGefunden")).IsNull()));
        if (!geburtValid() && !DoneMsgInvalidGebuTag) {
            DoneMsgInvalidGebuTag = true;
            finding(true, checkArErrorCatVersichertendaten, checkArErrorGeburtsdatum);
        }
        finding(str("Strasse").trimmed().isEmpty() || str("Ortsname").trimmed().isEmpty() ||
                    str("PLZ").trimmed().isEmpty(),
                checkArErrorCatVersichertendaten, checkArErrorAnschrift);
        finding(str("Vorname").trimmed().isEmpty() || str("Familienname").trimmed().isEmpty(),
                checkArErrorCatVersichertendaten, checkArErrorPatientenname);
        // Blank names pass this test, so they appear only under the finding before it.
        finding(!IsValidPatientName(str("Vorname")) || !IsValidPatientName(str("Familienname")),
                checkArErrorCatVersichertendaten, checkArErrorPatientennameSonderzeichen);
        finding(!IsValidVersichertenNr(str("VersichertenNr")), checkArErrorCatVersichertendaten,
                checkArErrorVersNummer);
        finding(!isInt64Text(str("Versichertenstatus")) || !IsValidStatusergaenzung(str("Statusergaenzung")),
                checkArErrorCatVersichertendaten, checkArErrorVersStatus);
        // The card is good until the end of its month: 0624 holds through June 2024. The test for
        // emptiness comes first so that the conversion is not given an empty text.
        const QString gueltigkeit = str("Gueltigkeit");
        finding(gueltigkeit.isEmpty() || !(now < MMYYToEndOfMonth(gueltigkeit)),
                checkArErrorCatVersichertendaten, checkArErrorKarteAbgelaufen);
    }

    // Doctor.
    finding(!IsValidBSNR(str("BSNR")), checkArErrorCatArztdaten, checkArErrorBSNR);
    finding(!isNumber7or9(str("VertragsarztNr")), checkArErrorCatArztdaten, checkArErrorVertragsarztNr);

    // Prescription.
    {
        // Nine digits without a leading zero are required: 100000000 passes, 099999999 does not.
        // The number of active IKs only serves to word the reason.
        const QString ik = str("IK");
        int v = 0;
        finding(ik.trimmed().isEmpty() || !TryStrToInt(ik, v) || v < 100000000 || v > 999999999,
                checkArErrorCatVerordnung, checkArErrorIKfehlt, IKfehltGrund(ik, num("cIK")));
    }
    finding(str("RehaPosNr").isEmpty(), checkArErrorCatVerordnung, checkArErrorHMPosNr);
    finding(!(num("RehaKatNr") > 0), checkArErrorCatVerordnung, checkArErrorHMKategorieFehlt);
    // The finding doubles as a marker: the date comparisons further down look it up and are
    // skipped when it is listed.
    if (!validFrom2000(ausstellung) && !DoneMsgInvalidAusstellungsdatum) {
        DoneMsgInvalidAusstellungsdatum = true;
        finding(true, checkArErrorCatVerordnung, checkArErrorAusstellung);
    }
    finding(!validFrom2000(gueltigAb), checkArErrorCatVerordnung, checkArErrorGenehmigung);

    // Visits on one day.
    {
        // Each row is a day with more than one attended visit, so two visits on 5 March 2024 give
        // a single entry, 05.03.2024.
        TADOQuery g(&Connection());
        g.LockType = ltReadOnly;
        g.SQL = QStringList{QStringLiteral("SELECT CONCAT(\" \",DATE_FORMAT(MIN(Datum),\"%d.%m.%Y\")) d"),
                            QStringLiteral("FROM tab_rezepte r INNER JOIN tab_besuchsverlauf v ON "
                                           "r.Rezept_ID=v.RKV_ID AND r.StandortID=v.StandortID"),
                            QStringLiteral("WHERE Leistung&126 ") + KeyCondition(true, true),
                            QStringLiteral("GROUP BY DATE(Datum)"),
                            QStringLiteral("HAVING COUNT(*)>1"),
                            QStringLiteral("ORDER BY DATE(Datum)")};
        g.Open();
        // reportGrouped only lists findings and does not touch the result, so the failure has to
        // be recorded separately.
        rule(g.IsEmpty());
        reportGrouped(*this, g, QStringLiteral("d"), checkArErrorCatBesuche, checkArErrorBesucheProTag);
    }
    finding(num("TNNG") != 0, checkArErrorCatBesuche, checkArErrorBesucheNachLaengstenBis,
            QString::number(num("TNNG")));
    // Kind 2 has no upper limit on the total. For others, 50 visits out of 50 pass and the 51st
    // fails.
    finding(RezeptArtID != 2 && num("TNall") > num("Anzahl"), checkArErrorCatBesuche,
            checkArErrorBesucheInsgesamt);
    const int dpw = num("DPW");
    // Kept because the weekly check below uses this number as its limit and makes sense only if it
    // lies between 1 and 3.
    const bool dpwOk = finding(dpw < 1 || dpw > 3, checkArErrorCatVerordnung, checkArErrorDPWfehlt);
    {
        // Kind 1 allows 1 to 6, kind 2 only 1, 2, 3 and 5. Another kind just fails here, its DPW
        // of 0 having already produced a finding.
        const int eul = num("EinheitenUndLaufzeit");
        if (RezeptArtID == 1)
            finding(eul < 1 || eul > 6, checkArErrorCatVerordnung, checkArErrorEinheitenUndLaufzeitReha);
        else if (RezeptArtID == 2)
            finding(eul != 1 && eul != 2 && eul != 3 && eul != 5, checkArErrorCatVerordnung,
                    checkArErrorEinheitenUndLaufzeitFkt);
        else
            rule(false);
    }
    if (dpwOk) {
        // Calendar weeks as ISO weeks of their own week-year: the days around New Year that
        // belong to the week of the neighbouring year are counted with it.
        TADOQuery g(&Connection());
        g.LockType = ltReadOnly;
        // Grouping by week-year and week keeps a week together across New Year: 30 December 2024
        // belongs to 202501 and is shown as 1-2025. With a limit of 2, three visits in that week
        // are reported.
        g.SQL = QStringList{
            QStringLiteral("SELECT CONCAT(\" \",WEEK(MIN(Datum),3),\"-\",YEARWEEK(MIN(Datum),3) DIV 100) kw"),
            QStringLiteral("FROM tab_rezepte r INNER JOIN tab_besuchsverlauf v ON r.Rezept_ID=v.RKV_ID AND "
                           "r.StandortID=v.StandortID"),
            QStringLiteral("WHERE Leistung&126 ") + KeyCondition(true, true),
            QStringLiteral("GROUP BY YEARWEEK(Datum,3)"),
            QStringLiteral("HAVING COUNT(*)>") + QString::number(dpw),
            QStringLiteral("ORDER BY YEARWEEK(Datum,3)")};
        g.Open();
        rule(g.IsEmpty());
        reportGrouped(*this, g, QStringLiteral("kw"), checkArErrorCatBesuche, checkArErrorBesucheProWoche);
    }

    // Dates against each other.
    const bool ausstellungListed = HasError(checkArErrorAusstellung);
    // Comparisons with a date already reported as invalid would only add follow-up findings, so
    // they are left out.
    if (!ausstellungListed && !HasError(checkArErrorGenehmigung)) {
        finding(before(gueltigAb, ausstellung), checkArErrorCatVerordnung,
                checkArErrorGenehmigungVorAusstell);
        finding(!IsNullDate(ts1TN) && validFrom2000(gueltigAb) && ts1TN < gueltigAb, checkArErrorCatBesuche,
                checkArErrorBesucheVorGenehmigung);
    }
    if (!ausstellungListed) {
        finding(!IsNullDate(ts1TN) && validFrom2000(ausstellung) && ts1TN < ausstellung,
                checkArErrorCatBesuche, checkArErrorBesucheVorAusstellung);
        // Comparing with the birth date needs a usable card, a first visit and a plausible birth
        // date; a failure of these has its own finding or means there is nothing to compare.
        if (kvkOk && !IsNullDate(ts1TN) && geburtValid()) {
            finding(!(geburt < ts1TN), checkArErrorCatBesuche, checkArErrorBesucheVorGeburtsdatum);
            if (!HasError(checkArErrorGeburtsdatum))
                finding(IsNullDate(ausstellung) || geburt > ausstellung, checkArErrorCatVerordnung,
                        checkArErrorAusstellungVorGeburtsdatum);
        }
    }
    return result;
}

void TCheckArAbrechnung::AddWarnung(int ACategoryCode, int AErrorCode, const QString& Msg)
{
    // The reference reaches the shared pointer itself, so a list created here is at once visible
    // to others that use it. It comes into being with the first warning; a check without findings
    // creates none. m_ownList notes that this object made it.
    TForm_Errors*& list = SharedFormErrors();
    if (!list) {
        list = new TForm_Errors(nullptr);
        m_ownList = list;
    }
    list->AddCategoryAndError(ACategoryCode, AErrorCode, Msg);
}

// No list means that nothing has been reported yet.
bool TCheckArAbrechnung::HasError(int AErrorCode)
{
    const TForm_Errors* list = SharedFormErrors();
    return list && list->HasError(AErrorCode);
}

// Hands the collected findings to the caller, who owns them from then on; null if there were none.
// The shared pointer is emptied, so the next warning starts a new list, and m_ownList is cleared
// if it named the same list, so this object keeps no pointer to something it no longer owns.
std::unique_ptr<TCheckArErrors> TCheckArAbrechnung::TakeErrorList()
{
    TForm_Errors* list = SharedFormErrors();
    SharedFormErrors() = nullptr;
    if (m_ownList == list)
        m_ownList = nullptr;
    return std::unique_ptr<TCheckArErrors>(list);
}
