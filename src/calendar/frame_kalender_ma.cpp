/*
 * Shows the appointments of the ticked calendars in a planner and a searchable list, and lets the
 * user create, edit, move and delete them. Ticking a calendar, picking a date or view and
 * searching all end in ReloadTermine, which empties the planner and refills it from the list
 * query, so boxes and rows come from one result. A change to an existing appointment locks the
 * record, applies a TTerminDb plan and gives the lock back. The calendar tree of the main window
 * is shared between frames of several locations; takeTree and releaseTree settle which frame
 * serves it.
 */
#include "calendar/frame_kalender_ma.h"

#include "calendar/form_dlg_termin.h"
#include "calendar/form_kalender_edit.h"
#include "calendar/kalendertree.h"
#include "calendar/termindb.h"
#include "calendar/terminserie.h"
#include "components/calendar/ostradevmonthcalendar.h"
#include "components/classregistry.h"
#include "components/grid/ostradevdbgrid.h"
#include "components/panels/ostradevchevronpanel.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "components/scheduler/ostradevscheduler.h"
#include "components/scheduler/ostradevschedulerdialogs.h"
#include "core/data/datasethelpers.h"
#include "core/data/dm.h"
#include "core/data/functions_global.h"
#include "core/data/lockconflict.h"
#include "core/data/ostrabenutzerclass.h"
#include "core/data/ostrahelperclass.h"
#include "core/data/sqlhelpers.h"
#include "core/mainwindow/form_hf.h"
#include "core/mainwindow/ostradevframemanager.h"
#include "platform/adoquery.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QRadioButton>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The component name by which releaseTree finds the calendar frame of the active location. If a
// frame is created under another name, the tree is not handed on to it.
const QString FrameName = QStringLiteral("FRAME_Termine_MA");

// The frame that works in the main window's workplace tree.
QPointer<TFRAME_Kalender_MA> g_treeHolder;

// Builds a fresh store on the shared connection for each operation. It throws when the helper or
// the connection is missing, so callers outside CallGuarded need a handler of their own, as the
// destructor has.
TTerminDb termDb()
{
    if (!OstraHelper || !DMConnection())
        throw Exception(QStringLiteral("Keine Verbindung zur Datenbank."));
    return TTerminDb(*DMConnection(), *OstraHelper, LoggedInUserID());
}

bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Gives an appointment's lock back when its edit or move ends, however it ends.
struct TTerminUnlock
{
    // A reference, so the store has to be declared before this guard and outlive it.
    TTerminDb& store;
    QString id;
    // An empty id stands for a new appointment, for which no lock was taken. Errors are swallowed
    // because an exception leaving a destructor during unwinding would end the program.
    ~TTerminUnlock()
    {
        try {
            if (!id.isEmpty())
                store.UnlockTermin(id);
        } catch (...) {
        }
    }
};

} // namespace

// Builds the widgets and wires their events but reads nothing from the database; AfterConstruction
// and ExtRefreshExecute do the loading.
TFRAME_Kalender_MA::TFRAME_Kalender_MA(QWidget* parent)
    : TFRAME_DEFAULT_FORM_OstraDevCtrl(parent),
      ADOQueryMitarbeiterKalender(std::make_unique<TADOQuery>(DMConnection())),
      ADOQueryTerminListe(std::make_unique<TADOQuery>(DMConnection()))
{
    SetFrameTitle(QStringLiteral("Mitarbeiterkalender"));
    ADOQueryMitarbeiterKalender->Name = QStringLiteral("ADOQueryMitarbeiterKalender");
    ADOQueryMitarbeiterKalender->LockType = ltReadOnly;
    ADOQueryTerminListe->Name = QStringLiteral("ADOQueryTerminListe");
    // Rows change locally after a drag or delete; the database is written by explicit statements.
    ADOQueryTerminListe->LockType = ltBatchOptimistic;
    // Lets the search in SearchTermine find "Arzt" when "arzt" is typed.
    ADOQueryTerminListe->SetFilterOptions(TFilterOption::CaseInsensitive);
    DataSource_TerminListe.SetDataSet(ADOQueryTerminListe.get());
    ToolBar_Buttons->hide();

    Action_Lade_Kalender = new QAction(QStringLiteral("Kalender laden"), this);
    Action_Lade_Kalender->setObjectName(QStringLiteral("Action_Lade_Kalender"));
    // Makes an action whose slot runs through CallGuarded, since Qt does not support exceptions
    // leaving a slot. The function is captured by value because the connection outlives this
    // constructor.
    const auto action = [this](const char* name, const QString& caption, const std::function<void()>& run) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(caption);
        connect(a, &QAction::triggered, this, [run] { CallGuarded(run); });
        return a;
    };
    Action_Neuer_Termin =
        action("Action_Neuer_Termin", QStringLiteral("Neuer Termin"), [this] { EditTermin(nullptr, false); });
    Action_Alle_Kalender = action("Action_Alle_Kalender", QStringLiteral("Alle Kalender wählen"),
                                  [this] { SetAllChecked(true); });
    Action_Kalender_Zuruecksetzen =
        action("Action_Kalender_Zuruecksetzen", QStringLiteral("Gewählte Kalender zurücksetzen"),
               [this] { SetAllChecked(false); });
    Action_Kalender_Einstellungen =
        action("Action_Kalender_Einstellungen", QStringLiteral("Kalender-Einstellungen"),
               [this] { Action_Kalender_EinstellungenExecute(); });
    ToolBar_Kalender = new QToolBar(this);
    ToolBar_Kalender->setObjectName(QStringLiteral("ToolBar_Kalender"));
    ToolBar_Kalender->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolBar_Kalender->setOrientation(Qt::Vertical);
    for (QAction* a : {Action_Neuer_Termin, Action_Alle_Kalender, Action_Kalender_Zuruecksetzen,
                       Action_Kalender_Einstellungen})
        ToolBar_Kalender->addAction(a);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    PageLayout()->addLayout(body, 1);
    // Without a main window the frame keeps its calendar tree and tool bar itself.
    m_treeHome = new QWidget(OstraDevPCPanel_Default);
    m_treeHome->setObjectName(QStringLiteral("Panel_Kalenderbaum"));
    auto* homeLayout = new QVBoxLayout(m_treeHome);
    homeLayout->setContentsMargins(0, 0, 0, 0);
    homeLayout->addWidget(ToolBar_Kalender);
    m_treeHome->setFixedWidth(220);
    // Stays hidden while the main window offers its tree; AfterConstruction shows it when there is
    // no main window. It is also where releaseTree parks the tool bar.
    m_treeHome->hide();
    body->addWidget(m_treeHome);

    auto* center = new QVBoxLayout;
    body->addLayout(center, 1);
    buildScheduler();
    center->addWidget(OstraDevScheduler_MA, 1);
    buildList();
    center->addWidget(OstraDevChevronPanel_TermineListe);
    auto* side = new QWidget(OstraDevPCPanel_Default);
    side->setObjectName(QStringLiteral("Panel_Rechts"));
    buildSidePanel(side);
    body->addWidget(side);
}

// Undoes what reaches beyond the frame: the shared tree, a lock still held for a deletion, and the
// handlers on query and grid. The tree and the lock have a try block each, so a failure in one
// does not skip the other.
TFRAME_Kalender_MA::~TFRAME_Kalender_MA()
{
    // Set first: takeTree refuses from here on, and another frame that hands the tree on passes
    // this one over.
    m_destroying = true;
    // Handed on when the frame was closed (see OnHide); while the window itself goes, nothing is
    // asked of its locations any more.
    try {
        releaseTree(false);
    } catch (...) {
    }
    // Filled when BeforeDeleteTermin allowed a deletion that AfterDeleteTermin has not finished.
    // Without this the appointment would stay locked for other users.
    try {
        if (!m_deleteLock.isEmpty())
            termDb().UnlockTermin(m_deleteLock);
    } catch (...) {
    }
    // The grid is a child widget and is destroyed after the members of this class, so it has to
    // let go of the data source while that still exists.
    OstraDevDbGrid_TerminListe->SetDataSource(nullptr);
    // Both handlers are dropped so that closing the query during destruction cannot call back into
    // a half-destroyed frame.
    ADOQueryTerminListe->AfterScroll = nullptr;
    ADOQueryTerminListe->OnFilterRecord = nullptr;
}

// Creates the planner and connects its events to the methods below. The planner only reports what
// the user did; rights, locks and database writes are handled in this class.
void TFRAME_Kalender_MA::buildScheduler()
{
    auto* s = new TOstraDevScheduler(OstraDevPCPanel_Default);
    OstraDevScheduler_MA = s;
    s->setObjectName(QStringLiteral("OstraDevScheduler_MA"));
    s->SetShowTitle(false);
    s->SetShowPopupMenu(false);
    s->DaysBarClick = false;
    s->AutoFocused = false;
    s->HintVisible = true;
    s->setMinimumSize(300, 200);
    // The page's caption shows what the hidden title would: the days of the view.
    s->SetDisplayControl(new TKalenderCaption(this));
    // A double click on the empty planner passes true, so EditTermin takes the times from the
    // planner's own selection. The menu entry for a new appointment passes false and starts from
    // the current time.
    s->OnDataFromDblClick = [this](QObject*) { CallGuarded([this] { EditTermin(nullptr, true); }); };
    // The two delete handlers form one operation: the first asks, takes the lock and stores
    // FSerieTempData, the second writes the deletion and gives the lock back.
    s->OnBeforeDeleteTermin = [this](TOstraDevSchedulerItem* item) { return BeforeDeleteTermin(item); };
    s->OnAfterDeleteTermin = [this](const QString& id) { AfterDeleteTermin(id); };
    const auto editBox = [this](TOstraDevSchedulerItem* item) {
        CallGuarded([this, item] {
            if (!HasTerminRight(trmBearbeiten, &item->TerminData())) {
                ShowMessage(QStringLiteral("Keine Rechte zum Bearbeiten des Termins!"));
                return;
            }
            EditTermin(item, false);
        });
    };
    s->OnTerminDblClick = editBox;
    s->OnPopupMenuTerminEdit = editBox;
    s->OnPopupMenuTerminAdd = [this](QObject*) { CallGuarded([this] { EditTermin(nullptr, false); }); };
    // A normal return lets the drag or resize begin, so a refusal is signalled by Abort. The
    // handler is not wrapped in CallGuarded, so that the abort reaches the planner.
    const auto beforeMove = [this](TOstraDevSchedulerItem* item) {
        if (!HasTerminRight(trmBearbeiten, &item->TerminData())) {
            ShowMessage(QStringLiteral("Keine Rechte zum Bearbeiten des Termins!"));
            Abort();
        }
        // Also a record this user holds elsewhere is not free.
        if (termDb().CheckLock(item->TerminData().Termin_ID) != ssFrei)
            Abort();
    };
    s->OnTerminBeforeDrag = beforeMove;
    s->OnTerminBeforeResize = beforeMove;
    // When this runs, the item already carries its new date and times; SaveMovedTermin writes them
    // or reloads the old ones.
    const auto afterMove = [this](TOstraDevSchedulerItem* item) {
        CallGuarded([this, item] { SaveMovedTermin(item); });
    };
    s->OnTerminAfterDrag = afterMove;
    s->OnTerminAfterResize = afterMove;
    s->OnSelectTerminID = [this](TOstraDevSchedulerItem* item) { boxToListRow(item); };
}

// Builds the collapsible list with search field, grid and context menu. List and planner are kept
// on the same appointment in both directions: AfterScroll leads to listRowToBox, and the planner's
// OnSelectTerminID leads to boxToListRow.
void TFRAME_Kalender_MA::buildList()
{
    auto* panel = new TOstraDevChevronPanel(OstraDevPCPanel_Default);
    OstraDevChevronPanel_TermineListe = panel;
    panel->setObjectName(QStringLiteral("OstraDevChevronPanel_TermineListe"));
    panel->SetCaption(QStringLiteral("Termine-Übersicht (0)"));
    panel->SetExpandHeight(240);
    auto* layout = new QVBoxLayout(panel);
    auto* search = new QHBoxLayout;
    search->addWidget(new QLabel(QStringLiteral("Suchen:"), panel));
    Edit_TermineSearch = new QLineEdit(panel);
    Edit_TermineSearch->setObjectName(QStringLiteral("Edit_TermineSearch"));
    // The event filter drops typed wildcard and quote characters before they reach the search
    // text.
    Edit_TermineSearch->installEventFilter(this);
    search->addWidget(Edit_TermineSearch, 1);
    layout->addLayout(search);
    // Each change of the text sets the filter anew and reloads the planner too, so typing four
    // letters causes four reloads.
    connect(Edit_TermineSearch, &QLineEdit::textChanged, this,
            [this] { CallGuarded([this] { SearchTermine(); }); });

    auto* grid = new TOstraDevDbGrid(panel);
    OstraDevDbGrid_TerminListe = grid;
    grid->setObjectName(QStringLiteral("OstraDevDbGrid_TerminListe"));
    grid->SetOptions(grid->Options() | dgRowSelect);
    grid->SetReadOnly(true);
    grid->Columns().Add(QStringLiteral("Farbe"), QStringLiteral(" "), 16);
    grid->Columns().Add(QStringLiteral("Datum"), QStringLiteral("Datum"), 80);
    grid->Columns().Add(QStringLiteral("Zeit_Start"), QStringLiteral("Beginn"), 50);
    grid->Columns().Add(QStringLiteral("Zeit_Ende"), QStringLiteral("Ende"), 50);
    grid->Columns().Add(QStringLiteral("Titel"), QStringLiteral("Kalender"), 110);
    grid->Columns()
        .Add(QStringLiteral("Bezeichnung"), QStringLiteral("Bezeichnung"), 200)
        ->SetAutoWidth(true);
    grid->Columns().Add(QStringLiteral("Mitarbeiter"), QStringLiteral("Mitarbeiter"), 140);
    DrawKalenderFarben(grid);
    grid->OnCellsDblClick = [this](TOstraDevDbGrid*) { CallGuarded([this] { listEdit(); }); };
    // Gives the grid its Enter key for editing and its Delete key for deleting, handled in
    // eventFilter.
    grid->installEventFilter(this);
    grid->DoLoaded();
    grid->SetDataSource(&DataSource_TerminListe);
    layout->addWidget(grid, 1);

    PopupMenu_TerminListe = new QMenu(this);
    PopupMenu_TerminListe->setObjectName(QStringLiteral("PopupMenu_TerminListe"));
    MenuItem_NeuerTermin = PopupMenu_TerminListe->addAction(QStringLiteral("&Neuer Termin..."));
    MenuItem_TerminBearbeiten = PopupMenu_TerminListe->addAction(QStringLiteral("Termin &bearbeiten..."));
    MenuItem_TerminLoeschen = PopupMenu_TerminListe->addAction(QStringLiteral("Termin &löschen"));
    connect(MenuItem_NeuerTermin, &QAction::triggered, this,
            [this] { CallGuarded([this] { EditTermin(nullptr, false); }); });
    connect(MenuItem_TerminBearbeiten, &QAction::triggered, this,
            [this] { CallGuarded([this] { listEdit(); }); });
    connect(MenuItem_TerminLoeschen, &QAction::triggered, this,
            [this] { CallGuarded([this] { listDelete(); }); });
    // Worked out each time the menu opens, because a reload, a search or a deletion may have
    // emptied the list since. A closed query counts as empty.
    connect(PopupMenu_TerminListe, &QMenu::aboutToShow, this, [this] {
        const bool row = ADOQueryTerminListe->Active() && !ADOQueryTerminListe->IsEmpty();
        MenuItem_TerminBearbeiten->setEnabled(row);
        MenuItem_TerminLoeschen->setEnabled(row);
    });
    // Makes Qt emit customContextMenuRequested instead of using the grid's default handling. The
    // position arrives in widget coordinates and has to be mapped for popup.
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this,
            [this, grid](const QPoint& pos) { PopupMenu_TerminListe->popup(grid->mapToGlobal(pos)); });

    ADOQueryTerminListe->AfterScroll = [this](TDataSet&) { listRowToBox(); };
    // Collapsing or expanding the panel changes the height left for the planner above it, so the
    // planner is told to check its appointments again. The test covers a call made while no
    // planner exists.
    const auto recount = [this](QObject*) {
        if (OstraDevScheduler_MA)
            OstraDevScheduler_MA->StashInfoTermineCheck();
    };
    panel->OnCollapse = recount;
    panel->OnExpand = recount;
    panel->DoLoaded();
}

// Builds the right column with month calendar, view buttons and course options. The calendar and
// the buttons lead to a reload, while choosing a site only stores its id.
void TFRAME_Kalender_MA::buildSidePanel(QWidget* side)
{
    side->setFixedWidth(190);
    auto* layout = new QVBoxLayout(side);
    layout->setContentsMargins(2, 2, 2, 2);
    OstraDevMonthCalendar_MA = new TOstraDevMonthCalendar(side);
    OstraDevMonthCalendar_MA->setObjectName(QStringLiteral("OstraDevMonthCalendar_MA"));
    // Fixes the size the calendar gave itself on creation, so the column layout cannot stretch or
    // squeeze it.
    OstraDevMonthCalendar_MA->setFixedSize(OstraDevMonthCalendar_MA->size());
    OstraDevMonthCalendar_MA->OnChange = [this](QObject*) {
        CallGuarded([this] { OstraDevMonthCalendar_MAChange(); });
    };
    layout->addWidget(OstraDevMonthCalendar_MA);

    auto* views = new QGroupBox(QStringLiteral(" Ansicht "), side);
    views->setObjectName(QStringLiteral("GroupBox_Ansicht"));
    auto* viewLayout = new QVBoxLayout(views);
    ButtonGroup_ViewMode = new QButtonGroup(this);
    ButtonGroup_ViewMode->setObjectName(QStringLiteral("ButtonGroup_ViewMode"));
    int index = 0;
    // The running index, 0 to 3, becomes the button id, and ButtonGroup_ViewModeClick casts that
    // id to TOstraDevSchedulerViewMode. The captions therefore have to stand in the order of the
    // enumeration.
    for (const char* caption : {"Tagesansicht", "Arbeitswoche", "Ganze Woche", "Monatsansicht"}) {
        auto* button = new QRadioButton(QString::fromUtf8(caption), views);
        button->setObjectName(QStringLiteral("RadioButton_ViewMode%1").arg(index));
        viewLayout->addWidget(button);
        ButtonGroup_ViewMode->addButton(button, index++);
    }
    // setChecked does not emit idClicked, so neither this preset nor the correction in
    // ButtonGroup_ViewModeClick starts a reload.
    ButtonGroup_ViewMode->button(smCompleteWeek)->setChecked(true);
    connect(ButtonGroup_ViewMode, &QButtonGroup::idClicked, this,
            [this](int id) { CallGuarded([this, id] { ButtonGroup_ViewModeClick(id); }); });
    layout->addWidget(views);

    auto* kurse = new QGroupBox(QStringLiteral(" Kurstermine "), side);
    kurse->setObjectName(QStringLiteral("GroupBox_Kurstermine"));
    auto* kursLayout = new QVBoxLayout(kurse);
    CheckBox_Kurse = new QCheckBox(QStringLiteral("anzeigen"), kurse);
    CheckBox_Kurse->setObjectName(QStringLiteral("CheckBox_Kurse"));
    kursLayout->addWidget(CheckBox_Kurse);
    Label_Standorte = new QLabel(QStringLiteral("Standorte:"), kurse);
    Label_Standorte->setObjectName(QStringLiteral("Label_Standorte"));
    kursLayout->addWidget(Label_Standorte);
    ComboBox_Standorte = new QComboBox(kurse);
    ComboBox_Standorte->setObjectName(QStringLiteral("ComboBox_Standorte"));
    kursLayout->addWidget(ComboBox_Standorte);
    // The index is -1 when nothing is selected. FStandortID then becomes -1 as well, the same
    // value as the entry for all sites.
    connect(ComboBox_Standorte, &QComboBox::currentIndexChanged, this,
            [this](int i) { FStandortID = i < 0 ? -1 : ComboBox_Standorte->itemData(i).toInt(); });
    layout->addWidget(kurse);
    layout->addStretch();
}

// Does the set-up that needs the finished frame: user, start date, own tree if required, table
// check and sites. FBenutzerID keeps the user the data belongs to, so that ExtRefreshExecute can
// notice a change of user.
void TFRAME_Kalender_MA::AfterConstruction()
{
    TFRAME_DEFAULT_FORM_OstraDevCtrl::AfterConstruction();
    FBenutzerID = KalenderBenutzer().str_MitarbeiterID;
    // OstraDateTimeNow may throw; the calendar then starts on the date of the workstation's own
    // clock.
    try {
        OstraDevMonthCalendar_MA->SetCalDate(OstraHelper ? OstraHelper->OstraDateTimeNow() : Now());
    } catch (const Exception&) {
        OstraDevMonthCalendar_MA->SetCalDate(Now());
    }
    if (!FORM_HF) {
        // A frame of its own, outside the program's window: its tree lives in the frame.
        m_ownTree = new QTreeWidget(m_treeHome);
        m_ownTree->setObjectName(QStringLiteral("TreeView_Kalender"));
        // Position 0 puts the tree above the tool bar, which the constructor placed in this layout
        // already; the stretch of 1 gives it the remaining height.
        static_cast<QVBoxLayout*>(m_treeHome->layout())->insertWidget(0, m_ownTree, 1);
        m_treeHome->show();
    }
    // This only informs the user; the frame is built further whatever the result.
    CheckTermineTables(true);
    // Makes the next ExtRefreshExecute scroll the planner to the current time once.
    GetHourAfterShow = true;
    OstraDevChevronPanel_TermineListe->Collapse();
    LoadStandorte();
    Label_Standorte->setEnabled(FShowKurstermine);
    ComboBox_Standorte->setEnabled(FShowKurstermine);
    // Comes after the creation of m_ownTree, because takeTree prefers that tree to the one in the
    // main window.
    takeTree();
}

// Returns false only when the query ran and at least one of the four tables is absent. Without a
// connection or after a failed query it returns true, so a lost connection is not reported as
// missing tables.
bool TFRAME_Kalender_MA::CheckTermineTables(bool ShowMessage)
{
    TConnection* conn = DMConnection();
    if (!conn || !conn->Connected())
        return true;
    QStringList missing;
    try {
        // DATABASE() limits the search to the current schema; tables of the same name in another
        // database on the server do not count.
        const TSqlRows rows = conn->Select(QStringLiteral(
            "SELECT table_name FROM information_schema.tables WHERE table_schema=DATABASE() AND table_name "
            "IN "
            "('tab_termine','tab_kalender_termine','tab_termine_serien','tab_termine_serienex')"));
        QStringList present;
        for (const QVariantList& row : rows.Rows)
            present << row.value(0).toString();
        // Names are compared without regard to case, because a server may store table names in a
        // different case than written here.
        for (const char* table :
             {"tab_termine", "tab_kalender_termine", "tab_termine_serien", "tab_termine_serienex"})
            if (!present.contains(QString::fromLatin1(table), Qt::CaseInsensitive))
                missing << QString::fromLatin1(table);
    } catch (const Exception&) {
        return true;
    }
    // The parameter hides the global ShowMessage function inside this method, which is why
    // MessageDlg is called.
    if (!missing.isEmpty() && ShowMessage)
        MessageDlg(QStringLiteral("Folgende Tabellen wurden nicht gefunden:\n\n") +
                       missing.join(QLatin1Char('\n')),
                   mtError, mbOK);
    return missing.isEmpty();
}

// Fills the site box with the sites and an entry of id -1 for all of them, then selects the active
// site. A failed query is reported and leaves the box without a usable choice, with FStandortID at
// -1.
void TFRAME_Kalender_MA::LoadStandorte()
{
    FLoadedStandorte = true;
    // Clearing and filling would emit currentIndexChanged several times. With the signals blocked,
    // the handler does not run, so FStandortID has to be set by hand at the end.
    const QSignalBlocker block(ComboBox_Standorte);
    ComboBox_Standorte->clear();
    try {
        const TSqlRows rows = DMConnection()->Select(
            SqlLinesText({QStringLiteral("SELECT -1 Standort_ID, \"Alle Standorte\" Bezeichnung"),
                          QStringLiteral("UNION"), QStringLiteral("SELECT Standort_ID"),
                          QStringLiteral(",Bezeichnung"), QStringLiteral("FROM tab_standorte")}));
        for (const QVariantList& row : rows.Rows)
            ComboBox_Standorte->addItem(row.value(1).toString(), row.value(0).toInt());
        // findData gives -1 when the active site is not in the list; the box then shows no
        // selection.
        ComboBox_Standorte->setCurrentIndex(ComboBox_Standorte->findData(ActiveStandortOr1()));
    } catch (const Exception&) {
        ShowMessage(QStringLiteral("Standorte konnten nicht geladen werden!"));
    }
    const int i = ComboBox_Standorte->currentIndex();
    FStandortID = i < 0 ? -1 : ComboBox_Standorte->itemData(i).toInt();
    FLoadedStandorte = false;
}

// Reloads calendars and appointments while keeping the user's ticks. The order matters: the tree
// is taken first so the new list can be drawn in it, and scrolling comes last.
void TFRAME_Kalender_MA::ExtRefreshExecute()
{
    TFRAME_DEFAULT_FORM_OstraDevCtrl::ExtRefreshExecute();
    takeTree();
    // Has to be read before LoadKalenderListe, which deletes the entries that carry the ticks. Ids
    // survive the reload, pointers do not.
    FKalenderCheckedList = CheckedKalenderIDs();
    LoadKalenderListe();
    // Ticks are set directly instead of triggering the entries, since each trigger would run a
    // full reload. Five ticked calendars thus cost one reload, and a calendar that is no longer
    // visible simply drops out.
    for (TQuorvelCalData* entry : FLoadedKalenderList)
        if (!entry->Kalender_ID.isEmpty() && FKalenderCheckedList.contains(entry->Kalender_ID))
            setEntryChecked(entry, true);
    // After a change of user the reload also runs with nothing ticked, so that the former user's
    // appointments disappear.
    const QString own = KalenderBenutzer().str_MitarbeiterID;
    // A refresh shows the appointments as they are now, also when the user stayed the same.
    if (own != FBenutzerID || !CheckedKalenderIDs().isEmpty()) {
        FBenutzerID = own;
        ReloadTermine();
    }
    // The request to scroll can also arrive as a dynamic property, which can be set through
    // QObject without knowing this class. An unset property reads as false.
    if (property("GetHourAfterShow").toBool())
        GetHourAfterShow = true;
    // Done after ReloadTermine, which restores the former scroll position and would undo an
    // earlier scroll. All three flags are then cleared, so the next refresh leaves the position
    // alone.
    if (GetHourAfterShow || FScrollTimeAfterShow) {
        scrollToNow();
        GetHourAfterShow = false;
        FScrollTimeAfterShow = false;
        setProperty("GetHourAfterShow", false);
    }
}

// Scrolls to the time of day only; the displayed days stay as they are. If OstraDateTimeNow fails,
// the workstation's clock is used.
void TFRAME_Kalender_MA::scrollToNow()
{
    try {
        OstraDevScheduler_MA->ScrollToTime(TimeOf(OstraHelper ? OstraHelper->OstraDateTimeNow() : Now()));
    } catch (const Exception&) {
        OstraDevScheduler_MA->ScrollToTime(TimeOf(Now()));
    }
}

// Collects the ids in list order. Besides feeding the appointment query, the result is how ticks
// are carried over a rebuild of the list.
QStringList TFRAME_Kalender_MA::CheckedKalenderIDs() const
{
    QStringList ids;
    for (const TQuorvelCalData* entry : FLoadedKalenderList)
        if (entry->Checked && !entry->Kalender_ID.isEmpty())
            ids << entry->Kalender_ID;
    return ids;
}

// --- calendar tree ---

void TFRAME_Kalender_MA::LoadKalenderListe()
{
    // Replaces the calendar entries with those the user may see and draws them in the tree. The
    // entries are new objects, so a caller that wants to keep the ticks saves CheckedKalenderIDs
    // before and sets them again afterwards.
    const TOstraBenutzerClass& u = KalenderBenutzer();
    // The value is put into the statement without further quotes, so sqlfString has to deliver a
    // complete literal.
    const QString own = sqlfString(u.str_MitarbeiterID, true);
    // The left join keeps calendars without a grant but yields one row for each grant. A calendar
    // shared with three colleagues would appear three times for an administrator without DISTINCT.
    QStringList sql{
        QStringLiteral("SELECT DISTINCT"),
        QStringLiteral("0 FSEL"),
        QStringLiteral(",mk.Kalender_ID"),
        QStringLiteral(",mk.Mitarbeiter_ID"),
        QStringLiteral(",mk.Titel"),
        QStringLiteral(",mk.Farbe"),
        QStringLiteral(",") + NameSQL({QStringLiteral("tm.Name_2"), QStringLiteral("tm.Name_1")}) +
            QStringLiteral(" Mitarbeiter"),
        QStringLiteral("FROM"),
        QStringLiteral("tab_mitarbeiter_kalender mk"),
        QStringLiteral("LEFT JOIN tab_mitarbeiter tm USING (Mitarbeiter_ID)"),
        QStringLiteral("LEFT JOIN tab_mitarbeiter_kalender_berechtigungen kb USING (Kalender_ID)")};
    // An administrator gets the calendars of all employees. Others get their own and those granted
    // with bit 0, reading: a grant of 3 shows the calendar, while 6 (edit and create without read)
    // does not, as 6 & 1 is 0.
    if (u.b_istAdmin)
        sql << QStringLiteral("WHERE (Mitarbeiter_ID <> \"\")");
    else
        sql << QStringLiteral("WHERE (")
            << QStringLiteral("((kb.Berechtigungen>>0)&1 AND (kb.Berechtigter_Mitarbeiter = ") + own +
                   QStringLiteral("))")
            << QStringLiteral("OR") << QStringLiteral("(Mitarbeiter_ID = ") + own + QStringLiteral(")")
            << QStringLiteral(")") << QStringLiteral("AND (Mitarbeiter_ID <> \"\")");
    TADOQuery& q = *ADOQueryMitarbeiterKalender;
    q.Close();
    SetQueryLines(q, sql);
    q.Open();
    // fillTree starts a new heading whenever the employee changes, so rows of one employee have to
    // follow each other. Unsorted rows would repeat the heading.
    q.SetIndexFieldNames(QStringLiteral("Mitarbeiter;Titel"));

    // Entries of the former list go with their nodes.
    if (m_tree)
        m_tree->clear();
    // The member list is emptied before the objects are deleted, so it holds no dangling pointers
    // in between. The nodes went first because the entries point to them.
    const QList<TQuorvelCalData*> old = FLoadedKalenderList;
    FLoadedKalenderList.clear();
    qDeleteAll(old);
    for (q.First(); !q.Eof(); q.Next()) {
        // The frame is the Qt parent and would delete the entry at its own end; a reload deletes
        // it earlier.
        auto* entry = new TQuorvelCalData(this);
        entry->Kalender_ID = q.FieldByName(QStringLiteral("Kalender_ID")).AsString();
        entry->Mitarbeiter_ID = q.FieldByName(QStringLiteral("Mitarbeiter_ID")).AsString();
        entry->Farbe = TColor(q.FieldByName(QStringLiteral("Farbe")).AsInteger());
        entry->setText(q.FieldByName(QStringLiteral("Titel")).AsString());
        entry->setProperty("Mitarbeiter", q.FieldByName(QStringLiteral("Mitarbeiter")).AsString());
        // Mouse and keyboard both call trigger() on the entry, so this connection is the one place
        // where a single calendar is switched.
        connect(entry, &QAction::triggered, this,
                [this, entry] { CallGuarded([this, entry] { Action_Lade_KalenderExecute(entry); }); });
        FLoadedKalenderList << entry;
    }
    fillTree();
}

// Draws two levels, employees and their calendars, from the loaded list. Without a tree it does
// nothing; takeTree calls it again once the frame has one.
void TFRAME_Kalender_MA::fillTree()
{
    if (!m_tree)
        return;
    m_tree->clear();
    QTreeWidgetItem* owner = nullptr;
    QString previous;
    for (TQuorvelCalData* entry : FLoadedKalenderList) {
        // The employee is compared by id and not by the displayed name, so two neighbouring
        // employees of the same name keep separate headings.
        if (!owner || entry->Mitarbeiter_ID != previous) {
            owner = new QTreeWidgetItem(m_tree, QStringList{entry->property("Mitarbeiter").toString()});
            owner->setData(0, KalenderMitarbeiterRole, entry->Mitarbeiter_ID);
            owner->setData(0, KalenderImageRole, 13);
            previous = entry->Mitarbeiter_ID;
        }
        auto* node = new QTreeWidgetItem(owner, QStringList{entry->text()});
        node->setData(0, KalenderIDRole, entry->Kalender_ID);
        node->setData(0, KalenderMitarbeiterRole, entry->Mitarbeiter_ID);
        node->setData(0, KalenderFarbeRole, int(entry->Farbe));
        entry->ItemNode = node;
        // Writes the entry's existing tick onto its new node. This is how ticks survive while
        // another frame had the tree.
        setEntryChecked(entry, entry->Checked);
    }
    // Counted after the loop, when each heading has received its calendars.
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        m_tree->topLevelItem(i)->setData(0, KalenderCountRole, m_tree->topLevelItem(i)->childCount());
    m_tree->expandAll();
}

// Keeps the entry and its node in step; change a tick only through here. It does not reload
// appointments, which lets callers set many ticks and reload once.
void TFRAME_Kalender_MA::setEntryChecked(TQuorvelCalData* entry, bool checked)
{
    entry->Checked = checked;
    // There is no node while another frame serves the tree. The tick is then kept in the entry
    // alone until fillTree draws it.
    if (entry->ItemNode) {
        entry->ItemNode->setData(0, KalenderCheckedRole, checked);
        entry->ItemNode->setData(0, KalenderImageRole, checked ? 12 : 11);
    }
}

// Returns null for an employee heading, because fillTree gives only calendar nodes a
// KalenderIDRole. Callers use this to tell the two kinds of node apart.
TQuorvelCalData* TFRAME_Kalender_MA::entryOf(const QTreeWidgetItem* node) const
{
    if (!node)
        return nullptr;
    const QString id = node->data(0, KalenderIDRole).toString();
    if (id.isEmpty())
        return nullptr;
    for (TQuorvelCalData* entry : FLoadedKalenderList)
        if (entry->Kalender_ID == id)
            return entry;
    return nullptr;
}

// Toggles one calendar and reloads the appointments of all ticked ones; no rows are added or
// removed singly.
void TFRAME_Kalender_MA::Action_Lade_KalenderExecute(TQuorvelCalData* entry)
{
    if (!entry || entry->Kalender_ID.isEmpty())
        return;
    setEntryChecked(entry, !entry->Checked);
    ReloadTermine();
}

// Reloads at most once, and not at all when each calendar already has the wanted state.
void TFRAME_Kalender_MA::SetAllChecked(bool checked)
{
    bool changed = false;
    for (TQuorvelCalData* entry : FLoadedKalenderList)
        if (!entry->Kalender_ID.isEmpty() && entry->Checked != checked) {
            setEntryChecked(entry, checked);
            changed = true;
        }
    if (changed)
        ReloadTermine();
}

// Without a main window or a frame manager there is no other location to compete with, so the
// answer is true. Otherwise the frame's manager has to be the active one.
bool TFRAME_Kalender_MA::servesActiveLocation() const
{
    if (!FORM_HF || !FrameManager())
        return true;
    return FrameManager() == FORM_HF->ActiveFrameManager();
}

// Makes this frame the one that fills and operates the calendar tree. It returns at once if the
// frame already has the tree, is being destroyed or belongs to an inactive location, so it may be
// called on each show and refresh.
void TFRAME_Kalender_MA::takeTree()
{
    if (m_destroying || m_tree || !servesActiveLocation())
        return;
    QTreeWidget* tree = m_ownTree ? m_ownTree : (FORM_HF ? FORM_HF->TreeView_Arbeitsplatz_Termine : nullptr);
    if (!tree)
        return;
    // The former holder must not hand the tree on, since it would look for a new holder while this
    // frame is already taking over. The holder is a QPointer and reads as null once that frame is
    // destroyed.
    if (!m_ownTree && g_treeHolder && g_treeHolder != this)
        g_treeHolder->releaseTree(false);
    m_tree = tree;
    if (!m_ownTree)
        g_treeHolder = this;
    KalenderTreeDelegate::Install(tree);
    tree->setRootIsDecorated(false);
    tree->setHeaderHidden(true);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Qt delivers key events to the tree itself and mouse events to its viewport, so both need the
    // filter.
    tree->installEventFilter(this);
    tree->viewport()->installEventFilter(this);
    // Kept so that releaseTree can cut them. The shared tree lives on, and a click would otherwise
    // still reach this frame after another took over.
    m_treeConnections << connect(tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* node) {
        CallGuarded([this, node] { treeClicked(node); });
    });
    tree->setIndentation(0);
    // addWidget moves the bar out of this frame into the main window's panel. A widget that
    // changes its parent has to be shown again explicitly.
    if (!m_ownTree && tree->parentWidget() && tree->parentWidget()->layout()) {
        tree->parentWidget()->layout()->addWidget(ToolBar_Kalender);
        ToolBar_Kalender->show();
    }
    fillTree();
}

// Detaches this frame from the tree and restores it to a neutral state for the next one. With
// handOn true it also offers the tree to the calendar frame of the active location; with false the
// caller sees to that or nobody needs it.
void TFRAME_Kalender_MA::releaseTree(bool handOn)
{
    if (!m_tree) {
        if (g_treeHolder == this)
            g_treeHolder = nullptr;
        return;
    }
    QTreeWidget* tree = m_tree;
    for (const QMetaObject::Connection& c : m_treeConnections)
        disconnect(c);
    m_treeConnections.clear();
    tree->removeEventFilter(this);
    tree->viewport()->removeEventFilter(this);
    // Has to happen before the tree is cleared, which deletes the nodes. setEntryChecked would
    // otherwise write to freed memory the next time a tick changes.
    for (TQuorvelCalData* entry : FLoadedKalenderList)
        entry->ItemNode = nullptr;
    if (!m_ownTree) {
        tree->clear();
        // The tool bar comes home, hidden.
        if (m_treeHome->layout())
            m_treeHome->layout()->addWidget(ToolBar_Kalender);
    }
    // Both pointers are cleared before the tree is handed on, so the next frame's takeTree finds
    // it free.
    m_tree = nullptr;
    if (g_treeHolder == this)
        g_treeHolder = nullptr;
    if (!handOn || !FORM_HF || m_ownTree)
        return;
    // The calendar frame of the active location, when there is one, serves the tree now.
    if (TOstraDevFrameManager* fm = FORM_HF->ActiveFrameManager())
        if (auto* next = dynamic_cast<TFRAME_Kalender_MA*>(fm->FindComponent(FrameName)))
            if (next != this && !next->m_destroying)
                next->takeTree();
}

// The frame may have given the tree away in OnHide, so it asks for it again.
void TFRAME_Kalender_MA::OnShow()
{
    TFRAME_DEFAULT_FORM_OstraDevCtrl::OnShow();
    takeTree();
}

// Hiding alone does not give up the tree. It stays when the location is still active and the frame
// is still loaded, for example behind another frame of the same location.
void TFRAME_Kalender_MA::OnHide()
{
    TFRAME_DEFAULT_FORM_OstraDevCtrl::OnHide();
    // Frames hear of no change of location; hidden while another location is active, or
    // closed, the frame gives the tree to the active location's calendar.
    const bool closed = FrameManager() && !FrameManager()->FLoadedFrames().contains(this);
    if (m_tree && !m_ownTree && (closed || !servesActiveLocation()))
        releaseTree(true);
}

// A click on a calendar switches it, a click on an employee opens or closes the branch.
void TFRAME_Kalender_MA::treeClicked(QTreeWidgetItem* node)
{
    // The Ctrl-press has already set the calendars in treeCtrlMouseDown. Without this flag the
    // click that ends the same press would switch the calendar under the mouse back.
    if (FKalenderMouseDown) {
        FKalenderMouseDown = false;
        return;
    }
    if (!node)
        return;
    if (TQuorvelCalData* entry = entryOf(node)) {
        entry->trigger();
        return;
    }
    node->setExpanded(!node->isExpanded());
}

// Gives the calendars of one employee a common state, the opposite of the clicked one, instead of
// toggling each. With A ticked and B not, Ctrl on B ticks both and Ctrl on A clears both.
void TFRAME_Kalender_MA::treeCtrlMouseDown(QTreeWidgetItem* node)
{
    TQuorvelCalData* clicked = entryOf(node);
    if (!clicked)
        return;
    // Set before ReloadTermine, which lets pending messages run; the click belonging to this press
    // may arrive while the reload is still going on.
    FKalenderMouseDown = true;
    const bool checked = !clicked->Checked;
    for (TQuorvelCalData* entry : FLoadedKalenderList)
        if (entry->Mitarbeiter_ID == clicked->Mitarbeiter_ID && !entry->Kalender_ID.isEmpty())
            setEntryChecked(entry, checked);
    ReloadTermine();
}

// Handles Enter and Space for the current node. True swallows the event, so the tree's built-in
// reaction to these keys does not run as well.
bool TFRAME_Kalender_MA::treeKey(QEvent* event)
{
    auto* key = static_cast<QKeyEvent*>(event);
    if (!isEnter(key->key()) && key->key() != Qt::Key_Space)
        return false;
    // Qt can report releases between the repeats of a held key. Only the real release resets the
    // flag, otherwise holding Space would keep switching the calendar.
    if (event->type() == QEvent::KeyRelease) {
        if (!key->isAutoRepeat())
            FKeyFlag = 0;
        return true;
    }
    // A key held down acts once until it is released.
    if (key->isAutoRepeat() && FKeyFlag == key->key())
        return true;
    // Holds the key code that has acted, 0 for none. Holding Space acts on the first press,
    // ignores its repeats and is ready again after the release.
    FKeyFlag = key->key();
    QTreeWidgetItem* node = m_tree ? m_tree->currentItem() : nullptr;
    if (TQuorvelCalData* entry = entryOf(node))
        CallGuarded([entry] { entry->trigger(); });
    else if (node)
        node->setExpanded(!node->isExpanded());
    return true;
}

// --- view ---

void TFRAME_Kalender_MA::ButtonGroup_ViewModeClick(int index)
{
    // The button id is the view mode. Qt reports a click on the button that is already checked
    // too, and that must not cause a reload.
    const auto mode = TOstraDevSchedulerViewMode(index);
    if (mode == OstraDevScheduler_MA->ViewMode())
        return;
    // The flag is off only while the view is set; the refill is left to the one ReloadTermine that
    // follows. OstraDevMonthCalendar_MAChange brackets the date in the same way.
    OstraDevScheduler_MA->UpdateChangeVM = false;
    OstraDevScheduler_MA->SetViewMode(mode);
    OstraDevScheduler_MA->UpdateChangeVM = true;
    // The planner has no month view.
    if (OstraDevScheduler_MA->ViewMode() != mode)
        ButtonGroup_ViewMode->button(OstraDevScheduler_MA->ViewMode())->setChecked(true);
    ReloadTermine();
    if (mode == smMonth && CheckBox_Kurse->isChecked())
        ShowMessage(QStringLiteral("In der Monatsansicht erscheinen keine Kurstermine."));
}

// Passes the picked day on without its time of day. The planner derives the displayed range from
// it, which LoadTerminListe then reads through FirstDateOfView and LastDateOfView.
void TFRAME_Kalender_MA::OstraDevMonthCalendar_MAChange()
{
    OstraDevScheduler_MA->UpdateChangeVM = false;
    OstraDevScheduler_MA->SetSchedulerDate(DateOf(OstraDevMonthCalendar_MA->CalDate()));
    OstraDevScheduler_MA->UpdateChangeVM = true;
    ReloadTermine();
}

// The central refresh, called after changes to ticks, date, view, search text or data. It discards
// the boxes, so a TOstraDevSchedulerItem pointer obtained before the call must not be used
// afterwards.
void TFRAME_Kalender_MA::ReloadTermine()
{
    // Waiting events are handled before the planner is touched. They can run other handlers of
    // this frame, so its state may differ from that at the time of the call.
    ProcessPendingMessages();
    TOstraDevScheduler& s = *OstraDevScheduler_MA;
    const TDateTime time = s.TimeFromScroll();
    s.ClearTermine();
    s.BeginUpdate(true);
    // Closes the update in its destructor, so the planner is not left frozen if loading throws.
    // The scroll position is put back last, once the boxes are laid out again.
    struct End
    {
        TOstraDevScheduler& s;
        TDateTime time;
        ~End()
        {
            s.EndUpdate();
            s.UpdateTermine();
            if (s.TimeFromScroll() != time)
                s.ScrollToTime(time);
        }
    } end{s, time};
    LoadTerminListe(CheckedKalenderIDs());
}

// Runs the query for the displayed days and builds list and planner from the same rows. The
// planner has to be empty already, because boxes are only added here; ReloadTermine sees to that.
void TFRAME_Kalender_MA::LoadTerminListe(const QStringList& KalenderIDs)
{
    TADOQuery& q = *ADOQueryTerminListe;
    TOstraDevScheduler& s = *OstraDevScheduler_MA;
    q.Close();
    // An empty statement means there is nothing to load. The list then stays closed and the
    // caption shows 0.
    const QString sql = TerminListeSQL(KalenderIDs, DateOf(s.FirstDateOfView()), DateOf(s.LastDateOfView()));
    if (sql.isEmpty()) {
        m_allRows = 0;
        UpdateTerminListeCaption();
        return;
    }
    // While controls are disabled, listRowToBox returns at once. Otherwise each step of the loop
    // below would move the planner's selection.
    q.DisableControls();
    struct Enable
    {
        TADOQuery& q;
        ~Enable() { q.EnableControls(); }
    } enable{q};
    try {
        q.SQL.SetText(sql);
        q.Open();
        // Drops the sorting left from the former load, so the loop reads the rows as the statement
        // delivers them.
        q.SetIndexFieldNames(QString());
        q.FieldByName(QStringLiteral("Zeit_Start")).DisplayFormat = QStringLiteral("HH:mm");
        q.FieldByName(QStringLiteral("Zeit_Ende")).DisplayFormat = QStringLiteral("HH:mm");
        q.FieldByName(QStringLiteral("Datum")).DisplayFormat = QStringLiteral("dd.MM.yyyy");
        // The filter is lifted for a moment because RecordCount counts only the rows it lets
        // through. With 40 rows and 12 matches, m_allRows becomes 40 and the caption can say 12 of
        // 40.
        const bool filtered = q.Filtered();
        if (filtered)
            q.SetFiltered(false);
        m_allRows = q.RecordCount();
        if (filtered)
            q.SetFiltered(true);
        // The filter is active again here, so the planner gets boxes only for the rows that match
        // the search.
        for (q.First(); !q.Eof(); q.Next()) {
            auto data = std::make_unique<TOstraDevTerminData>();
            data->Termin_ID = q.FieldByName(QStringLiteral("Termin_ID")).AsString();
            data->Source_ID = q.FieldByName(QStringLiteral("Source_ID")).AsString();
            data->Serien_ID = q.FieldByName(QStringLiteral("Serien_ID")).AsString();
            data->SeriePos = q.FieldByName(QStringLiteral("SeriePos")).AsInteger();
            data->SerieTermin_ID = q.FieldByName(QStringLiteral("SerieTermin_ID")).AsString();
            data->Termin_Datum = DateOf(q.FieldByName(QStringLiteral("Datum")).AsDateTime());
            data->Termin_Beginn = TimeOf(q.FieldByName(QStringLiteral("Zeit_Start")).AsDateTime());
            data->Termin_Ende = TimeOf(q.FieldByName(QStringLiteral("Zeit_Ende")).AsDateTime());
            const TField& remember = q.FieldByName(QStringLiteral("NextRemember"));
            // A missing reminder is kept as NullDate, the value that SetNewTerminDefaults uses
            // too.
            data->NextRemember = remember.IsNull() ? NullDate : remember.AsDateTime();
            data->DisplayText = q.FieldByName(QStringLiteral("Bezeichnung")).AsString();
            data->Description = q.FieldByName(QStringLiteral("Beschreibung")).AsString();
            // Ownership of the data passes to the planner. From here on it is read through the
            // box, since the local pointer is empty after the move.
            TOstraDevSchedulerItem* box = s.AddTerminData(std::move(data), false);
            box->SetColorMode(tcCustom);
            box->SetCustomColor(TColor(q.FieldByName(QStringLiteral("Farbe")).AsInteger()));
            // An occurrence of a series that carries a SerienEx_ID is marked as detached from the
            // series. SaveMovedTermin sets the same mark when an occurrence is moved.
            if (box->TerminData().Source_ID == QLatin1String("ST"))
                box->IsBrokenSerieTermin = !q.FieldByName(QStringLiteral("SerienEx_ID")).AsString().isEmpty();
        }
        // Sorted by day and start time only now, after the loop has finished; changing the order
        // during the loop could skip or repeat rows.
        q.SetIndexFieldNames(QStringLiteral("Datum;Zeit_Start"));
        q.First();
    } catch (const Exception&) {
        // Rows read before the error stay in list and planner; the caption is still updated
        // afterwards.
        ShowMessage(QStringLiteral("Fehler beim Laden der Terminliste!"));
    }
    UpdateTerminListeCaption();
}

// Shows matches and total: 12 of 40 rows give "(12 von 40) gefiltert", an unfiltered list gives
// "(40 von 40)". The total comes from m_allRows, so code that removes a row locally has to lower
// it.
void TFRAME_Kalender_MA::UpdateTerminListeCaption()
{
    const TADOQuery& q = *ADOQueryTerminListe;
    TOstraDevChevronPanel& panel = *OstraDevChevronPanel_TermineListe;
    const bool filtered = q.Active() && q.Filtered();
    if (!q.Active() || m_allRows == 0) {
        panel.SetCaption(QStringLiteral("Termine-Übersicht (0)"));
    } else {
        QString caption = QStringLiteral("Termine-Übersicht (") + QString::number(q.RecordCount()) +
                          QStringLiteral(" von ") + QString::number(m_allRows) + QLatin1Char(')');
        if (filtered)
            caption += QStringLiteral(" gefiltert");
        panel.SetCaption(caption);
    }
    panel.SetFontColor(filtered ? TColor(128) : clWindowText);
}

// Sets or clears the filter and reloads. The filter stays on the query when it is closed and
// reopened, so a later change of date or calendar still shows matches only.
void TFRAME_Kalender_MA::SearchTermine()
{
    TADOQuery& q = *ADOQueryTerminListe;
    try {
        const QString text = Edit_TermineSearch->text();
        // Blanks alone count as no search. Otherwise the text goes into the filter as typed,
        // including leading and trailing blanks.
        if (!text.trimmed().isEmpty()) {
            q.SetFilter(LikeDataSetFilter(false, QStringLiteral("Bezeichnung"), text));
            q.SetFiltered(true);
        } else {
            q.SetFiltered(false);
        }
    } catch (const Exception&) {
        ShowMessage(
            QStringLiteral("Die Suche konnte nicht ausgeführt werden!\nBitte überprüfen Sie Ihre Eingabe."));
        // List and planner are not reloaded after a failed filter, and the user can correct the
        // text.
        return;
    }
    ReloadTermine();
}

// --- the list and the boxes ---

TOstraDevSchedulerItem* TFRAME_Kalender_MA::listBox() const
{
    // Finds the planner box for the current list row, or null when the list is closed or empty.
    // The position is needed beside the id because occurrences of a series share the id.
    const TADOQuery& q = *ADOQueryTerminListe;
    if (!q.Active() || q.IsEmpty())
        return nullptr;
    return OstraDevScheduler_MA->GetItemIndexTermin(q.FieldByName(QStringLiteral("Termin_ID")).AsString(),
                                                    q.FieldByName(QStringLiteral("SeriePos")).AsInteger());
}

// Follows each move of the list cursor. During loading the controls are disabled and the planner's
// selection is left alone.
void TFRAME_Kalender_MA::listRowToBox()
{
    const TADOQuery& q = *ADOQueryTerminListe;
    if (!q.Active() || q.IsEmpty() || q.ControlsDisabled())
        return;
    OstraDevScheduler_MA->SetItemIndexTerminID(q.FieldByName(QStringLiteral("Termin_ID")).AsString(),
                                               q.FieldByName(QStringLiteral("SeriePos")).AsInteger());
}

// Null means that no box is selected; the list cursor then stays where it is.
void TFRAME_Kalender_MA::boxToListRow(TOstraDevSchedulerItem* box)
{
    if (box)
        locateListRow(box->TerminData().Termin_ID, box->TerminData().Serien_ID, box->TerminData().SeriePos);
}

// Moves the list cursor and returns false when the list is closed or no row matches, for instance
// because the search filter hides it. Callers change or delete the current row only after a true
// result.
bool TFRAME_Kalender_MA::locateListRow(const QString& Termin_ID, const QString& Serien_ID, int SeriePos)
{
    TADOQuery& q = *ADOQueryTerminListe;
    if (!q.Active())
        return false;
    // An occurrence shares its id with the others of its series; its position tells it apart.
    if (SeriePos <= 0)
        return q.Locate(QStringLiteral("Termin_ID"), Termin_ID);
    return q.Locate(QStringLiteral("Termin_ID;Serien_ID;SeriePos"),
                    QVariantList{Termin_ID, Serien_ID, SeriePos});
}

// EditTermin does not check rights itself, so its callers do so for existing appointments: this
// method for the list and editBox for the planner.
void TFRAME_Kalender_MA::listEdit()
{
    TOstraDevSchedulerItem* box = listBox();
    if (!box)
        return;
    if (box->Locked() || !HasTerminRight(trmBearbeiten, &box->TerminData())) {
        ShowMessage(QStringLiteral("Keine Rechte zum Bearbeiten des Termins!"));
        return;
    }
    EditTermin(box, false);
}

// Refuses locked boxes and missing rights early. BeforeDeleteTermin checks the right again,
// because a deletion can also start in the planner.
void TFRAME_Kalender_MA::listDelete()
{
    TOstraDevSchedulerItem* box = listBox();
    if (!box)
        return;
    if (box->Locked() || !HasTerminRight(trmLoeschen, &box->TerminData())) {
        ShowMessage(QStringLiteral("Keine Rechte zum Löschen des Termins!"));
        return;
    }
    // The deletion is left to the planner, so both ways go through BeforeDeleteTermin and
    // AfterDeleteTermin with the same question and lock.
    OstraDevScheduler_MA->ExTerminDelete(box);
}

// Serves the calendar tree, the search field and the list grid. Returning true keeps the event
// from the widget; what is not handled here goes on to the base class.
bool TFRAME_Kalender_MA::eventFilter(QObject* watched, QEvent* event)
{
    if (m_tree && (watched == m_tree || watched == m_tree->viewport())) {
        // Another location is active now: its calendar serves the tree.
        if (!servesActiveLocation()) {
            // The press only passes the tree on. It is swallowed because releaseTree clears the
            // nodes, so the item under the mouse no longer exists.
            if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress) {
                releaseTree(true);
                return true;
            }
            return false;
        }
        if (watched == m_tree && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease))
            return treeKey(event);
        if (watched == m_tree->viewport() && event->type() == QEvent::MouseButtonPress) {
            // The click that follows a Ctrl-press is ignored; any other press starts afresh.
            FKalenderMouseDown = false;
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton && (mouse->modifiers() & Qt::ControlModifier)) {
                QTreeWidgetItem* node = m_tree->itemAt(mouse->position().toPoint());
                // On an employee heading entryOf gives null, so a Ctrl-click there acts like a
                // plain click and opens or closes the branch.
                if (entryOf(node))
                    CallGuarded([this, node] { treeCtrlMouseDown(node); });
            }
        }
        return false;
    }
    if (watched == Edit_TermineSearch && event->type() == QEvent::KeyPress) {
        // The percent sign, asterisk and underscore serve as wildcards in LIKE patterns, and the
        // apostrophe ends a string literal. This catches single typed characters; a filter that
        // fails for another reason is reported by SearchTermine.
        const QString text = static_cast<QKeyEvent*>(event)->text();
        if (text == QLatin1String("%") || text == QLatin1String("'") || text == QLatin1String("*") ||
            text == QLatin1String("_"))
            return true;
    }
    if (watched == OstraDevDbGrid_TerminListe && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (isEnter(key)) {
            CallGuarded([this] { listEdit(); });
            return true;
        }
        if (key == Qt::Key_Delete) {
            CallGuarded([this] { listDelete(); });
            return true;
        }
    }
    return TFRAME_DEFAULT_FORM_OstraDevCtrl::eventFilter(watched, event);
}

// --- rights ---

bool TFRAME_Kalender_MA::HasTerminRight(int Mode, const TOstraDevTerminData* Item)
{
    // Administrators may do everything, even without an item. For others the rights are requested
    // anew on each call, so a grant changed meanwhile can take effect; an appointment without an
    // id gives no right.
    const TOstraBenutzerClass& u = KalenderBenutzer();
    if (u.b_istAdmin)
        return true;
    if (!Item || Item->Termin_ID.trimmed().isEmpty())
        return false;
    return TerminRecht(false, u.str_MitarbeiterID, Item->Termin_ID,
                       termDb().RechtDaten(Item->Termin_ID, u.str_MitarbeiterID), Mode);
}

// --- editing ---

void TFRAME_Kalender_MA::SetNewTerminDefaults(TOstraDevTerminData& Data)
{
    // The local clock is the starting value, so the defaults are complete even if OstraDateTimeNow
    // throws.
    TDateTime now = Now();
    try {
        if (OstraHelper)
            now = OstraHelper->OstraDateTimeNow();
    } catch (const Exception&) {
    }
    // A fresh object removes ids and series data that the caller's structure may still hold.
    // Position 0 marks a single appointment, as locateListRow expects.
    Data = TOstraDevTerminData();
    Data.SeriePos = 0;
    Data.Source_ID = QStringLiteral("KA");
    Data.Termin_Datum = DateOf(now);
    // Starts from the rounded time of day and falls back to the exact one if rounding is refused.
    // NewTerminTimes then derives both begin and end from it.
    TDateTime begin = TimeOf(now);
    if (!RoundATimeMinutes(TimeOf(now), begin))
        begin = TimeOf(now);
    NewTerminTimes(begin, Data.Termin_Beginn, Data.Termin_Ende);
    Data.NextRemember = NullDate;
    Data.DisplayText = QStringLiteral("Neuer Termin");
}

void TFRAME_Kalender_MA::showApplyError(TTerminSchritt Step)
{
    ShowMessage(Step == TTerminSchritt::CutTerminSerie
                    ? QStringLiteral("Fehler beim Ändern der Terminserie!")
                    : QStringLiteral("Fehler beim Speichern des Termins!"));
}

// Creates an appointment when Box is null and edits it otherwise. The dialog works on a copy of
// the data, so the planner stays unchanged until a plan is written and ReloadTermine runs.
void TFRAME_Kalender_MA::EditTermin(TOstraDevSchedulerItem* Box, bool FromScheduler)
{
    TOstraDevTerminData data;
    if (Box)
        Box->TerminData().AssignTo(&data);
    else if (FromScheduler)
        OstraDevScheduler_MA->ReadTerminData(data);
    else
        SetNewTerminDefaults(data);
    const bool existing = Box != nullptr;
    TTerminDb store = termDb();
    // An existing appointment is locked before the dialog opens, so nobody else can change it
    // meanwhile. A new one has no record to lock yet.
    if (existing && !store.LockTermin(data.Termin_ID))
        return;
    // Declared after the store it refers to and before the dialog, so the lock is held while the
    // dialog is open and given back on each return below.
    const TTerminUnlock unlock{store, existing ? data.Termin_ID : QString()};

    TFORM_DLG_Termin dialog(this, DMConnection(), data, existing ? dtmEdit : dtmNew);
    // A write another workstation holds off for now brings the dialog back with the user's values.
    for (;;) {
        if (dialog.ShowModal() != mrOk)
            return;
        const TTerminPuffer& p = dialog.TerminQuery;
        // Built anew on each pass, because the user may have changed the values after a refused
        // write.
        TTerminBearbeitung b;
        b.Vorhanden = existing;
        b.Termin_ID = p.Termin_ID;
        b.Source_ID = p.Source_ID;
        b.SerienTerminChecked = dialog.SerienTerminChecked;
        b.SerieIntervall = p.SerieIntervall;
        b.GueltigBis = p.GueltigBis;
        b.Serien_ID = p.Serien_ID;
        b.SeriePos = p.SeriePos;
        b.SerieTermin_ID = p.SerieTermin_ID;
        b.Werte.Source_ID = p.Source_ID;
        b.Werte.Kalender_ID = p.Kalender_ID;
        b.Werte.Datum = p.Datum;
        b.Werte.Zeit_Start = p.Zeit_Start;
        b.Werte.Zeit_Ende = p.Zeit_Ende;
        b.Werte.Bezeichnung = p.Bezeichnung;
        b.Werte.Beschreibung = p.Beschreibung;
        b.Werte.Ort = p.Ort;
        b.Werte.NextRemember = p.NextRemember;

        TTerminPlan plan;
        // The case depends on the values before and after the dialog: a single appointment, one
        // occurrence of a series, or a series whose repetition was switched off. Nothing is
        // written here; each branch only chooses a plan.
        switch (TerminFallOf(b)) {
        case TTerminFall::Einzeltermin:
            plan = PlanEinzeltermin(b);
            break;
        case TTerminFall::Serientermin: {
            // The argument 0 asks about a change, 1 in BeforeDeleteTermin about a deletion.
            const int answer = ShowSerienTerminDialog(0);
            if (answer == SerieAntwortDiesen) {
                plan = PlanDiesenTermin(b);
            } else if (answer == SerieAntwortSerie) {
                if (MessageDlg(
                        QStringLiteral(
                            "Wenn Sie fortfahren, gehen alle Änderungen dieser Serie ab dem gewählten "
                            "Zeitpunkt verloren!\n\nSind Sie sicher, dass die Serie geändert werden soll?"),
                        mtWarning, mbYesNo) != mrYes)
                    return;
                plan = PlanSerieAendern(b);
            } else {
                // Another answer ends the whole edit: the entered values are dropped and nothing
                // is written.
                return;
            }
            break;
        }
        case TTerminFall::SerieAusgeschaltet:
            if (MessageDlg(
                    QStringLiteral(
                        "Die Wiederholung einer Terminserie wurde ausgeschaltet.\nAlle zu dieser Serie "
                        "gehörenden Termine gehen verloren!\n\nSind Sie sicher, das die gesamte Serie "
                        "gelöscht werden soll?"),
                    mtWarning, mbYesNo) != mrYes)
                return;
            // The series id comes from data, which still holds the values from before the dialog;
            // the dialog's own values describe the appointment without its repetition.
            plan = PlanSerieAusgeschaltet(b, data.Serien_ID);
            break;
        }
        TTerminDb::TResult result;
        // False means that a lock refusal was shown, and the loop reopens the dialog. A write that
        // fails for another reason returns true with result.Ok false and ends the edit with a
        // message.
        if (!ShowingLockRefusal([&] { result = store.Apply(plan); }))
            continue;
        if (!result.Ok)
            showApplyError(result.FailedStep);
        else
            FAfterPostTerminID = result.WrittenID;
        // Also after a failure, so that the view shows what the database holds.
        ReloadTermine();
        return;
    }
}

// Decides whether the planner may delete the item. On true the record is locked, m_deleteLock
// names it and FSerieTempData and FSerieDeleteDlgResult are filled; AfterDeleteTermin relies on
// all of these. An early return or an exception leaves the result false.
bool TFRAME_Kalender_MA::BeforeDeleteTermin(TOstraDevSchedulerItem* Item)
{
    // Clears the answer of an earlier deletion. For a single appointment it keeps this value,
    // which PlanLoeschen then receives.
    FSerieDeleteDlgResult = SerieAntwortKeine;
    bool allowed = false;
    CallGuarded([&] {
        if (!Item)
            return;
        const TOstraDevTerminData& d = Item->TerminData();
        if (!HasTerminRight(trmLoeschen, &d)) {
            ShowMessage(QStringLiteral("Keine Rechte zum Löschen des Termins!"));
            return;
        }
        if (d.Termin_ID.trimmed().isEmpty())
            return;
        TTerminDb store = termDb();
        if (!store.LockTermin(d.Termin_ID))
            return;
        // The lock stays until the deletion is written (or refused here).
        bool keep = false;
        // Gives the lock back on each way out except the successful one. keep is a reference, so
        // setting it at the end of the function reaches this guard.
        struct Release
        {
            TTerminDb& store;
            QString id;
            bool& keep;
            ~Release()
            {
                if (!keep)
                    try {
                        store.UnlockTermin(id);
                    } catch (...) {
                    }
            }
        } release{store, d.Termin_ID, keep};
        // AfterDeleteTermin receives only an id and can no longer read the box, so the data that
        // identify the appointment or occurrence are copied now.
        FSerieTempData = {d.Termin_ID, d.Source_ID,      d.Serien_ID,
                          d.SeriePos,  d.SerieTermin_ID, DateOf(d.Termin_Datum)};
        // An occurrence that was changed singly has an entry in tab_termine_serienex. It still
        // belongs to a series, so the user is asked about the series for it too.
        if (d.Source_ID == QLatin1String("ST") ||
            store.TerminExists(QStringLiteral("tab_termine_serienex"), d.Termin_ID)) {
            FSerieDeleteDlgResult = ShowSerienTerminDialog(1);
            if (FSerieDeleteDlgResult == mrCancel) {
                FSerieDeleteDlgResult = SerieAntwortKeine;
                return;
            }
        } else {
            QString text = QStringLiteral("Folgender Termin wird entfernt:\n\n");
            if (!d.DisplayText.trimmed().isEmpty())
                text += QLatin1Char('"') + d.DisplayText + QStringLiteral("\"\n");
            text += FormatDateTime(QStringLiteral("dddd, dd. mmmm yyyy"), d.Termin_Datum) + QLatin1Char('\n');
            // In this format "nn" stands for minutes, whereas the Qt-style formats of the list
            // columns use "mm" for them.
            text += QStringLiteral("Uhrzeit: ") + FormatDateTime(QStringLiteral("hh:nn"), d.Termin_Beginn) +
                    QStringLiteral(" - ") + FormatDateTime(QStringLiteral("hh:nn"), d.Termin_Ende) +
                    QStringLiteral(" Uhr\n\n");
            text += QStringLiteral("Sind Sie sicher, dass dieser Termin gelöscht werden soll?");
            if (MessageDlg(text, mtConfirmation, mbYesNo) != mrYes)
                return;
        }
        // From here the lock belongs to m_deleteLock; AfterDeleteTermin gives it back, or the
        // destructor if that never happens.
        keep = true;
        m_deleteLock = d.Termin_ID;
        allowed = true;
    });
    return allowed;
}

// Writes the deletion that BeforeDeleteTermin prepared. The passed id is not used, because it
// cannot tell the occurrences of a series apart; FSerieTempData holds the position as well.
void TFRAME_Kalender_MA::AfterDeleteTermin(const QString& Termin_ID)
{
    Q_UNUSED(Termin_ID);
    TTerminDb store = termDb();
    struct Unlock
    {
        TFRAME_Kalender_MA& frame;
        TTerminDb& store;
        ~Unlock()
        {
            // The member is emptied before the unlock, so the destructor does not try to give the
            // same lock back again.
            const QString id = std::exchange(frame.m_deleteLock, QString());
            try {
                if (!id.isEmpty())
                    store.UnlockTermin(id);
            } catch (...) {
            }
        }
    } unlock{*this, store};
    const TSerieTempData data = FSerieTempData;
    TTerminDb::TResult result;
    if (!ShowingLockRefusal([&] { result = store.Apply(PlanLoeschen(data, FSerieDeleteDlgResult)); })) {
        // The appointment stays.
        ReloadTermine();
        return;
    }
    if (!result.Ok) {
        // Reloading comes before the throw, so the appointment is shown again although the
        // deletion failed.
        ReloadTermine();
        throw Exception(QStringLiteral("Der Termin konnte nicht gelöscht werden!"));
    }
    // Deleting the series removes more than one row, so everything is loaded again. In the other
    // cases one row is taken out locally, which saves a query.
    if (FSerieDeleteDlgResult == SerieAntwortSerie && data.Source_ID == QLatin1String("ST")) {
        ReloadTermine();
        return;
    }
    TADOQuery& q = *ADOQueryTerminListe;
    try {
        // The total follows the removed row, so "12 von 40" becomes "11 von 39". If the row is not
        // found, both numbers stay.
        if (locateListRow(data.Termin_ID, data.Serien_ID, data.SeriePos)) {
            q.Delete();
            --m_allRows;
        }
    } catch (const Exception&) {
        ShowMessage(QStringLiteral("Terminliste konnte nicht aktualisiert werden!"));
    }
    UpdateTerminListeCaption();
}

// Writes a finished drag or resize. The item already has its new place, so each failure before or
// during the write ends in ReloadTermine, which restores the stored one.
void TFRAME_Kalender_MA::SaveMovedTermin(TOstraDevSchedulerItem* Item)
{
    if (!Item)
        return;
    TOstraDevTerminData& d = Item->TerminData();
    // Remembered because moving an occurrence can give it a new id. The lock and the list row are
    // still under the old one.
    const QString oldID = d.Termin_ID;
    // The check before the drag is minutes old by now: the move is written under the lock, and
    // an appointment that another workstation took meanwhile goes back to its place.
    TTerminDb store = termDb();
    // CheckLock also refuses a record this user holds in another place; LockTermin then takes the
    // lock for the write.
    if (store.CheckLock(oldID) != ssFrei || !store.LockTermin(oldID)) {
        ReloadTermine();
        return;
    }
    const TTerminUnlock unlock{store, oldID};
    TTerminDb::TResult result;
    if (!ShowingLockRefusal([&] {
            // The times are passed as minutes of the day: 09:30 becomes 570.
            result = store.Apply(PlanVerschieben(
                d.Termin_ID, d.Source_ID, d.Serien_ID, d.SeriePos, d.SerieTermin_ID, DateOf(d.Termin_Datum),
                MinutesOfTime(d.Termin_Beginn), MinutesOfTime(d.Termin_Ende), d.NextRemember));
        })) {
        // The appointment goes back to its place.
        ReloadTermine();
        return;
    }
    if (!result.Ok) {
        ShowMessage(QStringLiteral("Fehler beim Speichern des Termins!"));
        ReloadTermine();
        return;
    }
    // A moved occurrence is stored as a record of its own, so the box takes over the written id
    // and the mark of a detached occurrence. A single appointment keeps its id.
    if (!d.Serien_ID.isEmpty()) {
        d.Termin_ID = result.WrittenID;
        Item->IsBrokenSerieTermin = true;
        Item->RefreshTermin();
    }
    TADOQuery& q = *ADOQueryTerminListe;
    try {
        // Searched with the old id, which the row still has. If the row is not in the list, there
        // is nothing to update.
        if (locateListRow(oldID, d.Serien_ID, d.SeriePos)) {
            q.Edit();
            q.FieldByName(QStringLiteral("Datum")).SetAsDateTime(DateOf(d.Termin_Datum));
            q.FieldByName(QStringLiteral("Zeit_Start")).SetAsDateTime(TimeOf(d.Termin_Beginn));
            q.FieldByName(QStringLiteral("Zeit_Ende")).SetAsDateTime(TimeOf(d.Termin_Ende));
            if (!d.Serien_ID.isEmpty())
                q.FieldByName(QStringLiteral("Termin_ID")).SetAsString(d.Termin_ID);
            q.Post();
        }
    } catch (const Exception&) {
        // The database is written already and only the list failed, so the move is not undone.
        // Cancel takes the row out of edit mode, as a later scroll could otherwise post
        // half-changed values.
        if (q.State() == dsEdit)
            q.Cancel();
        ShowMessage(QStringLiteral("Fehler beim Aktualisieren der Terminliste!"));
    }
}

// Opens the calendar settings and rebuilds the tree if something was saved or deleted there.
void TFRAME_Kalender_MA::Action_Kalender_EinstellungenExecute()
{
    TFORM_KALENDER_EDIT dialog(this, DMConnection());
    if (dialog.ShowModal() != mrOk)
        return;
    // Ticks are kept by id over the rebuild, as in ExtRefreshExecute; a deleted calendar finds no
    // entry and drops out.
    FKalenderCheckedList = CheckedKalenderIDs();
    LoadKalenderListe();
    for (TQuorvelCalData* entry : FLoadedKalenderList)
        if (FKalenderCheckedList.contains(entry->Kalender_ID))
            setEntryChecked(entry, true);
    // Runs even when no tick changed, because titles and colours of the calendars also appear in
    // list and planner.
    ReloadTermine();
}

// Registers the class under its name so the frame can be created from that string; this has to run
// before the first such request.
void RegisterKalenderFrame()
{
    RegisterClass<TFRAME_Kalender_MA>(QStringLiteral("TFRAME_Kalender_MA"));
}
