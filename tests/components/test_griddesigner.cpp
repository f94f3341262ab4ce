/*
 * Exercises a designer that shares its options and row colours with the grids attached through
 * SetDesigner. A change goes from the designer to its listed grids, which report it through their
 * own OnDesignChange, while the designer has a separate OnDesignChange for itself. The list
 * follows both lifetimes: a destroyed grid drops out of it, and a destroyed designer leaves its
 * grid working with the grid's own colours.
 */
#include "components/grid/ostradevdbgriddesigner.h"
#include "components/test_gridfixture.h"

#include <gtest/gtest.h>

TEST(GridDesigner, RowColoursReachEveryGridThatNamesIt)
{
    GridFixture a;
    GridFixture b;
    TOstraDevDbGridDesigner designer;
    designer.SetOptions(doShowRowColors | doShowCheckBoxes);
    int changesA = 0;
    int changesB = 0;
    a.grid.OnDesignChange = [&](TOstraDevDbGrid*) { ++changesA; };
    b.grid.OnDesignChange = [&](TOstraDevDbGrid*) { ++changesB; };
    a.grid.SetDesigner(&designer);
    b.grid.SetDesigner(&designer);
    ASSERT_EQ(designer.Count(), 2);
    // Restarting after the attachment leaves only the two colour setters to count: one
    // notification per setter and grid, so 2 each.
    changesA = changesB = 0;

    designer.RowColors().SetEvenRowColor(clWhite);
    designer.RowColors().SetOddRowColor(RGB(235, 242, 252));
    EXPECT_EQ(changesA, 2);
    EXPECT_EQ(changesB, 2);
    const int name = a.ColumnOf(QStringLiteral("Name"));
    for (TOstraDevDbGrid* grid : {&a.grid, &b.grid}) {
        // CellPaint counts rows from 0 but the parity counts records from 1, so row 0 takes the
        // odd colour and row 1 the even one.
        EXPECT_EQ(grid->CellPaint(0, name).Background, RGB(235, 242, 252)) << "record 1 is odd";
        EXPECT_EQ(grid->CellPaint(1, name).Background, clWhite);
    }
}

TEST(GridDesigner, NotifiesOnlyOnRealChanges)
{
    TOstraDevDbGridDesigner designer;
    int changes = 0;
    designer.OnDesignChange = [&](TOstraDevDbGridDesigner*) { ++changes; };
    EXPECT_EQ(designer.Options(), TOstraDevDbGridDesignerOptions(doShowIndices | doShowCheckBoxes));
    // Both calls write back the value already held, so the setters have to compare before they
    // notify.
    designer.SetOptions(doShowIndices | doShowCheckBoxes);
    designer.RowColors().SetEvenRowColor(designer.RowColors().EvenRowColor());
    EXPECT_EQ(changes, 0);
    designer.RowColors().SetGridlineColorCells(clGray);
    EXPECT_EQ(changes, 1);

    // A default-built set carries the default colours, so assigning it also undoes the clGray set
    // above.
    TOstraDevRowColors other;
    designer.SetRowColors(other);
    EXPECT_EQ(changes, 2) << "assigning a whole set notifies once";
    designer.SetRowColors(other);
    EXPECT_EQ(changes, 3) << "also when nothing changed";
    EXPECT_EQ(designer.RowColors().GridlineColorCells(), clSilver);
    EXPECT_EQ(designer.RowColors().EvenRowColor(), TColor(0x0076DEFC));
    EXPECT_EQ(designer.RowColors().OddRowColor(), TColor(0x00D7D4D1));
}

TEST(GridDesigner, GridsMoveBetweenDesignersAndLeaveWhenDestroyed)
{
    TOstraDevDbGridDesigner first;
    TOstraDevDbGridDesigner second;
    int firstChanges = 0;
    int secondChanges = 0;
    first.OnDesignChange = [&](TOstraDevDbGridDesigner*) { ++firstChanges; };
    second.OnDesignChange = [&](TOstraDevDbGridDesigner*) { ++secondChanges; };

    // Held by pointer so that this grid can be destroyed mid-test while both designers live on.
    auto grid = std::make_unique<TOstraDevDbGrid>();
    TOstraDevDbGrid other;
    grid->SetDesigner(&first);
    other.SetDesigner(&first);
    EXPECT_EQ(first.Count(), 2);
    EXPECT_EQ(first.GetGrid(0), grid.get());
    EXPECT_EQ(first.GetGrid(-1), nullptr);
    EXPECT_EQ(first.GetGrid(first.Count()), nullptr);

    firstChanges = secondChanges = 0;
    grid->SetDesigner(&second);
    EXPECT_EQ(first.Count(), 1);
    EXPECT_EQ(second.Count(), 1);
    EXPECT_EQ(second.GetGrid(0), grid.get());
    // A move changes both lists, so both designers must report; how often is left open.
    EXPECT_GE(firstChanges, 1);
    EXPECT_GE(secondChanges, 1);

    grid.reset();
    EXPECT_EQ(second.Count(), 0);
    second.SetOptions(doShowRowColors); // would reach a freed grid if it were still listed
    first.RowColors().SetActiveRowColor(clRed);
    EXPECT_EQ(first.GetGrid(0), &other);
}

TEST(GridDesigner, GridKeepsWorkingWhenItsDesignerIsFreed)
{
    GridFixture f;
    TOstraDevColumn* aktiv = f.Column(QStringLiteral("Aktiv"));
    aktiv->SetDrawStyle(cdsCheckBox);
    int designChanges = 0;
    f.grid.OnDesignChange = [&](TOstraDevDbGrid*) { ++designChanges; };
    {
        // The designer dies at the end of this block with the grid still attached, and that alone
        // must cause the single notification counted below.
        TOstraDevDbGridDesigner designer;
        designer.SetOptions(doShowRowColors);
        f.grid.SetDesigner(&designer);
        // The designer's options lack doShowCheckBoxes, which overrides the column's own
        // cdsCheckBox style for as long as the designer is attached.
        EXPECT_FALSE(aktiv->IsCheckBox());
        designChanges = 0;
    }
    EXPECT_EQ(f.grid.Designer(), nullptr);
    EXPECT_EQ(designChanges, 1);
    EXPECT_TRUE(aktiv->IsCheckBox());
    const TGridCellPaint cell = f.grid.CellPaint(1, f.ColumnOf(QStringLiteral("Name")));
    EXPECT_EQ(cell.Background, f.grid.Color);
    EXPECT_EQ(cell.Foreground, f.grid.FontColor);
}
