#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class QDomDocument;
class QWidget;

// A pinned host key as the installation stores it: key type, optionally the key size in bits,
// and the fingerprint, either 16 MD5 bytes as colon-separated hex pairs or "SHA256:" followed by
// the unpadded Base64 of the SHA-256 digest ("ssh-ed25519 255 3a:9f:..."). True only when type
// and fingerprint both match the server's key; an empty or malformed text matches no key. The
// size is not compared: some installations carry a size that differs from the key's own.
bool HostKeyMatches(const QString& pinned, const QString& serverKeyType, const QByteArray& md5,
                    const QByteArray& sha256);
// Whether a pinned host key has that form at all: a text that is not one matches no server.
bool HostKeyWellFormed(const QString& pinned);

// The SFTP link to a billing centre. Every step opens its own session, checks the server's key
// against the pinned one before the password is sent, runs on a worker thread while the caller
// waits in a local event loop, and reports failure in its result (LastError says why). The
// password is kept only in memory and handed to the SSH library directly.
class TSFTPTrans
{
public:
    TSFTPTrans(const QString& hostName, const QString& userName, const QString& passWord, const QString& port,
               const QString& HostKey);
    // Port "2222".
    TSFTPTrans(const QString& hostName, const QString& userName, const QString& passWord,
               const QString& HostKey);
    ~TSFTPTrans();
    TSFTPTrans(const TSFTPTrans&) = delete;
    TSFTPTrans& operator=(const TSFTPTrans&) = delete;

    QString HostName() const { return FHostName; }
    QString UserName() const { return FUserName; }
    QString Port() const { return FPort; }
    QString HostKey() const { return FHostKey; }

    // The local run folder to send; its last part names the remote run folder.
    QString SourcePath() const { return FSourcePath; }
    void SetSourcePath(const QString& value) { FSourcePath = value; }
    QString Kunden_IK() const { return FKunden_IK; }
    void SetKunden_IK(const QString& value) { FKunden_IK = value; }
    // The customer id at the centre; names the folder below "upload/".
    QString Kunden_ID() const { return FKunden_ID; }
    void SetKunden_ID(const QString& value) { FKunden_ID = value; }

    // Seconds a connection attempt or a single exchange with the server may take.
    int Timeout() const { return FTimeout; }
    void SetTimeout(int seconds) { FTimeout = seconds; }

    // The server answers and lists "upload".
    bool TestConnection();
    // "upload/login/logindata.xml" read into memory and parsed; null when it cannot be read or
    // is no XML document.
    std::unique_ptr<QDomDocument> GetLoginData();
    // "upload/" + Kunden_ID (made when missing) and in it the run folder under its pending name
    // (PendingName), which the centre does not act on; false when either cannot be made, when
    // a run of that name is at the centre already, or when its pending folder is (another upload
    // of it is under way). With a SubFolder: that folder inside the pending run folder.
    bool CreateDestination(const QString& SubFolder = QString());
    // Every file of SourcePath (or of its SubFolder) into the pending run folder (or that
    // sub-folder of it), with the upload window; true only when every file arrived whole. Each
    // file is written under a hidden temporary name and takes its own only once complete; after
    // a failure the files this step sent are removed from the server again. Case files (".xml")
    // go last.
    bool UploadToServer(const QString& SubFolder = QString());
    // Gives the pending run folder its final name, so that the centre takes the run; false when
    // the name is taken or the server refuses.
    bool PublishDestination();
    // Removes the pending run folder with everything in it: a run that was not billed leaves
    // nothing at the centre.
    bool RemoveDestination();

    // Why the last step failed (for the memo and the developer); empty after a success.
    QString LastError() const { return FLastError; }
    // The remote run folder's name: the last part of SourcePath.
    QString RunFolderName() const;
    // The remote run folder while it is being filled: "upload/<Kunden_ID>/" and the run folder's
    // name, and that folder's final path.
    QString PendingRemoteFolder() const;
    QString FinalRemoteFolder() const;
    // The name a folder or file has at the centre until it is complete: hidden, and with a
    // suffix no centre reads.
    static QString PendingName(const QString& Name);

private:
    struct Session;
    bool runStep(const std::function<bool(Session&)>& step);
    bool checkRemotePaths(const QString& SubFolder);

    QString FHostName;
    QString FUserName;
    QString FPassWord;
    QString FPort;
    QString FHostKey;
    QString FSourcePath;
    QString FKunden_IK;
    QString FKunden_ID;
    int FTimeout = 30;
    QString FLastError;
};
