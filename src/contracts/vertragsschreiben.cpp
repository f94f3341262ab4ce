/*
 * Runs writes that belong together as one transaction and repeats them as a whole when the server
 * reports a clash that another try can settle. WriteWhole holds the loop, WriteAgainAfterClash
 * decides from the error and the attempt number, and the interactive variant wraps the loop in the
 * refusal for locked rows.
 */
#include "contracts/vertragsschreiben.h"

#include "core/data/dm.h"
#include "core/data/lockconflict.h"
#include "core/data/rezeptlocks.h"
#include "platform/connection.h"
#include "platform/transaction.h"

bool WriteAgainAfterClash(const TConnection& Connection, const EDatabaseError& e, int attempt)
{
    // With a limit of 3, a clash on try 1 or 2 is followed by another try, and one on try 3 is
    // rethrown.
    if (e.NativeError() == 1062)
        return attempt < MaxLockConflictAttempts;
    return TryAgainAfterLockConflict(Connection, e, attempt);
}

void WriteWhole(TConnection& Connection, const std::function<void()>& Write)
{
    if (Connection.InTransaction()) {
        Write();
        return;
    }
    for (int attempt = 1;; ++attempt) {
        try {
            // Lives inside the try block, so it is destroyed before the handler runs and the pause
            // is not spent within an open transaction.
            TTransaction transaction(Connection);
            Write();
            transaction.Commit();
            return;
        } catch (const EDatabaseError& e) {
            if (!WriteAgainAfterClash(Connection, e, attempt))
                throw;
        }
        LockConflictPause(attempt);
    }
}

void WriteVertragInteraktiv(TConnection& Connection, const std::function<void()>& Write)
{
    // WriteWhole tries again by itself; under the bound within InteractiveLockAttempts.
    RefuseLockConflict(Connection, VertragGesperrtText(), [&] { WriteWhole(Connection, Write); });
}

TConnection& ContractConnection()
{
    TConnection* connection = DMConnection();
    if (!connection)
        throw Exception(QStringLiteral("Keine Datenbankverbindung vorhanden."));
    return *connection;
}
