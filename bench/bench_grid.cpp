// A grid over 50,000 rows must stay fluid: painting one page after the other while scrolling,
// and sorting by a title click (the screen's handler applies the sort text to the dataset).
//
//   build/bench/bench_grid --benchmark_min_time=2s

#include "components/grid/ostradevdbgrid.h"
#include "components/grid/ostradevdbgriddesigner.h"
#include "platform/clientdataset.h"
#include "platform/datetime.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>

#include <benchmark/benchmark.h>

namespace {

// Also the modulus of the Name values: as 7919 shares no factor with 50,000, each row gets a
// different name. A count divisible by 7919 would repeat names, and beyond about 271,000 rows the
// product i * 7919 overflows int.
constexpr int kRows = 50000;

// The dataset, its source, the designer and the grid wired together as a screen would do it.
// Members are built in this order and destroyed in reverse, so the grid goes before the designer
// and source it points to.
struct BigList
{
    TMemTable ds;
    TDataSource src{&ds};
    TOstraDevDbGridDesigner designer;
    TOstraDevDbGrid grid;
    QImage canvas;

    BigList()
    {
        ds.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
        ds.FieldDefs().Add(QStringLiteral("Name"), ftString, 40);
        ds.FieldDefs().Add(QStringLiteral("Vorname"), ftString, 40);
        ds.FieldDefs().Add(QStringLiteral("Ort"), ftString, 40);
        ds.FieldDefs().Add(QStringLiteral("Geburtsdatum"), ftDate);
        ds.FieldDefs().Add(QStringLiteral("Betrag"), ftFloat);
        ds.FieldDefs().Add(QStringLiteral("Aktiv"), ftBoolean);
        ds.CreateDataSet();
        ds.DisableControls();
        const QStringList towns = {QStringLiteral("Leipzig"), QStringLiteral("Dresden"),
                                   QStringLiteral("Görlitz"), QStringLiteral("Bautzen"),
                                   QStringLiteral("Zwickau")};
        // Row 7 gets "Name 05433" (7 * 7919 = 55,433, less 50,000); the padding to five digits
        // makes text order equal numeric order. Days stop at 28, so every month yields a valid
        // date. The five towns leave 10,000 equal keys each when sorting by Ort.
        for (int i = 0; i < kRows; ++i)
            ds.AppendRecord({i + 1,
                             QStringLiteral("Name %1").arg((i * 7919) % kRows, 5, 10, QLatin1Char('0')),
                             QStringLiteral("Vorname %1").arg(i % 977), towns[i % towns.size()],
                             DateTimeToVariant(EncodeDate(1940 + i % 60, 1 + i % 12, 1 + i % 28)),
                             (i % 1000) * 1.25, i % 3 == 0});
        ds.EnableControls();
        ds.First();

        designer.SetOptions(doShowIndices | doShowCheckBoxes | doShowRowColors | doShowActiveRow |
                            doFlatTitles);
        designer.RowColors().SetGridlineColorCells(RGB(153, 190, 215));
        grid.SetDesigner(&designer);
        grid.SetDataSource(&src);
        // This column has no field and takes index 0, so the fields below start at 1: Name is 1,
        // Aktiv is 6.
        TOstraDevColumn* nr = grid.Columns().Add();
        nr->SetDrawStyle(cdsIndexFixed);
        nr->IndexFormat = QStringLiteral("%2.2d");
        nr->SetWidth(50);
        for (const char* name : {"Name", "Vorname", "Ort", "Geburtsdatum", "Betrag", "Aktiv"}) {
            TOstraDevColumn* c = grid.Columns().Add();
            c->SetFieldName(QString::fromUtf8(name));
            c->SetWidth(120);
        }
        grid.Columns()[6]->SetDrawStyle(cdsCheckBox);
        grid.Columns()[1]->SetAutoWidth(true);
        grid.SortByTitleClick = true;
        grid.SetSortLayout(slSymbolAndIndex);
        // The lambda keeps this, so the object must not move once built.
        grid.OnGridSortChange = [this](TOstraDevDbGrid* g) { ds.SetIndexFieldNames(g->SortText()); };
        grid.resize(1000, 700);
        grid.show();
        grid.DoLoaded();
        // Taken after the resize; a later change of the grid's size would need a new canvas.
        canvas = QImage(grid.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    }

    // Renders at once into the image instead of waiting for a paint event, so the cost falls
    // inside the timed iteration.
    void Paint() { grid.viewport()->render(&canvas); }

    // Takes an index into Columns() and clicks the middle of its cell in row 0, the title row.
    // sendEvent delivers each event before it returns.
    void ClickTitle(int column)
    {
        const QPoint pos = grid.CellRect(grid.GridColOfColumn(column), 0).center();
        QWidget* vp = grid.viewport();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(pos), QPointF(vp->mapToGlobal(pos)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(vp, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(pos), QPointF(vp->mapToGlobal(pos)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(vp, &release);
    }
};

BigList& list()
{
    // Never deleted: a static object would be destroyed after main's QApplication, too late for a
    // widget. The benchmarks share it, so position and sort order carry over from one to the next.
    static BigList* l = new BigList;
    return *l;
}

// One page of rows painted per iteration, moving down the whole list and back to the top.
void BM_GridScrollPage(benchmark::State& state)
{
    BigList& l = list();
    QScrollBar* bar = l.grid.verticalScrollBar();
    for (auto _ : state) {
        // Past the end it returns to 0, since setValue would clamp to the maximum and repaint the
        // same page from then on. With maximum 100 and step 30 the values run 0, 30, 60, 90, 0.
        const int next = bar->value() + bar->pageStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        l.Paint();
    }
    state.SetItemsProcessed(state.iterations() * l.grid.VisibleDataRows());
}
BENCHMARK(BM_GridScrollPage)->Unit(benchmark::kMillisecond);

// The current record moves a page down (keyboard), the grid follows and repaints.
void BM_GridPageDownKey(benchmark::State& state)
{
    BigList& l = list();
    for (auto _ : state) {
        // Back to the top before the last page, where the key could no longer move a full page.
        if (l.ds.RecNo() >= kRows - l.grid.VisibleDataRows())
            l.ds.First();
        QKeyEvent key(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
        QCoreApplication::sendEvent(&l.grid, &key);
        l.Paint();
    }
}
BENCHMARK(BM_GridPageDownKey)->Unit(benchmark::kMillisecond);

// A title click sorts the 50,000 rows through the screen's handler and paints the first page.
void BM_GridSortByTitleClick(benchmark::State& state)
{
    BigList& l = list();
    // Name, Ort, Betrag, Geburtsdatum, Vorname: each click sorts by another column than the one
    // before.
    const int columns[] = {1, 3, 5, 4, 2};
    int i = 0;
    for (auto _ : state) {
        l.ClickTitle(columns[i++ % 5]);
        l.Paint();
    }
    state.counters["rows"] = kRows;
}
BENCHMARK(BM_GridSortByTitleClick)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Must precede the QApplication, which picks its platform plugin when constructed; a value
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
