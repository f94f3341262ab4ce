/*
 * Runs SQL put together line by line through a command and a dataset component, and checks both
 * the text they build and what reaches the database. ValueOf and Rows query systab_global_values
 * themselves on the fixture's connection, so a result is judged by the table and not by the
 * component's own state. The row count in the first test holds only if the table starts empty.
 */
#include "components/ostradevadocommand.h"
#include "components/ostradevadodataset.h"
#include "support/dbfixture.h"

#include <gtest/gtest.h>

namespace {

class AdoComponents : public DbTest
{
protected:
    QString ValueOf(const QString& name)
    {
        return Conn()
            .SelectValue(QStringLiteral("SELECT value FROM systab_global_values WHERE name = '") + name +
                         QStringLiteral("'"))
            .toString();
    }
    int Rows()
    {
        return Conn().SelectValue(QStringLiteral("SELECT COUNT(*) FROM systab_global_values")).toInt();
    }
};

} // namespace

TEST_F(AdoComponents, CommandTextIsBuiltLineByLineAndClearEmptiesIt)
{
    TOstraDevADOCommand cmd(&Conn());
    cmd.SQL().Add(QStringLiteral("INSERT INTO systab_global_values (name, value)"));
    // A line end follows the last line too, so two Add calls give two CR LF pairs.
    EXPECT_EQ(cmd.CommandText, QStringLiteral("INSERT INTO systab_global_values (name, value)\r\n"));
    cmd.SQL().Add(QStringLiteral("VALUES ('a', '1')"));
    EXPECT_EQ(cmd.SQL().CommandText(),
              QStringLiteral("INSERT INTO systab_global_values (name, value)\r\nVALUES ('a', '1')\r\n"));
    EXPECT_EQ(cmd.Execute(), 1);

    // Reused after Clear: a forgotten Add must not run the previous statement again.
    cmd.SQL().Clear();
    EXPECT_EQ(cmd.CommandText, QString());
    // Refused as such, also where the caller holds it as a plain command.
    TADOCommand& plain = cmd;
    try {
        plain.Execute();
        // Reached only if Execute did not throw. ADD_FAILURE records the failure without leaving
        // the test, so the row count below is still checked.
        ADD_FAILURE() << "an empty command ran";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Der Befehl enthält keine SQL-Anweisung"));
    }
    EXPECT_EQ(Rows(), 1);

    cmd.SQL().Add(QStringLiteral("UPDATE systab_global_values SET value = '2'"));
    cmd.SQL().Add(QStringLiteral("WHERE name = 'a'"));
    EXPECT_EQ(cmd.Execute(), 1);
    EXPECT_EQ(ValueOf(QStringLiteral("a")), QStringLiteral("2"));
}

TEST_F(AdoComponents, BatchOptimisticPostIsWrittenBeforeAfterPost)
{
    Conn().ExecSQL(QStringLiteral("INSERT INTO systab_global_values (name, value) VALUES ('x', 'alt')"));
    for (TLockType lock : {ltBatchOptimistic, ltOptimistic}) {
        TOstraDevADODataSet ds(&Conn());
        ds.SetSQL(
            {QStringLiteral("SELECT name, value, Standort_ID"), QStringLiteral("FROM systab_global_values")});
        EXPECT_EQ(ds.CommandText(),
                  QStringLiteral("SELECT name, value, Standort_ID\r\nFROM systab_global_values\r\n"));
        ds.LockType = lock;
        ds.Open();
        QString seenInAfterPost;
        // Runs inside Post and asks the database, not the dataset: were the change written after
        // the event, the old value would be caught here.
        ds.AfterPost = [&](TDataSet&) { seenInAfterPost = ValueOf(QStringLiteral("x")); };
        ds.Edit();
        // Each pass writes its own text, alt to batch to direkt, so a value left by the pass
        // before cannot satisfy the check.
        const QString value = lock == ltBatchOptimistic ? QStringLiteral("batch") : QStringLiteral("direkt");
        ds.FieldByName(QStringLiteral("value")).SetAsString(value);
        ds.Post();
        EXPECT_EQ(seenInAfterPost, value) << "lock type " << int(lock);
        // No change is left waiting for a later batch update, under ltBatchOptimistic either.
        EXPECT_EQ(ds.UpdateStatus(), usUnmodified);

        // Any change of the lines closes the dataset.
        ds.SQL.Add(QStringLiteral("WHERE name = 'x'"));
        EXPECT_FALSE(ds.Active());
        EXPECT_TRUE(ds.CommandText().endsWith(QStringLiteral("WHERE name = 'x'\r\n")));
    }
}

TEST(SubSelectColumn, FormatsAnAliasedSubQuery)
{
    // The leading comma lets the result directly follow another column of a select list.
    EXPECT_EQ(SubSelectColumn(QStringLiteral("SELECT COUNT(*) FROM t"), QStringLiteral("n")),
              QStringLiteral(",(SELECT COUNT(*) FROM t) n"));
}
