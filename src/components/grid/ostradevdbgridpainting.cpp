/*
 * Paints the grid and works out what a cell shows. For each visible cell paintEvent calls
 * drawCell, which draws the lines and passes title and indicator cells to drawFixedCell, and data
 * cells to InternalDrawColumnCell. That method settles the colours, then runs the default drawing
 * and the draw handlers. They share m_canvas, m_drawRow and the m_drawSelection pair, which
 * describe the cell being painted, so they must be set before the handlers run and cleared
 * afterwards. CellPaint reports the same content without painting.
 */
#include "components/grid/ostradevdbgrid.h"
#include "components/grid/ostradevdbgriddesigner.h"
#include "components/grid/ostradevdbgridmodel.h"
#include "components/imagelist.h"
#include "components/painting.h"
#include "platform/datasetmodel.h"
#include "platform/screenfit.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <optional>

namespace {

// White would vanish: it is the transparent colour of the grid's pictures.
TColor notWhite(TColor c)
{
    // The comparison uses the resolved colour, so a system colour that comes out as white is
    // replaced as well.
    return ColorToRGB(c) == clWhite ? TColor(0xFFFFFE) : c;
}

void outlineRect(QPainter& p, const QRect& r, TColor color)
{
    p.save();
    p.setPen(ToQColor(color));
    p.setBrush(Qt::NoBrush);
    // With a one-pixel pen drawRect covers one pixel more than the rectangle's size, so the
    // adjustment keeps the outline inside r: a 10 by 10 area is passed as 9 by 9.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.restore();
}

// The raised edge of a fixed cell: light at top-left, shadow at bottom-right.
void raisedEdge(QPainter& p, const QRect& r)
{
    p.save();
    p.setPen(ToQColor(clBtnShadow));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    // The light lines come last and so own the top-right and bottom-left corners, which both pairs
    // touch.
    p.setPen(ToQColor(clBtnHighlight));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.restore();
}

QRect centred(const QRect& outer, int w, int h)
{
    // Integer division drops the odd pixel: 11 in a width of 20 starts 4 pixels in. An item larger
    // than the area gets a negative offset and sticks out, so callers rely on clipping.
    return QRect(outer.left() + (outer.width() - w) / 2, outer.top() + (outer.height() - h) / 2, w, h);
}

} // namespace

void TOstraDevDbGrid::FixedCellColors(TColor& text, TColor& background, TColor& middle) const
{
    text = TitleFontColor;
    background = FixedColor;
    if (m_designer && (m_designer->Options() & doShowRowColors)) {
        text = m_designer->RowColors().FixedCellTextColor();
        background = m_designer->RowColors().FixedCellColor();
    }
    // Derived from the final pair, so it follows the designer's colours when they apply.
    middle = MixColors(text, background);
}

// Both colours are filled in whatever the result is; the result tells whether either differs from
// the black and silver of the base lines, which is when drawCell adds frames.
bool TOstraDevDbGrid::GridlineFrames(TColor& fixedLines, TColor& cellLines) const
{
    fixedLines = clBlack;
    cellLines = clSilver;
    if (m_designer) {
        fixedLines = m_designer->RowColors().GridlineColorFixed();
        cellLines = m_designer->RowColors().GridlineColorCells();
    }
    return fixedLines != clBlack || cellLines != clSilver;
}

// Gives the square at the right end of a title for the sort symbol, or an empty rectangle when
// nothing is to be drawn. The title text and the symbol both depend on it, so they cannot overlap.
QRect TOstraDevDbGrid::SortSymbolRect(const TOstraDevColumn& column, const QRect& cell) const
{
    if (m_sortLayout == slHidden || (column.SortState() != ssAscending && column.SortState() != ssDescending))
        return {};
    // The square needs a cell wider than it is high, and a height above 10 leaves the triangle at
    // least 3 pixels after its margins.
    const int h = cell.height();
    if (cell.width() <= h || h <= 10)
        return {};
    // QRect::right() is the last pixel inside, hence the + 1: a cell from 0 to 99 with height 20
    // gives a square from 80 to 99.
    return QRect(cell.right() - h + 1, cell.top(), h, h);
}

QVariant TOstraDevDbGrid::DrawFieldValue(const QString& fieldName) const
{
    TDataSet* ds = DataSet();
    const TField* f = ds && m_link->Active() ? ds->FindField(fieldName) : nullptr;
    // m_drawRow is -1 outside the painting of a data cell, so a call at another time gets an
    // invalid value.
    if (!f || m_drawRow < 0)
        return {};
    const int record = recordRow(m_drawRow);
    // A row without a record is the one being inserted; its value is read from the field itself.
    return record < 0 ? f->Value() : ds->RowValue(record, *f);
}

bool TOstraDevDbGrid::rowIsOdd(int row) const
{
    // Counts records from 1, so model row 0 is odd.
    if (m_link->Active() && row >= 0)
        return (row + 1) % 2 == 1;
    // Without an active dataset or a valid row, the grid row last painted decides, so the stripes
    // still alternate.
    return m_recentGridRow % 2 == 1;
}

bool TOstraDevDbGrid::isActiveRow(int row) const
{
    const bool showing = hasFocus() || (m_options & dgAlwaysShowSelection);
    return showing && row >= 0 && row == currentModelRow();
}

// Overwrites bg and fg where a rule applies and leaves the caller's values otherwise, so both must
// be set beforehand. Returns true for the selected cell or the active row but false for odd and
// even stripes, which lets the caller tell a highlight from an ordinary row colour.
bool TOstraDevDbGrid::cellColors(int row, int column, TGridDrawState state, TColor& bg, TColor& fg) const
{
    Q_UNUSED(column);
    // An unfocused grid shows no selection unless dgAlwaysShowSelection is set.
    const bool showing = hasFocus() || (m_options & dgAlwaysShowSelection);
    const bool selectedCell = (state & gdSelected) && showing;
    if (!m_designer) {
        if (selectedCell) {
            bg = clHighlight;
            fg = clHighlightText;
        }
        return selectedCell;
    }
    const TOstraDevDbGridDesignerOptions opts = m_designer->Options();
    const TOstraDevRowColors& colors = m_designer->RowColors();
    const bool active = (opts & doShowActiveRow) && isActiveRow(row);
    const bool enabled = isEnabled();
    // A disabled grid takes the background but keeps the text colour it came with.
    auto take = [&](TColor b, TColor f) {
        bg = b;
        if (enabled)
            fg = f;
    };
    // The first match wins: selected cell, then active row, then stripe. On an odd active row the
    // selected cell gets the active cell colours and its neighbours the active row colours.
    if (opts & doShowRowColors) {
        if (selectedCell)
            take(colors.ActiveCellColor(), colors.ActiveCellTextColor());
        else if (active)
            take(colors.ActiveRowColor(), colors.ActiveRowTextColor());
        else if (rowIsOdd(row))
            take(colors.OddRowColor(), colors.OddRowTextColor());
        else
            take(colors.EvenRowColor(), colors.EvenRowTextColor());
        return selectedCell || active;
    }
    if (selectedCell || active) {
        take(clHighlight, clHighlightText);
        return true;
    }
    return false;
}

TGridCellPaint TOstraDevDbGrid::CellPaint(int row, int column)
{
    if (column < 0 || column >= m_columns.Count())
        return {};
    TGridDrawState state;
    // The check for row >= 0 keeps a row of -1 from matching when there is no current row.
    const bool current = row >= 0 && row == currentModelRow();
    if (current && (column == m_selectedIndex || (m_options & dgRowSelect)))
        state |= gdSelected;
    if (state & gdSelected && hasFocus())
        state |= gdFocused;
    TColor bg = Color;
    TColor fg = FontColor;
    cellColors(row, column, state, bg, fg);
    const int gridCol = GridColOfColumn(column);
    // Only the size matters to the content, so the first data row stands in for whichever row was
    // asked for. A column with no place on screen falls back to its own width and the default
    // height.
    QRect rect = gridCol >= 0 ? CellRect(gridCol, FixedRows()) : QRect();
    if (rect.isEmpty())
        rect = QRect(0, 0, m_columns[column]->Width(), DefaultRowHeight());
    return cellContent(row, column, rect, bg, fg);
}

TGridCellPaint TOstraDevDbGrid::cellContent(int row, int column, const QRect& rect, TColor bg,
                                            TColor fg) const
{
    TGridCellPaint out;
    out.Background = bg;
    out.Foreground = fg;
    const TOstraDevColumn& c = *m_columns[column];
    const QModelIndex index = m_model->index(row, column);
    // The kinds are tried in order, and a check box needs a cell at least as wide as it is high.
    // At 15 by 20 a check-box column falls through, normally to its text.
    if (c.IsCheckBox() && rect.width() >= rect.height()) {
        out.CellKind = TGridCellPaint::CheckBox;
        // An invalid index yields an empty variant, which converts to 0, the value of
        // Qt::Unchecked.
        const int s = index.data(Qt::CheckStateRole).toInt();
        out.Check = s == Qt::Checked ? cbChecked : s == Qt::Unchecked ? cbUnchecked : cbGrayed;
    } else if (c.IsListImage()) {
        out.CellKind = TGridCellPaint::Image;
        // A value with no picture leaves the result's own default index in place.
        int imageIndex = -1;
        if (c.ImageIndexOf(index.data(Qt::DisplayRole).toString(), imageIndex))
            out.ImageIndex = imageIndex;
    } else if (c.IsRowIndex()) {
        TDataSet* ds = DataSet();
        // The row is checked against the model, so rows outside it get no number.
        if (ds && m_link->Active() && row >= 0 && row < m_model->rowCount())
            out.CellText = c.FormatIndex(row + 1);
        if (c.DrawStyle() == cdsIndexFixed) {
            out.FixedLook = true;
            out.Background = FixedColor;
        }
    } else {
        out.CellText = index.data(Qt::DisplayRole).toString();
    }
    return out;
}

void TOstraDevDbGrid::paintEvent(QPaintEvent* event)
{
    // Comes before any rectangle is computed, because it can change column widths.
    fitPendingColumns();
    QPainter p(viewport());
    p.fillRect(event->rect(), ToQColor(Color));
    // Draw code reaches the painter through m_canvas. It points to a local object, so each way out
    // of this method must set it back to null.
    m_canvas.Painter = &p;
    const int colLine = m_options & dgColLines ? gridLineWidth() : 0;
    const int fixedWidth = fixedColsWidth();
    const int width = viewport()->width();
    const int height = viewport()->height();
    const int rows = m_model->rowCount();
    // With neither an indicator nor a visible column there are no cells, and the background fill
    // is the whole picture.
    if (!FixedCols() && ColumnOfGridCol(0) < 0) {
        m_canvas.Painter = nullptr;
        return;
    }
    for (int gridRow = 0;; ++gridRow) {
        // Title rows are drawn even when the model is empty; the check starts at the first data
        // row.
        if (gridRow >= FixedRows() && ModelRowOfGridRow(gridRow) >= rows)
            break;
        const QRect rowProbe = CellRect(FixedCols() ? 0 : FixedCols(), gridRow);
        if (rowProbe.top() >= height)
            break;
        // Rows run downwards, so the first one below the area to repaint ends the loop. Rows above
        // that area are still drawn.
        if (!rowProbe.intersects(event->rect()) && rowProbe.top() > event->rect().bottom())
            break;
        // Scrolled columns can lie partly under the fixed one; the clip stops them from painting
        // over it.
        p.setClipRect(QRect(fixedWidth, 0, width - fixedWidth, height));
        for (int g = FixedCols();; ++g) {
            const int column = ColumnOfGridCol(g);
            if (column < 0)
                break;
            const QRect r = CellRect(g, gridRow);
            if (r.left() >= width)
                break;
            // Skips a column hidden completely behind the fixed one, counting its right line: with
            // a fixed width of 12 and a line of 1, a right edge at 10 is skipped and one at 11 is
            // drawn.
            if (r.right() + colLine < fixedWidth)
                continue;
            drawCell(p, g, gridRow, r);
        }
        // The fixed cell lies outside the clip, so clipping must be off before it is drawn.
        p.setClipping(false);
        if (FixedCols())
            drawCell(p, 0, gridRow, CellRect(0, gridRow));
    }
    m_canvas.Painter = nullptr;
}

void TOstraDevDbGrid::drawCell(QPainter& p, int col, int row, const QRect& rect)
{
    // Remembered for rowIsOdd, which needs it when there is no usable model row.
    m_recentGridRow = row;
    TColor fixedLines;
    TColor cellLines;
    const bool frames = GridlineFrames(fixedLines, cellLines);
    const bool fixed = row < FixedRows() || col < FixedCols();

    // The base grid's lines right and below the cell.
    p.save();
    // These lines lie one pixel outside rect, in the gap between cells, so filling the cell leaves
    // them visible.
    p.setPen(ToQColor(fixed ? clBlack : clSilver));
    if (m_options & dgColLines)
        p.drawLine(rect.right() + 1, rect.top(), rect.right() + 1, rect.bottom() + 1);
    if (m_options & dgRowLines)
        p.drawLine(rect.left(), rect.bottom() + 1, rect.right() + 1, rect.bottom() + 1);
    p.restore();
    // One pixel larger than the cell, so its right and bottom edges cover the base lines just
    // drawn; the left and top edges fall inside the cell and disappear under a later fill.
    if (frames)
        outlineRect(p, QRect(rect.left(), rect.top(), rect.width() + 1, rect.height() + 1),
                    fixed ? fixedLines : cellLines);

    if (fixed) {
        p.fillRect(rect, ToQColor(FixedColor));
        drawFixedCell(p, col, row, rect);
        return;
    }

    const int column = ColumnOfGridCol(col);
    TOstraDevColumn* c = m_columns[column];
    // Must be set before the colours and handlers below, which find their row through it.
    m_drawRow = ModelRowOfGridRow(row);
    TGridDrawState state;
    const bool current = m_drawRow == currentModelRow();
    if (current && (column == m_selectedIndex || (m_options & dgRowSelect)))
        state |= gdSelected;
    if ((state & gdSelected) && hasFocus())
        state |= gdFocused;
    // Reset for each cell, so that colours or a font set by a handler do not carry over to the
    // next one.
    m_canvas.BrushColor = Color;
    m_canvas.FontColor = FontColor;
    m_canvas.Font = font();
    {
        // Draw handlers read the fields of the row being painted.
        std::optional<TDataSet::TRowScope> rowScope;
        // Opened only for an active dataset; the scope ends with this block, before the focus
        // frame is drawn.
        if (TDataSet* ds = DataSet(); ds && m_link->Active())
            rowScope.emplace(*ds, recordRow(m_drawRow));
        InternalDrawColumnCell(rect, column, c, state);
    }

    // Surrounds the cell by one pixel on each side, so a number column drawn as fixed is framed in
    // the colour of the fixed lines.
    if (c->DrawStyle() == cdsIndexFixed && c->IsRowIndex())
        outlineRect(p, rect.adjusted(-1, -1, 1, 1), fixedLines);

    // With row selection the whole row is highlighted, so no single cell gets a focus frame; an
    // inactive window shows none either.
    if (m_defaultDrawing && (state & gdSelected) && (hasFocus() || (m_options & dgAlwaysShowSelection)) &&
        !(m_options & dgRowSelect) && isActiveWindow()) {
        QRect focus = rect;
        // Moves inside the raised edge that such a cell has when titles are not flat.
        if (c->DrawStyle() == cdsIndexFixed && !(m_designer && (m_designer->Options() & doFlatTitles)))
            focus.adjust(1, 1, -1, -1);
        p.save();
        // Read after the handlers ran, so the frame follows a text colour they left on the canvas.
        QPen pen(ToQColor(m_canvas.FontColor));
        pen.setStyle(Qt::DotLine);
        p.setPen(pen);
        p.drawRect(focus.adjusted(0, 0, -1, -1));
        p.restore();
    }
    // Back to "not painting", which makes DrawFieldValue return nothing and ends the selection
    // colours' validity.
    m_drawRow = -1;
    m_drawSelection = clNone;
    m_drawSelectionText = clNone;
}

void TOstraDevDbGrid::InternalDrawColumnCell(const QRect& Rect, int DataCol, TOstraDevColumn* Column,
                                             TGridDrawState State)
{
    TColor bg = m_canvas.BrushColor;
    TColor fg = m_canvas.FontColor;
    const bool selection = cellColors(m_drawRow, DataCol, State, bg, fg);
    // Kept apart from the canvas so that DefaultDrawColumnCell can tell whether the text colour
    // still is the selection's own or was changed since.
    m_drawSelection = selection ? bg : clNone;
    m_drawSelectionText = selection ? fg : clNone;
    m_canvas.BrushColor = bg;
    m_canvas.FontColor = fg;
    // Runs before the handlers, so whatever they paint lies on top.
    if (m_defaultDrawing)
        DefaultDrawColumnCell(Rect, DataCol, Column, State);
    if (m_columns.State() == csDefault)
        DoDrawDataCell(Rect, Column ? Column->Field() : nullptr, State);
    DoDrawColumnCell(Rect, DataCol, Column, State);
}

// Draws background and content of one data cell from the colours now on the canvas. Without a
// painter, which is the case outside paintEvent, it does nothing.
void TOstraDevDbGrid::DefaultDrawColumnCell(const QRect& Rect, int DataCol, TOstraDevColumn* Column,
                                            TGridDrawState State)
{
    Q_UNUSED(State);
    if (!m_canvas.Painter || !Column || DataCol < 0 || DataCol >= m_columns.Count())
        return;
    QPainter& p = *m_canvas.Painter;
    const TGridCellPaint cell =
        cellContent(m_drawRow, DataCol, Rect, m_canvas.BrushColor, m_canvas.FontColor);
    const TColor bg = m_canvas.BrushColor;
    TColor fg = cell.Foreground;
    // A row colour a draw handler gave (red for few units left, grey when checked out) may vanish
    // on the selection; it keeps its hue and becomes dark or light enough to read there.
    if (m_drawSelection != clNone && bg == m_drawSelection && fg != m_drawSelectionText)
        fg = ReadableTextColor(fg, bg, SelectionTextContrast);
    p.save();
    // Intersecting keeps the clip set by paintEvent; replacing it would let a half-scrolled cell
    // paint over the fixed column.
    p.setClipRect(Rect, Qt::IntersectClip);
    p.fillRect(Rect, ToQColor(bg));

    switch (cell.CellKind) {
    case TGridCellPaint::CheckBox: {
        // The box follows the row height: a height of 20 gives a size of 18 and, after the inset,
        // a 16-pixel box. The minimum of 4 keeps a box in very low rows.
        const int size = std::max(4, Rect.height() - 2);
        const QRect box = centred(Rect, size, size).adjusted(1, 1, -1, -1);
        const bool flat = m_designer && (m_designer->Options() & doFlatCheckBoxes);
        const QColor mark = ToQColor(notWhite(fg));
        if (cell.Check == cbGrayed)
            p.fillRect(box, ToQColor(MixColors(bg, clBtnFace)));
        // A flat box has its border in the background colour, which hides it, and goes without the
        // inner shadow line.
        p.setPen(flat ? ToQColor(bg) : mark);
        p.drawRect(box.adjusted(0, 0, -1, -1));
        if (!flat) {
            p.setPen(ToQColor(clBtnShadow));
            p.drawLine(box.topLeft() + QPoint(1, 1), box.topRight() + QPoint(-1, 1));
        }
        if (cell.Check == cbChecked) {
            // The stroke grows with the box: 16 pixels give about 2.3, while a box of 10 or less
            // stays at 1.5.
            QPen pen(mark, std::max(1.5, box.width() / 7.0));
            p.setPen(pen);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath tick;
            // The points are fractions of the box, so the tick keeps its shape at any row height.
            tick.moveTo(box.left() + box.width() * 0.22, box.top() + box.height() * 0.52);
            tick.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.72);
            tick.lineTo(box.left() + box.width() * 0.78, box.top() + box.height() * 0.28);
            p.drawPath(tick);
        }
        break;
    }
    case TGridCellPaint::Image:
        if (cell.ImageIndex >= 0) {
            const TImageList* images = Column->ImageList();
            const QRect r = centred(Rect, images->Width(), images->Height());
            images->Draw(p, r.left(), r.top(), cell.ImageIndex);
        }
        break;
    case TGridCellPaint::Text: {
        QFont font = m_canvas.Font;
        // The number column imitates a title: title font, fixed background and, unless titles are
        // flat, a raised edge that the fill must leave free.
        if (cell.FixedLook) {
            QRect area = Rect;
            font = m_titleFont;
            if (!(m_designer && (m_designer->Options() & doFlatTitles))) {
                raisedEdge(p, area);
                area.adjust(1, 1, -1, -1);
            }
            p.fillRect(area, ToQColor(cell.Background));
        }
        const QRect textRect = Rect.adjusted(2, 2, -1, -1);
        QString text = ShownLine(cell.CellText);
        p.setFont(font);
        p.setPen(ToQColor(fg));
        // Shortened to the width left after the margins; without the option, long text is cut by
        // the clip.
        if (Column->TextEllipsis())
            text = ElidedShownText(font, text, textRect.width());
        p.drawText(textRect, int(Column->Alignment() | Qt::AlignVCenter | Qt::TextSingleLine), text);
        break;
    }
    }
    p.restore();
}

// Draws a title, an indicator cell or the top-left corner. The rectangle is taken by value because
// frames and the pressed shift reduce it step by step, and the content is then placed in what
// remains.
void TOstraDevDbGrid::drawFixedCell(QPainter& p, int col, int row, QRect rect)
{
    TColor text;
    TColor bg;
    TColor middle;
    FixedCellColors(text, bg, middle);
    // The top-left corner can look pressed only while its menu is enabled; other titles need just
    // the button option and the matching column.
    const bool pressed = (m_titleOptions & dgTitleButtons) && col == m_titleClickCol && row == 0 &&
                         (col >= FixedCols() || m_topLeftMenuEnabled);
    const bool flat = m_designer && (m_designer->Options() & doFlatTitles);
    if ((m_options & dgColLines) && (m_options & dgRowLines)) {
        TColor fixedLines;
        TColor cellLines;
        GridlineFrames(fixedLines, cellLines);
        // Without a border the grid has no line at its top and left edges, so cells in row 0 and
        // column 0 draw one themselves and shrink rect by it. The lambda changes rect for the
        // steps that follow.
        auto outerFrames = [&](TColor color) {
            if (m_borderStyle != bsNone)
                return;
            if (row == 0) {
                outlineRect(p, rect, color);
                rect.setTop(rect.top() + 1);
            }
            if (col == 0) {
                outlineRect(p, rect, color);
                rect.setLeft(rect.left() + 1);
            }
        };
        if (flat) {
            outerFrames(fixedLines);
            outlineRect(p, rect, pressed ? clBtnShadow : bg);
        } else if (pressed) {
            outerFrames(clBtnShadow);
            outlineRect(p, rect, middle);
            // Shifts the content one pixel right and down, so the button seems pushed in.
            rect.translate(1, 1);
        } else {
            raisedEdge(p, rect);
        }
        // Leaves the edge drawn above uncovered by the fill; without both kinds of lines there is
        // no edge and no inset.
        rect.adjust(1, 1, -1, -1);
    }
    p.fillRect(rect, ToQColor(bg));
    const QColor textColor = ToQColor(notWhite(text));

    if (col < FixedCols() && row < FixedRows()) {
        if (m_topLeftMenuEnabled) {
            const QRect g = centred(rect, m_topLeftGlyph.width(), m_topLeftGlyph.height());
            p.save();
            p.setPen(textColor);
            // Four bars two pixels apart, each 6 pixels long, form the menu glyph.
            for (int y : {1, 3, 5, 7})
                p.drawLine(g.left() + 1, g.top() + y, g.left() + 6, g.top() + y);
            p.restore();
        }
        return;
    }
    if (col < FixedCols()) {
        // The indicator of the current record: an arrow, a bar while editing, a star while inserting.
        const int modelRow = ModelRowOfGridRow(row);
        // Only the current record's row carries a mark; the other indicator cells stay plain.
        if (modelRow < 0 || modelRow != currentModelRow())
            return;
        TDataSet* ds = DataSet();
        p.save();
        p.setPen(textColor);
        p.setBrush(textColor);
        const QPoint c = rect.center();
        if (ds && ds->State() == dsEdit) {
            p.drawLine(c.x(), c.y() - 4, c.x(), c.y() + 4);
        } else if (ds && ds->State() == dsInsert) {
            p.drawText(rect, Qt::AlignCenter, QStringLiteral("*"));
        } else {
            const QPoint tri[3] = {QPoint(c.x() - 2, c.y() - 4), QPoint(c.x() + 2, c.y()),
                                   QPoint(c.x() - 2, c.y() + 4)};
            p.drawPolygon(tri, 3);
        }
        p.restore();
        return;
    }

    const int column = ColumnOfGridCol(col);
    if (column < 0)
        return;
    const TOstraDevColumn& c = *m_columns[column];
    QRect textRect = rect;
    if (textRect.width() < 11)
        textRect.setWidth(std::min(11, rect.width()));
    textRect.setLeft(textRect.left() + 2);
    // Measured in the reduced rectangle: a 20-pixel title with an edge gives an 18-pixel square.
    const QRect square = SortSymbolRect(c, rect);
    if (!square.isEmpty())
        textRect.setRight(square.left() - 1);
    p.save();
    p.setFont(m_titleFont);
    p.setPen(textColor);
    QString caption = c.TitleCaption();
    if (m_titleOptions & dgTitleEllipsis)
        caption = QFontMetrics(m_titleFont).elidedText(caption, Qt::ElideRight, textRect.width());
    // The width used for shortening already excludes the symbol's square, so the ellipsis ends
    // before it.
    p.drawText(textRect, int(c.TitleAlignment() | Qt::AlignVCenter | Qt::TextSingleLine), caption);
    p.restore();
    if (!square.isEmpty())
        drawSortSymbol(p, c, square, bg, middle);
}

void TOstraDevDbGrid::drawSortSymbol(QPainter& p, const TOstraDevColumn& column, const QRect& square,
                                     TColor background, TColor middle)
{
    // Leaves 4 pixels on each side: a square of 18 holds a triangle of 10.
    const int size = square.height() - 8;
    if (size <= 0)
        return;
    const QRect tri(square.left() + 4, square.top() + 4, size, size);
    // Mixing the middle colour with the background again makes a fainter fill, on which the rank,
    // drawn in the middle colour, can stand out.
    const QColor fill = ToQColor(notWhite(MixColors(background, middle)));
    QPolygon polygon;
    // Ascending points up, with its base at the bottom; descending is the mirror image.
    if (column.SortState() == ssAscending)
        polygon << QPoint(tri.left(), tri.bottom()) << QPoint(tri.left() + size / 2, tri.top())
                << QPoint(tri.right(), tri.bottom());
    else
        polygon << QPoint(tri.left(), tri.top()) << QPoint(tri.left() + size / 2, tri.bottom())
                << QPoint(tri.right(), tri.top());
    p.save();
    p.setPen(fill);
    p.setBrush(fill);
    p.drawPolygon(polygon);
    if (m_sortLayout == slSymbolAndIndex) {
        QFont small = m_titleFont;
        // Smaller than the title font, to fit into the triangle: a font height of 16 gives 11
        // pixels, and 6 is the floor.
        small.setPixelSize(std::max(6, QFontMetrics(m_titleFont).height() - 5));
        p.setFont(small);
        p.setPen(ToQColor(middle));
        // SortIndex counts from 0, so the first sort column shows 1.
        const QString rank = QString::number(column.SortIndex() + 1);
        QRect textRect = square;
        // The rank sits at the triangle's wide end, bottom for ascending and top for descending,
        // moved one pixel inwards from the square's edge.
        if (column.SortState() == ssAscending)
            textRect.translate(0, -1);
        else
            textRect.translate(0, 1);
        p.drawText(textRect,
                   int(Qt::AlignHCenter | Qt::TextSingleLine |
                       (column.SortState() == ssAscending ? Qt::AlignBottom : Qt::AlignTop)),
                   QFontMetrics(small).elidedText(rank, Qt::ElideRight, square.width()));
    }
    p.restore();
}
