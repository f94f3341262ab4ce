#pragma once

// Registers the remedy catalogue's screens, the price list's frame operation, the service
// dialog and the navigation nodes of the folder "Heilmittelkatalog (HMK)".
void RegisterHeilmittelkatalogModule();
