/*
 * Fits the items of a view into its width and shows the full text of a cut item as a tool tip,
 * through a delegate that FitItemsToWidth installs.
 */
#include "components/elidedhint.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QHelpEvent>
#include <QToolTip>
#include <QTreeView>

bool TElidedHintDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                    const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid() || !view ||
        !index.data(Qt::ToolTipRole).toString().isEmpty())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString text = index.data(Qt::DisplayRole).toString();
    // The size hint is the width the whole item wants; if the cell offers that much, nothing is
    // cut and a tip left from another item is hidden.
    if (text.isEmpty() || sizeHint(option, index).width() <= option.rect.width()) {
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(event->globalPos(), text, view->viewport(), option.rect);
    return true;
}

void FitItemsToWidth(QAbstractItemView* view)
{
    view->setTextElideMode(Qt::ElideRight);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A view does not own its delegate, so the view is made its parent.
    view->setItemDelegate(new TElidedHintDelegate(view));
    if (auto* tree = qobject_cast<QTreeView*>(view)) {
        tree->header()->setStretchLastSection(true);
        tree->header()->setSectionResizeMode(QHeaderView::Stretch);
    }
}
