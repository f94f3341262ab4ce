/*
 * Runs extra copies of the current test executable and lets them pass through numbered rounds
 * together, using row locks in a database table as the barrier. The constructor writes one row per
 * round, locks the first and then starts the processes, handing them their number and the
 * connection parameters through environment variables that the free functions at the end read back
 * in the child. There WaitForStart blocks on the row of its round until StartTogether commits the
 * transaction holding it. Parent and child each count the rounds from 1 on their own, so a worker
 * has to call WaitForStart exactly once per round.
 */
#include "support/workerprocess.h"

#include "support/dbfixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QThread>

#include <stdexcept>

namespace {

const QString EnvNumber = QStringLiteral("QV_WORKER_NUMBER");
const QString EnvSocket = QStringLiteral("QV_WORKER_SOCKET");
const QString EnvHost = QStringLiteral("QV_WORKER_HOST");
const QString EnvPort = QStringLiteral("QV_WORKER_PORT");
const QString EnvUser = QStringLiteral("QV_WORKER_USER");
const QString EnvPassword = QStringLiteral("QV_WORKER_PASSWORD");
const QString EnvDatabase = QStringLiteral("QV_WORKER_DB");
const QString StartTable = QStringLiteral("qv_worker_start");

// Longer than the 120 seconds StartTogether waits by default, so an early worker does not run into
// a lock wait timeout while the others are still starting.
constexpr int StartWaitSeconds = 300;

// Workers execute this text and StartTogether looks for the same text in the process list, so both
// must take it from here.
QString startStatement(int round)
{
    return QStringLiteral("SELECT Round FROM %1 WHERE Round = %2 LOCK IN SHARE MODE")
        .arg(StartTable)
        .arg(round);
}

} // namespace

// The blank belongs to the prefix, so the tag "ID" does not match a line "IDS 4". "ID 3 7" gives
// "3" and "7"; two blanks in a row give an empty field between them.
QStringList TWorkerRun::Line(const QString& Tag) const
{
    const QString prefix = Tag + QLatin1Char(' ');
    for (const QString& line : Out.split(QLatin1Char('\n')))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(QLatin1Char(' '));
    return {};
}

TWorkerProcesses::TWorkerProcesses(const QString& WorkerCase, int Count, const TEnvironment& Env, int Rounds)
    : m_rounds(Rounds)
{
    TConnection& c = DbTest::Conn();
    const TConnectionParams params = DbTest::Params();
    m_database = params.Database;
    c.ExecSQL(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (Round INT NOT NULL PRIMARY KEY) ENGINE=InnoDB")
                  .arg(StartTable));
    // Rows left by an earlier run would make the inserts below fail on the primary key.
    c.ExecSQL(QStringLiteral("DELETE FROM %1").arg(StartTable));
    for (int round = 1; round <= m_rounds; ++round)
        c.ExecSQL(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(StartTable).arg(round));
    m_holders.resize(size_t(m_rounds));
    // Locked before any process starts, otherwise a quick worker would run straight through the
    // first round.
    if (m_rounds > 0)
        holdRound(1);
    for (int i = 1; i <= Count; ++i) {
        auto proc = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(EnvNumber, QString::number(i));
        env.insert(EnvSocket, params.Socket);
        env.insert(EnvHost, params.Host);
        env.insert(EnvPort, QString::number(params.Port));
        env.insert(EnvUser, params.User);
        env.insert(EnvPassword, params.Password);
        env.insert(EnvDatabase, params.Database);
        // Inserted last, so an entry of Env replaces an inherited variable of the same name.
        for (const auto& [name, value] : Env)
            env.insert(name, value);
        proc->setProcessEnvironment(env);
        proc->start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=") + WorkerCase,
                     QStringLiteral("--gtest_also_run_disabled_tests")});
        m_workers.push_back(std::move(proc));
    }
}

TWorkerProcesses::~TWorkerProcesses()
{
    for (auto& proc : m_workers)
        if (proc->state() != QProcess::NotRunning) {
            proc->kill();
            proc->waitForFinished(5000);
        }
    // A round not yet released still has an open transaction on the table, and DROP TABLE from
    // another session would wait for it.
    m_holders.clear();
    DbTest::Conn().ExecSQL(QStringLiteral("DROP TABLE IF EXISTS %1").arg(StartTable));
}

// A session of its own keeps the round's row locked until the round starts.
void TWorkerProcesses::holdRound(int round)
{
    auto holder = std::make_unique<TConnection>();
    holder->Open(DbTest::Params());
    // With autocommit the FOR UPDATE lock would end with its statement; the transaction keeps it
    // until the COMMIT in StartTogether.
    holder->ExecSQL(QStringLiteral("START TRANSACTION"));
    holder->ExecSQL(
        QStringLiteral("SELECT Round FROM %1 WHERE Round = %2 FOR UPDATE").arg(StartTable).arg(round));
    m_holders[size_t(round - 1)] = std::move(holder);
}

bool TWorkerProcesses::StartTogether(int TimeoutMs)
{
    if (m_released >= m_rounds)
        return false;
    const int round = ++m_released;
    // The next start line stands before anyone can get there.
    if (round < m_rounds)
        holdRound(round + 1);
    TConnection& c = DbTest::Conn();
    const QString waiting =
        QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = %1 AND INFO = %2")
            .arg(c.Literal(m_database), c.Literal(startStatement(round)));
    QElapsedTimer timer;
    timer.start();
    bool all = false;
    // The count is taken before the time is checked, so a timeout of 0 still looks once.
    while (!(all = c.SelectValue(waiting).toInt() >= int(m_workers.size())) && timer.elapsed() < TimeoutMs) {
        bool anyRunning = false;
        for (auto& proc : m_workers)
            anyRunning |= proc->state() != QProcess::NotRunning;
        if (!anyRunning)
            break;
        QThread::msleep(2);
    }
    m_holders[size_t(round - 1)]->ExecSQL(QStringLiteral("COMMIT"));
    m_holders[size_t(round - 1)].reset();
    return all;
}

// Releases the remaining rounds first, since a worker blocked on a locked row could not end. The
// results are in the order of the worker numbers: index 0 is worker 1.
std::vector<TWorkerRun> TWorkerProcesses::Finish(int TimeoutMs)
{
    // Rounds not started yet go off as soon as the workers get there.
    while (m_released < m_rounds)
        StartTogether(0);
    std::vector<TWorkerRun> runs;
    for (auto& proc : m_workers) {
        TWorkerRun run;
        run.Finished = proc->waitForFinished(TimeoutMs);
        if (!run.Finished) {
            proc->kill();
            proc->waitForFinished(5000);
        }
        // A crashed or killed worker has no meaningful exit code; -1 keeps it apart from a
        // success.
        run.ExitCode = proc->exitStatus() == QProcess::NormalExit ? proc->exitCode() : -1;
        run.Out = QString::fromUtf8(proc->readAllStandardOutput());
        run.Err = QString::fromUtf8(proc->readAllStandardError());
        runs.push_back(run);
    }
    return runs;
}

int WorkerNumber()
{
    // Gives 0 when the variable is unset or not a number, which no worker has, as numbering starts
    // at 1.
    return qEnvironmentVariableIntValue(qPrintable(EnvNumber));
}

TConnectionParams WorkerDbParams()
{
    TConnectionParams p;
    p.Socket = qEnvironmentVariable(qPrintable(EnvSocket));
    p.Host = qEnvironmentVariable(qPrintable(EnvHost));
    p.Port = unsigned(qEnvironmentVariableIntValue(qPrintable(EnvPort)));
    p.User = qEnvironmentVariable(qPrintable(EnvUser));
    p.Password = qEnvironmentVariable(qPrintable(EnvPassword));
    p.Database = qEnvironmentVariable(qPrintable(EnvDatabase));
    if (p.Database.isEmpty())
        throw std::runtime_error("not started as a worker of a test");
    return p;
}

void WaitForStart(TConnection& Connection)
{
    // Counts per process, not per connection: the second call waits for row 2 whichever session it
    // is given.
    static int round = 0;
    Connection.ExecSQL(QStringLiteral("SET SESSION innodb_lock_wait_timeout = %1").arg(StartWaitSeconds));
    Connection.Select(startStatement(++round));
    // Puts back the server's global value, so that the worker's own statements meet the usual lock
    // timeout.
    Connection.ExecSQL(QStringLiteral("SET SESSION innodb_lock_wait_timeout = DEFAULT"));
}
