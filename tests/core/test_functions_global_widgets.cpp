/*
 * Drives helpers for check boxes, the status bar and tree widgets through real widgets, with an
 * in-memory table in place of a database. Each test builds its own widgets, calls the helper and
 * compares the outcome, often as a short string in which one character stands for a box or an
 * entry. The check box tests share one path: a click writes the box's text to the field, the
 * field's OnChange binds the boxes to the new number, and the next click relies on those fresh
 * texts. The tests for moving entries and running actions also cover calls that must change
 * nothing.
 */
#include "core/data/functions_global.h"

#include "platform/clientdataset.h"
#include "platform/datasource.h"
#include "platform/dbcheckbox.h"
#include "platform/statusbar.h"
#include "support/printers.h"
#include "support/scripteddialogs.h"

#include <QAction>
#include <QCursor>
#include <QElapsedTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A page whose check boxes all edit the integer field "Sportart" of one record; the boxes sit
// on a panel below the page, as on the screens.
struct BitPage
{
    explicit BitPage(const QStringList& names, int value)
    {
        t.FieldDefs().Add(QStringLiteral("Sportart"), ftInteger);
        t.CreateDataSet();
        t.AppendRecord({value});
        auto* panel = new QWidget(&page);
        for (const QString& name : names) {
            auto* box = new TDBCheckBox(name, panel);
            // BindBitmaskCheckBoxes is given these names, so a name in its list has to match an
            // object name below the page.
            box->setObjectName(name);
            box->SetDataSource(&src);
            box->SetDataField(QStringLiteral("Sportart"));
            boxes << box;
        }
    }
    TField& field() { return t.FieldByName(QStringLiteral("Sportart")); }
    // Gives one character per box in the order of creation: x for checked, - for unchecked, ? for
    // neither. With four boxes on bits 1, 2, 4 and 8 the value 5 reads "x-x-".
    QString states() const
    {
        QString out;
        for (const TDBCheckBox* box : boxes)
            out += box->State() == cbChecked     ? QLatin1Char('x')
                   : box->State() == cbUnchecked ? QLatin1Char('-')
                                                 : QLatin1Char('?');
        return out;
    }

    // The order of the members matters: src is built from &t, and destruction runs backwards, so
    // the page takes its boxes down while the source and the table still exist.
    TMemTable t;
    TDataSource src{&t};
    QWidget page;
    // Plain pointers for access by index; the boxes belong to the panel on the page.
    QList<TDBCheckBox*> boxes;
};

} // namespace

TEST(BitmaskCheckBoxes, EachBoxTogglesItsOwnBitOfTheSharedField)
{
    const QStringList names = {QStringLiteral("DBCheckBox_A"), QStringLiteral("DBCheckBox_B"),
                               QStringLiteral("DBCheckBox_C"), QStringLiteral("DBCheckBox_D")};
    BitPage p(names, 5);
    // As the screens do: every change of the field binds the boxes to the new value.
    p.field().OnChange = [&](TField& f) { BindBitmaskCheckBoxes(&p.page, f.AsInteger(), 1, names); };
    // The record was appended before OnChange was attached, so the first binding has to be made by
    // hand.
    BindBitmaskCheckBoxes(&p.page, 5, 1, names);
    // Each box holds the whole field value with its own bit set or cleared. For 5 (binary 0101)
    // box A has bit 1: 5|1 = 5 and 5&~1 = 4. Box B has bit 2: 5|2 = 7, and cleared it stays 5.
    EXPECT_EQ(p.boxes[0]->ValueChecked(), QStringLiteral("5"));
    EXPECT_EQ(p.boxes[0]->ValueUnchecked(), QStringLiteral("4"));
    EXPECT_EQ(p.boxes[1]->ValueChecked(), QStringLiteral("7"));
    EXPECT_EQ(p.boxes[1]->ValueUnchecked(), QStringLiteral("5"));
    EXPECT_EQ(p.states(), QStringLiteral("x-x-"));

    // The rows build on one another: 5+2 = 7, 7-1 = 6, 6+8 = 14, 14-4 = 10, 10-2 = 8. Reordering
    // them changes the expected numbers.
    const struct
    {
        int box;
        int value;
        const char* states;
    } clicks[] = {{1, 7, "xxx-"}, {0, 6, "-xx-"}, {3, 14, "-xxx"}, {2, 10, "-x-x"}, {1, 8, "---x"}};
    for (const auto& c : clicks) {
        // Works only because OnChange binds the boxes again. After B has made the field 7, A's
        // unchecked text must be 6; the old text 4 would drop B's bit when A is cleared.
        p.boxes[c.box]->click();
        EXPECT_EQ(p.field().AsInteger(), c.value) << c.box;
        EXPECT_EQ(p.states(), QLatin1String(c.states)) << c.box;
    }
}

TEST(BitmaskCheckBoxes, BitStepPlaceholderAndMissingBoxes)
{
    // Services of a visit: bit values 2, 4, (8 unused), 16; names are found regardless of case.
    BitPage p({QStringLiteral("DBCheckBox_HMP_1"), QStringLiteral("DBCheckBox_HMP_2"),
               QStringLiteral("DBCheckBox_Hausbesuch_1")},
              18);
    ScriptedDialogs dialogs;
    // The bit doubles with each name, starting at 2. "Dummy" uses up 8 without a box and without a
    // dialog, so the last name gets 16.
    BindBitmaskCheckBoxes(&p.page, 18, 2,
                          {QStringLiteral("DBCheckBox_HMP_1"), QStringLiteral("dbcheckbox_hmp_2"),
                           QStringLiteral("Dummy"), QStringLiteral("DBCheckBox_Hausbesuch_1")});
    EXPECT_TRUE(dialogs.ShownDialogs().empty());
    EXPECT_EQ(p.states(), QStringLiteral("x-x"));
    // 18 is 16+2: setting bit 4 gives 22, and clearing bit 16 in the next check leaves 2.
    EXPECT_EQ(p.boxes[1]->ValueChecked(), QStringLiteral("22"));
    EXPECT_EQ(p.boxes[2]->ValueUnchecked(), QStringLiteral("2"));

    // Unlike the placeholder, a name without a box is reported to the user. The answer has to be
    // scripted before the call that shows the dialog.
    dialogs.Answer(mrOk, "Interner Fehler: 2. CheckBox existiert nicht!");
    BindBitmaskCheckBoxes(&p.page, 0, 1,
                          {QStringLiteral("DBCheckBox_HMP_1"), QStringLiteral("DBCheckBox_Fehlt")});
    dialogs.VerifyAllUsed();
    EXPECT_EQ(p.boxes[0]->ValueChecked(), QStringLiteral("1"));

    // The highest bit keeps the texts within the integer column.
    BindBitmaskCheckBoxes(&p.page, -1, 1 << 30,
                          {QStringLiteral("dummy"), QStringLiteral("DBCheckBox_HMP_1")});
    // The placeholder takes bit 30, which leaves the sign bit to the box. With it set, -1 stays
    // -1; cleared, 2147483647 remains. Unsigned arithmetic would give 4294967295 for the checked
    // text, which a signed 32-bit integer can't hold.
    EXPECT_EQ(p.boxes[0]->ValueChecked(), QStringLiteral("-1"));
    EXPECT_EQ(p.boxes[0]->ValueUnchecked(), QString::number(0x7FFFFFFF));
}

TEST(QuietCheckBoxSetters, WriteTheValueWithoutFiringHandlers)
{
    TMemTable t;
    t.FieldDefs().Add(QStringLiteral("istLaengstensBis"), ftInteger);
    t.CreateDataSet();
    t.AppendRecord({0});
    TDataSource src(&t);
    TDBCheckBox box;
    box.SetValueChecked(QStringLiteral("1"));
    // Two values are listed for the unchecked state; unchecking writes the first, as the "0" below
    // shows.
    box.SetValueUnchecked(QStringLiteral("0;2"));
    box.SetDataSource(&src);
    box.SetDataField(QStringLiteral("istLaengstensBis"));
    TField& field = t.FieldByName(QStringLiteral("istLaengstensBis"));
    int clicks = 0;
    int changes = 0;
    // Attached after the record and the binding are set up, so the counters see nothing but the
    // calls below.
    box.OnClick = [&](QObject*) { ++clicks; };
    field.OnChange = [&](TField&) { ++changes; };

    CheckDBCheckBoxQuiet(&box); // from browse state: the record is edited
    EXPECT_EQ(t.State(), dsEdit);
    EXPECT_EQ(field.AsString(), QStringLiteral("1"));
    EXPECT_TRUE(box.Checked());
    UncheckDBCheckBoxQuiet(&box);
    EXPECT_EQ(field.AsString(), QStringLiteral("0"));
    EXPECT_FALSE(box.Checked());
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(changes, 0);

    box.click(); // both handlers are attached again
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(changes, 1);

    // A failing write still gives the handlers back.
    field.ReadOnly = true;
    // The click has left the box checked, so false asks for a real change, and the read-only field
    // makes that write throw.
    EXPECT_ANY_THROW(SetDBCheckBoxQuiet(&box, false));
    EXPECT_TRUE(box.OnClick);
    EXPECT_TRUE(field.OnChange);
}

TEST(StatusText, SetsAnExistingPanelAndWaits)
{
    TStatusBar bar;
    bar.Panels().Add(QStringLiteral("Status:"), 40);
    bar.Panels().Add(QStringLiteral("Initialisierung..."), 200);

    QElapsedTimer clock;
    clock.start();
    ShowStatusText(&bar, 1, QStringLiteral("Programm wird initialisiert..."), 60);
    // Just a lower bound in milliseconds, since a busy machine may take longer than the requested
    // wait.
    EXPECT_GE(clock.elapsed(), 60);
    EXPECT_EQ(bar.Panels()[1].Text(), QStringLiteral("Programm wird initialisiert..."));
    EXPECT_EQ(bar.Panels()[0].Text(), QStringLiteral("Status:"));

    // The bar has panels 0 and 1, so 2 and -1 lie just outside either end. Such an index and a
    // null bar are ignored without touching the existing texts.
    for (int index : {2, -1})
        ShowStatusText(&bar, index, QStringLiteral("x"), 0);
    ShowStatusText(nullptr, 0, QStringLiteral("x"), 0);
    EXPECT_EQ(bar.Panels()[0].Text(), QStringLiteral("Status:"));
    EXPECT_EQ(bar.Panels()[1].Text(), QStringLiteral("Programm wird initialisiert..."));
}

namespace {

// Joins the first column of the top-level entries and puts a * behind selected ones, so one string
// shows both order and selection.
QString order(const QTreeWidget& list)
{
    QString out;
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list.topLevelItem(i);
        out += item->text(0) + (item->isSelected() ? QStringLiteral("*") : QString());
    }
    return out;
}

} // namespace

TEST(MoveListViewItem, MovesTheCurrentEntryWithinTheList)
{
    QTreeWidget list;
    list.setColumnCount(2);
    list.setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (const char* name : {"a", "b", "c", "d"})
        new QTreeWidgetItem(&list, {QLatin1String(name), QStringLiteral("Action_") + QLatin1String(name)});
    QTreeWidgetItem* b = list.topLevelItem(1);
    // Making b current also selects it. Entry d is selected as well, to show that a move leaves
    // the selection of other entries alone.
    list.setCurrentItem(b);
    list.topLevelItem(3)->setSelected(true);
    ASSERT_EQ(order(list), QStringLiteral("ab*cd*"));

    // Direction 2 moves up, 3 moves down and 1 does nothing. A move past the top or the bottom
    // leaves the list as it is, hence the repeated rows.
    const struct
    {
        int direction;
        const char* order;
    } steps[] = {{2, "b*acd*"}, {2, "b*acd*"}, {3, "ab*cd*"}, {3, "acb*d*"},
                 {3, "acd*b*"}, {3, "acd*b*"}, {1, "acd*b*"}};
    for (const auto& s : steps) {
        MoveListViewItem(&list, s.direction);
        EXPECT_EQ(order(list), QLatin1String(s.order)) << s.direction;
        // The helper moves the current item, so b must stay current or the next step would move
        // another entry.
        EXPECT_EQ(list.currentItem(), b);
    }
    EXPECT_EQ(b->text(1), QStringLiteral("Action_b"));

    list.show();
    b->setFlags(b->flags() | Qt::ItemIsEditable);
    list.editItem(b, 0);
    ASSERT_TRUE(list.itemWidget(b, 0));
    // While the entry is being edited the move is refused; otherwise b would go up and the order
    // would read "acb*d*".
    MoveListViewItem(&list, 2);
    EXPECT_EQ(order(list), QStringLiteral("acd*b*"));
    list.closePersistentEditor(b, 0);
    list.setFocus();

    // The editor is closed by now, so the missing current item is what keeps b in last place.
    list.setCurrentItem(nullptr);
    MoveListViewItem(&list, 2);
    EXPECT_EQ(list.topLevelItem(3), b);
}

TEST(ExecuteTreeNodeAction, RunsTheActionOfTheNodeUnderTheMouseOrTheCurrentOne)
{
    QTreeWidget tree;
    tree.resize(300, 200);
    QStringList ran;
    QAction kunden(QStringLiteral("Kunden"));
    QAction rezepte(QStringLiteral("Rezepte"));
    QAction gesperrt(QStringLiteral("Gesperrt"));
    gesperrt.setEnabled(false);
    // The loop variable a is captured by value because it is gone when the action fires; ran is
    // captured by reference to collect the texts in order of execution.
    for (QAction* a : {&kunden, &rezepte, &gesperrt})
        QObject::connect(a, &QAction::triggered, [&ran, a] { ran << a->text(); });
    auto* root = new QTreeWidgetItem(&tree, {QStringLiteral("Stammdaten")});
    auto* kundenNode = new QTreeWidgetItem(root, {QStringLiteral("Kunden")});
    auto* rezepteNode = new QTreeWidgetItem(root, {QStringLiteral("Rezepte")});
    auto* gesperrtNode = new QTreeWidgetItem(root, {QStringLiteral("Gesperrt")});
    SetTreeNodeAction(kundenNode, &kunden);
    SetTreeNodeAction(rezepteNode, &rezepte);
    SetTreeNodeAction(gesperrtNode, &gesperrt);
    EXPECT_EQ(TreeNodeAction(rezepteNode), &rezepte);
    EXPECT_EQ(TreeNodeAction(root), nullptr);
    // A node below a collapsed parent has no visible rectangle, and pointAt needs one to place the
    // mouse.
    tree.expandAll();
    tree.show();

    // visualItemRect counts from the viewport, so the centre is mapped to the screen from there
    // and not from the tree with its frame and header.
    const auto pointAt = [&](QTreeWidgetItem* node) {
        QCursor::setPos(tree.viewport()->mapToGlobal(tree.visualItemRect(node).center()));
    };
    // The current node and the one under the mouse differ on purpose: mode 1 must run Rezepte,
    // mode 2 Kunden, and mode 3 nothing.
    tree.setCurrentItem(kundenNode);
    pointAt(rezepteNode);
    ExecuteTreeNodeAction(&tree, 1);
    ExecuteTreeNodeAction(&tree, 2);
    ExecuteTreeNodeAction(&tree, 3);
    EXPECT_EQ(ran, (QStringList{QStringLiteral("Rezepte"), QStringLiteral("Kunden")}));

    ran.clear();
    // Kunden is still the current node, so an empty result also shows that mode 1 does not fall
    // back to it.
    pointAt(root); // no action
    ExecuteTreeNodeAction(&tree, 1);
    tree.setCurrentItem(gesperrtNode); // disabled
    ExecuteTreeNodeAction(&tree, 2);
    // Outside the widget there is no node under the mouse; the null tree after it must be
    // tolerated too.
    QCursor::setPos(tree.mapToGlobal(QPoint(-50, -50)));
    ExecuteTreeNodeAction(&tree, 1);
    ExecuteTreeNodeAction(nullptr, 2);
    EXPECT_TRUE(ran.isEmpty());
}
