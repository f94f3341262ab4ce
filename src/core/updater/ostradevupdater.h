#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QWidget;
class TOstraDevUpdaterForm;
class TOstraDevUpdaterInstance;

// One program file: the running one or the one the update server offers.
struct TOstraDevApplicationFile
{
    QString Produktname;
    int Hauptversion = 0;
    int Nebenversion = 0;
    int Ausgabe = 0;
    int Build = 0;
    QString Version;
    QString Datum;
    QString Path; // the download URL
    // The download's SHA-256 from the information file, lower-case hex; empty when it carries none.
    QString Sha256;
};

// True when the server's file is newer: main, minor, release and build compared in this order.
bool IsUpdate(const TOstraDevApplicationFile& online, const TOstraDevApplicationFile& local);

// Reads up to four dot-separated numbers ("6.2.0.117"; missing trailing parts are 0) into the
// file's numbers and sets Version to the four joined with "."; false for anything else.
bool SetFileVersion(TOstraDevApplicationFile& file, const QString& version);

// Reading the information document for one product.
struct TUpdateInformation
{
    enum Status
    {
        Read,
        ProductMissing,
        Invalid // malformed document or a number that is no integer; ErrorText says which
    };
    Status Result = Invalid;
    QString ErrorText;
    TOstraDevApplicationFile File;
};
TUpdateInformation ReadUpdateInformation(const QByteArray& document, const QString& applicationName,
                                         const QString& servername);

// A file name with its extension replaced (or added when it has none).
QString ChangeFileExt(const QString& fileName, const QString& extension);

// Replaces the program file by the download: the program file is renamed to ".old" (an older one
// deleted first), the download copied over it and given the program file's permissions. On any
// failure the program file is back as it was and error says why.
bool ReplaceProgramFile(const QString& programFile, const QString& downloadFile, QString& error);

// Starts the program detached once the process pid has ended: a program started while this one
// still runs would find the single-instance guard taken and end at once.
bool StartAfterProcessEnds(const QString& program, qint64 pid);

// Bar position for a progress state; file size 0 or unknown leaves the download at 10.
int UpdaterProgressPosition(int state, qint64 value, qint64 fileSize);

struct TOstraDevAppData
{
    QString Applicationname;
};

struct TOstraDevUpdateParams
{
    QString Servername; // with its scheme: "https://update.example.org"
    QString DownloadDirectory;
    QString DownloadInfoFileName;
    QString LocalDWLDirectory;
    QString LocalDWLFileName;
    bool DestinationFile = true;

    QString InfoUrl() const;
    QString LocalDownloadFile() const;
};

enum TOstraDevUpdaterServiceMode
{
    smManual,
    smAuto
};

// Keeps the installed program up to date from the operator's update server. A run works on a
// thread of its own; everything that touches windows is handed to the UI thread, the worker
// waiting for it.
class TOstraDevUpdater : public QObject
{
    Q_OBJECT

public:
    explicit TOstraDevUpdater(QObject* parent = nullptr);
    ~TOstraDevUpdater() override;

    TOstraDevAppData ApplicationData;
    TOstraDevUpdateParams UpdateParams;
    bool InfoMessageAvailableUpdate = false; // ask before downloading, report "no update"
    TOstraDevUpdaterServiceMode FUpdateServiceMode = smManual;
    bool FUpdateExecuteOnClose = false;

    // The window hidden while installing; null: none.
    QPointer<QWidget> MainWindow;
    // The program file that is replaced and its version; empty: the running program's.
    QString ProgramFile;
    QString ProgramVersion;
    int ReadTimeoutMs = 100000;
    // The longest the information file's answer and the download's head may take as a whole: each
    // piece that arrives restarts the read time-out, so an answer trickling in would keep the check
    // running without end. The download shows its progress, and the user can cancel it.
    int AnswerTimeoutMs = 100000;
    // The largest download accepted; a longer answer is refused as a broken one.
    qint64 MaxDownloadBytes = qint64(1) << 30;
    // Starting the installed program and ending this one; default: a detached start once this
    // process has ended, and the application's quit.
    std::function<bool(const QString& program)> StartProgram;
    std::function<void()> Terminate;

    void UpdateStart();
    void UpdateAbort();
    void UpdaterFormShow();
    void UpdaterFormHide();

    bool UpdateIsRunning() const { return FUpdateIsRunning.load(); }
    TOstraDevUpdaterForm* UpdaterForm() const;
    QString EffectiveProgramFile() const;

signals:
    // A run has ended and its worker is gone.
    void RunFinished();

private:
    friend class TOstraDevUpdaterInstance;
    void workerFinished();
    void Install();
    void showMainWindow();

    // Written by both threads: set by UpdateStart, cleared when the worker ends.
    std::atomic<bool> FUpdateIsRunning{false};
    // Set when the user confirms the cancel question; the worker stops at its next step.
    std::atomic<bool> m_cancelled{false};
    // The cancel question is open: the worker waits before its next step.
    std::atomic<bool> m_paused{false};
    // Set by the destructor: a worker waiting for the UI thread gives up.
    std::atomic<bool> m_shuttingDown{false};
    TOstraDevUpdaterInstance* FUpdaterInstance = nullptr;
    QPointer<TOstraDevUpdaterForm> FUpdaterForm;
};

// The updater of the main window, its server taken from the settings store; startHook receives
// the start (automatic or on the user's request).
inline const QString DefaultUpdateServer = QStringLiteral("http://update.quorvel.invalid");
TOstraDevUpdater* PlaceProgramUpdater(QWidget* mainWindow, std::function<void(bool Automatic)>& startHook);
