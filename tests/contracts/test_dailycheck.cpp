// The daily contract check on the real server: every state of a contract, the contracts bound to
// a prescription, a second run, and runs that break off in the middle of a contract.
#include "contractfixture.h"
#include "contracts/contractmodules.h"
#include "contracts/pruefevertraege.h"
#include "core/startup/dailyrun.h"
#include "support/scripteddialogs.h"
#include "support/workerworkstation.h"

#include <cstdio>

namespace {

class DailyCheckTest : public ContractTest
{
protected:
    // Runs both checks as the login does, on the server's day.
    void runBoth()
    {
        CheckVertraegeEndetMitVO({}, nullptr);
        CheckVertraegeLaufzeit({}, nullptr);
    }

    // A contract whose renewal of a year with three months' notice is due, with its runtime row.
    static void addRenewal(const char* id)
    {
        addContract(id, "2024-07-01", "2025-06-30");
        addRow(id, 1, {.ab = "2024-07-01", .bis = "2025-06-30", .ki = "0032", .vi = "0013"});
    }
};

TEST_F(DailyCheckTest, EveryStateOfAContractAtLoginAndASecondRunChangingNothing)
{
    setToday("2025-06-10");
    // Without runtime row: ended, running, and ended at another location.
    addContract("VG00000001", "2024-01-01", "2025-05-31");
    addContract("VG00000002", "2025-01-01", nullptr);
    addContract("VG00000001", "2024-01-01", "2025-05-31", 0, 2);
    // A renewal of a year with three months' notice, due since 31 May.
    addContract("VG00000003", "2024-09-01", "2025-08-31");
    addRow("VG00000003", 1, {.ab = "2024-09-01", .bis = "2025-08-31", .ki = "0032", .vi = "0013"});
    // A pause starting today.
    addContract("VG00000004", "2025-01-01", "2025-12-31");
    addRow("VG00000004", 1, {.ab = "2025-01-01", .bis = "2025-12-31", .pb = "2025-06-10"});
    // A pause that ended on 5 June and extends the contract by its 35 days.
    addContract("VG00000005", "2025-01-01", "2025-12-31", 2);
    addRow("VG00000005", 1, {.ab = "2025-01-01", .bis = "2025-12-31"});
    addRow("VG00000005", 2,
           {.status = "2",
            .ab = "2025-01-01",
            .bis = "2025-12-31",
            .pb = "2025-05-01",
            .pe = "2025-06-05",
            .pm = "1"});
    // Expired on 5 June during a pause.
    addContract("VG00000006", "2025-01-01", "2025-06-05", 2);
    addRow("VG00000006", 1,
           {.status = "2", .ab = "2025-01-01", .bis = "2025-06-05", .pb = "2025-06-01", .pe = "2025-07-31"});
    // Ended long ago.
    addContract("VG00000007", "2024-01-01", "2024-12-31", 1);
    addRow("VG00000007", 1, {.status = "1", .ab = "2024-01-01", .bis = "2024-12-31", .vi = "0013"});

    // Bound to prescriptions. A binding day beyond any month, cancelled on 20 May.
    addPrescription("RR00000001", 10, "2025-12-31", 0, "2025-05-20");
    addContract("VG00000009", "2025-01-01", nullptr, 0, 1, "RR00000001", 40);
    addRow("VG00000009", 1, {.ab = "2025-01-01", .vi = "0013"});
    addService("VG00000009", 1, nullptr);
    // Used up with its last visit on 3 May: ends on the 15th.
    addPrescription("RR00000002", 2, "2025-12-31");
    addVisit("BV00000001", "RR00000002", "2025-04-28 09:00:00");
    addVisit("BV00000002", "RR00000002", "2025-05-03 09:00:00");
    addVisit("BV00000003", "RR00000002", "2025-05-20 09:00:00", 128); // excused: no visit that counts
    addContract("VG00000010", "2025-01-01", nullptr, 0, 1, "RR00000002", 16);
    addRow("VG00000010", 1, {.ab = "2025-01-01", .vi = "0013"});
    addService("VG00000010", 1, nullptr);
    addService("VG00000010", 2, "2025-05-10");
    addService("VG00000010", 3, "2025-12-31");
    // Finished without any visit, payment or cancellation, valid until the end of June.
    addPrescription("RR00000003", 10, "2025-06-30", 1);
    addContract("VG00000011", "2025-01-01", nullptr, 0, 1, "RR00000003", 1);
    addRow("VG00000011", 1, {.ab = "2025-01-01"});
    // Used up, ending on the 11th: tomorrow.
    addPrescription("RR00000004", 1, "2025-12-31");
    addVisit("BV00000004", "RR00000004", "2025-06-03 10:00:00");
    addContract("VG00000012", "2025-01-01", nullptr, 0, 1, "RR00000004", 12);
    addRow("VG00000012", 1, {.ab = "2025-01-01", .vi = "0013"});
    // Used up, ending on the last day of June; one service ends before that.
    addPrescription("RR00000005", 1, "2025-12-31");
    addVisit("BV00000005", "RR00000005", "2025-06-03 10:00:00");
    addContract("VG00000013", "2025-01-01", nullptr, 0, 1, "RR00000005", 32);
    addService("VG00000013", 1, "2025-06-20");
    addService("VG00000013", 2, nullptr);

    RegisterContractModules();
    QList<QPair<int, int>> progress;
    {
        // Each bound contract the check ended is named with the day it ends on, renewed or not.
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtWarning,
                       VertraegeBeendetHinweisText({"Der Vertrag VG00000009 wurde zum 31.05.2025 beendet.",
                                                    "Der Vertrag VG00000010 wurde zum 15.05.2025 beendet.",
                                                    "Der Vertrag VG00000011 wurde zum 09.06.2025 beendet.",
                                                    "Der Vertrag VG00000012 endet am 11.06.2025.",
                                                    "Der Vertrag VG00000013 endet am 30.06.2025."}));
        ASSERT_TRUE(RunDailyRunAtLogin(
            conn(), EncodeDateTime(2025, 6, 10, 12, 0, 0, 0), DailyRunServices(),
            [&](int count, int done) { progress << qMakePair(count, done); }, nullptr));
        dialogs.VerifyAllUsed();
    }

    EXPECT_EQ(contract("VG00000001"), QStringLiteral("1 2024-01-01 2025-05-31 2025-06-10"));
    EXPECT_EQ(rows("VG00000001"), QStringList{"1 1 2024-01-01 2025-05-31 - - - - - 0"});
    EXPECT_EQ(contract("VG00000001", 2), QStringLiteral("1 2024-01-01 2025-05-31 2025-06-10"));
    EXPECT_EQ(rows("VG00000002"), QStringList{"1 0 2025-01-01 - - - - - - 0"});
    EXPECT_EQ(contract("VG00000003"), QStringLiteral("0 2024-09-01 2026-08-31 -"));
    EXPECT_EQ(rows("VG00000003").last(), QStringLiteral("2 0 2024-09-01 2026-08-31 0032 0013 - - - 0"));
    EXPECT_EQ(contract("VG00000004"), QStringLiteral("2 2025-01-01 2025-12-31 -"));
    EXPECT_EQ(rows("VG00000004").last(), QStringLiteral("2 2 2025-01-01 2025-12-31 - - 2025-06-10 - - 0"));
    EXPECT_EQ(contract("VG00000005"), QStringLiteral("0 2025-01-01 2026-02-04 -"));
    EXPECT_EQ(rows("VG00000005").last(), QStringLiteral("3 0 2025-01-01 2026-02-04 - - - - - 0"));
    EXPECT_EQ(contract("VG00000006"), QStringLiteral("1 2025-01-01 2025-06-05 2025-06-10"));
    EXPECT_EQ(rows("VG00000006"), (QStringList{"1 2 2025-01-01 2025-06-05 - - 2025-06-01 2025-06-05 - 3",
                                               "2 1 2025-01-01 2025-06-05 - - - - - 0"}));
    EXPECT_EQ(rows("VG00000007").size(), 1);
    EXPECT_EQ(contract("VG00000007"), QStringLiteral("1 2024-01-01 2024-12-31 -"));

    // The binding day beyond any month ends the contract on the month's last day and leaves its
    // services; the run goes on with the next contracts.
    EXPECT_EQ(contract("VG00000009"), QStringLiteral("1 2025-01-01 2025-05-31 2025-05-31"));
    EXPECT_EQ(rows("VG00000009"), QStringList{"1 1 2025-01-01 2025-05-31 - - - - - 3"});
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM tab_vertrag_leistungen"
                                   " WHERE Rezept_ID = 'VG00000009' AND GueltigBis IS NULL"))
                  .toInt(),
              1);
    EXPECT_EQ(contract("VG00000010"), QStringLiteral("1 2025-01-01 2025-05-15 2025-05-15"));
    EXPECT_EQ(rows("VG00000010"), QStringList{"1 1 2025-01-01 2025-05-15 - - - - - 3"});
    EXPECT_EQ(strings(QStringLiteral("SELECT CONCAT(Leistung_ID, ' ', GueltigBis) FROM tab_vertrag_leistungen"
                                     " WHERE Rezept_ID = 'VG00000010' ORDER BY Leistung_ID")),
              (QStringList{"1 2025-05-15", "2 2025-05-10", "3 2025-05-15"}));
    // Nothing to go by but the prescription's end, which lies ahead: it ends yesterday.
    EXPECT_EQ(contract("VG00000011"), QStringLiteral("1 2025-01-01 2025-06-09 2025-06-09"));
    // Ending tomorrow: its end is set and its renewal gone, it stays active.
    EXPECT_EQ(contract("VG00000012"), QStringLiteral("0 2025-01-01 2025-06-11 -"));
    EXPECT_EQ(rows("VG00000012"), QStringList{"1 0 2025-01-01 2025-06-11 - - - - - 3"});
    // Services end with the contract; one ending earlier keeps its own end.
    EXPECT_EQ(contract("VG00000013"), QStringLiteral("0 2025-01-01 2025-06-30 -"));
    EXPECT_EQ(strings(QStringLiteral("SELECT CONCAT(Leistung_ID, ' ', GueltigBis) FROM tab_vertrag_leistungen"
                                     " WHERE Rezept_ID = 'VG00000013' ORDER BY Leistung_ID")),
              (QStringList{"1 2025-06-20", "2 2025-06-30"}));

    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last().first, progress.last().second);
    EXPECT_TRUE(progress.contains(qMakePair(progress.last().first, 0)));

    // The same day again: nothing changes.
    const QStringList before = everything();
    runBoth();
    EXPECT_EQ(everything(), before);

    // The next day the bound contract is not ended yet; the day after its end it is.
    setToday("2025-06-11");
    runBoth();
    EXPECT_EQ(contract("VG00000012"), QStringLiteral("0 2025-01-01 2025-06-11 -"));
    setToday("2025-06-12");
    {
        // Named again when it ends; the others have nothing new.
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtWarning,
                       VertraegeBeendetHinweisText({"Der Vertrag VG00000012 wurde zum 11.06.2025 beendet."}));
        runBoth();
        dialogs.VerifyAllUsed();
    }
    EXPECT_EQ(contract("VG00000012"), QStringLiteral("1 2025-01-01 2025-06-11 2025-06-11"));
    EXPECT_EQ(rows("VG00000012"), QStringList{"1 1 2025-01-01 2025-06-11 - - - - - 3"});
}

// The first login after a closure: every renewal that fell due meanwhile is made, in one new
// runtime row, until the end (or its notice date) lies ahead; only a contract without renewal
// ends. The expected ends were counted on a calendar, month ends clipped step by step as the daily
// runs would have clipped them.
TEST_F(DailyCheckTest, RenewalsOverdueForSeveralPeriodsAreAllMadeInOneRow)
{
    setToday("2026-12-14");
    const struct
    {
        const char* id;
        const char* bis;
        const char* ki;
        const char* vi;
        const char* newRow; // status ab bis ki vi pb pe pm, of the one row the check appends
        const char* contract;
    } cases[] = {
        // Weekly: renewed on its last day, one and thirteen periods overdue.
        {"VG00000001", "2026-12-14", nullptr, "0011", "0 2026-01-01 2026-12-21 - 0011 - - -",
         "0 2026-01-01 2026-12-21 -"},
        {"VG00000002", "2026-12-06", nullptr, "0011", "0 2026-01-01 2026-12-20 - 0011 - - -",
         "0 2026-01-01 2026-12-20 -"},
        {"VG00000003", "2026-09-20", nullptr, "0011", "0 2026-01-01 2026-12-20 - 0011 - - -",
         "0 2026-01-01 2026-12-20 -"},
        // Weekly with a week's notice: renewed until the notice date lies ahead.
        {"VG00000004", "2026-09-20", "0011", "0011", "0 2026-01-01 2026-12-27 0011 0011 - - -",
         "0 2026-01-01 2026-12-27 -"},
        // Monthly: two periods overdue (31.10. -> 30.11. -> 30.12.), thirteen from a month end.
        {"VG00000005", "2026-10-31", nullptr, "0012", "0 2026-01-01 2026-12-30 - 0012 - - -",
         "0 2026-01-01 2026-12-30 -"},
        {"VG00000006", "2025-11-30", nullptr, "0012", "0 2026-01-01 2026-12-28 - 0012 - - -",
         "0 2026-01-01 2026-12-28 -"},
        // Monthly with a month's notice.
        {"VG00000007", "2026-10-31", "0012", "0012", "0 2026-01-01 2027-01-30 0012 0012 - - -",
         "0 2026-01-01 2027-01-30 -"},
        // Yearly: from a leap day, two periods; thirteen periods; with three months' notice.
        {"VG00000008", "2024-02-29", nullptr, "0013", "0 2026-01-01 2027-02-28 - 0013 - - -",
         "0 2026-01-01 2027-02-28 -"},
        {"VG00000009", "2013-12-31", nullptr, "0013", "0 2026-01-01 2026-12-31 - 0013 - - -",
         "0 2026-01-01 2026-12-31 -"},
        {"VG00000010", "2025-03-31", "0032", "0013", "0 2026-01-01 2027-03-31 0032 0013 - - -",
         "0 2026-01-01 2027-03-31 -"},
        // The renewal was removed: it ends.
        {"VG00000011", "2026-10-31", "0032", nullptr, "1 2026-01-01 2026-10-31 0032 - - - -",
         "1 2026-01-01 2026-10-31 2026-12-14"},
    };
    for (const auto& c : cases) {
        addContract(c.id, "2026-01-01", c.bis);
        addRow(c.id, 1, {.ab = "2026-01-01", .bis = c.bis, .ki = c.ki, .vi = c.vi});
    }
    // Paused since October without a pause end: renewed and still paused.
    addContract("VG00000012", "2026-01-01", "2026-10-31", 2);
    addRow("VG00000012", 1,
           {.status = "2", .ab = "2026-01-01", .bis = "2026-10-31", .vi = "0012", .pb = "2026-10-01"});

    ASSERT_TRUE(CheckVertraegeLaufzeit({}, nullptr));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const QStringList r = rows(c.id);
        ASSERT_EQ(r.size(), 2);
        EXPECT_EQ(r.last(), QStringLiteral("2 %1 0").arg(QLatin1String(c.newRow)));
        EXPECT_EQ(contract(c.id), QLatin1String(c.contract));
    }
    EXPECT_EQ(rows("VG00000012"), (QStringList{"1 2 2026-01-01 2026-10-31 - 0012 2026-10-01 - - 3",
                                               "2 2 2026-01-01 2026-12-30 - 0012 2026-10-01 - - 0"}));
    EXPECT_EQ(contract("VG00000012"), QStringLiteral("2 2026-01-01 2026-12-30 -"));

    // The next day's run finds nothing due.
    const QStringList before = everything();
    setToday("2026-12-15");
    ASSERT_TRUE(CheckVertraegeLaufzeit({}, nullptr));
    EXPECT_EQ(everything(), before);
}

TEST_F(DailyCheckTest, AnErrorInTheRuntimeCheckLeavesEachContractWhole)
{
    setToday("2025-06-10");
    addRenewal("VG00000001");
    addRenewal("VG00000002");
    addRenewal("VG00000003");
    addFailingTrigger("trg_test_vertrag_fehler", "BEFORE UPDATE ON tab_vertraege",
                      "NEW.Rezept_ID = 'VG00000002'");

    EXPECT_FALSE(CheckVertraegeLaufzeit({}, nullptr));
    EXPECT_EQ(contract("VG00000001"), QStringLiteral("0 2024-07-01 2026-06-30 -"));
    EXPECT_EQ(rows("VG00000001").size(), 2);
    // Its new runtime row went with the contract row that could not be written.
    EXPECT_EQ(contract("VG00000002"), QStringLiteral("0 2024-07-01 2025-06-30 -"));
    EXPECT_EQ(rows("VG00000002").size(), 1);
    EXPECT_EQ(rows("VG00000003").size(), 1);
}

TEST_F(DailyCheckTest, AKilledConnectionLeavesTheContractWhole)
{
    setToday("2025-06-10");
    addRenewal("VG00000001");
    TConnection session;
    session.Open(Params());
    // Statements: the selection, START TRANSACTION, the contract row's lock, its current runtime
    // row, the next row number, the new row; then the session dies before the contract row is
    // written.
    const unsigned long thread = session.ThreadId();
    AfterStatement kill(session, 6, [&] { exec(QStringLiteral("KILL %1").arg(thread)); });

    EXPECT_FALSE(CheckVertraegeLaufzeit(session, EncodeDate(2025, 6, 10), {}));
    EXPECT_TRUE(kill.done);
    EXPECT_EQ(rows("VG00000001").size(), 1);
    EXPECT_EQ(contract("VG00000001"), QStringLiteral("0 2024-07-01 2025-06-30 -"));
}

TEST_F(DailyCheckTest, ARowNumberTakenMeanwhileIsTakenAgainAfterIt)
{
    setToday("2025-06-10");
    addRenewal("VG00000001");
    // Once the contract row is locked, before its runtime is read, another program that does not
    // wait for that lock stores row 2. (The server's time, the selection, START TRANSACTION and
    // the lock come first.)
    AfterStatement other(conn(), 4, [] {
        addRow("VG00000001", 2,
               {.status = "0", .ab = "2024-07-01", .bis = "2025-06-30", .ki = "0032", .vi = "0013"});
    });

    EXPECT_TRUE(CheckVertraegeLaufzeit({}, nullptr));
    EXPECT_TRUE(other.done);
    EXPECT_EQ(rows("VG00000001").last(), QStringLiteral("3 0 2024-07-01 2026-06-30 0032 0013 - - - 0"));
    EXPECT_EQ(contract("VG00000001"), QStringLiteral("0 2024-07-01 2026-06-30 -"));
}

TEST_F(DailyCheckTest, AnErrorWhileEndingBoundContractsReachesTheLoginAndLeavesTheContractWhole)
{
    setToday("2025-06-10");
    addPrescription("RR00000001", 10, "2025-05-31");
    addContract("VG00000001", "2025-01-01", nullptr, 0, 1, "RR00000001", 1);
    addRow("VG00000001", 1, {.ab = "2025-01-01", .vi = "0013"});
    addService("VG00000001", 1, nullptr);
    addFailingTrigger("trg_test_leistung_fehler", "BEFORE UPDATE ON tab_vertrag_leistungen");

    EXPECT_THROW(CheckVertraegeEndetMitVO({}, nullptr), EDatabaseError);
    EXPECT_EQ(contract("VG00000001"), QStringLiteral("0 2025-01-01 - -"));
    EXPECT_EQ(rows("VG00000001"), QStringList{"1 0 2025-01-01 - - 0013 - - - 3"});
}

// Bound contracts renewed for a term of their own that begins after the end the check computes (the
// contract rows keep the first term's start): the first term ends on that day and the renewal is
// taken back, and the login names it with the pause typed on it, deleted with it; a renewal
// invoiced already stands in the way, and the contract is left as it was and named at the login,
// with the invoices.
TEST_F(DailyCheckTest, ABoundContractEndsInTheRowThatHoldsItsEndOrIsNamedAtTheLogin)
{
    setToday("2025-06-10");
    for (const char* id : {"VG00000001", "VG00000002"}) {
        const char* rezept = id[9] == '1' ? "RR00000001" : "RR00000002";
        addPrescription(rezept, 1, "2025-12-31");
        addVisit(id[9] == '1' ? "BV00000001" : "BV00000002", rezept, "2025-06-02 10:00:00");
        addContract(id, "2025-01-01", "2026-06-30", 0, 1, rezept, 1);
        addRow(id, 1, {.ab = "2025-01-01", .bis = "2025-06-30", .vi = "0013"});
        addRow(
            id, 2,
            {.ab = "2025-07-01", .bis = "2026-06-30", .vi = "0013", .pb = "2025-08-01", .pe = "2025-08-31"});
    }
    exec(
        QStringLiteral("INSERT INTO tab_vertraege_rechnungen (Vertrag_ID, Standort_ID, IntervallEnde) VALUES "
                       "('VG00000002', 1, '2025-06-30'), ('VG00000002', 1, '2025-07-31')"));
    const QStringList before = rows("VG00000002");

    RegisterContractModules();
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, mtWarning,
                   VertraegeBeendetHinweisText({QStringLiteral(
                       "Der Vertrag VG00000001 wurde zum 02.06.2025 beendet.\n"
                       "Die Verlängerung des Vertrags VG00000001 ab dem 01.07.2025 wurde zurückgenommen. Die "
                       "darin eingetragene Pause vom 01.08.2025 bis 31.08.2025 wurde mit ihr gelöscht.")}));
    dialogs.Answer(mrOk, mtWarning,
                   VertraegeNichtBeendetText({QStringLiteral(
                       "Die Verlängerung des Vertrags VG00000002 ab dem 01.07.2025 ist schon abgerechnet:\n"
                       "Rechnung bis 31.07.2025")}));
    ASSERT_TRUE(RunDailyRunAtLogin(conn(), EncodeDateTime(2025, 6, 10, 12, 0, 0, 0), DailyRunServices(), {},
                                   nullptr));
    dialogs.VerifyAllUsed();
    EXPECT_EQ(contract("VG00000001"), QStringLiteral("1 2025-01-01 2025-06-02 2025-06-02"));
    EXPECT_EQ(rows("VG00000001"), QStringList{"1 1 2025-01-01 2025-06-02 - - - - - 3"});
    EXPECT_EQ(contract("VG00000002"), QStringLiteral("0 2025-01-01 2026-06-30 -"));
    EXPECT_EQ(rows("VG00000002"), before);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM tab_vertraege_laufzeit "
                                   "WHERE VertragGueltigBis < VertragGueltigAb"))
                  .toInt(),
              0);
}

constexpr int kWorkers = 4;
constexpr int kRounds = 5;

} // namespace

// Started by RuntimeRaceTest only, never in a normal run: one workstation appending runtime rows.
TEST(RuntimeRaceWorker, DISABLED_Run)
{
    TWorkerWorkstation ws;
    const int number = ws.Number;
    TConnection& c = ws.Conn();
    int failures = 0;
    for (int round = 0; round < kRounds; ++round) {
        ws.WaitForStart();
        try {
            TLaufzeitDaten d;
            d.GueltigAb = EncodeDate(2025, 1, 1);
            d.PauseKommentar = QStringLiteral("w%1r%2").arg(number).arg(round);
            WriteLaufzeitNachStand(c, QStringLiteral("VG00000001"), 1, [&](const TGespeicherteLaufzeit& g) {
                TLaufzeitPlan plan =
                    LaufzeitAenderung(g.Laufzeit.Status, g.LaufzeitID, d, EncodeDate(2025, 6, 10), number);
                plan << VertragStatusSchritt(d, NullDate);
                return plan;
            });
        } catch (const std::exception& e) {
            ++failures;
            std::fprintf(stderr, "workstation %d: %s\n", number, e.what());
        }
    }
    std::printf("RACERESULT %d\n", failures);
    std::fflush(stdout);
}

namespace {

class RuntimeRaceTest : public ContractTest
{
};

TEST_F(RuntimeRaceTest, WorkstationsChangingOneContractAtOnceKeepEveryRow)
{
    addContract("VG00000001", "2025-01-01", nullptr);
    TWorkerProcesses workers(QStringLiteral("RuntimeRaceWorker.DISABLED_Run"), kWorkers, {}, kRounds);
    for (int round = 0; round < kRounds; ++round)
        ASSERT_TRUE(workers.StartTogether());
    for (const TWorkerRun& run : workers.Finish()) {
        ASSERT_TRUE(run.Finished);
        EXPECT_EQ(run.Line(QStringLiteral("RACERESULT")), QStringList{"0"}) << run.Err.toStdString();
    }
    EXPECT_EQ(
        value(QStringLiteral("SELECT CONCAT(COUNT(*), ' ', MIN(Laufzeit_ID), ' ', MAX(Laufzeit_ID), ' ',"
                             " COUNT(DISTINCT PauseKommentar)) FROM tab_vertraege_laufzeit"))
            .toString(),
        QStringLiteral("%1 1 %1 %1").arg(kWorkers * kRounds));
}

} // namespace
