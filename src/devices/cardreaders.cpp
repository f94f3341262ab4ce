/*
 * Starts the customer-card and insurance-card readers and reacts to their events. StartCardReaders
 * connects the handlers, closes both readers and has CardReaderStart open them from the settings.
 * An inserted customer card is read and handed to check-in, after which polling resumes and a
 * signature step may follow. The flags KundenReaderOnUse and OnReadKundendaten on the window tie
 * this together: they tell the timer check whether there is polling to watch and whether a read is
 * in progress.
 */
#include "devices/cardreaders.h"

#include "components/cardreader/ostradevcardreader.h"
#include "core/mainwindow/form_hf.h"
#include "core/startup/registrysettings.h"
#include "platform/dialogs.h"
#include "platform/sysutils.h"
#include "platform/waitcursor.h"

#include <QApplication>
#include <QCursor>
#include <QThread>
#include <QTimer>

#include <exception>
#include <vector>

namespace {

const QString KundenPollingLost =
    QStringLiteral("Das Polling des Kundenkarten-Lesegerätes konnte nicht wieder aktiviert werden.");

} // namespace

void ShowStartStatus(TFORM_HF& Window, const QString& Text, int Pause)
{
    Window.SetStatusText(0, Text);
    // Lets the new text be painted while start-up holds the event loop. Other pending events run
    // here too, so callers must expect handlers in between.
    QCoreApplication::processEvents();
    if (Pause > 0)
        QThread::msleep(unsigned(Pause));
}

// The name is matched without regard to case; a name other than these two changes no panel.
void ShowReaderState(TFORM_HF& Window, const QString& ReaderName, bool Active)
{
    const QString state = Active ? QStringLiteral(" - Aktiv") : QStringLiteral(" - Aus");
    if (ReaderName.compare(QLatin1String("KVK"), Qt::CaseInsensitive) == 0)
        Window.SetStatusText(2, QStringLiteral("KVK") + state);
    else if (ReaderName.compare(QLatin1String("KUNDEN"), Qt::CaseInsensitive) == 0)
        Window.SetStatusText(1, QStringLiteral("CIK") + state);
}

void TCardReaderServices::connectReaders(TFORM_HF& Window)
{
    // The handlers keep this pointer and the service object, so both must live as long as the
    // readers can raise events.
    TFORM_HF* w = &Window;
    Window.OstraDevCTAPIReader_KundenKarte->OnCardInsert = [this, w](QObject*) {
        OstraDevCTAPIReader_KundenKarteCardInsert(*w);
    };
    Window.OstraDevCTAPIReader_KundenKarte->OnCardRemove = [this, w](QObject*) {
        OstraDevCTAPIReader_KundenKarteCardRemove(*w);
    };
    Window.OstraDevCTAPIReader_KVK->OnCardInsert = [this, w](QObject*) {
        OstraDevCTAPIReader_KVKCardInsert(*w);
    };
    Window.OstraDevCTAPIReader_KVK->OnCardRemove = [this, w](QObject*) {
        OstraDevCTAPIReader_KVKCardRemove(*w);
    };
    Window.OstraDevCTAPIReader_KVK->OnPollException = [this, w](QObject*, const QString& Message) {
        OstraDevCTAPIReader_KVKPollException(*w, Message);
    };
}

void TCardReaderServices::StartCardReaders(TFORM_HF& Window)
{
    TWaitCursor cursor;
    connectReaders(Window);
    // CardReaderStart passes over a reader whose flag is set, so both have to be cleared before a
    // restart.
    Window.KundenReaderOnUse = false;
    Window.KVKReaderOnUse = false;
    // Stopped before the readers close: CardReaderStart processes events, and a tick could
    // otherwise arrive in the middle of the restart.
    Window.Timer_CheckPolling->stop();
    Window.OstraDevCTAPIReader_KVK->Close();
    Window.OstraDevCTAPIReader_KundenKarte->Close();
    if (CardReaderStart(Window))
        Window.Timer_CheckPolling->start();
    else
        ShowMessage(QStringLiteral("Kein Kartenlesegerät verfügbar!"));
}

bool TCardReaderServices::CardReaderStart(TFORM_HF& Window)
{
    // The destructor clears panel 0 on each way out, including the early return and an exception.
    struct ClearStatus
    {
        TFORM_HF& w;
        ~ClearStatus() { w.SetStatusText(0, QString()); }
    } clear{Window};
    TOstraDevCardReader* kvk = Window.OstraDevCTAPIReader_KVK;
    TOstraDevCardReader* kunden = Window.OstraDevCTAPIReader_KundenKarte;
    ShowReaderState(Window, QStringLiteral("KVK"), false);
    ShowReaderState(Window, QStringLiteral("KUNDEN"), false);
    ShowStartStatus(Window, QStringLiteral("Lade Konfigurationsdaten der Kartenlesegeräte..."), 50);
    std::vector<TCTAPISettings> settings;
    if (!LoadCTAPISettings(settings))
        return true;
    for (const TCTAPISettings& s : settings) {
        int terminal = 0;
        // The first active setting that starts the reader wins. If Reset fails, the flag stays
        // false and a later "KVK" entry gets its turn.
        if (!Window.KVKReaderOnUse && s.ReaderName.compare(QLatin1String("KVK"), Qt::CaseInsensitive) == 0 &&
            s.CtapiActive) {
            ShowStartStatus(Window, QStringLiteral("Starte KVK-Kartenleser"), 50);
            kvk->SetCTDll(s.CtapiDllName);
            // A terminal number that is not numeric drops just this entry; the loop goes on with
            // the next.
            if (!TryStrToInt(s.CtapiTerminalNr, terminal))
                continue;
            kvk->SetCTTerminal(std::uint16_t(terminal));
            kvk->SetCTPort(std::uint16_t(s.CtapiPortNr));
            Window.KVKReaderOnUse = kvk->Reset();
            ShowReaderState(Window, QStringLiteral("KVK"), Window.KVKReaderOnUse);
            if (Window.KVKReaderOnUse) {
                // Connected, but not polling: the insurance card is read on demand.
                kvk->BeginPoll();
                QThread::msleep(0);
                kvk->EndPoll();
            }
        } else if (!Window.KundenReaderOnUse &&
                   s.ReaderName.compare(QLatin1String("KUNDEN"), Qt::CaseInsensitive) == 0 && s.CtapiActive) {
            ShowStartStatus(Window, QStringLiteral("Starte Kunden/Checkin-Kartenleser"), 50);
            kunden->SetCTDll(s.CtapiDllName);
            if (!TryStrToInt(s.CtapiTerminalNr, terminal))
                continue;
            kunden->SetCTTerminal(std::uint16_t(terminal));
            kunden->SetCTPort(std::uint16_t(s.CtapiPortNr));
            if (!kunden->Reset())
                continue;
            kunden->EndPoll();
            // A negative mode leaves the reader connected but not polling. KundenReaderOnUse stays
            // false, so the indicator shows off and the timer check does nothing.
            if (s.CtapiPollMode < 0)
                continue;
            switch (s.CtapiPollMode) {
            case 0:
                kunden->SetPollSpeed(psSlow);
                break;
            case 1:
                kunden->SetPollSpeed(psDefault);
                break;
            case 2:
                kunden->SetPollSpeed(psFast);
                break;
            case 3:
                kunden->SetPollSpeed(psFastest);
                break;
            // Modes above 3 leave the reader's speed as it was.
            default:
                break;
            }
            ShowStartStatus(Window, QStringLiteral("Starte Polling des Kunden/Checkin-Kartenlesers"), 50);
            // For this reader, in use means that polling has started; for the insurance-card
            // reader a successful Reset is enough.
            Window.KundenReaderOnUse = kunden->BeginPoll();
            ShowReaderState(Window, QStringLiteral("KUNDEN"), Window.KundenReaderOnUse);
        }
    }
    return true;
}

void TCardReaderServices::OstraDevCTAPIReader_KundenKarteCardInsert(TFORM_HF& Window)
{
    TOstraDevCardReader* reader = Window.OstraDevCTAPIReader_KundenKarte;
    if (Window.DSigZertifikatLoaded)
        ResetDSData(Window);
    // Without a loaded setting the record is not cleared: only a visit this card checked in counts.
    const OstraDevDSData before = Window.DSData;
    // Keeps CheckPollingTimer from starting polling during the read, as the event processing below
    // can let its timer fire. The guard resets the flag on each exit, also when the failure is
    // rethrown.
    Window.OnReadKundendaten = true;
    struct EndRead
    {
        bool& flag;
        ~EndRead() { flag = false; }
    } endRead{Window.OnReadKundendaten};

    // Holds an exception until polling has been restarted. It is then rethrown, which skips the
    // signature step.
    std::exception_ptr failure;
    try {
        QCoreApplication::processEvents();
        TCheckInOutBase* checkIn = Window.CheckInOut;
        // A ctQUORVEL0 card identifies the customer by number, an insurance card by insured and
        // insurer number together. Each other result, failed reads included, goes to CardError.
        // Without a check-in object the card is still read and ejected.
        switch (reader->Read(false)) {
        case ctQUORVEL0:
            if (checkIn)
                checkIn->CheckKunde(reader->QUORVEL_Data.PatientenNummer, NullDate);
            break;
        case ctKVK:
            if (checkIn)
                checkIn->CheckKundeKVK(reader->KVK_Data.VersichertenNummer,
                                       reader->KVK_Data.KrankenkassenNummer, NullDate);
            break;
        default:
            if (checkIn)
                checkIn->CardError();
            break;
        }
        reader->EjectIcc();
    } catch (...) {
        failure = std::current_exception();
    }
    // Polling goes on whatever the check-in did.
    if (!reader->BeginPoll())
        ShowMessage(KundenPollingLost);
    if (failure)
        std::rethrow_exception(failure);
    QCoreApplication::processEvents();
    // Compares with the copy taken before the read, so a visit that was already pending does not
    // open the confirmation by itself.
    if (Window.DSigZertifikatLoaded || !Window.DSData.SameVisit(before))
        StartPendingCardSignature(Window);
}

void TCardReaderServices::OstraDevCTAPIReader_KundenKarteCardRemove(TFORM_HF& Window)
{
    // Polling is renewed before the signature is ended, so the next card can be noticed whatever
    // that step does.
    if (!Window.OstraDevCTAPIReader_KundenKarte->BeginPoll())
        ShowMessage(KundenPollingLost);
    QCoreApplication::processEvents();
    if (Window.DSigZertifikatLoaded)
        DSignatureCardRemove(Window);
}

void TCardReaderServices::OstraDevCTAPIReader_KVKCardInsert(TFORM_HF& Window)
{
    // The card is not read here; the event just sets the speed and renews polling.
    Window.OstraDevCTAPIReader_KVK->SetPollSpeed(psDefault);
    if (!Window.OstraDevCTAPIReader_KVK->BeginPoll())
        ShowMessage(QStringLiteral(
            "Das Polling des Krankenversichertenkarten-Lesegerätes konnte nicht wieder aktiviert werden."));
}

void TCardReaderServices::OstraDevCTAPIReader_KVKCardRemove(TFORM_HF& Window)
{
    // Removal needs the same renewal of polling as insertion.
    OstraDevCTAPIReader_KVKCardInsert(Window);
}

void TCardReaderServices::OstraDevCTAPIReader_KVKPollException(TFORM_HF& Window, const QString& Message)
{
    Q_UNUSED(Window);
    Q_UNUSED(Message);
    ShowMessage(
        QStringLiteral("Es ist ein Fehler beim Krankenversichertenkarten-Lesegeräte-Polling aufgetreten."));
}

void TCardReaderServices::CheckPollingTimer(TFORM_HF& Window)
{
    if (!Window.KundenReaderOnUse)
        return;
    // The message box below runs its own event loop; a timer still running could open further
    // boxes on top of it.
    Window.Timer_CheckPolling->stop();
    TOstraDevCardReader* reader = Window.OstraDevCTAPIReader_KundenKarte;
    // BeginPoll serves as the probe on each tick, and false means polling could not be kept up. It
    // is left out during a card read, which restarts polling itself.
    if (!Window.OnReadKundendaten && !reader->BeginPoll()) {
        const TModalResult answer = MessageDlg(
            QStringLiteral("Es ist ein Fehler beim Kundenkarten-Lesegeräte-Polling aufgetreten:\n") +
                GetCTResultText(reader->CTResult()),
            mtError, mbAbort | mbRetry, 0, mbRetry);
        // Abort returns with the timer stopped, so the check stays off until the timer is started
        // again, as StartCardReaders does.
        if (answer == mrAbort)
            return;
        // The result is not needed here: if polling fails again, the next tick reports it.
        reader->BeginPoll();
    }
    Window.Timer_CheckPolling->start();
}
