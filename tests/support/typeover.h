#pragma once

#include "components/ostradevdatetimeedit.h"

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
