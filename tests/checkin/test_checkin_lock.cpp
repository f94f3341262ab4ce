// Several workstations checking one customer in at the same moment, each a process of its own.
#include "support/workerworkstation.h"
#include "test_checkinfixture.h"

#include <cstdio>
#include <limits>

namespace {

// Proves that check-ins running at the same moment do not write a visit twice or lose one. The
// test class starts several copies of the worker test as processes, releases them together and
// reads back one CHECKIN line from each. That line holds three fields: visit recorded, warning
// seen, result of the save. The number of starts the parent gives has to match the number the
// worker waits for, one for a swipe and two when a selection is saved as well.
const QString Kunde = QStringLiteral("KN00000001");

// Round 1: every workstation swipes the customer's card (with QV_CHECKIN_OWN a customer of its
// own, numbered as the workstation); with the environment variable QV_CHECKIN_SAVE the customer
// has two prescriptions and waits in the selection, and round 2 saves the first one ticked.
TEST(CheckInWorker, DISABLED_Run)
{
    TWorkerWorkstation ws;
    const int number = ws.Number;
    TConnection& c = ws.Conn();
    c.ExecSQL(QStringLiteral("SET timestamp = UNIX_TIMESTAMP('2026-03-11 12:00:00')"));
    RecordingCheckIn checkIn(c);
    const bool save = qEnvironmentVariableIsSet("QV_CHECKIN_SAVE");
    // The dash stays when nothing is saved, so the printed line still has its three fields.
    QString result = QStringLiteral("-");
    try {
        ws.WaitForStart();
        const QString kunde = qEnvironmentVariableIsSet("QV_CHECKIN_OWN")
                                  ? QStringLiteral("KN%1").arg(number, 8, 10, QLatin1Char('0'))
                                  : Kunde;
        checkIn.CheckKunde(kunde, std::numeric_limits<double>::quiet_NaN());
        if (save) {
            // The second barrier: the customer is waiting in the selection of the workstations
            // before they save together.
            ws.WaitForStart();
            CheckIn::TKunde* k = checkIn.FindKunde(Kunde);
            if (k) {
                k->GetRezept(0)->GetLeistung(0)->Selected = true;
                bool erster = false;
                result = QString::number(checkIn.SaveKunde(*k, erster));
            }
        }
    } catch (const std::exception& e) {
        // The error goes to stderr and the CHECKIN line is still printed, so the parent can show
        // both when a count is off.
        std::fprintf(stderr, "workstation %d: %s\n", number, e.what());
    }
    const bool warned =
        checkIn.allLines().contains(QStringLiteral("Der Kunde steht bereits in der Tagesliste!"));
    std::printf("CHECKIN %d %d %s\n", checkIn.ds.empty() ? 0 : 1, warned ? 1 : 0, qPrintable(result));
    std::fflush(stdout);
}

class CheckInLockTest : public CheckInTest
{
protected:
    std::vector<TWorkerRun> run(int workers, bool save, bool own = false)
    {
        TWorkerProcesses::TEnvironment env;
        if (own)
            env << qMakePair(QStringLiteral("QV_CHECKIN_OWN"), QStringLiteral("1"));
        if (save)
            env << qMakePair(QStringLiteral("QV_CHECKIN_SAVE"), QStringLiteral("1"));
        TWorkerProcesses w(QStringLiteral("CheckInWorker.DISABLED_Run"), workers, env, save ? 2 : 1);
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(w.StartTogether());
        if (save) {
            // The second start answers the worker's second WaitForStart() and is given just in the
            // save case.
            EXPECT_TRUE(w.StartTogether());
        }
        return w.Finish();
    }
};

TEST_F(CheckInLockTest, WorkstationsSwipingAtOnceWriteOneVisit)
{
    rehaKunde(Kunde, QStringLiteral("RR00000001"));
    int written = 0, warned = 0;
    for (const TWorkerRun& r : run(4, false)) {
        ASSERT_TRUE(r.Finished) << r.Err.toStdString();
        const QStringList line = r.Line(QStringLiteral("CHECKIN"));
        // Checked before the fields are read by index.
        ASSERT_EQ(line.size(), 3) << r.Out.toStdString() << r.Err.toStdString();
        written += line[0].toInt();
        warned += line[1].toInt();
    }
    EXPECT_EQ(written, 1);
    // Four swipes for one visit: one writes it and the other three get the warning.
    EXPECT_EQ(warned, 3);
    EXPECT_EQ(count(QStringLiteral("tab_besuchsverlauf")), 1);
}

// Customers of one location checked in at once: each check-in writes the visit id it read with
// its status under the location's turn, and none is lost or written twice.
TEST_F(CheckInLockTest, CustomersCheckedInAtOnceEachGetTheirVisit)
{
    for (int n = 1; n <= 4; ++n)
        rehaKunde(QStringLiteral("KN%1").arg(n, 8, 10, QLatin1Char('0')),
                  QStringLiteral("RR%1").arg(n, 8, 10, QLatin1Char('0')));
    int written = 0;
    for (const TWorkerRun& r : run(4, false, true)) {
        ASSERT_TRUE(r.Finished) << r.Err.toStdString();
        const QStringList line = r.Line(QStringLiteral("CHECKIN"));
        ASSERT_EQ(line.size(), 3) << r.Out.toStdString() << r.Err.toStdString();
        written += line[0].toInt();
    }
    EXPECT_EQ(written, 4);
    // The ids have to run from 1 to 4 without a gap, and four distinct prescriptions show that no
    // customer was written twice. Sorting makes the text independent of which process came first.
    EXPECT_EQ(
        DbTest::Conn()
            .SelectValue(QStringLiteral("SELECT CONCAT(GROUP_CONCAT(Verlauf_ID ORDER BY Verlauf_ID), '/', "
                                        "COUNT(DISTINCT RKV_ID)) FROM tab_besuchsverlauf"))
            .toString(),
        QStringLiteral("BV00000001,BV00000002,BV00000003,BV00000004/4"));
}

TEST_F(CheckInLockTest, TilesSavedAtOnceWriteOneVisit)
{
    rehaKunde(Kunde, QStringLiteral("RR00000001"));
    // The second prescription sends the customer into the selection, so round 1 writes nothing and
    // the race is between the saves.
    exec(QStringLiteral(
        "INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, Anzahl, GueltigAb, "
        "EmpfAnzProWoche) VALUES ('RR00000002', 1, 'KN00000001', 1, 20, '2026-01-01', 2)"));
    int written = 0, warned = 0;
    for (const TWorkerRun& r : run(3, true)) {
        ASSERT_TRUE(r.Finished) << r.Err.toStdString();
        const QStringList line = r.Line(QStringLiteral("CHECKIN"));
        ASSERT_EQ(line.size(), 3) << r.Out.toStdString() << r.Err.toStdString();
        // Counts the third field, the result of SaveKunde; a workstation that found no waiting
        // customer leaves a dash there and is not counted.
        written += line[2] == QLatin1String("1") ? 1 : 0;
        warned += line[1].toInt();
    }
    EXPECT_EQ(written, 1);
    EXPECT_EQ(warned, 2);
    EXPECT_EQ(count(QStringLiteral("tab_besuchsverlauf")), 1);
}

} // namespace
