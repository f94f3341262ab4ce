// A billing run over an SFTP centre end to end: the case file reaches the centre before the run
// bills, the centre sees the run under its name and the user hears of the success only after the
// run has billed, and an upload or commit that fails bills nothing, keeps the run folder and
// leaves nothing at the centre.
#include "billing/billingrun.h"
#include "billing/casexml.h"
#include "billing/transfer/rechenzentrum.h"
#include "billing/transfer/sftptrans.h"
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

    void run(TConnection* Session = nullptr)
    {
        LoginAtASBremen(QStringLiteral("K4711"), QStringLiteral("Login!42"));
        TAbrechnungslauf L(Session ? Session : &Conn());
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
    QStringList remoteRuns() const
    {
        return QDir(remoteCustomer()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir m_base;
    SshTestServer m_server;
    QString m_hints;
    std::function<void(const QString&)> m_onHinweis;
};

TEST_F(SftpXmlRun, TheSuccessIsToldOnlyOnceTheRunIsBilledAndNamedAtTheCentre)
{
    // While the files go up, the centre has no run under its final name.
    QStringList atCentreWhileSending;
    m_onHinweis = [&](const QString& Text) {
        if (Text.startsWith(QStringLiteral("Dateitransfer zur AS-Bremen wird gestartet")))
            atCentreWhileSending = remoteRuns();
    };
    // When the success is told, the rows are billed and no longer held by the run.
    HookedDialogs dialogs;
    QStringList rowsAtSuccess, atCentreAtSuccess;
    dialogs.OnMessage = [&](const TMessageRequest& request) {
        if (request.Text != QStringLiteral("Abrechnung erfolgreich übertragen!"))
            return;
        TConnection other;
        other.Open(Params());
        other.ExecSQL(QStringLiteral("SET SESSION innodb_lock_wait_timeout=1"));
        other.ExecSQL(QStringLiteral("UPDATE tab_rezepte_ar SET Stufe=Stufe WHERE Rezept_ID='RR00000001'"));
        const TSqlRows rows =
            other.Select(QStringLiteral("SELECT Stufe FROM tab_rezepte_ar WHERE Rezept_ID='RR00000001'"));
        for (const QVariantList& r : rows.Rows)
            rowsAtSuccess << r.value(0).toString();
        atCentreAtSuccess = remoteRuns();
    };
    dialogs.Answer(mrOk, mtInformation, QStringLiteral("Abrechnung erfolgreich übertragen!"));
    ASSERT_NO_THROW(run());
    dialogs.VerifyAllUsed();

    const QStringList runs = localRuns();
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(atCentreWhileSending, QStringList{TSFTPTrans::PendingName(runs.first())});
    EXPECT_EQ(rowsAtSuccess, QStringList{QStringLiteral("TA")});
    EXPECT_EQ(atCentreAtSuccess, QStringList{runs.first()});
    ASSERT_EQ(Rows(QStringLiteral("RR00000001")).size(), 1);
    EXPECT_TRUE(Rows(QStringLiteral("RR00000001")).first().startsWith(QStringLiteral("TA|")))
        << Rows(QStringLiteral("RR00000001")).first().toStdString();
    const QByteArray sent =
        ReadTestFile(remoteCustomer() + QLatin1Char('/') + runs.first() + QLatin1Char('/') + XmlName);
    EXPECT_TRUE(sent.contains("Rezept-ID=")) << sent.toStdString();
    // The centre has the case file; the run removed its own copy once it had billed.
    EXPECT_FALSE(QFileInfo::exists(
        m_base.filePath(QStringLiteral("AS-Bremen/") + runs.first() + QLatin1Char('/') + XmlName)));
}

// The run's session ends while its files go up, so the commit that follows the upload fails:
// nothing is billed, and the centre has nothing under the run's name (nor anything else of it).
TEST_F(SftpXmlRun, ASessionLostBeforeTheCommitBillsNothingAndLeavesNothingAtTheCentre)
{
    TConnection session;
    session.Open(Params());
    const unsigned long thread = session.ThreadId();
    m_onHinweis = [&](const QString& Text) {
        if (Text.startsWith(QStringLiteral("Dateitransfer zur AS-Bremen wird gestartet")))
            Conn().ExecSQL(QStringLiteral("KILL %1").arg(thread));
    };
    ScriptedDialogs dialogs;
    QString error;
    try {
        run(&session);
    } catch (const Exception& e) {
        error = e.Message();
    }
    dialogs.VerifyAllUsed();
    EXPECT_FALSE(error.isEmpty());

    EXPECT_EQ(Rows(QStringLiteral("RR00000001")), QStringList{QStringLiteral("bereitTA|2999-12-31|-|-|-|-")});
    EXPECT_EQ(remoteRuns(), QStringList());
    const QStringList runs = localRuns();
    ASSERT_EQ(runs.size(), 1);
    const QString folder = m_base.filePath(QStringLiteral("AS-Bremen/") + runs.first()) + QLatin1Char('/');
    EXPECT_TRUE(ReadTestFile(folder + XmlName).contains("Rezept-ID="));
    EXPECT_TRUE(m_hints.contains(QDir::toNativeSeparators(folder))) << m_hints.toStdString();
}

// The run billed, but the centre refuses the run folder's name: the user is told which folder
// must be renamed there, by both its names, and the local run folder stays whole.
TEST_F(SftpXmlRun, ARefusedRenameAtTheCentreIsToldWithBothNames)
{
    m_onHinweis = [&](const QString& Text) {
        if (!Text.startsWith(QStringLiteral("Dateitransfer zur AS-Bremen wird gestartet")))
            return;
        for (const QString& run : localRuns())
            QDir().mkpath(remoteCustomer() + QLatin1Char('/') + run);
    };
    HookedDialogs dialogs;
    QString told;
    dialogs.OnMessage = [&](const TMessageRequest& request) {
        if (request.Type == mtWarning)
            told = request.Text;
    };
    dialogs.Answer(mrOk, mtWarning, QStringLiteral("umbenennen"));
    ASSERT_NO_THROW(run());
    dialogs.VerifyAllUsed();

    EXPECT_TRUE(Rows(QStringLiteral("RR00000001")).first().startsWith(QStringLiteral("TA|")));
    const QStringList runs = localRuns();
    ASSERT_EQ(runs.size(), 1);
    const QString pending = QStringLiteral("upload/K4711/") + TSFTPTrans::PendingName(runs.first());
    const QString finalName = QStringLiteral("upload/K4711/") + runs.first();
    EXPECT_TRUE(told.contains(QStringLiteral("\"") + pending + QStringLiteral("\" in \"") + finalName +
                              QStringLiteral("\" umbenennen")))
        << told.toStdString();
    EXPECT_TRUE(m_hints.contains(told)) << m_hints.toStdString();
    EXPECT_TRUE(QFileInfo(QDir(m_server.Root()).filePath(pending + QLatin1Char('/') + XmlName)).isFile());
    EXPECT_TRUE(
        QFileInfo(m_base.filePath(QStringLiteral("AS-Bremen/") + runs.first() + QLatin1Char('/') + XmlName))
            .isFile());
}

// The failure is told only once the run has let go of its rows: a second workstation can then
// take them, and finds them provided.
TEST_F(SftpXmlRun, AFailedUploadBillsNothingAndKeepsTheRunFolder)
{
    const auto rowAsAnotherSees = [] {
        TConnection other;
        other.Open(Params());
        other.ExecSQL(QStringLiteral("SET SESSION innodb_lock_wait_timeout=1"));
        try {
            other.ExecSQL(
                QStringLiteral("UPDATE tab_rezepte_ar SET Stufe=Stufe WHERE Rezept_ID='RR00000001'"));
        } catch (const Exception&) {
            return QStringLiteral("gesperrt");
        }
        return other
            .SelectValue(QStringLiteral("SELECT Stufe FROM tab_rezepte_ar WHERE Rezept_ID='RR00000001'"))
            .toString();
    };
    // When the transfer starts, a folder takes the place of the case file at the centre.
    QStringList told;
    m_onHinweis = [&](const QString& Text) {
        if (Text.startsWith(QStringLiteral("Die Abrechnungsdaten bleiben im Ordner")))
            told << QStringLiteral("Hinweis: ") + rowAsAnotherSees();
        if (!Text.startsWith(QStringLiteral("Dateitransfer zur AS-Bremen wird gestartet")))
            return;
        for (const QString& run : remoteRuns())
            QDir().mkpath(remoteCustomer() + QLatin1Char('/') + run + QLatin1Char('/') + XmlName);
    };
    HookedDialogs dialogs;
    dialogs.OnMessage = [&](const TMessageRequest& request) {
        told << request.Text + QStringLiteral(": ") + rowAsAnotherSees();
    };
    dialogs.Answer(mrOk, mtError, QStringLiteral("Übertragung der Abrechnung ist fehlgeschlagen"));
    ASSERT_NO_THROW(run());
    dialogs.VerifyAllUsed();
    EXPECT_EQ(told, (QStringList{QStringLiteral("Hinweis: bereitTA"),
                                 QStringLiteral("Übertragung der Abrechnung ist fehlgeschlagen: bereitTA")}));

    EXPECT_EQ(Rows(QStringLiteral("RR00000001")), QStringList{QStringLiteral("bereitTA|2999-12-31|-|-|-|-")});
    const QStringList runs = localRuns();
    ASSERT_EQ(runs.size(), 1);
    const QString folder = m_base.filePath(QStringLiteral("AS-Bremen/") + runs.first()) + QLatin1Char('/');
    EXPECT_TRUE(ReadTestFile(folder + XmlName).contains("Rezept-ID="));
    EXPECT_TRUE(m_hints.contains(QDir::toNativeSeparators(folder))) << m_hints.toStdString();
    EXPECT_EQ(remoteRuns(), QStringList());
}
