/*
 * Lists contracts filtered by location, selection, text and dates, and shows contact data and open
 * items of the current row beside the list. LoadVertraege is the way to fresh rows: it builds the
 * SQL from Filter, and ClientDataSet_VG pulls the result of ADOQuery_VG through its provider. The
 * events of that data set do the rest: beforeClose notes the cursor's keys, calcFields fills the
 * flexible column, afterOpen sorts, sums and finds the row again, and afterScroll brings the
 * details, at once or after 200 ms. AfterConstruction has to run first, since m_constructed holds
 * back loading until then.
 */
#include "contracts/frame_vertraege.h"

#include "components/grid/ostradevdbgrid.h"
#include "components/ostradevdbctrls.h"
#include "components/panels/ostradevchevronpanel.h"
#include "contracts/betrag.h"
#include "contracts/form_dlg_vertrag_laufzeit.h"
#include "core/data/datasethelpers.h"
#include "core/data/dm.h"
#include "core/data/dm_globallookup.h"
#include "core/data/functions_global.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/sqlhelpers.h"
#include "core/mainwindow/form_hf.h"
#include "customers/overview/form_kunde_bemerkungen.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/report/report.h"
#include "platform/sysutils.h"
#include "platform/textcut.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString fVertrag_ID = QStringLiteral("Vertrag_ID");
const QString fKunden_ID = QStringLiteral("Kunden_ID");
const QString fStandort_ID = QStringLiteral("Standort_ID");
// flx is the raw value from the query, flex the text calcFields makes of it for the grid.
const QString fFlx = QStringLiteral("flx");
const QString fFlex = QStringLiteral("flex");

// The grid's columns in their order; the selection column is the last.
struct TColumnDef
{
    const char* field;
    const char* title;
    int width;
};
// The constructor addresses columns by position: 1 and 8 as ticks, 3 as the customer, 4, 6 and 7
// as dates. A row inserted here shifts those numbers and the two constants below.
const TColumnDef gridColumns[] = {
    {"", "Nr.", 34},
    {"SEL", "X", 22},
    {"Anrede", "Anrede", 50},
    {"Kunde", "Kunde", 200},
    {"Vertragsabschluss", "Abschluss", 80},
    {"Standort", "Standort", 90},
    {"GueltigAb", "von", 80},
    {"GueltigBis", "bis", 80},
    {"Verlaengerung", "Vl.", 28},
    {"flex", "", 140},
};
constexpr int StandortColumn = 5;
constexpr int FlexColumn = 9;

// Takes whole cents, so sums stay exact until they are shown: 12345 goes to BetragText as 123.45.
QString euro(qint64 cents)
{
    return BetragText(double(cents) / 100.0);
}

// The helper's date counts first; the local date is used just when there is no helper.
TDateTime serverToday()
{
    return OstraHelper ? OstraHelper->OstraDateToday() : Date();
}

} // namespace

TFRAME_Vertraege::TFRAME_Vertraege(QWidget* parent) : TFRAME_DEFAULT_LIST_OstraDevCtrl(parent)
{
    SetFrameTitle(QStringLiteral("Übersicht der Verträge"));
    for (TADOQuery* q : {&ADOQuery_VG, &ADOQuery_Standorte, &ADOQuery_Modelle, &ADOQuery_Details}) {
        q->SetConnection(DMConnection());
        q->LockType = ltReadOnly;
    }
    ADOQuery_VG.Name = QStringLiteral("ADOQuery_VG");
    ADOQuery_Standorte.Name = QStringLiteral("ADOQuery_Standorte");
    ADOQuery_Modelle.Name = QStringLiteral("ADOQuery_Modelle");
    ADOQuery_Details.Name = QStringLiteral("ADOQuery_Details");
    DataSetProvider_VG.Name = QStringLiteral("DataSetProvider_VG");
    DataSetProvider_VG.DataSet = &ADOQuery_VG;
    ClientDataSet_VG.Name = QStringLiteral("ClientDataSet_VG");
    ClientDataSet_VG.SetProvider(&DataSetProvider_VG);
    ClientDataSet_VG.LogChanges = false;
    // Both calculated fields are filled by calcFields: flex for display, flexInt as whole cents
    // for the sum in afterOpen.
    ClientDataSet_VG.AddCalcField(fFlex, ftString, 255);
    ClientDataSet_VG.AddCalcField(QStringLiteral("flexInt"), ftLargeint);
    if (DM_GlobalLookup)
        ClientDataSet_VG.AddLookupField(QStringLiteral("Anrede"), ftString, 50, QStringLiteral("Anrede_ID"),
                                        &DM_GlobalLookup->ADOQuery_Anreden, QStringLiteral("Anrede_ID"),
                                        QStringLiteral("Anrede"));
    // The lookups read ADOQuery_Standorte and ADOQuery_Modelle, so ExtRefreshExecute opens both
    // before it loads the list.
    ClientDataSet_VG.AddLookupField(QStringLiteral("Standort"), ftString, 20, fStandort_ID,
                                    &ADOQuery_Standorte, fStandort_ID, QStringLiteral("BezeichnungKurz"));
    ClientDataSet_VG.AddLookupField(QStringLiteral("Modellname"), ftString, 45, QStringLiteral("VM_ID"),
                                    &ADOQuery_Modelle, QStringLiteral("VM_ID"), QStringLiteral("Modellname"));
    // The handlers capture this, so the destructor takes them off again.
    ClientDataSet_VG.OnCalcFields = [this](TDataSet& ds) { calcFields(ds); };
    ClientDataSet_VG.AfterOpen = [this](TDataSet&) { afterOpen(); };
    ClientDataSet_VG.BeforeClose = [this](TDataSet&) { beforeClose(); };
    ClientDataSet_VG.AfterScroll = [this](TDataSet&) { afterScroll(); };
    DataSource_VG.Name = QStringLiteral("DataSource_VG");
    DataSource_VG.SetDataSet(&ClientDataSet_VG);

    SpeedButton_Suchen_InFeldern->hide();
    SpeedButton_Feldliste->hide();
    Panel_Filter->hide();
    Label_Suchen_nach->setText(QStringLiteral("Kunde:"));

    // Location, selection, text filter and date range above the list.
    auto* filters = new QHBoxLayout;
    const auto label = [this, filters](const char* name, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        filters->addWidget(l);
        return l;
    };
    label("Label_Standorte", QStringLiteral("Standort:"));
    ComboBox_Standorte = new QComboBox(this);
    ComboBox_Standorte->setObjectName(QStringLiteral("ComboBox_Standorte"));
    ComboBox_Standorte->setMinimumWidth(130);
    filters->addWidget(ComboBox_Standorte);
    label("Label_Selektion", QStringLiteral("Auswahl:"));
    ComboBox_Selektion = new QComboBox(this);
    ComboBox_Selektion->setObjectName(QStringLiteral("ComboBox_Selektion"));
    // The index of an entry is the selection number used by VertraegeSelektion, VertraegeSQL and
    // constants such as vsOffenePosten, so the names have to come in that order.
    ComboBox_Selektion->addItems(VertraegeSelektionNamen());
    filters->addWidget(ComboBox_Selektion);
    Label_Flex = label("Label_Flex", QString());
    Edit_Flex = new QLineEdit(this);
    Edit_Flex->setObjectName(QStringLiteral("Edit_Flex"));
    SetMaxCharacters(Edit_Flex, 100);
    Edit_Flex->installEventFilter(this);
    filters->addWidget(Edit_Flex);
    label("Label_Von", QStringLiteral("von"));
    const auto datePicker = [this, filters](const char* name) {
        auto* p = new TOstraDevDbDateTimePicker(this);
        p->setObjectName(QString::fromLatin1(name));
        p->SetFormat(QStringLiteral("dd.MM.yyyy"));
        p->setMinimumWidth(110);
        // Picking a day in the calendar loads when it closes; typing a date loads when editing is
        // finished. The DroppedDown check holds back the second way while the calendar is open,
        // when the field may lose the focus without a final date.
        p->OnCloseUp = [this](TOstraDevDbDateTimePicker*) { CallGuarded([this] { LoadVertraege(); }); };
        connect(p, &QDateTimeEdit::editingFinished, this, [this, p] {
            if (!p->DroppedDown())
                CallGuarded([this] { LoadVertraege(); });
        });
        filters->addWidget(p);
        return p;
    };
    DateTimePickerVon = datePicker("DateTimePickerVon");
    label("Label_Bis", QStringLiteral("bis"));
    DateTimePickerBis = datePicker("DateTimePickerBis");
    ToolButton_Zeitraum = new QToolButton(this);
    ToolButton_Zeitraum->setObjectName(QStringLiteral("ToolButton_Zeitraum"));
    ToolButton_Zeitraum->setText(QStringLiteral("Zeitraum"));
    ToolButton_Zeitraum->setPopupMode(QToolButton::InstantPopup);
    PopupMenu_Zeitraum = new QMenu(this);
    PopupMenu_Zeitraum->setObjectName(QStringLiteral("PopupMenu_Zeitraum"));
    // The position of a text is the Kind that SetZeitraum gets: 0 is the current month, 3 the last
    // year.
    const char* const periods[] = {"aktueller Monat", "letzter Monat", "aktuelles Jahr", "letztes Jahr"};
    for (int kind = 0; kind < 4; ++kind) {
        QAction* a = PopupMenu_Zeitraum->addAction(QString::fromUtf8(periods[kind]));
        connect(a, &QAction::triggered, this,
                [this, kind] { CallGuarded([this, kind] { SetZeitraum(kind); }); });
    }
    ToolButton_Zeitraum->setMenu(PopupMenu_Zeitraum);
    filters->addWidget(ToolButton_Zeitraum);
    filters->addStretch();
    ListLayout()->addLayout(filters);

    TOstraDevDbGrid* grid = OstraDevDbGrid_Masterdata;
    grid->SetOptions(grid->Options() | dgRowSelect);
    grid->SetReadOnly(true);
    grid->SortByTitleClick = true;
    grid->SetSortLayout(slSymbolAndIndex);
    grid->SetSortExclusive(false);
    grid->SetTopLeftMenuEnabled(true);
    TOstraDevDbGridExportOptions exportOptions = grid->ExportOptions();
    exportOptions.ExportDialogTitle = QStringLiteral("Übersicht der Verträge exportieren");
    exportOptions.ExportFileFormats = efCSV | efHTML;
    grid->SetExportOptions(exportOptions);
    for (const TColumnDef& c : gridColumns) {
        TOstraDevColumn* column =
            grid->Columns().Add(QString::fromLatin1(c.field), QString::fromUtf8(c.title), c.width);
        column->SetReadOnly(true);
    }
    grid->Columns()[0]->SetDrawStyle(cdsIndex);
    for (int checkColumn : {1, 8}) {
        TOstraDevColumn* check = grid->Columns()[checkColumn];
        check->SetDrawStyle(cdsCheckBox);
        check->SetValueChecked(QStringLiteral("1"));
        check->SetValueUnchecked(QStringLiteral("0"));
    }
    grid->Columns()[8]->Description = QStringLiteral("Verlängerung");
    // The list fits its frame: the salutation, the customer, the location and the chosen column
    // give way, ending in "…" and showing whole on a hover, the customer taking what is left; the
    // number, the ticks and the dates show whole.
    for (int text : {2, 3, StandortColumn, FlexColumn})
        grid->Columns()[text]->SetTextEllipsis(true);
    grid->Columns()[3]->SetAutoWidth(true);
    // The list starts sorted by customer, then by the date of the contract within one customer.
    grid->SetColumnSort(grid->Columns()[3], ssAscending, 0, false);
    grid->SetColumnSort(grid->Columns()[4], ssAscending, 1, true);
    // The dates are as wide as a date (and as their titles with the sort symbols), not wider.
    for (int day : {4, 6, 7})
        grid->Columns()[day]->SetWidth(
            grid->ColumnWidthFor(*grid->Columns()[day], {QStringLiteral("31.12.2000")}));
    grid->SetFitColumnsToWidth(true);
    grid->SetDataSource(&DataSource_VG);
    grid->OnGridSortChange = [this](TOstraDevDbGrid*) {
        OstraDevDbGrid_MasterdataGridSortChange();
        applyGridSort();
    };
    // A double click opens the customer form, with Ctrl held also the contract in it.
    grid->OnCellsDblClick = [this](TOstraDevDbGrid*) {
        (IsCtrlDown() ? Action_LoadSelectedKN_VG : Action_LoadSelectedKN)->trigger();
    };
    // A click asks for details without the delay. If the row change has already started the timer,
    // the details are read here; if it comes later, afterScroll finds doInstantRefresh set and
    // reads them.
    grid->OnCellsClick = [this](TOstraDevDbGrid*) {
        doInstantRefresh = true;
        if (Timer_RefreshDetails->isActive()) {
            Timer_RefreshDetails->stop();
            CallGuarded([this] { RefreshDetails(); });
        }
    };

    // The details beside the list.
    auto* side = new QWidget(Splitter_Filterpanel);
    side->setObjectName(QStringLiteral("Panel_Details"));
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    OstraDevChevronPanel_details = new TOstraDevChevronPanel(side);
    OstraDevChevronPanel_details->setObjectName(QStringLiteral("OstraDevChevronPanel_details"));
    OstraDevChevronPanel_details->SetCaption(QStringLiteral("Details"));
    OstraDevChevronPanel_details->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* detailsLayout = new QVBoxLayout(OstraDevChevronPanel_details);
    auto* contact = new QGroupBox(QStringLiteral(" Kontaktdaten "), OstraDevChevronPanel_details);
    contact->setObjectName(QStringLiteral("GroupBox_Kontaktdaten"));
    auto* contactLayout = new QVBoxLayout(contact);
    const auto detailLabel = [](QWidget* parent, const char* name, const QString& text = QString()) {
        auto* l = new QLabel(text, parent);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    Label_Strasse = detailLabel(contact, "Label_Strasse");
    Label_Ort = detailLabel(contact, "Label_Ort");
    Label_Kontakte = detailLabel(contact, "Label_Kontakte");
    for (QLabel* l : {Label_Strasse, Label_Ort, Label_Kontakte})
        contactLayout->addWidget(l);
    detailsLayout->addWidget(contact);
    auto* sums = new QGroupBox(QStringLiteral(" Details "), OstraDevChevronPanel_details);
    sums->setObjectName(QStringLiteral("GroupBox_Details"));
    auto* sumsLayout = new QGridLayout(sums);
    Label_OP_Kunde_Caption =
        detailLabel(sums, "Label_OP_Kunde_Caption", QStringLiteral("Offene Posten des Kunden"));
    Label_OP_Kunde = detailLabel(sums, "Label_OP_Kunde");
    Label_SummeOP_Caption =
        detailLabel(sums, "Label_SummeOP_Caption", QStringLiteral("Summe offener Posten aller Kunden"));
    Label_SummeOP = detailLabel(sums, "Label_SummeOP");
    sumsLayout->addWidget(Label_OP_Kunde_Caption, 0, 0);
    sumsLayout->addWidget(Label_OP_Kunde, 0, 1, Qt::AlignRight);
    sumsLayout->addWidget(Label_SummeOP_Caption, 1, 0);
    sumsLayout->addWidget(Label_SummeOP, 1, 1, Qt::AlignRight);
    detailsLayout->addWidget(sums);
    // The height when open is the title, the layout's wish and a margin of 8 pixels, so the layout
    // has to be filled before this point.
    OstraDevChevronPanel_details->SetExpandHeight(OstraDevChevronPanel_details->TitleHeight() +
                                                  detailsLayout->sizeHint().height() + 8);
    // afterScroll skips the query while the panel is collapsed, so the details of the current row
    // are fetched when it opens.
    OstraDevChevronPanel_details->OnExpand = [this](QObject*) {
        OstraDevChevronPanel_details->updateGeometry();
        CallGuarded([this] { RefreshDetails(); });
    };
    OstraDevChevronPanel_details->OnCollapse = [this](QObject*) {
        OstraDevChevronPanel_details->updateGeometry();
    };
    sideLayout->addWidget(OstraDevChevronPanel_details);
    sideLayout->addStretch();
    // Wide enough for the sums and their captions; a customer's name and model in the caption end
    // in "…", so that the list beside keeps its columns at the main window's first size.
    side->setMinimumWidth(std::max(OstraDevChevronPanel_details->MinWidth(), 260));
    Splitter_Filterpanel->setStretchFactor(2, 0);

    Timer_RefreshDetails = new QTimer(this);
    Timer_RefreshDetails->setObjectName(QStringLiteral("Timer_RefreshDetails"));
    // Starting a running timer begins the 200 ms anew, so moving quickly through ten rows ends in
    // one query for the last.
    Timer_RefreshDetails->setSingleShot(true);
    Timer_RefreshDetails->setInterval(200);
    connect(Timer_RefreshDetails, &QTimer::timeout, this,
            [this] { CallGuarded([this] { Timer_RefreshDetailsTimer(); }); });

    const auto action = [this](const char* name, const QString& caption, void (TFRAME_Vertraege::*run)()) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, run] { CallGuarded([this, run] { (this->*run)(); }); });
        return a;
    };
    Action_LoadSelectedKN = action("Action_LoadSelectedKN", QStringLiteral("Kundenformular öffnen"),
                                   &TFRAME_Vertraege::Action_LoadSelectedKNExecute);
    Action_LoadSelectedKN_VG = action("Action_LoadSelectedKN_VG", QStringLiteral("Vertrag öffnen"),
                                      &TFRAME_Vertraege::Action_LoadSelectedKN_VGExecute);
    Action_KNBemerkungen = action("Action_KNBemerkungen", QStringLiteral("Bemerkungen zum Kunden"),
                                  &TFRAME_Vertraege::Action_KNBemerkungenExecute);
    Laufzeitdaten1 =
        action("Laufzeitdaten1", QStringLiteral("Laufzeit"), &TFRAME_Vertraege::Laufzeitdaten1Click);
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    PopupMenu->addAction(Action_LoadSelectedKN);
    PopupMenu->addAction(Action_LoadSelectedKN_VG);
    PopupMenu->addAction(Action_KNBemerkungen);
    PopupMenu->addSeparator();
    PopupMenu->addAction(Laufzeitdaten1);
    connect(PopupMenu, &QMenu::aboutToShow, this, [this] { PopupMenuPopup(); });
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this,
            [this, grid](const QPoint& pos) { PopupMenu->popup(grid->mapToGlobal(pos)); });
    ToolBar_Buttons->addSeparator();
    ToolBar_Buttons->addAction(Action_LoadSelectedKN);
    ToolBar_Buttons->addAction(Action_LoadSelectedKN_VG);

    // Connected after the boxes were set up, so filling ComboBox_Selektion above does not start a
    // load.
    connect(ComboBox_Selektion, &QComboBox::currentIndexChanged, this,
            [this] { CallGuarded([this] { ComboBox_SelektionChange(); }); });
    connect(ComboBox_Standorte, &QComboBox::currentIndexChanged, this, [this] {
        if (m_constructed)
            CallGuarded([this] { LoadVertraege(); });
    });
}

TFRAME_Vertraege::~TFRAME_Vertraege()
{
    // The data set is a member and outlives this body. Without handlers, closing it during its own
    // destruction cannot call back into a frame that is already being taken apart.
    ClientDataSet_VG.AfterOpen = nullptr;
    ClientDataSet_VG.BeforeClose = nullptr;
    ClientDataSet_VG.AfterScroll = nullptr;
    ClientDataSet_VG.OnCalcFields = nullptr;
}

// Sets the start values once the widgets stand: first day of the month to today, vsAbschluss and
// the active location. No contracts are loaded here; that is left to later calls such as
// InitFrameExecute.
void TFRAME_Vertraege::AfterConstruction()
{
    TFRAME_DEFAULT_LIST_OstraDevCtrl::AfterConstruction();
    const TDateTime today = serverToday();
    DateTimePickerVon->SetDateTime(DateOf(StartOfTheMonth(today)));
    DateTimePickerBis->SetDateTime(today);
    {
        // The blocked signal would have run ComboBox_SelektionChange, so the two set calls after
        // this block do its work except for the load.
        const QSignalBlocker block(ComboBox_Selektion);
        ComboBox_Selektion->setCurrentIndex(vsAbschluss);
    }
    setDateRangeEnabled();
    setFlexSpalte();
    fillStandorte();
    // fillStandorte has to come first, because the location is searched among the entries it
    // added. A location the user is not offered ends at index 0, all locations.
    const int active = OstraHelper ? OstraHelper->ActiveStandortID() : ActiveStandortOr1();
    const int index = ComboBox_Standorte->findData(active);
    {
        const QSignalBlocker block(ComboBox_Standorte);
        ComboBox_Standorte->setCurrentIndex(index < 0 ? 0 : index);
    }
    OstraDevChevronPanel_details->setVisible(false);
    m_constructed = true;
}

// Offers the locations VertraegeStandorteSQL selects for the user's rights; with nobody logged in
// it gets no supervisor right and an empty list.
void TFRAME_Vertraege::fillStandorte()
{
    const TOstraBenutzerClass* user = LoggedInUser();
    const bool supervisor = user && user->FistSupervisor;
    const QStringList ids = user ? user->FAllowedStandortIDs : QStringList();
    SetQueryLines(ADOQuery_Standorte, {VertraegeStandorteSQL(supervisor, ids)});
    ADOQuery_Standorte.Open();
    // Remembers the choice before clear removes it; on the first run there is none and 0 is taken.
    const QVariant chosen = ComboBox_Standorte->count() ? ComboBox_Standorte->currentData() : QVariant(0);
    // Clearing and filling change the current index, and once m_constructed is set such a change
    // would start LoadVertraege.
    const QSignalBlocker block(ComboBox_Standorte);
    ComboBox_Standorte->clear();
    // The value 0 stands for all locations; LoadVertraege tests for it when it shows the location
    // column.
    ComboBox_Standorte->addItem(QStringLiteral("alle Standorte"), 0);
    for (int row = 0; row < ADOQuery_Standorte.RecordCount(); ++row)
        ComboBox_Standorte->addItem(
            ADOQuery_Standorte
                .RowValue(row, ADOQuery_Standorte.FieldByName(QStringLiteral("BezeichnungKurz")))
                .toString(),
            ADOQuery_Standorte.RowValue(row, ADOQuery_Standorte.FieldByName(fStandort_ID)).toInt());
    const int index = ComboBox_Standorte->findData(chosen);
    ComboBox_Standorte->setCurrentIndex(index < 0 ? 0 : index);
}

void TFRAME_Vertraege::InitFrameExecute()
{
    TFRAME_DEFAULT_LIST_OstraDevCtrl::InitFrameExecute();
    // Lets the frame be painted before the queries hold up the event loop.
    ProcessPendingMessages();
    ExtRefreshExecute();
}

// The lookup sources are renewed before the list, as the list's rows take location and model name
// from them.
void TFRAME_Vertraege::ExtRefreshExecute()
{
    TFRAME_DEFAULT_LIST_OstraDevCtrl::ExtRefreshExecute();
    fillStandorte();
    SetQueryLines(ADOQuery_Modelle, {QStringLiteral("SELECT VM_ID,Modellname,AnzeigeTagesliste"),
                                     QStringLiteral("FROM tab_vertragsmodelle")});
    ADOQuery_Modelle.Open();
    LoadVertraege();
}

void TFRAME_Vertraege::Action_SearchExecute()
{
    TFRAME_DEFAULT_LIST_OstraDevCtrl::Action_SearchExecute();
    LoadVertraege();
}

TVertraegeFilter TFRAME_Vertraege::Filter() const
{
    TVertraegeFilter f;
    f.Selektion = std::max(0, ComboBox_Selektion->currentIndex());
    f.StandortID = ComboBox_Standorte->currentData().toInt();
    if (const TOstraBenutzerClass* user = LoggedInUser()) {
        f.Supervisor = user->FistSupervisor;
        f.Standorte = user->FAllowedStandortIDs;
    }
    f.Von = DateOf(DateTimePickerVon->DateTime());
    f.Bis = DateOf(DateTimePickerBis->DateTime());
    f.Flex = Edit_Flex->isEnabled() ? Edit_Flex->text() : QString();
    f.Suche = Edit_Suchen->text();
    return f;
}

// Rebuilds the whole list from the current filter. Before AfterConstruction or without a
// connection it does nothing, so signals may call it early.
void TFRAME_Vertraege::LoadVertraege()
{
    if (!m_constructed || !ADOQuery_VG.Connection())
        return;
    const TVertraegeFilter filter = Filter();
    // Closing comes first: it raises beforeClose, which still finds the old rows and notes where
    // the cursor stood.
    ClientDataSet_VG.Close();
    ADOQuery_VG.SQL.SetText(VertraegeSQL(filter));
    // Has to be set before Open, because calcFields reads it for the rows being loaded.
    m_listSelektion = filter.Selektion;
    OstraDevDbGrid_Masterdata->Columns()[StandortColumn]->SetVisible(filter.StandortID == 0);
    ClientDataSet_VG.Open();
    // The rows now live in the client data set, so the query's result can be let go.
    ADOQuery_VG.Close();
    if (ClientDataSet_VG.IsEmpty()) {
        OstraDevChevronPanel_details->Collapse();
        OstraDevChevronPanel_details->setVisible(false);
    } else {
        OstraDevChevronPanel_details->setVisible(true);
    }
}

// The typed text belonged to the former selection's meaning, so it is cleared before the new label
// is set and the list loaded.
void TFRAME_Vertraege::ComboBox_SelektionChange()
{
    Edit_Flex->clear();
    setFlexSpalte();
    setDateRangeEnabled();
    LoadVertraege();
}

// Fits the text filter and the last column to the chosen selection. The filter shows when the
// selection has a FlexLabel, the column when SpalteSichtbar is set; the two are independent.
void TFRAME_Vertraege::setFlexSpalte()
{
    const TVertraegeSelektionInfo& info = VertraegeSelektion(std::max(0, ComboBox_Selektion->currentIndex()));
    Label_Flex->setText(info.FlexLabel);
    const bool flex = !info.FlexLabel.isEmpty();
    Label_Flex->setVisible(flex);
    Edit_Flex->setVisible(flex);
    Edit_Flex->setEnabled(flex);
    if (!flex)
        Edit_Flex->clear();
    TOstraDevColumn* column = OstraDevDbGrid_Masterdata->Columns()[FlexColumn];
    column->SetTitleCaption(info.Spalte.isEmpty() ? QStringLiteral(" ") : info.Spalte);
    // Ausrichtung 2 is right and 1 is centred; other values fall back to left.
    column->SetAlignment(info.Ausrichtung == 2   ? Qt::AlignRight
                         : info.Ausrichtung == 1 ? Qt::AlignHCenter
                                                 : Qt::AlignLeft);
    column->SetVisible(info.SpalteSichtbar);
    saveFlexColumnCaption = info.Spalte;
    for (TOstraDevDbDateTimePicker* p : {DateTimePickerVon, DateTimePickerBis})
        p->setToolTip(info.DatumHinweis);
    ToolButton_Zeitraum->setToolTip(info.DatumHinweis);
}

void TFRAME_Vertraege::setDateRangeEnabled()
{
    const int selection = std::max(0, ComboBox_Selektion->currentIndex());
    const bool dates = VertraegeSelektion(selection).MitZeitraum;
    for (QWidget* w : {static_cast<QWidget*>(DateTimePickerVon), static_cast<QWidget*>(DateTimePickerBis),
                       static_cast<QWidget*>(ToolButton_Zeitraum)})
        w->setEnabled(dates);
    // The total over all customers has a meaning just for open items; for other selections
    // calcFields sets flexInt to 0.
    const bool op = selection == vsOffenePosten;
    Label_SummeOP_Caption->setVisible(op);
    Label_SummeOP->setVisible(op);
}

// Sets both dates, then loads once. With 15.03.2024 as today, Kind 1 gives 01.02.2024 to
// 29.02.2024 and Kind 3 gives 01.01.2023 to 31.12.2023.
void TFRAME_Vertraege::SetZeitraum(int Kind)
{
    const TDateTime today = serverToday();
    TDateTime von = NullDate;
    TDateTime bis = NullDate;
    switch (Kind) {
    case 0:
        von = StartOfTheMonth(today);
        bis = EndOfTheMonth(today);
        break;
    case 1:
        // Goes to the first of the month before stepping back, so a day like the 31st plays no
        // part.
        von = StartOfTheMonth(IncMonth(StartOfTheMonth(today), -1));
        bis = EndOfTheMonth(von);
        break;
    case 2:
        von = StartOfTheYear(today);
        bis = EndOfTheYear(today);
        break;
    default:
        von = StartOfTheYear(IncYear(StartOfTheYear(today), -1));
        bis = EndOfTheYear(von);
        break;
    }
    // DateOf cuts the time of day, which the end of a month or year carries.
    DateTimePickerVon->SetDateTime(DateOf(von));
    DateTimePickerBis->SetDateTime(DateOf(bis));
    LoadVertraege();
}

// Computes the flexible column of a row. It goes by m_listSelektion, the selection the rows were
// loaded with, and not by the combo box, which may already show another one.
void TFRAME_Vertraege::calcFields(TDataSet& ds)
{
    const TField& flx = ds.FieldByName(fFlx);
    if (m_listSelektion == vsOffenePosten) {
        const bool empty = flx.IsNull() || flx.AsString().isEmpty();
        // flx holds cents as text for this selection: "12345" becomes 12345 in flexInt and 123.45,
        // formatted, in flex. Null or empty text counts as 0 and shows nothing.
        const qint64 cents = empty ? 0 : flx.AsString().toLongLong();
        ds.FieldByName(fFlex).SetAsString(empty ? QString() : euro(cents));
        ds.FieldByName(QStringLiteral("flexInt")).SetAsLargeInt(cents);
    } else {
        ds.FieldByName(fFlex).SetAsString(flx.AsString());
        ds.FieldByName(QStringLiteral("flexInt")).SetAsLargeInt(0);
    }
}

void TFRAME_Vertraege::applyGridSort()
{
    if (ClientDataSet_VG.Active())
        ClientDataSet_VG.SetSort(OstraDevDbGrid_Masterdata->SortText());
}

void TFRAME_Vertraege::afterOpen()
{
    // Sorting comes first so that First, further down, lands on the top row of the grid's order.
    applyGridSort();
    RefreshAbfragemenge(&ClientDataSet_VG, 0);
    m_summeOP = 0;
    const TField& flexInt = ClientDataSet_VG.FieldByName(QStringLiteral("flexInt"));
    // Reads by row number without stepping the cursor, so afterScroll is not raised for each row.
    for (int row = 0; row < ClientDataSet_VG.RecordCount(); ++row)
        m_summeOP += ClientDataSet_VG.RowValue(row, flexInt).toLongLong();
    Label_SummeOP->setText(euro(m_summeOP));
    ADOQuery_Details.Close();
    const TCursorLocation kept = saveCursorLocation;
    bool found = false;
    // Looks for the same contract, then for another contract of the same customer, and at last
    // takes the first row. The location is part of both keys, as it is in the query of
    // RefreshDetails.
    if (!kept.Vertrag_ID.isEmpty())
        found = ClientDataSet_VG.Locate(fVertrag_ID + QLatin1Char(';') + fStandort_ID,
                                        QVariantList{kept.Vertrag_ID, kept.Standort_ID});
    if (!found && !kept.Kunden_ID.isEmpty())
        found = ClientDataSet_VG.Locate(fKunden_ID + QLatin1Char(';') + fStandort_ID,
                                        QVariantList{kept.Kunden_ID, kept.Standort_ID});
    if (!found)
        ClientDataSet_VG.First();
    // Called directly so that the caption is right even when the list is empty or the cursor did
    // not move.
    afterScroll();
}

void TFRAME_Vertraege::beforeClose()
{
    // Emptied first, so closing an empty list leaves no keys behind and afterOpen starts at the
    // first row.
    saveCursorLocation = {};
    if (!ClientDataSet_VG.IsEmpty()) {
        saveCursorLocation.Vertrag_ID = currentText("Vertrag_ID");
        saveCursorLocation.Kunden_ID = currentText("Kunden_ID");
        saveCursorLocation.Standort_ID = currentStandort();
    }
    // The order is dropped after the keys are read; afterOpen sets it anew from the grid.
    ClientDataSet_VG.SetSort(QString());
}

// Renews the caption at once, as that needs no query, and leaves the details to RefreshDetails.
void TFRAME_Vertraege::afterScroll()
{
    QString caption = QStringLiteral("Details");
    if (ClientDataSet_VG.Active() && !ClientDataSet_VG.IsEmpty())
        caption = currentText("Kunde") + QStringLiteral("  - ") + currentText("Modellname") +
                  QStringLiteral(" vom ") +
                  ClientDataSet_VG.FieldByName(QStringLiteral("Vertragsabschluss")).DisplayText();
    OstraDevChevronPanel_details->SetCaption(caption);
    if (!OstraDevChevronPanel_details->Expanded())
        return;
    // The flag serves one scroll and is then reset; a timer from an earlier scroll is stopped so
    // that it cannot repeat the query.
    if (doInstantRefresh) {
        doInstantRefresh = false;
        Timer_RefreshDetails->stop();
        RefreshDetails();
    } else {
        Timer_RefreshDetails->start();
    }
}

void TFRAME_Vertraege::Timer_RefreshDetailsTimer()
{
    RefreshDetails();
}

void TFRAME_Vertraege::RefreshDetails()
{
    // Everything is cleared before the early returns, so an empty list or a customer not found
    // does not keep the data of the previous row.
    for (QLabel* l : {Label_Strasse, Label_Ort, Label_Kontakte, Label_OP_Kunde})
        l->clear();
    Label_OP_Kunde_Caption->setVisible(false);
    Label_OP_Kunde->setVisible(false);
    if (!ClientDataSet_VG.Active() || ClientDataSet_VG.IsEmpty())
        return;
    // Reads address, contacts and open items in one query. ELT turns the kinds 1, 2 and 3 into
    // Telefon, Mobil and E-Mail, and each contact becomes a line of its own. OP adds the amounts
    // of invoices in status 2 or 3, demanded or reminded, over all contracts of the customer at
    // this location; SUM over no invoices gives null.
    SetQueryLines(
        ADOQuery_Details,
        {QStringLiteral("SELECT k.Ort_ID,k.Strasse,o.PLZ,o.Ort"),
         QStringLiteral(
             ",(SELECT GROUP_CONCAT(CONCAT(ELT(ko.Kontaktart_ID,\"Telefon\",\"Mobil\",\"E-Mail\"),\": \","
             "ko.Kontakt) ORDER BY ko.Kontaktart_ID SEPARATOR \"\\n\") FROM tab_kontakte ko"
             " WHERE ko.KAM_ID=k.Kunden_ID AND ko.StandortID=k.StandortID AND ko.Kontaktart_ID IN(1,2,3))"
             " Kontakte"),
         QStringLiteral(
             ",(SELECT SUM(vr.ZahlungsBetrag) FROM tab_vertraege_rechnungen vr"
             " INNER JOIN tab_vertraege v ON v.Rezept_ID=vr.Vertrag_ID AND v.StandortID=vr.Standort_ID"
             " WHERE v.Kunden_ID=k.Kunden_ID AND v.StandortID=k.StandortID AND vr.Status IN(2,3)) OP"),
         QStringLiteral("FROM tab_kunden k"), QStringLiteral("LEFT JOIN tab_orte o ON o.Ort_ID=k.Ort_ID"),
         QStringLiteral("WHERE 1"),
         QStringLiteral("AND k.Kunden_ID=") + sqlfString(currentText("Kunden_ID"), true),
         QStringLiteral("AND k.StandortID=") + QString::number(currentStandort())});
    ADOQuery_Details.Open();
    if (ADOQuery_Details.IsEmpty())
        return;
    Label_Strasse->setText(ADOQuery_Details.FieldByName(QStringLiteral("Strasse")).AsString());
    // The LEFT JOIN keeps a customer without a matching place; the blank between two empty parts
    // is trimmed off then.
    Label_Ort->setText((ADOQuery_Details.FieldByName(QStringLiteral("PLZ")).AsString() + QLatin1Char(' ') +
                        ADOQuery_Details.FieldByName(QStringLiteral("Ort")).AsString())
                           .trimmed());
    Label_Kontakte->setText(ADOQuery_Details.FieldByName(QStringLiteral("Kontakte")).AsString());
    const TField& op = ADOQuery_Details.FieldByName(QStringLiteral("OP"));
    // Null means there is nothing open, so caption and amount stay hidden instead of showing zero.
    if (!op.IsNull()) {
        Label_OP_Kunde->setText(euro(RoundToCents(op.AsFloat())));
        Label_OP_Kunde_Caption->setVisible(true);
        Label_OP_Kunde->setVisible(true);
    }
}

// Reads the current row, so callers first make sure that the list is open and has rows.
QString TFRAME_Vertraege::currentText(const char* field) const
{
    return ClientDataSet_VG.FieldByName(QString::fromLatin1(field)).AsString();
}

int TFRAME_Vertraege::currentStandort() const
{
    return ClientDataSet_VG.FieldByName(fStandort_ID).AsInteger();
}

// Directions are 0 first, 1 previous, 2 next and 3 last. A single step is meant to show its
// details without the timer's delay, hence the flag.
void TFRAME_Vertraege::navigate(int Direction)
{
    doInstantRefresh = true;
    NavigateQuery(&ClientDataSet_VG, Direction);
}

void TFRAME_Vertraege::Action_MasterData_FirstExecute()
{
    navigate(0);
}

void TFRAME_Vertraege::Action_MasterData_PriorExecute()
{
    navigate(1);
}

void TFRAME_Vertraege::Action_MasterData_NextExecute()
{
    navigate(2);
}

void TFRAME_Vertraege::Action_MasterData_LastExecute()
{
    navigate(3);
}

void TFRAME_Vertraege::loadKunde(const QString& Leistung_ID)
{
    // Blocks a second call while a customer is being loaded, for instance by another double click.
    if (isOnLoad || !FORM_HF)
        return;
    const QScopedValueRollback<bool> loading(isOnLoad, true);
    FORM_HF->LoadFrame_Kunde(currentText("Kunden_ID"), currentStandort(), Leistung_ID);
}

void TFRAME_Vertraege::Action_LoadSelectedKNExecute()
{
    if (ClientDataSet_VG.Active() && !ClientDataSet_VG.IsEmpty())
        loadKunde(QString());
}

// A contract with istFertig other than 0 is not opened; the message names the way to reactivate
// it. Otherwise its Vertrag_ID goes to loadKunde as Leistung_ID, where the plain customer call
// names no contract.
void TFRAME_Vertraege::Action_LoadSelectedKN_VGExecute()
{
    if (!ClientDataSet_VG.Active() || ClientDataSet_VG.IsEmpty() ||
        ClientDataSet_VG.FieldByName(QStringLiteral("istFertig")).AsInteger() != 0) {
        MessageDlg(
            QStringLiteral("Der Vertrag ist beendet und kann nicht angezeigt werden.\n\rReaktivieren Sie den "
                           "Vertrag gegebenenfalls über den Dialog Laufzeit."),
            mtInformation, mbOK);
        return;
    }
    loadKunde(currentText("Vertrag_ID"));
}

void TFRAME_Vertraege::Action_KNBemerkungenExecute()
{
    if (ClientDataSet_VG.Active() && !ClientDataSet_VG.IsEmpty())
        ShowKundeBemerkungen(currentText("Kunden_ID"), currentStandort());
}

void TFRAME_Vertraege::Laufzeitdaten1Click()
{
    if (!ClientDataSet_VG.Active() || ClientDataSet_VG.IsEmpty())
        return;
    VertragLaufzeitBearbeiten(currentText("Vertrag_ID"), currentStandort(), currentText("Kunde"));
    // Reloads whatever the dialog did, since a changed term can alter the row or take it out of
    // the selection; beforeClose and afterOpen bring the cursor back.
    LoadVertraege();
}

bool TFRAME_Vertraege::rowAtActiveLocation() const
{
    if (!ClientDataSet_VG.Active() || ClientDataSet_VG.IsEmpty())
        return false;
    const int active = OstraHelper ? OstraHelper->ActiveStandortID() : ActiveStandortOr1();
    return currentStandort() == active;
}

// Set anew each time the menu opens: the customer actions need a row of the active location, while
// the term dialog gets the row's own location and stays available.
void TFRAME_Vertraege::PopupMenuPopup()
{
    const bool here = rowAtActiveLocation();
    for (QAction* a : {Action_LoadSelectedKN, Action_LoadSelectedKN_VG, Action_KNBemerkungen})
        a->setEnabled(here);
    Laufzeitdaten1->setEnabled(true);
}

bool TFRAME_Vertraege::CanPrint()
{
    if (!TFRAME_DEFAULT_LIST_OstraDevCtrl::CanPrint())
        return false;
    AddReportDataSet(QStringLiteral("UebersichtVG"), &ClientDataSet_VG);
    return true;
}

void TFRAME_Vertraege::SetReportVariables(TReport& Report)
{
    TFRAME_DEFAULT_LIST_OstraDevCtrl::SetReportVariables(Report);
    const TDateTime von = DateOf(DateTimePickerVon->DateTime());
    const TDateTime bis = DateOf(DateTimePickerBis->DateTime());
    Report.SetVariable(QStringLiteral("FilterBezeichnung"), ComboBox_Selektion->currentText());
    Report.SetVariable(QStringLiteral("FlexFieldCaption"), saveFlexColumnCaption);
    // Each date goes out as text and as a date value, so a report can print it or calculate with
    // it.
    Report.SetVariable(QStringLiteral("ZeitraumVonAsString"), DateToStr(von));
    Report.SetVariable(QStringLiteral("ZeitraumBisAsString"), DateToStr(bis));
    Report.SetVariable(QStringLiteral("Standort"), ComboBox_Standorte->currentText());
    Report.SetVariable(QStringLiteral("ZeitraumVonAsDate"), ToQDate(von));
    Report.SetVariable(QStringLiteral("ZeitraumBisAsDate"), ToQDate(bis));
}

bool TFRAME_Vertraege::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Edit_Flex && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            CallGuarded([this] { LoadVertraege(); });
            // Both Enter keys load the list; returning true keeps the key from travelling on to
            // the field and its parents.
            return true;
        }
    }
    return TFRAME_DEFAULT_LIST_OstraDevCtrl::eventFilter(watched, event);
}
