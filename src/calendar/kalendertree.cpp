/*
 * Paints the nodes of the calendar tree and puts the scheduler's title into the frame's title. The
 * delegate takes what a row shows from the item data, where an empty calendar id marks an owner,
 * so no frame has to exist while it paints. The caption object works apart from it: it stores the
 * text and passes it on to its parent.
 */
#include "calendar/kalendertree.h"

#include "calendar/frame_kalender_ma.h"
#include "components/painting.h"

#include <QPainter>
#include <QTreeWidget>

void KalenderTreeDelegate::Install(QTreeWidget* tree)
{
    // A tree can be handed from one frame to the next, so a second call must find the delegate in
    // place and leave it there.
    if (!tree || dynamic_cast<KalenderTreeDelegate*>(tree->itemDelegate()))
        return;
    tree->setItemDelegate(new KalenderTreeDelegate(tree));
}

QSize KalenderTreeDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(std::max(size.height(), 20));
    return size;
}

void KalenderTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const
{
    const bool selected = option.state & QStyle::State_Selected;
    // A selected row keeps the focused look while the tree itself has the focus, even if the
    // current item is another one.
    const bool focused =
        option.state & QStyle::State_HasFocus || (option.widget && option.widget->hasFocus());
    QRect r = option.rect;
    QPainter& p = *painter;
    p.save();
    const bool owner = index.data(KalenderIDRole).toString().isEmpty();
    if (owner) {
        if (!selected)
            GradientFill(p, r, TColor(16509916), TColor(15522239), true);
        else if (focused)
            GradientFill(p, r, TColor(13271627), TColor(10638626), true);
        else
            GradientFill(p, r, TColor(14261615), TColor(12677171), true);
        QFont bold = option.font;
        bold.setBold(true);
        p.setFont(bold);
        const QString text = index.data(Qt::DisplayRole).toString() + QStringLiteral(" (") +
                             QString::number(index.data(KalenderCountRole).toInt()) + QLatin1Char(')');
        DrawText(p, r.adjusted(4, 0, -2, 0), text, tfLeft | tfVCenter | tfSingleLine | tfEllipsis,
                 selected ? clWhite : TColor(7214336));
        p.restore();
        return;
    }
    p.fillRect(r, Qt::white);
    // Calendars sit a little right of their owner (the tree itself does not indent).
    r.setLeft(r.left() + 10);
    if (selected)
        GradientFill(p, r, focused ? TColor(9427455) : TColor(12182256),
                     focused ? TColor(7389695) : TColor(9689331), true);
    // The calendar's colour, then its tick, then its title.
    const int size = std::min(12, r.height() - 4);
    // The square is centred in the row: at a height of 20 the size is 12, which leaves 4 pixels
    // above and below it.
    const QRect square(r.left() + 4, r.top() + (r.height() - size) / 2, size, size);
    p.fillRect(square, ToQColor(TColor(index.data(KalenderFarbeRole).toInt())));
    p.setPen(ToQColor(TColor(8421504)));
    p.drawRect(square.adjusted(0, 0, -1, -1));
    const QRect tick(square.right() + 5, square.top(), size, size);
    p.setPen(ToQColor(TColor(8421504)));
    p.setBrush(Qt::white);
    p.drawRect(tick.adjusted(0, 0, -1, -1));
    if (index.data(KalenderCheckedRole).toBool()) {
        p.setPen(QPen(Qt::black, 2));
        const QPoint points[] = {{tick.left() + 2, tick.center().y()},
                                 {tick.left() + size / 2 - 1, tick.bottom() - 3},
                                 {tick.right() - 2, tick.top() + 2}};
        p.drawPolyline(points, 3);
    }
    p.setFont(option.font);
    DrawText(p, QRect(tick.right() + 6, r.top(), r.right() - tick.right() - 6, r.height()),
             index.data(Qt::DisplayRole).toString(), tfLeft | tfVCenter | tfSingleLine | tfEllipsis, clBlack);
    p.restore();
}

void TKalenderCaption::SetCaption(const QString& value)
{
    m_caption = value;
    // The parent may be any QObject; when it is no calendar frame, the text is only kept for
    // Caption().
    if (auto* frame = dynamic_cast<TFRAME_Kalender_MA*>(parent()))
        frame->SetFrameTitle(QStringLiteral("Mitarbeiterkalender - ") + value);
}
