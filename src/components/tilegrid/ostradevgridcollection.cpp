/*
 * Draws a scrolling stack of foldable tiles, each a small table with a title strip, a header row
 * and text or checkbox cells. A tile paints itself and finds the cell under the mouse by the same
 * measures: 22 pixels of title, one row height of header, then the rows. The collection owns the
 * tiles, hands them its settings on creation and passes their events on. A tile needs its columns
 * before its rows, as a row is given the column count when it is added. A new tile stays hidden
 * until ArrangeGrids places it.
 */
#include "components/tilegrid/ostradevgridcollection.h"

#include "platform/dialogs.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>

namespace {

QFont tileFont(bool bold = false)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    font.setBold(bold);
    return font;
}

int sanitizedRowHeight(int value)
{
    // Every hit test divides by the row height.
    return value < 1 ? 18 : value;
}

// Blanks and control characters at both ends removed.
QString trimmedText(const QString& text)
{
    // Only characters up to U+0020 are cut; QString::trimmed would also take Unicode blanks such
    // as the no-break space.
    int b = 0, e = int(text.size());
    while (b < e && text[b] <= QChar(' '))
        ++b;
    while (e > b && text[e - 1] <= QChar(' '))
        --e;
    return text.mid(b, e - b);
}

} // namespace

// --- cells, rows, header -----------------------------------------------------------------

void TGridCell::SetCheckedState(TCheckedState value)
{
    // While a click is being handled the remembered state stays as it was. That is how a locked
    // box, opened by a click, still knows that the next click has to lock it again.
    m_state = value;
    if (!m_inClick)
        m_remembered = value;
}

TGridCell* TGridRow::AddCell(TCellType ACellType, const QString& AText)
{
    // A row may hold fewer cells than there are columns, GetCell then returns null for the rest,
    // but never more.
    if (int(Cells.size()) >= ColCount)
        throw ERangeError(
            QStringLiteral("Zeilenindex außerhalb des gültigen Bereichs (%1)").arg(Cells.size()));
    Cells.push_back(std::make_unique<TGridCell>(ACellType, AText));
    return Cells.back().get();
}

TGridColumn* TGridHeader::CreateColumn(const QString& ACaption, int AWidth, bool AAutoSize,
                                       TAlignment AAlignment, const QString& AHint)
{
    auto column = std::make_unique<TGridColumn>();
    column->Caption = ACaption;
    column->Width = AWidth;
    column->AutoSize = AAutoSize;
    column->Alignment = AAlignment;
    column->Hint = AHint;
    Columns.push_back(std::move(column));
    return Columns.back().get();
}

// --- title button ------------------------------------------------------------------------

TGridTitleButton::TGridTitleButton(QWidget* parent) : THoverButton(parent)
{
    resize(100, 18);
    setFont(tileFont());
}

QFont TGridTitleButton::buttonFont() const
{
    QFont font = tileFont();
    ApplyFontStyles(font, m_fontStyle);
    return font;
}

void TGridTitleButton::SetCaption(const QString& value)
{
    if (value == m_caption)
        return;
    m_caption = value;
    // The size is right before OnSizeChange runs, because the tile then lays out its title anew
    // and a wider button leaves the caption less room.
    if (AutoSize)
        resize(GetWidth(), height());
    update();
    if (OnSizeChange)
        OnSizeChange(this);
}

void TGridTitleButton::SetFontStyle(TFontStyles value)
{
    if (value == m_fontStyle)
        return;
    m_fontStyle = value;
    if (AutoSize)
        resize(GetWidth(), height());
    update();
    if (OnSizeChange)
        OnSizeChange(this);
}

int TGridTitleButton::GetWidth() const
{
    // Four pixels are kept free on either side of the caption. Without AutoSize the present width
    // is the answer, so the test in paintEvent never resizes such a button.
    return AutoSize ? TextWidth(buttonFont(), m_caption) + 8 : width();
}

void TGridTitleButton::DoBlinking(bool ABlinkStep)
{
    // Remembered even when BlinkMode is off; CurrentTextColor looks at it only when blinking is
    // on.
    m_blinkStep = ABlinkStep;
    if (BlinkMode)
        update();
}

TColor TGridTitleButton::CurrentTextColor() const
{
    return BlinkMode && m_blinkStep ? TColor(0x009E968A) : FontColor;
}

void TGridTitleButton::paintEvent(QPaintEvent*)
{
    if (width() != GetWidth())
        resize(GetWidth(), height());
    QPainter p(this);
    const bool sel = Hovered() && !Pressed();
    GradientFill(p, rect(), sel ? StartSelColor : StartColor, sel ? EndSelColor : EndColor, true);
    p.setPen(ToQColor(FrameColor));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(0.5, 0.5, width() - 1, height() - 1), 1, 1);
    const QColor top = ToQColor(ColorAdjustLuma(FrameColor, 60));
    const QColor bottom = ToQColor(ColorAdjustLuma(FrameColor, 40));
    p.setPen(top);
    p.drawPoint(0, 0);
    p.drawPoint(width() - 1, 0);
    p.setPen(bottom);
    p.drawPoint(0, height() - 1);
    p.drawPoint(width() - 1, height() - 1);
    const QFont font = buttonFont();
    p.setFont(font);
    const int x = width() / 2 - TextWidth(font, m_caption) / 2;
    const int y = height() / 2 - TextHeight(font) / 2;
    DrawText(p, QRect(x, y, width() - x, TextHeight(font)), m_caption, tfLeft | tfSingleLine,
             CurrentTextColor());
}

// --- tile --------------------------------------------------------------------------------

TGridControl::TGridControl(QWidget* parent) : QWidget(parent)
{
    // Qt no longer clears the background, so paintEvent has to fill the whole rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, move events would come only while a button is held, and hover row and cell
    // hints would not follow the mouse.
    setMouseTracking(true);
    setFont(tileFont());
    m_titleButton = new TGridTitleButton(this);
    m_titleButton->move(300, 2);
    m_titleButton->hide();
    // Listeners get the tile as the sender, not the button.
    m_titleButton->OnClick = [this](QObject*) {
        if (OnTitleButtonClick)
            OnTitleButtonClick(this);
    };
    m_titleButton->OnSizeChange = [this](QObject*) {
        layoutTitle();
        update();
    };
    resize(300, GetGridHeight());
}

TGridControl::~TGridControl() = default;

void TGridControl::SetCaption(const QString& value)
{
    m_caption = value;
    update();
}

void TGridControl::SetExpand(bool value)
{
    if (value == m_expand)
        return;
    m_expand = value;
    // The new height is set before the events, which rely on it: OnExpandChange makes the
    // collection stack its tiles anew. OnExpanded or OnCollapsed follows, when the tile already
    // stands in its new place, except while ExpandGrids or CollapseGrids runs, which arrange once
    // at the end.
    resize(width(), GetGridHeight());
    update();
    if (OnExpandChange)
        OnExpandChange(this);
    if (m_expand ? OnExpanded : OnCollapsed)
        (m_expand ? OnExpanded : OnCollapsed)(this);
}

// Stores the value only; the tile's own height follows when SetExpand or ArrangeGrids next asks
// GetGridHeight.
void TGridControl::SetRowHeight(int value)
{
    m_rowHeight = sanitizedRowHeight(value);
}

bool TGridControl::AddColumn(const QString& ACaption, int AWidth, bool AAutoSize, TAlignment AAlignment,
                             const QString& AHint)
{
    // A tile takes 99 columns at most; the result tells the caller whether the column was added.
    if (GetColCount() >= 99)
        return false;
    m_header.CreateColumn(ACaption, std::max(10, AWidth), AAutoSize, AAlignment, AHint);
    return true;
}

TGridRow* TGridControl::AddRow(bool AGroupState)
{
    // Rows that exist already keep the column count they were given. A row with AGroupState opens
    // a group that reaches down to the next such row or to the end.
    m_rows.push_back(std::make_unique<TGridRow>(GetColCount()));
    m_rows.back()->GroupState = AGroupState;
    return m_rows.back().get();
}

TGridRow* TGridControl::GetGridRow(int ARow) const
{
    // Accepts every number: the -1 of MousePosToRow and rows below the last one give null, so
    // callers need no range check of their own.
    return ARow >= 0 && ARow < GetRowCount() ? m_rows[size_t(ARow)].get() : nullptr;
}

TGridCell* TGridControl::GetCell(int ACol, int ARow) const
{
    const TGridRow* row = GetGridRow(ARow);
    if (!row || ACol < 0 || ACol >= int(row->Cells.size()))
        return nullptr;
    return row->Cells[size_t(ACol)].get();
}

int TGridControl::GetGridHeight() const
{
    if (!m_expand)
        return 22;
    // 22 pixels of title, the header, the rows and a border of 2 below. Three rows of 18 give 54 +
    // 18 + 24 = 96: the header starts at 22, the first row at 40, and the last one ends at 94.
    return std::max(20, GetRowCount() * m_rowHeight + m_rowHeight + 24);
}

int TGridControl::MousePosToRow(int, int Y) const
{
    // Title and header are sorted out first, because integer division rounds towards zero: with a
    // row height of 18, Y 30 would give (30 - 40) / 18 = 0 and hit the first row. Y 40 to 57 is
    // row 0, 58 is row 1. The result may lie beyond the last row.
    if (Y < 22 + m_rowHeight)
        return -1;
    return (Y - m_rowHeight - 22) / m_rowHeight;
}

TGridCell* TGridControl::MousePosToCell(int X, int Y) const
{
    const int row = MousePosToRow(X, Y);
    if (!GetGridRow(row))
        return nullptr;
    // The first column that ends right of X is the one hit. The left border counts as part of
    // column 0, the right border hits nothing as ColumnEdges stops two pixels before it, and a
    // column of width 0 is passed over because its end is that of its neighbour.
    for (int c = 0; c < GetColCount(); ++c)
        if (ColumnEdges(c).second > X)
            return GetCell(c, row);
    return nullptr;
}

bool TGridControl::GetCellRowCol(const TGridCell* AGridCell, int& ARow, int& ACol) const
{
    // Set before anything else, because GetCellCol and GetCellRow ignore the result and pass on
    // these values: -1 stands for null or for a cell of another tile.
    ARow = -1;
    ACol = -1;
    if (!AGridCell)
        return false;
    for (size_t r = 0; r < m_rows.size(); ++r) {
        const auto& cells = m_rows[r]->Cells;
        for (size_t c = 0; c < cells.size(); ++c)
            if (cells[c].get() == AGridCell) {
                ARow = int(r);
                ACol = int(c);
                return true;
            }
    }
    return false;
}

int TGridControl::GetCellCol(const TGridCell* AGridCell) const
{
    int r, c;
    GetCellRowCol(AGridCell, r, c);
    return c;
}

int TGridControl::GetCellRow(const TGridCell* AGridCell) const
{
    int r, c;
    GetCellRowCol(AGridCell, r, c);
    return r;
}

TGridRow* TGridControl::GetCellGridRow(const TGridCell* AGridCell) const
{
    return GetGridRow(GetCellRow(AGridCell));
}

TGridColumn* TGridControl::GetCellColumn(const TGridCell* AGridCell) const
{
    const int c = GetCellCol(AGridCell);
    return c >= 0 && c < GetColCount() ? m_header.Columns[size_t(c)].get() : nullptr;
}

bool TGridControl::CellInGroupState(const TGridCell* AGridCell) const
{
    const TGridRow* row = GetCellGridRow(AGridCell);
    return row && row->GroupState;
}

QFont TGridControl::CellFont(const TGridCell& ACell) const
{
    QFont font = tileFont();
    ApplyFontStyles(font, ACell.FontStyle);
    return font;
}

// The width the widest text of the column needs, measured as it is painted: the caption in the
// header's font, each text in its cell's font and without its outer blanks. Checkboxes do not
// count.
int TGridControl::TextWidthOfColumn(int ACol) const
{
    const TGridColumn& column = *m_header.Columns[size_t(ACol)];
    QFont header = tileFont();
    ApplyFontStyles(header, HeaderFontStyle);
    int width = TextWidth(header, column.Caption);
    for (const auto& row : m_rows) {
        if (ACol >= int(row->Cells.size()))
            continue;
        const TGridCell& cell = *row->Cells[size_t(ACol)];
        if (cell.CellType == ctText)
            width = std::max(width, TextWidth(CellFont(cell), trimmedText(cell.Text)));
    }
    return width;
}

void TGridControl::AutoSizeColumns()
{
    auto& cols = m_header.Columns;
    int autoCount = 0;
    for (const auto& c : cols)
        if (c->AutoSize)
            ++autoCount;
    // A column of fixed width grows to show its caption and texts whole, with the four pixels a
    // cell keeps free on either side; when the auto-size columns stretch the columns to the
    // tile's width, the last one also loses the tile's borders of two pixels on both sides. The
    // auto-size columns give up the room.
    int fixedSum = 0;
    for (size_t i = 0; i < cols.size(); ++i) {
        TGridColumn& c = *cols[i];
        if (c.AutoSize)
            continue;
        const bool cutAtBorder = autoCount > 0 && i + 1 == cols.size();
        // A text of 50 pixels needs 58, or 62 in a last column beside auto-size ones. The wider
        // value is stored, so a shorter text later does not narrow the column by itself.
        c.Width = std::max(c.Width, TextWidthOfColumn(int(i)) + 2 * 4 + (cutAtBorder ? 2 * 2 : 0));
        fixedSum += c.Width;
    }
    // With fixed columns only, nothing is stretched and the rest of the tile stays empty.
    if (autoCount == 0)
        return;
    const int W = width();
    for (auto& c : cols)
        if (c->AutoSize)
            c->Width = std::max(0, (W - fixedSum) / autoCount);
    // The last column takes what the division leaves over. With a width of 300, a fixed column of
    // 101 and two auto-size columns, 199 / 2 gives 99 each; the first two columns fill 200, so the
    // last one becomes 100 wide.
    int before = 0;
    for (size_t i = 0; i + 1 < cols.size(); ++i)
        before += cols[i]->Width;
    cols.back()->Width = W - before;
}

// Left and right edge of a column, the right one exclusive, for painting and hit tests alike. Both
// stay within the two-pixel borders: in a tile of 300 with three columns of 100 they are 2 to 102,
// 102 to 202 and 202 to 298. ACol must be a valid column, as it is not checked.
std::pair<int, int> TGridControl::ColumnEdges(int ACol) const
{
    int left = 2;
    for (int c = 0; c < ACol; ++c)
        left += m_header.Columns[size_t(c)]->Width;
    const int right = std::min(left + m_header.Columns[size_t(ACol)]->Width, width() - 2);
    return {std::min(left, width() - 2), right};
}

// One click on a checkbox: unchecked and checked take turns, while a box that was locked goes from
// locked to checked and back to locked. Other cells, null and cells of another tile are left
// alone.
void TGridControl::ToggleCell(TGridCell* ACell)
{
    int row, col;
    if (!ACell || ACell->CellType != ctCheckbox || !GetCellRowCol(ACell, row, col))
        return;
    ACell->m_inClick = true;
    if (m_rows[size_t(row)]->GroupState) {
        toggleGroupCell(ACell, row, col);
    } else {
        switch (ACell->CheckedState()) {
        case csUnchecked:
            ACell->SetCheckedState(csChecked);
            break;
        case csChecked:
            ACell->SetCheckedState(ACell->RememberedState() == csLocked ? csLocked : csUnchecked);
            break;
        case csLocked:
            // Without a handler a locked box opens at once; with one, its answer decides.
            if (!OnLockedCheckboxClick || OnLockedCheckboxClick(ACell))
                ACell->SetCheckedState(csChecked);
            break;
        }
    }
    // The group's box is brought in line before m_inClick goes back to false. The clicked cell may
    // be that very box, and the state it gets here must not replace its remembered one.
    GroupsCheckedColUpdate(col);
    ACell->m_inClick = false;
}

void TGridControl::toggleGroupCell(TGridCell* cell, int row, int col)
{
    // A box that is not checked, a locked one included, becomes checked.
    const TCheckedState state = cell->CheckedState() == csChecked ? csUnchecked : csChecked;
    cell->SetCheckedState(state);
    // The members are the rows up to the next group row.
    for (size_t r = size_t(row) + 1; r < m_rows.size() && !m_rows[r]->GroupState; ++r) {
        TGridCell* member = GetCell(col, int(r));
        if (!member || member->CellType != ctCheckbox || member->CheckedState() == csLocked)
            continue;
        // A member that was locked and then opened by a click returns to locked instead of
        // becoming unchecked. Members that are locked now were skipped above, so a click on the
        // group does not open them.
        if (state == csUnchecked && member->CheckedState() == csChecked &&
            member->RememberedState() == csLocked)
            member->SetCheckedState(csLocked);
        else
            member->SetCheckedState(state);
    }
}

// Derives the box of each group row in the column from the rows below it. One member that is
// unchecked or locked leaves the box unchecked; text cells and missing cells are ignored, so a
// group without checkboxes in this column gets a checked box.
void TGridControl::GroupsCheckedColUpdate(int ACol)
{
    if (ACol < 0 || ACol >= GetColCount() || GetRowCount() < 2)
        return;
    for (size_t r = 0; r < m_rows.size(); ++r) {
        if (!m_rows[r]->GroupState)
            continue;
        bool allChecked = true;
        for (size_t m = r + 1; m < m_rows.size() && !m_rows[m]->GroupState; ++m) {
            const TGridCell* member = GetCell(ACol, int(m));
            if (member && member->CellType == ctCheckbox && member->CheckedState() != csChecked)
                allChecked = false;
        }
        TGridCell* box = GetCell(ACol, int(r));
        if (box && box->CellType == ctCheckbox)
            box->SetCheckedState(allChecked ? csChecked : csUnchecked);
    }
}

void TGridControl::GroupsCheckedAllUpdate()
{
    if (GetRowCount() < 2)
        return;
    for (int c = 0; c < GetColCount(); ++c)
        GroupsCheckedColUpdate(c);
    update();
}

// Hands out the title's space from right to left and moves the title button on the way, although
// it is const. In a tile of 300 pixels 40 are kept for arrow and cross, so 260 is the end; a time
// of 30 starts at 230, and after a gap of 12 a button of 60 ends at 218 and starts at 158. The
// caption then has to end by 146, which leaves it 140 pixels.
TGridControl::TitleLayout TGridControl::layoutTitle() const
{
    TitleLayout t;
    const int W = width();
    t.freeEnd = W - 40;
    const QFont font = tileFont();
    if (ShowTime && !IsNullDate(TimeStamp)) {
        const QString time = FormatDateTime(QStringLiteral("hh:nn"), TimeStamp);
        const int tw = TextWidth(font, time);
        t.timeRect = QRect(t.freeEnd - tw, 4, tw, TextHeight(font));
        t.freeEnd -= tw + 12;
    }
    // Asks whether the button itself is shown, not whether it is on screen, so the result is also
    // right for a tile that is still hidden.
    if (m_titleButton->isVisibleTo(this)) {
        const int bw = m_titleButton->GetWidth();
        m_titleButton->setGeometry(t.freeEnd - bw, 2, bw, 18);
        t.freeEnd = t.freeEnd - bw - 12;
    }
    // The caption starts at x 6, so it has the free space less 6.
    const QFont bold = tileFont(true);
    if (TextWidth(bold, m_caption) > t.freeEnd - 6) {
        // The room for the dots is taken off before the characters are counted. In a very narrow
        // tile this is negative, and only the dots remain.
        const int fit = t.freeEnd - TextWidth(bold, QStringLiteral("...")) - 6;
        QString cut;
        for (const QChar ch : m_caption) {
            if (TextWidth(bold, cut + ch) > fit)
                break;
            cut += ch;
        }
        t.caption = cut + QStringLiteral("...");
    } else {
        t.caption = m_caption;
    }
    return t;
}

QString TGridControl::ShownCaption() const
{
    return layoutTitle().caption;
}

void TGridControl::renderTitle(QPainter& p)
{
    const int W = width();
    const TitleLayout t = layoutTitle();
    GradientFill(p, RectLTRB(2, 2, W - 2, 21), TitleStartColor, TitleEndColor, true);
    const TColor text = m_titleHover ? TitleFocusText : TitleTextColor;
    const int cx = W - 28;
    // The arrow points up when a click would fold the tile and down when it would open it.
    if (m_expand)
        FillTriangle(p, {cx - 4, 12}, {cx + 4, 12}, {cx, 8}, text);
    else
        FillTriangle(p, {cx - 4, 8}, {cx + 4, 8}, {cx, 12}, text);
    QPen pen(ToQColor(text), 2);
    p.setPen(pen);
    p.drawLine(W - 14, 7, W - 8, 13);
    p.drawLine(W - 8, 7, W - 14, 13);
    p.setFont(tileFont());
    if (!t.timeRect.isNull())
        DrawText(p, t.timeRect, FormatDateTime(QStringLiteral("hh:nn"), TimeStamp), tfRight | tfSingleLine,
                 text);
    const QFont bold = tileFont(true);
    p.setFont(bold);
    DrawText(p, QRect(6, 4, std::max(0, t.freeEnd), TextHeight(bold)), t.caption, tfLeft | tfSingleLine,
             text);
}

void TGridControl::drawCheckBox(QPainter& p, const QRect& r, const TGridCell& cell)
{
    const QRect box(r.center().x() - 7, r.center().y() - 7, 16, 16);
    const QPixmap* picture = nullptr;
    // A locked box shows its picture in every style, the other two states only in the default
    // style. The flat style is drawn by hand below, and what remains is left to the widget style.
    if (cell.CheckedState() == csLocked)
        picture = &LockedBitmap;
    else if (CheckBoxStyle == cbsDEFAULT)
        picture = cell.CheckedState() == csChecked ? &CheckedBitmap : &UncheckedBitmap;
    if (picture) {
        // A picture that was not set shows up as a red cross instead of an empty cell.
        if (picture->isNull()) {
            QPen pen(Qt::red, 2);
            p.setPen(pen);
            const QPoint c = r.center();
            p.drawLine(c + QPoint(-6, -6), c + QPoint(6, 6));
            p.drawLine(c + QPoint(6, -6), c + QPoint(-6, 6));
            return;
        }
        // The top-left pixel's colour is transparent.
        QPixmap shown = *picture;
        // Every pixel of this colour becomes transparent, inside the picture too. The mask is set
        // on a copy, so the tile's own bitmap stays unchanged.
        const QColor key = picture->toImage().pixelColor(0, 0);
        shown.setMask(picture->createMaskFromColor(key, Qt::MaskInColor));
        p.drawPixmap(box.topLeft(), shown);
        return;
    }
    if (CheckBoxStyle == cbsFLAT) {
        p.setPen(ToQColor(clBtnShadow));
        p.setBrush(Qt::white);
        p.drawRect(box.adjusted(1, 1, -2, -2));
        if (cell.CheckedState() == csChecked) {
            p.setPen(QPen(Qt::black, 2));
            p.drawLine(box.left() + 4, box.top() + 8, box.left() + 7, box.top() + 11);
            p.drawLine(box.left() + 7, box.top() + 11, box.left() + 12, box.top() + 4);
        }
        return;
    }
    QStyleOptionButton option;
    option.initFrom(this);
    option.rect = box;
    option.state |= cell.CheckedState() == csChecked ? QStyle::State_On : QStyle::State_Off;
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &p, this);
}

void TGridControl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int W = width();
    // The texts of the cells are plain fields that change without notice, so the widths are worked
    // out again before each painting.
    AutoSizeColumns();
    p.fillRect(rect(), ToQColor(GridBackColor));
    p.setPen(ToQColor(FrameColor));
    // With a pen of one pixel drawRect covers one pixel more than the size it is given, hence the
    // - 1. A folded tile is framed around its title only.
    p.drawRect(0, 0, W - 1, (m_expand ? height() : 22) - 1);
    renderTitle(p);
    if (!m_expand)
        return;
    const int rh = m_rowHeight;
    const int cols = GetColCount();
    // Header row.
    p.fillRect(RectLTRB(2, 22, W - 2, 22 + rh), ToQColor(GridHeaderColor));
    QFont headerFont = tileFont();
    ApplyFontStyles(headerFont, HeaderFontStyle);
    p.setFont(headerFont);
    p.setPen(ToQColor(GridLineColor));
    p.drawLine(2, 22, W - 3, 22);
    p.drawLine(2, 22 + rh - 1, W - 3, 22 + rh - 1);
    for (int c = 0; c < cols; ++c) {
        const auto [l, r] = ColumnEdges(c);
        // The text keeps 4 pixels free on either side, so a narrower column would have 2 or fewer
        // left; neither lines nor text are drawn for it.
        if (r - l < 11)
            continue;
        p.setPen(ToQColor(GridLineColor));
        p.drawLine(l, 22, l, 22 + rh - 1);
        p.drawLine(r - 1, 22, r - 1, 22 + rh - 1);
        const TGridColumn& col = *m_header.Columns[size_t(c)];
        DrawText(p, RectLTRB(l + 4, 24, r - 4, 22 + rh - 2), col.Caption,
                 AlignmentFlags(col.Alignment) | tfSingleLine | tfVCenter, GridHeaderTextColor);
    }
    // Rows.
    for (int i = 0; i < GetRowCount(); ++i) {
        const TGridRow& row = *m_rows[size_t(i)];
        // The header takes up the first row height, hence i + 1. MousePosToRow does the reverse,
        // and the two have to change together.
        const int top = 22 + (i + 1) * rh;
        TColor back = GridBackColor;
        // The group colour comes before the hover colour, so a group row does not light up under
        // the mouse.
        if (row.GroupState)
            back = GridGroupStateColor;
        else if (MouseHover && i == m_hoverRow)
            back = GridHoverColor;
        p.fillRect(RectLTRB(2, top, W - 2, top + rh), ToQColor(back));
        p.setPen(ToQColor(GridLineColor));
        for (int c = 0; c < cols; ++c) {
            const auto [l, r] = ColumnEdges(c);
            if (r - l < 11)
                continue;
            // A group row without GroupStateLines keeps only its outer lines and looks like one
            // wide cell.
            const bool allLines = !row.GroupState || row.GroupStateLines;
            p.setPen(ToQColor(GridLineColor));
            if (c == 0)
                p.drawLine(l, top, l, top + rh - 1);
            if (allLines || c == cols - 1)
                p.drawLine(r - 1, top, r - 1, top + rh - 1);
            const TGridCell* cell = GetCell(c, i);
            if (!cell)
                continue;
            const QRect inner = RectLTRB(l + 4, top + 2, r - 4, top + rh - 2);
            if (cell->CellType == ctText) {
                const QString text = trimmedText(cell->Text);
                if (!text.isEmpty()) {
                    p.setFont(CellFont(*cell));
                    DrawText(p, inner, text, tfLeft | tfSingleLine, cell->FontColor);
                }
            } else if (cell->CellType == ctCheckbox) {
                drawCheckBox(p, inner, *cell);
            }
        }
        p.setPen(ToQColor(GridLineColor));
        p.drawLine(2, top + rh - 1, W - 3, top + rh - 1);
    }
}

void TGridControl::resizeEvent(QResizeEvent*)
{
    AutoSizeColumns();
    // Called for its side effect: the title button moves along with the right edge.
    layoutTitle();
    update();
}

void TGridControl::setHoverRow(int row)
{
    // Mouse moves come in quick succession; the tile is painted again only when another row is
    // reached.
    if (row != m_hoverRow) {
        m_hoverRow = row;
        update();
    }
}

void TGridControl::setCellHint(TGridCell* cell)
{
    if (cell == m_hintCell)
        return;
    // To Qt the tile is one widget with one tool tip, so the text is swapped whenever the mouse
    // reaches another cell, and the hint of the old cell goes at once.
    m_hintCell = cell;
    QToolTip::hideText();
    setToolTip(cell ? cell->Hint : QString());
}

void TGridControl::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const bool inTitle = pos.y() > 0 && pos.y() < 20;
    if (inTitle != m_titleHover) {
        m_titleHover = inTitle;
        update();
    }
    if (MouseHover && !inTitle)
        setHoverRow(MousePosToRow(pos.x(), pos.y()));
    setCellHint(MousePosToCell(pos.x(), pos.y()));
}

void TGridControl::leaveEvent(QEvent*)
{
    m_titleHover = false;
    setHoverRow(-1);
    setCellHint(nullptr);
    update();
}

void TGridControl::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // Reported for the whole tile, title included, while OnGridMouseDown is for the area below the
    // title only.
    if (OnMouseDown)
        OnMouseDown(this, event->button(), event->modifiers(), pos.x(), pos.y());
    if (pos.y() > 20 && pos.y() < height() && OnGridMouseDown)
        OnGridMouseDown(this, event->button(), event->modifiers(), pos.x(), pos.y());
}

void TGridControl::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const bool inBody = pos.y() > 20 && pos.y() < height();
    // A cell reacts to the release of the left button, not to the press. The box is switched
    // before OnCellClick, so the handler sees the new state.
    if (inBody && event->button() == Qt::LeftButton) {
        if (TGridCell* cell = MousePosToCell(pos.x(), pos.y())) {
            if (cell->CellType == ctCheckbox) {
                ToggleCell(cell);
                update();
            }
            if (OnCellClick)
                OnCellClick(this, cell);
        }
    }
    if (inBody && OnGridMouseUp)
        OnGridMouseUp(this, event->button(), event->modifiers(), pos.x(), pos.y());
    if (OnMouseUp)
        OnMouseUp(this, event->button(), event->modifiers(), pos.x(), pos.y());
    // Qt sends the release to the widget that was pressed, even when the mouse has left it by
    // then; such a release is no click.
    if (event->button() != Qt::LeftButton || !rect().contains(pos))
        return;
    // The click after the release.
    if (OnClick)
        OnClick(this);
    if (pos.y() > 0 && pos.y() < 20) {
        // The title folds the tile over its whole length, not just at the arrow; only the last 14
        // pixels, where the cross is drawn, close it.
        if (pos.x() < width() - 14)
            SetExpand(!m_expand);
        else if (OnCloseClick)
            OnCloseClick(this);
    } else if (inBody && OnGridClick) {
        OnGridClick(this);
    }
}

// --- colours and pictures ----------------------------------------------------------------

void TOstraDevGridsColors::setDefaults()
{
    // Writes the fields themselves, so OnChangeColors is not called from here.
    m_TitleStartColor = TColor(0x00F3EBE1);
    m_TitleEndColor = TColor(0x00D6BD99);
    m_TitleTextColor = TColor(0x00654B25);
    m_TitleFocusText = clBlack;
    m_TitleButtonStartColor = TColor(0x00FBF4EB);
    m_TitleButtonEndColor = TColor(0x00EBCBA0);
    m_TitleButtonStartSelColor = TColor(0x00FEFCFA);
    m_TitleButtonEndSelColor = TColor(0x00F1DABA);
    m_TitleButtonFrameColor = TColor(0x009A886D);
    m_GridHeaderColor = TColor(0x00EADDCA);
    m_GridHeaderTextColor = TColor(0x00613B0A);
    m_GridBackColor = clWhite;
    m_GridTextColor = clBlack;
    m_GridGroupStateColor = TColor(0x00F5F6EA);
    m_GridLineColor = TColor(0x00D7BE99);
    m_GridHoverColor = TColor(0x00C0F9FF);
    m_FrameColor = TColor(0x00957544);
}

void TCheckboxImages::set(QPixmap& target, const QPixmap& value)
{
    // A null picture clears the target. A picture of the wrong size is reported and the old one
    // stays, because drawCheckBox places pictures in a box of 16 by 16 without scaling them.
    if (value.isNull()) {
        target = QPixmap();
        return;
    }
    if (value.width() != 16 || value.height() != 16) {
        ShowMessage(QStringLiteral("Nur Bitmaps 16x16 Pixel!"));
        return;
    }
    target = value.copy();
}

// --- collection --------------------------------------------------------------------------

TOstraDevGridCollection::TOstraDevGridCollection(QWidget* parent) : QScrollArea(parent)
{
    resize(300, 200);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar is shown at all times, so the width that ArrangeGrids leaves for the tiles does not
    // jump when the stack grows past the window.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::TabFocus);
    // ArrangeGrids sets the size of the content itself; a resizable widget would be stretched to
    // the window instead.
    setWidgetResizable(false);
    m_content = new QWidget;
    m_content->setAutoFillBackground(true);
    QPalette pal = m_content->palette();
    pal.setColor(QPalette::Window, ToQColor(TColor(0x00C9C8C7)));
    m_content->setPalette(pal);
    setWidget(m_content);
    m_colors.OnChangeColors = [this](QObject*) { applyColors(); };
    m_blinkTimer = new QTimer(this);
    m_blinkTimer->setInterval(500);
    connect(m_blinkTimer, &QTimer::timeout, this, [this] { BlinkTimer_Timer(); });
    m_blinkTimer->start();
}

TOstraDevGridCollection::~TOstraDevGridCollection()
{
    // Cut off first, so a late change of colour cannot reach tiles that are being deleted. Tiles
    // closed a moment ago are no longer in the list; they are still children of m_content and go
    // with it at the latest.
    m_colors.OnChangeColors = nullptr;
    for (TGridControl* g : m_grids)
        delete g;
    m_grids.clear();
}

void TOstraDevGridCollection::SetSpace(int value)
{
    m_space = std::max(0, value);
    ArrangeGrids();
}

void TOstraDevGridCollection::SetMargin(int value)
{
    m_margin = std::max(0, value);
    ArrangeGrids();
}

void TOstraDevGridCollection::SetRowHeight(int value)
{
    value = sanitizedRowHeight(value);
    if (value == m_rowHeight)
        return;
    m_rowHeight = value;
    for (TGridControl* g : m_grids)
        g->SetRowHeight(value);
}

void TOstraDevGridCollection::focusCollection()
{
    // With the policy TabFocus Qt gives no focus on a mouse click, so a click on a tile asks for
    // it here.
    if (focusPolicy() != Qt::NoFocus && isEnabled())
        setFocus(Qt::MouseFocusReason);
}

TGridControl* TOstraDevGridCollection::CreateGrid(const QString& ATitle)
{
    auto* g = new TGridControl(m_content);
    // Shown by ArrangeGrids, so the caller can fill the tile with columns and rows before it
    // appears.
    g->hide();
    g->SetCaption(ATitle);
    g->SetRowHeight(m_rowHeight);
    g->MouseHover = MouseHover;
    g->HeaderFontStyle = HeaderFontStyle;
    g->CheckBoxStyle = CheckBoxStyle;
    if (PopupMenu) {
        g->setContextMenuPolicy(Qt::CustomContextMenu);
        // The tile may outlive the menu: the guarded pointer turns null then, and the right click
        // does nothing.
        QPointer<QMenu> menu = PopupMenu;
        connect(g, &QWidget::customContextMenuRequested, g, [g, menu](const QPoint& pos) {
            if (menu)
                menu->popup(g->mapToGlobal(pos));
        });
    }
    g->CheckedBitmap = m_images.CheckedBitmap().copy();
    g->UncheckedBitmap = m_images.UncheckedBitmap().copy();
    g->LockedBitmap = m_images.LockedBitmap().copy();
    g->GridHoverColor = m_colors.GridHoverColor();
    // These two handlers are copied, so they have to be set before the tile is created. The events
    // passed on by the functions below are looked up when they occur and may be set or changed
    // later.
    g->OnCellClick = OnCellClick;
    g->OnLockedCheckboxClick = OnLockedCheckboxClick;
    // ExpandGrids and CollapseGrids fold many tiles and arrange them once at the end; the flag
    // keeps each tile from doing it on its own.
    g->OnExpandChange = [this](QObject*) {
        if (!m_bulkFolding)
            ArrangeGrids();
    };
    g->OnExpanded = [this](QObject* s) {
        if (OnGridExpanded)
            OnGridExpanded(s);
    };
    g->OnCollapsed = [this](QObject* s) {
        if (OnGridCollapsed)
            OnGridCollapsed(s);
    };
    g->OnGridClick = [this](QObject* s) {
        if (OnGridClick)
            OnGridClick(s);
    };
    g->OnClick = [this](QObject*) { focusCollection(); };
    g->OnTitleButtonClick = [this](QObject* s) {
        if (OnTitleButtonClick)
            OnTitleButtonClick(s);
    };
    // The tile's own mouse events, not only those of its body.
    g->OnMouseDown = [this](QObject* s, Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
        if (OnGridMouseDown)
            OnGridMouseDown(s, b, m, x, y);
    };
    g->OnMouseUp = [this](QObject* s, Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
        if (OnGridMouseUp)
            OnGridMouseUp(s, b, m, x, y);
    };
    g->OnCloseClick = [this](QObject* s) {
        auto* tile = static_cast<TGridControl*>(s);
        // Without a handler the tile closes; a handler keeps it open by setting the value to
        // false.
        bool canClose = true;
        if (OnGridCloseQuery)
            OnGridCloseQuery(tile, canClose);
        if (canClose)
            CloseGrid(tile);
    };
    m_grids.push_back(g);
    applyColors();
    return g;
}

void TOstraDevGridCollection::applyColors()
{
    for (TGridControl* g : m_grids) {
        g->TitleStartColor = m_colors.TitleStartColor();
        g->TitleEndColor = m_colors.TitleEndColor();
        g->TitleTextColor = m_colors.TitleTextColor();
        g->TitleFocusText = m_colors.TitleFocusText();
        TGridTitleButton* b = g->TitleButton();
        b->StartColor = m_colors.TitleButtonStartColor();
        b->EndColor = m_colors.TitleButtonEndColor();
        b->StartSelColor = m_colors.TitleButtonStartSelColor();
        b->EndSelColor = m_colors.TitleButtonEndSelColor();
        b->FrameColor = m_colors.TitleButtonFrameColor();
        g->GridHeaderColor = m_colors.GridHeaderColor();
        g->GridHeaderTextColor = m_colors.GridHeaderTextColor();
        g->GridBackColor = m_colors.GridBackColor();
        g->GridGroupStateColor = m_colors.GridGroupStateColor();
        g->GridTextColor = m_colors.GridTextColor();
        g->GridLineColor = m_colors.GridLineColor();
        g->FrameColor = m_colors.FrameColor();
        b->update();
        g->update();
    }
}

void TOstraDevGridCollection::ArrangeGrids()
{
    // Guards against being entered again through events that moving, showing or resizing the tiles
    // sets off. An empty collection is left as it is.
    if (m_arranging || m_grids.empty())
        return;
    m_arranging = true;
    setUpdatesEnabled(false);
    const int w = width() - verticalScrollBar()->sizeHint().width() - 2 * m_margin - 2;
    int top = m_margin;
    // From the back, so the tile created last stands at the top. With margin 5, space 10 and tiles
    // 22 and 96 high, they start at 5 and 37, and top ends at 143.
    for (auto it = m_grids.rbegin(); it != m_grids.rend(); ++it) {
        TGridControl* g = *it;
        g->setGeometry(m_margin, top, std::max(1, w), g->GetGridHeight());
        g->show();
        top += g->GetGridHeight() + m_space;
    }
    // The loop adds a space after the last tile too; it is taken back and the lower margin added,
    // in the same example 143 - 10 + 5 = 138.
    m_content->resize(std::max(1, w + 2 * m_margin), top - m_space + m_margin);
    setUpdatesEnabled(true);
    update();
    m_arranging = false;
}

// To be called after tiles were filled or their boxes set by the program: it brings the group
// boxes in line first and then fits the heights to the rows.
void TOstraDevGridCollection::UpdateGrids()
{
    setUpdatesEnabled(false);
    for (TGridControl* g : m_grids)
        g->GroupsCheckedAllUpdate();
    setUpdatesEnabled(true);
    ArrangeGrids();
}

TGridControl* TOstraDevGridCollection::GetGrid(int AIndex) const
{
    return AIndex >= 0 && AIndex < GetGridsCount() ? m_grids[size_t(AIndex)] : nullptr;
}

bool TOstraDevGridCollection::CloseGrid(TGridControl* AGridControl)
{
    if (!AGridControl)
        return false;
    if (OnGridBeforeClose)
        OnGridBeforeClose(AGridControl);
    try {
        // Looked up only after OnGridBeforeClose, whose handler may have changed the list. A tile
        // that is not in it, such as one closed already, gives false and is not touched.
        const auto it = std::find(m_grids.begin(), m_grids.end(), AGridControl);
        if (it == m_grids.end())
            return false;
        m_grids.erase(it);
        // The tile may be closing from its own mouse handler: it goes once that has returned.
        AGridControl->hide();
        AGridControl->deleteLater();
        // ArrangeGrids returns at once when no tile is left, so the content is shrunk here.
        if (m_grids.empty())
            m_content->resize(m_content->width(), 0);
        ArrangeGrids();
        if (OnGridAfterClose)
            OnGridAfterClose(this);
        if (OnChange)
            OnChange(this);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TOstraDevGridCollection::ClearGrids()
{
    // Clears without asking: the events for closing a single tile are not called, only OnChange
    // once at the end.
    try {
        for (TGridControl* g : m_grids) {
            g->hide();
            g->deleteLater();
        }
        m_grids.clear();
        if (OnChange)
            OnChange(this);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Unfolds the folded tiles; OnGridExpanded still comes for each of them, but the stack is arranged
// once, and only if something changed.
void TOstraDevGridCollection::ExpandGrids()
{
    bool changed = false;
    m_bulkFolding = true;
    setUpdatesEnabled(false);
    for (TGridControl* g : m_grids)
        if (!g->Expand()) {
            g->SetExpand(true);
            changed = true;
        }
    setUpdatesEnabled(true);
    m_bulkFolding = false;
    if (changed)
        ArrangeGrids();
}

void TOstraDevGridCollection::CollapseGrids()
{
    bool changed = false;
    m_bulkFolding = true;
    setUpdatesEnabled(false);
    for (TGridControl* g : m_grids)
        if (g->Expand()) {
            g->SetExpand(false);
            changed = true;
        }
    setUpdatesEnabled(true);
    m_bulkFolding = false;
    if (changed)
        ArrangeGrids();
}

void TOstraDevGridCollection::BlinkTimer_Timer()
{
    if (m_grids.empty())
        return;
    // One step for the whole collection, so the buttons blink in time with each other.
    m_blinkStep = !m_blinkStep;
    for (TGridControl* g : m_grids) {
        TGridTitleButton* b = g->TitleButton();
        // BlinkTitleButton is read at each tick, so a change shows after half a second at most.
        // When it is switched off, the repaint below brings back the normal text colour.
        b->BlinkMode = g->BlinkTitleButton;
        if (b->BlinkMode)
            b->DoBlinking(m_blinkStep);
        else
            b->update();
    }
}

void TOstraDevGridCollection::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    ArrangeGrids();
}

void TOstraDevGridCollection::wheelEvent(QWheelEvent* event)
{
    QScrollBar* bar = verticalScrollBar();
    if (bar->isVisible() || verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn) {
        // Each wheel event moves 30 pixels, however far the wheel was turned: 45 goes to 15, and
        // 20 goes to 0. Downwards no test is needed, as the scroll bar limits the value itself.
        if (event->angleDelta().y() > 0)
            bar->setValue(bar->value() <= 30 ? 0 : bar->value() - 30);
        else if (event->angleDelta().y() < 0)
            bar->setValue(bar->value() + 30);
    }
    // Accepted even at either end, so that a surrounding window does not start to scroll.
    event->accept();
}
