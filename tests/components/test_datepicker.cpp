#include "components/ostradevdbctrls.h"
#include "platform/adoquery.h"
#include "platform/clientdataset.h"
#include "support/dbfixture.h"
#include "support/fakeclock.h"
#include "support/printers.h"
#include "support/scripteddialogs.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

struct PickerFixture
{
    FakeClock clock{2024, 12, 30, 10, 15, 0};
    TMemTable ds;
    TDataSource src{&ds};
    TOstraDevDbDateTimePicker picker;

    PickerFixture()
    {
        ds.FieldDefs().Add(QStringLiteral("Datum"), ftDateTime);
        ds.FieldDefs().Add(QStringLiteral("Text"), ftString, 20);
        ds.CreateDataSet();
        ds.AppendRecord(
            {DateTimeToVariant(EncodeDateTime(2024, 3, 5, 8, 30, 0, 0)), QStringLiteral("05.03.2024")});
        ds.First();
        picker.SetFormat(QStringLiteral("dd.MM.yyyy"));
        picker.SetDataSource(&src);
        picker.SetDataField(QStringLiteral("Datum"));
        picker.DoLoaded();
    }

    TField& Datum() { return ds.FieldByName(QStringLiteral("Datum")); }
    void Key(int key, Qt::KeyboardModifiers mods = {}, const QString& text = {})
    {
        QKeyEvent e(QEvent::KeyPress, key, mods, text);
        QCoreApplication::sendEvent(&picker, &e);
    }
};

} // namespace

TEST(DatePicker, ShowsTheFieldOrNothing)
{
    PickerFixture f;
    EXPECT_FALSE(f.picker.IsEmpty());
    EXPECT_EQ(f.picker.DisplayFormat(), QStringLiteral("dd.MM.yyyy"));
    EXPECT_EQ(f.picker.text(), QStringLiteral("05.03.2024"));

    struct Case
    {
        QVariant value;
        const char* why;
    };
    const Case cases[] = {
        {DateTimeToVariant(0.0), "30.12.1899 00:00 is no date"},
        {QVariant(), "NULL"},
    };
    for (const Case& c : cases) {
        f.ds.Edit();
        f.Datum().SetValue(c.value);
        f.ds.Post();
        EXPECT_TRUE(f.picker.IsEmpty()) << c.why;
        EXPECT_EQ(f.picker.DisplayFormat(), QStringLiteral("'")) << c.why;
        EXPECT_EQ(f.picker.text(), QString()) << c.why;
    }

    // A text field that holds no date shows nothing; choosing a date writes it with Format.
    f.picker.SetDataField(QStringLiteral("Text"));
    EXPECT_FALSE(f.picker.IsEmpty());
    f.ds.Edit();
    f.ds.FieldByName(QStringLiteral("Text")).SetAsString(QStringLiteral("kein Datum"));
    f.ds.Post();
    EXPECT_TRUE(f.picker.IsEmpty());
    f.picker.SetFormat(QStringLiteral("yyyy-MM-dd"));
    EXPECT_EQ(f.picker.DisplayFormat(), QStringLiteral("'")) << "Format waits for a date to show";
    f.picker.DropDown();
    ASSERT_TRUE(f.picker.DroppedDown());
    emit f.picker.Calendar()->activated(QDate(2025, 2, 14));
    EXPECT_FALSE(f.picker.DroppedDown());
    EXPECT_EQ(f.ds.FieldByName(QStringLiteral("Text")).AsString(), QStringLiteral("2025-02-14"));
    EXPECT_EQ(f.picker.DisplayFormat(), QStringLiteral("yyyy-MM-dd"));
}

TEST(DatePicker, CalendarWeekUsesTheIsoWeekYear)
{
    PickerFixture f;
    f.picker.SetKalenderansicht(true);
    const std::tuple<int, int, int, const char*> cases[] = {
        {2024, 12, 30, "KW:1 2025"},
        {2025, 1, 5, "KW:1 2025"},
        {2021, 1, 1, "KW:53 2020"},
        {2024, 3, 5, "KW:10 2024"},
    };
    for (const auto& [y, m, d, text] : cases) {
        f.ds.Edit();
        f.Datum().SetAsDateTime(EncodeDate(y, m, d));
        f.ds.Post();
        EXPECT_EQ(f.picker.DisplayFormat(), QString::fromUtf8(text));
        EXPECT_EQ(f.picker.text(), QString::fromUtf8(text));
    }
}

TEST(DatePicker, CtrlInsertWritesTheMomentOfTheKeyPress)
{
    PickerFixture f;
    f.ds.Edit();
    f.Datum().Clear();
    f.ds.Post();
    ASSERT_TRUE(f.picker.IsEmpty());
    f.clock.AdvanceMinutes(90);
    f.Key(Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_FALSE(f.picker.IsEmpty());
    EXPECT_EQ(f.ds.State(), dsEdit);
    EXPECT_EQ(FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn"), f.Datum().AsDateTime()),
              QStringLiteral("30.12.2024 11:45"));
}

TEST(DatePicker, CtrlDeleteAsksAndRespectsNullAllowed)
{
    PickerFixture f;
    const TDateTime before = f.Datum().AsDateTime();
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrNo, mtConfirmation, "Datum löschen?");
        f.Key(Qt::Key_Delete, Qt::ControlModifier);
    }
    EXPECT_EQ(f.Datum().AsDateTime(), before);
    EXPECT_FALSE(f.picker.IsEmpty());
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrYes, mtConfirmation, "Datum löschen?");
        f.Key(Qt::Key_Delete, Qt::ControlModifier);
    }
    EXPECT_TRUE(f.Datum().IsNull());
    EXPECT_TRUE(f.picker.IsEmpty());
    f.ds.Cancel();

    f.picker.NullAllowed = false;
    f.picker.NullNotAllowedMsg = QStringLiteral("Das Datum ist Pflicht.");
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtError, "Das Datum ist Pflicht.");
        f.Key(Qt::Key_Delete, Qt::ControlModifier);
    }
    EXPECT_EQ(f.Datum().AsDateTime(), before);

    // Without the question the date goes at once.
    f.picker.NullAllowed = true;
    f.picker.ConfirmDelete = false;
    f.Key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_TRUE(f.Datum().IsNull());
}

TEST(DatePicker, EscapeInTheCalendarKeepsTheField)
{
    PickerFixture f;
    const TDateTime before = f.Datum().AsDateTime();
    f.picker.DropDown();
    f.picker.Calendar()->setSelectedDate(QDate(2024, 3, 20));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(f.picker.Calendar(), &escape);
    EXPECT_FALSE(f.picker.DroppedDown());
    EXPECT_EQ(f.Datum().AsDateTime(), before);
    EXPECT_EQ(f.ds.State(), dsBrowse);
    EXPECT_EQ(f.picker.text(), QStringLiteral("05.03.2024"));

    // Chosen without Escape: the date is written with the picker's time of day.
    f.picker.DropDown();
    emit f.picker.Calendar()->clicked(QDate(2024, 3, 20));
    EXPECT_EQ(FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn"), f.Datum().AsDateTime()),
              QStringLiteral("20.03.2024 08:30"));
}

TEST(DatePicker, TypingIntoAnEmptyPickerTakesTheShownDate)
{
    PickerFixture f;
    int changes = 0;
    f.picker.OnChange = [&](TOstraDevDbDateTimePicker*) { ++changes; };
    f.ds.Edit();
    f.Datum().Clear();
    f.ds.Post();
    f.Key(Qt::Key_1, {}, QStringLiteral("1"));
    EXPECT_FALSE(f.picker.IsEmpty());
    EXPECT_FALSE(f.Datum().IsNull());
    EXPECT_GE(changes, 1);

    // A read-only source puts nothing into the field.
    f.ds.Cancel();
    f.ds.Edit();
    f.Datum().Clear();
    f.ds.Post();
    f.src.AutoEdit = false;
    f.Key(Qt::Key_Up);
    EXPECT_TRUE(f.Datum().IsNull());
    EXPECT_TRUE(f.picker.IsEmpty());
}

class DatePickerServerTime : public DbTest
{
};

TEST_F(DatePickerServerTime, CurrentDateTimeAsksTheServerOfAnAdoDataset)
{
    FakeClock clock(2001, 1, 1);
    TOstraDevDbDateTimePicker picker;
    EXPECT_EQ(YearOf(picker.CurrentDateTime()), 2001);

    TADOQuery q(&Conn());
    q.SQL.Add(QStringLiteral("SELECT CAST(NULL AS DATETIME) AS Datum"));
    q.Open();
    TDataSource src(&q);
    picker.SetDataSource(&src);
    picker.SetDataField(QStringLiteral("Datum"));
    EXPECT_GE(YearOf(picker.CurrentDateTime()), 2024);
}

TEST(DatePicker, TypedDigitsReachTheField)
{
    PickerFixture f;
    f.picker.show();
    QApplication::setActiveWindow(&f.picker);
    f.picker.setFocus();
    f.picker.setSelectedSection(QDateTimeEdit::DaySection);
    f.Key(Qt::Key_1, {}, QStringLiteral("1"));
    f.Key(Qt::Key_2, {}, QStringLiteral("2"));
    EXPECT_EQ(f.picker.text(), QStringLiteral("12.03.2024"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn"), f.Datum().AsDateTime()),
              QStringLiteral("12.03.2024 08:30"));
    EXPECT_EQ(f.ds.State(), dsEdit);
}

TEST(DatePicker, ADateTypedAsWrittenIsTheDate)
{
    // Typed into the focused edit: into an empty one (the shown date is only the frame of the
    // typed digits), or over a filled one whose day is selected; with or without the dots.
    const struct
    {
        bool empty;
        const char* typed;
        QDate stored;
    } cases[] = {
        {true, "01.06.2027", QDate(2027, 6, 1)},  {true, "15.11.2027", QDate(2027, 11, 15)},
        {true, "15112027", QDate(2027, 11, 15)},  {false, "15.11.2027", QDate(2027, 11, 15)},
        {false, "01.06.2025", QDate(2025, 6, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        PickerFixture f;
        if (c.empty) {
            f.ds.Edit();
            f.Datum().Clear();
            f.ds.Post();
        }
        f.picker.show();
        QApplication::setActiveWindow(&f.picker);
        f.picker.setFocus();
        if (!c.empty)
            f.picker.setSelectedSection(QDateTimeEdit::DaySection);
        QTest::keyClicks(&f.picker, QString::fromLatin1(c.typed));
        QTest::keyClick(&f.picker, Qt::Key_Return);
        EXPECT_EQ(f.picker.date(), c.stored);
        EXPECT_EQ(DateOf(f.Datum().AsDateTime()), FromQDateTime(QDateTime(c.stored, QTime())));
    }
}

TEST(DatePicker, AFailedWriteLeavesThePickerWorking)
{
    PickerFixture f;
    f.ds.Edit();
    f.Datum().OnValidate = [](TField&) { throw EDatabaseError(QStringLiteral("Datum ungültig")); };
    EXPECT_THROW(f.ds.Post(), EDatabaseError) << "the picker's write reaches the field's check";
    f.Datum().OnValidate = nullptr;
    f.ds.Cancel();

    // The user's next change is written as usual.
    f.Key(Qt::Key_Up);
    EXPECT_EQ(f.ds.State(), dsEdit);
    EXPECT_NE(f.Datum().AsDateTime(), EncodeDateTime(2024, 3, 5, 8, 30, 0, 0));
    EXPECT_EQ(f.Datum().AsDateTime(), f.picker.DateTime());
}

TEST(DatePicker, OpeningAndClosingTheCalendarAreAnnounced)
{
    PickerFixture f;
    QStringList events;
    f.picker.OnDropDown = [&](TOstraDevDbDateTimePicker* sender) {
        EXPECT_EQ(sender, &f.picker);
        events << QStringLiteral("DropDown");
    };
    f.picker.OnCloseUp = [&](TOstraDevDbDateTimePicker*) {
        events << QStringLiteral("CloseUp ") +
                      FormatDateTime(QStringLiteral("dd.mm.yyyy"), f.Datum().AsDateTime());
    };

    // A chosen date is in the field when the close-up is announced.
    f.Key(Qt::Key_F4);
    emit f.picker.Calendar()->clicked(QDate(2024, 3, 20));
    // Escape, and the popup closing by itself (a click elsewhere).
    f.Key(Qt::Key_Down, Qt::AltModifier);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(f.picker.Calendar(), &escape);
    f.picker.DropDown();
    f.picker.Calendar()->hide();
    EXPECT_EQ(events, (QStringList{QStringLiteral("DropDown"), QStringLiteral("CloseUp 20.03.2024"),
                                   QStringLiteral("DropDown"), QStringLiteral("CloseUp 20.03.2024"),
                                   QStringLiteral("DropDown"), QStringLiteral("CloseUp 20.03.2024")}));
}

// The calendar names months and weekdays in German, as the program starts up, whatever language
// the workstation is set to (the tests run with the C locale as their system locale).
TEST(DatePicker, CalendarSpeaksGerman)
{
    PickerFixture f;
    f.ds.Edit();
    f.Datum().SetAsDateTime(EncodeDate(2024, 12, 24));
    f.picker.show();
    auto* dropButton = f.picker.findChild<QToolButton*>();
    ASSERT_NE(dropButton, nullptr);
    QTest::mouseClick(dropButton, Qt::LeftButton);
    ASSERT_TRUE(f.picker.DroppedDown());
    const auto* month =
        f.picker.Calendar()->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
    ASSERT_NE(month, nullptr);
    EXPECT_EQ(month->text(), QStringLiteral("Dezember"));
    // The first row of the month view holds the names of the days, Monday first.
    const auto* days =
        f.picker.Calendar()->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
    ASSERT_NE(days, nullptr);
    EXPECT_EQ(days->model()->index(0, 1).data().toString(), QStringLiteral("Mo."));
    f.picker.CloseUp();
}

// A picker laid out while it shows nothing keeps room for the widest value of its format beside
// its drop button: a date or time set later shows whole, not scrolled.
TEST(DatePicker, LaidOutEmptyItShowsItsWidestValueWhole)
{
    const struct
    {
        const char* format;
        bool week;
        TDateTime widest;
    } cases[] = {{"dd.MM.yyyy", false, EncodeDate(2099, 12, 31)},
                 {"HH:mm", false, EncodeDateTime(2099, 12, 31, 23, 59, 0, 0)},
                 {"dd.MM.yyyy HH:mm", false, EncodeDateTime(2099, 12, 31, 23, 59, 0, 0)},
                 {"dd.MM.yyyy", true, EncodeDate(2099, 12, 28)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        QWidget host;
        auto* layout = new QHBoxLayout(&host);
        auto* picker = new TOstraDevDbDateTimePicker(&host);
        picker->SetFormat(QString::fromLatin1(c.format));
        picker->SetKalenderansicht(c.week);
        layout->addWidget(picker);
        layout->addStretch(1);
        host.show();
        QCoreApplication::processEvents();
        ASSERT_TRUE(picker->IsEmpty());
        picker->SetDateTime(c.widest);
        auto* edit = picker->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        ASSERT_FALSE(edit->text().isEmpty());
        edit->setCursorPosition(int(edit->text().size()));
        // With the cursor at the end, the first character is still at the left edge.
        EXPECT_EQ(edit->cursorPositionAt(QPoint(3, edit->height() / 2)), 0) << edit->text().toStdString();
    }
}
