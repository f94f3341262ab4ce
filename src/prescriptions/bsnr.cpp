/*
 * Tests a practice-site number in stages: length, digits, the one exempt number, then its leading
 * two digits against closed ranges.
 */
#include "prescriptions/bsnr.h"

namespace {

bool allowedRegion(int region)
{
    static const int ranges[][2] = {{1, 3},   {6, 21},  {24, 25}, {27, 28}, {31, 31}, {37, 74},
                                    {78, 81}, {83, 83}, {85, 91}, {93, 96}, {98, 98}};
    for (const auto& range : ranges)
        if (region >= range[0] && region <= range[1])
            return true;
    return false;
}

} // namespace

bool IsValidBSNR(const QString& BSNR)
{
    if (BSNR.size() != 9)
        return false;
    for (const QChar c : BSNR)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    const int number = BSNR.toInt();
    if (number == 999999999)
        return true;
    // Dividing by 10000000 leaves the first two digits: 381234567 gives 38, within 37 to 74.
    return number > 0 && allowedRegion(number / 10000000);
}
