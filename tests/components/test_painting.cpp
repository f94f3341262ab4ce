/*
 * Checks the drawing helpers in two ways: colour arithmetic, text measuring and sets by their
 * return values, and gradients, glyphs and edges by the pixels they leave in small images. The
 * image tests fill a known background, draw inside an inner scope so that the painter has
 * finished, and then read pixels. Gradients are reduced to a four-letter profile by Near and
 * Profile, so one short string in a table describes a whole fill.
 */
#include "components/painting.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>

#include <cstdlib>

TEST(Painting, MixResolvesSystemColoursAndAveragesChannels)
{
    // Channels are averaged with the fraction dropped: (255 + 0) / 2 = 127 and (1 + 0) / 2 = 0.
    // System colours hold an index rather than channels and must be resolved first; mixing
    // clHighlight with itself shows its resolved value.
    const struct
    {
        TColor a, b, mixed;
    } cases[] = {
        {clWhite, clBlack, RGB(127, 127, 127)},
        {RGB(255, 0, 1), RGB(0, 255, 0), RGB(127, 127, 0)},
        {clBtnFace, clBlack, RGB(120, 120, 120)},
        {clHighlight, clHighlight, RGB(51, 153, 255)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MixColors(c.a, c.b), c.mixed) << std::hex << c.a << " " << c.b;
}

// The contrast of two colours, on which the readable text colours and the tests that check them
// rest, against the published values of the sRGB contrast ratio: #767676 is the lightest grey that
// still reaches 4.5 on white, #777777 just misses it.
TEST(Painting, ContrastRatioHasThePublishedValues)
{
    // The ratio is (lighter + 0.05) / (darker + 0.05) in relative luminance, so black on white
    // gives 1.05 / 0.05 = 21 in either order, and equal colours give 1. The tolerance of 0.005
    // matches values rounded to two decimals.
    const struct
    {
        TColor a, b;
        double ratio;
    } cases[] = {
        {clBlack, clWhite, 21.0},
        {clWhite, clBlack, 21.0},
        {clWhite, clWhite, 1.0},
        {RGB(0x76, 0x76, 0x76), clWhite, 4.54},
        {RGB(0x77, 0x77, 0x77), clWhite, 4.48},
        {RGB(0x59, 0x59, 0x59), clWhite, 7.00},
        {RGB(255, 0, 0), clWhite, 4.00},
        {RGB(0, 0, 255), clWhite, 8.59},
        {RGB(0, 255, 0), clBlack, 15.30},
        {clWindowText, clWindow, 21.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(ContrastRatio(c.a, c.b), c.ratio, 0.005) << std::hex << c.a << " on " << c.b;
    EXPECT_GE(ContrastRatio(RGB(0x76, 0x76, 0x76), clWhite), 4.5);
    EXPECT_LT(ContrastRatio(RGB(0x77, 0x77, 0x77), clWhite), 4.5);
}

TEST(Painting, HueLuminanceSaturationOnTheScaleTo240)
{
    int h, l, s;
    ColorRGBToHLS(clRed, h, l, s);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(l, 120);
    EXPECT_EQ(s, 240);
    // The hue of white is not checked, since a colour without saturation has no meaningful hue.
    // Blue sits at two thirds of the circle, 240 * 2 / 3 = 160.
    ColorRGBToHLS(clWhite, h, l, s);
    EXPECT_EQ(l, 240);
    EXPECT_EQ(s, 0);
    ColorRGBToHLS(clBlue, h, l, s);
    EXPECT_EQ(h, 160);

    // Steps of a 240 scale are coarser than the 256 channel levels, so a round trip may be off by
    // up to 2 in a channel.
    for (TColor c : {RGB(18, 52, 86), RGB(200, 30, 140), RGB(0x25, 0x4B, 0x65), RGB(250, 250, 10)}) {
        ColorRGBToHLS(c, h, l, s);
        const TColor back = ColorHLSToRGB(h, l, s);
        for (int shift : {0, 8, 16})
            EXPECT_LE(std::abs(((c >> shift) & 0xFF) - ((back >> shift) & 0xFF)), 2) << std::hex << c;
    }
}

TEST(Painting, LuminanceStep)
{
    EXPECT_EQ(ColorAdjustLuma(clRed, 60), RGB(255, 128, 128));
    // Grey 240 has luminance 226; less 40 that is 186, and 186 * 255 / 240 = 197.6 gives 197.
    EXPECT_EQ(ColorAdjustLuma(clBtnFace, -40), RGB(197, 197, 197));
    EXPECT_EQ(ColorAdjustLuma(clWhite, 60), clWhite) << "capped at white";
    EXPECT_EQ(ColorAdjustLuma(RGB(10, 10, 10), -60), clBlack);
    EXPECT_EQ(ColorAdjustLuma(RGB(1, 2, 3), 0), RGB(1, 2, 3));
    // Scaled: tenths of a percent of the way to white or black (grey 128 has luminance 120).
    EXPECT_EQ(ColorAdjustLuma(RGB(128, 128, 128), 500, true), RGB(191, 191, 191));
    EXPECT_EQ(ColorAdjustLuma(RGB(128, 128, 128), -500, true), RGB(63, 63, 63));
}

TEST(Painting, TextCutAndWrapped)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(12);
    const QFontMetrics fm(font);
    EXPECT_EQ(EllipsisText(fm, QStringLiteral("kurz"), 200), QStringLiteral("kurz"));
    const QString cut = EllipsisText(fm, QStringLiteral("Ein ziemlich langer Titel für wenig Platz"), 80);
    EXPECT_TRUE(cut.endsWith(QStringLiteral("...")));
    EXPECT_LE(fm.horizontalAdvance(cut), 80);
    // The dots are returned even when they do not fit, so at very small widths the result can be
    // wider than asked.
    EXPECT_EQ(EllipsisText(fm, QStringLiteral("abc"), 0), QStringLiteral("..."));

    const QRect one = MeasureText(font, QRect(0, 0, 100, 10), QStringLiteral("Wort"), tfWordBreak);
    const QRect many =
        MeasureText(font, QRect(0, 0, 100, 10), QStringLiteral("Wort ").repeated(20), tfWordBreak);
    // The height follows the text, not the 10 pixels passed in, while wrapped text keeps the given
    // width. Comparing with the font's own metrics avoids fixed pixel heights.
    EXPECT_EQ(one.height(), fm.height());
    EXPECT_GE(many.height(), 4 * fm.height());
    EXPECT_EQ(many.width(), 100);
}

TEST(Painting, SetsOfEnumerationValues)
{
    enum E
    {
        a,
        b,
        c
    };
    TSet<E> s{a, c};
    EXPECT_TRUE(s.Contains(a));
    EXPECT_FALSE(s.Contains(b));
    // Each value takes the bit of its ordinal: a is bit 0 and c is bit 2. Exclude and Include
    // change the set itself and can be chained.
    EXPECT_EQ(s.Bits(), 0b101u);
    EXPECT_EQ(s.Size(), 2);
    s.Exclude(a).Include(b);
    EXPECT_EQ(s, (TSet<E>{b, c}));
    EXPECT_TRUE(TSet<E>().Empty());
}

// --- gradients and glyphs ----------------------------------------------------------------

#include "components/panels/ostradevdropdownpanel.h"
#include "components/panels/ostradevpanelcontrol.h"

#include <QImage>
#include <QPainter>

#include <functional>

namespace {

// A TColor keeps red in its lowest byte and blue in its third, so C8 there is blue 200. The two
// colours differ by 200 + 200 + 0 = 400 in summed channels, far enough apart for Near to separate
// them.
constexpr TColor kBar = 0x00C80000;  // RGB(0, 0, 200)
constexpr TColor kBack = 0x00C8C8C8; // RGB(200, 200, 200)

// Which of the two colours a pixel is near: 'c' the bar colour, 'b' the control colour.
char Near(QRgb pixel)
{
    auto distance = [pixel](TColor c) {
        const QColor q = ToQColor(c);
        return std::abs(qRed(pixel) - q.red()) + std::abs(qGreen(pixel) - q.green()) +
               std::abs(qBlue(pixel) - q.blue());
    };
    // The tolerance of 30 allows for end pixels that lie slightly along the ramp. A half-and-half
    // mix is about 200 from both colours and becomes '?'. So does the white background, at 165
    // from the nearer one, which exposes a pixel left unpainted.
    const int toBar = distance(kBar), toBack = distance(kBack);
    if (toBar <= 30)
        return 'c';
    if (toBack <= 30)
        return 'b';
    return '?';
}

// The colours at the start, just before and after the middle, and at the end of a 40 x 20
// fill, along the width (horizontal) or the height.
std::string Profile(const std::function<void(QPainter&, const QRect&)>& fill, bool horizontal)
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The painter must be gone before the image is read, hence the inner scope.
        QPainter p(&image);
        fill(p, image.rect());
    }
    std::string s;
    if (horizontal)
        for (int x : {0, 19, 20, 39})
            s += Near(image.pixel(x, 10));
    else
        for (int y : {0, 9, 10, 19})
            s += Near(image.pixel(20, y));
    return s;
}

} // namespace

TEST(Painting, BarGradientsRunBetweenBarAndControlColour)
{
    const struct
    {
        TOstraDevGradient kind;
        bool horizontal;
        const char* profile;
    } cases[] = {
        {grdNone, false, "cccc"},       {grdTopDown, false, "c??b"},    {grdBottomUp, false, "b??c"},
        {grdLeftToRight, true, "c??b"}, {grdRightToLeft, true, "b??c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Profile([&](QPainter& p, const QRect& r) { PaintBarGradient(p, r, c.kind, kBar, kBack); },
                          c.horizontal),
                  c.profile)
            << c.kind;
}

TEST(Painting, TitleGradientsIncludingTheCentreKinds)
{
    const struct
    {
        OstraDevDDPTitleGradient kind;
        bool horizontal;
        const char* profile;
    } cases[] = {
        {tgNone, true, "cccc"},
        {tgLeftToRight, true, "c??b"},
        {tgRightToLeft, true, "b??c"},
        {tgFromCenterHorz, true, "bccb"},
        {tgInToCenterHorz, true, "cbbc"},
        {tgTopDown, false, "c??b"},
        {tgBottomUp, false, "b??c"},
        {tgFromCenterVert, false, "bccb"},
        {tgIntoCenterVert, false, "cbbc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Profile([&](QPainter& p, const QRect& r) { PaintTitleGradient(p, r, c.kind, kBar, kBack); },
                          c.horizontal),
                  c.profile)
            << c.kind;
}

TEST(Painting, GlyphsStayInsideTheirBoxInOneColour)
{
    // The box leaves a margin of 4 pixels on each side of the 24 x 24 image, where a stroke that
    // leaves the box shows up.
    const QRect box(4, 4, 16, 16);
    for (TGlyph glyph : {TGlyph::Close, TGlyph::Help, TGlyph::Minimize, TGlyph::Maximize, TGlyph::Restore,
                         TGlyph::ArrowUp, TGlyph::ArrowDown, TGlyph::ArrowLeft, TGlyph::ArrowRight}) {
        QImage image(24, 24, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            DrawGlyph(p, box, glyph, clRed);
        }
        int inside = 0, outside = 0, otherHue = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x) {
                const QRgb px = image.pixel(x, y);
                if (qAlpha(px) == 0)
                    continue;
                (box.contains(x, y) ? inside : outside)++;
                // A smoothed edge pixel in pure red varies in alpha alone, so any green or blue
                // means a second colour was used.
                if (qGreen(px) != 0 || qBlue(px) != 0)
                    ++otherHue;
            }
        EXPECT_GT(inside, 4) << int(glyph);
        EXPECT_EQ(outside, 0) << int(glyph);
        EXPECT_EQ(otherHue, 0) << int(glyph);
    }
}

TEST(Painting, EdgesAreTwoPixelsRaisedOrSunken)
{
    for (bool raised : {true, false}) {
        QImage image(10, 10, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter p(&image);
            DrawEdge(p, image.rect(), raised);
        }
        auto at = [&](int x, int y) { return image.pixel(x, y) & 0xFFFFFF; };
        auto rgb = [](TColor c) { return ToQColor(c).rgb() & 0xFFFFFF; };
        // Rows 0 and 1 are the outer and inner line of the top edge, row 9 is the outer bottom
        // line and column 8 the inner right one. Sunken swaps light and dark: the outer top goes
        // from cl3DLight to clBtnShadow, the outer bottom from cl3DDkShadow to clBtnHighlight.
        EXPECT_EQ(at(5, 0), rgb(raised ? cl3DLight : clBtnShadow)) << raised;
        EXPECT_EQ(at(5, 1), rgb(raised ? clBtnHighlight : cl3DDkShadow)) << raised;
        EXPECT_EQ(at(5, 9), rgb(raised ? cl3DDkShadow : clBtnHighlight)) << raised;
        EXPECT_EQ(at(8, 5), rgb(raised ? clBtnShadow : cl3DLight)) << raised;
        EXPECT_EQ(at(5, 5), 0xFFFFFFu) << "the inside stays untouched";
    }
}
