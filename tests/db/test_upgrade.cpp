// A database made by an earlier version of the program: built from that version's schema and seed
// (tests/db/data/earlier/<commit>) with a centre's rows, brought up to date by the program's steps,
// and then compared with a database made from db/schema.
#include "core/startup/programtemplates.h"
#include "core/startup/schemaupgrade.h"
#include "core/startup/searchindexcheck.h"
#include "customers/overview/frame_kundenuebersicht.h"
#include "platform/datetime.h"
#include "platform/report/reporttemplate.h"
#include "prescriptions/overview/frame_verordnungen.h"
#include "support/cputime.h"
#include "support/dbfixture.h"
#include "support/earlierdatabase.h"
#include "support/savingdesk.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

// The upgrade tool as built with the tests, and the program version it was built with.
const char* QvSchemaPath();
const char* QvProgramVersion();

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
    // A trigger and a routine keep the character set of the session that made them.
    add(QStringLiteral("trigger"),
        QStringLiteral(
            "SELECT TRIGGER_NAME, CONCAT_WS(',', EVENT_OBJECT_TABLE, ACTION_TIMING, EVENT_MANIPULATION, "
            "ACTION_ORDER, CHARACTER_SET_CLIENT, COLLATION_CONNECTION, DATABASE_COLLATION, ACTION_STATEMENT) "
            "FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = %1"));
    add(QStringLiteral("routine"),
        QStringLiteral(
            "SELECT ROUTINE_NAME, CONCAT_WS(',', ROUTINE_TYPE, SECURITY_TYPE, CHARACTER_SET_CLIENT, "
            "COLLATION_CONNECTION, DATABASE_COLLATION, ROUTINE_DEFINITION) FROM information_schema.ROUTINES "
            "WHERE ROUTINE_SCHEMA = %1"));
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

// The rows the triggers and the steps derive from customers, contacts, visits and billing rows. A
// counts row of nothing (the triggers keep one after a prescription's last visit went) reads as none,
// as the prescription overview reads it.
QStringList derivedRows(TConnection& c)
{
    QStringList out;
    for (const char* sql :
         {"SELECT CONCAT_WS('|', 'k', Teil, StandortID, Kunden_ID) FROM tab_kunden_suchteile",
          "SELECT CONCAT_WS('|', 'c', Teil, StandortID, Kontakt_ID, KAM_ID) FROM tab_kontakte_suchteile",
          "SELECT CONCAT_WS('|', 'z', RKV_ID, Standort_ID, Besuche, BesucheNachAR, IFNULL(LetzterBesuch, "
          "'-'), "
          "IFNULL(LetzteAR, '-'), AnzahlAR, IFNULL(Stufe, '-')) FROM tab_rezepte_besuche WHERE NOT (Besuche "
          "= 0 "
          "AND BesucheNachAR = 0 AND LetzterBesuch IS NULL AND LetzteAR IS NULL AND AnzahlAR = 0 AND Stufe "
          "IS "
          "NULL)"})
        for (const QVariantList& row : c.Select(QString::fromLatin1(sql)).Rows)
            out << row.at(0).toString();
    out.sort();
    return out;
}

// The rows a fresh database's triggers derive from the customers, contact entries, billing rows and
// visits of Database: those rows written into the test's own database.
QStringList freshlyDerived(const QString& Database)
{
    TConnection& fresh = DbTest::Conn();
    const QStringList sources{"tab_kunden", "tab_kontakte", "tab_rezepte_ar", "tab_besuchsverlauf"};
    for (const QString& table :
         sources + QStringList{"tab_kunden_suchteile", "tab_kontakte_suchteile", "tab_rezepte_besuche"})
        fresh.ExecSQL(QStringLiteral("DELETE FROM %1").arg(table));
    for (const QString& table : sources)
        fresh.ExecSQL(QStringLiteral("INSERT INTO %1 SELECT * FROM %2.%1")
                          .arg(table, TConnection::QuoteName(Database)));
    return derivedRows(fresh);
}

// What differs between the derived rows of a database and those a fresh database derives from its
// rows; empty when nothing does.
QString derivedDifferences(TConnection& c, const QString& Database)
{
    const QStringList have = derivedRows(c);
    const QStringList want = freshlyDerived(Database);
    QStringList missing, extra;
    for (const QString& row : want)
        if (!have.contains(row))
            missing << row;
    for (const QString& row : have)
        if (!want.contains(row))
            extra << row;
    if (missing.isEmpty() && extra.isEmpty())
        return QString();
    return QStringLiteral("missing: %1; not derived: %2")
        .arg(missing.join(QLatin1Char(' ')), extra.join(QLatin1Char(' ')));
}

// Whether the session Id waits for a table's metadata lock (a LOCK TABLES, DROP or CREATE TRIGGER of
// another session, or one queued behind such a request).
bool waitsForATableLock(TConnection& Monitor, unsigned long Id)
{
    return Monitor
               .SelectValue(
                   QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = %1 AND "
                                  "STATE = 'Waiting for table metadata lock'")
                       .arg(Id))
               .toInt() > 0;
}

// Another workstation that writes while the upgrade runs. Asked between two statements of the upgrade,
// it writes a round: a visit, a billing row's end, a customer's name and a contact entry, each a
// statement of its own that waits for the upgrade's table locks as any workstation does; then it
// compares every derived row with those a fresh database derives from the same rows. The upgrade goes
// on when the round is over or waits for a table lock.
class TWritingWorkstation
{
public:
    TWritingWorkstation(const TConnectionParams& Params) : m_database(Params.Database)
    {
        m_conn.Open(Params);
        m_connId = m_conn.ThreadId();
        m_monitor.Open(Params);
        m_thread = std::thread([this] { run(); });
    }
    ~TWritingWorkstation() { stop(); }

    // Called after a statement of the upgrade, also while its error is being raised: throws nothing.
    void Write() noexcept
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_busy)
                return;
            m_busy = true;
            m_changed.notify_all();
        }
        QElapsedTimer waited;
        waited.start();
        try {
            for (;;) {
                {
                    std::unique_lock<std::mutex> lock(m_mutex);
                    if (m_changed.wait_for(lock, std::chrono::milliseconds(5), [this] { return !m_busy; }))
                        return;
                }
                if (waitsForATableLock(m_monitor, m_connId) || waited.elapsed() > 60000)
                    return;
            }
        } catch (const std::exception& e) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_found << QString::fromUtf8(e.what());
        }
    }

    // Waits for the round under way and ends the workstation: what the rounds found wrong.
    QStringList Finish()
    {
        stop();
        return m_found;
    }
    int Rounds() const { return m_round; }

private:
    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
            m_changed.notify_all();
        }
        if (m_thread.joinable())
            m_thread.join();
    }

    void run()
    {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [this] { return m_busy || m_stop; });
                if (!m_busy)
                    return;
            }
            QString found;
            try {
                round();
                found = derivedDifferences(m_conn, m_database);
            } catch (const std::exception& e) {
                found = QString::fromUtf8(e.what());
            }
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!found.isEmpty())
                m_found << QStringLiteral("round %1: %2").arg(m_round).arg(found);
            m_busy = false;
            m_changed.notify_all();
        }
    }

    void round()
    {
        const int n = ++m_round;
        for (const QString& sql :
             {QStringLiteral(
                  "INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, Leistung) "
                  "VALUES ('BW%1', 1, 'RR00000001', '2024-01-20 10:00:00' + INTERVAL %2 DAY, 2)")
                  .arg(n, 8, 10, QLatin1Char('0'))
                  .arg(n),
              QStringLiteral("UPDATE tab_rezepte_ar SET AR_Bis = AR_Bis + INTERVAL 1 DAY WHERE Rezept_ID = "
                             "'RR00000001' AND Standort_ID = 1"),
              QStringLiteral("UPDATE tab_kunden SET Name_2 = 'Wechsel%1' WHERE Kunden_ID = 'KN00000002' AND "
                             "StandortID = 1")
                  .arg(n),
              QStringLiteral(
                  "UPDATE tab_kontakte SET Kontakt = '0351 %1' WHERE Kontakt_ID = 'KT00000001' AND "
                  "StandortID = 1")
                  .arg(n * 7919)})
            RetryOnLockConflict(m_conn, [&] { return m_conn.ExecSQL(sql); });
    }

    QString m_database;
    TConnection m_conn;
    unsigned long m_connId = 0;
    TConnection m_monitor;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_busy = false;
    bool m_stop = false;
    std::atomic<int> m_round = 0;
    QStringList m_found;
};

// Another workstation inserts, changes and deletes customers, contact entries, visits and billing
// rows of the centre, each a statement of its own.
void writeInsertsChangesAndDeletions(const TConnectionParams& Params)
{
    TConnection desk;
    desk.Open(Params);
    for (const char* sql : {
             "INSERT INTO tab_kunden (Kunden_ID, StandortID, Name_1, Name_2, Strasse, IstAktiv) VALUES "
             "('KN00000009', 1, 'Erna', 'Engel', 'Elbufer 9', 1)",
             "UPDATE tab_kunden SET Name_2 = 'Bäcker' WHERE Kunden_ID = 'KN00000002' AND StandortID = 1",
             "DELETE FROM tab_kunden WHERE Kunden_ID = 'KN00000003' AND StandortID = 1",
             "INSERT INTO tab_kontakte (Kontakt_ID, StandortID, KAM_ID, Kontaktart_ID, Kontakt) VALUES "
             "('KT00000009', 1, 'KN00000009', 1, '0351 123456')",
             "UPDATE tab_kontakte SET Kontakt = '0351 4711999' WHERE Kontakt_ID = 'KT00000001' AND "
             "StandortID = 1",
             "UPDATE tab_kontakte SET KAM_ID = 'KN00000009' WHERE Kontakt_ID = 'KT00000002' AND StandortID = "
             "2",
             "INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, Leistung) VALUES "
             "('BV00000009', 1, 'RR00000002', '2024-02-20 10:00:00', 2), "
             "('BV00000010', 1, 'RR00000001', '2024-02-21 10:00:00', 2)",
             "UPDATE tab_besuchsverlauf SET RKV_ID = 'RR00000002' WHERE Verlauf_ID = 'BV00000002' AND "
             "StandortID = 1",
             "DELETE FROM tab_besuchsverlauf WHERE Verlauf_ID = 'BV00000001' AND StandortID = 2",
             "INSERT INTO tab_rezepte_ar (Rezept_ID, Standort_ID, AR_Bis, Stufe, AR_Datum) VALUES "
             "('RR00000002', 1, "
             "'2024-02-29', 'EA', '2024-03-01 09:00:00')",
             "UPDATE tab_rezepte_ar SET AR_Bis = '2024-02-10' WHERE Rezept_ID = 'RR00000001' AND Standort_ID "
             "= 1",
         })
        desk.ExecSQL(QString::fromUtf8(sql));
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
    // Step 7 named the kept templates; step 8, which follows it in every run, names them now.
    const QList<int> doNothingAnyMore{7};
    for (int i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].Version, i + 1);
        EXPECT_FALSE(steps[i].Description.isEmpty()) << steps[i].Version;
        EXPECT_EQ(!SchemaStatements(steps[i].Script).isEmpty() || steps[i].Code,
                  !doNothingAnyMore.contains(steps[i].Version))
            << steps[i].Version;
    }
    EXPECT_EQ(ProgramSchemaVersion(), steps.constLast().Version);
}

// A database records a step once and never runs it again: the text of a step that landed stays as it
// landed, or two databases that record the same step differ. (Step 0007 changed once without
// changing a database: it tells only, now in code.) A new step adds its text's hash when it lands.
TEST(SchemaSteps, LandedStepsKeepTheirText)
{
    const char* landed[] = {
        "864bcaf8113f86aac5fde390e293b35efb794b402e75606c42fa77805ffbb237",
        "812495c19309c113d0443755b7177bb84bad4f74fad395f49b53a53688c36595",
        "121eccd237e86abd4df976e12f431fa409c18d31be3d81644ddc4916bbd5120a",
        "acaaaeaf917564d8df25680bb557330d06c196efa36d938f876724c1b6ead68c",
        "0261566a22ff92607bdcfd59bbda5c164da10f9dafa61255e662cfcf9680798b",
        "0559400830b905db58690bf0a73e168e929d0a6e715db38a429e43093ff70d7c",
        "7a432be9b193b0867cd2ed9d1c2cb315bf54586400302d5f9b2dbef827e2808f",
        "20cea7002546cb7efc7afd0da05866816cecb587f9efb2dccc8cbc05872769c8",
        "fb0632b0d57079b33187f44fffc676f9ffd697004e7569d7388293047ccead28",
        "3a6838772a9865574d8b683d919d30855d9da9ee848c1a51d36cdab111779c87",
    };
    ASSERT_EQ(SchemaSteps().size(), qsizetype(std::size(landed)));
    for (const TSchemaStep& step : SchemaSteps())
        EXPECT_EQ(QCryptographicHash::hash(step.Script.toUtf8(), QCryptographicHash::Sha256).toHex(),
                  QByteArray(landed[step.Version - 1]))
            << step.Version;
}

// A step runs statement by statement: it is split at each ';' outside quoted text, names and
// comments, read as the server reads them, and the comments before a statement are left out.
TEST(SchemaSteps, StatementsSplitAtSemicolonsOutsideQuotesAndComments)
{
    const struct
    {
        const char* script;
        QStringList statements;
    } cases[] = {
        {"-- Beschreibung; mit Semikolon\nSELECT 1;\n\nSELECT 2;", {"SELECT 1", "SELECT 2"}},
        {"SELECT 'a;b', \"c;d\", `e;f` FROM t", {"SELECT 'a;b', \"c;d\", `e;f` FROM t"}},
        {"SELECT 'it''s; here', 'back\\'slash;' ; SELECT 3",
         {"SELECT 'it''s; here', 'back\\'slash;'", "SELECT 3"}},
        {"SELECT `a``;b` FROM t;", {"SELECT `a``;b` FROM t"}},
        {"/* vorweg; */ SELECT 1 /* mitten; drin */ + 2;\n# Zeile; Kommentar\nSELECT 4;",
         {"SELECT 1 /* mitten; drin */ + 2", "SELECT 4"}},
        {"SELECT 5--6;\nSELECT 7 -- Rest; der Zeile\n;", {"SELECT 5--6", "SELECT 7 -- Rest; der Zeile"}},
        {";;  ;\n-- nur Kommentar\n", {}},
        {"SELECT '&quot;;&quot;' AS x", {"SELECT '&quot;;&quot;' AS x"}},
        // "--" is a comment only before an ASCII blank or control character, or at the end.
        {"SELECT 8 --\tTab; Kommentar\n;SELECT 9 --", {"SELECT 8 --\tTab; Kommentar", "SELECT 9 --"}},
        {"SELECT 10 --\u00a0x; SELECT 11", {"SELECT 10 --\u00a0x", "SELECT 11"}},
        {"SELECT 12 --\u2003x;", {"SELECT 12 --\u2003x"}},
        // The server runs what stands in /*! ... */ and /*M! ... */.
        {"/*!40101 SET @a = 1 */;\n/*M!100100 SET @b = ';' */;\nSELECT 13 /*! + 1 */",
         {"/*!40101 SET @a = 1 */", "/*M!100100 SET @b = ';' */", "SELECT 13 /*! + 1 */"}},
        {"SELECT '/*', \"--\" -- x\n, '#';", {"SELECT '/*', \"--\" -- x\n, '#'"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SchemaStatements(QString::fromUtf8(c.script)), c.statements) << c.script;

    // What the server would not read as it stands is not split at a guess.
    for (const char* script :
         {"SELECT 'offen; SELECT 2", "SELECT `offen", "SELECT 'a\\", "SELECT 1 /* offen; SELECT 2",
          "/*!40101 SET @a = 1; SET @b = 2 */", "SELECT 1 /*! + 2"}) {
        try {
            const QStringList statements = SchemaStatements(QString::fromUtf8(script));
            ADD_FAILURE() << script << " was split into " << statements.join(QLatin1Char('|')).toStdString();
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Das Skript lässt sich nicht in Anweisungen "
                                                              "teilen")))
                << e.Message().toStdString();
        }
    }
}

// A long script with a comment on every line is split in time linear in its length: a statement was
// copied once for every comment in it.
TEST(SchemaSteps, ALongScriptIsSplitInLinearTime)
{
    QString script = QStringLiteral("SELECT 1");
    for (int i = 0; i < 30000; ++i)
        script += QStringLiteral("\n-- Zeile %1\n+ 1 /* Block */").arg(i);
    script += QStringLiteral(";\nSELECT 2;");
    QStringList statements;
    EXPECT_LT(CpuSecondsOf([&] { statements = SchemaStatements(script); }), CpuSecondsBound);
    ASSERT_EQ(statements.size(), 2);
    EXPECT_EQ(statements.at(1), QStringLiteral("SELECT 2"));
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

// A database made from db/schema records the newest step with the program version that has it as its
// last number, so that an earlier program refused on it names the version it needs.
TEST_F(UpgradeTest, ADatabaseMadeFromTheSchemaRecordsTheNewestStepAndItsProgramVersion)
{
    EXPECT_EQ(Conn()
                  .SelectValue(QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS('|', Version, Programmversion)) "
                                              "FROM systab_schema"))
                  .toString(),
              QStringLiteral("%1|%2").arg(ProgramSchemaVersion()).arg(QString::fromUtf8(QvProgramVersion())));
    TSchemaUpgrade earlierProgram(Conn(), SchemaSteps().mid(0, ProgramSchemaVersion() - 1));
    const TSchemaUpgradeResult r = earlierProgram.Run();
    EXPECT_EQ(r.Refusal, TSchemaUpgradeResult::Newer);
    EXPECT_TRUE(
        r.Message.contains(QStringLiteral("Bitte installieren Sie die Programmversion %1 oder eine neuere.")
                               .arg(QString::fromUtf8(QvProgramVersion()))))
        << r.Message.toStdString();
}

// A database of a landing that recorded its version, made as that landing's scripts/db made it (its
// triggers and procedures in the client's utf8mb3), goes through the steps after its own and ends like
// a fresh one, down to the character set of its triggers and procedures, with the rows the triggers
// derive. Its tables were once without their triggers (a trigger step of its landing cut short) while
// another workstation inserted, changed and deleted customers, contact entries, visits and billing
// rows: the upgrade derives what nobody derived then, the visit counts as well as the search pieces.
TEST_F(UpgradeTest, DatabasesThatRecordTheirVersionEndLikeAFreshOne)
{
    LoadSeed();
    const QMap<QString, QString> fresh = freshSchema();
    for (const QString& commit : TEarlierDatabase::RecordingLandings()) {
        SCOPED_TRACE(commit.toStdString());
        TConnection& db = m_earlier.Build(commit);
        const int recorded = TSchemaUpgrade(db).DatabaseVersion();
        EXPECT_GT(recorded, 0);
        EXPECT_EQ(
            db.SelectValue(QStringLiteral("SELECT GROUP_CONCAT(DISTINCT CHARACTER_SET_CLIENT) FROM "
                                          "information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE()"))
                .toString(),
            QStringLiteral("utf8mb3"));
        for (const QVariantList& row :
             db.Select(QStringLiteral("SELECT TRIGGER_NAME FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = "
                                      "DATABASE()"))
                 .Rows)
            db.ExecSQL(QStringLiteral("DROP TRIGGER %1").arg(TConnection::QuoteName(row.at(0).toString())));
        writeInsertsChangesAndDeletions(params());
        const QString underived = derivedDifferences(db, m_name);
        ASSERT_TRUE(underived.contains(QStringLiteral(" z|"))) << underived.toStdString();
        ASSERT_TRUE(underived.contains(QStringLiteral(" k|"))) << underived.toStdString();
        const TSchemaUpgradeResult r = upgrade(db);
        ASSERT_EQ(r.Outcome, TSchemaUpgradeResult::Upgraded) << r.Message.toStdString();
        EXPECT_EQ(r.From, recorded);
        EXPECT_EQ(r.Steps, allSteps().mid(recorded));
        EXPECT_EQ(differences(schemaOf(db, m_name), fresh), QStringList());
        EXPECT_EQ(derivedDifferences(db, m_name), QString());
    }
}

// Step 0006 as it landed makes the triggers again without deriving anything: a database whose 0006
// was cut between a table's DROP and CREATE TRIGGER, written by another workstation before the next
// start and then through 0006, records it with rows that lack their derived rows: search pieces or
// visit counts, by the table. The next step derives them, while a desk beside it saves customers and
// visits within the seconds of a save at a screen, none of them refused. One database for each table
// whose triggers the step makes again.
TEST_F(UpgradeTest, RowsTheLandedTriggerStepLeftUnderivedAreDerivedWhileADeskSaves)
{
    const int triggers = 6;
    const QStringList statements = SchemaStatements(SchemaSteps().at(triggers - 1).Script);
    static const QRegularExpression drop(QStringLiteral("^DROP\\s+TRIGGER\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
    QList<qsizetype> gaps;
    for (qsizetype k = 0; k + 1 < statements.size(); ++k)
        if (drop.match(statements.at(k)).hasMatch() && !drop.match(statements.at(k + 1)).hasMatch())
            gaps << k + 1;
    ASSERT_EQ(gaps.size(), 4);
    // What the rows written in each gap lack: a kind of derived row, as derivedRows names it.
    const char* lacking[] = {" k|", " c|", " z|", " z|"};
    for (qsizetype g = 0; g < gaps.size(); ++g) {
        SCOPED_TRACE(g);
        TConnection& db = m_earlier.Build(TEarlierDatabase::RecordingLandings().constFirst());
        TSchemaStep cut = SchemaSteps().at(triggers - 1);
        cut.Script = statements.mid(0, gaps.at(g)).join(QStringLiteral(";\n")) +
                     QStringLiteral(";\nSELECT * FROM qv_verbindung_verloren");
        QList<TSchemaStep> steps = SchemaSteps().mid(0, triggers - 1);
        steps << cut;
        ASSERT_EQ(TSchemaUpgrade(db, steps).Run().Refusal, TSchemaUpgradeResult::StepFailed);
        writeInsertsChangesAndDeletions(params());
        const int derives = 9;
        ASSERT_TRUE(TSchemaUpgrade(db, SchemaSteps().mid(0, derives - 1)).Run().Ok());
        ASSERT_EQ(TSchemaUpgrade(db).DatabaseVersion(), derives - 1);
        const QString underived = derivedDifferences(db, m_name);
        ASSERT_TRUE(underived.contains(QLatin1String(lacking[g]))) << "step 0006 derives nothing";

        TSavingDesk desk(params(), {{"KN00000001", "KN00000002"}, {"RR00000001", "RR00000002"}},
                         InteractiveLockWaitSeconds);
        desk.Start();
        while (desk.Saves() < 6)
            QThread::msleep(1);
        const TSchemaUpgradeResult r = upgrade(db);
        const int savesAtTheEnd = desk.Saves();
        while (desk.Saves() < savesAtTheEnd + 3)
            QThread::msleep(1);
        const TSavingDesk::TResult saved = desk.Finish();
        ASSERT_EQ(r.Outcome, TSchemaUpgradeResult::Upgraded) << r.Message.toStdString();
        EXPECT_EQ(r.Steps, allSteps().mid(derives - 1));
        EXPECT_EQ(saved.Refused, QStringList());
        EXPECT_LT(saved.LongestMs, InteractiveLockWaitSeconds * 1000);
        EXPECT_EQ(derivedDifferences(db, m_name), QString());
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

// The program does not work on a database a newer version has brought further, and names the
// version that did where the database recorded it, and the database as it is named, also where
// its name holds what looks like a place for a value ("%1").
TEST_F(UpgradeTest, ADatabaseNewerThanTheProgramIsRefused)
{
    const int newer = ProgramSchemaVersion() + 1;
    const QString generic = QStringLiteral(
        "Die Datenbank „%1“ hat den Stand %2 und wurde von einer neueren Programmversion "
        "eingerichtet; diese Programmversion kennt nur den Stand %3.\n\nMit dieser "
        "Programmversion kann nicht an der Datenbank gearbeitet werden. Bitte installieren Sie "
        "die aktuelle Programmversion.");
    const QString named =
        QStringLiteral("Die Datenbank „%1“ hat den Stand %2, auf den sie die Programmversion "
                       "1.0.0.%2 gebracht hat; diese Programmversion%3 kennt nur den Stand "
                       "%4.\n\nMit dieser Programmversion kann nicht an der Datenbank "
                       "gearbeitet werden. Bitte installieren Sie die Programmversion 1.0.0.%2 "
                       "oder eine neuere.");
    const struct
    {
        const char* recorded; // the version the newer program recorded with its step
        const char* own;      // this program's
    } cases[] = {
        {nullptr, "1.0.0.7"},
        {"", nullptr},
        {"1.0.0.%1", nullptr},
        {"1.0.0.%1", "1.0.0.7"},
    };
    for (const QString& suffix : {QStringLiteral("_alt"), QStringLiteral("_100%1")}) {
        TEarlierDatabase earlier(suffix);
        const QString name = earlier.Name();
        TConnection& db = earlier.Build(QStringLiteral("b2c325e"), false);
        ASSERT_TRUE(upgrade(db).Ok());
        for (const auto& c : cases) {
            SCOPED_TRACE(name.toStdString() + " " + (c.recorded ? c.recorded : "NULL"));
            db.ExecSQL(QStringLiteral("DELETE FROM systab_schema WHERE Version = %1").arg(newer));
            db.ExecSQL(QStringLiteral(
                           "INSERT INTO systab_schema (Version, Bezeichnung, Programmversion) VALUES (%1, "
                           "'Neuer', %2)")
                           .arg(newer)
                           .arg(c.recorded
                                    ? db.Literal(QString::fromLatin1(c.recorded)
                                                     .replace(QStringLiteral("%1"), QString::number(newer)))
                                    : QStringLiteral("NULL")));
            TSchemaUpgrade u(db);
            u.ProgramVersion = QString::fromLatin1(c.own);
            QStringList said;
            u.OnProgress = [&said](const QString& text) { said << text; };
            const TSchemaUpgradeResult r = u.Run();
            const QString message =
                c.recorded && *c.recorded
                    ? named.arg(name, QString::number(newer),
                                c.own ? QStringLiteral(" (%1)").arg(QLatin1String(c.own)) : QString(),
                                QString::number(ProgramSchemaVersion()))
                    : generic.arg(name, QString::number(newer), QString::number(ProgramSchemaVersion()));
            EXPECT_EQ(r.Refusal, TSchemaUpgradeResult::Newer);
            EXPECT_EQ(r.Message, message);
            EXPECT_EQ(said, QStringList());
        }
    }
}

// A newer program that brought the database further while this one waited for its turn leaves it
// to that program: the version is read again after the wait.
TEST_F(UpgradeTest, ADatabaseANewerProgramUpgradedWhileThisOneWaitedIsRefused)
{
    TConnection& db = earlier("b2c325e", false);
    ASSERT_TRUE(TSchemaUpgrade(db, SchemaSteps().mid(0, ProgramSchemaVersion() - 1)).Run().Ok());
    TConnection other;
    other.Open(params());
    const QString lock = TSchemaUpgrade(db).LockName();
    ASSERT_EQ(other.SelectValue(QStringLiteral("SELECT GET_LOCK(%1, 0)").arg(other.Literal(lock))).toInt(),
              1);
    const int newer = ProgramSchemaVersion() + 1;
    TSchemaUpgrade waiting(db);
    QStringList said;
    waiting.OnProgress = [&](const QString& text) {
        said << text;
        // The other workstation's newer program ends its upgrade and gives the lock back.
        other.ExecSQL(QStringLiteral("INSERT INTO systab_schema (Version, Bezeichnung, Programmversion) "
                                     "SELECT %1, 'Schritt', '1.0.0.%1' UNION SELECT %2, 'Neuer', '1.0.0.%2'")
                          .arg(ProgramSchemaVersion())
                          .arg(newer));
        other.SelectValue(QStringLiteral("SELECT RELEASE_LOCK(%1)").arg(other.Literal(lock)));
    };
    const TSchemaUpgradeResult r = waiting.Run();
    EXPECT_EQ(r.Refusal, TSchemaUpgradeResult::Newer);
    EXPECT_TRUE(r.Message.contains(QStringLiteral("Programmversion 1.0.0.%1 oder eine neuere").arg(newer)))
        << r.Message.toStdString();
    EXPECT_EQ(said,
              QStringList{QStringLiteral(
                  "Die Datenbank wird gerade von einem anderen Arbeitsplatz aktualisiert, bitte warten...")});
    EXPECT_EQ(
        db.SelectValue(QStringLiteral("SELECT GROUP_CONCAT(Version ORDER BY Version) FROM systab_schema "
                                      "WHERE Version >= %1")
                           .arg(ProgramSchemaVersion()))
            .toString(),
        QStringLiteral("%1,%2").arg(ProgramSchemaVersion()).arg(newer));
    EXPECT_EQ(db.SelectValue(QStringLiteral("SELECT IS_FREE_LOCK(%1)").arg(db.Literal(lock))).toInt(), 1);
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
    EXPECT_EQ(u.MissingPrivileges(), (QStringList{"CREATE", "ALTER", "TRIGGER", "CREATE ROUTINE",
                                                  "ALTER ROUTINE", "EXECUTE", "LOCK TABLES"}));
    const TSchemaUpgradeResult r = u.Run();
    EXPECT_EQ(r.Outcome, TSchemaUpgradeResult::Refused);
    EXPECT_EQ(r.StatusLine(),
              QStringLiteral("Dem Datenbankbenutzer fehlen Rechte für die Aktualisierung der Datenbank..."));
    EXPECT_EQ(
        r.Message,
        QStringLiteral(
            "Die Datenbank „%1“ hat den Stand 0 und muss für diese Programmversion auf den Stand %2 "
            "gebracht werden. Dem Datenbankbenutzer „%3@localhost“ fehlt dafür: das Recht CREATE, "
            "ALTER, TRIGGER, CREATE ROUTINE, ALTER ROUTINE, EXECUTE, LOCK TABLES.\n\nBitte lassen Sie ihm "
            "die "
            "Rechte SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, INDEX, TRIGGER, CREATE ROUTINE, ALTER "
            "ROUTINE, EXECUTE, LOCK TABLES an der Datenbank geben oder melden Sie sich einmal mit einem "
            "Datenbankbenutzer an, der sie hat. Bis dahin kann mit dieser Programmversion nicht an der "
            "Datenbank gearbeitet werden.\n\nDie Trigger, die dabei angelegt werden, gehören dem "
            "Benutzer, der die Aktualisierung ausführt (ihr Definer), und laufen mit seinen Rechten. "
            "Wird er später gelöscht, schlägt jedes Speichern von Kunden, Kontakten, Besuchen und "
            "Abrechnungen fehl. Geben Sie die Rechte deshalb am besten einer Rolle, die dem Benutzer "
            "als Standardrolle zugewiesen ist: Dann gehören die Trigger der Rolle und arbeiten weiter, "
            "wenn der Benutzer gelöscht wird.")
            .arg(m_name)
            .arg(ProgramSchemaVersion())
            .arg(user));
    EXPECT_EQ(differences(schemaOf(m_earlier.Conn(), m_name), before), QStringList());

    // With the rights granted the same user brings it up to date at its next login (a session
    // takes the rights on a database when it opens it).
    Conn().ExecSQL(
        QStringLiteral(
            "GRANT CREATE, ALTER, TRIGGER, CREATE ROUTINE, ALTER ROUTINE, EXECUTE, LOCK TABLES ON %1.* TO "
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
    QStringList said;
    waiting.OnProgress = [&said](const QString& text) { said << text; };
    const TSchemaUpgradeResult r = waiting.Run();
    EXPECT_EQ(r.Outcome, TSchemaUpgradeResult::Refused);
    EXPECT_EQ(said,
              QStringList{QStringLiteral(
                  "Die Datenbank wird gerade von einem anderen Arbeitsplatz aktualisiert, bitte warten...")});
    EXPECT_EQ(r.StatusLine(),
              QStringLiteral("Die Datenbank wird gerade von einem anderen Arbeitsplatz aktualisiert..."));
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

// Every step may be cut short (a lost connection, a statement the server refuses) and the next start
// runs it again from its start; a database may also meet a step twice. Either way it ends like a
// fresh one, with the rows the triggers derive from the centre's rows as a fresh database's
// triggers derive them.
class StepAgainTest : public UpgradeTest
{
protected:
    void SetUp() override
    {
        UpgradeTest::SetUp();
        LoadSeed();
        m_fresh = freshSchema();
        m_freshTemplates = programTemplates(Conn());
        RunSqlFile(QStringLiteral("tests/db/data/earlier/centre.sql"));
        m_freshDerived = derivedRows(Conn());
    }

    void endsLikeFresh(TConnection& db)
    {
        EXPECT_EQ(differences(schemaOf(db, m_name), m_fresh), QStringList());
        EXPECT_EQ(programTemplates(db), m_freshTemplates);
        // Only the rows that differ, so that a failure shows them.
        const QStringList derived = derivedRows(db);
        QStringList missing, extra;
        for (const QString& row : m_freshDerived)
            if (!derived.contains(row))
                missing << row;
        for (const QString& row : derived)
            if (!m_freshDerived.contains(row))
                extra << row;
        EXPECT_EQ(missing, QStringList()) << "rows a fresh database derives";
        EXPECT_EQ(extra, QStringList()) << "rows a fresh database does not derive";
        EXPECT_EQ(derived.size(), m_freshDerived.size());
        EXPECT_EQ(TSchemaUpgrade(db).DatabaseVersion(), ProgramSchemaVersion());
    }

    QMap<QString, QString> m_fresh;
    QStringList m_freshTemplates;
    QStringList m_freshDerived;
};

// A step run a second time, with every step after it, on a database of each landing.
class UpgradeStepTest : public StepAgainTest, public testing::WithParamInterface<int>
{
};

TEST_P(UpgradeStepTest, RunAgainEndsLikeAFreshOne)
{
    const int version = GetParam();
    for (const QString& commit : TEarlierDatabase::Landings()) {
        SCOPED_TRACE(commit.toStdString());
        TConnection& db = m_earlier.Build(commit);
        ASSERT_EQ(upgrade(db).Outcome, TSchemaUpgradeResult::Upgraded);
        endsLikeFresh(db);
        db.ExecSQL(QStringLiteral("DELETE FROM systab_schema WHERE Version >= %1").arg(version));
        const TSchemaUpgradeResult again = upgrade(db);
        ASSERT_EQ(again.Outcome, TSchemaUpgradeResult::Upgraded) << again.Message.toStdString();
        EXPECT_EQ(again.Steps, allSteps().mid(version - 1));
        endsLikeFresh(db);
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, UpgradeStepTest, testing::Range(1, ProgramSchemaVersion() + 1));

// A step cut after one of its statements, as if the session had been lost there (the statements
// before ran, the step is not recorded), and then the whole upgrade from there, on a database of the
// oldest landing, which meets every statement of every step. One case per step and statement.
class UpgradeCutTest : public StepAgainTest, public testing::WithParamInterface<std::pair<int, int>>
{
public:
    static std::vector<std::pair<int, int>> Cuts()
    {
        std::vector<std::pair<int, int>> out;
        for (const TSchemaStep& step : SchemaSteps())
            for (qsizetype count = 1; count <= SchemaStatements(step.Script).size(); ++count)
                out.emplace_back(step.Version, int(count));
        return out;
    }
};

TEST_P(UpgradeCutTest, CutAfterAStatementAndRunAgainEndsLikeAFreshOne)
{
    const auto [version, count] = GetParam();
    const TSchemaStep& step = SchemaSteps().at(version - 1);
    TSchemaStep cut = step;
    cut.Script = SchemaStatements(step.Script).mid(0, count).join(QStringLiteral(";\n")) +
                 QStringLiteral(";\nSELECT * FROM qv_verbindung_verloren");
    TConnection& db = m_earlier.Build(TEarlierDatabase::Landings().constFirst());
    QList<TSchemaStep> steps = SchemaSteps().mid(0, version - 1);
    steps << cut;
    const TSchemaUpgradeResult r = TSchemaUpgrade(db, steps).Run();
    ASSERT_EQ(r.Refusal, TSchemaUpgradeResult::StepFailed) << r.Message.toStdString();
    ASSERT_TRUE(r.Message.contains(QStringLiteral("qv_verbindung_verloren"))) << r.Message.toStdString();
    const TSchemaUpgradeResult rest = upgrade(db);
    ASSERT_EQ(rest.Outcome, TSchemaUpgradeResult::Upgraded) << rest.Message.toStdString();
    EXPECT_EQ(rest.From, version - 1);
    endsLikeFresh(db);
}

INSTANTIATE_TEST_SUITE_P(Cuts, UpgradeCutTest, testing::ValuesIn(UpgradeCutTest::Cuts()),
                         [](const testing::TestParamInfo<std::pair<int, int>>& info) {
                             return "Step" + std::to_string(info.param.first) + "After" +
                                    std::to_string(info.param.second);
                         });

// A step that makes the triggers of a table again cut between its DROP TRIGGER and the CREATE after
// it (the upgrading session lost, or a lock it waited for in vain): the table has no triggers until
// the next start, and other workstations write it meanwhile, inserting, changing and deleting
// customers, contact entries, visits and billing rows. The next start derives every such row again,
// as a fresh database's triggers derive it. One case per such place in every step, on a database of
// the oldest landing.
class UpgradeTriggerGapTest : public UpgradeTest, public testing::WithParamInterface<std::pair<int, int>>
{
public:
    // Step and count of statements up to the last DROP TRIGGER of a run of them.
    static std::vector<std::pair<int, int>> Gaps()
    {
        static const QRegularExpression drop(QStringLiteral("^DROP\\s+TRIGGER\\b"),
                                             QRegularExpression::CaseInsensitiveOption);
        std::vector<std::pair<int, int>> out;
        for (const TSchemaStep& step : SchemaSteps()) {
            const QStringList statements = SchemaStatements(step.Script);
            for (qsizetype k = 0; k + 1 < statements.size(); ++k)
                if (drop.match(statements.at(k)).hasMatch() && !drop.match(statements.at(k + 1)).hasMatch())
                    out.emplace_back(step.Version, int(k + 1));
        }
        return out;
    }
};

TEST_P(UpgradeTriggerGapTest, RowsWrittenWithoutTheTriggersAreDerivedAtTheNextStart)
{
    const auto [version, count] = GetParam();
    TSchemaStep cut = SchemaSteps().at(version - 1);
    cut.Script = SchemaStatements(cut.Script).mid(0, count).join(QStringLiteral(";\n")) +
                 QStringLiteral(";\nSELECT * FROM qv_verbindung_verloren");
    TConnection& db = m_earlier.Build(TEarlierDatabase::Landings().constFirst());
    QList<TSchemaStep> steps = SchemaSteps().mid(0, version - 1);
    steps << cut;
    ASSERT_EQ(TSchemaUpgrade(db, steps).Run().Refusal, TSchemaUpgradeResult::StepFailed);

    writeInsertsChangesAndDeletions(params());

    const TSchemaUpgradeResult rest = upgrade(db);
    ASSERT_EQ(rest.Outcome, TSchemaUpgradeResult::Upgraded) << rest.Message.toStdString();
    EXPECT_EQ(rest.From, version - 1);
    EXPECT_EQ(derivedDifferences(db, m_name), QString());
}

INSTANTIATE_TEST_SUITE_P(TriggerGaps, UpgradeTriggerGapTest, testing::ValuesIn(UpgradeTriggerGapTest::Gaps()),
                         [](const testing::TestParamInfo<std::pair<int, int>>& info) {
                             return "Step" + std::to_string(info.param.first) + "After" +
                                    std::to_string(info.param.second);
                         });

// Positions of a customer's or contact entry's texts whose piece its search index lacks, and pieces
// no text of their row holds (or of a row that is gone, or with another owner): counted with the
// positions from a join with a sequence, without a recursive query.
struct TIndexFaults
{
    qint64 Missing = 0;
    qint64 Stale = 0;
};

TIndexFaults customerIndexFaults(TConnection& c)
{
    const QString texts = QStringLiteral(
        "SELECT Kunden_ID, StandortID, Name_1 AS t FROM tab_kunden UNION ALL SELECT Kunden_ID, StandortID, Name_2 "
        "FROM tab_kunden UNION ALL SELECT Kunden_ID, StandortID, Namenszusatz FROM tab_kunden UNION ALL SELECT "
        "Kunden_ID, StandortID, Strasse FROM tab_kunden UNION ALL SELECT Kunden_ID, StandortID, Kunden_ID FROM "
        "tab_kunden");
    // As many positions as the longest text has: the server joins each text with every one of them.
    const int longest =
        c.SelectValue(QStringLiteral("SELECT MAX(GREATEST(IFNULL(CHAR_LENGTH(Name_1), 0), IFNULL(CHAR_LENGTH(Name_2), "
                                     "0), IFNULL(CHAR_LENGTH(Namenszusatz), 0), IFNULL(CHAR_LENGTH(Strasse), 0), "
                                     "CHAR_LENGTH(Kunden_ID))) FROM tab_kunden"))
            .toInt();
    TIndexFaults f;
    f.Missing = c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM (%1) t JOIN seq_1_to_%2 q ON q.seq <= "
                                             "CHAR_LENGTH(t.t) - 2 LEFT JOIN tab_kunden_suchteile s ON s.Teil = "
                                             "SUBSTRING(t.t, q.seq, 3) AND s.StandortID = t.StandortID AND "
                                             "s.Kunden_ID = t.Kunden_ID WHERE s.Teil IS NULL")
                                  .arg(texts, QString::number(std::max(1, longest - 2))))
                    .toLongLong();
    f.Stale = c.SelectValue(QStringLiteral(
                                "SELECT COUNT(*) FROM tab_kunden_suchteile s LEFT JOIN tab_kunden k ON k.Kunden_ID = "
                                "s.Kunden_ID AND k.StandortID = s.StandortID WHERE k.Kunden_ID IS NULL OR "
                                "LOCATE(CAST(s.Teil AS BINARY), CAST(CONCAT_WS(CHAR(0), k.Name_1, k.Name_2, "
                                "k.Namenszusatz, k.Strasse, k.Kunden_ID) AS BINARY)) = 0"))
                  .toLongLong();
    return f;
}

TIndexFaults contactIndexFaults(TConnection& c)
{
    const int longest =
        c.SelectValue(QStringLiteral("SELECT IFNULL(MAX(CHAR_LENGTH(Kontakt)), 0) FROM tab_kontakte")).toInt();
    TIndexFaults f;
    f.Missing = c.SelectValue(QStringLiteral(
                                  "SELECT COUNT(*) FROM tab_kontakte k JOIN seq_1_to_%1 q ON q.seq <= "
                                  "CHAR_LENGTH(k.Kontakt) - 2 LEFT JOIN tab_kontakte_suchteile s ON s.Teil = "
                                  "SUBSTRING(k.Kontakt, q.seq, 3) AND s.StandortID = k.StandortID AND s.Kontakt_ID = "
                                  "k.Kontakt_ID AND s.KAM_ID = k.KAM_ID WHERE s.Teil IS NULL")
                                  .arg(std::max(1, longest - 2)))
                    .toLongLong();
    f.Stale = c.SelectValue(QStringLiteral(
                                "SELECT COUNT(*) FROM tab_kontakte_suchteile s LEFT JOIN tab_kontakte k ON "
                                "k.Kontakt_ID = s.Kontakt_ID AND k.StandortID = s.StandortID WHERE k.Kontakt_ID IS "
                                "NULL OR NOT CAST(k.KAM_ID AS BINARY) <=> CAST(s.KAM_ID AS BINARY) OR "
                                "IFNULL(LOCATE(CAST(s.Teil AS BINARY), CAST(k.Kontakt AS BINARY)), 0) = 0"))
                  .toLongLong();
    return f;
}

// The customers the overview's search lists for a text, through the search index or by comparing
// every customer's texts.
QStringList customersFound(TConnection& c, const QString& Text, bool Index)
{
    TKundenSucheParams p;
    p.Suchbegriff = Text;
    p.StandortID = 1;
    p.Suchindex = Index;
    const TSqlRows rows = c.Select(KundenSucheSQL(p));
    QStringList ids;
    for (const QVariantList& row : rows.Rows)
        ids << row.value(rows.Columns.indexOf(QStringLiteral("Kunden_ID"))).toString();
    ids.sort();
    return ids;
}

// A centre of 50,000 customers and as many contact entries, with texts of real length, updated with
// the server's own limit of a temporary table in memory, under which a recursive query over all of
// them lost rows without a word. Every customer and every contact entry lacks a piece of its texts (as
// rows written while a table had no trigger lack them), a few have pieces that no text holds or that
// name another owner. The upgrade finds each of them while a desk saves beside it; afterwards every
// piece of every text is there and no other, and the overview lists for a text through its index the
// customers that hold it.
TEST_F(UpgradeTest, EveryCustomerOfALargeCentreIsFoundByEachPartOfItsTextsAfterTheUpgrade)
{
    const int customers = 50000;
    QElapsedTimer built;
    built.start();
    TConnection& db = m_earlier.Build(TEarlierDatabase::RecordingLandings().constLast(), false);
    ASSERT_LE(db.SelectValue(QStringLiteral("SELECT @@tmp_table_size")).toLongLong(), 16LL * 1024 * 1024)
        << "the server's default";
    const int compares = 10;
    ASSERT_TRUE(TSchemaUpgrade(db, SchemaSteps().mid(0, compares - 1)).Run().Ok());
    const QString n = QString::number(customers);
    // Written through the triggers, as a centre's desks wrote them.
    db.ExecSQL(QStringLiteral(
        "INSERT INTO tab_kunden (Kunden_ID, StandortID, Name_1, Name_2, Namenszusatz, Strasse, IstAktiv) SELECT "
        "CONCAT('KG', LPAD(seq, 8, '0')), 1, ELT(1 + seq % 8, 'Anna-Katharina', 'Hans-Jürgen', 'Marie', "
        "'Karl-Heinz', 'Lieselotte', 'Jörg', 'Ursula', 'Friedrich-Wilhelm'), CONCAT(ELT(1 + seq % 10, 'Müller', "
        "'Schmidt', 'Schneider', 'Fischer', 'Weber', 'Meyer', 'Wagner', 'Becker', 'Schulz', 'Hoffmann'), "
        "IF(seq % 3 = 0, CONCAT('-', ELT(1 + seq % 7, 'Lüdenscheidt', 'Wolff', 'Oberländer', 'Krause', "
        "'Zimmermann', 'Schäfer', 'Bräuer')), '')), IF(seq % 7 = 0, 'Dr. med.', NULL), CONCAT(ELT(1 + seq % 6, "
        "'Königsbrücker Landstraße', 'An den Gärten', 'Straße des 17. Juni', 'Dr.-Rudolf-Friedrichs-Ring', "
        "'Bahnhofstraße', 'Lindenweg'), ' ', 1 + seq % 150, IF(seq % 11 = 0, 'a', '')), 1 FROM seq_1_to_%1")
                   .arg(n));
    db.ExecSQL(QStringLiteral(
        "INSERT INTO tab_kontakte (Kontakt_ID, StandortID, KAM_ID, Kontaktart_ID, Kontakt) SELECT CONCAT('KF', "
        "LPAD(seq, 8, '0')), 1, CONCAT('KG', LPAD(seq, 8, '0')), 1, IF(seq % 2 = 0, CONCAT('0351 ', 100000 + seq "
        "* 7 % 899999), CONCAT(ELT(1 + seq % 4, 'anna.mueller', 'h.j.schneider', 'familie.weber', 'k.becker'), "
        "seq % 1000, '@beispiel-mail.de')) FROM seq_1_to_%1")
                   .arg(n));
    // A piece of its street or surname taken from every customer, one of its text from every
    // contact entry.
    ASSERT_EQ(db.ExecSQL(QStringLiteral(
                  "DELETE s FROM tab_kunden k JOIN tab_kunden_suchteile s ON s.StandortID = k.StandortID AND "
                  "s.Kunden_ID = k.Kunden_ID AND s.Teil = SUBSTRING(IF(CRC32(k.Kunden_ID) % 2, k.Strasse, k.Name_2), "
                  "1 + CRC32(k.Kunden_ID) % (CHAR_LENGTH(IF(CRC32(k.Kunden_ID) % 2, k.Strasse, k.Name_2)) - 2), 3)")),
              customers);
    ASSERT_EQ(db.ExecSQL(QStringLiteral(
                  "DELETE s FROM tab_kontakte k JOIN tab_kontakte_suchteile s ON s.StandortID = k.StandortID AND "
                  "s.Kontakt_ID = k.Kontakt_ID AND s.Teil = SUBSTRING(k.Kontakt, 1 + CRC32(k.Kontakt_ID) % "
                  "(CHAR_LENGTH(k.Kontakt) - 2), 3)")),
              customers);
    // Pieces no text holds, of customers there and gone, and contact pieces naming another owner.
    ASSERT_EQ(db.ExecSQL(QStringLiteral("INSERT INTO tab_kunden_suchteile (Teil, StandortID, Kunden_ID) SELECT "
                                        "'Qyx', 1, CONCAT('KG', LPAD(seq, 8, '0')) FROM seq_1_to_%1_step_997")
                             .arg(customers + 2000)),
              53);
    ASSERT_GT(db.ExecSQL(QStringLiteral("UPDATE tab_kontakte_suchteile SET KAM_ID = 'KG00000001' WHERE Kontakt_ID "
                                        "LIKE 'KF%' AND CRC32(Kontakt_ID) % 991 = 0")),
              20);
    // The texts the overview is searched for: each a piece some customers lack.
    QStringList texts;
    for (const QVariantList& row :
         db.Select(QStringLiteral("SELECT SUBSTRING(IF(CRC32(Kunden_ID) % 2, Strasse, Name_2), 1 + CRC32(Kunden_ID) "
                                  "% (CHAR_LENGTH(IF(CRC32(Kunden_ID) % 2, Strasse, Name_2)) - 2), 3) FROM tab_kunden "
                                  "WHERE Kunden_ID IN ('KG00000007', 'KG00012345', 'KG00049999')"))
             .Rows)
        texts << row.at(0).toString();
    texts << QStringLiteral("Gärten 26");
    ASSERT_NE(customersFound(db, texts.constLast(), true), customersFound(db, texts.constLast(), false));

    // A desk that saves a round every 20 ms, which a centre's desks do not reach.
    TSavingDesk desk(params(), {{"KG00000002", "KG00025002"}, {}, QStringLiteral("DS"), 20},
                     InteractiveLockWaitSeconds);
    desk.Start();
    while (desk.Saves() < 4)
        QThread::msleep(1);
    QElapsedTimer took;
    took.start();
    std::fprintf(stderr, "built %lld ms\n", qint64(built.elapsed()));
    const TSchemaUpgradeResult r = upgrade(db);
    const qint64 ms = took.elapsed();
    const TSavingDesk::TResult saved = desk.Finish();
    ASSERT_EQ(r.Outcome, TSchemaUpgradeResult::Upgraded) << r.Message.toStdString();
    EXPECT_EQ(r.Steps, allSteps().mid(compares - 1));
    EXPECT_EQ(saved.Refused, QStringList());
    EXPECT_LT(saved.LongestMs, InteractiveLockWaitSeconds * 1000) << saved.Longest.toStdString();
    EXPECT_GT(saved.Saves, 4);

    std::fprintf(stderr, "upgraded %lld ms\n", qint64(took.elapsed()));
    const TIndexFaults after = customerIndexFaults(db);
    EXPECT_EQ(after.Missing, 0);
    EXPECT_EQ(after.Stale, 0);
    const TIndexFaults contactsAfter = contactIndexFaults(db);
    EXPECT_EQ(contactsAfter.Missing, 0);
    EXPECT_EQ(contactsAfter.Stale, 0);
    for (const QString& text : texts) {
        const QStringList all = customersFound(db, text, false);
        EXPECT_FALSE(all.isEmpty()) << text.toStdString();
        EXPECT_EQ(customersFound(db, text, true), all) << text.toStdString();
    }
    std::fprintf(stderr, "upgrade of %d customers: %lld ms, %d saves beside it, longest %lld ms\n", customers,
                 qint64(ms), saved.Saves, qint64(saved.LongestMs));
}

// The step that compares the search index tells each of its parts with the rows done of all, and a
// wish to stop ends it with nothing half written; run again, it finds what was left.
TEST_F(UpgradeTest, TheSearchIndexStepTellsItsPartsAndStopsWhenAsked)
{
    TConnection& c = Conn();
    c.ExecSQL(QStringLiteral("INSERT INTO tab_kunden (Kunden_ID, StandortID, Name_1, Name_2, Strasse, IstAktiv) "
                             "VALUES ('KN00000001', 1, 'Anna', 'Müller-Lüdenscheidt', 'An den Gärten 24', 1), "
                             "('KN00000002', 1, 'Jörg', 'Bräuer', 'Lindenweg 3', 1)"));
    c.ExecSQL(QStringLiteral("INSERT INTO tab_kontakte (Kontakt_ID, StandortID, KAM_ID, Kontaktart_ID, Kontakt) "
                             "VALUES ('KT00000001', 1, 'KN00000001', 1, '0351 4711')"));
    c.ExecSQL(QStringLiteral("DELETE FROM tab_kunden_suchteile WHERE Teil IN ('Gär', 'rge')"));
    c.ExecSQL(QStringLiteral("DELETE FROM tab_kontakte_suchteile WHERE Teil = '471'"));
    c.ExecSQL(QStringLiteral("INSERT INTO tab_kunden_suchteile (Teil, StandortID, Kunden_ID) VALUES ('Qyx', 1, "
                             "'KN00000002'), ('Ann', 1, 'KN00000009')"));
    ASSERT_NE(customerIndexFaults(c).Missing, 0);

    QStringList told;
    int asked = 0;
    TStepProgress progress;
    progress.Report = [&](const QString& part, qint64 done, qint64 total) {
        told << QStringLiteral("%1 %2/%3").arg(part).arg(done).arg(total);
    };
    progress.StopRequested = [&] { return ++asked == 3; };
    EXPECT_THROW(RederiveSearchPieces(c, progress), TSchemaUpgradeStopped);
    EXPECT_EQ(told, (QStringList{"Suchindex der Kunden wird bereinigt 0/55", "Suchindex der Kunden wird bereinigt 55/55",
                                 "Suchindex der Kunden wird ergänzt 0/2"}));
    // What was done before the stop stays: the pieces no text holds are gone.
    EXPECT_EQ(customerIndexFaults(c).Stale, 0);
    EXPECT_NE(customerIndexFaults(c).Missing, 0);

    told.clear();
    progress.StopRequested = [] { return false; };
    EXPECT_EQ(RederiveSearchPieces(c, progress), QStringList());
    EXPECT_EQ(told, (QStringList{"Suchindex der Kunden wird bereinigt 0/53", "Suchindex der Kunden wird bereinigt 53/53",
                                 "Suchindex der Kunden wird ergänzt 0/2", "Suchindex der Kunden wird ergänzt 2/2",
                                 "Suchindex der Kontakte wird bereinigt 0/6", "Suchindex der Kontakte wird bereinigt 6/6",
                                 "Suchindex der Kontakte wird ergänzt 0/1", "Suchindex der Kontakte wird ergänzt 1/1"}));
    const TIndexFaults customers = customerIndexFaults(c);
    EXPECT_EQ(customers.Missing, 0);
    EXPECT_EQ(customers.Stale, 0);
    const TIndexFaults contacts = contactIndexFaults(c);
    EXPECT_EQ(contacts.Missing, 0);
    EXPECT_EQ(contacts.Stale, 0);
}

// Another workstation writes visits, billing rows, customers and contact entries between any two
// statements of the step that makes their triggers again: each table is locked while its triggers are
// made again, so no row it writes is ever without its derived rows, and they all end as a fresh
// database derives them.
TEST_F(UpgradeTest, RowsWrittenWhileTheTriggersAreMadeAgainKeepTheirDerivedRows)
{
    TConnection& db = earlier("b2c325e");
    // The step that makes every trigger again comes next.
    ASSERT_TRUE(TSchemaUpgrade(db, SchemaSteps().mid(0, 5)).Run().Ok());
    TWritingWorkstation desk(params());
    db.AfterStatement = [&desk] { desk.Write(); };
    const TSchemaUpgradeResult r = upgrade(db);
    db.AfterStatement = nullptr;
    const QStringList found = desk.Finish();
    ASSERT_EQ(r.Outcome, TSchemaUpgradeResult::Upgraded) << r.Message.toStdString();
    EXPECT_EQ(found, QStringList());
    EXPECT_GT(desk.Rounds(), 10);
    EXPECT_EQ(derivedDifferences(db, m_name), QString());
}

// An upgrade that must lock a table another workstation's open transaction has read (a billing run
// that has read the visits) gives up within seconds instead of waiting for the transaction, and every
// other workstation reads and writes the table meanwhile: a table lock the upgrade waits for holds
// every later session's use of the table behind it. The step is not recorded; once the transaction has
// ended, the next start finishes. The refusal tells steps done before only where the run did some,
// and names the database as it is named.
TEST_F(UpgradeTest, AnUpgradeBehindAnotherWorkstationsTransactionGivesUpWithinSeconds)
{
    const int refusedAt = 5; // the step that locks the visits to make their triggers again comes next
    const struct
    {
        const char* suffix;
        int from; // the database's version when the run starts
        const char* again;
    } cases[] = {
        {"_alt", refusedAt, "Der Schritt wird bei der nächsten Anmeldung wiederholt."},
        {"_100%1", refusedAt - 1,
         "Die Schritte davor sind ausgeführt; dieser wird bei der nächsten Anmeldung wiederholt."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        TEarlierDatabase earlier(QString::fromLatin1(c.suffix));
        TConnection& db = earlier.Build(QStringLiteral("b2c325e"));
        ASSERT_TRUE(TSchemaUpgrade(db, SchemaSteps().mid(0, c.from)).Run().Ok());
        TConnection billing;
        billing.Open(earlier.Params());
        billing.ExecSQL(QStringLiteral("START TRANSACTION"));
        billing.Select(QStringLiteral("SELECT COUNT(*) FROM tab_besuchsverlauf WHERE StandortID = 1"));
        TConnection monitor;
        monitor.Open(earlier.Params());

        const unsigned long upgrading = db.ThreadId();
        TSchemaUpgradeResult r;
        QString error;
        std::atomic<qint64> took = -1;
        std::thread running([&] {
            QElapsedTimer t;
            t.start();
            try {
                r = TSchemaUpgrade(db).Run();
            } catch (const std::exception& e) {
                error = QString::fromUtf8(e.what());
            }
            took = t.elapsed();
        });
        QElapsedTimer waiting;
        waiting.start();
        bool waited = false;
        while (took < 0 && waiting.elapsed() < 60000) {
            waited = waitsForATableLock(monitor, upgrading);
            if (waited)
                break;
            QThread::msleep(5);
        }

        // Another desk meanwhile: a visit list and a check-in. Should it wait for the upgrade, it fails
        // after a while instead of hanging the test.
        TConnection desk;
        desk.Open(earlier.Params());
        desk.ExecSQL(QStringLiteral("SET SESSION lock_wait_timeout = 30"));
        QElapsedTimer answered;
        answered.start();
        try {
            desk.Select(QStringLiteral("SELECT * FROM tab_besuchsverlauf WHERE StandortID = 1"));
            desk.ExecSQL(
                QStringLiteral("INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, "
                               "Leistung) VALUES ('BV00000009', 1, 'RR00000002', '2024-02-20 10:00:00', 2)"));
        } catch (const EDatabaseError& e) {
            ADD_FAILURE() << e.Message().toStdString();
        }
        const qint64 deskTook = answered.elapsed();
        waiting.restart();
        while (took < 0 && waiting.elapsed() < 60000)
            QThread::msleep(5);
        // The billing run ends in any case, so that an upgrade still waiting goes on.
        billing.ExecSQL(QStringLiteral("COMMIT"));
        running.join();

        EXPECT_TRUE(waited) << "the upgrade did not wait for the table";
        EXPECT_LT(deskTook, 10000);
        EXPECT_LT(took, 20000);
        ASSERT_EQ(error, QString());
        EXPECT_EQ(r.Refusal, TSchemaUpgradeResult::Locked);
        EXPECT_EQ(r.StatusLine(),
                  QStringLiteral("Die Datenbank wird gerade an einem anderen Arbeitsplatz bearbeitet..."));
        EXPECT_EQ(
            r.Message,
            QStringLiteral("Die Datenbank „%1“ hat den Stand %2 und muss für diese Programmversion auf den "
                           "Stand %3 gebracht werden.\n\nDer Schritt „%4“ konnte nicht ausgeführt werden: An "
                           "einem anderen Arbeitsplatz wird gerade mit der Datenbank gearbeitet. %5\n\nBitte "
                           "versuchen Sie es in einigen Augenblicken noch einmal.")
                .arg(earlier.Name(), QString::number(refusedAt), QString::number(ProgramSchemaVersion()),
                     SchemaSteps().at(refusedAt).Description, QString::fromUtf8(c.again)));
        EXPECT_EQ(TSchemaUpgrade(db).DatabaseVersion(), refusedAt);

        const TSchemaUpgradeResult next = upgrade(db);
        EXPECT_EQ(next.Outcome, TSchemaUpgradeResult::Upgraded) << next.Message.toStdString();
        EXPECT_EQ(TSchemaUpgrade(db).DatabaseVersion(), ProgramSchemaVersion());
        EXPECT_EQ(derivedDifferences(db, earlier.Name()), QString());
    }
}

// qvschema runs the program's upgrade: behind another workstation's open transaction it gives up
// within seconds with the German reason and exit status 1; afterwards it finishes and records with
// each step the program's version, whose last part is the newest step.
TEST_F(UpgradeTest, QvschemaGivesUpBehindAnOpenTransactionAndRecordsItsVersion)
{
    TConnection& db = earlier("b2c325e", false);
    ASSERT_TRUE(TSchemaUpgrade(db, SchemaSteps().mid(0, 5)).Run().Ok());
    TConnection billing;
    billing.Open(params());
    billing.ExecSQL(QStringLiteral("START TRANSACTION"));
    billing.Select(QStringLiteral("SELECT COUNT(*) FROM tab_besuchsverlauf"));
    struct Run
    {
        int ExitCode = -1;
        QString Err;
        qint64 Took = 0;
    };
    const auto qvschema = [this] {
        QProcess p;
        QElapsedTimer t;
        t.start();
        p.start(QString::fromUtf8(QvSchemaPath()),
                {QStringLiteral("--socket"), params().Socket, QStringLiteral("--user"), params().User,
                 QStringLiteral("--database"), m_name});
        if (!p.waitForFinished(60000))
            p.kill();
        p.waitForFinished();
        return Run{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                   QString::fromUtf8(p.readAllStandardError()), t.elapsed()};
    };
    const Run refused = qvschema();
    billing.ExecSQL(QStringLiteral("COMMIT"));
    EXPECT_EQ(refused.ExitCode, 1);
    EXPECT_TRUE(
        refused.Err.contains(QStringLiteral("An einem anderen Arbeitsplatz wird gerade mit der Datenbank "
                                            "gearbeitet.")))
        << refused.Err.toStdString();
    EXPECT_LT(refused.Took, 20000);
    EXPECT_EQ(TSchemaUpgrade(db).DatabaseVersion(), 5);

    const Run done = qvschema();
    EXPECT_EQ(done.ExitCode, 0) << done.Err.toStdString();
    EXPECT_EQ(TSchemaUpgrade(db).DatabaseVersion(), ProgramSchemaVersion());
    const QString version = QString::fromUtf8(QvProgramVersion());
    EXPECT_TRUE(version.endsWith(QStringLiteral(".%1").arg(ProgramSchemaVersion()))) << version.toStdString();
    EXPECT_EQ(version.split(QLatin1Char('.')).size(), 4);
    EXPECT_EQ(
        db.SelectValue(QStringLiteral("SELECT GROUP_CONCAT(DISTINCT Programmversion) FROM systab_schema "
                                      "WHERE Version > 5"))
            .toString(),
        version);
}

// The program's texts of its templates are the texts it shipped: the current one is the seed's,
// every text of a landing kept is one of them, and so is every text step 0005 took for shipped by
// its bytes. A text missing there would be taken for one the centre changed and kept.
TEST_F(UpgradeTest, EveryShippedTemplateTextIsOneOfTheProgramsTexts)
{
    const auto stored = [](TConnection& c) {
        QMap<QString, QString> out;
        for (const QVariantList& row :
             c.Select(QStringLiteral(
                          "SELECT Report_ID, Report_Data FROM systab_reports_data WHERE Standort_ID = 0"))
                 .Rows)
            out[row.at(0).toString()] = row.at(1).toString();
        return out;
    };
    QMap<QString, QStringList> texts;
    QSet<QByteArray> hashes;
    for (const TProgramTemplate& t : ProgramTemplates()) {
        texts[t.Report_ID] = t.Texts;
        for (const QString& text : t.Texts)
            hashes << QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex();
    }

    LoadSeed();
    const QMap<QString, QString> seed = stored(Conn());
    ASSERT_EQ(seed.keys(), texts.keys());
    for (auto it = seed.cbegin(); it != seed.cend(); ++it)
        EXPECT_EQ(it.value(), texts.value(it.key()).constLast()) << it.key().toStdString();

    int earlierTexts = 0;
    for (const QString& commit : TEarlierDatabase::Landings()) {
        TConnection& db = m_earlier.Build(commit, false);
        const QMap<QString, QString> landed = stored(db);
        for (auto it = landed.cbegin(); it != landed.cend(); ++it) {
            ++earlierTexts;
            EXPECT_TRUE(texts.value(it.key()).contains(it.value()))
                << commit.toStdString() << " " << it.key().toStdString();
        }
    }
    EXPECT_GE(earlierTexts, 4);

    static const QRegularExpression hash(QStringLiteral("'([0-9a-f]{64})'"));
    int listed = 0;
    for (auto it = hash.globalMatch(SchemaSteps().at(4).Script); it.hasNext(); ++listed)
        EXPECT_TRUE(hashes.contains(it.next().captured(1).toLatin1()));
    EXPECT_EQ(listed, 5);
}

// The triggers and procedures a role made keep working when the account that ran the upgrade with
// it is dropped: a user who may only read and write stores customers, contacts, visits and billing
// rows, and the derived rows follow. The procedures run with their caller's rights.
TEST_F(UpgradeTest, TriggersAndProceduresOutliveTheAccountThatUpgraded)
{
    earlier("f140a5f");
    const QString suffix = Conn().SelectValue(QStringLiteral("SELECT CONNECTION_ID()")).toString();
    const QString role = QStringLiteral("qvt_upr_") + suffix;
    const QString account = QStringLiteral("qvt_upa_") + suffix;
    const QString writer = QStringLiteral("qvt_upw_") + suffix;
    const auto dropAll = [&] {
        for (const QString& user : {account, writer})
            Conn().ExecSQL(QStringLiteral("DROP USER IF EXISTS '%1'@'localhost'").arg(user));
        Conn().ExecSQL(QStringLiteral("DROP ROLE IF EXISTS %1").arg(role));
    };
    dropAll();
    const auto cleanup = qScopeGuard(dropAll);
    const QString db = TConnection::QuoteName(m_name);
    Conn().ExecSQL(QStringLiteral("CREATE ROLE %1").arg(role));
    Conn().ExecSQL(QStringLiteral("GRANT %1 ON %2.* TO %3")
                       .arg(TSchemaUpgrade::RequiredPrivileges().join(QStringLiteral(", ")), db, role));
    for (const QString& user : {account, writer})
        Conn().ExecSQL(QStringLiteral("CREATE USER '%1'@'localhost' IDENTIFIED BY 'geheim-7'").arg(user));
    Conn().ExecSQL(QStringLiteral("GRANT %1 TO '%2'@'localhost'").arg(role, account));
    Conn().ExecSQL(QStringLiteral("SET DEFAULT ROLE %1 FOR '%2'@'localhost'").arg(role, account));
    Conn().ExecSQL(
        QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON %1.* TO '%2'@'localhost'").arg(db, writer));
    const auto open = [this](const QString& user) {
        TConnectionParams p = params();
        p.User = user;
        p.Password = QStringLiteral("geheim-7");
        auto c = std::make_unique<TConnection>();
        c->Open(p);
        return c;
    };
    {
        const auto upgrading = open(account);
        EXPECT_EQ(TSchemaUpgrade(*upgrading).DefinerRole(), role);
        const TSchemaUpgradeResult r = TSchemaUpgrade(*upgrading).Run();
        ASSERT_EQ(r.Outcome, TSchemaUpgradeResult::Upgraded) << r.Message.toStdString();
    }
    EXPECT_EQ(
        m_earlier.Conn()
            .SelectValue(QStringLiteral("SELECT GROUP_CONCAT(DISTINCT SECURITY_TYPE) FROM "
                                        "information_schema.ROUTINES WHERE ROUTINE_SCHEMA = DATABASE()"))
            .toString(),
        QStringLiteral("INVOKER"));
    Conn().ExecSQL(QStringLiteral("DROP USER '%1'@'localhost'").arg(account));

    const auto writing = open(writer);
    for (const char* sql : {
             "INSERT INTO tab_kunden (Kunden_ID, StandortID, Name_1, Name_2, IstAktiv) VALUES ('KN00000009', "
             "1, "
             "'Erna', 'Engel', 1)",
             "UPDATE tab_kunden SET Name_2 = 'Eule' WHERE Kunden_ID = 'KN00000009' AND StandortID = 1",
             "INSERT INTO tab_kontakte (Kontakt_ID, StandortID, KAM_ID, Kontaktart_ID, Kontakt) VALUES "
             "('KT00000009', 1, 'KN00000009', 1, '0351 777888')",
             "UPDATE tab_kontakte SET Kontakt = '0351 777999' WHERE Kontakt_ID = 'KT00000009'",
             "INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, Leistung) VALUES "
             "('BV00000009', 1, 'RR00000002', '2024-02-20 10:00:00', 2)",
             "UPDATE tab_besuchsverlauf SET Datum = '2024-02-21 10:00:00' WHERE Verlauf_ID = 'BV00000009'",
             "INSERT INTO tab_rezepte_ar (Rezept_ID, Standort_ID, AR_Bis, Stufe, AR_Datum) VALUES "
             "('RR00000002', "
             "1, '2024-02-29', 'EA', '2024-03-01 09:00:00')",
             "UPDATE tab_rezepte_ar SET Stufe = 'TA' WHERE Rezept_ID = 'RR00000002'",
             "DELETE FROM tab_besuchsverlauf WHERE Verlauf_ID = 'BV00000002' AND StandortID = 1",
             "DELETE FROM tab_kunden WHERE Kunden_ID = 'KN00000003' AND StandortID = 1",
         }) {
        try {
            writing->ExecSQL(QString::fromUtf8(sql));
        } catch (const EDatabaseError& e) {
            ADD_FAILURE() << sql << ": " << e.Message().toStdString();
        }
    }
    const QStringList derived = derivedRows(m_earlier.Conn());
    for (const char* row : {"k|Eul|1|KN00000009", "c|777|1|KT00000009|KN00000009",
                            "z|RR00000001|1|2|1|2024-02-07 10:00:00|2024-01-31|1|TA",
                            "z|RR00000002|1|1|0|2024-02-21 10:00:00|2024-02-29|1|TA"})
        EXPECT_TRUE(derived.contains(QLatin1String(row))) << row;
    for (const char* gone : {"k|Eng|1|KN00000009", "c|888|1|KT00000009|KN00000009", "k|Cäs|1|KN00000003"})
        EXPECT_FALSE(derived.contains(QString::fromUtf8(gone))) << gone;
}

// A template of the program the centre changed in place is kept; the upgrade names it once, with
// what the program's new text prints that the kept text does not contain, and says nothing of a
// change the kept text already prints, whatever its objects are named. A database the earlier
// program brought to the templates' step hears it at its next upgrade, and one told already hears
// nothing more.
TEST_F(UpgradeTest, KeptTemplatesAreNamedOnceWithWhatTheNewTextChanges)
{
    const QString debit = QStringLiteral(
        "„Vertragsrechnung (Vorlage)“: Für eine bereits eingezogene Lastschrift druckt die neue Vorlage „Der "
        "Rechnungsbetrag … wurde am … per SEPA-Lastschrift … eingezogen“; Ihre Fassung enthält diesen Text "
        "nicht.");
    const QString date = QStringLiteral("Als Rechnungsdatum druckt die neue Vorlage das Datum der Rechnung "
                                        "(„Rechnung_Datum“); Ihre Fassung enthält dieses Feld nicht.");
    const QString perInsurer = QStringLiteral(
        "„Kostenträgerrechnung (Vorlage)“: Die neue Vorlage druckt je Kostenträger der Abrechnung eine "
        "eigene "
        "Rechnung mit seiner Anschrift und seinen Belegen („RechnungsnummernKostentraeger“); Ihre Fassung "
        "enthält diese Daten nicht.");
    const QString bothIks = QStringLiteral(
        "Die neue Vorlage nennt neben dem IK des Leistungserbringers auch das IK des Kostenträgers („IK "
        "Kostenträger:“); Ihre Fassung enthält diesen Text nicht.");
    const struct
    {
        const char* commit;
        const char* id;
        const char* from;
        const char* to;
        int before; // steps the earlier program ran before this one starts
        QStringList notes;
    } cases[] = {
        // Its collected debit in words of its own.
        {"b2c325e", "RP00000001", "wurde am", "haben wir am", 0, {debit}},
        // The program's words under another name.
        {"b2c325e", "RP00000001", "Memo_Hinweis_Lastschrift_Eingezogen", "Memo_Eigener_Hinweis", 0, {}},
        {"b2c325e", "RP00000001", "Mit freundlichen Grüßen", "Sportliche Grüße", 0, {}},
        {"71a87d4",
         "RP00000001",
         "Mit freundlichen Grüßen",
         "Sportliche Grüße",
         0,
         {debit + QLatin1Char(' ') + date}},
        {"71a87d4",
         "RP00000002",
         "Rechnungsbetrag",
         "Gesamtbetrag",
         0,
         {perInsurer + QLatin1Char(' ') + bothIks}},
        {"b2c325e",
         "RP00000002",
         "Rechnungsbetrag",
         "Gesamtbetrag",
         5,
         {QStringLiteral("„Kostenträgerrechnung (Vorlage)“: ") + bothIks}},
        {"b2c325e",
         "RP00000002",
         "Rechnungsbetrag",
         "Gesamtbetrag",
         7,
         {QStringLiteral("„Kostenträgerrechnung (Vorlage)“: ") + bothIks}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.commit) + " " + c.id + " " + c.to + " " + std::to_string(c.before));
        TConnection& db = earlier(c.commit, false);
        ASSERT_GT(
            db.ExecSQL(QStringLiteral("UPDATE systab_reports_data SET Report_Data = REPLACE(Report_Data, %1, "
                                      "%2) WHERE Report_ID = '%3'")
                           .arg(db.Literal(QString::fromUtf8(c.from)), db.Literal(QString::fromUtf8(c.to)),
                                QLatin1String(c.id))),
            0);
        const QString edited = templateText(db, c.id);
        QStringList told;
        if (c.before > 0)
            told = TSchemaUpgrade(db, SchemaSteps().mid(0, c.before)).Run().Notes;
        const TSchemaUpgradeResult r = upgrade(db);
        ASSERT_EQ(r.Outcome, TSchemaUpgradeResult::Upgraded) << r.Message.toStdString();
        told << r.Notes;
        EXPECT_EQ(told, c.notes);
        EXPECT_EQ(r.Notes, c.notes) << "not named by the run that keeps it";
        EXPECT_EQ(templateText(db, c.id), edited);
        EXPECT_EQ(UpgradeNotesText(r).isEmpty(), r.Notes.isEmpty());
        EXPECT_EQ(upgrade(db).Notes, QStringList());
    }
}

// The report designer stores a template as it reads it, in its own layout; Change edits it first.
void saveInDesigner(TConnection& db, const char* id, const std::function<void(TReportTemplate&)>& Change = {})
{
    TReportTemplate t = TReportTemplate::FromXml(templateText(db, id));
    if (Change)
        Change(t);
    db.ExecSQL(QStringLiteral("UPDATE systab_reports_data SET Report_Data = %1 WHERE Report_ID = '%2' AND "
                              "Standort_ID = 0")
                   .arg(db.Literal(t.ToXml()), QLatin1String(id)));
}

std::function<void(TReportTemplate&)> setText(const char* object, const char* text)
{
    return [object, text](TReportTemplate& t) {
        TReportObject* o = t.FindObject(QLatin1String(object));
        ASSERT_NE(o, nullptr) << object;
        o->Text = QString::fromUtf8(text);
    };
}

// A template of the program saved in the report designer, unchanged or changed and changed back
// over two saves, prints as the program shipped it: the upgrade puts the current text in its place
// without a word, also where the earlier program had kept it for its bytes. Changed there, it is
// kept and named with what its text shows.
TEST_F(UpgradeTest, TemplatesSavedInTheDesignerAreTakenForWhatTheyPrint)
{
    LoadSeed();
    const QString contract = templateText(Conn(), "RP00000001");
    const QString insurer = templateText(Conn(), "RP00000002");
    for (const char* commit : {"71a87d4", "b2c325e"})
        for (const int before : {0, 7}) {
            SCOPED_TRACE(std::string(commit) + " " + std::to_string(before));
            TConnection& db = earlier(commit, false);
            saveInDesigner(db, "RP00000002");
            const QString shipped = templateText(db, "RP00000001");
            saveInDesigner(db, "RP00000001", setText("Memo_Titel", "Rechnung für Sie"));
            saveInDesigner(db, "RP00000001", setText("Memo_Titel", "Rechnung"));
            ASSERT_NE(templateText(db, "RP00000001"), shipped);
            QStringList told;
            if (before > 0) {
                told = TSchemaUpgrade(db, SchemaSteps().mid(0, before)).Run().Notes;
                EXPECT_NE(templateText(db, "RP00000001"), contract) << "kept for its bytes";
                EXPECT_NE(templateText(db, "RP00000002"), insurer) << "kept for its bytes";
            }
            const TSchemaUpgradeResult r = upgrade(db);
            ASSERT_EQ(r.Outcome, TSchemaUpgradeResult::Upgraded) << r.Message.toStdString();
            told << r.Notes;
            EXPECT_EQ(told, QStringList());
            EXPECT_EQ(templateText(db, "RP00000001"), contract);
            EXPECT_EQ(templateText(db, "RP00000002"), insurer);
        }

    const struct
    {
        const char* commit;
        QStringList notes;
    } changed[] = {
        {"71a87d4",
         {QStringLiteral(
             "„Vertragsrechnung (Vorlage)“: Für eine bereits eingezogene Lastschrift druckt die neue "
             "Vorlage „Der Rechnungsbetrag … wurde am … per SEPA-Lastschrift … eingezogen“; Ihre "
             "Fassung enthält diesen Text nicht. Als Rechnungsdatum druckt die neue Vorlage das "
             "Datum der Rechnung („Rechnung_Datum“); Ihre Fassung enthält dieses Feld nicht.")}},
        {"b2c325e", {}},
    };
    for (const auto& c : changed) {
        SCOPED_TRACE(c.commit);
        TConnection& db = earlier(c.commit, false);
        saveInDesigner(db, "RP00000001",
                       setText("Memo_Gruss", "Sportliche Grüße\n[Rechnungssteller.\"Name\"]"));
        const QString saved = templateText(db, "RP00000001");
        const TSchemaUpgradeResult r = upgrade(db);
        ASSERT_EQ(r.Outcome, TSchemaUpgradeResult::Upgraded) << r.Message.toStdString();
        EXPECT_EQ(r.Notes, c.notes);
        EXPECT_EQ(templateText(db, "RP00000001"), saved);
        EXPECT_EQ(templateText(db, "RP00000002"), insurer);
    }
}

// Another workstation holds a template's rows in an open transaction: the templates' step waits for
// it once, as long as any statement of a script step may wait, and fails, with the template before
// it written, and the next start runs it again and ends as a whole run does.
TEST_F(UpgradeTest, TheTemplatesStepWaitsSecondsForAnotherWorkstationAndRunsAgain)
{
    LoadSeed();
    const QString contract = templateText(Conn(), "RP00000001");
    const QString insurer = templateText(Conn(), "RP00000002");
    TConnection& db = earlier("b2c325e", false);
    saveInDesigner(db, "RP00000001");
    saveInDesigner(db, "RP00000002");
    ASSERT_TRUE(TSchemaUpgrade(db, SchemaSteps().mid(0, 7)).Run().Ok());
    const TSchemaStep& step = SchemaSteps().at(7);
    ASSERT_TRUE(step.Code);
    {
        TConnection other;
        other.Open(params());
        other.ExecSQL(QStringLiteral("START TRANSACTION"));
        other.Select(QStringLiteral(
            "SELECT Report_Data FROM systab_reports_data WHERE Report_ID = 'RP00000002' FOR UPDATE"));
        TSchemaUpgrade u(db);
        QElapsedTimer waited;
        waited.start();
        const TSchemaUpgradeResult r = u.Run();
        EXPECT_GE(waited.elapsed(), u.StatementWaitSeconds * 1000 - 200) << "did not wait for the row";
        EXPECT_LT(waited.elapsed(), 2 * u.StatementWaitSeconds * 1000) << "waited more than once";
        EXPECT_EQ(r.Refusal, TSchemaUpgradeResult::Locked);
        EXPECT_TRUE(r.Message.contains(step.Description)) << r.Message.toStdString();
        EXPECT_TRUE(r.Message.contains(
            QStringLiteral("An einem anderen Arbeitsplatz wird gerade mit der Datenbank gearbeitet.")))
            << r.Message.toStdString();
        EXPECT_EQ(TSchemaUpgrade(db).DatabaseVersion(), 7);
        EXPECT_EQ(templateText(db, "RP00000001"), contract);
        EXPECT_NE(templateText(db, "RP00000002"), insurer);
        other.ExecSQL(QStringLiteral("ROLLBACK"));
    }
    const TSchemaUpgradeResult again = upgrade(db);
    ASSERT_EQ(again.Outcome, TSchemaUpgradeResult::Upgraded) << again.Message.toStdString();
    EXPECT_EQ(again.Steps, allSteps().mid(7));
    EXPECT_EQ(again.Notes, QStringList());
    EXPECT_EQ(templateText(db, "RP00000001"), contract);
    EXPECT_EQ(templateText(db, "RP00000002"), insurer);
}

} // namespace
