#include "platform/transaction.h"
#include "support/dbfixture.h"

#include <errmsg.h>

#include <QDateTime>

#include <chrono>
#include <thread>

namespace {

class ConnectionTest : public DbTest
{
protected:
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
    EXPECT_EQ(mode, QStringLiteral("STRICT_TRANS_TABLES,NO_ENGINE_SUBSTITUTION"));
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
        EXPECT_EQ(e.NativeError(), 1146);
        EXPECT_TRUE(e.Message().contains(QStringLiteral("t_gibt_es_nicht")));
        EXPECT_EQ(e.SQL(), sql);
    }
}

TEST_F(ConnectionTest, StatementHooksRunAroundEveryStatementAlsoOnError)
{
    TConnection c;
    c.Open(Params());
    QStringList log;
    c.BeforeStatement = [&] { log << QStringLiteral("before"); };
    c.AfterStatement = [&] { log << QStringLiteral("after"); };
    c.ExecSQL(QStringLiteral("SELECT 1"));
    EXPECT_THROW(c.ExecSQL(QStringLiteral("SELEKT")), EDatabaseError);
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
    Conn().ExecSQL(QStringLiteral("KILL %1").arg(victim.ThreadId()));
    try {
        victim.SelectValue(QStringLiteral("SELECT 1"));
        FAIL() << "statement on a killed session succeeded";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.NativeError() == CR_SERVER_GONE_ERROR || e.NativeError() == CR_SERVER_LOST)
            << e.NativeError();
    }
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
    const unsigned long id = victim.ThreadId();
    bool seenRunning = false;
    std::thread killer([id, &seenRunning] {
        TConnection k;
        k.Open(Params());
        // Wait until the statement runs, then end the session from outside.
        for (int i = 0; i < 100; ++i) {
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
        k.ExecSQL(QStringLiteral("KILL %1").arg(id));
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(victim.SelectValue(QStringLiteral("SELECT SLEEP(30)")), EDatabaseError);
    killer.join();
    EXPECT_TRUE(seenRunning) << "the statement was not running when the session was killed";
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
    Conn().OnConnectionLost = nullptr;
    EXPECT_FALSE(called);
}

TEST_F(ConnectionTest, LiteralsRoundTripAnyText)
{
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
        Conn().ExecSQL(QStringLiteral("INSERT INTO t_conn VALUES (%1, %2)").arg(++id).arg(Conn().Literal(t)));
        EXPECT_EQ(Conn().SelectValue(QStringLiteral("SELECT txt FROM t_conn WHERE id=%1").arg(id)).toString(),
                  t);
    }
    EXPECT_EQ(Conn().SelectValue(QStringLiteral("SELECT COUNT(*) FROM t_conn")).toInt(), texts.size());
}

TEST_F(ConnectionTest, TransactionRollsBackWhenAnExceptionLeavesItsScope)
{
    try {
        TTransaction tx(Conn());
        Conn().ExecSQL(QStringLiteral("INSERT INTO t_conn VALUES (1, 'a')"));
        throw EDatabaseError(QStringLiteral("Abbruch"));
    } catch (const EDatabaseError&) {
    }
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
        Conn().ExecSQL(QStringLiteral("KILL %1").arg(victim.ThreadId()));
        victim.ExecSQL(QStringLiteral("INSERT INTO t_conn VALUES (10, 'weg')"));
        tx.Commit();
        FAIL() << "a killed session committed";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.NativeError() == 2006 || e.NativeError() == 2013) << e.NativeError();
    }
    EXPECT_GE(lost, 1);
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
        outer.Rollback();
    }
    EXPECT_EQ(Conn().SelectValue(QStringLiteral("SELECT COUNT(*) FROM t_conn")).toInt(), 0);
    EXPECT_FALSE(Conn().InTransaction());

    TTransaction outer(Conn());
    Conn().ExecSQL(QStringLiteral("INSERT INTO t_conn VALUES (3, 'c')"));
    try {
        TTransaction inner(Conn());
        throw EDatabaseError(QStringLiteral("Teil fehlgeschlagen"));
    } catch (const EDatabaseError&) {
    }
    EXPECT_THROW(outer.Commit(), EDatabaseError);
    EXPECT_EQ(Conn().SelectValue(QStringLiteral("SELECT COUNT(*) FROM t_conn")).toInt(), 0);
    EXPECT_FALSE(Conn().InTransaction());
}

TEST_F(ConnectionTest, ServerValuesArriveTyped)
{
    struct Case
    {
        const char* expr;
        QVariant expected;
    };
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
            EXPECT_EQ(v.typeId(), c.expected.typeId());
            EXPECT_EQ(v, c.expected);
        }
    }
}
