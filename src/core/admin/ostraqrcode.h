#pragma once

#include "platform/qrcode.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdint>

// The key stream the mobile app deciphers the code with. The app is built elsewhere: these
// values must never change on one side only (docs/decisions-admin.md).
inline constexpr std::uint64_t QRCodeKey1 = 0x3E8A51C7u;
inline constexpr std::uint64_t QRCodeKey2 = 0x6B1D2F95u;
inline constexpr std::uint64_t QRCodeKey3 = 0x0C47E3A9u;

// The value as the inside of a JSON string: quote, backslash and control characters escaped,
// characters beyond the first 256 as \uXXXX (the cipher keeps only a character's low byte).
QString QRJsonEscape(const QString& Value);

// The plain text of the code: {"name":"...","password":"...","DBname":"..."} without blanks.
QString QRPlainText(const QString& UserName, const QString& PassWord, const QString& DBName);

// Enciphers Text with the key stream starting at Key; Key holds the final state afterwards.
// Every character's low byte becomes two upper-case hexadecimal digits.
QString QREncipher(const QString& Text, std::uint64_t& Key, std::uint64_t Multiplier, std::uint64_t Addend);

// Draws the bitmap of the connection data for the mobile app, scaled to the control.
class OstraQRCode : public QWidget
{
    Q_OBJECT

public:
    explicit OstraQRCode(QWidget* parent = nullptr);

    QString UserName;
    QString PassWord;
    QString DBName;
    std::uint64_t Key1 = 0;
    std::uint64_t Key2 = 0;
    std::uint64_t Key3 = 0;
    QString EncreptedText;
    QImage QRCodeBitmap;

    // Enciphers the plain text into EncreptedText; Key1 advances.
    void Encrypt1();
    // Builds the bitmap of EncreptedText followed by CR LF and repaints.
    void Update();
    // What the code carries.
    QByteArray QRData() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
