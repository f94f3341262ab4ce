#pragma once

// Registers the insurers directory, the tag administration and the places dialog.
void RegisterMasterdataModules();
