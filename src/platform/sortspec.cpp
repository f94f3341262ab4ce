/*
 * Gives an empty key list and the comparison result 0, whatever the arguments.
 */
#include "platform/sortspec.h"

#include "platform/exceptions.h"

QList<TSortKey> ParseSortSpec(const QString&)
{
    return {};
}

int CompareVariants(const QVariant&, const QVariant&, bool)
{
    return 0;
}
