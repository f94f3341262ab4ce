#pragma once

#include <QByteArray>
#include <QImage>

// The QR matrix of Data (automatic mode choice, plain bytes where that does not fit, error
// correction level L) with a quiet zone of Margin modules, one pixel per module, black or
// white. A null image when Data cannot be encoded.
QImage QRCodeImage(const QByteArray& Data, int Margin = 4);
