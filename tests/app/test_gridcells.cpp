// The guard's look at the cells of the program's own grid: a value the grid cuts without „…“ is
// named, one cut with „…“ and its whole value on a hover, or shown whole, is not.
#include "components/grid/ostradevdbgrid.h"
#include "platform/clientdataset.h"
#include "platform/datasource.h"
#include "textfitguard.h"

#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

TEST(GridCellsGuard, NamesAValueTheGridCutsWithoutAnEllipsis)
{
    TMemTable ds;
    ds.FieldDefs().Add(QStringLiteral("Name"), ftString, 60);
    ds.FieldDefs().Add(QStringLiteral("Strasse"), ftString, 60);
    ds.FieldDefs().Add(QStringLiteral("Ort"), ftString, 60);
    ds.CreateDataSet();
    const QString name = QStringLiteral("Müller-Lüdenscheidt, Anna-Katharina");
    const QString street = QStringLiteral("Bürgermeister-Hermann-Schmidt-Straße 12");
    // A Windows-1252 "oe" read as Latin-1: Qt's plain measure stops at it, the grid paints on.
    const QString place = QStringLiteral("C\u009Cur-sur-Loire, Saint-Étienne-de-Montluc");
    ds.AppendRecord({name, street, QStringLiteral("Berlin")});
    ds.AppendRecord({QStringLiteral("Ott"), QStringLiteral("Am Hang 1"), place});
    ds.First();
    TDataSource src(&ds);
    QWidget screen;
    screen.resize(500, 200);
    auto* grid = new TOstraDevDbGrid(&screen);
    grid->setObjectName(QStringLiteral("Kunden"));
    grid->setGeometry(0, 0, 500, 200);
    grid->SetDataSource(&src);
    screen.show();
    grid->DoLoaded();
    grid->Columns().Clear();
    grid->Columns().Add(QStringLiteral("Name"), QString(), 120)->SetTextEllipsis(true);
    grid->Columns().Add(QStringLiteral("Strasse"), QString(), 120);
    grid->Columns().Add(QStringLiteral("Ort"), QString(), 120);
    QCoreApplication::processEvents();

    EXPECT_EQ(
        listfit::gridCells(grid),
        (QStringList{QStringLiteral("Kunden (TOstraDevDbGrid) schneidet „%1“ ab, ohne „…“").arg(street),
                     QStringLiteral("Kunden (TOstraDevDbGrid) schneidet „%1“ ab, ohne „…“").arg(place)}));

    // Wide enough, or cut with „…“ and the whole value on a hover: nothing to name.
    grid->Columns()[1]->SetTextEllipsis(true);
    grid->Columns()[2]->SetWidth(400);
    QCoreApplication::processEvents();
    EXPECT_EQ(listfit::gridCells(grid), QStringList());
}
