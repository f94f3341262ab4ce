#pragma once

#include <QFlags>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

enum class TFilterOption
{
    CaseInsensitive = 1,
    NoPartialCompare = 2
};
Q_DECLARE_FLAGS(TFilterOptions, TFilterOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFilterOptions)

namespace filterexpr_detail {
struct Node;
}

// A parsed client-side filter text such as
//   istArchiv = 0 AND (Name LIKE 'M%' OR [Ort Name] IS NULL)
// Parsed once into a tree; Evaluate runs per record without re-parsing.
//
// Field values are handed over as the dataset holds them: a null QVariant for NULL, integers,
// doubles, QString, bool, QDate/QDateTime/QTime. A date field stored as a day count (double,
// 0 = 30.12.1899) is recognised when the fieldIsDate callback says so for that field; a string
// literal compared with a date field is read as "dd.mm.yyyy[ hh:nn[:ss]]" or "yyyy-mm-dd[ hh:nn[:ss]]".
class TFilterExpression
{
public:
    using TFieldValueFunc = std::function<QVariant(const QString&)>;
    using TFieldIsDateFunc = std::function<bool(const QString&)>;
    // Fast path: index into FieldNames().
    using TFieldValueByIndexFunc = std::function<QVariant(int)>;
    using TFieldIsDateByIndexFunc = std::function<bool(int)>;

    // Throws EDatabaseError ("Ungültiger Filterausdruck: ...") on a syntax error.
    // An empty or blank text yields an expression that accepts every record.
    static std::shared_ptr<const TFilterExpression> Parse(const QString& text);

    ~TFilterExpression();

    // fieldValue resolves a field by name (the caller matches names case-insensitively and throws
    // EDatabaseError for an unknown field). It is called with the names as FieldNames() lists them.
    bool Evaluate(const TFieldValueFunc& fieldValue, TFilterOptions options,
                  const TFieldIsDateFunc& fieldIsDate = {}) const;
    // Same, but the callbacks receive the position of the field in FieldNames(), so the caller
    // can resolve names to columns once when the filter is set.
    bool EvaluateByIndex(const TFieldValueByIndexFunc& fieldValue, TFilterOptions options,
                         const TFieldIsDateByIndexFunc& fieldIsDate = {}) const;

    // Each field the expression refers to, once, in order of first appearance, as written.
    QStringList FieldNames() const;
    const QString& Text() const { return m_text; }
    bool IsEmpty() const { return !m_root; }

private:
    TFilterExpression() = default;

    QString m_text;
    QStringList m_fieldNames;
    std::unique_ptr<filterexpr_detail::Node> m_root;
};
