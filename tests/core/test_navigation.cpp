#include "components/panels/ostradevpanelcontrol.h"
#include "core/mainwindow/moduleregistry.h"
#include "navfixture.h"
#include "support/scripteddialogs.h"

#include <QAction>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

using NavigationTest = NavTest;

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
    EXPECT_FALSE(window->WindowAction(QStringLiteral("Action_ShowKursplan"))->isEnabled());
    EXPECT_TRUE(window->WindowAction(QStringLiteral("Action_New_Kunde"))->isEnabled());

    // A module that lands later brings its entry.
    RegisterClass<TTestFrame>(QStringLiteral("TFRAME_KURSUEBERSICHT_OSTRADEVCtrl"));
    window->FillTreeViews();
    EXPECT_TRUE(
        treeTexts(window->TreeView_Navigation).contains(QStringLiteral("Kursverwaltung/Kursplanung")));
    UnRegisterClass(QStringLiteral("TFRAME_KURSUEBERSICHT_OSTRADEVCtrl"));

    // Enter on a node opens the frame with its node under "Aktive Vorgänge".
    QTreeWidgetItem* node = findNode(window->TreeView_Administration, QStringLiteral("Übersicht Standorte"));
    ASSERT_NE(node, nullptr);
    window->TreeView_Administration->setCurrentItem(node);
    QTest::keyClick(window->TreeView_Administration, Qt::Key_Return);
    ASSERT_NE(window->ActiveFrame(), nullptr);
    EXPECT_EQ(window->ActiveFrame()->objectName(), QStringLiteral("FRAME_Standorteliste"));
    EXPECT_EQ(window->Node_ActiveFrames->child(0)->text(0), QStringLiteral("Standorteliste"));

    // The tool bar in its order; the favourites item carries the drop-down.
    QStringList bar;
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
    for (bool admin : {true, false}) {
        setUser(1, QStringLiteral("admin"), 1, admin);
        window->FillTreeViews();
        EXPECT_EQ(window->TreeView_Navigation->topLevelItemCount(), 0);
        EXPECT_EQ(window->TreeView_Administration->topLevelItemCount(), 0);
        EXPECT_EQ(window->FolderNode(QStringLiteral("Kunden")), nullptr);
    }
}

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
        Conn().ExecSQL(QStringLiteral("DELETE FROM systab_benutzergruppe_rechte"));
        if (c.rights)
            storeRights(2, QStringLiteral("TFORM_HF"), QString::fromLatin1(c.rights));
        setUser(5, QStringLiteral("anna"), c.group, c.admin);
        window->FillTreeViews();
        QStringList top;
        for (int i = 0; i < window->TreeView_Navigation->topLevelItemCount(); ++i)
            top << window->TreeView_Navigation->topLevelItem(i)->text(0);
        EXPECT_EQ(top, c.expected);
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
    const Case cases[] = {{"anna", false, false},
                          {"anna", true, true},
                          {"Kelvora", false, true},
                          {"kelvora", false, false},
                          {"Brandauer", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        setUser(5, QString::fromLatin1(c.user), 2, false);
        window->OstraBenutzerClass->Aenderrrechte.Abrechnungsmanagment = c.billingRight;
        window->FillTreeViews();
        EXPECT_EQ(findNode(window->TreeView_Navigation, QStringLiteral("HMK - Reha / Funktion")) != nullptr,
                  c.shown);
    }
}

TEST_F(NavigationTest, ModuleEntriesJoinTheRightsControlledNodes)
{
    int runs = 0;
    TModuleEntry own{QStringLiteral("Action_Test_Orte"),
                     QStringLiteral("Orte"),
                     QString(),
                     QKeySequence(),
                     QStringLiteral("XOR"),
                     QStringLiteral("Standorte"),
                     true,
                     [&](TFORM_HF&) { ++runs; }};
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
    setUser(6, QStringLiteral("bert"), 3, false);
    window->FillTreeViews();
    EXPECT_NE(findNode(window->TreeView_Administration, QStringLiteral("Orte")), nullptr);

    UnRegisterModuleEntry(own.ActionName);
    UnRegisterModuleEntry(replacing.ActionName);
}

TEST_F(NavigationTest, CustomerRecordOpensOncePerIdAtTheActiveLocation)
{
    QStringList loads;
    TFrameClassHooks hooks;
    hooks.LoadWithService = [&](QWidget*, const QString& id, const QString& service) {
        loads << id + QLatin1Char('/') + service;
        return true;
    };
    RegisterFrameClassHooks(QStringLiteral("TFRAME_Kundenstammdaten_OstraDevCtrl"), hooks);
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, "Die Kundendaten können jetzt nicht angezeigt werden.");
    EXPECT_FALSE(window->LoadFrame_Kunde(QStringLiteral("KN00000001"), 2, QString()));
    EXPECT_FALSE(window->LoadFrame_Kunde(QStringLiteral("XN00000001"), 1, QString()));
    EXPECT_FALSE(window->LoadFrame_Kunde(QStringLiteral("KN0000001"), 1, QString()));
    EXPECT_EQ(window->ActiveFrame(), nullptr);

    EXPECT_TRUE(window->LoadFrame_Kunde(QStringLiteral("KN00000001"), 1, QStringLiteral("LE1")));
    EXPECT_TRUE(window->LoadFrame_Kunde(QStringLiteral("KN00000001"), 1, QStringLiteral("LE2")));
    EXPECT_EQ(window->ActiveFrameManager()->FLoadedFrames().size(), 1);
    EXPECT_EQ(window->ActiveFrame()->objectName(), QStringLiteral("FRAME_KundenstammdatenEx_KN00000001"));
    EXPECT_TRUE(window->ActiveFrame()->acceptDrops());
    EXPECT_EQ(loads, (QStringList{QStringLiteral("KN00000001/LE1"), QStringLiteral("KN00000001/LE2")}));
    UnRegisterFrameClassHooks(QStringLiteral("TFRAME_Kundenstammdaten_OstraDevCtrl"));
}

TEST_F(NavigationTest, CustomerDeletionIsForAdministratorsAndClosesTheRecord)
{
    QStringList dialogArgs;
    RegisterModuleDialog(QStringLiteral("TForm_DLG_Kunde_Loeschen"), [&](TFORM_HF&, const QStringList& args) {
        dialogArgs = args;
        return int(mrOk);
    });
    window->LoadFrame_Kunde(QStringLiteral("KN00000007"));
    window->WindowAction(QStringLiteral("Action_Load_Kundenuebersicht"))->trigger();
    auto* list = dynamic_cast<TTestFrame*>(window->ActiveFrame());
    ASSERT_NE(list, nullptr);
    list->setProperty("ListFrame", true);

    setUser(5, QStringLiteral("anna"), 2, false);
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, "Zum Löschen eines Kunden benötigen Sie Adminrechte!");
        window->LoadFormKundeLoeschen(QStringLiteral("KN00000007"));
    }
    EXPECT_TRUE(dialogArgs.isEmpty());
    setUser(1, QStringLiteral("admin"), 1, true);
    window->LoadFormKundeLoeschen(QStringLiteral("KN00000007"));
    EXPECT_EQ(dialogArgs, (QStringList{QStringLiteral("1"), QStringLiteral("KN00000007")}));
    EXPECT_EQ(window->ActiveFrameManager()->FLoadedFrames(), QList<QWidget*>{list});
    EXPECT_EQ(list->Calls, QStringList{QStringLiteral("ExtRefresh")});
    UnRegisterModuleDialog(QStringLiteral("TForm_DLG_Kunde_Loeschen"));
}

TEST_F(NavigationTest, CheckinListOnlyAtTheLoginLocation)
{
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_standorte (Standort_ID, BezeichnungKurz, Bezeichnung, "
                                  "BezeichnungLang) VALUES (2,'N','Nordstadt','Nordstadt')"));
    window->InitWorkplace(false);
    ASSERT_NE(window->CheckInOut, nullptr);
    QAction* action = window->WindowAction(QStringLiteral("Action_ShowHideMeldungsliste"));
    ScriptedDialogs dialogs;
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
    EXPECT_FALSE(window->ActiveFrame()->property("GetHourAfterShow").toBool());
    // The task list, then back to the hidden calendar: it asks for the hour again.
    QTest::mouseClick(window->ButtonGroup_Arbeitsplatz->button(0), Qt::LeftButton);
    EXPECT_EQ(window->ActiveFrame(), tasks);
    window->CheckBox_Aufgaben_Erledigte->click();
    EXPECT_EQ(tasks->Calls, (QStringList{QStringLiteral("ExtRefresh"), QStringLiteral("ExtRefresh"),
                                         QStringLiteral("ExtRefresh")}));
    QTest::mouseClick(window->ButtonGroup_Arbeitsplatz->button(1), Qt::LeftButton);
    EXPECT_TRUE(window->ActiveFrame()->property("GetHourAfterShow").toBool());
    UnRegisterClass(QStringLiteral("TFRAME_MA_Aufgaben"));
    UnRegisterClass(QStringLiteral("TFRAME_Kalender_MA"));
}

} // namespace

namespace {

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
    window->FillTreeViews();
    QAction* action = window->WindowAction(QStringLiteral("Action_ShowKursplan"));
    action->trigger();
    window->WindowAction(QStringLiteral("Action_Load_Kundenuebersicht"))->trigger();
    action->trigger();
    EXPECT_EQ(created, (QList<bool>{true, false}));
    EXPECT_EQ(window->ActiveFrame()->objectName(), QStringLiteral("FRAME_KURSUEBERSICHT"));
    UnRegisterFrameClassHooks(QStringLiteral("TFRAME_KURSUEBERSICHT_OSTRADEVCtrl"));
    UnRegisterClass(QStringLiteral("TFRAME_KURSUEBERSICHT_OSTRADEVCtrl"));
}

} // namespace
