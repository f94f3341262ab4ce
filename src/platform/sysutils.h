#pragma once

#include <QChar>
#include <QString>
#include <QtGlobal>

// Separators and standard patterns used when numbers and dates become text and back.
// The program always formats the German way, whatever the machine's locale says; a copy
// with other separators serves SQL literals and file formats.
struct TFormatSettings
{
    QChar DecimalSeparator = QLatin1Char(',');
    QChar ThousandSeparator = QLatin1Char('.');
    QChar DateSeparator = QLatin1Char('.');
    QChar TimeSeparator = QLatin1Char(':');
    QString ShortDateFormat = QStringLiteral("dd.mm.yyyy");
    QString LongDateFormat = QStringLiteral("dddd, d. mmmm yyyy");
    QString ShortTimeFormat = QStringLiteral("hh:nn");
    QString LongTimeFormat = QStringLiteral("hh:nn:ss");
    // Two-digit years are read into the window from (current year - 50) to (current year + 49).
    int TwoDigitYearCenturyWindow = 50;
};

// The German settings every plain overload uses.
const TFormatSettings& DefaultFormatSettings();

// Pattern formatting: "0" and "#" digit placeholders, "." decimal point, "," thousands
// grouping, quoted or other literal text, up to three ";" sections (positive; negative; zero).
// Values are rounded half away from zero on their shortest decimal form, so 2.675 gives
// "2,68". NaN and infinities give "NAN", "INF" and "-INF". Exponent patterns ("E+00") are
// not supported; values of 1E18 and more fall back to the general format.
QString FormatFloat(const QString& format, double value);
QString FormatFloat(const QString& format, double value, const TFormatSettings& settings);
QString FormatFloat(const QString& format, double value, QChar decimalSeparator, QChar thousandSeparator);

// General format: up to 15 significant digits, trailing zeros dropped, exponent form
// ("1,5E20", "1E-6") for very large or small values.
QString FloatToStr(double value);
QString FloatToStr(double value, const TFormatSettings& settings);

// German number input: optional blanks around, sign, digits, decimal comma, exponent.
// Thousands separators are not accepted.
double StrToFloat(const QString& text);
double StrToFloat(const QString& text, const TFormatSettings& settings);
double StrToFloatDef(const QString& text, double defaultValue);
bool TryStrToFloat(const QString& text, double& value);
bool TryStrToFloat(const QString& text, double& value, const TFormatSettings& settings);

// Decimal integers, or hexadecimal with a leading "$" or "0x"; leading blanks allowed.
int StrToInt(const QString& text);
int StrToIntDef(const QString& text, int defaultValue);
bool TryStrToInt(const QString& text, int& value);
qint64 StrToInt64(const QString& text);
qint64 StrToInt64Def(const QString& text, qint64 defaultValue);
bool TryStrToInt64(const QString& text, qint64& value);

QString IntToStr(qint64 value);
