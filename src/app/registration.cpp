#include "registration.h"

#include "core/admin/adminmodules.h"
#include "core/startup/coreclasses.h"
#include "customers/overview/overviewmodules.h"
#include "customers/record/kundenstammdaten.h"
#include "devices/devicemodules.h"
#include "platform/report/signaturerenderer.h"
#include "platform/signaturetext.h"

void RegisterProgramModules()
{
    RegisterCoreClasses();
    RegisterAdminModules();
    RegisterDeviceModules();
    RegisterCustomerRecordModules();
    RegisterCustomerOverviewModules();
    // Reports draw a stored signature from its text form.
    SetSignatureRenderer(&RenderSignatureText);
}
