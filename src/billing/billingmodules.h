#pragma once

// Registers the billing frames and dialogs and fills the billing hooks of the lower layers.
void RegisterBillingModules();
