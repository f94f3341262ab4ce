#include "platform/qrcode.h"

#include <qrencode.h>

#include <memory>

QImage QRCodeImage(const QByteArray& Data, int Margin)
{
    std::unique_ptr<QRcode, void (*)(QRcode*)> code(
        QRcode_encodeString(Data.constData(), 0, QR_ECLEVEL_L, QR_MODE_8, 1), QRcode_free);
    // The mixed-mode split can need more room than plain bytes; near the largest code only the
    // byte mode still holds the full capacity of the level.
    if (!code && !Data.isEmpty())
        code.reset(QRcode_encodeData(
            int(Data.size()), reinterpret_cast<const unsigned char*>(Data.constData()), 0, QR_ECLEVEL_L));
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
