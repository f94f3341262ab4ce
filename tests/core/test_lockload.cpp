// Many workstations at once: each worker is a process of its own with its own database session,
// running LockLoadWorker for one role.
#include "core/data/dm.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/recordwriters.h"
#include "platform/datetime.h"
#include "support/dbfixture.h"
#include "support/workerworkstation.h"

#include <QSet>

#include <cstdio>
#include <memory>

namespace {

constexpr int kIdWorkers = 8;
constexpr int kVisitWorkers = 3;
constexpr int kRounds = 20;
constexpr int kStandort = 1;

// What one worker did, as it prints it for the test that started it.
struct WorkerResult
{
    int calls = 0;
    int raised = 0;
    int releaseFailed = 0;
    int visitsInserted = 0;
    QStringList ids;
};

QString resultLine(const WorkerResult& r)
{
    return QStringLiteral("LOADRESULT %1 %2 %3 %4 %5")
        .arg(r.calls)
        .arg(r.raised)
        .arg(r.releaseFailed)
        .arg(r.visitsInserted)
        .arg(r.ids.join(QLatin1Char(',')));
}

bool parseResultLine(const QString& output, WorkerResult& r)
{
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("LOADRESULT ")))
            continue;
        const QStringList parts = line.trimmed().split(QLatin1Char(' '));
        if (parts.size() < 5)
            return false;
        r.calls = parts[1].toInt();
        r.raised = parts[2].toInt();
        r.releaseFailed = parts[3].toInt();
        r.visitsInserted = parts[4].toInt();
        if (parts.size() > 5 && !parts[5].isEmpty())
            r.ids = parts[5].split(QLatin1Char(','));
        return true;
    }
    return false;
}

// A workstation that makes ids as record screens do: make the id, write the record with it,
// release the reservation. Visit ids as the contract page's visit history takes them, customer
// ids as the customer record does.
void runIdWorker(TDM& dm, TOstraHelperClass& helper, int user, WorkerResult& r)
{
    TConnection& c = dm.ADOConnection;
    for (int round = 0; round < kRounds; ++round) {
        const bool visit = round % 2 == 0;
        const QString table = visit ? QStringLiteral("tab_besuchsverlauf") : QStringLiteral("tab_kunden");
        ++r.calls;
        QString id;
        try {
            id = helper.OstraMakeNewID(table, visit ? QStringLiteral("BV") : QStringLiteral("KN"), user);
            const QString q = QLatin1Char('\'') + id + QLatin1Char('\'');
            const QString insert =
                visit ? QStringLiteral(
                            "INSERT INTO tab_besuchsverlauf (Verlauf_ID,StandortID,RKV_ID,Datum,Leistung) "
                            "VALUES (%1,%2,'VG00000001','2024-03-01',2)")
                            .arg(q)
                            .arg(kStandort)
                      : QStringLiteral(
                            "INSERT INTO tab_kunden (Kunden_ID,StandortID,Name_1) VALUES (%1,%2,'Last')")
                            .arg(q)
                            .arg(kStandort);
            RetryOnLockConflict(c, [&] { return c.ExecSQL(insert); });
            r.ids << id;
        } catch (const std::exception& e) {
            ++r.raised;
            std::fprintf(stderr, "worker %d: %s\n", user, e.what());
        }
        if (!id.isEmpty() && !helper.OstraDeleteSperrtabellenEintrag(table, id, user, false))
            ++r.releaseFailed;
    }
}

// A check-in desk inserting visits, whose ids the insert makes itself.
void runVisitWorker(TDM& dm, int user, WorkerResult& r)
{
    for (int round = 0; round < kRounds; ++round) {
        ++r.calls;
        try {
            if (InsertVisit(dm.ADOConnection, QStringLiteral("VG%1").arg(user, 8, 10, QLatin1Char('0')),
                            kStandort, 2, QString(), QString(), EncodeDate(2024, 3, 1)))
                ++r.visitsInserted;
        } catch (const std::exception& e) {
            ++r.raised;
            std::fprintf(stderr, "visit worker %d: %s\n", user, e.what());
        }
    }
}

class LockLoadTest : public DbTest
{
};

} // namespace

// Started by LockLoadTest only, never in a normal run: the first kIdWorkers make ids, the others
// insert visits.
TEST(LockLoadWorker, DISABLED_Run)
{
    TWorkerWorkstation ws;
    const int user = ws.Number;
    ws.Helper().ActiveStandortSource = [] { return kStandort; };

    ws.WaitForStart();
    WorkerResult r;
    if (user <= kIdWorkers)
        runIdWorker(ws.Dm, ws.Helper(), user, r);
    else
        runVisitWorker(ws.Dm, user, r);
    std::printf("%s\n", qPrintable(resultLine(r)));
    std::fflush(stdout);
}

TEST_F(LockLoadTest, EightWorkstationsMakeIdsWhileVisitsAreInserted)
{
    TWorkerProcesses workers(QStringLiteral("LockLoadWorker.DISABLED_Run"), kIdWorkers + kVisitWorkers);
    ASSERT_TRUE(workers.StartTogether());
    const std::vector<TWorkerRun> runs = workers.Finish();

    WorkerResult total;
    QSet<QString> ids;
    int idCalls = 0;
    int visitCalls = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        const TWorkerRun& run = runs[i];
        ASSERT_TRUE(run.Finished) << "worker " << i + 1 << " did not end";
        WorkerResult r;
        ASSERT_TRUE(parseResultLine(run.Out, r)) << "worker " << i + 1 << ":\n"
                                                 << run.Out.toStdString() << run.Err.toStdString();
        EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        if (!run.Err.trimmed().isEmpty())
            std::printf("worker %zu: %s\n", i + 1, qPrintable(run.Err.trimmed()));
        (i < size_t(kIdWorkers) ? idCalls : visitCalls) += r.calls;
        total.calls += r.calls;
        total.raised += r.raised;
        total.releaseFailed += r.releaseFailed;
        total.visitsInserted += r.visitsInserted;
        for (const QString& id : r.ids) {
            EXPECT_FALSE(ids.contains(id)) << id.toStdString() << " handed out twice";
            ids.insert(id);
        }
    }
    std::printf("load: %d id calls, %d visit inserts, %d raised, %d releases failed\n", idCalls, visitCalls,
                total.raised, total.releaseFailed);

    TConnection& c = DbTest::Conn();
    EXPECT_EQ(total.releaseFailed, 0);
    EXPECT_EQ(c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle")).toInt(), 0);
    // No visit is lost: every insert that reported success left its row, and none raised.
    EXPECT_EQ(total.visitsInserted, kVisitWorkers * kRounds);
    EXPECT_EQ(
        c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_besuchsverlauf WHERE RKV_ID<>'VG00000001'"))
            .toInt(),
        total.visitsInserted);
    // Every id that was handed out holds its record.
    EXPECT_EQ(
        c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_besuchsverlauf WHERE RKV_ID='VG00000001'"))
                .toInt() +
            c.SelectValue(QStringLiteral("SELECT COUNT(*) FROM tab_kunden")).toInt(),
        ids.size());
    // Hardly a call raises.
    EXPECT_LE(total.raised, total.calls / 50);
}
