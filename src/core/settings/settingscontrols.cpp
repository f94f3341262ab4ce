/*
 * Implements an edit that offers typed characters to a callback before its base class handles
 * them, and an arrow pair that steps the number in another edit. The arrow pair keeps its own
 * clamped position and takes over the edit's text only at the moment of a click.
 */
#include "core/settings/settingscontrols.h"

#include "platform/sysutils.h"

#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

void TOstraSoftKeyEdit::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    // Keys such as Backspace and Enter carry control characters, so they reach the base edit
    // unfiltered.
    if (OnKeyPress && text.size() == 1 && text.at(0).isPrint()) {
        QChar key = text.at(0);
        OnKeyPress(this, key);
        if (key.isNull()) {
            event->accept();
            return;
        }
        if (key != text.at(0)) {
            // The replacement travels in a new event; its accepted flag is copied back because Qt
            // looks at the original to decide whether the parent gets the key.
            QKeyEvent replaced(QEvent::KeyPress, event->key(), event->modifiers(), QString(key));
            TOstraSoftEdit::keyPressEvent(&replaced);
            event->setAccepted(replaced.isAccepted());
            return;
        }
    }
    TOstraSoftEdit::keyPressEvent(event);
}

TOstraDevUpDown::TOstraDevUpDown(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Button_Up = new QToolButton(this);
    Button_Up->setArrowType(Qt::UpArrow);
    Button_Down = new QToolButton(this);
    Button_Down->setArrowType(Qt::DownArrow);
    for (QToolButton* button : {Button_Up, Button_Down}) {
        button->setFixedSize(17, 11);
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(button);
    }
    connect(Button_Up, &QToolButton::clicked, this, [this] { Click(true); });
    connect(Button_Down, &QToolButton::clicked, this, [this] { Click(false); });
}

void TOstraDevUpDown::SetRange(int Min, int Max)
{
    m_min = Min;
    // std::clamp needs a low bound that is not above the high one, so a range of 5 to 2 becomes 5
    // to 5.
    m_max = std::max(Min, Max);
    SetPosition(m_position);
}

void TOstraDevUpDown::SetPosition(int Value)
{
    m_position = std::clamp(Value, m_min, m_max);
}

void TOstraDevUpDown::Click(bool Up)
{
    // The edit may have been typed into since the last step.
    int current = m_position;
    // With a range of 0..100 and 250 typed, the position first becomes 100, so a down click shows
    // 99. Text that is no number is ignored and the step starts from m_position.
    if (m_associate && TryStrToInt(m_associate->text().trimmed(), current))
        SetPosition(current);
    SetPosition(m_position + (Up ? 1 : -1));
    if (m_associate)
        m_associate->setText(QString::number(m_position));
}
