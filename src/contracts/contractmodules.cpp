/*
 * Connects the contract screens to the rest of the program, which reaches them through registered
 * names, function hooks and factories instead of including their headers. RegisterContractModules
 * only stores these entries; a dialog, frame or check comes to life when one of them is called
 * later. The new-contract hook is the one with a flow of its own, from preparing the dialog to
 * handing back the id.
 */
#include "contracts/contractmodules.h"

#include "components/classregistry.h"
#include "contracts/form_dlg_intervallkosten.h"
#include "contracts/form_dlg_new_vertrag.h"
#include "contracts/form_dlg_new_vertragsmodell.h"
#include "contracts/form_dlg_vertrag_laufzeit.h"
#include "contracts/form_dlg_vertrag_rechnung_edit.h"
#include "contracts/frame_vertraege.h"
#include "contracts/frame_vertraege_rechnungen.h"
#include "contracts/frame_vertrag_default.h"
#include "contracts/frame_vertrag_details.h"
#include "contracts/frame_vertragsmodelle.h"
#include "contracts/pruefevertraege.h"
#include "core/startup/dailyrun.h"
#include "customers/record/kundenpages.h"
#include "customers/record/vertraglaufzeit.h"
#include "customers/record/vertragsaktionen.h"

namespace {

// Gives back the id of the stored contract, or an empty string both when the dialog could not be
// prepared and when the user left it without creating one. The caller cannot tell these two cases
// apart.
QString neuerVertrag(const QString& Kunden_ID, int Standort_ID, const QString& Person,
                     const QString& Anschrift)
{
    TFORM_DLG_NEW_VERTRAG dialog;
    // AddNewVertrag fails without a database connection; the dialog is then never shown, since its
    // lists and its entry row would not be open.
    if (!dialog.AddNewVertrag(Kunden_ID, Standort_ID))
        return QString();
    dialog.SetKunde(Person, Anschrift);
    return dialog.ShowModal() == mrOk ? dialog.NewVertragID() : QString();
}

} // namespace

void RegisterContractModules()
{
    // The string repeats the type name letter for letter, mixed case included. Renaming a class
    // means changing both.
    RegisterClass<TFORM_DLG_VERTRAG_LAUFZEIT>(QStringLiteral("TFORM_DLG_VERTRAG_LAUFZEIT"));
    RegisterClass<TFORM_DLG_IntervallKosten>(QStringLiteral("TFORM_DLG_IntervallKosten"));
    RegisterClass<TFORM_DLG_NEW_VERTRAGSMODELL>(QStringLiteral("TFORM_DLG_NEW_VERTRAGSMODELL"));
    RegisterClass<TFORM_DLG_NEW_VERTRAG>(QStringLiteral("TFORM_DLG_NEW_VERTRAG"));
    RegisterClass<TFRAME_Vertragsmodelle_OstraDevCtrl>(QStringLiteral("TFRAME_Vertragsmodelle_OstraDevCtrl"));
    RegisterClass<TFRAME_Vertraege>(QStringLiteral("TFRAME_Vertraege"));
    RegisterClass<TFRAME_VERTRAEGE_RECHNUNGEN>(QStringLiteral("TFRAME_VERTRAEGE_RECHNUNGEN"));
    RegisterClass<TFORM_DLG_VERTRAG_RECHNUNG_EDIT>(QStringLiteral("TFORM_DLG_VERTRAG_RECHNUNG_EDIT"));

    TDailyRunServices& daily = DailyRunServices();
    daily.CheckVertraegeEndetMitVO = [](const TDailyRunProgress& Progress, QWidget* LoginDialog) {
        return CheckVertraegeEndetMitVO(Progress, LoginDialog);
    };
    daily.CheckVertraegeLaufzeit = [](const TDailyRunProgress& Progress, QWidget* LoginDialog) {
        return CheckVertraegeLaufzeit(Progress, LoginDialog);
    };

    SetVertragLaufzeitHook(&VertragLaufzeitBearbeiten);
    SetNeuerVertragHook(&neuerVertrag);
    // Each call makes a new object and returns it as a raw pointer; nothing is kept or reused
    // here.
    SetVertragDetailsFactory(
        [](QWidget* Parent) -> TVertragDetailsView* { return new TFrame_Vertrag_Details(Parent); });
    RegisterVertragPage([](TKundenRecordHost& Record, int ContractType) -> TKundeVertragPage* {
        return new TFRAME_Vertrag_Default(Record.RecordWidget(), ContractType);
    });
}
