#include "contracts/contractmodules.h"

#include "components/classregistry.h"
#include "contracts/form_dlg_intervallkosten.h"
#include "contracts/form_dlg_vertrag_laufzeit.h"
#include "contracts/pruefevertraege.h"
#include "core/startup/dailyrun.h"
#include "customers/record/vertraglaufzeit.h"

void RegisterContractModules()
{
    RegisterClass<TFORM_DLG_VERTRAG_LAUFZEIT>(QStringLiteral("TFORM_DLG_VERTRAG_LAUFZEIT"));
    RegisterClass<TFORM_DLG_IntervallKosten>(QStringLiteral("TFORM_DLG_IntervallKosten"));

    TDailyRunServices& daily = DailyRunServices();
    daily.CheckVertraegeEndetMitVO = [](const TDailyRunProgress& Progress, QWidget* LoginDialog) {
        return CheckVertraegeEndetMitVO(Progress, LoginDialog);
    };
    daily.CheckVertraegeLaufzeit = [](const TDailyRunProgress& Progress, QWidget* LoginDialog) {
        return CheckVertraegeLaufzeit(Progress, LoginDialog);
    };

    SetVertragLaufzeitHook(&VertragLaufzeitBearbeiten);
}
