/*
 * Starts several guards on the same name and folder to check who becomes the first instance, who
 * is turned away and what counts as a failure. Each test has its own temporary folder, so neither
 * tests nor a running program can meet in it. The first guard answers through the event loop of
 * the main thread, which therefore has to keep turning while a second one waits.
 */
#include "core/startup/singleinstance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

using TResult = TSingleInstanceGuard::TResult;

// The second start blocks while it talks to the first, so it runs on a thread of its own while
// the first one's event loop answers.
TResult StartSecond(const QString& folder)
{
    // Stays Failed unless the thread stores a result; it is read after the thread has ended.
    TResult result = TResult::Failed;
    QThread* thread = QThread::create([&] {
        TSingleInstanceGuard second(QStringLiteral("QUORVEL"), folder);
        result = second.Acquire();
    });
    thread->start();
    // wait(10) returns true once the thread has finished; until then each round gives the first
    // guard a chance to answer.
    while (!thread->wait(10))
        QCoreApplication::processEvents();
    delete thread;
    return result;
}

void ProcessEventsUntil(const std::function<bool()>& done)
{
    // Gives up after 3000 ms, so a missing event shows as a failed expectation in the caller and
    // not as a hang.
    const QDeadlineTimer deadline(3000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

TEST(SingleInstance, SecondStartAsksTheFirstToRestoreAndAThirdStartWorksAfterRelease)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TSingleInstanceGuard first(QStringLiteral("QUORVEL"), dir.path());
    int restores = 0;
    first.OnRestoreRequest = [&](TSingleInstanceGuard*) { ++restores; };
    ASSERT_EQ(first.Acquire(), TResult::First);
    EXPECT_TRUE(first.IsHeld());

    EXPECT_EQ(StartSecond(dir.path()), TResult::SecondInstance);
    // The request may still be on its way when the second start has returned, so it is waited for.
    ProcessEventsUntil([&] { return restores == 1; });
    EXPECT_EQ(restores, 1);

    first.Release();
    // The first guard object still exists here; Release() alone must free the name.
    TSingleInstanceGuard third(QStringLiteral("QUORVEL"), dir.path());
    EXPECT_EQ(third.Acquire(), TResult::First);
}

TEST(SingleInstance, LockAndSocketLeftByAnEndedInstanceDoNotBlockTheStart)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // An ordinary file stands in the place of the socket.
    QFile stale(dir.filePath(QStringLiteral("QUORVEL")));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    // The lock file of a process that no longer runs.
    QFile lock(dir.filePath(QStringLiteral("QUORVEL.lock")));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    // The last line names this machine, since a process id says something only on its own host.
    lock.write("2147483646\nquorvel\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();
    TSingleInstanceGuard guard(QStringLiteral("QUORVEL"), dir.path());
    EXPECT_EQ(guard.Acquire(), TResult::First);
}

TEST(SingleInstance, GuardThatCannotBeCreatedIsReportedNotTakenForASecondInstance)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A file where the guard's folder should be.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The path leads through a regular file, so the folder can't be made.
    TSingleInstanceGuard guard(QStringLiteral("QUORVEL"), dir.filePath(QStringLiteral("file/sub")));
    EXPECT_EQ(guard.Acquire(), TResult::Failed);
    EXPECT_FALSE(guard.ErrorText().isEmpty());
    EXPECT_FALSE(guard.IsHeld());
}
