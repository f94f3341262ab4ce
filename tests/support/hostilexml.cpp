/*
 * Builds UTF-7 input for XML parser tests, with markup hidden in base64 runs.
 */
#include "support/hostilexml.h"

QByteArray Utf7Hidden(const QString& text)
{
    QByteArray units;
    for (const QChar c : text) {
        units += char(c.unicode() >> 8);
        // High byte first, as UTF-7 encodes UTF-16 units: '=""' becomes +AD0AIgAi-.
        units += char(c.unicode() & 0xFF);
    }
    return '+' + units.toBase64(QByteArray::OmitTrailingEquals) + '-';
}

QByteArray Utf7WideDocument(const QByteArray& outer, const QByteArray& name, qsizetype size)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const QByteArray close = outer.isEmpty() ? QByteArray("/>") : "/></" + outer + '>';
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-7\"?>";
    if (!outer.isEmpty())
        xml += '<' + outer + '>';
    xml += '<' + name;
    // Short distinct names: '=""' costs ten bytes in base64.
    for (int i = 0; xml.size() + close.size() < size; ++i) {
        xml += ' ';
        // The index is written in base 52, lowest digit first: 0 gives "a", 51 "Z", 52 "ab". No
        // name repeats, so the attributes stay distinct.
        int rest = i;
        do {
            xml += letters[rest % 52];
            rest /= 52;
        } while (rest);
        xml += Utf7Hidden(QStringLiteral("=\"\""));
    }
    return xml + close;
}
