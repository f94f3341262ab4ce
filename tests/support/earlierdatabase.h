#pragma once

#include "platform/connection.h"

#include <QString>

#include <memory>

// Drops a database of the test server the test made beside its own, also where the server left the
// backup of a trigger file behind in its folder.
void DropTestServerDatabase(const QString& Name);

// A database as an earlier landed version of the program made it: that landing's db/schema and
// db/seed.sql, kept in tests/db/data/earlier/<commit>/, with a centre's rows (centre.sql beside
// them). The schema is loaded as that landing's scripts/db loaded it, in the client's utf8mb3. It lives
// beside the test's own database, under that name with a suffix, so each test process has its own; it is
// dropped when the object ends.
class TEarlierDatabase
{
public:
    // The landings kept whose databases record no version, oldest first; the last is the newest
    // of them.
    static const QStringList& Landings();
    // The landings kept whose databases record their version (made from db/schema with its row),
    // oldest first; the last is the one before this version.
    static const QStringList& RecordingLandings();

    explicit TEarlierDatabase(const QString& Suffix = QStringLiteral("_alt"));
    ~TEarlierDatabase();
    TEarlierDatabase(const TEarlierDatabase&) = delete;
    TEarlierDatabase& operator=(const TEarlierDatabase&) = delete;

    // Creates it anew as the landing Commit made it (schema, then seed) and, with Centre, adds the
    // centre's rows; the session returned stays open on it until the next Build or the end.
    TConnection& Build(const QString& Commit, bool Centre = true);
    TConnection& Conn() const;
    TConnectionParams Params() const;
    QString Name() const;

private:
    void drop();

    QString m_suffix;
    bool m_built = false;
    std::unique_ptr<TConnection> m_db;
};
