/*
 * Builds left-button mouse events and key presses and hands them straight to a widget with
 * sendEvent, so each handler has finished when the helper returns and focus or window stacking
 * plays no part in choosing the target.
 */
#pragma once

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

// Drives a widget the way the window system would, without a screen.
inline void SendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButtons held = Qt::NoButton)
{
    Qt::MouseButton button = Qt::NoButton;
    // Only moves keep held: as in Qt, a press already counts its button as down, a release no
    // longer does.
    Qt::MouseButtons buttons = held;
    if (type == QEvent::MouseButtonPress) {
        button = Qt::LeftButton;
        buttons = Qt::LeftButton;
    } else if (type == QEvent::MouseButtonRelease) {
        button = Qt::LeftButton;
        buttons = Qt::NoButton;
    }
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

inline void ClickAt(QWidget* w, QPoint pos)
{
    SendMouse(w, QEvent::MouseMove, pos);
    SendMouse(w, QEvent::MouseButtonPress, pos);
    SendMouse(w, QEvent::MouseButtonRelease, pos);
}

// Pressed at one point and released at another.
inline void DragClick(QWidget* w, QPoint from, QPoint to)
{
    SendMouse(w, QEvent::MouseMove, from);
    SendMouse(w, QEvent::MouseButtonPress, from);
    // Left stays held here; without it the move would read as hovering.
    SendMouse(w, QEvent::MouseMove, to, Qt::LeftButton);
    SendMouse(w, QEvent::MouseButtonRelease, to);
}

inline void PressKey(QWidget* w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // The event carries no text and no release follows, so only handlers that look at key() react.
    QKeyEvent e(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(w, &e);
}
