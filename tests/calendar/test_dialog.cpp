// The appointment dialog: employees and calendars by rights, the checks, the series controls,
// the description counter and the reminder.
#include "calendar/terminserie.h"
#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevdatetimeedit.h"
#include "framefixture.h"
#include "support/berlintime.h"
#include "support/scripteddialogs.h"
#include "support/typeover.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

class DialogTest : public KalenderFrameTest
{
protected:
    void SetUp() override
    {
        KalenderFrameTest::SetUp();
        sql(QStringLiteral(
            "INSERT INTO tab_mitarbeiter_kalender (Kalender_ID, Mitarbeiter_ID, Titel, Farbe) VALUES "
            "('KA00000001','MA00000001','Praxis',43367),('KA00000002','MA00000002','Kurse',1026992)"));
        // Eva may create in Jan's calendar.
        sql(QStringLiteral(
            "INSERT INTO tab_mitarbeiter_kalender_berechtigungen VALUES ('KA00000002','MA00000001',5)"));
        // A weekly series from 3 March 2025 at 10:00 with a reminder at 9:30, cut on 17 March
        // (its second segment runs open-ended); and a single appointment at 00:30 on 11 March
        // whose reminder is 23:30 the day before.
        sql(QStringLiteral(
            "INSERT INTO tab_termine (Termin_ID,Source_ID,Datum,Zeit_Start,Zeit_Ende,NextRemember) VALUES "
            "('TM00000001','ST','2025-03-03',600,660,'2025-03-03 09:30:00'),"
            "('TM00000002','ST','2025-03-17',600,660,NULL),"
            "('TM00000003','KA','2025-03-11',30,90,'2025-03-10 23:30:00')"));
        sql(QStringLiteral(
            "INSERT INTO tab_kalender_termine (Termin_ID,Kalender_ID,Bezeichnung,Beschreibung) VALUES "
            "('TM00000001','KA00000001','Team','Wochenrunde'),('TM00000002','KA00000001','Team',''),"
            "('TM00000003','KA00000001','Nachtdienst','')"));
        sql(QStringLiteral(
            "INSERT INTO tab_termine_serien VALUES ('ST00000001','TM00000001','2025-03-03','2025-03-16',2),"
            "('ST00000001','TM00000002','2025-03-17',NULL,2)"));
    }

    static TOstraDevTerminData neu(TDateTime day, int start, int end)
    {
        TOstraDevTerminData d;
        d.Source_ID = QStringLiteral("KA");
        d.Termin_Datum = day;
        d.Termin_Beginn = TimeOfMinutes(start);
        d.Termin_Ende = TimeOfMinutes(end);
        return d;
    }
    static TOstraDevTerminData occurrence(const QString& master, int pos, TDateTime day)
    {
        TOstraDevTerminData d = neu(day, 600, 660);
        d.Termin_ID = master;
        d.Source_ID = QStringLiteral("ST");
        d.Serien_ID = QStringLiteral("ST00000001");
        d.SeriePos = pos;
        d.SerieTermin_ID = master;
        return d;
    }
    std::unique_ptr<TFORM_DLG_Termin> dialog(const TOstraDevTerminData& d, TDLGTerminMode mode)
    {
        return std::make_unique<TFORM_DLG_Termin>(window.get(), &dm.ADOConnection, d, mode);
    }
    static QStringList employees(const TFORM_DLG_Termin& dlg)
    {
        QStringList out;
        for (int i = 0; i < dlg.DBLookupComboBox_Mitarbeiter->count(); ++i)
            out << dlg.DBLookupComboBox_Mitarbeiter->itemText(i);
        return out;
    }
    static QString remember(const TFORM_DLG_Termin& dlg)
    {
        return FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn"), dlg.TerminQuery.NextRemember);
    }
};

TEST_F(DialogTest, TheChecksShowEveryFailureInOneMessage)
{
    const struct
    {
        int start, end;
        bool accepted;
    } times[] = {{600, 605, true}, {600, 604, false}, {600, 600, false}, {600, 540, false}};
    for (const auto& t : times) {
        SCOPED_TRACE(t.end);
        auto dlg = dialog(neu(D(2025, 3, 4), t.start, t.end), dtmNew);
        EXPECT_EQ(dlg->SelectedKalenderID(), QStringLiteral("KA00000001"));
        ScriptedDialogs dialogs;
        if (!t.accepted)
            dialogs.Answer(mrOk,
                           QStringLiteral("Terminbeginn muss mindestens 5 Minuten vor dem Ende liegen!"));
        dlg->Button_SpeichernClick();
        dialogs.VerifyAllUsed();
        EXPECT_EQ(dlg->result() == QDialog::Accepted, t.accepted);
    }

    // No title and no calendar (the employee box on "- Auswahl -"): both in one message.
    auto dlg = dialog(neu(D(2025, 3, 4), 600, 660), dtmNew);
    EXPECT_EQ(employees(*dlg), (QStringList{"- Auswahl -", "Sommer, Eva", "Winter, Jan"}));
    dlg->SelectMitarbeiter(QStringLiteral("-1"));
    dlg->LoadKalenderAuswahl();
    dlg->DBEdit_Bezeichnung->clear();
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, mtError,
                   QRegularExpression(QStringLiteral(
                       "^Es wurde kein Kalender ausgewählt!\nEine Bezeichnung ist erforderlich!$")));
    dlg->Button_SpeichernClick();
    // A series that ends before the appointment.
    dlg->SelectMitarbeiter(QStringLiteral("MA00000002"));
    dlg->LoadKalenderAuswahl();
    EXPECT_EQ(dlg->SelectedKalenderID(), QStringLiteral("KA00000002"));
    dlg->DBEdit_Bezeichnung->setText(QStringLiteral("Kurs"));
    dlg->CheckBox_Wiederholung->click();
    dlg->DateTimePicker_SerieBis->setDate(QDate(2025, 3, 3));
    dialogs.Answer(mrOk, "Terminbeginn liegt hinter dem Serienende!");
    dlg->Button_SpeichernClick();
    dialogs.VerifyAllUsed();
    dlg->DateTimePicker_SerieBis->setDate(QDate(2025, 3, 4));
    dlg->ComboBox_Intervall->setCurrentIndex(1);
    dlg->Button_SpeichernClick();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_TRUE(dlg->SerienTerminChecked);
    EXPECT_EQ(dlg->TerminQuery.SerieIntervall, siWoechentlich);
    EXPECT_EQ(dlg->TerminQuery.Kalender_ID, QStringLiteral("KA00000002"));
}

// Without a calendar to write into, the dialog says so when it opens and again at "Speichern",
// naming where calendars are made; with one it says nothing of the kind.
TEST_F(DialogTest, AUserWithoutCalendarsIsToldSo)
{
    EXPECT_TRUE(KeinKalenderText().contains(QStringLiteral("unter „Kalender-Einstellungen“")));
    auto with = dialog(neu(D(2025, 3, 4), 600, 660), dtmNew);
    with->show();
    EXPECT_FALSE(with->Label_KeinKalender->isVisible());

    setUser(4, QStringLiteral("MA00000003"));
    auto dlg = dialog(neu(D(2025, 3, 4), 600, 660), dtmNew);
    dlg->show();
    EXPECT_EQ(employees(*dlg), QStringList{"- Auswahl -"});
    EXPECT_TRUE(dlg->ADOQuery_Kalender->IsEmpty());
    EXPECT_TRUE(dlg->Label_KeinKalender->isVisible());
    EXPECT_EQ(dlg->Label_KeinKalender->text(), KeinKalenderText());
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, mtError, KeinKalenderText());
    dlg->Button_SpeichernClick();
    dialogs.VerifyAllUsed();
    EXPECT_NE(dlg->result(), QDialog::Accepted);
}

TEST_F(DialogTest, AnOccurrenceShowsItsOwnDayAndTheSeriesEnd)
{
    // The fourth occurrence, in the open second segment.
    auto dlg = dialog(occurrence(QStringLiteral("TM00000002"), 1, D(2025, 3, 24)), dtmEdit);
    dlg->show();
    EXPECT_EQ(dlg->windowTitle(),
              QStringLiteral("Termin bearbeiten... (Dieser Termin ist Teil einer Serie)"));
    EXPECT_EQ(dlg->Label_GewaehltesDatum->text(), QStringLiteral("24. März 2025"));
    EXPECT_TRUE(dlg->CheckBox_Wiederholung->isChecked());
    EXPECT_EQ(dlg->ComboBox_Intervall->currentText(), QStringLiteral("wöchentlich"));
    EXPECT_TRUE(dlg->ComboBox_Intervall->isEnabled());
    // The last segment is open, so is the series: saving this occurrence is no "series end" error.
    EXPECT_EQ(dlg->DateTimePicker_SerieBis->text(), QStringLiteral("offen"));
    dlg->Button_SpeichernClick();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_TRUE(IsNullDate(dlg->TerminQuery.GueltigBis));

    // The first occurrence of the series is its "Serientermin".
    auto first = dialog(occurrence(QStringLiteral("TM00000001"), 0, D(2025, 3, 3)), dtmEdit);
    first->show();
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Termin bearbeiten... (Serientermin)"));
    EXPECT_EQ(first->DBMemo_Beschreibung->toPlainText(), QStringLiteral("Wochenrunde"));

    // Switching the repetition off asks; cancelled, the box stays ticked.
    ScriptedDialogs dialogs;
    dialogs.Answer(mrCancel, mtWarning,
                   "Durch das Ausschalten der Wiederholung wird die gesamte Terminserie gelöscht!");
    first->CheckBox_Wiederholung->click();
    EXPECT_TRUE(first->CheckBox_Wiederholung->isChecked());
    dialogs.Answer(mrOk, "Durch das Ausschalten der Wiederholung");
    first->CheckBox_Wiederholung->click();
    EXPECT_FALSE(first->CheckBox_Wiederholung->isChecked());
    EXPECT_FALSE(first->ComboBox_Intervall->isEnabled());
    dialogs.VerifyAllUsed();
}

// Delete on the series end leaves the series open; while a day is being typed into it, Backspace
// takes back the last digit instead.
TEST_F(DialogTest, TheSeriesEndIsTypedAndOpenedByKeys)
{
    auto dlg = dialog(neu(D(2025, 3, 4), 600, 660), dtmNew);
    dlg->show();
    QTest::mouseClick(dlg->CheckBox_Wiederholung, Qt::LeftButton);
    ASSERT_EQ(dlg->DateTimePicker_SerieBis->text(), QStringLiteral("offen"));
    TypeOver(dlg->DateTimePicker_SerieBis, TTypeOver::CtrlA, QStringLiteral("20.03.20"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("026"));
    EXPECT_EQ(dlg->DateTimePicker_SerieBis->text(), QStringLiteral("20.03.2026"));
    dlg->Button_SpeichernClick();
    EXPECT_EQ(dlg->TerminQuery.GueltigBis, D(2026, 3, 20));

    // Shown again after the save closed it.
    dlg->show();
    QApplication::setActiveWindow(dlg.get());
    dlg->DateTimePicker_SerieBis->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    EXPECT_EQ(dlg->DateTimePicker_SerieBis->text(), QStringLiteral("offen"));
    dlg->Button_SpeichernClick();
    EXPECT_TRUE(IsNullDate(dlg->TerminQuery.GueltigBis));
}

TEST_F(DialogTest, TheDescriptionCounter)
{
    auto dlg = dialog(neu(D(2025, 3, 4), 600, 660), dtmNew);
    const struct
    {
        int length;
        bool visible;
        const char* text;
        int kept;
    } cases[] = {{204, false, "Noch 51 Zeichen!", 204},
                 {205, true, "Noch 50 Zeichen!", 205},
                 {254, true, "Noch 1 Zeichen!", 254},
                 {255, true, "Maximale Textlänge erreicht!", 255},
                 {300, true, "Maximale Textlänge erreicht!", 255}};
    for (const auto& c : cases) {
        dlg->DBMemo_Beschreibung->setPlainText(QString(c.length, QLatin1Char('a')));
        EXPECT_EQ(dlg->Label_TextUeberschreitung->isVisibleTo(dlg.get()), c.visible) << c.length;
        EXPECT_EQ(dlg->Label_TextUeberschreitung->text(), QString::fromUtf8(c.text)) << c.length;
        EXPECT_EQ(dlg->DBMemo_Beschreibung->toPlainText().size(), c.kept);
    }
}

// The reminder keeps its distance to the start: a new start time moves it, and one on the day
// before survives a save.
TEST_F(DialogTest, TheReminderKeepsItsDistanceToTheStart)
{
    auto moved = dialog(occurrence(QStringLiteral("TM00000001"), 1, D(2025, 3, 10)), dtmEdit);
    EXPECT_EQ(moved->ComboBox_Erinnerung->currentText(), QStringLiteral("30 Minuten"));
    moved->DateTimePicker_Von->setTime(QTime(14, 0));
    moved->DateTimePicker_Bis->setTime(QTime(15, 0));
    moved->Button_SpeichernClick();
    ASSERT_EQ(moved->result(), QDialog::Accepted);
    EXPECT_EQ(remember(*moved), QStringLiteral("10.03.2025 13:30"));

    TOstraDevTerminData night = neu(D(2025, 3, 11), 30, 90);
    night.Termin_ID = QStringLiteral("TM00000003");
    auto kept = dialog(night, dtmEdit);
    EXPECT_EQ(kept->ComboBox_Erinnerung->currentText(), QStringLiteral("1 Stunde"));
    kept->Button_SpeichernClick();
    ASSERT_EQ(kept->result(), QDialog::Accepted);
    EXPECT_EQ(remember(*kept), QStringLiteral("10.03.2025 23:30"));

    // On the night the clocks go forward, 02:30 does not exist on a German workstation's clock;
    // the reminder half an hour before 03:00 is kept all the same. In winter as well.
    const BerlinTime berlin;
    sql(QStringLiteral(
        "INSERT INTO tab_termine (Termin_ID,Source_ID,Datum,Zeit_Start,Zeit_Ende,NextRemember) VALUES "
        "('TM00000004','KA','2025-03-30',180,240,'2025-03-30 02:30:00'),"
        "('TM00000005','KA','2025-10-26',180,240,'2025-10-26 02:30:00')"));
    sql(QStringLiteral("INSERT INTO tab_kalender_termine (Termin_ID,Kalender_ID,Bezeichnung) VALUES "
                       "('TM00000004','KA00000001','Umstellung'),('TM00000005','KA00000001','Umstellung')"));
    for (const auto& [id, day] :
         {std::pair{"TM00000004", D(2025, 3, 30)}, std::pair{"TM00000005", D(2025, 10, 26)}}) {
        TOstraDevTerminData d = neu(day, 180, 240);
        d.Termin_ID = QString::fromLatin1(id);
        auto gap = dialog(d, dtmEdit);
        EXPECT_EQ(gap->ComboBox_Erinnerung->currentText(), QStringLiteral("30 Minuten")) << id;
        gap->Button_SpeichernClick();
        EXPECT_EQ(remember(*gap),
                  FormatDateTime(QStringLiteral("dd.mm.yyyy"), day) + QStringLiteral(" 02:30"))
            << id;
    }

    // "Keine" takes it away.
    kept->ComboBox_Erinnerung->setCurrentIndex(0);
    kept->Button_SpeichernClick();
    EXPECT_TRUE(IsNullDate(kept->TerminQuery.NextRemember));
}

// Saved through the frame, the reminder of the appointment at 00:30 is still on the day before.
TEST_F(DialogTest, ASavedAppointmentKeepsAReminderOnTheDayBefore)
{
    TFRAME_Kalender_MA* frame = open(D(2025, 3, 10));
    click(QStringLiteral("Praxis"));
    TOstraDevSchedulerItem* night = box(frame, QStringLiteral("Nachtdienst"), D(2025, 3, 11));
    ASSERT_NE(night, nullptr);
    whenModal<TFORM_DLG_Termin>([](TFORM_DLG_Termin& dlg) {
        dlg.DBEdit_Bezeichnung->setText(QStringLiteral("Nachtdienst (Vertretung)"));
        QTest::mouseClick(dlg.Button_Speichern, Qt::LeftButton);
    });
    frame->OstraDevScheduler_MA->OnTerminDblClick(night);
    EXPECT_EQ(value(QStringLiteral("SELECT NextRemember FROM tab_termine WHERE Termin_ID='TM00000003'")),
              QStringLiteral("2025-03-10T23:30:00.000"));
}

} // namespace
