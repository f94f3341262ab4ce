#include "prescriptions/rezeptfertig.h"

#include "core/data/sqlhelpers.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"
#include "platform/transaction.h"

bool IsRezeptFertigLocked(TConnection& Connection, const QString& Table, const QString& RezeptID,
                          int StandortID)
{
    if (!Connection.InTransaction())
        throw Exception(QStringLiteral("Der Status der Verordnung wird nur in einer Transaktion gelesen."));
    const QVariant fertig = Connection.SelectValue(
        QStringLiteral("SELECT istFertig FROM ") + TConnection::QuoteName(Table) +
        QStringLiteral(" WHERE Rezept_ID = ") + sqlfSingleQuoted(RezeptID, true) +
        QStringLiteral(" AND StandortID = ") + QString::number(StandortID) + QStringLiteral(" FOR UPDATE"));
    if (AfterRezeptFertigLocked)
        AfterRezeptFertigLocked();
    return fertig.isValid() && fertig.toInt() == 1;
}

bool WriteUnlessRezeptFertig(TConnection& Connection, const QString& Table, const QString& RezeptID,
                             int StandortID, const std::function<void()>& Write)
{
    {
        TTransaction transaction(Connection);
        if (!IsRezeptFertigLocked(Connection, Table, RezeptID, StandortID)) {
            Write();
            transaction.Commit();
            return true;
        }
        transaction.Rollback();
    }
    MessageDlg(QStringLiteral("Die Verordnung kann nicht mehr verändert werden\r\nda es mit dem Status "
                              "\"istFertig\" gekennzeichnet ist!"),
               mtError, mbOK);
    return false;
}
