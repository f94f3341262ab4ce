/*
 * Connects the billing layer to the rest of the program at start-up. Function pointers and lambdas
 * go into the shared RezeptAbrechnungServices object, so prescription code can open billing
 * dialogs and frames through interfaces without including their headers. Forms and frames are also
 * registered under their class names, and two list frames get a hook that loads them when they are
 * shown. The lambdas capture nothing, so they stay valid after the function returns.
 */
#include "billing/billingmodules.h"

#include "billing/abrechnung_gkv.h"
#include "billing/arstufen.h"
#include "billing/autobereitstellung.h"
#include "billing/bereitstellung.h"
#include "billing/casexml.h"
#include "billing/dmrz.h"
#include "billing/form_dlg_ar_kuerzungen.h"
#include "billing/form_dlg_ar_zusatzinfos.h"
#include "billing/form_dlg_belegnummer_druck.h"
#include "billing/form_dlg_belegnummerndruck.h"
#include "billing/form_dlg_digitale_signatur_uel_leb.h"
#include "billing/form_dlg_qrcodeprint.h"
#include "billing/form_errors.h"
#include "billing/transfer/transfermodules.h"
#include "billing/verordnungenrechnungsnummern.h"
#include "billing/verordnungsabrechnungen.h"
#include "billing/verordnungsabrechnungen_details.h"
#include "components/classregistry.h"
#include "core/mainwindow/navigation.h"
#include "customers/overview/belegnummerdruck.h"
#include "platform/adoquery.h"
#include "prescriptions/checkar.h"

void RegisterBillingModules()
{
    // Must stay a reference: the hooks are written into the shared object, and a copy would be
    // lost on return.
    TRezeptAbrechnungServices& services = RezeptAbrechnungServices();
    services.CreateCheckAr = [](QObject* AOwner, const QString& ARezept_ID, int AStID) -> TCheckAr* {
        return new TCheckArAbrechnung(AOwner, ARezept_ID, AStID);
    };
    // The caller owns the dialog through the pointer and has to drop it while AOwner still lives,
    // since a Qt parent deletes its children itself.
    services.CreateBereitstellungDialog = [](QWidget* AOwner) -> std::unique_ptr<TBereitstellungDialog> {
        return std::make_unique<TFORM_Dlg_VO_Bereitstellung>(AOwner);
    };
    // A refused key makes the constructor raise, and the exception passes through to the caller.
    // The returned interface is not a QWidget; its widget comes from FrameWidget().
    services.CreateAbrechnungVerlauf = [](QWidget* AOwner, const QString& ARezept_ID,
                                          int AStID) -> TAbrechnungVerlaufFrame* {
        return new TFrame_Rezept_Abrechnung_Verlauf(AOwner, ARezept_ID, AStID);
    };
    RegisterAutoBereitstellungAR();
    RegisterClass<TForm_Errors>(QStringLiteral("TForm_Errors"));
    RegisterClass<TFORM_Dlg_VO_Bereitstellung>(QStringLiteral("TFORM_Dlg_VO_Bereitstellung"));
    RegisterClass<TFrame_Rezept_Abrechnung_Verlauf>(QStringLiteral("TFrame_Rezept_Abrechnung_Verlauf"));

    RegisterDmrzMethoden();
    RegisterXmlMethoden();
    RegisterClass<TForm_Abrechnung_GKV>(QStringLiteral("TForm_Abrechnung_GKV"));
    RegisterClass<TForm_DLG_VO_Abrechnungsdetails>(QStringLiteral("TForm_DLG_VO_Abrechnungsdetails"));
    RegisterClass<TFORM_DLG_DIGITALE_SIGNATUR_UEL_LEB>(QStringLiteral("TFORM_DLG_DIGITALE_SIGNATUR_UEL_LEB"));
    RegisterClass<TFORM_Dlg_AR_Kuerzungen>(QStringLiteral("TFORM_Dlg_AR_Kuerzungen"));
    RegisterClass<TForm_DLG_QRCodePrint>(QStringLiteral("TForm_DLG_QRCodePrint"));
    // The class and its hooks are registered under the same name, so both calls share this one
    // string.
    const QString worklist = QStringLiteral("TFRAME_Verordnungsabrechnungen_Liste");
    RegisterClass<TFRAME_Verordnungsabrechnungen_Liste>(worklist);
    TFrameClassHooks hooks;
    // Loads the list on the first show. An active query means the rows are already there, so
    // showing the frame again keeps them instead of reading anew.
    hooks.AfterShow = [](QWidget* Frame, bool) {
        if (auto* list = dynamic_cast<TFRAME_Verordnungsabrechnungen_Liste*>(Frame);
            list && !list->ADOQuery_RezepteAR->Active())
            list->Load_AbrechnungsListe(0);
    };
    RegisterFrameClassHooks(worklist, hooks);
    const QString runs = QStringLiteral("TFRAME_VerordnungenRechnungsnummern_Liste");
    RegisterClass<TFRAME_VerordnungenRechnungsnummern_Liste>(runs);
    TFrameClassHooks runHooks;
    runHooks.AfterShow = [](QWidget* Frame, bool) {
        if (auto* list = dynamic_cast<TFRAME_VerordnungenRechnungsnummern_Liste*>(Frame);
            list && !list->ADOQuery_Liste->Active())
            list->Load_VerordnungenRechnungsnummern_Liste();
    };
    RegisterFrameClassHooks(runs, runHooks);

    RegisterTransferModules();

    services.ShowBelegnummer = ShowBelegnummerDruckDialog;
    SetBelegnummerDruckHook(ShowBelegnummerDruckDialog);
    services.ShowZusatzinfos = ShowARZusatzinfosDialog;
    RegisterClass<TFORM_DLG_BELEGNUMMER_DRUCK>(QStringLiteral("TFORM_DLG_BELEGNUMMER_DRUCK"));
    RegisterClass<TFORM_DLG_BELEGNUMMERNDRUCK>(QStringLiteral("TFORM_DLG_BELEGNUMMERNDRUCK"));
    // This constructor needs more than a parent, so a lambda supplies the remaining arguments.
    RegisterClass(QStringLiteral("TForm_DLG_AR_Zusatzinfos"), [](QWidget* parent) -> QWidget* {
        return new TForm_DLG_AR_Zusatzinfos(parent, QString(), 1, QString(), QString());
    });
}
