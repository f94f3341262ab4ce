/*
 * Counts nested scopes in a depth kept on the connection, so that the scope finding it at zero is
 * the one that sends START TRANSACTION, COMMIT or ROLLBACK. The inner scopes only move the counter
 * and leave their verdict in flags on the connection, which the outermost scope reads when it
 * ends.
 */
#include "platform/transaction.h"

#include <atomic>

namespace {

std::atomic<quint64> lastTransactionId{0};

} // namespace

TTransaction::TTransaction(TConnection& connection) : m_connection(connection)
{
    if (m_connection.m_transactionDepth == 0) {
        m_connection.ExecSQL(QStringLiteral("START TRANSACTION"));
        m_connection.m_rollbackOnly = false;
        m_connection.m_transactionLost = false;
        m_connection.m_transactionId = ++lastTransactionId;
        m_outer = true;
    }
    // Counted after START TRANSACTION has succeeded: if that throws, the depth stays at zero and
    // the next scope starts afresh.
    ++m_connection.m_transactionDepth;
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

bool TTransaction::leave(bool committed)
{
    m_open = false;
    --m_connection.m_transactionDepth;
    if (!committed)
        m_connection.m_rollbackOnly = true;
    // Read before the outer scope clears the flag below.
    const bool lost = m_connection.m_transactionLost;
    // The server has ended a lost transaction already.
    if (m_outer) {
        m_connection.m_transactionLost = false;
        m_connection.m_transactionId = 0;
    }
    return lost;
}

void TTransaction::Commit()
{
    if (!m_open)
        throw EDatabaseError(QStringLiteral("Keine offene Transaktion"));
    if (m_connection.m_transactionLost) {
        const EDatabaseError lost(m_connection.m_lostMessage, m_connection.m_lostError);
        leave(false);
        throw lost;
    }
    if (!m_outer) {
        leave(true);
        return;
    }
    if (m_connection.m_rollbackOnly) {
        // The scope is closed before the statement runs, so if ROLLBACK throws, the destructor
        // finds nothing open.
        leave(false);
        m_connection.ExecSQL(QStringLiteral("ROLLBACK"));
        throw EDatabaseError(
            QStringLiteral("Die Transaktion wurde zurückgesetzt, weil ein Teil davon fehlschlug"));
    }
    leave(true);
    m_connection.ExecSQL(QStringLiteral("COMMIT"));
}

void TTransaction::Rollback()
{
    if (!m_open)
        return;
    const bool lost = leave(false);
    if (m_outer && !lost)
        m_connection.ExecSQL(QStringLiteral("ROLLBACK"));
}
