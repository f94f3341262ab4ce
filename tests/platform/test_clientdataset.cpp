/*
 * Exercises a client-side dataset that loads rows from a query through a provider, logs edits
 * locally and writes them back on ApplyUpdates. The fixture wires query, provider and dataset
 * together over a table of three known rows; the tests edit the dataset, apply, and then compare
 * the change log with what a direct count finds in the database. A BeforeUpdateRecord handler can
 * take over the writing of a row, refuse it by throwing, or be left out so that the provider
 * writes. Two further tests use in-memory tables without a database.
 */
#include "platform/adoquery.h"
#include "platform/clientdataset.h"
#include "support/dbfixture.h"

namespace {

class ClientDataSetTest : public DbTest
{
protected:
    // The base setup comes first because the statements below need its connection. The table may
    // already exist, so it is emptied before the three rows go in. Their order by Kontakt_ID
    // matters to the tests, which reach rows by position: KO00000001 first, KO00000003 last.
    void SetUp() override
    {
        DbTest::SetUp();
        Conn().ExecSQL(
            QStringLiteral("CREATE TABLE IF NOT EXISTS t_kontakt (Kontakt_ID CHAR(10) PRIMARY KEY, "
                           "Kontaktart_ID SMALLINT NOT NULL, Kontakt VARCHAR(60) NOT NULL, "
                           "Bemerkungen VARCHAR(100) NULL) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"));
        Conn().ExecSQL(QStringLiteral("DELETE FROM t_kontakt"));
        Conn().ExecSQL(
            QStringLiteral("INSERT INTO t_kontakt VALUES ('KO00000001',1,'0301234',NULL),"
                           "('KO00000002',3,'a@b.de','privat'),('KO00000003',1,'0405678','Büro')"));
        query.SQL.Add(QStringLiteral("SELECT * FROM t_kontakt ORDER BY Kontakt_ID"));
        provider.DataSet = &query;
        cds.SetProvider(&provider);
    }
    // The condition is pasted into the SQL as it stands, so "1" counts the whole table. The count
    // comes from the server and not from the dataset, so edits that are merely logged do not show
    // in it.
    int dbCount(const QString& where)
    {
        return Conn().SelectValue(QStringLiteral("SELECT COUNT(*) FROM t_kontakt WHERE ") + where).toInt();
    }

    // The declaration order matters: members are destroyed in reverse, so the dataset goes before
    // the provider it uses, and the provider before the query it points to.
    TADOQuery query{&Conn()};
    TDataSetProvider provider;
    TClientDataSet cds;
};

} // namespace

TEST_F(ClientDataSetTest, OpensFromTheProviderAndKeepsRowsAfterTheSourceCloses)
{
    query.Open();
    cds.Open();
    // Closing the source here shows that the dataset holds its own copy of the rows; what follows
    // reads without the query.
    query.Close();
    EXPECT_EQ(cds.RecordCount(), 3);
    EXPECT_EQ(cds.FieldByName(QStringLiteral("Kontaktart_ID")).DataType(), ftSmallint);
    cds.Last();
    EXPECT_EQ(cds.FieldByName(QStringLiteral("Bemerkungen")).AsString(), QStringLiteral("Büro"));
    EXPECT_EQ(cds.ChangeCount(), 0);
}

TEST_F(ClientDataSetTest, HandlerSeesOldAndNewValuesOfEachChangedRow)
{
    query.Open();
    cds.Open();
    // One entry per handler call, collected so that the order and the values can be checked once
    // the apply is over.
    struct Seen
    {
        TUpdateKind kind;
        QString id;
        QVariant oldKontakt, newKontakt, newBemerkung;
    };
    std::vector<Seen> seen;
    provider.BeforeUpdateRecord = [&](TDataSetProvider&, TDataSet&, TDataSet& delta, TUpdateKind kind,
                                      bool& applied) {
        const TField& id = delta.FieldByName(QStringLiteral("Kontakt_ID"));
        seen.push_back({kind, id.AsString(), delta.FieldByName(QStringLiteral("Kontakt")).OldValue(),
                        delta.FieldByName(QStringLiteral("Kontakt")).NewValue(),
                        delta.FieldByName(QStringLiteral("Bemerkungen")).NewValue()});
        // Setting applied tells the provider that the row is dealt with, so it writes nothing
        // itself. That is why the table still has three rows at the end, despite a delete and an
        // insert.
        applied = true;
    };
    // Opening leaves the cursor on the first row, so this edits KO00000001, and the Next() below
    // leads to the delete of KO00000002.
    cds.Edit();
    cds.FieldByName(QStringLiteral("Kontakt")).SetAsString(QStringLiteral("030999"));
    cds.Post();
    EXPECT_EQ(cds.UpdateStatus(), usModified);
    cds.Next();
    cds.Delete();
    // Three values for four columns: they fill the fields from the left and Bemerkungen stays
    // without one.
    cds.AppendRecord({QStringLiteral("KO00000009"), 4, QStringLiteral("skype")});
    // The log counts changed rows: one modified, one deleted, one inserted.
    EXPECT_EQ(cds.ChangeCount(), 3);

    EXPECT_EQ(cds.ApplyUpdates(0), 0);
    EXPECT_EQ(cds.ChangeCount(), 0);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].kind, ukModify);
    EXPECT_EQ(seen[0].oldKontakt.toString(), QStringLiteral("0301234"));
    EXPECT_EQ(seen[0].newKontakt.toString(), QStringLiteral("030999"));
    // An unassigned new value means that the field was not touched, so a handler can leave that
    // column out of its UPDATE.
    EXPECT_FALSE(VarIsAssigned(seen[0].newBemerkung)); // unchanged
    EXPECT_EQ(seen[1].kind, ukDelete);
    EXPECT_EQ(seen[1].id, QStringLiteral("KO00000002"));
    EXPECT_EQ(seen[2].kind, ukInsert);
    // An inserted row has no earlier state, so its old values are unassigned.
    EXPECT_FALSE(VarIsAssigned(seen[2].oldKontakt));
    EXPECT_EQ(seen[2].newKontakt.toString(), QStringLiteral("skype"));
    // The handler marked everything as applied: the database is untouched.
    EXPECT_EQ(dbCount(QStringLiteral("1")), 3);
}

TEST_F(ClientDataSetTest, FailedRowsStayInTheChangeLog)
{
    query.Open();
    cds.Open();
    provider.BeforeUpdateRecord = [&](TDataSetProvider&, TDataSet&, TDataSet& delta, TUpdateKind,
                                      bool& applied) {
        // The middle row is the one refused, so the test also shows that the apply carries on to
        // the row after it.
        if (delta.FieldByName(QStringLiteral("Kontakt_ID")).AsString() == QLatin1String("KO00000002"))
            throw EDatabaseError(QStringLiteral("abgelehnt"));
        const TField& k = delta.FieldByName(QStringLiteral("Kontakt"));
        // The key is taken from the old value, since that is what the database still holds should
        // the key itself have been edited. Passing both strings to one arg() call fills the marks
        // in a single pass, so a "%2" inside the contact text is not replaced.
        Conn().ExecSQL(QStringLiteral("UPDATE t_kontakt SET Kontakt=%1 WHERE Kontakt_ID=%2")
                           .arg(Conn().Literal(k.NewValue()),
                                Conn().Literal(delta.FieldByName(QStringLiteral("Kontakt_ID")).OldValue())));
        applied = true;
    };
    for (cds.First(); !cds.Eof(); cds.Next()) {
        cds.Edit();
        cds.FieldByName(QStringLiteral("Kontakt"))
            .SetAsString(cds.FieldByName(QStringLiteral("Kontakt")).AsString() + QStringLiteral("x"));
        cds.Post();
    }
    // With -1 the error does not stop the apply. The result is the number of failed rows: one of
    // three, while the other two are written and leave the log.
    EXPECT_EQ(cds.ApplyUpdates(-1), 1);
    EXPECT_EQ(cds.ApplyErrors(), QStringList{QStringLiteral("abgelehnt")});
    EXPECT_EQ(cds.ChangeCount(), 1);
    EXPECT_EQ(dbCount(QStringLiteral("Kontakt LIKE '%x'")), 2);
    // The checks below read the current row, so they make sense only if the cursor was really
    // moved to the refused one.
    ASSERT_TRUE(cds.Locate(QStringLiteral("Kontakt_ID"), QStringLiteral("KO00000002")));
    EXPECT_EQ(cds.UpdateStatus(), usModified);
    EXPECT_EQ(cds.FieldByName(QStringLiteral("Kontakt")).AsString(), QStringLiteral("a@b.dex"));
    // Cancelling drops the pending edit and brings back the loaded value, which is also what the
    // database still has.
    cds.CancelUpdates();
    EXPECT_EQ(cds.FieldByName(QStringLiteral("Kontakt")).AsString(), QStringLiteral("a@b.de"));
    EXPECT_EQ(cds.ChangeCount(), 0);
}

// Another session's lock is no failure of a row: the apply stops with the conflict, the rows
// written before it leave the log and the rest stay in it for the caller, which tries the whole
// again or refuses it; counted as a failed row it had been shown as an error and never tried again.
TEST_F(ClientDataSetTest, ALockConflictEndsTheApplyWithTheRestStillLogged)
{
    query.Open();
    cds.Open();
    provider.BeforeUpdateRecord = [&](TDataSetProvider&, TDataSet&, TDataSet& delta, TUpdateKind,
                                      bool& applied) {
        Conn().ExecSQL(QStringLiteral("UPDATE t_kontakt SET Kontakt=%1 WHERE Kontakt_ID=%2")
                           .arg(Conn().Literal(delta.FieldByName(QStringLiteral("Kontakt")).NewValue()),
                                Conn().Literal(delta.FieldByName(QStringLiteral("Kontakt_ID")).OldValue())));
        applied = true;
    };
    for (cds.First(); !cds.Eof(); cds.Next()) {
        cds.Edit();
        cds.FieldByName(QStringLiteral("Kontakt"))
            .SetAsString(cds.FieldByName(QStringLiteral("Kontakt")).AsString() + QStringLiteral("x"));
        cds.Post();
    }
    // A second session locks the middle row and keeps it until its ROLLBACK, so the apply gets
    // through KO00000001 and then waits at KO00000002.
    TConnection other;
    other.Open(Params());
    other.ExecSQL(QStringLiteral("START TRANSACTION"));
    other.Select(QStringLiteral("SELECT 1 FROM t_kontakt WHERE Kontakt_ID='KO00000002' FOR UPDATE"));
    {
        // Limits the wait to one second, and only within this block; the second apply below runs
        // with the session's usual wait again.
        const TLockWaitBound bound(Conn(), 1);
        try {
            cds.ApplyUpdates(-1);
            // Reached only if the apply returned normally. ADD_FAILURE does not leave the test, so
            // the other session still gives up its lock.
            ADD_FAILURE() << "the conflict was counted as a failed row";
        } catch (const EDatabaseError& e) {
            // 1205 is the server's code for a lock wait timeout.
            EXPECT_EQ(e.NativeError(), 1205);
        }
    }
    // The lock has to go before the second apply, which would otherwise run into the same
    // conflict.
    other.ExecSQL(QStringLiteral("ROLLBACK"));
    EXPECT_TRUE(cds.ApplyErrors().isEmpty());
    // One of the three changes was written before the conflict; the blocked row and the one never
    // reached remain.
    EXPECT_EQ(cds.ChangeCount(), 2);
    EXPECT_EQ(dbCount(QStringLiteral("Kontakt LIKE '%x'")), 1);
    // The repeat works on the two logged rows alone, after which the database has the x on all
    // three.
    EXPECT_EQ(cds.ApplyUpdates(-1), 0);
    EXPECT_EQ(dbCount(QStringLiteral("Kontakt LIKE '%x'")), 3);
}

// No handler is set, so modify, delete and insert must all reach the table through the provider's
// own writing.
TEST_F(ClientDataSetTest, UnhandledChangesAreWrittenThroughTheSourceQuery)
{
    query.Open();
    cds.Open();
    cds.Edit();
    cds.FieldByName(QStringLiteral("Bemerkungen")).SetAsString(QStringLiteral("neu"));
    cds.Post();
    cds.Next();
    cds.Delete();
    cds.AppendRecord({QStringLiteral("KO00000010"), 2, QStringLiteral("fax")});
    EXPECT_EQ(cds.ApplyUpdates(0), 0);
    EXPECT_EQ(dbCount(QStringLiteral("Kontakt_ID='KO00000001' AND Bemerkungen='neu'")), 1);
    EXPECT_EQ(dbCount(QStringLiteral("Kontakt_ID='KO00000002'")), 0);
    EXPECT_EQ(dbCount(QStringLiteral("Kontakt_ID='KO00000010' AND Kontakt='fax'")), 1);
}

TEST_F(ClientDataSetTest, ResolveToDataSetPostsOnABatchSourceOnly)
{
    // In batch mode the query keeps posted changes to itself. Together with ResolveToDataSet, the
    // apply puts the edit into the open query as a pending change, so the query reports usModified
    // while the table still has the old text.
    query.LockType = ltBatchOptimistic;
    provider.ResolveToDataSet = true;
    query.Open();
    cds.Open();
    cds.Last();
    cds.Edit();
    cds.FieldByName(QStringLiteral("Kontakt")).SetAsString(QStringLiteral("geändert"));
    cds.Post();
    EXPECT_EQ(cds.ApplyUpdates(0), 0);
    ASSERT_TRUE(query.Locate(QStringLiteral("Kontakt_ID"), QStringLiteral("KO00000003")));
    EXPECT_EQ(query.FieldByName(QStringLiteral("Kontakt")).AsString(), QStringLiteral("geändert"));
    EXPECT_EQ(query.UpdateStatus(), usModified);
    // Would be 1 if posting to the query had written through to the server.
    EXPECT_EQ(dbCount(QStringLiteral("Kontakt='geändert'")), 0);
}

TEST(MemTable, OpenWithoutFieldsOrProviderFails)
{
    TMemTable t;
    EXPECT_THROW(t.Open(), EDatabaseError);
    EXPECT_FALSE(t.Active());
}

// Fields added before opening decide which columns the dataset shows: the query delivers four, the
// dataset lists the three defined here. The lookup field has no lookup dataset and names a key
// column that is not among the fields, and opening must cope with both.
TEST_F(ClientDataSetTest, PersistentFieldsPickColumnsAndMustExist)
{
    cds.AddField(QStringLiteral("Kontakt_ID"), ftString, 10);
    cds.AddField(QStringLiteral("Kontakt"), ftString, 60);
    cds.AddLookupField(QStringLiteral("Art"), ftString, 20, QStringLiteral("Kontaktart_ID"), nullptr, {}, {});
    query.Open();
    cds.Open();
    EXPECT_EQ(cds.FieldNames(),
              (QStringList{QStringLiteral("Kontakt_ID"), QStringLiteral("Kontakt"), QStringLiteral("Art")}));
    EXPECT_EQ(cds.FieldByName(QStringLiteral("Kontakt")).AsString(), QStringLiteral("0301234"));
    cds.Close();
    // The query has no such column, so the next Open() must throw and leave the dataset closed
    // instead of showing an empty field.
    cds.AddField(QStringLiteral("Gibtsnicht"), ftString, 10);
    EXPECT_THROW(cds.Open(), EDatabaseError);
    EXPECT_FALSE(cds.Active());
}

TEST(MemTable, CreateAppendAndEmpty)
{
    TClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("Ort_ID"), ftInteger);
    ds.FieldDefs().Add(QStringLiteral("PLZ"), ftString, 6);
    ds.FieldDefs().Add(QStringLiteral("Ort"), ftString, 50);
    // Builds the table from the field definitions and opens it at once, with no provider involved.
    ds.CreateDataSet();
    EXPECT_TRUE(ds.Active());
    EXPECT_TRUE(ds.IsEmpty());
    ds.AppendRecord({1, QStringLiteral("10115"), QStringLiteral("Berlin")});
    ds.Append();
    // Text given to an integer field is converted on the way in: "2" is read back below as the
    // number 2.
    ds.FieldByName(QStringLiteral("Ort_ID")).SetAsString(QStringLiteral("2"));
    ds.FieldByName(QStringLiteral("Ort")).SetAsString(QStringLiteral("Köln"));
    ds.Post();
    EXPECT_EQ(ds.RecordCount(), 2);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Ort_ID")).Value(), QVariant(qlonglong(2)));
    // PLZ was never set in this row, so it must be null and not an empty string.
    EXPECT_TRUE(ds.FieldByName(QStringLiteral("PLZ")).IsNull());
    // Removes the rows but keeps the fields and leaves the table open for new ones.
    ds.EmptyDataSet();
    EXPECT_TRUE(ds.Active());
    EXPECT_EQ(ds.RecordCount(), 0);
}
