#include "registration.h"

#include "core/admin/adminmodules.h"
#include "core/startup/coreclasses.h"

void RegisterProgramModules()
{
    RegisterCoreClasses();
    RegisterAdminModules();
}
