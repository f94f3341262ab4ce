#pragma once

#include "platform/connection.h"

// A transaction for the lifetime of a scope: started at construction, committed by Commit(),
// rolled back when the scope is left without a commit (also by an exception).
// A scope opened inside another one on the same session joins it, because the server would
// commit the outer work on a second START TRANSACTION. An inner scope left without a commit
// dooms the whole transaction: the outer Commit then rolls back and throws.
// A transaction the server ended under the scope (a deadlock) or that a lock wait timeout ended
// is lost (TConnection::TransactionLost): the statements after it are refused, and Commit, of an
// inner scope as of the outer one, throws the error that ended it, whose native code (1213, 1205)
// tells a caller outside every scope to run the whole write again.
class TTransaction
{
public:
    explicit TTransaction(TConnection& connection);
    ~TTransaction();
    TTransaction(const TTransaction&) = delete;
    TTransaction& operator=(const TTransaction&) = delete;

    void Commit();
    void Rollback();
    bool InTransaction() const { return m_open; }

private:
    // Closes the scope; true when the transaction was lost.
    bool leave(bool committed);

    TConnection& m_connection;
    bool m_open = false;
    bool m_outer = false;
};
