#include "prescriptions/rezeptfertig.h"

#include "core/data/lockconflict.h"
#include "core/data/rezeptlocks.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"
#include "platform/transaction.h"

bool IsRezeptFertigLocked(TConnection& Connection, const QString& Table, const QString& RezeptID,
                          int StandortID)
{
    const TGesperrteVerordnung rezept =
        LockVerordnung(Connection, Table, RezeptID, StandortID, TRezeptSperre::Abrechnung);
    if (AfterRezeptFertigLocked)
        AfterRezeptFertigLocked();
    return rezept.Fertig;
}

bool WriteUnlessRezeptFertig(TConnection& Connection, const QString& Table, const QString& RezeptID,
                             int StandortID, const std::function<void()>& Write)
{
    // A lock conflict with another workstation has undone the whole transaction: it is run again
    // as a whole, the state read anew. The user waits at the screen: each try waits a few seconds
    // for the other workstation, then the write is refused.
    const bool fertig = RetryInteractiveWrite(Connection, VerordnungGesperrtText(), [&] {
        TTransaction transaction(Connection);
        if (IsRezeptFertigLocked(Connection, Table, RezeptID, StandortID)) {
            transaction.Rollback();
            return true;
        }
        Write();
        transaction.Commit();
        return false;
    });
    if (!fertig)
        return true;
    MessageDlg(QStringLiteral("Die Verordnung kann nicht mehr verändert werden\r\nda es mit dem Status "
                              "\"istFertig\" gekennzeichnet ist!"),
               mtError, mbOK);
    return false;
}
