#pragma once

#include <QCollatorSortKey>
#include <QDate>
#include <QList>
#include <QString>
#include <QTime>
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

// The collation key of a string in the order CompareVariants gives strings: comparing two keys
// orders as comparing the strings, at the cost of a byte comparison. A sort of many strings
// makes each key once instead of collating the strings again at every comparison.
QCollatorSortKey TextSortKey(const QString& text, bool caseInsensitive = false);

// The integer types a QVariant carries (bool not among them).
bool IsIntegerVariant(const QVariant& v);

// Milliseconds from 30.12.1899 00:00 of a date and a time of day, either of them invalid for
// none, so that QDate, QDateTime and QTime values order together. A date outside the years
// 1 to 9999 counts as invalid.
qint64 MSecsFromDayZero(const QDate& date, const QTime& time);
