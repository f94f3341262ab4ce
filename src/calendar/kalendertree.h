#pragma once

#include <QObject>
#include <QStyledItemDelegate>

class QTreeWidget;

// The count of calendars an owner node shows after the name.
inline constexpr int KalenderCountRole = Qt::UserRole + 45;

// Draws the nodes of the calendar tree: owners in a gradient band with their number of
// calendars, calendars with their colour and their tick. It reads only the nodes' data, so the
// tree can outlive every frame that filled it.
class KalenderTreeDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Gives the tree its delegate once; the tree owns it.
    static void Install(QTreeWidget* tree);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// Shows the scheduler's title text (the days of the view) as the caption of the frame's page.
class TKalenderCaption : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)

public:
    explicit TKalenderCaption(QObject* frame) : QObject(frame) {}
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& value);

private:
    QString m_caption;
};
