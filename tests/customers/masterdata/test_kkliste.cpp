/*
 * Drives the insurer directory frame through its three linked lists: insurers, their contact
 * persons and those persons' contacts, with one address editor shared by the first two. A frame is
 * opened for a workstation, an insurer and a person are chosen, buttons and fields are operated,
 * and the stored rows are read back with SQL. New directory rows go under location 60000 whichever
 * location the user works at, so frames of different workstations compete through entries in
 * systab_sperrtabelle. Many tests therefore end by checking that this table is empty.
 */
#include "components/grid/ostradevdbgrid.h"
#include "customers/masterdata/frame_addressedit.h"
#include "customers/masterdata/frame_kkliste.h"
#include "masterdatafixture.h"
#include "platform/exceptions.h"
#include "support/heldrows.h"
#include "support/typeover.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The seed is picked for its edge cases: one archived insurer, one number with a quote and a
// backslash, and one person without an address. AD00000002 appears three times, as an archived and
// a current row of location 60000 and as a row of location 1, so code that matches on the address
// id alone gives itself away.
class InsurersTest : public MasterdataTest
{
protected:
    void SetUp() override
    {
        MasterdataTest::SetUp();
        // The number with special characters passes two layers: C++ turns the four backslashes
        // into two, then SQL reads the doubled quote and the two backslashes as one each, which
        // stores 12'4\7.
        for (const char* sql :
             {"INSERT INTO tab_krankenkassen_daten (KassenNr, KK_Name, Adress_ID, istArchiv) VALUES "
              "('1234567', 'Kasse Nord', 'AD00000001', 0), ('7654321', 'Alte Kasse', NULL, 1), "
              "('12''4\\\\7', 'Kasse mit Zeichen', NULL, 0)",
              "INSERT INTO tab_adressen (Adress_ID, StandortID, Strasse, Ort_ID, Land_ID, istArchiv, "
              "Bearb_Datum) VALUES "
              "('AD00000001', 60000, 'Kassenweg 1', 100004, 1, 0, '2026-01-01'), "
              "('AD00000002', 60000, 'Altweg 1', 100001, 1, 1, '2025-01-01'), "
              "('AD00000002', 60000, 'Neuweg 2', 100001, 1, 0, '2026-01-01'), "
              "('AD00000002', 1, 'Kundenweg 5', 100001, 1, 0, '2026-01-01')",
              "INSERT INTO tab_ansprechpartner (Ansprechpartner_ID, StandortID, KL_ID, Name_1, Name_2, "
              "Adress_ID) VALUES "
              "('AP00000001', 60000, '1234567', 'Petra', 'Pohl', 'AD00000002'), "
              "('AP00000002', 60000, '1234567', 'Karl', 'Kurz', NULL)",
              "INSERT INTO tab_kontaktart (Kontaktart_ID, Kontaktart) VALUES (1, 'Telefon'), (3, 'E-Mail')",
              "INSERT INTO tab_kontakte (Kontakt_ID, StandortID, KAM_ID, Kontaktart_ID, Kontakt) VALUES "
              "('KO00000001', 60000, 'AP00000001', 1, '040-111'), ('KO00000002', 60000, 'AP00000001', 3, "
              "'pohl@kasse.example'), "
              "('KO00000009', 1, 'K0000001', 1, '030-999')"})
            Conn().ExecSQL(QString::fromUtf8(sql));
    }

    // The frame is shown because isVisible is false for children of a hidden window and the mouse
    // clicks need laid-out widgets. The caller owns the frame, and the workstation has to outlive
    // it, since the frame is given the workstation's connection and helper.
    std::unique_ptr<TFRAME_KKListe> open(MasterdataWorkstation& ws)
    {
        auto frame = std::make_unique<TFRAME_KKListe>(nullptr, &ws.conn(), ws.helper.get());
        frame->resize(1000, 700);
        frame->show();
        return frame;
    }

    // Positions the list and loads the dependent lists explicitly, from the outside in: the
    // contact persons must be loaded before one can be located, and the contacts follow from that
    // person's id. Without a third argument no person is picked and LoadSubDetails is not called
    // here. A failed ASSERT leaves just this helper, so the test itself goes on.
    static void choose(TFRAME_KKListe& frame, const QString& kassenNr,
                       const QString& ansprechpartner = QString())
    {
        ASSERT_TRUE(frame.ADOQuery_Liste.Locate(QStringLiteral("KassenNr"), kassenNr));
        frame.LoadDetailsList(kassenNr);
        if (!ansprechpartner.isEmpty()) {
            ASSERT_TRUE(frame.ADOQuery_Details.Locate(QStringLiteral("Ansprechpartner_ID"), ansprechpartner));
            frame.LoadSubDetails(ansprechpartner);
        }
    }

    static void type(QLineEdit* edit, const QString& text) { typeText(edit, text); }

    // Joins one column in dataset order, so an expected string with several values also checks the
    // sorting. The walk leaves the dataset past its last row; a test that needs a current row
    // afterwards has to position it again.
    static QString column(TDataSet& ds, const char* field)
    {
        QStringList values;
        for (ds.First(); !ds.Eof(); ds.Next())
            values << ds.FieldByName(QString::fromLatin1(field)).AsString();
        return values.join(QLatin1Char(','));
    }

    // Counts the lock entries of all users and locations, so 0 means that nobody left one behind.
    static qint64 locks() { return count(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle")); }
};

TEST_F(InsurersTest, SearchFindsArchivedInsurersAndTypedCharacters)
{
    auto frame = open(desk);
    EXPECT_EQ(frame->ADOQuery_Liste.RecordCount(), 3);
    const struct
    {
        const char* text;
        const char* found;
    } cases[] = {
        {"Alte", "7654321"}, {"12'4", "12'4\\7"}, {"Kassenweg", "1234567"}, {"Frankfurt", "1234567"}};
    // The four texts match a name, part of a number, a street and a town. The first finds an
    // insurer with istArchiv 1, and the quote in 12'4 must be searched for as a plain character
    // and not end an SQL string.
    for (const auto& c : cases) {
        frame->Edit_Suchen->setText(QString::fromUtf8(c.text));
        QTest::keyClick(frame->Edit_Suchen, Qt::Key_Return);
        EXPECT_EQ(column(frame->ADOQuery_Liste, "KassenNr"), QString::fromUtf8(c.found)) << c.text;
    }

    frame->Edit_Suchen->clear();
    frame->SearchMasterdata();
    choose(*frame, QStringLiteral("12'4\\7"));
    EXPECT_TRUE(frame->ADOQuery_Details.IsEmpty());
    choose(*frame, QStringLiteral("1234567"));
    // AP00000001 must appear once even though three address rows carry the person's address id;
    // the street checked below comes from the current row of location 60000.
    EXPECT_EQ(column(frame->ADOQuery_Details, "Name_2"), QStringLiteral("Kurz,Pohl"));
    ASSERT_TRUE(frame->ADOQuery_Details.Locate(QStringLiteral("Name_2"), QStringLiteral("Pohl")));
    EXPECT_EQ(frame->ADOQuery_Details.FieldByName(QStringLiteral("Strasse")).AsString(),
              QStringLiteral("Neuweg 2"));
    EXPECT_TRUE(frame->Button_Delete_Details->isEnabled());

    // An insurer without contact persons.
    choose(*frame, QStringLiteral("7654321"));
    EXPECT_TRUE(frame->ADOQuery_Details.IsEmpty());
    EXPECT_FALSE(frame->Button_Edit_Details->isEnabled());
    EXPECT_FALSE(frame->Button_Delete_Details->isEnabled());
    EXPECT_FALSE(frame->OstraDevDbGrid_SubDetails->isVisible());
}

// Each row of buttons sits right below its list; the contacts' buttons go with the contacts
// while the insurer has no contact person.
TEST_F(InsurersTest, ButtonsSitBelowTheirListsAndTheContactsGoWithTheirButtons)
{
    auto frame = open(admin);
    // Both rectangles are mapped into the frame, as the widgets may have different parents.
    // QRect::bottom is top plus height minus 1, so a list at 0 with height 100 ends at 99, and a
    // button at 100 has a gap of 1. A gap of 1 to 12 passes, and the button may start at most 12
    // pixels to the left of the list.
    const auto below = [&](QWidget* list, QWidget* button) {
        const QRect l(list->mapTo(frame.get(), QPoint(0, 0)), list->size());
        const QRect b(button->mapTo(frame.get(), QPoint(0, 0)), button->size());
        return b.top() > l.bottom() && b.top() - l.bottom() <= 12 && b.left() >= l.left() - 12;
    };
    choose(*frame, QStringLiteral("1234567"), QStringLiteral("AP00000001"));
    // Lets pending layout events run; otherwise the positions could still be those from before the
    // lists changed.
    QCoreApplication::processEvents();
    EXPECT_TRUE(below(frame->OstraDevDbGrid_Masterdata, frame->Button_New_Liste));
    EXPECT_TRUE(below(frame->OstraDevDbGrid_Details, frame->Button_New_Details));
    ASSERT_TRUE(frame->Button_New_SubDetails->isVisible());
    EXPECT_TRUE(below(frame->OstraDevDbGrid_SubDetails, frame->Button_New_SubDetails));

    choose(*frame, QStringLiteral("7654321"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(below(frame->OstraDevDbGrid_Details, frame->Button_New_Details));
    for (QPushButton* b :
         {frame->Button_New_SubDetails, frame->Button_Edit_SubDetails, frame->Button_Delete_SubDetails})
        EXPECT_FALSE(b->isVisible()) << b->objectName().toStdString();
}

TEST_F(InsurersTest, OnlyAdministratorsSeeTheEntriesOfInsurersAndContactPersons)
{
    auto deskFrame = open(desk);
    auto adminFrame = open(admin);
    for (QPushButton* b :
         {deskFrame->Button_New_Liste, deskFrame->Button_Edit_Liste, deskFrame->Button_New_Details,
          deskFrame->Button_Edit_Details, deskFrame->Button_Edit_SubDetails, deskFrame->Button_Delete_Liste})
        EXPECT_FALSE(b->isVisible()) << b->objectName().toStdString();
    for (QPushButton* b :
         {adminFrame->Button_New_Liste, adminFrame->Button_Edit_Liste, adminFrame->Button_New_Details,
          adminFrame->Button_Edit_Details, adminFrame->Button_Edit_SubDetails})
        EXPECT_TRUE(b->isVisible()) << b->objectName().toStdString();
    EXPECT_FALSE(adminFrame->Button_Delete_Liste->isVisible());
    EXPECT_FALSE(adminFrame->AdminDeleteKKEntry->isEnabled());
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtError, "Der gewählte Eintrag konnte nicht gelöscht werden");
        // The action is disabled and the button hidden, so the handler is called directly to show
        // that the deletion is refused even then and the three insurers stay.
        adminFrame->AdminDeleteKKEntryClick();
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_krankenkassen_daten")), 3);
    EXPECT_FALSE(deskFrame->Frame_AddressEdit_KKListe->isEnabled());
}

TEST_F(InsurersTest, AContactIsAddedUnderTheSharedLocation)
{
    auto frame = open(desk);
    choose(*frame, QStringLiteral("1234567"), QStringLiteral("AP00000001"));
    QTest::mouseClick(frame->Button_New_SubDetails, Qt::LeftButton);
    EXPECT_TRUE(frame->SubDetails_Editing);
    EXPECT_TRUE(frame->Panel_KontaktEdit->isVisible());
    EXPECT_FALSE(frame->OstraDevDbGrid_Masterdata->isEnabled());
    EXPECT_FALSE(frame->Button_Delete_SubDetails->isEnabled());
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, "Bitte folgende Felder ausfüllen:\nKontaktart\nKontakt\n");
        // The handler is called directly so that EAbort reaches EXPECT_THROW; Qt does not support
        // exceptions that pass through its event handling, as they would after a click. The
        // message lists both empty fields in one dialog.
        EXPECT_THROW(frame->Button_SaveClick(), EAbort);
    }
    frame->DBLookupComboBox_Kontaktart->setCurrentIndex(
        frame->DBLookupComboBox_Kontaktart->findText(QStringLiteral("E-Mail")));
    type(frame->DBEdit_Kontakt, QStringLiteral("o'brien@kasse.example"));
    QTest::mouseClick(frame->Button_Save, Qt::LeftButton);
    EXPECT_FALSE(frame->SubDetails_Editing);
    // The new id follows the highest one of location 60000: KO00000002 gives KO00000003, and
    // KO00000009 of location 1 does not count. The row is stored under 60000 although the user
    // works at another location.
    EXPECT_EQ(value(QStringLiteral(
                  "SELECT CONCAT_WS('|', Kontakt_ID, StandortID, KAM_ID, Kontaktart_ID, istPrivat) "
                  "FROM tab_kontakte WHERE Kontakt = 'o''brien@kasse.example'")),
              QStringLiteral("KO00000003|60000|AP00000001|3|-1"));
    EXPECT_EQ(frame->ADOQuery_SubDetails.FieldByName(QStringLiteral("Kontakt_ID")).AsString(),
              QStringLiteral("KO00000003"));
    EXPECT_TRUE(frame->OstraDevDbGrid_Masterdata->isEnabled());
    EXPECT_EQ(locks(), 0);
}

TEST_F(InsurersTest, AContactIsDeletedOnlyWhenExactlyOneRowMatches)
{
    auto frame = open(desk);
    choose(*frame, QStringLiteral("1234567"), QStringLiteral("AP00000001"));
    ASSERT_TRUE(
        frame->ADOQuery_SubDetails.Locate(QStringLiteral("Kontakt_ID"), QStringLiteral("KO00000002")));
    ScriptedDialogs dialogs;
    dialogs.Answer(mrNo, mtWarning, "Möchten Sie den Kontakt pohl@kasse.example wirklich löschen?");
    QTest::mouseClick(frame->Button_Delete_SubDetails, Qt::LeftButton);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_kontakte")), 3);

    dialogs.Answer(mrYes, "wirklich löschen?");
    QTest::mouseClick(frame->Button_Delete_SubDetails, Qt::LeftButton);
    EXPECT_EQ(value(QStringLiteral("SELECT GROUP_CONCAT(Kontakt_ID ORDER BY Kontakt_ID) FROM tab_kontakte")),
              QStringLiteral("KO00000001,KO00000009"));
    EXPECT_EQ(column(frame->ADOQuery_SubDetails, "Kontakt_ID"), QStringLiteral("KO00000001"));

    // Gone since it was listed: reported, nothing else deleted.
    Conn().ExecSQL(QStringLiteral("DELETE FROM tab_kontakte WHERE Kontakt_ID = 'KO00000001'"));
    // column() above ran the dataset to its end, so the cursor goes back to the row that has just
    // vanished from the table. The list still holds it; the deletion then matches 0 rows, and this
    // number is the error code in the message.
    frame->ADOQuery_SubDetails.First();
    dialogs.Answer(mrYes, "wirklich löschen?");
    dialogs.Answer(mrOk, mtError,
                   "Versuch, eine unrichtige Anzahl Kontakte zu löschen (Fehlercode: 0).\r\nBitte wenden Sie "
                   "sich an Ihren Administrator.");
    QTest::mouseClick(frame->Button_Delete_SubDetails, Qt::LeftButton);
    dialogs.VerifyAllUsed();
    // The row left is KO00000009 of location 1. The failed deletion also has to leave edit mode
    // and give its lock back, or the contact would stay blocked for other users.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_kontakte")), 1);
    EXPECT_FALSE(frame->SubDetails_Editing);
    EXPECT_EQ(locks(), 0);
    // The list is usable at once.
    frame->SearchMasterdata();
    EXPECT_EQ(frame->ADOQuery_Liste.RecordCount(), 3);
}

TEST_F(InsurersTest, AContactPersonGoesWithItsContactsAndAddress)
{
    auto frame = open(desk);
    choose(*frame, QStringLiteral("1234567"), QStringLiteral("AP00000001"));
    ScriptedDialogs dialogs;
    dialogs.Answer(mrYes, mtWarning, "Möchten Sie den Ansprechpartner Pohl wirklich löschen?");
    QTest::mouseClick(frame->Button_Delete_Details, Qt::LeftButton);
    EXPECT_EQ(value(QStringLiteral("SELECT GROUP_CONCAT(Ansprechpartner_ID) FROM tab_ansprechpartner")),
              QStringLiteral("AP00000002"));
    EXPECT_EQ(value(QStringLiteral("SELECT GROUP_CONCAT(Kontakt_ID) FROM tab_kontakte")),
              QStringLiteral("KO00000009"));
    // Every row of the shared address; the location's own address of the same id stays.
    EXPECT_EQ(
        value(QStringLiteral(
            "SELECT GROUP_CONCAT(CONCAT(Adress_ID, '@', StandortID) ORDER BY Adress_ID) FROM tab_adressen")),
        QStringLiteral("AD00000001@60000,AD00000002@1"));
    EXPECT_EQ(column(frame->ADOQuery_Details, "Name_2"), QStringLiteral("Kurz"));
    EXPECT_EQ(locks(), 0);

    // One without contacts or address.
    dialogs.Answer(mrYes, "Möchten Sie den Ansprechpartner Kurz wirklich löschen?");
    // After the first deletion AP00000002 is the current row, so the same button now removes that
    // person. With no person left a new contact would have no owner, and the button for adding one
    // is disabled.
    QTest::mouseClick(frame->Button_Delete_Details, Qt::LeftButton);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_ansprechpartner")), 0);
    EXPECT_FALSE(frame->Button_New_SubDetails->isEnabled());
}

// Another workstation holds the row a write of the insurer directory needs: the insurer's save, a
// contact's save or deletion and a contact person's deletion are refused in German within a
// quarter of a minute, with nothing written.
TEST_F(InsurersTest, ARowHeldAtAnotherWorkstationRefusesTheWriteWithinSeconds)
{
    // An entry names the row to hold and the user action that needs it. The refusal object is
    // passed in because the two deletions ask for confirmation first: they add that answer before
    // the click, while the two saves leave the parameter unused.
    const struct
    {
        const char* what;
        const char* held;
        std::function<void(TFRAME_KKListe&, TRefusalExpected&)> act;
    } cases[] = {
        {"the insurer's name", "SELECT 1 FROM tab_krankenkassen_daten WHERE KassenNr = '1234567'",
         [](TFRAME_KKListe& f, TRefusalExpected&) {
             QTest::mouseClick(f.Button_Edit_Liste, Qt::LeftButton);
             type(f.Edit_KKName, QStringLiteral("Kasse Nordost"));
             QTest::mouseClick(f.Button_Save_ListeDetails, Qt::LeftButton);
         }},
        {"a contact's save", "SELECT 1 FROM tab_kontakte WHERE Kontakt_ID = 'KO00000001'",
         [](TFRAME_KKListe& f, TRefusalExpected&) {
             QTest::mouseClick(f.Button_Edit_SubDetails, Qt::LeftButton);
             type(f.DBEdit_Kontakt, QStringLiteral("040-222"));
             QTest::mouseClick(f.Button_Save, Qt::LeftButton);
         }},
        {"a contact's deletion", "SELECT 1 FROM tab_kontakte WHERE Kontakt_ID = 'KO00000001'",
         [](TFRAME_KKListe& f, TRefusalExpected& refusal) {
             refusal.Answer(mrYes, "wirklich löschen?");
             QTest::mouseClick(f.Button_Delete_SubDetails, Qt::LeftButton);
         }},
        {"a contact person's deletion",
         "SELECT 1 FROM tab_ansprechpartner WHERE Ansprechpartner_ID = 'AP00000001'",
         [](TFRAME_KKListe& f, TRefusalExpected& refusal) {
             refusal.Answer(mrYes, "wirklich löschen?");
             QTest::mouseClick(f.Button_Delete_Details, Qt::LeftButton);
         }},
    };
    // Condenses insurer names, contacts, persons and the address count into one string, so a
    // single comparison shows a change in these four. CONCAT_WS skips NULL, so an emptied table
    // shortens the string and does not blank it.
    const auto stored = [] {
        return value(QStringLiteral("SELECT CONCAT_WS('|', (SELECT GROUP_CONCAT(KK_Name ORDER BY KassenNr) "
                                    "FROM tab_krankenkassen_daten), "
                                    "(SELECT GROUP_CONCAT(Kontakt ORDER BY Kontakt_ID) FROM tab_kontakte), "
                                    "(SELECT GROUP_CONCAT(Ansprechpartner_ID) FROM tab_ansprechpartner), "
                                    "(SELECT COUNT(*) FROM tab_adressen))"));
    };
    const QString before = stored();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto frame = open(admin);
        choose(*frame, QStringLiteral("1234567"), QStringLiteral("AP00000001"));
        ASSERT_TRUE(
            frame->ADOQuery_SubDetails.Locate(QStringLiteral("Kontakt_ID"), QStringLiteral("KO00000001")));
        {
            // The order matters: the row is held before the action starts, and Verify runs while
            // it still is. Leaving the block releases it.
            THeldRows held(QString::fromLatin1(c.held));
            TRefusalExpected refusal(KrankenkasseGesperrtText());
            c.act(*frame, refusal);
            refusal.Verify();
        }
        EXPECT_EQ(stored(), before);
        frame.reset();
        // A lock entry the refused action still has is cleared once the frame is gone, so that the
        // next case meets the held row and not a leftover lock.
        Conn().ExecSQL(QStringLiteral("DELETE FROM systab_sperrtabelle"));
    }
}

// Two locations share the directory: what one edits, the other cannot delete meanwhile.
TEST_F(InsurersTest, LocksOfTheSharedRowsHoldAcrossLocations)
{
    auto adminFrame = open(admin); // location 1
    auto deskFrame = open(desk);   // location 2
    choose(*adminFrame, QStringLiteral("1234567"), QStringLiteral("AP00000001"));
    choose(*deskFrame, QStringLiteral("1234567"), QStringLiteral("AP00000001"));
    ScriptedDialogs dialogs;

    // A contact being edited keeps its contact person.
    ASSERT_TRUE(
        adminFrame->ADOQuery_SubDetails.Locate(QStringLiteral("Kontakt_ID"), QStringLiteral("KO00000002")));
    // The deletion at the other workstation also needs locks on the person's contacts, so this
    // edit blocks it. KO00000001 is free, which means a lock on it may already have been taken and
    // must be given back.
    QTest::mouseClick(adminFrame->Button_Edit_SubDetails, Qt::LeftButton);
    ASSERT_TRUE(adminFrame->SubDetails_Editing);
    // The question comes first and the refusal second, since the locks are tried after the user
    // has agreed.
    dialogs.Answer(mrYes, "Möchten Sie den Ansprechpartner Pohl wirklich löschen?");
    dialogs.Answer(mrOk, "Der Benutzer Clara Chef bearbeitet derzeit den Datensatz.");
    QTest::mouseClick(deskFrame->Button_Delete_Details, Qt::LeftButton);
    dialogs.VerifyAllUsed();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_kontakte")), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_ansprechpartner")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_adressen")), 4);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle WHERE Benutzer_ID = 2")), 0)
        << "the contact locks already taken are given back";

    // The edited contact is saved; then the contact person itself is edited.
    type(adminFrame->DBEdit_Kontakt, QStringLiteral("petra.pohl@kasse.example"));
    QTest::mouseClick(adminFrame->Button_Save, Qt::LeftButton);
    EXPECT_EQ(value(QStringLiteral("SELECT Kontakt FROM tab_kontakte WHERE Kontakt_ID = 'KO00000002'")),
              QStringLiteral("petra.pohl@kasse.example"));
    // Now the person's own row is locked and the contact is free again, so the same deletion fails
    // on a different entry. The other frame has not been reloaded and still points at AP00000001.
    QTest::mouseClick(adminFrame->Button_Edit_Details, Qt::LeftButton);
    ASSERT_TRUE(adminFrame->Details_Editing);
    EXPECT_EQ(deskFrame->CurrentAnsprechpartnerID(), QStringLiteral("AP00000001"));
    dialogs.Answer(mrYes, "Möchten Sie den Ansprechpartner Pohl wirklich löschen?");
    dialogs.Answer(mrOk, "Der Benutzer Clara Chef bearbeitet derzeit den Datensatz.");
    QTest::mouseClick(deskFrame->Button_Delete_Details, Qt::LeftButton);
    dialogs.VerifyAllUsed();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_ansprechpartner")), 2);
    // Exactly one entry belongs to the administrator, and it lies under 60000 and not under the
    // location where that user works. This shared key is what makes the lock count at both
    // locations.
    EXPECT_EQ(count(QStringLiteral(
                  "SELECT COUNT(*) FROM systab_sperrtabelle WHERE StandortID = 60000 AND Benutzer_ID = 1")),
              1);

    QTest::mouseClick(adminFrame->Button_Cancel_ListeDetails, Qt::LeftButton);
    EXPECT_FALSE(adminFrame->Details_Editing);
    EXPECT_EQ(locks(), 0);
}

TEST_F(InsurersTest, InsurerAndAddressLocksHoldAcrossLocations)
{
    // A second workstation with editing rights is needed here, since the desk user does not see
    // the insurer's edit button. Its locks are found under Benutzer_ID 3.
    MasterdataWorkstation second(3, 2, true);
    auto nord = open(admin);
    auto sued = open(second);
    choose(*nord, QStringLiteral("1234567"));
    choose(*sued, QStringLiteral("1234567"), QStringLiteral("AP00000001"));
    QTest::mouseClick(nord->Button_Edit_Liste, Qt::LeftButton);
    type(nord->Edit_KKName, QStringLiteral("Kasse Nordost"));
    ASSERT_TRUE(nord->KKNameChanged);

    ScriptedDialogs dialogs;
    // Opening the edit panel raises no dialog although the name is locked elsewhere; the lock is
    // asked for with the first keystroke. When it is refused, the typed x is undone and the stored
    // name shows again.
    QTest::mouseClick(sued->Button_Edit_Liste, Qt::LeftButton);
    dialogs.Answer(mrOk, "Der Benutzer Clara Chef bearbeitet derzeit den Datensatz.");
    QTest::keyClick(sued->Edit_KKName, Qt::Key_X);
    EXPECT_FALSE(sued->KKNameChanged);
    EXPECT_EQ(sued->Edit_KKName->text(), QStringLiteral("Kasse Nord"));
    QTest::mouseClick(sued->Button_Cancel_ListeDetails, Qt::LeftButton);
    QTest::mouseClick(nord->Button_Cancel_ListeDetails, Qt::LeftButton);

    // An address held elsewhere keeps its contact person and the contacts.
    ASSERT_TRUE(admin.helper->OstraInsertSperrtabellenEintrag(
        QStringLiteral("tab_adressen"), QStringLiteral("AD00000002"), 1, GlobalStandortID, false));
    dialogs.Answer(mrYes, "Möchten Sie den Ansprechpartner Pohl wirklich löschen?");
    dialogs.Answer(mrOk, "Der Benutzer Clara Chef bearbeitet derzeit den Datensatz.");
    QTest::mouseClick(sued->Button_Delete_Details, Qt::LeftButton);
    dialogs.VerifyAllUsed();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_ansprechpartner")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_kontakte")), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_adressen")), 4);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle WHERE Benutzer_ID = 3")), 0);
    ASSERT_TRUE(admin.helper->OstraDeleteSperrtabellenEintrag(
        QStringLiteral("tab_adressen"), QStringLiteral("AD00000002"), 1, GlobalStandortID, false));

    // The contact person's address is changed where it is.
    choose(*nord, QStringLiteral("1234567"), QStringLiteral("AP00000001"));
    QTest::mouseClick(nord->Button_Edit_Details, Qt::LeftButton);
    type(nord->Frame_AddressEdit_KKListe->DBEdit_Strasse, QStringLiteral("Neuweg 3"));
    ASSERT_TRUE(nord->Frame_AddressEdit_KKListe->IsIDLocked);
    // Saved, the address changes in place.
    QTest::mouseClick(nord->Button_Save_ListeDetails, Qt::LeftButton);
    // Sorting by istArchiv puts the current row first: it now reads Neuweg 3, while the archived
    // Altweg 1 is untouched and no third row has been added.
    EXPECT_EQ(value(QStringLiteral("SELECT GROUP_CONCAT(Strasse ORDER BY istArchiv) FROM tab_adressen "
                                   "WHERE Adress_ID = 'AD00000002' AND StandortID = 60000")),
              QStringLiteral("Neuweg 3,Altweg 1"));
    EXPECT_EQ(locks(), 0);
}

TEST_F(InsurersTest, ANewInsurerIsWrittenOnlyWithACheckedAddress)
{
    auto frame = open(admin);
    TFrame_AddressEdit& address = *frame->Frame_AddressEdit_KKListe;
    QTest::mouseClick(frame->Button_New_Liste, Qt::LeftButton);
    EXPECT_TRUE(frame->Panel_KKListe->isVisible());
    EXPECT_TRUE(address.isVisible());
    EXPECT_TRUE(address.isEnabled());
    EXPECT_FALSE(frame->OstraDevDbGrid_Masterdata->isEnabled());
    ScriptedDialogs dialogs;

    // Missing and taken numbers.
    dialogs.Answer(mrCancel, mtError,
                   "Die Krankenkassennummer fehlt,\r\nder Krankenkassenname fehlt,\r\ndaher kann die "
                   "Neuanlage nicht abgeschlossen werden.");
    EXPECT_THROW(frame->Button_Save_ListeDetailsClick(), EAbort);
    EXPECT_FALSE(frame->CanClose);
    // Set back by hand so that the next refusal can be told apart: missing input clears the flag,
    // a number that is already taken leaves it true.
    frame->CanClose = true;
    type(frame->Edit_KKNummer, QStringLiteral("1234567"));
    type(frame->Edit_KKName, QStringLiteral("Kasse Süd"));
    dialogs.Answer(mrOk, "Die Krankenkassennummer ist bereits vorhanden,\r\ndaher kann die Neuanlage nicht "
                         "abgeschlossen werden.");
    EXPECT_THROW(frame->Button_Save_ListeDetailsClick(), EAbort);
    EXPECT_TRUE(frame->CanClose);

    // An address the editor refuses stops the save before anything is written.
    type(frame->Edit_KKNummer, QStringLiteral("2345678"));
    type(address.DBEdit_Strasse, QStringLiteral("Südweg 3"));
    // The editor finds no town for this postal code and refuses the address. The insurer's number
    // and name are acceptable by now, so the unchanged counts show that the address is checked
    // before either table is written.
    type(address.Edit_PLZ, QStringLiteral("9999"));
    dialogs.Answer(mrOk, mtError,
                   "Zur eingegebenen PLZ gibt es keinen Ort, daher kann nicht gespeichert werden.");
    EXPECT_THROW(frame->Button_Save_ListeDetailsClick(), EAbort);
    dialogs.VerifyAllUsed();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_krankenkassen_daten")), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_adressen")), 4);

    type(address.Edit_PLZ, QStringLiteral("60311"));
    QTest::mouseClick(frame->Button_Save_ListeDetails, Qt::LeftButton);
    const QString adressID =
        value(QStringLiteral("SELECT Adress_ID FROM tab_krankenkassen_daten WHERE KassenNr = '2345678'"));
    // The id is read from the insurer row and then used to look up the address, so an insurer
    // saved without its address fails here. The postal code 60311 has to arrive there as Ort_ID
    // 100004.
    EXPECT_TRUE(adressID.startsWith(QStringLiteral("AD"))) << adressID.toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT CONCAT_WS('|', Strasse, Ort_ID, Land_ID, StandortID, istArchiv) "
                                   "FROM tab_adressen WHERE Adress_ID = '") +
                    adressID + QStringLiteral("'")),
              QStringLiteral("Südweg 3|100004|1|60000|0"));
    EXPECT_FALSE(frame->Panel_KKListe->isVisible());
    EXPECT_TRUE(frame->OstraDevDbGrid_Masterdata->isEnabled());
    EXPECT_EQ(frame->CurrentKassenNr(), QStringLiteral("2345678"));
    EXPECT_EQ(locks(), 0);
}

TEST_F(InsurersTest, AFailedInsurerSaveTakesItsNewAddressBack)
{
    auto frame = open(admin);
    TFrame_AddressEdit& address = *frame->Frame_AddressEdit_KKListe;
    frame->Button_New_ListeClick();
    type(frame->Edit_KKNummer, QStringLiteral("2345678"));
    type(frame->Edit_KKName, QString(101, QLatin1Char('x'))); // longer than the column
    type(address.DBEdit_Strasse, QStringLiteral("Südweg 3"));
    type(address.Edit_PLZ, QStringLiteral("10115"));
    // The overlong name passes the input checks and fails in the database, at a point where the
    // save also involves a new address. The address count must still be 4, because an address
    // without its insurer would be left over.
    EXPECT_THROW(frame->Button_Save_ListeDetailsClick(), EDatabaseError);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_adressen")), 4);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_krankenkassen_daten")), 3);
    // The editor must still treat the address as new and keep its text; otherwise the second save
    // would try to change a row that is not in the table.
    EXPECT_TRUE(address.IsNewID);
    EXPECT_TRUE(address.Editing());
    EXPECT_EQ(address.Strasse(), QStringLiteral("Südweg 3"));

    // Corrected, the same input saves.
    type(frame->Edit_KKName, QStringLiteral("Kasse Süd"));
    frame->Button_Save_ListeDetailsClick();
    EXPECT_EQ(
        count(QStringLiteral(
            "SELECT COUNT(*) FROM tab_krankenkassen_daten k JOIN tab_adressen a ON a.Adress_ID = k.Adress_ID "
            "AND a.StandortID = 60000 WHERE k.KassenNr = '2345678' AND a.Strasse = 'Südweg 3'")),
        1);
    EXPECT_EQ(locks(), 0);
}

TEST_F(InsurersTest, AnAdministratorRenamesAnInsurerAndChangesItsAddressInPlace)
{
    auto frame = open(admin);
    choose(*frame, QStringLiteral("1234567"));
    QTest::mouseClick(frame->Button_Edit_Liste, Qt::LeftButton);
    EXPECT_EQ(frame->Edit_KKNummer->text(), QStringLiteral("1234567"));
    // The number identifies the insurer in the contact persons' KL_ID and stays closed to editing;
    // name and address can be changed.
    EXPECT_FALSE(frame->Edit_KKNummer->isEnabled());
    EXPECT_EQ(frame->Edit_KKName->text(), QStringLiteral("Kasse Nord"));
    TFrame_AddressEdit& address = *frame->Frame_AddressEdit_KKListe;
    EXPECT_EQ(address.Strasse(), QStringLiteral("Kassenweg 1"));
    type(frame->Edit_KKName, QStringLiteral("Kasse Nordost"));
    EXPECT_TRUE(frame->KKNameChanged);
    EXPECT_EQ(count(QStringLiteral(
                  "SELECT COUNT(*) FROM systab_sperrtabelle WHERE Tabellennamen = 'tab_krankenkassen_daten' "
                  "AND StandortID = 60000")),
              1);
    type(address.DBEdit_Strasse, QStringLiteral("Kassenweg 7"));
    QTest::mouseClick(frame->Button_Save_ListeDetails, Qt::LeftButton);
    EXPECT_EQ(value(QStringLiteral("SELECT KK_Name FROM tab_krankenkassen_daten WHERE KassenNr = '1234567'")),
              QStringLiteral("Kasse Nordost"));
    // GROUP_CONCAT would list two streets if the save had added a row and kept the old one, so the
    // single street proves a change in place.
    EXPECT_EQ(value(QStringLiteral(
                  "SELECT GROUP_CONCAT(Strasse) FROM tab_adressen WHERE Adress_ID = 'AD00000001'")),
              QStringLiteral("Kassenweg 7"));
    EXPECT_EQ(locks(), 0);
}

TEST_F(InsurersTest, AnAdministratorAddsAContactPersonWithAddress)
{
    auto frame = open(admin);
    choose(*frame, QStringLiteral("7654321"));
    QTest::mouseClick(frame->Button_New_Details, Qt::LeftButton);
    EXPECT_TRUE(frame->Details_Editing);
    EXPECT_TRUE(frame->Panel_Edit->isVisible());
    type(frame->DBEdit_Name, QStringLiteral("Lang"));
    ScriptedDialogs dialogs;
    // The surname is filled in, so the message lists Vorname alone. The refusal leaves the form
    // open with what was typed, and the second attempt just adds the rest.
    dialogs.Answer(mrOk, "Bitte folgende Felder ausfüllen:\nVorname\n");
    EXPECT_THROW(frame->Button_Save_ListeDetailsClick(), EAbort);
    dialogs.VerifyAllUsed();
    type(frame->DBEdit_Vorname, QStringLiteral("Lena"));
    type(frame->Frame_AddressEdit_KKListe->DBEdit_Strasse, QStringLiteral("Am Markt 1"));
    type(frame->Frame_AddressEdit_KKListe->Edit_PLZ, QStringLiteral("10115"));
    QTest::mouseClick(frame->Button_Save_ListeDetails, Qt::LeftButton);
    EXPECT_FALSE(frame->Details_Editing);
    // The new id follows AP00000002. Person and address must both carry location 60000, and KL_ID
    // holds the number of the chosen insurer.
    EXPECT_EQ(value(QStringLiteral("SELECT CONCAT_WS('|', a.Ansprechpartner_ID, a.StandortID, a.KL_ID, "
                                   "a.Name_1, a.Name_2, d.Strasse, d.StandortID) "
                                   "FROM tab_ansprechpartner a JOIN tab_adressen d ON d.Adress_ID = "
                                   "a.Adress_ID WHERE a.Name_2 = 'Lang'")),
              QStringLiteral("AP00000003|60000|7654321|Lena|Lang|Am Markt 1|60000"));
    EXPECT_EQ(column(frame->ADOQuery_Details, "Name_2"), QStringLiteral("Lang"));
    EXPECT_EQ(locks(), 0);
}

TEST_F(InsurersTest, ClosingAsksAboutUnsavedInput)
{
    auto frame = open(desk);
    EXPECT_TRUE(frame->CanFrameClose()) << "nothing entered";
    choose(*frame, QStringLiteral("1234567"), QStringLiteral("AP00000001"));
    QTest::mouseClick(frame->Button_New_SubDetails, Qt::LeftButton);
    frame->DBLookupComboBox_Kontaktart->setCurrentIndex(0);
    type(frame->DBEdit_Kontakt, QStringLiteral("040-222"));
    ScriptedDialogs dialogs;
    // Three answers have three outcomes: cancel keeps the frame open with the text still in its
    // field, yes saves and lets it close, no drops the input and lets it close.
    dialogs.Answer(mrCancel, mtConfirmation, "Es wurden Daten geändert.");
    EXPECT_FALSE(frame->CanFrameClose());
    EXPECT_TRUE(frame->SubDetails_Editing);
    EXPECT_EQ(frame->DBEdit_Kontakt->text(), QStringLiteral("040-222"));

    dialogs.Answer(mrYes, "Es wurden Daten geändert.");
    EXPECT_TRUE(frame->CanFrameClose());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_kontakte WHERE Kontakt = '040-222'")), 1);

    QTest::mouseClick(frame->Button_New_SubDetails, Qt::LeftButton);
    dialogs.Answer(mrNo, "Es wurden Daten geändert.");
    EXPECT_TRUE(frame->CanFrameClose());
    EXPECT_FALSE(frame->SubDetails_Editing);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_kontakte")), 4);

    // A save refused by its check keeps the frame open.
    QTest::mouseClick(frame->Button_New_SubDetails, Qt::LeftButton);
    // Agreeing to save an empty contact leads to the field check, and its refusal must come back
    // as false and not escape as an exception.
    dialogs.Answer(mrYes, "Es wurden Daten geändert.");
    dialogs.Answer(mrOk, "Bitte folgende Felder ausfüllen:");
    EXPECT_FALSE(frame->CanFrameClose());
    dialogs.VerifyAllUsed();
    // A new contact that was not saved has no stored row to lock, so the table is empty although
    // the frame could not be closed.
    EXPECT_EQ(locks(), 0);
}

} // namespace

// A contact's availability from 08:00 to 12:00 and 14:00 to 18:00, typed over as users do (Ctrl+A,
// Home, a click into the minutes, a click into the hours) and saved with a click on "Speichern".
TEST_F(InsurersTest, TypedAvailabilityTimesAreStored)
{
    // Each start time differs from the time expected in the same column at the end, so a field
    // that is not written shows up.
    Conn().ExecSQL(QStringLiteral(
        "UPDATE tab_kontakte SET Erreichbarkeit1von = '08:00', Erreichbarkeit1bis = '12:00', "
        "Erreichbarkeit2von = '14:00', Erreichbarkeit2bis = '18:00' WHERE Kontakt_ID = 'KO00000002'"));
    auto frame = open(admin);
    // Keyboard input goes to the focused widget, and focus needs an active window.
    QApplication::setActiveWindow(frame.get());
    choose(*frame, QStringLiteral("1234567"), QStringLiteral("AP00000001"));
    ASSERT_TRUE(
        frame->ADOQuery_SubDetails.Locate(QStringLiteral("Kontakt_ID"), QStringLiteral("KO00000002")));
    QTest::mouseClick(frame->Button_Edit_SubDetails, Qt::LeftButton);
    ASSERT_TRUE(frame->SubDetails_Editing);
    // Confirms that the stored times have reached the pickers before they are typed over; a
    // partial edit would otherwise start from another value.
    ASSERT_EQ(frame->DateTimePicker_Availability2To->text(), QStringLiteral("18:00"));
    // Two fields are replaced whole, with and without the colon: 1645 becomes 16:45. The other two
    // change one part, chosen by the click position in the text: position 4 of 14:00 lies in the
    // minutes, so 15 gives 14:15; position 1 of 18:00 lies in the hours, so 9 gives 09:00.
    TypeIntoDateField(frame->DateTimePicker_Availability1From, TypeStart::CtrlA, QStringLiteral("13:30"));
    TypeIntoDateField(frame->DateTimePicker_Availability1To, TypeStart::Home, QStringLiteral("1645"));
    TypeIntoDateField(frame->DateTimePicker_Availability2From, TypeStart::Click, QStringLiteral("15"), 4);
    TypeIntoDateField(frame->DateTimePicker_Availability2To, TypeStart::Click, QStringLiteral("9"), 1);
    QTest::mouseClick(frame->Button_Save, Qt::LeftButton);
    EXPECT_FALSE(frame->SubDetails_Editing);
    // The columns return seconds as well, hence 13:30:00 for a typed 13:30.
    EXPECT_EQ(value(QStringLiteral("SELECT CONCAT_WS('|', Erreichbarkeit1von, Erreichbarkeit1bis, "
                                   "Erreichbarkeit2von, Erreichbarkeit2bis) FROM tab_kontakte WHERE "
                                   "Kontakt_ID = 'KO00000002'")),
              QStringLiteral("13:30:00|16:45:00|14:15:00|09:00:00"));
}
