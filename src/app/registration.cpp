#include "registration.h"

#include "core/admin/adminmodules.h"
#include "core/startup/coreclasses.h"
#include "platform/report/signaturerenderer.h"
#include "platform/signaturetext.h"
#include "prescriptions/prescriptionmodules.h"

void RegisterProgramModules()
{
    RegisterCoreClasses();
    RegisterAdminModules();
    RegisterPrescriptionModules();
    // Reports draw a stored signature from its text form.
    SetSignatureRenderer(&RenderSignatureText);
}
