/*
 * Looks for a newer program version on a server, downloads it, checks its SHA-256 sum and puts it
 * in place of the running program or starts it as an installer. TOstraDevUpdater lives in the UI
 * thread and starts one worker thread per run; the worker does the network requests in its own
 * event loop and hands the steps that touch a window to the UI thread through onUi, waiting until
 * they are done. Both sides share the atomic flags for cancel, pause and shutdown. After the
 * thread ends, workerFinished deletes it and allows the next run.
 */
#include "core/updater/ostradevupdater.h"

#include "core/startup/registrysettings.h"
#include "core/updater/ostradevupdaterform.h"
#include "platform/dialogs.h"
#include "platform/xmlguard.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSemaphore>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <tuple>

namespace {

const QString NotFoundText = QStringLiteral("Downloaddatei nicht gefunden!");
const QString TimeoutText = QStringLiteral("Verbindung zum Downloadserver abgebrochen!");
const QString ConnectFailedText = QStringLiteral("Verbindungsaufbau ist fehlgeschlagen!");
const QString TooLargeText = QStringLiteral("Die Antwort des Downloadservers ist zu groß!");
// The information file is a few hundred bytes; an answer far beyond that is no information file.
constexpr qint64 MaxInformationBytes = 64 << 10;

bool toInteger(const QString& text, int& value, QString& error)
{
    bool ok = false;
    value = text.trimmed().toInt(&ok);
    if (!ok)
        error = QStringLiteral("'%1' ist kein gültiger Integerwert").arg(text);
    return ok;
}

// Adds no slash of its own: path must begin with one, or it runs into the server name. Slashes at
// the end of servername go first, so a setting with or without one gives the same address.
QString joinUrl(const QString& servername, const QString& path)
{
    QString server = servername.trimmed();
    while (server.endsWith(QLatin1Char('/')))
        server.chop(1);
    return server + path;
}

// One answer of the update server.
struct HttpAnswer
{
    int Status = 0; // 0: no response
    QString Reason;
    QByteArray Body;
    qint64 ContentLength = -1;
    QNetworkReply::NetworkError Error = QNetworkReply::NoError;
    QString ErrorText;
    bool TimedOut = false;
    bool Cancelled = false;
    bool TooLarge = false;

    bool Failed() const
    {
        return TimedOut || Cancelled || TooLarge || Error != QNetworkReply::NoError || Status >= 400;
    }
    // The message for a failed request: 404, other protocol errors, the read time-out, no
    // connection; empty for errors that stay silent.
    QString Message() const
    {
        // The flags are asked before the status and the error: an abort also leaves an error in
        // the reply, which would otherwise pass for a failed connection.
        if (Cancelled)
            return QString();
        if (TimedOut)
            return TimeoutText;
        if (TooLarge)
            return TooLargeText;
        if (Status == 404)
            return NotFoundText;
        if (Status >= 400)
            return QStringLiteral("HTTP/1.1 %1 %2").arg(Status).arg(Reason).trimmed();
        if (Status == 0 && Error != QNetworkReply::NoError)
            return ConnectFailedText;
        return QString();
    }
};

} // namespace

bool IsUpdate(const TOstraDevApplicationFile& online, const TOstraDevApplicationFile& local)
{
    return std::tie(online.Hauptversion, online.Nebenversion, online.Ausgabe, online.Build) >
           std::tie(local.Hauptversion, local.Nebenversion, local.Ausgabe, local.Build);
}

bool SetFileVersion(TOstraDevApplicationFile& file, const QString& version)
{
    static const QRegularExpression pattern(QStringLiteral("^\\d+(\\.\\d+){0,3}$"));
    const QString text = version.trimmed();
    if (!pattern.match(text).hasMatch())
        return false;
    const QStringList parts = text.split(QLatin1Char('.'));
    int numbers[4] = {0, 0, 0, 0};
    for (int i = 0; i < parts.size(); ++i) {
        bool ok = false;
        numbers[i] = parts[i].toInt(&ok);
        // Each number is held to 16 bits: 65535 passes, 65536 does not. The file is written only
        // after all have passed, so a refused version leaves it unchanged.
        if (!ok || numbers[i] > 0xFFFF)
            return false;
    }
    file.Hauptversion = numbers[0];
    file.Nebenversion = numbers[1];
    file.Ausgabe = numbers[2];
    file.Build = numbers[3];
    file.Version =
        QStringLiteral("%1.%2.%3.%4").arg(numbers[0]).arg(numbers[1]).arg(numbers[2]).arg(numbers[3]);
    return true;
}

// Result becomes Read only at the very end; on the other ways out it is ProductMissing, or stays
// at its initial value with ErrorText filled.
TUpdateInformation ReadUpdateInformation(const QByteArray& document, const QString& applicationName,
                                         const QString& servername)
{
    TUpdateInformation info;
    // The file comes from a server on the network: its depth is bounded before a tree is built.
    QDomDocument doc;
    const TXmlReadResult read = ReadXmlDocument(doc, document, 8);
    if (!read) {
        info.ErrorText =
            QStringLiteral("Die Updateinformation ist fehlerhaft (Zeile %1, Spalte %2): %3")
                .arg(read.Line)
                .arg(read.Column)
                .arg(read.Result == TXmlReadResult::TooDeep ? QStringLiteral("zu tief geschachtelt")
                                                            : read.Message);
        return info;
    }
    const QDomElement product = doc.documentElement().firstChildElement(applicationName);
    if (product.isNull()) {
        info.Result = TUpdateInformation::ProductMissing;
        return info;
    }
    auto text = [&](const char* name) { return product.firstChildElement(QLatin1String(name)).text(); };
    TOstraDevApplicationFile& file = info.File;
    file.Produktname = text("produktname");
    file.Version = text("version");
    if (!toInteger(text("hauptversion"), file.Hauptversion, info.ErrorText) ||
        !toInteger(text("nebenversion"), file.Nebenversion, info.ErrorText) ||
        !toInteger(text("ausgabe"), file.Ausgabe, info.ErrorText) ||
        !toInteger(text("build"), file.Build, info.ErrorText))
        return info;
    file.Path = joinUrl(servername, text("url").trimmed());
    file.Datum = text("ausgabedatum");
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    const QString sum = text("sha256").trimmed();
    // A sum that is not 64 hex digits is no error here: Sha256 stays empty and run refuses the
    // installation. Lower case matches what toHex gives, as download compares the two texts
    // exactly.
    if (hex.match(sum).hasMatch())
        file.Sha256 = sum.toLower();
    info.Result = TUpdateInformation::Read;
    return info;
}

QString ChangeFileExt(const QString& fileName, const QString& extension)
{
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // The dot must lie in the file's name and not be its first character: "/opt/app.bin" gives
    // "/opt/app.old", but "/opt/v1.2/app" gives "/opt/v1.2/app.old" and "/opt/.app" gives
    // "/opt/.app.old".
    if (dot > slash + 1)
        return fileName.left(dot) + extension;
    return fileName + extension;
}

// Moves the program file aside as .old and copies the download to its place. Renaming works while
// the program runs, as the process keeps the file it was started from under the new name; after a
// success the .old file stays until the next replacement removes it.
bool ReplaceProgramFile(const QString& programFile, const QString& downloadFile, QString& error)
{
    const QString oldFile = ChangeFileExt(programFile, QStringLiteral(".old"));
    const QFileDevice::Permissions permissions = QFile::permissions(programFile);
    // QFile::rename does not overwrite, so a leftover .old file must go first.
    if (QFileInfo::exists(oldFile) && !QFile::remove(oldFile)) {
        error = QStringLiteral("Die Datei \"%1\" konnte nicht gelöscht werden.")
                    .arg(QDir::toNativeSeparators(oldFile));
        return false;
    }
    if (!QFile::rename(programFile, oldFile)) {
        error = QStringLiteral("Die Programmdatei \"%1\" konnte nicht umbenannt werden.")
                    .arg(QDir::toNativeSeparators(programFile));
        return false;
    }
    const bool copied = QFile::copy(downloadFile, programFile);
    if (copied &&
        QFile::setPermissions(programFile, permissions | QFileDevice::ExeOwner | QFileDevice::ExeUser |
                                               QFileDevice::ReadOwner | QFileDevice::ReadUser))
        return true;
    // Back to the program file as it was: the program must never be left without one.
    QFile::remove(programFile);
    QFile::rename(oldFile, programFile);
    error = QStringLiteral("Die Downloaddatei \"%1\" konnte nicht nach \"%2\" kopiert werden.")
                .arg(QDir::toNativeSeparators(downloadFile), QDir::toNativeSeparators(programFile));
    return false;
}

// The shell gets the program as $0 and the process id as $1. kill -0 sends no signal and only
// tests whether the process exists, so the loop looks every 0.2 s until it is gone; exec then
// turns the shell into the program. Passed as an argument, a path with spaces or quotes is not
// read as script text.
bool StartAfterProcessEnds(const QString& program, qint64 pid)
{
    const QString script =
        QStringLiteral("while kill -0 \"$1\" 2>/dev/null; do sleep 0.2; done; exec \"$0\"");
    return QProcess::startDetached(QStringLiteral("/bin/sh"),
                                   {QStringLiteral("-c"), script, program, QString::number(pid)});
}

int UpdaterProgressPosition(int state, qint64 value, qint64 fileSize)
{
    switch (state) {
    case 3:
        return 10;
    case 4:
        // Without a known size the position stays at 10. Otherwise the bytes fill the span from 10
        // to 95: half of the file gives 52.5, rounded to 53.
        if (fileSize <= 0)
            return 10;
        return int(std::clamp<qint64>(qRound64(10.0 + double(value) * 85.0 / double(fileSize)), 10, 95));
    case 5:
    case 7:
        return int(std::clamp<qint64>(value, 0, 100));
    case 6:
        return 95;
    default:
        return 0;
    }
}

QString TOstraDevUpdateParams::InfoUrl() const
{
    return joinUrl(Servername,
                   QLatin1Char('/') + DownloadDirectory + QLatin1Char('/') + DownloadInfoFileName);
}

QString TOstraDevUpdateParams::LocalDownloadFile() const
{
    return QDir(LocalDWLDirectory).filePath(LocalDWLFileName);
}

// ---------------------------------------------------------------------------------------------
// The worker

class TOstraDevUpdaterInstance : public QThread
{
public:
    // The settings are copied before the thread starts, so a run keeps the values it began with.
    // The thread has no parent: the updater waits for it and deletes it.
    TOstraDevUpdaterInstance(TOstraDevUpdater* updater, TOstraDevUpdaterServiceMode mode)
        : QThread(nullptr), Updater(updater), m_mode(mode), m_info(updater->InfoMessageAvailableUpdate),
          m_params(updater->UpdateParams), m_applicationName(updater->ApplicationData.Applicationname),
          m_readTimeoutMs(updater->ReadTimeoutMs), m_answerTimeoutMs(updater->AnswerTimeoutMs),
          m_maxDownloadBytes(updater->MaxDownloadBytes)
    {
    }

    qint64 DWLFileSize = -1;
    bool FXMLDataReaded = false;
    bool FOnlineFileIsUpdate = false;
    TOstraDevApplicationFile FOnlineFile;
    TOstraDevApplicationFile FOnUseFile;
    QString FProgramFile;
    QString FProgramVersion;

protected:
    void run() override;

private:
    bool onUi(const std::function<void()>& work);
    void progress(int state, qint64 value = 0, bool withFiles = false);
    void errorMessage(const QString& text, bool atForm);
    HttpAnswer request(const QByteArray& verb, const QString& url, bool download);
    bool active() const { return !Updater->m_cancelled.load() && !Updater->m_shuttingDown.load(); }
    bool connectionTest();
    bool readInformation();
    bool download();
    void endRun();

    TOstraDevUpdater* Updater;
    const TOstraDevUpdaterServiceMode m_mode;
    const bool m_info;
    const TOstraDevUpdateParams m_params;
    const QString m_applicationName;
    const int m_readTimeoutMs;
    const int m_answerTimeoutMs;
    const qint64 m_maxDownloadBytes;
    QNetworkAccessManager* m_http = nullptr;
};

// Runs work in the updater's thread and blocks the worker until it has returned, so work can fill
// the worker's locals, and a dialog in it holds up the run. False means the updater is shutting
// down and work may not have run. It must not be called from the UI thread, which would wait for
// itself.
bool TOstraDevUpdaterInstance::onUi(const std::function<void()>& work)
{
    // A cancel question is open: wait until it is answered.
    while (Updater->m_paused.load() && !Updater->m_shuttingDown.load())
        QThread::msleep(20);
    // Shared by both sides: the worker may give up the wait and leave while the queued call still
    // holds the semaphore.
    auto done = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(
        Updater,
        [work, done] {
            struct Release
            {
                QSemaphore& s;
                ~Release() { s.release(); }
            } release{*done};
            work();
        },
        Qt::QueuedConnection);
    // Waits in steps of 50 ms, because the destructor blocks the UI thread until the worker ends:
    // the queued work can then no longer run, and an unlimited wait would hold both.
    while (!done->tryAcquire(1, 50))
        if (Updater->m_shuttingDown.load())
            return false;
    return true;
}

void TOstraDevUpdaterInstance::progress(int state, qint64 value, bool withFiles)
{
    onUi([&] {
        // Asked in the UI thread at the moment of use: a confirmed cancel takes the form away
        // while the worker may still report.
        if (TOstraDevUpdaterForm* form = Updater->FUpdaterForm)
            form->SetProgress(state, value, withFiles ? &FOnUseFile : nullptr,
                              withFiles ? &FOnlineFile : nullptr);
    });
    // Milliseconds the worker rests after a state, indexed by it. State 4, reported again and
    // again as bytes arrive, has none, as a pause there would slow the download.
    static const int pauses[] = {10, 50, 0, 0, 0, 100, 100, 250, 0, 0, 0, 100};
    if (state >= 0 && state < int(std::size(pauses)) && pauses[state] > 0)
        QThread::msleep(pauses[state]);
}

void TOstraDevUpdaterInstance::errorMessage(const QString& text, bool atForm)
{
    onUi([&] {
        TMessageRequest request;
        request.Type = mtError;
        request.Text = text;
        request.Buttons = mbOK;
        if (atForm && Updater->FUpdaterForm)
            request.Position = Updater->FUpdaterForm->frameGeometry().topLeft() + QPoint(20, 50);
        Dialogs().Message(request);
    });
}

// Turns one asynchronous request into a blocking call by running a local event loop until the
// reply has finished. The read timer, the watch and the size check can cut it short, each setting
// its flag before the abort, since the abort itself finishes the reply and the flag alone tells
// the caller why.
HttpAnswer TOstraDevUpdaterInstance::request(const QByteArray& verb, const QString& url, bool download)
{
    HttpAnswer answer;
    QNetworkRequest req{QUrl(url)};
    QNetworkReply* reply = verb == "HEAD" ? m_http->head(req) : m_http->get(req);
    QEventLoop loop;
    QTimer readTimer;
    readTimer.setSingleShot(true);
    // Measures silence, not total time: it starts again when headers or bytes arrive, so a slow
    // but steady download does not run into it.
    readTimer.setInterval(m_readTimeoutMs);
    QObject::connect(&readTimer, &QTimer::timeout, reply, [&] {
        answer.TimedOut = true;
        reply->abort();
    });
    // The time the answer has taken, without the time the cancel question was open.
    QElapsedTimer tick;
    qint64 taken = 0;
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, reply, [&] {
        // Taken at each tick before the branches, so a step spent under an open cancel question is
        // dropped and not charged to the next tick.
        const qint64 step = tick.restart();
        if (!active()) {
            answer.Cancelled = true;
            reply->abort();
        } else if (Updater->m_paused.load()) {
            readTimer.start();
        } else if (!download && (taken += step) > m_answerTimeoutMs && !answer.TimedOut) {
            answer.TimedOut = true;
            reply->abort();
        }
    });
    bool begun = false;
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&] { readTimer.start(); });
    // The body is held in memory until the answer ends: an answer without end is cut off.
    const qint64 maxBytes = download ? m_maxDownloadBytes : MaxInformationBytes;
    // Progress follows the bytes as they arrive (the reply's own progress signal is throttled and
    // may stay silent for a body that stops early).
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        readTimer.start();
        if (answer.Cancelled || answer.TimedOut || answer.TooLarge)
            return;
        // Nothing is read out before the end, so bytesAvailable is the sum of the bytes received
        // so far; both the limit here and the progress below rely on that.
        if (reply->bytesAvailable() > maxBytes) {
            answer.TooLarge = true;
            reply->abort();
            return;
        }
        if (!download)
            return;
        if (!begun) {
            begun = true;
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            DWLFileSize = length.isValid() ? length.toLongLong() : -1;
            progress(3, DWLFileSize);
        }
        progress(4, reply->bytesAvailable());
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    readTimer.start();
    tick.start();
    watch.start();
    // A reply that has already finished has sent its signal; the loop would then wait for a quit
    // that came too early.
    if (!reply->isFinished())
        loop.exec();

    answer.Status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.Reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    answer.Error = reply->error();
    answer.ErrorText = reply->errorString();
    if (reply->hasRawHeader("Content-Length"))
        answer.ContentLength = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    // Body stays empty after a failure, so a cut-off download is not handed on as if it were
    // whole.
    if (!answer.TimedOut && !answer.Cancelled && !answer.TooLarge && answer.Error == QNetworkReply::NoError)
        answer.Body = reply->readAll();
    delete reply;
    return answer;
}

bool TOstraDevUpdaterInstance::connectionTest()
{
    const HttpAnswer answer = request("GET", m_params.InfoUrl(), false);
    if (answer.Failed()) {
        const QString message = answer.Message();
        if (!message.isEmpty() && m_mode == smManual)
            errorMessage(message, false);
        return false;
    }
    return !answer.Body.isEmpty();
}

bool TOstraDevUpdaterInstance::readInformation()
{
    const HttpAnswer answer = request("GET", m_params.InfoUrl(), false);
    TUpdateInformation info;
    if (answer.Failed()) {
        info.ErrorText = answer.Message().isEmpty() ? answer.ErrorText : answer.Message();
    } else {
        info = ReadUpdateInformation(answer.Body, m_applicationName, m_params.Servername);
    }
    if (info.Result == TUpdateInformation::Read) {
        FOnlineFile = info.File;
        return true;
    }
    if (m_mode == smManual && active()) {
        errorMessage(info.Result == TUpdateInformation::ProductMissing
                         ? QStringLiteral("Updateinformation für dieses Produkt nicht verfügbar!")
                         : info.ErrorText,
                     false);
    }
    return false;
}

// True only when the checked file lies complete in the local download folder. A HEAD request goes
// first, so a missing file is reported before the transfer begins and its size can be shown.
bool TOstraDevUpdaterInstance::download()
{
    if (!active())
        return false;
    onUi([&] { Updater->UpdaterFormShow(); });
    progress(0, -1, true);

    const HttpAnswer head = request("HEAD", FOnlineFile.Path, false);
    if (head.Cancelled)
        return false;
    if (head.Failed()) {
        errorMessage(NotFoundText, true);
        progress(11);
        onUi([&] { Updater->UpdaterFormHide(); });
        return false;
    }
    DWLFileSize = head.ContentLength;
    onUi([&] {
        if (TOstraDevUpdaterForm* form = Updater->FUpdaterForm)
            form->Label_DWL_FileSize->setText(head.ContentLength >= 0 ? UpdaterSizeText(head.ContentLength)
                                                                      : QString());
    });
    progress(1);
    if (head.Status != 200)
        return false;

    const HttpAnswer get = request("GET", FOnlineFile.Path, true);
    QString failure;
    if (get.Cancelled)
        return false;
    if (get.Failed()) {
        failure = get.Message().isEmpty() ? get.ErrorText : get.Message();
    } else {
        progress(5, 95);
        // The sum is taken over the body in memory, before a byte reaches the disk: a file that
        // does not match is never written.
        const QString sum =
            QString::fromLatin1(QCryptographicHash::hash(get.Body, QCryptographicHash::Sha256).toHex());
        if (sum != FOnlineFile.Sha256)
            failure = QStringLiteral("Die Prüfsumme der Downloaddatei stimmt nicht mit der Updateinformation "
                                     "überein.\n\rDas Update wird nicht installiert!");
    }
    if (!failure.isEmpty()) {
        errorMessage(failure, true);
        progress(11);
        onUi([&] { Updater->UpdaterFormHide(); });
        return false;
    }
    if (!QDir().mkpath(m_params.LocalDWLDirectory))
        return false;
    // QSaveFile writes to a temporary file and takes the target's name only in commit, so a short
    // write or a full disk leaves no half file under that name.
    QSaveFile file(m_params.LocalDownloadFile());
    return file.open(QIODevice::WriteOnly) && file.write(get.Body) == get.Body.size() && file.commit();
}

void TOstraDevUpdaterInstance::endRun()
{
    progress(9);
    onUi([&] { Updater->UpdaterFormHide(); });
}

// The way of a run: own version, reachable server, information file, comparison, checksum present,
// consent, download, installation. A step that fails ends the run, and a form still open then is
// closed by workerFinished.
void TOstraDevUpdaterInstance::run()
{
    // Created here and not in the constructor, so that it belongs to the worker's thread, as do
    // its replies and their signals.
    QNetworkAccessManager http;
    m_http = &http;

    FOnUseFile.Produktname = QFileInfo(FProgramFile).fileName();
    if (!SetFileVersion(FOnUseFile, FProgramVersion)) {
        errorMessage(
            QStringLiteral("OstraDevUpdater\n\rInitialisierungsfehler!\n\rVersionsnummer nicht vorhanden!"),
            false);
        return;
    }
    if (!connectionTest())
        return;
    FXMLDataReaded = readInformation();
    if (!FXMLDataReaded)
        return;
    FOnlineFileIsUpdate = IsUpdate(FOnlineFile, FOnUseFile);
    if (!FOnlineFileIsUpdate) {
        if (m_info && active() && m_mode == smManual)
            onUi([] { MessageDlg(QStringLiteral("Kein Update verfügbar!"), mtInformation, mbOK); });
        endRun();
        return;
    }
    // Nothing is installed that cannot be checked against the information file.
    if (FOnlineFile.Sha256.isEmpty()) {
        errorMessage(QStringLiteral("Die Updateinformation enthält keine gültige Prüfsumme (SHA-256) der "
                                    "Downloaddatei.\n\rDas Update wird nicht installiert!"),
                     false);
        endRun();
        return;
    }
    if (m_info) {
        // mrNo stands if the question was never put because the updater is shutting down.
        TModalResult answer = mrNo;
        const QString crlf = QStringLiteral("\n\r");
        onUi([&] {
            TMessageRequest question;
            question.Type = mtInformation;
            question.Caption = QStringLiteral("Update verfügbar!");
            question.Text = QStringLiteral("Neue Programmversion verfügbar...") + crlf + crlf +
                            QStringLiteral("Versionsnummer: ") + FOnlineFile.Version + crlf +
                            QStringLiteral("Ausgabedatum:") + QLatin1Char(' ') + FOnlineFile.Datum + crlf +
                            crlf + QStringLiteral("Wollen Sie das Update jetzt durchführen?");
            question.Buttons = mbYesNo;
            question.DefaultButton = mbYes;
            question.MinimumWidth = 350;
            answer = Dialogs().Message(question);
        });
        if (answer != mrYes) {
            endRun();
            return;
        }
    }
    if (download() && active()) {
        progress(6, 95);
        progress(7, 100);
        onUi([&] {
            Updater->UpdaterFormHide();
            Updater->Install();
        });
    }
}

// ---------------------------------------------------------------------------------------------

TOstraDevUpdater::TOstraDevUpdater(QObject* parent) : QObject(parent)
{
    UpdateParams.DestinationFile = true;
}

// Ends a running worker before the members it uses go. The shutdown flag must be set before the
// wait, as it is what makes the worker leave its own waits and requests. The finished signal may
// not have been handled yet, so the worker is deleted here.
TOstraDevUpdater::~TOstraDevUpdater()
{
    m_shuttingDown = true;
    m_paused = false;
    if (FUpdaterInstance) {
        FUpdaterInstance->wait();
        delete FUpdaterInstance;
    }
    delete FUpdaterForm.data();
}

TOstraDevUpdaterForm* TOstraDevUpdater::UpdaterForm() const
{
    return FUpdaterForm;
}

QString TOstraDevUpdater::EffectiveProgramFile() const
{
    return ProgramFile.isEmpty() ? QCoreApplication::applicationFilePath() : ProgramFile;
}

void TOstraDevUpdater::UpdateStart()
{
    bool idle = false;
    // Checks and sets the flag in one step: a start during a run is ignored, and only
    // workerFinished clears the flag.
    if (!FUpdateIsRunning.compare_exchange_strong(idle, true))
        return;
    m_cancelled = false;
    m_paused = false;
    auto* worker = new TOstraDevUpdaterInstance(this, FUpdateServiceMode);
    worker->FProgramFile = EffectiveProgramFile();
    worker->FProgramVersion =
        ProgramVersion.isEmpty() ? QCoreApplication::applicationVersion() : ProgramVersion;
    FUpdaterInstance = worker;
    connect(
        worker, &QThread::finished, this, [this] { workerFinished(); }, Qt::QueuedConnection);
    worker->start();
}

void TOstraDevUpdater::workerFinished()
{
    if (FUpdaterInstance) {
        // The finished signal is sent shortly before the thread has really ended; deleting it
        // without this wait could destroy a running thread.
        FUpdaterInstance->wait();
        delete FUpdaterInstance;
        FUpdaterInstance = nullptr;
    }
    // A run that ended without a word (no download answer, no folder) leaves no window behind.
    UpdaterFormHide();
    // Cleared before the signal, so a receiver of RunFinished can start the next run at once.
    FUpdateIsRunning = false;
    emit RunFinished();
}

void TOstraDevUpdater::UpdateAbort()
{
    if (!FUpdateIsRunning.load() || m_cancelled.load())
        return;
    m_paused = true;
    TMessageRequest question;
    question.Type = mtConfirmation;
    question.Text = QStringLiteral("Update abbrechen?");
    question.Buttons = mbYesNo;
    if (FUpdaterForm)
        question.Position = FUpdaterForm->frameGeometry().topLeft() + QPoint(20, 50);
    const TModalResult answer = Dialogs().Message(question);
    if (answer == mrYes) {
        // Set before the pause is lifted, otherwise the worker could go on with its next step in
        // between.
        m_cancelled = true;
        UpdaterFormHide();
    }
    m_paused = false;
}

void TOstraDevUpdater::UpdaterFormShow()
{
    if (!FUpdaterForm) {
        FUpdaterForm = new TOstraDevUpdaterForm(MainWindow);
        FUpdaterForm->Updater = this;
    }
    FUpdaterForm->show();
}

void TOstraDevUpdater::UpdaterFormHide()
{
    // deleteLater lets an event of the form that is still being handled come to its end; the
    // pointer is cleared at once, so the next UpdaterFormShow builds a new form.
    if (FUpdaterForm) {
        FUpdaterForm->hide();
        FUpdaterForm->deleteLater();
        FUpdaterForm = nullptr;
    }
}

void TOstraDevUpdater::showMainWindow()
{
    if (MainWindow)
        MainWindow->show();
}

// Ends in one of two ways: the new program is under way and this one quits with its window hidden,
// or the window comes back with the reason. The variable started stays empty when putting the file
// in place failed.
void TOstraDevUpdater::Install()
{
    if (MainWindow)
        MainWindow->hide();
    const QString programFile = EffectiveProgramFile();
    const QString downloadFile = UpdateParams.LocalDownloadFile();
    QString started;
    QString error;
    if (UpdateParams.DestinationFile) {
        if (ReplaceProgramFile(programFile, downloadFile, error))
            started = programFile;
    } else {
        // An installer: copied beside the program and started from there.
        const QString installer = QFileInfo(programFile).dir().filePath(UpdateParams.LocalDWLFileName);
        // QFile::copy refuses an existing target, so an installer left from an earlier update is
        // removed first.
        QFile::remove(installer);
        if (QFile::copy(downloadFile, installer)) {
            QFile::setPermissions(installer, QFile::permissions(installer) | QFileDevice::ExeOwner |
                                                 QFileDevice::ExeUser);
            started = installer;
        } else {
            error = QStringLiteral("Die Downloaddatei \"%1\" konnte nicht nach \"%2\" kopiert werden.")
                        .arg(QDir::toNativeSeparators(downloadFile), QDir::toNativeSeparators(installer));
        }
    }
    if (!started.isEmpty()) {
        // The default start waits for this process to end: started at once, the new program would
        // find the single-instance guard still held and end as a second instance.
        const bool ok = StartProgram ? StartProgram(started)
                                     : StartAfterProcessEnds(started, QCoreApplication::applicationPid());
        if (ok) {
            if (Terminate)
                Terminate();
            else
                QCoreApplication::quit();
            return;
        }
        error = QStringLiteral("Das Programm \"%1\" konnte nicht gestartet werden.")
                    .arg(QDir::toNativeSeparators(started));
    }
    showMainWindow();
    MessageDlg(QStringLiteral("Das Update konnte nicht installiert werden!\n\r\n\r") + error, mtError, mbOK);
}

// Creates the updater as a child of mainWindow, which thereby deletes it; startHook holds a plain
// pointer to it and must not be called after that.
TOstraDevUpdater* PlaceProgramUpdater(QWidget* mainWindow, std::function<void(bool Automatic)>& startHook)
{
    auto* updater = new TOstraDevUpdater(mainWindow);
    updater->setObjectName(QStringLiteral("OstraDevUpdater"));
    updater->MainWindow = mainWindow;
    updater->ApplicationData.Applicationname = QStringLiteral("quorvel");
    updater->InfoMessageAvailableUpdate = true;
    TOstraDevUpdateParams& params = updater->UpdateParams;
    params.DownloadDirectory = QStringLiteral("download/quorvel");
    params.DownloadInfoFileName = QStringLiteral("download.php");
    params.LocalDWLDirectory = QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
                                   .filePath(QStringLiteral("Download"));
    params.LocalDWLFileName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    params.DestinationFile = true;
    startHook = [updater](bool automatic) {
        // UpdateStart would ignore the call anyway; leaving here also keeps the updater's settings
        // unchanged while a run is under way.
        if (updater->UpdateIsRunning())
            return;
        // The operator may have changed the server since the last check.
        const QString server = ReadRegString(QStringLiteral("Update"), QStringLiteral("Server")).trimmed();
        updater->UpdateParams.Servername = server.isEmpty() ? DefaultUpdateServer : server;
        updater->FUpdateServiceMode = automatic ? smAuto : smManual;
        updater->UpdateStart();
    };
    return updater;
}
