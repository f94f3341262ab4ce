#pragma once

#include "components/ostradevdatetimeedit.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

// How a user comes to type over a date or time that is already filled in, after a click into
// the last section of its text.
enum class TTypeOver
{
    CtrlA, // then Ctrl+A
    Home,  // then Home
    Click  // typing from there
};

inline const char* TypeOverName(TTypeOver way)
{
    switch (way) {
    case TTypeOver::CtrlA:
        return "Ctrl+A";
    case TTypeOver::Home:
        return "Home";
    case TTypeOver::Click:
        return "click";
    }
    return "";
}

// Focuses the field with a click into the last section of its text and types over its value the
// way given; the keys go to whichever widget has the focus, as the keyboard's do. Nothing leaves
// the field.
inline void TypeOver(QDateTimeEdit* field, TTypeOver way, const QString& typed)
{
    QLineEdit* edit = field->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    // The window the user types into is the active one (a dialog just shown may not be yet).
    if (QApplication::activeWindow() != field->window())
        QApplication::setActiveWindow(field->window());
    // Where the cursor goes before the last character of the text.
    const int last = int(edit->text().size()) - 1;
    int x = 1;
    while (x < edit->width() && edit->cursorPositionAt(QPoint(x, edit->height() / 2)) < last)
        ++x;
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(x, edit->height() / 2));
    ASSERT_TRUE(field->hasFocus());
    if (way == TTypeOver::CtrlA)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    else if (way == TTypeOver::Home)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    QTest::keyClicks(QApplication::focusWidget(), typed);
}

// Focuses a date field (a picker or an editor without a data link) with a click into its text,
// selects everything with Ctrl+A and types, as a user types over a date that is already filled in.
inline void TypeOverPicker(TOstraDevDateTimeEdit* picker, const char* typed)
{
    TypeOver(picker, TTypeOver::CtrlA, QString::fromLatin1(typed));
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
