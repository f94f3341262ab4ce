/*
 * Each case becomes one row of a dialog local to the call; the sort by customer follows the
 * filling and is skipped while the dataset is not open.
 */
#include "billing/belegnummerndruck.h"

#include "billing/form_dlg_belegnummerndruck.h"

void ShowBelegnummerndruck(QWidget* Owner, const QList<TBelegnummerndruckFall>& Faelle)
{
    TFORM_DLG_BELEGNUMMERNDRUCK dialog(Owner);
    for (const TBelegnummerndruckFall& fall : Faelle)
        dialog.AddDataRow(fall.Belegnummer, fall.Kunde, fall.VOArt, fall.Ausstellungsdatum);
    if (dialog.ClientDataSet_Belegnummerndruck.Active())
        dialog.ClientDataSet_Belegnummerndruck.SetIndexFieldNames(QStringLiteral("Kunde"));
    dialog.ShowModal();
}
