// A billing run over an SFTP centre end to end: the case file reaches the centre before the run
// bills, and an upload that fails bills nothing and keeps the run folder.
#include "billing/billingrun.h"
#include "billing/casexml.h"
#include "billing/transfer/rechenzentrum.h"
#include "billing/transfer/transfermodules.h"
#include "billing/xmltransfer.h"
#include "billingfixture.h"
#include "support/sshtestserver.h"
#include "support/testfiles.h"
#include "test_sftpxmltransfer_support.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString Account = QStringLiteral("asb-konto");
const QString Password = QStringLiteral("Konto\"Passwort1");
const QString XmlName = QStringLiteral("ASB-IK123456789-240402093015.xml");

} // namespace

class SftpXmlRun : public BillingRunFixture
{
protected:
    void SetUp() override
    {
        BillingRunFixture::SetUp();
        ASSERT_TRUE(m_base.isValid());
        ASSERT_TRUE(m_server.Start(Account, Password)) << m_server.Error().toStdString();
        WriteTestFile(QDir(m_server.Root()).filePath(QStringLiteral("upload/login/logindata.xml")),
                      "<?xml version=\"1.0\"?><Zugangsdaten><Mandant IK=\"123456789\">"
                      "<Zugang Name=\"K4711\" Passwort=\"Login!42\"/></Mandant></Zugangsdaten>");
        TRechenzentrumSettings s = LoadRechenzentrumSettings(arASBremen, 2);
        s.Host = QStringLiteral("127.0.0.1");
        s.Port = QString::number(m_server.Port());
        s.Benutzer = Account;
        s.Passwort = Password;
        s.HostKey = m_server.HostKeySha256();
        ASSERT_TRUE(SaveRechenzentrumSettings(arASBremen, s, 2));
        RegisterXmlMethoden();
        RegisterTransferModules();
        SetXmlBasisOrdner(m_base.path());
        AddProvided(QStringLiteral("RR00000001"), {"2024-02-05", "2024-03-04"});
    }
    void TearDown() override
    {
        SetXmlTransferFactory({});
        BillingRunFixture::TearDown();
    }

    void run()
    {
        LoginAtASBremen(QStringLiteral("K4711"), QStringLiteral("Login!42"));
        TAbrechnungslauf L(&Conn());
        L.SetIK(QStringLiteral("123456789"));
        L.RezeptArtID = 1;
        L.BisDatum = EncodeDate(2024, 3, 31);
        L.AbrechnungsDateTime = EncodeDateTime(2024, 4, 2, 9, 30, 15, 0);
        L.RezeptIdListe = {Entry(QStringLiteral("RR00000001"))};
        L.OnHinweis = [this](const QString& Text) {
            m_hints += Text + QLatin1Char('\n');
            if (m_onHinweis)
                m_onHinweis(Text);
        };
        L.Ausfuehren(AbrMethodeASBremen);
    }

    // The run folders the run left below the centre's folder, and the ones at the centre.
    QStringList localRuns() const
    {
        return QDir(m_base.filePath(QStringLiteral("AS-Bremen")))
            .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }
    QString remoteCustomer() const { return QDir(m_server.Root()).filePath(QStringLiteral("upload/K4711")); }

    QTemporaryDir m_base;
    SshTestServer m_server;
    QString m_hints;
    std::function<void(const QString&)> m_onHinweis;
};

TEST_F(SftpXmlRun, TheRunBillsOnlyAfterItsCaseFileReachedTheCentre)
{
    HookedDialogs dialogs;
    QStringList rowsWhileSending;
    dialogs.OnMessage = [&](const TMessageRequest& request) {
        if (request.Text != QStringLiteral("Abrechnung erfolgreich übertragen!"))
            return;
        TConnection other;
        other.Open(Params());
        const TSqlRows rows =
            other.Select(QStringLiteral("SELECT Stufe FROM tab_rezepte_ar WHERE Rezept_ID='RR00000001'"));
        for (const QVariantList& r : rows.Rows)
            rowsWhileSending << r.value(0).toString();
    };
    dialogs.Answer(mrOk, mtInformation, QStringLiteral("Abrechnung erfolgreich übertragen!"));
    ASSERT_NO_THROW(run());
    dialogs.VerifyAllUsed();

    EXPECT_EQ(rowsWhileSending, QStringList{QStringLiteral("bereitTA")});
    ASSERT_EQ(Rows(QStringLiteral("RR00000001")).size(), 1);
    EXPECT_TRUE(Rows(QStringLiteral("RR00000001")).first().startsWith(QStringLiteral("TA|")))
        << Rows(QStringLiteral("RR00000001")).first().toStdString();
    const QStringList runs = localRuns();
    ASSERT_EQ(runs.size(), 1);
    const QByteArray sent =
        ReadTestFile(remoteCustomer() + QLatin1Char('/') + runs.first() + QLatin1Char('/') + XmlName);
    EXPECT_TRUE(sent.contains("Rezept-ID=")) << sent.toStdString();
    // The centre has the case file; the run removed its own copy once it had billed.
    EXPECT_FALSE(QFileInfo::exists(
        m_base.filePath(QStringLiteral("AS-Bremen/") + runs.first() + QLatin1Char('/') + XmlName)));
}

TEST_F(SftpXmlRun, AFailedUploadBillsNothingAndKeepsTheRunFolder)
{
    // When the transfer starts, a folder takes the place of the case file at the centre.
    m_onHinweis = [&](const QString& Text) {
        if (!Text.startsWith(QStringLiteral("Dateitransfer zur AS-Bremen wird gestartet")))
            return;
        for (const QString& run : QDir(remoteCustomer()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            QDir().mkpath(remoteCustomer() + QLatin1Char('/') + run + QLatin1Char('/') + XmlName);
    };
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, mtError, QStringLiteral("Übertragung der Abrechnung ist fehlgeschlagen"));
    ASSERT_NO_THROW(run());
    dialogs.VerifyAllUsed();

    EXPECT_EQ(Rows(QStringLiteral("RR00000001")), QStringList{QStringLiteral("bereitTA|2999-12-31|-|-|-|-")});
    const QStringList runs = localRuns();
    ASSERT_EQ(runs.size(), 1);
    const QString folder = m_base.filePath(QStringLiteral("AS-Bremen/") + runs.first()) + QLatin1Char('/');
    EXPECT_TRUE(ReadTestFile(folder + XmlName).contains("Rezept-ID="));
    EXPECT_TRUE(m_hints.contains(QDir::toNativeSeparators(folder))) << m_hints.toStdString();
}
