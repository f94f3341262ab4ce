/*
 * Builds a list frame on a panel-control page and routes its input to virtual handlers for the
 * derived modules. The search button and Enter in the edit both trigger Action_Search, which calls
 * Action_SearchExecute, so a module implements its search in one place. The navigation buttons
 * call the matching virtual methods directly. A module then gives the grid its query and calls
 * RefreshAbfragemenge for the caption; sorting in the grid title acts on that query while it is
 * open.
 */
#include "core/frames/frame_default_list_ostradevctrl.h"

#include "components/grid/ostradevdbgrid.h"
#include "components/panels/ostradevpanelcontrol.h"
#include "platform/adoquery.h"
#include "platform/textcut.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// Lays out the page from top to bottom: search line, the free ListLayout(), the splitter with grid
// and filter panel, then the navigation with the record count. The splitter is the one part added
// to the page with stretch, so the others keep their height.
TFRAME_DEFAULT_LIST_OstraDevCtrl::TFRAME_DEFAULT_LIST_OstraDevCtrl(QWidget* parent) : TFRAME_DEFAULT(parent)
{
    // The main window repeats the search of every list after a customer was deleted.
    setProperty("ListFrame", true);
    // No quote character is passed, so the default of TOstraDevDynFrameSQL applies for the empty
    // string in NULLIF.
    FSelectFields = new TOstraDevDynFrameSQL(this);
    FSearchFields = new TOstraDevDynFrameSQL(this);
    // Comes before the controls, because it supplies the page layout and the panel that many of
    // them use as parent.
    auto* page = CreateDefaultPanelControl(OstraDevPanelControl_Default, OstraDevPCPanel_Default, false);
    OstraDevPCPanel_Default->SetCaption(QStringLiteral("Übersicht - Bereich - Liste (überschreiben)"));
    page->setSpacing(2);

    Action_Search = new QAction(QStringLiteral("Suchen"), this);
    Action_Search->setObjectName(QStringLiteral("Action_Search"));
    // The lambda defers to a virtual method, so the module's override is called when the action
    // fires.
    connect(Action_Search, &QAction::triggered, this, [this] { Action_SearchExecute(); });

    Panel_Suchen_Buttons = new QFrame(OstraDevPCPanel_Default);
    Panel_Suchen_Buttons->setObjectName(QStringLiteral("Panel_Suchen_Buttons"));
    Panel_Suchen_Buttons->setFixedHeight(25);
    auto* search = new QHBoxLayout(Panel_Suchen_Buttons);
    search->setContentsMargins(2, 0, 2, 0);
    Label_Suchen_nach = new QLabel(QStringLiteral("Suchen nach:"), Panel_Suchen_Buttons);
    Label_Suchen_nach->setObjectName(QStringLiteral("Label_Suchen_nach"));
    Edit_Suchen = new QLineEdit(Panel_Suchen_Buttons);
    Edit_Suchen->setObjectName(QStringLiteral("Edit_Suchen"));
    SetMaxCharacters(Edit_Suchen, 100);
    Edit_Suchen->installEventFilter(this);
    const auto tool = [this](const char* name, const QString& text) {
        auto* b = new QToolButton(Panel_Suchen_Buttons);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        return b;
    };
    SpeedButton_Suchen = tool("SpeedButton_Suchen", QStringLiteral("Suchen"));
    // Connected to the action and not to the handler, so that disabling Action_Search stops the
    // button as well as Enter.
    connect(SpeedButton_Suchen, &QToolButton::clicked, Action_Search, &QAction::trigger);
    SpeedButton_Suchen_InFeldern = tool("SpeedButton_Suchen_InFeldern", QStringLiteral("in allen Feldern"));
    SpeedButton_Feldliste = tool("SpeedButton_Feldliste", QStringLiteral("Filterpanel anzeigen"));
    search->addWidget(Label_Suchen_nach);
    search->addWidget(Edit_Suchen, 1);
    search->addWidget(SpeedButton_Suchen);
    search->addWidget(SpeedButton_Suchen_InFeldern);
    search->addStretch();
    search->addWidget(SpeedButton_Feldliste);
    page->addWidget(Panel_Suchen_Buttons);
    m_listLayout = new QVBoxLayout;
    // Added while still empty: it fixes the place between the search line and the grid, where
    // derived frames can insert controls later.
    page->addLayout(m_listLayout);

    Splitter_Filterpanel = new QSplitter(OstraDevPCPanel_Default);
    Splitter_Filterpanel->setObjectName(QStringLiteral("Splitter_Filterpanel"));
    // A splitter takes its children in the order of their creation, so the grid has to be created
    // before Panel_Filter to become index 0 on the left.
    OstraDevDbGrid_Masterdata = new TOstraDevDbGrid(Splitter_Filterpanel);
    OstraDevDbGrid_Masterdata->setObjectName(QStringLiteral("OstraDevDbGrid_Masterdata"));
    OstraDevDbGrid_Masterdata->OnGridSortChange = [this](TOstraDevDbGrid*) {
        OstraDevDbGrid_MasterdataGridSortChange();
    };
    OstraDevDbGrid_Masterdata->DoLoaded();
    Panel_Filter = new QFrame(Splitter_Filterpanel);
    Panel_Filter->setObjectName(QStringLiteral("Panel_Filter"));
    Panel_Filter->setMinimumWidth(150);
    CheckBox_Filter_Enabled = new QCheckBox(QStringLiteral("Filter anwenden"), Panel_Filter);
    CheckBox_Filter_Enabled->setObjectName(QStringLiteral("CheckBox_Filter_Enabled"));
    (new QVBoxLayout(Panel_Filter))->addWidget(CheckBox_Filter_Enabled, 0, Qt::AlignTop);
    // Gives extra width to index 0, the grid, while the filter panel keeps its size when the frame
    // grows.
    Splitter_Filterpanel->setStretchFactor(0, 1);
    page->addWidget(Splitter_Filterpanel, 1);

    auto* bottom = new QHBoxLayout;
    ToolBar_Buttons = new QToolBar(OstraDevPCPanel_Default);
    ToolBar_Buttons->setObjectName(QStringLiteral("ToolBar_Buttons"));
    ToolBar_Buttons->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Pairs each button with a pointer to a member function. Calling a virtual method through such
    // a pointer still selects the override, so the entries name the base methods but run those of
    // the module.
    const struct
    {
        const char* name;
        const char* text;
        void (TFRAME_DEFAULT_LIST_OstraDevCtrl::*run)();
    } nav[] = {{"ToolButton_First", "|<", &TFRAME_DEFAULT_LIST_OstraDevCtrl::Action_MasterData_FirstExecute},
               {"ToolButton_Prior", "<", &TFRAME_DEFAULT_LIST_OstraDevCtrl::Action_MasterData_PriorExecute},
               {"ToolButton_Next", ">", &TFRAME_DEFAULT_LIST_OstraDevCtrl::Action_MasterData_NextExecute},
               {"ToolButton_Last", ">|", &TFRAME_DEFAULT_LIST_OstraDevCtrl::Action_MasterData_LastExecute}};
    for (const auto& n : nav) {
        QAction* a = ToolBar_Buttons->addAction(QString::fromLatin1(n.text));
        a->setObjectName(QString::fromLatin1(n.name));
        // Copied because the table is local to the constructor, while the connection outlives it;
        // the lambda must not hold a reference to n.
        const auto run = n.run;
        connect(a, &QAction::triggered, this, [this, run] { (this->*run)(); });
    }
    ToolBar_Buttons->addSeparator();
    StaticText_Anzahl_DS =
        new QLabel(QStringLiteral(" Ergebnis der Abfrage: 0 Datensätze "), OstraDevPCPanel_Default);
    StaticText_Anzahl_DS->setObjectName(QStringLiteral("StaticText_Anzahl_DS"));
    bottom->addWidget(ToolBar_Buttons, 1);
    bottom->addWidget(StaticText_Anzahl_DS);
    page->addLayout(bottom);
    FrameLayout()->addWidget(OstraDevPanelControl_Default, 1);
}

// The title is shown by the base and as the page caption, so both are set. It needs the panel from
// the constructor.
void TFRAME_DEFAULT_LIST_OstraDevCtrl::SetFrameTitle(const QString& Title)
{
    TFRAME_DEFAULT::SetFrameTitle(Title);
    OstraDevPCPanel_Default->SetCaption(Title);
}

// Turns Return and the keypad's Enter in the search edit into the search action and consumes the
// key. Other keys and other widgets are left to the base.
bool TFRAME_DEFAULT_LIST_OstraDevCtrl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Edit_Suchen && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Action_Search->trigger();
            return true;
        }
    }
    return TFRAME_DEFAULT::eventFilter(watched, event);
}

// Applies the sort text of the grid to its query. With no data set, one of another type or a
// closed query it does nothing.
void TFRAME_DEFAULT_LIST_OstraDevCtrl::OstraDevDbGrid_MasterdataGridSortChange()
{
    auto* query = dynamic_cast<TADOQuery*>(OstraDevDbGrid_Masterdata->DataSet());
    if (query && query->Active())
        query->SetSort(OstraDevDbGrid_Masterdata->SortText());
}

// Omitted is subtracted from the record count, for rows that are in the data set but should not be
// counted. With 12 records and 2 omitted the caption says 10. A null or closed data set gives the
// same text as an empty result. The return value is false in every case.
bool TFRAME_DEFAULT_LIST_OstraDevCtrl::RefreshAbfragemenge(TDataSet* DataSet, int Omitted)
{
    StaticText_Anzahl_DS->setText(
        BlankQuoted(AbfragemengeText(DataSet, Omitted, QStringLiteral("Keine Datensätze verfügbar!"))));
    return false;
}
