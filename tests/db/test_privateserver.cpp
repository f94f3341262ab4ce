// The private server that scripts/db starts (the tests run on one made the same way) holds
// customers, bank accounts and insurance numbers: nobody but its owner may reach it.
#include "platform/privateserver.h"
#include "support/dbfixture.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <unistd.h>

TEST(PrivateServer, OnlyItsOwnerGetsIn)
{
    const TConnectionParams params = TestServerParams();
    const QFileInfo folder(QFileInfo(params.Socket).absolutePath());
    ASSERT_TRUE(folder.isDir()) << folder.absoluteFilePath().toStdString();
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(folder.permissions() & others, QFile::Permissions())
        << "the socket's folder is open to others: " << folder.absoluteFilePath().toStdString();

    // Through the socket the owner needs no password, and no account takes an empty one.
    TConnection c;
    c.Open(params);
    EXPECT_EQ(
        c.SelectValue(
             QStringLiteral("SELECT COUNT(*) FROM mysql.global_priv "
                            "WHERE IFNULL(JSON_VALUE(Priv,'$.plugin'),'') IN ('','mysql_native_password') "
                            "AND IFNULL(JSON_VALUE(Priv,'$.authentication_string'),'')='' "
                            "AND IFNULL(JSON_VALUE(Priv,'$.account_locked'),'false') NOT IN ('true','1') "
                            "AND JSON_VALUE(Priv,'$.is_role') IS NULL"))
            .toInt(),
        0);

    // Another operating-system user gets in neither as the administrator nor as itself.
    const QString runuser = QStandardPaths::findExecutable(QStringLiteral("runuser"));
    const QString client = QStandardPaths::findExecutable(QStringLiteral("mariadb"));
    if (::geteuid() != 0 || runuser.isEmpty() || client.isEmpty())
        return;
    for (const QString& account : {QStringLiteral("root"), QStringLiteral("nobody"), PrivateServerUser()}) {
        QProcess p;
        p.start(runuser, {QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"), client,
                          QStringLiteral("--no-defaults"), QStringLiteral("-S"), params.Socket,
                          QStringLiteral("-u") + account, QStringLiteral("-e"), QStringLiteral("SELECT 1")});
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_NE(p.exitCode(), 0) << account.toStdString() << " got in as another user";
        EXPECT_FALSE(p.readAllStandardOutput().contains("1")) << account.toStdString();
    }
}
