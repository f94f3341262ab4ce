#pragma once

// Registers the devices' screens by class name and the dialog the main window's action
// "Informationen zur digitalen Signatur" runs. Called once at start-up.
void RegisterDeviceModules();
