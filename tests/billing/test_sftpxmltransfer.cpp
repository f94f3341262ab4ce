#include "billing/billingrun.h"
#include "billing/transfer/rechenzentrum.h"
#include "billing/transfer/sftptrans.h"
#include "billing/transfer/sftpxmltransfer.h"
#include "billing/transfer/transfermodules.h"
#include "billing/xmltransfer.h"
#include "support/secretscan.h"
#include "support/sshtestserver.h"
#include "support/testfiles.h"
#include "test_sftpxmltransfer_support.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString Account = QStringLiteral("asb-konto");
const QString IK = QStringLiteral("510000001");
const QString RunName = QStringLiteral("2026-12-13_08-00-00");
const QString XmlName = QStringLiteral("ASB-IK510000001-261213080000.xml");

// An AS-Bremen centre on the loopback with the installation's values in the settings store, and
// a local run folder as the run leaves it: the XML file and the confirmations.
class SftpXmlTransfer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_local.isValid());
        m_password = QStringLiteral("acc\"%1").arg(QRandomGenerator::global()->generate64(), 0, 36);
        ASSERT_TRUE(m_server.Start(Account, m_password)) << m_server.Error().toStdString();
        WriteTestFile(remote(QStringLiteral("upload/login/logindata.xml")),
                      "<?xml version=\"1.0\"?><Zugangsdaten>"
                      "<Mandant IK=\"510000001\"><Zugang Name=\"K4711\" Passwort=\"Login!42\"/></Mandant>"
                      "</Zugangsdaten>");
        pinKey(m_server.HostKeyMd5());

        m_run = m_local.filePath(QStringLiteral("AS-Bremen/") + RunName) + QLatin1Char('/');
        m_lauf.SetIK(IK);
        m_lauf.OnHinweis = [this](const QString& text) { m_memo << text; };
    }

    void pinKey(const QString& hostKey)
    {
        TRechenzentrumSettings s = LoadRechenzentrumSettings(arASBremen, 2);
        s.Host = QStringLiteral("127.0.0.1");
        s.Port = QString::number(m_server.Port());
        s.Benutzer = Account;
        s.Passwort = m_password;
        s.HostKey = hostKey;
        ASSERT_TRUE(SaveRechenzentrumSettings(arASBremen, s, 2));
    }

    // The run writes its files once the centre is prepared.
    void writeRun(int confirmations)
    {
        WriteTestFile(m_run + XmlName, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><eDl/>");
        for (int i = 0; i < confirmations; ++i)
            WriteTestFile(m_run + QStringLiteral("OSD_%1.PDF").arg(1000 + i),
                          QByteArray(50000 + i, char('a' + i)));
    }

    QString remote(const QString& path) const { return QDir(m_server.Root()).filePath(path); }
    QString remoteRun() const { return remote(QStringLiteral("upload/K4711/") + RunName + QLatin1Char('/')); }
    // Where the run lies at the centre until it has billed.
    QString remotePending() const
    {
        return remote(QStringLiteral("upload/K4711/") + TSFTPTrans::PendingName(RunName) + QLatin1Char('/'));
    }
    // What the customer's folder at the centre holds, hidden entries included.
    QStringList remoteCustomer() const
    {
        return QDir(remote(QStringLiteral("upload/K4711")))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    std::unique_ptr<TXmlTransfer> prepared(std::optional<bool> transferVO = {})
    {
        auto transfer = CreateSFTPXmlTransfer(2);
        LoginAtASBremen(QStringLiteral(" K4711"), QStringLiteral("Login!42 "), transferVO);
        if (!transfer->Vorbereiten(m_lauf, m_run))
            return nullptr;
        return transfer;
    }

    QTemporaryDir m_local;
    QString m_password;
    SshTestServer m_server;
    QString m_run;
    TAbrechnungslauf m_lauf;
    QStringList m_memo;
};

} // namespace

TEST(SftpXmlTransferFactory, OnlyTheSftpMethodsHaveACentre)
{
    const std::pair<int, const char*> cases[] = {
        {2, "AS-Bremen"}, {3, "AS-Berlin"}, {5, "ARNI"}, {6, "DVZ-Gera"}};
    for (const auto& [code, name] : cases) {
        const auto transfer = CreateSFTPXmlTransfer(code);
        ASSERT_NE(transfer, nullptr) << code;
        EXPECT_EQ(transfer->Zentrum(), QString::fromUtf8(name));
    }
    for (int code : {0, 1, 4, 7})
        EXPECT_EQ(CreateSFTPXmlTransfer(code), nullptr) << code;
    // The run reaches them through the transfer seam once the billing modules are registered.
    RegisterTransferModules();
    const auto installed = CreateXmlTransfer(5);
    ASSERT_NE(installed, nullptr);
    EXPECT_EQ(installed->Zentrum(), QStringLiteral("ARNI"));
    EXPECT_EQ(CreateXmlTransfer(1), nullptr);
}

// Retry tests the connection again before anything is written; the login follows only then.
TEST_F(SftpXmlTransfer, RetryRepeatsTheConnectionTestBeforeAnythingIsWritten)
{
    m_server.SetRefusing(true);
    HookedDialogs dialogs;
    int asked = 0;
    dialogs.OnMessage = [&](const TMessageRequest& request) {
        if (!request.Text.startsWith(QStringLiteral("Keine Verbindung")))
            return;
        ++asked;
        EXPECT_EQ(request.Type, mtError);
        EXPECT_EQ(request.Buttons, mbAbort | mbRetry);
        EXPECT_EQ(m_server.PasswordAttempts(), 0);
        EXPECT_FALSE(QFileInfo::exists(remote(QStringLiteral("upload/K4711"))));
        if (asked == 2)
            m_server.SetRefusing(false);
    };
    dialogs.Answer(mrRetry, QStringLiteral("Keine Verbindung zum Server der AS-Bremen!"))
        .Answer(mrRetry, QStringLiteral("Keine Verbindung zum Server der AS-Bremen!"));
    const auto transfer = prepared();
    ASSERT_NE(transfer, nullptr);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(QFileInfo(remotePending()).isDir());
    dialogs.VerifyAllUsed();

    // Abort gives up: no login, no folder.
    dialogs.OnMessage = nullptr;
    m_server.SetRefusing(true);
    dialogs.Answer(mrAbort, QStringLiteral("Keine Verbindung zum Server der AS-Bremen!"))
        .Answer(mrOk, QStringLiteral("Abrechnungsdaten wurden nicht übertragen!"));
    const auto attempts = m_server.PasswordAttempts();
    m_run = m_local.filePath(QStringLiteral("AS-Bremen/2026-12-14_09-00-00/"));
    EXPECT_FALSE(CreateSFTPXmlTransfer(2)->Vorbereiten(m_lauf, m_run));
    EXPECT_EQ(m_server.PasswordAttempts(), attempts);
    EXPECT_FALSE(QFileInfo::exists(remote(QStringLiteral("upload/K4711/2026-12-14_09-00-00"))));
}

// A server whose key is not the pinned one is refused before the password goes anywhere.
TEST_F(SftpXmlTransfer, AChangedHostKeyIsRefused)
{
    SshTestServer other;
    ASSERT_TRUE(other.Start(Account, m_password)) << other.Error().toStdString();
    pinKey(other.HostKeyMd5());
    ScriptedDialogs dialogs;
    dialogs.Answer(mrAbort, mtError, QStringLiteral("Keine Verbindung zum Server der AS-Bremen!"))
        .Answer(mrOk, QStringLiteral("Abrechnungsdaten wurden nicht übertragen!"));
    EXPECT_FALSE(CreateSFTPXmlTransfer(2)->Vorbereiten(m_lauf, m_run));
    EXPECT_EQ(m_server.PasswordAttempts(), 0);
    EXPECT_EQ(m_server.SftpSessions(), 0);
}

// The typed access data must match the centre's login data for the run's IK; otherwise the run
// stops before any folder is made at the centre.
TEST_F(SftpXmlTransfer, TheLoginMustMatchTheCentresLoginData)
{
    struct Case
    {
        const char* what;
        QString ik;
        QString password;
        bool removeLoginData;
    } cases[] = {
        {"wrong password", IK, QStringLiteral("Login!43"), false},
        {"another IK", QStringLiteral("520000002"), QStringLiteral("Login!42"), false},
        {"no login data at the centre", IK, QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.removeLoginData)
            QFile::remove(remote(QStringLiteral("upload/login/logindata.xml")));
        m_lauf.SetIK(c.ik);
        ScriptedDialogs dialogs;
        dialogs.Answer(
            mrOk, mtError,
            QStringLiteral("Anmeldung war nicht erfolgreich - kontaktieren Sie bitte die AS-Bremen"));
        if (!c.password.isEmpty())
            LoginAtASBremen(QStringLiteral("K4711"), c.password);
        EXPECT_FALSE(CreateSFTPXmlTransfer(2)->Vorbereiten(m_lauf, m_run));
        dialogs.VerifyAllUsed();
        EXPECT_FALSE(QFileInfo::exists(remote(QStringLiteral("upload/K4711"))));
    }
}

// The road of a run: a customer folder that does not exist yet is made with the run folder in
// it, and the run folder's files arrive; the centre sees the run under its name only once the
// run has billed, and the success is told only then.
TEST_F(SftpXmlTransfer, ANewCustomerGetsItsFolderAndTheRunArrives)
{
    ASSERT_FALSE(QFileInfo::exists(remote(QStringLiteral("upload/K4711"))));
    auto transfer = prepared(false);
    ASSERT_NE(transfer, nullptr);
    EXPECT_EQ(remoteCustomer(), QStringList{TSFTPTrans::PendingName(RunName)});
    EXPECT_FALSE(transfer->MitVerordnungen());
    writeRun(2);

    bool exported = false;
    EXPECT_TRUE(transfer->Uebertragen(m_lauf, m_run, [&](const QString&) { exported = true; }));
    EXPECT_FALSE(exported);
    EXPECT_EQ(ReadTestFile(remotePending() + XmlName),
              QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><eDl/>"));
    EXPECT_EQ(remoteCustomer(), QStringList{TSFTPTrans::PendingName(RunName)});

    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, mtInformation, QStringLiteral("Abrechnung erfolgreich übertragen!"));
    EXPECT_TRUE(transfer->Abschliessen(m_lauf));
    dialogs.VerifyAllUsed();
    EXPECT_EQ(remoteCustomer(), QStringList{RunName});
    EXPECT_EQ(ReadTestFile(remoteRun() + QStringLiteral("OSD_1001.PDF")),
              ReadTestFile(m_run + QStringLiteral("OSD_1001.PDF")));
    // The run removes its XML file only once it has billed.
    EXPECT_TRUE(QFileInfo(m_run + XmlName).isFile());
    EXPECT_TRUE(QFileInfo(m_run + QStringLiteral("OSD_1000.PDF")).isFile());
    EXPECT_EQ(m_memo,
              (QStringList{QStringLiteral("Dateitransfer zur AS-Bremen wird gestartet, bitte warten..."),
                           QStringLiteral("Dateitransfer zur AS-Bremen beendet...")}));
}

// The scanned prescriptions go into the run's sub-folder at the centre; the local copies are
// removed once the run has billed. The account's password is then in no file and no command
// line.
TEST_F(SftpXmlTransfer, ThePrescriptionsFollowTheRunAndThePasswordStaysInMemory)
{
    m_lauf.FVOUploadCount = 2;
    auto transfer = prepared();
    ASSERT_NE(transfer, nullptr);
    EXPECT_TRUE(transfer->MitVerordnungen());
    writeRun(1);

    QString exportedTo;
    EXPECT_TRUE(transfer->Uebertragen(m_lauf, m_run, [&](const QString& folder) {
        exportedTo = folder;
        WriteTestFile(folder + QStringLiteral("VO_1000_1.pdf"), "%PDF-1.4 eins");
        WriteTestFile(folder + QStringLiteral("VO_1000_2.pdf"), "%PDF-1.4 zwei");
    }));
    EXPECT_EQ(exportedTo, m_run + QStringLiteral("Verordnungen/"));
    EXPECT_TRUE(QFileInfo(m_run + QStringLiteral("Verordnungen/VO_1000_1.pdf")).isFile());
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, mtInformation, QStringLiteral("Abrechnung erfolgreich übertragen!"));
    EXPECT_TRUE(transfer->Abschliessen(m_lauf));
    EXPECT_EQ(ReadTestFile(remoteRun() + QStringLiteral("Verordnungen/VO_1000_2.pdf")),
              QByteArray("%PDF-1.4 zwei"));
    EXPECT_TRUE(QFileInfo(remoteRun() + QStringLiteral("OSD_1000.PDF")).isFile());
    EXPECT_FALSE(QFileInfo::exists(m_run + QStringLiteral("Verordnungen")));
    EXPECT_EQ(m_memo,
              (QStringList{QStringLiteral("Dateitransfer zur AS-Bremen wird gestartet, bitte warten..."),
                           QStringLiteral("Transfer der Verordnungen wird gestartet, bitte warten..."),
                           QStringLiteral("Transfer der Verordnungen erfolgreich"),
                           QStringLiteral("Temporäre Dateien werden gelöscht, bitte warten..."),
                           QStringLiteral("Dateitransfer zur AS-Bremen beendet...")}));

    transfer.reset();
    const QByteArray plain = m_password.toUtf8();
    QStringList found = FilesHolding(qEnvironmentVariable("XDG_CONFIG_HOME"), plain, true);
    found << FilesHolding(m_server.Root(), plain, true) << FilesHolding(m_local.path(), plain, true)
          << FilesHolding(QDir::tempPath(), plain, false) << FilesHolding(QDir::currentPath(), plain, false);
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(CommandLinesHolding(plain).isEmpty());
    // The access data typed at login stay out of the local folders too.
    EXPECT_TRUE(FilesHolding(m_local.path(), "Login!42", true).isEmpty());
    EXPECT_TRUE(CommandLinesHolding("Login!42").isEmpty());
}

// Without a scanned prescription to send, the run is not held up by the empty folder.
TEST_F(SftpXmlTransfer, NoScannedPrescriptionsSendNothingAndGoOn)
{
    auto transfer = prepared(true);
    ASSERT_NE(transfer, nullptr);
    writeRun(1);
    EXPECT_TRUE(transfer->Uebertragen(m_lauf, m_run, [](const QString&) {}));
    EXPECT_TRUE(m_memo.contains(QStringLiteral("Keine gescannten Verordnungen zu übertragen")));
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, mtInformation, QStringLiteral("Abrechnung erfolgreich übertragen!"));
    EXPECT_TRUE(transfer->Abschliessen(m_lauf));
    EXPECT_TRUE(QFileInfo(remoteRun() + QStringLiteral("Verordnungen")).isDir());
    EXPECT_FALSE(QFileInfo::exists(m_run + QStringLiteral("Verordnungen")));
}

// An upload that fails part-way, or a prescriptions folder the centre will not make, fails the
// transfer: everything the run sent is taken back from the centre (the prescriptions sent in the
// step before included), the user is told once the run is taken back, and the memo names the
// local run folder, which stays whole with the local copies of the prescriptions.
TEST_F(SftpXmlTransfer, AFailedUploadTakesBackAllItSentAndKeepsTheRunFolder)
{
    struct Case
    {
        const char* what;
        QString blocker; // a folder made on the server where a file belongs, or a file where a folder belongs
        bool blockerIsFile;
        QString message;
    } cases[] = {
        {"the second confirmation", QStringLiteral("OSD_1001.PDF"), false,
         QStringLiteral("Übertragung der Abrechnung ist fehlgeschlagen")},
        {"a prescription", QStringLiteral("Verordnungen/VO_1000_1.pdf"), false,
         QStringLiteral("Übertragung der Verordnungen ist fehlgeschlagen")},
        {"the prescriptions folder", QStringLiteral("Verordnungen"), true,
         QStringLiteral("Uplaodordner für Verordnungen auf dem Server konnte nicht erstellt werden!")},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_run = m_local.filePath(QStringLiteral("AS-Bremen/2026-12-13_08-00-0%1/").arg(n++));
        m_memo.clear();
        m_lauf.FVOUploadCount = 1;
        auto transfer = prepared(true);
        ASSERT_NE(transfer, nullptr);
        writeRun(3);
        const QString pending = remote(QStringLiteral("upload/K4711/") +
                                       TSFTPTrans::PendingName(QDir(m_run).dirName()) + QLatin1Char('/'));
        ASSERT_TRUE(QFileInfo(pending).isDir());
        if (c.blockerIsFile)
            WriteTestFile(pending + c.blocker, "im Weg");
        else
            QDir().mkpath(pending + c.blocker);

        ScriptedDialogs dialogs;
        EXPECT_FALSE(transfer->Uebertragen(m_lauf, m_run, [](const QString& folder) {
            WriteTestFile(folder + QStringLiteral("VO_1000_1.pdf"), "%PDF-1.4 eins");
        }));
        transfer->Verwerfen(m_lauf);
        dialogs.Answer(mrOk, mtError, c.message);
        transfer->FehlschlagMelden(m_lauf);
        dialogs.VerifyAllUsed();
        EXPECT_TRUE(QFileInfo(m_run + XmlName).isFile());
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(QFileInfo(m_run + QStringLiteral("OSD_%1.PDF").arg(1000 + i)).isFile());
        if (!c.blockerIsFile) {
            EXPECT_TRUE(QFileInfo(m_run + QStringLiteral("Verordnungen/VO_1000_1.pdf")).isFile());
        }
        EXPECT_TRUE(m_memo.contains(QStringLiteral("Die Abrechnungsdaten bleiben im Ordner ") +
                                    QDir::toNativeSeparators(m_run) + QStringLiteral(" erhalten.")))
            << m_memo.join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(m_memo.contains(QStringLiteral("Dateitransfer zur AS-Bremen beendet...")));
        // The centre holds nothing of a transfer that failed: no case file, no half run, no
        // prescription.
        EXPECT_EQ(remoteCustomer(), QStringList());
    }
}
