#pragma once

#include "platform/datetime.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class TFORM_HF;

// The function the plain check-in controller says is not available yet.
inline constexpr const char* CheckInFunktionName = "Kunden Einchecken";

// The check-in controller as the main window and the location configuration see it. The
// check-in module derives the real controller from it; without one installed the window keeps
// a plain instance that only holds the settings.
class TCheckInOutBase : public QObject
{
public:
    explicit TCheckInOutBase(QObject* AOwner = nullptr) : QObject(AOwner)
    {
        setObjectName(QStringLiteral("CheckInOut"));
    }

    bool paramPlayAllJingles = true;
    bool paramIgnore_Kurs_CheckInZeit = true;
    int paramMaxMinutes_before_Kurs = 30;
    int paramMaxMinutes_after_Kurs = 30;
    bool paramNoWarnQuery = false;
    bool paramAlwaysToFront = false;
    bool paramAlwaysIntoInfopanel = false;
    bool paramZertKursMsg = false;
    bool paramWarnOutOfUnits = true;
    bool paramWarnVisitsInWeek = true;
    bool paramInfoVRE = false;

    // Lists the customers sharing an insurance number.
    virtual void ShowMultiKVK(const QString& AVersichertenNr) { Q_UNUSED(AVersichertenNr); }

    // What a card put into the check-in terminal or "Kunden Einchecken" hands over (a NaN time:
    // the server's now). Without the check-in module nobody is checked in: the user is told that
    // check-in is not available yet.
    virtual bool CheckKunde(const QString& Kundennummer, TDateTime FCheckInTime);
    virtual bool CheckKundeKVK(const QString& VersichertenNummer, const QString& Kassennummer,
                               TDateTime FCheckInTime);
    virtual void CardError();
};

using TCheckInOutFactory = std::function<TCheckInOutBase*(QObject* AOwner)>;
// Installed by the program at start-up; an empty factory returns to the plain instance.
void SetCheckInOutFactory(TCheckInOutFactory factory);
TCheckInOutBase* CreateCheckInOut(QObject* AOwner);

// The card readers, their polling watchdog and the signature certificate, hosted by the main
// window. The device module installs the real services; the default does nothing.
class TDeviceServices
{
public:
    virtual ~TDeviceServices() = default;
    // Restarts both card readers and the polling watchdog (message 0x40D).
    virtual void StartCardReaders(TFORM_HF& Window) { Q_UNUSED(Window); }
    // The watchdog of the check-in terminal's polling (Timer_CheckPolling).
    virtual void CheckPollingTimer(TFORM_HF& Window) { Q_UNUSED(Window); }

    // The pending signature (Window.DSData): cleared while a certificate is loaded, filled for a
    // visit that check-in registers.
    virtual void ResetDSData(TFORM_HF& Window) { Q_UNUSED(Window); }
    virtual void SetDSData(TFORM_HF& Window, const QString& ARezept_ID, qint32 AStandort_ID,
                           const QString& AKunde, TDateTime ALeistungszeitpunkt, qint32 AVRE)
    {
        Q_UNUSED(Window);
        Q_UNUSED(ARezept_ID);
        Q_UNUSED(AStandort_ID);
        Q_UNUSED(AKunde);
        Q_UNUSED(ALeistungszeitpunkt);
        Q_UNUSED(AVRE);
    }
    // Takes the participation signature of an existing visit with the capture dialog (visit
    // history); only while a certificate is loaded.
    virtual void EditDSigByTeilnahme(TFORM_HF& Window, const QString& ARezept_ID, qint32 AStandort_ID,
                                     TDateTime ALeistungszeitpunkt, const QString& KundeName)
    {
        Q_UNUSED(Window);
        Q_UNUSED(ARezept_ID);
        Q_UNUSED(AStandort_ID);
        Q_UNUSED(ALeistungszeitpunkt);
        Q_UNUSED(KundeName);
    }
    // Shows the stored participation signature of a visit in the viewer (visit history);
    // nothing when the visit has none.
    virtual void ShowSignatureFromBV(const QString& ABV_ID, qint32 AStandort_ID, const QString& AKunde)
    {
        Q_UNUSED(ABV_ID);
        Q_UNUSED(AStandort_ID);
        Q_UNUSED(AKunde);
    }
    // The modal capture dialog for the pending signature whose screen the pad shows.
    virtual void ShowSignatureCaptureDialog(TFORM_HF& Window) { Q_UNUSED(Window); }
    // Connects the pad afresh and shows the participation confirmation; false without a pad.
    virtual bool DSignatureInitRehaFkt(TFORM_HF& Window)
    {
        Q_UNUSED(Window);
        return false;
    }
    // How a caller that cannot start a signature capture tells the user why: a user's own start
    // always, a check-in the first time in a run at a location.
    enum class TSignatureNotice
    {
        Always,
        OncePerLocation
    };
    // Whether a signature capture can start at the window's active location; when it cannot, the
    // user is told what is missing. Without the device module: the window's flag, silently.
    virtual bool SignatureCaptureCanStart(TFORM_HF& Window, TSignatureNotice Notice);
    // Whether a signature certificate exists for the address (empty: the active location's).
    virtual bool GetDSigZertifikat(TFORM_HF& Window, const QString& AAddress)
    {
        Q_UNUSED(Window);
        Q_UNUSED(AAddress);
        return false;
    }
};

// Installs the services (nullptr: back to the default) and returns the previous ones.
std::unique_ptr<TDeviceServices> SetDeviceServices(std::unique_ptr<TDeviceServices> services);
TDeviceServices& DeviceServices();
