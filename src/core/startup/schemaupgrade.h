#pragma once

#include "core/data/lockconflict.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TConnection;

// What a step's code tells while it works, and whether the user asked the upgrade to stop. It may be
// called on a thread other than the window's; the runner passes what it tells on.
struct TStepProgress
{
    // Part: what runs, in German words a user reads; Done of Total rows, Total 0 when not known.
    std::function<void(const QString& Part, qint64 Done, qint64 Total)> Report;
    // True once the user asked the upgrade to stop. A step's code asks only where all it has done is
    // committed and the database is whole, and then throws TSchemaUpgradeStopped: the step stays
    // unrecorded and runs again from its start at the next login.
    std::function<bool()> StopRequested;

    void Tell(const QString& Part, qint64 Done, qint64 Total) const
    {
        if (Report)
            Report(Part, Done, Total);
    }
    bool Stop() const { return StopRequested && StopRequested(); }
};

// Thrown by a step's code that stopped at a safe point because the user asked it to.
struct TSchemaUpgradeStopped
{
};

// Work a step does in code after its script.
using TSchemaStepCode = std::function<QStringList(TConnection&, const TStepProgress&)>;

// The steps that bring a database made by an earlier version of the program up to date. Each is
// a script of plain statements (db/upgrade/NNNN_*.sql, compiled into the program) that may run
// again after an interruption and then ends in the same state; its first line is a comment with
// its German description. What SQL cannot do (reading a template) a step does in code after its
// script. A database records every step it went through in systab_schema; one created from
// db/schema has the newest step's row only.
struct TSchemaStep
{
    int Version = 0;
    QString Description;
    QString Script;
    // Work done in code after the script, returning what it tells as Hinweis rows do; empty for
    // most steps (core/startup/programtemplates.h).
    TSchemaStepCode Code;
};

// The step's name as a user reads it, in the status line, the login's window and messages: its
// description, or plain German words where a landed description names technical things (a landed
// step's file never changes). systab_schema records the description.
QString SchemaStepName(const TSchemaStep& Step);

// What „Abbrechen“ says while a step's script runs: a statement is never broken off.
QString ScriptNotStoppableText();
// What it says where a step's code hears a wish to stop; Repetition as TSchemaUpgrade's.
QString StoppableText(const QString& Repetition);

// The program's steps in order of their numbers, which run from 1 without a gap.
const QList<TSchemaStep>& SchemaSteps();
// The statements of a step's script, in order: split at each ';' outside quotes and comments as the
// server reads them, each without the comments before it. A statement may carry comments inside;
// /*! ... */ and /*M! ... */ are statement text, which the server runs. A script it cannot split (a
// quote or comment not closed, a ';' inside /*! ... */) raises Exception.
QStringList SchemaStatements(const QString& Script);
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
    // Why a database was refused.
    enum TRefusal
    {
        NotRefused,
        Newer,         // made or upgraded by a newer version
        RightsMissing, // the database user may not do what the steps do
        Busy,          // another workstation is upgrading it
        Locked,        // a step waited in vain for another workstation's lock
        StepFailed,    // a step failed; the ones before it are recorded
        Stopped        // the user stopped it at a safe point; the ones before it are recorded
    };
    TOutcome Outcome = Current;
    TRefusal Refusal = NotRefused;
    int From = 0;
    int To = 0;
    // The descriptions of the steps that ran.
    QStringList Steps;
    // What the steps that ran tell whoever ran them, one German line each: the program's templates
    // the centre had changed and that were therefore kept, with what the program's new text does
    // differently. A step tells it through rows of a result column named Hinweis, or its code.
    QStringList Notes;
    QString Message;
    bool Ok() const { return Outcome != Refused; }
    // A short German line for a status bar on a refusal.
    QString StatusLine() const;
};

// Where a running upgrade is, for a window that shows it; German texts throughout.
struct TSchemaUpgradeState
{
    // Waiting for another workstation's upgrade of the database to end.
    bool Waiting = false;
    // The running step, k of n (0 while none runs), by its name (SchemaStepName).
    int Step = 0;
    int Steps = 0;
    QString StepName;
    // What of the step runs (a table its script works on, a part its code names), how far it is in
    // words ("Anweisung 3 von 12", "12.000 von 20.000 Zeilen"), and as Done of Total (0: not known).
    QString Part;
    QString Count;
    qint64 Done = 0;
    qint64 Total = 0;
    // Whether a wish to stop is heard now; what „Abbrechen“ then does, or why it is not possible.
    bool Stoppable = false;
    QString StopText;
};

// Brings the database of a connection up to date, step by step and each step once. A database
// newer than the program is refused, as is an upgrade the database user lacks the rights for;
// two workstations starting at once take turns through a server lock named after the database,
// and one that waits in vain is refused. A statement of a script or of a step's code waits for
// another session's table or row lock at most StatementWaitSeconds, once; then its step is refused
// and runs again at the next login. A deadlock is tried again. A wish to stop is heard where the
// database is whole: before each step, and where a step's code asks (TStepProgress); a statement of a
// script is never broken off.
class TSchemaUpgrade
{
public:
    explicit TSchemaUpgrade(TConnection& Connection, QList<TSchemaStep> Steps = SchemaSteps());

    // The highest step the database records; 0 for a database without the record.
    int DatabaseVersion();
    TSchemaUpgradeResult Run();
    // Run() on a thread of its own, while this thread goes on taking its events (a window stays
    // responsive); the connection's statement hooks, OnProgress and OnState are called on this thread.
    // Meanwhile nothing on this thread may use the connection: a statement it tries is refused.
    // Returns Run()'s result or throws what it threw.
    TSchemaUpgradeResult RunOffThisThread();

    // German texts of what is being done, for a status line.
    std::function<void(const QString&)> OnProgress;
    // Where the upgrade is, each time that changes.
    std::function<void(const TSchemaUpgradeState&)> OnState;
    // True once the user asked the upgrade to stop; it may be asked on another thread.
    std::function<bool()> StopRequested;
    // Where a step refused or stopped runs again, in the words of the messages.
    QString Repetition = QStringLiteral("bei der nächsten Anmeldung");
    int LockWaitSeconds = 10;
    // A table lock the upgrade waits for holds every other session's reads and writes of that table
    // behind it: the centre waits as long as the upgrade does, so it waits no longer than a save.
    int StatementWaitSeconds = InteractiveLockWaitSeconds;
    // Recorded with each step; empty records none.
    QString ProgramVersion;

    // The privileges the steps need on the database; EXECUTE because the triggers call the
    // procedures with the rights of the triggers' definer, LOCK TABLES because a table is locked
    // while its triggers are made again.
    static const QStringList& RequiredPrivileges();
    // Those of them the session's user has neither globally nor on the database, through its
    // account, its enabled roles or PUBLIC.
    QStringList MissingPrivileges();
    // The session's current role when it holds every required privilege by itself (with the roles
    // granted to it): the steps then make their triggers and procedures with it as definer, so they
    // keep working when the account that ran the upgrade is dropped. Empty otherwise: they then
    // belong to the account.
    QString DefinerRole();
    // The server lock the upgrade of this database runs under.
    QString LockName();

private:
    void progress(const QString& Text);
    void state(const TSchemaUpgradeState& State);
    bool stopRequested() const { return StopRequested && StopRequested(); }
    // Gives back a table a step may have locked; a lost session has given it back.
    void unlockTables();
    TSchemaUpgradeResult refused(int From, TSchemaUpgradeResult::TRefusal Refusal, const QString& Message);
    // The refusal of a database at Version, above the program's Newest step.
    TSchemaUpgradeResult newer(int Version, int Newest);
    // The privileges the session holds on the database or globally: through its account, its
    // enabled roles and PUBLIC, or through its enabled roles only.
    QStringList grantedPrivileges(bool RolesOnly);
    static QStringList missingOf(const QStringList& Had);

    TConnection& m_conn;
    QList<TSchemaStep> m_steps;
};

// What the login's window does with an upgrade, each called on the window's thread.
struct TUpgradeWindow
{
    // A line for the status bar.
    std::function<void(const QString&)> Status;
    // Where the upgrade is (TSchemaUpgrade::OnState).
    std::function<void(const TSchemaUpgradeState&)> State;
    // True once the user asked the upgrade to stop; read on the upgrade's thread.
    std::function<bool()> StopRequested;
};

// The login's upgrade, run off the window's thread (TSchemaUpgrade::RunOffThisThread) through the
// steps given: what it does goes to the window, a refusal goes to its status line in short and is
// shown as an error (a stop the user asked for as an information), and what the steps tell (the
// templates the centre changed and kept) is shown once as an information. True when the program may
// work on the database.
bool BringDatabaseUpToDate(TConnection& Connection, const TUpgradeWindow& Window,
                           const QList<TSchemaStep>& Steps = SchemaSteps());

// The German text that tells what the steps that ran said (TSchemaUpgradeResult::Notes); empty
// when they said nothing.
QString UpgradeNotesText(const TSchemaUpgradeResult& Result);
