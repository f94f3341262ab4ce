/*
 * Keeps a program to one running copy per folder and name by pairing a lock file with a local
 * socket. Acquire takes the lock first and listens only once it has it; a start that finds the
 * lock taken becomes a client of the same socket instead and sends one line. On the holder's side
 * that line comes in through onNewConnection and ends in the OnRestoreRequest callback, which
 * needs a running event loop. Release gives both up, and the destructor calls it.
 */
#include "core/startup/singleinstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>

#include <unistd.h>

TSingleInstanceGuard::TSingleInstanceGuard(const QString& Name, const QString& Folder, QObject* parent)
    : QObject(parent), m_name(Name), m_folder(Folder)
{
    if (m_folder.isEmpty()) {
        m_folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        // Without a runtime folder the temporary one is shared by all users: keep them apart.
        if (m_folder.isEmpty())
            m_folder = QDir::tempPath() + QStringLiteral("/quorvel-") + QString::number(getuid());
    }
}

TSingleInstanceGuard::~TSingleInstanceGuard()
{
    Release();
}

QString TSingleInstanceGuard::ServerName() const
{
    return m_folder + QLatin1Char('/') + m_name;
}

bool TSingleInstanceGuard::IsHeld() const
{
    return m_lock && m_lock->isLocked();
}

TSingleInstanceGuard::TResult TSingleInstanceGuard::Acquire()
{
    m_error.clear();
    if (IsHeld())
        return TResult::First;
    if (!QDir().mkpath(m_folder)) {
        m_error = QStringLiteral("Der Ordner %1 kann nicht angelegt werden.")
                      .arg(QDir::toNativeSeparators(m_folder));
        return TResult::Failed;
    }
    m_lock = std::make_unique<QLockFile>(ServerName() + QStringLiteral(".lock"));
    m_lock->setStaleLockTime(0); // only a lock of a process that no longer runs is stale
    if (!m_lock->tryLock(0)) {
        const QLockFile::LockError error = m_lock->error();
        // Dropped before the answer is chosen, so that IsHeld stays false in both cases; the error
        // is read first because it lives in the lock object.
        m_lock.reset();
        if (error == QLockFile::LockFailedError) {
            // The outcome of the request is not looked at: this start is the second one even if
            // the message did not get through.
            askRunningInstance();
            return TResult::SecondInstance;
        }
        m_error = QStringLiteral("Die Sperrdatei %1 kann nicht angelegt werden.")
                      .arg(QDir::toNativeSeparators(ServerName() + QStringLiteral(".lock")));
        return TResult::Failed;
    }
    // We hold the lock, so a socket file left behind belongs to an instance that has ended.
    QLocalServer::removeServer(ServerName());
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(ServerName())) {
        m_error = server->errorString();
        delete server;
        m_lock->unlock();
        m_lock.reset();
        return TResult::Failed;
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, [this] { onNewConnection(); });
    return TResult::First;
}

void TSingleInstanceGuard::Release()
{
    // The socket goes before the lock: whoever gets the lock next removes the socket file and
    // listens under the same name.
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    if (m_lock) {
        m_lock->unlock();
        m_lock.reset();
    }
}

bool TSingleInstanceGuard::askRunningInstance()
{
    // The first instance may be starting right now and not listen yet.
    const QDeadlineTimer deadline(3000);
    // The deadline is looked at only after a failed attempt, so at least one is made; a failed one
    // waits up to 500 ms, then 100 ms pass before the next.
    while (true) {
        QLocalSocket socket;
        socket.connectToServer(ServerName());
        if (socket.waitForConnected(500)) {
            socket.write(SingleInstanceRestoreMessage);
            const bool sent = socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
            if (socket.state() != QLocalSocket::UnconnectedState)
                socket.waitForDisconnected(500);
            return sent;
        }
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
}

void TSingleInstanceGuard::onNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QPointer<TSingleInstanceGuard> self(this);
        connect(socket, &QLocalSocket::readyRead, this, [self, socket] {
            if (!self)
                return;
            // Only whole lines are read: a message that arrives in pieces waits in the socket
            // until its line end is there.
            while (socket->canReadLine()) {
                if (socket->readLine() == QByteArray(SingleInstanceRestoreMessage) && self->OnRestoreRequest)
                    self->OnRestoreRequest(self);
            }
        });
    }
}
