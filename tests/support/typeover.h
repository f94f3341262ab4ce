#pragma once

#include "components/ostradevdatetimeedit.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

// Focuses a date field (a picker or an editor without a data link) with a click into its text,
// selects everything with Ctrl+A and types, as a user types over a date that is already filled in.
inline void TypeOverPicker(TOstraDevDateTimeEdit* picker, const char* typed)
{
    QLineEdit* edit = picker->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
    ASSERT_TRUE(picker->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(typed));
}

// How typing into a date field begins: everything selected with Ctrl+A, the first section with
// Home, or a click before the character `at` of the shown text (into the section there).
enum class TypeStart
{
    CtrlA,
    Home,
    Click
};

// Focuses a date or time field with a click, chooses where typing begins and types, as a user
// types over a date that is filled in (or into an empty field).
inline void TypeIntoDateField(QAbstractSpinBox* field, TypeStart start, const QString& typed, int at = 0)
{
    QLineEdit* edit = field->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    QPoint point = edit->rect().center();
    if (start == TypeStart::Click) {
        int x = 0;
        while (x < edit->width() && edit->cursorPositionAt(QPoint(x, edit->height() / 2)) < at)
            ++x;
        point = QPoint(x, edit->height() / 2);
    }
    QTest::mouseClick(edit, Qt::LeftButton, {}, point);
    ASSERT_TRUE(field->hasFocus());
    if (start == TypeStart::CtrlA)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    else if (start == TypeStart::Home)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    QTest::keyClicks(QApplication::focusWidget(), typed);
}
