#include "billing/billingmodules.h"

#include "billing/arstufen.h"
#include "billing/autobereitstellung.h"
#include "billing/bereitstellung.h"
#include "billing/form_errors.h"
#include "components/classregistry.h"
#include "prescriptions/checkar.h"

void RegisterBillingModules()
{
    TRezeptAbrechnungServices& services = RezeptAbrechnungServices();
    services.CreateCheckAr = [](QObject* AOwner, const QString& ARezept_ID, int AStID) -> TCheckAr* {
        return new TCheckArAbrechnung(AOwner, ARezept_ID, AStID);
    };
    services.CreateBereitstellungDialog = [](QWidget* AOwner) -> std::unique_ptr<TBereitstellungDialog> {
        return std::make_unique<TFORM_Dlg_VO_Bereitstellung>(AOwner);
    };
    services.CreateAbrechnungVerlauf = [](QWidget* AOwner, const QString& ARezept_ID,
                                          int AStID) -> TAbrechnungVerlaufFrame* {
        return new TFrame_Rezept_Abrechnung_Verlauf(AOwner, ARezept_ID, AStID);
    };
    RegisterAutoBereitstellungAR();
    RegisterClass<TForm_Errors>(QStringLiteral("TForm_Errors"));
    RegisterClass<TFORM_Dlg_VO_Bereitstellung>(QStringLiteral("TFORM_Dlg_VO_Bereitstellung"));
    RegisterClass<TFrame_Rezept_Abrechnung_Verlauf>(QStringLiteral("TFrame_Rezept_Abrechnung_Verlauf"));
}
