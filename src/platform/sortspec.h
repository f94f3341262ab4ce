#pragma once

#include <QList>
#include <QString>
#include <QVariant>

struct TSortKey
{
    QString Field;
    bool Descending = false;
    bool CaseInsensitive = false;

    bool operator==(const TSortKey&) const = default;
};

// Reads "A;B" (index field names), "A ASC, B DESC", "A DESC;B", extra blanks and [bracketed
// names]. An empty text gives an empty list. Throws EDatabaseError on a malformed text.
QList<TSortKey> ParseSortSpec(const QString& text);

// Orders two values: NULL before everything, numbers numerically (integers and floats mixed),
// dates and times chronologically, false before true, strings by German collation
// (case-insensitive when asked), mixed types by their string forms. Returns <0, 0 or >0.
int CompareVariants(const QVariant& a, const QVariant& b, bool caseInsensitive = false);
