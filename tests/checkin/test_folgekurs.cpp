// Course participants checked into the later course of the day: all or nothing, and once only
// when several workstations act at the same moment, each a process of its own.
#include "checkin/tagesliste/form_dlg_folgekurscheckin.h"
#include "coursefixture.h"
#include "support/workerworkstation.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Seeds two courses on one day, the earlier one already attended, and checks that its participants
// get exactly one visit each in the later one. One test makes the server refuse the second insert,
// then repeats the call on the same loaded list. The other starts three processes that run the
// disabled worker test, each loading the list before a common start and printing its counts on one
// line for the parent to add up. Both end with the same query, which counts the visits linked to
// the later course per participant.
const TDateTime Tag = EncodeDate(2026, 3, 10);
const TDateTime Zehn = EncodeTime(10, 0, 0, 0);

// A workstation: loads the candidates, waits at the start line and checks all of them in.
TEST(FolgekursWorker, DISABLED_Run)
{
    TWorkerWorkstation ws;
    const int number = ws.Number;
    TForm_DLG_FolgekursCheckIn dialog;
    // Both counts start at -1, so a worker that throws or finds no candidates prints "-1 -1" and
    // the parent's sums of 2 and 4 are missed instead of being reached by chance.
    int written = -1;
    qsizetype refused = -1;
    try {
        if (dialog.GetFolgekursKursteilnehmer(QString(), 1, Tag, Zehn)) {
            // Waiting only after the list is loaded makes the workers compete with equal lists,
            // each still holding both participants as open.
            ws.WaitForStart();
            const TForm_DLG_FolgekursCheckIn::TErgebnis r = dialog.CheckInImFolgekurs();
            written = r.Eingecheckt;
            refused = r.Abgelehnt.size();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "workstation %d: %s\n", number, e.what());
    }
    // The parent finds this line by its first word and expects exactly two numbers after it, so
    // changes to the format have to be made in both places.
    std::printf("FOLGEKURS %d %d\n", written, int(refused));
    std::fflush(stdout);
}

class FolgekursTest : public CourseTest
{
protected:
    // Two participants of Tuesday's 10:00 course were here this morning; the 12:00 course follows.
    void SetUp() override
    {
        CourseTest::SetUp();
        kurs(QStringLiteral("KL00000001"), 1, QStringLiteral("Rücken"), QStringLiteral("2026-01-01"));
        serie(QStringLiteral("TM00000001"), 1, QStringLiteral("KL00000001"), QStringLiteral("2026-01-06"),
              600);
        serie(QStringLiteral("TM00000002"), 1, QStringLiteral("KL00000001"), QStringLiteral("2026-01-06"),
              720);
        for (int n = 1; n <= 2; ++n) {
            const QString k = QStringLiteral("KN0000001%1").arg(n);
            const QString r = QStringLiteral("RR0000001%1").arg(n);
            kunde(k, 1, QStringLiteral("Teil"), QStringLiteral("Nehmer %1").arg(n));
            rezept(r, 1, k, 1, 20, QStringLiteral("2026-12-31"));
            // Two visits a week leave room for the 12:00 course next to this morning's visit.
            exec(QStringLiteral("UPDATE tab_rezepte SET EmpfAnzProWoche = 2 WHERE Rezept_ID = ") + q(r));
            zuordnung(r, 1, QStringLiteral("TM00000001"), QStringLiteral("2026-01-01"));
            zuordnung(r, 1, QStringLiteral("TM00000002"), QStringLiteral("2026-01-01"));
            // No details row goes with this visit, so the inner join in imFolgekurs() passes it
            // over and the later course starts out empty.
            exec(QStringLiteral(
                     "INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, Leistung) "
                     "VALUES ('BV0000000%1', 1, %2, '2026-03-10 09:55:00', 2)")
                     .arg(n)
                     .arg(q(r)));
        }
    }
    // Visits of each participant in the later course.
    static QStringList imFolgekurs()
    {
        // A participant recorded twice would show as "RR00000011|2"; one without a visit in the
        // later course has no line at all, rather than a 0.
        return rows(QStringLiteral("SELECT v.RKV_ID, COUNT(*) FROM tab_besuchsverlauf v INNER JOIN "
                                   "tab_besuchsverlauf_details d ON d.Verlauf_ID = v.Verlauf_ID "
                                   "WHERE d.Serien_ID = 'TM00000002' GROUP BY v.RKV_ID ORDER BY 1"));
    }
};

TEST_F(FolgekursTest, AFailureWritesNothingAndTheRetryWritesEachOnce)
{
    TForm_DLG_FolgekursCheckIn dialog;
    ASSERT_TRUE(dialog.GetFolgekursKursteilnehmer(QString(), 1, Tag, Zehn));
    ASSERT_EQ(dialog.ClientDataSet_FolgeKurs.RecordCount(), 2);
    // The second participant's visit is refused by the server.
    exec(QStringLiteral(
        "CREATE TRIGGER qv_test_no_second BEFORE INSERT ON tab_besuchsverlauf FOR EACH ROW "
        "BEGIN IF NEW.RKV_ID = 'RR00000012' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT='kaputt'; "
        "END IF; END"));
    EXPECT_THROW(dialog.CheckInImFolgekurs(), Exception);
    exec(QStringLiteral("DROP TRIGGER qv_test_no_second"));
    EXPECT_TRUE(imFolgekurs().isEmpty()) << "the first participant's visit went back too";
    // The two rows left are the morning visits from SetUp.
    EXPECT_EQ(count(QStringLiteral("tab_besuchsverlauf")), 2);

    // The dialog is not loaded again, so the failed call must have left its list usable.
    const TForm_DLG_FolgekursCheckIn::TErgebnis retry = dialog.CheckInImFolgekurs();
    EXPECT_EQ(retry.Eingecheckt, 2);
    EXPECT_TRUE(retry.Abgelehnt.isEmpty());
    // Once more with the same list: both are refused by name, nothing is written twice.
    const TForm_DLG_FolgekursCheckIn::TErgebnis again = dialog.CheckInImFolgekurs();
    EXPECT_EQ(again.Eingecheckt, 0);
    EXPECT_EQ(again.Abgelehnt,
              QStringList({QStringLiteral("Nehmer 1, Teil"), QStringLiteral("Nehmer 2, Teil")}));
    EXPECT_EQ(imFolgekurs(), QStringList({QStringLiteral("RR00000011|1"), QStringLiteral("RR00000012|1")}));
}

TEST_F(FolgekursTest, WorkstationsAtOnceRecordEachParticipantOnce)
{
    TWorkerProcesses workers(QStringLiteral("FolgekursWorker.DISABLED_Run"), 3);
    EXPECT_TRUE(workers.StartTogether());
    int written = 0, refused = 0;
    for (const TWorkerRun& r : workers.Finish()) {
        ASSERT_TRUE(r.Finished) << r.Err.toStdString();
        const QStringList line = r.Line(QStringLiteral("FOLGEKURS"));
        ASSERT_EQ(line.size(), 2) << r.Out.toStdString() << r.Err.toStdString();
        written += line[0].toInt();
        refused += line[1].toInt();
    }
    // Three workers with two candidates each make six attempts: two written, four refused. Only
    // the sums are checked, because which worker wins a participant is open and a split of 1, 1
    // and 0 is as good as 2, 0 and 0.
    EXPECT_EQ(written, 2);
    EXPECT_EQ(refused, 4) << "every other workstation says whom it did not record";
    EXPECT_EQ(imFolgekurs(), QStringList({QStringLiteral("RR00000011|1"), QStringLiteral("RR00000012|1")}));
}

} // namespace
