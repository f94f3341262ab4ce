#pragma once

#include "platform/exceptions.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>
#include <functional>

typedef struct st_mysql MYSQL;
typedef struct st_mysql_field MYSQL_FIELD;
typedef struct st_mysql_res MYSQL_RES;

// Where and as whom a session connects. An empty Host with a Socket uses the local socket.
struct TConnectionParams
{
    QString Host;
    unsigned Port = 0;
    QString Socket;
    QString User;
    QString Password;
    QString Database;
    // Optional TLS client files.
    QString SslKey;
    QString SslCert;
    QString SslCa;
};

// A simple fully fetched result, for the few places that need rows without a dataset.
struct TSqlRows
{
    QStringList Columns;
    QList<QVariantList> Rows;
};

// A result that is read row by row while the server still sends it. Before the session runs
// another statement it asks the stream to take the rest of its rows.
class TResultStream
{
public:
    virtual ~TResultStream() = default;
    virtual void DetachFromConnection() = 0;
};

// A session's wait for another session's locks, each a session variable of the server's.
enum class TLockWait
{
    // A row lock (innodb_lock_wait_timeout): reads FOR UPDATE and writes. The server waits 50 s.
    Rows,
    // A table's metadata lock (lock_wait_timeout): LOCK TABLES, ALTER TABLE, CREATE and DROP
    // TRIGGER, CREATE OR REPLACE PROCEDURE. The server waits a day.
    Tables,
};

// One MariaDB session. Every statement runs through Exec* so that the hooks and the
// lost-connection path see all of them.
class TConnection
{
public:
    TConnection();
    ~TConnection();
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;

    void Open(const TConnectionParams& params);
    void Close();
    bool Connected() const { return m_mysql != nullptr; }
    // True while a TTransaction scope is open on this session.
    bool InTransaction() const { return m_transactionDepth > 0; }
    // True once the open transaction has ended under its scope: the server undid it (a deadlock
    // among row locks, or any failed statement after which the server has no transaction open),
    // or a lock wait timed out, which the session ends it for here. Until the outermost scope is
    // left, every statement but the giving back of named locks is refused with the error that
    // ended it, and the commit raises it: nothing after it runs on its own.
    bool TransactionLost() const { return m_transactionLost; }
    // The open transaction's number, unique within the process (0 outside one): what a caller
    // keeps about the transaction it is in (the rows it has locked) is stale once it differs.
    quint64 TransactionId() const { return m_transactionId; }
    // Lock conflicts (deadlock 1213, lock wait timeout 1205) this session has met.
    int LockConflicts() const { return m_lockConflicts; }
    // How many seconds a statement waits for another session's lock of the kind under the
    // innermost TLockWaitBound, 0 when none bounds it (the server's own wait).
    int LockWaitBound(TLockWait Wait = TLockWait::Rows) const { return m_lockWaitBound[int(Wait)]; }
    // The error of a lock conflict carries this text instead of the server's.
    static QString LockConflictMessage();
    // A deadlock (1213) or a lock wait timeout (1205).
    static bool IsLockConflictError(int NativeError);
    const TConnectionParams& Params() const { return m_params; }

    // Runs one statement; returns the affected rows (0 for statements that return rows,
    // whose result is discarded).
    qint64 ExecSQL(const QString& sql);
    // Runs a script of statements separated by ';' and discards any results.
    void ExecScript(const QString& sql);
    // Runs a statement and fetches all rows.
    TSqlRows Select(const QString& sql);
    // The first column of the first row, or an invalid QVariant when there is none.
    QVariant SelectValue(const QString& sql);
    quint64 LastInsertId() const;
    unsigned long ThreadId() const;

    // For the dataset layer: raw access after a statement has been sent through Query().
    MYSQL* Handle() const { return m_mysql; }
    // Sends a statement; the caller fetches or discards the result. Throws on error.
    void Query(const QString& sql);
    // Sends a statement and takes its result inside the statement hooks, so the wait cursor
    // covers the transfer of the rows: stored, or left on the server for row-by-row reading
    // when streaming. Null for a statement without rows. The caller frees the result.
    MYSQL_RES* QueryResult(const QString& sql, bool streaming = false);
    // Builds the error of the last failed call, runs the lost-connection path, and throws it.
    [[noreturn]] void RaiseError(const QString& sql);

    // Run around every statement (the wait cursor).
    std::function<void()> BeforeStatement;
    std::function<void()> AfterStatement;
    // Called when the server has gone away (2006) or the connection broke (2013).
    std::function<void(const EDatabaseError&)> OnConnectionLost;

    // The SQL literal of a value for statements the data layer writes: text is escaped for
    // the session's character set, NULL, numbers, dates and bytes are written as such.
    QString Literal(const QVariant& value) const;
    // A quoted identifier (`name`).
    static QString QuoteName(const QString& name);

    // The streaming reader that owns the pending result; the session detaches it first.
    void SetActiveStream(TResultStream* stream) { m_stream = stream; }
    TResultStream* ActiveStream() const { return m_stream; }

    // Converts one value of a result row as the column's type says.
    static QVariant ConvertValue(const MYSQL_FIELD& field, const char* data, unsigned long length);
    // The server's text forms read without a variant (typed field access). False, or an
    // invalid date or time, when the text has another form; ConvertValue then reads it.
    static bool ParseInteger(const char* data, unsigned long length, qint64& out);
    static bool ParseDecimal(const char* data, unsigned long length, double& out);
    static QDate ParseDate(const char* data, unsigned long length);
    static QTime ParseTime(const char* data, unsigned long length);
    // A DATE or DATETIME text as a day count (the time of day as fraction), without building a
    // QDate or QDateTime; false for the zero date and any other text.
    static bool ParseDayCount(const char* data, unsigned long length, bool withTime, double& out);
    // UTF-8 text into UTF-16 (out has room for length units); the number of units written, or
    // -1 for text that QString::fromUtf8 has to repair or treat specially (malformed bytes,
    // surrogates, non-characters, byte order marks, characters beyond the 16-bit plane).
    static qsizetype DecodeUtf8(const char* data, unsigned long length, char16_t* out);

private:
    void detachStream();
    // Refuses a statement while the transaction is lost.
    void checkTransaction(const QString& sql) const;
    // After a failed statement inside a transaction: whether the transaction is over, ending it
    // on the server where only the statement was undone.
    bool transactionEnded(int code);
    // A statement outside the hooks whose result and error are discarded.
    bool sendQuiet(const char* sql);
    friend class TTransaction;
    friend class TLockWaitBound;
    int m_transactionDepth = 0;
    quint64 m_transactionId = 0;
    int m_lockWaitBound[2] = {0, 0};
    bool m_rollbackOnly = false;
    bool m_transactionLost = false;
    int m_lostError = 0;
    QString m_lostMessage;
    int m_lockConflicts = 0;

    MYSQL* m_mysql = nullptr;
    TConnectionParams m_params;
    TResultStream* m_stream = nullptr;
};

// Bounds the session's wait for another session's lock of the kind Wait to Seconds while it lives,
// then gives back the wait it found: a write the user waits for at the screen gives up after a few
// seconds instead of the server's fifty, an upgrade's statement behind another workstation's table
// instead of a day. An inner bound never lengthens an outer one of its kind. The setting belongs
// to the session, not to its transaction: it is given back also after the transaction was lost.
class TLockWaitBound
{
public:
    TLockWaitBound(TConnection& Connection, int Seconds, TLockWait Wait = TLockWait::Rows);
    ~TLockWaitBound();
    TLockWaitBound(const TLockWaitBound&) = delete;
    TLockWaitBound& operator=(const TLockWaitBound&) = delete;

private:
    TConnection& m_conn;
    TLockWait m_wait;
    // The session's wait before (seconds); negative when this bound changed nothing.
    qint64 m_previous = -1;
    int m_previousBound = 0;
};
