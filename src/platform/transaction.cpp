#include "platform/transaction.h"

TTransaction::TTransaction(TConnection& connection) : m_connection(connection)
{
    m_connection.ExecSQL(QStringLiteral("START TRANSACTION"));
    m_open = true;
}

TTransaction::~TTransaction()
{
    if (!m_open)
        return;
    try {
        Rollback();
    } catch (...) {
        // A lost connection has already rolled the work back on the server.
    }
}

void TTransaction::Commit()
{
    if (!m_open)
        throw EDatabaseError(QStringLiteral("Keine offene Transaktion"));
    m_open = false;
    m_connection.ExecSQL(QStringLiteral("COMMIT"));
}

void TTransaction::Rollback()
{
    if (!m_open)
        return;
    m_open = false;
    m_connection.ExecSQL(QStringLiteral("ROLLBACK"));
}
