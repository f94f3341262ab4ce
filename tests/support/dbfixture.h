#pragma once

#include "platform/connection.h"
#include "support/printers.h"

#include <gtest/gtest.h>

// The data folder of the tests' private server: QV_DB_DIR, else .run/testdb of the checkout.
QString TestServerDir();

// The private server of the tests and benchmarks (QV_DB_SOCKET, else the socket scripts/db gives
// TestServerDir(): its mysqld.sock, or where that path is too long for a socket, the socket that
// mysqld.sock links to) as its administrator, without a database.
TConnectionParams TestServerParams();

// The text of a file (UTF-8), such as a SQL script; a file that cannot be read throws.
QString ReadTextFile(const QString& path);

// A test that needs the database derives from DbTest. The first one in a process takes a
// database of its own, holding the tables of db/schema (without the seed); every test starts
// with all tables empty. The server is the private one that scripts/test starts (QV_DB_SOCKET); no
// server is a failure with a clear message, never a skip.
class DbTest : public ::testing::Test
{
public:
    // The connection of the test database, opened once per executable.
    static TConnection& Conn();
    // The parameters of that connection, for tests that open a second session.
    static TConnectionParams Params();
    // Loads db/seed.sql into the emptied database.
    static void LoadSeed();
    // Runs a SQL file of the repository (path relative to its root).
    static void RunSqlFile(const QString& relativePath);

protected:
    void SetUp() override;
};

// Gives the test database back at the end of the process, for the next one. Called by the test main.
void ReleaseTestDatabase();
