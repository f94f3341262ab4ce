/*
 * Parses a filter text into a tree of nodes and tests records against that tree.
 * TFilterExpression::Parse() runs a recursive-descent Parser, which reads one token ahead and
 * collects the field names in a list; nodes refer to fields by their index in it. An evaluation
 * wraps the caller's lookup functions in a RecordAccess and walks the tree with a fresh Evaluator,
 * which turns each field value into a Val and compares by kind. Syntax errors and values that
 * cannot be converted both end in fail(), so parsing and evaluating can each throw EDatabaseError.
 */
#include "platform/filterexpr.h"

#include "platform/exceptions.h"
#include "platform/sortkeys.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>

#include <array>
#include <cmath>
#include <vector>

namespace {

constexpr qint64 MsecsPerDay = 86400000;
// Day zero of the day-count date representation.
const qint64 DayZeroJulian = QDate(1899, 12, 30).toJulianDay();
// Day counts of 01.01.0001 and of the day after 31.12.9999: the dates the program knows. Any
// other number is no date, and it could not even be counted in milliseconds.
constexpr qint64 FirstDay = -693593;
// Exclusive bound, so that any time on the last day, such as 2958465.75, still counts as a date.
constexpr qint64 DayAfterLast = 2958466;
// Brackets, NOT and functions nest at most this deep, far beyond any filter the screens build;
// parsing, evaluating and freeing recurse once per level.
constexpr int MaxNesting = 200;

// Does not return, which lets toMsecs(), toBool() and the parser end a branch with it without a
// return value.
[[noreturn]] void fail(const QString& detail)
{
    throw EDatabaseError(QStringLiteral("Ungültiger Filterausdruck: ") + detail);
}

// One intermediate value of an evaluation. Dates and times are milliseconds from day zero, so
// every date representation compares exactly with every other.
struct Val
{
    enum Kind : quint8
    {
        Null,
        Int,
        Float,
        Bool,
        Str,
        DateTime
    };
    // Tells which of the members below holds the value; the others keep their defaults.
    Kind k = Null;
    bool b = false;
    // The number of an Int, or the milliseconds of a DateTime. A time of day alone is a count
    // below one day: 06:00 is 21600000.
    qint64 i = 0;
    double d = 0;
    QString s;

    bool isNumber() const { return k == Int || k == Float; }
    // Only for numbers. Integers beyond 2^53 can lose their last digits here, which is why
    // compareNumbers() compares two integers without it.
    double asDouble() const { return k == Int ? double(i) : d; }
};

bool dayCountInRange(double days)
{
    // NaN fails both comparisons and is therefore out of range as well.
    return days >= double(FirstDay) && days < double(DayAfterLast);
}

// Only for day counts in range.
qint64 daysToMsecs(double days)
{
    // Rounds to the nearest millisecond, so a fraction that binary floating point cannot hold
    // exactly still gives a whole count: 1.5 days are 129600000.
    return std::llround(days * double(MsecsPerDay));
}

bool dateInRange(const QDate& date)
{
    // The same span as FirstDay up to DayAfterLast, expressed in years.
    return date.isValid() && date.year() >= 1 && date.year() <= 9999;
}

QString msecsToText(qint64 ms)
{
    qint64 days = ms / MsecsPerDay;
    qint64 rest = ms % MsecsPerDay;
    // Division truncates towards zero, so a moment before day zero leaves a negative rest. For -1
    // ms the quotient is 0 and the rest -1; the correction makes it day -1 with rest 86399999,
    // which is 29.12.1899 23:59:59.
    if (rest < 0) {
        rest += MsecsPerDay;
        --days;
    }
    const QDate date = QDate::fromJulianDay(days + DayZeroJulian);
    QString text = date.toString(QStringLiteral("dd.MM.yyyy"));
    // Midnight is shown as a date alone, so prefix compares against the text see "05.03.2024"
    // without a time.
    if (rest != 0)
        text += QLatin1Char(' ') +
                QTime::fromMSecsSinceStartOfDay(int(rest)).toString(QStringLiteral("hh:mm:ss"));
    return text;
}

// Reads an unsigned decimal run of 1..maxDigits digits.
bool readNumber(QStringView text, qsizetype& pos, int maxDigits, int& out)
{
    int value = 0;
    int digits = 0;
    // Stops after maxDigits and leaves further digits unread: "12345" with a limit of 4 gives
    // 1234, and the caller then trips over the 5. The callers ask for 4 digits at most, so the
    // value cannot overflow.
    while (pos < text.size() && text[pos].isDigit() && digits < maxDigits) {
        value = value * 10 + text[pos].digitValue();
        ++pos;
        ++digits;
    }
    out = value;
    return digits > 0;
}

// Needs hours and minutes, takes seconds if a second colon follows, and rejects values such as
// 25:00 through isValid(). Text after the time is not looked at; callers check that pos has
// reached the end.
bool readTime(QStringView text, qsizetype& pos, QTime& out)
{
    int h = 0, m = 0, s = 0;
    if (!readNumber(text, pos, 2, h) || pos >= text.size() || text[pos] != QLatin1Char(':'))
        return false;
    ++pos;
    if (!readNumber(text, pos, 2, m))
        return false;
    if (pos < text.size() && text[pos] == QLatin1Char(':')) {
        ++pos;
        if (!readNumber(text, pos, 2, s))
            return false;
    }
    out = QTime(h, m, s);
    return out.isValid();
}

// "dd.mm.yyyy[ hh:nn[:ss]]", "yyyy-mm-dd[( |T)hh:nn[:ss]]" or "hh:nn[:ss]".
bool parseDateText(QStringView text, qint64& msecs)
{
    text = text.trimmed();
    qsizetype pos = 0;
    QDate date;
    QTime time;
    int a = 0, b = 0, c = 0;
    // Up to four digits may be a day, a year or an hour; the character after them decides which
    // format is read.
    if (!readNumber(text, pos, 4, a))
        return false;
    if (pos < text.size() && text[pos] == QLatin1Char('.')) {
        ++pos;
        if (!readNumber(text, pos, 2, b) || pos >= text.size() || text[pos] != QLatin1Char('.'))
            return false;
        ++pos;
        const qsizetype yearStart = pos;
        // The year must have exactly four digits, so "05.03.24" is rejected instead of being taken
        // as the year 24.
        if (!readNumber(text, pos, 4, c) || pos - yearStart != 4)
            return false;
        date = QDate(c, b, a);
    } else if (pos == 4 && pos < text.size() && text[pos] == QLatin1Char('-')) {
        ++pos;
        if (!readNumber(text, pos, 2, b) || pos >= text.size() || text[pos] != QLatin1Char('-'))
            return false;
        ++pos;
        if (!readNumber(text, pos, 2, c))
            return false;
        date = QDate(a, b, c);
    } else {
        // Neither date format fits, so the text is read again from the start as a time of day and
        // must be used up completely.
        pos = 0;
        if (!readTime(text, pos, time) || pos != text.size())
            return false;
        msecs = time.msecsSinceStartOfDay();
        return true;
    }
    // Catches days that do not exist, such as 30.02.2024.
    if (!date.isValid())
        return false;
    if (pos < text.size()) {
        if (text[pos] != QLatin1Char(' ') && text[pos] != QLatin1Char('T'))
            return false;
        // Several separators in a row count as one. The text was trimmed, so something other than
        // a space must follow or readTime() fails.
        while (pos < text.size() && (text[pos] == QLatin1Char(' ') || text[pos] == QLatin1Char('T')))
            ++pos;
        if (!readTime(text, pos, time) || pos != text.size())
            return false;
    }
    msecs = MSecsFromDayZero(date, time);
    return true;
}

// Accepts "12", "-3.5" and the German "12,5".
bool parseNumberText(QStringView text, Val& out)
{
    text = text.trimmed();
    if (text.isEmpty())
        return false;
    bool ok = false;
    // Integers are tried first so that large ones stay exact; a number too big for 64 bits falls
    // through and becomes a Float.
    const qint64 i = text.toLongLong(&ok);
    if (ok) {
        out.k = Val::Int;
        out.i = i;
        return true;
    }
    double d = QLocale::c().toDouble(text, &ok);
    // A second attempt with the decimal comma, only when the text has one comma and no dot;
    // "1.234,5" stays a text.
    if (!ok && text.count(QLatin1Char(',')) == 1 && !text.contains(QLatin1Char('.'))) {
        QString copy = text.toString();
        copy.replace(QLatin1Char(','), QLatin1Char('.'));
        d = QLocale::c().toDouble(copy, &ok);
    }
    // Also keeps words such as "inf" and "nan" from counting as numbers.
    if (!ok || !std::isfinite(d))
        return false;
    out.k = Val::Float;
    out.d = d;
    return true;
}

// Gives the text form used by LIKE, prefix compares, the text functions and error messages.
// Numbers get a decimal comma, so 12.5 becomes "12,5"; null gives an empty string, so callers that
// must tell the two apart check for Null first.
QString textOf(const Val& v)
{
    switch (v.k) {
    case Val::Str:
        return v.s;
    case Val::Int:
        return QString::number(v.i);
    case Val::Float: {
        QString text = QString::number(v.d, 'g', 15);
        text.replace(QLatin1Char('.'), QLatin1Char(','));
        return text;
    }
    case Val::Bool:
        return v.b ? QStringLiteral("True") : QStringLiteral("False");
    case Val::DateTime:
        return msecsToText(v.i);
    case Val::Null:
        break;
    }
    return QString();
}

// Converts the other side of a date comparison. A number is taken as a day count and a text must
// parse as a date or time; anything else throws, so comparing a date field with 'abc' is an error
// and not simply false.
qint64 toMsecs(const Val& v)
{
    switch (v.k) {
    case Val::DateTime:
        return v.i;
    case Val::Int:
        // The range check comes before the multiplication, which an arbitrary 64-bit number could
        // overflow.
        if (v.i >= FirstDay && v.i < DayAfterLast)
            return v.i * MsecsPerDay;
        break;
    case Val::Float:
        if (dayCountInRange(v.d))
            return daysToMsecs(v.d);
        break;
    case Val::Str: {
        qint64 ms = 0;
        if (parseDateText(v.s, ms))
            return ms;
        break;
    }
    default:
        break;
    }
    fail(QStringLiteral("'%1' ist kein gültiges Datum").arg(textOf(v)));
}

// Any number other than 0 is true, while a text must be true, false, 1 or 0 in any case and with
// any surrounding spaces. Null and dates end in the error.
bool toBool(const Val& v)
{
    switch (v.k) {
    case Val::Bool:
        return v.b;
    case Val::Int:
        return v.i != 0;
    case Val::Float:
        return v.d != 0;
    case Val::Str: {
        const QStringView t = QStringView(v.s).trimmed();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1"))
            return true;
        if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || t == QLatin1String("0"))
            return false;
        break;
    }
    default:
        break;
    }
    fail(QStringLiteral("'%1' ist kein gültiger Wahrheitswert").arg(textOf(v)));
}

template <typename T> int cmp3(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

int compareNumbers(const Val& a, const Val& b)
{
    // Compared as integers, so that two large numbers differing only in the last digit stay
    // different.
    if (a.k == Val::Int && b.k == Val::Int)
        return cmp3(a.i, b.i);
    return cmp3(a.asDouble(), b.asDouble());
}

int compareTexts(const QString& a, const QString& b, bool caseInsensitive)
{
    // Ordering goes through CompareVariants() and so follows the rules of that comparison rather
    // than plain character codes.
    return CompareVariants(QVariant(a), QVariant(b), caseInsensitive);
}

enum class CmpOp : quint8
{
    Eq,
    Ne,
    Lt,
    Le,
    Gt,
    Ge
};

bool applyOp(CmpOp op, int c)
{
    switch (op) {
    case CmpOp::Eq:
        return c == 0;
    case CmpOp::Ne:
        return c != 0;
    case CmpOp::Lt:
        return c < 0;
    case CmpOp::Le:
        return c <= 0;
    case CmpOp::Gt:
        return c > 0;
    case CmpOp::Ge:
        return c >= 0;
    }
    return false;
}

// Compares two non-null values; the kind of the comparison follows the more specific side.
bool compareValues(const Val& a, const Val& b, CmpOp op, bool caseInsensitive)
{
    // The order of these tests is the precedence: date, then truth value, then number, then text.
    // Dates compare to the millisecond, so 05.03.2024 10:00 is not equal to '05.03.2024'.
    if (a.k == Val::DateTime || b.k == Val::DateTime)
        return applyOp(op, cmp3(toMsecs(a), toMsecs(b)));
    // Both sides are reduced to 0 or 1, so True equals the number 5 as well as the number 1.
    if (a.k == Val::Bool || b.k == Val::Bool)
        return applyOp(op, cmp3(int(toBool(a)), int(toBool(b))));
    // A text that reads as a number is compared by value: 10 > '9' holds, although the text "10"
    // would sort before "9". The side that is no number must be a text here, because nulls, dates
    // and truth values have been dealt with.
    if (a.isNumber() || b.isNumber()) {
        Val na, nb;
        const bool okA = a.isNumber() ? (na = a, true) : parseNumberText(a.s, na);
        const bool okB = b.isNumber() ? (nb = b, true) : parseNumberText(b.s, nb);
        if (okA && okB)
            return applyOp(op, compareNumbers(na, nb));
        // A text that is no number is compared with the number's text.
        return applyOp(op, compareTexts(textOf(a), textOf(b), caseInsensitive));
    }
    // Equality looks at the characters themselves and does not depend on the sort order used for <
    // and >.
    if (op == CmpOp::Eq || op == CmpOp::Ne) {
        const bool equal = a.s.compare(b.s, caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
        return op == CmpOp::Eq ? equal : !equal;
    }
    return applyOp(op, compareTexts(a.s, b.s, caseInsensitive));
}

inline bool charEq(QChar a, QChar b, bool caseInsensitive)
{
    return a == b || (caseInsensitive && a.toCaseFolded() == b.toCaseFolded());
}

// SQL LIKE: '%' and '*' match any run of characters, '_' exactly one.
bool likeMatch(QStringView text, QStringView pattern, bool caseInsensitive)
{
    // Walks both strings once and remembers only the latest wildcard. On a mismatch that wildcard
    // takes one more character and matching resumes behind it. For "abcbd" LIKE 'a%bd' the first b
    // matches but c does not match d, so the wildcard grows over "bc" and the second "bd" matches.
    qsizetype t = 0, p = 0;
    qsizetype starP = -1, starT = 0;
    const auto isAny = [](QChar c) { return c == QLatin1Char('%') || c == QLatin1Char('*'); };
    while (t < text.size()) {
        // Tested before the plain comparison, so a wildcard in the pattern never stands for its
        // own character.
        if (p < pattern.size() && isAny(pattern[p])) {
            starP = ++p;
            starT = t;
        } else if (p < pattern.size() &&
                   (pattern[p] == QLatin1Char('_') || charEq(pattern[p], text[t], caseInsensitive))) {
            ++p;
            ++t;
        } else if (starP >= 0) {
            p = starP;
            t = ++starT;
        } else {
            return false;
        }
    }
    // Wildcards left over may match nothing, so 'abc%' accepts "abc"; any other remaining pattern
    // character means no match.
    while (p < pattern.size() && isAny(pattern[p]))
        ++p;
    return p == pattern.size();
}

} // namespace

namespace filterexpr_detail {

// Falls into two groups: Or to Truth are conditions that test() decides, Field to Trim are
// operands that value() computes. Truth wraps an operand that stands where a condition is needed,
// as in the filter "Active AND Amount > 0".
enum class NodeKind : quint8
{
    Or,
    And,
    Not,
    Compare,
    Like,
    IsNull,
    Truth,
    Field,
    Literal,
    Upper,
    Lower,
    Trim
};

// One node of the parsed tree, owning its children. Compare and Like have two, left before right;
// Not, IsNull, Truth and the text functions have one; Or and And have two or more; Field and
// Literal have none.
struct Node
{
    NodeKind kind;
    CmpOp op = CmpOp::Eq;
    bool negated = false; // NOT LIKE, IS NOT NULL
    int fieldIndex = -1;  // Field
    Val literal;          // Literal
    std::vector<std::unique_ptr<Node>> children;

    explicit Node(NodeKind k) : kind(k) {}

    // A string literal ending in '*' compared with '=' or '<>' is a prefix compare.
    bool isPartialLiteral() const
    {
        return kind == NodeKind::Literal && literal.k == Val::Str && literal.s.endsWith(QLatin1Char('*'));
    }
};

} // namespace filterexpr_detail

using filterexpr_detail::Node;
using filterexpr_detail::NodeKind;

namespace {

// Field values fetched once per record, whichever way the caller resolves them.
class RecordAccess
{
public:
    virtual ~RecordAccess() = default;
    // The index is the field's position in the expression's list of names.
    virtual QVariant value(int index) const = 0;
    // True when numbers in the field are day counts and its texts are to be read as dates.
    virtual bool isDate(int index) const = 0;
};

// Decides the tree for a single record. Field values are cached, so an evaluator used for a second
// record would still answer with the values of the first.
class Evaluator
{
public:
    Evaluator(const RecordAccess& access, TFilterOptions options)
        : m_access(access), m_caseInsensitive(options.testFlag(TFilterOption::CaseInsensitive)),
          m_partial(!options.testFlag(TFilterOption::NoPartialCompare))
    {
    }

    bool test(const Node& n)
    {
        switch (n.kind) {
        case NodeKind::Or:
            // Stops at the first true child, so fields and conversion errors further right are not
            // reached; And stops likewise at the first false one.
            for (const auto& c : n.children)
                if (test(*c))
                    return true;
            return false;
        case NodeKind::And:
            for (const auto& c : n.children)
                if (!test(*c))
                    return false;
            return true;
        case NodeKind::Not:
            // There is no third state for unknown: with A null, "A = 1" is false and "NOT (A = 1)"
            // is therefore true, while "A <> 1" is false.
            return !test(*n.children[0]);
        case NodeKind::Compare:
            return compare(n);
        case NodeKind::Like: {
            const Val text = value(*n.children[0]);
            const Val pattern = value(*n.children[1]);
            // A null on either side makes NOT LIKE false too, because the negation is applied only
            // further down.
            if (text.k == Val::Null || pattern.k == Val::Null)
                return false;
            const bool match = text.k == Val::Str && pattern.k == Val::Str
                                   ? likeMatch(text.s, pattern.s, m_caseInsensitive)
                                   : likeMatch(textOf(text), textOf(pattern), m_caseInsensitive);
            return match != n.negated;
        }
        case NodeKind::IsNull:
            return (value(*n.children[0]).k == Val::Null) != n.negated;
        case NodeKind::Truth: {
            const Val v = value(*n.children[0]);
            // Null must be sorted out first, since toBool() would throw on it.
            return v.k != Val::Null && toBool(v);
        }
        default:
            break;
        }
        return false;
    }

private:
    bool compare(const Node& n)
    {
        const Node& left = *n.children[0];
        const Node& right = *n.children[1];
        const Val a = value(left);
        const Val b = value(right);
        // Null equals nothing, not even the literal NULL; only IS NULL finds it.
        if (a.k == Val::Null || b.k == Val::Null)
            return false;
        // Only = and <> treat a trailing '*' as a wildcard; with < or > the star is an ordinary
        // character.
        if (m_partial && (n.op == CmpOp::Eq || n.op == CmpOp::Ne)) {
            const Node* lit = right.isPartialLiteral() ? &right : (left.isPartialLiteral() ? &left : nullptr);
            if (lit) {
                const Val& other = lit == &right ? a : b;
                // Without the star 'Mei*' leaves the prefix "Mei", which matches "Meier". A lone
                // '*' leaves an empty prefix and matches every value that is not null.
                const QStringView prefix = QStringView(lit->literal.s).chopped(1);
                const Qt::CaseSensitivity cs = m_caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
                // Other kinds are matched by their text: the number 1234 equals '12*', and a date
                // equals '05.03.*' when it falls on 5 March of any year.
                const bool match = other.k == Val::Str ? other.s.startsWith(prefix, cs)
                                                       : textOf(other).startsWith(prefix, cs);
                // For <> the result of the prefix match is turned round.
                return match == (n.op == CmpOp::Eq);
            }
        }
        return compareValues(a, b, n.op, m_caseInsensitive);
    }

    Val value(const Node& n)
    {
        switch (n.kind) {
        case NodeKind::Literal:
            return n.literal;
        case NodeKind::Field:
            return fieldValue(n.fieldIndex);
        case NodeKind::Upper:
        case NodeKind::Lower:
        case NodeKind::Trim: {
            Val v = value(*n.children[0]);
            // Null passes through unchanged; turned into text it would become an empty string, and
            // TRIM(A) IS NULL could no longer be true.
            if (v.k == Val::Null)
                return v;
            QString text = textOf(v);
            Val out;
            // The functions return text whatever went in, so UPPER(12) is the text "12".
            out.k = Val::Str;
            out.s = n.kind == NodeKind::Upper   ? text.toUpper()
                    : n.kind == NodeKind::Lower ? text.toLower()
                                                : text.trimmed();
            return out;
        }
        default:
            break;
        }
        // A condition used as an operand, e.g. "(A = 1) = True".
        Val out;
        out.k = Val::Bool;
        out.b = test(n);
        return out;
    }

    Val fieldValue(int index)
    {
        // The first 16 distinct fields are converted once and then reused, so "A > 1 AND A < 5"
        // asks the caller for A a single time.
        if (index < int(m_cache.size())) {
            if (!(m_fetched & (1u << index))) {
                m_cache[size_t(index)] = convert(index);
                m_fetched |= 1u << index;
            }
            return m_cache[size_t(index)];
        }
        // Fields beyond the cache are fetched and converted at each use, with more work but the
        // same way of getting the value.
        return convert(index);
    }

    // Turns what the caller delivers into a Val. The date flag decides whether numbers become
    // dates: 45356.5 in a date field is 05.03.2024 12:00, in any other field just a number. Dates
    // outside the years 1 to 9999 become null, so comparisons with them are false.
    Val convert(int index) const
    {
        const QVariant v = m_access.value(index);
        Val out;
        if (v.isNull() || !v.isValid())
            return out;
        if (IsIntegerVariant(v)) {
            out.k = Val::Int;
            out.i = v.toLongLong();
            if (m_access.isDate(index)) {
                // A day count beyond the known dates is no date.
                if (v.typeId() == QMetaType::ULongLong || out.i < FirstDay || out.i >= DayAfterLast)
                    return Val();
                out.k = Val::DateTime;
                // Cannot overflow, since the day count has passed the range check.
                out.i *= MsecsPerDay;
            }
            return out;
        }
        switch (v.typeId()) {
        case QMetaType::Bool:
            out.k = Val::Bool;
            out.b = v.toBool();
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            out.d = v.toDouble();
            if (std::isnan(out.d))
                return Val(); // the day-count form of "no date"
            out.k = Val::Float;
            if (m_access.isDate(index)) {
                if (!dayCountInRange(out.d))
                    return Val();
                out.k = Val::DateTime;
                out.i = daysToMsecs(out.d);
            }
            break;
        case QMetaType::QDate:
            if (!dateInRange(v.toDate()))
                return Val();
            out.k = Val::DateTime;
            out.i = MSecsFromDayZero(v.toDate(), QTime());
            break;
        case QMetaType::QDateTime: {
            const QDateTime dt = v.toDateTime();
            if (!dateInRange(dt.date()))
                return Val();
            out.k = Val::DateTime;
            out.i = MSecsFromDayZero(dt.date(), dt.time());
            break;
        }
        case QMetaType::QTime:
            out.k = Val::DateTime;
            out.i = MSecsFromDayZero(QDate(), v.toTime());
            break;
        case QMetaType::QByteArray:
            out.k = Val::Str;
            // Bytes are read as UTF-8 text; the date flag is not consulted for them.
            out.s = QString::fromUtf8(v.toByteArray());
            break;
        default:
            out.k = Val::Str;
            out.s = v.toString();
            if (m_access.isDate(index)) {
                qint64 ms = 0;
                // A stored '2024-03-05' thereby equals the filter text '05.03.2024'. Text that
                // does not parse stays text and is compared as such.
                if (parseDateText(out.s, ms)) {
                    out.k = Val::DateTime;
                    out.i = ms;
                }
            }
            break;
        }
        return out;
    }

    // Held by reference, so the access object must live as long as the evaluator.
    const RecordAccess& m_access;
    const bool m_caseInsensitive;
    const bool m_partial;
    std::array<Val, 16> m_cache;
    // Bit i is set once m_cache[i] is filled. The cached value cannot show this itself, because
    // Null is also a valid result.
    quint32 m_fetched = 0;
};

// ---- parsing ----

enum class Tok : quint8
{
    End,
    Name,
    String,
    Number,
    LParen,
    RParen,
    Op,
    // Separate from Op because a minus is only accepted as the sign of a number; there is no
    // arithmetic.
    Minus
};

struct Token
{
    Tok type = Tok::End;
    QString text; // name (without brackets), string contents, number text or operator
    // Marks a name written in square brackets, which keeps [And] or [Null] a field name instead of
    // a keyword.
    bool bracketed = false;
    qsizetype pos = 0;
};

// Has one method per precedence level, from weakest to strongest: parseOr(), parseAnd(),
// parseNot(), parsePredicate(), parseOperand(). Each starts with its first token in m_tok and
// leaves m_tok on the first token it did not use.
class Parser
{
public:
    Parser(const QString& text, QStringList& fieldNames) : m_text(text), m_fieldNames(fieldNames)
    {
        // Loads the first token, which the parse methods expect to find in m_tok.
        advance();
    }

    std::unique_ptr<Node> parseAll()
    {
        auto root = parseOr();
        // A complete condition may still be followed by something, as in "A = 1 B"; without this
        // check the rest would be dropped silently.
        if (m_tok.type != Tok::End)
            error(QStringLiteral("unerwartetes »%1«").arg(tokenText()));
        return root;
    }

private:
    [[noreturn]] void error(const QString& detail) const
    {
        fail(QStringLiteral("%1 an Position %2 in »%3«")
                 .arg(detail)
                 .arg(m_tok.pos + 1)
                 .arg(m_text.simplified()));
    }

    QString tokenText() const
    {
        switch (m_tok.type) {
        case Tok::End:
            return QStringLiteral("Ende");
        case Tok::String:
            return QLatin1Char('\'') + m_tok.text + QLatin1Char('\'');
        case Tok::Name:
            return m_tok.bracketed ? QLatin1Char('[') + m_tok.text + QLatin1Char(']') : m_tok.text;
        default:
            return m_tok.text;
        }
    }

    bool isKeyword(const char* word) const
    {
        return m_tok.type == Tok::Name && !m_tok.bracketed &&
               m_tok.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }

    void advance()
    {
        const QString& s = m_text;
        qsizetype p = m_pos;
        while (p < s.size() && s[p].isSpace())
            ++p;
        // The token is reset and given its position before scanning, so an error raised below
        // already points at its start.
        m_tok = Token();
        m_tok.pos = p;
        if (p >= s.size()) {
            m_pos = p;
            return;
        }
        const QChar c = s[p];
        if (c == QLatin1Char('\'')) {
            QString value;
            ++p;
            for (;;) {
                if (p >= s.size()) {
                    error(QStringLiteral("fehlendes schließendes Anführungszeichen"));
                }
                if (s[p] == QLatin1Char('\'')) {
                    // Two quotes in a row stand for one inside the string: 'it''s' gives it's.
                    if (p + 1 < s.size() && s[p + 1] == QLatin1Char('\'')) {
                        value += QLatin1Char('\'');
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                value += s[p++];
            }
            m_tok.type = Tok::String;
            m_tok.text = value;
        } else if (c == QLatin1Char('[')) {
            // The first closing bracket ends the name, so a name cannot contain one.
            const qsizetype close = s.indexOf(QLatin1Char(']'), p + 1);
            if (close < 0)
                error(QStringLiteral("fehlende schließende eckige Klammer"));
            m_tok.type = Tok::Name;
            m_tok.bracketed = true;
            m_tok.text = s.mid(p + 1, close - p - 1).trimmed();
            if (m_tok.text.isEmpty())
                error(QStringLiteral("leerer Feldname"));
            p = close + 1;
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            const qsizetype start = p;
            while (p < s.size() && (s[p].isLetterOrNumber() || s[p] == QLatin1Char('_')))
                ++p;
            m_tok.type = Tok::Name;
            m_tok.text = s.mid(start, p - start);
        } else if (c.isDigit() || (c == QLatin1Char('.') && p + 1 < s.size() && s[p + 1].isDigit())) {
            const qsizetype start = p;
            while (p < s.size() && s[p].isDigit())
                ++p;
            if (p < s.size() && s[p] == QLatin1Char('.')) {
                ++p;
                while (p < s.size() && s[p].isDigit())
                    ++p;
            }
            // Rejects "12abc" and also "1e5", as exponents are not part of the syntax. A comma is
            // no part of a number either: 12,5 works only in quotes, where the comparison reads it
            // as a number.
            if (p < s.size() && (s[p].isLetter() || s[p] == QLatin1Char('_')))
                error(QStringLiteral("ungültige Zahl"));
            m_tok.type = Tok::Number;
            m_tok.text = s.mid(start, p - start);
        } else if (c == QLatin1Char('(')) {
            m_tok.type = Tok::LParen;
            m_tok.text = c;
            ++p;
        } else if (c == QLatin1Char(')')) {
            m_tok.type = Tok::RParen;
            m_tok.text = c;
            ++p;
        } else if (c == QLatin1Char('-')) {
            m_tok.type = Tok::Minus;
            m_tok.text = c;
            ++p;
        } else if (c == QLatin1Char('=') || c == QLatin1Char('<') || c == QLatin1Char('>') ||
                   c == QLatin1Char('!')) {
            const QChar n = p + 1 < s.size() ? s[p + 1] : QChar();
            QString op(c);
            // '<' may join with '>' or '=', while '>' and '!' join only with '='. "=<" therefore
            // becomes two tokens and fails in the parser.
            if ((c == QLatin1Char('<') && (n == QLatin1Char('>') || n == QLatin1Char('='))) ||
                ((c == QLatin1Char('>') || c == QLatin1Char('!')) && n == QLatin1Char('=')))
                op += n;
            if (op == QLatin1String("!"))
                error(QStringLiteral("unerwartetes Zeichen »!«"));
            m_tok.type = Tok::Op;
            m_tok.text = op;
            p += op.size();
        } else {
            error(QStringLiteral("unerwartetes Zeichen »%1«").arg(c));
        }
        m_pos = p;
    }

    std::unique_ptr<Node> parseOr()
    {
        // Each bracketed group enters through here, so counting in this method limits the depth of
        // brackets.
        const Nesting level(*this);
        auto first = parseAnd();
        // A single term is returned as it is, without an Or node around it. Several terms share
        // one node, so a long chain such as "A OR B OR C" does not make the tree deeper.
        if (!isKeyword("OR"))
            return first;
        auto node = std::make_unique<Node>(NodeKind::Or);
        node->children.push_back(std::move(first));
        while (isKeyword("OR")) {
            advance();
            node->children.push_back(parseAnd());
        }
        return node;
    }

    // Binds tighter than OR: "A OR B AND C" becomes A OR (B AND C).
    std::unique_ptr<Node> parseAnd()
    {
        auto first = parseNot();
        if (!isKeyword("AND"))
            return first;
        auto node = std::make_unique<Node>(NodeKind::And);
        node->children.push_back(std::move(first));
        while (isKeyword("AND")) {
            advance();
            node->children.push_back(parseNot());
        }
        return node;
    }

    std::unique_ptr<Node> parseNot()
    {
        // The whole comparison after NOT is negated: "NOT A = 1" means NOT (A = 1). Repeated NOTs
        // recurse, so each counts as a level.
        if (isKeyword("NOT")) {
            const Nesting level(*this);
            advance();
            auto node = std::make_unique<Node>(NodeKind::Not);
            node->children.push_back(parseNot());
            return node;
        }
        return parsePredicate();
    }

    std::unique_ptr<Node> parsePredicate()
    {
        std::unique_ptr<Node> left;
        if (m_tok.type == Tok::LParen) {
            advance();
            left = parseOr();
            expect(Tok::RParen, QStringLiteral("»)« erwartet"));
        } else {
            left = parseOperand();
        }

        if (m_tok.type == Tok::Op) {
            auto node = std::make_unique<Node>(NodeKind::Compare);
            const QString& op = m_tok.text;
            node->op = op == QLatin1String("=")                                   ? CmpOp::Eq
                       : (op == QLatin1String("<>") || op == QLatin1String("!=")) ? CmpOp::Ne
                       : op == QLatin1String("<")                                 ? CmpOp::Lt
                       : op == QLatin1String("<=")                                ? CmpOp::Le
                       : op == QLatin1String(">")                                 ? CmpOp::Gt
                                                                                  : CmpOp::Ge;
            // Only after the operator has been decoded: op refers to the text in m_tok, which
            // advance() replaces.
            advance();
            node->children.push_back(std::move(left));
            // Takes a single right-hand side, so in "A = B = C" the second operator is left over
            // and reported as unexpected.
            node->children.push_back(parseOperandOrGroup());
            return node;
        }
        bool negated = false;
        // Behind an operand NOT can only begin NOT LIKE; a negated condition has its NOT in front
        // and is handled in parseNot().
        if (isKeyword("NOT")) {
            advance();
            if (!isKeyword("LIKE"))
                error(QStringLiteral("LIKE nach NOT erwartet"));
            negated = true;
        }
        if (isKeyword("LIKE")) {
            advance();
            auto node = std::make_unique<Node>(NodeKind::Like);
            node->negated = negated;
            node->children.push_back(std::move(left));
            node->children.push_back(parseOperandOrGroup());
            return node;
        }
        if (isKeyword("IS")) {
            advance();
            auto node = std::make_unique<Node>(NodeKind::IsNull);
            if (isKeyword("NOT")) {
                advance();
                node->negated = true;
            }
            if (!isKeyword("NULL"))
                error(QStringLiteral("NULL nach IS erwartet"));
            advance();
            node->children.push_back(std::move(left));
            return node;
        }
        // A group in brackets is a condition already; a bare field or literal is wrapped so that
        // its value is tested for truth.
        if (isCondition(*left))
            return left;
        auto node = std::make_unique<Node>(NodeKind::Truth);
        node->children.push_back(std::move(left));
        return node;
    }

    // Must match the kinds that test() handles, as it decides what may stand alone as a condition.
    static bool isCondition(const Node& n)
    {
        switch (n.kind) {
        case NodeKind::Or:
        case NodeKind::And:
        case NodeKind::Not:
        case NodeKind::Compare:
        case NodeKind::Like:
        case NodeKind::IsNull:
        case NodeKind::Truth:
            return true;
        default:
            return false;
        }
    }

    // Lets the right side be a condition in brackets, as in "A = (B = 1)"; value() then yields
    // True or False for it.
    std::unique_ptr<Node> parseOperandOrGroup()
    {
        if (m_tok.type != Tok::LParen)
            return parseOperand();
        advance();
        auto inner = parseOr();
        expect(Tok::RParen, QStringLiteral("»)« erwartet"));
        return inner;
    }

    void expect(Tok type, const QString& message)
    {
        if (m_tok.type != type)
            error(message);
        advance();
    }

    std::unique_ptr<Node> literal(Val v)
    {
        auto node = std::make_unique<Node>(NodeKind::Literal);
        node->literal = std::move(v);
        return node;
    }

    std::unique_ptr<Node> numberLiteral(const QString& text, bool negative)
    {
        Val v;
        if (!parseNumberText(text, v))
            error(QStringLiteral("ungültige Zahl »%1«").arg(text));
        // Only one of the two members is set and the other is 0, so both can be negated. The
        // digits were read without a sign, so the integer is never the smallest 64-bit value,
        // whose negation would overflow.
        if (negative) {
            v.i = -v.i;
            v.d = -v.d;
        }
        return literal(std::move(v));
    }

    std::unique_ptr<Node> parseOperand()
    {
        switch (m_tok.type) {
        case Tok::String: {
            Val v;
            v.k = Val::Str;
            v.s = m_tok.text;
            advance();
            return literal(std::move(v));
        }
        case Tok::Number: {
            // Copied first, because advance() replaces the token.
            const QString text = m_tok.text;
            advance();
            return numberLiteral(text, false);
        }
        case Tok::Minus: {
            advance();
            if (m_tok.type != Tok::Number)
                error(QStringLiteral("Zahl nach »-« erwartet"));
            const QString text = m_tok.text;
            advance();
            return numberLiteral(text, true);
        }
        case Tok::Name:
            break;
        case Tok::End:
            error(QStringLiteral("unerwartetes Ende, Feldname oder Wert erwartet"));
        default:
            error(QStringLiteral("unerwartetes »%1«, Feldname oder Wert erwartet").arg(tokenText()));
        }

        if (!m_tok.bracketed) {
            if (isKeyword("NULL")) {
                advance();
                return literal(Val());
            }
            if (isKeyword("TRUE") || isKeyword("FALSE")) {
                Val v;
                v.k = Val::Bool;
                v.b = isKeyword("TRUE");
                advance();
                return literal(std::move(v));
            }
            // Without this check "A = AND" would quietly create a field called AND. In brackets
            // these words remain usable as names.
            for (const char* reserved : {"AND", "OR", "NOT", "LIKE", "IS"})
                if (isKeyword(reserved))
                    error(QStringLiteral("unerwartetes »%1«, Feldname oder Wert erwartet").arg(m_tok.text));
        }
        // The name is kept while the next token is read: a bracket after it makes it a function,
        // anything else a field. A field called Upper therefore works as long as no bracket
        // follows.
        const Token name = m_tok;
        advance();
        if (!name.bracketed && m_tok.type == Tok::LParen) {
            const QString fn = name.text.toUpper();
            NodeKind kind;
            if (fn == QLatin1String("UPPER"))
                kind = NodeKind::Upper;
            else if (fn == QLatin1String("LOWER"))
                kind = NodeKind::Lower;
            else if (fn == QLatin1String("TRIM"))
                kind = NodeKind::Trim;
            else
                error(QStringLiteral("unbekannte Funktion »%1«").arg(name.text));
            const Nesting level(*this);
            advance();
            auto node = std::make_unique<Node>(kind);
            // The argument is one operand: a field, a literal or another function, as in
            // UPPER(TRIM(Name)), but no condition.
            node->children.push_back(parseOperand());
            expect(Tok::RParen, QStringLiteral("»)« erwartet"));
            return node;
        }
        auto node = std::make_unique<Node>(NodeKind::Field);
        node->fieldIndex = fieldIndex(name.text);
        return node;
    }

    // Gives each distinct name one index, ignoring case, and appends new names at the end. "Name"
    // and "NAME" share a slot, and the first spelling is the one the caller is later asked for.
    int fieldIndex(const QString& name)
    {
        for (int i = 0; i < m_fieldNames.size(); ++i)
            if (m_fieldNames[i].compare(name, Qt::CaseInsensitive) == 0)
                return i;
        m_fieldNames.append(name);
        return int(m_fieldNames.size()) - 1;
    }

    // Counts one level of nesting for as long as it lives.
    class Nesting
    {
    public:
        explicit Nesting(Parser& parser) : m_parser(parser)
        {
            // Throwing here skips the destructor and leaves the count raised, which does not
            // matter because the exception ends the whole parse.
            if (++m_parser.m_depth > MaxNesting)
                m_parser.error(QStringLiteral("zu tief verschachtelt"));
        }
        ~Nesting() { --m_parser.m_depth; }
        // A copy would lower the depth a second time.
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;

    private:
        Parser& m_parser;
    };

    const QString& m_text;
    QStringList& m_fieldNames;
    qsizetype m_pos = 0;
    Token m_tok;
    int m_depth = 0;
};

} // namespace

std::shared_ptr<const TFilterExpression> TFilterExpression::Parse(const QString& text)
{
    std::shared_ptr<TFilterExpression> expr(new TFilterExpression);
    expr->m_text = text;
    // A blank text leaves the tree empty, and an empty tree accepts every record.
    if (!text.trimmed().isEmpty()) {
        Parser parser(text, expr->m_fieldNames);
        expr->m_root = parser.parseAll();
    }
    return expr;
}

TFilterExpression::~TFilterExpression() = default;

bool TFilterExpression::Evaluate(const TFieldValueFunc& fieldValue, TFilterOptions options,
                                 const TFieldIsDateFunc& fieldIsDate) const
{
    if (!m_root)
        return true;
    struct ByName : RecordAccess
    {
        const QStringList& names;
        const TFieldValueFunc& valueFunc;
        const TFieldIsDateFunc& dateFunc;
        ByName(const QStringList& n, const TFieldValueFunc& v, const TFieldIsDateFunc& d)
            : names(n), valueFunc(v), dateFunc(d)
        {
        }
        // Called without a check, so a lookup function must be given; the date function may be
        // empty, in which case no field counts as a date field.
        QVariant value(int i) const override { return valueFunc(names[i]); }
        bool isDate(int i) const override { return dateFunc && dateFunc(names[i]); }
    } access(m_fieldNames, fieldValue, fieldIsDate);
    // A new evaluator for each call ties the cached values to this record; the expression itself
    // is not changed.
    Evaluator evaluator(access, options);
    return evaluator.test(*m_root);
}

// Works like Evaluate(), but asks for fields by their position in FieldNames(), so a caller can
// resolve the names once and use plain indexes for each record.
bool TFilterExpression::EvaluateByIndex(const TFieldValueByIndexFunc& fieldValue, TFilterOptions options,
                                        const TFieldIsDateByIndexFunc& fieldIsDate) const
{
    if (!m_root)
        return true;
    struct ByIndex : RecordAccess
    {
        const TFieldValueByIndexFunc& valueFunc;
        const TFieldIsDateByIndexFunc& dateFunc;
        ByIndex(const TFieldValueByIndexFunc& v, const TFieldIsDateByIndexFunc& d) : valueFunc(v), dateFunc(d)
        {
        }
        QVariant value(int i) const override { return valueFunc(i); }
        bool isDate(int i) const override { return dateFunc && dateFunc(i); }
    } access(fieldValue, fieldIsDate);
    Evaluator evaluator(access, options);
    return evaluator.test(*m_root);
}

QStringList TFilterExpression::FieldNames() const
{
    // In order of first appearance in the text, each name once.
    return m_fieldNames;
}
