/*
 * Exercises the dialog that lists and edits a customer's remarks, together with the functions that
 * open it or count open remarks. Tests write rows straight into tab_kunden_bemerkungen, load the
 * dialog, mostly operate it by simulated clicks and keys, and then compare its widgets with what a
 * SELECT finds. Answers to message boxes are queued before the click or key that raises them.
 * Where the dialog runs modally, a zero timer queued before the call inspects and closes it.
 * Several cases rely on the list order, in which an open remark without a due date comes first.
 */
#include "components/grid/ostradevdbgrid.h"
#include "core/mainwindow/navigation.h"
#include "customers/overview/form_kunde_bemerkungen.h"
#include "overviewfixture.h"
#include "platform/adoquery.h"
#include "support/heldrows.h"
#include "support/listfit.h"
#include "support/scripteddialogs.h"
#include "support/typeover.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The one customer added here is the owner of the remarks in the tests below; its name also
// appears in the window titles they expect.
class CustomerRemarks : public OverviewTest
{
protected:
    void SetUp() override
    {
        OverviewTest::SetUp();
        addCustomer(QStringLiteral("KN00000001"), QStringLiteral("Adler"), QStringLiteral("Anna"));
    }

    // Bypasses the dialog, so a test can set author, time and state freely. erledigt is a bit
    // value: 1 is done, 2 is internal, 3 is both. An empty due becomes an unquoted NULL, which is
    // why the quotes are added here and not in the statement.
    static void addRemark(int user, const QString& at, const QString& text, int erledigt, const QString& due,
                          int standort = 1)
    {
        Conn().ExecSQL(
            QStringLiteral("INSERT INTO tab_kunden_bemerkungen SET Kunden_ID='KN00000001', "
                           "Standort_ID=%1, Erfasser_ID=%2, Erfass_Datum='%3', Bemerkung='%4', "
                           "Erledigt=%5, Faellig=%6")
                .arg(standort)
                .arg(user)
                .arg(at, text)
                .arg(erledigt)
                .arg(due.isEmpty() ? QStringLiteral("NULL") : QLatin1Char('\'') + due + QLatin1Char('\'')));
    }

    // Takes the texts by row number in the order the query delivers them, so comparing the result
    // checks sorting as well as content.
    static QStringList listed(TForm_Kunde_Bemerkungen& form)
    {
        TADOQuery& q = *form.ADOQuery_Bemerkungen;
        QStringList texts;
        for (int row = 0; row < q.RecordCount(); ++row)
            texts << q.RowDisplayText(row, q.FieldByName(QStringLiteral("Bemerkung")));
        return texts;
    }

    // Reads the number from the database and not from the form, so it proves what was really
    // saved. The text serves as the key and has to be unique within the test.
    static int storedErledigt(const QString& text)
    {
        return count(
            QStringLiteral("SELECT Erledigt FROM tab_kunden_bemerkungen WHERE Bemerkung='%1'").arg(text));
    }
};

} // namespace

TEST_F(CustomerRemarks, EveryRemarkIsListedOpenOnesFirstByDueDate)
{
    // The rows are inserted out of order on purpose. Open remarks (0 or 2) are expected with no
    // date first and then by rising date; done ones (1 or 3) follow, again with no date first but
    // then the latest date first.
    addRemark(1, "2024-01-01 10:00:00", "offen spaet", 0, "2024-09-01");
    addRemark(1, "2024-01-01 10:00:01", "offen frueh", 2, "2024-03-01");
    addRemark(1, "2024-01-01 10:00:02", "offen ohne", 0, "");
    addRemark(1, "2024-01-01 10:00:03", "erledigt alt", 1, "2024-02-01");
    addRemark(1, "2024-01-01 10:00:04", "erledigt neu", 3, "2024-08-01");
    addRemark(1, "2024-01-01 10:00:05", "erledigt ohne", 1, "");
    // A second user's remark saved in the same second as another one.
    addRemark(2, "2024-01-01 10:00:00", "zweiter Benutzer", 0, "2024-10-01");
    // This one belongs to location 2 and must be missing from the first list, which is loaded with
    // location 0 and shows the remarks of location 1.
    addRemark(1, "2024-01-01 10:00:06", "anderer Standort", 0, "", 2);
    TForm_Kunde_Bemerkungen form;
    form.LoadKundeBemerkungen(QStringLiteral("KN00000001"), 0);
    EXPECT_EQ(listed(form), (QStringList{"offen ohne", "offen frueh", "offen spaet", "zweiter Benutzer",
                                         "erledigt ohne", "erledigt neu", "erledigt alt"}));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Bemerkungen zum Kunden - Adler, Anna"));
    // isHidden tells whether the panel itself was hidden; isVisible would be false here in any
    // case, as the form is never shown in this test.
    EXPECT_FALSE(form.Panel_Bemerkung->isHidden());
    // The due dates as the list paints them, German and whole in their column.
    TOstraDevDbGrid& grid = *form.OstraDevDbGrid_Bemerkungen;
    // Column 0 holds the due date. Row 0 is "offen ohne" and paints nothing, row 1 is "offen
    // frueh", and row 6 is "erledigt alt", the last of the seven.
    EXPECT_EQ(grid.CellPaint(0, 0).CellText, QString());
    EXPECT_EQ(grid.CellPaint(1, 0).CellText, QStringLiteral("01.03.2024"));
    EXPECT_EQ(grid.CellPaint(6, 0).CellText, QStringLiteral("01.02.2024"));
    EXPECT_LT(grid.fontMetrics().horizontalAdvance(QStringLiteral("01.03.2024")), grid.Columns()[0]->Width());

    // Another location's list loads that location's remarks.
    form.LoadKundeBemerkungen(QStringLiteral("KN00000001"), 2);
    EXPECT_EQ(listed(form), QStringList{"anderer Standort"});
}

TEST_F(CustomerRemarks, DoneAndInternalAreIndependentBits)
{
    // The value goes from 1 (done) to 3 when internal is ticked, and to 2 when done is cleared, so
    // each save must leave the other bit alone.
    addRemark(1, "2024-01-01 10:00:00", "Rueckruf", 1, "");
    TForm_Kunde_Bemerkungen form;
    form.show();
    form.LoadKundeBemerkungen(QStringLiteral("KN00000001"), 1);
    ASSERT_TRUE(form.DBCheckBoxErledigt->isChecked());
    // The click is placed near the left edge because a check box reacts on its indicator and label
    // only, and the centre of a wide one can lie beyond them.
    QTest::mouseClick(form.DBCheckBoxIntern, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(form.BitBtn_Save, Qt::LeftButton);
    EXPECT_EQ(storedErledigt(QStringLiteral("Rueckruf")), 3);
    // The same remark is changed a second time without reloading, so the dialog must remain usable
    // on it after the first save.
    QTest::mouseClick(form.DBCheckBoxErledigt, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(form.BitBtn_Save, Qt::LeftButton);
    EXPECT_EQ(storedErledigt(QStringLiteral("Rueckruf")), 2);
    EXPECT_FALSE(form.DBCheckBoxErledigt->isChecked());
    EXPECT_TRUE(form.DBCheckBoxIntern->isChecked());
}

TEST_F(CustomerRemarks, ANewRemarkIsSavedWithItsAuthorAndTheCounterShowsTheLastFiftyCharacters)
{
    TForm_Kunde_Bemerkungen form;
    form.show();
    form.LoadKundeBemerkungen(QStringLiteral("KN00000001"), 0);
    // Without a remark there is nothing to edit, so the panel stays hidden until "New" is clicked.
    EXPECT_TRUE(form.Panel_Bemerkung->isHidden());
    QTest::mouseClick(form.BitBtn_New, Qt::LeftButton);
    ASSERT_FALSE(form.Panel_Bemerkung->isHidden());
    ASSERT_EQ(form.focusWidget(), form.DBMemo_Bemerkung);
    // The counter text puts the limit at 255 characters, as 206 typed leave 49. After 205 exactly
    // 50 are left and the label is still hidden; the next character brings it up.
    QTest::keyClicks(form.DBMemo_Bemerkung, QString(205, QLatin1Char('x')));
    EXPECT_TRUE(form.Label_Rest->isHidden());
    QTest::keyClicks(form.DBMemo_Bemerkung, QStringLiteral("y"));
    EXPECT_FALSE(form.Label_Rest->isHidden());
    EXPECT_EQ(form.Label_Rest->text(), QStringLiteral("noch 49 Zeichen verfügbar"));
    // Moving away or starting another remark is refused until saved.
    {
        ScriptedDialogs dialogs;
        // The answer has to be queued first, because the click returns only after the message has
        // been dismissed.
        dialogs.Answer(mrOk, "Sie müssen die Änderungen erst Speichern!");
        QTest::mouseClick(form.BitBtn_New, Qt::LeftButton);
    }
    // The responsible group.
    QTest::mouseClick(form.RadioButton_Gruppe, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(form.SelectedUserOrGroup(), tsGroup);
    // Being the first entry matters: a single Down press from an empty selection lands on index 0.
    ASSERT_EQ(form.DBLookupComboBox_UserOrGroup->findText(QStringLiteral("Mitarbeiter")), 0);
    form.DBLookupComboBox_UserOrGroup->setFocus();
    QTest::keyClick(form.DBLookupComboBox_UserOrGroup, Qt::Key_Down);
    ASSERT_EQ(form.DBLookupComboBox_UserOrGroup->currentText(), QStringLiteral("Mitarbeiter"));
    QTest::mouseClick(form.BitBtn_Save, Qt::LeftButton);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_kunden_bemerkungen WHERE Zustaendig_ID=1 AND "
                                   "Zustaendig_istGruppe=1")),
              1);
    // Author, location and state were never entered, so the dialog must have filled them in
    // itself. The length of 206 is the 205 x plus the one y, counted in characters and not in
    // bytes.
    EXPECT_EQ(count(QStringLiteral(
                  "SELECT COUNT(*) FROM tab_kunden_bemerkungen WHERE Erfasser_ID=1 AND "
                  "Standort_ID=1 AND Erledigt=0 AND Faellig IS NULL AND CHAR_LENGTH(Bemerkung)=206")),
              1);
    EXPECT_FALSE(form.Editing());
}

TEST_F(CustomerRemarks, AChangeThatCannotBeWrittenIsReportedAndStaysInEdit)
{
    // "Termin" has no due date and is therefore the first and current row; "Zweite" gives the Down
    // key below a row it could move to.
    addRemark(1, "2024-01-01 10:00:00", "Termin", 0, "");
    addRemark(1, "2024-01-01 10:00:01", "Zweite", 0, "2024-01-01");
    TForm_Kunde_Bemerkungen form;
    form.show();
    form.LoadKundeBemerkungen(QStringLiteral("KN00000001"), 0);
    form.DBMemo_Bemerkung->setFocus();
    // Puts the cursor behind the stored text, so that the typed words are appended to it.
    form.DBMemo_Bemerkung->moveCursor(QTextCursor::End);
    QTest::keyClicks(form.DBMemo_Bemerkung, QStringLiteral(" verlegt"));
    // Moving in the list is refused while the change is not saved.
    {
        ScriptedDialogs refused;
        refused.Answer(mrOk, "Sie müssen die Änderungen erst Speichern!");
        form.OstraDevDbGrid_Bemerkungen->setFocus();
        QTest::keyClick(form.OstraDevDbGrid_Bemerkungen, Qt::Key_Down);
    }
    // The record is still the first one, and its field still has the stored text: what was typed
    // is so far in the memo alone.
    EXPECT_EQ(form.ADOQuery_Bemerkungen->FieldByName(QStringLiteral("Bemerkung")).AsString(),
              QStringLiteral("Termin"));
    // Another workstation deletes the remark meanwhile.
    Conn().ExecSQL(QStringLiteral("DELETE FROM tab_kunden_bemerkungen WHERE Bemerkung='Termin'"));
    ScriptedDialogs dialogs;
    // The row is gone, so the save has nothing to update. The dialog must report that as an error
    // and not take it for a success.
    dialogs.Answer(mrOk, mtError, "nicht gespeichert");
    QTest::mouseClick(form.BitBtn_Save, Qt::LeftButton);
    EXPECT_TRUE(form.Editing());
    // The typed text must survive the failed save, or the user would lose it.
    EXPECT_EQ(form.DBMemo_Bemerkung->toPlainText(), QStringLiteral("Termin verlegt"));
    // Closing still asks; Abort keeps the dialog.
    dialogs.Answer(mrAbort, "Änderungen Speichern?");
    QTest::mouseClick(form.BitBtn_Close, Qt::LeftButton);
    EXPECT_TRUE(form.isVisible());
}

// Another workstation holds the remark's row: its "Speichern" and its deletion are refused in German
// within a quarter of a minute (they had waited the server's fifty seconds), nothing is written,
// and a changed remark stays in the panel as typed.
TEST_F(CustomerRemarks, ARemarkHeldAtAnotherWorkstationIsRefusedWithinSeconds)
{
    // Both ways of touching the held row run through the same steps; deletion selects the key
    // press in the list instead of an edit followed by a save.
    const struct
    {
        const char* what;
        bool deletion;
    } cases[] = {{"Speichern", false}, {"Strg+Entf", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both passes share one database, so the second has to start from the same two rows as the
        // first.
        Conn().ExecSQL(QStringLiteral("DELETE FROM tab_kunden_bemerkungen"));
        addRemark(1, "2024-01-01 10:00:00", "Termin", 0, "");
        addRemark(1, "2024-01-01 10:00:01", "Zweite", 0, "2024-01-01");
        TForm_Kunde_Bemerkungen form;
        form.show();
        form.LoadKundeBemerkungen(QStringLiteral("KN00000001"), 0);
        if (!c.deletion) {
            form.DBMemo_Bemerkung->setFocus();
            form.DBMemo_Bemerkung->moveCursor(QTextCursor::End);
            QTest::keyClicks(form.DBMemo_Bemerkung, QStringLiteral(" verlegt"));
        }
        {
            // The block limits how long the row is held: it ends before the counts and before the
            // next pass, whose DELETE would have to wait for the same row.
            THeldRows held(QStringLiteral("SELECT 1 FROM tab_kunden_bemerkungen WHERE Bemerkung = 'Termin'"));
            TRefusalExpected refusal(BemerkungGesperrtText());
            if (c.deletion) {
                // The question comes before the attempt to delete, so it has to be answered with
                // yes for the refusal to be reached at all.
                refusal.Answer(mrYes, "Diesen Eintrag löschen?");
                form.OstraDevDbGrid_Bemerkungen->setFocus();
                QTest::keyClick(form.OstraDevDbGrid_Bemerkungen, Qt::Key_Delete, Qt::ControlModifier);
            } else {
                QTest::mouseClick(form.BitBtn_Save, Qt::LeftButton);
            }
            refusal.Verify();
        }
        // One check serves both passes: a deleted remark would give 0 here, and so would one saved
        // as "Termin verlegt".
        EXPECT_EQ(
            count(QStringLiteral("SELECT COUNT(*) FROM tab_kunden_bemerkungen WHERE Bemerkung = 'Termin'")),
            1);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_kunden_bemerkungen")), 2);
        // A refused save leaves the dialog in edit, while a refused deletion never began an edit.
        EXPECT_EQ(form.Editing(), !c.deletion);
        if (!c.deletion) {
            EXPECT_EQ(form.DBMemo_Bemerkung->toPlainText(), QStringLiteral("Termin verlegt"));
        }
    }
}

TEST_F(CustomerRemarks, CtrlDelDeletesOnlyWithTheRemarksRight)
{
    addRemark(1, "2024-01-01 10:00:00", "weg damit", 0, "");
    TOstraBenutzerClass& user = *window->OstraBenutzerClass;
    // An administrator could delete without the separate right, so this flag has to be off for the
    // refusal to show.
    user.b_istAdmin = false;
    TForm_Kunde_Bemerkungen form;
    form.show();
    form.LoadKundeBemerkungen(QStringLiteral("KN00000001"), 0);
    form.OstraDevDbGrid_Bemerkungen->setFocus();
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, "Sie haben nicht die nötigen Rechte um diesen Eintrag zu löschen!");
    QTest::keyClick(form.OstraDevDbGrid_Bemerkungen, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_kunden_bemerkungen")), 1);
    // The right is granted while the dialog is open and the next key press already succeeds, so it
    // must be read at the time of the deletion and not when the dialog is loaded.
    user.Loeschrechte.Bemerkungen = true;
    dialogs.Answer(mrYes, "Diesen Eintrag löschen?");
    QTest::keyClick(form.OstraDevDbGrid_Bemerkungen, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_kunden_bemerkungen")), 0);
    EXPECT_TRUE(form.Panel_Bemerkung->isHidden());
}

TEST_F(CustomerRemarks, CountModesTellOpenRemarksAndOpenNonInternalOnes)
{
    // Mode 1 counts remarks whose done bit is clear, mode 2 just those that are not internal
    // either. For 0, 2 and 3, the first two are open, giving 2, and only the 0 is left in mode 2,
    // giving 1.
    const struct
    {
        QList<int> erledigt;
        int mode1, mode2;
    } cases[] = {{{}, 0, 0}, {{2}, 1, 0}, {{1, 3}, 0, 0}, {{0, 2, 3}, 2, 1}};
    for (const auto& c : cases) {
        Conn().ExecSQL(QStringLiteral("DELETE FROM tab_kunden_bemerkungen"));
        // Gives each remark of a case its own second, padded to two digits: 00, 01, 02.
        int second = 0;
        for (int e : c.erledigt)
            addRemark(1, QStringLiteral("2024-01-01 10:00:%1").arg(second++, 2, 10, QLatin1Char('0')),
                      QStringLiteral("r"), e, "");
        EXPECT_EQ(CountOpenKundeBemerkungen(Conn(), QStringLiteral("KN00000001"), 1, 1), c.mode1);
        EXPECT_EQ(CountOpenKundeBemerkungen(Conn(), QStringLiteral("KN00000001"), 1, 2), c.mode2);
    }
}

TEST_F(CustomerRemarks, EntryPointsShowTheCustomersRemarksAndTellWhetherOpenOnesRemain)
{
    addRemark(1, "2024-01-01 10:00:00", "intern", 2, "");
    QStringList shown;
    // Must be called before the dialog is opened, since the opening call blocks until the dialog
    // closes. The zero timer then fires inside the dialog's own event loop, notes title and
    // location, and closes it so that the call can return.
    const auto closeNext = [&shown] {
        QTimer::singleShot(0, [&shown] {
            if (auto* form = dynamic_cast<TForm_Kunde_Bemerkungen*>(QApplication::activeModalWidget())) {
                shown << form->windowTitle() + QLatin1Char(' ') + QString::number(form->Standort_ID);
                form->BitBtn_Close->click();
            }
        });
    };
    // The info panel's entry, location 0 being the active one.
    closeNext();
    RunModuleDialog(QString::fromLatin1(KundenBemerkungenDialog), *window,
                    {QStringLiteral("KN00000001"), "0"});
    // Starts as true so that the false expected below proves the function wrote it; the second
    // call then has to turn it back to true.
    bool hasOpen = true;
    closeNext();
    EXPECT_TRUE(ShowKundeBemerkungenEx(QStringLiteral("KN00000001"), 0, 2, hasOpen));
    EXPECT_FALSE(hasOpen) << "an open internal task alone does not count in mode 2";
    closeNext();
    EXPECT_TRUE(ShowKundeBemerkungenEx(QStringLiteral("KN00000001"), 1, 1, hasOpen));
    EXPECT_TRUE(hasOpen);
    // All three openings must end at location 1, although the first two passed 0.
    EXPECT_EQ(shown, QStringList(3, QStringLiteral("Bemerkungen zum Kunden - Adler, Anna 1")));
}

// The due date typed as users do, then "Speichern" clicked at once: into the empty field of a new
// remark, and over a stored 14.12.2026 after Ctrl+A, Home or a click into the month.
TEST_F(CustomerRemarks, ATypedDueDateIsStored)
{
    // The third case types the date without dots. The last one types just two digits into the
    // month, so 14.12.2026 becomes 14.03.2026 with day and year kept.
    const struct
    {
        const char* due; // stored before, "" for a new remark
        TypeStart start;
        const char* typed;
        const char* stored;
    } cases[] = {
        {"", TypeStart::Click, "20.12.2026", "2026-12-20"},
        {"2026-12-14", TypeStart::CtrlA, "10.12.2026", "2026-12-10"},
        {"2026-12-14", TypeStart::Home, "30112026", "2026-11-30"},
        {"2026-12-14", TypeStart::Click, "03", "2026-03-14"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Conn().ExecSQL(QStringLiteral("DELETE FROM tab_kunden_bemerkungen"));
        if (*c.due)
            addRemark(1, "2024-01-01 10:00:00", "Rueckruf", 0, QString::fromLatin1(c.due));
        TForm_Kunde_Bemerkungen form;
        form.show();
        // Keyboard focus goes to a widget of the active window, so the form is made active before
        // anything is typed.
        QApplication::setActiveWindow(&form);
        form.LoadKundeBemerkungen(QStringLiteral("KN00000001"), 0);
        if (!*c.due) {
            QTest::mouseClick(form.BitBtn_New, Qt::LeftButton);
            // A new remark needs this text, because the final count looks the row up by it.
            QTest::keyClicks(form.DBMemo_Bemerkung, QStringLiteral("Rueckruf"));
        }
        QCoreApplication::processEvents();
        TypeIntoDateField(form.OstraDevDbDateTimePicker_Faellig, c.start, QString::fromLatin1(c.typed), 4);
        QTest::mouseClick(form.BitBtn_Save, Qt::LeftButton);
        // Out of edit means the save went through, so the typed date was accepted; the count below
        // then shows which date was stored.
        EXPECT_FALSE(form.Editing());
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_kunden_bemerkungen WHERE Bemerkung = "
                                       "'Rueckruf' AND Faellig = '%1'")
                            .arg(QString::fromLatin1(c.stored))),
                  1);
    }
}

// A remark of a sentence, the dialog opened from the record as it comes up on the smallest
// screen: the list fits the dialog, the remark ending in "…" and showing whole on a hover.
TEST_F(CustomerRemarks, AListOfRemarksOfASentenceFitsTheDialog)
{
    const QString remark = QStringLiteral(
        "Frau Müller-Lüdenscheidt braucht nach der Knie-OP einen Platz nahe der Tür und keine Übungen "
        "im Knien, bitte immer vorher anrufen.");
    addRemark(1, "2024-01-01 10:00:00", remark, 0, "2024-03-01");
    // Declared outside the timer's function because the dialog no longer exists when they are
    // checked. The references stay valid, as the call that opens the dialog returns before this
    // test ends.
    QStringList faults;
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* form = dynamic_cast<TForm_Kunde_Bemerkungen*>(QApplication::activeModalWidget());
        if (!form)
            return;
        // Lets pending layout and paint events run, so that the column widths are final before
        // they are measured.
        QCoreApplication::processEvents();
        seen = true;
        TOstraDevDbGrid& grid = *form->OstraDevDbGrid_Bemerkungen;
        // The cell keeps the whole remark even where the column is too narrow to paint it.
        EXPECT_EQ(grid.CellPaint(0, 1).CellText, remark);
        faults = ListFitFaults(grid);
        form->BitBtn_Close->click();
    });
    bool hasOpen = false;
    EXPECT_TRUE(ShowKundeBemerkungenEx(QStringLiteral("KN00000001"), 1, 1, hasOpen));
    // Without this check the test would pass with an empty fault list if the dialog had never come
    // up.
    EXPECT_TRUE(seen);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}
