#pragma once

#include "platform/report/reporttemplate.h"

#include <QImage>
#include <QRectF>
#include <QString>

#include <vector>

class QPageLayout;
class QPainter;
class QPagedPaintDevice;
class QPrinter;

enum class TPageItemType
{
    Text,
    Line,
    Rectangle,
    Image,
    CheckBox
};

// One primitive of a prepared page, in report units from the page's top left corner.
struct TPageItem
{
    TPageItemType Type = TPageItemType::Text;
    QString Name; // the template object it came from
    QRectF Rect;  // a line runs from the top left to the bottom right corner

    QString Text;
    TReportFont Font;
    Qt::Alignment Align = Qt::AlignLeft | Qt::AlignTop;
    bool WordWrap = true;
    TReportFrame Frame;
    QColor Fill;

    double LineWidth = 1;
    QColor Color = Qt::black;

    QImage Image;
    bool KeepAspect = true;
    bool Center = true;

    bool Checked = false;
};

// A group that starts on a page, for the preview's outline; Level 0 is the outermost group.
struct TPageOutline
{
    QString Text;
    int Level = 0;
    double Top = 0; // report units from the page's top
};

struct TPreparedPage
{
    double Width = 0; // report units
    double Height = 0;
    std::vector<TPageItem> Items;
    std::vector<TPageOutline> Outline;
};

// The result of preparing a report: what the preview shows, the printer prints and PDF holds.
class TPreparedReport
{
public:
    std::vector<TPreparedPage> Pages;

    int PageCount() const { return int(Pages.size()); }
    void Clear() { Pages.clear(); }

    // Saved form of a prepared report ("QvPreparedReport", version 1); numbers with two decimals.
    QString ToXml() const;
    // Throws EReportError on a file that is not a prepared report.
    static TPreparedReport FromXml(const QString& xml);
    void SaveToFile(const QString& fileName) const;
    static TPreparedReport LoadFromFile(const QString& fileName);

    // Pages whose texts contain `text` (without case), in page order.
    std::vector<int> FindText(const QString& text) const;
};

// Text metrics at 96 dpi with the project's fonts, the same on every machine.
QFont ReportQFont(const TReportFont& font);
double ReportTextHeight(const TReportFont& font, double width, const QString& text, bool wordWrap);
// The width a text needs on one line (the widest of its lines).
double ReportTextWidth(const TReportFont& font, const QString& text);
// Whether the whole text of a text item lies inside its rectangle: neither cut off nor running
// into its neighbours when the item is drawn.
bool ReportTextFits(const TPageItem& item);

// Paints one page; the painter's coordinates are report units (the caller scales).
void RenderPreparedPage(QPainter& painter, const TPreparedPage& page);
// Writes the pages (all, or from..to, 1-based) onto a paged device (printer or PDF writer). Without
// a layout every page takes its own paper size without margins; with one (the page setup a user
// chose) every page goes on that paper, fitted into its margins.
void RenderPreparedReport(QPagedPaintDevice& device, const TPreparedReport& report, int fromPage = 0,
                          int toPage = 0, const QPageLayout* layout = nullptr);
// A page's own paper: its size and orientation, no margins.
QPageLayout PreparedPageLayout(const TPreparedPage& page);
// Where a page lands on the paper of a chosen layout, in millimetres from the paper's corner: at
// the top left of the margins, shrunk to fit between them (never enlarged).
QRectF PreparedPageTarget(const TPreparedPage& page, const QPageLayout& layout);
// The pages (all, or from..to, 1-based) as a PDF document.
QByteArray PreparedReportPdf(const TPreparedReport& report, const QPageLayout* layout = nullptr,
                             int fromPage = 0, int toPage = 0);
// Writes the pages (all, or from..to, 1-based) as a PDF file only its owner may read, replacing
// the file in one step. Throws EReportError when the file cannot be written.
void ExportPreparedReportToPdf(const TPreparedReport& report, const QString& fileName,
                               const QPageLayout* layout = nullptr, int fromPage = 0, int toPage = 0);
