#include "billing/teilnahmenquery.h"

#include "platform/exceptions.h"

std::unique_ptr<TADOQuery> CreateAbgerechneteTeilnahmenQuery(TConnection&, const QString&, int, TDateTime,
                                                             TDateTime, TTeilnahmenSumme&)
{
    throw Exception(QStringLiteral("Die abgerechneten Teilnahmen sind noch nicht verfügbar."));
}
