/*
 * Turns a list grid into a printable report template. ListReportSourceOfFrame finds a frame's grid
 * and the report data set behind it, ListReportSourceOfGrid collects the columns to print, and
 * BuildListReport lays them out in title, page header, data and page footer bands. Column widths
 * are settled before the first band is made, because the header and data objects take their places
 * from them. The widths, their minimums and source.Columns share one index.
 */
#include "core/reports/designer/listreportbuilder.h"

#include "components/grid/ostradevdbgrid.h"
#include "core/frames/frame_default.h"
#include "core/reports/designer/designgeometry.h"
#include "platform/datasource.h"
#include "platform/report/report.h"

#include <cmath>
#include <set>

namespace {

// Compares without regard to case and counts from 2: asking for "Memo_Ort" twice gives "Memo_Ort"
// and "Memo_Ort_2". The name found is entered in taken, so calls must share one set to stay clear
// of each other.
QString uniqueName(std::set<QString>& taken, const QString& base)
{
    QString name = base;
    for (int n = 2; taken.count(name.toLower()); ++n)
        name = base + QLatin1Char('_') + QString::number(n);
    taken.insert(name.toLower());
    return name;
}

// Patterns for the printed values; whole numbers and texts get the default format. widestSample
// measures texts of the same shape, so a longer pattern here needs a longer sample there.
TDisplayFormat formatOf(TFieldType type)
{
    switch (type) {
    case ftFloat:
    case ftCurrency:
    case ftBCD:
        return {TDisplayFormat::fkNumeric, QStringLiteral("#,##0.00")};
    case ftDate:
        return {TDisplayFormat::fkDateTime, QStringLiteral("dd.mm.yyyy")};
    case ftDateTime:
        return {TDisplayFormat::fkDateTime, QStringLiteral("dd.mm.yyyy hh:nn")};
    case ftTime:
        return {TDisplayFormat::fkDateTime, QStringLiteral("hh:nn")};
    default:
        return {};
    }
}

// Types that, besides ftBoolean, may be drawn as a check box. Amounts with decimals are left out,
// so BuildListReport prints them as text even when the column asks for a box.
bool isNumeric(TFieldType type)
{
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
    case ftAutoInc:
    case ftBoolean:
        return true;
    default:
        return false;
    }
}

// What the widest value of a column looks like, for the room it needs at least; empty where the
// values have no bound length.
QString widestSample(const TListReportColumn& c)
{
    // A column without a field is the row number, given room for four digits.
    if (c.FieldName.isEmpty())
        return QStringLiteral("0000");
    switch (c.Type) {
    case ftDate:
        return QStringLiteral("00.00.0000");
    case ftDateTime:
        return QStringLiteral("00.00.0000 00:00");
    case ftTime:
        return QStringLiteral("00:00");
    case ftFloat:
    case ftCurrency:
    case ftBCD:
        return QStringLiteral("000.000,00");
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
    case ftAutoInc:
        return QStringLiteral("000000");
    case ftBoolean:
        return QStringLiteral("False");
    default:
        // Short texts are codes: postal codes, IKs, numbers.
        return c.Size > 0 && c.Size <= 12 ? QString(c.Size, QLatin1Char('0')) : QString();
    }
}

// Column widths on the printable width: each at least its minimum; wider than the page, the
// columns above their minimum are narrowed by one factor. When even the minimums do not fit,
// everything is narrowed in proportion.
std::vector<double> fitWidths(std::vector<double> widths, const std::vector<double>& minimum,
                              double printable)
{
    double total = 0;
    for (double w : widths)
        total += w;
    if (total <= printable)
        return widths;
    std::vector<bool> atMinimum(widths.size(), false);
    // Each pass returns, breaks or fixes at least one more column at its minimum, so the loop
    // ends. Widths 300, 100, 100 with minimums 50, 90, 90 on 400: the factor 0.8 would give 240,
    // 80, 80, so the last two are fixed at 90. The next pass shares the remaining 220 and returns
    // 220, 90, 90.
    for (;;) {
        double fixed = 0, free = 0;
        for (size_t i = 0; i < widths.size(); ++i)
            (atMinimum[i] ? fixed : free) += atMinimum[i] ? minimum[i] : widths[i];
        // Either no column is left to narrow, which would also mean dividing by zero, or the
        // minimums alone fill the page.
        if (free <= 0 || fixed >= printable)
            break;
        const double factor = (printable - fixed) / free;
        bool clamped = false;
        for (size_t i = 0; i < widths.size(); ++i)
            if (!atMinimum[i] && widths[i] * factor < minimum[i]) {
                atMinimum[i] = true;
                clamped = true;
            }
        if (clamped)
            continue;
        for (size_t i = 0; i < widths.size(); ++i)
            widths[i] = atMinimum[i] ? minimum[i] : widths[i] * factor;
        return widths;
    }
    // total is still the sum of the widths passed in, so the result adds up to printable. Widths
    // 300 and 200 with minimums 250 and 200 on 400 become 240 and 160, both below their minimum.
    for (double& w : widths)
        w *= printable / total;
    return widths;
}

} // namespace

TReportTemplate BuildListReport(const TListReportSource& source)
{
    constexpr double kPad = 2; // between a column's edge and its text
    TReportTemplate t;
    TReportPage& page = t.AddPage(QStringLiteral("Page1"));
    // One set for the whole template, since names from different bands can meet: a field called
    // "Titel" would also give "Memo_Titel" and becomes "Memo_Titel_2".
    std::set<QString> names;

    TReportFont bodyFont;
    TReportFont headFont;
    headFont.Bold = true;
    TReportFont titleFont;
    titleFont.Bold = true;
    titleFont.Size = 14;
    const double rowHeight = ReportLineHeight(bodyFont);
    const double headHeight = ReportLineHeight(headFont);
    const double titleHeight = ReportLineHeight(titleFont);
    const double boxSide = rowHeight - 4;

    std::vector<double> widths, minimum;
    double fixed = 0;
    int fills = 0;
    for (const auto& c : source.Columns) {
        // Must stay the same test as in the data band below, or a column is measured for a box and
        // then printed as text.
        const bool box = c.CheckBox && (c.Type == ftBoolean || isNumeric(c.Type));
        // The wider of title and sample, plus the room on both sides: a title of 60 and a sample
        // of 45 need 60 + 4 = 64.
        const double need = qMax(ReportTextWidth(headFont, c.Title),
                                 box ? boxSide : ReportTextWidth(bodyFont, widestSample(c))) +
                            2 * kPad;
        minimum.push_back(std::ceil(need));
        widths.push_back(qMax(minimum.back(), c.Width));
        // Columns that fill are left out of fixed; they share what it leaves over.
        fixed += c.Fill ? 0 : widths.back();
        fills += c.Fill ? 1 : 0;
    }
    double total = 0;
    for (double w : widths)
        total += w;
    double printable = page.WidthUnits() - (page.LeftMargin + page.RightMargin) * ReportUnitsPerMm;
    // Decided before the filling columns grow, so that they alone do not turn the page. The
    // printable width is then worked out again for the turned page.
    if (total > printable) {
        page.Landscape = true;
        printable = page.WidthUnits() - (page.LeftMargin + page.RightMargin) * ReportUnitsPerMm;
    }
    // With 700 printable, 500 fixed and two filling columns, each gets 100. One that already needs
    // 120 keeps it, which makes 720 in all, and fitWidths then narrows the columns to the page.
    if (fills > 0 && printable - fixed > 0)
        for (size_t i = 0; i < widths.size(); ++i)
            if (source.Columns[i].Fill)
                widths[i] = qMax(widths[i], (printable - fixed) / fills);
    widths = fitWidths(widths, minimum, printable);

    TReportBand& title = page.AddBand(TReportBandType::ReportTitle, QStringLiteral("ReportTitle1"));
    title.Height = titleHeight + 8;
    TReportObject& titleMemo =
        title.AddObject(TReportObjectType::Memo, uniqueName(names, QStringLiteral("Memo_Titel")));
    titleMemo.Width = printable;
    titleMemo.Height = titleHeight;
    titleMemo.Font = titleFont;
    // A long title (a period, a filter) goes on in further lines.
    titleMemo.WordWrap = true;
    titleMemo.Stretch = true;
    // Titles go through ReportLiteralText, unlike the texts with [Line#] and [Page#] further down,
    // which are meant as expressions.
    titleMemo.Text = ReportLiteralText(source.Title);

    TReportBand& header = page.AddBand(TReportBandType::PageHeader, QStringLiteral("PageHeader1"));
    header.Height = headHeight + 4;
    // header is used again after this call, for the column heads and the line, so AddBand must
    // leave earlier bands where they are in memory.
    TReportBand& data = page.AddBand(TReportBandType::MasterData, QStringLiteral("MasterData1"));
    data.DataSet = source.DataSet;
    data.Height = rowHeight;

    // Left edge of the current column; it moves on by the full width, so the room on both sides
    // lies inside the column.
    double x = 0;
    for (size_t i = 0; i < source.Columns.size(); ++i) {
        const TListReportColumn& c = source.Columns[i];
        const double width = widths[i];
        const QString base = c.FieldName.isEmpty() ? QStringLiteral("Nr") : c.FieldName;
        // A text over the column's width, inside a little room on both sides.
        auto columnText = [&](TReportBand& band, const QString& name, double height) -> TReportObject& {
            TReportObject& m = band.AddObject(TReportObjectType::Memo, uniqueName(names, name));
            m.Left = x + kPad;
            // Columns narrowed below their minimum can be slimmer than the room on both sides; the
            // text then gets width 0 and not a negative one.
            m.Width = qMax(0.0, width - 2 * kPad);
            m.Height = height;
            m.WordWrap = false;
            // Takes over the horizontal part of the grid's alignment and drops the vertical bits.
            m.HAlign = c.Align & Qt::AlignHorizontal_Mask;
            return m;
        };
        TReportObject& head = columnText(header, QStringLiteral("Memo_Kopf_") + base, headHeight);
        head.Font = headFont;
        head.Text = ReportLiteralText(c.Title);

        if (c.CheckBox && (c.Type == ftBoolean || isNumeric(c.Type))) {
            TReportObject& box = data.AddObject(TReportObjectType::CheckBox,
                                                uniqueName(names, QStringLiteral("CheckBox_") + base));
            // The box stays square and centred, and shrinks with a column narrower than itself.
            // With a row height of 18 and a width of 40 the side is 14, the left edge x + 13 and
            // the top 2.
            const double side = qMin(boxSide, width);
            box.Left = x + (width - side) / 2;
            box.Top = (rowHeight - side) / 2;
            box.Width = side;
            box.Height = side;
            box.DataSet = source.DataSet;
            box.DataField = c.FieldName;
        } else {
            TReportObject& cell = columnText(data, QStringLiteral("Memo_") + base, rowHeight);
            if (c.FieldName.isEmpty())
                cell.Text = QStringLiteral("[Line#]");
            else {
                cell.DataSet = source.DataSet;
                cell.DataField = c.FieldName;
                cell.DisplayFormat = formatOf(c.Type);
                // A text longer than its column goes on in further lines of its row.
                if (widestSample(c).isEmpty()) {
                    cell.WordWrap = true;
                    cell.Stretch = true;
                }
            }
        }
        x += width;
    }
    TReportObject& rule =
        header.AddObject(TReportObjectType::Line, uniqueName(names, QStringLiteral("Line_Kopf")));
    // Lies in the 4 units that the header band is higher than its texts.
    rule.Top = header.Height - 1;
    rule.Width = printable;

    TReportBand& footer = page.AddBand(TReportBandType::PageFooter, QStringLiteral("PageFooter1"));
    footer.Height = rowHeight + 4;
    TReportObject& pages =
        footer.AddObject(TReportObjectType::Memo, uniqueName(names, QStringLiteral("Memo_Seite")));
    pages.Top = 4;
    pages.Width = printable;
    pages.Height = rowHeight;
    pages.HAlign = Qt::AlignRight;
    pages.WordWrap = false;
    pages.Text = QStringLiteral("Seite [Page#] von [TotalPages#]");
    return t;
}

// Keeps the grid's column order. Returns nothing when no column can be printed, so a source from
// here has at least one column.
std::optional<TListReportSource> ListReportSourceOfGrid(const TOstraDevDbGrid& grid, const QString& title,
                                                        const QString& dataSet)
{
    TListReportSource source;
    source.Title = title;
    source.DataSet = dataSet;
    const TDataSet* shown = grid.DataSource() ? grid.DataSource()->DataSet() : nullptr;
    // Decides about columns without a field object: with an open data set they have nothing to
    // print and are dropped, with a closed one they are kept by their field name.
    const bool open = shown && shown->Active();
    const TOstraDevDbGridColumns& columns = grid.Columns();
    for (int i = 0; i < columns.Count(); ++i) {
        const TOstraDevColumn* c = columns[i];
        if (!c->Visible() || c->IsListImage())
            continue;
        TListReportColumn col;
        col.Title = c->TitleCaption();
        col.Width = c->Width();
        col.Align = c->Alignment();
        col.Fill = c->AutoWidth();
        // A row number column skips this block and keeps its empty FieldName, the mark by which
        // BuildListReport prints [Line#].
        if (!c->IsRowIndex()) {
            if (const TField* field = c->Field()) {
                col.FieldName = field->FieldName();
                col.Type = field->DataType();
                col.Size = field->Size();
                col.CheckBox = c->IsCheckBox();
            } else if (!open && !c->FieldName().isEmpty()) {
                // The data set is not open yet: the column prints as text.
                col.FieldName = c->FieldName();
            } else
                continue;
        }
        source.Columns.push_back(col);
    }
    if (source.Columns.empty())
        return std::nullopt;
    return source;
}

std::optional<TListReportSource> ListReportSourceOfFrame(const TFRAME_DEFAULT& frame,
                                                         const QList<TReportDataSet*>& dataSets)
{
    // Every list base names its list grid so.
    const auto* grid = frame.findChild<TOstraDevDbGrid*>(QStringLiteral("OstraDevDbGrid_Masterdata"));
    TDataSet* shown = grid && grid->DataSource() ? grid->DataSource()->DataSet() : nullptr;
    if (!shown)
        return std::nullopt;
    const TReportDataSet* reportSet = nullptr;
    // Matches by the data set object itself, not by name, and passes over null entries. If several
    // report data sets stand for the same one, the last in the list is taken.
    for (const TReportDataSet* ds : dataSets)
        if (ds && ds->DataSet == shown)
            reportSet = ds;
    // Without a report data set there is no name the data band could refer to, so no report is
    // offered.
    if (!reportSet)
        return std::nullopt;
    return ListReportSourceOfGrid(*grid, frame.FrameTitle().trimmed(), reportSet->objectName());
}
