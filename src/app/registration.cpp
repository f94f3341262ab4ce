#include "registration.h"

#include "core/admin/adminmodules.h"
#include "core/startup/coreclasses.h"
#include "customers/masterdata/masterdatamodules.h"
#include "platform/report/signaturerenderer.h"
#include "platform/signaturetext.h"

void RegisterProgramModules()
{
    RegisterCoreClasses();
    RegisterAdminModules();
    RegisterMasterdataModules();
    // Reports draw a stored signature from its text form.
    SetSignatureRenderer(&RenderSignatureText);
}
