#pragma once

// What a list painted into one of its cells, read from the picture of the list.

#include "components/grid/ostradevdbgrid.h"

#include <QImage>

// Whether the text of the data cell (row counted from the top of the list) was drawn in red: bright
// red, or on the selection the darker red that reads there.
inline bool CellTextIsRed(TOstraDevDbGrid& Grid, int Row, int Column)
{
    QImage canvas(Grid.viewport()->size(), QImage::Format_RGB32);
    Grid.viewport()->render(&canvas);
    const QRect cell =
        Grid.CellRect(Grid.GridColOfColumn(Column), Grid.FixedRows() + Row).intersected(canvas.rect());
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x) {
            const QColor c = canvas.pixelColor(x, y);
            if (c.red() > 90 && c.red() > 2 * c.green() && c.red() > 2 * c.blue())
                return true;
        }
    return false;
}
