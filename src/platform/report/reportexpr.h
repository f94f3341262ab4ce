#pragma once

#include "platform/exceptions.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

// A report could not be read or run; the text names the object and the expression.
class EReportError : public Exception
{
public:
    using Exception::Exception;
};

namespace reportexpr_detail {
struct Node;
}

// What an expression asks of the running report. Names arrive as written in the template;
// the context matches them without case and throws EReportError for an unknown one.
class TReportExprContext
{
public:
    virtual ~TReportExprContext();
    virtual QVariant Variable(const QString& name) = 0;
    virtual QVariant FieldValue(const QString& dataSet, const QString& field) = 0;
    // Functions that are neither built in nor aggregates: the report's registered ones.
    virtual QVariant CallFunction(const QString& name, const QVariantList& args) = 0;
    // Current value of aggregate `index` of `expression` (SUM, COUNT, AVG, MIN, MAX).
    virtual QVariant AggregateValue(const class TReportExpression& expression, int index) = 0;
};

// One expression as written between [ and ] in a memo, or as a band condition:
//   <Date>, <Page#>, <Kunden."Name">, Kunden."Name", 'Text' + <Var>, IIF(<x> > 0, 'ja', 'nein'),
//   SUM(<Liste."Betrag">, MasterData1), COUNT(MasterData1), FormatFloat('#,##0.00', <x>)
// Parsed once; evaluated per record without re-parsing.
class TReportExpression
{
public:
    // Throws EReportError with a German message on a syntax error.
    static std::shared_ptr<const TReportExpression> Parse(const QString& text);
    ~TReportExpression();

    QVariant Evaluate(TReportExprContext& context) const;

    struct TAggregate
    {
        QString Function; // upper case
        QString Band;     // empty: the band the report chooses
        bool HasArgument = false;
    };
    const std::vector<TAggregate>& Aggregates() const { return m_aggregates; }
    // The value aggregate `index` adds for the current record.
    QVariant EvaluateAggregateArgument(int index, TReportExprContext& context) const;
    // True when the expression reads the page count (which needs a second pass).
    bool UsesTotalPages() const { return m_usesTotalPages; }
    const QString& Text() const { return m_text; }

private:
    TReportExpression() = default;
    friend class TExprParser;

    QString m_text;
    std::unique_ptr<reportexpr_detail::Node> m_root;
    std::vector<TAggregate> m_aggregates;
    std::vector<const reportexpr_detail::Node*> m_aggregateArgs;
    bool m_usesTotalPages = false;
};

// A memo text split into literal parts and [expression] parts.
struct TReportTextPart
{
    QString Literal;
    std::shared_ptr<const TReportExpression> Expression; // null for a literal part
};
// Throws EReportError for an unclosed bracket or a bad expression.
std::vector<TReportTextPart> ParseReportText(const QString& text);
// A memo text that prints `text` as it is: its brackets become expressions giving themselves.
QString ReportLiteralText(const QString& text);

// How a memo shows the values of its expressions.
struct TDisplayFormat
{
    enum TKind
    {
        fkText,
        fkNumeric,
        fkDateTime
    };
    TKind Kind = fkText;
    // Numeric: "%2.2f EUR" (printf style) or "#,##0.00"; date-time: "dd.mm.yyyy".
    QString Format;
    bool operator==(const TDisplayFormat&) const = default;
};

// The text a value prints as: dates German, numbers with a decimal comma, NULL empty.
QString ReportValueToText(const QVariant& value);
QString ReportFormatValue(const QVariant& value, const TDisplayFormat& format);
// printf-style number format with the German decimal separator: %d %f %n %e %g %x %s,
// flags "-" and "0", width and precision.
QString ReportFormatPrintf(const QString& format, const QVariant& value);
bool ReportValueToBool(const QVariant& value);
double ReportValueToFloat(const QVariant& value);
