/*
 * Tests the database connection against a live server: session settings, errors, statement hooks,
 * lost sessions, transactions, lock conflicts and lock wait bounds, then the parsers that turn the
 * server's text into values. Conn() is the fixture's shared session and often plays the outside
 * observer, which sees only committed rows, or the one that kills another session. Tests that
 * break or reconfigure a session open one of their own, so the shared one stays usable. The
 * ServerText tests need no server and compare the parsers with Qt's conversions and the date
 * encoder.
 */
#include "platform/connection.h"
#include "platform/datetime.h"
#include "platform/transaction.h"
#include "support/dbfixture.h"

#include <errmsg.h>

#include <QDateTime>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

namespace {

class ConnectionTest : public DbTest
{
protected:
    // The table may be left from an earlier test, so it is emptied each time; later checks count
    // its rows and reuse small ids.
    void SetUp() override
    {
        DbTest::SetUp();
        Conn().ExecSQL(
            QStringLiteral("CREATE TABLE IF NOT EXISTS t_conn (id INT PRIMARY KEY, txt VARCHAR(100)) "
                           "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"));
        Conn().ExecSQL(QStringLiteral("DELETE FROM t_conn"));
    }
};

} // namespace

TEST_F(ConnectionTest, SessionRunsWithTheProgramsSqlMode)
{
    const QString mode = Conn().SelectValue(QStringLiteral("SELECT @@SESSION.sql_mode")).toString();
    // The whole list is compared, so an additional mode fails the test as well.
    // STRICT_TRANS_TABLES makes the server reject a value that does not fit instead of cutting it.
    EXPECT_EQ(mode, QStringLiteral("STRICT_TRANS_TABLES,NO_ENGINE_SUBSTITUTION"));
    // The server's older utf8 holds at most three bytes per character; emoji need the four of
    // utf8mb4.
    EXPECT_EQ(Conn().SelectValue(QStringLiteral("SELECT @@character_set_client")).toString(),
              QStringLiteral("utf8mb4"));
}

TEST_F(ConnectionTest, ErrorCarriesCodeMessageAndSql)
{
    const QString sql = QStringLiteral("SELECT * FROM t_gibt_es_nicht");
    try {
        Conn().ExecSQL(sql);
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        // 1146 is the server's code for a table that does not exist.
        EXPECT_EQ(e.NativeError(), 1146);
        EXPECT_TRUE(e.Message().contains(QStringLiteral("t_gibt_es_nicht")));
        EXPECT_EQ(e.SQL(), sql);
    }
}

TEST_F(ConnectionTest, StatementHooksRunAroundEveryStatementAlsoOnError)
{
    // A connection of its own, so the hooks and the list they capture do not outlive the test on
    // the shared one.
    TConnection c;
    c.Open(Params());
    QStringList log;
    c.BeforeStatement = [&] { log << QStringLiteral("before"); };
    c.AfterStatement = [&] { log << QStringLiteral("after"); };
    c.ExecSQL(QStringLiteral("SELECT 1"));
    EXPECT_THROW(c.ExecSQL(QStringLiteral("SELEKT")), EDatabaseError);
    // The second pair belongs to the misspelt statement: the after hook must run although the call
    // throws, or whatever the before hook started would stay on.
    EXPECT_EQ(log, (QStringList{QStringLiteral("before"), QStringLiteral("after"), QStringLiteral("before"),
                                QStringLiteral("after")}));
}

TEST_F(ConnectionTest, KilledSessionReachesLostConnectionCallback)
{
    TConnection victim;
    victim.Open(Params());
    int lostCode = 0;
    int calls = 0;
    victim.OnConnectionLost = [&](const EDatabaseError& e) {
        lostCode = e.NativeError();
        ++calls;
    };
    // The kill comes from the other session while the victim is idle, so the victim learns of it
    // only with its next statement.
    Conn().ExecSQL(QStringLiteral("KILL %1").arg(victim.ThreadId()));
    try {
        victim.SelectValue(QStringLiteral("SELECT 1"));
        FAIL() << "statement on a killed session succeeded";
    } catch (const EDatabaseError& e) {
        // Which of the two codes arrives depends on when the client notices the break: on sending
        // the statement or on waiting for the answer.
        EXPECT_TRUE(e.NativeError() == CR_SERVER_GONE_ERROR || e.NativeError() == CR_SERVER_LOST)
            << e.NativeError();
    }
    // The callback runs once per failed statement and the exception still reaches the caller.
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(lostCode == 2006 || lostCode == 2013) << lostCode;
}

TEST_F(ConnectionTest, StatementKilledWhileRunningReachesLostConnectionAndClosesItsHooks)
{
    TConnection victim;
    victim.Open(Params());
    QStringList log;
    victim.BeforeStatement = [&] { log << QStringLiteral("before"); };
    victim.AfterStatement = [&] { log << QStringLiteral("after"); };
    int lostCode = 0;
    victim.OnConnectionLost = [&](const EDatabaseError& e) {
        lostCode = e.NativeError();
        log << QStringLiteral("lost");
    };
    // Read before the thread starts, because the victim is busy with its statement while the other
    // thread runs.
    const unsigned long id = victim.ThreadId();
    // A plain bool is enough: the thread writes it, and the test reads it only after join().
    bool seenRunning = false;
    std::thread killer([id, &seenRunning] {
        // The thread opens its own connection instead of sharing one that the main thread uses.
        TConnection k;
        k.Open(Params());
        // Wait until the statement runs, then end the session from outside.
        for (int i = 0; i < 100; ++i) {
            // Matches the victim's id and the start of its statement, so the kill hits a running
            // query and not an idle session. The polling gives up after 100 rounds with 20 ms
            // pauses, about two seconds plus query time.
            if (k.SelectValue(
                     QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID=%1 "
                                    "AND INFO LIKE 'SELECT SLEEP%'")
                         .arg(id))
                    .toInt() > 0) {
                seenRunning = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Sent even if the statement was never seen, so the main thread does not sit out its
        // sleep; seenRunning then reports the miss.
        k.ExecSQL(QStringLiteral("KILL %1").arg(id));
    });
    const auto started = std::chrono::steady_clock::now();
    // The macro catches the exception, so join() below is reached; destroying a thread that is
    // still joinable would end the whole program.
    EXPECT_THROW(victim.SelectValue(QStringLiteral("SELECT SLEEP(30)")), EDatabaseError);
    killer.join();
    EXPECT_TRUE(seenRunning) << "the statement was not running when the session was killed";
    // Well below the 30 seconds of the SLEEP, so the call must have ended because of the kill.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_TRUE(lostCode == 2006 || lostCode == 2013) << lostCode;
    EXPECT_EQ(log.count(QStringLiteral("before")), 1);
    EXPECT_EQ(log.count(QStringLiteral("after")), 1)
        << "the wait cursor is taken down after a broken statement too";
    EXPECT_EQ(log.count(QStringLiteral("lost")), 1);
    // The dead session keeps failing through the same path instead of crashing.
    EXPECT_THROW(victim.ExecSQL(QStringLiteral("SELECT 1")), EDatabaseError);
}

TEST_F(ConnectionTest, OtherServerErrorsDoNotCallLostConnection)
{
    bool called = false;
    Conn().OnConnectionLost = [&](const EDatabaseError&) { called = true; };
    EXPECT_THROW(Conn().ExecSQL(QStringLiteral("SELEKT 1")), EDatabaseError);
    // The handler refers to a local variable and the connection is shared with later tests, so it
    // has to be removed before this function returns.
    Conn().OnConnectionLost = nullptr;
    EXPECT_FALSE(called);
}

TEST_F(ConnectionTest, LiteralsRoundTripAnyText)
{
    // Picks characters that can break a quoted literal: both quotes, a backslash right before the
    // closing quote, a backslash in front of a quote, line breaks and a NUL, besides umlauts and a
    // four-byte emoji.
    const QStringList texts = {
        QStringLiteral("Müller-Lüdenscheidt Straße"),
        QStringLiteral("emoji 😀 and ß"),
        QStringLiteral("quote ' and \" and \\ backslash"),
        QStringLiteral("ends with backslash \\"),
        QStringLiteral("\\' OR 1=1 -- "),
        QStringLiteral("line\nbreak\r\ttab"),
        QString(QChar(0)) + QStringLiteral("nul"),
    };
    int id = 0;
    for (const QString& t : texts) {
        // The literal goes in last, after the id, so a percent mark with a digit inside the text
        // would not be taken for a placeholder.
        Conn().ExecSQL(QStringLiteral("INSERT INTO t_conn VALUES (%1, %2)").arg(++id).arg(Conn().Literal(t)));
        EXPECT_EQ(Conn().SelectValue(QStringLiteral("SELECT txt FROM t_conn WHERE id=%1").arg(id)).toString(),
                  t);
    }
    // Seven texts must give seven rows; more or fewer would mean that a text had changed the
    // statement around it.
    EXPECT_EQ(Conn().SelectValue(QStringLiteral("SELECT COUNT(*) FROM t_conn")).toInt(), texts.size());
}

TEST_F(ConnectionTest, TransactionRollsBackWhenAnExceptionLeavesItsScope)
{
    try {
        TTransaction tx(Conn());
        Conn().ExecSQL(QStringLiteral("INSERT INTO t_conn VALUES (1, 'a')"));
        // Leaves the scope without Commit(), so the destructor of tx has to undo the insert while
        // the exception is on its way.
        throw EDatabaseError(QStringLiteral("Abbruch"));
    } catch (const EDatabaseError&) {
    }
    // Read through the same session, which would still see its own row if the transaction were
    // merely left open.
    EXPECT_EQ(Conn().SelectValue(QStringLiteral("SELECT COUNT(*) FROM t_conn")).toInt(), 0);
    {
        TTransaction tx(Conn());
        Conn().ExecSQL(QStringLiteral("INSERT INTO t_conn VALUES (2, 'b')"));
        tx.Commit();
    }
    EXPECT_EQ(Conn().SelectValue(QStringLiteral("SELECT COUNT(*) FROM t_conn")).toInt(), 1);
}

TEST_F(ConnectionTest, TransactionOnAKilledSessionEndsWithoutCommittingOrThrowingFromItsScope)
{
    TConnection victim;
    victim.Open(Params());
    int lost = 0;
    victim.OnConnectionLost = [&](const EDatabaseError&) { ++lost; };
    try {
        TTransaction tx(victim);
        victim.ExecSQL(QStringLiteral("INSERT INTO t_conn VALUES (9, 'weg')"));
        // The first insert is pending when the session dies, and the server rolls it back by
        // itself. The next insert throws, so the Commit() after it is not reached.
        Conn().ExecSQL(QStringLiteral("KILL %1").arg(victim.ThreadId()));
        victim.ExecSQL(QStringLiteral("INSERT INTO t_conn VALUES (10, 'weg')"));
        tx.Commit();
        FAIL() << "a killed session committed";
    } catch (const EDatabaseError& e) {
        // The error must be that of the lost session. The destructor of tx has run on a dead
        // connection by now; an exception from it during unwinding would have ended the program.
        EXPECT_TRUE(e.NativeError() == 2006 || e.NativeError() == 2013) << e.NativeError();
    }
    // At least one call, because ending the transaction on the dead session may report the loss
    // again.
    EXPECT_GE(lost, 1);
    // The connection must not go on believing in a transaction that the server no longer has.
    EXPECT_FALSE(victim.InTransaction());
    EXPECT_EQ(Conn().SelectValue(QStringLiteral("SELECT COUNT(*) FROM t_conn")).toInt(), 0);
}

TEST_F(ConnectionTest, NestedTransactionJoinsTheOuterOne)
{
    {
        TTransaction outer(Conn());
        Conn().ExecSQL(QStringLiteral("INSERT INTO t_conn VALUES (1, 'a')"));
        {
            TTransaction inner(Conn());
            Conn().ExecSQL(QStringLiteral("INSERT INTO t_conn VALUES (2, 'b')"));
            inner.Commit(); // must not commit the outer work yet
        }
        // Takes back both rows, the one from the inner scope included; the count of 0 shows that
        // the inner commit wrote nothing for good.
        outer.Rollback();
    }
    EXPECT_EQ(Conn().SelectValue(QStringLiteral("SELECT COUNT(*) FROM t_conn")).toInt(), 0);
    EXPECT_FALSE(Conn().InTransaction());

    TTransaction outer(Conn());
    Conn().ExecSQL(QStringLiteral("INSERT INTO t_conn VALUES (3, 'c')"));
    try {
        TTransaction inner(Conn());
        // The inner scope ends without a commit. As it shares the outer transaction it cannot undo
        // its part alone, so it leaves the whole unfit to be committed.
        throw EDatabaseError(QStringLiteral("Teil fehlgeschlagen"));
    } catch (const EDatabaseError&) {
    }
    // The commit throws instead of saving work of which a part failed, and the transaction is
    // already over afterwards although outer is still in scope.
    EXPECT_THROW(outer.Commit(), EDatabaseError);
    EXPECT_EQ(Conn().SelectValue(QStringLiteral("SELECT COUNT(*) FROM t_conn")).toInt(), 0);
    EXPECT_FALSE(Conn().InTransaction());
}

// A lock conflict inside a transaction ends it for every later statement: a deadlock, which the
// server undoes the transaction for, and a lock wait timeout, of which the server undoes only the
// statement and the data layer the rest. Nothing after it runs on its own, named locks are still
// given back, the commit raises, and nothing of the transaction stays. A conflict the server keeps
// the transaction through (a refused named lock) ends nothing.
TEST_F(ConnectionTest, ALockConflictEndsTheTransactionForEveryLaterStatement)
{
    enum Kind
    {
        Deadlock,
        Timeout,
        KeptOpen
    };
    // Code is the error the conflict must raise; ends tells whether the transaction is lost with
    // it and decides what is expected of the later statements.
    struct Case
    {
        const char* name;
        Kind kind;
        int code;
        bool ends;
    };
    // The first and the last case share code 1213 but differ in ends, so the code alone cannot
    // decide whether the transaction is over.
    const std::vector<Case> cases = {
        {"deadlock", Deadlock, 1213, true},
        {"lock wait timeout", Timeout, 1205, true},
        {"conflict that keeps the transaction", KeptOpen, 1213, false},
    };
    // Counts through the shared session, which does not see what the session under test has yet to
    // commit.
    const auto count = [](const char* where) {
        return Conn()
            .SelectValue(QStringLiteral("SELECT COUNT(*) FROM t_conn WHERE ") + QLatin1String(where))
            .toInt();
    };
    // Rows 100 and 101 are there to be locked and stay for all the cases; the cleanup at the start
    // of a round removes only ids below 100.
    Conn().ExecSQL(QStringLiteral("INSERT INTO t_conn VALUES (100, 'x'), (101, 'y')"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Conn().ExecSQL(QStringLiteral("DELETE FROM t_conn WHERE id < 100"));
        TConnection session;
        session.Open(Params());
        // One second keeps the timeout case short. It also limits the deadlock case: the other
        // side has to close the circle within that second, or the session gets 1205 instead of
        // 1213.
        session.ExecSQL(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1"));
        TConnection other;
        other.Open(Params());
        std::thread otherSide;
        // Held in an optional so that its destructor can be run at a chosen point further down,
        // before the session is used again. Being declared after session, it is also destroyed
        // before it if an assertion leaves the test early.
        std::optional<TTransaction> tx;
        tx.emplace(session);
        // Work done before the conflict: it must vanish where the transaction ends and survive
        // where it is kept.
        session.ExecSQL(QStringLiteral("INSERT INTO t_conn VALUES (1, 'vorher')"));
        // A named lock belongs to the session and not to the transaction, so no rollback releases
        // it and it needs a statement of its own later.
        ASSERT_EQ(session.SelectValue(QStringLiteral("SELECT GET_LOCK('qv_test_conflict', 0)")).toInt(), 1);
        int code = 0;
        QString message;
        try {
            switch (c.kind) {
            case Deadlock:
                // The other transaction is the heavier one: the server undoes this one.
                session.ExecSQL(QStringLiteral("SELECT id FROM t_conn WHERE id = 100 FOR UPDATE"));
                // The circle is built in a fixed order: the session holds row 100, the other side
                // takes 101, the session then waits for 101, and last the other side asks for 100.
                other.ExecSQL(QStringLiteral("START TRANSACTION"));
                // Adds 300 rows with ids 1001 to 1300. InnoDB tends to undo the transaction that
                // changed fewer rows, here the session with its single insert.
                other.ExecSQL(
                    QStringLiteral("INSERT INTO t_conn SELECT seq + 1000, 'Ballast' FROM seq_1_to_300"));
                other.ExecSQL(QStringLiteral("SELECT id FROM t_conn WHERE id = 101 FOR UPDATE"));
                // From here on the thread alone uses other, until it is joined. The id is copied
                // in beforehand, as the main thread will be blocked inside the session.
                otherSide = std::thread([&other, waiter = session.ThreadId()] {
                    const QString waits = QStringLiteral("SELECT COUNT(*) FROM information_schema.INNODB_TRX "
                                                         "WHERE trx_mysql_thread_id = %1 AND trx_state = "
                                                         "'LOCK WAIT'")
                                              .arg(waiter);
                    try {
                        // Asking for row 100 too early would make this side wait without a circle,
                        // so it first looks for the session in LOCK WAIT. InnoDB refreshes this
                        // view only if it was not read for about 0.1 seconds, so polling faster
                        // than the 150 ms pause could keep showing old data.
                        for (int i = 0; i < 100 && other.SelectValue(waits).toInt() == 0; ++i)
                            std::this_thread::sleep_for(std::chrono::milliseconds(150));
                        // Closes the circle. Once the server has undone the session, row 100 is
                        // free, this statement returns and the rollback removes the 300 rows.
                        other.ExecSQL(QStringLiteral("SELECT id FROM t_conn WHERE id = 100 FOR UPDATE"));
                        other.ExecSQL(QStringLiteral("ROLLBACK"));
                    } catch (const EDatabaseError&) {
                        // Undone itself: the case then finds no deadlock of the session.
                    }
                });
                // Blocks the main thread until the server chooses which side to undo.
                session.ExecSQL(QStringLiteral("SELECT id FROM t_conn WHERE id = 101 FOR UPDATE"));
                break;
            case Timeout:
                other.ExecSQL(QStringLiteral("START TRANSACTION"));
                other.ExecSQL(QStringLiteral("SELECT id FROM t_conn WHERE id = 100 FOR UPDATE"));
                // Waits for the row held by other and gives up after the one second set above.
                session.ExecSQL(QStringLiteral("SELECT id FROM t_conn WHERE id = 100 FOR UPDATE"));
                break;
            case KeptOpen:
                // Raises the deadlock code without a real deadlock, so the server's transaction
                // stays open behind the error.
                session.ExecSQL(
                    QStringLiteral("BEGIN NOT ATOMIC SIGNAL SQLSTATE '40001' SET MYSQL_ERRNO = 1213, "
                                   "MESSAGE_TEXT = 'Sperre verweigert'; END"));
                break;
            }
        } catch (const EDatabaseError& e) {
            code = e.NativeError();
            message = e.Message();
        }
        // The thread still works on other, so it has to end before that connection is closed.
        if (otherSide.joinable())
            otherSide.join();
        // Ends the transaction still open on this side in the timeout case, and with it the lock
        // on row 100.
        other.Close();
        EXPECT_EQ(code, c.code);
        // All three cases show the same opening text for the user, even the last, whose server
        // message reads differently.
        EXPECT_TRUE(message.startsWith(QStringLiteral("Die Daten werden gerade an einem anderen Arbeitsplatz "
                                                      "bearbeitet.")))
            << message.toStdString();

        int refused = 0;
        try {
            // After a deadlock the server has no transaction left, so this insert would be
            // committed on its own if it were let through. It has to be refused with the code of
            // the conflict; in the case that keeps the transaction it passes and refused stays 0.
            session.ExecSQL(QStringLiteral("INSERT INTO t_conn VALUES (2, 'danach')"));
        } catch (const EDatabaseError& e) {
            refused = e.NativeError();
        }
        EXPECT_EQ(refused, c.ends ? c.code : 0);
        // Must get through even in a lost transaction, or the lock would stay with the session;
        // the next line asks another session whether it is free.
        EXPECT_NO_THROW(session.ExecSQL(QStringLiteral("DO RELEASE_LOCK('qv_test_conflict')")));
        EXPECT_EQ(Conn().SelectValue(QStringLiteral("SELECT IS_FREE_LOCK('qv_test_conflict')")).toInt(), 1);
        int commit = 0;
        try {
            tx->Commit();
        } catch (const EDatabaseError& e) {
            commit = e.NativeError();
        }
        // A lost transaction raises the original code once more on commit, so a caller that
        // overlooked the first error still learns of it.
        EXPECT_EQ(commit, c.ends ? c.code : 0);
        tx.reset();
        EXPECT_FALSE(session.InTransaction());
        // Kept open, the rows 'vorher' and 'danach' are both committed, hence 2; otherwise neither
        // may remain.
        EXPECT_EQ(count("id < 100"), c.ends ? 0 : 2);
        // None of the 300 added rows may remain, which shows that the other side rolled back.
        EXPECT_EQ(count("id > 1000"), 0);

        // The session goes on as before.
        {
            TTransaction next(session);
            session.ExecSQL(QStringLiteral("INSERT INTO t_conn VALUES (3, 'neu')"));
            next.Commit();
        }
        EXPECT_EQ(count("id = 3"), 1);
    }
}

// A bound shortens the session's wait for a row or a table lock while it lives and gives back the
// wait it found: bounds nest without lengthening an outer one of their kind, a session that waits
// less keeps its wait, and the wait comes back also when a lock wait timeout has ended the
// transaction meanwhile. Each kind bounds its own wait alone.
TEST_F(ConnectionTest, ALockWaitBoundShortensTheWaitAndGivesItBack)
{
    TConnection session;
    session.Open(Params());
    // Asks the server for the value in force, while LockWaitBound() tells what the connection
    // itself has noted; the checks compare both.
    const auto waitOf = [&session](const char* variable) {
        return session.SelectValue(QStringLiteral("SELECT @@SESSION.") + QLatin1String(variable)).toInt();
    };
    const auto setWait = [&session](const char* variable, int seconds) {
        session.ExecSQL(QStringLiteral("SET SESSION %1 = %2").arg(QLatin1String(variable)).arg(seconds));
    };
    const struct
    {
        TLockWait kind;
        const char* variable;
        const char* other;
    } kinds[] = {
        {TLockWait::Rows, "innodb_lock_wait_timeout", "lock_wait_timeout"},
        {TLockWait::Tables, "lock_wait_timeout", "innodb_lock_wait_timeout"},
    };
    // Indexed by the kind, each entry being the opposite one; this holds only while Rows converts
    // to 0 and Tables to 1.
    const TLockWait otherKind[] = {TLockWait::Tables, TLockWait::Rows};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.variable);
        const auto wait = [&] { return waitOf(k.variable); };
        const TLockWait other = otherKind[int(k.kind)];
        // Both waits start at 40, a value that none of the bounds uses, so a wrongly restored or
        // wrongly changed one stands out.
        setWait(k.variable, 40);
        setWait(k.other, 40);
        {
            const TLockWait kind = k.kind;
            const TLockWaitBound outer(session, 3, kind);
            EXPECT_EQ(wait(), 3);
            EXPECT_EQ(session.LockWaitBound(kind), 3);
            EXPECT_EQ(waitOf(k.other), 40);
            // 0 stands for no bound of that kind.
            EXPECT_EQ(session.LockWaitBound(other), 0);
            {
                // Asking for 10 inside a bound of 3 changes nothing: the smaller value stays in
                // force.
                const TLockWaitBound longer(session, 10, kind);
                EXPECT_EQ(wait(), 3);
                EXPECT_EQ(session.LockWaitBound(kind), 3);
            }
            {
                const TLockWaitBound shorter(session, 1, kind);
                EXPECT_EQ(wait(), 1);
            }
            // The inner bound gives back the 3 it found and not the session's original 40.
            EXPECT_EQ(wait(), 3);
            EXPECT_EQ(session.LockWaitBound(kind), 3);
        }
        EXPECT_EQ(wait(), 40);
        EXPECT_EQ(session.LockWaitBound(k.kind), 0);

        // Now the session waits less than the bound allows: 2 against 3. The bound must not
        // lengthen that, and its end must leave the 2 in place.
        setWait(k.variable, 2);
        {
            const TLockWaitBound bound(session, 3, k.kind);
            EXPECT_EQ(wait(), 2);
        }
        EXPECT_EQ(wait(), 2);
    }

    // Both waits come back after a row lock's timeout has ended the transaction.
    setWait("innodb_lock_wait_timeout", 40);
    setWait("lock_wait_timeout", 40);
    // Written by the shared session and so committed at once, which lets other lock the row and
    // session wait for it.
    Conn().ExecSQL(QStringLiteral("INSERT INTO t_conn VALUES (1, 'x')"));
    TConnection other;
    other.Open(Params());
    other.ExecSQL(QStringLiteral("START TRANSACTION"));
    other.ExecSQL(QStringLiteral("SELECT id FROM t_conn WHERE id = 1 FOR UPDATE"));
    {
        TTransaction tx(session);
        {
            // Both bounds end inside the transaction that the timeout has cost. Resetting the
            // waits takes statements, so these must get through although ordinary ones are refused
            // there.
            const TLockWaitBound tables(session, 2, TLockWait::Tables);
            const TLockWaitBound rows(session, 1);
            EXPECT_THROW(session.ExecSQL(QStringLiteral("UPDATE t_conn SET txt = 'y' WHERE id = 1")),
                         EDatabaseError);
            EXPECT_TRUE(session.TransactionLost());
        }
        // The update never took place, so the commit has to raise; tx then leaves its scope with
        // nothing to undo.
        EXPECT_THROW(tx.Commit(), EDatabaseError);
    }
    other.ExecSQL(QStringLiteral("ROLLBACK"));
    EXPECT_EQ(waitOf("innodb_lock_wait_timeout"), 40);
    EXPECT_EQ(waitOf("lock_wait_timeout"), 40);
}

TEST_F(ConnectionTest, ServerValuesArriveTyped)
{
    struct Case
    {
        const char* expr;
        QVariant expected;
    };
    // Pairs an SQL expression with the value and type it must arrive as. A fraction is cut to
    // milliseconds, .1234 becoming 123, DECIMAL arrives as a double, and a null QVariant stands
    // for anything that has no value of its type.
    const Case cases[] = {
        {"CAST('2020-02-29' AS DATE)", QDate(2020, 2, 29)},
        {"CAST('2020-02-29 13:45:10' AS DATETIME)", QDateTime(QDate(2020, 2, 29), QTime(13, 45, 10))},
        {"CAST('2020-02-29 13:45:10.1234' AS DATETIME(4))",
         QDateTime(QDate(2020, 2, 29), QTime(13, 45, 10, 123))},
        {"CAST('08:30:05' AS TIME)", QTime(8, 30, 5)},
        {"CAST('100:00:00' AS TIME)", QVariant()}, // a duration, not a time of day
        {"CAST(NULL AS DATE)", QVariant()},
        {"CAST(-5 AS SIGNED)", QVariant(qlonglong(-5))},
        {"CAST(12.50 AS DECIMAL(12,2))", QVariant(12.5)},
        {"_utf8mb4'Grüße 😀'", QStringLiteral("Grüße 😀")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        const QVariant v = Conn().SelectValue(QStringLiteral("SELECT ") + QString::fromUtf8(c.expr));
        EXPECT_EQ(v.isNull(), c.expected.isNull());
        if (!c.expected.isNull()) {
            // Compared separately because QVariant treats numbers of different types as equal: an
            // int 5 would pass for a qlonglong 5.
            EXPECT_EQ(v.typeId(), c.expected.typeId());
            EXPECT_EQ(v, c.expected);
        }
    }
}

// The hand-written readers of the server's text forms give what the general parsers give, and
// refuse what they cannot read (which then takes the general path).
TEST(ServerText, NumbersAndDaysReadAsTheGeneralParsersReadThem)
{
    // Includes numbers of 18 digits, with and without a minus, and one of 19. The last would still
    // fit into 64 bits but is refused: 18 digits always fit, so that limit alone rules out an
    // overflow.
    const char* const integers[] = {
        "0", "7",   "-5",  "00042", "123456789012345678", "-123456789012345678", "1234567890123456789", "",
        "-", "12a", "1.5", "+3"};
    for (const char* text : integers) {
        SCOPED_TRACE(text);
        const QByteArray t(text);
        bool ok = false;
        const qint64 expected = t.toLongLong(&ok);
        qint64 n = 0;
        const bool read = TConnection::ParseInteger(t.constData(), t.size(), n);
        // The value is compared only if the parser accepted the text; whether it should have done
        // so is checked separately.
        if (read) {
            EXPECT_EQ(n, expected);
        }
        // Only digits with an optional minus and at most 18 of them; the rest is refused.
        EXPECT_EQ(read, ok && !t.startsWith('+') && t.size() - (t.startsWith('-') ? 1 : 0) <= 18);
    }
    // Covers a missing digit before or after the point, several points and a comma. The longest
    // accepted numbers have 15 digits, such as 1234567890123.45.
    const char* const decimals[] = {"0",
                                    "10.10",
                                    "-0.5",
                                    ".5",
                                    "5.",
                                    "33333.3333",
                                    "0.1",
                                    "-123456789.012345",
                                    "1234567890123.45",
                                    "1234567890123456",
                                    "1e5",
                                    "",
                                    "-",
                                    "1.2.3",
                                    "1,5"};
    for (const char* text : decimals) {
        SCOPED_TRACE(text);
        const QByteArray t(text);
        bool ok = false;
        const double expected = t.toDouble(&ok);
        double d = 0;
        const bool read = TConnection::ParseDecimal(t.constData(), t.size(), d);
        if (read) {
            EXPECT_EQ(d, expected); // the same double, not merely a close one
        }
        EXPECT_EQ(read, ok && !t.contains('e') && t != "1234567890123456");
    }
    // The text, whether it is to be read with a time of day, whether it must be accepted, and the
    // expected parts, which stay zero and unused for a refused text.
    struct Day
    {
        const char* text;
        bool withTime;
        bool valid;
        int y, m, d, h, mi, s, ms;
    };
    // Tries leap days, months that are too short, zero dates and letters among the digits. A
    // fraction counts by its place, so .5 is 500 ms, and surplus digits are cut: rounding .999999
    // up would carry the last moment of 9999 into the next year.
    const Day days[] = {
        {"2024-02-29", false, true, 2024, 2, 29, 0, 0, 0, 0},
        {"2023-02-29", false, false, 0, 0, 0, 0, 0, 0, 0},
        {"2024-04-31", false, false, 0, 0, 0, 0, 0, 0, 0},
        {"2024-12-31", false, true, 2024, 12, 31, 0, 0, 0, 0},
        {"0000-00-00", false, false, 0, 0, 0, 0, 0, 0, 0},
        {"0001-01-01", false, true, 1, 1, 1, 0, 0, 0, 0},
        {"2024-13-01", false, false, 0, 0, 0, 0, 0, 0, 0},
        {"2024-0a-01", false, false, 0, 0, 0, 0, 0, 0, 0},
        {"1899-12-30 00:00:00", true, true, 1899, 12, 30, 0, 0, 0, 0},
        {"1850-01-01 12:00:00", true, true, 1850, 1, 1, 12, 0, 0, 0},
        {"2024-03-31 02:30:00.250", true, true, 2024, 3, 31, 2, 30, 0, 250},
        {"2024-03-31 02:30:00.5", true, true, 2024, 3, 31, 2, 30, 0, 500},
        {"9999-12-31 23:59:59.999999", true, true, 9999, 12, 31, 23, 59, 59, 999},
        {"2024-03-31 24:00:00", true, false, 0, 0, 0, 0, 0, 0, 0},
        {"2024-03-31 12:6x:00", true, false, 0, 0, 0, 0, 0, 0, 0},
        {"0000-00-00 00:00:00", true, false, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Day& c : days) {
        SCOPED_TRACE(c.text);
        double v = 0;
        const bool read = TConnection::ParseDayCount(c.text, qstrlen(c.text), c.withTime, v);
        // Stops here on a mismatch, since v has no meaning for a refused text.
        ASSERT_EQ(read, c.valid);
        if (c.valid) {
            TDateTime expected = 0;
            ASSERT_TRUE(TryEncodeDateTime(c.y, c.m, c.d, c.h, c.mi, c.s, c.ms, expected));
            // Exact equality is intended: a date read from the server must equal the same date
            // encoded in the program.
            EXPECT_EQ(v, expected);
        }
    }
}

namespace {

// Encodes a code point up to 0xFFFF in one, two or three bytes: 0xFC gives C3 BC, 0x20AC gives E2
// 82 AC. Surrogates are encoded as well, without complaint, which yields invalid UTF-8 for the
// decoder to refuse.
QByteArray utf8Of(char32_t cp)
{
    QByteArray b;
    if (cp < 0x80) {
        b += char(cp);
    } else if (cp < 0x800) {
        b += char(0xC0 | (cp >> 6));
        b += char(0x80 | (cp & 0x3F));
    } else {
        b += char(0xE0 | (cp >> 12));
        b += char(0x80 | ((cp >> 6) & 0x3F));
        b += char(0x80 | (cp & 0x3F));
    }
    return b;
}

// Decodes as the dataset does; a refused text goes to QString::fromUtf8.
std::optional<QString> decoded(const QByteArray& text)
{
    // As many UTF-16 units as there are bytes is always enough room, since no UTF-8 sequence
    // decodes to more units than it has bytes.
    QString out(text.size(), Qt::Uninitialized);
    const qsizetype n =
        TConnection::DecodeUtf8(text.constData(), text.size(), reinterpret_cast<char16_t*>(out.data()));
    // A negative result means refused, and whatever was written to out by then is thrown away.
    if (n < 0)
        return std::nullopt;
    // Cuts the unused rest: the two bytes of "ü" reserve two units but fill one.
    out.truncate(n);
    return out;
}

} // namespace

TEST(ServerText, Utf8DecodesEveryCharacterOfTheBasicPlaneAsQtDoes)
{
    // Each character alone, and between runs of ASCII long enough for the eight-byte steps.
    int refused = 0;
    for (char32_t cp = 1; cp <= 0xFFFF; ++cp) {
        const QByteArray one = utf8Of(cp);
        // "Hauptstr" is exactly eight bytes, so the character starts right after a full step, and
        // the 13 bytes behind it leave room for another step and a remainder.
        for (const QByteArray& text : {one, QByteArray("Hauptstr") + one + QByteArray("asse 12345678")}) {
            const std::optional<QString> s = decoded(text);
            if (!s) {
                // Counted for both texts, so a character refused alone but accepted between ASCII,
                // or the reverse, upsets the total below.
                ++refused;
                continue;
            }
            ASSERT_EQ(*s, QString::fromUtf8(text)) << "U+" << std::hex << unsigned(cp);
        }
        // Everything but surrogates, non-characters and the byte order mark is decoded here.
        const bool special =
            (cp >= 0xD800 && cp < 0xE000) || (cp >= 0xFDD0 && cp < 0xFDF0) || cp == 0xFEFF || cp >= 0xFFFE;
        ASSERT_EQ(decoded(one).has_value(), !special) << "U+" << std::hex << unsigned(cp);
    }
    // 2048 surrogates, 32 and 2 non-characters and the byte order mark make 2083, and two texts
    // each make 4166.
    EXPECT_EQ(refused, 2 * (0x800 + 0x20 + 1 + 2));

    // Malformed and longer sequences are left to Qt's own repair.
    const char* const malformed[] = {"\x80",
                                     "ab\xC3",
                                     "\xC3\x28",
                                     "\xC0\xAF",
                                     "\xE0\x80\xAF",
                                     "\xE2\x82",
                                     "\xF0\x9F\x98\x80",
                                     "\xF8\x88\x80\x80\x80",
                                     "\xFF",
                                     "abcdefgh\xC3\xA4"
                                     "\xE2\x28\xA1"};
    // The list also has a valid four-byte emoji, which lies beyond the basic plane, and a text
    // whose first ten bytes are fine: one bad sequence at the end refuses the whole.
    for (const char* text : malformed) {
        SCOPED_TRACE(QByteArray(text).toHex().toStdString());
        EXPECT_FALSE(decoded(QByteArray(text)).has_value());
    }
    // An empty text is not refused: it decodes to zero units and gives an empty string.
    EXPECT_EQ(decoded(QByteArray()), QString());
}
