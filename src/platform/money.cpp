#include "platform/money.h"

#include <cmath>

qint64 RoundToCents(double Euro)
{
    const double cents = Euro * 100.0;
    const double lower = std::floor(cents);
    if (std::abs(cents - lower - 0.5) < 1e-6)
        return std::fmod(lower, 2.0) == 0.0 ? qint64(lower) : qint64(lower) + 1;
    return std::llround(cents);
}

qint64 RoundToCents(qint64 Cents, qint64 Numerator, qint64 Denominator)
{
    Q_ASSERT(Denominator > 0);
    // Floor division, so that the remainder lies in [0, Denominator).
    qint64 whole = Numerator / Denominator;
    qint64 rest = Numerator % Denominator;
    if (rest < 0) {
        rest += Denominator;
        --whole;
    }
    const qint64 lower = Cents + whole;
    // rest compared with the half without forming 2 * rest, which could leave the range.
    const qint64 above = Denominator - rest;
    if (rest > above)
        return lower + 1;
    if (rest < above)
        return lower;
    return lower % 2 == 0 ? lower : lower + 1;
}
