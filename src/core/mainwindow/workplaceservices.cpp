#include "core/mainwindow/workplaceservices.h"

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

void SetCheckInOutFactory(TCheckInOutFactory factory)
{
    checkInOutFactory() = std::move(factory);
}

TCheckInOutBase* CreateCheckInOut(QObject* AOwner)
{
    if (checkInOutFactory())
        return checkInOutFactory()(AOwner);
    return new TCheckInOutBase(AOwner);
}

std::unique_ptr<TDeviceServices> SetDeviceServices(std::unique_ptr<TDeviceServices> services)
{
    std::unique_ptr<TDeviceServices> previous = std::move(deviceServices());
    deviceServices() = services ? std::move(services) : std::make_unique<TDeviceServices>();
    return previous;
}

TDeviceServices& DeviceServices()
{
    return *deviceServices();
}
