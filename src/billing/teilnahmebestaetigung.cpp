#include "billing/teilnahmebestaetigung.h"

#include "platform/exceptions.h"

QString WriteTeilnahmebestaetigung(TConnection&, const QString&, const QString&, int, TADOQuery&,
                                   const TTeilnahmebestaetigungOptionen&)
{
    throw Exception(QStringLiteral("Die Teilnahmebestätigung ist noch nicht verfügbar."));
}
