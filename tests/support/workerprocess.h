#pragma once

// Several workstations at once: a test starts its own executable again as processes of their
// own, each running one disabled worker case ("Suite.DISABLED_Run") with a database session of
// its own on the test's database. The workers wait at a start line until all of them are there
// and are then let go at the same instant; a worker that acts in rounds meets the others at a
// start line before every round. A start line is a row the test keeps locked: the workers ask
// for a shared lock on it, which the server grants to all of them at once when the test lets go.

#include "platform/connection.h"

#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// How one worker ended and what it printed.
struct TWorkerRun
{
    bool Finished = false;
    int ExitCode = -1;
    QString Out;
    QString Err;
    // The blank-separated fields after Tag of the first output line that begins with Tag + " ";
    // empty when there is none.
    QStringList Line(const QString& Tag) const;
};

class TWorkerProcesses
{
public:
    using TEnvironment = QList<QPair<QString, QString>>;

    // Takes the start lines of Rounds rounds and starts Count workers running WorkerCase; each
    // finds the test's database, its number (1 to Count) and Env in its environment.
    TWorkerProcesses(const QString& WorkerCase, int Count, const TEnvironment& Env = {}, int Rounds = 1);
    // Kills the workers still running and removes the start lines.
    ~TWorkerProcesses();
    TWorkerProcesses(const TWorkerProcesses&) = delete;
    TWorkerProcesses& operator=(const TWorkerProcesses&) = delete;

    // Waits until every worker waits at the start line of the next round, then lets them all go.
    // False when not all of them arrived within TimeoutMs (they are let go all the same).
    bool StartTogether(int TimeoutMs = 120000);
    // Waits for every worker to end (at most TimeoutMs each) and collects what they printed.
    std::vector<TWorkerRun> Finish(int TimeoutMs = 180000);

private:
    void holdRound(int round);

    std::vector<std::unique_ptr<QProcess>> m_workers;
    std::vector<std::unique_ptr<TConnection>> m_holders; // by round - 1
    QString m_database;
    int m_rounds = 0;
    int m_released = 0;
};

// In a worker: its number (1 to Count), the parameters of the test's database, and the start
// line of its next round, which returns once the test lets the workers go.
int WorkerNumber();
TConnectionParams WorkerDbParams();
void WaitForStart(TConnection& Connection);
