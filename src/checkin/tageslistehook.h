#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// What the check-in controller and the selection tiles need of the day list. The day list frame
// fills TageslisteServices() when it is registered; until then the calls below fall back.
struct TTageslisteServices
{
    // Ends the customer's open row on the active location's open day list when that list shows
    // the day of AZeitpunkt, and saves it. False when no such list or row exists; the caller then
    // writes the check-out directly.
    std::function<bool(const QString& AKunden_ID, const QDateTime& AZeitpunkt)> CheckOutImFrame;
    // Reloads the open day list of the active location with the rows added since its last load;
    // the customer checked in last is marked there.
    std::function<void(const QString& AKunden_ID, int AStandort_ID)> TageslisteNachladen;
    // Shows the visit history of the customers at the location modally.
    std::function<void(QWidget* AOwner, int AStandort_ID, const QStringList& AKunden)> ShowBesuchshistorie;
};

TTageslisteServices& TageslisteServices();

bool CheckOutImTageslistenFrame(const QString& AKunden_ID, const QDateTime& AZeitpunkt);
void TageslisteNachladen(const QString& AKunden_ID, int AStandort_ID);
// Says that the visit history is not available yet while the day list is missing.
void ShowBesuchshistorie(QWidget* AOwner, int AStandort_ID, const QStringList& AKunden);
