/*
 * Collects the cases of a billing run in an in-memory data set, lets the user tick them in a grid
 * and prints the receipt numbers of the ticked ones. The caller adds rows with AddDataRow before
 * showing the dialog; the first row creates the data set. The SEL field carries the tick: the
 * selection buttons and a click in the grid write 1 or 0 to it, and printing filters on it. Grid
 * and report read the same data set, so the print sets its filter and report link for its own
 * duration and guard objects take them back on every way out.
 */
#include "billing/form_dlg_belegnummerndruck.h"

#include "billing/form_dlg_belegnummer_druck.h"
#include "components/grid/ostradevdbgrid.h"
#include "core/data/datasethelpers.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/report/report.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The name under which the report finds its rows: band, memo and report data set have to use the
// same one.
const QString kDataSetName = QStringLiteral("Belegnummerndruck");

} // namespace

TFORM_DLG_BELEGNUMMERNDRUCK::TFORM_DLG_BELEGNUMMERNDRUCK(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FORM_DLG_BELEGNUMMERNDRUCK"));
    setWindowTitle(QStringLiteral("Belegnummerndruck"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    ClientDataSet_Belegnummerndruck.Name = QStringLiteral("ClientDataSet_Belegnummerndruck");
    // The rows live in memory and are not written back to a database here, so no change log is
    // kept for the ticks.
    ClientDataSet_Belegnummerndruck.LogChanges = false;
    DataSource_Belegnummerndruck.SetDataSet(&ClientDataSet_Belegnummerndruck);

    auto* layout = new QVBoxLayout(this);
    auto* selection = new QHBoxLayout;
    const auto button = [this](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    Button_AlleAuswaehlen = button("Button_AlleAuswaehlen", QStringLiteral("Alle auswählen"));
    Button_AuswahlEntfernen = button("Button_AuswahlEntfernen", QStringLiteral("Auswahl entfernen"));
    Button_AuswahlUmkehren = button("Button_AuswahlUmkehren", QStringLiteral("Auswahl umkehren"));
    for (QPushButton* b : {Button_AlleAuswaehlen, Button_AuswahlEntfernen, Button_AuswahlUmkehren})
        selection->addWidget(b);
    selection->addStretch(1);
    layout->addLayout(selection);

    auto* grid = new TOstraDevDbGrid(this);
    OstraDevDbGrid_Belegnummern = grid;
    grid->setObjectName(QStringLiteral("OstraDevDbGrid_Belegnummern"));
    TOstraDevColumn* nr = grid->Columns().Add(QString(), QStringLiteral("Nr."), 36);
    nr->SetDrawStyle(cdsIndex);
    TOstraDevColumn* sel = grid->Columns().Add(QStringLiteral("SEL"), QStringLiteral("X"), 24);
    sel->SetDrawStyle(cdsCheckBox);
    sel->SetValueChecked(QStringLiteral("1"));
    sel->SetValueUnchecked(QStringLiteral("0"));
    grid->Columns().Add(QStringLiteral("Kunde"), QStringLiteral("Kunde"), 220)->SetAutoWidth(true);
    grid->Columns().Add(QStringLiteral("Belegnummer"), QStringLiteral("Belegnummer"), 220);
    grid->Columns().Add(QStringLiteral("VA"), QStringLiteral("VA"), 32);
    grid->Columns().Add(QStringLiteral("Ausstellungsdatum"), QStringLiteral("Ausstellungsdatum"), 130);
    // Nothing in the grid can be edited directly; a tick changes through the click handler below,
    // which writes to the data set itself.
    for (int i = 0; i < grid->Columns().Count(); ++i)
        grid->Columns()[i]->SetReadOnly(true);
    grid->SetOptions(grid->Options() | dgRowSelect);
    grid->SetReadOnly(true);
    // A click in another column just moves to that row and leaves its tick alone.
    grid->OnCellsClick = [this](TOstraDevDbGrid* g) {
        if (TOstraDevColumn* c = g->SelectedColumn(); c && c->FieldName() == QLatin1String("SEL"))
            CallGuarded([this] { toggleCurrent(); });
    };
    grid->DoLoaded();
    grid->SetDataSource(&DataSource_Belegnummerndruck);
    grid->setMinimumSize(680, 320);
    layout->addWidget(grid, 1);

    auto* prints = new QHBoxLayout;
    Button_Verordnung = button("Button_Verordnung", QStringLiteral("Verordnung"));
    Button_Teilnahmeliste = button("Button_Teilnahmeliste", QStringLiteral("Teilnahmeliste"));
    Button_Beenden = button("Button_Beenden", QStringLiteral("Belegnummerndruck beenden"));
    prints->addWidget(Button_Verordnung);
    prints->addWidget(Button_Teilnahmeliste);
    prints->addStretch(1);
    prints->addWidget(Button_Beenden);
    layout->addLayout(prints);

    connect(Button_AlleAuswaehlen, &QPushButton::clicked, this,
            [this] { CallGuarded([this] { SetSelection(QStringLiteral("A")); }); });
    connect(Button_AuswahlEntfernen, &QPushButton::clicked, this,
            [this] { CallGuarded([this] { SetSelection(QStringLiteral("N")); }); });
    connect(Button_AuswahlUmkehren, &QPushButton::clicked, this,
            [this] { CallGuarded([this] { SetSelection(QStringLiteral("S")); }); });
    connect(Button_Verordnung, &QPushButton::clicked, this,
            [this] { CallGuarded([this] { PrintBelegnummern(QStringLiteral("VO")); }); });
    connect(Button_Teilnahmeliste, &QPushButton::clicked, this,
            [this] { CallGuarded([this] { PrintBelegnummern(QStringLiteral("TN")); }); });
    connect(Button_Beenden, &QPushButton::clicked, this, &QDialog::accept);
}

// The data source and data set are members and die before the QDialog base deletes its child
// widgets. Without the detachment the grid would outlive the source it still points to.
TFORM_DLG_BELEGNUMMERNDRUCK::~TFORM_DLG_BELEGNUMMERNDRUCK()
{
    OstraDevDbGrid_Belegnummern->SetDataSource(nullptr);
}

void TFORM_DLG_BELEGNUMMERNDRUCK::createDataSet()
{
    TClientDataSet& ds = ClientDataSet_Belegnummerndruck;
    // An open data set is left as it is, so the call in front of each new row keeps the rows
    // already added.
    if (ds.Active())
        return;
    ds.FieldDefs().Clear();
    ds.FieldDefs().Add(QStringLiteral("SEL"), ftInteger, 0);
    ds.FieldDefs().Add(QStringLiteral("Belegnummer"), ftString, 30);
    ds.FieldDefs().Add(QStringLiteral("Kunde"), ftString, 50);
    ds.FieldDefs().Add(QStringLiteral("VA"), ftString, 1);
    ds.FieldDefs().Add(QStringLiteral("Ausstellungsdatum"), ftDate, 0);
    ds.CreateDataSet();
    // Can be set only now, because the field objects exist once the data set has been created.
    ds.FieldByName(QStringLiteral("Ausstellungsdatum")).DisplayFormat = QStringLiteral("yyyy-MM-dd");
}

void TFORM_DLG_BELEGNUMMERNDRUCK::AddDataRow(const QString& ABelegnummer, const QString& AKunde,
                                             const QString& AVOArt, TDateTime AAusstellungsdatum)
{
    createDataSet();
    TClientDataSet& ds = ClientDataSet_Belegnummerndruck;
    ds.Append();
    ds.FieldByName(QStringLiteral("SEL")).SetAsInteger(1);
    ds.FieldByName(QStringLiteral("Belegnummer")).SetAsString(ABelegnummer);
    ds.FieldByName(QStringLiteral("Kunde")).SetAsString(AKunde);
    ds.FieldByName(QStringLiteral("VA")).SetAsString(AVOArt);
    // An unknown issue date leaves the field null, so the cell stays empty instead of showing a
    // made-up day.
    if (!IsNullDate(AAusstellungsdatum))
        ds.FieldByName(QStringLiteral("Ausstellungsdatum")).SetAsDateTime(AAusstellungsdatum);
    ds.Post();
}

// Does nothing while no row has been added. Inversion goes to InvertCheckField; the other two
// modes write one fixed value to all rows, and an unknown mode changes nothing.
void TFORM_DLG_BELEGNUMMERNDRUCK::SetSelection(const QString& Mode)
{
    TClientDataSet& ds = ClientDataSet_Belegnummerndruck;
    if (!ds.Active() || ds.IsEmpty())
        return;
    TField& sel = ds.FieldByName(QStringLiteral("SEL"));
    if (Mode == QLatin1String("S")) {
        InvertCheckField(&ds, &sel);
        return;
    }
    if (Mode != QLatin1String("A") && Mode != QLatin1String("N"))
        return;
    // With three rows holding 1, 0, 1, mode "A" leaves 1, 1, 1 and mode "N" leaves 0, 0, 0.
    const int value = Mode == QLatin1String("A") ? 1 : 0;
    const TBookmark position = ds.GetBookmark();
    ds.DisableControls();
    // The destructor runs even if Edit or Post throws, so the grid cannot stay frozen with its
    // controls disabled. It goes back to the old row before enabling them, which spares the grid
    // from showing the walk through the rows.
    struct TRestore
    {
        TDataSet& ds;
        TBookmark position;
        ~TRestore()
        {
            if (position && ds.BookmarkValid(position))
                ds.GotoBookmark(position);
            ds.EnableControls();
        }
    } restore{ds, position};
    // The field reference follows the cursor, so sel addresses the SEL value of whichever row is
    // current.
    for (ds.First(); !ds.Eof(); ds.Next()) {
        ds.Edit();
        sel.SetAsInteger(value);
        ds.Post();
    }
}

void TFORM_DLG_BELEGNUMMERNDRUCK::toggleCurrent()
{
    TClientDataSet& ds = ClientDataSet_Belegnummerndruck;
    if (!ds.Active() || ds.IsEmpty())
        return;
    TField& sel = ds.FieldByName(QStringLiteral("SEL"));
    ds.Edit();
    // Anything other than 1 becomes 1, so a click on 0 ticks the row and a click on 1 unticks it.
    sel.SetAsInteger(sel.AsInteger() == 1 ? 0 : 1);
    ds.Post();
}

// Runs in three stages: filter the ticked rows, bind the report's band and memo to them, print.
// Each stage that changes shared state is followed by a guard that undoes it. The guards run in
// reverse order: the report lets go of the data set wrapper, the wrapper is destroyed, and last
// the filter comes off.
void TFORM_DLG_BELEGNUMMERNDRUCK::PrintBelegnummern(const QString& PrintMode)
{
    TClientDataSet& ds = ClientDataSet_Belegnummerndruck;
    // Without any row added the data set would still be closed; created empty, it leads to the
    // message about a missing selection.
    createDataSet();
    ds.SetFilter(QStringLiteral("SEL = 1"));
    ds.SetFiltered(true);
    // Also runs on the early returns below, so the grid gets its unticked rows back after a
    // message.
    struct TUnfilter
    {
        TClientDataSet& ds;
        ~TUnfilter()
        {
            // An exception leaving a destructor would end the program, so a failure to remove the
            // filter is swallowed.
            try {
                ds.SetFiltered(false);
                ds.SetFilter(QString());
            } catch (...) {
            }
        }
    } unfilter{ds};
    if (ds.IsEmpty()) {
        MessageDlg(QStringLiteral("Kein Datensatz für Belegnummerndruck ausgewählt"), mtError, mbOK);
        return;
    }
    if (!frxReport_Belegnummern)
        frxReport_Belegnummern = LoadBelegnummerReport(this, QStringLiteral("belegnummern.qvr"));
    TReport& report = *frxReport_Belegnummern;
    TReportBand* band = report.FindBand(QStringLiteral("Masterdata_Belegnummer"));
    TReportObject* memo = report.FindObject(QStringLiteral("Memo_Belegnummer"));
    if (!band || !memo) {
        MessageDlg(QStringLiteral("Fehler bei der Datenübergabe an den Belegnummerndruck"), mtError, mbOK);
        return;
    }
    // A local wrapper around the filtered data set; the report must not keep a reference to it
    // after this method returns.
    TReportDataSet dataSet(nullptr, kDataSetName, &ds);
    band->DataSet = kDataSetName;
    memo->DataSet = kDataSetName;
    // The memo takes its text from this field row by row, whereas the dialog for a single case
    // writes the text into the memo directly.
    memo->DataField = QStringLiteral("Belegnummer");
    // Cleared before adding, so the report starts with this one data set.
    report.ClearDataSets();
    report.AddDataSet(&dataSet);
    // Declared after dataSet and therefore destroyed before it, so the report, which is kept for
    // the next print, holds no dangling pointer, even if printing throws.
    struct TDetach
    {
        TReport& report;
        ~TDetach() { report.ClearDataSets(); }
    } detach{report};
    PositionMemoBelegnummer(*memo, PrintMode);
    report.Print(true, this);
}

// Appending leaves the cursor on the last row added; the list should open at its top.
void TFORM_DLG_BELEGNUMMERNDRUCK::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (ClientDataSet_Belegnummerndruck.Active())
        ClientDataSet_Belegnummerndruck.First();
}
