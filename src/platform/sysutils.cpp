/*
 * Turns numbers into text and text into numbers, independent of the machine's locale.
 * Floating-point output goes through a decimal digit string: ToDecimal takes it from the double,
 * RoundAt shortens it, and FormatFloat or FloatToStr lays it out. FormatFloat first chooses a
 * section of the pattern, which ScanSection measures and ApplySection fills in. For input the Try
 * functions do the parsing and write their result only on success; the others wrap them and either
 * throw EConvertError or return a default.
 */
#include "platform/sysutils.h"

#include "platform/exceptions.h"

#include <QStringList>

#include <charconv>
#include <climits>
#include <cmath>
#include <string>

namespace {

// A non-negative decimal number: value = 0.<digits> * 10^point. No leading or trailing
// zeros in digits; empty digits means zero.
struct Decimal
{
    std::string digits;
    // 12.5 is digits "125" with point 2; 0.05 is digits "5" with point -1.
    int point = 0;
};

// The sign is dropped, so callers look at the value for it. The value must be finite, since the
// search for 'e' relies on an exponent being there. 1234.5 is written as 1.2345e+03 and gives
// digits "12345" with point 4.
Decimal ToDecimal(double value)
{
    Decimal d;
    const double a = std::fabs(value);
    if (a == 0)
        return d;
    // The shortest text that reads back as the same double is the value the user sees,
    // so rounding works on it rather than on the binary fraction.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
    const std::string_view s(buf, size_t(res.ptr - buf));
    const size_t e = s.find('e');
    for (size_t i = 0; i < e; ++i)
        if (s[i] >= '0' && s[i] <= '9')
            d.digits += s[i];
    int exponent = 0;
    // from_chars accepts a minus but no plus, so a plus is stepped over.
    std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), exponent);
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    // The scientific form has one digit before its point, a Decimal has none.
    d.point = exponent + 1;
    return d;
}

// Keeps the first `keep` digits, rounding half away from zero.
void RoundAt(Decimal& d, int keep)
{
    if (keep >= int(d.digits.size()))
        return;
    // The value is below a tenth of the last place kept, so it can only round to zero: 0.0004 at
    // two decimals has point -3 and keep -1.
    if (keep < 0) {
        d.digits.clear();
        return;
    }
    const bool up = d.digits[size_t(keep)] >= '5';
    d.digits.resize(size_t(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[size_t(i)] == '9') {
            d.digits[size_t(i)] = '0';
            --i;
        }
        // Every kept digit was a 9, or none was kept. 9.99 at one decimal becomes digits "100"
        // with point 2, that is 10; 0.005 at two decimals has keep 0 and becomes "1" with point
        // -1, that is 0.01.
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            ++d.point;
        } else {
            ++d.digits[size_t(i)];
        }
    }
    // The cut or the carry may leave zeros at the end. Dropping them restores the form Decimal
    // requires, and callers recognise zero by the empty string.
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
}

// Empty for values below 1, where point is 0 or less. Places beyond the stored digits are zeros:
// 1200 is "12" with point 4.
QString IntegerDigits(const Decimal& d)
{
    QString s;
    for (int i = 0; i < d.point; ++i)
        s += QLatin1Char(i < int(d.digits.size()) ? d.digits[size_t(i)] : '0');
    return s;
}

QChar FractionDigit(const Decimal& d, int j) // j = 1 for the first digit after the point
{
    // A negative index is a zero between the point and the first digit: 0.05 has point -1, so j =
    // 1 gives index -1 and j = 2 finds the 5.
    const int idx = d.point + j - 1;
    if (idx >= 0 && idx < int(d.digits.size()))
        return QLatin1Char(d.digits[size_t(idx)]);
    return QLatin1Char('0');
}

// The decimals needed to show every digit: "125" with point 2 needs 1, "5" with point -1 needs 2.
int FractionLength(const Decimal& d)
{
    return d.digits.empty() ? 0 : qMax(0, int(d.digits.size()) - d.point);
}

QString NonFinite(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
}

// Sections split at ";" outside quotes.
QStringList SplitSections(const QString& format)
{
    QStringList sections;
    QString current;
    QChar quote;
    for (const QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char(';')) {
            sections << current;
            current.clear();
            continue;
        }
        // Quotes stay in the section, because ScanSection and ApplySection track them again.
        current += c;
    }
    // Added even when empty, so the list has at least one entry and FormatFloat can read the first
    // unchecked.
    sections << current;
    return sections;
}

// What the placeholders of one section ask for. "#,##0.00" gives intPlaces 4, decimals 2, minInt
// 1, minDecimals 2 and thousands set.
struct Layout
{
    int intPlaces = 0;   // digit placeholders before the decimal point
    int decimals = 0;    // digit placeholders after it
    int minInt = 0;      // integer digits always shown ("0" placeholders)
    int minDecimals = 0; // decimals always shown
    bool thousands = false;
};

Layout ScanSection(const QString& section)
{
    Layout l;
    int digitCount = 0;
    int decimalIndex = -1;
    int firstZero = INT_MAX;
    int lastZero = 0;
    QChar quote;
    for (const QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        switch (c.unicode()) {
        case '"':
        case '\'':
            quote = c;
            break;
        case ',':
            l.thousands = true;
            break;
        case '.':
            // Only the first point divides the section; ApplySection skips later ones too.
            if (decimalIndex < 0)
                decimalIndex = digitCount;
            break;
        case '#':
            ++digitCount;
            break;
        case '0':
            firstZero = qMin(firstZero, digitCount);
            ++digitCount;
            lastZero = digitCount;
            break;
        default:
            break;
        }
    }
    if (decimalIndex < 0)
        decimalIndex = digitCount;
    l.intPlaces = decimalIndex;
    l.decimals = digitCount - decimalIndex;
    // Places from the leftmost "0" to the point are fixed, even a "#" among them: "0##" gives 3.
    l.minInt = firstZero == INT_MAX ? 0 : qMax(0, decimalIndex - firstZero);
    // Likewise up to the rightmost "0" after the point: ".#0" gives 2.
    l.minDecimals = qMax(0, lastZero - decimalIndex);
    return l;
}

// Walks the section once, replacing placeholders and copying literal text. The layout must come
// from this same section, and d must already be rounded to its decimals. With "#,##0.00" and the
// German separators, 1234.5 gives "1." at the first "#", then "234" and ",50".
QString ApplySection(const QString& section, const Layout& l, const Decimal& d, bool minus,
                     QChar decimalSeparator, QChar thousandSeparator)
{
    QString intDigits = IntegerDigits(d);
    // A value below 1 has no integer digits, so the zero of "0.00" comes from here; "#.00" shows
    // 0.5 as ",50".
    if (intDigits.size() < l.minInt)
        intDigits = QString(l.minInt - intDigits.size(), QLatin1Char('0')) + intDigits;
    const int intLen = int(intDigits.size());
    // Decimals beyond the fixed ones appear only if the number has them: "0.##" shows 1.5 as
    // "1,5".
    const int shownDecimals = qMax(l.minDecimals, FractionLength(d));

    QString out;
    // The sign goes before the whole section, literal text included.
    if (minus)
        out += QLatin1Char('-');
    auto emitDigit = [&](int pos) { // pos counts from the right, 1 = units
        out += intDigits.at(intLen - pos);
        // pos - 1 integer digits still follow; a separator belongs where that is a multiple of
        // three.
        if (l.thousands && pos > 1 && (pos - 1) % 3 == 0 && !thousandSeparator.isNull())
            out += thousandSeparator;
    };
    auto emitIntegerOverflow = [&](int fromPos) {
        for (int pos = intLen; pos >= fromPos; --pos)
            emitDigit(pos);
    };

    int placeholder = 0;
    bool pointSeen = false;
    QChar quote;
    for (const QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                out += c;
            continue;
        }
        switch (c.unicode()) {
        case '"':
        case '\'':
            quote = c;
            break;
        case ',':
            break;
        case '.':
            if (!pointSeen) {
                pointSeen = true;
                // With no placeholder before the point, the integer part is printed here: ".00"
                // shows 12.5 as "12,50".
                if (l.intPlaces == 0)
                    emitIntegerOverflow(1);
                if (shownDecimals > 0)
                    out += decimalSeparator;
            }
            break;
        case '#':
        case '0':
            if (placeholder < l.intPlaces) {
                const int pos = l.intPlaces - placeholder;
                // The first placeholder also prints the digits for which the pattern has no place,
                // so "0" shows 123 in full. A placeholder left of the number's first digit prints
                // nothing.
                if (placeholder == 0)
                    emitIntegerOverflow(pos);
                else if (pos <= intLen)
                    emitDigit(pos);
            } else {
                const int j = placeholder - l.intPlaces + 1;
                if (j <= shownDecimals)
                    out += FractionDigit(d, j);
            }
            ++placeholder;
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

[[noreturn]] void InvalidFloat(const QString& text)
{
    throw EConvertError(QStringLiteral("'%1' ist kein gültiger Gleitkommawert").arg(text));
}

[[noreturn]] void InvalidInteger(const QString& text)
{
    throw EConvertError(QStringLiteral("'%1' ist kein gültiger Integerwert").arg(text));
}

} // namespace

const TFormatSettings& DefaultFormatSettings()
{
    // Built once, on the first call; the returned reference stays valid for later calls.
    static const TFormatSettings settings;
    return settings;
}

QString FormatFloat(const QString& format, double value)
{
    return FormatFloat(format, value, DefaultFormatSettings());
}

QString FormatFloat(const QString& format, double value, QChar decimalSeparator, QChar thousandSeparator)
{
    TFormatSettings settings;
    settings.DecimalSeparator = decimalSeparator;
    settings.ThousandSeparator = thousandSeparator;
    return FormatFloat(format, value, settings);
}

QString FormatFloat(const QString& format, double value, const TFormatSettings& settings)
{
    if (!std::isfinite(value))
        return NonFinite(value);
    const QStringList sections = SplitSections(format);
    auto sectionAt = [&](int i) { return i < sections.size() ? sections.at(i) : QString(); };

    // The negative section brings its own marking, so minus stays off for it. Only the fallback to
    // the first section adds a sign: -5 gives "-5" with "0" and "(5)" with "0;(0)".
    QString section = sectionAt(value > 0 ? 0 : value < 0 ? 1 : 2);
    bool minus = false;
    if (section.isEmpty()) {
        section = sections.at(0);
        minus = value < 0;
    }
    // Beyond 18 integer digits the pattern would print invented digits.
    if (section.isEmpty() || std::fabs(value) >= 1e18)
        return FloatToStr(value, settings);

    Layout layout = ScanSection(section);
    Decimal d = ToDecimal(value);
    // keep counts from the first digit, so the integer places are added: 2.675 at two decimals has
    // point 1, keeps 3 digits and becomes 2.68.
    RoundAt(d, d.point + layout.decimals);
    if (d.digits.empty() && value != 0) {
        // Rounded to nothing: shown as zero, never as "-0".
        minus = false;
        const QString zero = sectionAt(2);
        if (!zero.isEmpty()) {
            section = zero;
            // ApplySection needs the layout of the section it walks, so the new section is scanned
            // again.
            layout = ScanSection(section);
        }
    }
    return ApplySection(section, layout, d, minus, settings.DecimalSeparator, settings.ThousandSeparator);
}

QString FloatToStr(double value)
{
    return FloatToStr(value, DefaultFormatSettings());
}

QString FloatToStr(double value, const TFormatSettings& settings)
{
    if (!std::isfinite(value))
        return NonFinite(value);
    constexpr int precision = 15;
    Decimal d = ToDecimal(value);
    // Hides binary remainders: 0.1 + 0.2 has the shortest form 0.30000000000000004 and shows as
    // "0,3".
    RoundAt(d, precision);
    if (d.digits.empty())
        return QStringLiteral("0");
    QString out;
    if (value < 0)
        out += QLatin1Char('-');
    // point is the exponent plus one: 1E15 has point 16 and gets the exponent form, while 0.00001
    // has point -4 and is still written out.
    if (d.point > precision || d.point < -4) {
        out += QLatin1Char(d.digits[0]);
        if (d.digits.size() > 1) {
            out += settings.DecimalSeparator;
            out += QString::fromLatin1(d.digits.data() + 1, qsizetype(d.digits.size() - 1));
        }
        out += QLatin1Char('E') + QString::number(d.point - 1);
        return out;
    }
    // -point zeros stand between the separator and the first digit: 0.05 has point -1 and gets
    // one.
    if (d.point <= 0) {
        out += QLatin1Char('0') + settings.DecimalSeparator + QString(-d.point, QLatin1Char('0')) +
               QString::fromLatin1(d.digits.data(), qsizetype(d.digits.size()));
        return out;
    }
    out += IntegerDigits(d);
    const int fraction = FractionLength(d);
    if (fraction > 0) {
        out += settings.DecimalSeparator;
        for (int j = 1; j <= fraction; ++j)
            out += FractionDigit(d, j);
    }
    return out;
}

bool TryStrToFloat(const QString& text, double& value)
{
    return TryStrToFloat(text, value, DefaultFormatSettings());
}

bool TryStrToFloat(const QString& text, double& value, const TFormatSettings& settings)
{
    const QString s = text.trimmed();
    // The number is rebuilt in the form from_chars reads, with a point as decimal separator.
    std::string ascii;
    qsizetype i = 0;
    const qsizetype n = s.size();
    if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
        // from_chars refuses a leading plus, so only a minus is copied.
        if (s[i] == QLatin1Char('-'))
            ascii += '-';
        ++i;
    }
    int mantissaDigits = 0;
    auto takeDigits = [&]() {
        int count = 0;
        // An explicit range, since isDigit would also accept the digits of other scripts.
        while (i < n && s[i] >= QLatin1Char('0') && s[i] <= QLatin1Char('9')) {
            ascii += char(s[i].unicode());
            ++i;
            ++count;
        }
        return count;
    };
    mantissaDigits += takeDigits();
    if (i < n && s[i] == settings.DecimalSeparator) {
        ascii += '.';
        ++i;
        mantissaDigits += takeDigits();
    }
    // Digits on one side of the separator are enough: ",5" and "5," pass, a lone "," does not.
    if (mantissaDigits == 0)
        return false;
    if (i < n && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
        ascii += 'e';
        ++i;
        if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
            ascii += char(s[i].unicode());
            ++i;
        }
        if (takeDigits() == 0)
            return false;
    }
    // Anything left over rejects the whole text; with the German settings this is where "1.234"
    // fails.
    if (i != n)
        return false;
    double result = 0;
    const auto res = std::from_chars(ascii.data(), ascii.data() + ascii.size(), result);
    // An exponent too large for a double, as in "1E400", fails here and leaves value untouched.
    if (res.ec != std::errc() || !std::isfinite(result))
        return false;
    value = result;
    return true;
}

double StrToFloat(const QString& text)
{
    return StrToFloat(text, DefaultFormatSettings());
}

double StrToFloat(const QString& text, const TFormatSettings& settings)
{
    double value = 0;
    if (!TryStrToFloat(text, value, settings))
        InvalidFloat(text);
    return value;
}

double StrToFloatDef(const QString& text, double defaultValue)
{
    double value = 0;
    return TryStrToFloat(text, value) ? value : defaultValue;
}

bool TryStrToInt64(const QString& text, qint64& value)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    // Blanks are skipped only in front; one at the end fails below as a non-digit.
    while (i < n && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    // The sign comes before the prefix, so "-$10" is -16.
    int base = 10;
    if (i < n && text[i] == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == QLatin1Char('0') &&
               (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    if (i == n)
        return false;
    // Accumulate as a negative number so that the minimum value fits.
    qint64 acc = 0;
    for (; i < n; ++i) {
        const int digit =
            text[i].isDigit() && text[i].unicode() < 128 ? text[i].unicode() - '0'
            : base == 16 && text[i].toLower() >= QLatin1Char('a') && text[i].toLower() <= QLatin1Char('f')
                ? text[i].toLower().unicode() - 'a' + 10
                : -1;
        if (digit < 0)
            return false;
        // Tested before multiplying, as signed overflow is undefined. The division rounds towards
        // zero, so the limit is exact: in base 10, after -922337203685477580 a digit 8 still fits
        // and gives the minimum, a 9 does not.
        if (acc < (LLONG_MIN + digit) / base)
            return false;
        acc = acc * base - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart, so negating it would overflow.
        if (acc == LLONG_MIN)
            return false;
        acc = -acc;
    }
    value = acc;
    return true;
}

bool TryStrToInt(const QString& text, int& value)
{
    qint64 v = 0;
    // Hexadecimal digits are a magnitude, not a bit pattern: "$FFFFFFFF" is 4294967295 and out of
    // range here, not -1.
    if (!TryStrToInt64(text, v) || v < INT_MIN || v > INT_MAX)
        return false;
    value = int(v);
    return true;
}

int StrToInt(const QString& text)
{
    int value = 0;
    if (!TryStrToInt(text, value))
        InvalidInteger(text);
    return value;
}

int StrToIntDef(const QString& text, int defaultValue)
{
    int value = 0;
    return TryStrToInt(text, value) ? value : defaultValue;
}

qint64 StrToInt64(const QString& text)
{
    qint64 value = 0;
    if (!TryStrToInt64(text, value))
        InvalidInteger(text);
    return value;
}

qint64 StrToInt64Def(const QString& text, qint64 defaultValue)
{
    qint64 value = 0;
    return TryStrToInt64(text, value) ? value : defaultValue;
}

QString IntToStr(qint64 value)
{
    return QString::number(value);
}
