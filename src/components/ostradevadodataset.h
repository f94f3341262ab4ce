#pragma once

#include "platform/adoquery.h"

#include <QStringList>

// A dataset whose SQL is held as lines; in the batch-optimistic lock type every post is
// written to the database at once, before AfterPost runs.
class TOstraDevADODataSet : public TADODataSet
{
public:
    using TADODataSet::TADODataSet;

    // Copies the lines; like every change of SQL it closes the dataset.
    void SetSQL(const QStringList& lines) { SQL.Assign(lines); }

protected:
    void DoAfterPost() override;
};

// ",(" + SubQuery + ") " + Alias: a correlated sub-query as an extra column of a SELECT list.
QString SubSelectColumn(const QString& SubQuery, const QString& Alias);
