// Prescription and contract lists and pages of the customer record.
#include "components/grid/ostradevdbgrid.h"
#include "components/panels/ostradevchevronpanel.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "core/data/datasethelpers.h"
#include "core/data/dm.h"
#include "core/data/dm_globallookup.h"
#include "core/data/functions_global.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/recordwriters.h"
#include "core/data/rezeptlocks.h"
#include "core/data/sqlhelpers.h"
#include "customers/record/kundenstammdaten.h"
#include "customers/record/rezeptduplikationhook.h"
#include "customers/record/vertraglaufzeit.h"
#include "customers/record/vertragsaktionen.h"
#include "platform/adoquery.h"
#include "platform/application.h"
#include "platform/controlbase.h"
#include "platform/dbedit.h"
#include "platform/dialogs.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString text(const TDataSet& ds, const char* name)
{
    return ds.FieldByName(QString::fromLatin1(name)).AsString();
}

// Treats a closed list like an empty one. Callers use it before reading fields, which belong to a
// current row.
bool hasCurrentRow(const TDataSet& ds)
{
    return ds.Active() && !ds.IsEmpty();
}

// Whether the control is the one that has the focus in its window.
bool focused(const QWidget* control)
{
    // A window remembers its focus widget while another window or a menu is active, so the
    // question can still be answered when a context menu opens.
    return control && control->window()->focusWidget() == control;
}

// The beginning of a tab title; Load_RezeptFrame appends the issue date, so kind 3 reads
// "Physiorezept - " and then the date. An unknown kind gives an empty prefix.
QString rezeptTabPrefix(int Kind)
{
    switch (Kind) {
    case 1:
        return QStringLiteral("Reharezept - ");
    case 2:
        return QStringLiteral("Funktionstraining - ");
    case 3:
        return QStringLiteral("Physiorezept - ");
    case 5:
        return QStringLiteral("Ergorezept - ");
    default:
        return QString();
    }
}

// The page a tab shows; the overview tab has none.
QWidget* tabPage(const QTabBar* bar, int index)
{
    // The page widget is kept in the tab's data as a QObject pointer. Index 0 and anything out of
    // range, such as -1 for no tab, give null, so callers can pass currentIndex() unchecked.
    return index > 0 && index < bar->count() ? qobject_cast<QWidget*>(bar->tabData(index).value<QObject*>())
                                             : nullptr;
}

// Returns -1 for a page without a tab and does not return 0, since the overview is left out.
// Callers therefore test for tab >= 0.
int tabOfPage(const QTabBar* bar, const QWidget* page)
{
    for (int i = 1; i < bar->count(); ++i)
        if (tabPage(bar, i) == page)
            return i;
    return -1;
}

// The style belongs to the whole bar and colours whichever tab is selected. It has to be set again
// on a change of tab, which the two change handlers do.
void setSelectedTabColor(QTabBar* bar, TColor color)
{
    bar->setStyleSheet(
        QStringLiteral("QTabBar::tab:selected { background-color: %1; }").arg(ToQColor(color).name()));
}

// A page fills its panel.
void dockPage(TOstraDevPCPanel* panel, QWidget* page)
{
    // The panel becomes the parent and would delete the page with itself, which is why a page is
    // parked before its panel goes. Qt hides a widget when its parent changes, so show() is needed
    // at the end. The panel must not have a layout yet.
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    page->setParent(panel);
    layout->addWidget(page);
    page->show();
}

// Header and footer are hidden because the tab bar above chooses the panel.
TOstraDevPanelControl* pageControl(QWidget* parent, const char* name)
{
    auto* control = new TOstraDevPanelControl(parent);
    control->setObjectName(QString::fromLatin1(name));
    control->HeaderOptions()->SetVisible(false);
    control->FooterOptions()->SetVisible(false);
    return control;
}

// Makes a read-only list that selects whole rows; dgRowSelect is added to the grid's own options,
// which stay in force.
TOstraDevDbGrid* listGrid(QWidget* parent, const char* name, TDataSource* source)
{
    auto* grid = new TOstraDevDbGrid(parent);
    grid->setObjectName(QString::fromLatin1(name));
    grid->DoLoaded();
    grid->SetOptions(grid->Options() | dgRowSelect);
    grid->SetReadOnly(true);
    grid->SetDataSource(source);
    return grid;
}

// Vertical centring is added to the given alignment, so callers pass the horizontal part only. The
// column is returned for further settings, such as the check box of the finished prescriptions.
TOstraDevColumn* listColumn(TOstraDevDbGrid* grid, const char* field, const QString& title, int width,
                            bool autoWidth = false, Qt::Alignment alignment = Qt::AlignLeft)
{
    TOstraDevColumn* column = grid->Columns().Add();
    column->SetFieldName(QString::fromLatin1(field));
    column->SetTitleCaption(title);
    column->SetWidth(width);
    column->SetAutoWidth(autoWidth);
    column->SetReadOnly(true);
    column->SetAlignment(alignment | Qt::AlignVCenter);
    return column;
}

// The layout is made with the box as parent, which installs it; callers add their widgets through
// layout().
QGroupBox* listGroup(const QString& title, QWidget* parent, const char* name)
{
    auto* box = new QGroupBox(title, parent);
    box->setObjectName(QString::fromLatin1(name));
    new QVBoxLayout(box);
    return box;
}

// Reopens a list with its filter; the query feeding it may be closed afterwards.
void reopenFiltered(TClientDataSet& list, const QString& filter)
{
    // Closing first makes Open fetch the rows anew. As the list then holds its own copy, two lists
    // can be filled one after the other from the same open query.
    list.Close();
    list.SetFilter(filter);
    list.SetFiltered(true);
    list.Open();
}

// Marks a parked page, so that freeLeistungPages can tell it from other children of
// DummyPCPanelCtrl and deletes nothing else there.
constexpr const char* closedPageProperty = "closedRecordPage";

// A closed page leaves its name and panel at once and is freed once control is back in the event
// loop: it may be running one of its own handlers.
void parkClosedPage(QWidget* Page, QWidget* Parking)
{
    // Clearing the name matters because Load_RezeptFrame and Load_VertragFrame recognise an open
    // page by it: the same record can be opened again while the old page still waits to be freed.
    // The caller removes the page's entry from the list of pages.
    Page->hide();
    Page->setObjectName(QString());
    Page->setProperty(closedPageProperty, true);
    Page->setParent(Parking);
    Page->deleteLater();
}

// Saves the page of every tab in tab order; the first that fails stops the save and is shown, so
// the user sees what kept the record from being saved.
bool saveTabs(TFRAME_Kundenstammdaten_OstraDevCtrl& Record, QTabBar* Tabs, QWidget* Sheet,
              const std::function<bool(int Index)>& SaveTab)
{
    // Starts at 1, as the overview has nothing to save. Pages saved before the failing one stay
    // saved; the ones behind it are not tried.
    for (int i = 1; i < Tabs->count(); ++i)
        if (!SaveTab(i)) {
            Record.SetKundenTabsVisible(Sheet);
            Tabs->setCurrentIndex(i);
            return false;
        }
    return true;
}

} // namespace

// --- building ---

void TFRAME_Kundenstammdaten_OstraDevCtrl::buildRezepte()
{
    // One query feeds both prescription lists. Load_KundeRezepte opens it, fills the two client
    // datasets with different filters and closes it again, so the lists live on their copies.
    ADOQuery_Kunde_Rezepte_alle = std::make_unique<TADOQuery>(DMConnection());
    ADOQuery_Kunde_Rezepte_alle->Name = QStringLiteral("ADOQuery_Kunde_Rezepte_alle");
    ADOQuery_Kunde_Rezepte_alle->LockType = ltReadOnly;
    const std::tuple<TClientDataSet*, TDataSetProvider*, TDataSource*, const char*> lists[] = {
        {&ClientDataSet_Kunde_Rezepte_aktiv, &DataSetProvider_Rezepte_aktiv, &DataSource_Kunde_Rezepte_aktiv,
         "ClientDataSet_Kunde_Rezepte_aktiv"},
        {&ClientDataSet_Kunde_Rezepte_fertig, &DataSetProvider_Rezepte_fertig,
         &DataSource_Kunde_Rezepte_fertig, "ClientDataSet_Kunde_Rezepte_fertig"}};
    // The lists only show rows, so no change log is kept. The name of the prescription kind is a
    // lookup into the global table and is missing if that module is not there.
    for (const auto& [list, provider, source, name] : lists) {
        list->Name = QString::fromLatin1(name);
        provider->DataSet = ADOQuery_Kunde_Rezepte_alle.get();
        list->SetProvider(provider);
        list->LogChanges = false;
        if (DM_GlobalLookup)
            list->AddLookupField(QStringLiteral("RezeptArt"), ftString, 26, QStringLiteral("RezeptArtID"),
                                 &DM_GlobalLookup->ADOQuery_Rezeptarten, QStringLiteral("RezeptArtID"),
                                 QStringLiteral("RezeptArt"));
        source->SetDataSet(list);
    }
    ClientDataSet_Kunde_Rezepte_fertig.AddCalcField(QStringLiteral("Durchfuehrung_von_bis"), ftString, 30);
    ClientDataSet_Kunde_Rezepte_fertig.OnCalcFields = [](TDataSet& ds) {
        ds.FieldByName(QStringLiteral("Durchfuehrung_von_bis"))
            .SetAsString(text(ds, "GueltigAb") + QStringLiteral(" - ") + text(ds, "GueltigBis"));
    };

    // The sheet must already have its vertical layout when this runs; the cast does not check it.
    auto* layout = static_cast<QVBoxLayout*>(TabSheet_Kunde_Rezepte->layout());
    OstraDevPanelControl_Rezepte = pageControl(TabSheet_Kunde_Rezepte, "OstraDevPanelControl_Rezepte");
    // The overview is panel 0 and belongs to tab 0. From here on panel and tab numbers run in
    // step: each new page adds one of both, and the removal deletes both at the same index.
    OstraDevPCPanel_Rezepte_Uebersicht = OstraDevPanelControl_Rezepte->NewPanel();
    OstraDevPCPanel_Rezepte_Uebersicht->setObjectName(QStringLiteral("OstraDevPCPanel_Rezepte_Uebersicht"));
    LoadChildren(OstraDevPanelControl_Rezepte);
    auto* overview = new QVBoxLayout(OstraDevPCPanel_Rezepte_Uebersicht);
    QGroupBox* aktiv = listGroup(QStringLiteral(" Aktuelle / aktive Rezepte "),
                                 OstraDevPCPanel_Rezepte_Uebersicht, "GroupBox_Rezepte_Aktuell");
    OstraDevDbGrid_Rezepte_Aktuell =
        listGrid(aktiv, "OstraDevDbGrid_Rezepte_Aktuell", &DataSource_Kunde_Rezepte_aktiv);
    listColumn(OstraDevDbGrid_Rezepte_Aktuell, "RezeptArt", QStringLiteral("Rezeptart"), 212, true);
    // New prescriptions have no validity yet: the issue date tells them apart.
    listColumn(OstraDevDbGrid_Rezepte_Aktuell, "Ausstellungsdatum", QStringLiteral("Ausgestellt"), 70, false,
               Qt::AlignHCenter);
    listColumn(OstraDevDbGrid_Rezepte_Aktuell, "GueltigAb", QStringLiteral("Gültig Ab"), 70, false,
               Qt::AlignHCenter);
    listColumn(OstraDevDbGrid_Rezepte_Aktuell, "GueltigBis", QStringLiteral("Gültig Bis"), 70, false,
               Qt::AlignHCenter);
    // The double click goes through the action, so it opens a prescription the same way as any
    // other trigger of that action.
    OstraDevDbGrid_Rezepte_Aktuell->OnCellsDblClick = [this](TOstraDevDbGrid*) {
        Action_Load_Kunde_Rezept->trigger();
    };
    aktiv->layout()->addWidget(OstraDevDbGrid_Rezepte_Aktuell);
    QGroupBox* alt = listGroup(QStringLiteral(" Bisherige Rezepte "), OstraDevPCPanel_Rezepte_Uebersicht,
                               "GroupBox_Rezepte_Alt");
    OstraDevDbGrid_Rezepte_Alt =
        listGrid(alt, "OstraDevDbGrid_Rezepte_Alt", &DataSource_Kunde_Rezepte_fertig);
    listColumn(OstraDevDbGrid_Rezepte_Alt, "RezeptArt", QStringLiteral("Rezeptart"), 198, true);
    TOstraDevColumn* abb = listColumn(OstraDevDbGrid_Rezepte_Alt, "AG", QStringLiteral("Abb"), 25);
    // AG comes from the query as 1 if AbgebrochenAm is set and 0 otherwise, so a ticked box marks
    // a prescription that was broken off.
    abb->SetDrawStyle(cdsCheckBox);
    abb->SetValueChecked(QStringLiteral("1"));
    abb->SetValueUnchecked(QStringLiteral("0"));
    listColumn(OstraDevDbGrid_Rezepte_Alt, "GueltigAb", QStringLiteral("Gültig Ab"), 70, false,
               Qt::AlignHCenter);
    listColumn(OstraDevDbGrid_Rezepte_Alt, "GueltigBis", QStringLiteral("Gültig Bis"), 70, false,
               Qt::AlignHCenter);
    alt->layout()->addWidget(OstraDevDbGrid_Rezepte_Alt);
    overview->addWidget(aktiv, 1);
    overview->addWidget(alt, 1);
    OstraDevPanelControl_Rezepte->SetActiveIndex(0);
    layout->addWidget(OstraDevPanelControl_Rezepte, 1);
    TabSet_Rezepte->setExpanding(false);
    connect(TabSet_Rezepte, &QTabBar::currentChanged, this,
            [this](int index) { TabSet_RezepteChange(index); });
    // Called directly because tab 0 is already current and the bar sends no signal for it. Without
    // this the first colour would not be set.
    TabSet_RezepteChange(0);
}

void TFRAME_Kundenstammdaten_OstraDevCtrl::buildVertraege()
{
    // Built like the prescriptions: one read-only query, two filtered lists and an overview as
    // panel 0. The action for the contract term and the sheet's layout must exist before this
    // runs, as both are used here.
    ADOQuery_Kunde_Vertraege = std::make_unique<TADOQuery>(DMConnection());
    ADOQuery_Kunde_Vertraege->Name = QStringLiteral("ADOQuery_Kunde_Vertraege");
    ADOQuery_Kunde_Vertraege->LockType = ltReadOnly;
    const std::tuple<TClientDataSet*, TDataSetProvider*, TDataSource*, const char*> lists[] = {
        {&ClientDataSet_Kunde_Vertraege_Aktuell, &DataSetProvider_Vertraege_Aktuell,
         &DataSource_Kunde_Vertraege_Aktuell, "ClientDataSet_Kunde_Vertraege_Aktuell"},
        {&ClientDataSet_Kunde_Vertraege_Alt, &DataSetProvider_Vertraege_Alt, &DataSource_Kunde_Vertraege_Alt,
         "ClientDataSet_Kunde_Vertraege_Alt"}};
    for (const auto& [list, provider, source, name] : lists) {
        list->Name = QString::fromLatin1(name);
        provider->DataSet = ADOQuery_Kunde_Vertraege.get();
        list->SetProvider(provider);
        list->LogChanges = false;
        source->SetDataSet(list);
        // The columns are looked up once the list is open, and reopening may create them anew, so
        // the display rules are set after an opening and not once at the start.
        list->AfterOpen = [](TDataSet& ds) {
            // Contracts are no prescription kind: the kind table has no row for them.
            if (TField* art = ds.FindField(QStringLiteral("Vertragsart")))
                art->OnGetText = [](TField& f, QString& value, bool) {
                    if (f.IsNull())
                        value = TDM_GlobalLookup::GetRezeptArtByID(
                            f.DataSet()->FieldByName(QStringLiteral("RezeptArtID")).AsInteger());
                };
            // An empty date is shown as "---", though only while browsing, so the dashes do not
            // turn up as a value in an edit.
            for (const char* name : {"GueltigAb", "GueltigBis", "FertigDatum"})
                if (TField* f = ds.FindField(QString::fromLatin1(name))) {
                    f->DisplayFormat = QStringLiteral("dd.MM.yyyy");
                    f->OnGetText = [](TField& field, QString& value, bool) {
                        if (field.IsNull() && field.DataSet()->State() == dsBrowse)
                            value = QStringLiteral("---");
                    };
                }
            if (TField* f = ds.FindField(QStringLiteral("Vertragsabschluss")))
                f->DisplayFormat = QStringLiteral("dd.MM.yyyy");
        };
    }

    auto* layout = static_cast<QVBoxLayout*>(TabSheet_Kunde_Vertraege->layout());
    OstraDevPanelControl_Vertraege = pageControl(TabSheet_Kunde_Vertraege, "OstraDevPanelControl_Vertraege");
    OstraDevPCPanel_Vertraege_Uebersicht = OstraDevPanelControl_Vertraege->NewPanel();
    OstraDevPCPanel_Vertraege_Uebersicht->setObjectName(
        QStringLiteral("OstraDevPCPanel_Vertraege_Uebersicht"));
    LoadChildren(OstraDevPanelControl_Vertraege);
    auto* overview = new QVBoxLayout(OstraDevPCPanel_Vertraege_Uebersicht);
    QGroupBox* alt = listGroup(QStringLiteral(" Bisherige / Beendete Verträge "),
                               OstraDevPCPanel_Vertraege_Uebersicht, "GroupBox_Vertraege_Alt");
    OstraDevDbGrid_Vertraege_Alt =
        listGrid(alt, "OstraDevDbGrid_Vertraege_Alt", &DataSource_Kunde_Vertraege_Alt);
    listColumn(OstraDevDbGrid_Vertraege_Alt, "Vertragsart", QStringLiteral("Vertragsart"), 120);
    listColumn(OstraDevDbGrid_Vertraege_Alt, "Modellname", QStringLiteral("Modellname"), 233, true);
    alt->layout()->addWidget(OstraDevDbGrid_Vertraege_Alt);
    PopupMenu_Vertraege_Alt = new QMenu(this);
    PopupMenu_Vertraege_Alt->setObjectName(QStringLiteral("PopupMenu_Vertraege_Alt"));
    PopupMenu_Vertraege_Alt->addAction(Action_Vertrag_Alt_Laufzeit_Edit);
    // Whether the action can be used is decided when the menu opens, because it depends on the
    // user and the list at that moment.
    connect(PopupMenu_Vertraege_Alt, &QMenu::aboutToShow, this, [this] { PopupMenu_Vertraege_AltPopup(); });
    // With this policy the grid sends a signal and shows its own menu. Otherwise the event would
    // go up to the frame, whose contextMenuEvent opens the general one.
    OstraDevDbGrid_Vertraege_Alt->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(OstraDevDbGrid_Vertraege_Alt, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) {
                PopupMenu_Vertraege_Alt->popup(OstraDevDbGrid_Vertraege_Alt->mapToGlobal(pos));
            });

    QGroupBox* aktuell = listGroup(QStringLiteral(" Aktuelle / aktive Verträge "),
                                   OstraDevPCPanel_Vertraege_Uebersicht, "GroupBox_Vertraege_Aktuell");
    OstraDevDbGrid_Vertraege_Aktuell =
        listGrid(aktuell, "OstraDevDbGrid_Vertraege_Aktuell", &DataSource_Kunde_Vertraege_Aktuell);
    listColumn(OstraDevDbGrid_Vertraege_Aktuell, "Modellname", QStringLiteral("Modellname"), 268, true);
    listColumn(OstraDevDbGrid_Vertraege_Aktuell, "Rezept_ID", QStringLiteral("Vertragsnummer"), 105, false,
               Qt::AlignHCenter);
    OstraDevDbGrid_Vertraege_Aktuell->OnCellsDblClick = [this](TOstraDevDbGrid*) {
        Action_Load_Kunde_Vertrag->trigger();
    };
    aktuell->layout()->addWidget(OstraDevDbGrid_Vertraege_Aktuell);

    OstraDevChevronPanel_Vertrag_Details_Aktuell = new TOstraDevChevronPanel(aktuell);
    OstraDevChevronPanel_Vertrag_Details_Aktuell->setObjectName(
        QStringLiteral("OstraDevChevronPanel_Vertrag_Details_Aktuell"));
    OstraDevChevronPanel_Vertrag_Details_Aktuell->SetCaption(
        QStringLiteral("Details zum ausgewählten Vertrag"));
    auto* details = new QGridLayout(OstraDevChevronPanel_Vertrag_Details_Aktuell);
    const auto dbText = [this](const char* name, const char* fieldName) {
        auto* t = new TDBText(OstraDevChevronPanel_Vertrag_Details_Aktuell);
        t->setObjectName(QString::fromLatin1(name));
        t->SetDataSource(&DataSource_Kunde_Vertraege_Aktuell);
        t->SetDataField(QString::fromLatin1(fieldName));
        return t;
    };
    const auto caption = [this](const QString& value) {
        return new QLabel(value, OstraDevChevronPanel_Vertrag_Details_Aktuell);
    };
    // Two lines of five widgets, laid out by the loops below as rows 0 and 1 with columns 0 to 4.
    // The widgets are already children of the details panel, so the table holds plain pointers.
    const std::initializer_list<QWidget*> lines[] = {
        {caption(QStringLiteral("Gültig")), caption(QStringLiteral("vom")),
         dbText("DBText_Vertrag_GueltigAb", "GueltigAb"), caption(QStringLiteral("bis")),
         dbText("DBText_Vertrag_GueltigBis", "GueltigBis")},
        {caption(QStringLiteral("Vertragsabschluss")), caption(QStringLiteral("am")),
         dbText("DBText_Vertrag_Vertragsabschluss", "Vertragsabschluss"), caption(QStringLiteral("durch")),
         dbText("DBText_Vertrag_Mitarbeiter", "Mitarbeiter")}};
    int row = 0;
    for (const auto& line : lines) {
        int column = 0;
        for (QWidget* w : line)
            details->addWidget(w, row, column++);
        ++row;
    }
    Frame_Vertrag_Details_Aktuell = CreateVertragDetailsView(OstraDevChevronPanel_Vertrag_Details_Aktuell);
    Frame_Vertrag_Details_Aktuell->Widget()->setObjectName(QStringLiteral("Frame_Vertrag_Details_Aktuell"));
    // After the two lines row is 2, so the details view stands below them and spans all five
    // columns. A further line in the table moves it down by itself.
    details->addWidget(Frame_Vertrag_Details_Aktuell->Widget(), row, 0, 1, 5);
    details->setColumnStretch(4, 1);
    details->setRowStretch(row, 1);
    // Moving to another contract loads its details. An empty list loads nothing, so the view then
    // keeps what it showed before. The handler uses the details view and is therefore set after
    // that exists.
    ClientDataSet_Kunde_Vertraege_Aktuell.AfterScroll = [this](TDataSet& ds) {
        if (hasCurrentRow(ds))
            Frame_Vertrag_Details_Aktuell->Load_Vertrag_Details(
                text(ds, "Rezept_ID"), ds.FieldByName(QStringLiteral("StandortID")).AsInteger());
    };
    aktuell->layout()->addWidget(OstraDevChevronPanel_Vertrag_Details_Aktuell);

    overview->addWidget(alt, 1);
    overview->addWidget(aktuell, 2);
    OstraDevPanelControl_Vertraege->SetActiveIndex(0);
    layout->addWidget(OstraDevPanelControl_Vertraege, 1);
    TabSet_Vertraege->setExpanding(false);
    connect(TabSet_Vertraege, &QTabBar::currentChanged, this,
            [this](int index) { TabSet_VertraegeChange(index); });
    TabSet_VertraegeChange(0);

    for (TOstraDevDbGrid* grid : {OstraDevDbGrid_Vertraege_Aktuell, OstraDevDbGrid_Vertraege_Alt})
        grid->installEventFilter(this);
}

// Creates the actions and adds them to the two menus, which must exist already. The double-click
// handlers of the grids use the actions only when they run, so the order against building the
// lists does not matter for them.
void TFRAME_Kundenstammdaten_OstraDevCtrl::buildLeistungActions()
{
    // The action belongs to the frame and keeps its own copy of the function, which outlives this
    // helper. Connected with the frame as context, it is cut off when the frame goes.
    const auto action = [this](const char* name, const QString& caption, std::function<void()> run) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [run = std::move(run)] { run(); });
        return a;
    };
    Action_Neu_Rezept = action("Action_Neu_Rezept", QStringLiteral("Neues Rezept erfassen"),
                               [this] { Action_Neu_RezeptExecute(); });
    Action_Neu_Vertrag = action("Action_Neu_Vertrag", QStringLiteral("Neuen Vertrag erfassen"),
                                [this] { Action_Neu_VertragExecute(); });
    Action_Load_Kunde_Rezept = action("Action_Load_Kunde_Rezept", QStringLiteral("Rezept öffnen"),
                                      [this] { Action_Load_Kunde_RezeptExecute(); });
    Action_Load_Kunde_Vertrag = action("Action_Load_Kunde_Vertrag", QStringLiteral("Vertrag öffnen"),
                                       [this] { Action_Load_Kunde_VertragExecute(); });
    Action_SetKassenNummerActiveRezept =
        action("Action_SetKassenNummerActiveRezept", QStringLiteral("Kassendaten aus Stammdaten übernehmen"),
               [this] { Action_SetKassenNummerActiveRezeptExecute(); });
    Action_VO_Reaktivieren = action("Action_VO_Reaktivieren", QStringLiteral("Rezept reaktivieren"),
                                    [this] { Action_VO_ReaktivierenExecute(); });
    Action_Rezept_Duplikation =
        action("Action_Rezept_Duplikation", QStringLiteral("Duplikation - Änderung IK - mit VRE-Übernahme"),
               [this] { Action_Rezept_DuplikationExecute(); });
    Action_CloseActiveRezept =
        action("Action_CloseActiveRezept", QStringLiteral("Aktive Verordnung schließen"),
               [this] { Action_CloseActiveRezeptExecute(); });
    Action_VO_Belegnummer_drucken =
        action("Action_VO_Belegnummer_drucken", QStringLiteral("Belegnummer drucken"), [] {});
    Action_VO_Belegnummer_drucken->setEnabled(false);
    Action_VO_Belegnummer_drucken->setVisible(false);

    PopupMenu_ToolButton_Neu->addSeparator();
    PopupMenu_ToolButton_Neu->addAction(Action_Neu_Rezept);
    PopupMenu_ToolButton_Neu->addAction(Action_Neu_Vertrag);
    // The new-contract dialog belongs to the contracts, which install it at start-up.
    Action_Neu_Vertrag->setEnabled(IsNeuerVertragAvailable());
    connect(PopupMenu_ToolButton_Neu, &QMenu::aboutToShow, this,
            [this] { Action_Neu_Vertrag->setEnabled(IsNeuerVertragAvailable()); });
    PopupMenu_Frame_Context->addSeparator();
    PopupMenu_Frame_Context->addAction(Action_SetKassenNummerActiveRezept);
    PopupMenu_Frame_Context->addSeparator();
    PopupMenu_Frame_Context->addAction(Action_VO_Reaktivieren);
    PopupMenu_Frame_Context->addAction(Action_Rezept_Duplikation);
    PopupMenu_Frame_Context->addSeparator();
    PopupMenu_Frame_Context->addAction(Action_CloseActiveRezept);
    PopupMenu_Frame_Context->addSeparator();
    PopupMenu_Frame_Context->addAction(Action_VO_Belegnummer_drucken);
    connect(PopupMenu_Frame_Context, &QMenu::aboutToShow, this,
            [this] { CallGuarded([this] { PopupMenu_Frame_ContextPopup(); }); });
}

// Accepting the event keeps it from going on to the parent widget, which might open a second menu.
void TFRAME_Kundenstammdaten_OstraDevCtrl::contextMenuEvent(QContextMenuEvent* event)
{
    PopupMenu_Frame_Context->popup(event->globalPos());
    event->accept();
}

// --- pages and tabs ---

void TFRAME_Kundenstammdaten_OstraDevCtrl::showLeistungSheet(QWidget* Sheet, TOstraDevKundenFrameTab Tab)
{
    // Adds the sheet to the visible ones if it is not among them yet; prescriptions bring the
    // anamnesis sheet with them. The sheet is brought up in either case.
    if (!FKundenTabs.testFlag(Tab)) {
        FKundenTabs |= Tab;
        if (Tab == kftRezepte)
            FKundenTabs |= kftAnamnese;
    }
    SetKundenTabsVisible(Sheet);
}

// Goes from the tab to its widget and from there to the entry that knows the page object. Null
// stands for the overview, an invalid index, or a widget whose entry has been removed.
TKundeRezeptPage* TFRAME_Kundenstammdaten_OstraDevCtrl::RezeptPageOfTab(int Index) const
{
    const QWidget* widget = tabPage(TabSet_Rezepte, Index);
    for (const TRezeptPageEntry& entry : m_rezeptPages)
        if (widget && entry.Widget == widget)
            return entry.Page;
    return nullptr;
}

// The same way for contracts, through m_vertragPages.
TKundeVertragPage* TFRAME_Kundenstammdaten_OstraDevCtrl::VertragPageOfTab(int Index) const
{
    const QWidget* widget = tabPage(TabSet_Vertraege, Index);
    for (const TVertragPageEntry& entry : m_vertragPages)
        if (widget && entry.Widget == widget)
            return entry.Page;
    return nullptr;
}

// Collects the pages in tab order. The list is a copy, so a page that closes its tab during a loop
// over it does not shift the others.
QList<TKundeRezeptPage*> TFRAME_Kundenstammdaten_OstraDevCtrl::RezeptPages() const
{
    QList<TKundeRezeptPage*> pages;
    for (int i = 1; i < TabSet_Rezepte->count(); ++i)
        if (TKundeRezeptPage* page = RezeptPageOfTab(i))
            pages << page;
    return pages;
}

// Leaves out a contract whose loading failed: it has an entry in m_vertragPages but no tab.
QList<TKundeVertragPage*> TFRAME_Kundenstammdaten_OstraDevCtrl::VertragPages() const
{
    QList<TKundeVertragPage*> pages;
    for (int i = 1; i < TabSet_Vertraege->count(); ++i)
        if (TKundeVertragPage* page = VertragPageOfTab(i))
            pages << page;
    return pages;
}

// Shows the panel with the number of the tab and takes the page's colour for it. Besides the
// signal, code that changes tabs with signals blocked calls this directly, and it must then do so
// after the page is gone or in place.
void TFRAME_Kundenstammdaten_OstraDevCtrl::TabSet_RezepteChange(int NewTab)
{
    OstraDevPanelControl_Rezepte->SetActiveIndex(NewTab);
    const TKundeRezeptPage* page = RezeptPageOfTab(NewTab);
    setSelectedTabColor(TabSet_Rezepte, page ? page->RezeptElementsColor() : clBtnFace);
}

void TFRAME_Kundenstammdaten_OstraDevCtrl::TabSet_VertraegeChange(int NewTab)
{
    OstraDevPanelControl_Vertraege->SetActiveIndex(NewTab);
    const TKundeVertragPage* page = VertragPageOfTab(NewTab);
    setSelectedTabColor(TabSet_Vertraege, page ? page->PageColor() : clBtnFace);
}

// The current tab counts only while the prescription sheet is in front; on another sheet the
// result is null even though a tab is selected.
TKundeRezeptPage* TFRAME_Kundenstammdaten_OstraDevCtrl::GetActiveRezeptFrame()
{
    if (PageControl_Kunde->currentWidget() != TabSheet_Kunde_Rezepte)
        return nullptr;
    return RezeptPageOfTab(TabSet_Rezepte->currentIndex());
}

void TFRAME_Kundenstammdaten_OstraDevCtrl::bindKVKLookups(TKundeRezeptPage& Page)
{
    // Must run before the prescription is opened, since lookup fields take their source into
    // account on opening. Load_RezeptFrame therefore loads the cards, binds the fields and only
    // then calls Load_Rezept.
    TADOQuery* rezept = Page.ADOQuery_Rezept();
    if (!rezept)
        return;
    // The insured person as on the card row the prescription was issued for, also after a newer
    // card was stored: every card row of the customer, archived ones too.
    const std::pair<const char*, const char*> fields[] = {{"Nachname", "Familienname"},
                                                          {"Vorname", "Vorname"},
                                                          {"Strasse", "Strasse"},
                                                          {"Ort", "Ortsname"},
                                                          {"PLZ", "PLZ"},
                                                          {"Geburtsdatum", "Calc_Geburtsdatum"},
                                                          {"KassenNummer", "KK_Nummer"},
                                                          {"KVK_GueltigBis", "Gueltigkeit"},
                                                          {"VersichertenNr", "VersichertenNr"},
                                                          {"Versichertenstatus", "Versichertenstatus"},
                                                          {"Statusergaenzung", "Statusergaenzung"}};
    // A field is changed only if the page has declared it as a lookup. A stored column of the same
    // name, or a page without the field, is left alone.
    for (const auto& [name, result] : fields)
        if (TField* f = rezept->FindField(QString::fromLatin1(name)); f && f->FieldKind() == fkLookup) {
            // KVK_ID of the prescription leads to the card row with that id. The source is the
            // query, not the client dataset, because the latter hides archived cards and an older
            // prescription would show empty names.
            f->KeyFields = QStringLiteral("KVK_ID");
            f->LookupDataSet = ADOQuery_Kunde_KVKDaten.get();
            f->LookupKeyFields = QStringLiteral("KVK_ID");
            f->LookupResultField = QString::fromLatin1(result);
        }
}

// Opens a prescription in a tab of its own or brings its open page to the front. Page receives the
// result and the return value says whether there is one. For a new customer no page is made, as
// nothing is stored to show.
bool TFRAME_Kundenstammdaten_OstraDevCtrl::Load_RezeptFrame(const QString& Kunden_ID,
                                                            const QString& Rezept_ID, int FormVersion,
                                                            TKundeRezeptPage*& Page, int Kind)
{
    Page = nullptr;
    if (!FIsNewCustomer) {
        // The id is part of the widget's name, and the search for an open page rests on it. The
        // prefix has to be the same here and wherever a page is looked up by name.
        const QString name = QStringLiteral("RezeptFrame_") + Rezept_ID;
        for (const TRezeptPageEntry& entry : std::as_const(m_rezeptPages))
            if (entry.Widget->objectName() == name)
                Page = entry.Page;
        if (Page) {
            // An open page is shown again as it is, not reloaded.
            if (const int tab = tabOfPage(TabSet_Rezepte, Page->PageWidget()); tab >= 0)
                TabSet_Rezepte->setCurrentIndex(tab);
        } else {
            TKundeRezeptPage* page = CreateRezeptPage(*this, Kind, FormVersion);
            if (!page) {
                // Kinds and forms the program knows get their pages as the modules come; any other
                // stored kind or form version has none.
                const bool known = Kind == 3 || Kind == 5 ||
                                   ((Kind == 1 || Kind == 2) && (FormVersion == 1 || FormVersion == 2));
                // Kind 5 is known with form version 0, while kind 1 with version 3 is not.
                // openLeistung passes 0 for kinds 3 and 5, so the version must not matter for
                // them.
                if (known)
                    ShowNochNichtVerfuegbar(QStringLiteral("Rezeptansicht ") +
                                            TDM_GlobalLookup::GetRezeptArtByID(Kind));
                else
                    MessageDlg(QStringLiteral("Diese Verordnung kann nicht angezeigt werden (Rezeptart ") +
                                   QString::number(Kind) + QStringLiteral(", Formularversion ") +
                                   QString::number(FormVersion) + QStringLiteral(")."),
                               mtInformation, mbOK);
                return false;
            }
            QWidget* widget = page->PageWidget();
            widget->setObjectName(name);
            // The entry is made before the tab, because the change handler finds the page through
            // it. The class name is kept for Action_Neu_RezeptExecute, which treats one form
            // differently.
            m_rezeptPages << TRezeptPageEntry{page, widget, Kind, RezeptPageClassName(Kind, FormVersion)};
            if (Kind == 3 || Kind == 5) {
                page->Label_Title_Rezept()->setText(Kind == 3 ? QStringLiteral("Heilmittelverordnung 13")
                                                              : QStringLiteral("Heilmittelverordnung 18"));
                page->Label_Subtitle_Rezept()->setText(
                    Kind == 3
                        ? QStringLiteral("Maßnahmen der Physikalischen Therapie/\n\rPodologischen Therapie")
                        : QStringLiteral("Maßnahmen der Ergotherapie"));
            } else {
                page->Label_Title_Rezept()->setText(QStringLiteral("Antrag auf Kostenübernahme"));
                page->Label_Subtitle_Rezept()->hide();
            }
            // The new panel gets the next number, the same as the tab added below. Adding one
            // without the other would make later tabs show the wrong page.
            TOstraDevPCPanel* panel = OstraDevPanelControl_Rezepte->NewPanel();
            page->SelectFirstTab();
            dockPage(panel, widget);
            int tab = 0;
            {
                // Signals are held back until the tab's data names the page, for the change
                // handler reads it. Selecting the tab afterwards, outside this block, runs the
                // handler with everything in place.
                const QSignalBlocker blocker(TabSet_Rezepte);
                tab = TabSet_Rezepte->addTab(rezeptTabPrefix(Kind));
                TabSet_Rezepte->setTabData(tab, QVariant::fromValue<QObject*>(widget));
            }
            TabSet_Rezepte->setCurrentIndex(tab);
            // The cards come first, since the lookup fields of the page take the insured person
            // from them as soon as the prescription is opened.
            Load_KVKDaten(Kunden_ID);
            bindKVKLookups(*page);
            // The date is known only after loading. If that fails, the page stays open with the
            // bare prefix as its title and still counts as the result.
            if (page->Load_Rezept(Kunden_ID, QString::number(ActiveStandortOr1()), Kind, Rezept_ID))
                TabSet_Rezepte->setTabText(tab, rezeptTabPrefix(Kind) +
                                                    page->ADOQuery_Rezept()
                                                        ->FieldByName(QStringLiteral("Ausstellungsdatum"))
                                                        .DisplayText());
            Page = page;
        }
    }
    showLeistungSheet(TabSheet_Kunde_Rezepte, kftRezepte);
    return Page != nullptr;
}

// Opens a contract or shows its open page. Unlike a prescription, the contract is loaded first and
// gets its tab and panel only on success. The result is true if the page has a tab, so Page may be
// set although the method returns false.
bool TFRAME_Kundenstammdaten_OstraDevCtrl::Load_VertragFrame(const QString& Kunden_ID,
                                                             const QString& Vertrag_ID,
                                                             TKundeVertragPage*& Page)
{
    Page = nullptr;
    if (!FIsNewCustomer) {
        const QString name = QStringLiteral("VertragFrame_") + Vertrag_ID;
        for (const TVertragPageEntry& entry : std::as_const(m_vertragPages))
            if (entry.Widget->objectName() == name)
                Page = entry.Page;
        if (!Page) {
            TKundeVertragPage* page = CreateVertragPage(*this, 0);
            if (!page) {
                ShowNochNichtVerfuegbar(QStringLiteral("Vertragsansicht"));
                return false;
            }
            QWidget* widget = page->PageWidget();
            widget->setObjectName(name);
            // The page has no panel yet and must not appear loose on the frame while it loads;
            // dockPage shows it later.
            widget->hide();
            m_vertragPages << TVertragPageEntry{page, widget};
            if (page->Load_Vertrag(Kunden_ID, QString::number(ActiveStandortOr1()), Vertrag_ID)) {
                int tab = 0;
                {
                    const QSignalBlocker blocker(TabSet_Vertraege);
                    tab = TabSet_Vertraege->addTab(QString());
                    TabSet_Vertraege->setTabData(tab, QVariant::fromValue<QObject*>(widget));
                }
                // The title is set after the tab and its data, as SetVertragTabTitle searches for
                // the tab by the page.
                page->SetParentFrameKundeTabTitle();
                TOstraDevPCPanel* panel = OstraDevPanelControl_Vertraege->NewPanel();
                page->SelectFirstTab();
                dockPage(panel, widget);
                TabSet_Vertraege->setCurrentIndex(tab);
            }
            Page = page;
        }
        // Selects the tab of a page that was open before. For a page just made it is already
        // current, and nothing further happens.
        if (const int tab = tabOfPage(TabSet_Vertraege, Page->PageWidget()); tab >= 0)
            TabSet_Vertraege->setCurrentIndex(tab);
    }
    showLeistungSheet(TabSheet_Kunde_Vertraege, kftVertraege);
    // A contract that could not be loaded has a page without tab: nothing is shown.
    return Page && tabOfPage(TabSet_Vertraege, Page->PageWidget()) >= 0;
}

// A page without a tab is ignored, so a contract may set its title before it is shown.
void TFRAME_Kundenstammdaten_OstraDevCtrl::SetVertragTabTitle(TKundeVertragPage& Page, const QString& Title)
{
    if (const int tab = tabOfPage(TabSet_Vertraege, Page.PageWidget()); tab >= 0)
        TabSet_Vertraege->setTabText(tab, Title);
}

// Removes entry, page, panel and tab, in this order. The signals stay blocked, so the change
// handler does not run: the caller has to choose the next tab and call TabSet_RezepteChange, as
// Action_CloseActiveRezeptExecute does.
void TFRAME_Kundenstammdaten_OstraDevCtrl::removeRezeptPage(int Index)
{
    QWidget* widget = tabPage(TabSet_Rezepte, Index);
    if (!widget)
        return;
    m_rezeptPages.removeIf([widget](const TRezeptPageEntry& entry) { return entry.Widget == widget; });
    // Out of its panel before the panel goes, which would free it at once.
    parkClosedPage(widget, DummyPCPanelCtrl);
    delete OstraDevPanelControl_Rezepte->GetPanel(Index);
    const QSignalBlocker blocker(TabSet_Rezepte);
    TabSet_Rezepte->removeTab(Index);
}

// Takes the widget and not an index, because a contract that failed to load has no tab. In that
// case only the entry and the page go, and no panel is touched.
void TFRAME_Kundenstammdaten_OstraDevCtrl::removeVertragPage(QWidget* Page)
{
    const int tab = tabOfPage(TabSet_Vertraege, Page);
    m_vertragPages.removeIf([Page](const TVertragPageEntry& entry) { return entry.Widget == Page; });
    // Out of its panel before the panel goes, which would free it at once.
    parkClosedPage(Page, DummyPCPanelCtrl);
    if (tab >= 0) {
        delete OstraDevPanelControl_Vertraege->GetPanel(tab);
        const QSignalBlocker blocker(TabSet_Vertraege);
        TabSet_Vertraege->removeTab(tab);
    }
    // The bar has chosen a new current tab while its signals were blocked, so panel and colour are
    // brought into line here.
    TabSet_VertraegeChange(TabSet_Vertraege->currentIndex());
}

// Deletes the pages at once and not through the event loop, so it must not be called from a
// handler of one of them. The page objects in the entries may not be used afterwards.
void TFRAME_Kundenstammdaten_OstraDevCtrl::freeLeistungPages()
{
    for (const TRezeptPageEntry& entry : std::as_const(m_rezeptPages))
        delete entry.Widget;
    for (const TVertragPageEntry& entry : std::as_const(m_vertragPages))
        delete entry.Widget;
    m_rezeptPages.clear();
    m_vertragPages.clear();
    for (TClientDataSet* list :
         {&ClientDataSet_Kunde_Rezepte_aktiv, &ClientDataSet_Kunde_Rezepte_fertig,
          &ClientDataSet_Kunde_Vertraege_Aktuell, &ClientDataSet_Kunde_Vertraege_Alt}) {
        // The scroll handler of the current contracts refers to this frame and its details view.
        // Cleared here, it cannot run on parts that are already gone.
        list->AfterScroll = nullptr;
        list->AfterOpen = nullptr;
        list->OnCalcFields = nullptr;
    }
    // Pages closed but not yet freed.
    for (QWidget* parked : DummyPCPanelCtrl->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (parked->property(closedPageProperty).toBool())
            delete parked;
    DetachDataControls(TabSheet_Kunde_Rezepte);
    DetachDataControls(TabSheet_Kunde_Vertraege);
}

void TFRAME_Kundenstammdaten_OstraDevCtrl::CloseRezeptPage(TKundeRezeptPage& Page)
{
    // A page with a tab is closed through the normal action, which works on the current tab; hence
    // it is selected first. The question about unsaved data then appears with the page in view.
    const int tab = tabOfPage(TabSet_Rezepte, Page.PageWidget());
    if (tab < 0) {
        // Not one of the record's tabs (shown on its own): it only has to go.
        m_rezeptPages.removeIf([&Page](const TRezeptPageEntry& entry) { return entry.Page == &Page; });
        parkClosedPage(Page.PageWidget(), DummyPCPanelCtrl);
        return;
    }
    TabSet_Rezepte->setCurrentIndex(tab);
    Action_CloseActiveRezeptExecute();
}

// Closes the current prescription tab. If the user wants to save and the save fails, the page
// stays open. Choosing no discards the changes, and Abort also stops whatever code asked for the
// closing.
void TFRAME_Kundenstammdaten_OstraDevCtrl::Action_CloseActiveRezeptExecute()
{
    const int index = TabSet_Rezepte->currentIndex();
    TKundeRezeptPage* page = RezeptPageOfTab(index);
    if (!page)
        return;
    // Every page with something unsaved asks, whatever its form and wherever the change is.
    if (page->HasPendingChanges()) {
        switch (MessageDlg(QStringLiteral("Änderung der Rezeptdaten Speichern?"), mtConfirmation,
                           mbYes | mbNo | mbAbort)) {
        case mrYes:
            if (!page->Save_Rezept())
                return;
            break;
        case mrNo:
            break;
        default:
            Abort();
        }
    }
    removeRezeptPage(index);
    const int count = TabSet_Rezepte->count();
    // The tab that moves up takes over. Closing tab 2 of tabs 0 to 3 leaves count 3 and min(2, 2)
    // = 2; closing tab 3 gives min(3, 2) = 2, the new last one. With one page left it is tab 1,
    // and with none min(1, 0) = 0, the overview.
    const int next = count == 2 ? 1 : std::min(index, count - 1);
    // Called by hand, with the signals blocked below, so the handler runs exactly once. The bar
    // may already stand on this tab after the removal and would then send no signal.
    TabSet_RezepteChange(next);
    const QSignalBlocker blocker(TabSet_Rezepte);
    TabSet_Rezepte->setCurrentIndex(next);
}

// --- opening with the customer ---

bool TFRAME_Kundenstammdaten_OstraDevCtrl::openLeistung(const QString& Kunden_ID, const QString& Leistung_ID)
{
    // The key is checked: ten characters.
    const QChar first = Leistung_ID.at(0);
    const QChar second = Leistung_ID.at(1);
    // The first two letters of the key say what it is: RR, FR, PR and ER are prescriptions of kind
    // 1, 2, 3 and 5, and VG is a contract. PG, for example, is refused. A key with any other first
    // letter opens nothing and returns true.
    if (QStringLiteral("RFPE").contains(first)) {
        if (second != QLatin1Char('R'))
            return false;
        const int kind = first == QLatin1Char('R')   ? 1
                         : first == QLatin1Char('F') ? 2
                         : first == QLatin1Char('P') ? 3
                                                     : 5;
        // The list is loaded as well, so that the overview behind the page is filled when the
        // customer is opened straight at a prescription.
        Load_KundeRezepte(Kunden_ID);
        int formVersion = 0;
        // The form version decides on the page only for kinds 1 and 2, so it is not fetched for
        // the others. If the row is not found it stays 0, which is none of the known versions of
        // these kinds.
        if ((kind == 1 || kind == 2) && DM) {
            std::unique_ptr<TADOQuery> status = DM->CreateStatusQuery();
            SetQueryLines(*status, {QStringLiteral("SELECT FormVersion FROM tab_rezepte WHERE Rezept_ID=") +
                                    sqlfString(Leistung_ID, true) + QStringLiteral(" AND StandortID=") +
                                    QString::number(ActiveStandortOr1())});
            status->Open();
            if (!status->IsEmpty())
                formVersion = status->Fields(0).AsInteger();
        }
        TKundeRezeptPage* page = nullptr;
        return Load_RezeptFrame(Kunden_ID, Leistung_ID, formVersion, page, kind);
    }
    if (first == QLatin1Char('V')) {
        if (second != QLatin1Char('G'))
            return false;
        Load_KundeVertraege(Kunden_ID);
        TKundeVertragPage* page = nullptr;
        return Load_VertragFrame(Kunden_ID, Leistung_ID, page);
    }
    return true;
}

// --- lists ---

bool TFRAME_Kundenstammdaten_OstraDevCtrl::Load_KundeRezepte(const QString& Kunden_ID)
{
    // Reads finished and unfinished prescriptions in one go and splits them by istFertig. Returns
    // false if the query did not open; the lists then keep their former rows.
    TADOQuery& q = *ADOQuery_Kunde_Rezepte_alle;
    SetQueryLines(
        q, {QStringLiteral("SELECT istFertig,Rezept_ID, Kunden_ID, RezeptArtID, GueltigAb, GueltigBis, "
                           "IF(AbgebrochenAm IS NULL,0,1) AG, StandortID AS Standort_ID, Ausstellungsdatum"),
            QStringLiteral(",CAST(FormVersion AS SIGNED) FormVersion"),
            QStringLiteral("FROM tab_rezepte WHERE ") +
                KundeStandortWhereSQL(Kunden_ID, ActiveStandortOr1(), true)});
    q.Open();
    const bool opened = q.Active();
    if (opened) {
        reopenFiltered(ClientDataSet_Kunde_Rezepte_aktiv, QStringLiteral("istFertig=0"));
        reopenFiltered(ClientDataSet_Kunde_Rezepte_fertig, QStringLiteral("istFertig=1"));
    }
    // Closed because both lists have their own copy by now. The next loading opens the query
    // again.
    q.Close();
    return opened;
}

bool TFRAME_Kundenstammdaten_OstraDevCtrl::Load_KundeVertraege(const QString& Kunden_ID)
{
    ProcessPendingMessages();
    TADOQuery& q = *ADOQuery_Kunde_Vertraege;
    // The contract's own model name has priority over the one in the model table. The LEFT JOINs
    // keep a contract in the list if its model, employee or kind is missing; the columns concerned
    // are then empty.
    SetQueryLines(q, {QStringLiteral("SELECT StandortID, StandortID AS Standort_ID,Rezept_ID,istFertig"),
                      QStringLiteral(",FertigDatum"), QStringLiteral(",r.GueltigAb"),
                      QStringLiteral(",r.GueltigBis"),
                      QStringLiteral(",COALESCE(r.Modellname,vm.Modellname) Modellname"),
                      QStringLiteral(",Vertragsabschluss"),
                      QStringLiteral(",") + NameSQL({QStringLiteral("Name_2"), QStringLiteral("Name_1")}) +
                          QStringLiteral(" Mitarbeiter"),
                      QStringLiteral(",RezeptArt Vertragsart"), QStringLiteral(",r.RezeptArtID"),
                      QStringLiteral(",r.Kunden_ID"), QStringLiteral("FROM tab_vertraege r"),
                      QStringLiteral("LEFT JOIN tab_vertragsmodelle vm USING(VM_ID)"),
                      QStringLiteral("LEFT JOIN tab_mitarbeiter m ON(r.Erfass_ID=m.Mitarbeiter_ID)"),
                      QStringLiteral("LEFT JOIN tab_rezeptarten ra ON (ra.RezeptArtID = r.RezeptArtID)"),
                      QStringLiteral("WHERE r.StandortID=") + QString::number(ActiveStandortOr1()) +
                          QStringLiteral(" AND Kunden_ID=") + sqlfString(Kunden_ID, true),
                      QStringLiteral("ORDER BY Modellname,Rezept_ID")});
    bool opened = false;
    try {
        q.Open();
        opened = q.Active();
        if (opened) {
            // States 0 and 2 both belong to the current contracts and 1 to the ended ones. A
            // contract with some other state would appear in neither list.
            reopenFiltered(ClientDataSet_Kunde_Vertraege_Aktuell,
                           QStringLiteral("istFertig=0 OR istFertig=2"));
            reopenFiltered(ClientDataSet_Kunde_Vertraege_Alt, QStringLiteral("istFertig=1"));
            ClientDataSet_Kunde_Vertraege_Alt.First();
        }
    } catch (...) {
        // The query is closed on an error too, so a failed load does not leave it open; the error
        // itself goes on to the caller.
        q.Close();
        throw;
    }
    q.Close();
    return opened;
}

void TFRAME_Kundenstammdaten_OstraDevCtrl::Action_Load_Kunde_RezeptExecute()
{
    // Opens the current row of the active list, so code that wants a certain prescription must
    // first move the list to it, as the duplication does.
    const TClientDataSet& list = ClientDataSet_Kunde_Rezepte_aktiv;
    if (!hasCurrentRow(list))
        return;
    TKundeRezeptPage* page = nullptr;
    Load_RezeptFrame(text(list, "Kunden_ID"), text(list, "Rezept_ID"),
                     list.FieldByName(QStringLiteral("FormVersion")).AsInteger(), page,
                     list.FieldByName(QStringLiteral("RezeptArtID")).AsInteger());
}

// The number of a contract is in the column Rezept_ID, here as in tab_vertraege, although the page
// takes it as Vertrag_ID.
void TFRAME_Kundenstammdaten_OstraDevCtrl::Action_Load_Kunde_VertragExecute()
{
    const TClientDataSet& list = ClientDataSet_Kunde_Vertraege_Aktuell;
    if (!hasCurrentRow(list))
        return;
    TKundeVertragPage* page = nullptr;
    Load_VertragFrame(text(list, "Kunden_ID"), text(list, "Rezept_ID"), page);
}

// --- saving and cancelling with the record ---

bool TFRAME_Kundenstammdaten_OstraDevCtrl::Save_AllRezepte()
{
    // A tab without a page object counts as saved, so it does not hold up the rest. The first page
    // that refuses is shown, and the false result lets the caller stop saving the record.
    return saveTabs(*this, TabSet_Rezepte, TabSheet_Kunde_Rezepte, [this](int Index) {
        TKundeRezeptPage* page = RezeptPageOfTab(Index);
        return !page || page->Save_Rezept();
    });
}

bool TFRAME_Kundenstammdaten_OstraDevCtrl::Save_AllVertraege()
{
    return saveTabs(*this, TabSet_Vertraege, TabSheet_Kunde_Vertraege, [this](int Index) {
        TKundeVertragPage* page = VertragPageOfTab(Index);
        return !page || page->Save_Vertrag();
    });
}

void TFRAME_Kundenstammdaten_OstraDevCtrl::Cancel_AllRezepte()
{
    // Works on the copied list and in tab order; pages stay open, only their changes are dropped.
    for (TKundeRezeptPage* page : RezeptPages())
        page->Cancel_Rezept();
}

void TFRAME_Kundenstammdaten_OstraDevCtrl::Cancel_AllVertraege()
{
    for (TKundeVertragPage* page : VertragPages())
        page->Cancel_Vertrag();
}

// --- actions ---

void TFRAME_Kundenstammdaten_OstraDevCtrl::Action_Neu_RezeptExecute()
{
    // Runs from the new-prescription dialog to the open page: the customer must be stored, the
    // dialog creates the prescription, the list is reloaded and the page opened. Default values
    // and insurer data are filled in last.
    CheckKundeGespeichert();
    if (!ADOQuery_Kunde_Stammdaten->Active())
        return;
    std::unique_ptr<TNeuesRezeptDialog> dialog = CreateNeuesRezeptDialog(this);
    if (!dialog) {
        ShowNochNichtVerfuegbar(Action_Neu_Rezept->text());
        return;
    }
    const QString kunde = GetKunden_ID();
    dialog->SetKunde(GetKundeName(), GetKundeAnschrift());
    dialog->AddNewRezept(kunde, QString::number(ActiveStandortOr1()));
    if (dialog->ShowModal() != mrOk || dialog->NewRezeptID().isEmpty())
        return;
    const QString id = dialog->NewRezeptID();
    // The dialog is freed before the page is opened; its new id has to be copied out first.
    dialog.reset();
    KundeStatus.HatRezept = true;
    FKundenTabs |= kftAnamnese | kftRezepte;
    SetKundenTabsVisible(TabSheet_Kunde_Rezepte);
    Load_KundeRezepte(kunde);
    TClientDataSet& list = ClientDataSet_Kunde_Rezepte_aktiv;
    TKundeRezeptPage* page = nullptr;
    // The row in the list supplies form version and kind, which the dialog does not give here. If
    // the new prescription is not among the active ones, no page is opened and the defaults below
    // are skipped.
    if (LocateByFields(&list, {QStringLiteral("Rezept_ID")}, {id}))
        Load_RezeptFrame(kunde, id, list.FieldByName(QStringLiteral("FormVersion")).AsInteger(), page,
                         list.FieldByName(QStringLiteral("RezeptArtID")).AsInteger());
    if (!page)
        return;
    ShowAndFocusControl(page->PageWidget(), this);
    QString cls;
    for (const TRezeptPageEntry& entry : std::as_const(m_rezeptPages))
        if (entry.Page == page)
            cls = entry.ClassName;
    // The defaults and the insurer data are the page's own start, no change of the user's.
    page->OnInternalChangeData = true;
    try {
        // Refused, the page keeps what is not stored in edit, for the page's own save.
        TConnection* c = DMConnection();
        // The page class named here gets no defaults from this place and counts as done. For the
        // others the insurer data follow only if the defaults were stored, since a refused save
        // leaves the page in edit.
        const bool defaults =
            cls == QLatin1String("TFRAME_Rezept_REHA_FUNKTION_2011") ||
            InteractiveSave(c, VerordnungGesperrtText(), [&] { page->SetDefaultRezeptData(); });
        if (defaults && SetKassendatenInRezept(page->ADOQuery_Rezept(), true))
            InteractiveSave(c, VerordnungGesperrtText(), [&] { page->ADOQuery_Rezept()->Post(); });
    } catch (...) {
        // The flag is lowered on both ways out. Left up, it would make later changes by the user
        // pass as the page's own.
        page->OnInternalChangeData = false;
        throw;
    }
    page->OnInternalChangeData = false;
}

void TFRAME_Kundenstammdaten_OstraDevCtrl::Action_Neu_VertragExecute()
{
    CheckKundeGespeichert();
    if (!ADOQuery_Kunde_Stammdaten->Active())
        return;
    const QString kunde = GetKunden_ID();
    // An empty id means that no contract was made, so the sheets and lists stay as they are.
    const QString id = NeuenVertragErfassen(kunde, ActiveStandortOr1(), GetKundeName(), GetKundeAnschrift());
    if (id.isEmpty())
        return;
    KundeStatus.HatVertrag = true;
    FKundenTabs |= kftVertraege;
    SetKundenTabsVisible(TabSheet_Kunde_Vertraege);
    Load_KundeVertraege(kunde);
    TKundeVertragPage* page = nullptr;
    Load_VertragFrame(kunde, id, page);
}

// Links the prescription to the active card by its KVK_ID and leaves it in edit; the caller has to
// post or save it. False means nothing was changed: no card, a card not stored yet, or a question
// answered with no.
bool TFRAME_Kundenstammdaten_OstraDevCtrl::SetKassendatenInRezept(TDataSet* DataSet, bool Ask)
{
    if (!DataSet || !HasKVKDaten() || !DataSet->Active())
        return false;
    TClientDataSet& card = ClientDataSet_Kunde_KVKDaten;
    // A card read or typed but not yet stored has no row a prescription could refer to.
    if (card.State() != dsBrowse || card.ChangeCount() > 0) {
        MessageDlg(QStringLiteral("Sie müssen die Daten erst speichern!"), mtInformation, mbOK);
        return false;
    }
    const QString kasse = text(card, "Kassenname");
    const QString kkNummer = text(card, "KK_Nummer");
    const QString kvkID = text(card, "KVK_ID");
    if (Ask && MessageDlg(QStringLiteral("Sollen die Krankenkassendaten:\n\rKasse: ") + kasse +
                              QStringLiteral("\n\rKassennummer: ") + kkNummer +
                              QStringLiteral("\n\rin das Rezept übernommen werden?"),
                          mtConfirmation, mbYes | mbNo) != mrYes)
        return false;
    // A prescription already in edit or insert stays in that state and keeps its other pending
    // values.
    if (DataSet->State() == dsBrowse)
        DataSet->Edit();
    // The insurer number of the prescription is looked up through its card row.
    DataSet->FieldByName(QStringLiteral("KVK_ID")).SetAsString(kvkID);
    DataSet->UpdateRecord();
    return true;
}

// Applies the stored card to the open prescription without asking, since the user chose the
// command. SetKassendatenInRezept refuses if there is no card or it is not saved, and then nothing
// is written.
void TFRAME_Kundenstammdaten_OstraDevCtrl::Action_SetKassenNummerActiveRezeptExecute()
{
    TKundeRezeptPage* page = RezeptPageOfTab(TabSet_Rezepte->currentIndex());
    if (!page)
        return;
    // A corrected prescription keeps its insurer data.
    const TADOQuery* rezept = page->ADOQuery_Rezept();
    if (const TField* korrigiert = rezept ? rezept->FindField(QStringLiteral("korrigiert")) : nullptr;
        korrigiert && rezept->Active() && korrigiert->AsInteger() == 1)
        return;
    // The page's own save writes it: its checks apply, and a prescription finished meanwhile at
    // another workstation is refused as any change of it.
    if (SetKassendatenInRezept(page->ADOQuery_Rezept(), false))
        page->Save_Rezept();
}

// Puts a finished prescription back to unfinished and drops its finishing date. True means that
// exactly one row was changed; an unknown id gives false.
bool TFRAME_Kundenstammdaten_OstraDevCtrl::ResetRezeptFertig(const QString& Rezept_ID, int RezeptArtID)
{
    if (Rezept_ID.size() != 10 ||
        (RezeptArtID != 1 && RezeptArtID != 2 && RezeptArtID != 3 && RezeptArtID != 5))
        return false;
    // Kinds 1 and 2 are reset in tab_rezepte, kinds 3 and 5 in tab_rezepte_pt. The check above has
    // ruled out other kinds, so kind 4 does not reach this choice.
    const QString table = RezeptArtID <= 2 ? QStringLiteral("tab_rezepte") : QStringLiteral("tab_rezepte_pt");
    const QString sql = QStringLiteral("UPDATE ") + table +
                        QStringLiteral(" SET istFertig=0,FertigDatum=NULL") +
                        QStringLiteral(" WHERE Rezept_ID=") + sqlfString(Rezept_ID, true) +
                        QStringLiteral(" AND StandortID=") + QString::number(ActiveStandortOr1());
    if (OnStatement)
        OnStatement(sql);
    int rows = 0;
    // A refused save ends in Abort and not in false, so the caller does not show its own error
    // message on top.
    if (!InteractiveSave(DMConnection(), VerordnungGesperrtText(), [&] { rows = ExecSQLAffected(sql); }))
        Abort();
    return rows == 1;
}

void TFRAME_Kundenstammdaten_OstraDevCtrl::Action_VO_ReaktivierenExecute()
{
    if (!ConfirmByCode(QStringLiteral("Fertigstatus zurücksetzen"),
                       QStringLiteral("Um den Fertigstatus zurückzusetzen")))
        return;
    const TClientDataSet& list = ClientDataSet_Kunde_Rezepte_fertig;
    const bool row = hasCurrentRow(list);
    // Without a current row an empty id and kind 0 are passed. ResetRezeptFertig rejects them
    // because the length is 0 and not 10, so the user gets the error message and no statement is
    // run.
    if (ResetRezeptFertig(row ? text(list, "Rezept_ID") : QString(),
                          row ? list.FieldByName(QStringLiteral("RezeptArtID")).AsInteger() : 0))
        Load_KundeRezepte(GetKunden_ID());
    else
        MessageDlg(QStringLiteral("Das Rezept konnte nicht zurückgesetzt werden!"), mtError, mbOK);
}

void TFRAME_Kundenstammdaten_OstraDevCtrl::Action_Rezept_DuplikationExecute()
{
    const TClientDataSet& list = ClientDataSet_Kunde_Rezepte_aktiv;
    if (!hasCurrentRow(*ADOQuery_Kunde_Stammdaten) || !hasCurrentRow(list))
        return;
    // The duplication is a function installed from elsewhere and may be empty; calling it
    // unchecked would throw.
    if (!RezeptDuplikation().Duplicate) {
        ShowNochNichtVerfuegbar(Action_Rezept_Duplikation->text());
        return;
    }
    const QString id = RezeptDuplikation().Duplicate(
        this, text(list, "Rezept_ID"), list.FieldByName(QStringLiteral("Standort_ID")).AsInteger(),
        NameText({KundeName_2(), KundeName_1()}));
    if (id.isEmpty())
        return;
    Load_KundeRezepte(GetKunden_ID());
    // The action opens the list's current row, so the list must stand on the copy before it is
    // triggered. If the copy is not in the list, nothing is opened.
    if (LocateByFields(&ClientDataSet_Kunde_Rezepte_aktiv, {QStringLiteral("Rezept_ID")}, {id}))
        Action_Load_Kunde_Rezept->trigger();
}

void TFRAME_Kundenstammdaten_OstraDevCtrl::Action_Vertrag_Alt_Laufzeit_EditExecute()
{
    const TClientDataSet& list = ClientDataSet_Kunde_Vertraege_Alt;
    if (!hasCurrentRow(*ADOQuery_Kunde_Stammdaten) || !hasCurrentRow(list))
        return;
    // The list is reloaded only after a change, since a new term has to show in the dates.
    if (EditVertragLaufzeit(text(list, "Rezept_ID"),
                            list.FieldByName(QStringLiteral("StandortID")).AsInteger(),
                            Action_Vertrag_Alt_Laufzeit_Edit->text()))
        Load_KundeVertraege(GetKunden_ID());
}

void TFRAME_Kundenstammdaten_OstraDevCtrl::DeleteVertrag(TClientDataSet* List)
{
    // Nothing to delete in a closed or empty list.
    if (!List || !hasCurrentRow(*List) || !DM)
        return;
    // The keys are copied now because the list is loaded again at the end and its current row may
    // then be another one.
    const QString id = text(*List, "Rezept_ID");
    const QString kunde = text(*List, "Kunden_ID");
    const int standort = List->FieldByName(QStringLiteral("StandortID")).AsInteger();
    // The text is used twice: here as a plain count before the user is asked, and with FOR UPDATE
    // in noInvoices while the contract is being deleted.
    const QString count =
        QStringLiteral("SELECT COUNT(*) c FROM tab_vertraege_rechnungen WHERE Standort_ID=") +
        QString::number(standort) + QStringLiteral(" AND Vertrag_ID=") + sqlfString(id, true);
    const QString refusal =
        QStringLiteral("Zu diesem Vertrag wurden schon Rechnungen generiert, löschen daher nicht erlaubt!");
    {
        std::unique_ptr<TADOQuery> status = DM->CreateStatusQuery();
        SetQueryLines(*status, {count});
        status->Open();
        if (status->Fields(0).AsInteger() > 0) {
            MessageDlg(refusal, mtWarning, mbOK);
            return;
        }
    }
    const TOstraBenutzerClass* user = LoggedInUser();
    const bool right = user && (user->IstAdmin() || user->Loeschrechte.Vertraege);
    // An invoice made at another workstation while the user confirmed still keeps the contract.
    bool invoiced = false;
    // Handed to DeleteContract, which gets the final say from it on its own connection. The flag
    // lets the code afterwards tell a refusal because of an invoice from other reasons, so the
    // message appears only where it fits.
    const auto noInvoices = [&](TConnection& connection) {
        invoiced = connection.SelectValue(count + QStringLiteral(" FOR UPDATE")).toInt() > 0;
        return !invoiced;
    };
    if (!DeleteContract(*DMConnection(), id, standort, right, noInvoices)) {
        if (invoiced)
            MessageDlg(refusal, mtWarning, mbOK);
        return;
    }
    // A page of the deleted contract would write it again.
    for (const TVertragPageEntry& entry : std::as_const(m_vertragPages))
        if (entry.Widget->objectName() == QStringLiteral("VertragFrame_") + id) {
            // The loop must end right after this call, because it removes the entry from the very
            // list being walked through.
            removeVertragPage(entry.Widget);
            break;
        }
    Load_KundeVertraege(kunde);
}

// --- context menus ---

void TFRAME_Kundenstammdaten_OstraDevCtrl::PopupMenu_Frame_ContextPopup()
{
    // Sets the actions when the menu opens, from the sheet, the tab and the focus at that moment.
    // A prescription page is in view if its sheet is in front and both panel and tab are beyond
    // the overview.
    const bool rezeptPage = PageControl_Kunde->currentWidget() == TabSheet_Kunde_Rezepte &&
                            OstraDevPanelControl_Rezepte->ActiveIndex() > 0 &&
                            TabSet_Rezepte->currentIndex() >= 1;
    Action_SetKassenNummerActiveRezept->setEnabled(rezeptPage);
    Action_CloseActiveRezept->setEnabled(rezeptPage);
    // The duplication works on the current row of the active list, so it is offered only while
    // that grid has the focus.
    Action_Rezept_Duplikation->setEnabled(focused(OstraDevDbGrid_Rezepte_Aktuell));
    if (const TOstraBenutzerClass* user = LoggedInUser(); user && user->IstAdmin())
        Action_VO_Reaktivieren->setEnabled(ClientDataSet_Kunde_Rezepte_fertig.Active() &&
                                           focused(OstraDevDbGrid_Rezepte_Alt) &&
                                           ClientDataSet_Kunde_Rezepte_fertig.RecordCount() >= 1);
    // Comes after the general rule above and overrides it: a corrected prescription must keep its
    // insurer data. The action itself tests the same again.
    if (TKundeRezeptPage* page = GetActiveRezeptFrame()) {
        const TADOQuery* rezept = page->ADOQuery_Rezept();
        const TField* korrigiert =
            rezept && rezept->Active() ? rezept->FindField(QStringLiteral("korrigiert")) : nullptr;
        if (korrigiert && korrigiert->AsInteger() == 1)
            Action_SetKassenNummerActiveRezept->setEnabled(false);
    }
    KurseDokumenteContextPopup();
}

void TFRAME_Kundenstammdaten_OstraDevCtrl::PopupMenu_Vertraege_AltPopup()
{
    // Allowed for an administrator, with the term dialog installed and a row to work on; without a
    // logged-in user it stays disabled.
    const TOstraBenutzerClass* user = LoggedInUser();
    Action_Vertrag_Alt_Laufzeit_Edit->setEnabled(user && user->IstAdmin() && IsVertragLaufzeitAvailable() &&
                                                 hasCurrentRow(ClientDataSet_Kunde_Vertraege_Alt));
}

// --- printing ---

void TFRAME_Kundenstammdaten_OstraDevCtrl::AddRezeptReportDataSets()
{
    // Hands the current prescription to the report under a name that depends on its kind. Kinds 1
    // and 2 also bring their visit history; other kinds go out under the name for occupational and
    // physical therapy. On the overview tab nothing is added.
    const int tab = TabSet_Rezepte->currentIndex();
    TKundeRezeptPage* page = RezeptPageOfTab(tab);
    if (!page)
        return;
    int kind = 0;
    for (const TRezeptPageEntry& entry : std::as_const(m_rezeptPages))
        if (entry.Page == page)
            kind = entry.Kind;
    TADOQuery* rezept = page->ADOQuery_Rezept();
    if (kind == 1 || kind == 2) {
        AddReportDataSet(QStringLiteral("RezeptdatenRehaFunktion"), rezept);
        TDataSet* verlauf = page->ClientDataSet_Rezeptverlauf();
        // The history may not have been opened on the page yet, so it is loaded here for printing.
        // A history already open is used as it stands.
        if (verlauf && !verlauf->Active() && rezept && hasCurrentRow(*rezept))
            page->Load_Rezeptverlauf(rezept->FieldByName(QStringLiteral("StandortID")).AsInteger(),
                                     text(*rezept, "Rezept_ID"));
        AddReportDataSet(QStringLiteral("Besuchsverlauf"), verlauf);
    } else {
        AddReportDataSet(QStringLiteral("RezeptdatenErgoPhysio"), rezept);
    }
}

void TFRAME_Kundenstammdaten_OstraDevCtrl::AddVertragReportDataSets()
{
    // Three datasets of the contract in the current tab go to the report: the contract, its
    // services and its costs. The names are what a report refers to, so changing one here would
    // break the link.
    TKundeVertragPage* page = VertragPageOfTab(TabSet_Vertraege->currentIndex());
    if (!page)
        return;
    AddReportDataSet(QStringLiteral("Vertragsdaten"), page->VertragDataSet());
    AddReportDataSet(QStringLiteral("Vertragsleistungen"), page->LeistungenDataSet());
    AddReportDataSet(QStringLiteral("Vertragskosten"), page->KostenDataSet());
}
