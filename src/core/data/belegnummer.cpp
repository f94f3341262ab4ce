/*
 * Builds a receipt number by choosing a code from the prescription's prefix and deriving two check
 * digits from the remainder of the joined digit text.
 */
#include "core/data/belegnummer.h"

int DigitStringMod(const QString& Digits, int Modulus)
{
    Q_ASSERT(Modulus > 0);
    if (Modulus <= 0)
        return 0;
    qint64 value = 0;
    // Reducing at each digit keeps value small, so a text of any length cannot overflow: "123"
    // modulo 97 runs 1, 12, 26.
    for (const QChar c : Digits)
        value = (value * 10 + (c.unicode() - u'0')) % Modulus;
    return int(value);
}

bool MakeBelegnummer(const QString& IK, const QString& Rezept_ID, int Standort_ID, QString& Belegnummer)
{
    const QString prefix = Rezept_ID.left(2);
    QString code;
    if (prefix == QLatin1String("RR"))
        code = QStringLiteral("61");
    else if (prefix == QLatin1String("FR"))
        code = QStringLiteral("62");
    else
        return false;
    const QString number = Rezept_ID.mid(2, 8);
    const QString location = QString::asprintf("%.3d", Standort_ID);
    const int check = DigitStringMod(IK + code + number + location, 97);
    // For digit texts check is 0 to 96, so the check digits run from 98 down to 02; 26 gives 72.
    Belegnummer = IK + QString::asprintf("%.2d", 98 - check) + QLatin1Char(' ') + code + number + location;
    return true;
}

QString MakeBelegnummer(const QString& IK, const QString& Rezept_ID, int Standort_ID)
{
    QString result;
    MakeBelegnummer(IK, Rezept_ID, Standort_ID, result);
    return result;
}
