#pragma once

// Registers the contracts' dialogs, their daily checks at login and the runtime dialog the
// customer record and the services overview open. Called once at start-up.
void RegisterContractModules();
