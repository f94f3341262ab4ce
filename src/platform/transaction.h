#pragma once

#include "platform/connection.h"

// A transaction for the lifetime of a scope: started at construction, committed by Commit(),
// rolled back when the scope is left without a commit (also by an exception).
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
    TConnection& m_connection;
    bool m_open = false;
};
