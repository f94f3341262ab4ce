/*
 * Tests the doctor record and its practice site dialog through the main window, with a database
 * behind them. A test opens the record with openArzt, types into its edits, triggers its actions
 * and then reads the tables to see what was really written. The key "0" opens a record for a new
 * doctor, any other key the stored one. Answers to message boxes and the handling of a modal
 * dialog are set up before the step that brings them up, because that step does not return until
 * the dialog is closed.
 */
#include "components/grid/ostradevdbgrid.h"
#include "core/data/ostrahelperclass.h"
#include "platform/dbcombobox.h"
#include "platform/dbedit.h"
#include "platform/report/report.h"
#include "prescriptionfixture.h"
#include "prescriptions/aerzte.h"
#include "prescriptions/bsnr.h"
#include "support/heldrows.h"
#include "support/scripteddialogs.h"

#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

TEST(BSNR, NineDigitsOfAnAllowedRegionOrThePlaceholder)
{
    // The first two digits decide about the region: 01 or 74 pass, 04 or 75 do not. 999999999 is
    // accepted as a whole although 991234567 is refused. The last two entries have nine
    // characters, but a sign or a space is not a digit, so neither the length nor a conversion to
    // a number would be enough of a check.
    const struct
    {
        const char* bsnr;
        bool valid;
    } cases[] = {{"011234567", true},  {"031234567", true},  {"041234567", false}, {"051234567", false},
                 {"061234567", true},  {"211234567", true},  {"221234567", false}, {"261234567", false},
                 {"311234567", true},  {"371234567", true},  {"741234567", true},  {"751234567", false},
                 {"821234567", false}, {"921234567", false}, {"981234567", true},  {"991234567", false},
                 {"999999999", true},  {"000000000", false}, {"00000001", false},  {"0112345678", false},
                 {"01123456a", false}, {"", false},          {"-11234567", false}, {" 11234567", false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsValidBSNR(QString::fromLatin1(c.bsnr)), c.valid) << c.bsnr;
}

class AerzteTest : public PrescriptionTest
{
protected:
    // The frame is looked up by the name built from its key. A new doctor's frame is renamed when
    // it is saved, but the pointer returned here stays the same.
    TFRAME_AerzteStammdaten_OstraDevCtrl* openArzt(const QString& id)
    {
        window->LoadFrame_Arzt(id);
        return frame<TFRAME_AerzteStammdaten_OstraDevCtrl>(QStringLiteral("Frame_ArztEx_") + id);
    }

    // Writes the row past the record's checks, which lets a test store duplicate or eight-digit
    // doctor numbers. Name_2 is "Praxis" and the place is 1 for each of these doctors.
    static void addArzt(const char* id, const char* name, const char* lanr, int archiv = 0)
    {
        Conn().ExecSQL(
            QStringLiteral("INSERT INTO tab_aerzte (Arzt_ID, Name_1, Name_2, VertragsArztNr, Ort_ID, "
                           "istArchiv) VALUES ('%1','%2','Praxis','%3',1,%4)")
                .arg(QString::fromLatin1(id), QString::fromUtf8(name), QString::fromLatin1(lanr))
                .arg(archiv));
    }
};

TEST_F(AerzteTest, ANewDoctorIsSavedUnderItsNewKeyAndItsFrameTakesTheKey)
{
    TFRAME_AerzteStammdaten_OstraDevCtrl* arzt = openArzt(QStringLiteral("0"));
    ASSERT_NE(arzt, nullptr);
    // Each name line says what it takes.
    for (auto [edit, label] :
         {std::pair{arzt->DBEdit_Name_1, "Titel / Name"}, {arzt->DBEdit_Name_2, "Vorname"}}) {
        // The caption is taken from the form layout, so the check covers the label that really
        // belongs to this edit and not just some label with the right text.
        auto* form = qobject_cast<QFormLayout*>(edit->parentWidget()->layout());
        ASSERT_NE(form, nullptr);
        auto* caption = qobject_cast<QLabel*>(form->labelForField(edit));
        ASSERT_NE(caption, nullptr) << label;
        EXPECT_EQ(caption->text(), QString::fromUtf8(label));
    }
    EXPECT_TRUE(arzt->IsNewArzt());
    EXPECT_EQ(arzt->ADOQuery_Arzt_Stammdaten->State(), dsInsert);
    EXPECT_EQ(arzt->FrameTitle(), QStringLiteral("Neuen Arzt erfassen..."));

    // A first letter typed into the empty name becomes a capital.
    type(arzt->DBEdit_Name_1, QStringLiteral("dr. Weber"));
    type(arzt->DBEdit_Name_2, QStringLiteral("anna"));
    type(arzt->DBEdit_VertragsArztNr, QStringLiteral("123456789"));
    type(arzt->Edit_PlZ, QStringLiteral("0106"));
    EXPECT_EQ(arzt->ADOQuery_Orte->RecordCount(), 2); // 01067 and 01069, by name
    // Four characters of the postcode leave two places to choose from. Key 2 is the one with
    // 01069, which the postcode edit has to show in full after the save.
    arzt->DBLookupComboBox_Ort->SetKeyValue(2);
    arzt->Action_Save_Arzt_MasterDetailData->trigger();

    EXPECT_FALSE(arzt->DataChanged());
    EXPECT_FALSE(arzt->IsNewArzt());
    // Saving replaces the "0" in the frame's name by the new key. Without that, opening MD00000001
    // further down would not find this frame.
    EXPECT_EQ(arzt->objectName(), QStringLiteral("Frame_ArztEx_MD00000001"));
    EXPECT_EQ(arzt->FrameTitle(), QStringLiteral("Arzt - [Dr. Weber Anna - MD00000001]"));
    // CONCAT_WS leaves out NULL values, so the two zeros at the end also show that both flags were
    // stored as 0. The statement has no condition because this doctor is the only row.
    EXPECT_EQ(Conn().SelectValue(QStringLiteral("SELECT CONCAT_WS('|',Name_1,Name_2,VertragsArztNr,Ort_ID,"
                                                "Koronarsport,istArchiv) FROM tab_aerzte")),
              QStringLiteral("Dr. Weber|Anna|123456789|2|0|0"));
    // The postcode edit shows the saved place's code.
    EXPECT_EQ(arzt->Edit_PlZ->text(), QStringLiteral("01069"));
    // Opening the doctor again finds the same frame under its key.
    window->LoadFrame_Arzt(QStringLiteral("MD00000001"));
    EXPECT_EQ(manager()->FActiveFrame(), arzt);
}

TEST_F(AerzteTest, TheDoctorNumberWarningNamesOtherDoctorsAndTheLength)
{
    addArzt("MD00000001", "Dr. \"Max\" Roth", "111111111");
    addArzt("MD00000002", "Dr. Bauer", "111111111", 1); // archived doctors count too
    addArzt("MD00000003", "Dr. Klein", "222222222");
    addArzt("MD00000004", "Dr. Vier", "12121212");
    addArzt("MD00000006", "Dr. Sechs", "12121212");
    // A doctor's own id is left out of the search: with MD00000001 given, only Dr. Bauer remains.
    // Numbers are compared whole, so eight ones do not match the stored nine and only the length
    // is named. Quotes inside a name are doubled, since the list of names is itself quoted. An
    // empty number gives no warning.
    const struct
    {
        const char* lanr;
        const char* id;
        const char* warning;
    } cases[] = {
        {"111111111", "",
         "Ein Arzt mit dieser LANR existiert bereits: \"Dr. \"\"Max\"\" Roth, Dr. Bauer\"\n\r"},
        {"111111111", "MD00000001", "Ein Arzt mit dieser LANR existiert bereits: \"Dr. Bauer\"\n\r"},
        {"11111111", "", "Die LANR muss 9 stellig sein!"},
        {"22222222", "", "Die LANR muss 9 stellig sein!"},
        {"222222222", "MD00000003", ""},
        {"333333333", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LANRWarning(Conn(), QString::fromLatin1(c.lanr), QString::fromLatin1(c.id)),
                  QString::fromUtf8(c.warning))
            << c.lanr << " " << c.id;

    // In the record: Abort keeps the changes pending, nothing is written.
    TFRAME_AerzteStammdaten_OstraDevCtrl* arzt = openArzt(QStringLiteral("0"));
    type(arzt->DBEdit_Name_1, QStringLiteral("Dr. Neu"));
    type(arzt->DBEdit_VertragsArztNr, QStringLiteral("12121212"));
    ScriptedDialogs dialogs;
    // Both findings come in one message, the duplicate first: 12121212 belongs to two doctors and
    // has only eight digits.
    dialogs.Answer(mrAbort, mtWarning,
                   "Ein Arzt mit dieser LANR existiert bereits: \"Dr. Vier, Dr. Sechs\"\n\r"
                   "Die LANR muss 9 stellig sein!");
    EXPECT_FALSE(arzt->Check_Save_Arzt());
    EXPECT_TRUE(arzt->DataChanged());
    EXPECT_EQ(arzt->ADOQuery_Arzt_Stammdaten->State(), dsInsert);
    // The five doctors stored above and no sixth: the new one exists only in the record's pending
    // insert.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_aerzte")), 5);
    EXPECT_EQ(dialogs.ShownDialogs().at(0).Buttons, TMsgDlgButtons(mbAbortIgnore));
    dialogs.VerifyAllUsed();

    // An eight-digit number that no one has: only the length is named, and Ignore saves it.
    arzt->DBEdit_VertragsArztNr->clear();
    type(arzt->DBEdit_VertragsArztNr, QStringLiteral("44444444"));
    // The anchors demand that the length is the whole message, so a line about a duplicate in
    // front of it would not match.
    dialogs.Answer(mrIgnore, mtWarning,
                   QRegularExpression(QStringLiteral("^Die LANR muss 9 stellig sein!$")));
    EXPECT_TRUE(arzt->Check_Save_Arzt());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_aerzte WHERE VertragsArztNr='44444444'")), 1);
}

TEST_F(AerzteTest, AnEmptyDoctorNumberSkipsItsCheckAndFailsTheRequiredFields)
{
    TFRAME_AerzteStammdaten_OstraDevCtrl* arzt = openArzt(QStringLiteral("0"));
    // The street gives the record a change to save while both required fields stay empty. The one
    // scripted answer belongs to the list of missing fields; no warning about the doctor number is
    // expected before it.
    type(arzt->DBEdit_Strasse, QStringLiteral("Hauptstraße 1"));
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOK, mtError,
                   "Ergänzen Sie nachfolgende Angaben!\r\n\r\nTitel / Name\r\nVertragsarztnummer");
    arzt->Action_Save_Arzt_MasterDetailData->trigger();
    EXPECT_TRUE(arzt->DataChanged());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_aerzte")), 0);
}

TEST_F(AerzteTest, ThePlaceListSearchesFromTheThirdCharacterOfThePostcode)
{
    TFRAME_AerzteStammdaten_OstraDevCtrl* arzt = openArzt(QStringLiteral("0"));
    QLineEdit* plz = arzt->Edit_PlZ;
    plz->setFocus();
    // The keys arrive one at a time, so the edit passes through "0" and "01" before the third
    // character opens the query.
    QTest::keyClicks(plz, QStringLiteral("010"));
    EXPECT_TRUE(arzt->ADOQuery_Orte->Active());
    EXPECT_EQ(arzt->ADOQuery_Orte->RecordCount(), 3);
    // Back at two characters the query is closed, not merely left with its old rows.
    QTest::keyClick(plz, Qt::Key_Backspace);
    EXPECT_FALSE(arzt->ADOQuery_Orte->Active());
    // The edit now holds "0141". The query is open again but finds no place, which is a different
    // state from the closed one above.
    QTest::keyClicks(plz, QStringLiteral("41"));
    EXPECT_EQ(arzt->ADOQuery_Orte->RecordCount(), 0);
    plz->clear();
    QTest::keyClicks(plz, QStringLiteral("041"));
    ASSERT_EQ(arzt->ADOQuery_Orte->RecordCount(), 1);
    EXPECT_EQ(arzt->ADOQuery_Orte->FieldByName(QStringLiteral("Ort")).AsString(), QStringLiteral("Leipzig"));
    // Text with a quote is only a postcode prefix, never SQL.
    plz->clear();
    QTest::keyClicks(plz, QStringLiteral("01\"%"));
    EXPECT_EQ(arzt->ADOQuery_Orte->RecordCount(), 0);
}

TEST_F(AerzteTest, PracticeSitesNeedASavedDoctorAndARow)
{
    TFRAME_AerzteStammdaten_OstraDevCtrl* arzt = openArzt(QStringLiteral("0"));
    // No dialog comes up: an unexpected one would fail the test.
    arzt->Action_New_BTS->trigger();
    // The action, the double click and the Return key are three ways to the same dialog, and each
    // has to refuse by itself. A new doctor has no key yet that a site could refer to.
    arzt->OstraDevDbGrid1->OnCellsDblClick(arzt->OstraDevDbGrid1);
    QTest::keyClick(arzt->OstraDevDbGrid1, Qt::Key_Return);

    addArzt("MD00000005", "Dr. Roth", "555555555");
    TFRAME_AerzteStammdaten_OstraDevCtrl* saved = openArzt(QStringLiteral("MD00000005"));
    ASSERT_NE(saved, nullptr);
    // This doctor is saved but has no sites, so the double click finds no row to edit and must not
    // start a new one instead.
    saved->OstraDevDbGrid1->OnCellsDblClick(saved->OstraDevDbGrid1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_aerzte_bts")), 0);
}

TEST_F(AerzteTest, APracticeSiteNumberMustHaveNineDigitsOfAnAllowedRegion)
{
    addArzt("MD00000005", "Dr. Roth", "555555555");
    TFRAME_AerzteStammdaten_OstraDevCtrl* arzt = openArzt(QStringLiteral("MD00000005"));
    ScriptedDialogs dialogs;
    // The cases run against the same doctor, so the sites add up: 0 rows after the first two
    // cases, then 1, 2 and 3. The same number 041234567 appears twice to show that Abort keeps it
    // out and Ignore lets it in, whereas a wrong length cannot be overridden.
    const struct
    {
        const char* bsnr;
        TModalResult answer; // of the validity warning; mrNone: none comes
        bool lengthMessage;
        bool saved;
    } cases[] = {{"12345678", mrNone, true, false},
                 {"041234567", mrAbort, false, false},
                 {"041234567", mrIgnore, false, true},
                 {"999999999", mrNone, false, true},
                 {"381234567", mrNone, false, true}};
    int rows = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bsnr);
        // The checks run inside the click on OK, so their answers have to be in the script before
        // the dialog opens.
        if (c.lengthMessage)
            dialogs.Answer(mrOK, "Die BSNR muss 9 stellig sein!");
        if (c.answer != mrNone)
            dialogs.Answer(c.answer, mtWarning, "Die BSNR ist nicht gültig!");
        bool accepted = false;
        // The captured locals may be used by reference because the action below returns only after
        // the dialog has closed.
        whenModal<TFORM_DLG_BTS_EDIT>([&](TFORM_DLG_BTS_EDIT& dlg) {
            EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Betriebsstätte - [Dr. Roth]"));
            type(dlg.DBEdit_BSNR, QString::fromLatin1(c.bsnr), false);
            type(dlg.DBEdit_Strasse, QStringLiteral("Am Markt 2"), false);
            type(dlg.Edit_PLZ, QStringLiteral("041"), false);
            dlg.DBLookupComboBox_Ort->SetKeyValue(3);
            QTest::mouseClick(dlg.Button_OK, Qt::LeftButton);
            // A dialog that is still visible after OK has refused the number. It then has to be
            // cancelled, or the action that opened it would never return.
            accepted = !dlg.isVisible();
            if (!accepted)
                QTest::mouseClick(dlg.Button_Abbrechen, Qt::LeftButton);
        });
        arzt->Action_New_BTS->trigger();
        EXPECT_EQ(accepted, c.saved);
        rows += c.saved ? 1 : 0;
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM tab_aerzte_bts WHERE Arzt_ID='MD00000005'")),
                  rows);
        // The record's own list has to show the new site at once, without the doctor being opened
        // again.
        EXPECT_EQ(arzt->ADOQuery_Arzt_BS->RecordCount(), rows);
    }
    dialogs.VerifyAllUsed();
    EXPECT_EQ(arzt->ADOQuery_Arzt_BS->FieldByName(QStringLiteral("Anschrift")).AsString(),
              QStringLiteral("04109 Leipzig Am Markt 2"));

    // Editing a site: its dialog shows the place of the row, and OK writes the change.
    ASSERT_TRUE(arzt->ADOQuery_Arzt_BS->Locate(QStringLiteral("BSNR"), QStringLiteral("381234567")));
    // The key is kept to check after the edit that the list still stands on the same site, even if
    // it was read anew.
    const QString current =
        arzt->ADOQuery_Arzt_BS->FieldByName(QStringLiteral("Betriebsstaette_ID")).AsString();
    whenModal<TFORM_DLG_BTS_EDIT>([&](TFORM_DLG_BTS_EDIT& dlg) {
        EXPECT_EQ(dlg.Edit_PLZ->text(), QStringLiteral("04109"));
        dlg.DBEdit_Strasse->clear();
        type(dlg.DBEdit_Strasse, QStringLiteral("Ring 9"), false);
        QTest::mouseClick(dlg.Button_OK, Qt::LeftButton);
    });
    arzt->OstraDevDbGrid1->setFocus();
    QTest::keyClick(arzt->OstraDevDbGrid1, Qt::Key_Return);
    EXPECT_EQ(arzt->ADOQuery_Arzt_BS->FieldByName(QStringLiteral("Betriebsstaette_ID")).AsString(), current);
    EXPECT_EQ(
        Conn().SelectValue(QStringLiteral("SELECT Strasse FROM tab_aerzte_bts WHERE Betriebsstaette_ID='") +
                           current + QLatin1Char('\'')),
        QStringLiteral("Ring 9"));
}

// Another workstation holds the doctor's or the practice site's row: "Speichern" and the site's
// "OK" are refused in German within a quarter of a minute, with nothing written and the change
// kept in the record or the open dialog.
TEST_F(AerzteTest, ADoctorHeldAtAnotherWorkstationRefusesTheSaveWithinSeconds)
{
    addArzt("MD00000005", "Dr. Roth", "555555555");
    Conn().ExecSQL(
        QStringLiteral("INSERT INTO tab_aerzte_bts (Betriebsstaette_ID, Arzt_ID, BSNR, Strasse, Ort_ID) "
                       "VALUES ('BS00000001', 'MD00000005', '381234567', 'Am Markt 2', 3)"));
    // Reads the doctor's name and the site's street together, so each comparison also shows that
    // the other row was left alone.
    const auto stored = [] {
        return Conn()
            .SelectValue(QStringLiteral("SELECT CONCAT_WS('|', a.Name_1, b.Strasse) FROM tab_aerzte a JOIN "
                                        "tab_aerzte_bts b USING (Arzt_ID)"))
            .toString();
    };
    TFRAME_AerzteStammdaten_OstraDevCtrl* arzt = openArzt(QStringLiteral("MD00000005"));
    ASSERT_NE(arzt, nullptr);
    {
        arzt->DBEdit_Name_1->setFocus();
        arzt->DBEdit_Name_1->selectAll();
        type(arzt->DBEdit_Name_1, QStringLiteral("Dr. Rot"));
        // The name is typed before the row is locked, so only the save itself meets the lock. The
        // lock ends with this block when held is destroyed.
        THeldRows held(QStringLiteral("SELECT 1 FROM tab_aerzte WHERE Arzt_ID = 'MD00000005'"));
        TRefusalExpected refusal(ArztGesperrtText());
        arzt->Action_Save_Arzt_MasterDetailData->trigger();
        refusal.Verify();
    }
    EXPECT_EQ(stored(), QStringLiteral("Dr. Roth|Am Markt 2"));
    EXPECT_TRUE(arzt->DataChanged());
    // The record is still in edit mode with the typed name. That is why the second save, with the
    // row free again, writes "Dr. Rot" without any new input.
    EXPECT_EQ(arzt->ADOQuery_Arzt_Stammdaten->State(), dsEdit);
    arzt->Action_Save_Arzt_MasterDetailData->trigger();
    EXPECT_EQ(stored(), QStringLiteral("Dr. Rot|Am Markt 2"));

    bool stayedOpen = false;
    {
        THeldRows held(
            QStringLiteral("SELECT 1 FROM tab_aerzte_bts WHERE Betriebsstaette_ID = 'BS00000001'"));
        TRefusalExpected refusal(ArztGesperrtText());
        whenModal<TFORM_DLG_BTS_EDIT>([&](TFORM_DLG_BTS_EDIT& dlg) {
            dlg.DBEdit_Strasse->clear();
            type(dlg.DBEdit_Strasse, QStringLiteral("Ring 9"), false);
            QTest::mouseClick(dlg.Button_OK, Qt::LeftButton);
            // This has to be noted while the dialog exists; after Abbrechen neither its visibility
            // nor its text can be asked for. Cancelling also drops the typed street, so the stored
            // one must still be "Am Markt 2" at the end.
            stayedOpen = dlg.isVisible() && dlg.DBEdit_Strasse->text() == QLatin1String("Ring 9");
            QTest::mouseClick(dlg.Button_Abbrechen, Qt::LeftButton);
        });
        arzt->OstraDevDbGrid1->setFocus();
        QTest::keyClick(arzt->OstraDevDbGrid1, Qt::Key_Return);
        refusal.Verify();
    }
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(stored(), QStringLiteral("Dr. Rot|Am Markt 2"));
}

TEST_F(AerzteTest, CancelClosesANewDoctorAndClosingAsksForUnsavedChanges)
{
    TFRAME_AerzteStammdaten_OstraDevCtrl* arzt = openArzt(QStringLiteral("0"));
    type(arzt->DBEdit_Name_1, QStringLiteral("Dr. Weg"));
    // Cancel on a doctor that was never saved closes the frame without a question. The check
    // afterwards only compares the pointer with the loaded frames and does not touch the frame
    // itself.
    arzt->Action_Cancel_Arzt_MasterDetailData->trigger();
    EXPECT_FALSE(manager()->FLoadedFrames().contains(arzt));

    addArzt("MD00000007", "Dr. Roth", "777777777");
    ScriptedDialogs dialogs;
    // mrCancel keeps the frame open, mrNo closes it without saving and mrYes saves and closes.
    // Each round opens the doctor again.
    for (TModalResult answer : {mrCancel, mrNo, mrYes}) {
        SCOPED_TRACE(int(answer));
        TFRAME_AerzteStammdaten_OstraDevCtrl* known = openArzt(QStringLiteral("MD00000007"));
        ASSERT_NE(known, nullptr);
        known->DBEdit_Strasse->clear();
        // The street carries the number of the answer, so the stored value at the end tells which
        // round wrote it. Only the one for mrYes may be found.
        type(known->DBEdit_Strasse, QStringLiteral("Weg ") + QString::number(int(answer)));
        EXPECT_TRUE(known->DataChanged());
        dialogs.Answer(answer, mtConfirmation, "Arztdaten Speichern?");
        QTest::mouseClick(known->Button_Close, Qt::LeftButton);
        EXPECT_EQ(manager()->FLoadedFrames().contains(known), answer == mrCancel);
        if (answer == mrCancel) {
            // Printing waits for the save.
            dialogs.Answer(mrOK, "Daten müssen vor dem Drucken gespeichert werden");
            EXPECT_FALSE(known->CanPrint());
            // For a stored doctor, Cancel drops the changes but leaves the frame open, unlike for
            // a new one. Printing is then allowed, and the close that follows needs no scripted
            // answer because nothing is pending.
            known->Action_Cancel_Arzt_MasterDetailData->trigger();
            EXPECT_TRUE(known->CanPrint());
            EXPECT_NE(known->findChild<TReportDataSet*>(QStringLiteral("Arztdaten")), nullptr);
            EXPECT_NE(known->findChild<TReportDataSet*>(QStringLiteral("Betriebsstaetten")), nullptr);
            QTest::mouseClick(known->Button_Close, Qt::LeftButton);
        }
    }
    dialogs.VerifyAllUsed();
    EXPECT_EQ(Conn().SelectValue(QStringLiteral("SELECT Strasse FROM tab_aerzte WHERE Arzt_ID='MD00000007'")),
              QStringLiteral("Weg %1").arg(int(mrYes)));
}

// A second workstation asks for the next key at the moment the first writes its new row: it
// must get another one, and no reservation is left once the row is written.
TEST_F(AerzteTest, NewKeysStayReservedUntilTheirRowIsWritten)
{
    // The second workstation has a connection, a user and a helper of its own, so it sees only
    // what the first has made visible in the database.
    TDM otherDm;
    otherDm.ADOConnection.Open(Params());
    TOstraBenutzerClass otherUser;
    otherUser.i_BenutzerID = 2;
    TOstraHelperClass other(nullptr, &otherDm);
    other.SetBenutzer(&otherUser);
    QStringList otherKeys;

    TFRAME_AerzteStammdaten_OstraDevCtrl* arzt = openArzt(QStringLiteral("0"));
    type(arzt->DBEdit_Name_1, QStringLiteral("Dr. Erst"));
    type(arzt->DBEdit_VertragsArztNr, QStringLiteral("123456789"));
    TConnection& own = dm.ADOConnection;
    // The earlier hook is kept, called from the new one and put back at the end. The new hook
    // refers to locals of this test and must not outlive them.
    const auto previous = own.BeforeStatement;
    QString table;
    TField* key = nullptr;
    // Before every statement from the moment the key is set (the row's INSERT among them) the
    // other workstation computes the next key, each time afresh.
    own.BeforeStatement = [&] {
        // The hook does nothing until the watched field has a key and a table is named, so
        // clearing table is enough to switch it off. Its own statements run on the other
        // connection and therefore do not call it again.
        if (key && !key->AsString().isEmpty() && !table.isEmpty()) {
            const QString id = other.OstraMakeNewID(
                table, table == QLatin1String("tab_aerzte") ? QStringLiteral("MD") : QStringLiteral("BS"), 2,
                false);
            otherKeys << id;
            // The reservation is given back at once, so the next call computes its key afresh, and
            // none of these entries is left to disturb the counts below.
            other.OstraDeleteSperrtabellenEintrag(table, id, 2, false);
        }
        if (previous)
            previous();
    };
    key = &arzt->ADOQuery_Arzt_Stammdaten->FieldByName(QStringLiteral("Arzt_ID"));
    table = QStringLiteral("tab_aerzte");
    ASSERT_TRUE(arzt->Check_Save_Arzt());
    table.clear();
    const QString arztID = arzt->ADOQuery_Arzt_Stammdaten->FieldByName(QStringLiteral("Arzt_ID")).AsString();
    // Without this the next check could pass for no reason: an empty list contains no key, even if
    // the hook never ran during the save.
    ASSERT_FALSE(otherKeys.isEmpty());
    EXPECT_FALSE(otherKeys.contains(arztID)) << otherKeys.join(QLatin1Char(' ')).toStdString();
    otherKeys.clear();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle WHERE ID_in_Tabellen='") +
                    arztID + QLatin1Char('\'')),
              0);

    whenModal<TFORM_DLG_BTS_EDIT>([&](TFORM_DLG_BTS_EDIT& dlg) {
        type(dlg.DBEdit_BSNR, QStringLiteral("381234567"), false);
        // The field belongs to the dialog's query, so the pointer is valid only while the dialog
        // lives. It is reset right after the click, before later statements could reach it through
        // the hook.
        key = &dlg.ADOQuery_BTS->FieldByName(QStringLiteral("Betriebsstaette_ID"));
        table = QStringLiteral("tab_aerzte_bts");
        QTest::mouseClick(dlg.Button_OK, Qt::LeftButton);
        key = nullptr;
        table.clear();
    });
    arzt->Action_New_BTS->trigger();
    own.BeforeStatement = previous;
    const QString btsID =
        Conn().SelectValue(QStringLiteral("SELECT Betriebsstaette_ID FROM tab_aerzte_bts")).toString();
    ASSERT_FALSE(otherKeys.isEmpty());
    EXPECT_FALSE(otherKeys.contains(btsID)) << otherKeys.join(QLatin1Char(' ')).toStdString();
    // This time the whole table is counted: neither the doctor's nor the site's key may still be
    // reserved, nor any key the other workstation asked for.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle")), 0);
}

} // namespace
