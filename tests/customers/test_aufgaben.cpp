/*
 * Tests which customer tasks a filter selects, first in the database and then in the main window.
 * The fixture stores nine remarks that differ in due date, state, responsibility and location. The
 * first test changes one filter case by case, runs the statement that AufgabenSQL builds from it
 * and compares the remark texts in order of entry. The second works the window's own filter
 * controls and counts the records the frame's query then holds, so its figures rest on the same
 * nine rows.
 */
#include "components/panels/ostradevpanelcontrol.h"
#include "core/data/sqlhelpers.h"
#include "customers/overview/form_kunde_bemerkungen.h"
#include "customers/overview/frame_ma_aufgaben.h"
#include "customers/overview/overviewmodules.h"
#include "recordfixture.h"
#include "support/scripteddialogs.h"
#include "support/whenmodal.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

namespace {

class AufgabenTest : public RecordTest
{
protected:
    void SetUp() override
    {
        RecordTest::SetUp();
        addKunde(QStringLiteral("KN00000001"), 1, QStringLiteral("Max"), QStringLiteral("Mann"));
        addKunde(QStringLiteral("KN00000002"), 2, QStringLiteral("Nina"), QStringLiteral("Nord"));
        // Remark, location, due in days from today (NULL: none), Erledigt, responsible user or
        // group (istGruppe), the second of entry.
        task(QStringLiteral("heute eigen"), 1, QStringLiteral("0"), 0, QStringLiteral("1"), 0, 1);
        // Due exactly on the seventh day and assigned to group 1. Zustaendig_ID holds the same
        // number as in the row above, so only the group flag tells user and group apart.
        task(QStringLiteral("in 7 Tagen Gruppe"), 1, QStringLiteral("7"), 0, QStringLiteral("1"), 1, 2);
        task(QStringLiteral("in 8 Tagen"), 1, QStringLiteral("8"), 0, QStringLiteral("NULL"), 0, 3);
        // Erledigt 2 is expected among the open tasks below, like 0, and 3 among the finished
        // ones, like 1. A condition that accepts only 0 as open would lose this row.
        task(QStringLiteral("überfällig intern"), 1, QStringLiteral("-3"), 2, QStringLiteral("NULL"), 0, 4);
        task(QStringLiteral("erledigt"), 1, QStringLiteral("0"), 1, QStringLiteral("NULL"), 0, 5);
        task(QStringLiteral("erledigt intern"), 1, QStringLiteral("-1"), 3, QStringLiteral("NULL"), 0, 6);
        task(QStringLiteral("anderer Standort"), 2, QStringLiteral("0"), 0, QStringLiteral("NULL"), 0, 7);
        task(QStringLiteral("ohne Datum"), 1, QStringLiteral("NULL"), 0, QStringLiteral("NULL"), 0, 8);
        // Due in 20 days, so inside the 31 day period but outside the 7 day one. Its quotes,
        // backslash and percent sign exercise the escaping in both the insert and the search.
        task(QStringLiteral("Rückruf \"dringend\" \\ 50%"), 1, QStringLiteral("20"), 0,
             QStringLiteral("NULL"), 0, 9);
    }
    // Writes one task with a due date computed by the server: "-3" becomes CURDATE() + INTERVAL -3
    // DAY, while "NULL" goes in unquoted and leaves the date empty. The arg calls run one after
    // another, so a percent sign followed by a digit in the text would be taken for a placeholder
    // by the later calls; the "50%" used above has no digit after it.
    static void task(const QString& text, int standort, const QString& days, int erledigt,
                     const QString& zustaendig, int gruppe, int second)
    {
        const QString kunde = standort == 1 ? QStringLiteral("KN00000001") : QStringLiteral("KN00000002");
        Conn().ExecSQL(
            QStringLiteral(
                "INSERT INTO tab_kunden_bemerkungen (Kunden_ID, Standort_ID, Erfasser_ID, Erfass_Datum, "
                "Bemerkung, Faellig, Erledigt, Zustaendig_ID, Zustaendig_istGruppe) VALUES (%1, %2, 1, "
                "'2024-01-01 08:00:%3', %4, %5, %6, %7, %8)")
                .arg(Conn().Literal(kunde))
                .arg(standort)
                .arg(second, 2, 10, QLatin1Char('0'))
                .arg(Conn().Literal(text), days == QLatin1String("NULL")
                                               ? days
                                               : QStringLiteral("CURDATE() + INTERVAL %1 DAY").arg(days))
                .arg(erledigt)
                .arg(zustaendig)
                .arg(gruppe));
    }
    static QStringList tasks(const TAufgabenFilter& filter)
    {
        TADOQuery q(&Conn());
        // The order clause is appended without a blank, so the statement must end where a new word
        // may begin. Sorting by Erfass_Datum gives the order of insertion because each task has
        // its own second.
        q.SetCommandText(AufgabenSQL(filter) + QStringLiteral("ORDER BY Erfass_Datum"));
        q.Open();
        QStringList out;
        for (; !q.Eof(); q.Next())
            out << q.FieldByName(QStringLiteral("Bemerkung")).AsString();
        return out;
    }
};

} // namespace

TEST_F(AufgabenTest, TasksFollowPeriodStateResponsibilityAndLocations)
{
    // Today comes from the server, whose CURDATE() also set the due dates, so a different clock or
    // time zone on the client cannot shift the period limits.
    const TDateTime heute = VariantToDateTime(Conn().SelectValue(QStringLiteral("SELECT CURDATE()")));
    TAufgabenFilter base;
    base.AllowedStandortIDs = {QStringLiteral("1")};
    base.BenutzerID = 1;
    base.Heute = heute;
    // Matches the task due in seven days. The first case leaves this value in place and still
    // expects only today's task, so it must have no effect outside Zeitraum 0.
    base.Kalendertag = heute + 7;
    const struct
    {
        const char* name;
        std::function<void(TAufgabenFilter&)> change;
        QStringList expected;
    } cases[] = {
        {"today, open, own locations", [](TAufgabenFilter&) {}, {QStringLiteral("heute eigen")}},
        {"the next 7 days include today and the 7th day",
         [](TAufgabenFilter& f) { f.Zeitraum = 2; },
         {QStringLiteral("heute eigen"), QStringLiteral("in 7 Tagen Gruppe")}},
        {"the next 31 days",
         [](TAufgabenFilter& f) { f.Zeitraum = 4; },
         {QStringLiteral("heute eigen"), QStringLiteral("in 7 Tagen Gruppe"), QStringLiteral("in 8 Tagen"),
          QStringLiteral("Rückruf \"dringend\" \\ 50%")}},
        {"overdue with today",
         [](TAufgabenFilter& f) { f.Ueberfaellige = true; },
         {QStringLiteral("heute eigen"), QStringLiteral("überfällig intern")}},
        {"the day chosen in the calendar",
         [](TAufgabenFilter& f) { f.Zeitraum = 0; },
         {QStringLiteral("in 7 Tagen Gruppe")}},
        {"no period, done ones too",
         [](TAufgabenFilter& f) {
             // Zeitraum 5 drops the date condition, which is why the task without a due date
             // appears here but not in the 31 day case. The location limit still applies.
             f.Zeitraum = 5;
             f.Erledigte = true;
         },
         {QStringLiteral("heute eigen"), QStringLiteral("in 7 Tagen Gruppe"), QStringLiteral("in 8 Tagen"),
          QStringLiteral("überfällig intern"), QStringLiteral("erledigt"), QStringLiteral("erledigt intern"),
          QStringLiteral("ohne Datum"), QStringLiteral("Rückruf \"dringend\" \\ 50%")}},
        {"only the user's own, not the group's",
         [](TAufgabenFilter& f) {
             f.Zeitraum = 5;
             f.NurEigene = true;
         },
         {QStringLiteral("heute eigen")}},
        {"both locations",
         [](TAufgabenFilter& f) { f.AllowedStandortIDs << QStringLiteral("2"); },
         {QStringLiteral("heute eigen"), QStringLiteral("anderer Standort")}},
        {"a user without locations",
         [](TAufgabenFilter& f) { f.AllowedStandortIDs = {QStringLiteral("-1")}; },
         {}},
        {"no location list", [](TAufgabenFilter& f) { f.AllowedStandortIDs.clear(); }, {}},
        {"a typed text stays one literal",
         [](TAufgabenFilter& f) {
             // The blanks at both ends belong to the search text and occur in the stored remark
             // too, so the text has to reach the server untrimmed and escaped.
             f.Zeitraum = 5;
             f.Suchtext = QStringLiteral(" \"dringend\" \\ ");
         },
         {QStringLiteral("Rückruf \"dringend\" \\ 50%")}},
        {"search by customer",
         [](TAufgabenFilter& f) {
             // Lower case "nord" must find the customer Nord. Her only task is at location 2, so
             // that location has to be allowed as well.
             f.Zeitraum = 5;
             f.Suchfeld = QStringLiteral("Kunde");
             f.Suchtext = QStringLiteral("nord");
             f.AllowedStandortIDs << QStringLiteral("2");
         },
         {QStringLiteral("anderer Standort")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case keeps one case's changes out of the next.
        TAufgabenFilter filter = base;
        c.change(filter);
        EXPECT_EQ(tasks(filter), c.expected);
    }
}

// The task list as the main window shows it: its workplace page comes to the front, its filters
// are the window's; a task's remarks open on that remark and the task stays current afterwards.
TEST_F(AufgabenTest, RemarksOpenOnTheTaskAndTheListReturnsToIt)
{
    RegisterCustomerOverviewModules();
    window->OstraBenutzerClass->FAllowedStandortIDs = {QStringLiteral("1")};
    window->resize(1280, 960);
    window->show();
    // Starts on the other page, so that the check for index 1 below proves the switch was made by
    // ShowFrame_MitarbeiterAufgaben.
    window->OstraDevPanelControl_TreeViews->SetActiveIndex(0);
    // Both boxes are cleared because they would change the counts: overdue tasks would make
    // today's list two records long, and own tasks only would cut the 31 day list to one.
    window->CheckBox_ueberfaellige->setChecked(false);
    window->CheckBox_nur_eigene_Aufgaben->setChecked(false);
    window->ShowFrame_MitarbeiterAufgaben();
    auto* frame = dynamic_cast<TFRAME_MA_Aufgaben*>(
        window->ActiveFrameManager()->FindComponent(QStringLiteral("FRAME_MA_Aufgaben")));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(window->OstraDevPanelControl_TreeViews->ActiveIndex(), 1);
    EXPECT_TRUE(window->ComboBox_Aufgaben_MA_Zeitraum->isEnabled());
    EXPECT_EQ(window->ComboBox_Aufgaben_MA_Zeitraum->currentText(), QStringLiteral("am heutigen Tag"));
    EXPECT_EQ(frame->ComboBox_Aufgaben_MA_Suchen_in_Feld->currentText(), QStringLiteral("Bemerkung"));
    TADOQuery& list = frame->ADOQuery_Aufgaben_MA;
    EXPECT_EQ(list.RecordCount(), 1);

    window->ComboBox_Aufgaben_MA_Zeitraum->setCurrentText(QStringLiteral("in den nächsten 31 Tagen"));
    // The four are the tasks due in 0, 7, 8 and 20 days. Changing the combo box alone must have
    // reloaded the list.
    ASSERT_EQ(list.RecordCount(), 4);
    ASSERT_TRUE(list.Locate(QStringLiteral("Bemerkung"), QStringLiteral("in 8 Tagen")));
    QString shown;
    // The handler is set up before the action is triggered, since the modal dialog blocks until it
    // is closed. It notes the remark the dialog stands on and then closes it; if it never ran,
    // shown would stay empty and the comparison below would fail.
    WhenModal<TForm_Kunde_Bemerkungen>([&](TForm_Kunde_Bemerkungen& dialog) {
        shown = dialog.ADOQuery_Bemerkungen->FieldByName(QStringLiteral("Bemerkung")).AsString();
        dialog.BitBtn_Close->click();
    });
    frame->Action_Load_KundeBemerkung->trigger();
    EXPECT_EQ(shown, QStringLiteral("in 8 Tagen"));
    EXPECT_EQ(list.FieldByName(QStringLiteral("Bemerkung")).AsString(), QStringLiteral("in 8 Tagen"));
    EXPECT_EQ(list.FieldByName(QStringLiteral("Anrede")).AsString(), QStringLiteral("Herr"));

    // "Kundendaten anzeigen" opens the record of the task's customer.
    frame->Action_Load_SelectedKunde->trigger();
    // The local variable frame hides the fixture's method of the same name, hence the explicit
    // this.
    EXPECT_NE(this->frame(QStringLiteral("FRAME_KundenstammdatenEx_KN00000001")), nullptr);
    UnRegisterClass(QStringLiteral("TFRAME_MA_Aufgaben"));
}
