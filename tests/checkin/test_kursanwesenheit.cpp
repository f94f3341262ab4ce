// Course attendance over a seeded course: who is listed for a date, the status actions with the
// billing guard, and saving as visits linked to the date, from one and from several workstations.
#include "cellpaint.h"
#include "checkin/attendance/frame_kursanwesenheit.h"
#include "checkin/attendance/kursanwesenheitdb.h"
#include "components/grid/ostradevdbgrid.h"
#include "coursefixture.h"
#include "platform/adoquery.h"
#include "platform/report/report.h"
#include "support/heldrows.h"
#include "support/scripteddialogs.h"
#include "support/workerworkstation.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Drives the attendance frame over seven seeded participants, each standing for one case of the
// listing rules. Most tests open the frame on the course, tick rows with real mouse clicks,
// trigger a status action and save, then compare the painted list with the stored visits. A status
// stays in the list until it is saved, so the two are checked separately. Dialogs are answered
// from a script prepared before the action that raises them. The last test skips the frame and has
// several processes call the save function for one participant at the same moment.
const QString Dienstag = QStringLiteral("TM00000001");

// "Rücken" on Tuesdays at 10:00 from 3 March 2026; the date under test is Tuesday 10 March.
// Anna: Rehasport with a check-in of that morning not linked to the course ("?").
// Bernd: Rehasport used up. Clara: Funktionstraining ended on 5 March. Dora: Funktionstraining
// whose two visits a week are reached. Emil: a contract. Frieda: a visit linked to the date.
// Gustav: Rehasport whose period is billed up to the end of March.
class KursanwesenheitTest : public CourseTest
{
protected:
    void SetUp() override
    {
        CourseTest::SetUp();
        setToday(QStringLiteral("2026-03-10"));
        kurs(QStringLiteral("KL00000001"), 1, QStringLiteral("Rücken"), QStringLiteral("2026-03-01"));
        serie(Dienstag, 1, QStringLiteral("KL00000001"), QStringLiteral("2026-03-03"), 600);
        // In the column art 0 makes a contract, 1 and 2 a prescription of that kind. anzahl and
        // bis are read for prescriptions only, so Emil's null end date is not touched.
        const struct
        {
            const char* kunde;
            const char* vorname;
            const char* nachname;
            const char* rkv;
            int art;
            int anzahl;
            const char* bis;
        } people[] = {{"KN00000001", "Anna", "Muster", "RR00000001", 1, 20, "2026-12-31"},
                      {"KN00000002", "Bernd", "Beispiel", "RR00000002", 1, 2, "2026-12-31"},
                      {"KN00000003", "Clara", "Clever", "FR00000003", 2, 50, "2026-03-05"},
                      {"KN00000004", "Dora", "Dorn", "FR00000004", 2, 50, "2026-12-31"},
                      {"KN00000005", "Emil", "Eich", "VG00000005", 0, 0, nullptr},
                      {"KN00000006", "Frieda", "Fink", "RR00000006", 1, 20, "2026-12-31"},
                      {"KN00000007", "Gustav", "Gans", "RR00000007", 1, 20, "2026-12-31"}};
        for (const auto& p : people) {
            kunde(QString::fromLatin1(p.kunde), 1, QString::fromLatin1(p.vorname),
                  QString::fromLatin1(p.nachname));
            if (p.art == 0)
                vertrag(QString::fromLatin1(p.rkv), 1, QString::fromLatin1(p.kunde),
                        QStringLiteral("2026-01-01"));
            else
                rezept(QString::fromLatin1(p.rkv), 1, QString::fromLatin1(p.kunde), p.art, p.anzahl,
                       QString::fromLatin1(p.bis));
            zuordnung(QString::fromLatin1(p.rkv), 1, Dienstag, QStringLiteral("2026-03-01"));
        }
        // These visits produce the numbers the tests expect: Anna and Frieda have used 1 of 20 and
        // show 19, Bernd 2 of 2 and is used up. Dora's two fall on Monday 9 and Wednesday 11
        // March, the same week as the date under test.
        visit("BV00000001", "RR00000001", "2026-03-10 09:55:00", 2);
        visit("BV00000002", "RR00000002", "2026-03-02 10:00:00", 2);
        visit("BV00000003", "RR00000002", "2026-03-03 10:00:00", 2);
        visit("BV00000004", "FR00000004", "2026-03-09 10:00:00", 2);
        visit("BV00000005", "FR00000004", "2026-03-11 10:00:00", 2);
        visit("BV00000006", "RR00000006", "2026-03-10 10:00:00", 2);
        // The only link in the seed, which is why later tests count 1 row in the details table
        // when nothing was added and 0 after Frieda's reset.
        link("BV00000006");
        exec(QStringLiteral("INSERT INTO tab_rezepte_ar (Rezept_ID, Standort_ID, AR_Bis, Stufe) VALUES "
                            "('RR00000007', 1, '2026-03-31', 'TA')"));
    }
    void TearDown() override
    {
        // The frame goes first, while what the base class has set up for it is still there.
        frame.reset();
        CourseTest::TearDown();
    }

    static void visit(const char* id, const char* rkv, const char* when, int leistung)
    {
        // The list paints a Leistung of 2 as "A" and of 1 as "K"; the excused status is stored as
        // 128.
        exec(QStringLiteral(
                 "INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, Leistung) VALUES "
                 "('%1', 1, '%2', '%3', %4)")
                 .arg(QString::fromLatin1(id), QString::fromLatin1(rkv), QString::fromLatin1(when))
                 .arg(leistung));
    }
    static void link(const char* id)
    {
        exec(QStringLiteral(
                 "INSERT INTO tab_besuchsverlauf_details (Verlauf_ID, Standort_ID, Serien_ID) VALUES "
                 "('%1', 1, 'TM00000001')")
                 .arg(QString::fromLatin1(id)));
    }

    // The frame on the week of 10 March with the course and its Tuesday chosen, as a user picks them.
    TFRAME_Kursanwesenheit& open()
    {
        // Replaces the frame of an earlier call, so a test may open several times and starts each
        // time without pending changes. References to the old frame's grid or list are dead after
        // that.
        frame = std::make_unique<TFRAME_Kursanwesenheit>();
        frame->resize(1100, 700);
        frame->AfterConstruction();
        frame->show();
        frame->OnShow();
        QComboBox* kurs = frame->ComboBox_Kurs;
        const int index = kurs->findData(QStringLiteral("KL00000001"));
        EXPECT_GE(index, 0);
        kurs->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, which QComboBox keeps for a choice made by the
        // user, so the signal is sent by hand.
        emit kurs->activated(index);
        // The week of 10 March holds one Tuesday, hence one date. EXPECT is used because ASSERT
        // cannot leave a function that returns a value.
        EXPECT_EQ(frame->ADOQuery_Kurstermine_KW->RecordCount(), 1);
        return *frame;
    }

    // "Kunde AW VRE" of every listed participant, as the grid paints them.
    QStringList liste()
    {
        // Takes columns 3, 4 and 5 from the grid's painting and only the number of rows from the
        // data set, so formatting such as "--" for no status is tested too.
        QStringList out;
        TOstraDevDbGrid& grid = *frame->OstraDevDbGrid_Teilnehmer;
        for (int row = 0; row < frame->ClientDataSet_Kursanwesenheit.RecordCount(); ++row)
            out << grid.CellPaint(row, 3).CellText + QLatin1Char(' ') + grid.CellPaint(row, 4).CellText +
                       QLatin1Char(' ') + grid.CellPaint(row, 5).CellText;
        return out;
    }
    int row(const QString& kunde)
    {
        TClientDataSet& list = frame->ClientDataSet_Kursanwesenheit;
        // Searched anew on each call, because a save or refresh may move the rows. A missing name
        // records a failure and yields -1, which is no valid row for the callers.
        for (int r = 0; r < list.RecordCount(); ++r)
            if (list.RowValue(r, list.FieldByName(QStringLiteral("Kunde"))).toString() == kunde)
                return r;
        ADD_FAILURE() << kunde.toStdString();
        return -1;
    }
    // A real click into the "X" cell of the participant.
    void tick(const QString& kunde)
    {
        TOstraDevDbGrid& grid = *frame->OstraDevDbGrid_Teilnehmer;
        // CellRect counts the header rows and any leading grid columns, so both the row and the
        // column of the data have to be converted first. Clicking a ticked row again removes the
        // tick.
        const QRect cell = grid.CellRect(grid.GridColOfColumn(1), grid.FixedRows() + row(kunde));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    }
    // The status actions as the opened menu offers them.
    QString angeboten()
    {
        // The actions are read only after this signal, as for a user opening the menu. "AK.US"
        // means that the third action, excused, is disabled; the S is the first letter of the
        // reset action's text.
        emit frame->PopupMenu_Status->aboutToShow();
        QString out;
        for (QAction* a :
             {frame->Action_A, frame->Action_K, frame->Action_E, frame->Action_U, frame->Action_Reset})
            out += a->isEnabled() ? a->text().left(1) : QStringLiteral(".");
        return out;
    }
    static QStringList besuche(const QString& rkv)
    {
        // The left join keeps visits without a link, their last field then being empty. A linked
        // one reads "BV00000001|2026-03-10T10:00:00.000|2||TM00000001", with the empty remark
        // before the course interval. Visits of other days are left out, so Bernd's and Dora's
        // seeded ones do not appear.
        return rows(QStringLiteral("SELECT bv.Verlauf_ID, bv.Datum, bv.Leistung, IFNULL(bv.Bemerkung,''), "
                                   "IFNULL(bvd.Serien_ID,'') FROM tab_besuchsverlauf bv LEFT JOIN "
                                   "tab_besuchsverlauf_details bvd ON (bvd.Verlauf_ID=bv.Verlauf_ID AND "
                                   "bvd.Standort_ID=bv.StandortID) WHERE bv.RKV_ID='") +
                    rkv + QStringLiteral("' AND DATE(bv.Datum)='2026-03-10' ORDER BY bv.Verlauf_ID"));
    }

    // Null until open() or the test itself creates it; the helpers that read the list or click
    // into it need it set.
    std::unique_ptr<TFRAME_Kursanwesenheit> frame;
};

TEST_F(KursanwesenheitTest, TheDateListsLinkedVisitsAndThePlannedParticipantsWhoMayStillCome)
{
    ScriptedDialogs dialogs;
    open();
    // Bernd's units are used up and Clara's prescription ended: neither is planned any more.
    EXPECT_EQ(liste(), (QStringList{QStringLiteral("Dorn Dora -- FKT"), QStringLiteral("Eich Emil -- 0"),
                                    QStringLiteral("Fink Frieda A 19"), QStringLiteral("Gans Gustav -- 20"),
                                    QStringLiteral("Muster Anna ? 19")}));
    EXPECT_EQ(frame->FrameTitle(),
              QStringLiteral("Kursanwesenheit - ") + frame->ComboBox_Kurs->currentText());
    // Dora's weekly quota is reached: "FKT" in red; Anna has units enough: black.
    EXPECT_TRUE(CellTextIsRed(*frame->OstraDevDbGrid_Teilnehmer, row(QStringLiteral("Dorn Dora")), 5));
    EXPECT_FALSE(CellTextIsRed(*frame->OstraDevDbGrid_Teilnehmer, row(QStringLiteral("Muster Anna")), 5));

    // A linked visit keeps Bernd listed even with his units used up; his prescription ran out
    // before today: its end is drawn white on red.
    visit("BV00000010", "RR00000002", "2026-03-10 10:00:00", 1);
    link("BV00000010");
    exec(QStringLiteral("UPDATE tab_rezepte SET GueltigBis='2026-03-09' WHERE Rezept_ID='RR00000002'"));
    // The visit, the link and the new end date were written behind the frame's back, so it has to
    // read the date again before they show.
    frame->ExtRefreshExecute();
    EXPECT_TRUE(liste().contains(QStringLiteral("Beispiel Bernd K 0")));
    EXPECT_TRUE(CellTextIsRed(*frame->OstraDevDbGrid_Teilnehmer, row(QStringLiteral("Beispiel Bernd")), 2));
    EXPECT_FALSE(CellTextIsRed(*frame->OstraDevDbGrid_Teilnehmer, row(QStringLiteral("Fink Frieda")), 2));

    // The report data sets of the dates and the participants.
    ASSERT_TRUE(frame->CanPrint());
    QStringList reportSets;
    for (const TReportDataSet* set : frame->ReportsDataSets)
        reportSets << set->UserName();
    EXPECT_TRUE(reportSets.contains(QStringLiteral("Kurstermine")));
    EXPECT_TRUE(reportSets.contains(QStringLiteral("Teilnehmer")));
}

TEST_F(KursanwesenheitTest, TheFilterNarrowsTheCourseListAndSelectsTheLastMatch)
{
    kurs(QStringLiteral("KL00000002"), 1, QStringLiteral("Rückenfit"), QStringLiteral("2026-03-01"));
    serie(QStringLiteral("TM00000002"), 1, QStringLiteral("KL00000002"), QStringLiteral("2026-03-04"), 900);
    kurs(QStringLiteral("KL00000003"), 1, QStringLiteral("Wassergymnastik"), QStringLiteral("2026-03-01"));
    serie(QStringLiteral("TM00000003"), 1, QStringLiteral("KL00000003"), QStringLiteral("2026-03-05"), 900);
    ScriptedDialogs dialogs;
    open();
    // Three courses and two further entries. The filter keeps those two, so two matching courses
    // make 4 below.
    ASSERT_EQ(frame->ComboBox_Kurs->count(), 5);
    frame->Edit_Kursfilter->setFocus();
    // Lower case in the names and upper case here: the filter ignores case and finds the text
    // inside a word, so both "Rücken" and "Rückenfit" match. The last match is KL00000002, whose
    // interval TM00000002 must then be the one loaded.
    QTest::keyClicks(frame->Edit_Kursfilter, QStringLiteral("CKEN"));
    QTest::keyClick(frame->Edit_Kursfilter, Qt::Key_Return);
    EXPECT_EQ(frame->ComboBox_Kurs->count(), 4);
    EXPECT_EQ(frame->ComboBox_Kurs->currentData().toString(), QStringLiteral("KL00000002"));
    EXPECT_EQ(frame->ADOQuery_Kurstermine_KW->FieldByName(QStringLiteral("Serien_ID")).AsString(),
              QStringLiteral("TM00000002"));

    QTest::keyClicks(frame->Edit_Kursfilter, QStringLiteral("xyz"));
    QTest::keyClick(frame->Edit_Kursfilter, Qt::Key_Return);
    // With no course left the selection falls on an entry whose key is no course. Dates and
    // participants must both be closed, or the list would still show the previous course.
    EXPECT_EQ(frame->ComboBox_Kurs->currentData().toString(), QStringLiteral("##########"));
    EXPECT_FALSE(frame->ADOQuery_Kurstermine_KW->Active());
    EXPECT_FALSE(frame->ClientDataSet_Kursanwesenheit.Active());

    // Emptying the box shows every course again.
    frame->Edit_Kursfilter->clear();
    // Clearing the box is enough, no Return is pressed.
    EXPECT_EQ(frame->ComboBox_Kurs->count(), 5);
}

TEST_F(KursanwesenheitTest, AQuestionMarkSetToPresentLinksThatVisitInsteadOfASecondOne)
{
    ScriptedDialogs dialogs;
    open();
    tick(QStringLiteral("Muster Anna"));
    EXPECT_EQ(angeboten(), QStringLiteral("AKEUS"));
    // A tick alone already counts as a change and locks the course selection, before any status is
    // set.
    EXPECT_TRUE(frame->DataChanged());
    EXPECT_FALSE(frame->ComboBox_Kurs->isEnabled());
    frame->Action_A->trigger();
    frame->Action_Speichern->trigger();
    // The same visit key as in the seed, now linked, with its time moved from 09:55 to the
    // course's 10:00. No second visit means no second unit, so the list still shows 19.
    EXPECT_EQ(besuche(QStringLiteral("RR00000001")),
              QStringList{QStringLiteral("BV00000001|2026-03-10T10:00:00.000|2||TM00000001")});
    EXPECT_TRUE(liste().contains(QStringLiteral("Muster Anna A 19")));
    EXPECT_FALSE(frame->DataChanged());
    EXPECT_TRUE(frame->ComboBox_Kurs->isEnabled());
}

TEST_F(KursanwesenheitTest, ResettingDeletesTheVisitWithItsLinkAndSignature)
{
    exec(QStringLiteral(
        "INSERT INTO tab_besuchsverlauf_dsig (Verlauf_ID, Standort_ID) VALUES ('BV00000006', 1)"));
    ScriptedDialogs dialogs;
    // The answers are used up in order: the first reset is confirmed, the second one at the end of
    // the test is declined.
    dialogs.Answer(mrOk, mtWarning, "Zurücksetzen des Anwesenheitsstatus");
    dialogs.Answer(mrAbort, mtWarning, "Zurücksetzen des Anwesenheitsstatus");
    open();
    tick(QStringLiteral("Fink Frieda"));
    tick(QStringLiteral("Eich Emil"));
    frame->Action_Reset->trigger();
    // Still 19, because the units are counted from the stored visits. Only after the save has
    // deleted Frieda's visit does the list show 20.
    EXPECT_TRUE(liste().contains(QStringLiteral("Fink Frieda -- 19")));
    frame->Action_Speichern->trigger();
    EXPECT_TRUE(besuche(QStringLiteral("RR00000006")).isEmpty());
    EXPECT_EQ(count(QStringLiteral("tab_besuchsverlauf_details")), 0);
    EXPECT_EQ(count(QStringLiteral("tab_besuchsverlauf_dsig")), 0);
    // Emil had no visit: nothing to write, and he stays planned.
    EXPECT_TRUE(besuche(QStringLiteral("VG00000005")).isEmpty());
    EXPECT_TRUE(liste().contains(QStringLiteral("Fink Frieda -- 20")));
    EXPECT_TRUE(liste().contains(QStringLiteral("Eich Emil -- 0")));

    // Declining the warning changes nothing.
    tick(QStringLiteral("Eich Emil"));
    frame->Action_Reset->trigger();
    // Emil's tick outlives the declined warning, so the user can go on with another action.
    EXPECT_EQ(frame->TickedCount(), 1);
}

TEST_F(KursanwesenheitTest, ABilledPeriodIsRefusedByNameAlsoForAPlannedParticipant)
{
    ScriptedDialogs dialogs;
    // Two different refusals: the first comes when Gustav's row is clicked, the second when a
    // status is set on a selection that includes him.
    dialogs.Answer(mrOk,
                   "Gans Gustav: Zeitraum ist bereits abgerechnet und darf nicht mehr verändert werden!");
    dialogs.Answer(mrOk,
                   "Der Besuch von Gans Gustav ist bereits abgerechnet und darf nicht verändert werden!");
    open();
    tick(QStringLiteral("Gans Gustav"));
    EXPECT_EQ(frame->TickedCount(), 0);

    // Select-all ticks every row; the status change then skips and names the billed one.
    frame->ExtSelectAllExecute();
    // All five listed participants, Gustav among them: select-all does not apply the check that
    // refuses the single click.
    EXPECT_EQ(frame->TickedCount(), 5);
    frame->Action_K->trigger();
    // The action clears Gustav's tick as well, although it leaves his status at "--". A tick left
    // behind would block the save that follows.
    EXPECT_EQ(frame->TickedCount(), 0);
    EXPECT_EQ(liste(), (QStringList{QStringLiteral("Dorn Dora K FKT"), QStringLiteral("Eich Emil K 0"),
                                    QStringLiteral("Fink Frieda K 19"), QStringLiteral("Gans Gustav -- 20"),
                                    QStringLiteral("Muster Anna K 19")}));
    frame->Action_Speichern->trigger();
    EXPECT_TRUE(besuche(QStringLiteral("RR00000007")).isEmpty());
    EXPECT_EQ(besuche(QStringLiteral("VG00000005")).size(), 1);
}

TEST_F(KursanwesenheitTest, TickedRowsBlockTheSaveAndExcusedNeedsExactlyOneTick)
{
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, mtInformation, "Vor dem Speichern muss der aktuelle Vorgang");
    dialogs.AnswerInput(QStringLiteral("Arzttermin"), "Entschuldigt weil...");
    open();
    tick(QStringLiteral("Eich Emil"));
    tick(QStringLiteral("Dorn Dora"));
    EXPECT_EQ(angeboten(), QStringLiteral("AK.US"));
    frame->Action_Speichern->trigger();
    EXPECT_TRUE(besuche(QStringLiteral("VG00000005")).isEmpty());

    // The second click takes Dora's tick away again and leaves Emil as the only one, which makes
    // the excused action available.
    tick(QStringLiteral("Dorn Dora"));
    EXPECT_EQ(angeboten(), QStringLiteral("AKEUS"));
    frame->Action_E->trigger();
    frame->Action_Speichern->trigger();
    EXPECT_EQ(besuche(QStringLiteral("VG00000005")).size(), 1);
    // The reason typed into the prompt is stored as the remark of the visit.
    EXPECT_TRUE(besuche(QStringLiteral("VG00000005"))
                    .constFirst()
                    .endsWith(QStringLiteral("2026-03-10T10:00:00.000|128|Arzttermin|TM00000001")));
    // The save leaves no row ticked, and without a tick no status action is offered.
    EXPECT_EQ(angeboten(), QStringLiteral("....."));
}

TEST_F(KursanwesenheitTest, ASaveFailingPartWayWritesNothingAndKeepsTheChanges)
{
    // Fires for new visits only. Anna's check-in already exists and merely gets its link, so her
    // part can succeed while Emil, who needs a new visit, fails.
    addFailingTrigger(QStringLiteral("trg_kaputt"), QStringLiteral("BEFORE INSERT ON tab_besuchsverlauf"));
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, "kaputt");
    open();
    tick(QStringLiteral("Muster Anna"));
    frame->Action_A->trigger();
    tick(QStringLiteral("Eich Emil"));
    frame->Action_K->trigger();
    frame->Action_Speichern->trigger();
    // Anna's link came first in the list and is rolled back with Emil's failed insert.
    EXPECT_EQ(count(QStringLiteral("tab_besuchsverlauf_details")), 1);
    EXPECT_TRUE(besuche(QStringLiteral("VG00000005")).isEmpty());
    EXPECT_TRUE(frame->DataChanged());
    EXPECT_TRUE(liste().contains(QStringLiteral("Muster Anna A 19")));
    EXPECT_TRUE(liste().contains(QStringLiteral("Eich Emil K 0")));

    // Once the database takes it, the same save writes each participant once.
    exec(QStringLiteral("DROP TRIGGER trg_kaputt"));
    // Nobody is ticked and no status is set again: the changes kept in the list are enough for the
    // second attempt.
    frame->Action_Speichern->trigger();
    EXPECT_EQ(besuche(QStringLiteral("RR00000001")).size(), 1);
    EXPECT_EQ(besuche(QStringLiteral("VG00000005")).size(), 1);
    EXPECT_FALSE(frame->DataChanged());
}

TEST_F(KursanwesenheitTest, DiscardingDropsTheChangesAndUnlocksTheNavigation)
{
    ScriptedDialogs dialogs;
    open();
    tick(QStringLiteral("Eich Emil"));
    frame->Action_U->trigger();
    EXPECT_TRUE(frame->Action_Speichern->isEnabled());
    frame->Action_Verwerfen->trigger();
    EXPECT_FALSE(frame->DataChanged());
    EXPECT_TRUE(frame->ComboBox_Kurs->isEnabled());
    EXPECT_TRUE(liste().contains(QStringLiteral("Eich Emil -- 0")));
    EXPECT_FALSE(frame->Action_Speichern->isEnabled());
}

// Another workstation holds the date's interval (a save of the same date, a course assignment)
// or the visit that the save links (a visit save on the prescription): the save waits a few
// seconds a try, then says so in German within a quarter of a minute with nothing written and the
// statuses still in the list; once the other workstation is done the same save writes them.
TEST_F(KursanwesenheitTest, ADateHeldAtAnotherWorkstationRefusesTheSaveWithinSeconds)
{
    const struct
    {
        const char* name;
        const char* held;
    } cases[] = {
        {"the interval", "SELECT 1 FROM tab_kurs_serien WHERE Serien_ID = 'TM00000001'"},
        {"Anna's check-in of the morning",
         "SELECT 1 FROM tab_besuchsverlauf WHERE Verlauf_ID = 'BV00000001'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes back what the previous round saved: all links but Frieda's, Emil's visit, and the
        // time of Anna's visit, which the save had moved to 10:00. Without this the second round
        // would find both participants recorded already.
        exec(QStringLiteral("DELETE FROM tab_besuchsverlauf_details WHERE Verlauf_ID <> 'BV00000006'"));
        exec(QStringLiteral("DELETE FROM tab_besuchsverlauf WHERE RKV_ID = 'VG00000005'"));
        exec(QStringLiteral("UPDATE tab_besuchsverlauf SET Datum = '2026-03-10 09:55:00' WHERE Verlauf_ID = "
                            "'BV00000001'"));
        open();
        tick(QStringLiteral("Muster Anna"));
        frame->Action_A->trigger();
        tick(QStringLiteral("Eich Emil"));
        frame->Action_K->trigger();
        const QStringList before = rows(QStringLiteral("SELECT * FROM tab_besuchsverlauf_details"));
        {
            // The rows are held only inside this block. Its end frees them, which lets the save
            // further down go through.
            THeldRows held(QString::fromLatin1(c.held));
            TRefusalExpected refusal(KursanwesenheitGesperrtText());
            frame->Action_Speichern->trigger();
            refusal.Verify();
        }
        // Compared with the full rows read beforehand, so a link that was replaced or altered
        // would be noticed as well as one that was added.
        EXPECT_EQ(rows(QStringLiteral("SELECT * FROM tab_besuchsverlauf_details")), before);
        EXPECT_TRUE(besuche(QStringLiteral("VG00000005")).isEmpty());
        EXPECT_TRUE(frame->DataChanged());
        EXPECT_TRUE(liste().contains(QStringLiteral("Muster Anna A 19")));
        EXPECT_TRUE(liste().contains(QStringLiteral("Eich Emil K 0")));

        frame->Action_Speichern->trigger();
        EXPECT_EQ(besuche(QStringLiteral("RR00000001")),
                  QStringList{QStringLiteral("BV00000001|2026-03-10T10:00:00.000|2||TM00000001")});
        EXPECT_EQ(besuche(QStringLiteral("VG00000005")).size(), 1);
        EXPECT_FALSE(frame->DataChanged());
    }
}

TEST_F(KursanwesenheitTest, ACustomerOpensOnlyAtTheLocationLoggedIn)
{
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, mtInformation, "Laden von Kundendaten nur am angemeldeten Standort möglich!");
    open();
    // Switched only after the frame has loaded its list for location 1, so the participant can be
    // found and just the opening is refused.
    activeLocation = 2;
    TOstraDevDbGrid& grid = *frame->OstraDevDbGrid_Teilnehmer;
    const QRect cell =
        grid.CellRect(grid.GridColOfColumn(3), grid.FixedRows() + row(QStringLiteral("Eich Emil")));
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    // The message is the only dialog: nothing was opened after it.
    EXPECT_EQ(dialogs.ShownDialogs().size(), 1u);
}

TEST_F(KursanwesenheitTest, BeforeADateIsChosenTheActionsSayWhatIsMissing)
{
    // Built by hand instead of with open(), which would choose the course and with it a date.
    frame = std::make_unique<TFRAME_Kursanwesenheit>();
    frame->AfterConstruction();
    frame->show();
    frame->OnShow();
    ASSERT_FALSE(frame->ADOQuery_Kurstermine_KW->Active() && !frame->ADOQuery_Kurstermine_KW->IsEmpty());
    const struct
    {
        QAction* action;
        const char* text;
    } cases[] = {{frame->Action_KundenOeffnen, "zuerst einen Kurstermin und einen Teilnehmer"},
                 {frame->Action_Diabetes, "zuerst einen Kurs und einen Kurstermin"}};
    for (const auto& c : cases) {
        // A script of its own for each action, so VerifyAllUsed proves that this very action
        // showed its message.
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtInformation, c.text);
        c.action->trigger();
        dialogs.VerifyAllUsed();
    }
}

// --- two workstations saving one course date at once, each a process of its own ---

TEST(KursanwesenheitWorker, DISABLED_Run)
{
    TWorkerWorkstation ws;
    const int number = ws.Number;
    TConnection& c = ws.Conn();
    TAnwesenheitZeile emil;
    emil.RKV_ID = QStringLiteral("VG00000005");
    emil.Kunde = QStringLiteral("Eich Emil");
    // Odd workers report Emil present, even ones ill, so the competing saves disagree about his
    // status as well as racing to create his visit.
    emil.Leistung = number % 2 ? LeistungAnwesend : LeistungKrank;
    ws.WaitForStart();
    // Stays -1 when the save throws, which the parent tells apart from the 1 it expects.
    int written = -1;
    try {
        written =
            SpeichereKursanwesenheit(c, 1, Dienstag, EncodeDateTime(2026, 3, 10, 10, 0, 0, 0), {emil}, true);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "workstation %d: %s\n", number, e.what());
    }
    std::printf("SAVED %d\n", written);
    std::fflush(stdout);
}

TEST_F(KursanwesenheitTest, WorkstationsSavingOneDateAtOnceRecordAParticipantOnce)
{
    constexpr int kWorkers = 4;
    TWorkerProcesses workers(QStringLiteral("KursanwesenheitWorker.DISABLED_Run"), kWorkers);
    ASSERT_TRUE(workers.StartTogether());
    for (const TWorkerRun& run : workers.Finish()) {
        ASSERT_TRUE(run.Finished) << run.Err.toStdString();
        // All four savers report one participant written, also those that come later and find a
        // visit there. Together with the single row checked below this means a later save takes
        // over the existing visit instead of adding another.
        EXPECT_EQ(run.Line(QStringLiteral("SAVED")), QStringList{QStringLiteral("1")})
            << run.Err.toStdString();
    }
    const QStringList saved = besuche(QStringLiteral("VG00000005"));
    ASSERT_EQ(saved.size(), 1);
    // The status is left unchecked, since it depends on which worker saved last.
    EXPECT_TRUE(saved.constFirst().endsWith(QStringLiteral("TM00000001")));
}

} // namespace
