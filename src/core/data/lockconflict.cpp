#include "core/data/lockconflict.h"

#include <QCryptographicHash>
#include <QHash>
#include <QMutex>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>

bool IsRetryableLockConflict(const TConnection& c, const EDatabaseError& e)
{
    switch (e.NativeError()) {
    case 1213: // deadlock: the server has undone the whole transaction
        return !c.InTransaction();
    case 1205: // lock wait timeout: only the statement is undone
        return true;
    default:
        return false;
    }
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
    bool all = true;
    if (!ask.isEmpty()) {
        QStringList calls;
        for (const QString& name : ask)
            calls << QStringLiteral("GET_LOCK('") + name + QStringLiteral("',") +
                         QString::number(WaitSeconds) + QStringLiteral(")");
        QVariantList got;
        try {
            const TSqlRows rows = m_conn.Select(QStringLiteral("SELECT ") + calls.join(QLatin1Char(',')));
            got = rows.Rows.value(0);
        } catch (const EDatabaseError& e) {
            // A lost connection ends the step; a refused lock (the server's own deadlock check of
            // named locks) only means going on without it. Locks taken before the refusal are
            // released below with the others.
            if (e.NativeError() == 2006 || e.NativeError() == 2013 || !m_conn.Connected()) {
                const QMutexLocker locker(&heldMutex);
                QHash<QString, int>& held = heldLocks[&c];
                for (const QString& name : m_names)
                    if (--held[name] == 0)
                        held.remove(name);
                throw;
            }
            try {
                QStringList releases;
                for (const QString& name : ask)
                    releases << QStringLiteral("RELEASE_LOCK('") + name + QStringLiteral("')");
                m_conn.Select(QStringLiteral("SELECT ") + releases.join(QLatin1Char(',')));
            } catch (...) {
                // The server frees them with the session.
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
}

TSequenceLock::~TSequenceLock()
{
    QStringList release;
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
                release << QStringLiteral("RELEASE_LOCK('") + name + QStringLiteral("')");
            }
        }
        if (session->isEmpty())
            heldLocks.erase(session);
    }
    if (release.isEmpty())
        return;
    try {
        m_conn.Select(QStringLiteral("SELECT ") + release.join(QLatin1Char(',')));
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
