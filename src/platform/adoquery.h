#pragma once

#include "platform/connection.h"
#include "platform/dataset.h"

#include <QStringList>

#include <deque>
#include <functional>
#include <memory>

// SQL text held as lines; Text() ends every line with CR LF.
class TSQLStrings
{
public:
    void Add(const QString& line);
    void Clear();
    QString Text() const;
    // Splits at line breaks.
    void SetText(const QString& text);
    void Assign(const QStringList& lines);
    TSQLStrings& operator=(const QStringList& lines)
    {
        Assign(lines);
        return *this;
    }
    int Count() const { return int(m_lines.size()); }
    const QString& operator[](int i) const { return m_lines[i]; }
    const QStringList& Lines() const { return m_lines; }
    void Delete(int i);

    std::function<void()> OnChange;

private:
    void changed()
    {
        if (OnChange)
            OnChange();
    }
    QStringList m_lines;
};

enum TLockType
{
    ltUnspecified,
    ltReadOnly,
    ltPessimistic,
    ltOptimistic,
    ltBatchOptimistic
};
enum TCursorLocation
{
    clUseServer,
    clUseClient
};
enum TCursorType
{
    ctUnspecified,
    ctOpenForwardOnly,
    ctKeyset,
    ctDynamic,
    ctStatic
};
enum TAffectRecords
{
    arCurrent,
    arFiltered,
    arAll,
    arAllChapters
};

// Where a result column comes from, for writing posted rows back.
struct TColumnOrigin
{
    QString Database;
    QString Table;
    QString Column;
    bool PrimaryKey = false;
    bool AutoIncrement = false;
};

// A query on a TConnection. Posted rows are written to the table the result's columns come
// from (with the primary key of that table in the WHERE); in the batch-optimistic lock type a
// post changes only the fetched rows until UpdateBatch. A server-side forward-only query reads
// its rows while the caller moves on.
class TADOQuery : public TDataSet, private TResultStream
{
public:
    explicit TADOQuery(TConnection* connection = nullptr);
    ~TADOQuery() override;

    TConnection* Connection() const { return m_connection; }
    void SetConnection(TConnection* connection);

    TSQLStrings SQL;
    // The SQL lines' text; setting it replaces the lines.
    QString CommandText() const { return SQL.Text(); }
    void SetCommandText(const QString& text) { SQL.SetText(text); }

    TLockType LockType = ltOptimistic;
    TCursorLocation CursorLocation = clUseClient;
    TCursorType CursorType = ctKeyset;

    // Runs the SQL as a statement without result; returns the affected rows.
    int ExecSQL();
    int RowsAffected() const { return m_rowsAffected; }

    // Writes the pending changes of the batch-optimistic lock type / drops them.
    void UpdateBatch(TAffectRecords affect = arAll);
    void CancelBatch(TAffectRecords affect = arAll);
    // Runs the statement again; Requery goes to the first row, Refresh keeps the position.
    void Requery();
    void Refresh() override;

    const std::vector<TColumnOrigin>& ColumnOrigins() const { return m_origins; }
    // The table posted rows are written to (empty when the result has no table column).
    QString UpdateTable() const;
    // Writes one row change to the update table. values may receive a generated key.
    void WriteRow(TUpdateStatus kind, const QVariant* oldValues, std::vector<QVariant>& values,
                  const std::vector<bool>* assigned);

protected:
    // A change of the SQL lines closes the query.
    virtual void SQLChanged();
    void InternalOpen() override;
    void InternalClose() override;
    void InternalPost(bool inserting, const QVariant* oldValues, std::vector<QVariant>& newValues,
                      const std::vector<bool>& assigned) override;
    void InternalDelete(const QVariant* oldValues) override;
    bool CachesUpdates() const override { return LockType == ltBatchOptimistic; }
    bool CanModify() const override { return LockType != ltReadOnly; }
    bool FetchMore() override;

private:
    void DetachFromConnection() override;
    void checkConnection() const;
    void endStream();
    QString tableName() const;
    QString keyCondition(const QVariant* oldValues) const;
    void checkKeyComplete();

    TConnection* m_connection = nullptr;
    int m_rowsAffected = 0;
    std::vector<TColumnOrigin> m_origins;
    int m_baseColumn = -1;
    // The table's whole primary key is among the result's columns (checked at the first write).
    bool m_keyChecked = false;
    // Streaming state.
    std::unique_ptr<TRawResult> m_stream;
    std::deque<std::unique_ptr<QVariant[]>> m_drained;
    // The session broke while the rest of the rows was being read into memory: raised after
    // the rows that did arrive, so a cut-off result never looks complete.
    std::unique_ptr<EDatabaseError> m_drainError;
};

class TADODataSet : public TADOQuery
{
public:
    using TADOQuery::TADOQuery;
};

// Runs one statement on a connection.
class TADOCommand
{
public:
    explicit TADOCommand(TConnection* connection = nullptr) : m_connection(connection) {}

    TConnection* Connection() const { return m_connection; }
    void SetConnection(TConnection* connection) { m_connection = connection; }
    QString CommandText;
    // Runs CommandText; returns the affected rows. An empty statement is refused with an error.
    int Execute();
    int RowsAffected() const { return m_rowsAffected; }

private:
    TConnection* m_connection = nullptr;
    int m_rowsAffected = 0;
};
