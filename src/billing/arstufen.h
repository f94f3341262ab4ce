#pragma once

#include "prescriptions/arstufe.h"
#include "prescriptions/checkar.h"

#include <QString>

#include <memory>

class EDatabaseError;
class TADOQuery;
class TForm_Errors;
class TConnection;
struct TVertragsendeVorschau;

// The billing rows of tab_rezepte_ar of one prescription (Rezept_ID, location): provision,
// withdrawal, cancellation, invoice numbers, the older billing columns of tab_rezepte and the
// contracts that end with the prescription. Every write catches its database error and answers
// false; the calling screen words the message. Each write runs in one transaction together with
// what belongs to it (a cancellation or an invoice number with the rewrite of the older billing
// columns; all bound contracts or none), so a failure leaves the rows as they were.

// The end of a provided row's period.
inline const QString ARBisBereitgestellt = QStringLiteral("2999-12-31");

// What a provision statement did.
enum class TBereitstellung
{
    Bereitgestellt,      // the row was written
    SchonBereitgestellt, // the prescription has a provided row already (written meanwhile elsewhere)
    Fehler               // no date, no IK, or a database error
};

// The one provision statement: a row in stage "bereitEA" (istEAR) or "bereitTA" with AR_Bis
// 2999-12-31, written only while the prescription has no provided row (checked in the statement
// itself). Benutzer_ID 0 writes NULL (automatic provision). Database errors raise.
TBereitstellung InsertBereitstellung(TConnection& Connection, const QString& Rezept_ID, int Standort_ID,
                                     TDateTime AR_Datum, int IK_lfd, bool istEAR, int Benutzer_ID);

// The provision a user waits for at the screen: InsertBereitstellung in a transaction of its own,
// after the prescription's row and its billing rows are locked in the order of every writer of
// them. Another workstation's locks are waited for a few seconds a try, then it raises ELockRefused
// with Refusal and nothing written; other database errors raise as they are.
TBereitstellung BereitstellenInteraktiv(TConnection& Connection, const QString& Rezept_ID, int Standort_ID,
                                        TDateTime AR_Datum, int IK_lfd, bool istEAR, int Benutzer_ID,
                                        const QString& Refusal);

// The pre-billing checker of one prescription with the billing-row operations.
class TCheckArAbrechnung : public TCheckAr
{
public:
    // Raises for a malformed key, as the base does.
    TCheckArAbrechnung(QObject* AOwner, const QString& ARezept_ID, int AStID);
    ~TCheckArAbrechnung() override;

    // The prescription's kind, set by GetArInfo and LoadVOStatus.
    int RezeptArtID = 0;

    // "AND [r.]Rezept_ID=<id> AND [r.]StandortID|Standort_ID=<location>".
    QString KeyCondition(bool WithAlias, bool OldColumn) const;

    // Also true for a customer whose visits are all absences.
    bool GetArInfo(TArInfo& FARInfo) override;
    QString GetCaptionLeistung(bool UpCase) const override;

    // False (with no date or IK 0, a provided row already there, or a database error). The user
    // waits for it (BereitstellenInteraktiv): another workstation's lock refuses it within seconds,
    // the refusal shown.
    bool BereitstellenVerordnung(TDateTime AR_Datum, int IK_lfd, bool istEAR) override;
    // Deletes the provided row, in a transaction that locks the prescription's row and its billing
    // rows first. The user waits for it: another workstation's locks are waited for a few seconds
    // a try, then it raises ELockRefused with Refusal (empty: VerordnungGesperrtText) and nothing
    // deleted. False on another database error.
    bool RuecknahmeBereitstellung(const QString& Refusal = QString());
    // The same, a refusal shown and false.
    bool BereitstellungZuruecknehmen() override;
    // Cancels every billed row of the latest billing run, reopens the prescription and rewrites
    // the older billing columns, all in one transaction, run again after a lock conflict with
    // another workstation. False when nothing was billed. Given a run's time, that run's billing
    // only: false when it is not the latest billed one (any more). The user waits for it: another
    // workstation's locks are waited for a few seconds a try, then it raises ELockRefused.
    bool AbrechnungZuruecknehmen(TDateTime AR_Datum = NullDate);
    // Sets (or, when empty, clears) the invoice number of the billed rows of the run AR_Datum
    // and rewrites the older billing columns, in one transaction. False when the run has no
    // billed row of the prescription (any more), e.g. cancelled at another workstation; a lock
    // conflict goes to the caller as it is.
    bool Write_Rechnungsnummer(TDateTime AR_Datum, const QString& Rechnungsnummer);
    // While the global setting opt_FixLegacyARFields is on: rewrites the older billing columns of
    // the prescription from its billed rows; a final billing finishes the prescription and ends
    // its course assignments. Otherwise true at once.
    bool FixLegacyARFields();
    // The same on Connection, inside the caller's transaction; database errors raise.
    void FixLegacyARFields(TConnection& Connection);
    // Locks the prescription's row and then its billing rows inside the caller's transaction,
    // in the order of every writer of a prescription: first in every write of its billing rows
    // that also writes the prescription.
    void LockRezeptUndAbrechnung(TConnection& Connection);

    // End of the day of the highest AR_Bis of the billed rows; NaN when none. Errors raise.
    TDateTime GetMaxAR_Bis();
    // Highest AR_Datum of the billed rows; NaN when none. Errors raise.
    TDateTime GetMaxAR_Datum();
    // A contract refers to this prescription. Errors raise.
    bool CheckVertragBindung();
    // Ends the customer's active contracts that end with the prescription on EndeDatum, contract
    // row and runtime row alike (VertraegeMitVOBeenden): all of them or, on an error, none. The
    // days they end on as their plans end them (an end in a break between runtime rows is the
    // earlier row's end), each once and ascending; empty when none was ended. The user waits for it after the
    // provision: another workstation's lock on a contract refuses it within seconds. A failure leaves the
    // provision as it is; Warnung then tells the user that the contract was not ended and why
    // (VertragNichtBeendetText), in German whatever the failure, for the caller to show after the
    // provision's result. After an end it names an earlier end than EndeDatum and the renewals
    // taken back with their pauses (VertragEndeMitVOHinweise), or is empty.
    QList<TDateTime> VertragMitVOBeenden(const QString& Kunden_ID, const QString& Rezept_ID, int Standort_ID,
                                         TDateTime EndeDatum, QString& Warnung) override;

    // Pre-billing check: opens the status row (false, after showing the database error, when it
    // cannot be read) and runs the rules over it.
    bool LoadVOStatus() override;
    bool CheckVoStatus() override;
    std::unique_ptr<TCheckArErrors> TakeErrorList() override;

    // Adds a finding to the shared error list, creating it when needed.
    void AddWarnung(int ACategoryCode, int AErrorCode, const QString& Msg);
    // The shared error list holds a finding with that code.
    static bool HasError(int AErrorCode);

    // Set by the last check run.
    bool DoneMsgInvalidAusstellungsdatum = false;
    bool DoneMsgInvalidKVKData = false;
    bool DoneMsgInvalidGebuTag = false;

    // The prescription is finished (istFertig 1). Errors raise.
    bool GetIstFertig();

    TConnection& Connection() const;

private:
    bool statusLoaded() const;

    std::unique_ptr<TADOQuery> FStatusQuery;
    // The shared error list this checker started, while nobody took it.
    TForm_Errors* m_ownList = nullptr;
};

// The reason when another workstation holds a bound contract at a final billing: who holds it, and
// no "nothing was saved", since the provision before it was saved.
QString VertragAmArbeitsplatzText();
// The warning after a provision whose bound contracts could not be ended, with the reason (Grund):
// what was saved (the provision) and what was not (the contracts, their runtimes and services), and
// for each contract that can end the day to end it on at the contract page as the rule of the end
// gives it (an end in a break is the earlier row's end), with the renewals taken back then.
QString VertragNichtBeendetText(const QString& Grund, const QList<TVertragsendeVorschau>& Vertraege);
// The reason when the database refused the contract's end for another cause than a lock: its
// error number, never the server's own (English) text.
QString VertragEndeDatenbankfehlerText(const EDatabaseError& Fehler);

// False when ADate1 is missing, true when ADate2 is missing, else ADate1 > ADate2.
bool CmpDateGreaterThan(TDateTime ADate1, TDateTime ADate2);
TDateTime NaNis0(TDateTime ADateTime);
