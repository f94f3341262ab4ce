/*
 * Drives the main window's navigation as a user would: fills the trees, reads them back as paths,
 * triggers nodes, actions and buttons, and checks which frames open, refresh or close. What the
 * trees offer depends on the registered frame classes and module entries, on the current user and
 * on the rights stored for that user's group, so a test changes one of these and then fills the
 * trees again. The registries are reached through free functions and not through the window, so
 * tests take their classes, hooks and entries out again at the end. The later fixture changes
 * users through the real switch dialog instead of setting them directly.
 */
#include "components/grid/ostradevdbgrid.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "core/admin/mitarbeiter.h"
#include "core/mainwindow/form_userswitch.h"
#include "core/mainwindow/moduleregistry.h"
#include "core/rights/form_dlg_objektrechte.h"
#include "navfixture.h"
#include "support/scripteddialogs.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using NavigationTest = NavTest;

// The whole tree is compared as a list of paths, so an entry too many, a missing one and a wrong
// order all fail, and so does a folder without entries.
TEST_F(NavigationTest, TreesHoldOnlyEntriesWhoseFrameClassIsThere)
{
    window->FillTreeViews();
    EXPECT_EQ(
        treeTexts(window->TreeView_Navigation),
        (QStringList{QStringLiteral("Kunden"), QStringLiteral("Kunden/Kundenübersicht"),
                     QStringLiteral("Kunden/Neuen Kunden erfassen"), QStringLiteral("Verwaltung"),
                     QStringLiteral("Verwaltung/Verordnungen"),
                     QStringLiteral("Verwaltung/Verordnungen/Übersicht Verordnungen"),
                     QStringLiteral("Controlling"), QStringLiteral("Controlling/Übersicht Controlling")}));
    // The administrator sees each administration folder once, also after refills.
    window->FillTreeViews();
    window->WindowAction(QStringLiteral("Action_RefreshAfterRights"))->trigger();
    EXPECT_EQ(treeTexts(window->TreeView_Administration),
              (QStringList{QStringLiteral("Benutzer"), QStringLiteral("Benutzer/Benutzerübersicht"),
                           QStringLiteral("Standorte"), QStringLiteral("Standorte/Übersicht Standorte"),
                           QStringLiteral("Etiketten"), QStringLiteral("Etiketten/Übersicht Etiketten")}));
    // The actions follow the registered classes too: the course planner's frame class is not
    // registered yet, so its action is disabled, while the one for a new customer can be used.
    EXPECT_FALSE(window->WindowAction(QStringLiteral("Action_ShowKursplan"))->isEnabled());
    EXPECT_TRUE(window->WindowAction(QStringLiteral("Action_New_Kunde"))->isEnabled());

    // A module that lands later brings its entry.
    RegisterClass<TTestFrame>(QStringLiteral("TFRAME_KURSUEBERSICHT_OSTRADEVCtrl"));
    // The new class adds its folder along with the entry, since "Kursverwaltung" was not in the
    // list above.
    window->FillTreeViews();
    EXPECT_TRUE(
        treeTexts(window->TreeView_Navigation).contains(QStringLiteral("Kursverwaltung/Kursplanung")));
    UnRegisterClass(QStringLiteral("TFRAME_KURSUEBERSICHT_OSTRADEVCtrl"));

    // Enter on a node opens the frame with its node under "Aktive Vorgänge".
    QTreeWidgetItem* node = findNode(window->TreeView_Administration, QStringLiteral("Übersicht Standorte"));
    // Stops here if the node is missing, because the next lines would work on a null pointer.
    ASSERT_NE(node, nullptr);
    // The key press acts on the current item, so the node has to be made current first.
    window->TreeView_Administration->setCurrentItem(node);
    QTest::keyClick(window->TreeView_Administration, Qt::Key_Return);
    ASSERT_NE(window->ActiveFrame(), nullptr);
    EXPECT_EQ(window->ActiveFrame()->objectName(), QStringLiteral("FRAME_Standorteliste"));
    // One entry goes by three names: "Übersicht Standorte" in the tree, FRAME_Standorteliste as
    // the object name and "Standorteliste" under the open frames.
    EXPECT_EQ(window->Node_ActiveFrames->child(0)->text(0), QStringLiteral("Standorteliste"));

    // The tool bar in its order; the favourites item carries the drop-down.
    QStringList bar;
    // Separators are written as a bar, so one comparison covers the order of the actions and their
    // grouping.
    for (QAction* a : window->ActionToolBar_HFMenue_Standard->actions())
        bar << (a->isSeparator() ? QStringLiteral("|") : a->objectName());
    EXPECT_EQ(bar.join(QLatin1Char(' ')),
              QStringLiteral(
                  "Action_NavigatePriorFrame Action_NavigateNextFrame | Action_Refresh_View | "
                  "Action_ShowHideTagesListe | Action_ShowHideMeldungsliste | Action_Print_Preview | "
                  "Action_ShowFormInfoDigitaleSignatur | Action_LoadQRCodeScan | Action_AddFavNodeAction"));
    EXPECT_EQ(window->FavoritesMenuItem->menu(), window->FavoritesMenu);
}

TEST_F(NavigationTest, WithoutAnyModuleTheTreesAreEmpty)
{
    for (const QString& cls : ModuleClasses())
        UnRegisterClass(cls);
    // Run for both kinds of user, so that the empty trees come from the missing classes and not
    // from missing rights.
    for (bool admin : {true, false}) {
        setUser(1, QStringLiteral("admin"), 1, admin);
        window->FillTreeViews();
        EXPECT_EQ(window->TreeView_Navigation->topLevelItemCount(), 0);
        EXPECT_EQ(window->TreeView_Administration->topLevelItemCount(), 0);
        // A folder without entries does not exist at all; asking for it gives null and not an
        // empty node.
        EXPECT_EQ(window->FolderNode(QStringLiteral("Kunden")), nullptr);
    }
}

// Each case stores at most one rights row, fills the trees as the given user and compares the top
// folders. A folder disappears as soon as its last entry is hidden.
TEST_F(NavigationTest, GroupRightsPruneFoldersAndShowTheControllingNode)
{
    struct Case
    {
        const char* name;
        int group;
        bool admin;
        const char* rights; // stored for TFORM_HF and group 2
        QStringList expected;
    };
    const QStringList all{QStringLiteral("Kunden"), QStringLiteral("Verwaltung"),
                          QStringLiteral("Controlling")};
    // Without a row the defaults hold: customers and administration are shown, controlling is not.
    // KDU and KDN together cover both entries of "Kunden", so hiding the two removes the folder. A
    // row for group 2 does nothing for a user of group 3, and an administrator sees all three
    // folders even against a row that hides some.
    const Case cases[] = {
        {"no row", 2, false, nullptr, {QStringLiteral("Kunden"), QStringLiteral("Verwaltung")}},
        {"customers hidden",
         2,
         false,
         "<TFORM_HF><KDU Visible=\"False\"/><KDN Visible=\"False\"/></TFORM_HF>",
         {QStringLiteral("Verwaltung")}},
        {"controlling shown", 2, false, "<TFORM_HF><COU Visible=\"True\"/></TFORM_HF>", all},
        {"other group",
         3,
         false,
         "<TFORM_HF><COU Visible=\"True\"/></TFORM_HF>",
         {QStringLiteral("Kunden"), QStringLiteral("Verwaltung")}},
        {"administrator", 2, true, "<TFORM_HF><KDU Visible=\"False\"/><KDN Visible=\"False\"/></TFORM_HF>",
         all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the row of the case before; otherwise the "controlling shown" row would still be
        // there beside the one for the next case.
        Conn().ExecSQL(QStringLiteral("DELETE FROM systab_benutzergruppe_rechte"));
        if (c.rights)
            storeRights(2, QStringLiteral("TFORM_HF"), QString::fromLatin1(c.rights));
        setUser(5, QStringLiteral("anna"), c.group, c.admin);
        window->FillTreeViews();
        QStringList top;
        for (int i = 0; i < window->TreeView_Navigation->topLevelItemCount(); ++i)
            top << window->TreeView_Navigation->topLevelItem(i)->text(0);
        EXPECT_EQ(top, c.expected);
        // The three folders are Benutzer, Standorte and Etiketten; other users get an empty
        // administration tree here.
        EXPECT_EQ(window->TreeView_Administration->topLevelItemCount(), c.admin ? 3 : 0);
    }
}

TEST_F(NavigationTest, RehabCatalogueNeedsTheBillingRightOrAServiceUser)
{
    struct Case
    {
        const char* user;
        bool billingRight;
        bool shown;
    };
    // Either condition is enough. The service user's name is compared with its case: the spelling
    // with a capital shows the node without the billing right, the same name in small letters does
    // not.
    const Case cases[] = {{"anna", false, false},
                          {"anna", true, true},
                          {"Kelvora", false, true},
                          {"kelvora", false, false},
                          {"Brandauer", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        setUser(5, QString::fromLatin1(c.user), 2, false);
        // The right is set on the user object itself and before the fill, which decides from it
        // whether the node is made.
        window->OstraBenutzerClass->Aenderrrechte.Abrechnungsmanagment = c.billingRight;
        window->FillTreeViews();
        EXPECT_EQ(findNode(window->TreeView_Navigation, QStringLiteral("HMK - Reha / Funktion")) != nullptr,
                  c.shown);
    }
}

TEST_F(NavigationTest, ModuleEntriesJoinTheRightsControlledNodes)
{
    // The two entries add 1 and 10, so the sum of 11 proves that each ran exactly once; a second
    // run of the first would give 12, a missing second one 1.
    int runs = 0;
    TModuleEntry own{QStringLiteral("Action_Test_Orte"),
                     QStringLiteral("Orte"),
                     QString(),
                     QKeySequence(),
                     QStringLiteral("XOR"),
                     QStringLiteral("Standorte"),
                     true,
                     [&](TFORM_HF&) { ++runs; }};
    // This entry reuses the action name of one of the window's own entries. It takes over what the
    // node does, but the node keeps its caption: below it is still found as "Übersicht Standorte"
    // and not as "Standorte verwalten".
    TModuleEntry replacing{QStringLiteral("Action_Show_FRAME_Standorteliste"),
                           QStringLiteral("Standorte verwalten"),
                           QString(),
                           QKeySequence(),
                           QStringLiteral("ASU"),
                           QStringLiteral("Standorte"),
                           true,
                           [&](TFORM_HF&) { runs += 10; }};
    RegisterModuleEntry(own);
    RegisterModuleEntry(replacing);
    // Stored for group 2 while the administrator is still logged in, so the first fill below shows
    // the node in spite of the row.
    storeRights(2, QStringLiteral("TFORM_HF"),
                QStringLiteral("<TFORM_HF><XOR Visible=\"False\"/></TFORM_HF>"));

    window->FillTreeViews();
    QTreeWidgetItem* node = findNode(window->TreeView_Administration, QStringLiteral("Orte"));
    ASSERT_NE(node, nullptr);
    NavNodeAction(node)->trigger();
    NavNodeAction(findNode(window->TreeView_Administration, QStringLiteral("Übersicht Standorte")))
        ->trigger();
    EXPECT_EQ(runs, 11);

    // The group's rights hide the module's node like the window's own.
    setUser(5, QStringLiteral("anna"), 2, false);
    window->FillTreeViews();
    EXPECT_EQ(findNode(window->TreeView_Administration, QStringLiteral("Orte")), nullptr);
    // Nothing is stored for group 3, so the node returns on the next fill: hiding it for one user
    // must not last for the following one.
    setUser(6, QStringLiteral("bert"), 3, false);
    window->FillTreeViews();
    EXPECT_NE(findNode(window->TreeView_Administration, QStringLiteral("Orte")), nullptr);

    // The entries' functions hold a reference to the local counter, so they must leave the
    // registry before this test returns.
    UnRegisterModuleEntry(own.ActionName);
    UnRegisterModuleEntry(replacing.ActionName);
}

// A record is identified by its customer id: the same id brings back the frame already open, and
// only its content is loaded anew.
TEST_F(NavigationTest, CustomerRecordOpensOncePerIdAtTheActiveLocation)
{
    QStringList loads;
    TFrameClassHooks hooks;
    // Stands in for loading the record and notes each call as "id/service"; true reports that the
    // load worked.
    hooks.LoadWithService = [&](QWidget*, const QString& id, const QString& service) {
        loads << id + QLatin1Char('/') + service;
        return true;
    };
    RegisterFrameClassHooks(QStringLiteral("TFRAME_Kundenstammdaten_OstraDevCtrl"), hooks);
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, "Die Kundendaten können jetzt nicht angezeigt werden.");
    // Three calls that must open nothing: a location other than the active one, an id that does
    // not begin with KN, and an id with seven digits where the accepted one has eight.
    EXPECT_FALSE(window->LoadFrame_Kunde(QStringLiteral("KN00000001"), 2, QString()));
    EXPECT_FALSE(window->LoadFrame_Kunde(QStringLiteral("XN00000001"), 1, QString()));
    EXPECT_FALSE(window->LoadFrame_Kunde(QStringLiteral("KN0000001"), 1, QString()));
    EXPECT_EQ(window->ActiveFrame(), nullptr);

    EXPECT_TRUE(window->LoadFrame_Kunde(QStringLiteral("KN00000001"), 1, QStringLiteral("LE1")));
    // The second service finds the frame of the first call, so there is one frame but two loads,
    // LE1 and then LE2.
    EXPECT_TRUE(window->LoadFrame_Kunde(QStringLiteral("KN00000001"), 1, QStringLiteral("LE2")));
    EXPECT_EQ(window->ActiveFrameManager()->FLoadedFrames().size(), 1);
    // The id is part of the object name, which keeps the frames of different customers apart.
    EXPECT_EQ(window->ActiveFrame()->objectName(), QStringLiteral("FRAME_KundenstammdatenEx_KN00000001"));
    EXPECT_TRUE(window->ActiveFrame()->acceptDrops());
    EXPECT_EQ(loads, (QStringList{QStringLiteral("KN00000001/LE1"), QStringLiteral("KN00000001/LE2")}));
    UnRegisterFrameClassHooks(QStringLiteral("TFRAME_Kundenstammdaten_OstraDevCtrl"));
}

// The right is checked before the deletion dialog opens. After a confirmed deletion the record's
// frame is closed, while the list stays open and is refreshed.
TEST_F(NavigationTest, CustomerDeletionIsForAdministratorsAndClosesTheRecord)
{
    QStringList dialogArgs;
    // Takes the place of the real dialog: it keeps the arguments and confirms at once, so no
    // customer is deleted in the database.
    RegisterModuleDialog(QStringLiteral("TForm_DLG_Kunde_Loeschen"), [&](TFORM_HF&, const QStringList& args) {
        dialogArgs = args;
        return int(mrOk);
    });
    window->LoadFrame_Kunde(QStringLiteral("KN00000007"));
    // The list is opened after the record and so is the active frame, which lets the next line get
    // hold of it.
    window->WindowAction(QStringLiteral("Action_Load_Kundenuebersicht"))->trigger();
    auto* list = dynamic_cast<TTestFrame*>(window->ActiveFrame());
    ASSERT_NE(list, nullptr);
    // Marks the test frame as a list before the deletion, whose refresh is checked at the end.
    list->setProperty("ListFrame", true);

    setUser(5, QStringLiteral("anna"), 2, false);
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, "Zum Löschen eines Kunden benötigen Sie Adminrechte!");
        window->LoadFormKundeLoeschen(QStringLiteral("KN00000007"));
    }
    // Still empty, so the refusal came before the dialog was reached.
    EXPECT_TRUE(dialogArgs.isEmpty());
    setUser(1, QStringLiteral("admin"), 1, true);
    window->LoadFormKundeLoeschen(QStringLiteral("KN00000007"));
    EXPECT_EQ(dialogArgs, (QStringList{QStringLiteral("1"), QStringLiteral("KN00000007")}));
    EXPECT_EQ(window->ActiveFrameManager()->FLoadedFrames(), QList<QWidget*>{list});
    // Exactly one refresh in all: opening the list and the refused attempt must not have caused
    // one.
    EXPECT_EQ(list->Calls, QStringList{QStringLiteral("ExtRefresh")});
    // The registered function refers to the local dialogArgs and may not outlive it.
    UnRegisterModuleDialog(QStringLiteral("TForm_DLG_Kunde_Loeschen"));
}

TEST_F(NavigationTest, CheckinListOnlyAtTheLoginLocation)
{
    // The window can change only to a location that exists, so a second one is added.
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_standorte (Standort_ID, BezeichnungKurz, Bezeichnung, "
                                  "BezeichnungLang) VALUES (2,'N','Nordstadt','Nordstadt')"));
    window->InitWorkplace(false);
    ASSERT_NE(window->CheckInOut, nullptr);
    QAction* action = window->WindowAction(QStringLiteral("Action_ShowHideMeldungsliste"));
    ScriptedDialogs dialogs;
    // The same action gives two answers. At the login location it looks for data and reports that
    // there is none; after the change to location 2 the location is refused first, with an error
    // in place of the information.
    dialogs.Answer(mrOk, mtInformation, "Es sind keine Daten in der \"Checkin Meldungsliste\" vorhanden!");
    action->trigger();
    ASSERT_TRUE(window->LoadStandort(2, QStringLiteral("Nordstadt")));
    dialogs.Answer(mrOk, mtError, "Anzeige der CheckIn-Meldungsliste nur am Anmeldestandort möglich!");
    action->trigger();
}

} // namespace

namespace {

TEST_F(NavigationTest, WorkplaceButtonsShowTasksAndCalendar)
{
    // The calendar's class name and its frame name differ: TFRAME_Kalender_MA is shown as
    // FRAME_Termine_MA.
    RegisterClass<TTestFrame>(QStringLiteral("TFRAME_MA_Aufgaben"));
    RegisterClass<TTestFrame>(QStringLiteral("TFRAME_Kalender_MA"));
    EXPECT_EQ(window->MonthCalendar_Aufgaben_MA->firstDayOfWeek(), Qt::Monday);
    EXPECT_FALSE(window->ComboBox_Aufgaben_MA_Zeitraum->isEnabled());
    EXPECT_EQ(window->ComboBox_Aufgaben_MA_Zeitraum->currentText(), QStringLiteral("Loading..."));

    // Choosing the workplace page shows its active panel's frame.
    window->OstraDevPanelControl_TreeViews->SetActiveIndex(1);
    auto* tasks = dynamic_cast<TTestFrame*>(window->ActiveFrame());
    ASSERT_NE(tasks, nullptr);
    EXPECT_EQ(tasks->objectName(), QStringLiteral("FRAME_MA_Aufgaben"));
    QTest::mouseClick(window->ButtonGroup_Arbeitsplatz->button(1), Qt::LeftButton);
    ASSERT_NE(window->ActiveFrame(), nullptr);
    EXPECT_EQ(window->ActiveFrame()->objectName(), QStringLiteral("FRAME_Termine_MA"));
    // On its first show the calendar is not asked for the hour; the property is set only when a
    // hidden calendar comes back, as checked at the end.
    EXPECT_FALSE(window->ActiveFrame()->property("GetHourAfterShow").toBool());
    // The task list, then back to the hidden calendar: it asks for the hour again.
    QTest::mouseClick(window->ButtonGroup_Arbeitsplatz->button(0), Qt::LeftButton);
    // The same pointer as before: the task frame was kept and brought to the front, not made
    // again.
    EXPECT_EQ(window->ActiveFrame(), tasks);
    window->CheckBox_Erledigte_Abrufen->click();
    // Three refreshes are expected by now, after first showing the tasks, coming back to them and
    // clicking the check box. Leaving for the calendar adds none.
    EXPECT_EQ(tasks->Calls, (QStringList{QStringLiteral("ExtRefresh"), QStringLiteral("ExtRefresh"),
                                         QStringLiteral("ExtRefresh")}));
    QTest::mouseClick(window->ButtonGroup_Arbeitsplatz->button(1), Qt::LeftButton);
    EXPECT_TRUE(window->ActiveFrame()->property("GetHourAfterShow").toBool());
    UnRegisterClass(QStringLiteral("TFRAME_MA_Aufgaben"));
    UnRegisterClass(QStringLiteral("TFRAME_Kalender_MA"));
}

} // namespace

namespace {

// An action either creates its frame or brings the open one to the front, and its hook runs in
// both cases; the flag is the only thing that tells them apart.
TEST_F(NavigationTest, ListActionsTellTheirHookWhetherTheyMadeTheFrame)
{
    // The course planner scrolls its scheduler only when this call created it.
    RegisterClass<TTestFrame>(QStringLiteral("TFRAME_KURSUEBERSICHT_OSTRADEVCtrl"));
    QList<bool> created;
    TFrameClassHooks hooks;
    hooks.AfterShow = [&](QWidget* frame, bool made) {
        EXPECT_EQ(frame->objectName(), QStringLiteral("FRAME_KURSUEBERSICHT"));
        created << made;
    };
    RegisterFrameClassHooks(QStringLiteral("TFRAME_KURSUEBERSICHT_OSTRADEVCtrl"), hooks);
    // The action is disabled as long as its frame class is missing, so the trees are filled after
    // registering and before the trigger.
    window->FillTreeViews();
    QAction* action = window->WindowAction(QStringLiteral("Action_ShowKursplan"));
    action->trigger();
    // Puts another frame in front, so the second trigger really has to bring the planner back.
    window->WindowAction(QStringLiteral("Action_Load_Kundenuebersicht"))->trigger();
    action->trigger();
    EXPECT_EQ(created, (QList<bool>{true, false}));
    EXPECT_EQ(window->ActiveFrame()->objectName(), QStringLiteral("FRAME_KURSUEBERSICHT"));
    // The hook writes to the local list of flags, so it is taken out before that list goes.
    UnRegisterFrameClassHooks(QStringLiteral("TFRAME_KURSUEBERSICHT_OSTRADEVCtrl"));
    UnRegisterClass(QStringLiteral("TFRAME_KURSUEBERSICHT_OSTRADEVCtrl"));
}

} // namespace

namespace {

// Three users besides the administrator: anna (group 2) and carl (group 2, billing right), bert
// (group 3, billing right), all at location 1 and with their name as password.
class SessionSwitchTest : public NavTest
{
protected:
    void SetUp() override
    {
        // The base comes first, since the rows below need its connection.
        NavTest::SetUp();
        // Each password is the MD5 of the user name, which lets switchTo type the same text into
        // both fields. The last column carries the rights: 2 includes the billing right, 0 does
        // not.
        Conn().ExecSQL(QStringLiteral(
            "INSERT INTO systab_benutzer (Benutzer_ID, Benutzername, Passwort, Vorname, Nachname, "
            "Benutzergruppen_ID, IstAdmin, Supervisor, gesperrt, gueltig_von, Aenderrechte) VALUES "
            "(5, 'anna', MD5('anna'), 'Anna', 'Theke', 2, 0, 0, 0, '2000-01-01', 0), "
            "(6, 'bert', MD5('bert'), 'Bert', 'Therapie', 3, 0, 0, 0, '2000-01-01', 2), "
            "(7, 'carl', MD5('carl'), 'Carl', 'Theke', 2, 0, 0, 0, '2000-01-01', 2)"));
        Conn().ExecSQL(QStringLiteral("INSERT INTO systab_benutzer_standorte (Benutzer_ID, Standort_ID) "
                                      "VALUES (5, 1), (6, 1), (7, 1)"));
    }

    // "Benutzer wechseln" to the user, typed into the dialog.
    void switchTo(const QString& name)
    {
        // The timer has to be set before the trigger, because the action returns only when its
        // modal dialog is closed. The dialog's own event loop then runs this function, at a moment
        // when the dialog is the active modal widget.
        QTimer::singleShot(0, [name] {
            auto* dialog = dynamic_cast<TFORM_USERSWITCH*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->Edit_Username->setText(name);
            dialog->Edit_Passwort->setText(name);
            dialog->Button_AnmeldenClick();
        });
        window->Action_Switch_User->trigger();
        // A failed logon would leave the old user in place, and the checks that follow would then
        // speak about the wrong person.
        ASSERT_EQ(window->OstraBenutzerClass->str_Benutzername, name);
    }

    // Gives the names in the frame manager's order, which the tests expect to be the order of
    // opening.
    QStringList openFrames() const
    {
        QStringList names;
        for (QWidget* frame : window->ActiveFrameManager()->FLoadedFrames())
            names << frame->objectName();
        return names;
    }
};

} // namespace

// The controlling overview is for administrators unless a group's rights show it; a user who
// takes over the session loses every frame of an entry the trees no longer give them.
TEST_F(SessionSwitchTest, FramesOfEntriesTheNewUserDoesNotGetAreClosed)
{
    // Only group 3 gets a row, so controlling is allowed to bert but not to anna, whose group
    // keeps the defaults.
    storeRights(3, QStringLiteral("TFORM_HF"),
                QStringLiteral("<TFORM_HF><COU Visible=\"True\"/></TFORM_HF>"));
    window->FillTreeViews();
    // The entries are spread over both trees, so each is looked up in the navigation first and in
    // the administration if it is not there.
    for (const char* entry : {"Übersicht Controlling", "Übersicht Standorte", "Kundenübersicht"}) {
        QTreeWidgetItem* node = findNode(window->TreeView_Navigation, QString::fromUtf8(entry));
        if (!node)
            node = findNode(window->TreeView_Administration, QString::fromUtf8(entry));
        ASSERT_NE(node, nullptr) << entry;
        NavNodeAction(node)->trigger();
    }
    // The rights frame is opened apart from the entries above and is expected to survive both
    // changes of user.
    openRightsFrame();
    ASSERT_EQ(openFrames(), (QStringList{"FRAME_CONTROLLING", "FRAME_Standorteliste",
                                         "FRAME_Kundenuebersicht", "FRAME_Rechte"}));

    switchTo(QStringLiteral("bert"));
    EXPECT_EQ(openFrames(), (QStringList{"FRAME_CONTROLLING", "FRAME_Kundenuebersicht", "FRAME_Rechte"}))
        << "bert's group shows the controlling overview; locations are for administrators";
    // The change from bert to anna closes the controlling frame that bert was allowed to keep,
    // which leaves two of the first four.
    switchTo(QStringLiteral("anna"));
    EXPECT_EQ(openFrames(), (QStringList{"FRAME_Kundenuebersicht", "FRAME_Rechte"}));
    // The number in the caption and the child nodes both have to follow when frames are closed by
    // a change of user.
    EXPECT_EQ(window->Node_ActiveFrames->text(0), QStringLiteral("Aktive Vorgänge (2)"));
    EXPECT_EQ(window->Node_ActiveFrames->childCount(), 2);
}

// The rights of a group reach entries that appear only after the first fill of the trees: the
// rehab catalogue of a user with the billing right, a module's entry registered later.
TEST_F(SessionSwitchTest, StoredRightsReachEntriesThatAppearLater)
{
    // HRK is the code of the rehab catalogue and XLT that of the entry registered further down;
    // neither entry is in the trees when the row is stored.
    storeRights(3, QStringLiteral("TFORM_HF"),
                QStringLiteral("<TFORM_HF><HRK Visible=\"False\"/><XLT Visible=\"False\"/></TFORM_HF>"));
    // Anna lacks the billing right, so the rehab catalogue is absent from the trees before the
    // other users take over.
    switchTo(QStringLiteral("anna"));
    ASSERT_EQ(findNode(window->TreeView_Navigation, QStringLiteral("HMK - Reha / Funktion")), nullptr);
    TModuleEntry later;
    later.ActionName = QStringLiteral("Action_Test_Spaeter");
    later.Caption = QStringLiteral("Später");
    later.NodeCode = QStringLiteral("XLT");
    later.Folder = QStringLiteral("Kunden");
    later.Execute = [](TFORM_HF&) {};
    RegisterModuleEntry(later);

    // Both users have the billing right, so only their group makes the difference. Bert comes
    // twice to show that the nodes carl was given disappear again.
    const struct
    {
        const char* user;
        bool shown; // group 3 hides both entries, group 2 keeps the defaults
    } cases[] = {{"bert", false}, {"carl", true}, {"bert", false}};
    for (const auto& c : cases) {
        switchTo(QString::fromLatin1(c.user));
        EXPECT_EQ(findNode(window->TreeView_Navigation, QStringLiteral("HMK - Reha / Funktion")) != nullptr,
                  c.shown)
            << c.user;
        EXPECT_EQ(findNode(window->TreeView_Navigation, QStringLiteral("Später")) != nullptr, c.shown)
            << c.user;
    }

    // The rights dialog offers both entries with their default, so a group can restrict them.
    TFORM_DLG_OBJEKTRECHTE dialog(nullptr);
    dialog.FillObjectList(window.get());
    // Nothing is stored for group 2, so the "True" read below can only be the entries' default. An
    // entry missing from the list would give an empty attribute and fail the check.
    dialog.SelectGroup(2);
    for (const char* code : {"HRK", "XLT"})
        EXPECT_EQ(dialog.GroupXMLData(2)
                      .documentElement()
                      .firstChildElement(QString::fromLatin1(code))
                      .attribute(QStringLiteral("Visible")),
                  QStringLiteral("True"))
            << code;
    UnRegisterModuleEntry(later.ActionName);
}

// The staff entries of the trees open the staff module's frames under their names, and a record
// opened from the list or as a new one is named in "Aktive Vorgänge".
TEST_F(NavigationTest, StaffEntriesOpenTheStaffFrames)
{
    // Brings in the staff module's frame classes, without which the trees would not show its
    // entries.
    RegisterMitarbeiterModule();
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_mitarbeiter (Mitarbeiter_ID, Name_1, Name_2) VALUES "
                                  "('MA00000001', 'Hans', 'Meier')"));
    window->FillTreeViews();
    for (const char* entry : {"Übersicht Mitarbeiter", "Neuen Mitarbeiter erfassen"}) {
        QTreeWidgetItem* node = findNode(window->TreeView_Navigation, QString::fromUtf8(entry));
        ASSERT_NE(node, nullptr) << entry;
        NavNodeAction(node)->trigger();
    }
    // The entry for a new record was opened last and is in front; 0 stands in its name where a
    // stored record has its id.
    EXPECT_EQ(window->ActiveFrame()->objectName(), QStringLiteral("Frame_Mitarbeiter_0"));
    auto* list = dynamic_cast<TFRAME_DEFAULT_MITARBEITER_LIST*>(
        window->ActiveFrameManager()->FindComponent(QStringLiteral("FRAME_MITARBEITER_LIST")));
    ASSERT_NE(list, nullptr);
    // The new record covers the list, so the list is brought forward before it is given the focus.
    window->ActiveFrameManager()->FrameToFront(list);
    window->show();
    // Qt gives the keyboard focus only to a widget in the active window, so the window is shown
    // and activated first. The assertion below stops the test if the focus did not arrive, before
    // the key could go elsewhere.
    QApplication::setActiveWindow(window.get());
    list->OstraDevDbGrid_Masterdata->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), list->OstraDevDbGrid_Masterdata);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(window->ActiveFrame()->objectName(), QStringLiteral("Frame_Mitarbeiter_MA00000001"));

    QStringList nodes;
    for (int i = 0; i < window->Node_ActiveFrames->childCount(); ++i)
        nodes << window->Node_ActiveFrames->child(i)->text(0);
    // The node of a stored record is built from its data, Name_2 before Name_1, while the other
    // two carry fixed captions.
    EXPECT_EQ(nodes, (QStringList{"Mitarbeiterliste", "Neuen Mitarbeiter erfassen", "MA - Meier,Hans"}));

    // The window goes first, so its staff frames are destroyed while their classes and hooks are
    // still registered.
    window.reset();
    UnRegisterFrameClassHooks(QStringLiteral("TFRAME_DEFAULT_MITARBEITER_FORM"));
    UnRegisterClass(QStringLiteral("TFRAME_DEFAULT_MITARBEITER_FORM"));
    UnRegisterClass(QStringLiteral("TFRAME_DEFAULT_MITARBEITER_LIST"));
}

namespace {

// The staff task calendar lists the tasks of the day clicked; digits typed into it and Enter
// choose no typed day (its own editor would read a date by no rule of the program's fields).
TEST_F(NavigationTest, TheTaskCalendarTakesNoTypedDate)
{
    window->show();
    QApplication::setActiveWindow(window.get());
    QCalendarWidget* calendar = window->MonthCalendar_Aufgaben_MA;
    // A known start day, so that a date taken from the typed digits would show as a change.
    calendar->setSelectedDate(QDate(2025, 3, 12));
    // The days are a table view inside Qt's calendar, reachable only by its internal object name.
    // The keys go to this view because it is the part that receives them in use.
    auto* days = calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
    ASSERT_NE(days, nullptr);
    days->setFocus();
    QTest::keyClicks(days, QStringLiteral("0104"));
    QTest::keyClick(days, Qt::Key_Return);
    EXPECT_EQ(calendar->selectedDate(), QDate(2025, 3, 12));

}

} // namespace
