/*
 * Drives the user record frame with mouse and keys and compares the outcome with the rows in the
 * database. UserRecordTest builds a workstation, a parent widget and a frame manager; its open()
 * shows the frame and then loads an id, where 0 stands for a new user. Edits first live in the
 * frame's datasets and reach the tables with a save, so the tests read both sides.
 * UserNavigationTest comes in through the main window instead, by tree node and by user list.
 */
#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevdbctrls.h"
#include "core/admin/benutzer.h"
#include "core/admin/benutzer_record.h"
#include "core/admin/benutzersql.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "core/startup/logincheck.h"
#include "loginfixture.h"
#include "navfixture.h"
#include "platform/dbcheckbox.h"
#include "platform/dbcombobox.h"
#include "platform/dbedit.h"
#include "support/heldrows.h"
#include "support/scripteddialogs.h"
#include "workstation.h"

#include <QApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using TUserFrame = TFRAME_DEFAULT_ADMIN_USER_OstraDevCtrl;
// The frame is created, its hooks are looked up and both are unregistered under this one name, so
// its spelling must match the registration.
const char* const UserFrameClass = "TFRAME_DEFAULT_ADMIN_USER_OstraDevCtrl";

// Clicks a data cell of a grid (Columns index, dataset row) with the mouse.
void clickCell(TOstraDevDbGrid* grid, int column, int row)
{
    // The row argument counts dataset records from 0, while CellRect wants a grid row: with one
    // fixed row and TopRow 0, record 2 is grid row 3; scrolled to TopRow 2 it is grid row 1.
    const int gridRow = grid->FixedRows() + row - grid->TopRow();
    const QRect cell = grid->CellRect(grid->GridColOfColumn(column), gridRow);
    // A cell out of view has no area to click. The assertion leaves this helper but not the
    // calling test, which runs on.
    ASSERT_FALSE(cell.isEmpty());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
}

// Focuses a control as a user does and types into it; Enter writes the text into the field.
// Clicks a check box on its box, wherever the layout stretched the control.
void clickBox(QCheckBox* box)
{
    // initFrom copies the widget's size and state into the option, and from these the style works
    // out where the indicator sits; the centre of a stretched control may lie far from it.
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, indicator.center());
}

// The text goes in key by key, so the control's own key handling runs. With clear set, Ctrl+A
// selects the old text and the first key replaces it; without it the old text stays and the new
// one is added to it.
void typeInto(QWidget* control, const QString& text, bool clear = true)
{
    control->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), control);
    if (clear)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), text);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

// Starts from three locations and two users: 1 (admin), and 12 (anna), who is assigned to
// locations 1 and 3. Nordstadt (2) is therefore the one a test can add for her, and the other two
// are the ones it can take away.
class UserRecordTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        RegisterBenutzerRecordModule();
        // The workstation comes first because DM and OstraHelper point into it. Its 7 turns up as
        // Bearb_ID in the rows that the frame saves.
        ws = std::make_unique<Workstation>(7, 1);
        DM = ws->dm.get();
        OstraHelper = ws->helper.get();
        // Without the admin flag ShowFrame ends in EAbort, as OnlyAdministratorsOpenIt shows.
        ws->user.SetIstAdmin(true);
        SetLoggedInUser(&ws->user);
        SetMainWindow(&window);
        area.resize(1000, 700);
        fm.SetDefaultParent(&area);
        area.show();
        // A widget gets the keyboard focus in an active window, and typeInto asserts that its
        // control has it.
        QApplication::setActiveWindow(&area);
        exec("INSERT INTO tab_standorte (Standort_ID, BezeichnungKurz, Bezeichnung, BezeichnungLang) VALUES "
             "(1,'Z','Zentrale','Zentrale'),(2,'N','Nordstadt','Nordstadt'),(3,'S','Südstadt','Südstadt')");
        exec("INSERT INTO systab_benutzergruppen VALUES (1,1,'Theke'),(2,2,'Fremd')");
        exec("INSERT INTO tab_mitarbeiter (Mitarbeiter_ID, Name_1, Name_2) VALUES "
             "('MA00000001','Hans','Meier')");
        exec("INSERT INTO systab_benutzer (Benutzer_ID, Benutzername, Passwort, Vorname, Nachname, "
             "Benutzergruppen_ID, Mitarbeiter_ID, gueltig_von, gueltig_bis) VALUES "
             "(1,'admin',MD5('admin'),'System','Administrator',1,'0','2000-01-01',NULL),"
             "(12,'anna',MD5('pw'),'Anna','Meier',1,'MA00000001','2020-01-01','2030-12-31')");
        exec("INSERT INTO systab_benutzer_standorte (Benutzer_ID, Standort_ID) VALUES (12,1),(12,3)");
    }
    void TearDown() override
    {
        // The order matters: the frames are hidden and deleted while the workstation still exists,
        // then the class is unregistered and the global pointers are cleared, and ws, into which
        // DM and OstraHelper pointed, is released last.
        fm.HideFrames(true);
        for (QWidget* frame : fm.FLoadedFrames())
            delete frame;
        UnRegisterFrameClassHooks(QString::fromLatin1(UserFrameClass));
        UnRegisterClass(QString::fromLatin1(UserFrameClass));
        SetMainWindow(nullptr);
        SetLoggedInUser(nullptr);
        OstraHelper = nullptr;
        DM = nullptr;
        ws.reset();
    }

    static void exec(const char* sql) { Conn().ExecSQL(QString::fromUtf8(sql)); }
    static QVariant value(const QString& sql) { return Conn().SelectValue(sql); }
    // The name is put into the statement as it stands, so an expression such as CONCAT_WS(...)
    // works as well as a plain column.
    static QVariant column(int user, const char* name)
    {
        return value(QStringLiteral("SELECT %1 FROM systab_benutzer WHERE Benutzer_ID=%2")
                         .arg(QString::fromLatin1(name))
                         .arg(user));
    }
    // Sorted by id, so the result can be compared with a literal list; a user without location
    // rows gives an empty list.
    static QList<int> locations(int user)
    {
        QList<int> ids;
        for (const QVariantList& row :
             Conn()
                 .Select(
                     QStringLiteral("SELECT Standort_ID FROM systab_benutzer_standorte WHERE Benutzer_ID=") +
                     QString::number(user) + QStringLiteral(" ORDER BY Standort_ID"))
                 .Rows)
            ids << row[0].toInt();
        return ids;
    }

    // Opens the record as the main window does: the frame, then the load of the id.
    TUserFrame* open(const QString& id)
    {
        // ShowFrame hands the frame back through this variable. The id is part of the frame's
        // name, so two users get two frames, such as FRAME_User_1 and FRAME_User_12.
        QWidget* frame = nullptr;
        fm.ShowFrame(frame, QStringLiteral("FRAME_User_") + id, QString::fromLatin1(UserFrameClass), nullptr,
                     true);
        // A frame of another class gives null here; the load is then skipped and the caller's
        // ASSERT_NE reports it.
        auto* record = dynamic_cast<TUserFrame*>(frame);
        if (record)
            FrameClassHooks(QString::fromLatin1(UserFrameClass)).LoadRecord(record, id);
        return record;
    }

    // Ticks or unticks a location by its name: a click on another row or column selects the
    // cell, a click on the selected check box flips it.
    static void toggleLocation(TUserFrame* frame, const QString& name)
    {
        TADOQuery& q = *frame->ADOQuery_Standorte;
        TOstraDevDbGrid* grid = frame->OstraDevDbGrid_Standorte;
        const TField& sel = q.FieldByName(QStringLiteral("SEL"));
        int row = -1;
        for (int r = 0; r < q.RecordCount(); ++r)
            if (q.RowValue(r, q.FieldByName(QStringLiteral("Bezeichnung"))).toString() == name)
                row = r;
        ASSERT_GE(row, 0) << name.toStdString();
        // RecNo counts from 1 and row from 0. When the cell is already selected this click must be
        // left out: it would flip the box, and the click further down would flip it back.
        if (q.RecNo() != row + 1 || grid->SelectedIndex() != 0)
            clickCell(grid, 0, row);
        ASSERT_EQ(q.RecNo(), row + 1);
        // The field reads from the current record, so the old value is taken after the selecting
        // click. With ticks stored as 0 or 1, 1 - before is the flipped value.
        const int before = sel.AsInteger();
        clickCell(grid, 0, row);
        ASSERT_EQ(sel.AsInteger(), 1 - before) << name.toStdString();
    }

    std::unique_ptr<Workstation> ws;
    FakeMainWindow window;
    QWidget area;
    // Declared last and so destroyed first, while area, its default parent, still exists.
    TOstraDevFrameManager fm;
};

TEST_F(UserRecordTest, ANewUserIsTypedInAndSavedWithItsLocations)
{
    TUserFrame* frame = open(QStringLiteral("0"));
    ASSERT_NE(frame, nullptr);
    TADOQuery& q = *frame->ADOQuery_User;
    // Id 0 puts the dataset into insert state, so the table has no row for the new user until a
    // save succeeds.
    EXPECT_EQ(q.State(), dsInsert);
    EXPECT_EQ(frame->FrameTitle(), QStringLiteral("Neuen Benutzer anlegen"));
    EXPECT_TRUE(frame->ToolButton_Save->isEnabled());
    // A new record starts with today as its first valid day.
    EXPECT_EQ(q.FieldByName(QStringLiteral("gueltig_von")).AsDateTime(), ws->helper->OstraDateToday());
    EXPECT_EQ(frame->ADOQuery_Standorte->RecordCount(), 3);

    ScriptedDialogs dialogs;
    typeInto(frame->DBEdit_Vorname, QStringLiteral("Erika"));
    // The first name is filled in, so the message lists the three entries still missing. The
    // refused save leaves the record in insert state and the table with the two users from SetUp.
    dialogs.Answer(mrOk, "Bitte ergänzen Sie folgende Angaben:\n\rNachname, Benutzername, Passwort");
    frame->ToolButton_Save->click();
    EXPECT_EQ(q.State(), dsInsert);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM systab_benutzer")).toInt(), 2);

    typeInto(frame->DBEdit_Nachname, QStringLiteral("Muster"));
    typeInto(frame->DBEdit_Benutzername, QStringLiteral("erika"));
    // The answer has to be queued before the click, since the click is what opens the input
    // dialog.
    dialogs.AnswerInput(QStringLiteral("geheim"), "Bitte geben Sie ein Passwort ein: ");
    frame->Button_Passwort->click();
    EXPECT_EQ(dialogs.ShownDialogs().back().Caption, QStringLiteral("Passwortvergabe"));
    EXPECT_TRUE(dialogs.ShownDialogs().back().Password) << "the password is hidden as it is typed";
    // Nordstadt is ticked once, Zentrale on and off again, so location 2 alone must be stored.
    toggleLocation(frame, QStringLiteral("Nordstadt"));
    toggleLocation(frame, QStringLiteral("Zentrale"));
    toggleLocation(frame, QStringLiteral("Zentrale"));
    // The missing group is a notice and not a refusal: the record is saved with Benutzergruppen_ID
    // 0.
    dialogs.Answer(mrOk, "Der Benutzer muss einer Gruppe zugewiesen sein um sich anzumelden!");
    frame->ToolButton_Save->click();

    ASSERT_EQ(q.State(), dsBrowse);
    const int id = q.FieldByName(QStringLiteral("Benutzer_ID")).AsInteger();
    EXPECT_GT(id, 12);
    // CONCAT_WS leaves out NULL values, so the seven zeros also prove that these columns hold 0
    // and not NULL.
    EXPECT_EQ(column(id,
                     "CONCAT_WS('/', Vorname, Nachname, Benutzername, Mitarbeiter_ID, Benutzergruppen_ID, "
                     "IstAdmin, Supervisor, gesperrt, Loeschrechte, Aenderrechte, Bearb_ID)"),
              QVariant(QStringLiteral("Erika/Muster/erika/0/0/0/0/0/0/0/7")));
    EXPECT_EQ(column(id, "Passwort"), value(QStringLiteral("SELECT MD5('geheim')")));
    EXPECT_TRUE(column(id, "gueltig_bis").isNull());
    EXPECT_EQ(locations(id), QList<int>{2});
    EXPECT_EQ(frame->FrameTitle(), QStringLiteral("Benutzer Muster, Erika (erika)"));
    EXPECT_FALSE(frame->ToolButton_Save->isEnabled());
    EXPECT_FALSE(frame->ToolButton_Undo->isEnabled());
}

// The login ignores blanks around a typed password, so the stored hash must ignore them too.
TEST_F(UserRecordTest, APasswordTypedWithBlanksAroundStillLogsIn)
{
    TUserFrame* frame = open(QStringLiteral("12"));
    ASSERT_NE(frame, nullptr);
    ScriptedDialogs dialogs;
    dialogs.AnswerInput(QStringLiteral("   "));
    frame->Button_Passwort->click();
    EXPECT_FALSE(frame->ToolButton_Save->isEnabled()) << "blanks alone are no password";

    // The outer blanks are dropped. What remains holds a quote and a backslash, which have a
    // meaning in SQL text, so saving and logging in must arrive at the same hash for them.
    dialogs.AnswerInput(QStringLiteral(" neu \"\\ "));
    frame->Button_Passwort->click();
    frame->ToolButton_Save->click();
    // A fresh user object, so id 12 can come from this login alone.
    TOstraBenutzerClass user;
    EXPECT_EQ(LoginCheck(Conn(), user, QStringLiteral("anna"), QStringLiteral(" neu \"\\ "), 1), 0);
    EXPECT_EQ(user.BenutzerID(), 12);
}

// Another workstation holds what a save of the user writes: "Speichern" is refused in German within
// a quarter of a minute, nothing is written and the change stays in the record.
TEST_F(UserRecordTest, AUserHeldAtAnotherWorkstationRefusesTheSaveWithinSeconds)
{
    // The statement in held picks the rows that are kept busy, and name says which change the
    // record gets: a new first name (true) or an added location (false).
    const struct
    {
        const char* what;
        const char* held;
        bool name;
    } cases[] = {
        {"the name", "SELECT 1 FROM systab_benutzer WHERE Benutzer_ID = 12", true},
        {"the locations", "SELECT 1 FROM systab_benutzer_standorte WHERE Benutzer_ID = 12", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TUserFrame* frame = open(QStringLiteral("12"));
        ASSERT_NE(frame, nullptr);
        if (c.name) {
            frame->DBEdit_Vorname->setFocus();
            frame->DBEdit_Vorname->selectAll();
            QTest::keyClicks(frame->DBEdit_Vorname, QStringLiteral("Berta"));
            QTest::keyClick(frame->DBEdit_Vorname, Qt::Key_Tab);
        } else {
            toggleLocation(frame, QStringLiteral("Nordstadt"));
        }
        {
            // The rows are held until this block ends, so the click inside it is refused and the
            // same click after it goes through.
            THeldRows held(QString::fromLatin1(c.held));
            TRefusalExpected refusal(BenutzerGesperrtText());
            frame->ToolButton_Save->click();
            refusal.Verify();
        }
        // Both tables are read in both cases, since a refused save must not leave one half of the
        // change behind.
        EXPECT_EQ(column(12, "Vorname").toString(), QStringLiteral("Anna"));
        EXPECT_EQ(locations(12), (QList<int>{1, 3}));
        // The change stays for a later save.
        frame->ToolButton_Save->click();
        EXPECT_EQ(column(12, "Vorname").toString(),
                  c.name ? QStringLiteral("Berta") : QStringLiteral("Anna"));
        EXPECT_EQ(locations(12), c.name ? (QList<int>{1, 3}) : (QList<int>{1, 2, 3}));
        // The next pass opens the same user and has to start from a new frame and the original
        // rows.
        delete frame;
        exec("UPDATE systab_benutzer SET Vorname='Anna' WHERE Benutzer_ID=12");
        exec("DELETE FROM systab_benutzer_standorte WHERE Benutzer_ID=12 AND Standort_ID=2");
    }
}

// Only a location list that is open and was changed replaces the user's location rows.
TEST_F(UserRecordTest, TheLocationRowsChangeOnlyWithTheList)
{
    TUserFrame* frame = open(QStringLiteral("12"));
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(frame->ToolButton_Save->isEnabled());

    // A change of the user alone leaves the rows.
    typeInto(frame->DBEdit_Bemerkung, QStringLiteral("Teilzeit"));
    frame->ToolButton_Save->click();
    EXPECT_EQ(column(12, "Bemerkung"), QVariant(QStringLiteral("Teilzeit")));
    EXPECT_EQ(locations(12), (QList<int>{1, 3}));

    // Nor does a save while the list is not open.
    typeInto(frame->DBEdit_Bemerkung, QStringLiteral("Vollzeit"));
    // A closed list has no ticks to read; taking that for an empty choice would delete both of
    // anna's rows.
    frame->ADOQuery_Standorte->Close();
    frame->ToolButton_Save->click();
    EXPECT_EQ(column(12, "Bemerkung"), QVariant(QStringLiteral("Vollzeit")));
    EXPECT_EQ(locations(12), (QList<int>{1, 3}));

    // Ticks moved past and then undone are not saved.
    frame->LoadUser(QStringLiteral("12"));
    toggleLocation(frame, QStringLiteral("Nordstadt"));
    // The click on another cell takes the selection away from the tick just set, and the change
    // must still be there to undo.
    clickCell(frame->OstraDevDbGrid_Standorte, 1, 0);
    EXPECT_TRUE(frame->ToolButton_Undo->isEnabled());
    frame->ToolButton_Undo->click();
    EXPECT_FALSE(frame->ToolButton_Save->isEnabled());
    // The button is disabled after the undo, so the save is called directly to show that no tick
    // is left to write.
    frame->ExtSaveExecute();
    EXPECT_EQ(locations(12), (QList<int>{1, 3}));

    // Unticking every location stores none; the last tick is still being edited at the save.
    toggleLocation(frame, QStringLiteral("Zentrale"));
    toggleLocation(frame, QStringLiteral("Südstadt"));
    // The last tick is not posted yet, so the save has to include it; otherwise location 3 would
    // stay stored.
    EXPECT_EQ(frame->ADOQuery_Standorte->State(), dsEdit);
    frame->ToolButton_Save->click();
    EXPECT_EQ(locations(12), QList<int>{});
    EXPECT_FALSE(frame->ToolButton_Save->isEnabled());
    // Now the user has no location rows, and a single tick must insert one again.
    toggleLocation(frame, QStringLiteral("Südstadt"));
    frame->ToolButton_Save->click();
    EXPECT_EQ(locations(12), QList<int>{3});
}

TEST_F(UserRecordTest, EachRightsRowIsOneBitOfItsColumn)
{
    // The value in start goes into both columns. stored is what the clicked one must hold after
    // the save, while the other must still hold start.
    struct Case
    {
        int start;       // Loeschrechte and Aenderrechte before
        bool loeschen;   // which grid is clicked
        QList<int> rows; // rows clicked, in order
        int stored;
    };
    // Row n stands for the bit 1 << n: rows 0 and 4 give 1 + 16 = 17, and taking row 0 away from
    // 31 leaves 30.
    const Case cases[] = {
        {0, true, {2}, 4},                           // "Verträge löschen" alone
        {0, true, {3}, 8},                           // "Bemerkungen löschen" alone
        {0, true, {0, 4}, 17}, {0, true, {1, 1}, 0}, // a second click takes the tick away
        {31, true, {0}, 30},   {0, false, {1}, 2},   {0, false, {0, 1}, 3}, {3, false, {0}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << (c.loeschen ? " Löschrechte" : " Änderrechte"));
        // One arg call replaces both occurrences of %1.
        Conn().ExecSQL(QStringLiteral("UPDATE systab_benutzer SET Loeschrechte=%1, Aenderrechte=%1 WHERE "
                                      "Benutzer_ID=12")
                           .arg(c.start));
        TUserFrame* frame = open(QStringLiteral("12"));
        ASSERT_NE(frame, nullptr);
        // The frame of the pass before has not been deleted, so the record is loaded once more to
        // take in the row just updated.
        frame->LoadUser(QStringLiteral("12"));
        TOstraDevDbGrid* grid =
            c.loeschen ? frame->OstraDevDbGrid_Loeschrechte : frame->OstraDevDbGrid_Aenderrechte;
        // clickCell can reach visible cells only, so a grid too short for its rights is reported
        // here before the clicks.
        EXPECT_EQ(grid->VisibleDataRows(), grid->DataSet()->RecordCount()) << "every right is in view";
        for (int row : c.rows)
            clickCell(grid, 1, row);
        // This holds for the two clicks on row 1 as well: the value is back at its start, yet the
        // record still offers a save.
        EXPECT_TRUE(frame->ToolButton_Save->isEnabled());
        frame->ToolButton_Save->click();
        EXPECT_EQ(column(12, c.loeschen ? "Loeschrechte" : "Aenderrechte").toInt(), c.stored);
        EXPECT_EQ(column(12, c.loeschen ? "Aenderrechte" : "Loeschrechte").toInt(), c.start);

        // Opened again, the grid shows the stored bits.
        frame->LoadUser(QStringLiteral("12"));
        TMemTable& table = c.loeschen ? frame->MemTable_Loeschrechte : frame->MemTable_Aenderrechte;
        QList<int> shown;
        for (int row = 0; row < table.RecordCount(); ++row)
            shown << table.RowValue(row, table.FieldByName(QStringLiteral("SEL"))).toInt();
        // For 17 the five rows must read 1, 0, 0, 0, 1, with the lowest bit in the first row.
        EXPECT_EQ(shown, RightsChecks(c.stored, c.loeschen ? 5 : 2));
    }
}

TEST_F(UserRecordTest, SavingRefusesATakenNameAndStoresEmptyEntriesAsSuch)
{
    TUserFrame* frame = open(QStringLiteral("12"));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->FrameTitle(), QStringLiteral("Benutzer Meier, Anna (anna)"));
    ScriptedDialogs dialogs;
    typeInto(frame->DBEdit_Benutzername, QStringLiteral("admin"));
    // The focus is moved away first, so finding it on the user name afterwards proves that the
    // refused save put it there.
    frame->DBEdit_Vorname->setFocus();
    dialogs.Answer(mrOk, "Ein Benutzer mit diesem Benutzernamen existiert bereits!");
    frame->ToolButton_Save->click();
    EXPECT_EQ(QApplication::focusWidget(), frame->DBEdit_Benutzername);
    EXPECT_EQ(column(12, "Benutzername"), QVariant(QStringLiteral("anna")));

    // Its own name again, an employee id of 9 characters and a cleared end date.
    typeInto(QApplication::focusWidget(), QStringLiteral("anna"));
    // The employee in SetUp has an id of ten characters. One with nine is not kept as typed but
    // stored as 0, like a record without an employee.
    frame->ADOQuery_User->FieldByName(QStringLiteral("Mitarbeiter_ID"))
        .SetAsString(QStringLiteral("MA0000001"));
    frame->DBDateTimePicker_GueltigBis->setFocus();
    dialogs.Answer(mrYes, "Datum löschen?");
    // Ctrl+Delete asks before it clears the date; after the yes, the save stores NULL.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete, Qt::ControlModifier);
    frame->ToolButton_Save->click();
    // Saving under the name anna succeeds because the check for a taken name does not count the
    // user's own row.
    EXPECT_EQ(column(12, "CONCAT_WS('/', Benutzername, Mitarbeiter_ID, Bearb_ID)"),
              QVariant(QStringLiteral("anna/0/7")));
    EXPECT_TRUE(column(12, "gueltig_bis").isNull());
    EXPECT_EQ(frame->ADOQuery_User->State(), dsBrowse);
}

TEST_F(UserRecordTest, CheckBoxesShowTheirPartsAndUndoBringsThemBack)
{
    TUserFrame* frame = open(QStringLiteral("12"));
    ASSERT_NE(frame, nullptr);
    // Groups of the active location and the employees by name.
    EXPECT_EQ(frame->DBLookupComboBox_Benutzergruppe->Text(), QStringLiteral("Theke"));
    QStringList groups;
    for (int i = 0; i < frame->DBLookupComboBox_Benutzergruppe->count(); ++i)
        groups << frame->DBLookupComboBox_Benutzergruppe->itemText(i);
    // The group Fremd must not be offered, and the entry for no group stands in front.
    EXPECT_EQ(groups,
              (QStringList{QStringLiteral("-- keiner Gruppe zugeordnet --"), QStringLiteral("Theke")}));
    EXPECT_EQ(frame->DBLookupComboBox_Mitarbeiter->Text(), QStringLiteral("Meier, Hans"));

    EXPECT_TRUE(frame->Panel_Standorte->isVisible());
    EXPECT_TRUE(frame->GroupBox_Sonderrechte->isVisible());
    // A lambda and not a stored colour, because the palette changes with the check box.
    const auto lockedColour = [frame] {
        return frame->DBCheckBox_Gesperrt->palette().color(QPalette::WindowText);
    };
    EXPECT_EQ(lockedColour(), QColor(Qt::black));

    // Supervisor hides the location list, IstAdmin the special rights, and gesperrt turns its own
    // caption red. The parts follow the click at once, without waiting for a save.
    clickBox(frame->DBCheckBox_Supervisor);
    EXPECT_FALSE(frame->Panel_Standorte->isVisible());
    clickBox(frame->DBCheckBox_IstAdmin);
    EXPECT_FALSE(frame->GroupBox_Sonderrechte->isVisible());
    clickBox(frame->DBCheckBox_Gesperrt);
    EXPECT_EQ(lockedColour(), QColor(Qt::red));
    EXPECT_EQ(frame->ADOQuery_User->FieldByName(QStringLiteral("Supervisor")).AsInteger(), 1);

    // One undo has to bring back the field values and also what depends on them: both panels and
    // the colour.
    frame->ToolButton_Undo->click();
    EXPECT_TRUE(frame->Panel_Standorte->isVisible());
    EXPECT_TRUE(frame->GroupBox_Sonderrechte->isVisible());
    EXPECT_EQ(lockedColour(), QColor(Qt::black));
    EXPECT_FALSE(frame->ToolButton_Save->isEnabled());

    // Stored flags show on opening.
    exec("UPDATE systab_benutzer SET Supervisor=1, IstAdmin=1, gesperrt=1 WHERE Benutzer_ID=12");
    // The row was changed past the frame, so it takes a load to bring the flags in.
    frame->LoadUser(QStringLiteral("12"));
    EXPECT_FALSE(frame->Panel_Standorte->isVisible());
    EXPECT_FALSE(frame->GroupBox_Sonderrechte->isVisible());
    EXPECT_EQ(lockedColour(), QColor(Qt::red));
    // "an allen Standorten" stays at the top of its group, not in the middle of the empty room.
    frame->GroupBox_Standorte->layout()->activate();
    // First shows that the group box is more than six check boxes high. In a box without spare
    // room the position check below would pass for a centred check box too.
    EXPECT_GT(frame->GroupBox_Standorte->height(), 6 * frame->DBCheckBox_Supervisor->height());
    EXPECT_LT(frame->DBCheckBox_Supervisor->y(), 2 * frame->DBCheckBox_Supervisor->height());
}

TEST_F(UserRecordTest, OnlyAdministratorsOpenIt)
{
    // Takes back the flag that SetUp gave the user, before the frame is requested.
    ws->user.SetIstAdmin(false);
    ScriptedDialogs dialogs;
    dialogs.Answer(
        mrOk, mtError,
        "Sie verfügen nicht über die erforderlichen Rechte\n\rum die Benutzerverwaltung einsehen zu können!");
    QWidget* frame = nullptr;
    // The refusal leaves ShowFrame as an EAbort after the message, and the rejected frame must not
    // stay in the manager's list.
    EXPECT_THROW(fm.ShowFrame(frame, QStringLiteral("FRAME_User_12"), QString::fromLatin1(UserFrameClass),
                              nullptr, true),
                 EAbort);
    EXPECT_TRUE(fm.FLoadedFrames().isEmpty());
}

// The main window's node and the user list open the record.
class UserNavigationTest : public NavTest
{
protected:
    void SetUp() override
    {
        NavTest::SetUp();
        // Both modules are needed: one supplies the user list, the other the record that a double
        // click in it opens.
        RegisterBenutzerModule();
        RegisterBenutzerRecordModule();
        SetMainWindow(window.get());
        window->resize(1200, 800);
        window->show();
        QApplication::setActiveWindow(window.get());
    }
    void TearDown() override
    {
        // The window is inherited from NavTest, so the class registered here and the global
        // pointer to the window are cleared before the base cleans up.
        UnRegisterFrameClassHooks(QString::fromLatin1(UserFrameClass));
        UnRegisterClass(QString::fromLatin1(UserFrameClass));
        SetMainWindow(nullptr);
        NavTest::TearDown();
    }
};

TEST_F(UserNavigationTest, TheNodeAndTheListOpenTheRecord)
{
    window->FillTreeViews();
    EXPECT_TRUE(treeTexts(window->TreeView_Administration)
                    .contains(QStringLiteral("Benutzer/Neuen Benutzer erfassen")));
    QTreeWidgetItem* node =
        findNode(window->TreeView_Administration, QStringLiteral("Neuen Benutzer erfassen"));
    ASSERT_NE(node, nullptr);
    window->TreeView_Administration->setCurrentItem(node);
    QTest::keyClick(window->TreeView_Administration, Qt::Key_Return);
    auto* created = dynamic_cast<TUserFrame*>(window->ActiveFrame());
    ASSERT_NE(created, nullptr);
    // The node for a new user leads to id 0, which shows in the frame's name and in the insert
    // state.
    EXPECT_EQ(created->objectName(), QStringLiteral("FRAME_User_0"));
    EXPECT_EQ(created->ADOQuery_User->State(), dsInsert);

    node = findNode(window->TreeView_Administration, QStringLiteral("Benutzerübersicht"));
    ASSERT_NE(node, nullptr);
    window->TreeView_Administration->setCurrentItem(node);
    QTest::keyClick(window->TreeView_Administration, Qt::Key_Return);
    auto* list = dynamic_cast<TFRAME_DEFAULT_ADMIN_LIST_OstraDevCtrl_Users*>(window->ActiveFrame());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->ADOQuery_Users->RecordCount(), 1);
    TOstraDevDbGrid* grid = list->OstraDevDbGrid_Masterdata;
    // Grid row FixedRows() is the first data row of an unscrolled grid; with one user in the list,
    // it is user 1.
    const QRect cell = grid->CellRect(grid->GridColOfColumn(0), grid->FixedRows());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    auto* record = dynamic_cast<TUserFrame*>(window->ActiveFrame());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->objectName(), QStringLiteral("FRAME_User_1"));
    EXPECT_EQ(record->FrameTitle(), QStringLiteral("Benutzer Administrator, System (admin)"));

    // Opening the same user again keeps what was typed and not yet saved.
    typeInto(record->DBEdit_Bemerkung, QStringLiteral("ungespeichert"));
    // For an id that is already open the same frame comes to the front without a new load, which
    // would replace the typed text with the stored row.
    window->LoadFrame_Admin_User(QStringLiteral("1"));
    EXPECT_EQ(window->ActiveFrame(), record);
    EXPECT_EQ(record->ADOQuery_User->FieldByName(QStringLiteral("Bemerkung")).AsString(),
              QStringLiteral("ungespeichert"));
}

} // namespace
