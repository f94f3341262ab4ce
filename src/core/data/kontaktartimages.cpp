/*
 * Draws a set of small 16 by 16 pictures in code and hands them out as one shared image list. The
 * list is built on the first call and reused afterwards, with the application object as its owner.
 * A picture's index in the list equals the kind it was drawn for.
 */
#include "core/data/kontaktartimages.h"

#include "components/imagelist.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

QPixmap picture(int kind)
{
    QPixmap pixmap(16, 16);
    // A new pixmap has undefined content, so it is cleared before anything is drawn.
    pixmap.fill(Qt::transparent);
    // Kind 0 stays blank but still takes index 0, which keeps the later indexes in step.
    if (kind == 0)
        return pixmap;
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(40, 70, 120);
    p.setPen(QPen(ink, 1.2));
    switch (kind) {
    case 1: { // handset
        QPainterPath handset;
        handset.moveTo(3, 4);
        handset.cubicTo(3, 11, 6, 14, 12, 13);
        p.setPen(QPen(ink, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(handset);
        break;
    }
    case 2: // mobile phone
        p.setBrush(QColor(200, 215, 235));
        p.drawRoundedRect(QRectF(4.5, 1.5, 7, 13), 1.5, 1.5);
        p.setBrush(ink);
        p.drawRect(QRectF(6, 3.5, 4, 7));
        break;
    case 3: // envelope
        p.setBrush(QColor(250, 240, 200));
        p.drawRect(QRectF(1.5, 3.5, 13, 9));
        p.drawLine(QPointF(1.5, 3.5), QPointF(8, 9));
        p.drawLine(QPointF(14.5, 3.5), QPointF(8, 9));
        break;
    default: { // speech bubble
        p.setBrush(QColor(190, 230, 190));
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(1.5, 2.5, 13, 8), 3, 3);
        bubble.moveTo(4, 10.5);
        bubble.lineTo(3, 14.5);
        bubble.lineTo(7.5, 10.5);
        // Merges bubble and tail into one outline, so no line separates them.
        p.drawPath(bubble.simplified());
        break;
    }
    }
    return pixmap;
}

} // namespace

TImageList* KontaktartImageList()
{
    // Lives as long as the application (pictures need it anyway).
    static TImageList* list = [] {
        auto* images = new TImageList(16, 16, QCoreApplication::instance());
        for (int kind = 0; kind <= 4; ++kind)
            images->Add(picture(kind));
        return images;
    }();
    return list;
}
