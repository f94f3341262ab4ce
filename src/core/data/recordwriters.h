#pragma once

#include "platform/datetime.h"

#include <QString>

#include <functional>

class TConnection;
class TDataSet;

// Shared writers of visits and contracts, on the data module's connection unless one is given.

// Runs one statement; the affected rows. Database errors propagate.
int ExecSQLAffected(const QString& SQL);
int ExecSQLAffected(TConnection& Connection, const QString& SQL);

// Inserts a visit with the next "BV" id of the location, above every id in use or reserved
// there; a clash with another workstation's insert is retried with the next id.
bool InsertVisit(const QString& RezeptID, int StandortID, int Leistung, const QString& Bemerkung,
                 const QString& SerienID, TDateTime Datum);
bool InsertVisit(TConnection& Connection, const QString& RezeptID, int StandortID, int Leistung,
                 const QString& Bemerkung, const QString& SerienID, TDateTime Datum);
// What a caller holding the location's turn at visit ids (TSequenceLock) adds to a visit insert.
struct TVisitInsertExtras
{
    // The location's next visit id, read by the caller under the turn (NextVisitIdSQL); tried
    // first, a clash is retried with the id the server computes.
    QString FirstId;
    // Runs in the same round trip right after the visit is written and committed (giving back
    // server locks, say), when the connection is in no transaction and the visit needs no second
    // statement (no series). ThenRan tells whether it ran; if not, it is the caller's.
    QString Then;
    bool ThenRan = false;
};
bool InsertVisit(TConnection& Connection, const QString& RezeptID, int StandortID, int Leistung,
                 const QString& Bemerkung, const QString& SerienID, TDateTime Datum,
                 TVisitInsertExtras& Extras);
// The next visit id of a location as an SQL expression: above every id in use or reserved there.
QString NextVisitIdSQL(int StandortID);
// A NaN date keeps the stored one.
bool UpdateVisit(const QString& VerlaufID, int StandortID, int Leistung, TDateTime Datum,
                 const QString& Bemerkung);
bool UpdateVisit(TConnection& Connection, const QString& VerlaufID, int StandortID, int Leistung,
                 TDateTime Datum, const QString& Bemerkung);
bool UpdateVisitWithSerie(const QString& VerlaufID, int StandortID, int Leistung, const QString& SerienID,
                          TDateTime Datum, const QString& Bemerkung);
bool UpdateVisitWithSerie(TConnection& Connection, const QString& VerlaufID, int StandortID, int Leistung,
                          const QString& SerienID, TDateTime Datum, const QString& Bemerkung);

// KeyKind: 0 one visit, 1 a list of quoted visit ids, 2 the visits of one prescription or
// contract, 3 of a list of quoted prescription or contract ids.
bool DeleteVisits(const QString& Key, int StandortID, int KeyKind, bool WithSignatures);
bool DeleteVisits(TConnection& Connection, const QString& Key, int StandortID, int KeyKind,
                  bool WithSignatures);

// After both confirmations deletes the contract with all its rows, all or nothing.
bool DeleteContract(const QString& VertragID, int StandortID, bool HasRight);
bool DeleteContract(TConnection& Connection, const QString& VertragID, int StandortID, bool HasRight);
// The same; CheckInTransaction runs inside the transaction before anything is deleted, and false
// leaves the contract whole (the check tells the user why).
bool DeleteContract(TConnection& Connection, const QString& VertragID, int StandortID, bool HasRight,
                    const std::function<bool(TConnection&)>& CheckInTransaction);

bool IsRezeptOpen(const QString& RezeptID, int StandortID, bool ShowMessage);
bool IsRezeptOpen(TConnection& Connection, const QString& RezeptID, int StandortID, bool ShowMessage);

// Whether the visit in the dataset may be saved: a visit needs a service.
bool CheckVisitLeistung(TDataSet* VisitDataSet, bool ShowMessage);
