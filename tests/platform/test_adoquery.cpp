/*
 * Checks TADOQuery and, briefly, TADOCommand against a live MySQL-type server, comparing what the
 * dataset shows with what the tables hold. Each test starts from the same three customers, which
 * the fixture writes before it hands over a query that is filled with SQL but still closed. A test
 * then opens the query, moves, edits and posts, and reads the result back with plain SQL past the
 * dataset, so that a change kept only locally cannot pass for a written one. The cases cover
 * direct and batch writing, key rules, filtering, streaming and lost connections. Expected ids,
 * counts and texts are literals, so a change to the starting rows touches many tests.
 */
#include "platform/adoquery.h"
#include "support/dbfixture.h"

#include <QDate>

namespace {

// Fixture with one connection, shared by the query under test and the checks, and a query whose
// columns are partly renamed, so that writing back has to find the real column behind an alias.
class AdoQueryTest : public DbTest
{
protected:
    void SetUp() override
    {
        // Has to come first: the statements below already need the connection.
        DbTest::SetUp();
        // The table may be there from an earlier test, hence IF NOT EXISTS here and the emptying
        // below. Only name is NOT NULL; the tests on failing writes rely on that.
        Conn().ExecSQL(QStringLiteral("CREATE TABLE IF NOT EXISTS t_kunde (id INT AUTO_INCREMENT PRIMARY "
                                      "KEY, name VARCHAR(50) NOT NULL, "
                                      "ort VARCHAR(50) NULL, geb DATE NULL, betrag DECIMAL(12,2) NULL) "
                                      "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"));
        Conn().ExecSQL(
            QStringLiteral("CREATE TABLE IF NOT EXISTS t_ort (plz CHAR(5) PRIMARY KEY, ort VARCHAR(50)) "
                           "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"));
        Conn().ExecSQL(QStringLiteral("DELETE FROM t_kunde"));
        // DELETE leaves the counter where it was. Setting it back gives the rows below the ids 1,
        // 2 and 3, which the tests use as literals. It has to follow the DELETE, since InnoDB does
        // not set the counter below the highest id still present.
        Conn().ExecSQL(QStringLiteral("ALTER TABLE t_kunde AUTO_INCREMENT=1"));
        Conn().ExecSQL(QStringLiteral("DELETE FROM t_ort"));
        // Schulz, id 2, has neither date nor amount and serves as the NULL case. Müller and Meier
        // share Berlin, so a filter on the town finds more than one row.
        Conn().ExecSQL(QStringLiteral("INSERT INTO t_kunde (name, ort, geb, betrag) VALUES "
                                      "('Müller','Berlin','1970-05-01',10.50),('Schulz','Köln',NULL,NULL),"
                                      "('Meier','Berlin','1980-01-31',3)"));
        // Kunden_ID and Nachname are renamed with AS, Wohnort without it, and geb and betrag keep
        // their names. The text goes in as two lines because the first test checks how lines are
        // joined.
        q.SQL.Add(
            QStringLiteral("SELECT k.id AS Kunden_ID, k.name AS Nachname, k.ort Wohnort, k.geb, k.betrag"));
        q.SQL.Add(QStringLiteral("FROM t_kunde k ORDER BY k.id"));
    }
    // Asks the server on the fixture's own session, so the answer shows what was written and not
    // what q holds in memory.
    QVariant dbValue(const QString& sql) { return Conn().SelectValue(sql); }

    // Built with the fixture object, before SetUp runs, so Conn() must already return the lasting
    // connection object at that time, even if it is not open yet.
    TADOQuery q{&Conn()};
};

} // namespace

TEST_F(AdoQueryTest, SqlLinesAreJoinedWithCrLfAndAChangeClosesTheQuery)
{
    // The last line gets its CR LF as well, so the text ends in a line break.
    EXPECT_EQ(q.CommandText(),
              QStringLiteral("SELECT k.id AS Kunden_ID, k.name AS Nachname, k.ort Wohnort, k.geb, "
                             "k.betrag\r\nFROM t_kunde k ORDER BY k.id\r\n"));
    q.Open();
    EXPECT_TRUE(q.Active());
    // The added line becomes a third line of the statement. The open result no longer fits the
    // text, so the query closes, and the next Open gives one row instead of three.
    q.SQL.Add(QStringLiteral("LIMIT 1"));
    EXPECT_FALSE(q.Active());
    q.Open();
    EXPECT_EQ(q.RecordCount(), 1);
}

TEST_F(AdoQueryTest, OpenGivesTypedFieldsAndNavigation)
{
    q.Open();
    ASSERT_EQ(q.FieldCount(), 5);
    // Asked for in lower case although the alias is Kunden_ID: names are found without regard to
    // case.
    EXPECT_EQ(q.FieldByName(QStringLiteral("kunden_id")).DataType(), ftAutoInc);
    EXPECT_EQ(q.FieldByName(QStringLiteral("Nachname")).DataType(), ftString);
    EXPECT_EQ(q.FieldByName(QStringLiteral("Nachname")).Size(), 50);
    EXPECT_EQ(q.FieldByName(QStringLiteral("geb")).DataType(), ftDate);
    EXPECT_EQ(q.FieldByName(QStringLiteral("betrag")).DataType(), ftBCD);
    EXPECT_EQ(q.RecordCount(), 3);
    EXPECT_TRUE(q.Bof());
    EXPECT_EQ(q.FieldByName(QStringLiteral("Nachname")).AsString(), QStringLiteral("Müller"));
    // Text follows the German form, with a decimal comma and no trailing zero: the stored 10.50
    // reads as 10,5.
    EXPECT_EQ(q.FieldByName(QStringLiteral("betrag")).AsString(), QStringLiteral("10,5"));
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("betrag")).AsFloat(), 10.5);
    EXPECT_EQ(q.FieldByName(QStringLiteral("geb")).AsString(), QStringLiteral("01.05.1970"));
    // Dates count in days from 30.12.1899. 01.01.1970 is day 25569, and the 120 days of January to
    // April lead to 25689.
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("geb")).AsDateTime(), 25689.0);
    q.Next();
    // Row 2 holds NULL in both columns. The typed reads give 0 and do not throw, so only IsNull
    // tells a NULL from a real zero.
    EXPECT_TRUE(q.FieldByName(QStringLiteral("geb")).IsNull());
    EXPECT_EQ(q.FieldByName(QStringLiteral("geb")).AsDateTime(), 0.0);
    EXPECT_EQ(q.FieldByName(QStringLiteral("betrag")).AsInteger(), 0);
    q.Next();
    // The first step reaches row 3, this one runs past it. Eof turns true while RecNo stays on the
    // last row.
    q.Next();
    EXPECT_TRUE(q.Eof());
    EXPECT_EQ(q.RecNo(), 3);
    // The two lookups differ for an unknown name: FieldByName throws, FindField returns null,
    // which its caller has to check.
    EXPECT_THROW(q.FieldByName(QStringLiteral("nichtda")), EDatabaseError);
    EXPECT_EQ(q.FindField(QStringLiteral("nichtda")), nullptr);
}

TEST_F(AdoQueryTest, EditedRowIsWrittenBackThroughAliasedColumnsOnlyChangedColumns)
{
    q.Open();
    q.Next();
    q.Edit();
    EXPECT_EQ(q.State(), dsEdit);
    q.FieldByName(QStringLiteral("Wohnort")).SetAsString(QStringLiteral("Düsseldorf"));
    // Until the Post the field keeps both values, the fetched one and the entered one.
    EXPECT_EQ(q.FieldByName(QStringLiteral("Wohnort")).OldValue().toString(), QStringLiteral("Köln"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("Wohnort")).NewValue().toString(), QStringLiteral("Düsseldorf"));
    EXPECT_TRUE(q.Modified());
    // Another session changes a column we did not touch; our UPDATE must leave it alone.
    TConnection other;
    other.Open(Params());
    other.ExecSQL(QStringLiteral("UPDATE t_kunde SET name='Schulze' WHERE id=2"));
    // The UPDATE may name only ort, found through the alias Wohnort. If it wrote the whole row,
    // the fetched name Schulz would overwrite the Schulze that the other session has just stored.
    q.Post();
    EXPECT_EQ(q.State(), dsBrowse);
    EXPECT_EQ(dbValue(QStringLiteral("SELECT ort FROM t_kunde WHERE id=2")).toString(),
              QStringLiteral("Düsseldorf"));
    EXPECT_EQ(dbValue(QStringLiteral("SELECT name FROM t_kunde WHERE id=2")).toString(),
              QStringLiteral("Schulze"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("Wohnort")).AsString(), QStringLiteral("Düsseldorf"));
}

TEST_F(AdoQueryTest, InsertedRowIsWrittenAndGetsItsAutoIncrementKey)
{
    q.Open();
    q.Append();
    q.FieldByName(QStringLiteral("Nachname")).SetAsString(QStringLiteral("Neu"));
    // Entered as a user types it: day first, and a decimal comma in the amount below. The server
    // must end up with 2001-12-24 and 7.25.
    q.FieldByName(QStringLiteral("geb")).SetAsString(QStringLiteral("24.12.2001"));
    q.FieldByName(QStringLiteral("betrag")).SetAsString(QStringLiteral("7,25"));
    q.Post();
    // The key was never set; Post fetches it from the server. Ids 1 to 3 are taken, so the new row
    // gets 4.
    EXPECT_EQ(q.FieldByName(QStringLiteral("Kunden_ID")).AsInteger(), 4);
    EXPECT_EQ(q.RecordCount(), 4);
    EXPECT_EQ(q.RecNo(), 4);
    const TSqlRows rows =
        Conn().Select(QStringLiteral("SELECT name, ort, geb, betrag FROM t_kunde WHERE id=4"));
    ASSERT_EQ(rows.Rows.size(), 1);
    EXPECT_EQ(rows.Rows[0][0].toString(), QStringLiteral("Neu"));
    // A field nobody filled goes in as NULL, not as an empty text.
    EXPECT_TRUE(rows.Rows[0][1].isNull());
    EXPECT_EQ(rows.Rows[0][2].toDate(), QDate(2001, 12, 24));
    EXPECT_DOUBLE_EQ(rows.Rows[0][3].toDouble(), 7.25);
}

TEST_F(AdoQueryTest, FailedWriteKeepsTheEditAndDeleteWritesBack)
{
    q.Open();
    q.Edit();
    q.FieldByName(QStringLiteral("Nachname")).Clear(); // NOT NULL column
    EXPECT_THROW(q.Post(), EDatabaseError);
    // A refused Post leaves the dataset in edit state with the entry intact, so the caller can
    // correct it or call Cancel, which brings the fetched value back.
    EXPECT_EQ(q.State(), dsEdit);
    q.Cancel();
    EXPECT_EQ(q.FieldByName(QStringLiteral("Nachname")).AsString(), QStringLiteral("Müller"));

    // Removed behind the dataset's back: q still shows row 1, but its UPDATE will find no row.
    // That must be an error, or the entry would be lost unnoticed.
    Conn().ExecSQL(QStringLiteral("DELETE FROM t_kunde WHERE id=1"));
    q.Edit();
    q.FieldByName(QStringLiteral("Wohnort")).SetAsString(QStringLiteral("X"));
    EXPECT_THROW(q.Post(), EDatabaseError); // the row is gone on the server

    q.Cancel();
    q.Next();
    q.Delete();
    // The server lost id 1 to the statement above and id 2 to Delete, so one row is left. The
    // dataset knows only of its own Delete and still counts Müller and Meier; the cursor moves on
    // to the row after the deleted one.
    EXPECT_EQ(dbValue(QStringLiteral("SELECT COUNT(*) FROM t_kunde")).toInt(), 1);
    EXPECT_EQ(q.RecordCount(), 2);
    EXPECT_EQ(q.FieldByName(QStringLiteral("Nachname")).AsString(), QStringLiteral("Meier"));
}

TEST_F(AdoQueryTest, QueryWithoutKeyOrTableRefusesToWrite)
{
    q.LockType = ltReadOnly;
    q.Open();
    // A read-only query refuses at Edit already, before anything can be entered.
    EXPECT_THROW(q.Edit(), EDatabaseError);
    EXPECT_THROW(q.Delete(), EDatabaseError);
    EXPECT_EQ(q.State(), dsBrowse);
    q.Close();
    q.LockType = ltOptimistic;

    q.SQL.Clear();
    // Without the id column no single row can be addressed. Edit is still allowed here; the
    // refusal comes with Post.
    q.SQL.Add(QStringLiteral("SELECT name, ort FROM t_kunde"));
    q.Open();
    q.Edit();
    q.FieldByName(QStringLiteral("ort")).SetAsString(QStringLiteral("Y"));
    EXPECT_THROW(q.Post(), EDatabaseError);
    q.Cancel();
    EXPECT_EQ(dbValue(QStringLiteral("SELECT COUNT(*) FROM t_kunde WHERE ort='Y'")).toInt(), 0);
}

TEST_F(AdoQueryTest, BatchOptimisticPostStaysLocalAndBeforePostWrites)
{
    q.LockType = ltBatchOptimistic;
    int handlerRuns = 0;
    // In batch mode Post does not write by itself, so this handler stores the one column it cares
    // about with its own statement.
    q.BeforePost = [&](TDataSet& ds) {
        ++handlerRuns;
        TField& f = ds.FieldByName(QStringLiteral("Wohnort"));
        // Old and new value are both still there while BeforePost runs, so an unchanged town
        // causes no statement.
        if (f.NewValue() != f.OldValue())
            Conn().ExecSQL(QStringLiteral("UPDATE t_kunde SET ort=%1 WHERE id=%2")
                               .arg(Conn().Literal(f.AsString()))
                               .arg(ds.FieldByName(QStringLiteral("Kunden_ID")).AsInteger()));
    };
    q.Open();
    q.Edit();
    q.FieldByName(QStringLiteral("Nachname")).SetAsString(QStringLiteral("nur lokal"));
    q.FieldByName(QStringLiteral("Wohnort")).SetAsString(QStringLiteral("Hamm"));
    q.Post();
    EXPECT_EQ(handlerRuns, 1);
    EXPECT_EQ(q.UpdateStatus(), usModified);
    EXPECT_EQ(q.FieldByName(QStringLiteral("Nachname")).AsString(), QStringLiteral("nur lokal"));
    // The two columns part here: the name waits in the dataset, while the town has reached the
    // server through the handler.
    EXPECT_EQ(dbValue(QStringLiteral("SELECT name FROM t_kunde WHERE id=1")).toString(),
              QStringLiteral("Müller"));
    EXPECT_EQ(dbValue(QStringLiteral("SELECT ort FROM t_kunde WHERE id=1")).toString(),
              QStringLiteral("Hamm"));

    // Appended rows stay local too, until UpdateBatch writes the pending changes.
    q.AppendRecord({QVariant(), QStringLiteral("Lokal"), QStringLiteral("Ulm")});
    // The values above go in field order: no key, the name, the town. The server still counts the
    // three rows from SetUp.
    EXPECT_EQ(dbValue(QStringLiteral("SELECT COUNT(*) FROM t_kunde")).toInt(), 3);
    // Taken off so that what arrives next comes from UpdateBatch alone.
    q.BeforePost = nullptr;
    q.UpdateBatch(arAll);
    EXPECT_EQ(q.UpdateStatus(), usUnmodified);
    EXPECT_EQ(dbValue(QStringLiteral("SELECT name FROM t_kunde WHERE id=1")).toString(),
              QStringLiteral("nur lokal"));
    EXPECT_EQ(dbValue(QStringLiteral("SELECT ort FROM t_kunde WHERE name='Lokal'")).toString(),
              QStringLiteral("Ulm"));
}

TEST_F(AdoQueryTest, CancelBatchRestoresFetchedRows)
{
    q.LockType = ltBatchOptimistic;
    q.Open();
    q.Edit();
    q.FieldByName(QStringLiteral("Nachname")).SetAsString(QStringLiteral("geändert"));
    q.Post();
    q.Next();
    q.Delete();
    q.AppendRecord({QVariant(), QStringLiteral("Neu")});
    // One row deleted and one appended give three again. CancelBatch also ends at three, so the
    // count proves little; the names checked below show that the edit and the deletion were
    // undone.
    EXPECT_EQ(q.RecordCount(), 3);
    q.CancelBatch();
    EXPECT_EQ(q.RecordCount(), 3);
    q.First();
    EXPECT_EQ(q.FieldByName(QStringLiteral("Nachname")).AsString(), QStringLiteral("Müller"));
    q.Next();
    EXPECT_EQ(q.FieldByName(QStringLiteral("Nachname")).AsString(), QStringLiteral("Schulz"));
}

TEST_F(AdoQueryTest, ForwardOnlyQueryStreamsAndSurvivesOtherStatements)
{
    q.CursorLocation = clUseServer;
    // Together with the server-side cursor this makes the rows come in while the query is read,
    // instead of all at Open.
    q.CursorType = ctOpenForwardOnly;
    q.Open();
    EXPECT_EQ(q.FieldByName(QStringLiteral("Nachname")).AsString(), QStringLiteral("Müller"));
    // A statement on the same session while rows are still pending.
    EXPECT_EQ(dbValue(QStringLiteral("SELECT COUNT(*) FROM t_kunde")).toInt(), 3);
    // A session cannot run a second statement while a result is still coming in, so the rest of
    // the rows had to be taken in for the COUNT above. None of them may be missing or doubled now.
    QStringList names;
    for (q.First(); !q.Eof(); q.Next())
        names << q.FieldByName(QStringLiteral("Nachname")).AsString();
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("Müller"), QStringLiteral("Schulz"), QStringLiteral("Meier")}));
    q.Close();

    q.Open();
    // The count is complete right after Open, although the cursor has not moved past the first
    // row.
    EXPECT_EQ(q.RecordCount(), 3);
    q.Close();
    // WHERE 0 matches nothing: an empty stream has to stand at Eof straight after Open.
    q.SQL.SetText(QStringLiteral("SELECT id FROM t_kunde WHERE 0"));
    q.Open();
    EXPECT_TRUE(q.Eof());
    EXPECT_TRUE(q.IsEmpty());
}

TEST_F(AdoQueryTest, ExecSqlReturnsAffectedRowsAndCommandRunsAStatement)
{
    q.SQL.Clear();
    q.SQL.Add(QStringLiteral("UPDATE t_kunde SET ort='Berlin'"));
    // Müller and Meier live in Berlin already, so a count of changed rows would be 1.
    EXPECT_EQ(q.ExecSQL(), 3); // rows found, as the session counts them
    EXPECT_EQ(q.RowsAffected(), 3);
    TADOCommand cmd(&Conn());
    cmd.CommandText = QStringLiteral("DELETE FROM t_kunde WHERE name='Meier'");
    EXPECT_EQ(cmd.Execute(), 1);
    // The table has no column x; the server's refusal must come out as an exception and not as a
    // row count.
    q.SQL.SetText(QStringLiteral("UPDATE t_kunde SET x=1"));
    EXPECT_THROW(q.ExecSQL(), EDatabaseError);
}

TEST_F(AdoQueryTest, Utf8mb4TextRoundTripsThroughPostedRows)
{
    // The emoji take four bytes in UTF-8 and two units in a QString. Backslash and quotes would
    // break the statement if they were not escaped.
    const QString text = QStringLiteral("Äöü ß Straße 😀👍 \\ ' \"");
    q.Open();
    q.Edit();
    q.FieldByName(QStringLiteral("Wohnort")).SetAsString(text);
    q.Post();
    EXPECT_EQ(dbValue(QStringLiteral("SELECT ort FROM t_kunde WHERE id=1")).toString(), text);
    // Fetches the rows again, so the check below tests the way back from the server and not the
    // text still held from the edit.
    q.Requery();
    EXPECT_EQ(q.FieldByName(QStringLiteral("Wohnort")).AsString(), text);
}

TEST_F(AdoQueryTest, RefreshKeepsTheCurrentRowByKey)
{
    q.Open();
    q.Next();
    q.Next();
    Conn().ExecSQL(QStringLiteral("UPDATE t_kunde SET ort='Bonn' WHERE id=3"));
    Conn().ExecSQL(QStringLiteral("DELETE FROM t_kunde WHERE id=1"));
    // The cursor stood on record 3, but only two rows are left. The row has to be found again by
    // its key, id 3, now the second record, and its new town is read along with it.
    q.Refresh();
    EXPECT_EQ(q.FieldByName(QStringLiteral("Kunden_ID")).AsInteger(), 3);
    EXPECT_EQ(q.FieldByName(QStringLiteral("Wohnort")).AsString(), QStringLiteral("Bonn"));
    EXPECT_EQ(q.RecordCount(), 2);
}

TEST_F(AdoQueryTest, FailedInsertAndFailedBatchRowLeaveNothingHalfWritten)
{
    q.Open();
    q.Append();
    q.FieldByName(QStringLiteral("Wohnort")).SetAsString(QStringLiteral("Ulm")); // name NOT NULL stays empty
    EXPECT_THROW(q.Post(), EDatabaseError);
    // Still in insert state, so the entry can be completed or cancelled.
    EXPECT_EQ(q.State(), dsInsert);
    EXPECT_TRUE(q.FieldByName(QStringLiteral("Kunden_ID")).IsNull()) << "no key taken from a failed insert";
    q.Cancel();
    EXPECT_EQ(q.RecordCount(), 3);
    EXPECT_EQ(dbValue(QStringLiteral("SELECT COUNT(*) FROM t_kunde")).toInt(), 3);
    // Closed first, as the lock type is to change for the next Open.
    q.Close();

    // Pending changes are written row by row; the failing row stays pending, the rows before it
    // are marked written, the rows after it wait for the next UpdateBatch.
    q.LockType = ltBatchOptimistic;
    q.Open();
    // One name for each of rows 1 to 3; the null text stands for clearing the field.
    const QStringList names = {QStringLiteral("A"), QString(), QStringLiteral("C")};
    for (const QString& name : names) {
        q.Edit();
        if (name.isEmpty())
            q.FieldByName(QStringLiteral("Nachname")).Clear();
        else
            q.FieldByName(QStringLiteral("Nachname")).SetAsString(name);
        // Accepts the NULL name as well, since nothing goes to the server yet. The refusal comes
        // with UpdateBatch.
        q.Post();
        q.Next();
    }
    EXPECT_THROW(q.UpdateBatch(), EDatabaseError);
    // Row 1 was written, row 2 failed and row 3 was not tried, so Meier still stands where C is
    // waiting.
    EXPECT_EQ(
        Conn().Select(QStringLiteral("SELECT name FROM t_kunde ORDER BY id")).Rows,
        (QList<QVariantList>{{QStringLiteral("A")}, {QStringLiteral("Schulz")}, {QStringLiteral("Meier")}}));
    q.First();
    EXPECT_EQ(q.UpdateStatus(), usUnmodified);
    q.Next();
    EXPECT_EQ(q.UpdateStatus(), usModified);
    q.Edit();
    q.FieldByName(QStringLiteral("Nachname")).SetAsString(QStringLiteral("B"));
    q.Post();
    // Writes the corrected row 2 and row 3, which was still waiting from the first run.
    q.UpdateBatch();
    EXPECT_EQ(Conn().Select(QStringLiteral("SELECT name FROM t_kunde ORDER BY id")).Rows,
              (QList<QVariantList>{{QStringLiteral("A")}, {QStringLiteral("B")}, {QStringLiteral("C")}}));
}

TEST_F(AdoQueryTest, FilterSortAndLocateOnFetchedRows)
{
    // These become ids 4 and 5, and bring a name that begins with another name, and one with ß.
    Conn().ExecSQL(
        QStringLiteral("INSERT INTO t_kunde (name, ort, betrag) VALUES ('Müller-Lüdenscheid','Köln',8),"
                       "('Groß','Berlin',NULL)"));
    q.Open();
    struct Case
    {
        const char* filter;
        const char* sort;
        QList<int> expected;
    };
    // NULL sorts first, so ordering by betrag gives 5 (none), 3 (3.00), 1 (10.50). The star in
    // LIKE stands for any rest of the text: it finds 1 and 4, and the NULL amounts add 2 and 5.
    // UPPER turns ß into SS. The date test must compare dates: as text, 01.05.1970 is greater than
    // 01.01.1975, and row 1 would wrongly be kept.
    const Case cases[] = {
        {"Wohnort = 'Berlin'", "", {1, 3, 5}},
        {"Wohnort = 'Berlin' AND betrag > 5", "", {1}},
        {"Nachname LIKE 'Mü*' OR betrag IS NULL", "Nachname DESC", {2, 4, 1, 5}},
        {"NOT (Wohnort = 'Köln')", "betrag;Nachname", {5, 3, 1}},
        {"UPPER(Nachname) = 'GROSS' OR Nachname = 'Groß'", "", {5}},
        {"geb >= '01.01.1975'", "", {3}},
        {"", "Wohnort DESC, Kunden_ID DESC", {4, 2, 5, 3, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        // Each case sets filter and sort anew, since they are independent settings and the last
        // case's would otherwise carry over. An empty filter lets all five rows through.
        q.SetFiltered(false);
        q.SetFilter(QString::fromUtf8(c.filter));
        q.SetFiltered(true);
        q.SetSort(QString::fromUtf8(c.sort));
        QList<int> ids;
        for (q.First(); !q.Eof(); q.Next())
            ids << q.FieldByName(QStringLiteral("Kunden_ID")).AsInteger();
        EXPECT_EQ(ids, c.expected);
    }
    // Locate is to search the full set in its fetched order.
    q.SetFiltered(false);
    q.SetSort(QString());
    struct Find
    {
        QString value;
        TLocateOptions options;
        int expectedId; // 0: not found
    };
    // Without loPartialKey the whole value must match, so Gro finds nothing. The hyphen in müller-
    // rules out row 1 and leaves 4, but only if case is ignored.
    const Find finds[] = {
        {QStringLiteral("MÜLLER"), loCaseInsensitive, 1},
        {QStringLiteral("müller-"), loCaseInsensitive | loPartialKey, 4},
        {QStringLiteral("Müller-"), loPartialKey, 4},
        {QStringLiteral("müller-"), loPartialKey, 0},
        {QStringLiteral("Gro"), {}, 0},
        {QStringLiteral("groß"), loCaseInsensitive, 5},
    };
    for (const Find& f : finds) {
        SCOPED_TRACE(f.value.toStdString());
        q.First();
        EXPECT_EQ(q.Locate(QStringLiteral("Nachname"), f.value, f.options), f.expectedId != 0);
        // A failed Locate leaves the cursor where First put it, on id 1.
        EXPECT_EQ(q.FieldByName(QStringLiteral("Kunden_ID")).AsInteger(), f.expectedId ? f.expectedId : 1);
    }
}

TEST_F(AdoQueryTest, SessionKilledWhileRowsStreamInEndsWithTheLostConnection)
{
    // The loss can show up in two places: while moving through the rows, or in another statement
    // that must first take in the rest of them.
    for (const bool otherStatementFirst : {false, true}) {
        SCOPED_TRACE(otherStatementFirst ? "rest read by another statement" : "rows read by moving on");
        TConnection victim;
        victim.Open(Params());
        int lost = 0;
        // Counts the reports: one lost connection may be reported only once, however many calls
        // run into it. 2006 and 2013 are the client library's codes for a server that has gone
        // away and a connection lost during a query.
        victim.OnConnectionLost = [&](const EDatabaseError& e) {
            ++lost;
            EXPECT_TRUE(e.NativeError() == 2006 || e.NativeError() == 2013) << e.NativeError();
        };
        // Declared after the connection it points to, so it is destroyed before it.
        TADOQuery s(&victim);
        s.CursorLocation = clUseServer;
        s.CursorType = ctOpenForwardOnly;
        // Needs MariaDB, whose sequence engine supplies the table. Five million rows of 200
        // characters make about 1 GB, far too much to have arrived before the KILL.
        s.SQL.Add(QStringLiteral("SELECT seq, REPEAT('x', 200) AS t FROM seq_1_to_5000000"));
        s.Open();
        EXPECT_EQ(s.FieldByName(QStringLiteral("seq")).AsInteger(), 1);
        // Sent on the fixture's session, as the victim's is busy with its result.
        Conn().ExecSQL(QStringLiteral("KILL %1").arg(victim.ThreadId()));
        if (otherStatementFirst) {
            EXPECT_THROW(victim.SelectValue(QStringLiteral("SELECT 1")), EDatabaseError);
            EXPECT_EQ(lost, 1);
        }
        // Counts the current row, so it starts at 1 and grows only after a Next that did not
        // throw. As seq starts at 1 too, rows equals the seq of the last row that arrived.
        int rows = 1;
        int code = 0;
        try {
            while (!s.Eof() && rows < 5000000) {
                s.Next();
                ++rows;
            }
        } catch (const EDatabaseError& e) {
            code = e.NativeError();
        }
        // If the stream just ended at Eof, code would still be 0, and a caller would take the
        // cut-off rows for the whole result.
        EXPECT_TRUE(code == 2006 || code == 2013)
            << "a cut-off result must not look complete; code " << code << " after " << rows << " rows";
        EXPECT_EQ(lost, 1);
        // The rows that arrived stay readable and the query closes cleanly.
        EXPECT_TRUE(s.Active());
        EXPECT_EQ(s.FieldByName(QStringLiteral("seq")).AsInteger(), rows);
        // The error is thrown once; moving on after it simply reaches the end.
        s.Next();
        EXPECT_TRUE(s.Eof());
        s.Close();
        // The session is gone, so opening again must fail and leave the query closed.
        EXPECT_THROW(s.Open(), EDatabaseError);
        EXPECT_FALSE(s.Active());
    }
}

TEST_F(AdoQueryTest, PartOfACompositeKeyIsNotEnoughToWrite)
{
    Conn().ExecSQL(
        QStringLiteral("CREATE TABLE IF NOT EXISTS t_pos (a INT, b INT, txt VARCHAR(20), PRIMARY KEY (a, b)) "
                       "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"));
    Conn().ExecSQL(QStringLiteral("DELETE FROM t_pos"));
    Conn().ExecSQL(QStringLiteral("INSERT INTO t_pos VALUES (1, 1, 'x'), (1, 2, 'y')"));
    // Only a is selected, half of the key. WHERE a=1 would match both rows, so Post and Delete
    // have to refuse.
    q.SQL.SetText(QStringLiteral("SELECT a, txt FROM t_pos ORDER BY b"));
    q.Open();
    q.Edit();
    q.FieldByName(QStringLiteral("txt")).SetAsString(QStringLiteral("z"));
    EXPECT_THROW(q.Post(), EDatabaseError);
    q.Cancel();
    EXPECT_THROW(q.Delete(), EDatabaseError);
    EXPECT_EQ(Conn().Select(QStringLiteral("SELECT txt FROM t_pos ORDER BY b")).Rows,
              (QList<QVariantList>{{QStringLiteral("x")}, {QStringLiteral("y")}}));

    // Now both key columns are there, in another order and beside an alias. The edit hits only (1,
    // 2), the Delete only (1, 1), which leaves one row with z.
    q.SQL.SetText(QStringLiteral("SELECT p.b, p.txt AS Text, p.a FROM t_pos p ORDER BY p.b"));
    q.Open();
    q.Last();
    q.Edit();
    q.FieldByName(QStringLiteral("Text")).SetAsString(QStringLiteral("z"));
    q.Post();
    q.First();
    q.Delete();
    EXPECT_EQ(Conn().Select(QStringLiteral("SELECT a, b, txt FROM t_pos")).Rows,
              (QList<QVariantList>{{qlonglong(1), qlonglong(2), QStringLiteral("z")}}));
}

// Typed reads of rows still in the server's text form take a way of their own; they must give
// what the same reads give through the value (as during an edit).
TEST_F(AdoQueryTest, TypedReadsOfStoredRowsAgreeWithTheirValues)
{
    // One column for each kind of typed read. ZEROFILL makes the server send 7 as 00007, so the
    // number reader meets leading zeros.
    Conn().ExecSQL(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS t_typen (id INT PRIMARY KEY, n INT(5) ZEROFILL NULL, big BIGINT NULL, "
        "u BIGINT UNSIGNED NULL, dec20 DECIMAL(24,6) NULL, g DOUBLE NULL, d DATE NULL, ts DATETIME(3) NULL, "
        "tm TIME NULL, s VARCHAR(40) NULL, bin VARBINARY(8) NULL) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"));
    Conn().ExecSQL(QStringLiteral("DELETE FROM t_typen"));
    // Row 1 goes to the limits, such as the largest unsigned 64-bit number, which no signed one
    // can hold. Row 2 is NULL apart from its key. Row 3 has zero dates, a negative time and empty
    // texts, and needs a session whose SQL mode accepts zero dates. Row 4 has day 0 of the date
    // count, 1899-12-30, and a date before it.
    Conn().ExecSQL(QStringLiteral(
        "INSERT INTO t_typen VALUES "
        "(1, 7, -9000000000000000001, 18446744073709551615, -123456789012345678.123456, 1/3, '2024-02-29', "
        "'2024-03-31 02:30:00.250', '23:59:59', 'Größe', 'ab'),"
        "(2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),"
        "(3, 42, -5, 3, -0.5, 2.5e-7, '0000-00-00', '0000-00-00 00:00:00', '-01:00:00', '', ''),"
        "(4, 0, 0, 0, 10.10, -1e300, '1899-12-30', '1850-01-01 12:00:00', '00:00:00', '0', '0'),"
        // Texts through the ASCII runs, two- and three-byte characters, four-byte ones and bytes
        // that are no UTF-8 at all.
        "(5, 1, 1, 1, 1, 1, '2024-12-31', '9999-12-31 23:59:59.999', '12:00:00', 'Grüße aus Köln – 12 €', "
        "X'C328FF'),"
        "(6, 1, 1, 1, 1, 1, '2000-02-29', '2000-02-29 00:00:00', '12:00:00', 'Hauptstraße 12345678 😀', "
        "'abcdefgh')"));
    TADOQuery t(&Conn());
    t.SQL.Add(QStringLiteral("SELECT * FROM t_typen ORDER BY id"));
    t.Open();

    // Puts the reads that suit the field's type into one text, so that a single comparison covers
    // them. The null mark keeps NULL apart from 0 and from an empty text, and 17 digits are enough
    // to tell any two doubles apart.
    auto read = [](TField& f) {
        QString out = f.IsNull() ? QStringLiteral("null") : QStringLiteral("set");
        out += QLatin1Char('|') + f.AsString();
        const TFieldType type = f.DataType();
        const bool date = type == ftDate || type == ftDateTime || type == ftTime;
        if (IsIntegerFieldType(type))
            out += QLatin1Char('|') + QString::number(f.AsLargeInt());
        if (IsIntegerFieldType(type) || IsFloatFieldType(type) || date)
            out += QLatin1Char('|') + QString::number(f.AsFloat(), 'g', 17);
        if (date)
            out += QLatin1Char('|') + QString::number(f.AsDateTime(), 'g', 17);
        return out;
    };
    for (t.First(); !t.Eof(); t.Next()) {
        for (int i = 0; i < t.FieldCount(); ++i) {
            TField& f = t.Fields(i);
            SCOPED_TRACE(f.FieldName().toStdString() + " of row " + std::to_string(t.RecNo()));
            // Must be read before Edit, which switches the reads over to the values. Cancel below
            // returns the row to its stored form for the next field.
            const QString stored = read(f);
            t.Edit(); // the edit buffer holds the values
            EXPECT_EQ(stored.toStdString(), read(f).toStdString());
            t.Cancel();
        }
    }
}

// Texts of stored rows are decoded into a buffer of the field that the next read reuses; a text
// a caller still holds must never change with it.
TEST_F(AdoQueryTest, TextsReadEarlierKeepTheirValueWhileTheFieldReadsOn)
{
    Conn().ExecSQL(QStringLiteral("CREATE TABLE IF NOT EXISTS t_texte (id INT PRIMARY KEY, txt TEXT NULL) "
                                  "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"));
    Conn().ExecSQL(QStringLiteral("DELETE FROM t_texte"));
    // Long and short texts alternate, 300 characters, then none, then one, then 5001, then 20, so
    // that leftovers of a longer text in the reused buffer would show.
    const QStringList texts = {QStringLiteral("kurz"),
                               QString(300, QChar(u'ä')),
                               QString(),
                               QStringLiteral("Ü"),
                               QString(5000, QLatin1Char('x')) + QStringLiteral("ß"),
                               QStringLiteral("Schluss mit 12345678")};
    // The index serves as id, so record n holds texts[n - 1]. Index 2 is stored as a real NULL,
    // which reads back as an empty text.
    for (int i = 0; i < texts.size(); ++i)
        Conn().ExecSQL(QStringLiteral("INSERT INTO t_texte VALUES (%1, %2)")
                           .arg(i)
                           .arg(i == 2 ? QStringLiteral("NULL") : Conn().Literal(texts[i])));
    TADOQuery t(&Conn());
    t.SQL.Add(QStringLiteral("SELECT txt FROM t_texte ORDER BY id"));
    t.Open();
    // The same field object serves all the rows; that is why its buffer is reused from row to row.
    TField& f = t.Fields(0);

    QStringList kept;
    QString previous;
    for (t.First(); !t.Eof(); t.Next()) {
        // Read, dropped, read again: the second read reuses the buffer.
        EXPECT_EQ(f.AsString(), texts[t.RecNo() - 1]);
        QString changed = f.AsString();
        const QString same = f.AsString();
        // Changing one copy must reach neither the other copy nor the field's buffer.
        changed += QLatin1Char('!');
        EXPECT_EQ(same, texts[t.RecNo() - 1]);
        // Two entries for each row: AsString at 2 * i, Text at 2 * i + 1.
        kept << same << f.Text();
        // The first record has no predecessor. On record 2 the text kept from record 1 must still
        // equal texts[0], although the field has read on since.
        if (t.RecNo() > 1) {
            EXPECT_EQ(previous, texts[t.RecNo() - 2]);
        }
        previous = f.AsString();
    }
    // Checked again after the last row, when the buffer has been through all six texts.
    for (int i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(kept[2 * i], texts[i]);
        EXPECT_EQ(kept[2 * i + 1], texts[i]);
    }
}
