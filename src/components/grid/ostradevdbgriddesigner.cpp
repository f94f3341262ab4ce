/*
 * Spreads one set of options and row colours over the registered grids. A changed option, or a
 * colour change reported by the colours' handler, ends in applyToGrids, which calls
 * DesignerChanged on each grid and then announces the change through DesignChanged. Grids enter
 * and leave through the two notification methods, which announce it too.
 */
#include "components/grid/ostradevdbgriddesigner.h"

#include "components/grid/ostradevdbgrid.h"

#include <algorithm>

void TOstraDevRowColors::Assign(const TOstraDevRowColors& source)
{
    // Copies without comparing, so the handler runs even when both sets are equal; the source's
    // handler is not taken over.
    m_ActiveCellColor = source.m_ActiveCellColor;
    m_ActiveCellTextColor = source.m_ActiveCellTextColor;
    m_ActiveRowColor = source.m_ActiveRowColor;
    m_ActiveRowTextColor = source.m_ActiveRowTextColor;
    m_EditCellColor = source.m_EditCellColor;
    m_EditCellTextColor = source.m_EditCellTextColor;
    m_EvenRowColor = source.m_EvenRowColor;
    m_EvenRowTextColor = source.m_EvenRowTextColor;
    m_FixedCellColor = source.m_FixedCellColor;
    m_FixedCellTextColor = source.m_FixedCellTextColor;
    m_OddRowColor = source.m_OddRowColor;
    m_OddRowTextColor = source.m_OddRowTextColor;
    m_GridlineColorFixed = source.m_GridlineColorFixed;
    m_GridlineColorCells = source.m_GridlineColorCells;
    if (m_onChange)
        m_onChange();
}

TOstraDevDbGridDesigner::TOstraDevDbGridDesigner(QObject* owner)
    : QObject(owner), m_rowColors([this] { applyToGrids(); })
{
}

TOstraDevDbGridDesigner::~TOstraDevDbGridDesigner()
{
    // The grids must not keep a reference to a designer that is gone.
    const std::vector<TOstraDevDbGrid*> grids = std::move(m_grids);
    // Emptied before the calls below, so a grid that leaves in response does not alter the list
    // being walked.
    m_grids.clear();
    for (TOstraDevDbGrid* grid : grids)
        grid->DesignerDestroyed(this);
}

void TOstraDevDbGridDesigner::SetOptions(TOstraDevDbGridDesignerOptions options)
{
    if (options == m_options)
        return;
    m_options = options;
    applyToGrids();
}

TOstraDevDbGrid* TOstraDevDbGridDesigner::GetGrid(int Index) const
{
    return Index >= 0 && Index < Count() ? m_grids[size_t(Index)] : nullptr;
}

void TOstraDevDbGridDesigner::FreeNotification(QObject* AComponent)
{
    auto* grid = qobject_cast<TOstraDevDbGrid*>(AComponent);
    // A second registration is ignored, which keeps one entry per grid.
    if (!grid || std::find(m_grids.begin(), m_grids.end(), grid) != m_grids.end())
        return;
    m_grids.push_back(grid);
    grid->DesignerChanged(this);
    DesignChanged();
}

void TOstraDevDbGridDesigner::RemoveFreeNotification(QObject* AComponent)
{
    // The cast succeeds while the object is still a grid, so a grid must leave before its own
    // destructor has finished.
    auto* grid = qobject_cast<TOstraDevDbGrid*>(AComponent);
    if (!grid)
        return;
    m_grids.erase(std::remove(m_grids.begin(), m_grids.end(), grid), m_grids.end());
    DesignChanged();
}

void TOstraDevDbGridDesigner::DesignChanged()
{
    if (OnDesignChange)
        OnDesignChange(this);
}

void TOstraDevDbGridDesigner::applyToGrids()
{
    // Walks a copy, because a grid that registers or leaves during the call would invalidate
    // iterators into m_grids.
    const std::vector<TOstraDevDbGrid*> grids = m_grids;
    for (TOstraDevDbGrid* grid : grids)
        grid->DesignerChanged(this);
    DesignChanged();
}
