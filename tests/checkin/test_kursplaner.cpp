// The course planner in the main window over the seeded database: its week, its filters, the
// participants of a date and the ways into the course dialogs.
#include "cellpaint.h"
#include "checkin/checkinmodules.h"
#include "checkin/courses/form_dlg_kurs_teilnehmer_zuweisungen.h"
#include "checkin/courses/form_dlg_kurstermin_edit.h"
#include "checkin/courses/frame_kursuebersicht.h"
#include "components/calendar/ostradevmonthcalendar.h"
#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevdbctrls.h"
#include "components/painting.h"
#include "components/panels/ostradevchevronpanel.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "components/scheduler/ostradevscheduler.h"
#include "core/admin/adminmodules.h"
#include "core/admin/mitarbeiter.h"
#include "core/data/dm.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "core/startup/startup.h"
#include "platform/adoquery.h"
#include "platform/dbcheckbox.h"
#include "platform/dbcombobox.h"
#include "platform/dbedit.h"
#include "platform/registry.h"
#include "support/dbfixture.h"
#include "support/fakeclock.h"
#include "support/scripteddialogs.h"
#include "support/whenmodal.h"

#include <QApplication>
#include <QHelpEvent>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

// Drives the course planner frame of a real main window against a seeded database and compares
// what grid, scheduler, captions and labels show. SetUp builds location 1 with its staff and
// places and logs an administrator in there; the tests write further rows through sql(), bring the
// planner up with open(), move it with SetDatum() or choose(), and read it back through liste()
// and boxes(). Rows written after the planner has loaded show only once something makes it reload.
// Modal dialogs block the call that opens them, so the answer or callback for a dialog is
// registered before the click that raises it.
class KursplanerTest : public DbTest
{
protected:
    // Order matters here: the settings file is redirected and the connection opened before the
    // window is created, and the location is loaded before the user is filled in. Eva and Jan
    // carry KursleiterFlag 1 and Ute 0, so Ute serves as the negative case for the leader filter.
    // Both places belong to location 1; location 2 gets none.
    void SetUp() override
    {
        DbTest::SetUp();
        RegisterAdminModules();
        RegisterCheckinModules();
        previousRegistry = SetRegistryFileName(dir.filePath(QStringLiteral("Quorvel.ini")));
        dm.ADOConnection.Open(Params());
        LoadSeed();
        sql(QStringLiteral(
            "INSERT INTO tab_standorte (Standort_ID, BezeichnungKurz, Bezeichnung, BezeichnungLang) "
            "VALUES (2, 'Nord', 'Nord', 'Nord')"));
        sql(QStringLiteral(
            "INSERT INTO tab_mitarbeiter (Mitarbeiter_ID, Name_1, Name_2, KursleiterFlag) VALUES "
            "('MA00000001','Eva','Sommer',1),('MA00000002','Jan','Winter',1),"
            "('MA00000003','Ute','Herbst',0)"));
        sql(QStringLiteral("INSERT INTO tab_kursorte (Kursort_ID, Bezeichnung, Standort_ID) VALUES "
                           "(1,'Halle 1',1),(2,'Bad',1)"));
        window = std::make_unique<TFORM_HF>();
        // Termination becomes a no-op and the login dialog is reported as absent, so the window
        // runs inside the test process without a login; the user fields are set by hand below
        // instead.
        window->OnTerminate = [] {};
        window->LoginDialogExists = [] { return false; };
        SetShowMainForm(false);
        // A fatal assertion in SetUp makes GoogleTest skip the test body, so no test runs against
        // a window without a location.
        ASSERT_TRUE(window->LoadStandort(1, QStringLiteral("Zentrale")));
        TOstraBenutzerClass& user = *window->OstraBenutzerClass;
        user.i_BenutzerID = 1;
        user.i_BenutzergruppenID = 1;
        user.b_istAdmin = true;
        window->resize(1400, 900);
        window->show();
    }
    // The window goes first, while the settings file name still points into the temporary
    // directory; restoring the name earlier would let anything the window writes while closing end
    // up in the previous file.
    void TearDown() override
    {
        window.reset();
        SetRegistryFileName(previousRegistry);
    }

    static void sql(const QString& text) { Conn().ExecSQL(text); }
    // The argument is pasted behind FROM, so it may carry a condition as well, as in
    // "tab_mitarbeiter WHERE KursleiterFlag = 1".
    static int count(const QString& table)
    {
        return Conn().SelectValue(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
    }
    static TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }

    // "Rücken" at location 1 for March 2026 with 12 places: a Tuesday interval at 10:00 led by
    // Eva in Halle 1, its third occurrence cancelled; a daily one at 18:00 led by Jan on 9 and 10
    // March. Location 2 holds a course and interval of the same ids, a cancellation of the
    // Tuesday's second occurrence and a single date on Wednesday 11 March.
    static void seedKurse()
    {
        sql(QStringLiteral("INSERT INTO tab_kurse (Kurs_ID, Standort_ID, Bezeichnung, GueltigAb, GueltigBis, "
                           "MaxTeilnehmer) VALUES ('KL00000001',1,'Rücken','2026-03-01','2026-03-31',12),"
                           "('KL00000001',2,'Nordkurs','2026-01-01',NULL,15)"));
        // Times are minutes since midnight: 600 is 10:00, 645 is 10:45, 1080 is 18:00.
        // SerieIntervall 1 repeats daily and 2 weekly. The Tuesday interval starts on 24 February,
        // before its course does on 1 March, so that the course's own validity has something to
        // cut off.
        sql(QStringLiteral(
            "INSERT INTO tab_kurs_serien (Serien_ID, Standort_ID, Kurs_ID, GueltigAb, GueltigBis, "
            "Zeit_Start, Zeit_Ende, SerieIntervall, Kursleiter_ID, Kursort_ID) VALUES "
            "('TM00000001',1,'KL00000001','2026-02-24',NULL,600,645,2,'MA00000001',1),"
            "('TM00000002',1,'KL00000001','2026-03-09','2026-03-10',1080,1125,1,'MA00000002',2),"
            "('TM00000001',2,'KL00000001','2026-03-03',NULL,900,945,2,NULL,NULL)"));
        // SeriePos counts from zero at the interval's GueltigAb, not at the start of the course.
        // At location 1 position 0 is 24 February, 1 is 3 March, 2 is 10 March and 3 the cancelled
        // 17 March; at location 2 counting starts on 3 March, so position 1 is 10 March.
        sql(QStringLiteral("INSERT INTO tab_kurse_serienex (QuellTermin_ID, Standort_ID, SeriePos) VALUES "
                           "('TM00000001',1,3),('TM00000001',2,1)"));
        sql(QStringLiteral(
            "INSERT INTO tab_kurse_termine (Termin_ID, Standort_ID, Kurs_ID, Datum, Zeit_Start, "
            "Zeit_Ende) VALUES ('KT00000001',2,'KL00000001','2026-03-11',600,645)"));
    }

    // Goes through the menu action as a user would, then looks the frame up by its component name.
    // The result is null when no such frame exists or it has another type, so callers assert on it
    // before use.
    TFRAME_KURSUEBERSICHT_OSTRADEVCtrl* open()
    {
        window->WindowAction(QStringLiteral("Action_ShowKursplan"))->trigger();
        return dynamic_cast<TFRAME_KURSUEBERSICHT_OSTRADEVCtrl*>(
            window->ActiveFrameManager()->FindComponent(QStringLiteral("FRAME_KURSUEBERSICHT")));
    }
    // The course list as the grid paints it: "Tag Uhrzeit Bezeichnung AFP Kursort Kursleiter".
    static QStringList liste(TFRAME_KURSUEBERSICHT_OSTRADEVCtrl* f)
    {
        QStringList out;
        TOstraDevDbGrid& grid = *f->OstraDevDbGrid_Kursliste;
        for (int row = 0; row < f->ADOQuery_Kurstermine->RecordCount(); ++row) {
            QStringList cells;
            for (int col = 0; col < 6; ++col)
                cells << grid.CellPaint(row, col).CellText;
            out << cells.join(QLatin1Char(' '));
        }
        return out;
    }
    // Date and start time add up to one TDateTime, whole days plus a fraction of a day. The sort
    // makes the result independent of the order in which the scheduler holds its boxes; it
    // compares text, which is chronological within one month because day and time have leading
    // zeros.
    static QStringList boxes(TFRAME_KURSUEBERSICHT_OSTRADEVCtrl* f)
    {
        QStringList out;
        for (TOstraDevSchedulerItem* box : f->OstraDevScheduler_Kursplan->Termine()) {
            const TOstraDevTerminData& d = box->TerminData();
            out << FormatDateTime(QStringLiteral("dd.mm. hh:nn "), d.Termin_Datum + d.Termin_Beginn) +
                       d.DisplayText;
        }
        out.sort();
        return out;
    }
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so it is emitted by
    // hand to reach handlers connected to it. This also makes choosing the current entry again
    // count as a choice. A missing text fails the test but returns from this helper only, the
    // caller carries on.
    static void choose(QComboBox* box, const QString& text)
    {
        const int index = box->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
        emit box->activated(index);
    }

    // Members are destroyed in reverse order, so the window would go before the data module and
    // its connection, and the directory with the settings file last. Keep that order when adding
    // members.
    QTemporaryDir dir;
    QString previousRegistry;
    TDM dm;
    std::unique_ptr<TFORM_HF> window;
};

// Walks one planner through weeks, filters and both locations. The two locations share the ids
// KL00000001 and TM00000001 on purpose: a query that joins by id without the location would mix
// their dates or their cancellations.
TEST_F(KursplanerTest, TheWeekShowsTheDatesOfTheChosenLocationByTheRule)
{
    seedKurse();
    ScriptedDialogs dialogs;
    TFRAME_KURSUEBERSICHT_OSTRADEVCtrl* f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(window->ActiveFrame(), f);
    EXPECT_EQ(f->ComboBox_Standort->currentData().toInt(), 1);

    // 10 March 2026 is a Tuesday, so its week runs from Monday 9 to Sunday 15 March. The daily
    // interval fills Monday and Tuesday at 18:00, the weekly one adds Tuesday at 10:00. The 12 is
    // the number of free places, still the full capacity as nobody is assigned.
    f->SetDatum(D(2026, 3, 10));
    EXPECT_EQ(liste(f), (QStringList{QStringLiteral("Mo 18:00 Rücken 12 Bad Winter, Jan"),
                                     QStringLiteral("Di 10:00 Rücken 12 Halle 1 Sommer, Eva"),
                                     QStringLiteral("Di 18:00 Rücken 12 Bad Winter, Jan")}));
    EXPECT_EQ(boxes(f),
              (QStringList{QStringLiteral("09.03. 18:00 Rücken"), QStringLiteral("10.03. 10:00 Rücken"),
                           QStringLiteral("10.03. 18:00 Rücken")}));
    EXPECT_EQ(f->OstraDevPCPanel_Default->Caption(),
              QStringLiteral("Kurse - in der Woche vom Montag 09.03.2026 bis Sonntag 15.03.2026"));

    // Before the course starts, the cancelled third occurrence, the last Tuesday of the course,
    // and after its end.
    const struct
    {
        TDateTime day;
        QStringList rows;
    } weeks[] = {
        {D(2026, 2, 24), {}}, {D(2026, 3, 3), {QStringLiteral("Di 10:00 Rücken 12 Halle 1 Sommer, Eva")}},
        {D(2026, 3, 17), {}}, {D(2026, 3, 31), {QStringLiteral("Di 10:00 Rücken 12 Halle 1 Sommer, Eva")}},
        {D(2026, 4, 7), {}},
    };
    for (const auto& w : weeks) {
        SCOPED_TRACE(FormatDateTime(QStringLiteral("dd.mm.yyyy"), w.day).toStdString());
        f->SetDatum(w.day);
        EXPECT_EQ(liste(f), w.rows);
        // Grid and scheduler are two views of the same dates, so their counts have to agree in
        // each week, including the empty ones.
        EXPECT_EQ(int(f->OstraDevScheduler_Kursplan->Termine().size()), int(w.rows.size()));
    }

    // The leader filter keeps Jan's daily interval only; the day view shows one day.
    f->SetDatum(D(2026, 3, 10));
    choose(f->ComboBox_Kursleiter, QStringLiteral("Winter, Jan"));
    EXPECT_EQ(liste(f), (QStringList{QStringLiteral("Mo 18:00 Rücken 12 Bad Winter, Jan"),
                                     QStringLiteral("Di 18:00 Rücken 12 Bad Winter, Jan")}));
    // Ute is on the staff but has no KursleiterFlag, so the filter must not offer her.
    EXPECT_EQ(f->ComboBox_Kursleiter->findText(QStringLiteral("Herbst, Ute")), -1);
    // Index 0 is the day view. The list shrinks from Monday and Tuesday to the chosen Tuesday, and
    // the caption changes from a span to a single date.
    f->ComboBox_Zeitraum->setCurrentIndex(0);
    EXPECT_EQ(liste(f), QStringList{QStringLiteral("Di 18:00 Rücken 12 Bad Winter, Jan")});
    EXPECT_EQ(f->OstraDevPCPanel_Default->Caption(), QStringLiteral("Kurse - am Dienstag, den 10.03.2026"));
    // The leader filter is taken back first, so that the place alone decides: of the two dates on
    // 10 March Jan's 18:00 in Bad drops out and Eva's 10:00 in Halle 1 stays.
    choose(f->ComboBox_Kursleiter, QStringLiteral("-- Kursleiter auswählen --"));
    choose(f->ComboBox_Kursort, QStringLiteral("Halle 1"));
    EXPECT_EQ(liste(f), QStringList{QStringLiteral("Di 10:00 Rücken 12 Halle 1 Sommer, Eva")});

    // Location 2: its own cancellation and its single date, never location 1's.
    f->ComboBox_Zeitraum->setCurrentIndex(2);
    choose(f->ComboBox_Standort, QStringLiteral("Nord"));
    // Both places belong to location 1, so only the entry for no choice is left.
    EXPECT_EQ(f->ComboBox_Kursort->count(), 1);
    f->SetDatum(D(2026, 3, 10));
    // Tuesday 10 March is position 1 of location 2's interval and cancelled there, which leaves
    // the single date on Wednesday 11 March. A week earlier position 0 is shown at 15:00, that is
    // minute 900.
    EXPECT_EQ(liste(f), (QStringList{QStringLiteral("Mi 10:00 Nordkurs 15  ")}));
    f->SetDatum(D(2026, 3, 3));
    EXPECT_EQ(liste(f), (QStringList{QStringLiteral("Di 15:00 Nordkurs 15  ")}));
    // None of the steps above may raise a message box.
    EXPECT_TRUE(dialogs.Texts().isEmpty());
}

// Free places and the participant list are derived from different rows: the free places count the
// assignments to the interval, the list holds just those whose prescription exists. The seed makes
// the two numbers differ, 12 assignments against 2 listed participants.
TEST_F(KursplanerTest, AFullDateAndTheParticipantsRemainingUnits)
{
    seedKurse();
    sql(QStringLiteral("INSERT INTO tab_kunden (Kunden_ID, StandortID, Name_1, Name_2, istAktiv) VALUES "
                       "('KN00000001',1,'Anna','Muster',1),('KN00000002',1,'Bert','Bauer',1)"));
    sql(QStringLiteral(
        "INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, Anzahl, GueltigAb) "
        "VALUES ('RR00000001',1,'KN00000001',1,20,'2026-01-01'),"
        "('RR00000002',1,'KN00000002',1,20,'2026-01-01')"));
    // Fifteen visits, ids BV00000001 to BV00000015, every second day from 5 January to 2 February,
    // each booked on Anna's prescription. Of her 20 units 5 remain; Bert has no visit and keeps
    // 20.
    for (int i = 0; i < 15; ++i)
        sql(QStringLiteral(
                "INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, Leistung) VALUES "
                "('BV%1',1,'RR00000001',DATE_ADD('2026-01-05 10:00:00', INTERVAL %2 DAY),2)")
                .arg(i + 1, 8, 10, QLatin1Char('0'))
                .arg(i * 2));
    // Ten more customers make twelve on the Tuesday interval.
    QStringList values;
    for (const char* rezept : {"RR00000001", "RR00000002"})
        values << QStringLiteral("('%1',1,'TM00000001','2026-03-03',NULL)").arg(QLatin1String(rezept));
    // The ids RR00000003 to RR00000012 have no row in tab_rezepte. With the two real ones they
    // reach exactly MaxTeilnehmer, 12, so no place is left.
    for (int i = 3; i <= 12; ++i)
        values << QStringLiteral("('RR%1',1,'TM00000001','2026-03-03',NULL)").arg(i, 8, 10, QLatin1Char('0'));
    sql(QStringLiteral(
            "INSERT INTO tab_kurse_zuordnungen (RKV_ID, Standort_ID, Serien_ID, GueltigAb, GueltigBis) "
            "VALUES ") +
        values.join(QLatin1Char(',')));

    ScriptedDialogs dialogs;
    TFRAME_KURSUEBERSICHT_OSTRADEVCtrl* f = open();
    ASSERT_NE(f, nullptr);
    f->SetDatum(D(2026, 3, 10));
    f->TabSet_Ansicht->setCurrentIndex(1); // "Kursliste"
    // Locate also makes the Tuesday date the current record, on which the participant panel
    // further down depends.
    ASSERT_TRUE(f->ADOQuery_Kurstermine->Locate(QStringLiteral("Serien_ID"), QStringLiteral("TM00000001")));
    // RecNo counts from 1, the grid's rows from 0.
    const int row = f->ADOQuery_Kurstermine->RecNo() - 1;
    const TGridCellPaint full = f->OstraDevDbGrid_Kursliste->CellPaint(row, 3);
    // 12 places less 12 assignments is 0, painted with two digits and in red. Row 0, Monday's
    // daily date, has its 12 places free and must not be red, which shows that the colour is
    // decided per row.
    EXPECT_EQ(full.CellText, QStringLiteral("00"));
    EXPECT_TRUE(CellTextIsRed(*f->OstraDevDbGrid_Kursliste, row, 3));
    EXPECT_FALSE(CellTextIsRed(*f->OstraDevDbGrid_Kursliste, 0, 3)); // Monday's daily date

    f->OstraDevChevronPanel_Kursteilnehmer->Expand();
    EXPECT_EQ(f->OstraDevChevronPanel_Kursteilnehmer->Caption(),
              QStringLiteral("Teilnehmer - am 10.03.2026 10:00 - 10:45 Rücken"));
    TADOQuery& t = *f->ADOQuery_Kursteilnehmer;
    ASSERT_TRUE(t.Active());
    EXPECT_EQ(t.RecordCount(), 2); // the other ten have no prescription
    TOstraDevDbGrid& grid = *f->OstraDevDbGrid_Kursteilnehmer;
    // Listed by surname, so Bauer precedes Muster. Anna's remaining units are 20 - 15 = 5 and
    // painted red, Bert's 20 are not. Her first visit on 5 January supplies the date in the label;
    // Bert has none, so the label ends after its colon and blank.
    const struct
    {
        const char* kunde;
        const char* vre;
        bool red;
        const char* erst;
    } expected[] = {{"Bauer, Bert", "20", false, ""}, {"Muster, Anna", "5", true, "05.01.2026"}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(expected[i].kunde);
        // The label follows the query's current record, so each participant has to be made current
        // before it is read; SetRecNo counts from 1.
        t.SetRecNo(i + 1);
        EXPECT_EQ(grid.CellPaint(i, 1).CellText, QString::fromUtf8(expected[i].kunde));
        EXPECT_EQ(grid.CellPaint(i, 2).CellText, QStringLiteral("Verordnung"));
        EXPECT_EQ(grid.CellPaint(i, 3).CellText, QLatin1String(expected[i].vre));
        EXPECT_EQ(CellTextIsRed(grid, i, 3), expected[i].red);
        EXPECT_EQ(f->Label_Erstteilnahme->text(),
                  QStringLiteral("Erstteilnahme: ") + QLatin1String(expected[i].erst));
    }
    EXPECT_TRUE(dialogs.Texts().isEmpty());
}

// Covers the ways into the dialogs and the two refusals. Each refusal is a message that has to be
// answered, each dialog is steered and closed from a callback.
TEST_F(KursplanerTest, TheDialogsOpenOnlyWhereTheyMayAndTheListFollowsThem)
{
    seedKurse();
    ScriptedDialogs dialogs;
    TFRAME_KURSUEBERSICHT_OSTRADEVCtrl* f = open();
    ASSERT_NE(f, nullptr);
    f->SetDatum(D(2026, 3, 10));

    // A daily interval takes no participants.
    ASSERT_TRUE(f->ADOQuery_Kurstermine->Locate(QStringLiteral("Serien_ID"), QStringLiteral("TM00000002")));
    // Registered before the trigger, because the message is modal and trigger() returns only after
    // it has been answered.
    dialogs.Answer(mrOk, "Teilnehmerzuweisung is bei täglich");
    f->Action_Edit_Kursteilnehmer->trigger();
    dialogs.VerifyAllUsed();

    // The weekly one opens the assignment for its date.
    ASSERT_TRUE(f->ADOQuery_Kurstermine->Locate(QStringLiteral("Serien_ID"), QStringLiteral("TM00000001")));
    // The expectations inside the callback run only if the dialog opens. The flag turns a dialog
    // that never came into a failure instead of a silent pass.
    bool shown = false;
    WhenModal<TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN>([&](TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN& dlg) {
        shown = true;
        EXPECT_EQ(dlg.ComboBox_Kurs->currentText(), QStringLiteral("Rücken"));
        // The dialog must stand on the date selected in the planner, 10 March, not on the
        // interval's first date, 24 February.
        EXPECT_EQ(
            FormatDateTime(QStringLiteral("dd.mm."),
                           dlg.ADOQuery_Kursintervalle.FieldByName(QStringLiteral("Beginn")).AsDateTime()),
            QStringLiteral("10.03."));
        // The callback has to close the dialog itself, otherwise the click that opened it would
        // never return.
        QTest::mouseClick(dlg.Button_Abbrechen, Qt::LeftButton);
    });
    QTest::mouseClick(f->findChild<QPushButton*>(QStringLiteral("Button_Edit_Kursteilnehmer")),
                      Qt::LeftButton);
    EXPECT_TRUE(shown);

    // Double-clicking a box opens its course; what the editor saved shows at once.
    TOstraDevSchedulerItem* box =
        f->OstraDevScheduler_Kursplan->GetItemIndexTermin(QStringLiteral("TM00000001"), 2);
    ASSERT_NE(box, nullptr);
    // Button_Uebernehmen saves and leaves the dialog open, Button_Abbrechen then closes it. The
    // saved name must survive the cancel.
    WhenModal<TFORM_DLG_KURSTERMIN_EDIT>([&](TFORM_DLG_KURSTERMIN_EDIT& dlg) {
        dlg.ADOQuery_Kurs->Edit();
        dlg.ADOQuery_Kurs->FieldByName(QStringLiteral("Bezeichnung"))
            .SetAsString(QStringLiteral("Rücken fit"));
        QTest::mouseClick(dlg.Button_Uebernehmen, Qt::LeftButton);
        QTest::mouseClick(dlg.Button_Abbrechen, Qt::LeftButton);
    });
    QTest::mouseDClick(box, Qt::LeftButton, {}, QPoint(box->width() / 2, 5));
    // All three boxes change although one was opened, since both intervals take their caption from
    // the same course.
    EXPECT_EQ(boxes(f), (QStringList{QStringLiteral("09.03. 18:00 Rücken fit"),
                                     QStringLiteral("10.03. 10:00 Rücken fit"),
                                     QStringLiteral("10.03. 18:00 Rücken fit")}));

    // A new course only at the location the workstation is logged in to.
    choose(f->ComboBox_Standort, QStringLiteral("Nord"));
    dialogs.Answer(mrOk,
                   "Die Neuanlage und Bearbeitung eines Kurses\r\nist nur am angemeldeten Standort möglich!");
    QTest::mouseClick(f->findChild<QPushButton*>(QStringLiteral("Button_Neuer_Kurs")), Qt::LeftButton);
    dialogs.VerifyAllUsed();
    // Still the two courses from seedKurse, so the refused click left no half-made row behind.
    EXPECT_EQ(count(QStringLiteral("tab_kurse")), 2);
}

// A place and a leader entered while the planner is open, and the leader given to an interval at
// another workstation: F5 on the planner and the main window's "Aktualisieren" make them known to
// the course list, the filters and the participant assignment the planner opens; the filters keep
// what was chosen.
TEST_F(KursplanerTest, RefreshKnowsPlacesAndLeadersEnteredMeanwhile)
{
    seedKurse();
    ScriptedDialogs dialogs;
    TFRAME_KURSUEBERSICHT_OSTRADEVCtrl* f = open();
    ASSERT_NE(f, nullptr);
    // Without an active window there is no focus widget, and the F5 key press below would have
    // nowhere to go.
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    f->SetDatum(D(2026, 3, 10));
    // The place filter is set before any refresh, so that keeping it can be checked after each
    // one.
    choose(f->ComboBox_Kursort, QStringLiteral("Halle 1"));
    ASSERT_EQ(liste(f), QStringList{QStringLiteral("Di 10:00 Rücken 12 Halle 1 Sommer, Eva")});

    // Both ways of refreshing run through the same steps, each with a leader and a place of its
    // own; data left from the first pass therefore cannot satisfy the second.
    const struct
    {
        const char* road;
        const char* id;
        const char* leiter;
        const char* ort;
        std::function<void()> refresh;
    } roads[] = {
        {"F5", "MA00000004", "Frühling, Lea", "Halle 3",
         [&] {
             // The key goes to the widget that really holds the focus after setFocus, which is
             // where a user's key press would arrive.
             f->OstraDevDbGrid_Kursliste->setFocus();
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
         }},
        {"Aktualisieren", "MA00000005", "Mai, Max", "Halle 4",
         [&] {
             // The toolbar's own button for the action is clicked, so this also fails if the
             // action is not on the toolbar.
             QWidget* button =
                 window->ActionToolBar_HFMenue_Standard->widgetForAction(window->Action_Refresh_View);
             ASSERT_NE(button, nullptr);
             QTest::mouseClick(button, Qt::LeftButton);
         }},
    };
    // Ids 1 and 2 are taken by SetUp; the two passes use 3 and 4, in step with the names Halle 3
    // and Halle 4.
    int ort = 3;
    for (const auto& r : roads) {
        SCOPED_TRACE(r.road);
        const QString leiter = QString::fromUtf8(r.leiter);
        // The display form is "Name_2, Name_1": from "Frühling, Lea" the part after the comma goes
        // into Name_1 and the part before it into Name_2.
        sql(QStringLiteral("INSERT INTO tab_mitarbeiter (Mitarbeiter_ID, Name_1, Name_2, KursleiterFlag) "
                           "VALUES ('%1', '%2', '%3', 1)")
                .arg(QLatin1String(r.id), leiter.section(QStringLiteral(", "), 1),
                     leiter.section(QStringLiteral(", "), 0, 0)));
        sql(QStringLiteral(
                "INSERT INTO tab_kursorte (Kursort_ID, Bezeichnung, Standort_ID) VALUES (%1, '%2', 1)")
                .arg(ort++)
                .arg(QLatin1String(r.ort)));
        // Written straight to the table, so the open planner gets no notice of it. The location
        // belongs in the condition, as location 2 has an interval with the same id.
        sql(QStringLiteral("UPDATE tab_kurs_serien SET Kursleiter_ID = '%1' WHERE Serien_ID = 'TM00000001' "
                           "AND Standort_ID = 1")
                .arg(QLatin1String(r.id)));
        r.refresh();
        EXPECT_EQ(liste(f), QStringList{QStringLiteral("Di 10:00 Rücken 12 Halle 1 ") + leiter});
        EXPECT_GE(f->ComboBox_Kursort->findText(QLatin1String(r.ort)), 0);
        // The refresh fills the filter lists anew, yet the chosen place and location have to
        // remain selected.
        EXPECT_EQ(f->ComboBox_Kursort->currentText(), QStringLiteral("Halle 1"));
        EXPECT_EQ(f->ComboBox_Standort->currentData().toInt(), 1);
        // Picking the new leader proves that the entry works as a filter and is not merely listed.
        choose(f->ComboBox_Kursleiter, leiter);
        EXPECT_EQ(liste(f), QStringList{QStringLiteral("Di 10:00 Rücken 12 Halle 1 ") + leiter});

        ASSERT_TRUE(
            f->ADOQuery_Kurstermine->Locate(QStringLiteral("Serien_ID"), QStringLiteral("TM00000001")));
        bool shown = false;
        WhenModal<TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN>([&](TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN& dlg) {
            shown = true;
            // The dialog's current interval is the one handed over by the planner; column 5 of its
            // grid is the place, column 6 the leader, who must be the one entered a moment ago.
            const int row = dlg.ADOQuery_Kursintervalle.RecNo() - 1;
            EXPECT_EQ(dlg.OstraDevDbGrid_Kursintervalle->CellPaint(row, 6).CellText, leiter);
            EXPECT_EQ(dlg.OstraDevDbGrid_Kursintervalle->CellPaint(row, 5).CellText,
                      QStringLiteral("Halle 1"));
            QTest::mouseClick(dlg.Button_Abbrechen, Qt::LeftButton);
        });
        QTest::mouseClick(f->findChild<QPushButton*>(QStringLiteral("Button_Edit_Kursteilnehmer")),
                          Qt::LeftButton);
        EXPECT_TRUE(shown);
        // The next pass gives the interval to another leader. With this pass's leader still chosen
        // the list would then be empty.
        choose(f->ComboBox_Kursleiter, QStringLiteral("-- Kursleiter auswählen --"));
    }
    EXPECT_TRUE(dialogs.Texts().isEmpty());
}

// A new user's first course on a fresh database: a place (entered in its table), a leader made
// on the staff page, a course by a double click on an empty slot with a weekly interval, seen in
// week and list, and a Rehasport customer added to its first date.
TEST_F(KursplanerTest, ANewUsersFirstCourseWithItsFirstParticipant)
{
    // Staff and places from SetUp are removed, so whatever is counted or offered below can only
    // come from this test's own input.
    sql(QStringLiteral("DELETE FROM tab_mitarbeiter"));
    sql(QStringLiteral("DELETE FROM tab_kursorte"));
    sql(QStringLiteral(
        "INSERT INTO tab_kursorte (Kursort_ID, Bezeichnung, Standort_ID) VALUES (1,'Gymnastikraum',1)"));
    ScriptedDialogs dialogs;

    window->LoadFrame_Mitarbeiter(QStringLiteral("0"));
    auto* staff = dynamic_cast<TFRAME_DEFAULT_MITARBEITER_FORM*>(window->ActiveFrame());
    ASSERT_NE(staff, nullptr);
    QTest::keyClicks(staff->DBEdit_Name_1, QStringLiteral("Eva"));
    QTest::keyClicks(staff->DBEdit_Name_2, QStringLiteral("Sommer"));
    staff->DBCheckBox_Kursleiter->click(); // "ist ein Kursleiter"
    staff->Action_SaveAllDataSets->trigger();
    // The leader must be stored before the planner is opened, since the course editor offers its
    // leaders from the table.
    ASSERT_EQ(count(QStringLiteral("tab_mitarbeiter WHERE KursleiterFlag = 1")), 1);

    TFRAME_KURSUEBERSICHT_OSTRADEVCtrl* f = open();
    ASSERT_NE(f, nullptr);
    f->SetDatum(D(2026, 3, 10));
    EXPECT_EQ(f->OstraDevPCPanel_Default->Caption(),
              QStringLiteral("Kurse - in der Woche vom Montag 09.03.2026 bis Sonntag 15.03.2026"));
    EXPECT_TRUE(f->OstraDevScheduler_Kursplan->Termine().empty());

    bool edited = false;
    WhenModal<TFORM_DLG_KURSTERMIN_EDIT>([&](TFORM_DLG_KURSTERMIN_EDIT& dlg) {
        edited = true;
        QTest::keyClicks(dlg.DBEdit_Bezeichnung, QStringLiteral("R"));
        // The umlaut is sent as an event of its own with key and text given explicitly; the three
        // calls together type "Rückenfit".
        QTest::sendKeyEvent(QTest::Click, dlg.DBEdit_Bezeichnung, Qt::Key_Udiaeresis, QStringLiteral("ü"),
                            Qt::NoModifier);
        QTest::keyClicks(dlg.DBEdit_Bezeichnung, QStringLiteral("ckenfit"));
        // The course is valid from 1 March, its interval from Tuesday 10 March. These values and
        // the times below are set explicitly, so the result does not depend on which slot the
        // double click hit.
        dlg.DBDateTimePicker_GueltigAb->setDate(QDate(2026, 3, 1));
        dlg.DBDateTimePicker_IntervallAb->setDate(QDate(2026, 3, 10));
        dlg.DBDateTimePicker_Beginn->setTime(QTime(17, 30));
        dlg.DBDateTimePicker_Ende->setTime(QTime(18, 15));
        // Each list holds exactly one entry, the place inserted and the leader typed above. As in
        // choose(), activated is emitted by hand because setCurrentIndex does not emit it.
        for (TDBLookupComboBox* box : {dlg.DBLookupComboBox_Kursort, dlg.DBLookupComboBox_Kursleiter}) {
            ASSERT_EQ(box->count(), 1);
            box->setCurrentIndex(0);
            emit box->activated(0);
        }
        // Closing with unsaved changes asks whether to save; the answer has to be waiting before
        // the button is clicked.
        dialogs.Answer(mrYes, "Änderungen Speichern?");
        QTest::mouseClick(dlg.Button_Schliessen, Qt::LeftButton);
    });
    // The week was just found to be without boxes, so the middle of the page is certain to be an
    // empty slot.
    QWidget* page = f->OstraDevScheduler_Kursplan->Page();
    QTest::mouseDClick(page, Qt::LeftButton, {}, page->rect().center());
    ASSERT_TRUE(edited);
    // The editor must not have complained about missing entries on the way.
    EXPECT_FALSE(dialogs.Texts().filter(QStringLiteral("Ergänzen")).size());
    EXPECT_EQ(boxes(f), QStringList{QStringLiteral("10.03. 17:30 Rückenfit")});
    // The 15 free places were not entered in the dialog; they are the default a new course gets.
    EXPECT_EQ(liste(f), QStringList{QStringLiteral("Di 17:30 Rückenfit 15 Gymnastikraum Sommer, Eva")});
    // A week later the date appears again, so the interval was stored as a weekly one.
    f->SetDatum(D(2026, 3, 17));
    EXPECT_EQ(liste(f), QStringList{QStringLiteral("Di 17:30 Rückenfit 15 Gymnastikraum Sommer, Eva")});

    // A customer with a Rehasport prescription joins the date.
    sql(QStringLiteral("INSERT INTO tab_kunden (Kunden_ID, StandortID, Name_1, Name_2, istAktiv) VALUES "
                       "('KN00000001',1,'Anna','Muster',1)"));
    sql(QStringLiteral(
        "INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, Anzahl, GueltigAb) "
        "VALUES ('RR00000001',1,'KN00000001',1,50,'2026-01-01')"));
    WhenModal<TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN>([&](TFORM_DLG_KURS_TEILNEHMER_ZUWEISUNGEN& dlg) {
        const int kind = dlg.ComboBox_Kategorie->findText(QStringLiteral("Rehabilitationssport (1)"));
        ASSERT_GE(kind, 0);
        dlg.ComboBox_Kategorie->setCurrentIndex(kind);
        // Lower case and only part of the name: the search must find Muster from "mus". The button
        // has to be enabled by then, as a click on a disabled one does nothing.
        QTest::keyClicks(dlg.Edit_Suche, QStringLiteral("mus"));
        ASSERT_TRUE(dlg.Button_Hinzufuegen->isEnabled());
        QTest::mouseClick(dlg.Button_Hinzufuegen, Qt::LeftButton);
        dialogs.Answer(mrYes, "Änderungen speichern?");
        QTest::mouseClick(dlg.Button_Schliessen, Qt::LeftButton);
    });
    QTest::mouseClick(f->findChild<QPushButton*>(QStringLiteral("Button_Edit_Kursteilnehmer")),
                      Qt::LeftButton);
    // One participant takes one place, 15 - 1 = 14, and the list shows it without a further
    // refresh.
    EXPECT_EQ(liste(f), QStringList{QStringLiteral("Di 17:30 Rückenfit 14 Gymnastikraum Sommer, Eva")});
    f->OstraDevChevronPanel_Kursteilnehmer->Expand();
    ASSERT_TRUE(f->ADOQuery_Kursteilnehmer->Active());
    EXPECT_EQ(f->ADOQuery_Kursteilnehmer->FieldByName(QStringLiteral("Kunde")).AsString(),
              QStringLiteral("Muster, Anna"));
    // Closing the dialogs must leave no row behind in systab_sperrtabelle.
    EXPECT_EQ(count(QStringLiteral("systab_sperrtabelle")), 0);
    dialogs.VerifyAllUsed();
}

// A fresh location without course places or course leaders: the planner's filters and the
// course editor's interval choices say what is missing and where it is set up, whole, instead of
// offering empty lists; once both are set up they say nothing.
TEST_F(KursplanerTest, EmptyPlaceAndLeaderChoicesSayWhereTheyAreSetUp)
{
    sql(QStringLiteral("DELETE FROM tab_mitarbeiter"));
    sql(QStringLiteral("DELETE FROM tab_kursorte"));
    // Two sentences divided by a line break, one for the places and one for the leaders. The break
    // is relied on below, where section() cuts out the second sentence alone.
    const QString both = QStringLiteral(
        "Für diesen Standort sind keine Kursorte eingetragen. Kursorte stehen in der Tabelle tab_kursorte "
        "(siehe docs/first-setup.md).\nKein Mitarbeiter ist als Kursleiter gekennzeichnet. Kennzeichnen Sie "
        "ihn unter „Mitarbeiter“ → „Übersicht Mitarbeiter“ mit „ist ein Kursleiter“.");
    // Shown and drawn whole: the label is as tall as its wrapped text.
    const auto shownWhole = [](QLabel* label) {
        QApplication::processEvents();
        return label->isVisible() && label->height() >= label->heightForWidth(label->width());
    };

    TFRAME_KURSUEBERSICHT_OSTRADEVCtrl* f = open();
    ASSERT_NE(f, nullptr);
    // The planner's filter keeps its entry for no choice even without places, whereas the editor's
    // lists below are really empty with a count of 0.
    EXPECT_EQ(f->ComboBox_Kursort->count(), 1);
    EXPECT_EQ(f->Label_Hinweis->text(), both);
    EXPECT_TRUE(shownWhole(f->Label_Hinweis));

    bool edited = false;
    WhenModal<TFORM_DLG_KURSTERMIN_EDIT>([&](TFORM_DLG_KURSTERMIN_EDIT& dlg) {
        edited = true;
        EXPECT_EQ(dlg.DBLookupComboBox_Kursort->count(), 0);
        EXPECT_EQ(dlg.DBLookupComboBox_Kursleiter->count(), 0);
        EXPECT_EQ(dlg.Label_Hinweis->text(), both);
        EXPECT_TRUE(shownWhole(dlg.Label_Hinweis));
        QTest::mouseClick(dlg.Button_Abbrechen, Qt::LeftButton);
    });
    QTest::mouseClick(f->findChild<QPushButton*>(QStringLiteral("Button_Neuer_Kurs")), Qt::LeftButton);
    EXPECT_TRUE(edited);

    // A place of the location: only the leader is missing, after the location is chosen again.
    sql(QStringLiteral(
        "INSERT INTO tab_kursorte (Kursort_ID, Bezeichnung, Standort_ID) VALUES (1,'Gymnastikraum',1)"));
    // The location is already selected, so its index does not change; the activated signal sent by
    // choose() is what makes the planner read places and leaders again.
    choose(f->ComboBox_Standort, QStringLiteral("Standort 1"));
    EXPECT_EQ(f->Label_Hinweis->text(), both.section(QLatin1Char('\n'), 1));
    sql(QStringLiteral("INSERT INTO tab_mitarbeiter (Mitarbeiter_ID, Name_1, Name_2, KursleiterFlag) VALUES "
                       "('MA00000001','Eva','Sommer',1)"));
    choose(f->ComboBox_Standort, QStringLiteral("Standort 1"));
    EXPECT_FALSE(f->Label_Hinweis->isVisible());
    // Reset, since the flag is still true from the first dialog and would hide that the second one
    // never opened.
    edited = false;
    WhenModal<TFORM_DLG_KURSTERMIN_EDIT>([&](TFORM_DLG_KURSTERMIN_EDIT& dlg) {
        edited = true;
        EXPECT_FALSE(dlg.Label_Hinweis->isVisible());
        QTest::mouseClick(dlg.Button_Abbrechen, Qt::LeftButton);
    });
    QTest::mouseClick(f->findChild<QPushButton*>(QStringLiteral("Button_Neuer_Kurs")), Qt::LeftButton);
    EXPECT_TRUE(edited);
}

// The planner opens at the hour of today's first course, the early course's caption readable at
// its top (a course that is over is grey); a day without courses opens at the first course of the
// week, a week without any at the current hour.
TEST_F(KursplanerTest, ThePlannerOpensAtTheFirstCourseOfTheDay)
{
    seedKurse();
    // A second course with a single date on Tuesday 10 March from minute 450 to 510, that is 07:30
    // to 08:30. It makes Tuesday's first course earlier than Monday's, which only has 18:00.
    sql(QStringLiteral("INSERT INTO tab_kurse (Kurs_ID, Standort_ID, Bezeichnung, GueltigAb, GueltigBis, "
                       "MaxTeilnehmer) VALUES ('KL00000002',1,'Wirbelsäulengymnastik','2026-03-01',"
                       "'2026-03-31',12)"));
    sql(QStringLiteral("INSERT INTO tab_kurse_termine (Termin_ID, Standort_ID, Kurs_ID, Datum, Zeit_Start, "
                       "Zeit_Ende) VALUES ('KT00000002',1,'KL00000002','2026-03-10',450,510)"));
    window->resize(1024, 768);
    const struct
    {
        const char* now;
        int hour;
        const char* first; // the box at the top, its caption read: "dd.mm. hh:nn"; none: no course
    } cases[] = {
        {"2026-03-10 10:00:00", 7, "10.03. 07:30"},  // 07:30, 10:00 and 18:00 today
        {"2026-03-09 10:00:00", 18, "09.03. 18:00"}, // today's only course, the week's are earlier
        {"2026-03-12 10:00:00", 7, "10.03. 07:30"},  // none today
        {"2026-04-07 10:00:00", 10, nullptr},        // none this week
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.now);
        const QDateTime now = QDateTime::fromString(QString::fromLatin1(c.now), Qt::ISODate);
        FakeClock clock(FromQDateTime(now));
        // The fake clock covers the program, the session variable the database's NOW(); both must
        // name the same moment. It is set on the data module's connection because it holds for
        // that one session only.
        dm.ADOConnection.ExecSQL(QStringLiteral("SET timestamp = UNIX_TIMESTAMP('%1')").arg(c.now));
        // Opened after both clocks are set, as the starting hour is chosen when the planner opens.
        TFRAME_KURSUEBERSICHT_OSTRADEVCtrl* f = open();
        ASSERT_NE(f, nullptr);
        QCoreApplication::processEvents();
        TOstraDevScheduler& s = *f->OstraDevScheduler_Kursplan;
        if (!c.first) {
            EXPECT_TRUE(s.Termine().empty());
            EXPECT_EQ(s.HourFromScroll(), c.hour);
        }
        // Without an expected course there is nothing to find. Otherwise the flag makes sure the
        // loop met the box, as its checks would be skipped without a trace.
        bool found = !c.first;
        for (TOstraDevSchedulerItem* box : s.Termine()) {
            const TOstraDevTerminData& d = box->TerminData();
            if (!c.first || FormatDateTime(QStringLiteral("dd.mm. hh:nn"),
                                           d.Termin_Datum + d.Termin_Beginn) != QLatin1String(c.first))
                continue;
            found = true;
            EXPECT_EQ(HourOf(d.Termin_Beginn), c.hour);
            // The caption's first letters lie in the planner's view, drawn apart from the box.
            QWidget* view = s.ScrollBox()->viewport();
            // A strip at the start of the caption, at most 40 by 12 pixels and set in from the
            // box's edge, in viewport coordinates. If the planner had scrolled past the box, the
            // strip would lie outside the view.
            const QRect caption(box->mapTo(view, QPoint(4, 2)), QSize(std::min(box->width() - 8, 40), 12));
            EXPECT_TRUE(view->rect().contains(caption));
            const QImage image = view->grab().toImage();
            // Counts pixels that stand out from the box's base colour by a contrast of at least 3.
            // A caption that is missing, covered or nearly the colour of the box leaves too few;
            // ten are enough to tell drawn letters from a blank strip.
            int ink = 0;
            for (int y = caption.top(); y <= caption.bottom(); ++y)
                for (int x = caption.left(); x <= caption.right(); ++x)
                    if (image.rect().contains(x, y) &&
                        ContrastRatio(FromQColor(image.pixelColor(x, y)), box->BaseColor()) >= 3)
                        ++ink;
            EXPECT_GE(ink, 10);
        }
        EXPECT_TRUE(found);
        // The starting hour is chosen on opening, so each case needs a new frame. Deferred
        // deletions are delivered explicitly because the test never returns to an event loop that
        // would do it, and the old frame could otherwise still be found by its name.
        window->ActiveFrameManager()->CloseFrame(f);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A course of a long name in the week at the main window's first size: its box ends the name in
// "…" and shows it whole on a hover; a box that shows its whole name has no hover of its own.
TEST_F(KursplanerTest, ABoxShowsALongCourseNameWholeOnAHover)
{
    seedKurse();
    const QString name = QStringLiteral("Rehasport Orthopädie Wirbelsäule Gruppe 2 (Anfänger)");
    // Both intervals of location 1 belong to this course, so each of the week's three boxes
    // carries the long name.
    sql(QStringLiteral("UPDATE tab_kurse SET Bezeichnung = '%1' WHERE Standort_ID = 1").arg(name));
    window->resize(1000, 730);
    ScriptedDialogs dialogs;
    TFRAME_KURSUEBERSICHT_OSTRADEVCtrl* f = open();
    ASSERT_NE(f, nullptr);
    f->SetDatum(D(2026, 3, 10));
    QCoreApplication::processEvents();
    TOstraDevScheduler& s = *f->OstraDevScheduler_Kursplan;
    ASSERT_FALSE(s.Termine().empty());
    for (TOstraDevSchedulerItem* box : s.Termine()) {
        ASSERT_EQ(box->TerminData().DisplayText, name);
        box->repaint();
        // Checks the premise, measured in bold: the name must be wider than the box, otherwise the
        // caption would not be cut and the hover would prove nothing.
        QFont bold = box->font();
        bold.setBold(true);
        ASSERT_GT(QFontMetrics(bold).horizontalAdvance(name), box->width()) << "the box shows the name whole";
        QToolTip::hideText();
        const QPoint at = box->rect().center();
        // The help event is sent directly to the box instead of waiting for the mouse to rest on
        // it. sendEvent returns after the box has handled it, so the tip can be checked at once.
        QHelpEvent help(QEvent::ToolTip, at, box->mapToGlobal(at));
        QCoreApplication::sendEvent(box, &help);
        EXPECT_TRUE(QToolTip::isVisible());
        EXPECT_EQ(QToolTip::text(), name);
        QToolTip::hideText();
    }
}

} // namespace
