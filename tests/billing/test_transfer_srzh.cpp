/*
 * Opens sessions to a database server over TLS, first directly through OpenVerifiedTls and then
 * through the login dialog, and checks when a session is refused. One server is started for the
 * whole suite and shared through static members, while each test opens its own connections. The
 * cipher the server reports for a session is the proof that it is encrypted.
 */
#include "billing/transfer/form_dlg_abrechnung_rechenzentrum_login.h"
#include "billing/transfer/rechenzentrum.h"
#include "platform/connection.h"
#include "platform/connectiontls.h"
#include "srzhstandin.h"
#include "support/dbfixture.h"
#include "support/scripteddialogs.h"
#include "support/tlsdbserver.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString Kunde = QStringLiteral("K12345");
// The hash and the double quote must reach the server unchanged, or the login with this code
// fails.
const QString Zugangscode = QStringLiteral("Zugang#1\"x");

class SrzhConnection : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_server = new TlsDbServer;
        s_started = s_server->Start(QStringLiteral("extern_webservices"), Kunde, Zugangscode);
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    // The suite's start only records its result; asserting here stops each test before its body
    // runs against a server that is not there.
    void SetUp() override { ASSERT_TRUE(s_started) << s_server->Error().toStdString(); }

    static TlsDbServer* s_server;
    static bool s_started;
};

TlsDbServer* SrzhConnection::s_server = nullptr;
bool SrzhConnection::s_started = false;

QString sessionCipher(TConnection& c)
{
    // MySQL reports an empty value for a session without TLS. Column 0 is the variable's name,
    // column 1 its value.
    const TSqlRows rows = c.Select(QStringLiteral("SHOW SESSION STATUS LIKE 'Ssl_cipher'"));
    return rows.Rows.isEmpty() ? QString() : rows.Rows.first().value(1).toString();
}

} // namespace

// With the server check on, a session exists only over TLS to a server whose certificate the
// given authority signed.
TEST_F(SrzhConnection, TlsIsRequiredAndTheServerIsChecked)
{
    TConnection c;
    ASSERT_NO_THROW(OpenVerifiedTls(c, s_server->ClientParams()));
    EXPECT_FALSE(sessionCipher(c).isEmpty());
    c.Close();

    TConnectionParams otherAuthority = s_server->ClientParams();
    // Only the authority differs from the parameters that just worked, so the refusal comes from
    // the certificate check.
    otherAuthority.SslCa = s_server->OtherCaFile();
    EXPECT_THROW(OpenVerifiedTls(c, otherAuthority), EDatabaseError);
    EXPECT_FALSE(c.Connected());

    // A server that offers no TLS is refused; without the check the session would go on in plain.
    TConnectionParams plainServer = TestServerParams();
    plainServer.SslCa = s_server->CaFile();
    EXPECT_THROW(OpenVerifiedTls(c, plainServer), EDatabaseError);
    EXPECT_FALSE(c.Connected());
    // A plain Open with the same parameters succeeds, so the server was reachable and the missing
    // TLS caused the refusal.
    ASSERT_NO_THROW(c.Open(plainServer));
    EXPECT_TRUE(sessionCipher(c).isEmpty());
}

// The login dialog opens the centre's session from the installation's values and the typed
// access data; a refused login leaves the dialog open with the server's reason.
TEST_F(SrzhConnection, TheLoginDialogOpensTheCentresSession)
{
    const TRechenzentrumSettings s = PointSrzhAt(*s_server);
    EXPECT_EQ(s.Port, QStringLiteral("3306"));
    EXPECT_EQ(s.Datenbank, QStringLiteral("extern_webservices"));

    TConnection centre;
    TForm_DLG_ABRECHNUNG_Rechenzentrum_LOGIN dialog;
    dialog.Abrechnungszentrum = arSRZH;
    dialog.BrandRZData(arSRZH);
    dialog.AbrechnungszentrumConnection = &centre;
    dialog.Edit_Benutzername->setText(QStringLiteral(" ") + Kunde + QStringLiteral(" "));
    dialog.Edit_Passwort->setText(Zugangscode + QStringLiteral("wrong"));
    try {
        dialog.Login();
        ADD_FAILURE() << "a wrong access code logged in";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Fehler beim Verbindungsaufbau\n\r"))) << e.what();
        // The prefix has 31 characters including its two line-end characters, so more than 32
        // means a reason follows it.
        EXPECT_GT(e.Message().size(), 32);
    }
    EXPECT_FALSE(centre.Connected());
    EXPECT_EQ(dialog.result(), 0);

    // The blanks around the name and the code must be trimmed for this login to succeed.
    dialog.Edit_Passwort->setText(QStringLiteral("  ") + Zugangscode + QStringLiteral(" "));
    dialog.Login();
    EXPECT_EQ(dialog.result(), mrOk);
    ASSERT_TRUE(centre.Connected());
    EXPECT_EQ(centre.SelectValue(QStringLiteral("SELECT DATABASE()")).toString(),
              QStringLiteral("extern_webservices"));
    EXPECT_FALSE(sessionCipher(centre).isEmpty());
}
