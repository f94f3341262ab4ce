/*
 * Runs RunDailyRunAtLogin with recorded steps against the table systab_global_values and checks
 * which steps ran, in what order, and which date the table holds afterwards. The fake services
 * append to a list of calls, and the hooks inside them let a test throw, abort or start a second
 * login in the middle of a step. The looping tests empty the table first, so a case starts from no
 * row or from exactly the row it stores. The last test works without a database and covers the
 * progress text and the date parsing.
 */
#include "core/startup/dailyrun.h"
#include "platform/connection.h"
#include "support/dbfixture.h"
#include "support/scripteddialogs.h"

#include <gtest/gtest.h>

namespace {

// The time is deliberately not midnight: kAllSteps expects 00:00 in the batch entry, so a time of
// day handed on to the batch would fail the comparison.
const TDateTime kNow = EncodeDateTime(2026, 3, 10, 7, 45, 0, 0);

// Records the steps in the order they run; a step can be told to fail or to do something else.
struct FakeServices
{
    QStringList calls;
    // Both hooks may stay empty. They run after their step has been recorded, so a step that
    // throws still appears in calls.
    std::function<void()> inEndetMitVO;
    std::function<void()> inBatchCreate;
    bool batchResult = true;

    // The lambdas hold a pointer to this object, so it must stay alive and in place for as long as
    // the returned services are used.
    TDailyRunServices Services()
    {
        TDailyRunServices s;
        s.CheckVertraegeEndetMitVO = [this](const TDailyRunProgress&, QWidget*) {
            calls << QStringLiteral("EndetMitVO");
            if (inEndetMitVO)
                inEndetMitVO();
            return true;
        };
        s.CheckVertraegeLaufzeit = [this](const TDailyRunProgress& progress, QWidget*) {
            calls << QStringLiteral("Laufzeit");
            // Reporting 4 of 4 leaves exactly one text per full run in the fixture's list, the one
            // with 100%.
            progress(4, 4);
            return false; // its result is not used
        };
        s.CreateBatchrunQuorvel = [this](TDateTime today) -> std::unique_ptr<TBatchrunQuorvelBase> {
            calls << QStringLiteral("Batch ") + FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn"), today);
            // The hook comes before the object is built, so an abort here means that no batch
            // exists and FktVRE is not recorded.
            if (inBatchCreate)
                inBatchCreate();
            struct Batch : TBatchrunQuorvelBase
            {
                // Not owned; the batch writes into the fake's list and must not outlive it.
                FakeServices* owner;
                explicit Batch(FakeServices* o) : owner(o) {}
                bool FunktionstrainingVRE() override
                {
                    owner->calls << QStringLiteral("FktVRE");
                    return owner->batchResult;
                }
            };
            return std::make_unique<Batch>(this);
        };
        return s;
    }
};

class DailyRunTest : public DbTest
{
protected:
    // Returns one entry per row, so a duplicate row fails the comparison as well. No row gives an
    // empty list, and a NULL value is told apart from an empty text.
    static QStringList StoredDates()
    {
        QStringList out;
        const TSqlRows rows = Conn().Select(QStringLiteral(
            "SELECT value FROM systab_global_values WHERE name = 'VertraegeLaufzeitCheckDate'"));
        for (const auto& row : rows.Rows)
            out << (row.value(0).isNull() ? QStringLiteral("NULL") : row.value(0).toString());
        return out;
    }
    // Inserts and does not update, so a loop has to delete the previous row before it calls this
    // again.
    static void Store(const QString& value)
    {
        Conn().ExecSQL(QStringLiteral("INSERT INTO systab_global_values (name, value) VALUES "
                                      "('VertraegeLaufzeitCheckDate', '%1')")
                           .arg(value));
    }

    QStringList progress;
    TDailyRunProgress Progress()
    {
        return [this](int count, int done) { progress << DailyRunProgressText(count, done); };
    }
};

const QStringList kAllSteps{QStringLiteral("EndetMitVO"), QStringLiteral("Laufzeit"),
                            QStringLiteral("Batch 2026-03-10 00:00"), QStringLiteral("FktVRE")};

} // namespace

TEST_F(DailyRunTest, RunsOncePerDayInItsOrder)
{
    struct Case
    {
        const char* stored; // nullptr: no row
        bool runs;
        const char* after;
    };
    // A missing, empty or unreadable value counts as not yet run, and a date without leading zeros
    // is still read as the day before. A stored date equal to today or later stops the run and
    // stays unchanged; it is not set back to today.
    const Case cases[] = {
        {nullptr, true, "2026-03-10"},       {"", true, "2026-03-10"},
        {"kaputt", true, "2026-03-10"},      {"2026-03-09", true, "2026-03-10"},
        {"2026-3-9", true, "2026-03-10"},    {"2026-03-10", false, "2026-03-10"},
        {"2026-03-11", false, "2026-03-11"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "no row");
        Conn().ExecSQL(QStringLiteral("DELETE FROM systab_global_values"));
        if (c.stored)
            Store(QLatin1String(c.stored));
        FakeServices fake;
        // The list belongs to the fixture and would otherwise carry the text of the previous case
        // into this one.
        progress.clear();
        // True means that the login may go on, which holds as well when there was nothing to do.
        EXPECT_TRUE(RunDailyRunAtLogin(Conn(), kNow, fake.Services(), Progress(), nullptr));
        EXPECT_EQ(fake.calls, c.runs ? kAllSteps : QStringList());
        EXPECT_EQ(StoredDates(), QStringList{QLatin1String(c.after)});
        if (c.runs) {
            EXPECT_EQ(progress, QStringList{QStringLiteral("Verträge werden überprüft [ 100% ]")});
        }
    }
}

TEST_F(DailyRunTest, ErrorOfAStepIsShownAndLeavesTheDateForTheNextLogin)
{
    struct Case
    {
        const char* name;
        std::function<void(FakeServices&)> arrange;
        const char* message;
        QStringList calls;
    };
    // In the second case the abort comes while the batch is being created, so three calls are
    // recorded but FktVRE is not. A dialog is scripted for it too, with an empty text.
    const Case cases[] = {
        {"contract step raises",
         [](FakeServices& f) {
             f.inEndetMitVO = [] { throw EDatabaseError(QStringLiteral("Tabelle fehlt"), 1146); };
         },
         "Tabelle fehlt",
         {QStringLiteral("EndetMitVO")}},
        {"batch refuses its day silently",
         [](FakeServices& f) { f.inBatchCreate = [] { Abort(); }; },
         "",
         {QStringLiteral("EndetMitVO"), QStringLiteral("Laufzeit"),
          QStringLiteral("Batch 2026-03-10 00:00")}},
    };
    // The cast gives both list elements the type const char*; with a bare nullptr the loop's list
    // type could not be deduced. Without an earlier row the failed run must leave none behind,
    // otherwise the old date must be there again.
    for (const char* stored : {static_cast<const char*>(nullptr), "2026-03-01"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (stored ? " after an earlier run" : " first run"));
            Conn().ExecSQL(QStringLiteral("DELETE FROM systab_global_values"));
            if (stored)
                Store(QLatin1String(stored));
            FakeServices fake;
            c.arrange(fake);
            ScriptedDialogs dialogs;
            dialogs.Answer(mrOk, mtError, c.message);
            EXPECT_FALSE(RunDailyRunAtLogin(Conn(), kNow, fake.Services(), Progress(), nullptr));
            EXPECT_EQ(fake.calls, c.calls);
            EXPECT_EQ(StoredDates(), stored ? QStringList{QLatin1String(stored)} : QStringList());
        }
    }
}

// A step that returns false differs from one that throws: the date is stored, the login goes on,
// and the batch is not repeated that day.
TEST_F(DailyRunTest, BatchThatOnlyReportsFailureLetsTheLoginGoOn)
{
    FakeServices fake;
    fake.batchResult = false;
    EXPECT_TRUE(RunDailyRunAtLogin(Conn(), kNow, fake.Services(), Progress(), nullptr));
    EXPECT_EQ(fake.calls, kAllSteps);
    EXPECT_EQ(StoredDates(), QStringList{QStringLiteral("2026-03-10")});
}

// With no step set at all the day still counts as done, so the date is written.
TEST_F(DailyRunTest, UnregisteredStepsAreLeftOut)
{
    EXPECT_TRUE(RunDailyRunAtLogin(Conn(), kNow, TDailyRunServices(), Progress(), nullptr));
    EXPECT_EQ(StoredDates(), QStringList{QStringLiteral("2026-03-10")});
}

// The second login runs nested in the first one's step, on the same thread. It must return without
// waiting, because the first cannot continue until the hook ends, and it must already find the day
// taken before any step has finished.
TEST_F(DailyRunTest, TwoWorkstationsLoggingInAtOnceRunTheStepsOnce)
{
    for (const char* stored : {static_cast<const char*>(nullptr), "2026-03-09"}) {
        SCOPED_TRACE(stored ? stored : "no row");
        Conn().ExecSQL(QStringLiteral("DELETE FROM systab_global_values"));
        if (stored)
            Store(QLatin1String(stored));
        // A separate session is needed, since the second login should see only what the first
        // makes visible to other connections.
        TConnection other;
        other.Open(Params());
        FakeServices first, second;
        bool secondResult = false;
        // The second workstation logs in while the first one is inside its contract step.
        first.inEndetMitVO = [&] {
            secondResult = RunDailyRunAtLogin(other, kNow, second.Services(), Progress(), nullptr);
        };
        EXPECT_TRUE(RunDailyRunAtLogin(Conn(), kNow, first.Services(), Progress(), nullptr));
        EXPECT_TRUE(secondResult);
        EXPECT_EQ(first.calls, kAllSteps);
        EXPECT_EQ(second.calls, QStringList());
        EXPECT_EQ(StoredDates(), QStringList{QStringLiteral("2026-03-10")});
    }
}

// Zero of zero gives 100% and no division by zero. 9 of 200 is 4.5 and shows as 4, not 5, and the
// number is padded to three places. An impossible day parses to the same value as an empty text.
TEST(DailyRunText, ProgressPercentAndStoredDates)
{
    EXPECT_EQ(DailyRunProgressText(0, 0), QStringLiteral("Verträge werden überprüft [ 100% ]"));
    EXPECT_EQ(DailyRunProgressText(3, 1), QStringLiteral("Verträge werden überprüft [  33% ]"));
    EXPECT_EQ(DailyRunProgressText(200, 9), QStringLiteral("Verträge werden überprüft [   4% ]"));
    EXPECT_EQ(ParseDailyRunDate(QStringLiteral("2026-02-30")), ParseDailyRunDate(QString()));
    EXPECT_EQ(ParseDailyRunDate(QStringLiteral("2026-2-3")), EncodeDate(2026, 2, 3));
}
