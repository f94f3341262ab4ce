#pragma once

// A list the front desk works in, holding rows of real length at the main window's first size:
// it fits its frame without scrolling sideways, and each value either shows whole or ends in an
// ellipsis with the whole value one hover away.

#include "components/grid/ostradevdbgrid.h"
#include "components/grid/ostradevdbgridmodel.h"
#include "platform/screenfit.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QHelpEvent>
#include <QScrollBar>
#include <QStringList>
#include <QToolTip>
#include <QtCore/qtestsupport_core.h>

#include <algorithm>

// The tooltip that a rest of the pointer over a shown data cell brings up (model row, index in
// Columns); empty without one.
inline QString HoverTextOf(TOstraDevDbGrid& grid, int row, int column)
{
    // A hidden tip fades out first: the next one is asked for once it is gone.
    QToolTip::hideText();
    (void)QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000);
    const QRect cell = grid.CellRect(grid.GridColOfColumn(column), grid.FixedRows() + row - grid.TopRow());
    QHelpEvent help(QEvent::ToolTip, cell.center(), grid.viewport()->mapToGlobal(cell.center()));
    QCoreApplication::sendEvent(grid.viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// What keeps a shown list from fitting its frame: a sideways scroll bar, a column (title
// included) outside the list, a value cut without an ellipsis or without its whole text as the
// hint. Values are measured in bold, as a row may be painted.
inline QStringList ListFitFaults(TOstraDevDbGrid& grid)
{
    QStringList faults;
    const QString name = grid.objectName();
    if (const int over = grid.horizontalScrollBar()->maximum(); over > 0)
        faults << QStringLiteral("%1 wird um %2 px seitwärts gescrollt").arg(name).arg(over);
    QFont bold = grid.font();
    bold.setBold(true);
    const QFontMetrics titles(grid.TitleFont());
    const int rows = std::min(grid.Model()->rowCount() - grid.TopRow(), grid.VisibleDataRows());
    for (int i = 0; i < grid.Columns().Count(); ++i) {
        const TOstraDevColumn& column = *grid.Columns()[i];
        if (!column.Visible())
            continue;
        const QRect title = grid.CellRect(grid.GridColOfColumn(i), 0);
        const QString caption = column.TitleCaption();
        if (title.left() < 0 || title.right() > grid.viewport()->width() - 1)
            faults << QStringLiteral("%1: Spalte „%2“ liegt außerhalb der Liste (%3 bis %4 von %5 px)")
                          .arg(name, caption)
                          .arg(title.left())
                          .arg(title.right())
                          .arg(grid.viewport()->width());
        const QRect symbol = grid.SortSymbolRect(column, title);
        if (titles.horizontalAdvance(caption) >
            (symbol.isEmpty() ? title.right() + 1 : symbol.left()) - title.left() - 2)
            faults << QStringLiteral("%1: Titel „%2“ abgeschnitten").arg(name, caption);
        for (int row = grid.TopRow(); row < grid.TopRow() + rows; ++row) {
            const TGridCellPaint cell = grid.CellPaint(row, i);
            if (cell.CellKind != TGridCellPaint::Text || ShownTextWidth(bold, ShownLine(cell.CellText)) <=
                                                             TOstraDevDbGrid::CellTextRoom(title.width()))
                continue;
            if (!column.TextEllipsis())
                faults << QStringLiteral("%1: „%2“ in „%3“ abgeschnitten ohne „…“")
                              .arg(name, cell.CellText, caption);
            else if (const QString hint = HoverTextOf(grid, row, i); hint != cell.CellText)
                faults << QStringLiteral("%1: „%2“ in „%3“ zeigt als Hinweis „%4“")
                              .arg(name, cell.CellText, caption, hint);
        }
    }
    return faults;
}
