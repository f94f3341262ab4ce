#include "components/ostradevdbctrls.h"

#include "contextmenudriver.h"

#include "platform/adoquery.h"
#include "platform/clientdataset.h"
#include "support/berlintime.h"
#include "support/dbfixture.h"
#include "support/fakeclock.h"
#include "support/printers.h"
#include "support/scripteddialogs.h"
#include "support/typedorpasted.h"
#include "support/typeover.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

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

// A picker in a window of its own with the focus, bound to a field that holds a value (or
// NULL), typed into as a user does: keys go to the focused widget.
struct FocusedPicker
{
    FakeClock clock{2026, 12, 14, 9, 0, 0};
    TMemTable ds;
    TDataSource src{&ds};
    QWidget window;
    TOstraDevDbDateTimePicker* picker = new TOstraDevDbDateTimePicker(&window);

    FocusedPicker(const char* format, TDateTime value)
    {
        ds.FieldDefs().Add(QStringLiteral("Datum"), ftDateTime);
        ds.CreateDataSet();
        ds.AppendRecord({IsNullDate(value) ? QVariant() : DateTimeToVariant(value)});
        ds.First();
        picker->SetFormat(QString::fromLatin1(format));
        picker->SetDataSource(&src);
        picker->SetDataField(QStringLiteral("Datum"));
        picker->DoLoaded();
        (new QVBoxLayout(&window))->addWidget(picker);
        window.show();
        QApplication::setActiveWindow(&window);
        picker->setFocus();
    }
    QLineEdit* Edit() const { return picker->findChild<QLineEdit*>(); }
    void Keys(const QString& typed)
    {
        for (const QChar c : typed)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    }
    void Key(int key, Qt::KeyboardModifiers mods = {})
    {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), mods);
    }
    // A click with the mouse where the cursor would go before a character of the shown text.
    void ClickAt(int position)
    {
        QLineEdit* edit = Edit();
        int x = 0;
        while (x < edit->width() && edit->cursorPositionAt(QPoint(x, edit->height() / 2)) < position)
            ++x;
        QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(x, edit->height() / 2));
    }
    QString Stored()
    {
        const TField& f = ds.FieldByName(QStringLiteral("Datum"));
        return f.IsNull() ? QStringLiteral("NULL")
                          : FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn"), f.AsDateTime());
    }
};

enum class Before
{
    Nothing,
    CtrlA,
    Home,
    End,
    ClickIntoMonth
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

// A picker that may not be empty says why, however the user empties it: in the screen's words, or
// in the field's own where the screen gives none; the date and the clipboard stay as they were,
// also once the field is left.
TEST(DatePicker, APickerThatMayNotBeEmptySaysWhy)
{
    const struct
    {
        const char* message;
        const char* shown;
    } messages[] = {
        {"", "Dieses Feld darf nicht leer sein."},
        {" ", "Dieses Feld darf nicht leer sein."},
        {"Das Datum ist Pflicht.", "Das Datum ist Pflicht."},
    };
    for (const auto& m : messages) {
        for (const TEmptyingKeys& way : EmptyingKeys()) {
            SCOPED_TRACE(std::string(way.Name) + " with \"" + m.message + "\"");
            FocusedPicker f("dd.MM.yyyy HH:mm", EncodeDateTime(2025, 3, 17, 9, 0, 0, 0));
            auto* next = new QLineEdit(&f.window);
            f.window.layout()->addWidget(next);
            next->show();
            f.picker->NullAllowed = false;
            f.picker->NullNotAllowedMsg = QString::fromUtf8(m.message);
            QGuiApplication::clipboard()->setText(QStringLiteral("vorher"));
            f.ClickAt(1);
            {
                ScriptedDialogs dialogs;
                dialogs.Answer(mrOk, mtError,
                               QRegularExpression(QStringLiteral("^") +
                                                  QRegularExpression::escape(QString::fromUtf8(m.shown)) +
                                                  QStringLiteral("$")));
                for (const auto& [key, mods] : way.Keys)
                    f.Key(key, mods);
                f.Key(Qt::Key_Tab);
            }
            QTest::mouseClick(next, Qt::LeftButton);
            EXPECT_EQ(QApplication::focusWidget(), next);
            f.ds.CheckBrowseMode();
            EXPECT_EQ(f.Stored(), QStringLiteral("17.03.2025 09:00"));
            EXPECT_EQ(f.Edit()->text(), QStringLiteral("17.03.2025 09:00"));
            EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("vorher"));
        }
    }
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
    // The date goes into the field as a whole, once its edit is done.
    f.Key(Qt::Key_Return);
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

// Typed over a field that holds a value, after Ctrl+A, Home or a click into the text, with
// separators or without: the post stores what was typed, whole.
TEST(DatePicker, TypedOverAFilledFieldIsWhatThePostStores)
{
    const BerlinTime berlin;
    const TDateTime winter = EncodeDateTime(2026, 12, 14, 8, 30, 0, 0);
    const TDateTime summer = EncodeDateTime(2026, 7, 14, 8, 30, 0, 0);
    const struct
    {
        const char* format;
        TDateTime holds;
        Before before;
        const char* typed;
        const char* stored;
    } cases[] = {
        {"dd.MM.yyyy", winter, Before::CtrlA, "30.01.2024", "30.01.2024 08:30"},
        {"dd.MM.yyyy", winter, Before::CtrlA, "30012024", "30.01.2024 08:30"},
        {"dd.MM.yyyy", winter, Before::Home, "11122026", "11.12.2026 08:30"},
        {"dd.MM.yyyy", winter, Before::Home, "05.03.2025", "05.03.2025 08:30"},
        // Short forms, taken by the post: the year in the window around today.
        {"dd.MM.yyyy", winter, Before::Home, "5.3.25", "05.03.2025 08:30"},
        {"dd.MM.yyyy", winter, Before::CtrlA, "28.02", "28.02.2026 08:30"},
        {"HH:mm", winter, Before::CtrlA, "13:30", "14.12.2026 13:30"},
        {"HH:mm", summer, Before::Home, "17:45", "14.07.2026 17:45"},
        {"HH:mm", summer, Before::Home, "9", "14.07.2026 09:30"},
        // A click into the month: a whole date typed there is that date, two digits the month.
        {"dd.MM.yyyy", winter, Before::ClickIntoMonth, "05.03.2025", "05.03.2025 08:30"},
        {"dd.MM.yyyy", winter, Before::ClickIntoMonth, "05032025", "05.03.2025 08:30"},
        {"dd.MM.yyyy", winter, Before::ClickIntoMonth, "07", "14.07.2026 08:30"},
        {"dd.MM.yyyy HH:mm", summer, Before::CtrlA, "30.01.2024 13:05", "30.01.2024 13:05"},
        {"dd.MM.yyyy HH:mm", winter, Before::CtrlA, "30.01.2024", "30.01.2024 08:30"},
        // Into an empty picker: the typed date, not the shown one.
        {"dd.MM.yyyy", NullDate, Before::Nothing, "30.01.2024", "30.01.2024 09:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " <- " + c.typed);
        FocusedPicker f(c.format, c.holds);
        switch (c.before) {
        case Before::Nothing:
            break;
        case Before::CtrlA:
            f.Key(Qt::Key_A, Qt::ControlModifier);
            break;
        case Before::Home:
            f.Key(Qt::Key_Home);
            break;
        case Before::End:
            f.Key(Qt::Key_End);
            break;
        case Before::ClickIntoMonth:
            f.ClickAt(5);
            break;
        }
        f.Keys(QString::fromLatin1(c.typed));
        f.ds.Post();
        EXPECT_EQ(f.Stored(), QString::fromLatin1(c.stored));
        // The picker shows what the field holds.
        EXPECT_EQ(f.Edit()->text(), ToQDateTime(f.ds.FieldByName(QStringLiteral("Datum")).AsDateTime())
                                        .toString(QString::fromLatin1(c.format)));
    }
}

// A date that does not exist is refused with a German text: the field keeps its old value,
// nothing of the typed date is taken; a post that would take it stops.
TEST(DatePicker, ADateThatDoesNotExistIsRefusedWhole)
{
    const BerlinTime berlin;
    const TDateTime holds = EncodeDateTime(2026, 12, 14, 8, 30, 0, 0);
    const struct
    {
        const char* format;
        TDateTime holds;
        const char* typed;
        bool thenPost;
        const char* message;
        const char* stored;
    } cases[] = {
        {"dd.MM.yyyy", holds, "31.02.2024", false, "„31.02.2024“ ist kein gültiges Datum.",
         "14.12.2026 08:30"},
        {"dd.MM.yyyy", holds, "29022025", false, "„29.02.2025“ ist kein gültiges Datum.", "14.12.2026 08:30"},
        {"dd.MM.yyyy", holds, "31.04", true, "„31.04.2026“ ist kein gültiges Datum.", "14.12.2026 08:30"},
        {"dd.MM.yyyy", holds, "14.13.2026", false, "„14.13.2026“ ist kein gültiges Datum.",
         "14.12.2026 08:30"},
        {"dd.MM.yyyy", holds, "01.01.0024", false, "„01.01.0024“ ist kein gültiges Datum.",
         "14.12.2026 08:30"},
        {"HH:mm", holds, "24:00", false, "„24:00“ ist keine gültige Uhrzeit.", "14.12.2026 08:30"},
        // The hour the clocks skip in spring.
        {"HH:mm", EncodeDateTime(2026, 3, 29, 1, 0, 0, 0), "02:30", false,
         "„02:30“ gibt es wegen der Zeitumstellung nicht.", "29.03.2026 01:00"},
        {"dd.MM.yyyy", NullDate, "30.02.2025", false, "„30.02.2025“ ist kein gültiges Datum.", "NULL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        FocusedPicker f(c.format, c.holds);
        f.ds.Edit();
        f.Key(Qt::Key_A, Qt::ControlModifier);
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtError, c.message);
        f.Keys(QString::fromLatin1(c.typed));
        // Refused when the typing ends: by Enter, or by the post.
        if (c.thenPost) {
            EXPECT_THROW(f.ds.Post(), EAbort);
            EXPECT_EQ(f.ds.State(), dsEdit);
        } else {
            f.Key(Qt::Key_Return);
        }
        EXPECT_EQ(f.Stored(), QString::fromLatin1(c.stored));
        EXPECT_EQ(f.Edit()->text(), IsNullDate(c.holds)
                                        ? QString()
                                        : ToQDateTime(c.holds).toString(QString::fromLatin1(c.format)));
        EXPECT_EQ(f.picker->IsEmpty(), IsNullDate(c.holds));
        // The user types again, now a date that exists.
        const bool time = c.format[0] == 'H';
        f.Key(Qt::Key_A, Qt::ControlModifier);
        f.Keys(QString::fromLatin1(time ? "10:15" : "01.06.2027"));
        f.ds.Post();
        EXPECT_EQ(f.Stored(),
                  time ? FormatDateTime(QStringLiteral("dd.mm.yyyy"), c.holds) + QStringLiteral(" 10:15")
                       : QString::fromLatin1(IsNullDate(c.holds) ? "01.06.2027 09:00" : "01.06.2027 08:30"));
    }
}

// Tab after a typed date takes it and leaves the picker, however the typing began.
TEST(DatePicker, TabAfterTypingTakesTheDateAndLeaves)
{
    const struct
    {
        Before before;
        const char* typed;
        const char* stored;
    } cases[] = {
        {Before::Home, "1506", "15.06.2026 08:30"},
        {Before::CtrlA, "30.01.2024", "30.01.2024 08:30"},
        {Before::ClickIntoMonth, "03", "14.03.2026 08:30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        FocusedPicker f("dd.MM.yyyy", EncodeDateTime(2026, 12, 14, 8, 30, 0, 0));
        auto* next = new QLineEdit(&f.window);
        f.window.layout()->addWidget(next);
        next->show();
        if (c.before == Before::Home)
            f.Key(Qt::Key_Home);
        else if (c.before == Before::CtrlA)
            f.Key(Qt::Key_A, Qt::ControlModifier);
        else
            f.ClickAt(4);
        f.Keys(QString::fromLatin1(c.typed));
        f.Key(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next);
        EXPECT_EQ(f.Stored(), QString::fromLatin1(c.stored));
    }
}

// An entry begun in the time part of a date-and-time field (End, a click into the hour or the
// minutes) is read from the hour: it is a time or it is refused, never a date; a refusal names
// what was typed. Begun in the date part, a whole date typed from the month is that date.
TEST(DatePicker, ATimeTypedIntoTheTimePartStaysATime)
{
    enum class At
    {
        End,
        Hour,
        Minutes,
        Month
    };
    const struct
    {
        At at;
        const char* typed;
        const char* stored;
        const char* message;
    } cases[] = {
        {At::End, "1906", "08.05.2047 19:06", nullptr},
        {At::End, "19:06", "08.05.2047 19:06", nullptr},
        {At::End, "13:30", "08.05.2047 13:30", nullptr},
        {At::Hour, "1906", "08.05.2047 19:06", nullptr},
        {At::Hour, "19:06", "08.05.2047 19:06", nullptr},
        {At::Hour, "13:30", "08.05.2047 13:30", nullptr},
        {At::Minutes, "1906", "08.05.2047 19:06", nullptr},
        {At::Minutes, "19:06", "08.05.2047 19:06", nullptr},
        {At::Minutes, "13:30", "08.05.2047 13:30", nullptr},
        {At::Minutes, "45", "08.05.2047 01:45", nullptr},
        {At::End, "2561", "08.05.2047 01:09", "„08.05.2047 25:61“ ist keine gültige Uhrzeit."},
        {At::Month, "05.03.2025", "05.03.2025 01:09", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // The stored time has seconds the field does not show: a typed time is the time typed,
        // a typed date keeps the time of day whole.
        FocusedPicker f("dd.MM.yyyy HH:mm", EncodeDateTime(2047, 5, 8, 1, 9, 37, 250));
        auto* next = new QLineEdit(&f.window);
        f.window.layout()->addWidget(next);
        next->show();
        switch (c.at) {
        case At::End:
            f.ClickAt(1);
            f.Key(Qt::Key_End);
            break;
        case At::Hour:
            f.ClickAt(12);
            break;
        case At::Minutes:
            f.ClickAt(15);
            break;
        case At::Month:
            f.ClickAt(4);
            break;
        }
        ScriptedDialogs dialogs;
        if (c.message)
            dialogs.Answer(mrOk, mtError, c.message);
        f.Keys(QString::fromLatin1(c.typed));
        f.Key(Qt::Key_Tab);
        // Refused on Tab, the field keeps the focus.
        if (c.message)
            f.Key(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next);
        f.ds.CheckBrowseMode();
        EXPECT_EQ(f.Stored(), QString::fromLatin1(c.stored));
        EXPECT_EQ(f.Edit()->text(), QString::fromLatin1(c.stored));
        EXPECT_EQ(
            FormatDateTime(QStringLiteral("ss.zzz"), f.ds.FieldByName(QStringLiteral("Datum")).AsDateTime()),
            c.at == At::Month || c.message ? QStringLiteral("37.250") : QStringLiteral("00.000"));
    }
}

// A field that refuses a typed date (here: every date after 2026) keeps its value, and the picker
// shows it again, also when the typing began in an empty picker. A window of 99 years reads a
// two-digit year into the past.
TEST(DatePicker, ADateTheFieldRefusesLeavesThePickerOnTheFieldsValue)
{
    const struct
    {
        TDateTime holds;
        const char* typed;
        const char* refusal; // nullptr: taken
        const char* stored;
    } cases[] = {
        {EncodeDateTime(2026, 12, 14, 8, 30, 0, 0), "12.03.60", nullptr, "12.03.1960 08:30"},
        {NullDate, "12.03.60", nullptr, "12.03.1960 09:00"},
        {EncodeDateTime(2026, 12, 14, 8, 30, 0, 0), "01012027", "Datum gesperrt", "14.12.2026 08:30"},
        {NullDate, "01012027", "Datum gesperrt", "NULL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        FocusedPicker f("dd.MM.yyyy", c.holds);
        f.picker->SetTwoDigitYearWindow(99);
        f.ds.FieldByName(QStringLiteral("Datum")).OnValidate = [](TField& field) {
            if (!field.IsNull() && YearOf(field.AsDateTime()) > 2026)
                throw EDatabaseError(QStringLiteral("Datum gesperrt"));
        };
        auto* next = new QLineEdit(&f.window);
        f.window.layout()->addWidget(next);
        next->show();
        ScriptedDialogs dialogs;
        if (c.refusal)
            dialogs.Answer(mrOk, mtError, c.refusal);
        f.Key(Qt::Key_A, Qt::ControlModifier);
        f.Keys(QString::fromLatin1(c.typed));
        f.Key(Qt::Key_Tab);
        dialogs.VerifyAllUsed();
        EXPECT_EQ(f.Stored(), QString::fromLatin1(c.stored));
        EXPECT_EQ(f.Edit()->text(), f.ds.FieldByName(QStringLiteral("Datum")).IsNull()
                                        ? QString()
                                        : QString::fromLatin1(c.stored).left(10));
        EXPECT_EQ(QApplication::focusWidget(), next);
        f.ds.FieldByName(QStringLiteral("Datum")).OnValidate = nullptr;
    }
}

// Paste, Cut and Undo in the picker reach the field by the entry rule: a paste as typed, a cut
// as Ctrl+Delete (with its question), Undo back to the value the picker had when it got the focus.
TEST(DatePicker, PasteCutAndUndoReachTheField)
{
    FocusedPicker f("dd.MM.yyyy", EncodeDateTime(2026, 12, 14, 8, 30, 0, 0));
    f.Key(Qt::Key_A, Qt::ControlModifier);
    QGuiApplication::clipboard()->setText(QStringLiteral("10.12.2026"));
    f.Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(f.Stored(), QStringLiteral("10.12.2026 08:30"));
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtError, "„Hallo“ ist kein gültiges Datum.");
        QGuiApplication::clipboard()->setText(QStringLiteral("Hallo"));
        f.Key(Qt::Key_V, Qt::ControlModifier);
    }
    EXPECT_EQ(f.Stored(), QStringLiteral("10.12.2026 08:30"));
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrYes, mtConfirmation, "Datum löschen?");
        f.Key(Qt::Key_X, Qt::ControlModifier);
    }
    EXPECT_EQ(f.Stored(), QStringLiteral("NULL"));
    EXPECT_TRUE(f.picker->IsEmpty());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("10.12.2026"));
    f.Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(f.Stored(), QStringLiteral("14.12.2026 08:30"));
    EXPECT_EQ(f.Edit()->text(), QStringLiteral("14.12.2026"));
}

// Undo and Redo from the context menu reach the field as their keys do, for a date typed over
// a filled field or into an empty one and for a date chosen in the calendar.
TEST(DatePicker, UndoFromTheContextMenuReachesTheField)
{
    FocusedPicker f("dd.MM.yyyy", EncodeDateTime(2026, 12, 14, 8, 30, 0, 0));
    f.Key(Qt::Key_A, Qt::ControlModifier);
    f.Keys(QStringLiteral("10.12.2026"));
    ChooseFromContextMenu(f.Edit(), "&Undo");
    EXPECT_EQ(f.Stored(), QStringLiteral("14.12.2026 08:30"));
    ChooseFromContextMenu(f.Edit(), "&Redo");
    EXPECT_EQ(f.Stored(), QStringLiteral("10.12.2026 08:30"));
    ChooseFromContextMenu(f.Edit(), "&Undo");
    EXPECT_EQ(f.Stored(), QStringLiteral("14.12.2026 08:30"));

    f.Key(Qt::Key_F4);
    ASSERT_TRUE(f.picker->DroppedDown());
    auto* days = f.picker->Calendar()->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
    ASSERT_NE(days, nullptr);
    QTest::keyClick(days, Qt::Key_Right);
    QTest::keyClick(days, Qt::Key_Return);
    ASSERT_FALSE(f.picker->DroppedDown());
    QApplication::setActiveWindow(&f.window);
    EXPECT_EQ(f.Stored(), QStringLiteral("15.12.2026 08:30"));
    ChooseFromContextMenu(f.Edit(), "&Undo");
    EXPECT_EQ(f.Stored(), QStringLiteral("14.12.2026 08:30"));

    FocusedPicker empty("dd.MM.yyyy", 0);
    empty.Keys(QStringLiteral("10.12.2026"));
    EXPECT_EQ(empty.Stored(), QStringLiteral("10.12.2026 09:00"));
    ChooseFromContextMenu(empty.Edit(), "&Undo");
    EXPECT_EQ(empty.Stored(), QStringLiteral("NULL"));
    ChooseFromContextMenu(empty.Edit(), "&Redo");
    EXPECT_EQ(empty.Stored(), QStringLiteral("10.12.2026 09:00"));
    // Undo after the moment set by Ctrl+Insert takes that back.
    ChooseFromContextMenu(empty.Edit(), "&Undo");
    empty.Key(Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(empty.Stored(), QStringLiteral("14.12.2026 09:00"));
    empty.Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(empty.Stored(), QStringLiteral("NULL"));
}

// The record moved on under a focused picker (a navigator button takes no focus): Undo has
// nothing of the record before to put into the one now shown.
TEST(DatePicker, UndoAfterTheRecordMovedOnLeavesTheRecordNowShown)
{
    FocusedPicker f("dd.MM.yyyy", EncodeDateTime(2026, 12, 14, 8, 30, 0, 0));
    f.ds.AppendRecord({DateTimeToVariant(EncodeDateTime(2026, 12, 20, 11, 0, 0, 0))});
    f.ds.First();
    f.Key(Qt::Key_A, Qt::ControlModifier);
    f.Keys(QStringLiteral("10.12.2026"));
    f.Key(Qt::Key_Return);
    f.Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(f.Stored(), QStringLiteral("14.12.2026 08:30"));
    f.Key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(f.Stored(), QStringLiteral("10.12.2026 08:30"));

    f.ds.Next();
    ASSERT_EQ(f.Stored(), QStringLiteral("20.12.2026 11:00"));
    ASSERT_TRUE(f.picker->hasFocus());
    f.Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(f.Stored(), QStringLiteral("20.12.2026 11:00"));
    EXPECT_EQ(f.ds.State(), dsBrowse);
    EXPECT_EQ(f.Edit()->text(), QStringLiteral("20.12.2026"));
    f.ds.First();
    EXPECT_EQ(f.Stored(), QStringLiteral("10.12.2026 08:30"));
}

// A ':' is a time separator: a time typed or pasted over the whole text of a date-and-time field
// (Ctrl+A or Home) is that time, never a date; digits alone begun in the date part are the day and
// the month. A whole date and time pasted while the cursor is in the time part is that date and
// time.
TEST(DatePicker, ATimeTypedOrPastedOverTheWholeTextStaysATime)
{
    enum class Way
    {
        CtrlAType,
        HomeType,
        CtrlAPaste,
        EndPaste
    };
    const char* const time = "08.05.2047 19:06";
    const char* const date = "19.06.2047 01:09";
    const struct
    {
        Way way;
        const char* text;
        const char* stored;
    } cases[] = {
        {Way::CtrlAType, "19:06", time},
        {Way::CtrlAType, "1906", date},
        {Way::CtrlAType, time, time},
        {Way::HomeType, "19:06", time},
        {Way::HomeType, "1906", date},
        {Way::HomeType, time, time},
        {Way::CtrlAPaste, "19:06", time},
        {Way::CtrlAPaste, "1906", date},
        {Way::CtrlAPaste, time, time},
        {Way::EndPaste, "19:06", time},
        {Way::EndPaste, "1906", time},
        {Way::EndPaste, time, time},
        {Way::EndPaste, "30.01.2024 13:05", "30.01.2024 13:05"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.way)) + " <- " + c.text);
        FocusedPicker f("dd.MM.yyyy HH:mm", EncodeDateTime(2047, 5, 8, 1, 9, 37, 250));
        auto* next = new QLineEdit(&f.window);
        f.window.layout()->addWidget(next);
        next->show();
        f.ClickAt(1);
        const bool paste = c.way == Way::CtrlAPaste || c.way == Way::EndPaste;
        f.Key(c.way == Way::HomeType   ? Qt::Key_Home
              : c.way == Way::EndPaste ? Qt::Key_End
                                       : Qt::Key_A,
              c.way == Way::CtrlAType || c.way == Way::CtrlAPaste ? Qt::ControlModifier : Qt::NoModifier);
        if (paste) {
            QGuiApplication::clipboard()->setText(QString::fromLatin1(c.text));
            f.Key(Qt::Key_V, Qt::ControlModifier);
        } else {
            f.Keys(QString::fromLatin1(c.text));
        }
        f.Key(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next);
        f.ds.CheckBrowseMode();
        EXPECT_EQ(f.Stored(), QString::fromLatin1(c.stored));
        EXPECT_EQ(f.Edit()->text(), QString::fromLatin1(c.stored));
        // A typed time is the time typed; a typed date keeps the time of day whole.
        EXPECT_EQ(
            FormatDateTime(QStringLiteral("ss.zzz"), f.ds.FieldByName(QStringLiteral("Datum")).AsDateTime()),
            c.stored == date ? QStringLiteral("37.250") : QStringLiteral("00.000"));
    }
}

// Backspace and Delete outside typing take the whole date or nothing: over the whole text they
// empty the picker as Ctrl+Delete does (with its question); over part of the date they change
// nothing and choose the section at the cursor for the digits typed next.
TEST(DatePicker, BackspaceAndDeleteTakeTheWholeDateOrNothing)
{
    const struct
    {
        Before before;
        int key;
        const char* chosen;
        const char* then;
        const char* stored;
    } cases[] = {
        {Before::End, Qt::Key_Backspace, "09", "", "08.05.2047 01:09:37"},
        {Before::End, Qt::Key_Delete, "09", "", "08.05.2047 01:09:37"},
        {Before::End, Qt::Key_Backspace, "09", "45", "08.05.2047 01:45:00"},
        {Before::ClickIntoMonth, Qt::Key_Delete, "05", "", "08.05.2047 01:09:37"},
        {Before::ClickIntoMonth, Qt::Key_Backspace, "05", "11", "08.11.2047 01:09:37"},
        {Before::CtrlA, Qt::Key_Backspace, nullptr, "", "NULL"},
        {Before::CtrlA, Qt::Key_Delete, nullptr, "", "NULL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.key) + " after " + std::to_string(int(c.before)) + " then " + c.then);
        FocusedPicker f("dd.MM.yyyy HH:mm", EncodeDateTime(2047, 5, 8, 1, 9, 37, 250));
        auto* next = new QLineEdit(&f.window);
        f.window.layout()->addWidget(next);
        next->show();
        f.ClickAt(1);
        ScriptedDialogs dialogs;
        switch (c.before) {
        case Before::CtrlA:
            f.Key(Qt::Key_A, Qt::ControlModifier);
            dialogs.Answer(mrYes, mtConfirmation, "Datum löschen?");
            break;
        case Before::ClickIntoMonth:
            f.ClickAt(4);
            break;
        case Before::End:
            f.Key(Qt::Key_End);
            break;
        default:
            break;
        }
        f.Key(c.key);
        if (c.chosen) {
            EXPECT_EQ(f.Edit()->selectedText(), QString::fromLatin1(c.chosen));
        }
        f.Keys(QString::fromLatin1(c.then));
        // Left with a click elsewhere (Tab without typing steps through the sections).
        QTest::mouseClick(next, Qt::LeftButton);
        EXPECT_EQ(QApplication::focusWidget(), next);
        f.ds.CheckBrowseMode();
        const TField& field = f.ds.FieldByName(QStringLiteral("Datum"));
        EXPECT_EQ(field.IsNull() ? QStringLiteral("NULL")
                                 : FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss"), field.AsDateTime()),
                  QString::fromLatin1(c.stored));
    }
}

// A year shown in two digits takes one typed in four, typed key by key or pasted alike; two digits
// that may begin a year of four wait for the next character, "0x" is a year of two. A field of
// a month and year says in its refusal what to type.
TEST(DatePicker, AYearOfFourDigitsFillsAYearShownInTwo)
{
    const TDateTime holds = EncodeDateTime(2024, 5, 1, 8, 30, 0, 0);
    const char* const refused = "01.05.2024 08:30";
    const struct
    {
        const char* format;
        const char* typed;
        const char* stored;
        const char* refusal = nullptr;
    } cases[] = {
        {"MM|yy", "01.2025", "01.01.2025 08:30"},
        {"MM|yy", "1.2025", "01.01.2025 08:30"},
        {"MM|yy", "05/2011", "01.05.2011 08:30"},
        {"MM|yy", "022005", "01.02.2005 08:30"},
        {"MM|yy", "11|1954", "01.11.1954 08:30"},
        {"MM|yy", "0120", "01.01.2020 08:30"},
        {"MM|yy", "0105", "01.01.2005 08:30"},
        {"MM|yy", "13/25", refused,
         "„13|25“ ist kein gültiges Datum. Bitte Monat und Jahr eingeben, z. B. 03|25 oder 03|2025."},
        {"MM|yy", "01|202", refused,
         "„01|202“ ist kein gültiges Datum. Bitte Monat und Jahr eingeben, z. B. 03|25 oder 03|2025."},
        {"dd.MM.yy", "02.03.2004", "02.03.2004 08:30"},
        {"dd.MM.yy", "020304", "02.03.2004 08:30"},
        // A date with its day needs no hint.
        {"dd.MM.yy", "31.02.2024", refused, "„31.02.2024“ ist kein gültiges Datum."},
        // A year shown in four takes two as before.
        {"dd.MM.yyyy", "02.03.04", "02.03.2004 08:30"},
    };
    for (const bool pasted : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(pasted ? "pasted " : "typed ") + c.format + " <- " + c.typed);
            FocusedPicker f(c.format, holds);
            auto* next = new QLineEdit(&f.window);
            f.window.layout()->addWidget(next);
            next->show();
            f.Key(Qt::Key_A, Qt::ControlModifier);
            {
                ScriptedDialogs dialogs;
                if (c.refusal)
                    dialogs.Answer(
                        mrOk, mtError,
                        QRegularExpression(QLatin1Char('^') +
                                           QRegularExpression::escape(QString::fromUtf8(c.refusal)) +
                                           QLatin1Char('$')));
                if (pasted) {
                    QGuiApplication::clipboard()->setText(QString::fromLatin1(c.typed));
                    f.Key(Qt::Key_V, Qt::ControlModifier);
                } else {
                    f.Keys(QString::fromLatin1(c.typed));
                }
                f.Key(Qt::Key_Tab);
            }
            // A date refused on Tab keeps the field (one refused by its last digit does not).
            if (QApplication::focusWidget() != next)
                f.Key(Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), next);
            f.ds.CheckBrowseMode();
            EXPECT_EQ(f.Stored(), QString::fromLatin1(c.stored));
        }
    }
}

// A text gives the same typed key by key as pasted: the date it names, or a refusal that keeps
// the value held. The keys of one typing make one text: a key after a month and year typed in
// full makes it too long, and is no new month (before, "01.20255" stored May 2025, and "15.03.2025"
// was refused at "15|03" and then stored December 2025). A limit of the range is named as a date.
TEST(DatePicker, ATextTypedGivesWhatItGivesPasted)
{
    const QString hint = QStringLiteral(" Bitte Monat und Jahr eingeben, z. B. 03|25 oder 03|2025.");
    const struct
    {
        const char* format;
        const char* text;
        const char* stored;
        const char* refusal = nullptr;
    } cases[] = {
        {"MM|yy", "01.20255", "01.12.2026 08:30", "„01.20255“ ist kein gültiges Datum."},
        {"MM|yy", "1/02025", "01.12.2026 08:30", "„1/02025“ ist kein gültiges Datum."},
        {"MM|yy", "15.03.2025", "01.12.2026 08:30", "„15.03.2025“ ist kein gültiges Datum."},
        {"MM|yy", "010125", "01.12.2026 08:30", "„010125“ ist kein gültiges Datum."},
        {"MM|yy", "1.1.25", "01.12.2026 08:30", "„1.1.25“ ist kein gültiges Datum."},
        {"MM|yy", "01|0025", "01.12.2026 08:30", "„01|0025“ ist kein gültiges Datum."},
        {"MM|yy", " 05/2025", "01.05.2025 08:30"},
        {"MM|yy", "00/2025", "01.12.2026 08:30", "„00|2025“ ist kein gültiges Datum."},
        {"MM|yy", "13/25", "01.12.2026 08:30", "„13|25“ ist kein gültiges Datum."},
        {"MM|yy", "01|1234", "01.12.2026 08:30", "„01|1234“ liegt vor dem 14.09.1752."},
        {"MM|yy", "01.2025", "01.01.2025 08:30"},
        {"MM|yy", "1.2025", "01.01.2025 08:30"},
        {"MM|yy", "05/2011", "01.05.2011 08:30"},
        {"MM|yy", "022005", "01.02.2005 08:30"},
        {"MM|yy", "11|1954", "01.11.1954 08:30"},
        {"MM|yy", "12|00", "01.12.2000 08:30"},
        {"dd.MM.yyyy", "15.03.20255", "01.12.2026 08:30", "„15.03.20255“ ist kein gültiges Datum."},
        {"dd.MM.yyyy", "150320255", "01.12.2026 08:30", "„150320255“ ist kein gültiges Datum."},
        {"dd.MM.yyyy", "15.03.2025 1", "01.12.2026 08:30", "„15.03.2025 1“ ist kein gültiges Datum."},
        {"dd.MM.yyyy", "1.1.025", "01.12.2026 08:30", "„1.1.025“ ist kein gültiges Datum."},
        {"dd.MM.yyyy", "15.03.202", "01.12.2026 08:30", "„15.03.202“ ist kein gültiges Datum."},
        {"dd.MM.yyyy", "31.02.2025", "01.12.2026 08:30", "„31.02.2025“ ist kein gültiges Datum."},
        {"dd.MM.yyyy", "00.03.2025", "01.12.2026 08:30", "„00.03.2025“ ist kein gültiges Datum."},
        {"dd.MM.yyyy", "01.01.1234", "01.12.2026 08:30", "„01.01.1234“ liegt vor dem 14.09.1752."},
        {"dd.MM.yyyy", " 15.03.2025", "15.03.2025 08:30"},
        {"dd.MM.yyyy", "15.03.2025 ", "15.03.2025 08:30"},
        {"dd.MM.yyyy", "15.03.2025", "15.03.2025 08:30"},
        {"dd.MM.yyyy", "150325", "15.03.2025 08:30"},
        {"dd.MM.yyyy", "1.1.25", "01.01.2025 08:30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " <- \"" + c.text + '"');
        QString outcome[2];
        for (const TEntered way : {TEntered::Typed, TEntered::Pasted}) {
            FocusedPicker f(c.format, EncodeDateTime(2026, 12, 1, 8, 30, 0, 0));
            const QStringList said = EnterIntoFocusedField(way, QString::fromLatin1(c.text));
            f.ds.CheckBrowseMode();
            outcome[int(way)] = f.Stored() + QLatin1Char(' ') + said.join(QLatin1Char('/'));
        }
        EXPECT_EQ(outcome[0], outcome[1]);
        QString refusal = QString::fromUtf8(c.refusal ? c.refusal : "");
        if (c.refusal && QByteArray(c.format) == "MM|yy" && refusal.contains(QStringLiteral("kein gültiges")))
            refusal += hint;
        EXPECT_EQ(outcome[0], QString::fromLatin1(c.stored) + QLatin1Char(' ') + refusal);
    }
}

// A key that found the date being typed refused does not act; when a filter of the screen takes
// that key before the field, the next key still acts: Delete over the whole text, selected again
// after the refusal, empties the field.
TEST(DatePicker, AKeyRefusedAndTakenByTheScreenLeavesTheNextKeyActing)
{
    struct Eater : QObject
    {
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() != QEvent::KeyPress)
                return false;
            const auto* key = static_cast<QKeyEvent*>(event);
            return key->key() == Qt::Key_Delete && key->modifiers() == Qt::ControlModifier;
        }
    } eater;
    FocusedPicker f("dd.MM.yyyy", EncodeDateTime(2024, 5, 1, 8, 30, 0, 0));
    f.picker->installEventFilter(&eater);
    f.Key(Qt::Key_A, Qt::ControlModifier);
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtError, "„31.02.2024“ ist kein gültiges Datum.");
        f.Keys(QStringLiteral("31.02"));
        f.Key(Qt::Key_Delete, Qt::ControlModifier);
    }
    EXPECT_EQ(f.Edit()->text(), QStringLiteral("01.05.2024"));
    ASSERT_EQ(f.Edit()->selectedText(), f.Edit()->text());
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrYes, mtConfirmation, "Datum löschen?");
        f.Key(Qt::Key_Delete);
    }
    EXPECT_EQ(f.Stored(), QStringLiteral("NULL"));
}
