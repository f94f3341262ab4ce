#pragma once

#include "platform/connection.h"

#include <QString>

#include <functional>

// A finished prescription (istFertig 1) takes no more writes of its record or its visits. Every
// such write reads the state under the prescription row's lock inside its own transaction: a
// workstation finishing the prescription at the same time either has committed before the read
// (the write is refused) or waits until the write is committed.

// Whether the prescription is finished, read with its row and then its billing rows locked
// (LockVerordnung, the order of every writer) within the caller's transaction, which keeps the
// locks until it ends. A prescription not found counts as not finished. Throws when no
// transaction is open: the lock would end with the read.
bool IsRezeptFertigLocked(TConnection& Connection, const QString& Table, const QString& RezeptID,
                          int StandortID);

// Runs Write in one transaction after reading the state under the lock, and commits. A finished
// prescription gets nothing written: the transaction is rolled back, the user is told (once the
// lock is given back), and the result is false. It is an interactive write (RetryInteractiveWrite):
// a lock conflict with another workstation runs it again as a whole, Write included, which must
// leave nothing behind in memory before the commit; after the last try it is refused with
// ELockRefused (VerordnungGesperrtText). That and any other error of Write roll back and go on to
// the caller.
bool WriteUnlessRezeptFertig(TConnection& Connection, const QString& Table, const QString& RezeptID,
                             int StandortID, const std::function<void()>& Write);

// Run right after each such read, inside the transaction and with the row locked: where a test
// holds the time between the read and the write open.
inline std::function<void()> AfterRezeptFertigLocked;
