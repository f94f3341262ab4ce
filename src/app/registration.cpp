#include "registration.h"

#include "core/startup/coreclasses.h"

void RegisterProgramModules()
{
    RegisterCoreClasses();
}
