#pragma once

#include "platform/controlbase.h"

#include <QWidget>

// A painted button: it follows the mouse (hovered, pressed) and clicks when the left button is
// released over it. OnClick comes last, so a handler may free the button.
class THoverButton : public QWidget
{
public:
    using QWidget::QWidget;

    TNotifyEvent OnClick;

protected:
    bool Hovered() const { return m_hover; }
    bool Pressed() const { return m_pressed; }

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_hover = false;
    bool m_pressed = false;
};
