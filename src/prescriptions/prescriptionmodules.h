#pragma once

// Registers the frame classes, dialogs and record hooks of the doctors, the Rehasport and
// Funktionstraining catalogue and the prescriptions (the new-prescription dialog, the daily
// Funktionstraining batch run). Called once at start-up, before the main window is created.
void RegisterPrescriptionModules();
