// A new user's way through the course assignment: from the customer record to the course planner
// and to the end of the assignment when the prescription is finished.
#include "checkin/checkinmodules.h"
#include "checkin/courses/form_dlg_kurszuweisung.h"
#include "checkin/courses/frame_kursuebersicht.h"
#include "components/grid/ostradevdbgrid.h"
#include "components/panels/ostradevchevronpanel.h"
#include "customers/record/kurszuordnunghook.h"
#include "customers/recordfixture.h"
#include "support/scripteddialogs.h"
#include "support/whenmodal.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Works in the record fixture's window and database with the check-in modules added, so one test
// can go from the customer record to the course planner. The stored rows are read back by SQL and
// compared apart from what the forms display.
class KurszuweisungWalkTest : public RecordTest
{
protected:
    void SetUp() override
    {
        RecordTest::SetUp();
        RegisterCheckinModules();
    }
    void TearDown() override
    {
        // The assignment services outlive the fixture, so they are set back to an empty value
        // before the base tears down. Otherwise entries made during this test would still be there
        // for the next one.
        KurszuordnungServices() = {};
        RecordTest::TearDown();
    }
    static void exec(const QString& sql) { Conn().ExecSQL(sql); }
    // Fixes the clock of this one database connection: MySQL takes NOW() and CURDATE() from the
    // session variable timestamp. It stands at noon of the day until the next call; the program's
    // own clock is not changed.
    void setToday(const char* day)
    {
        dm.ADOConnection.ExecSQL(
            QStringLiteral("SET timestamp = UNIX_TIMESTAMP('%1 12:00:00')").arg(QLatin1String(day)));
    }
    // Triggers the planner's action on each call, then looks the frame up by name. The cast gives
    // null if the component found is of another type, so the caller has to check the result.
    TFRAME_KURSUEBERSICHT_OSTRADEVCtrl* planner()
    {
        window->WindowAction(QStringLiteral("Action_ShowKursplan"))->trigger();
        return dynamic_cast<TFRAME_KURSUEBERSICHT_OSTRADEVCtrl*>(
            window->ActiveFrameManager()->FindComponent(QStringLiteral("FRAME_KURSUEBERSICHT")));
    }
    // Walks the participant query from its first row and leaves it at the end. A closed query
    // gives an empty list, just like a day without participants.
    static QStringList teilnehmer(TFRAME_KURSUEBERSICHT_OSTRADEVCtrl* f)
    {
        QStringList out;
        TADOQuery& q = *f->ADOQuery_Kursteilnehmer;
        if (!q.Active())
            return out;
        for (q.First(); !q.Eof(); q.Next())
            out << q.FieldByName(QStringLiteral("Kunde")).AsString();
        return out;
    }
};

TEST_F(KurszuweisungWalkTest, FromTheCustomerRecordToThePlannerAndTheEndOfThePrescription)
{
    setToday("2026-03-10");
    addKunde(QStringLiteral("KN00000001"), 1, QStringLiteral("Max"), QStringLiteral("Mann"));
    exec(QStringLiteral("INSERT INTO tab_kurse (Kurs_ID, Standort_ID, Bezeichnung, GueltigAb, MaxTeilnehmer) "
                        "VALUES ('KL00000001', 1, 'Rückenfit', '2026-01-01', 15)"));
    // The series starts on Tuesday 3 March, one week before the fixed today, so 10, 17 and 24
    // March all fall on its weekday.
    exec(QStringLiteral(
        "INSERT INTO tab_kurs_serien (Serien_ID, Standort_ID, Kurs_ID, GueltigAb, Zeit_Start, "
        "Zeit_Ende, SerieIntervall) VALUES ('TM00000001', 1, 'KL00000001', '2026-03-03', 1050, "
        "1095, 2)"));
    exec(QStringLiteral("INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, Anzahl, "
                        "Ausstellungsdatum, GueltigAb, GueltigBis, FormVersion) VALUES ('RR00000001', 1, "
                        "'KN00000001', 1, 50, '2026-03-01', '2026-03-01', '2027-08-31', 2)"));

    TFRAME_Kundenstammdaten_OstraDevCtrl* record = open(QStringLiteral("KN00000001"));
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(record->Load_KundeRezepte(QStringLiteral("KN00000001")));
    window->resize(1280, 960);
    window->show();
    record->PageControl_Kunde->setTabVisible(
        record->PageControl_Kunde->indexOf(record->TabSheet_Kunde_Rezepte), true);
    record->PageControl_Kunde->setTabEnabled(
        record->PageControl_Kunde->indexOf(record->TabSheet_Kunde_Rezepte), true);
    record->PageControl_Kunde->setCurrentWidget(record->TabSheet_Kunde_Rezepte);
    // Keyboard focus takes effect only in an active window, so the activation is processed before
    // the grid is given the focus.
    window->activateWindow();
    QCoreApplication::processEvents();
    record->OstraDevDbGrid_Rezepte_Aktuell->setFocus();
    QCoreApplication::processEvents();
    // The menu is not opened; sending its signal by hand runs whatever is connected to it before
    // the action's state is checked.
    emit record->PopupMenu_Frame_Context->aboutToShow();
    ASSERT_TRUE(record->Action_Load_DLGKuzu->isEnabled());

    // "Kurszuordnung vornehmen": today's Tuesday course, assigned and closed.
    bool shown = false;
    // Has to be set up before the trigger below, which returns only once the modal dialog is
    // closed. The flag proves that the dialog came up and these checks ran.
    WhenModal<TFORM_DLG_KURSZUWEISUNG>([&](TFORM_DLG_KURSZUWEISUNG& dlg) {
        shown = true;
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Kurszuordnung(en) - Mann Max"));
        TOstraDevDbGrid& dates = *dlg.OstraDevDbGrid_Kursintervalle;
        EXPECT_EQ(dates.CellPaint(0, 3).CellText, QStringLiteral("Rückenfit"));
        // CellRect takes the column first and counts the fixed rows, so the first data row is
        // FixedRows(), while CellPaint above calls the same row 0.
        const QRect cell = dates.CellRect(dates.GridColOfColumn(3), dates.FixedRows());
        QTest::mouseClick(dates.viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseClick(dlg.Button_NeueKurszuordnung, Qt::LeftButton);
        QTest::mouseClick(dlg.Button_Schliessen, Qt::LeftButton);
    });
    record->Action_Load_DLGKuzu->trigger();
    ASSERT_TRUE(shown);
    // CONCAT_WS skips NULL values; IFNULL turns the open end into a visible '-'.
    EXPECT_EQ(
        value(QStringLiteral("SELECT CONCAT_WS('|', RKV_ID, Serien_ID, GueltigAb, IFNULL(GueltigBis, '-')) "
                             "FROM tab_kurse_zuordnungen")),
        QStringLiteral("RR00000001|TM00000001|2026-03-10|-"));
    // The record's course list shows it.
    TADOQuery& kuzu = *record->ADOQuery_Kunde_Kurszuordnungen;
    ASSERT_TRUE(kuzu.Active());
    ASSERT_EQ(kuzu.RecordCount(), 1);
    EXPECT_EQ(kuzu.FieldByName(QStringLiteral("Bezeichnung")).AsString(), QStringLiteral("Rückenfit"));

    // The planner lists him on the Tuesday and a week later.
    TFRAME_KURSUEBERSICHT_OSTRADEVCtrl* f = planner();
    ASSERT_NE(f, nullptr);
    f->OstraDevChevronPanel_Kursteilnehmer->Expand();
    for (const TDateTime day : {EncodeDate(2026, 3, 10), EncodeDate(2026, 3, 17)}) {
        f->SetDatum(day);
        EXPECT_EQ(teilnehmer(f), QStringList{QStringLiteral("Mann, Max")});
    }

    // He came on both Tuesdays; on 24 March the prescription is finished: the assignment ends on
    // his last visit and the planner no longer lists him.
    exec(QStringLiteral(
        "INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, Leistung) VALUES "
        "('BV00000001', 1, 'RR00000001', '2026-03-10 17:30', 2), "
        "('BV00000002', 1, 'RR00000001', '2026-03-17 17:30', 2)"));
    setToday("2026-03-24");
    exec(QStringLiteral("UPDATE tab_rezepte SET istFertig = 1 WHERE Rezept_ID = 'RR00000001'"));
    // The UPDATE above only sets the flag, so the assignment is ended by this explicit call.
    EXPECT_TRUE(BeendeKurszuordnungen(QStringLiteral("RR00000001"), 1));
    EXPECT_EQ(
        value(QStringLiteral("SELECT CONCAT_WS('|', GueltigAb, GueltigBis) FROM tab_kurse_zuordnungen")),
        QStringLiteral("2026-03-10|2026-03-17"));
    f->SetDatum(EncodeDate(2026, 3, 24));
    EXPECT_TRUE(teilnehmer(f).isEmpty());
    // Going back to a day inside the ended period shows that the empty list on the 24th comes from
    // the new end date and not from a planner that no longer loads.
    f->SetDatum(EncodeDate(2026, 3, 17));
    EXPECT_EQ(teilnehmer(f), QStringList{QStringLiteral("Mann, Max")});
}

} // namespace
