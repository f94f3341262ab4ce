/*
 * Forwards day list calls to functions kept in one shared service set, so callers need no tie to
 * the frame behind them; an unset function means false, no action or a notice.
 */
#include "checkin/tageslistehook.h"

#include "core/data/functions_global.h"

TTageslisteServices& TageslisteServices()
{
    // Constructed on the first call, so a registration running during static initialisation
    // already finds it.
    static TTageslisteServices services;
    return services;
}

bool CheckOutImTageslistenFrame(const QString& AKunden_ID, const QDateTime& AZeitpunkt)
{
    const TTageslisteServices& services = TageslisteServices();
    return services.CheckOutImFrame ? services.CheckOutImFrame(AKunden_ID, AZeitpunkt) : false;
}

void TageslisteNachladen(const QString& AKunden_ID, int AStandort_ID)
{
    const TTageslisteServices& services = TageslisteServices();
    if (services.TageslisteNachladen)
        services.TageslisteNachladen(AKunden_ID, AStandort_ID);
}

void ShowBesuchshistorie(QWidget* AOwner, int AStandort_ID, const QStringList& AKunden)
{
    const TTageslisteServices& services = TageslisteServices();
    if (!services.ShowBesuchshistorie) {
        ShowNochNichtVerfuegbar(QStringLiteral("Besuchshistorie"));
        return;
    }
    services.ShowBesuchshistorie(AOwner, AStandort_ID, AKunden);
}
