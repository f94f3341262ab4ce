/*
 * Forwards calls from the customer record to the functions stored in one shared services object.
 * Each call tests its own entry first, so the services may be filled partly or not at all.
 */
#include "customers/record/kurszuordnunghook.h"

#include "core/data/functions_global.h"

TKurszuordnungServices& KurszuordnungServices()
{
    // Built on the first call, so start-up code can fill it in whatever order it runs.
    static TKurszuordnungServices services;
    return services;
}

bool ShowKurszuweisung(QWidget* AOwner, const QString& ARV_ID, const QString& AKunden_ID,
                       const QString& ARezeptArt_ID, const QString& AStandort_ID)
{
    const TKurszuordnungServices& services = KurszuordnungServices();
    if (!services.ShowKurszuweisung) {
        ShowNochNichtVerfuegbar(QStringLiteral("Kurszuordnung"));
        return false;
    }
    return services.ShowKurszuweisung(AOwner, ARV_ID, AKunden_ID, ARezeptArt_ID, AStandort_ID);
}

bool BeendeKurszuordnungen(const QString& ARKV_ID, int AStandort_ID)
{
    const TKurszuordnungServices& services = KurszuordnungServices();
    // No message here, unlike ShowKurszuweisung: the caller sees just false.
    return services.BeendeKurszuordnungen ? services.BeendeKurszuordnungen(ARKV_ID, AStandort_ID) : false;
}
