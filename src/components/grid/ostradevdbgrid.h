#pragma once

#include "components/grid/ostradevinplaceedit.h"
#include "components/imagelist.h"
#include "platform/colors.h"
#include "platform/controlbase.h"
#include "platform/datasource.h"

#include <QAbstractScrollArea>
#include <QFlags>
#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QMenu;
class TDataSetModel;
class TOstraDevDbGrid;
class TOstraDevDbGridColumns;
class TOstraDevDbGridDesigner;
class TOstraDevDbGridModel;

enum TScrollStyle
{
    ssNone,
    ssHorizontal,
    ssVertical,
    ssBoth
};
enum TOstraColumnDrawStyle
{
    cdsDefault,
    cdsCheckBox,
    cdsListImage,
    cdsIndex,
    cdsIndexFixed
};
enum TOstraDevSorting
{
    ssNoSorting,
    ssAscending,
    ssDescending,
    ssUnsorted
};
enum TOstraDevSortLayout
{
    slHidden,
    slSymbolOnly,
    slSymbolAndIndex
};
enum TGridBorderStyle
{
    bsNone,
    bsSingle
};

enum TOstraDevDbGridTitleOption
{
    dgTitleButtons = 0x1,
    dgTitleEllipsis = 0x2,
    dgTitleNameHints = 0x4,
    dgTitleSortHints = 0x8,
    dgTitleDescHints = 0x10,
};
Q_DECLARE_FLAGS(TOstraDevDbGridTitleOptions, TOstraDevDbGridTitleOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TOstraDevDbGridTitleOptions)

enum TDBGridOption
{
    dgEditing = 0x1,
    dgAlwaysShowEditor = 0x2,
    dgTitles = 0x4,
    dgIndicator = 0x8,
    dgColumnResize = 0x10,
    dgColLines = 0x20,
    dgRowLines = 0x40,
    dgTabs = 0x80,
    dgRowSelect = 0x100,
    dgAlwaysShowSelection = 0x200,
    dgConfirmDelete = 0x400,
    dgCancelOnExit = 0x800,
    dgMultiSelect = 0x1000,
};
Q_DECLARE_FLAGS(TDBGridOptions, TDBGridOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TDBGridOptions)

enum TOstraDevDbGridExportFormat
{
    efCSV = 0x1,
    efHTML = 0x2
};
Q_DECLARE_FLAGS(TOstraDevDbGridExportFormats, TOstraDevDbGridExportFormat)
Q_DECLARE_OPERATORS_FOR_FLAGS(TOstraDevDbGridExportFormats)

enum TGridDrawStateFlag
{
    gdSelected = 0x1,
    gdFocused = 0x2,
    gdFixed = 0x4
};
Q_DECLARE_FLAGS(TGridDrawState, TGridDrawStateFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TGridDrawState)

// A cell in grid coordinates: column 0 is the indicator and row 0 the title row when shown.
struct TGridCoord
{
    int X = -1;
    int Y = -1;
    bool operator==(const TGridCoord&) const = default;
};

class TOstraDevDbGridExportOptions
{
public:
    QString ExportDialogTitle;
    TOstraDevDbGridExportFormats ExportFileFormats;
};

// One column of the grid: a field shown as text, check box, picture or record number, with
// its sort state and rank.
class TOstraDevColumn
{
public:
    explicit TOstraDevColumn(TOstraDevDbGridColumns* collection = nullptr);
    TOstraDevColumn(const TOstraDevColumn&) = delete;
    TOstraDevColumn& operator=(const TOstraDevColumn&) = delete;

    TOstraDevDbGridColumns* Collection() const { return m_collection; }
    TOstraDevDbGrid* Grid() const;
    int Index() const;

    QString FieldName() const { return m_fieldName; }
    void SetFieldName(const QString& name);
    TField* Field() const;

    // The title caption falls back to the field's label.
    QString TitleCaption() const;
    void SetTitleCaption(const QString& caption);
    Qt::Alignment TitleAlignment() const { return m_titleAlignment; }
    void SetTitleAlignment(Qt::Alignment a);
    // Numbers are right-aligned unless an alignment was set.
    Qt::Alignment Alignment() const;
    void SetAlignment(Qt::Alignment a);

    bool Visible() const { return m_visible; }
    void SetVisible(bool on);
    int Width() const { return m_width; }
    void SetWidth(int width);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool on);
    QStringList PickList;
    // The in-place editor offers a drop-down: a lookup field offers the result texts of its
    // lookup data set's rows (as that set is filtered) and a choice writes the row's keys; any
    // other field offers the pick list and still takes a typed text.
    bool HasDropDown() const;
    // What the drop-down offers now.
    QStringList DropDownItems() const;

    TOstraColumnDrawStyle DrawStyle() const { return m_drawStyle; }
    void SetDrawStyle(TOstraColumnDrawStyle style);
    QString ValueChecked() const { return m_valueChecked; }
    void SetValueChecked(const QString& value);
    QString ValueUnchecked() const { return m_valueUnchecked; }
    void SetValueUnchecked(const QString& value);
    TImageList* ImageList() const { return m_imageList; }
    void SetImageList(TImageList* list);
    QString IndexFormat;
    bool TextEllipsis() const { return m_textEllipsis; }
    void SetTextEllipsis(bool on);
    bool AutoWidth() const { return m_autoWidth; }
    void SetAutoWidth(bool on);
    QString Description;

    TOstraDevSorting SortState() const { return m_sortState; }
    void SetSortState(TOstraDevSorting state);
    int SortIndex() const { return m_sortIndex; }
    void SetSortIndex(int index);
    // Data fields (and columns without a field) can be sorted; record numbers cannot.
    bool CanBeSorted() const;

    // The state the current record's field gives / writes it.
    TCheckBoxState CheckBoxState() const;
    void SetCheckBoxState(TCheckBoxState state);
    // The state a stored value gives (NULL is grayed).
    TCheckBoxState CheckBoxStateOf(const QVariant& value, const TField* field) const;
    void CheckBoxToggle();
    bool IsCheckBox() const;
    bool IsRowIndex() const;
    bool IsListImage() const;
    // Index of the current record's picture; false without a valid one.
    bool GetImageIndex(int& AIndex) const;
    // The same for a display text.
    bool ImageIndexOf(const QString& displayText, int& AIndex) const;
    // The record number in IndexFormat ("%2.2d" gives 01).
    QString FormatIndex(int recNo) const;

    void RestoreDefaults();
    void Assign(const TOstraDevColumn& source);

private:
    friend class TOstraDevDbGridColumns;
    friend class TOstraDevDbGrid;
    void changed(bool layout);

    TOstraDevDbGridColumns* m_collection;
    QString m_fieldName;
    QString m_titleCaption;
    Qt::Alignment m_titleAlignment = Qt::AlignLeft;
    Qt::Alignment m_alignment;
    bool m_alignmentSet = false;
    bool m_visible = true;
    int m_width = 64;
    int m_storedWidth = 64;
    // The user sized the column at its title: a fitted grid keeps that width.
    bool m_sizedByUser = false;
    bool m_readOnly = false;
    TOstraColumnDrawStyle m_drawStyle = cdsDefault;
    QString m_valueChecked;
    QString m_valueUnchecked;
    QPointer<TImageList> m_imageList;
    bool m_textEllipsis = false;
    bool m_autoWidth = false;
    TOstraDevSorting m_sortState = ssUnsorted;
    int m_sortIndex = -1;
};

enum TDBGridColumnsState
{
    csDefault,
    csCustomized
};

// The grid's columns; persistent once a column is added by hand.
class TOstraDevDbGridColumns
{
public:
    explicit TOstraDevDbGridColumns(TOstraDevDbGrid* grid) : m_grid(grid) {}
    TOstraDevDbGridColumns(const TOstraDevDbGridColumns&) = delete;
    TOstraDevDbGridColumns& operator=(const TOstraDevDbGridColumns&) = delete;

    TOstraDevDbGrid* Grid() const { return m_grid; }
    int Count() const { return int(m_items.size()); }
    TOstraDevColumn* Items(int i) const { return m_items[size_t(i)].get(); }
    TOstraDevColumn* operator[](int i) const { return Items(i); }
    // Adds a persistent column.
    TOstraDevColumn* Add();
    // Adds a persistent column of a field; an empty title keeps the field's, a width of 0 the
    // default width.
    TOstraDevColumn* Add(const QString& FieldName, const QString& Title = QString(), int Width = 0);
    // Assigns `column` to the item at i.
    void SetItem(int i, const TOstraDevColumn& column);
    void Delete(int i);
    void Clear();
    // Moves the column at `from` to position `to`.
    void Move(int from, int to);
    TDBGridColumnsState State() const { return m_state; }
    int IndexOf(const TOstraDevColumn* column) const;

private:
    friend class TOstraDevDbGrid;
    TOstraDevDbGrid* m_grid;
    std::vector<std::unique_ptr<TOstraDevColumn>> m_items;
    TDBGridColumnsState m_state = csDefault;
};

// What the painting of a data cell draws; tests check it instead of pixels.
struct TGridCellPaint
{
    enum Kind
    {
        Text,
        CheckBox,
        Image
    };
    Kind CellKind = Text;
    QString CellText;
    TCheckBoxState Check = cbGrayed;
    int ImageIndex = -1;
    TColor Background = clWindow;
    TColor Foreground = clWindowText;
    bool FixedLook = false;
};

// The canvas state of the cell being painted; OnDrawColumnCell handlers change its colours
// and call DefaultDrawColumnCell.
struct TGridCanvas
{
    QPainter* Painter = nullptr;
    TColor BrushColor = clWindow;
    TColor FontColor = clWindowText;
    QFont Font;
};

// The data-aware grid of the program's lists.
class TOstraDevDbGrid : public QAbstractScrollArea, public TLoadable
{
    Q_OBJECT

public:
    explicit TOstraDevDbGrid(QWidget* parent = nullptr);
    ~TOstraDevDbGrid() override;

    // --- data ---
    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const;
    // The grid's model: one column per grid column over the dataset adapter.
    TOstraDevDbGridModel* Model() const { return m_model; }
    TDataSetModel* SourceModel() const { return m_sourceModel; }

    TOstraDevDbGridColumns& Columns() { return m_columns; }
    const TOstraDevDbGridColumns& Columns() const { return m_columns; }
    // Index in Columns of the selected column, -1 without one.
    int SelectedIndex() const { return m_selectedIndex; }
    void SetSelectedIndex(int index);
    TOstraDevColumn* SelectedColumn() const;
    TField* SelectedField() const;

    // --- base grid look ---
    TDBGridOptions Options() const { return m_options; }
    void SetOptions(TDBGridOptions options);
    TColor Color = clWindow;
    TColor FixedColor = clBtnFace;
    TColor FontColor = clWindowText;
    TColor TitleFontColor = clWindowText;
    QFont TitleFont() const { return m_titleFont; }
    void SetTitleFont(const QFont& font);
    TGridBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TGridBorderStyle style);
    int DefaultRowHeight() const;
    int TitleRowHeight() const;
    static constexpr int IndicatorWidth = 11;
    // How far a text colour of a selected row stands apart from the selection at least (the
    // usual measure for text that reads).
    static constexpr double SelectionTextContrast = 4.5;

    // --- own properties ---
    bool DefaultDrawing() const { return m_defaultDrawing; }
    void SetDefaultDrawing(bool on);
    TScrollStyle AlwaysScroll() const { return m_alwaysScroll; }
    void SetAlwaysScroll(TScrollStyle style);
    TOstraDevDbGridDesigner* Designer() const { return m_designer; }
    void SetDesigner(TOstraDevDbGridDesigner* designer);
    TOstraDevDbGridExportOptions& ExportOptions() { return m_exportOptions; }
    void SetExportOptions(const TOstraDevDbGridExportOptions& options) { m_exportOptions = options; }
    bool ExtDblClicks = true;
    bool SortByTitleClick = false;
    TOstraDevSortLayout SortLayout() const { return m_sortLayout; }
    void SetSortLayout(TOstraDevSortLayout layout);
    bool SortExclusive() const { return m_sortExclusive; }
    void SetSortExclusive(bool on);
    bool TopLeftMenuEnabled() const { return m_topLeftMenuEnabled; }
    void SetTopLeftMenuEnabled(bool on);
    QString TopLeftMenuLabelExporting;
    QString TopLeftMenuLabelSorting;
    QString TopLeftMenuLabelUser1;
    QString TopLeftMenuLabelUser2;
    QString TopLeftMenuLabelUser3;
    TOstraDevDbGridTitleOptions TitleOptions() const { return m_titleOptions; }
    void SetTitleOptions(TOstraDevDbGridTitleOptions options);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool on) { m_readOnly = on; }
    // The columns are fitted into the grid's width (FitColumnWidths): columns that end long texts
    // in an ellipsis give way, down to their titles, each as wide as its widest value when there
    // is room; the others keep their widths, the auto-width column takes the rest. A column the
    // user sized at its title keeps that width. A cut value is shown whole as the cell's hint.
    bool FitColumnsToWidth() const { return m_fitColumns; }
    void SetFitColumnsToWidth(bool on);
    // A column wide enough for its title and for each of Texts as painted (ShownLine), also in
    // bold, with the margins the grid keeps around them.
    int ColumnWidthFor(const TOstraDevColumn& Column, const QStringList& Texts) const;
    // The room for a value's text in a cell of a column Width pixels wide: 2 pixels left, 1 right.
    static int CellTextRoom(int Width) { return Width - 3; }
    // How many values the fitting has measured since the grid was made: each value once a search,
    // none for a list fitted again to a new width.
    int MeasuredValues() const { return m_measuredValues; }
    // The room of a column for its title (and sort symbol).
    int TitleWidthFor(const TOstraDevColumn& Column) const;
    // The whole text of a data cell (model row, index in Columns) that its column ends in an
    // ellipsis because it is too narrow; empty for a cell that shows its whole text.
    QString CellHint(int row, int column);

    // --- sorting ---
    int SortCount() const { return int(m_sortList.size()); }
    QString SortText() const { return m_sortList.join(QLatin1Char(',')); }
    QString GetSortItem(int Index) const;
    void SetColumnSort(TOstraDevColumn* Column, TOstraDevSorting State, int Rank, bool KeepOthers);
    // The SQL with its ORDER BY replaced by the sort list; empty on failure.
    QString SortedSQL(const QString& SQL) const;

    // --- export ---
    bool Exporting() const { return m_exporting; }
    void ExportToFile(TOstraDevDbGridExportFormats DefaultFormat, const QString& FileName);
    void WriteToCSVString(QString& CSVString);
    void WriteToHTMLString(QString& HTMLString);
    // The text a cell exports: the record number for number columns, else the display text.
    QString GetExportCellText(const TOstraDevColumn& column) const;

    // --- top-left menu ---
    virtual void ShowTopLeftMenu();
    // The menu ShowTopLeftMenu pops up (entries wired to their actions).
    std::unique_ptr<QMenu> BuildTopLeftMenu();

    // --- painting ---
    void DefaultDrawColumnCell(const QRect& Rect, int DataCol, TOstraDevColumn* Column, TGridDrawState State);
    TGridCanvas& Canvas() { return m_canvas; }
    // The model row being painted (the record a draw handler is asked about).
    int DrawRow() const { return m_drawRow; }
    // A field's value in the record being painted (the dataset's current record stays put).
    QVariant DrawFieldValue(const QString& fieldName) const;
    // What a data cell paints; row is the model row, column an index in Columns.
    TGridCellPaint CellPaint(int row, int column);
    // Colours of fixed cells: text, background and their middle.
    void FixedCellColors(TColor& text, TColor& background, TColor& middle) const;
    // Grid-line colours in force and whether cells get a frame in them.
    bool GridlineFrames(TColor& fixedLines, TColor& cellLines) const;
    // Square of the sort symbol in a title cell; empty when none is drawn.
    QRect SortSymbolRect(const TOstraDevColumn& column, const QRect& cell) const;
    // The hint of a title cell.
    QString TitleHint(const TOstraDevColumn& column) const;
    int TitleClickCol() const { return m_titleClickCol; }

    // --- geometry ---
    int FixedCols() const;
    int FixedRows() const;
    // Grid coordinates of a viewport point; (-1, -1) outside every cell.
    TGridCoord MouseCoord(const QPoint& pos) const;
    QRect CellRect(int col, int row) const;
    // The Columns index of a grid column, -1 for the indicator or none.
    int ColumnOfGridCol(int gridCol) const;
    int GridColOfColumn(int column) const;
    // First model row shown.
    int TopRow() const { return m_topRow; }
    int VisibleDataRows() const;
    // The record row (model row) of a grid row.
    int ModelRowOfGridRow(int gridRow) const;
    void Invalidate();

    // --- virtual operations ---
    virtual void InternalDrawColumnCell(const QRect& Rect, int DataCol, TOstraDevColumn* Column,
                                        TGridDrawState State);
    virtual void AutoWidthColumn();
    virtual void DoDrawDataCell(const QRect& Rect, TField* Field, TGridDrawState State);
    virtual void DoDrawColumnCell(const QRect& Rect, int DataCol, TOstraDevColumn* Column,
                                  TGridDrawState State);
    virtual void DesignerChanged(TOstraDevDbGridDesigner* Designer);
    virtual void TopLeftClick();
    virtual void TopLeftDblClick();
    virtual void IndicatorsClick();
    virtual void IndicatorsDblClick();
    virtual void CellsDblClick();
    virtual void TitlesDblClick();
    virtual void CellsClick();
    virtual void TitlesClick(TOstraDevColumn* Column, Qt::KeyboardModifiers Shift);
    virtual void CellDblClick(TOstraDevColumn* Column);
    virtual void TitleDblClick(TOstraDevColumn* Column);
    virtual void SortChanged();
    virtual void ApplyDesign();
    virtual void LayoutChanged();
    // Whether the in-place editor may show on the selected cell.
    virtual bool CanEditShow();
    bool EditorMode() const;
    void SetEditorMode(bool on);
    // The in-place editor (hidden while not editing).
    TOstraDevInplaceEdit* InplaceEditor();

    // Called by a designer that goes away.
    void DesignerDestroyed(TOstraDevDbGridDesigner* designer);

    // --- events ---
    using TGridEvent = std::function<void(TOstraDevDbGrid* Sender)>;
    using TColumnEvent = std::function<void(TOstraDevDbGrid* Sender, TOstraDevColumn* Column)>;
    TGridEvent OnCellsClick, OnCellsDblClick, OnTitlesClick, OnTitlesDblClick;
    TGridEvent OnIndicatorsClick, OnIndicatorsDblClick, OnTopLeftClick, OnTopLeftDblClick;
    TGridEvent OnTopLeftMenuUser1Click, OnTopLeftMenuUser2Click, OnTopLeftMenuUser3Click;
    TGridEvent OnGridSortChange, OnDesignChange;
    TColumnEvent OnCellDblClick, OnTitleDblClick;
    std::function<void(TOstraDevDbGrid* Sender, const QRect& Rect, int DataCol, TOstraDevColumn* Column,
                       TGridDrawState State)>
        OnDrawColumnCell;
    std::function<void(TOstraDevDbGrid* Sender, const QRect& Rect, TField* Field, TGridDrawState State)>
        OnDrawDataCell;
    // The base grid's double click (a second press that the grid passes on).
    TGridEvent OnDblClick;
    // Before the in-place editor shows on the selected cell: the screen may fill the column's
    // pick list for the current record, or keep the editor closed (Allow false).
    std::function<void(TOstraDevDbGrid* Sender, TOstraDevColumn* Column, bool& Allow)> OnEditorShow;

    // Short of room, a grid keeps its title row and one row: the layouts around it take the
    // rest from it before they squeeze a line of text.
    QSize minimumSizeHint() const override;

protected:
    void Loaded() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    class Link : public TDataLink
    {
    public:
        explicit Link(TOstraDevDbGrid& grid) : m_grid(grid) {}

    protected:
        void EditingChanged() override;
        void RecordChanged(TField* field) override;
        void UpdateData() override;

    private:
        TOstraDevDbGrid& m_grid;
    };
    friend class Link;
    friend class TOstraDevColumn;
    friend class TOstraDevDbGridColumns;
    friend class TOstraDevDbGridModel;

    static void applySort(TOstraDevColumn* column, TOstraDevSorting state, int rank, bool keepOthers);
    void rebuildSortList();
    void imageListDestroyed() { LayoutChanged(); }
    void columnsAboutToChange();
    void columnsChanged();
    void sourceAboutToReset();
    void sourceReset();
    void rebuildDefaultColumns();
    void syncSourceColumns();
    void updateScrollBars();
    void scrollToCurrent();
    void currentRowChanged();
    void setPressedTitle(int col);
    void mouseDown(QMouseEvent* event, bool doubleClick);
    void baseMouseDown(const TGridCoord& cell, Qt::MouseButton button, Qt::KeyboardModifiers mods,
                       bool doubleClick);
    void moveToRow(int row);
    void drawCell(QPainter& p, int col, int row, const QRect& rect);
    void drawFixedCell(QPainter& p, int col, int row, QRect rect);
    void drawSortSymbol(QPainter& p, const TOstraDevColumn& column, const QRect& square, TColor background,
                        TColor middle);
    bool rowIsOdd(int row) const;
    bool isActiveRow(int row) const;
    // True when the cell takes the colours of the selection (active cell or row, highlight).
    bool cellColors(int row, int column, TGridDrawState state, TColor& bg, TColor& fg) const;
    TGridCellPaint cellContent(int row, int column, const QRect& rect, TColor bg, TColor fg) const;
    int columnLeft(int gridCol) const;
    int gridLineWidth() const;
    // The width of the fixed column at the left, with its line.
    int fixedColsWidth() const;
    int dataWidth() const;
    void fitColumns();
    // Fits the columns when rows have come since they were last fitted.
    void fitPendingColumns();
    void measureValueNeeds();
    void walkDataSet(const std::function<void()>& perRecord);
    // A record being inserted is a row of its own: its model row, -1 without one.
    int insertingRow() const;
    // The model row of the current record, the one being inserted included.
    int currentModelRow() const;
    // The dataset row of a model row; -1 for the record being inserted.
    int recordRow(int modelRow) const;
    void updateEditor();
    // Writes the editor's text or date to the field; false when a typed date does not exist.
    bool commitEditor();
    // An entry of the drop-down was chosen.
    void chooseEntry(int index);
    // A typed text in a lookup column: the entry of that text, or a message when there is none.
    void commitLookupText(const TField& field);
    // Writes the key fields of a lookup field when they change.
    void writeLookupKeys(const TField& field, const QVariantList& values);

    TOstraDevDbGridColumns m_columns;
    std::unique_ptr<Link> m_link;
    TDataSetModel* m_sourceModel = nullptr;
    TOstraDevDbGridModel* m_model = nullptr;
    TDBGridOptions m_options;
    QFont m_titleFont;
    TGridBorderStyle m_borderStyle = bsSingle;
    int m_selectedIndex = -1;
    int m_topRow = 0;

    bool m_defaultDrawing = true;
    TScrollStyle m_alwaysScroll = ssNone;
    TOstraDevDbGridDesigner* m_designer = nullptr;
    TOstraDevDbGridExportOptions m_exportOptions;
    TOstraDevSortLayout m_sortLayout = slHidden;
    bool m_sortExclusive = true;
    bool m_topLeftMenuEnabled = false;
    TOstraDevDbGridTitleOptions m_titleOptions;
    bool m_readOnly = true;
    bool m_fitColumns = false;
    // What each column needs for its values (FitColumnsToWidth), measured when the rows change.
    std::vector<int> m_valueNeeds;
    mutable int m_measuredValues = 0;
    // The horizontal position the user scrolled to; a list that loses its rows for a moment
    // comes back to it.
    int m_wantedX = 0;
    bool m_settingScrollBars = false;
    bool m_fitPending = false;

    QStringList m_sortList;
    bool m_exporting = false;
    int m_titleClickCol = -1;
    int m_recentGridRow = -1;
    bool m_autoWiding = false;
    int m_drawRow = -1;
    // The selection's colours while a selected cell is drawn, clNone otherwise.
    TColor m_drawSelection = clNone;
    TColor m_drawSelectionText = clNone;
    TGridCanvas m_canvas;
    QPixmap m_topLeftGlyph;
    QString m_currentHint;
    QStringList m_sourceColumnNames;
    // Column sizing (at a title border) and moving (elsewhere on a title) with Ctrl held.
    QPoint m_pressPos;
    int m_resizeColumn = -1;
    int m_resizeStartX = 0;
    int m_resizeStartWidth = 0;
    int m_moveColumn = -1;
    QPointer<TOstraDevInplaceEdit> m_editor;
    // Key values of the drop-down's entries of a lookup column, read when the editor showed.
    std::vector<QVariantList> m_editorKeys;
};
