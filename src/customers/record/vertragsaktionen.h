#pragma once

#include <QString>

#include <functional>

class QWidget;

// What the customer record's contract list offers besides the contract pages: a new contract
// and the details of the selected one. Both belong to the contracts, above the customers; they
// install them at start-up.

// --- "Neuen Vertrag erfassen" ---

// Shows the new-contract dialog for the customer; Person and Anschrift fill its customer box.
// Gives the id of the contract created, empty when none was.
using TNeuerVertragHook = std::function<QString(const QString& Kunden_ID, int Standort_ID,
                                                const QString& Person, const QString& Anschrift)>;

// Installs the dialog (an empty hook removes it).
void SetNeuerVertragHook(TNeuerVertragHook Hook);
bool IsNeuerVertragAvailable();
// Runs the installed dialog; without one tells the user that it is not available yet and gives
// an empty id.
QString NeuenVertragErfassen(const QString& Kunden_ID, int Standort_ID, const QString& Person,
                             const QString& Anschrift);

// --- details of the selected contract ---

// The view of a contract's services and their uses left; the record loads it whenever its
// contract list moves.
class TVertragDetailsView
{
public:
    virtual ~TVertragDetailsView() = default;
    // The view itself, a child of the parent it was created in.
    virtual QWidget* Widget() = 0;
    // Shows the contract's services; false when they could not be read.
    virtual bool Load_Vertrag_Details(const QString& Vertrag_ID, int Standort_ID) = 0;
};

// Creates a view as a child of Parent (which owns it).
using TVertragDetailsFactory = std::function<TVertragDetailsView*(QWidget* Parent)>;

void SetVertragDetailsFactory(TVertragDetailsFactory Factory);
bool IsVertragDetailsAvailable();
// A new view in Parent; without an installed one, a view that says the details are not available
// yet and loads nothing.
TVertragDetailsView* CreateVertragDetailsView(QWidget* Parent);
