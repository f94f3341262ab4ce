/*
 * Decides whether a signature capture may start by having the window load the active location's
 * setting again, and words the German message for a location without it. Missing is filled only
 * when CanStart is false, so callers test CanStart first.
 */
#include "devices/signature/signaturesetup.h"

#include "core/mainwindow/form_hf.h"

TSignatureCaptureCheck CheckSignatureCapture(TFORM_HF& Window)
{
    TSignatureCaptureCheck check;
    check.CanStart = Window.LoadDSigZertifikat();
    if (!check.CanStart)
        check.Missing = SignatureSettingMissingText(Window.ActiveStandortID());
    return check;
}

QString SignatureSettingMissingText(int Standort_ID)
{
    return QStringLiteral("Die digitale Unterschrift ist für diesen Standort nicht eingerichtet.\n\r\n\r"
                          "Es fehlt die Einstellung \"SIG_IK<IK-Nummer>\": ein Eintrag in der Tabelle "
                          "systab_global_values mit Standort_ID = %1, dessen Name mit \"SIG\" beginnt.\n\r"
                          "Die Einrichtung ist in docs/first-setup.md beschrieben.")
        .arg(Standort_ID);
}
