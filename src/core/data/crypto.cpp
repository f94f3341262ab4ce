/*
 * Turns texts into hexadecimal cipher texts or digests and back. A text becomes Windows-1252
 * bytes, passes through the stream cipher or MD5 and ends as hexadecimal digits; deciphering runs
 * the same path backwards. The cipher key is derived anew for each call from the data length, the
 * caller's key and a nonce that travels as the last byte. The text functions replace every
 * exception from these steps with one general message.
 */
#include "core/data/crypto.h"

#include "platform/codec.h"
#include "platform/exceptions.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <array>

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The key stream generator: the constructor mixes the key into a permutation of 0 to 255, and each
// Next swaps two entries and yields one byte. The key must not be empty because its length is a
// divisor; MARC4Crypt passes a 16-byte digest.
class Rc4
{
public:
    explicit Rc4(const QByteArray& key)
    {
        for (int n = 0; n < 256; ++n)
            m_s[n] = quint8(n);
        quint8 j = 0;
        for (int n = 0; n < 256; ++n) {
            j = quint8(j + m_s[n] + quint8(key.at(n % key.size())));
            std::swap(m_s[n], m_s[j]);
        }
    }

    quint8 Next()
    {
        // The casts to quint8 wrap the indexes at 256, which keeps them inside the table.
        m_i = quint8(m_i + 1);
        m_j = quint8(m_j + m_s[m_i]);
        std::swap(m_s[m_i], m_s[m_j]);
        return m_s[quint8(m_s[m_i] + m_s[m_j])];
    }

private:
    std::array<quint8, 256> m_s{};
    quint8 m_i = 0;
    quint8 m_j = 0;
};

} // namespace

QByteArray Base16Encode(const QByteArray& data)
{
    return data.toHex().toUpper();
}

QByteArray Base16Decode(const QByteArray& hex)
{
    QByteArray bytes;
    bytes.reserve(hex.size() / 2);
    for (qsizetype n = 0; n + 1 < hex.size(); n += 2) {
        const int high = hexDigit(hex.at(n));
        const int low = hexDigit(hex.at(n + 1));
        if (high < 0 || low < 0)
            throw Exception(QStringLiteral("Ungültiger Hex-Wert: $") + FromWin1252(hex.mid(n, 2)));
        bytes.append(char(high * 16 + low));
    }
    return bytes;
}

QByteArray MD5Stream(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5);
}

void MARC4Crypt(QByteArray& Data, TCryptDirection Direction, const QString& Key, bool& RandomNonce)
{
    // Empty data gets no nonce byte, so it stays empty in both directions, and RandomNonce is left
    // as it was.
    if (Data.isEmpty())
        return;
    quint8 nonce = 0;
    if (Direction == TCryptDirection::Encrypt) {
        const quint8 lengthByte = quint8(Data.size() & 0xFF);
        nonce = lengthByte;
        // Without RandomNonce the nonce follows from the length alone, so equal texts give equal
        // cipher texts. The random draw leaves out the length byte, which lets deciphering tell
        // the two kinds apart.
        if (RandomNonce) {
            while (nonce == lengthByte)
                nonce = quint8(QRandomGenerator::global()->bounded(256));
        }
        nonce ^= MARC4NonceMask;
    } else {
        nonce = quint8(Data.back());
        // The nonce must come off first: the length test below and the key text both need the size
        // the data had before enciphering.
        Data.chop(1);
        RandomNonce = nonce != (quint8(Data.size() & 0xFF) ^ MARC4NonceMask);
    }

    // Five bytes with a fixed nonce give 5 xor 0xA7 = 162, so the key text is "5", the key, "162",
    // and 162 + 256 = 418 stream bytes are dropped before the first one is used.
    const QString keyText = QString::number(Data.size()) + Key + QString::number(nonce);
    Rc4 rc4(MD5Stream(ToWin1252(keyText)));
    for (int n = 0; n < int(nonce) + 256; ++n)
        rc4.Next();
    for (char& c : Data)
        c = char(quint8(c) ^ rc4.Next());

    // Appended only after the loop, so the nonce itself stays unenciphered and can be read back
    // before the key is known.
    if (Direction == TCryptDirection::Encrypt)
        Data.append(char(nonce));
}

QString HashString(const QString& Text)
{
    try {
        return QString::fromLatin1(Base16Encode(MD5Stream(ToWin1252(Text))));
    } catch (...) {
        throw Exception(QStringLiteral("Fehler in Hashfunktion"));
    }
}

QString EncryptString(const QString& Text, const QString& Key, bool RandomNonce)
{
    try {
        QByteArray data = ToWin1252(Text);
        MARC4Crypt(data, TCryptDirection::Encrypt, Key, RandomNonce);
        return QString::fromLatin1(Base16Encode(data));
    } catch (...) {
        throw Exception(QStringLiteral("Fehler in Verschlüsselungsfunktion"));
    }
}

QString DecryptString(const QString& Text, const QString& Key)
{
    try {
        const QByteArray hex = ToWin1252(Text);
        // Only an odd length returns the text unchanged. An even length with a character that is
        // no hexadecimal digit makes Base16Decode throw and ends in the message below.
        if (hex.size() % 2 != 0)
            return Text;
        QByteArray data = Base16Decode(hex);
        if (data.size() != hex.size() / 2)
            return Text;
        bool randomNonce = false;
        MARC4Crypt(data, TCryptDirection::Decrypt, Key, randomNonce);
        return FromWin1252(data);
    } catch (...) {
        throw Exception(QStringLiteral("Fehler in Entschlüsselungsfunktion"));
    }
}
