#pragma once

#include <QtGlobal>

// Euros to whole cents, a half cent going to the even cent (0.125 gives 12, 0.375 gives 38).
// Values typed with two or three decimals are not exact in binary: a distance from the half far
// below any typed digit counts as the half. Every amount the program writes into a file or sums
// for a bank goes through here, so two files of one export never differ by a cent.
qint64 RoundToCents(double Euro);
// The exact amount Cents + Numerator / Denominator cents (Denominator above 0) to whole cents
// by the same rule: an exact half goes to the even cent.
qint64 RoundToCents(qint64 Cents, qint64 Numerator, qint64 Denominator);
