// The grid's in-place editor with a drop-down: a pick list column and a lookup column, driven by
// keys and mouse as the user works.
#include "components/grid/ostradevdbgrid.h"
#include "platform/clientdataset.h"
#include "platform/datasource.h"

#include "support/printers.h"
#include "support/scripteddialogs.h"

#include <QApplication>
#include <QListWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Three visitors with a room (a lookup on the rooms) and a locker (a pick list that the screen
// fills for the current row before the editor shows, from the row's room).
struct DropDownFixture
{
    TMemTable rooms;
    TMemTable rows;
    TDataSource src{&rows};
    TOstraDevDbGrid grid;
    int shown = 0;

    DropDownFixture()
    {
        rooms.FieldDefs().Add(QStringLiteral("ID"), ftString, 5);
        rooms.FieldDefs().Add(QStringLiteral("Name"), ftString, 20);
        rooms.FieldDefs().Add(QStringLiteral("Sex"), ftInteger);
        rooms.CreateDataSet();
        rooms.AppendRecord({QStringLiteral("U1"), QStringLiteral("Herren"), 1});
        rooms.AppendRecord({QStringLiteral("U2"), QStringLiteral("Damen"), 2});
        rooms.AppendRecord({QStringLiteral("U3"), QStringLiteral("Alle"), 3});
        // Reads like the women's room but is another one.
        rooms.AppendRecord({QStringLiteral("U4"), QStringLiteral("Damen"), 2});
        rooms.First();

        rows.FieldDefs().Add(QStringLiteral("Kunde"), ftString, 20);
        rows.FieldDefs().Add(QStringLiteral("Raum_ID"), ftString, 5);
        rows.FieldDefs().Add(QStringLiteral("Schrank"), ftString, 5);
        rows.AddLookupField(QStringLiteral("Raum"), ftString, 20, QStringLiteral("Raum_ID"), &rooms,
                            QStringLiteral("ID"), QStringLiteral("Name"));
        rows.CreateDataSet();
        rows.AppendRecord({QStringLiteral("Adler"), QStringLiteral("U1"), QStringLiteral("3")});
        rows.AppendRecord({QStringLiteral("Meier"), QVariant(), QVariant()});
        rows.AppendRecord({QStringLiteral("Zander"), QStringLiteral("U2"), QStringLiteral("1")});
        rows.Last();

        grid.Columns().Add(QStringLiteral("Kunde"), QString(), 80)->SetReadOnly(true);
        grid.Columns().Add(QStringLiteral("Raum"), QString(), 90);
        grid.Columns().Add(QStringLiteral("Schrank"), QString(), 60);
        grid.OnEditorShow = [this](TOstraDevDbGrid*, TOstraDevColumn* column, bool& allow) {
            ++shown;
            if (column->FieldName() != QLatin1String("Schrank"))
                return;
            const QString raum = rows.FieldByName(QStringLiteral("Raum_ID")).AsString();
            allow = !raum.isEmpty();
            column->PickList =
                raum == QLatin1String("U1")
                    ? QStringList{QStringLiteral("3"), QStringLiteral("9")}
                    : QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
        };
        grid.SetReadOnly(false);
        grid.resize(480, 240);
        grid.SetDataSource(&src);
        grid.show();
        grid.DoLoaded();
        QApplication::setActiveWindow(&grid);
    }

    int ColumnOf(const char* field)
    {
        for (int i = 0; i < grid.Columns().Count(); ++i)
            if (grid.Columns()[i]->FieldName() == QLatin1String(field))
                return i;
        return -1;
    }
    QPoint Cell(const char* field, int row)
    {
        return grid.CellRect(grid.GridColOfColumn(ColumnOf(field)), grid.FixedRows() + row).center();
    }
    void Click(QWidget* w, QPoint pos) { QTest::mouseClick(w, Qt::LeftButton, {}, pos); }
    // Keys go where Qt sends them: to the open list, else to the focused widget.
    void Key(int key, Qt::KeyboardModifiers mods = {})
    {
        QWidget* to = QApplication::activePopupWidget();
        if (!to)
            to = QApplication::focusWidget();
        ASSERT_NE(to, nullptr);
        QTest::keyClick(to, Qt::Key(key), mods);
    }
    QListWidget* OpenList()
    {
        auto* list = qobject_cast<QListWidget*>(QApplication::activePopupWidget());
        return list && list->isVisible() ? list : nullptr;
    }
    static QStringList Entries(const QListWidget* list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }
    QString Value(int row, const char* field)
    {
        return rows.RowValue(row, rows.FieldByName(QString::fromLatin1(field))).toString();
    }
};

TEST(GridDropDown, PickListOpensByKeyAndButtonAndTakesAChoiceOrATypedText)
{
    DropDownFixture f;
    // A click on another row's locker moves there; a second click edits it.
    f.Click(f.grid.viewport(), f.Cell("Schrank", 0));
    ASSERT_EQ(f.rows.RecNo(), 1);
    EXPECT_FALSE(f.grid.EditorMode());
    f.Click(f.grid.viewport(), f.Cell("Schrank", 0));
    ASSERT_TRUE(f.grid.EditorMode());
    TOstraDevInplaceEdit* editor = f.grid.InplaceEditor();
    EXPECT_TRUE(editor->Button()->isVisible());
    EXPECT_EQ(editor->text(), QStringLiteral("3"));

    // Alt+Down opens the list of this row's room on its current entry; keys choose another.
    f.Key(Qt::Key_Down, Qt::AltModifier);
    QListWidget* list = f.OpenList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(DropDownFixture::Entries(list), QStringList({QStringLiteral("3"), QStringLiteral("9")}));
    EXPECT_EQ(list->currentRow(), 0);
    f.Key(Qt::Key_Down);
    f.Key(Qt::Key_Return);
    EXPECT_EQ(f.OpenList(), nullptr);
    EXPECT_TRUE(f.grid.EditorMode());
    EXPECT_EQ(editor->text(), QStringLiteral("9"));
    EXPECT_EQ(f.rows.State(), dsEdit);
    EXPECT_EQ(f.rows.FieldByName(QStringLiteral("Schrank")).AsString(), QStringLiteral("9"));
    f.Key(Qt::Key_Return);
    EXPECT_FALSE(f.grid.EditorMode());
    f.rows.Post();
    EXPECT_EQ(f.Value(0, "Schrank"), QStringLiteral("9"));

    // Down to the next row by key: F4 opens its editor with the list of that row's room; Esc
    // closes the list and leaves the locker alone.
    f.Key(Qt::Key_Down);
    f.Key(Qt::Key_Down);
    ASSERT_EQ(f.rows.RecNo(), 3);
    f.Key(Qt::Key_F4);
    ASSERT_TRUE(f.grid.EditorMode());
    list = f.OpenList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(DropDownFixture::Entries(list),
              QStringList({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    f.Key(Qt::Key_Escape);
    EXPECT_EQ(f.OpenList(), nullptr);
    EXPECT_EQ(f.rows.FieldByName(QStringLiteral("Schrank")).AsString(), QStringLiteral("1"));

    // The button opens the list; a click on an entry chooses it.
    f.Click(editor->Button(), editor->Button()->rect().center());
    list = f.OpenList();
    ASSERT_NE(list, nullptr);
    f.Click(list->viewport(), list->visualItemRect(list->item(2)).center());
    EXPECT_EQ(f.OpenList(), nullptr);
    EXPECT_EQ(f.rows.FieldByName(QStringLiteral("Schrank")).AsString(), QStringLiteral("3"));

    // A text that is not in the list is taken as typed.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("77"));
    f.Key(Qt::Key_Return);
    f.rows.Post();
    EXPECT_EQ(f.Value(2, "Schrank"), QStringLiteral("77"));

    // The screen can keep the editor closed: the row without a room has no locker to choose.
    f.Key(Qt::Key_Up);
    ASSERT_EQ(f.rows.RecNo(), 2);
    const int before = f.shown;
    f.Key(Qt::Key_F2);
    EXPECT_EQ(f.shown, before + 1);
    EXPECT_FALSE(f.grid.EditorMode());
}

TEST(GridDropDown, LookupOffersTheFilteredRowsAndWritesTheChosenKey)
{
    DropDownFixture f;
    f.rooms.SetFilter(QStringLiteral("Sex = 2 or Sex = 3"));
    f.rooms.SetFiltered(true);
    TOstraDevColumn* raum = f.grid.Columns()[f.ColumnOf("Raum")];
    EXPECT_TRUE(raum->HasDropDown());
    EXPECT_EQ(raum->DropDownItems(),
              QStringList({QStringLiteral("Damen"), QStringLiteral("Alle"), QStringLiteral("Damen")}));

    // Meier has no room yet: a click moves there, F2 edits, the button opens the list.
    f.Click(f.grid.viewport(), f.Cell("Raum", 1));
    ASSERT_EQ(f.rows.RecNo(), 2);
    f.Key(Qt::Key_F2);
    ASSERT_TRUE(f.grid.EditorMode());
    TOstraDevInplaceEdit* editor = f.grid.InplaceEditor();
    EXPECT_EQ(editor->text(), QString());
    f.Click(editor->Button(), editor->Button()->rect().center());
    QListWidget* list = f.OpenList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(DropDownFixture::Entries(list), raum->DropDownItems());

    // The second "Damen" by mouse: its own key, not the first one of that name.
    f.Click(list->viewport(), list->visualItemRect(list->item(2)).center());
    EXPECT_EQ(f.rows.FieldByName(QStringLiteral("Raum_ID")).AsString(), QStringLiteral("U4"));
    EXPECT_EQ(editor->text(), QStringLiteral("Damen"));

    // By keys: Alt+Down, up to "Alle", Enter.
    f.Key(Qt::Key_Down, Qt::AltModifier);
    ASSERT_NE(f.OpenList(), nullptr);
    EXPECT_EQ(f.OpenList()->currentRow(), 0) << "the first entry of the shown name";
    f.Key(Qt::Key_Down);
    f.Key(Qt::Key_Return);
    EXPECT_EQ(f.rows.FieldByName(QStringLiteral("Raum_ID")).AsString(), QStringLiteral("U3"));
    EXPECT_EQ(f.rows.FieldByName(QStringLiteral("Raum")).AsString(), QStringLiteral("Alle"));

    // A typed name is looked up without regard to case; a name the list does not offer is
    // refused with a message and changes nothing.
    const struct
    {
        const char* typed;
        const char* key;
        const char* message;
    } cases[] = {
        {"damen", "U2", ""},
        {"Herren", "U2", "„Herren“ steht nicht zur Auswahl."},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        if (!f.grid.EditorMode())
            f.Key(Qt::Key_F2);
        ASSERT_TRUE(f.grid.EditorMode());
        editor->selectAll();
        editor->del();
        QTest::keyClicks(editor, QString::fromUtf8(c.typed));
        ScriptedDialogs dialogs;
        if (*c.message)
            dialogs.Answer(mrOk, mtInformation, QString::fromUtf8(c.message));
        f.Key(Qt::Key_Return);
        dialogs.VerifyAllUsed();
        EXPECT_EQ(f.rows.FieldByName(QStringLiteral("Raum_ID")).AsString(), QString::fromLatin1(c.key));
    }
    f.rows.Post();
    EXPECT_EQ(f.Value(1, "Raum_ID"), QString());
    EXPECT_EQ(f.Value(0, "Raum_ID"), QStringLiteral("U1"));
    EXPECT_EQ(f.Value(2, "Raum_ID"), QStringLiteral("U2"));
}

TEST(GridEditor, AClickOnAnotherColumnLeavesItsFieldAlone)
{
    DropDownFixture f;
    f.Click(f.grid.viewport(), f.Cell("Schrank", 2));
    f.Click(f.grid.viewport(), f.Cell("Schrank", 2));
    ASSERT_TRUE(f.grid.EditorMode());
    TOstraDevInplaceEdit* editor = f.grid.InplaceEditor();
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("5"));
    // The locker is stored; the customer of the same row keeps the name.
    f.Click(f.grid.viewport(), f.Cell("Kunde", 2));
    EXPECT_FALSE(f.grid.EditorMode());
    EXPECT_EQ(f.rows.FieldByName(QStringLiteral("Schrank")).AsString(), QStringLiteral("5"));
    EXPECT_EQ(f.rows.FieldByName(QStringLiteral("Kunde")).AsString(), QStringLiteral("Zander"));
}

} // namespace
