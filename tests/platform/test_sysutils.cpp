/*
 * Pins the text conversions of numbers: floating-point values through patterns or a general
 * format, and strings back to floating-point numbers and integers, with German separators unless
 * others are passed in. Most tests walk a table or list of inputs and attach the failing input to
 * the message, so one bad row does not hide the next. Parsing is checked in its throwing, Try and
 * Def forms, which have to agree on what is invalid. A round-trip test ties the float writer to
 * the reader.
 */
#include "platform/exceptions.h"
#include "platform/sysutils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// One table row. Integer constants in the value column compile only because a double holds them
// exactly.
struct FloatCase
{
    const char* format;
    double value;
    const char* expected;
};

// Decodes as UTF-8, which the umlaut in the error messages and the non-ASCII digit among the bad
// integers need.
QString U(const char* s)
{
    return QString::fromUtf8(s);
}

} // namespace

TEST(FormatFloat, GermanPatterns)
{
    // Grouping has to follow rounding: 999.995 first becomes 1000.00 and only then gains its
    // separator, giving "1.000,00". An empty negative section falls back to the first one with a
    // minus sign, and 1e20 is too large for the pattern, so it comes out in exponent form.
    const FloatCase cases[] = {
        // Rounding half away from zero on the value as written, not on its binary form.
        {"0.00", 0.005, "0,01"},
        {"0.00", 2.675, "2,68"},
        {"0.00", 1.005, "1,01"},
        {"0.00", -2.675, "-2,68"},
        {"0.00", 1234.5, "1234,50"},
        {"0.00", -0.001, "0,00"}, // never "-0,00"
        {"0", 2.5, "3"},
        {"0", -2.5, "-3"},
        {"0", 0.4, "0"},
        {"0", 1234, "1234"},
        {"00", 5, "05"},
        {"00", 123, "123"},
        {"000", 7, "007"},
        {"#0.00", 0.5, "0,50"},
        {"#.00", 0.5, ",50"},
        {"#.##", 0, ""},
        {"0.##", 1, "1"},
        {"0.##", 1.5, "1,5"},
        // Thousands grouping wherever the "," stands.
        {"#,##0.00", 1234567.891, "1.234.567,89"},
        {"#,##0.00", 999.995, "1.000,00"},
        {"#,##0.00", -1234.5, "-1.234,50"},
        {"#,##0.00", 0, "0,00"},
        {",#0.00", 1234567, "1.234.567,00"},
        {",0.00 EUR", 1234.5, "1.234,50 EUR"},
        {",0.00 EUR", 0, "0,00 EUR"},
        {"#,##0.00 EUR", 12.3, "12,30 EUR"},
        {"#0.00 EUR", 1234.5, "1234,50 EUR"},
        {"0.00 EUR", 7, "7,00 EUR"},
        {"0' '", 12, "12 "},
        {"\"Summe: \"0.00", 3, "Summe: 3,00"},
        // Sections: positive; negative (no sign added); zero. An empty first section
        // falls back to the general format.
        {";,0", -1234, "1.234"},
        {";,0", 1234, "1234"},
        {";,0", 0, "0"},
        {"00'.';00'.';''", 5, "05."},
        {"00'.';00'.';''", -3, "03."},
        {"00'.';00'.';''", 0, ""},
        {"0.00;(0.00)", -1.5, "(1,50)"},
        {"0.00;;'nichts'", -1.5, "-1,50"},
        {"0;-0;'null'", 0.2, "null"}, // rounds to zero: the zero section
        {"", 1.5, "1,5"},
        {"0.00", 1e20, "1E20"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFloat(U(c.format), c.value), U(c.expected)) << c.format << " with " << c.value;
}

TEST(FormatFloat, PointSeparatorForSqlLiterals)
{
    // The pattern asks for one decimal and allows nine more. 0.1 + 0.2 is slightly above 0.3, but
    // the excess lies beyond the tenth decimal and vanishes; 1e-11 rounds to zero and keeps only
    // the required "0.0".
    const FloatCase cases[] = {
        {"0.0#########", 1, "1.0"},
        {"0.0#########", 2.5, "2.5"},
        {"0.0#########", 0.1 + 0.2, "0.3"},
        {"0.0#########", 1234567.891, "1234567.891"},
        {"0.0#########", -3.25, "-3.25"},
        {"0.0#########", 1.0 / 3, "0.3333333333"},
        {"0.0#########", 1e-11, "0.0"},
        {"0.0#########", 0, "0.0"},
        {"0.00", 10, "10.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFloat(U(c.format), c.value, QLatin1Char('.'), QLatin1Char(',')), U(c.expected))
            << c.format << " with " << c.value;
}

TEST(FormatFloat, NonFiniteValues)
{
    EXPECT_EQ(FormatFloat(QStringLiteral("0.00"), std::numeric_limits<double>::quiet_NaN()),
              QStringLiteral("NAN"));
    EXPECT_EQ(FormatFloat(QStringLiteral("0.00"), -std::numeric_limits<double>::infinity()),
              QStringLiteral("-INF"));
}

TEST(FloatToStr, GeneralFormatWith15Digits)
{
    // The format column is unused here. Fifteen significant digits set the upper limit:
    // 123456789012345 still prints in full, while 1e15 needs sixteen and switches to an exponent.
    // At the lower end the switch lies between 1e-5 and 1e-6.
    const FloatCase cases[] = {
        {"", 1.5, "1,5"},
        {"", 0.1 + 0.2, "0,3"},
        {"", 100, "100"},
        {"", -0.25, "-0,25"},
        {"", 0, "0"},
        {"", 2.675, "2,675"},
        {"", 1.0 / 3, "0,333333333333333"},
        {"", 2.0 / 3, "0,666666666666667"},
        {"", 123456789012345, "123456789012345"},
        {"", 1e15, "1E15"},
        {"", 1e-5, "0,00001"},
        {"", 1e-6, "1E-6"},
        {"", -1.5e-7, "-1,5E-7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStr(c.value), U(c.expected)) << c.value;

    TFormatSettings point;
    point.DecimalSeparator = QLatin1Char('.');
    EXPECT_EQ(FloatToStr(1.5, point), QStringLiteral("1.5"));
}

TEST(StrToFloat, GermanInput)
{
    const struct
    {
        const char* text;
        double expected;
    } good[] = {
        {"1,5", 1.5}, {" -2,25 ", -2.25}, {"1e3", 1000},     {",5", 0.5},
        {"5,", 5},    {"+3", 3},          {"1,5E-2", 0.015}, {"0", 0},
    };
    for (const auto& c : good)
        EXPECT_DOUBLE_EQ(StrToFloat(U(c.text)), c.expected) << c.text;

    // Grouping points are refused even where they are well placed, as in "1.234,5". The preset 42
    // shows that a failed Try call leaves its output untouched.
    for (const char* bad : {"1.5", "1.234,5", "", "  ", "abc", "1,5x", "e5", "-", "1,5e", ",", "1 5"}) {
        double v = 42;
        EXPECT_FALSE(TryStrToFloat(U(bad), v)) << bad;
        EXPECT_EQ(v, 42) << bad;
        EXPECT_THROW(StrToFloat(U(bad)), EConvertError) << bad;
    }
    // EXPECT_THROW cannot look at the message, hence the explicit catch; FAIL() covers the case
    // that nothing is thrown.
    try {
        StrToFloat(QStringLiteral("1.5"));
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), U("'1.5' ist kein gültiger Gleitkommawert"));
    }
    EXPECT_EQ(StrToFloatDef(QStringLiteral("x"), -1), -1);

    TFormatSettings point;
    point.DecimalSeparator = QLatin1Char('.');
    EXPECT_DOUBLE_EQ(StrToFloat(QStringLiteral("10.5"), point), 10.5);
    double v = 0;
    EXPECT_FALSE(TryStrToFloat(QStringLiteral("10,5"), v, point));
}

TEST(StrToFloat, RoundTripsFloatToStr)
{
    // These values have few digits, so fifteen are enough to restore them. 1.0 / 3 would come back
    // about six units in the last place off, more than the four EXPECT_DOUBLE_EQ tolerates.
    for (double v : {0.0, 1.5, -1234.5678, 1e-6, 1.5e20, 123456.789})
        EXPECT_DOUBLE_EQ(StrToFloat(FloatToStr(v)), v) << v;
}

TEST(StrToInt, DecimalAndHexadecimal)
{
    const struct
    {
        const char* text;
        qint64 expected;
    } good[] = {
        {"42", 42},
        {" -17", -17},
        {"+5", 5},
        {"$FF", 255},
        {"0x10", 16},
        {"-$10", -16},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
    };
    for (const auto& c : good)
        EXPECT_EQ(StrToInt(U(c.text)), c.expected) << c.text;

    // Leading blanks are accepted but trailing ones are not, unlike in StrToFloat. A prefix needs
    // digits after it, and a digit outside ASCII does not count as one.
    for (const char* bad : {"2147483648", "12 ", "", "1.0", "abc", "-", "$", "0x", "1 2", "٣"}) {
        int v = 7;
        EXPECT_FALSE(TryStrToInt(U(bad), v)) << bad;
        EXPECT_EQ(v, 7);
        EXPECT_EQ(StrToIntDef(U(bad), -1), -1) << bad;
    }
    try {
        StrToInt(QStringLiteral("abc"));
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), U("'abc' ist kein gültiger Integerwert"));
    }

    EXPECT_EQ(StrToInt64(QStringLiteral("9223372036854775807")), std::numeric_limits<qint64>::max());
    EXPECT_EQ(StrToInt64(QStringLiteral("-9223372036854775808")), std::numeric_limits<qint64>::min());
    EXPECT_THROW(StrToInt64(QStringLiteral("9223372036854775808")), EConvertError);
    EXPECT_EQ(StrToInt64Def(QStringLiteral("-9223372036854775809"), 3), 3);

    EXPECT_EQ(IntToStr(-12), QStringLiteral("-12"));
    EXPECT_EQ(IntToStr(std::numeric_limits<qint64>::max()), QStringLiteral("9223372036854775807"));
}
