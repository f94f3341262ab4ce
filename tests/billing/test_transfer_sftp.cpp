#include "billing/transfer/rechenzentrum.h"
#include "billing/transfer/sftplogin.h"
#include "billing/transfer/sftptrans.h"
#include "billing/transfer/uploadprogress.h"
#include "core/data/crypto.h"
#include "platform/registry.h"
#include "support/loopbackport.h"
#include "support/scripteddialogs.h"
#include "support/secretscan.h"
#include "support/sshtestserver.h"
#include "support/testfiles.h"

#include <QApplication>
#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

const QString Account = QStringLiteral("quorvel");

QString randomPassword()
{
    return QStringLiteral("pw\"%1;x").arg(QRandomGenerator::global()->generate64(), 0, 36);
}

class SftpTransfer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_local.isValid());
        m_password = randomPassword();
        ASSERT_TRUE(m_server.Start(Account, m_password)) << m_server.Error().toStdString();
        QDir(m_server.Root()).mkpath(QStringLiteral("upload/login"));
    }

    std::unique_ptr<TSFTPTrans> transfer(const QString& hostKey)
    {
        auto t = std::make_unique<TSFTPTrans>(QStringLiteral("127.0.0.1"), Account, m_password,
                                              QString::number(m_server.Port()), hostKey);
        t->SetTimeout(10);
        return t;
    }

    // A local run folder as the run leaves it: the XML file and the confirmations.
    QString makeRunFolder(const QString& name, int files)
    {
        const QString folder = m_local.filePath(QStringLiteral("ARNI/") + name) + QLatin1Char('/');
        for (int i = 0; i < files; ++i) {
            QByteArray content(70000 + i, char('a' + i));
            content[0] = '\0';
            WriteTestFile(folder + QStringLiteral("datei%1.pdf").arg(i), content);
        }
        return folder;
    }

    QString remote(const QString& path) const { return QDir(m_server.Root()).filePath(path); }

    QTemporaryDir m_local;
    QString m_password;
    SshTestServer m_server;
};

} // namespace

TEST(SftpHostKey, PinnedTextMatchesOnlyItsKey)
{
    const QByteArray md5 = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    const QByteArray sha = QByteArray(32, '\x5a');
    const QString sha64 = QString::fromLatin1(sha.toBase64(QByteArray::OmitTrailingEquals));
    const QString md5Text = QStringLiteral("00:11:22:33:44:55:66:77:88:99:aa:bb:cc:dd:ee:ff");
    struct Case
    {
        QString pinned;
        bool matches;
    } cases[] = {
        {QStringLiteral("ssh-ed25519 255 ") + md5Text, true},
        {QStringLiteral("ssh-ed25519 255 ") + md5Text.toUpper(), true},
        {QStringLiteral("ssh-ed25519 ") + md5Text, true},
        // The size is not compared: installations may carry a size that differs from the key's.
        {QStringLiteral("ssh-ed25519 256 ") + md5Text, true},
        {QStringLiteral("ssh-ed25519 255 SHA256:") + sha64, true},
        {QStringLiteral("ssh-ed25519 255 SHA256:") + sha64 + QLatin1Char('='), true},
        {QStringLiteral("ssh-rsa 255 ") + md5Text, false},
        {QStringLiteral("ssh-ed25519 255 00:11:22:33:44:55:66:77:88:99:aa:bb:cc:dd:ee:fe"), false},
        {QStringLiteral("ssh-ed25519 255 00:11:22:33:44:55:66:77:88:99:aa:bb:cc:dd:ee"), false},
        {QStringLiteral("ssh-ed25519 255 0011223344556677:8899aabbccddeeff"), false},
        {QStringLiteral("ssh-ed25519 255 SHA256:") + sha64.left(20), false},
        {QStringLiteral("ssh-ed25519"), false},
        {QString(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HostKeyMatches(c.pinned, QStringLiteral("ssh-ed25519"), md5, sha), c.matches)
            << c.pinned.toStdString();
}

// The run's road through the centre: connection test, login data, a customer folder that does
// not exist yet, the run folder, the upload, and the prescriptions' sub-folder inside the run.
TEST_F(SftpTransfer, StepsReachTheCentreEndToEnd)
{
    WriteTestFile(remote(QStringLiteral("upload/login/logindata.xml")),
                  "<?xml version=\"1.0\"?><Zugangsdaten><Mandant IK=\"510000001\"><Zugang Name=\"K4711\" "
                  "Passwort=\"geheim\"/></Mandant></Zugangsdaten>");
    auto t = transfer(m_server.HostKeyMd5());
    ASSERT_TRUE(t->TestConnection()) << t->LastError().toStdString();

    const std::unique_ptr<QDomDocument> login = t->GetLoginData();
    ASSERT_NE(login, nullptr) << t->LastError().toStdString();
    EXPECT_EQ(MatchLoginData(*login, QStringLiteral("510000001"), QStringLiteral(" K4711 "),
                             QStringLiteral("geheim")),
              QStringLiteral("K4711"));

    const QString run = makeRunFolder(QStringLiteral("2026-12-13_08-00-00"), 3);
    WriteTestFile(run + QStringLiteral("Verordnungen/VO_1.pdf"), "%PDF-1.4 scan");
    t->SetSourcePath(run);
    t->SetKunden_IK(QStringLiteral("510000001"));
    t->SetKunden_ID(QStringLiteral("K4711"));
    ASSERT_FALSE(QFileInfo::exists(remote(QStringLiteral("upload/K4711"))));
    ASSERT_TRUE(t->CreateDestination()) << t->LastError().toStdString();
    // The scanned prescriptions go into a sub-folder of the run folder, then the run's files.
    ASSERT_TRUE(t->CreateDestination(QStringLiteral("Verordnungen"))) << t->LastError().toStdString();
    ASSERT_TRUE(t->UploadToServer(QStringLiteral("Verordnungen"))) << t->LastError().toStdString();
    ASSERT_TRUE(t->UploadToServer()) << t->LastError().toStdString();
    // Until it is published the run lies under a hidden name the centre does not act on.
    const QString pending = remote(QStringLiteral("upload/K4711/.2026-12-13_08-00-00.part/"));
    EXPECT_EQ(t->PendingRemoteFolder(), QStringLiteral("upload/K4711/.2026-12-13_08-00-00.part"));
    EXPECT_TRUE(QFileInfo(pending + QStringLiteral("datei2.pdf")).isFile());
    EXPECT_FALSE(QFileInfo::exists(remote(QStringLiteral("upload/K4711/2026-12-13_08-00-00"))));
    ASSERT_TRUE(t->PublishDestination()) << t->LastError().toStdString();
    EXPECT_FALSE(QFileInfo::exists(pending));
    for (int i = 0; i < 3; ++i) {
        const QString name = QStringLiteral("datei%1.pdf").arg(i);
        EXPECT_EQ(ReadTestFile(remote(QStringLiteral("upload/K4711/2026-12-13_08-00-00/") + name)),
                  ReadTestFile(run + name))
            << name.toStdString();
    }
    EXPECT_EQ(ReadTestFile(remote(QStringLiteral("upload/K4711/2026-12-13_08-00-00/Verordnungen/VO_1.pdf"))),
              QByteArray("%PDF-1.4 scan"));
    // A run of that name is at the centre now: it is neither made nor published a second time.
    EXPECT_FALSE(t->CreateDestination());

    // A second run of the same customer finds the customer folder and adds its own; taken back,
    // it leaves nothing at the centre.
    t->SetSourcePath(makeRunFolder(QStringLiteral("2026-12-14_09-30-00"), 1));
    ASSERT_TRUE(t->CreateDestination()) << t->LastError().toStdString();
    ASSERT_TRUE(t->UploadToServer()) << t->LastError().toStdString();
    ASSERT_TRUE(t->RemoveDestination()) << t->LastError().toStdString();
    EXPECT_EQ(QDir(remote(QStringLiteral("upload/K4711")))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("2026-12-13_08-00-00")});
}

// The server's key is checked before the password goes anywhere: a server with another key,
// or no pinned key at all, never sees a login attempt.
TEST_F(SftpTransfer, RefusesAChangedOrMissingHostKey)
{
    SshTestServer impostor;
    ASSERT_TRUE(impostor.Start(Account, m_password)) << impostor.Error().toStdString();
    TSFTPTrans other(QStringLiteral("127.0.0.1"), Account, m_password, QString::number(impostor.Port()),
                     m_server.HostKeyMd5());
    EXPECT_FALSE(other.TestConnection());
    EXPECT_FALSE(other.LastError().isEmpty());
    EXPECT_EQ(other.GetLoginData(), nullptr);

    TSFTPTrans unpinned(QStringLiteral("127.0.0.1"), Account, m_password, QString::number(impostor.Port()),
                        QString());
    EXPECT_FALSE(unpinned.TestConnection());
    EXPECT_EQ(impostor.PasswordAttempts(), 0);
    EXPECT_EQ(impostor.SftpSessions(), 0);

    // The same server is accepted by its SHA-256 fingerprint too.
    QDir(impostor.Root()).mkdir(QStringLiteral("upload"));
    TSFTPTrans sha(QStringLiteral("127.0.0.1"), Account, m_password, QString::number(impostor.Port()),
                   impostor.HostKeySha256());
    EXPECT_TRUE(sha.TestConnection()) << sha.LastError().toStdString();

    TSFTPTrans wrongPassword(QStringLiteral("127.0.0.1"), Account, m_password + QLatin1Char('x'),
                             QString::number(m_server.Port()), m_server.HostKeyMd5());
    EXPECT_FALSE(wrongPassword.TestConnection());
}

// A folder the server cannot make fails the step, whether it is the customer's or the run's.
TEST_F(SftpTransfer, AFolderThatCannotBeMadeFailsItsStep)
{
    const QString run = makeRunFolder(QStringLiteral("2026-12-13_08-00-00"), 1);
    auto t = transfer(m_server.HostKeyMd5());
    t->SetSourcePath(run);

    WriteTestFile(remote(QStringLiteral("upload/K1")), "a file where the customer folder belongs");
    t->SetKunden_ID(QStringLiteral("K1"));
    EXPECT_FALSE(t->CreateDestination());

    WriteTestFile(remote(QStringLiteral("upload/K2/.2026-12-13_08-00-00.part")),
                  "a file where the run folder belongs");
    t->SetKunden_ID(QStringLiteral("K2"));
    EXPECT_FALSE(t->CreateDestination());

    // Without a made run folder nothing is uploaded.
    t->SetKunden_ID(QStringLiteral("K3"));
    EXPECT_FALSE(t->UploadToServer());

    // A customer id never leaves the upload folder.
    t->SetKunden_ID(QStringLiteral("../K4"));
    EXPECT_FALSE(t->CreateDestination());
    EXPECT_FALSE(QFileInfo::exists(remote(QStringLiteral("K4"))));
}

// One file that does not arrive fails the whole upload, and leaves no file of it behind.
TEST_F(SftpTransfer, AnUploadCountsOnlyWhenEveryFileArrived)
{
    const QString run = makeRunFolder(QStringLiteral("2026-12-13_08-00-00"), 3);
    auto t = transfer(m_server.HostKeyMd5());
    t->SetSourcePath(run);
    t->SetKunden_ID(QStringLiteral("K4711"));
    ASSERT_TRUE(t->CreateDestination());
    // The second file cannot be written: a folder of its name is in the way.
    const QString folder = remote(QStringLiteral("upload/K4711/.2026-12-13_08-00-00.part/"));
    QDir(folder).mkdir(QStringLiteral("datei1.pdf"));

    int windows = 0, lastMax = 0, lastPos = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TForm_UploadProgress*>(w); form && form->isVisible()) {
                ++windows;
                lastMax = form->ProgressBar1->maximum();
                lastPos = form->ProgressBar1->value();
            }
    });
    watch.start(1);
    EXPECT_FALSE(t->UploadToServer());
    watch.stop();
    EXPECT_TRUE(t->LastError().contains(QStringLiteral("datei1.pdf"))) << t->LastError().toStdString();
    EXPECT_GT(windows, 0);
    EXPECT_EQ(lastMax, 3);
    EXPECT_GE(lastPos, 1);
    // The file that arrived before the failure is taken back, and no temporary file is left.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("datei1.pdf")});
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<TForm_UploadProgress*>(w), nullptr) << "the upload window stays open";
}

// A centre that collects while the upload runs finds each file under its name only when it is
// whole: until then it is written under a hidden temporary name.
TEST_F(SftpTransfer, AFileTakesItsNameOnlyWhenWhole)
{
    const QString run = m_local.filePath(QStringLiteral("ARNI/2026-12-13_08-00-00/"));
    QByteArray big(12 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < big.size(); i += 4096)
        big[i] = char(i / 4096);
    WriteTestFile(run + QStringLiteral("OSD_1.PDF"), big);
    WriteTestFile(run + QStringLiteral("ARNI-IK510000001-261213080000.xml"), "<eDl/>");
    auto t = transfer(m_server.HostKeyMd5());
    t->SetSourcePath(run);
    t->SetKunden_ID(QStringLiteral("K4711"));
    ASSERT_TRUE(t->CreateDestination()) << t->LastError().toStdString();

    const QString folder = remote(t->PendingRemoteFolder());
    int looks = 0;
    QStringList cutOff, temporary;
    QTimer collector;
    QObject::connect(&collector, &QTimer::timeout, [&] {
        ++looks;
        for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
            const QString name = f.fileName();
            if (name.startsWith(QLatin1Char('.')))
                temporary << name;
            else if (f.size() != QFileInfo(run + name).size())
                cutOff << name;
        }
    });
    collector.start(0);
    ASSERT_TRUE(t->UploadToServer()) << t->LastError().toStdString();
    collector.stop();
    EXPECT_GT(looks, 1);
    EXPECT_TRUE(cutOff.isEmpty()) << cutOff.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(temporary.contains(QStringLiteral(".OSD_1.PDF.part")));
    EXPECT_EQ(
        QDir(folder).entryList(QDir::Files | QDir::Hidden),
        (QStringList{QStringLiteral("ARNI-IK510000001-261213080000.xml"), QStringLiteral("OSD_1.PDF")}));
    EXPECT_EQ(ReadTestFile(folder + QStringLiteral("/OSD_1.PDF")), big);
}

// A server that accepts the connection and then says nothing ends the step after the time-out,
// and the program's window keeps working meanwhile.
TEST(SftpTimeout, ASilentServerEndsTheStepWhileTheWindowStaysAlive)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket*> held;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] { held << silent.nextPendingConnection(); });
    TSFTPTrans t(QStringLiteral("127.0.0.1"), Account, QStringLiteral("x"),
                 QString::number(silent.serverPort()), QStringLiteral("ssh-ed25519 255 SHA256:AAAA"));
    t.SetTimeout(2);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(100);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(t.TestConnection());
    EXPECT_LT(clock.elapsed(), 15000);
    EXPECT_GE(ticks, 10);
    EXPECT_FALSE(held.isEmpty());
}

namespace {

// Answers every message through a function of the test and records its text.
class AnsweringDialogs : public DialogService
{
public:
    explicit AnsweringDialogs(std::function<TModalResult(const TMessageRequest&)> answer)
        : m_answer(std::move(answer)), m_previous(SetDialogService(this))
    {
    }
    ~AnsweringDialogs() override { SetDialogService(m_previous); }
    TModalResult Message(const TMessageRequest& request) override
    {
        ExpectMessageHasText(request);
        Texts << request.Text;
        return m_answer(request);
    }
    bool Input(TInputRequest&) override { return false; }
    bool SelectFolder(TFolderRequest&) override { return false; }
    bool ChooseFile(TFileDialog&) override { return false; }

    QStringList Texts;

private:
    std::function<TModalResult(const TMessageRequest&)> m_answer;
    DialogService* m_previous;
};

} // namespace

TEST_F(SftpTransfer, RetryTriesTheConnectionAgainAndAbortGivesUp)
{
    auto t = transfer(m_server.HostKeyMd5());
    m_server.SetRefusing(true);
    {
        AnsweringDialogs dialogs([&](const TMessageRequest& request) {
            EXPECT_EQ(request.Type, mtError);
            EXPECT_EQ(request.Buttons, mbAbort | mbRetry);
            m_server.SetRefusing(false);
            return mrRetry;
        });
        EXPECT_TRUE(ConnectWithRetry(*t, QStringLiteral("ARNI")));
        EXPECT_EQ(dialogs.Texts, QStringList{QStringLiteral("Keine Verbindung zum Server der ARNI!")});
    }
    m_server.SetRefusing(true);
    AnsweringDialogs dialogs(
        [](const TMessageRequest& request) { return request.Buttons.testFlag(mbAbort) ? mrAbort : mrOk; });
    EXPECT_FALSE(ConnectWithRetry(*t, QStringLiteral("ARNI")));
    EXPECT_EQ(dialogs.Texts, (QStringList{QStringLiteral("Keine Verbindung zum Server der ARNI!"),
                                          QStringLiteral("Abrechnungsdaten wurden nicht übertragen!")}));
}

// The account's password is stored enciphered in the settings store, and after a transfer it is
// in no file and in no process's command line.
TEST_F(SftpTransfer, ThePasswordStaysInMemory)
{
    TRechenzentrumSettings stored = LoadRechenzentrumSettings(arARNI);
    EXPECT_EQ(stored.Port, QStringLiteral("2202"));
    stored.Host = QStringLiteral("127.0.0.1");
    stored.Port = QString::number(m_server.Port());
    stored.Benutzer = Account;
    stored.Passwort = m_password;
    stored.HostKey = m_server.HostKeyMd5();
    ASSERT_TRUE(SaveRechenzentrumSettings(arARNI, stored));

    const TRechenzentrumSettings s = LoadRechenzentrumSettings(arARNI);
    EXPECT_EQ(s.Passwort, m_password);
    TSFTPTrans t(s.Host, s.Benutzer, s.Passwort, s.Port, s.HostKey);
    t.SetSourcePath(makeRunFolder(QStringLiteral("2026-12-13_08-00-00"), 2));
    t.SetKunden_ID(QStringLiteral("K4711"));
    ASSERT_TRUE(t.TestConnection()) << t.LastError().toStdString();
    ASSERT_TRUE(t.CreateDestination()) << t.LastError().toStdString();
    ASSERT_TRUE(t.UploadToServer()) << t.LastError().toStdString();

    const QByteArray plain = m_password.toUtf8();
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    ASSERT_FALSE(config.isEmpty());
    EXPECT_TRUE(ReadTestFile(RegistryFileName()).contains("Abrechnungszentren"));
    QStringList found = FilesHolding(config, plain, true);
    found << FilesHolding(m_server.Root(), plain, true) << FilesHolding(m_local.path(), plain, true)
          << FilesHolding(QDir::tempPath(), plain, false) << FilesHolding(QDir::currentPath(), plain, false);
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(CommandLinesHolding(plain).isEmpty());
}
