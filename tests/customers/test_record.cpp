/*
 * Drives the customer record through the main window with keys, clicks and actions and checks what
 * reaches the database. A typical test puts rows in the tables, opens the record, changes it
 * through its widgets or directly in its dataset, saves, and then compares the stored values, the
 * dataset state and DataChanged. Saves that fail or are refused matter as much as those that
 * succeed: they must write nothing and keep the input. Dialogs block the step that opens them, so
 * their answers are scripted, or a zero timer is queued, before that step. Tests that open several
 * records in turn destroy the old frame between rounds.
 */
#include "components/grid/ostradevdbgrid.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "core/data/crypto.h"
#include "core/data/ostrahelperclass.h"
#include "customers/masterdata/form_dlg_orteverwaltung.h"
#include "customers/masterdata/masterdatamodules.h"
#include "customers/overview/form_kunde_bemerkungen.h"
#include "platform/dbcombobox.h"
#include "platform/dbedit.h"
#include "recordfixture.h"
#include "support/heldrows.h"
#include "support/scripteddialogs.h"
#include "support/typeinto.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// The keys go straight to the given widget, and Return after the text confirms the entry as at the
// keyboard.
void typeInto(QWidget* edit, const QString& text)
{
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// A hidden page still counts in the tab widget, so each index is asked for its visibility. The
// result keeps the tab order: "Stammdaten", "Dokumente" for a new customer, with "Etiketten" added
// once it is stored.
QStringList visiblePages(TFRAME_Kundenstammdaten_OstraDevCtrl* record)
{
    QStringList pages;
    for (int i = 0; i < record->PageControl_Kunde->count(); ++i)
        if (record->PageControl_Kunde->isTabVisible(i))
            pages << record->PageControl_Kunde->tabText(i);
    return pages;
}

// Lists the tabs of a bar in order without asking for visibility, so a tab that is merely hidden
// would still appear here.
QStringList tabs(QTabBar* bar)
{
    QStringList texts;
    for (int i = 0; i < bar->count(); ++i)
        texts << bar->tabText(i);
    return texts;
}

} // namespace

// A new customer entered as the front desk does: the empty record, postal code narrowing the
// places, the first save writing both rows and turning the frame into the stored customer's.
TEST_F(RecordTest, NewCustomerIsEnteredSavedAndReopensAsStoredCustomer)
{
    window->findChild<QAction*>(QStringLiteral("Action_New_Kunde"))->trigger();
    TFRAME_Kundenstammdaten_OstraDevCtrl* record = frame(QStringLiteral("FRAME_KundenstammdatenEx_0"));
    ASSERT_NE(record, nullptr);
    TADOQuery& q = *record->ADOQuery_Kunde_Stammdaten;
    // The record opens already inserting, with its defaults in the dataset before anything is
    // typed.
    EXPECT_EQ(q.State(), dsInsert);
    EXPECT_EQ(q.FieldByName(QStringLiteral("IstAktiv")).AsInteger(), 1);
    EXPECT_EQ(q.FieldByName(QStringLiteral("Schichtdienst")).AsInteger(), 0);
    EXPECT_EQ(q.FieldByName(QStringLiteral("IstArchiv")).AsInteger(), 0);
    // QWidget::focusWidget names the child that was last given the focus, so this does not depend
    // on the window being active.
    EXPECT_EQ(record->focusWidget(), record->DBLookupComboBox_Anrede);
    EXPECT_EQ(record->OstraDevPCPanel_Default->Caption(), QStringLiteral("Neuen Kunden erfassen..."));
    EXPECT_EQ(visiblePages(record), (QStringList{QStringLiteral("Stammdaten"), QStringLiteral("Dokumente")}));
    EXPECT_EQ(tabs(record->TabSet_KVK_Kontaktdaten), QStringList{QStringLiteral("KVK-Daten")});

    record->DBLookupComboBox_Anrede->SetKeyValue(1);
    // Typed in lower case on purpose: the stored row below has "Erika", so the record capitalises
    // the name.
    typeInto(record->DBEdit_Vorname, QStringLiteral("erika"));
    typeInto(record->DBEdit_Nachname, QStringLiteral("Musterfrau"));
    typeInto(record->DBEdit_Strasse, QStringLiteral("Lindenweg 3"));
    // Two digits list nothing; the third lists the places whose code begins with them.
    QTest::keyClicks(record->Edit_PlZ, QStringLiteral("01"));
    EXPECT_FALSE(record->ADOQuery_Kunde_Orte->Active());
    // The field now holds "010", and both seeded places with such a code are offered.
    QTest::keyClicks(record->Edit_PlZ, QStringLiteral("0"));
    QStringList places;
    for (int i = 0; i < record->DBLookupComboBox_Ort->count(); ++i)
        places << record->DBLookupComboBox_Ort->itemText(i);
    EXPECT_EQ(places, (QStringList{QStringLiteral("Altstadt"), QStringLiteral("Dresden")}));
    record->DBLookupComboBox_Ort->SetKeyValue(1);
    EXPECT_TRUE(record->DataChanged());

    record->ToolButton_Save->click();

    // No WHERE is needed, as the new customer is the only row in the table.
    const QString id = value(QStringLiteral("SELECT Kunden_ID FROM tab_kunden"));
    ASSERT_TRUE(id.startsWith(QLatin1String("KN"))) << id.toStdString();
    EXPECT_EQ(id.size(), 10);
    // Read in column order: location 1, salutation 1, the names and street, place 1, active 1,
    // archived 0, editor 1. CONCAT_WS skips NULL, so a column left empty would shorten the string
    // and fail the comparison.
    EXPECT_EQ(
        value(QStringLiteral("SELECT CONCAT_WS('|', StandortID, Anrede_ID, Name_1, Name_2, Strasse, Ort_ID, "
                             "IstAktiv, IstArchiv, Bearb_ID) FROM tab_kunden")),
        QStringLiteral("1|1|Erika|Musterfrau|Lindenweg 3|1|1|0|1"));
    EXPECT_EQ(
        value(QStringLiteral("SELECT CONCAT_WS('|', Kunden_ID, StandortID, Schichtdienst, IstArchiv) FROM "
                             "tab_kunden_details")),
        id + QStringLiteral("|1|0|0"));
    // The reservation of the drawn id must be gone once the customer is stored.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle")), QStringLiteral("0"));
    // Frames are looked up by object name, so the frame has to trade the "_0" of a new customer
    // for the stored id.
    EXPECT_EQ(record->objectName(), QStringLiteral("FRAME_KundenstammdatenEx_") + id);
    EXPECT_FALSE(record->IsNewCustomer());
    EXPECT_FALSE(record->DataChanged());
    EXPECT_EQ(record->OstraDevPCPanel_Default->Caption(),
              QStringLiteral("Kunde - [Musterfrau, Erika - ") + id + QLatin1Char(']'));
    EXPECT_EQ(tabs(record->TabSet_KVK_Kontaktdaten),
              (QStringList{QStringLiteral("KVK-Daten"), QStringLiteral("Kontaktdaten"),
                           QStringLiteral("Bankverbindung")}));
    EXPECT_EQ(visiblePages(record), (QStringList{QStringLiteral("Stammdaten"), QStringLiteral("Dokumente"),
                                                 QStringLiteral("Etiketten")}));
    // Just "010" was typed; the chosen place fills in its full code.
    EXPECT_EQ(record->Edit_PlZ->text(), QStringLiteral("01067"));
}

// What a save of an existing customer sends: one UPDATE per table that has a changed column,
// both in one transaction, nothing for an unchanged record.
TEST_F(RecordTest, SaveSendsAnUpdateOnlyForTablesWithChangedColumns)
{
    addKunde(QStringLiteral("KN00000007"), 1, QStringLiteral("Max"), QStringLiteral("Mann"));
    const struct
    {
        const char* name;
        std::function<void(TADOQuery&)> change;
        // Tables expected to receive an UPDATE, in the order sent; an empty list means the save
        // sends nothing.
        QStringList tables;
        // First name, surname and shift flag after the save. The cases share one record and build
        // on each other, so "details only" still expects the "Moritz" of the case before it, and
        // reordering them would break the expectations.
        const char* stored;
    } cases[] = {
        {"unchanged", [](TADOQuery& q) { q.Edit(); }, {}, "Max|Mann|0"},
        {"master only",
         [](TADOQuery& q) {
             q.Edit();
             q.FieldByName(QStringLiteral("Name_1")).SetAsString(QStringLiteral("Moritz"));
         },
         {QStringLiteral("tab_kunden")},
         "Moritz|Mann|0"},
        {"details only",
         [](TADOQuery& q) {
             q.Edit();
             q.FieldByName(QStringLiteral("Schichtdienst")).SetAsInteger(1);
         },
         {QStringLiteral("tab_kunden_details")},
         "Moritz|Mann|1"},
        {"both",
         [](TADOQuery& q) {
             q.Edit();
             // The apostrophe and the backslash both have a meaning inside an SQL string, so this
             // value comes back unchanged only if the save escapes them.
             q.FieldByName(QStringLiteral("Name_2")).SetAsString(QStringLiteral("O'Brien \\ Söhne"));
             q.FieldByName(QStringLiteral("Schichtdienst")).SetAsInteger(0);
         },
         {QStringLiteral("tab_kunden"), QStringLiteral("tab_kunden_details")},
         "Moritz|O'Brien \\ Söhne|0"},
    };
    TFRAME_Kundenstammdaten_OstraDevCtrl* record = open(QStringLiteral("KN00000007"));
    ASSERT_NE(record, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops what was recorded before this case, so that the list holds only what its own save
        // sends.
        statements.clear();
        c.change(*record->ADOQuery_Kunde_Stammdaten);
        record->Action_Save_Kunde_MasterDetailData->trigger();
        QStringList tables;
        for (const QString& sql : std::as_const(statements)) {
            EXPECT_TRUE(sql.startsWith(QLatin1String("UPDATE "))) << sql.toStdString();
            EXPECT_TRUE(sql.contains(QLatin1String("AND Kunden_ID = 'KN00000007'"))) << sql.toStdString();
            // The second word of the statement is the table: "UPDATE tab_kunden SET ..." gives
            // "tab_kunden".
            tables << sql.section(QLatin1Char(' '), 1, 1);
        }
        EXPECT_EQ(tables, c.tables);
        EXPECT_EQ(value(QStringLiteral(
                      "SELECT CONCAT_WS('|', k.Name_1, k.Name_2, d.Schichtdienst) FROM tab_kunden k "
                      "JOIN tab_kunden_details d USING (Kunden_ID, StandortID)")),
                  QString::fromUtf8(c.stored));
        // Holds for the unchanged case too: the save has to take the dataset out of edit even when
        // there is nothing to write.
        EXPECT_FALSE(record->DataChanged());
        EXPECT_EQ(record->ADOQuery_Kunde_Stammdaten->State(), dsBrowse);
    }
}

// Another workstation holds the customer's row (a save of the same customer): the record's
// "Speichern" waits a few seconds a try, then says so in German within a quarter of a minute
// with nothing written and the typed name still in the record; once the other workstation is
// done the same save goes through.
TEST_F(RecordTest, ACustomerHeldAtAnotherWorkstationRefusesTheSaveWithinSeconds)
{
    addKunde(QStringLiteral("KN00000007"), 1, QStringLiteral("Max"), QStringLiteral("Mann"));
    TFRAME_Kundenstammdaten_OstraDevCtrl* record = open(QStringLiteral("KN00000007"));
    ASSERT_NE(record, nullptr);
    window->show();
    QApplication::setActiveWindow(window.get());
    QTest::mouseClick(record->DBEdit_Vorname, Qt::LeftButton);
    // Selects the stored "Max" so that the typed name replaces it; the Tab that follows leaves the
    // field before the save.
    QTest::keyClick(record->DBEdit_Vorname, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(record->DBEdit_Vorname, QStringLiteral("Moritz"));
    QTest::keyClick(record->DBEdit_Vorname, Qt::Key_Tab);
    {
        // The row stays locked for as long as this object lives. The block ends the lock, and the
        // second save further down relies on that.
        THeldRows held(QStringLiteral("SELECT 1 FROM tab_kunden WHERE Kunden_ID = 'KN00000007'"));
        // Has to exist before the click, because the refusal comes up while the save is still
        // running.
        TRefusalExpected refusal(KundendatenGesperrtText());
        record->ToolButton_Save->click();
        refusal.Verify();
    }
    EXPECT_EQ(value(QStringLiteral("SELECT Name_1 FROM tab_kunden")), QStringLiteral("Max"));
    // Staying in edit is what lets the second click send the same change without the name being
    // typed again.
    EXPECT_EQ(record->ADOQuery_Kunde_Stammdaten->State(), dsEdit);
    EXPECT_EQ(record->DBEdit_Vorname->text(), QStringLiteral("Moritz"));
    EXPECT_TRUE(record->DataChanged());

    record->ToolButton_Save->click();
    EXPECT_EQ(value(QStringLiteral("SELECT Name_1 FROM tab_kunden")), QStringLiteral("Moritz"));
    EXPECT_FALSE(record->DataChanged());
}

// A first save whose second row cannot be written leaves nothing behind: no customer row and no
// reservation of the drawn id; the record stays in entry.
TEST_F(RecordTest, FailedFirstSaveWritesNothingAndReleasesTheReservedId)
{
    // The details row of the id the save will draw already exists.
    const QString next =
        OstraHelper->OstraMakeNewID(QStringLiteral("tab_kunden"), QStringLiteral("KN"), 1, false);
    // Drawing the id also reserved it. Without releasing it here, the save would draw a different
    // id and miss the details row planted below.
    OstraHelper->OstraDeleteSperrtabellenEintrag(QStringLiteral("tab_kunden"), next, 1, false);
    // The master row can still be inserted under this id, but the details row then collides with
    // this one, so the failure comes in the middle of the save.
    Conn().ExecSQL(
        QStringLiteral("INSERT INTO tab_kunden_details (Kunden_ID, StandortID) VALUES ('%1', 1)").arg(next));

    TFRAME_Kundenstammdaten_OstraDevCtrl* record = open(QStringLiteral("0"));
    ASSERT_NE(record, nullptr);
    TADOQuery& q = *record->ADOQuery_Kunde_Stammdaten;
    // Salutation and names are filled so that the check for required fields passes and the save
    // gets as far as the database.
    q.FieldByName(QStringLiteral("Anrede_ID")).SetAsInteger(2);
    q.FieldByName(QStringLiteral("Name_1")).SetAsString(QStringLiteral("Erika"));
    q.FieldByName(QStringLiteral("Name_2")).SetAsString(QStringLiteral("Musterfrau"));
    // Called directly instead of through the action: Qt does not support exceptions passing
    // through its signal delivery, and this one has to reach the test.
    EXPECT_THROW(record->Action_Save_Kunde_MasterDetailDataExecute(), EDatabaseError);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM tab_kunden")), QStringLiteral("0"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM systab_sperrtabelle")), QStringLiteral("0"));
    // The record must still count as a new customer, with its input intact, so that the save can
    // be tried again.
    EXPECT_EQ(q.State(), dsInsert);
    EXPECT_TRUE(record->DataChanged());
    EXPECT_EQ(record->objectName(), QStringLiteral("FRAME_KundenstammdatenEx_0"));
}

// Required data: each row is one record state and the lines the refusal lists.
TEST_F(RecordTest, RequiredFieldsAndBirthDateAreCheckedBeforeWriting)
{
    // Taken once for the whole table. A TDateTime counts days, so today + 1 is tomorrow.
    const TDateTime today = OstraHelper->OstraDateToday();
    const struct
    {
        const char* name;
        int anrede;
        const char* vorname;
        // 0 stands for no birth date; the field is then left untouched.
        TDateTime geburt;
        const char* listed; // nullptr: accepted
        // Typed into the postal code field; the empty default types nothing.
        const char* plz = "";
        // Ort_ID of the place to pick, with 0 for none.
        int ort = 0;
    } cases[] = {
        {"salutation 0", 0, "Erika", 0, "Anrede"},
        {"blank first name", 2, "  ", 0, "Vorname"},
        {"born tomorrow", 2, "Erika", today + 1, "Das Geburtsdatum darf nicht in der Zukunft liegen!"},
        {"born today", 2, "Erika", today, nullptr},
        // A typed postal code is kept only through a place of that code.
        {"code without a place", 2, "Erika", 0, "Ort zur Postleitzahl 01067", "01067"},
        {"code of another place", 2, "Erika", 0, "Ort zur Postleitzahl 04109", "04109", 1},
        {"start of the place's code", 2, "Erika", 0, nullptr, "010", 1},
        {"code of no place", 2, "Erika", 0,
         "Ort zur Postleitzahl 99999 (noch kein Ort mit dieser Postleitzahl vorhanden, neue Orte werden in "
         "der "
         "Orteverwaltung angelegt)",
         "99999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An accepted case leaves a customer behind, and the count below expects exactly 0 or 1
        // rows, so each round starts with empty tables.
        Conn().ExecSQL(QStringLiteral("DELETE FROM tab_kunden"));
        Conn().ExecSQL(QStringLiteral("DELETE FROM tab_kunden_details"));
        TFRAME_Kundenstammdaten_OstraDevCtrl* record = open(QStringLiteral("0"));
        ASSERT_NE(record, nullptr);
        TADOQuery& q = *record->ADOQuery_Kunde_Stammdaten;
        q.FieldByName(QStringLiteral("Anrede_ID")).SetAsInteger(c.anrede);
        q.FieldByName(QStringLiteral("Name_1")).SetAsString(QString::fromLatin1(c.vorname));
        q.FieldByName(QStringLiteral("Name_2")).SetAsString(QStringLiteral("Zett"));
        if (c.geburt != 0)
            q.FieldByName(QStringLiteral("Geburtsdatum")).SetAsDateTime(c.geburt);
        QTest::keyClicks(record->Edit_PlZ, QString::fromLatin1(c.plz));
        // Set after the code has been typed, so the two can disagree. Place 1 has the code 01067:
        // with "04109" typed the save is refused, while "010" passes as the beginning of that
        // code.
        if (c.ort != 0)
            q.FieldByName(QStringLiteral("Ort_ID")).SetAsInteger(c.ort);
        ScriptedDialogs dialogs;
        // The pattern is anchored at both ends, so the refusal must list this one line and nothing
        // more. The text is escaped because its brackets would otherwise act as regular expression
        // groups.
        if (c.listed)
            dialogs.Answer(mrOk, mtError,
                           QRegularExpression(QStringLiteral("^Ergänzen Sie nachfolgende Angaben!\n\n") +
                                              QRegularExpression::escape(QString::fromUtf8(c.listed)) +
                                              QLatin1Char('$')));
        // A refusal ends in the dialog and not in an exception, so the call returns normally in
        // every case.
        record->Action_Save_Kunde_MasterDetailDataExecute();
        dialogs.VerifyAllUsed();
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM tab_kunden")),
                  QString::number(c.listed ? 0 : 1));
        // A refused record is still inserting with unsaved input, so both are cancelled before the
        // next round opens a new customer. An accepted one has nothing pending, and its frame is
        // simply closed.
        if (c.listed) {
            EXPECT_EQ(q.State(), dsInsert);
            q.Cancel();
            record->Action_Cancel_Kunde_MasterDetailDataExecute();
        } else {
            window->ActiveFrameManager()->CloseFrame(record);
        }
        // Widgets released with deleteLater go only when their deferred delete events are
        // processed. The test does not return to an event loop between rounds, so the events are
        // sent by hand to keep an old frame out of the next round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The two UPDATEs of one save are all or nothing: a refused details row leaves the master row
// as it was, and the record stays in edit with its changes.
TEST_F(RecordTest, EditOfBothTablesIsWrittenAllOrNothing)
{
    addKunde(QStringLiteral("KN00000007"), 1, QStringLiteral("Max"), QStringLiteral("Mann"));
    TFRAME_Kundenstammdaten_OstraDevCtrl* record = open(QStringLiteral("KN00000007"));
    ASSERT_NE(record, nullptr);
    TADOQuery& q = *record->ADOQuery_Kunde_Stammdaten;
    q.Edit();
    q.FieldByName(QStringLiteral("Name_1")).SetAsString(QStringLiteral("Moritz"));
    q.FieldByName(QStringLiteral("Schichtdienst")).SetAsInteger(300); // out of the column's range
    EXPECT_THROW(record->Action_Save_Kunde_MasterDetailDataExecute(), EDatabaseError);
    // Shows that both statements were sent. The unchanged "Max" below therefore comes from undoing
    // the master update and not from its never having been tried.
    EXPECT_EQ(statements.size(), 2);
    EXPECT_EQ(value(QStringLiteral("SELECT Name_1 FROM tab_kunden")), QStringLiteral("Max"));
    EXPECT_EQ(q.State(), dsEdit);
    EXPECT_TRUE(record->DataChanged());
}

// A new installation has no places: the postal code typed for a new customer is refused with a
// message naming the missing place, the first place is made in the places dialog (Ctrl+O, id
// 100001) and offered for the code typed before at once; once picked it is stored and shown again
// when the customer is reopened.
TEST_F(RecordTest, OnAnEmptyPlaceListTheFirstPlaceIsMadeInItsDialogAndKeptByANewCustomer)
{
    Conn().ExecSQL(QStringLiteral("DELETE FROM tab_orte"));
    // The lookup data were loaded with the seeded places, so they are read again after the delete;
    // otherwise those places could still be offered.
    lookup->Refresh_Orte();
    // The places dialog belongs to these modules and has to be registered before Ctrl+O can open
    // it.
    RegisterMasterdataModules();
    window->findChild<QAction*>(QStringLiteral("Action_New_Kunde"))->trigger();
    TFRAME_Kundenstammdaten_OstraDevCtrl* record = frame(QStringLiteral("FRAME_KundenstammdatenEx_0"));
    ASSERT_NE(record, nullptr);
    record->DBLookupComboBox_Anrede->SetKeyValue(2);
    typeInto(record->DBEdit_Vorname, QStringLiteral("Erika"));
    typeInto(record->DBEdit_Nachname, QStringLiteral("Musterfrau"));
    QTest::keyClicks(record->Edit_PlZ, QStringLiteral("01067"));
    EXPECT_EQ(record->DBLookupComboBox_Ort->count(), 0);
    {
        // The block ends the script before the places dialog opens, which is operated for real
        // further down.
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtError, "Ort zur Postleitzahl 01067 (noch kein Ort mit dieser Postleitzahl");
        record->ToolButton_Save->click();
        dialogs.VerifyAllUsed();
    }
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM tab_kunden")), QStringLiteral("0"));
    EXPECT_TRUE(record->DataChanged());

    // Starts as false and is checked outside the timer: an ASSERT in the lambda leaves only the
    // lambda, so a dialog that never came up is noticed here as well.
    bool saveEnabled = false;
    // Queued ahead of the key press, because Ctrl+O does not return until the dialog has closed;
    // the lambda runs inside the dialog's modal loop.
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<TForm_DLG_Orteverwaltung*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QTest::mouseClick(dialog->Button_New, Qt::LeftButton);
        QTest::keyClicks(dialog->DBEdit_PLZ, QStringLiteral("01067"));
        QTest::keyClicks(dialog->DBEdit_Ort, QStringLiteral("Dresden"));
        saveEnabled = dialog->Button_Save->isEnabled();
        // The save button is only checked, never clicked. Closing must store the new place by
        // itself, as the query on tab_orte shows.
        QTest::mouseClick(dialog->Button_Close, Qt::LeftButton);
        // If the dialog stayed open, its modal loop would hold the test for ever, so it is
        // rejected after the failure has been noted.
        if (dialog->isVisible()) {
            ADD_FAILURE() << "\"Schließen\" left the dialog open";
            dialog->reject();
        }
    });
    window->show();
    QApplication::setActiveWindow(window.get());
    // The shortcut is sent to whichever widget has the focus, so the window is shown and activated
    // first and the focus is then put into the record.
    record->Edit_PlZ->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(saveEnabled);
    EXPECT_EQ(value(QStringLiteral("SELECT CONCAT_WS('|', Ort_ID, PLZ, Ort) FROM tab_orte")),
              QStringLiteral("100001|01067|Dresden"));

    // The code typed before the dialog must survive it, and the list is filled for that code
    // without another key press.
    EXPECT_EQ(record->Edit_PlZ->text(), QStringLiteral("01067"));
    ASSERT_EQ(record->DBLookupComboBox_Ort->count(), 1);
    EXPECT_EQ(record->DBLookupComboBox_Ort->itemText(0), QStringLiteral("Dresden"));
    record->DBLookupComboBox_Ort->SetKeyValue(100001);
    record->ToolButton_Save->click();
    const QString id = value(QStringLiteral("SELECT Kunden_ID FROM tab_kunden"));
    EXPECT_EQ(value(QStringLiteral("SELECT Ort_ID FROM tab_kunden")), QStringLiteral("100001"));

    // The frame is closed and destroyed first, so that open builds a new record from the stored
    // row instead of finding the old one with its values still on screen.
    window->ActiveFrameManager()->CloseFrame(record);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TFRAME_Kundenstammdaten_OstraDevCtrl* reopened = open(id);
    ASSERT_NE(reopened, nullptr);
    // The customer row refers to the place by its Ort_ID, 100001 here, and the postal code is
    // shown again through that place.
    EXPECT_EQ(reopened->Edit_PlZ->text(), QStringLiteral("01067"));
    EXPECT_EQ(reopened->DBLookupComboBox_Ort->currentText(), QStringLiteral("Dresden"));
}

// The place box of a shown record has room for a long place name, also when the record came up
// with an empty place list (a new customer).
TEST_F(RecordTest, PlaceBoxShowsLongPlaceNamesUncut)
{
    Conn().ExecSQL(QStringLiteral(
        "INSERT INTO tab_orte (Ort_ID, PLZ, Ort) VALUES (5, '82467', 'Garmisch-Partenkirchen')"));
    TFRAME_Kundenstammdaten_OstraDevCtrl* record = open(QStringLiteral("0"));
    ASSERT_NE(record, nullptr);
    // A fixed window size gives the layout a known width, and the events have to run before the
    // measurement so that the layout has been applied.
    window->resize(1280, 960);
    window->show();
    QCoreApplication::processEvents();
    QTest::keyClicks(record->Edit_PlZ, QStringLiteral("82467"));
    TDBLookupComboBox* box = record->DBLookupComboBox_Ort;
    box->SetKeyValue(5);
    QCoreApplication::processEvents();
    ASSERT_TRUE(box->isVisible());
    ASSERT_EQ(box->currentText(), QStringLiteral("Garmisch-Partenkirchen"));
    QStyleOptionComboBox option;
    option.initFrom(box);
    // Asks the style for the part of the box that shows text. The full width of the box would also
    // count the frame and the arrow, and a cut name could pass.
    const QRect field =
        box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
    // Compares with the width of the name in the box's own font, so the check holds whatever font
    // the platform supplies.
    EXPECT_GE(field.width(), box->fontMetrics().horizontalAdvance(box->currentText()));
}

// "Bemerkungen zum Kunden", the blinking label and "Neue Bemerkung" open the customer's remarks;
// the indicator follows what was done there. A new customer is told to save first.
TEST_F(RecordTest, RemarksOpenFromTheRecordAndTheIndicatorFollowsThem)
{
    addKunde(QStringLiteral("KN00000007"), 1, QStringLiteral("Max"), QStringLiteral("Mann"));
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_kunden_bemerkungen (Kunden_ID, Standort_ID, Erfasser_ID, "
                                  "Erfass_Datum, Bemerkung, Erledigt) VALUES ('KN00000007', 1, 1, "
                                  "'2024-01-02 03:04:05', 'Rückruf', 0)"));
    // Opened after the open remark was stored, so the record comes up with its label showing.
    TFRAME_Kundenstammdaten_OstraDevCtrl* record = open(QStringLiteral("KN00000007"));
    ASSERT_NE(record, nullptr);
    window->resize(1280, 960);
    window->show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(record->Label_Kunde_Bemerkungen->isVisible());

    // What each opening finds in the dialog; run inside its modal loop.
    struct Seen
    {
        QString caption;
        // -1 is a count no dialog can report, so an opening that never happened cannot pass for
        // one with rows.
        int rows = -1;
        bool editing = false;
    };
    // Runs open and lets act work the dialog it brings up. The timer is queued first because open
    // blocks in the modal loop. It notes caption, row count and edit state before act changes
    // them. act has to close the dialog, or open would not return. The events processed afterwards
    // let the record's indicator catch up before the caller looks at it.
    const auto openWith = [&](const std::function<void()>& open,
                              const std::function<void(TForm_Kunde_Bemerkungen&)>& act) {
        Seen seen;
        QTimer::singleShot(0, [&] {
            auto* form = dynamic_cast<TForm_Kunde_Bemerkungen*>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            seen.caption = form->windowTitle();
            seen.rows = form->OstraDevDbGrid_Bemerkungen->DataSet()->RecordCount();
            seen.editing = form->Editing();
            act(*form);
        });
        open();
        QCoreApplication::processEvents();
        return seen;
    };
    const Seen label =
        openWith([&] { QTest::mouseClick(record->Label_Kunde_Bemerkungen, Qt::LeftButton); },
                 [](TForm_Kunde_Bemerkungen& form) {
                     // Aims near the left edge, where the tick box is drawn; without a position
                     // the click would go to the middle of the widget.
                     QTest::mouseClick(form.DBCheckBoxErledigt, Qt::LeftButton, {}, QPoint(5, 5));
                     QTest::mouseClick(form.BitBtn_Save, Qt::LeftButton);
                     QTest::mouseClick(form.BitBtn_Close, Qt::LeftButton);
                 });
    EXPECT_EQ(label.caption, QStringLiteral("Bemerkungen zum Kunden - Mann, Max"));
    EXPECT_EQ(label.rows, 1);
    EXPECT_EQ(value(QStringLiteral("SELECT Erledigt FROM tab_kunden_bemerkungen")), QStringLiteral("1"));
    // The customer's single remark is now done, so both the label and the status flag have to go
    // out.
    EXPECT_FALSE(record->Label_Kunde_Bemerkungen->isVisible());
    EXPECT_FALSE(record->Status().HatBemerkung);

    const auto abort = [](TForm_Kunde_Bemerkungen& form) {
        QTest::mouseClick(form.BitBtn_Abort, Qt::LeftButton);
    };
    const Seen button =
        openWith([&] { QTest::mouseClick(record->ToolButton_Kunde_Bemerkungen, Qt::LeftButton); }, abort);
    EXPECT_EQ(button.rows, 1);
    // The button only shows the remarks, whereas "Neue Bemerkung" below starts right in editing.
    EXPECT_FALSE(button.editing);
    auto* neueBemerkung = record->findChild<QAction*>(QStringLiteral("Action_Neu_Bemerkung"));
    ASSERT_NE(neueBemerkung, nullptr);
    const Seen neu = openWith([&] { neueBemerkung->trigger(); }, abort);
    EXPECT_TRUE(neu.editing);
    // The new remark was aborted, so still only the first one is stored.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM tab_kunden_bemerkungen")), QStringLiteral("1"));

    TFRAME_Kundenstammdaten_OstraDevCtrl* fresh = open(QStringLiteral("0"));
    ASSERT_NE(fresh, nullptr);
    // Scripted before the trigger, since the message blocks until it is answered.
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, mtInformation,
                   "Anzeige der Bemerkungen erst nach dem Speichern\n\rdes neu angelegten");
    fresh->Action_Init_Kunde_Bemerkungen->trigger();
    dialogs.VerifyAllUsed();
    // After the message no remarks dialog may have opened as well.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// The birth date is typed over the stored 05.05.1950 as a user does (a click, then Ctrl+A, Home
// or End, or typing where the click put the cursor; the text, Tab) and the record saved: digits
// with or without dots are one date, a two-digit year lies in the past, Home starts at the day
// instead of inserting into the old text, and a day after today or one that does not exist is
// refused with the old date kept. A character no date has goes nowhere.
TEST_F(RecordTest, ATypedBirthDateIsReadByTheDateRuleAndNeverLiesAfterToday)
{
    const TDateTime today = OstraHelper->OstraDateToday();
    // Worked out from today, as eight digits without dots, so the refused case stays in the future
    // whenever the test runs.
    const QString tomorrow = FormatDateTime(QStringLiteral("ddmmyyyy"), today + 1);
    const struct
    {
        QString typed;
        // Date in the table after the save; 1950-05-05 means that the old one was kept.
        const char* stored;
        QString refusal; // empty: taken
        TTypeFrom from = TTypeFrom::CtrlA;
        // Cursor position for a click. In "05.05.1950" position 4 lies inside the month, so typing
        // 12 there gives 05.12.1950; in the same way 1960 typed after End changes only the year.
        int at = 0;
    } cases[] = {
        {QStringLiteral("30011974"), "1974-01-30", {}},
        {QStringLiteral("30.01.1974"), "1974-01-30", {}},
        {QStringLiteral("12.03.60"), "1960-03-12", {}},
        {QStringLiteral("1.2.03"), "2003-02-01", {}},
        {tomorrow, "1950-05-05", QStringLiteral("Das Geburtsdatum darf nicht in der Zukunft liegen!")},
        {QStringLiteral("31022024"), "1950-05-05", QStringLiteral("„31.02.2024“ ist kein gültiges Datum.")},
        {QStringLiteral("30.01.1974x"), "1974-01-30", {}},
        {QStringLiteral("15.06.1974"), "1974-06-15", {}, TTypeFrom::Home},
        {QStringLiteral("15061974"), "1974-06-15", {}, TTypeFrom::Home},
        {tomorrow, "1950-05-05", QStringLiteral("Das Geburtsdatum darf nicht in der Zukunft liegen!"),
         TTypeFrom::Home},
        {QStringLiteral("1960"), "1960-05-05", {}, TTypeFrom::End},
        {QStringLiteral("12"), "1950-12-05", {}, TTypeFrom::Click, 4},
    };
    window->resize(1280, 960);
    window->show();
    QApplication::setActiveWindow(window.get());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(TypeFromName(c.from)) + " " + c.typed.toStdString());
        Conn().ExecSQL(QStringLiteral("DELETE FROM tab_kunden"));
        Conn().ExecSQL(QStringLiteral("DELETE FROM tab_kunden_details"));
        // A fresh customer for each round, so that no case starts from a date the previous one
        // stored. The date is passed with its SQL quotes.
        addKunde(QStringLiteral("KN00000001"), 1, QStringLiteral("Max"), QStringLiteral("Mann"),
                 QStringLiteral("'1950-05-05'"));
        TFRAME_Kundenstammdaten_OstraDevCtrl* record = open(QStringLiteral("KN00000001"));
        ASSERT_NE(record, nullptr);
        QCoreApplication::processEvents();
        auto* edit = record->findChild<QWidget*>(QStringLiteral("DBEdit_Geburtsdatum"));
        ASSERT_NE(edit, nullptr);
        ASSERT_TRUE(edit->isVisible());
        // The named widget may be a line edit itself or only contain one, so the text is read from
        // whichever applies.
        const auto text = [edit] {
            auto* line = qobject_cast<QLineEdit*>(edit);
            return (line ? line : edit->findChild<QLineEdit*>())->text();
        };
        // The cursor positions and the dates expected to be kept both assume this starting text.
        ASSERT_EQ(text(), QStringLiteral("05.05.1950"));
        ScriptedDialogs dialogs;
        // Scripted before typing, because the refusal comes while the field is being filled and
        // left, not at the save; the check right after TypeIntoField holds it to that.
        if (!c.refusal.isEmpty())
            dialogs.Answer(mrOk, mtError, c.refusal);
        TypeIntoField(edit, c.from, c.typed, c.at);
        dialogs.VerifyAllUsed();
        if (!c.refusal.isEmpty()) {
            EXPECT_EQ(text(), QStringLiteral("05.05.1950"));
        }
        // Saved after a refusal too, to show that the old date is what gets stored and that
        // nothing of the rejected input remains.
        record->Action_Save_Kunde_MasterDetailDataExecute();
        // The cast makes the server return the date as year-month-day text, the form used in the
        // table of cases.
        EXPECT_EQ(value(QStringLiteral("SELECT CAST(Geburtsdatum AS CHAR) FROM tab_kunden")),
                  QString::fromLatin1(c.stored));
        // Each round uses the same customer id, so the frame must be gone before the next open,
        // which could otherwise find this one and its old values.
        window->ActiveFrameManager()->CloseFrame(record);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
