#pragma once

#include "platform/datetime.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QSize>
#include <QString>

// A captured signature and its stored text form ("DS" of the signature tables), version 1:
//
//   QVSIG 1
//   signer: <text>
//   reason: <text>
//   signed: YYYY-MM-DD HH:MM:SS
//   value <name>: <text>          (any number, e.g. "value Zeitpunkt: 12.12.2026 - 17:20")
//   pad: <width> <height>
//   stroke: x,y x,y ...           (one line per pen-down stroke, pad pixels)
//
// Texts escape "\" as "\\" and line breaks as "\n". Unknown lines are skipped, so a later
// version may add lines. Details: docs/signature-format.md.
struct TSignatureData
{
    QString Signer;
    QString Reason;
    TDateTime Signed = NullDate;
    QMap<QString, QString> Values;
    QSize PadSize{800, 480};
    QList<QList<QPoint>> Strokes;

    bool IsEmpty() const;
    QString ToText() const;
    // False for a text of another format or version (the data are then left empty).
    static bool FromText(const QString& text, TSignatureData& data);
};

// The strokes drawn black on white, scaled to fit size with the pad's aspect kept. A text of
// another format gives a white picture.
QImage RenderSignatureText(const QString& text, const QSize& size);
void PaintSignature(const TSignatureData& data, class QPainter& painter, const QRect& target);
