#pragma once

#include <QString>

#include <functional>

class QWidget;

// The duplication of a Rehasport or Funktionstraining prescription that the customer record
// offers as "Duplikation - Änderung IK - mit VRE-Übernahme": the copy gets no provider IK and, for
// Rehasport, only the units left. The prescriptions fill it at start-up; the record asks
// RezeptDuplikation() and says the action is not available while it is empty.
struct TRezeptDuplikationHook
{
    // Shows the dialog for the prescription; the id of the new prescription, or empty when none
    // was created (source not found, cancelled).
    std::function<QString(QWidget* Owner, const QString& Rezept_ID, int Standort_ID, const QString& Kunde)>
        Duplicate;
};

TRezeptDuplikationHook& RezeptDuplikation();
