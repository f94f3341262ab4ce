/*
 * Keeps a panel either folded to its title line or unfolded to a remembered height. Expand and
 * Collapse wrap the silent InternalExpand and InternalCollapse with events, and TitleClick chooses
 * between them and moves the focus. The silent pair sets m_expanded first and then calls
 * SetBounds, whose size rule and limits depend on it. A resize from a layout arrives in
 * resizeEvent instead and updates the same remembered height.
 */
#include "components/panels/ostradevcollapsiblepanel.h"

#include <QEvent>
#include <QLayout>
#include <QScopedValueRollback>

#include <algorithm>

namespace {

// The size rule of the folding panels: never narrower than the minimum width or lower than
// the title (a size already below them snaps to them); folded, the height is the title's;
// unfolded, a new height becomes the expand height.
QSize FoldPanelSize(QSize requested, QSize current, int minWidth, int titleHeight, bool expanded,
                    int& expandHeight)
{
    int w = requested.width();
    int h = requested.height();
    // With a minimum of 60 and a current width of 40, even a request for 200 gives 60; the next
    // request is then followed.
    if (w < minWidth || current.width() < minWidth)
        w = minWidth;
    if (h < titleHeight || current.height() < titleHeight)
        h = titleHeight;
    // Folding leaves expandHeight alone: a panel of 180 folds to 21 and still remembers 180 for
    // the next unfolding.
    if (!expanded)
        h = titleHeight;
    else if (h != expandHeight)
        expandHeight = h;
    return QSize(w, h);
}

} // namespace

TOstraDevCustomCollapsiblePanel::TOstraDevCustomCollapsiblePanel(QWidget* parent, int expandHeight,
                                                                 int titleHeight)
    : QWidget(parent), m_titleHeight(titleHeight), m_expandHeight(expandHeight)
{
    // Without tracking, moves would arrive only while a button is held and the title could not
    // show hover.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
}

void TOstraDevCustomCollapsiblePanel::SetExpanded(bool value)
{
    // The current state is not compared, so the matching event fires even when nothing changes.
    if (value)
        Expand();
    else
        Collapse();
}

void TOstraDevCustomCollapsiblePanel::Expand()
{
    InternalExpand();
    if (OnExpand)
        OnExpand(this);
}

void TOstraDevCustomCollapsiblePanel::Collapse()
{
    InternalCollapse();
    if (OnCollapse)
        OnCollapse(this);
}

void TOstraDevCustomCollapsiblePanel::TitleClick()
{
    if (m_expanded) {
        Collapse();
    } else {
        Expand();
        // The first unfolding click takes the focus to the panel; if the panel already has it, the
        // focus moves on to a child. Folding leaves the focus where it is.
        if (CanFocus(this)) {
            if (!hasFocus())
                setFocus();
            else if (QWidget* child = FirstFocusableChild())
                child->setFocus(Qt::TabFocusReason);
        }
    }
    // Fires after OnExpand or OnCollapse, so a handler sees the new state.
    if (OnTitleClick)
        OnTitleClick(this);
}

// The first control inside the panel that the Tab key would reach; never one outside it.
QWidget* TOstraDevCustomCollapsiblePanel::FirstFocusableChild() const
{
    auto* self = const_cast<TOstraDevCustomCollapsiblePanel*>(this);
    // The focus chain is a ring, so coming back to this panel ends the search. Testing the
    // TabFocus bit accepts StrongFocus and rejects ClickFocus.
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
        if (isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(self) && w->isEnabled())
            return w;
    return nullptr;
}

void TOstraDevCustomCollapsiblePanel::InternalExpand()
{
    const bool wasFolded = !m_expanded;
    m_expanded = true;
    SetBounds(x(), y(), width(), m_expandHeight);
    // Only an unfolding brings children back; a new expand height of an unfolded panel leaves
    // a child that its screen has not shown yet alone.
    if (wasFolded)
        FoldedChildren::Show(this);
    FoldChanged();
    Invalidate();
}

void TOstraDevCustomCollapsiblePanel::InternalCollapse()
{
    // Has to come before SetBounds: while still marked unfolded, the size rule would store the
    // title height as the new expand height and the old one would be lost.
    m_expanded = false;
    SetBounds(x(), y(), width(), m_titleHeight);
    FoldedChildren::Hide(this);
    FoldChanged();
    Invalidate();
}

void TOstraDevCustomCollapsiblePanel::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    const QSize s =
        FoldPanelSize(QSize(AWidth, AHeight), size(), m_minWidth, m_titleHeight, m_expanded, m_expandHeight);
    // The calls below can trigger resizeEvent at once. The flag keeps it from recording an
    // in-between height, such as the folded 21 when m_expanded is already true. The rollback
    // restores the previous value, so nested calls work too.
    const QScopedValueRollback<bool> guard(m_inSetBounds, true);
    // Folded, minimum and maximum height are equal, so a layout cannot stretch the title.
    // Unfolded, a minimum of 0 lets minimumSizeHint decide.
    setMinimumSize(m_minWidth, m_expanded ? 0 : m_titleHeight);
    setMaximumHeight(m_expanded ? QWIDGETSIZE_MAX : m_titleHeight);
    setGeometry(ALeft, ATop, s.width(), s.height());
    // Tells a surrounding layout to ask for the size hints again.
    updateGeometry();
}

QSize TOstraDevCustomCollapsiblePanel::sizeHint() const
{
    return QSize(width(), m_expanded ? m_expandHeight : m_titleHeight);
}

QSize TOstraDevCustomCollapsiblePanel::minimumSizeHint() const
{
    const int content = m_expanded && layout() ? layout()->minimumSize().height() : 0;
    return {m_minWidth, std::max(m_titleHeight, content)};
}

void TOstraDevCustomCollapsiblePanel::SetExpandHeight(int value)
{
    if (value == m_expandHeight)
        return;
    // Never below the title: 10 with a title of 21 is stored as 21.
    m_expandHeight = std::max(value, m_titleHeight);
    // Applies the height in the current state through the silent pair, so OnExpand and OnCollapse
    // stay quiet.
    if (m_expanded)
        InternalExpand();
    else
        InternalCollapse();
}

void TOstraDevCustomCollapsiblePanel::SetColor(TColor value)
{
    m_color = value;
    Invalidate();
}

void TOstraDevCustomCollapsiblePanel::SetFontColor(TColor value)
{
    m_fontColor = value;
    RepaintTitle();
}

void TOstraDevCustomCollapsiblePanel::SetTabStop(bool value)
{
    m_tabStop = value;
    // Without a tab stop the panel can still be focused by a click.
    setFocusPolicy(value ? Qt::StrongFocus : Qt::ClickFocus);
}

void TOstraDevCustomCollapsiblePanel::RepaintTitle()
{
    update(QRect(0, 0, width(), m_titleHeight));
}

void TOstraDevCustomCollapsiblePanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A size given by a layout counts like one given through SetBounds.
    if (!m_inSetBounds && m_expanded && height() != m_expandHeight)
        m_expandHeight = std::max(height(), m_titleHeight);
    Invalidate();
}

void TOstraDevCustomCollapsiblePanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Title height and minimum width are measured from the font.
    if (event->type() == QEvent::FontChange)
        UpdateTitleSize();
    else if (event->type() == QEvent::EnabledChange)
        RepaintTitle();
}

void TOstraDevCustomCollapsiblePanel::ResetTitleMouse()
{
    m_titleHover = m_titleDown = false;
}

void TOstraDevCustomCollapsiblePanel::enterEvent(QEnterEvent* event)
{
    // Hover starts as false; the next mouse move finds out whether the pointer is on the title.
    ResetTitleMouse();
    RepaintTitle();
    QWidget::enterEvent(event);
}

void TOstraDevCustomCollapsiblePanel::leaveEvent(QEvent* event)
{
    ResetTitleMouse();
    RepaintTitle();
    QWidget::leaveEvent(event);
}

void TOstraDevCustomCollapsiblePanel::focusInEvent(QFocusEvent* event)
{
    // The title may show a focus rectangle, so both gaining and losing the focus repaint it.
    RepaintTitle();
    QWidget::focusInEvent(event);
}

void TOstraDevCustomCollapsiblePanel::focusOutEvent(QFocusEvent* event)
{
    RepaintTitle();
    QWidget::focusOutEvent(event);
}
