// Several workstations enter doctors and practice sites at the same moment: each worker is this
// executable started again as a process of its own with its own database session.
#include "platform/adoquery.h"
#include "prescriptions/aerzte.h"
#include "support/dbfixture.h"
#include "support/workerworkstation.h"

#include <QSet>

#include <cstdio>
#include <memory>

namespace {

// Six processes of fifteen rounds make 90 doctors and 90 practice sites whose keys must all
// differ.
constexpr int kWorkers = 6;
constexpr int kRounds = 15;

class DoctorKeysTest : public DbTest
{
};

} // namespace

// Started by DoctorKeysTest only (the worker's number says which workstation), never in a normal run.
TEST(DoctorKeysWorker, DISABLED_Run)
{
    // This is a plain TEST without the DbTest fixture, so no worker runs that fixture's set-up
    // while the others are writing.
    TWorkerWorkstation ws;
    const int user = ws.Number;
    ws.WaitForStart();

    int failures = 0;
    QStringList doctors, sites;
    for (int round = 0; round < kRounds; ++round) {
        // An exception costs one round and is counted. The process goes on, so the result line is
        // still printed for the parent to read.
        try {
            TFRAME_AerzteStammdaten_OstraDevCtrl arzt;
            arzt.Load_Arztdaten(QStringLiteral("0"));
            TADOQuery& q = *arzt.ADOQuery_Arzt_Stammdaten;
            q.FieldByName(QStringLiteral("Name_1")).SetAsString(QStringLiteral("Dr. Platz %1").arg(user));
            // Worker number and the round padded to eight digits: worker 3 in round 7 enters
            // 300000007, so no two doctors share a number.
            q.FieldByName(QStringLiteral("VertragsArztNr"))
                .SetAsString(QStringLiteral("%1%2").arg(user).arg(round, 8, 10, QLatin1Char('0')));
            if (!arzt.Check_Save_Arzt()) {
                ++failures;
                continue;
            }
            // Read after the save, this is the key the doctor is stored under; the practice site
            // below is attached to it.
            const QString arztID = q.FieldByName(QStringLiteral("Arzt_ID")).AsString();
            doctors << arztID;
            TFORM_DLG_BTS_EDIT dialog;
            if (!dialog.Load_Arzt_BTS(&ws.Conn(), arztID, true, QString())) {
                ++failures;
                continue;
            }
            // The same number is used throughout, so the sites of different doctors are told apart
            // by their keys alone.
            dialog.ADOQuery_BTS->FieldByName(QStringLiteral("BSNR")).SetAsString(QStringLiteral("381234567"));
            dialog.Check_Save_BTS();
            sites << dialog.ADOQuery_BTS->FieldByName(QStringLiteral("Betriebsstaette_ID")).AsString();
        } catch (const std::exception& e) {
            ++failures;
            std::fprintf(stderr, "workstation %d: %s\n", user, e.what());
        }
    }
    // Blanks separate the failure count and the two lists, commas the ids within a list. The
    // parent finds this line by its first word.
    std::printf("KEYRESULT %d %s %s\n", failures, qPrintable(doctors.join(QLatin1Char(','))),
                qPrintable(sites.join(QLatin1Char(','))));
    std::fflush(stdout);
}

TEST_F(DoctorKeysTest, WorkstationsEnteringDoctorsAtOnceNeverShareAKey)
{
    TWorkerProcesses workers(QStringLiteral("DoctorKeysWorker.DISABLED_Run"), kWorkers);
    ASSERT_TRUE(workers.StartTogether());
    const std::vector<TWorkerRun> runs = workers.Finish();
    // The sets are filled across the workers, so a key given to two different processes is noticed
    // as well as one repeated within a process.
    QSet<QString> doctors, sites;
    for (size_t i = 0; i < runs.size(); ++i) {
        const TWorkerRun& run = runs[i];
        ASSERT_TRUE(run.Finished) << "workstation " << i + 1 << " did not end";
        EXPECT_EQ(run.ExitCode, 0) << run.Out.toStdString() << run.Err.toStdString();
        const QStringList result = run.Line(QStringLiteral("KEYRESULT"));
        ASSERT_GE(result.size(), 1) << run.Out.toStdString() << run.Err.toStdString();
        EXPECT_EQ(result[0], QStringLiteral("0")) << run.Err.toStdString();
        // value(1) yields an empty string when a worker reported no ids, so the loop is skipped
        // instead of reading past the end.
        for (const QString& id : result.value(1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            EXPECT_FALSE(doctors.contains(id)) << id.toStdString() << " handed out twice";
            doctors.insert(id);
        }
        for (const QString& id : result.value(2).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            EXPECT_FALSE(sites.contains(id)) << id.toStdString() << " handed out twice";
            sites.insert(id);
        }
    }
    TConnection& c = DbTest::Conn();
    EXPECT_EQ(doctors.size(), kWorkers * kRounds);
    EXPECT_EQ(sites.size(), kWorkers * kRounds);
    // The tables have to be empty at the start for this to hold. Equal counts mean that each
    // stored row was reported and no reported row got lost.
    EXPECT_EQ(c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_aerzte")).toInt(), doctors.size());
    EXPECT_EQ(c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_aerzte_bts")).toInt(), sites.size());
    // Every reservation went once its row was written.
    EXPECT_EQ(c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle")).toInt(), 0);
}
