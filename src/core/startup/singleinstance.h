#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;
class QLockFile;

// Only one instance of the program runs on a user's desktop. The first instance holds a lock
// file and listens on a local socket, both named after the guard; a second start finds the lock
// taken, asks the first one through the socket to bring itself to the front, and ends.
class TSingleInstanceGuard : public QObject
{
public:
    enum class TResult
    {
        First,          // this process holds the guard
        SecondInstance, // another instance runs and was asked to come to the front
        Failed          // the guard could not be created; ErrorText() says why
    };

    // Folder empty: the user's runtime folder (the temporary folder when there is none).
    explicit TSingleInstanceGuard(const QString& Name = QStringLiteral("QUORVEL"),
                                  const QString& Folder = QString(), QObject* parent = nullptr);
    ~TSingleInstanceGuard() override;

    TResult Acquire();
    // Gives the guard up; a later start becomes the first instance again.
    void Release();
    bool IsHeld() const;
    QString ErrorText() const { return m_error; }
    QString ServerName() const;

    // Called on the first instance when a second start asks it to come to the front.
    std::function<void(TSingleInstanceGuard* Sender)> OnRestoreRequest;

private:
    bool askRunningInstance();
    void onNewConnection();

    QString m_name;
    QString m_folder;
    QString m_error;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};

// The message a second start sends.
inline constexpr char SingleInstanceRestoreMessage[] = "RESTORE\n";
