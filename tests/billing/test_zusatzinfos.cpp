// The additional texts a prescription's billing prints: its own within their period, its
// customer's and the location's global ones from their first day.
#include "billing/arzusatzinfos.h"
#include "billing/form_dlg_ar_zusatzinfos.h"
#include "billing/test_arstufen_fixture.h"
#include "components/grid/ostradevdbgrid.h"
#include "platform/adoquery.h"
#include "platform/dbcheckbox.h"
#include "platform/dbedit.h"
#include "prescriptions/checkar.h"
#include "support/dbfixture.h"
#include "support/heldrows.h"
#include "support/whenmodal.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>

namespace {

// Runs GetARZusatzinfos against twelve fixed rows at a fixed moment. The rows lie on both sides of
// the period limits and belong to different prescriptions, customers and locations, so a wrong
// condition shows up as a text too many or too few.
class ARZusatzinfosTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // MySQL then answers NOW() on this connection with 2025-03-12 10:30. The rows below are
        // dated around that day, and GetARZusatzinfos is handed the same connection, so the
        // results do not depend on the day the test runs.
        Conn().ExecSQL(QStringLiteral("SET timestamp = UNIX_TIMESTAMP('2025-03-12 10:30:00')"));
        // Id, location, RK_ID, text, from, to, global.
        const char* rows[][7] = {
            {"ZI00000001", "1", "RR00000001", "  VO offen  ", "2025-03-01 08:00:00", nullptr, "0"},
            {"ZI00000002", "1", "RR00000001", "VO abgelaufen", "2025-01-01 08:00:00", "2025-03-11 00:00:00",
             "0"},
            {"ZI00000003", "1", "RR00000001", "VO heute später", "2025-03-12 15:00:00", "2025-03-12 00:00:00",
             "0"},
            {"ZI00000004", "1", "RR00000001", "VO künftig", "2025-03-13 08:00:00", nullptr, "0"},
            {"ZI00000005", "1", "KN00000001", "Kunde alt", "2024-01-01 08:00:00", "2024-06-30 00:00:00", "0"},
            {"ZI00000006", "1", "KN00000001", "Kunde künftig", "2025-04-01 08:00:00", nullptr, "0"},
            {"ZI00000007", "1", nullptr, "Global", "2024-02-01 08:00:00", "2024-12-31 00:00:00", "1"},
            {"ZI00000008", "1", nullptr, "ohne Bezug", "2024-02-01 08:00:00", nullptr, "0"},
            {"ZI00000009", "1", "RR00000002", "andere VO", "2025-03-01 08:00:00", nullptr, "0"},
            {"ZI00000010", "1", "KN00000002", "anderer Kunde", "2025-03-01 08:00:00", nullptr, "0"},
            {"ZI00000011", "2", nullptr, "anderer Standort", "2024-01-01 08:00:00", nullptr, "1"},
            {"ZI00000012", "1", "RR00000001", "VO \"zitiert\" \\ Ende", "2025-02-01 08:00:00",
             "2025-03-12 00:00:00", "0"},
        };
        for (const auto& r : rows) {
            // A null pointer becomes the SQL word NULL, which gives rows without a reference or an
            // open end. Other strings are quoted by the connection, so the quotes and the
            // backslash of ZI00000012 reach the table unchanged.
            const auto lit = [](const char* s) {
                return s ? Conn().Literal(QString::fromUtf8(s)) : QStringLiteral("NULL");
            };
            // One arg call with seven strings fills the places in a single pass, so a percent sign
            // with a digit inside a text would not be taken for a place. Location and global flag
            // go in unquoted as numbers.
            Conn().ExecSQL(
                QStringLiteral("INSERT INTO tab_rezepte_ar_zusatzinfos (Info_ID, Standort_ID, RK_ID, "
                               "Zusatzinfo, GueltigAb, GueltigBis, GlobaleInfo) VALUES "
                               "(%1,%2,%3,%4,%5,%6,%7)")
                    .arg(lit(r[0]), QString::fromLatin1(r[1]), lit(r[2]), lit(r[3]), lit(r[4]), lit(r[5]),
                         QString::fromLatin1(r[6])));
        }
    }
    // The fixed time belongs to the database session, not to the test, so it would stay in force
    // for later statements on the same connection.
    void TearDown() override { Conn().ExecSQL(QStringLiteral("SET timestamp = DEFAULT")); }
};

} // namespace

TEST_F(ARZusatzinfosTest, TextsOfThePrescriptionItsCustomerAndTheLocation)
{
    // The expected texts come in order of their start date, not of their Info_ID: for RR00000001
    // that is 5, 7, 12, 1, 3. Blanks around a text are trimmed, as with "  VO offen  ", and a line
    // feed and carriage return follow each one, the last included. At location 2 the same
    // prescription and customer get nothing but that location's global text.
    const struct
    {
        const char* rezept;
        const char* kunde;
        int standort;
        const char* text;
        int anzahl;
    } cases[] = {
        {"RR00000001", "KN00000001", 1,
         "Kunde alt\n\rGlobal\n\rVO \"zitiert\" \\ Ende\n\rVO offen\n\rVO heute später\n\r", 5},
        // No customer: texts with an empty reference are not the customer's.
        {"RR00000002", "", 1, "Global\n\randere VO\n\r", 2},
        {"RR00000003", "KN00000002", 1, "Global\n\randerer Kunde\n\r", 2},
        {"RR00000001", "KN00000001", 2, "anderer Standort\n\r", 1},
        {"RR00000001", "KN00000001", 3, "", 0},
    };
    for (const auto& c : cases) {
        // Both results start with values that no case expects. The last case, with no text at all,
        // therefore passes only if the function itself empties the string and sets the count to 0.
        QString text = QStringLiteral("alt");
        int anzahl = -1;
        GetARZusatzinfos(Conn(), QString::fromLatin1(c.rezept), QString::fromLatin1(c.kunde), c.standort,
                         text, anzahl);
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.rezept << " " << c.standort;
        EXPECT_EQ(anzahl, c.anzahl) << c.rezept << " " << c.standort;
    }
}

// The dialog in which the texts are written, driven as the billing staff do.
class ZusatzinfosDialogTest : public BillingTest
{
protected:
    void TearDown() override
    {
        // A test that stops between creating the trigger and dropping it would leave it in the
        // database, where it would refuse inserts in later tests. IF EXISTS covers the tests that
        // never create it.
        exec("DROP TRIGGER IF EXISTS qv_test_zusatzinfo_refused");
        BillingTest::TearDown();
    }

    // Builds the dialog, loads its texts and shows it without blocking, so the test can go on
    // driving it. The caller owns the dialog, and dropping the pointer destroys it. The checks are
    // EXPECT because an ASSERT cannot leave a function that returns a value.
    std::unique_ptr<TForm_DLG_AR_Zusatzinfos> open(const QString& Rezept_ID = QStringLiteral("RR00000001"),
                                                   const QString& Kunden_ID = QStringLiteral("KN00000001"),
                                                   int Standort_ID = 1)
    {
        auto dlg = std::make_unique<TForm_DLG_AR_Zusatzinfos>(window.get(), Rezept_ID, Standort_ID, Kunden_ID,
                                                              QString());
        EXPECT_TRUE(dlg->LoadInfoTexteByVo());
        dlg->show();
        dlg->activateWindow();
        // The typing helper sends its keys to the application's focus widget, and there is none
        // until a window is active.
        EXPECT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
        return dlg;
    }

    // Writes a row for location 1 past the dialog, with an Info_ID chosen by the test. Call it
    // before open(), which loads the list. A null rk means no reference and a null bis an open
    // end.
    static void addInfo(const char* id, const char* rk, const char* text, const char* ab, const char* bis,
                        int global = 0)
    {
        const auto lit = [](const char* s) {
            return s ? Conn().Literal(QString::fromUtf8(s)) : QStringLiteral("NULL");
        };
        exec(
            QStringLiteral("INSERT INTO tab_rezepte_ar_zusatzinfos (Info_ID, Standort_ID, RK_ID, Zusatzinfo, "
                           "GueltigAb, GueltigBis, GlobaleInfo) VALUES (%1,1,%2,%3,%4,%5,%6)")
                .arg(lit(id), lit(rk), lit(text), lit(ab), lit(bis))
                .arg(global));
    }

    // Every stored text as "Info_ID|Standort_ID|RK_ID|Zusatzinfo|GueltigAb|GueltigBis|GlobaleInfo".
    static QStringList stored()
    {
        // CONCAT_WS leaves out NULL arguments, so without the IFNULL calls a row with no reference
        // or no end would lose a field and the later ones would move up. Sorting by Info_ID lets a
        // test pick a row by its position. The start is cut to minutes.
        QStringList out;
        for (const QVariantList& r :
             Conn()
                 .Select(QStringLiteral(
                     "SELECT CONCAT_WS('|', Info_ID, Standort_ID, IFNULL(RK_ID,'NULL'), Zusatzinfo, "
                     "DATE_FORMAT(GueltigAb,'%Y-%m-%d %H:%i'), "
                     "IFNULL(GueltigBis,'NULL'), GlobaleInfo) FROM tab_rezepte_ar_zusatzinfos ORDER BY "
                     "Info_ID"))
                 .Rows)
            out << r.value(0).toString();
        return out;
    }

    // Counts the entries that hold a new Info_ID for the texts' table while it is being stored.
    // The tests expect 0 after a save, whether it succeeded or failed, because a leftover entry
    // would keep the number taken.
    static int reservations()
    {
        return value(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle WHERE "
                                    "Tabellennamen='tab_rezepte_ar_zusatzinfos'"))
            .toInt();
    }

    // Reads the texts from the dialog's list query in list order, so the result follows the filter
    // but not what the grid has painted or scrolled to.
    static QStringList listed(TForm_DLG_AR_Zusatzinfos& dlg)
    {
        TADOQuery& q = *dlg.ADOQuery_Liste;
        QStringList out;
        for (int row = 0; row < q.RecordCount(); ++row)
            out << q.RowValue(row, q.FieldByName(QStringLiteral("Zusatzinfo"))).toString();
        return out;
    }

    static void click(QWidget* w)
    {
        // A disabled widget would swallow the click silently. The ASSERT ends just this helper,
        // not the calling test, which goes on with the failure recorded.
        ASSERT_TRUE(w->isEnabled()) << w->objectName().toStdString();
        // On the box of a check box, in the middle of a button.
        const QPoint at = qobject_cast<QCheckBox*>(w) ? QPoint(8, w->height() / 2) : w->rect().center();
        // Qt reacts to a click on the box or its label, and a check box can be wider than both, so
        // its centre may miss. Eight pixels from the left edge hits the box.
        QTest::mouseClick(w, Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
    }

    // Types as the keyboard does; letters beyond ASCII arrive as text without a key code.
    static void type(const QString& text)
    {
        // The focus widget is looked up again for each character, so the caller has to put the
        // focus into the text first. A space or a quote goes out as a key; "ü", with code 252,
        // takes the other branch because keyClick accepts ASCII characters only.
        for (const QChar c : text) {
            if (c.unicode() < 128)
                QTest::keyClick(QApplication::focusWidget(), char(c.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QString(c),
                                    Qt::NoModifier);
        }
    }

    static void clickRow(TForm_DLG_AR_Zusatzinfos& dlg, int row)
    {
        // Rows count from 0 without the heading, so the grid's fixed rows are added, and data
        // column 0 is translated to its grid column. The click goes to the viewport, the widget
        // that receives a scroll area's mouse events.
        TOstraDevDbGrid& grid = *dlg.OstraDevDbGrid_Infotexte;
        const QRect cell = grid.CellRect(grid.GridColOfColumn(0), grid.FixedRows() + row);
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    }

    // Adds a text through the dialog: "Neue Zusatzinfo ", typing, the boxes clicked, "Übernehmen".
    static void neu(TForm_DLG_AR_Zusatzinfos& dlg, const QString& text,
                    std::initializer_list<QWidget*> boxes = {})
    {
        click(dlg.Button_Neu);
        // The button itself has to move the focus into the text; otherwise the typing that follows
        // would land in another widget.
        EXPECT_EQ(QApplication::focusWidget(), dlg.DBMemo_Zusatzinfo);
        type(text);
        for (QWidget* box : boxes)
            click(box);
        click(dlg.Button_Uebernehmen);
    }
};

TEST_F(ZusatzinfosDialogTest, GlobalAndCustomerTextsAreStoredAsTheBoxesSay)
{
    auto dlg = open();
    EXPECT_TRUE(listed(*dlg).isEmpty());
    // With an empty list there is no row to edit, so text and save button are locked until "Neue
    // Zusatzinfo" adds one.
    EXPECT_FALSE(dlg->Button_Uebernehmen->isEnabled());
    EXPECT_FALSE(dlg->DBMemo_Zusatzinfo->isEnabled());

    // While a new text is pending, the list, the filter and the button for another new text are
    // locked, so nothing can move the dialog off the unsaved row.
    click(dlg->Button_Neu);
    EXPECT_TRUE(dlg->Button_Uebernehmen->isEnabled());
    EXPECT_FALSE(dlg->Button_Neu->isEnabled());
    EXPECT_FALSE(dlg->OstraDevDbGrid_Infotexte->isEnabled());
    EXPECT_FALSE(dlg->CheckBox_NurAktuelle->isEnabled());
    type(QStringLiteral("Für alle"));
    // The customer box gives way to the global one.
    click(dlg->CheckBox_Kunde);
    EXPECT_TRUE(dlg->CheckBox_Kunde->isChecked());
    click(dlg->DBCheckBox_Global);
    EXPECT_TRUE(dlg->DBCheckBox_Global->Checked());
    EXPECT_FALSE(dlg->CheckBox_Kunde->isChecked());
    click(dlg->Button_Uebernehmen);
    EXPECT_FALSE(dlg->Editing());
    EXPECT_FALSE(dlg->Button_Uebernehmen->isEnabled());

    // The second text is stored for the customer, and the third, added with no box clicked, for
    // the prescription. The customer box must therefore fall back to unticked for a new text
    // instead of keeping its last state.
    neu(*dlg, QStringLiteral("Kunde \"Zoe\""), {dlg->CheckBox_Kunde});
    EXPECT_TRUE(dlg->CheckBox_Kunde->isChecked());
    neu(*dlg, QStringLiteral("Nur diese VO"));
    EXPECT_FALSE(dlg->CheckBox_Kunde->isChecked());
    // The boxes decide the reference: global stores NULL with flag 1, customer stores KN00000001,
    // neither stores RR00000001. The Info_IDs run on without a gap.
    EXPECT_EQ(stored(), (QStringList{
                            QStringLiteral("ZI00000001|1|NULL|Für alle|2025-03-12 10:30|NULL|1"),
                            QStringLiteral("ZI00000002|1|KN00000001|Kunde \"Zoe\"|2025-03-12 10:30|NULL|0"),
                            QStringLiteral("ZI00000003|1|RR00000001|Nur diese VO|2025-03-12 10:30|NULL|0"),
                        }));
    EXPECT_EQ(reservations(), 0);

    // Shown rows tick the customer box exactly for customer texts.
    ASSERT_EQ(listed(*dlg), (QStringList{QStringLiteral("Für alle"), QStringLiteral("Kunde \"Zoe\""),
                                         QStringLiteral("Nur diese VO")}));
    // Row 1 is visited twice, so the customer box has to go on, off and on again. A box that is
    // set but never cleared, or the reverse, would fail.
    const struct
    {
        int row;
        bool kunde, global;
    } rows[] = {{1, true, false}, {0, false, true}, {2, false, false}, {1, true, false}};
    for (const auto& r : rows) {
        clickRow(*dlg, r.row);
        EXPECT_EQ(dlg->CheckBox_Kunde->isChecked(), r.kunde) << r.row;
        EXPECT_EQ(dlg->DBCheckBox_Global->Checked(), r.global) << r.row;
    }

    // The global text is listed for every prescription of the location, and only there.
    EXPECT_EQ(listed(*open(QStringLiteral("RR00000009"), QStringLiteral("KN00000009"))),
              QStringList{QStringLiteral("Für alle")});
    // Another prescription of the same customer lists the global and the customer's text but not
    // "Nur diese VO".
    EXPECT_EQ(listed(*open(QStringLiteral("FR00000001"), QStringLiteral("KN00000001"))),
              (QStringList{QStringLiteral("Für alle"), QStringLiteral("Kunde \"Zoe\"")}));
    // Prescription and customer are the same as at first, but at location 2 even their own texts
    // are not listed.
    EXPECT_TRUE(listed(*open(QStringLiteral("RR00000001"), QStringLiteral("KN00000001"), 2)).isEmpty());
}

TEST_F(ZusatzinfosDialogTest, TheFilterHidesPastTextsUntilUnticked)
{
    // With the clock at 2025-03-12, "vorbei" ended the day before and is hidden, while "bis heute"
    // still counts on its last day. "künftig" stays listed although it starts in April: the filter
    // hides past texts, not future ones, whereas the printed texts leave out future ones too.
    addInfo("ZI00000001", "RR00000001", "vorbei", "2025-01-01 00:00:00", "2025-03-11 00:00:00");
    addInfo("ZI00000002", "RR00000001", "bis heute", "2025-02-01 00:00:00", "2025-03-12 00:00:00");
    addInfo("ZI00000003", "KN00000001", "künftig", "2025-04-01 00:00:00", nullptr);
    auto dlg = open();
    EXPECT_TRUE(dlg->CheckBox_NurAktuelle->isChecked());
    EXPECT_EQ(listed(*dlg), (QStringList{QStringLiteral("bis heute"), QStringLiteral("künftig")}));
    EXPECT_EQ(dlg->DBMemo_Zusatzinfo->toPlainText(), QStringLiteral("bis heute"));
    click(dlg->CheckBox_NurAktuelle);
    EXPECT_EQ(listed(*dlg), (QStringList{QStringLiteral("vorbei"), QStringLiteral("bis heute"),
                                         QStringLiteral("künftig")}));
    // Unticking the filter reloads the list and shows its first row, which is now the past text.
    EXPECT_EQ(dlg->DBMemo_Zusatzinfo->toPlainText(), QStringLiteral("vorbei"));
    click(dlg->CheckBox_NurAktuelle);
    EXPECT_EQ(listed(*dlg).size(), 2);

    // A shown text is changed in place and stays the shown one.
    clickRow(*dlg, 1);
    // The click brings the focus into the text and Ctrl+End puts the caret behind its last
    // character, so the typed words are appended. Typing alone starts the edit; no button is
    // needed.
    QTest::mouseClick(dlg->DBMemo_Zusatzinfo->viewport(), Qt::LeftButton);
    QTest::keyClick(dlg->DBMemo_Zusatzinfo, Qt::Key_End, Qt::ControlModifier);
    type(QStringLiteral(" für Müller"));
    EXPECT_TRUE(dlg->Editing());
    click(dlg->Button_Uebernehmen);
    EXPECT_EQ(dlg->DBMemo_Zusatzinfo->toPlainText(), QStringLiteral("künftig für Müller"));
    EXPECT_TRUE(dlg->CheckBox_Kunde->isChecked());
    // The changed row keeps its Info_ID, its customer reference and its start date; saving an old
    // text does not stamp it with the current time.
    EXPECT_EQ(stored().value(2),
              QStringLiteral("ZI00000003|1|KN00000001|künftig für Müller|2025-04-01 00:00|NULL|0"));
}

TEST_F(ZusatzinfosDialogTest, CloseAsksAboutPendingChangesAndCancelDropsThem)
{
    ScriptedDialogs dialogs;
    {
        auto dlg = open();
        click(dlg->Button_Neu);
        type(QStringLiteral("verworfen"));
        // Answers are queued before the action that raises the question. NeueZusatzinfo is called
        // directly because its button is disabled while a text is pending; the refusal must leave
        // that text in the editor.
        dialogs.Answer(mrOk, "Daten müssen erst gespeichert werden!");
        dlg->NeueZusatzinfo();
        // Three ways out of the question: abort keeps the dialog open and editing, no drops the
        // text and closes, yes (in the next block) saves and closes. Both closings end with mrOk;
        // the cancel button further down gives mrAbort and asks nothing.
        dialogs.Answer(mrAbort, mtConfirmation, "Änderungen speichern?");
        click(dlg->Button_Schliessen);
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_TRUE(dlg->Editing());
        dialogs.Answer(mrNo, "Änderungen speichern?");
        click(dlg->Button_Schliessen);
        EXPECT_FALSE(dlg->isVisible());
        EXPECT_EQ(dlg->result(), int(mrOk));
    }
    {
        auto dlg = open();
        click(dlg->Button_Neu);
        type(QStringLiteral("gespeichert"));
        dialogs.Answer(mrYes, "Änderungen speichern?");
        // Escape outside the text asks as "Schließen" does.
        dlg->Button_Neu->setFocus();
        // In the text itself Escape may mean something else, so the focus has to leave it first.
        // This button can take it because it is enabled while a text is pending.
        dlg->Button_Uebernehmen->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_FALSE(dlg->isVisible());
        EXPECT_EQ(dlg->result(), int(mrOk));
    }
    {
        auto dlg = open();
        click(dlg->Button_Neu);
        type(QStringLiteral("abgebrochen"));
        click(dlg->Button_Abbrechen);
        EXPECT_EQ(dlg->result(), int(mrAbort));
    }
    {
        // No text: nothing is written and the row stays in the editor.
        auto dlg = open();
        click(dlg->Button_Neu);
        dialogs.Answer(mrOk, mtError, "Ergänzen Sie nachfolgende Angaben!\r\n\r\nZusatzinfo");
        click(dlg->Button_Uebernehmen);
        EXPECT_TRUE(dlg->Editing());
        // Takes the refused empty row out of the editor, so the dialog is destroyed with nothing
        // pending.
        dlg->ADOQuery_Info->Cancel();
    }
    // Of the four attempts one was saved. It has the first number although another text was
    // dropped before it, so a discarded text uses up no Info_ID.
    EXPECT_EQ(stored(),
              QStringList{QStringLiteral("ZI00000001|1|RR00000001|gespeichert|2025-03-12 10:30|NULL|0")});
    EXPECT_EQ(reservations(), 0);
}

TEST_F(ZusatzinfosDialogTest, AFailedSaveReleasesTheNewIdAndKeepsTheText)
{
    // The trigger makes the server refuse inserts with a message of its own, which the dialog is
    // expected to show. By then the new Info_ID has been reserved, so this is the path on which
    // the reservation must be given back.
    exec("CREATE TRIGGER qv_test_zusatzinfo_refused BEFORE INSERT ON tab_rezepte_ar_zusatzinfos FOR EACH ROW "
         "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Zusatzinfo abgelehnt'");
    auto dlg = open();
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, "Zusatzinfo abgelehnt");
    neu(*dlg, QStringLiteral("zweiter Versuch"));
    EXPECT_TRUE(dlg->Editing());
    EXPECT_EQ(reservations(), 0);
    EXPECT_TRUE(stored().isEmpty());

    exec("DROP TRIGGER qv_test_zusatzinfo_refused");
    // The second try needs no retyping: the text is still in the editor. It is stored as
    // ZI00000001, the number the failed try had released.
    click(dlg->Button_Uebernehmen);
    EXPECT_FALSE(dlg->Editing());
    EXPECT_EQ(stored(),
              QStringList{QStringLiteral("ZI00000001|1|RR00000001|zweiter Versuch|2025-03-12 10:30|NULL|0")});
    EXPECT_EQ(reservations(), 0);
}

TEST_F(ZusatzinfosDialogTest, CtrlDeleteAsksAndDeletesTheShownText)
{
    addInfo("ZI00000001", "RR00000001", "erste", "2025-01-01 00:00:00", nullptr);
    addInfo("ZI00000002", "RR00000001", "zweite", "2025-02-01 00:00:00", nullptr);
    auto dlg = open();
    clickRow(*dlg, 1);
    EXPECT_EQ(dlg->DBMemo_Zusatzinfo->toPlainText(), QStringLiteral("zweite"));
    ScriptedDialogs dialogs;
    // Two answers for two key presses: the first no leaves both rows listed, the second yes
    // deletes the shown one, "zweite", and not the first in the list.
    dialogs.Answer(mrNo, mtConfirmation, "Aktuellen Eintrag löschen?");
    dialogs.Answer(mrYes, "Aktuellen Eintrag löschen?");
    QTest::keyClick(dlg->OstraDevDbGrid_Infotexte, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(listed(*dlg).size(), 2);
    QTest::keyClick(dlg->OstraDevDbGrid_Infotexte, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(listed(*dlg), QStringList{QStringLiteral("erste")});
    EXPECT_EQ(stored().size(), 1);
}

TEST_F(ZusatzinfosDialogTest, ThePrescriptionPageOpensTheDialogWithItsTexts)
{
    addInfo("ZI00000001", "RR00000001", "erste", "2025-01-01 00:00:00", nullptr);
    // Calling an empty function object would throw, so the test stops here if nothing has been
    // registered for the page to call.
    ASSERT_TRUE(RezeptAbrechnungServices().ShowZusatzinfos);
    bool shown = false;
    // The handler is set up before the call that opens the dialog, and it has to close the dialog
    // itself so that the call can return. The flag proves that it ran; without it, its checks
    // could be skipped unnoticed.
    WhenModal<TForm_DLG_AR_Zusatzinfos>([&](TForm_DLG_AR_Zusatzinfos& dlg) {
        shown = true;
        EXPECT_EQ(listed(dlg), QStringList{QStringLiteral("erste")});
        EXPECT_EQ(dlg.Kunden_ID(), QStringLiteral("KN00000001"));
        click(dlg.Button_Abbrechen);
    });
    RezeptAbrechnungServices().ShowZusatzinfos(window.get(), QStringLiteral("RR00000001"), 1,
                                               QStringLiteral("KN00000001"), QString());
    EXPECT_TRUE(shown);
}

// Another workstation holding a text: its save and its deletion are refused within seconds in
// German, the wait cursor gone, with nothing written; the changed text stays in the editor.
TEST_F(ZusatzinfosDialogTest, AHeldTextRefusesTheSaveAndTheDeletionWithinSeconds)
{
    addInfo("ZI00000001", "RR00000001", "erste", "2025-01-01 00:00:00", nullptr);
    addInfo("ZI00000002", "RR00000001", "zweite", "2025-02-01 00:00:00", nullptr);
    auto dlg = open();
    clickRow(*dlg, 1);
    ASSERT_EQ(dlg->DBMemo_Zusatzinfo->toPlainText(), QStringLiteral("zweite"));
    // The deletion has to come first. A refused save leaves the dialog editing, and the grid,
    // which takes Ctrl+Delete, is disabled during an edit.
    const struct
    {
        const char* Name;
        std::function<void(ScriptedDialogs&)> Act;
    } writes[] = {
        {"deletion",
         [&](ScriptedDialogs& d) {
             d.Answer(mrYes, "Aktuellen Eintrag löschen?");
             QTest::keyClick(dlg->OstraDevDbGrid_Infotexte, Qt::Key_Delete, Qt::ControlModifier);
         }},
        {"save",
         [&](ScriptedDialogs&) {
             QTest::mouseClick(dlg->DBMemo_Zusatzinfo->viewport(), Qt::LeftButton);
             QTest::keyClick(dlg->DBMemo_Zusatzinfo, Qt::Key_End, Qt::ControlModifier);
             type(QStringLiteral(" geändert"));
             click(dlg->Button_Uebernehmen);
         }},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.Name);
        const QStringList before = stored();
        {
            // The row is held for this block only. It is free again before the next write and
            // before the final save, which would otherwise be refused as well.
            THeldRows held(
                QStringLiteral("SELECT 1 FROM tab_rezepte_ar_zusatzinfos WHERE Info_ID = 'ZI00000002'"));
            // Stands in for the scripted dialogs during the write, so the deletion can queue its
            // yes on the same object that expects the refusal.
            TRefusalExpected refusal(ZusatzinfoGesperrtText());
            w.Act(refusal);
            refusal.Verify();
        }
        // Compared with the state just before this write, so a partly written change would show up
        // too. The list must also still hold both texts, the one whose deletion was refused
        // included.
        EXPECT_EQ(stored(), before);
        EXPECT_EQ(listed(*dlg).size(), 2);
    }
    // The refused change waits in the editor and is saved once the other workstation lets go.
    ASSERT_TRUE(dlg->Editing());
    EXPECT_EQ(dlg->DBMemo_Zusatzinfo->toPlainText(), QStringLiteral("zweite geändert"));
    click(dlg->Button_Uebernehmen);
    // The retry changes the row in place: same Info_ID and start date, with the text typed while
    // the row was held.
    EXPECT_EQ(stored().value(1),
              QStringLiteral("ZI00000002|1|RR00000001|zweite geändert|2025-02-01 00:00|NULL|0"));
    EXPECT_EQ(reservations(), 0);
}
