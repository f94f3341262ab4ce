/*
 * Keeps two replaceable hooks for the main window, the check-in factory and the device services,
 * with the plain behaviour used while nothing is installed. Both live in function-local statics
 * built on first use, so they can be installed at any point of start-up. A new factory affects
 * only controllers created after it.
 */
#include "core/mainwindow/workplaceservices.h"

#include "core/data/functions_global.h"
#include "core/mainwindow/form_hf.h"

namespace {

TCheckInOutFactory& checkInOutFactory()
{
    static TCheckInOutFactory factory;
    return factory;
}

std::unique_ptr<TDeviceServices>& deviceServices()
{
    static std::unique_ptr<TDeviceServices> services = std::make_unique<TDeviceServices>();
    return services;
}

} // namespace

bool TCheckInOutBase::CheckKunde(const QString& Kundennummer, TDateTime FCheckInTime)
{
    Q_UNUSED(Kundennummer);
    Q_UNUSED(FCheckInTime);
    ShowNochNichtVerfuegbar(QString::fromUtf8(CheckInFunktionName));
    return false;
}

bool TCheckInOutBase::CheckKundeKVK(const QString& VersichertenNummer, const QString& Kassennummer,
                                    TDateTime FCheckInTime)
{
    Q_UNUSED(VersichertenNummer);
    Q_UNUSED(Kassennummer);
    Q_UNUSED(FCheckInTime);
    ShowNochNichtVerfuegbar(QString::fromUtf8(CheckInFunktionName));
    return false;
}

void TCheckInOutBase::CardError()
{
    // Without a main window the message is dropped.
    if (FORM_HF)
        FORM_HF->SetStatusText(0, QStringLiteral("Keine gültige KV- oder Kundenkarte!"));
}

void SetCheckInOutFactory(TCheckInOutFactory factory)
{
    checkInOutFactory() = std::move(factory);
}

TCheckInOutBase* CreateCheckInOut(QObject* AOwner)
{
    // An empty std::function tests false here; calling it would throw.
    if (checkInOutFactory())
        return checkInOutFactory()(AOwner);
    return new TCheckInOutBase(AOwner);
}

bool TDeviceServices::SignatureCaptureCanStart(TFORM_HF& Window, TSignatureNotice Notice)
{
    Q_UNUSED(Notice);
    return Window.DSigZertifikatLoaded;
}

std::unique_ptr<TDeviceServices> SetDeviceServices(std::unique_ptr<TDeviceServices> services)
{
    // Moved out before the slot is refilled, since assigning over it would destroy the services
    // the caller may want to restore.
    std::unique_ptr<TDeviceServices> previous = std::move(deviceServices());
    deviceServices() = services ? std::move(services) : std::make_unique<TDeviceServices>();
    return previous;
}

TDeviceServices& DeviceServices()
{
    // Never null between calls: SetDeviceServices replaces nullptr with a default.
    return *deviceServices();
}
