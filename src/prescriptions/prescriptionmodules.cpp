#include "prescriptions/prescriptionmodules.h"

#include "components/classregistry.h"
#include "prescriptions/aerzte.h"
#include "prescriptions/overview/frame_rezepte_statistik.h"
#include "prescriptions/overview/frame_verordnungen.h"
#include "prescriptions/rehakatalog.h"

void RegisterPrescriptionModules()
{
    RegisterAerzteModule();
    RegisterRehaKatalogModule();
    RegisterClass<TFRAME_Verordnungen>(QStringLiteral("TFRAME_Verordnungen"));
    RegisterClass<TFRAME_Rezepte_Statistik>(QStringLiteral("TFRAME_Rezepte_Statistik"));
}
