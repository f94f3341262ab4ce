#pragma once

#include <QObject>
#include <QPixmap>
#include <QVector>

#include <functional>

class QImage;
class QPainter;

// A list of equally sized images that several controls draw from; controls follow its
// changes through Changed() and drop it when it is destroyed.
class TImageList : public QObject
{
    Q_OBJECT

public:
    explicit TImageList(int width = 16, int height = 16, QObject* parent = nullptr);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Count() const { return int(m_images.size()); }

    // Adds the image scaled to the list's size; returns its index.
    int Add(const QPixmap& image);
    void Clear();
    void Draw(QPainter& painter, int x, int y, int index) const;
    // Draws an image so that it fills `bitmap`: the background already in it is scaled to
    // the list's size, the image drawn on it and the result scaled back.
    void DrawFilling(QImage& bitmap, int index) const;

signals:
    void Changed();

private:
    int m_width;
    int m_height;
    QVector<QPixmap> m_images;
};

// A control's link to the image list it draws from: `changed` runs when the list changes and
// `gone` when it is destroyed. Linking another list, or none, first cuts every connection to
// the former one, so its later end does not reach the control.
class TImageListLink
{
public:
    TImageListLink() = default;
    TImageListLink(const TImageListLink&) = delete;
    TImageListLink& operator=(const TImageListLink&) = delete;
    ~TImageListLink() { Unlink(); }

    void Link(const QObject* receiver, TImageList* list, std::function<void()> changed,
              std::function<void()> gone);
    void Unlink();

private:
    QMetaObject::Connection m_changed;
    QMetaObject::Connection m_destroyed;
};
