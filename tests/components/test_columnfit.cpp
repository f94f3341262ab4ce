// Columns fitted into the width of their list: what gives way, how far, and the whole value of a
// cut cell one hover away.
#include "components/grid/columnfit.h"
#include "support/listfit.h"
#include "test_gridfixture.h"

#include <QApplication>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

TColumnFit fixed(int width)
{
    return {width, width, width, false, false};
}
TColumnFit elastic(int need, int least, bool fill = false)
{
    return {64, need, least, true, fill};
}

} // namespace

TEST(ColumnFit, FixedColumnsKeepTheirWidthsAndTheOthersShareTheRest)
{
    const struct
    {
        const char* name;
        std::vector<TColumnFit> columns;
        int room;
        std::vector<int> widths;
    } cases[] = {
        // Room for every value: each as wide as it needs, the filling column takes the rest.
        {"room to spare", {fixed(50), elastic(120, 40, true), elastic(90, 40)}, 400, {50, 260, 90}},
        // Short of room: the narrow column keeps its value whole, the wide one is cut.
        {"one cut", {fixed(50), elastic(300, 40, true), elastic(90, 40)}, 300, {50, 160, 90}},
        // Both wide: cut to one width, the pixel the cap cannot share going to the filling column.
        {"both cut", {fixed(50), elastic(300, 40, true), elastic(280, 60)}, 301, {50, 126, 125}},
        // Never below a column's title; beyond that the list is wider than its room.
        {"at the titles", {fixed(200), elastic(300, 60, true), elastic(280, 70)}, 250, {200, 60, 70}},
        // Without a filling column the rest stays free.
        {"no filling column", {fixed(50), elastic(100, 40), elastic(80, 40)}, 400, {50, 100, 80}},
        // Room left brings a column up to the width it was given, the rest fills; short of room
        // the given width counts for nothing.
        {"given width",
         {fixed(50), elastic(120, 40, true), {90, 60, 40, true, false, 90}},
         400,
         {50, 260, 90}},
        {"given width short",
         {fixed(50), elastic(300, 40, true), {90, 60, 40, true, false, 90}},
         300,
         {50, 190, 60}},
        // A filling column that must not be cut (least = need) keeps its value, the other gives way.
        {"filling column whole", {fixed(50), elastic(150, 150, true), elastic(200, 40)}, 300, {50, 150, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FitColumnWidths(c.columns, c.room), c.widths);
    }
}

namespace {

// A list of customers with a street column, too narrow for its longest street.
struct FittedGrid : GridFixture
{
    FittedGrid()
    {
        ds.Close();
        ds.FieldDefs().Clear();
        ds.FieldDefs().Add(QStringLiteral("Kunde"), ftString, 80);
        ds.FieldDefs().Add(QStringLiteral("Strasse"), ftString, 40);
        ds.FieldDefs().Add(QStringLiteral("PLZ"), ftString, 5);
        ds.CreateDataSet();
        ds.AppendRecord({QStringLiteral("Müller-Lüdenscheidt, Anna-Katharina"),
                         QStringLiteral("Bürgermeister-Hermann-Schmidt-Straße 12"), QStringLiteral("82467")});
        ds.AppendRecord({QStringLiteral("Ott, Eva"), QStringLiteral("Am Hang 1"), QStringLiteral("01067")});
        ds.First();
        grid.Columns().Clear();
        TOstraDevColumn* kunde = grid.Columns().Add(QStringLiteral("Kunde"), QString(), 300);
        kunde->SetTextEllipsis(true);
        kunde->SetAutoWidth(true);
        grid.Columns().Add(QStringLiteral("Strasse"), QString(), 150)->SetTextEllipsis(true);
        grid.Columns().Add(QStringLiteral("PLZ"), QString(), 50);
        grid.SetFitColumnsToWidth(true);
        QCoreApplication::processEvents();
    }
    int Width(const char* field) { return Column(QString::fromLatin1(field))->Width(); }
    // The last column's right edge; its line follows it.
    int DataRight()
    {
        const QRect last = grid.CellRect(grid.GridColOfColumn(ColumnOf(QStringLiteral("PLZ"))), 1);
        return last.right();
    }
    QString HoverText(const QString& field, int row) { return HoverTextOf(grid, row, ColumnOf(field)); }
};

} // namespace

TEST(ColumnFit, AStreetKeepsItsRoomBesideTheNamesAndACutValueIsOneHoverAway)
{
    FittedGrid f;
    const QString street = QStringLiteral("Bürgermeister-Hermann-Schmidt-Straße 12");
    QFont bold = f.grid.font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    // Wide: every value whole, the name column taking the rest, no sideways scrolling.
    f.grid.resize(900, 200);
    QCoreApplication::processEvents();
    EXPECT_GE(f.Width("Strasse") - 3, metrics.horizontalAdvance(street));
    EXPECT_EQ(f.DataRight() + 1, f.grid.viewport()->width() - 1);
    EXPECT_EQ(f.grid.horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(f.HoverText(QStringLiteral("Strasse"), 0), QString());

    // Narrow: both long values are cut to one width, ending in an ellipsis, the postal code stays
    // whole and inside the list; the whole street is the cell's hint, a whole street has none.
    f.grid.resize(420, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.Width("PLZ"), 50);
    EXPECT_EQ(f.DataRight() + 1, f.grid.viewport()->width() - 1);
    EXPECT_EQ(f.grid.horizontalScrollBar()->maximum(), 0);
    EXPECT_LT(f.Width("Strasse") - 3, metrics.horizontalAdvance(street));
    EXPECT_LE(std::abs(f.Width("Strasse") - f.Width("Kunde")), 1);
    EXPECT_EQ(f.HoverText(QStringLiteral("Strasse"), 0), street);
    EXPECT_EQ(f.HoverText(QStringLiteral("Kunde"), 0), QStringLiteral("Müller-Lüdenscheidt, Anna-Katharina"));
    EXPECT_EQ(f.HoverText(QStringLiteral("Strasse"), 1), QString());
    EXPECT_EQ(f.HoverText(QStringLiteral("PLZ"), 0), QString());

    // The rows go: the street comes back to the width it was given, the name takes the rest.
    f.ds.EmptyDataSet();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.Width("Strasse"), 150);
    EXPECT_EQ(f.DataRight() + 1, f.grid.viewport()->width() - 1);
}

// A list wider than its room, scrolled sideways, stays where the user scrolled it while its
// rows are read again (they are gone for a moment, and its columns narrower).
TEST(ColumnFit, AListKeepsItsSidewaysPositionWhileItsRowsAreReadAgain)
{
    GridFixture f;
    f.ds.AppendRecord({4, QStringLiteral("Schmidt-Wittgenstein-Hohenberg"), QStringLiteral("Dora"), true,
                       QStringLiteral("J")});
    f.Column(QStringLiteral("Name"))->SetAutoWidth(true);
    f.grid.SetFitColumnsToWidth(true);
    f.Column(QStringLiteral("Vorname"))->SetWidth(400);
    QCoreApplication::processEvents();
    QScrollBar* h = f.grid.horizontalScrollBar();
    const int right = h->maximum();
    ASSERT_GT(right, 100);
    h->setValue(right);
    f.ds.EmptyDataSet();
    QCoreApplication::processEvents();
    ASSERT_LT(h->maximum(), right);
    f.ds.AppendRecord({4, QStringLiteral("Schmidt-Wittgenstein-Hohenberg"), QStringLiteral("Dora"), true,
                       QStringLiteral("J")});
    QCoreApplication::processEvents();
    EXPECT_EQ(h->value(), right);
}

// The need of a column is that of its widest value in pixels, whatever the number of rows and
// however many letters the other values have; blanks around a value count for nothing.
TEST(ColumnFit, AColumnNeedsTheRoomOfItsWidestValueAmongThousands)
{
    GridFixture f;
    TOstraDevColumn* name = f.Column(QStringLiteral("Name"));
    QFont bold = f.grid.font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const struct
    {
        const char* name;
        QString widest;
    } cases[] = {
        // Fewer letters than the most of the others, but wider ones.
        {"wide letters", QStringLiteral("WMWMWMWMWMWM")},
        // The most letters, with blanks around it that are not drawn.
        {"most letters", QStringLiteral("   Bürgermeister-Hermann-Schmidt-Straße 12   ")},
        {"beyond Latin-1", QStringLiteral("Łęczyńska-Ŝŵŷ, Œdön")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList texts;
        for (int i = 0; i < 5000; ++i)
            texts << QStringLiteral("iiiiiiiiiiiiiiiiiiii l ") + QString::number(i);
        texts.insert(2500, c.widest);
        int exact = 0;
        for (const QString& text : texts)
            exact = std::max(exact, metrics.horizontalAdvance(text.trimmed()));
        ASSERT_EQ(exact, metrics.horizontalAdvance(c.widest.trimmed()));
        EXPECT_EQ(f.grid.ColumnWidthFor(*name, texts), std::max(f.grid.TitleWidthFor(*name), exact + 2 * 4));
    }
}
