#pragma once

#include "components/ostradevdatetimeedit.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

// How typing into a date or time field begins after the click that focuses it: everything
// selected with Ctrl+A, the first section with Home, or typing from where the click put the
// cursor.
enum class TTypeOver
{
    CtrlA,
    Home,
    Click
};
using TypeStart = TTypeOver;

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

// Focuses a date or time field with a click into its text, chooses where typing begins and
// types, as a user types over a date that is filled in (or into an empty field). With Click the
// click lands before the character `at` of the shown text (into the section there); Ctrl+A and
// Home follow a click into the last section, so that they have something to undo. The keys go to
// whichever widget has the focus, as the keyboard's do; nothing leaves the field.
inline void TypeIntoDateField(QAbstractSpinBox* field, TTypeOver start, const QString& typed, int at = 0)
{
    QLineEdit* edit = field->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    if (start != TTypeOver::Click)
        at = int(edit->text().size()) - 1;
    int x = 0;
    while (x < edit->width() && edit->cursorPositionAt(QPoint(x, edit->height() / 2)) < at)
        ++x;
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(x, edit->height() / 2));
    ASSERT_TRUE(field->hasFocus());
    if (start == TTypeOver::CtrlA)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    else if (start == TTypeOver::Home)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    QTest::keyClicks(QApplication::focusWidget(), typed);
}

// Types over the value of a field in the window the user works in, after a click into the last
// section of its text, the way given.
inline void TypeOver(QDateTimeEdit* field, TTypeOver way, const QString& typed)
{
    // The window the user types into is the active one (a dialog just shown may not be yet).
    if (QApplication::activeWindow() != field->window())
        QApplication::setActiveWindow(field->window());
    const QLineEdit* edit = field->findChild<QLineEdit*>();
    TypeIntoDateField(field, way, typed, edit ? int(edit->text().size()) - 1 : 0);
}

// Focuses a date field (a picker or an editor without a data link) with a click into its text,
// selects everything with Ctrl+A and types, as a user types over a date that is already filled in.
inline void TypeOverPicker(TOstraDevDateTimeEdit* picker, const char* typed)
{
    TypeOver(picker, TTypeOver::CtrlA, QString::fromLatin1(typed));
}

// The keys with which a user empties a date field: each way, named for a test's trace.
struct TEmptyingKeys
{
    const char* Name;
    std::vector<std::pair<int, Qt::KeyboardModifiers>> Keys;
};
inline const std::vector<TEmptyingKeys>& EmptyingKeys()
{
    static const std::vector<TEmptyingKeys> ways{
        {"Ctrl+A, Delete", {{Qt::Key_A, Qt::ControlModifier}, {Qt::Key_Delete, {}}}},
        {"Ctrl+A, Backspace", {{Qt::Key_A, Qt::ControlModifier}, {Qt::Key_Backspace, {}}}},
        {"Ctrl+Delete", {{Qt::Key_Delete, Qt::ControlModifier}}},
        {"Ctrl+X", {{Qt::Key_X, Qt::ControlModifier}}},
    };
    return ways;
}
