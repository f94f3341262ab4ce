/*
 * Stages a lock conflict between two database sessions and checks how the program reports it.
 * THeldRows opens a second session whose transaction keeps rows locked until it rolls back;
 * SomeoneWaits polls the server for a statement stuck meanwhile. TRefusalExpected catches the
 * expected message among the scripted dialogs, and Verify judges what was noted once the action is
 * over.
 */
#include "support/heldrows.h"

#include "support/dbfixture.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

THeldRows::THeldRows(const QString& Select)
{
    m_other.Open(DbTest::Params());
    m_other.ExecSQL(QStringLiteral("START TRANSACTION"));
    m_held = true;
    // A select without rows would leave nothing for the other session to wait on.
    EXPECT_FALSE(m_other.Select(Select + QStringLiteral(" FOR UPDATE")).Rows.isEmpty())
        << "no row held: " << Select.toStdString();
}

THeldRows::~THeldRows()
{
    Release();
}

void THeldRows::Release()
{
    // The flag is cleared first, so the destructor sends no second ROLLBACK after an explicit
    // Release.
    if (std::exchange(m_held, false))
        m_other.ExecSQL(QStringLiteral("ROLLBACK"));
}

bool THeldRows::SomeoneWaits(int WaitMs, int* Polls)
{
    QElapsedTimer waited;
    waited.start();
    do {
        if (Polls)
            ++*Polls;
        // Only statements older than 300 ms count, so WaitMs has to be clearly longer than that.
        if (m_other
                .SelectValue(QStringLiteral(
                    // A statement of another session on this database that has run for a while:
                    // a write kept waiting (an autocommitted one has no transaction of its own
                    // in the server's list of transactions while it waits).
                    "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID <> CONNECTION_ID() "
                    "AND COMMAND = 'Query' AND DB = DATABASE() AND TIME_MS > 300"))
                .toInt() > 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (waited.elapsed() < WaitMs);
    return false;
}

TRefusalExpected::TRefusalExpected(const QString& Text) : m_text(Text)
{
    m_timer.start();
}

TModalResult TRefusalExpected::Message(const TMessageRequest& Request)
{
    if (Request.Text != m_text)
        return ScriptedDialogs::Message(Request);
    // Time, earlier texts and cursor are taken at the first showing only; repeats just raise the
    // count that Verify checks.
    if (m_shown++ == 0) {
        m_elapsed = m_timer.elapsed();
        m_before = Texts();
        m_cursorAtTheMessage = QGuiApplication::overrideCursor() != nullptr;
    }
    m_warning = m_warning && Request.Type == mtWarning;
    return mrOk;
}

void TRefusalExpected::Verify()
{
    EXPECT_EQ(m_shown, 1) << m_text.toStdString();
    EXPECT_TRUE(m_warning);
    EXPECT_LT(m_elapsed, 15000);
    EXPECT_LT(m_timer.elapsed(), 15000) << "the refused action took longer";
    EXPECT_FALSE(m_cursorAtTheMessage);
}
