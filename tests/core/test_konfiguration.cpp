/*
 * Tests how a location's settings, an XML document in systab_ini, are found, read and applied to
 * the check-in controller and the jingle player, and how a new location gets its first document.
 * The reading tests insert rows, apply a document to a controller preset with contrary values and
 * look at what came out. Location 0 serves as the shared fallback and location 1 as the template
 * to copy. The last test does the copying from several processes at once: it runs the disabled
 * worker test as separate workstations, releases them round by round, then checks their printed
 * results and the table.
 */
#include "components/melodyplayer.h"
#include "core/mainwindow/konfiguration.h"
#include "core/mainwindow/workplaceservices.h"
#include "platform/adoquery.h"
#include "support/dbfixture.h"
#include "support/workerworkstation.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Workstations opening new locations at once: all workers open location 2 at the same moment,
// then location 3, and so on up to 1 + kNewLocations.
constexpr int kWorkstations = 8;
// Gives locations 2 to 21. The worker loop and the parent's start signals both depend on this
// number and must agree, since a worker waits for one signal per location.
constexpr int kNewLocations = 20;

// Wraps the settings in a document with both categories; without a jingle argument the Jingle
// element is present but empty.
QString document(const QString& checkIn, const QString& jingle = QString())
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><configuration><Jingle>") + jingle +
           QStringLiteral("</Jingle><CheckIn>") + checkIn + QStringLiteral("</CheckIn></configuration>");
}

class KonfigurationTest : public DbTest
{
protected:
    void addRow(int standort, const QString& data, int terminal = 0)
    {
        // The condition 1=0 opens an empty result that still has the table's fields, so the
        // document is inserted as a field value and its quotation marks need no escaping in SQL.
        TADOQuery q(&Conn());
        q.SQL.Add(QStringLiteral("SELECT * FROM systab_ini WHERE 1=0"));
        q.Open();
        q.Append();
        q.FieldByName(QStringLiteral("Standort_ID")).SetAsInteger(standort);
        q.FieldByName(QStringLiteral("Terminal_ID")).SetAsInteger(terminal);
        q.FieldByName(QStringLiteral("Data")).SetAsString(data);
        q.Post();
    }

    // Applies the location's document to a controller that starts from the opposite of every
    // default, so that a default really is written.
    void apply(int standort, TCheckInOutBase& controller)
    {
        TKonfiguration k(nullptr, &Conn());
        controller.paramPlayAllJingles = false;
        controller.paramIgnore_Kurs_CheckInZeit = false;
        controller.paramMaxMinutes_before_Kurs = 1;
        controller.paramMaxMinutes_after_Kurs = 1;
        controller.paramNoWarnQuery = true;
        controller.paramWarnOutOfUnits = false;
        controller.paramWarnVisitsInWeek = false;
        controller.paramInfoVRE = true;
        // No jingle object is passed, so only the controller is set. The configuration must be
        // unloaded again when the call returns.
        ApplyCheckInConfiguration(k, standort, nullptr, &controller);
        EXPECT_FALSE(k.IsLoaded());
    }
    // Tells three outcomes apart: 1 is the preset and means nothing was written, 30 is the
    // default, and another number came from a document.
    int maxBefore(int standort)
    {
        TCheckInOutBase c;
        apply(standort, c);
        return c.paramMaxMinutes_before_Kurs;
    }

    // Counts the rows of all terminals of the location.
    int rows(int standort)
    {
        return Conn()
            .SelectValue(QStringLiteral("SELECT COUNT(*) FROM systab_ini WHERE Standort_ID=") +
                         QString::number(standort))
            .toInt();
    }
};

// Each value is the contrary of what apply presets, so a field left alone fails:
// paramMaxMinutes_before_Kurs would still be 1 instead of 30.
void expectDefaults(const TCheckInOutBase& c)
{
    SCOPED_TRACE("defaults");
    EXPECT_TRUE(c.paramPlayAllJingles);
    EXPECT_TRUE(c.paramIgnore_Kurs_CheckInZeit);
    EXPECT_EQ(c.paramMaxMinutes_before_Kurs, 30);
    EXPECT_EQ(c.paramMaxMinutes_after_Kurs, 30);
    EXPECT_FALSE(c.paramNoWarnQuery);
    EXPECT_TRUE(c.paramWarnOutOfUnits);
    EXPECT_TRUE(c.paramWarnVisitsInWeek);
    EXPECT_FALSE(c.paramInfoVRE);
}

TEST_F(KonfigurationTest, MissingRowsCategoriesOrBrokenDocumentsGiveTheDefaults)
{
    {
        SCOPED_TRACE("no row");
        TCheckInOutBase c;
        // This test adds no row for location 0 either, so there is no shared document to fall back
        // on.
        apply(3, c);
        expectDefaults(c);
    }
    addRow(4, QStringLiteral("<configuration><Jingle/></configuration>"));
    {
        SCOPED_TRACE("no CheckIn category");
        TCheckInOutBase c;
        apply(4, c);
        expectDefaults(c);
    }
    // Cut off inside a tag, so it is not well-formed XML; that must end in the defaults and not in
    // an exception.
    addRow(5, QStringLiteral("<configuration><CheckIn><MaxMin_vor_Kurs"));
    {
        SCOPED_TRACE("broken document");
        TCheckInOutBase c;
        apply(5, c);
        expectDefaults(c);
    }
    // A setting without VALUE and one whose text is no boolean each fall back on their own
    // default, 30 minutes and true.
    addRow(6, document(QStringLiteral("<MaxMin_vor_Kurs/><Ignore_Kurszeit VALUE=\"vielleicht\"/>")));
    {
        SCOPED_TRACE("settings without or with unreadable values");
        TCheckInOutBase c;
        apply(6, c);
        expectDefaults(c);
    }
}

TEST_F(KonfigurationTest, SettingsOfTheDocumentReachTheController)
{
    addRow(2, document(QStringLiteral("<MaxMin_vor_Kurs VALUE=\"15\"/>")));
    TCheckInOutBase c;
    apply(2, c);
    // A document may name a single setting: the minutes before become 15 while the others still
    // get their defaults.
    EXPECT_EQ(c.paramMaxMinutes_before_Kurs, 15);
    EXPECT_EQ(c.paramMaxMinutes_after_Kurs, 30);
    EXPECT_TRUE(c.paramPlayAllJingles);
    EXPECT_TRUE(c.paramWarnOutOfUnits);

    // Covers several spellings of a boolean: True, false, 0 and -1, where -1 means true.
    // OnlyErrorJingles has the opposite sense of its field, so True turns paramPlayAllJingles off.
    addRow(3, document(QStringLiteral("<OnlyErrorJingles VALUE=\"True\"/><Ignore_Kurszeit VALUE=\"0\"/>"
                                      "<NoWarnQuery VALUE=\"-1\"/><WarnOutOfUnits VALUE=\"false\"/>"
                                      "<AlwaysToFront VALUE=\"True\"/><InfoVRE VALUE=\"True\"/>")));
    // The controller can be reused because apply presets its fields again before reading.
    apply(3, c);
    EXPECT_FALSE(c.paramPlayAllJingles);
    EXPECT_FALSE(c.paramIgnore_Kurs_CheckInZeit);
    EXPECT_TRUE(c.paramNoWarnQuery);
    EXPECT_FALSE(c.paramWarnOutOfUnits);
    EXPECT_TRUE(c.paramAlwaysToFront);
    EXPECT_TRUE(c.paramInfoVRE);
}

TEST_F(KonfigurationTest, TheLocationsOwnDocumentWinsOverTheSharedOne)
{
    // Inserted in this order the server would hand out location 0's row first.
    addRow(0, document(QStringLiteral("<MaxMin_vor_Kurs VALUE=\"5\"/>")));
    // Neither 5 nor 45 is the default 30, so the result shows which document was read and also
    // whether one was found at all.
    addRow(7, document(QStringLiteral("<MaxMin_vor_Kurs VALUE=\"45\"/>")));
    EXPECT_EQ(maxBefore(7), 45);
    // A location without its own row reads the shared one.
    EXPECT_EQ(maxBefore(8), 5);
}

TEST_F(KonfigurationTest, PropertiesOfTheSelectedCategory)
{
    addRow(1, document(QStringLiteral("<MaxMin_vor_Kurs VALUE=\"15\"/><NoValue/>"),
                       QStringLiteral("<sounddevice VALUE=\"none\"/><volume VALUE=\"40\"/>")));
    TKonfiguration k(nullptr, &Conn());
    // A marker that the failed reads below must leave in place.
    QVariant value(QStringLiteral("untouched"));
    EXPECT_FALSE(k.Set_Kategorie(QStringLiteral("CheckIn")));
    ASSERT_TRUE(k.Load_XML(QStringLiteral("1")));
    // Loading selects no category by itself, and neither does a failed selection; properties
    // become readable only after Set_Kategorie has succeeded.
    EXPECT_FALSE(k.Get_Property(QStringLiteral("MaxMin_vor_Kurs"), value));
    EXPECT_FALSE(k.Set_Kategorie(QStringLiteral("Unbekannt")));
    EXPECT_FALSE(k.Get_Property(QStringLiteral("MaxMin_vor_Kurs"), value));
    EXPECT_EQ(value.toString(), QStringLiteral("untouched"));
    EXPECT_TRUE(k.Set_Kategorie(QStringLiteral("CheckIn")));
    EXPECT_TRUE(k.Get_Property(QStringLiteral("MaxMin_vor_Kurs"), value));
    EXPECT_EQ(value.toString(), QStringLiteral("15"));
    // An element without VALUE counts as found and yields a null value, unlike a missing element,
    // for which the call returns false.
    EXPECT_TRUE(k.Get_Property(QStringLiteral("NoValue"), value));
    EXPECT_TRUE(value.isNull());
    EXPECT_FALSE(k.Get_Property(QStringLiteral("Fehlt"), value));
    EXPECT_TRUE(k.UnLoad_XML());

    TKonfiguration applied(nullptr, &Conn());
    TOstraDevJingle jingle;
    // The reverse of apply: only the jingle is passed, and the controller may be null.
    ApplyCheckInConfiguration(applied, 1, &jingle, nullptr);
    EXPECT_EQ(jingle.SoundDevice(), sdNone);
}

TEST_F(KonfigurationTest, ALocationWithoutRowGetsACopyOfLocationOne)
{
    EnsureLocationIniRow(Conn(), 2);
    EXPECT_EQ(rows(2), 0); // nothing to copy from

    const QString one = document(QStringLiteral("<MaxMin_vor_Kurs VALUE=\"20\"/>"));
    addRow(1, one);
    EnsureLocationIniRow(Conn(), 2);
    ASSERT_EQ(rows(2), 1);
    EXPECT_EQ(
        Conn().SelectValue(QStringLiteral("SELECT Data FROM systab_ini WHERE Standort_ID=2")).toString(),
        one);
    // 20 is neither the preset nor the default, so it must come from the copied document.
    EXPECT_EQ(maxBefore(2), 20);

    // Rows a location has stay as they are, one or several.
    EnsureLocationIniRow(Conn(), 2);
    EXPECT_EQ(rows(2), 1);
    // Two rows that differ in their terminal: any row at the location is enough to prevent a copy.
    addRow(3, document(QString()), 0);
    addRow(3, document(QString()), 1);
    EnsureLocationIniRow(Conn(), 3);
    EXPECT_EQ(rows(3), 2);
    EnsureLocationIniRow(Conn(), 1);
    EXPECT_EQ(rows(1), 1);
}

} // namespace

// Started by KonfigurationTest only, never in a normal run: one workstation opening the new
// locations, each with its own session.
TEST(KonfigurationWorker, DISABLED_OpenNewLocations)
{
    TWorkerWorkstation ws;
    TConnection& c = ws.Conn();
    int failed = 0;
    for (int standort = 2; standort <= 1 + kNewLocations; ++standort) {
        // One signal per location keeps the workers in step, so they all try the same location
        // together.
        ws.WaitForStart();
        // An error is counted instead of ending the test, so that the worker still takes part in
        // the remaining rounds.
        try {
            EnsureLocationIniRow(c, standort);
        } catch (const std::exception& e) {
            ++failed;
            std::fprintf(stderr, "location %d: %s\n", standort, e.what());
        }
    }
    // The number counts failures, not opened locations; the parent looks for this line and expects
    // 0.
    std::printf("OPENED %d\n", failed);
    std::fflush(stdout);
}

TEST_F(KonfigurationTest, WorkstationsOpeningNewLocationsAtOnceAllSucceedWithOneRowEach)
{
    addRow(1, document(QStringLiteral("<MaxMin_vor_Kurs VALUE=\"20\"/>")));
    // The new locations had rows until a moment ago (a location set up again), and a workstation
    // in the middle of a long read keeps the server from clearing their deleted keys away: every
    // insert of such a key first locks the deleted one.
    Conn().ExecSQL(
        QStringLiteral("INSERT INTO systab_ini (Standort_ID, Terminal_ID) SELECT seq, 0 FROM seq_2_to_%1")
            .arg(1 + kNewLocations));
    // The order matters: rows first, then the snapshot, then the delete. The open snapshot may
    // still need the old rows, so InnoDB cannot purge them while this transaction lasts, and the
    // connection therefore has to outlive the workers.
    TConnection reading;
    reading.Open(Params());
    reading.ExecSQL(QStringLiteral("START TRANSACTION WITH CONSISTENT SNAPSHOT"));
    Conn().ExecSQL(QStringLiteral("DELETE FROM systab_ini WHERE Standort_ID > 1"));
    TWorkerProcesses workers(QStringLiteral("KonfigurationWorker.DISABLED_OpenNewLocations"), kWorkstations,
                             {}, kNewLocations);
    // Each call releases all eight workers for one location, matching the 20 waits in the worker.
    for (int round = 0; round < kNewLocations; ++round)
        ASSERT_TRUE(workers.StartTogether());
    const std::vector<TWorkerRun> runs = workers.Finish();
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(i + 1);
        // The exit code and output of a worker that did not finish would say nothing, so the test
        // stops here.
        ASSERT_TRUE(runs[i].Finished);
        EXPECT_EQ(runs[i].ExitCode, 0) << runs[i].Err.toStdString();
        EXPECT_EQ(runs[i].Line(QStringLiteral("OPENED")), QStringList{QStringLiteral("0")})
            << runs[i].Out.toStdString() << runs[i].Err.toStdString();
    }
    for (int standort = 2; standort <= 1 + kNewLocations; ++standort) {
        SCOPED_TRACE(standort);
        // Eight workers ask for the same row: a repeated insert would show as 2 or more, a lost
        // one as 0.
        EXPECT_EQ(rows(standort), 1);
        EXPECT_EQ(maxBefore(standort), 20);
    }
}
