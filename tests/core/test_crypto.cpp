/*
 * Pins down the hex, hash and cipher functions, partly by round trips and partly by fixed results.
 * A cipher text is the encrypted Latin-1 bytes plus one nonce byte, written as hex. With the
 * random flag off the nonce follows from the length, so equal input gives equal output; with it
 * on, the output varies but decrypts to the same text. Further tests cover bad input, calls from
 * several threads and the nonce byte itself.
 */
#include "core/data/crypto.h"

#include "platform/exceptions.h"
#include "support/printers.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// Returns an empty string if nothing is thrown, so comparing with a message also proves that the
// exception came. Exceptions of other types pass through and fail the test.
QString messageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QString();
}

TEST(Crypto, HashAndHex)
{
    EXPECT_EQ(HashString(QStringLiteral("abc")), QStringLiteral("900150983CD24FB0D6963F7D28E17F72"));
    EXPECT_EQ(HashString(QString()), QStringLiteral("D41D8CD98F00B204E9800998ECF8427E"));
    // The length is given explicitly because the data begin with a zero byte, which would
    // otherwise end the string at once.
    EXPECT_EQ(Base16Encode(QByteArray("\x00\xAB\x7f", 3)), QByteArray("00AB7F"));
    // Lower-case digits are accepted, and a last digit without a partner is dropped: seven digits
    // give three bytes.
    EXPECT_EQ(Base16Decode("00ab7F1"), QByteArray("\x00\xAB\x7f", 3));
    EXPECT_EQ(messageOf([] { Base16Decode("0G"); }), QStringLiteral("Ungültiger Hex-Wert: $0G"));
}

TEST(Crypto, EncryptAndDecryptRoundTrip)
{
    const QString key = QStringLiteral("Schlüssel");
    const QStringList texts = {QStringLiteral("a"), QStringLiteral("Server=db;Passwort=geheim"),
                               QStringLiteral("Anamnese: Rücken, Knie ÄÖÜß"), QString(255, QLatin1Char('x')),
                               QString(256, QLatin1Char('y'))};
    for (const QString& text : texts) {
        for (const bool random : {false, true}) {
            const QString cipher = EncryptString(text, key, random);
            // Each character becomes one byte, umlauts included, and the nonce adds one more: 255
            // characters give 512 hex digits. The texts of 255 and 256 characters lie on both
            // sides of the largest length that fits in a byte.
            EXPECT_EQ(cipher.size(), 2 * (text.size() + 1)) << qPrintable(text);
            EXPECT_NE(cipher.left(2 * text.size()), QString::fromLatin1(text.toLatin1().toHex().toUpper()));
            EXPECT_EQ(DecryptString(cipher, key), text);

            QByteArray bytes = Base16Decode(cipher.toLatin1());
            // Starts as the opposite of the expected value, so the check passes only if decryption
            // really sets it.
            bool reported = !random;
            MARC4Crypt(bytes, TCryptDirection::Decrypt, key, reported);
            EXPECT_EQ(reported, random) << qPrintable(text);
        }
    }
    // Without a random nonce the cipher text is fixed by text and key.
    EXPECT_EQ(EncryptString(QStringLiteral("abc"), key, false),
              EncryptString(QStringLiteral("abc"), key, false));
}

TEST(Crypto, RandomNonceVariesTheCipherText)
{
    const QString text = QStringLiteral("gleicher Text");
    QSet<QString> ciphers;
    for (int n = 0; n < 20; ++n) {
        const QString cipher = EncryptString(text, QStringLiteral("k"), true);
        EXPECT_EQ(DecryptString(cipher, QStringLiteral("k")), text);
        ciphers.insert(cipher);
    }
    // The nonce is a single byte and may repeat, so 20 different results cannot be demanded, only
    // more than one.
    EXPECT_GT(ciphers.size(), 1);
}

TEST(Crypto, DecryptEdgeCases)
{
    EXPECT_EQ(EncryptString(QString(), QStringLiteral("k")), QString());
    EXPECT_EQ(DecryptString(QString(), QStringLiteral("k")), QString());
    // Text with an odd number of digits comes back unchanged, while an even number with invalid
    // digits raises the error checked next.
    EXPECT_EQ(DecryptString(QStringLiteral("ABC"), QStringLiteral("k")), QStringLiteral("ABC"));
    EXPECT_EQ(messageOf([] { DecryptString(QStringLiteral("ZZ00"), QStringLiteral("k")); }),
              QStringLiteral("Fehler in Entschlüsselungsfunktion"));

    // Another key gives other bytes, not an error.
    const QString cipher = EncryptString(QStringLiteral("Passwort"), QStringLiteral("richtig"), false);
    QString wrong;
    EXPECT_NO_THROW(wrong = DecryptString(cipher, QStringLiteral("falsch")));
    EXPECT_NE(wrong, QStringLiteral("Passwort"));
}

// Cipher texts computed independently: MD5 of length, key and masked nonce as the RC4 key, the
// first nonce + 256 key-stream bytes dropped, the nonce byte appended. Stored connections and
// anamnesis texts depend on exactly this.
TEST(Crypto, KnownCipherTexts)
{
    // The last byte is the nonce: A4 xor the length 3 and, in the next case, BE xor the length 25
    // both give A7, the same mask.
    EXPECT_EQ(EncryptString(QStringLiteral("abc"), QStringLiteral("k"), false), QStringLiteral("0B8057A4"));
    EXPECT_EQ(EncryptString(QStringLiteral("Server=db;Passwort=geheim"), QStringLiteral("Schlüssel"), false),
              QStringLiteral("4E47D99F9964C80C56457D2A3956A7D573BA203B63A18DA0F8BE"));
    EXPECT_EQ(DecryptString(QStringLiteral("0B8057A4"), QStringLiteral("k")), QStringLiteral("abc"));
}

// Each call has its own cipher state: calls running side by side give the same texts as calls
// one after another.
TEST(Crypto, CallsShareNoState)
{
    const QString key = QStringLiteral("Schlüssel");
    QStringList texts;
    for (int n = 0; n < 8; ++n)
        texts << QStringLiteral("Text Nr. %1 ").arg(n).repeated(n + 1);
    // Filled before any thread starts, so these are the results of calls made one after another.
    QStringList expected;
    for (const QString& text : texts)
        expected << EncryptString(text, key, false);

    std::vector<std::thread> threads;
    // Each thread writes only to its own element, so no lock is needed. With bool elements,
    // neighbours would share a byte and that would no longer hold.
    std::vector<int> mismatches(texts.size(), 0);
    for (int n = 0; n < int(texts.size()); ++n) {
        // The index is captured by value because the loop goes on changing it while the thread
        // runs.
        threads.emplace_back([&, n] {
            for (int round = 0; round < 200; ++round) {
                const QString cipher = EncryptString(texts.at(n), key, round % 2 == 1);
                // Even rounds use the fixed nonce and can be compared with the expected text. Odd
                // rounds use a random one, so only the way back can be checked.
                if ((round % 2 == 0 && cipher != expected.at(n)) || DecryptString(cipher, key) != texts.at(n))
                    ++mismatches[n];
            }
        });
    }
    // The counters are read only after all threads have ended.
    for (std::thread& thread : threads)
        thread.join();
    for (int n = 0; n < int(texts.size()); ++n)
        EXPECT_EQ(mismatches[n], 0) << n;
}

TEST(Crypto, NonceByteIsTheMaskedLengthWithoutRandomNonce)
{
    QByteArray data("12345", 5);
    bool random = false;
    MARC4Crypt(data, TCryptDirection::Encrypt, QStringLiteral("k"), random);
    ASSERT_EQ(data.size(), 6);
    // The xor is computed as int and the stored char may be negative, so both sides are cut to one
    // unsigned byte before they are compared.
    EXPECT_EQ(quint8(data.back()), quint8(5 ^ MARC4NonceMask));
}

} // namespace
