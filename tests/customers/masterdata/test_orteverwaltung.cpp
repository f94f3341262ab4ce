/*
 * Drives the places dialog through its widgets and compares the outcome with tab_orte. The dialog
 * works on the connection of one workstation, while a second connection or held rows play the
 * other one. A test usually filters and loads the list first, which makes a place current, then
 * types, which puts the dialog in edit, and then saves or closes. Expected ids and row counts
 * build on the five seeded places, the highest being 100005.
 */
#include "components/grid/ostradevdbgrid.h"
#include "customers/masterdata/form_dlg_orteverwaltung.h"
#include "masterdatafixture.h"
#include "platform/exceptions.h"
#include "support/heldrows.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class PlacesDialogTest : public MasterdataTest
{
protected:
    // Types into the place fields as a user does.
    static void type(QLineEdit* edit, const QString& text)
    {
        // The old text is selected and deleted with real key events, so the dialog sees a user's
        // edit; setting the text in code would not send those keys.
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        typeText(edit, text, false);
    }

    QStringList listed(TForm_DLG_Orteverwaltung& dialog)
    {
        // Walks the dialog's own query, so its cursor is left at the end and a test that needs a
        // current place must check it before. The names are sorted to make the comparison
        // independent of the grid's order.
        QStringList names;
        TADOQuery& q = dialog.ADOQuery_Orte;
        for (q.First(); !q.Eof(); q.Next())
            names << q.FieldByName(QStringLiteral("Ort")).AsString();
        names.sort();
        return names;
    }
};

TEST_F(PlacesDialogTest, NewIdsCountOnFromTheHighestOr100001)
{
    // The seed ends at 100005, so the next id is 100006; with no row left there is no highest id
    // and counting starts at 100001.
    EXPECT_EQ(TForm_DLG_Orteverwaltung::GetNewOrtID(Conn()), 100006);
    Conn().ExecSQL(QStringLiteral("DELETE FROM tab_orte"));
    EXPECT_EQ(TForm_DLG_Orteverwaltung::GetNewOrtID(Conn()), 100001);
}

TEST_F(PlacesDialogTest, FilterMatchesNameAndPostalCodeAsTyped)
{
    // The four backslashes are two in the SQL text and one in the stored name, which is why the
    // expected name below is written with two.
    Conn().ExecSQL(QString::fromUtf8(
        "INSERT INTO tab_orte (Ort_ID, PLZ, Ort) VALUES (200001, '99999', 'Ort \"am\" See\\\\Nord'), "
        "(200002, '99998', '50% Rabatt'), (200003, '99997', '50 Rabatt')"));
    TForm_DLG_Orteverwaltung dialog(nullptr, &admin.conn());
    // The filter is a literal part of the name or postal code: "0172" finds two places by postal
    // code, and "50%" must list only "50% Rabatt", since an unescaped percent sign would act as a
    // wildcard and bring in "50 Rabatt" as well. The last case shows that outer blanks and letter
    // case do not count.
    const struct
    {
        const char* filter;
        QStringList names;
    } cases[] = {
        {"",
         {"50 Rabatt", "50% Rabatt", "Berlin", "Frankfurt", "Grenzort", "Kesselsdorf", "Ort \"am\" See\\Nord",
          "Wilsdruff"}},
        {"0172", {"Kesselsdorf", "Wilsdruff"}},
        {"dorf", {"Kesselsdorf"}},
        {"\"am\" See\\N", {"Ort \"am\" See\\Nord"}},
        {"50%", {"50% Rabatt"}},
        {"  berlin ", {"Berlin"}},
    };
    for (const auto& c : cases) {
        dialog.Edit_Filter_Ort->setText(QString::fromUtf8(c.filter));
        ASSERT_TRUE(dialog.Load_Orte());
        EXPECT_EQ(listed(dialog), c.names) << c.filter;
    }
}

TEST_F(PlacesDialogTest, AChangedPlaceIsUpdatedInPlaceAndKeepsItsCountry)
{
    TForm_DLG_Orteverwaltung dialog(nullptr, &admin.conn());
    dialog.Edit_Filter_Ort->setText(QStringLiteral("Grenzort"));
    ASSERT_TRUE(dialog.Load_Orte());
    EXPECT_EQ(dialog.DBEdit_Ort->text(), QStringLiteral("Grenzort"));
    EXPECT_FALSE(dialog.Editing());
    // Quotes, a backslash and an umlaut must all survive the way into the UPDATE. Typing alone
    // starts the edit, which locks the grid so that the current place cannot change under unsaved
    // input.
    type(dialog.DBEdit_Ort, QStringLiteral("Grenz \"Ort\" \\ Süd"));
    EXPECT_TRUE(dialog.Editing());
    EXPECT_FALSE(dialog.OstraDevDbGrid_Orte->isEnabled());
    EXPECT_TRUE(dialog.Button_Save->isEnabled());
    EXPECT_FALSE(dialog.Button_New->isEnabled());
    dialog.Button_SaveClick();
    EXPECT_FALSE(dialog.Editing());
    EXPECT_TRUE(dialog.doRefreshOrte);
    EXPECT_EQ(value(QStringLiteral("SELECT Ort FROM tab_orte WHERE Ort_ID = 100005")),
              QStringLiteral("Grenz \"Ort\" \\ Süd"));
    // The dialog was given no country here, so the seeded 2 must remain; five rows afterwards
    // prove an update and not a second insert.
    EXPECT_EQ(count(QStringLiteral("SELECT Staat_ID FROM tab_orte WHERE Ort_ID = 100005")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_orte")), 5);
}

// Another workstation holds the place's row: "Speichern" is refused in German within a quarter of
// a minute, the place stays in edit as typed and nothing is written.
TEST_F(PlacesDialogTest, APlaceHeldAtAnotherWorkstationRefusesTheSaveWithinSeconds)
{
    TForm_DLG_Orteverwaltung dialog(nullptr, &admin.conn());
    dialog.Edit_Filter_Ort->setText(QStringLiteral("Grenzort"));
    ASSERT_TRUE(dialog.Load_Orte());
    type(dialog.DBEdit_Ort, QStringLiteral("Grenzdorf"));
    {
        // The row is held only within this block. The refusal has to be expected before the click,
        // as the message appears while the click is being handled.
        THeldRows held(QStringLiteral("SELECT 1 FROM tab_orte WHERE Ort_ID = 100005"));
        TRefusalExpected refusal(OrtGesperrtText());
        QTest::mouseClick(dialog.Button_Save, Qt::LeftButton);
        refusal.Verify();
    }
    EXPECT_EQ(value(QStringLiteral("SELECT Ort FROM tab_orte WHERE Ort_ID = 100005")),
              QStringLiteral("Grenzort"));
    EXPECT_TRUE(dialog.Editing());
    EXPECT_EQ(dialog.DBEdit_Ort->text(), QStringLiteral("Grenzdorf"));
    // With the row free again, the same click stores the text that stayed in the field, with
    // nothing typed anew.
    QTest::mouseClick(dialog.Button_Save, Qt::LeftButton);
    EXPECT_EQ(value(QStringLiteral("SELECT Ort FROM tab_orte WHERE Ort_ID = 100005")),
              QStringLiteral("Grenzdorf"));
}

TEST_F(PlacesDialogTest, ANewPlaceMovesOnWhenAnotherWorkstationTookItsId)
{
    TForm_DLG_Orteverwaltung dialog(nullptr, &admin.conn());
    dialog.show();
    ASSERT_TRUE(dialog.Load_Orte());
    QTest::mouseClick(dialog.Button_New, Qt::LeftButton);
    EXPECT_TRUE(dialog.Editing());
    type(dialog.DBEdit_PLZ, QStringLiteral("04109"));
    type(dialog.DBEdit_Ort, QStringLiteral("Leipzig"));
    // The other workstation writes the id this one has just computed.
    int statements = 0;
    // The first statement of the save reads the highest id and yields 100006. Just before the
    // second, Hamburg takes that id, so the save must go on to 100007. The insert runs on the
    // other connection and therefore does not trigger this hook again.
    admin.conn().BeforeStatement = [&] {
        if (++statements == 2)
            desk.conn().ExecSQL(QStringLiteral(
                "INSERT INTO tab_orte (Ort_ID, PLZ, Ort) VALUES (100006, '20095', 'Hamburg')"));
    };
    dialog.Button_SaveClick();
    // The hook refers to the local counter, which is destroyed before the dialog, so it must be
    // gone before the test ends.
    admin.conn().BeforeStatement = nullptr;
    EXPECT_EQ(value(QStringLiteral("SELECT Ort FROM tab_orte WHERE Ort_ID = 100006")),
              QStringLiteral("Hamburg"));
    EXPECT_EQ(value(QStringLiteral("SELECT Ort FROM tab_orte WHERE Ort_ID = 100007")),
              QStringLiteral("Leipzig"));
    // The dialog must follow the id that was finally stored, not the one it computed first.
    EXPECT_EQ(dialog.OrtRecordID(), 100007);
    EXPECT_EQ(dialog.ADOQuery_Orte.FieldByName(QStringLiteral("Ort")).AsString(), QStringLiteral("Leipzig"));
}

TEST_F(PlacesDialogTest, MissingInputKeepsTheDialogOpenAndWritesNothing)
{
    TForm_DLG_Orteverwaltung dialog(nullptr, &admin.conn());
    dialog.show();
    ASSERT_TRUE(dialog.Load_Orte());
    QTest::mouseClick(dialog.Button_New, Qt::LeftButton);
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, "Postleitzahl fehlt\nOrt fehlt");
        EXPECT_THROW(dialog.Button_CloseClick(), EAbort);
    }
    type(dialog.DBEdit_Ort, QStringLiteral("Leipzig"));
    {
        ScriptedDialogs dialogs;
        // Anchored at both ends, so a message that still complained about the place name would not
        // match.
        dialogs.Answer(mrOk, QRegularExpression(QStringLiteral("^Postleitzahl fehlt$")));
        EXPECT_THROW(dialog.Button_SaveClick(), EAbort);
    }
    EXPECT_TRUE(dialog.Editing());
    // Two refused attempts leave the refresh flag unset, because it stands for a completed write
    // and not for an attempt.
    EXPECT_FALSE(dialog.doRefreshOrte);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_orte")), 5);
    // A pending place is written by "Schließen".
    type(dialog.DBEdit_PLZ, QStringLiteral("04109"));
    dialog.Button_CloseClick();
    EXPECT_EQ(dialog.result(), mrOk);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_orte WHERE Ort = 'Leipzig' AND PLZ = '04109'")),
              1);
}

// With no place listed, the editing record is empty but open: on an empty table the first place
// is entered (id 100001) through "Neuer Ort" or by typing, and "Schließen" closes the dialog.
TEST_F(PlacesDialogTest, WithoutAListedPlaceTheFirstIsEnteredAndTheDialogCloses)
{
    const struct
    {
        const char* name;
        bool neuerOrt;
    } starts[] = {{"Neuer Ort", true}, {"typed at once", false}};
    for (const auto& start : starts) {
        SCOPED_TRACE(start.name);
        // Each pass empties the table again; otherwise Dresden from the first pass would be listed
        // and the next id would be 100002.
        Conn().ExecSQL(QStringLiteral("DELETE FROM tab_orte"));
        TForm_DLG_Orteverwaltung dialog(nullptr, &admin.conn());
        dialog.show();
        ASSERT_TRUE(dialog.Load_Orte());
        ASSERT_TRUE(dialog.ADOQuery_Orte.IsEmpty());
        EXPECT_FALSE(dialog.Button_Save->isEnabled());
        // In the second pass no button is pressed, so the first key typed into the empty record
        // has to start the new place by itself.
        if (start.neuerOrt) {
            QTest::mouseClick(dialog.Button_New, Qt::LeftButton);
            EXPECT_TRUE(dialog.Editing());
        }
        type(dialog.DBEdit_PLZ, QStringLiteral("01067"));
        type(dialog.DBEdit_Ort, QStringLiteral("Dresden"));
        EXPECT_TRUE(dialog.Button_Save->isEnabled());
        QTest::mouseClick(dialog.Button_Save, Qt::LeftButton);
        EXPECT_FALSE(dialog.Editing());
        EXPECT_EQ(value(QStringLiteral("SELECT CONCAT_WS('|', Ort_ID, PLZ, Ort) FROM tab_orte")),
                  QStringLiteral("100001|01067|Dresden"));
        EXPECT_EQ(listed(dialog), QStringList{QStringLiteral("Dresden")});
        QTest::mouseClick(dialog.Button_Close, Qt::LeftButton);
        EXPECT_EQ(dialog.result(), mrOk);
        EXPECT_TRUE(dialog.doRefreshOrte);
    }

    // A filter that lists nothing: "Schließen" closes at once, "&Abbrechen" too.
    TForm_DLG_Orteverwaltung dialog(nullptr, &admin.conn());
    dialog.show();
    // Dresden is still stored from the last pass, so it is the filter and not an empty table that
    // leaves the list empty.
    dialog.Edit_Filter_Ort->setText(QStringLiteral("gibt es nicht"));
    ASSERT_TRUE(dialog.Load_Orte());
    QTest::mouseClick(dialog.Button_Close, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), mrOk);
    // The dialog's own result is mrOk although nothing was written, so only this flag tells
    // whether places need reloading.
    EXPECT_FALSE(dialog.doRefreshOrte);
    dialog.show();
    QTest::mouseClick(dialog.Button_Cancel, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), mrCancel);
}

} // namespace
