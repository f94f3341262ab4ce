#pragma once

#include "platform/datetime.h"

class QWidget;

enum class TLaufDruck
{
    // The invoice print of a run that billed pension, employers' liability or private cases.
    Rechnungsdruck,
    // The receipt-number print after a transfer to a billing centre.
    Belegnummerndruck
};

// Opens the list of billing runs through the main window on the run of AbrechnungsDateTime, with
// every invoice number shown, and starts its print.
void ShowAbrechnungslaufDruck(QWidget* Owner, TDateTime AbrechnungsDateTime, TLaufDruck Druck);
