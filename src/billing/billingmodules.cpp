#include "billing/billingmodules.h"

#include "billing/abrechnung_gkv.h"
#include "billing/dmrz.h"
#include "billing/form_dlg_digitale_signatur_uel_leb.h"
#include "billing/verordnungsabrechnungen.h"
#include "billing/verordnungsabrechnungen_details.h"
#include "components/classregistry.h"
#include "core/mainwindow/navigation.h"
#include "platform/adoquery.h"

void RegisterBillingModules()
{
    RegisterDmrzMethoden();

    RegisterClass<TForm_Abrechnung_GKV>(QStringLiteral("TForm_Abrechnung_GKV"));
    RegisterClass<TForm_DLG_VO_Abrechnungsdetails>(QStringLiteral("TForm_DLG_VO_Abrechnungsdetails"));
    RegisterClass<TFORM_DLG_DIGITALE_SIGNATUR_UEL_LEB>(QStringLiteral("TFORM_DLG_DIGITALE_SIGNATUR_UEL_LEB"));
    const QString worklist = QStringLiteral("TFRAME_Verordnungsabrechnungen_Liste");
    RegisterClass<TFRAME_Verordnungsabrechnungen_Liste>(worklist);
    TFrameClassHooks hooks;
    hooks.AfterShow = [](QWidget* Frame, bool) {
        if (auto* list = dynamic_cast<TFRAME_Verordnungsabrechnungen_Liste*>(Frame);
            list && !list->ADOQuery_RezepteAR->Active())
            list->Load_AbrechnungsListe(0);
    };
    RegisterFrameClassHooks(worklist, hooks);
}
