// The private server that scripts/db starts (the tests run on one made the same way) holds
// customers, bank accounts and insurance numbers: nobody but its owner may reach it.
#include "platform/privateserver.h"
#include "support/dbfixture.h"
#include "support/earlierdatabase.h"
#include "support/sourcedir.h"
#include "support/trustedsocket.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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

namespace {

// What a shell command of the scripts answered.
struct Answer
{
    int Code = -1;
    QString Out;
    QString Err;
};

QProcessEnvironment scriptEnvironment(const QMap<QString, QString>& vars)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QV_DB_SOCKET", "QV_DB_SOCKET_DIR", "QV_DB_PORT", "QV_DB_DIR", "QV_DB_NAME"})
        env.remove(QLatin1String(name));
    for (auto it = vars.cbegin(); it != vars.cend(); ++it)
        env.insert(it.key(), it.value());
    return env;
}

Answer run(const QStringList& args, const QMap<QString, QString>& vars)
{
    QProcess p;
    p.setProcessEnvironment(scriptEnvironment(vars));
    p.start(QStringLiteral("bash"), args);
    Answer a;
    if (!p.waitForFinished(120000))
        return a;
    a.Code = p.exitCode();
    a.Out = QString::fromLocal8Bit(p.readAllStandardOutput());
    a.Err = QString::fromLocal8Bit(p.readAllStandardError());
    return a;
}

// Commands run with scripts/common.sh of the checkout sourced (or another copy of it).
Answer sourced(const QString& commands, const QMap<QString, QString>& vars,
               const QString& common = SourceDir() + QStringLiteral("/scripts/common.sh"))
{
    return run({QStringLiteral("-c"), QStringLiteral("source \"$1\" && eval \"$2\""), QStringLiteral("bash"),
                common, commands},
               vars);
}

Answer scriptsDb(const QString& command, const QMap<QString, QString>& vars)
{
    return run({SourceDir() + QStringLiteral("/scripts/db"), command}, vars);
}

int modeOf(const QString& path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

constexpr uid_t OtherUser = 65534; // nobody

void giveAway(const QString& path)
{
    ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), OtherUser, OtherUser), 0) << path.toStdString();
}

// A listening Unix socket, as a server's; with a target it hands every connection on to the server
// there, so that a client talks to a real server through a socket of its own.
class TestSocket
{
public:
    TestSocket(const QString& path, const QString& target = {}) : m_target(QFile::encodeName(target))
    {
        m_fd = listenAt(QFile::encodeName(path));
        if (m_fd >= 0 && ::pipe(m_stop) == 0)
            m_thread = std::thread([this] { acceptAll(); });
    }
    ~TestSocket()
    {
        if (m_thread.joinable()) {
            (void)!::write(m_stop[1], "x", 1);
            m_thread.join();
        }
        for (std::thread& t : m_pumps)
            t.join();
        for (int fd : {m_fd, m_stop[0], m_stop[1]})
            if (fd >= 0)
                ::close(fd);
    }
    bool Listening() const { return m_fd >= 0; }

private:
    static sockaddr_un address(const QByteArray& path)
    {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::memcpy(a.sun_path, path.constData(), std::min<size_t>(path.size(), sizeof a.sun_path - 1));
        return a;
    }
    static int listenAt(const QByteArray& path)
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un a = address(path);
        if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(fd, 16) != 0) {
            if (fd >= 0)
                ::close(fd);
            return -1;
        }
        return fd;
    }
    void acceptAll()
    {
        for (;;) {
            pollfd p[2] = {{m_fd, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
            if (::poll(p, 2, -1) < 0)
                continue;
            if (p[1].revents != 0)
                return;
            const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            const int server = m_target.isEmpty() ? -1 : ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_un a = address(m_target);
            if (server < 0 || ::connect(server, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
                if (server >= 0)
                    ::close(server);
                ::close(client);
                continue;
            }
            m_pumps.emplace_back([client, server, stop = m_stop[0]] { pump(client, server, stop); });
        }
    }
    static void pump(int a, int b, int stop)
    {
        char buffer[65536];
        for (bool open = true; open;) {
            pollfd p[3] = {{a, POLLIN, 0}, {b, POLLIN, 0}, {stop, POLLIN, 0}};
            if (::poll(p, 3, -1) < 0)
                continue;
            if (p[2].revents != 0)
                break;
            for (int i = 0; i < 2 && open; ++i) {
                if (p[i].revents == 0)
                    continue;
                const ssize_t n = ::read(p[i].fd, buffer, sizeof buffer);
                open = n > 0;
                for (ssize_t done = 0; open && done < n;) {
                    const ssize_t w = ::write(p[1 - i].fd, buffer + done, size_t(n - done));
                    open = w > 0;
                    done += w;
                }
            }
        }
        ::close(a);
        ::close(b);
    }

    QByteArray m_target;
    int m_fd = -1;
    int m_stop[2] = {-1, -1};
    std::thread m_thread;
    std::vector<std::thread> m_pumps;
};

// A data folder whose socket's path is too long for the folder itself, with the socket's folder
// made in a folder of the test's choosing.
struct LongFolder
{
    QTemporaryDir Temp;
    // As the scripts see it, without links.
    QString Root = QFileInfo(Temp.path()).canonicalFilePath();
    QString Data = Root + QLatin1Char('/') + QString(100, QLatin1Char('x')) + QStringLiteral("/db");
    QString Base = Root + QStringLiteral("/s");
    QMap<QString, QString> Vars{{QStringLiteral("QV_DB_DIR"), Data},
                                {QStringLiteral("QV_DB_SOCKET_DIR"), Base}};
    QString Socket;
    QString Folder;

    LongFolder()
    {
        QDir().mkpath(Data);
        ::chmod(QFile::encodeName(Data).constData(), 0700);
        Socket = sourced(QStringLiteral("printf %s \"$QV_DB_SOCKET\""), Vars).Out;
        Folder = QFileInfo(Socket).path();
    }
    // The chain as scripts/db makes it: both folders the user's own, open to nobody else.
    void MakeChain(int baseMode = 0700, int folderMode = 0700) const
    {
        QDir().mkpath(Folder);
        ::chmod(QFile::encodeName(Base).constData(), mode_t(baseMode));
        ::chmod(QFile::encodeName(Folder).constData(), mode_t(folderMode));
    }
};

} // namespace

// The socket's folder under a long data folder: where it is made, and which folders and sockets the
// scripts, and the tests' fixture through them, trust. Each case is checked read-only first
// (qv_db_trusted_socket: 0 trusted, 3 no socket, 1 refused), then as scripts/db start prepares the
// folders (qv_db_socket_folder).
TEST(PrivateServerSocket, FolderRules)
{
    const bool root = ::geteuid() == 0;
    struct Case
    {
        const char* Name;
        bool NeedsRoot;
        std::function<void(LongFolder&, std::vector<std::unique_ptr<TestSocket>>&)> Plant;
        int Trust;
        int Folder;
        const char* Says;
    };
    const auto listen = [](std::vector<std::unique_ptr<TestSocket>>& sockets, const QString& path) {
        sockets.push_back(std::make_unique<TestSocket>(path));
        ASSERT_TRUE(sockets.back()->Listening()) << path.toStdString();
    };
    const std::vector<Case> cases = {
        {"nothing there yet", false, [](LongFolder&, auto&) {}, 3, 0, ""},
        {"the user's own server", false,
         [&](LongFolder& f, auto& s) {
             f.MakeChain();
             listen(s, f.Socket);
         },
         0, 0, ""},
        {"a chosen folder writable only by the user", false,
         [&](LongFolder& f, auto& s) {
             f.MakeChain(0755);
             listen(s, f.Socket);
         },
         0, 0, ""},
        {"the socket's folder a link", false,
         [&](LongFolder& f, auto& s) {
             QDir().mkpath(f.Base);
             ::chmod(QFile::encodeName(f.Base).constData(), 0700);
             const QString elsewhere = f.Root + QStringLiteral("/elsewhere");
             QDir().mkpath(elsewhere);
             ::chmod(QFile::encodeName(elsewhere).constData(), 0700);
             QFile::link(elsewhere, f.Folder);
             listen(s, f.Socket);
         },
         1, 1, "is a link"},
        {"the socket's folder open to others", false,
         [&](LongFolder& f, auto& s) {
             f.MakeChain(0700, 0777);
             listen(s, f.Socket);
         },
         1, 0, "open to other users"},
        {"the chosen folder writable by others", false,
         [&](LongFolder& f, auto& s) {
             f.MakeChain(0777);
             listen(s, f.Socket);
         },
         1, 1, "writable by other users"},
        {"a file in the socket's place", false,
         [](LongFolder& f, auto&) {
             f.MakeChain();
             QFile file(f.Socket);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         },
         1, 0, "is no socket"},
        {"the data folder's link leads to another live socket", false,
         [&](LongFolder& f, auto& s) {
             const QString other = f.Root + QStringLiteral("/other.sock");
             listen(s, other);
             QFile::link(other, f.Data + QStringLiteral("/mysqld.sock"));
         },
         1, 0, "QV_DB_SOCKET_DIR"},
        {"the socket's folder another user's", true,
         [&](LongFolder& f, auto& s) {
             f.MakeChain();
             listen(s, f.Socket);
             giveAway(f.Folder);
         },
         1, 1, "belongs to another user"},
        {"the chosen folder another user's", true,
         [&](LongFolder& f, auto& s) {
             f.MakeChain();
             listen(s, f.Socket);
             giveAway(f.Base);
         },
         1, 1, "belongs to another user"},
        {"another user's socket in the user's own folders", true,
         [&](LongFolder& f, auto& s) {
             f.MakeChain();
             listen(s, f.Socket);
             giveAway(f.Socket);
         },
         1, 0, "started by another user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.NeedsRoot && !root)
            continue;
        LongFolder f;
        ASSERT_TRUE(f.Socket.startsWith(f.Base + QLatin1Char('/'))) << f.Socket.toStdString();
        std::vector<std::unique_ptr<TestSocket>> sockets;
        c.Plant(f, sockets);
        const Answer trust = sourced(QStringLiteral("qv_db_trusted_socket"), f.Vars);
        EXPECT_EQ(trust.Code, c.Trust) << trust.Err.toStdString();
        if (c.Trust == 1) {
            EXPECT_TRUE(trust.Err.contains(QLatin1String(c.Says))) << trust.Err.toStdString();
            EXPECT_TRUE(trust.Out.isEmpty()) << trust.Out.toStdString();
            // Every refusal says what to do.
            EXPECT_TRUE(trust.Err.contains(QStringLiteral("QV_DB_")) ||
                        trust.Err.contains(QStringLiteral("scripts/db")) ||
                        trust.Err.contains(QStringLiteral("remove")))
                << trust.Err.toStdString();
        } else {
            EXPECT_EQ(trust.Out, f.Socket + QLatin1Char('\n'));
        }
        const Answer folder = sourced(QStringLiteral("qv_db_socket_folder"), f.Vars);
        EXPECT_EQ(folder.Code, c.Folder) << folder.Err.toStdString();
        if (c.Folder == 1) {
            EXPECT_TRUE(folder.Err.contains(QLatin1String(c.Says))) << folder.Err.toStdString();
        } else {
            // Made or closed: the socket's folder is open to nobody else.
            EXPECT_EQ(modeOf(f.Folder), 0700);
            EXPECT_FALSE(QFileInfo(f.Folder).isSymLink());
        }
    }
}

// The socket's place follows the data folder, the user and QV_DB_SOCKET_DIR alone; a folder name
// that ends in a line break keeps it, so the data folder and its socket stay in the clone.
TEST(PrivateServerSocket, PlaceFollowsTheDataFolder)
{
    QTemporaryDir temp;
    const QString root = QFileInfo(temp.path()).canonicalFilePath();
    const QString uid = QString::number(::geteuid());
    const QString lineBreak = root + QStringLiteral("/db\n");
    const QString longDir = root + QLatin1Char('/') + QString(100, QLatin1Char('x'));
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(QFile::encodeName(longDir), QCryptographicHash::Sha256).toHex().left(16));
    const QString runtime = QStringLiteral("/run/user/") + uid;
    const QString userBase = QFileInfo(runtime).isDir() && QFileInfo(runtime).ownerId() == ::geteuid() &&
                                     QFileInfo(runtime).isWritable()
                                 ? runtime + QStringLiteral("/qv")
                                 : QStringLiteral("/tmp/qv-") + uid;
    struct Case
    {
        QMap<QString, QString> Vars;
        QString Socket;
    };
    const std::vector<Case> cases = {
        {{{QStringLiteral("QV_DB_DIR"), root + QStringLiteral("/db")}},
         root + QStringLiteral("/db/mysqld.sock")},
        {{{QStringLiteral("QV_DB_DIR"), lineBreak}}, lineBreak + QStringLiteral("/mysqld.sock")},
        {{{QStringLiteral("QV_DB_DIR"), longDir}},
         userBase + QLatin1Char('/') + hash + QStringLiteral("/mysqld.sock")},
        {{{QStringLiteral("QV_DB_DIR"), longDir},
          {QStringLiteral("QV_DB_SOCKET_DIR"), root + QStringLiteral("/s\n")}},
         root + QStringLiteral("/s\n/") + hash + QStringLiteral("/mysqld.sock")},
    };
    for (const Case& c : cases) {
        const Answer a = sourced(QStringLiteral("printf %s \"$QV_DB_SOCKET\""), c.Vars);
        EXPECT_EQ(a.Out, c.Socket) << a.Err.toStdString();
    }

    // A clone whose folder's name ends in a line break keeps its data folder inside.
    const QString clone = root + QStringLiteral("/clone\n");
    ASSERT_TRUE(QDir().mkpath(clone + QStringLiteral("/scripts")));
    ASSERT_TRUE(QFile::copy(SourceDir() + QStringLiteral("/scripts/common.sh"),
                            clone + QStringLiteral("/scripts/common.sh")));
    const Answer a = sourced(QStringLiteral("printf '%s|' \"$QV_ROOT\" \"$QV_DB_DIR\""), {},
                             clone + QStringLiteral("/scripts/common.sh"));
    EXPECT_EQ(a.Out, clone + QLatin1Char('|') + clone + QStringLiteral("/.run/db|")) << a.Err.toStdString();
}

// Another user has made the socket's place his own and runs a server there (here one that hands
// every connection to the tests' server, so that a command trusting it would really write): every
// command of scripts/db and the tests' fixture refuse it, and say what to do.
TEST(PrivateServerSocket, AnotherUsersServerIsRefusedByEveryCommand)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "playing another user takes root";
    const TConnectionParams real = TestServerParams();
    TConnection conn;
    conn.Open(real);
    struct Layout
    {
        const char* Name;
        bool Long;
    };
    for (const Layout& layout :
         {Layout{"in the data folder", false}, Layout{"in a short folder outside", true}}) {
        SCOPED_TRACE(layout.Name);
        LongFolder f;
        QString data = f.Data;
        QMap<QString, QString> vars = f.Vars;
        std::unique_ptr<TestSocket> server;
        if (layout.Long) {
            // After /tmp was emptied the other user made the socket's folders before the owner.
            f.MakeChain();
            server = std::make_unique<TestSocket>(f.Socket, real.Socket);
            giveAway(f.Socket);
            giveAway(f.Folder);
            giveAway(f.Base);
        } else {
            data = f.Root + QStringLiteral("/db");
            vars[QStringLiteral("QV_DB_DIR")] = data;
            ASSERT_TRUE(QDir().mkpath(data));
            ::chmod(QFile::encodeName(data).constData(), 0700);
            server = std::make_unique<TestSocket>(data + QStringLiteral("/mysqld.sock"), real.Socket);
            giveAway(data + QStringLiteral("/mysqld.sock"));
            giveAway(data);
        }
        ASSERT_TRUE(server->Listening());
        const QString database = QStringLiteral("qv_planted_%1").arg(::getpid());
        vars[QStringLiteral("QV_DB_NAME")] = database;
        vars[QStringLiteral("QV_DB_USER")] = real.User;
        const auto dropped = qScopeGuard([&] { DropTestServerDatabase(database); });

        for (const QString& command :
             {QStringLiteral("status"), QStringLiteral("reset"), QStringLiteral("start")}) {
            const Answer a = scriptsDb(command, vars);
            EXPECT_EQ(a.Code, 1) << command.toStdString() << ": " << a.Out.toStdString()
                                 << a.Err.toStdString();
            EXPECT_TRUE(a.Err.contains(QStringLiteral("another user"))) << a.Err.toStdString();
            EXPECT_TRUE(a.Err.contains(layout.Long ? QStringLiteral("QV_DB_SOCKET_DIR")
                                                   : QStringLiteral("QV_DB_DIR")))
                << a.Err.toStdString();
        }
        EXPECT_EQ(
            conn.SelectValue(
                    QStringLiteral("SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = %1")
                        .arg(conn.Literal(database)))
                .toInt(),
            0)
            << "a command wrote into the other user's server";

        // The fixture's check sees the socket's folder the test process is given.
        const QByteArray chosen = qgetenv("QV_DB_SOCKET_DIR");
        const auto restored = qScopeGuard([&chosen] {
            if (chosen.isNull())
                qunsetenv("QV_DB_SOCKET_DIR");
            else
                qputenv("QV_DB_SOCKET_DIR", chosen);
        });
        if (layout.Long)
            qputenv("QV_DB_SOCKET_DIR", QFile::encodeName(f.Base));
        else
            qunsetenv("QV_DB_SOCKET_DIR");
        try {
            TrustedServerSocket(data);
            ADD_FAILURE() << "the fixture trusted the other user's server";
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(QString::fromStdString(e.what()).contains(QStringLiteral("another user")))
                << e.what();
        }
    }
}
