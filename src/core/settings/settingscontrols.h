#pragma once

#include "components/ostrasoftedit.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLineEdit;
class QToolButton;

// An edit whose typed characters pass a key filter first; a filter that sets the key to
// QChar(0) drops it.
class TOstraSoftKeyEdit : public TOstraSoftEdit
{
public:
    explicit TOstraSoftKeyEdit(QWidget* parent = nullptr) : TOstraSoftEdit(parent) {}

    std::function<void(QObject* Sender, QChar& Key)> OnKeyPress;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// Two arrow buttons that count the number in their associated edit up and down within
// Min..Max.
class TOstraDevUpDown : public QWidget
{
public:
    explicit TOstraDevUpDown(QWidget* parent = nullptr);

    int Min() const { return m_min; }
    int Max() const { return m_max; }
    void SetRange(int Min, int Max);
    int Position() const { return m_position; }
    // Kept within the range; the edit is left as it is.
    void SetPosition(int Value);
    QLineEdit* Associate() const { return m_associate; }
    void SetAssociate(QLineEdit* Edit) { m_associate = Edit; }

    // One step; the edit gets the new number.
    void Click(bool Up);

    QToolButton* Button_Up = nullptr;
    QToolButton* Button_Down = nullptr;

private:
    int m_min = 0;
    int m_max = 100;
    int m_position = 0;
    QPointer<QLineEdit> m_associate;
};
