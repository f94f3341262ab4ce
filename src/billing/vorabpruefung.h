#pragma once

#include <QString>

// A name as the insurers accept it: blanks, hyphens, digits, the letters A to Z and the accented
// capitals of the German and neighbouring alphabets, after upper-casing; any other character is
// accepted only in a name carrying an academic title ("DIPL.", "DR.", "MED.").
bool IsValidPatientName(const QString& Name);
// A whole 64-bit number, or a letter followed by one.
bool IsValidVersichertenNr(const QString& Nr);
