// A new user's first steps with the staff calendar on a fresh database: a calendar, read rights
// for a colleague, a weekly series, one occurrence moved, the series changed from the fifth
// occurrence on and then ended; the colleague sees it and may not change it.
// With QV_WALK_SHOTS set to a folder, pictures of the window are saved there along the way.
#include "calendar/form_kalender_edit.h"
#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevdatetimeedit.h"
#include "framefixture.h"
#include "support/scripteddialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

// Drives one calendar window by mouse and keyboard and reads the outcome from its tree, its
// appointment boxes and a few database values. The steps build on each other: calendar, series,
// moved occurrence, cut and end each leave the state the next one expects, so none can be dropped
// or reordered alone. Handling for a modal dialog is handed to whenModal before the click that
// opens it, and answers to message boxes are queued before the action that asks. VerifyAllUsed
// then makes sure that the questions really came.
class WalkTest : public KalenderFrameTest
{
protected:
    void shot(const QString& name) { shotOf(window.get(), name); }
    // Static and open to any widget, so that dialog handlers without access to the fixture can
    // call it too. Without a folder nothing is drawn.
    static void shotOf(QWidget* widget, const QString& name)
    {
        const QString folder = qEnvironmentVariable("QV_WALK_SHOTS");
        if (!folder.isEmpty())
            widget->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    // Clicks the action's button instead of triggering the action, so the action must really be on
    // the toolbar. A failed ASSERT leaves only this helper, not the test that called it.
    static void press(QToolBar* bar, QAction* action)
    {
        QWidget* button = bar->widgetForAction(action);
        ASSERT_NE(button, nullptr) << action->text().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    static void week(TFRAME_Kalender_MA* frame, TDateTime day)
    {
        frame->OstraDevMonthCalendar_MA->SetCalDate(day);
    }
};

TEST_F(WalkTest, ACalendarASeriesItsChangesAndAColleagueWhoMayOnlyRead)
{
    ScriptedDialogs dialogs;
    TFRAME_Kalender_MA* frame = open(D(2025, 3, 3));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(tree()->topLevelItemCount(), 0);
    shot(QStringLiteral("01-leer"));

    // A calendar, and "Lesen" for Jan.
    whenModal<TFORM_KALENDER_EDIT>([&](TFORM_KALENDER_EDIT& dlg) {
        // The calendar is saved under its title first and then opened for editing again; only
        // after that is the row for the colleague added.
        QTest::mouseClick(dlg.Button_Neu, Qt::LeftButton);
        QTest::keyClicks(dlg.DBEdit_Titel, QStringLiteral("Praxis"));
        QTest::mouseClick(dlg.Button_Speichern, Qt::LeftButton);
        QTest::mouseClick(dlg.Button_Bearbeiten, Qt::LeftButton);
        dlg.PageControl->setCurrentIndex(1);
        QTest::mouseClick(dlg.Button_Hinzufuegen, Qt::LeftButton);
        auto* grantee = qobject_cast<QComboBox*>(dlg.Grid_Berechtigungen->cellWidget(0, 0));
        ASSERT_NE(grantee, nullptr);
        const int jan = grantee->findText(QStringLiteral("Winter, Jan"));
        grantee->setCurrentIndex(jan);
        // Qt sends activated only when a user chooses an entry, not after setCurrentIndex, so the
        // choice is announced by hand.
        emit grantee->activated(jan);
        shotOf(&dlg, QStringLiteral("01b-kalender-einstellungen"));
        QTest::mouseClick(dlg.Button_Speichern, Qt::LeftButton);
        QTest::mouseClick(dlg.Button_Schliessen, Qt::LeftButton);
    });
    press(frame->ToolBar_Kalender, frame->Action_Kalender_Einstellungen);
    EXPECT_EQ(treeTexts(), (QStringList{"Sommer, Eva", "  Praxis"}));
    // The dialog handler chose only the person; the 1 is what a newly added row carries.
    EXPECT_EQ(value(QStringLiteral("SELECT CONCAT_WS('|',Berechtigter_Mitarbeiter,Berechtigungen) FROM "
                                   "tab_mitarbeiter_kalender_berechtigungen")),
              QStringLiteral("MA00000002|1"));
    click(QStringLiteral("Praxis"));

    // A weekly series on Mondays at 9:00.
    whenModal<TFORM_DLG_Termin>([](TFORM_DLG_Termin& dlg) {
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Neuer Termin..."));
        // Typing then replaces whatever title the new appointment starts with.
        dlg.DBEdit_Bezeichnung->selectAll();
        QTest::keyClicks(dlg.DBEdit_Bezeichnung, QStringLiteral("Teamrunde"));
        dlg.OstraDevMonthCalendar_Datum->SetCalDate(EncodeDate(2025, 3, 3));
        dlg.DateTimePicker_Von->setTime(QTime(9, 0));
        dlg.DateTimePicker_Bis->setTime(QTime(10, 0));
        QTest::mouseClick(dlg.CheckBox_Wiederholung, Qt::LeftButton);
        dlg.ComboBox_Intervall->setCurrentIndex(1);
        shotOf(&dlg, QStringLiteral("01c-termin"));
        QTest::mouseClick(dlg.Button_Speichern, Qt::LeftButton);
    });
    press(frame->ToolBar_Kalender, frame->Action_Neuer_Termin);
    EXPECT_EQ(boxes(frame), QStringList{"03.03. 09:00 Teamrunde"});
    shot(QStringLiteral("02-serie"));

    // The second occurrence dragged by the mouse one day on, to Tuesday.
    week(frame, D(2025, 3, 10));
    TOstraDevSchedulerItem* second = box(frame, QStringLiteral("Teamrunde"), D(2025, 3, 10));
    ASSERT_NE(second, nullptr);
    const QPoint grip(second->width() / 2, 10);
    QTest::mousePress(second, Qt::LeftButton, {}, grip);
    // One column is one day, so this width carries the box from Monday the 10th to Tuesday the
    // 11th.
    QTest::mouseMove(second, grip + QPoint(frame->OstraDevScheduler_MA->DaysColWidth(), 0));
    // The box moved with the mouse, which now stands where it was pressed on the box.
    QTest::mouseRelease(second, Qt::LeftButton, {}, grip);
    EXPECT_EQ(boxes(frame), QStringList{"11.03. 09:00 Teamrunde"});
    EXPECT_TRUE(second->IsBrokenSerieTermin);
    // The same box is expected again after reloading, so the move must have outlasted the drag.
    // The pointer to the old box isn't used past this point.
    frame->ReloadTermine();
    EXPECT_EQ(boxes(frame), QStringList{"11.03. 09:00 Teamrunde"});
    shot(QStringLiteral("03-verschoben"));

    // From the fifth occurrence on at 10:00.
    week(frame, D(2025, 3, 31));
    // Counted from 3 March: 3, 10, 17, 24, 31. The moved second occurrence still counts.
    TOstraDevSchedulerItem* fifth = box(frame, QStringLiteral("Teamrunde"), D(2025, 3, 31));
    ASSERT_NE(fifth, nullptr);
    whenModal<TFORM_DLG_Termin>([&](TFORM_DLG_Termin& dlg) {
        EXPECT_EQ(dlg.windowTitle(),
                  QStringLiteral("Termin bearbeiten... (Dieser Termin ist Teil einer Serie)"));
        dlg.DateTimePicker_Von->setTime(QTime(10, 0));
        dlg.DateTimePicker_Bis->setTime(QTime(11, 0));
        // Both questions come during the click on save, so the answers must be ready in this
        // order. No means the series rather than the single appointment, and the warning then has
        // to be confirmed.
        dialogs.Answer(mrNo, "Möchten Sie nur diesen einen Termin oder die Serie ändern?");
        dialogs.Answer(mrYes, mtWarning, "Sind Sie sicher, dass die Serie geändert werden soll?");
        QTest::mouseClick(dlg.Button_Speichern, Qt::LeftButton);
    });
    QTest::mouseDClick(fifth, Qt::LeftButton, {}, QPoint(fifth->width() / 2, 10));
    dialogs.VerifyAllUsed();
    EXPECT_EQ(boxes(frame), QStringList{"31.03. 10:00 Teamrunde"});
    // The week before must keep 09:00: the change applies from the chosen occurrence on, not to
    // the whole series.
    week(frame, D(2025, 3, 24));
    EXPECT_EQ(boxes(frame), QStringList{"24.03. 09:00 Teamrunde"});
    shot(QStringLiteral("04-geaendert"));

    // Ended from 14 April on.
    week(frame, D(2025, 4, 14));
    TOstraDevSchedulerItem* end = box(frame, QStringLiteral("Teamrunde"), D(2025, 4, 14));
    ASSERT_NE(end, nullptr);
    end->setFocus();
    // No again stands for the series: it ends here, so 14 April goes while 7 April stays.
    dialogs.Answer(mrNo, "Möchten Sie nur diesen einen Termin löschen oder die Serie beenden?");
    QTest::keyClick(end, Qt::Key_Delete);
    dialogs.VerifyAllUsed();
    EXPECT_TRUE(boxes(frame).isEmpty());
    week(frame, D(2025, 4, 7));
    EXPECT_EQ(boxes(frame), QStringList{"07.04. 10:00 Teamrunde"});
    // Switches to the month view; from here on, setting a date selects its month.
    QTest::mouseClick(frame->ButtonGroup_ViewMode->button(3), Qt::LeftButton);
    week(frame, D(2025, 3, 1));
    // The moved occurrence stands on the 11th, with nothing left on the 10th, and only the 31st
    // has the new time.
    EXPECT_EQ(boxes(frame),
              (QStringList{"03.03. 09:00 Teamrunde", "11.03. 09:00 Teamrunde", "17.03. 09:00 Teamrunde",
                           "24.03. 09:00 Teamrunde", "31.03. 10:00 Teamrunde"}));
    shot(QStringLiteral("05-monat"));
    // Saving, dragging and deleting must not leave a lock behind.
    EXPECT_EQ(count(QStringLiteral("systab_sperrtabelle")), 0);

    // Jan sees Eva's calendar and its appointments, and may change none of them.
    setUser(3, QStringLiteral("MA00000002"));
    QTest::mouseClick(window->ButtonGroup_Arbeitsplatz->button(1), Qt::LeftButton);
    EXPECT_EQ(treeTexts(), (QStringList{"Sommer, Eva", "  Praxis [x]"}));
    EXPECT_EQ(boxes(frame).size(), 5);
    TOstraDevSchedulerItem* read = box(frame, QStringLiteral("Teamrunde"), D(2025, 3, 31));
    ASSERT_NE(read, nullptr);
    dialogs.Answer(mrOk, "Keine Rechte zum Bearbeiten des Termins!");
    // Called directly, without mouse or key, so the refusal must come from the handlers
    // themselves.
    frame->OstraDevScheduler_MA->OnTerminDblClick(read);
    dialogs.Answer(mrOk, "Keine Rechte zum Löschen des Termins!");
    frame->OstraDevScheduler_MA->ExTerminDelete(read);
    dialogs.VerifyAllUsed();
    // Still the five of March: the refused deletion took nothing away.
    EXPECT_EQ(boxes(frame).size(), 5);
    shot(QStringLiteral("06-kollege"));
}

} // namespace
