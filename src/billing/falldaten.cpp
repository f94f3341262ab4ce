#include "billing/falldaten.h"

#include "platform/exceptions.h"

QString GetFallSQL(const QString&, int)
{
    throw Exception(QStringLiteral("Die Falldaten der Abrechnung sind noch nicht verfügbar."));
}
