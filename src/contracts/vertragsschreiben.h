#pragma once

#include <QString>

#include <functional>

class EDatabaseError;
class TConnection;

// How the contracts write rows that belong together (a contract with its services and costs, a
// model with its services and costs, a runtime change): in one transaction, all or nothing.

// Another writer took the same key (1062: a running number, an id), or the server undid this
// transaction to break a deadlock (1213) or gave up waiting for a row lock (1205).
bool IsWriteClash(const EDatabaseError& e);

// Runs Write in a transaction of its own; a clash is met by running it again in a new
// transaction, which sees what the other writer committed (at most LockConflictAttempts times:
// fewer for an interactive write). Inside a caller's transaction Write joins it and is not
// retried.
void WriteWhole(TConnection& Connection, const std::function<void()>& Write);

// A write of one contract the user waits for at the screen (the contract page's save and its
// taking over of the runtime row, the runtime dialog): Write as WriteWhole runs it, as an
// interactive write (RefuseLockConflict), so another workstation holding the contract's rows
// refuses it within seconds with VertragGesperrtText and nothing written.
void WriteVertragInteraktiv(TConnection& Connection, const std::function<void()>& Write);

// The program's connection; raises "Keine Datenbankverbindung vorhanden." without one.
TConnection& ContractConnection();
