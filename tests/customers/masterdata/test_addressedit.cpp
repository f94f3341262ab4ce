/*
 * Drives the address editor through its edits, its place list and its save handler, then checks
 * both the editor's state and the rows in tab_adressen. The editor works on the admin
 * workstation's session; desk serves as the other user who holds a record. A save reports through
 * UserErrorID and UserErrorMessage, where 0 means saved, so the tests read these after each save.
 * A test picks an address with SetAddressID first, an empty id starting a new one, and then types.
 */
#include "customers/masterdata/frame_addressedit.h"
#include "masterdatafixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class AddressEditTest : public MasterdataTest
{
protected:
    void SetUp() override
    {
        MasterdataTest::SetUp();
        // Built after the base has inserted places and countries, so they exist whenever the
        // editor reads them.
        editor = std::make_unique<TFrame_AddressEdit>(nullptr, &admin.conn(), admin.helper.get());
        editor->setEnabled(true);
    }

    // The postal code as the user types it, key by key.
    void typePLZ(const QString& text)
    {
        editor->Edit_PLZ->setFocus();
        editor->Edit_PLZ->selectAll();
        // The old code goes with a key press of its own. With an empty text typeText presses no
        // key, and the former code would stay.
        QTest::keyClick(editor->Edit_PLZ, Qt::Key_Backspace);
        typeText(editor->Edit_PLZ, text, false);
    }

    void typeStrasse(const QString& text)
    {
        // The first key typed replaces the selection, so an empty text would leave the old street
        // standing.
        editor->DBEdit_Strasse->selectAll();
        typeText(editor->DBEdit_Strasse, text, false);
    }

    QString newAddress(const QString& strasse, const QString& plz, int standort)
    {
        editor->SetAddressID(QString(), standort);
        editor->SetNewEntryStandortID(standort);
        typeStrasse(strasse);
        typePLZ(plz);
        editor->Button_SaveAddressClick();
        // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a
        // value.
        EXPECT_EQ(editor->UserErrorID, 0) << editor->UserErrorMessage.toStdString();
        return editor->AdressID();
    }

    // Declared in the derived class, so it is destroyed before admin, whose connection and helper
    // it was given.
    std::unique_ptr<TFrame_AddressEdit> editor;
};

TEST_F(AddressEditTest, ChecksRunInOrderAndLeaveTheErrorForTheHost)
{
    // 1011, 101150 and 99999 match no place and give 3, as does an empty code. 01723 belongs to
    // two places with none chosen, which gives 4 without a message. 10115 has one place and is
    // saved.
    const struct
    {
        const char* plz;
        int error;
        const char* message;
    } cases[] = {
        {"", 3, "Keine PLZ angegeben, daher kann nicht gespeichert werden."},
        {"1011", 3, "Zur eingegebenen PLZ gibt es keinen Ort, daher kann nicht gespeichert werden."},
        {"101150", 3, "Zur eingegebenen PLZ gibt es keinen Ort, daher kann nicht gespeichert werden."},
        {"99999", 3, "Zur eingegebenen PLZ gibt es keinen Ort, daher kann nicht gespeichert werden."},
        {"01723", 4, ""},
        {"10115", 0, ""},
    };
    for (const auto& c : cases) {
        // Starts a new address each round, so that no place found for the previous code carries
        // over.
        editor->SetAddressID(QString(), GlobalStandortID);
        typeStrasse(QStringLiteral("Hauptstraße 1"));
        typePLZ(QString::fromLatin1(c.plz));
        editor->Button_SaveAddressClick();
        EXPECT_EQ(editor->UserErrorID, c.error) << c.plz;
        EXPECT_EQ(editor->UserErrorMessage, QString::fromUtf8(c.message)) << c.plz;
    }
    // Of the six rounds just the last one, with 10115, may have written a row.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_adressen")), 1);

    // A place chosen from the list, then a postal code of another place.
    editor->SetAddressID(QString(), GlobalStandortID);
    typePLZ(QStringLiteral("01723"));
    ASSERT_EQ(editor->PlaceCount(), 2);
    // The index counts from 0, so 1 is the second of the two places for 01723, with id 100003.
    editor->ChooseOrt(1);
    editor->DBLookupComboBox_OrtCloseUp();
    EXPECT_EQ(editor->OrtID().toInt(), 100003);
    EXPECT_EQ(editor->Edit_PLZ->text(), QStringLiteral("01723"));
    // The shown code changed without a new place (the check behind the place list).
    editor->Edit_PLZ->blockSignals(true);
    // With signals blocked the editor doesn't notice the new text. The place stays 100003 while
    // the edit shows the code of 100004, and the save has to catch the mismatch.
    editor->Edit_PLZ->setText(QStringLiteral("60311"));
    editor->Edit_PLZ->blockSignals(false);
    editor->Button_SaveAddressClick();
    EXPECT_EQ(editor->UserErrorID, 3);
    EXPECT_EQ(editor->UserErrorMessage, QStringLiteral("PLZ passt nicht zum Ort, bitte ändern."));
}

TEST_F(AddressEditTest, ThePostalCodeTakesDigitsOnly)
{
    editor->SetAddressID(QString(), GlobalStandortID);
    editor->Edit_PLZ->setFocus();
    // The letter, the dash and the space are dropped, which leaves 1, 0, 1, 1, 5.
    QTest::keyClicks(editor->Edit_PLZ, QStringLiteral("1a0-1 15"));
    EXPECT_EQ(editor->Edit_PLZ->text(), QStringLiteral("10115"));
    QTest::keyClick(editor->Edit_PLZ, Qt::Key_Backspace);
    EXPECT_EQ(editor->Edit_PLZ->text(), QStringLiteral("1011"));
    // 10115 had found a place; once the code is shortened to 1011 that place must be gone too.
    EXPECT_TRUE(editor->OrtID().isNull());
}

TEST_F(AddressEditTest, APostalCodeOfOnePlaceFillsPlaceAndCountry)
{
    // Place 100001 is stored with Staat_ID 0 and still has to give country 1; 100005 carries 2 and
    // gives 2.
    const struct
    {
        const char* plz;
        int ort;
        int land;
    } cases[] = {{"10115", 100001, 1}, {"60311", 100004, 1}, {"67890", 100005, 2}};
    for (const auto& c : cases) {
        editor->SetAddressID(QString(), GlobalStandortID);
        typePLZ(QString::fromLatin1(c.plz));
        EXPECT_EQ(editor->OrtID().toInt(), c.ort) << c.plz;
        EXPECT_EQ(editor->LandID().toInt(), c.land) << c.plz;
        EXPECT_EQ(editor->DBLookupComboBox_Country->currentText(),
                  c.land == 1 ? QStringLiteral("Deutschland") : QStringLiteral("Österreich"));
    }
    // A stored address is only shown, even when its country differs from its place's.
    Conn().ExecSQL(
        QStringLiteral("INSERT INTO tab_adressen (Adress_ID, StandortID, Strasse, Ort_ID, Land_ID) "
                       "VALUES ('AD1', 60000, 'Weg', 100005, 1)"));
    editor->SetAddressID(QStringLiteral("AD1"), GlobalStandortID);
    EXPECT_FALSE(editor->Editing());
    // Place 100005 lies in country 2, so a 1 here shows that loading kept the address's own
    // country. Showing it takes no lock either.
    EXPECT_EQ(editor->LandID().toInt(), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle")), 0);
}

TEST_F(AddressEditTest, HistoryModeKeepsFormerStatesAndInPlaceModeOverwrites)
{
    // History mode (location 0 for new entries): every save archives the current row.
    const QString id = newAddress(QStringLiteral("Weg 1"), QStringLiteral("10115"), 0);
    EXPECT_TRUE(id.startsWith(QStringLiteral("AD")));
    EXPECT_EQ(count(QStringLiteral("SELECT StandortID FROM tab_adressen")), 1) << "the active location";
    for (const char* strasse : {"Weg 2", "Weg 3"}) {
        editor->SetAddressID(id, 1);
        // The row is looked up at location 1 above; the 0 set here is what selects history mode
        // for the save.
        editor->SetNewEntryStandortID(0);
        typeStrasse(QString::fromLatin1(strasse));
        editor->Button_SaveAddressClick();
        ASSERT_EQ(editor->UserErrorID, 0);
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_adressen WHERE Adress_ID = '") + id +
                    QStringLiteral("'")),
              3);
    // One new address and two changes make three rows: "Weg 1" and "Weg 2" are archived, "Weg 3"
    // is current.
    EXPECT_EQ(count(QStringLiteral("SELECT SUM(istArchiv) FROM tab_adressen")), 2);
    editor->SetAddressID(id, 1);
    EXPECT_EQ(editor->Strasse(), QStringLiteral("Weg 3"));
    EXPECT_EQ(editor->Edit_PLZ->text(), QStringLiteral("10115"));

    // In-place mode (shared rows at 60000): one row, changed where it is.
    const QString shared =
        newAddress(QStringLiteral("Kassenplatz 1"), QStringLiteral("60311"), GlobalStandortID);
    editor->SetAddressID(shared, GlobalStandortID);
    editor->SetNewEntryStandortID(GlobalStandortID);
    typeStrasse(QStringLiteral("Kassenplatz 2"));
    typePLZ(QStringLiteral("10115"));
    editor->Button_SaveAddressClick();
    ASSERT_EQ(editor->UserErrorID, 0);
    const TSqlRows rows = Conn().Select(
        QStringLiteral(
            "SELECT Strasse, Ort_ID, StandortID, istArchiv FROM tab_adressen WHERE Adress_ID = '") +
        shared + QStringLiteral("' AND StandortID = 60000"));
    // Stops the test when the row is missing, since the next line reads Rows[0].
    ASSERT_EQ(rows.Rows.size(), 1);
    // The place follows the new code, from 100004 for 60311 to 100001 for 10115, and istArchiv
    // stays 0.
    EXPECT_EQ(rows.Rows[0], (QVariantList{QStringLiteral("Kassenplatz 2"), 100001, GlobalStandortID, 0}));
    // Key reservations and locks are given back.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle")), 0);
}

TEST_F(AddressEditTest, AnAddressHeldByAnotherWorkstationCannotBeEdited)
{
    const QString id = newAddress(QStringLiteral("Weg 1"), QStringLiteral("10115"), GlobalStandortID);
    // Taken through desk's own session, so the editor meets the lock as one of another
    // workstation.
    ASSERT_TRUE(desk.helper->OstraInsertSperrtabellenEintrag(QStringLiteral("tab_adressen"), id, 2,
                                                             GlobalStandortID, false));
    editor->SetAddressID(id, GlobalStandortID);
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, "Der Benutzer Anna Theke bearbeitet derzeit den Datensatz.");
    dialogs.Answer(mrOk, "Der Benutzer Anna Theke bearbeitet derzeit den Datensatz.");
    // A key in the street would normally begin editing. As the lock is refused, the 9 must not
    // appear in the text.
    QTest::keyClick(editor->DBEdit_Strasse, Qt::Key_9);
    EXPECT_FALSE(editor->Editing());
    EXPECT_FALSE(editor->IsIDLocked);
    EXPECT_EQ(editor->DBEdit_Strasse->text(), QStringLiteral("Weg 1"));
    EXPECT_FALSE(editor->DeleteAddress(id, GlobalStandortID, true));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_adressen")), 1);
}

TEST_F(AddressEditTest, DeleteRemovesEveryRowOrTogglesTheNewest)
{
    EXPECT_FALSE(editor->DeleteAddress(QString(), GlobalStandortID, true));
    // The same id exists at two locations, so the test also shows that a deletion at 60000 leaves
    // the row at location 1 alone.
    Conn().ExecSQL(QStringLiteral(
        "INSERT INTO tab_adressen (Adress_ID, StandortID, Strasse, istArchiv, Bearb_Datum) VALUES "
        "('AD1', 60000, 'alt', 1, '2026-01-01'), ('AD1', 60000, 'neu', 0, '2026-02-01'), ('AD1', 1, "
        "'andere', 0, '2026-02-01')"));
    // With false as the last argument no row goes; the newest one changes its istArchiv. "neu"
    // turns from 0 to 1 and "alt" keeps its 1, hence "1,1".
    EXPECT_TRUE(editor->DeleteAddress(QStringLiteral("AD1"), GlobalStandortID, false));
    EXPECT_EQ(
        value(QStringLiteral(
            "SELECT GROUP_CONCAT(istArchiv ORDER BY Strasse) FROM tab_adressen WHERE StandortID = 60000")),
        QStringLiteral("1,1"));
    EXPECT_TRUE(editor->DeleteAddress(QStringLiteral("AD1"), GlobalStandortID, true));
    EXPECT_EQ(value(QStringLiteral("SELECT GROUP_CONCAT(Strasse) FROM tab_adressen")),
              QStringLiteral("andere"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle")), 0);
}

TEST_F(AddressEditTest, AReinsertedAddressIsSavedAnewWithItsValues)
{
    const QString id = newAddress(QStringLiteral("Weg 1"), QStringLiteral("67890"), GlobalStandortID);
    ASSERT_TRUE(editor->DeleteAddress(id, GlobalStandortID, true));
    // The row is gone from the table, but the editor still holds its values and offers them as a
    // new address, so the save below needs no typing.
    editor->PrepareReinsertAdress();
    EXPECT_TRUE(editor->IsNewID);
    EXPECT_TRUE(editor->Editing());
    EXPECT_EQ(editor->Edit_PLZ->text(), QStringLiteral("67890"));
    editor->Button_SaveAddressClick();
    ASSERT_EQ(editor->UserErrorID, 0);
    const TSqlRows rows = Conn().Select(
        QStringLiteral("SELECT Adress_ID, Strasse, Ort_ID, Land_ID, StandortID FROM tab_adressen"));
    ASSERT_EQ(rows.Rows.size(), 1);
    EXPECT_NE(rows.Rows[0].value(0).toString(), QString());
    // mid(1) leaves out the id, which was checked above just for not being empty.
    EXPECT_EQ(rows.Rows[0].mid(1), (QVariantList{QStringLiteral("Weg 1"), 100005, 2, GlobalStandortID}));
}

} // namespace
