/*
 * Checks how the program finds, fetches and installs a newer version of itself. Version
 * comparison, progress, XML reading and file replacement are first tested as plain functions. The
 * UpdaterRun fixture then drives whole runs against a local HTTP server: information file,
 * question, download, checksum, swap of the program file, start of the new one. Its callbacks
 * record the start and the termination instead of carrying them out, so the state after a run can
 * be examined. Dialogs are answered by a script, and an answer has to be in place before its
 * dialog comes up.
 */
#include "core/startup/registrysettings.h"
#include "core/updater/ostradevupdater.h"
#include "core/updater/ostradevupdaterform.h"

#include "support/cputime.h"
#include "support/hostilexml.h"
#include "support/httptestserver.h"
#include "support/printers.h"
#include "support/scripteddialogs.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QNetworkProxy>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(UpdaterVersion, ServerIsAnUpdateOnlyWhenItsNumbersAreGreater)
{
    struct Case
    {
        const char* server;
        const char* local;
        bool update;
    };
    const Case cases[] = {
        {"1.0.0.100", "1.0.0.99", true}, {"1.0.1.0", "1.0.0.99", true}, {"1.0.0.99", "1.0.0.99", false},
        {"0.9.9.999", "1.0.0.0", false}, {"2.0.0.0", "1.9.9.9", true},  {"1.2.0.0", "1.10.0.0", false},
        {"1.0.0.0", "1.0.0.1", false},
    };
    for (const Case& c : cases) {
        TOstraDevApplicationFile server;
        TOstraDevApplicationFile local;
        ASSERT_TRUE(SetFileVersion(server, QString::fromLatin1(c.server)));
        ASSERT_TRUE(SetFileVersion(local, QString::fromLatin1(c.local)));
        EXPECT_EQ(IsUpdate(server, local), c.update) << c.server << " against " << c.local;
    }
}

TEST(UpdaterVersion, ProgramVersionText)
{
    struct Case
    {
        const char* text;
        bool valid;
        const char* version;
    };
    // One to four parts are accepted, blanks around the text are ignored and missing parts become
    // 0, so " 3 " reads as 3.0.0.0. A fifth part, a letter, an empty part or a part as large as
    // 70000 refuses the whole text.
    const Case cases[] = {
        {"6.2.0.117", true, "6.2.0.117"},
        {"1.4", true, "1.4.0.0"},
        {" 3 ", true, "3.0.0.0"},
        {"", false, ""},
        {"1.2.3.4.5", false, ""},
        {"1.x", false, ""},
        {"1..2", false, ""},
        {"1.70000", false, ""},
    };
    for (const Case& c : cases) {
        TOstraDevApplicationFile file;
        EXPECT_EQ(SetFileVersion(file, QString::fromLatin1(c.text)), c.valid) << c.text;
        // For a refused text only the return value is checked; what the file then holds is left
        // open.
        if (c.valid) {
            EXPECT_EQ(file.Version, QString::fromLatin1(c.version));
        }
    }
}

TEST(UpdaterProgress, DownloadPositionNeverDividesByAnUnknownSize)
{
    struct Case
    {
        int state;
        qint64 value;
        qint64 fileSize;
        int position;
    };
    // State 4 spreads the download over the positions 10 to 95: 500 of 1000 bytes give 10 + 85 *
    // 0.5 = 52.5, rounded to 53. A size of 0 or -1 is unknown and keeps the position at 10 however
    // much has arrived.
    const Case cases[] = {
        {4, 0, 1000, 10},    {4, 500, 1000, 53}, {4, 1000, 1000, 95}, {4, 4096, 0, 10}, {4, 4096, -1, 10},
        {3, 1000, 1000, 10}, {5, 95, -1, 95},    {7, 100, 0, 100},    {1, 0, 0, 0},     {11, 0, 1000, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpdaterProgressPosition(c.state, c.value, c.fileSize), c.position)
            << c.state << " " << c.value << "/" << c.fileSize;

    TOstraDevUpdaterForm form;
    // State 3 hands over the total size and state 4 the bytes loaded so far, so 3 has to come
    // first. With the size unknown the label still counts up: 300 * 1024 bytes are shown as 300
    // kb.
    form.SetProgress(3, -1);
    form.SetProgress(4, 300 * 1024);
    EXPECT_EQ(form.ProgressBar_Updater->value(), 10);
    EXPECT_EQ(form.Label_DWL_Geladen->text(), QStringLiteral("300 kb"));
    form.SetProgress(3, 2048 * 1024);
    form.SetProgress(4, 1024 * 1024);
    // 2048 kb in total less 1024 kb loaded leaves 1024 kb, written with the German thousands
    // separator.
    EXPECT_EQ(form.Label_DWL_Rest->text(), QStringLiteral("1.024 kb"));
    EXPECT_EQ(form.StatusText(), QStringLiteral("Download"));
}

TEST(UpdaterInformation, ReadsTheProductsElement)
{
    const QString server = QStringLiteral("https://update.example.org/");
    // Given in capitals and expected back in small letters, the form in which toHex() writes a
    // computed sum.
    const QByteArray sum(64, 'A');
    // The element of another product comes first with a higher version, so the reader has to go by
    // the element's name. The version text is independent of the four numbers, and the blanks
    // around the build number must not make it invalid.
    const QByteArray document =
        "<?xml version=\"1.0\"?><download><other><version>9</version></other><quorvel>"
        "<produktname>Quorvel</produktname><version>6.3 Build 12</version>"
        "<hauptversion>6</hauptversion><nebenversion>3</nebenversion><ausgabe>0</ausgabe>"
        "<build> 12 </build><url>/download/quorvel/quorvel</url>"
        "<ausgabedatum>01.02.2027</ausgabedatum><sha256>" +
        sum + "</sha256></quorvel></download>";
    TUpdateInformation info = ReadUpdateInformation(document, QStringLiteral("quorvel"), server);
    ASSERT_EQ(info.Result, TUpdateInformation::Read) << info.ErrorText.toStdString();
    EXPECT_EQ(info.File.Produktname, QStringLiteral("Quorvel"));
    EXPECT_EQ(info.File.Version, QStringLiteral("6.3 Build 12"));
    EXPECT_EQ(info.File.Hauptversion, 6);
    EXPECT_EQ(info.File.Nebenversion, 3);
    EXPECT_EQ(info.File.Build, 12);
    // The server ends with a slash and the url begins with one; the joined address has just one
    // between them.
    EXPECT_EQ(info.File.Path, QStringLiteral("https://update.example.org/download/quorvel/quorvel"));
    EXPECT_EQ(info.File.Datum, QStringLiteral("01.02.2027"));
    EXPECT_EQ(info.File.Sha256, QString(64, QLatin1Char('a')));

    // A well-formed document without the wanted element has a result of its own, which lets a run
    // tell it from a damaged file.
    EXPECT_EQ(ReadUpdateInformation(document, QStringLiteral("sdk"), server).Result,
              TUpdateInformation::ProductMissing);

    // The same file in an encoding that writes its markup in other bytes than ASCII.
    const QByteArray utf7 = "<?xml version=\"1.0\" encoding=\"UTF-7\"?>" +
                            Utf7Hidden(QString::fromLatin1(document.mid(document.indexOf("<download>"))));
    // Only the part from the download element on is recoded; the declaration that names the
    // encoding stays readable in front of it. The values have to be the same as those of the plain
    // document.
    info = ReadUpdateInformation(utf7, QStringLiteral("quorvel"), server);
    ASSERT_EQ(info.Result, TUpdateInformation::Read) << info.ErrorText.toStdString();
    EXPECT_EQ(info.File.Version, QStringLiteral("6.3 Build 12"));
    EXPECT_EQ(info.File.Sha256, QString(64, QLatin1Char('a')));

    QByteArray badNumber = document;
    // A number that cannot be converted makes the whole document invalid instead of counting as 0,
    // and the message quotes the text that was found.
    badNumber.replace("<ausgabe>0</ausgabe>", "<ausgabe>x1</ausgabe>");
    info = ReadUpdateInformation(badNumber, QStringLiteral("quorvel"), server);
    EXPECT_EQ(info.Result, TUpdateInformation::Invalid);
    EXPECT_EQ(info.ErrorText, QStringLiteral("'x1' ist kein gültiger Integerwert"));

    EXPECT_EQ(ReadUpdateInformation("<download><quorvel>", QStringLiteral("quorvel"), server).Result,
              TUpdateInformation::Invalid);
    // A server's answer nested deep under an undeclared prefix is refused before a tree is built.
    info = ReadUpdateInformation("<x:download>" + QByteArray("<x:a>").repeated(50000) +
                                     QByteArray("</x:a>").repeated(50000) + "</x:download>",
                                 QStringLiteral("quorvel"), server);
    // Start and end tags match in number, so the document is not cut off. The message has to name
    // the depth, which shows that this was the reason for the refusal.
    EXPECT_EQ(info.Result, TUpdateInformation::Invalid);
    EXPECT_TRUE(info.ErrorText.contains(QStringLiteral("zu tief geschachtelt")))
        << info.ErrorText.toStdString();

    // One element of a hundred thousand attributes or namespace declarations, in whatever
    // encoding, is refused within a second before a reader compares each with all before it.
    QList<QByteArray> wideAnswers{Utf7WideDocument("download", "quorvel", 900 * 1024)};
    // The running number makes each name different, because a repeated attribute name would
    // already be an XML error of its own. The loop is bounded by the size of the document and not
    // by a count, so both kinds grow to the same 900 KB.
    for (const QByteArray& attribute : {QByteArray(" a%1=\"1\""), QByteArray(" xmlns:p%1=\"urn:q\"")}) {
        QByteArray wide = "<download><quorvel";
        for (int i = 0; wide.size() < 900 * 1024; ++i)
            wide += QString::fromLatin1(attribute).arg(i).toLatin1();
        wideAnswers.append(wide + "/></download>");
    }
    for (const QByteArray& wide : wideAnswers) {
        SCOPED_TRACE(wide.left(60).toStdString());
        // The documents are complete before the measurement begins, so only the reading counts
        // against the bound.
        const double cpu =
            CpuSecondsOf([&] { info = ReadUpdateInformation(wide, QStringLiteral("quorvel"), server); });
        EXPECT_LT(cpu, CpuSecondsBound);
        EXPECT_EQ(info.Result, TUpdateInformation::Invalid);
        EXPECT_TRUE(info.ErrorText.contains(QStringLiteral("Attributen"))) << info.ErrorText.toStdString();
    }

    QByteArray shortSum = document;
    shortSum.replace(sum, sum.left(63));
    // A SHA-256 has 64 hexadecimal digits. With 63 the sum is treated as absent and not passed on,
    // and a run without a sum installs nothing.
    EXPECT_TRUE(ReadUpdateInformation(shortSum, QStringLiteral("quorvel"), server).File.Sha256.isEmpty());
}

// A file that cannot be opened yields a marker text, so that it differs from an empty file in the
// comparisons.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Returns void because ASSERT_TRUE needs that. A failed assertion leaves this helper, while the
// calling test goes on. Existing content is replaced.
void writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

TEST(UpdaterInstall, AFailedStepLeavesTheProgramFileInPlace)
{
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("quorvel"));
    const QString download = dir.filePath(QStringLiteral("neu"));
    writeFile(program, "alt");
    writeFile(download, "neu");
    // The executable bit is set here so that its presence after the replacement proves that it was
    // carried over from the old program file.
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
    QString error;

    // The download cannot be copied: the renamed program file comes back.
    EXPECT_FALSE(ReplaceProgramFile(program, dir.filePath(QStringLiteral("fehlt")), error));
    EXPECT_EQ(readFile(program), QByteArray("alt"));
    // Renaming the file back has used up the backup, so a later attempt does not find a leftover
    // from this one.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("quorvel.old"))));
    EXPECT_TRUE(error.contains(QStringLiteral("konnte nicht nach")));

    // The previous ".old" cannot be deleted: nothing is touched.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("quorvel.old/inhalt")));
    EXPECT_FALSE(ReplaceProgramFile(program, download, error));
    EXPECT_EQ(readFile(program), QByteArray("alt"));
    EXPECT_TRUE(error.contains(QStringLiteral("konnte nicht gelöscht werden")));
    ASSERT_TRUE(QDir(dir.filePath(QStringLiteral("quorvel.old"))).removeRecursively());

    // An older ".old" is replaced; the new file keeps the program's permissions.
    writeFile(dir.filePath(QStringLiteral("quorvel.old")), "uralt");
    EXPECT_TRUE(ReplaceProgramFile(program, download, error)) << error.toStdString();
    EXPECT_EQ(readFile(program), QByteArray("neu"));
    // Three generations meet here: "uralt" is dropped, "alt" moves from the program to the backup
    // and "neu" takes its place.
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("quorvel.old"))), QByteArray("alt"));
    EXPECT_TRUE(QFile::permissions(program) & QFileDevice::ExeOwner);

    // An extension is exchanged, and a name without one gets it appended. The dot in the folder
    // q.d must not be mistaken for the start of an extension.
    EXPECT_EQ(ChangeFileExt(QStringLiteral("/opt/q/quorvel.exe"), QStringLiteral(".old")),
              QStringLiteral("/opt/q/quorvel.old"));
    EXPECT_EQ(ChangeFileExt(QStringLiteral("/opt/q.d/quorvel"), QStringLiteral(".old")),
              QStringLiteral("/opt/q.d/quorvel.old"));
}

TEST(UpdaterInstall, NewProgramStartsOnceTheOldProcessHasEnded)
{
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("quorvel"));
    const QString marker = dir.filePath(QStringLiteral("gestartet"));
    writeFile(program, "#!/bin/sh\necho ok > '" + marker.toUtf8() + "'\n");
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
    // This process plays the old program and runs for 0.6 seconds. The look after 300 ms therefore
    // falls into its lifetime, when the new program must not have started yet.
    QProcess old;
    old.start(QStringLiteral("sleep"), {QStringLiteral("0.6")});
    ASSERT_TRUE(old.waitForStarted());

    ASSERT_TRUE(StartAfterProcessEnds(program, old.processId()));
    QTest::qWait(300);
    EXPECT_FALSE(QFileInfo::exists(marker));
    // This also collects the ended child. On Unix-like systems it would otherwise keep its process
    // number and could still pass for a running process.
    ASSERT_TRUE(old.waitForFinished());
    QElapsedTimer clock;
    clock.start();
    // The start happens outside this process and at its own pace, so the marker is polled for up
    // to five seconds instead of being expected at once.
    while (!QFileInfo::exists(marker) && clock.elapsed() < 5000)
        QTest::qWait(20);
    EXPECT_TRUE(QFileInfo::exists(marker));
}

// A server with an information file, a download, and an installed stand-in program.
class UpdaterRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The requests go to this machine; a proxy configured for the system would get in between.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        ASSERT_TRUE(server.Listen());
        ASSERT_TRUE(dir.isValid());
        programFile = dir.filePath(QStringLiteral("quorvel"));
        writeFile(programFile, "altes Programm");
        QFile::setPermissions(programFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                               QFileDevice::ExeGroup);
        payload = QByteArray("neues Programm ").repeated(5000);

        // This name selects the element in the information file. It matches the default product of
        // offer(), while an offer for "sdk" counts as a missing product.
        updater.ApplicationData.Applicationname = QStringLiteral("quorvel");
        updater.InfoMessageAvailableUpdate = true;
        TOstraDevUpdateParams& params = updater.UpdateParams;
        params.Servername = server.BaseUrl();
        params.DownloadDirectory = QStringLiteral("download/quorvel");
        params.DownloadInfoFileName = QStringLiteral("download.php");
        // The fixture does not create this folder, so the updater has to do so before it can store
        // a download.
        params.LocalDWLDirectory = dir.filePath(QStringLiteral("Download/neu"));
        params.LocalDWLFileName = QStringLiteral("quorvel");
        updater.ProgramFile = programFile;
        updater.ProgramVersion = QStringLiteral("1.0.0.99");
        updater.MainWindow = &mainWindow;
        // Instead of starting a program the path is noted, and true reports success. Together with
        // the counter in Terminate this lets the test process survive an installation and look at
        // what it left behind.
        updater.StartProgram = [this](const QString& program) {
            started << program;
            return true;
        };
        updater.Terminate = [this] { ++terminated; };
        // Shown from the beginning, so that hiding the window for an installation and showing it
        // again can be observed.
        mainWindow.show();
    }

    // The information file offers version; sum: the download's, unless given.
    void offer(const char* version = "1.0.1.0", std::optional<QByteArray> sum = std::nullopt,
               const char* product = "quorvel")
    {
        // The version needs all four parts, since n[0] to n[3] are read without a check.
        const QStringList n = QString::fromLatin1(version).split(QLatin1Char('.'));
        // Without an argument the correct sum of the payload is used. An empty array leaves the
        // sha256 element out, and other content is written as given, so a test can offer a
        // missing, malformed or wrong sum.
        const QByteArray sha =
            sum ? *sum : QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex();
        const QByteArray xml =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<download><" + QByteArray(product) +
            "><produktname>Quorvel</produktname><version>" + version + "</version><hauptversion>" +
            n[0].toLatin1() + "</hauptversion><nebenversion>" + n[1].toLatin1() + "</nebenversion><ausgabe>" +
            n[2].toLatin1() + "</ausgabe><build>" + n[3].toLatin1() +
            "</build><url>/download/quorvel/quorvel.bin</url><ausgabedatum>15.03.2027</ausgabedatum>" +
            (sha.isEmpty() ? QByteArray() : "<sha256>" + sha + "</sha256>") + "</" + product + "></download>";
        server.SetRoute(QStringLiteral("/download/quorvel/download.php"), 200, xml);
        info = xml;
        HttpTestServer::Route route;
        route.Body = payload;
        server.SetRoute(QStringLiteral("/download/quorvel/quorvel.bin"), route);
    }

    // Has to be called after offer(), which sets the same route to the intact payload and would
    // undo this one.
    void downloadRoute(const HttpTestServer::Route& route)
    {
        server.SetRoute(QStringLiteral("/download/quorvel/quorvel.bin"), route);
    }

    // Starts a run and waits for its end.
    void run(TOstraDevUpdaterServiceMode mode = smManual)
    {
        // The spy must exist before the start to hear the signal. Its wait() counts just what
        // arrives while it waits, so a run must not finish inside UpdateStart(), not even when it
        // fails early; the check for a running update confirms this.
        QSignalSpy finished(&updater, &TOstraDevUpdater::RunFinished);
        updater.FUpdateServiceMode = mode;
        updater.UpdateStart();
        ASSERT_TRUE(updater.UpdateIsRunning());
        ASSERT_TRUE(finished.wait(20000));
        EXPECT_FALSE(updater.UpdateIsRunning());
    }

    // Looks for the GET alone, because a run also sends a HEAD to the same address. The server
    // keeps its requests for the whole test, so after one download this stays true.
    bool downloadRequested() const
    {
        return server.Requests().contains(QStringLiteral("GET /download/quorvel/quorvel.bin"));
    }

    // The recorded starts and terminations are not reset between runs. Called within a loop, this
    // therefore vouches for the earlier rounds too.
    void expectProgramUntouched()
    {
        EXPECT_EQ(readFile(programFile), QByteArray("altes Programm"));
        EXPECT_TRUE(started.isEmpty());
        EXPECT_EQ(terminated, 0);
    }

    HttpTestServer server;
    QTemporaryDir dir;
    QString programFile;
    QByteArray payload;
    QByteArray info; // the information file of the last offer
    QWidget mainWindow;
    // Declared after mainWindow and thus destroyed before it, so the updater's pointer to the
    // window stays valid for its whole life.
    TOstraDevUpdater updater;
    QStringList started;
    int terminated = 0;
};

TEST_F(UpdaterRun, AcceptedUpdateIsDownloadedInstalledAndStarted)
{
    offer("1.0.1.0");
    ScriptedDialogs dialogs;
    dialogs.Answer(mrYes, mtInformation, "Wollen Sie das Update jetzt durchführen?");
    run();
    ASSERT_EQ(dialogs.ShownDialogs().size(), 1u);
    const auto& question = dialogs.ShownDialogs()[0];
    EXPECT_EQ(question.Caption, QStringLiteral("Update verfügbar!"));
    // The text is compared in full, down to the order of its line break characters. Version and
    // date come from the information file, not from the program.
    EXPECT_EQ(question.Text,
              QStringLiteral("Neue Programmversion verfügbar...\n\r\n\rVersionsnummer: 1.0.1.0\n\r"
                             "Ausgabedatum: 15.03.2027\n\r\n\rWollen Sie das Update jetzt "
                             "durchführen?"));
    EXPECT_EQ(question.DefaultButton, mbYes);
    EXPECT_TRUE(server.Requests().contains(QStringLiteral("HEAD /download/quorvel/quorvel.bin")));

    EXPECT_EQ(readFile(programFile), payload);
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("quorvel.old"))), QByteArray("altes Programm"));
    EXPECT_TRUE(QFile::permissions(programFile) & QFileDevice::ExeOwner);
    // The download is still in its folder: it is copied into the program's place, not moved.
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("Download/neu/quorvel"))), payload);
    EXPECT_EQ(started, QStringList{programFile});
    EXPECT_EQ(terminated, 1);
    // After a successful installation the window stays hidden, because the program is about to
    // end. It can be checked here since Terminate only counts.
    EXPECT_FALSE(mainWindow.isVisible());
    EXPECT_EQ(updater.UpdaterForm(), nullptr);
}

TEST_F(UpdaterRun, ChecksWithoutAnUpdateReportByMode)
{
    struct Case
    {
        const char* name;
        std::function<void()> serve;
        TOstraDevUpdaterServiceMode mode;
        QString message; // empty: the run stays silent
    };
    const QString none = QStringLiteral("Kein Update verfügbar!");
    const QString noProduct = QStringLiteral("Updateinformation für dieses Produkt nicht verfügbar!");
    const QString notFound = QStringLiteral("Downloaddatei nicht gefunden!");
    // The same cause is tried in both modes for an equal version, a missing product and a 404: a
    // manual check reports it, an automatic one stays silent. The last two rows are failures of
    // another kind, and their messages carry the server's status or the complaint about the file.
    const Case cases[] = {
        {"same version", [this] { offer("1.0.0.99"); }, smManual, none},
        {"older version", [this] { offer("0.9.9.999"); }, smManual, none},
        {"same version, automatic", [this] { offer("1.0.0.99"); }, smAuto, QString()},
        {"product missing", [this] { offer("2.0.0.0", std::nullopt, "sdk"); }, smManual, noProduct},
        {"product missing, automatic", [this] { offer("2.0.0.0", std::nullopt, "sdk"); }, smAuto, QString()},
        {"information 404",
         [this] { server.SetRoute(QStringLiteral("/download/quorvel/download.php"), 404); }, smManual,
         notFound},
        {"information 404, automatic",
         [this] { server.SetRoute(QStringLiteral("/download/quorvel/download.php"), 404); }, smAuto,
         QString()},
        {"server error", [this] { server.SetRoute(QStringLiteral("/download/quorvel/download.php"), 500); },
         smManual, QStringLiteral("HTTP/1.1 500 Internal Server Error")},
        {"malformed information",
         [this] { server.SetRoute(QStringLiteral("/download/quorvel/download.php"), 200, "<download><q"); },
         smManual, QStringLiteral("Die Updateinformation ist fehlerhaft")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.serve();
        ScriptedDialogs dialogs;
        // A silent case gets no scripted answer, and the number of dialogs shown has to be 0.
        // Having no update is information; the other messages are errors.
        if (!c.message.isEmpty())
            dialogs.Answer(mrOk, c.message == none ? mtInformation : mtError, c.message);
        run(c.mode);
        EXPECT_EQ(dialogs.ShownDialogs().size(), c.message.isEmpty() ? 0u : 1u);
        EXPECT_FALSE(downloadRequested());
        expectProgramUntouched();
    }
    // Without an information resource at all the connection fails.
    updater.UpdateParams.Servername = QStringLiteral("http://127.0.0.1:1");
    // Unlike a 404, no HTTP answer arrives here at all, and the user is told so by a message of
    // its own.
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, mtError, "Verbindungsaufbau ist fehlgeschlagen!");
    run();
}

TEST_F(UpdaterRun, DeclinedQuestionDownloadsNothingAndAllowsAnotherCheck)
{
    offer("1.1.0.0");
    // The second round shows that a declined run leaves nothing behind that would block the next
    // check or suppress its question.
    for (int round = 0; round < 2; ++round) {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrNo, "Wollen Sie das Update jetzt durchführen?");
        run();
    }
    EXPECT_FALSE(downloadRequested());
    expectProgramUntouched();
    EXPECT_TRUE(mainWindow.isVisible());
}

TEST_F(UpdaterRun, WithoutQuestionsAnUpdateIsInstalledAndNoneIsNotReported)
{
    // The run is manual and would normally ask and report. With this flag off it does neither: an
    // equal version ends silently, and a newer one is installed without consent being asked.
    updater.InfoMessageAvailableUpdate = false;
    offer("1.0.0.99");
    run(); // no dialog at all
    expectProgramUntouched();

    offer("1.0.0.100");
    run();
    EXPECT_EQ(readFile(programFile), payload);
    EXPECT_EQ(terminated, 1);
}

TEST_F(UpdaterRun, NothingUnverifiedIsInstalled)
{
    struct Case
    {
        const char* name;
        std::optional<QByteArray> sum;
        const char* message;
        bool downloads;
    };
    // A missing or malformed sum is noticed before anything is fetched, a wrong one only when the
    // file is there. The row that downloads has to stay last, because downloadRequested() looks at
    // all requests of the test and would be true for any row after it.
    const Case cases[] = {
        {"no sum", QByteArray(), "keine gültige Prüfsumme", false},
        {"malformed sum", QByteArray("abc"), "keine gültige Prüfsumme", false},
        {"other sum", QCryptographicHash::hash("anderes", QCryptographicHash::Sha256).toHex(),
         "Prüfsumme der Downloaddatei stimmt nicht", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        offer("1.0.1.0", c.sum);
        ScriptedDialogs dialogs;
        // Without a usable sum the run ends before the question, so an answer to it is needed only
        // where a download follows.
        if (c.downloads)
            dialogs.Answer(mrYes, "Wollen Sie das Update");
        // Shown in automatic mode as well.
        dialogs.Answer(mrOk, mtError, c.message);
        run(smAuto);
        EXPECT_EQ(downloadRequested(), c.downloads);
        expectProgramUntouched();
        // A file whose sum does not match is not left in the download folder, where a later step
        // could take it for a good one.
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("Download/neu/quorvel"))));
    }
}

TEST_F(UpdaterRun, DownloadWithoutContentLengthIsInstalled)
{
    offer("1.0.1.0");
    HttpTestServer::Route route;
    route.Body = payload;
    // The client then learns neither the size nor the progress in advance. The checksum still
    // decides whether the body has arrived completely.
    route.SendContentLength = false;
    downloadRoute(route);
    ScriptedDialogs dialogs;
    dialogs.Answer(mrYes, "Wollen Sie das Update");
    run();
    EXPECT_EQ(readFile(programFile), payload);
    EXPECT_EQ(terminated, 1);
}

TEST_F(UpdaterRun, DownloadFailuresAreReportedAndLeaveTheProgram)
{
    struct Case
    {
        const char* name;
        HttpTestServer::Route route;
        const char* message;
    };
    HttpTestServer::Route missing;
    missing.Status = 404;
    HttpTestServer::Route stalled;
    stalled.Body = payload;
    stalled.Stall = true;
    HttpTestServer::Route noContent;
    noContent.Status = 204;
    const Case cases[] = {
        {"404", missing, "Downloaddatei nicht gefunden!"},
        {"stalled body", stalled, "Verbindung zum Downloadserver abgebrochen!"},
        {"no content", noContent, nullptr}, // not downloaded, nothing said
    };
    // Shortens the wait for the stalled body to two seconds, well within the 20 seconds that run()
    // allows.
    updater.ReadTimeoutMs = 2000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        offer("1.0.1.0");
        downloadRoute(c.route);
        ScriptedDialogs dialogs;
        dialogs.Answer(mrYes, "Wollen Sie das Update");
        if (c.message)
            dialogs.Answer(mrOk, mtError, c.message);
        // Automatic mode silences a failed check, but not a failed download: the user has agreed
        // to the update by then and is told why it does not come.
        run(smAuto);
        expectProgramUntouched();
        EXPECT_EQ(updater.UpdaterForm(), nullptr);
    }
}

// A server whose answer to one path never ends; every other path gets its entry of Files.
class EndlessServer : public QTcpServer
{
public:
    // Both this and Files are looked up when a request arrives, so a test can change them between
    // two runs on the same server.
    QString EndlessPath;
    QHash<QString, QByteArray> Files;
    // Set: the endless answer comes one byte every TrickleMs instead of as fast as it is read.
    int TrickleMs = 0;

    EndlessServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so all of them are taken.
            while (QTcpSocket* socket = nextPendingConnection())
                serve(socket);
        });
    }
    QString BaseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }

private:
    void serve(QTcpSocket* socket)
    {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            // A request can arrive in pieces. The bytes so far are kept as a property of the
            // socket, which separates the connections and ends with them, until the blank line
            // closes the header.
            QByteArray request = socket->property("request").toByteArray() + socket->readAll();
            socket->setProperty("request", request);
            const qsizetype end = request.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            // Whatever follows the blank line belongs to the next request on this connection.
            // Bodies are not expected, since only GET and HEAD are told apart here.
            socket->setProperty("request", request.mid(end + 4));
            // "GET /path HTTP/1.1" splits into method, path and protocol. value() gives an empty
            // array for a part that is absent, so a short line does no harm.
            const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
            const QString path = QString::fromLatin1(line.value(1));
            if (path != EndlessPath) {
                // A path without an entry gets status 200 with an empty body, not a 404. A HEAD is
                // told the length of the body but does not receive it.
                const QByteArray body = Files.value(path);
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) +
                              "\r\n\r\n" + (line.value(0) == "HEAD" ? QByteArray() : body));
                return;
            }
            // Without a length and with the connection announced to close, the client can
            // recognise the end only by the closing. For a HEAD that comes at once; for a GET it
            // never does.
            socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
            if (line.value(0) == "HEAD") {
                socket->disconnectFromHost();
                return;
            }
            // The timer is a child of the socket, which deletes itself on disconnection, so the
            // sending stops as soon as the client gives up.
            auto* more = new QTimer(socket);
            const int trickle = TrickleMs;
            connect(more, &QTimer::timeout, socket, [socket, trickle] {
                // Nothing is added while 1 MiB is still unsent. Otherwise a client that reads
                // slowly would let the buffer grow without limit.
                if (socket->bytesToWrite() < (1 << 20))
                    socket->write(QByteArray(trickle ? 1 : 64 * 1024, ' '));
            });
            more->start(trickle ? trickle : 1);
        });
    }
};

// An answer that never ends is refused instead of being read on and on.
TEST_F(UpdaterRun, AnAnswerThatNeverEndsIsRefused)
{
    EndlessServer endless;
    ASSERT_TRUE(endless.listen(QHostAddress::LocalHost));
    updater.UpdateParams.Servername = endless.BaseUrl();
    // Lowers the limit to 4 MiB, which is 64 of the server's blocks of 64 KiB, so the endless
    // download passes it quickly.
    updater.MaxDownloadBytes = 4 << 20;

    endless.EndlessPath = QStringLiteral("/download/quorvel/download.php");
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, mtError, "Die Antwort des Downloadservers ist zu groß!");
    run();
    dialogs.VerifyAllUsed();

    // The information file as a server gives it, its download without end.
    offer("1.0.1.0");
    // offer() serves the file from the fixture's own server, while the updater now asks the
    // endless one, so the text is handed over. Its url is a mere path and is completed with the
    // server in use, which leads the download to the endless server as well.
    endless.Files.insert(QStringLiteral("/download/quorvel/download.php"), info);
    endless.EndlessPath = QStringLiteral("/download/quorvel/quorvel.bin");
    ScriptedDialogs download;
    download.Answer(mrYes, "Wollen Sie das Update");
    download.Answer(mrOk, mtError, "Die Antwort des Downloadservers ist zu groß!");
    run(smAuto);
    download.VerifyAllUsed();
    expectProgramUntouched();
    // The part received before the limit was reached is removed too.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("Download/neu/quorvel"))));
}

// An information file that trickles in, each byte well within the read time-out, ends the check
// when the whole answer has taken its time, with the time-out's message.
TEST_F(UpdaterRun, AnAnswerThatTricklesInEndsAtItsDeadline)
{
    EndlessServer trickling;
    trickling.TrickleMs = 20;
    ASSERT_TRUE(trickling.listen(QHostAddress::LocalHost));
    trickling.EndlessPath = QStringLiteral("/download/quorvel/download.php");
    updater.UpdateParams.Servername = trickling.BaseUrl();
    // Limits the answer as a whole to one second, in which about 50 bytes arrive at one every 20
    // ms. A limit on the pause between two bytes would never end this run.
    updater.AnswerTimeoutMs = 1000;
    QElapsedTimer taken;
    taken.start();
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, mtError, "Verbindung zum Downloadserver abgebrochen!");
    run();
    dialogs.VerifyAllUsed();
    // The lower bound shows that the deadline ended the check and not some earlier failure; the
    // upper bound is the wait inside run().
    EXPECT_GE(taken.elapsed(), 1000) << "the answer had its time";
    EXPECT_FALSE(downloadRequested());
}

TEST_F(UpdaterRun, FailedInstallationKeepsTheProgramAndShowsTheWindowAgain)
{
    offer("1.0.1.0");
    // A folder of the backup's name cannot be replaced.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("quorvel.old/inhalt")));
    // The failure comes only after the download with its checksum has succeeded, so the question
    // is answered first and the error follows.
    ScriptedDialogs dialogs;
    dialogs.Answer(mrYes, "Wollen Sie das Update");
    dialogs.Answer(mrOk, mtError, "Das Update konnte nicht installiert werden!");
    run();
    expectProgramUntouched();
    // The program goes on running after a failed installation, so its window has to be there
    // again, unlike after a successful one.
    EXPECT_TRUE(mainWindow.isVisible());
}

TEST_F(UpdaterRun, CancelFromTheProgressWindow)
{
    offer("1.0.1.0");
    HttpTestServer::Route stalled;
    stalled.Body = payload;
    stalled.Stall = true;
    downloadRoute(stalled);
    // run() would block until the end and leave no moment for a click, so the steps are carried
    // out here one by one. The stalled body keeps the run in its download meanwhile.
    QSignalSpy finished(&updater, &TOstraDevUpdater::RunFinished);
    ScriptedDialogs dialogs;
    dialogs.Answer(mrYes, "Wollen Sie das Update");
    updater.UpdateStart();
    QElapsedTimer clock;
    clock.start();
    // The window appears only in the course of the run. Waiting for the status as well makes sure
    // that the later cancellation hits the download and not the check before it.
    while (clock.elapsed() < 10000 &&
           !(updater.UpdaterForm() && updater.UpdaterForm()->StatusText() == QStringLiteral("Download")))
        QTest::qWait(10);
    ASSERT_TRUE(updater.UpdaterForm() && updater.UpdaterForm()->StatusText() == QStringLiteral("Download"));
    TOstraDevUpdaterForm* form = updater.UpdaterForm();

    // Closing the window and a second start leave the run alone.
    form->close();
    EXPECT_TRUE(form->isVisible());
    // Taken before the second start and compared at the end: an equal number proves that neither
    // the second start nor the cancellation caused another request.
    const qsizetype requests = server.Requests().size();
    updater.UpdateStart();

    // The answer is prepared before the click, because the question opens while the click is being
    // handled. After a No the run and its window stay as they were.
    dialogs.Answer(mrNo, mtConfirmation, "Update abbrechen?");
    QTest::mouseClick(form->BitBtn_Abort, Qt::LeftButton);
    EXPECT_TRUE(updater.UpdateIsRunning());
    EXPECT_EQ(updater.UpdaterForm(), form);

    dialogs.Answer(mrYes, mtConfirmation, "Update abbrechen?");
    QTest::mouseClick(form->BitBtn_Abort, Qt::LeftButton);
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(server.Requests().size(), requests);
    // The question about the update, the declined cancellation and the confirmed one. The
    // cancelled download adds no error message.
    EXPECT_EQ(dialogs.ShownDialogs().size(), 3u);
    EXPECT_EQ(updater.UpdaterForm(), nullptr);
    expectProgramUntouched();
}

TEST_F(UpdaterRun, ProgramWithoutVersionEndsTheRun)
{
    offer("1.0.1.0");
    // This text cannot be read as numbers, so there is nothing to compare with. The run ends with
    // an error even in automatic mode and before the server is asked.
    updater.ProgramVersion = QStringLiteral("unbekannt");
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, mtError, "Versionsnummer nicht vorhanden!");
    run(smAuto);
    EXPECT_TRUE(server.Requests().isEmpty());
}

TEST_F(UpdaterRun, MainWindowsUpdaterUsesTheServerOfTheSettings)
{
    offer("1.0.0.99");
    QWidget window;
    std::function<void(bool)> startUpdater;
    // The updater becomes a child of the window and is deleted with it. The function it is started
    // with comes back through the second argument, whose parameter chooses automatic or manual
    // mode.
    TOstraDevUpdater* placed = PlaceProgramUpdater(&window, startUpdater);
    ASSERT_TRUE(startUpdater);
    EXPECT_EQ(placed->parent(), &window);
    placed->ProgramVersion = QStringLiteral("1.0.0.99");
    // The trailing slash must not disturb the addresses: the manual check below reports that there
    // is no update, which it can do only after finding the information file.
    ASSERT_TRUE(WriteRegString(QStringLiteral("Update"), QStringLiteral("Server"),
                               server.BaseUrl() + QLatin1Char('/')));

    // Both modes run on the same updater, so the second round also shows that the mode of the
    // first does not stick.
    for (const bool automatic : {false, true}) {
        ScriptedDialogs dialogs;
        if (!automatic)
            dialogs.Answer(mrOk, mtInformation, "Kein Update verfügbar!");
        QSignalSpy finished(placed, &TOstraDevUpdater::RunFinished);
        startUpdater(automatic);
        ASSERT_TRUE(finished.wait(10000));
        EXPECT_EQ(placed->FUpdateServiceMode, automatic ? smAuto : smManual);
    }
    // Both checks together make four requests; with an equal version no download is among them.
    EXPECT_EQ(server.Requests().size(), 4);

    // Without a configured server the placeholder is asked, which never resolves.
    ASSERT_TRUE(DeleteRegKey(QStringLiteral("Update")));
    QSignalSpy finished(placed, &TOstraDevUpdater::RunFinished);
    startUpdater(true);
    // Allows more time than the checks above, since a name lookup that fails can take a while.
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_EQ(placed->UpdateParams.Servername, DefaultUpdateServer);
    // The unchanged number shows that the address is read again at each start and the earlier
    // server is not simply kept.
    EXPECT_EQ(server.Requests().size(), 4);
}

} // namespace
