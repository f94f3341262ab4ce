#pragma once

#include <QString>

// A CSV value in double quotes, inner double quotes doubled.
QString CSVQuote(const QString& value);

// Text for an HTML cell: control characters dropped, quotes, ampersands, angle brackets and
// everything beyond ASCII as decimal character references (one per character, also beyond
// 16 bits); an empty result is "&nbsp;".
QString EncodeHTMLText(const QString& text);

// The statement with its last top-level ORDER BY (outside brackets, quotes and comments)
// replaced by "order by" + sortText; a top-level LIMIT after it stays. Without an ORDER BY the
// clause is appended, before a top-level LIMIT when there is one. An empty sortText only
// removes the old clause.
QString ReplaceOrderBy(const QString& sql, const QString& sortText);
