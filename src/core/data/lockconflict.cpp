#include "core/data/lockconflict.h"

#include <QCryptographicHash>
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

TSequenceLock::TSequenceLock(TConnection& c, const QString& database, const QString& table, int scope)
    : m_conn(c), m_name(Name(database, table, scope))
{
    try {
        m_held = m_conn
                     .SelectValue(QStringLiteral("SELECT GET_LOCK('") + m_name + QStringLiteral("',") +
                                  QString::number(WaitSeconds) + QStringLiteral(")"))
                     .toInt() == 1;
    } catch (const EDatabaseError& e) {
        // A lost connection ends the step; a refused lock (the server's own deadlock check of
        // named locks) only means going on without it.
        if (e.NativeError() == 2006 || e.NativeError() == 2013 || !m_conn.Connected())
            throw;
    }
}

TSequenceLock::~TSequenceLock()
{
    if (!m_held)
        return;
    try {
        m_conn.SelectValue(QStringLiteral("SELECT RELEASE_LOCK('") + m_name + QStringLiteral("')"));
    } catch (...) {
        // The server frees it with the session.
    }
}

QString ConnectionDatabase(TConnection& c)
{
    const QString name = c.Params().Database;
    if (!name.isEmpty())
        return name;
    return c.SelectValue(QStringLiteral("SELECT DATABASE()")).toString();
}
