/*
 * Checks how the grid decides what a cell looks like and what ends up on the canvas. Several tests
 * change column styles, designer options or the dataset, then ask CellPaint for the description of
 * one cell: its kind, text, image index and colours. Others query helper results such as
 * GridlineFrames and SortSymbolRect, or render the viewport into a QImage and look at pixels.
 * CellPaint counts rows from 0 while record numbers count from 1, so record 2 is row 1 throughout.
 */
#include "components/grid/ostradevdbgriddesigner.h"
#include "components/test_gridfixture.h"

#include <QImage>

#include <gtest/gtest.h>

TEST(GridPainting, CellKindsByDrawStyle)
{
    // The expected states come from the fixture's data: row 0 holds a true value and row 2 gives
    // the third, grayed state.
    GridFixture f;
    f.grid.SetOptions(f.grid.Options() | dgAlwaysShowSelection);
    TOstraDevColumn* aktiv = f.Column(QStringLiteral("Aktiv"));
    aktiv->SetDrawStyle(cdsCheckBox);
    TGridCellPaint cell = f.grid.CellPaint(0, aktiv->Index());
    EXPECT_EQ(cell.CellKind, TGridCellPaint::CheckBox);
    EXPECT_EQ(cell.Check, cbChecked);
    EXPECT_EQ(f.grid.CellPaint(2, aktiv->Index()).Check, cbGrayed);

    // Narrower than high: the field's text instead of a box.
    aktiv->SetWidth(f.grid.DefaultRowHeight() - 1);
    cell = f.grid.CellPaint(0, aktiv->Index());
    EXPECT_EQ(cell.CellKind, TGridCellPaint::Text);
    EXPECT_EQ(cell.CellText, f.ds.FieldByName(QStringLiteral("Aktiv")).DisplayText());

    // Pictures: an index beyond the list draws nothing.
    TImageList images(8, 8);
    // Five pictures give the valid indices 0 to 4, so the ID 7 stored below lies beyond the list.
    for (int i = 0; i < 5; ++i) {
        QPixmap pm(8, 8);
        pm.fill(Qt::red);
        images.Add(pm);
    }
    TOstraDevColumn* id = f.Column(QStringLiteral("ID"));
    id->SetDrawStyle(cdsListImage);
    id->SetImageList(&images);
    f.ds.Edit();
    f.ds.FieldByName(QStringLiteral("ID")).SetAsInteger(7);
    f.ds.Post();
    // The cell stays of kind Image with index -1 and no text; a value without a picture does not
    // fall back to showing the number.
    cell = f.grid.CellPaint(0, id->Index());
    EXPECT_EQ(cell.CellKind, TGridCellPaint::Image);
    EXPECT_EQ(cell.ImageIndex, -1);
    EXPECT_EQ(cell.CellText, QString());
    EXPECT_EQ(f.grid.CellPaint(1, id->Index()).ImageIndex, 2);
    int index = -1;
    // GetImageIndex reads the current record, unlike CellPaint, which is told its row. Record 2
    // has the ID 2, the value CellPaint reported for row 1.
    f.ds.SetRecNo(2);
    EXPECT_TRUE(id->GetImageIndex(index));
    EXPECT_EQ(index, 2);
    // With a pick list the field's text is looked up instead of being used as a number: "2" stands
    // third, hence index 2.
    id->PickList = QStringList{QStringLiteral("x"), QStringLiteral("3"), QStringLiteral("2")};
    EXPECT_TRUE(id->GetImageIndex(index));
    EXPECT_EQ(index, 2) << "position of the text in the pick list";

    // Record numbers with and without format, fixed look for cdsIndexFixed.
    TOstraDevColumn* kz = f.Column(QStringLiteral("Kz"));
    kz->SetDrawStyle(cdsIndexFixed);
    kz->IndexFormat = QStringLiteral("%2.2d");
    // Row 0 is record 1, and the precision in "%2.2d" pads it to two digits, "01".
    cell = f.grid.CellPaint(0, kz->Index());
    EXPECT_EQ(cell.CellText, QStringLiteral("01"));
    EXPECT_TRUE(cell.FixedLook);
    EXPECT_EQ(cell.Background, f.grid.FixedColor);
    // A cleared format falls back to the plain number, so row 2 shows "3".
    kz->IndexFormat.clear();
    EXPECT_EQ(f.grid.CellPaint(2, kz->Index()).CellText, QStringLiteral("3"));

    // Painting goes through all of these cells.
    QImage canvas(f.grid.size(), QImage::Format_RGB32);
    f.grid.render(&canvas);
}

TEST(GridPainting, IndexFormats)
{
    // FormatIndex needs no grid or dataset, so a free-standing column is enough. The cases cover
    // an empty format, zero and blank padding, surrounding text, a string placeholder and left
    // alignment, where 7 in "%-3d|" becomes the digit, two blanks and the bar.
    TOstraDevColumn c;
    const std::pair<const char*, const char*> cases[] = {
        {"", "7"},           {"%2.2d", "07"}, {"%3d", "  7"},    {"%03d", "007"},
        {"Nr. %d", "Nr. 7"}, {"%s", "7"},     {"%-3d|", "7  |"},
    };
    for (const auto& [format, text] : cases) {
        c.IndexFormat = QString::fromUtf8(format);
        EXPECT_EQ(c.FormatIndex(7), QString::fromUtf8(text)) << format;
    }
}

TEST(GridPainting, RecordNumberOfAnEmptyDatasetIsEmpty)
{
    GridFixture f;
    TOstraDevColumn* id = f.grid.Columns().Add();
    id->SetFieldName(QStringLiteral("ID"));
    id->SetDrawStyle(cdsIndex);
    // The dataset is first open without records and then closed. Both must give empty text for row
    // 0 rather than the number 1.
    f.ds.EmptyDataSet();
    EXPECT_EQ(f.grid.CellPaint(0, id->Index()).CellText, QString());
    f.ds.Close();
    EXPECT_EQ(f.grid.CellPaint(0, id->Index()).CellText, QString());
}

TEST(GridPainting, RowColoursActiveRowAndActiveCell)
{
    GridFixture f;
    TOstraDevDbGridDesigner designer;
    designer.SetOptions(doShowRowColors | doShowActiveRow);
    f.grid.SetDesigner(&designer);
    f.grid.SetOptions(f.grid.Options() | dgAlwaysShowSelection);
    // Record 2 makes row 1 the active row, and the selected column makes its Name cell the active
    // cell. Rows 0 and 2 are records 1 and 3, so they take the odd colours.
    f.ds.SetRecNo(2);
    const int name = f.ColumnOf(QStringLiteral("Name"));
    const int vorname = f.ColumnOf(QStringLiteral("Vorname"));
    f.grid.SetSelectedIndex(name);
    const TOstraDevRowColors& c = designer.RowColors();

    struct Case
    {
        int row;
        int column;
        TColor bg;
        TColor fg;
    };
    const Case cases[] = {
        {0, vorname, c.OddRowColor(), c.OddRowTextColor()},
        {1, name, c.ActiveCellColor(), c.ActiveCellTextColor()},
        {1, vorname, c.ActiveRowColor(), c.ActiveRowTextColor()},
        {2, vorname, c.OddRowColor(), c.OddRowTextColor()},
    };
    for (const Case& k : cases) {
        const TGridCellPaint cell = f.grid.CellPaint(k.row, k.column);
        EXPECT_EQ(cell.Background, k.bg) << k.row << "/" << k.column;
        EXPECT_EQ(cell.Foreground, k.fg) << k.row << "/" << k.column;
    }
    // Row 1 is an even record, but the active row's colour goes before the even colour. Lime shows
    // up further down, once the active row is switched off.
    designer.RowColors().SetEvenRowColor(clLime);
    EXPECT_EQ(f.grid.CellPaint(1, vorname).Background, c.ActiveRowColor());

    // Without row colours only the active row is highlighted; without active row nothing.
    designer.SetOptions(doShowActiveRow);
    // With row colours off, the highlight is the system colour clHighlight and not the designer's
    // ActiveRowColor.
    EXPECT_EQ(f.grid.CellPaint(1, vorname).Background, clHighlight);
    EXPECT_EQ(f.grid.CellPaint(0, vorname).Background, f.grid.Color);
    designer.SetOptions(doShowRowColors);
    EXPECT_EQ(f.grid.CellPaint(1, vorname).Background, clLime);

    // A disabled grid keeps its text colours.
    f.grid.setEnabled(false);
    EXPECT_EQ(f.grid.CellPaint(0, vorname).Foreground, f.grid.FontColor);
}

TEST(GridPainting, GridLineFramesOnlyForOtherColours)
{
    GridFixture f;
    TColor fixedLines;
    TColor cellLines;
    EXPECT_FALSE(f.grid.GridlineFrames(fixedLines, cellLines));
    TOstraDevDbGridDesigner designer;
    f.grid.SetDesigner(&designer);
    // Attaching a designer is not enough: with its initial line colours no separate frames are
    // needed. Changing one colour turns them on, and the other output then still reports clSilver.
    EXPECT_FALSE(f.grid.GridlineFrames(fixedLines, cellLines));
    designer.RowColors().SetGridlineColorFixed(clGray);
    EXPECT_TRUE(f.grid.GridlineFrames(fixedLines, cellLines));
    EXPECT_EQ(fixedLines, clGray);
    EXPECT_EQ(cellLines, clSilver);

    TColor text;
    TColor bg;
    TColor middle;
    f.grid.TitleFontColor = clWhite;
    f.grid.FixedColor = clBlack;
    f.grid.FixedCellColors(text, bg, middle);
    // The middle colour is the average of text and background for each channel, rounded down: (255
    // + 0) / 2 gives 127.
    EXPECT_EQ(middle, RGB(127, 127, 127));
    // Now the designer's fixed cell colours replace the grid's own. The blue channel shows the
    // rounding again: (30 + 51) / 2 gives 40.
    designer.SetOptions(doShowRowColors);
    designer.RowColors().SetFixedCellColor(RGB(10, 20, 30));
    designer.RowColors().SetFixedCellTextColor(RGB(30, 40, 51));
    f.grid.FixedCellColors(text, bg, middle);
    EXPECT_EQ(bg, RGB(10, 20, 30));
    EXPECT_EQ(middle, RGB(20, 30, 40));
}

TEST(GridPainting, SortSymbolSquareAtTheRightOfTheTitle)
{
    GridFixture f;
    TOstraDevColumn* name = f.Column(QStringLiteral("Name"));
    const QRect title(100, 0, 80, 18);
    name->SetSortState(ssAscending);
    EXPECT_TRUE(f.grid.SortSymbolRect(*name, title).isEmpty()) << "hidden layout";
    f.grid.SetSortLayout(slSymbolAndIndex);
    // The square takes the title's height as its side and ends at the right edge: 100 + 80 - 18 =
    // 162.
    EXPECT_EQ(f.grid.SortSymbolRect(*name, title), QRect(162, 0, 18, 18));
    EXPECT_TRUE(f.grid.SortSymbolRect(*name, QRect(0, 0, 18, 18)).isEmpty()) << "not wider than high";
    EXPECT_TRUE(f.grid.SortSymbolRect(*name, QRect(0, 0, 40, 10)).isEmpty()) << "too low";
    // Vorname has no sort state set here, so it gets no square although the layout shows symbols.
    EXPECT_TRUE(f.grid.SortSymbolRect(*f.Column(QStringLiteral("Vorname")), title).isEmpty());

    // Painting every kind of cell with a designer, pressed titles and the menu glyph.
    TOstraDevDbGridDesigner designer;
    designer.SetOptions(doShowRowColors | doShowActiveRow | doFlatTitles | doFlatCheckBoxes |
                        doShowCheckBoxes | doShowIndices | doShowBitmaps);
    designer.RowColors().SetGridlineColorCells(RGB(153, 190, 215));
    f.grid.SetDesigner(&designer);
    f.grid.SetTopLeftMenuEnabled(true);
    f.grid.SetTitleOptions(dgTitleButtons | dgTitleEllipsis);
    f.Column(QStringLiteral("Aktiv"))->SetDrawStyle(cdsCheckBox);
    f.Column(QStringLiteral("ID"))->SetDrawStyle(cdsIndexFixed);
    f.grid.TitleFontColor = clWhite;
    int drawn = 0;
    // The handler runs once for each data cell, three records times the column count.
    // DrawFieldValue gives the value from the record being painted, which lets the handler pick
    // the row with ID 2.
    f.grid.OnDrawColumnCell = [&](TOstraDevDbGrid* g, const QRect& r, int col, TOstraDevColumn* c,
                                  TGridDrawState s) {
        ++drawn;
        if (c->FieldName() == QStringLiteral("Name") &&
            g->DrawFieldValue(QStringLiteral("ID")).toInt() == 2) {
            g->Canvas().BrushColor = clRed;
            g->DefaultDrawColumnCell(r, col, c, s);
        }
    };
    QImage canvas(f.grid.viewport()->size(), QImage::Format_RGB32);
    f.grid.viewport()->render(&canvas);
    EXPECT_EQ(drawn, 3 * f.grid.Columns().Count());
    // FixedRows() + 1 is the second data row, the one with ID 2. The sampled pixel lies close to
    // the cell's right edge, to meet background rather than text.
    const QRect cell = f.grid.CellRect(f.grid.GridColOfColumn(name->Index()), f.grid.FixedRows() + 1);
    EXPECT_EQ(canvas.pixelColor(cell.center() + QPoint(cell.width() / 2 - 2, 0)), QColor(Qt::red))
        << "a draw handler repaints the cell in its own colour";
}

TEST(GridPainting, TopLeftGlyphInTheTitleTextColourEvenWhenWhite)
{
    GridFixture f;
    f.grid.TitleFontColor = clWhite;
    auto glyphPixels = [&f] {
        QImage canvas(f.grid.viewport()->size(), QImage::Format_RGB32);
        f.grid.viewport()->render(&canvas);
        const QRect cell = f.grid.CellRect(0, 0);
        int n = 0;
        // A TColor keeps red in its lowest byte, while a QImage pixel keeps it in the highest
        // colour byte, so the value is written the other way round here. The mask drops alpha.
        // Being one step off pure white, the glyph can be told from white pixels.
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                n += (canvas.pixel(x, y) & 0xFFFFFF) == 0xFEFFFF ? 1 : 0; // $FFFFFE as RGB
        return n;
    };
    EXPECT_EQ(glyphPixels(), 0) << "without the menu the top-left cell stays blank";
    f.grid.SetTopLeftMenuEnabled(true);
    EXPECT_EQ(glyphPixels(), 4 * 6) << "four lines of six pixels";
}
