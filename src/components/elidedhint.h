#pragma once

#include <QStyledItemDelegate>

class QAbstractItemView;

// Items of a list or tree that its width cuts end in "…" (the view's elide mode) and show their
// whole text on a hover; an item with a tool tip of its own shows that.
class TElidedHintDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};

// The tree's columns share its width (it never scrolls sideways), its items end in "…" where they
// must and show whole on a hover.
void FitItemsToWidth(QAbstractItemView* view);
