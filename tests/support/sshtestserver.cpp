/*
 * Runs a small SFTP server on libssh for tests. Start() prepares the host key and a loopback
 * listener, then launches a thread in which run() accepts one connection at a time and hands it to
 * serve(). There the login and the channel requests are answered message by message, after which
 * bytes are relayed between the channel and an sftp-server child over two pipes. Stop() raises
 * m_stop, which each loop checks, and joins the thread before the listener is closed. The flag is
 * not cleared again, so one object serves for one Start().
 */
#include "support/sshtestserver.h"

#include <QByteArray>

#include <libssh/libssh.h>
#include <libssh/server.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace {

const char* const SftpServerProgram = "/usr/lib/openssh/sftp-server";

// Gives the raw digest bytes, empty on failure. They are copied because libssh allocates the
// digest and wants it back through ssh_clean_pubkey_hash().
QByteArray hash(ssh_key key, ssh_publickey_hash_type type)
{
    unsigned char* digest = nullptr;
    size_t length = 0;
    if (ssh_get_publickey_hash(key, type, &digest, &length) != SSH_OK)
        return {};
    QByteArray out(reinterpret_cast<const char*>(digest), qsizetype(length));
    ssh_clean_pubkey_hash(&digest);
    return out;
}

bool writeAll(int fd, const char* data, ssize_t size)
{
    // A pipe may take only part of the data: if 20000 of 32768 bytes are accepted, the next pass
    // sends the remaining 12768.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

SshTestServer::SshTestServer() = default;

SshTestServer::~SshTestServer()
{
    // The thread has to be finished first, since serve() uses the bind. m_key is still set here
    // only if Start() ended before the bind took the key over.
    Stop();
    if (m_bind)
        ssh_bind_free(static_cast<ssh_bind>(m_bind));
    if (m_key)
        ssh_key_free(static_cast<ssh_key>(m_key));
}

bool SshTestServer::Start(const QString& user, const QString& password, unsigned port)
{
    m_user = user.toUtf8();
    m_password = password.toUtf8();
    if (!m_root.isValid() || ::access(SftpServerProgram, X_OK) != 0) {
        m_error =
            QStringLiteral("%1 fehlt (scripts/setup installiert es)").arg(QLatin1String(SftpServerProgram));
        return false;
    }
    ssh_key key = nullptr;
    if (ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &key) != SSH_OK) {
        m_error = QStringLiteral("Ed25519-Schlüssel konnte nicht erzeugt werden");
        return false;
    }
    m_key = key;
    const QString prefix = QStringLiteral("ssh-ed25519 255 ");
    QStringList pairs;
    // The cast to quint8 keeps bytes above 127 from becoming negative numbers: 0xff gives "ff",
    // and 0x0a is padded to "0a". The 16 bytes of an MD5 digest thus make 47 characters with their
    // colons.
    for (char byte : hash(key, SSH_PUBLICKEY_HASH_MD5))
        pairs << QStringLiteral("%1").arg(quint8(byte), 2, 16, QLatin1Char('0'));
    m_keyMd5 = prefix + pairs.join(QLatin1Char(':'));
    m_keySha256 =
        prefix + QStringLiteral("SHA256:") +
        QString::fromLatin1(hash(key, SSH_PUBLICKEY_HASH_SHA256).toBase64(QByteArray::OmitTrailingEquals));

    ssh_bind bind = ssh_bind_new();
    m_bind = bind;
    if (ssh_bind_options_set(bind, SSH_BIND_OPTIONS_IMPORT_KEY, key) != SSH_OK) {
        m_error = QStringLiteral("Schlüssel nicht übernommen");
        return false;
    }
    // The key now belongs to the bind.
    m_key = nullptr;

    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Lets a fixed port be bound again while connections of an earlier server still linger in
    // TIME_WAIT.
    const int reuse = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(quint16(port));
    socklen_t length = sizeof address;
    // With port 0 the kernel picks the port in bind(), so getsockname() has to read it back into
    // address before m_port is set.
    if (m_listenFd < 0 || ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listenFd, 8) != 0 ||
        ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        m_error = QStringLiteral("Kein freier Port");
        return false;
    }
    m_port = ntohs(address.sin_port);
    // Started last, so that run() finds the bind and the listener ready, and so that a joinable
    // thread tells Stop() that Start() succeeded.
    m_thread = std::thread([this] { run(); });
    return true;
}

void SshTestServer::Stop()
{
    if (!m_thread.joinable())
        return;
    m_stop = true;
    const int active = m_activeFd;
    // Shutting the socket down wakes a libssh call blocked on it. It is not closed here because
    // the session owns the descriptor and closes it itself.
    if (active >= 0)
        ::shutdown(active, SHUT_RDWR);
    m_thread.join();
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    m_listenFd = -1;
}

void SshTestServer::run()
{
    while (!m_stop) {
        // The 50 ms limit lets an idle loop notice m_stop soon, without a connection having to
        // arrive.
        pollfd p{m_listenFd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // The client's TCP connection succeeds but ends before any SSH greeting. A session already
        // being served is not affected.
        if (m_refusing) {
            ::close(fd);
            continue;
        }
        m_activeFd = fd;
        serve(fd);
        m_activeFd = -1;
    }
}

void SshTestServer::serve(int fd)
{
    ssh_session session = ssh_new();
    // The session closes the socket when it is freed.
    if (ssh_bind_accept_fd(static_cast<ssh_bind>(m_bind), session, fd) != SSH_OK ||
        ssh_handle_key_exchange(session) != SSH_OK) {
        ssh_free(session);
        return;
    }
    bool authenticated = false;
    ssh_channel channel = nullptr;
    bool sftp = false;
    // Leaves the loop once SFTP is granted, on stop, or when libssh has no further message, as
    // after a disconnect. The conditions below enforce the order: login, then channel, then
    // subsystem.
    while (!sftp && !m_stop) {
        ssh_message message = ssh_message_get(session);
        if (!message)
            break;
        bool handled = false;
        switch (ssh_message_type(message)) {
        case SSH_REQUEST_AUTH:
            if (ssh_message_subtype(message) == SSH_AUTH_METHOD_PASSWORD) {
                ++m_passwordAttempts;
                const char* user = ssh_message_auth_user(message);
// The message interface of the server API is all a test server needs.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
                const char* password = ssh_message_auth_password(message);
#pragma GCC diagnostic pop
                if (user && password && m_user == user && m_password == password) {
                    ssh_message_auth_reply_success(message, 0);
                    authenticated = true;
                    handled = true;
                }
            }
            if (!handled) {
                // A client often probes with the method "none" first; this refusal tells it that
                // password is the method to use. Setting handled keeps the general refusal below
                // from answering a second time.
                ssh_message_auth_set_methods(message, SSH_AUTH_METHOD_PASSWORD);
                ssh_message_reply_default(message);
                handled = true;
            }
            break;
        case SSH_REQUEST_CHANNEL_OPEN:
            // One session channel per connection: an open request before the login, or a second
            // one after it, falls through to the refusal.
            if (authenticated && !channel && ssh_message_subtype(message) == SSH_CHANNEL_SESSION) {
                channel = ssh_message_channel_request_open_reply_accept(message);
                handled = channel != nullptr;
            }
            break;
        case SSH_REQUEST_CHANNEL:
            if (channel && ssh_message_subtype(message) == SSH_CHANNEL_REQUEST_SUBSYSTEM &&
                std::strcmp(ssh_message_channel_request_subsystem(message), "sftp") == 0) {
                ssh_message_channel_request_reply_success(message);
                handled = sftp = true;
            }
            break;
        default:
            break;
        }
        // Whatever was not accepted above is refused explicitly, so that the client does not wait
        // for a reply.
        if (!handled)
            ssh_message_reply_default(message);
        ssh_message_free(message);
    }

    if (sftp) {
        ++m_sftpSessions;
        int toChild[2], fromChild[2];
        // The copies dup2() makes on descriptors 0 and 1 lose the close-on-exec flag, so the child
        // keeps just those two across exec. If it also inherited the write end of its own input
        // pipe, it would never see end of input.
        if (::pipe2(toChild, O_CLOEXEC) == 0 && ::pipe2(fromChild, O_CLOEXEC) == 0) {
            // Converted before the fork: the child of a process with several threads must not
            // allocate memory before exec.
            const QByteArray root = m_root.path().toLocal8Bit();
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::dup2(toChild[0], 0);
                ::dup2(fromChild[1], 1);
                // A child that exits here closes its pipe ends; the parent's loop then reads end
                // of file and ends the session.
                if (::chdir(root.constData()) != 0)
                    ::_exit(126);
                ::execl(SftpServerProgram, "sftp-server", "-d", root.constData(),
                        static_cast<char*>(nullptr));
                ::_exit(127);
            }
            ::close(toChild[0]);
            ::close(fromChild[1]);
            char buffer[32768];
            while (pid > 0 && !m_stop) {
                // Both directions take turns with waits of 5 ms, so a quiet side does not hold up
                // the other for long. A result of 0 can mean a mere timeout, which is why end of
                // file and closure are asked for separately.
                const int n = ssh_channel_read_timeout(channel, buffer, sizeof buffer, 0, 5);
                if (n == SSH_ERROR || (n > 0 && !writeAll(toChild[1], buffer, n)))
                    break;
                if (n == 0 && (ssh_channel_is_eof(channel) || ssh_channel_is_closed(channel)))
                    break;
                pollfd p{fromChild[0], POLLIN, 0};
                if (::poll(&p, 1, 5) > 0) {
                    const ssize_t r = ::read(fromChild[0], buffer, sizeof buffer);
                    if (r <= 0 || ssh_channel_write(channel, buffer, uint32_t(r)) == SSH_ERROR)
                        break;
                }
            }
            ::close(toChild[1]);
            ::close(fromChild[0]);
            // Closing the pipes above gives the child end of input, so it can exit and be reaped
            // here. After a failed fork pid is -1, and waitpid(-1) would wait for any child of the
            // test process.
            if (pid > 0)
                ::waitpid(pid, nullptr, 0);
        }
    }
    if (channel) {
        ssh_channel_send_eof(channel);
        ssh_channel_close(channel);
        ssh_channel_free(channel);
    }
    ssh_disconnect(session);
    ssh_free(session);
}
