#pragma once

#include "platform/connection.h"
#include "platform/datetime.h"

#include <QList>
#include <QString>

// Every write that depends on a prescription locks its rows in one order: the prescription's own
// row, then its billing rows (tab_rezepte_ar), then its visits. A visit save checks the billed
// period, a billing cancellation or run writes billing rows and the prescription, a customer
// deletion and a prescription copy count visits: taken in this order by all of them, the later
// one waits for the earlier one's commit, where two orders would meet in a deadlock. A writer
// that locks them by this helper and then reads or writes them again keeps the order.

// How far the locks go after the prescription's row.
enum class TRezeptSperre
{
    Rezept,
    Abrechnung,
    Besuche,
};

// What the locking reads found, per prescription.
struct TGesperrteVerordnung
{
    QString RezeptID;
    // istFertig is 1.
    bool Fertig = false;
    // The last day of its billed periods (TA, EA); NaN when never billed or not locked.
    TDateTime AbgerechnetBis = NullDate;
};

// Locks the prescriptions of Table (tab_rezepte, tab_rezepte_pt, tab_vertraege) at StandortID that
// Condition (an SQL condition on the table's columns) selects, with the rows Sperre names after
// them, within the caller's transaction, which keeps them until it ends. Throws when no
// transaction is open: the locks would end with each statement.
QList<TGesperrteVerordnung> LockVerordnungen(TConnection& Connection, const QString& Table,
                                             const QString& Condition, int StandortID, TRezeptSperre Sperre);

// The same for one prescription; RezeptID is empty in the result when it does not exist.
TGesperrteVerordnung LockVerordnung(TConnection& Connection, const QString& Table, const QString& RezeptID,
                                    int StandortID, TRezeptSperre Sperre);

// The table of a prescription or contract by the kind its id starts with (RR, FR: tab_rezepte;
// PR, ER: tab_rezepte_pt; VG: tab_vertraege); empty for any other id.
QString RezeptTabelle(const QString& RezeptID);
