// The date and time field without a data link, typed into as a user does: keys to the focused
// widget, clicks into its text, a click on a button of the same window.
#include "components/ostradevdatetimeedit.h"

#include "components/ostradevdbctrls.h"
#include "contextmenudriver.h"

#include "support/fakeclock.h"
#include "support/printers.h"
#include "support/scripteddialogs.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <random>

namespace {

// An editor in a window of its own with the focus, a line edit after it for Tab; what the value
// signals and editingFinished tell is written down as the field's text ("leer" while empty).
struct FocusedEdit
{
    FakeClock clock{2026, 12, 14, 9, 0, 0};
    // Before the window: the editor tells of its focus going as the window goes.
    QStringList changes;
    QStringList finished;
    QWidget window;
    TOstraDevDateTimeEdit* edit;
    QLineEdit* next = new QLineEdit(&window);

    // An invalid value: the field may be empty and is.
    FocusedEdit(TDateTimeField kind, const QDateTime& value) : edit(new TOstraDevDateTimeEdit(&window, kind))
    {
        if (value.isValid()) {
            edit->setDateTime(value);
        } else {
            edit->SetEmptyAllowed(true);
            edit->clear();
        }
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(edit);
        layout->addWidget(next);
        QObject::connect(edit, &QDateTimeEdit::dateTimeChanged, &window, [this] { changes << Shown(); });
        QObject::connect(edit, &QDateTimeEdit::editingFinished, &window, [this] { finished << Shown(); });
        window.show();
        QApplication::setActiveWindow(&window);
        edit->setFocus();
    }
    QString Shown() const
    {
        return edit->IsEmpty() ? QStringLiteral("leer") : edit->dateTime().toString(edit->displayFormat());
    }
    QLineEdit* Line() const { return edit->findChild<QLineEdit*>(); }
    // Opens the calendar popup with a click on the field's arrow; its calendar.
    QCalendarWidget* ClickCalendarArrow()
    {
        edit->setCalendarPopup(true);
        QStyleOptionComboBox arrow;
        arrow.initFrom(edit);
        arrow.editable = true;
        QTest::mouseClick(edit, Qt::LeftButton, {},
                          edit->style()
                              ->subControlRect(QStyle::CC_ComboBox, &arrow, QStyle::SC_ComboBoxArrow, edit)
                              .center());
        return edit->calendarWidget();
    }
    void Keys(const char* typed)
    {
        QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(typed));
    }
    void Key(int key, Qt::KeyboardModifiers mods = {})
    {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), mods);
    }
    // A click with the mouse where the cursor would go before a character of the shown text.
    void ClickAt(int position)
    {
        QLineEdit* line = Line();
        int x = 0;
        while (x < line->width() && line->cursorPositionAt(QPoint(x, line->height() / 2)) < position)
            ++x;
        QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(x, line->height() / 2));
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

void Prepare(FocusedEdit& f, Before before)
{
    switch (before) {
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
        f.ClickAt(4);
        break;
    }
}

// The entry of a context menu, by the platform's words.
QAction* MenuAction(QMenu* menu, const char* text)
{
    for (QAction* a : menu->actions())
        if (!a->text().isEmpty() && a->text().startsWith(QLineEdit::tr(text)))
            return a;
    return nullptr;
}

const QDateTime Dec14(QDate(2026, 12, 14), QTime(0, 0));
const QDateTime Dec13(QDate(2026, 12, 13), QTime(0, 0));
const QDateTime Evening(QDate(2026, 12, 14), QTime(23, 15));

} // namespace

// Typed over a filled field or into an empty one: the value signals tell once of the date typed,
// as soon as it is taken (its last section, or Tab), and editingFinished reads it.
TEST(DateTimeEdit, TypedDateIsTheValueItsSignalsTellOf)
{
    const struct
    {
        TDateTimeField kind;
        QDateTime holds;
        Before before;
        const char* typed;
        const char* taken;
        bool takenBeforeTab;
    } cases[] = {
        {TDateTimeField::Date, Dec14, Before::CtrlA, "10.12.2026", "10.12.2026", true},
        {TDateTimeField::Date, Dec13, Before::CtrlA, "30.11.2026", "30.11.2026", true},
        {TDateTimeField::Date, Dec14, Before::Home, "05032025", "05.03.2025", true},
        {TDateTimeField::Date, Dec14, Before::ClickIntoMonth, "07", "14.07.2026", false},
        {TDateTimeField::Time, Evening, Before::CtrlA, "13:00", "13:00", true},
        {TDateTimeField::Time, Evening, Before::End, "45", "23:45", false},
        {TDateTimeField::Date, QDateTime(), Before::Nothing, "20.12.2026", "20.12.2026", true},
        {TDateTimeField::Date, QDateTime(), Before::Nothing, "3.1.24", "03.01.2024", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        FocusedEdit f(c.kind, c.holds);
        Prepare(f, c.before);
        f.Keys(c.typed);
        EXPECT_EQ(f.changes, c.takenBeforeTab ? QStringList{QString::fromLatin1(c.taken)} : QStringList());
        f.Key(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), f.next);
        EXPECT_EQ(f.changes, QStringList{QString::fromLatin1(c.taken)});
        EXPECT_EQ(f.finished, QStringList{QString::fromLatin1(c.taken)});
        EXPECT_EQ(f.Line()->text(), QString::fromLatin1(c.taken));
        EXPECT_FALSE(f.edit->IsEmpty());
    }
}

// A date that does not exist, or one outside the field's range, is refused in German: the field
// keeps what it held and nothing is told of the typing.
TEST(DateTimeEdit, ImpossibleDateIsRefusedAndTheOldValueKept)
{
    const struct
    {
        TDateTimeField kind;
        QDateTime holds;
        const char* typed;
        const char* message;
        const char* kept;
    } cases[] = {
        {TDateTimeField::Date, Dec14, "31.02.2024", "„31.02.2024“ ist kein gültiges Datum.", "14.12.2026"},
        {TDateTimeField::Date, Dec14, "31.04", "„31.04.2026“ ist kein gültiges Datum.", "14.12.2026"},
        {TDateTimeField::Time, Evening, "24:00", "„24:00“ ist keine gültige Uhrzeit.", "23:15"},
        {TDateTimeField::Date, QDateTime(), "30.02.2025", "„30.02.2025“ ist kein gültiges Datum.", "leer"},
        // A ':' makes a time, which a date has no place for.
        {TDateTimeField::Date, Dec14, "19:06", "„19:06“ ist kein gültiges Datum.", "14.12.2026"},
        // The billing date's latest day.
        {TDateTimeField::Date, Dec14, "15.12.2026", "„15.12.2026“ liegt nach dem 14.12.2026.", "14.12.2026"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        FocusedEdit f(c.kind, c.holds);
        f.edit->setMaximumDate(QDate(2026, 12, 14));
        f.Key(Qt::Key_A, Qt::ControlModifier);
        {
            ScriptedDialogs dialogs;
            dialogs.Answer(mrOk, mtError, c.message);
            f.Keys(c.typed);
            f.Key(Qt::Key_Tab);
        }
        EXPECT_EQ(f.Shown(), QString::fromLatin1(c.kept));
        EXPECT_EQ(f.Line()->text(), f.edit->IsEmpty() ? QString() : QString::fromLatin1(c.kept));
        EXPECT_TRUE(f.changes.isEmpty()) << f.changes.join(QLatin1Char(' ')).toStdString();
        // Refused on Tab, the field keeps the focus for the user to type again.
        if (QByteArray(c.typed) == "31.04") {
            EXPECT_EQ(QApplication::focusWidget(), f.edit);
        }
    }
}

// A field that may stay empty: typed into, emptied with Ctrl+Delete, set by the program; the
// value signals tell of each change, and Value() is invalid while the field is empty.
TEST(DateTimeEdit, EmptyValueComesAndGoes)
{
    FocusedEdit f(TDateTimeField::Date, QDateTime());
    EXPECT_TRUE(f.edit->IsEmpty());
    EXPECT_FALSE(f.edit->DateValue().isValid());
    EXPECT_EQ(f.Line()->text(), QString());

    // Typing given up with Escape leaves it empty, and nothing is told.
    f.Keys("20.1");
    f.Key(Qt::Key_Escape);
    EXPECT_TRUE(f.edit->IsEmpty());
    EXPECT_EQ(f.Line()->text(), QString());
    EXPECT_TRUE(f.changes.isEmpty());

    f.Keys("14.12.2026");
    EXPECT_EQ(f.edit->DateValue(), QDate(2026, 12, 14));
    f.Key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_TRUE(f.edit->IsEmpty());
    EXPECT_FALSE(f.edit->Value().isValid());
    EXPECT_EQ(f.Line()->text(), QString());
    EXPECT_EQ(f.changes, (QStringList{QStringLiteral("14.12.2026"), QStringLiteral("leer")}));

    // The program sets a date (today's as well), or empties the field.
    f.changes.clear();
    f.edit->setDate(QDate(2026, 12, 14));
    EXPECT_FALSE(f.edit->IsEmpty());
    EXPECT_EQ(f.Line()->text(), QStringLiteral("14.12.2026"));
    f.edit->SetDateValue(QDate());
    EXPECT_TRUE(f.edit->IsEmpty());
    f.edit->setSpecialValueText(QStringLiteral("offen"));
    f.edit->SetDateValue(QDate(2027, 1, 5));
    f.edit->clear();
    EXPECT_EQ(f.Line()->text(), QStringLiteral("offen"));
    EXPECT_EQ(f.changes, (QStringList{QStringLiteral("14.12.2026"), QStringLiteral("leer"),
                                      QStringLiteral("05.01.2027"), QStringLiteral("leer")}));

    // A field that may not be empty keeps its date on Ctrl+Delete and says so.
    f.edit->SetEmptyAllowed(false);
    EXPECT_FALSE(f.edit->IsEmpty());
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, mtError, "Dieses Feld darf nicht leer sein.");
    f.Key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_FALSE(f.edit->IsEmpty());
}

// A field is as wide as its widest value needs, empty or not: a field that opens empty (or with
// a short special text such as "offen") shows a typed date whole; time fields and the names of
// months are measured alike.
TEST(DateTimeEdit, AnEmptyFieldIsAsWideAsItsWidestValue)
{
    for (const auto& [kind, format] :
         {std::pair{TDateTimeField::Date, QString()}, std::pair{TDateTimeField::Time, QString()},
          std::pair{TDateTimeField::DateTime, QString()},
          std::pair{TDateTimeField::Date, QStringLiteral("dd. MMMM yyyy")}}) {
        FocusedEdit filled(kind, QDateTime(QDate(2026, 12, 14), QTime(9, 0)));
        FocusedEdit empty(kind, QDateTime());
        empty.edit->setSpecialValueText(QStringLiteral("offen"));
        if (!format.isEmpty()) {
            filled.edit->setDisplayFormat(format);
            empty.edit->setDisplayFormat(format);
        }
        const QString name = filled.edit->displayFormat();
        EXPECT_EQ(empty.edit->sizeHint(), filled.edit->sizeHint()) << name.toStdString();
        EXPECT_EQ(empty.edit->minimumSizeHint().width(), empty.edit->sizeHint().width())
            << name.toStdString();
        // The widest text of the format fits into the line at the width the layout gives.
        empty.edit->SetValue(QDateTime(QDate(2026, 9, 28), QTime(23, 58)));
        empty.window.adjustSize();
        QLineEdit* line = empty.Line();
        const int needed = line->fontMetrics().horizontalAdvance(line->text());
        const QRect room = line->contentsRect().marginsRemoved(line->textMargins());
        EXPECT_GE(room.width(), needed) << line->text().toStdString();
    }
}

// Another window taking the activation does not leave the field: a date half typed is neither
// taken nor refused nor told, and is typed on once the window is active again. A window that goes
// away with a date half typed tells nobody of it either.
TEST(DateTimeEdit, AnotherActiveWindowLeavesTheEntryAsItWas)
{
    FocusedEdit f(TDateTimeField::Date, Dec14);
    f.Key(Qt::Key_A, Qt::ControlModifier);
    f.Keys("05.0");
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    EXPECT_TRUE(f.changes.isEmpty());
    EXPECT_TRUE(f.finished.isEmpty());
    QApplication::setActiveWindow(&f.window);
    ASSERT_EQ(QApplication::focusWidget(), f.edit);
    f.Keys("3.2026");
    f.Key(Qt::Key_Tab);
    EXPECT_EQ(f.changes, QStringList{QStringLiteral("05.03.2026")});
    EXPECT_EQ(f.finished, QStringList{QStringLiteral("05.03.2026")});

    // Meanwhile the field shows the digits as typed.
    f.ClickAt(1);
    f.Key(Qt::Key_A, Qt::ControlModifier);
    f.Keys("3");
    QApplication::setActiveWindow(&other);
    EXPECT_EQ(f.Line()->text(), QStringLiteral("3.03.2026"));
    QApplication::setActiveWindow(&f.window);
    f.Key(Qt::Key_Escape);

    // The window destroyed while the field has the focus and a date half typed.
    auto window = std::make_unique<QWidget>();
    auto* edit = new TOstraDevDateTimeEdit(window.get());
    edit->setDate(QDate(2026, 12, 14));
    window->show();
    QApplication::setActiveWindow(window.get());
    edit->setFocus();
    int told = 0;
    QObject::connect(edit, &QDateTimeEdit::editingFinished, &other, [&] { ++told; });
    QObject::connect(edit, &QDateTimeEdit::dateChanged, &other, [&] { ++told; });
    QTest::keyClicks(edit, QStringLiteral("0"));
    window.reset();
    EXPECT_EQ(told, 0);
}

// The calendar popup of an empty field opens on today, and today can be chosen.
TEST(DateTimeEdit, CalendarOfAnEmptyFieldChoosesToday)
{
    FocusedEdit f(TDateTimeField::Date, QDateTime());
    QCalendarWidget* calendar = f.ClickCalendarArrow();
    ASSERT_NE(calendar, nullptr);
    ASSERT_TRUE(calendar->isVisible());
    EXPECT_EQ(calendar->selectedDate(), QDate(2026, 12, 14));
    EXPECT_TRUE(f.edit->IsEmpty());
    auto* days = calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
    ASSERT_NE(days, nullptr);
    QTest::keyClick(days, Qt::Key_Return);
    EXPECT_FALSE(calendar->isVisible());
    EXPECT_FALSE(f.edit->IsEmpty());
    EXPECT_EQ(f.changes, QStringList{QStringLiteral("14.12.2026")});
}

// Typed over a filled field, then a click on a button of the same window that saves: the save
// reads the typed date, whether the button takes the focus or not; a date refused on the click
// stops the click.
TEST(DateTimeEdit, AClickOnSaveTakesTheTypedDateFirst)
{
    const struct
    {
        bool toolButton;
        const char* typed;
        const char* saved;
    } cases[] = {
        {false, "10.12.2026", "10.12.2026"},
        {true, "10.12.2026", "10.12.2026"},
        {false, "1012", "10.12.2026"},
        {true, "0101", "01.01.2026"},
        {true, "31.04", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        FocusedEdit f(TDateTimeField::Date, Dec14);
        QStringList saved;
        QAbstractButton* save = nullptr;
        if (c.toolButton) {
            auto* tool = new QToolButton(&f.window);
            tool->setFocusPolicy(Qt::NoFocus);
            save = tool;
        } else {
            save = new QPushButton(&f.window);
        }
        save->setText(QStringLiteral("Speichern"));
        f.window.layout()->addWidget(save);
        save->show();
        QObject::connect(save, &QAbstractButton::clicked, &f.window, [&] { saved << f.Shown(); });
        f.ClickAt(1);
        f.Key(Qt::Key_A, Qt::ControlModifier);
        f.Keys(c.typed);
        ScriptedDialogs dialogs;
        if (!c.saved)
            dialogs.Answer(mrOk, mtError, "„31.04.2026“ ist kein gültiges Datum.");
        QTest::mouseClick(save, Qt::LeftButton);
        EXPECT_EQ(saved, c.saved ? QStringList{QString::fromLatin1(c.saved)} : QStringList());
        EXPECT_EQ(f.Shown(), QString::fromLatin1(c.saved ? c.saved : "14.12.2026"));
    }
}

// A paste goes in as typed and is taken at once; a text that is no date is refused in German and
// the field keeps its date. The context menu's Paste does the same.
TEST(DateTimeEdit, PasteGoesInAsTyped)
{
    const struct
    {
        Before before;
        const char* pasted;
        const char* shown;
        const char* message;
    } cases[] = {
        {Before::CtrlA, "10.12.2026", "10.12.2026", nullptr},
        {Before::CtrlA, " 30012024\n", "30.01.2024", nullptr},
        {Before::ClickIntoMonth, "07", "14.07.2026", nullptr},
        {Before::CtrlA, "Hallo", "14.12.2026", "„Hallo“ ist kein gültiges Datum."},
        {Before::CtrlA, "31.02.2024", "14.12.2026", "„31.02.2024“ ist kein gültiges Datum."},
        {Before::CtrlA, "10.12.2026 13:30", "14.12.2026", "„10.12.2026 13:30“ ist kein gültiges Datum."},
        {Before::CtrlA, "19:06", "14.12.2026", "„19:06“ ist kein gültiges Datum."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pasted);
        FocusedEdit f(TDateTimeField::Date, Dec14);
        Prepare(f, c.before);
        QGuiApplication::clipboard()->setText(QString::fromUtf8(c.pasted));
        ScriptedDialogs dialogs;
        if (c.message)
            dialogs.Answer(mrOk, mtError, c.message);
        f.Key(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(f.Line()->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(f.changes, c.message ? QStringList() : QStringList{QString::fromLatin1(c.shown)});
    }

    FocusedEdit f(TDateTimeField::Time, Evening);
    QGuiApplication::clipboard()->setText(QStringLiteral("13:05"));
    std::unique_ptr<QMenu> menu(f.edit->ContextMenu());
    QAction* paste = MenuAction(menu.get(), "&Paste");
    ASSERT_NE(paste, nullptr);
    ASSERT_TRUE(paste->isEnabled());
    paste->trigger();
    EXPECT_EQ(f.changes, QStringList{QStringLiteral("13:05")});
}

// Cut takes the whole date to the clipboard and empties the field where it may be empty; Undo
// puts back the value the field had when it got the focus, Redo the change; Undo while typing
// takes the typing back.
TEST(DateTimeEdit, CutAndUndoTakeTheWholeDate)
{
    FocusedEdit f(TDateTimeField::Date, Dec14);
    f.edit->SetEmptyAllowed(true);
    f.Key(Qt::Key_A, Qt::ControlModifier);
    f.Keys("10.12.2026");
    f.Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(f.Shown(), QStringLiteral("14.12.2026"));
    f.Key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(f.Shown(), QStringLiteral("10.12.2026"));
    f.Key(Qt::Key_Z, Qt::ControlModifier);

    f.ClickAt(4);
    f.Key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("14.12.2026"));
    EXPECT_TRUE(f.edit->IsEmpty());
    EXPECT_EQ(f.Line()->text(), QString());
    f.Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(f.Shown(), QStringLiteral("14.12.2026"));

    f.Keys("1.1");
    f.Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(f.edit->EntryActive());
    EXPECT_EQ(f.Line()->text(), QStringLiteral("14.12.2026"));
    EXPECT_EQ(f.changes, (QStringList{QStringLiteral("10.12.2026"), QStringLiteral("14.12.2026"),
                                      QStringLiteral("10.12.2026"), QStringLiteral("14.12.2026"),
                                      QStringLiteral("leer"), QStringLiteral("14.12.2026")}));

    // A field that may not be empty keeps its date, and the clipboard what it held.
    f.edit->SetEmptyAllowed(false);
    QGuiApplication::clipboard()->setText(QStringLiteral("vorher"));
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk, mtError, "Dieses Feld darf nicht leer sein.");
    f.Key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(f.Shown(), QStringLiteral("14.12.2026"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("vorher"));
}

// Undo and Redo from the context menu act as their keys do: the menu closing gives the field its
// focus back without starting a new step, after a typed date as after one chosen in the calendar.
TEST(DateTimeEdit, UndoFromTheContextMenuTakesTheChangeBack)
{
    FocusedEdit f(TDateTimeField::Date, Dec14);
    f.Key(Qt::Key_A, Qt::ControlModifier);
    f.Keys("10.12.2026");
    ChooseFromContextMenu(f.Line(), "&Undo");
    EXPECT_EQ(f.Shown(), QStringLiteral("14.12.2026"));
    ChooseFromContextMenu(f.Line(), "&Redo");
    EXPECT_EQ(f.Shown(), QStringLiteral("10.12.2026"));
    ChooseFromContextMenu(f.Line(), "&Undo");
    EXPECT_EQ(f.Shown(), QStringLiteral("14.12.2026"));

    QCalendarWidget* calendar = f.ClickCalendarArrow();
    ASSERT_TRUE(calendar && calendar->isVisible());
    auto* days = calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
    ASSERT_NE(days, nullptr);
    QTest::keyClick(days, Qt::Key_Right);
    QTest::keyClick(days, Qt::Key_Return);
    ASSERT_FALSE(calendar->isVisible());
    QApplication::setActiveWindow(&f.window);
    EXPECT_EQ(f.Shown(), QStringLiteral("15.12.2026"));
    ChooseFromContextMenu(f.Line(), "&Undo");
    EXPECT_EQ(f.Shown(), QStringLiteral("14.12.2026"));

    // Shown again, the field is edited anew: nothing to take back.
    f.window.hide();
    f.window.show();
    QApplication::setActiveWindow(&f.window);
    std::unique_ptr<QMenu> menu(f.edit->ContextMenu());
    EXPECT_FALSE(MenuAction(menu.get(), "&Undo")->isEnabled());
}

// Backspace and Delete outside typing take the whole date or nothing: over the whole text they
// empty the field as Ctrl+Delete does (or say that it may not be empty); over part of the date
// they change nothing, seconds the field does not show included, and choose the section at the
// cursor for the digits typed next.
TEST(DateTimeEdit, BackspaceAndDeleteTakeTheWholeDateOrNothing)
{
    const QDateTime holds(QDate(2047, 5, 8), QTime(1, 9, 37, 250));
    const struct
    {
        Before before;
        int key;
        bool emptyAllowed;
        const char* chosen;
        const char* then;
        const char* value;
    } cases[] = {
        {Before::End, Qt::Key_Backspace, false, "09", "", "08.05.2047 01:09:37.250"},
        {Before::End, Qt::Key_Delete, false, "09", "", "08.05.2047 01:09:37.250"},
        {Before::End, Qt::Key_Backspace, false, "09", "45", "08.05.2047 01:45:00.000"},
        {Before::ClickIntoMonth, Qt::Key_Delete, false, "05", "11", "08.11.2047 01:09:37.250"},
        {Before::CtrlA, Qt::Key_Backspace, false, nullptr, "", "08.05.2047 01:09:37.250"},
        {Before::CtrlA, Qt::Key_Delete, true, nullptr, "", "leer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.key) + " after " + std::to_string(int(c.before)) + " then " + c.then);
        FocusedEdit f(TDateTimeField::DateTime, holds);
        f.edit->SetEmptyAllowed(c.emptyAllowed);
        Prepare(f, c.before);
        {
            ScriptedDialogs dialogs;
            if (c.before == Before::CtrlA && !c.emptyAllowed)
                dialogs.Answer(mrOk, mtError, "Dieses Feld darf nicht leer sein.");
            f.Key(c.key);
        }
        if (c.chosen) {
            EXPECT_EQ(f.Line()->selectedText(), QString::fromLatin1(c.chosen));
        }
        f.Keys(c.then);
        // Left with a click elsewhere (Tab without typing steps through the sections).
        QTest::mouseClick(f.next, Qt::LeftButton);
        EXPECT_EQ(QApplication::focusWidget(), f.next);
        EXPECT_EQ(f.edit->IsEmpty() ? QStringLiteral("leer")
                                    : f.edit->dateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss.zzz")),
                  QString::fromLatin1(c.value));
    }
}

// A year being typed shows its digits as typed, a lone 0 as well, in the field and in the
// picker; the year taken is the one the digits make.
TEST(DateTimeEdit, AYearBeingTypedShowsItsDigits)
{
    const struct
    {
        const char* typed;
        QStringList shown;
        QDate taken;
    } cases[] = {
        {"0", {"08.10.0"}, QDate(2000, 10, 8)},
        {"05", {"08.10.0", "08.10.05"}, QDate(2005, 10, 8)},
        {"2", {"08.10.2"}, QDate(2002, 10, 8)},
        {"24", {"08.10.2", "08.10.24"}, QDate(2024, 10, 8)},
        // No year of the database: refused.
        {"202", {"08.10.2", "08.10.20", "08.10.202"}, QDate()},
    };
    for (const bool picker : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(picker ? "picker <- " : "field <- ") + c.typed);
            FocusedEdit f(TDateTimeField::Date, QDateTime(QDate(1998, 10, 8), QTime(0, 0)));
            TOstraDevDateTimeEdit* edit = f.edit;
            if (picker) {
                auto* p = new TOstraDevDbDateTimePicker(&f.window);
                p->SetFormat(TOstraDevDateTimeEdit::DateFormat());
                p->SetDateTime(EncodeDate(1998, 10, 8));
                f.window.layout()->addWidget(p);
                p->show();
                p->setFocus();
                edit = p;
            }
            QLineEdit* line = edit->findChild<QLineEdit*>();
            f.Key(Qt::Key_End);
            QStringList shown;
            for (const char* k = c.typed; *k; ++k) {
                QTest::keyClick(QApplication::focusWidget(), *k);
                shown << line->text();
                EXPECT_EQ(line->text(), edit->EntryText());
            }
            EXPECT_EQ(shown, c.shown);
            ScriptedDialogs dialogs;
            if (!c.taken.isValid())
                dialogs.Answer(mrOk, mtError, "„08.10.202“ ist kein gültiges Datum.");
            f.Key(Qt::Key_Tab);
            EXPECT_EQ(edit->date(), c.taken.isValid() ? c.taken : QDate(1998, 10, 8));
            EXPECT_EQ(line->text(), edit->date().toString(QStringLiteral("dd.MM.yyyy")));
        }
    }
}

namespace {

// Answers every message with OK, as a user who reads each refusal.
class ReadEachRefusal : public DialogService
{
public:
    ReadEachRefusal() : m_previous(SetDialogService(this)) {}
    ~ReadEachRefusal() override { SetDialogService(m_previous); }
    ReadEachRefusal(const ReadEachRefusal&) = delete;
    ReadEachRefusal& operator=(const ReadEachRefusal&) = delete;

    TModalResult Message(const TMessageRequest& request) override
    {
        ExpectMessageHasText(request);
        return mrOk;
    }
    bool Input(TInputRequest&) override { return false; }
    bool SelectFolder(TFolderRequest&) override { return false; }
    bool ChooseFile(TFileDialog&) override { return false; }

private:
    DialogService* m_previous;
};

} // namespace

// Random keys on the field and the picker, in each format the program uses: while a date is being
// typed the field shows the entry's text, character for character, and once it is taken (or
// given up) the text of the value it holds.
TEST(DateTimeEdit, RandomKeysShowWhatTheEntryHolds)
{
    const struct
    {
        TDateTimeField kind;
        const char* format;
        bool picker;
    } setups[] = {
        {TDateTimeField::Date, "dd.MM.yyyy", false},
        {TDateTimeField::Time, "HH:mm", false},
        {TDateTimeField::DateTime, "dd.MM.yyyy HH:mm", false},
        {TDateTimeField::Time, "HH:mm:ss", false},
        {TDateTimeField::Date, "dd.MM.yy", false},
        {TDateTimeField::DateTime, "dd.MM.yyyy", true},
        {TDateTimeField::DateTime, "dd.MM.yyyy HH:mm", true},
        {TDateTimeField::DateTime, "HH:mm", true},
    };
    const ReadEachRefusal refusals;
    std::mt19937 random(8801);
    const auto below = [&random](int n) { return int(random() % unsigned(n)); };
    const QString keys = QStringLiteral("01234567890123456789.: ");
    for (const auto& setup : setups) {
        SCOPED_TRACE(std::string(setup.format) + (setup.picker ? " (picker)" : " (field)"));
        FocusedEdit f(setup.kind, QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
        TOstraDevDateTimeEdit* edit = f.edit;
        if (setup.picker) {
            auto* p = new TOstraDevDbDateTimePicker(&f.window);
            p->SetFormat(QString::fromLatin1(setup.format));
            f.window.layout()->addWidget(p);
            p->show();
            edit = p;
        } else {
            edit->setDisplayFormat(QString::fromLatin1(setup.format));
        }
        QLineEdit* line = edit->findChild<QLineEdit*>();
        for (int run = 0; run < 80; ++run) {
            const QDateTime value(QDate(1950 + below(110), 1 + below(12), 1 + below(28)),
                                  QTime(below(24), below(60), below(60)));
            edit->setFocus();
            f.Key(Qt::Key_Escape);
            if (auto* p = qobject_cast<TOstraDevDbDateTimePicker*>(edit))
                p->SetDateTime(FromQDateTime(value));
            else
                edit->setDateTime(value);
            QString walk = value.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
            switch (below(4)) {
            case 0:
                f.Key(Qt::Key_A, Qt::ControlModifier);
                walk += QStringLiteral(" Ctrl+A");
                break;
            case 1:
                f.Key(Qt::Key_Home);
                walk += QStringLiteral(" Home");
                break;
            case 2:
                f.Key(Qt::Key_End);
                walk += QStringLiteral(" End");
                break;
            default: {
                const int at = below(int(line->text().size()) + 1);
                int x = 0;
                while (x < line->width() && line->cursorPositionAt(QPoint(x, line->height() / 2)) < at)
                    ++x;
                QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(x, line->height() / 2));
                walk += QStringLiteral(" click at %1").arg(at);
            }
            }
            bool same = true;
            for (int n = 1 + below(12); n > 0 && same; --n) {
                if (below(10) == 0) {
                    f.Key(Qt::Key_Backspace);
                    walk += QStringLiteral(" Backspace");
                } else {
                    const QChar k = keys[below(int(keys.size()))];
                    QTest::keyClick(QApplication::focusWidget(), k.toLatin1());
                    walk += QLatin1Char(' ') + k;
                }
                const QString expected = edit->EntryActive()
                                             ? edit->EntryText()
                                             : edit->dateTime().toString(edit->displayFormat());
                same = line->text() == expected;
                EXPECT_EQ(line->text(), expected) << walk.toStdString();
            }
            if (!same)
                break;
        }
    }
}
