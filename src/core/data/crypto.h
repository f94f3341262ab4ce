#pragma once

#include <QByteArray>
#include <QString>

// Hexadecimal encoding, MD5 and the program's RC4-family stream cipher. Texts become bytes in
// Windows-1252, one byte per character, as the stored cipher texts expect.

// Two upper-case hexadecimal digits per byte.
QByteArray Base16Encode(const QByteArray& data);
// One byte per pair of hexadecimal digits; an odd last character is ignored. A pair that is no
// hexadecimal number raises "Ungültiger Hex-Wert: $xx".
QByteArray Base16Decode(const QByteArray& hex);
// The 16-byte MD5 digest.
QByteArray MD5Stream(const QByteArray& data);

enum class TCryptDirection
{
    Encrypt,
    Decrypt
};

// The value every nonce byte is combined with. Fixed: changing it makes stored cipher texts
// unreadable.
constexpr quint8 MARC4NonceMask = 0xA7;

// Enciphers (appending one nonce byte) or deciphers (consuming it) Data in place. RandomNonce is
// read when enciphering and reported when deciphering. Each call works on its own state, so
// calls may run side by side.
void MARC4Crypt(QByteArray& Data, TCryptDirection Direction, const QString& Key, bool& RandomNonce);

// 32 upper-case hexadecimal digits of the MD5 of the text's bytes.
QString HashString(const QString& Text);
// Hexadecimal cipher text, one byte longer than the text; empty for an empty text.
QString EncryptString(const QString& Text, const QString& Key, bool RandomNonce = true);
// The deciphered text; a text of odd length, or whose decoding is not half as long, comes back
// unchanged.
QString DecryptString(const QString& Text, const QString& Key);
