/*
 * Checks the SQL text built from dataset records: literals per field kind, INSERT, UPDATE and key
 * WHERE statements, LIKE filters and key lists split into packages. The plain tests fill in-memory
 * tables and compare the result with exact strings, line breaks included. The one database test
 * sends the generated text to the server and reads the rows back, so the escaping is also judged
 * by the parser that has to understand it.
 */
#include "core/data/keypackages.h"
#include "core/data/sqlhelpers.h"

#include "platform/adoquery.h"
#include "platform/clientdataset.h"
#include "support/dbfixture.h"

#include <gtest/gtest.h>

namespace {

// One record of every field kind the helpers distinguish.
class RecordFixture
{
public:
    // Leaves one posted record, so a test has to call Edit before it changes a value.
    RecordFixture()
    {
        table.FieldDefs().Add(QStringLiteral("Kunden_ID"), ftString, 10);
        // StandortID and Standort_ID are two separate fields with different values (3 and 4), so a
        // mix-up of the two spellings shows in the generated text.
        table.FieldDefs().Add(QStringLiteral("StandortID"), ftInteger);
        table.FieldDefs().Add(QStringLiteral("Standort_ID"), ftSmallint);
        table.FieldDefs().Add(QStringLiteral("Rezept_ID"), ftString, 10);
        table.FieldDefs().Add(QStringLiteral("Betrag"), ftBCD);
        table.FieldDefs().Add(QStringLiteral("Faktor"), ftFloat);
        table.FieldDefs().Add(QStringLiteral("Notiz"), ftMemo);
        table.FieldDefs().Add(QStringLiteral("Datum"), ftDate);
        table.FieldDefs().Add(QStringLiteral("Zeit"), ftTime);
        table.FieldDefs().Add(QStringLiteral("Bearb_Datum"), ftDateTime);
        table.FieldDefs().Add(QStringLiteral("Aktiv"), ftBoolean);
        // Gets 5000000000 below, more than 32 bits can hold, so a literal that passed through an
        // int would come out with other digits.
        table.FieldDefs().Add(QStringLiteral("Anzahl"), ftLargeint);
        // A calculated field has no column in a database table; the statement builders have to
        // leave it out even when it is asked for by name.
        table.AddCalcField(QStringLiteral("Anzeige"), ftString, 20);
        table.CreateDataSet();
        table.Append();
        set("Kunden_ID", QStringLiteral("KN0000\\'1\""));
        set("StandortID", 3);
        set("Standort_ID", 4);
        set("Rezept_ID", QStringLiteral("RR00000001"));
        set("Betrag", 12.5);
        set("Faktor", 1.0 / 3);
        set("Notiz", QStringLiteral("C:\\Pfad 'x'"));
        table.FieldByName(QStringLiteral("Datum")).SetAsDateTime(EncodeDate(2026, 12, 12));
        table.FieldByName(QStringLiteral("Zeit")).SetAsDateTime(EncodeTime(9, 30, 5, 0));
        table.FieldByName(QStringLiteral("Bearb_Datum"))
            .SetAsDateTime(EncodeDateTime(2026, 12, 12, 9, 30, 5, 0));
        table.FieldByName(QStringLiteral("Aktiv")).SetAsBoolean(true);
        set("Anzahl", qlonglong(5000000000));
        table.Post();
    }

    // The table must be in insert or edit state, as between Append and Post above.
    void set(const char* name, const QVariant& value)
    {
        table.FieldByName(QLatin1String(name)).SetValue(value);
    }
    QString literal(const char* name) { return FieldValueToSQL(table.FieldByName(QLatin1String(name))); }

    TMemTable table;
};

TEST(RecordSql, FieldLiteralsByKind)
{
    RecordFixture f;
    // Strings go into double quotes: the backslash and the double quote are doubled, the single
    // quote stays as it is. The memo goes into single quotes, so there the single quote is doubled
    // instead. The float is cut to 15 significant digits, and the boolean becomes 1 or 0.
    const struct
    {
        const char* field;
        const char* literal;
    } cases[] = {
        {"Kunden_ID", "\"KN0000\\\\'1\"\"\""},
        {"StandortID", "3"},
        {"Standort_ID", "4"},
        {"Betrag", "12.5"},
        {"Faktor", "0.333333333333333"},
        {"Notiz", "'C:\\\\Pfad ''x'''"},
        {"Datum", "'2026-12-12'"},
        {"Zeit", "'09:30:05'"},
        {"Bearb_Datum", "'2026-12-12 09:30:05'"},
        {"Aktiv", "1"},
        {"Anzahl", "5000000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(f.literal(c.field), QString::fromUtf8(c.literal)) << c.field;

    // The record is not posted again: the literals below come from the pending values of the edit.
    f.table.Edit();
    f.table.FieldByName(QStringLiteral("Aktiv")).SetAsBoolean(false);
    f.table.FieldByName(QStringLiteral("Zeit")).SetAsDateTime(0); // midnight: no time
    f.table.FieldByName(QStringLiteral("Betrag")).Clear();
    f.table.FieldByName(QStringLiteral("Kunden_ID")).Clear();
    f.table.FieldByName(QStringLiteral("Datum")).Clear();
    EXPECT_EQ(f.literal("Aktiv"), QStringLiteral("0"));
    EXPECT_EQ(f.literal("Zeit"), QStringLiteral("NULL"));
    EXPECT_EQ(f.literal("Betrag"), QStringLiteral("NULL"));
    EXPECT_EQ(f.literal("Kunden_ID"), QStringLiteral("NULL"));
    // An empty date gives NULL without quotes, whatever format is asked for.
    EXPECT_EQ(DateFieldToSQL(f.table.FieldByName(QStringLiteral("Datum")), QStringLiteral("yyyy")),
              QStringLiteral("NULL"));
    EXPECT_EQ(
        DateFieldToSQL(f.table.FieldByName(QStringLiteral("Bearb_Datum")), QStringLiteral("dd.mm.yyyy")),
        QStringLiteral("'12.12.2026'"));
}

TEST(RecordSql, InsertUpdateAndKeyStatements)
{
    RecordFixture f;
    // Four cases in one list: a name in other case, a calculated field, a plain field and a name
    // the table lacks. The result has only Kunden_ID and Betrag, in the order and spelling of the
    // table's fields and not of the list.
    const QStringList names = {QStringLiteral("betrag"), QStringLiteral("Anzeige"),
                               QStringLiteral("Kunden_ID"), QStringLiteral("Fehlt")};
    EXPECT_EQ(BuildInsertSQL(QStringLiteral("tab_x"), &f.table, names),
              QStringLiteral(
                  "INSERT INTO tab_x \r\n(Kunden_ID,Betrag) \r\nVALUES(\"KN0000\\\\'1\"\"\",12.5) \r\n"));
    // With no usable column, no table name or no dataset the result is an empty string and not a
    // broken statement.
    EXPECT_EQ(BuildInsertSQL(QStringLiteral("tab_x"), &f.table, {QStringLiteral("Anzeige")}), QString());
    EXPECT_EQ(BuildInsertSQL(QString(), &f.table, names), QString());
    EXPECT_EQ(BuildInsertSQL(QStringLiteral("tab_x"), nullptr, names), QString());

    f.table.Edit();
    // Nothing has changed since Edit, so there is nothing to update and the text is empty.
    EXPECT_EQ(BuildUpdateSQL(QStringLiteral("tab_x"), &f.table, names), QString());
    // Only listed fields whose value differs from the stored one are set: Betrag goes from 12.5 to
    // 7 and Notiz to NULL, while Standort_ID keeps its 4 and Faktor is untouched. The text carries
    // no WHERE; the caller has to add the key condition.
    f.set("Betrag", 7);
    f.set("Standort_ID", 4); // unchanged
    f.set("Notiz", QVariant());
    EXPECT_EQ(BuildUpdateSQL(QStringLiteral("tab_x"), &f.table,
                             {QStringLiteral("Betrag"), QStringLiteral("Standort_ID"),
                              QStringLiteral("Notiz"), QStringLiteral("Faktor")}),
              QStringLiteral("UPDATE tab_x SET \r\nBetrag =7 \r\n , \r\nNotiz =NULL \r\n"));
    f.table.Cancel();

    // Each of the five bits adds one condition, and the leading 1=1 lets all of them start with
    // AND. Values are single-quoted here, numbers too, so the quote in Kunden_ID is doubled and
    // the double quote is not, the reverse of the field literal above. IstArchiv is no field of
    // the record; its condition is fixed text.
    EXPECT_EQ(
        BuildKeyWhereSQL(1 | 2 | 4 | 8 | 16, &f.table),
        QStringLiteral("WHERE 1=1 \r\nAND Kunden_ID = 'KN0000\\\\''1\"' \r\nAND StandortID = '3' \r\n"
                       "AND Standort_ID = '4' \r\nAND Rezept_ID = 'RR00000001' \r\nAND IstArchiv = 0\r\n"));
    // No bits give no WHERE at all, so a statement that relies on this text alone is unrestricted.
    EXPECT_EQ(BuildKeyWhereSQL(0, &f.table), QString());
    TMemTable withoutKey;
    withoutKey.FieldDefs().Add(QStringLiteral("Standort_ID"), ftInteger);
    withoutKey.CreateDataSet();
    // A missing key field raises an error; dropping its condition silently would make the
    // statement hit more rows.
    EXPECT_THROW(BuildKeyWhereSQL(1, &withoutKey), EDatabaseError);
}

TEST(RecordSql, LikeFiltersForSqlAndForDatasets)
{
    TMemTable memTable;
    TClientDataSet clientDataSet;
    // The search text is put into upper case and its backslash and quote are doubled. For a
    // TClientDataSet the column is wrapped in UPPER as well, and the umlaut shows that upper case
    // covers more than ASCII.
    EXPECT_EQ(LikeFilterSQL(&memTable, QStringLiteral("Kunde"), QStringLiteral("a\\b'")),
              QStringLiteral("Kunde LIKE '%A\\\\B''%'"));
    EXPECT_EQ(LikeFilterSQL(&clientDataSet, QStringLiteral("Kunde"), QStringLiteral("ö")),
              QStringLiteral("UPPER(Kunde) LIKE '%Ö%'"));
    // In a dataset's own filter the backslash is an ordinary character, so it stays single; only
    // the quote is doubled.
    EXPECT_EQ(LikeDataSetFilter(&clientDataSet, QStringLiteral("Kunde"), QStringLiteral("a\\b'")),
              QStringLiteral("UPPER(Kunde) LIKE '%A\\B''%'"));

    // The dataset's own filter finds a text with a backslash and a quote.
    clientDataSet.FieldDefs().Add(QStringLiteral("Kunde"), ftString, 40);
    clientDataSet.CreateDataSet();
    // Both names contain "Mai", but only the first has the backslash and the quote. The search
    // text is in lower case, so the hit also depends on both sides being compared in upper case.
    for (const QString& name : {QStringLiteral("Mai\\er, O'Neil"), QStringLiteral("Maier, Anna")})
        clientDataSet.AppendRecord({name});
    clientDataSet.SetFilter(
        LikeDataSetFilter(&clientDataSet, QStringLiteral("Kunde"), QStringLiteral("i\\er, o'n")));
    clientDataSet.SetFiltered(true);
    EXPECT_EQ(clientDataSet.RecordCount(), 1);
}

// A fixture of its own, so that only the test below uses the database connection.
class RecordSqlDb : public DbTest
{
};

TEST_F(RecordSqlDb, WrittenRecordsAndKeyListsComeBackUnchanged)
{
    // A temporary table exists only for the session that made it, so all reads and writes here go
    // through the same connection.
    Conn().ExecSQL(
        QStringLiteral("CREATE TEMPORARY TABLE tmp_literals (Nr INT NOT NULL PRIMARY KEY, Text "
                       "VARCHAR(200) NULL, Memo TEXT NULL, Aktiv TINYINT(1) NOT NULL DEFAULT 0, Betrag "
                       "DECIMAL(12,2) NULL, Datum DATETIME NULL)"));
    // Texts that break careless quoting: both quotes with a backslash, a lone backslash that would
    // escape the closing quote, LIKE wildcards with control characters, a leading NUL with a
    // four-byte character, and a text that would end its literal early.
    const QStringList texts = {QStringLiteral("O'Neil \"der\" \\ Zweite"), QStringLiteral("\\"),
                               QStringLiteral("%_\r\n\t"), QString(QChar(0)) + QStringLiteral("ä😀"),
                               QStringLiteral("\\'; DROP TABLE tmp_literals; --")};
    TMemTable rows;
    rows.FieldDefs().Add(QStringLiteral("Nr"), ftInteger);
    rows.FieldDefs().Add(QStringLiteral("Text"), ftString, 200);
    rows.FieldDefs().Add(QStringLiteral("Memo"), ftMemo);
    rows.FieldDefs().Add(QStringLiteral("Aktiv"), ftBoolean);
    rows.FieldDefs().Add(QStringLiteral("Betrag"), ftBCD);
    rows.FieldDefs().Add(QStringLiteral("Datum"), ftDateTime);
    // Not among the inserted columns; it is there for the key packages, which group by location.
    rows.FieldDefs().Add(QStringLiteral("Standort_ID"), ftInteger);
    rows.CreateDataSet();
    const QStringList columns = {QStringLiteral("Nr"),    QStringLiteral("Text"),   QStringLiteral("Memo"),
                                 QStringLiteral("Aktiv"), QStringLiteral("Betrag"), QStringLiteral("Datum")};
    for (int n = 0; n < texts.size(); ++n) {
        // The appended record is the current one, so the INSERT is built from exactly this row.
        // Aktiv and the location alternate with n.
        rows.AppendRecord({n, texts.at(n), texts.at(n), n % 2 == 1, 1234.56, QVariant(), 1 + n % 2});
        Conn().ExecSQL(BuildInsertSQL(QStringLiteral("tmp_literals"), &rows, columns));
    }

    const TSqlRows stored =
        Conn().Select(QStringLiteral("SELECT Text, Memo, Aktiv, Betrag, Datum FROM tmp_literals "
                                     "ORDER BY Nr"));
    // Stops the test on a wrong count, since the loop below indexes the rows.
    ASSERT_EQ(stored.Rows.size(), texts.size());
    for (int n = 0; n < texts.size(); ++n) {
        EXPECT_EQ(stored.Rows.at(n).at(0).toString(), texts.at(n));
        EXPECT_EQ(stored.Rows.at(n).at(1).toString(), texts.at(n));
        EXPECT_EQ(stored.Rows.at(n).at(2).toInt(), n % 2);
        EXPECT_DOUBLE_EQ(stored.Rows.at(n).at(3).toDouble(), 1234.56);
        EXPECT_TRUE(stored.Rows.at(n).at(4).isNull());
    }

    // Every key of every package finds its row again.
    TKeyPackages packages(&rows, QStringLiteral("Text"), QString(), false, 2);
    // The texts are all different, so a lost key makes the sum smaller than five and a key in two
    // packages makes it larger.
    int found = 0;
    for (int n = 0; n < packages.Count(); ++n)
        found += Conn()
                     .SelectValue(QStringLiteral("SELECT COUNT(*) FROM tmp_literals WHERE Text") +
                                  packages.GetSQLKeyList(n))
                     .toInt();
    EXPECT_EQ(found, texts.size());
}

TEST(KeyPackages, PackagesPerLocationAndSize)
{
    TMemTable rows;
    rows.FieldDefs().Add(QStringLiteral("Rechnung_ID"), ftString, 10);
    rows.FieldDefs().Add(QStringLiteral("StandortID"), ftInteger);
    rows.CreateDataSet();
    rows.AppendRecord({QStringLiteral("RE2"), 2});
    rows.AppendRecord({QStringLiteral("RE1"), 1});
    rows.AppendRecord({QStringLiteral("RE3"), 1});
    rows.AppendRecord({QStringLiteral("RE4"), 1});
    // Puts the cursor on RE1, away from both ends, to show below that building the packages
    // restores the position.
    rows.SetRecNo(2);

    // Grouped by location with at most two keys each: location 1 gives RE1 and RE3, then RE4, and
    // location 2 gives RE2, hence three packages.
    TKeyPackages packages(&rows, QStringLiteral("Rechnung_ID"), QStringLiteral("Vertrag_ID"), true, 2);
    ASSERT_EQ(packages.Count(), 3);
    EXPECT_EQ(rows.RecNo(), 2);
    EXPECT_EQ(rows.Sort(), QString());
    EXPECT_EQ(packages.GetSQLKeyList(0), QStringLiteral(" IN(\"RE1\",\"RE3\")"));
    EXPECT_EQ(packages.GetStrStandort_ID(2), QStringLiteral("2"));
    EXPECT_EQ(packages.GetStrStandort_ID(-1), QStringLiteral("-1"));
    // The keys are read from Rechnung_ID, but the filter names the column Vertrag_ID, as given to
    // the constructor; the alias is put before both columns.
    EXPECT_EQ(packages.GetSQLFilter(1, QStringLiteral("r")),
              QStringLiteral("r.StandortID=1 AND r.Vertrag_ID IN(\"RE4\")"));
    // An index outside 0 to 2 gives the condition 0, which no row meets, so a wrong index selects
    // nothing instead of everything.
    EXPECT_EQ(packages.GetSQLFilter(-1, QString()), QStringLiteral("0"));
    EXPECT_EQ(packages.GetSQLFilter(3, QString()), QStringLiteral("0"));
    // The outer parentheses keep the OR chain together when a caller joins it to other conditions
    // with AND.
    EXPECT_EQ(packages.GetSQLFullFilter(QString()),
              QStringLiteral("((StandortID=1 AND Vertrag_ID IN(\"RE1\",\"RE3\"))\r OR (StandortID=1 AND "
                             "Vertrag_ID IN(\"RE4\"))\r OR (StandortID=2 AND Vertrag_ID IN(\"RE2\")))"));

    // Without keys the full filter is also 0, where an empty string would leave a query
    // unfiltered.
    TMemTable empty;
    empty.FieldDefs().Add(QStringLiteral("Rechnung_ID"), ftString, 10);
    empty.FieldDefs().Add(QStringLiteral("Standort_ID"), ftInteger);
    empty.CreateDataSet();
    EXPECT_EQ(
        TKeyPackages(&empty, QStringLiteral("Rechnung_ID"), QString(), false, 10).GetSQLFullFilter(QString()),
        QStringLiteral("0"));
}

} // namespace
