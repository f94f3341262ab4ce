/*
 * Checks how a visit dropped on a course becomes a course assignment, first through
 * OrdneBesuchKursZu alone and then through the form that calls for it. Each test stores intervals
 * for a prescription, performs the drop and compares the complete list of intervals and the
 * visit's time and link. The form decides whether to ask: one visit is assigned for today at once
 * unless Ctrl is held, several visits need a choice. Failing database triggers show that a drop is
 * written completely or not at all. Modal forms and messages block, so their answers are set up
 * before the call that opens them.
 */
#include "checkin/courses/form_dlg_kuzu_leistung.h"
#include "checkin/courses/kuzuleistung.h"
#include "coursefixture.h"

#include "support/scripteddialogs.h"
#include "support/typeover.h"

#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Today is Tuesday 2026-03-10. TM00000001 (the target) and TM00000002 take place on Tuesdays,
// TM00000003 on Wednesdays.
class KuzuLeistungTest : public CourseTest
{
protected:
    void SetUp() override
    {
        CourseTest::SetUp();
        setToday(QStringLiteral("2026-03-10"));
        kurs(QStringLiteral("KL00000001"), 1, QStringLiteral("Rücken"), QStringLiteral("2026-01-01"));
        serie(QStringLiteral("TM00000001"), 1, QStringLiteral("KL00000001"), QStringLiteral("2026-01-06"),
              600);
        serie(QStringLiteral("TM00000002"), 1, QStringLiteral("KL00000001"), QStringLiteral("2026-01-06"),
              720);
        serie(QStringLiteral("TM00000003"), 1, QStringLiteral("KL00000001"), QStringLiteral("2026-01-07"),
              600);
        besuche(QStringLiteral("RR00000001"), 1, 1, QStringLiteral("2026-03-10"));
        // The visit gets a time other than the course start at 10:00, so a test can see whether it
        // was moved. The statement has no WHERE because this is the only visit so far.
        exec(QStringLiteral("UPDATE tab_besuchsverlauf SET Datum = '2026-03-10 08:13:00'"));
    }
    static TDateTime d(int day) { return EncodeDate(2026, 3, day); }
    // Builds the drop of the fixture's visit on the target series; only the period varies. A
    // NullDate as end means an open assignment.
    TBesuchKurszuordnung drop(TDateTime ab, TDateTime bis)
    {
        TBesuchKurszuordnung z;
        z.StandortID = 1;
        z.RKV_ID = QStringLiteral("RR00000001");
        z.Verlauf_ID = QStringLiteral("BV00000001");
        z.Serien_ID = QStringLiteral("TM00000001");
        z.KursBeginn = EncodeDateTime(2026, 3, 10, 10, 0, 0, 0);
        z.Ab = ab;
        z.Bis = bis;
        return z;
    }
    // Lists the intervals of this one prescription in a fixed order, with '-' for an open end.
    // Rows of other prescriptions do not appear and have to be checked separately.
    QStringList assignments()
    {
        return rows(QStringLiteral("SELECT Serien_ID, GueltigAb, GueltigBis FROM tab_kurse_zuordnungen WHERE "
                                   "RKV_ID = 'RR00000001' ORDER BY Serien_ID, GueltigAb"));
    }
    // The LEFT JOIN keeps a visit without a link in the result, shown as '-', so a missing link
    // can be told from a missing visit.
    QStringList visit()
    {
        return rows(
            QStringLiteral("SELECT v.Datum, IFNULL(d.Serien_ID, '-') FROM tab_besuchsverlauf v LEFT JOIN "
                           "tab_besuchsverlauf_details d ON d.Verlauf_ID = v.Verlauf_ID"));
    }
};

TEST_F(KuzuLeistungTest, TodayOnlyLinksTheVisitAndOtherIntervalsLoseTheDay)
{
    // An open interval on the same weekday as the target: it must be split around the 10th. The
    // January one is already over and must stay as it is.
    zuordnung(QStringLiteral("RR00000001"), 1, QStringLiteral("TM00000002"), QStringLiteral("2026-02-03"));
    zuordnung(QStringLiteral("RR00000001"), 1, QStringLiteral("TM00000002"), QStringLiteral("2026-01-06"),
              QStringLiteral("2026-01-31"));
    // The Wednesday series does not meet on the day of the visit, so its interval is not cut.
    zuordnung(QStringLiteral("RR00000001"), 1, QStringLiteral("TM00000003"), QStringLiteral("2026-02-04"));
    zuordnung(QStringLiteral("RR00000002"), 1, QStringLiteral("TM00000002"), QStringLiteral("2026-02-03"));

    OrdneBesuchKursZu(conn(), drop(d(10), d(10)));

    // The open interval from 3 February becomes two, one ending on 9 March and one starting on 11
    // March, which leaves the 10th to the target series alone.
    EXPECT_EQ(assignments(),
              (QStringList{"TM00000001|2026-03-10|2026-03-10", "TM00000002|2026-01-06|2026-01-31",
                           "TM00000002|2026-02-03|2026-03-09", "TM00000002|2026-03-11|-",
                           "TM00000003|2026-02-04|-"}));
    // The visit moves from 08:13 to the start of the course and is linked to the series.
    EXPECT_EQ(visit(), (QStringList{"2026-03-10T10:00:00.000|TM00000001"}));
    // The same series is assigned to another prescription; that interval must remain open and
    // unsplit.
    EXPECT_EQ(
        count(QStringLiteral("tab_kurse_zuordnungen WHERE RKV_ID = 'RR00000002' AND GueltigBis IS NULL")), 1);
}

TEST_F(KuzuLeistungTest, CutsOfTheDayAndOfTheNewPeriod)
{
    // Another interval: starting today and ending today goes, starting today and running on keeps
    // its tail, ending today ends yesterday.
    zuordnung(QStringLiteral("RR00000001"), 1, QStringLiteral("TM00000002"), QStringLiteral("2026-03-10"),
              QStringLiteral("2026-03-10"));
    // The target interval: the new open period from today takes what lies in it.
    zuordnung(QStringLiteral("RR00000001"), 1, QStringLiteral("TM00000001"), QStringLiteral("2026-02-03"),
              QStringLiteral("2026-03-17"));
    // Lies completely inside the new open period from 10 March and therefore disappears, while the
    // interval before it is only shortened to 9 March.
    zuordnung(QStringLiteral("RR00000001"), 1, QStringLiteral("TM00000001"), QStringLiteral("2026-03-24"));

    OrdneBesuchKursZu(conn(), drop(d(10), NullDate));
    EXPECT_EQ(assignments(), (QStringList{"TM00000001|2026-02-03|2026-03-09", "TM00000001|2026-03-10|-"}));

    // A later period cuts into the current one; today's visit is not linked for it.
    exec(QStringLiteral("DELETE FROM tab_kurse_zuordnungen"));
    // The first drop moved and linked the visit, so both are put back before the second one.
    exec(QStringLiteral("DELETE FROM tab_besuchsverlauf_details"));
    exec(QStringLiteral("UPDATE tab_besuchsverlauf SET Datum = '2026-03-10 08:13:00'"));
    zuordnung(QStringLiteral("RR00000001"), 1, QStringLiteral("TM00000001"), QStringLiteral("2026-03-10"));
    zuordnung(QStringLiteral("RR00000001"), 1, QStringLiteral("TM00000002"), QStringLiteral("2026-03-10"));
    OrdneBesuchKursZu(conn(), drop(d(17), d(24)));
    // The target's open interval is split around the new period: up to the 16th, then 17 to 24,
    // then open again from the 25th. The other series loses only the day of the visit, so it
    // starts on the 11th and still covers the new period.
    EXPECT_EQ(assignments(),
              (QStringList{"TM00000001|2026-03-10|2026-03-16", "TM00000001|2026-03-17|2026-03-24",
                           "TM00000001|2026-03-25|-", "TM00000002|2026-03-11|-"}));
    EXPECT_EQ(visit(), (QStringList{"2026-03-10T08:13:00.000|-"}));
}

TEST_F(KuzuLeistungTest, AFailureChangesNothing)
{
    zuordnung(QStringLiteral("RR00000001"), 1, QStringLiteral("TM00000002"), QStringLiteral("2026-02-03"));
    // Makes the linking of the visit fail. Interval changes and the visit's new time must then be
    // undone as well, whatever had been written before.
    addFailingTrigger(QStringLiteral("kuzu_no_link"),
                      QStringLiteral("BEFORE INSERT ON tab_besuchsverlauf_details"));
    const QStringList before = assignments();
    // The function passes the error on to its caller; the form tested further below turns it into
    // a message.
    EXPECT_ANY_THROW(OrdneBesuchKursZu(conn(), drop(d(10), d(10))));
    EXPECT_EQ(assignments(), before);
    EXPECT_EQ(visit(), (QStringList{"2026-03-10T08:13:00.000|-"}));
}

TEST_F(KuzuLeistungTest, DroppingOneVisitAssignsTodayWithoutTheForm)
{
    zuordnung(QStringLiteral("RR00000001"), 1, QStringLiteral("TM00000002"), QStringLiteral("2026-02-03"));
    TForm_DLG_KuZu_Leistung form(nullptr, 1, QStringLiteral("BV00000001"), QStringLiteral("Adler, Anna"),
                                 QStringLiteral("TM00000001"), EncodeDateTime(2026, 3, 10, 10, 0, 0, 0),
                                 &conn());
    // Replaces the keyboard query, so the result does not depend on keys held while the tests run.
    form.CtrlGedrueckt = [] { return false; };
    // A single visit id needs no choice, so the form is not required and DoIt assigns for today
    // only.
    EXPECT_FALSE(form.doDialog);
    EXPECT_TRUE(form.DoIt());
    EXPECT_EQ(assignments(), (QStringList{"TM00000001|2026-03-10|2026-03-10",
                                          "TM00000002|2026-02-03|2026-03-09", "TM00000002|2026-03-11|-"}));
    EXPECT_EQ(visit(), (QStringList{"2026-03-10T10:00:00.000|TM00000001"}));
}

TEST_F(KuzuLeistungTest, CtrlShowsTheFormAndCancellingWritesNothing)
{
    TForm_DLG_KuZu_Leistung form(nullptr, 1, QStringLiteral("BV00000001"), QStringLiteral("Adler, Anna"),
                                 QStringLiteral("TM00000001"), EncodeDateTime(2026, 3, 10, 10, 0, 0, 0),
                                 &conn());
    // With Ctrl reported as held, the form opens even for a single visit, where DoIt would
    // otherwise assign at once.
    form.CtrlGedrueckt = [] { return true; };
    bool shown = false;
    whenModal<TForm_DLG_KuZu_Leistung>([&](TForm_DLG_KuZu_Leistung& f) {
        shown = true;
        EXPECT_EQ(f.Grid_Leistungen->rowCount(), 1);
        EXPECT_EQ(f.Grid_Leistungen->item(0, 1)->text(), QStringLiteral("Rehasport"));
        QTest::mouseClick(f.Button_Abbrechen, Qt::LeftButton);
    });
    // Cancelling gives false, and neither the intervals nor the visit's time and link may have
    // changed.
    EXPECT_FALSE(form.DoIt());
    EXPECT_TRUE(shown);
    EXPECT_TRUE(assignments().isEmpty());
    EXPECT_EQ(visit(), (QStringList{"2026-03-10T08:13:00.000|-"}));
}

TEST_F(KuzuLeistungTest, TheFormRefusesIncompleteChoicesThenAssignsTheTickedService)
{
    kunde(QStringLiteral("KN00000001"), 1, QStringLiteral("Anna"), QStringLiteral("Adler"));
    // A second visit on the same day, booked on a contract instead of the prescription, gives the
    // form two services to choose from.
    vertrag(QStringLiteral("VG00000001"), 1, QStringLiteral("KN00000001"), QStringLiteral("2026-01-01"));
    exec(QStringLiteral(
        "INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, Leistung) VALUES "
        "('BV00000002', 1, 'VG00000001', '2026-03-10 09:00:00', 2)"));
    // The ids are passed as one comma-separated string. Two of them set doDialog, so no Ctrl key
    // is needed here.
    TForm_DLG_KuZu_Leistung form(nullptr, 1, QStringLiteral("BV00000001,BV00000002"),
                                 QStringLiteral("Adler, Anna"), QStringLiteral("TM00000001"),
                                 EncodeDateTime(2026, 3, 10, 10, 0, 0, 0), &conn());
    ASSERT_TRUE(form.doDialog);
    ASSERT_EQ(form.Grid_Leistungen->rowCount(), 2);
    EXPECT_EQ(form.Grid_Leistungen->item(1, 1)->text(), QStringLiteral("Fitness flexibel"));
    EXPECT_EQ(form.Grid_Leistungen->item(1, 2)->text(), QStringLiteral("01.01.2026"));
    // The contract was created with a start date only; the column for its end shows k.A.
    EXPECT_EQ(form.Grid_Leistungen->item(1, 3)->text(), QStringLiteral("k.A."));

    ScriptedDialogs dialogs;
    // The answer is queued before the call because the message is modal. Neither period nor
    // service is chosen yet, and the missing period is reported first.
    dialogs.Answer(mrOk, "Bitte erst eine Zuordnung vornehmen!");
    EXPECT_FALSE(form.Uebernehmen());
    form.Radio_Zeitraum->setChecked(true);
    // The start is one day after the end. No service is ticked either, but the period is still
    // checked before it.
    form.DT_FROM->setDate(QDate(2026, 3, 20));
    form.DT_TO->setDate(QDate(2026, 3, 19));
    dialogs.Answer(mrOk, "Bitte einen gültigen Zeitraum auswählen!");
    EXPECT_FALSE(form.Uebernehmen());
    // Now the period is valid, so the missing service is what is left to report. The OK button
    // remains disabled until a row is ticked.
    form.Radio_AbHeute->setChecked(true);
    dialogs.Answer(mrOk, "Bitte erst eine Leistung auswählen!");
    EXPECT_FALSE(form.Uebernehmen());
    EXPECT_FALSE(form.Button_OK->isEnabled());

    // Ticking one row clears the other.
    form.Grid_Leistungen->item(0, 0)->setCheckState(Qt::Checked);
    form.Grid_Leistungen->item(1, 0)->setCheckState(Qt::Checked);
    EXPECT_EQ(form.Grid_Leistungen->item(0, 0)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(form.Button_OK->isEnabled());

    // The form keeps the choices made above, so pressing OK is enough: from today, for the ticked
    // second row.
    whenModal<TForm_DLG_KuZu_Leistung>(
        [](TForm_DLG_KuZu_Leistung& f) { QTest::mouseClick(f.Button_OK, Qt::LeftButton); });
    EXPECT_TRUE(form.DoIt());
    // One row proves that the unticked prescription got no assignment. The open end comes from the
    // choice of today onwards.
    EXPECT_EQ(rows(QStringLiteral("SELECT RKV_ID, Serien_ID, GueltigAb, IFNULL(GueltigBis, '-') FROM "
                                  "tab_kurse_zuordnungen")),
              QStringList{"VG00000001|TM00000001|2026-03-10|-"});
    EXPECT_EQ(value(QStringLiteral("SELECT Serien_ID FROM tab_besuchsverlauf_details WHERE Verlauf_ID = "
                                   "'BV00000002'")),
              QStringLiteral("TM00000001"));
}

TEST_F(KuzuLeistungTest, AFailedDropIsToldAndChangesNothing)
{
    zuordnung(QStringLiteral("RR00000001"), 1, QStringLiteral("TM00000002"), QStringLiteral("2026-02-03"));
    // Set up only now because SetUp itself updates this table. From here on, moving the visit to
    // the course start fails.
    addFailingTrigger(QStringLiteral("kuzu_no_move"), QStringLiteral("BEFORE UPDATE ON tab_besuchsverlauf"));
    TForm_DLG_KuZu_Leistung form(nullptr, 1, QStringLiteral("BV00000001"), QStringLiteral("Adler, Anna"),
                                 QStringLiteral("TM00000001"), EncodeDateTime(2026, 3, 10, 10, 0, 0, 0),
                                 &conn());
    form.CtrlGedrueckt = [] { return false; };
    ScriptedDialogs dialogs;
    // DoIt catches the error, tells the user and returns false. The interval of the other series
    // must come out unsplit, with its open end.
    dialogs.Answer(mrOk, "nichts geändert");
    EXPECT_FALSE(form.DoIt());
    EXPECT_EQ(assignments(), QStringList{"TM00000002|2026-02-03|-"});
    EXPECT_EQ(visit(), (QStringList{"2026-03-10T08:13:00.000|-"}));
}

} // namespace

// The period typed as users do (Ctrl+A, Home, a click into the month, into an open end) is the
// period of the assignment written.
TEST_F(KuzuLeistungTest, ATypedPeriodIsTheAssignmentsPeriod)
{
    // In the first case both dates are typed in full, the second without dots. In the second case
    // only the month is typed, so 10.03.2026 becomes 10.04.2026, and the end typed into the opened
    // field closes the period again on 30 April.
    const struct
    {
        TypeStart fromStart;
        const char* from;
        bool openEnd;
        TypeStart toStart;
        const char* to;
        const char* assigned;
    } cases[] = {
        {TypeStart::CtrlA, "17.03.2026", false, TypeStart::Home, "24032026",
         "TM00000001|2026-03-17|2026-03-24"},
        {TypeStart::Click, "04", true, TypeStart::Click, "30.04.2026", "TM00000001|2026-04-10|2026-04-30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        // Both cases run in the same database; without clearing it, the first period would show up
        // in the second comparison.
        exec(QStringLiteral("DELETE FROM tab_kurse_zuordnungen"));
        exec(QStringLiteral("DELETE FROM tab_besuchsverlauf_details"));
        TForm_DLG_KuZu_Leistung form(nullptr, 1, QStringLiteral("BV00000001"), QStringLiteral("Adler, Anna"),
                                     QStringLiteral("TM00000001"), EncodeDateTime(2026, 3, 10, 10, 0, 0, 0),
                                     &conn());
        form.CtrlGedrueckt = [] { return true; };
        whenModal<TForm_DLG_KuZu_Leistung>([&](TForm_DLG_KuZu_Leistung& f) {
            // Typed keys go to the focus widget of the active window, so the form is made active
            // before anything is typed.
            QApplication::setActiveWindow(&f);
            f.Grid_Leistungen->item(0, 0)->setCheckState(Qt::Checked);
            // A radio button reacts only on its indicator and label. The middle of a wide one can
            // lie beyond both, so the click goes near the left edge.
            QTest::mouseClick(f.Radio_Zeitraum, Qt::LeftButton, {}, QPoint(5, 5));
            // Opens the end before any date is typed, so that typing has to bring the end date
            // back.
            if (c.openEnd)
                QTest::mouseClick(f.Button_ZeitraumOffen, Qt::LeftButton);
            TypeIntoDateField(f.DT_FROM, c.fromStart, QString::fromLatin1(c.from), 4);
            TypeIntoDateField(f.DT_TO, c.toStart, QString::fromLatin1(c.to), 4);
            QTest::mouseClick(f.Button_OK, Qt::LeftButton);
        });
        EXPECT_TRUE(form.DoIt());
        // Comparing the stored row shows that the typed text reached the date fields before OK
        // read them.
        EXPECT_EQ(assignments(), QStringList{QString::fromLatin1(c.assigned)});
    }
}
