#pragma once

#include "platform/colors.h"

#include <QRect>
#include <QString>

#include <initializer_list>

class QFont;
class QFontMetrics;
class QPainter;

// Caption alignment shared by the painted controls.
enum TAlignment
{
    taLeftJustify,
    taRightJustify,
    taCenter
};

// A small set of enumeration values, one bit per value (bit 0 = the first value).
template <class E> class TSet
{
public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> values)
    {
        for (E v : values)
            m_bits |= Bit(v);
    }
    static constexpr TSet FromBits(unsigned bits)
    {
        TSet s;
        s.m_bits = bits;
        return s;
    }

    constexpr bool Contains(E v) const { return (m_bits & Bit(v)) != 0; }
    constexpr bool Empty() const { return m_bits == 0; }
    constexpr unsigned Bits() const { return m_bits; }
    TSet& Include(E v)
    {
        m_bits |= Bit(v);
        return *this;
    }
    TSet& Exclude(E v)
    {
        m_bits &= ~Bit(v);
        return *this;
    }
    int Size() const
    {
        int n = 0;
        for (unsigned b = m_bits; b; b &= b - 1)
            ++n;
        return n;
    }
    constexpr bool operator==(const TSet&) const = default;

private:
    static constexpr unsigned Bit(E v) { return 1u << unsigned(v); }
    unsigned m_bits = 0;
};

enum TFontStyle
{
    fsBold,
    fsItalic,
    fsUnderline,
    fsStrikeOut
};
using TFontStyles = TSet<TFontStyle>;
TFontStyles FontStyles(const QFont& font);
void ApplyFontStyles(QFont& font, TFontStyles styles);

// --- Colours ---------------------------------------------------------------------------

// The colour half-way between two colours: system colours resolved, each channel (a + b) shr 1.
TColor MixColors(TColor a, TColor b);

// Hue, luminance and saturation on the 0..240 scale.
void ColorRGBToHLS(TColor color, int& hue, int& luminance, int& saturation);
TColor ColorHLSToRGB(int hue, int luminance, int saturation);

// Shifts the luminance of a colour. Without scaling `amount` is added in luminance units
// (0..240, result clamped); with scaling it is tenths of a percent of the room left towards
// white (positive) or black (negative).
TColor ColorAdjustLuma(TColor color, int amount, bool scale = false);

// How far apart two colours stand in brightness, from 1 (alike) to 21 (black and white): the
// ratio of their relative luminances (sRGB), each plus 0.05.
double ContrastRatio(TColor a, TColor b);

// The text colour as it reads on the background: the colour itself when it stands apart from the
// background by at least `minimum`, else the same hue made darker or lighter, whichever changes
// it less, until it does (black or white when neither gets there).
TColor ReadableTextColor(TColor text, TColor background, double minimum);

// The frame colour of a painted bar: `c` bar colour, `b` control colour, `t` text colour.
TColor BarFrameColor(bool framed, bool shaded, TColor c, TColor b, TColor t);

// --- Rectangles ------------------------------------------------------------------------

// A rectangle given by its edges, right and bottom exclusive.
inline QRect RectLTRB(int l, int t, int r, int b)
{
    return QRect(l, t, r - l, b - t);
}

inline QRect InsetRect(const QRect& r, int d)
{
    return r.adjusted(d, d, -d, -d);
}

// --- Gradients -------------------------------------------------------------------------

// Fills `rect` running from `from` to `to`: top to bottom when vertical, else left to right.
void GradientFill(QPainter& painter, const QRect& rect, TColor from, TColor to, bool vertical);

// --- Glyphs ----------------------------------------------------------------------------

enum class TGlyph
{
    Close,
    Help,
    Minimize,
    Maximize,
    Restore,
    ArrowUp,
    ArrowDown,
    ArrowLeft,
    ArrowRight
};

// Draws a flat caption or scroll glyph centred in `box` in one colour, on a transparent
// background (what the system glyphs recoloured to the text colour gave).
void DrawGlyph(QPainter& painter, const QRect& box, TGlyph glyph, TColor color);

// A filled triangle without outline.
void FillTriangle(QPainter& painter, QPoint a, QPoint b, QPoint c, TColor color);

// Outline of a box, optionally with rounded corners (6 x 6), optionally filled.
void FrameBox(QPainter& painter, const QRect& box, TColor pen, bool rounded, TColor fill = clNone);

// A two-pixel 3D edge on all four sides of `rect`, raised or sunken, in the system's
// light and shadow colours.
void DrawEdge(QPainter& painter, const QRect& rect, bool raised);

// --- Text ------------------------------------------------------------------------------

enum TTextFlag : unsigned
{
    tfLeft = 0,
    tfCenter = 1u << 0,
    tfRight = 1u << 1,
    tfVCenter = 1u << 2,
    tfSingleLine = 1u << 3,
    tfWordBreak = 1u << 4,
    tfEllipsis = 1u << 5,
    tfRtlReading = 1u << 6,
    // "&x" underlines x, "&&" is one "&".
    tfPrefix = 1u << 7,
};

unsigned AlignmentFlags(TAlignment alignment);

// The rectangle the text takes when drawn into `rect` with these flags (width kept, height
// of the wrapped lines for tfWordBreak).
QRect MeasureText(const QFont& font, const QRect& rect, const QString& text, unsigned flags);

// Draws text in one colour on a transparent background; returns the rectangle it took.
QRect DrawText(QPainter& painter, const QRect& rect, const QString& text, unsigned flags, TColor color);

// The text cut so that it fits `width` pixels, ending in "..." when it had to be cut.
QString EllipsisText(const QFontMetrics& metrics, const QString& text, int width);

// Height of a line of text in this font (what "text height of X" measured).
int TextHeight(const QFont& font);
int TextWidth(const QFont& font, const QString& text);
