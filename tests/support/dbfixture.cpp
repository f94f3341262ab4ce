#include "qvpaths.h"
#include "support/dbfixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <memory>

namespace {

std::unique_ptr<TConnection> g_conn;
QString g_dbName;
bool g_failed = false;

QString sourceDir()
{
    return QStringLiteral(QV_SOURCE_DIR);
}

QString socketPath()
{
    const QByteArray env = qgetenv("QV_DB_SOCKET");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return sourceDir() + QStringLiteral("/.run/testdb/mysqld.sock");
}

TConnectionParams serverParams()
{
    TConnectionParams p;
    p.Socket = socketPath();
    p.User = QStringLiteral("root");
    return p;
}

QString readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return QString::fromUtf8(f.readAll());
}

void createDatabase()
{
    auto conn = std::make_unique<TConnection>();
    try {
        conn->Open(serverParams());
    } catch (const EDatabaseError& e) {
        throw std::runtime_error(
            "No MariaDB server on " + socketPath().toStdString() + " (" + e.Message().toStdString() +
            "). Start one with scripts/db start (QV_DB_DIR=.run/testdb) or run scripts/test.");
    }
    QString exe = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    exe.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_]")), QStringLiteral("_"));
    g_dbName = QStringLiteral("qvt_%1_%2").arg(exe).arg(QCoreApplication::applicationPid());
    conn->ExecSQL(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(g_dbName));
    conn->ExecSQL(QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci")
                      .arg(g_dbName));
    conn->ExecSQL(QStringLiteral("USE `%1`").arg(g_dbName));
    TConnectionParams p = serverParams();
    p.Database = g_dbName;
    conn->Open(p);
    const QDir schema(sourceDir() + QStringLiteral("/db/schema"));
    const QStringList files = schema.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    for (const QString& f : files) {
        try {
            conn->ExecScript(readFile(schema.filePath(f)));
        } catch (const EDatabaseError& e) {
            throw std::runtime_error("db/schema/" + f.toStdString() + ": " + e.Message().toStdString());
        }
    }
    g_conn = std::move(conn);
}

void emptyAllTables(TConnection& c)
{
    const TSqlRows tables = c.Select(
        QStringLiteral("SELECT TABLE_NAME, COALESCE(AUTO_INCREMENT, 0) FROM information_schema.TABLES "
                       "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_TYPE = 'BASE TABLE'"));
    if (tables.Rows.isEmpty())
        return;
    QString script = QStringLiteral("SET FOREIGN_KEY_CHECKS=0;");
    for (const QVariantList& row : tables.Rows) {
        const QString name = row.at(0).toString();
        script += QStringLiteral("DELETE FROM `%1`;").arg(name);
        if (row.at(1).toLongLong() > 1)
            script += QStringLiteral("ALTER TABLE `%1` AUTO_INCREMENT = 1;").arg(name);
    }
    script += QStringLiteral("SET FOREIGN_KEY_CHECKS=1;");
    c.ExecScript(script);
}

} // namespace

TConnection& DbTest::Conn()
{
    if (!g_conn) {
        if (g_failed)
            throw std::runtime_error("test database could not be created (see the first failure)");
        try {
            createDatabase();
        } catch (...) {
            g_failed = true;
            throw;
        }
    }
    return *g_conn;
}

TConnectionParams DbTest::Params()
{
    Conn();
    TConnectionParams p = serverParams();
    p.Database = g_dbName;
    return p;
}

void DbTest::LoadSeed()
{
    RunSqlFile(QStringLiteral("db/seed.sql"));
}

void DbTest::RunSqlFile(const QString& relativePath)
{
    Conn().ExecScript(readFile(sourceDir() + QLatin1Char('/') + relativePath));
}

void DbTest::SetUp()
{
    try {
        TConnection& c = Conn();
        if (!c.Connected()) {
            TConnectionParams p = Params();
            c.Open(p);
        }
        // A test may have left the session in an odd state.
        c.OnConnectionLost = nullptr;
        c.BeforeStatement = nullptr;
        c.AfterStatement = nullptr;
        emptyAllTables(c);
    } catch (const std::exception& e) {
        FAIL() << e.what();
    }
}

void DropTestDatabase()
{
    if (!g_conn || g_dbName.isEmpty())
        return;
    try {
        TConnection c;
        c.Open(serverParams());
        c.ExecSQL(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(g_dbName));
    } catch (...) {
    }
    g_conn.reset();
}
