#pragma once

#include <QString>

// A name as the insurers accept it: blanks, hyphens, digits, the letters A to Z and the accented
// capitals of the German and neighbouring alphabets, after upper-casing; any other character is
// accepted only in a name carrying an academic title ("DIPL.", "DR.", "MED.").
bool IsValidPatientName(const QString& Name);
// A whole 64-bit number, or a letter followed by one.
bool IsValidVersichertenNr(const QString& Nr);
// Why a prescription has no usable provider IK, as the detail of "Die IK-Nummer fehlt": its IK
// number IK (empty when none is chosen or its row is gone) and the number of active IKs of its
// kind at its location. The location without any is the centre's setup, not the prescription.
QString IKfehltGrund(const QString& IK, int AktiveIKs);
// Why the insurer of a prescription's insurance card cannot be billed, as the detail of "Der
// Kostenträger wurde nicht gefunden": the card's insurer number, and whether the insurers
// directory holds it (then its billing IK is missing; no screen enters that one).
QString KostentraegerGrund(const QString& Kassennummer, bool ImVerzeichnis);
