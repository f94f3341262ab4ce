#include "support/dbfixture.h"

#include "platform/privateserver.h"
#include "support/sourcedir.h"
#include "support/trustedsocket.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>

#include <memory>

namespace {

// The session that holds the lock on this process's database; it lives as long as the process
// and is never used by a test, so no test can give the lock away by closing or killing a session.
std::unique_ptr<TConnection> g_lock;
std::unique_ptr<TConnection> g_conn;
QString g_dbName;
QString g_templateName;
bool g_failed = false;

// More test processes than this at once on one server would be a runaway.
constexpr int MaxDatabases = 256;
constexpr int TemplateWaitSeconds = 600;
const QString TemplateDone = QStringLiteral("qv-template-complete");

QString socketPath()
{
    const QByteArray env = qgetenv("QV_DB_SOCKET");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    // Asked once per data folder: the check runs a shell.
    static QString dir, socket;
    if (dir != TestServerDir() || socket.isEmpty()) {
        socket = TrustedServerSocket(TestServerDir());
        dir = TestServerDir();
    }
    return socket;
}

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return f.readAll();
}

QString quoted(const QString& name)
{
    return TConnection::QuoteName(name);
}

bool getLock(TConnection& c, const QString& name, int timeoutSeconds)
{
    return c.SelectValue(QStringLiteral("SELECT GET_LOCK(%1, %2)").arg(c.Literal(name)).arg(timeoutSeconds))
               .toInt() == 1;
}

struct Schema
{
    QDir folder;
    QStringList files;
    // Changes with any name or byte of db/schema, so a changed schema gets a template of its own.
    QString hash;
};

Schema readSchema()
{
    Schema s{QDir(SourceDir() + QStringLiteral("/db/schema")), {}, {}};
    s.files = s.folder.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const QString& f : s.files) {
        hash.addData(f.toUtf8());
        hash.addData(QByteArrayView("\0", 1));
        hash.addData(readBytes(s.folder.filePath(f)));
    }
    s.hash = QString::fromLatin1(hash.result().toHex().left(12));
    return s;
}

// The template database holds the schema, built once per schema: created under a lock, and
// marked complete by its comment only at the end, so a run killed half-way builds it again.
void ensureTemplate(TConnection& c, const Schema& schema, const QString& name)
{
    const QVariant comment = c.SelectValue(
        QStringLiteral("SELECT SCHEMA_COMMENT FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = %1")
            .arg(c.Literal(name)));
    if (comment.toString() == TemplateDone)
        return;
    // The databases of an older schema and of crashed older runs, unless a process still holds them.
    const TSqlRows stale = c.Select(
        QStringLiteral("SELECT SCHEMA_NAME FROM information_schema.SCHEMATA WHERE SCHEMA_NAME LIKE 'qvt\\_%' "
                       "AND SCHEMA_NAME NOT LIKE %1 AND IS_FREE_LOCK(SCHEMA_NAME) = 1")
            .arg(c.Literal(name + QStringLiteral("%"))));
    for (const QVariantList& row : stale.Rows)
        c.ExecSQL(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(quoted(row.at(0).toString())));
    c.ExecSQL(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(quoted(name)));
    c.ExecSQL(QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci")
                  .arg(quoted(name)));
    c.ExecSQL(QStringLiteral("USE %1").arg(quoted(name)));
    for (const QString& f : schema.files) {
        try {
            c.ExecScript(ReadTextFile(schema.folder.filePath(f)));
        } catch (const EDatabaseError& e) {
            throw std::runtime_error("db/schema/" + f.toStdString() + ": " + e.Message().toStdString());
        }
    }
    c.ExecSQL(QStringLiteral("ALTER DATABASE %1 COMMENT = %2").arg(quoted(name), c.Literal(TemplateDone)));
}

// Everything a test may change about a table, per table: kind and options, columns, indexes
// and triggers.
QMap<QString, QString> tableShapes(TConnection& c, const QString& database)
{
    const QString db = c.Literal(database);
    QMap<QString, QString> shapes;
    const auto add = [&](const QString& part, const QString& sql) {
        for (const QVariantList& row : c.Select(sql.arg(db)).Rows)
            shapes[row.at(0).toString()] += part + row.at(1).toString();
    };
    add(QStringLiteral("t:"),
        QStringLiteral(
            "SELECT TABLE_NAME, CONCAT_WS(',', TABLE_TYPE, ENGINE, TABLE_COLLATION, TABLE_COMMENT) "
            "FROM information_schema.TABLES WHERE TABLE_SCHEMA = %1"));
    add(QStringLiteral("|c:"),
        QStringLiteral(
            "SELECT TABLE_NAME, GROUP_CONCAT(CONCAT_WS(',', COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE, "
            "IFNULL(COLUMN_DEFAULT, '-'), EXTRA, IFNULL(COLLATION_NAME, '-'), COLUMN_COMMENT) "
            "ORDER BY ORDINAL_POSITION SEPARATOR ';') "
            "FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = %1 GROUP BY TABLE_NAME"));
    add(QStringLiteral("|i:"),
        QStringLiteral(
            "SELECT TABLE_NAME, GROUP_CONCAT(CONCAT_WS(',', INDEX_NAME, SEQ_IN_INDEX, COLUMN_NAME, "
            "NON_UNIQUE, IFNULL(SUB_PART, '-'), INDEX_TYPE) ORDER BY INDEX_NAME, SEQ_IN_INDEX "
            "SEPARATOR ';') FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = %1 "
            "GROUP BY TABLE_NAME"));
    add(QStringLiteral("|r:"),
        QStringLiteral(
            "SELECT EVENT_OBJECT_TABLE, GROUP_CONCAT(TRIGGER_NAME ORDER BY TRIGGER_NAME) "
            "FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = %1 GROUP BY EVENT_OBJECT_TABLE"));
    return shapes;
}

// Brings a database a previous process used back to the template's tables: tables a test
// created go, tables a test dropped or altered are created again; the rest stay (their rows
// are deleted before every test).
// The stored procedures the triggers call, by name with their text.
QMap<QString, QString> routines(TConnection& c, const QString& database)
{
    QMap<QString, QString> out;
    for (const QVariantList& row :
         c.Select(
              QStringLiteral("SELECT ROUTINE_NAME, ROUTINE_DEFINITION FROM information_schema.ROUTINES WHERE "
                             "ROUTINE_SCHEMA = %1")
                  .arg(c.Literal(database)))
             .Rows)
        out[row.at(0).toString()] = row.at(1).toString();
    return out;
}

// Gives the database the template's procedures: CREATE DATABASE copies none, and a test may have
// changed one.
void matchRoutines(TConnection& c, const QString& templateName, const QString& database)
{
    const QMap<QString, QString> want = routines(c, templateName);
    const QMap<QString, QString> have = routines(c, database);
    if (want == have)
        return;
    QString script = QStringLiteral("USE %1;").arg(quoted(database));
    for (auto it = have.cbegin(); it != have.cend(); ++it)
        if (want.value(it.key()) != it.value())
            script += QStringLiteral("DROP PROCEDURE IF EXISTS %1;").arg(quoted(it.key()));
    for (auto it = want.cbegin(); it != want.cend(); ++it) {
        if (have.value(it.key()) == it.value())
            continue;
        const TSqlRows shown = c.Select(
            QStringLiteral("SHOW CREATE PROCEDURE %1.%2").arg(quoted(templateName), quoted(it.key())));
        script += shown.Rows.value(0).value(2).toString() + QLatin1Char(';');
    }
    c.ExecScript(script);
}

void matchTemplate(TConnection& c, const QString& templateName, const QString& database)
{
    matchRoutines(c, templateName, database);
    const QMap<QString, QString> want = tableShapes(c, templateName);
    const QMap<QString, QString> have = tableShapes(c, database);
    QString script;
    for (auto it = have.cbegin(); it != have.cend(); ++it) {
        if (want.value(it.key()) == it.value())
            continue;
        const bool view = it.value().startsWith(QStringLiteral("t:VIEW"));
        script += QStringLiteral("DROP %1 IF EXISTS %2.%3;")
                      .arg(view ? QStringLiteral("VIEW") : QStringLiteral("TABLE"), quoted(database),
                           quoted(it.key()));
    }
    QStringList created;
    for (auto it = want.cbegin(); it != want.cend(); ++it) {
        if (have.value(it.key()) != it.value()) {
            script += QStringLiteral("CREATE TABLE %1.%2 LIKE %3.%2;")
                          .arg(quoted(database), quoted(it.key()), quoted(templateName));
            created << c.Literal(it.key());
        }
    }
    if (script.isEmpty())
        return;
    c.ExecScript(QStringLiteral("SET FOREIGN_KEY_CHECKS=0;") + script +
                 QStringLiteral("SET FOREIGN_KEY_CHECKS=1;"));
    if (created.isEmpty())
        return;
    // A table made LIKE another has none of its triggers: they are created again from the
    // template's own statements, in the template's order.
    const TSqlRows triggers = c.Select(
        QStringLiteral("SELECT TRIGGER_NAME FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = %1 AND "
                       "EVENT_OBJECT_TABLE IN (%2) ORDER BY EVENT_OBJECT_TABLE, EVENT_MANIPULATION, "
                       "ACTION_TIMING, ACTION_ORDER")
            .arg(c.Literal(templateName), created.join(QLatin1Char(','))));
    if (triggers.Rows.isEmpty())
        return;
    QString create = QStringLiteral("USE %1;").arg(quoted(database));
    for (const QVariantList& row : triggers.Rows) {
        const TSqlRows shown = c.Select(QStringLiteral("SHOW CREATE TRIGGER %1.%2")
                                            .arg(quoted(templateName), quoted(row.at(0).toString())));
        create += shown.Rows.value(0).value(2).toString() + QLatin1Char(';');
    }
    c.ExecScript(create);
}

// Each test process takes a database of its own for as long as it runs: the first of
// qvt_<schema>_0, _1, ... whose lock no other process holds. The schema is built once into the
// template qvt_<schema>; a database is copied from it when it is new and mended where a
// previous process changed it, so a process starts in milliseconds instead of building the
// schema, and processes running at once never share a database.
void createDatabase()
{
    auto lock = std::make_unique<TConnection>();
    try {
        lock->Open(TestServerParams());
    } catch (const EDatabaseError& e) {
        throw std::runtime_error(
            "No MariaDB server on " + socketPath().toStdString() + " (" + e.Message().toStdString() +
            "). Start one with scripts/db start (QV_DB_DIR=.run/testdb) or run scripts/test.");
    }
    const Schema schema = readSchema();
    const QString templateName = QStringLiteral("qvt_") + schema.hash;
    if (!getLock(*lock, templateName, TemplateWaitSeconds))
        throw std::runtime_error("timed out waiting for the template database " + templateName.toStdString());
    try {
        ensureTemplate(*lock, schema, templateName);
    } catch (...) {
        lock->SelectValue(QStringLiteral("SELECT RELEASE_LOCK(%1)").arg(lock->Literal(templateName)));
        throw;
    }
    lock->SelectValue(QStringLiteral("SELECT RELEASE_LOCK(%1)").arg(lock->Literal(templateName)));

    QString name;
    for (int n = 0; n < MaxDatabases && name.isEmpty(); ++n) {
        const QString candidate = QStringLiteral("%1_%2").arg(templateName).arg(n);
        if (getLock(*lock, candidate, 0))
            name = candidate;
    }
    if (name.isEmpty())
        throw std::runtime_error("every test database is taken");
    lock->ExecSQL(
        QStringLiteral("CREATE DATABASE IF NOT EXISTS %1 CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci")
            .arg(quoted(name)));
    matchTemplate(*lock, templateName, name);

    auto conn = std::make_unique<TConnection>();
    TConnectionParams p = TestServerParams();
    p.Database = name;
    conn->Open(p);
    g_lock = std::move(lock);
    g_conn = std::move(conn);
    g_dbName = name;
    g_templateName = templateName;
}

// The one table whose rows the schema itself writes: the database's schema version, which every
// test database has as the template has it, so the program finds a database of its own version.
const QString SchemaVersionTable = QStringLiteral("systab_schema");

void emptyAllTables(TConnection& c)
{
    // A DELETE fires the table's triggers, and some of them write rows into other tables (the
    // visit counts take a prescription's row before they count it again): the tables with
    // triggers are emptied first, those the triggers write into after them.
    const TSqlRows tables = c.Select(QStringLiteral(
        "SELECT t.TABLE_NAME, COALESCE(t.AUTO_INCREMENT, 0) FROM information_schema.TABLES t "
        "WHERE t.TABLE_SCHEMA = DATABASE() AND t.TABLE_TYPE = 'BASE TABLE' "
        "ORDER BY EXISTS (SELECT 1 FROM information_schema.TRIGGERS g WHERE "
        "g.EVENT_OBJECT_SCHEMA = t.TABLE_SCHEMA AND g.EVENT_OBJECT_TABLE = t.TABLE_NAME) DESC, "
        "t.TABLE_NAME"));
    if (tables.Rows.isEmpty())
        return;
    QString script = QStringLiteral("SET FOREIGN_KEY_CHECKS=0;");
    for (const QVariantList& row : tables.Rows) {
        const QString name = row.at(0).toString();
        script += QStringLiteral("DELETE FROM `%1`;").arg(name);
        if (row.at(1).toLongLong() > 1)
            script += QStringLiteral("ALTER TABLE `%1` AUTO_INCREMENT = 1;").arg(name);
        if (name == SchemaVersionTable)
            script +=
                QStringLiteral("INSERT INTO `%1` SELECT * FROM %2.`%1`;").arg(name, quoted(g_templateName));
    }
    script += QStringLiteral("SET FOREIGN_KEY_CHECKS=1;");
    c.ExecScript(script);
}

} // namespace

QString ReadTextFile(const QString& path)
{
    return QString::fromUtf8(readBytes(path));
}

QString TestServerDir()
{
    const QByteArray env = qgetenv("QV_DB_DIR");
    return env.isEmpty() ? SourceDir() + QStringLiteral("/.run/testdb") : QString::fromLocal8Bit(env);
}

QString TrustedServerSocket(const QString& dataDir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QV_DB_DIR"), dataDir);
    QProcess check;
    check.setProcessEnvironment(env);
    check.start(QStringLiteral("bash"),
                {QStringLiteral("-c"), QStringLiteral("source \"$1\" && qv_db_trusted_socket"),
                 QStringLiteral("bash"), SourceDir() + QStringLiteral("/scripts/common.sh")});
    if (!check.waitForFinished(60000) || check.exitStatus() != QProcess::NormalExit)
        throw std::runtime_error("the check of the server's socket (scripts/common.sh) did not end");
    QByteArray out = check.readAllStandardOutput();
    if (out.endsWith('\n'))
        out.chop(1);
    // 3: no socket there; the connection then says that no server runs.
    if (check.exitCode() != 0 && check.exitCode() != 3)
        throw std::runtime_error("The tests' server is not trusted: " +
                                 check.readAllStandardError().trimmed().toStdString());
    return QString::fromLocal8Bit(out);
}

TConnectionParams TestServerParams()
{
    TConnectionParams p;
    p.Socket = socketPath();
    p.User = PrivateServerUser();
    return p;
}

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
    TConnectionParams p = TestServerParams();
    p.Database = g_dbName;
    return p;
}

void DbTest::LoadSeed()
{
    RunSqlFile(QStringLiteral("db/seed.sql"));
}

void DbTest::RunSqlFile(const QString& relativePath)
{
    Conn().ExecScript(ReadTextFile(SourceDir() + QLatin1Char('/') + relativePath));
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

void ReleaseTestDatabase()
{
    // The database stays for the next process; closing the lock's session frees it.
    g_conn.reset();
    g_lock.reset();
}
