#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TConnection;

// The steps that bring a database made by an earlier version of the program up to date. Each is
// a script of plain statements (db/upgrade/NNNN_*.sql, compiled into the program) that may run
// again after an interruption and then ends in the same state; its first line is a comment with
// its German description. A database records every step it went through in systab_schema; one
// created from db/schema has the newest step's row only.
struct TSchemaStep
{
    int Version = 0;
    QString Description;
    QString Script;
};

// The program's steps in order of their numbers, which run from 1 without a gap.
const QList<TSchemaStep>& SchemaSteps();
// The newest step's number: the version a database of this program has.
int ProgramSchemaVersion();

struct TSchemaUpgradeResult
{
    enum TOutcome
    {
        Current,  // nothing to do
        Upgraded, // steps ran, the database is up to date
        Refused   // the program must not work on the database; Message says why
    };
    TOutcome Outcome = Current;
    int From = 0;
    int To = 0;
    // The descriptions of the steps that ran.
    QStringList Steps;
    QString Message;
    bool Ok() const { return Outcome != Refused; }
};

// Brings the database of a connection up to date, step by step and each step once. A database
// newer than the program is refused, as is an upgrade the database user lacks the rights for;
// two workstations starting at once take turns through a server lock named after the database,
// and one that waits in vain is refused.
class TSchemaUpgrade
{
public:
    explicit TSchemaUpgrade(TConnection& Connection, QList<TSchemaStep> Steps = SchemaSteps());

    // The highest step the database records; 0 for a database without the record.
    int DatabaseVersion();
    TSchemaUpgradeResult Run();

    // German texts of what is being done, for a status line.
    std::function<void(const QString&)> OnProgress;
    int LockWaitSeconds = 10;
    // Recorded with each step; empty records none.
    QString ProgramVersion;

    // The privileges the steps need on the database.
    static const QStringList& RequiredPrivileges();
    // Those of them the session's user (with its enabled roles) has neither globally nor on the
    // database.
    QStringList MissingPrivileges();
    // The server lock the upgrade of this database runs under.
    QString LockName();

private:
    void progress(const QString& Text);
    TSchemaUpgradeResult refused(int From, const QString& Message);

    TConnection& m_conn;
    QList<TSchemaStep> m_steps;
};

// The login's upgrade: what it does goes to Status, a refusal is shown as an error. True when the
// program may work on the database.
bool BringDatabaseUpToDate(TConnection& Connection, const std::function<void(const QString&)>& Status);
