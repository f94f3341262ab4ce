#pragma once

// Registers the customer overview, the remarks dialog and the deletion dialog with the main
// window: the frame class, the dialogs it runs by class name.
void RegisterCustomerOverviewModules();
