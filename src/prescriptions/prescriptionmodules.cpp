#include "prescriptions/prescriptionmodules.h"

#include "components/classregistry.h"
#include "core/startup/dailyrun.h"
#include "customers/record/kundenpages.h"
#include "prescriptions/aerzte.h"
#include "prescriptions/batchrun.h"
#include "prescriptions/form_dlg_new_rezept.h"
#include "prescriptions/frame_rezept_ergo_physio.h"
#include "prescriptions/heilmittelkatalog_module.h"
#include "prescriptions/overview/frame_rezepte_statistik.h"
#include "prescriptions/overview/frame_verordnungen.h"
#include "prescriptions/rehakatalog.h"

void RegisterPrescriptionModules()
{
    RegisterAerzteModule();
    RegisterRehaKatalogModule();
    RegisterHeilmittelkatalogModule();
    RegisterErgoPhysioPage();
    RegisterClass<TFORM_DLG_NEW_REZEPT>(QStringLiteral("TFORM_DLG_NEW_REZEPT"));
    RegisterNeuesRezeptDialog([](QWidget* Owner) -> std::unique_ptr<TNeuesRezeptDialog> {
        return std::make_unique<TFORM_DLG_NEW_REZEPT>(Owner);
    });
    // The login's daily run recounts the Funktionstraining units of every location.
    DailyRunServices().CreateBatchrunQuorvel = [](TDateTime AToday) -> std::unique_ptr<TBatchrunQuorvelBase> {
        return std::make_unique<TBatchrunQuorvel>(AToday);
    };
    RegisterClass<TFRAME_Verordnungen>(QStringLiteral("TFRAME_Verordnungen"));
    RegisterClass<TFRAME_Rezepte_Statistik>(QStringLiteral("TFRAME_Rezepte_Statistik"));
}
