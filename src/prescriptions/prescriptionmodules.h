#pragma once

// Registers the frame classes, dialogs and record hooks of the doctors and the Rehasport and
// Funktionstraining catalogue. Called once at start-up, before the main window is created.
void RegisterPrescriptionModules();
