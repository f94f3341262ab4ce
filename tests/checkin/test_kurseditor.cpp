// The course and interval editor: its saves, refusals and questions, against the database.
#include "checkin/courses/form_dlg_kurstermin_edit.h"
#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevdbctrls.h"
#include "coursefixture.h"
#include "platform/adoquery.h"
#include "platform/dbcheckbox.h"
#include "platform/dbcombobox.h"
#include "platform/exceptions.h"
#include "support/scripteddialogs.h"

#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Runs the course editor against a test database and checks what it stores, what it refuses, what
// it asks and which ids it holds in the lock table. SetUp adds two course leaders and three
// places, of which the third belongs to location 2. The tests put the dialog into a state through
// its datasets, press its buttons or call SaveKurs, and read the tables back. ScriptedDialogs
// answers the message boxes and records their texts; it is created before the editor, so it also
// outlives it.
class KursEditorTest : public CourseTest
{
protected:
    void SetUp() override
    {
        CourseTest::SetUp();
        exec(QStringLiteral(
            "INSERT INTO tab_mitarbeiter (Mitarbeiter_ID, Name_1, Name_2, KursleiterFlag) VALUES "
            "('MA00000001','Eva','Sommer',1),('MA00000002','Jan','Winter',1)"));
        exec(QStringLiteral("INSERT INTO tab_kursorte (Kursort_ID, Bezeichnung, Standort_ID) VALUES "
                            "(1,'Halle 1',1),(2,'Bad',1),(3,'Halle Nord',2)"));
    }

    // A course with a Tuesday interval at 10:00 and a Thursday one at 18:00.
    static void zweiIntervalle()
    {
        kurs(QStringLiteral("KL00000001"), 1, QStringLiteral("Rücken"), QStringLiteral("2026-01-01"));
        // The start dates fix the weekdays, 3 March 2026 being a Tuesday and 5 March a Thursday,
        // and 600 and 1080 are minutes since midnight. No end is passed: the fixture stores one 45
        // minutes after the start, so 645 and 1125 turn up in later expectations.
        serie(QStringLiteral("TM00000001"), 1, QStringLiteral("KL00000001"), QStringLiteral("2026-03-03"),
              600, 2, QString(), QStringLiteral("MA00000001"), 1);
        serie(QStringLiteral("TM00000002"), 1, QStringLiteral("KL00000001"), QStringLiteral("2026-03-05"),
              1080, 2, QString(), QStringLiteral("MA00000001"), 1);
    }

    // An empty id starts a new course, any other loads the existing one of that location. The
    // dialog is shown without a modal loop, so the test keeps control and can press its buttons.
    // The caller owns it and decides when it is destroyed, which matters for the ids it has
    // reserved.
    std::unique_ptr<TFORM_DLG_KURSTERMIN_EDIT> open(const QString& kursID, int location = 1)
    {
        auto dlg = std::make_unique<TFORM_DLG_KURSTERMIN_EDIT>();
        EXPECT_TRUE(kursID.isEmpty() ? dlg->Load_Kurs(QString(), QString::number(location), true)
                                     : dlg->Load_Kurs(kursID, QString::number(location), false));
        dlg->show();
        return dlg;
    }
    static TField& kursFeld(TFORM_DLG_KURSTERMIN_EDIT& dlg, const char* name)
    {
        return dlg.ADOQuery_Kurs->FieldByName(QLatin1String(name));
    }
    static TField& serieFeld(TFORM_DLG_KURSTERMIN_EDIT& dlg, const char* name)
    {
        return dlg.ClientDataSet_KursSerien.FieldByName(QLatin1String(name));
    }
    // Starts editing only if the row is not already being edited or inserted, so several calls in
    // a row fill the same pending record. Nothing is posted here; the save has to pick up the open
    // row itself.
    static void setSerie(TFORM_DLG_KURSTERMIN_EDIT& dlg, const char* name, const QVariant& v)
    {
        TClientDataSet& cds = dlg.ClientDataSet_KursSerien;
        if (cds.State() != dsEdit && cds.State() != dsInsert)
            cds.Edit();
        cds.FieldByName(QLatin1String(name)).SetValue(v);
    }
    // Makes the given interval the current row, which setSerie and serieFeld then work on. The id
    // has to be in the dialog's list already, so this does not reach a row that has not got its id
    // yet.
    static void gotoSerie(TFORM_DLG_KURSTERMIN_EDIT& dlg, const char* id)
    {
        ASSERT_TRUE(dlg.ClientDataSet_KursSerien.Locate(QStringLiteral("Serien_ID"), QLatin1String(id)));
    }
    // A new course "Rücken" from 2 March 2026 with its first interval from the day given.
    static void neuerKurs(TFORM_DLG_KURSTERMIN_EDIT& dlg, const QString& intervallAb)
    {
        // Needs a dialog opened for a new course: both datasets are written without calling Edit
        // first, relying on the course and a first interval being open for input.
        kursFeld(dlg, "Bezeichnung").SetAsString(QStringLiteral("Rücken"));
        kursFeld(dlg, "GueltigAb").SetAsDateTime(EncodeDate(2026, 3, 2));
        // An empty date leaves the first interval without a start, which the refusal cases use.
        if (!intervallAb.isEmpty())
            serieFeld(dlg, "GueltigAb").SetAsDateTime(StrToDate(intervallAb));
    }
    static void click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
    // Counts the ids currently reserved in the lock table. Zero after a save or a close means that
    // the dialog left none behind.
    static int reservations() { return count(QStringLiteral("systab_sperrtabelle")); }
    // Shows a missing end, leader or place as "-", so that NULL stands out in the comparison. The
    // fixed order keeps the text stable, with one line for each interval.
    static QString seriesRows()
    {
        return rows(QStringLiteral(
                        "SELECT Serien_ID, Standort_ID, Kurs_ID, GueltigAb, IFNULL(GueltigBis,'-'), "
                        "Zeit_Start, Zeit_Ende, SerieIntervall, IFNULL(Kursleiter_ID,'-'), "
                        "IFNULL(Kursort_ID,'-') FROM tab_kurs_serien ORDER BY Standort_ID, Serien_ID"))
            .join(QLatin1Char('\n'));
    }
};

TEST_F(KursEditorTest, NewCourseWithItsFirstIntervalIsStoredWithTimesInMinutes)
{
    ScriptedDialogs dialogs;
    auto dlg = open(QString());
    neuerKurs(*dlg, QStringLiteral("04.03.2026")); // a Wednesday
    // Only the time of day counts: the date part, 9 March, differs from the interval's start and
    // is not stored. 17:30 becomes 17 * 60 + 30 = 1050 and 18:15 becomes 1095.
    setSerie(*dlg, "Beginn", EncodeDateTime(2026, 3, 9, 17, 30, 0, 0));
    setSerie(*dlg, "Ende", EncodeDateTime(2026, 3, 9, 18, 15, 0, 0));
    setSerie(*dlg, "Kursort_ID", 2);
    setSerie(*dlg, "Kursleiter_ID", QStringLiteral("MA00000002"));
    // Weekday and place name are already there before the save. They follow from the start date
    // and from Kursort_ID 2.
    EXPECT_EQ(serieFeld(*dlg, "Tag").AsString(), QStringLiteral("Mi"));
    EXPECT_EQ(serieFeld(*dlg, "Kursort").AsString(), QStringLiteral("Bad"));
    EXPECT_TRUE(dlg->Button_Uebernehmen->isEnabled());

    click(dlg->Button_Uebernehmen);
    // The test never sets istAktiv or MaxTeilnehmer, so 1 and 15 are what a new course starts
    // with.
    EXPECT_EQ(
        rows(QStringLiteral("SELECT Kurs_ID, Standort_ID, Bezeichnung, GueltigAb, istAktiv, MaxTeilnehmer "
                            "FROM tab_kurse")),
        QStringList{QStringLiteral("KL00000001|1|Rücken|2026-03-02|1|15")});
    EXPECT_EQ(seriesRows(), QStringLiteral("TM00000001|1|KL00000001|2026-03-04|-|1050|1095|2|MA00000002|2"));
    EXPECT_EQ(reservations(), 0);
    // Saving leaves the dialog open with the course back in browse state, and the button stays
    // disabled until something changes again.
    EXPECT_EQ(dlg->ADOQuery_Kurs->State(), dsBrowse);
    EXPECT_FALSE(dlg->Button_Uebernehmen->isEnabled());

    // A daily interval has no weekday.
    click(dlg->Button_NeuerIntervall);
    // 5 March is a Thursday, so a weekday would be available; the interval type alone makes the
    // display "--".
    setSerie(*dlg, "SerieIntervall", 1);
    setSerie(*dlg, "GueltigAb", EncodeDate(2026, 3, 5));
    EXPECT_EQ(serieFeld(*dlg, "Tag").AsString(), QStringLiteral("--"));
    EXPECT_TRUE(dialogs.Texts().isEmpty());
}

// Nothing is written, and the dialog keeps what was typed, while a save is refused.
TEST_F(KursEditorTest, RefusedSavesWriteNothing)
{
    const struct
    {
        // Each case holds a name for the failure trace, a step that spoils an otherwise valid new
        // course, and the full message expected. The texts are compared exactly, including their
        // line breaks: the message about missing entries uses "\r\n", the one about wrong entries
        // a plain "\n".
        const char* name;
        std::function<void(TFORM_DLG_KURSTERMIN_EDIT&)> prepare;
        const char* message;
    } cases[] = {
        {"no interval",
         [](TFORM_DLG_KURSTERMIN_EDIT& d) {
             neuerKurs(d, QString());
             // Cancel throws away the first interval that the new course began with, so the list
             // is empty.
             d.ClientDataSet_KursSerien.Cancel();
         },
         "Es muss mindestens ein Intervall erstellt werden!"},
        {"interval without start", [](TFORM_DLG_KURSTERMIN_EDIT& d) { neuerKurs(d, QString()); },
         "Ergänzen Sie nachfolgende Angaben!\r\n\r\nKursintervall gültig ab"},
        {"course without name",
         [](TFORM_DLG_KURSTERMIN_EDIT& d) {
             neuerKurs(d, QStringLiteral("04.03.2026"));
             d.ADOQuery_Kurs->FieldByName(QStringLiteral("Bezeichnung")).Clear();
         },
         "Ergänzen Sie nachfolgende Angaben!\r\n\r\nKursbezeichnung"},
        {"course ends before it starts",
         [](TFORM_DLG_KURSTERMIN_EDIT& d) {
             neuerKurs(d, QStringLiteral("04.03.2026"));
             // The course starts on 2 March, so an end on the 1st lies one day before it.
             d.ADOQuery_Kurs->FieldByName(QStringLiteral("GueltigBis")).SetAsDateTime(EncodeDate(2026, 3, 1));
         },
         "Nachfolgende Angaben sind fehlerhaft!\n\nDas Kursende muss hinter dem Kursbeginn liegen"},
    };
    // The database is not reset between the cases. They stay independent because no case stores
    // anything, which the counts below confirm each time.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, QString::fromUtf8(c.message));
        auto dlg = open(QString());
        c.prepare(*dlg);
        click(dlg->Button_Uebernehmen);
        EXPECT_EQ(dialogs.Texts(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(count(QStringLiteral("tab_kurse")) + count(QStringLiteral("tab_kurs_serien")), 0);
        // Still in insert state, so the input can be corrected and saved again.
        EXPECT_EQ(dlg->ADOQuery_Kurs->State(), dsInsert);
        // The dialog is destroyed before the count, so that ids it gives back only when it goes
        // are covered too.
        dlg.reset();
        EXPECT_EQ(reservations(), 0);
    }
}

TEST_F(KursEditorTest, AnIntervalEndingBeforeItsStartIsNamedByItsPlace)
{
    zweiIntervalle();
    ScriptedDialogs dialogs;
    auto dlg = open(QStringLiteral("KL00000001"));
    // Each click lowers the number of participants by one, from 15 to 12. This change is valid in
    // itself and shows below whether the course gets written although an interval is refused.
    for (int i = 0; i < 3; ++i)
        click(dlg->UpDown_Down);
    EXPECT_EQ(kursFeld(*dlg, "MaxTeilnehmer").AsInteger(), 12);
    gotoSerie(*dlg, "TM00000002");
    // The second interval starts on 5 March, so this end is one day too early. The message names
    // it as number 2, its place in the list, not by its id.
    setSerie(*dlg, "GueltigBis", EncodeDate(2026, 3, 4));
    dialogs.Answer(mrOk, "Intervall 2 Gültig Bis muss größer Gültig von sein");
    click(dlg->Button_Uebernehmen);
    EXPECT_EQ(dialogs.Texts(),
              QStringList{QStringLiteral(
                  "Nachfolgende Angaben sind fehlerhaft!\n\nIntervall 2 Gültig Bis muss größer "
                  "Gültig von sein")});
    // The refusal holds back the valid course change as well: still 15 in the table, not 12.
    EXPECT_EQ(value(QStringLiteral("SELECT MaxTeilnehmer FROM tab_kurse")), QStringLiteral("15"));
    EXPECT_EQ(count(QStringLiteral("tab_kurs_serien WHERE GueltigBis IS NOT NULL")), 0);

    // An end on the start day is accepted; course and interval go in together.
    gotoSerie(*dlg, "TM00000002");
    setSerie(*dlg, "GueltigBis", EncodeDate(2026, 3, 5));
    click(dlg->Button_Uebernehmen);
    EXPECT_EQ(value(QStringLiteral("SELECT MaxTeilnehmer FROM tab_kurse")), QStringLiteral("12"));
    EXPECT_EQ(value(QStringLiteral("SELECT GueltigBis FROM tab_kurs_serien WHERE Serien_ID='TM00000002'")),
              QStringLiteral("2026-03-05"));
    // The one text is the earlier refusal; the second save went through without a message.
    EXPECT_EQ(dialogs.Texts().size(), 1);
}

TEST_F(KursEditorTest, ClosingAsksOnlyAboutChanges)
{
    zweiIntervalle();
    {
        // Unchanged: "Schließen" closes without a question.
        ScriptedDialogs dialogs;
        auto dlg = open(QStringLiteral("KL00000001"));
        click(dlg->Button_Schliessen);
        EXPECT_FALSE(dlg->isVisible());
        EXPECT_TRUE(dialogs.Texts().isEmpty());
    }
    {
        // "Abbrechen" never asks and writes nothing.
        ScriptedDialogs dialogs;
        auto dlg = open(QStringLiteral("KL00000001"));
        // One click makes it 16 in the dialog, so there is a change that could be lost. The value
        // 15 in the table shows that it was dropped.
        click(dlg->UpDown_Up);
        click(dlg->Button_Abbrechen);
        EXPECT_FALSE(dlg->isVisible());
        EXPECT_TRUE(dialogs.Texts().isEmpty());
        EXPECT_EQ(value(QStringLiteral("SELECT MaxTeilnehmer FROM tab_kurse")), QStringLiteral("15"));
    }
    {
        // "Schließen" with a change asks; "Nein" closes without writing.
        ScriptedDialogs dialogs;
        dialogs.Answer(mrNo, "Änderungen Speichern?");
        auto dlg = open(QStringLiteral("KL00000001"));
        click(dlg->UpDown_Up);
        click(dlg->Button_Schliessen);
        EXPECT_FALSE(dlg->isVisible());
        EXPECT_EQ(value(QStringLiteral("SELECT MaxTeilnehmer FROM tab_kurse")), QStringLiteral("15"));
    }
    {
        // Closing the window asks as well; "Ja" saves. A refused save keeps the window open.
        ScriptedDialogs dialogs;
        auto dlg = open(QStringLiteral("KL00000001"));
        click(dlg->UpDown_Up);
        gotoSerie(*dlg, "TM00000001");
        // The first interval starts on 3 March, so this end makes the save fail once the question
        // has been answered with yes.
        setSerie(*dlg, "GueltigBis", EncodeDate(2026, 3, 1));
        // Two boxes appear during one close: first the question, then the refusal. Both answers
        // have to be queued beforehand, in this order.
        dialogs.Answer(mrYes, "Änderungen Speichern?").Answer(mrOk, "Intervall 1 Gültig Bis");
        dlg->close();
        EXPECT_TRUE(dlg->isVisible());
        // An empty QVariant sets the end back to NULL, which removes the reason for the refusal.
        setSerie(*dlg, "GueltigBis", QVariant());
        dialogs.Answer(mrYes, "Änderungen Speichern?");
        dlg->close();
        EXPECT_FALSE(dlg->isVisible());
        // 16 is the single click on top of 15, which also shows that the two blocks before this
        // one stored nothing.
        EXPECT_EQ(value(QStringLiteral("SELECT MaxTeilnehmer FROM tab_kurse")), QStringLiteral("16"));
    }
}

// Rows and fields the user did not change are not written over what another workstation stored.
TEST_F(KursEditorTest, OnlyChangedIntervalsAndFieldsAreWritten)
{
    zweiIntervalle();
    ScriptedDialogs dialogs;
    auto dlg = open(QStringLiteral("KL00000001"));
    // These updates run after the dialog has loaded its data, so it still holds the old leader,
    // start time and description. Writing back whole rows would undo them.
    exec(QStringLiteral("UPDATE tab_kurs_serien SET Kursleiter_ID='MA00000002', Zeit_Start=630 WHERE "
                        "Serien_ID='TM00000001'"));
    exec(
        QStringLiteral("UPDATE tab_kurs_serien SET Kursleiter_ID='MA00000002' WHERE Serien_ID='TM00000002'"));
    exec(QStringLiteral("UPDATE tab_kurse SET Beschreibung='von nebenan'"));
    gotoSerie(*dlg, "TM00000002");
    setSerie(*dlg, "Kursort_ID", 2);
    click(dlg->Button_Uebernehmen);
    // The first interval was not touched in the dialog and keeps 630 and the new leader. In the
    // second only the place was changed: it becomes 2, while the leader stays MA00000002 although
    // the dialog still had MA00000001.
    EXPECT_EQ(seriesRows(), QStringLiteral("TM00000001|1|KL00000001|2026-03-03|-|630|645|2|MA00000002|1\n"
                                           "TM00000002|1|KL00000001|2026-03-05|-|1080|1125|2|MA00000002|2"));
    EXPECT_EQ(value(QStringLiteral("SELECT Beschreibung FROM tab_kurse")), QStringLiteral("von nebenan"));
}

TEST_F(KursEditorTest, ClearingTheDoctorFlagEmptiesTheDoctor)
{
    // One doctor has the Koronarsport mark and one has not, to show which of them the list offers.
    exec(QStringLiteral("INSERT INTO tab_aerzte (Arzt_ID, Name_1, Name_2, Koronarsport) VALUES "
                        "('MD00000001','Herz','Anna',1),('MD00000002','Fuss','Otto',0)"));
    zweiIntervalle();
    exec(QStringLiteral("UPDATE tab_kurse SET KoronarFlag=1, KursArzt_ID='MD00000001'"));
    ScriptedDialogs dialogs;
    auto dlg = open(QStringLiteral("KL00000001"));
    EXPECT_EQ(dlg->DBLookupComboBox_Arzt->itemText(0), QStringLiteral("--- Arzt auswählen ---"));
    // The prompt and the marked doctor; the other one is left out.
    EXPECT_EQ(dlg->DBLookupComboBox_Arzt->count(), 2);
    EXPECT_TRUE(dlg->DBLookupComboBox_Arzt->isEnabled());
    // The flag is set in the table, so this click clears it. The doctor field is emptied at that
    // moment, before any save.
    click(dlg->DBCheckBox_KoronarFlag);
    EXPECT_TRUE(kursFeld(*dlg, "KursArzt_ID").IsNull());
    EXPECT_FALSE(dlg->DBLookupComboBox_Arzt->isEnabled());
    click(dlg->Button_Uebernehmen);
    EXPECT_EQ(rows(QStringLiteral("SELECT KoronarFlag, IFNULL(KursArzt_ID,'-') FROM tab_kurse")),
              QStringList{QStringLiteral("0|-")});
}

// --- all-or-nothing saves, refusals and locks ---

TEST_F(KursEditorTest, CourseAndIntervalsAreStoredTogetherOrNotAtAll)
{
    // Makes just the interval insert fail. A course row found afterwards would mean that the two
    // writes do not share one transaction.
    addFailingTrigger(QStringLiteral("kaputt_serie"), QStringLiteral("BEFORE INSERT ON tab_kurs_serien"));
    ScriptedDialogs dialogs;
    auto dlg = open(QString());
    neuerKurs(*dlg, QStringLiteral("03.03.2026"));
    // Called directly, not through the button, so the database error reaches the test; pressing
    // the button reports it in an error box instead.
    EXPECT_THROW(dlg->SaveKurs(false), EDatabaseError);
    EXPECT_EQ(count(QStringLiteral("tab_kurse")), 0);
    // What was typed is still there, ready for the next try.
    EXPECT_EQ(dlg->ADOQuery_Kurs->State(), dsInsert);
    EXPECT_EQ(kursFeld(*dlg, "Bezeichnung").AsString(), QStringLiteral("Rücken"));
    EXPECT_EQ(dlg->ClientDataSet_KursSerien.ChangeCount(), 1);
    // The course id is given back at once, the interval's when the dialog goes.
    EXPECT_EQ(count(QStringLiteral("systab_sperrtabelle WHERE Tabellennamen='tab_kurse'")), 0);
    // The interval keeps its reserved id after the failure, so the next attempt can use it again.
    EXPECT_EQ(count(QStringLiteral("systab_sperrtabelle WHERE Tabellennamen='tab_kurs_serien'")), 1);

    exec(QStringLiteral("DROP TRIGGER kaputt_serie"));
    // With the trigger gone the same dialog saves without anything being typed again, and the
    // second attempt ends with the first ids, not with the next numbers.
    EXPECT_TRUE(dlg->SaveKurs(false));
    EXPECT_EQ(rows(QStringLiteral("SELECT s.Serien_ID, k.Kurs_ID FROM tab_kurse k JOIN tab_kurs_serien s "
                                  "USING(Kurs_ID, Standort_ID)")),
              QStringList{QStringLiteral("TM00000001|KL00000001")});
    EXPECT_EQ(reservations(), 0);
}

// A new interval's id is made by the save and kept for the next one when the write fails; the
// dialog gives it back when it goes. A save refused before writing makes none.
TEST_F(KursEditorTest, ReservedIntervalIdsAreGivenBackWhenTheDialogCloses)
{
    zweiIntervalle();
    addFailingTrigger(QStringLiteral("kaputt_serie"), QStringLiteral("BEFORE INSERT ON tab_kurs_serien"));
    // Both rounds expect the id TM00000003. That works only because the first round stores nothing
    // and gives its reservation back.
    for (const bool byCancel : {true, false}) {
        SCOPED_TRACE(byCancel ? "Abbrechen" : "closed without saving");
        ScriptedDialogs dialogs;
        auto dlg = open(QStringLiteral("KL00000001"));
        click(dlg->Button_NeuerIntervall);
        setSerie(*dlg, "GueltigAb", EncodeDate(2026, 4, 7));
        // The end lies before the start of 7 April, so the save is refused while checking, before
        // it comes to an id. The count of 0 after the click shows this.
        setSerie(*dlg, "GueltigBis", EncodeDate(2026, 4, 1));
        dialogs.Answer(mrOk, "Intervall 3 Gültig Bis");
        click(dlg->Button_Uebernehmen);
        EXPECT_EQ(reservations(), 0);
        setSerie(*dlg, "GueltigBis", EncodeDate(2026, 4, 30));
        // With a valid end the save gets as far as writing, where the trigger fails. By then the
        // id has been reserved and entered in the row.
        dialogs.Answer(mrOk, mtError, "kaputt");
        click(dlg->Button_Uebernehmen);
        EXPECT_EQ(reservations(), 1);
        EXPECT_EQ(serieFeld(*dlg, "Serien_ID").AsString(), QStringLiteral("TM00000003"));
        if (byCancel) {
            click(dlg->Button_Abbrechen);
        } else {
            // The interval is still unsaved, so closing asks. Cancelling in the other round does
            // not, and no answer is queued for it.
            dialogs.Answer(mrNo, "Änderungen Speichern?");
            dlg->close();
        }
        EXPECT_FALSE(dlg->isVisible());
        // The dialog object still exists here and is merely hidden, so closing it already returns
        // the id, not just its destruction.
        EXPECT_EQ(reservations(), 0);
    }
    EXPECT_EQ(count(QStringLiteral("tab_kurs_serien")), 2);
}

// A new interval the user leaves for another row of the list is posted there, without the save:
// the save gives it its id all the same.
TEST_F(KursEditorTest, ANewIntervalLeftForAnotherRowIsStoredWithItsId)
{
    zweiIntervalle();
    ScriptedDialogs dialogs;
    auto dlg = open(QStringLiteral("KL00000001"));
    click(dlg->Button_NeuerIntervall);
    setSerie(*dlg, "GueltigAb", EncodeDate(2026, 4, 7));
    TOstraDevDbGrid* grid = dlg->OstraDevDbGrid_KursSerien;
    // The rectangle of the first data row, right below the fixed header rows. Clicking it moves
    // the current row away from the new interval, and the browse state afterwards shows that the
    // row was posted.
    const QRect first = grid->CellRect(grid->GridColOfColumn(0), grid->FixedRows());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, first.center());
    EXPECT_EQ(dlg->ClientDataSet_KursSerien.State(), dsBrowse);
    click(dlg->Button_Uebernehmen);
    // The posted row had no id of its own yet. It has to be stored with TM00000003, the next
    // number after the two existing intervals.
    EXPECT_EQ(rows(QStringLiteral("SELECT Serien_ID, Kurs_ID, GueltigAb FROM tab_kurs_serien ORDER BY 1")),
              (QStringList{QStringLiteral("TM00000001|KL00000001|2026-03-03"),
                           QStringLiteral("TM00000002|KL00000001|2026-03-05"),
                           QStringLiteral("TM00000003|KL00000001|2026-04-07")}));
    EXPECT_EQ(reservations(), 0);
    EXPECT_TRUE(dialogs.Texts().isEmpty());
}

TEST_F(KursEditorTest, ACourseOpenedWithoutARealChangeStillSavesItsIntervals)
{
    zweiIntervalle();
    ScriptedDialogs dialogs;
    auto dlg = open(QStringLiteral("KL00000001"));
    // Up and down again ends at the old value of 15, yet the course stays in edit state. An open
    // edit without a difference must not keep the interval's change from being saved.
    click(dlg->UpDown_Up);
    click(dlg->UpDown_Down);
    EXPECT_EQ(dlg->ADOQuery_Kurs->State(), dsEdit);
    gotoSerie(*dlg, "TM00000001");
    setSerie(*dlg, "Kursleiter_ID", QStringLiteral("MA00000002"));
    EXPECT_TRUE(dlg->SaveKurs(false));
    EXPECT_EQ(value(QStringLiteral("SELECT Kursleiter_ID FROM tab_kurs_serien WHERE Serien_ID='TM00000001'")),
              QStringLiteral("MA00000002"));
    // After the save nothing counts as changed, not even the course that was opened for editing.
    EXPECT_FALSE(dlg->HasChanges());
}

TEST_F(KursEditorTest, ANewIntervalOfAnotherLocationsCourseIsNumberedThere)
{
    // Location 2 has its highest interval at number 5 and location 1 at number 9. The different
    // numbers reveal which location the new id was counted in.
    kurs(QStringLiteral("KL00000001"), 2, QStringLiteral("Nord"), QStringLiteral("2026-01-01"));
    serie(QStringLiteral("TM00000005"), 2, QStringLiteral("KL00000001"), QStringLiteral("2026-03-03"), 600);
    kurs(QStringLiteral("KL00000003"), 1, QStringLiteral("Hier"), QStringLiteral("2026-01-01"));
    serie(QStringLiteral("TM00000009"), 1, QStringLiteral("KL00000003"), QStringLiteral("2026-03-03"), 600);
    ScriptedDialogs dialogs;
    auto dlg = open(QStringLiteral("KL00000001"), 2);
    click(dlg->Button_NeuerIntervall);
    setSerie(*dlg, "GueltigAb", EncodeDate(2026, 3, 6));
    // Place 3 is the one that SetUp created for location 2.
    setSerie(*dlg, "Kursort_ID", 3);
    click(dlg->Button_Uebernehmen);
    // The new interval becomes TM00000006, following TM00000005 of its own location. Counting in
    // location 1 would have led to TM00000010.
    EXPECT_EQ(
        rows(QStringLiteral("SELECT Serien_ID, Kurs_ID FROM tab_kurs_serien WHERE Standort_ID=2 ORDER BY 1")),
        (QStringList{QStringLiteral("TM00000005|KL00000001"), QStringLiteral("TM00000006|KL00000001")}));
    EXPECT_EQ(reservations(), 0);
    EXPECT_TRUE(dialogs.Texts().isEmpty());
}

} // namespace
