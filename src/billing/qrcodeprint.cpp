/*
 * Loads the billed cases into the dialog first and opens it only when that succeeds.
 */
#include "billing/qrcodeprint.h"

#include "billing/form_dlg_qrcodeprint.h"

void ShowQRCodePrint(QWidget* Owner, const QString& ARDatum, const QString& IK, const QString& LEB)
{
    TForm_DLG_QRCodePrint dialog(Owner);
    if (dialog.Load_Abrechnungsfaelle(ARDatum, IK, LEB))
        dialog.exec();
}
