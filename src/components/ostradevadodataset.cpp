/*
 * Flushes batched changes after a post, and builds sub-query columns, whose leading comma needs a
 * column before them.
 */
#include "components/ostradevadodataset.h"

void TOstraDevADODataSet::DoAfterPost()
{
    if (LockType == ltBatchOptimistic)
        UpdateBatch(arAll);
    TADODataSet::DoAfterPost();
}

QString SubSelectColumn(const QString& SubQuery, const QString& Alias)
{
    return QStringLiteral(",(") + SubQuery + QStringLiteral(") ") + Alias;
}
