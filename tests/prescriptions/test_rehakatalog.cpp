/*
 * Drives the price list of Rehasport and Funktionstraining positions and its editor by clicks and
 * keys, then checks the result in tab_hmk_rehakatalog. A test seeds rows, sets the user, opens the
 * list and works in the modal editor through a callback; afterwards it reads the stored row back
 * as one joined string. Seeded dates are mostly offsets from the database's current date, because
 * which value counts as current depends on the day. Answers to message boxes and input prompts
 * have to be queued before the click that raises them.
 */
#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevdbctrls.h"
#include "platform/dbcombobox.h"
#include "platform/dbedit.h"
#include "prescriptionfixture.h"
#include "prescriptions/heilmittelkatalog.h"
#include "prescriptions/rehakatalog.h"
#include "support/heldrows.h"
#include "support/scripteddialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

class RehaKatalogTest : public PrescriptionTest
{
protected:
    void SetUp() override
    {
        PrescriptionTest::SetUp();
        // Taken from the database server and not from the machine running the test, so a different
        // clock or time zone cannot shift the seeded dates against the server's day.
        today = ToQDate(FromQDate(Conn().SelectValue(QStringLiteral("SELECT CURDATE()")).toDate()));
    }

    // The texts go into the SQL unescaped, so they must not contain a single quote, and wert needs
    // a decimal point. It fills both price columns: "6.00" gives Wert 6.00 and WertInCent 600.
    // Without tk the column becomes NULL.
    static void addRow(int kat, const char* pos, const char* name, const char* kategorie, const QDate& ab,
                       const char* wert, const char* tk = nullptr)
    {
        Conn().ExecSQL(
            QStringLiteral(
                "INSERT INTO tab_hmk_rehakatalog (RehaKatNr,RehaPosNr,GueltigAb,Bezeichnung,"
                "Kategorie,Wert,WertInCent,TK) VALUES (%1,'%2','%3','%4','%5',%6,ROUND(%6*100),%7)")
                .arg(kat)
                .arg(QString::fromLatin1(pos), ab.toString(Qt::ISODate), QString::fromUtf8(name),
                     QString::fromUtf8(kategorie), QString::fromLatin1(wert),
                     tk ? QStringLiteral("'%1'").arg(QString::fromLatin1(tk)) : QStringLiteral("NULL")));
    }

    TFRAME_HMK_REHA_FKT_UDF* openList()
    {
        runAction("Action_Show_Frame_HMK_Reha_Fkt");
        return frame<TFRAME_HMK_REHA_FKT_UDF>(QStringLiteral("FRAME_HMK_REHA_FKT_UDF"));
    }

    // Moves the query's own cursor and leaves it at the end. The result is sorted, so the tests
    // check which rows are shown but not their order; ISO dates put the values of one position in
    // order of time.
    static QStringList rows(TADOQuery& q)
    {
        QStringList out;
        for (q.First(); !q.Eof(); q.Next())
            out << q.FieldByName(QStringLiteral("RehaPosNr")).AsString() + QLatin1Char(' ') +
                       ToQDate(q.FieldByName(QStringLiteral("GueltigAb")).AsDateTime()).toString(Qt::ISODate);
        out.sort();
        return out;
    }

    static QString row(int kat, const char* pos, const QDate& ab)
    {
        // CONCAT_WS skips NULL values, so without the IFNULL a row without TK would lose its last
        // part instead of showing "-".
        return Conn()
            .SelectValue(
                QStringLiteral("SELECT CONCAT_WS('|',Bezeichnung,Kategorie,Wert,WertInCent,IFNULL(TK,'-')) "
                               "FROM tab_hmk_rehakatalog WHERE RehaKatNr=%1 AND RehaPosNr='%2' AND "
                               "GueltigAb='%3'")
                    .arg(kat)
                    .arg(QString::fromLatin1(pos), ab.toString(Qt::ISODate)))
            .toString();
    }

    // Opens the editor by an action of the list and lets Body work in it.
    void inEditor(TFRAME_HMK_REHA_FKT_UDF* list, QAction* action,
                  std::function<void(TForm_DLG_HMK_Reha_Fkt&)> Body)
    {
        // Set by the handler below. Without it a dialog that never opens would go unnoticed, since
        // none of the expectations in Body would run.
        bool shown = false;
        whenModal<TForm_DLG_HMK_Reha_Fkt>([&](TForm_DLG_HMK_Reha_Fkt& dlg) {
            shown = true;
            Body(dlg);
            // Closes the editor when Body left it open, so that the action can return. If Body
            // closed it, there is nothing left to click.
            if (dlg.isVisible())
                QTest::mouseClick(dlg.BitBtn_Abbrechen, Qt::LeftButton);
        });
        Q_UNUSED(list);
        // The handler has to be in place before this call, because the modal dialog runs inside
        // it.
        action->trigger();
        EXPECT_TRUE(shown);
    }

    static void setDate(TForm_DLG_HMK_Reha_Fkt& dlg, const QDate& date)
    {
        // Writes to the dataset field directly, past the date picker, so typing into the picker is
        // not covered here.
        dlg.ADOQuery_HMK->FieldByName(QStringLiteral("gueltigAb")).SetAsDateTime(FromQDate(date));
    }

    QDate today;
};

TEST_F(RehaKatalogTest, TheListShowsTheCurrentValueOfEachPositionAndEveryValueToCome)
{
    // Position 410 has a superseded value, the current one and one to come. Position 420 starts
    // today, which already counts as current, and 530 has a superseded value again: eight rows, of
    // which six are shown.
    addRow(1, "410", "Rehasport Gruppe", "Rehasport", today.addYears(-2), "5.00");
    addRow(1, "410", "Rehasport Gruppe", "Rehasport", today.addYears(-1), "6.00");
    addRow(1, "410", "Rehasport Gruppe", "Rehasport", today.addMonths(1), "7.00");
    addRow(1, "420", "Rehasport Herz", "Rehasport", today, "9.00");
    addRow(2, "510", "Wassergymnastik", "Funktionstraining 410", today.addYears(-3), "4.00");
    addRow(2, "520", "Trocken 410er", "Funktionstraining 410", today.addYears(-3), "4.00");
    addRow(2, "530", "Trocken", "Funktionstraining 410", today.addYears(-4), "3.00");
    addRow(2, "530", "Trocken", "Funktionstraining 410", today.addYears(-3), "3.50");
    setUser(QStringLiteral("anna"), true);
    TFRAME_HMK_REHA_FKT_UDF* list = openList();
    ASSERT_NE(list, nullptr);
    TADOQuery& q = *list->ADOQuery_HMK_Reha_Fkt;
    const auto iso = [](const QDate& d) { return d.toString(Qt::ISODate); };
    EXPECT_EQ(rows(q), (QStringList{QStringLiteral("410 ") + iso(today.addYears(-1)),
                                    QStringLiteral("410 ") + iso(today.addMonths(1)),
                                    QStringLiteral("420 ") + iso(today),
                                    QStringLiteral("510 ") + iso(today.addYears(-3)),
                                    QStringLiteral("520 ") + iso(today.addYears(-3)),
                                    QStringLiteral("530 ") + iso(today.addYears(-3))}));
    EXPECT_EQ(list->StaticText_Anzahl_DS->text(), QStringLiteral(" Ergebnis  der  Abfrage:  6  Datensätze "));

    // Every row without the tick.
    QTest::mouseClick(list->CheckBox_NurAktuelle, Qt::LeftButton);
    // The two rows that come in addition are the superseded ones: 410 from two years ago and 530
    // from four years ago.
    EXPECT_EQ(q.RecordCount(), 8);
    // Puts the tick back, as the counts below are for current and coming values only.
    QTest::mouseClick(list->CheckBox_NurAktuelle, Qt::LeftButton);

    // "410" is found in position numbers, names and catalogue names.
    type(list->Edit_Suchen, QStringLiteral(" 410 "));
    // Two rows of position 410, 520 by its name as well, and 510 and 530 only through their
    // catalogue name. The blanks around the search text do not count.
    EXPECT_EQ(q.RecordCount(), 5);
    list->Edit_Suchen->clear();
    type(list->Edit_Suchen, QStringLiteral("gruppe"));
    // Lower case finds "Rehasport Gruppe" in both shown rows of 410.
    EXPECT_EQ(q.RecordCount(), 2);

    // The drop-downs narrow the list and keep their choice when it is searched again.
    list->Edit_Suchen->clear();
    EXPECT_EQ(list->ComboBox_Kategorie->itemText(0), QStringLiteral("- auswählen -"));
    list->ComboBox_PositionsNr->setCurrentText(QStringLiteral("410"));
    // Setting the text in code does not emit activated, which Qt sends for a user's choice, so the
    // test emits it itself.
    list->ComboBox_PositionsNr->activated(list->ComboBox_PositionsNr->currentIndex());
    EXPECT_EQ(q.RecordCount(), 2);
    // Takes the position filter back before the catalogue is chosen. With 410 still selected no
    // row could match, since the positions in that catalogue are 510, 520 and 530.
    list->ComboBox_PositionsNr->setCurrentIndex(0);
    list->ComboBox_Kategorie->setCurrentText(QStringLiteral("Funktionstraining 410"));
    list->ComboBox_Kategorie->activated(list->ComboBox_Kategorie->currentIndex());
    EXPECT_EQ(q.RecordCount(), 3);
    EXPECT_EQ(list->ComboBox_Kategorie->currentText(), QStringLiteral("Funktionstraining 410"));
}

TEST_F(RehaKatalogTest, SavingKeepsTheTariffCodeAndASuccessorTakesItOver)
{
    addRow(1, "410", "Rehasport Gruppe", "Rehasport", today.addYears(-1), "6.00", "RS1");
    setUser(QStringLiteral("anna"), true);
    TFRAME_HMK_REHA_FKT_UDF* list = openList();
    ASSERT_NE(list, nullptr);
    // Only the two service users may start new entries; everyone may edit and add successors.
    EXPECT_FALSE(list->Action_HMK_New->isEnabled());

    inEditor(list, list->Action_HMK_Edit, [&](TForm_DLG_HMK_Reha_Fkt& dlg) {
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Rehasport Gruppe - Rehasport"));
        // In an existing entry the name, position, catalogue and start date are locked; the price
        // is what gets edited here.
        EXPECT_FALSE(dlg.DBEdit_Bezeichnung->isEnabled());
        EXPECT_FALSE(dlg.DBEdit_RehaPosNr->isEnabled());
        EXPECT_FALSE(dlg.DBLookupComboBox_Katalog->isEnabled());
        EXPECT_FALSE(dlg.DBDateTimePicker_GueltigAb->isEnabled());
        dlg.DBEdit_Wert->clear();
        // 6.375 lies exactly between two cents and is stored as 6.38, while 7.125 further down
        // becomes 7.12: a half cent goes to the even cent. Rounding halves up would break the
        // second expectation.
        type(dlg.DBEdit_Wert, QStringLiteral("6,375"), false);
        QTest::mouseClick(dlg.BitBtn_Uebernehmen, Qt::LeftButton);
        // No question is expected here, because the change was already saved by the click before.
        QTest::mouseClick(dlg.BitBtn_Schliessen, Qt::LeftButton);
    });
    EXPECT_EQ(row(1, "410", today.addYears(-1)), QStringLiteral("Rehasport Gruppe|Rehasport|6.38|638|RS1"));

    const QDate next = today.addMonths(2);
    inEditor(list, list->Action_HMK_Folge, [&](TForm_DLG_HMK_Reha_Fkt& dlg) {
        EXPECT_TRUE(dlg.IsFolgeEintrag());
        EXPECT_TRUE(dlg.DBDateTimePicker_GueltigAb->isEnabled());
        EXPECT_FALSE(dlg.DBEdit_Bezeichnung->isEnabled());
        // A successor starts without a date, so the user has to enter when the new price begins.
        EXPECT_TRUE(dlg.ADOQuery_HMK->FieldByName(QStringLiteral("gueltigAb")).IsNull());
        setDate(dlg, next);
        dlg.DBEdit_Wert->clear();
        type(dlg.DBEdit_Wert, QStringLiteral("7,125"), false);
        ScriptedDialogs dialogs;
        // Closing with unsaved changes asks first, and Yes saves the entry and closes the dialog.
        dialogs.Answer(mrYes, mtConfirmation, "Änderungen speichern?");
        QTest::mouseClick(dlg.BitBtn_Schliessen, Qt::LeftButton);
        EXPECT_FALSE(dlg.isVisible());
    });
    // The predecessor keeps its price and date; the successor is a row of its own that differs by
    // GueltigAb.
    EXPECT_EQ(row(1, "410", today.addYears(-1)), QStringLiteral("Rehasport Gruppe|Rehasport|6.38|638|RS1"));
    EXPECT_EQ(row(1, "410", next), QStringLiteral("Rehasport Gruppe|Rehasport|7.12|712|RS1"));
    // Wert and WertInCent agree in every row.
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM tab_hmk_rehakatalog WHERE ROUND(Wert*100)<>WertInCent")),
        0);
    // The old price is still the current one and the new one starts in two months, so the list
    // shows both.
    EXPECT_EQ(list->ADOQuery_HMK_Reha_Fkt->RecordCount(), 2);
}

// Another workstation holds the entry: "Übernehmen" is refused in German within a quarter of a
// minute, the value stays in the dialog as typed and the stored one is unchanged.
TEST_F(RehaKatalogTest, AnEntryHeldAtAnotherWorkstationRefusesTheSaveWithinSeconds)
{
    addRow(1, "410", "Rehasport Gruppe", "Rehasport", today.addYears(-1), "6.00", "RS1");
    setUser(QStringLiteral("anna"), true);
    TFRAME_HMK_REHA_FKT_UDF* list = openList();
    ASSERT_NE(list, nullptr);
    // Declared outside the block because the dialog is gone by the time the text is compared.
    QString kept;
    {
        // Must be alive while the editor tries to save. The block ends before the stored row is
        // checked.
        THeldRows held(QStringLiteral("SELECT 1 FROM tab_hmk_rehakatalog WHERE RehaPosNr = '410'"));
        TRefusalExpected refusal(HeilmittelkatalogGesperrtText());
        inEditor(list, list->Action_HMK_Edit, [&](TForm_DLG_HMK_Reha_Fkt& dlg) {
            dlg.DBEdit_Wert->clear();
            type(dlg.DBEdit_Wert, QStringLiteral("6,375"), false);
            QTest::mouseClick(dlg.BitBtn_Uebernehmen, Qt::LeftButton);
            // Read after the refused save and before the dialog closes, to show that the typed
            // text was neither rounded nor reset.
            kept = dlg.DBEdit_Wert->text();
            dlg.reject();
        });
        refusal.Verify();
    }
    EXPECT_EQ(kept, QStringLiteral("6,375"));
    EXPECT_EQ(row(1, "410", today.addYears(-1)), QStringLiteral("Rehasport Gruppe|Rehasport|6.00|600|RS1"));
}

TEST_F(RehaKatalogTest, ANewPositionNeedsARealCatalogueAndANewCatalogueANameOfThreeCharacters)
{
    setUser(QStringLiteral("Kelvora"));
    TFRAME_HMK_REHA_FKT_UDF* list = openList();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->Action_HMK_New->isEnabled());
    const QDate ab(2025, 1, 1);
    // One script serves all three editor sessions; its answers are used up in the order they were
    // queued, and the check at the end finds any that were never asked for.
    ScriptedDialogs dialogs;
    inEditor(list, list->Action_HMK_New, [&](TForm_DLG_HMK_Reha_Fkt& dlg) {
        EXPECT_TRUE(dlg.DBEdit_RehaPosNr->isEnabled());
        // Nothing filled in.
        dialogs.Answer(mrOK, mtError, "Die Angaben sind unvollständig!");
        QTest::mouseClick(dlg.BitBtn_Uebernehmen, Qt::LeftButton);

        type(dlg.DBEdit_RehaPosNr, QStringLiteral("410"), false);
        type(dlg.DBEdit_Bezeichnung, QStringLiteral("Rehasport Gruppe"), false);
        type(dlg.DBEdit_Wert, QStringLiteral("0,125"), false);
        setDate(dlg, ab);
        // "--- Bitte auswählen ---" is no catalogue.
        EXPECT_EQ(dlg.DBLookupComboBox_Katalog->Text(), QStringLiteral("--- Bitte auswählen ---"));
        // The other fields are filled by now, so this refusal is about the catalogue alone.
        dialogs.Answer(mrOK, mtError, "Wählen Sie einen Katalog aus!");
        QTest::mouseClick(dlg.BitBtn_Uebernehmen, Qt::LeftButton);
        // A new catalogue: a cancelled or too short name leaves the choice, which is refused.
        dlg.DBLookupComboBox_Katalog->SetKeyValue(-1);
        // Key -1 stands for a new catalogue, and saving then prompts for its name. Cancelling the
        // prompt leads to the same error as no choice at all.
        dialogs.CancelInput("Geben Sie die Katalogbezeichnung ein...");
        dialogs.Answer(mrOK, mtError, "Wählen Sie einen Katalog aus!");
        QTest::mouseClick(dlg.BitBtn_Uebernehmen, Qt::LeftButton);
        // Four characters are typed, but only two remain without the blanks, which is too short.
        dialogs.AnswerInput(QStringLiteral(" AB "), "Geben Sie die Katalogbezeichnung ein...");
        dialogs.Answer(mrOK, mtError, "Wählen Sie einen Katalog aus!");
        QTest::mouseClick(dlg.BitBtn_Uebernehmen, Qt::LeftButton);
        // None of the refused attempts may have left a row behind.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_hmk_rehakatalog")), 0);
        // Three characters make catalogue 1 of an empty table.
        dialogs.AnswerInput(QStringLiteral(" ABC "), "Geben Sie die Katalogbezeichnung ein...");
        QTest::mouseClick(dlg.BitBtn_Uebernehmen, Qt::LeftButton);
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Rehasport Gruppe - ABC"));
        EXPECT_FALSE(dlg.DBEdit_RehaPosNr->isEnabled()); // reloaded as an existing row
    });
    // The name is stored without its blanks, 0.125 becomes 0.12 by the same rounding to the even
    // cent, and a new position has no TK.
    EXPECT_EQ(row(1, "410", ab), QStringLiteral("Rehasport Gruppe|ABC|0.12|12|-"));

    // The next new catalogue takes the highest number plus 1; an existing one is offered by name.
    addRow(7, "100", "Alt", "Sieben", ab, "1.00");
    inEditor(list, list->Action_HMK_New, [&](TForm_DLG_HMK_Reha_Fkt& dlg) {
        type(dlg.DBEdit_RehaPosNr, QStringLiteral("420"), false);
        type(dlg.DBEdit_Bezeichnung, QStringLiteral("Funktionstraining"), false);
        type(dlg.DBEdit_Wert, QStringLiteral("0,375"), false);
        setDate(dlg, ab);
        dlg.DBLookupComboBox_Katalog->SetKeyValue(-1);
        dialogs.AnswerInput(QStringLiteral("Neu"), "Geben Sie die Katalogbezeichnung ein...");
        QTest::mouseClick(dlg.BitBtn_Uebernehmen, Qt::LeftButton);
    });
    // With 7 as the highest number the new catalogue becomes 8; the gap between 1 and 7 is not
    // filled. The price 0.375 goes up to 0.38.
    EXPECT_EQ(row(8, "420", ab), QStringLiteral("Funktionstraining|Neu|0.38|38|-"));
    inEditor(list, list->Action_HMK_New, [&](TForm_DLG_HMK_Reha_Fkt& dlg) {
        type(dlg.DBEdit_RehaPosNr, QStringLiteral("430"), false);
        type(dlg.DBEdit_Bezeichnung, QStringLiteral("Wasser"), false);
        type(dlg.DBEdit_Wert, QStringLiteral("12,50"), false);
        setDate(dlg, ab);
        // An existing catalogue is chosen by its number, so no name prompt follows and none is
        // queued.
        dlg.DBLookupComboBox_Katalog->SetKeyValue(7);
        EXPECT_EQ(dlg.DBLookupComboBox_Katalog->Text(), QStringLiteral("Sieben"));
        QTest::mouseClick(dlg.BitBtn_Uebernehmen, Qt::LeftButton);
    });
    dialogs.VerifyAllUsed();
    // The new row takes over both the number and the name of the existing catalogue.
    EXPECT_EQ(row(7, "430", ab), QStringLiteral("Wasser|Sieben|12.50|1250|-"));
}

} // namespace
