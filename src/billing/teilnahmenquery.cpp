#include "billing/teilnahmenquery.h"

#include "platform/exceptions.h"

std::unique_ptr<TADOQuery> CreateARTeilnahmenQuery(TConnection&, const QString&, int, TTeilnahmenSumme&)
{
    throw Exception(QStringLiteral("Die Teilnahmen der Abrechnung sind noch nicht verfügbar."));
}
