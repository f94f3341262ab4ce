/*
 * Declares the look that several grids share: a set of option flags and a set of row colours, held
 * by a designer object that knows its grids. The colours report a change through a callback, which
 * the designer binds to its own update of the grids. Callers therefore edit colours in place
 * through RowColors and need no extra step to refresh the grids.
 */
#pragma once

#include "platform/colors.h"

#include <QFlags>
#include <QObject>

#include <functional>
#include <vector>

class TOstraDevDbGrid;

// Each value is a separate bit, so options combine with | and are tested with &; the designer's
// default of doShowIndices and doShowCheckBoxes is 0x2 | 0x4 = 0x6.
enum TOstraDevDbGridDesignerOption
{
    doShowBitmaps = 0x1,
    doShowIndices = 0x2,
    doShowCheckBoxes = 0x4,
    doFlatCheckBoxes = 0x8,
    doShowRowColors = 0x10,
    doShowActiveRow = 0x20,
    doFlatTitles = 0x40,
};
Q_DECLARE_FLAGS(TOstraDevDbGridDesignerOptions, TOstraDevDbGridDesignerOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TOstraDevDbGridDesignerOptions)

// The colours a designer gives its grids; every change that alters a value calls the handler.
class TOstraDevRowColors
{
public:
    // Without a handler the object is a plain colour set, usable as a source for Assign.
    explicit TOstraDevRowColors(std::function<void()> onChange = {}) : m_onChange(std::move(onChange)) {}
    // A copy would carry a handler bound to another owner; Assign transfers the colours alone.
    TOstraDevRowColors(const TOstraDevRowColors&) = delete;
    TOstraDevRowColors& operator=(const TOstraDevRowColors&) = delete;

    // Copies all colours and notifies once.
    void Assign(const TOstraDevRowColors& source);

// Builds a getter and a setter for a member: QV_ROW_COLOR(OddRowColor) yields OddRowColor() and
// SetOddRowColor(c), both working on m_OddRowColor. A new colour needs its member, its line here
// and its line in Assign.
#define QV_ROW_COLOR(name)                                                                                   \
    TColor name() const                                                                                      \
    {                                                                                                        \
        return m_##name;                                                                                     \
    }                                                                                                        \
    void Set##name(TColor c)                                                                                 \
    {                                                                                                        \
        set(m_##name, c);                                                                                    \
    }

    QV_ROW_COLOR(ActiveCellColor)
    QV_ROW_COLOR(ActiveCellTextColor)
    QV_ROW_COLOR(ActiveRowColor)
    QV_ROW_COLOR(ActiveRowTextColor)
    QV_ROW_COLOR(EditCellColor)
    QV_ROW_COLOR(EditCellTextColor)
    QV_ROW_COLOR(EvenRowColor)
    QV_ROW_COLOR(EvenRowTextColor)
    QV_ROW_COLOR(FixedCellColor)
    QV_ROW_COLOR(FixedCellTextColor)
    QV_ROW_COLOR(OddRowColor)
    QV_ROW_COLOR(OddRowTextColor)
    QV_ROW_COLOR(GridlineColorFixed)
    QV_ROW_COLOR(GridlineColorCells)
#undef QV_ROW_COLOR

private:
    // Storing an equal value does nothing, so the grids are not updated for it.
    void set(TColor& member, TColor value)
    {
        if (member == value)
            return;
        member = value;
        if (m_onChange)
            m_onChange();
    }

    std::function<void()> m_onChange;
    TColor m_ActiveCellColor = clHighlight;
    TColor m_ActiveCellTextColor = clHighlightText;
    TColor m_ActiveRowColor = clHighlight;
    TColor m_ActiveRowTextColor = clHighlightText;
    TColor m_EditCellColor = clWindow;
    TColor m_EditCellTextColor = clWindowText;
    TColor m_EvenRowColor = TColor(0x0076DEFC);
    TColor m_EvenRowTextColor = clWindowText;
    TColor m_FixedCellColor = clBtnFace;
    TColor m_FixedCellTextColor = clBtnText;
    TColor m_OddRowColor = TColor(0x00D7D4D1);
    TColor m_OddRowTextColor = clWindowText;
    // These two defaults are the same values GridlineFrames compares with; while both stand, the
    // grid draws no extra frames.
    TColor m_GridlineColorFixed = clBlack;
    TColor m_GridlineColorCells = clSilver;
};

// Gives many grids one look; each grid that names it is laid out again when the look changes.
class TOstraDevDbGridDesigner : public QObject
{
    Q_OBJECT

public:
    explicit TOstraDevDbGridDesigner(QObject* owner = nullptr);
    ~TOstraDevDbGridDesigner() override;

    TOstraDevDbGridDesignerOptions Options() const { return m_options; }
    void SetOptions(TOstraDevDbGridDesignerOptions options);
    TOstraDevRowColors& RowColors() { return m_rowColors; }
    const TOstraDevRowColors& RowColors() const { return m_rowColors; }
    void SetRowColors(const TOstraDevRowColors& colors) { m_rowColors.Assign(colors); }

    int Count() const { return int(m_grids.size()); }
    // Returns null for an index outside 0 to Count() - 1.
    TOstraDevDbGrid* GetGrid(int Index) const;

    // A grid registers / leaves (the grid's Designer setter calls these).
    void FreeNotification(QObject* AComponent);
    void RemoveFreeNotification(QObject* AComponent);

    // Called after the grids have been told, and also when a grid registers or leaves.
    std::function<void(TOstraDevDbGridDesigner* Sender)> OnDesignChange;

protected:
    virtual void DesignChanged();

private:
    void applyToGrids();

    TOstraDevDbGridDesignerOptions m_options = doShowIndices | doShowCheckBoxes;
    TOstraDevRowColors m_rowColors;
    // In order of registration and not owned; a grid has to leave before it is destroyed, or a
    // dangling pointer stays here.
    std::vector<TOstraDevDbGrid*> m_grids;
};
