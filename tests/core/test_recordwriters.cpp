/*
 * Exercises the writers of visits and contracts against the test database, along with the checks
 * for an open prescription and for a visit's service. Server errors are provoked with triggers,
 * competing workstations with rows held elsewhere, and the user's part is played by a dialog
 * service that answers by itself. These helpers set themselves up in their constructors and undo
 * it in their destructors, so the block a helper stands in decides how long its effect lasts. The
 * database tests share one connection and therefore its session state, such as the variable @offen
 * and an open transaction.
 */
#include "core/data/lockconflict.h"
#include "core/data/recordwriters.h"
#include "core/data/rezeptlocks.h"
#include "platform/clientdataset.h"
#include "platform/transaction.h"
#include "support/dbfixture.h"
#include "support/heldrows.h"
#include "support/scripteddialogs.h"
#include "workstation.h"

#include <QElapsedTimer>
#include <QRegularExpression>

namespace {

class RecordWritersTest : public DbTest
{
protected:
    // Static, so that the lambdas in the tests can call these helpers without capturing the
    // fixture.
    static void exec(const QString& sql) { DbTest::Conn().ExecSQL(sql); }
    // Also used for single integer columns such as Leistung; a NULL would read as 0.
    static int count(const QString& sql) { return DbTest::Conn().SelectValue(sql).toInt(); }
    static QVariant value(const QString& sql) { return DbTest::Conn().SelectValue(sql); }
    static TConnection& c() { return DbTest::Conn(); }
};

// Confirms deletes: answers the question with Yes (or No) and types the code it is shown.
class DeleteConfirmer : public DialogService
{
public:
    // Takes the place of the current dialog service and remembers it for the destructor, so
    // instances have to end in the reverse order of their creation.
    DeleteConfirmer() { m_previous = SetDialogService(this); }
    ~DeleteConfirmer() override { SetDialogService(m_previous); }

    // Only a text ending in "löschen?" counts as the question. Refusals and errors, such as the
    // one ending in "löschen!", are answered with OK and can be read from Messages afterwards.
    TModalResult Message(const TMessageRequest& r) override
    {
        ExpectMessageHasText(r);
        Messages << r.Text;
        if (r.Text.endsWith(QStringLiteral("löschen?")))
            return ConfirmQuestion ? mrYes : mrNo;
        return mrOk;
    }
    // Takes the four digits after "Code: " from the prompt, so a prompt with "Code: 1234" is
    // answered with 1234. A refused input is counted too.
    bool Input(TInputRequest& r) override
    {
        ++Inputs;
        if (!TypeCode)
            return false;
        r.Value = QRegularExpression(QStringLiteral("Code: (\\d{4})")).match(r.Prompt).captured(1);
        return true;
    }
    bool SelectFolder(TFolderRequest&) override { return false; }
    bool ChooseFile(TFileDialog&) override { return false; }

    bool ConfirmQuestion = true;
    bool TypeCode = true;
    int Inputs = 0;
    QStringList Messages;

private:
    DialogService* m_previous = nullptr;
};

// Makes the next n inserts into the visit table fail with the given server error, as a clash
// with another workstation's insert would. The counter lives in a table that a failed statement
// does not roll back.
struct FailingVisitInserts
{
    // The trigger fails an insert and lowers the counter as long as it is above 0: with n = 2 the
    // third try gets through. The names are fixed, so only one instance can exist at a time.
    // CREATE TABLE and CREATE TRIGGER commit implicitly, so it has to be set up before a
    // transaction starts.
    FailingVisitInserts(int n, int error)
    {
        DbTest::Conn().ExecSQL(QStringLiteral("CREATE TABLE tmp_failcount (n INT) ENGINE=MyISAM"));
        DbTest::Conn().ExecSQL(QStringLiteral("INSERT INTO tmp_failcount VALUES (%1)").arg(n));
        DbTest::Conn().ExecSQL(
            QStringLiteral(
                "CREATE TRIGGER tmp_failinsert BEFORE INSERT ON tab_besuchsverlauf FOR EACH ROW "
                "BEGIN IF (SELECT n FROM tmp_failcount) > 0 THEN "
                "UPDATE tmp_failcount SET n = n - 1; "
                "SIGNAL SQLSTATE '23000' SET MYSQL_ERRNO = %1, MESSAGE_TEXT = 'simulierter Konflikt'; "
                "END IF; END")
                .arg(error));
    }
    ~FailingVisitInserts()
    {
        // The trigger goes first because it reads the table; left behind without it, it would make
        // every insert of a visit fail.
        DbTest::Conn().ExecSQL(QStringLiteral("DROP TRIGGER IF EXISTS tmp_failinsert"));
        DbTest::Conn().ExecSQL(QStringLiteral("DROP TABLE IF EXISTS tmp_failcount"));
    }
};

// Makes every delete from a table fail.
struct FailingDeletes
{
    // The table is part of the trigger's name, so triggers for different tables can exist side by
    // side. It fires per row: a delete that matches no row still succeeds.
    explicit FailingDeletes(const QString& table) : name(QStringLiteral("tmp_faildelete_") + table)
    {
        DbTest::Conn().ExecSQL(QStringLiteral("CREATE TRIGGER %1 BEFORE DELETE ON %2 FOR EACH ROW "
                                              "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'gesperrt'")
                                   .arg(name, table));
    }
    ~FailingDeletes() { DbTest::Conn().ExecSQL(QStringLiteral("DROP TRIGGER IF EXISTS ") + name); }
    QString name;
};

// Has no fraction of a second, so it compares equal after a round trip through a DATETIME column.
const TDateTime kDatum = EncodeDateTime(2024, 3, 5, 10, 15, 0, 0);

} // namespace

TEST_F(RecordWritersTest, InsertVisitNumbersPerLocationAboveReservedIds)
{
    // A higher number at location 2 must not influence location 1, whose first visit gets
    // BV00000001.
    exec(QStringLiteral("INSERT INTO tab_besuchsverlauf (Verlauf_ID,StandortID,RKV_ID,Datum) VALUES "
                        "('BV00000009',2,'RR00000001','2024-01-01')"));
    // The series id has nine characters instead of ten, so the visit is written without a details
    // row. The empty remark is stored as NULL and not as an empty text.
    ASSERT_TRUE(
        InsertVisit(c(), QStringLiteral("RR00000001"), 1, 4, QString(), QStringLiteral("TM0000001"), kDatum));
    EXPECT_EQ(
        value(QStringLiteral("SELECT Verlauf_ID FROM tab_besuchsverlauf WHERE StandortID=1")).toString(),
        QStringLiteral("BV00000001"));
    EXPECT_TRUE(
        value(QStringLiteral("SELECT Bemerkung FROM tab_besuchsverlauf WHERE StandortID=1")).isNull());
    EXPECT_EQ(value(QStringLiteral("SELECT Datum FROM tab_besuchsverlauf WHERE StandortID=1")).toDateTime(),
              QDateTime(QDate(2024, 3, 5), QTime(10, 15)));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_besuchsverlauf_details")), 0); // nine characters

    // The contract page has reserved BV00000005 here: the next visit skips it.
    exec(QStringLiteral("INSERT INTO systab_sperrtabelle VALUES (7,'','tab_besuchsverlauf','BV00000005',1),"
                        "(7,'','tab_besuchsverlauf','BV00000030',2)"));
    // Location 1 has BV00000001 stored and BV00000005 reserved, so the next id is BV00000006; the
    // reservation of BV00000030 belongs to location 2 and does not count. The remark holds a quote
    // and a backslash to check its escaping.
    ASSERT_TRUE(InsertVisit(c(), QStringLiteral("RR00000001"), 1, 2, QStringLiteral("a\"b\\c"),
                            QStringLiteral("TM00000001"), kDatum));
    // MAX works on the text because the numbers are padded with zeros to the same length.
    EXPECT_EQ(
        value(QStringLiteral("SELECT MAX(Verlauf_ID) FROM tab_besuchsverlauf WHERE StandortID=1")).toString(),
        QStringLiteral("BV00000006"));
    EXPECT_EQ(value(QStringLiteral("SELECT Bemerkung FROM tab_besuchsverlauf WHERE Verlauf_ID='BV00000006'"))
                  .toString(),
              QStringLiteral("a\"b\\c"));
    // With a full ten-character series id the details row is written under the id the visit has
    // just received.
    EXPECT_EQ(value(QStringLiteral("SELECT CONCAT(Verlauf_ID,'/',Serien_ID) FROM tab_besuchsverlauf_details"))
                  .toString(),
              QStringLiteral("BV00000006/TM00000001"));
}

TEST_F(RecordWritersTest, InsertVisitRetriesAClashInsteadOfLosingTheVisit)
{
    // 1062 is the server's duplicate key error, 1213 its deadlock error.
    for (int error : {1062, 1213}) {
        SCOPED_TRACE(error);
        exec(QStringLiteral("DELETE FROM tab_besuchsverlauf"));
        {
            // Two failures, so the visit is stored at the third try. The inner block removes the
            // trigger before the rows are counted.
            FailingVisitInserts clash(2, error);
            EXPECT_TRUE(InsertVisit(c(), QStringLiteral("VG00000001"), 1, 2, QString(), QString(), kDatum));
        }
        // Exactly one row: the visit is neither lost nor written twice by the retries.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_besuchsverlauf")), 1);
    }
    // Inside a caller's transaction a deadlock has already undone the caller's work: no retry.
    exec(QStringLiteral("DELETE FROM tab_besuchsverlauf"));
    for (int error : {1062, 1213}) {
        SCOPED_TRACE(error);
        // Declared before the transaction, so it is destroyed after it: the trigger is created and
        // dropped while no transaction is open.
        FailingVisitInserts clash(1, error);
        exec(QStringLiteral("SET @offen=NULL"));
        TTransaction transaction(c());
        // A duplicate key undoes only the failed statement, so trying again inside the transaction
        // is fine. After a deadlock the server has rolled back everything, and a retry would store
        // the visit without the caller's earlier changes; the error has to reach the caller.
        if (error == 1062) {
            EXPECT_TRUE(InsertVisit(c(), QStringLiteral("VG00000001"), 1, 2, QString(), QString(), kDatum));
            transaction.Commit();
        } else {
            EXPECT_THROW(InsertVisit(c(), QStringLiteral("VG00000001"), 1, 2, QString(), QString(), kDatum),
                         EDatabaseError);
        }
    }
    // The one row comes from the 1062 round; the 1213 round stored nothing.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_besuchsverlauf")), 1);

    // A clash that does not go away ends in the error, after a bounded number of tries.
    FailingVisitInserts endless(1000, 1062);
    // Caught by hand because the server's error number is checked too: the caller gets the
    // original error and not a general one.
    try {
        InsertVisit(c(), QStringLiteral("VG00000001"), 1, 2, QString(), QString(), kDatum);
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.NativeError(), 1062);
    }
    // The counter started at 1000 and drops by one per failed insert, so more than 900 left means
    // fewer than 100 tries.
    EXPECT_GT(count(QStringLiteral("SELECT n FROM tmp_failcount")), 900);
}

// A statement sent with the visit (the check-in gives the customer's lock back so) runs in the
// same round trip, after the visit is committed; a clash is retried with it. A failing insert, a
// caller's transaction or a visit with a series leave it to the caller.
TEST_F(RecordWritersTest, InsertVisitRunsTheNextStatementAfterItsCommitInTheSameRoundTrip)
{
    // Whether the session was still in a transaction when the statement ran (NULL: it did not run).
    auto offen = [] { return value(QStringLiteral("SELECT @offen")); };
    auto visits = [] { return count(QStringLiteral("SELECT COUNT(*) FROM tab_besuchsverlauf")); };
    // Whether the statement ran, by the writer's word.
    auto insert = [](const QString& serie = QString()) {
        TVisitInsertExtras extras;
        // @offen tells three cases apart: NULL if the statement did not run, 0 if it ran after the
        // commit, 1 if it ran while a transaction was still open.
        extras.Then = QStringLiteral("SET @offen=@@in_transaction");
        EXPECT_TRUE(InsertVisit(c(), QStringLiteral("RR00000001"), 1, 2, QString(), serie, kDatum, extras));
        // Set by InsertVisit. When it is false, the caller has to run the statement itself.
        return extras.ThenRan;
    };
    // A session variable keeps its value between statements, so it is reset before each case that
    // reads it.
    exec(QStringLiteral("SET @offen=NULL"));
    {
        // The location's turn is had already, as a check-in has it.
        const TSequenceLock turn(c(), ConnectionDatabase(c()), QStringLiteral("tab_besuchsverlauf"), 1);
        // Starts after the lock is taken, so the lock's own statements are not counted. The count
        // of 1 then covers the insert, its commit and the extra statement together.
        StatementCounter counter(c());
        EXPECT_TRUE(insert());
        EXPECT_EQ(counter.count, 1);
    }
    EXPECT_EQ(offen(), QVariant(0));
    EXPECT_EQ(visits(), 1);
    {
        exec(QStringLiteral("SET @offen=NULL"));
        // The first try clashes and the second stores the visit; the extra statement goes along
        // with the successful one and still runs outside a transaction.
        FailingVisitInserts clash(1, 1062);
        EXPECT_TRUE(insert());
        EXPECT_EQ(offen(), QVariant(0));
        EXPECT_EQ(visits(), 2);
    }
    {
        exec(QStringLiteral("SET @offen=NULL"));
        // 1048 (column cannot be null) is no clash. The trigger fails only one insert, so a retry
        // would have succeeded; the exception shows that none was made.
        FailingVisitInserts refused(1, 1048);
        EXPECT_THROW(insert(), EDatabaseError);
        EXPECT_TRUE(offen().isNull());
        EXPECT_EQ(visits(), 2);
    }
    {
        // The visit is written here, but the extra statement is not run: the commit belongs to the
        // caller, and the statement must not run before it.
        TTransaction transaction(c());
        EXPECT_FALSE(insert());
        transaction.Commit();
        EXPECT_TRUE(offen().isNull());
    }
    exec(QStringLiteral("SET @offen=NULL"));
    EXPECT_FALSE(insert(QStringLiteral("TM00000001")));
    EXPECT_TRUE(offen().isNull());
    // One visit each from the plain insert, the retried clash, the caller's transaction and the
    // insert with a series; the refused one left nothing.
    EXPECT_EQ(visits(), 4);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_besuchsverlauf_details")), 1);
}

// The id a caller read under the location's turn (the expression the insert computes itself) is
// written as it is; a clash with it takes the next free id.
TEST_F(RecordWritersTest, InsertVisitWritesTheIdReadBeforeAndRetriesAClashWithTheNextOne)
{
    // At location 1 BV00000004 is stored and BV00000006 is reserved below, so the next free id is
    // BV00000007. BV00000009 belongs to location 2 and is ignored.
    exec(QStringLiteral(
        "INSERT INTO tab_besuchsverlauf (Verlauf_ID,StandortID,RKV_ID,Datum) VALUES "
        "('BV00000004',1,'RR00000002','2024-01-01'),('BV00000009',2,'RR00000002','2024-01-01')"));
    exec(QStringLiteral("INSERT INTO systab_sperrtabelle VALUES (7,'','tab_besuchsverlauf','BV00000006',1)"));
    // NextVisitIdSQL gives a bare expression, so it needs a SELECT around it to be read on its
    // own.
    const QString next = value(QStringLiteral("SELECT ") + NextVisitIdSQL(1)).toString();
    EXPECT_EQ(next, QStringLiteral("BV00000007"));
    TVisitInsertExtras extras;
    extras.FirstId = next;
    // Writes BV00000007 as given. The second call asks for the same id again, meets the row just
    // written and ends up with BV00000008.
    ASSERT_TRUE(InsertVisit(c(), QStringLiteral("RR00000001"), 1, 2, QString(), QString(), kDatum, extras));
    // Read before another visit took it: the insert goes on with the next one.
    ASSERT_TRUE(InsertVisit(c(), QStringLiteral("RR00000001"), 1, 2, QString(), QString(), kDatum, extras));
    EXPECT_EQ(
        value(QStringLiteral("SELECT GROUP_CONCAT(Verlauf_ID ORDER BY Verlauf_ID) FROM tab_besuchsverlauf "
                             "WHERE StandortID=1 AND RKV_ID='RR00000001'"))
            .toString(),
        QStringLiteral("BV00000007,BV00000008"));
}

TEST_F(RecordWritersTest, UpdateVisits)
{
    exec(QStringLiteral(
        "INSERT INTO tab_besuchsverlauf (Verlauf_ID,StandortID,RKV_ID,Datum,Leistung,Bemerkung) VALUES "
        "('BV00000001',1,'RR00000001','2024-01-02 08:00:00',2,'alt')"));
    // NullDate leaves the stored date alone, while an empty remark overwrites the old one with
    // NULL.
    EXPECT_TRUE(UpdateVisit(c(), QStringLiteral("BV00000001"), 1, 4, NullDate, QString()));
    EXPECT_EQ(value(QStringLiteral("SELECT Datum FROM tab_besuchsverlauf")).toDateTime(),
              QDateTime(QDate(2024, 1, 2), QTime(8, 0)));
    EXPECT_TRUE(value(QStringLiteral("SELECT Bemerkung FROM tab_besuchsverlauf")).isNull());
    EXPECT_EQ(count(QStringLiteral("SELECT Leistung FROM tab_besuchsverlauf")), 4);
    // Unchanged values still count as the one row.
    EXPECT_TRUE(UpdateVisit(c(), QStringLiteral("BV00000001"), 1, 4, kDatum, QString()));
    EXPECT_EQ(value(QStringLiteral("SELECT Datum FROM tab_besuchsverlauf")).toDateTime(),
              QDateTime(QDate(2024, 3, 5), QTime(10, 15)));
    // False means that no row was found: first an unknown id, then a known id at the wrong
    // location. Id and location form the key together.
    EXPECT_FALSE(UpdateVisit(c(), QStringLiteral("BV00000002"), 1, 4, kDatum, QString()));
    EXPECT_FALSE(UpdateVisit(c(), QStringLiteral("BV00000001"), 2, 4, kDatum, QString()));

    // The remark and the service are updated here as well, again with the date left as it is.
    EXPECT_TRUE(UpdateVisitWithSerie(c(), QStringLiteral("BV00000001"), 1, 8, QStringLiteral("TM00000003"),
                                     NullDate, QStringLiteral("neu")));
    EXPECT_EQ(count(QStringLiteral("SELECT Leistung FROM tab_besuchsverlauf")), 8);
    // The visit has its series from the call above; a second one ends in a database error.
    EXPECT_THROW(UpdateVisitWithSerie(c(), QStringLiteral("BV00000001"), 1, 8, QStringLiteral("TM00000004"),
                                      NullDate, QString()),
                 EDatabaseError);
}

TEST_F(RecordWritersTest, DeleteVisitsWithTheirRows)
{
    // Visits of three prescriptions at location 1 and one at location 2, each with all its rows.
    const char* visits[][3] = {{"BV00000001", "RR00000001", "1"},
                               {"BV00000002", "RR00000001", "1"},
                               {"BV00000003", "FR00000002", "1"},
                               {"BV00000004", "RR00000003", "1"},
                               {"BV00000001", "RR00000001", "2"}};
    // BV00000001 exists at both locations, so a delete that forgot the location would show in the
    // counts. Each visit gets one row in each of the four tables.
    for (const auto& v : visits) {
        const QString id = QString::fromLatin1(v[0]), rkv = QString::fromLatin1(v[1]),
                      st = QString::fromLatin1(v[2]);
        exec(QStringLiteral("INSERT INTO tab_besuchsverlauf (Verlauf_ID,StandortID,RKV_ID,Datum) VALUES "
                            "('%1',%2,'%3',NOW())")
                 .arg(id, st, rkv));
        for (const char* t : {"tab_tagesliste", "tab_besuchsverlauf_dsig"})
            exec(QStringLiteral("INSERT INTO %1 (Verlauf_ID,Standort_ID) VALUES ('%2',%3)")
                     .arg(QString::fromLatin1(t), id, st));
        exec(QStringLiteral("INSERT INTO tab_besuchsverlauf_details VALUES ('%1',%2,'TM00000001')")
                 .arg(id, st));
    }
    // Counts across both locations, so the row at location 2 is part of every number below.
    auto rows = [](const char* table) {
        return count(QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromLatin1(table));
    };

    // An empty key list deletes nothing and returns false, even with signatures included.
    EXPECT_FALSE(DeleteVisits(c(), QString(), 1, 2, true));
    // With 3 the keys are a quoted list of prescription ids. The two keys match three of the four
    // visits at location 1, which leaves BV00000004 there and the one at location 2. The last
    // argument decides whether the signatures go too.
    EXPECT_TRUE(DeleteVisits(c(), QStringLiteral("'RR00000001','FR00000002'"), 1, 3, false));
    EXPECT_EQ(rows("tab_besuchsverlauf"), 2);
    EXPECT_EQ(rows("tab_tagesliste"), 2);
    EXPECT_EQ(rows("tab_besuchsverlauf_details"), 2);
    EXPECT_EQ(rows("tab_besuchsverlauf_dsig"), 5); // signatures kept

    // With 0 the key is a single visit id without quotes. This time the signature is deleted along
    // with the visit, so five become four.
    EXPECT_TRUE(DeleteVisits(c(), QStringLiteral("BV00000004"), 1, 0, true));
    EXPECT_EQ(rows("tab_besuchsverlauf"), 1);
    EXPECT_EQ(rows("tab_besuchsverlauf_dsig"), 4);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_besuchsverlauf WHERE StandortID=2")), 1);

    // A list that is more than quoted keys never reaches the statement.
    for (const char* broken : {"'x' ) OR (1", "'x'' OR ''1", "x", "'a',"}) {
        // The lists have, in turn, text after a closed key, a key that is never closed because its
        // inner quotes are doubled, a key without quotes, and a comma with no key after it.
        try {
            DeleteVisits(c(), QString::fromLatin1(broken), 1, 1, false);
            ADD_FAILURE() << "no error for " << broken;
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Del_BV_Error:\r\n")))
                << e.Message().toStdString();
        }
    }
    // The visit at location 2 has survived all broken lists.
    EXPECT_EQ(rows("tab_besuchsverlauf"), 1);
    // The accepted forms: blanks around the keys, a doubled quote inside one, and double quotes as
    // delimiters. The second key matches the last visit.
    EXPECT_TRUE(DeleteVisits(c(), QStringLiteral(" 'a''b' , \"RR00000001\" "), 2, 3, false));
    EXPECT_EQ(rows("tab_besuchsverlauf"), 0);
}

TEST_F(RecordWritersTest, DeleteContractIsAllOrNothing)
{
    // Gives each of the two contracts one row in each of seven tables. The second contract is
    // there to show that deleting the first leaves it alone.
    auto fill = [] {
        exec(QStringLiteral("INSERT INTO tab_vertraege (Rezept_ID,StandortID,Kunden_ID) VALUES "
                            "('VG00000001',1,'KN00000001'),('VG00000002',1,'KN00000001')"));
        for (const char* vg : {"VG00000001", "VG00000002"}) {
            const QString id = QString::fromLatin1(vg);
            exec(QStringLiteral(
                     "INSERT INTO tab_vertraege_kosten (Vertrag_ID,Standort_ID,Kosten_LFN) VALUES ('%1',1,1)")
                     .arg(id));
            exec(QStringLiteral("INSERT INTO tab_vertraege_laufzeit (Vertrag_ID,Standort_ID,Laufzeit_ID) "
                                "VALUES ('%1',1,1)")
                     .arg(id));
            exec(QStringLiteral("INSERT INTO tab_vertrag_leistungen "
                                "(Rezept_ID,Standort_ID,Leistung_ID,Dienstleistung_ID) "
                                "VALUES ('%1',1,1,1)")
                     .arg(id));
            exec(QStringLiteral("INSERT INTO tab_vertraege_rechnungen (Vertrag_ID,Standort_ID,IntervallEnde) "
                                "VALUES ('%1',1,'2024-01-31')")
                     .arg(id));
            exec(QStringLiteral("INSERT INTO tab_kurse_zuordnungen (RKV_ID,Standort_ID,Serien_ID,GueltigAb) "
                                "VALUES ('%1',1,'TM00000001','2024-01-01')")
                     .arg(id));
            // The visit id takes the last digit of the contract id: VG00000002 gets BV00000002.
            exec(QStringLiteral("INSERT INTO tab_besuchsverlauf (Verlauf_ID,StandortID,RKV_ID,Datum) "
                                "VALUES ('BV0000000%1',1,'%2',NOW())")
                     .arg(id.right(1), id));
        }
    };
    // Sums the contract's rows over the seven tables: 7 means untouched, 0 completely deleted, and
    // anything between a partial deletion.
    auto rowsOf = [](const QString& vg) {
        int n = 0;
        for (const char* q : {"SELECT COUNT(*) FROM tab_vertraege WHERE Rezept_ID='%1'",
                              "SELECT COUNT(*) FROM tab_vertraege_kosten WHERE Vertrag_ID='%1'",
                              "SELECT COUNT(*) FROM tab_vertraege_laufzeit WHERE Vertrag_ID='%1'",
                              "SELECT COUNT(*) FROM tab_vertrag_leistungen WHERE Rezept_ID='%1'",
                              "SELECT COUNT(*) FROM tab_vertraege_rechnungen WHERE Vertrag_ID='%1'",
                              "SELECT COUNT(*) FROM tab_kurse_zuordnungen WHERE RKV_ID='%1'",
                              "SELECT COUNT(*) FROM tab_besuchsverlauf WHERE RKV_ID='%1'"})
            n += count(QString::fromLatin1(q).arg(vg));
        return n;
    };
    const QString vg1 = QStringLiteral("VG00000001");
    fill();
    ASSERT_EQ(rowsOf(vg1), 7);

    {
        // Refused at the question, at the code, or for lack of the right: nothing happens.
        DeleteConfirmer no;
        no.ConfirmQuestion = false;
        EXPECT_FALSE(DeleteContract(c(), vg1, 1, true));
        no.ConfirmQuestion = true;
        no.TypeCode = false;
        EXPECT_FALSE(DeleteContract(c(), vg1, 1, true));
        // The right is missing here. The input would be refused as well, so the message checked
        // next is what shows the reason.
        EXPECT_FALSE(DeleteContract(c(), vg1, 1, false));
        EXPECT_EQ(no.Messages.last(),
                  QStringLiteral("Sie haben nicht die nötigen Rechte um diesen Vertrag zu löschen!"));
        // A refusal is not a failure, so the general error message must not have appeared in any
        // of the three cases.
        EXPECT_FALSE(no.Messages.contains(QStringLiteral("Fehler beim Löschen des Vertrages!")));
        EXPECT_EQ(rowsOf(vg1), 7);
    }
    {
        // A late step fails: the earlier ones are undone.
        DeleteConfirmer yes;
        // Blocks the delete of the contract row itself. The failure is reported with a message and
        // false, not with an exception, and all seven rows are still there.
        FailingDeletes broken(QStringLiteral("tab_vertraege"));
        EXPECT_FALSE(DeleteContract(c(), vg1, 1, true));
        EXPECT_EQ(yes.Messages.last(), QStringLiteral("Fehler beim Löschen des Vertrages!"));
        EXPECT_EQ(rowsOf(vg1), 7);
    }
    {
        // The visits' error reaches the caller, and nothing is deleted either.
        DeleteConfirmer yes;
        FailingDeletes broken(QStringLiteral("tab_besuchsverlauf"));
        EXPECT_THROW(DeleteContract(c(), vg1, 1, true), Exception);
        EXPECT_EQ(rowsOf(vg1), 7);
    }
    // Another workstation holds the contract (its page saving, a debit export) or one of its rows:
    // the deletion waits a few seconds a try, then says so in German within a quarter of a
    // minute, with nothing deleted.
    for (const char* held : {"SELECT 1 FROM tab_vertraege WHERE Rezept_ID='VG00000001'",
                             "SELECT 1 FROM tab_vertraege_rechnungen WHERE Vertrag_ID='VG00000001'"}) {
        SCOPED_TRACE(held);
        DeleteConfirmer yes;
        // Holds the row until the end of the loop's round, so the next round and the successful
        // deletion below start without it.
        THeldRows other((QString::fromLatin1(held)));
        // Started once the row is held, so only the deletion is timed. With InnoDB's default lock
        // wait of 50 seconds a single blocked statement would exceed the limit.
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(DeleteContract(c(), vg1, 1, true));
        EXPECT_LT(timer.elapsed(), 15000);
        EXPECT_EQ(yes.Messages.last(), VertragGesperrtText());
        EXPECT_EQ(rowsOf(vg1), 7);
    }
    DeleteConfirmer yes;
    // With nothing in the way the same call succeeds: the code is asked for once and the rows are
    // gone from all seven tables.
    EXPECT_TRUE(DeleteContract(c(), vg1, 1, true));
    EXPECT_EQ(yes.Inputs, 1);
    EXPECT_EQ(rowsOf(vg1), 0);
    EXPECT_EQ(rowsOf(QStringLiteral("VG00000002")), 7);
}

TEST_F(RecordWritersTest, OpenPrescriptionsAndContracts)
{
    // The two differ in istFertig: RR00000001 is open, FR00000002 is finished.
    exec(QStringLiteral(
        "INSERT INTO tab_rezepte (Rezept_ID,StandortID,Kunden_ID,RezeptArtID,istFertig) VALUES "
        "('RR00000001',1,'KN1',1,0),('FR00000002',1,'KN1',2,1)"));
    // The PR prescription is stored in a table of its own and the VG contract in another, so the
    // check has to look in more than one place.
    exec(QStringLiteral("INSERT INTO tab_rezepte_pt (Rezept_ID,StandortID,Kunden_ID,RezeptArtID) VALUES "
                        "('PR00000003',1,'KN1',3)"));
    exec(QStringLiteral(
        "INSERT INTO tab_vertraege (Rezept_ID,StandortID,Kunden_ID) VALUES ('VG00000004',1,'KN1')"));
    struct Case
    {
        const char* key;
        int standort;
        bool open;
    };
    // The negative cases are the wrong location, a finished prescription, a prefix without a
    // matching row although the number 00000003 exists under PR, a customer id, and a key with
    // nine characters instead of ten.
    const Case cases[] = {
        {"RR00000001", 1, true},  {"RR00000001", 2, false}, {"FR00000002", 1, false}, {"PR00000003", 1, true},
        {"ER00000003", 1, false}, {"VG00000004", 1, true},  {"KN00000001", 1, false}, {"RR0000001", 1, false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(IsRezeptOpen(c(), QString::fromLatin1(k.key), k.standort, false), k.open) << k.key;

    // Created after the loop, so it counts only the call below. A key of the wrong length is
    // turned down without asking the database, and with true as the last argument the user is
    // told.
    StatementCounter counter(c());
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, mtInformation,
                   "Diese Leistung ist nicht mehr aktiv und kann nicht geöffnet werden!");
    EXPECT_FALSE(IsRezeptOpen(c(), QStringLiteral("RR0000001"), 1, true));
    EXPECT_EQ(counter.count, 0);
}

TEST(VisitLeistung, NeedsAService)
{
    TClientDataSet ds;
    // Without the change log, edits go straight into the data and leave no earlier versions of a
    // record behind.
    ds.LogChanges = false;
    ScriptedDialogs dialogs;
    // A closed or missing dataset counts as no service and must not cause an exception.
    EXPECT_FALSE(CheckVisitLeistung(&ds, false)); // closed
    EXPECT_FALSE(CheckVisitLeistung(nullptr, false));
    ds.FieldDefs().Add(QStringLiteral("Leistung"), ftInteger);
    ds.FieldDefs().Add(QStringLiteral("Bemerkung"), ftString, 20);
    ds.CreateDataSet();

    ds.Append();
    // In a new record there is no earlier value to fall back on, so 0 is refused; the same record
    // passes as soon as a service is set.
    ds.FieldByName(QStringLiteral("Leistung")).SetAsInteger(0);
    dialogs.Answer(mrOk, "Im Verlauf wurde keine Leistung ausgewählt, der Besuch ist somit ungültig!");
    EXPECT_FALSE(CheckVisitLeistung(&ds, true));
    ds.FieldByName(QStringLiteral("Leistung")).SetAsInteger(4);
    EXPECT_TRUE(CheckVisitLeistung(&ds, true));
    ds.Post();

    // The stored service is now 4. Taking it away is refused, changing it to another one is
    // allowed.
    ds.Edit();
    ds.FieldByName(QStringLiteral("Leistung")).SetAsInteger(0);
    EXPECT_FALSE(CheckVisitLeistung(&ds, false)); // 4 -> 0
    ds.FieldByName(QStringLiteral("Leistung")).SetAsInteger(2);
    EXPECT_TRUE(CheckVisitLeistung(&ds, false));
    ds.Cancel();

    // A record already stored with 0 can still be edited in other fields, as long as the service
    // itself stays the same.
    ds.AppendRecord({0, QStringLiteral("alt")});
    ds.Last();
    ds.Edit();
    ds.FieldByName(QStringLiteral("Bemerkung")).SetAsString(QStringLiteral("neu"));
    EXPECT_TRUE(CheckVisitLeistung(&ds, false)); // stored 0, still 0
    ds.Cancel();

    // A stored NULL is treated differently from a stored 0: the check fails even though the new
    // value 2 is a service.
    ds.AppendRecord({QVariant(), QStringLiteral("leer")});
    ds.Last();
    ds.Edit();
    ds.FieldByName(QStringLiteral("Leistung")).SetAsInteger(2);
    EXPECT_FALSE(CheckVisitLeistung(&ds, false)); // no stored value
    ds.Cancel();

    // A dataset that is open but has no Leistung field gives false as well.
    TClientDataSet other;
    other.FieldDefs().Add(QStringLiteral("X"), ftInteger);
    other.CreateDataSet();
    EXPECT_FALSE(CheckVisitLeistung(&other, false));
}
