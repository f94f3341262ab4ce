/*
 * Runs a private MariaDB server that a test reaches over TLS. Start() creates certificates with
 * openssl, bootstraps a data folder, launches mariadbd detached and polls it through its Unix
 * socket until it answers; then it creates the database and an account that must use TLS. The
 * short-lived tools go through run(), which waits for them, while the server is tracked by m_pid
 * alone until Stop() ends it. ClientParams() relies on the port and login that Start() stores, so
 * it is of use only afterwards.
 */
#include "support/tlsdbserver.h"

#include "platform/privateserver.h"
#include "support/loopbackport.h"

#include <QFile>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <unistd.h>

TlsDbServer::TlsDbServer() = default;

TlsDbServer::~TlsDbServer()
{
    // Runs before the members are destroyed, so the server is asked to end while m_dir still
    // exists.
    Stop();
}

bool TlsDbServer::run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    // The certificate calls pass bare names such as ca.pem, which resolve against this folder.
    process.setWorkingDirectory(m_dir.path());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // waitForFinished() is also false when the program could not be started. There is no output
    // then, so errorString() supplies the reason in m_error.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        m_error = program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QStringLiteral(": ") +
                  QString::fromLocal8Bit(process.readAll()) + process.errorString();
        return false;
    }
    return true;
}

bool TlsDbServer::makeCertificates()
{
    const QString openssl = QStringLiteral("openssl");
    // Shared by all key requests; -nodes leaves the key unencrypted, so neither openssl nor the
    // server asks for a passphrase.
    const QStringList ec = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    auto authority = [&](const QString& name, const QString& subject) {
        return run(openssl, QStringList{QStringLiteral("req"), QStringLiteral("-x509")}
                                << ec
                                << QStringList{QStringLiteral("-keyout"), name + QStringLiteral(".key"),
                                               QStringLiteral("-out"), name + QStringLiteral(".pem"),
                                               QStringLiteral("-days"), QStringLiteral("2"),
                                               QStringLiteral("-subj"), subject});
    };
    // Works in two steps, a key with its signing request and then the signature by ca. The
    // extensions are given to the signing step, because openssl x509 -req does not by default take
    // them from the request.
    auto signedBy = [&](const QString& name, const QString& subject, const QString& extensions) {
        QFile ext(file(name + QStringLiteral(".ext")));
        if (!ext.open(QIODevice::WriteOnly))
            return false;
        ext.write(extensions.toUtf8());
        // Closed before openssl runs, so that the buffered text is in the file when -extfile reads
        // it.
        ext.close();
        return run(openssl, QStringList{QStringLiteral("req")}
                                << ec
                                << QStringList{QStringLiteral("-keyout"), name + QStringLiteral(".key"),
                                               QStringLiteral("-out"), name + QStringLiteral(".csr"),
                                               QStringLiteral("-subj"), subject}) &&
               run(openssl, {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                             name + QStringLiteral(".csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
                             QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                             QStringLiteral("-CAcreateserial"), QStringLiteral("-days"), QStringLiteral("2"),
                             QStringLiteral("-out"), name + QStringLiteral(".pem"),
                             QStringLiteral("-extfile"), name + QStringLiteral(".ext")});
    };
    return authority(QStringLiteral("ca"), QStringLiteral("/CN=Test-CA")) &&
           authority(QStringLiteral("other-ca"), QStringLiteral("/CN=Test-CA")) &&
           signedBy(QStringLiteral("server"), QStringLiteral("/CN=127.0.0.1"),
                    QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost\n")) &&
           signedBy(QStringLiteral("client"), QStringLiteral("/CN=client"),
                    QStringLiteral("basicConstraints=CA:FALSE\n"));
}

TConnectionParams TlsDbServer::AdminParams() const
{
    TConnectionParams p;
    p.Socket = file(QStringLiteral("mysqld.sock"));
    p.User = PrivateServerUser();
    return p;
}

TConnectionParams TlsDbServer::ClientParams() const
{
    TConnectionParams p;
    // The numeric address forces TCP, where MariaDB's client library would take "localhost" as the
    // Unix socket. It also matches the host part of the account made in Start().
    p.Host = QStringLiteral("127.0.0.1");
    p.Port = m_port;
    p.User = m_user;
    p.Password = m_password;
    p.Database = m_database;
    p.SslCa = CaFile();
    p.SslCert = ClientCertFile();
    p.SslKey = ClientKeyFile();
    return p;
}

bool TlsDbServer::Start(const QString& database, const QString& user, const QString& password)
{
    m_database = database;
    m_user = user;
    m_password = password;
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("kein temporärer Ordner");
        return false;
    }
    if (!makeCertificates())
        return false;
    QStringList owner;
    QStringList socketUser;
    // mariadbd refuses to run as root unless told so by --user=root, hence owner goes to the
    // server as well. For other users the socket account gets the name AdminParams() logs in with.
    if (::getuid() == 0)
        owner << QStringLiteral("--user=root");
    else
        socketUser << QStringLiteral("--auth-root-socket-user=") + PrivateServerUser();
    if (!run(QStringLiteral("mariadb-install-db"),
             QStringList{
                 QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + file(QStringLiteral("data")),
                 // No account without a password: the administrator is the user running the tests,
                 // admitted through the socket.
                 QStringLiteral("--auth-root-authentication-method=socket"), QStringLiteral("--skip-test-db"),
                 // The bootstrap's temporary tables stay in this server's folder, away from other
                 // servers bootstrapping at the same time.
                 QStringLiteral("--tmpdir=") + m_dir.path()}
                 << owner << socketUser))
        return false;
    m_port = FreeLoopbackPort();
    // --no-defaults must come first and keeps the machine's option files out. The small buffer
    // pool and flushing the log about once a second, not at each commit, trade durability for
    // speed, which throwaway data allows.
    QStringList arguments{QStringLiteral("--no-defaults"),
                          QStringLiteral("--datadir=") + file(QStringLiteral("data")),
                          QStringLiteral("--socket=") + file(QStringLiteral("mysqld.sock")),
                          QStringLiteral("--port=%1").arg(m_port),
                          QStringLiteral("--bind-address=127.0.0.1"),
                          QStringLiteral("--pid-file=") + file(QStringLiteral("mysqld.pid")),
                          QStringLiteral("--log-error=") + file(QStringLiteral("error.log")),
                          QStringLiteral("--tmpdir=") + m_dir.path(),
                          QStringLiteral("--ssl-ca=") + CaFile(),
                          QStringLiteral("--ssl-cert=") + file(QStringLiteral("server.pem")),
                          QStringLiteral("--ssl-key=") + file(QStringLiteral("server.key")),
                          QStringLiteral("--character-set-server=utf8mb4"),
                          QStringLiteral("--collation-server=utf8mb4_general_ci"),
                          QStringLiteral("--innodb-buffer-pool-size=32M"),
                          QStringLiteral("--innodb-flush-log-at-trx-commit=2")};
    arguments << owner;
    // Success means only that the process was launched, not that it accepts connections. From here
    // on m_pid is set, so Stop() ends the server even if a later step fails.
    if (!QProcess::startDetached(QStringLiteral("/usr/sbin/mariadbd"), arguments, m_dir.path(), &m_pid)) {
        m_error = QStringLiteral("mariadbd startet nicht");
        return false;
    }
    TConnection admin;
    // Until the socket is served, Open() throws and the loop sleeps; 300 rounds of 100 ms give the
    // server about 30 seconds.
    for (int i = 0; i < 300 && !admin.Connected(); ++i) {
        try {
            admin.Open(AdminParams());
        } catch (const EDatabaseError&) {
            QThread::msleep(100);
        }
    }
    if (!admin.Connected()) {
        QFile log(file(QStringLiteral("error.log")));
        log.open(QIODevice::ReadOnly);
        // The end of the log is kept, since a server that gives up writes its reason last.
        m_error =
            QStringLiteral("Server antwortet nicht: ") + QString::fromLocal8Bit(log.readAll().right(2000));
        return false;
    }
    admin.ExecSQL(QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4").arg(database));
    // Both values go into one arg() call, which replaces in a single pass, so a "%2" inside the
    // user name stays as it is. REQUIRE SSL turns away unencrypted logins but does not demand a
    // client certificate.
    admin.ExecSQL(QStringLiteral("CREATE USER %1@'127.0.0.1' IDENTIFIED BY %2 REQUIRE SSL")
                      .arg(admin.Literal(user), admin.Literal(password)));
    admin.ExecSQL(QStringLiteral("GRANT ALL ON `%1`.* TO %2@'127.0.0.1'").arg(database, admin.Literal(user)));
    return true;
}

void TlsDbServer::Stop()
{
    // Makes a second call harmless, and keeps kill() from getting 0, which would signal the whole
    // process group.
    if (m_pid <= 0)
        return;
    ::kill(pid_t(m_pid), SIGTERM);
    // Signal 0 only tests whether the process exists. The detached server is not a child to be
    // waited for, so it is polled for up to about 30 seconds while it shuts down.
    for (int i = 0; i < 300 && ::kill(pid_t(m_pid), 0) == 0; ++i)
        QThread::msleep(100);
    m_pid = 0;
}
