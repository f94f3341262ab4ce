#pragma once

#include <QString>

#include <functional>

class QWidget;

// Course assignments of a prescription or contract. The course dialogs sit above the customer
// record; check-in fills KurszuordnungServices() at start-up. The record's course page and the
// prescription pages reach them only through the calls below.
struct TKurszuordnungServices
{
    // Prepares and shows the modal course-assignment dialog of one prescription or contract of a
    // customer; false when it could not be prepared.
    std::function<bool(QWidget* AOwner, const QString& ARV_ID, const QString& AKunden_ID,
                       const QString& ARezeptArt_ID, const QString& AStandort_ID)>
        ShowKurszuweisung;
    // Ends the course assignments of a finished prescription or contract.
    std::function<bool(const QString& ARKV_ID, int AStandort_ID)> BeendeKurszuordnungen;
};

TKurszuordnungServices& KurszuordnungServices();

// The course-assignment dialog; while it is missing the user is told so. True when shown.
bool ShowKurszuweisung(QWidget* AOwner, const QString& ARV_ID, const QString& AKunden_ID,
                       const QString& ARezeptArt_ID, const QString& AStandort_ID);
// Ends the assignments; false, writing nothing, while the course module is missing.
bool BeendeKurszuordnungen(const QString& ARKV_ID, int AStandort_ID);
