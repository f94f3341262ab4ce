#include "billing/qrcodeprint.h"

#include "core/data/functions_global.h"

void ShowQRCodePrint(QWidget*, const QString&, const QString&, const QString&)
{
    ShowNochNichtVerfuegbar(QStringLiteral("QRCode Begleitzettel drucken"));
}
