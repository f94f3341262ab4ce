#pragma once

#include <QString>

class QWidget;

// The QR slips of the cases billed at ARDatum ("YYYY-MM-DD hh:mm:ss") for IK, shown modally.
void ShowQRCodePrint(QWidget* Owner, const QString& ARDatum, const QString& IK, const QString& LEB);
