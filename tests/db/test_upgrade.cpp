// A database made by an earlier version of the program: built from that version's schema and seed
// (tests/db/data/earlier/<commit>) with a centre's rows, brought up to date by the program's steps,
// and then compared with a database made from db/schema.
#include "core/startup/schemaupgrade.h"
#include "customers/overview/frame_kundenuebersicht.h"
#include "platform/datetime.h"
#include "prescriptions/overview/frame_verordnungen.h"
#include "support/dbfixture.h"
#include "support/earlierdatabase.h"

#include <QMap>

#include <gtest/gtest.h>

namespace {

// Everything of a database's schema that a forgotten step would leave different: tables with
// their options, columns in order, indexes, triggers with their bodies and order, procedures.
QMap<QString, QString> schemaOf(TConnection& c, const QString& database)
{
    const QString db = c.Literal(database);
    QMap<QString, QString> shape;
    const auto add = [&](const QString& kind, const QString& sql) {
        for (const QVariantList& row : c.Select(sql.arg(db)).Rows)
            shape[kind + QLatin1Char(' ') + row.at(0).toString()] += row.at(1).toString() + QLatin1Char(';');
    };
    add(QStringLiteral("table"),
        QStringLiteral(
            "SELECT TABLE_NAME, CONCAT_WS(',', TABLE_TYPE, ENGINE, TABLE_COLLATION, TABLE_COMMENT) FROM "
            "information_schema.TABLES WHERE TABLE_SCHEMA = %1"));
    add(QStringLiteral("columns"),
        QStringLiteral(
            "SELECT TABLE_NAME, CONCAT_WS(',', ORDINAL_POSITION, COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE, "
            "IFNULL(COLUMN_DEFAULT, '-'), EXTRA, IFNULL(COLLATION_NAME, '-'), COLUMN_COMMENT) FROM "
            "information_schema.COLUMNS WHERE TABLE_SCHEMA = %1 ORDER BY TABLE_NAME, ORDINAL_POSITION"));
    add(QStringLiteral("indexes"),
        QStringLiteral("SELECT TABLE_NAME, CONCAT_WS(',', INDEX_NAME, SEQ_IN_INDEX, COLUMN_NAME, NON_UNIQUE, "
                       "IFNULL(SUB_PART, '-'), INDEX_TYPE) FROM information_schema.STATISTICS WHERE "
                       "TABLE_SCHEMA = %1 ORDER BY TABLE_NAME, INDEX_NAME, SEQ_IN_INDEX"));
    add(QStringLiteral("trigger"),
        QStringLiteral(
            "SELECT TRIGGER_NAME, CONCAT_WS(',', EVENT_OBJECT_TABLE, ACTION_TIMING, EVENT_MANIPULATION, "
            "ACTION_ORDER, ACTION_STATEMENT) FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = %1"));
    add(QStringLiteral("routine"),
        QStringLiteral("SELECT ROUTINE_NAME, CONCAT_WS(',', ROUTINE_TYPE, ROUTINE_DEFINITION) FROM "
                       "information_schema.ROUTINES WHERE ROUTINE_SCHEMA = %1"));
    add(QStringLiteral("parameters"),
        QStringLiteral(
            "SELECT SPECIFIC_NAME, CONCAT_WS(',', ORDINAL_POSITION, PARAMETER_NAME, DTD_IDENTIFIER, "
            "IFNULL(COLLATION_NAME, '-')) FROM information_schema.PARAMETERS WHERE SPECIFIC_SCHEMA = %1 "
            "ORDER BY SPECIFIC_NAME, ORDINAL_POSITION"));
    return shape;
}

// What differs between two schemas, one line per kind and name.
QStringList differences(const QMap<QString, QString>& have, const QMap<QString, QString>& want)
{
    QStringList out;
    for (auto it = want.cbegin(); it != want.cend(); ++it)
        if (have.value(it.key()) != it.value())
            out << it.key() +
                       (have.contains(it.key()) ? QStringLiteral(" differs") : QStringLiteral(" missing"));
    for (auto it = have.cbegin(); it != have.cend(); ++it)
        if (!want.contains(it.key()))
            out << it.key() + QStringLiteral(" left over");
    return out;
}

// The program's two invoice templates as a database holds them: list entries and texts.
QStringList programTemplates(TConnection& c)
{
    QStringList out;
    for (const QVariantList& row :
         c.Select(QStringLiteral(
                      "SELECT CONCAT_WS('|', r.Report_ID, r.Reportname, r.Beschreibung, r.FrameClassname, "
                      "r.Standort_ID, d.Standort_ID, SHA2(d.Report_Data, 256)) FROM systab_reports r LEFT "
                      "JOIN systab_reports_data d ON d.Report_ID = r.Report_ID WHERE r.Report_ID IN "
                      "('RP00000001', 'RP00000002') ORDER BY r.Report_ID"))
             .Rows)
        out << row.at(0).toString();
    return out;
}

QString templateText(TConnection& c, const char* id)
{
    return c
        .SelectValue(QStringLiteral("SELECT Report_Data FROM systab_reports_data WHERE Report_ID = '%1' AND "
                                    "Standort_ID = 0")
                         .arg(QLatin1String(id)))
        .toString();
}

class UpgradeTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        m_name = m_earlier.Name();
    }

    // A database as the landed version Commit made it (schema, then seed), with the centre's rows.
    TConnection& earlier(const char* Commit, bool Centre = true)
    {
        return m_earlier.Build(QLatin1String(Commit), Centre);
    }

    TConnectionParams params() const { return m_earlier.Params(); }

    TSchemaUpgradeResult upgrade(TConnection& c, QStringList* said = nullptr)
    {
        TSchemaUpgrade u(c);
        if (said)
            u.OnProgress = [said](const QString& text) { *said << text; };
        return u.Run();
    }

    static QStringList allSteps()
    {
        QStringList out;
        for (const TSchemaStep& s : SchemaSteps())
            out << s.Description;
        return out;
    }

    // The fresh database of the fixture with the seed: what a new installation holds.
    static QMap<QString, QString> freshSchema() { return schemaOf(Conn(), Params().Database); }

    TEarlierDatabase m_earlier;
    QString m_name;
};

TEST(SchemaSteps, AreNumberedWithoutGapAndSayWhatTheyDo)
{
    const QList<TSchemaStep>& steps = SchemaSteps();
    ASSERT_FALSE(steps.isEmpty());
    for (int i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].Version, i + 1);
        EXPECT_FALSE(steps[i].Description.isEmpty()) << steps[i].Version;
        EXPECT_FALSE(steps[i].Script.trimmed().isEmpty()) << steps[i].Version;
    }
    EXPECT_EQ(ProgramSchemaVersion(), steps.constLast().Version);
}

// A database of any earlier landing ends like a fresh one: every table, column, index, trigger and
// procedure, the program's templates and the version; the centre's customers are found by the
// search index and its prescriptions through the insurer filter with their visit counts. A
// second start changes nothing.
TEST_F(UpgradeTest, EarlierDatabasesEndLikeAFreshOne)
{
    // A fresh database has the newest version: the program finds nothing to do on it.
    EXPECT_EQ(TSchemaUpgrade(Conn()).DatabaseVersion(), ProgramSchemaVersion());
    EXPECT_EQ(TSchemaUpgrade(Conn()).Run().Outcome, TSchemaUpgradeResult::Current);
    LoadSeed();
    const QMap<QString, QString> fresh = freshSchema();
    const QStringList freshTemplates = programTemplates(Conn());
    ASSERT_EQ(freshTemplates.size(), 2);

    for (const QString& commit : TEarlierDatabase::Landings()) {
        SCOPED_TRACE(commit.toStdString());
        TConnection& db = m_earlier.Build(commit);
        EXPECT_EQ(TSchemaUpgrade(db).DatabaseVersion(), 0);
        QStringList said;
        const TSchemaUpgradeResult r = upgrade(db, &said);
        ASSERT_EQ(r.Outcome, TSchemaUpgradeResult::Upgraded) << r.Message.toStdString();
        EXPECT_EQ(r.From, 0);
        EXPECT_EQ(r.To, ProgramSchemaVersion());
        EXPECT_EQ(r.Steps, allSteps());
        ASSERT_EQ(said.size(), allSteps().size() + 2);
        EXPECT_EQ(said.at(1), QStringLiteral("Datenbank wird aktualisiert (Schritt 1 von %1): %2...")
                                  .arg(allSteps().size())
                                  .arg(allSteps().at(0)));
        EXPECT_EQ(said.last(),
                  QStringLiteral("Datenbank auf den Stand %1 gebracht...").arg(ProgramSchemaVersion()));

        EXPECT_EQ(differences(schemaOf(db, m_name), fresh), QStringList());
        EXPECT_EQ(programTemplates(db), freshTemplates);
        EXPECT_EQ(TSchemaUpgrade(db).DatabaseVersion(), ProgramSchemaVersion());

        // The customers and contact entries stored before are found through the index.
        const auto found = [&db](const char* text, int standort) {
            TKundenSucheParams p;
            p.Suchbegriff = QString::fromUtf8(text);
            p.StandortID = standort;
            p.Suchindex = true;
            const TSqlRows rows = db.Select(KundenSucheSQL(p));
            QStringList ids;
            for (const QVariantList& row : rows.Rows)
                ids << row.value(rows.Columns.indexOf(QStringLiteral("Kunden_ID"))).toString();
            ids.sort();
            return ids;
        };
        EXPECT_TRUE(KundenSuchindexVorhanden(db));
        EXPECT_EQ(found("Adler", 1), QStringList{QStringLiteral("KN00000001")});
        EXPECT_EQ(found("äsa", 1), QStringList{QStringLiteral("KN00000003")});
        EXPECT_EQ(found("4711", 1), QStringList{QStringLiteral("KN00000002")});
        EXPECT_EQ(found("Dorn", 1), QStringList());
        EXPECT_EQ(found("9999", 2), QStringList{QStringLiteral("KN00000001")});

        // The insurer filter with a typed text lists through the cards' index, with the counts
        // of the visits before the upgrade.
        TVerordnungenAbfrage a;
        a.Filter = vfKostentraeger;
        a.StandortID = 1;
        a.Heute = EncodeDate(2024, 3, 1);
        for (const bool weitere : {false, true}) {
            a.WeitereStandorte = weitere;
            TVerordnungenFilterWerte w;
            w.FilterKasse = QStringLiteral("aok");
            QStringList rows;
            for (const QVariantList& row :
                 db.Select(QStringLiteral(
                               "SELECT CONCAT_WS('|', Rezept_ID, Flex, ATN, ATNoAR, cAR, Stufe) FROM (") +
                           VerordnungenListeSQL(a, w).join(QLatin1Char('\n')) + QStringLiteral(") l"))
                     .Rows)
                rows << row.at(0).toString();
            rows.sort();
            EXPECT_EQ(rows,
                      (QStringList{"FR00000003|AOK Niedersachsen|0|0|0", "RR00000001|AOK Plus|3|1|1|TA"}))
                << weitere;
        }

        said.clear();
        const TSchemaUpgradeResult again = upgrade(db, &said);
        EXPECT_EQ(again.Outcome, TSchemaUpgradeResult::Current);
        EXPECT_EQ(again.Steps, QStringList());
        EXPECT_EQ(said, QStringList());
        EXPECT_EQ(differences(schemaOf(db, m_name), fresh), QStringList());
        EXPECT_EQ(db.SelectValue(QStringLiteral("SELECT COUNT(*) FROM systab_schema")).toInt(),
                  ProgramSchemaVersion());
    }
}

// Only a template text the program shipped is replaced: one the centre changed in place stays,
// and a report of the centre's own under the program's id is left alone.
TEST_F(UpgradeTest, TemplatesTheCentreChangedAreKept)
{
    LoadSeed();
    const QString newContract = templateText(Conn(), "RP00000001");
    const QString newInsurer = templateText(Conn(), "RP00000002");
    const QString own = QStringLiteral("<?xml version=\"1.0\"?><QvReport Version=\"1\"/>");
    {
        // Both texts as first shipped; the centre moved the contract invoice's title.
        TConnection& db = earlier("71a87d4", false);
        const QString edited = templateText(db, "RP00000001")
                                   .replace(QStringLiteral("Name=\"Memo_Titel\" Top=\"340\""),
                                            QStringLiteral("Name=\"Memo_Titel\" Top=\"320\""));
        ASSERT_NE(edited, templateText(db, "RP00000001"));
        db.ExecSQL(
            QStringLiteral("UPDATE systab_reports_data SET Report_Data = %1 WHERE Report_ID = 'RP00000001'")
                .arg(db.Literal(edited)));
        ASSERT_TRUE(upgrade(db).Ok());
        EXPECT_EQ(templateText(db, "RP00000001"), edited);
        EXPECT_EQ(templateText(db, "RP00000002"), newInsurer);
    }
    {
        // Before the program shipped templates, the centre's first report took the first id.
        TConnection& db = earlier("f140a5f", false);
        db.ExecSQL(QStringLiteral(
            "INSERT INTO systab_reports (Report_ID, Reportname, FrameClassname, Standort_ID) "
            "VALUES ('RP00000001', 'Meine Vertragsrechnung', 'TFRAME_VERTRAEGE_RECHNUNGEN', 1)"));
        db.ExecSQL(
            QStringLiteral("INSERT INTO systab_reports_data (Report_ID, Standort_ID, Report_Data) VALUES "
                           "('RP00000001', 1, %1)")
                .arg(db.Literal(own)));
        ASSERT_TRUE(upgrade(db).Ok());
        EXPECT_EQ(db.SelectValue(QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS('|', Report_ID, Reportname, "
                                                "Standort_ID) ORDER BY Report_ID) FROM systab_reports"))
                      .toString(),
                  QStringLiteral(
                      "RP00000001|Meine Vertragsrechnung|1,RP00000002|Kostenträgerrechnung (Vorlage)|0"));
        EXPECT_EQ(
            db.SelectValue(QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS('|', Report_ID, Standort_ID) ORDER "
                                          "BY Report_ID) FROM systab_reports_data"))
                .toString(),
            QStringLiteral("RP00000001|1,RP00000002|0"));
        EXPECT_EQ(
            db.SelectValue(QStringLiteral("SELECT Report_Data FROM systab_reports_data WHERE Report_ID = "
                                          "'RP00000001'"))
                .toString(),
            own);
        EXPECT_EQ(templateText(db, "RP00000002"), newInsurer);
    }
    EXPECT_NE(newContract, QString());
}

// The program does not work on a database a newer version has brought further.
TEST_F(UpgradeTest, ADatabaseNewerThanTheProgramIsRefused)
{
    TConnection& db = earlier("b2c325e", false);
    ASSERT_TRUE(upgrade(db).Ok());
    const int newer = ProgramSchemaVersion() + 1;
    db.ExecSQL(
        QStringLiteral("INSERT INTO systab_schema (Version, Bezeichnung) VALUES (%1, 'Neuer')").arg(newer));
    QStringList said;
    const TSchemaUpgradeResult r = upgrade(db, &said);
    EXPECT_EQ(r.Outcome, TSchemaUpgradeResult::Refused);
    EXPECT_EQ(r.Message,
              QStringLiteral(
                  "Die Datenbank „%1“ hat den Stand %2 und wurde von einer neueren Programmversion "
                  "eingerichtet; diese Programmversion kennt nur den Stand %3.\n\nMit dieser "
                  "Programmversion kann nicht an der Datenbank gearbeitet werden. Bitte installieren Sie "
                  "die aktuelle Programmversion.")
                  .arg(m_name)
                  .arg(newer)
                  .arg(ProgramSchemaVersion()));
    EXPECT_EQ(said, QStringList());
}

// A user who may read and write rows but not change the schema is told which rights are missing,
// before anything is changed.
TEST_F(UpgradeTest, AUserWithoutTheRightsIsToldWhatIsMissing)
{
    earlier("f140a5f", false);
    const QMap<QString, QString> before = schemaOf(m_earlier.Conn(), m_name);
    const QString user = QStringLiteral("qvt_upg_%1")
                             .arg(Conn().SelectValue(QStringLiteral("SELECT CONNECTION_ID()")).toString());
    Conn().ExecSQL(QStringLiteral("DROP USER IF EXISTS '%1'@'localhost'").arg(user));
    Conn().ExecSQL(QStringLiteral("CREATE USER '%1'@'localhost' IDENTIFIED BY 'geheim-7'").arg(user));
    struct Drop
    {
        QString user;
        ~Drop() { Conn().ExecSQL(QStringLiteral("DROP USER IF EXISTS '%1'@'localhost'").arg(user)); }
    } drop{user};
    Conn().ExecSQL(QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE, INDEX ON %1.* TO '%2'@'localhost'")
                       .arg(TConnection::QuoteName(m_name), user));
    TConnectionParams p = params();
    p.User = user;
    p.Password = QStringLiteral("geheim-7");
    TConnection limited;
    limited.Open(p);
    TSchemaUpgrade u(limited);
    EXPECT_EQ(u.MissingPrivileges(),
              (QStringList{"CREATE", "ALTER", "TRIGGER", "CREATE ROUTINE", "ALTER ROUTINE"}));
    const TSchemaUpgradeResult r = u.Run();
    EXPECT_EQ(r.Outcome, TSchemaUpgradeResult::Refused);
    EXPECT_EQ(r.Message,
              QStringLiteral(
                  "Die Datenbank „%1“ hat den Stand 0 und muss für diese Programmversion auf den Stand %2 "
                  "gebracht werden. Dem Datenbankbenutzer „%3@localhost“ fehlt dafür: das Recht CREATE, "
                  "ALTER, TRIGGER, CREATE ROUTINE, ALTER ROUTINE.\n\nBitte lassen Sie ihm die Rechte "
                  "SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, INDEX, TRIGGER, CREATE ROUTINE, ALTER "
                  "ROUTINE an der Datenbank geben oder melden Sie sich einmal mit einem Datenbankbenutzer "
                  "an, der sie hat. Bis dahin kann mit dieser Programmversion nicht an der Datenbank "
                  "gearbeitet werden.")
                  .arg(m_name)
                  .arg(ProgramSchemaVersion())
                  .arg(user));
    EXPECT_EQ(differences(schemaOf(m_earlier.Conn(), m_name), before), QStringList());

    // With the rights granted the same user brings it up to date at its next login (a session
    // takes the rights on a database when it opens it).
    Conn().ExecSQL(QStringLiteral("GRANT CREATE, ALTER, TRIGGER, CREATE ROUTINE, ALTER ROUTINE ON %1.* TO "
                                  "'%2'@'localhost'")
                       .arg(TConnection::QuoteName(m_name), user));
    limited.Close();
    limited.Open(p);
    const TSchemaUpgradeResult granted = TSchemaUpgrade(limited).Run();
    EXPECT_EQ(granted.Outcome, TSchemaUpgradeResult::Upgraded) << granted.Message.toStdString();
}

// Two workstations starting at once: the one that finds the database being brought up to date
// waits a little and then is told so; after the other is done, nothing is left to do.
TEST_F(UpgradeTest, AWorkstationDoesNotUpgradeWhileAnotherDoes)
{
    TConnection& db = earlier("f140a5f", false);
    TConnection other;
    other.Open(params());
    const QString lock = TSchemaUpgrade(db).LockName();
    ASSERT_EQ(other.SelectValue(QStringLiteral("SELECT GET_LOCK(%1, 0)").arg(other.Literal(lock))).toInt(),
              1);
    TSchemaUpgrade waiting(db);
    waiting.LockWaitSeconds = 1;
    const TSchemaUpgradeResult r = waiting.Run();
    EXPECT_EQ(r.Outcome, TSchemaUpgradeResult::Refused);
    EXPECT_EQ(r.Message,
              QStringLiteral("Die Datenbank „%1“ wird gerade von einem anderen Arbeitsplatz auf den Stand "
                             "dieser Programmversion gebracht.\n\nBitte melden Sie sich in einigen "
                             "Minuten erneut an.")
                  .arg(m_name));
    EXPECT_EQ(TSchemaUpgrade(db).DatabaseVersion(), 0);

    // The other workstation's upgrade, then the lock given back: the first one finds it done.
    ASSERT_EQ(TSchemaUpgrade(other).Run().Outcome, TSchemaUpgradeResult::Upgraded);
    other.SelectValue(QStringLiteral("SELECT RELEASE_LOCK(%1)").arg(other.Literal(lock)));
    EXPECT_EQ(waiting.Run().Outcome, TSchemaUpgradeResult::Current);
    EXPECT_EQ(db.SelectValue(QStringLiteral("SELECT IS_FREE_LOCK(%1)").arg(db.Literal(lock))).toInt(), 1);
}

} // namespace
