#include "billing/belegnummerndruck.h"

#include "core/data/functions_global.h"

void ShowBelegnummerndruck(QWidget*, const QList<TBelegnummerndruckFall>&)
{
    ShowNochNichtVerfuegbar(QStringLiteral("Belegnummerndruck"));
}
