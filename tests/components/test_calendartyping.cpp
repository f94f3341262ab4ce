// The calendars of the date fields are for choosing a day: a date is typed into the field by the
// rule of every date field, never into the calendar's own editor.
#include "components/ostradevdatetimeedit.h"
#include "components/ostradevdbctrls.h"
#include "platform/clientdataset.h"
#include "support/fakeclock.h"
#include "support/printers.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

// Digits typed into the open calendar and Enter choose the day that was selected, not a typed one;
// the arrows still move it.
TEST(DatePickerCalendar, TakesNoTypedDate)
{
    const FakeClock clock(2026, 12, 14, 9, 0, 0);
    TMemTable ds;
    ds.FieldDefs().Add(QStringLiteral("Datum"), ftDate);
    ds.CreateDataSet();
    ds.AppendRecord({QDate(2026, 12, 14)});
    TDataSource source(&ds);
    QWidget window;
    auto* picker = new TOstraDevDbDateTimePicker(&window);
    picker->SetFormat(QStringLiteral("dd.MM.yyyy"));
    picker->SetDataSource(&source);
    picker->SetDataField(QStringLiteral("Datum"));
    picker->DoLoaded();
    (new QVBoxLayout(&window))->addWidget(picker);
    window.show();
    QApplication::setActiveWindow(&window);
    picker->setFocus();

    const auto choose = [&](const QString& typed, int key) {
        picker->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4);
        ASSERT_TRUE(picker->DroppedDown());
        auto* days = picker->Calendar()->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
        ASSERT_NE(days, nullptr);
        QTest::keyClicks(days, typed);
        if (key)
            QTest::keyClick(days, Qt::Key(key));
        QTest::keyClick(days, Qt::Key_Return);
        EXPECT_FALSE(picker->DroppedDown());
        QApplication::setActiveWindow(&window);
    };
    choose(QStringLiteral("03"), 0);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Datum")).Value(), QVariant(QDate(2026, 12, 14)));
    choose(QStringLiteral("0301"), 0);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Datum")).Value(), QVariant(QDate(2026, 12, 14)));
    choose(QString(), Qt::Key_Right);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Datum")).Value(), QVariant(QDate(2026, 12, 15)));

    // A year typed into the calendar's year box turns the page only: no day is chosen by it.
    picker->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4);
    ASSERT_TRUE(picker->DroppedDown());
    QCalendarWidget* calendar = picker->Calendar();
    auto* year = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_yearbutton"));
    ASSERT_NE(year, nullptr);
    QTest::mouseClick(year, Qt::LeftButton);
    auto* yearBox = calendar->findChild<QSpinBox*>(QStringLiteral("qt_calendar_yearedit"));
    ASSERT_NE(yearBox, nullptr);
    ASSERT_TRUE(yearBox->isVisible());
    QTest::keyClick(yearBox, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(yearBox, QStringLiteral("2030"));
    QTest::keyClick(yearBox, Qt::Key_Return);
    EXPECT_EQ(calendar->yearShown(), 2030);
    EXPECT_EQ(calendar->selectedDate(), QDate(2026, 12, 15));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Datum")).Value(), QVariant(QDate(2026, 12, 15)));
}

// The calendar popup of the field without a data link: digits typed into it and Enter leave the
// day chosen as it was, and the field's date with it.
TEST(DateFieldCalendar, ThePopupTakesNoTypedDate)
{
    QWidget window;
    auto* field = new TOstraDevDateTimeEdit(&window);
    field->setCalendarPopup(true);
    field->setDate(QDate(2026, 12, 14));
    (new QVBoxLayout(&window))->addWidget(field);
    window.show();
    QCalendarWidget* calendar = field->calendarWidget();
    ASSERT_NE(calendar, nullptr);
    calendar->setSelectedDate(QDate(2026, 12, 14));
    auto* days = calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
    ASSERT_NE(days, nullptr);
    QTest::keyClicks(days, QStringLiteral("0301"));
    QTest::keyClick(days, Qt::Key_Return);
    EXPECT_EQ(calendar->selectedDate(), QDate(2026, 12, 14));
    EXPECT_EQ(field->date(), QDate(2026, 12, 14));
}
