// The installation step of the billing centres' accounts, run as the operator runs it: the tool
// writes the workstation's settings store and the runs read the same values back through
// LoadRechenzentrumSettings; what the runs could not use is refused and nothing is written.
#include "billing/transfer/rechenzentrum.h"
#include "platform/registry.h"
#include "support/secretscan.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

const char* RechenzentrumToolPath();

namespace {

const QString HostKeyEd25519 =
    QStringLiteral("ssh-ed25519 255 SHA256:uDDPnjVnywRB6P2vUe56IuorcvkYcLRdKops4Fo348Q");

class RechenzentrumTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        m_previous = SetRegistryFileName(storeFile());
    }
    void TearDown() override { SetRegistryFileName(m_previous); }

    QString storeFile() const { return m_home.filePath(QStringLiteral("OstraDevelop/Quorvel.ini")); }

    struct Result
    {
        int Exit = -1;
        QString Out;
        QString Err;
    };

    // The tool with the arguments, its standard input given (and then closed), in a folder of its
    // own, with this test's settings store.
    Result run(const QStringList& Args, const QByteArray& Input = QByteArray())
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path());
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(m_work.path());
        p.start(QString::fromLocal8Bit(RechenzentrumToolPath()), Args);
        if (!p.waitForStarted())
            return {};
        p.write(Input);
        p.closeWriteChannel();
        if (!p.waitForFinished(30000))
            return {};
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

    QTemporaryDir m_home;
    QTemporaryDir m_work;
    QString m_previous;
};

} // namespace

// Entered once with every value and the password on standard input, changed later in one value
// with the password kept; the runs read what was entered, the store holds no plain password, and
// the listing names every value but the password.
TEST_F(RechenzentrumTool, WritesTheAccountTheRunsReadBack)
{
    const QString password = QStringLiteral("Grün€ 1\"; x=\\");
    const Result entered =
        run({QStringLiteral("AS-Berlin"), QStringLiteral("--host"), QStringLiteral("sftp.example.org"),
             QStringLiteral("--port=2829"), QStringLiteral("--user"), QStringLiteral("kunde7"),
             QStringLiteral("--hostkey"), HostKeyEd25519, QStringLiteral("--telefon"),
             QStringLiteral("0421 12345"), QStringLiteral("--webseite"), QStringLiteral("https://as.example"),
             QStringLiteral("--email"), QStringLiteral("hilfe@as.example")},
            password.toUtf8() + "\n");
    ASSERT_EQ(entered.Exit, 0) << entered.Err.toStdString();

    TRechenzentrumSettings s = LoadRechenzentrumSettings(arASBremen, 3);
    EXPECT_EQ(s.Host, QStringLiteral("sftp.example.org"));
    EXPECT_EQ(s.Port, QStringLiteral("2829"));
    EXPECT_EQ(s.Benutzer, QStringLiteral("kunde7"));
    EXPECT_EQ(s.Passwort, password);
    EXPECT_EQ(s.HostKey, HostKeyEd25519);
    EXPECT_EQ(s.Telefon, QStringLiteral("0421 12345"));
    EXPECT_EQ(s.Webseite, QStringLiteral("https://as.example"));
    EXPECT_EQ(s.EMail, QStringLiteral("hilfe@as.example"));
    // AS-Bremen has an account of its own.
    EXPECT_EQ(LoadRechenzentrumSettings(arASBremen, 2).Host, QString());
    EXPECT_EQ(FilesHolding(m_home.path(), password.toUtf8(), true), QStringList());

    const Result listed = run({QStringLiteral("AS-Berlin"), QStringLiteral("--show")});
    ASSERT_EQ(listed.Exit, 0) << listed.Err.toStdString();
    EXPECT_TRUE(listed.Out.contains(QStringLiteral("Host: sftp.example.org\n"))) << listed.Out.toStdString();
    EXPECT_TRUE(listed.Out.contains(QStringLiteral("Passwort: (gespeichert)\n"))) << listed.Out.toStdString();
    EXPECT_FALSE(listed.Out.contains(password));

    // A new host key later, the password kept; nothing is read from the input.
    const QString rsa = QStringLiteral("ssh-rsa 3072 0f:1e:2d:3c:4b:5a:69:78:87:96:a5:b4:c3:d2:e1:f0");
    const Result changed = run(
        {QStringLiteral("as-berlin"), QStringLiteral("--hostkey"), rsa, QStringLiteral("--keep-password")},
        "falsch\n");
    ASSERT_EQ(changed.Exit, 0) << changed.Err.toStdString();
    s = LoadRechenzentrumSettings(arASBremen, 3);
    EXPECT_EQ(s.HostKey, rsa);
    EXPECT_EQ(s.Host, QStringLiteral("sftp.example.org"));
    EXPECT_EQ(s.Passwort, password);
}

// The database centre's TLS files are kept with their full path, since the program starts in
// another folder; the built-in database name stays unless one is given.
TEST_F(RechenzentrumTool, TheDatabaseCentreKeepsItsTlsFilesByFullPath)
{
    for (const char* name : {"ca.pem", "client.pem", "client.key"}) {
        QFile f(m_work.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const Result r =
        run({QStringLiteral("SRZH"), QStringLiteral("--host"), QStringLiteral("db.srzh.example"),
             QStringLiteral("--user"), QStringLiteral("ik123456789"), QStringLiteral("--ssl-ca"),
             QStringLiteral("ca.pem"), QStringLiteral("--ssl-cert"), QStringLiteral("client.pem"),
             QStringLiteral("--ssl-key"), QStringLiteral("./client.key")},
            "geheim\n");
    ASSERT_EQ(r.Exit, 0) << r.Err.toStdString();
    const TRechenzentrumSettings s = LoadRechenzentrumSettings(arSRZH);
    EXPECT_EQ(s.Port, QStringLiteral("3306"));
    EXPECT_EQ(s.Datenbank, QStringLiteral("extern_webservices"));
    EXPECT_EQ(s.SslCa, QDir(m_work.path()).absoluteFilePath(QStringLiteral("ca.pem")));
    EXPECT_EQ(s.SslCert, QDir(m_work.path()).absoluteFilePath(QStringLiteral("client.pem")));
    EXPECT_EQ(s.SslKey, QDir(m_work.path()).absoluteFilePath(QStringLiteral("client.key")));
    EXPECT_EQ(s.Passwort, QStringLiteral("geheim"));
}

// Each refusal says why in German and leaves the settings store untouched.
TEST_F(RechenzentrumTool, RefusesWhatTheRunsCouldNotUseAndWritesNothing)
{
    const struct
    {
        const char* Name;
        QStringList Args;
        QByteArray Input;
        QString Message;
    } cases[] = {
        {"unknown centre",
         {QStringLiteral("XY")},
         "geheim\n",
         QStringLiteral("Unbekanntes Abrechnungszentrum „XY“. Bekannt sind: SRZH, AS-Bremen, AS-Berlin, "
                        "ARNI, DVZ-Gera.")},
        {"password on the command line",
         {QStringLiteral("ARNI"), QStringLiteral("--password"), QStringLiteral("geheim")},
         "geheim\n",
         QStringLiteral("Das Passwort wird nicht auf der Befehlszeile angenommen")},
        {"port out of range",
         {QStringLiteral("ARNI"), QStringLiteral("--port"), QStringLiteral("70000")},
         "geheim\n",
         QStringLiteral("Ungültiger Port „70000“")},
        {"host key without fingerprint",
         {QStringLiteral("DVZ-Gera"), QStringLiteral("--hostkey"), QStringLiteral("ssh-ed25519 abc")},
         "geheim\n",
         QStringLiteral("Ungültiger HostKey „ssh-ed25519 abc“")},
        {"TLS file for an SFTP centre",
         {QStringLiteral("ARNI"), QStringLiteral("--ssl-ca"), QStringLiteral("ca.pem")},
         "geheim\n",
         QStringLiteral("„--ssl-ca“ gilt nicht für ARNI.")},
        {"host key for the database centre",
         {QStringLiteral("SRZH"), QStringLiteral("--hostkey"), HostKeyEd25519},
         "geheim\n",
         QStringLiteral("„--hostkey“ gilt nicht für SRZH.")},
        {"missing TLS file",
         {QStringLiteral("SRZH"), QStringLiteral("--ssl-key"), QStringLiteral("fehlt.key")},
         "geheim\n",
         QStringLiteral("Die Datei „fehlt.key“ gibt es nicht")},
        {"no password", {QStringLiteral("ARNI")}, "", QStringLiteral("Kein Passwort eingegeben")},
        {"password the cipher cannot keep",
         {QStringLiteral("ARNI")},
         QStringLiteral("Пароль\n").toUtf8(),
         QStringLiteral("Das Passwort enthält Zeichen, die nicht gespeichert werden können")},
        {"password kept that was never stored",
         {QStringLiteral("ARNI"), QStringLiteral("--keep-password")},
         "",
         QStringLiteral("Es ist noch kein Passwort gespeichert")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const Result r = run(c.Args, c.Input);
        EXPECT_NE(r.Exit, 0);
        EXPECT_TRUE(r.Err.contains(c.Message)) << r.Err.toStdString();
        EXPECT_FALSE(QFile::exists(storeFile()));
    }
}
