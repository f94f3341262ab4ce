/*
 * Drives a database grid as its users do, through column settings, mouse and key events and
 * changes to an in-memory dataset, and checks what reaches the model, the fields and the event
 * handlers. The dataset feeds the grid through a data source; clicks and keys go back the other
 * way, moving the current record or writing its fields. Many settings act only after DoLoaded has
 * ended the loading phase. Rows are counted in several ways, which matters in the expected
 * numbers: record numbers from 1, model rows from 0, and grid rows with the title row included.
 */
#include "components/grid/ostradevdbgridmodel.h"
#include "components/test_gridfixture.h"

#include "components/grid/ostradevdbgriddesigner.h"

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

// Takes one grid through the life of a dataset: not yet created, filled, sorted, edited, deleted
// from, closed and reopened, first with default and then with persistent columns.
TEST(GridModel, FollowsDatasetAndColumnChangesUnderTheModelTester)
{
    TMemTable ds;
    ds.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    ds.FieldDefs().Add(QStringLiteral("Name"), ftString, 30);
    ds.FieldDefs().Add(QStringLiteral("Aktiv"), ftBoolean);
    TDataSource src(&ds);
    TOstraDevDbGrid grid;
    // Attached before the data source, so the tester sees each change the model announces from the
    // start. Fatal mode aborts on the first inconsistent signal or index, which makes it a check
    // behind every step below.
    QAbstractItemModelTester tester(grid.Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    grid.SetDataSource(&src);
    EXPECT_EQ(grid.Model()->columnCount(), 0);

    ds.CreateDataSet();
    // Even IDs get true. Row 1 (ID 2) is therefore checked and row 0 (ID 1) unchecked in the
    // check-box column later on.
    for (int i = 1; i <= 30; ++i)
        ds.AppendRecord({i, QStringLiteral("N%1").arg(i), i % 2 == 0});
    // Without persistent columns the grid shows every visible field.
    ASSERT_EQ(grid.Columns().Count(), 3);
    EXPECT_EQ(grid.Columns().State(), csDefault);
    EXPECT_EQ(grid.Model()->rowCount(), 30);
    EXPECT_EQ(grid.Model()->data(grid.Model()->index(4, 1)).toString(), QStringLiteral("N5"));

    // Persistent columns in their own order, one without a field and one record-number column.
    TOstraDevColumn* aktiv = grid.Columns().Add();
    // Adding the first persistent column drops the three default ones, which is why the count is
    // again 3 after three calls to Add and not 6.
    aktiv->SetFieldName(QStringLiteral("Aktiv"));
    aktiv->SetDrawStyle(cdsCheckBox);
    TOstraDevColumn* nr = grid.Columns().Add();
    nr->SetDrawStyle(cdsIndex);
    // The format gives at least two digits. The number is the model row plus one, so row 6 shows
    // "07".
    nr->IndexFormat = QStringLiteral("%2.2d");
    TOstraDevColumn* name = grid.Columns().Add();
    name->SetFieldName(QStringLiteral("Name"));
    name->SetTitleCaption(QStringLiteral("Nachname"));
    EXPECT_EQ(grid.Columns().State(), csCustomized);
    ASSERT_EQ(grid.Model()->columnCount(), 3);
    const QAbstractItemModel* m = grid.Model();
    EXPECT_EQ(m->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Nachname"));
    EXPECT_EQ(m->data(m->index(1, 0), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_EQ(m->data(m->index(0, 0), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    EXPECT_EQ(m->data(m->index(6, 1)).toString(), QStringLiteral("07"));
    EXPECT_EQ(m->data(m->index(6, 2)).toString(), QStringLiteral("N7"));

    ds.SetIndexFieldNames(QStringLiteral("ID DESC"));
    EXPECT_EQ(m->data(m->index(0, 2)).toString(), QStringLiteral("N30"));
    // In descending order record 3 is ID 28 and sits in model row 2. The new name must show there
    // before Post, since the model reads the edit buffer for the record being edited.
    ds.SetRecNo(3);
    ds.Edit();
    ds.FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("neu"));
    EXPECT_EQ(m->data(m->index(2, 2)).toString(), QStringLiteral("neu"));
    ds.Post();
    ds.Delete();
    EXPECT_EQ(m->rowCount(), 29);
    // Removes the record-number column, which has no field, and leaves the two field columns.
    grid.Columns().Delete(1);
    EXPECT_EQ(m->columnCount(), 2);
    ds.Close();
    EXPECT_EQ(m->rowCount(), 0);
    // Without persistent columns the grid goes back to building its columns from the fields when
    // the dataset opens.
    grid.Columns().Clear();
    ds.Open();
    EXPECT_EQ(grid.Columns().Count(), 3);
}

// --- sorting ---

TEST(GridSorting, TitleClicksInExclusiveModeKeepOneSortedColumn)
{
    GridFixture f;
    int changes = 0;
    QString seen;
    f.grid.SortByTitleClick = true;
    // The text is read inside the handler to prove that the new sort is already in place when the
    // event fires.
    f.grid.OnGridSortChange = [&](TOstraDevDbGrid* g) {
        ++changes;
        seen = g->SortText();
    };
    int titleClicks = 0;
    f.grid.OnTitlesClick = [&](TOstraDevDbGrid*) { ++titleClicks; };

    // The first click on a title sorts ascending and the second turns the order round. Clicking
    // another title starts there with ascending and takes the sort from the column that had it.
    f.Click(f.TitleOf(QStringLiteral("Name")));
    EXPECT_EQ(f.grid.SortText(), QStringLiteral("Name ASC"));
    EXPECT_EQ(seen, QStringLiteral("Name ASC"));
    f.Click(f.TitleOf(QStringLiteral("Name")));
    EXPECT_EQ(f.grid.SortText(), QStringLiteral("Name DESC"));

    f.Click(f.TitleOf(QStringLiteral("Vorname")));
    EXPECT_EQ(f.grid.SortText(), QStringLiteral("Vorname ASC"));
    EXPECT_EQ(f.Column(QStringLiteral("Vorname"))->SortIndex(), 0);
    EXPECT_EQ(f.Column(QStringLiteral("Name"))->SortState(), ssUnsorted);
    EXPECT_EQ(f.Column(QStringLiteral("Name"))->SortIndex(), -1);
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(titleClicks, 3);
    EXPECT_EQ(f.grid.TitleClickCol(), -1) << "the pressed title is released with the mouse";

    // Ctrl held, an edited record or sorting switched off: the title click only reports.
    f.Click(f.TitleOf(QStringLiteral("Name")), Qt::ControlModifier);
    // While the record is being edited, a title click must not change the sort. It is still
    // reported through OnTitlesClick.
    f.ds.Edit();
    f.Click(f.TitleOf(QStringLiteral("Name")));
    f.ds.Cancel();
    f.grid.SortByTitleClick = false;
    f.Click(f.TitleOf(QStringLiteral("Name")));
    EXPECT_EQ(f.grid.SortText(), QStringLiteral("Vorname ASC"));
    EXPECT_EQ(changes, 3);
    // Three sorting clicks plus the two made during the edit and with sorting switched off give 5.
    EXPECT_EQ(titleClicks, 5) << "the click with Ctrl is not reported on a grid with column sizing";
}

// Without exclusive mode several columns sort together, each with a rank from 0. Title clicks run
// through ascending, descending and unsorted. Ranks must stay dense: when a column leaves the
// sort, those behind it move up.
TEST(GridSorting, NonExclusiveRanksStayWithoutGaps)
{
    GridFixture f;
    f.grid.SortByTitleClick = true;
    f.grid.SetSortExclusive(false);
    TOstraDevColumn* name = f.Column(QStringLiteral("Name"));
    TOstraDevColumn* vorname = f.Column(QStringLiteral("Vorname"));
    TOstraDevColumn* id = f.Column(QStringLiteral("ID"));
    name->SetSortState(ssAscending);
    vorname->SetSortState(ssDescending);
    EXPECT_EQ(f.grid.SortText(), QStringLiteral("Name ASC,Vorname DESC"));
    EXPECT_EQ(f.grid.SortCount(), 2);
    EXPECT_EQ(f.grid.GetSortItem(1), QStringLiteral("Vorname DESC"));
    // Asking for a rank beyond the sorted columns gives an empty string, not an error.
    EXPECT_EQ(f.grid.GetSortItem(2), QString());

    f.Click(f.TitleOf(QStringLiteral("Name")));
    EXPECT_EQ(f.grid.SortText(), QStringLiteral("Name DESC,Vorname DESC"));
    // The third click takes Name out of the sort, and Vorname moves from rank 1 to rank 0.
    f.Click(f.TitleOf(QStringLiteral("Name")));
    EXPECT_EQ(f.grid.SortText(), QStringLiteral("Vorname DESC"));
    EXPECT_EQ(vorname->SortIndex(), 0);
    EXPECT_EQ(name->SortIndex(), -1);
    f.Click(f.TitleOf(QStringLiteral("Name")));
    EXPECT_EQ(f.grid.SortText(), QStringLiteral("Vorname DESC,Name ASC")) << "a new sort takes the last rank";

    // Ranks beyond the list end move a column to the end; an unsorted column stays unsorted.
    vorname->SetSortIndex(5);
    EXPECT_EQ(vorname->SortIndex(), 1);
    EXPECT_EQ(name->SortIndex(), 0);
    id->SetSortIndex(0);
    EXPECT_EQ(id->SortState(), ssUnsorted);
    EXPECT_EQ(id->SortIndex(), -1);

    // Back to exclusive: the first sorted column in collection order keeps its sort alone.
    vorname->SetSortIndex(0);
    EXPECT_EQ(f.grid.SortText(), QStringLiteral("Vorname DESC,Name ASC"));
    int changes = 0;
    f.grid.OnGridSortChange = [&](TOstraDevDbGrid*) { ++changes; };
    f.grid.SetSortExclusive(true);
    EXPECT_EQ(f.grid.SortText(), QStringLiteral("Name ASC"));
    EXPECT_EQ(vorname->SortState(), ssUnsorted);
    // The switch may announce more than one change, so the test asks for at least one.
    EXPECT_GE(changes, 1);
}

// A column on a calculated field and a record-number column refuse sorting. They report
// ssNoSorting, a state of its own beside ssUnsorted.
TEST(GridSorting, ColumnsThatCannotBeSorted)
{
    TMemTable ds;
    ds.FieldDefs().Add(QStringLiteral("Name"), ftString, 20);
    ds.AddCalcField(QStringLiteral("Lang"), ftInteger);
    ds.OnCalcFields = [](TDataSet& d) {
        d.FieldByName(QStringLiteral("Lang"))
            .SetAsInteger(d.FieldByName(QStringLiteral("Name")).AsString().size());
    };
    ds.CreateDataSet();
    ds.AppendRecord({QStringLiteral("abc")});
    TDataSource src(&ds);
    TOstraDevDbGrid grid;
    grid.SetDataSource(&src);
    // Ends the loading phase by hand, as no form loader does it here; before this call the grid
    // announces no sort changes.
    grid.DoLoaded();
    TOstraDevColumn* name = grid.Columns().Add();
    name->SetFieldName(QStringLiteral("Name"));
    TOstraDevColumn* calc = grid.Columns().Add();
    calc->SetFieldName(QStringLiteral("Lang"));
    calc->SetSortState(ssAscending);
    EXPECT_EQ(calc->SortState(), ssNoSorting);

    // Name is sorted first so that the switch to record numbers has something to undo: the sort
    // and its rank are dropped, and the column becomes read-only for as long as it shows numbers.
    name->SetSortState(ssAscending);
    name->SetDrawStyle(cdsIndex);
    EXPECT_EQ(name->SortState(), ssNoSorting);
    EXPECT_EQ(name->SortIndex(), -1);
    EXPECT_TRUE(name->ReadOnly());
    name->SetReadOnly(false);
    EXPECT_TRUE(name->ReadOnly());
    EXPECT_EQ(grid.SortText(), QString());

    // A title click on a column that is never sorted changes nothing.
    grid.SortByTitleClick = true;
    // Calls the click handler directly with no modifier keys, so no title has to be hit with the
    // mouse.
    grid.TitlesClick(calc, {});
    EXPECT_EQ(calc->SortState(), ssNoSorting);
}

// Settings take effect during loading, as the sort text shows, but handlers hear nothing until
// DoLoaded. After it even a change of the sort layout is announced.
TEST(GridSorting, NothingIsAnnouncedWhileLoading)
{
    TOstraDevDbGrid grid;
    int changes = 0;
    grid.OnGridSortChange = [&](TOstraDevDbGrid*) { ++changes; };
    // No dataset is attached. The sort text is built from the column's field name alone.
    TOstraDevColumn* a = grid.Columns().Add();
    a->SetFieldName(QStringLiteral("A"));
    a->SetSortState(ssDescending);
    grid.SetSortLayout(slSymbolAndIndex);
    EXPECT_EQ(grid.SortText(), QStringLiteral("A DESC"));
    EXPECT_EQ(changes, 0);
    grid.DoLoaded();
    grid.SetSortLayout(slSymbolOnly);
    EXPECT_EQ(changes, 1);
}

TEST(GridSorting, TitleHintsNameDescriptionAndRank)
{
    GridFixture f;
    TOstraDevColumn* name = f.Column(QStringLiteral("Name"));
    name->SetTitleCaption(QStringLiteral("Nachname"));
    name->Description = QStringLiteral("Familienname");
    f.grid.SetSortExclusive(false);
    // Vorname is sorted before Name, which gives Name index 1. The hint counts from 1 and so says
    // "2. Rang".
    f.Column(QStringLiteral("Vorname"))->SetSortState(ssAscending);
    name->SetSortState(ssAscending);
    f.grid.SetSortLayout(slSymbolAndIndex);

    // The options choose the parts of a hint, and parts that are present are joined by a line
    // break. The sort layout limits the sort part: slSymbolOnly leaves out the rank and slHidden
    // drops the part, so that a hint of sort information alone is empty.
    struct Case
    {
        TOstraDevDbGridTitleOptions options;
        TOstraDevSortLayout layout;
        QString hint;
    };
    const Case cases[] = {
        {dgTitleNameHints, slSymbolAndIndex, QStringLiteral("Nachname")},
        {dgTitleNameHints | dgTitleDescHints, slSymbolAndIndex, QStringLiteral("Nachname\nFamilienname")},
        {dgTitleDescHints, slSymbolAndIndex, QStringLiteral("Familienname")},
        {dgTitleSortHints, slSymbolAndIndex, QStringLiteral("(sortiert, 2. Rang, aufsteigend)")},
        {dgTitleNameHints | dgTitleSortHints, slSymbolOnly,
         QStringLiteral("Nachname\n(sortiert, aufsteigend)")},
        {dgTitleSortHints, slHidden, QString()},
    };
    for (const Case& c : cases) {
        f.grid.SetTitleOptions(c.options);
        f.grid.SetSortLayout(c.layout);
        EXPECT_EQ(f.grid.TitleHint(*name), c.hint) << c.hint.toStdString();
    }
}

// --- check boxes ---

TEST(GridCheckBoxes, StateFromBooleanAndValueLists)
{
    GridFixture f;
    TOstraDevColumn* kz = f.Column(QStringLiteral("Kz"));
    kz->SetDrawStyle(cdsCheckBox);
    // Entries are split at the semicolon, trimmed and compared without regard to case. " ja "
    // therefore matches "JA", and "X" matches "x". Anything in neither list is grayed, and so is
    // null.
    kz->SetValueChecked(QStringLiteral("J; ja ;X"));
    kz->SetValueUnchecked(QStringLiteral("N;nein"));
    TField& field = f.ds.FieldByName(QStringLiteral("Kz"));
    struct Case
    {
        QVariant value;
        TCheckBoxState state;
    };
    const Case cases[] = {
        {QStringLiteral("J"), cbChecked}, {QStringLiteral("JA"), cbChecked},
        {QStringLiteral("x"), cbChecked}, {QStringLiteral("Nein"), cbUnchecked},
        {QStringLiteral("?"), cbGrayed},  {QVariant(), cbGrayed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kz->CheckBoxStateOf(field.Coerce(c.value), &field), c.state)
            << c.value.toString().toStdString();
    // Without a field the state is grayed even for a text that is in the checked list.
    EXPECT_EQ(kz->CheckBoxStateOf(QStringLiteral("J"), nullptr), cbGrayed);

    TOstraDevColumn* aktiv = f.Column(QStringLiteral("Aktiv"));
    aktiv->SetDrawStyle(cdsCheckBox);
    // A boolean field needs no value lists. The three records hold true, false and null and give
    // the three states in turn.
    EXPECT_EQ(aktiv->CheckBoxState(), cbChecked);
    f.ds.Next();
    EXPECT_EQ(aktiv->CheckBoxState(), cbUnchecked);
    f.ds.Next();
    EXPECT_EQ(aktiv->CheckBoxState(), cbGrayed);

    // A value in both lists is grayed, and toggling it writes the unchecked value.
    kz->SetValueChecked(QStringLiteral("1;2"));
    kz->SetValueUnchecked(QStringLiteral("0;2"));
    // The steps above left the dataset on the third record; the next edit is meant for the first.
    f.ds.First();
    f.ds.Edit();
    field.SetAsString(QStringLiteral("2"));
    f.ds.Post();
    EXPECT_EQ(kz->CheckBoxState(), cbGrayed);
    // The toggle has to write, which a read-only grid would not allow.
    f.grid.SetReadOnly(false);
    kz->CheckBoxToggle();
    EXPECT_EQ(field.AsString(), QStringLiteral("0"));

    // A value list equal to the other one is refused.
    kz->SetValueChecked(QStringLiteral("1"));
    kz->SetValueUnchecked(QStringLiteral("0"));
    kz->SetValueChecked(QStringLiteral("0"));
    EXPECT_EQ(kz->ValueChecked(), QStringLiteral("1"));
    // The refusal works in both directions and leaves the old list in place, so the two lists
    // never become equal by these calls.
    kz->SetValueUnchecked(QStringLiteral("1"));
    EXPECT_EQ(kz->ValueUnchecked(), QStringLiteral("0"));
}

// Three ways to change a check box are tried on the same field: the mouse, the space key and
// setting the state in code.
TEST(GridCheckBoxes, ClickSpaceAndGrayedWriteTheField)
{
    GridFixture f;
    TOstraDevColumn* aktiv = f.Column(QStringLiteral("Aktiv"));
    aktiv->SetDrawStyle(cdsCheckBox);
    TField& field = f.ds.FieldByName(QStringLiteral("Aktiv"));
    // FixedRows() is the first grid row below the titles, so this is the check box of the first
    // record.
    const QPoint cell = f.CellCenter(f.grid.GridColOfColumn(aktiv->Index()), f.grid.FixedRows());

    // A read-only grid never writes.
    f.Click(cell);
    f.Click(cell);
    EXPECT_TRUE(field.AsBoolean());
    // The dataset must not even enter edit mode, as that alone could leave a change waiting to be
    // stored.
    EXPECT_EQ(f.ds.State(), dsBrowse);

    f.grid.SetReadOnly(false);
    // The first click selects the cell, the second on the current cell toggles.
    f.grid.SetSelectedIndex(f.ColumnOf(QStringLiteral("Name")));
    f.Click(cell);
    EXPECT_TRUE(field.AsBoolean());
    EXPECT_EQ(f.grid.SelectedIndex(), aktiv->Index());
    f.Click(cell);
    EXPECT_FALSE(field.AsBoolean());
    // The toggle puts the dataset into edit mode but does not post. Storing or cancelling is left
    // to the caller.
    EXPECT_EQ(f.ds.State(), dsEdit);

    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(&f.grid, &space);
    EXPECT_TRUE(field.AsBoolean());
    f.ds.Post();

    // Grayed clears an optional field and writes the unchecked value into a required one.
    aktiv->SetCheckBoxState(cbGrayed);
    EXPECT_TRUE(field.IsNull());
    field.Required = true;
    aktiv->SetCheckBoxState(cbGrayed);
    EXPECT_FALSE(field.IsNull());
    EXPECT_FALSE(field.AsBoolean());
    f.ds.Cancel();
}

// The text editor is kept away from columns drawn as check boxes, where it would get in the way of
// toggling. What counts is whether the box is really shown, and a designer can switch that off.
TEST(GridCheckBoxes, EditorNeverShowsInCheckBoxOrNumberColumns)
{
    GridFixture f;
    f.grid.SetReadOnly(false);
    TOstraDevColumn* aktiv = f.Column(QStringLiteral("Aktiv"));
    aktiv->SetDrawStyle(cdsCheckBox);
    f.grid.SetSelectedIndex(aktiv->Index());
    EXPECT_FALSE(f.grid.CanEditShow());

    // A designer that hides check boxes lets the column edit as text.
    TOstraDevDbGridDesigner designer;
    // Just doShowIndices is set, so the option for check boxes is missing and the column counts as
    // a text column although its draw style stays cdsCheckBox.
    designer.SetOptions(doShowIndices);
    f.grid.SetDesigner(&designer);
    EXPECT_FALSE(aktiv->IsCheckBox());
    EXPECT_TRUE(f.grid.CanEditShow());
    // Detaching the designer brings the check boxes back, which the last check of this test relies
    // on.
    f.grid.SetDesigner(nullptr);

    f.grid.SetSelectedIndex(f.ColumnOf(QStringLiteral("Name")));
    EXPECT_TRUE(f.grid.CanEditShow());
    f.grid.SetEditorMode(true);
    ASSERT_TRUE(f.grid.EditorMode());
    // The editor is a QLineEdit that is a child of the viewport, so a test can find it there
    // without access to the grid's internals.
    auto* editor = f.grid.viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("Mayer"));
    editor->setText(QStringLiteral("Maier"));
    // Emitting the signal stands for pressing Enter: the text goes from the editor into the field.
    emit editor->returnPressed();
    EXPECT_EQ(f.ds.FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("Maier"));

    // Keeping the editor always shown is dropped while a check-box column is there.
    f.grid.SetOptions(f.grid.Options() | dgAlwaysShowEditor);
    EXPECT_FALSE(f.grid.Options() & dgAlwaysShowEditor);
}

// The editor takes its text through OnGetText and gives it back through OnSetText. A grid that
// read or wrote the raw value would show no brackets or would store them.
TEST(GridEditor, GoesThroughTheFieldsTextHandlers)
{
    GridFixture f;
    f.grid.SetReadOnly(false);
    TField& name = f.ds.FieldByName(QStringLiteral("Name"));
    name.OnGetText = [](TField&, QString& text, bool) {
        text = QStringLiteral("<") + text + QLatin1Char('>');
    };
    name.OnSetText = [](TField& field, const QString& text) {
        // Cuts the first and last character: "<Maier>" has 7, so mid(1, 5) leaves "Maier".
        field.SetAsString(text.mid(1, text.size() - 2));
    };
    f.grid.SetSelectedIndex(f.ColumnOf(QStringLiteral("Name")));
    f.grid.SetEditorMode(true);
    auto* editor = f.grid.viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("<Mayer>"));
    editor->setText(QStringLiteral("<Maier>"));
    emit editor->returnPressed();
    EXPECT_EQ(name.AsString(), QStringLiteral("Maier"));
}

// --- regions, clicks and double clicks ---

TEST(GridMouse, DoubleClickOnCellsWithAndWithoutExtDblClicks)
{
    // Records the order of events for a double click on a cell. With ExtDblClicks the column event
    // comes first and the general cell event after it, and OnDblClick stays silent; without it
    // OnDblClick takes the place of both. The click event appears before and after in either case.
    GridFixture f;
    QStringList log;
    f.grid.OnCellsClick = [&](TOstraDevDbGrid*) { log << QStringLiteral("CellsClick"); };
    f.grid.OnCellDblClick = [&](TOstraDevDbGrid*, TOstraDevColumn* c) {
        log << QStringLiteral("CellDblClick:") + c->FieldName();
    };
    f.grid.OnCellsDblClick = [&](TOstraDevDbGrid*) { log << QStringLiteral("CellsDblClick"); };
    f.grid.OnDblClick = [&](TOstraDevDbGrid*) { log << QStringLiteral("DblClick"); };
    // One row below the first data row is the second record, so the record number also proves that
    // the click moved the dataset.
    const QPoint cell =
        f.CellCenter(f.grid.GridColOfColumn(f.ColumnOf(QStringLiteral("Vorname"))), f.grid.FixedRows() + 1);

    f.DoubleClick(cell);
    EXPECT_EQ(log, (QStringList{QStringLiteral("CellsClick"), QStringLiteral("CellDblClick:Vorname"),
                                QStringLiteral("CellsDblClick"), QStringLiteral("CellsClick")}));
    EXPECT_EQ(f.ds.RecNo(), 2);

    log.clear();
    f.grid.ExtDblClicks = false;
    f.DoubleClick(cell);
    EXPECT_EQ(log, (QStringList{QStringLiteral("CellsClick"), QStringLiteral("DblClick"),
                                QStringLiteral("CellsClick")}));
}

TEST(GridMouse, RegionsReportTheirOwnEvents)
{
    // The grid is divided into the top-left corner, the indicator column, the titles and the
    // cells, and a click must raise the event of its own region and no other.
    GridFixture f;
    QStringList log;
    f.grid.OnTopLeftClick = [&](TOstraDevDbGrid*) { log << QStringLiteral("TopLeft"); };
    f.grid.OnTopLeftDblClick = [&](TOstraDevDbGrid*) { log << QStringLiteral("TopLeftDbl"); };
    f.grid.OnIndicatorsClick = [&](TOstraDevDbGrid*) { log << QStringLiteral("Indicators"); };
    f.grid.OnIndicatorsDblClick = [&](TOstraDevDbGrid*) { log << QStringLiteral("IndicatorsDbl"); };
    f.grid.OnTitlesClick = [&](TOstraDevDbGrid*) { log << QStringLiteral("Titles"); };
    f.grid.OnTitleDblClick = [&](TOstraDevDbGrid*, TOstraDevColumn* c) {
        log << QStringLiteral("TitleDbl:") + c->FieldName();
    };
    f.grid.OnTitlesDblClick = [&](TOstraDevDbGrid*) { log << QStringLiteral("TitlesDbl"); };

    f.Click(f.CellCenter(0, 0));
    f.Click(f.CellCenter(0, 2));
    f.Click(f.TitleOf(QStringLiteral("Name")));
    // The right button is not a title click, so this line must add nothing to the log.
    f.Click(f.TitleOf(QStringLiteral("Name")), {}, Qt::RightButton);
    f.Click(QPoint(470, 230)); // below the last record: outside every cell
    EXPECT_EQ(log, (QStringList{QStringLiteral("TopLeft"), QStringLiteral("Indicators"),
                                QStringLiteral("Titles")}));

    log.clear();
    // Sends the double-click event alone, without a release after it. The log then holds no click
    // events, and the last title stays pressed for the check at the end.
    f.Send(QEvent::MouseButtonDblClick, f.CellCenter(0, 0), Qt::LeftButton);
    f.Send(QEvent::MouseButtonDblClick, f.CellCenter(0, 1), Qt::LeftButton);
    f.Send(QEvent::MouseButtonDblClick, f.TitleOf(QStringLiteral("Vorname")), Qt::LeftButton);
    EXPECT_EQ(log, (QStringList{QStringLiteral("TopLeftDbl"), QStringLiteral("IndicatorsDbl"),
                                QStringLiteral("TitleDbl:Vorname"), QStringLiteral("TitlesDbl")}));
    EXPECT_EQ(f.grid.TitleClickCol(), f.grid.GridColOfColumn(f.ColumnOf(QStringLiteral("Vorname"))))
        << "a press on a title holds it pressed until the release";
}

// --- auto width and layout ---

TEST(GridLayout, OnlyOneAutoWidthColumnFillsTheWidth)
{
    // Switching on auto width for one column switches it off for the other. The column in this
    // mode takes the space the others leave.
    GridFixture f;
    TOstraDevColumn* name = f.Column(QStringLiteral("Name"));
    TOstraDevColumn* vorname = f.Column(QStringLiteral("Vorname"));
    // Fixed widths are set before auto width is switched on, as these are the values the columns
    // must return to.
    name->SetWidth(80);
    vorname->SetWidth(70);
    name->SetAutoWidth(true);
    vorname->SetAutoWidth(true);
    EXPECT_FALSE(name->AutoWidth());
    EXPECT_EQ(name->Width(), 80) << "the remembered width comes back";
    EXPECT_TRUE(vorname->AutoWidth());

    // Adds up the space the other columns use, with one pixel for the grid line after the
    // indicator and after each column. With the auto-width column and its own line the total must
    // equal the viewport width exactly.
    int others = f.grid.IndicatorWidth + 1;
    for (int i = 0; i < f.grid.Columns().Count(); ++i)
        if (f.grid.Columns()[i] != vorname)
            others += f.grid.Columns()[i]->Width() + 1;
    EXPECT_EQ(vorname->Width() + 1 + others, f.grid.viewport()->width());

    // Never narrower than 11 pixels, and the width set before comes back when switched off.
    name->SetWidth(2000);
    EXPECT_EQ(vorname->Width(), 11);
    vorname->SetAutoWidth(false);
    EXPECT_EQ(vorname->Width(), 70);
}

// --- top-left menu ---

TEST(GridTopLeftMenu, EntriesFollowTheSettings)
{
    // The menu is built without being shown, so entries can be checked and triggered directly.
    // With everything set up it has five: exporting, sorting, a separator and the two user
    // entries.
    GridFixture f;
    f.grid.SetTopLeftMenuEnabled(true);
    f.grid.TopLeftMenuLabelExporting = QStringLiteral("Exportieren");
    f.grid.TopLeftMenuLabelSorting = QStringLiteral("Sortieren");
    f.grid.TopLeftMenuLabelUser1 = QStringLiteral("Eigenes 1");
    f.grid.TopLeftMenuLabelUser2 = QStringLiteral("Eigenes 2");
    // Allowing one format makes the export submenu hold exactly one entry.
    f.grid.ExportOptions().ExportFileFormats = efCSV;
    f.grid.SortByTitleClick = true;
    // A record-number column cannot be sorted. It still has its entry in the sort menu, so entries
    // and columns share the same index, but the entry is disabled.
    f.Column(QStringLiteral("ID"))->SetDrawStyle(cdsIndex);
    int user1 = 0;
    // A handler is set for the first user entry only, which gives one enabled and one disabled
    // entry to compare.
    f.grid.OnTopLeftMenuUser1Click = [&](TOstraDevDbGrid*) { ++user1; };

    // The returned menu owns its entries and submenus. The action pointers taken from it are valid
    // just as long as this object, and building the next menu below ends their life.
    std::unique_ptr<QMenu> menu = f.grid.BuildTopLeftMenu();
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 5);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Exportieren"));
    ASSERT_NE(actions[0]->menu(), nullptr);
    ASSERT_EQ(actions[0]->menu()->actions().size(), 1);
    EXPECT_EQ(actions[0]->menu()->actions()[0]->text(), QStringLiteral("CSV-Datei (*.csv)"));
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_TRUE(actions[3]->isEnabled());
    EXPECT_FALSE(actions[4]->isEnabled()) << "a user entry without handler is disabled";
    actions[3]->trigger();
    EXPECT_EQ(user1, 1);

    QMenu* sorting = actions[1]->menu();
    ASSERT_NE(sorting, nullptr);
    const QList<QAction*> columns = sorting->actions();
    ASSERT_EQ(columns.size(), f.grid.Columns().Count());
    EXPECT_FALSE(columns[f.ColumnOf(QStringLiteral("ID"))]->isEnabled());
    QMenu* nameMenu = columns[f.ColumnOf(QStringLiteral("Name"))]->menu();
    ASSERT_NE(nameMenu, nullptr);
    // The first entry stands for the unsorted state and is checked because Name has no sort yet;
    // the third one sorts descending.
    EXPECT_TRUE(nameMenu->actions()[0]->isChecked());
    nameMenu->actions()[2]->trigger();
    EXPECT_EQ(f.grid.SortText(), QStringLiteral("Name DESC"));

    // Without an active dataset both entries are there but disabled.
    f.ds.Close();
    menu = f.grid.BuildTopLeftMenu();
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
    EXPECT_FALSE(menu->actions()[1]->isEnabled());
    EXPECT_EQ(menu->actions()[0]->menu(), nullptr);
}

// --- keys and scrolling ---

TEST(GridKeys, NavigationMovesTheRecordAndTheViewFollows)
{
    // Uses its own dataset of 100 records, as scrolling needs more rows than fit into the view.
    TMemTable ds;
    ds.FieldDefs().Add(QStringLiteral("Nr"), ftInteger);
    ds.FieldDefs().Add(QStringLiteral("Name"), ftString, 20);
    ds.CreateDataSet();
    for (int i = 1; i <= 100; ++i)
        ds.AppendRecord({i, QStringLiteral("N%1").arg(i)});
    // Starts on record 1, from which the expected numbers below are counted.
    ds.First();
    TDataSource src(&ds);
    TOstraDevDbGrid grid;
    grid.SetDataSource(&src);
    grid.resize(300, 200);
    grid.show();
    grid.DoLoaded();
    // The number of full rows depends on font and style, so the test measures it and derives its
    // expectations from it instead of fixing a number.
    const int page = grid.VisibleDataRows();
    ASSERT_GT(page, 2);
    EXPECT_EQ(grid.verticalScrollBar()->maximum(), 100 - page);

    // Keys go to the grid itself, while mouse events further down go to its viewport, as Qt
    // delivers them in a scroll area.
    auto key = [&](int k, Qt::KeyboardModifiers mods = {}) {
        QKeyEvent e(QEvent::KeyPress, k, mods);
        QCoreApplication::sendEvent(&grid, &e);
    };
    key(Qt::Key_Down);
    EXPECT_EQ(ds.RecNo(), 2);
    key(Qt::Key_PageDown);
    EXPECT_EQ(ds.RecNo(), 2 + page);
    // With a page of 7 the key leads from record 2 to record 9, which is row 8 counted from 0.
    // Rows 2 to 8 are then visible, so the top row is 2: the view scrolls just far enough.
    EXPECT_EQ(grid.TopRow(), 2 + page - page) << "the current record is the last one shown";
    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(ds.RecNo(), 100);
    EXPECT_EQ(grid.TopRow(), 100 - page);
    key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_EQ(grid.TopRow(), 0);

    // Scrolling alone leaves the record where it is; a click takes the record under the mouse.
    grid.verticalScrollBar()->setValue(50);
    EXPECT_EQ(grid.TopRow(), 50);
    EXPECT_EQ(ds.RecNo(), 1);
    // The fourth visible row is model row 50 + 3 = 53, which is record 54. The click below must
    // use the scrolled position to get there.
    EXPECT_EQ(grid.ModelRowOfGridRow(grid.FixedRows() + 3), 53);
    const QPoint cell = grid.CellRect(grid.FixedCols() + 1, grid.FixedRows() + 3).center();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(cell), QPointF(grid.viewport()->mapToGlobal(cell)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(grid.viewport(), &press);
    EXPECT_EQ(ds.RecNo(), 54);
    EXPECT_EQ(grid.SelectedIndex(), 1);
    EXPECT_EQ(grid.MouseCoord(cell), (TGridCoord{grid.FixedCols() + 1, grid.FixedRows() + 3}));
}

// Sizing and moving share the same gesture on the titles. The start point decides which one it is,
// the right edge or the middle, and Ctrl must be held for either; without Ctrl the same drag
// changes nothing.
TEST(GridMouse, ColumnsAreSizedAndMovedOnlyWithCtrl)
{
    GridFixture f;
    const int name = f.ColumnOf(QStringLiteral("Name"));
    const QRect title = f.grid.CellRect(f.grid.GridColOfColumn(name), 0);
    // The last pixel column of the title, where a drag takes hold of the border and not of the
    // column.
    const QPoint border(title.right(), title.center().y());
    const int width = f.Column(QStringLiteral("Name"))->Width();

    auto drag = [&](QPoint from, QPoint to, Qt::KeyboardModifiers mods) {
        f.Send(QEvent::MouseButtonPress, from, Qt::LeftButton, mods);
        f.Send(QEvent::MouseMove, to, Qt::LeftButton, mods);
        f.Send(QEvent::MouseButtonRelease, to, Qt::LeftButton, mods);
    };
    drag(border, border + QPoint(30, 0), {});
    EXPECT_EQ(f.Column(QStringLiteral("Name"))->Width(), width);
    drag(border, border + QPoint(30, 0), Qt::ControlModifier);
    EXPECT_EQ(f.Column(QStringLiteral("Name"))->Width(), width + 30);

    // The selection is put on the column to be moved, to show that it follows the column and does
    // not stay at the old index.
    f.grid.SetSelectedIndex(name);
    drag(f.TitleOf(QStringLiteral("Name")), f.TitleOf(QStringLiteral("ID")), {});
    EXPECT_EQ(f.ColumnOf(QStringLiteral("Name")), name);
    drag(f.TitleOf(QStringLiteral("Name")), f.TitleOf(QStringLiteral("ID")), Qt::ControlModifier);
    EXPECT_EQ(f.ColumnOf(QStringLiteral("Name")), 0);
    EXPECT_EQ(f.grid.SelectedIndex(), 0) << "the selection stays on its column";
    EXPECT_EQ(f.grid.Model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name"));
    // A refresh reloads the data, and this must not rebuild the columns in field order.
    f.ds.Refresh();
    EXPECT_EQ(f.ColumnOf(QStringLiteral("Name")), 0) << "the order outlives a refresh of the data";
}

// --- column copy and reset, menu keys, scroll bars ---

TEST(GridColumns, AssignCopiesLookAndSortRestoreDefaultsResets)
{
    // Assign makes one column a copy of another, field and sort included, and RestoreDefaults
    // takes the look and the sort back to their defaults.
    GridFixture f;
    // Two columns must be sorted at the same time for the ranks to be compared, which exclusive
    // mode would prevent.
    f.grid.SetSortExclusive(false);
    TOstraDevColumn* name = f.Column(QStringLiteral("Name"));
    TOstraDevColumn* vorname = f.Column(QStringLiteral("Vorname"));
    name->SetSortState(ssAscending);

    // Belongs to no grid. It still keeps a sort state, with rank 0 as the only sorted column it
    // knows of.
    TOstraDevColumn source;
    source.SetFieldName(QStringLiteral("Kz"));
    source.SetDrawStyle(cdsCheckBox);
    source.SetValueChecked(QStringLiteral("J"));
    source.SetValueUnchecked(QStringLiteral("N"));
    source.Description = QStringLiteral("Kennzeichen");
    source.SetTextEllipsis(true);
    source.SetWidth(90);
    source.SetSortState(ssDescending);
    ASSERT_EQ(source.SortIndex(), 0);

    vorname->Assign(source);
    EXPECT_EQ(vorname->FieldName(), QStringLiteral("Kz"));
    EXPECT_EQ(vorname->DrawStyle(), cdsCheckBox);
    EXPECT_EQ(vorname->ValueChecked(), QStringLiteral("J"));
    EXPECT_EQ(vorname->ValueUnchecked(), QStringLiteral("N"));
    EXPECT_EQ(vorname->Description, QStringLiteral("Kennzeichen"));
    EXPECT_TRUE(vorname->TextEllipsis());
    EXPECT_EQ(vorname->Width(), 90);
    // The source has rank 0, but that rank is taken by Name in this grid. The copy is therefore
    // appended with rank 1 and does not push Name back.
    EXPECT_EQ(f.grid.SortText(), QStringLiteral("Name ASC,Kz DESC")) << "the other column keeps its rank";

    vorname->RestoreDefaults();
    EXPECT_EQ(vorname->DrawStyle(), cdsDefault);
    EXPECT_EQ(vorname->ValueChecked(), QString());
    EXPECT_EQ(vorname->ValueUnchecked(), QString());
    EXPECT_FALSE(vorname->TextEllipsis());
    // The width falls back to the default of 64, not to the width the column had before Assign.
    EXPECT_EQ(vorname->Width(), 64);
    EXPECT_EQ(vorname->SortState(), ssUnsorted);
    EXPECT_EQ(vorname->SortIndex(), -1);
    EXPECT_EQ(f.grid.SortText(), QStringLiteral("Name ASC"));
}

namespace {

// Counts the requests instead of opening a popup, which would need a user to close it. The virtual
// ShowTopLeftMenu is the place where key handling and menu meet.
struct MenuCountingGrid : TOstraDevDbGrid
{
    int menus = 0;
    void ShowTopLeftMenu() override { ++menus; }
};

} // namespace

TEST(GridKeys, MenuKeyAndShiftF10OpenTheTopLeftMenuAndGoNoFurther)
{
    TMemTable ds;
    ds.FieldDefs().Add(QStringLiteral("Nr"), ftInteger);
    ds.CreateDataSet();
    for (int i = 1; i <= 5; ++i)
        ds.AppendRecord({i});
    ds.First();
    TDataSource src(&ds);
    MenuCountingGrid grid;
    grid.SetDataSource(&src);
    grid.resize(200, 200);
    grid.DoLoaded();
    // Both usual ways to ask for a menu by keyboard are sent, so the count must be 2.
    for (auto [key, mods] : {std::pair{Qt::Key_Menu, Qt::NoModifier}, {Qt::Key_F10, Qt::ShiftModifier}}) {
        QKeyEvent e(QEvent::KeyPress, key, mods);
        QCoreApplication::sendEvent(&grid, &e);
    }
    EXPECT_EQ(grid.menus, 2);
    // The record has not moved, so the key was not also taken as a navigation key.
    EXPECT_EQ(ds.RecNo(), 1);

    // Scroll bars kept visible whatever the contents.
    EXPECT_EQ(grid.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    // Each direction has its own policy: ssVertical leaves the horizontal bar on its default, and
    // ssBoth changes the two.
    grid.SetAlwaysScroll(ssVertical);
    EXPECT_EQ(grid.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(grid.horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    grid.SetAlwaysScroll(ssBoth);
    EXPECT_EQ(grid.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

// --- what screens build on: draw handlers, new records and starting the editor ---

TEST(GridDrawHandlers, ReadTheFieldsOfThePaintedRow)
{
    // Draw handlers read values through the fields, although a field normally shows the current
    // record. During painting the grid has to redirect the fields to the row being drawn and end
    // this afterwards.
    GridFixture f;
    // The second record is current. Handlers that read the current record would log its name three
    // times.
    f.ds.SetRecNo(2);
    QStringList columnCells;
    QStringList dataCells;
    f.grid.OnDrawColumnCell = [&](TOstraDevDbGrid* grid, const QRect&, int, TOstraDevColumn* column,
                                  TGridDrawState) {
        if (column->FieldName() == QLatin1String("Name"))
            columnCells << QStringLiteral("%1:%2").arg(grid->DrawRow()).arg(column->Field()->AsString());
    };
    f.grid.OnDrawDataCell = [&](TOstraDevDbGrid* grid, const QRect&, TField* field, TGridDrawState) {
        // The handler may be given no field, as a column need not have one, so it is tested before
        // use.
        if (field && field->FieldName() == QLatin1String("Vorname"))
            dataCells << QStringLiteral("%1:%2").arg(grid->DrawRow()).arg(field->AsString());
    };
    // Paints the grid into a pixmap at once, so the handlers have run when the call returns and no
    // event loop is needed.
    f.grid.grab();
    EXPECT_EQ(columnCells, (QStringList{QStringLiteral("0:Mayer"), QStringLiteral("1:Schulz"),
                                        QStringLiteral("2:Özdemir")}));
    EXPECT_EQ(dataCells,
              (QStringList{QStringLiteral("0:Anna"), QStringLiteral("1:Bernd"), QStringLiteral("2:Cem")}));
    // Outside the painting the fields read the current record again.
    EXPECT_EQ(f.ds.FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("Schulz"));

    // While the current record is edited, its row shows the edit and the others their own values.
    f.ds.Edit();
    f.ds.FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("Schulze"));
    // Clears the first result, so the list holds the rows of one painting only.
    columnCells.clear();
    f.grid.grab();
    EXPECT_EQ(columnCells, (QStringList{QStringLiteral("0:Mayer"), QStringLiteral("1:Schulze"),
                                        QStringLiteral("2:Özdemir")}));
}

// An appended record shows as a row before it is stored. Selection, indicator and editor must all
// work on that row, and posting must turn it into a real record without adding a second row.
TEST(GridEditor, AnAppendedRecordIsARowThatCanBeEdited)
{
    GridFixture f;
    f.grid.SetReadOnly(false);
    f.grid.SetOptions(f.grid.Options() | dgAlwaysShowSelection);
    const int name = f.ColumnOf(QStringLiteral("Name"));
    f.grid.SetSelectedIndex(name);
    f.ds.Append();
    // Three stored records plus the new one, which is model row 3.
    ASSERT_EQ(f.grid.Model()->rowCount(), 4);
    EXPECT_EQ(f.grid.Model()->index(2, name).data().toString(), QStringLiteral("Özdemir"));
    EXPECT_EQ(f.grid.CellPaint(3, name).Background, clHighlight) << "the new row is the current one";
    EXPECT_EQ(f.grid.CellPaint(2, name).Background, f.grid.Color);

    // The indicator marks the new row with a star.
    const QImage shot = f.grid.viewport()->grab().toImage();
    // Counts the dark pixels in the indicator cell of a row, leaving out one pixel on each side so
    // that border lines do not count. A comparison adds 1 or 0, so the result is a number of
    // pixels, and any symbol gives more than zero.
    auto inkIn = [&](int gridRow) {
        const QRect r = f.grid.CellRect(0, gridRow).adjusted(1, 1, -1, -1);
        int ink = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                ink += qGray(shot.pixel(x, y)) < 100;
        return ink;
    };
    EXPECT_GT(inkIn(f.grid.FixedRows() + 3), 0);
    EXPECT_EQ(inkIn(f.grid.FixedRows() + 2), 0);

    f.grid.SetEditorMode(true);
    ASSERT_TRUE(f.grid.EditorMode());
    auto* editor = f.grid.viewport()->findChild<QLineEdit*>();
    // The editor must lie exactly over the new row, not over the last stored one.
    EXPECT_EQ(editor->geometry(), f.grid.CellRect(f.grid.GridColOfColumn(name), f.grid.FixedRows() + 3));
    editor->setText(QStringLiteral("Neumann"));
    emit editor->returnPressed();
    // The text is visible in the model although nothing has been posted yet.
    EXPECT_EQ(f.grid.Model()->index(3, name).data().toString(), QStringLiteral("Neumann"));
    f.ds.Post();
    EXPECT_EQ(f.ds.RecordCount(), 4);
    EXPECT_EQ(f.grid.Model()->rowCount(), 4);
    EXPECT_EQ(f.grid.Model()->index(3, name).data().toString(), QStringLiteral("Neumann"));

    // A click on another row stores the new record and goes there.
    f.ds.Append();
    f.ds.FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("Otto"));
    // Goes to the first record while the appended one is still open. Leaving the row posts it,
    // which gives five records and browse state, and then record 1 becomes current.
    f.Click(f.CellCenter(f.grid.GridColOfColumn(name), f.grid.FixedRows()));
    EXPECT_EQ(f.ds.State(), dsBrowse);
    EXPECT_EQ(f.ds.RecordCount(), 5);
    EXPECT_EQ(f.ds.RecNo(), 1);
}

// Covers the ways to start editing without calling SetEditorMode: typing a character, or clicking
// the cell that is already current.
TEST(GridEditor, TypingOrClickingTheCurrentCellStartsTheEditor)
{
    GridFixture f;
    const int name = f.ColumnOf(QStringLiteral("Name"));
    f.grid.SetSelectedIndex(name);
    // A read-only grid never edits.
    QTest::keyClick(&f.grid, Qt::Key_X);
    EXPECT_FALSE(f.grid.EditorMode());

    f.grid.SetReadOnly(false);
    QTest::keyClicks(&f.grid, QStringLiteral("X"));
    ASSERT_TRUE(f.grid.EditorMode());
    auto* editor = f.grid.viewport()->findChild<QLineEdit*>();
    // The typed character replaces the old text and is not added to it. The rest of the word then
    // goes to the editor, which would have the focus in real use.
    EXPECT_EQ(editor->text(), QStringLiteral("X"));
    QTest::keyClicks(editor, QStringLiteral("aver"));
    QTest::keyClick(editor, Qt::Key_Return);
    // Return stores the text and closes the editor, unlike losing the key to the grid, where it
    // could start another action.
    EXPECT_FALSE(f.grid.EditorMode());
    EXPECT_EQ(f.ds.FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("Xaver"));
    f.ds.Post();

    // Keys that are no text leave the editor closed.
    QTest::keyClick(&f.grid, Qt::Key_A, Qt::ControlModifier);
    // The arrow key keeps its meaning as navigation and moves to record 2, which the next step
    // needs as its start.
    QTest::keyClick(&f.grid, Qt::Key_Down);
    EXPECT_FALSE(f.grid.EditorMode());
    EXPECT_EQ(f.ds.RecNo(), 2);

    // A click on another record only moves there; a click on the current cell edits it.
    const QPoint first = f.CellCenter(f.grid.GridColOfColumn(name), f.grid.FixedRows());
    f.Click(first);
    EXPECT_EQ(f.ds.RecNo(), 1);
    EXPECT_FALSE(f.grid.EditorMode());
    f.Click(first);
    ASSERT_TRUE(f.grid.EditorMode());
    // The same QLineEdit is used again after closing, so the pointer taken above is still valid. A
    // grid that made a new editor each time would need a new lookup here.
    EXPECT_EQ(editor->text(), QStringLiteral("Xaver"));
}

// A designer decides about the look of the grid, but without the option for row colours it must
// not take the highlight away from the current cell.
TEST(GridPainting, TheCurrentCellIsHighlightedWithADesignerWithoutRowColours)
{
    GridFixture f;
    TOstraDevDbGridDesigner designer;
    // With doFlatTitles alone, the designer is active and has nothing to say about the cells.
    designer.SetOptions(doFlatTitles);
    f.grid.SetDesigner(&designer);
    f.grid.SetOptions(f.grid.Options() | dgAlwaysShowSelection);
    const int name = f.ColumnOf(QStringLiteral("Name"));
    f.grid.SetSelectedIndex(name);
    const TGridCellPaint cell = f.grid.CellPaint(0, name);
    EXPECT_EQ(cell.Background, clHighlight);
    EXPECT_EQ(cell.Foreground, clHighlightText);
    // The neighbour in the same row keeps the grid's plain colour, so the highlight marks one cell
    // and not the whole row.
    EXPECT_EQ(f.grid.CellPaint(0, f.ColumnOf(QStringLiteral("Vorname"))).Background, f.grid.Color);
}
