/*
 * Packs a user name, a password and a database name into JSON, enciphers that text into
 * hexadecimal digits and paints them as a QR code. The caller fills in the three texts and the
 * keys, runs Encrypt1 and then Update. Update encodes whatever EncreptedText holds at that moment,
 * and painting only scales the finished bitmap.
 */
#include "core/admin/ostraqrcode.h"

#include <QPainter>

QString QRJsonEscape(const QString& Value)
{
    QString out;
    out.reserve(Value.size());
    for (const QChar c : Value) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'"':
            out += QLatin1String("\\\"");
            break;
        case u'\\':
            out += QLatin1String("\\\\");
            break;
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        case u'\t':
            out += QLatin1String("\\t");
            break;
        default:
            if (u < 0x20 || u > 0xFF)
                out += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out;
}

QString QRPlainText(const QString& UserName, const QString& PassWord, const QString& DBName)
{
    return QStringLiteral("{\"name\":\"") + QRJsonEscape(UserName) + QStringLiteral("\",\"password\":\"") +
           QRJsonEscape(PassWord) + QStringLiteral("\",\"DBname\":\"") + QRJsonEscape(DBName) +
           QStringLiteral("\"}");
}

QString QREncipher(const QString& Text, std::uint64_t& Key, std::uint64_t Multiplier, std::uint64_t Addend)
{
    static const char digits[] = "0123456789ABCDEF";
    QString out;
    out.reserve(Text.size() * 2);
    for (const QChar c : Text) {
        // With Key 0x1234 the letter "A", 0x41, gives 0x41 ^ 0x12 = 0x53 and so the digits "53".
        const std::uint64_t b = (c.unicode() & 0xFFu) ^ ((Key >> 8) & 0xFFu);
        out += QLatin1Char(digits[b >> 4]);
        out += QLatin1Char(digits[b & 0xFu]);
        // The enciphered byte feeds the next key, so each pair of digits depends on the ones
        // before it and the text can only be deciphered from its start.
        Key = (Key + b) * Multiplier + Addend; // unsigned: wraps around
    }
    return out;
}

OstraQRCode::OstraQRCode(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("OstraQRCode"));
}

void OstraQRCode::Encrypt1()
{
    // Key1 is passed by reference, so it must be set again before a second call that is to give
    // the same text.
    EncreptedText = QREncipher(QRPlainText(UserName, PassWord, DBName), Key1, Key2, Key3);
}

QByteArray OstraQRCode::QRData() const
{
    return EncreptedText.toLatin1() + "\r\n";
}

void OstraQRCode::Update()
{
    QRCodeBitmap = QRCodeImage(QRData());
    update();
}

void OstraQRCode::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (QRCodeBitmap.isNull() || QRCodeBitmap.width() == 0)
        return;
    // The shorter side of the control sets the scale: 290 by 400 with a bitmap 29 wide gives 290 /
    // 29 = 10.
    const double scale = width() < height() ? double(width()) / QRCodeBitmap.width()
                                            : double(height()) / QRCodeBitmap.height();
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QRect(0, 0, int(QRCodeBitmap.width() * scale), int(QRCodeBitmap.height() * scale)),
                QRCodeBitmap);
}
