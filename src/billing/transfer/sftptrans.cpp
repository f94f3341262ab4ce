/*
 * Delivers a run's files to a billing centre over SFTP and fetches the centre's login data. A
 * public operation hands a step to runStep, which opens a fresh session on a worker thread, runs
 * the step there and brings back its result and error text. A run is first built in a hidden
 * pending folder by CreateDestination and UploadToServer; PublishDestination then renames it to
 * its final name, or RemoveDestination clears it away. The customer id and source path must be set
 * before these four, since the remote folder names are derived from them.
 */
#include "billing/transfer/sftptrans.h"

#include "billing/transfer/uploadprogress.h"
#include "platform/codec.h"
#include "platform/xmlguard.h"

#include <QDir>
#include <QDomDocument>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QThread>

#include <algorithm>

#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <fcntl.h>

namespace {

// A login data file is a few lines; anything far larger is no such file.
constexpr qint64 MaxLoginDataSize = 1024 * 1024;
// The file nests three levels; the document tree is built only for a file that stays near that,
// since building and freeing a deeply nested tree takes time and stack by its depth.
constexpr int MaxLoginDataDepth = 16;
constexpr int ChunkSize = 32 * 1024;
// The pending run folder holds the run's files and the prescriptions' sub-folder; taking it back
// descends no deeper than that, whatever the server lists.
constexpr int MaxRemoveDepth = 4;

// The login data as the XML parser reads them. The centres write UTF-8 or Windows-1252; what
// comes in another encoding (UTF-16 or UTF-32 by its byte order mark or its zero bytes, or by
// its declaration) is refused, so that the depth check and the parser always see the same text.
// The decoded text is handed to the parser as a string, which ignores the declared encoding.
bool decodeLoginData(QByteArray bytes, QString& text, QString& error)
{
    const QString refused = QStringLiteral("weder UTF-8 noch Windows-1252");
    bool utf8Mark = false;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes.remove(0, 3);
        utf8Mark = true;
    }
    // FF FE also begins the UTF-32 little-endian mark. Unmarked UTF-16 is caught by its zero
    // bytes: "<" is 3C 00 or 00 3C there.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") || bytes.contains('\0')) {
        error = refused;
        return false;
    }
    static const QRegularExpression declaration(
        QStringLiteral("^<\\?xml[^>]*?\\sencoding\\s*=\\s*[\"']([^\"']*)[\"']"));
    const QRegularExpressionMatch m = declaration.match(QString::fromLatin1(bytes.left(256)));
    const QString encoding = m.hasMatch() ? m.captured(1).trimmed().toLower() : QString();
    static const QStringList utf8Names{QStringLiteral("utf-8"), QStringLiteral("utf8"),
                                       QStringLiteral("us-ascii"), QStringLiteral("ascii")};
    static const QStringList win1252Names{QStringLiteral("windows-1252"), QStringLiteral("cp1252"),
                                          QStringLiteral("iso-8859-1"), QStringLiteral("latin1")};
    if (encoding.isEmpty() || utf8Names.contains(encoding)) {
        // Stateless makes a sequence cut off at the end of the file an error instead of something
        // kept for a next call. hasError means something only after the assignment has run the
        // decoder.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = decoder(bytes);
        if (decoder.hasError()) {
            error = refused;
            return false;
        }
        return true;
    }
    // A UTF-8 mark with a Windows-1252 declaration contradicts itself and falls through to the
    // refusal. ISO-8859-1 is read as Windows-1252, which differs from it only in the bytes 80 to
    // 9F.
    if (!utf8Mark && win1252Names.contains(encoding)) {
        text = FromWin1252(bytes);
        return true;
    }
    error = refused;
    return false;
}

// Returns the raw digest, or an empty array on failure; HostKeyMatches checks the length, so an
// empty digest matches nothing.
QByteArray keyHash(ssh_key key, ssh_publickey_hash_type type)
{
    unsigned char* hash = nullptr;
    size_t length = 0;
    if (ssh_get_publickey_hash(key, type, &hash, &length) != SSH_OK)
        return {};
    QByteArray out(reinterpret_cast<const char*>(hash), qsizetype(length));
    ssh_clean_pubkey_hash(&hash);
    return out;
}

void wipe(QByteArray& bytes)
{
    bytes.fill('\0');
    bytes.clear();
}

} // namespace

// Decides whether the server's key is the pinned one. The pinned text is a key type, an optional
// middle part and a fingerprint, as in "ssh-ed25519 256 SHA256:...". The type must equal the
// server's, and the form of the last part selects the digest to compare. The middle part is not
// read here; HostKeyWellFormed demands that it be a number.
bool HostKeyMatches(const QString& pinned, const QString& serverKeyType, const QByteArray& md5,
                    const QByteArray& sha256)
{
    const QStringList parts = pinned.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() < 2 || parts.size() > 3 || parts.first() != serverKeyType)
        return false;
    const QString fingerprint = parts.last();
    if (fingerprint.startsWith(QStringLiteral("SHA256:"))) {
        if (sha256.size() != 32)
            return false;
        // 32 bytes encode to 43 characters plus one "="; padding is dropped on both sides, so a
        // fingerprint is accepted with or without it. Base64 is case-sensitive, so the text is
        // compared as it stands.
        const QByteArray expected = sha256.toBase64(QByteArray::OmitTrailingEquals);
        QString given = fingerprint.mid(7);
        while (given.endsWith(QLatin1Char('=')))
            given.chop(1);
        return given.toLatin1() == expected;
    }
    static const QRegularExpression md5Form(QStringLiteral("^[0-9A-Fa-f]{2}(:[0-9A-Fa-f]{2}){15}$"));
    // The pattern demands 16 colon-separated pairs. fromHex skips the colons and takes either
    // case, so a stretch "AB:cd" gives the bytes AB CD.
    if (md5.size() != 16 || !md5Form.match(fingerprint).hasMatch())
        return false;
    return QByteArray::fromHex(fingerprint.toLatin1()) == md5;
}

// Checks the form of a pinned key without needing a server. The key type itself is not examined,
// so a well-formed text may still fail in HostKeyMatches.
bool HostKeyWellFormed(const QString& pinned)
{
    const QStringList parts = pinned.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    if (parts.size() == 3) {
        bool number = false;
        parts.at(1).toInt(&number);
        if (!number)
            return false;
    }
    const QString fingerprint = parts.last();
    if (fingerprint.startsWith(QStringLiteral("SHA256:"))) {
        QString given = fingerprint.mid(7);
        while (given.endsWith(QLatin1Char('=')))
            given.chop(1);
        // Aborting on errors matters: by default Qt skips characters outside the alphabet, so a
        // mistyped fingerprint could still decode. 43 characters carry 258 bits, enough for the 32
        // bytes wanted.
        const auto decoded =
            QByteArray::fromBase64Encoding(given.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        return decoded && decoded.decoded.size() == 32;
    }
    static const QRegularExpression md5Form(QStringLiteral("^[0-9A-Fa-f]{2}(:[0-9A-Fa-f]{2}){15}$"));
    return md5Form.match(fingerprint).hasMatch();
}

// One SSH session with its SFTP channel, used by one step on the worker thread.
struct TSFTPTrans::Session
{
    ssh_session Ssh = nullptr;
    sftp_session Sftp = nullptr;
    QString Error;

    // The SFTP channel runs inside the SSH session and must be freed first. Either pointer may
    // still be null when open failed early.
    ~Session()
    {
        if (Sftp)
            sftp_free(Sftp);
        if (Ssh) {
            ssh_disconnect(Ssh);
            ssh_free(Ssh);
        }
    }

    bool fail(const QString& text)
    {
        Error = text;
        return false;
    }
    QString sshError() const { return QString::fromUtf8(ssh_get_error(Ssh)); }
    bool failSftp(const QString& what)
    {
        return fail(what + QStringLiteral(" (SFTP-Fehler %1)").arg(sftp_get_error(Sftp)));
    }

    // Connects, checks the server's key and logs in, in that order: the password goes out only
    // after the key has matched. password refers to runStep's own array; it is wiped here once it
    // is used or the connection is given up, and runStep wipes it again for the path that leaves
    // before that.
    bool open(const QByteArray& host, unsigned port, const QByteArray& user, QByteArray& password,
              const QString& hostKey, long timeout)
    {
        Ssh = ssh_new();
        if (!Ssh)
            return fail(QStringLiteral("SSH-Sitzung konnte nicht angelegt werden"));
        // Nothing from the user's SSH configuration or known-hosts files: the pinned key decides.
        int no = 0;
        ssh_options_set(Ssh, SSH_OPTIONS_PROCESS_CONFIG, &no);
        ssh_options_set(Ssh, SSH_OPTIONS_HOST, host.constData());
        ssh_options_set(Ssh, SSH_OPTIONS_PORT, &port);
        ssh_options_set(Ssh, SSH_OPTIONS_USER, user.constData());
        ssh_options_set(Ssh, SSH_OPTIONS_TIMEOUT, &timeout);
        if (ssh_connect(Ssh) != SSH_OK) {
            wipe(password);
            return fail(sshError());
        }
        ssh_key key = nullptr;
        if (ssh_get_server_publickey(Ssh, &key) != SSH_OK) {
            wipe(password);
            return fail(sshError());
        }
        const QString type = QString::fromLatin1(ssh_key_type_to_char(ssh_key_type(key)));
        const bool trusted = HostKeyMatches(hostKey, type, keyHash(key, SSH_PUBLICKEY_HASH_MD5),
                                            keyHash(key, SSH_PUBLICKEY_HASH_SHA256));
        ssh_key_free(key);
        if (!trusted) {
            wipe(password);
            return fail(
                QStringLiteral("Der Schlüssel des Servers stimmt nicht mit dem hinterlegten überein"));
        }
        const int auth = ssh_userauth_password(Ssh, nullptr, password.constData());
        wipe(password);
        if (auth != SSH_AUTH_SUCCESS)
            return fail(QStringLiteral("Anmeldung am Server abgelehnt: ") + sshError());
        Sftp = sftp_new(Ssh);
        if (!Sftp)
            return fail(sshError());
        if (sftp_init(Sftp) != SSH_OK)
            return failSftp(QStringLiteral("SFTP nicht verfügbar"));
        return true;
    }

    bool isDirectory(const QString& path)
    {
        sftp_attributes attributes = sftp_stat(Sftp, path.toUtf8().constData());
        if (!attributes)
            return false;
        const bool dir = attributes->type == SSH_FILEXFER_TYPE_DIRECTORY;
        sftp_attributes_free(attributes);
        return dir;
    }

    bool canList(const QString& path)
    {
        sftp_dir dir = sftp_opendir(Sftp, path.toUtf8().constData());
        if (!dir)
            return failSftp(QStringLiteral("Ordner %1 nicht lesbar").arg(path));
        sftp_closedir(dir);
        return true;
    }

    // A folder that already exists counts as made.
    bool makeDirectory(const QString& path)
    {
        if (sftp_mkdir(Sftp, path.toUtf8().constData(), 0755) == SSH_OK || isDirectory(path))
            return true;
        return failSftp(QStringLiteral("Ordner %1 konnte nicht angelegt werden").arg(path));
    }

    bool readFile(const QString& path, QByteArray& out)
    {
        sftp_file file = sftp_open(Sftp, path.toUtf8().constData(), O_RDONLY, 0);
        if (!file)
            return failSftp(QStringLiteral("Datei %1 nicht lesbar").arg(path));
        char buffer[ChunkSize];
        bool ok = true;
        for (;;) {
            const ssize_t n = sftp_read(file, buffer, sizeof buffer);
            if (n < 0) {
                ok = failSftp(QStringLiteral("Datei %1 nicht lesbar").arg(path));
                break;
            }
            if (n == 0)
                break;
            out.append(buffer, qsizetype(n));
            if (out.size() > MaxLoginDataSize) {
                ok = fail(QStringLiteral("Datei %1 ist zu groß").arg(path));
                break;
            }
        }
        sftp_close(file);
        return ok;
    }

    // lstat looks at the name itself, so a link whose target is gone still counts as taken.
    bool exists(const QString& path)
    {
        sftp_attributes attributes = sftp_lstat(Sftp, path.toUtf8().constData());
        if (!attributes)
            return false;
        sftp_attributes_free(attributes);
        return true;
    }

    // Makes the folder; false when anything of that name is there already.
    bool makeNewDirectory(const QString& path)
    {
        if (exists(path))
            return fail(QStringLiteral("Ordner %1 gibt es auf dem Server schon").arg(path));
        if (sftp_mkdir(Sftp, path.toUtf8().constData(), 0755) != SSH_OK)
            return failSftp(QStringLiteral("Ordner %1 konnte nicht angelegt werden").arg(path));
        return true;
    }

    // Never onto a name that is taken: the centre's files stay as they are.
    bool renameTo(const QString& from, const QString& to)
    {
        if (exists(to))
            return fail(QStringLiteral("%1 gibt es auf dem Server schon").arg(to));
        if (sftp_rename(Sftp, from.toUtf8().constData(), to.toUtf8().constData()) != SSH_OK)
            return failSftp(QStringLiteral("%1 konnte nicht in %2 umbenannt werden").arg(from, to));
        return true;
    }

    // Removes path with everything in it (a link is removed, never followed).
    bool removeTree(const QString& path, int depth)
    {
        // A name that cannot be found counts as removed, so taking back a run whose folder was
        // never made succeeds.
        sftp_attributes self = sftp_lstat(Sftp, path.toUtf8().constData());
        if (!self)
            return true;
        const bool dir = self->type == SSH_FILEXFER_TYPE_DIRECTORY;
        sftp_attributes_free(self);
        if (!dir) {
            if (sftp_unlink(Sftp, path.toUtf8().constData()) != SSH_OK)
                return failSftp(QStringLiteral("%1 konnte nicht entfernt werden").arg(path));
            return true;
        }
        // The top folder has depth 0, so folders down to depth 4 are emptied and one at depth 5
        // stops the removal. Files and links are handled above and are not held to this limit.
        if (depth > MaxRemoveDepth)
            return fail(QStringLiteral("Ordner %1 ist zu tief verschachtelt").arg(path));
        sftp_dir listing = sftp_opendir(Sftp, path.toUtf8().constData());
        if (!listing)
            return failSftp(QStringLiteral("Ordner %1 nicht lesbar").arg(path));
        // Names are collected and the listing closed before the descent, so entries are not
        // removed while their folder is being read.
        QStringList entries;
        while (sftp_attributes entry = sftp_readdir(Sftp, listing)) {
            const QString name = QString::fromUtf8(entry->name);
            sftp_attributes_free(entry);
            if (name != QLatin1String(".") && name != QLatin1String(".."))
                entries << name;
        }
        // sftp_readdir returns null both at the end and on an error; sftp_dir_eof tells them apart
        // and needs the handle still open. A partial list must not pass as the whole folder.
        const bool listed = sftp_dir_eof(listing);
        sftp_closedir(listing);
        if (!listed)
            return failSftp(QStringLiteral("Ordner %1 nicht lesbar").arg(path));
        for (const QString& name : entries)
            if (!removeTree(path + QLatin1Char('/') + name, depth + 1))
                return false;
        if (sftp_rmdir(Sftp, path.toUtf8().constData()) != SSH_OK)
            return failSftp(QStringLiteral("Ordner %1 konnte nicht entfernt werden").arg(path));
        return true;
    }

    // The file is written under a hidden temporary name beside its target and takes its name
    // once the server holds exactly its bytes' length: a centre collecting meanwhile never reads
    // half a file. A file of that name from an earlier upload is replaced.
    bool putFile(const QString& localPath, const QString& remotePath)
    {
        QFile local(localPath);
        if (!local.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("Datei %1 nicht lesbar").arg(localPath));
        // For "upload/7/.R1.part/a.xml" this keeps "upload/7/.R1.part/" and puts ".a.xml.part"
        // below it. Staying in the same folder lets the last step be a plain rename.
        const int slash = int(remotePath.lastIndexOf(QLatin1Char('/')));
        const QString tempPath =
            remotePath.left(slash + 1) + TSFTPTrans::PendingName(remotePath.mid(slash + 1));
        const QByteArray temp = tempPath.toUtf8();
        sftp_file file = sftp_open(Sftp, temp.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (!file)
            return failSftp(QStringLiteral("Datei %1 kann nicht angelegt werden").arg(remotePath));
        bool ok = true;
        qint64 sent = 0;
        // A 70000-byte file goes out as 32768, 32768 and 4464 bytes. A write that takes fewer
        // bytes than asked counts as failed.
        while (ok && !local.atEnd()) {
            const QByteArray chunk = local.read(ChunkSize);
            if (chunk.isEmpty() && local.error() != QFileDevice::NoError)
                ok = fail(QStringLiteral("Datei %1 nicht lesbar").arg(localPath));
            else if (sftp_write(file, chunk.constData(), size_t(chunk.size())) != ssize_t(chunk.size()))
                ok = failSftp(QStringLiteral("Übertragung von %1 abgebrochen").arg(remotePath));
            sent += chunk.size();
        }
        // The close stands first in the condition, so the handle is released after a failure too;
        // testing ok afterwards keeps the earlier error text from being replaced.
        if (sftp_close(file) != SSH_OK && ok)
            ok = failSftp(QStringLiteral("Übertragung von %1 abgebrochen").arg(remotePath));
        if (ok) {
            sftp_attributes attributes = sftp_stat(Sftp, temp.constData());
            // Three sizes must agree: what the server holds, the local file now and the bytes
            // handed over. A local file whose length changed after it was read fails here too.
            const bool whole = attributes && qint64(attributes->size) == local.size() && sent == local.size();
            if (attributes)
                sftp_attributes_free(attributes);
            if (!whole)
                ok = fail(QStringLiteral("Datei %1 kam nicht vollständig an").arg(remotePath));
        }
        if (ok) {
            const QByteArray target = remotePath.toUtf8();
            // renameTo refuses a taken name, so an earlier regular file is removed first. A folder
            // or link of that name is left alone, and the rename then fails.
            sftp_attributes old = sftp_lstat(Sftp, target.constData());
            if (old) {
                const bool isFile = old->type == SSH_FILEXFER_TYPE_REGULAR;
                sftp_attributes_free(old);
                if (isFile)
                    sftp_unlink(Sftp, target.constData());
            }
            ok = renameTo(tempPath, remotePath);
        }
        if (!ok)
            sftp_unlink(Sftp, temp.constData());
        return ok;
    }
};

TSFTPTrans::TSFTPTrans(const QString& hostName, const QString& userName, const QString& passWord,
                       const QString& port, const QString& HostKey)
    : FHostName(hostName), FUserName(userName), FPassWord(passWord), FPort(port), FHostKey(HostKey)
{
}

// With four strings the last is the host key and the port is 2222; with five the port comes before
// the host key.
TSFTPTrans::TSFTPTrans(const QString& hostName, const QString& userName, const QString& passWord,
                       const QString& HostKey)
    : TSFTPTrans(hostName, userName, passWord, QStringLiteral("2222"), HostKey)
{
}

TSFTPTrans::~TSFTPTrans()
{
    FPassWord.fill(QLatin1Char('\0'));
}

// Takes the last segment of the source path: "C:\Daten\R1\" becomes "C:/Daten/R1/", loses the
// trailing slash and yields "R1". fromNativeSeparators converts backslashes only on Windows, hence
// the explicit replace. An empty path yields an empty name, which checkRemotePaths rejects.
QString TSFTPTrans::RunFolderName() const
{
    QString path = QDir::fromNativeSeparators(FSourcePath);
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Runs one step in a session of its own and returns when it has ended. The step is called only
// after open succeeded, and on the worker thread, so it must not touch widgets directly. A step
// that fails leaves its reason in session.Error, which becomes FLastError.
bool TSFTPTrans::runStep(const std::function<bool(Session&)>& step)
{
    FLastError.clear();
    bool ok = false;
    unsigned port = FPort.trimmed().toUInt(&ok);
    if (!ok || port == 0 || port > 65535) {
        FLastError = QStringLiteral("Ungültiger Port: %1").arg(FPort);
        return false;
    }
    if (FHostName.trimmed().isEmpty()) {
        FLastError = QStringLiteral("Kein Server eingetragen");
        return false;
    }
    // The connection data are copied before the thread starts. Blanks around the host are dropped,
    // while user name and password go out as they were given.
    const QByteArray host = FHostName.trimmed().toUtf8(), user = FUserName.toUtf8();
    QByteArray password = FPassWord.toUtf8();
    const QString hostKey = FHostKey;
    const long timeout = qMax(1, FTimeout);
    bool result = false;
    QString error;
    // The window stays responsive while the server is slow; the caller's data are only touched
    // again after the worker has ended.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        Session session;
        result = session.open(host, port, user, password, hostKey, timeout) && step(session);
        error = session.Error;
    }));
    QEventLoop loop;
    // Connected before start: otherwise a quick worker could end first and leave the loop waiting
    // for a signal already sent.
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    // Leaving out user input keeps a click from starting a second step meanwhile, while painting
    // and queued progress calls still run. The wait below makes sure the thread has ended before
    // result and error are read.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker->wait();
    wipe(password);
    FLastError = result ? QString() : error;
    return result;
}

bool TSFTPTrans::TestConnection()
{
    return runStep([](Session& s) { return s.canList(QStringLiteral("upload")); });
}

// Returns null on failure, with the reason in FLastError. The session has ended before decoding
// and parsing start.
std::unique_ptr<QDomDocument> TSFTPTrans::GetLoginData()
{
    QByteArray content;
    if (!runStep(
            [&](Session& s) { return s.readFile(QStringLiteral("upload/login/logindata.xml"), content); }))
        return nullptr;
    QString text, reason;
    if (!decodeLoginData(content, text, reason)) {
        FLastError = QStringLiteral("logindata.xml ist kein gültiges XML-Dokument: ") + reason;
        return nullptr;
    }
    // The depth is checked on the very text the document is built from.
    auto document = std::make_unique<QDomDocument>();
    const TXmlReadResult read = ReadXmlDocument(*document, text, MaxLoginDataDepth);
    if (read.Result == TXmlReadResult::TooDeep) {
        FLastError = QStringLiteral("logindata.xml ist zu tief geschachtelt (Zeile %1)").arg(read.Line);
        return nullptr;
    }
    if (!read) {
        FLastError = QStringLiteral("logindata.xml ist kein gültiges XML-Dokument: ") + read.Message;
        return nullptr;
    }
    return document;
}

namespace {

// A customer id names folders below "upload/" and may hold a sub-folder ("id/run"), but never
// leaves that folder.
bool isSafeRemotePath(const QString& path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char('\\')))
        return false;
    // split keeps empty parts, so "a//b" and "a/" are refused just like "a/../b".
    const QStringList parts = path.split(QLatin1Char('/'));
    for (const QString& part : parts)
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    return true;
}

} // namespace

// Marks a name as unfinished: "R1" becomes ".R1.part". The run folder and the files sent into it
// both use this form.
QString TSFTPTrans::PendingName(const QString& Name)
{
    return QLatin1Char('.') + Name + QStringLiteral(".part");
}

// With id 7 and source "D:/R1" this is "upload/7/.R1.part", and the final folder is "upload/7/R1".
// Both lie in the same parent, so publishing is one rename.
QString TSFTPTrans::PendingRemoteFolder() const
{
    return QStringLiteral("upload/") + FKunden_ID + QLatin1Char('/') + PendingName(RunFolderName());
}

QString TSFTPTrans::FinalRemoteFolder() const
{
    return QStringLiteral("upload/") + FKunden_ID + QLatin1Char('/') + RunFolderName();
}

bool TSFTPTrans::checkRemotePaths(const QString& SubFolder)
{
    if (FSourcePath.isEmpty() || !isSafeRemotePath(FKunden_ID) || !isSafeRemotePath(RunFolderName()) ||
        (!SubFolder.isEmpty() && !isSafeRemotePath(SubFolder))) {
        FLastError = QStringLiteral("Kundennummer oder Abrechnungsordner fehlt");
        return false;
    }
    return true;
}

// Without SubFolder it makes the customer folder and the pending folder; with one it adds that
// folder to a pending run, so the call without it must come first.
bool TSFTPTrans::CreateDestination(const QString& SubFolder)
{
    if (!checkRemotePaths(SubFolder))
        return false;
    const QString customerFolder = QStringLiteral("upload/") + FKunden_ID;
    const QString pending = PendingRemoteFolder(), finalFolder = FinalRemoteFolder();
    if (!SubFolder.isEmpty())
        return runStep([&](Session& s) {
            if (!s.isDirectory(pending))
                return s.fail(QStringLiteral("Ordner %1 fehlt auf dem Server").arg(pending));
            return s.makeDirectory(pending + QLatin1Char('/') + SubFolder);
        });
    return runStep([&](Session& s) {
        // An existing customer folder is fine. sftp_mkdir makes one level, so for an id like "7/a"
        // the folder "upload/7" must already be there.
        if (!s.makeDirectory(customerFolder))
            return false;
        // PublishDestination would refuse an existing final folder, so the run stops before files
        // are sent. A pending folder left by an earlier attempt stops it too, until
        // RemoveDestination clears it.
        if (s.exists(finalFolder))
            return s.fail(QStringLiteral("Ordner %1 gibt es auf dem Server schon").arg(finalFolder));
        return s.makeNewDirectory(pending);
    });
}

// Sends the files lying directly in the source folder, or in its SubFolder, to the matching
// pending folder. CreateDestination must have made that folder; files in a sub-folder need a call
// of their own.
bool TSFTPTrans::UploadToServer(const QString& SubFolder)
{
    if (!checkRemotePaths(SubFolder))
        return false;
    QString local = FSourcePath;
    while (local.size() > 1 && (local.endsWith(QLatin1Char('/')) || local.endsWith(QLatin1Char('\\'))))
        local.chop(1);
    if (!SubFolder.isEmpty())
        local += QLatin1Char('/') + SubFolder;
    QFileInfoList files = QDir(local).entryInfoList(QDir::Files, QDir::Name);
    // The centre acts on the case file: it goes last, so it never arrives without the files
    // it refers to.
    std::stable_partition(files.begin(), files.end(), [](const QFileInfo& f) {
        // Files sorted a.pdf, b.xml, c.pdf leave as a.pdf, c.pdf, b.xml; the stable partition
        // keeps the name order within both groups.
        return f.suffix().compare(QLatin1String("xml"), Qt::CaseInsensitive) != 0;
    });
    if (files.isEmpty()) {
        FLastError = QStringLiteral("Keine Dateien in %1").arg(QDir::toNativeSeparators(local));
        return false;
    }
    QString remoteFolder = PendingRemoteFolder();
    if (!SubFolder.isEmpty())
        remoteFolder += QLatin1Char('/') + SubFolder;
    TForm_UploadProgress form;
    form.show();
    form.raise();
    QPointer<TForm_UploadProgress> window(&form);
    return runStep([&](Session& s) {
        if (!s.isDirectory(remoteFolder))
            return s.fail(QStringLiteral("Ordner %1 fehlt auf dem Server").arg(remoteFolder));
        // What arrived before a failure is taken back: the step counts all files or none.
        QStringList sent;
        // Files already sent are unlinked directly, which leaves s.Error with putFile's reason.
        // The failed file is not in the list, as putFile removes its own temporary file.
        const auto takeBack = [&] {
            for (const QString& path : sent)
                sftp_unlink(s.Sftp, path.toUtf8().constData());
            return false;
        };
        for (int i = 0; i < files.size(); ++i) {
            const QString name = files.at(i).fileName();
            const int count = int(files.size());
            // The step runs on the worker thread and widgets belong to the GUI thread, so the
            // update is queued and carried out by runStep's event loop. The lambda holds copies
            // because the loop here may have moved on by then.
            QMetaObject::invokeMethod(
                &form,
                [window, count, i, name] {
                    if (window)
                        window->UpdateProgressBar(count, i + 1, name);
                },
                Qt::QueuedConnection);
            const QString target = remoteFolder + QLatin1Char('/') + name;
            if (!s.putFile(files.at(i).absoluteFilePath(), target))
                return takeBack();
            sent << target;
        }
        return true;
    });
}

// A single rename puts the whole run under its final name. It still fails if that name was taken
// after CreateDestination checked it.
bool TSFTPTrans::PublishDestination()
{
    if (!checkRemotePaths(QString()))
        return false;
    const QString pending = PendingRemoteFolder(), finalFolder = FinalRemoteFolder();
    return runStep([&](Session& s) { return s.renameTo(pending, finalFolder); });
}

// Works on the pending folder alone, so a run already published stays. With nothing pending it
// reports success.
bool TSFTPTrans::RemoveDestination()
{
    if (!checkRemotePaths(QString()))
        return false;
    const QString pending = PendingRemoteFolder();
    return runStep([&](Session& s) { return s.removeTree(pending, 0); });
}
