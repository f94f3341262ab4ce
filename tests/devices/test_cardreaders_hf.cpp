// The main window's two card readers against the simulated terminals.
#include "components/cardreader/ostradevcardreader.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/workplaceservices.h"
#include "core/startup/registrysettings.h"
#include "devices/cardreaders.h"
#include "devices/egkdocs.h"
#include "devices/simterminal.h"
#include "platform/events.h"
#include "platform/exceptions.h"
#include "platform/registry.h"
#include "support/scripteddialogs.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

constexpr unsigned short KundenCtn = 1;
constexpr unsigned short KvkCtn = 2;

// Check-in as far as the card readers reach it.
class RecordingCheckIn : public TCheckInOutBase
{
public:
    using TCheckInOutBase::TCheckInOutBase;
    bool CheckKunde(const QString& Kundennummer, TDateTime FCheckInTime) override
    {
        // The suffix appears for a real time only, so a plain "CheckKunde KN00004711" also shows
        // that the time passed in was NaN.
        calls << QStringLiteral("CheckKunde ") + Kundennummer +
                     (std::isnan(FCheckInTime) ? QString() : QStringLiteral(" time"));
        // Taken in the middle of the call, because both states have changed again by the time a
        // test can look.
        polledDuringCheckIn = FORM_HF->OstraDevCTAPIReader_KundenKarte->Polling();
        readingDuringCheckIn = FORM_HF->OnReadKundendaten;
        // Runs after the call is recorded, so that a hook that throws still leaves the entry
        // putIn() waits for.
        if (onCheckIn)
            onCheckIn();
        return true;
    }
    bool CheckKundeKVK(const QString& VersichertenNummer, const QString& Kassennummer, TDateTime) override
    {
        calls << QStringLiteral("CheckKundeKVK ") + VersichertenNummer + QLatin1Char(' ') + Kassennummer;
        return true;
    }
    void CardError() override { calls << QStringLiteral("CardError"); }

    QStringList calls;
    // Both flags start with the opposite of the expected value, so a check-in that never ran
    // cannot pass for a good one.
    bool polledDuringCheckIn = true;
    bool readingDuringCheckIn = false;
    std::function<void()> onCheckIn;
};

// The signature hooks of the card events, recorded in the order they come.
class RecordingServices : public TCardReaderServices
{
public:
    // Has to be set before the services are installed, as the hooks write through it without a
    // test for null.
    QStringList* log = nullptr;

protected:
    void ResetDSData(TFORM_HF&) override { *log << QStringLiteral("ResetDSData"); }
    void StartPendingCardSignature(TFORM_HF& w) override
    {
        *log << QStringLiteral("signature, polling %1").arg(w.OstraDevCTAPIReader_KundenKarte->Polling());
    }
    void DSignatureCardRemove(TFORM_HF&) override { *log << QStringLiteral("DSignatureCardRemove"); }
};

// Drives the real window against simulated terminals: reader() writes the settings, start() makes
// the window act on them, and putIn() and pullOut() move cards and wait for the effects, which
// show up in checkIn->calls and hooks.
class CardReadersOfTheWindow : public ::testing::Test
{
protected:
    CardReadersOfTheWindow()
    {
        // Redirected before the window is created, so that its settings come from the temporary
        // directory from the start.
        previousRegistry = SetRegistryFileName(dir.filePath(QStringLiteral("Quorvel.ini")));
        auto services = std::make_unique<RecordingServices>();
        services->log = &hooks;
        this->services = services.get();
        previousServices = SetDeviceServices(std::move(services));
        window = std::make_unique<TFORM_HF>();
        checkIn = new RecordingCheckIn(window.get());
        window->CheckInOut = checkIn;
    }
    ~CardReadersOfTheWindow() override
    {
        // The window goes first, while the recording services and the temporary settings are still
        // installed; left to member destruction it would go after both were put back.
        window.reset();
        SetDeviceServices(std::move(previousServices));
        SetRegistryFileName(previousRegistry);
    }

    // Writes one reader's section only; nothing opens until start(). For the check-in reader mode
    // "3" gives psFastest, while "-1" leaves it connected without polling.
    void reader(const QString& name, unsigned short ctn, const char* pollMode = "3", const char* active = "1")
    {
        const QString section = QStringLiteral("CTAPI\\") + name;
        WriteRegString(section, QStringLiteral("ctapi_active"), QString::fromLatin1(active));
        WriteRegString(section, QStringLiteral("ctapi_dllname"), SimTerminal::Library());
        WriteRegString(section, QStringLiteral("ctapi_portnr"), QStringLiteral("1"));
        WriteRegString(section, QStringLiteral("ctapi_terminalnr"), QString::number(ctn));
        WriteRegString(section, QStringLiteral("ctapi_pollmode"), QString::fromLatin1(pollMode));
    }
    void start() { SendMessage(window.get(), WM_STARTCARDREADERS, reinterpret_cast<qintptr>(window.get())); }
    TOstraDevCardReader& kunden() { return *window->OstraDevCTAPIReader_KundenKarte; }
    TOstraDevCardReader& kvk() { return *window->OstraDevCTAPIReader_KVK; }

    // Puts a card in and waits until check-in (or the card error) has been called and polling
    // is running again.
    void putIn(const QString& image)
    {
        // Counted before the card goes in, so that a call made at once is not missed. Polling() is
        // awaited as well, because check-in runs with polling stopped.
        const qsizetype before = checkIn->calls.size();
        sim.Insert(KundenCtn, image);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return checkIn->calls.size() > before && kunden().Polling(); }, 5000));
    }

    // Pulls the card and waits until the removal handler has run (it reports to the signature
    // hook while a certificate is loaded).
    void pullOut()
    {
        // Compared as a count, since earlier removals may still stand in hooks. Unless the test
        // has set DSigZertifikatLoaded, the wait runs into its 5 seconds.
        const qsizetype before = hooks.count(QStringLiteral("DSignatureCardRemove"));
        sim.Pull(KundenCtn);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return hooks.count(QStringLiteral("DSignatureCardRemove")) > before && kunden().Polling();
            },
            5000));
    }

    QTemporaryDir dir;
    QString previousRegistry;
    std::unique_ptr<TDeviceServices> previousServices;
    RecordingServices* services = nullptr;
    QStringList hooks;
    // Declared before window, so it is destroyed after it and the readers still have their
    // terminals while closing.
    SimTerminal sim;
    std::unique_ptr<TFORM_HF> window;
    RecordingCheckIn* checkIn = nullptr;
};

} // namespace

TEST_F(CardReadersOfTheWindow, StartFromTheSettings)
{
    reader(QStringLiteral("kvk"), KvkCtn);
    reader(QStringLiteral("KUNDEN"), KundenCtn, "3");
    // A section that belongs to neither reader, with a terminal number of its own; the results
    // below have to come out the same with it present.
    reader(QStringLiteral("KUNDEN2"), 7);
    start();
    EXPECT_TRUE(window->KVKReaderOnUse);
    EXPECT_TRUE(kvk().Connected());
    // The same mode "3" is stored for this reader, yet it is just opened: polling is expected of
    // the check-in reader alone.
    EXPECT_FALSE(kvk().Polling());
    EXPECT_TRUE(window->KundenReaderOnUse);
    EXPECT_TRUE(kunden().Polling());
    EXPECT_EQ(kunden().PollSpeed(), psFastest);
    EXPECT_EQ(window->StatusText(1), QStringLiteral("CIK - Aktiv"));
    EXPECT_EQ(window->StatusText(2), QStringLiteral("KVK - Aktiv"));
    EXPECT_EQ(window->StatusText(0), QString());
    EXPECT_TRUE(window->Timer_CheckPolling->isActive());

    // A restart closes both first and starts them again.
    start();
    EXPECT_TRUE(kunden().Polling());
    EXPECT_TRUE(kvk().Connected());
}

TEST_F(CardReadersOfTheWindow, ReadersThatDoNotStartStayOff)
{
    // The "-1" opens the reader without polling it, and the window then counts it as not in use;
    // the other reader is switched off by its active flag.
    reader(QStringLiteral("KUNDEN"), KundenCtn, "-1");
    reader(QStringLiteral("KVK"), KvkCtn, "2", "0");
    start();
    EXPECT_TRUE(kunden().Connected());
    EXPECT_FALSE(kunden().Polling());
    EXPECT_FALSE(window->KundenReaderOnUse);
    EXPECT_FALSE(window->KVKReaderOnUse);
    EXPECT_EQ(window->StatusText(1), QStringLiteral("CIK - Aus"));
    EXPECT_EQ(window->StatusText(2), QStringLiteral("KVK - Aus"));
    // The watchdog leaves a reader alone that is not in use.
    window->Timer_CheckPolling->stop();
    DeviceServices().CheckPollingTimer(*window);
    EXPECT_FALSE(kunden().Polling());

    // "x1" is no number, so the restart has to drop the connection made before and leave the
    // reader closed, although the mode is no longer "-1". The library name is still taken over.
    WriteRegString(QStringLiteral("CTAPI\\KUNDEN"), QStringLiteral("ctapi_terminalnr"), QStringLiteral("x1"));
    WriteRegString(QStringLiteral("CTAPI\\KUNDEN"), QStringLiteral("ctapi_pollmode"), QStringLiteral("2"));
    start();
    EXPECT_FALSE(kunden().Connected());
    EXPECT_EQ(kunden().CTDll(), SimTerminal::Library());
}

TEST_F(CardReadersOfTheWindow, CardsPutIntoTheCheckInTerminalReachCheckIn)
{
    reader(QStringLiteral("KUNDEN"), KundenCtn, "3");
    start();
    ASSERT_TRUE(window->KundenReaderOnUse);
    // The removal hook is called just while this is set, and pullOut() waits for that hook.
    window->DSigZertifikatLoaded = true;

    putIn(sim.Image(QStringLiteral("c.card"), "type = customer\nnumber = KN00004711\n"));
    EXPECT_EQ(checkIn->calls.last(), QStringLiteral("CheckKunde KN00004711"));
    EXPECT_FALSE(checkIn->polledDuringCheckIn);
    EXPECT_TRUE(checkIn->readingDuringCheckIn);
    EXPECT_FALSE(window->OnReadKundendaten);
    // The list is compared in order: ResetDSData comes first, and polling already runs again when
    // the signature hook is called.
    EXPECT_EQ(hooks, (QStringList{QStringLiteral("ResetDSData"), QStringLiteral("signature, polling 1")}));
    EXPECT_TRUE(sim.Log().contains(QStringLiteral("20 15 01 00"))) << "the card is ejected";

    hooks.clear();
    pullOut();
    EXPECT_EQ(hooks, QStringList{QStringLiteral("DSignatureCardRemove")});

    putIn(sim.Image(QStringLiteral("k.card"),
                    "type = kvk\nVersichertenNummer = 123456789\nKrankenkassenNummer = 7654321\n"));
    EXPECT_EQ(checkIn->calls.last(), QStringLiteral("CheckKundeKVK 123456789 7654321"));
    pullOut();

    putIn(sim.Image(QStringLiteral("m.card"), "type = memory\n"));
    EXPECT_EQ(checkIn->calls.last(), QStringLiteral("CardError"));
    pullOut();

    // An eGK whose documents do not convert is a card error, after the conversion's message.
    sim.Image(QStringLiteral("pd.xml"), "<broken>");
    // This document is intact, so the failure and its message belong to pd.xml.
    sim.Image(QStringLiteral("vd.xml"), VdXml().toUtf8());
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, "Die Daten der eGK (EF.PD) konnten nicht gelesen werden:");
    putIn(sim.Image(QStringLiteral("e.card"), "type = egk\npd = pd.xml\nvd = vd.xml\n"));
    EXPECT_EQ(checkIn->calls.last(), QStringLiteral("CardError"));
}

TEST_F(CardReadersOfTheWindow, ACheckInThatFailsStillRestartsPolling)
{
    reader(QStringLiteral("KUNDEN"), KundenCtn, "3");
    start();
    // Thrown from inside CheckKunde. putIn() passes only if polling is running again afterwards,
    // and the exception's text must reach the user as a dialog.
    checkIn->onCheckIn = [] { throw Exception(QStringLiteral("Check-in gescheitert")); };
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, "Check-in gescheitert");
    putIn(sim.Image(QStringLiteral("c.card"), "type = customer\nnumber = KN00004711\n"));
    EXPECT_FALSE(window->OnReadKundendaten);
    EXPECT_TRUE(kunden().Polling());
}

TEST_F(CardReadersOfTheWindow, TheDefaultCheckInSaysItIsNotAvailableYet)
{
    reader(QStringLiteral("KUNDEN"), KundenCtn, "3");
    start();
    // The base class replaces the recorder, so checkIn->calls no longer grows and putIn() would
    // time out; the expected dialog is the signal to wait for instead.
    window->CheckInOut = new TCheckInOutBase(window.get());
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, "\"Kunden Einchecken\" ist noch nicht verfügbar!");
    sim.Insert(KundenCtn, sim.Image(QStringLiteral("c.card"), "type = customer\nnumber = KN00000815\n"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialogs.AllUsed(); }, 5000));
    EXPECT_EQ(window->StatusText(0), QString());
}

TEST_F(CardReadersOfTheWindow, TheWatchdogRestartsPollingOrStopsOnAbort)
{
    reader(QStringLiteral("KUNDEN"), KundenCtn, "3");
    start();
    ASSERT_TRUE(window->KundenReaderOnUse);
    // A poll that ended without restart is started again.
    kunden().EndPoll();
    DeviceServices().CheckPollingTimer(*window);
    EXPECT_TRUE(kunden().Polling());
    EXPECT_TRUE(window->Timer_CheckPolling->isActive());

    // While a card is being read the watchdog leaves the reader alone.
    kunden().EndPoll();
    // Set by hand to stand for a read in progress. Polling is ended just as above, so the flag
    // alone makes the difference.
    window->OnReadKundendaten = true;
    DeviceServices().CheckPollingTimer(*window);
    EXPECT_FALSE(kunden().Polling());
    window->OnReadKundendaten = false;

    // A reader that cannot poll: Retry tries once more, Abort stops the watchdog.
    kunden().Close();
    {
        ScriptedDialogs dialogs;
        // Retry leads to one further attempt, which fails too: no second dialog follows in the
        // same call, and the timer stays active for the next one.
        dialogs.Answer(mrRetry, "Kundenkarten-Lesegeräte-Polling");
        DeviceServices().CheckPollingTimer(*window);
        ASSERT_EQ(dialogs.ShownDialogs().size(), 1u);
        // The result text stands on the next line.
        const QString text =
            QStringLiteral("Es ist ein Fehler beim Kundenkarten-Lesegeräte-Polling aufgetreten:\n") +
            GetCTResultText(kunden().CTResult());
        EXPECT_EQ(dialogs.ShownDialogs()[0].Text, text);
        EXPECT_EQ(dialogs.ShownDialogs()[0].DefaultButton, mbRetry);
        EXPECT_TRUE(window->Timer_CheckPolling->isActive());
    }
    ScriptedDialogs dialogs;
    dialogs.Answer(mrAbort, "Kundenkarten-Lesegeräte-Polling");
    DeviceServices().CheckPollingTimer(*window);
    EXPECT_FALSE(window->Timer_CheckPolling->isActive());
}
