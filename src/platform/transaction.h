#pragma once

#include "platform/connection.h"

// A transaction for the lifetime of a scope: started at construction, committed by Commit(),
// rolled back when the scope is left without a commit (also by an exception).
// A scope opened inside another one on the same session joins it, because the server would
// commit the outer work on a second START TRANSACTION. An inner scope left without a commit
// dooms the whole transaction: the outer Commit then rolls back and throws.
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
    void leave(bool committed);

    TConnection& m_connection;
    bool m_open = false;
    bool m_outer = false;
};
