/*
 * Makes the transfer known to the rest of the program: its dialogs by class name, its methods of
 * the billing run and the factory of the XML transfer.
 */
#include "billing/transfer/transfermodules.h"

#include "billing/transfer/bereitstellungexternrun.h"
#include "billing/transfer/form_dlg_abrechnung_rechenzentrum_login.h"
#include "billing/transfer/sftpxmltransfer.h"
#include "billing/transfer/srzhrun.h"
#include "billing/transfer/uploadprogress.h"
#include "components/classregistry.h"

void RegisterTransferModules()
{
    // Uses a creator function because this dialog must get its centre and the matching data before
    // anyone shows it; the plain registration below does without such a step.
    RegisterClass(QStringLiteral("TForm_DLG_ABRECHNUNG_Rechenzentrum_LOGIN"),
                  [](QWidget* parent) -> QWidget* {
                      auto* dialog = new TForm_DLG_ABRECHNUNG_Rechenzentrum_LOGIN(parent);
                      dialog->Abrechnungszentrum = arSRZH;
                      dialog->BrandRZData(arSRZH);
                      return dialog;
                  });
    RegisterClass<TForm_UploadProgress>(QStringLiteral("TForm_UploadProgress"));
    RegisterSRZHMethode();
    RegisterBereitstellungExternMethode();
    SetXmlTransferFactory(CreateSFTPXmlTransfer);
}
