#include "expectedtables.h"
#include "support/dbfixture.h"
#include "support/earlierdatabase.h"
#include "support/sourcedir.h"

#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>

namespace {

class Schema : public DbTest
{
protected:
    static QString text(const QVariant& v) { return v.toString(); }

    // int(11) -> int, tinyint(4) -> tinyint, but tinyint(1) stays: it marks the flags.
    static QString normalizedType(QString type)
    {
        static const QRegularExpression width(
            QStringLiteral("^(tinyint|smallint|mediumint|int|bigint)\\((\\d+)\\)"));
        const QRegularExpressionMatch m = width.match(type);
        if (m.hasMatch() &&
            !(m.captured(1) == QLatin1String("tinyint") && m.captured(2) == QLatin1String("1")))
            type.replace(0, m.capturedLength(), m.captured(1));
        return type;
    }

    QString columnType(const char* table, const char* column)
    {
        return Conn()
            .SelectValue(
                QStringLiteral(
                    "SELECT COLUMN_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
                    "AND TABLE_NAME = '%1' AND COLUMN_NAME = '%2'")
                    .arg(QLatin1String(table), QLatin1String(column)))
            .toString();
    }
};

// The fixture created every table through the program's own connection: strict, with MySQL's
// double-quoted strings and backslash escapes.
TEST_F(Schema, LoadedInTheProgramsStrictMode)
{
    const QStringList mode =
        Conn().SelectValue(QStringLiteral("SELECT @@SESSION.sql_mode")).toString().split(QLatin1Char(','));
    EXPECT_TRUE(mode.contains(QStringLiteral("STRICT_TRANS_TABLES")))
        << mode.join(QLatin1Char(',')).toStdString();
    for (const char* forbidden : {"ANSI_QUOTES", "NO_BACKSLASH_ESCAPES", "ONLY_FULL_GROUP_BY"})
        EXPECT_FALSE(mode.contains(QLatin1String(forbidden))) << forbidden;
}

// scripts/db loads the schema through the client as the program's connection would: its triggers and
// procedures are the program's, down to the character set of the session that made them.
TEST_F(Schema, ScriptsDbMakesTheTriggersAndProceduresAsTheProgramDoes)
{
    const QString name = Params().Database + QStringLiteral("_db");
    const auto dropped = qScopeGuard([&name] { DropTestServerDatabase(name); });
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // scripts/db finds the tests' server by its folder, as the fixture does.
    env.insert(QStringLiteral("QV_DB_DIR"), TestServerDir());
    env.insert(QStringLiteral("QV_DB_NAME"), name);
    env.insert(QStringLiteral("QV_DB_USER"), TestServerParams().User);
    env.remove(QStringLiteral("QV_DB_PORT"));
    QProcess reset;
    reset.setProcessEnvironment(env);
    reset.start(QStringLiteral("bash"),
                {SourceDir() + QStringLiteral("/scripts/db"), QStringLiteral("reset")});
    ASSERT_TRUE(reset.waitForFinished(300000));
    ASSERT_EQ(reset.exitCode(), 0) << reset.readAllStandardError().toStdString();

    const auto made = [](const QString& database) {
        QStringList out;
        for (const char* sql :
             {"SELECT CONCAT_WS('|', TRIGGER_NAME, ACTION_ORDER, CHARACTER_SET_CLIENT, COLLATION_CONNECTION, "
              "DATABASE_COLLATION, ACTION_STATEMENT) FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = "
              "%1",
              "SELECT CONCAT_WS('|', ROUTINE_NAME, CHARACTER_SET_CLIENT, COLLATION_CONNECTION, "
              "DATABASE_COLLATION, "
              "SECURITY_TYPE, ROUTINE_DEFINITION) FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = "
              "%1"})
            for (const QVariantList& row :
                 Conn().Select(QString::fromLatin1(sql).arg(Conn().Literal(database))).Rows)
                out << row.at(0).toString();
        out.sort();
        return out;
    };
    const QStringList program = made(Params().Database);
    EXPECT_GT(program.size(), 10);
    EXPECT_EQ(made(name), program);
}

TEST_F(Schema, EveryTableHasItsColumnsAndPrimaryKey)
{
    QMap<QString, QStringList> columns;
    for (const QVariantList& r :
         Conn()
             .Select(
                 QStringLiteral("SELECT TABLE_NAME, COLUMN_NAME, COLUMN_TYPE FROM information_schema.COLUMNS "
                                "WHERE TABLE_SCHEMA = DATABASE() ORDER BY TABLE_NAME, ORDINAL_POSITION"))
             .Rows)
        columns[text(r.at(0))] << text(r.at(1)) + QLatin1Char(' ') + normalizedType(text(r.at(2)));

    QMap<QString, QStringList> primaryKeys;
    for (const QVariantList& r :
         Conn()
             .Select(QStringLiteral("SELECT TABLE_NAME, COLUMN_NAME FROM information_schema.KEY_COLUMN_USAGE "
                                    "WHERE TABLE_SCHEMA = DATABASE() AND CONSTRAINT_NAME = 'PRIMARY' ORDER "
                                    "BY TABLE_NAME, ORDINAL_POSITION"))
             .Rows)
        primaryKeys[text(r.at(0))] << text(r.at(1));

    QSet<QString> expectedNames;
    for (const ExpectedTable& t : ExpectedTables()) {
        const QString name = QLatin1String(t.Name);
        expectedNames << name;
        QStringList expectedColumns, expectedKey;
        for (const char* c : t.Columns)
            expectedColumns << QLatin1String(c);
        for (const char* c : t.PrimaryKey)
            expectedKey << QLatin1String(c);
        EXPECT_EQ(columns.value(name), expectedColumns) << name.toStdString();
        EXPECT_EQ(primaryKeys.value(name), expectedKey) << name.toStdString();
    }
    EXPECT_EQ(expectedNames.size(), 82);
    // Besides them only the customer search index and the visit counts, which hold nothing of
    // their own (their rows are pieces of customer and contact rows and counts of visit and
    // billing rows, written by triggers), and the database's schema version.
    const QStringList index{QStringLiteral("tab_kontakte_suchteile"), QStringLiteral("tab_kunden_suchteile"),
                            QStringLiteral("tab_rezepte_besuche"), QStringLiteral("systab_schema")};
    for (const QString& name : index)
        EXPECT_FALSE(expectedNames.contains(name)) << name.toStdString();
    const QStringList actualNames = columns.keys();
    EXPECT_EQ(QSet<QString>(actualNames.begin(), actualNames.end()),
              expectedNames + QSet<QString>(index.begin(), index.end()));
}

// The program reads these value lists at run time; their order is the order of its pick lists.
TEST_F(Schema, EnumColumnsListTheirValuesInOrder)
{
    const QString periods = QStringLiteral("enum('Einheiten','Tag','Woche','Monat','Flatrate')");
    const struct
    {
        const char* table;
        const char* column;
        QString type;
    } cases[] = {
        {"tab_vertrag_leistungen", "DPZ_Art", periods},
        {"tab_vm_dienstleistungen", "DPZ_Art", periods},
        {"tab_intervalle_bez", "Intervall_Art", periods},
        {"tab_termine", "Source_ID", QStringLiteral("enum('KA','ST')")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(columnType(c.table, c.column), c.type) << c.table << "." << c.column;

    const int enumColumns =
        Conn()
            .SelectValue(QStringLiteral("SELECT COUNT(*) FROM information_schema.COLUMNS "
                                        "WHERE TABLE_SCHEMA = DATABASE() AND DATA_TYPE = 'enum'"))
            .toInt();
    EXPECT_EQ(enumColumns, 4) << "digit codes such as LaufzeitStatus must stay CHAR(1), not ENUM";
}

TEST_F(Schema, TablesAreTransactionalAndCompareTextIgnoringCase)
{
    const TSqlRows odd = Conn().Select(
        QStringLiteral("SELECT TABLE_NAME, ENGINE, TABLE_COLLATION FROM information_schema.TABLES WHERE "
                       "TABLE_SCHEMA = DATABASE() "
                       "AND (ENGINE <> 'InnoDB' OR TABLE_COLLATION NOT LIKE 'utf8mb4\\_%\\_ci')"));
    EXPECT_TRUE(odd.Rows.isEmpty()) << text(odd.Rows.value(0).value(0)).toStdString();
    const TSqlRows oddColumns = Conn().Select(
        QStringLiteral("SELECT TABLE_NAME, COLUMN_NAME, COLLATION_NAME FROM information_schema.COLUMNS WHERE "
                       "TABLE_SCHEMA = DATABASE() "
                       "AND COLLATION_NAME IS NOT NULL AND COLLATION_NAME NOT LIKE 'utf8mb4\\_%\\_ci'"));
    EXPECT_TRUE(oddColumns.Rows.isEmpty()) << text(oddColumns.Rows.value(0).value(1)).toStdString();

    // A user name is unique regardless of case, and a billing stage "inv" is "INV".
    TConnection& c = Conn();
    c.ExecSQL(QStringLiteral(
        "INSERT INTO systab_benutzer (Benutzername, gueltig_von) VALUES ('Kasse', '2020-01-01')"));
    try {
        c.ExecSQL(QStringLiteral(
            "INSERT INTO systab_benutzer (Benutzername, gueltig_von) VALUES ('KASSE', '2020-01-01')"));
        ADD_FAILURE() << "a second user name that differs only in case was accepted";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.NativeError(), 1062);
    }
    c.ExecSQL(QStringLiteral("INSERT INTO tab_rezepte_ar (Rezept_ID, Standort_ID, AR_Bis, Stufe) VALUES "
                             "('RR00000001', 1, '2999-12-31', 'INV')"));
    EXPECT_EQ(
        c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_rezepte_ar WHERE Stufe = \"inv\"")).toInt(),
        1);
    // Umlauts survive as UTF-8.
    c.ExecSQL(QStringLiteral("INSERT INTO tab_laender (Land_ID, Land) VALUES (2, 'Österreich')"));
    EXPECT_EQ(c.SelectValue(QStringLiteral("SELECT Land FROM tab_laender WHERE Land_ID = 2")).toString(),
              QStringLiteral("Österreich"));
}

// Several statements name only some columns; in strict mode every other NOT NULL column needs
// the default the program relies on.
TEST_F(Schema, PartialInsertsGetTheDefaultsTheProgramRelies)
{
    const struct
    {
        const char* insert;
        const char* check;
        QVariant expected;
    } cases[] = {
        // The settings object inserts name and value only: the row is global.
        {"INSERT INTO systab_global_values (name, value) VALUES (\"RezeptGebuehr\", \"12.50\")",
         "SELECT Standort_ID FROM systab_global_values WHERE name = 'RezeptGebuehr'", 0},
        {"INSERT INTO systab_benutzer (Benutzername, gueltig_von) VALUES ('neu', CURDATE())",
         "SELECT CONCAT(Benutzer_ID, '/', Mitarbeiter_ID, '/', Benutzergruppen_ID) FROM systab_benutzer",
         QStringLiteral("1/0/0")},
        {"INSERT INTO tab_mitarbeiter (Mitarbeiter_ID, Name_1, Name_2) VALUES ('MA00000001', 'Eva', "
         "'Muster')",
         "SELECT Arbeitsort_ID FROM tab_mitarbeiter", 60000},
        {"INSERT INTO tab_ansprechpartner (Ansprechpartner_ID, KL_ID) VALUES ('AP00000001', '1234567')",
         "SELECT StandortID FROM tab_ansprechpartner", 60000},
        {"INSERT INTO tab_kontakte (Kontakt_ID, StandortID, KAM_ID, Kontakt) VALUES ('KO00000001', 1, "
         "'KN00000001', '0351')",
         "SELECT CONCAT(Kontaktart_ID, '/', istPrivat) FROM tab_kontakte", QStringLiteral("1/-1")},
        {"INSERT INTO tab_kunden (Kunden_ID, StandortID, Name_2) VALUES ('KN00000001', 1, 'Muster')",
         "SELECT CONCAT(IstAktiv, '/', IstArchiv) FROM tab_kunden", QStringLiteral("1/0")},
        {"INSERT INTO tab_termine (Termin_ID, Datum) VALUES ('TM00000001', '2024-05-06')",
         "SELECT Source_ID FROM tab_termine", QStringLiteral("KA")},
        {"INSERT INTO tab_vertrag_leistungen (Rezept_ID, Standort_ID, Leistung_ID, Dienstleistung_ID) VALUES "
         "('VG00000001', 1, 1, 7)",
         "SELECT CONCAT(Typ, '/', DPZ, '/', DPZ_Art, '/', Wochentage) FROM tab_vertrag_leistungen",
         QStringLiteral("2/1/Woche/0")},
        {"INSERT INTO tab_vm_dienstleistungen (VM_ID, Dienstleistung_ID) VALUES ('VM00000001', 7)",
         "SELECT CONCAT(DPZ_Art, '/', Wochentage) FROM tab_vm_dienstleistungen", QStringLiteral("Woche/255")},
        {"INSERT INTO tab_vertraege_laufzeit (Vertrag_ID, Standort_ID, Laufzeit_ID) VALUES ('VG00000001', 1, "
         "1)",
         "SELECT CONCAT(LaufzeitStatus, '/', Erfass_ID) FROM tab_vertraege_laufzeit", QStringLiteral("0/0")},
        {"INSERT INTO tab_vertraege_rechnungen (Vertrag_ID, Standort_ID, IntervallEnde, ZahlungsBetrag) "
         "VALUES ('VG00000001', 1, '2024-01-31', 33.3333333333)",
         "SELECT CONCAT(Status, '/', ZahlungsBetrag) FROM tab_vertraege_rechnungen",
         QStringLiteral("2/33.333333")},
    };
    for (const auto& c : cases) {
        try {
            Conn().ExecSQL(QLatin1String(c.insert));
            EXPECT_EQ(Conn().SelectValue(QLatin1String(c.check)).toString(), c.expected.toString())
                << c.insert;
        } catch (const EDatabaseError& e) {
            ADD_FAILURE() << c.insert << ": " << e.Message().toStdString();
        }
    }
}

// The daily contract check writes the status as an unquoted number; a digit column keeps it.
TEST_F(Schema, RuntimeStatusWrittenAsNumberStaysThatDigit)
{
    TConnection& c = Conn();
    c.ExecSQL(QStringLiteral("INSERT INTO tab_vertraege_laufzeit (Vertrag_ID, Standort_ID, Laufzeit_ID, "
                             "LaufzeitStatus) VALUES ('VG00000001', 1, 1, 0)"));
    c.ExecSQL(QStringLiteral(
        "UPDATE tab_vertraege_laufzeit SET LaufzeitStatus = 2 WHERE Vertrag_ID = 'VG00000001'"));
    EXPECT_EQ(c.SelectValue(QStringLiteral("SELECT LaufzeitStatus FROM tab_vertraege_laufzeit")).toString(),
              QStringLiteral("2"));
    EXPECT_EQ(
        c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_vertraege_laufzeit WHERE LaufzeitStatus = 2"))
            .toInt(),
        1);
}

// The visit counts name this index; a statement naming a missing index fails.
TEST_F(Schema, VisitCountsCanForceTheirIndex)
{
    TConnection& c = Conn();
    c.ExecSQL(QStringLiteral(
        "INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, Leistung) VALUES "
        "('BV00000001', 1, 'RR00000001', '2024-03-04 10:00:00', 2),"
        "('BV00000002', 1, 'RR00000001', '2024-03-05 10:00:00', 128),"
        "('BV00000003', 1, 'RR00000002', '2024-03-05 10:00:00', 2)"));
    EXPECT_EQ(c.SelectValue(
                   QStringLiteral("SELECT COUNT(*) FROM tab_besuchsverlauf FORCE INDEX(LeistungDatum) "
                                  "WHERE RKV_ID = 'RR00000001' AND StandortID = 1 AND (Leistung & 126) > 0"))
                  .toInt(),
              1);
}

} // namespace
