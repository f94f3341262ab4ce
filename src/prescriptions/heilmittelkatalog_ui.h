#pragma once

#include <QBoxLayout>
#include <QPushButton>

// A button of a catalogue dialog's button row: named for rights and tests, never the
// automatic default (Enter in an edit must not save by accident).
inline QPushButton* HMKDialogButton(QWidget* Dialog, QBoxLayout* Row, const char* Name,
                                    const QString& Caption)
{
    auto* button = new QPushButton(Caption, Dialog);
    button->setObjectName(QString::fromLatin1(Name));
    button->setAutoDefault(false);
    Row->addWidget(button);
    return button;
}
