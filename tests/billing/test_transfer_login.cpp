#include "billing/transfer/form_dlg_abrechnung_rechenzentrum_login.h"
#include "billing/transfer/rechenzentrum.h"
#include "billing/transfer/sftplogin.h"
#include "core/data/functions_global.h"
#include "platform/statusbar.h"
#include "support/scripteddialogs.h"
#include "support/whenmodal.h"

#include <QCheckBox>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using TLoginDialog = TForm_DLG_ABRECHNUNG_Rechenzentrum_LOGIN;

QDomDocument loginData()
{
    QDomDocument document;
    document.setContent(
        QByteArray("<Zugangsdaten>"
                   "<Mandant IK=\"520000002\"><Zugang Name=\"K1\" Passwort=\"eins\"/></Mandant>"
                   "<Mandant IK=\"510000001\"><Zugang Name=\" K3 \" Passwort=\" drei \"/></Mandant>"
                   "<Mandant IK=\"530000003\"><Zugang Name=\"K2\" Passwort=\"zwei\"/></Mandant>"
                   "<Mandant IK=\"510000001\"><Zugang Name=\"K4\" Passwort=\"vier\"/></Mandant>"
                   "</Zugangsdaten>"));
    return document;
}

// Types into the focused control as a user does and presses the login button.
void typeAndLogin(TLoginDialog& dialog, const QString& name, const QString& password)
{
    if (!name.isEmpty()) {
        dialog.Edit_Benutzername->setFocus();
        QTest::keyClicks(dialog.focusWidget(), name);
    }
    if (!password.isEmpty()) {
        dialog.Edit_Passwort->setFocus();
        QTest::keyClicks(dialog.focusWidget(), password);
    }
    QTest::mouseClick(dialog.Button_Anmelden, Qt::LeftButton);
}

} // namespace

TEST(TransferLoginDialog, ShowsTheCentresLabelsAndContactLines)
{
    TRechenzentrumSettings arni = LoadRechenzentrumSettings(arARNI);
    arni.Telefon = QStringLiteral("0341 123456");
    arni.Webseite = QStringLiteral("www.arni.example");
    arni.EMail = QStringLiteral("abrechnung@arni.example");
    ASSERT_TRUE(SaveRechenzentrumSettings(arARNI, arni));
    struct Case
    {
        TAbrechnungszentrum centre;
        QString caption, user, password;
        bool box;
    } cases[] = {
        {arSRZH, QStringLiteral("Anmeldedaten für NOVENTI HealthCare GmbH - SRZH"),
         QStringLiteral("Kundennummer"), QStringLiteral("Zugangscode"), false},
        {arASBremen, QStringLiteral("Anmeldedaten für die AS-Bremen"), QStringLiteral("Kundennummer"),
         QStringLiteral("Passwort"), true},
        {arARNI, QStringLiteral("Anmeldedaten für die ARNI"), QStringLiteral("Kundennummer"),
         QStringLiteral("Passwort"), true},
        {arDVZGera, QStringLiteral("Anmeldedaten für DVZ Gera GmbH"), QStringLiteral("Kundennummer"),
         QStringLiteral("Passwort"), true},
    };
    for (const Case& c : cases) {
        TLoginDialog dialog;
        dialog.Abrechnungszentrum = c.centre;
        dialog.BrandRZData(c.centre);
        EXPECT_EQ(dialog.windowTitle(), c.caption);
        EXPECT_EQ(dialog.Label_Benutzername->text(), c.user);
        EXPECT_EQ(dialog.Label_Passwort->text(), c.password);
        EXPECT_EQ(dialog.CheckBox_TransferVO->isEnabled(), c.box) << c.caption.toStdString();
        EXPECT_FALSE(dialog.CheckBox_TransferVO->isChecked());
        EXPECT_EQ(dialog.Edit_Passwort->echoMode(), QLineEdit::Password);
    }
    TLoginDialog dialog;
    dialog.BrandRZData(arARNI);
    EXPECT_EQ(dialog.Label_RZ_Tel->text(), QStringLiteral("0341 123456"));
    EXPECT_EQ(dialog.Label_RZ_Webseite->text(), QStringLiteral("www.arni.example"));
    EXPECT_EQ(dialog.Label_RZ_EMail->text(), QStringLiteral("abrechnung@arni.example"));
}

// The SFTP centres' login needs no connection: it closes with OK once name and password are
// typed, and the typed data are matched against the centre's login data.
TEST(TransferLoginDialog, SftpLoginClosesOnceNameAndPasswordAreTyped)
{
    ScriptedDialogs dialogs;
    const QDomDocument data = loginData();
    bool stayedOpen = false;
    QString hint;
    WhenModal<TLoginDialog>([&](TLoginDialog& dialog) {
        EXPECT_TRUE(dialog.CheckBox_TransferVO->isChecked());
        typeAndLogin(dialog, QStringLiteral("K3"), QString());
        stayedOpen = dialog.isVisible();
        hint = dialog.StatusBar1->Panels()[0].Text();
        typeAndLogin(dialog, QString(), QStringLiteral("drei"));
    });
    const TSftpLogin login = CheckLoginData(&data, arARNI, QStringLiteral("510000001"), 2);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(hint, QStringLiteral("Bitte Kundennummer und Passwort eingeben"));
    EXPECT_TRUE(login.Matched);
    EXPECT_EQ(login.Kunden_ID, QStringLiteral("K3"));
    EXPECT_TRUE(login.TransferVO);

    // The user's choice of the box is what the run gets.
    WhenModal<TLoginDialog>([&](TLoginDialog& dialog) {
        EXPECT_FALSE(dialog.CheckBox_TransferVO->isChecked());
        QTest::mouseClick(dialog.CheckBox_TransferVO, Qt::LeftButton, {},
                          QPoint(4, dialog.CheckBox_TransferVO->height() / 2));
        typeAndLogin(dialog, QStringLiteral("K2"), QStringLiteral("zwei"));
    });
    const TSftpLogin chosen = CheckLoginData(&data, arDVZGera, QStringLiteral("530000003"), 0);
    EXPECT_TRUE(chosen.Matched);
    EXPECT_TRUE(chosen.TransferVO);

    WhenModal<TLoginDialog>(
        [](TLoginDialog& dialog) { QTest::mouseClick(dialog.Button_Abort, Qt::LeftButton); });
    EXPECT_FALSE(CheckLoginData(&data, arARNI, QStringLiteral("510000001"), 0).Matched);
    // Without the centre's login data there is nothing to match against: no dialog at all.
    EXPECT_FALSE(CheckLoginData(nullptr, arARNI, QStringLiteral("510000001"), 0).Matched);
}

// Credentials are matched only against the run's IK; a mismatch is told to the developer by the
// typed name, never by the typed password.
TEST(TransferLoginDialog, AFailedMatchNamesTheUserNeverThePassword)
{
    const QString marker = DevMarkerFileName();
    QDir().mkpath(QFileInfo(marker).absolutePath());
    QFile(marker).open(QIODevice::WriteOnly);
    const QDomDocument data = loginData();
    ScriptedDialogs dialogs;
    // Both Mandants of the IK differ from what was typed.
    dialogs.Answer(mrOk, "K2").Answer(mrOk, "K2");
    EXPECT_EQ(
        MatchLoginData(data, QStringLiteral("510000001"), QStringLiteral("K2"), QStringLiteral("Geheim!42")),
        std::nullopt);
    ASSERT_EQ(dialogs.ShownDialogs().size(), 2u);
    for (const auto& shown : dialogs.ShownDialogs())
        EXPECT_FALSE(shown.Text.contains(QStringLiteral("Geheim!42"))) << shown.Text.toStdString();
    // Name and password of another IK's Mandant do not log in for this IK.
    EXPECT_EQ(MatchLoginData(data, QStringLiteral("999999999"), QStringLiteral("K1"), QStringLiteral("eins")),
              std::nullopt);
    EXPECT_EQ(MatchLoginData(data, QStringLiteral("520000002"), QStringLiteral("K1"), QStringLiteral("eins")),
              QStringLiteral("K1"));
    // The second Mandant of an IK is tried when the first does not match.
    dialogs.Answer(mrOk, "K4");
    EXPECT_EQ(MatchLoginData(data, QStringLiteral("510000001"), QStringLiteral("K4"), QStringLiteral("vier")),
              QStringLiteral("K4"));
}
