/*
 * Keeps the installed contract-runtime dialog in one function-local static shared by the setter,
 * the availability test and the call. It is created on first use, so installing does not depend on
 * initialisation order.
 */
#include "customers/record/vertraglaufzeit.h"

#include "core/data/functions_global.h"

namespace {

TVertragLaufzeitHook& hook()
{
    static TVertragLaufzeitHook installed;
    return installed;
}

} // namespace

void SetVertragLaufzeitHook(TVertragLaufzeitHook Hook)
{
    hook() = std::move(Hook);
}

bool IsVertragLaufzeitAvailable()
{
    return bool(hook());
}

bool EditVertragLaufzeit(const QString& Vertrag_ID, int Standort_ID, const QString& Caption)
{
    if (!hook()) {
        ShowNochNichtVerfuegbar(QStringLiteral("Vertragslaufzeit bearbeiten"));
        return false;
    }
    return hook()(Vertrag_ID, Standort_ID, Caption);
}
