#pragma once

#include <QString>

#include <functional>

// "Vertragslaufzeit bearbeiten" of a contract, called by the customer record's contract actions
// and the services overview. The dialog belongs to the contracts, above the customers; they
// install it at start-up.

// Shows the runtime dialog of the contract; true when a change was stored.
using TVertragLaufzeitHook =
    std::function<bool(const QString& Vertrag_ID, int Standort_ID, const QString& Caption)>;

// Installs the dialog (an empty hook removes it).
void SetVertragLaufzeitHook(TVertragLaufzeitHook Hook);
bool IsVertragLaufzeitAvailable();
// Runs the installed dialog; without one tells the user that it is not available yet and gives
// false.
bool EditVertragLaufzeit(const QString& Vertrag_ID, int Standort_ID, const QString& Caption);
