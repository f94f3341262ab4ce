/*
 * Lets the user pick a report for a frame and preview, print or design it, or start a blank one.
 * The reports live in the frame's Reports list: loading fills it from the database, and when no
 * row was listed, a list report built from one of the frame's grids can take their place. The list
 * view has to be filled after that, since its rows only point to those report objects. A choice
 * then travels from the row through the shared button handler to LoadReport, and the dialog closes
 * with mrOk afterwards.
 */
#include "core/reports/form_print_reports_dlg.h"

#include "components/grid/ostradevdbgrid.h"
#include "core/data/dm.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/sqlhelpers.h"
#include "core/frames/frame_default.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "core/reports/designer/listreportbuilder.h"
#include "core/reports/ostradevreport.h"
#include "platform/adoquery.h"
#include "platform/datasource.h"
#include "platform/exceptions.h"
#include "platform/report/report.h"
#include "platform/screenfit.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// OfferReadyList searches the frame for its holder under this name. It must equal the object name
// AddReport gives for the id "Liste" and the location "0", or the holder would not be found again
// and another would be added.
const QString kListHolder = QStringLiteral("Report_Liste_0");

TDataSet* shownDataSet(const TOstraDevDbGrid* grid)
{
    return grid->DataSource() ? grid->DataSource()->DataSet() : nullptr;
}

// The rows a frame shows, as a list report: its list grid, else the first of its other grids (shown
// ones first) that shows one of its report data sets, else the first grid that shows any data set,
// which then becomes the report data set "Liste".
std::optional<TListReportSource> readyListOfFrame(TFRAME_DEFAULT& frame)
{
    if (auto source = ListReportSourceOfFrame(frame, frame.ReportsDataSets))
        return source;
    QList<TOstraDevDbGrid*> grids = frame.findChildren<TOstraDevDbGrid*>();
    // Both partitions keep the relative order, and the later one weighs more. Hidden A, visible B
    // and a hidden master data grid M become B, A, M and then M, B, A, so M is tried first
    // although it is hidden.
    std::stable_partition(grids.begin(), grids.end(),
                          [&frame](const TOstraDevDbGrid* g) { return g->isVisibleTo(&frame); });
    std::stable_partition(grids.begin(), grids.end(), [](const TOstraDevDbGrid* g) {
        return g->objectName() == QStringLiteral("OstraDevDbGrid_Masterdata");
    });
    const QString title = frame.FrameTitle().trimmed();
    for (const TOstraDevDbGrid* grid : grids) {
        TDataSet* shown = shownDataSet(grid);
        if (!shown)
            continue;
        // Grid and report data set belong together when they point to the same data set object;
        // the list then uses the registered name. A matching grid that yields no source does not
        // end the search.
        for (const TReportDataSet* ds : frame.ReportsDataSets)
            if (ds && ds->DataSet == shown)
                if (auto source = ListReportSourceOfGrid(*grid, title, ds->objectName()))
                    return source;
    }
    for (const TOstraDevDbGrid* grid : grids) {
        TDataSet* shown = shownDataSet(grid);
        if (!shown)
            continue;
        const QString name = QStringLiteral("Liste");
        // The data set is registered with the frame only after the grid has yielded a source, so
        // unsuitable grids leave no "Liste" entry behind.
        if (auto source = ListReportSourceOfGrid(*grid, title, name)) {
            frame.AddReportDataSet(name, shown);
            return source;
        }
    }
    return std::nullopt;
}

} // namespace

TForm_Print_Reports_Dlg::TForm_Print_Reports_Dlg(TFRAME_DEFAULT* frame, QWidget* parent)
    : QDialog(parent), m_frame(frame)
{
    setObjectName(QStringLiteral("Form_Print_Reports_Dlg"));
    setWindowTitle(QStringLiteral("Druckreports - [...Bereich...]"));
    setMinimumSize(400, 300);
    WidenToItsTitle(this);
    resize(minimumSize());
    auto* layout = new QVBoxLayout(this);
    ListView_Reports = new QTreeWidget(this);
    ListView_Reports->setObjectName(QStringLiteral("ListView_Reports"));
    ListView_Reports->setRootIsDecorated(false);
    ListView_Reports->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView_Reports->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView_Reports->setHeaderLabels({QStringLiteral("Reportbezeichnung"), QStringLiteral("Beschreibung")});
    ListView_Reports->header()->resizeSection(0, 200);
    ListView_Reports->header()->setStretchLastSection(true);
    layout->addWidget(ListView_Reports, 1);
    auto* bottom = new QHBoxLayout;
    BitBtn_Preview = new QPushButton(QStringLiteral("&Vorschau"), this);
    BitBtn_Preview->setObjectName(QStringLiteral("BitBtn_Preview"));
    BitBtn_Print = new QPushButton(QStringLiteral("&Drucken"), this);
    BitBtn_Print->setObjectName(QStringLiteral("BitBtn_Print"));
    BitBtn_ReportDesigner = new QPushButton(QStringLiteral("&Reportdesigner"), this);
    BitBtn_ReportDesigner->setObjectName(QStringLiteral("BitBtn_ReportDesigner"));
    BitBtn_Abort = new QPushButton(QStringLiteral("&Abbrechen"), this);
    BitBtn_Abort->setObjectName(QStringLiteral("BitBtn_Abort"));
    BitBtn_Preview->setEnabled(false);
    BitBtn_Print->setEnabled(false);
    for (QPushButton* b : {BitBtn_Preview, BitBtn_Print, BitBtn_ReportDesigner, BitBtn_Abort})
        bottom->addWidget(b);
    layout->addLayout(bottom);
    connect(ListView_Reports, &QTreeWidget::currentItemChanged, this, [this] { ListView_ReportsChange(); });
    connect(ListView_Reports, &QTreeWidget::itemDoubleClicked, this, [this] { ListView_ReportsDblClick(); });
    for (QPushButton* b : {BitBtn_Preview, BitBtn_Print, BitBtn_ReportDesigner})
        connect(b, &QPushButton::clicked, this, [this, b] { BitBtn_PreviewClick(b); });
    connect(BitBtn_Abort, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

TForm_Print_Reports_Dlg::~TForm_Print_Reports_Dlg() = default;

TModalResult TForm_Print_Reports_Dlg::ShowModal()
{
    return TModalResult(exec());
}

// Adds the stored reports for the frame's class to the frame, then lets OfferReadyList decide on
// the built-in one. Rows of location 0 and of the active location count: location 3 gives IN(0,3).
// Without a helper object, location 1 is used.
void TForm_Print_Reports_Dlg::LoadAndCreateOstraDevReportsOnFrame(TFRAME_DEFAULT* Frame)
{
    if (!Frame || !DM)
        return;
    const int location = OstraHelper ? OstraHelper->ActiveStandortID() : 1;
    // Declared outside the try block so that the count survives a database error. If loading fails
    // before the first row, it is still 0 and the ready list is offered after the message.
    int listed = 0;
    try {
        TADOQuery query(&DM->ADOConnection);
        query.LockType = ltReadOnly;
        query.SQL.Add(QStringLiteral("SELECT *"));
        query.SQL.Add(QStringLiteral("FROM systab_reports"));
        query.SQL.Add(QStringLiteral("WHERE"));
        query.SQL.Add(QStringLiteral("FrameClassname = ") + sqlfSingleQuoted(Frame->ClassName(), true));
        query.SQL.Add(QStringLiteral("AND"));
        query.SQL.Add(QStringLiteral("Standort_ID IN(0,") + QString::number(location) + QStringLiteral(")"));
        query.Open();
        query.SetSort(QStringLiteral("Reportname ASC"));
        for (query.First(); !query.Eof(); query.Next()) {
            Frame->AddReport(query.FieldByName(QStringLiteral("Reportname")).AsString(),
                             query.FieldByName(QStringLiteral("Beschreibung")).AsString(),
                             query.FieldByName(QStringLiteral("Report_ID")).AsString(),
                             query.FieldByName(QStringLiteral("Standort_ID")).AsString(),
                             OstraDevReportSource::rsDB);
            ++listed;
        }
    } catch (const EDatabaseError& e) {
        MessageDlg(QStringLiteral("Fehler beim Laden der Datenbankreports!") + QStringLiteral("\n\r") +
                       e.Message(),
                   mtError, mbOK);
    }
    OfferReadyList(Frame, listed == 0);
}

// Adds, renews or withdraws the built-in list report. The holder is not deleted when it leaves
// Reports, so a later opening finds it among the frame's children and puts it back instead of
// creating another.
void TForm_Print_Reports_Dlg::OfferReadyList(TFRAME_DEFAULT* Frame, bool Offer)
{
    auto* holder = Frame->findChild<OstraDevReport*>(kListHolder, Qt::FindDirectChildrenOnly);
    // The search is skipped when nothing is to be offered, because it can register a data set with
    // the frame.
    const std::optional<TListReportSource> source = Offer ? readyListOfFrame(*Frame) : std::nullopt;
    if (!source) {
        if (holder)
            Frame->Reports.removeAll(holder);
        return;
    }
    if (!holder)
        holder =
            Frame->AddReport(QStringLiteral("Liste (Vorlage)"),
                             QStringLiteral("Vorlage des Programms: die Zeilen der Liste, wie angezeigt; "
                                            "zum Ändern unter eigenem Namen speichern"),
                             QStringLiteral("Liste"), QStringLiteral("0"), OstraDevReportSource::rsApp);
    else if (!Frame->Reports.contains(holder))
        Frame->Reports.append(holder);
    // Built afresh at every opening: the columns are the grid's as they are now.
    holder->AppTemplate = BuildListReport(*source).ToXml();
}

// Row 0 is always the entry for a new report and carries no report pointer; templates follow from
// row 1. The other handlers rely on this position.
void TForm_Print_Reports_Dlg::GetReportsOnListView(const QList<OstraDevReport*>& RepList)
{
    ListView_Reports->clear();
    auto* first = new QTreeWidgetItem(ListView_Reports, {QStringLiteral("Neuen Report erstellen")});
    // Compares addresses, not contents: an equal copy of the frame's list would add no rows.
    if (m_frame && &RepList == &m_frame->Reports)
        for (OstraDevReport* rep : RepList) {
            auto* item = new QTreeWidgetItem(ListView_Reports, {rep->ReportName, rep->Beschreibung});
            // Stored as QObject*, the type BitBtn_PreviewClick reads back before casting. The row
            // does not own the report.
            item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<QObject*>(rep)));
            // A description longer than its column ends in an ellipsis; the hover shows it whole.
            item->setToolTip(0, rep->ReportName);
            item->setToolTip(1, rep->Beschreibung);
        }
    // Nothing to preview yet: the row says why, so the disabled buttons are no riddle.
    if (ListView_Reports->topLevelItemCount() == 1) {
        first->setText(1, QStringLiteral("Keine Liste zum Drucken"));
        first->setToolTip(1,
                          QStringLiteral("Dieser Bereich zeigt keine Liste, und für ihn ist noch kein Report "
                                         "gespeichert. Einen Report erstellen Sie mit dem Reportdesigner."));
    }
    // The first template is chosen, so preview and print are ready at once.
    ListView_Reports->setCurrentItem(
        ListView_Reports->topLevelItem(ListView_Reports->topLevelItemCount() > 1 ? 1 : 0));
}

// Runs also when code sets the current row, so filling the list updates the buttons too. Without a
// current row, or on row 0, both are disabled.
void TForm_Print_Reports_Dlg::ListView_ReportsChange()
{
    QTreeWidgetItem* item = ListView_Reports->currentItem();
    const bool templateRow = item && ListView_Reports->indexOfTopLevelItem(item) > 0;
    BitBtn_Preview->setEnabled(templateRow);
    BitBtn_Print->setEnabled(templateRow);
}

void TForm_Print_Reports_Dlg::ListView_ReportsDblClick()
{
    QTreeWidgetItem* item = ListView_Reports->currentItem();
    if (!item)
        return;
    BitBtn_PreviewClick(ListView_Reports->indexOfTopLevelItem(item) == 0 ? BitBtn_ReportDesigner
                                                                         : BitBtn_Preview);
}

void TForm_Print_Reports_Dlg::BitBtn_PreviewClick(QPushButton* Sender)
{
    QTreeWidgetItem* item = ListView_Reports->currentItem();
    if (!item)
        return;
    hide();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Runs on every way out from here, including an exception from loading: it takes back the one
    // wait cursor pushed above and closes the dialog with mrOk. Hiding the dialog has only told
    // exec() to end; it returns after this handler, with the result set here.
    struct TFinally
    {
        TForm_Print_Reports_Dlg* dlg;
        ~TFinally()
        {
            QApplication::restoreOverrideCursor();
            dlg->setResult(mrOk);
            dlg->done(mrOk);
        }
    } finally{this};
    // Row 0 holds no data, so the cast gives null, which for the designer button means a blank
    // report.
    auto* holder = qobject_cast<OstraDevReport*>(item->data(0, Qt::UserRole).value<QObject*>());
    if (Sender == BitBtn_Preview)
        InitReport(rmPreview, holder);
    else if (Sender == BitBtn_Print)
        InitReport(rmPrint, holder);
    else if (holder)
        InitReport(rmDesign, holder);
    else {
        // A member holds the blank report, so it outlives this handler and is destroyed when
        // replaced or with the dialog.
        m_blank = std::make_unique<OstraDevReport>();
        TFRAME_DEFAULT* active = nullptr;
        if (FORM_HF && FORM_HF->ActiveFrameManager())
            active = dynamic_cast<TFRAME_DEFAULT*>(FORM_HF->ActiveFrame());
        m_blank->ReportFrame = active ? active : m_frame;
        m_blank->BlankReport = true;
        m_blank->Source = OstraDevReportSource::rsNone;
        InitReport(rmDesign, m_blank.get());
    }
}

// Ignores a null report, so preview or print without a holder does nothing.
void TForm_Print_Reports_Dlg::InitReport(int Mode, OstraDevReport* Rep)
{
    if (Rep)
        Rep->LoadReport(OstraReportMode(Mode));
}
