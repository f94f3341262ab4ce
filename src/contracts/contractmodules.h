#pragma once

// Registers the contracts' screens (the contract list, the model list and editor, the new-contract,
// runtime and interval-cost dialogs), their daily checks at login, and what the customer record
// and the services overview open of them (runtime dialog, new contract, contract details).
// Called once at start-up.
void RegisterContractModules();
