#include "support/earlierdatabase.h"

#include "platform/exceptions.h"
#include "support/dbfixture.h"
#include "support/sourcedir.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

namespace {

QString earlierDir()
{
    return TestDataDir(QStringLiteral("db")) + QStringLiteral("/earlier/");
}

} // namespace

const QStringList& TEarlierDatabase::Landings()
{
    static const QStringList landings{QStringLiteral("f140a5f"), QStringLiteral("71a87d4"),
                                      QStringLiteral("b2c325e")};
    return landings;
}

const QStringList& TEarlierDatabase::RecordingLandings()
{
    static const QStringList landings{QStringLiteral("7432560"), QStringLiteral("6246793")};
    return landings;
}

TEarlierDatabase::TEarlierDatabase(const QString& Suffix) : m_suffix(Suffix) {}

TEarlierDatabase::~TEarlierDatabase()
{
    if (!m_built)
        return;
    try {
        drop();
    } catch (const std::exception&) {
        // A test that lost the server has failed already; the next Build drops it.
    }
}

QString TEarlierDatabase::Name() const
{
    return DbTest::Params().Database + m_suffix;
}

void TEarlierDatabase::drop()
{
    m_db.reset();
    DropTestServerDatabase(Name());
}

void DropTestServerDatabase(const QString& Name)
{
    const QString sql = QStringLiteral("DROP DATABASE IF EXISTS %1").arg(TConnection::QuoteName(Name));
    try {
        DbTest::Conn().ExecSQL(sql);
    } catch (const EDatabaseError& e) {
        // Under load the server now and then leaves the backup of a trigger file (".TRG-",
        // ".TRN-") behind in the folder of a database whose triggers were made, and then cannot
        // remove the folder (1010). The test server is this user's own, on this machine.
        if (e.NativeError() != 1010)
            throw;
        const QDir folder(DbTest::Conn().SelectValue(QStringLiteral("SELECT @@datadir")).toString() + Name);
        for (const QString& file :
             folder.entryList({QStringLiteral("*.TRG-"), QStringLiteral("*.TRN-")}, QDir::Files))
            QFile::remove(folder.filePath(file));
        DbTest::Conn().ExecSQL(sql);
    }
}

TConnection& TEarlierDatabase::Build(const QString& Commit, bool Centre)
{
    // A process that ended before dropping it leaves it to the next one under its name.
    drop();
    DbTest::Conn().ExecSQL(
        QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci")
            .arg(TConnection::QuoteName(Name())));
    m_built = true;
    m_db = std::make_unique<TConnection>();
    m_db->Open(Params());
    const QDir folder(earlierDir() + Commit);
    const QDir schema(folder.filePath(QStringLiteral("schema")));
    const QStringList files = schema.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    if (files.isEmpty())
        throw std::runtime_error("no schema of the landing " + Commit.toStdString());
    // scripts/db of these landings loaded the schema through the client in its own character set,
    // which the triggers and procedures keep.
    m_db->ExecSQL(QStringLiteral("SET NAMES utf8mb3"));
    for (const QString& f : files)
        m_db->ExecScript(ReadTextFile(schema.filePath(f)));
    m_db->ExecSQL(QStringLiteral("SET NAMES utf8mb4"));
    m_db->ExecScript(ReadTextFile(folder.filePath(QStringLiteral("seed.sql"))));
    if (Centre)
        m_db->ExecScript(ReadTextFile(earlierDir() + QStringLiteral("centre.sql")));
    return *m_db;
}

TConnection& TEarlierDatabase::Conn() const
{
    if (!m_db)
        throw std::logic_error("the earlier database is not built");
    return *m_db;
}

TConnectionParams TEarlierDatabase::Params() const
{
    TConnectionParams p = DbTest::Params();
    p.Database = Name();
    return p;
}
