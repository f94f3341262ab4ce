/*
 * Shows a prepared report in a dialog and lets the user page, zoom, search, edit, print, export,
 * save and reload it. The dialog works on the caller's report by reference, so edits and loaded
 * files change that object. The current page and zoom live in the dialog; the page view reads them
 * back when it sizes, paints or maps a double click. Page changes go through SetPageIndex, which
 * clamps the index and lets showPage bring outline, page box and view into step. After the set of
 * pages changes, refreshPages must run first, because it rebuilds the outline and the page range
 * that showPage relies on.
 */
#include "platform/report/reportpreview.h"

#include "platform/dialogs.h"
#include "platform/report/report.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardPaths>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The static is built on the first call, so a provider can be installed at any point of start-up.
TReportExportFolderProvider& exportFolderProvider()
{
    static TReportExportFolderProvider provider;
    return provider;
}

// An empty path needs its own test because QDir takes it for the current directory, which exists.
bool folderExists(const QString& folder)
{
    return !folder.isEmpty() && QDir(folder).exists();
}

} // namespace

TReportExportFolderProvider SetReportExportFolderProvider(TReportExportFolderProvider provider)
{
    TReportExportFolderProvider previous = std::move(exportFolderProvider());
    exportFolderProvider() = std::move(provider);
    return previous;
}

QString ReportExportFolder()
{
    // The provider is asked on each call, so a changed setting takes effect at once. The outer
    // test matters because calling an empty std::function throws; an empty or missing folder falls
    // through to the documents folder.
    if (exportFolderProvider())
        if (const QString folder = exportFolderProvider()(); folderExists(folder))
            return folder;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return folderExists(documents) ? documents : QDir::homePath();
}

// Draws the current page and passes keys and double clicks to the dialog. It stays outside the
// unnamed namespaces because the header forward-declares it for the dialog's pointer.
class TReportPageView : public QWidget
{
public:
    TReportPageView(TReportPreview& preview, TPreparedReport& report) : m_preview(preview), m_report(report)
    {
        setObjectName(QStringLiteral("PageView"));
        setFocusPolicy(Qt::StrongFocus);
    }
    // Fits the widget to the page, which gives the scroll area its range. A width of 500.5 units
    // at zoom 1.5 is 750.75, cut to 750 and widened to 751 pixels. The explicit update is needed
    // because a resize to the same size does not repaint, as when turning between pages of equal
    // size.
    void updateSize()
    {
        const int i = m_preview.PageIndex();
        if (i < 0 || i >= m_report.PageCount()) {
            resize(100, 100);
            return;
        }
        const TPreparedPage& p = m_report.Pages[size_t(i)];
        resize(int(p.Width * m_preview.Zoom()) + 1, int(p.Height * m_preview.Zoom()) + 1);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        const int i = m_preview.PageIndex();
        if (i < 0 || i >= m_report.PageCount())
            return;
        // After scaling, the page is drawn in report units; the double click handler divides by
        // the same zoom to get back to them.
        painter.scale(m_preview.Zoom(), m_preview.Zoom());
        RenderPreparedPage(painter, m_report.Pages[size_t(i)]);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // A handled key stays accepted and goes no further, so the dialog does not turn the page a
        // second time. The base class ignores other keys, which passes them on to the parents.
        if (!m_preview.NavigationKey(event))
            QWidget::keyPressEvent(event);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        // Pixel (300, 150) at zoom 1.5 becomes the point (200, 100) in report units. SetZoom
        // refuses zero, so the division holds.
        m_preview.PageView_DblClick(event->position() / m_preview.Zoom());
    }

private:
    TReportPreview& m_preview;
    TPreparedReport& m_report;
};

namespace {

const QString kPreparedFilter = QStringLiteral("Vorbereitete Reports (*.qvp)|*.qvp");

struct ZoomChoice
{
    const char* caption;
    double factor;
};
const ZoomChoice kZooms[] = {{"50 %", 0.5}, {"75 %", 0.75}, {"100 %", 1.0}, {"150 %", 1.5}, {"200 %", 2.0}};

} // namespace

// The report is kept by reference and must outlive the dialog.
TReportPreview::TReportPreview(TPreparedReport& report, QWidget* parent)
    : QDialog(parent), m_report(report), m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowTitle(QStringLiteral("Vorschau"));
    resize(1000, 760);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("ToolBar_Preview"));
    layout->addWidget(m_toolBar);

    auto addAction = [&](const QString& name, const QString& caption, void (TReportPreview::*handler)()) {
        QAction* a = m_toolBar->addAction(caption);
        a->setObjectName(name);
        // The handler is captured by value because the connection outlives this local lambda.
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return a;
    };
    addAction(QStringLiteral("Action_Print"), QStringLiteral("Drucken"),
              &TReportPreview::Action_PrintExecute);
    addAction(QStringLiteral("Action_Pdf"), QStringLiteral("PDF-Export"), &TReportPreview::Action_PdfExecute);
    addAction(QStringLiteral("Action_Open"), QStringLiteral("Öffnen"), &TReportPreview::Action_OpenExecute);
    addAction(QStringLiteral("Action_Save"), QStringLiteral("Speichern"),
              &TReportPreview::Action_SaveExecute);
    addAction(QStringLiteral("Action_PageSetup"), QStringLiteral("Seite einrichten"),
              &TReportPreview::Action_PageSetupExecute);
    m_toolBar->addSeparator();

    m_zoomBox = new QComboBox(m_toolBar);
    m_zoomBox->setObjectName(QStringLiteral("ComboBox_Zoom"));
    for (const auto& z : kZooms)
        m_zoomBox->addItem(QString::fromUtf8(z.caption), z.factor);
    // Index 2 is 100 %, which matches the initial zoom of 1.0. It is set before the signal is
    // connected because SetZoom uses the page view, which does not exist yet.
    m_zoomBox->setCurrentIndex(2);
    connect(m_zoomBox, &QComboBox::currentIndexChanged, this,
            [this](int i) { SetZoom(m_zoomBox->itemData(i).toDouble()); });
    m_toolBar->addWidget(m_zoomBox);
    m_toolBar->addSeparator();

    QAction* first = m_toolBar->addAction(QStringLiteral("|<"));
    first->setObjectName(QStringLiteral("Action_FirstPage"));
    first->setToolTip(QStringLiteral("Erste Seite"));
    connect(first, &QAction::triggered, this, [this] { SetPageIndex(0); });
    QAction* prior = m_toolBar->addAction(QStringLiteral("<"));
    prior->setObjectName(QStringLiteral("Action_PriorPage"));
    prior->setToolTip(QStringLiteral("Vorherige Seite"));
    // Stepping before the first page or past the last needs no check here, since SetPageIndex
    // clamps.
    connect(prior, &QAction::triggered, this, [this] { SetPageIndex(m_page - 1); });
    m_pageBox = new QSpinBox(m_toolBar);
    m_pageBox->setObjectName(QStringLiteral("SpinBox_Page"));
    // The box counts from 1 and the page index from 0, so 3 in the box shows index 2.
    connect(m_pageBox, &QSpinBox::valueChanged, this, [this](int v) { SetPageIndex(v - 1); });
    m_toolBar->addWidget(m_pageBox);
    m_pageCountLabel = new QLabel(m_toolBar);
    m_toolBar->addWidget(m_pageCountLabel);
    QAction* next = m_toolBar->addAction(QStringLiteral(">"));
    next->setObjectName(QStringLiteral("Action_NextPage"));
    next->setToolTip(QStringLiteral("Nächste Seite"));
    connect(next, &QAction::triggered, this, [this] { SetPageIndex(m_page + 1); });
    QAction* last = m_toolBar->addAction(QStringLiteral(">|"));
    last->setObjectName(QStringLiteral("Action_LastPage"));
    last->setToolTip(QStringLiteral("Letzte Seite"));
    connect(last, &QAction::triggered, this, [this] { SetPageIndex(PageCount() - 1); });
    m_toolBar->addSeparator();

    m_findEdit = new QLineEdit(m_toolBar);
    m_findEdit->setObjectName(QStringLiteral("Edit_Find"));
    m_findEdit->setPlaceholderText(QStringLiteral("Suchtext"));
    m_findEdit->setMaximumWidth(160);
    connect(m_findEdit, &QLineEdit::returnPressed, this, [this] { Action_FindExecute(); });
    m_toolBar->addWidget(m_findEdit);
    addAction(QStringLiteral("Action_Find"), QStringLiteral("Suchen"), &TReportPreview::Action_FindExecute);
    m_toolBar->addSeparator();
    QAction* close = m_toolBar->addAction(QStringLiteral("Schließen"));
    close->setObjectName(QStringLiteral("Action_Close"));
    connect(close, &QAction::triggered, this, &QDialog::accept);

    auto* splitter = new QSplitter(this);
    m_outline = new QTreeWidget(splitter);
    m_outline->setObjectName(QStringLiteral("TreeWidget_Outline"));
    m_outline->setHeaderHidden(true);
    m_outline->setMaximumWidth(220);
    connect(m_outline, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { Outline_Click(item); });
    // Activation covers the keyboard. If one double click raises both signals, the second merely
    // shows the same place again.
    connect(m_outline, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { Outline_Click(item); });
    m_scroll = new QScrollArea(splitter);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_scroll->setAlignment(Qt::AlignHCenter);
    m_view = new TReportPageView(*this, m_report);
    m_scroll->setWidget(m_view);
    splitter->addWidget(m_outline);
    splitter->addWidget(m_scroll);
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter, 1);
    // The page setup starts from the report's own paper.
    if (PageCount() > 0)
        m_printer->setPageLayout(PreparedPageLayout(m_report.Pages.front()));
    // Runs last because it fills the outline, page box, label and view created above.
    refreshPages();
}

// Defined here, where QPrinter and QPageLayout are complete types; the header only
// forward-declares them, and unique_ptr needs the full type to delete.
TReportPreview::~TReportPreview() = default;

namespace {

// Data slots of an outline item: the zero-based page index and the vertical position on that page
// in report units.
constexpr int kPageRole = Qt::UserRole;
constexpr int kTopRole = Qt::UserRole + 1;

// The item is created without a parent; the caller must hang it into the tree, which then owns it.
QTreeWidgetItem* outlineItem(const QString& text, int page, double top)
{
    auto* item = new QTreeWidgetItem(QStringList{text});
    item->setData(0, kPageRole, page);
    item->setData(0, kTopRole, top);
    return item;
}

} // namespace

void TReportPreview::refreshPages()
{
    const QSignalBlocker b1(m_outline);
    // Changing the range can change the box's value, and its signal would call SetPageIndex in the
    // middle of the rebuild.
    const QSignalBlocker b2(m_pageBox);
    m_outline->clear();
    for (int i = 0; i < PageCount(); ++i) {
        QTreeWidgetItem* page = outlineItem(QStringLiteral("Seite %1").arg(i + 1), i, 0);
        m_outline->addTopLevelItem(page);
        // A group hangs under the last outer group that starts on the same page, else the page.
        std::vector<QTreeWidgetItem*> levels;
        // levels[n] holds the latest group of level n on this page, or null if none started here.
        // For levels 0, 1, 1, both inner groups hang under the first. If a page opens with a level
        // 1 group, levels[0] stays null and the group hangs under the page.
        for (const TPageOutline& o : m_report.Pages[size_t(i)].Outline) {
            QTreeWidgetItem* parent = page;
            for (int l = qMin(o.Level, int(levels.size())) - 1; l >= 0; --l)
                if (levels[size_t(l)]) {
                    parent = levels[size_t(l)];
                    break;
                }
            QTreeWidgetItem* item = outlineItem(o.Text, i, o.Top);
            parent->addChild(item);
            if (levels.size() <= size_t(o.Level))
                levels.resize(size_t(o.Level) + 1, nullptr);
            levels[size_t(o.Level)] = item;
            // Drops deeper entries, so a later inner group cannot attach to a branch that this
            // group has ended. After levels 0, 1, 0, a level 2 group hangs under the second level
            // 0 group.
            levels.resize(size_t(o.Level) + 1);
        }
        page->setExpanded(true);
    }
    // Five pages give the range 1 to 5; an empty report gives 0 to 1, which still admits the value
    // 1 that showPage sets.
    m_pageBox->setRange(PageCount() > 0 ? 1 : 0, qMax(1, PageCount()));
    m_pageCountLabel->setText(QStringLiteral(" von %1 ").arg(PageCount()));
    // The new report may have fewer pages than the one shown before; an empty one leaves index 0.
    if (m_page >= PageCount())
        m_page = qMax(0, PageCount() - 1);
    showPage();
}

void TReportPreview::showPage()
{
    const QSignalBlocker b1(m_outline);
    const QSignalBlocker b2(m_pageBox);
    // A selected group that lies on the shown page keeps its selection; otherwise the page's own
    // item is selected. For an empty report topLevelItem returns null and nothing is selected.
    if (QTreeWidgetItem* item = m_outline->topLevelItem(m_page);
        item && m_outline->currentItem() != item &&
        (!m_outline->currentItem() || m_outline->currentItem()->data(0, kPageRole).toInt() != m_page))
        m_outline->setCurrentItem(item);
    m_pageBox->setValue(m_page + 1);
    m_view->updateSize();
}

void TReportPreview::SetPageIndex(int index)
{
    if (PageCount() == 0)
        return;
    // With five pages, 7 becomes 4 and -1 becomes 0. The empty report has returned above, as there
    // would be no valid bound.
    index = qBound(0, index, PageCount() - 1);
    const QTreeWidgetItem* current = m_outline->currentItem();
    // The outline is compared too, because its current item can move to another page without the
    // shown page changing; showPage then brings it back in step.
    if (index == m_page && current && current->data(0, kPageRole).toInt() == index)
        return;
    m_page = index;
    showPage();
}

void TReportPreview::ShowPlace(int pageIndex, double top)
{
    // The page is set first because its height determines how far the view can scroll. A top of
    // 200 units at zoom 1.5 scrolls to 300, and the scroll bar limits values beyond its range.
    SetPageIndex(pageIndex);
    m_scroll->verticalScrollBar()->setValue(int(top * m_zoom));
}

int TReportPreview::ScrollTop() const
{
    return m_scroll->verticalScrollBar()->value();
}

void TReportPreview::Outline_Click(QTreeWidgetItem* item)
{
    if (item)
        ShowPlace(item->data(0, kPageRole).toInt(), item->data(0, kTopRole).toDouble());
}

void TReportPreview::SetZoom(double zoom)
{
    // Also catches a combo box without a selection, whose missing item data converts to 0.
    if (zoom <= 0)
        return;
    m_zoom = zoom;
    m_view->updateSize();
}

bool TReportPreview::FindNext(const QString& text)
{
    const std::vector<int> pages = m_report.FindText(text);
    if (pages.empty())
        return false;
    // Relies on the page list being in ascending order. With matches on 1 and 4, page 1 leads to 4
    // and page 4 wraps to 1. If the shown page is the sole match, it stays and the result is still
    // true.
    for (int p : pages)
        if (p > m_page) {
            SetPageIndex(p);
            return true;
        }
    SetPageIndex(pages.front());
    return true;
}

int TReportPreview::TextItemAt(const QPointF& unitsPoint) const
{
    if (m_page < 0 || m_page >= PageCount())
        return -1;
    const auto& items = m_report.Pages[size_t(m_page)].Items;
    // Searches from the end, so the later item wins where rectangles overlap. The result indexes
    // the full item list, not just the texts, as EditText expects.
    for (int i = int(items.size()) - 1; i >= 0; --i)
        if (items[size_t(i)].Type == TPageItemType::Text && items[size_t(i)].Rect.contains(unitsPoint))
            return i;
    return -1;
}

void TReportPreview::EditText(int itemIndex, const QString& text)
{
    if (m_page < 0 || m_page >= PageCount())
        return;
    auto& items = m_report.Pages[size_t(m_page)].Items;
    if (itemIndex < 0 || itemIndex >= int(items.size()) ||
        items[size_t(itemIndex)].Type != TPageItemType::Text)
        return;
    // Changes the prepared report itself, so later saving, printing and searching work with the
    // new text. The page size is unaffected, so a repaint is enough.
    items[size_t(itemIndex)].Text = text;
    m_view->update();
}

void TReportPreview::PageView_DblClick(const QPointF& unitsPoint)
{
    const int i = TextItemAt(unitsPoint);
    if (i < 0)
        return;
    // A copy is edited, so cancelling the input leaves the item untouched.
    QString text = m_report.Pages[size_t(m_page)].Items[size_t(i)].Text;
    if (InputQuery(QStringLiteral("Text bearbeiten"), QStringLiteral("Text:"), text))
        EditText(i, text);
}

void TReportPreview::ExportPdf(const QString& fileName)
{
    ExportPreparedReportToPdf(m_report, fileName, m_pageLayout.get());
}

// The stored copy is what printing and PDF export receive; until then they get a null pointer. The
// printer gets it too, so its dialogs open with the same setup.
void TReportPreview::SetPageLayout(const QPageLayout& layout)
{
    m_pageLayout = std::make_unique<QPageLayout>(layout);
    m_printer->setPageLayout(layout);
}

void TReportPreview::PrintOn(QPrinter& printer)
{
    PrintPreparedReport(m_report, printer, m_pageLayout.get());
}

void TReportPreview::SavePrepared(const QString& fileName)
{
    m_report.SaveToFile(fileName);
}

void TReportPreview::LoadPrepared(const QString& fileName)
{
    // If loading throws, the assignment never happens and the old report stays in view. On success
    // the caller's report is replaced, while zoom and page setup remain.
    m_report = TPreparedReport::LoadFromFile(fileName);
    m_page = 0;
    refreshPages();
}

void TReportPreview::Action_PrintExecute()
{
    QPrintDialog dialog(m_printer.get(), this);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setMinMax(1, qMax(1, PageCount()));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Errors of the platform's Exception type end in a message and leave the preview open; other
    // exception types pass through.
    try {
        PrintOn(*m_printer);
    } catch (const Exception& e) {
        MessageDlg(e.Message(), mtError, mbOK);
    }
}

void TReportPreview::Action_PdfExecute()
{
    TSaveDialog dlg;
    dlg.Title = QStringLiteral("Als PDF exportieren");
    dlg.InitialDir = ReportExportFolder();
    dlg.Filter = QStringLiteral("PDF-Dateien (*.pdf)|*.pdf");
    dlg.DefaultExt = QStringLiteral("pdf");
    dlg.OverwritePrompt = true;
    if (!dlg.Execute())
        return;
    try {
        ExportPdf(dlg.FileName);
    } catch (const Exception& e) {
        MessageDlg(e.Message(), mtError, mbOK);
    }
}

void TReportPreview::Action_SaveExecute()
{
    TSaveDialog dlg;
    dlg.Title = QStringLiteral("Vorbereiteten Report speichern");
    dlg.InitialDir = ReportExportFolder();
    dlg.Filter = kPreparedFilter;
    dlg.DefaultExt = QStringLiteral("qvp");
    dlg.OverwritePrompt = true;
    if (!dlg.Execute())
        return;
    try {
        SavePrepared(dlg.FileName);
    } catch (const Exception& e) {
        MessageDlg(e.Message(), mtError, mbOK);
    }
}

void TReportPreview::Action_OpenExecute()
{
    TOpenDialog dlg;
    dlg.Title = QStringLiteral("Vorbereiteten Report öffnen");
    dlg.InitialDir = ReportExportFolder();
    dlg.Filter = kPreparedFilter;
    dlg.DefaultExt = QStringLiteral("qvp");
    dlg.FileMustExist = true;
    if (!dlg.Execute())
        return;
    try {
        LoadPrepared(dlg.FileName);
    } catch (const Exception& e) {
        MessageDlg(e.Message(), mtError, mbOK);
    }
}

void TReportPreview::Action_PageSetupExecute()
{
    QPageSetupDialog dialog(m_printer.get(), this);
    // The dialog writes its choice into the printer, from where it is copied. Cancelling keeps the
    // previous state, including having no layout chosen.
    if (dialog.exec() == QDialog::Accepted)
        SetPageLayout(m_printer->pageLayout());
}

void TReportPreview::Action_FindExecute()
{
    const QString text = m_findEdit->text();
    if (text.isEmpty())
        return;
    if (!FindNext(text))
        MessageDlg(QStringLiteral("Der Text \"%1\" wurde nicht gefunden.").arg(text), mtInformation, mbOK);
}

// Page keys count as handled even at the first or last page, where clamping leaves the page as it
// is. Home and End without Ctrl return false, so they keep their usual meaning.
bool TReportPreview::NavigationKey(QKeyEvent* event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_PageDown:
        SetPageIndex(m_page + 1);
        return true;
    case Qt::Key_PageUp:
        SetPageIndex(m_page - 1);
        return true;
    case Qt::Key_Home:
        if (ctrl)
            SetPageIndex(0);
        return ctrl;
    case Qt::Key_End:
        if (ctrl)
            SetPageIndex(PageCount() - 1);
        return ctrl;
    default:
        return false;
    }
}

// Reached when the focused child has not consumed the key, so paging also works from there. Other
// keys, such as Escape, keep the normal dialog behaviour.
void TReportPreview::keyPressEvent(QKeyEvent* event)
{
    if (!NavigationKey(event))
        QDialog::keyPressEvent(event);
}
