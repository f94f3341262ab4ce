#pragma once

#include <QString>

#include <functional>

class QWidget;

// "Belegnummer drucken" of a Rehasport or Funktionstraining prescription, called by the services
// overview. The receipt-number dialog belongs to billing, above the customers; billing installs
// it at start-up.
using TBelegnummerDruckHook =
    std::function<void(QWidget* AOwner, const QString& ARezept_ID, int AStandort_ID)>;

// Installs the dialog (an empty hook removes it).
void SetBelegnummerDruckHook(TBelegnummerDruckHook Hook);
bool IsBelegnummerDruckAvailable();
// Shows the receipt number of the prescription; without billing tells the user that it is not
// available yet.
void ShowBelegnummerDruck(QWidget* AOwner, const QString& ARezept_ID, int AStandort_ID);
