#include "contracts/vertragsschreiben.h"

#include "core/data/dm.h"
#include "core/data/lockconflict.h"
#include "core/data/rezeptlocks.h"
#include "platform/connection.h"
#include "platform/transaction.h"

bool IsWriteClash(const EDatabaseError& e)
{
    return e.NativeError() == 1062 || e.NativeError() == 1213 || e.NativeError() == 1205;
}

void WriteWhole(TConnection& Connection, const std::function<void()>& Write)
{
    if (Connection.InTransaction()) {
        Write();
        return;
    }
    const int attempts = LockConflictAttempts(Connection);
    for (int attempt = 1;; ++attempt) {
        try {
            TTransaction transaction(Connection);
            Write();
            transaction.Commit();
            return;
        } catch (const EDatabaseError& e) {
            if (attempt >= attempts || !IsWriteClash(e))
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
