/*
 * Provides the drawing helpers for painted controls: colour arithmetic, contrast checks,
 * gradients, frames, glyphs and text. Colours are resolved with ColorToRGB before their bytes are
 * read and turned into QColor only when something is drawn. Lightness changes go from RGB to
 * integer hue, luminance and saturation and back, which rounds, so the callers skip the trip when
 * nothing needs to change. Measuring and drawing text share the same flag translation and
 * shortening, so both work on the same string. No state is kept between calls, and the functions
 * that change the painter's pen, brush, font or hints save and restore it.
 */
#include "components/painting.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Hue, luminance and saturation all run from 0 to 240 in whole numbers, while the RGB channels run
// to 255. 240 divides evenly by 6 and 3, so the sectors of the colour circle (40 and 80 steps) are
// exact.
constexpr int kHlsMax = 240;
constexpr int kRgbMax = 255;
// The hue reported for greys, which have none: 160. ColorHLSToRGB ignores the hue when the
// saturation is 0, so the value does no harm there.
constexpr int kUndefinedHue = kHlsMax * 2 / 3;

// Red is in the lowest byte, the reverse of Qt's QRgb: 0x336699 has red 0x99, green 0x66 and blue
// 0x33. These three helpers read the bytes as they are, so pass them a colour already resolved by
// ColorToRGB.
int Red(TColor c)
{
    return c & 0xFF;
}
int Green(TColor c)
{
    return (c >> 8) & 0xFF;
}
int Blue(TColor c)
{
    return (c >> 16) & 0xFF;
}

// Gives one channel, on the 0 to 240 scale, for a position on the colour circle. It climbs from n1
// to n2 over 0 to 39, stays at n2 up to 119, falls back until 159 and then rests at n1. With n1 0,
// n2 240 and hue 20 the result is (240 * 20 + 20) / 40 = 120; the added 20 rounds to nearest.
int HueToRGB(int n1, int n2, int hue)
{
    // The caller shifts the hue by 80 either way, so one turn is enough to bring it back: -80
    // becomes 160 and 320 becomes 80.
    if (hue < 0)
        hue += kHlsMax;
    if (hue > kHlsMax)
        hue -= kHlsMax;
    if (hue < kHlsMax / 6)
        return n1 + (((n2 - n1) * hue + kHlsMax / 12) / (kHlsMax / 6));
    if (hue < kHlsMax / 2)
        return n2;
    if (hue < kHlsMax * 2 / 3)
        return n1 + (((n2 - n1) * (kHlsMax * 2 / 3 - hue) + kHlsMax / 12) / (kHlsMax / 6));
    return n1;
}

} // namespace

TFontStyles FontStyles(const QFont& font)
{
    TFontStyles s;
    if (font.bold())
        s.Include(fsBold);
    if (font.italic())
        s.Include(fsItalic);
    if (font.underline())
        s.Include(fsUnderline);
    if (font.strikeOut())
        s.Include(fsStrikeOut);
    return s;
}

// Sets all four styles, so one that is missing from the set is switched off. setBold works through
// the font weight, which means that a light or extra heavy font ends up normal or bold.
void ApplyFontStyles(QFont& font, TFontStyles styles)
{
    font.setBold(styles.Contains(fsBold));
    font.setItalic(styles.Contains(fsItalic));
    font.setUnderline(styles.Contains(fsUnderline));
    font.setStrikeOut(styles.Contains(fsStrikeOut));
}

// Averages each channel separately and rounds down: 255 and 0 give 127.
TColor MixColors(TColor a, TColor b)
{
    const TColor x = ColorToRGB(a);
    const TColor y = ColorToRGB(b);
    return RGB((Red(x) + Red(y)) >> 1, (Green(x) + Green(y)) >> 1, (Blue(x) + Blue(y)) >> 1);
}

namespace {

// Undoes the sRGB curve for each channel and weights the results by how bright the eye sees them,
// green most. The weights add up to 1, so black gives 0 and white gives 1.
double relativeLuminance(TColor color)
{
    const TColor c = ColorToRGB(color);
    const auto linear = [](int channel) {
        const double v = channel / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(Red(c)) + 0.7152 * linear(Green(c)) + 0.0722 * linear(Blue(c));
}

} // namespace

// The order of the arguments does not matter, as the lighter colour always goes on top. The result
// runs from 1 for equal colours to 1.05 / 0.05 = 21 for black and white; the 0.05 also prevents a
// division by zero.
double ContrastRatio(TColor a, TColor b)
{
    const double x = relativeLuminance(a);
    const double y = relativeLuminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// Keeps the text colour if its contrast suffices. Otherwise it keeps hue and saturation and looks
// for the nearest luminance, darker or lighter, that reaches the minimum.
TColor ReadableTextColor(TColor text, TColor background, double minimum)
{
    if (ContrastRatio(text, background) >= minimum)
        return ColorToRGB(text);
    int h, l, s;
    ColorRGBToHLS(text, h, l, s);
    int darker = -1;
    // Walks away from l one step at a time and stops at the first hit, so the hit is the closest
    // one on that side. -1 stands for none, as real luminances start at 0.
    for (int step = l - 1; step >= 0 && darker < 0; --step)
        if (ContrastRatio(ColorHLSToRGB(h, step, s), background) >= minimum)
            darker = step;
    int lighter = -1;
    for (int step = l + 1; step <= kHlsMax && lighter < 0; ++step)
        if (ContrastRatio(ColorHLSToRGB(h, step, s), background) >= minimum)
            lighter = step;
    // Reached when neither direction satisfies the minimum, for example with a minimum above 21.
    // The better of black and white is returned, so the result can still fall short of what was
    // asked.
    if (darker < 0 && lighter < 0)
        return ContrastRatio(clBlack, background) >= ContrastRatio(clWhite, background) ? clBlack : clWhite;
    // The smaller change wins and a tie goes to the darker colour. With l 100, darker 70 and
    // lighter 120, the distances are 30 and 20, so the lighter one is taken.
    if (lighter < 0 || (darker >= 0 && l - darker <= lighter - l))
        return ColorHLSToRGB(h, darker, s);
    return ColorHLSToRGB(h, lighter, s);
}

TColor BarFrameColor(bool framed, bool shaded, TColor c, TColor b, TColor t)
{
    // The combined case has to be tested first, or the plain framed test would catch it. Once
    // framed is set, b has no influence.
    if (framed && shaded)
        return MixColors(c, t);
    if (framed)
        return t;
    if (shaded)
        return MixColors(c, b);
    return c;
}

// Integer conversion with every part rounded. Pure red (255, 0, 0) gives hue 0, luminance 120 and
// saturation 240.
void ColorRGBToHLS(TColor color, int& hue, int& luminance, int& saturation)
{
    const TColor c = ColorToRGB(color);
    const int r = Red(c), g = Green(c), b = Blue(c);
    const int cMax = std::max({r, g, b});
    const int cMin = std::min({r, g, b});
    luminance = ((cMax + cMin) * kHlsMax + kRgbMax) / (2 * kRgbMax);
    // Greys must leave here: delta would be 0 and is a divisor below. Past this point the channels
    // differ, so sum lies strictly between 0 and 510 and both saturation divisors are positive.
    if (cMax == cMin) {
        saturation = 0;
        hue = kUndefinedHue;
        return;
    }
    const int sum = cMax + cMin;
    const int delta = cMax - cMin;
    // Saturation is the spread relative to the largest spread possible at this luminance, which
    // shrinks towards black and towards white, hence two divisors. (255, 128, 128) has luminance
    // 180, so it uses 510 - 383 = 127 and gets 240.
    if (luminance <= kHlsMax / 2)
        saturation = (delta * kHlsMax + sum / 2) / sum;
    else
        saturation = (delta * kHlsMax + (2 * kRgbMax - sum) / 2) / (2 * kRgbMax - sum);
    const int rDelta = ((cMax - r) * (kHlsMax / 6) + delta / 2) / delta;
    const int gDelta = ((cMax - g) * (kHlsMax / 6) + delta / 2) / delta;
    const int bDelta = ((cMax - b) * (kHlsMax / 6) + delta / 2) / delta;
    // The strongest channel picks the base, 0 for red, 80 for green and 160 for blue, and the
    // other two shift it by up to 40. On a tie the earlier test wins: yellow counts as red and
    // gets 40 - 0 = 40.
    if (r == cMax)
        hue = bDelta - gDelta;
    else if (g == cMax)
        hue = kHlsMax / 3 + rDelta - bDelta;
    else
        hue = 2 * kHlsMax / 3 + gDelta - rDelta;
    // Colours between red and blue come out negative: (255, 0, 128) gives 20 - 40 = -20, which
    // becomes 220.
    if (hue < 0)
        hue += kHlsMax;
    if (hue > kHlsMax)
        hue -= kHlsMax;
}

// Reverses ColorRGBToHLS, though not exactly: grey 128 has luminance 120 and comes back as 127.
TColor ColorHLSToRGB(int hue, int luminance, int saturation)
{
    int r, g, b;
    if (saturation == 0) {
        r = g = b = luminance * kRgbMax / kHlsMax;
    } else {
        // magic2 is the highest channel value and magic1 the lowest, placed evenly around the
        // luminance. Luminance 120 with saturation 240 gives 240 and 0. Red, green and blue then
        // read the same curve 80 steps apart.
        const int magic2 = luminance <= kHlsMax / 2
                               ? (luminance * (kHlsMax + saturation) + kHlsMax / 2) / kHlsMax
                               : luminance + saturation - (luminance * saturation + kHlsMax / 2) / kHlsMax;
        const int magic1 = 2 * luminance - magic2;
        r = (HueToRGB(magic1, magic2, hue + kHlsMax / 3) * kRgbMax + kHlsMax / 2) / kHlsMax;
        g = (HueToRGB(magic1, magic2, hue) * kRgbMax + kHlsMax / 2) / kHlsMax;
        b = (HueToRGB(magic1, magic2, hue - kHlsMax / 3) * kRgbMax + kHlsMax / 2) / kHlsMax;
    }
    // Keeps each channel within a byte even for arguments beyond 240: luminance 250 without
    // saturation would otherwise give 265.
    return RGB(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
}

// Without scale, amount is added as luminance steps. With scale it is in thousandths of the
// distance left to white, or to black when negative: from luminance 120, 500 leads to 180 and -500
// to 60.
TColor ColorAdjustLuma(TColor color, int amount, bool scale)
{
    // Returns early because even an unchanged colour could lose a step in the conversion there and
    // back.
    if (amount == 0)
        return ColorToRGB(color);
    int h, l, s;
    ColorRGBToHLS(color, h, l, s);
    if (!scale)
        l += amount;
    else if (amount > 0)
        l += (kHlsMax - l) * amount / 1000;
    else
        l += l * amount / 1000;
    return ColorHLSToRGB(h, std::clamp(l, 0, kHlsMax), s);
}

void GradientFill(QPainter& painter, const QRect& rect, TColor from, TColor to, bool vertical)
{
    if (rect.isEmpty())
        return;
    if (from == to) {
        painter.fillRect(rect, ToQColor(from));
        return;
    }
    // QRect's bottom() and right() name the last pixel inside, so 1 is added to stretch the
    // gradient over the full size: a height of 10 from top 0 ends at 10, not 9.
    const QPointF start = rect.topLeft();
    const QPointF end =
        vertical ? QPointF(rect.left(), rect.bottom() + 1) : QPointF(rect.right() + 1, rect.top());
    QLinearGradient g(start, end);
    g.setColorAt(0, ToQColor(from));
    g.setColorAt(1, ToQColor(to));
    painter.fillRect(rect, g);
}

void FillTriangle(QPainter& painter, QPoint a, QPoint b, QPoint c, TColor color)
{
    painter.save();
    // Without a pen only the area is painted; an outline would make the triangle larger.
    painter.setPen(Qt::NoPen);
    painter.setBrush(ToQColor(color));
    const QPoint pts[3] = {a, b, c};
    painter.drawPolygon(pts, 3);
    painter.restore();
}

void FrameBox(QPainter& painter, const QRect& box, TColor pen, bool rounded, TColor fill)
{
    if (box.isEmpty())
        return;
    painter.save();
    painter.setPen(ToQColor(pen));
    painter.setBrush(fill == clNone ? QBrush(Qt::NoBrush) : QBrush(ToQColor(fill)));
    // drawRect with a one pixel pen covers one pixel more than the rectangle's width and height,
    // so it is reduced first to keep the frame inside the box. A 10 pixel box is drawn as 9 and
    // touches pixels 0 to 9.
    const QRect r = box.adjusted(0, 0, -1, -1);
    if (rounded)
        painter.drawRoundedRect(r, 3, 3);
    else
        painter.drawRect(r);
    painter.restore();
}

void DrawGlyph(QPainter& painter, const QRect& box, TGlyph glyph, TColor color)
{
    if (box.width() < 4 || box.height() < 4)
        return;
    const QColor c = ToQColor(color);
    const int side = std::min(box.width(), box.height());
    // Caption glyphs take the middle half of the box; scroll arrows a little more.
    const bool arrow = glyph >= TGlyph::ArrowUp;
    // Rounds down to an even size of at least 4, so that halves and quarters split well. A box of
    // 15 gives 6 for a caption glyph and 8 for an arrow. The size test relies on the arrows coming
    // last in TGlyph.
    const int g = std::max(4, arrow ? side * 3 / 5 : side / 2) & ~1;
    const QRect r(box.left() + (box.width() - g) / 2, box.top() + (box.height() - g) / 2, g, g);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    switch (glyph) {
    case TGlyph::Close: {
        QPen pen(c, 2);
        painter.setPen(pen);
        painter.drawLine(r.topLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomLeft());
        break;
    }
    case TGlyph::Help: {
        QFont f = painter.font();
        f.setBold(true);
        f.setPixelSize(std::max(6, r.height() + 2));
        painter.setFont(f);
        painter.setPen(c);
        painter.drawText(box, Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
    case TGlyph::Minimize:
        painter.fillRect(QRect(r.left(), r.bottom() - 1, r.width(), 2), c);
        break;
    case TGlyph::Maximize:
        painter.setPen(c);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(r.adjusted(0, 0, -1, -1));
        painter.fillRect(QRect(r.left(), r.top(), r.width(), 2), c);
        break;
    case TGlyph::Restore: {
        // The two windows are offset by d and together fill the glyph square: g 10 gives d 2 and
        // two windows of 8 pixels, one shifted right, the other down.
        const int d = std::max(2, g / 4);
        const QRect back(r.left() + d, r.top(), g - d, g - d);
        const QRect front(r.left(), r.top() + d, g - d, g - d);
        painter.setPen(c);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(back.adjusted(0, 0, -1, -1));
        painter.fillRect(front, Qt::transparent);
        painter.drawRect(front.adjusted(0, 0, -1, -1));
        painter.fillRect(QRect(front.left(), front.top(), front.width(), 2), c);
        break;
    }
    // Arrows are g wide and half as high: with g 12 the base lies 3 pixels below the centre and
    // the tip 3 above. The left and right arrows swap the axes.
    case TGlyph::ArrowUp:
        FillTriangle(painter, QPoint(r.left(), r.center().y() + g / 4),
                     QPoint(r.center().x(), r.center().y() - g / 4),
                     QPoint(r.right() + 1, r.center().y() + g / 4), color);
        break;
    case TGlyph::ArrowDown:
        FillTriangle(painter, QPoint(r.left(), r.center().y() - g / 4),
                     QPoint(r.center().x(), r.center().y() + g / 4),
                     QPoint(r.right() + 1, r.center().y() - g / 4), color);
        break;
    case TGlyph::ArrowLeft:
        FillTriangle(painter, QPoint(r.center().x() + g / 4, r.top()),
                     QPoint(r.center().x() - g / 4, r.center().y()),
                     QPoint(r.center().x() + g / 4, r.bottom() + 1), color);
        break;
    case TGlyph::ArrowRight:
        FillTriangle(painter, QPoint(r.center().x() - g / 4, r.top()),
                     QPoint(r.center().x() + g / 4, r.center().y()),
                     QPoint(r.center().x() - g / 4, r.bottom() + 1), color);
        break;
    }
    painter.restore();
}

void DrawEdge(QPainter& painter, const QRect& rect, bool raised)
{
    if (rect.width() < 2 || rect.height() < 2)
        return;
    // Outer and inner line, each as (top and left, bottom and right).
    const TColor outer[2] = {raised ? cl3DLight : clBtnShadow, raised ? cl3DDkShadow : clBtnHighlight};
    // Raised edges have the light pair at top and left and the dark pair at bottom and right;
    // sunken ones are the other way round.
    const TColor inner[2] = {raised ? clBtnHighlight : cl3DDkShadow, raised ? clBtnShadow : cl3DLight};
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    QRect r = rect;
    // Draws the outer ring, shrinks by a pixel and draws the inner one. The bottom and right lines
    // come second, so they own the shared corner pixels.
    for (const TColor* pair : {outer, inner}) {
        painter.setPen(ToQColor(pair[0]));
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        painter.setPen(ToQColor(pair[1]));
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
        r.adjust(1, 1, -1, -1);
    }
    painter.restore();
}

unsigned AlignmentFlags(TAlignment alignment)
{
    switch (alignment) {
    case taRightJustify:
        return tfRight;
    case taCenter:
        return tfCenter;
    case taLeftJustify:
        break;
    }
    return tfLeft;
}

namespace {

// Centre takes precedence over right, and left and top apply when nothing else is set. tfEllipsis
// and tfRtlReading have no counterpart here; PreparedText and DrawText handle them.
int QtFlags(unsigned flags)
{
    int f = 0;
    if (flags & tfCenter)
        f |= Qt::AlignHCenter;
    else if (flags & tfRight)
        f |= Qt::AlignRight;
    else
        f |= Qt::AlignLeft;
    f |= (flags & tfVCenter) ? Qt::AlignVCenter : Qt::AlignTop;
    if (flags & tfWordBreak)
        f |= Qt::TextWordWrap;
    else
        f |= Qt::TextSingleLine;
    if (flags & tfPrefix)
        f |= Qt::TextShowMnemonic;
    return f;
}

QString PreparedText(const QFontMetrics& fm, const QRect& rect, const QString& text, unsigned flags)
{
    // Three dots, as the minimum widths of the captions ("X...") assume.
    if ((flags & tfEllipsis) && !(flags & tfWordBreak))
        return EllipsisText(fm, text, std::max(0, rect.width()));
    return text;
}

} // namespace

// Only the height is measured; position and width are taken from rect. Wrapped text is laid out in
// a 100000 pixel high area so that its lines are not limited, and empty text still counts as one
// line.
QRect MeasureText(const QFont& font, const QRect& rect, const QString& text, unsigned flags)
{
    const QFontMetrics fm(font);
    const QString t = PreparedText(fm, rect, text, flags);
    if (flags & tfWordBreak) {
        const QRect b = fm.boundingRect(QRect(rect.left(), rect.top(), std::max(1, rect.width()), 100000),
                                        QtFlags(flags & ~tfVCenter), t);
        return QRect(rect.left(), rect.top(), rect.width(), t.isEmpty() ? fm.height() : b.height());
    }
    return QRect(rect.left(), rect.top(), rect.width(), fm.height());
}

// Uses the font set on the painter, so MeasureText must be given the same font to match. Wrapped
// text returns the full width of rect with the height used, like MeasureText; a single line
// returns the area actually covered.
QRect DrawText(QPainter& painter, const QRect& rect, const QString& text, unsigned flags, TColor color)
{
    const QFontMetrics fm(painter.font());
    const QString t = PreparedText(fm, rect, text, flags);
    painter.save();
    painter.setPen(ToQColor(color));
    if (flags & tfRtlReading)
        painter.setLayoutDirection(Qt::RightToLeft);
    QRect used;
    painter.drawText(rect, QtFlags(flags), t, &used);
    painter.restore();
    return (flags & tfWordBreak) ? QRect(rect.left(), rect.top(), rect.width(), used.height()) : used;
}

// Keeps the longest beginning that fits together with the dots. With 10 pixels per letter, 12 for
// the dots and a width of 50, 38 remain and "Settings" becomes "Set...". If not even the dots fit,
// they are returned alone and exceed the width.
QString EllipsisText(const QFontMetrics& metrics, const QString& text, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const QString dots = QStringLiteral("...");
    const int room = width - metrics.horizontalAdvance(dots);
    int n = 0;
    while (n < text.size() && metrics.horizontalAdvance(text.left(n + 1)) <= room)
        ++n;
    return text.left(n) + dots;
}

// The line height of the font, whatever the text.
int TextHeight(const QFont& font)
{
    return QFontMetrics(font).height();
}

// The advance width of the text as one line, the same measure EllipsisText compares, so a width
// taken from here is enough to show the text uncut.
int TextWidth(const QFont& font, const QString& text)
{
    return QFontMetrics(font).horizontalAdvance(text);
}
