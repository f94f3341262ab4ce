#pragma once

#include <QString>

#include <functional>

class EDatabaseError;
class TConnection;

// How the contracts write rows that belong together (a contract with its services and costs, a
// model with its services and costs, a runtime change): in one transaction, all or nothing.

// Whether a write that met e on its attempt-th try runs again. A clash is another writer taking
// the same key (1062: a running number, an id), run again as often as MaxLockConflictAttempts
// allows whoever waits for it (the next free key is found at once), or the server undoing this
// transaction to break a deadlock or giving up waiting for a row lock (IsLockConflict), run
// again within LockConflictAttempts, fewer in a write the user waits for, and never after that
// write's time (TryAgainAfterLockConflict).
bool WriteAgainAfterClash(const TConnection& Connection, const EDatabaseError& e, int attempt);

// Runs Write in a transaction of its own; a clash is met by running it again in a new
// transaction, which sees what the other writer committed (WriteAgainAfterClash). Inside a
// caller's transaction Write joins it and is not retried.
void WriteWhole(TConnection& Connection, const std::function<void()>& Write);

// A write of one contract the user waits for at the screen (the contract page's save and its
// taking over of the runtime row, the runtime dialog): Write as WriteWhole runs it, as an
// interactive write (RefuseLockConflict), so another workstation holding the contract's rows
// refuses it within seconds with VertragGesperrtText and nothing written.
void WriteVertragInteraktiv(TConnection& Connection, const std::function<void()>& Write);

// The program's connection; raises "Keine Datenbankverbindung vorhanden." without one.
TConnection& ContractConnection();
