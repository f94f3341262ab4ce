#pragma once

#include "platform/connection.h"
#include "platform/datetime.h"

#include <QList>
#include <QString>
#include <QStringList>

// Every write that depends on a prescription locks its rows in one order: the prescription's own
// row, then its billing rows (tab_rezepte_ar), then its visits. A visit save checks the billed
// period, a billing cancellation or run writes billing rows and the prescription, a customer
// deletion and a prescription copy count visits: taken in this order by all of them, the later
// one waits for the earlier one's commit, where two orders would meet in a deadlock. A writer
// that locks them by this helper and then reads or writes them again keeps the order.
//
// Several prescriptions in one transaction are locked in one order too: their own rows first,
// table by table (tab_rezepte, tab_rezepte_pt, tab_vertraege), within a table by id and location
// as the server's key sorts them; then the rows that belong to them. Whatever order a list shows
// them in, two writers of overlapping sets then never each hold a prescription the other one
// waits for. The helper keeps what a transaction has locked and refuses, as a programming error,
// a prescription that sorts before one already locked: a writer locks its whole set at once
// (LockVerordnungen), and one prescription at a time (LockVerordnung) only in that order.

// How far the locks go after the prescriptions' rows.
enum class TRezeptSperre
{
    Rezept,
    Abrechnung,
    Besuche,
};

// One prescription or contract row.
struct TVerordnungsSchluessel
{
    // tab_rezepte, tab_rezepte_pt or tab_vertraege.
    QString Table;
    QString RezeptID;
    int StandortID = 0;
};

// Whether A is locked before B: by table in the order above, then by id (letters without case,
// as the server's collation compares them), then by location.
bool VerordnungVor(const TVerordnungsSchluessel& A, const TVerordnungsSchluessel& B);

// What the locking reads found, per prescription.
struct TGesperrteVerordnung
{
    QString Table;
    QString RezeptID;
    int StandortID = 0;
    // istFertig is 1.
    bool Fertig = false;
    // The last day of its billed periods (TA, EA); NaN when never billed or not locked.
    TDateTime AbgerechnetBis = NullDate;
};

// Locks the prescriptions (given in any order; repeats count once) in the one order, with the rows
// Sperre names after them, within the caller's transaction, which keeps them until it ends. Those
// found, in that order. Throws when no transaction is open (the locks would end with each
// statement), and std::logic_error when a prescription not locked yet sorts before one the
// transaction has locked already. A prescription locked before is read again under its lock.
QList<TGesperrteVerordnung> LockVerordnungen(TConnection& Connection,
                                             const QList<TVerordnungsSchluessel>& Verordnungen,
                                             TRezeptSperre Sperre);

// The same for one prescription; RezeptID is empty in the result when it does not exist.
TGesperrteVerordnung LockVerordnung(TConnection& Connection, const QString& Table, const QString& RezeptID,
                                    int StandortID, TRezeptSperre Sperre);

// The prescriptions of the set whose rows (their own, and those Sperre names after them) another
// session holds now, in the one order: read with locking reads that pass over a held row instead of
// waiting for it (SKIP LOCKED), so that a write refused after its waits can name what kept it from
// them. Outside a transaction only (the reads' locks end with each statement); empty in one, and
// when nothing is held any more.
QList<TVerordnungsSchluessel> GehalteneVerordnungen(TConnection& Connection,
                                                    const QList<TVerordnungsSchluessel>& Verordnungen,
                                                    TRezeptSperre Sperre);

// The prescriptions of Table at StandortID that Condition (an SQL condition on the table's
// columns) selects, read without a lock: a set for LockVerordnungen.
QList<TVerordnungsSchluessel> VerordnungenWo(TConnection& Connection, const QString& Table,
                                             const QString& Condition, int StandortID);

// The refusal of an interactive write (RetryInteractiveWrite) that another workstation kept from
// a prescription, or from one of several (Mehrere).
QString VerordnungGesperrtText(bool Mehrere = false);
// The same for a contract's row (the rows that belong to it come after it), or one of several.
QString VertragGesperrtText(bool Mehrere = false);

// A prescription as the worklist shows it: "von <name on its card, or the customer's> vom <issue
// date>"; its id when it cannot be read. A plain read, which waits for no lock.
QString VerordnungBezeichnung(TConnection& Connection, const QString& Rezept_ID, int StID);
// "Die Verordnung <b> <Singular>" or "Die Verordnungen <b1>, <b2> und <b3> <Plural>" of prescriptions
// named by VerordnungBezeichnung; past three the rest are counted ("und 4 weitere").
QString VerordnungenSatz(const QStringList& Bezeichnungen, const QString& Singular, const QString& Plural);
// The refusal of an interactive write that another workstation kept from the prescriptions named;
// none named: that of one of several.
QString BenannteVerordnungenGesperrtText(const QStringList& Bezeichnungen);

// The table of a prescription or contract by the kind its id starts with (RR, FR: tab_rezepte;
// PR, ER: tab_rezepte_pt; VG: tab_vertraege); empty for any other id.
QString RezeptTabelle(const QString& RezeptID);
