#include "core/reports/designer/listreportbuilder.h"

#include "components/grid/ostradevdbgrid.h"
#include "core/frames/frame_default.h"
#include "core/reports/designer/designgeometry.h"
#include "platform/datasource.h"
#include "platform/report/report.h"

#include <set>

namespace {

QString uniqueName(std::set<QString>& taken, const QString& base)
{
    QString name = base;
    for (int n = 2; taken.count(name.toLower()); ++n)
        name = base + QLatin1Char('_') + QString::number(n);
    taken.insert(name.toLower());
    return name;
}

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

} // namespace

TReportTemplate BuildListReport(const TListReportSource& source)
{
    constexpr double kPad = 2; // between a column's edge and its text
    TReportTemplate t;
    TReportPage& page = t.AddPage(QStringLiteral("Page1"));
    std::set<QString> names;

    std::vector<double> widths;
    double fixed = 0;
    int fills = 0;
    for (const auto& c : source.Columns) {
        widths.push_back(qMax(0.0, c.Width));
        fixed += c.Fill ? 0 : widths.back();
        fills += c.Fill ? 1 : 0;
    }
    auto total = [&] {
        double sum = 0;
        for (double w : widths)
            sum += w;
        return sum;
    };
    double printable = page.WidthUnits() - (page.LeftMargin + page.RightMargin) * ReportUnitsPerMm;
    if (total() > printable) {
        page.Landscape = true;
        printable = page.WidthUnits() - (page.LeftMargin + page.RightMargin) * ReportUnitsPerMm;
    }
    if (fills > 0 && printable - fixed > 0)
        for (size_t i = 0; i < widths.size(); ++i)
            if (source.Columns[i].Fill)
                widths[i] = qMax(widths[i], (printable - fixed) / fills);
    const double scale = total() > printable ? printable / total() : 1.0;

    TReportFont bodyFont;
    TReportFont headFont;
    headFont.Bold = true;
    TReportFont titleFont;
    titleFont.Bold = true;
    titleFont.Size = 14;
    const double rowHeight = ReportLineHeight(bodyFont);
    const double headHeight = ReportLineHeight(headFont);
    const double titleHeight = ReportLineHeight(titleFont);

    TReportBand& title = page.AddBand(TReportBandType::ReportTitle, QStringLiteral("ReportTitle1"));
    title.Height = titleHeight + 8;
    TReportObject& titleMemo =
        title.AddObject(TReportObjectType::Memo, uniqueName(names, QStringLiteral("Memo_Titel")));
    titleMemo.Width = printable;
    titleMemo.Height = titleHeight;
    titleMemo.Font = titleFont;
    titleMemo.WordWrap = false;
    titleMemo.Text = source.Title;

    TReportBand& header = page.AddBand(TReportBandType::PageHeader, QStringLiteral("PageHeader1"));
    header.Height = headHeight + 4;
    TReportBand& data = page.AddBand(TReportBandType::MasterData, QStringLiteral("MasterData1"));
    data.DataSet = source.DataSet;
    data.Height = rowHeight;

    double x = 0;
    for (size_t i = 0; i < source.Columns.size(); ++i) {
        const TListReportColumn& c = source.Columns[i];
        const double width = widths[i] * scale;
        const QString base = c.FieldName.isEmpty() ? QStringLiteral("Nr") : c.FieldName;
        // A text over the column's width, inside a little room on both sides.
        auto columnText = [&](TReportBand& band, const QString& name, double height) -> TReportObject& {
            TReportObject& m = band.AddObject(TReportObjectType::Memo, uniqueName(names, name));
            m.Left = x + kPad;
            m.Width = qMax(0.0, width - 2 * kPad);
            m.Height = height;
            m.WordWrap = false;
            m.HAlign = c.Align & Qt::AlignHorizontal_Mask;
            return m;
        };
        TReportObject& head = columnText(header, QStringLiteral("Memo_Kopf_") + base, headHeight);
        head.Font = headFont;
        head.Text = c.Title;

        if (c.CheckBox && (c.Type == ftBoolean || isNumeric(c.Type))) {
            TReportObject& box = data.AddObject(TReportObjectType::CheckBox,
                                                uniqueName(names, QStringLiteral("CheckBox_") + base));
            const double side = qMin(rowHeight - 4, width);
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
            }
        }
        x += width;
    }
    TReportObject& rule =
        header.AddObject(TReportObjectType::Line, uniqueName(names, QStringLiteral("Line_Kopf")));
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

std::optional<TListReportSource> ListReportSourceOfFrame(const TFRAME_DEFAULT& frame,
                                                         const QList<TReportDataSet*>& dataSets)
{
    // Every list base names its list grid so.
    const auto* grid = frame.findChild<TOstraDevDbGrid*>(QStringLiteral("OstraDevDbGrid_Masterdata"));
    TDataSet* shown = grid && grid->DataSource() ? grid->DataSource()->DataSet() : nullptr;
    if (!shown)
        return std::nullopt;
    const TReportDataSet* reportSet = nullptr;
    for (const TReportDataSet* ds : dataSets)
        if (ds && ds->DataSet == shown)
            reportSet = ds;
    if (!reportSet)
        return std::nullopt;
    TListReportSource source;
    source.Title = frame.FrameTitle().trimmed();
    source.DataSet = reportSet->objectName();
    const TOstraDevDbGridColumns& columns = grid->Columns();
    for (int i = 0; i < columns.Count(); ++i) {
        const TOstraDevColumn* c = columns[i];
        if (!c->Visible() || c->IsListImage())
            continue;
        TListReportColumn col;
        col.Title = c->TitleCaption();
        col.Width = c->Width();
        col.Align = c->Alignment();
        col.Fill = c->AutoWidth();
        if (!c->IsRowIndex()) {
            const TField* field = c->Field();
            if (!field)
                continue;
            col.FieldName = field->FieldName();
            col.Type = field->DataType();
            col.CheckBox = c->IsCheckBox();
        }
        source.Columns.push_back(col);
    }
    if (source.Columns.empty())
        return std::nullopt;
    return source;
}
