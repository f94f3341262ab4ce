#include "platform/filterexpr.h"

#include "platform/exceptions.h"

namespace filterexpr_detail {
struct Node
{
};
}

std::shared_ptr<const TFilterExpression> TFilterExpression::Parse(const QString& text)
{
    std::shared_ptr<TFilterExpression> expr(new TFilterExpression);
    expr->m_text = text;
    return expr;
}

TFilterExpression::~TFilterExpression() = default;

bool TFilterExpression::Evaluate(const TFieldValueFunc&, TFilterOptions, const TFieldIsDateFunc&) const
{
    return true;
}

bool TFilterExpression::EvaluateByIndex(const TFieldValueByIndexFunc&, TFilterOptions,
                                        const TFieldIsDateByIndexFunc&) const
{
    return true;
}

QStringList TFilterExpression::FieldNames() const
{
    return m_fieldNames;
}
