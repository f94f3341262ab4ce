#include "core/data/lockconflict.h"

#include "platform/dialogs.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QHash>
#include <QMutex>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>

bool IsLockConflict(const EDatabaseError& e)
{
    // A deadlock or a lock wait timeout.
    return e.NativeError() == 1213 || e.NativeError() == 1205;
}

bool IsRetryableLockConflict(const TConnection& c, const EDatabaseError& e)
{
    // Inside a caller's transaction either one has ended it (the data layer refuses what
    // follows): only the caller can run its whole write again.
    return IsLockConflict(e) && !c.InTransaction();
}

int LockConflictAttempts(const TConnection& c)
{
    return c.LockWaitBound() > 0 ? InteractiveLockAttempts : MaxLockConflictAttempts;
}

bool TryAgainAfterLockConflict(const TConnection& c, const EDatabaseError& e, int attempt)
{
    return IsRetryableLockConflict(c, e) && attempt < LockConflictAttempts(c) &&
           InteractiveWriteRemaining(c) != 0;
}

TInteractiveWrite::TCursor::TCursor() : Shown(qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
{
    if (Shown)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

TInteractiveWrite::TCursor::~TCursor()
{
    if (Shown)
        QGuiApplication::restoreOverrideCursor();
}

namespace {

// When the outermost interactive write of each session began; sessions belong to one thread, the
// table is shared by all.
QMutex writesMutex;
QHash<const TConnection*, QDeadlineTimer> writeDeadlines;

} // namespace

qint64 InteractiveWriteRemaining(const TConnection& c)
{
    const QMutexLocker locker(&writesMutex);
    const auto it = writeDeadlines.constFind(&c);
    return it == writeDeadlines.cend() ? -1 : it->remainingTime();
}

TInteractiveWrite::TInteractiveWrite(TConnection& c) : m_conn(c)
{
    {
        const QMutexLocker locker(&writesMutex);
        if (!writeDeadlines.contains(&c)) {
            writeDeadlines.insert(&c, QDeadlineTimer(std::chrono::seconds(InteractiveWriteSeconds)));
            m_outermost = true;
        }
    }
    try {
        m_bound.emplace(c, InteractiveLockWaitSeconds);
    } catch (...) {
        forget();
        throw;
    }
}

TInteractiveWrite::~TInteractiveWrite()
{
    m_bound.reset();
    forget();
}

void TInteractiveWrite::forget()
{
    if (!m_outermost)
        return;
    const QMutexLocker locker(&writesMutex);
    writeDeadlines.remove(&m_conn);
    m_outermost = false;
}

QString GesperrtText(const QString& Wird)
{
    return Wird + QStringLiteral(" gerade an einem anderen Arbeitsplatz bearbeitet. Es wurde nichts "
                                 "gespeichert, bitte versuchen Sie es in einigen Augenblicken noch einmal.");
}

void ShowLockRefusal(const ELockRefused& e)
{
    MessageDlg(e.Message(), mtWarning, mbOK);
}

void LockConflictPause(int attempt)
{
    const int upper = 10 * std::min(attempt, 8);
    QThread::msleep(unsigned(2 + QRandomGenerator::global()->bounded(upper)));
}

QString TSequenceLock::Name(const QString& database, const QString& table, int scope)
{
    const QString key =
        (database + QLatin1Char('|') + table + QLatin1Char('|') + QString::number(scope)).toLower();
    return QStringLiteral("qv_seq_") +
           QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Md5).toHex());
}

namespace {

// The sequence locks each session holds, with the number of TSequenceLock objects counting on
// each. Sessions belong to one thread, the table is shared by all.
QMutex heldMutex;
QHash<const TConnection*, QHash<QString, int>> heldLocks;

} // namespace

TSequenceLock::TSequenceLock(TConnection& c, const QString& database, const QString& table, int scope)
    : TSequenceLock(c, database, QList<TSequence>{TSequence{table, scope}})
{
}

TSequenceLock::TSequenceLock(TConnection& c, const QString& database, const QList<TSequence>& sequences)
    : m_conn(c)
{
    take(database, sequences, nullptr, nullptr);
}

TSequenceLock::TSequenceLock(TConnection& c, const QString& database, const QList<TSequence>& sequences,
                             const QString& select, TSqlRows& rows)
    : m_conn(c)
{
    take(database, sequences, &select, &rows);
}

void TSequenceLock::take(const QString& database, const QList<TSequence>& sequences, const QString* select,
                         TSqlRows* rows)
{
    TConnection& c = m_conn;
    QStringList ask;
    {
        const QMutexLocker locker(&heldMutex);
        QHash<QString, int>& held = heldLocks[&c];
        for (const TSequence& s : sequences) {
            const QString name = Name(database, s.Table, s.Scope);
            if (m_names.contains(name) || ask.contains(name))
                continue;
            auto it = held.find(name);
            if (it != held.end()) {
                ++it.value();
                m_names << name;
            } else {
                ask << name;
            }
        }
    }
    // Gives back the counts taken above when the step ends with an error.
    auto forget = [this, &c] {
        const QMutexLocker locker(&heldMutex);
        QHash<QString, int>& held = heldLocks[&c];
        for (const QString& name : m_names)
            if (--held[name] == 0)
                held.remove(name);
        m_names.clear();
    };
    bool all = true;
    bool read = false;
    if (!ask.isEmpty()) {
        QStringList calls;
        const int wait = WaitSecondsOn(c);
        for (const QString& name : ask)
            calls << QStringLiteral("GET_LOCK('") + name + QStringLiteral("',") + QString::number(wait) +
                         QStringLiteral(")");
        QVariantList got;
        // Given back after a failed statement: whatever it took is not kept.
        auto giveBack = [this, &ask] {
            try {
                QStringList releases;
                for (const QString& name : ask)
                    releases << QStringLiteral("RELEASE_LOCK('") + name + QStringLiteral("')");
                m_conn.Select(QStringLiteral("SELECT ") + releases.join(QLatin1Char(',')));
            } catch (...) {
                // The server frees them with the session.
            }
        };
        // A lost connection ends the step.
        auto lost = [this](const EDatabaseError& e) {
            return e.NativeError() == 2006 || e.NativeError() == 2013 || !m_conn.Connected();
        };
        if (select) {
            try {
                // The compound statement runs its parts in order: the reading statement starts
                // (and takes its snapshot) after the locks are had. Its first columns tell which.
                QStringList own;
                for (const QString& name : ask)
                    own << QStringLiteral("IS_USED_LOCK('") + name + QStringLiteral("')=CONNECTION_ID()");
                *rows = m_conn.Select(QStringLiteral("BEGIN NOT ATOMIC DO ") + calls.join(QLatin1Char(',')) +
                                      QStringLiteral("; SELECT ") + own.join(QLatin1Char(',')) +
                                      QLatin1Char(',') + select->mid(7) + QStringLiteral("; END"));
                got = rows->Rows.value(0).mid(0, int(ask.size()));
                rows->Columns.remove(0, std::min(int(ask.size()), int(rows->Columns.size())));
                for (QVariantList& row : rows->Rows)
                    row.remove(0, std::min(int(ask.size()), int(row.size())));
                read = true;
            } catch (const EDatabaseError& e) {
                if (lost(e)) {
                    forget();
                    throw;
                }
                // A server without compound statements, a refused lock or a failing statement:
                // the locks are asked for on their own, then the statement runs (below).
                giveBack();
                *rows = TSqlRows();
            }
        }
        if (!read) {
            try {
                got = m_conn.Select(QStringLiteral("SELECT ") + calls.join(QLatin1Char(','))).Rows.value(0);
            } catch (const EDatabaseError& e) {
                // A refused lock (the server's own deadlock check of named locks) only means going
                // on without it. Locks taken before the refusal are released with the others.
                if (lost(e)) {
                    forget();
                    throw;
                }
                got.clear();
                giveBack();
            }
        }
        const QMutexLocker locker(&heldMutex);
        QHash<QString, int>& held = heldLocks[&c];
        for (int i = 0; i < ask.size(); ++i) {
            if (got.value(i).toInt() == 1) {
                held.insert(ask[i], 1);
                m_names << ask[i];
            } else {
                all = false;
            }
        }
    }
    m_held = all;
    if (select && !read) {
        try {
            *rows = m_conn.Select(*select);
        } catch (...) {
            release();
            throw;
        }
    }
}

int TSequenceLock::WaitSecondsOn(const TConnection& c)
{
    qint64 wait = WaitSeconds;
    if (c.LockWaitBound() > 0)
        wait = std::min<qint64>(wait, c.LockWaitBound());
    const qint64 left = InteractiveWriteRemaining(c);
    if (left >= 0)
        wait = std::min(wait, left / 1000);
    return int(std::max<qint64>(wait, 0));
}

TSequenceLock::~TSequenceLock()
{
    release();
}

QString TSequenceLock::ReleaseStatement() const
{
    QStringList names;
    const QMutexLocker locker(&heldMutex);
    const auto session = heldLocks.constFind(&m_conn);
    if (session == heldLocks.cend())
        return QString();
    for (const QString& name : m_names)
        if (session->value(name) == 1)
            names << QStringLiteral("RELEASE_LOCK('") + name + QStringLiteral("')");
    return names.isEmpty() ? QString() : QStringLiteral("DO ") + names.join(QLatin1Char(','));
}

void TSequenceLock::Released()
{
    release(false);
}

void TSequenceLock::release(bool send)
{
    QStringList names;
    {
        const QMutexLocker locker(&heldMutex);
        auto session = heldLocks.find(&m_conn);
        if (session == heldLocks.end())
            return;
        for (const QString& name : m_names) {
            auto it = session->find(name);
            if (it == session->end())
                continue;
            if (--it.value() == 0) {
                session->erase(it);
                names << QStringLiteral("RELEASE_LOCK('") + name + QStringLiteral("')");
            }
        }
        if (session->isEmpty())
            heldLocks.erase(session);
        m_names.clear();
    }
    if (names.isEmpty() || !send)
        return;
    try {
        m_conn.Select(QStringLiteral("SELECT ") + names.join(QLatin1Char(',')));
    } catch (...) {
        // The server frees them with the session.
    }
}

QString ConnectionDatabase(TConnection& c)
{
    const QString name = c.Params().Database;
    if (!name.isEmpty())
        return name;
    return c.SelectValue(QStringLiteral("SELECT DATABASE()")).toString();
}
