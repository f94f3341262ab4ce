/*
 * Fills the program's registries at start-up so that other modules can open the prescription
 * screens by name or through a hook, without depending on their classes. Frames and dialogs go
 * into the class registry, customer record pages are registered by kind and form generation, and
 * the new-prescription dialog, daily run and duplication are handed over as factories. Nothing is
 * built here: the lambdas run later, when a caller asks.
 */
#include "prescriptions/prescriptionmodules.h"

#include "components/classregistry.h"
#include "core/startup/dailyrun.h"
#include "customers/record/kundenpages.h"
#include "customers/record/rezeptduplikationhook.h"
#include "prescriptions/aerzte.h"
#include "prescriptions/batchrun.h"
#include "prescriptions/form_dlg_new_rezept.h"
#include "prescriptions/form_dlg_rezeptduplikation.h"
#include "prescriptions/form_dlg_vo_freie_anzahl.h"
#include "prescriptions/frame_rezept_ergo_physio.h"
#include "prescriptions/frame_rezept_reha_funktion.h"
#include "prescriptions/frame_rezept_reha_funktion_2011.h"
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
    // The dialog comes back as a unique_ptr, so the caller owns it in addition to passing the
    // Owner widget.
    RegisterNeuesRezeptDialog([](QWidget* Owner) -> std::unique_ptr<TNeuesRezeptDialog> {
        return std::make_unique<TFORM_DLG_NEW_REZEPT>(Owner);
    });
    // The login's daily run recounts the Funktionstraining units of every location.
    DailyRunServices().CreateBatchrunQuorvel = [](TDateTime AToday) -> std::unique_ptr<TBatchrunQuorvelBase> {
        return std::make_unique<TBatchrunQuorvel>(AToday);
    };
    RegisterClass<TFRAME_Verordnungen>(QStringLiteral("TFRAME_Verordnungen"));
    RegisterClass<TFRAME_Rezepte_Statistik>(QStringLiteral("TFRAME_Rezepte_Statistik"));
    // Rehasport and Funktionstraining prescriptions on the form in use since July 2011.
    for (int kind : {1, 2})
        RegisterRezeptPage(kind, 2, QStringLiteral("TFRAME_Rezept_REHA_FUNKTION_2011"),
                           [](TKundenRecordHost& Record, int Kind) -> TKundeRezeptPage* {
                               // The kind comes from the call and not from the loop variable, so
                               // the lambda captures nothing and one factory serves both kinds.
                               return new TFRAME_Rezept_REHA_FUNKTION_2011(Record.RecordWidget(), Kind);
                           });
    // Rehasport and Funktionstraining prescriptions on the form used before July 2011.
    for (int kind : {1, 2})
        RegisterRezeptPage(kind, 1, QStringLiteral("TFRAME_Rezept_REHA_FUNKTION"),
                           [](TKundenRecordHost& Record, int Kind) -> TKundeRezeptPage* {
                               return new TFRAME_Rezept_REHA_FUNKTION(Record.RecordWidget(), Kind);
                           });
    RegisterClass<TFORM_DLG_VO_FREIE_ANZAHL>(QStringLiteral("TFORM_DLG_VO_FREIE_ANZAHL"));
    RegisterClass<TFORM_DLG_Rezeptduplikation>(QStringLiteral("TFORM_DLG_Rezeptduplikation"));
    RezeptDuplikation().Duplicate = [](QWidget* Owner, const QString& Rezept_ID, int Standort_ID,
                                       const QString& Kunde) -> QString {
        // The dialog lives on the stack for one duplication. If the source prescription can't be
        // loaded, exec() is not reached and no window appears; that case and a cancelled dialog
        // both return a null string, so the caller can't tell them apart.
        TFORM_DLG_Rezeptduplikation dialog(Owner);
        if (!dialog.Load_SRC_Rezept(Rezept_ID, Standort_ID, Kunde, rdmIKChange) ||
            dialog.exec() != QDialog::Accepted)
            return QString();
        return dialog.NewRezeptID();
    };
}
