#pragma once

#include <QString>

// The remainder of a digit text of any length, computed digit by digit. Characters other than
// digits count with their code distance to '0'.
int DigitStringMod(const QString& Digits, int Modulus);

// The printed receipt number of a Rehasport ("RR", code 61) or Funktionstraining ("FR", code 62)
// prescription: IK, two check digits, a blank, code, the eight-digit number and the location
// with at least three digits. Other prescriptions have none: Belegnummer is left unchanged and
// the result is false.
bool MakeBelegnummer(const QString& IK, const QString& Rezept_ID, int Standort_ID, QString& Belegnummer);
// The same as a text, empty for prescriptions without a receipt number.
QString MakeBelegnummer(const QString& IK, const QString& Rezept_ID, int Standort_ID);
