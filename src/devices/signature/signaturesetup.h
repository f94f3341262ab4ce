#pragma once

#include <QString>

class TFORM_HF;

// What a participation or billing signature needs before its capture can start: the active
// location's setting in systab_global_values whose name begins with "SIG" (one row per provider
// IK, "SIG_IK" followed by the IK, its value the provider's address). The setting is read afresh,
// so a row added while the program runs counts at once; DSigZertifikatLoaded and the status bar
// follow it.
struct TSignatureCaptureCheck
{
    bool CanStart = false;
    // When the capture cannot start: the German message naming what is missing.
    QString Missing;
};
TSignatureCaptureCheck CheckSignatureCapture(TFORM_HF& Window);

// The message for a location without the setting.
QString SignatureSettingMissingText(int Standort_ID);
