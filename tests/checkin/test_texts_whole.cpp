// Texts of the front desk shown whole, read from the pictures of the screens: the salutation of
// the day list and the amounts of the selection tiles, at the size the main window first gives
// its frames.
#include "checkin/tagesliste/frame_tagesliste.h"
#include "components/grid/ostradevdbgrid.h"
#include "components/tilegrid/ostradevgridcollection.h"
#include "test_checkinfixture.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <limits>

namespace {

// The frame area of the main window at its first size.
const QSize FrameArea(730, 600);

// The width of the ink in an area of a picture: pixels that stand out from the colour at the
// area's top left corner, which is background.
int inkWidth(const QImage& image, const QRect& area)
{
    const QColor back = image.pixelColor(area.topLeft());
    int left = std::numeric_limits<int>::max(), right = -1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - back.red()) + std::abs(c.green() - back.green()) +
                    std::abs(c.blue() - back.blue()) >
                200) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    return right < 0 ? 0 : right - left + 1;
}

// The width of the ink of a text painted on its own.
int inkWidth(const QString& text, const QFont& font)
{
    const QFontMetrics fm(font);
    QImage alone(fm.horizontalAdvance(text) + 20, fm.height() + 10, QImage::Format_RGB32);
    alone.fill(Qt::white);
    {
        QPainter p(&alone);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(10, 5 + fm.ascent(), text);
    }
    return inkWidth(alone, alone.rect());
}

class TextsWholeTest : public CheckInTest
{
};

} // namespace

TEST_F(TextsWholeTest, DayListShowsTheSalutationWhole)
{
    // Anrede 2: "Die Kundin", the longest salutation.
    rehaKunde(QStringLiteral("KN00000001"), QStringLiteral("RR00000001"), 2);
    visit(QStringLiteral("BV00000001"), QStringLiteral("RR00000001"), QStringLiteral("2026-03-11 09:00:00"));
    TFRAME_TAGESLISTE frame;
    frame.resize(FrameArea);
    frame.show();
    frame.LoadStammdaten();
    frame.SetzeTag(EncodeDate(2026, 3, 11));
    QCoreApplication::processEvents();
    TOstraDevDbGrid& grid = *frame.OstraDevDbGrid_Tagesliste;
    ASSERT_EQ(frame.ClientDataSet_Tagesliste.RecordCount(), 1);
    int column = -1;
    for (int i = 0; i < grid.Columns().Count(); ++i)
        if (grid.Columns()[i]->FieldName() == QLatin1String("Anrede"))
            column = i;
    ASSERT_GE(column, 0);

    QImage shown(grid.viewport()->size(), QImage::Format_RGB32);
    grid.viewport()->render(&shown);
    const QRect cell =
        grid.CellRect(grid.GridColOfColumn(column), grid.FixedRows()).intersected(shown.rect());
    ASSERT_FALSE(cell.isEmpty());
    // The selected row may invert the colours: a pixel of anti-aliasing either way.
    EXPECT_NEAR(inkWidth(shown, cell.adjusted(1, 1, -1, -1)),
                inkWidth(QStringLiteral("Die Kundin"), grid.font()), 1);
}

TEST_F(TextsWholeTest, SelectionTileShowsTheAmountsWhole)
{
    // Two prescriptions: the customer chooses on a tile.
    rehaKunde(QStringLiteral("KN00000001"), QStringLiteral("RR00000001"));
    exec(QStringLiteral("INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, Anzahl, "
                        "GueltigAb, EmpfAnzProWoche) VALUES ('RR00000002', 1, 'KN00000001', 1, 120, "
                        "'2026-01-01', 3)"));
    ASSERT_TRUE(checkIn->CheckKunde(QStringLiteral("KN00000001"), std::numeric_limits<double>::quiet_NaN()));
    ASSERT_NE(checkIn->frame, nullptr);
    checkIn->frame->resize(FrameArea);
    checkIn->frame->show();
    checkIn->frame->Scrollbox->ArrangeGrids();
    QCoreApplication::processEvents();
    TGridControl* tile = checkIn->frame->GridOf(QStringLiteral("KN00000001"));
    ASSERT_NE(tile, nullptr);

    const QImage shown = tile->grab().toImage();
    const int amount = 3; // "Durchführung"
    const auto [left, right] = tile->ColumnEdges(amount);
    int checked = 0;
    for (int row = 0; row < tile->GetRowCount(); ++row) {
        const TGridCell* cell = tile->GetCell(amount, row);
        if (!cell || cell->CellType != ctText || cell->Text.isEmpty())
            continue;
        SCOPED_TRACE(cell->Text.toStdString());
        const int top = 22 + (row + 1) * tile->RowHeight();
        const QRect inner(QPoint(left + 4, top + 2), QPoint(right - 5, top + tile->RowHeight() - 3));
        EXPECT_EQ(inkWidth(shown, inner), inkWidth(cell->Text, tile->CellFont(*cell)));
        ++checked;
    }
    EXPECT_EQ(checked, 2);
}
