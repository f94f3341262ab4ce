#pragma once

#include "platform/connection.h"

#include <QString>
#include <QTemporaryDir>

// A second private MariaDB server for tests of connections to another installation's database:
// its own data folder, listening on a free loopback port with TLS only by certificates of a
// throwaway authority (made with openssl, as are a client certificate and a second authority that
// signed nothing of this server). One account, allowed only over TLS, owns one database.
class TlsDbServer
{
public:
    TlsDbServer();
    ~TlsDbServer();
    TlsDbServer(const TlsDbServer&) = delete;
    TlsDbServer& operator=(const TlsDbServer&) = delete;

    // False, with Error() saying why, when certificates, data folder or server could not be had.
    bool Start(const QString& database, const QString& user, const QString& password);
    void Stop();
    QString Error() const { return m_error; }

    unsigned Port() const { return m_port; }
    QString CaFile() const { return file(QStringLiteral("ca.pem")); }
    QString OtherCaFile() const { return file(QStringLiteral("other-ca.pem")); }
    QString ClientCertFile() const { return file(QStringLiteral("client.pem")); }
    QString ClientKeyFile() const { return file(QStringLiteral("client.key")); }
    // The administrator over the server's socket, without TLS.
    TConnectionParams AdminParams() const;
    // The account over TCP with the client files and CaFile().
    TConnectionParams ClientParams() const;

private:
    QString file(const QString& name) const { return m_dir.filePath(name); }
    bool run(const QString& program, const QStringList& arguments);
    bool makeCertificates();

    QTemporaryDir m_dir;
    QString m_error;
    QString m_database;
    QString m_user;
    QString m_password;
    unsigned m_port = 0;
    qint64 m_pid = 0;
};
