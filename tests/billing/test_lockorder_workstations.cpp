// A visit save at one workstation and a billing cancellation at another, on the same prescription
// at the same moment: each worker is this executable started again with a database session of its
// own.
#include "billing/arstufen.h"
#include "core/data/dm.h"
#include "core/data/globaldbvalues.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "platform/adoquery.h"
#include "platform/clientdataset.h"
#include "prescriptions/besuchsverlauf.h"
#include "prescriptions/rezeptfertig.h"
#include "support/dbfixture.h"
#include "support/workerprocess.h"

#include <QElapsedTimer>
#include <QThread>

#include <cstdio>

namespace {

constexpr int kRounds = 25;

// The billing run that billed every prescription up to 09.03.2025.
const TDateTime kLauf = EncodeDateTime(2025, 3, 10, 9, 0, 0, 0);

QString rezeptID(int round)
{
    return QStringLiteral("RR%1").arg(round + 1, 8, 10, QLatin1Char('0'));
}

// Three new visits of the prescription, saved as a visit editor opened from the prescription page
// saves them; the failures told, joined.
QString saveVisits(TConnection& c, const QString& id)
{
    TADOQuery source(&c);
    source.SQL.Add(QStringLiteral("SELECT Verlauf_ID, Datum, Bemerkung, Leistung FROM tab_besuchsverlauf "
                                  "WHERE 1 = 0"));
    source.Open();
    TDataSetProvider provider;
    provider.DataSet = &source;
    QStringList failures;
    provider.BeforeUpdateRecord = [&](TDataSetProvider&, TDataSet&, TDataSet& delta, TUpdateKind kind,
                                      bool& applied) {
        applied = true;
        const QString failure = WriteVisitChange(delta, kind, id, 1, 2);
        if (!failure.isEmpty())
            failures << failure;
    };
    TClientDataSet list;
    list.SetProvider(&provider);
    list.Open();
    for (int day : {17, 18, 19}) {
        list.Append();
        list.FieldByName(QStringLiteral("Datum")).SetAsDateTime(EncodeDate(2025, 3, day));
        list.Post();
    }
    QStringList told;
    try {
        ApplyVisitChanges(
            list,
            [&](const std::function<void()>& write) {
                const bool written = WriteUnlessRezeptFertig(c, QStringLiteral("tab_rezepte"), id, 1, write);
                told = failures;
                return written;
            },
            failures);
    } catch (const Exception& e) {
        told << e.Message();
    }
    return told.join(QStringLiteral(" / "));
}

class LockOrderWorkstationsTest : public DbTest
{
};

} // namespace

// Started by LockOrderWorkstationsTest only, never in a normal run: workstation 1 cancels the
// billing of each round's prescription, workstation 2 saves three visits of it.
TEST(LockOrderWorkstationsWorker, DISABLED_Run)
{
    const int number = WorkerNumber();
    ASSERT_GT(number, 0);
    TDM dm;
    dm.ADOConnection.Open(WorkerDbParams());
    TOstraBenutzerClass user;
    user.i_BenutzerID = number;
    SetLoggedInUser(&user);
    TOstraHelperClass helper(nullptr, &dm);
    GlobalDbValues().SetConnection(&dm.ADOConnection);
    // The visit save keeps what it has locked until the other workstation waits for a lock (or
    // has nothing left to lock): whichever of the two came first has then held its locks while
    // the other one took all it could.
    const QString otherWaits = QStringLiteral(
        "SELECT COUNT(*) FROM information_schema.INNODB_TRX t JOIN information_schema.PROCESSLIST p ON "
        "p.ID = t.trx_mysql_thread_id WHERE t.trx_state = 'LOCK WAIT' AND p.DB = DATABASE() AND p.ID <> "
        "CONNECTION_ID()");
    if (number == 2)
        AfterRezeptFertigLocked = [&] {
            QElapsedTimer held;
            held.start();
            while (held.elapsed() < 600 && dm.ADOConnection.SelectValue(otherWaits).toInt() == 0)
                QThread::msleep(150);
        };
    QStringList results;
    for (int round = 0; round < kRounds; ++round) {
        WaitForStart(dm.ADOConnection);
        if (number == 1) {
            TCheckArAbrechnung check(nullptr, rezeptID(round), 1);
            results << (check.AbrechnungZuruecknehmen(kLauf) ? QStringLiteral("storniert")
                                                             : QStringLiteral("nicht-storniert"));
        } else {
            const QString failures = saveVisits(dm.ADOConnection, rezeptID(round));
            results << (failures.isEmpty() ? QStringLiteral("gespeichert")
                                           : QString(failures).replace(' ', '_'));
        }
    }
    AfterRezeptFertigLocked = nullptr;
    GlobalDbValues().SetConnection(nullptr);
    SetLoggedInUser(nullptr);
    std::printf("RESULTS %s\nCONFLICTS %d\n", qPrintable(results.join(QLatin1Char(' '))),
                dm.ADOConnection.LockConflicts());
    std::fflush(stdout);
}

// Both take the prescription's row first, then its billing rows: the later one waits for the
// earlier one's commit, round after round, and neither meets the other in a deadlock. Every
// cancellation and every visit stands.
TEST_F(LockOrderWorkstationsTest, AVisitSaveAndABillingCancellationTakeTurns)
{
    GlobalDbValues().SetConnection(&Conn());
    GlobalDbValues().SetValue(QStringLiteral("opt_FixLegacyARFields"), QStringLiteral("-1"));
    GlobalDbValues().SetConnection(nullptr);
    for (int round = 0; round < kRounds; ++round) {
        Conn().ExecSQL(
            QStringLiteral("INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, "
                           "IK_lfd, Anzahl, AR) VALUES ('%1', 1, 'KN00000001', 1, 1, 50, 1)")
                .arg(rezeptID(round)));
        Conn().ExecSQL(QStringLiteral("INSERT INTO tab_rezepte_ar (Rezept_ID, Standort_ID, AR_Bis, Stufe, "
                                      "AR_Datum, IK_lfd, BN, EP, ATN) VALUES ('%1', 1, '2025-03-09', 'TA', "
                                      "'2025-03-10 09:00:00', 1, '%2', 1500, 4)")
                           .arg(rezeptID(round), rezeptID(round).right(8)));
    }
    TWorkerProcesses workers(QStringLiteral("LockOrderWorkstationsWorker.DISABLED_Run"), 2, {}, kRounds);
    for (int round = 0; round < kRounds; ++round)
        ASSERT_TRUE(workers.StartTogether());
    const std::vector<TWorkerRun> runs = workers.Finish();
    ASSERT_EQ(runs.size(), 2u);
    const QStringList expected[] = {QStringList(kRounds, QStringLiteral("storniert")),
                                    QStringList(kRounds, QStringLiteral("gespeichert"))};
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(i == 0 ? "cancellation" : "visit save");
        const TWorkerRun& run = runs[i];
        ASSERT_TRUE(run.Finished);
        EXPECT_EQ(run.ExitCode, 0) << run.Out.toStdString() << run.Err.toStdString();
        EXPECT_EQ(run.Line(QStringLiteral("RESULTS")), expected[i]) << run.Out.toStdString();
        EXPECT_EQ(run.Line(QStringLiteral("CONFLICTS")), QStringList{QStringLiteral("0")});
    }
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(rezeptID(round).toStdString());
        EXPECT_EQ(Conn()
                      .SelectValue(QStringLiteral("SELECT GROUP_CONCAT(DATE(Datum) ORDER BY Datum) FROM "
                                                  "tab_besuchsverlauf WHERE RKV_ID = '%1'")
                                       .arg(rezeptID(round)))
                      .toString(),
                  QStringLiteral("2025-03-17,2025-03-18,2025-03-19"));
        EXPECT_EQ(Conn()
                      .SelectValue(QStringLiteral("SELECT CONCAT(Stufe, ' ', AR) FROM tab_rezepte_ar ra JOIN "
                                                  "tab_rezepte r ON r.Rezept_ID = ra.Rezept_ID WHERE "
                                                  "ra.Rezept_ID = '%1'")
                                       .arg(rezeptID(round)))
                      .toString(),
                  QStringLiteral("storno 0"));
    }
}
