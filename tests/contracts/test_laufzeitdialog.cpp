// The runtime dialog as the customer record opens it (writing at once) and as the contract page
// embeds it, driven the way a user does, with the messages answered from a script.
#include "components/ostradevdbctrls.h"
#include "contractfixture.h"
#include "contracts/contractmodules.h"
#include "contracts/form_dlg_vertrag_laufzeit.h"
#include "customers/record/vertraglaufzeit.h"
#include "platform/clientdataset.h"
#include "platform/dbcheckbox.h"
#include "platform/dbcombobox.h"
#include "platform/dbedit.h"
#include "platform/screenfit.h"
#include "support/scripteddialogs.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

using Dialog = TFORM_DLG_VERTRAG_LAUFZEIT;

// The body given to whenShown runs inside the modal loop of edit(), so each test queues its body
// first and calls edit() afterwards. By the time edit() returns, the user's steps are done and the
// database can be checked.
class LaufzeitDialogTest : public ContractTest
{
protected:
    // Runs Body on the runtime dialog once it is up; Body must close it.
    static void whenShown(std::function<void(Dialog&)> Body)
    {
        // The function is held by a shared pointer because whenShown returns before the timer
        // fires, and each retry needs the same function again.
        auto attempt = std::make_shared<std::function<void(int)>>();
        *attempt = [Body, attempt](int left) {
            // No modal widget yet, or one of another type, gives null here and leads to a retry.
            // There are up to 500 retries 10 ms apart, so about five seconds for the dialog to
            // appear.
            if (auto* dialog = dynamic_cast<Dialog*>(QApplication::activeModalWidget())) {
                Body(*dialog);
                return;
            }
            if (left > 0)
                QTimer::singleShot(10, [attempt, left] { (*attempt)(left - 1); });
        };
        // The zero timer needs a running event loop, so nothing happens until the dialog's own
        // loop turns.
        QTimer::singleShot(0, [attempt] { (*attempt)(500); });
    }

    // Picks a day in the picker's calendar.
    static void choose(TOstraDevDbDateTimePicker* picker, const QDate& day)
    {
        // The calendar's signal is emitted directly, so the day need not lie in the month the
        // calendar shows.
        picker->setFocus();
        picker->DropDown();
        emit picker->Calendar()->clicked(day);
    }

    static void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // Opens the dialog for the contract at location 1 and blocks until it closes. In these tests
    // the result is true when a change was stored and false when nothing was; a database error
    // comes through as an exception.
    static bool edit(const char* id = "VG00000001")
    {
        return VertragLaufzeitBearbeiten(QString::fromLatin1(id), 1, QString());
    }
};

TEST_F(LaufzeitDialogTest, TheNoticePeriodWarnsOfAnEndTooSoon)
{
    setToday("2025-04-01");
    addContract("VG00000001", "2024-01-01", "2025-12-31");
    // A period code holds the count in its first three digits and the unit in the last: 1 weeks, 2
    // months, 3 years. "0032" is therefore three months, which the dialog shows as "3" and
    // "Monate".
    addRow("VG00000001", 1, {.ab = "2024-01-01", .bis = "2025-12-31", .ki = "0032"});
    ScriptedDialogs dialogs;
    whenShown([&](Dialog& d) {
        EXPECT_EQ(d.Label_Status->text(), QStringLiteral("Vertrag ist aktiv"));
        EXPECT_TRUE(d.CheckBox_Kuendigung->isChecked());
        EXPECT_EQ(d.Edit_Kuendigung->text(), QStringLiteral("3"));
        EXPECT_EQ(d.ComboBox_Kuendigung->currentText(), QStringLiteral("Monate"));

        // 15 June lies within three months from 1 April: warned; cancelled, the end stays.
        dialogs.Answer(mrCancel, mtInformation,
                       "Das neue Vertragsende unterschreitet die Kündigungsfrist.\r\n\r\n");
        choose(d.DBDateTimePicker_GueltigBis, QDate(2025, 6, 15));
        EXPECT_EQ(d.DBDateTimePicker_GueltigBis->date(), QDate(2025, 12, 31));
        // 31 August does not (1 July is not after it).
        choose(d.DBDateTimePicker_GueltigBis, QDate(2025, 8, 31));
        click(d.BitBtn_OK);
    });
    EXPECT_TRUE(edit());
    // One message in total means that 31 August and the Ok button raised none.
    EXPECT_EQ(dialogs.ShownDialogs().size(), 1u);
    // A change is stored as a new runtime row with the next number, here 2. The columns compared
    // start with number, status, start, end, notice code, renewal code, pause begin and pause end;
    // a dash stands for an empty value.
    EXPECT_EQ(rows("VG00000001").last(), QStringLiteral("2 0 2024-01-01 2025-08-31 0032 - - - - 7"));
    // The contract row carries status, start, end and the day it was finished, and must agree with
    // the newest runtime row.
    EXPECT_EQ(contract("VG00000001"), QStringLiteral("0 2024-01-01 2025-08-31 -"));
}

TEST_F(LaufzeitDialogTest, ATypedEndIsJudgedOnceThePickerIsLeft)
{
    setToday("2025-04-01");
    addContract("VG00000001", "2024-01-01", "2025-12-31");
    addRow("VG00000001", 1, {.ab = "2024-01-01", .bis = "2025-12-31", .ki = "0032"});
    ScriptedDialogs dialogs;
    whenShown([&](Dialog& d) {
        TOstraDevDbDateTimePicker* picker = d.DBDateTimePicker_GueltigBis;
        // The picker must really hold the focus, because the check under test is set off by
        // leaving it.
        QApplication::setActiveWindow(&d);
        picker->setFocus();
        // Typing goes into the selected section alone: 31 December becomes 15 December and then 15
        // June. The half-typed dates on the way must not be judged.
        picker->setSelectedSection(QDateTimeEdit::DaySection);
        QTest::keyClicks(picker, QStringLiteral("15"));
        picker->setSelectedSection(QDateTimeEdit::MonthSection);
        QTest::keyClicks(picker, QStringLiteral("06"));
        EXPECT_EQ(picker->date(), QDate(2025, 6, 15));
        EXPECT_TRUE(dialogs.ShownDialogs().empty()) << "no message while typing";
        dialogs.Answer(mrOk, "Das neue Vertragsende unterschreitet die Kündigungsfrist.");
        QTest::keyClick(picker, Qt::Key_Tab);
        // Counted before Ok is clicked, so the message is known to come from leaving the picker
        // and not from the button.
        EXPECT_EQ(dialogs.ShownDialogs().size(), 1u);
        click(d.BitBtn_OK);
    });
    EXPECT_TRUE(edit());
    // The warning was answered with Ok this time, so the early end is kept, whereas Cancel
    // restores the old one.
    EXPECT_EQ(contract("VG00000001"), QStringLiteral("0 2024-01-01 2025-06-15 -"));
}

TEST_F(LaufzeitDialogTest, AnEndInThePastEndsTheContractAfterTheQuestion)
{
    setToday("2025-04-01");
    addContract("VG00000001", "2024-01-01", "2025-12-31");
    addRow("VG00000001", 1, {.ab = "2024-01-01", .bis = "2025-12-31", .ki = "0032"});
    ScriptedDialogs dialogs;
    whenShown([&](Dialog& d) {
        // 31 March is before today, 1 April, and also before 1 July, where the three months'
        // notice runs out. Both warnings come in a single message, with one answer for the two.
        dialogs.Answer(
            mrOk, mtInformation,
            "Das neue Vertragsende liegt in der Vergangenheit.\r\nDadurch wird der Vertrag beendet!\r\n"
            "\r\nDas neue Vertragsende unterschreitet die Kündigungsfrist.\r\n\r\n");
        choose(d.DBDateTimePicker_GueltigBis, QDate(2025, 3, 31));
        // The status changes in the open dialog as soon as the question is answered, and the end
        // is locked from then on, before anything is stored.
        EXPECT_EQ(d.Label_Status->text(), QStringLiteral("Vertrag ist abgelaufen"));
        EXPECT_FALSE(d.DBDateTimePicker_GueltigBis->isEnabled());
        click(d.BitBtn_OK);
    });
    EXPECT_TRUE(edit());
    EXPECT_EQ(rows("VG00000001").last(), QStringLiteral("2 1 2024-01-01 2025-03-31 0032 - - - - 7"));
    // The finishing day is today, 1 April, and not the contract's end of 31 March.
    EXPECT_EQ(contract("VG00000001"), QStringLiteral("1 2024-01-01 2025-03-31 2025-04-01"));
}

TEST_F(LaufzeitDialogTest, DatesOutOfOrderOrBeforeTheLastInvoiceAreRefused)
{
    setToday("2025-04-01");
    addContract("VG00000001", "2024-01-01", "2025-12-31");
    // Without a notice code no notice warning can mix with the refusals tested here.
    addRow("VG00000001", 1, {.ab = "2024-01-01", .bis = "2025-12-31"});
    ScriptedDialogs dialogs;
    whenShown([&](Dialog& d) {
        dialogs.Answer(mrOk, "Das Vertragsende kann nicht vor dem Vertragsbeginn liegen.");
        // Each refused date misses the allowed range by one day: an end on 31 December 2023
        // against a start on 1 January 2024, then a start on 1 January 2026 against an end on 31
        // December 2025. The picker falls back to its former date.
        choose(d.DBDateTimePicker_GueltigBis, QDate(2023, 12, 31));
        EXPECT_EQ(d.DBDateTimePicker_GueltigBis->date(), QDate(2025, 12, 31));
        dialogs.Answer(mrOk, "Der Vertragsbeginn kann nicht nach dem Vertragsende liegen.");
        choose(d.DBDateTimePicker_GueltigAb, QDate(2026, 1, 1));
        EXPECT_EQ(d.DBDateTimePicker_GueltigAb->date(), QDate(2024, 1, 1));
        // Both refused dates were taken back, so Ok finds the values as they were loaded and adds
        // no row.
        click(d.BitBtn_OK);
    });
    EXPECT_FALSE(edit()) << "nothing was changed";
    EXPECT_EQ(rows("VG00000001").size(), 1);

    // Billed up to 31 May: the start is fixed and the end cannot go before it.
    exec(
        QStringLiteral("INSERT INTO tab_vertraege_rechnungen (Vertrag_ID, Standort_ID, IntervallEnde, Status)"
                       " VALUES ('VG00000001', 1, '2025-05-31', 2)"));
    whenShown([&](Dialog& d) {
        EXPECT_FALSE(d.DBDateTimePicker_GueltigAb->isEnabled());
        dialogs.Answer(mrOk, "Das Vertragsende kann nicht vor dem letzten Abrechnungsdatum liegen.");
        // 15 May lies after today and after the start, so the invoiced period up to 31 May is the
        // one rule it breaks.
        choose(d.DBDateTimePicker_GueltigBis, QDate(2025, 5, 15));
        EXPECT_EQ(d.DBDateTimePicker_GueltigBis->date(), QDate(2025, 12, 31));
        click(d.BitBtn_Abbrechen);
    });
    EXPECT_FALSE(edit());
}

TEST_F(LaufzeitDialogTest, APauseEndedByHandMovesTheEndByItsDays)
{
    setToday("2025-03-11");
    addContract("VG00000001", "2025-01-01", "2025-12-31", 2);
    // The pause mode "1" makes the end move when the pause is ended. A contract without it keeps
    // its end, as the contract page test below shows.
    addRow("VG00000001", 1,
           {.status = "2", .ab = "2025-01-01", .bis = "2025-12-31", .pb = "2025-03-01", .pm = "1"});
    ScriptedDialogs dialogs;
    whenShown([&](Dialog& d) {
        EXPECT_EQ(d.Label_Status->text(), QStringLiteral("Vertrag pausiert"));
        EXPECT_TRUE(d.Button_Reaktivieren->isVisible());
        // While the contract is paused its end is locked; the pause has to be ended first.
        EXPECT_FALSE(d.DBDateTimePicker_GueltigBis->isEnabled());
        EXPECT_TRUE(d.DBCheckBox_PauseModus->isChecked());
        dialogs.Answer(
            mrOk, mtInformation,
            "Die Vertragspause wurde mit heutigem Datum beendet.\r\n\r\nDas Vertragsende wurde angepasst.");
        click(d.Button_Reaktivieren);
        EXPECT_EQ(d.Label_Status->text(), QStringLiteral("Vertrag ist aktiv"));
        // From 1 March to 11 March are ten days, and 31 December 2025 plus ten days is 10 January
        // 2026.
        EXPECT_EQ(d.DBDateTimePicker_GueltigBis->date(), QDate(2026, 1, 10));
        // The dialog now describes the new, active runtime, so the pause is gone here. Its end is
        // recorded on the old row when the change is stored.
        EXPECT_TRUE(d.DBDateTimePicker_PauseBeginn->IsEmpty());
        click(d.BitBtn_OK);
    });
    EXPECT_TRUE(edit());
    // The paused row's pause ends today; the new row is active without a pause.
    EXPECT_EQ(rows("VG00000001"), (QStringList{"1 2 2025-01-01 2025-12-31 - - 2025-03-01 2025-03-11 1 3",
                                               "2 0 2025-01-01 2026-01-10 - - - - - 7"}));
    EXPECT_EQ(contract("VG00000001"), QStringLiteral("0 2025-01-01 2026-01-10 -"));
}

TEST_F(LaufzeitDialogTest, AReactivatedContractWithoutNewEndStaysActiveUntilTheNextCheck)
{
    setToday("2025-06-10");
    addContract("VG00000001", "2024-04-01", "2025-03-31", 1);
    // Gives the contract a finishing day, so that the test can see it cleared on reactivation and
    // set anew by the check.
    exec(QStringLiteral("UPDATE tab_vertraege SET FertigDatum = '2025-04-01 06:00:00'"));
    addRow("VG00000001", 1, {.status = "1", .ab = "2024-04-01", .bis = "2025-03-31"});
    ScriptedDialogs dialogs;
    whenShown([&](Dialog& d) {
        EXPECT_EQ(d.Label_Status->text(), QStringLiteral("Vertrag ist abgelaufen"));
        dialogs.Answer(mrOk, "Der Vertrag wurde vorübergehend reaktiviert.");
        click(d.Button_Reaktivieren);
        EXPECT_EQ(d.Label_Status->text(), QStringLiteral("Vertrag ist reaktiviert"));
        EXPECT_FALSE(d.Button_Reaktivieren->isVisible());
        // Only the end may change now.
        EXPECT_TRUE(d.DBDateTimePicker_GueltigBis->isEnabled());
        EXPECT_FALSE(d.DBDateTimePicker_GueltigAb->isEnabled());
        // With the end already past, the user can prolong the contract or leave it as it is;
        // start, renewal and pause stay locked.
        EXPECT_FALSE(d.CheckBox_Verlaengerung->isEnabled());
        EXPECT_FALSE(d.DBDateTimePicker_PauseBeginn->isEnabled());
        click(d.BitBtn_OK);
    });
    EXPECT_TRUE(edit());
    EXPECT_EQ(contract("VG00000001"), QStringLiteral("0 2024-04-01 2025-03-31 -"));
    // The dates are the same as before, yet the change of status alone is enough for a new runtime
    // row.
    EXPECT_EQ(rows("VG00000001").last(), QStringLiteral("2 0 2024-04-01 2025-03-31 - - - - - 7"));

    EXPECT_TRUE(CheckVertraegeLaufzeit({}, nullptr));
    // The check finds the end of 31 March still in the past and ends the contract again. The
    // finishing day is now the day of the check, 10 June, and not the earlier 1 April.
    EXPECT_EQ(contract("VG00000001"), QStringLiteral("1 2024-04-01 2025-03-31 2025-06-10"));
}

TEST_F(LaufzeitDialogTest, APauseFromTodayPausesAtOnceAndNoticeAndRenewalAreCodes)
{
    setToday("2025-03-05");
    addContract("VG00000001", "2025-01-01", "2025-12-31");
    addRow("VG00000001", 1, {.ab = "2025-01-01", .bis = "2025-12-31"});
    whenShown([&](Dialog& d) {
        // A pause end makes no sense without a begin, so it opens up once a begin is chosen.
        EXPECT_FALSE(d.DBDateTimePicker_PauseEnde->isEnabled());
        choose(d.DBDateTimePicker_PauseBeginn, QDate(2025, 3, 5));
        EXPECT_TRUE(d.DBDateTimePicker_PauseEnde->isEnabled());
        EXPECT_TRUE(d.DBLookupComboBox_PauseGrund->isEnabled());

        // The notice box presets three months; a count beyond 999 is stored as 0.
        EXPECT_FALSE(d.Edit_Kuendigung->isEnabled());
        click(d.CheckBox_Kuendigung);
        EXPECT_EQ(d.Edit_Kuendigung->text(), QStringLiteral("3"));
        EXPECT_TRUE(d.Edit_Kuendigung->isEnabled());
        d.Edit_Kuendigung->setFocus();
        // Selecting the whole text first makes the typed digits replace the preset 3 instead of
        // joining it.
        QTest::keyClick(d.Edit_Kuendigung, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(d.Edit_Kuendigung, QStringLiteral("12x34"));
        EXPECT_EQ(d.Edit_Kuendigung->text(), QStringLiteral("1234")) << "digits only";
        // The renewal box presets a year; seven weeks are "0071".
        click(d.CheckBox_Verlaengerung);
        EXPECT_EQ(d.ComboBox_Verlaengerung->currentText(), QStringLiteral("Jahre"));
        d.Edit_Verlaengerung->setFocus();
        // Removes the preset 1, so that the 7 stands alone.
        QTest::keyClick(d.Edit_Verlaengerung, Qt::Key_Backspace);
        QTest::keyClicks(d.Edit_Verlaengerung, QStringLiteral("7"));
        d.ComboBox_Verlaengerung->setFocus();
        // The list runs weeks, months, years; two steps up from years lead to weeks, unit digit 1.
        QTest::keyClick(d.ComboBox_Verlaengerung, Qt::Key_Up);
        QTest::keyClick(d.ComboBox_Verlaengerung, Qt::Key_Up);
        EXPECT_EQ(d.ComboBox_Verlaengerung->currentText(), QStringLiteral("Wochen"));
        click(d.BitBtn_OK);
    });
    EXPECT_TRUE(edit());
    // The count 1234 does not fit three digits and becomes 000, while the unit digit for months
    // stays: "0002". Since the pause begins today, the new row has status 2 at once, without
    // waiting for a daily check.
    EXPECT_EQ(rows("VG00000001").last(),
              QStringLiteral("2 2 2025-01-01 2025-12-31 0002 0071 2025-03-05 - - 7"));
    EXPECT_EQ(contract("VG00000001"), QStringLiteral("2 2025-01-01 2025-12-31 -"));
}

TEST_F(LaufzeitDialogTest, NoChangeStoresNothingAndTheCloseBoxAsksAboutChanges)
{
    setToday("2025-03-05");
    addContract("VG00000001", "2025-01-01", "2025-12-31");
    addRow("VG00000001", 1, {.ab = "2025-01-01", .bis = "2025-12-31"});
    ScriptedDialogs dialogs;
    whenShown([&](Dialog& d) { click(d.BitBtn_OK); });
    EXPECT_FALSE(edit());
    whenShown([&](Dialog& d) { d.close(); });
    EXPECT_FALSE(edit());
    // A change taken back is no change either.
    whenShown([&](Dialog& d) {
        // Ticking the box presets a renewal of one year and unticking clears it again, so the
        // values end up as loaded and closing asks nothing.
        click(d.CheckBox_Verlaengerung);
        click(d.CheckBox_Verlaengerung);
        d.close();
    });
    EXPECT_FALSE(edit());
    EXPECT_TRUE(dialogs.ShownDialogs().empty());
    EXPECT_EQ(rows("VG00000001").size(), 1);

    // With a change: Cancel stays, No leaves without storing, Yes stores.
    whenShown([&](Dialog& d) {
        click(d.CheckBox_Verlaengerung);
        dialogs.Answer(mrCancel, mtConfirmation, "Änderungen übernehmen?");
        d.close();
        // The dialog must survive the first close, or the second question could not be put.
        EXPECT_TRUE(d.isVisible());
        dialogs.Answer(mrNo, "Änderungen übernehmen?");
        d.close();
    });
    EXPECT_FALSE(edit());
    EXPECT_EQ(rows("VG00000001").size(), 1);
    whenShown([&](Dialog& d) {
        click(d.CheckBox_Verlaengerung);
        dialogs.Answer(mrYes, "Änderungen übernehmen?");
        // Escape asks the same question as the close box, and Yes stores just as Ok does.
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    EXPECT_TRUE(edit());
    // "0013" is the untouched preset of the renewal box, one year.
    EXPECT_EQ(rows("VG00000001").last(), QStringLiteral("2 0 2025-01-01 2025-12-31 - 0013 - - - 7"));
}

TEST_F(LaufzeitDialogTest, AFailedWriteStoresNothingOfTheChange)
{
    setToday("2025-03-11");
    addContract("VG00000001", "2025-01-01", "2025-12-31", 2);
    addRow("VG00000001", 1, {.status = "2", .ab = "2025-01-01", .bis = "2025-12-31", .pb = "2025-03-01"});
    // Reactivating changes the runtime rows as well as the contract row. Making the contract's
    // update fail shows that the two are stored together or not at all.
    addFailingTrigger("trg_test_vertrag_fehler", "BEFORE UPDATE ON tab_vertraege");
    ScriptedDialogs dialogs;
    whenShown([&](Dialog& d) {
        dialogs.Answer(mrOk, "Die Vertragspause wurde mit heutigem Datum beendet.");
        click(d.Button_Reaktivieren);
        click(d.BitBtn_OK);
    });
    // The error reaches the caller of the dialog instead of being turned into a false result.
    EXPECT_THROW(edit(), EDatabaseError);
    // Neither the pause end of the paused row nor the new row stayed.
    EXPECT_EQ(rows("VG00000001"), QStringList{"1 2 2025-01-01 2025-12-31 - - 2025-03-01 - - 3"});
    EXPECT_EQ(contract("VG00000001"), QStringLiteral("2 2025-01-01 2025-12-31 -"));
}

TEST_F(LaufzeitDialogTest, StatusTextsAndEditorsByStatus)
{
    setToday("2025-03-05");
    const struct
    {
        int status;
        const char* ab;
        const char* text;
        // Expected state of the dialog: whether the reactivate button is offered, and whether the
        // start and end pickers can be edited.
        bool button, start, end;
    } cases[] = {
        {0, "2025-01-01", "Vertrag ist aktiv", false, true, true},
        {0, nullptr, "Vertrag ist nicht aktiviert", false, true, false},
        {1, "2025-01-01", "Vertrag ist abgelaufen", true, false, false},
        {2, "2025-01-01", "Vertrag pausiert", true, false, false},
        {7, "2025-01-01", "(unbekannter Vertragsstatus)", false, false, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Pads the running number to eight digits, VG00000001 to VG00000005, so each case gets a
        // contract of its own.
        const QByteArray id = QStringLiteral("VG%1").arg(++n, 8, 10, QLatin1Char('0')).toLatin1();
        // No runtime row is added, so the dialog also has to load from the contract row alone. A
        // null start gives the contract that is not activated yet.
        addContract(id.constData(), c.ab, "2025-12-31", c.status);
        Dialog d;
        d.FStandAlone = true;
        ASSERT_TRUE(d.InitDialog(QString::fromLatin1(id), 1, NullDate));
        // Sets up the texts and editors without opening the dialog, so no modal loop is needed
        // here.
        d.PrepareShow();
        EXPECT_EQ(d.Label_Status->text(), QString::fromUtf8(c.text));
        // The dialog is never shown, so isVisible would be false in each case; isVisibleTo tells
        // whether the button would appear together with it.
        EXPECT_EQ(d.Button_Reaktivieren->isVisibleTo(&d), c.button) << c.text;
        EXPECT_EQ(d.DBDateTimePicker_GueltigAb->isEnabled(), c.start) << c.text;
        EXPECT_EQ(d.DBDateTimePicker_GueltigBis->isEnabled(), c.end) << c.text;
    }
    Dialog missing;
    missing.FStandAlone = true;
    // An unknown contract is reported by the return value.
    EXPECT_FALSE(missing.InitDialog(QStringLiteral("VG99999999"), 1, NullDate));
}

// The contract page's row: the contract's columns with the current runtime row's.
void openPageRow(TClientDataSet& row)
{
    // The order of the columns matters: the record below is appended by position, fifteen values
    // for fifteen fields. A field added here needs its value at the same place there.
    TFieldDefs& defs = row.FieldDefs();
    defs.Add(QStringLiteral("Rezept_ID"), ftString, 10);
    defs.Add(QStringLiteral("StandortID"), ftInteger);
    defs.Add(QStringLiteral("Modellname"), ftString, 45);
    defs.Add(QStringLiteral("GueltigAb"), ftDate);
    defs.Add(QStringLiteral("GueltigBis"), ftDate);
    defs.Add(QStringLiteral("istFertig"), ftInteger);
    defs.Add(QStringLiteral("FertigDatum"), ftDateTime);
    defs.Add(QStringLiteral("Laufzeit_ID"), ftInteger);
    for (const char* name : {"Laufzeit_KI", "Laufzeit_VI"})
        defs.Add(QString::fromLatin1(name), ftString, 4);
    defs.Add(QStringLiteral("Laufzeit_PB"), ftDate);
    defs.Add(QStringLiteral("Laufzeit_PE"), ftDate);
    defs.Add(QStringLiteral("Laufzeit_PG"), ftString, 1);
    defs.Add(QStringLiteral("Laufzeit_PM"), ftString, 1);
    defs.Add(QStringLiteral("Laufzeit_PK"), ftString, 255);
    row.CreateDataSet();
    row.AppendRecord({QStringLiteral("VG00000001"), 1, QStringLiteral("Fit"), QDate(2025, 1, 1),
                      QDate(2025, 12, 31), 2, QVariant(), 1, QStringLiteral("0032"), QVariant(),
                      QDate(2025, 3, 1), QVariant(), QStringLiteral("2"), QStringLiteral("0"),
                      QStringLiteral("krank")});
    // Makes the appended record the unchanged starting state, so that later edits are what counts
    // as a change.
    row.MergeChangeLog();
}

// The contract page's "Laufzeit" gives the dialog a longer title than its own: the dialog keeps
// room for the whole of it in the title bar, as the window manager draws it.
TEST_F(LaufzeitDialogTest, TheDialogShowsTheContractPagesTitleWhole)
{
    setToday("2025-03-11");
    addContract("VG00000001", "2025-01-01", "2025-12-31", 2);
    addRow("VG00000001", 1, {.status = "0", .ab = "2025-01-01", .bis = "2025-12-31", .ki = "0032"});
    TClientDataSet row;
    openPageRow(row);
    whenShown([&](Dialog& d) {
        // Lets pending layout and window events run before the width is measured.
        QCoreApplication::processEvents();
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Laufzeiteinstellungen bearbeiten"));
        EXPECT_GE(d.width(), TitleBarWidth(&d));
        click(d.BitBtn_Abbrechen);
    });
    EXPECT_FALSE(EditLaufzeit(row, NullDate, nullptr));
}

TEST_F(LaufzeitDialogTest, TheContractPageTakesTheDialogsValuesAndStoresThemWithItsRow)
{
    setToday("2025-03-11");
    addContract("VG00000001", "2025-01-01", "2025-12-31", 2);
    addRow("VG00000001", 1,
           {.status = "2", .ab = "2025-01-01", .bis = "2025-12-31", .ki = "0032", .pb = "2025-03-01"});
    exec(QStringLiteral("UPDATE tab_vertraege_laufzeit SET PauseKommentar = 'krank'"));
    TClientDataSet row;
    openPageRow(row);
    ScriptedDialogs dialogs;
    whenShown([&](Dialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Laufzeiteinstellungen bearbeiten"));
        EXPECT_EQ(d.Label_Status->text(), QStringLiteral("Vertrag pausiert"));
        EXPECT_EQ(d.DBEdit_PauseKommentar->text(), QStringLiteral("krank"));
        // The page's row has pause mode "0", so the pause ends without moving the contract's end.
        dialogs.Answer(mrOk, "Die Vertragspause wurde mit heutigem Datum beendet.");
        click(d.Button_Reaktivieren);
        click(d.BitBtn_OK);
    });
    ASSERT_TRUE(EditLaufzeit(row, NullDate, nullptr));
    // The dialog's values are put into the page's row, which is left in edit state; posting and
    // storing it remain the caller's task.
    EXPECT_EQ(row.State(), dsEdit);
    EXPECT_EQ(row.FieldByName(QStringLiteral("istFertig")).AsInteger(), 0);
    EXPECT_TRUE(row.FieldByName(QStringLiteral("Laufzeit_PB")).IsNull());
    EXPECT_EQ(row.FieldByName(QStringLiteral("Modellname")).AsString(), QStringLiteral("Fit"));
    EXPECT_EQ(rows("VG00000001").size(), 1) << "nothing is written before the page saves";

    // The page posts its row and stores it together with the runtime change.
    row.Post();
    // The callback is the page's own write and runs together with the runtime change. The result
    // tells whether a runtime row was written, not whether the callback ran.
    ASSERT_TRUE(StoreLaufzeitChange(conn(), row, [&] {
        conn().ExecSQL(
            QStringLiteral("UPDATE tab_vertraege SET istFertig = 0 WHERE Rezept_ID = 'VG00000001'"));
    }));
    EXPECT_EQ(rows("VG00000001"), (QStringList{"1 2 2025-01-01 2025-12-31 0032 - 2025-03-01 2025-03-11 - 3",
                                               "2 0 2025-01-01 2025-12-31 0032 - - - - 7"}));
    EXPECT_EQ(contract("VG00000001"), QStringLiteral("0 2025-01-01 2025-12-31 -"));

    // Stored and unchanged: no runtime row, the page's write still runs.
    row.MergeChangeLog();
    row.Edit();
    // The model name is no runtime value, so this edit must not lead to a new runtime row.
    row.FieldByName(QStringLiteral("Modellname")).SetAsString(QStringLiteral("Fit plus"));
    row.Post();
    bool written = false;
    EXPECT_FALSE(StoreLaufzeitChange(conn(), row, [&] { written = true; }));
    EXPECT_TRUE(written);
    EXPECT_EQ(rows("VG00000001").size(), 2);

    // A page write that fails takes the runtime change with it.
    row.MergeChangeLog();
    row.Edit();
    // A renewal code is a runtime value, so this edit would add a third row if the page's write
    // succeeded.
    row.FieldByName(QStringLiteral("Laufzeit_VI")).SetAsString(QStringLiteral("0013"));
    row.Post();
    // The exception thrown by the callback is passed on to the caller after the runtime change has
    // been undone.
    EXPECT_THROW(StoreLaufzeitChange(conn(), row, [] { throw Exception(QStringLiteral("kaputt")); }),
                 Exception);
    EXPECT_EQ(rows("VG00000001").size(), 2);
}

TEST_F(LaufzeitDialogTest, TheCustomerRecordsHookOpensTheDialogOnceInstalled)
{
    ScriptedDialogs dialogs;
    // The hook is shared by the whole program; clearing it first makes the test independent of
    // what ran before.
    SetVertragLaufzeitHook({});
    dialogs.Answer(mrOk, mtInformation, "\"Vertragslaufzeit bearbeiten\" ist noch nicht verfügbar!");
    EXPECT_FALSE(EditVertragLaufzeit(QStringLiteral("VG00000001"), 1, QStringLiteral("Vertrag")));

    RegisterContractModules();
    ASSERT_TRUE(IsVertragLaufzeitAvailable());
    setToday("2025-03-05");
    addContract("VG00000001", "2025-01-01", "2025-12-31");
    whenShown([&](Dialog& d) {
        // The title is the text handed to the hook by its caller, not one the dialog puts
        // together.
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Laufzeit: Fit"));
        click(d.BitBtn_Abbrechen);
    });
    EXPECT_FALSE(EditVertragLaufzeit(QStringLiteral("VG00000001"), 1, QStringLiteral("Laufzeit: Fit")));
    // Removes the hook again so that it does not carry over into other tests.
    SetVertragLaufzeitHook({});
}

} // namespace
