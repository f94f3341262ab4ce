/*
 * Translates colour values to and from QColor and text. A value is either a system colour, marked
 * by the clSystemColor bits with a table index in its low byte, or a plain colour with red in the
 * lowest byte, then green, then blue. ColorToRGB settles system colours from the fixed table, and
 * ToQColor builds on it. Names are looked up in one list for both directions.
 */
#include "platform/colors.h"

#include "platform/exceptions.h"

#include <array>

namespace {

// The classic default values of the system colours, so painting does not depend on a theme.
constexpr std::array<TColor, 31> kSystemColors = {
    RGB(200, 200, 200), RGB(0, 0, 0),       RGB(153, 180, 209), RGB(191, 205, 219), RGB(240, 240, 240),
    RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(180, 180, 180), RGB(244, 247, 252), RGB(171, 171, 171), RGB(51, 153, 255),  RGB(255, 255, 255),
    RGB(240, 240, 240), RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0),       RGB(67, 78, 84),
    RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0),       RGB(255, 255, 225),
    RGB(0, 0, 0),       RGB(0, 102, 204),   RGB(185, 209, 234), RGB(215, 228, 242), RGB(51, 153, 255),
    RGB(240, 240, 240),
};

struct NamedColor
{
    const char* name;
    TColor color;
};

// ColorToString takes the first entry with a matching value, so the order decides if two names
// share one.
constexpr NamedColor kNames[] = {
    {"clBlack", clBlack},
    {"clMaroon", clMaroon},
    {"clGreen", clGreen},
    {"clOlive", clOlive},
    {"clNavy", clNavy},
    {"clPurple", clPurple},
    {"clTeal", clTeal},
    {"clGray", clGray},
    {"clSilver", clSilver},
    {"clRed", clRed},
    {"clLime", clLime},
    {"clYellow", clYellow},
    {"clBlue", clBlue},
    {"clFuchsia", clFuchsia},
    {"clAqua", clAqua},
    {"clWhite", clWhite},
    {"clMoneyGreen", clMoneyGreen},
    {"clSkyBlue", clSkyBlue},
    {"clCream", clCream},
    {"clMedGray", clMedGray},
    {"clNone", clNone},
    {"clDefault", clDefault},
    {"clScrollBar", clScrollBar},
    {"clBackground", clBackground},
    {"clActiveCaption", clActiveCaption},
    {"clInactiveCaption", clInactiveCaption},
    {"clMenu", clMenu},
    {"clWindow", clWindow},
    {"clWindowFrame", clWindowFrame},
    {"clMenuText", clMenuText},
    {"clWindowText", clWindowText},
    {"clCaptionText", clCaptionText},
    {"clActiveBorder", clActiveBorder},
    {"clInactiveBorder", clInactiveBorder},
    {"clAppWorkSpace", clAppWorkSpace},
    {"clHighlight", clHighlight},
    {"clHighlightText", clHighlightText},
    {"clBtnFace", clBtnFace},
    {"clBtnShadow", clBtnShadow},
    {"clGrayText", clGrayText},
    {"clBtnText", clBtnText},
    {"clInactiveCaptionText", clInactiveCaptionText},
    {"clBtnHighlight", clBtnHighlight},
    {"cl3DDkShadow", cl3DDkShadow},
    {"cl3DLight", cl3DLight},
    {"clInfoText", clInfoText},
    {"clInfoBk", clInfoBk},
    {"clHotLight", clHotLight},
    {"clGradientActiveCaption", clGradientActiveCaption},
    {"clGradientInactiveCaption", clGradientInactiveCaption},
    {"clMenuHighlight", clMenuHighlight},
    {"clMenuBar", clMenuBar},
};

} // namespace

TColor ColorToRGB(TColor color)
{
    // Every bit of the mask has to be set. The table holds indexes 0 to 30; a higher one gives
    // black instead of reading past its end.
    if ((color & clSystemColor) == clSystemColor) {
        const int index = color & 0xFF;
        if (index < int(kSystemColors.size()))
            return kSystemColors[size_t(index)];
        return clBlack;
    }
    // These two carry no colour of their own, so a caller that needs one gets white.
    if (color == clNone || color == clDefault)
        return clWhite;
    // Drops the top byte and keeps the three colour bytes.
    return color & 0xFFFFFF;
}

QColor ToQColor(TColor color)
{
    // Has to come before ColorToRGB, which would turn clNone into white.
    if (color == clNone)
        return QColor(Qt::transparent);
    const TColor c = ColorToRGB(color);
    // For 0xCC6600 this gives red 0, green 0x66 = 102 and blue 0xCC = 204.
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

TColor FromQColor(const QColor& color)
{
    // Alpha is not carried over: a transparent QColor comes back as black.
    return RGB(color.red(), color.green(), color.blue());
}

QString ColorToString(TColor color)
{
    for (const NamedColor& n : kNames)
        if (n.color == color)
            return QString::fromLatin1(n.name);
    // The unsigned cast keeps a minus sign out of the digits. 0x123456 without a name becomes
    // "$00123456", which StringToColor reads back.
    return QStringLiteral("$%1").arg(quint32(color), 8, 16, QLatin1Char('0')).toUpper();
}

// Ignores case; when no name matches, color is left as it was.
bool IdentToColor(const QString& text, TColor& color)
{
    for (const NamedColor& n : kNames)
        if (text.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0) {
            color = n.color;
            return true;
        }
    return false;
}

TColor StringToColor(const QString& text)
{
    TColor c = 0;
    if (IdentToColor(text, c))
        return c;
    bool ok = false;
    const QString t = text.trimmed();
    // A leading '$' means hexadecimal, anything else decimal: "$FF" and "255" are the same colour.
    qint64 v = t.startsWith(QLatin1Char('$')) ? t.mid(1).toLongLong(&ok, 16) : t.toLongLong(&ok, 10);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' ist kein gültiger Farbwert").arg(text));
    // Read as 64 bits and then cut to 32, so values with the top bit set, such as "$FF000010",
    // keep their bit pattern.
    return TColor(quint32(v));
}
