/*
 * Supplies a visible grid over an in-memory table of three customers, with helpers to find cells
 * and send mouse input. Records reach the grid from ds through src. A test turns a field or cell
 * into a point and passes it to Click or DoubleClick, which go through Send; delivery is
 * synchronous, so results can be checked right after the call.
 */
#pragma once

#include "components/grid/ostradevdbgrid.h"
#include "platform/clientdataset.h"
#include "platform/datasource.h"
#include "support/printers.h"

#include <QCoreApplication>
#include <QMouseEvent>

// A small customer list shown in a grid.
struct GridFixture
{
    // The order matters: src takes the address of ds, and destruction in reverse removes the grid
    // before the data it shows.
    TMemTable ds;
    TDataSource src{&ds};
    TOstraDevDbGrid grid;

    GridFixture()
    {
        ds.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
        ds.FieldDefs().Add(QStringLiteral("Name"), ftString, 40);
        ds.FieldDefs().Add(QStringLiteral("Vorname"), ftString, 40);
        ds.FieldDefs().Add(QStringLiteral("Aktiv"), ftBoolean);
        ds.FieldDefs().Add(QStringLiteral("Kz"), ftString, 5);
        ds.CreateDataSet();
        ds.AppendRecord({1, QStringLiteral("Mayer"), QStringLiteral("Anna"), true, QStringLiteral("J")});
        ds.AppendRecord({2, QStringLiteral("Schulz"), QStringLiteral("Bernd"), false, QStringLiteral("N")});
        // A null Aktiv and an empty Kz let tests tell a missing value from false and "N".
        ds.AppendRecord({3, QStringLiteral("Özdemir"), QStringLiteral("Cem"), QVariant(), QString()});
        ds.First();
        grid.resize(480, 240);
        grid.SetDataSource(&src);
        grid.show();
        grid.DoLoaded();
    }

    // The Columns index of the column showing a field.
    int ColumnOf(const QString& field)
    {
        for (int i = 0; i < grid.Columns().Count(); ++i)
            if (grid.Columns()[i]->FieldName() == field)
                return i;
        return -1;
    }
    // The field must have a column, because the result of ColumnOf is used as the index directly.
    TOstraDevColumn* Column(const QString& field) { return grid.Columns()[ColumnOf(field)]; }

    QPoint CellCenter(int gridCol, int gridRow) { return grid.CellRect(gridCol, gridRow).center(); }
    QPoint TitleOf(const QString& field) { return CellCenter(grid.GridColOfColumn(ColumnOf(field)), 0); }

    void Send(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers mods = {})
    {
        QWidget* vp = grid.viewport();
        // Qt reports the buttons held after the event, so a release no longer includes its own
        // button.
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent e(type, QPointF(pos), QPointF(vp->mapToGlobal(pos)), button, held, mods);
        QCoreApplication::sendEvent(vp, &e);
    }
    void Click(QPoint pos, Qt::KeyboardModifiers mods = {}, Qt::MouseButton button = Qt::LeftButton)
    {
        Send(QEvent::MouseButtonPress, pos, button, mods);
        Send(QEvent::MouseButtonRelease, pos, button, mods);
    }
    void DoubleClick(QPoint pos)
    {
        // Follows Qt's own sequence, in which the second press arrives as MouseButtonDblClick.
        Click(pos);
        Send(QEvent::MouseButtonDblClick, pos, Qt::LeftButton);
        Send(QEvent::MouseButtonRelease, pos, Qt::LeftButton);
    }
};
