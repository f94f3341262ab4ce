#include "billing/abrechnungslaeufe.h"

#include "core/data/functions_global.h"

void ShowAbrechnungslaufDruck(QWidget*, TDateTime, TLaufDruck Druck)
{
    ShowNochNichtVerfuegbar(Druck == TLaufDruck::Rechnungsdruck ? QStringLiteral("Rechnungsdruck")
                                                                : QStringLiteral("Belegnummerndruck"));
}
