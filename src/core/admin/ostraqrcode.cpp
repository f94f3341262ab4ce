#include "core/admin/ostraqrcode.h"

#include <QPainter>

#include <qrencode.h>

#include <memory>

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
        const std::uint64_t b = (c.unicode() & 0xFFu) ^ ((Key >> 8) & 0xFFu);
        out += QLatin1Char(digits[b >> 4]);
        out += QLatin1Char(digits[b & 0xFu]);
        Key = (Key + b) * Multiplier + Addend; // unsigned: wraps around
    }
    return out;
}

QImage QRCodeImage(const QByteArray& Data, int Margin)
{
    const std::unique_ptr<QRcode, void (*)(QRcode*)> code(
        QRcode_encodeString(Data.constData(), 0, QR_ECLEVEL_L, QR_MODE_8, 1), QRcode_free);
    if (!code)
        return {};
    const int n = code->width;
    const int size = n + 2 * Margin;
    QImage image(size, size, QImage::Format_Mono);
    image.setColor(0, qRgb(0, 0, 0));
    image.setColor(1, qRgb(255, 255, 255));
    image.fill(1);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (code->data[y * n + x] & 1)
                image.setPixel(x + Margin, y + Margin, 0);
    return image;
}

OstraQRCode::OstraQRCode(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("OstraQRCode"));
}

void OstraQRCode::Encrypt1()
{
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
    const double scale = width() < height() ? double(width()) / QRCodeBitmap.width()
                                            : double(height()) / QRCodeBitmap.height();
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QRect(0, 0, int(QRCodeBitmap.width() * scale), int(QRCodeBitmap.height() * scale)),
                QRCodeBitmap);
}
