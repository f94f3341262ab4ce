/*
 * Drives a real TFORM_HF against the seeded test database and checks what the user would see:
 * title, tabs, tree nodes, visible frames and dialogs. The fixture replaces the registry file, the
 * card readers, program termination and the login dialog query, so a test can observe these
 * without touching the workplace. A typical test calls login() to load a location, openRecord() to
 * put a TTestFrame on screen, then triggers an action or handler and compares the frame's recorded
 * Calls with the expected ones. Locations keep their own frames and nodes, so several tests load
 * location 1 and then location 2 and check that both survive the switch.
 */
#include "components/ostradevtabscontrol.h"
#include "core/data/dm.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/form_progress.h"
#include "core/mainwindow/form_userswitch.h"
#include "core/mainwindow/navigation.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "core/mainwindow/ostradevstandorte.h"
#include "core/mainwindow/startpage.h"
#include "core/mainwindow/workplaceservices.h"
#include "core/startup/logincheck.h"
#include "core/startup/registrysettings.h"
#include "core/startup/startup.h"
#include "platform/events.h"
#include "platform/exceptions.h"
#include "platform/registry.h"
#include "platform/screenfit.h"
#include "support/dbfixture.h"
#include "support/scripteddialogs.h"
#include "testframes.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Counts reader starts through a pointer, because the object itself is handed over to
// SetDeviceServices and the test keeps no access to it. The counter belongs to the fixture and
// stays readable.
class RecordingDevices : public TDeviceServices
{
public:
    explicit RecordingDevices(int* starts) : m_starts(starts) {}
    void StartCardReaders(TFORM_HF&) override { ++*m_starts; }

private:
    int* m_starts;
};

// Replaces process-wide state (registry file, device services, the show flag) in SetUp and puts it
// back in TearDown, so the order of the tests does not matter. The window is rebuilt for each
// test.
class MainWindowTest : public DbTest
{
protected:
    void SetUp() override
    {
        // The base class goes first, since the steps below use its Params() and Conn().
        DbTest::SetUp();
        RegisterTestFrames();
        // The setter returns the file name used before, which TearDown hands back. The replacement
        // lies in the temporary directory and disappears with it.
        previousRegistry = SetRegistryFileName(dir.filePath(QStringLiteral("Quorvel.ini")));
        previousDevices = SetDeviceServices(std::make_unique<RecordingDevices>(&readerStarts));
        dm.ADOConnection.Open(Params());
        LoadSeed();
        // A second location beside location 1, needed by the tests that switch locations or load
        // location 2 directly.
        Conn().ExecSQL(QStringLiteral("INSERT INTO tab_standorte (Standort_ID, BezeichnungKurz, Bezeichnung, "
                                      "BezeichnungLang) VALUES (2,'N','Nordstadt','Nordstadt')"));
        // Built last among the resources: by now the connection is open and the device services
        // are replaced, so nothing the window starts can reach real readers.
        window = std::make_unique<TFORM_HF>();
        // Ending the program only raises a counter here; a real termination would stop the whole
        // test run.
        window->OnTerminate = [this] { ++terminations; };
        window->LoginDialogExists = [] { return false; };
        SetShowMainForm(false);
    }
    void TearDown() override
    {
        // The window goes first, while the data module and the replaced services it may still use
        // exist. Only afterwards are the previous services and registry name put back.
        window.reset();
        CloseProgress();
        SetDeviceServices(std::move(previousDevices));
        SetRegistryFileName(previousRegistry);
        SetShowMainForm(false);
    }

    // A record frame with a node under "Aktive Vorgänge", opened at the active location.
    TTestFrame* openRecord(const QString& name)
    {
        // ShowFrame fills this pointer through its first argument. The name serves both as object
        // name and in the node text, so openRecord("A") gives a frame named A under a node "Kunde
        // - A".
        TTestFrame* frame = nullptr;
        window->ActiveFrameManager()->ShowFrame(
            frame, name, QStringLiteral("TTestFrame"), QStringLiteral("Kunde - ") + name, {3, 2},
            window->TreeView_AktiveVorgaenge, window->Node_ActiveFrames, -1, nullptr, true);
        return frame;
    }

    // Texts of the direct children of the active frames root, in tree order. Comparing the whole
    // list therefore also catches duplicated or reordered nodes.
    QStringList activeNodes() const
    {
        QStringList texts;
        for (int i = 0; i < window->Node_ActiveFrames->childCount(); ++i)
            texts << window->Node_ActiveFrames->child(i)->text(0);
        return texts;
    }

    // Loads a location without checking any password; tests that need a real user call LoginCheck
    // before. A second call with another number acts as a location switch, and a call with the
    // active number reloads its view.
    void login(int standort = 1, const QString& name = QStringLiteral("Zentrale"))
    {
        // A failed ASSERT leaves only this helper, not the calling test, which then runs on and
        // reports follow-up failures.
        ASSERT_TRUE(window->LoadStandort(standort, name));
        window->FillTreeViews();
    }

    QTemporaryDir dir;
    QString previousRegistry;
    std::unique_ptr<TDeviceServices> previousDevices;
    int readerStarts = 0;
    int terminations = 0;
    TDM dm;
    // Declared after dm, so member destruction would also remove the window before the data module
    // if TearDown had not run.
    std::unique_ptr<TFORM_HF> window;
};

TEST_F(MainWindowTest, LayoutBeforeAndAfterTheLogin)
{
    EXPECT_EQ(FORM_HF, window.get());
    EXPECT_EQ(LoggedInUser(), window->OstraBenutzerClass.get());
    // The user object already names location 1 before any location is loaded, while the tab row
    // further down is still empty.
    EXPECT_EQ(window->OstraBenutzerClass->i_StandortID, 1);
    EXPECT_EQ(window->StatusText(1), QStringLiteral("CIK - Aus"));
    EXPECT_EQ(window->StatusText(2), QStringLiteral("KVK - Aus"));
    EXPECT_EQ(window->StatusText(3), QStringLiteral("NDS - Aus"));
    EXPECT_EQ(window->Panel_Menu->height(), 54);
    // The smallest window with its frame.
    EXPECT_EQ(window->minimumSize().grownBy(WindowFrame(window.get())), QSize(1016, 768));
    EXPECT_EQ(window->TabSet_Standorte->TabCount(), 0);
    EXPECT_FALSE(window->Timer_ActiveFrame->isActive());

    // Only the login button may set the user.
    QObject other;
    other.setObjectName(QStringLiteral("BitBtn_Other"));
    // SetUserID looks at the sender's object name. With BitBtn_Other the 7 is dropped and the ID
    // stays 0; the same call from BitBtn_Login stores it.
    window->SetUserID(&other, 7);
    EXPECT_EQ(window->GetUserID(), 0);
    QObject button;
    button.setObjectName(QStringLiteral("BitBtn_Login"));
    window->SetUserID(&button, 7);
    EXPECT_EQ(window->GetUserID(), 7);

    // Clicking the tray icon during the login shows nothing; its menu still ends the program.
    window->setEnabled(false);
    window->TrayIconClick();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window->PopupMenu_TrayIcon->isEnabled());
    EXPECT_TRUE(window->PopupMenu_TrayIcon->actions().contains(window->Action_Programmende));
    EXPECT_TRUE(window->Action_Programmende->isEnabled());
    window->setEnabled(true);

    login();
    // Tab captions carry a blank on both sides, so a comparison with the bare location name would
    // fail.
    EXPECT_EQ(window->TabSet_Standorte->TabItems(), QStringList{QStringLiteral(" Zentrale ")});
    EXPECT_EQ(window->TabSet_Standorte->TabIndex(), 0);
    EXPECT_EQ(window->ActiveStandortID(), 1);
    EXPECT_EQ(window->Node_ActiveFrames->text(0), QStringLiteral("Aktive Vorgänge (0)"));
}

TEST_F(MainWindowTest, TheTitleNamesUserLocationAndDatabase)
{
    // A version with three parts, to show that the title fills it up to four: 3.2.1 becomes
    // 3.2.1.0.
    QCoreApplication::setApplicationVersion(QStringLiteral("3.2.1"));
    TOstraBenutzerClass& user = *window->OstraBenutzerClass;
    user.str_Benutzername = QStringLiteral("anna");
    // The name contains usr_web twice to pin down that just the first one is cut out: qv_ and
    // _usr_web remain, giving qv__usr_web in the title.
    user.str_DataBase = QStringLiteral("qv_usr_web_usr_web");
    user.str_Server = QStringLiteral("db01");
    window->SetAppTitle();
    // Without a loaded location the title keeps its layout and leaves the name and the SID blank.
    EXPECT_EQ(
        window->windowTitle(),
        QStringLiteral("QUORVEL® - Version [ 3.2.1.0 ] - Benutzer: anna - Standort:   (SID: ) - Datenbank: "
                       "qv__usr_web auf db01"));
    // Loading the location must renew the title by itself; SetAppTitle is not called again.
    login();
    EXPECT_EQ(
        window->windowTitle(),
        QStringLiteral("QUORVEL® - Version [ 3.2.1.0 ] - Benutzer: anna - Standort: Zentrale  (SID: 1) - "
                       "Datenbank: qv__usr_web auf db01"));
    // The version belongs to the application object and would otherwise leak into later tests.
    QCoreApplication::setApplicationVersion(QString());
}

TEST_F(MainWindowTest, TheFirstShowSetsUpTheWorkplaceAndOpensTheStartPage)
{
    // Two spellings of true are stored: "-1" here and "True" below. Both must switch their option
    // on, as the checks on FQuestOnAppClose and on the updater show.
    WriteRegString(QString(), QStringLiteral("QuestCloseApp"), QStringLiteral("-1"));
    WriteRegString(QStringLiteral("Update"), QStringLiteral("CheckOnAppStart"), QStringLiteral("True"));
    QList<bool> updates;
    // Records the flag of each updater start. The first show passes true because of
    // CheckOnAppStart, the menu action passes false, hence the list {true, false}.
    window->StartUpdater = [&](bool automatic) { updates << automatic; };
    window->OstraBenutzerClass->b_istAdmin = false;
    // Checked beforehand so that the rights dialog action would show if its visibility depended on
    // the check mark alone. For a user who is no administrator it has to stay hidden.
    window->Action_ShowItem_Rechte->setChecked(true);
    ASSERT_TRUE(window->LoadStandort(2, QStringLiteral("Nordstadt")));
    window->FormShow();

    EXPECT_EQ(readerStarts, 1);
    window->Action_Programm_CheckUpdate->trigger();
    EXPECT_EQ(updates, (QList<bool>{true, false}));
    ASSERT_NE(window->Jingle, nullptr);
    ASSERT_NE(window->CheckInOut, nullptr);
    EXPECT_EQ(window->Konfiguration, nullptr);
    EXPECT_TRUE(window->FQuestOnAppClose);
    // Location 2 got location 1's settings.
    EXPECT_EQ(
        Conn().SelectValue(QStringLiteral("SELECT COUNT(*) FROM systab_ini WHERE Standort_ID=2")).toInt(), 1);
    EXPECT_TRUE(window->CheckInOut->paramIgnore_Kurs_CheckInZeit);
    EXPECT_FALSE(window->Action_Load_DLG_Rechte->isVisible());
    EXPECT_FALSE(window->Action_ShowItem_Rechte->isVisible());

    auto* start = dynamic_cast<TFRAME_QuorvelNews*>(window->ActiveFrame());
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->objectName(), QStringLiteral("FRAME_QuorvelNews"));
    EXPECT_FALSE(start->WebBrowser->toPlainText().isEmpty());
    EXPECT_EQ(start->parentWidget(), window->Panel_Bereich);
    // The start page is a frame of the location but gets no node, so it does not count among the
    // active records.
    EXPECT_EQ(window->Node_ActiveFrames->childCount(), 0);

    // It runs once.
    window->FormShow();
    EXPECT_EQ(readerStarts, 1);
    // The settings dialog reinitialises the workplace without a second start page.
    window->InitWorkplace(true);
    // The readers are started again, from 1 to 2, whereas the number of loaded frames stays at 1.
    EXPECT_EQ(readerStarts, 2);
    EXPECT_EQ(window->ActiveFrameManager()->FLoadedFrames().size(), 1);
}

TEST_F(MainWindowTest, AFailingWorkplaceStepStillGivesRightsAndStartPage)
{
    window->OstraBenutzerClass->b_istAdmin = true;
    ASSERT_TRUE(window->LoadStandort(2, QStringLiteral("Nordstadt")));
    // The location's settings cannot be read or written (here: their table is away).
    Conn().ExecSQL(QStringLiteral("RENAME TABLE systab_ini TO systab_ini_away"));
    // Renames the table back in its destructor, so the shared database is repaired even if an
    // exception or a failed assertion leaves the test early.
    struct Restore
    {
        ~Restore() { DbTest::Conn().ExecSQL(QStringLiteral("RENAME TABLE systab_ini_away TO systab_ini")); }
    } restore;
    {
        // The error is answered with OK by script, which lets FormShow go on to the steps after
        // the failed one. The block ends the script before the results are checked.
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtError, "systab_ini");
        window->FormShow();
    }
    EXPECT_TRUE(window->Action_ShowItem_Rechte->isVisible());
    EXPECT_NE(dynamic_cast<TFRAME_QuorvelNews*>(window->ActiveFrame()), nullptr);
}

// Two conditions work together: the check item is visible for administrators, and the dialog
// action appears only when the user is an administrator and the item is checked. The test goes
// through the combinations in turn, ending with the flag withdrawn while the check mark is still
// set.
TEST_F(MainWindowTest, RightsItemFollowsTheAdministratorFlag)
{
    login();
    window->OstraBenutzerClass->b_istAdmin = true;
    window->ApplyRightsActions();
    EXPECT_TRUE(window->Action_ShowItem_Rechte->isVisible());
    EXPECT_FALSE(window->Action_Load_DLG_Rechte->isVisible());
    window->Action_ShowItem_Rechte->setChecked(true);
    EXPECT_TRUE(window->Action_Load_DLG_Rechte->isVisible());

    // A user switch to a non-administrator hides it although it had been checked.
    window->OstraBenutzerClass->b_istAdmin = false;
    window->ApplyRightsActions();
    EXPECT_FALSE(window->Action_Load_DLG_Rechte->isVisible());
    EXPECT_FALSE(window->Action_Load_DLG_Rechte->isEnabled());
}

TEST_F(MainWindowTest, UserSwitchRenewsTreesFrameRightsAndTitle)
{
    // LoginCheck needs a real row here: the password is stored as its MD5 value, the account is
    // not locked, and its start of validity lies in the past.
    Conn().ExecSQL(QStringLiteral("INSERT INTO systab_benutzer (Benutzer_ID, Benutzername, Passwort, "
                                  "Vorname, Nachname, Benutzergruppen_ID, "
                                  "IstAdmin, Supervisor, gesperrt, gueltig_von) VALUES (2, 'anna', "
                                  "MD5('anna'), 'Anna', 'Theke', 1, 0, 0, 0, "
                                  "'2000-01-01')"));
    // Assigns the new user to location 1, where the switch takes place.
    Conn().ExecSQL(
        QStringLiteral("INSERT INTO systab_benutzer_standorte (Benutzer_ID, Standort_ID) VALUES (2, 1)"));
    ASSERT_EQ(LoginCheck(QStringLiteral("admin"), QStringLiteral("admin"), 1), lrOK);
    login();
    window->ApplyRightsActions();
    window->Action_ShowItem_Rechte->setChecked(true);
    ASSERT_TRUE(window->Action_Load_DLG_Rechte->isVisible());
    TTestFrame* frame = openRecord(QStringLiteral("A"));

    // Cancelled: nothing changes. Then anna takes over the session.
    const char* const answers[][2] = {{nullptr, nullptr}, {"anna", "anna"}};
    for (const auto& answer : answers) {
        // The action below blocks in the modal dialog until that closes, so the input must be
        // queued beforehand. The zero timer fires inside the dialog's own event loop, while the
        // captured loop variable is still alive.
        QTimer::singleShot(0, [&] {
            auto* dialog = dynamic_cast<TFORM_USERSWITCH*>(QApplication::activeModalWidget());
            // This ASSERT returns from the lambda alone, not from the test body.
            ASSERT_NE(dialog, nullptr);
            if (!answer[0]) {
                dialog->Button_Abbrechen->click();
                return;
            }
            dialog->Edit_Username->setText(QString::fromLatin1(answer[0]));
            dialog->Edit_Passwort->setText(QString::fromLatin1(answer[1]));
            dialog->Button_AnmeldenClick();
        });
        window->Action_Switch_User->trigger();
        if (!answer[0]) {
            EXPECT_EQ(window->OstraBenutzerClass->str_Benutzername, QStringLiteral("admin"));
            EXPECT_TRUE(frame->Calls.isEmpty());
        }
    }
    EXPECT_EQ(window->OstraBenutzerClass->str_Benutzername, QStringLiteral("anna"));
    EXPECT_TRUE(window->windowTitle().contains(QStringLiteral("Benutzer: anna - ")));
    // Exactly one refresh for the whole test: the cancelled round left the list empty, and the
    // successful one must not refresh twice.
    EXPECT_EQ(frame->Calls, QStringList{QStringLiteral("ExtRefresh")});
    // The rights item goes although an administrator had checked it.
    EXPECT_FALSE(window->Action_Load_DLG_Rechte->isVisible());
    EXPECT_FALSE(window->Action_ShowItem_Rechte->isVisible());
    EXPECT_EQ(window->Action_Switch_User->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_B));
}

TEST_F(MainWindowTest, KeysActOnTheActiveFrameOnce)
{
    login();
    // Makes the start page the active frame, so the Ctrl+S that follows meets a frame without a
    // save function and must pass without an error.
    window->ShowNewsFrame();
    // Ctrl+S on the start page has no save behind it.
    window->FormKeyDown(Qt::Key_S, Qt::ControlModifier);

    TTestFrame* frame = openRecord(QStringLiteral("FRAME_KundenstammdatenEx_KN00000001"));
    // The key goes to a field inside the frame, not to the window. The event can pass several
    // widgets on its way up, and still the frame may save just once.
    auto* edit = new QLineEdit(frame);
    QKeyEvent ctrlS(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier);
    QApplication::sendEvent(edit, &ctrlS);
    EXPECT_EQ(frame->Calls, QStringList{QStringLiteral("ExtSave")});
    frame->Calls.clear();

    struct Case
    {
        int key;
        Qt::KeyboardModifiers mods;
        const char* call;
    };
    // A null call means that the frame must not react. S without Ctrl and N with Alt check that
    // the modifier is compared and not just the key.
    const Case cases[] = {
        {Qt::Key_A, Qt::ControlModifier, "ExtSelectAll"},
        {Qt::Key_N, Qt::ControlModifier, "ExtInitNewData"},
        {Qt::Key_S, Qt::NoModifier, nullptr},
        {Qt::Key_N, Qt::AltModifier, nullptr},
    };
    for (const Case& c : cases) {
        window->FormKeyDown(c.key, c.mods);
        EXPECT_EQ(frame->Calls, c.call ? QStringList{QString::fromLatin1(c.call)} : QStringList{});
        frame->Calls.clear();
    }
    window->Action_Refresh_View->trigger();
    EXPECT_EQ(frame->Calls, QStringList{QStringLiteral("ExtRefresh")});

    // F4 shows the location's info panel (Alt+F4 is the window's own key).
    window->FormKeyDown(Qt::Key_F4, Qt::AltModifier);
    // A null result shows that Alt+F4 did not even create the panel; plain F4 then creates and
    // shows it.
    EXPECT_EQ(window->OstraDevStandorte->FActiveStandort()->FindComponent(QStringLiteral("Form_InfoPanel")),
              nullptr);
    window->FormKeyDown(Qt::Key_F4, Qt::NoModifier);
    auto* panel = qobject_cast<QWidget*>(
        window->OstraDevStandorte->FActiveStandort()->FindComponent(QStringLiteral("Form_InfoPanel")));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
}

TEST_F(MainWindowTest, TypedControlKeysReachTheActiveFrame)
{
    login();
    TTestFrame* frame = openRecord(QStringLiteral("FRAME_KundenstammdatenEx_KN00000001"));
    auto* edit = new QLineEdit(QStringLiteral("Musterstadt"), frame);
    auto* button = new QPushButton(QStringLiteral("OK"), frame);
    window->show();
    // Keyboard focus needs an active window; without it setFocus below would not give the field
    // the focus.
    QApplication::setActiveWindow(window.get());
    edit->setFocus();
    // Each typed key comes with its own press of Ctrl first, built where the key is built.
    QTest::keyClick(edit, Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_N, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_S, Qt::ControlModifier);
    // In a field that takes text, Ctrl+A marks the field's text and leaves the frame's rows.
    EXPECT_EQ(frame->Calls,
              (QStringList{QStringLiteral("ExtSave"), QStringLiteral("ExtInitNewData"), QStringLiteral("ExtSave")}));
    // The selected text proves that Ctrl+A was handled by the field. The call list above has no
    // ExtSelectAll between the save and the new record for the same reason.
    EXPECT_EQ(edit->selectedText(), QStringLiteral("Musterstadt"));
    frame->Calls.clear();
    // A button takes no text, so the same Ctrl+A now falls through to the frame.
    button->setFocus();
    QTest::keyClick(button, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(frame->Calls, QStringList{QStringLiteral("ExtSelectAll")});
    window->hide();
}

TEST_F(MainWindowTest, OpenCustomerMessageOnlyFromKnownSenders)
{
    login();
    QStringList opened;
    // The test frame takes the place of the customer frame under its class name, and the hook
    // collects the IDs it is asked to load.
    RegisterClass<TTestFrame>(QStringLiteral("TFRAME_Kundenstammdaten_OstraDevCtrl"));
    TFrameClassHooks hooks;
    hooks.LoadRecord = [&](QWidget*, const QString& id) { opened << id; };
    RegisterFrameClassHooks(QStringLiteral("TFRAME_Kundenstammdaten_OstraDevCtrl"), hooks);
    struct Case
    {
        const char* sender;
        const char* id;
        bool opens;
    };
    // A record opens when the sender is known and the ID is complete. KN00000001 has ten
    // characters; KN0000003 has nine and is ignored, as are the empty ID and the unknown sender.
    const Case cases[] = {
        {"Form_InfoPanel", "KN00000001", true},
        {"Neuanlage", "KN00000002", true},
        {"Neuanlage", "KN0000003", false},
        {"Neuanlage", "", false},
        {"FRAME_Kundenuebersicht", "KN00000004", false},
    };
    for (const Case& c : cases) {
        const QString sender = QString::fromLatin1(c.sender);
        const QString id = QString::fromLatin1(c.id);
        // Sender and ID travel as addresses of QString objects in the integer parameters. They
        // must stay alive during the call, which they do because SendMessage returns its result
        // directly. That result is true even when nothing is opened.
        EXPECT_TRUE(SendMessage(window.get(), WM_OPENKUNDE, reinterpret_cast<qintptr>(&sender),
                                reinterpret_cast<qintptr>(&id)));
    }
    EXPECT_EQ(opened, (QStringList{QStringLiteral("KN00000001"), QStringLiteral("KN00000002")}));
    // The hook refers to the local list and the registration outlives the test, so both entries
    // must go before the function ends.
    UnRegisterFrameClassHooks(QStringLiteral("TFRAME_Kundenstammdaten_OstraDevCtrl"));
    UnRegisterClass(QStringLiteral("TFRAME_Kundenstammdaten_OstraDevCtrl"));
}

TEST_F(MainWindowTest, ClosingAsksTheFramesOfEveryLocation)
{
    login();
    TTestFrame* first = openRecord(QStringLiteral("A"));
    login(2, QStringLiteral("Nordstadt"));
    TTestFrame* second = openRecord(QStringLiteral("B"));

    // No question without QuestCloseApp; a frame at the inactive location refuses.
    first->AllowClose = false;
    // Closing fails as soon as one frame refuses, yet the frames of both locations have been asked
    // exactly once.
    EXPECT_FALSE(window->FormCloseQuery());
    EXPECT_EQ(first->Calls, QStringList{QStringLiteral("CanFrameClose")});
    EXPECT_EQ(second->Calls, QStringList{QStringLiteral("CanFrameClose")});
    // The refusing frame is shown at its location.
    EXPECT_EQ(window->ActiveStandortID(), 1);
    // Location 2 was active before the query; the refusal brings location 1 and its frame back, so
    // the user sees what blocks the closing.
    EXPECT_EQ(window->ActiveFrame(), first);

    first->AllowClose = true;
    EXPECT_TRUE(window->FormCloseQuery());

    // With the question, No leaves every frame alone.
    first->Calls.clear();
    window->FQuestOnAppClose = true;
    // Answers are added just before the action that uses them: first No, which ends the attempt
    // before any frame is asked, then Yes, which raises the counter to 1.
    ScriptedDialogs dialogs;
    dialogs.Answer(mrNo, mtConfirmation, "Programm beenden?");
    window->Action_Programmende->trigger();
    EXPECT_EQ(terminations, 0);
    EXPECT_TRUE(first->Calls.isEmpty());
    dialogs.Answer(mrYes, "Programm beenden?");
    window->Action_Programmende->trigger();
    EXPECT_EQ(terminations, 1);

    // While the login dialog is open the program ends without asking.
    window->LoginDialogExists = [] { return true; };
    window->Action_Programmende->trigger();
    EXPECT_EQ(terminations, 2);
}

TEST_F(MainWindowTest, SwitchingLocationsSavesAndRestoresTheirViews)
{
    login();
    // Panels are found by object name within a location, so both locations can own a
    // Form_InfoPanel without a clash.
    auto* panel1 = new QWidget;
    panel1->setObjectName(QStringLiteral("Form_InfoPanel"));
    window->OstraDevStandorte->FActiveStandort()->InsertComponent(panel1);
    panel1->show();
    TTestFrame* a = openRecord(QStringLiteral("A"));
    openRecord(QStringLiteral("B"));
    // Gives the node a new text and new pictures. Both must survive the round trip, which is why
    // 5, the first of the pair, is read back later.
    window->ActiveFrameManager()->ChangeFrameNavNode(a, {5, 4}, QStringLiteral("Kunde - Muster, Max"));
    // B was opened last and lies in front. Moving A forward makes sure that the switch back
    // restores the remembered frame and not simply the newest.
    window->ActiveFrameManager()->FrameToFront(a);

    EXPECT_FALSE(window->TabSet_Standorte->TabItem(0)->Symbol().isNull());

    login(2, QStringLiteral("Nordstadt"));
    EXPECT_EQ(window->TabSet_Standorte->TabItems(),
              (QStringList{QStringLiteral(" Zentrale "), QStringLiteral(" Nordstadt ")}));
    EXPECT_EQ(window->TabSet_Standorte->TabIndex(), 1);
    // Only the selected tab shows the house.
    EXPECT_TRUE(window->TabSet_Standorte->TabItem(0)->Symbol().isNull());
    EXPECT_FALSE(window->TabSet_Standorte->TabItem(1)->Symbol().isNull());
    EXPECT_EQ(window->Node_ActiveFrames->text(0), QStringLiteral("Aktive Vorgänge (0)"));
    EXPECT_FALSE(a->isVisibleTo(window->Panel_Bereich));
    EXPECT_FALSE(panel1->isVisible());
    // The progress window is gone and the main window enabled again by the time the switch
    // returns.
    EXPECT_EQ(FORM_Progress(), nullptr);
    EXPECT_TRUE(window->isEnabled());

    auto* panel2 = new QWidget;
    panel2->setObjectName(QStringLiteral("Form_InfoPanel"));
    window->OstraDevStandorte->FActiveStandort()->InsertComponent(panel2);
    TTestFrame* c = openRecord(QStringLiteral("C"));
    EXPECT_EQ(activeNodes(), QStringList{QStringLiteral("Kunde - C")});

    // Back by a tab click: the first location's frames and nodes come back as they were.
    bool allow = true;
    // The second argument is passed by reference, so it needs a variable.
    window->TabSet_StandorteChange(0, allow);
    EXPECT_EQ(window->ActiveStandortID(), 1);
    EXPECT_EQ(activeNodes(),
              (QStringList{QStringLiteral("Kunde - Muster, Max"), QStringLiteral("Kunde - B")}));
    EXPECT_EQ(window->Node_ActiveFrames->text(0), QStringLiteral("Aktive Vorgänge (2)"));
    EXPECT_EQ(NavNodeImageIndex(window->Node_ActiveFrames->child(0)), 5);
    EXPECT_EQ(window->ActiveFrame(), a);
    EXPECT_TRUE(a->isVisibleTo(window->Panel_Bereich));
    EXPECT_FALSE(c->isVisibleTo(window->Panel_Bereich));
    EXPECT_TRUE(panel1->isVisible());
    EXPECT_FALSE(panel2->isVisible());

    // A node brings its frame to front.
    NavNodeAction(window->Node_ActiveFrames->child(1))->trigger();
    // The node at position 1 belongs to B, so the active frame changes from A to B.
    EXPECT_EQ(window->ActiveFrame()->objectName(), QStringLiteral("B"));

    // Choosing the active location again reloads its view without duplicating nodes.
    login(1, QStringLiteral("Zentrale"));
    EXPECT_EQ(activeNodes(),
              (QStringList{QStringLiteral("Kunde - Muster, Max"), QStringLiteral("Kunde - B")}));

    window->TabSet_StandorteChange(1, allow);
    EXPECT_EQ(activeNodes(), QStringList{QStringLiteral("Kunde - C")});
    EXPECT_EQ(window->ActiveFrame(), c);

    // Closing a frame recounts the root.
    c->Close();
    // Frame C was the single record of location 2, so the count drops from 1 to 0.
    EXPECT_EQ(window->Node_ActiveFrames->text(0), QStringLiteral("Aktive Vorgänge (0)"));
}

// An info panel whose hiding fails, as a broken module's panel may.
class FailingPanel : public QWidget
{
public:
    // Off at first, so that the panel takes part in ordinary switches until a test turns the
    // failure on.
    bool fail = false;
    void setVisible(bool visible) override
    {
        // Hiding alone throws. Showing still works, which lets the location with this panel be
        // loaded first.
        if (fail && !visible)
            throw Exception(QStringLiteral("Infopanel defekt"));
        QWidget::setVisible(visible);
    }
};

TEST_F(MainWindowTest, AFailedSwitchStillClosesTheProgressAndFreesTheWindow)
{
    login();
    auto* panel = new FailingPanel;
    panel->setObjectName(QStringLiteral("Form_InfoPanel"));
    window->OstraDevStandorte->FActiveStandort()->InsertComponent(panel);
    openRecord(QStringLiteral("A"));
    login(2, QStringLiteral("Nordstadt"));
    TTestFrame* b = openRecord(QStringLiteral("B"));

    // Back to the first location, then to the second again while the first one's panel fails.
    bool allow = true;
    window->TabSet_StandorteChange(0, allow);
    panel->fail = true;
    // The exception reaches the caller, but the switch is complete all the same: the checks below
    // find location 2 active with its frame B in front and the loading state ended.
    EXPECT_THROW(window->TabSet_StandorteChange(1, allow), Exception);
    EXPECT_EQ(FORM_Progress(), nullptr);
    EXPECT_TRUE(window->isEnabled());
    EXPECT_EQ(window->ActiveStandortID(), 2);
    EXPECT_EQ(window->ActiveFrame(), b);
    EXPECT_TRUE(b->isVisibleTo(window->Panel_Bereich));
    EXPECT_FALSE(window->OstraDevStandorte->FIsOnLoadAStandort());
    // Hiding works again from here on, so tearing down the window cannot run into the exception.
    panel->fail = false;
}

// Opening a frame starts the timer. A tick goes to the active frame and then stops the timer,
// unless the frame asks to keep it. The handler is called directly, so the test does not wait for
// real intervals.
TEST_F(MainWindowTest, TheActiveFrameTimerRunsOnlyForFramesThatWantIt)
{
    login();
    TTestFrame* frame = openRecord(QStringLiteral("A"));
    EXPECT_TRUE(window->Timer_ActiveFrame->isActive());
    window->Timer_ActiveFrameTimer();
    EXPECT_EQ(frame->TimerTicks, 1);
    EXPECT_FALSE(window->Timer_ActiveFrame->isActive());

    TTestFrame* polling = openRecord(QStringLiteral("B"));
    // Set after opening, which shows that the wish is read when a tick is handled and not when the
    // frame is shown.
    polling->KeepTimer = true;
    EXPECT_TRUE(window->Timer_ActiveFrame->isActive());
    window->Timer_ActiveFrameTimer();
    window->Timer_ActiveFrameTimer();
    EXPECT_EQ(polling->TimerTicks, 2);
    EXPECT_TRUE(window->Timer_ActiveFrame->isActive());
}

TEST_F(MainWindowTest, CustomerNames)
{
    login();
    // One customer per location. The second has a NULL suffix, which must vanish along with its
    // comma: "Nord, Eva" against "Muster, Max, Dr.".
    Conn().ExecSQL(
        QStringLiteral("INSERT INTO tab_kunden (Kunden_ID, StandortID, Name_1, Name_2, Namenszusatz) VALUES "
                       "('KN00000001', 1, 'Max', 'Muster', 'Dr.'), ('KN00000002', 2, 'Eva', 'Nord', NULL)"));
    // Location 0 stands for the active one, here 1. The same 0 therefore finds nothing for
    // KN00000002, which belongs to location 2.
    EXPECT_EQ(window->GetKundename(QStringLiteral("KN00000001"), 0), QStringLiteral("Muster, Max, Dr."));
    EXPECT_EQ(window->GetKundename(QStringLiteral("KN00000002"), 2), QStringLiteral("Nord, Eva"));
    EXPECT_EQ(window->GetKundename(QStringLiteral("KN00000002"), 0), QString());
    EXPECT_EQ(window->GetKundename(QStringLiteral("KN00000009"), 1), QString());
    // Nine characters instead of ten count as a malformed ID and give the error text, while a
    // well-formed ID without a record gives an empty name.
    EXPECT_EQ(window->GetKundename(QStringLiteral("KN0000001"), 1), QStringLiteral("!Interner Fehler!"));
    // The quote keeps the length at ten, so the ID gets past the length check. It must give an
    // empty name and not break the query.
    EXPECT_EQ(window->GetKundename(QStringLiteral("KN000000'1"), 1), QString());
}

// Until check-in is built, a customer handed to it (by "Kunden Einchecken" or a card) is told
// not to be checked in, and nothing pretends that a card was read.
TEST_F(MainWindowTest, CheckInSaysItIsNotAvailableYet)
{
    login();
    // A local object, destroyed at the end of the test and so before TearDown releases its window.
    TCheckInOutBase checkIn(window.get());
    ScriptedDialogs dialogs;
    // One answer for each of the two calls below, since both show the same message.
    for (int i = 0; i < 2; ++i)
        dialogs.Answer(mrOk, mtInformation, "\"Kunden Einchecken\" ist noch nicht verfügbar!");
    EXPECT_FALSE(checkIn.CheckKunde(QStringLiteral("KN00000001"), NullDate));
    EXPECT_FALSE(checkIn.CheckKundeKVK(QStringLiteral("A123456789"), QStringLiteral("101234567"), NullDate));
    EXPECT_EQ(window->StatusText(0), QString());
}

// Logs in as the seeded administrator the way the login dialog does and saves a picture of the
// main window (to QV_SCREENSHOT when set).
TEST_F(MainWindowTest, LoginShowsTheLoginLocationWithTheStartPage)
{
    ASSERT_EQ(LoginCheck(QStringLiteral("admin"), QStringLiteral("admin"), 1), lrOK);
    TOstraBenutzerClass* user = LoggedInUser();
    // LoginCheck fills the object owned by the window, so the values set through this pointer show
    // up in the window's title.
    ASSERT_EQ(user, window->OstraBenutzerClass.get());
    user->str_DataBase = Params().Database;
    user->str_Server = QStringLiteral("localhost");

    // From here on the steps go through the interface, in this order: user ID, rights, location,
    // certificate, show.
    IMainWindow* mainWindow = window.get();
    QObject button;
    button.setObjectName(QStringLiteral("BitBtn_Login"));
    mainWindow->Widget()->setEnabled(false);
    mainWindow->Widget()->setEnabled(true);
    // Process-wide flag that SetUp had cleared; TearDown clears it again.
    SetShowMainForm(true);
    mainWindow->SetUserID(&button, user->i_BenutzerID);
    mainWindow->SetRightsAdministrationAllowed(user->b_istAdmin);
    ASSERT_TRUE(mainWindow->LoadStandort(1, QStringLiteral("Standort 1")));
    mainWindow->LoadDSigZertifikat();
    mainWindow->ShowAfterLogin();
    // The first show may complete only once events are processed. At most 20 rounds of up to 50 ms
    // bound the wait to about a second, so a missing show fails the assertion below and does not
    // hang.
    for (int i = 0; i < 20 && !window->FormShown(); ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(window->FormShown());
    // One more round lets pending layout events settle before geometry is compared and the picture
    // taken.
    QApplication::processEvents();

    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isEnabled());
    EXPECT_EQ(window->TabSet_Standorte->TabItems(), QStringList{QStringLiteral(" Standort 1 ")});
    EXPECT_TRUE(
        window->windowTitle().contains(QStringLiteral("Benutzer: admin - Standort: Standort 1  (SID: 1)")));
    ASSERT_NE(dynamic_cast<TFRAME_QuorvelNews*>(window->ActiveFrame()), nullptr);
    // The start page has to fill the area exactly, in the area's own coordinates.
    EXPECT_EQ(window->ActiveFrame()->geometry(), window->Panel_Bereich->rect());

    const QPixmap picture = window->grab();
    EXPECT_FALSE(picture.isNull());
    // Without the variable the picture lands in the temporary directory and is deleted with it.
    const QString target =
        qEnvironmentVariable("QV_SCREENSHOT", dir.filePath(QStringLiteral("mainwindow.png")));
    EXPECT_TRUE(picture.save(target, "PNG"));
}

} // namespace
