/*
 * Turns filter rows into one condition text of the form (A AND B) OR (A AND C), so that no OR
 * stands inside an AND. Rows are first sorted into alternatives per field and into ranges; then
 * the alternatives are multiplied out and the ranges are added to each result.
 */
#include "core/frames/filtertext.h"

namespace {

// A filter's strings know no backslash escapes: only the quote is doubled.
QString filterQuoted(const QString& text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}

} // namespace

QString BuildFilterText(const std::vector<TFilterRow>& Rows, const QStringList& FieldOrder)
{
    std::vector<QStringList> groups(size_t(FieldOrder.size()));
    QStringList ranges;
    for (const TFilterRow& row : Rows) {
        if (row.Field.isEmpty() || row.Operator.isEmpty() || row.Value.isEmpty())
            continue;
        // The value splits at its first semicolon: "5;9" gives >= '5' AND <= '9'. Without a
        // semicolon the whole value is the upper bound and the lower bound is the empty text.
        if (row.Operator == QLatin1String("zwischen")) {
            const int split = row.Value.indexOf(QLatin1Char(';'));
            const QString low = split < 0 ? QString() : row.Value.left(split);
            const QString high = (split < 0 ? row.Value : row.Value.mid(split + 1)).left(255);
            ranges << row.Field + QStringLiteral(" >= ") + filterQuoted(low) + QStringLiteral(" AND ") +
                          row.Field + QStringLiteral(" <= ") + filterQuoted(high);
            continue;
        }
        const int group = FieldOrder.indexOf(row.Field);
        // A field missing from FieldOrder drops its row; ranges have left the loop before this
        // check.
        if (group < 0)
            continue;
        groups[size_t(group)] << row.Field + QLatin1Char(' ') + row.Operator + QLatin1Char(' ') +
                                     filterQuoted(row.Value);
    }
    const QString rangeText = ranges.join(QStringLiteral(" AND "));
    std::vector<QStringList> used;
    for (const QStringList& group : groups)
        if (!group.isEmpty())
            used.push_back(group);
    // Ranges alone come back without parentheses; with no usable row the result is empty.
    if (used.empty())
        return rangeText;

    // Every combination of one condition per group, groups in field order.
    std::vector<QStringList> combinations{QStringList()};
    // The list starts with one empty combination, since nothing could be extended otherwise. Two
    // conditions on one field and three on another give 2 * 3 = 6 combinations.
    for (const QStringList& group : used) {
        std::vector<QStringList> next;
        for (const QStringList& partial : combinations)
            for (const QString& condition : group)
                next.push_back(partial + QStringList{condition});
        combinations = std::move(next);
    }
    const QString separator = QStringLiteral("\n\r OR\n\r");
    QString text;
    for (const QStringList& combination : combinations) {
        text += QLatin1Char('(') + combination.join(QStringLiteral(" AND "));
        if (!rangeText.isEmpty())
            text += QStringLiteral(" AND ") + rangeText;
        text += QLatin1Char(')') + separator;
    }
    text.chop(4); // the last "OR", LF, CR: the text ends with ")", LF, CR and a blank
    return text;
}
