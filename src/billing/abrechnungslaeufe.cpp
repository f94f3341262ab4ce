/*
 * Leads from a billing run to its printout through the main window: it triggers the action that
 * opens the list of runs, finds the run by its date and time and then starts the print. The kind
 * of print reaches the list frame as a flag that must be set before the print starts.
 */
#include "billing/abrechnungslaeufe.h"

#include "billing/verordnungenrechnungsnummern.h"
#include "core/data/functions_global.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "platform/adoquery.h"
#include "platform/dialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QScopeGuard>

void ShowAbrechnungslaufDruck(QWidget*, TDateTime AbrechnungsDateTime, TLaufDruck Druck)
{
    QAction* open =
        FORM_HF ? FORM_HF->WindowAction(QStringLiteral("Action_Load_Frame_VerordnungenRechnungsnummern"))
                : nullptr;
    if (!open) {
        ShowNochNichtVerfuegbar(Druck == TLaufDruck::Rechnungsdruck ? QStringLiteral("Rechnungsdruck")
                                                                    : QStringLiteral("Belegnummerndruck"));
        return;
    }
    open->trigger();
    TOstraDevFrameManager* manager = FORM_HF->ActiveFrameManager();
    auto* list = manager ? dynamic_cast<TFRAME_VerordnungenRechnungsnummern_Liste*>(
                               manager->FindComponent(QStringLiteral("FRAME_VerordnungenRechnungsnummern")))
                         : nullptr;
    if (!list)
        return;
    bool& flag = Druck == TLaufDruck::Rechnungsdruck ? list->isRVBGPVAR : list->isBelegnummerndruck;
    flag = true;
    // The flag belongs to the list frame, not to this call, so the guard clears it on each way
    // out, also when the run is not found. Otherwise a later print from the list would still see
    // it set.
    const auto reset = qScopeGuard([&flag] { flag = false; });
    // The run just billed has its invoice numbers or is external: both options show it.
    list->CheckBoxListAnyRn->setChecked(true);
    list->CheckBoxListItemAnyRn->setChecked(true);
    if (!list->ADOQuery_Liste->Active())
        list->Load_VerordnungenRechnungsnummern_Liste();
    TADOQuery& runs = *list->ADOQuery_Liste;
    // The run is found by its full date and time, so the value must be the one stored for the run.
    if (!runs.Active() || !runs.Locate(QStringLiteral("ARD"), ToQDateTime(AbrechnungsDateTime))) {
        MessageDlg(QStringLiteral("Der Abrechnungslauf wurde in der Liste nicht gefunden."), mtWarning, mbOK);
        return;
    }
    if (Druck == TLaufDruck::Rechnungsdruck)
        FORM_HF->Action_Print_Preview->trigger();
    else
        list->Action_BelegnummerndruckExecute();
}
