#pragma once

#include <QString>

// Checks a customer in (or out) by customer number at the main window's check-in controller, as
// the customer lists offer it: a number of any length other than 10 is refused with a message;
// without a controller nothing happens. A participation signature that check-in leaves pending is
// taken at once when a pad is there.
void CheckInKundennummer(const QString& Kunden_ID);
