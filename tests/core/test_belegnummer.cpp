/*
 * Checks how a receipt number is put together and how its two check digits come about.
 * DigitStringMod takes a digit text as one long decimal number and gives its remainder, and
 * MakeBelegnummer writes 98 minus the remainder for 97 as check digits. The finished text holds a
 * nine-digit prefix, the check digits, a blank and the rest; the tests rebuild the check input
 * from these pieces and run DigitStringMod on it again.
 */
#include "core/data/belegnummer.h"

#include "support/printers.h"

#include <gtest/gtest.h>

namespace {

TEST(DigitStringMod, RemainderOfLongDigitTexts)
{
    EXPECT_EQ(DigitStringMod(QString(), 97), 0);
    EXPECT_EQ(DigitStringMod(QStringLiteral("1234567896100000042001"), 97), 17);
    EXPECT_EQ(DigitStringMod(QStringLiteral("97"), 97), 0);
    EXPECT_EQ(DigitStringMod(QStringLiteral("0098"), 97), 1);
    // Far beyond 64 bits: 10^96 is 1 modulo the prime 97.
    EXPECT_EQ(DigitStringMod(QStringLiteral("1") + QString(96, QLatin1Char('0')), 97), 1);
}

TEST(MakeBelegnummer, ReceiptNumbers)
{
    // The prefix followed by 6100000042001 leaves 17 modulo 97, so the check digits are 98 - 17 =
    // 81.
    EXPECT_EQ(MakeBelegnummer(QStringLiteral("123456789"), QStringLiteral("RR00000042"), 1),
              QStringLiteral("12345678981 6100000042001"));

    // Code, eight-digit number and location part as the check input is built.
    const QString fr = MakeBelegnummer(QStringLiteral("123456789"), QStringLiteral("FR00000042"), 7);
    EXPECT_TRUE(fr.endsWith(QStringLiteral(" 6200000042007"))) << qPrintable(fr);
    const QString wide = MakeBelegnummer(QStringLiteral("123456789"), QStringLiteral("RR00000042"), 1234);
    EXPECT_TRUE(wide.endsWith(QStringLiteral(" 61000000421234"))) << qPrintable(wide);
    // mid(12) skips the nine prefix digits, the two check digits and the blank.
    for (const QString& number : {fr, wide}) {
        const int check = DigitStringMod(QStringLiteral("123456789") + number.mid(12), 97);
        EXPECT_EQ(number.mid(9, 2), QString::asprintf("%.2d", 98 - check)) << qPrintable(number);
    }

    // An id with another prefix, or an empty one, yields false and leaves the out parameter
    // untouched; the returning form gives an empty text.
    for (const char* id : {"PR00000042", "ER00000042", "VG00000042", ""}) {
        QString kept = QStringLiteral("vorher");
        EXPECT_FALSE(MakeBelegnummer(QStringLiteral("123456789"), QLatin1String(id), 1, kept));
        EXPECT_EQ(kept, QStringLiteral("vorher"));
        EXPECT_EQ(MakeBelegnummer(QStringLiteral("123456789"), QLatin1String(id), 1), QString());
    }
}

TEST(MakeBelegnummer, CheckDigitsAlwaysTwoCharacters)
{
    // Search locations whose check value is 0 and 90: the check digits become "98" and "08".
    bool seen98 = false;
    bool seen08 = false;
    // A location one higher raises the check input by one, so 97 successive locations meet every
    // remainder; below 1000 the padding stays at three digits.
    for (int location = 0; location < 1000 && !(seen98 && seen08); ++location) {
        const QString number =
            MakeBelegnummer(QStringLiteral("260512345"), QStringLiteral("RR00000001"), location);
        const int check =
            DigitStringMod(QStringLiteral("2605123456100000001") + QString::asprintf("%.3d", location), 97);
        ASSERT_EQ(number.indexOf(QLatin1Char(' ')), 11) << qPrintable(number);
        if (check == 0) {
            EXPECT_EQ(number.mid(9, 2), QStringLiteral("98"));
            seen98 = true;
        }
        if (check == 90) {
            EXPECT_EQ(number.mid(9, 2), QStringLiteral("08"));
            seen08 = true;
        }
    }
    EXPECT_TRUE(seen98 && seen08);
}

} // namespace
