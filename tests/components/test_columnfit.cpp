// Columns fitted into the width of their list: what gives way, how far, and the whole value of a
// cut cell one hover away.
#include "components/grid/columnfit.h"
#include "platform/screenfit.h"
#include "support/listfit.h"
#include "test_gridfixture.h"

#include <QApplication>
#include <QPaintEngine>
#include <QScreen>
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

// With or without the indicator column and column lines, the fitted columns end at the list's
// right edge, and the list has nothing to scroll sideways.
TEST(ColumnFit, TheFittedColumnsFillTheListWithOrWithoutIndicatorAndLines)
{
    const struct
    {
        const char* name;
        TDBGridOptions off;
    } cases[] = {
        {"indicator and lines", {}},
        {"indicator, no lines", dgColLines},
        {"lines, no indicator", dgIndicator},
        {"neither", TDBGridOptions(dgIndicator) | dgColLines},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FittedGrid f;
        f.grid.SetOptions(f.grid.Options() & ~c.off);
        f.grid.resize(420, 200);
        QCoreApplication::processEvents();
        const int line = f.grid.Options() & dgColLines ? 1 : 0;
        EXPECT_EQ(f.DataRight() + 1 + line, f.grid.viewport()->width());
        EXPECT_EQ(f.grid.horizontalScrollBar()->maximum(), 0);
    }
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
    const struct
    {
        const char* name;
        QString widest;
    } cases[] = {
        // Fewer letters than the most of the others, but wider ones.
        {"wide letters", QStringLiteral("WMWMWMWMWMWM")},
        // The most letters, with blanks after it that are not drawn.
        {"most letters", QStringLiteral("Bürgermeister-Hermann-Schmidt-Straße 12   ")},
        {"beyond Latin-1", QStringLiteral("Łęczyńska-Ŝŵŷ, Œdön")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList texts;
        for (int i = 0; i < 5000; ++i)
            texts << QStringLiteral("iiiiiiiiiiiiiiiiiiii l ") + QString::number(i);
        texts.insert(2500, c.widest);
        // Each value measured as it is painted.
        int exact = 0;
        for (const QString& text : texts)
            exact = std::max(exact, ShownTextWidth(bold, ShownLine(text)));
        ASSERT_EQ(exact, ShownTextWidth(bold, c.widest.trimmed()));
        EXPECT_EQ(f.grid.ColumnWidthFor(*name, texts), std::max(f.grid.TitleWidthFor(*name), exact + 2 * 4));
    }
}

namespace {

// A paint device that keeps the texts drawn on it, each with where it begins and ends: what the
// grid paints, read without pixels.
class TTextRecorder : public QPaintDevice
{
public:
    struct Item
    {
        QString Text;
        double Left;
        double Right;
        double Baseline;
    };
    explicit TTextRecorder(QSize size) : m_size(size), m_engine(this) {}
    QPaintEngine* paintEngine() const override { return &m_engine; }
    // The texts drawn with their baseline inside Rect, joined, and the right end of the last.
    QString TextIn(const QRect& rect, double* right = nullptr) const
    {
        QString text;
        double end = 0;
        for (const Item& item : Items)
            if (item.Baseline > rect.top() && item.Baseline <= rect.bottom() + 1 &&
                item.Left >= rect.left() - 1 && item.Left < rect.right()) {
                text += item.Text;
                end = std::max(end, item.Right);
            }
        if (right)
            *right = end;
        return text;
    }
    std::vector<Item> Items;

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            return m_size.width() * 254 / 960;
        case PdmHeightMM:
            return m_size.height() * 254 / 960;
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmPhysicalDpiX:
            return qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchX());
        case PdmDpiY:
        case PdmPhysicalDpiY:
            return qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY());
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    class Engine : public QPaintEngine
    {
    public:
        explicit Engine(TTextRecorder* device) : QPaintEngine(AllFeatures), m_device(device) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState& state) override
        {
            if (state.state() & DirtyTransform)
                m_transform = state.transform();
        }
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF& p, const QTextItem& item) override
        {
            const QPointF left = m_transform.map(p);
            m_device->Items.push_back({item.text(), left.x(), left.x() + item.width(), left.y()});
        }
        Type type() const override { return User; }

    private:
        TTextRecorder* m_device;
        QTransform m_transform;
    };
    QSize m_size;
    mutable Engine m_engine;
};

} // namespace

// What a cell paints of a value is what the fitting and the hint measure: the value fits, shown
// whole, in a column as wide as its need; one pixel less room and it ends in „…“ inside the cell,
// the whole value its hint.
TEST(ColumnFit, AValueIsMeasuredAsItIsPainted)
{
    const QString ellipsis = QStringLiteral("…");
    const struct
    {
        const char* name;
        QString value;
        QString shown;
    } cases[] = {
        {"plain", QStringLiteral("Bernadette Musterfrau-Lang"), QStringLiteral("Bernadette Musterfrau-Lang")},
        // A Windows-1252 "oe" read as Latin-1 is no separator of length variants.
        {"U+009C", QStringLiteral("C\u009Cur de Lion, Bernadette"),
         QStringLiteral("C ur de Lion, Bernadette")},
        {"soft hyphen at the end", QStringLiteral("Donaudampfschifffahrts\u00AD"),
         QStringLiteral("Donaudampfschifffahrts\u00AD")},
        {"blanks around", QStringLiteral("   Bernadette    "), QStringLiteral("   Bernadette")},
        {"line break", QStringLiteral("Zeile eins\r\nZeile zwei"), QStringLiteral("Zeile eins Zeile zwei")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GridFixture f;
        f.ds.First();
        f.ds.Edit();
        f.ds.FieldByName(QStringLiteral("Name")).SetAsString(c.value);
        f.ds.Post();
        f.ds.Last();
        const int name = f.ColumnOf(QStringLiteral("Name"));
        TOstraDevColumn* column = f.Column(QStringLiteral("Name"));
        column->SetTextEllipsis(true);
        // The hint measures in bold, as a row may be painted: the list is in bold here.
        QFont bold = f.grid.font();
        bold.setBold(true);
        f.grid.setFont(bold);
        f.grid.resize(900, 200);
        f.grid.SetFitColumnsToWidth(true);
        QCoreApplication::processEvents();
        const auto painted = [&](double* right) {
            TTextRecorder recorder(f.grid.viewport()->size());
            f.grid.viewport()->render(&recorder);
            return recorder.TextIn(f.grid.CellRect(f.grid.GridColOfColumn(name), 1), right);
        };
        const int textLeft = f.grid.CellRect(f.grid.GridColOfColumn(name), 1).left() + 2;
        double right = 0;
        // Fitted with room: as wide as the value painted whole needs.
        ASSERT_EQ(painted(&right), c.shown);
        const int need = int(std::ceil(right)) - textLeft;
        EXPECT_GE(TOstraDevDbGrid::CellTextRoom(column->Width()), need);
        EXPECT_EQ(f.grid.CellHint(0, name), QString());

        // Exactly the room of the painted value: whole, no hint; a pixel less: cut inside the cell.
        f.grid.SetFitColumnsToWidth(false);
        column->SetWidth(need + 3);
        QCoreApplication::processEvents();
        EXPECT_EQ(painted(&right), c.shown);
        EXPECT_EQ(f.grid.CellHint(0, name), QString());
        column->SetWidth(need + 2);
        QCoreApplication::processEvents();
        const QString cut = painted(&right);
        EXPECT_TRUE(cut.endsWith(ellipsis)) << cut.toStdString();
        EXPECT_LE(right, textLeft + need + 2 - 3 + 0.5) << cut.toStdString();
        EXPECT_EQ(HoverTextOf(f.grid, 0, name), c.value);
    }
}

// A user who narrows a column that gives way keeps the width chosen, also when the list is
// fitted again.
TEST(ColumnFit, AColumnTheUserNarrowedKeepsItsWidth)
{
    FittedGrid f;
    f.grid.resize(900, 200);
    QCoreApplication::processEvents();
    const int wide = f.Width("Strasse");
    const QRect title = f.grid.CellRect(f.grid.GridColOfColumn(f.ColumnOf(QStringLiteral("Strasse"))), 0);
    const QPoint border(title.right() - 1, title.center().y());
    f.Send(QEvent::MouseButtonPress, border, Qt::LeftButton, Qt::ControlModifier);
    f.Send(QEvent::MouseMove, border - QPoint(60, 0), Qt::LeftButton, Qt::ControlModifier);
    f.Send(QEvent::MouseButtonRelease, border - QPoint(60, 0), Qt::LeftButton, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.Width("Strasse"), wide - 60);
    f.grid.resize(800, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.Width("Strasse"), wide - 60);
    EXPECT_EQ(f.HoverText(QStringLiteral("Strasse"), 0),
              QStringLiteral("Bürgermeister-Hermann-Schmidt-Straße 12"));
}

// The values of a fitted list are measured once a search, however often its rows are reset, and
// not again when the list is fitted to a new width (12,500 rows of the customer overview would
// cost a letter search again on every fit: bench/bench_customeroverview).
TEST(ColumnFit, AListMeasuresEachValueOnceASearchAndNotAgainOnARefit)
{
    FittedGrid f;
    f.grid.resize(900, 200);
    QCoreApplication::processEvents();
    const int measured = f.grid.MeasuredValues();
    ASSERT_GT(measured, 0);
    for (const int width : {420, 600, 900}) {
        f.grid.resize(width, 200);
        QCoreApplication::processEvents();
        f.grid.repaint();
    }
    EXPECT_EQ(f.grid.MeasuredValues(), measured);

    // A search: the rows go and three come, one by one; two columns give way.
    f.ds.EmptyDataSet();
    for (const char* kunde : {"Ott, Eva", "Brandt, Jo", "Özdemir, Cem"})
        f.ds.AppendRecord({QString::fromUtf8(kunde), QStringLiteral("Am Hang 1"), QStringLiteral("01067")});
    QCoreApplication::processEvents();
    f.grid.repaint();
    EXPECT_EQ(f.grid.MeasuredValues(), measured + 3 * 2);
}
