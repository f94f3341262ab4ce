/*
 * Turns report expressions into trees and evaluates them for a report. TExprParser descends from
 * OR to single operands, builds Node objects bottom-up and records aggregates and the use of the
 * total page count in the TReportExpression being filled. Evaluation walks the tree and asks a
 * TReportExprContext for variables, fields, aggregate results and functions that are not built in.
 * ParseReportText cuts a memo text into literal pieces and bracketed expressions, while the
 * ReportValue and ReportFormat functions convert values under the same rules for NULL, dates and
 * texts. Errors raised here go through fail() and leave as EReportError.
 */
#include "platform/report/reportexpr.h"

#include "platform/datetime.h"
#include "platform/sysutils.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>

TReportExprContext::~TReportExprContext() = default;

namespace reportexpr_detail {

// The kind decides which Node members count. Literal uses value; Variable uses name; Field uses
// name and field; Neg and Not have one argument and Binary two. Aggregate has an index and, except
// for COUNT, one argument.
enum class Kind
{
    Literal,
    Variable,
    Field,
    Neg,
    Not,
    Binary,
    Call,
    Aggregate
};

struct Node
{
    Kind kind = Kind::Literal;
    int height = 1; // longest path to a leaf, this node included
    QVariant value;
    QString name;  // variable, function, data set; binary operator
    // A Call also uses this: it keeps the function name as written, for messages and for the
    // context, while name holds the upper-case form.
    QString field; // field of a data set
    // Index shared by the expression's aggregate list and its list of aggregate arguments; -1 on
    // every other kind of node.
    int aggregate = -1;
    // Children are owned, so freeing a node frees its subtree recursively.
    std::vector<std::unique_ptr<Node>> args;
};

} // namespace reportexpr_detail

using reportexpr_detail::Kind;
using reportexpr_detail::Node;

namespace {

bool isIdentStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

// "#" is allowed after the first character, so TOTALPAGES# reads as one name.
bool isIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('#');
}

bool isDateValue(const QVariant& v)
{
    const int t = v.typeId();
    return t == QMetaType::QDate || t == QMetaType::QDateTime || t == QMetaType::QTime;
}

// Bool counts as a number, so true compares equal to 1. Types not listed are handled through their
// text.
bool isNumberValue(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

// Decides whether arithmetic on the value may give a whole number again; a double such as 2.0 does
// not count.
bool isIntegerValue(const QVariant& v)
{
    const int t = v.typeId();
    return t == QMetaType::Int || t == QMetaType::UInt || t == QMetaType::LongLong ||
           t == QMetaType::ULongLong || t == QMetaType::Bool;
}

[[noreturn]] void fail(const QString& message)
{
    throw EReportError(message);
}

// Real templates nest a few levels and chain a few dozen terms; deeper ones are refused before
// parsing or evaluating them could exhaust the stack.
constexpr int kMaxExpressionDepth = 100;
// A display format's width or precision beyond any page line.
constexpr int kMaxFormatWidth = 255;

// A whole number for formats and functions that need one; refused beyond the 64-bit range.
qint64 wholeNumber(double d)
{
    // The comparison is negated so that NaN is refused too: every comparison with NaN is false.
    // The limit lies just under 2^63, which keeps the cast below defined.
    if (!(std::abs(d) < 9.2e18))
        fail(QStringLiteral("Die Zahl %1 ist zu groß").arg(d));
    // The cast cuts towards zero: 2.9 gives 2 and -2.9 gives -2.
    return qint64(d);
}

// A position or count: beyond the range it is as good as the largest one.
qint64 clampedCount(double d)
{
    // NaN has no place in a range and casting it to an integer is undefined, so it counts as 0.
    if (std::isnan(d))
        return 0;
    return qint64(qBound(-9.0e18, d, 9.0e18));
}

} // namespace

// NULL and blank text count as 0 and dates as their TDateTime number. Other text must be a number,
// or the call throws.
double ReportValueToFloat(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return 0;
    if (isDateValue(value))
        return VariantToDateTime(value);
    if (isNumberValue(value))
        return value.toDouble();
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return 0;
    double d = 0;
    if (TryStrToFloat(text, d))
        return d;
    // Second attempt with Qt's own reading, which takes a decimal point whatever the locale. It
    // runs after TryStrToFloat, so that reading wins where both would accept the text.
    bool ok = false;
    d = text.toDouble(&ok);
    if (ok)
        return d;
    fail(QStringLiteral("\"%1\" ist keine gültige Zahl").arg(text));
}

// Unlike ReportValueToFloat this does not throw for text that is no number: "abc" is false. NULL
// is false, and "true" in any case, "X" and "x" are true.
bool ReportValueToBool(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return false;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (isNumberValue(value))
        return value.toDouble() != 0;
    const QString text = value.toString().trimmed();
    if (text.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0 || text == QStringLiteral("X") ||
        text == QStringLiteral("x"))
        return true;
    // Other text is true when it reads as a number other than zero: "2" is true, "0" is false.
    double d = 0;
    return TryStrToFloat(text, d) && d != 0;
}

// NULL gives an empty text, so it adds nothing when joined to other text. Whole numbers take the
// default branch.
QString ReportValueToText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::QDate:
        return DateToStr(FromQDate(value.toDate()));
    case QMetaType::QDateTime:
        return DateTimeToStr(FromQDateTime(value.toDateTime()));
    case QMetaType::QTime:
        return TimeToStr(FromQTime(value.toTime()));
    case QMetaType::Double:
    case QMetaType::Float:
        return FloatToStr(value.toDouble());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return value.toString();
    }
}

// Every placeholder formats the same single value, so "%d / %d" prints it twice. Text around the
// placeholders is copied, and "%%" gives one percent sign.
QString ReportFormatPrintf(const QString& format, const QVariant& value)
{
    QString out;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c != QLatin1Char('%')) {
            out += c;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == QLatin1Char('%')) {
            out += c;
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        bool left = false, zero = false;
        // Flags may come in any order or repeat. With both set, "-" wins, because the padding
        // below tests left first.
        while (j < format.size() && (format[j] == QLatin1Char('-') || format[j] == QLatin1Char('0'))) {
            (format[j] == QLatin1Char('-') ? left : zero) = true;
            ++j;
        }
        // Reads digits at j and moves j past them; without digits the result is 0, so "%.f" means
        // precision 0. The limit is checked after each digit, so n stays far from overflowing.
        auto readNumber = [&] {
            int n = 0;
            while (j < format.size() && format[j].isDigit()) {
                n = n * 10 + format[j++].digitValue();
                if (n > kMaxFormatWidth)
                    fail(QStringLiteral("Ungültiges Format \"%1\": Breite und Genauigkeit höchstens %2")
                             .arg(format)
                             .arg(kMaxFormatWidth));
            }
            return n;
        };
        const int width = readNumber();
        // -1 means no precision was given, which the conversions below tell apart from an explicit
        // 0.
        int precision = -1;
        if (j < format.size() && format[j] == QLatin1Char('.')) {
            ++j;
            precision = readNumber();
        }
        if (j >= format.size())
            fail(QStringLiteral("Ungültiges Format \"%1\"").arg(format));
        const QChar conv = format[j].toLower();
        QString piece;
        // A text conversion skips the number, since ordinary text would make ReportValueToFloat
        // throw.
        const double d = conv == QLatin1Char('s') ? 0 : ReportValueToFloat(value);
        switch (conv.unicode()) {
        case 'd':
            // The fraction is cut, not rounded: 3.9 prints as 3.
            piece = QString::number(wholeNumber(std::trunc(d)));
            if (precision > 0) {
                // For whole numbers the precision is a minimum digit count that leaves out the
                // sign: "%.4d" with -7 gives "-0007".
                const bool neg = piece.startsWith(QLatin1Char('-'));
                QString digits = neg ? piece.mid(1) : piece;
                digits = digits.rightJustified(precision, QLatin1Char('0'));
                piece = neg ? QLatin1Char('-') + digits : digits;
            }
            break;
        case 'f':
            piece = FormatFloat(
                QStringLiteral("0.") + QString(precision < 0 ? 2 : precision, QLatin1Char('0')), d);
            // With precision 0 the pattern built above ends in its decimal point, so the result is
            // replaced using a plain "0".
            if (precision == 0)
                piece = FormatFloat(QStringLiteral("0"), d);
            break;
        case 'n':
            piece = FormatFloat(precision == 0 ? QStringLiteral("#,##0")
                                               : QStringLiteral("#,##0.") +
                                                     QString(precision < 0 ? 2 : precision, QLatin1Char('0')),
                                d);
            break;
        case 'e':
            // QString::number writes a decimal point; the output uses a comma.
            piece = QString::number(d, 'E', precision < 0 ? 15 : precision)
                        .replace(QLatin1Char('.'), QLatin1Char(','));
            break;
        case 'g':
            piece = FloatToStr(d);
            break;
        case 'x':
            piece = QString::number(wholeNumber(d), 16).toUpper();
            break;
        case 's':
            piece = ReportValueToText(value);
            // For text the precision is the longest length kept: "%.3s" turns "Kassel" into "Kas".
            if (precision >= 0)
                piece = piece.left(precision);
            break;
        default:
            fail(QStringLiteral("Ungültiges Format \"%1\"").arg(format));
        }
        // The width is a minimum; a longer piece is left whole.
        if (piece.size() < width) {
            if (left)
                piece = piece.leftJustified(width, QLatin1Char(' '));
            else if (zero && conv != QLatin1Char('s')) {
                // Zeros go between sign and digits. "%05d" with -42 pads "42" to four places and
                // gives "-0042"; padding the whole piece would put zeros before the minus.
                const bool neg = piece.startsWith(QLatin1Char('-'));
                QString digits = neg ? piece.mid(1) : piece;
                digits = digits.rightJustified(width - (neg ? 1 : 0), QLatin1Char('0'));
                piece = neg ? QLatin1Char('-') + digits : digits;
            } else
                piece = piece.rightJustified(width, QLatin1Char(' '));
        }
        out += piece;
        // j is on the conversion letter, and the loop's own increment steps past it.
        i = j;
    }
    return out;
}

// NULL gives an empty text for every kind of format, so an absent amount or date prints as blank
// and not as zero.
QString ReportFormatValue(const QVariant& value, const TDisplayFormat& format)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (format.Kind) {
    case TDisplayFormat::fkNumeric: {
        if (format.Format.isEmpty())
            return ReportValueToText(value);
        // A text that is no number shows as it is, so one memo can mix texts and amounts.
        if (!isNumberValue(value) && !isDateValue(value)) {
            double d = 0;
            if (!TryStrToFloat(value.toString().trimmed(), d))
                return ReportValueToText(value);
        }
        // A percent sign selects the printf style; any other pattern goes to FormatFloat.
        if (format.Format.contains(QLatin1Char('%')))
            return ReportFormatPrintf(format.Format, value);
        return FormatFloat(format.Format, ReportValueToFloat(value));
    }
    case TDisplayFormat::fkDateTime: {
        TDateTime dt = 0;
        if (isDateValue(value) || isNumberValue(value))
            dt = VariantToDateTime(value);
        else if (!TryStrToDateTime(value.toString(), dt))
            dt = VariantToDateTime(value);
        return FormatDateTime(format.Format.isEmpty() ? QStringLiteral("dd.mm.yyyy") : format.Format, dt);
    }
    case TDisplayFormat::fkText:
        break;
    }
    return ReportValueToText(value);
}

// ---------------------------------------------------------------------------------------------
// Parser

class TExprParser
{
public:
    // Both arguments are held by reference and must outlive the parser.
    TExprParser(const QString& text, TReportExpression& expr) : m_text(text), m_expr(expr) {}

    // Parses the whole text and refuses leftovers: "1 2" fails at position 3. From loosest to
    // tightest the levels are OR, AND, NOT, one comparison, plus and minus, then times, divide,
    // DIV and MOD, then signs, then single operands.
    std::unique_ptr<Node> parseAll()
    {
        skipBlanks();
        if (atEnd())
            error(QStringLiteral("Leerer Ausdruck"));
        auto node = parseOr();
        skipBlanks();
        if (!atEnd())
            error(QStringLiteral("Unerwartetes Zeichen \"%1\"").arg(m_text[m_pos]));
        return node;
    }

private:
    const QString& m_text;
    // Filled during parsing with the aggregates and the total pages flag, besides the tree that
    // parseAll returns.
    TReportExpression& m_expr;
    qsizetype m_pos = 0;
    int m_depth = 0;

    // Counts the parser's own nesting (brackets, arguments, signs, "not") while it lasts.
    class Nesting
    {
    public:
        // The initializer raises the parser's counter and binds the member to that same counter,
        // so the destructor can lower it again on a return or an exception.
        explicit Nesting(int& depth) : m_depth(++depth)
        {
            if (depth > kMaxExpressionDepth)
                tooDeep();
        }
        ~Nesting() { --m_depth; }
        // A copy would lower the counter twice.
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;

    private:
        int& m_depth;
    };

    [[noreturn]] static void tooDeep()
    {
        fail(QStringLiteral("Der Ausdruck ist zu tief geschachtelt oder zu lang (höchstens %1 Ebenen)")
                 .arg(kMaxExpressionDepth));
    }

    // Every node built from others grows the tree; evaluating and freeing it recurse that deep.
    static std::unique_ptr<Node> grown(std::unique_ptr<Node> n)
    {
        // The children are complete by now and carry their own heights, so one level is enough to
        // look at.
        int height = 0;
        for (const auto& a : n->args)
            height = qMax(height, a->height);
        n->height = height + 1;
        // Catches long chains that Nesting does not see, because they are parsed in a loop. In
        // "1+1+1..." each term adds one level on the left: 100 terms reach height 100 and pass,
        // the 101st is refused.
        if (n->height > kMaxExpressionDepth)
            tooDeep();
        return n;
    }

    // Reports where the parser stands, counted from 1. After a bad number that is the place behind
    // it.
    [[noreturn]] void error(const QString& what) const
    {
        fail(QStringLiteral("Syntaxfehler an Position %1: %2").arg(m_pos + 1).arg(what));
    }
    bool atEnd() const { return m_pos >= m_text.size(); }
    // Past the end this gives a null character, so callers can compare without checking the length
    // first.
    QChar peek(qsizetype ahead = 0) const
    {
        return m_pos + ahead < m_text.size() ? m_text[m_pos + ahead] : QChar();
    }
    void skipBlanks()
    {
        while (!atEnd() && m_text[m_pos].isSpace())
            ++m_pos;
    }
    // Blanks are skipped even when the character does not match, which leaves m_pos on the next
    // visible character.
    bool takeChar(char c)
    {
        skipBlanks();
        if (peek() == QLatin1Char(c)) {
            ++m_pos;
            return true;
        }
        return false;
    }
    bool takeText(const char* op)
    {
        skipBlanks();
        const QString s = QString::fromLatin1(op);
        if (m_text.mid(m_pos, s.size()) == s) {
            m_pos += s.size();
            return true;
        }
        return false;
    }
    // A keyword operator (AND, OR, NOT, DIV, MOD) not followed by an identifier character.
    bool takeWord(const char* word)
    {
        skipBlanks();
        const QString w = QString::fromLatin1(word);
        if (m_text.mid(m_pos, w.size()).compare(w, Qt::CaseInsensitive) != 0)
            return false;
        // Keeps a name that begins with a keyword whole: "notes" is a name, not NOT followed by
        // "es".
        if (m_pos + w.size() < m_text.size() && isIdentChar(m_text[m_pos + w.size()]))
            return false;
        m_pos += w.size();
        return true;
    }

    // Takes over both operands. The operator text must match what evaluate and binaryOp compare
    // with, so keyword operators are passed in upper case.
    static std::unique_ptr<Node> binary(const QString& op, std::unique_ptr<Node> l, std::unique_ptr<Node> r)
    {
        auto n = std::make_unique<Node>();
        n->kind = Kind::Binary;
        n->name = op;
        n->args.push_back(std::move(l));
        n->args.push_back(std::move(r));
        return grown(std::move(n));
    }

    std::unique_ptr<Node> parseOr()
    {
        // Each bracket or argument comes back through here and costs one level. The outermost call
        // takes the first, which leaves 99 for nested brackets.
        const Nesting nesting(m_depth);
        auto left = parseAnd();
        while (takeWord("or"))
            left = binary(QStringLiteral("OR"), std::move(left), parseAnd());
        return left;
    }
    std::unique_ptr<Node> parseAnd()
    {
        auto left = parseNot();
        while (takeWord("and"))
            left = binary(QStringLiteral("AND"), std::move(left), parseNot());
        return left;
    }
    // NOT binds looser than a comparison: "not a = b" means not (a = b). The recursion also
    // accepts "not not a".
    std::unique_ptr<Node> parseNot()
    {
        if (takeWord("not")) {
            const Nesting nesting(m_depth);
            auto n = std::make_unique<Node>();
            n->kind = Kind::Not;
            n->args.push_back(parseNot());
            return grown(std::move(n));
        }
        return parseCompare();
    }
    std::unique_ptr<Node> parseCompare()
    {
        auto left = parseAdd();
        // Longer operators come first; otherwise "<=" would be taken as "<" and the "=" would fail
        // as an operand. One comparison is read per level, so "a < b < c" is refused at the second
        // "<" unless brackets are used.
        static const char* const ops[] = {"<>", "<=", ">=", "=", "<", ">"};
        for (const char* op : ops)
            if (takeText(op))
                return binary(QString::fromLatin1(op), std::move(left), parseAdd());
        return left;
    }
    std::unique_ptr<Node> parseAdd()
    {
        // The loop groups from the left: 10 - 3 - 2 is (10 - 3) - 2 = 5.
        auto left = parseMul();
        for (;;) {
            if (takeChar('+'))
                left = binary(QStringLiteral("+"), std::move(left), parseMul());
            else if (takeChar('-'))
                left = binary(QStringLiteral("-"), std::move(left), parseMul());
            else
                return left;
        }
    }
    std::unique_ptr<Node> parseMul()
    {
        // These four operators rank equally and also group from the left: 7 div 2 * 2 is 3 * 2 =
        // 6.
        auto left = parseUnary();
        for (;;) {
            if (takeChar('*'))
                left = binary(QStringLiteral("*"), std::move(left), parseUnary());
            else if (takeChar('/'))
                left = binary(QStringLiteral("/"), std::move(left), parseUnary());
            else if (takeWord("div"))
                left = binary(QStringLiteral("DIV"), std::move(left), parseUnary());
            else if (takeWord("mod"))
                left = binary(QStringLiteral("MOD"), std::move(left), parseUnary());
            else
                return left;
        }
    }
    std::unique_ptr<Node> parseUnary()
    {
        // A sign binds tighter than multiplication and may follow an operator, as in 2 * -3. The
        // recursion accepts several signs in a row.
        if (takeChar('-')) {
            const Nesting nesting(m_depth);
            auto n = std::make_unique<Node>();
            n->kind = Kind::Neg;
            n->args.push_back(parseUnary());
            return grown(std::move(n));
        }
        // Plus adds no node and leaves its operand as it is: +'5' stays text, while -'5' becomes
        // the number -5. It still counts as nesting because it recurses.
        if (takeChar('+')) {
            const Nesting nesting(m_depth);
            return parseUnary();
        }
        return parsePrimary();
    }

    QString parseQuoted(QChar quote)
    {
        // m_pos is on the opening quote; a doubled quote stands for itself.
        ++m_pos;
        QString s;
        for (;;) {
            if (atEnd())
                error(QStringLiteral("Fehlendes Anführungszeichen"));
            const QChar c = m_text[m_pos++];
            if (c == quote) {
                // m_pos is already behind the quote, so the next character tells a doubled quote
                // from the end: 'It''s' gives It's.
                if (peek() == quote) {
                    s += quote;
                    ++m_pos;
                    continue;
                }
                return s;
            }
            s += c;
        }
    }

    QString parseIdent()
    {
        skipBlanks();
        if (!isIdentStart(peek()))
            error(QStringLiteral("Name erwartet"));
        const qsizetype start = m_pos;
        while (!atEnd() && (isIdentChar(m_text[m_pos])))
            ++m_pos;
        return m_text.mid(start, m_pos - start);
    }

    std::unique_ptr<Node> nameReference(const QString& name)
    {
        // A data field: Name."Field" (also Name.Field).
        auto n = std::make_unique<Node>();
        // One dot is taken; a second one is left for the callers, which refuse it. The quoted form
        // admits field names that parseIdent would not, such as those with blanks.
        if (peek() == QLatin1Char('.')) {
            ++m_pos;
            n->kind = Kind::Field;
            n->name = name;
            if (peek() == QLatin1Char('"'))
                n->field = parseQuoted(QLatin1Char('"'));
            else
                n->field = parseIdent();
            return n;
        }
        n->kind = Kind::Variable;
        n->name = name;
        // Noted while parsing, in any letter case, so the flag is set even if evaluation would
        // skip this branch.
        const QString upper = name.toUpper();
        if (upper == QStringLiteral("TOTALPAGES") || upper == QStringLiteral("TOTALPAGES#"))
            m_expr.m_usesTotalPages = true;
        return n;
    }

    std::unique_ptr<Node> parsePrimary()
    {
        skipBlanks();
        if (atEnd())
            error(QStringLiteral("Ausdruck unvollständig"));
        const QChar c = peek();
        if (c == QLatin1Char('(')) {
            ++m_pos;
            // Brackets start again at the loosest level, so any expression may stand inside.
            auto inner = parseOr();
            if (!takeChar(')'))
                error(QStringLiteral("\")\" erwartet"));
            return inner;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            auto n = std::make_unique<Node>();
            n->value = parseQuoted(c);
            return n;
        }
        if (c.isDigit()) {
            const qsizetype start = m_pos;
            bool isFloat = false;
            // Digits and dots are gathered first and checked afterwards, so "1.2.3" is refused as
            // a whole. A dot makes the literal a double; without one it is a 64-bit integer, and
            // one too large for that is refused too.
            while (!atEnd() && (m_text[m_pos].isDigit() || m_text[m_pos] == QLatin1Char('.'))) {
                isFloat |= m_text[m_pos] == QLatin1Char('.');
                ++m_pos;
            }
            const QString digits = m_text.mid(start, m_pos - start);
            auto n = std::make_unique<Node>();
            bool ok = false;
            if (isFloat)
                n->value = digits.toDouble(&ok);
            else
                n->value = digits.toLongLong(&ok);
            if (!ok)
                error(QStringLiteral("Ungültige Zahl \"%1\"").arg(digits));
            return n;
        }
        // An operand is expected here, so "<" opens a bracketed name and is no comparison. <Name>
        // and <Set."Field"> mean the same as without the angle brackets; a call does not fit
        // inside.
        if (c == QLatin1Char('<')) {
            ++m_pos;
            skipBlanks();
            const QString name = parseIdent();
            auto n = nameReference(name);
            skipBlanks();
            if (peek() != QLatin1Char('>'))
                error(QStringLiteral("\">\" erwartet"));
            ++m_pos;
            return n;
        }
        if (isIdentStart(c)) {
            const QString name = parseIdent();
            // Tested before calls and names, so a bare true or false is a constant and cannot name
            // a variable or function.
            if (name.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0 ||
                name.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0) {
                auto n = std::make_unique<Node>();
                n->value = name.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
                return n;
            }
            // Blanks may stand between a name and its opening bracket or dot.
            skipBlanks();
            if (peek() == QLatin1Char('('))
                return parseCall(name);
            return nameReference(name);
        }
        error(QStringLiteral("Unerwartetes Zeichen \"%1\"").arg(c));
    }

    // Expects m_pos on the opening bracket. The five aggregate names are reserved in any letter
    // case: a call to one does not reach CallFunction.
    std::unique_ptr<Node> parseCall(const QString& name)
    {
        ++m_pos; // (
        std::vector<std::unique_ptr<Node>> args;
        const QString upper = name.toUpper();
        const bool aggregate = upper == QStringLiteral("SUM") || upper == QStringLiteral("COUNT") ||
                               upper == QStringLiteral("AVG") || upper == QStringLiteral("MIN") ||
                               upper == QStringLiteral("MAX");
        // An empty argument list is tested first, because parseOr would fail on the closing
        // bracket.
        if (!takeChar(')')) {
            do
                args.push_back(parseOr());
            while (takeChar(','));
            if (!takeChar(')'))
                error(QStringLiteral("\")\" erwartet"));
        }
        auto n = std::make_unique<Node>();
        if (!aggregate) {
            n->kind = Kind::Call;
            n->name = upper;
            n->field = name;
            n->args = std::move(args);
            return grown(std::move(n));
        }
        // SUM(expr[, Band]), COUNT([Band]): the band is a plain name.
        TReportExpression::TAggregate agg;
        agg.Function = upper;
        const bool isCount = upper == QStringLiteral("COUNT");
        // The band follows the expression, and COUNT has no expression. In SUM(Price, Detail)
        // bandArg is 1 and args[1] names the band; in COUNT(Detail) it is 0. At most bandArg + 1
        // arguments are allowed.
        const size_t bandArg = isCount ? 0 : 1;
        if (!isCount && args.empty())
            error(QStringLiteral("%1 braucht einen Ausdruck").arg(upper));
        if (args.size() > bandArg + 1)
            error(QStringLiteral("Zu viele Argumente für %1").arg(upper));
        if (args.size() == bandArg + 1) {
            const Node& band = *args[bandArg];
            // The band was parsed like any expression, so a plain name arrives as a Variable node.
            // Quoted text or a data field is refused.
            if (band.kind != Kind::Variable)
                error(QStringLiteral("Bandname erwartet in %1").arg(upper));
            agg.Band = band.name;
        }
        agg.HasArgument = !isCount;
        n->kind = Kind::Aggregate;
        // Taken before the lists grow, so it is the position this aggregate gets. An aggregate
        // inside the argument was parsed earlier and has a lower index.
        n->aggregate = int(m_expr.m_aggregates.size());
        if (!isCount)
            n->args.push_back(std::move(args[0]));
        m_expr.m_aggregates.push_back(agg);
        // Both lists grow together so that one index fits both. The pointer does not own its node;
        // it stays valid because moving the unique_ptr leaves the node in place. COUNT stores
        // null.
        m_expr.m_aggregateArgs.push_back(isCount ? nullptr : n->args[0].get());
        return grown(std::move(n));
    }
};

// ---------------------------------------------------------------------------------------------
// Evaluation

namespace {

QVariant evaluate(const Node& n, TReportExprContext& ctx, const TReportExpression& expr);

// Returns a negative number, zero or a positive number.
int compareValues(const QVariant& a, const QVariant& b)
{
    const bool aNull = !a.isValid() || a.isNull();
    const bool bNull = !b.isValid() || b.isNull();
    // The other side picks the replacement: NULL equals 0 against a number and equals '' against a
    // text. Against a date it acts as empty text and sorts before it. The replacement is not null,
    // so the recursion ends after one step.
    if (aNull || bNull) {
        if (aNull && bNull)
            return 0;
        // NULL compares like an empty text or zero.
        return compareValues(aNull ? (isNumberValue(b) ? QVariant(0) : QVariant(QString())) : a,
                             bNull ? (isNumberValue(a) ? QVariant(0) : QVariant(QString())) : b);
    }
    // Needs a number or date on both sides. Otherwise both are compared as text, so 10 is less
    // than '9', because "1" sorts before "9".
    if ((isNumberValue(a) || isDateValue(a)) && (isNumberValue(b) || isDateValue(b))) {
        const double x = ReportValueToFloat(a), y = ReportValueToFloat(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    return QString::compare(ReportValueToText(a), ReportValueToText(b), Qt::CaseSensitive);
}

QVariant numberResult(double d, bool integral)
{
    // Doubles hold whole numbers exactly up to 2^53, about 9.007e15. Larger results stay doubles
    // rather than claim exact digits.
    if (integral && std::abs(d) < 9.0e15)
        return QVariant(qlonglong(d));
    return QVariant(d);
}

// Handles every operator except AND and OR, which evaluate settles itself.
QVariant binaryOp(const QString& op, const QVariant& a, const QVariant& b)
{
    if (op == QStringLiteral("="))
        return compareValues(a, b) == 0;
    if (op == QStringLiteral("<>"))
        return compareValues(a, b) != 0;
    if (op == QStringLiteral("<"))
        return compareValues(a, b) < 0;
    if (op == QStringLiteral(">"))
        return compareValues(a, b) > 0;
    if (op == QStringLiteral("<="))
        return compareValues(a, b) <= 0;
    if (op == QStringLiteral(">="))
        return compareValues(a, b) >= 0;
    // Text on either side makes plus join: '1' + 2 gives "12". This comes before the conversion to
    // numbers, which would throw for 'Nr. ' + 5. Other arithmetic converts the text, so '3' * 2 is
    // 6.
    const bool textual = a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString;
    if (op == QStringLiteral("+") && textual)
        return ReportValueToText(a) + ReportValueToText(b);
    const bool integral = isIntegerValue(a) && isIntegerValue(b);
    const double x = ReportValueToFloat(a), y = ReportValueToFloat(b);
    if (op == QStringLiteral("+")) {
        // A date on the left plus a number stays a date.
        if (isDateValue(a) && !isDateValue(b))
            return DateTimeToVariant(x + y);
        return numberResult(x + y, integral);
    }
    if (op == QStringLiteral("-")) {
        // A date minus a number is a date; the difference of two dates is a plain number.
        if (isDateValue(a) && !isDateValue(b))
            return DateTimeToVariant(x - y);
        return numberResult(x - y, integral);
    }
    if (op == QStringLiteral("*"))
        return numberResult(x * y, integral);
    // A NULL or blank divisor was converted to 0 and is refused here as well.
    if (y == 0 && (op == QStringLiteral("/") || op == QStringLiteral("DIV") || op == QStringLiteral("MOD")))
        fail(QStringLiteral("Division durch Null"));
    // The result is a double even for whole operands that divide evenly.
    if (op == QStringLiteral("/"))
        return x / y;
    // Cut towards zero: -7 div 2 is -3.
    if (op == QStringLiteral("DIV"))
        return qlonglong(wholeNumber(std::trunc(x / y)));
    // Both sides lose their fractions first: 7.9 mod 3.2 is 7 mod 3 = 1. The sign follows the left
    // side, so -7 mod 3 is -1. A divisor between -1 and 1 becomes 0, fmod then gives NaN, and
    // wholeNumber refuses it.
    if (op == QStringLiteral("MOD"))
        return qlonglong(wholeNumber(std::fmod(std::trunc(x), std::trunc(y))));
    fail(QStringLiteral("Unbekannter Operator \"%1\"").arg(op));
}

void checkArgs(const Node& n, size_t min, size_t max)
{
    if (n.args.size() < min || n.args.size() > max)
        fail(QStringLiteral("Falsche Anzahl von Argumenten für %1").arg(n.field));
}

// handled tells an unknown name from a built-in whose result is empty. evaluate asks here first,
// so a built-in wins over a context function of the same name.
QVariant callBuiltIn(const Node& n, TReportExprContext& ctx, const TReportExpression& expr, bool& handled)
{
    handled = true;
    const QString& f = n.name;
    // Arguments are evaluated when asked for, not in advance.
    auto arg = [&](size_t i) { return evaluate(*n.args[i], ctx, expr); };
    if (f == QStringLiteral("IIF")) {
        checkArgs(n, 3, 3);
        // The branch not chosen is not evaluated, so IIF(n = 0, 0, 10 / n) does not divide by
        // zero.
        return ReportValueToBool(arg(0)) ? arg(1) : arg(2);
    }
    if (f == QStringLiteral("FORMATFLOAT")) {
        checkArgs(n, 2, 2);
        return FormatFloat(ReportValueToText(arg(0)), ReportValueToFloat(arg(1)));
    }
    if (f == QStringLiteral("FORMATDATETIME")) {
        checkArgs(n, 2, 2);
        // The pattern is the first argument and the value the second. An empty pattern falls back
        // to the default date format of ReportFormatValue.
        return ReportFormatValue(arg(1), {TDisplayFormat::fkDateTime, ReportValueToText(arg(0))});
    }
    if (f == QStringLiteral("FORMAT")) {
        checkArgs(n, 2, 2);
        return ReportFormatPrintf(ReportValueToText(arg(0)), arg(1));
    }
    if (f == QStringLiteral("DATETOSTR")) {
        checkArgs(n, 1, 1);
        return DateToStr(VariantToDateTime(arg(0)));
    }
    if (f == QStringLiteral("TIMETOSTR")) {
        checkArgs(n, 1, 1);
        return TimeToStr(VariantToDateTime(arg(0)));
    }
    if (f == QStringLiteral("INTTOSTR") || f == QStringLiteral("FLOATTOSTR") ||
        f == QStringLiteral("VARTOSTR")) {
        checkArgs(n, 1, 1);
        const QVariant v = arg(0);
        if (f == QStringLiteral("INTTOSTR"))
            return QString::number(wholeNumber(ReportValueToFloat(v)));
        if (f == QStringLiteral("FLOATTOSTR"))
            return FloatToStr(ReportValueToFloat(v));
        return ReportValueToText(v);
    }
    if (f == QStringLiteral("TRIM")) {
        checkArgs(n, 1, 1);
        return ReportValueToText(arg(0)).trimmed();
    }
    if (f == QStringLiteral("UPPERCASE")) {
        checkArgs(n, 1, 1);
        return ReportValueToText(arg(0)).toUpper();
    }
    if (f == QStringLiteral("LOWERCASE")) {
        checkArgs(n, 1, 1);
        return ReportValueToText(arg(0)).toLower();
    }
    if (f == QStringLiteral("LENGTH")) {
        checkArgs(n, 1, 1);
        return qlonglong(ReportValueToText(arg(0)).size());
    }
    if (f == QStringLiteral("COPY")) {
        checkArgs(n, 3, 3);
        // Positions count from 1: COPY('Report', 3, 2) becomes mid(2, 2) and gives "po". A start
        // below 1 counts as 1, a negative count as 0, and a count past the end gives the rest.
        const qint64 from = clampedCount(ReportValueToFloat(arg(1)));
        const qint64 count = clampedCount(ReportValueToFloat(arg(2)));
        return ReportValueToText(arg(0)).mid(qMax<qint64>(from, 1) - 1, qMax<qint64>(count, 0));
    }
    if (f == QStringLiteral("ROUND")) {
        checkArgs(n, 1, 1);
        // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
        return qlonglong(wholeNumber(std::round(ReportValueToFloat(arg(0)))));
    }
    handled = false;
    return {};
}

// Recurses once per tree level, which the parser has limited to kMaxExpressionDepth.
QVariant evaluate(const Node& n, TReportExprContext& ctx, const TReportExpression& expr)
{
    switch (n.kind) {
    case Kind::Literal:
        return n.value;
    case Kind::Variable:
        return ctx.Variable(n.name);
    case Kind::Field:
        return ctx.FieldValue(n.name, n.field);
    case Kind::Neg: {
        const QVariant v = evaluate(*n.args[0], ctx, expr);
        // Negating a whole number keeps it whole; text and dates become doubles.
        return numberResult(-ReportValueToFloat(v), isIntegerValue(v));
    }
    case Kind::Not:
        return !ReportValueToBool(evaluate(*n.args[0], ctx, expr));
    case Kind::Binary: {
        const QVariant a = evaluate(*n.args[0], ctx, expr);
        // The right side is evaluated only when the left one leaves the result open, so a test on
        // the left can guard a division on the right. The operators further down evaluate both
        // sides.
        if (n.name == QStringLiteral("AND"))
            return ReportValueToBool(a) && ReportValueToBool(evaluate(*n.args[1], ctx, expr));
        if (n.name == QStringLiteral("OR"))
            return ReportValueToBool(a) || ReportValueToBool(evaluate(*n.args[1], ctx, expr));
        return binaryOp(n.name, a, evaluate(*n.args[1], ctx, expr));
    }
    case Kind::Call: {
        bool handled = false;
        QVariant v = callBuiltIn(n, ctx, expr, handled);
        if (handled)
            return v;
        // callBuiltIn evaluates nothing for a name it does not know, so each argument is evaluated
        // once, from left to right.
        QVariantList args;
        for (const auto& a : n.args)
            args << evaluate(*a, ctx, expr);
        return ctx.CallFunction(n.field, args);
    }
    case Kind::Aggregate:
        // The argument is not evaluated here. The context supplies the result and can get single
        // values through EvaluateAggregateArgument.
        return ctx.AggregateValue(expr, n.aggregate);
    }
    return {};
}

} // namespace

// Returns a complete expression or throws, so a caller never holds one without a root, and
// Evaluate can follow m_root unchecked.
std::shared_ptr<const TReportExpression> TReportExpression::Parse(const QString& text)
{
    std::shared_ptr<TReportExpression> expr(new TReportExpression);
    expr->m_text = text;
    TExprParser parser(text, *expr);
    expr->m_root = parser.parseAll();
    return expr;
}

// Defined here because freeing the tree needs the full Node type, which is declared in this file.
TReportExpression::~TReportExpression() = default;

QVariant TReportExpression::Evaluate(TReportExprContext& context) const
{
    return evaluate(*m_root, context, *this);
}

// The index must be one of this expression's aggregates; it is not checked. COUNT has no argument
// and gives an invalid value.
QVariant TReportExpression::EvaluateAggregateArgument(int index, TReportExprContext& context) const
{
    const Node* arg = m_aggregateArgs[size_t(index)];
    return arg ? evaluate(*arg, context, *this) : QVariant();
}

// "Sum: [Total] EUR" gives three parts: the text "Sum: ", the expression Total and the text "
// EUR". A null expression marks a literal part, and empty literals are left out.
std::vector<TReportTextPart> ParseReportText(const QString& text)
{
    std::vector<TReportTextPart> parts;
    QString literal;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        // Outside an expression a "]" has no meaning and is copied as text.
        if (c != QLatin1Char('[')) {
            literal += c;
            ++i;
            continue;
        }
        // Find the matching "]", skipping quoted texts and nested brackets.
        qsizetype j = i + 1;
        int depth = 1;
        QChar quote;
        for (; j < text.size(); ++j) {
            const QChar d = text[j];
            if (!quote.isNull()) {
                // A doubled quote closes and reopens the text at once, so it needs no case of its
                // own. The other kind of quote inside is plain text.
                if (d == quote)
                    quote = QChar();
                continue;
            }
            if (d == QLatin1Char('\'') || d == QLatin1Char('"'))
                quote = d;
            else if (d == QLatin1Char('['))
                ++depth;
            else if (d == QLatin1Char(']') && --depth == 0)
                break;
        }
        // Reached for a missing "]" and also for an unclosed quote, which hides the brackets after
        // it.
        if (j >= text.size())
            fail(QStringLiteral("Fehlende schließende Klammer \"]\""));
        if (!literal.isEmpty())
            parts.push_back({literal, nullptr});
        literal.clear();
        // Passes what lies between the brackets, so error positions count from there. An empty
        // pair is refused as an empty expression.
        parts.push_back({QString(), TReportExpression::Parse(text.mid(i + 1, j - i - 1))});
        i = j + 1;
    }
    if (!literal.isEmpty())
        parts.push_back({literal, nullptr});
    return parts;
}

// Prepares text so that ParseReportText and evaluation give it back unchanged. Each bracket
// becomes an expression holding that bracket in quotes, where the splitter does not count it:
// "a[1]" becomes "a['[']1[']']".
QString ReportLiteralText(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        if (c == QLatin1Char('['))
            out += QStringLiteral("['[']");
        else if (c == QLatin1Char(']'))
            out += QStringLiteral("[']']");
        else
            out += c;
    }
    return out;
}
