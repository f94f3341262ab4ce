/*
 * Runs the login dialog against a test database and checks what a login leaves behind. The
 * LoginTest cases first prepare stored connections, users or environment variables, then build the
 * dialog and call its connect timer handler by hand, which fills the connection and location
 * combos. A login then runs through the daily steps recorded in services.calls and, if these
 * succeed, through the main window steps recorded in window.calls. Those two lists therefore show
 * how far an attempt got. The last test needs no database and looks only at the dialog's picture.
 */
#include "core/data/dm.h"
#include "core/data/dm_globallookup.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "core/mainwindow/mainwindowiface.h"
#include "core/startup/dailyrun.h"
#include "core/startup/dbconnections.h"
#include "core/startup/form_login.h"
#include "core/startup/registrysettings.h"
#include "core/startup/startup.h"
#include "platform/registry.h"
#include "support/dbfixture.h"
#include "support/scripteddialogs.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include "loginfixture.h"

// Follows one successful login from the prefilled fields to the opened main window, so it is the
// place to look up the expected order of all steps.
TEST_F(LoginTest, DevelopFileFillsTheFieldsAndEnterInThePasswordLogsIn)
{
    // Has to come before the dialog is built: both fields are checked right after construction,
    // before the timer handler has run.
    WriteDevelopLogin(QStringLiteral("admin"), QStringLiteral("admin"));
    StoreConnection(QStringLiteral("Praxis"), true);
    WriteRegString(QString(), QStringLiteral("StandortID"), QStringLiteral("1"));

    TFORM_LOGIN login;
    login.StatusWaits = false;
    EXPECT_EQ(login.Edit_Benutzername->text(), QStringLiteral("admin"));
    EXPECT_EQ(login.Edit_Passwort->text(), QStringLiteral("admin"));
    // Calling the handler directly avoids waiting for the event loop, so the combos can be checked
    // on the next lines.
    login.Timer_ConnectDBTimer();
    EXPECT_EQ(login.ComboBox_Mandant->currentText(), QStringLiteral("Praxis"));
    EXPECT_EQ(login.ComboBox_Standort->currentText(), QStringLiteral("Standort 1"));
    EXPECT_TRUE(login.BitBtn_Login->isEnabled());
    EXPECT_EQ(login.StatusText(), QStringLiteral("Warten auf Benutzereingabe..."));
    // The location list is already loaded here, yet the shared connection of DM is still closed.
    // It is expected open only after the login.
    EXPECT_FALSE(DM->ADOConnection.Connected());

    // sendEvent delivers the key synchronously, without a visible or focused window, so the whole
    // login has finished when it returns.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(login.Edit_Passwort, &enter);

    EXPECT_EQ(login.result(), mrOk);
    // Comparing whole lists checks the order as well as the names: a step that is missing,
    // repeated or moved fails the test.
    EXPECT_EQ(services.calls, (QStringList{QStringLiteral("EndetMitVO"), QStringLiteral("Laufzeit"),
                                           QStringLiteral("Batch"), QStringLiteral("FktVRE")}));
    EXPECT_TRUE(window.Widget()->isEnabled());
    EXPECT_EQ(window.calls,
              (QStringList{QStringLiteral("SetUserID BitBtn_Login 1"), QStringLiteral("Rights 1"),
                           QStringLiteral("LoadStandort 1 Standort 1"), QStringLiteral("DSig")}));
    EXPECT_TRUE(ShowMainForm());
    EXPECT_TRUE(DM->ADOConnection.Connected());
    EXPECT_TRUE(DM->Timer_AutoSelect->isActive());
    EXPECT_EQ(user.Benutzername(), QStringLiteral("admin"));
    EXPECT_EQ(user.DataBase(), Params().Database);
    // Checks only that a value was stored, not which one. The test with the failing daily run
    // checks the opposite, that no such row exists.
    EXPECT_FALSE(Conn()
                     .SelectValue(QStringLiteral("SELECT value FROM systab_global_values WHERE name = "
                                                 "'VertraegeLaufzeitCheckDate'"))
                     .toString()
                     .isEmpty());
}

// The second click comes from inside the first daily step, so it is nested in the first login and
// not queued behind it. Without protection against this, the steps would start again within
// themselves.
TEST_F(LoginTest, SecondClickWhileALoginRunsDoesNothing)
{
    StoreConnection(QStringLiteral("Praxis"), true);
    TFORM_LOGIN login;
    login.StatusWaits = false;
    login.Timer_ConnectDBTimer();
    login.ComboBox_Standort->setCurrentIndex(0);
    login.Edit_Benutzername->setText(QStringLiteral("admin"));
    login.Edit_Passwort->setText(QStringLiteral("admin"));
    // The callback refers to the local dialog, so it must not be called after this test body ends.
    // click() has no effect on a disabled button, so the test passes whether the dialog disables
    // the button or ignores the second call.
    services.inEndetMitVO = [&] { login.BitBtn_Login->click(); };
    login.BitBtn_Login->click();
    EXPECT_EQ(login.result(), mrOk);
    EXPECT_EQ(services.calls.count(QStringLiteral("EndetMitVO")), 1);
    EXPECT_EQ(window.calls.count(QStringLiteral("LoadStandort 1 Standort 1")), 1);
}

// Each refusal gets a dialog of its own, so no typed text or selection carries over from the case
// before.
TEST_F(LoginTest, RefusalsKeepTheDialogOpenWithTheirMessage)
{
    StoreConnection(QStringLiteral("Praxis"), true);
    Conn().ExecSQL(QStringLiteral("INSERT INTO tab_standorte (Standort_ID, BezeichnungKurz, Bezeichnung, "
                                  "BezeichnungLang) VALUES (2, 'Nord', 'Nord', 'Nord')"));
    // The account is not locked, has been valid since 2000 and has the right password, which
    // leaves the location as the reason for refusing it. Its password is stored as an MD5 hash,
    // while the test types the plain text.
    Conn().ExecSQL(
        QStringLiteral("INSERT INTO systab_benutzer (Benutzer_ID, Benutzername, Passwort, "
                       "Benutzergruppen_ID, IstAdmin, Supervisor, "
                       "gesperrt, gueltig_von) VALUES (7, 'hans', MD5('pw'), 1, 0, 0, 0, '2000-01-01')"));
    // Grants location 1 only. Choosing Nord, which is location 2, must therefore be refused
    // although the name and password match.
    Conn().ExecSQL(
        QStringLiteral("INSERT INTO systab_benutzer_standorte (Benutzer_ID, Standort_ID) VALUES (7, 1)"));

    // One refused attempt: what is entered and which message must appear. The name, password and
    // location are converted with QLatin1String, so they should stay plain ASCII; the message does
    // not take that route and may contain umlauts.
    struct Case
    {
        const char* name;
        const char* password;
        const char* standort;
        TMsgDlgType type;
        const char* message;
    };
    const Case cases[] = {
        {"admin", "falsch", "Standort 1", mtInformation, "Fehlerhafte Logindaten!"},
        {"hans", "pw", "Nord", mtCustom, "Sie haben keine Zugriffsberechtigung für den Standort Nord!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TFORM_LOGIN login;
        login.StatusWaits = false;
        login.Timer_ConnectDBTimer();
        login.ComboBox_Standort->setCurrentText(QLatin1String(c.standort));
        login.Edit_Benutzername->setText(QLatin1String(c.name));
        login.Edit_Passwort->setText(QLatin1String(c.password));
        // The answer has to be scripted before the click, because the message box opens while
        // click() is still running.
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, c.type, c.message);
        login.BitBtn_Login->click();
        EXPECT_NE(login.result(), mrOk);
        EXPECT_EQ(login.Edit_Passwort->text(), QLatin1String(c.password));
        EXPECT_TRUE(window.calls.isEmpty());
        EXPECT_TRUE(services.calls.isEmpty());
        EXPECT_FALSE(window.Widget()->isEnabled());
    }

    TFORM_LOGIN login;
    login.StatusWaits = false;
    login.Timer_ConnectDBTimer();
    // Index -1 removes whatever the timer handler selected. No name or password is entered here,
    // yet the message expected is the one about the location.
    login.ComboBox_Standort->setCurrentIndex(-1);
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, "Kein Standort ausgewählt!");
    login.BitBtn_Login->click();
    EXPECT_NE(login.result(), mrOk);
}

// On the first start nothing is stored: the only location is chosen, so the administrator's typed
// name and password log in at once; of two locations neither is chosen for the user.
TEST_F(LoginTest, OnTheFirstStartTheOnlyLocationIsChosen)
{
    // These variables lead the dialog to the test server without a stored connection. They apply
    // to the whole process, so they also affect dialogs built later while they stay set.
    qputenv("QV_DB_SOCKET", Params().Socket.toUtf8());
    qputenv("QV_DB_NAME", Params().Database.toUtf8());
    // Two locations first: a login stores the location it chose.
    for (const bool second : {true, false}) {
        SCOPED_TRACE(second ? "two locations" : "one location");
        // The first pass adds location 2 and expects a refusal; the second deletes it, leaves
        // location 1 alone and expects a login.
        Conn().ExecSQL(
            second ? QStringLiteral("INSERT INTO tab_standorte (Standort_ID, BezeichnungKurz, "
                                    "Bezeichnung, BezeichnungLang) VALUES (2, 'Nord', 'Nord', 'Nord')")
                   : QStringLiteral("DELETE FROM tab_standorte WHERE Standort_ID = 2"));
        TFORM_LOGIN login;
        login.StatusWaits = false;
        login.Timer_ConnectDBTimer();
        EXPECT_EQ(login.ComboBox_Standort->currentText(), second ? QString() : QStringLiteral("Standort 1"));
        // Typed keys are added to what a field already holds, so logging in with exactly "admin"
        // also depends on both fields starting out empty.
        QTest::keyClicks(login.Edit_Benutzername, QStringLiteral("admin"));
        QTest::keyClicks(login.Edit_Passwort, QStringLiteral("admin"));
        ScriptedDialogs dialogs;
        if (second)
            dialogs.Answer(mrOk, "Kein Standort ausgewählt!");
        QTest::mouseClick(login.BitBtn_Login, Qt::LeftButton);
        // Makes sure the first pass really showed its message; in the second pass nothing was
        // scripted.
        dialogs.VerifyAllUsed();
        EXPECT_EQ(login.result() == mrOk, !second);
        EXPECT_EQ(window.calls.contains(QStringLiteral("LoadStandort 1 Standort 1")), !second);
        // The recorder outlives the dialog of each pass, so its list is emptied to keep one pass
        // from counting for the next.
        window.calls.clear();
    }
}

// Here the daily run succeeds and a main window step fails. By then the user has already been
// handed to the window, so the test also checks that the window is disabled, the main form is not
// released and the timer is not running.
TEST_F(LoginTest, FailureOfALaterStepTellsTheUserWhy)
{
    StoreConnection(QStringLiteral("Praxis"), true);
    window.failLoadStandort = true;
    TFORM_LOGIN login;
    login.StatusWaits = false;
    login.Timer_ConnectDBTimer();
    login.ComboBox_Standort->setCurrentIndex(0);
    login.Edit_Benutzername->setText(QStringLiteral("admin"));
    login.Edit_Passwort->setText(QStringLiteral("admin"));
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, mtError, "Die Anmeldung ist fehlgeschlagen:\r\n\r\nStandort gesperrt");
    login.BitBtn_Login->click();
    EXPECT_NE(login.result(), mrOk);
    EXPECT_EQ(login.StatusText(), QStringLiteral("Unbekannter Fehler bei der Anmeldung..."));
    // Nothing is left half logged in.
    EXPECT_FALSE(window.Widget()->isEnabled());
    EXPECT_FALSE(ShowMainForm());
    EXPECT_FALSE(DM->Timer_AutoSelect->isActive());
}

TEST_F(LoginTest, ErrorOfTheDailyRunKeepsTheDialogOpenAndTheDateUnstored)
{
    StoreConnection(QStringLiteral("Praxis"), true);
    // Thrown in the first daily step, so the window steps are never reached. The expected message
    // is the bare database text, without the introduction that the failing location load gets.
    services.inEndetMitVO = [] { throw EDatabaseError(QStringLiteral("Vertragsfehler"), 1054); };
    TFORM_LOGIN login;
    login.StatusWaits = false;
    login.Timer_ConnectDBTimer();
    login.ComboBox_Standort->setCurrentIndex(0);
    login.Edit_Benutzername->setText(QStringLiteral("admin"));
    login.Edit_Passwort->setText(QStringLiteral("admin"));
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, mtError, "Vertragsfehler");
    login.BitBtn_Login->click();
    EXPECT_NE(login.result(), mrOk);
    EXPECT_TRUE(window.calls.isEmpty());
    // Counts rows instead of reading the value: 0 converts to false, while even a row with an
    // empty value would give 1 and fail.
    EXPECT_FALSE(Conn()
                     .SelectValue(QStringLiteral("SELECT COUNT(*) FROM systab_global_values WHERE name = "
                                                 "'VertraegeLaufzeitCheckDate'"))
                     .toBool());
}

// The order of the blocks matters: the first needs the environment variables unset, and the third
// shows that stored connections take precedence over the private server offered in the second.
TEST_F(LoginTest, ConnectionComboShowsTheStoreAndItsFailures)
{
    // Nothing stored and no private server: the red placeholder, the login controls stay off.
    {
        TFORM_LOGIN login;
        login.StatusWaits = false;
        login.Timer_ConnectDBTimer();
        // The placeholder is itself an entry, so an unconfigured combo counts 1 and not 0. Code
        // that tests for an empty list would miss this state.
        EXPECT_EQ(login.ComboBox_Mandant->count(), 1);
        EXPECT_EQ(login.ComboBox_Mandant->currentText(),
                  QStringLiteral("--- Keine Datenbank konfiguriert ---"));
        EXPECT_EQ(login.ComboBox_Mandant->palette().color(QPalette::Text), QColor(Qt::red));
        EXPECT_FALSE(login.BitBtn_Login->isEnabled());
        EXPECT_FALSE(login.Edit_Passwort->isEnabled());
    }
    // Without a stored connection the private server of this installation is offered.
    {
        qputenv("QV_DB_SOCKET", Params().Socket.toUtf8());
        qputenv("QV_DB_NAME", Params().Database.toUtf8());
        TFORM_LOGIN login;
        login.StatusWaits = false;
        login.Timer_ConnectDBTimer();
        EXPECT_EQ(login.ComboBox_Mandant->currentText(), QStringLiteral("Lokaler Server"));
        EXPECT_EQ(login.ComboBox_Standort->currentText(), QStringLiteral("Standort 1"));
        EXPECT_EQ(login.ComboBox_Standort->count(), 1);
        EXPECT_TRUE(login.BitBtn_Login->isEnabled());
        TDBConnectionDataArray stored;
        ParseQuorvelRegistryKey(stored);
        EXPECT_TRUE(stored.empty()); // never written to the store
    }
    // Two defaults: the later one in identifier order; an unreachable server keeps the controls off.
    {
        // Both connections point to a socket path that is not meant to exist, so connecting fails
        // whichever is chosen and only the combo text tells them apart.
        StoreConnection(QStringLiteral("Alpha"), true, QStringLiteral("/nirgends/mysqld.sock"));
        StoreConnection(QStringLiteral("beta"), true, QStringLiteral("/nirgends/mysqld.sock"));
        TFORM_LOGIN login;
        login.StatusWaits = false;
        login.Timer_ConnectDBTimer();
        EXPECT_EQ(login.ComboBox_Mandant->currentText(), QStringLiteral("beta"));
        EXPECT_EQ(login.StatusText(), QStringLiteral("Keine Verbindung zur Datenbank..."));
        EXPECT_FALSE(login.BitBtn_Login->isEnabled());
        EXPECT_FALSE(login.ComboBox_Standort->isEnabled());
    }
}

TEST(LoginPicture, TheTopOfTheDialogShowsTheProgramsBanner)
{
    TFORM_LOGIN login;
    ASSERT_NE(login.Image_Login, nullptr);
    EXPECT_EQ(login.Image_Login->objectName(), QStringLiteral("Image_Login"));
    // grab() renders the dialog without showing it. The coordinates below are image pixels, so
    // they match the dialog's own only at a device pixel ratio of 1.
    const QImage shot = login.grab().toImage();
    // Above the fields the picture is no blank white; it lies behind every other control.
    int coloured = 0;
    for (int y = 0; y < 120; y += 4)
        for (int x = 0; x < shot.width(); x += 4)
            coloured += shot.pixelColor(x, y) != QColor(Qt::white);
    // Every fourth pixel of the top 120 rows is sampled and more than half must not be white. At a
    // width of 400 that is 30 rows of 100 samples, so at least 1501 of 3000.
    EXPECT_GT(coloured, (120 / 4) * (shot.width() / 4) / 2);
    // Qt paints sibling widgets in the order of the child list, so index 0 puts the picture
    // beneath all the others.
    EXPECT_EQ(login.children().indexOf(login.Image_Login), 0);
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, 340), QColor(Qt::white));
}
