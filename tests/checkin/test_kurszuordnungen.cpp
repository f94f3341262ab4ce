/*
 * Checks how the course assignments of a finished prescription are closed: a running one ends with
 * the last visit, and one that has not begun before today or has no visit since its start is
 * deleted. The tests seed assignments and visits through the shared fixture, run the closing and
 * compare the table as text rows. They also cover repeated calls, the route through the registered
 * hook and a statement that fails. Today has to be fixed before the closing runs, because the
 * outcome depends on it.
 */
#include "checkin/checkinmodules.h"
#include "checkin/courses/kurszuordnungen.h"
#include "coursefixture.h"
#include "customers/record/kurszuordnunghook.h"

#include <gtest/gtest.h>

namespace {

class KurszuordnungenEndeTest : public CourseTest
{
protected:
    QStringList assignments()
    {
        // Location and start are part of the text, so a row added, removed or changed in one of
        // these columns makes two snapshots differ.
        return rows(
            QStringLiteral("SELECT RKV_ID, Standort_ID, Serien_ID, GueltigAb, GueltigBis FROM "
                           "tab_kurse_zuordnungen ORDER BY RKV_ID, Standort_ID, Serien_ID, GueltigAb"));
    }
};

// Each prescription ends with its own assignment and visits; today is 2026-03-10.
TEST_F(KurszuordnungenEndeTest, FinishedPrescriptionsStopTheirAssignments)
{
    struct Case
    {
        const char* what;
        QString id, ab, bis, lastVisit, expected; // expected: the end, "-" open, "weg" deleted
    };
    // An end of today still counts as running: 2026-03-10 is cut back to the visit of 2026-03-02,
    // while 2026-02-28 stays. A start of today counts as not begun, so that row goes even with a
    // visit on the same day.
    const QList<Case> cases = {
        {"starting tomorrow", "RR00000001", "2026-03-11", {}, "2026-03-09", "weg"},
        {"running since last month", "RR00000002", "2026-02-05", {}, "2026-03-06", "2026-03-06"},
        {"running with a later end", "RR00000003", "2026-02-05", "2026-04-30", "2026-03-06", "2026-03-06"},
        {"running without visits", "RR00000004", "2026-02-05", {}, {}, "weg"},
        {"ended before today, no visits", "RR00000005", "2026-01-05", "2026-02-28", {}, "2026-02-28"},
        {"last visit before its start", "RR00000006", "2026-03-08", {}, "2026-03-06", "weg"},
        {"starting today", "RR00000007", "2026-03-10", {}, "2026-03-10", "weg"},
        {"visited today", "RR00000008", "2026-02-05", {}, "2026-03-10", "2026-03-10"},
        {"ending today", "RR00000009", "2026-02-05", "2026-03-10", "2026-03-02", "2026-03-02"},
    };
    setToday(QStringLiteral("2026-03-10"));
    for (const Case& c : cases) {
        zuordnung(c.id, 1, QStringLiteral("TM00000001"), c.ab, c.bis);
        if (!c.lastVisit.isEmpty())
            besuche(c.id, 1, 1, c.lastVisit);
    }
    // The same ids at another location are not touched.
    zuordnung(QStringLiteral("RR00000002"), 2, QStringLiteral("TM00000001"), QStringLiteral("2026-02-05"));

    for (const Case& c : cases)
        BeendeKurszuordnungen(conn(), c.id, 1);

    for (const Case& c : cases) {
        // An open end gives "-" and a missing row gives an empty text, which keeps open and
        // deleted rows apart.
        const QString end =
            value(QStringLiteral("SELECT IFNULL(GueltigBis, '-') FROM tab_kurse_zuordnungen WHERE "
                                 "Standort_ID = 1 AND RKV_ID = ") +
                  q(c.id));
        EXPECT_EQ(end.isEmpty() ? QStringLiteral("weg") : end, c.expected) << c.what;
    }
    EXPECT_EQ(count(QStringLiteral("tab_kurse_zuordnungen WHERE Standort_ID = 2 AND GueltigBis IS NULL")), 1);

    // A second call, also on a later day, changes nothing further.
    const QStringList before = assignments();
    for (const Case& c : cases)
        BeendeKurszuordnungen(conn(), c.id, 1);
    EXPECT_EQ(assignments(), before);
    setToday(QStringLiteral("2026-03-12"));
    for (const Case& c : cases)
        BeendeKurszuordnungen(conn(), c.id, 1);
    EXPECT_EQ(assignments(), before);
}

TEST_F(KurszuordnungenEndeTest, ThePrescriptionPageReachesItThroughTheHookAndShortIdsAreIgnored)
{
    // The two-argument call gets no connection and reaches the closing through what is registered
    // here, so this comes first.
    RegisterCheckinModules();
    setToday(QStringLiteral("2026-03-10"));
    zuordnung(QStringLiteral("RR00000001"), 1, QStringLiteral("TM00000001"), QStringLiteral("2026-03-11"));
    zuordnung(QStringLiteral("RR0000000"), 1, QStringLiteral("TM00000001"), QStringLiteral("2026-03-11"));
    const QStringList before = assignments();

    // Nine characters instead of ten: the call still reports success, but the row stays although
    // it starts tomorrow and would be deleted under a full id.
    EXPECT_TRUE(::BeendeKurszuordnungen(QStringLiteral("RR0000000"), 1));
    EXPECT_EQ(assignments(), before);
    EXPECT_TRUE(::BeendeKurszuordnungen(QStringLiteral("RR00000001"), 1));
    EXPECT_EQ(count(QStringLiteral("tab_kurse_zuordnungen")), 1);
}

TEST_F(KurszuordnungenEndeTest, AFailingStatementWritesNothing)
{
    setToday(QStringLiteral("2026-03-10"));
    zuordnung(QStringLiteral("RR00000001"), 1, QStringLiteral("TM00000001"), QStringLiteral("2026-03-11"));
    // This row needs an update to its visit of 2026-03-05, which the trigger refuses; the row
    // above starts tomorrow and needs a delete. That delete must not survive on its own.
    zuordnung(QStringLiteral("RR00000001"), 1, QStringLiteral("TM00000002"), QStringLiteral("2026-02-01"));
    besuche(QStringLiteral("RR00000001"), 1, 1, QStringLiteral("2026-03-05"));
    addFailingTrigger(QStringLiteral("kuzu_no_update"),
                      QStringLiteral("BEFORE UPDATE ON tab_kurse_zuordnungen"));
    const QStringList before = assignments();
    EXPECT_ANY_THROW(BeendeKurszuordnungen(conn(), QStringLiteral("RR00000001"), 1));
    EXPECT_EQ(assignments(), before);
}

} // namespace
