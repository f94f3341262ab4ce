#include "customers/overview/checkinkunde.h"

#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/workplaceservices.h"
#include "platform/dialogs.h"

#include <limits>

void CheckInKundennummer(const QString& Kunden_ID)
{
    if (Kunden_ID.size() != 10) {
        MessageDlg(QStringLiteral("interner Fehler: ungültige Kundennummer"), mtError, mbOK);
        return;
    }
    if (!FORM_HF || !FORM_HF->CheckInOut)
        return;
    TFORM_HF& window = *FORM_HF;
    DeviceServices().ResetDSData(window);
    window.CheckInOut->CheckKunde(Kunden_ID, std::numeric_limits<double>::quiet_NaN());
    if (window.DSData.PendingVisit() && window.DSigZertifikatLoaded &&
        DeviceServices().DSignatureInitRehaFkt(window))
        DeviceServices().ShowSignatureCaptureDialog(window);
}
