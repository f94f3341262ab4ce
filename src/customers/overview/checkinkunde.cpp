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
    // Without the location's setting the record is not cleared: only a visit this check-in left
    // asks for a signature (or for the note that the setting is missing).
    const OstraDevDSData before = window.DSData;
    window.CheckInOut->CheckKunde(Kunden_ID, std::numeric_limits<double>::quiet_NaN());
    if (window.DSData.PendingVisit() && (window.DSigZertifikatLoaded || !window.DSData.SameVisit(before)) &&
        DeviceServices().SignatureCaptureCanStart(window,
                                                  TDeviceServices::TSignatureNotice::OncePerLocation) &&
        DeviceServices().DSignatureInitRehaFkt(window))
        DeviceServices().ShowSignatureCaptureDialog(window);
}
