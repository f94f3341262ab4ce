/*
 * Gathers the registration calls of the admin modules in one function, so start-up needs a single
 * call for them.
 */
#include "core/admin/adminmodules.h"

#include "core/admin/benutzer.h"
#include "core/admin/benutzer_record.h"
#include "core/admin/controlling.h"
#include "core/admin/mitarbeiter.h"
#include "core/admin/standorte.h"

void RegisterAdminModules()
{
    RegisterStandorteModule();
    RegisterMitarbeiterModule();
    RegisterControllingModule();
    RegisterBenutzerModule();
    RegisterBenutzerRecordModule();
}
