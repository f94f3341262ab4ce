// Several workstations write appointments and series at the same moment: each worker is this
// executable started again as a process of its own with its own database session.
#include "calendar/termindb.h"
#include "calendar/terminserie.h"
#include "support/dbfixture.h"
#include "support/workerworkstation.h"

#include <QSet>

#include <cstdio>

namespace {

// The worker loop and the expected totals use the same two constants. Five processes with eight
// rounds make 40 series, and with one changed occurrence each that is 80 appointment ids.
constexpr int kWorkers = 5;
constexpr int kRounds = 8;

class TerminWorkstationsTest : public DbTest
{
};

} // namespace

// Started by TerminWorkstationsTest only, never in a normal run.
TEST(TerminWorker, DISABLED_Run)
{
    TWorkerWorkstation ws;
    const int user = ws.Number;
    TTerminDb db(ws.Conn(), ws.Helper(), user);
    // The session and the database object are ready before the wait, so that what follows the
    // start signal is only writing and the processes really overlap.
    ws.WaitForStart();

    int failures = 0;
    QStringList written;
    for (int round = 0; round < kRounds; ++round) {
        // A weekly series (an appointment and a series id) and one of its occurrences changed.
        TTerminBearbeitung b;
        b.Werte.Kalender_ID = QStringLiteral("KA00000001");
        // Worker and round go into the text, because the workers otherwise write the same
        // calendar, dates and times.
        b.Werte.Bezeichnung = QStringLiteral("Platz %1/%2").arg(user).arg(round);
        b.Werte.Datum = EncodeDate(2025, 3, 3) + round;
        b.Werte.Zeit_Start = 480;
        b.Werte.Zeit_Ende = 540;
        b.SerienTerminChecked = true;
        b.SerieIntervall = siWoechentlich;
        const TTerminDb::TResult serie = db.Apply(PlanEinzeltermin(b));
        // A failed write is counted and the loop goes on. Its round adds no id, and the text on
        // stderr appears in the parent's failure message.
        if (!serie.Ok) {
            ++failures;
            std::fprintf(stderr, "workstation %d: %s\n", user, qPrintable(serie.Error));
            continue;
        }
        written << serie.WrittenID;
        // The result is used for the appointment's id only, so the series id comes from the link
        // row just written. The change of the occurrence below needs both.
        const QString serienID =
            ws.Conn()
                .SelectValue(QStringLiteral("SELECT Serien_ID FROM tab_termine_serien WHERE Termin_ID='") +
                             serie.WrittenID + QLatin1Char('\''))
                .toString();
        // The same edit now describes an existing appointment of the series. Position 1 is the
        // second date, counted from 0, hence the seven days added: in round 0 that is 10 March
        // after 3 March.
        b.Vorhanden = true;
        b.Termin_ID = serie.WrittenID;
        b.Source_ID = QStringLiteral("ST");
        b.Serien_ID = serienID;
        b.SeriePos = 1;
        b.SerieTermin_ID = serie.WrittenID;
        b.Werte.Datum += 7;
        const TTerminDb::TResult one = db.Apply(PlanDiesenTermin(b));
        if (!one.Ok) {
            ++failures;
            std::fprintf(stderr, "workstation %d: %s\n", user, qPrintable(one.Error));
            continue;
        }
        written << one.WrittenID;
    }
    // One line with a tag, the failure count and the ids joined by commas. With no ids the last
    // part is empty, which the parent must accept.
    std::printf("TERMINRESULT %d %s\n", failures, qPrintable(written.join(QLatin1Char(','))));
    std::fflush(stdout);
}

TEST_F(TerminWorkstationsTest, WorkstationsWritingAtOnceNeverShareAnId)
{
    TWorkerProcesses workers(QStringLiteral("TerminWorker.DISABLED_Run"), kWorkers);
    ASSERT_TRUE(workers.StartTogether());
    const std::vector<TWorkerRun> runs = workers.Finish();
    QSet<QString> ids;
    for (size_t i = 0; i < runs.size(); ++i) {
        const TWorkerRun& run = runs[i];
        // A worker that did not end has no complete result line, so the test stops here instead of
        // parsing it.
        ASSERT_TRUE(run.Finished) << "workstation " << i + 1 << " did not end";
        EXPECT_EQ(run.ExitCode, 0) << run.Out.toStdString() << run.Err.toStdString();
        const QStringList result = run.Line(QStringLiteral("TERMINRESULT"));
        ASSERT_GE(result.size(), 1) << run.Out.toStdString() << run.Err.toStdString();
        EXPECT_EQ(result[0], QStringLiteral("0")) << run.Err.toStdString();
        // Both a missing and an empty id list give no turn of this loop; the total below then
        // reports the gap.
        for (const QString& id : result.value(1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            EXPECT_FALSE(ids.contains(id)) << id.toStdString() << " handed out twice";
            ids.insert(id);
        }
    }
    TConnection& c = DbTest::Conn();
    // A shared id would also make the set smaller than 80, and the row counts then have to match
    // the set.
    EXPECT_EQ(ids.size(), 2 * kWorkers * kRounds);
    EXPECT_EQ(c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_termine")).toInt(), ids.size());
    EXPECT_EQ(c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_kalender_termine")).toInt(), ids.size());
    // The changed occurrence has to stay in its series: 40 series, not 80, and one exception row
    // for each.
    EXPECT_EQ(
        c.SelectValue(QStringLiteral("SELECT COUNT(DISTINCT Serien_ID) FROM tab_termine_serien")).toInt(),
        kWorkers * kRounds);
    EXPECT_EQ(c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_termine_serienex")).toInt(),
              kWorkers * kRounds);
    // Every reservation went once its change was written.
    EXPECT_EQ(c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle")).toInt(), 0);
}
