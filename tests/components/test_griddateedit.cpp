// Dates typed into the grid's in-place editor over cells that hold a value, with the keys and
// clicks of a user, as the date pickers take them.
#include "components/grid/ostradevdbgrid.h"
#include "platform/clientdataset.h"
#include "platform/datasource.h"

#include "support/fakeclock.h"
#include "support/printers.h"
#include "support/scripteddialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Three course members with the day they joined (a date), their time (a time of day shown
// as "HH:mm") and their next appointment (a date and time); the last row is the current one.
struct DateGrid
{
    FakeClock clock{2026, 12, 14, 9, 0, 0};
    TMemTable rows;
    TDataSource src{&rows};
    TOstraDevDbGrid grid;

    DateGrid()
    {
        rows.FieldDefs().Add(QStringLiteral("Kunde"), ftString, 20);
        rows.FieldDefs().Add(QStringLiteral("Von"), ftDate);
        rows.FieldDefs().Add(QStringLiteral("Beginn"), ftDateTime);
        rows.FieldDefs().Add(QStringLiteral("Termin"), ftDateTime);
        rows.CreateDataSet();
        rows.FieldByName(QStringLiteral("Beginn")).DisplayFormat = QStringLiteral("HH:mm");
        rows.AppendRecord({QStringLiteral("Adler"), DateTimeToVariant(EncodeDate(2026, 1, 2)),
                           DateTimeToVariant(EncodeDateTime(2026, 1, 2, 10, 0, 0, 0)),
                           DateTimeToVariant(EncodeDateTime(2047, 5, 8, 1, 9, 0, 0))});
        rows.AppendRecord({QStringLiteral("Meier"), DateTimeToVariant(EncodeDate(2026, 12, 14)),
                           DateTimeToVariant(EncodeDateTime(2026, 7, 14, 8, 30, 0, 0)),
                           DateTimeToVariant(EncodeDateTime(2041, 1, 18, 15, 24, 0, 0))});
        rows.AppendRecord({QStringLiteral("Zander"), QVariant(), QVariant(), QVariant()});
        rows.Last();
        grid.Columns().Add(QStringLiteral("Kunde"), QString(), 80)->SetReadOnly(true);
        grid.Columns().Add(QStringLiteral("Von"), QString(), 90);
        grid.Columns().Add(QStringLiteral("Beginn"), QString(), 60);
        grid.Columns().Add(QStringLiteral("Termin"), QString(), 120);
        grid.SetReadOnly(false);
        grid.resize(480, 240);
        grid.SetDataSource(&src);
        grid.show();
        grid.DoLoaded();
        QApplication::setActiveWindow(&grid);
        grid.setFocus();
    }

    QPoint Cell(const char* field, int row)
    {
        int column = 0;
        while (grid.Columns()[column]->FieldName() != QLatin1String(field))
            ++column;
        return grid.CellRect(grid.GridColOfColumn(column), grid.FixedRows() + row).center();
    }
    void Click(QWidget* w, QPoint pos) { QTest::mouseClick(w, Qt::LeftButton, {}, pos); }
    void Key(int key, Qt::KeyboardModifiers mods = {})
    {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), mods);
    }
    // Each key to the widget that has the focus when it comes (the editor, once a key opened it).
    void Keys(const char* typed)
    {
        for (const char c : std::string(typed))
            QTest::keyClick(QApplication::focusWidget(), c);
    }
    // Opens the editor on a cell of another row than the current one with two clicks.
    TOstraDevInplaceEdit* Open(const char* field, int row)
    {
        Click(grid.viewport(), Cell(field, row));
        Click(grid.viewport(), Cell(field, row));
        return grid.InplaceEditor();
    }
    // A click into the editor's text before the character at position.
    void ClickInto(TOstraDevInplaceEdit* editor, int position)
    {
        QPoint at(0, editor->height() / 2);
        while (at.x() < editor->width() && editor->cursorPositionAt(at) < position)
            at.rx()++;
        Click(editor, at);
    }
    QString Stored(int row, const char* field)
    {
        const QVariant v = rows.RowValue(row, rows.FieldByName(QString::fromLatin1(field)));
        return v.isNull() ? QStringLiteral("NULL")
                          : FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn"), VariantToDateTime(v));
    }
};

enum class Opened
{
    ClickCtrlA,    // a click into the current cell opens the editor; Ctrl+A
    F2Home,        // F2, then Home
    ClickIntoText, // the editor opened by a click, then a click into the middle of its text
    TypedOnGrid,   // typing on the grid opens the editor over the cell's text
};

TEST(GridDateEdit, TypedOverAFilledCellIsWhatThePostStores)
{
    const struct
    {
        const char* field;
        int row;
        Opened opened;
        const char* typed;
        const char* stored;
    } cases[] = {
        {"Von", 1, Opened::ClickCtrlA, "30.01.2024", "30.01.2024 00:00"},
        {"Von", 1, Opened::ClickCtrlA, "30012024", "30.01.2024 00:00"},
        {"Von", 1, Opened::F2Home, "11122026", "11.12.2026 00:00"},
        {"Von", 0, Opened::F2Home, "05.03.2025", "05.03.2025 00:00"},
        {"Von", 1, Opened::ClickIntoText, "05.03.2025", "05.03.2025 00:00"},
        {"Von", 1, Opened::ClickIntoText, "07", "14.07.2026 00:00"},
        {"Von", 1, Opened::TypedOnGrid, "30012024", "30.01.2024 00:00"},
        {"Von", 2, Opened::TypedOnGrid, "3.1.24", "03.01.2024 00:00"},
        {"Beginn", 1, Opened::ClickCtrlA, "13:30", "14.07.2026 13:30"},
        {"Beginn", 0, Opened::F2Home, "17:45", "02.01.2026 17:45"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " <- " + c.typed);
        DateGrid f;
        // Another row than the current one, chosen with the mouse.
        f.Click(f.grid.viewport(), f.Cell(c.field, c.row));
        switch (c.opened) {
        case Opened::ClickCtrlA:
            f.Click(f.grid.viewport(), f.Cell(c.field, c.row));
            f.Key(Qt::Key_A, Qt::ControlModifier);
            break;
        case Opened::F2Home:
            f.Key(Qt::Key_F2);
            f.Key(Qt::Key_Home);
            break;
        case Opened::ClickIntoText: {
            f.Click(f.grid.viewport(), f.Cell(c.field, c.row));
            // Between the month's digits.
            TOstraDevInplaceEdit* editor = f.grid.InplaceEditor();
            QPoint month(0, editor->height() / 2);
            while (month.x() < editor->width() && editor->cursorPositionAt(month) < 4)
                month.rx()++;
            f.Click(editor, month);
            break;
        }
        case Opened::TypedOnGrid:
            break;
        }
        f.Keys(c.typed);
        f.Key(Qt::Key_Return);
        EXPECT_FALSE(f.grid.EditorMode());
        f.rows.Post();
        EXPECT_EQ(f.Stored(c.row, c.field), QString::fromLatin1(c.stored));
        // The other rows keep their values.
        const bool von = QLatin1String(c.field) == QLatin1String("Von");
        const char* const before[] = {von ? "02.01.2026 00:00" : "02.01.2026 10:00",
                                      von ? "14.12.2026 00:00" : "14.07.2026 08:30", "NULL"};
        for (int row = 0; row < 3; ++row) {
            if (row != c.row) {
                EXPECT_EQ(f.Stored(row, c.field), QString::fromLatin1(before[row])) << row;
            }
        }
    }
}

// A date column whose screen only shapes the shown text gets the date editor with the field's keys
// (Home starts at the day); a column with a drop-down keeps the plain editor, and its text is read
// by the rule of every date field: "12" is the 12th of the month shown, never a time of 30.12.1899.
TEST(GridDateEdit, AShapedOrDropDownDateColumnTakesDatesByTheRule)
{
    const struct
    {
        const char* name;
        bool dropDown;
        Opened opened;
        const char* typed;
        const char* stored;
    } cases[] = {
        {"shaped text", false, Opened::F2Home, "12", "12.01.2026 00:00"},
        {"shaped text", false, Opened::ClickCtrlA, "30.06.2011", "30.06.2011 00:00"},
        {"drop-down", true, Opened::ClickCtrlA, "12", "12.01.2026 00:00"},
        {"drop-down", true, Opened::ClickCtrlA, "7", "07.01.2026 00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " <- " + c.typed);
        DateGrid f;
        f.rows.FieldByName(QStringLiteral("Von")).OnGetText = [](TField& field, QString& text, bool) {
            if (!field.IsNull())
                text = FormatDateTime(QStringLiteral("ddd, dd.mm.yyyy"), field.AsDateTime());
        };
        if (c.dropDown)
            f.grid.Columns()[1]->PickList = {QStringLiteral("01.01.2026"), QStringLiteral("02.01.2026")};
        f.Click(f.grid.viewport(), f.Cell("Von", 0));
        if (c.opened == Opened::F2Home) {
            f.Key(Qt::Key_F2);
            f.Key(Qt::Key_Home);
        } else {
            f.Click(f.grid.viewport(), f.Cell("Von", 0));
            f.Key(Qt::Key_A, Qt::ControlModifier);
        }
        ASSERT_TRUE(f.grid.EditorMode());
        EXPECT_EQ(f.grid.InplaceEditor()->IsDateEntry(), !c.dropDown);
        f.Keys(c.typed);
        f.Key(Qt::Key_Return);
        f.rows.Post();
        EXPECT_EQ(f.Stored(0, "Von"), QString::fromLatin1(c.stored));
    }
}

// A date that does not exist is refused with a German text and the cell keeps its date; a post
// while it is being typed stops.
TEST(GridDateEdit, ADateThatDoesNotExistIsRefusedWhole)
{
    DateGrid f;
    f.Click(f.grid.viewport(), f.Cell("Von", 1));
    f.Key(Qt::Key_F2);
    f.Key(Qt::Key_A, Qt::ControlModifier);
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtError, "„31.02.2024“ ist kein gültiges Datum.");
        f.Keys("31.02.2024");
        // Refused when the typing ends; the cell's editor stays.
        f.Key(Qt::Key_Return);
    }
    EXPECT_EQ(f.grid.InplaceEditor()->text(), QStringLiteral("14.12.2026"));
    f.Key(Qt::Key_Return);
    EXPECT_EQ(f.Stored(1, "Von"), QStringLiteral("14.12.2026 00:00"));

    f.Key(Qt::Key_F2);
    f.Key(Qt::Key_A, Qt::ControlModifier);
    f.Keys("31.04");
    {
        ScriptedDialogs dialogs;
        dialogs.Answer(mrOk, mtError, "„31.04.2026“ ist kein gültiges Datum.");
        f.rows.Edit();
        EXPECT_THROW(f.rows.Post(), EAbort);
    }
    EXPECT_EQ(f.rows.State(), dsEdit);
    f.rows.Cancel();
    EXPECT_EQ(f.Stored(1, "Von"), QStringLiteral("14.12.2026 00:00"));
}

// A time typed into the time part of a date-and-time cell (End, a click into the hour or the
// minutes) is read from the hour: a time or refused, never a date.
TEST(GridDateEdit, ATimeTypedIntoTheTimePartStaysATime)
{
    const struct
    {
        int at; // -1: End, else a click before this character
        const char* typed;
        const char* stored;
        const char* message;
    } cases[] = {
        {-1, "1906", "08.05.2047 19:06", nullptr},
        {-1, "19:06", "08.05.2047 19:06", nullptr},
        {-1, "13:30", "08.05.2047 13:30", nullptr},
        {12, "1906", "08.05.2047 19:06", nullptr},
        {12, "19:06", "08.05.2047 19:06", nullptr},
        {12, "13:30", "08.05.2047 13:30", nullptr},
        {15, "1906", "08.05.2047 19:06", nullptr},
        {15, "19:06", "08.05.2047 19:06", nullptr},
        {15, "13:30", "08.05.2047 13:30", nullptr},
        {-1, "2561", "08.05.2047 01:09", "„08.05.2047 25:61“ ist keine gültige Uhrzeit."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.at) + " <- " + c.typed);
        DateGrid f;
        TOstraDevInplaceEdit* editor = f.Open("Termin", 0);
        ASSERT_TRUE(f.grid.EditorMode());
        ASSERT_EQ(editor->text(), QStringLiteral("08.05.2047 01:09"));
        if (c.at < 0)
            f.Key(Qt::Key_End);
        else
            f.ClickInto(editor, c.at);
        ScriptedDialogs dialogs;
        if (c.message)
            dialogs.Answer(mrOk, mtError, c.message);
        f.Keys(c.typed);
        f.Key(Qt::Key_Return);
        f.rows.CheckBrowseMode();
        EXPECT_EQ(f.Stored(0, "Termin"), QString::fromLatin1(c.stored));
        EXPECT_EQ(f.Stored(1, "Termin"), QStringLiteral("18.01.2041 15:24"));
    }
}

// Ctrl+V pastes a date by the entry rule, a text that is no date is refused in German; Ctrl+X
// takes the whole date and empties the cell; Undo and Redo take a change back and forth; the
// context menu's Paste does what Ctrl+V does.
TEST(GridDateEdit, PasteCutAndUndoGoByTheEntryRule)
{
    const struct
    {
        const char* pasted;
        const char* stored;
        const char* message;
    } cases[] = {
        {"10.12.2026", "10.12.2026 00:00", nullptr},
        {"3.1.24", "03.01.2024 00:00", nullptr},
        {"Hallo", "14.12.2026 00:00", "„Hallo“ ist kein gültiges Datum."},
        {"31.02.2024", "14.12.2026 00:00", "„31.02.2024“ ist kein gültiges Datum."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pasted);
        DateGrid f;
        TOstraDevInplaceEdit* editor = f.Open("Von", 1);
        f.Key(Qt::Key_A, Qt::ControlModifier);
        QGuiApplication::clipboard()->setText(QString::fromLatin1(c.pasted));
        ScriptedDialogs dialogs;
        if (c.message)
            dialogs.Answer(mrOk, mtError, c.message);
        f.Key(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(editor->text(), QString::fromLatin1(c.stored).left(10));
        f.Key(Qt::Key_Return);
        f.rows.CheckBrowseMode();
        EXPECT_EQ(f.Stored(1, "Von"), QString::fromLatin1(c.stored));
    }

    DateGrid f;
    TOstraDevInplaceEdit* editor = f.Open("Von", 1);
    f.Key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("14.12.2026"));
    EXPECT_EQ(editor->text(), QString());
    f.Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->text(), QStringLiteral("14.12.2026"));
    f.Key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(editor->text(), QString());
    f.Key(Qt::Key_Return);
    f.rows.CheckBrowseMode();
    EXPECT_EQ(f.Stored(1, "Von"), QStringLiteral("NULL"));

    editor = f.Open("Von", 0);
    QGuiApplication::clipboard()->setText(QStringLiteral("05.03.2025"));
    std::unique_ptr<QMenu> menu(editor->ContextMenu());
    QAction* paste = nullptr;
    for (QAction* a : menu->actions())
        if (!a->text().isEmpty() && a->text().startsWith(QLineEdit::tr("&Paste")))
            paste = a;
    ASSERT_NE(paste, nullptr);
    paste->trigger();
    f.Key(Qt::Key_Return);
    f.rows.CheckBrowseMode();
    EXPECT_EQ(f.Stored(0, "Von"), QStringLiteral("05.03.2025 00:00"));
}

// A ':' is a time separator: a time typed or pasted over the whole text of a date-and-time cell
// (Ctrl+A or Home) is that time, digits alone are the day and the month; a whole date and time
// pasted with the cursor in the time part is that date and time.
TEST(GridDateEdit, ATimeTypedOrPastedOverTheWholeTextStaysATime)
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
        {Way::CtrlAType, "19:06", time},  {Way::CtrlAType, "1906", date},  {Way::CtrlAType, time, time},
        {Way::HomeType, "19:06", time},   {Way::HomeType, "1906", date},   {Way::HomeType, time, time},
        {Way::CtrlAPaste, "19:06", time}, {Way::CtrlAPaste, "1906", date}, {Way::CtrlAPaste, time, time},
        {Way::EndPaste, "19:06", time},   {Way::EndPaste, "1906", time},   {Way::EndPaste, time, time},
        {Way::EndPaste, "30.01.2024 13:05", "30.01.2024 13:05"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.way)) + " <- " + c.text);
        DateGrid f;
        TOstraDevInplaceEdit* editor = f.Open("Termin", 0);
        ASSERT_EQ(editor->text(), QStringLiteral("08.05.2047 01:09"));
        const bool paste = c.way == Way::CtrlAPaste || c.way == Way::EndPaste;
        f.Key(c.way == Way::HomeType ? Qt::Key_Home : c.way == Way::EndPaste ? Qt::Key_End : Qt::Key_A,
              c.way == Way::CtrlAType || c.way == Way::CtrlAPaste ? Qt::ControlModifier : Qt::NoModifier);
        if (paste) {
            QGuiApplication::clipboard()->setText(QString::fromLatin1(c.text));
            f.Key(Qt::Key_V, Qt::ControlModifier);
        } else {
            f.Keys(c.text);
        }
        f.Key(Qt::Key_Return);
        f.rows.CheckBrowseMode();
        EXPECT_EQ(f.Stored(0, "Termin"), QString::fromLatin1(c.stored));
        EXPECT_EQ(f.Stored(1, "Termin"), QStringLiteral("18.01.2041 15:24"));
    }
}

// Backspace and Delete in the editor take the whole date or nothing, as in the pickers: over the
// whole text they empty the cell; over part of the date they change nothing and choose the section
// at the cursor for the digits typed next.
TEST(GridDateEdit, BackspaceAndDeleteTakeTheWholeDateOrNothing)
{
    enum class Before
    {
        Opened, // the cursor after the text
        End,
        ClickIntoMonth,
        CtrlA
    };
    const struct
    {
        Before before;
        int key;
        const char* chosen;
        const char* then;
        const char* stored;
    } cases[] = {
        {Before::Opened, Qt::Key_Backspace, "09", "", "08.05.2047 01:09"},
        {Before::Opened, Qt::Key_Delete, "09", "45", "08.05.2047 01:45"},
        {Before::End, Qt::Key_Backspace, "09", "", "08.05.2047 01:09"},
        {Before::ClickIntoMonth, Qt::Key_Delete, "05", "", "08.05.2047 01:09"},
        {Before::ClickIntoMonth, Qt::Key_Backspace, "05", "11", "08.11.2047 01:09"},
        {Before::CtrlA, Qt::Key_Backspace, "", "", "NULL"},
        {Before::CtrlA, Qt::Key_Delete, "", "", "NULL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.key) + " after " + std::to_string(int(c.before)) + " then " + c.then);
        DateGrid f;
        TOstraDevInplaceEdit* editor = f.Open("Termin", 0);
        ASSERT_EQ(editor->text(), QStringLiteral("08.05.2047 01:09"));
        switch (c.before) {
        case Before::Opened:
            ASSERT_FALSE(editor->hasSelectedText());
            break;
        case Before::End:
            f.Key(Qt::Key_End);
            break;
        case Before::ClickIntoMonth:
            f.ClickInto(editor, 4);
            break;
        case Before::CtrlA:
            f.Key(Qt::Key_A, Qt::ControlModifier);
            break;
        }
        f.Key(c.key);
        EXPECT_EQ(editor->selectedText(), QString::fromLatin1(c.chosen));
        f.Keys(c.then);
        f.Key(Qt::Key_Return);
        f.rows.CheckBrowseMode();
        EXPECT_EQ(f.Stored(0, "Termin"), QString::fromLatin1(c.stored));
    }
}

} // namespace
