/*
 * Checks how TGlobalDbValues reads, caches and writes named settings in the table
 * systab_global_values of a MySQL-compatible server. The fixture creates the table and connects
 * m_values to the test's connection. Its helpers store and stored go straight to the table, so a
 * test can tell what the object remembers from what the database holds. Reset drops the remembered
 * values where a test needs a fresh read.
 */
#include "core/data/globaldbvalues.h"

#include "support/dbfixture.h"

#include <gtest/gtest.h>

namespace {

class GlobalDbValuesTest : public DbTest
{
protected:
    void SetUp() override
    {
        // The key is the name together with the location, so one name can have several rows.
        // InnoDB matters as well: its transactions are what can bring back deleted rows when an
        // insert fails.
        Conn().ExecSQL(QStringLiteral("CREATE TABLE IF NOT EXISTS systab_global_values ("
                                      "name VARCHAR(255) NOT NULL, value TEXT NULL, "
                                      "Standort_ID INT NOT NULL DEFAULT 0, PRIMARY KEY (name, Standort_ID))"
                                      " ENGINE=InnoDB"));
        DbTest::SetUp();
        m_values.SetConnection(&Conn());
    }

    // Inserts behind the back of m_values: a name it has already read keeps its old answer until
    // Reset.
    void store(const QString& name, const QString& value, int location = 0)
    {
        Conn().ExecSQL(
            QStringLiteral(
                "INSERT INTO systab_global_values (name, value, Standort_ID) VALUES ('%1', '%2', %3)")
                .arg(name, value)
                .arg(location));
    }

    // Returns the rows of a name as value@location, such as "12.50@0", sorted by location so that
    // lists can be compared directly.
    QStringList stored(const QString& name)
    {
        QStringList rows;
        const TSqlRows result = Conn().Select(
            QStringLiteral(
                "SELECT value, Standort_ID FROM systab_global_values WHERE name = '%1' ORDER BY Standort_ID")
                .arg(name));
        for (const QVariantList& row : result.Rows)
            rows << row.at(0).toString() + QLatin1Char('@') + row.at(1).toString();
        return rows;
    }

    TGlobalDbValues m_values;
};

TEST_F(GlobalDbValuesTest, ReadsOnceAndCachesAlsoMissingNames)
{
    store(QStringLiteral("Mandant_ID"), QStringLiteral("QV12345678XYZW"));
    // Of the 14 stored characters the getter returns the first ten.
    EXPECT_EQ(m_values.QuorvelMandantID(), QStringLiteral("QV12345678"));
    EXPECT_EQ(m_values.GetValue(QStringLiteral("Unbekannt")), QString());

    // Changes behind the object's back stay unseen for cached names.
    Conn().ExecSQL(QStringLiteral("UPDATE systab_global_values SET value = 'QV99999999'"));
    store(QStringLiteral("Unbekannt"), QStringLiteral("da"));
    EXPECT_EQ(m_values.QuorvelMandantID(), QStringLiteral("QV12345678"));
    EXPECT_EQ(m_values.GetValue(QStringLiteral("Unbekannt")), QString());

    m_values.Reset();
    EXPECT_EQ(m_values.GetValue(QStringLiteral("Unbekannt")), QStringLiteral("da"));
}

TEST_F(GlobalDbValuesTest, ValueReadWithoutConnectionIsNotCached)
{
    store(QStringLiteral("Ignore_Genehmigung"), QStringLiteral("-1"));
    // A fresh object, because the fixture has already connected m_values.
    TGlobalDbValues values;
    EXPECT_FALSE(values.Ignore_Genehmigung());
    // Without a connection this neither writes nor remembers anything: once connected, the getter
    // finds the stored -1 and returns true.
    values.SetIgnore_Genehmigung(false);
    values.SetConnection(&Conn());
    EXPECT_TRUE(values.Ignore_Genehmigung());
    EXPECT_EQ(stored(QStringLiteral("Ignore_Genehmigung")), QStringList{QStringLiteral("-1@0")});
}

TEST_F(GlobalDbValuesTest, SetValueReplacesAllRowsOfTheName)
{
    store(QStringLiteral("RezeptGebuehr"), QStringLiteral("10.00"), 0);
    store(QStringLiteral("RezeptGebuehr"), QStringLiteral("9.00"), 3);
    // Both rows, for locations 0 and 3, give way to a single one at location 0. The number is
    // written with a point and two decimals, 12.5 as "12.50".
    m_values.SetDefaultRezeptGebuehr(12.5);
    EXPECT_EQ(stored(QStringLiteral("RezeptGebuehr")), QStringList{QStringLiteral("12.50@0")});
    EXPECT_DOUBLE_EQ(m_values.DefaultRezeptGebuehr(), 12.5);

    // An equal value writes nothing: a row changed underneath stays as it is.
    Conn().ExecSQL(QStringLiteral("UPDATE systab_global_values SET value = 'anders'"));
    // The comparison uses the remembered 12.5 and not the table, which is why "anders" survives.
    m_values.SetDefaultRezeptGebuehr(12.5);
    EXPECT_EQ(stored(QStringLiteral("RezeptGebuehr")), QStringList{QStringLiteral("anders@0")});
}

TEST_F(GlobalDbValuesTest, BooleansAndDefaults)
{
    store(QStringLiteral("RezeptGebuehr"), QStringLiteral("zehn"));
    store(QStringLiteral("opt_FixLegacyARFields"), QStringLiteral("1"));
    store(QStringLiteral("Ignore_Hausbesuch"), QStringLiteral("True"));
    store(QStringLiteral("Ignore_KVK_GueltigBis"), QStringLiteral("-1"));
    // Text that is no number falls back to 10.0. Of the stored flags just -1 counts as true; "1",
    // "True" and a missing row read as false.
    EXPECT_DOUBLE_EQ(m_values.DefaultRezeptGebuehr(), 10.0);
    EXPECT_FALSE(m_values.doFixLegacyARFields());
    EXPECT_FALSE(m_values.Ignore_Hausbesuch());
    EXPECT_TRUE(m_values.Ignore_KVK_GueltigBis());
    EXPECT_FALSE(m_values.GetIgnore_AnzahlProWoche());

    m_values.SetIgnore_AnzahlProWoche(true);
    // Setting false on a name without a row still writes a 0, although a missing row reads as
    // false too.
    m_values.SetIgnore_WGP_KM(false);
    EXPECT_EQ(stored(QStringLiteral("Ignore_AnzahlProWoche")), QStringList{QStringLiteral("-1@0")});
    EXPECT_EQ(stored(QStringLiteral("Ignore_WGP_KM")), QStringList{QStringLiteral("0@0")});
}

TEST_F(GlobalDbValuesTest, NamesAndValuesAreWrittenAsLiterals)
{
    const QString name = QStringLiteral("Pfad\\\"x'");
    const QString value = QStringLiteral("C:\\Export\\\"neu\"'; DROP TABLE systab_global_values; --");
    m_values.SetValue(name, value);
    // Without Reset the value would come from memory. The fresh read also proves that the name is
    // quoted the same way when searching as when writing.
    m_values.Reset();
    EXPECT_EQ(m_values.GetValue(name), value);
}

TEST_F(GlobalDbValuesTest, FailedInsertKeepsTheOldRows)
{
    store(QStringLiteral("VertraegeLaufzeitCheckDate"), QStringLiteral("2026-12-01"));
    // A value too long for the column makes the insert fail after the delete has run.
    Conn().ExecSQL(QStringLiteral("ALTER TABLE systab_global_values MODIFY value VARCHAR(12) NULL"));
    // The new text has 19 characters for a column of 12; the old one has ten, so the ALTER before
    // it goes through.
    EXPECT_THROW(m_values.SetValue(QStringLiteral("VertraegeLaufzeitCheckDate"),
                                   QStringLiteral("viel zu langer Wert")),
                 EDatabaseError);
    // Restores the column, since the table may outlive the test. ALTER also commits whatever is
    // open on the connection, so a delete that was not rolled back would show below as a missing
    // row.
    Conn().ExecSQL(QStringLiteral("ALTER TABLE systab_global_values MODIFY value TEXT NULL"));
    EXPECT_EQ(stored(QStringLiteral("VertraegeLaufzeitCheckDate")),
              QStringList{QStringLiteral("2026-12-01@0")});
    // The refused text must not stay in memory either.
    EXPECT_EQ(m_values.GetValue(QStringLiteral("VertraegeLaufzeitCheckDate")), QStringLiteral("2026-12-01"));
}

} // namespace
