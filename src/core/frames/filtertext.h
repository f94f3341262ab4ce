#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// One condition row of a list's filter popup: field, operator ("=", ">", "like", "zwischen",
// ...) and value.
struct TFilterRow
{
    QString Field;
    QString Operator;
    QString Value;
};

// The filter text of the rows for a dataset's Filter. Rows without field, operator or value do
// not count. Conditions on the same field are alternatives, conditions on different fields
// must all hold (groups in FieldOrder, conditions in row order); "zwischen" rows ("low;high")
// are ranges that every alternative must meet as well.
QString BuildFilterText(const std::vector<TFilterRow>& Rows, const QStringList& FieldOrder);
