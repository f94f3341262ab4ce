#pragma once

#include "platform/datetime.h"

#include <QList>
#include <QString>

class QWidget;

// One case of a run's receipt-number print.
struct TBelegnummerndruckFall
{
    QString Belegnummer;
    QString Kunde;
    // The kind letter of the prescription.
    QString VOArt;
    TDateTime Ausstellungsdatum = NullDate;
};

// Shows the receipt-number print of a selection of a run's cases, every case ticked, ordered by
// customer.
void ShowBelegnummerndruck(QWidget* Owner, const QList<TBelegnummerndruckFall>& Faelle);
