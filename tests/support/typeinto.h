#pragma once

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

// Where typing into a filled field begins after the click that focuses it.
enum class TTypeFrom
{
    CtrlA, // everything selected
    Home,
    End,
    Click // where the click put the cursor
};

inline const char* TypeFromName(TTypeFrom from)
{
    switch (from) {
    case TTypeFrom::CtrlA:
        return "Ctrl+A";
    case TTypeFrom::Home:
        return "Home";
    case TTypeFrom::End:
        return "End";
    case TTypeFrom::Click:
        return "click";
    }
    return "";
}

// Types into the text of any field, a date field or a plain text edit alike, as a user does: a
// click into the text before its character `at` (for Ctrl+A, Home and End into its middle), the
// key that chooses where typing begins, the text, then Tab. Every key goes to the widget that has
// the focus, as the keyboard's do.
inline void TypeIntoField(QWidget* field, TTypeFrom from, const QString& typed, int at = 0)
{
    QLineEdit* edit = qobject_cast<QLineEdit*>(field);
    if (!edit)
        edit = field->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    if (QApplication::activeWindow() != field->window())
        QApplication::setActiveWindow(field->window());
    if (from != TTypeFrom::Click)
        at = int(edit->text().size()) / 2;
    int x = 0;
    while (x < edit->width() && edit->cursorPositionAt(QPoint(x, edit->height() / 2)) < at)
        ++x;
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(x, edit->height() / 2));
    ASSERT_TRUE(field->hasFocus() || edit->hasFocus());
    if (from == TTypeFrom::CtrlA)
        // With the text a keyboard gives it, the control character: a character filter of an
        // edit lets it pass as it does at the workstation.
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_A, QString(QChar(1)),
                            Qt::ControlModifier);
    else if (from == TTypeFrom::Home)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    else if (from == TTypeFrom::End)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    QTest::keyClicks(QApplication::focusWidget(), typed);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
}
