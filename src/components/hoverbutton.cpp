/*
 * Turns mouse events into hover and press flags, repaints after each change and reports clicks
 * through OnClick.
 */
#include "components/hoverbutton.h"

#include <QMouseEvent>

void THoverButton::enterEvent(QEnterEvent*)
{
    m_hover = true;
    update();
}

void THoverButton::leaveEvent(QEvent*)
{
    m_hover = false;
    update();
}

void THoverButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
    }
}

void THoverButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    update();
    // The release arrives here even after dragging off the button, which cancels the click.
    if (rect().contains(event->position().toPoint()) && OnClick)
        OnClick(this);
}
