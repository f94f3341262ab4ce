#include "components/painting.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>

#include <cstdlib>

TEST(Painting, MixResolvesSystemColoursAndAveragesChannels)
{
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

TEST(Painting, HueLuminanceSaturationOnTheScaleTo240)
{
    int h, l, s;
    ColorRGBToHLS(clRed, h, l, s);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(l, 120);
    EXPECT_EQ(s, 240);
    ColorRGBToHLS(clWhite, h, l, s);
    EXPECT_EQ(l, 240);
    EXPECT_EQ(s, 0);
    ColorRGBToHLS(clBlue, h, l, s);
    EXPECT_EQ(h, 160);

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
    EXPECT_EQ(EllipsisText(fm, QStringLiteral("abc"), 0), QStringLiteral("..."));

    const QRect one = MeasureText(font, QRect(0, 0, 100, 10), QStringLiteral("Wort"), tfWordBreak);
    const QRect many = MeasureText(font, QRect(0, 0, 100, 10), QStringLiteral("Wort ").repeated(20), tfWordBreak);
    EXPECT_EQ(one.height(), fm.height());
    EXPECT_GE(many.height(), 4 * fm.height());
    EXPECT_EQ(many.width(), 100);
}

TEST(Painting, SetsOfEnumerationValues)
{
    enum E { a, b, c };
    TSet<E> s{a, c};
    EXPECT_TRUE(s.Contains(a));
    EXPECT_FALSE(s.Contains(b));
    EXPECT_EQ(s.Bits(), 0b101u);
    EXPECT_EQ(s.Size(), 2);
    s.Exclude(a).Include(b);
    EXPECT_EQ(s, (TSet<E>{b, c}));
    EXPECT_TRUE(TSet<E>().Empty());
}
