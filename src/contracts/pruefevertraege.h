#pragma once

#include "core/startup/dailyrun.h"
#include "platform/datetime.h"
#include "platform/exceptions.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;
class TConnection;

// The runtime of contracts: the interval codes of notice and renewal, the writers of the runtime
// rows (tab_vertraege_laufzeit) and of the contract's status, and the two checks of the daily run.

// --- runtime interval codes ---

// Four characters: a count 0 to 999 with three digits and a unit digit 0 days, 1 weeks, 2 months,
// 3 years ("0062" six months, "0071" seven weeks). A count or unit outside its range becomes 0.
QString LaufzeitIntervallCode(int Anzahl, int Einheit);
// The count of a code (its first three characters, mod 1000) and its unit (0 to 3); -1 when the
// code has none.
int LaufzeitIntervallAnzahl(const QString& Code);
int LaufzeitIntervallEinheit(const QString& Code);
// Date moved by the code (backwards with Negate), to the whole day; months are added calendar-
// correctly, the day clipped to the month's end. A code that is no number 0 to 9999 moves by
// nothing; no date stays no date.
TDateTime AddLaufzeitIntervall(const QString& Code, bool Negate, TDateTime Date);
// The end of a term ending on GueltigBis after a renewal by Code: that day moved by the code, so
// a renewal by n months ends on the same day n months later, or on that month's last day where
// the day does not exist (30 January 2024 by one month: 29 February 2024; 28 February 2025:
// 28 March 2025). A year is twelve months. Contract years follow a rule of their own
// (Jahrestag); a term is not a contract year. No date stays no date.
TDateTime LaufzeitVerlaengertBis(const QString& Code, TDateTime GueltigBis);

// --- runtime rows ---

// The values of one runtime row. Status 0 active, 1 ended, 2 paused.
struct TLaufzeitDaten
{
    int Status = 0;
    TDateTime GueltigAb = NullDate;
    TDateTime GueltigBis = NullDate;
    QString KI; // notice period code, empty for none
    QString VI; // renewal period code, empty for none
    TDateTime PauseBeginn = NullDate;
    TDateTime PauseEnde = NullDate;
    QString PauseGrund;
    QString PauseModus; // "1": the pause extends the contract
    QString PauseKommentar;

    // Empties the pause (PauseModus "0").
    void ClearPause();
    bool operator==(const TLaufzeitDaten& Other) const;
};

// LaufzeitID 0 appends after the contract's highest row, -1 before its lowest. Returns the id
// written.
int InsertVertragLaufzeit(TConnection& Connection, const QString& VertragID, int StandortID, int LaufzeitID,
                          const TLaufzeitDaten& Daten, TDateTime ErfassDatum, int ErfassID);
void UpdateVertragStatus(TConnection& Connection, const QString& VertragID, int StandortID, int istFertig,
                         TDateTime FertigDatum, TDateTime GueltigAb, TDateTime GueltigBis);
void SetLaufzeitPauseEnde(TConnection& Connection, const QString& VertragID, int StandortID, int LaufzeitID,
                          TDateTime PauseEnde);

// One write of a runtime change.
struct TLaufzeitSchritt
{
    enum TArt
    {
        // The pause end (Datum, NaN clears it) of the existing row LaufzeitID.
        saPauseEnde,
        // A new runtime row (Daten) after the highest, written on ErfassDatum by user ErfassID.
        saNeueLaufzeit,
        // The contract's istFertig, GueltigAb, GueltigBis (from Daten) and FertigDatum (Datum).
        saVertragStatus,
        // The end (Daten.GueltigBis) and status of the existing row LaufzeitID, without renewal.
        saLaufzeitEnde,
        // The contract's services that would run past Datum end on Datum.
        saLeistungenEnde,
        // The existing row LaufzeitID is taken back (deleted): a renewal that had not begun.
        saLaufzeitZurueck
    };
    TArt Art = saNeueLaufzeit;
    int LaufzeitID = 0;
    TDateTime Datum = NullDate;
    TLaufzeitDaten Daten;
    TDateTime ErfassDatum = NullDate;
    int ErfassID = 0;

    bool operator==(const TLaufzeitSchritt& Other) const;
};
using TLaufzeitPlan = QList<TLaufzeitSchritt>;

// A user's change on Today: when the contract was paused (StatusVorher 2) the pause of its
// previous row LaufzeitID ends today; then Neu is appended by user ErfassID.
TLaufzeitPlan LaufzeitAenderung(int StatusVorher, int LaufzeitID, const TLaufzeitDaten& Neu, TDateTime Today,
                                int ErfassID);
// The contract's status and term from Daten, with FertigDatum.
TLaufzeitSchritt VertragStatusSchritt(const TLaufzeitDaten& Daten, TDateTime FertigDatum);

// A contract's stored runtime: Vertrag holds the contract row's status and term, Laufzeit the
// current runtime row (LaufzeitID 0 and the contract's own status and term when it has none).
struct TGespeicherteLaufzeit
{
    TLaufzeitDaten Vertrag;
    TDateTime FertigDatum = NullDate; // the contract row's
    int LaufzeitID = 0;
    TLaufzeitDaten Laufzeit;
    TDateTime LaufzeitErfasst = NullDate; // the day the current runtime row was written
    // The prescription the contract is bound to and how it ends with it.
    QString VerordnungID;
    int EndetMitVO = 0;

    // The same status, term, notice, renewal and pause in the contract row and the current
    // runtime row (compared as they are stored).
    bool GleicheLaufzeit(const TGespeicherteLaufzeit& Other) const;
};
// Reads the contract's stored runtime; false when the contract does not exist. The locked read
// takes the contract row's lock first, then its runtime rows': one order everywhere.
bool LeseLaufzeit(TConnection& Connection, const QString& VertragID, int StandortID,
                  TGespeicherteLaufzeit& Gespeichert);
bool LeseLaufzeitGesperrt(TConnection& Connection, const QString& VertragID, int StandortID,
                          TGespeicherteLaufzeit& Gespeichert);

// Every write of a contract's runtime goes through one of the two writers below: they lock the
// contract row, read its runtime again under the lock and write the contract row and its runtime
// rows in one transaction, all or nothing. A clash with another writer (the same new row number,
// a deadlock, a lock wait timeout) runs the whole write again in a new transaction; inside a
// caller's transaction the write joins it.

// "Die Laufzeit dieses Vertrags wurde inzwischen an anderer Stelle geändert. Es wurde nichts
// gespeichert."
QString LaufzeitGeaendertText();
// The refusal of a user's runtime change made on a runtime that has changed since.
class ELaufzeitGeaendert : public Exception
{
public:
    ELaufzeitGeaendert();
};

// A user's change, planned on the runtime Geladen as it was shown: written (Plan, then Also) only
// when the stored runtime is still Geladen; otherwise nothing is written and ELaufzeitGeaendert
// is raised. A contract that no longer exists raises "Der Vertrag wurde nicht gefunden.".
void WriteLaufzeitAenderung(TConnection& Connection, const QString& VertragID, int StandortID,
                            const TGespeicherteLaufzeit& Geladen, const TLaufzeitPlan& Plan,
                            const std::function<void()>& Also = {});
// A change the program makes by itself (the daily checks, the end of a contract with its
// prescription, the contract page following its runtime row): Plane makes the steps from the
// runtime read under the lock, so whatever another writer stored before is what it starts from.
// A contract that no longer exists is left alone. True when steps were written.
using TLaufzeitPlanung = std::function<TLaufzeitPlan(const TGespeicherteLaufzeit&)>;
bool WriteLaufzeitNachStand(TConnection& Connection, const QString& VertragID, int StandortID,
                            const TLaufzeitPlanung& Plane);

// The contract row taking over its current runtime row's status and term (the end day of an
// ended one is the day that row was written); empty when they agree or there is no runtime row.
TLaufzeitPlan VertragFolgtLaufzeit(const TGespeicherteLaufzeit& Stand);

// --- daily runtime check ---

// A contract as the daily check reads it: its current runtime row (LaufzeitID 0 when it has none;
// then Daten holds the contract's own status and term).
struct TVertragLaufzeitStand
{
    QString VertragID;
    int StandortID = 0;
    int LaufzeitID = 0;
    TDateTime FertigDatum = NullDate;
    TLaufzeitDaten Daten;
};

// What the daily check writes for one contract on Today: the first runtime row of a contract
// without one; started and ended pauses, renewals and expiry as a new row with the contract's
// status. A contract whose renewal fell due several times since the last check is renewed that
// many periods in the one new row. Empty when nothing changes.
TLaufzeitPlan CheckVertragLaufzeit(const TVertragLaufzeitStand& Stand, TDateTime Today);

// Runs the runtime check over all contracts of all locations on the server's Today; each
// contract's change is written whole. Progress gets the number of contracts and those done. False
// when an error ended the run (contracts handled before stay written).
bool CheckVertraegeLaufzeit(TConnection& Connection, TDateTime Today, const TDailyRunProgress& Progress);

// --- contracts bound to a prescription ---

// What the end of a bound contract is computed from. Dates NaN when there is none.
struct TVertragVOBindung
{
    int EndetMitVO = 1;
    TDateTime LetzteCheckIn = NullDate; // the prescription's last counted visit
    TDateTime LKZahlung = NullDate;     // end of the contract's last paid invoice period
    TDateTime VOGueltigBis = NullDate;  // the prescription's validity end
    TDateTime VOAbgebrochenAm = NullDate;
    TDateTime VertragGueltigAb = NullDate; // the contract's first day (VertragErsterTag)
};

// The end of a contract whose prescription is used up, cancelled, expired or finished: the latest
// of the last visit, the last paid period and the cancellation (or the prescription's end when
// that is earlier); without any of them the prescription's end, but not after Yesterday. Never
// before the contract's start. EndetMitVO 2 to 32 moves it to day EndetMitVO - 1 of its month
// (the month's last day when shorter) unless it lies later already.
TDateTime VertragEndeMitVO(const TVertragVOBindung& Bindung, TDateTime Yesterday);

// One runtime row's term.
struct TLaufzeitZeile
{
    int LaufzeitID = 0;
    TDateTime GueltigAb = NullDate;
    TDateTime GueltigBis = NullDate;
    TDateTime PauseBeginn = NullDate;
    TDateTime PauseEnde = NullDate;
};

// What ending a contract on a day goes by besides its stored runtime: its runtime rows above 0 in
// the order of their numbers, and the last days of its stored invoices, ascending.
struct TVertragsverlauf
{
    QString VertragID; // named in a refusal
    QList<TLaufzeitZeile> Zeilen;
    QList<TDateTime> RechnungenBis;
};
// Read under the contract row's lock (the caller holds it in its transaction); the unlocked read
// waits for no other workstation (what a refusal or a screen shows).
TVertragsverlauf LeseVertragsverlaufGesperrt(TConnection& Connection, const QString& VertragID,
                                             int StandortID);
TVertragsverlauf LeseVertragsverlauf(TConnection& Connection, const QString& VertragID, int StandortID);

// A bound contract that cannot end on the day asked: it begins only after that day, or a renewal
// that began after it is invoiced already. The message says which, in German.
class EVertragNichtBeendbar : public Exception
{
public:
    using Exception::Exception;
};

// The one rule of the day a contract ends on when it is ended on Ende, over its runtime rows
// (Verlauf) and invoices: the row that holds Ende is the latest one begun by then (a row without a
// start of its own counting from the contract's); a row never ends after its own stored end, so an
// Ende in a break between rows ends the contract on the end of the row before the break; the rows
// after the holding row, renewals not begun by then, are taken back. Raises EVertragNichtBeendbar
// when the contract begins only after Ende or an invoice reaches into a renewal to be taken back
// (the invoices are named). The final billing, the daily check, the warning when a contract could
// not be ended and the contract page's end all go by it.
struct TVertragsendeTag
{
    TDateTime Ende = NullDate;     // the day the contract ends on: Ende, or the end before a break
    TDateTime Beginn = NullDate;   // the start of the row that holds it (the contract row's without rows)
    int LaufzeitID = 0;            // that row, 0 without runtime rows
    QList<TLaufzeitZeile> Zurueck; // the renewals taken back, in the order of their numbers
};
TVertragsendeTag VertragsendeTag(const TGespeicherteLaufzeit& Stand, const TVertragsverlauf& Verlauf,
                                 TDateTime Ende);
// The contract's first day: the earliest start of its runtime rows, the contract row's start without
// rows. After a renewal written as a term of its own the contract row's start is the renewal's.
TDateTime VertragErsterTag(const TGespeicherteLaufzeit& Stand, const TVertragsverlauf& Verlauf);

// What ending an active bound contract on Ende writes, from its stored runtime and its rows and
// invoices (Verlauf): the contract row's end, and its status 1 with FertigDatum Ende when Ende
// lies before Today; the end and the same status, without renewal, of the runtime row that holds
// Ende (the latest one begun by then), so that no row ends before it begins; the rows after it,
// renewals that begin only after Ende, are taken back; with Leistungen the services that would
// run longer. A row never ends after its own stored end: an Ende in a break between rows ends
// the contract on the end of the row before the break, and that day stands for Ende throughout.
// Empty when the contract is no longer active. Raises EVertragNichtBeendbar when the contract
// begins only after Ende or an invoice reaches into such a renewal (the invoices are named).
TLaufzeitPlan VertragEndeMitVOPlan(const TGespeicherteLaufzeit& Stand, const TVertragsverlauf& Verlauf,
                                   TDateTime Ende, TDateTime Today, bool Leistungen);
// The day a plan of VertragEndeMitVOPlan ends the contract on (the contract row's end it writes):
// Ende, or the earlier end of the row before a break. NaN for an empty plan.
TDateTime VertragEndeImPlan(const TLaufzeitPlan& Plan);
// What the user is told of a plan of VertragEndeMitVOPlan (made from Stand and Verlauf) besides
// the end asked for: an end earlier than Ende (the runtime ended before it) that the contract did
// not have yet, and each renewal taken back with the pause typed on it, which is deleted with it.
// Empty when there is nothing to tell, so a contract planned again with nothing new says nothing.
QStringList VertragEndeMitVOHinweise(const TGespeicherteLaufzeit& Stand, const TVertragsverlauf& Verlauf,
                                     const TLaufzeitPlan& Plan, TDateTime Ende);
// What the daily check tells of one bound contract it ended on the day it computed (Ende), one line
// each: the day the contract now ends on ("Der Vertrag VG00000001 wurde zum 30.06.2026 beendet",
// "... endet am 25.11.2026" while that day is ahead; ", dem letzten Tag seiner Laufzeit" when the
// runtime ended before Ende), then each renewal taken back with its pause. Empty when the plan
// changes neither the contract's end nor its status and takes nothing back: a contract planned
// again by every daily check up to its end is named once, and again when it ends.
QString VertragBeendetHinweis(const TGespeicherteLaufzeit& Stand, const TVertragsverlauf& Verlauf,
                              const TLaufzeitPlan& Plan, TDateTime Ende, TDateTime Today);

// Ends the active contracts bound to a prescription that is used up, cancelled, expired or
// finished: their end date, the end and status (without renewal) of the runtime row that holds it
// and the services that would run longer, each contract whole (VertragEndeMitVOPlan). What a
// contract's end is computed from is read again under its lock; one that was ended, unbound or
// whose prescription is open again meanwhile is left alone, and so is one that cannot end on its
// day (EVertragNichtBeendbar): its reason goes to NichtBeendet, when given. What
// VertragBeendetHinweis tells of each contract ended goes to Hinweise, when given. The end is never
// before the contract's first day (VertragErsterTag), and VertragEndeMitVOPlan decides the day. Other errors
// propagate. Always false.
bool CheckVertraegeEndetMitVO(TConnection& Connection, TDateTime Today, const TDailyRunProgress& Progress,
                              QStringList* NichtBeendet = nullptr, QStringList* Hinweise = nullptr);

// The final billing of a prescription ends the customer's active contracts at the location that
// end with it (EndetMitVO 1) on Ende, as VertragEndeMitVOPlan says, all of them or none, each
// read again under its lock (in the order of their ids). The number of contracts ended. A
// contract that cannot end on Ende raises EVertragNichtBeendbar, and none is ended. Hinweise,
// when given, gets what VertragEndeMitVOHinweise tells of each contract ended; Enden, when given,
// the day each contract ended ends on (VertragEndeImPlan), in the same order.
int VertraegeMitVOBeenden(TConnection& Connection, const QString& KundenID, const QString& RezeptID,
                          int StandortID, TDateTime Ende, TDateTime Today, QStringList* Hinweise = nullptr,
                          QList<TDateTime>* Enden = nullptr);

// What ending the customer's active contracts bound to the prescription on Ende would do, read
// without a lock, so that nothing waits for another workstation (told when the end was refused):
// per contract, in the order of VertraegeMitVOBeenden, the day it would end on and the first days
// of the renewals taken back (VertragsendeTag), or why it cannot end (Grund, Ende NaN).
struct TVertragsendeVorschau
{
    QString VertragID;
    TDateTime Ende = NullDate;
    QList<TDateTime> ZurueckAb;
    QString Grund;
};
QList<TVertragsendeVorschau> VertraegeMitVOEndeVorschau(TConnection& Connection, const QString& KundenID,
                                                        const QString& RezeptID, int StandortID,
                                                        TDateTime Ende);

// The warning after the daily check with the reasons of the bound contracts it could not end.
QString VertraegeNichtBeendetText(const QStringList& Gruende);
// The warning after the daily check with what it tells of the bound contracts it ended
// (VertragBeendetHinweis: the day each ends on, renewals taken back with their pauses).
QString VertraegeBeendetHinweisText(const QStringList& Hinweise);

// The two checks as the daily run at login calls them, on the program's connection and the
// server's date. Bound contracts the check could not end are named in one warning.
bool CheckVertraegeEndetMitVO(const TDailyRunProgress& Progress, QWidget* LoginDialog);
bool CheckVertraegeLaufzeit(const TDailyRunProgress& Progress, QWidget* LoginDialog);
