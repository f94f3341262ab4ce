#pragma once

#include "components/hoverbutton.h"
#include "components/painting.h"
#include "platform/controlbase.h"
#include "platform/datetime.h"
#include "platform/exceptions.h"

#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QTimer;
class TGridControl;

enum TCellType
{
    ctText,
    ctCheckbox,
    ctBlank
};

enum TCheckedState
{
    csUnchecked,
    csChecked,
    csLocked // drawn with the locked picture; checking it needs permission
};

enum TCheckBoxStyle
{
    cbsSTANDARD,
    cbsFLAT,
    cbsDEFAULT // the tile's own pictures
};

// An index outside a list's room.
class ERangeError : public Exception
{
public:
    using Exception::Exception;
};

class TGridCell
{
public:
    TGridCell(TCellType type, const QString& text) : CellType(type), Text(text) {}

    TCellType CellType;
    TCheckedState CheckedState() const { return m_state; }
    // Also remembers the state, unless the tile is handling a click on this cell.
    void SetCheckedState(TCheckedState value);
    // The last state set from outside a click.
    TCheckedState RememberedState() const { return m_remembered; }
    QString Text;
    QString Hint;
    QString UnLockQuery;
    TFontStyles FontStyle;
    TColor FontColor = clBlack;
    void* Data = nullptr;

private:
    friend class TGridControl;
    TCheckedState m_state = csUnchecked;
    TCheckedState m_remembered = csUnchecked;
    bool m_inClick = false;
};

class TGridRow
{
public:
    explicit TGridRow(int colCount) : ColCount(colCount) {}

    // Appends a cell; a row already holding ColCount cells throws ERangeError.
    TGridCell* AddCell(TCellType ACellType, const QString& AText = QString());
    std::vector<std::unique_ptr<TGridCell>> Cells;
    const int ColCount;
    bool GroupState = false;
    bool GroupStateLines = true;
    void* Data = nullptr;
};

struct TGridColumn
{
    QString Caption;
    int Width = 100;
    bool AutoSize = false;
    TAlignment Alignment = taLeftJustify;
    QString Hint;
};

class TGridHeader
{
public:
    TGridColumn* CreateColumn(const QString& ACaption, int AWidth, bool AAutoSize, TAlignment AAlignment,
                              const QString& AHint);
    std::vector<std::unique_ptr<TGridColumn>> Columns;
};

// The small button in a tile's title bar; it blinks while the collection's timer drives it.
class TGridTitleButton : public THoverButton
{
public:
    explicit TGridTitleButton(QWidget* parent = nullptr);

    QString Caption() const { return m_caption; }
    void SetCaption(const QString& value);
    bool AutoSize = true;
    bool BlinkMode = false;
    TColor FontColor = TColor(0x00493E2D);
    TFontStyles FontStyle() const { return m_fontStyle; }
    void SetFontStyle(TFontStyles value);
    TColor StartColor = TColor(0x00FBF4EB), EndColor = TColor(0x00EBCBA0);
    TColor StartSelColor = TColor(0x00FEFCFA), EndSelColor = TColor(0x00F1DABA);
    TColor FrameColor = TColor(0x009A886D);
    // Caption width + 8 when AutoSize, else the current width.
    int GetWidth() const;
    void DoBlinking(bool ABlinkStep);
    bool BlinkStep() const { return m_blinkStep; }
    TColor CurrentTextColor() const;

    TNotifyEvent OnSizeChange;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont buttonFont() const;
    QString m_caption;
    TFontStyles m_fontStyle;
    bool m_blinkStep = false;
};

using TOnCellClick = std::function<void(QObject* Sender, TGridCell* ACell)>;
using TOnLockedCheckboxClick = std::function<bool(TGridCell* ACell)>;
using TGridMouseEvent =
    std::function<void(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)>;

// One tile: a title bar with caption, time, title button, fold triangle and close cross, then a
// header row and rows of text, check-box or blank cells.
class TGridControl : public QWidget
{
public:
    explicit TGridControl(QWidget* parent = nullptr);
    ~TGridControl() override;

    QString Caption() const { return m_caption; }
    void SetCaption(const QString& value);
    TDateTime TimeStamp = NullDate;
    bool ShowTime = true;
    bool Expand() const { return m_expand; }
    void SetExpand(bool value);
    bool BlinkTitleButton = false;
    bool MouseHover = true;
    int RowHeight() const { return m_rowHeight; }
    // Heights below 1 become 18.
    void SetRowHeight(int value);
    TFontStyles HeaderFontStyle;
    TCheckBoxStyle CheckBoxStyle = cbsSTANDARD;
    QPixmap CheckedBitmap, UncheckedBitmap, LockedBitmap;
    TColor TitleStartColor = TColor(0x00F3EBE1), TitleEndColor = TColor(0x00D6BD99);
    TColor TitleTextColor = TColor(0x00654B25), TitleFocusText = clBlack;
    TColor GridHeaderColor = TColor(0x00EADDCA), GridHeaderTextColor = TColor(0x00613B0A);
    TColor GridBackColor = clWhite, GridGroupStateColor = TColor(0x00F5F6EA), GridTextColor = clBlack;
    TColor GridLineColor = TColor(0x00D7BE99), GridHoverColor = TColor(0x00C0F9FF);
    TColor FrameColor = TColor(0x00957544);
    QString SourceID = QStringLiteral("illegal_id");
    int StandortID = -1;
    TGridTitleButton* TitleButton() const { return m_titleButton; }
    TGridHeader& Header() { return m_header; }

    // False when 99 columns exist; widths below 10 become 10.
    bool AddColumn(const QString& ACaption, int AWidth = 100, bool AAutoSize = false,
                   TAlignment AAlignment = taLeftJustify, const QString& AHint = QString());
    TGridRow* AddRow(bool AGroupState = false);
    TGridRow* AddGroupRow() { return AddRow(true); }
    TGridCell* GetCell(int ACol, int ARow) const;
    TGridRow* GetGridRow(int ARow) const;
    int GetColCount() const { return int(m_header.Columns.size()); }
    int GetRowCount() const { return int(m_rows.size()); }
    int GetGridHeight() const;
    TGridCell* MousePosToCell(int X, int Y) const;
    int MousePosToRow(int X, int Y) const;
    TGridColumn* GetCellColumn(const TGridCell* AGridCell) const;
    int GetCellCol(const TGridCell* AGridCell) const;
    int GetCellRow(const TGridCell* AGridCell) const;
    bool GetCellRowCol(const TGridCell* AGridCell, int& ARow, int& ACol) const;
    TGridRow* GetCellGridRow(const TGridCell* AGridCell) const;
    bool CellInGroupState(const TGridCell* AGridCell) const;
    void GroupsCheckedColUpdate(int ACol);
    void GroupsCheckedAllUpdate();
    // A click on a check box, as the mouse gives it.
    void ToggleCell(TGridCell* ACell);
    // The columns' widths for the tile's width.
    void AutoSizeColumns();
    // The widest text of a column: its caption and the texts of its cells, in their fonts.
    int TextWidthOfColumn(int ACol) const;
    // The font a text cell is written in.
    QFont CellFont(const TGridCell& ACell) const;
    // Left and right edge of a column (after AutoSizeColumns), cut at width - 2.
    std::pair<int, int> ColumnEdges(int ACol) const;
    int HoverRow() const { return m_hoverRow; }
    bool TitleHover() const { return m_titleHover; }
    // The caption as the title bar shows it, cut to its free space.
    QString ShownCaption() const;

    TNotifyEvent OnExpandChange, OnExpanded, OnCollapsed, OnGridClick, OnCloseClick, OnTitleButtonClick;
    // Presses and releases in the body (below the title bar).
    TGridMouseEvent OnGridMouseDown, OnGridMouseUp;
    // Every press, release and left click anywhere on the tile, the title bar included.
    TGridMouseEvent OnMouseDown, OnMouseUp;
    TNotifyEvent OnClick;
    TOnCellClick OnCellClick;
    TOnLockedCheckboxClick OnLockedCheckboxClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct TitleLayout
    {
        int freeEnd = 0;
        QRect timeRect;
        QString caption;
    };
    TitleLayout layoutTitle() const;
    void renderTitle(QPainter& p);
    void drawCheckBox(QPainter& p, const QRect& r, const TGridCell& cell);
    void toggleGroupCell(TGridCell* cell, int row, int col);
    void setHoverRow(int row);
    void setCellHint(TGridCell* cell);

    QString m_caption;
    bool m_expand = true;
    int m_rowHeight = 18;
    TGridTitleButton* m_titleButton = nullptr;
    TGridHeader m_header;
    std::vector<std::unique_ptr<TGridRow>> m_rows;
    int m_hoverRow = -1;
    bool m_titleHover = false;
    TGridCell* m_hintCell = nullptr;
};

// The colour set of a tile collection. Every setter fires OnChangeColors.
class TOstraDevGridsColors
{
public:
    TOstraDevGridsColors() { setDefaults(); }

#define QV_GRIDS_COLOR(Name)                                                                                 \
    TColor Name() const                                                                                      \
    {                                                                                                        \
        return m_##Name;                                                                                     \
    }                                                                                                        \
    void Set##Name(TColor value)                                                                             \
    {                                                                                                        \
        m_##Name = value;                                                                                    \
        changed();                                                                                           \
    }
    QV_GRIDS_COLOR(TitleStartColor)
    QV_GRIDS_COLOR(TitleEndColor)
    QV_GRIDS_COLOR(TitleTextColor)
    QV_GRIDS_COLOR(TitleFocusText)
    QV_GRIDS_COLOR(TitleButtonStartColor)
    QV_GRIDS_COLOR(TitleButtonEndColor)
    QV_GRIDS_COLOR(TitleButtonStartSelColor)
    QV_GRIDS_COLOR(TitleButtonEndSelColor)
    QV_GRIDS_COLOR(TitleButtonFrameColor)
    QV_GRIDS_COLOR(GridHeaderColor)
    QV_GRIDS_COLOR(GridHeaderTextColor)
    QV_GRIDS_COLOR(GridBackColor)
    QV_GRIDS_COLOR(GridTextColor)
    QV_GRIDS_COLOR(GridGroupStateColor)
    QV_GRIDS_COLOR(GridLineColor)
    QV_GRIDS_COLOR(GridHoverColor)
    QV_GRIDS_COLOR(FrameColor)
#undef QV_GRIDS_COLOR

    void SetDefaultColors()
    {
        setDefaults();
        changed();
    }
    TNotifyEvent OnChangeColors;

private:
    void setDefaults();
    void changed()
    {
        if (OnChangeColors)
            OnChangeColors(nullptr);
    }
    TColor m_TitleStartColor, m_TitleEndColor, m_TitleTextColor, m_TitleFocusText, m_TitleButtonStartColor,
        m_TitleButtonEndColor, m_TitleButtonStartSelColor, m_TitleButtonEndSelColor, m_TitleButtonFrameColor,
        m_GridHeaderColor, m_GridHeaderTextColor, m_GridBackColor, m_GridTextColor, m_GridGroupStateColor,
        m_GridLineColor, m_GridHoverColor, m_FrameColor;
};

// The three check-box pictures; only 16 x 16 pictures are taken.
class TCheckboxImages
{
public:
    const QPixmap& CheckedBitmap() const { return m_checked; }
    void SetCheckedBitmap(const QPixmap& value) { set(m_checked, value); }
    const QPixmap& UncheckedBitmap() const { return m_unchecked; }
    void SetUncheckedBitmap(const QPixmap& value) { set(m_unchecked, value); }
    const QPixmap& LockedBitmap() const { return m_locked; }
    void SetLockedBitmap(const QPixmap& value) { set(m_locked, value); }

private:
    static void set(QPixmap& target, const QPixmap& value);
    QPixmap m_checked, m_unchecked, m_locked;
};

using TGridOnBeforeClose = std::function<void(TGridControl* AGridControl)>;
using TGridOnCloseQuery = std::function<void(TGridControl* AGridControl, bool& CanClose)>;

// A vertical stack of tiles, newest on top, with a blink timer for their title buttons.
class TOstraDevGridCollection : public QScrollArea
{
public:
    explicit TOstraDevGridCollection(QWidget* parent = nullptr);
    ~TOstraDevGridCollection() override;

    int Space() const { return m_space; }
    void SetSpace(int value);
    int Margin() const { return m_margin; }
    void SetMargin(int value);
    int RowHeight() const { return m_rowHeight; }
    // Heights below 1 become 18.
    void SetRowHeight(int value);
    bool MouseHover = true;
    TFontStyles HeaderFontStyle;
    TCheckBoxStyle CheckBoxStyle = cbsSTANDARD;
    TOstraDevGridsColors& GridsColors() { return m_colors; }
    TCheckboxImages& CheckboxImages() { return m_images; }
    QMenu* PopupMenu = nullptr;

    TGridControl* CreateGrid(const QString& ATitle);
    void ArrangeGrids();
    void UpdateGrids();
    TGridControl* GetGrid(int AIndex) const;
    int GetGridsCount() const { return int(m_grids.size()); }
    // The tile is freed once the running event has returned.
    bool CloseGrid(TGridControl* AGridControl);
    bool ClearGrids();
    void ExpandGrids();
    void CollapseGrids();
    void SetDefaultColors() { m_colors.SetDefaultColors(); }
    // The blink timer's step.
    void BlinkTimer_Timer();
    QTimer* BlinkTimer() const { return m_blinkTimer; }

    TNotifyEvent OnChange, OnGridClick, OnGridExpanded, OnGridCollapsed, OnGridAfterClose, OnTitleButtonClick;
    TGridMouseEvent OnGridMouseDown, OnGridMouseUp;
    TGridOnBeforeClose OnGridBeforeClose;
    TGridOnCloseQuery OnGridCloseQuery;
    TOnCellClick OnCellClick;
    TOnLockedCheckboxClick OnLockedCheckboxClick;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void applyColors();
    void focusCollection();
    std::vector<TGridControl*> m_grids; // oldest first
    QWidget* m_content = nullptr;
    int m_space = 0;
    int m_margin = 0;
    int m_rowHeight = 18;
    TOstraDevGridsColors m_colors;
    TCheckboxImages m_images;
    QTimer* m_blinkTimer = nullptr;
    bool m_blinkStep = false;
    bool m_arranging = false;
    bool m_bulkFolding = false;
};
