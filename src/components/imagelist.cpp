/*
 * Keeps pixmaps of one size for drawing by index, and ties controls to the list's changes and its
 * end through TImageListLink.
 */
#include "components/imagelist.h"

#include <QImage>
#include <QPainter>

TImageList::TImageList(int width, int height, QObject* parent)
    : QObject(parent), m_width(width), m_height(height)
{
}

int TImageList::Add(const QPixmap& image)
{
    m_images.push_back(
        image.size() == QSize(m_width, m_height)
            ? image
            : image.scaled(m_width, m_height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    emit Changed();
    return Count() - 1;
}

void TImageList::Clear()
{
    m_images.clear();
    emit Changed();
}

void TImageList::Draw(QPainter& painter, int x, int y, int index) const
{
    // An index outside the list, such as -1, draws nothing.
    if (index >= 0 && index < Count())
        painter.drawPixmap(x, y, m_images[index]);
}

void TImageList::DrawFilling(QImage& bitmap, int index) const
{
    if (index < 0 || index >= Count() || bitmap.isNull())
        return;
    QImage work = bitmap.convertToFormat(QImage::Format_RGB888)
                      .scaled(m_width, m_height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter p(&work);
    p.drawPixmap(0, 0, m_images[index]);
    // The painter must let go of the image before it is scaled.
    p.end();
    // Size and format are read from the old bitmap before it is replaced, so a 32 by 32 bitmap
    // passes through a 16 by 16 list and comes back at 32 by 32.
    bitmap = work.scaled(bitmap.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                 .convertToFormat(bitmap.format());
}

void TImageListLink::Link(const QObject* receiver, TImageList* list, std::function<void()> changed,
                          std::function<void()> gone)
{
    Unlink();
    if (!list)
        return;
    m_changed = QObject::connect(list, &TImageList::Changed, receiver, std::move(changed));
    m_destroyed = QObject::connect(list, &QObject::destroyed, receiver, [this, gone = std::move(gone)] {
        // The handler is copied because Unlink drops the connection holding this lambda. Unlink
        // runs first, so a new link made by the handler is kept.
        const std::function<void()> handler = gone;
        Unlink();
        handler();
    });
}

void TImageListLink::Unlink()
{
    QObject::disconnect(m_changed);
    QObject::disconnect(m_destroyed);
    m_changed = {};
    m_destroyed = {};
}
