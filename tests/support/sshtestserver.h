#pragma once

#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

// An SSH server on the loopback for tests of SFTP clients: a free port, a fresh Ed25519 host key,
// one account with a password, and SFTP served by OpenSSH's sftp-server started in a temporary
// folder. Connections are served one after the other on a thread of the server's own.
class SshTestServer
{
public:
    SshTestServer();
    ~SshTestServer();
    SshTestServer(const SshTestServer&) = delete;
    SshTestServer& operator=(const SshTestServer&) = delete;

    // False (with Error() saying why) when the key, the port or the folder could not be had.
    // Port 0 takes a free one.
    bool Start(const QString& user, const QString& password, unsigned port = 0);
    void Stop();

    unsigned Port() const { return m_port; }
    // The folder the account's SFTP session starts in.
    QString Root() const { return m_root.path(); }
    QString Error() const { return m_error; }
    // "ssh-ed25519 255 " followed by the MD5 fingerprint as colon-separated hex pairs, or by
    // "SHA256:" and the unpadded Base64 digest.
    QString HostKeyMd5() const { return m_keyMd5; }
    QString HostKeySha256() const { return m_keySha256; }
    // While set, every connection is closed at once, as by a server that is down.
    void SetRefusing(bool refusing) { m_refusing = refusing; }
    // Password logins tried (successful or not) and SFTP sessions served so far.
    int PasswordAttempts() const { return m_passwordAttempts; }
    int SftpSessions() const { return m_sftpSessions; }

private:
    void run();
    void serve(int fd);

    QTemporaryDir m_root;
    QString m_error;
    QString m_keyMd5;
    QString m_keySha256;
    QByteArray m_user;
    QByteArray m_password;
    unsigned m_port = 0;
    int m_listenFd = -1;
    std::atomic<int> m_activeFd{-1};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_refusing{false};
    std::atomic<int> m_passwordAttempts{0};
    std::atomic<int> m_sftpSessions{0};
    void* m_bind = nullptr;
    void* m_key = nullptr;
    std::thread m_thread;
};
