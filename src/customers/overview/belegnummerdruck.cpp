/*
 * Keeps one replaceable callback through which the customer area opens a dialog it does not know.
 */
#include "customers/overview/belegnummerdruck.h"

#include "core/data/functions_global.h"

namespace {

TBelegnummerDruckHook& hook()
{
    // Built on first use, so a hook can be set during static initialisation too.
    static TBelegnummerDruckHook installed;
    return installed;
}

} // namespace

void SetBelegnummerDruckHook(TBelegnummerDruckHook Hook)
{
    hook() = std::move(Hook);
}

bool IsBelegnummerDruckAvailable()
{
    return bool(hook());
}

void ShowBelegnummerDruck(QWidget* AOwner, const QString& ARezept_ID, int AStandort_ID)
{
    if (!hook()) {
        ShowNochNichtVerfuegbar(QStringLiteral("Belegnummer drucken"));
        return;
    }
    hook()(AOwner, ARezept_ID, AStandort_ID);
}
