#include "prescriptions/prescriptionmodules.h"

#include "prescriptions/aerzte.h"
#include "prescriptions/rehakatalog.h"

void RegisterPrescriptionModules()
{
    RegisterAerzteModule();
    RegisterRehaKatalogModule();
}
