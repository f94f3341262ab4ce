// The login brings a database of an earlier version up to date before it checks the user, and
// keeps the dialog open on a database the program may not work on.
#include "core/data/dm.h"
#include "core/startup/form_login.h"
#include "core/startup/schemaupgrade.h"
#include "support/dbfixture.h"
#include "support/scripteddialogs.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include "loginfixture.h"

namespace {

class LoginUpgradeTest : public LoginTest
{
protected:
    void login(TFORM_LOGIN& form)
    {
        form.StatusWaits = false;
        form.Timer_ConnectDBTimer();
        form.ComboBox_Standort->setCurrentIndex(0);
        form.Edit_Benutzername->setText(QStringLiteral("admin"));
        form.Edit_Passwort->setText(QStringLiteral("admin"));
        // The status line as each statement of the login is sent.
        const auto before = DM->ADOConnection.BeforeStatement;
        DM->ADOConnection.BeforeStatement = [this, &form, before] {
            if (said.isEmpty() || said.constLast() != form.StatusText())
                said << form.StatusText();
            if (before)
                before();
        };
        form.BitBtn_Login->click();
        DM->ADOConnection.BeforeStatement = before;
    }

    static int version()
    {
        return Conn().SelectValue(QStringLiteral("SELECT MAX(Version) FROM systab_schema")).toInt();
    }

    QStringList said;
};

// A database without the record and without the index of the typed insurer filter: the login
// runs every step, saying so in its status line, and goes on.
TEST_F(LoginUpgradeTest, AnEarlierDatabaseIsBroughtUpToDateBeforeTheUserIsChecked)
{
    StoreConnection(QStringLiteral("Praxis"), true);
    Conn().ExecSQL(QStringLiteral("DELETE FROM systab_schema"));
    Conn().ExecSQL(QStringLiteral("ALTER TABLE tab_kundendaten_kvk DROP INDEX ix_kk_nummer_standortid"));
    TFORM_LOGIN form;
    login(form);
    EXPECT_EQ(form.result(), mrOk);
    EXPECT_EQ(version(), ProgramSchemaVersion());
    EXPECT_EQ(Conn()
                  .SelectValue(
                      QStringLiteral("SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA "
                                     "= DATABASE() AND INDEX_NAME = 'ix_kk_nummer_standortid'"))
                  .toInt(),
              2);
    const QString last = QStringLiteral("Datenbank wird aktualisiert (Schritt %1 von %1): %2...")
                             .arg(ProgramSchemaVersion())
                             .arg(SchemaSteps().constLast().Description);
    const auto at = said.indexOf(last);
    ASSERT_GE(at, 0) << said.join(QLatin1Char('\n')).toStdString();
    EXPECT_LT(at, said.indexOf(QStringLiteral("Prüfe Benutzerdaten...")));
    EXPECT_TRUE(said.contains(QStringLiteral("Datenbank wird aktualisiert (Schritt 1 von %1): %2...")
                                  .arg(ProgramSchemaVersion())
                                  .arg(SchemaSteps().constFirst().Description)));
}

// A database a newer program has brought further: the message, the dialog stays, nobody is
// checked and nothing is changed.
TEST_F(LoginUpgradeTest, ADatabaseNewerThanTheProgramKeepsTheDialogOpen)
{
    StoreConnection(QStringLiteral("Praxis"), true);
    const int newer = ProgramSchemaVersion() + 1;
    Conn().ExecSQL(
        QStringLiteral("INSERT INTO systab_schema (Version, Bezeichnung) VALUES (%1, 'Neuer')").arg(newer));
    ScriptedDialogs dialogs;
    dialogs.Answer(
        mrOk, mtError,
        QStringLiteral("Die Datenbank „%1“ hat den Stand %2 und wurde von einer neueren Programmversion "
                       "eingerichtet; diese Programmversion kennt nur den Stand %3.\n\nMit dieser "
                       "Programmversion kann nicht an der Datenbank gearbeitet werden. Bitte installieren "
                       "Sie die aktuelle Programmversion.")
            .arg(Params().Database)
            .arg(newer)
            .arg(ProgramSchemaVersion()));
    TFORM_LOGIN form;
    login(form);
    dialogs.VerifyAllUsed();
    EXPECT_NE(form.result(), mrOk);
    EXPECT_EQ(form.StatusText(), QStringLiteral("Die Datenbank passt nicht zu dieser Programmversion..."));
    EXPECT_FALSE(said.contains(QStringLiteral("Prüfe Benutzerdaten...")));
    EXPECT_TRUE(window.calls.isEmpty());
    EXPECT_TRUE(services.calls.isEmpty());
    EXPECT_FALSE(window.Widget()->isEnabled());
    EXPECT_EQ(version(), newer);
}

// Another workstation's open transaction on the visits (a billing run that has read them) holds off
// the upgrade at the login: within seconds the login says so and stays open, with nothing recorded;
// once the transaction has ended, the next login brings the database up to date.
TEST_F(LoginUpgradeTest, AnUpgradeBehindAnotherWorkstationsTransactionIsRefusedWithinSeconds)
{
    StoreConnection(QStringLiteral("Praxis"), true);
    // The step that locks the visits to make their triggers again comes next.
    const int before = 5;
    Conn().ExecSQL(QStringLiteral("DELETE FROM systab_schema"));
    Conn().ExecSQL(
        QStringLiteral("INSERT INTO systab_schema (Version, Bezeichnung) VALUES (%1, 'Vorher')").arg(before));
    TConnection billing;
    billing.Open(Params());
    billing.ExecSQL(QStringLiteral("START TRANSACTION"));
    billing.Select(QStringLiteral("SELECT COUNT(*) FROM tab_besuchsverlauf"));
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(
            mrOk, mtError,
            QStringLiteral(
                "Die Datenbank „%1“ hat den Stand %2 und muss für diese Programmversion auf den Stand "
                "%3 gebracht werden.\n\nDer Schritt „%4“ konnte nicht ausgeführt werden: An einem "
                "anderen Arbeitsplatz wird gerade mit der Datenbank gearbeitet. Der Schritt wird beim "
                "nächsten Start wiederholt.\n\nBitte versuchen Sie es in einigen Augenblicken noch "
                "einmal.")
                .arg(Params().Database, QString::number(before), QString::number(ProgramSchemaVersion()),
                     SchemaSteps().at(before).Description));
        TFORM_LOGIN form;
        QElapsedTimer took;
        took.start();
        login(form);
        EXPECT_LT(took.elapsed(), 20000);
        dialogs.VerifyAllUsed();
        EXPECT_NE(form.result(), mrOk);
        EXPECT_EQ(form.StatusText(),
                  QStringLiteral("Die Datenbank wird gerade an einem anderen Arbeitsplatz bearbeitet..."));
        EXPECT_FALSE(said.contains(QStringLiteral("Prüfe Benutzerdaten...")));
        EXPECT_TRUE(window.calls.isEmpty());
        EXPECT_EQ(version(), before);
    }
    billing.ExecSQL(QStringLiteral("COMMIT"));
    TFORM_LOGIN again;
    login(again);
    EXPECT_EQ(again.result(), mrOk);
    EXPECT_EQ(version(), ProgramSchemaVersion());
}

} // namespace
